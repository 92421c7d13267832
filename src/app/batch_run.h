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

#include "app/panel_frame.h"
#include "foundation/thread_pool.h"
#include "platform/core/text.h"
#include "web/web_access.h"

// The thread box's default item, used when its text reads as no number.
inline constexpr int kBatchDefaultThreads = 10;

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

// The cloud upload as the run sees it (the panel's cloud-dump strip).
class BatchUploader {
 public:
  virtual ~BatchUploader() = default;
  virtual bool UploadReady() const = 0;
  // -1 not ready, 0 refused (error set), 1 uploaded (address set). callerLock is held by the
  // caller and left during the transfer.
  virtual int Upload(ByteBuffer& content, const std::u16string& objectKey, std::u16string& address,
                     std::u16string& error, std::mutex* callerLock) = 0;
};

struct BatchRunSummary;

// What a run shows. The row and progress reports come from pool workers holding the run's list
// lock; the others on the UI thread. No report may wait for the UI thread.
class BatchRunView {
 public:
  virtual ~BatchRunView() = default;
  // UI thread: a run begins (the rows of the last run go, the button offers the stop).
  virtual void RunStarted() = 0;
  // UI thread: queued plus busy tasks while a stopped run drains ("剩余任务数(n)").
  virtual void Draining(int remaining) = 0;
  // UI thread: the run is over and its workers were told to leave.
  virtual void RunFinished(const BatchRunSummary& summary) = 0;
  // Appends a row (first cell, the line, the progress cell) with state 0; returns its index.
  virtual int AddRow(const std::u16string& status, const std::u16string& line,
                     const std::u16string& progress) = 0;
  virtual void SetRow(int row, int state, const std::u16string& status) = 0;
  virtual void SetProgressCell(int row, const std::u16string& text) = 0;
  // The run's progress text after a task ended ("(N:n)  已下载 5 张图片") and its line; the
  // caption keeps "正在停止" while stopping.
  virtual void ShowProgress(const std::u16string& text, const std::u16string& line,
                            bool stopping) = 0;
};

// What a run ended with.
struct BatchRunSummary {
  int typeIndex = -1;              // the download type at the end (the unit of the end message)
  int downloaded = 0;              // saved or handed to the cloud
  std::u16string failedLines;      // each line followed by CR LF, in the order the tasks ended
  std::u16string listFileProblem;  // the address list file that could not be written, or empty
};

class BatchRun {
 public:
  BatchRun(BatchRunView& view, BatchUploader* uploader);
  // Lets the workers leave and joins them.
  ~BatchRun();
  BatchRun(const BatchRun&) = delete;
  BatchRun& operator=(const BatchRun&) = delete;

  LiveSettings<BatchSettings> settings;
  // 1 while a stop of the run is asked. Read by the tasks and the progress reports.
  std::atomic<int> stopFlag{0};
  // Rows, counts, failed lines, the address list file and the captions.
  std::mutex listLock;

  // UI thread. One whole run of the address box's text: one task per line on the pool, waiting
  // (messages dispatched) while the pool is full, then the drain. uploading: the cloud dump is set
  // up. Returns when the run is over; called during a run it asks that run to stop instead.
  void Run(const std::u16string& addressText, bool uploading);
  // UI thread. Sets the stop flag; false when no run is active.
  bool RequestStop();
  // True while Run is on the stack.
  bool Running() const { return running_.load(); }
  // UI thread, during a run: the thread count applies to the pool at once.
  void ApplyThreadCount(int count);
  // UI thread, no run on the stack: every worker leaves and is joined.
  void StopWorkers();
  const rg_DorvaneXianChengChiLei& Pool() const { return pool_; }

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
  void AppendAddressLine(const std::u16string& address);  // under listLock
  void FinishTaskLocked(const std::u16string& line, int typeIndex);
  // Marks the row failed, lists the line and shows the progress.
  void FailTask(int row, const std::u16string& line, const std::u16string& status, int typeIndex);

  BatchRunView& view_;
  BatchUploader* uploader_;
  rg_DorvaneXianChengChiLei pool_;
  std::atomic<bool> running_{false};
  bool uploading_ = false;  // decided at the start of the run

  // Under listLock.
  std::u16string statusPrefix_;
  int downloaded_ = 0;
  std::u16string failedLines_;
  std::FILE* listFile_ = nullptr;
  std::u16string listFilePath_;
  bool listFileFailed_ = false;

  // Under recordLock_: how often each file name was given in this run.
  std::mutex recordLock_;
  std::unordered_map<std::u16string, int> nameCounts_;

  // Under progressLock_: the progress tables and the stop set.
  std::mutex progressLock_;
  std::unordered_map<int, RowProgress> progress_;
  std::unordered_set<int> stopRows_;
};
