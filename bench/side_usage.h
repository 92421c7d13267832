// What each side of a comparison costs besides its time: processor time (user + system, every
// thread of the process) and peak memory. In-process sides are measured around their own work;
// a side that is a program of its own is measured by the system's accounting of the finished child
// (start-up included, as its wall time), through /usr/bin/time (Debian's "time").
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

// User plus system seconds of every thread of this process so far.
inline double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Counts the processor time of a benchmark's timed loop, all threads included, and reports it per
// iteration as the counter "cpu_ms". Declared before the loop; the loop's set-up before the first
// iteration is outside it only when the caller restarts it with Restart().
class CpuCounter {
 public:
  explicit CpuCounter(benchmark::State& state) : state_(state), start_(ProcessCpuSeconds()) {}
  void Restart() { start_ = ProcessCpuSeconds() - excluded_; }
  // Work inside the loop that is not the side's own (a check between iterations).
  void Pause() { pausedAt_ = ProcessCpuSeconds(); }
  void Resume() { excluded_ += ProcessCpuSeconds() - pausedAt_; }
  ~CpuCounter() {
    const double perIteration =
        state_.iterations() > 0
            ? (ProcessCpuSeconds() - start_ - excluded_) / static_cast<double>(state_.iterations())
            : 0;
    state_.counters["cpu_ms"] = perIteration * 1e3;
  }

 private:
  benchmark::State& state_;
  double start_;
  double pausedAt_ = 0;
  double excluded_ = 0;
};

// Kibibytes of a "Vm..." line of /proc/self/status; 0 when it cannot be read.
inline long ProcessStatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
      return std::atol(line.c_str() + length + 1);
  return 0;
}

// How far fn raises the process's resident memory above where it stood when fn began, in MiB:
// freed heap is handed back first and the kernel's peak mark is reset, so that each side starts
// from the same place whichever ran before it. -1 when the peak mark cannot be reset.
template <typename Fn>
double PeakGrowthMiB(Fn&& fn) {
  malloc_trim(0);
  {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    if (!reset.flush()) return -1;
  }
  const long before = ProcessStatusKiB("VmRSS");
  fn();
  const long peak = ProcessStatusKiB("VmHWM");
  return (peak - before) / 1024.0;
}

// One finished child process: its exit, wall seconds from start to reaping, and the system's own
// accounting of its processor time and largest resident set.
struct ChildRun {
  bool started = false;
  int exitCode = -1;  // -1 when it did not exit normally
  double wallSeconds = 0;
  double cpuSeconds = 0;
  double peakMiB = 0;
  std::string output;  // its standard output, when asked for
};

// Runs a program without a shell; its standard error goes to /dev/null, its standard output into
// the result when captureOutput is set, else to /dev/null as well. The program is started through
// /usr/bin/time, which reports its processor time and peak memory: the system counts a process
// started directly by this one as at least as large as this one (its accounting starts from the
// parent it was forked from, and a benchmark linking Qt is large), while time's children start
// from time's own few pages.
inline ChildRun RunChild(const std::vector<std::string>& command, bool captureOutput = false) {
  ChildRun run;
  char report[] = "/tmp/bench_usage_XXXXXX";
  const int reportFd = mkstemp(report);
  if (reportFd < 0) return run;
  close(reportFd);
  std::vector<std::string> args = {"/usr/bin/time", "-q", "-f", "%x %U %S %M", "-o", report, "--"};
  args.insert(args.end(), command.begin(), command.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipeFds[2] = {-1, -1};
  if (captureOutput && pipe2(pipeFds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (captureOutput)
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (captureOutput) {
    close(pipeFds[1]);
    if (spawned == 0) {
      char buffer[4096];
      for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
  }
  if (spawned == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // "exit user system peak-KiB"; time itself fails (no report) when the program cannot start.
    std::ifstream in(report);
    int exitCode = -1;
    double user = 0, system = 0, peakKiB = 0;
    if (WIFEXITED(status) && in >> exitCode >> user >> system >> peakKiB) {
      run.started = true;
      run.exitCode = exitCode;
      run.cpuSeconds = user + system;
      run.peakMiB = peakKiB / 1024.0;
    }
  }
  unlink(report);
  return run;
}
