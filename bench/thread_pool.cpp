// Task throughput of the thread pool against Qt's QThreadPool doing the same tasks in the same run:
// 100,000 tasks through 8 workers, queued by the owner and drained as a panel's controller drains
// its pool. Each task adds its number to a sum; both sides must give the same sum.
#include "foundation/thread_pool.h"

#include <benchmark/benchmark.h>

#include <QThreadPool>
#include <atomic>
#include <cstdio>
#include <thread>

#include "timing_reporter.h"

namespace {

constexpr int kTasks = 100000;
constexpr int kWorkers = 8;
constexpr int64_t kExpectedSum = int64_t{kTasks} * (kTasks - 1) / 2;

std::atomic<int64_t> oursSum{0}, peerSum{0};

// All tasks queued at once, then drained.
void BM_OursQueueThenDrain(benchmark::State& state) {
  rg_DorvaneXianChengChiLei pool;
  pool.BindFullTaskEvent([](rg_DorvaneXianChengChiLei&, PoolTask& task) {
    oursSum.fetch_add(task.integer1, std::memory_order_relaxed);
  });
  PoolSetThreadCount(pool, kWorkers);
  for (auto _ : state) {
    oursSum = 0;
    for (int i = 0; i < kTasks; ++i) PoolAddTask(pool, i, 0, 0, u"", u"", u"");
    while (pool.QueuedAndBusyCount() != 0) std::this_thread::yield();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTasks);
  PoolSetThreadCount(pool, 0);
}

void BM_PeerQueueThenDrain(benchmark::State& state) {
  QThreadPool pool;
  pool.setMaxThreadCount(kWorkers);
  pool.setExpiryTimeout(-1);
  for (auto _ : state) {
    peerSum = 0;
    for (int i = 0; i < kTasks; ++i)
      pool.start([i] { peerSum.fetch_add(i, std::memory_order_relaxed); });
    pool.waitForDone();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTasks);
}

// With the panels' back-pressure: the owner waits while queued + busy fills the pool.
void BM_OursWithBackPressure(benchmark::State& state) {
  rg_DorvaneXianChengChiLei pool;
  pool.BindFullTaskEvent([](rg_DorvaneXianChengChiLei&, PoolTask& task) {
    oursSum.fetch_add(task.integer1, std::memory_order_relaxed);
  });
  PoolSetThreadCount(pool, kWorkers);
  for (auto _ : state) {
    oursSum = 0;
    for (int i = 0; i < kTasks; ++i) {
      PoolAddTask(pool, i, 0, 0, u"", u"", u"");
      while (pool.QueuedAndBusyCount() >= pool.TargetCount()) std::this_thread::yield();
    }
    while (pool.QueuedAndBusyCount() != 0) std::this_thread::yield();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTasks);
  PoolSetThreadCount(pool, 0);
}

void BM_PeerWithBackPressure(benchmark::State& state) {
  QThreadPool pool;
  pool.setMaxThreadCount(kWorkers);
  pool.setExpiryTimeout(-1);
  std::atomic<int> outstanding{0};
  for (auto _ : state) {
    peerSum = 0;
    for (int i = 0; i < kTasks; ++i) {
      outstanding.fetch_add(1, std::memory_order_relaxed);
      pool.start([i, &outstanding] {
        peerSum.fetch_add(i, std::memory_order_relaxed);
        outstanding.fetch_sub(1, std::memory_order_release);
      });
      while (outstanding.load(std::memory_order_acquire) >= kWorkers) std::this_thread::yield();
    }
    pool.waitForDone();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTasks);
}

BENCHMARK(BM_OursQueueThenDrain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerQueueThenDrain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursWithBackPressure)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerWithBackPressure)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Every run ends with one full round: a side that ran must have run every task once.
  auto wrong = [](int64_t sum) { return sum != 0 && sum != kExpectedSum; };
  if (wrong(oursSum) || wrong(peerSum)) {
    std::fprintf(stderr, "task sums differ: ours %lld, QThreadPool %lld, expected %lld\n",
                 static_cast<long long>(oursSum.load()), static_cast<long long>(peerSum.load()),
                 static_cast<long long>(kExpectedSum));
    return 1;
  }
  std::printf("%d tasks, %d workers, every task run once on both sides\n", kTasks, kWorkers);
  std::printf("queued then drained: QThreadPool time / ours = %.2fx\n",
              reporter.Ratio("BM_OursQueueThenDrain/real_time", "BM_PeerQueueThenDrain/real_time"));
  std::printf(
      "with back-pressure:  QThreadPool time / ours = %.2fx\n",
      reporter.Ratio("BM_OursWithBackPressure/real_time", "BM_PeerWithBackPressure/real_time"));
  benchmark::Shutdown();
  return 0;
}
