/*
 * Provides message boxes, the clipboard, the cursor position, key state and tick counts through Qt
 * and the steady clock. A handler or source installed for the message box, cursor, keys or ticks
 * replaces the Qt path. Each call copies that function under one lock and runs it outside the
 * lock. Clipboard reads need the UI thread, and a message box asked for on a worker is posted
 * there.
 */
#include "platform/desktop.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/input_state_p.h"
#include "platform/runtime.h"
#include "platform/ui_thread.h"
#include "platform/window.h"

namespace {
std::mutex sourceLock;
MessageBoxHandler messageBoxHandler;
std::function<ScreenPoint()> cursorSource;
std::function<bool(int)> keySource;
std::function<uint64_t()> tickSource;

// Takes the copy under sourceLock, so a setter on another thread cannot replace the function while
// it runs.
template <typename T>
T Copy(const T& value) {
  std::lock_guard<std::mutex> lock(sourceLock);
  return value;
}

QString ToQ(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QWidget* OwnerWidget(WindowHandle owner) {
  if (owner == kNoOwnerWindow) return nullptr;
  // Owner 0 means the application's main window; kNoOwnerWindow gives a box with no parent.
  if (owner == 0) owner = AppMainWindow();
  WinControl* control = ControlFromHandle(owner);
  return control ? control->Widget() : nullptr;
}

int RunMessageBox(const std::u16string& text, int flags, const std::u16string& caption,
                  WindowHandle owner) {
  // Without a widget application no box can be shown, so the answer is 0.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
  QMessageBox box(OwnerWidget(owner));
  box.setWindowTitle(ToQ(caption));
  box.setText(ToQ(text));
  // Bits 4..7 choose the icon and bits 0..3 the buttons; unknown values give no icon and OK alone.
  switch (flags & 0xF0) {
    case kMbIconError:
      box.setIcon(QMessageBox::Critical);
      break;
    case kMbIconQuestion:
      box.setIcon(QMessageBox::Question);
      break;
    case kMbIconExclamation:
      box.setIcon(QMessageBox::Warning);
      break;
    case kMbIconInformation:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      break;
  }
  struct Choice {
    QMessageBox::StandardButton button;
    int result;
  };
  std::vector<Choice> choices;
  switch (flags & 0xF) {
    case kMbOkCancel:
      choices = {{QMessageBox::Ok, kIdOk}, {QMessageBox::Cancel, kIdCancel}};
      break;
    case kMbYesNoCancel:
      choices = {
          {QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}, {QMessageBox::Cancel, kIdCancel}};
      break;
    case kMbYesNo:
      choices = {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}};
      break;
    default:
      choices = {{QMessageBox::Ok, kIdOk}};
      break;
  }
  QMessageBox::StandardButtons buttons;
  for (const Choice& c : choices) buttons |= c.button;
  box.setStandardButtons(buttons);
  int pressed = box.exec();
  for (const Choice& c : choices)
    if (pressed == c.button) return c.result;
  // Closed with Esc or the title bar: Cancel where there is one, else the only answer.
  for (const Choice& c : choices)
    if (c.result == kIdCancel) return kIdCancel;
  // For Yes/No, which has no Cancel, this gives 0; every other button set gives kIdOk.
  return (flags & 0xF) == kMbYesNo ? 0 : kIdOk;
}
}  // namespace

int ShowMessageBox(const std::u16string& text, int flags, const std::u16string& caption,
                   WindowHandle owner) {
  // An installed handler answers on any thread, before the UI-thread check.
  MessageBoxHandler handler = Copy(messageBoxHandler);
  if (handler) return handler(text, flags, caption, owner);
  if (!IsUiThread()) {
    // A worker never waits for the user: the box is shown by the UI thread on its own.
    RunOnUiThread([text, flags, caption, owner] { RunMessageBox(text, flags, caption, owner); });
    // The worker gets 0, not the user's answer, which it never learns.
    return 0;
  }
  return RunMessageBox(text, flags, caption, owner);
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(sourceLock);
  messageBoxHandler = std::move(handler);
}

std::u16string ClipboardGetText() {
  // Off the UI thread, or without a GUI application, the clipboard reads as empty.
  if (!IsUiThread() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
  QString text = QGuiApplication::clipboard()->text();
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<size_t>(text.size()));
}

void ClipboardSetText(const std::u16string& text) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  // The lambda holds its own copy of the text, so a caller off the UI thread may free its string
  // at once.
  RunOnUiThread([text] { QGuiApplication::clipboard()->setText(ToQ(text)); });
}

bool ClipboardHasText() {
  if (!IsUiThread() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasText();
}

ScreenPoint CursorScreenPos() {
  auto source = Copy(cursorSource);
  if (source) return source();
  // Without a source or a GUI application the position is a default ScreenPoint.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
  QPoint p = QCursor::pos();
  return {p.x(), p.y()};
}

void SetCursorSource(std::function<ScreenPoint()> source) {
  std::lock_guard<std::mutex> lock(sourceLock);
  cursorSource = std::move(source);
}

bool AsyncKeyDown(int virtualKey) {
  auto source = Copy(keySource);
  if (source) return source(virtualKey);
  // Without an installed source, the answer comes from the key state the platform tracks itself.
  return TrackedKeyDown(virtualKey);
}

void SetKeyStateSource(std::function<bool(int)> source) {
  std::lock_guard<std::mutex> lock(sourceLock);
  keySource = std::move(source);
}

uint64_t TickCount64() {
  auto source = Copy(tickSource);
  if (source) return source();
  using namespace std::chrono;
  // Milliseconds of the steady clock, whose epoch is unspecified, so only differences between
  // readings mean anything.
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Keeps the low 32 bits: 2^32 ms wraps after about 49.7 days.
uint32_t TickCount() { return static_cast<uint32_t>(TickCount64()); }

void SetTickSource(std::function<uint64_t()> source) {
  std::lock_guard<std::mutex> lock(sourceLock);
  tickSource = std::move(source);
}

void SleepMs(int milliseconds) {
  // Zero or negative waits return at once without yielding.
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
