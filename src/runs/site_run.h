// The whole-site run without its widgets: the crawl of every start address layer by layer (UI
// thread), the picture task (pool workers), the address-only files and the end of a run. It
// reports rows, captions and progress through RunReports; the panel turns those into list
// rows, the start button's caption, the title tip and the end message.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/thread_pool.h"
#include "runs/run_frame.h"
#include "runs/site_crawl.h"

class rg_DorvaneWangYeJieXiLei;
class SeenAddressSet;

// What the record lock guards in the whole-site run.
struct SiteRunRecord {
  std::unordered_map<std::u16string, int> startCounts;  // saved or written, per start address
  std::unordered_set<std::u16string> contentKeys;       // bodies seen in this run
};

// The whole-site panel's run: the crawl of every start address, its pictures queued as tasks.
class SiteCollectionRun {
 public:
  // Both outlive the run object. The settings are read at every step, so a change during a run
  // applies to what follows.
  SiteCollectionRun(const LiveSettings<SiteSettings>& settings, RunReports& reports);
  SiteCollectionRun(const SiteCollectionRun&) = delete;
  SiteCollectionRun& operator=(const SiteCollectionRun&) = delete;

  // UI thread. One whole run; it dispatches messages while it waits and returns when it is
  // over. Called while a run is active it asks that run to stop instead.
  void Run();
  // The frame's start, stop, thread count and pool (run_frame.h): a stop ends every page, task and
  // transfer of the run at once.
  RunFrame& Frame() { return frame_; }
  const RunFrame& Frame() const { return frame_; }
  bool Running() const { return frame_.Running(); }
  // A pool worker: one picture (text1 its address, text2 its title, text3 the start address
  // that found it; the fields travel apart).
  void PictureTask(const PoolTask& task);

  // The save folder ("/" at its end) of the settings: the chosen one or the program's default.
  static std::u16string SaveFolderOf(const SiteSettings& settings);
  // The end message's second part when the crawl's files in the temporary folder could not be
  // made or written: the folder, and that the crawl was ended there.
  static std::u16string TempFolderFailedText();

 private:
  class AddressFile;
  struct StartAddress;

  void CrawlStartAddress(const std::u16string& start, int index, int total,
                         rg_DorvaneWangYeJieXiLei& parser, AddressFile& file);
  // The pictures of one page; false when the start address reached its limit or the seen set
  // failed.
  bool HandlePictures(const StartAddress& site, const std::vector<PagePicture>& pictures,
                      SeenAddressSet& seenPictures, AddressFile& file);
  void WriteAddressLine(const std::u16string& start, const SiteSettings& s,
                        const PagePicture& picture, AddressFile& file);
  bool LimitReached(const std::u16string& start);
  int StartCount(const std::u16string& start);
  void ShowProgress(const RunListState& list);  // under the list lock
  void FinishRow(int row, int state, const std::u16string& status);
  void CrawlStartAddresses();
  // A page the browser reader could not read: a failed row with the reason (UI thread).
  void ReportBrowserFailure(const std::u16string& pageAddress, const std::u16string& failure);
  RunEnd EndOfRun();

  const LiveSettings<SiteSettings>& settings_;
  RunReports& reports_;
  PanelRunState<SiteRunRecord> state_;
  // Pages of this run the browser reader could not read, and the first reason (UI thread only).
  int browserFailures_ = 0;
  std::u16string firstBrowserFailure_;
  // UI thread: a crawl file in the temporary folder could not be made or written (a full disk),
  // which ended the crawl; the end message says so.
  bool tempFolderFailed_ = false;
  // The first address file of the run that a line could not be written to (controller only).
  std::u16string addressFileFailure_;
  // Last: its workers use everything above, and it joins them first.
  RunFrame frame_;
};
