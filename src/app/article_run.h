// The article image re-save run without its widgets: it lists the articles of a folder, reads each
// in its own encoding, queues one task per picture element, downloads and stores (or uploads) each
// picture, rewrites its address in the article and writes the article back byte for byte in the
// encoding and with the byte-order mark it had. It reports rows, progress and its end through
// ArticleRunReport; the panel turns those into list rows, captions and the end message.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/panel_frame.h"
#include "cloud/cloud_dump.h"
#include "foundation/thread_pool.h"
#include "platform/text.h"

// The panel's options as the run reads them (copied from the controls on the UI thread).
struct ArticleSettings {
  std::u16string articleFolder;
  std::u16string filter = u"*.html|*.htm|*.txt";
  std::u16string referer = u"无";
  std::u16string exclusion;  // wildcard text; empty excludes nothing
  std::u16string folderTemplate = u"img";
  int namingIndex = 3;  // 0 图片名, 1 图片路径, 2 文章标题, 3 自动命名
  std::u16string threadText = u"10";
  std::u16string downloadPrefix;
  std::u16string outputPrefix = u".";
  bool overwrite = false;
  int64_t pictureLimit = 64 * 1024 * 1024;
};

// One article while its pictures are being re-saved.
class rg_ZhuaiCunShuJuLei {
 public:
  std::u16string path;
  std::u16string encoding;  // as the detection named it
  bool hasByteOrderMark = false;
  std::u16string content;  // the text; addresses are rewritten in it
  int32_t pictureTotal = 0;
  int32_t picturesDone = 0;
  // Character ranges of content that hold rewritten addresses: never rewritten again.
  std::vector<std::pair<size_t, size_t>> rewritten;
};

// Replaces every whole occurrence of `from` in the record's content by `to`. An occurrence is
// whole when the characters on both sides end an address (a quotation mark, a blank, "<", ">",
// "(", ")", "=", ",", or the text's edge), so "1.jpg" never rewrites inside "11.jpg"; an
// occurrence inside an address rewritten before is left alone. Returns the count replaced.
int ReplaceWholeAddress(rg_ZhuaiCunShuJuLei& record, const std::u16string& from,
                        const std::u16string& to);

// The exclusion wildcard ("*" any run, "?" at most one character, "|" between alternatives, ASCII
// case ignored). An address is excluded when the wildcard's first match in it (the leftmost, the
// alternatives in their order, "*" as short and "?" as long as possible) is not empty, so a lone
// "*" excludes nothing. Matching takes time proportional to the address times the pattern.
class ExclusionPattern {
 public:
  void Set(std::u16string_view wildcard);
  bool Empty() const { return alternatives_.empty(); }
  bool Excludes(std::u16string_view address) const;

 private:
  enum Kind : char16_t { kLiteral, kOneOrNone, kAnyRun };
  struct Token {
    Kind kind;
    char16_t c;
  };
  // The leftmost position at which the alternative matches, or -1.
  static int64_t LeftmostMatch(const std::vector<Token>& tokens, std::u16string_view text);
  std::vector<std::vector<Token>> alternatives_;
};

// A relative picture address made absolute, the way the run fetches it.
struct ResolvedAddress {
  bool relative = false;
  bool needsPrefix = false;  // relative, and no download prefix is set
  std::u16string address;    // what is fetched
};
ResolvedAddress ResolvePictureAddress(const std::u16string& address,
                                      const std::u16string& downloadPrefix);

// The address an article gets for a picture stored under key (its path below the output root,
// "/"-separated): by the output prefix "无" root-relative, "." relative, a host absolute.
std::u16string OutputAddress(const std::u16string& outputPrefix, const std::u16string& key);

// The article's bytes in its own encoding with its mark, when they read back as the content;
// false (and a reason) otherwise.
bool EncodeArticle(const rg_ZhuaiCunShuJuLei& record, ByteBuffer& bytes, std::u16string& reason);

// Where the run's rows, progress and end go. Every call but Finished comes from a pool worker or
// the controller with the run's list lock held, so rows keep their order; a report never blocks.
class ArticleRunReport {
 public:
  virtual ~ArticleRunReport() = default;
  // A new row (state 0 working, 1 done, 2 failed); returns its index.
  virtual int RowAdded(const std::u16string& status, int state, const std::u16string& address,
                       const std::u16string& article) = 0;
  // A row's final state and status text.
  virtual void RowFinished(int row, int state, const std::u16string& status) = 0;
  // The progress text: shown on the start button when onButton, and with " >> " and the article's
  // file name as the window title's tip when article is not empty.
  virtual void Progress(const std::u16string& text, bool onButton,
                        const std::u16string& article) = 0;
  // The run has ended (UI thread, no lock): the end message.
  virtual void Finished(const std::u16string& message) = 0;
};

// The cloud bucket the pictures go to: the strip's fields, read once per picture from a pool
// worker, so that the choice between bucket and local file holds for the whole picture.
class ArticleCloudDump {
 public:
  virtual ~ArticleCloudDump() = default;
  virtual CloudDumpFields Fields() const = 0;
  // Where a provider's failure page is written (ends with "/").
  virtual std::u16string FailurePageFolder() const = 0;
};

class ArticleResaveRun {
 public:
  ArticleResaveRun();
  ~ArticleResaveRun();
  ArticleResaveRun(const ArticleResaveRun&) = delete;
  ArticleResaveRun& operator=(const ArticleResaveRun&) = delete;

  // Both must outlive the run; the cloud may be null (pictures are always stored locally).
  void SetReport(ArticleRunReport* report) { report_ = report; }
  void SetCloudDump(ArticleCloudDump* cloud) { cloud_ = cloud; }

  // A whole run on the UI thread: returns when every task has ended. Dispatches messages while it
  // waits, so a stop request (RequestStop from a click) is noticed.
  void Run();
  void RequestStop() { state.stopFlag = 1; }
  bool Running() const { return state.controllerRunning.load(); }
  int ResavedCount() { return state.CollectedCount(); }

  // The options, changed by the panel at any time; the tasks read them as they go.
  LiveSettings<ArticleSettings> settings;
  PanelRunState state;
  rg_DorvaneXianChengChiLei pool;

  // The task and writer, public for the pool's handler.
  void ArticlePictureTask(const PoolTask& task);
  void FinishArticle(int articleIndex);

 private:
  void ReportProgressLocked(const std::u16string& article);  // under state.listLock
  void AddRowLocked(const std::u16string& status, int state, const std::u16string& address,
                    const std::u16string& article);
  bool ReadArticle(const std::u16string& path, rg_ZhuaiCunShuJuLei& record, std::u16string& reason);
  // The stored picture's path: the planned one, or a free "_n" name when another picture of the
  // run already went there (under state.listLock).
  std::u16string ClaimPicturePath(const std::u16string& path, int32_t contentKey);

  ArticleRunReport* report_ = nullptr;
  ArticleCloudDump* cloud_ = nullptr;
  ExclusionPattern exclusion_;  // set before the first task, then only read
  // Under state.recordLock.
  std::unordered_map<int, rg_ZhuaiCunShuJuLei> articles_;
  // Picture paths written in this run and their content keys (under state.listLock).
  std::unordered_map<std::u16string, int32_t> writtenPaths_;
};
