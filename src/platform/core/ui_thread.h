// Handing work to the UI thread. Qt widgets are touched there only; what other threads change is
// kept under the owner's lock and the screen update is posted here.
#pragma once

#include <functional>
#include <memory>

// Runs fn at once on the UI thread (or when no application exists); queues it from other threads.
void RunOnUiThread(std::function<void()> fn);

// Queues fn for the UI thread under key; a request with the same key that has not run yet is
// replaced (the last wins), so repeated requests run once. fn is skipped when guard has expired by
// then. On the UI thread itself (or without an application) fn runs at once.
void PostToUiThreadOnce(const void* key, std::weak_ptr<void> guard, std::function<void()> fn);

// Runs what is queued for the UI thread now (UI thread only; tests and the message pump).
void RunPendingUiPosts();

// The cheap runtime half of "widgets on the UI thread only": true on the UI thread and wherever no
// application object exists (no widget can exist then either).
bool OnUiThreadOrWithoutApp();

// Where a call came from, filled in at the caller by the compiler's built-ins. g++ and clang both
// have them, whereas clang 14 over libstdc++ 12 (the fuzz build) cannot compile
// std::source_location.
struct CallSite {
  const char* file;
  unsigned line;
  const char* function;
  static constexpr CallSite Here(const char* file = __builtin_FILE(),
                                 unsigned line = __builtin_LINE(),
                                 const char* function = __builtin_FUNCTION()) {
    return {file, line, function};
  }
};

// Stops the process with the caller's name when a thread other than the UI thread calls a
// UI-thread-only function. It costs one compare and stays on in every build: a widget touched from
// a worker is undefined behaviour in Qt, found at the first wrong call rather than as a rare crash.
[[noreturn]] void FailOffUiThread(const CallSite& where);
inline void AssertUiThread(const CallSite& where = CallSite::Here()) {
  if (!OnUiThreadOrWithoutApp()) FailOffUiThread(where);
}
