// Keys and focus changes sent straight to an edit widget, as the operator's typing reaches it:
// the box sees each character's change and then loses the focus.
#pragma once

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QString>
#include <QWidget>
#include <string>

// The focus comes to the box (tab).
inline void EnterBox(QWidget* edit) {
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(edit, &in);
}

// Takes the focus, selects the box's text (ctrl+A) and types text over it key by key.
inline void TypeKeys(QWidget* edit, const std::u16string& text) {
  EnterBox(edit);
  QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
  QApplication::sendEvent(edit, &selectAll);
  for (char16_t c : text) {
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
    QApplication::sendEvent(edit, &key);
  }
}

// The focus goes to the next box (tab).
inline void LeaveBox(QWidget* edit) {
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(edit, &out);
}
