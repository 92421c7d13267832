// Keys, clicks and focus changes sent straight to an edit widget, as the operator's typing reaches
// it: the box sees each character's change and then loses the focus.
#pragma once

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QString>
#include <QWidget>
#include <string>

#include "support/mouse_input.h"

// The focus comes to the box (tab).
inline void EnterBox(QWidget* edit) {
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(edit, &in);
}

// The focus comes to the box by a left click at x, which then puts the caret there.
inline void ClickIntoBox(QWidget* edit, int x) {
  QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
  QApplication::sendEvent(edit, &in);
  ClickAt(edit, QPoint(x, edit->height() / 2));
}

// One key that types no text (an arrow, End, Backspace), or a shortcut (Ctrl+V).
inline void PressKey(QWidget* edit, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(edit, &press);
}

// Types text key by key where the caret is, selecting nothing first.
inline void PressKeys(QWidget* edit, const std::u16string& text) {
  for (char16_t c : text) {
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
    QApplication::sendEvent(edit, &key);
  }
}

// Takes the focus, selects the box's text (ctrl+A) and types text over it key by key.
inline void TypeKeys(QWidget* edit, const std::u16string& text) {
  EnterBox(edit);
  PressKey(edit, Qt::Key_A, Qt::ControlModifier);
  PressKeys(edit, text);
}

// The focus goes to the next box (tab).
inline void LeaveBox(QWidget* edit) {
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(edit, &out);
}
