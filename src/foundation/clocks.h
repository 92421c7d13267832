// Timing facilities: the periodic clock, the elapsed-time measurement, the run-state flag and
// the wait that keeps the UI thread responsive.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class QTimer;

// A periodic timer without a window. Its timer event runs on the thread that set the period,
// from that thread's event loop (a QTimer lives there).
class rg_DorvaneShiZhongLei {
 public:
  // handler(clock, bound user value).
  using TimerHandler = std::function<void(rg_DorvaneShiZhongLei& clock, intptr_t userValue)>;

  rg_DorvaneShiZhongLei();
  // Stops a running timer; no timer event reaches the clock afterwards.
  ~rg_DorvaneShiZhongLei();
  // A copy takes the text only: it is stopped and unbound. A running timer is never shared,
  // since stopping either copy would otherwise stop the other's timer.
  rg_DorvaneShiZhongLei(const rg_DorvaneShiZhongLei& other);
  rg_DorvaneShiZhongLei& operator=(const rg_DorvaneShiZhongLei& other);

  void BindTimerEvent(TimerHandler handler, intptr_t userValue = 0);

  int TimerId() const { return timerId_; }
  int Period() const { return period_; }
  std::u16string text;  // kept for callers; nothing here reads it

  friend void ClockSetInterval(rg_DorvaneShiZhongLei& clock, int ms);
  friend void ClockTimerProc(int timerId);

 private:
  int timerId_ = 0;
  int period_ = 0;
  QTimer* timer_ = nullptr;
  TimerHandler handler_;
  intptr_t userValue_ = 0;
};

// Changes the period: the same period does nothing; otherwise a running timer is stopped, and
// a period of 1 ms or more starts a new one with a new id. A thread without an event loop
// cannot run a timer: the clock then stays stopped (period 0).
void ClockSetInterval(rg_DorvaneShiZhongLei& clock, int ms);

// The timer callback: raises the timer event of the clock registered under the id; an unknown
// id is ignored (and not added to the table).
void ClockTimerProc(int timerId);

// Number of running clock timers in the process-wide table (for checks).
int ClockTimerCount();

// Remembers a start tick and tells the time since then.
class rg_DorvaneShiJianCeLiangLei {
 public:
  // Where MeasureElapsedText also writes its text (followed by "\r\n") when asked; the
  // foundation knows no widgets, so a caller that wants an echo box passes a callback.
  using OutputFunction = std::function<void(const std::u16string& line)>;

  rg_DorvaneShiJianCeLiangLei();  // starts now
  // Resetting marks a new start.
  void Reset();

  // The platform's tick count (TickCount64) at the start.
  int64_t StartTick() const { return startTick_; }
  void SetStartTick(int64_t tick) { startTick_ = tick; }
  OutputFunction output;  // empty: no echo

  friend std::u16string MeasureElapsedText(rg_DorvaneShiJianCeLiangLei& measure,
                                           const std::u16string& label, int noOutput);

 private:
  int64_t startTick_ = 0;
};

// label + "用时 " + the duration since the start tick; the current tick becomes the new start.
// With noOutput 0 and an output bound, the text and "\r\n" are written to it as well.
std::u16string MeasureElapsedText(rg_DorvaneShiJianCeLiangLei& measure, const std::u16string& label,
                                  int noOutput);

// Shared by reference between a long operation and its caller; -1 asks the operation to stop.
class rg_DorvaneYunHangZhuangTaiLei {
 public:
  rg_DorvaneYunHangZhuangTaiLei() = default;
  rg_DorvaneYunHangZhuangTaiLei(const rg_DorvaneYunHangZhuangTaiLei& other)
      : value(other.value.load()) {}
  rg_DorvaneYunHangZhuangTaiLei& operator=(const rg_DorvaneYunHangZhuangTaiLei& other) {
    value.store(other.value.load());
    return *this;
  }

  static constexpr int kStop = -1;
  std::atomic<int> value{0};
};

// Waits ms milliseconds in 10 ms steps, dispatching the thread's waiting messages after each step
// (only on the UI thread), and returns early once *stopFlag is true (a null flag never stops).
// Returns the milliseconds waited; 0 or fewer ms return at once.
int64_t WaitPumpingMessages(const std::atomic<bool>* stopFlag, int64_t ms);
