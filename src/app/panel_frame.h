// The run framework the four panels share: a live settings record copied from the controls on the
// UI thread, the run's shared state (stop flag, list lock, record lock, status prefix, collected
// count), the throttled wait for pool room and the drain after a run, and the picture result list
// of the collection panels.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "foundation/thread_pool.h"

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

// What the controller and the workers of one panel share during a run. Lock order: listLock,
// then recordLock, then the list box's own data lock (inside each row operation).
struct PanelRunState {
  std::atomic<int> stopFlag{0};
  // Rows, choosing a free file name and writing the file, the counters, the captions.
  std::mutex listLock;
  // The panel's bookkeeping (content hashes, per-keyword counts).
  std::mutex recordLock;
  std::u16string statusPrefix;  // under listLock
  int collectedCount = 0;       // under listLock
  // True while the controller is on the stack (it pumps messages in its waits).
  std::atomic<bool> controllerRunning{false};

  std::u16string StatusPrefix() {
    std::lock_guard<std::mutex> guard(listLock);
    return statusPrefix;
  }
  void SetStatusPrefix(const std::u16string& prefix) {
    std::lock_guard<std::mutex> guard(listLock);
    statusPrefix = prefix;
  }
  int CollectedCount() {
    std::lock_guard<std::mutex> guard(listLock);
    return collectedCount;
  }
};

// The progress text: prefix, "已采集 ", count and " 张图片".
std::u16string CollectedProgressText(const std::u16string& prefix, int count);

// A thread-count text as a number; 0 or less (an empty or unreadable text) gives the default.
int ThreadCountOrDefault(const std::u16string& text, int defaultCount);

// Waits while queued plus busy tasks fill the pool's target count and no stop was asked. It wakes
// as soon as a task ends and dispatches messages at the pumping interval meanwhile, so the window
// stays alive without being redrawn for every task.
void WaitForPoolRoom(rg_DorvaneXianChengChiLei& pool, const std::atomic<int>& stopFlag);

// Waits until no task is queued or running, woken by every task's end and dispatching messages
// as above; while a stop was asked the button counts down "剩余任务数(n)".
void DrainPool(rg_DorvaneXianChengChiLei& pool, const std::atomic<int>& stopFlag,
               rg_DorvaneAnNiu1& button);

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
