#include "platform/top_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/colors.h"
#include "platform/window_p.h"

namespace {
// How long after the first show a late frame from the window manager still corrects the outer
// rectangle asked for before it.
constexpr int kFrameSettleMs = 3000;

void ApplyOuterRect(QWidget* w, const QRect& outer) {
  QRect frame = w->frameGeometry();
  if (frame == outer) return;
  int frameWidth = frame.width() - w->width();
  int frameHeight = frame.height() - w->height();
  w->move(outer.topLeft());
  w->resize(std::max(0, outer.width() - frameWidth), std::max(0, outer.height() - frameHeight));
}

bool FrameKnown(const QWidget* w) { return w->frameGeometry() != w->geometry(); }

ScreenAreaSource& AreaSource() {
  static ScreenAreaSource source;
  return source;
}

// The available area of the screen that holds the rectangle's centre (the primary screen when
// none does); empty without a screen.
QRect AvailableAreaFor(const QRect& outer) {
  if (AreaSource()) {
    int left = 0, top = 0, width = 0, height = 0;
    AreaSource()(left, top, width, height);
    return QRect(left, top, width, height);
  }
  QScreen* screen = QGuiApplication::screenAt(outer.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}
}  // namespace

void SetScreenAreaSource(ScreenAreaSource source) { AreaSource() = std::move(source); }

namespace {
// Room for a frame the window manager has not made yet: a title bar and borders of the usual
// desktops.
constexpr int kFrameAllowanceWidth = 8;
constexpr int kFrameAllowanceHeight = 40;
}  // namespace

double LargestFactorInsideScreen(int designWidth, int designHeight) {
  QRect area = AvailableAreaFor(QRect());
  if (area.isEmpty() || designWidth <= 0 || designHeight <= 0) return 0;
  double across = double(area.width() - kFrameAllowanceWidth) / designWidth;
  double down = double(area.height() - kFrameAllowanceHeight) / designHeight;
  double largest = std::floor(std::min(across, down) * 100) / 100;
  return largest > 0 ? largest : 0;
}

QRect FitOuterRectInside(const QRect& outer, const QRect& area) {
  if (area.isEmpty()) return outer;
  int width = std::min(outer.width(), area.width());
  int height = std::min(outer.height(), area.height());
  int left = std::clamp(outer.left(), area.left(), area.left() + area.width() - width);
  int top = std::clamp(outer.top(), area.top(), area.top() + area.height() - height);
  return QRect(left, top, width, height);
}

class TopWidget : public EventWidget<QWidget> {
 public:
  // The outer rectangle asked for while the frame was unknown: applied when the window is shown,
  // and again once, when the window manager's frame arrives after the show (an X11 manager
  // frames the window only after it is mapped).
  std::optional<QRect> pendingOuter;
  // Set by TopWindowKeepInsideScreen: once the frame is known, the frame is fitted into the
  // screen's available area.
  bool fitWhenFramed = false;

  // Applies what waited for the frame; the waiting ends once the frame is known.
  void SettleFrame() {
    if (!FrameKnown(this)) return;
    if (pendingOuter) {
      QRect outer = *pendingOuter;
      pendingOuter.reset();
      ApplyOuterRect(this, outer);
    }
    if (fitWhenFramed) {
      fitWhenFramed = false;
      if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        QRect frame = frameGeometry();
        ApplyOuterRect(this, FitOuterRectInside(frame, AvailableAreaFor(frame)));
      }
    }
  }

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
    if ((pendingOuter || fitWhenFramed) && isVisible() &&
        (e->type() == QEvent::Move || e->type() == QEvent::Resize ||
         e->type() == QEvent::WindowActivate || e->type() == QEvent::UpdateRequest))
      SettleFrame();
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
    if (pendingOuter && !FrameKnown(this)) ApplyOuterRect(this, *pendingOuter);
    SettleFrame();
    if (pendingOuter || fitWhenFramed) {
      // Without a frame yet, what waits for it is applied when it comes, for a while.
      QPointer<TopWidget> self(this);
      QTimer::singleShot(kFrameSettleMs, this, [self] {
        if (!self) return;
        self->pendingOuter.reset();
        self->fitWhenFramed = false;
      });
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
  QRect area = AvailableAreaFor(QRect());
  if (!area.isEmpty()) {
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
    // Placed at once as well, so that the window never shows at its first place: the position
    // is the frame's (move), the size the client's until the frame is known.
    w->move(outer.topLeft());
    w->resize(outer.size());
    return;
  }
  ApplyOuterRect(w, outer);
}

bool TopWindowClose(rg_TopWindow& window) {
  QWidget* w = window.Widget();
  return w && w->close();
}

void TopWindowKeepInsideScreen(rg_TopWindow& window) {
  auto* w = static_cast<TopWidget*>(window.Widget());
  if (!w || TopWindowShowState(window) == rg_TopWindow::kShowMaximised) return;
  if (w->isVisible()) {
    QRect frame = w->frameGeometry();
    ApplyOuterRect(w, FitOuterRectInside(frame, AvailableAreaFor(frame)));
    return;
  }
  // Before the show the frame is unknown: the rectangle asked for (or the client's, which the
  // frame only enlarges) is fitted now, and the real frame once the window manager has made it.
  QRect outer = w->pendingOuter ? *w->pendingOuter : w->geometry();
  QRect fitted = FitOuterRectInside(outer, AvailableAreaFor(outer));
  if (fitted != outer)
    TopWindowSetOuterRect(window, fitted.left(), fitted.top(), fitted.width(), fitted.height());
  w->fitWhenFramed = true;
}

void TopWindowSetMinimumClientSize(rg_TopWindow& window, int width, int height) {
  QWidget* w = window.Widget();
  if (!w) return;
  // Never more than the screen offers, or the window could not be made to fit.
  QRect area = AvailableAreaFor(w->frameGeometry());
  if (!area.isEmpty()) {
    width = std::min(width, area.width());
    height = std::min(height, area.height());
  }
  w->setMinimumSize(std::max(0, width), std::max(0, height));
}

namespace {
// Fits shown top-level windows into the screen, once on the show and once more when the frame is
// known (under X11 it comes after the window is mapped).
class WindowScreenFit : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* e) override {
    const QEvent::Type type = e->type();
    if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize &&
        type != QEvent::WindowActivate)
      return false;
    auto* w = qobject_cast<QWidget*>(object);
    if (!w || !w->isWindow() || dynamic_cast<TopWidget*>(w)) return false;
    const Qt::WindowType kind = w->windowType();
    if (kind != Qt::Window && kind != Qt::Dialog) return false;
    if (type == QEvent::Show) {
      if (!FrameKnown(w)) {
        waiting_.push_back(w);
        QPointer<QWidget> target(w);
        QTimer::singleShot(kFrameSettleMs, this, [this, target] { Forget(target); });
      }
      Fit(w);
    } else if (FrameKnown(w) && std::find(waiting_.begin(), waiting_.end(), w) != waiting_.end()) {
      Forget(w);
      Fit(w);
    }
    return false;
  }

 private:
  static void Fit(QWidget* w) {
    if (w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
      return;
    QRect frame = w->frameGeometry();
    QRect fitted = FitOuterRectInside(frame, AvailableAreaFor(frame));
    if (fitted != frame) ApplyOuterRect(w, fitted);
  }
  void Forget(QWidget* w) {
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                  [w](const QPointer<QWidget>& p) { return !p || p == w; }),
                   waiting_.end());
  }
  std::vector<QPointer<QWidget>> waiting_;
};

WindowScreenFit* screenFit = nullptr;
}  // namespace

void SetKeepWindowsInsideScreen(bool on) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (on && !screenFit && app) {
    screenFit = new WindowScreenFit;
    screenFit->setParent(app);  // goes with the application
    QObject::connect(screenFit, &QObject::destroyed, [] { screenFit = nullptr; });
    app->installEventFilter(screenFit);
  } else if (!on && screenFit) {
    delete screenFit;  // a deleted filter is taken out of the application's list
    screenFit = nullptr;
  }
}
