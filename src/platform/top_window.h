// The top-level window of a program: a container in a resizable frame with minimise and maximise
// boxes, a show state, a closing query and a first-activation event.
#pragma once

#include <atomic>
#include <functional>

class QRect;

#include "platform/window.h"

// A top-level window.
class rg_TopWindow : public rg_ZuJianBuJuQi {
 public:
  // Show states as the system stores them.
  enum : int { kShowNormal = 0, kShowCentred = 1, kShowMinimised = 2, kShowMaximised = 3 };

  rg_TopWindow();
  ~rg_TopWindow() override;

  // Raised when the user or the program asks the window to close; a non-zero result keeps it
  // open.
  EventSlot<rg_TopWindow&> closing;
  // Raised once, the first time the window becomes the active window.
  EventSlot<rg_TopWindow&> firstActivation;

 protected:
  QWidget* NewWidget(QWidget* parent) override;
  // After the children and the created event: a stored maximised state takes effect when the
  // window is shown.
  void WindowCreated() override;

 private:
  friend int TopWindowShowState(const rg_TopWindow&);
  friend void TopWindowSetShowState(rg_TopWindow&, int);
  friend class TopWidget;
  std::atomic<int> showState_{kShowCentred};
  bool activated_ = false;
};

// Gives the available area (left, top, width, height) of the screen in place of the screens the
// window system reports, for tests; null restores them. UI thread.
using ScreenAreaSource = std::function<void(int& left, int& top, int& width, int& height)>;
void SetScreenAreaSource(ScreenAreaSource source);

// The rectangle moved and, when larger, shrunk to lie inside the area (an empty area: unchanged).
QRect FitOuterRectInside(const QRect& outer, const QRect& area);

// Creates the window at the client size (the design size when 0), centred on the primary screen,
// and shows it in its show state. False when it has a window already or there is no application.
bool TopWindowCreate(rg_TopWindow& window, int clientWidth, int clientHeight);
// 2 minimised, 3 maximised, else 0; the stored state while there is no window.
int TopWindowShowState(const rg_TopWindow& window);
// Stores the state; maximised or minimised is applied at once when the window is visible.
void TopWindowSetShowState(rg_TopWindow& window, int state);
// The outer (frame) rectangle in screen coordinates: left, top, width, height; all 0 without a
// window.
void TopWindowGetOuterRect(const rg_TopWindow& window, int& left, int& top, int& width,
                           int& height);
// Moves and sizes the frame; an unchanged rectangle does nothing.
void TopWindowSetOuterRect(rg_TopWindow& window, int left, int top, int width, int height);
// Keeps the window's outer rectangle inside the available area of its screen, shrinking it when it
// is larger, so that its title bar and edges can be reached. Before the first show it also fits
// the frame once the window manager has made it. A maximised window is left alone.
void TopWindowKeepInsideScreen(rg_TopWindow& window);
// The smallest client size the user can size the window to, at most the screen's available area.
void TopWindowSetMinimumClientSize(rg_TopWindow& window, int width, int height);
// Asks the window to close, as the close box does (the closing event may keep it open). True when
// it closed.
bool TopWindowClose(rg_TopWindow& window);
