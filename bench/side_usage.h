// What each side of an in-process comparison costs besides its time: processor time (user +
// system, every thread of the process) and peak memory, measured around its own work. Whole
// programs are compared by bench_whole_runs.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstring>
#include <fstream>
#include <string>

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
