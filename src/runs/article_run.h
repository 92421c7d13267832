// The article image re-save run without its widgets: it lists the articles of a folder, reads each
// in its own encoding, queues one task per picture element, downloads and stores (or uploads) each
// picture, rewrites its address in the article and writes the article back byte for byte in the
// encoding and with the byte-order mark it had. It reports rows, progress and its end through
// RunReports; the panel turns those into list rows, captions and the end message.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cloud/cloud_dump.h"
#include "foundation/thread_pool.h"
#include "platform/core/text.h"
#include "runs/run_frame.h"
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
  // A stop cut a picture's download short, so the article keeps that picture's address.
  bool pictureStopped = false;
};

// Replaces every whole occurrence of `from` in the record's content by `to`. An occurrence is
// whole when the characters on both sides end an address (a quotation mark, a blank, "<", ">",
// "(", ")", "=", ",", or the text's edge), so "1.jpg" never rewrites inside "11.jpg"; an
// occurrence inside an address rewritten before is left alone. A zero character of the content
// stands for a U+FFFD of `from`, as the picture search reads it. Returns the count replaced.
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

// What the record lock guards in the article run.
struct ArticleRunRecord {
  // Article index -> the article until its last task wrote it.
  std::unordered_map<int, rg_ZhuaiCunShuJuLei> articles;
  // Picture paths stored in this run and their content keys.
  std::unordered_map<std::u16string, std::u16string> storedPaths;
  // Articles written with pictures that a stop left at their old addresses.
  int writtenWithStoppedPictures = 0;
  // Articles that could not be written, and the first one's output path.
  int unwrittenArticles = 0;
  std::u16string firstUnwrittenArticle;
};

// The article panel's run: every article of the folder, one task per picture element.
class ArticleResaveRun {
 public:
  // All three outlive the run object; cloud may be null (pictures are then always stored
  // locally). The settings are read at every step, so a change during a run applies to what
  // follows.
  ArticleResaveRun(const LiveSettings<ArticleSettings>& settings, RunReports& reports,
                   const CloudDumpSource* cloud);
  ArticleResaveRun(const ArticleResaveRun&) = delete;
  ArticleResaveRun& operator=(const ArticleResaveRun&) = delete;

  // UI thread. One whole run; it dispatches messages while it waits and returns when it is
  // over. Called while a run is active it asks that run to stop instead.
  void Run();
  // The frame's start, stop, thread count and pool (run_frame.h): a stop ends every article, task
  // and transfer of the run at once.
  RunFrame& Frame() { return frame_; }
  const RunFrame& Frame() const { return frame_; }
  bool Running() const { return frame_.Running(); }

  // A pool worker: one picture of one article (article index, picture number from 1 or 0 for an
  // article without pictures, the src value, the article's file name).
  void ArticlePictureTask(const PoolTask& task);
  // A pool worker, after every task: counts the article's finished tasks and writes it after
  // its last one.
  void FinishArticle(int articleIndex);

 private:
  void ShowProgress(const RunListState& list, const std::u16string& article);  // list lock held
  // Ends a picture: its row (a new one when row < 0), the progress, then FinishArticle.
  void EndPicture(int articleIndex, int row, int state, const std::u16string& status,
                  const std::u16string& address, const std::u16string& article);
  // The stored picture's path: the planned one, or a free "_n" name beside it when another
  // picture of the run with other bytes went there.
  static std::u16string ClaimPicturePath(ArticleRunRecord& record, const std::u16string& path,
                                         const std::u16string& contentKey);

  void QueueArticles();
  RunEnd EndOfRun();

  const LiveSettings<ArticleSettings>& settings_;
  RunReports& reports_;
  const CloudDumpSource* cloud_;
  ExclusionPattern exclusion_;  // set before the first task, then only read
  std::u16string runFolder_;    // the article folder of the run, set before the first task
  PanelRunState<ArticleRunRecord> state_;
  // Last: its workers use everything above, and it joins them first.
  RunFrame frame_;
};

// Reads an article in its own encoding into record (path, encoding, mark, content). False, with
// the reason a row shows, when it cannot be read or would not be written back as it was read.
bool ReadArticle(const std::u16string& path, rg_ZhuaiCunShuJuLei& record, std::u16string& reason);
