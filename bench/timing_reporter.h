// A console reporter that also keeps each benchmark's time per iteration, so a program can print
// its ratio against the peer measured in the same run, and its counters (the processor time
// "cpu_ms" of side_usage.h). With repetitions the median is kept.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

class TimingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.run_name.str();
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median ||
          (run.run_type == Run::RT_Iteration && run.iterations > 0 && !medians_.count(name))) {
        seconds_[name] = seconds;
        if (median) medians_.insert(name);
        for (const auto& [counter, value] : run.counters) counters_[name][counter] = value.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Seconds per iteration of the named benchmark; 0 when it did not run.
  double Seconds(const std::string& name) const {
    const auto it = seconds_.find(name);
    return it == seconds_.end() ? 0 : it->second;
  }
  // A counter of the named benchmark (its processor time "cpu_ms", ...); 0 when it has none.
  double Counter(const std::string& name, const std::string& counter) const {
    const auto it = counters_.find(name);
    if (it == counters_.end()) return 0;
    const auto value = it->second.find(counter);
    return value == it->second.end() ? 0 : value->second;
  }
  // The peer's time over ours; 0 when either did not run.
  double Ratio(const std::string& ours, const std::string& peer) const {
    const double a = Seconds(ours), b = Seconds(peer);
    return a > 0 && b > 0 ? b / a : 0;
  }

 private:
  std::map<std::string, double> seconds_;
  std::set<std::string> medians_;
  std::map<std::string, std::map<std::string, double>> counters_;
};

// One line of a comparison: each side's time and processor time per iteration (the counter
// "cpu_ms" when the benchmark set it) and peak memory (MiB; below 0 when not measured), then the
// peer's time over ours.
inline void PrintSides(const TimingReporter& reporter, const char* what, const std::string& ours,
                       const std::string& peer, double oursPeakMiB = -1, double peerPeakMiB = -1) {
  auto side = [&](const std::string& name, double peak) {
    std::printf(" %10.3f ms  cpu %10.3f ms", reporter.Seconds(name) * 1e3,
                reporter.Counter(name, "cpu_ms"));
    if (peak >= 0)
      std::printf("  peak %7.1f MiB", peak);
    else
      std::printf("  %17s", "");
  };
  std::printf("%-16s ours", what);
  side(ours, oursPeakMiB);
  std::printf(" | peer");
  side(peer, peerPeakMiB);
  std::printf(" | ratio %.2f\n", reporter.Ratio(ours, peer));
}
