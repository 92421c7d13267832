// Drops of local files onto a component's window. The handler receives the dropped paths in the
// order the desktop reports them; drops that carry no local file are refused.
#pragma once

#include <functional>
#include <string>
#include <vector>

class WinControl;

using FileDropHandler = std::function<void(const std::vector<std::u16string>& paths)>;
// Makes the component's window accept file drops (UI thread; false without a window). A second
// call replaces the handler. The handler goes with the window.
bool WindowAcceptFileDrops(WinControl& control, FileDropHandler handler);
// Stops accepting drops on the window.
void WindowRefuseFileDrops(WinControl& control);
// Called when the window the drops were accepted on is destroyed (once, UI thread).
void WindowOnFileDropsGone(WinControl& control, std::function<void()> gone);
// Delivers a drop of the paths onto the window as the desktop would (tests). False when the
// window does not take it.
bool SimulateFileDrop(WinControl& control, const std::vector<std::u16string>& paths);
