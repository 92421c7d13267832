/*
 * Tracks mouse entry and exit for one window at a time. HoverTrackMove takes each mouse move,
 * records a reference point in window and screen coordinates, starts the member clock and raises
 * MouseEntered. On each tick HoverClockTick shifts that point by the cursor's travel. Once the
 * point falls outside the window, widened by extraWidth and extraHeight, EndHover stops the clock
 * and raises MouseLeft. A move into a different window reports the old window's leave first, with
 * busy set so ticks and the leave watch stay out.
 */
#include "controls/hover_events.h"

#include "platform/core/desktop.h"
#include "platform/mouse_capture.h"
#include "platform/core/ui_thread.h"
#include "platform/window.h"

namespace {
constexpr int kPollMs = 50;

void TakeCursor(rg_DorvaneYiRuYiChuShiJianLei& hover) {
  ScreenPoint cursor = CursorScreenPos();
  hover.cursorXAtEntry = cursor.x;
  hover.cursorYAtEntry = cursor.y;
}

// Back to idle: the clock stops and MouseLeft reports the window that was tracked.
void EndHover(rg_DorvaneYiRuYiChuShiJianLei& hover, std::shared_ptr<void>& watch) {
  hover.inside = 0;
  ClockSetInterval(hover.clock, 0);
  WinControl* old = hover.trackedWindow;
  hover.trackedWindow = nullptr;
  watch.reset();
  HoverFireLeft(hover, old, old, hover.tag);
}
}  // namespace

// The leave watch of the tracked window, where the cursor cannot be polled.
struct rg_DorvaneYiRuYiChuShiJianLei::LeaveWatch {
  std::shared_ptr<void> handle;
};

std::shared_ptr<void>& rg_DorvaneYiRuYiChuShiJianLei::leaveWatchHandle() {
  return leaveWatch_->handle;
}

rg_DorvaneYiRuYiChuShiJianLei::rg_DorvaneYiRuYiChuShiJianLei()
    : leaveWatch_(std::make_shared<LeaveWatch>()) {
  BindClock();
}

rg_DorvaneYiRuYiChuShiJianLei::rg_DorvaneYiRuYiChuShiJianLei(
    const rg_DorvaneYiRuYiChuShiJianLei& other)
    : leaveWatch_(std::make_shared<LeaveWatch>()) {
  BindClock();
  HoverCopyFrom(*this, other);
}

rg_DorvaneYiRuYiChuShiJianLei& rg_DorvaneYiRuYiChuShiJianLei::operator=(
    const rg_DorvaneYiRuYiChuShiJianLei& other) {
  HoverCopyFrom(*this, other);
  return *this;
}

rg_DorvaneYiRuYiChuShiJianLei::~rg_DorvaneYiRuYiChuShiJianLei() {
  // The leave watch goes first, because its callback holds a raw pointer to this object.
  leaveWatch_->handle.reset();
  MouseLeft.Unbind();
  MouseEntered.Unbind();
  ClockSetInterval(clock, 0);  // no tick reaches the object afterwards
}

void rg_DorvaneYiRuYiChuShiJianLei::BindClock() {
  // The clock is a member: it stops with the object, so no tick finds the object gone.
  clock.BindTimerEvent(
      [this](rg_DorvaneShiZhongLei& source, intptr_t) { HoverClockTick(*this, source); });
}

void HoverCopyFrom(rg_DorvaneYiRuYiChuShiJianLei& hover,
                   const rg_DorvaneYiRuYiChuShiJianLei& other) {
  if (&hover == &other) return;
  hover.entryX = other.entryX;
  hover.entryY = other.entryY;
  hover.cursorXAtEntry = other.cursorXAtEntry;
  hover.cursorYAtEntry = other.cursorYAtEntry;
  hover.clock = other.clock;  // the text only; the clock keeps its own timer and binding
  hover.trackedWindow = other.trackedWindow;
  hover.tag = other.tag;
  hover.extraHeight = other.extraHeight;
  hover.extraWidth = other.extraWidth;
  hover.leftAtEntry = other.leftAtEntry;
  hover.topAtEntry = other.topAtEntry;
  hover.inside = other.inside;
  hover.busy = other.busy;
}

int HoverFireLeft(rg_DorvaneYiRuYiChuShiJianLei& hover, WinControl* window, WinControl* same,
                  int tag) {
  return hover.MouseLeft.Raise(hover, window, same, tag);
}

int HoverTrackMove(rg_DorvaneYiRuYiChuShiJianLei& hover, WinControl* window, int x, int y) {
  AssertUiThread();
  if (hover.inside == 0) hover.inside = 1;
  // A move that arrives while a window switch is being reported is ignored.
  if (hover.busy) return 0;
  bool running = hover.clock.Period() > 0;
  // A move in the window already tracked matters only if the window itself moved since the
  // reference was taken.
  if (running && hover.trackedWindow == window) {
    if (WindowLeft(*window) == hover.leftAtEntry && WindowTop(*window) == hover.topAtEntry)
      return 0;
    // The window moved under the cursor: a new reference point.
    hover.leftAtEntry = WindowLeft(*window);
    hover.topAtEntry = WindowTop(*window);
    hover.entryX = x;
    hover.entryY = y;
    TakeCursor(hover);
    return 0;
  }
  // With the clock running and no window tracked, the move is ignored; the next tick ends the
  // hover.
  if (running && hover.trackedWindow == nullptr) return 0;
  if (hover.trackedWindow) {
    // busy keeps ticks and further moves out while the old window's MouseLeft runs.
    hover.busy = 1;
    TakeCursor(hover);
    WinControl* old = hover.trackedWindow;
    HoverFireLeft(hover, old, old, hover.tag);
  } else {
    TakeCursor(hover);
  }
  hover.leftAtEntry = window ? WindowLeft(*window) : 0;
  hover.topAtEntry = window ? WindowTop(*window) : 0;
  hover.entryX = x;
  hover.entryY = y;
  // Each entry resets tag to 0, which MouseEntered then reports.
  hover.tag = 0;
  hover.trackedWindow = window;
  ClockSetInterval(hover.clock, kPollMs);
  std::shared_ptr<void>& watch = hover.leaveWatchHandle();
  watch.reset();
  // Only where the cursor cannot be polled globally does the window's leave event also end the
  // hover, and then only if that window is still tracked and no switch is under way.
  if (window && !PlatformReportsGlobalCursor()) {
    rg_DorvaneYiRuYiChuShiJianLei* self = &hover;
    watch = WindowWatchLeave(*window, [self, window] {
      if (self->trackedWindow == window && !self->busy) EndHover(*self, self->leaveWatchHandle());
    });
  }
  hover.busy = 0;
  hover.MouseEntered.Raise(hover, window, window, 0);
  return 1;
}

int HoverClockTick(rg_DorvaneYiRuYiChuShiJianLei& hover, rg_DorvaneShiZhongLei& source) {
  AssertUiThread();
  // Ticks from any other clock, or during a switch, do nothing.
  if (&source != &hover.clock || hover.busy) return 0;
  WinControl* window = hover.trackedWindow;
  if (!window) {  // nothing to test against: as a window of no size
    EndHover(hover, hover.leaveWatchHandle());
    return 0;
  }
  ScreenPoint cursor = CursorScreenPos();
  // The cursor's screen travel since the reference moves the entry point: entry x 10, cursor at
  // 500 then and 620 now give rx 130, outside a 120-wide window with no extra width, whose last
  // column is 119.
  int rx = hover.entryX + (cursor.x - hover.cursorXAtEntry);
  int ry = hover.entryY + (cursor.y - hover.cursorYAtEntry);
  int width = window->HasWindow() ? WindowOuterWidth(*window) : 0;
  int height = WindowOuterHeight(*window);
  if (rx >= 0 && rx <= width + hover.extraWidth - 1 && ry >= 0 &&
      ry <= height + hover.extraHeight - 1)
    return 0;
  EndHover(hover, hover.leaveWatchHandle());
  return 0;
}
