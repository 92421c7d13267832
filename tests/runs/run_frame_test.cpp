#include "runs/run_frame.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/thread_pool.h"
#include "platform/core/text.h"
#include "support/qt_app.h"
#include "support/recorded_reports.h"

namespace {

// A pool whose tasks wait until the test lets them go, one at a time or all.
class HeldTasks {
 public:
  HeldTasks() {
    pool.BindFullTaskEvent([this](rg_DorvaneXianChengChiLei&, PoolTask&) {
      std::unique_lock<std::mutex> lock(lock_);
      wake_.wait(lock, [this] { return released_ > 0; });
      --released_;
    });
  }
  ~HeldTasks() {
    Release(1000);
    PoolStopAndJoin(pool);
  }
  void Queue(int n) {
    for (int i = 0; i < n; ++i) PoolAddTask(pool, 0, 0, 0, u"", u"", u"");
  }
  void Release(int n) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      released_ += n;
    }
    wake_.notify_all();
  }

  rg_DorvaneXianChengChiLei pool;

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  int released_ = 0;
};

// The wait for room dispatches messages, so the handler that ends a task (here a timer) runs
// inside it, and it returns once fewer tasks than the pool's threads are in flight; a stop asked
// from a handler ends it with the pool still full.
TEST(PanelRun, WaitForRoomDispatchesAndEndsWithATaskOrAStop) {
  EnsureQtApp();
  std::atomic<int> stop{0};
  HeldTasks tasks;
  PoolSetThreadCount(tasks.pool, 2);
  tasks.Queue(2);
  bool timerRan = false;
  QTimer::singleShot(30, qApp, [&] {
    timerRan = true;
    tasks.Release(1);
  });
  WaitForPoolRoom(tasks.pool, stop);
  EXPECT_TRUE(timerRan);
  EXPECT_EQ(tasks.pool.QueuedAndBusyCount(), 1);

  tasks.Queue(1);
  QTimer::singleShot(30, qApp, [&] { stop = 1; });
  WaitForPoolRoom(tasks.pool, stop);
  EXPECT_EQ(stop.load(), 1);
  EXPECT_EQ(tasks.pool.QueuedAndBusyCount(), 2);
}

// The drain waits for every task; while a stop is asked it reports the rest counting down. A
// starved worker may end several tasks between two looks, so the countdown may skip numbers but
// never rises, starts at the full count and never reports 0.
TEST(PanelRun, DrainCountsDownWhileStopping) {
  EnsureQtApp();
  std::atomic<int> stop{1};
  HeldTasks tasks;
  PoolSetThreadCount(tasks.pool, 1);
  tasks.Queue(3);
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { tasks.Release(1); });
  ticker.start(20);
  std::vector<int> shown;
  DrainPool(tasks.pool, stop, [&](int remaining) { shown.push_back(remaining); });
  EXPECT_EQ(tasks.pool.QueuedAndBusyCount(), 0);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), 3);
  int previous = 4;
  for (int n : shown) {
    EXPECT_GE(n, 1);
    EXPECT_LT(n, previous);
    previous = n;
  }
}

// One run through the frame: the thread text that reads as no number gives the default count, a
// change during the run applies at once (and "0" falls back to the default), a second start
// during the run asks a stop, the queued tasks still run with the countdown falling, and the run
// ends with the pool at 0, the flag cleared and the end message and failed lines reported.
TEST(RunFrameTest, OneRunStartsQueuesStopsDrainsAndEnds) {
  EnsureQtApp();
  RecordedReports reports;
  std::atomic<int> ran{0};
  RunFrame frame(reports, [&](const PoolTask&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ++ran;
  });
  std::vector<int> targets;
  int queued = 0;
  frame.Run(
      u"abc",
      [&] {
        targets.push_back(frame.Pool().TargetCount());
        frame.ApplyThreadText(u"3");
        targets.push_back(frame.Pool().TargetCount());
        frame.ApplyThreadText(u"0");
        targets.push_back(frame.Pool().TargetCount());
        for (int i = 0; i < 1000 && !frame.Stopping(); ++i) {
          frame.Queue(i, 0, 0, u"", u"", u"");
          ++queued;
          if (i == 30)
            frame.Run(
                u"1", [] { ADD_FAILURE(); }, [] { return RunEnd{}; });
        }
      },
      [&] {
        EXPECT_EQ(frame.Pool().QueuedAndBusyCount(), 0);
        return RunEnd{u"采集完成！", u"a\r\n"};
      });
  EXPECT_EQ(targets, (std::vector<int>{10, 3, 10}));
  EXPECT_EQ(queued, 31);
  EXPECT_EQ(ran.load(), queued);
  const std::vector<int> drain = reports.DrainCounts();
  ASSERT_FALSE(drain.empty());
  EXPECT_TRUE(std::is_sorted(drain.rbegin(), drain.rend()));
  EXPECT_EQ(reports.Started(), 1);
  EXPECT_EQ(reports.Messages(), std::vector<std::u16string>{u"采集完成！"});
  EXPECT_EQ(reports.FailedLines(), std::vector<std::u16string>{u"a\r\n"});
  EXPECT_FALSE(frame.Running());
  EXPECT_FALSE(frame.Stopping());
  EXPECT_EQ(frame.Pool().TargetCount(), 0);
  EXPECT_FALSE(frame.RequestStop());
  frame.ApplyThreadText(u"5");  // no run: the next run reads the box
  EXPECT_EQ(frame.Pool().TargetCount(), 0);
}

}  // namespace
