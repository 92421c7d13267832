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
#include "platform/core/text.h"
#include "web/web_access.h"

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
  int64_t pictureLimit = kDefaultPictureLimit;  // bytes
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

// What an article run tells the one that shows it. The row and progress reports come from the
// controller and from pool workers, always under the run's list lock (so rows and counts change in
// one order); the others come on the UI thread. No report may wait for the UI thread.
class ArticleRunReports {
 public:
  virtual ~ArticleRunReports() = default;
  // UI thread: a run begins (the rows of the last run go, the button offers the stop).
  virtual void RunStarted() = 0;
  // A new row: status, state (ResultRowState), address, the article's file name. Returns its index.
  virtual int RowAdded(const std::u16string& status, int state, const std::u16string& address,
                       const std::u16string& article) = 0;
  // A row's final state and status.
  virtual void RowFinished(int row, int state, const std::u16string& status) = 0;
  // The progress text ("(3:1)  已转存 4 张图片") and the article it was made for; onButton is
  // false while a stop was asked, when only the title tip shows it.
  virtual void ProgressChanged(const std::u16string& text, bool onButton,
                               const std::u16string& article) = 0;
  // UI thread: queued plus busy tasks while a stopped run drains ("剩余任务数(n)").
  virtual void Draining(int remaining) = 0;
  // UI thread: the run is over and its workers were told to leave; the end message.
  virtual void RunFinished(const std::u16string& message) = 0;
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

// What the record lock guards in the article run.
struct ArticleRunRecord {
  // Article index -> the article until its last task wrote it.
  std::unordered_map<int, rg_ZhuaiCunShuJuLei> articles;
  // Picture paths stored in this run and their content keys.
  std::unordered_map<std::u16string, std::u16string> storedPaths;
};

// The thread box's default item, used when its text reads as no number.
inline constexpr int kArticleDefaultThreads = 10;

class ArticleResaveRun {
 public:
  // All three outlive the run object; cloud may be null (pictures are then always stored
  // locally). The settings are read at every step, so a change during a run applies to what
  // follows.
  ArticleResaveRun(const LiveSettings<ArticleSettings>& settings, ArticleRunReports& reports,
                   const ArticleCloudDump* cloud);
  // Lets the workers leave and joins them.
  ~ArticleResaveRun();
  ArticleResaveRun(const ArticleResaveRun&) = delete;
  ArticleResaveRun& operator=(const ArticleResaveRun&) = delete;

  // UI thread. One whole run; it dispatches messages while it waits and returns when it is
  // over. Called while a run is active it asks that run to stop instead.
  void Run();
  // UI thread. Sets the stop flag: no more articles or pictures, and every transfer of the run
  // ends at once. False when no run is active.
  bool RequestStop();
  // True while Run is on the stack.
  bool Running() const { return state_.controllerRunning.load(); }
  // UI thread, no run on the stack: every worker leaves and is joined.
  void StopWorkers();

  // A pool worker: one picture of one article (article index, picture number from 1 or 0 for an
  // article without pictures, the src value, the article's file name).
  void ArticlePictureTask(const PoolTask& task);
  // A pool worker, after every task: counts the article's finished tasks and writes it after
  // its last one.
  void FinishArticle(int articleIndex);

  const rg_DorvaneXianChengChiLei& Pool() const { return pool_; }

 private:
  void ShowProgress(const RunListState& list, const std::u16string& article);  // list lock held
  // Ends a picture: its row (a new one when row < 0), the progress, then FinishArticle.
  void EndPicture(int articleIndex, int row, int state, const std::u16string& status,
                  const std::u16string& address, const std::u16string& article);
  // The stored picture's path: the planned one, or a free "_n" name beside it when another
  // picture of the run with other bytes went there.
  static std::u16string ClaimPicturePath(ArticleRunRecord& record, const std::u16string& path,
                                         const std::u16string& contentKey);

  const LiveSettings<ArticleSettings>& settings_;
  ArticleRunReports& reports_;
  const ArticleCloudDump* cloud_;
  ExclusionPattern exclusion_;  // set before the first task, then only read
  std::u16string runFolder_;    // the article folder of the run, set before the first task
  PanelRunState<ArticleRunRecord> state_;
  // Last: its workers use everything above, and it joins them first.
  rg_DorvaneXianChengChiLei pool_;
};

// Reads an article in its own encoding into record (path, encoding, mark, content). False, with
// the reason a row shows, when it cannot be read or would not be written back as it was read.
bool ReadArticle(const std::u16string& path, rg_ZhuaiCunShuJuLei& record, std::u16string& reason);
