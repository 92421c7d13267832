#!/usr/bin/env python3
"""Restarts the built program several times under Xvfb and a window manager (openbox) and shows
whether the main window stays where it was left.

The first run moves the window to a place of its own and closes it; every further run starts the
program again, takes a screenshot, reads the frame rectangle that the window manager shows and the
rectangle saved in "软件配置.ini", and closes it through the window manager (Alt+F4) or, with
--signal, by SIGTERM. Prints one line per run; the exit status is 1 when a saved rectangle moved.
With --idle SECONDS it also measures the CPU time the idle program uses over that time (the
banner's sliding logo included) and prints it as a share of one core.

Usage: scripts/window_restart_shot.py [--program build/release/picture_collector] [--out /tmp/shots]
       [--runs 5] [--screen 1600x1000] [--dpi 96] [--signal] [--idle 10]
Installs openbox when it is missing (it is needed by this script only).
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_shot as shots  # noqa: E402  (screenshots and window searches)


def ensure_openbox():
    if shutil.which("openbox"):
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends", "openbox"],
                   env=env, check=True)


def saved_rectangle(work):
    """The main window's saved position text, or None."""
    path = os.path.join(work, "软件配置.ini")
    if not os.path.exists(path):
        return None
    text = open(path, "rb").read().decode("utf-16")
    for line in text.splitlines():
        if line.startswith("窗口位置<DPI") and "主窗口=" in line:
            return line.split("=", 1)[1]
    return None


def frame_of(display, window):
    """Left, top, width and height of the window manager's frame around a client window."""
    env = dict(os.environ, DISPLAY=display)
    tree = subprocess.run(["xwininfo", "-id", window, "-tree"], env=env, capture_output=True,
                          text=True).stdout
    parent = None
    for line in tree.splitlines():
        if "Parent window id:" in line:
            parent = line.split(":", 1)[1].split()[0]
    info = subprocess.run(["xwininfo", "-id", parent or window], env=env, capture_output=True,
                          text=True).stdout
    values = {}
    for line in info.splitlines():
        line = line.strip()
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            if line.startswith(key + ":"):
                values[key] = int(line.split(":", 1)[1])
    return (values.get("Absolute upper-left X"), values.get("Absolute upper-left Y"),
            values.get("Width"), values.get("Height"))


def cpu_seconds(pid):
    """CPU time of all the process's threads, in seconds (nanosecond counts of the scheduler)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as stat:
                total += int(stat.read().split()[0])
        except OSError:
            pass  # a thread that ended meanwhile
    return total / 1e9


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=os.path.join(root, "build/release/picture_collector"))
    parser.add_argument("--out", default="/tmp/shots")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--screen", default="1600x1000")
    parser.add_argument("--dpi", type=int, default=96, help="logical DPI (144: factor 1.5)")
    parser.add_argument("--signal", action="store_true", help="close by SIGTERM")
    parser.add_argument("--idle", type=float, default=0, help="seconds of idle CPU measuring")
    args = parser.parse_args()
    ensure_openbox()
    os.makedirs(args.out, exist_ok=True)
    shots.WIDTH, shots.HEIGHT = (int(v) for v in args.screen.split("x"))

    work = tempfile.mkdtemp(prefix="window_restart_shot_")
    xvfb = wm = program = None
    moved = False
    try:
        shutil.copy2(args.program, os.path.join(work, "picture_collector"))
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                                 "%sx24" % args.screen], stdout=subprocess.PIPE)
        display = ":" + xvfb.stdout.readline().decode().strip()
        xdo = dict(os.environ, DISPLAY=display)
        wm = subprocess.Popen(["openbox"], env=xdo, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        time.sleep(1)
        env = dict(xdo, QT_QPA_PLATFORM="xcb", QT_FONT_DPI=str(args.dpi),
                   QTWEBENGINE_DISABLE_SANDBOX="1", QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu")
        previous = None
        for run in range(args.runs + 1):
            program = subprocess.Popen([os.path.join(work, "picture_collector")], cwd=work,
                                       env=env)
            found = shots.wait_for("the main window",
                                   lambda: shots.windows(display, "--pid", str(program.pid),
                                                         "--name", "Dorvane"), 60)
            window = found[0]
            time.sleep(2)  # framed, laid out and painted
            if run == 0:
                # Left by the user somewhere else than the start place.
                subprocess.run(["xdotool", "windowmove", "--sync", window, "60", "45"], env=xdo,
                               check=True)
                time.sleep(1)
            shots.screenshot(display, os.path.join(args.out, "window_restart_%d.png" % run))
            frame = frame_of(display, window)
            if run == args.runs and args.idle > 0:
                before = cpu_seconds(program.pid)
                time.sleep(args.idle)
                used = cpu_seconds(program.pid) - before
                print("idle: %.3f s of CPU in %.1f s = %.2f %% of a core"
                      % (used, args.idle, 100 * used / args.idle))
            if args.signal:
                program.send_signal(signal.SIGTERM)
            else:
                subprocess.run(["xdotool", "windowactivate", "--sync", window, "key", "alt+F4"],
                               env=xdo, check=True)
            program.wait(30)
            program = None
            saved = saved_rectangle(work)
            print("run %d: frame on screen %s, saved %s" % (run, frame, saved))
            if run > 1 and saved != previous:
                moved = True
            previous = saved
        print("screenshots: %s/window_restart_*.png" % args.out)
        print("the saved rectangle %s" % ("MOVED between runs" if moved else "stayed the same"))
        return 1 if moved else 0
    finally:
        for process in (program, wm, xvfb):
            if process and process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
