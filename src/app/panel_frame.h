// The run framework the four panels share: a live settings record copied from the controls on the
// UI thread, the run's shared state (stop flag, list lock, record lock, status prefix, collected
// count), the throttled wait for pool room and the drain after a run, and the picture result list
// of the collection panels.
#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>

#include "app/picture_rules.h"
#include "foundation/file_helpers.h"
#include "foundation/thread_pool.h"
#include "foundation/url_parts.h"

class rg_DorvaneAnNiu1;
class rg_DorvaneChaoLieKuang;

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
  // 1 while a stop is asked; transfers of the run watch it too.
  std::atomic<int> stopFlag{0};
  // True while the controller is on the stack (it pumps messages in its waits).
  std::atomic<bool> controllerRunning{false};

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

  std::u16string StatusPrefix() {
    return WithList([](RunListState& s) { return s.statusPrefix; });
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

// What a collection run (keyword, whole-site) tells the one that shows it. The row and progress
// reports come from the controller and from pool workers, always under the run's list lock (so rows
// and counts change in one order); the others come on the UI thread. No report may wait for the UI
// thread.
class CollectionRunReports {
 public:
  virtual ~CollectionRunReports() = default;
  // UI thread: a run begins (the rows of the last run go, the button offers the stop).
  virtual void RunStarted() = 0;
  // A new row: status, state (ResultRowState), address, title. Returns the row's index.
  virtual int RowAdded(const std::u16string& status, int state, const std::u16string& address,
                       const std::u16string& title) = 0;
  // A row's final state and status.
  virtual void RowFinished(int row, int state, const std::u16string& status) = 0;
  // The progress text ("(2:2) 《人工智能》第1页。已采集 3 张图片"); onButton is false while a stop
  // was asked, when only the title tip shows it.
  virtual void ProgressChanged(const std::u16string& text, bool onButton) = 0;
  // UI thread: queued plus busy tasks while a stopped run drains ("剩余任务数(n)").
  virtual void Draining(int remaining) = 0;
  // UI thread: the run is over and its workers were told to leave; the end message.
  virtual void RunFinished(const std::u16string& message) = 0;
};

// Shows a collection run on its panel: rows in the result list, the progress on the start button
// (through buttonText, when given) and in the title tip, the countdown while a stop drains, the
// start caption and the end message when the run is over.
class CollectionRunView : public CollectionRunReports {
 public:
  using TitleTip = std::function<void(const std::u16string& text)>;
  // titleTip is the panel's own seam, read at every report (tests replace it).
  CollectionRunView(rg_DorvaneAnNiu1& button, rg_DorvaneChaoLieKuang& list,
                    const TitleTip& titleTip, std::u16string startCaption,
                    std::u16string (*buttonText)(const std::u16string&) = nullptr)
      : button_(button),
        list_(list),
        titleTip_(titleTip),
        startCaption_(std::move(startCaption)),
        buttonText_(buttonText) {}

  void RunStarted() override;
  int RowAdded(const std::u16string& status, int state, const std::u16string& address,
               const std::u16string& title) override;
  void RowFinished(int row, int state, const std::u16string& status) override;
  void ProgressChanged(const std::u16string& text, bool onButton) override;
  void Draining(int remaining) override;
  void RunFinished(const std::u16string& message) override;

 private:
  rg_DorvaneAnNiu1& button_;
  rg_DorvaneChaoLieKuang& list_;
  const TitleTip& titleTip_;
  const std::u16string startCaption_;
  std::u16string (*const buttonText_)(const std::u16string&);
};

// The progress text: prefix, "已采集 ", count and " 张图片".
std::u16string CollectedProgressText(const std::u16string& prefix, int count);

// A thread-count text as a number; 0 or less (an empty or unreadable text) gives the default.
int ThreadCountOrDefault(const std::u16string& text, int defaultCount);

// Waits while queued plus busy tasks fill the pool's target count and no stop was asked. It wakes
// as soon as a task ends and dispatches messages at the pumping interval meanwhile, so the window
// stays alive without being redrawn for every task.
void WaitForPoolRoom(rg_DorvaneXianChengChiLei& pool, const std::atomic<int>& stopFlag);

// Runs work to its end. On the UI thread it runs on a short-lived thread while the UI thread keeps
// dispatching its messages (a long parse never freezes the window); elsewhere it runs directly.
// work must not throw.
void RunWhilePumping(const std::function<void()>& work);

// Waits until no task is queued or running, woken by every task's end and dispatching messages
// as above; while a stop was asked the button counts down "剩余任务数(n)".
void DrainPool(rg_DorvaneXianChengChiLei& pool, const std::atomic<int>& stopFlag,
               rg_DorvaneAnNiu1& button);
// The same drain for a run that knows no button: showRemaining gets each new count while a stop
// was asked.
void DrainPool(rg_DorvaneXianChengChiLei& pool, const std::atomic<int>& stopFlag,
               const std::function<void(int remaining)>& showRemaining);

// ---- the picture result list of the collection panels ----

// Row states, which are also the row icons' indexes.
enum ResultRowState { kRowWorking = 0, kRowDone = 1, kRowFailed = 2 };

// Header icons 503-505, row icons 508, 506, 507 and the columns "存放位置", "图片地址" and the
// third caption. UI thread, once, when the panel's window was created.
void SetUpResultList(rg_DorvaneChaoLieKuang& list,
                     const std::u16string& thirdCaption = u"图片标题");

// Opens the address of the row's column 1 in the browser, only when it is an http or https
// address. 1 when it was handed over.
int OpenResultRowAddress(rg_DorvaneChaoLieKuang& list, int row);

// Adds a row (status, address, title) and brings it into view when its index is a multiple of the
// rows the view holds (never before the list is laid out). Any thread. Returns the row.
int AddResultRow(rg_DorvaneChaoLieKuang& list, const std::u16string& status, int state,
                 const std::u16string& address, const std::u16string& title);
// Sets a row's final state and status text. Any thread.
void SetResultRow(rg_DorvaneChaoLieKuang& list, int row, int state, const std::u16string& status);

// The last step of a collecting task, as the keyword and whole-site runs share it: the free name
// is chosen and the group's count taken under the locks (groupCount is the group's counter in the
// record; limit 0 or less: none), the file is written outside them so that workers save in
// parallel, and a failed write gives the count back. finish(list, state, status) ends the row
// under the list lock: state 1 with the file name, 1 with limitText when the group's limit was
// reached, 2 with "保存失败！" and the path when the write failed.
template <typename Record, typename CountOf, typename Finish>
void SaveCountedPicture(PanelRunState<Record>& state, std::u16string path, bool freeName,
                        const ByteBuffer& body, int limit, CountOf&& groupCount,
                        const std::u16string& limitText, Finish&& finish) {
  const bool limitReached = state.WithListAndRecord([&](RunListState& list, Record& record) {
    if (freeName) path = FreeFileName(path, list.reservedPaths);
    int& count = groupCount(record);
    if (limit > 0 && count >= limit) {
      finish(list, kRowDone, limitText);
      return true;
    }
    ++count;
    list.reservedPaths.insert(path);
    return false;
  });
  if (limitReached) return;
  const std::u16string directory = PathDirectoryPart(path, 1);
  if (!PathExists(directory)) (void)DirectoryCreate(directory);  // else the write below fails
  const bool saved = FileWriteAllUnsynced(path, body) == 1;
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
