// The thread pool of the panels and the tree box: short tasks of up to three integers and three
// texts, queued by the owner and run by a variable number of worker threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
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

// The three task events. The handler's target lives in the function object (a lambda capture);
// an unbound event drops the task.
using PoolFullTaskHandler = std::function<void(rg_DorvaneXianChengChiLei& pool, PoolTask& task)>;
using PoolTwoIntegerHandler =
    std::function<void(rg_DorvaneXianChengChiLei& pool, intptr_t integer1, intptr_t integer2)>;
using PoolThreeIntegerHandler = std::function<void(
    rg_DorvaneXianChengChiLei& pool, intptr_t integer1, intptr_t integer2, intptr_t integer3)>;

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

  // Settings; the whole system runs with the defaults (seed each worker, oldest first, six
  // columns, 1 ms idle wait).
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

  void JoinLeftWorkers();

  std::atomic<int> targetCount_{0};
  std::atomic<int> startedCount_{0};
  std::atomic<int> busyCount_{0};
  // Queued plus busy, kept beside the two under the lock so that owners polling for the end of
  // the work read it without taking the lock the workers need.
  std::atomic<int> queuedAndBusy_{0};
  std::deque<intptr_t> integers1_, integers2_, integers3_;
  std::deque<std::u16string> texts1_, texts2_, texts3_;
  mutable std::mutex lock_;
  std::condition_variable wakeUp_;
  std::shared_ptr<const PoolFullTaskHandler> fullTaskEvent_;
  std::shared_ptr<const PoolTwoIntegerHandler> twoIntegerEvent_;
  std::shared_ptr<const PoolThreeIntegerHandler> threeIntegerEvent_;
  uint64_t eventGeneration_ = 0;  // raised by every binding, so workers refresh their copies
  int idleWorkers_ = 0;           // workers waiting for a task (under lock_)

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

// The worker thread's body; returns when the worker leaves.
void PoolWorkerLoop(rg_DorvaneXianChengChiLei& pool);
int PoolThreadEntry(rg_DorvaneXianChengChiLei* pool);

// Copies the queued tasks, the settings and the target count (not the started and busy counts,
// the workers or the events). A lowered target lets the target pool's own surplus workers leave.
void PoolCopyFrom(rg_DorvaneXianChengChiLei& target, const rg_DorvaneXianChengChiLei& source);

// Seeds the calling thread's random generator from the local time and the thread's id.
void SeedThreadRandom();
