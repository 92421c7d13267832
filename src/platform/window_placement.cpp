/*
 * Gives a component's Qt widget its placement operations and tells whether its top-level window
 * can be seen. Qt's shown, minimised and exposed state decides, and under X11 so do the server's
 * VisibilityNotify reports, which X11Visibility collects through one native event filter on the
 * application. WindowSeenWatch installs a SeenFilter on the whole application. It rechecks on
 * show, hide, expose and window-state events of the control's top-level window and on each
 * coverage change X11Visibility reports, and it calls back only when the answer turns.
 */
#include "platform/window_placement.h"

#include <dlfcn.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/window.h"

// Asking for the parent it already has changes nothing. Otherwise the geometry is saved before
// setParent and restored after it, and visibility comes from the component's own flag, since
// setParent leaves the widget hidden.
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

// Passes the current left, top and outer width to WindowMove, so only the height changes.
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

namespace {
// Qt leaves a window exposed while other windows cover it whole. Under X11 the server says so
// (VisibilityNotify) when asked: the windows that watch are asked, and those it reports fully
// covered are kept here. The calls into libxcb go through the library Qt's platform plugin has
// loaded already.
class X11Visibility : public QAbstractNativeEventFilter {
 public:
  // Built once. The result is null, and stays null for later calls, when the application is not on
  // X11, when libxcb is not loaded already (RTLD_NOLOAD loads nothing), or when any of the four
  // symbols is missing.
  static X11Visibility* Get() {
    static X11Visibility* instance = []() -> X11Visibility* {
      auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
      auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
      if (!x11 || !x11->connection()) return nullptr;
      void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
      if (!library) return nullptr;
      auto* visibility = new X11Visibility(x11->connection(), library);
      if (!visibility->getAttributes_ || !visibility->getAttributesReply_ ||
          !visibility->changeAttributes_ || !visibility->flush_) {
        delete visibility;
        return nullptr;
      }
      app->installNativeEventFilter(visibility);
      return visibility;
    }();
    return instance;
  }

  // Asks the server to report the window's visibility (its other events stay selected).
  void Watch(WId window) {
    // Each window is asked only once; it stays in asked_ even when the attributes reply fails, so
    // a failed window is not asked again.
    if (!window || !asked_.insert(window).second) return;
    auto id = static_cast<xcb_window_t>(window);
    xcb_get_window_attributes_reply_t* reply =
        getAttributesReply_(connection_, getAttributes_(connection_, id), nullptr);
    if (!reply) return;
    // Adding to the window's current event mask keeps the events Qt selected; setting the
    // visibility bit alone would replace them. The flush sends the change at once.
    uint32_t mask = reply->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    free(reply);
    changeAttributes_(connection_, id, XCB_CW_EVENT_MASK, &mask);
    flush_(connection_);
  }
  bool Covered(WId window) const { return covered_.count(window) > 0; }

  // Raw pointers to callbacks owned by SeenFilter objects, each added in a filter's constructor
  // and removed in its destructor.
  std::vector<std::function<void()>*> listeners;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit of response_type marks an event sent by another client; masking it handles such
    // events alike.
    if ((event->response_type & 0x7F) != XCB_VISIBILITY_NOTIFY) return false;
    auto* notify = reinterpret_cast<xcb_visibility_notify_event_t*>(event);
    // Fully obscured adds the window and any other state removes it. changed is true only when the
    // set really changes, so a repeated state wakes no listener.
    bool changed = notify->state == XCB_VISIBILITY_FULLY_OBSCURED
                       ? covered_.insert(notify->window).second
                       : covered_.erase(notify->window) > 0;
    // Walks a copy, since a listener may destroy a SeenFilter and so shrink the list. The filter
    // returns false so that Qt still handles the event.
    if (changed)
      for (std::function<void()>* listener : std::vector<std::function<void()>*>(listeners))
        (*listener)();
    return false;
  }

 private:
  X11Visibility(xcb_connection_t* connection, void* library) : connection_(connection) {
    getAttributes_ =
        reinterpret_cast<decltype(getAttributes_)>(dlsym(library, "xcb_get_window_attributes"));
    getAttributesReply_ = reinterpret_cast<decltype(getAttributesReply_)>(
        dlsym(library, "xcb_get_window_attributes_reply"));
    changeAttributes_ = reinterpret_cast<decltype(changeAttributes_)>(
        dlsym(library, "xcb_change_window_attributes"));
    flush_ = reinterpret_cast<decltype(flush_)>(dlsym(library, "xcb_flush"));
  }

  xcb_connection_t* connection_;
  xcb_get_window_attributes_cookie_t (*getAttributes_)(xcb_connection_t*, xcb_window_t) = nullptr;
  xcb_get_window_attributes_reply_t* (*getAttributesReply_)(xcb_connection_t*,
                                                            xcb_get_window_attributes_cookie_t,
                                                            xcb_generic_error_t**) = nullptr;
  xcb_void_cookie_t (*changeAttributes_)(xcb_connection_t*, xcb_window_t, uint32_t,
                                         const void*) = nullptr;
  int (*flush_)(xcb_connection_t*) = nullptr;
  std::unordered_set<WId> asked_;
  std::unordered_set<WId> covered_;
};
}  // namespace

// Checks from cheapest to the X11 report. Without X11Visibility, being exposed decides alone.
bool WindowCanBeSeen(const WinControl& control) {
  QWidget* w = control.Widget();
  if (!w) return false;
  QWidget* top = w->window();
  if (!top->isVisible() || top->isMinimized()) return false;
  QWindow* handle = top->windowHandle();
  if (!handle || !handle->isExposed()) return false;
  X11Visibility* visibility = X11Visibility::Get();
  return !visibility || !visibility->Covered(top->winId());
}

namespace {
class SeenFilter : public QObject {
 public:
  // seen_ starts at the current answer, so the first callback marks a real change.
  SeenFilter(const WinControl& control, std::function<void(bool)> changed)
      : control_(control),
        alive_(control.LifeGuard()),
        changed_(std::move(changed)),
        seen_(WindowCanBeSeen(control)) {
    if (X11Visibility* visibility = X11Visibility::Get())
      visibility->listeners.push_back(&recheck_);
  }
  ~SeenFilter() override {
    if (X11Visibility* visibility = X11Visibility::Get())
      std::erase(visibility->listeners, &recheck_);
  }

  bool eventFilter(QObject* object, QEvent* e) override {
    const QEvent::Type type = e->type();
    if (type != QEvent::Expose && type != QEvent::Show && type != QEvent::Hide &&
        type != QEvent::WindowStateChange)
      return false;
    // An expired LifeGuard means the control is gone, so control_ must not be touched.
    if (alive_.expired() || !object->isWindowType() && !object->isWidgetType()) return false;
    QWidget* w = control_.Widget();
    if (!w) return false;
    QWidget* top = w->window();
    // The filter sees every object in the application; only the control's top-level widget or its
    // QWindow counts.
    if (object != top && object != top->windowHandle()) return false;
    if (type == QEvent::Show || type == QEvent::Expose)
      if (X11Visibility* visibility = X11Visibility::Get()) visibility->Watch(top->winId());
    // Each of these events is sent once the state it reports is in place (shown, hidden,
    // minimised, exposed): the window can be looked at now.
    Check();
    return false;
  }

 private:
  // Reports turns only. For example, minimising turns seen_ from true to false and calls
  // changed_(false); a Hide event that follows finds false again and calls nothing.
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
  // Its address is what X11Visibility keeps, so the filter is created on the heap and never
  // copied.
  std::function<void()> recheck_ = [this] { Check(); };
};
}  // namespace

// Without a widget application or a callback, no filter is made and filter_ stays null, which the
// destructor deletes harmlessly.
WindowSeenWatch::WindowSeenWatch(const WinControl& control, std::function<void(bool)> changed) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app || !changed) return;
  filter_ = new SeenFilter(control, std::move(changed));
  app->installEventFilter(filter_);
}

// Destroying the filter takes it off the application's filter list, and its destructor removes
// recheck_ from the X11 listeners.
WindowSeenWatch::~WindowSeenWatch() { delete filter_; }
