#include "platform/top_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <optional>

#include "platform/colors.h"
#include "platform/window_p.h"

namespace {
void ApplyOuterRect(QWidget* w, const QRect& outer) {
  QRect frame = w->frameGeometry();
  if (frame == outer) return;
  int frameWidth = frame.width() - w->width();
  int frameHeight = frame.height() - w->height();
  w->move(outer.topLeft());
  w->resize(std::max(0, outer.width() - frameWidth), std::max(0, outer.height() - frameHeight));
}
}  // namespace

class TopWidget : public EventWidget<QWidget> {
 public:
  // Set while the window has not been shown yet, when its frame is still unknown.
  std::optional<QRect> pendingOuter;

  TopWidget(rg_TopWindow* owner, QWidget* parent) : EventWidget<QWidget>(owner, parent) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  }
  void ShowText(const QString& text) override { setWindowTitle(text); }

 protected:
  void closeEvent(QCloseEvent* e) override {
    auto* window = static_cast<rg_TopWindow*>(owner());
    if (!window) return e->accept();
    DeliveryScope delivery;
    if (window->closing.Raise(*window) != 0)
      e->ignore();
    else
      e->accept();
  }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::WindowActivate) {
      auto* window = static_cast<rg_TopWindow*>(owner());
      if (window && !window->activated_) {
        window->activated_ = true;
        DeliveryScope delivery;
        window->firstActivation.Raise(*window);
      }
    }
    return EventWidget<QWidget>::event(e);
  }
  void showEvent(QShowEvent* e) override {
    QWidget::showEvent(e);
    if (pendingOuter) {
      // The frame is known now: the outer rectangle asked for before the first show.
      QRect outer = *pendingOuter;
      pendingOuter.reset();
      ApplyOuterRect(this, outer);
    }
    if (!e->spontaneous()) WindowEvents::ContainerShown(this, true);
  }
  void hideEvent(QHideEvent* e) override {
    QWidget::hideEvent(e);
    if (!e->spontaneous()) WindowEvents::ContainerShown(this, false);
  }
  void paintEvent(QPaintEvent*) override {
    auto* window = static_cast<rg_TopWindow*>(owner());
    int32_t color = ResolveColor(window ? window->BackColor() : kColorButtonFace);
    QPainter p(this);
    p.fillRect(rect(), QColor(ColorRed(color), ColorGreen(color), ColorBlue(color)));
  }
};

rg_TopWindow::rg_TopWindow() = default;
rg_TopWindow::~rg_TopWindow() = default;

QWidget* rg_TopWindow::NewWidget(QWidget* parent) { return new TopWidget(this, parent); }

void rg_TopWindow::WindowCreated() {
  std::weak_ptr<void> alive = LifeGuard();
  rg_ZuJianBuJuQi::WindowCreated();
  if (alive.expired() || !Widget()) return;
  if (showState_ == kShowMaximised) Widget()->setWindowState(Qt::WindowMaximized);
}

bool TopWindowCreate(rg_TopWindow& window, int clientWidth, int clientHeight) {
  if (clientWidth <= 0) clientWidth = window.DesignWidth();
  if (clientHeight <= 0) clientHeight = window.DesignHeight();
  int x = 0, y = 0;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    x = area.left() + std::max(0, (area.width() - clientWidth) / 2);
    y = area.top() + std::max(0, (area.height() - clientHeight) / 2);
  }
  return WinControlCreate(window, nullptr, x, y, clientWidth, clientHeight, 0);
}

int TopWindowShowState(const rg_TopWindow& window) {
  QWidget* w = window.Widget();
  if (!w) return window.showState_;
  if (w->isMinimized()) return rg_TopWindow::kShowMinimised;
  if (w->isMaximized() || (w->windowState() & Qt::WindowMaximized))
    return rg_TopWindow::kShowMaximised;
  return rg_TopWindow::kShowNormal;
}

void TopWindowSetShowState(rg_TopWindow& window, int state) {
  window.showState_ = state;
  QWidget* w = window.Widget();
  if (!w) return;
  if (state == rg_TopWindow::kShowMaximised) {
    w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
  } else if (state == rg_TopWindow::kShowMinimised) {
    if (w->isVisible()) w->setWindowState(w->windowState() | Qt::WindowMinimized);
  }
}

void TopWindowGetOuterRect(const rg_TopWindow& window, int& left, int& top, int& width,
                           int& height) {
  left = top = width = height = 0;
  QWidget* w = window.Widget();
  if (!w) return;
  QRect r = w->frameGeometry();
  left = r.left();
  top = r.top();
  width = r.width();
  height = r.height();
}

void TopWindowSetOuterRect(rg_TopWindow& window, int left, int top, int width, int height) {
  auto* w = static_cast<TopWidget*>(window.Widget());
  if (!w) return;
  QRect outer(left, top, std::max(0, width), std::max(0, height));
  if (!w->isVisible()) {
    w->pendingOuter = outer;
    // Placed at once as well, so that the window never shows at its first place.
    w->setGeometry(outer);
    return;
  }
  ApplyOuterRect(w, outer);
}

bool TopWindowClose(rg_TopWindow& window) {
  QWidget* w = window.Widget();
  return w && w->close();
}
