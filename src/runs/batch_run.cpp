#include "runs/batch_run.h"

#include <chrono>
#include <filesystem>

#include "foundation/date_time.h"
#include "foundation/file_helpers.h"
#include "foundation/keyword_lists.h"
#include "foundation/path_templates.h"
#include "foundation/text_utils.h"
#include "foundation/url_parts.h"
#include "platform/core/desktop.h"
#include "platform/core/runtime.h"
#include "runs/picture_rules.h"
#include "runs/proxy_secret.h"
#include "runs/site_crawl.h"
#include "web/url_helpers.h"

namespace {

constexpr int kTypeCount = 8;
constexpr int kFirstFileType = 4;
constexpr int64_t kShowIntervalMs = 1000;
constexpr std::chrono::milliseconds kReportInterval{100};
const int kTimeoutsSeconds[kTypeCount] = {10, 60, 600, 3600, 60, 3600, 36000, 864000};

// The save folder as a path ending with "/".
std::u16string SaveFolderOf(const std::u16string& saveDirectory) {
  std::u16string folder = NormalizePathSeparators(saveDirectory);
  if (folder.empty() || folder.back() != u'/') folder += u'/';
  return folder;
}

// The expanded sub-folder template as a relative path ending with "/" (or empty): the host of the
// line stands for "[域名]"; empty, "." and ".." parts are dropped and each part made a valid
// name, so neither the template nor the address leads out of the save folder.
std::u16string SubfolderOf(const std::u16string& templateText, const std::u16string& line,
                           bool local) {
  std::u16string sub = templateText;
  const std::u16string host = local ? std::u16string() : UrlHostPart(line, 0);
  ExpandPathTemplate(sub, std::nullopt, std::u16string_view(host));
  sub = ValidFileNameCopy(NormalizePathSeparators(sub), 1);
  sub = NormalizePathSeparators(sub);
  while (!sub.empty() && sub.front() == u'/') sub.erase(0, 1);
  if (!sub.empty() && sub.back() != u'/') sub += u'/';
  return sub;
}

// An ordinary file that this process can open for reading.
bool IsReadableFile(const std::u16string& path) {
  std::FILE* file = std::fopen(TextToUtf8(path).c_str(), "rb");
  if (!file) return false;
  std::error_code error;
  const bool regular =
      std::filesystem::is_regular_file(std::filesystem::path(TextToUtf8(path)), error);
  std::fclose(file);
  return regular;
}

bool RemoveFile(const std::u16string& path) {
  std::error_code error;
  return std::filesystem::remove(std::filesystem::path(TextToUtf8(path)), error);
}

// Over an existing file of that name, as a save replaces it.
bool RenameFile(const std::u16string& from, const std::u16string& to) {
  std::error_code error;
  std::filesystem::rename(std::filesystem::path(TextToUtf8(from)),
                          std::filesystem::path(TextToUtf8(to)), error);
  return !error;
}

}  // namespace

BatchDownloadType BatchDownloadTypeOf(int index) {
  if (index < 0 || index >= kTypeCount) return {};
  return {index >= kFirstFileType, kTimeoutsSeconds[index] * 1000};
}

std::u16string BatchUnitText(int typeIndex) {
  return BatchDownloadTypeOf(typeIndex).file ? u" 个文件" : u" 张图片";
}

std::vector<std::u16string> SplitBatchLines(const std::u16string& text) {
  return SplitTrimmedList(text, u"\r\n");
}

std::u16string BatchAddressListPath(const std::u16string& saveDirectory, double now) {
  return SaveFolderOf(saveDirectory) + FormatDateTime(u"[年][月][日][时][分][秒]", now) + u".txt";
}

std::u16string BatchEndMessage(const std::u16string& elapsed, int count,
                               const std::u16string& unit) {
  return u"下载完成！" + elapsed + u"。已下载 " + DecimalText(count) + unit +
         u"。\r\n\r\n右击保存目录的输入按钮，可定位图片所在目录！";
}

std::u16string BatchProgressText(int64_t received, int64_t expected, int64_t speed, bool stopping,
                                 int64_t elapsedMs) {
  const int64_t percent = expected > 0 ? received * 100 / expected : 0;
  std::u16string text = DecimalText(percent) + u"%    ";
  if (percent < 100) text += FormatByteSize(received) + u"/";
  text += FormatByteSize(expected);
  if (percent < 100 && !stopping)
    text += u"    每秒 " + FormatByteSize(speed) + u"    (双击停止)";
  else
    text += u"    耗时 " + FormatDuration(elapsedMs);
  return text;
}

BatchRun::BatchRun(const LiveSettings<BatchSettings>& settings, RunReports& reports,
                   const CloudDumpSource* cloud)
    : settings_(settings),
      reports_(reports),
      cloud_(cloud),
      frame_(reports, [this](const PoolTask& task) {
        RunTask(std::u16string(TrimListBlanks(task.text1)));
      }) {}

BatchRun::~BatchRun() {
  // Workers use the list file: they leave first.
  frame_.StopWorkers();
  state_.WithRecord([](BatchRunRecord& record) {
    if (record.listFile) std::fclose(record.listFile);
    record.listFile = nullptr;
  });
}

void BatchRun::Run(const std::u16string& addressText, bool uploading) {
  frame_.Run(
      settings_.Read([](const BatchSettings& s) { return s.threadText; }),
      [&] {
        const std::vector<std::u16string> lines = SplitBatchLines(addressText);
        BeginRun(uploading, DateNow());
        const int count = static_cast<int>(lines.size());
        frame_.QueueEach(count, [&](int n, RunFrame::QueuedTask& task) {
          SetStatusPrefix(n + 1, count);
          task.text1 = lines[n];
          return RunFrame::Offer::kQueue;
        });
      },
      [this] {
        const BatchRunSummary summary = FinishRun();
        const int typeIndex = settings_.Read([](const BatchSettings& s) { return s.typeIndex; });
        std::u16string message =
            BatchEndMessage(frame_.ElapsedText(), summary.downloaded, BatchUnitText(typeIndex));
        if (!summary.listFileProblem.empty())
          message += u"\r\n\r\n地址列表文件写入失败：" + summary.listFileProblem;
        return RunEnd{message, summary.failedLines};
      });
}

void BatchRun::BeginRun(bool uploading, double now) {
  uploading_ = uploading && cloud_ != nullptr;
  {
    std::lock_guard<std::mutex> guard(progressLock_);
    stopRows_.clear();
  }
  const std::u16string saveDirectory =
      settings_.Read([](const BatchSettings& s) { return s.saveDirectory; });
  state_.WithListAndRecord([&](RunListState& list, BatchRunRecord& record) {
    list.collectedCount = 0;
    record.failedLines.clear();
    record.listFileFailed = false;
    record.listFilePath.clear();
    if (!uploading_) return;
    record.listFilePath = BatchAddressListPath(saveDirectory, now);
    const std::u16string folder = SaveFolderOf(saveDirectory);
    if (!PathExists(folder)) (void)DirectoryCreate(folder);  // else the open below fails
    // Its name is a time stamp anyone can foresee: never opened through what stands there.
    record.listFile = CreateStreamAnew(record.listFilePath);
    if (!record.listFile || std::fwrite("\xEF\xBB\xBF", 1, 3, record.listFile) != 3 ||
        std::fflush(record.listFile))
      record.listFileFailed = true;
  });
}

void BatchRun::SetStatusPrefix(int lineNumber, int lineCount) {
  state_.SetStatusPrefix(u"(" + DecimalText(lineCount) + u":" + DecimalText(lineNumber) + u")  ");
}

void BatchRun::ShowProgress(const RunListState& list, const std::u16string& line, int typeIndex) {
  const std::u16string text =
      list.statusPrefix + u"已下载 " + DecimalText(list.collectedCount) + BatchUnitText(typeIndex);
  reports_.ProgressChanged(text, !frame_.Stopping(), line);
}

int64_t BatchRun::ExpectedSize(int row) {
  std::lock_guard<std::mutex> guard(progressLock_);
  auto found = progress_.find(row);
  return found == progress_.end() ? 0 : found->second.expected;
}

void BatchRun::FailTask(int row, const std::u16string& line, const std::u16string& status,
                        int typeIndex) {
  state_.WithListAndRecord([&](RunListState& list, BatchRunRecord& record) {
    record.failedLines += line + u"\r\n";
    reports_.RowFinished(row, kRowFailed, status);
    // A download that came to nothing keeps no progress cell.
    if (status.starts_with(u"下载失败！")) reports_.CellChanged(row, u"");
    ShowProgress(list, line, typeIndex);
  });
}

void BatchRun::RunTask(const std::u16string& line) {
  const BatchSettings s = settings_.Get();
  const BatchDownloadType type = BatchDownloadTypeOf(s.typeIndex);
  // A web address names no local file: no look at the disk for it.
  const bool local = !IsWebAddress(line) && PathExists(line);
  const bool reportsProgress = type.file && !local;
  const int row = state_.WithList([&](RunListState&) {
    return reports_.RowAdded(local ? u"本地文件" : u"正在下载..", kRowWorking, line,
                             reportsProgress ? u"正在建立连接.." : u"");
  });
  const std::u16string saveFolder = SaveFolderOf(s.saveDirectory);
  const std::u16string folder = saveFolder + SubfolderOf(s.subfolderTemplate, line, local);

  // The body: in memory, or for a file download in a temporary file in its target folder (memory
  // stays flat for a file of gigabytes; it takes its name once it is complete, or is uploaded
  // from there). A local file that is uploaded is sent from where it lies.
  ByteBuffer body;
  std::u16string partFile;
  std::u16string sourceFile;  // the file that holds the body when it is not in memory
  bool accepted = false;
  std::u16string contentType, headerName;
  std::u16string failureReason;  // after "下载失败！"
  if (local && uploading_) {
    // A folder or a file that cannot be read is a failure, never an empty object stored as done.
    accepted = IsReadableFile(line);
    sourceFile = line;
  } else if (local) {
    bool ok = false;
    body = FileReadAll(line, &ok);
    accepted = ok;
  } else {
    rg_DorvaneWangYeFangWenLei web;
    if (s.namingIndex == kSaveNameTitle) web.SetTakeHeaderFileName(true);
    // A file download stops when its progress report says so; a picture with the run.
    std::atomic<int> transferStop{0};
    struct Report {
      int64_t received = 0, total = 0;
      bool passed = true;
    } last;
    bool forwarded = false;
    std::chrono::steady_clock::time_point lastForward;
    WebRequest request;
    request.url = line;
    request.timeoutMs = type.timeoutMs;
    request.proxy = IsProxyText(s.proxy) ? s.proxy : std::u16string();
    request.referer = s.referer == u"无" ? std::u16string(kNoReferer) : s.referer;
    request.maxBodyBytes = type.file ? 0 : s.pictureLimit;
    request.stopFlag = type.file ? &transferStop : frame_.StopFlag();
    if (type.file) {
      // A file as the server stores it: its length is known and the progress counts its bytes
      // (one compressed anyway is decoded, and counted decoded).
      request.acceptEncoding = kIdentityEncoding;
      web.EnableTransferProgress(true);
      // The transfer reports after every few kilobytes; the table and the cell need far fewer
      // reports, so the worker passes one on every 100 ms, at the first and at completion, and
      // the last one after the transfer ends.
      web.SetTransferProgressHandler([&](int64_t received, int64_t total, int64_t, int64_t) {
        last = {received, total, false};
        const auto now = std::chrono::steady_clock::now();
        const bool complete = total > 0 && received >= total;
        if (forwarded && !complete && now - lastForward < kReportInterval) return;
        forwarded = true;
        lastForward = now;
        last.passed = true;
        if (ShowDownloadProgress(row, total, received) != 0) transferStop = 1;
      });
      // Also when it is uploaded: a body without end, or one that decodes into gigabytes, would
      // otherwise grow in memory. Uploaded, it waits in the save folder itself, so that no
      // template folder is made for it. The body goes straight into the folder: one on the way
      // that leads out of the save folder is refused before anything is fetched.
      const std::u16string partFolder = uploading_ ? saveFolder : folder;
      if (!DirectoryCreateInside(partFolder, saveFolder))
        return FailTask(row, line, u"保存失败！" + partFolder, s.typeIndex);
      partFile = partFolder + u".下载中-" + MakeRandomText(12, 12, true, true, false) + u".part";
      request.bodyFile = partFile;
      sourceFile = partFile;
    }
    WebOutcome outcome;
    body = web.Visit(request, &outcome);
    failureReason = DownloadFailureReason(outcome);
    if (type.file && !last.passed) ShowDownloadProgress(row, last.total, last.received);
    contentType = web.TransferContentType();
    headerName = web.HeaderFileName();
    // An error answer (a 404 page, a refusal) is never saved as the file that was asked for.
    const bool answered = outcome.statusCode >= 200 && outcome.statusCode < 300;
    if (type.file) {
      // A transfer stopped by a double-click or the run fails even when no size was announced.
      accepted = answered && outcome.Succeeded() && outcome.bodyBytes > 0 &&
                 outcome.bodyBytes == ExpectedSize(row);
    } else {
      accepted = answered && IsPictureBody(body);
    }
  }
  auto dropPart = [&] {
    if (!partFile.empty() && PathExists(partFile)) RemoveFile(partFile);
  };
  if (!accepted) {
    dropPart();
    return FailTask(row, line, u"下载失败！" + failureReason, s.typeIndex);
  }

  std::u16string extension;
  std::u16string title = u"未命名";
  if (local) {
    extension = PathExtensionPart(line, 1);
    title = u"本地文件《" + PathFileTitlePart(line, 1) + u"》";
  } else {
    if (TextToLowerAscii(PathExtensionPart(line, 1)) == u"svg")
      extension = u"svg";
    else
      extension = ExtensionForContentType(contentType, type.file ? u"未知扩展名" : u"jpg");
    if (s.namingIndex == kSaveNameTitle) {
      if (!headerName.empty()) {
        title = PathFileTitlePart(headerName, 1);
      } else {
        title = PathFileTitlePart(line, 1);
        UrlPercentDecode(title);
      }
    }
  }
  // A title from a header or an address is one name, never folders.
  title = ValidFileNameCopy(title, 0);
  const int naming = s.namingIndex >= 0 && s.namingIndex <= kSaveNameCrc ? s.namingIndex : -1;
  std::u16string path = folder;
  // Only the automatic name needs the content; a body in a file is read back for it.
  ByteBuffer readBack;
  if (naming == kSaveNameCrc && !sourceFile.empty()) readBack = FileReadAll(sourceFile);
  const ByteBuffer& named = sourceFile.empty() ? body : readBack;
  AppendSaveFileName(path, named, naming, line, title, 0, extension, local ? 1 : 0);
  const bool inside = PathStaysInside(path, saveFolder);
  if (inside && naming != kSaveNamePath) {
    // The n-th of a name gets "_n"; a name handed out, numbered or not, is never handed out
    // again in the run (p/a.png, p/a.png, q/a_1.png give a.png, a_1.png, a_1_1.png).
    path = state_.WithRecord([&](BatchRunRecord& record) {
      const std::u16string name = PathFileNamePart(path, 1);
      std::u16string given = path;
      for (;;) {
        const int earlier = record.nameCounts[name]++;
        if (earlier > 0) given = NumberedFileName(path, earlier);
        if (record.givenNames.insert(PathFileNamePart(given, 1)).second) return given;
      }
    });
  }
  if (!inside) {
    dropPart();
    return FailTask(row, line, u"保存失败！" + path, s.typeIndex);
  }

  // Files are written outside the list lock, so that workers save side by side.
  auto save = [&] {
    // The rename and the write put a new file at the name (a link there is replaced), in
    // folders that stay inside the save folder.
    if (!DirectoryCreateInside(PathDirectoryPart(path, 1), saveFolder)) return false;
    if (!partFile.empty()) return RenameFile(partFile, path);
    if (!sourceFile.empty()) {
      // An uploaded local file, saved after all (the cloud dump was switched off).
      bool ok = false;
      body = FileReadAll(sourceFile, &ok);
      if (!ok) return false;
    }
    return FileWriteAllUnsynced(path, body) == 1;
  };
  if (!uploading_ && !save()) {
    dropPart();
    return FailTask(row, line, u"保存失败！" + path, s.typeIndex);
  }

  std::u16string status = PathFileNamePart(path, 1);
  if (uploading_) {
    std::u16string address, error;
    const std::u16string key = path.substr(saveFolder.size());
    // The transfer holds no lock of the run: uploads go side by side. A body in a file is sent
    // from the file.
    const int result = CloudDumpUploadFields(cloud_->Fields(), body, key, address, error, u"",
                                             nullptr, cloud_->FailurePageFolder(), sourceFile);
    if (result != -1) dropPart();
    if (result == -1 && !save()) {
      // The cloud dump was switched off under the run: the file goes to the disk after all.
      dropPart();
      return FailTask(row, line, u"保存失败！" + path, s.typeIndex);
    }
    if (result == 0) {
      // Counted as the run counts it, and listed so that the operator sees the refusal.
      return state_.WithListAndRecord([&](RunListState& list, BatchRunRecord& record) {
        reports_.RowFinished(row, kRowFailed, error);
        record.failedLines += line + u"\r\n";
        ++list.collectedCount;
        ShowProgress(list, line, s.typeIndex);
      });
    }
    if (result == 1) {
      status = address;
      state_.WithRecord([&](BatchRunRecord& record) {
        if (!record.listFile) return;
        const std::string bytes = TextToUtf8(address) + "\r\n";
        if (std::fwrite(bytes.data(), 1, bytes.size(), record.listFile) != bytes.size() ||
            std::fflush(record.listFile) != 0)
          record.listFileFailed = true;
      });
    }
  }
  state_.WithList([&](RunListState& list) {
    reports_.RowFinished(row, kRowDone, status);
    ++list.collectedCount;
    ShowProgress(list, line, s.typeIndex);
  });
}

int BatchRun::ShowDownloadProgress(int row, int64_t announcedTotal, int64_t received) {
  const int64_t now = static_cast<int64_t>(TickCount64());
  std::u16string text;
  bool stop = false;
  {
    std::lock_guard<std::mutex> guard(progressLock_);
    RowProgress& p = progress_[row];
    // A stop holds even while no new bytes come (a stalled or still connecting transfer).
    stop = frame_.Stopping() || stopRows_.count(row) != 0;
    if (!p.started) {
      p.started = true;
      p.startTick = now;
    }
    if (received <= 0) return stop ? 1 : 0;
    if (!p.sized) {
      p.sized = true;
      p.shownTick = now;
    }
    p.expected = std::max(announcedTotal, received);
    // A stop shows its final text at once.
    if (!stop && received == p.shownBytes) return 0;
    if (!stop && now - p.shownTick < kShowIntervalMs && received != p.expected) return 0;
    const int64_t elapsed = now - p.shownTick;
    const int64_t gained = received - p.shownBytes;
    int64_t speed = elapsed > 0 ? gained * 1000 / elapsed : gained;
    if (speed < 0) speed = 0;
    p.shownBytes = received;
    p.shownTick = now;
    text = BatchProgressText(received, p.expected, speed, stop, now - p.startTick);
  }
  state_.WithList([&](RunListState&) { reports_.CellChanged(row, text); });
  return stop ? 1 : 0;
}

void BatchRun::StopRow(int row) {
  std::lock_guard<std::mutex> guard(progressLock_);
  stopRows_.insert(row);
}

BatchRunSummary BatchRun::FinishRun() {
  BatchRunSummary summary;
  state_.WithListAndRecord([&](RunListState& list, BatchRunRecord& record) {
    if (record.listFile) std::fclose(record.listFile);
    record.listFile = nullptr;
    if (uploading_ && record.listFileFailed) summary.listFileProblem = record.listFilePath;
    summary.downloaded = list.collectedCount;
    summary.failedLines = std::move(record.failedLines);
    list.collectedCount = 0;
    record.failedLines.clear();
    record.nameCounts.clear();
    record.givenNames.clear();
  });
  std::lock_guard<std::mutex> guard(progressLock_);
  progress_.clear();
  return summary;
}
