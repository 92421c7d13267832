/*
 * Mouse grabbing and leave notices for a WinControl's widget, all on the UI thread. Capture grabs
 * only on a platform other than offscreen, and release drops only a grab this widget holds.
 * WindowWatchLeave ties a LeaveWatcher event filter to the returned shared handle; dropping the
 * last copy stops the callback and schedules the watcher's deletion.
 */
#include "platform/mouse_capture.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include "platform/core/ui_thread.h"
#include "platform/window.h"

namespace {
// Window-less platforms (offscreen tests) cannot grab; the press's implicit grab serves there.
bool CanGrab() { return QGuiApplication::platformName() != QLatin1String("offscreen"); }
}  // namespace

void WindowCaptureMouse(WinControl& control) {
  AssertUiThread();
  if (QWidget* w = control.Widget(); w && CanGrab()) w->grabMouse();
}

void WindowReleaseMouse(WinControl& control) {
  AssertUiThread();
  // The check leaves a grab held by another widget in place.
  if (QWidget* w = control.Widget(); w && QWidget::mouseGrabber() == w) w->releaseMouse();
}

bool PlatformReportsGlobalCursor() {
  // Any platform whose name starts with "wayland" counts as reporting the cursor only over the
  // program's windows.
  return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

namespace {
class LeaveWatcher : public QObject {
 public:
  LeaveWatcher(QWidget* widget, std::function<void()> onLeave)
      : widget_(widget), onLeave_(std::move(onLeave)) {
    widget->installEventFilter(this);
  }
  ~LeaveWatcher() override {
    if (widget_) widget_->removeEventFilter(this);
  }
  // Acts only on Leave events of the watched widget, and returns false so the widget still gets
  // every event.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget_ && event->type() == QEvent::Leave && onLeave_) {
      auto call = onLeave_;  // the handler may drop the watch
      call();
    }
    return false;
  }
  void Stop() { onLeave_ = nullptr; }

 private:
  // Held as a QPointer, so the destructor skips removing the filter when the widget is already
  // gone.
  QPointer<QWidget> widget_;
  std::function<void()> onLeave_;
};
}  // namespace

std::shared_ptr<void> WindowWatchLeave(WinControl& control, std::function<void()> onLeave) {
  AssertUiThread();
  QWidget* w = control.Widget();
  if (!w) return nullptr;
  auto* watcher = new LeaveWatcher(w, std::move(onLeave));
  QPointer<LeaveWatcher> guard(watcher);
  // The deleter checks the guard and does nothing if the watcher is already gone. It defers the
  // deletion because the last handle may be dropped inside onLeave, while eventFilter is still
  // running.
  return std::shared_ptr<void>(watcher, [guard](void*) {
    if (!guard) return;
    guard->Stop();  // nothing reaches the watcher's owner once the handle is gone
    guard->deleteLater();
  });
}
