/*
 * Carries out the shared run helpers: the progress and thread-count texts, the waits that keep the
 * UI thread dispatching messages while a pool works, and the picture result list with its view.
 * WaitForPoolRoom and DrainPool loop between the pool's task count and a message pump at
 * kWaitPumpIntervalMs. RunWhilePumping does the same for one long step by moving it onto a
 * short-lived thread. CollectionRunView turns a run's reports into button captions, result rows
 * and the title tip, and its row changes go through AddResultRow and SetResultRow.
 */
#include "app/panel_frame.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "controls/button.h"
#include "controls/svg_icons.h"
#include "platform/core/desktop.h"
#include "platform/core/runtime.h"
#include "platform/core/text.h"
#include "views/super_list_box.h"
#include "web/shell_open.h"

// Example: prefix "(2:2) 《人工智能》第1页。" and count 3 give "(2:2) 《人工智能》第1页。已采集 3 张图片".
std::u16string CollectedProgressText(const std::u16string& prefix, int count) {
  return prefix + u"已采集 " + DecimalText(count) + u" 张图片";
}

// For example, "30" with default 10 gives 30, while "" or "0" gives 10.
int ThreadCountOrDefault(const std::u16string& text, int defaultCount) {
  int count = DecimalTextToInt(text);
  return count > 0 ? count : defaultCount;
}

// The waits below look at their condition at once when a task ends, and otherwise when messages
// are next due: on the UI thread only a message handler can ask a stop or change the thread count,
// so sleeping until then misses nothing and spares the processor a wake-up every millisecond.
void WaitForPoolRoom(rg_DorvaneXianChengChiLei& pool, const std::atomic<int>& stopFlag) {
  for (;;) {
    // The target is read again on every pass, so a thread count that a message handler changed
    // during the pump counts at once.
    const int target = pool.TargetCount();
    if (stopFlag.load() != 0 || pool.QueuedAndBusyCount() < target) return;
    PumpMessagesIfDue(kWaitPumpIntervalMs);
    // The wait lasts at least 1 ms, so a pump that is already due does not turn the loop into a
    // busy spin.
    PoolWaitForFewerTasks(pool, target, std::max(1, MillisecondsUntilPumpDue(kWaitPumpIntervalMs)));
  }
}

void DrainPool(rg_DorvaneXianChengChiLei& pool, const std::atomic<int>& stopFlag,
               rg_DorvaneAnNiu1& button) {
  // Forwards to the callback form; the callback counts the remaining tasks down on the button.
  DrainPool(pool, stopFlag, [&button](int remaining) {
    ButtonSetCaption(button, u"剩余任务数(" + DecimalText(remaining) + u")");
  });
}

void DrainPool(rg_DorvaneXianChengChiLei& pool, const std::atomic<int>& stopFlag,
               const std::function<void(int remaining)>& showRemaining) {
  int lastShown = -1;
  for (int remaining = pool.QueuedAndBusyCount(); remaining > 0;
       remaining = pool.QueuedAndBusyCount()) {
    // A count shows only after a stop was asked and only when it changed. A normal drain leaves
    // the button's progress text alone, and a steady count is not redrawn.
    if (remaining != lastShown && stopFlag.load() != 0) {
      showRemaining(remaining);
      lastShown = remaining;
    }
    PumpMessagesIfDue(kWaitPumpIntervalMs);
    // The wait is for fewer than remaining, so the end of any single task wakes the loop to read
    // the new count.
    PoolWaitForFewerTasks(pool, remaining,
                          std::max(1, MillisecondsUntilPumpDue(kWaitPumpIntervalMs)));
  }
}

void RunWhilePumping(const std::function<void()>& work) {
  // Off the UI thread no messages need dispatching, so work runs right here.
  if (!IsUiThread()) return work();
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  // The worker sets done under the lock before it notifies, so the predicate wait below cannot
  // miss the end.
  std::thread worker([&] {
    work();
    std::lock_guard<std::mutex> guard(lock);
    done = true;
    finished.notify_all();
  });
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(lock);
      // The work's end wakes this at once; otherwise it sleeps until messages are due.
      const auto wait =
          std::chrono::milliseconds(std::max(1, MillisecondsUntilPumpDue(kWaitPumpIntervalMs)));
      if (finished.wait_for(guard, wait, [&] { return done; })) break;
    }
    // The pump runs outside the lock, so a message handler never keeps the worker from marking
    // done.
    PumpMessagesIfDue(kWaitPumpIntervalMs);
  }
  // The join keeps the locals that the worker captured by reference alive until it has left.
  worker.join();
}

void SetUpResultList(rg_DorvaneChaoLieKuang& list, const std::u16string& thirdCaption) {
  // Redraw is off while the icons and columns go in, and it is back on before the header is laid
  // out once.
  list.autoRedraw = 0;
  struct Icon {
    int id, width, height;
  };
  for (Icon icon : {Icon{503, 24, 24}, Icon{504, 26, 23}, Icon{505, 24, 24}}) {
    ByteBuffer image = LoadResourceSvgIcon(icon.id, icon.width, icon.height, false);
    ListAddHeaderIcon(list, &image);
  }
  // Row icons go in ResultRowState order: kRowWorking shows 508, kRowDone shows 506 and kRowFailed
  // shows 507.
  for (int id : {508, 506, 507}) {
    ByteBuffer image = LoadResourceSvgIcon(id, 24, 24, false);
    ListAddRowIcon(list, &image);
  }
  ListAddColumn(list, u"存放位置", 450, 0);
  ListAddColumn(list, u"图片地址", 600, 1);
  ListAddColumn(list, thirdCaption, 600, 2);
  list.autoRedraw = 1;
  ListLayoutHeader(list, 0);
}

int OpenResultRowAddress(rg_DorvaneChaoLieKuang& list, int row) {
  std::u16string address = ListGetCell(list, row, 1);
  std::u16string lower = TextToLowerAscii(address.substr(0, 8));
  // Rows hold addresses from search results: only web addresses go to the browser.
  if (!lower.starts_with(u"http://") && !lower.starts_with(u"https://")) return 0;
  return OpenWithShell(address, u"", 0, 0);
}

int AddResultRow(rg_DorvaneChaoLieKuang& list, const std::u16string& status, int state,
                 const std::u16string& address, const std::u16string& title) {
  int row = ListAddRow(list, status, state, {address, title}, 1);
  int visible = ListGetVisibleRows(list);
  // With 20 visible rows, rows 0, 20 and 40 are scrolled to, so the view follows new rows in
  // jumps. A list with 0 visible rows, not laid out yet, is never scrolled.
  if (visible > 0 && row % visible == 0) ListEnsureVisible(list, row);
  return row;
}

void SetResultRow(rg_DorvaneChaoLieKuang& list, int row, int state, const std::u16string& status) {
  ListSetRowData(list, row, state);
  ListSetCell(list, row, 0, status);
}

void CollectionRunView::RunStarted() {
  ButtonSetCaption(button_, u"停止采集");
  ListClearRows(list_);
}

int CollectionRunView::RowAdded(const std::u16string& status, int state,
                                const std::u16string& address, const std::u16string& title) {
  return AddResultRow(list_, status, state, address, title);
}

void CollectionRunView::RowFinished(int row, int state, const std::u16string& status) {
  SetResultRow(list_, row, state, status);
}

void CollectionRunView::ProgressChanged(const std::u16string& text, bool onButton) {
  // buttonText_ may reshape the progress for the button, but the title tip always gets the raw
  // text, even after a stop was asked.
  if (onButton) ButtonSetCaption(button_, buttonText_ ? buttonText_(text) : text);
  if (titleTip_) titleTip_(text);
}

void CollectionRunView::Draining(int remaining) {
  ButtonSetCaption(button_, u"剩余任务数(" + DecimalText(remaining) + u")");
}

void CollectionRunView::RunFinished(const std::u16string& message) {
  // The start caption comes back before the modal message box, so the button is right while the
  // box is up.
  ButtonSetCaption(button_, startCaption_);
  ShowMessageBox(message, kMbIconInformation, u"信息:");
}
