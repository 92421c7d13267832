#include "foundation/clocks.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <climits>
#include <mutex>

#include "foundation/hash_tables.h"
#include "foundation/keyword_lists.h"
#include "platform/core/desktop.h"
#include "platform/core/runtime.h"

namespace {

// Timer id -> clock. Entries are added and removed under the lock; the callback looks up
// under it too, so a clock stopped or destroyed on another thread is never reached.
std::mutex& TimerTableLock() {
  static std::mutex lock;
  return lock;
}

rg_BianZhengShuDaoBianZhengShuHaXiBiao& TimerTable() {
  static rg_BianZhengShuDaoBianZhengShuHaXiBiao table;
  return table;
}

int NextTimerId() {
  static int next = 0;  // under the table lock
  next = next == INT_MAX ? 1 : next + 1;
  return next;
}

// Waits run on real time even when a test replaces the tick source.
int64_t SteadyMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Stops a timer from any thread. The object is deleted by its own thread's loop: the call may
// come from a handler of this very timer, inside its timeout signal.
void DisposeTimer(QTimer* timer) {
  if (!timer) return;
  if (timer->thread() == QThread::currentThread()) {
    timer->stop();
  } else {
    QMetaObject::invokeMethod(timer, "stop", Qt::QueuedConnection);
  }
  timer->deleteLater();
}

}  // namespace

rg_DorvaneShiZhongLei::rg_DorvaneShiZhongLei() = default;

rg_DorvaneShiZhongLei::~rg_DorvaneShiZhongLei() {
  if (period_ != 0 || timerId_ != 0) ClockSetInterval(*this, 0);
}

rg_DorvaneShiZhongLei::rg_DorvaneShiZhongLei(const rg_DorvaneShiZhongLei& other)
    : text(other.text) {}

rg_DorvaneShiZhongLei& rg_DorvaneShiZhongLei::operator=(const rg_DorvaneShiZhongLei& other) {
  // Only the text is taken: this clock keeps its own timer and binding as they are.
  if (this != &other) text = other.text;
  return *this;
}

void rg_DorvaneShiZhongLei::BindTimerEvent(TimerHandler handler, intptr_t userValue) {
  handler_ = std::move(handler);
  userValue_ = userValue;
}

void ClockSetInterval(rg_DorvaneShiZhongLei& clock, int ms) {
  if (ms == clock.period_) return;
  if (clock.timerId_ != 0) {
    {
      std::lock_guard guard(TimerTableLock());
      TimerTable().Remove(clock.timerId_);
    }
    DisposeTimer(clock.timer_);
    clock.timer_ = nullptr;
    clock.timerId_ = 0;
  }
  clock.period_ = ms;
  if (ms < 1) return;
  // A timer needs an event loop on this thread; without one the clock cannot run, and stays
  // stopped so that a later call can try again.
  if (!QCoreApplication::instance() || !QAbstractEventDispatcher::instance()) {
    clock.period_ = 0;
    return;
  }
  std::lock_guard guard(TimerTableLock());
  const int id = NextTimerId();
  auto* timer = new QTimer();
  QObject::connect(timer, &QTimer::timeout, timer, [id] { ClockTimerProc(id); });
  timer->start(ms);
  clock.timer_ = timer;
  clock.timerId_ = id;
  TimerTable()[id] = reinterpret_cast<intptr_t>(&clock);
}

void ClockTimerProc(int timerId) {
  rg_DorvaneShiZhongLei* clock = nullptr;
  {
    std::lock_guard guard(TimerTableLock());
    const intptr_t* entry = TimerTable().Find(timerId);
    if (entry) clock = reinterpret_cast<rg_DorvaneShiZhongLei*>(*entry);
  }
  if (!clock || !clock->handler_) return;
  // A copy of the binding: the handler may rebind, stop or restart the clock.
  rg_DorvaneShiZhongLei::TimerHandler handler = clock->handler_;
  // The callback runs inside the thread's event loop, which an exception must not cross.
  try {
    handler(*clock, clock->userValue_);
  } catch (...) {
  }
}

int ClockTimerCount() {
  std::lock_guard guard(TimerTableLock());
  return TimerTable().Count();
}

rg_DorvaneShiJianCeLiangLei::rg_DorvaneShiJianCeLiangLei()
    : startTick_(static_cast<int64_t>(TickCount64())) {}

void rg_DorvaneShiJianCeLiangLei::Reset() { startTick_ = static_cast<int64_t>(TickCount64()); }

std::u16string MeasureElapsedText(rg_DorvaneShiJianCeLiangLei& measure, const std::u16string& label,
                                  int noOutput) {
  const int64_t now = static_cast<int64_t>(TickCount64());
  std::u16string text = label + u"用时 " + FormatDuration(now - measure.startTick_);
  measure.startTick_ = now;
  if (noOutput == 0 && measure.output) measure.output(text + u"\r\n");
  return text;
}

int64_t WaitPumpingMessages(const std::atomic<bool>* stopFlag, int64_t ms) {
  const int64_t start = SteadyMilliseconds();
  while (SteadyMilliseconds() - start < ms) {
    if (stopFlag && stopFlag->load()) break;
    SleepMs(10);
    PumpMessages();
  }
  return SteadyMilliseconds() - start;
}
