#include "runs/site_run.h"

#include <algorithm>
#include <cassert>

#include "foundation/clocks.h"
#include "foundation/file_helpers.h"
#include "foundation/text_utils.h"
#include "foundation/url_parts.h"
#include "platform/core/desktop.h"
#include "platform/core/runtime.h"
#include "platform/core/text.h"
#include "runs/address_file.h"
#include "runs/picture_rules.h"
#include "runs/site_pages.h"
#include "web/page_parser.h"
#include "web/url_helpers.h"
#include "web/web_access.h"

namespace {
constexpr int kPictureTimeoutMs = 10000;

// The settings a page or picture step reads: all but the address list, which only the start of
// a run needs and which may be long.
SiteSettings StepSettings(const LiveSettings<SiteSettings>& live) {
  return live.Read([](const SiteSettings& s) {
    SiteSettings step;
    step.sizeText = s.sizeText;
    step.depthIndex = s.depthIndex;
    step.subLayerIndex = s.subLayerIndex;
    step.needTitle = s.needTitle;
    step.saveDirectory = s.saveDirectory;
    step.countText = s.countText;
    step.namingIndex = s.namingIndex;
    step.threadText = s.threadText;
    step.proxy = s.proxy;
    step.templateText = s.templateText;
    step.browserIndex = s.browserIndex;
    step.browserText = s.browserText;
    step.pictureLimit = s.pictureLimit;
    return step;
  });
}
}  // namespace

// A start address's file of picture addresses, created at its first line. A file that cannot be
// created is tried again at the next line.
class SiteCollectionRun::AddressFile {
 public:
  void Close() { file_.Close(); }
  bool WriteLine(const std::u16string& path, const std::u16string& line) {
    if (!file_.IsOpen() && !file_.Open(path)) return false;
    return file_.WriteLine(line);
  }

 private:
  AddressLineFile file_;
};

// Why a crawl ended before its pages did: its files in the temporary folder (the next layer, the
// addresses seen) could not be made or written.
std::u16string SiteCollectionRun::TempFolderFailedText() {
  return u"临时文件夹写不下了（磁盘已满或不能写入）：" + CrawlTempFolder() +
         u"。整站采集把待采集的网址和采集过的网址存放在那里，采集已中止；腾出空间（或用环境变量 "
         u"TMPDIR 指定别的文件夹）后重新采集。";
}

// What the crawl of one start address keeps apart from its pages.
struct SiteCollectionRun::StartAddress {
  std::u16string address;
  std::u16string hostText;
  std::u16string matchText;
  int mode = 0;
};

SiteCollectionRun::SiteCollectionRun(const LiveSettings<SiteSettings>& settings,
                                     RunReports& reports)
    : settings_(settings),
      reports_(reports),
      frame_(reports, [this](const PoolTask& task) { PictureTask(task); }) {}

std::u16string SiteCollectionRun::SaveFolderOf(const SiteSettings& settings) {
  std::u16string folder = settings.saveDirectory.empty() ? ProgramDirectory() + u"整站采集图片"
                                                         : settings.saveDirectory;
  std::replace(folder.begin(), folder.end(), u'\\', u'/');
  if (folder.empty() || folder.back() != u'/') folder += u'/';
  return folder;
}

int SiteCollectionRun::StartCount(const std::u16string& start) {
  return state_.WithRecord([&](SiteRunRecord& record) {
    auto found = record.startCounts.find(start);
    return found == record.startCounts.end() ? 0 : found->second;
  });
}

bool SiteCollectionRun::LimitReached(const std::u16string& start) {
  const int limit =
      DecimalTextToInt(settings_.Read([](const SiteSettings& s) { return s.countText; }));
  return limit > 0 && StartCount(start) >= limit;
}

void SiteCollectionRun::ShowProgress(const RunListState& list) {
  reports_.ProgressChanged(CollectedProgressText(list.statusPrefix, list.collectedCount),
                           !frame_.Stopping(), u"");
}

void SiteCollectionRun::FinishRow(int row, int state, const std::u16string& status) {
  state_.WithList([&](RunListState& list) {
    reports_.RowFinished(row, state, status);
    ShowProgress(list);
  });
}

void SiteCollectionRun::Run() {
  frame_.Run(
      settings_.Read([](const SiteSettings& s) { return s.threadText; }),
      [this] { CrawlStartAddresses(); }, [this] { return EndOfRun(); });
}

void SiteCollectionRun::CrawlStartAddresses() {
  // What the end message reports of this run only.
  browserFailures_ = 0;
  firstBrowserFailure_.clear();
  tempFolderFailed_ = false;
  addressFileFailure_.clear();
  const std::vector<std::u16string> starts =
      SplitStartAddresses(settings_.Read([](const SiteSettings& s) { return s.addresses; }));
  const int total = static_cast<int>(starts.size());
  rg_DorvaneWangYeJieXiLei parser;
  AddressFile file;
  for (int i = 0; i < total; ++i) {
    file.Close();
    if (frame_.Stopping() || tempFolderFailed_) break;
    // An address typed without a scheme is a web address, as web access itself takes it.
    const std::u16string& start = starts[i];
    CrawlStartAddress(start.find(u"://") == std::u16string::npos ? u"http://" + start : start,
                      i + 1, total, parser, file);
  }
  file.Close();
}

void SiteCollectionRun::CrawlStartAddress(const std::u16string& start, int index, int total,
                                          rg_DorvaneWangYeJieXiLei& parser, AddressFile& file) {
  auto stopping = [this] { return frame_.Stopping(); };
  // "(N:i) 《start》"
  std::u16string prefix(u"(");
  prefix += DecimalText(total) + u":" + DecimalText(index) + u") 《" + start + u"》";
  state_.SetStatusPrefix(prefix);
  StartAddress site;
  site.address = start;
  site.hostText = SiteHostText(start);
  site.mode = settings_.Read([](const SiteSettings& s) { return s.subLayerIndex; });
  site.matchText = SubLayerMatchText(start, site.mode);
  // The addresses seen and the next layer wait in temporary files: however many pages a site
  // makes, the process's own memory does not grow with them. A file that cannot be made or
  // written (a full disk) ends the crawl: a page it lost would pass for one never linked.
  auto failed = [this] { tempFolderFailed_ = true; };
  SeenAddressSet seenPages;
  SeenAddressSet seenPictures;
  CrawlLayer layer;
  if (seenPages.Insert(start) == SeenAddressSet::Answer::kFailed || !layer.Add(start))
    return failed();
  auto pageChoice = [this] {
    return settings_.Read([](const SiteSettings& s) {
      return PageReadChoice{s.proxy, s.browserIndex, s.browserText};
    });
  };
  for (int depth = 1; !stopping(); ++depth) {
    if (depth > CrawlDepth(settings_.Read([](const SiteSettings& s) { return s.depthIndex; })))
      break;
    const std::u16string layerText =
        prefix + u"第" + DecimalText(depth) + u"层" + DecimalText(layer.Count()) + u"个地址";
    state_.SetStatusPrefix(layerText + u"。");
    CrawlLayer next;
    // The next pages are read while this one is handled and its pictures are fetched.
    SitePageReader reader(std::move(layer), pageChoice, *frame_.StopFlag());
    for (size_t k = 0; k < reader.Count(); ++k) {
      state_.SetStatusPrefix(layerText + u"[" + DecimalText(k + 1) + u"]。");
      if (stopping()) break;
      std::u16string pageAddress;
      std::vector<PagePicture> pictures;
      std::vector<std::u16string> links;
      {
        std::u16string page, browserFailure;
        // False: the layer lost an address (its file filled after the last Add), which ends the
        // crawl as a failed Add does.
        if (!reader.Take(k, pageAddress, page, browserFailure)) return failed();
        if (!browserFailure.empty()) ReportBrowserFailure(pageAddress, browserFailure);
        pictures = PagePictures(parser, page, pageAddress);
        links = PageLinks(parser, page, pageAddress);
      }
      const bool more = HandlePictures(site, pictures, seenPictures, file);
      if (seenPictures.Failed()) return failed();
      if (!more) break;
      if (IsSiteAddressOnly(settings_.Read([](const SiteSettings& s) { return s.templateText; })))
        state_.WithList([&](RunListState& list) { ShowProgress(list); });
      for (std::u16string& link : links) {
        if (!AcceptSiteLink(link, site.mode, site.hostText, site.matchText)) continue;
        const SeenAddressSet::Answer answer = seenPages.Insert(link);
        if (answer == SeenAddressSet::Answer::kFailed ||
            (answer == SeenAddressSet::Answer::kNew && !next.Add(link)))
          return failed();
      }
    }
    if (LimitReached(start)) break;
    layer = std::move(next);
    if (layer.Count() == 0) break;
  }
}

bool SiteCollectionRun::HandlePictures(const StartAddress& site,
                                       const std::vector<PagePicture>& pictures,
                                       SeenAddressSet& seenPictures, AddressFile& file) {
  // The page's pictures, taken by the workers in order as they finish their tasks.
  bool limitMet = false;
  frame_.QueueEach(static_cast<int>(pictures.size()), [&](int i, RunFrame::QueuedTask& task) {
    const PagePicture& picture = pictures[static_cast<size_t>(i)];
    const SeenAddressSet::Answer seen = seenPictures.Insert(picture.address);
    if (seen == SeenAddressSet::Answer::kFailed) return RunFrame::Offer::kEnd;
    if (seen == SeenAddressSet::Answer::kSeen) return RunFrame::Offer::kSkip;
    const SiteSettings s = StepSettings(settings_);
    const int limit = DecimalTextToInt(s.countText);
    if (limit > 0 && StartCount(site.address) >= limit) {
      limitMet = true;
      return RunFrame::Offer::kEnd;
    }
    if (IsSiteAddressOnly(s.templateText)) {
      WriteAddressLine(site.address, s, picture, file);
      return RunFrame::Offer::kSkip;
    }
    task.text1 = picture.address;
    task.text2 = picture.title;
    task.text3 = site.address;
    return RunFrame::Offer::kQueue;
  });
  if (limitMet) return false;
  return !LimitReached(site.address);
}

void SiteCollectionRun::WriteAddressLine(const std::u16string& start, const SiteSettings& s,
                                         const PagePicture& picture, AddressFile& file) {
  const std::u16string path = SaveFolderOf(s) + StartAddressFileName(start) + u".txt";
  const std::u16string line = FillSiteAddressLine(s.templateText, picture.address, picture.title);
  state_.WithListAndRecord([&](RunListState& list, SiteRunRecord& record) {
    if (file.WriteLine(path, line)) {
      ++list.collectedCount;
      ++record.startCounts[start];
      reports_.RowAdded(u"已保存《" + start + u".txt》", kRowDone, picture.address, picture.title);
    } else {
      if (addressFileFailure_.empty()) addressFileFailure_ = path;
      reports_.RowAdded(u"保存失败！" + path, kRowFailed, picture.address, picture.title);
    }
  });
}

void SiteCollectionRun::ReportBrowserFailure(const std::u16string& pageAddress,
                                             const std::u16string& failure) {
  if (browserFailures_++ == 0) firstBrowserFailure_ = failure;
  state_.WithList([&](RunListState&) { reports_.RowAdded(failure, kRowFailed, pageAddress, u""); });
}

RunEnd SiteCollectionRun::EndOfRun() {
  state_.WithRecord([](SiteRunRecord& record) {
    record.contentKeys.clear();
    record.startCounts.clear();
  });
  std::u16string message = u"采集完成！" + frame_.ElapsedText() + u"。已采集 " +
                           DecimalText(state_.CollectedCount()) + u" 张图片。";
  // Pages the browser could not read gave no pictures and no links: the run says so, with the
  // first reason (a missing engine module names its file).
  if (browserFailures_ > 0)
    message += u"\r\n\r\n有 " + DecimalText(browserFailures_) + u" 个网页未能用浏览器读取：" +
               firstBrowserFailure_;
  message += u"\r\n\r\n";
  message +=
      tempFolderFailed_ ? TempFolderFailedText() : u"右击保存目录的输入按钮，可定位图片所在目录！";
  // A line that is not in its file was not collected, and the file is not what the rows say.
  if (!addressFileFailure_.empty())
    message += u"\r\n\r\n地址列表文件写入失败：" + addressFileFailure_;
  state_.WithList([](RunListState& list) { list.collectedCount = 0; });
  return {message, u""};
}

void SiteCollectionRun::PictureTask(const PoolTask& task) {
  const std::u16string address(TrimListBlanks(task.text1));
  const std::u16string title(TrimListBlanks(task.text2));
  const std::u16string start(TrimListBlanks(task.text3));
  const int row = state_.WithList(
      [&](RunListState&) { return reports_.RowAdded(u"正在采集..", kRowWorking, address, title); });
  const SiteSettings s = StepSettings(settings_);
  // A page may name a local file as a picture: only web addresses are fetched.
  if (!IsWebAddress(address)) return FinishRow(row, kRowFailed, u"下载失败！");
  if (s.needTitle && title.empty())
    return FinishRow(row, kRowFailed,
                     s.namingIndex == kSaveNameTitle ? u"图片没有标题" : u"下载失败！");

  WebRequest request;
  request.url = address;
  request.timeoutMs = kPictureTimeoutMs;
  request.maxBodyBytes = s.pictureLimit;
  request.stopFlag = frame_.StopFlag();
  rg_DorvaneWangYeFangWenLei web;
  ByteBuffer body;
  std::u16string failure;
  if (!FetchCollectedPicture(web, request, SiteHostText(start), body, failure))
    return FinishRow(row, kRowFailed, failure);
  const std::u16string digest = ContentDigestKey(body);  // outside the lock: a pass over the body
  const bool seen = state_.WithRecord(
      [&](SiteRunRecord& record) { return !record.contentKeys.insert(digest).second; });
  if (seen) return FinishRow(row, kRowFailed, u"图片重复！");

  const bool svgAddress = TextToLowerAscii(PathExtensionPart(address, 1)) == u"svg";
  const SizeRule rule = ParseSizeRule(s.sizeText);
  int width = 0, height = 0;
  // Only the header is read: a picture that claims a huge size costs nothing to measure, and
  // one that cannot be read passes.
  if (rule.relation != SizeRelation::kPass && !svgAddress &&
      PictureSizeFromHeader(body, width, height) && !SizeRulePasses(rule, width, height))
    return FinishRow(row, kRowFailed,
                     u"尺寸不符合！" + DecimalText(width) + u"x" + DecimalText(height));

  const std::u16string folder = SaveFolderOf(s) + StartAddressFileName(start) + u"/";
  SaveCollectedPicture(
      state_, SaveFolderOf(s), folder, body, s.namingIndex, address, title,
      web.TransferContentType(), DecimalTextToInt(s.countText),
      [&](SiteRunRecord& record) -> int& { return record.startCounts[start]; },
      u"《" + start + u"》采集数量达成！",
      [&](const RunListState& list, int state, const std::u16string& status) {
        reports_.RowFinished(row, state, status);
        ShowProgress(list);
      });
}
