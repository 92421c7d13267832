/*
 * Reports the deactivation of a control's top-level window through an event filter that is a child
 * of that window, and provides activation, screen size, hand cursor and label frame helpers. These
 * helpers assert the UI thread rather than returning quietly when called off it.
 */
#include "platform/form_extras.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include "platform/basic_controls.h"
#include "platform/core/ui_thread.h"
#include "platform/window.h"
#include "platform/window_p.h"

namespace {
class DeactivationFilter : public QObject {
 public:
  // As a child of the window, the filter is deleted along with the window.
  DeactivationFilter(QWidget* window, std::function<void()> fn)
      : QObject(window), fn_(std::move(fn)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Reacts only to the watched window's own deactivation and never consumes the event. The
    // function is copied before the call so that it stays valid even if the filter is deleted
    // during the call.
    if (event->type() == QEvent::WindowDeactivate && watched == parent() && fn_) {
      // The handler may close the window: it is deleted once this delivery is over.
      std::function<void()> call = fn_;
      DeliveryScope delivery;
      call();
    }
    return false;
  }

 private:
  std::function<void()> fn_;
};
}  // namespace

// The watch is on the control's top-level window and is null when the control has no widget.
// Releasing the last copy of the returned pointer schedules the filter's deletion; the QPointer
// skips that when the window has already deleted it.
std::shared_ptr<void> WindowWatchDeactivation(WinControl& control,
                                              std::function<void()> onDeactivated) {
  AssertUiThread();
  QWidget* w = control.Widget();
  if (!w) return nullptr;
  QWidget* window = w->window();
  QPointer<DeactivationFilter> filter = new DeactivationFilter(window, std::move(onDeactivated));
  window->installEventFilter(filter);
  return std::shared_ptr<void>(filter.data(), [filter](void*) {
    if (filter) filter->deleteLater();
  });
}

void WindowActivate(WinControl& control) {
  AssertUiThread();
  // Raises and activates the control's top-level window rather than the control itself.
  if (QWidget* w = control.Widget()) {
    w->window()->raise();
    w->window()->activateWindow();
  }
}

ScreenSize PrimaryScreenSize() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  QRect r = screen->geometry();
  return {r.width(), r.height()};
}

void WindowSetHandCursor(WinControl& control) {
  AssertUiThread();
  if (QWidget* w = control.Widget()) w->setCursor(Qt::PointingHandCursor);
}

void LabelSetThinBorder(rg_label7& label) {
  AssertUiThread();
  if (auto* w = qobject_cast<QLabel*>(label.Widget()))
    w->setFrameStyle(QFrame::Box | QFrame::Plain);
}
