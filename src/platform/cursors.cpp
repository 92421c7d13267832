/*
 * Stores a control's cursor id as a widget property and shows its Qt cursor; reads return that
 * stored id.
 */
#include "platform/cursors.h"

#include <QVariant>
#include <QWidget>

#include "platform/window.h"

void WindowSetCursorShape(WinControl& control, int cursorId) {
  QWidget* w = control.Widget();
  if (!w) return;
  w->setProperty("pcCursorId", cursorId);
  w->setCursor(cursorId == kCursorSizeWestEast ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

int WindowGetCursorShape(const WinControl& control) {
  QWidget* w = control.Widget();
  QVariant id = w ? w->property("pcCursorId") : QVariant();
  // No widget, or no id stored, reads as the arrow.
  return id.isValid() ? id.toInt() : kCursorArrow;
}
