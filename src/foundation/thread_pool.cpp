#include "foundation/thread_pool.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <system_error>

#include "foundation/date_time.h"
#include "foundation/short_lock.h"
#include "platform/core/desktop.h"
#include "platform/core/runtime.h"

namespace {

constexpr int kColumns = 6;

// How long an idle worker sleeps before it looks at the queue and the target by itself.
constexpr auto kIdleLook = std::chrono::milliseconds(100);

// Whether a take at this column count reads column j (integer column 1 is always read).
bool ColumnInUse(int columns, int j) { return j == 0 || columns > j; }

// The columns a task queued (or taken) at this column count holds (or reads).
unsigned MaskFor(int columns) {
  unsigned mask = 0;
  for (int j = 0; j < kColumns; ++j) {
    if (ColumnInUse(columns, j)) mask |= 1u << j;
  }
  return mask;
}

// Sleeps while word still holds expected, at most ms milliseconds (or until woken).
void FutexWait(std::atomic<uint32_t>& word, uint32_t expected, int64_t ms) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  if (ms <= 0) return;
  timespec timeout{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, &timeout,
          nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>& word, int count) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr,
          nullptr, 0);
}

int64_t MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             deadline - std::chrono::steady_clock::now() + std::chrono::microseconds(999))
      .count();
}

void MoveColumn(PoolTask& to, PoolTask& from, int j) {
  switch (j) {
    case 0:
      to.integer1 = from.integer1;
      break;
    case 1:
      to.integer2 = from.integer2;
      break;
    case 2:
      to.integer3 = from.integer3;
      break;
    case 3:
      to.text1 = std::move(from.text1);
      break;
    case 4:
      to.text2 = std::move(from.text2);
      break;
    default:
      to.text3 = std::move(from.text3);
      break;
  }
}

}  // namespace

PoolTaskQueue& PoolTaskQueue::operator=(const PoolTaskQueue& other) {
  if (this == &other) return *this;
  const size_t size = other.Size();
  size_t capacity = 256;
  while (capacity < size) capacity *= 2;
  std::vector<Record> ring(capacity);
  const size_t head = other.head_.load();
  for (size_t k = 0; k < size; ++k) ring[k] = other.At(head + k);
  ring_.swap(ring);
  head_.store(0);
  tail_.store(size);
  queued_.store(other.queued_.load());
  for (int j = 0; j < kColumns; ++j) {
    pushed_[j] = other.Held(j);
    taken_[j] = 0;
  }
  return *this;
}

void PoolTaskQueue::Grow() {
  const size_t size = Size();
  std::vector<Record> bigger(ring_.empty() ? 256 : ring_.size() * 2);
  const size_t head = head_.load();
  for (size_t k = 0; k < size; ++k) bigger[k] = std::move(At(head + k));
  ring_.swap(bigger);
  head_.store(0);
  tail_.store(size);
}

bool PoolTaskQueue::TryPush(int columns, intptr_t first, intptr_t second, std::u16string_view t1,
                            std::u16string_view t2, std::u16string_view t3) {
  const size_t tail = tail_.load(std::memory_order_relaxed);
  if (tail - head_.load(std::memory_order_acquire) == ring_.size()) return false;
  Record& record = At(tail);
  PoolTask& v = record.values;
  v.integer1 = first;
  if (columns > 1) v.integer2 = second;
  if (columns > 2) v.integer3 = 0;
  if (columns > 3) v.text1.assign(t1);
  if (columns > 4) v.text2.assign(t2);
  if (columns > 5) v.text3.assign(t3);
  record.columns = MaskFor(columns);
  for (int j = 0; j < kColumns; ++j) {
    if (record.columns & (1u << j)) ++pushed_[j];
  }
  // Counted before it is published, so a worker never counts it taken before it was queued.
  queued_.fetch_add(1, std::memory_order_seq_cst);
  tail_.store(tail + 1, std::memory_order_release);
  return true;
}

PoolTaskQueue::FrontTake PoolTaskQueue::TryTakeFront(int columns, PoolTask& slots) {
  const size_t head = head_.load(std::memory_order_relaxed);
  if (tail_.load(std::memory_order_acquire) == head) return FrontTake::kEmpty;
  Record& record = At(head);
  if (record.columns != MaskFor(columns)) return FrontTake::kNeedsBothLocks;
  for (int j = 0; j < kColumns; ++j) {
    if (record.columns & (1u << j)) {
      MoveColumn(slots, record.values, j);
      ++taken_[j];
    }
  }
  record.columns = 0;
  queued_.fetch_sub(1, std::memory_order_relaxed);
  // The record is read out before the owner may reuse it.
  head_.store(head + 1, std::memory_order_release);
  return FrontTake::kTaken;
}

// Moves element `index` of one column out and closes the gap: the later elements of that column
// move up one record, and the last record holding the column no longer holds it.
void PoolTaskQueue::TakeFromColumn(int column, size_t index, PoolTask& slots) {
  const unsigned bit = 1u << column;
  size_t seen = 0;
  Record* previous = nullptr;
  const size_t head = head_.load();
  const size_t size = Size();
  for (size_t k = 0; k < size; ++k) {
    Record& record = At(head + k);
    if (!(record.columns & bit)) continue;
    if (previous) {
      MoveColumn(previous->values, record.values, column);
    } else if (seen == index) {
      MoveColumn(slots, record.values, column);
    } else {
      ++seen;
      continue;
    }
    previous = &record;
  }
  if (previous) {
    previous->columns &= ~bit;
    ++taken_[column];
  }
}

void PoolTaskQueue::DropEmptyRecords() {
  const size_t head = head_.load();
  const size_t size = Size();
  size_t kept = 0;
  for (size_t k = 0; k < size; ++k) {
    if (At(head + k).columns == 0) continue;
    if (kept != k) std::swap(At(head + kept), At(head + k));
    ++kept;
  }
  tail_.store(head + kept);
}

void PoolTaskQueue::Take(int columns, bool newestFirst, PoolTask& slots) {
  const size_t size = Size();
  const size_t index = newestFirst ? static_cast<size_t>(Held(0)) - 1 : 0;
  bool aligned = true;  // every record holds exactly the columns this take reads
  for (int j = 0; j < kColumns; ++j) {
    if (Held(j) != (ColumnInUse(columns, j) ? static_cast<int64_t>(size) : 0)) aligned = false;
  }
  if (aligned) {
    const size_t head = head_.load();
    Record& record = At(head + index);
    for (int j = 0; j < kColumns; ++j) {
      if (ColumnInUse(columns, j)) {
        MoveColumn(slots, record.values, j);
        ++taken_[j];
      }
    }
    record.columns = 0;
    if (index == 0) {
      head_.store(head + 1);
    } else {
      tail_.store(head + size - 1);  // the newest record
    }
  } else {
    // The column count changed while tasks were queued: each column is read as its own sequence.
    for (int j = 0; j < kColumns; ++j) {
      if (ColumnInUse(columns, j) && static_cast<int64_t>(index) < Held(j)) {
        TakeFromColumn(j, index, slots);
      }
    }
    DropEmptyRecords();
  }
  queued_.store(static_cast<int>(Held(0)));
}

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
  pool.WakeWorkers(INT_MAX);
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

int rg_DorvaneXianChengChiLei::QueuedCount() const { return queue_.Queued(); }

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

void rg_DorvaneXianChengChiLei::WakeWorkers(int count) {
  wakeUps_.fetch_add(1, std::memory_order_seq_cst);
  FutexWake(wakeUps_, count);
}

void rg_DorvaneXianChengChiLei::AnnounceEnd() {
  ends_.fetch_add(1, std::memory_order_seq_cst);
  // A waiting owner counts itself before it reads ends_ and looks at its condition, so either it
  // sees this end or this sees it.
  if (endWaiters_.load(std::memory_order_seq_cst) > 0) FutexWake(ends_, INT_MAX);
}

// Wakes one sleeping worker for a queued task, unless every sleeping worker has already been
// woken. A worker about to sleep counts itself and reads wakeUps_ first and then looks at the
// queue once more, so either it sees the task or this sees it (and its sleep ends at once).
void WakeWorkerForQueuedTask(rg_DorvaneXianChengChiLei& pool) {
  int signalled = pool.signalledWorkers_.load(std::memory_order_seq_cst);
  for (;;) {
    if (pool.idleWorkers_.load(std::memory_order_seq_cst) <= signalled) return;
    if (pool.signalledWorkers_.compare_exchange_weak(signalled, signalled + 1)) break;
  }
  pool.WakeWorkers(1);
}

void PoolAddTask(rg_DorvaneXianChengChiLei& pool, intptr_t first, intptr_t second,
                 intptr_t /*third: never stored*/, std::u16string_view t1, std::u16string_view t2,
                 std::u16string_view t3) {
  {
    LockBriefly(pool.pushLock_);
    std::lock_guard<std::mutex> guard(pool.pushLock_, std::adopt_lock);
    const int columns = pool.columnCount.load();
    pool.queuedAndBusy_.fetch_add(1);
    if (!pool.queue_.TryPush(columns, first, second, t1, t2, t3)) {
      std::lock_guard<std::mutex> takeGuard(pool.lock_);
      pool.queue_.Grow();
      (void)pool.queue_.TryPush(columns, first, second, t1, t2, t3);  // the ring has room now
    }
  }
  WakeWorkerForQueuedTask(pool);
}

namespace {
// Sleeps on the pool's task ends until done() holds or ms milliseconds have passed.
template <typename Done>
bool WaitForEnds(std::atomic<int>& waiters, std::atomic<uint32_t>& ends, int ms, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  waiters.fetch_add(1, std::memory_order_seq_cst);
  bool reached = false;
  for (;;) {
    const uint32_t seen = ends.load(std::memory_order_seq_cst);
    if (done()) {
      reached = true;
      break;
    }
    const int64_t left = MillisecondsLeft(deadline);
    if (left <= 0) break;
    FutexWait(ends, seen, left);
  }
  waiters.fetch_sub(1);
  return reached;
}
}  // namespace

bool PoolWaitForFewerTasks(rg_DorvaneXianChengChiLei& pool, int count, int ms) {
  return WaitForEnds(pool.endWaiters_, pool.ends_, ms, [&] {
    return pool.queuedAndBusy_.load(std::memory_order_seq_cst) < count;
  });
}

bool PoolWaitForSourceEnd(rg_DorvaneXianChengChiLei& pool, int ms) {
  // On a word of its own: the end of every task would wake it for nothing.
  return WaitForEnds(pool.sourceWaiters_, pool.sourceEnds_, ms,
                     [&] { return !pool.sourceSet_.load(std::memory_order_seq_cst); });
}

void rg_DorvaneXianChengChiLei::AnnounceSourceEnd() {
  sourceEnds_.fetch_add(1, std::memory_order_seq_cst);
  if (sourceWaiters_.load(std::memory_order_seq_cst) > 0) FutexWake(sourceEnds_, INT_MAX);
}

namespace {
// A helper thread of RunOnKeptThread: asleep on state until it is given work.
struct KeptThread {
  enum : uint32_t { kIdle, kGiven, kDone };
  std::atomic<uint32_t> state{kIdle};
  const std::function<void()>* work = nullptr;
};

struct KeptThreads {
  std::mutex lock;
  std::vector<KeptThread*> idle;
};

// Never destroyed: its threads sleep on until the process ends.
KeptThreads& Kept() {
  static KeptThreads* kept = new KeptThreads;
  return *kept;
}

void KeptThreadLoop(KeptThread* self) {
  for (;;) {
    // Asleep until given work (after its last work, until its owner has seen the end).
    for (uint32_t seen; (seen = self->state.load(std::memory_order_acquire)) != KeptThread::kGiven;)
      FutexWait(self->state, seen, 3600 * 1000);
    (*self->work)();
    self->state.store(KeptThread::kDone, std::memory_order_release);
    FutexWake(self->state, 1);
  }
}
}  // namespace

void RunOnKeptThread(const std::function<void()>& work, const std::function<int()>& waitMs,
                     const std::function<void()>& between) {
  KeptThread* helper = nullptr;
  {
    std::lock_guard<std::mutex> guard(Kept().lock);
    if (!Kept().idle.empty()) {
      helper = Kept().idle.back();
      Kept().idle.pop_back();
    }
  }
  if (!helper) {
    helper = new KeptThread;
    try {
      std::thread(KeptThreadLoop, helper).detach();
    } catch (const std::system_error&) {
      delete helper;
      return work();  // no thread to be had: the work runs here
    }
  }
  helper->work = &work;
  helper->state.store(KeptThread::kGiven, std::memory_order_release);
  FutexWake(helper->state, 1);
  while (helper->state.load(std::memory_order_acquire) != KeptThread::kDone) {
    FutexWait(helper->state, KeptThread::kGiven, std::max(1, waitMs()));
    if (helper->state.load(std::memory_order_acquire) != KeptThread::kDone) between();
  }
  helper->work = nullptr;
  helper->state.store(KeptThread::kIdle, std::memory_order_relaxed);
  std::lock_guard<std::mutex> guard(Kept().lock);
  Kept().idle.push_back(helper);
}

void PoolSetTaskSource(rg_DorvaneXianChengChiLei& pool, PoolTaskSource source) {
  {
    std::lock_guard<std::mutex> guard(pool.sourceLock_);
    pool.source_ = source ? std::make_shared<PoolTaskSource>(std::move(source)) : nullptr;
    pool.sourceSet_.store(pool.source_ != nullptr, std::memory_order_seq_cst);
  }
  if (pool.sourceSet_.load()) {
    pool.WakeWorkers(INT_MAX);
  } else {
    pool.AnnounceSourceEnd();
  }
}

// Takes the next task from the pool's source into slots, counted busy; false when there is no
// source, no room under the target (noRoom set), or the source has run out (it is then dropped
// and waiting owners told). Called by a worker without lock_.
bool DrawFromSource(rg_DorvaneXianChengChiLei& pool, PoolTask& slots, bool& noRoom) {
  std::lock_guard<std::mutex> guard(pool.sourceLock_);
  if (!pool.source_) return false;
  // Counted before the source decides: an owner that sees no source and nothing busy has seen
  // every task drawn.
  if (pool.queuedAndBusy_.fetch_add(1, std::memory_order_seq_cst) >=
      std::max(pool.targetCount_.load(), 0)) {
    pool.queuedAndBusy_.fetch_sub(1, std::memory_order_seq_cst);
    noRoom = true;
    return false;
  }
  pool.busyCount_.fetch_add(1);
  bool drawn = false;
  try {
    drawn = (*pool.source_)(slots);
  } catch (...) {
  }
  if (drawn) return true;
  pool.source_.reset();
  pool.sourceSet_.store(false, std::memory_order_seq_cst);
  pool.busyCount_.fetch_sub(1);
  pool.queuedAndBusy_.fetch_sub(1, std::memory_order_seq_cst);
  pool.AnnounceSourceEnd();
  pool.AnnounceEnd();
  return false;
}

void PoolSetThreadCount(rg_DorvaneXianChengChiLei& pool, int n) {
  std::lock_guard<std::mutex> threadsGuard(pool.threadsLock_);
  pool.JoinLeftWorkers();
  {
    std::lock_guard<std::mutex> guard(pool.lock_);
    pool.targetCount_.store(n);
  }
  // Idle workers notice a lowered target at once instead of at their next poll.
  pool.WakeWorkers(INT_MAX);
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

    const int columns = pool.columnCount.load();
    const bool newestFirst = pool.newestFirst.load() != 0;
    using FrontTake = PoolTaskQueue::FrontTake;
    FrontTake took = FrontTake::kEmpty;
    if (pool.queue_.Queued() > 0) {
      took = newestFirst ? FrontTake::kNeedsBothLocks : pool.queue_.TryTakeFront(columns, slots);
    }
    if (took == FrontTake::kNeedsBothLocks) {
      lock.unlock();
      std::lock_guard<std::mutex> pushGuard(pool.pushLock_);
      lock.lock();
      took = FrontTake::kEmpty;
      if (pool.queue_.Queued() > 0) {
        pool.queue_.Take(columns, newestFirst, slots);
        took = FrontTake::kTaken;
      }
    }
    bool fromSource = false, noRoom = false;
    if (took != FrontTake::kTaken && pool.sourceSet_.load(std::memory_order_seq_cst)) {
      lock.unlock();
      fromSource = DrawFromSource(pool, slots, noRoom);
      lock.lock();
    }
    if (took != FrontTake::kTaken && !fromSource) {
      if (pool.noSleep.load()) {
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
      } else {
        // Asleep until a new task, a source or a new target wakes it. Every queued task and every
        // change of the target signals a sleeping worker, so the look at the end of the wait only
        // guards against a wake-up that never came; a worker looking every millisecond would cost
        // each idle worker a thousand wake-ups a second.
        pool.idleWorkers_.fetch_add(1, std::memory_order_seq_cst);
        const uint32_t seen = pool.wakeUps_.load(std::memory_order_seq_cst);
        // With a source but no room, the worker that next ends a task draws the next one itself.
        if (pool.queue_.Queued() == 0 &&
            (noRoom || !pool.sourceSet_.load(std::memory_order_seq_cst)) &&
            pool.startedCount_.load() <= std::max(pool.targetCount_.load(), 0)) {
          lock.unlock();
          FutexWait(pool.wakeUps_, seen, kIdleLook.count());
          lock.lock();
        }
        pool.idleWorkers_.fetch_sub(1);
        // Whether this wake-up was the signal or the timeout, one fewer waits to be woken.
        int signalled = pool.signalledWorkers_.load();
        while (signalled > 0 &&
               !pool.signalledWorkers_.compare_exchange_weak(signalled, signalled - 1)) {
        }
      }
      continue;
    }

    // Counted busy as it leaves the queue, under the same lock: always queued or busy (a task
    // from the source was counted as it was drawn).
    if (!fromSource) pool.busyCount_.fetch_add(1);

    if (generation != pool.eventGeneration_) {
      full = pool.fullTaskEvent_;
      two = pool.twoIntegerEvent_;
      three = pool.threeIntegerEvent_;
      generation = pool.eventGeneration_;
    }
    lock.unlock();
    // More tasks queued: the owner may have left one for a worker that is now busy.
    if (pool.queue_.Queued() > 0) WakeWorkerForQueuedTask(pool);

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

    pool.busyCount_.fetch_sub(1);
    pool.queuedAndBusy_.fetch_sub(1, std::memory_order_seq_cst);
    pool.AnnounceEnd();
    LockBriefly(pool.lock_);
    lock = std::unique_lock<std::mutex>(pool.lock_, std::adopt_lock);
  }
}

void PoolCopyFrom(rg_DorvaneXianChengChiLei& target, const rg_DorvaneXianChengChiLei& source) {
  if (&target == &source) return;
  std::scoped_lock locks(target.pushLock_, target.lock_, source.pushLock_, source.lock_);
  target.queue_ = source.queue_;
  target.queuedAndBusy_.store(target.queue_.Queued() + target.busyCount_.load());
  target.seedFlag.store(source.seedFlag.load());
  target.newestFirst.store(source.newestFirst.load());
  target.columnCount.store(source.columnCount.load());
  target.noSleep.store(source.noSleep.load());
  // The target is taken over; the started and busy counts describe this pool's own workers
  // (none in a fresh copy), or a drain of the copy would wait for workers it does not have.
  target.targetCount_.store(source.targetCount_.load());
  target.WakeWorkers(INT_MAX);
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
