/*
 * Tests the clock timer through period changes, the thread its handler runs on, a throwing
 * handler, destruction and copying; then the elapsed-time measure and its formatted text, the
 * run-state flag's copy, and the wait that pumps messages. Clock tests drive a real Qt event loop
 * on the test thread through RunLoopUntil. Timer counts are compared with a count taken at each
 * test's start, so timers left by other tests do not change the checks.
 */
#include "foundation/clocks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <stdexcept>
#include <thread>

#include "foundation/keyword_lists.h"
#include "platform/core/desktop.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"

namespace {

// Runs the test thread's event loop until done() or the time limit (a safety net, not a check).
template <typename Done>
void RunLoopUntil(Done done, int limitMs = 5000) {
  // The poll timer checks done every 5 ms, and the single-shot limit also quits this loop, so exec
  // returns even when done never becomes true; the caller's expectations then decide the result.
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(5);
  QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
  loop.exec();
}

// Lets timers fire for ms with no stop condition, so a later check can show that no more ticks
// arrived.
void RunLoopFor(int ms) {
  RunLoopUntil([] { return false; }, ms);
}

class ClockTest : public ::testing::Test {
 protected:
  // Clock timers need the application object before any interval is set.
  void SetUp() override { EnsureQtApp(); }
};

TEST_F(ClockTest, SettingPeriodsStartsStopsAndReplacesOneTimer) {
  const int before = ClockTimerCount();
  rg_DorvaneShiZhongLei clock;
  ClockSetInterval(clock, 0);  // stopped clock: nothing happens
  EXPECT_EQ(clock.TimerId(), 0);

  ClockSetInterval(clock, 50);
  const int first = clock.TimerId();
  EXPECT_NE(first, 0);
  // The same period again keeps the running timer, while a different one replaces it; either way
  // the global count stays one above the start.
  ClockSetInterval(clock, 50);
  EXPECT_EQ(clock.TimerId(), first);
  EXPECT_EQ(ClockTimerCount(), before + 1);

  ClockSetInterval(clock, 100);
  EXPECT_NE(clock.TimerId(), 0);
  EXPECT_NE(clock.TimerId(), first);
  EXPECT_EQ(clock.Period(), 100);
  EXPECT_EQ(ClockTimerCount(), before + 1);

  ClockSetInterval(clock, 0);
  EXPECT_EQ(clock.TimerId(), 0);
  EXPECT_EQ(clock.Period(), 0);
  EXPECT_EQ(ClockTimerCount(), before);
}

TEST_F(ClockTest, TimerEventRunsOnTheSettingThreadUntilStopped) {
  rg_DorvaneShiZhongLei clock;
  int ticks = 0;
  bool onThisThread = true;
  const auto self = std::this_thread::get_id();
  clock.BindTimerEvent(
      [&](rg_DorvaneShiZhongLei& c, intptr_t user) {
        EXPECT_EQ(&c, &clock);
        EXPECT_EQ(user, 7);
        if (std::this_thread::get_id() != self) onThisThread = false;
        if (++ticks == 3) ClockSetInterval(c, 0);  // a handler may stop its own clock
      },
      7);
  ClockSetInterval(clock, 5);
  RunLoopUntil([&] { return ticks >= 3; });
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(onThisThread);
  // The handler stopped the clock on the third tick, so 40 ms more of the loop must add none.
  RunLoopFor(40);
  EXPECT_EQ(ticks, 3);
}

TEST_F(ClockTest, FailingHandlerKeepsTheClockRunning) {
  rg_DorvaneShiZhongLei clock;
  int ticks = 0;
  clock.BindTimerEvent([&](rg_DorvaneShiZhongLei&, intptr_t) {
    // Only the first tick throws; reaching a second tick shows that an exception from the handler
    // does not stop the timer.
    if (++ticks == 1) throw std::runtime_error("hover failed");
  });
  ClockSetInterval(clock, 1);
  RunLoopUntil([&] { return ticks >= 2; });
  EXPECT_GE(ticks, 2);
  ClockSetInterval(clock, 0);
}

TEST_F(ClockTest, DestroyedRunningClockGetsNoMoreEvents) {
  const int before = ClockTimerCount();
  int ticks = 0;
  auto clock = std::make_unique<rg_DorvaneShiZhongLei>();
  clock->BindTimerEvent([&](rg_DorvaneShiZhongLei&, intptr_t) { ++ticks; });
  ClockSetInterval(*clock, 1);
  RunLoopUntil([&] { return ticks > 0; });
  // Destroying a running clock withdraws its timer from the count at once, and later loop time
  // brings no tick to the destroyed clock's handler.
  clock.reset();
  const int seen = ticks;
  EXPECT_EQ(ClockTimerCount(), before);
  RunLoopFor(30);
  EXPECT_EQ(ticks, seen);
}

TEST_F(ClockTest, CopyOfRunningClockDoesNotShareItsTimer) {
  const int before = ClockTimerCount();
  int ticks = 0;
  rg_DorvaneShiZhongLei clock;
  clock.text = u"悬停";
  clock.BindTimerEvent([&](rg_DorvaneShiZhongLei&, intptr_t) { ++ticks; });
  ClockSetInterval(clock, 5);
  {
    rg_DorvaneShiZhongLei copy(clock);
    EXPECT_EQ(copy.text, u"悬停");
    // The copy takes the text but neither the timer id nor the period.
    EXPECT_EQ(copy.TimerId(), 0);
    EXPECT_EQ(copy.Period(), 0);
    rg_DorvaneShiZhongLei assigned;
    assigned = clock;
    EXPECT_EQ(assigned.TimerId(), 0);
  }  // destroying the copies leaves the original's timer alone
  EXPECT_EQ(ClockTimerCount(), before + 1);
  RunLoopUntil([&] { return ticks > 0; });
  EXPECT_GT(ticks, 0);
}

TEST_F(ClockTest, UnknownIdIsIgnoredAndThreadWithoutLoopCannotRunAClock) {
  const int before = ClockTimerCount();
  // An id with no registered clock changes nothing.
  ClockTimerProc(987654);
  EXPECT_EQ(ClockTimerCount(), before);

  int period = -1, id = -1;
  // This thread has no Qt event loop, so setting a period leaves both the period and the timer id
  // at 0.
  std::thread([&] {
    rg_DorvaneShiZhongLei clock;
    ClockSetInterval(clock, 50);
    period = clock.Period();
    id = clock.TimerId();
  }).join();
  EXPECT_EQ(period, 0);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(ClockTimerCount(), before);
}

TEST(TimeMeasure, TellsElapsedTimeAndRestarts) {
  int64_t now = 1000;
  ScopedFakeClock clock([&] { return now; });
  rg_DorvaneShiJianCeLiangLei measure;
  EXPECT_EQ(measure.StartTick(), 1000);
  std::u16string echoed;
  measure.output = [&](const std::u16string& line) { echoed += line; };
  now += 90000;
  // 90000 ms with the unit argument 1 reads as 1.5 minutes; this call, with an empty prefix,
  // echoes nothing.
  const std::u16string first = MeasureElapsedText(measure, u"", 1);
  EXPECT_EQ(first, u"用时 1.5 分");
  EXPECT_TRUE(echoed.empty());

  // Restarted by the first call.
  now += 1500;
  // Each call restarts the measure, so only the 1500 ms since the first call count, shown as 1.5
  // seconds and echoed with CRLF; the call right after reads 0 ms.
  const std::u16string second = MeasureElapsedText(measure, u"下载", 0);
  EXPECT_EQ(second, u"下载用时 1.5 秒");
  EXPECT_EQ(echoed, second + u"\r\n");
  EXPECT_EQ(MeasureElapsedText(measure, u"", 0), u"用时 0 毫秒");

  now += 5000;
  measure.Reset();
  // Reset takes the fake clock's current value: 1000 + 90000 + 1500 + 5000 = 97500.
  EXPECT_EQ(measure.StartTick(), 97500);
}

TEST(TimeMeasure, RunStateFlagCopiesItsValue) {
  rg_DorvaneYunHangZhuangTaiLei state;
  EXPECT_EQ(state.value.load(), 0);
  state.value = rg_DorvaneYunHangZhuangTaiLei::kStop;
  rg_DorvaneYunHangZhuangTaiLei copy(state);
  // The copy carries the stop value, -1.
  EXPECT_EQ(copy.value.load(), -1);
}

TEST_F(ClockTest, WaitPumpingMessagesStopsOnFlagAndKeepsHandlersRunning) {
  std::atomic<bool> stop{true};
  // A flag that is already set, and zero or negative times, return at once.
  EXPECT_LT(WaitPumpingMessages(&stop, 5000), 5000);
  EXPECT_LT(WaitPumpingMessages(nullptr, 0), 5000);
  EXPECT_LT(WaitPumpingMessages(nullptr, -10), 5000);

  // A handler dispatched inside the wait sets the flag: the wait ends early.
  stop = false;
  QTimer::singleShot(20, [&] { stop = true; });
  // The single-shot handler is dispatched inside the wait and sets the flag, so the wait ends long
  // before its limit.
  EXPECT_LT(WaitPumpingMessages(&stop, 20000), 20000);
  EXPECT_TRUE(stop.load());

  // Without a flag the full time is waited.
  EXPECT_GE(WaitPumpingMessages(nullptr, 30), 30);
}

}  // namespace
