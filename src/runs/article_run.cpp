#include "runs/article_run.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <utility>

#include "foundation/clocks.h"
#include "foundation/digests.h"
#include "foundation/encodings.h"
#include "foundation/fast_search.h"
#include "foundation/file_helpers.h"
#include "foundation/path_templates.h"
#include "foundation/text_classes.h"
#include "foundation/text_utils.h"
#include "foundation/url_parts.h"
#include "platform/core/runtime.h"
#include "runs/picture_rules.h"
#include "web/page_parser.h"
#include "web/url_helpers.h"
#include "web/web_access.h"

namespace {
constexpr int kPictureTimeoutMs = 10000;
const std::u16string kOutputFolderName = u"转存文章";

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; }

// Where `from` (an address as the picture search read it) stands in the content at or after `at`:
// the parser ends an element at a zero, so the search reads each zero as kZeroReadAs, and a zero
// character of the content stands for a kZeroReadAs of the address.
size_t FindAddress(const std::u16string& content, const std::u16string& from, size_t at) {
  if (from.find(kZeroReadAs) == std::u16string::npos) return content.find(from, at);
  if (at > content.size()) return std::u16string::npos;
  const auto found = std::search(
      content.begin() + static_cast<std::ptrdiff_t>(at), content.end(), from.begin(), from.end(),
      [](char16_t c, char16_t f) { return c == f || (c == u'\0' && f == kZeroReadAs); });
  return found == content.end() ? std::u16string::npos
                                : static_cast<size_t>(found - content.begin());
}

// The characters that end an address where an article writes one.
bool IsAddressEdge(char16_t c) {
  switch (c) {
    case u'"':
    case u'\'':
    case u'`':
    case u'<':
    case u'>':
    case u'(':
    case u')':
    case u'=':
    case u',':
    case 0x3000:
      return true;
    default:
      return c <= 0x20;
  }
}

// The sub-folder template expanded into "/"-separated names that stay inside the output root,
// ending with "/" (empty when nothing is left).
std::u16string PictureSubfolder(const ArticleSettings& s, const std::u16string& address,
                                const std::u16string& title) {
  std::u16string folder = s.folderTemplate.empty() ? std::u16string(u"img") : s.folderTemplate;
  std::u16string host = UrlHostPart(address, 0);
  std::u16string titleCode = Crc32HexText(TextToUtf16LeBytes(title));
  ExpandPathTemplate(folder, std::nullopt, std::u16string_view(host),
                     std::u16string_view(titleCode));
  std::u16string joined;
  for (const std::u16string& name : SafePathNames(NormalizePathSeparators(folder)))
    joined += ValidFileNameCopy(name, 0) + u"/";
  return joined;
}

std::u16string ArticleOutputPath(const std::u16string& articlePath, bool overwrite) {
  if (overwrite) return articlePath;
  return PathDirectoryPart(articlePath, 1) + u"/" + kOutputFolderName + u"/" +
         PathFileNamePart(articlePath, 1);
}
}  // namespace

// ---- addresses ----

int ReplaceWholeAddress(rg_ZhuaiCunShuJuLei& record, const std::u16string& from,
                        const std::u16string& to) {
  if (from.empty()) return 0;
  std::u16string& content = record.content;
  int count = 0;
  size_t at = FindAddress(content, from, 0);
  while (at != std::u16string::npos) {
    const size_t end = at + from.size();
    bool whole = (at == 0 || IsAddressEdge(content[at - 1])) &&
                 (end == content.size() || IsAddressEdge(content[end]));
    for (const auto& [start, length] : record.rewritten)
      if (at < start + length && start < end) whole = false;
    if (!whole) {
      at = FindAddress(content, from, at + 1);
      continue;
    }
    content.replace(at, from.size(), to);
    for (auto& range : record.rewritten)
      if (range.first >= end) range.first = range.first - from.size() + to.size();
    record.rewritten.emplace_back(at, to.size());
    ++count;
    at = FindAddress(content, from, at + to.size());
  }
  return count;
}

ResolvedAddress ResolvePictureAddress(const std::u16string& address,
                                      const std::u16string& downloadPrefix) {
  ResolvedAddress resolved;
  resolved.address = address;
  const std::u16string host = UrlHostPart(address, 0);
  resolved.relative = host.empty() || host == u"." || address.find(u"//") == std::u16string::npos;
  if (!resolved.relative) return resolved;
  if (downloadPrefix.empty() || downloadPrefix == u"无") {
    resolved.needsPrefix = true;
    return resolved;
  }
  if (address.starts_with(u"//")) {
    resolved.address = u"https:" + address;
    return resolved;
  }
  std::u16string rest = address;
  // Every "./" removed, scanning on where each one was, in one pass.
  FastReplaceAll(rest, u"./", u"");
  if (rest.starts_with(u"/")) rest.erase(0, 1);
  std::u16string prefix = EnsureTrailingSlash(downloadPrefix);
  resolved.address = EnsureHttpScheme(prefix) + rest;
  return resolved;
}

std::u16string OutputAddress(const std::u16string& outputPrefix, const std::u16string& key) {
  if (outputPrefix == u"无") return u"/" + key;
  std::u16string address = EnsureTrailingSlash(outputPrefix) + key;
  if (outputPrefix.size() > 2) address = EnsureHttpScheme(address);
  return address;
}

// ---- the exclusion wildcard ----

void ExclusionPattern::Set(std::u16string_view wildcard) {
  alternatives_.clear();
  if (wildcard.empty()) return;
  alternatives_.emplace_back();
  for (char16_t c : wildcard) {
    if (c == u'|')
      alternatives_.emplace_back();
    else if (c == u'*')
      alternatives_.back().push_back({kAnyRun, 0});
    else if (c == u'?')
      alternatives_.back().push_back({kOneOrNone, 0});
    else
      alternatives_.back().push_back({kLiteral, FoldAscii(c)});
  }
}

// A scan of the automaton whose states are the tokens matched so far; each state keeps the
// earliest start position that reaches it, which is all a leftmost match needs.
int64_t ExclusionPattern::LeftmostMatch(const std::vector<Token>& tokens,
                                        std::u16string_view text) {
  constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
  const size_t m = tokens.size();
  std::vector<int64_t> best(m + 1, kNone), next(m + 1);
  int64_t found = kNone;
  for (size_t i = 0;; ++i) {
    best[0] = std::min<int64_t>(best[0], static_cast<int64_t>(i));
    for (size_t k = 0; k < m; ++k)
      if (tokens[k].kind != kLiteral) best[k + 1] = std::min(best[k + 1], best[k]);
    found = std::min(found, best[m]);
    if (found != kNone &&
        std::none_of(best.begin(), best.begin() + m, [&](int64_t s) { return s < found; }))
      break;
    if (i == text.size()) break;
    const char16_t c = FoldAscii(text[i]);
    std::fill(next.begin(), next.end(), kNone);
    for (size_t k = 0; k < m; ++k) {
      if (best[k] == kNone) continue;
      if (tokens[k].kind == kAnyRun)
        next[k] = std::min(next[k], best[k]);
      else if (tokens[k].kind == kOneOrNone || tokens[k].c == c)
        next[k + 1] = std::min(next[k + 1], best[k]);
    }
    best.swap(next);
  }
  return found == kNone ? -1 : found;
}

bool ExclusionPattern::Excludes(std::u16string_view address) const {
  int64_t leftmost = -1;
  const std::vector<Token>* first = nullptr;
  for (const auto& tokens : alternatives_) {
    int64_t at = LeftmostMatch(tokens, address);
    if (at >= 0 && (leftmost < 0 || at < leftmost)) {
      leftmost = at;
      first = &tokens;
    }
  }
  if (!first) return false;
  // The first alternative that matches there decides: a literal makes its match non-empty; "?"
  // takes a character when one is left; "*" alone takes none.
  bool literal = false, one = false;
  for (const Token& t : *first) literal |= t.kind == kLiteral, one |= t.kind == kOneOrNone;
  return literal || (one && static_cast<size_t>(leftmost) < address.size());
}

// ---- the article's bytes ----

// The whole text both ways, zero characters included: a zero byte is written back like any other.
bool EncodeArticle(const rg_ZhuaiCunShuJuLei& record, ByteBuffer& bytes, std::u16string& reason) {
  if (!EncodeWholeText(record.content, record.encoding, bytes)) {
    reason = u"文章编码无法转换：" + record.encoding;
    return false;
  }
  // What cannot be written in the encoding comes back as something else: the article would
  // change beyond its addresses.
  std::u16string readBack;
  if (!DecodeWholeText(bytes, record.encoding, 0, readBack) || readBack != record.content) {
    reason = u"文章无法按原编码写回：" + record.encoding;
    return false;
  }
  if (record.hasByteOrderMark) {
    ByteBuffer mark = BomBytesForEncoding(record.encoding, 1);
    bytes.insert(bytes.begin(), mark.begin(), mark.end());
  }
  return true;
}

// ---- reading an article ----

bool ReadArticle(const std::u16string& path, rg_ZhuaiCunShuJuLei& record, std::u16string& reason) {
  record.path = path;
  bool read = false;
  const ByteBuffer raw = FileReadAll(path, &read);
  if (!read) {
    reason = u"文章读取失败！";
    return false;
  }
  // The whole text: a zero byte is a character of the article, not its end.
  int markLength = 0;
  record.encoding = DetectTextEncoding(raw, false, &markLength, u"");
  record.hasByteOrderMark = markLength != 0;
  if (!DecodeWholeText(raw, record.encoding, markLength, record.content)) {
    reason = u"文章编码无法转换：" + record.encoding;
    return false;
  }
  // Only an article that its own encoding gives back byte for byte is rewritten: otherwise
  // writing it would change more than its addresses.
  ByteBuffer again;
  if (!EncodeArticle(record, again, reason)) return false;
  if (again != raw) {
    reason = u"文章无法按原编码写回：" + record.encoding;
    return false;
  }
  return true;
}

// ---- the run ----

ArticleResaveRun::ArticleResaveRun(const LiveSettings<ArticleSettings>& settings,
                                   RunReports& reports, const CloudDumpSource* cloud)
    : settings_(settings),
      reports_(reports),
      cloud_(cloud),
      frame_(reports, [this](const PoolTask& task) { ArticlePictureTask(task); }) {}

void ArticleResaveRun::ShowProgress(const RunListState& list, const std::u16string& article) {
  std::u16string text = list.statusPrefix;
  text.append(u"已转存 ").append(DecimalText(list.collectedCount)).append(u" 张图片");
  reports_.ProgressChanged(text, !frame_.Stopping(), article);
}

std::u16string ArticleResaveRun::ClaimPicturePath(ArticleRunRecord& record,
                                                  const std::u16string& path,
                                                  const std::u16string& contentKey) {
  auto [found, added] = record.storedPaths.emplace(path, contentKey);
  if (added || found->second == contentKey) return path;
  // Another picture of this run has the name: this one gets a free "_n" name beside it, so that
  // neither article shows the other's picture.
  const std::u16string directory = PathDirectoryPart(path, 1);
  const std::u16string title = PathFileTitlePart(path, 1);
  const std::u16string extension = PathExtensionPart(path, 1);
  for (int n = 1;; ++n) {
    std::u16string candidate = directory + u"/" + title + u"_" + DecimalText(n);
    if (!extension.empty()) candidate += u"." + extension;
    auto [at, fresh] = record.storedPaths.emplace(candidate, contentKey);
    if (fresh || at->second == contentKey) return candidate;
  }
}

void ArticleResaveRun::Run() {
  frame_.Run(
      settings_.Read([](const ArticleSettings& s) { return s.threadText; }),
      [this] { QueueArticles(); }, [this] { return EndOfRun(); });
}

void ArticleResaveRun::QueueArticles() {
  const ArticleSettings s = settings_.Get();
  auto stopping = [this] { return frame_.Stopping(); };

  rg_DorvaneWenBenShuZuLei files;
  runFolder_ = NormalizePathSeparators(s.articleFolder);
  const int total = runFolder_.empty() ? 0 : ListFilesByPatterns(runFolder_, s.filter, files, 0);
  exclusion_.Set(s.exclusion);

  for (int i = 0; i < total && !stopping(); ++i) {
    const std::u16string path = PackedTextArrayGet(files, i);
    const std::u16string fileName = PathFileNamePart(path, 1);
    // "(N:i)  "
    std::u16string prefix(u"(");
    prefix.append(DecimalText(total)).append(u":").append(DecimalText(i + 1)).append(u")  ");
    state_.SetStatusPrefix(prefix);
    rg_ZhuaiCunShuJuLei record;
    std::u16string reason;
    std::vector<std::u16string> sources;
    bool read = false;
    // Reading, decoding and parsing a large article takes long: the UI thread keeps dispatching.
    RunWhilePumping([&] {
      try {
        read = ReadArticle(path, record, reason);
        if (!read) return;
        std::u16string zerosAsRead;
        std::u16string_view page = record.content;
        if (page.find(u'\0') != std::u16string_view::npos) {
          zerosAsRead = record.content;
          std::replace(zerosAsRead.begin(), zerosAsRead.end(), u'\0', kZeroReadAs);
          page = zerosAsRead;
        }
        rg_DorvaneWangYeJieXiLei parser;
        const int pictures = parser.FindElements(page, u"img");
        sources.reserve(pictures);
        for (int j = 0; j < pictures; ++j)
          sources.push_back(AttributeValue(parser.ElementAt(j), u"src"));
      } catch (...) {
        read = false;  // out of memory
        reason = u"文章读取失败！";
      }
    });
    if (!read) {
      // Never written, above all never over its original.
      state_.WithList([&](RunListState& list) {
        reports_.RowAdded(reason, kRowFailed, path, fileName);
        ShowProgress(list, fileName);
      });
      continue;
    }
    const int pictures = static_cast<int>(sources.size());
    record.pictureTotal = pictures;
    state_.WithRecord([&](ArticleRunRecord& run) { run.articles[i] = std::move(record); });
    if (pictures == 0) {
      frame_.Queue(i, 0, 0, u"", u"", u"");
    }
    frame_.QueueEach(pictures, [&](int j, RunFrame::QueuedTask& task) {
      task.integer1 = i;
      task.integer2 = j + 1;
      task.text1 = sources[static_cast<size_t>(j)];
      task.text2 = fileName;
      return RunFrame::Offer::kQueue;
    });
    state_.WithList([&](RunListState& list) { ShowProgress(list, fileName); });
  }
}

RunEnd ArticleResaveRun::EndOfRun() {
  // Articles whose queuing a stop cut short are never written.
  int unwritten = 0;
  std::u16string firstUnwritten;
  const int keptByStop = state_.WithRecord([&](ArticleRunRecord& run) {
    run.articles.clear();
    run.storedPaths.clear();
    unwritten = std::exchange(run.unwrittenArticles, 0);
    firstUnwritten = std::exchange(run.firstUnwrittenArticle, u"");
    return std::exchange(run.writtenWithStoppedPictures, 0);
  });
  const int resaved = state_.CollectedCount();
  std::u16string message = u"转存完成！" + frame_.ElapsedText();
  message.append(u"。已转存 ").append(DecimalText(resaved)).append(u" 张图片。");
  // The pictures counted above are stored, but these articles do not refer to them: the run says
  // so before the hint, with the first article's path (its row says "文章保存失败！" or why).
  if (unwritten > 0)
    message.append(u"\r\n\r\n有 ")
        .append(DecimalText(unwritten))
        .append(u" 篇文章未能写入：")
        .append(firstUnwritten);
  message.append(u"\r\n\r\n右击文章目录的输入按钮，可定位文章所在目录！");
  // Their rows say which pictures the stop cut short; this says those articles were written.
  if (keptByStop > 0)
    message.append(u"\r\n\r\n因停止，有 ")
        .append(DecimalText(keptByStop))
        .append(u" 篇文章写出时保留了未转存图片的原地址。");
  state_.WithList([](RunListState& list) { list.collectedCount = 0; });
  return {message, u""};
}

void ArticleResaveRun::EndPicture(int articleIndex, int row, int state,
                                  const std::u16string& status, const std::u16string& address,
                                  const std::u16string& article) {
  state_.WithList([&](RunListState& list) {
    if (row < 0)
      reports_.RowAdded(status, state, address, article);
    else
      reports_.RowFinished(row, state, status);
    ShowProgress(list, article);
  });
  FinishArticle(articleIndex);
}

void ArticleResaveRun::ArticlePictureTask(const PoolTask& task) {
  const int articleIndex = static_cast<int>(task.integer1);
  const int number = static_cast<int>(task.integer2);
  const std::u16string original = task.text1;
  const std::u16string fileName = task.text2;
  if (number == 0) return FinishArticle(articleIndex);

  const ArticleSettings s = settings_.Get();
  const std::u16string title = PathFileTitlePart(fileName, 1);
  if (!s.exclusion.empty() && exclusion_.Excludes(original))
    return EndPicture(articleIndex, -1, kRowFailed, u"图片被排除！", original, fileName);
  const ResolvedAddress resolved = ResolvePictureAddress(original, s.downloadPrefix);
  if (resolved.needsPrefix)
    return EndPicture(articleIndex, -1, kRowFailed, u"相对路径图片需要设置【下载时·路径前缀】",
                      original, fileName);
  const std::u16string& address = resolved.address;
  const int row = state_.WithList([&](RunListState&) {
    return reports_.RowAdded(u"正在转存..", kRowWorking, address, fileName);
  });
  auto fail = [&](const std::u16string& status) {
    EndPicture(articleIndex, row, kRowFailed, status, address, fileName);
  };

  rg_DorvaneWangYeFangWenLei web;
  WebRequest request;
  request.url = address;
  request.timeoutMs = kPictureTimeoutMs;
  request.referer = s.referer == u"无" ? std::u16string(kNoReferer) : s.referer;
  request.maxBodyBytes = s.pictureLimit;
  request.stopFlag = frame_.StopFlag();
  WebOutcome outcome;
  ByteBuffer body = web.Visit(request, &outcome);
  if (outcome.stopped)
    state_.WithRecord([&](ArticleRunRecord& run) {
      auto found = run.articles.find(articleIndex);
      if (found != run.articles.end()) found->second.pictureStopped = true;
    });
  if (outcome.tooLarge || outcome.stopped || !IsPictureBody(body))
    return fail(u"下载失败！" + DownloadFailureReason(outcome));

  // The output root is where the articles are written; the picture's key below it is also its
  // address from there.
  const std::u16string root =
      WithTrailingBackslash(runFolder_) + (s.overwrite ? u"" : kOutputFolderName + u"/");
  const std::u16string extension =
      TextToLowerAscii(PathExtensionPart(PathFileNamePart(address, 1), 1)) == u"svg"
          ? std::u16string(u"svg")
          : ExtensionForContentType(web.TransferContentType(), u"jpg");
  const int naming = s.namingIndex >= kSaveNameOwn && s.namingIndex <= kSaveNameCrc
                         ? s.namingIndex
                         : static_cast<int>(kSaveNameCrc);
  std::u16string path = root + PictureSubfolder(s, address, title);
  AppendSaveFileName(path, body, naming, address, title, number, extension, 0);
  // Names from the address and the template never leave the output root.
  if (!PathStaysInside(path, root)) return fail(u"保存失败！" + path);
  const std::u16string contentKey = ContentDigestKey(body);  // outside the lock: a pass
  path = state_.WithRecord(
      [&](ArticleRunRecord& run) { return ClaimPicturePath(run, path, contentKey); });
  const std::u16string key = path.substr(root.size());

  // Whether the picture goes to the bucket is decided once, so that a file is written exactly
  // when the article is going to point at it.
  std::u16string newAddress, status, error;
  int uploaded = -1;
  if (cloud_) {
    const CloudDumpFields fields = cloud_->Fields();
    if (ChooseCloudProvider(fields) != CloudProvider::kNone)
      uploaded = CloudDumpUploadFields(fields, body, key, newAddress, error, s.outputPrefix,
                                       nullptr, cloud_->FailurePageFolder());
  }
  if (uploaded == 0 || (uploaded == 1 && !error.empty())) return fail(error);
  if (uploaded == 1) {
    status = newAddress;
  } else {
    // Below the chosen folder only: a "转存文章" or sub-folder that is a link leading out of it
    // is refused, and a link at the name is replaced.
    if (!DirectoryCreateInside(PathDirectoryPart(path, 1), runFolder_) ||
        FileWriteAllUnsynced(path, body) != 1)
      return fail(u"保存失败！" + path);
    newAddress = OutputAddress(s.outputPrefix, key);
    status = PathFileNamePart(path, 1);
  }

  state_.WithListAndRecord([&](RunListState& list, ArticleRunRecord& run) {
    ++list.collectedCount;
    auto found = run.articles.find(articleIndex);
    if (found != run.articles.end()) ReplaceWholeAddress(found->second, original, newAddress);
    reports_.RowFinished(row, kRowDone, status);
    ShowProgress(list, fileName);
  });
  FinishArticle(articleIndex);
}

void ArticleResaveRun::FinishArticle(int articleIndex) {
  rg_ZhuaiCunShuJuLei record;
  const bool complete = state_.WithRecord([&](ArticleRunRecord& run) {
    auto found = run.articles.find(articleIndex);
    if (found == run.articles.end()) return false;
    if (++found->second.picturesDone < found->second.pictureTotal) return false;
    // Its last task: nobody else touches the record, so it is written outside the lock.
    record = std::move(found->second);
    run.articles.erase(found);
    return true;
  });
  if (!complete) return;
  const bool overwrite = settings_.Read([](const ArticleSettings& s) { return s.overwrite; });
  const std::u16string output = ArticleOutputPath(record.path, overwrite);
  ByteBuffer bytes;
  std::u16string reason;
  // An article that is a link is another file's content: it is never rewritten in its place. The
  // copy under "转存文章" stays inside the chosen folder and replaces a link at its name.
  const bool allowed = overwrite ? !IsSymbolicLink(output)
                                 : DirectoryCreateInside(PathDirectoryPart(output, 1), runFolder_);
  if (EncodeArticle(record, bytes, reason) && allowed && SaveBytesToFile(output, bytes) == 1) {
    if (record.pictureStopped)
      state_.WithRecord([](ArticleRunRecord& run) { ++run.writtenWithStoppedPictures; });
    return;
  }
  if (reason.empty()) reason = u"文章保存失败！" + output;
  state_.WithRecord([&](ArticleRunRecord& run) {
    if (run.unwrittenArticles++ == 0) run.firstUnwrittenArticle = output;
  });
  const std::u16string fileName = PathFileNamePart(record.path, 1);
  state_.WithList(
      [&](RunListState&) { reports_.RowAdded(reason, kRowFailed, record.path, fileName); });
}
