// The thread pool of the panels and the tree box: short tasks of up to three integers and three
// texts, queued by the owner and run by a variable number of worker threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// One queued task as the task handler receives it. The worker owns one of these for its whole
// life: columns a pool does not use keep their earlier values (integers 0, texts empty).
struct PoolTask {
  intptr_t integer1 = 0;
  intptr_t integer2 = 0;
  intptr_t integer3 = 0;
  std::u16string text1;
  std::u16string text2;
  std::u16string text3;
};

class rg_DorvaneXianChengChiLei;

// The pool's queue: one record per task in a ring that keeps its storage between bursts, so
// queuing and taking a task allocate nothing beyond the texts themselves. Each column reads as its
// own sequence (the records holding that column, in order), which is what a task sees when the
// column count changes while tasks are queued; with an unchanged count, task i is record i.
//
// The owner appends under the pool's push lock and the workers take from the front under the
// pool's take lock, so queuing never waits for a worker taking a task. Anything that rearranges
// the records (growing the ring, newest-first takes, column counts that changed while tasks were
// queued, copies) holds both.
class PoolTaskQueue {
 public:
  PoolTaskQueue() = default;
  // Both locks of the source held.
  PoolTaskQueue(const PoolTaskQueue& other) { *this = other; }
  PoolTaskQueue& operator=(const PoolTaskQueue& other);

  // Tasks queued: the length of integer column 1.
  int Queued() const { return queued_.load(std::memory_order_relaxed); }
  // Push lock held; false when the ring is full and must grow first.
  [[nodiscard]] bool TryPush(int columns, intptr_t first, intptr_t second, std::u16string_view t1,
                             std::u16string_view t2, std::u16string_view t3);
  // Both locks held.
  void Grow();

  enum class FrontTake { kTaken, kEmpty, kNeedsBothLocks };
  // Take lock held: moves the oldest task into the worker's slots when its record holds exactly
  // the columns in use, which is every task unless the column count changed while it was queued.
  FrontTake TryTakeFront(int columns, PoolTask& slots);
  // Both locks held: moves the oldest (or newest) task's columns in use into the worker's slots
  // and removes them.
  void Take(int columns, bool newestFirst, PoolTask& slots);

 private:
  struct Record {
    PoolTask values;
    unsigned columns = 0;  // bit j: column j + 1 is held
  };
  Record& At(size_t k) { return ring_[k & (ring_.size() - 1)]; }
  const Record& At(size_t k) const { return ring_[k & (ring_.size() - 1)]; }
  size_t Size() const { return tail_.load() - head_.load(); }
  int64_t Held(int column) const { return pushed_[column] - taken_[column]; }
  void TakeFromColumn(int column, size_t index, PoolTask& slots);
  void DropEmptyRecords();

  std::vector<Record> ring_;  // capacity a power of two; replaced only under both locks
  // Positions of the first record and one past the last, counted from the start and wrapped by
  // the capacity. The owner writes tail_, the workers head_; on separate lines so that neither
  // side's writes slow the other's reads.
  alignas(64) std::atomic<size_t> head_{0};
  alignas(64) std::atomic<size_t> tail_{0};
  alignas(64) std::atomic<int> queued_{0};  // records holding integer column 1
  // Records holding each column: added by the owner under the push lock, taken by the workers
  // under the take lock; read with both.
  int64_t pushed_[6] = {};
  alignas(64) int64_t taken_[6] = {};
};

// The three task events. The handler's target lives in the function object (a lambda capture);
// an unbound event drops the task.
using PoolFullTaskHandler = std::function<void(rg_DorvaneXianChengChiLei& pool, PoolTask& task)>;
using PoolTwoIntegerHandler =
    std::function<void(rg_DorvaneXianChengChiLei& pool, intptr_t integer1, intptr_t integer2)>;
using PoolThreeIntegerHandler = std::function<void(
    rg_DorvaneXianChengChiLei& pool, intptr_t integer1, intptr_t integer2, intptr_t integer3)>;

// Where workers draw their next task themselves: fills the worker's slots (the columns in use)
// and returns true, or returns false when there are no more. Called on a worker thread, one call
// at a time, so the tasks come in the source's order.
using PoolTaskSource = std::function<bool(PoolTask& slots)>;

// The thread pool that runs a panel's tasks.
class rg_DorvaneXianChengChiLei {
 public:
  rg_DorvaneXianChengChiLei();
  // A copy takes the queued tasks, the settings and the target count but no workers: its
  // started and busy counts are 0 and no event is bound.
  rg_DorvaneXianChengChiLei(const rg_DorvaneXianChengChiLei& other);
  rg_DorvaneXianChengChiLei& operator=(const rg_DorvaneXianChengChiLei& other);
  // Lets every worker leave after its current task and joins them.
  ~rg_DorvaneXianChengChiLei();

  // Bind (or, with an empty function, unbind) the events; safe while workers run.
  void BindFullTaskEvent(PoolFullTaskHandler handler);
  void BindTwoIntegerEvent(PoolTwoIntegerHandler handler);
  void BindThreeIntegerEvent(PoolThreeIntegerHandler handler);

  // Counts the owner reads for its back-pressure and drain tests.
  int QueuedCount() const;
  int BusyCount() const { return busyCount_.load(); }
  int TargetCount() const { return targetCount_.load(); }
  int StartedCount() const { return startedCount_.load(); }
  // Queued plus busy, read under one lock: a task moving from the queue to a worker is never
  // missed, so 0 means every task queued so far has finished.
  int QueuedAndBusyCount() const;
  // Whether a task source is set and has not yet run out.
  bool HasTaskSource() const { return sourceSet_.load(); }

  // Settings; the whole system runs with the defaults (seed each worker, oldest first, six
  // columns, idle workers asleep until a task or a new target wakes them).
  std::atomic<int> seedFlag{1};
  std::atomic<int> newestFirst{0};
  std::atomic<int> columnCount{6};
  std::atomic<int> noSleep{0};

 private:
  friend void PoolAddTask(rg_DorvaneXianChengChiLei&, intptr_t, intptr_t, intptr_t,
                          std::u16string_view, std::u16string_view, std::u16string_view);
  friend void PoolSetThreadCount(rg_DorvaneXianChengChiLei&, int);
  friend void PoolWorkerLoop(rg_DorvaneXianChengChiLei&);
  friend void PoolCopyFrom(rg_DorvaneXianChengChiLei&, const rg_DorvaneXianChengChiLei&);
  friend void PoolStopAndJoin(rg_DorvaneXianChengChiLei&);
  friend void WakeWorkerForQueuedTask(rg_DorvaneXianChengChiLei&);
  friend bool PoolWaitForFewerTasks(rg_DorvaneXianChengChiLei&, int, int);
  friend void PoolSetTaskSource(rg_DorvaneXianChengChiLei&, PoolTaskSource);
  friend bool PoolWaitForSourceEnd(rg_DorvaneXianChengChiLei&, int);
  friend bool DrawFromSource(rg_DorvaneXianChengChiLei&, PoolTask&, bool&);

  void JoinLeftWorkers();
  // Wakes count sleeping workers (all of them with a large count).
  void WakeWorkers(int count);
  // Tells owners waiting in PoolWaitForFewerTasks or PoolWaitForSourceEnd that a task ended.
  void AnnounceEnd();

  std::atomic<int> targetCount_{0};
  std::atomic<int> startedCount_{0};
  std::atomic<int> busyCount_{0};
  // Queued plus busy, kept beside the two under the lock so that owners polling for the end of
  // the work read it without taking the lock the workers need.
  std::atomic<int> queuedAndBusy_{0};
  PoolTaskQueue queue_;
  // lock_ guards taking tasks, the workers' counts and the events; pushLock_ guards appending.
  // Whoever holds both took pushLock_ first.
  mutable std::mutex lock_;
  alignas(64) mutable std::mutex pushLock_;
  // Raised to wake sleeping workers, who sleep on it (a futex) without holding any lock: a woken
  // worker runs at once instead of queuing for the lock that its waker or its peers hold.
  alignas(64) std::atomic<uint32_t> wakeUps_{0};
  std::shared_ptr<const PoolFullTaskHandler> fullTaskEvent_;
  std::shared_ptr<const PoolTwoIntegerHandler> twoIntegerEvent_;
  std::shared_ptr<const PoolThreeIntegerHandler> threeIntegerEvent_;
  uint64_t eventGeneration_ = 0;  // raised by every binding, so workers refresh their copies
  // Workers waiting for a task and, of those, the ones already woken for a task and not yet
  // running: changed under lock_, read first without it by the owner queuing a task.
  alignas(64) std::atomic<int> idleWorkers_{0};
  std::atomic<int> signalledWorkers_{0};
  // Owners waiting for a task to end sleep on ends_ (a futex, raised by every end), woken by the
  // worker that ends it only while endWaiters_ counts one.
  alignas(64) std::atomic<int> endWaiters_{0};
  std::atomic<uint32_t> ends_{0};

  // Owners waiting for the source to run out sleep on sourceEnds_, raised when it does.
  alignas(64) std::atomic<int> sourceWaiters_{0};
  std::atomic<uint32_t> sourceEnds_{0};
  void AnnounceSourceEnd();

  // The task source (see PoolSetTaskSource), called under sourceLock_.
  alignas(64) std::atomic<bool> sourceSet_{false};
  std::mutex sourceLock_;
  std::shared_ptr<PoolTaskSource> source_;

  // Worker threads still to be joined, and the ids of those that have left (under lock_).
  std::mutex threadsLock_;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> leftThreads_;
};

// Queues one task: integer 1, integer 2, 0 (the third integer is not stored) and copies of the
// three texts, each only as far as the pool's column count reaches. Callable from any thread.
void PoolAddTask(rg_DorvaneXianChengChiLei& pool, intptr_t first, intptr_t second, intptr_t third,
                 std::u16string_view t1, std::u16string_view t2, std::u16string_view t3);

// Sets the target count and starts workers until the started count reaches it; lowering it makes
// surplus workers leave after their current task. A negative count acts as 0.
void PoolSetThreadCount(rg_DorvaneXianChengChiLei& pool, int n);

// Sets the target count to 0 and waits until every worker has finished its current task and left
// (queued tasks stay queued). Not from a worker of the same pool.
void PoolStopAndJoin(rg_DorvaneXianChengChiLei& pool);

// Waits up to ms milliseconds until fewer than count tasks are queued or busy, woken the moment a
// worker finishes a task; true when they are. For owners that queue as fast as tasks end.
bool PoolWaitForFewerTasks(rg_DorvaneXianChengChiLei& pool, int count, int ms);

// Wakes a sleeping worker for a queued task.
void WakeWorkerForQueuedTask(rg_DorvaneXianChengChiLei& pool);

// Lets the workers draw their tasks from source instead of waiting for the owner to queue each:
// a worker that finishes a task (or has none) takes the next one from the source itself while
// fewer than the target count are queued or busy, so the bound holds and no hand-off wakes
// anyone. Queued tasks still come first. When the source returns false it is dropped; an empty
// function drops it at once. The source may be called until PoolWaitForSourceEnd has returned
// true or another source (or none) is set.
void PoolSetTaskSource(rg_DorvaneXianChengChiLei& pool, PoolTaskSource source);

// Waits up to ms milliseconds until the pool's source has run out (or was dropped), woken the
// moment it does; true when so. Tasks drawn from it may still be running.
bool PoolWaitForSourceEnd(rg_DorvaneXianChengChiLei& pool, int ms);

// Runs work on a helper thread that is kept for later calls (started on first need; a call made
// while every kept thread is busy starts another), so that what a thread keeps between calls,
// such as its network connections, serves them all. Returns when work has ended; meanwhile the
// caller sleeps waitMs() milliseconds at a time, woken at once by the end, and calls between()
// after each sleep that the end did not cut short. work must not throw.
void RunOnKeptThread(const std::function<void()>& work, const std::function<int()>& waitMs,
                     const std::function<void()>& between);

// The worker thread's body; returns when the worker leaves.
void PoolWorkerLoop(rg_DorvaneXianChengChiLei& pool);
int PoolThreadEntry(rg_DorvaneXianChengChiLei* pool);

// Copies the queued tasks, the settings and the target count (not the started and busy counts,
// the workers or the events). A lowered target lets the target pool's own surplus workers leave.
void PoolCopyFrom(rg_DorvaneXianChengChiLei& target, const rg_DorvaneXianChengChiLei& source);

// Seeds the calling thread's random generator from the local time and the thread's id.
void SeedThreadRandom();
