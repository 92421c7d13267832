/*
 * An owner-drawn scroll bar whose integer position runs from 1 to range. ComputeScrollLayout turns
 * length, end-box size, range and content size into a thumb length, pixels per position and thumb
 * start, and the two mapping functions turn a track click or thumb drag back into a position.
 * Handlers change position under sharedLock and request a paint. ScrollPaint queues and drains
 * requests under queueLock, and each PaintDirect redraws off screen, writes the clamped position
 * and layout back, copies to the face painter and raises positionChanged on a change. A thumb or
 * end-box press starts a 30 ms timer that follows the drag until release.
 */
#include "controls/scroll_bar.h"

#include <algorithm>
#include <cmath>

#include "controls/ui_helpers.h"
#include "platform/core/desktop.h"
#include "platform/dpi.h"
#include "platform/mouse_capture.h"
#include "platform/core/runtime.h"

namespace {
constexpr int32_t kBackground = 0xECECEC;
constexpr int32_t kFill = 0xEEF5FF;
constexpr int32_t kHotOutline = 0x8050FF;
constexpr int32_t kOutline = 0xB99D7F;
constexpr int kVkLeftButton = 1;

int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

// Half away from zero.
int RoundHalfAway(double value) {
  return static_cast<int>(value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5));
}

// ceil of a non-negative quotient; an exact quotient stays as it is.
int CeilQuotient(double numerator, double denominator) {
  return static_cast<int>(std::ceil(numerator / denominator - 1e-9));
}
}  // namespace

ScrollLayout ComputeScrollLayout(int length, int boxSize, int range, int contentSize, int position,
                                 int pixelsPerStep, double dpiFactor) {
  ScrollLayout out;
  // The two end boxes, plus one pixel beside each, are not part of the track: length 200 and
  // boxSize 16 give 166.
  int track = length - 2 * boxSize - 2;
  if (range < 2) {
    // One position: nothing to scroll, and no division by range - 1.
    out.thumbLength = std::max(track, boxSize);
    out.pixelsPerPosition = 0;
    out.position = 1;
  } else {
    if (contentSize > range) {
      // For example, track 166, contentSize 50 and range 10 give 166 / 50 * 40 = 132.8, truncated
      // to 132.
      out.thumbLength = static_cast<int>(static_cast<double>(track) / contentSize *
                                         static_cast<double>(contentSize - range));
    } else {
      // Without a larger content size, the thumb shrinks by the DPI-scaled pixels per step for
      // each position: range 10 at factor 1 with 5 pixels per step gives 166 - 50 = 116.
      out.thumbLength = track - range * static_cast<int>(pixelsPerStep * dpiFactor);
    }
    out.thumbLength = std::max(out.thumbLength, boxSize);
    // The track left beside the thumb is spread over range - 1 steps: (166 - 116) / 9 ≈ 5.56
    // pixels each.
    out.pixelsPerPosition = static_cast<double>(track - out.thumbLength) / (range - 1);
    out.position = Clamp(position, 1, range);
  }
  // Position 1 puts the thumb just past the start box. With the numbers above, position 4 gives
  // round(3 * 5.56) + 16 + 1 = 34.
  out.thumbStart = RoundHalfAway((out.position - 1) * out.pixelsPerPosition) + boxSize + 1;
  return out;
}

int ScrollTrackClickPosition(const ScrollLayout& layout, int boxSize, int p, int currentPosition) {
  // With nothing to scroll, a click on the track keeps the position.
  if (layout.pixelsPerPosition <= 0) return currentPosition;
  int m = p - boxSize;
  // Beyond the thumb its length is not counted, so a click after the thumb maps as if the thumb
  // were gone. The result is not clamped; the next paint clamps it to 1..range.
  if (p > layout.thumbStart + layout.thumbLength) m -= layout.thumbLength;
  double q = (m - 1) / layout.pixelsPerPosition;
  // For example, boxSize 16, p 30 before the thumb and 5.56 pixels per position give m 14, then
  // (14 - 1) / 5.56 ≈ 2.34, which ceils to 3.
  return static_cast<int>(std::ceil(q - 1e-9));
}

int ScrollDragTarget(const ScrollLayout& layout, int anchorPosition, int d, int range) {
  if (layout.pixelsPerPosition <= 0) return Clamp(anchorPosition, 1, std::max(1, range));
  // Any part of a step counts as a whole one: 12 pixels at 5.56 per position is 2.16, so the
  // target is 3 positions from the anchor.
  int e = CeilQuotient(std::abs(d), layout.pixelsPerPosition);
  int target = d <= 0 ? anchorPosition - e : anchorPosition + e;
  return Clamp(target, 1, std::max(1, range));
}

// ---- the control ----

rg_DorvaneGunDongTiao1::rg_DorvaneGunDongTiao1()
    : sharedLock(std::make_shared<Lock>()), queueLock(std::make_shared<Lock>()) {}

rg_DorvaneGunDongTiao1::rg_DorvaneGunDongTiao1(const rg_DorvaneGunDongTiao1& other)
    : OwnerDrawnFrame(other) {
  // The base copy runs first. ScrollCopyFrom then takes both lock pointers, so the copy and the
  // original serialise their position writes and paints on the same locks.
  ScrollCopyFrom(*this, other);
}

rg_DorvaneGunDongTiao1& rg_DorvaneGunDongTiao1::operator=(const rg_DorvaneGunDongTiao1& other) {
  if (this == &other) return *this;
  OwnerDrawnFrame::operator=(other);
  ScrollCopyFrom(*this, other);
  return *this;
}

rg_DorvaneGunDongTiao1::~rg_DorvaneGunDongTiao1() {
  DetachOwnBinding();
  // A drain running on another thread finishes before the requests go.
  if (queueLock) {
    std::lock_guard<Lock> guard(*queueLock);
    requests_.clear();
  }
}

void ScrollCopyFrom(rg_DorvaneGunDongTiao1& bar, const rg_DorvaneGunDongTiao1& other) {
  if (&bar == &other) return;
  bar.step = other.step;
  bar.vertical = other.vertical;
  bar.range = other.range.load();
  bar.position = other.position.load();
  bar.reportedPosition = other.reportedPosition.load();
  bar.dragTarget = other.dragTarget;
  bar.pixelsPerPosition = other.pixelsPerPosition;
  bar.buttonHeld = other.buttonHeld;
  bar.dragAnchor = other.dragAnchor;
  bar.anchorPosition = other.anchorPosition;
  bar.thumbLength = other.thumbLength;
  bar.thumbStart = other.thumbStart;
  bar.hotPart = other.hotPart;
  bar.boxSize = other.boxSize;
  bar.length = other.length;
  bar.lastCursor = other.lastCursor;
  bar.thumbDragged = other.thumbDragged;
  bar.pixelsPerStep = other.pixelsPerStep;
  bar.contentSize = other.contentSize.load();
  bar.drawingEnabled = other.drawingEnabled.load();
  bar.sharedLock = other.sharedLock;
  bar.queueLock = other.queueLock;
}

std::u16string rg_DorvaneGunDongTiao1::FrameTipText() const {
  return u"单击空白处可以定位该位置，右击方框可以定位到开头或末尾";
}

size_t rg_DorvaneGunDongTiao1::PendingPaintRequests() const {
  std::lock_guard<Lock> guard(*queueLock);
  return requests_.size();
}

void rg_DorvaneGunDongTiao1::BindChildEvents() {
  for (rg_painter* p : {&offscreenPainter, &facePainter}) {
    p->leftDown.Bind(OwnBinding(), [this](WinControl&, int x, int y, int mods) {
      OnLeftDown(x, y, mods);
      return 0;
    });
    p->leftUp.Bind(OwnBinding(), [this](WinControl&, int x, int y, int mods) {
      WindowReleaseMouse(facePainter);
      mouseUp.Raise(*this, x, y, mods);
      return 0;
    });
    p->rightDown.Bind(OwnBinding(), [this](WinControl&, int x, int y, int) {
      // A right press on an end box jumps to 1 or to range. On the track or thumb, hotPart and
      // position are left as they were.
      int p = vertical ? y : x;
      if (p < boxSize) {
        hotPart = 1;
        position = 1;
      } else if (p > length - boxSize) {
        hotPart = 2;
        position = range.load();
      }
      ScrollPaint(*this, hotPart, 1, 0);
      return 0;
    });
    p->rightUp.Bind(OwnBinding(), [this](WinControl&, int, int, int) {
      hotPart = 0;
      ScrollPaint(*this, 0, 0, 0);
      return 0;
    });
    p->wheel.Bind(OwnBinding(), [this](WinControl&, int steps, int) {
      {
        std::lock_guard<Lock> guard(*sharedLock);
        // A positive wheel step moves toward the start; the paint clamps the result.
        position = position - steps;
      }
      ScrollPaint(*this, 0, 0, 0);
      return 0;
    });
  }
  timer.tick.Bind(OwnBinding(), [this](rg_timer&) {
    OnTimer();
    return 0;
  });
}

void rg_DorvaneGunDongTiao1::OnLeftDown(int x, int y, int mods) {
  int p = vertical ? y : x;
  bool startBox = p<boxSize, endBox = p> length - boxSize;
  if (startBox || endBox) {
    hotPart = startBox ? 1 : 2;
    {
      std::lock_guard<Lock> guard(*sharedLock);
      position = position + (startBox ? -step : step);
    }
    ScrollPaint(*this, hotPart, 1, 0);
  } else if (p >= thumbStart && p <= thumbStart + thumbLength) {
    // Pressing the thumb only starts the drag; the timer moves it.
    hotPart = 3;
    thumbDragged = 1;
  } else {
    ScrollLayout layout;
    {
      // PaintDirect writes these layout fields under the queue lock, so they are read under it as
      // one set.
      std::lock_guard<Lock> guard(*queueLock);
      layout.thumbLength = thumbLength;
      layout.thumbStart = thumbStart;
      layout.pixelsPerPosition = pixelsPerPosition;
    }
    {
      std::lock_guard<Lock> guard(*sharedLock);
      position = ScrollTrackClickPosition(layout, boxSize, p, position);
    }
    hotPart = 0;
    ScrollPaint(*this, 0, 0, 0);
    mouseDown.Raise(*this, x, y, mods);
    return;
  }
  // End-box and thumb presses fall through to here. The cursor's screen coordinate along the bar
  // and the current position become the drag anchor, and the 30 ms timer takes over until the
  // button is released.
  ScreenPoint cursor = CursorScreenPos();
  dragAnchor = vertical ? cursor.y : cursor.x;
  anchorPosition = position;
  buttonHeld = 1;
  WindowCaptureMouse(facePainter);
  TimerSetInterval(timer, 30);
  mouseDown.Raise(*this, x, y, mods);
}

void rg_DorvaneGunDongTiao1::OnTimer() {
  AsyncKeyDown(kVkLeftButton);
  bool held = AsyncKeyDown(kVkLeftButton);  // the second reading counts
  if (!held) {
    TimerSetInterval(timer, 0);
    buttonHeld = 0;
    WindowReleaseMouse(facePainter);
    if (thumbDragged) {
      thumbDragged = 0;
      dragEnded.Raise(*this);
    }
    hotPart = 0;
    ScrollPaint(*this, 0, 0, 0);
    return;
  }
  // The target follows the cursor's total offset from the anchor, not its movement since the last
  // tick.
  if (!buttonHeld || hotPart != 3) return;  // a held end box does not repeat
  ScreenPoint cursor = CursorScreenPos();
  lastCursor = vertical ? cursor.y : cursor.x;
  ScrollLayout layout;
  {
    std::lock_guard<Lock> guard(*queueLock);
    layout.pixelsPerPosition = pixelsPerPosition;
  }
  dragTarget = ScrollDragTarget(layout, anchorPosition, lastCursor - dragAnchor, range);
  if (dragTarget != position) {
    {
      std::lock_guard<Lock> guard(*sharedLock);
      position = dragTarget;
    }
    ScrollPaint(*this, 3, 1, 0);
  }
}

void rg_DorvaneGunDongTiao1::AfterResize() {
  ScrollMeasure(*this);
  ScrollPaint(*this, 0, 0, 0);
}

void rg_DorvaneGunDongTiao1::Paint() { ScrollPaint(*this, hotPart, 0, 0); }

void rg_DorvaneGunDongTiao1::PaintDirect(int hot, int pressed) {
  rg_painter& p = offscreenPainter;
  ++paintCount_;
  PainterSetBackColor(p, kBackground);
  PainterClear(p);
  PainterSetBrush(p, kFill, 1);
  int box = boxSize;
  for (int b = 0; b < 2; ++b) {
    int offset = b == 0 ? 0 : length - box;
    int x = vertical ? 0 : offset, y = vertical ? offset : 0;
    bool isHot = hot == b + 1;
    PainterSetPen(p, isHot ? kHotOutline : kOutline);
    auto square = [&](int inset) {
      PainterDrawRect(p, x + inset, y + inset, x + box - inset, y + box - inset);
    };
    square(0);
    if (isHot && pressed) {
      square(box / 8);
      square(box / 4);
      square(static_cast<int>(box / 2.66));
    } else {
      square(static_cast<int>(box / 5.33));
    }
  }
  // The layout is computed at paint time from the latest range, content size and position, and its
  // clamped position is written back.
  ScrollLayout layout = ComputeScrollLayout(length, box, range, contentSize, position,
                                            pixelsPerStep, DpiScaleFactor());
  thumbLength = layout.thumbLength;
  pixelsPerPosition = layout.pixelsPerPosition;
  position = layout.position;
  thumbStart = layout.thumbStart;
  PainterSetPen(p, hot == 3 ? kHotOutline : kOutline);
  if (vertical)
    PainterDrawRoundRect(p, 0, thumbStart, box, thumbStart + thumbLength, 5, 5);
  else
    PainterDrawRoundRect(p, thumbStart, 0, thumbStart + thumbLength, box, 5, 5);
  int c = thumbStart + thumbLength / 2;
  // A thumb shorter than 11 pixels gets two grip lines at its centre; a longer one gets five, two
  // pixels apart.
  std::vector<int> grips = thumbLength < 11 ? std::vector<int>{c - 1, c}
                                            : std::vector<int>{c - 4, c - 2, c, c + 2, c + 4};
  for (int g : grips) {
    if (vertical)
      PainterDrawLine(p, 0, g, box, g);
    else
      PainterDrawLine(p, g, 0, g, box);
  }
  PainterCopyTo(p, facePainter);
  int now = position;
  // positionChanged is raised inside the paint, under the queue lock. Comparing with
  // reportedPosition keeps it to one event per change, however many paints follow.
  if (now != reportedPosition) {
    reportedPosition = now;
    positionChanged.Raise(*this, now);
  }
}

void ScrollSetPosition(rg_DorvaneGunDongTiao1& bar, int position) {
  {
    std::lock_guard<rg_DorvaneGunDongTiao1::Lock> guard(*bar.sharedLock);
    bar.position = position;
  }
  ScrollPaint(bar, 0, 0, 0);
}

void ScrollSetContentSize(rg_DorvaneGunDongTiao1& bar, int contentSize) {
  // exchange stores the new value and returns the old one, so setting the same size again paints
  // nothing.
  if (bar.contentSize.exchange(contentSize) == contentSize) return;
  ScrollPaint(bar, 0, 0, 0);
}

void ScrollSetRange(rg_DorvaneGunDongTiao1& bar, int range) {
  if (bar.range.exchange(range) == range) return;
  ScrollPaint(bar, 0, 0, 0);
}

void ScrollMeasure(rg_DorvaneGunDongTiao1& bar) {
  // Both read 0 without a window.
  int width = WindowClientWidth(bar.offscreenPainter);
  int height = WindowClientHeight(bar.offscreenPainter);
  std::lock_guard<rg_DorvaneGunDongTiao1::Lock> guard(*bar.queueLock);
  bar.length = bar.vertical ? height : width;
  bar.boxSize = bar.vertical ? width : height;
}

void ScrollPaint(rg_DorvaneGunDongTiao1& bar, int hot, int pressed, int direct) {
  if (!bar.drawingEnabled) return;
  if (direct) {
    std::lock_guard<rg_DorvaneGunDongTiao1::Lock> guard(*bar.queueLock);
    bar.PaintDirect(hot, pressed);
    return;
  }
  // Waiting messages first, unless they were dispatched a moment ago (this paint is often part of
  // a dispatch already).
  PumpMessagesIfDue(kWaitPumpIntervalMs);
  std::lock_guard<rg_DorvaneGunDongTiao1::Lock> guard(*bar.queueLock);
  bar.requests_.emplace_back(hot, pressed);
  // Other threads wait on the lock for the whole drain. Only a call made during the drain on this
  // thread, such as from a position-changed handler, gets here; it adds its request and returns.
  if (bar.draining_) return;  // the running drain paints it
  while (!bar.requests_.empty()) {
    bar.draining_ = true;
    std::pair<int, int> request = bar.requests_.front();
    // Later copies of the front request are removed first, so a burst of identical requests paints
    // once. The front itself is erased only after its paint.
    bar.requests_.erase(std::remove(bar.requests_.begin() + 1, bar.requests_.end(), request),
                        bar.requests_.end());
    bar.PaintDirect(request.first, request.second);
    if (!bar.requests_.empty()) bar.requests_.erase(bar.requests_.begin());
    bar.draining_ = false;
  }
}
