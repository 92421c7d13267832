#include "foundation/thread_pool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/date_time.h"
#include "platform/core/runtime.h"
#include "support/scoped_state.h"

namespace {

// Waits for a condition that other threads bring about; fails the test after a generous limit
// instead of hanging. Never used to let time pass.
template <typename Predicate>
bool WaitUntil(Predicate predicate) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// A gate that handlers wait at until the test opens it.
class Gate {
 public:
  void Open() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

TEST(ThreadPool, LoweringEightToThreeLetsExactlyFiveLeaveAfterTheirTask) {
  rg_DorvaneXianChengChiLei pool;
  Gate gate;
  std::latch allRunning(8);
  std::atomic<int> finished{0};
  pool.BindFullTaskEvent([&](rg_DorvaneXianChengChiLei&, PoolTask&) {
    allRunning.count_down();
    gate.Wait();
    ++finished;
  });
  for (int i = 0; i < 8; ++i) PoolAddTask(pool, i, 0, 0, u"", u"", u"");
  PoolSetThreadCount(pool, 8);
  allRunning.wait();

  PoolSetThreadCount(pool, 3);
  // Running tasks are never interrupted: nobody leaves before finishing.
  EXPECT_EQ(pool.StartedCount(), 8);
  EXPECT_EQ(pool.BusyCount(), 8);
  gate.Open();
  ASSERT_TRUE(WaitUntil([&] { return pool.StartedCount() == 3; }));
  ASSERT_TRUE(WaitUntil([&] { return pool.QueuedAndBusyCount() == 0; }));
  EXPECT_EQ(finished.load(), 8);
  EXPECT_EQ(pool.StartedCount(), 3);

  // Exactly three remain: four blocking tasks occupy three workers, the fourth stays queued.
  Gate second;
  std::atomic<int> running{0};
  pool.BindFullTaskEvent([&](rg_DorvaneXianChengChiLei&, PoolTask&) {
    ++running;
    second.Wait();
  });
  for (int i = 0; i < 4; ++i) PoolAddTask(pool, i, 0, 0, u"", u"", u"");
  ASSERT_TRUE(WaitUntil([&] { return running.load() == 3; }));
  EXPECT_EQ(pool.QueuedCount(), 1);
  EXPECT_EQ(pool.StartedCount(), 3);
  second.Open();
  ASSERT_TRUE(WaitUntil([&] { return pool.QueuedAndBusyCount() == 0; }));
  EXPECT_EQ(running.load(), 4);
}

TEST(ThreadPool, CountZeroKeepsQueuedTasksUntilRaised) {
  rg_DorvaneXianChengChiLei pool;
  Gate gate;
  std::latch bothRunning(2);
  std::atomic<int> ran{0};
  pool.BindFullTaskEvent([&](rg_DorvaneXianChengChiLei&, PoolTask& task) {
    if (task.integer1 < 0) {
      bothRunning.count_down();
      gate.Wait();
    }
    ++ran;
  });
  PoolAddTask(pool, -1, 0, 0, u"", u"", u"");
  PoolAddTask(pool, -2, 0, 0, u"", u"", u"");
  PoolSetThreadCount(pool, 2);
  bothRunning.wait();
  for (int i = 0; i < 10; ++i) PoolAddTask(pool, i, 0, 0, u"", u"", u"");
  PoolSetThreadCount(pool, 0);
  gate.Open();
  ASSERT_TRUE(WaitUntil([&] { return pool.StartedCount() == 0; }));
  // The leaving workers finished their own tasks and took none of the queued ones.
  EXPECT_EQ(ran.load(), 2);
  EXPECT_EQ(pool.QueuedCount(), 10);
  EXPECT_EQ(pool.BusyCount(), 0);

  PoolSetThreadCount(pool, 2);
  ASSERT_TRUE(WaitUntil([&] { return pool.QueuedAndBusyCount() == 0; }));
  EXPECT_EQ(ran.load(), 12);
  EXPECT_EQ(pool.StartedCount(), 2);
}

TEST(ThreadPool, NegativeCountActsAsZero) {
  rg_DorvaneXianChengChiLei pool;
  PoolSetThreadCount(pool, 3);
  PoolSetThreadCount(pool, -4);
  ASSERT_TRUE(WaitUntil([&] { return pool.StartedCount() == 0; }));
  PoolSetThreadCount(pool, -1);
  EXPECT_EQ(pool.StartedCount(), 0);
}

std::vector<intptr_t> RunOrder(int newestFirst) {
  rg_DorvaneXianChengChiLei pool;
  pool.newestFirst = newestFirst;
  std::mutex mutex;
  std::vector<intptr_t> order;
  pool.BindFullTaskEvent([&](rg_DorvaneXianChengChiLei&, PoolTask& task) {
    std::lock_guard<std::mutex> guard(mutex);
    order.push_back(task.integer1);
  });
  for (int i = 1; i <= 3; ++i) PoolAddTask(pool, i, 0, 0, u"", u"", u"");
  PoolSetThreadCount(pool, 1);
  EXPECT_TRUE(WaitUntil([&] { return pool.QueuedAndBusyCount() == 0; }));
  std::lock_guard<std::mutex> guard(mutex);
  return order;
}

TEST(ThreadPool, OldestFirstOrNewestFirst) {
  EXPECT_EQ(RunOrder(0), (std::vector<intptr_t>{1, 2, 3}));
  EXPECT_EQ(RunOrder(1), (std::vector<intptr_t>{3, 2, 1}));
}

// Runs one task through a one-worker pool with the given column count and records what each
// event received.
struct Received {
  std::vector<PoolTask> full;
  std::vector<std::vector<intptr_t>> integers;
};

Received RunTasks(int columns, bool bindIntegerEvents,
                  const std::vector<std::vector<std::u16string>>& texts) {
  rg_DorvaneXianChengChiLei pool;
  pool.columnCount = columns;
  Received received;
  std::mutex mutex;
  pool.BindFullTaskEvent([&](rg_DorvaneXianChengChiLei&, PoolTask& task) {
    std::lock_guard<std::mutex> guard(mutex);
    received.full.push_back(task);
    // Only the worker's own slots change.
    task.text1 = u"changed by handler";
  });
  if (bindIntegerEvents) {
    pool.BindTwoIntegerEvent([&](rg_DorvaneXianChengChiLei&, intptr_t a, intptr_t b) {
      std::lock_guard<std::mutex> guard(mutex);
      received.integers.push_back({a, b});
    });
    pool.BindThreeIntegerEvent([&](rg_DorvaneXianChengChiLei&, intptr_t a, intptr_t b, intptr_t c) {
      std::lock_guard<std::mutex> guard(mutex);
      received.integers.push_back({a, b, c});
    });
  }
  for (const auto& t : texts) PoolAddTask(pool, 5, 7, 99, t[0], t[1], t[2]);
  PoolSetThreadCount(pool, 1);
  EXPECT_TRUE(WaitUntil([&] { return pool.QueuedAndBusyCount() == 0; }));
  EXPECT_EQ(pool.BusyCount(), 0);
  std::lock_guard<std::mutex> guard(mutex);
  return received;
}

TEST(ThreadPool, ColumnCountsChooseTheEvent) {
  Received six = RunTasks(6, true, {{u"one", u"", u"three"}, {u"next", u"x", u"y"}});
  ASSERT_EQ(six.full.size(), 2u);
  EXPECT_EQ(six.full[0].integer1, 5);
  EXPECT_EQ(six.full[0].integer2, 7);
  EXPECT_EQ(six.full[0].integer3, 0);  // the third integer is never stored
  EXPECT_EQ(six.full[0].text1, u"one");
  EXPECT_EQ(six.full[0].text2, u"");
  EXPECT_EQ(six.full[0].text3, u"three");
  EXPECT_EQ(six.full[1].text1, u"next");  // the next task overwrites the handler's change
  EXPECT_TRUE(six.integers.empty());

  Received one = RunTasks(1, true, {{u"a", u"b", u"c"}});
  ASSERT_EQ(one.full.size(), 1u);
  EXPECT_EQ(one.full[0].integer1, 5);
  EXPECT_EQ(one.full[0].integer2, 0);
  EXPECT_EQ(one.full[0].text1, u"");
  EXPECT_EQ(one.full[0].text3, u"");

  // Four columns: text 1 is taken, the unused slots keep what the worker had.
  Received four = RunTasks(4, true, {{u"a", u"b", u"c"}, {u"d", u"e", u"f"}});
  ASSERT_EQ(four.full.size(), 2u);
  EXPECT_EQ(four.full[1].text1, u"d");
  EXPECT_EQ(four.full[1].integer3, 0);
  EXPECT_EQ(four.full[1].text2, u"");

  Received two = RunTasks(2, true, {{u"a", u"b", u"c"}});
  EXPECT_TRUE(two.full.empty());
  EXPECT_EQ(two.integers, (std::vector<std::vector<intptr_t>>{{5, 7}}));

  Received three = RunTasks(3, true, {{u"a", u"b", u"c"}});
  EXPECT_EQ(three.integers, (std::vector<std::vector<intptr_t>>{{5, 7, 0}}));

  // Only the full task event bound: two- and three-column tasks are dropped.
  Received dropped = RunTasks(2, false, {{u"a", u"b", u"c"}, {u"a", u"b", u"c"}});
  EXPECT_TRUE(dropped.full.empty());
  EXPECT_TRUE(dropped.integers.empty());
}

// Raising the column count while tasks are queued: each column is its own queue, so the older
// one-column task reads the first values the later tasks stored, and a task whose column has run
// out keeps the worker's earlier slot.
TEST(ThreadPool, ColumnCountRaisedWhileQueuedReadsEachColumnInOrder) {
  struct Seen {
    intptr_t integer1, integer2;
    std::u16string text1, text3;
    bool operator==(const Seen&) const = default;
  };
  const struct {
    int newestFirst;
    std::vector<Seen> expected;
  } cases[] = {
      {0, {{1, 20, u"b1", u"b3"}, {2, 30, u"c1", u"c3"}, {3, 30, u"c1", u"c3"}}},
      {1, {{3, 0, u"", u""}, {2, 30, u"c1", u"c3"}, {1, 20, u"b1", u"b3"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.newestFirst ? "newest first" : "oldest first");
    rg_DorvaneXianChengChiLei pool;
    pool.newestFirst = c.newestFirst;
    std::mutex mutex;
    std::vector<Seen> seen;
    pool.BindFullTaskEvent([&](rg_DorvaneXianChengChiLei&, PoolTask& task) {
      std::lock_guard<std::mutex> guard(mutex);
      seen.push_back({task.integer1, task.integer2, task.text1, task.text3});
    });
    pool.columnCount = 1;
    PoolAddTask(pool, 1, 10, 0, u"a1", u"a2", u"a3");
    pool.columnCount = 6;
    PoolAddTask(pool, 2, 20, 0, u"b1", u"b2", u"b3");
    PoolAddTask(pool, 3, 30, 0, u"c1", u"c2", u"c3");
    EXPECT_EQ(pool.QueuedCount(), 3);
    PoolSetThreadCount(pool, 1);
    EXPECT_TRUE(WaitUntil([&] { return pool.QueuedAndBusyCount() == 0; }));
    std::lock_guard<std::mutex> guard(mutex);
    EXPECT_EQ(seen, c.expected) << "newest first " << c.newestFirst;
  }
}

TEST(ThreadPool, NoHandlerBoundConsumesTasks) {
  rg_DorvaneXianChengChiLei pool;
  for (int i = 0; i < 50; ++i) PoolAddTask(pool, i, 0, 0, u"t", u"", u"");
  PoolSetThreadCount(pool, 4);
  ASSERT_TRUE(WaitUntil([&] { return pool.QueuedAndBusyCount() == 0; }));
  EXPECT_EQ(pool.BusyCount(), 0);
  EXPECT_EQ(pool.QueuedCount(), 0);
}

// The owner's loop of a panel: back-pressure while queued + busy fills the pool, a drain at the
// end, the thread count changed during the run. A drain that missed a task in flight would see
// fewer completions than tasks.
TEST(ThreadPool, StressDrainNeverMissesATask) {
  rg_DorvaneXianChengChiLei pool;
  std::atomic<int> done{0};
  pool.BindFullTaskEvent([&](rg_DorvaneXianChengChiLei&, PoolTask& task) {
    volatile intptr_t sink = 0;
    for (intptr_t i = 0; i < task.integer1 % 200; ++i) sink = sink + i;
    done.fetch_add(1);
  });
  int queued = 0;
  for (int round = 0; round < 40; ++round) {
    const int threads = 1 + round % 8;
    PoolSetThreadCount(pool, threads);
    for (int i = 0; i < 150; ++i) {
      PoolAddTask(pool, queued + i, 0, 0, u"text", u"", u"");
      while (pool.QueuedAndBusyCount() >= pool.TargetCount()) std::this_thread::yield();
      if (i == 75) PoolSetThreadCount(pool, 1 + (threads + 3) % 8);
    }
    queued += 150;
    while (pool.QueuedAndBusyCount() != 0) std::this_thread::yield();
    ASSERT_EQ(done.load(), queued) << "round " << round;
    if (round % 5 == 4) PoolSetThreadCount(pool, 0);
  }
}

// Owners on several threads queue bursts that make the ring grow while workers take from it, and
// the order flips between oldest and newest first: every task runs exactly once with its own texts.
TEST(ThreadPool, ConcurrentOwnersGrowthAndOrderChangesRunEveryTaskOnce) {
  constexpr int kOwners = 4;
  constexpr int kPerOwner = 5000;
  rg_DorvaneXianChengChiLei pool;
  std::vector<std::atomic<int>> runs(kOwners * kPerOwner);
  std::atomic<int> wrongTexts{0};
  pool.BindFullTaskEvent([&](rg_DorvaneXianChengChiLei&, PoolTask& task) {
    const auto n = static_cast<size_t>(task.integer1);
    const std::u16string expected(1 + n % 40, static_cast<char16_t>(u'a' + n % 26));
    if (task.text1 != expected || task.text3 != u"end" || task.integer2 != -task.integer1) {
      wrongTexts.fetch_add(1);
    }
    if (n < runs.size()) runs[n].fetch_add(1);
  });
  PoolSetThreadCount(pool, 4);
  std::vector<std::thread> owners;
  for (int o = 0; o < kOwners; ++o) {
    owners.emplace_back([&pool, o] {
      for (int i = 0; i < kPerOwner; ++i) {
        const int n = o * kPerOwner + i;
        const std::u16string text(1 + n % 40, static_cast<char16_t>(u'a' + n % 26));
        PoolAddTask(pool, n, -n, 0, text, u"", u"end");
      }
    });
  }
  for (int flip = 0; flip < 50; ++flip) {
    pool.newestFirst.store(flip % 2);
    std::this_thread::yield();
  }
  for (std::thread& owner : owners) owner.join();
  pool.newestFirst.store(0);
  ASSERT_TRUE(WaitUntil([&] { return pool.QueuedAndBusyCount() == 0; }));
  EXPECT_EQ(wrongTexts.load(), 0);
  int notOnce = 0;
  for (const std::atomic<int>& count : runs) notOnce += count.load() != 1;
  EXPECT_EQ(notOnce, 0);
  EXPECT_EQ(pool.QueuedCount(), 0);
}

// An owner waiting for room hears of a task's end at once: the wait below would last 60 s if the
// worker ending the task did not wake it.
TEST(ThreadPool, WaitForFewerTasksWakesWhenATaskEnds) {
  rg_DorvaneXianChengChiLei pool;
  Gate gate;
  std::latch running(2);
  pool.BindFullTaskEvent([&](rg_DorvaneXianChengChiLei&, PoolTask&) {
    running.count_down();
    gate.Wait();
  });
  PoolSetThreadCount(pool, 2);
  PoolAddTask(pool, 0, 0, 0, u"", u"", u"");
  PoolAddTask(pool, 1, 0, 0, u"", u"", u"");
  running.wait();
  EXPECT_TRUE(PoolWaitForFewerTasks(pool, 3, 60000));  // already fewer: no wait
  EXPECT_FALSE(PoolWaitForFewerTasks(pool, 2, 1));     // none ended within the time
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.Open();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(PoolWaitForFewerTasks(pool, 1, 60000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  opener.join();
  EXPECT_EQ(pool.QueuedAndBusyCount(), 0);
}

// Workers that draw their tasks from a source: each task once, in the source's order, never more
// at once than the thread count (raised and lowered during the run), and the wait for the end
// returns only after the last task has ended.
TEST(ThreadPool, TaskSourceRunsEveryTaskOnceWithinTheThreadCount) {
  constexpr int kTasks = 20000;
  rg_DorvaneXianChengChiLei pool;
  std::vector<std::atomic<int>> runs(kTasks);
  std::atomic<int> running{0}, ended{0}, limit{4};
  std::atomic<bool> overLimit{false}, wrongText{false};
  pool.BindFullTaskEvent([&](rg_DorvaneXianChengChiLei&, PoolTask& task) {
    const int now = running.fetch_add(1) + 1;
    if (now > limit.load()) overLimit = true;
    volatile int sink = 0;
    for (int i = 0; i < static_cast<int>(task.integer1 % 300); ++i) sink = sink + i;
    runs[static_cast<size_t>(task.integer1)].fetch_add(1);
    if (task.text1 != u"t" + std::u16string(1, static_cast<char16_t>(u'a' + task.integer1 % 26)))
      wrongText = true;
    running.fetch_sub(1);
    ended.fetch_add(1);
  });
  int next = 0;  // the source's own state: one call at a time
  std::vector<int> drawOrder;
  // The first draw waits until the test has seen the source set: as calls come one at a time, no
  // worker can run the source out before then, however the threads are scheduled.
  Gate seenSet;
  PoolSetThreadCount(pool, 4);
  PoolSetTaskSource(pool, [&](PoolTask& slots) {
    if (next == 0) seenSet.Wait();
    if (next == kTasks) return false;
    drawOrder.push_back(next);
    slots.integer1 = next;
    slots.text1 = u"t" + std::u16string(1, static_cast<char16_t>(u'a' + next % 26));
    ++next;
    return true;
  });
  EXPECT_TRUE(pool.HasTaskSource());
  seenSet.Open();
  ASSERT_TRUE(WaitUntil([&] { return ended.load() > kTasks / 4; }));
  limit = 8;  // raised before the pool may use it
  PoolSetThreadCount(pool, 8);
  ASSERT_TRUE(WaitUntil([&] { return ended.load() > kTasks / 2; }));
  PoolSetThreadCount(pool, 2);  // lowered: the surplus leave after their task, limit stays 8
  ASSERT_TRUE(PoolWaitForSourceEnd(pool, 60000));
  ASSERT_TRUE(PoolWaitForFewerTasks(pool, 1, 60000));
  EXPECT_EQ(ended.load(), kTasks);
  EXPECT_EQ(pool.QueuedAndBusyCount(), 0);
  EXPECT_FALSE(pool.HasTaskSource());
  EXPECT_FALSE(overLimit.load());
  EXPECT_FALSE(wrongText.load());
  int notOnce = 0;
  for (const std::atomic<int>& count : runs) notOnce += count.load() != 1;
  EXPECT_EQ(notOnce, 0);
  bool inOrder = drawOrder.size() == static_cast<size_t>(kTasks);
  for (size_t i = 0; inOrder && i < drawOrder.size(); ++i)
    inOrder = drawOrder[i] == static_cast<int>(i);
  EXPECT_TRUE(inOrder);
}

// A source that runs out while tasks are still running (a stop): its end is told at once, the
// tasks still end; a source set with a thread count of 0 is not called until workers come; an
// emptied source is never called again, and queued tasks still run.
TEST(ThreadPool, TaskSourceEndWaitsForTasksInFlight) {
  rg_DorvaneXianChengChiLei pool;
  Gate gate;
  std::latch running(3);
  std::atomic<int> ended{0}, calls{0};
  pool.BindFullTaskEvent([&](rg_DorvaneXianChengChiLei&, PoolTask& task) {
    if (task.integer1 < 3) {
      running.count_down();
      gate.Wait();
    }
    ended.fetch_add(1);
  });
  std::atomic<bool> stop{false};
  PoolSetTaskSource(pool, [&](PoolTask& slots) {
    calls.fetch_add(1);
    if (stop.load()) return false;
    slots.integer1 = calls.load() - 1;
    return true;
  });
  EXPECT_FALSE(PoolWaitForSourceEnd(pool, 20));  // no worker yet: nothing drawn, not ended
  EXPECT_EQ(calls.load(), 0);
  PoolSetThreadCount(pool, 3);
  running.wait();  // three tasks drawn and held; no room for a fourth
  stop = true;
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.Open();
  });
  ASSERT_TRUE(PoolWaitForSourceEnd(pool, 60000));
  EXPECT_EQ(calls.load(), 4);  // the three tasks and the call that said there are no more
  EXPECT_FALSE(pool.HasTaskSource());
  ASSERT_TRUE(PoolWaitForFewerTasks(pool, 1, 60000));
  EXPECT_EQ(ended.load(), 3);
  opener.join();

  calls = 0;
  stop = false;
  PoolSetTaskSource(pool, [&](PoolTask&) {
    calls.fetch_add(1);
    return !stop.load();  // would run for ever
  });
  ASSERT_TRUE(WaitUntil([&] { return calls.load() > 100; }));
  PoolSetTaskSource(pool, nullptr);
  const int callsAtEnd = calls.load();
  ASSERT_TRUE(PoolWaitForSourceEnd(pool, 60000));
  PoolAddTask(pool, 99, 0, 0, u"", u"", u"");
  ASSERT_TRUE(WaitUntil([&] { return pool.QueuedAndBusyCount() == 0; }));
  EXPECT_EQ(calls.load(), callsAtEnd);
}

// Work handed to a kept thread runs there, to its end, while the caller's between() runs; a
// later call reuses the thread (what the thread keeps serves every call), and a call made while
// it is busy (a nested call from between()) gets a thread of its own.
TEST(ThreadPool, KeptThreadsRunWorkAndAreReused) {
  std::thread::id first, second, nested;
  std::atomic<bool> release{false};
  int betweens = 0;
  RunOnKeptThread(
      [&] {
        first = std::this_thread::get_id();
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      [] { return 1; },
      [&] {
        if (++betweens == 3) {
          RunOnKeptThread([&] { nested = std::this_thread::get_id(); }, [] { return 1; }, [] {});
          release = true;
        }
      });
  EXPECT_GE(betweens, 3);
  RunOnKeptThread([&] { second = std::this_thread::get_id(); }, [] { return 60000; }, [] {});
  EXPECT_NE(first, std::this_thread::get_id());
  EXPECT_NE(nested, first);
  EXPECT_TRUE(second == first || second == nested);
}

TEST(ThreadPool, DestructionWaitsForRunningTasks) {
  std::atomic<bool> handlerFinished{false};
  std::atomic<int> ran{0};
  Gate gate;
  std::latch running(1);
  std::thread opener;
  {
    rg_DorvaneXianChengChiLei pool;
    pool.BindFullTaskEvent([&](rg_DorvaneXianChengChiLei&, PoolTask& task) {
      if (task.integer1 == 0) {
        running.count_down();
        gate.Wait();
        handlerFinished = true;
      }
      ++ran;
    });
    for (int i = 0; i < 100; ++i) PoolAddTask(pool, i, 0, 0, u"", u"", u"");
    PoolSetThreadCount(pool, 4);
    running.wait();
    opener = std::thread([&] { gate.Open(); });
  }
  EXPECT_TRUE(handlerFinished.load());
  EXPECT_LE(ran.load(), 100);
  opener.join();
}

TEST(ThreadPool, CopyTakesQueuedTasksButNoWorkers) {
  rg_DorvaneXianChengChiLei source;
  source.newestFirst = 1;
  Gate gate;
  std::latch running(1);
  source.BindFullTaskEvent([&](rg_DorvaneXianChengChiLei&, PoolTask&) {
    running.count_down();
    gate.Wait();
  });
  PoolAddTask(source, 100, 0, 0, u"", u"", u"");
  PoolSetThreadCount(source, 1);
  running.wait();
  for (int i = 1; i <= 3; ++i) PoolAddTask(source, i, 0, 0, u"q", u"", u"");

  rg_DorvaneXianChengChiLei copy(source);
  EXPECT_EQ(copy.QueuedCount(), 3);
  EXPECT_EQ(copy.StartedCount(), 0);
  EXPECT_EQ(copy.TargetCount(), 1);  // taken over; the copy has no worker until asked
  EXPECT_EQ(copy.BusyCount(), 0);
  EXPECT_EQ(copy.newestFirst.load(), 1);

  std::mutex mutex;
  std::vector<intptr_t> order;
  copy.BindFullTaskEvent([&](rg_DorvaneXianChengChiLei&, PoolTask& task) {
    std::lock_guard<std::mutex> guard(mutex);
    order.push_back(task.integer1);
  });
  PoolSetThreadCount(copy, 1);
  ASSERT_TRUE(WaitUntil([&] { return copy.QueuedAndBusyCount() == 0; }));
  EXPECT_EQ(order, (std::vector<intptr_t>{3, 2, 1}));
  gate.Open();
}

TEST(ThreadPool, AssigningAnIdlePoolLetsTheOwnWorkersLeave) {
  rg_DorvaneXianChengChiLei idle;
  rg_DorvaneXianChengChiLei running;
  PoolSetThreadCount(running, 3);
  running = idle;
  EXPECT_EQ(running.TargetCount(), 0);
  // The started count stays this pool's own and follows its workers out.
  ASSERT_TRUE(WaitUntil([&] { return running.StartedCount() == 0; }));
  PoolAddTask(running, 1, 0, 0, u"", u"", u"");
  PoolSetThreadCount(running, 1);
  ASSERT_TRUE(WaitUntil([&] { return running.QueuedAndBusyCount() == 0; }));
  EXPECT_EQ(running.StartedCount(), 1);
}

TEST(ThreadPool, WorkersSeedFromTimeAndThreadId) {
  ScopedTimeZone zone("UTC0");
  ScopedFakeClock clock(int64_t{1715074205000});  // 2024-05-07 09:30:05 UTC
  const uint32_t base = 1715074205;
  struct Draw {
    pid_t tid;
    int first;
  };
  std::mutex mutex;
  std::vector<Draw> draws;
  {
    rg_DorvaneXianChengChiLei pool;
    std::latch bothDrew(2);
    pool.BindFullTaskEvent([&](rg_DorvaneXianChengChiLei&, PoolTask&) {
      {
        std::lock_guard<std::mutex> guard(mutex);
        draws.push_back({gettid(), Rand15()});
      }
      bothDrew.arrive_and_wait();  // keeps both workers busy so each takes one task
    });
    PoolAddTask(pool, 0, 0, 0, u"", u"", u"");
    PoolAddTask(pool, 0, 0, 0, u"", u"", u"");
    PoolSetThreadCount(pool, 2);
    ASSERT_TRUE(WaitUntil([&] { return pool.QueuedAndBusyCount() == 0; }));
  }
  EXPECT_TRUE(RandomSeededOnce());
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_NE(draws[0].tid, draws[1].tid);
  for (const Draw& d : draws) {
    SeedRand15(base + static_cast<uint32_t>(d.tid));
    EXPECT_EQ(Rand15(), d.first);
  }
}

}  // namespace
