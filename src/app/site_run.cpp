/*
 * Crawls each start address layer by layer. Each new picture either has its address line written
 * to a text file, or goes to the pool, whose workers download, filter and save it.
 * CrawlStartAddress reads a layer of pages, passes their pictures to HandlePictures and gathers
 * unseen links for the next layer. It continues until the depth, the count limit, an empty layer
 * or a stop ends it. EndOfRun waits for the pool to empty, sets it to 0 workers, clears the
 * per-run records and reports the end. Workers share the counts, hashes and reserved paths with
 * the controller under listLock and recordLock, taking listLock first whenever they hold both.
 */
#include "app/site_run.h"

#include <algorithm>
#include <cstdio>

#include "app/picture_rules.h"
#include "foundation/clocks.h"
#include "foundation/file_helpers.h"
#include "foundation/text_utils.h"
#include "foundation/url_parts.h"
#include "platform/bitmap.h"
#include "platform/desktop.h"
#include "platform/runtime.h"
#include "platform/text.h"
#include "web/page_parser.h"
#include "web/url_helpers.h"
#include "web/web_access.h"

namespace {
// Used when the thread box's text yields no thread count.
constexpr int kDefaultThreads = 10;  // the thread box's default item
// The time limit for each request for a picture.
constexpr int kPictureTimeoutMs = 10000;
const std::u16string kStartCaption = u"开始采集";

// Any nonzero value counts as a stop. The same flag is also handed to page reads, picture requests
// and the pool wait.
bool Stopped(const PanelRunState& run) { return run.stopFlag.load() != 0; }
}  // namespace

// A start address's file of picture addresses: created anew, the byte-order mark first. A file
// that cannot be created is tried again at the next line.
class SiteCollectionRun::AddressFile {
 public:
  // Closing in the destructor means an early return cannot leave the file open.
  ~AddressFile() { Close(); }
  void Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }
  // Opens on the first line only. It creates the folder, truncates the file and writes the UTF-8
  // byte-order mark. If the mark cannot be written, the file is closed and the line reports false.
  // Each line is flushed, so the file is complete up to the last row reported.
  bool WriteLine(const std::u16string& path, const std::u16string& line) {
    if (!file_) {
      std::u16string folder = PathDirectoryPart(path, 1);
      if (!PathExists(folder)) DirectoryCreate(folder);
      file_ = std::fopen(TextToUtf8(path).c_str(), "wb");
      if (file_ && std::fwrite("\xEF\xBB\xBF", 1, 3, file_) != 3) Close();
      if (!file_) return false;
    }
    std::string bytes = TextToUtf8(line) + "\r\n";
    return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size() &&
           std::fflush(file_) == 0;
  }

 private:
  std::FILE* file_ = nullptr;
};

// What the crawl of one start address keeps apart from its pages.
struct SiteCollectionRun::StartAddress {
  // The start address, plus its host and sub-layer match text, which filter the links and supply
  // the picture referer.
  std::u16string address;
  std::u16string hostText;
  std::u16string matchText;
  int mode = 0;
};

// Keeps only references, so the reports, settings, run state and pool must outlive this object.
SiteCollectionRun::SiteCollectionRun(SiteRunReports& reports,
                                     const LiveSettings<SiteSettings>& settings, PanelRunState& run,
                                     rg_DorvaneXianChengChiLei& pool)
    : reports_(reports), settings_(settings), run_(run), pool_(pool) {}

// Example: "C:\pics" becomes "C:/pics/". An empty setting becomes the program folder plus
// "整站采集图片/".
std::u16string SiteCollectionRun::SaveFolderOf(const SiteSettings& settings) {
  std::u16string folder = settings.saveDirectory.empty() ? ProgramDirectory() + u"整站采集图片"
                                                         : settings.saveDirectory;
  std::replace(folder.begin(), folder.end(), u'\\', u'/');
  if (folder.empty() || folder.back() != u'/') folder += u'/';
  return folder;
}

// Returns 0 for a start address with no entry, and does not insert one, unlike the subscript in
// PictureTask.
int SiteCollectionRun::StartCount(const std::u16string& start) {
  std::lock_guard<std::mutex> guard(run_.recordLock);
  auto found = startCounts_.find(start);
  return found == startCounts_.end() ? 0 : found->second;
}

// Reads the count text on every call, so a change during the run applies at once. A limit of 0 or
// less means no limit. Example: with "50" and 50 saved, the result is true.
bool SiteCollectionRun::LimitReached(const std::u16string& start) {
  const int limit =
      DecimalTextToInt(settings_.Read([](const SiteSettings& s) { return s.countText; }));
  return limit > 0 && StartCount(start) >= limit;
}

// Called with listLock held. While stopping, the second text is left empty.
void SiteCollectionRun::ShowProgressLocked() {
  std::u16string text = CollectedProgressText(run_.statusPrefix, run_.collectedCount);
  reports_.Progress(text, Stopped(run_) ? std::u16string() : WithoutBracketedPart(text));
}

// controllerRunning is set first, so a window close waits from the very start. Only the thread
// count and the start list come from this snapshot. The other options are read live as the crawl
// goes.
void SiteCollectionRun::Run() {
  run_.controllerRunning = true;
  rg_DorvaneShiJianCeLiangLei elapsed;
  reports_.CaptionChanged(u"停止采集");
  run_.stopFlag = 0;
  const SiteSettings s = settings_.Get();
  PoolSetThreadCount(pool_, ThreadCountOrDefault(s.threadText, kDefaultThreads));
  reports_.RowsCleared();
  const std::vector<std::u16string> starts = SplitStartAddresses(s.addresses);
  const int total = static_cast<int>(starts.size());
  rg_DorvaneWangYeJieXiLei parser;
  AddressFile file;
  for (int i = 0; i < total; ++i) {
    // Each start address writes its own file, so the previous one is closed before the next
    // begins.
    file.Close();
    if (Stopped(run_)) break;
    CrawlStartAddress(starts[i], i + 1, total, parser, file);
  }
  file.Close();
  EndOfRun(elapsed);
}

void SiteCollectionRun::CrawlStartAddress(const std::u16string& start, int index, int total,
                                          rg_DorvaneWangYeJieXiLei& parser, AddressFile& file) {
  // Example: the second of 3 addresses "a.com" gets "(3:2) 《a.com》". The layer text then adds
  // "第1层1个地址".
  const std::u16string prefix =
      u"(" + DecimalText(total) + u":" + DecimalText(index) + u") 《" + start + u"》";
  run_.SetStatusPrefix(prefix);
  StartAddress site;
  site.address = start;
  site.hostText = SiteHostText(start);
  site.mode = settings_.Read([](const SiteSettings& s) { return s.subLayerIndex; });
  site.matchText = SubLayerMatchText(start, site.mode);
  // Addresses are remembered by their 64-bit keys only, and a layer's addresses are dropped as
  // their pages are read: a large site costs a few bytes per address seen.
  std::unordered_set<uint64_t> seenPages{SiteAddressKey(start)};
  std::unordered_set<uint64_t> seenPictures;
  std::vector<std::u16string> layer{start};
  // The depth setting is read again before each layer, so changing it during a run takes effect.
  for (int depth = 1; !Stopped(run_); ++depth) {
    if (depth > CrawlDepth(settings_.Read([](const SiteSettings& s) { return s.depthIndex; })))
      break;
    const std::u16string layerText =
        prefix + u"第" + DecimalText(depth) + u"层" + DecimalText(layer.size()) + u"个地址";
    run_.SetStatusPrefix(layerText + u"。");
    std::vector<std::u16string> next;
    for (size_t k = 0; k < layer.size(); ++k) {
      run_.SetStatusPrefix(layerText + u"[" + DecimalText(k + 1) + u"]。");
      if (Stopped(run_)) break;
      // Moving the address out frees the layer's strings as their pages are read.
      const std::u16string pageAddress = std::move(layer[k]);
      PageReadChoice choice = settings_.Read([](const SiteSettings& s) {
        return PageReadChoice{s.proxy, s.browserIndex, s.browserText};
      });
      std::u16string page = FetchSitePage(pageAddress, choice, &run_.stopFlag);
      std::vector<PagePicture> pictures = PagePictures(parser, page, pageAddress);
      // A false result means the count limit is reached, and the rest of the layer is skipped.
      if (!HandlePictures(site, pictures, seenPictures, file)) break;
      // In address-only mode no worker reports progress, so the controller shows it after each
      // page.
      if (IsSiteAddressOnly(settings_.Read([](const SiteSettings& s) { return s.templateText; }))) {
        std::lock_guard<std::mutex> guard(run_.listLock);
        ShowProgressLocked();
      }
      for (std::u16string& link : PageLinks(parser, page, pageAddress)) {
        if (!AcceptSiteLink(link, site.mode, site.hostText, site.matchText)) continue;
        // Only links whose key is new join the next layer. The set holds keys from every layer, so
        // no page is read twice for one start address.
        if (seenPages.insert(SiteAddressKey(link)).second) next.push_back(std::move(link));
      }
    }
    // Workers raise the count in the background, so the limit is checked again once the layer is
    // done.
    if (LimitReached(start)) break;
    layer = std::move(next);
    if (layer.empty()) break;
  }
}

// Pictures are skipped by key within one start address. The settings are read afresh for each
// picture. In pool mode the count only rises when a worker saves, so PictureTask checks the limit
// again before saving.
bool SiteCollectionRun::HandlePictures(const StartAddress& site, std::vector<PagePicture>& pictures,
                                       std::unordered_set<uint64_t>& seenPictures,
                                       AddressFile& file) {
  for (PagePicture& picture : pictures) {
    if (Stopped(run_)) break;
    if (!seenPictures.insert(SiteAddressKey(picture.address)).second) continue;
    const SiteSettings s = settings_.Get();
    const int limit = DecimalTextToInt(s.countText);
    if (limit > 0 && StartCount(site.address) >= limit) return false;
    if (IsSiteAddressOnly(s.templateText)) {
      WriteAddressLine(site.address, s, picture, file);
    } else {
      // The fields travel apart: a title holding any separator stays a title.
      PoolAddTask(pool_, 0, 0, 0, picture.address, picture.title, site.address);
      WaitForPoolRoom(pool_, run_.stopFlag);
    }
  }
  return !LimitReached(site.address);
}

// listLock is held through the write because collectedCount and the rows are shared with workers.
// A failed write adds a failed row without counting.
void SiteCollectionRun::WriteAddressLine(const std::u16string& start, const SiteSettings& s,
                                         const PagePicture& picture, AddressFile& file) {
  const std::u16string path = SaveFolderOf(s) + StartAddressFileName(start) + u".txt";
  const std::u16string line = FillSiteAddressLine(s.templateText, picture.address, picture.title);
  std::lock_guard<std::mutex> guard(run_.listLock);
  if (file.WriteLine(path, line)) {
    ++run_.collectedCount;
    {
      std::lock_guard<std::mutex> record(run_.recordLock);
      ++startCounts_[start];
    }
    reports_.RowAdded(u"已保存《" + start + u".txt》", kRowDone, picture.address, picture.title);
  } else {
    reports_.RowAdded(u"保存失败！" + path, kRowFailed, picture.address, picture.title);
  }
}

// Loops until nothing is queued or busy. The caption shows the remaining tasks only after a stop,
// and only when the number changes. Messages are pumped while waiting.
void SiteCollectionRun::Drain() {
  int lastShown = -1;
  for (int remaining = pool_.QueuedAndBusyCount(); remaining > 0;
       remaining = pool_.QueuedAndBusyCount()) {
    if (remaining != lastShown && Stopped(run_)) {
      reports_.CaptionChanged(u"剩余任务数(" + DecimalText(remaining) + u")");
      lastShown = remaining;
    }
    PumpMessagesIfDue(kWaitPumpIntervalMs);
    PoolWaitForFewerTasks(pool_, remaining, 1);
  }
}

// The pool is drained first, so no worker touches the records being cleared. The total is read
// into the message before the count is zeroed. The count is zeroed only after Finished returns, so
// it still holds the run's total while the end message is shown.
void SiteCollectionRun::EndOfRun(rg_DorvaneShiJianCeLiangLei& elapsed) {
  Drain();
  reports_.CaptionChanged(kStartCaption);
  run_.stopFlag = 0;
  PoolSetThreadCount(pool_, 0);
  {
    std::lock_guard<std::mutex> record(run_.recordLock);
    contentHashes_.clear();
    startCounts_.clear();
  }
  std::u16string message = u"采集完成！" + MeasureElapsedText(elapsed, u"", 1) + u"。已采集 " +
                           DecimalText(run_.CollectedCount()) +
                           u" 张图片。\r\n\r\n右击保存目录的输入按钮，可定位图片所在目录！";
  // The run is over before the box shows: a close waiting for the controller may go on.
  run_.controllerRunning = false;
  reports_.Finished(message);
  std::lock_guard<std::mutex> guard(run_.listLock);
  run_.collectedCount = 0;
}

void SiteCollectionRun::PictureTask(const PoolTask& task) {
  // The three texts are the picture address, its title and its start address, in the order
  // HandlePictures queues them.
  const std::u16string address(TrimListBlanks(task.text1));
  const std::u16string title(TrimListBlanks(task.text2));
  const std::u16string start(TrimListBlanks(task.text3));
  int row;
  {
    std::lock_guard<std::mutex> guard(run_.listLock);
    row = reports_.RowAdded(u"正在采集..", kRowWorking, address, title);
  }
  // Every exit goes through finish, which sets the row's state and refreshes the progress under
  // listLock.
  auto finish = [&](int state, const std::u16string& status) {
    std::lock_guard<std::mutex> guard(run_.listLock);
    reports_.RowFinished(row, state, status);
    ShowProgressLocked();
  };
  const SiteSettings s = settings_.Get();
  // A page may name a local file as a picture: only web addresses are fetched.
  if (!IsWebAddress(address)) return finish(kRowFailed, u"下载失败！");
  if (s.needTitle && title.empty())
    return finish(kRowFailed, s.namingIndex == kSaveNameTitle ? u"图片没有标题" : u"下载失败！");

  WebRequest request;
  request.url = address;
  request.timeoutMs = kPictureTimeoutMs;
  request.maxBodyBytes = kDefaultPictureLimit;
  request.stopFlag = &run_.stopFlag;
  rg_DorvaneWangYeFangWenLei web;
  ByteBuffer body = web.Visit(request);
  if (!IsPictureBody(body)) {
    // Some sites answer a picture only to a visitor that comes from their own pages.
    request.referer = SiteHostText(start);
    request.retries = 1;
    body = web.Visit(request);
  }
  if (!IsPictureBody(body)) return finish(kRowFailed, u"下载失败！");
  bool seen;
  {
    std::lock_guard<std::mutex> record(run_.recordLock);
    // The hashes live until EndOfRun, so the same picture found under two start addresses is saved
    // once.
    seen = !contentHashes_.insert(ContentHashKey(body)).second;
  }
  if (seen) return finish(kRowFailed, u"图片重复！");

  // An SVG address skips the size rule and is always saved with the "svg" extension.
  const bool svgAddress = TextToLowerAscii(PathExtensionPart(address, 1)) == u"svg";
  const SizeRule rule = ParseSizeRule(s.sizeText);
  int width = 0, height = 0;
  // Only the header is read: a picture that claims a huge size costs nothing to measure, and
  // one that cannot be read passes.
  if (rule.relation != SizeRelation::kPass && !svgAddress &&
      ImageSizeFromHeader(body, width, height) && !SizeRulePasses(rule, width, height))
    return finish(kRowFailed, u"尺寸不符合！" + DecimalText(width) + u"x" + DecimalText(height));

  const std::u16string folder = SaveFolderOf(s) + StartAddressFileName(start) + u"/";
  const std::u16string extension = svgAddress
                                       ? std::u16string(u"svg")
                                       : ExtensionForContentType(web.TransferContentType(), u"jpg");
  std::u16string path = folder;
  AppendSaveFileName(path, body, s.namingIndex, address, title, 0, extension, 0);
  // Names built from the address and the title never leave the start address's folder.
  if (!PathStaysInside(path, folder)) return finish(kRowFailed, u"保存失败！" + path);

  // The name is chosen and the count taken under the locks; the file is written outside them,
  // so that workers save in parallel.
  const int limit = DecimalTextToInt(s.countText);
  {
    std::lock_guard<std::mutex> guard(run_.listLock);
    // Paths other workers are still writing count as taken, so two workers never get the same
    // name. Names for kSaveNameCrc are left as they are.
    if (s.namingIndex != kSaveNameCrc) path = FreeFileName(path, reservedPaths_);
    {
      std::lock_guard<std::mutex> record(run_.recordLock);
      // The check and the increment share one recordLock section, so the limit cannot be overshot.
      // Example: with limit 5 and count 4, the first worker takes the count to 5, and the next
      // sees 5 and reports "达成".
      if (limit > 0 && startCounts_[start] >= limit) {
        reports_.RowFinished(row, kRowDone, u"《" + start + u"》采集数量达成！");
        ShowProgressLocked();
        return;
      }
      ++startCounts_[start];
    }
    reservedPaths_.insert(path);
  }
  const std::u16string directory = PathDirectoryPart(path, 1);
  if (!PathExists(directory)) DirectoryCreate(directory);
  const bool saved = FileWriteAllUnsynced(path, body) == 1;
  std::lock_guard<std::mutex> guard(run_.listLock);
  // The reserved path is released whether or not the write succeeded.
  reservedPaths_.erase(path);
  if (saved) {
    reports_.RowFinished(row, kRowDone, PathFileNamePart(path, 1));
    ++run_.collectedCount;
  } else {
    {
      std::lock_guard<std::mutex> record(run_.recordLock);
      // A failed write gives back the count that was reserved before writing.
      --startCounts_[start];
    }
    reports_.RowFinished(row, kRowFailed, u"保存失败！" + path);
  }
  ShowProgressLocked();
}
