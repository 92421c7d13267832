#!/usr/bin/env python3
"""Screenshots of a panel of the built program under Xvfb, during and after a real run.

Each scenario starts the servers it needs on 127.0.0.1 (nothing leaves the machine), a private
Xvfb display and a copy of the program in a temporary folder (with settings written beforehand when
the scenario needs them), drives the panel with xdotool, saves screenshots into the output folder
and stops what it started. Hosts are pointed at the loopback servers through the program's
environment settings (PC_IMAGE_SEARCH_HOST, PC_COS_DOMAIN ...), self-signed certificates trusted
through SSL_CERT_FILE.

Usage: scripts/panel_shot.py SCENARIO [--program build/release/picture_collector] [--out /tmp/shots]
Scenarios: see SCENARIOS at the end (keyword, batch, ...). A new panel adds a function taking a
Session and registers it there.
Needs Xvfb, xdotool and openssl (scripts/install-deps.sh installs them).
"""

import argparse
import ctypes
import email.parser
import email.policy
import http.server
import json
import os
import shutil
import signal
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib

WIDTH, HEIGHT = 1600, 1000
PAGE = 30


def png(width, height, rows):
    """PNG bytes of 8-bit RGB rows."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\0" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6))
            + chunk(b"IEND", b""))


def picture(n):
    """A small picture of its own colour and stripes, different for every n."""
    r, g, b = (n * 97) % 256, (n * 57 + 80) % 256, (n * 31 + 160) % 256
    rows = []
    for y in range(48):
        stripe = (y // 6 + n) % 2
        rows.append(bytes((r, g, b) if stripe else (b, r, g)) * 64)
    return png(64, 48, rows)


def reply(handler, body, content_type):
    handler.send_response(200)
    handler.send_header("Content-Type", content_type)
    handler.send_header("Content-Length", str(len(body)))
    handler.end_headers()
    handler.wfile.write(body)


def self_signed_certificate(folder, name="127.0.0.1", host_names=()):
    """A certificate for 127.0.0.1 (and the given host names) and its key, as PEM file paths."""
    cert = os.path.join(folder, name + ".cert.pem")
    key = os.path.join(folder, name + ".key.pem")
    names = ",".join(["IP:127.0.0.1"] + ["DNS:" + host for host in host_names])
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-subj", "/CN=" + name, "-addext", "subjectAltName=" + names,
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    return cert, key


def serve(handler_class, tls=None):
    """A threading HTTP server on 127.0.0.1 with the handler, over TLS when tls is (cert, key);
    it serves on a thread of its own until stop_server."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler_class)
    server.daemon_threads = True
    if tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*tls)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def stop_server(server):
    server.shutdown()
    server.server_close()


class QuietHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass


class KeywordService:
    """The search interface (HTTPS) and the pictures (HTTP) the search results point at."""

    def __init__(self, folder):
        self.cert, key = self_signed_certificate(folder)
        self.pictures_served = 0
        self.lock = threading.Lock()
        service = self

        class Pictures(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                name = self.path.rsplit("/", 1)[-1]
                number = name.split(".")[0]
                with service.lock:
                    service.pictures_served += 1
                if not number.isdigit():  # the broken address of every keyword
                    self.send_error(404)
                    return
                reply(self, picture(int(number) % 1000), "image/png")  # n, n + 1000: the same

            def log_message(self, *args):
                pass

        class Search(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                query = urllib.parse.parse_qs(urllib.parse.urlparse(self.path).query)
                keyword = query.get("q", [""])[0]
                page = int(query.get("sn", ["0"])[0]) // PAGE
                body = json.dumps(service.page(keyword, page), ensure_ascii=False).encode()
                reply(self, body, "application/json; charset=utf-8")

            def log_message(self, *args):
                pass

        self.picture_server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Pictures)
        self.search_server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Search)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.cert, key)
        self.search_server.socket = context.wrap_socket(self.search_server.socket,
                                                        server_side=True)
        self.keywords = {}
        for server in (self.picture_server, self.search_server):
            threading.Thread(target=server.serve_forever, daemon=True).start()

    def host(self):
        return "https://127.0.0.1:%d" % self.search_server.server_address[1]

    def page(self, keyword, page):
        """30 results, then 12, then none; each keyword holds one broken address and one
        picture that another result already gave."""
        base = self.keywords.setdefault(keyword, len(self.keywords) * 100)
        count = {0: PAGE, 1: 12}.get(page, 0)
        port = self.picture_server.server_address[1]
        items = []
        for i in range(count):
            n = base + page * PAGE + i
            name = "%d.png" % n
            if page == 1 and i == 5:
                name = "gone.png"
            elif page == 1 and i == 9:
                name = "%d.png" % (base + 1000)  # the same picture as the keyword's first
            items.append({"title": "%s <b>第%d张</b>" % (keyword, page * PAGE + i + 1),
                          "width": "64", "height": "48", "imgsize": "1KB", "imgtype": "png",
                          "img": "http://127.0.0.1:%d/p/%s" % (port, name)})
        return {"total": 42, "list": items}

    def stop(self):
        for server in (self.picture_server, self.search_server):
            server.shutdown()
            server.server_close()


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


def screenshot(display, path):
    """The whole screen of the display as a PNG file, read from the X server."""
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XGetImage.restype = ctypes.POINTER(XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x.XOpenDisplay(display.encode())
    if not connection:
        raise RuntimeError("cannot open display " + display)
    try:
        image = x.XGetImage(connection, x.XDefaultRootWindow(connection), 0, 0, WIDTH, HEIGHT,
                            0xFFFFFFFF, 2).contents  # all planes, ZPixmap
        if image.bits_per_pixel != 32:
            raise RuntimeError("unexpected pixel size %d" % image.bits_per_pixel)
        stride = image.bytes_per_line
        raw = ctypes.string_at(image.data, stride * image.height)
    finally:
        x.XCloseDisplay(connection)
    rows = []
    for y in range(HEIGHT):
        line = raw[y * stride:y * stride + WIDTH * 4]  # B, G, R, unused
        rgb = bytearray(WIDTH * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
        rows.append(rgb)
    with open(path, "wb") as out:
        out.write(png(WIDTH, HEIGHT, rows))
    return rows


def windows(display, *search):
    """The visible windows that xdotool finds by the given search options."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible"] + list(search),
                            env=dict(os.environ, DISPLAY=display), capture_output=True, text=True)
    return result.stdout.split()


def wait_for(what, condition, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    raise RuntimeError("timed out waiting for " + what)


def colour_run(rows, match, minimum=100):
    """The centre of the widest horizontal run of pixels that match(r, g, b) accepts."""
    best = None
    for y, row in enumerate(rows):
        x = 0
        while x < WIDTH:
            if match(row[3 * x], row[3 * x + 1], row[3 * x + 2]):
                start = x
                while x < WIDTH and match(row[3 * x], row[3 * x + 1], row[3 * x + 2]):
                    x += 1
                if best is None or x - start > best[0]:
                    best = (x - start, start, y)
            x += 1
    if best is None or best[0] < minimum:
        raise RuntimeError("nothing of that colour on the screen")
    width, left, y = best
    return left + width // 2, y


def start_button(rows):
    """The centre of a panel's start button: the widest run of its green (0x008000)."""
    return colour_run(rows, lambda r, g, b: r < 40 and 100 <= g <= 150 and b < 40)


class Session:
    """A copy of the program in a temporary folder on a private Xvfb display."""

    def __init__(self, program, out):
        self.work = tempfile.mkdtemp(prefix="panel_shot_")
        self.out = out
        self.program_path = program
        self.xvfb = self.process = None
        self.display = None
        self.env = {}
        self.stoppers = []  # what to stop at the end (servers ...)

    def write_config(self, sections):
        """The configuration file beside the program: {section: {key: value}}, UTF-16 with its
        byte-order mark as the program writes it."""
        lines = []
        for section, items in sections.items():
            lines.append("[%s]" % section)
            lines += ["%s=%s" % (key, value) for key, value in items.items()]
        data = "\r\n".join(lines) + "\r\n"
        with open(os.path.join(self.work, "软件配置.ini"), "wb") as out:
            out.write(b"\xff\xfe" + data.encode("utf-16-le"))

    def write_long_text(self, section, key, text):
        """A long text of the configuration (the "ini" folder beside the program)."""
        folder = os.path.join(self.work, "ini")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "[%s]%s" % (section, key)), "wb") as out:
            out.write(text.encode("utf-16-le"))

    def start(self, env=None):
        shutil.copy2(self.program_path, os.path.join(self.work, "picture_collector"))
        # The reader role opens the browser engine module from the program's folder.
        engine = os.path.join(os.path.dirname(self.program_path), "picture_collector_web_engine.so")
        if os.path.exists(engine):
            shutil.copy2(engine, self.work)
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen",
                                      "0", "%dx%dx24" % (WIDTH, HEIGHT)], stdout=subprocess.PIPE)
        self.display = ":" + self.xvfb.stdout.readline().decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb",
                        QTWEBENGINE_DISABLE_SANDBOX="1",
                        QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu", **(env or {}))
        self.process = subprocess.Popen([os.path.join(self.work, "picture_collector")],
                                        cwd=self.work, env=self.env)
        wait_for("the main window", lambda: self.windows("--pid", str(self.process.pid)), 60)
        time.sleep(2)  # first paint

    def stop_program(self):
        """Ends the program as the session does (its settings are saved), keeping the display."""
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(30)

    def start_program(self):
        """Starts the program again on the same display with the same environment."""
        self.process = subprocess.Popen([os.path.join(self.work, "picture_collector")],
                                        cwd=self.work, env=self.env)
        wait_for("the main window", lambda: self.windows("--pid", str(self.process.pid)), 60)
        time.sleep(2)

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def shot(self, name):
        """The screen as out/name.png; returns its rows."""
        path = os.path.join(self.out, name + ".png")
        rows = screenshot(self.display, path)
        print("screenshot: " + path)
        return rows

    def windows(self, *search):
        return windows(self.display, *search)

    def xdotool(self, *arguments):
        subprocess.run(["xdotool"] + list(arguments), env=dict(os.environ, DISPLAY=self.display),
                       check=True)

    def click(self, x, y):
        # The pointer leaves afterwards, so the shots show the normal face of what was clicked.
        self.xdotool("mousemove", str(x), str(y), "click", "1", "mousemove", "5", "5")

    def double_click(self, x, y):
        self.xdotool("mousemove", str(x), str(y), "click", "--repeat", "2", "--delay", "120", "1")

    def wait_message(self, title="^信息:$", seconds=120):
        """Waits for the box titled title (a regular expression); returns its window. Without
        it, the screen is saved as out/timeout.png for a look at what came instead."""
        try:
            return wait_for("the box " + title, lambda: self.windows("--name", title), seconds)[0]
        except RuntimeError:
            self.shot("timeout")
            raise

    def close_message(self, window, title="^信息:$", key="Return"):
        self.xdotool("windowfocus", "--sync", window, "key", key)
        wait_for("the box to close", lambda: not self.windows("--name", title), 30)

    def stop(self):
        for process in (self.process, self.xvfb):
            if process and process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        for stopper in self.stoppers:
            stopper()
        shutil.rmtree(self.work, ignore_errors=True)


def keyword_scenario(session):
    """A keyword run against a search service (HTTPS) and picture server: the end message and
    the panel after it."""
    service = KeywordService(session.work)
    session.stoppers.append(service.stop)
    session.start({"PC_IMAGE_SEARCH_HOST": service.host(), "SSL_CERT_FILE": service.cert})
    session.click(*start_button(session.shot("keyword_before")))
    box = session.wait_message()
    time.sleep(1)
    session.shot("keyword_run_xvfb_message")
    session.close_message(box)
    time.sleep(1)
    session.shot("keyword_run_xvfb")
    saved = sum(len(files) for _, _, files in os.walk(session.path("关键词采集图片")))
    print("pictures requested: %d, files saved: %d" % (service.pictures_served, saved))


class SiteService:
    """A small site (HTTP): a start page linking two pages, 28 pictures in all, one address that
    is gone, one picture given twice, and on the last page a picture that a script inserts after
    load (found in the browser mode only)."""

    def __init__(self):
        self.pictures_served = 0
        self.lock = threading.Lock()
        service = self

        def pictures(first, count):
            return "".join('<img src="/p/%d.png" title="第%d张">' % (n, n)
                           for n in range(first, first + count))

        self.pages = {
            "/index.html": pictures(0, 12) + '<a href="a.html">a</a><a href="/b.html#x">b</a>'
                           '<a href="http://127.0.0.2:9/other.html">other host</a>',
            "/a.html": pictures(12, 10) + '<img src="/p/gone.png"><img src="/p/1012.png">'
                       '<a href="index.html">home</a>',
            "/b.html": pictures(22, 6) + "<script>window.addEventListener('load', function () {"
                       "setTimeout(function () { var i = document.createElement('img');"
                       "i.src = '/p/99.png'; i.title = '脚本插入'; document.body.appendChild(i);"
                       "}, 300); });</script>",
        }

        class Site(QuietHandler):
            def do_GET(self):
                path = urllib.parse.urlparse(self.path).path
                if path in service.pages:
                    body = ("<!doctype html><html><body>%s</body></html>"
                            % service.pages[path]).encode()
                    reply(self, body, "text/html; charset=utf-8")
                    return
                number = path.rsplit("/", 1)[-1].split(".")[0]
                with service.lock:
                    service.pictures_served += 1
                if not path.startswith("/p/") or not number.isdigit():
                    self.send_error(404)
                    return
                reply(self, picture(int(number) % 1000), "image/png")  # n, n + 1000: the same

        self.server = serve(Site)

    def start_address(self):
        return "http://127.0.0.1:%d/index.html" % self.server.server_address[1]

    def stop(self):
        stop_server(self.server)


class BatchFiles:
    """Pictures, a page that is no picture and two files that trickle in over a few seconds, over
    HTTP on 127.0.0.1."""

    def __init__(self):
        files = self

        class Handler(QuietHandler):
            def do_GET(self):
                name = self.path.rsplit("/", 1)[-1]
                if self.path.startswith("/p/") and name.split(".")[0].isdigit():
                    reply(self, picture(int(name.split(".")[0])), "image/png")
                elif self.path.startswith("/big/"):
                    files.trickle(self, 3 * 1024 * 1024, 40)
                elif self.path == "/page.html":
                    reply(self, b"<html><body>no picture</body></html>", "text/html")
                else:
                    self.send_error(404)

        self.server = serve(Handler)

    @staticmethod
    def trickle(handler, size, steps):
        handler.send_response(200)
        handler.send_header("Content-Type", "application/zip")
        handler.send_header("Content-Length", str(size))
        handler.end_headers()
        chunk = b"z" * (size // steps)
        sent = 0
        try:
            while sent < size:
                part = chunk[:size - sent]
                handler.wfile.write(part)
                sent += len(part)
                time.sleep(0.2)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.server.server_address[1], path)

    def stop(self):
        stop_server(self.server)


class PictureServer:
    """Pictures over HTTP on 127.0.0.1: "/p/<n>.png" is picture n, anything else is missing."""

    def __init__(self):
        self.served = 0
        self.lock = threading.Lock()
        service = self

        class Pictures(QuietHandler):
            def do_GET(self):
                name = self.path.rsplit("/", 1)[-1]
                number = name.split(".")[0]
                with service.lock:
                    service.served += 1
                if not number.isdigit():
                    self.send_error(404)
                    return
                reply(self, picture(int(number)), "image/png")

        self.server = serve(Pictures)

    def host(self):
        return "http://127.0.0.1:%d" % self.server.server_address[1]

    def stop(self):
        stop_server(self.server)


def site_session(session, browser_index):
    """The whole-site tab open, the site's start address in the list, two layers, the browser
    choice given; a run started, its end message and the panel after it."""
    service = SiteService()
    session.stoppers.append(service.stop)
    # The drop-down keys with and without the "组合框" prefix before a given key.
    site = {"层次": "1", "浏览器": str(browser_index)}
    site.update({"组合框" + key: value for key, value in list(site.items())})
    session.write_config({"主界面": {"Dorvane选择夹采集功能": "3"}, "整站采集": site})
    session.write_long_text("整站采集", "编辑框关键词", service.start_address())
    session.start()
    name = "site_browser" if browser_index else "site"
    session.click(*start_button(session.shot(name + "_before")))
    box = session.wait_message(seconds=180)
    time.sleep(1)
    session.shot(name + "_xvfb_message")
    session.close_message(box)
    time.sleep(1)
    session.shot(name + "_xvfb")
    saved = sum(len(files) for _, _, files in os.walk(session.path("整站采集图片")))
    print("pictures requested: %d, files saved: %d" % (service.pictures_served, saved))


def site_scenario(session):
    """A whole-site run of two layers, pages read directly."""
    site_session(session, 0)


def site_browser_scenario(session):
    """The same run with every page read through the browser reader, 10 seconds a page: the
    reader's first start must come within the wait, or the first page is read empty."""
    site_session(session, 5)


def site_browser_2s_scenario(session):
    """The same run at the shortest browser wait, "等待2秒": the script-inserted picture (第99张
    inserted 300 ms after load on b.html) must be among the rows, from a cold reader too."""
    site_session(session, 1)


class SlowPage:
    """A page (HTTP) whose server answers only after a few seconds, as a slow server or one behind
    a slow proxy does; its one picture comes at once."""

    def __init__(self, seconds):
        class Slow(QuietHandler):
            def do_GET(self):
                if self.path.startswith("/p/"):
                    reply(self, picture(7), "image/png")
                    return
                time.sleep(seconds)
                reply(self, b'<!doctype html><html><body><img src="/p/7.png"></body></html>',
                      "text/html; charset=utf-8")

        self.server = serve(Slow)

    def start_address(self):
        return "http://127.0.0.1:%d/slow.html" % self.server.server_address[1]

    def stop(self):
        stop_server(self.server)


def site_browser_slow_scenario(session):
    """Browser "等待2秒", one layer: the site's start page, then a page whose server answers after
    6 seconds. The slow page was not there when the wait ended: its row and the end message name
    it ("网页在等待的 2 秒内没有载入")."""
    service = SiteService()
    slow = SlowPage(6)
    session.stoppers += [service.stop, slow.stop]
    site = {"层次": "0", "浏览器": "1"}
    site.update({"组合框" + key: value for key, value in list(site.items())})
    session.write_config({"主界面": {"Dorvane选择夹采集功能": "3"}, "整站采集": site})
    session.write_long_text("整站采集", "编辑框关键词",
                            service.start_address() + "\r\n" + slow.start_address())
    session.start()
    session.click(*start_button(session.shot("site_browser_slow_before")))
    box = session.wait_message(seconds=180)
    time.sleep(1)
    session.shot("site_browser_slow_xvfb_message")
    session.close_message(box)
    # The slow page's row is the last one.
    session.xdotool("mousemove", "800", "550", "click", "--repeat", "10", "5")
    time.sleep(1)
    session.shot("site_browser_slow_xvfb")


def batch_scenario(session):
    """A batch run of pictures and two large files as the file type "大文件": the panel while the
    files come in (progress cells), the end box listing the failed lines and the panel after it."""
    files = BatchFiles()
    session.stoppers.append(files.stop)
    lines = [files.url("/p/%d.png" % n) for n in range(1, 9)]
    lines[3:3] = [files.url("/big/setup.zip"), "  " + files.url("/p/1.png") + "  ", "",
                  files.url("/page.html"), files.url("/big/data.zip"), files.url("/gone.png")]
    session.write_config({
        "主界面": {"Dorvane选择夹采集功能": "2"},
        "批量下载图片": {"编辑框保存目录": session.path("批量下载"),
                         "组合框下载类型": "5", "组合框线程数": "3"},
    })
    session.write_long_text("批量下载图片", "Dorvane火花编辑框地址列表", "\r\n".join(lines))
    session.start()
    session.click(*start_button(session.shot("batch_before")))
    time.sleep(3)
    session.shot("batch_running")
    box = session.wait_message("^信息：$")
    time.sleep(1)
    session.shot("batch_end_box")
    session.close_message(box, "^信息：$", "Escape")  # Return belongs to its text
    time.sleep(1)
    rows = session.shot("batch_after")
    # The cloud-dump button: 240 design units left of the start button's centre, its top at the
    # same height as the start button's top border, which start_button finds first.
    x, y = start_button(rows)
    session.click(x - 240, y + 20)
    time.sleep(1)
    session.shot("batch_cloud_strip")
    saved = sum(len(names) for _, _, names in os.walk(session.path("批量下载")))
    print("files saved: %d" % saved)


class HostileFiles:
    """Files a user meets over HTTP on 127.0.0.1: a CSV text the server compresses whenever the
    client accepts gzip, a 1 GiB gzip bomb sent compressed whatever was asked, a body without end,
    and three pictures whose names collide once numbered (/p/a.png twice, /q/a_1.png)."""

    def __init__(self, bomb_bytes=1 << 30):
        self.text = "".join("row,%d,value\n" % i for i in range(80000)).encode()
        packer = zlib.compressobj(6, zlib.DEFLATED, 31)
        self.packed_text = packer.compress(self.text) + packer.flush()
        packer = zlib.compressobj(9, zlib.DEFLATED, 31)
        zeros = bytes(1 << 20)
        self.bomb = b"".join(packer.compress(zeros) for _ in range(bomb_bytes >> 20)) + packer.flush()
        self.bomb_sent = 0
        files = self

        class Handler(QuietHandler):
            def do_GET(self):
                if self.path == "/text/data.csv":
                    packed = "gzip" in self.headers.get("Accept-Encoding", "")
                    self.send_response(200)
                    self.send_header("Content-Type", "text/csv")
                    if packed:
                        self.send_header("Content-Encoding", "gzip")
                    body = files.packed_text if packed else files.text
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                elif self.path == "/bomb/huge.bin":
                    self.send_response(200)
                    self.send_header("Content-Type", "application/octet-stream")
                    self.send_header("Content-Encoding", "gzip")
                    self.send_header("Content-Length", str(len(files.bomb)))
                    self.end_headers()
                    try:
                        self.wfile.write(files.bomb)
                        files.bomb_sent += 1
                    except (BrokenPipeError, ConnectionResetError):
                        pass
                elif self.path == "/endless/stream.bin":
                    self.send_response(200)
                    self.send_header("Content-Type", "application/octet-stream")
                    self.end_headers()
                    chunk = os.urandom(1 << 20)
                    try:
                        while True:
                            self.wfile.write(chunk)
                    except (BrokenPipeError, ConnectionResetError):
                        pass
                elif self.path in ("/p/a.png", "/q/a_1.png"):
                    reply(self, picture(7 if self.path == "/p/a.png" else 8), "image/png")
                else:
                    self.send_error(404)

        self.server = serve(Handler)

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.server.server_address[1], path)

    def stop(self):
        stop_server(self.server)


def process_rss(pid):
    """The resident memory of a process in MiB (0 when it is gone)."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) // 1024
    except OSError:
        pass
    return 0


def batch_faults_scenario(session):
    """What a user meets in the batch panel with file downloads ("大文件"): a CSV text that the
    server compresses and the three names that once collided (one run, its end box and rows and
    the files saved); then a 1 GiB gzip bomb stopped by the start button one second in (how long
    the stop took and what was left on the disk)."""
    files = HostileFiles()
    session.stoppers.append(files.stop)
    lines = [files.url("/text/data.csv"), files.url("/p/a.png"), files.url("/p/a.png"),
             files.url("/q/a_1.png")]
    folder = session.path("批量下载")
    session.write_config({
        "主界面": {"Dorvane选择夹采集功能": "2"},
        "批量下载图片": {"编辑框保存目录": folder, "组合框下载类型": "5", "组合框线程数": "1",
                         "组合框保存文件名": "0"},
    })
    session.write_long_text("批量下载图片", "Dorvane火花编辑框地址列表", "\r\n".join(lines))
    session.start()
    x, y = start_button(session.shot("batch_faults_before"))
    session.click(x, y)
    box = session.wait_message("^信息(:|：)$")
    time.sleep(1)
    session.shot("batch_faults_end_box")
    session.close_message(box, "^信息(:|：)$", "Escape" if session.windows("--name", "^信息：$")
                          else "Return")
    time.sleep(1)
    session.shot("batch_faults_after")
    for base, _, names in os.walk(folder):
        for name in sorted(names):
            path = os.path.join(base, name)
            with open(path, "rb") as saved:
                data = saved.read()
            print("saved %s: %d bytes%s" % (os.path.relpath(path, folder), len(data),
                                            ", the text itself" if data == files.text else ""))

    # The bomb alone, stopped one second after the start.
    session.write_long_text("批量下载图片", "Dorvane火花编辑框地址列表", files.url("/bomb/huge.bin"))
    session.stop_program()
    session.start_program()
    x, y = start_button(session.shot("batch_bomb_before"))
    session.click(x, y)
    time.sleep(1)
    stopped_at = time.time()
    session.click(x, y)
    box = session.wait_message("^信息(:|：)$")
    print("the bomb's run ended %.2f s after the stop" % (time.time() - stopped_at))
    time.sleep(1)
    session.shot("batch_bomb_end_box")
    session.close_message(box, "^信息(:|：)$", "Escape" if session.windows("--name", "^信息：$")
                          else "Return")
    time.sleep(1)
    session.shot("batch_bomb_after")
    left = [(os.path.relpath(os.path.join(base, name), folder),
             os.path.getsize(os.path.join(base, name)))
            for base, _, names in os.walk(folder) for name in names]
    print("left in the save folder after the bomb: %s" % left)


def batch_cloud_endless_scenario(session):
    """The cloud dump on and one file download ("大文件") whose body never ends: the program's
    memory while it comes (sampled every second for 12 s), then the stop by the start button."""
    bucket, region = "shots-1250000000", "ap-nanjing"
    files = HostileFiles(bomb_bytes=1 << 20)
    session.stoppers.append(files.stop)
    cos = FakeCos(session.work, bucket, region)
    session.stoppers.append(cos.stop)
    session.write_config({
        "主界面": {"Dorvane选择夹采集功能": "2"},
        "批量下载图片": {"编辑框保存目录": session.path("批量下载"), "组合框下载类型": "5",
                         "组合框线程数": "1", "Dorvane选中框启用腾讯云对象存储": "真",
                         "组合框SecretId.内容": "AKIDshot", "组合框SecretKey.内容": "shot-secret",
                         "组合框桶名.内容": bucket, "组合框所属地域.内容": region},
    })
    session.write_long_text("批量下载图片", "Dorvane火花编辑框地址列表",
                            files.url("/endless/stream.bin"))
    os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)  # no keyring, as under a bare Xvfb
    session.start({"PC_COS_DOMAIN": cos.domain(), "SSL_CERT_FILE": cos.cert})
    try:
        notice = wait_for("the notice", lambda: session.windows("--name", "^信息:$"), 20)[0]
        time.sleep(1)
        session.shot("batch_endless_notice")
        session.close_message(notice)
        time.sleep(1)
    except RuntimeError:
        print("no notice about the secret came")
    x, y = start_button(session.shot("batch_endless_before"))
    before = process_rss(session.process.pid)
    session.click(x, y)
    samples = []
    for _ in range(12):
        time.sleep(1)
        samples.append(process_rss(session.process.pid))
    session.shot("batch_endless_running")
    part = sum(os.path.getsize(os.path.join(base, name))
               for base, _, names in os.walk(session.path("批量下载")) for name in names)
    print("memory before the run %d MiB; each second of the endless body: %s MiB" %
          (before, samples))
    print("bytes on the disk in the save folder after 12 s: %d" % part)
    stopped_at = time.time()
    session.click(x, y)
    box = session.wait_message("^信息(:|：)$")
    print("the run ended %.2f s after the stop" % (time.time() - stopped_at))
    time.sleep(1)
    session.shot("batch_endless_end_box")
    print("the endpoint received %d forms" % len(cos.received))


class FakeCos:
    """A COS form-POST endpoint over HTTPS on 127.0.0.1 for one bucket host: it records every
    form and answers 204 as the service does on success, each answer held back a while so that
    the panel can be seen during the uploads. Signatures are not checked here (the cloud tests
    do that)."""

    def __init__(self, folder, bucket, region, delay=1.5):
        self.host_name = "%s.cos.%s.localhost" % (bucket, region)
        self.cert, key = self_signed_certificate(folder, "cos", [self.host_name])
        self.received = []
        self.lock = threading.Lock()
        service = self

        class Handler(QuietHandler):
            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length)
                message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
                    b"Content-Type: " + self.headers.get("Content-Type", "").encode() +
                    b"\r\n\r\n" + body)
                fields, upload = [], None
                for part in message.iter_parts() if message.is_multipart() else []:
                    name = part.get_param("name", header="content-disposition")
                    data = part.get_payload(decode=True) or b""
                    if name == "file":
                        upload = {"filename": part.get_filename(),
                                  "type": part.get_content_type(), "size": len(data),
                                  "png": data[:8] == b"\x89PNG\r\n\x1a\n"}
                    else:
                        fields.append((name, data.decode(errors="replace")))
                with service.lock:
                    service.received.append({"host": self.headers.get("Host"),
                                             "path": urllib.parse.unquote(self.path),
                                             "fields": fields, "file": upload})
                time.sleep(delay)
                self.send_response(204)
                self.send_header("ETag", '"shot"')
                self.send_header("Content-Length", "0")
                self.end_headers()

        self.server = serve(Handler, (self.cert, key))

    def domain(self):
        """The service domain for PC_COS_DOMAIN: names under "localhost" reach 127.0.0.1."""
        return "localhost:%d" % self.server.server_address[1]

    def stop(self):
        stop_server(self.server)


def batch_cloud_scenario(session):
    """A batch run with the cloud dump to COS switched on: pictures from a loopback server and one
    local file go up to a fake COS endpoint. The notice that the secret is kept for this run only
    (no keyring under Xvfb), the panel during and after the run, the end box and the strip; then
    the address list file and what the endpoint received."""
    bucket, region, secret = "shots-1250000000", "ap-nanjing", "shot-secret-key"
    pictures = PictureServer()
    session.stoppers.append(pictures.stop)
    cos = FakeCos(session.work, bucket, region)
    session.stoppers.append(cos.stop)
    local = session.path("本地图片.png")
    with open(local, "wb") as out:
        out.write(picture(42))
    lines = [pictures.host() + "/p/%d.png" % n for n in range(1, 6)] + [local]
    session.write_config({
        "主界面": {"Dorvane选择夹采集功能": "2"},
        "批量下载图片": {"编辑框保存目录": session.path("批量下载"), "组合框线程数": "3",
                         "Dorvane选中框启用腾讯云对象存储": "真",
                         "组合框SecretId.内容": "AKIDshot", "组合框SecretKey.内容": secret,
                         "组合框桶名.内容": bucket, "组合框所属地域.内容": region},
    })
    session.write_long_text("批量下载图片", "Dorvane火花编辑框地址列表", "\r\n".join(lines))
    env = {"PC_COS_DOMAIN": cos.domain(), "SSL_CERT_FILE": cos.cert}
    os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)  # no keyring, as under a bare Xvfb
    session.start(env)
    # The secret found in the file cannot go to a keyring: one notice says so.
    try:
        notice = wait_for("the notice", lambda: session.windows("--name", "^信息:$"), 20)[0]
        time.sleep(1)
        session.shot("batch_cloud_secret_notice")
        session.close_message(notice)
        time.sleep(1)
    except RuntimeError:
        print("no notice about the secret came")
    session.click(*start_button(session.shot("batch_cloud_before")))
    time.sleep(2)
    session.shot("batch_cloud_running")
    box = session.wait_message("^信息[:：]$")
    time.sleep(1)
    session.shot("batch_cloud_end_box")
    failed = bool(session.windows("--name", "^信息：$"))
    # The failed-lines box takes Return into its text.
    session.close_message(box, "^信息[:：]$", "Escape" if failed else "Return")
    time.sleep(1)
    x, y = start_button(session.shot("batch_cloud_after"))
    session.click(x - 240, y + 20)  # the cloud-dump button, as in the batch scenario
    time.sleep(1)
    session.shot("batch_cloud_strip")

    folder = session.path("批量下载")
    for base, _, names in os.walk(folder):
        for name in sorted(names):
            path = os.path.join(base, name)
            with open(path, "rb") as listing:
                data = listing.read()
            print("file %s (%d bytes), starts with %r" % (os.path.relpath(path, folder), len(data),
                                                         data[:3]))
            if name.endswith(".txt"):
                sys.stdout.write(data.decode("utf-8-sig"))
    with open(session.path("软件配置.ini"), "rb") as ini:
        text = ini.read().decode("utf-16")
    print("secret in the configuration file after the run: %s" % (secret in text))
    print("the endpoint received %d forms:" % len(cos.received))
    for request in cos.received:
        print("  host %s path %s" % (request["host"], request["path"]))
        print("    fields %s" % ", ".join("%s=%s" % (name, value[:40])
                                           for name, value in request["fields"]))
        print("    file %s" % request["file"])


def article_scenario(session):
    """An article re-save of a folder of four articles (UTF-8 with a mark, GBK with a meta
    charset, UTF-16LE, a text without pictures): the end message, the panel after it, and the
    difference of one article before and after."""
    import difflib
    pictures = PictureServer()
    session.stoppers.append(pictures.stop)
    folder = session.path("文章")
    os.makedirs(folder)
    host = pictures.host()
    body = "".join('<p>第%d段</p><img src="%s/p/%d.png">\r\n' % (i, host, i) for i in range(6))
    articles = {
        "utf8.html": b"\xef\xbb\xbf" + ("<html><body><h1>图片文章</h1>\r\n" + body +
                                       '<img src="%s/p/gone.png">\r\n<img src="./rel/7.png">\r\n'
                                       "</body></html>\r\n" % host).encode(),
        "gbk.htm": ('<html><head><meta charset="gbk"></head><body><p>中文</p>\r\n'
                    '<img src="%s/p/8.png"><img src="%s/p/18.png"></body></html>\r\n'
                    % (host, host)).encode("gbk"),
        "utf16.html": b"\xff\xfe" + ('<p>宽字符</p><img src="%s/p/9.png">' % host)
        .encode("utf-16-le"),
        "note.txt": "没有图片的文本。\r\n".encode(),
    }
    for name, data in articles.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    session.write_config({
        "主界面": {"Dorvane选择夹采集功能": "1"},
        "转存文章图": {"编辑框文章目录": folder, "组合框保存文件名": "0"},
    })
    session.start()
    session.click(*start_button(session.shot("article_before")))
    box = session.wait_message()
    time.sleep(1)
    session.shot("article_run_xvfb_message")
    session.close_message(box)
    time.sleep(1)
    rows = session.shot("article_run_xvfb")
    # The cloud-dump button lies 315 design units left of the start button's centre.
    x, y = start_button(rows)
    session.click(x - 315, y)
    time.sleep(1)
    session.shot("article_cloud_strip")
    output = os.path.join(folder, "转存文章")
    written = sorted(os.listdir(output)) if os.path.isdir(output) else []
    print("pictures requested: %d, written: %s" % (pictures.served, written))
    for name in ("utf8.html", "gbk.htm"):
        encoding = "gbk" if name == "gbk.htm" else "utf-8-sig"
        with open(os.path.join(folder, name), "rb") as before_file:
            before = before_file.read()
        with open(os.path.join(output, name), "rb") as after_file:
            after = after_file.read()
        print("%s: mark kept: %s" % (name, before[:3] == after[:3]))
        sys.stdout.writelines(difflib.unified_diff(
            before.decode(encoding).splitlines(True), after.decode(encoding).splitlines(True),
            name, "转存文章/" + name))


SCENARIOS = {
    "keyword": keyword_scenario,
    "site": site_scenario,
    "site_browser": site_browser_scenario,
    "site_browser_2s": site_browser_2s_scenario,
    "site_browser_slow": site_browser_slow_scenario,
    "batch": batch_scenario,
    "batch_cloud": batch_cloud_scenario,
    "batch_faults": batch_faults_scenario,
    "batch_cloud_endless": batch_cloud_endless_scenario,
    "article": article_scenario,
}


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--program", default=os.path.join(root, "build/release/picture_collector"))
    parser.add_argument("--out", default="/tmp/shots")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    session = Session(args.program, args.out)
    try:
        SCENARIOS[args.scenario](session)
        return 0
    finally:
        session.stop()


if __name__ == "__main__":
    sys.exit(main())
