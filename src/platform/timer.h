// The timer component: ticks on the UI thread every interval milliseconds while the interval is
// above 0. Before its window exists the interval is only stored.
#pragma once

#include "platform/window.h"

// A timer.
class rg_timer : public WinControl {
 public:
  rg_timer();
  rg_timer(const rg_timer& other);
  rg_timer& operator=(const rg_timer& other);
  ~rg_timer() override;

  EventSlot<rg_timer&> tick;

  struct Clock;

 protected:
  QWidget* NewWidget(QWidget* parent) override;
  void WindowCreated() override;

 private:
  friend void TimerSetInterval(rg_timer&, int);
  friend int TimerGetInterval(const rg_timer&);
  std::shared_ptr<Clock> clock_;
};

// 0 stops the timer. Any thread (applied on the UI thread).
void TimerSetInterval(rg_timer& timer, int milliseconds);
int TimerGetInterval(const rg_timer& timer);
