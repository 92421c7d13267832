// Handing work to the UI thread. Qt widgets are touched there only; what other threads change is
// kept under the owner's lock and the screen update is posted here.
#pragma once

#include <functional>
#include <memory>
#include <source_location>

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

// Stops the process with the caller's name when a thread other than the UI thread calls a
// UI-thread-only function. It costs one compare and stays on in every build: a widget touched from
// a worker is undefined behaviour in Qt, found at the first wrong call rather than as a rare crash.
[[noreturn]] void FailOffUiThread(const std::source_location& where);
inline void AssertUiThread(const std::source_location& where = std::source_location::current()) {
  if (!OnUiThreadOrWithoutApp()) FailOffUiThread(where);
}
