// Clicks and keys for the forms' tests: a click on an owner-drawn button's face and a key press
// sent to a component's window.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "controls/button.h"
#include "support/mouse_input.h"

inline void Click(rg_DorvaneAnNiu1& button) {
  QWidget* face = button.facePainter.Widget();
  ASSERT_NE(face, nullptr);
  ClickAt(face, QPoint(face->width() / 2, face->height() / 2));
}

inline void Key(WinControl& target, int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(target.Widget(), &press);
}

// Runs the steps one after another once the form is ready (its window and its OK button's face
// exist), each 10 ms after the one before. A slow machine (a sanitizer build under load) may take
// longer than any fixed delay to build the form, so the first step waits for it rather than a clock.
inline void RunStepsWhenReady(QObject* context, std::function<bool()> ready,
                              std::vector<std::function<void()>> steps) {
  auto poll = std::make_shared<std::function<void(size_t)>>();
  *poll = [context, ready, steps, weak = std::weak_ptr<std::function<void(size_t)>>(poll)](
              size_t next) {
    auto self = weak.lock();
    if (!self || next >= steps.size()) return;
    if (next == 0 && !ready()) {
      QTimer::singleShot(5, context, [self] { (*self)(0); });
      return;
    }
    steps[next]();
    QTimer::singleShot(10, context, [self, next] { (*self)(next + 1); });
  };
  QTimer::singleShot(10, context, [poll] { (*poll)(0); });
}
