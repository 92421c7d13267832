#include "platform/forms.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>
#include <cmath>

#include "platform/dpi.h"

namespace {
// Children that take keys would keep Esc from the form.
class EscFilter : public QObject {
 public:
  explicit EscFilter(QWidget* form) : QObject(form), form_(form) {
    setObjectName(QStringLiteral("pcEscFilter"));
  }

 protected:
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
}  // namespace

bool FormCreateWindow(WinForm& form) {
  if (form.HasWindow() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  double factor = DpiScaleFactor();
  int width = static_cast<int>(std::lround(form.DesignWidth() * factor));
  int height = static_cast<int>(std::lround(form.DesignHeight() * factor));
  int x = 0, y = 0;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    x = area.left() + (area.width() - width) / 2;
    y = area.top() + (area.height() - height) / 2;
  }
  return WinControlCreate(form, nullptr, x, y, width, height, 0);
}

bool FormClose(WinForm& form) {
  QWidget* w = form.Widget();
  if (!w) return true;
  w->close();
  return !form.HasWindow();
}

void FormCloseOnEscape(WinForm& form) {
  QWidget* w = form.Widget();
  // Found by name: the filter class has no meta-object of its own.
  if (!w || w->findChild<QObject*>(QStringLiteral("pcEscFilter"), Qt::FindDirectChildrenOnly))
    return;
  qApp->installEventFilter(new EscFilter(w));
}

rg_TuPianKuang::rg_TuPianKuang() = default;
rg_TuPianKuang::~rg_TuPianKuang() = default;
