// The keyword collection run without the widgets that show it: it pages through the image search
// service for every keyword, applies the count limit, downloads, checks, names and saves the
// pictures on its pool (or writes their addresses in address-only mode), and tells a
// CollectionRunReports what happened. The panel turns those reports into rows and captions; tests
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

// What the record lock guards in the keyword run.
struct KeywordRunRecord {
  std::unordered_map<std::u16string, int> keywordCounts;  // saved or written, per keyword
  std::unordered_set<std::u16string> contentHashes;       // digests of the bodies seen in this run
};

class KeywordRun {
 public:
  // Both outlive the run object. The settings are read at every step, so a change during a run
  // applies to what follows.
  KeywordRun(const LiveSettings<KeywordSettings>& settings, CollectionRunReports& reports);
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
  CollectionRunReports& reports_;
  PanelRunState<KeywordRunRecord> state_;
  // Last: its workers use everything above, and it joins them first.
  rg_DorvaneXianChengChiLei pool_;
};
