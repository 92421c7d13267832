// The work of a batch download run without its widgets: the lines of the address box, one task per
// line (download an address or read a local file, test it, choose the templated folder and a free
// name, save it or hand it to the cloud upload), the per-row progress of file downloads with their
// stop, the file of cloud addresses and the end message. The panel (batch_panel.h) feeds it the
// settings and turns its reports into rows and captions.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cloud/cloud_dump.h"
#include "foundation/thread_pool.h"
#include "platform/core/text.h"
#include "runs/run_frame.h"
#include "web/web_access.h"

// The panel's options as the tasks read them.
struct BatchSettings {
  std::u16string saveDirectory;
  std::u16string subfolderTemplate = u"file\\[年月日]";
  std::u16string referer = u"无";
  std::u16string proxy = u"无";
  std::u16string threadText = u"10";
  int namingIndex = 2;  // -1: none chosen
  int typeIndex = 0;    // the download type box's index (-1: none chosen)
  int64_t pictureLimit = kDefaultPictureLimit;
};

// A download type: its kind and its time-out. Indexes 0-3 are pictures (10 s, 1 min, 10 min,
// 1 h), 4-7 files (1 min, 1 h, 10 h, 10 days); any other index a picture of 10 s.
struct BatchDownloadType {
  bool file = false;
  int timeoutMs = 10000;
};
BatchDownloadType BatchDownloadTypeOf(int index);
// " 个文件" for the file types, else " 张图片".
std::u16string BatchUnitText(int typeIndex);

// The address box's text as lines: split at CR and LF, each trimmed of blanks, blank ones skipped.
std::vector<std::u16string> SplitBatchLines(const std::u16string& text);
// The cloud address list of a run: the save folder, the local time as "YYYYMMDDhhmmss" and ".txt".
std::u16string BatchAddressListPath(const std::u16string& saveDirectory, double now);
// "下载完成！", the elapsed text, "。已下载 ", the count, the unit and the folder hint.
std::u16string BatchEndMessage(const std::u16string& elapsed, int count,
                               const std::u16string& unit);

// The progress cell of a file download: "45%    1.2 MB/2.67 MB    每秒 300 KB    (双击停止)"
// while it runs, "100%    2.67 MB    耗时 8.5 秒" when it is complete or stopped.
std::u16string BatchProgressText(int64_t received, int64_t expected, int64_t speed, bool stopping,
                                 int64_t elapsedMs);

// What a run ended with.
struct BatchRunSummary {
  int typeIndex = -1;              // the download type at the end (the unit of the end message)
  int downloaded = 0;              // saved or handed to the cloud
  std::u16string failedLines;      // each line followed by CR LF, in the order the tasks ended
  std::u16string listFileProblem;  // the address list file that could not be written, or empty
};

// What the record lock guards in the batch run.
struct BatchRunRecord {
  std::unordered_map<std::u16string, int> nameCounts;  // how often each file name was given
  std::u16string failedLines;                          // each followed by CR LF
  std::FILE* listFile = nullptr;                       // the cloud address list of the run
  std::u16string listFilePath;
  bool listFileFailed = false;
};

// The batch panel's run: one task per line of the address box.
class BatchRun {
 public:
  // settings and reports outlive the run; cloud may be null (the strip of the panel otherwise).
  // The settings are read at every step, so a change during a run applies to what follows.
  BatchRun(const LiveSettings<BatchSettings>& settings, RunReports& reports,
           const CloudDumpSource* cloud);
  ~BatchRun();
  BatchRun(const BatchRun&) = delete;
  BatchRun& operator=(const BatchRun&) = delete;

  // UI thread. One whole run of the address box's text: one task per line on the pool, waiting
  // (messages dispatched) while the pool is full, then the drain. uploading: the cloud dump is set
  // up. Returns when the run is over; called during a run it asks that run to stop instead.
  void Run(const std::u16string& addressText, bool uploading);
  // The frame's start, stop, thread count and pool (run_frame.h).
  RunFrame& Frame() { return frame_; }
  const RunFrame& Frame() const { return frame_; }
  bool Running() const { return frame_.Running(); }

  // The steps of Run, for tests that drive tasks themselves. Before the first task (no task
  // runs): decides whether the run uploads, and then creates the save folder and the address list
  // file with its byte-order mark. Empties the stop set.
  void BeginRun(bool uploading, double now);
  bool Uploading() const { return uploading_; }
  // "(N:n)  " for the line just queued.
  void SetStatusPrefix(int lineNumber, int lineCount);

  // One line (a pool worker): BatchDownloadTask.
  void RunTask(const std::u16string& line);

  // A file download's progress report: 1 when its transfer should stop (the run is stopping or
  // the row was double-clicked), else 0. Updates the row's progress cell about once a second.
  int ShowDownloadProgress(int row, int64_t announcedTotal, int64_t received);
  // The double-click on a row's progress cell. UI thread.
  void StopRow(int row);

  // After the drain (no task runs): closes the list file, empties the tables and counts and gives
  // what the run ended with.
  BatchRunSummary FinishRun();

 private:
  struct RowProgress {
    bool started = false;
    int64_t startTick = 0;
    bool sized = false;
    int64_t expected = 0;
    int64_t shownBytes = 0;
    int64_t shownTick = 0;
  };
  int64_t ExpectedSize(int row);
  // Marks the row failed, lists the line and shows the progress.
  void FailTask(int row, const std::u16string& line, const std::u16string& status, int typeIndex);
  // Under the list lock: the run's progress text after a task ended.
  void ShowProgress(const RunListState& list, const std::u16string& line, int typeIndex);

  const LiveSettings<BatchSettings>& settings_;
  RunReports& reports_;
  const CloudDumpSource* cloud_;
  bool uploading_ = false;  // decided at the start of the run

  // Under progressLock_: the progress tables and the stop set.
  std::mutex progressLock_;
  std::unordered_map<int, RowProgress> progress_;
  std::unordered_set<int> stopRows_;

  PanelRunState<BatchRunRecord> state_;
  // Last: its workers use everything above, and it joins them first.
  RunFrame frame_;
};
