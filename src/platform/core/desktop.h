// Desktop services the system asks of the platform: message boxes, the clipboard, the cursor and
// key state, opening with the desktop, tick counts and sleeping. This part belongs to the platform
// core: the window side fills in the desktop services at start-up (SetDesktopServices), so that
// code below the window layer reaches them without loading any GUI library. The message box,
// cursor, key and clock sources can be replaced (tests); an empty function restores the real one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/window_handle.h"

// Message box flags and results with their Windows values.
enum : int {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbYesNoCancel = 0x3,
  kMbYesNo = 0x4,
  kMbIconError = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconExclamation = 0x30,
  kMbIconInformation = 0x40,
};
enum : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };
// An owner value that asks for a box without owner (0 means the application's main window).
constexpr WindowHandle kNoOwnerWindow = 0xFFFFFFFFu;

// Shows a modal box on the UI thread and returns the button pressed (kIdOk ...). Called on another
// thread it queues the box for the UI thread and returns 0 at once: a worker never waits for it.
int ShowMessageBox(const std::u16string& text, int flags, const std::u16string& caption,
                   WindowHandle owner = 0);
// A notice (a box with only OK, nothing waits for its answer). While notices are held it is kept
// and shown when they are released, in the order they came: start-up holds them until the main
// window is shown, so that no notice appears alone on an empty screen before it.
void ShowNotice(const std::u16string& text, int flags, const std::u16string& caption);
void HoldNotices();
void ReleaseNotices();
// Replaces the box (tests): the handler answers in its place, on the calling thread.
using MessageBoxHandler = std::function<int(const std::u16string& text, int flags,
                                            const std::u16string& caption, WindowHandle owner)>;
void SetMessageBoxHandler(MessageBoxHandler handler);

// Clipboard text (UI thread; elsewhere the get gives empty and the set is queued).
std::u16string ClipboardGetText();
void ClipboardSetText(const std::u16string& text);
// True when the clipboard holds text (possibly empty); false when it holds none or cannot be read.
bool ClipboardHasText();

// Screen position of the mouse cursor.
struct ScreenPoint {
  int x = 0;
  int y = 0;
};
ScreenPoint CursorScreenPos();
void SetCursorSource(std::function<ScreenPoint()> source);

// The asynchronous state of a Windows virtual key: 1 (left), 2 (right) and 4 (middle) mouse
// buttons, 16 Shift, 17 Ctrl, 18 Alt, and keys pressed in the program's windows.
bool AsyncKeyDown(int virtualKey);
void SetKeyStateSource(std::function<bool(int virtualKey)> source);

// Milliseconds of a steady clock (the system's GetTickCount64; 32-bit form wraps).
uint64_t TickCount64();
uint32_t TickCount();
// Milliseconds since 1970-01-01 00:00 UTC: the wall clock that local times are read from.
int64_t UnixTimeMs();
// The system's one clock seam (tests): a fake wall clock in Unix milliseconds. While it is set it
// also gives the tick count, so a test moves every clock of the system at once; an empty function
// restores the real clocks. Any thread.
void SetClockSource(std::function<int64_t()> unixMs);

// Blocks the calling thread (the system's Sleep).
void SleepMs(int milliseconds);

// Hands a URL in its fully encoded form (http, https or file) to the desktop's default
// application; false when that fails or no desktop is installed.
bool OpenWithDesktop(const std::u16string& encodedUrl);

// What the window side provides. Until it is installed (and in programs without a user interface)
// a message box answers 0 at once, the clipboard is a text kept by the process, the cursor is at
// (0, 0), no key is down and nothing can be opened with the desktop. Any member may be empty.
struct DesktopServices {
  MessageBoxHandler messageBox;  // called on the thread that asks; it queues off the UI thread
  std::function<std::u16string()> clipboardGet;
  std::function<void(const std::u16string&)> clipboardSet;
  std::function<bool()> clipboardHasText;
  std::function<ScreenPoint()> cursorPos;
  std::function<bool(int virtualKey)> keyDown;
  std::function<bool(const std::u16string& encodedUrl)> open;
};
// Installs (or, with an empty value, removes) the desktop services. Any thread.
void SetDesktopServices(DesktopServices services);
// What is installed now (tests put it back after standing in for the desktop).
DesktopServices InstalledDesktopServices();
