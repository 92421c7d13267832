// The run frame the four panels' runs share, without any widget: the live settings record copied
// from the controls on the UI thread, the run's shared state (list lock, record lock, status
// prefix, collected count), the one interface a run reports through, and RunFrame, which owns a
// run's pool and performs its start, queueing, throttle, drain, stop, thread-count change and end.
// A run supplies only what is its own: what it queues, what a task does and its end message.
#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>

#include "foundation/clocks.h"
#include "foundation/file_helpers.h"
#include "foundation/thread_pool.h"
#include "foundation/url_parts.h"
#include "runs/picture_rules.h"
#include "web/url_helpers.h"

struct WebOutcome;
struct WebRequest;
class rg_DorvaneWangYeFangWenLei;

// A panel's options as the workers read them. The UI thread copies the controls into it whenever
// one changes; workers take a copy (or one field) under the lock and never touch a widget.
template <typename Record>
class LiveSettings {
 public:
  Record Get() const {
    std::lock_guard<std::mutex> guard(lock_);
    return record_;
  }
  template <typename Fn>
  void Update(Fn&& change) {
    std::lock_guard<std::mutex> guard(lock_);
    change(record_);
  }
  template <typename Fn>
  auto Read(Fn&& reader) const {
    std::lock_guard<std::mutex> guard(lock_);
    return reader(record_);
  }

 private:
  mutable std::mutex lock_;
  Record record_;
};

// What a panel's list lock guards besides the rows: the progress text's parts and the names that
// workers chose and are still writing.
struct RunListState {
  std::u16string statusPrefix;
  int collectedCount = 0;
  // Free names already handed out, so that two workers never choose the same one.
  std::unordered_set<std::u16string> reservedPaths;
};

// A panel without bookkeeping of its own under the record lock.
struct NoRunRecord {};

// What the controller and the workers of one panel share during a run. The guarded fields are
// reachable only through the calls that take their lock. Lock order: the list lock, then the
// record lock (WithListAndRecord takes both in that order), then the list box's own data lock
// (inside each row operation); asking for the list lock while holding the record lock stops a
// debug build.
template <typename Record = NoRunRecord>
class PanelRunState {
 public:
  // Runs fn(RunListState&) under the list lock: rows, choosing a free name, the counters and
  // the captions go together.
  template <typename Fn>
  decltype(auto) WithList(Fn&& fn) {
    assert(!RecordHeldHere() && "list lock asked for while holding the record lock");
    std::lock_guard<std::mutex> guard(listLock_);
    return fn(list_);
  }
  // Runs fn(Record&) under the record lock (the panel's bookkeeping).
  template <typename Fn>
  decltype(auto) WithRecord(Fn&& fn) {
    std::lock_guard<std::mutex> guard(recordLock_);
    RecordHolder holder(this);
    return fn(record_);
  }
  // Runs fn(RunListState&, Record&) with both locks, taken in their order.
  template <typename Fn>
  decltype(auto) WithListAndRecord(Fn&& fn) {
    return WithList([&](RunListState& list) -> decltype(auto) {
      return WithRecord([&](Record& record) -> decltype(auto) { return fn(list, record); });
    });
  }

  void SetStatusPrefix(const std::u16string& prefix) {
    WithList([&](RunListState& s) { s.statusPrefix = prefix; });
  }
  int CollectedCount() {
    return WithList([](RunListState& s) { return s.collectedCount; });
  }

 private:
  // Which run state's record lock the calling thread holds (debug check of the lock order).
  static const void*& RecordHolderSlot() {
    thread_local const void* holder = nullptr;
    return holder;
  }
  bool RecordHeldHere() const { return RecordHolderSlot() == this; }
  struct RecordHolder {
    explicit RecordHolder(const void* state) : previous(RecordHolderSlot()) {
      RecordHolderSlot() = state;
    }
    ~RecordHolder() { RecordHolderSlot() = previous; }
    const void* previous;
  };

  std::mutex listLock_;
  std::mutex recordLock_;
  RunListState list_;
  Record record_;
};

// What a run tells the one that shows it. The row and progress reports come from the controller
// and from pool workers, always under the run's list lock (so rows and counts change in one
// order); the others come on the UI thread. No report may wait for the UI thread.
class RunReports {
 public:
  virtual ~RunReports() = default;
  // UI thread: a run begins (the rows of the last run go, the button offers the stop).
  virtual void RunStarted() = 0;
  // A new row: status, state (ResultRowState), the address and the third column's text (a
  // picture's title, an article's file name, a file download's progress). Returns its index.
  virtual int RowAdded(const std::u16string& status, int state, const std::u16string& address,
                       const std::u16string& third) = 0;
  // A row's final state and status.
  virtual void RowFinished(int row, int state, const std::u16string& status) = 0;
  // A row's third cell while it works (a file download's progress).
  virtual void CellChanged(int row, const std::u16string& text) = 0;
  // The progress text ("(2:2) 《人工智能》第1页。已采集 3 张图片") and what it was made for (an
  // article, an address line; empty for none); onButton is false while a stop was asked, when
  // only the title tip shows it.
  virtual void ProgressChanged(const std::u16string& text, bool onButton,
                               const std::u16string& subject) = 0;
  // UI thread: queued plus busy tasks while a stopped run drains ("剩余任务数(n)").
  virtual void Draining(int remaining) = 0;
  // UI thread: the run is over and its workers were told to leave; the end message and the lines
  // that failed (each followed by CR LF; empty when none is listed).
  virtual void RunFinished(const std::u16string& message, const std::u16string& failedLines) = 0;
};

// What a run ended with: the end message, and the lines that failed for a run that lists them.
struct RunEnd {
  std::u16string message;
  std::u16string failedLines;
};

// The thread box's default item, used when its text reads as no number.
inline constexpr int kDefaultRunThreads = 10;

// A run's pool and the steps every run takes the same way. The owning run declares it after
// everything its tasks use, so that its destruction lets the workers leave and joins them first.
// Every call but the stop flag's readers belongs to the UI thread and checks it in every build.
class RunFrame {
 public:
  using Task = std::function<void(const PoolTask&)>;
  // reports outlives the frame; task is what a pool worker does with one queued task.
  RunFrame(RunReports& reports, Task task);
  ~RunFrame();
  RunFrame(const RunFrame&) = delete;
  RunFrame& operator=(const RunFrame&) = delete;

  // One whole run: the stop flag cleared, RunStarted, the pool at the thread text's count (the
  // default when it reads as no number), queueTasks (which adds tasks through Queue), the drain
  // with its countdown, the pool at 0, finish (no task runs any more) and RunFinished with what it
  // gave. It dispatches messages while it waits and returns when the run is over; called while a
  // run is active it asks that run to stop instead.
  void Run(const std::u16string& threadText, const std::function<void()>& queueTasks,
           const std::function<RunEnd()>& finish);
  // Sets the stop flag: no more tasks are queued, and every transfer that watches it ends. False
  // when no run is active.
  bool RequestStop();
  // True while Run is on the stack (its waits dispatch messages).
  bool Running() const { return running_.load(); }
  // True while a stop is asked. Any thread.
  bool Stopping() const { return stopFlag_.load() != 0; }
  // The flag transfers of the run watch. Any thread.
  std::atomic<int>* StopFlag() { return &stopFlag_; }
  // During a run the thread box's new text applies to the pool at once.
  void ApplyThreadText(const std::u16string& threadText);
  // No run on the stack: every worker leaves and is joined.
  void StopWorkers();
  // The controller, inside queueTasks: adds one task (its fields travel apart) and waits while
  // queued plus busy tasks fill the pool and no stop was asked.
  void Queue(intptr_t integer1, intptr_t integer2, intptr_t integer3, const std::u16string& text1,
             const std::u16string& text2, const std::u16string& text3);
  // One task's fields, as Queue takes them.
  struct QueuedTask {
    intptr_t integer1 = 0, integer2 = 0;
    std::u16string text1, text2, text3;
  };
  enum class Offer { kQueue, kSkip, kEnd };
  // The controller, inside queueTasks, in place of a loop of Queue calls: items 0 to count - 1
  // are offered in order, one at a time: those there is room for at once on this thread, the
  // rest on whichever pool worker has just finished a task, so that no task waits for this
  // thread. offer fills the task and says kQueue, passes the item by
  // with kSkip, or ends the offers with kEnd; a stop ends them too. The bound holds as with Queue
  // (at most the thread count queued plus busy). Returns once every item was offered (tasks may
  // still run), dispatching messages meanwhile. offer never runs twice at once, and everything it
  // touches is this thread's again when this returns.
  void QueueEach(int count, const std::function<Offer(int item, QueuedTask& task)>& offer);
  // "耗时…" since the run started, as the end messages give it.
  std::u16string ElapsedText();

  RunReports& Reports() { return reports_; }
  const rg_DorvaneXianChengChiLei& Pool() const { return pool_; }

 private:
  RunReports& reports_;
  std::atomic<int> stopFlag_{0};
  std::atomic<bool> running_{false};
  rg_DorvaneShiJianCeLiangLei elapsed_;
  // Last: its workers use everything above, and it joins them first.
  rg_DorvaneXianChengChiLei pool_;
};

// What a download that came to nothing says after "下载失败！", when it helps: "超过大小限制" or
// "已停止".
std::u16string DownloadFailureReason(const WebOutcome& outcome);

// The progress text: prefix, "已采集 ", count and " 张图片".
std::u16string CollectedProgressText(const std::u16string& prefix, int count);

// A thread-count text as a number; 0 or less (an empty or unreadable text) gives the default.
int ThreadCountOrDefault(const std::u16string& text, int defaultCount);

// Waits while queued plus busy tasks fill the pool's target count and no stop was asked. It wakes
// as soon as a task ends and dispatches messages at the pumping interval meanwhile, so the window
// stays alive without being redrawn for every task.
void WaitForPoolRoom(rg_DorvaneXianChengChiLei& pool, const std::atomic<int>& stopFlag);

// Runs work to its end. On the UI thread it runs on a kept helper thread while the UI thread keeps
// dispatching its messages (a long parse never freezes the window); elsewhere it runs directly.
// work must not throw.
void RunWhilePumping(const std::function<void()>& work);

// Waits until no task is queued or running, woken by every task's end and dispatching messages
// as above; showRemaining gets each new count while a stop was asked.
void DrainPool(rg_DorvaneXianChengChiLei& pool, const std::atomic<int>& stopFlag,
               const std::function<void(int remaining)>& showRemaining);

// A collecting task's picture (keyword and whole-site runs): asked for once as request stands and,
// when that gives no picture and was neither too large nor stopped, once more with retryReferer
// and one retry (some sites answer only a visitor from their own pages). False when no picture
// came, failure then holding the row's text ("下载失败！" and the reason when it helps).
bool FetchCollectedPicture(rg_DorvaneWangYeFangWenLei& web, const WebRequest& request,
                           const std::u16string& retryReferer, ByteBuffer& body,
                           std::u16string& failure);

// Row states, which are also the row icons' indexes.
enum ResultRowState { kRowWorking = 0, kRowDone = 1, kRowFailed = 2 };

// Tells a test of each name a collecting save has claimed, before anything is written there, so
// that it can hold workers between their choice and their write. Null (the program's state) tells
// nobody.
using ChosenNameRecorder = void (*)(const std::u16string& path);
void SetChosenNameRecorder(ChosenNameRecorder recorder);
void RecordChosenName(const std::u16string& path);

// The last step of a collecting task, as the keyword and whole-site runs share it: the group's
// count is taken and the name chosen under the locks (groupCount is the group's counter in the
// record; limit 0 or less: none), the file is written outside them so that workers save in
// parallel, and a failed write gives the count back. A name that is taken gets the next free
// "_n"; with contentName (a name made from the bytes) a regular file there that holds the same
// bytes is written over instead, so the same picture keeps its one file. The folders between root
// (the chosen save folder) and the file are made there, and a folder on the way that is a link
// leading out of root fails the write, as does anything but a new file at the name (a link there
// is replaced). finish(list, state, status) ends the row under the list lock: state 1 with the
// file name, 1 with limitText when the group's limit was reached, 2 with "保存失败！" and the path
// when the write failed.
template <typename Record, typename CountOf, typename Finish>
void SaveCountedPicture(PanelRunState<Record>& state, const std::u16string& root,
                        std::u16string path, bool contentName, const ByteBuffer& body, int limit,
                        CountOf&& groupCount, const std::u16string& limitText, Finish&& finish) {
  // A content name's file of the body's size is compared outside the locks: while a run lasts,
  // what lies under a name that nobody has reserved is only ever written over by the same bytes,
  // so the comparison holds when the name is claimed in the next round.
  enum class Step { kLimit, kClaimed, kCompare };
  bool counted = false;
  bool sameBytes = false;  // the file at candidate holds the body
  std::u16string candidate;
  int number = 0, from = 0;
  for (;;) {
    const Step step = state.WithListAndRecord([&](RunListState& list, Record& record) {
      if (!counted) {
        int& count = groupCount(record);
        if (limit > 0 && count >= limit) {
          finish(list, kRowDone, limitText);
          return Step::kLimit;
        }
        ++count;
        counted = true;
      }
      if (!contentName) {
        path = FreeFileName(path, list.reservedPaths);
        list.reservedPaths.insert(path);
        return Step::kClaimed;
      }
      if (sameBytes && list.reservedPaths.insert(candidate).second) {
        path = candidate;
        return Step::kClaimed;
      }
      bool free = false;
      candidate = NextContentName(path, from, body.size(), list.reservedPaths, number, free);
      if (!free) return Step::kCompare;
      path = candidate;
      return Step::kClaimed;
    });
    if (step == Step::kLimit) return;
    if (step == Step::kClaimed) break;
    sameBytes = FileHoldsBytes(candidate, body);
    // Claimed in the next round; a name another worker holds by then is passed by as well.
    from = number + 1;
  }
  RecordChosenName(path);
  const bool saved = DirectoryCreateInside(PathDirectoryPart(path, 1), root) &&
                     FileWriteAllUnsynced(path, body) == 1;
  state.WithList([&](RunListState& list) {
    list.reservedPaths.erase(path);
    if (saved) {
      ++list.collectedCount;
      finish(list, kRowDone, PathFileNamePart(path, 1));
    } else {
      state.WithRecord([&](Record& record) { --groupCount(record); });
      finish(list, kRowFailed, u"保存失败！" + path);
    }
  });
}

// The picture name of a collecting task inside folder (ending with "/"): an address ending with
// ".svg" keeps that extension, any other takes the content type's ("jpg" when it names none), and
// the naming mode (url_helpers.h) makes the rest from the bytes, the address or the title. False
// when the name would leave folder.
bool CollectedPicturePath(const std::u16string& folder, const ByteBuffer& body, int namingIndex,
                          const std::u16string& address, const std::u16string& title,
                          const std::u16string& contentType, std::u16string& path);

// The end of a collecting picture task (keyword and whole-site runs): the name in folder, then
// SaveCountedPicture under root; a name that would leave folder ends the row with "保存失败！".
template <typename Record, typename CountOf, typename Finish>
void SaveCollectedPicture(PanelRunState<Record>& state, const std::u16string& root,
                          const std::u16string& folder, const ByteBuffer& body, int namingIndex,
                          const std::u16string& address, const std::u16string& title,
                          const std::u16string& contentType, int limit, CountOf&& groupCount,
                          const std::u16string& limitText, Finish&& finish) {
  std::u16string path;
  // Names built from the address and the title never leave the group's folder.
  if (!CollectedPicturePath(folder, body, namingIndex, address, title, contentType, path))
    return state.WithList(
        [&](RunListState& list) { finish(list, kRowFailed, u"保存失败！" + path); });
  SaveCountedPicture(state, root, path, namingIndex == kSaveNameCrc, body, limit,
                     std::forward<CountOf>(groupCount), limitText, std::forward<Finish>(finish));
}
