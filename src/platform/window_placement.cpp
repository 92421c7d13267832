#include "platform/window_placement.h"

#include <QApplication>
#include <QFrame>
#include <QWidget>
#include <QWindow>
#include <memory>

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

bool WindowCanBeSeen(const WinControl& control) {
  QWidget* w = control.Widget();
  if (!w) return false;
  QWidget* top = w->window();
  if (!top->isVisible() || top->isMinimized()) return false;
  QWindow* handle = top->windowHandle();
  return handle && handle->isExposed();
}

namespace {
class SeenFilter : public QObject {
 public:
  SeenFilter(const WinControl& control, std::function<void(bool)> changed)
      : control_(control),
        alive_(control.LifeGuard()),
        changed_(std::move(changed)),
        seen_(WindowCanBeSeen(control)) {}

  bool eventFilter(QObject* object, QEvent* e) override {
    const QEvent::Type type = e->type();
    if (type != QEvent::Expose && type != QEvent::Show && type != QEvent::Hide &&
        type != QEvent::WindowStateChange)
      return false;
    if (alive_.expired() || !object->isWindowType() && !object->isWidgetType()) return false;
    QWidget* w = control_.Widget();
    if (!w) return false;
    QWidget* top = w->window();
    if (object != top && object != top->windowHandle()) return false;
    // Each of these events is sent once the state it reports is in place (shown, hidden,
    // minimised, exposed): the window can be looked at now.
    Check();
    return false;
  }

 private:
  void Check() {
    if (alive_.expired()) return;
    bool seen = WindowCanBeSeen(control_);
    if (seen == seen_) return;
    seen_ = seen;
    changed_(seen);
  }

  const WinControl& control_;
  std::weak_ptr<void> alive_;
  std::function<void(bool)> changed_;
  bool seen_;
};
}  // namespace

WindowSeenWatch::WindowSeenWatch(const WinControl& control, std::function<void(bool)> changed) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app || !changed) return;
  filter_ = new SeenFilter(control, std::move(changed));
  app->installEventFilter(filter_);
}

WindowSeenWatch::~WindowSeenWatch() { delete filter_; }
