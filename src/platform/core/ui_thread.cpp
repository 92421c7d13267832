#include "platform/core/ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

#include "platform/core/runtime.h"

namespace {
struct PendingPost {
  std::weak_ptr<void> guard;
  std::function<void()> fn;
};

std::mutex postLock;
std::map<const void*, PendingPost> pendingPosts;
std::deque<const void*> postOrder;
bool drainScheduled = false;

std::mutex runLock;
std::deque<std::function<void()>> runQueue;

bool RunsHere() { return !QCoreApplication::instance() || IsUiThread(); }
}  // namespace

bool OnUiThreadOrWithoutApp() { return RunsHere(); }

void FailOffUiThread(const CallSite& where) {
  std::fprintf(stderr, "%s:%u: %s called off the UI thread\n", where.file, where.line,
               where.function);
  std::fflush(stderr);
  std::abort();
}

void RunOnUiThread(std::function<void()> fn) {
  if (!fn) return;
  if (RunsHere()) {
    fn();
    return;
  }
  // The call waits in a queue of our own rather than inside Qt's event: the lock that hands it
  // over is then one that thread checkers see, and what the caller wrote before is ordered with
  // what the call reads. Qt keeps posted events in order, so each event runs the oldest call.
  {
    std::lock_guard<std::mutex> lock(runLock);
    runQueue.push_back(std::move(fn));
  }
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [] {
        std::function<void()> next;
        {
          std::lock_guard<std::mutex> lock(runLock);
          if (runQueue.empty()) return;
          next = std::move(runQueue.front());
          runQueue.pop_front();
        }
        next();
      },
      Qt::QueuedConnection);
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
  AssertUiThread();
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
    if (found == posts.end()) continue;
    // The guard is held while fn runs so that its object cannot go in between.
    std::shared_ptr<void> alive = found->second.guard.lock();
    if (alive) found->second.fn();
  }
}
