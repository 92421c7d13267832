#include "controls/process_globals.h"

#include <atomic>

namespace {
std::atomic<WindowHandle> mainWindowHandle{0};
WinControl* mainWindowObject = nullptr;
}  // namespace

WindowHandle MainWindowHandle() { return mainWindowHandle.load(); }
void SetMainWindowHandle(WindowHandle handle) { mainWindowHandle = handle; }
WinControl* MainWindowObject() { return mainWindowObject; }
void SetMainWindowObject(WinControl* window) { mainWindowObject = window; }
