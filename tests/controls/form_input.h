// Clicks and keys for the forms' tests: a click on an owner-drawn button's face and a key press
// sent to a component's window.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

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
