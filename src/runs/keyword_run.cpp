/*
 * Runs a keyword image search and collects its results. For each keyword it fetches up to
 * kMaxPages result pages one after another, and each result becomes either a pool task or a line
 * in the keyword's address file. A pool task (PictureTask) downloads the picture, drops repeats by
 * content digest and saves it in the keyword's folder. When the template holds only the address,
 * no task is queued: the line goes into the keyword's text file on the queuing thread. The record
 * lock guards the per-keyword counts and the digests, and the list lock guards the collected
 * count. EndOfRun runs after the queueing and empties both for the next run.
 */
#include "runs/keyword_run.h"

#include <algorithm>
#include <vector>

#include "foundation/clocks.h"
#include "foundation/encodings.h"
#include "foundation/file_helpers.h"
#include "foundation/json.h"
#include "foundation/json_paths.h"
#include "foundation/text_utils.h"
#include "foundation/url_parts.h"
#include "platform/core/runtime.h"
#include "platform/core/text.h"
#include "platform/core/ui_thread.h"
#include "runs/address_file.h"
#include "runs/picture_rules.h"
#include "web/tag_stripper.h"
#include "web/url_helpers.h"
#include "web/web_access.h"

namespace {
// Pages 0 to 49 per keyword at most; a keyword ends sooner on an empty page or when its count
// limit is reached.
constexpr int kMaxPages = 50;
constexpr int kSearchTimeoutMs = 60000;
constexpr int kPictureTimeoutMs = 10000;
// Found anywhere in the answer text, it marks the page as asking for verification, which only
// changes the end message.
const std::u16string kVerificationMark = u"请输入以下验证码，即可继续访问";

std::u16string DefaultSaveFolder() { return ProgramDirectory() + u"关键词采集图片"; }

// The folder (ending with "/") that a keyword's pictures and text file go into.
std::u16string SaveFolderOf(const KeywordSettings& s) {
  // An empty directory falls back to the program's folder; "D:\pics" becomes "D:/pics/".
  std::u16string folder = s.saveDirectory.empty() ? DefaultSaveFolder() : s.saveDirectory;
  std::replace(folder.begin(), folder.end(), u'\\', u'/');
  if (folder.empty() || folder.back() != u'/') folder += u'/';
  return folder;
}

// A keyword's address file, created at its first line. One that cannot be created fails every line
// of the keyword.
class AddressFile {
 public:
  // Resetting tried_ lets the next keyword's first line open that keyword's own file.
  void Close() {
    file_.Close();
    tried_ = false;
  }
  // The open is tried once per keyword and its result is not checked here; a line counts as
  // written only by what the file's WriteLine returns.
  bool WriteLine(const std::u16string& path, const std::u16string& line) {
    if (!tried_) {
      tried_ = true;
      (void)file_.Open(path);
    }
    return file_.WriteLine(line);
  }

 private:
  AddressLineFile file_;
  bool tried_ = false;
};

// Reads entry i of "list" through paths such as "list[3].title"; the fields follow
// SearchResultItem's order, the "img" value being the address.
SearchResultItem ReadResultItem(rg_DorvaneJSONLei& doc, int i) {
  std::u16string base = u"list[" + DecimalText(i) + u"].";
  SearchResultItem item{JsonGetText(doc, base + u"title"),   JsonGetText(doc, base + u"width"),
                        JsonGetText(doc, base + u"height"),  JsonGetText(doc, base + u"imgsize"),
                        JsonGetText(doc, base + u"imgtype"), JsonGetText(doc, base + u"img")};
  // Escapes are decoded before tags are stripped, so an escaped tag in a title is stripped too.
  DecodeUnicodeEscapes(item.title);
  DecodeUnicodeEscapes(item.address);
  StripHtmlTags(item.title);
  DecodeHtmlEntities(item.title, 1);
  return item;
}
}  // namespace

struct KeywordRun::SearchPage {
  std::vector<SearchResultItem> items;
  bool asksVerification = false;  // the service wants its verification code typed
};

KeywordRun::KeywordRun(const LiveSettings<KeywordSettings>& settings, RunReports& reports)
    : settings_(settings),
      reports_(reports),
      frame_(reports, [this](const PoolTask& task) { PictureTask(task); }) {}

// A keyword not yet counted gives 0.
int KeywordRun::KeywordCount(const std::u16string& keyword) {
  return state_.WithRecord([&](KeywordRunRecord& record) {
    auto found = record.keywordCounts.find(keyword);
    return found == record.keywordCounts.end() ? 0 : found->second;
  });
}

void KeywordRun::ShowProgress(const RunListState& list) {
  reports_.ProgressChanged(CollectedProgressText(list.statusPrefix, list.collectedCount),
                           !frame_.Stopping(), u"");
}

KeywordRun::SearchPage KeywordRun::FetchSearchPage(const KeywordSettings& s,
                                                   const std::u16string& keyword, int page) {
  WebRequest request;
  request.url = BuildImageSearchUrl(s, keyword, page);
  request.charsetCode = kCharsetDetect;
  request.timeoutMs = kSearchTimeoutMs;
  request.proxy = SearchRequestProxy(s.proxy);
  request.referer = ImageSearchHome(s.searchHost);
  request.followPageRedirects = true;
  request.retries = 1;
  request.maxBodyBytes = kPageBodyLimit;
  request.stopFlag = frame_.StopFlag();
  SearchPage found;
  // Reading, decoding and parsing a large answer takes long: the UI thread keeps dispatching
  // meanwhile.
  RunWhilePumping([&] {
    try {
      ReadSearchAnswer(request, found);
    } catch (...) {
      // Any exception leaves an empty page with no verification mark, and QueueKeywords ends the
      // keyword on it.
      found = SearchPage{};  // out of memory: a page without results, as for a failed request
    }
  });
  return found;
}

void KeywordRun::ReadSearchAnswer(const WebRequest& request, SearchPage& found) {
  rg_DorvaneWangYeFangWenLei web;
  std::u16string text = Utf16BytesToText(web.Visit(request));
  found.asksVerification = text.find(kVerificationMark) != std::u16string::npos;
  rg_DorvaneJSONLei doc;
  JsonParse(doc, text, 0);
  // The text is released once parsed, so it does not stay in memory during the item loop.
  text = std::u16string();
  const int results = JsonGetNode(doc, u"list").ChildCount();
  // The reservation is capped so that a huge child count does not allocate everything up front.
  found.items.reserve(std::min(results, 1000));
  // A stopping run leaves the page with only the items read so far.
  for (int i = 0; i < results && !frame_.Stopping(); ++i)
    found.items.push_back(ReadResultItem(doc, i));
}

void KeywordRun::Run() {
  frame_.Run(
      settings_.Read([](const KeywordSettings& s) { return s.threadText; }),
      [this] { QueueKeywords(); }, [this] { return EndOfRun(); });
}

void KeywordRun::QueueKeywords() {
  KeywordSettings s = settings_.Get();
  const std::vector<std::u16string> keywords = SplitKeywordList(s.keywords);
  const int total = static_cast<int>(keywords.size());
  auto stopping = [this] { return frame_.Stopping(); };
  // Both are per run: the end message reads them.
  lastPageAskedVerification_ = false;
  addressFileFailure_.clear();
  AddressFile addressFile;
  for (int k = 0; k < total && !stopping(); ++k) {
    const std::u16string& keyword = keywords[k];
    // Closing before each keyword gives every keyword its own address file.
    addressFile.Close();
    // "(N:i) 《keyword》"
    std::u16string keywordPrefix(u"(");
    keywordPrefix += DecimalText(total) + u":" + DecimalText(k + 1) + u") 《" + keyword + u"》";
    state_.SetStatusPrefix(keywordPrefix);
    bool keywordDone = false;
    for (int page = 0; page < kMaxPages && !keywordDone && !stopping(); ++page) {
      state_.SetStatusPrefix(keywordPrefix + u"第" + DecimalText(page + 1) + u"页。");
      // Settings are read again for each page and each result, so a change during the run applies
      // to what follows.
      s = settings_.Get();
      SearchPage found = FetchSearchPage(s, keyword, page);
      // Overwritten on every page: only the last page fetched decides the end message's hint.
      lastPageAskedVerification_ = found.asksVerification;
      // The page's results, taken by the workers in order as they finish their tasks.
      frame_.QueueEach(
          static_cast<int>(found.items.size()), [&](int i, RunFrame::QueuedTask& task) {
            const SearchResultItem& item = found.items[static_cast<size_t>(i)];
            s = settings_.Get();
            const int limit = DecimalTextToInt(s.countText);
            // A limit of 0 or less sets no cap; once reached, kEnd offers none of the page's
            // remaining results.
            if (limit > 0 && KeywordCount(keyword) >= limit) return RunFrame::Offer::kEnd;
            if (!IsAddressOnlyTemplate(s.templateText)) {
              // PictureTask reads these three texts back, trimmed, as address, title and keyword.
              task.text1 = item.address;
              task.text2 = item.title;
              task.text3 = keyword;
              return RunFrame::Offer::kQueue;
            }
            const std::u16string name = KeywordFileName(keyword) + u".txt";
            const std::u16string path = SaveFolderOf(s) + name;
            // The write and both counts happen under both locks, so the file keeps the order of
            // the results; kSkip queues no task for this result.
            state_.WithListAndRecord([&](RunListState& list, KeywordRunRecord& record) {
              if (addressFile.WriteLine(path, FillAddressTemplate(s.templateText, item))) {
                ++list.collectedCount;
                ++record.keywordCounts[keyword];
                reports_.RowAdded(u"已保存《" + name + u"》", kRowDone, item.address, item.title);
              } else {
                // Only the first failing path is kept for the end message.
                if (addressFileFailure_.empty()) addressFileFailure_ = path;
                reports_.RowAdded(u"保存失败！" + path, kRowFailed, item.address, item.title);
              }
            });
            return RunFrame::Offer::kSkip;
          });
      const int limit = DecimalTextToInt(settings_.Get().countText);
      if (limit > 0 && KeywordCount(keyword) >= limit) keywordDone = true;
      if (IsAddressOnlyTemplate(s.templateText))
        state_.WithList([&](RunListState& list) { ShowProgress(list); });
      // An empty page, whether the service had no more results or the request failed, ends the
      // keyword.
      if (found.items.empty()) keywordDone = true;
    }
  }
  addressFile.Close();
}

// Emptying the digests lets the next run accept pictures this run already saved.
RunEnd KeywordRun::EndOfRun() {
  state_.WithRecord([](KeywordRunRecord& record) {
    record.contentHashes.clear();
    record.keywordCounts.clear();
  });
  const int collected = state_.CollectedCount();
  std::u16string message =
      u"采集完成！" + frame_.ElapsedText() + u"。已采集 " + DecimalText(collected);
  // The verification hint appears only when nothing was collected and the last page fetched asked
  // for the code.
  if (collected == 0 && lastPageAskedVerification_)
    message +=
        u" 张图片。\r\n\r\n("
        u"因为搜索引擎出现验证了无法采集，可以鼠标右键点击开始采集按钮来打开搜索页"
        u"面查看是否存在验证，尝试手动解除后再软件采集，或者使用隧道代理尝试)";
  else
    message += u" 张图片。\r\n\r\n右击保存目录的输入按钮，可定位图片所在目录！";
  // A line that is not in its file was not collected, and the file is not what the rows say.
  if (!addressFileFailure_.empty())
    message += u"\r\n\r\n地址列表文件写入失败：" + addressFileFailure_;
  // Reset only after the count has gone into the message.
  state_.WithList([](RunListState& list) { list.collectedCount = 0; });
  return {message, u""};
}

void KeywordRun::FinishRow(int row, int state, const std::u16string& status) {
  state_.WithList([&](RunListState& list) {
    reports_.RowFinished(row, state, status);
    ShowProgress(list);
  });
}

// One search result on a pool worker: a row is added first, then the row is finished as failed,
// repeated or saved.
void KeywordRun::PictureTask(const PoolTask& task) {
  const std::u16string address(TrimListBlanks(task.text1));
  const std::u16string title(TrimListBlanks(task.text2));
  const std::u16string keyword(TrimListBlanks(task.text3));
  const int row = state_.WithList(
      [&](RunListState&) { return reports_.RowAdded(u"正在采集..", kRowWorking, address, title); });
  const KeywordSettings s = settings_.Get();
  rg_DorvaneWangYeFangWenLei web;
  WebRequest request;
  request.url = address;
  request.timeoutMs = kPictureTimeoutMs;
  request.maxBodyBytes = s.pictureLimit;
  request.stopFlag = frame_.StopFlag();
  ByteBuffer body;
  std::u16string failure;
  // The search home with "?src=tab_web" is passed along with the request; on failure the row shows
  // the reason it gives.
  if (!FetchCollectedPicture(web, request, ImageSearchHome(s.searchHost) + u"?src=tab_web", body,
                             failure))
    return FinishRow(row, kRowFailed, failure);
  // A digest, not a 32-bit sum: two different pictures of one run must never pass for one.
  std::u16string digest = ContentDigestKey(body);  // outside the lock: a pass over the body
  // insert fails when the digest is already there, so the second of two identical pictures is
  // marked repeated and not saved.
  const bool seen = state_.WithRecord([&](KeywordRunRecord& record) {
    return !record.contentHashes.insert(std::move(digest)).second;
  });
  if (seen) return FinishRow(row, kRowFailed, u"图片重复！");

  // Pictures go into a folder named like the keyword's address file without ".txt".
  const std::u16string folder = SaveFolderOf(s) + KeywordFileName(keyword) + u"/";
  // The limit and the keyword's counter let the save stop once the keyword's count is reached,
  // with the given message.
  SaveCollectedPicture(
      state_, SaveFolderOf(s), folder, body, s.namingIndex, address, title,
      web.TransferContentType(), DecimalTextToInt(s.countText),
      [&](KeywordRunRecord& record) -> int& { return record.keywordCounts[keyword]; },
      u"《" + keyword + u"》采集数量达成！",
      [&](const RunListState& list, int state, const std::u16string& status) {
        // Called with the list state, so the row and the progress text change together.
        reports_.RowFinished(row, state, status);
        ShowProgress(list);
      });
}
