// The keyword collection run without the widgets that show it: it pages through the image search
// service for every keyword, applies the count limit, downloads, checks, names and saves the
// pictures on its pool (or writes their addresses in address-only mode), and tells a
// RunReports what happened. The panel turns those reports into rows and captions; tests drive the
// run with a recording one and no window.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "foundation/thread_pool.h"
#include "runs/keyword_search.h"
#include "runs/run_frame.h"

// What the record lock guards in the keyword run.
struct KeywordRunRecord {
  std::unordered_map<std::u16string, int> keywordCounts;  // saved or written, per keyword
  std::unordered_set<std::u16string> contentHashes;       // digests of the bodies seen in this run
};

// The keyword panel's run: the search pages of every keyword queued as picture tasks.
class KeywordRun {
 public:
  // Both outlive the run object. The settings are read at every step, so a change during a run
  // applies to what follows.
  KeywordRun(const LiveSettings<KeywordSettings>& settings, RunReports& reports);
  KeywordRun(const KeywordRun&) = delete;
  KeywordRun& operator=(const KeywordRun&) = delete;

  // UI thread. One whole run; it dispatches messages while it waits and returns when it is
  // over. Called while a run is active it asks that run to stop instead.
  void Run();
  // The frame's start, stop, thread count and pool (run_frame.h): a stop ends every page, task and
  // transfer of the run at once.
  RunFrame& Frame() { return frame_; }
  const RunFrame& Frame() const { return frame_; }
  bool Running() const { return frame_.Running(); }
  // A pool worker: downloads, checks and saves one picture (address, title, keyword in the
  // task's three texts).
  void PictureTask(const PoolTask& task);

 private:
  struct SearchPage;
  SearchPage FetchSearchPage(const KeywordSettings& s, const std::u16string& keyword, int page);
  // Off the UI thread: fetches, decodes and parses one search answer.
  void ReadSearchAnswer(const WebRequest& request, SearchPage& found);
  int KeywordCount(const std::u16string& keyword);
  void ShowProgress(const RunListState& list);  // under the list lock
  void FinishRow(int row, int state, const std::u16string& status);
  void QueueKeywords();
  RunEnd EndOfRun();

  const LiveSettings<KeywordSettings>& settings_;
  RunReports& reports_;
  PanelRunState<KeywordRunRecord> state_;
  bool lastPageAskedVerification_ = false;  // controller only
  // The first address file of the run that a line could not be written to (controller only).
  std::u16string addressFileFailure_;
  // Last: its workers use everything above, and it joins them first.
  RunFrame frame_;
};
