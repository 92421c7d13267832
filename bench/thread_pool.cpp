// Task throughput of the thread pool: 100,000 empty tasks through 8 workers, queued by the owner
// and drained as a panel's controller drains its pool.
#include "foundation/thread_pool.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

constexpr int kTasks = 100000;
constexpr int kWorkers = 8;

// All tasks queued at once, then drained.
void QueueThenDrain(benchmark::State& state) {
  rg_DorvaneXianChengChiLei pool;
  std::atomic<int> done{0};
  pool.BindFullTaskEvent(
      [&](rg_DorvaneXianChengChiLei&, PoolTask&) { done.fetch_add(1, std::memory_order_relaxed); });
  PoolSetThreadCount(pool, kWorkers);
  for (auto _ : state) {
    for (int i = 0; i < kTasks; ++i) PoolAddTask(pool, i, 0, 0, u"", u"", u"");
    while (pool.QueuedAndBusyCount() != 0) std::this_thread::yield();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTasks);
  PoolSetThreadCount(pool, 0);
}

// With the panels' back-pressure: the owner waits while queued + busy fills the pool.
void WithBackPressure(benchmark::State& state) {
  rg_DorvaneXianChengChiLei pool;
  pool.BindFullTaskEvent([](rg_DorvaneXianChengChiLei&, PoolTask&) {});
  PoolSetThreadCount(pool, kWorkers);
  for (auto _ : state) {
    for (int i = 0; i < kTasks; ++i) {
      PoolAddTask(pool, i, 0, 0, u"", u"", u"");
      while (pool.QueuedAndBusyCount() >= pool.TargetCount()) std::this_thread::yield();
    }
    while (pool.QueuedAndBusyCount() != 0) std::this_thread::yield();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTasks);
  PoolSetThreadCount(pool, 0);
}

BENCHMARK(QueueThenDrain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WithBackPressure)->Unit(benchmark::kMillisecond)->UseRealTime();

class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        const double seconds = run.real_accumulated_time / run.iterations;
        std::printf("%s: %.0f tasks per second (%d empty tasks, %d workers)\n",
                    run.benchmark_name().c_str(), kTasks / seconds, kTasks, kWorkers);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
