/*
 * Counts, per thread, the calls running against a target, so that Revoke can clear the target and
 * then wait until no other thread is inside a call. Acquire and Release pair on one thread. Nested
 * raises on the same thread add to one entry's count.
 */
#include "platform/core/event_binding.h"

void* EventBinding::Target() const {
  std::lock_guard<std::mutex> guard(lock_);
  return target_;
}

bool EventBinding::Acquire() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!target_) return false;
  auto self = std::this_thread::get_id();
  for (auto& entry : running_) {
    if (entry.first == self) {
      ++entry.second;
      return true;
    }
  }
  running_.emplace_back(self, 1);
  return true;
}

void EventBinding::Release() {
  std::lock_guard<std::mutex> guard(lock_);
  auto self = std::this_thread::get_id();
  for (size_t i = 0; i < running_.size(); ++i) {
    if (running_[i].first != self) continue;
    // Only this thread's entry is lowered; at zero it is erased, so Revoke's wait no longer sees
    // it.
    if (--running_[i].second == 0) running_.erase(running_.begin() + static_cast<long>(i));
    break;
  }
  idle_.notify_all();
}

void EventBinding::Revoke() {
  std::unique_lock<std::mutex> guard(lock_);
  target_ = nullptr;
  auto self = std::this_thread::get_id();
  // This thread's own entry is ignored, so a handler revoking its own target does not wait on
  // itself.
  idle_.wait(guard, [&] {
    for (auto& entry : running_)
      if (entry.first != self) return false;
    return true;
  });
}
