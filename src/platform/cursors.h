// The mouse cursor shown over a window: the system's standard cursors by their Windows ids.
#pragma once

class WinControl;

enum : int { kCursorArrow = 32512, kCursorSizeWestEast = 32644 };

// UI thread. Unknown ids show the arrow.
void WindowSetCursorShape(WinControl& control, int cursorId);
// The id last set (the arrow when none was).
int WindowGetCursorShape(const WinControl& control);
