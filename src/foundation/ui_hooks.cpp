/*
 * Keeps both window hooks in function-local statics guarded by one mutex. The setters replace a
 * hook under that lock. The callers copy the hook under the lock and call the copy only after
 * releasing it.
 */
#include "foundation/ui_hooks.h"

#include <mutex>

namespace {

// Function-local statics are built on first use, so the lock and the hooks exist whenever any of
// these functions runs, whatever order the files' statics are initialized in.
std::mutex& HookLock() {
  static std::mutex lock;
  return lock;
}
TitleTipHook& TipHook() {
  static TitleTipHook hook;
  return hook;
}
MainWindowCreatedHook& CreatedHook() {
  static MainWindowCreatedHook hook;
  return hook;
}

}  // namespace

void SetTitleCountdownTipHook(TitleTipHook hook) {
  std::lock_guard<std::mutex> guard(HookLock());
  TipHook() = std::move(hook);
}

void SetMainWindowCreatedHook(MainWindowCreatedHook hook) {
  std::lock_guard<std::mutex> guard(HookLock());
  CreatedHook() = std::move(hook);
}

void CallShowTitleCountdownTip(const std::u16string& tip, const std::u16string& waitText) {
  TitleTipHook hook;
  {
    // Called outside the lock: the hook may take the window's own locks.
    std::lock_guard<std::mutex> guard(HookLock());
    hook = TipHook();
  }
  if (hook) hook(tip, waitText);
}

bool MainWindowCreated() {
  MainWindowCreatedHook hook;
  {
    std::lock_guard<std::mutex> guard(HookLock());
    hook = CreatedHook();
  }
  return hook ? hook() : false;
}
