/*
 * Holds three process-wide values behind getters and setters: the main window handle in an atomic
 * so any thread may read it, and the window object and ending flag as plain variables.
 */
#include "controls/process_globals.h"

#include <atomic>

namespace {
std::atomic<WindowHandle> mainWindowHandle{0};
WinControl* mainWindowObject = nullptr;
bool processEnding = false;
}  // namespace

WindowHandle MainWindowHandle() { return mainWindowHandle.load(); }
void SetMainWindowHandle(WindowHandle handle) { mainWindowHandle = handle; }
WinControl* MainWindowObject() { return mainWindowObject; }
void SetMainWindowObject(WinControl* window) { mainWindowObject = window; }
bool ProcessEnding() { return processEnding; }
void SetProcessEnding(bool ending) { processEnding = ending; }
