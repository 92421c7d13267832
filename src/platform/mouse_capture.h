// Mouse capture and leave notices for controls that follow the cursor themselves: a drag keeps the
// mouse while the button is held, and where the window system does not report the global cursor
// (Wayland) a control learns of the mouse leaving from the window's leave event instead.
#pragma once

#include <functional>
#include <memory>

class WinControl;

// Sends every mouse event to the component until released (a drag that leaves the window). UI
// thread; nothing happens without a window.
void WindowCaptureMouse(WinControl& control);
void WindowReleaseMouse(WinControl& control);

// False where the platform knows the cursor only while it is over the program's windows.
bool PlatformReportsGlobalCursor();

// Calls onLeave on the UI thread each time the mouse leaves the component's window, for as long as
// the returned handle is kept. Null without a window.
std::shared_ptr<void> WindowWatchLeave(WinControl& control, std::function<void()> onLeave);
