// A console reporter that also keeps each benchmark's time per iteration, so a program can print
// its ratio against the peer measured in the same run. With repetitions the median is kept.
#pragma once

#include <benchmark/benchmark.h>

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
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        seconds_[name] = seconds;
        medians_.insert(name);
      } else if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !medians_.count(name)) {
        seconds_[name] = seconds;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Seconds per iteration of the named benchmark; 0 when it did not run.
  double Seconds(const std::string& name) const {
    const auto it = seconds_.find(name);
    return it == seconds_.end() ? 0 : it->second;
  }
  // The peer's time over ours; 0 when either did not run.
  double Ratio(const std::string& ours, const std::string& peer) const {
    const double a = Seconds(ours), b = Seconds(peer);
    return a > 0 && b > 0 ? b / a : 0;
  }

 private:
  std::map<std::string, double> seconds_;
  std::set<std::string> medians_;
};
