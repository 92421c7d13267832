/*
 * Gives the platform's WinForm its Qt widget and the calls that create, close and wait on its
 * window. NewWidget makes a FormWidget whose close event asks the form's closing handlers through
 * FormEvents before accepting, then destroys the form's window. The widget's show and hide are
 * reported to WindowEvents, and painting fills it with the form's back colour. FormCreateWindow
 * sizes the window from the design size and DPI factor and centres it. FormClose and
 * FormRunUntilClosed then watch HasWindow to learn that the window went.
 */
#include "platform/forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <cmath>

#include "platform/colors.h"
#include "platform/core/desktop.h"
#include "platform/dpi.h"
#include "platform/core/runtime.h"
#include "platform/window_p.h"

struct FormEvents {
  // True when the form may close.
  static bool AskClose(WinForm& form) { return form.closing.Raise(form) == 0; }
};

namespace {
class FormWidget;

// Esc anywhere inside the form closes it: the focused child would otherwise take the key.
class EscFilter : public QObject {
 public:
  EscFilter(QWidget* form) : QObject(form), form_(form) {}

 protected:
  // Installed on the whole application, so it sees key presses aimed at every widget. It acts only
  // when the watched widget's top-level window is this form, so Esc in another window passes on.
  // Shift+Esc and other modified Escapes are left alone, and returning true consumes the key.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != form_) return false;
    form_->close();
    return true;
  }

 private:
  QWidget* form_;
};

class FormWidget : public EventWidget<QWidget> {
 public:
  FormWidget(WinForm* owner, QWidget* parent) : EventWidget<QWidget>(owner, parent) {
    // The filter is parented to the widget, so it is deleted with it, and Qt drops a deleted
    // filter from the application.
    if (owner->escCloses) qApp->installEventFilter(new EscFilter(this));
  }
  void ShowText(const QString& text) override { setWindowTitle(text); }

 protected:
  // A refusal ignores the event, so the widget stays up and FormClose reports false. On acceptance
  // the window is destroyed, which turns HasWindow false for FormClose and FormRunUntilClosed.
  void closeEvent(QCloseEvent* e) override {
    auto* form = static_cast<WinForm*>(owner());
    if (!form) return e->accept();
    DeliveryScope delivery;
    if (!FormEvents::AskClose(*form)) return e->ignore();
    e->accept();
    // The form may have gone with its window in a handler.
    if (auto* still = static_cast<WinForm*>(owner())) WinControlDestroyWindow(*still);
  }
  // Only a show caused within the program is reported, not a spontaneous one from the window
  // system.
  void showEvent(QShowEvent* e) override {
    QWidget::showEvent(e);
    if (!e->spontaneous()) WindowEvents::ContainerShown(this, true);
  }
  void hideEvent(QHideEvent* e) override {
    QWidget::hideEvent(e);
    if (!e->spontaneous()) WindowEvents::ContainerShown(this, false);
  }
  void paintEvent(QPaintEvent*) override {
    auto* form = static_cast<WinForm*>(owner());
    int32_t color = ResolveColor(form ? form->BackColor() : -1);
    QPainter p(this);
    p.fillRect(rect(), QColor(ColorRed(color), ColorGreen(color), ColorBlue(color)));
  }
};
}  // namespace

WinForm::WinForm() = default;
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

// A child form, one with a parent, keeps the default flags. For a top-level form with borderStyle
// 1, systemMenu false and alwaysOnTop true the flags become Window, WindowTitleHint,
// CustomizeWindowHint and WindowStaysOnTopHint.
QWidget* WinForm::NewWidget(QWidget* parent) {
  auto* w = new FormWidget(this, parent);
  if (parent) return w;
  Qt::WindowFlags flags = Qt::Window;
  if (borderStyle == 0) {
    flags |= Qt::FramelessWindowHint;
  } else if (!systemMenu) {
    flags |= Qt::WindowTitleHint | Qt::CustomizeWindowHint;
  }
  if (alwaysOnTop) flags |= Qt::WindowStaysOnTopHint;
  w->setWindowFlags(flags);
  return w;
}

bool FormCreateWindow(WinForm& form) {
  // Widgets need a QApplication; a QCoreApplication or QGuiApplication alone fails here.
  if (form.HasWindow() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  double factor = DpiScaleFactor();
  // Design size 400 x 300 at factor 1.5 gives 600 x 450.
  int width = static_cast<int>(std::lround(form.DesignWidth() * factor));
  int height = static_cast<int>(std::lround(form.DesignHeight() * factor));
  int x = 0, y = 0;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    // In an available area of 1920 x 1040 at 0,0 that puts the window at 660, 295. A window larger
    // than the area gets a negative offset, and with no screen it stays at 0,0.
    x = area.left() + (area.width() - width) / 2;
    y = area.top() + (area.height() - height) / 2;
  }
  return WinControlCreate(form, nullptr, x, y, width, height, 0);
}

bool FormClose(WinForm& form) {
  QWidget* w = form.Widget();
  // No widget counts as already closed.
  if (!w) return true;
  // close runs closeEvent at once, so the window is gone by the next line only if the handlers
  // agreed.
  w->close();
  return !form.HasWindow();
}

void FormRunUntilClosed(const WinForm& form) {
  // Pumps messages and sleeps 1 ms per round until the window is destroyed. The check after
  // pumping avoids one last sleep once the form has closed.
  while (form.HasWindow()) {
    PumpMessages();
    if (!form.HasWindow()) break;
    SleepMs(1);
  }
}

rg_TuPianKuang::rg_TuPianKuang() = default;
rg_TuPianKuang::~rg_TuPianKuang() = default;
