// What the popup forms ask of the window layer beyond forms.h: being told when the form stops
// being the active window, making it active, the primary screen's size, the hand cursor and a
// label's thin border. UI thread.
#pragma once

#include <functional>
#include <memory>

class WinControl;
class rg_label7;

// Calls onDeactivated each time the component's top-level window stops being the active window
// (another window of the program, or another program, was activated), for as long as the
// returned handle is kept. Null without a window.
std::shared_ptr<void> WindowWatchDeactivation(WinControl& control,
                                              std::function<void()> onDeactivated);
// Raises the top-level window and makes it the active window.
void WindowActivate(WinControl& control);

// The primary screen's size in pixels (SM_CXSCREEN, SM_CYSCREEN); 0 x 0 without a screen.
struct ScreenSize {
  int width = 0;
  int height = 0;
};
ScreenSize PrimaryScreenSize();

// A hand cursor over the component (paste and copy labels). After creation.
void WindowSetHandCursor(WinControl& control);
// A one-pixel frame around the label. After creation.
void LabelSetThinBorder(rg_label7& label);
