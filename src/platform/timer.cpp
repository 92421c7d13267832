/*
 * Implements the timer component as a QTimer owned by a widget that is never shown, with each
 * timeout raising the component's tick event. The interval lives in a shared Clock, so it can be
 * set from any thread and applied later on the UI thread. Before the widget exists the interval is
 * only stored, and WindowCreated applies it.
 */
#include "platform/timer.h"

#include <QTimer>
#include <mutex>

#include "platform/core/runtime.h"
#include "platform/core/ui_thread.h"
#include "platform/window_p.h"

struct rg_timer::Clock {
  // Atomic because TimerSetInterval may write it from any thread while the UI thread reads it.
  std::atomic<int> interval{0};
  QPointer<QTimer> timer;  // lives on the UI thread with the timer's window
};

namespace {
class TimerWidget : public EventWidget<QWidget> {
 public:
  TimerWidget(rg_timer* timer, QWidget* parent) : EventWidget<QWidget>(timer, parent) {
    timer_ = new QTimer(this);
    // One timer per component; the system knows its id as 1000.
    QObject::connect(timer_, &QTimer::timeout, this, [this] {
      if (auto* t = static_cast<rg_timer*>(this->owner())) {
        DeliveryScope delivery;
        t->tick.Raise(*t);
      }
    });
  }
  QTimer* timer() const { return timer_; }

 private:
  QTimer* timer_;
};

// Reads the interval when it runs, so several settings posted in a row end at the latest one;
// without a timer it does nothing, and WindowCreated applies the value later.
void Apply(rg_timer::Clock& clock) {
  QTimer* timer = clock.timer;
  if (!timer) return;
  int ms = clock.interval.load();
  if (ms > 0)
    timer->start(ms);
  else
    timer->stop();
}
}  // namespace

rg_timer::rg_timer() : clock_(std::make_shared<Clock>()) { WindowSetVisible(*this, false); }

// The copy gets its own clock with the same interval and no timer until its own window is created.
rg_timer::rg_timer(const rg_timer& other) : WinControl(other), clock_(std::make_shared<Clock>()) {
  clock_->interval = other.clock_->interval.load();
}

rg_timer& rg_timer::operator=(const rg_timer& other) {
  if (this != &other) {
    WinControl::operator=(other);
    // Goes through TimerSetInterval so that a running timer of this component takes the new
    // interval.
    TimerSetInterval(*this, other.clock_->interval.load());
  }
  return *this;
}

rg_timer::~rg_timer() {
  // Stop at once: a window deleted later must not tick in between.
  if (QTimer* timer = clock_->timer; timer && IsUiThread()) timer->stop();
}

QWidget* rg_timer::NewWidget(QWidget* parent) {
  auto* w = new TimerWidget(this, parent);
  w->setFocusPolicy(Qt::NoFocus);
  clock_->timer = w->timer();
  return w;
}

void rg_timer::WindowCreated() { Apply(*clock_); }

void TimerSetInterval(rg_timer& timer, int milliseconds) {
  timer.clock_->interval = std::max(0, milliseconds);
  // Only a weak reference goes with the posted call, so a pending call does not keep the clock
  // alive.
  std::weak_ptr<void> guard = timer.clock_;
  rg_timer::Clock* clock = timer.clock_.get();
  PostToUiThreadOnce(clock, guard, [clock] { Apply(*clock); });
}

int TimerGetInterval(const rg_timer& timer) { return timer.clock_->interval.load(); }
