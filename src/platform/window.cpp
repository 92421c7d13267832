/*
 * Implements the window components on Qt widgets. Each WinControl keeps its settings in a Private:
 * text, tip and font text under textLock, plus atomic flags and geometry. WinControlCreate builds
 * the widget through NewWidget, applies those settings, calls WindowCreated and then shows or
 * hides it. Most setters store the value first, then post the widget update through
 * PostToUiThreadOnce, keyed by the field's address, so repeated settings collapse into one. Qt
 * events reach the components through WindowEvents, which raises their slots inside a Delivery.
 * While deliveryDepth is above zero, destroyed widgets are hidden and deleted later. A table maps
 * numeric handles to components.
 */
#include "platform/window.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <unordered_map>

#include "platform/colors.h"
#include "platform/fonts_p.h"
#include "platform/input_state_p.h"
#include "platform/painter.h"
#include "platform/core/runtime.h"
#include "platform/core/ui_thread.h"
#include "platform/window_p.h"

// Copies UTF-16 units one for one, with the length taken from size() rather than from a
// terminator.
QString ToQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The length comes from size(), so the result holds exactly the QString's code units.
std::u16string FromQString(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<size_t>(text.size()));
}

namespace {
std::mutex handleLock;
std::unordered_map<WindowHandle, WinControl*> handles;
// Handles start above this value and step by 4; 0 is never registered, so it can mean "no window".
WindowHandle nextHandle = 0x1000;
std::atomic<WindowHandle> mainWindow{0};
// Events being delivered on the UI thread; a window destroyed meanwhile is deleted later, since
// the widget that delivers may be it or one of its children.
int deliveryDepth = 0;

// Steps by 4, restarts at 0x1000 if the counter wrapped below it, and skips values still in use.
// The first handle given is 0x1004.
WindowHandle RegisterHandle(WinControl* control) {
  std::lock_guard<std::mutex> lock(handleLock);
  do {
    nextHandle += 4;
    if (nextHandle < 0x1000) nextHandle = 0x1000;
  } while (handles.count(nextHandle));
  handles[nextHandle] = control;
  return nextHandle;
}

// 0 is what a component without a window holds, so it is ignored.
void UnregisterHandle(WindowHandle handle) {
  if (!handle) return;
  std::lock_guard<std::mutex> lock(handleLock);
  handles.erase(handle);
}

// Only Ctrl, Shift and Alt are mapped; Ctrl+Shift gives 0x2000 | 0x8000 = 0xA000.
int Modifiers(Qt::KeyboardModifiers m) {
  int bits = 0;
  if (m & Qt::ControlModifier) bits |= kModCtrl;
  if (m & Qt::ShiftModifier) bits |= kModShift;
  if (m & Qt::AltModifier) bits |= kModAlt;
  return bits;
}

}  // namespace

// Raises the same depth as Delivery for its lifetime, without watching a component.
DeliveryScope::DeliveryScope() { ++deliveryDepth; }
DeliveryScope::~DeliveryScope() { --deliveryDepth; }

namespace {
// Keeps the delivery depth while a slot runs and tells whether the component survived it.
class Delivery {
 public:
  // The weak copy of Private::alive expires when ~WinControl resets it, so Survived turns false
  // once a slot has destroyed the component.
  explicit Delivery(WinControl* control) : alive_(control->Internals().alive) { ++deliveryDepth; }
  ~Delivery() { --deliveryDepth; }
  bool Survived() const { return !alive_.expired(); }

 private:
  std::weak_ptr<int> alive_;
};

// The plain window of a component and of a container.
class PlainWidget : public EventWidget<QWidget> {
 public:
  using EventWidget<QWidget>::EventWidget;
  // Only a top-level plain widget shows its text, as the window title; child plain widgets ignore
  // it.
  void ShowText(const QString& text) override {
    if (isWindow()) setWindowTitle(text);
  }

 protected:
  // Spontaneous show and hide events come from the window system (minimise, restore) and do not
  // reach the container events; only the program's own show and hide do.
  void showEvent(QShowEvent* e) override {
    QWidget::showEvent(e);
    if (!e->spontaneous()) WindowEvents::ContainerShown(this, true);
  }
  void hideEvent(QHideEvent* e) override {
    QWidget::hideEvent(e);
    if (!e->spontaneous()) WindowEvents::ContainerShown(this, false);
  }
  // A widget whose owner is not a container, or has no owner, is filled with the button face
  // colour.
  void paintEvent(QPaintEvent*) override {
    auto* container = dynamic_cast<rg_ZuJianBuJuQi*>(owner());
    int32_t color = ResolveColor(container ? container->BackColor() : kColorButtonFace);
    QPainter p(this);
    p.fillRect(rect(), QColor(ColorRed(color), ColorGreen(color), ColorBlue(color)));
  }
};

// Widgets not made by this layer are not WidgetLinks and give null.
WinControl* OwnerOf(QWidget* widget) {
  auto* link = dynamic_cast<WidgetLink*>(widget);
  return link ? link->owner() : nullptr;
}
}  // namespace

// Runs when Qt deletes the widget itself, for instance with its parent. The component's own
// deletion paths call Detach first.
WidgetLink::~WidgetLink() {
  if (owner_) owner_->Internals().WidgetGone();
}

// ---- Private ----

void WinControl::Private::CopySettingsFrom(const Private& other) {
  // Copies out under the other's lock, then stores under its own lock. The two locks are never
  // held together, so copies in both directions cannot deadlock. The handle, id and widget are not
  // copied.
  std::u16string t, tip, font;
  {
    std::lock_guard<std::mutex> lock(other.textLock);
    t = other.text;
    tip = other.tipText;
    font = other.fontText;
  }
  {
    std::lock_guard<std::mutex> lock(textLock);
    text = t;
    tipText = tip;
    fontText = font;
  }
  visible = other.visible.load();
  enabled = other.enabled.load();
  tabStop = other.tabStop.load();
}

// A top-level window's position is its client area on the screen; a child's is its place in the
// parent. The outer size includes the frame only for windows.
void WinControl::Private::GeometryFromWidget() {
  QWidget* w = widget;
  if (!w) return;
  QPoint pos = w->isWindow() ? w->geometry().topLeft() : w->pos();
  left = pos.x();
  top = pos.y();
  width = w->width();
  height = w->height();
  QRect frame = w->frameGeometry();
  outerWidth = w->isWindow() ? frame.width() : w->width();
  outerHeight = w->isWindow() ? frame.height() : w->height();
  // ClientSizeChanged is raised only on a real change. WidgetGone resets the reported size to -1,
  // so the first call after creation always reports, for example 500 x 350.
  if (w->width() == reportedWidth && w->height() == reportedHeight) return;
  reportedWidth = w->width();
  reportedHeight = w->height();
  WindowEvents::ClientSizeChanged(owner, reportedWidth, reportedHeight);
}

void WinControl::Private::WidgetGone() {
  // exchange makes the handle unregister once, even if the destructor runs afterwards.
  UnregisterHandle(handle.exchange(0));
  widget = nullptr;
  reportedWidth = reportedHeight = -1;
}

void WinControl::Private::ApplyText() {
  auto* link = dynamic_cast<WidgetLink*>(widget.data());
  if (!link) return;
  std::u16string t;
  {
    std::lock_guard<std::mutex> lock(textLock);
    t = text;
  }
  link->ShowText(ToQString(t));
}

void WinControl::Private::ApplyFont() {
  auto* link = dynamic_cast<WidgetLink*>(widget.data());
  if (!link) return;
  std::u16string f;
  {
    std::lock_guard<std::mutex> lock(textLock);
    f = fontText;
  }
  // An empty font text leaves the widget's own font alone.
  if (f.empty()) return;
  FontSpec spec = FontSpecFromText(f);
  link->ShowFont(spec.font, spec.angleTenths);
}

void WinControl::Private::ApplyTip() {
  if (!widget) return;
  std::lock_guard<std::mutex> lock(textLock);
  // Tips are plain text, some of them from the network: Qt would render a tip that looks like
  // HTML, so it gets the escaped form.
  QString tip = ToQString(tipText);
  // An empty tip clears the tooltip. Otherwise the white-space:pre wrapper keeps the text's line
  // breaks and spaces.
  widget->setToolTip(tip.isEmpty()
                         ? tip
                         : QStringLiteral("<qt><div style=\"white-space:pre\">%1</div></qt>")
                               .arg(tip.toHtmlEscaped()));
}

// ---- WinControl ----

WinControl::WinControl() : d_(std::make_unique<Private>(this)) {}

// The copy gets a fresh Private with no widget, handle or id.
WinControl::WinControl(const WinControl& other) : d_(std::make_unique<Private>(this)) {
  d_->CopySettingsFrom(*other.d_);
}

WinControl& WinControl::operator=(const WinControl& other) {
  if (this != &other) d_->CopySettingsFrom(*other.d_);
  return *this;
}

WinControl::~WinControl() {
  // Unregistering first stops lookups by handle from finding the dying component. Resetting alive
  // expires every guard, so posted work for it is skipped.
  UnregisterHandle(d_->handle.exchange(0));
  d_->alive.reset();
  QWidget* w = d_->widget;
  if (!w) return;
  // Detach keeps the WidgetLink destructor from calling back into this Private while it is
  // destroyed.
  if (auto* link = dynamic_cast<WidgetLink*>(w)) link->Detach();
  // During a delivery the widget that delivers may be this one or a child of it, and off the UI
  // thread widgets must not be touched. In both cases deletion is left to the event loop.
  if (deliveryDepth > 0 || !IsUiThread()) {
    w->hide();
    w->deleteLater();
  } else {
    delete w;
  }
}

WindowHandle WinControl::Handle() const { return d_->handle.load(); }
int WinControl::ControlId() const { return d_->id.load(); }
QWidget* WinControl::Widget() const { return d_->widget; }
std::weak_ptr<void> WinControl::LifeGuard() const { return d_->alive; }

QWidget* WinControl::NewWidget(QWidget* parent) { return new PlainWidget(this, parent); }

// ---- container ----

rg_ZuJianBuJuQi::rg_ZuJianBuJuQi() = default;
rg_ZuJianBuJuQi::rg_ZuJianBuJuQi(const rg_ZuJianBuJuQi& other)
    : WinControl(other), toolTip(other.toolTip), backColor_(other.backColor_.load()) {}
rg_ZuJianBuJuQi& rg_ZuJianBuJuQi::operator=(const rg_ZuJianBuJuQi& other) {
  WinControl::operator=(other);
  backColor_ = other.backColor_.load();
  toolTip = other.toolTip;
  return *this;
}
rg_ZuJianBuJuQi::~rg_ZuJianBuJuQi() = default;

void rg_ZuJianBuJuQi::SetBackColor(int32_t color) {
  backColor_ = color;
  std::weak_ptr<void> guard = Internals().alive;
  // Keyed on the field, so many colour changes cause one repaint, and paintEvent reads whatever
  // colour is current by then.
  PostToUiThreadOnce(&backColor_, guard, [this] {
    if (QWidget* w = Widget()) w->update();
  });
}

int32_t rg_ZuJianBuJuQi::BackColor() const { return backColor_.load(); }

void rg_ZuJianBuJuQi::WindowCreated() {
  // Each step may run code that destroys the container. AfterCreateChildren and created are
  // skipped once it is gone.
  std::weak_ptr<int> alive = Internals().alive;
  BindChildEvents();
  CreateChildren();
  if (!alive.expired()) AfterCreateChildren();
  if (!alive.expired()) created.Raise(*this);
}

void rg_ZuJianBuJuQi::ClientSizeChanged(int width, int height) {
  sizeChanged.Raise(*this, width, height);
}

// A container gives its own tip settings. Otherwise the search walks up the widget parents, so a
// component without a widget finds none.
rg_ToolTip* ContainerGetToolTip(WinControl& control) {
  if (auto* own = dynamic_cast<rg_ZuJianBuJuQi*>(&control)) return &own->toolTip;
  for (QWidget* w = control.Widget(); w; w = w->parentWidget()) {
    if (auto* container = dynamic_cast<rg_ZuJianBuJuQi*>(OwnerOf(w))) return &container->toolTip;
  }
  return nullptr;
}

// ---- events ----

void WindowEvents::MousePress(WidgetLink* link, QMouseEvent* e) {
  WinControl* c = link->owner();
  if (!c) return;
  Delivery delivery(c);
  QPoint p = e->position().toPoint();
  int bits = Modifiers(e->modifiers());
  // Only the left and right buttons raise events; other buttons are ignored.
  if (e->button() == Qt::LeftButton) c->leftDown.Raise(*c, p.x(), p.y(), bits);
  if (e->button() == Qt::RightButton) c->rightDown.Raise(*c, p.x(), p.y(), bits);
}

void WindowEvents::MouseRelease(WidgetLink* link, QMouseEvent* e) {
  WinControl* c = link->owner();
  if (!c) return;
  Delivery delivery(c);
  QPoint p = e->position().toPoint();
  int bits = Modifiers(e->modifiers());
  if (e->button() == Qt::LeftButton) c->leftUp.Raise(*c, p.x(), p.y(), bits);
  if (e->button() == Qt::RightButton) c->rightUp.Raise(*c, p.x(), p.y(), bits);
}

void WindowEvents::MouseDoubleClick(WidgetLink* link, QMouseEvent* e) {
  WinControl* c = link->owner();
  if (!c) return;
  Delivery delivery(c);
  QPoint p = e->position().toPoint();
  int bits = Modifiers(e->modifiers());
  if (e->button() == Qt::LeftButton) c->leftDoubleClick.Raise(*c, p.x(), p.y(), bits);
  // The system knows no right double-click on these windows: it arrives as a second press.
  if (e->button() == Qt::RightButton) c->rightDown.Raise(*c, p.x(), p.y(), bits);
}

void WindowEvents::MouseMove(WidgetLink* link, QMouseEvent* e) {
  WinControl* c = link->owner();
  if (!c) return;
  Delivery delivery(c);
  QPoint p = e->position().toPoint();
  c->mouseMove.Raise(*c, p.x(), p.y(), Modifiers(e->modifiers()));
}

void WindowEvents::Wheel(WidgetLink* link, QWheelEvent* e) {
  WinControl* c = link->owner();
  if (!c) return;
  // One wheel notch is 120. Smaller deltas from fine scrolling truncate to 0 and are dropped
  // rather than added up: 240 gives 2, -120 gives -1.
  int steps = e->angleDelta().y() / 120;
  if (steps == 0) return;
  Delivery delivery(c);
  c->wheel.Raise(*c, steps, Modifiers(e->modifiers()));
}

void WindowEvents::Key(WidgetLink* link, QKeyEvent* e, bool down) {
  WinControl* c = link->owner();
  if (!c) return;
  Delivery delivery(c);
  int vk = VirtualKeyFromQtKey(e->key());
  int bits = Modifiers(e->modifiers());
  // A key with no virtual-key mapping raises no key event, but its text still raises charInput.
  if (vk) {
    if (down)
      c->keyDown.Raise(*c, vk, bits);
    else
      c->keyUp.Raise(*c, vk, bits);
  }
  if (down && delivery.Survived()) {
    // Characters come only on a press, one charInput per UTF-16 unit, so a surrogate pair raises
    // two. The loop stops if a slot destroyed the component.
    for (QChar ch : e->text()) {
      c->charInput.Raise(*c, ch.unicode());
      if (!delivery.Survived()) break;
    }
  }
}

void WindowEvents::Focus(WidgetLink* link, bool in) {
  WinControl* c = link->owner();
  if (!c) return;
  Delivery delivery(c);
  if (in)
    c->setFocus.Raise(*c);
  else
    c->killFocus.Raise(*c);
}

void WindowEvents::Resized(WidgetLink* link) {
  WinControl* c = link->owner();
  if (!c) return;
  Delivery delivery(c);
  // May raise ClientSizeChanged through GeometryFromWidget, which is why a Delivery is held.
  c->Internals().GeometryFromWidget();
}

// Only the stored position is updated; no slot is raised, so no Delivery is needed.
void WindowEvents::Moved(WidgetLink* link) {
  WinControl* c = link->owner();
  if (!c) return;
  QWidget* w = c->Widget();
  if (!w) return;
  QPoint pos = w->isWindow() ? w->geometry().topLeft() : w->pos();
  c->Internals().left = pos.x();
  c->Internals().top = pos.y();
}

bool WindowEvents::ToolTip(WidgetLink* link, QHelpEvent* e) {
  WinControl* c = link->owner();
  if (!c) return false;
  rg_ToolTip* tip = ContainerGetToolTip(*c);
  // Without a margin or text colour, false lets Qt show the widget's tooltip in its default way.
  if (!tip || (tip->margin < 0 && tip->textColor == -1)) return false;
  std::u16string text = WindowGetTipText(*c);
  // An empty text hides any tip that is showing and still counts as handled, so Qt shows nothing.
  if (text.empty()) {
    QToolTip::hideText();
    e->ignore();
    return true;
  }
  QString style;
  if (tip->textColor != -1) {
    int32_t color = ResolveColor(tip->textColor);
    // Each channel becomes two hex digits: red 255, green 0, blue 16 give "color:#ff0010;".
    style += QStringLiteral("color:#%1%2%3;")
                 .arg(ColorRed(color), 2, 16, QLatin1Char('0'))
                 .arg(ColorGreen(color), 2, 16, QLatin1Char('0'))
                 .arg(ColorBlue(color), 2, 16, QLatin1Char('0'));
  }
  if (tip->margin >= 0) style += QStringLiteral("margin:%1px;").arg(tip->margin);
  QString html = QStringLiteral("<qt><div style=\"white-space:pre;%1\">%2</div></qt>")
                     .arg(style, ToQString(text).toHtmlEscaped());
  QToolTip::showText(e->globalPos(), html, link->Self());
  return true;
}

void WindowEvents::ContainerShown(WidgetLink* link, bool shown) {
  auto* container = dynamic_cast<rg_ZuJianBuJuQi*>(link->owner());
  if (!container) return;
  Delivery delivery(container);
  // The container's own override runs before its owner's slots. The slots are skipped if the
  // override destroyed it.
  container->ShownChanged(shown);
  if (!delivery.Survived()) return;
  if (shown)
    container->shown.Raise(*container);
  else
    container->hidden.Raise(*container);
}

// ---- creation and window operations ----

bool WinControlCreate(WinControl& control, WinControl* parent, int x, int y, int width, int height,
                      int id) {
  // Widgets need a QApplication; a bare QCoreApplication fails here.
  if (control.HasWindow() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
    return false;
  QWidget* parentWidget = parent ? parent->Widget() : nullptr;
  if (parent && !parentWidget) return false;
  EnsureInputTracking();
  // Only containers fall back to their design size; other components are created with 0 when given
  // 0 or less.
  if (auto* container = dynamic_cast<rg_ZuJianBuJuQi*>(&control)) {
    if (width <= 0) width = container->DesignWidth();
    if (height <= 0) height = container->DesignHeight();
  }
  WinControl::Private& d = control.Internals();
  QWidget* w = control.NewWidget(parentWidget);
  d.widget = w;
  d.id = id;
  d.handle = RegisterHandle(&control);
  Qt::FocusPolicy natural = w->focusPolicy();
  // The widget's natural focus policy is saved so that WindowSetTabStop can restore it when the
  // tab stop is cleared.
  w->setProperty("pcNaturalFocus", static_cast<int>(natural));
  if (d.tabStop) w->setFocusPolicy(Qt::StrongFocus);
  w->setEnabled(d.enabled);
  d.ApplyFont();
  d.ApplyText();
  d.ApplyTip();
  // Negative sizes are clamped to 0.
  w->setGeometry(x, y, std::max(0, width), std::max(0, height));
  std::weak_ptr<int> alive = d.alive;
  // Keeps deliveryDepth raised during WindowCreated, so a component destroyed by its own handlers
  // defers its widget's deletion.
  Delivery delivery(&control);
  control.WindowCreated();
  // False when the component was destroyed during creation; true when it survived but its window
  // was destroyed meanwhile.
  if (alive.expired() || !control.Widget()) return !alive.expired();
  d.GeometryFromWidget();
  if (alive.expired() || !control.Widget()) return !alive.expired();
  // Hidden explicitly: a child that is merely not shown would appear with its parent.
  if (d.visible)
    w->show();
  else
    w->hide();
  return true;
}

void WinControlDestroyWindow(WinControl& control) {
  QWidget* w = control.Widget();
  if (!w) return;
  // The components inside lose their windows now as well, so that they can be created again
  // before a deferred deletion has run.
  for (QWidget* child : w->findChildren<QWidget*>()) {
    auto* link = dynamic_cast<WidgetLink*>(child);
    if (!link || !link->owner()) continue;
    link->owner()->Internals().WidgetGone();
    link->Detach();
  }
  control.Internals().WidgetGone();
  if (auto* link = dynamic_cast<WidgetLink*>(w)) link->Detach();
  if (deliveryDepth > 0) {
    w->hide();
    w->deleteLater();
  } else {
    delete w;
  }
}

void WindowMove(WinControl& control, int x, int y, int width, int height) {
  WinControl::Private& d = control.Internals();
  width = std::max(0, width);
  height = std::max(0, height);
  QWidget* w = control.Widget();
  // Off the UI thread, left and top are stored at once so that WindowLeft and WindowTop read the
  // new place. Width and height change only when the re-posted call runs. Each call is queued, not
  // merged.
  if (!w || !IsUiThread()) {
    d.left = x;
    d.top = y;
    if (!w) return;
    std::weak_ptr<void> guard = d.alive;
    RunOnUiThread([guard, &control, x, y, width, height] {
      if (!guard.expired()) WindowMove(control, x, y, width, height);
    });
    return;
  }
  w->setGeometry(x, y, width, height);
  // Hidden widgets hear of their new size only when shown; the component hears at once.
  d.GeometryFromWidget();
}

void WindowSlideTo(WinControl& control, int x, int y) {
  QWidget* w = control.Widget();
  QWidget* parent = w ? w->parentWidget() : nullptr;
  // Without a parent window, or off the UI thread, this becomes a plain WindowMove at the current
  // outer size.
  if (!parent || !IsUiThread()) {
    WindowMove(control, x, y, WindowOuterWidth(control), WindowOuterHeight(control));
    return;
  }
  QRect before = w->geometry();
  w->move(x, y);
  control.Internals().GeometryFromWidget();
  // Repaints the union of the old and new rectangles at once, instead of queuing an update.
  if (parent->isVisible()) parent->repaint(before | w->geometry());
}

// Left and top may already hold a position not yet applied to the widget; the sizes read 0 without
// a window.
int WindowLeft(const WinControl& c) { return c.Internals().left; }
int WindowTop(const WinControl& c) { return c.Internals().top; }
int WindowClientWidth(const WinControl& c) {
  return c.HasWindow() ? c.Internals().width.load() : 0;
}
int WindowClientHeight(const WinControl& c) {
  return c.HasWindow() ? c.Internals().height.load() : 0;
}
int WindowOuterWidth(const WinControl& c) {
  return c.HasWindow() ? c.Internals().outerWidth.load() : 0;
}
int WindowOuterHeight(const WinControl& c) {
  return c.HasWindow() ? c.Internals().outerHeight.load() : 0;
}

namespace {
// Applies a setting to the widget now (UI thread) or posts it, guarded by the component.
void OnWidget(WinControl& control, const void* key, std::function<void(QWidget*)> apply) {
  std::weak_ptr<void> guard = control.Internals().alive;
  // The closure reads the component only while the guard holds and only if it still has a widget,
  // so a setting made before creation is applied by WinControlCreate instead.
  PostToUiThreadOnce(key, guard, [&control, apply] {
    if (QWidget* w = control.Widget()) apply(w);
  });
}
}  // namespace

void WindowSetVisible(WinControl& control, bool visible) {
  control.Internals().visible = visible;
  // The value is read when the post runs, not captured, so only the last of several quick settings
  // is applied.
  OnWidget(control, &control.Internals().visible,
           [&control](QWidget* w) { w->setVisible(control.Internals().visible.load()); });
}

bool WindowIsVisible(const WinControl& control) { return control.Internals().visible; }

void WindowSetEnabled(WinControl& control, bool enabled) {
  control.Internals().enabled = enabled;
  OnWidget(control, &control.Internals().enabled,
           [&control](QWidget* w) { w->setEnabled(control.Internals().enabled.load()); });
}

bool WindowIsEnabled(const WinControl& control) { return control.Internals().enabled; }

void WindowSetFocus(WinControl& control) {
  AssertUiThread();
  if (QWidget* w = control.Widget()) w->setFocus(Qt::OtherFocusReason);
}

bool WindowHasFocus(const WinControl& control) {
  AssertUiThread();
  QWidget* w = control.Widget();
  return w && w->hasFocus();
}

void WindowSetTabStop(WinControl& control, bool tabStop) {
  control.Internals().tabStop = tabStop;
  OnWidget(control, &control.Internals().tabStop, [&control](QWidget* w) {
    // Clearing the tab stop restores the focus policy saved at creation.
    auto natural = static_cast<Qt::FocusPolicy>(w->property("pcNaturalFocus").toInt());
    w->setFocusPolicy(control.Internals().tabStop ? Qt::StrongFocus : natural);
  });
}

bool WindowIsTabStop(const WinControl& control) { return control.Internals().tabStop; }

void WindowSetTipText(WinControl& control, const std::u16string& text) {
  WinControl::Private& d = control.Internals();
  {
    std::lock_guard<std::mutex> lock(d.textLock);
    d.tipText = text;
  }
  OnWidget(control, &d.tipText, [&d](QWidget*) { d.ApplyTip(); });
}

std::u16string WindowGetTipText(const WinControl& control) {
  std::lock_guard<std::mutex> lock(control.Internals().textLock);
  return control.Internals().tipText;
}

void WindowSetFontText(WinControl& control, const std::u16string& fontText) {
  // A painter draws with its font as well.
  if (auto* painter = dynamic_cast<rg_painter*>(&control)) {
    PainterSetFontText(*painter, fontText);
    return;
  }
  WinControl::Private& d = control.Internals();
  {
    std::lock_guard<std::mutex> lock(d.textLock);
    d.fontText = fontText;
  }
  OnWidget(control, &d.fontText, [&d](QWidget*) { d.ApplyFont(); });
}

std::u16string WindowGetFontText(const WinControl& control) {
  std::lock_guard<std::mutex> lock(control.Internals().textLock);
  return control.Internals().fontText;
}

void WinControlSetText(WinControl& control, const std::u16string& text) {
  WinControl::Private& d = control.Internals();
  {
    std::lock_guard<std::mutex> lock(d.textLock);
    d.text = text;
  }
  OnWidget(control, &d.text, [&d](QWidget*) { d.ApplyText(); });
}

std::u16string WinControlGetText(const WinControl& control) {
  std::lock_guard<std::mutex> lock(control.Internals().textLock);
  return control.Internals().text;
}

void WindowSetRedraw(WinControl& control, bool redraw) {
  AssertUiThread();
  control.Internals().redraw = redraw;
  // Applied directly; the flag is kept so that later code can read the last setting.
  if (QWidget* w = control.Widget()) w->setUpdatesEnabled(redraw);
}

void WindowInvalidate(WinControl& control) {
  // Keyed on the redraw field, so repaint requests pile up into one.
  OnWidget(control, &control.Internals().redraw, [](QWidget* w) { w->update(); });
}

// ---- handles ----

WinControl* ControlFromHandle(WindowHandle handle) {
  std::lock_guard<std::mutex> lock(handleLock);
  auto found = handles.find(handle);
  return found == handles.end() ? nullptr : found->second;
}

bool IsWindowHandle(WindowHandle handle) { return ControlFromHandle(handle) != nullptr; }

WindowHandle GetParentHandle(WindowHandle handle) {
  AssertUiThread();
  WinControl* control = ControlFromHandle(handle);
  if (!control) return 0;
  // Qt widgets that belong to no component are skipped; the nearest ancestor owned by a component
  // gives the parent handle.
  for (QWidget* w = control->Widget() ? control->Widget()->parentWidget() : nullptr; w;
       w = w->parentWidget()) {
    if (WinControl* parent = OwnerOf(w)) return parent->Handle();
  }
  return 0;
}

std::u16string GetWindowTextByHandle(WindowHandle handle) {
  // The table lock is held while the text is read, and ~WinControl's unregistering waits on it, so
  // the component cannot go meanwhile.
  std::lock_guard<std::mutex> lock(handleLock);
  auto found = handles.find(handle);
  return found == handles.end() ? std::u16string() : WinControlGetText(*found->second);
}

void SetWindowTextByHandle(WindowHandle handle, const std::u16string& text) {
  if (IsUiThread()) {
    // Components are destroyed on this thread only, and showing the text may send Qt events:
    // no table lock is held meanwhile.
    if (WinControl* control = ControlFromHandle(handle)) WinControlSetText(*control, text);
    return;
  }
  // On another thread the table lock keeps the component from going while its text is stored;
  // the window itself is updated later by the UI thread.
  std::lock_guard<std::mutex> lock(handleLock);
  auto found = handles.find(handle);
  if (found != handles.end()) WinControlSetText(*found->second, text);
}

bool GetWindowRectByHandle(WindowHandle handle, bool outer, WinRect& rect) {
  AssertUiThread();
  WinControl* control = ControlFromHandle(handle);
  QWidget* w = control ? control->Widget() : nullptr;
  if (!w) return false;
  QRect r;
  if (w->isWindow()) {
    r = outer ? w->frameGeometry() : w->geometry();
  } else {
    // For a child, the position is mapped to the screen and outer is ignored.
    r = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
  }
  // Converted to left, top, right, bottom with right and bottom exclusive: 10, 20, 100 x 50 gives
  // {10, 20, 110, 70}.
  rect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  return true;
}

// Atomic, so any thread may set or read it.
void SetAppMainWindow(WindowHandle handle) { mainWindow = handle; }
WindowHandle AppMainWindow() { return mainWindow.load(); }
