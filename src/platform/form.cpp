/*
 * WinForm builds a FormWidget, a top-level QWidget whose flags come from borderStyle, systemMenu
 * and alwaysOnTop. The close button and Esc both go through RequestClose: closing is raised, and a
 * zero result with the form still alive leads to FormDestroy, which raises destroyed and then
 * destroys the window. Because handlers may destroy the form, a LifeGuard weak pointer is checked
 * after each event before the form is touched again. The file also holds small window helpers that
 * do nothing off the UI thread or before creation.
 */
#include "platform/form.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include "platform/basic_controls.h"
#include "platform/colors.h"
#include "platform/desktop.h"
#include "platform/runtime.h"
#include "platform/window_p.h"

namespace {
// Style 0 is frameless whatever systemMenu says; a framed form without systemMenu gets a title bar
// whose buttons are turned off.
Qt::WindowFlags FlagsOf(const WinForm& form) {
  Qt::WindowFlags flags = Qt::Window;
  if (form.borderStyle == 0) {
    flags |= Qt::FramelessWindowHint;
  } else if (!form.systemMenu) {
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  }
  if (form.alwaysOnTop) flags |= Qt::WindowStaysOnTopHint;
  return flags;
}

class FormWidget : public EventWidget<QWidget> {
 public:
  FormWidget(WinForm* form, QWidget* parent) : EventWidget<QWidget>(form, parent) {
    setWindowFlags(FlagsOf(*form));
    // Qt closing the widget never deletes it; the window is removed only through FormDestroy.
    setAttribute(Qt::WA_DeleteOnClose, false);
  }
  void ShowText(const QString& text) override { setWindowTitle(text); }

 protected:
  WinForm* Form() const { return static_cast<WinForm*>(owner()); }

  void showEvent(QShowEvent* e) override {
    QWidget::showEvent(e);
    // Spontaneous show and hide events come from the window system, such as a restore from
    // minimised; only the program's own shows and hides reach ContainerShown.
    if (!e->spontaneous()) WindowEvents::ContainerShown(this, true);
  }
  void hideEvent(QHideEvent* e) override {
    QWidget::hideEvent(e);
    if (!e->spontaneous()) WindowEvents::ContainerShown(this, false);
  }
  void paintEvent(QPaintEvent*) override {
    WinForm* form = Form();
    // Without a form the background falls back to the button face colour.
    int32_t color = ResolveColor(form ? form->BackColor() : kColorButtonFace);
    QPainter p(this);
    p.fillRect(rect(), QColor(ColorRed(color), ColorGreen(color), ColorBlue(color)));
  }
  void changeEvent(QEvent* e) override {
    QWidget::changeEvent(e);
    // Only losing activation raises deactivated.
    if (e->type() != QEvent::ActivationChange || isActiveWindow()) return;
    if (WinForm* form = Form()) {
      DeliveryScope delivery;
      form->deactivated.Raise(*form);
    }
  }
  void closeEvent(QCloseEvent* e) override {
    // The window goes through FormDestroy, never by Qt's own close.
    e->ignore();
    RequestClose();
  }
  void keyPressEvent(QKeyEvent* e) override {
    WinForm* form = Form();
    if (form && form->escCloses && e->key() == Qt::Key_Escape) {
      RequestClose();
      return;
    }
    EventWidget<QWidget>::keyPressEvent(e);
  }

 private:
  void RequestClose() {
    WinForm* form = Form();
    if (!form) return;
    DeliveryScope delivery;
    std::weak_ptr<void> alive = form->LifeGuard();
    // A non-zero result keeps the form open; an expired guard means a handler already destroyed
    // it, so it must not be touched.
    if (form->closing.Raise(*form) != 0 || alive.expired()) return;
    FormDestroy(*form);
  }
};
}  // namespace

WinForm::WinForm() = default;
// Copies the base and the four settings; the event slots start default-constructed, so a copy has
// no handlers.
WinForm::WinForm(const WinForm& other)
    : rg_ZuJianBuJuQi(other),
      borderStyle(other.borderStyle),
      systemMenu(other.systemMenu),
      alwaysOnTop(other.alwaysOnTop),
      escCloses(other.escCloses) {}
WinForm& WinForm::operator=(const WinForm& other) {
  rg_ZuJianBuJuQi::operator=(other);
  borderStyle = other.borderStyle;
  systemMenu = other.systemMenu;
  alwaysOnTop = other.alwaysOnTop;
  escCloses = other.escCloses;
  return *this;
}
WinForm::~WinForm() = default;

QWidget* WinForm::NewWidget(QWidget* parent) { return new FormWidget(this, parent); }

void WinFormSetBorderStyle(WinForm& form, int style) {
  form.borderStyle = style;
  FormUpdateTitleStyle(form);
}

void FormUpdateTitleStyle(WinForm& form) {
  QWidget* w = form.Widget();
  if (!w || !IsUiThread()) return;
  bool visible = w->isVisible();
  // No effect before creation or off the UI thread; the window is shown again only if it was
  // visible.
  w->setWindowFlags(FlagsOf(form));  // hides the window
  if (visible) w->show();
}

void FormDestroy(WinForm& form) {
  if (!form.HasWindow()) return;
  std::weak_ptr<void> alive = form.LifeGuard();
  {
    DeliveryScope delivery;
    form.destroyed.Raise(form);
  }
  // The destroyed handler may have destroyed the form already; the guard prevents a second
  // destruction.
  if (!alive.expired()) WinControlDestroyWindow(form);
}

void FormActivate(WinForm& form) {
  if (QWidget* w = form.Widget(); w && IsUiThread()) {
    w->raise();
    w->activateWindow();
  }
}

// Ends when the window is gone or the form object itself is destroyed; the check after pumping
// skips the sleep once the window has closed.
void FormRunOwnLoop(WinForm& form, int sleepMs) {
  std::weak_ptr<void> alive = form.LifeGuard();
  while (!alive.expired() && form.HasWindow()) {
    PumpMessages();
    if (alive.expired() || !form.HasWindow()) break;
    SleepMs(sleepMs);
  }
}

ScreenSize PrimaryScreenSize() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  // Uses the screen's full geometry, including any panels.
  QRect r = screen->geometry();
  return {r.width(), r.height()};
}

void WindowSetHandCursor(WinControl& control) {
  if (QWidget* w = control.Widget(); w && IsUiThread()) w->setCursor(Qt::PointingHandCursor);
}

void LabelSetThinBorder(rg_label7& label) {
  if (auto* w = qobject_cast<QLabel*>(label.Widget()); w && IsUiThread())
    w->setFrameStyle(QFrame::Box | QFrame::Plain);
}
