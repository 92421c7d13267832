// Two small serialisers of repeatable work: the de-duplicating event queue (deferred redraw
// requests, delivered one at a time, equal requests collapsed) and the unique queue (a run-once
// guard with a rerun request).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/text.h"

// Delivers pushed items, oldest first and one at a time, to the bound handler; when an item is
// delivered, every later queued item with the same bytes is dropped. The handler runs under the
// queue's (recursive) lock, so handlers of one queue never overlap, and a handler may push to its
// own queue: the item is delivered after the handler returns.
class rg_DorvaneDuiLieLei {
 public:
  // handler(queue, bound user value, the queue's copy of the item being delivered).
  using ItemHandler =
      std::function<void(rg_DorvaneDuiLieLei& queue, intptr_t userValue, ByteBuffer& item)>;

  rg_DorvaneDuiLieLei();
  ~rg_DorvaneDuiLieLei();
  // A copy holds a copy of every queued item and shares the source's lock; the handler binding
  // is not copied, and the copy is idle (no drain of it is running).
  rg_DorvaneDuiLieLei(const rg_DorvaneDuiLieLei& other);
  rg_DorvaneDuiLieLei& operator=(const rg_DorvaneDuiLieLei& other);

  // Binds the item event (usually once, in the owner's constructor); an empty handler unbinds.
  // An unbound queue consumes its items without effect.
  void BindItemEvent(ItemHandler handler, intptr_t userValue = 0);

  // Items still queued (the one being delivered included).
  int PendingCount() const;
  bool IsDraining() const;

  friend void EventQueuePush(rg_DorvaneDuiLieLei& queue, const ByteBuffer& item);
  friend void EventQueueDrain(rg_DorvaneDuiLieLei& queue);

 private:
  std::vector<ByteBuffer> items_;
  int draining_ = 0;
  std::shared_ptr<std::recursive_mutex> lock_;
  ItemHandler handler_;
  intptr_t userValue_ = 0;
};

// Dispatches the calling thread's waiting messages, appends a copy of the item and, when no drain
// of the queue is running, drains it on the calling thread.
void EventQueuePush(rg_DorvaneDuiLieLei& queue, const ByteBuffer& item);

// Delivers queued items until the queue is empty (called by EventQueuePush).
void EventQueueDrain(rg_DorvaneDuiLieLei& queue);

// Run-once guard: a caller becomes the single runner or leaves a rerun request for it.
// Copies share the lock and copy both words.
class rg_DorvaneDuiLieWeiYiLei {
 public:
  rg_DorvaneDuiLieWeiYiLei();
  rg_DorvaneDuiLieWeiYiLei(const rg_DorvaneDuiLieWeiYiLei& other);
  rg_DorvaneDuiLieWeiYiLei& operator=(const rg_DorvaneDuiLieWeiYiLei& other);

  bool IsBusy() const;
  bool IsPending() const;

  friend int UniqueQueueTryEnter(rg_DorvaneDuiLieWeiYiLei& queue);
  friend bool UniqueQueueTakePending(rg_DorvaneDuiLieWeiYiLei& queue);
  friend void UniqueQueueLeave(rg_DorvaneDuiLieWeiYiLei& queue);

 private:
  std::shared_ptr<std::mutex> lock_;
  int busy_ = 0;
  int pending_ = 0;
};

// Under the lock: when a runner runs, marks a rerun request and returns 0; otherwise makes the
// caller the runner and returns 1.
int UniqueQueueTryEnter(rg_DorvaneDuiLieWeiYiLei& queue);

// The runner's check between steps: when a rerun was requested, clears the request and returns
// true (the runner starts its work over); otherwise false.
[[nodiscard]] bool UniqueQueueTakePending(rg_DorvaneDuiLieWeiYiLei& queue);

// The runner is done: clears busy and pending together.
void UniqueQueueLeave(rg_DorvaneDuiLieWeiYiLei& queue);
