/*
 * Watches mouse presses across the whole application with an event filter on the application
 * object, which sees each event before its receiver does. Start builds a Filter holding the area,
 * a guard on the area's lifetime and the callback. Stop removes and destroys it, and the
 * destructor stops too. The filter never consumes an event.
 */
#include "platform/press_watch.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "platform/core/ui_thread.h"
#include "platform/window.h"
#include "platform/window_p.h"

struct PressWatch::Filter : QObject {
  // Expires once area is destroyed; it is checked before area is dereferenced.
  std::weak_ptr<void> areaAlive;
  const WinControl* area = nullptr;
  std::function<void()> outside;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
      return false;
    auto* target = qobject_cast<QWidget*>(watched);
    // A press reaches the window (QWindow) first and then each widget: judge it once, at the
    // widget it is meant for.
    if (!target || areaAlive.expired() || !outside) return false;
    QWidget* areaWidget = area->Widget();
    if (areaWidget && (target == areaWidget || areaWidget->isAncestorOf(target))) return false;
    // This is a copy because the callback may stop or restart the watch, which destroys this
    // filter and its stored callback while it runs.
    std::function<void()> call = outside;
    DeliveryScope delivery;
    call();
    return false;
  }
};

PressWatch::PressWatch() = default;
PressWatch::~PressWatch() { Stop(); }

void PressWatch::Start(const WinControl& area, std::function<void()> outside) {
  AssertUiThread();
  // Only one filter is installed at a time.
  Stop();
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  filter_ = std::make_unique<Filter>();
  filter_->areaAlive = area.LifeGuard();
  filter_->area = &area;
  filter_->outside = std::move(outside);
  app->installEventFilter(filter_.get());
}

void PressWatch::Stop() {
  if (!filter_) return;
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(filter_.get());
  filter_.reset();
}

bool PressWatch::Active() const { return filter_ != nullptr; }
