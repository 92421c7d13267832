// Mouse events sent straight to a widget, for tests of owner-drawn controls.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <chrono>
#include <thread>

inline void SendMouse(QWidget* w, QEvent::Type type, QPoint pos,
                      Qt::MouseButton button = Qt::LeftButton) {
  QPointF global = w->mapToGlobal(QPointF(pos));
  Qt::MouseButtons held = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                              ? Qt::NoButton
                              : Qt::MouseButtons(button);
  QMouseEvent event(type, QPointF(pos), global, type == QEvent::MouseMove ? Qt::NoButton : button,
                    held, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

inline void ClickAt(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
  SendMouse(w, QEvent::MouseButtonPress, pos, button);
  SendMouse(w, QEvent::MouseButtonRelease, pos, button);
}

inline void DoubleClickAt(QWidget* w, QPoint pos) {
  SendMouse(w, QEvent::MouseButtonDblClick, pos);
  SendMouse(w, QEvent::MouseButtonRelease, pos);
}

inline void WheelAt(QWidget* w, QPoint pos, int notches) {
  QWheelEvent event(QPointF(pos), w->mapToGlobal(QPointF(pos)), QPoint(), QPoint(0, 120 * notches),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &event);
}

// Pumps the UI thread's events for about ms milliseconds of real time (timers fire meanwhile),
// whatever tick source the test has set.
inline void PumpFor(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Pumps the UI thread's events until done() holds or ms milliseconds have passed: for what timers
// bring about, whose ticks a loaded machine may delay. Returns done()'s last answer.
template <typename Done>
bool PumpUntil(Done done, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
