#include "app/panel_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <condition_variable>
#include <mutex>
#include <string>

#include "controls/button.h"
#include "foundation/thread_pool.h"
#include "platform/core/text.h"
#include "support/qt_app.h"
#include "views/super_list_box.h"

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
  PanelRunState run;
  HeldTasks tasks;
  PoolSetThreadCount(tasks.pool, 2);
  tasks.Queue(2);
  bool timerRan = false;
  QTimer::singleShot(30, qApp, [&] {
    timerRan = true;
    tasks.Release(1);
  });
  WaitForPoolRoom(tasks.pool, run.stopFlag);
  EXPECT_TRUE(timerRan);
  EXPECT_EQ(tasks.pool.QueuedAndBusyCount(), 1);

  tasks.Queue(1);
  QTimer::singleShot(30, qApp, [&] { run.stopFlag = 1; });
  WaitForPoolRoom(tasks.pool, run.stopFlag);
  EXPECT_EQ(run.stopFlag.load(), 1);
  EXPECT_EQ(tasks.pool.QueuedAndBusyCount(), 2);
}

// The number in a countdown caption "剩余任务数(n)"; -1 for any other caption.
int CountdownOf(const std::u16string& caption) {
  const std::u16string head = u"剩余任务数(";
  if (caption.size() < head.size() + 2 || caption.compare(0, head.size(), head) != 0 ||
      caption.back() != u')')
    return -1;
  int n = 0;
  for (size_t i = head.size(); i + 1 < caption.size(); ++i) {
    if (caption[i] < u'0' || caption[i] > u'9') return -1;
    n = n * 10 + (caption[i] - u'0');
  }
  return n;
}

// The drain waits for every task; while a stop is asked the button counts the rest down. A
// starved worker may end several tasks between two looks, so the countdown may skip numbers but
// never rises, starts at the full count and never shows 0.
TEST(PanelRun, DrainCountsDownWhileStopping) {
  EnsureQtApp();
  PanelRunState run;
  HeldTasks tasks;
  PoolSetThreadCount(tasks.pool, 1);
  tasks.Queue(3);
  rg_DorvaneAnNiu1 button;
  std::vector<std::u16string> shown;
  run.stopFlag = 1;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    std::u16string caption = ButtonGetCaption(button);
    if (shown.empty() || shown.back() != caption) shown.push_back(caption);
    tasks.Release(1);
  });
  ticker.start(20);
  DrainPool(tasks.pool, run.stopFlag, button);
  EXPECT_EQ(tasks.pool.QueuedAndBusyCount(), 0);
  if (shown.empty() || shown.back() != ButtonGetCaption(button))
    shown.push_back(ButtonGetCaption(button));
  EXPECT_EQ(shown.front(), u"剩余任务数(3)");
  int previous = 4;
  for (const std::u16string& caption : shown) {
    SCOPED_TRACE(TextToUtf8(caption));
    const int n = CountdownOf(caption);
    EXPECT_GE(n, 1);
    EXPECT_LT(n, previous);
    previous = n;
  }
}

}  // namespace

namespace {

// Rows come into view as the list fills: the row whose index is a multiple of the visible slots
// is in the fully visible range as soon as it is added, not one row later.
TEST(ResultRows, ANewRowIsBroughtIntoViewWhenItIsAdded) {
  EnsureQtApp();
  for (int height : {300, 317, 451}) {
    SCOPED_TRACE("list height " + std::to_string(height));
    rg_DorvaneChaoLieKuang list;
    ASSERT_TRUE(WinControlCreate(list, nullptr, 0, 0, 900, height, 0));
    SetUpResultList(list);
    list.Widget()->show();
    QApplication::processEvents();
    const int visible = ListGetVisibleRows(list);
    ASSERT_GT(visible, 2);
    for (int row = 0; row < visible; ++row) AddResultRow(list, u"正在采集..", 0, u"a", u"t");
    EXPECT_EQ(ListGetTopRow(list), 0);
    int added = AddResultRow(list, u"正在采集..", 0, u"a", u"t");
    ASSERT_EQ(added, visible);
    int top = ListGetTopRow(list);
    // Fully visible: from the top row to the second-last slot (the last may be cut off).
    EXPECT_GE(added, top);
    EXPECT_LE(added, top + visible - 2);
    EXPECT_GT(top, 0);
  }
}

}  // namespace
