/*
 * Runs work on the UI thread. RunOnUiThread runs a function at once when the caller is on the UI
 * thread or no application exists; otherwise it queues the function on the application object.
 * PostToUiThreadOnce merges requests by key. pendingPosts keeps the latest function and guard for
 * each key, and postOrder keeps the order in which keys first arrived. A single queued
 * RunPendingUiPosts then runs them in that order, skipping any whose guard has expired.
 */
#include "platform/ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <deque>
#include <map>
#include <mutex>

#include "platform/runtime.h"

namespace {
struct PendingPost {
  std::weak_ptr<void> guard;
  std::function<void()> fn;
};

std::mutex postLock;
std::map<const void*, PendingPost> pendingPosts;
std::deque<const void*> postOrder;
bool drainScheduled = false;

bool RunsHere() { return !QCoreApplication::instance() || IsUiThread(); }
}  // namespace

void RunOnUiThread(std::function<void()> fn) {
  if (!fn) return;
  if (RunsHere()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

void PostToUiThreadOnce(const void* key, std::weak_ptr<void> guard, std::function<void()> fn) {
  if (!fn) return;
  if (RunsHere()) {
    {
      // A request of another thread still waiting for the same key is now out of date.
      std::lock_guard<std::mutex> lock(postLock);
      pendingPosts.erase(key);
    }
    if (!guard.expired()) fn();
    return;
  }
  std::lock_guard<std::mutex> lock(postLock);
  auto found = pendingPosts.find(key);
  if (found != pendingPosts.end()) {
    // A newer request for a key that is still waiting replaces its function and guard but keeps
    // the key's place in postOrder, so the last value wins.
    found->second = PendingPost{std::move(guard), std::move(fn)};
  } else {
    pendingPosts.emplace(key, PendingPost{std::move(guard), std::move(fn)});
    postOrder.push_back(key);
  }
  if (!drainScheduled) {
    drainScheduled = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { RunPendingUiPosts(); }, Qt::QueuedConnection);
  }
}

void RunPendingUiPosts() {
  std::deque<const void*> order;
  std::map<const void*, PendingPost> posts;
  {
    std::lock_guard<std::mutex> lock(postLock);
    order.swap(postOrder);
    posts.swap(pendingPosts);
    drainScheduled = false;
  }
  for (const void* key : order) {
    auto found = posts.find(key);
    // A key in the order can be missing from the map: a UI-thread call for the same key erased it
    // after it was queued.
    if (found == posts.end()) continue;
    // The guard is held while fn runs so that its object cannot go in between.
    std::shared_ptr<void> alive = found->second.guard.lock();
    if (alive) found->second.fn();
  }
}
