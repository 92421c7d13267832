// The whole-site run without its widgets: the crawl of every start address layer by layer (UI
// thread), the picture task (pool workers), the address-only files and the end of a run. It
// reports rows, captions and progress through SiteRunReports; the panel turns those into list
// rows, the start button's caption, the title tip and the end message.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/panel_frame.h"
#include "app/site_crawl.h"
#include "foundation/thread_pool.h"

class rg_DorvaneWangYeJieXiLei;

// What the run tells its panel. Workers call RowAdded, RowFinished and Progress holding the run's
// list lock; the controller calls the others on the UI thread, holding no lock.
class SiteRunReports {
 public:
  virtual ~SiteRunReports() = default;
  // Returns the new row's index.
  virtual int RowAdded(const std::u16string& status, int state, const std::u16string& address,
                       const std::u16string& title) = 0;
  virtual void RowFinished(int row, int state, const std::u16string& status) = 0;
  // text goes to the title tip; caption, when not empty, to the start button.
  virtual void Progress(const std::u16string& text, const std::u16string& caption) = 0;
  virtual void CaptionChanged(const std::u16string& caption) = 0;
  virtual void RowsCleared() = 0;
  // The end message; the run is over when it is shown.
  virtual void Finished(const std::u16string& message) = 0;
};

class SiteCollectionRun {
 public:
  SiteCollectionRun(SiteRunReports& reports, const LiveSettings<SiteSettings>& settings,
                    PanelRunState& run, rg_DorvaneXianChengChiLei& pool);
  SiteCollectionRun(const SiteCollectionRun&) = delete;
  SiteCollectionRun& operator=(const SiteCollectionRun&) = delete;

  // The whole run, from the stop caption to the end message. UI thread; it dispatches messages
  // while it waits, so a stop request (RequestStop) reaches it.
  void Run();
  // One picture: text1 the picture's address, text2 its title, text3 the start address that
  // found it. A pool worker.
  void PictureTask(const PoolTask& task);

  // The save folder ("/" at its end) of the settings: the chosen one or the program's default.
  static std::u16string SaveFolderOf(const SiteSettings& settings);

 private:
  class AddressFile;
  struct StartAddress;

  void CrawlStartAddress(const std::u16string& start, int index, int total,
                         rg_DorvaneWangYeJieXiLei& parser, AddressFile& file);
  // The pictures of one page; false when the start address reached its limit.
  bool HandlePictures(const StartAddress& site, std::vector<PagePicture>& pictures,
                      std::unordered_set<uint64_t>& seenPictures, AddressFile& file);
  void WriteAddressLine(const std::u16string& start, const SiteSettings& s,
                        const PagePicture& picture, AddressFile& file);
  bool LimitReached(const std::u16string& start);
  int StartCount(const std::u16string& start);
  // Under the list lock: the progress text to the title and, while no stop is asked, the button.
  void ShowProgressLocked();
  void Drain();
  void EndOfRun(class rg_DorvaneShiJianCeLiangLei& elapsed);

  SiteRunReports& reports_;
  const LiveSettings<SiteSettings>& settings_;
  PanelRunState& run_;
  rg_DorvaneXianChengChiLei& pool_;
  // Bookkeeping of the run, under run_.recordLock.
  std::unordered_map<std::u16string, int> startCounts_;
  std::unordered_set<int32_t> contentHashes_;
  // Names chosen by workers whose files are being written (under run_.listLock).
  std::unordered_set<std::u16string> reservedPaths_;
};
