#include "foundation/event_queue.h"

#include "platform/core/runtime.h"

rg_DorvaneDuiLieLei::rg_DorvaneDuiLieLei() : lock_(std::make_shared<std::recursive_mutex>()) {}

rg_DorvaneDuiLieLei::~rg_DorvaneDuiLieLei() = default;

rg_DorvaneDuiLieLei::rg_DorvaneDuiLieLei(const rg_DorvaneDuiLieLei& other) : lock_(other.lock_) {
  std::lock_guard guard(*lock_);
  items_ = other.items_;
}

rg_DorvaneDuiLieLei& rg_DorvaneDuiLieLei::operator=(const rg_DorvaneDuiLieLei& other) {
  if (this == &other) return *this;
  std::vector<ByteBuffer> items;
  {
    std::lock_guard guard(*other.lock_);
    items = other.items_;
  }
  // Keep the old lock alive while it is held: this queue may have been its last owner.
  std::shared_ptr<std::recursive_mutex> oldLock = lock_;
  std::lock_guard guard(*oldLock);
  items_ = std::move(items);
  lock_ = other.lock_;
  // The copy is idle: copying the draining word of a queue in delivery would leave the copy
  // believing a drain runs, and its pushes would never be delivered.
  draining_ = 0;
  return *this;
}

void rg_DorvaneDuiLieLei::BindItemEvent(ItemHandler handler, intptr_t userValue) {
  std::lock_guard guard(*lock_);
  handler_ = std::move(handler);
  userValue_ = userValue;
}

int rg_DorvaneDuiLieLei::PendingCount() const {
  std::lock_guard guard(*lock_);
  return static_cast<int>(items_.size());
}

bool rg_DorvaneDuiLieLei::IsDraining() const {
  std::lock_guard guard(*lock_);
  return draining_ != 0;
}

void EventQueuePush(rg_DorvaneDuiLieLei& queue, const ByteBuffer& item) {
  PumpMessages();
  bool startDrain;
  {
    // The append and the test of the draining word are made under the lock, so that another
    // thread's drain never sees the item array change under it.
    std::lock_guard guard(*queue.lock_);
    queue.items_.push_back(item);
    startDrain = queue.draining_ == 0;
  }
  if (startDrain) EventQueueDrain(queue);
}

void EventQueueDrain(rg_DorvaneDuiLieLei& queue) {
  // Hold the lock object alive for the whole drain even if a handler reassigns the queue.
  std::shared_ptr<std::recursive_mutex> lock = queue.lock_;
  for (;;) {
    std::unique_lock guard(*lock);
    if (queue.items_.empty()) return;
    // Only a handler of this very queue, on this thread, can see a drain in progress here; that
    // drain delivers the items once the handler returns.
    if (queue.draining_) return;
    queue.draining_ = 1;
    ByteBuffer current = queue.items_.front();
    // Drop the later copies of the item being delivered; those pushed during the delivery stay.
    for (size_t i = queue.items_.size() - 1; i >= 1; --i) {
      if (queue.items_[i] == current) queue.items_.erase(queue.items_.begin() + i);
    }
    if (queue.handler_) {
      // A copy of the binding: the handler may rebind the event while it runs.
      rg_DorvaneDuiLieLei::ItemHandler handler = queue.handler_;
      // A failing handler must not leave the draining word set: every later item would stay
      // queued for ever.
      try {
        handler(queue, queue.userValue_, current);
      } catch (...) {
      }
    }
    if (!queue.items_.empty()) queue.items_.erase(queue.items_.begin());
    queue.draining_ = 0;
  }
}

rg_DorvaneDuiLieWeiYiLei::rg_DorvaneDuiLieWeiYiLei() : lock_(std::make_shared<std::mutex>()) {}

rg_DorvaneDuiLieWeiYiLei::rg_DorvaneDuiLieWeiYiLei(const rg_DorvaneDuiLieWeiYiLei& other)
    : lock_(other.lock_) {
  std::lock_guard guard(*lock_);
  busy_ = other.busy_;
  pending_ = other.pending_;
}

rg_DorvaneDuiLieWeiYiLei& rg_DorvaneDuiLieWeiYiLei::operator=(
    const rg_DorvaneDuiLieWeiYiLei& other) {
  if (this == &other) return *this;
  int busy, pending;
  {
    std::lock_guard guard(*other.lock_);
    busy = other.busy_;
    pending = other.pending_;
  }
  std::shared_ptr<std::mutex> oldLock = lock_;
  std::lock_guard guard(*oldLock);
  lock_ = other.lock_;
  busy_ = busy;
  pending_ = pending;
  return *this;
}

bool rg_DorvaneDuiLieWeiYiLei::IsBusy() const {
  std::lock_guard guard(*lock_);
  return busy_ != 0;
}

bool rg_DorvaneDuiLieWeiYiLei::IsPending() const {
  std::lock_guard guard(*lock_);
  return pending_ != 0;
}

int UniqueQueueTryEnter(rg_DorvaneDuiLieWeiYiLei& queue) {
  std::lock_guard guard(*queue.lock_);
  if (queue.busy_) {
    queue.pending_ = 1;
    return 0;
  }
  queue.busy_ = 1;
  return 1;
}

bool UniqueQueueTakePending(rg_DorvaneDuiLieWeiYiLei& queue) {
  std::lock_guard guard(*queue.lock_);
  if (!queue.pending_) return false;
  queue.pending_ = 0;
  return true;
}

void UniqueQueueLeave(rg_DorvaneDuiLieWeiYiLei& queue) {
  std::lock_guard guard(*queue.lock_);
  queue.busy_ = 0;
  queue.pending_ = 0;
}
