// Process-wide references to the tool's main window: its handle (by which the page-source reader
// and its client address each other) and its object (the owner of title tips and prompts).
#pragma once

#include "platform/core/window_handle.h"

class WinControl;

// The tool's main window handle: set by the main window when it is created (tool role) or from
// the command line (reader role). 0 until then. Any thread.
WindowHandle MainWindowHandle();
void SetMainWindowHandle(WindowHandle handle);

// The main window object; null until it is created. UI thread.
WinControl* MainWindowObject();
void SetMainWindowObject(WinControl* window);
