#include "runs/run_frame.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/thread_pool.h"
#include "platform/core/text.h"
#include "support/qt_app.h"
#include "support/recorded_reports.h"
#include "support/temp_dir.h"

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
  // The last task queued ends only once the drain has counted it, so that the countdown has a
  // task to show however fast the others end (held at most a minute, so that a failing test ends).
  RecordedReports reports;
  std::atomic<int> ran{0};
  RunFrame frame(reports, [&](const PoolTask& task) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (task.integer1 == 30) reports.WaitForDraining();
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

// A gate tasks wait at until it opens; OpenSoon opens it from a message handler, so only once the
// frame dispatches messages.
class Gate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> lock(lock_);
    wake_.wait(lock, [this] { return open_; });
  }
  void Open() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      open_ = true;
    }
    wake_.notify_all();
  }
  void OpenSoon() {
    QTimer::singleShot(0, qApp, [this] { Open(); });
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  bool open_ = false;
};

// QueueEach with a list that repeats items, each repeat skipped: a skip queues no task (no row),
// whether this thread offers it (item 1, before the pool is full) or a worker does (items 3 and 5,
// once the two held tasks filled the pool).
TEST(RunFrameTest, SkippedItemsQueueNoTaskOnThisThreadOrAWorker) {
  EnsureQtApp();
  RecordedReports reports;
  Gate gate;
  RunFrame frame(reports, [&](const PoolTask& task) {
    gate.Wait();
    reports.RowAdded(u"", kRowDone, task.text1, u"");
  });
  const std::vector<std::u16string> items = {u"a", u"a", u"b", u"a", u"c", u"b", u"d"};
  const std::thread::id here = std::this_thread::get_id();
  std::set<std::u16string> seen;
  int skippedHere = 0, skippedOnWorkers = 0;
  frame.Run(
      u"2",
      [&] {
        gate.OpenSoon();
        frame.QueueEach(static_cast<int>(items.size()), [&](int i, RunFrame::QueuedTask& task) {
          const std::u16string& item = items[static_cast<size_t>(i)];
          if (!seen.insert(item).second) {
            ++(std::this_thread::get_id() == here ? skippedHere : skippedOnWorkers);
            return RunFrame::Offer::kSkip;
          }
          task.text1 = item;
          return RunFrame::Offer::kQueue;
        });
      },
      [] { return RunEnd{}; });
  EXPECT_EQ(skippedHere, 1);
  EXPECT_EQ(skippedOnWorkers, 2);
  std::vector<std::u16string> rows;
  for (const RecordedReports::Row& row : reports.Rows()) rows.push_back(row.address);
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::u16string>{u"a", u"b", u"c", u"d"}));
}

// The countdown belongs to a stop: a run that ends on its own shows none, though its drain waits
// for a task still running.
TEST(RunFrameTest, ARunEndingOnItsOwnShowsNoCountdown) {
  EnsureQtApp();
  RecordedReports reports;
  Gate gate;
  std::atomic<int> ran{0};
  RunFrame frame(reports, [&](const PoolTask&) {
    gate.Wait();
    ++ran;
  });
  frame.Run(
      u"2",
      [&] {
        gate.OpenSoon();
        frame.Queue(0, 0, 0, u"", u"", u"");
      },
      [] {
        return RunEnd{u"采集完成！", u""};
      });
  EXPECT_EQ(ran.load(), 1);
  EXPECT_TRUE(reports.DrainCounts().empty());
  EXPECT_EQ(reports.Messages(), std::vector<std::u16string>{u"采集完成！"});
}

// While the end message shows, the run is over: asked from the report, the frame runs no more and
// has no run to stop (a close of the main window goes on at once).
TEST(RunFrameTest, TheRunIsOverWhileTheEndMessageShows) {
  EnsureQtApp();
  struct EndWatch : RecordedReports {
    RunFrame* frame = nullptr;
    int ends = 0;
    bool runningAtEnd = true, stopAtEnd = true;
    void RunFinished(const std::u16string& message, const std::u16string& failedLines) override {
      ++ends;
      runningAtEnd = frame->Running();
      stopAtEnd = frame->RequestStop();
      RecordedReports::RunFinished(message, failedLines);
    }
  } reports;
  RunFrame frame(reports, [](const PoolTask&) {});
  reports.frame = &frame;
  frame.Run(
      u"1", [&] { frame.Queue(0, 0, 0, u"", u"", u""); },
      [] {
        return RunEnd{u"采集完成！", u""};
      });
  EXPECT_EQ(reports.ends, 1);
  EXPECT_FALSE(reports.runningAtEnd);
  EXPECT_FALSE(reports.stopAtEnd);
}

// A counted save that fails gives its place under the group's limit back: with a limit of 2 the
// next two pictures are still saved and only then is the limit reached, and only saved pictures
// count as collected.
TEST(CountedSave, AFailedSaveGivesItsPlaceUnderTheLimitBack) {
  TempDir dir;
  dir.write("file", "x");  // the first picture's folder is a file: its save fails
  struct Counts {
    int group = 0;
  };
  PanelRunState<Counts> state;
  const std::u16string root = dir.text();
  const ByteBuffer body = {0xFF, 0xD8, 0xFF, 0xE0, 0};
  std::vector<int> rowStates;
  std::vector<std::u16string> statuses;
  for (const std::u16string& path :
       {root + u"/file/1.jpg", root + u"/g/2.jpg", root + u"/g/3.jpg", root + u"/g/4.jpg"}) {
    SaveCountedPicture(
        state, root, path, /*contentName=*/false, body, 2,
        [](Counts& c) -> int& { return c.group; }, u"已达上限",
        [&](RunListState&, int rowState, const std::u16string& status) {
          rowStates.push_back(rowState);
          statuses.push_back(status);
        });
  }
  EXPECT_EQ(rowStates, (std::vector<int>{kRowFailed, kRowDone, kRowDone, kRowDone}));
  ASSERT_EQ(statuses.size(), 4u);
  EXPECT_TRUE(statuses[0].starts_with(u"保存失败！"));
  EXPECT_EQ(statuses[1], u"2.jpg");
  EXPECT_EQ(statuses[2], u"3.jpg");
  EXPECT_EQ(statuses[3], u"已达上限");
  EXPECT_EQ(state.WithRecord([](Counts& c) { return c.group; }), 2);
  EXPECT_EQ(state.CollectedCount(), 2);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "g/3.jpg"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "g/4.jpg"));
}

}  // namespace
