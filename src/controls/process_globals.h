// Process-wide references to the tool's main window: its handle (by which the page-source reader
// and its client address each other) and its object (the owner of title tips and prompts), and
// whether the process is ending.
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

// Set once the process has been told to end (a termination signal): closing boxes then give up
// an edited text without asking, as no one may be there to answer. UI thread.
bool ProcessEnding();
void SetProcessEnding(bool ending);
