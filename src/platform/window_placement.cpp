#include "platform/window_placement.h"

#include <QFrame>
#include <QWidget>

#include "platform/window.h"

bool WindowSetParent(WinControl& control, WinControl& parent) {
  QWidget* w = control.Widget();
  QWidget* p = parent.Widget();
  if (!w || !p) return false;
  if (w->parentWidget() == p) return true;
  QRect geometry = w->geometry();
  w->setParent(p);  // hides the widget
  w->setGeometry(geometry);
  w->setVisible(WindowIsVisible(control));
  return true;
}

bool WindowParentIs(const WinControl& control, const WinControl& parent) {
  QWidget* w = control.Widget();
  return w && parent.Widget() && w->parentWidget() == parent.Widget();
}

void WindowSetHeight(WinControl& control, int height) {
  WindowMove(control, WindowLeft(control), WindowTop(control), WindowOuterWidth(control), height);
}

bool WindowIsTopLevel(const WinControl& control) {
  QWidget* w = control.Widget();
  return w && w->isWindow();
}

void WindowRemoveFrameStyles(WinControl& control) {
  if (auto* frame = qobject_cast<QFrame*>(control.Widget())) frame->setFrameShape(QFrame::NoFrame);
}

void WindowUpdateNow(WinControl& control) {
  if (QWidget* w = control.Widget(); w && w->isVisible()) w->repaint();
}
