#include "foundation/thread_pool.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "foundation/date_time.h"
#include "platform/desktop.h"
#include "platform/runtime.h"

namespace {

// Takes element i out of a column; a column shorter than the queue (the column count was raised
// while tasks were queued) simply has nothing there.
template <typename Column>
void RemoveAt(Column& column, size_t i) {
  if (i >= column.size()) return;
  if (i == 0) {
    column.pop_front();
  } else if (i + 1 == column.size()) {
    column.pop_back();
  } else {
    column.erase(column.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// Moves element i of a column out (it is removed right after).
template <typename Column, typename Value>
void TakeAt(Column& column, size_t i, Value& out) {
  if (i < column.size()) out = std::move(column[i]);
}

}  // namespace

rg_DorvaneXianChengChiLei::rg_DorvaneXianChengChiLei() = default;

rg_DorvaneXianChengChiLei::rg_DorvaneXianChengChiLei(const rg_DorvaneXianChengChiLei& other) {
  PoolCopyFrom(*this, other);
}

rg_DorvaneXianChengChiLei& rg_DorvaneXianChengChiLei::operator=(
    const rg_DorvaneXianChengChiLei& other) {
  if (this != &other) PoolCopyFrom(*this, other);
  return *this;
}

rg_DorvaneXianChengChiLei::~rg_DorvaneXianChengChiLei() {
  // Workers use the pool until they leave, so they must all be gone before it is freed.
  PoolStopAndJoin(*this);
}

void PoolStopAndJoin(rg_DorvaneXianChengChiLei& pool) {
  {
    std::lock_guard<std::mutex> guard(pool.lock_);
    pool.targetCount_.store(0);
  }
  pool.wakeUp_.notify_all();
  std::lock_guard<std::mutex> threadsGuard(pool.threadsLock_);
  for (std::thread& thread : pool.threads_) {
    if (thread.joinable()) thread.join();
  }
  pool.threads_.clear();
  std::lock_guard<std::mutex> guard(pool.lock_);
  pool.leftThreads_.clear();
}

void rg_DorvaneXianChengChiLei::BindFullTaskEvent(PoolFullTaskHandler handler) {
  auto bound = handler ? std::make_shared<const PoolFullTaskHandler>(std::move(handler)) : nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  fullTaskEvent_ = std::move(bound);
  ++eventGeneration_;
}

void rg_DorvaneXianChengChiLei::BindTwoIntegerEvent(PoolTwoIntegerHandler handler) {
  auto bound =
      handler ? std::make_shared<const PoolTwoIntegerHandler>(std::move(handler)) : nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  twoIntegerEvent_ = std::move(bound);
  ++eventGeneration_;
}

void rg_DorvaneXianChengChiLei::BindThreeIntegerEvent(PoolThreeIntegerHandler handler) {
  auto bound =
      handler ? std::make_shared<const PoolThreeIntegerHandler>(std::move(handler)) : nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  threeIntegerEvent_ = std::move(bound);
  ++eventGeneration_;
}

int rg_DorvaneXianChengChiLei::QueuedCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(integers1_.size());
}

int rg_DorvaneXianChengChiLei::QueuedAndBusyCount() const { return queuedAndBusy_.load(); }

// Joins the workers that have announced their leaving; called with threadsLock_ held.
void rg_DorvaneXianChengChiLei::JoinLeftWorkers() {
  std::vector<std::thread::id> left;
  {
    std::lock_guard<std::mutex> guard(lock_);
    left.swap(leftThreads_);
  }
  std::vector<std::thread::id> notFound;
  for (const std::thread::id& id : left) {
    auto it = std::find_if(threads_.begin(), threads_.end(),
                           [&](const std::thread& t) { return t.get_id() == id; });
    if (it == threads_.end()) {
      notFound.push_back(id);
      continue;
    }
    it->join();
    threads_.erase(it);
  }
  if (!notFound.empty()) {
    std::lock_guard<std::mutex> guard(lock_);
    leftThreads_.insert(leftThreads_.end(), notFound.begin(), notFound.end());
  }
}

void PoolAddTask(rg_DorvaneXianChengChiLei& pool, intptr_t first, intptr_t second,
                 intptr_t /*third: never stored*/, std::u16string_view t1, std::u16string_view t2,
                 std::u16string_view t3) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> guard(pool.lock_);
    const int columns = pool.columnCount.load();
    pool.integers1_.push_back(first);
    pool.queuedAndBusy_.fetch_add(1);
    if (columns > 1) pool.integers2_.push_back(second);
    if (columns > 2) pool.integers3_.push_back(0);
    if (columns > 3) pool.texts1_.emplace_back(t1);
    if (columns > 4) pool.texts2_.emplace_back(t2);
    if (columns > 5) pool.texts3_.emplace_back(t3);
    wake = pool.idleWorkers_ > 0;
  }
  if (wake) pool.wakeUp_.notify_one();
}

void PoolSetThreadCount(rg_DorvaneXianChengChiLei& pool, int n) {
  std::lock_guard<std::mutex> threadsGuard(pool.threadsLock_);
  pool.JoinLeftWorkers();
  {
    std::lock_guard<std::mutex> guard(pool.lock_);
    pool.targetCount_.store(n);
  }
  // Idle workers notice a lowered target at once instead of at their next poll.
  pool.wakeUp_.notify_all();
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(pool.lock_);
      if (pool.startedCount_.load() >= pool.targetCount_.load()) break;
      pool.startedCount_.fetch_add(1);
    }
    try {
      pool.threads_.emplace_back(PoolThreadEntry, &pool);
    } catch (const std::system_error&) {
      // No worker came to be: take back its count, or a drain would wait for it for ever.
      std::lock_guard<std::mutex> guard(pool.lock_);
      pool.startedCount_.fetch_sub(1);
      break;
    }
  }
}

int PoolThreadEntry(rg_DorvaneXianChengChiLei* pool) {
  PoolWorkerLoop(*pool);
  return 0;
}

void PoolWorkerLoop(rg_DorvaneXianChengChiLei& pool) {
  // The worker's slots keep their values from one task to the next.
  PoolTask slots;
  // The worker's copies of the bound events, refreshed when a binding changes.
  std::shared_ptr<const PoolFullTaskHandler> full;
  std::shared_ptr<const PoolTwoIntegerHandler> two;
  std::shared_ptr<const PoolThreeIntegerHandler> three;
  uint64_t generation = 0;
  if (pool.seedFlag.load()) SeedThreadRandom();

  std::unique_lock<std::mutex> lock(pool.lock_);
  for (;;) {
    if (pool.startedCount_.load() > std::max(pool.targetCount_.load(), 0)) {
      pool.startedCount_.fetch_sub(1);
      pool.leftThreads_.push_back(std::this_thread::get_id());
      return;
    }
    if (pool.integers1_.empty()) {
      if (pool.noSleep.load()) {
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
      } else {
        // The idle poll: woken by a new task or a new target, else again after 1 ms.
        ++pool.idleWorkers_;
        pool.wakeUp_.wait_for(lock, std::chrono::milliseconds(1));
        --pool.idleWorkers_;
      }
      continue;
    }

    const int columns = pool.columnCount.load();
    const size_t i = pool.newestFirst.load() ? pool.integers1_.size() - 1 : 0;
    TakeAt(pool.integers1_, i, slots.integer1);
    if (columns > 1) TakeAt(pool.integers2_, i, slots.integer2);
    if (columns > 2) TakeAt(pool.integers3_, i, slots.integer3);
    if (columns > 3) TakeAt(pool.texts1_, i, slots.text1);
    if (columns > 4) TakeAt(pool.texts2_, i, slots.text2);
    if (columns > 5) TakeAt(pool.texts3_, i, slots.text3);
    // Counted busy before it leaves the queue, under the same lock: always queued or busy.
    pool.busyCount_.fetch_add(1);
    RemoveAt(pool.integers1_, i);
    if (columns > 1) RemoveAt(pool.integers2_, i);
    if (columns > 2) RemoveAt(pool.integers3_, i);
    if (columns > 3) RemoveAt(pool.texts1_, i);
    if (columns > 4) RemoveAt(pool.texts2_, i);
    if (columns > 5) RemoveAt(pool.texts3_, i);

    if (generation != pool.eventGeneration_) {
      full = pool.fullTaskEvent_;
      two = pool.twoIntegerEvent_;
      three = pool.threeIntegerEvent_;
      generation = pool.eventGeneration_;
    }
    lock.unlock();

    // A handler's failure must not end the worker: the pool would lose a worker it counts.
    try {
      if (columns == 2) {
        if (two) (*two)(pool, slots.integer1, slots.integer2);
      } else if (columns == 3) {
        if (three) (*three)(pool, slots.integer1, slots.integer2, slots.integer3);
      } else if (full) {
        (*full)(pool, slots);
      }
    } catch (...) {
    }

    lock.lock();
    pool.busyCount_.fetch_sub(1);
    pool.queuedAndBusy_.fetch_sub(1);
  }
}

void PoolCopyFrom(rg_DorvaneXianChengChiLei& target, const rg_DorvaneXianChengChiLei& source) {
  if (&target == &source) return;
  std::scoped_lock locks(target.lock_, source.lock_);
  target.integers1_ = source.integers1_;
  target.queuedAndBusy_.store(static_cast<int>(target.integers1_.size()) +
                              target.busyCount_.load());
  target.integers2_ = source.integers2_;
  target.integers3_ = source.integers3_;
  target.texts1_ = source.texts1_;
  target.texts2_ = source.texts2_;
  target.texts3_ = source.texts3_;
  target.seedFlag.store(source.seedFlag.load());
  target.newestFirst.store(source.newestFirst.load());
  target.columnCount.store(source.columnCount.load());
  target.noSleep.store(source.noSleep.load());
  // The target is taken over; the started and busy counts describe this pool's own workers
  // (none in a fresh copy), or a drain of the copy would wait for workers it does not have.
  target.targetCount_.store(source.targetCount_.load());
  target.wakeUp_.notify_all();
}

void SeedThreadRandom() {
  uint32_t seed = static_cast<uint32_t>(DateToUnixTime(DateNow()));
  seed += static_cast<uint32_t>(gettid());
  if (seed == 0) {
    seed = TickCount();
  }
  MarkRandomSeeded();
  SeedRand15(seed);
}
