/*
 * Routes each desktop request to a test replacement if one is set, else to the installed desktop
 * services, else to a fallback kept by the process. The replacements and the installed services
 * are globals under one lock. Each call copies the function it needs under that lock and calls the
 * copy outside it, so a handler may call back into these functions without deadlock. Notices have
 * their own lock and queue, apart from the sources.
 */
#include "platform/core/desktop.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {
std::mutex sourceLock;
MessageBoxHandler messageBoxHandler;
std::function<ScreenPoint()> cursorSource;
std::function<bool(int)> keySource;
std::function<int64_t()> clockSource;
// Whether a test replaced the clock: the clock is read on every transfer's progress and every
// wait, and without a replacement it needs neither the lock nor a copy of the source.
std::atomic<bool> clockReplaced{false};
DesktopServices services;
// The clipboard of a process without a desktop: what it set is what it reads back.
std::u16string localClipboard;

// Returns a snapshot taken under the source lock, so a setter on another thread cannot change the
// value while the caller uses it.
template <typename T>
T Copy(const T& value) {
  std::lock_guard<std::mutex> lock(sourceLock);
  return value;
}
}  // namespace

void SetDesktopServices(DesktopServices installed) {
  std::lock_guard<std::mutex> lock(sourceLock);
  services = std::move(installed);
}

DesktopServices InstalledDesktopServices() { return Copy(services); }

int ShowMessageBox(const std::u16string& text, int flags, const std::u16string& caption,
                   WindowHandle owner) {
  // The test handler is looked at first: while it is set, the installed box is never reached.
  MessageBoxHandler handler = Copy(messageBoxHandler);
  if (handler) return handler(text, flags, caption, owner);
  MessageBoxHandler box = Copy(services.messageBox);
  return box ? box(text, flags, caption, owner) : 0;
}

namespace {
struct HeldNotice {
  std::u16string text;
  int flags;
  std::u16string caption;
};
std::mutex noticeLock;
bool noticesHeld = false;
std::vector<HeldNotice> heldNotices;
}  // namespace

void ShowNotice(const std::u16string& text, int flags, const std::u16string& caption) {
  {
    std::lock_guard<std::mutex> lock(noticeLock);
    // The hold flag is checked and the notice queued under the notice lock, but a box is shown
    // outside it, so a box that blocks never holds the lock.
    if (noticesHeld) {
      heldNotices.push_back({text, flags, caption});
      return;
    }
  }
  ShowMessageBox(text, flags, caption);
}

void HoldNotices() {
  std::lock_guard<std::mutex> lock(noticeLock);
  noticesHeld = true;
}

void ReleaseNotices() {
  std::vector<HeldNotice> notices;
  {
    std::lock_guard<std::mutex> lock(noticeLock);
    noticesHeld = false;
    // Swapping under the lock empties the queue at once. A notice raised while these boxes are up
    // is shown directly, because holding is already off.
    notices.swap(heldNotices);
  }
  for (const HeldNotice& notice : notices)
    ShowMessageBox(notice.text, notice.flags, notice.caption);
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(sourceLock);
  messageBoxHandler = std::move(handler);
}

std::u16string ClipboardGetText() {
  auto get = Copy(services.clipboardGet);
  if (get) return get();
  return Copy(localClipboard);
}

void ClipboardSetText(const std::u16string& text) {
  auto set = Copy(services.clipboardSet);
  if (set) return set(text);
  std::lock_guard<std::mutex> lock(sourceLock);
  localClipboard = text;
}

bool ClipboardHasText() {
  auto has = Copy(services.clipboardHasText);
  if (has) return has();
  return true;  // the process's own clipboard always holds a text
}

ScreenPoint CursorScreenPos() {
  auto source = Copy(cursorSource);
  if (source) return source();
  auto pos = Copy(services.cursorPos);
  return pos ? pos() : ScreenPoint{};
}

void SetCursorSource(std::function<ScreenPoint()> source) {
  std::lock_guard<std::mutex> lock(sourceLock);
  cursorSource = std::move(source);
}

bool AsyncKeyDown(int virtualKey) {
  auto source = Copy(keySource);
  if (source) return source(virtualKey);
  auto down = Copy(services.keyDown);
  // An empty key service gives false, so no key reads as down.
  return down && down(virtualKey);
}

void SetKeyStateSource(std::function<bool(int)> source) {
  std::lock_guard<std::mutex> lock(sourceLock);
  keySource = std::move(source);
}

bool OpenWithDesktop(const std::u16string& encodedUrl) {
  auto open = Copy(services.open);
  return open && open(encodedUrl);
}

uint64_t TickCount64() {
  // Without a replacement this path takes no lock. With one, the source is still copied under the
  // lock; if it was cleared meanwhile, the copy is empty and the real clock is read.
  if (clockReplaced.load(std::memory_order_acquire)) {
    auto source = Copy(clockSource);
    if (source) return static_cast<uint64_t>(source());
  }
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Keeps the low 32 bits of the 64-bit count, so the value wraps every 2^32 ms, about 49.7 days.
uint32_t TickCount() { return static_cast<uint32_t>(TickCount64()); }

int64_t UnixTimeMs() {
  if (clockReplaced.load(std::memory_order_acquire)) {
    auto source = Copy(clockSource);
    if (source) return source();
  }
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void SetClockSource(std::function<int64_t()> unixMs) {
  std::lock_guard<std::mutex> lock(sourceLock);
  // The flag is set under the lock together with the source. An empty function clears it, so later
  // reads skip the lock again.
  clockReplaced.store(static_cast<bool>(unixMs), std::memory_order_release);
  clockSource = std::move(unixMs);
}

void SleepMs(int milliseconds) {
  // Zero or negative waits return at once without sleeping.
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
