// Placement operations beyond moving: re-parenting a component's window, changing only its
// height, and taking the frame off a window that another component hosts. UI thread.
#pragma once

#include <functional>

class QObject;
class WinControl;

// Moves the component's window into parent's window (SetParent), keeping its place, size and
// visibility. False when either has no window.
bool WindowSetParent(WinControl& control, WinControl& parent);
// True when the component's window is a child of parent's window.
bool WindowParentIs(const WinControl& control, const WinControl& parent);
// A new outer height; the position and width stay (SetWindowPos without move).
void WindowSetHeight(WinControl& control, int height);
// True for a top-level window (a form).
bool WindowIsTopLevel(const WinControl& control);
// Takes the border and the sunken, static or dialog frame off the window (the hosted page shows
// no frame of its own).
void WindowRemoveFrameStyles(WinControl& control);
// Paints the window at once from what it shows, without waiting for the event loop (a caption
// that must be seen while the UI thread is busy).
void WindowUpdateNow(WinControl& control);

// True while the top-level window holding the control can be seen: shown, not minimised, and
// exposed by the window system (unexposed also when a window manager reports it fully covered).
bool WindowCanBeSeen(const WinControl& control);

// Calls changed(seen) each time WindowCanBeSeen of the control turns, from the window events that
// turn it (show, hide, minimise, restore, expose); nothing while the control has no window or is
// gone. UI thread; the call stops with the watch.
class WindowSeenWatch {
 public:
  WindowSeenWatch(const WinControl& control, std::function<void(bool seen)> changed);
  ~WindowSeenWatch();
  WindowSeenWatch(const WindowSeenWatch&) = delete;
  WindowSeenWatch& operator=(const WindowSeenWatch&) = delete;

 private:
  QObject* filter_ = nullptr;
};
