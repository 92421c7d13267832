// Internals of the window components (private to the platform): the per-component state and the
// widget classes that pass Qt's events on to their component.
#pragma once

#ifndef PC_PLATFORM_INTERNAL
#error "platform/window_p.h is private to the platform library and its tests"
#endif

#include <QEvent>
#include <QFont>
#include <QHelpEvent>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/window.h"

class QMouseEvent;
class QWheelEvent;
class QKeyEvent;
class QFocusEvent;

struct WinControl::Private {
  explicit Private(WinControl* owner) : owner(owner) {}

  WinControl* owner;
  QPointer<QWidget> widget;
  std::atomic<WindowHandle> handle{0};
  std::atomic<int> id{0};
  // Texts kept for creation and for other threads; guarded by textLock.
  mutable std::mutex textLock;
  std::u16string text, tipText, fontText;
  std::atomic<bool> visible{true}, enabled{true}, tabStop{false}, redraw{true};
  std::atomic<int> left{0}, top{0}, width{0}, height{0}, outerWidth{0}, outerHeight{0};
  int reportedWidth = -1, reportedHeight = -1;
  // Guards work posted for this component: it expires with the component.
  std::shared_ptr<int> alive = std::make_shared<int>(0);

  void CopySettingsFrom(const Private& other);
  // UI thread: the widget reports its geometry; a changed client size reaches the component.
  void GeometryFromWidget();
  void WidgetGone();
  void ApplyText();
  void ApplyFont();
  void ApplyTip();
};

// What every widget of a component has: the link back to its component (cleared when the
// component goes first) and how the component's text and font show on it.
class WidgetLink {
 public:
  explicit WidgetLink(WinControl* owner) : owner_(owner) {}
  virtual ~WidgetLink();
  WinControl* owner() const { return owner_; }
  void Detach() { owner_ = nullptr; }
  virtual void ShowText(const QString& /*text*/) {}
  virtual void ShowFont(const QFont& font, int /*angleTenths*/) { Self()->setFont(font); }
  virtual QWidget* Self() = 0;

 private:
  WinControl* owner_;
};

// Marks an event delivery on the UI thread: a window destroyed meanwhile is deleted later, since
// the widget that delivers may be it or one of its children.
class DeliveryScope {
 public:
  DeliveryScope();
  ~DeliveryScope();
  DeliveryScope(const DeliveryScope&) = delete;
  DeliveryScope& operator=(const DeliveryScope&) = delete;
};

// Event delivery from the widgets to the component's slots.
struct WindowEvents {
  static void MousePress(WidgetLink* link, QMouseEvent* e);
  static void MouseRelease(WidgetLink* link, QMouseEvent* e);
  static void MouseDoubleClick(WidgetLink* link, QMouseEvent* e);
  static void MouseMove(WidgetLink* link, QMouseEvent* e);
  static void Wheel(WidgetLink* link, QWheelEvent* e);
  static void Key(WidgetLink* link, QKeyEvent* e, bool down);
  static void Focus(WidgetLink* link, bool in);
  static void Resized(WidgetLink* link);
  static void Moved(WidgetLink* link);
  static bool ToolTip(WidgetLink* link, QHelpEvent* e);
  static void ContainerShown(WidgetLink* link, bool shown);
  static void ClientSizeChanged(WinControl* control, int width, int height) {
    control->ClientSizeChanged(width, height);
  }
};

// A widget of class Base that passes its events to its component.
template <typename Base>
class EventWidget : public Base, public WidgetLink {
 public:
  EventWidget(WinControl* owner, QWidget* parent) : Base(parent), WidgetLink(owner) {
    this->setMouseTracking(true);
  }
  QWidget* Self() override { return this; }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    Base::mousePressEvent(e);
    e->accept();  // a child's mouse message is its own, as in the system's windows
    // QWidget turns a double-click into a press as well; the system's windows get the
    // double-click message alone for the second press.
    if (!inDoubleClick_) WindowEvents::MousePress(this, e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    Base::mouseReleaseEvent(e);
    e->accept();  // a child's mouse message is its own, as in the system's windows
    WindowEvents::MouseRelease(this, e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    inDoubleClick_ = true;
    Base::mouseDoubleClickEvent(e);
    inDoubleClick_ = false;
    e->accept();  // a child's mouse message is its own, as in the system's windows
    WindowEvents::MouseDoubleClick(this, e);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    Base::mouseMoveEvent(e);
    e->accept();  // a child's mouse message is its own, as in the system's windows
    WindowEvents::MouseMove(this, e);
  }
  void wheelEvent(QWheelEvent* e) override { WindowEvents::Wheel(this, e); }
  void keyPressEvent(QKeyEvent* e) override {
    WindowEvents::Key(this, e, true);
    Base::keyPressEvent(e);
    e->accept();  // keys go to the focus window only
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    WindowEvents::Key(this, e, false);
    Base::keyReleaseEvent(e);
    e->accept();  // keys go to the focus window only
  }
  void focusInEvent(QFocusEvent* e) override {
    Base::focusInEvent(e);
    WindowEvents::Focus(this, true);
  }
  void focusOutEvent(QFocusEvent* e) override {
    Base::focusOutEvent(e);
    WindowEvents::Focus(this, false);
  }
  void resizeEvent(QResizeEvent* e) override {
    Base::resizeEvent(e);
    WindowEvents::Resized(this);
  }
  void moveEvent(QMoveEvent* e) override {
    Base::moveEvent(e);
    WindowEvents::Moved(this);
  }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ToolTip && WindowEvents::ToolTip(this, static_cast<QHelpEvent*>(e)))
      return true;
    return Base::event(e);
  }

 private:
  bool inDoubleClick_ = false;
};

QString ToQString(const std::u16string& text);
std::u16string FromQString(const QString& text);
