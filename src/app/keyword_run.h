// The keyword collection run without the widgets that show it: it pages through the image search
// service for every keyword, applies the count limit, downloads, checks, names and saves the
// pictures on its pool (or writes their addresses in address-only mode), and tells a
// KeywordRunReports what happened. The panel turns those reports into rows and captions; tests
// drive the run with a recording one and no window.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "app/keyword_search.h"
#include "app/panel_frame.h"
#include "foundation/thread_pool.h"

class rg_DorvaneShiJianCeLiangLei;

// The thread box's default item, used when its text reads as no number.
inline constexpr int kKeywordDefaultThreads = 10;

// What a keyword run tells the one that shows it. The row and progress reports come from the
// controller and from pool workers, always under the run's list lock (so rows and counts change
// in one order); the others come on the UI thread. No report may wait for the UI thread.
class KeywordRunReports {
 public:
  virtual ~KeywordRunReports() = default;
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

// What the record lock guards in the keyword run.
struct KeywordRunRecord {
  std::unordered_map<std::u16string, int> keywordCounts;  // saved or written, per keyword
  std::unordered_set<int32_t> contentHashes;              // bodies seen in this run
};

class KeywordRun {
 public:
  // Both outlive the run object. The settings are read at every step, so a change during a run
  // applies to what follows.
  KeywordRun(const LiveSettings<KeywordSettings>& settings, KeywordRunReports& reports);
  // Lets the workers leave and joins them.
  ~KeywordRun();
  KeywordRun(const KeywordRun&) = delete;
  KeywordRun& operator=(const KeywordRun&) = delete;

  // UI thread. One whole run; it dispatches messages while it waits and returns when it is
  // over. Called while a run is active it asks that run to stop instead.
  void Run();
  // UI thread. Sets the stop flag: no more pages or tasks, and every transfer of the run ends at
  // once. False when no run is active.
  bool RequestStop();
  // True while Run is on the stack.
  bool Running() const { return state_.controllerRunning.load(); }
  // UI thread, during a run: the thread count applies to the pool at once.
  void ApplyThreadCount(int count);
  // UI thread, no run on the stack: every worker leaves and is joined.
  void StopWorkers();
  // A pool worker: downloads, checks and saves one picture (address, title, keyword in the
  // task's three texts).
  void PictureTask(const PoolTask& task);

  const rg_DorvaneXianChengChiLei& Pool() const { return pool_; }

 private:
  struct SearchPage;
  SearchPage FetchSearchPage(const KeywordSettings& s, const std::u16string& keyword, int page);
  // Off the UI thread: fetches, decodes and parses one search answer.
  void ReadSearchAnswer(const WebRequest& request, SearchPage& found);
  int KeywordCount(const std::u16string& keyword);
  void ShowProgress(const RunListState& list);  // under the list lock
  void FinishRow(int row, int state, const std::u16string& status);
  void EndOfRun(bool lastPageAskedVerification, rg_DorvaneShiJianCeLiangLei& elapsed);

  const LiveSettings<KeywordSettings>& settings_;
  KeywordRunReports& reports_;
  PanelRunState<KeywordRunRecord> state_;
  // Last: its workers use everything above, and it joins them first.
  rg_DorvaneXianChengChiLei pool_;
};
