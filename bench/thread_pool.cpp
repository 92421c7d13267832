// Task throughput of the thread pool against Qt's QThreadPool doing the same tasks in the same run:
// 100,000 tasks through 8 workers, queued by the owner and drained as a panel's controller drains
// its pool. Each task adds its number to a sum; both sides must give the same sum, checked in an
// untimed round first, which also measures each side's peak memory. The owner waits in the same way
// on both sides: asleep until a task ends (ours through PoolWaitForFewerTasks, as the panels wait;
// the peer through QThreadPool::waitForDone, or a count of tasks in flight whose ends wake the
// owner exactly as ours do).
#include "foundation/thread_pool.h"

#include <benchmark/benchmark.h>

#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "side_usage.h"
#include "timing_reporter.h"

namespace {

constexpr int kTasks = 100000;
constexpr int kWorkers = 8;
constexpr int64_t kExpectedSum = int64_t{kTasks} * (kTasks - 1) / 2;
constexpr int kLongWaitMs = 1000;  // the waits end with a task; this only bounds a lost wake-up

std::atomic<int64_t> oursSum{0}, peerSum{0};

// Tasks in flight on the peer's side, with the wake-up of an owner waiting for fewer of them: the
// same counting and the same signal as ours (a waiter counts itself, an ending task wakes it).
class InFlight {
 public:
  void Started() { count_.fetch_add(1, std::memory_order_seq_cst); }
  void Ended() {
    count_.fetch_sub(1, std::memory_order_seq_cst);
    if (waiters_.load(std::memory_order_seq_cst) > 0) {
      std::lock_guard<std::mutex> guard(lock_);
      ended_.notify_all();
    }
  }
  void WaitForFewerThan(int n) {
    waiters_.fetch_add(1, std::memory_order_seq_cst);
    {
      std::unique_lock<std::mutex> lock(lock_);
      ended_.wait_for(lock, std::chrono::milliseconds(kLongWaitMs),
                      [&] { return count_.load(std::memory_order_seq_cst) < n; });
    }
    waiters_.fetch_sub(1);
  }
  int Count() const { return count_.load(); }

 private:
  std::atomic<int> count_{0};
  std::atomic<int> waiters_{0};
  std::mutex lock_;
  std::condition_variable ended_;
};

void OursDrain(rg_DorvaneXianChengChiLei& pool) {
  while (pool.QueuedAndBusyCount() != 0) PoolWaitForFewerTasks(pool, 1, kLongWaitMs);
}

// One round of each side: every task queued, then drained; or queued with the panels'
// back-pressure (the owner waits while queued + busy fills the pool).
void OursRound(rg_DorvaneXianChengChiLei& pool, bool backPressure) {
  oursSum = 0;
  for (int i = 0; i < kTasks; ++i) {
    PoolAddTask(pool, i, 0, 0, u"", u"", u"");
    if (backPressure) {
      while (pool.QueuedAndBusyCount() >= pool.TargetCount())
        PoolWaitForFewerTasks(pool, pool.TargetCount(), kLongWaitMs);
    }
  }
  OursDrain(pool);
}

void PeerRound(QThreadPool& pool, bool backPressure) {
  peerSum = 0;
  if (!backPressure) {
    for (int i = 0; i < kTasks; ++i)
      pool.start([i] { peerSum.fetch_add(i, std::memory_order_relaxed); });
    pool.waitForDone();
    return;
  }
  InFlight inFlight;
  for (int i = 0; i < kTasks; ++i) {
    inFlight.Started();
    pool.start([i, &inFlight] {
      peerSum.fetch_add(i, std::memory_order_relaxed);
      inFlight.Ended();
    });
    while (inFlight.Count() >= kWorkers) inFlight.WaitForFewerThan(kWorkers);
  }
  pool.waitForDone();
}

void StartOurs(rg_DorvaneXianChengChiLei& pool) {
  pool.BindFullTaskEvent([](rg_DorvaneXianChengChiLei&, PoolTask& task) {
    oursSum.fetch_add(task.integer1, std::memory_order_relaxed);
  });
  PoolSetThreadCount(pool, kWorkers);
}

void StartPeer(QThreadPool& pool) {
  pool.setMaxThreadCount(kWorkers);
  pool.setExpiryTimeout(-1);
}

void BM_Ours(benchmark::State& state, bool backPressure) {
  rg_DorvaneXianChengChiLei pool;
  StartOurs(pool);
  CpuCounter cpu(state);
  for (auto _ : state) OursRound(pool, backPressure);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTasks);
  PoolSetThreadCount(pool, 0);
}

void BM_Peer(benchmark::State& state, bool backPressure) {
  QThreadPool pool;
  StartPeer(pool);
  CpuCounter cpu(state);
  for (auto _ : state) PeerRound(pool, backPressure);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTasks);
}

BENCHMARK_CAPTURE(BM_Ours, QueueThenDrain, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Peer, QueueThenDrain, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Ours, BackPressure, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Peer, BackPressure, true)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Peaks {
  double ours = -1, peer = -1;
};

// One untimed round of each side and form: the sums checked, the peak memory measured.
bool CheckRounds(Peaks (&peaks)[2]) {
  for (int form = 0; form < 2; ++form) {
    const bool backPressure = form == 1;
    peaks[form].ours = PeakGrowthMiB([&] {
      rg_DorvaneXianChengChiLei pool;
      StartOurs(pool);
      OursRound(pool, backPressure);
    });
    peaks[form].peer = PeakGrowthMiB([&] {
      QThreadPool pool;
      StartPeer(pool);
      PeerRound(pool, backPressure);
    });
    if (oursSum != kExpectedSum || peerSum != kExpectedSum) {
      std::fprintf(stderr, "task sums differ: ours %lld, QThreadPool %lld, expected %lld\n",
                   static_cast<long long>(oursSum.load()), static_cast<long long>(peerSum.load()),
                   static_cast<long long>(kExpectedSum));
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Peaks peaks[2];
  if (!CheckRounds(peaks)) return 1;
  TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("%d tasks, %d workers, every task run once on both sides (peer: QThreadPool)\n",
              kTasks, kWorkers);
  PrintSides(reporter, "queue, drain", "BM_Ours/QueueThenDrain/real_time",
             "BM_Peer/QueueThenDrain/real_time", peaks[0].ours, peaks[0].peer);
  PrintSides(reporter, "back-pressure", "BM_Ours/BackPressure/real_time",
             "BM_Peer/BackPressure/real_time", peaks[1].ours, peaks[1].peer);
  benchmark::Shutdown();
  return 0;
}
