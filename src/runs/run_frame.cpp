#include "runs/run_frame.h"

#include <algorithm>
#include <chrono>

#include "foundation/text_utils.h"
#include "platform/core/runtime.h"
#include "platform/core/text.h"
#include "platform/core/ui_thread.h"
#include "web/url_helpers.h"
#include "web/web_access.h"

namespace {
std::atomic<ChosenNameRecorder> chosenNameRecorder{nullptr};
}  // namespace

void SetChosenNameRecorder(ChosenNameRecorder recorder) { chosenNameRecorder.store(recorder); }

void RecordChosenName(const std::u16string& path) {
  if (ChosenNameRecorder recorder = chosenNameRecorder.load(std::memory_order_relaxed))
    recorder(path);
}

std::u16string CollectedProgressText(const std::u16string& prefix, int count) {
  return prefix + u"已采集 " + DecimalText(count) + u" 张图片";
}

int ThreadCountOrDefault(const std::u16string& text, int defaultCount) {
  int count = DecimalTextToInt(text);
  return count > 0 ? count : defaultCount;
}

// The waits below look at their condition at once when a task ends, and otherwise when messages
// are next due: on the UI thread only a message handler can ask a stop or change the thread count,
// so sleeping until then misses nothing and spares the processor a wake-up every millisecond.
void WaitForPoolRoom(rg_DorvaneXianChengChiLei& pool, const std::atomic<int>& stopFlag) {
  for (;;) {
    const int target = pool.TargetCount();
    if (stopFlag.load() != 0 || pool.QueuedAndBusyCount() < target) return;
    PumpMessagesIfDue(kWaitPumpIntervalMs);
    PoolWaitForFewerTasks(pool, target, std::max(1, MillisecondsUntilPumpDue(kWaitPumpIntervalMs)));
  }
}

void DrainPool(rg_DorvaneXianChengChiLei& pool, const std::atomic<int>& stopFlag,
               const std::function<void(int remaining)>& showRemaining) {
  int lastShown = -1;
  for (int remaining = pool.QueuedAndBusyCount(); remaining > 0;
       remaining = pool.QueuedAndBusyCount()) {
    if (remaining != lastShown && stopFlag.load() != 0) {
      showRemaining(remaining);
      lastShown = remaining;
    }
    PumpMessagesIfDue(kWaitPumpIntervalMs);
    PoolWaitForFewerTasks(pool, remaining,
                          std::max(1, MillisecondsUntilPumpDue(kWaitPumpIntervalMs)));
  }
}

void RunWhilePumping(const std::function<void()>& work) {
  if (!IsUiThread()) return work();
  // A kept thread: its connections serve the next call too (a run's next search page).
  RunOnKeptThread(
      work, [] { return MillisecondsUntilPumpDue(kWaitPumpIntervalMs); },
      [] { PumpMessagesIfDue(kWaitPumpIntervalMs); });
}

std::u16string DownloadFailureReason(const WebOutcome& outcome) {
  if (outcome.tooLarge) return u"超过大小限制";
  if (outcome.stopped) return u"已停止";
  return {};
}

bool FetchCollectedPicture(rg_DorvaneWangYeFangWenLei& web, const WebRequest& request,
                           const std::u16string& retryReferer, ByteBuffer& body,
                           std::u16string& failure) {
  WebOutcome outcome;
  body = web.Visit(request, &outcome);
  if (!IsPictureBody(body) && !outcome.tooLarge && !outcome.stopped) {
    WebRequest again = request;
    again.referer = retryReferer;
    again.retries = 1;
    body = web.Visit(again, &outcome);
  }
  if (!outcome.tooLarge && !outcome.stopped && IsPictureBody(body)) return true;
  failure = u"下载失败！" + DownloadFailureReason(outcome);
  return false;
}

RunFrame::RunFrame(RunReports& reports, Task task) : reports_(reports) {
  pool_.BindFullTaskEvent(
      [task = std::move(task)](rg_DorvaneXianChengChiLei&, PoolTask& queued) { task(queued); });
}

RunFrame::~RunFrame() { PoolStopAndJoin(pool_); }

void RunFrame::Run(const std::u16string& threadText, const std::function<void()>& queueTasks,
                   const std::function<RunEnd()>& finish) {
  AssertUiThread();
  if (Running()) {
    RequestStop();
    return;
  }
  running_ = true;
  elapsed_.Reset();
  stopFlag_ = 0;
  reports_.RunStarted();
  PoolSetThreadCount(pool_, ThreadCountOrDefault(threadText, kDefaultRunThreads));
  queueTasks();
  // Queued tasks still run after a stop; a stopped run counts down what is left.
  DrainPool(pool_, stopFlag_, [this](int remaining) { reports_.Draining(remaining); });
  stopFlag_ = 0;
  PoolSetThreadCount(pool_, 0);
  const RunEnd end = finish();
  // The run is over before the message shows: a close waiting for the controller may go on.
  running_ = false;
  reports_.RunFinished(end.message, end.failedLines);
}

bool RunFrame::RequestStop() {
  AssertUiThread();
  if (!Running()) return false;
  stopFlag_ = 1;
  return true;
}

void RunFrame::ApplyThreadText(const std::u16string& threadText) {
  AssertUiThread();
  if (Running()) PoolSetThreadCount(pool_, ThreadCountOrDefault(threadText, kDefaultRunThreads));
}

void RunFrame::StopWorkers() {
  AssertUiThread();
  PoolStopAndJoin(pool_);
}

void RunFrame::Queue(int64_t integer1, int64_t integer2, int64_t integer3,
                     const std::u16string& text1, const std::u16string& text2,
                     const std::u16string& text3) {
  AssertUiThread();
  PoolAddTask(pool_, integer1, integer2, integer3, text1, text2, text3);
  WaitForPoolRoom(pool_, stopFlag_);
}

void RunFrame::QueueEach(int count, const std::function<Offer(int item, QueuedTask& task)>& offer) {
  AssertUiThread();
  int next = 0;
  QueuedTask task;
  // As many as there is room for are queued at once, as Queue would: workers still starting find
  // them waiting, and a stop that comes at once still lets them run.
  while (next < count && !Stopping() && pool_.QueuedAndBusyCount() < pool_.TargetCount()) {
    task = QueuedTask{};
    const Offer answer = offer(next++, task);
    if (answer == Offer::kEnd) {
      next = count;
      break;
    }
    if (answer == Offer::kQueue)
      PoolAddTask(pool_, task.integer1, task.integer2, 0, task.text1, task.text2, task.text3);
  }
  // As after Queue, the controller goes on once there is room for another task.
  if (next >= count || Stopping()) return WaitForPoolRoom(pool_, stopFlag_);
  PoolSetTaskSource(pool_, [&](PoolTask& slots) {
    while (next < count && !Stopping()) {
      task = QueuedTask{};
      const Offer answer = offer(next++, task);
      if (answer == Offer::kEnd) break;
      if (answer == Offer::kSkip) continue;
      slots.integer1 = task.integer1;
      slots.integer2 = task.integer2;
      slots.integer3 = 0;  // as Queue: the third integer is not stored
      slots.text1 = std::move(task.text1);
      slots.text2 = std::move(task.text2);
      slots.text3 = std::move(task.text3);
      return true;
    }
    next = count;
    return false;
  });
  // The workers take the items themselves as they finish their tasks; this thread only keeps the
  // messages going until the last item is taken.
  while (pool_.HasTaskSource()) {
    PumpMessagesIfDue(kWaitPumpIntervalMs);
    // A stop asked from a message handler ends the offers at once, while the tasks it cut short
    // are still there to count down.
    if (Stopping()) {
      PoolSetTaskSource(pool_, nullptr);  // returns once no worker is inside offer
      break;
    }
    PoolWaitForSourceEnd(pool_, std::max(1, MillisecondsUntilPumpDue(kWaitPumpIntervalMs)));
  }
  WaitForPoolRoom(pool_, stopFlag_);
}

std::u16string RunFrame::ElapsedText() { return MeasureElapsedText(elapsed_, u"", 1); }

bool CollectedPicturePath(const std::u16string& folder, const ByteBuffer& body, int namingIndex,
                          const std::u16string& address, const std::u16string& title,
                          const std::u16string& contentType, std::u16string& path) {
  const std::u16string extension = TextToLowerAscii(PathExtensionPart(address, 1)) == u"svg"
                                       ? std::u16string(u"svg")
                                       : ExtensionForContentType(contentType, u"jpg");
  path = folder;
  AppendSaveFileName(path, body, namingIndex, address, title, 0, extension, 0);
  return PathStaysInside(path, folder);
}
