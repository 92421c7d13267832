// The owner-drawn scroll bar of the list, tree and drop-down boxes: a box at each end, a track and
// a thumb with grip lines, an integer position from 1 to the range. Repaints are requests on a
// de-duplicating queue; every repaint that finds the position changed raises position changed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "controls/control_frame.h"

// The layout of track and thumb for one paint.
struct ScrollLayout {
  int thumbLength = 0;
  int thumbStart = 0;  // pixels from the bar's start
  double pixelsPerPosition = 0;
  int position = 1;  // clamped to 1..range
};
// length and boxSize in pixels; pixelsPerStep in design pixels. A range below 2 counts as one
// position: the thumb fills the track and pixels per position is 0.
ScrollLayout ComputeScrollLayout(int length, int boxSize, int range, int contentSize, int position,
                                 int pixelsPerStep, double dpiFactor);
// The position a press on the track at p (pixels along the bar) jumps to.
int ScrollTrackClickPosition(const ScrollLayout& layout, int boxSize, int p, int currentPosition);
// The target of a thumb drag moved d pixels from the anchor, clamped to 1..range.
int ScrollDragTarget(const ScrollLayout& layout, int anchorPosition, int d, int range);

// The owner-drawn scroll bar.
class rg_DorvaneGunDongTiao1 : public OwnerDrawnFrame {
 public:
  rg_DorvaneGunDongTiao1();
  // A copy shares both locks with the scroll bar it was copied from; no event bindings.
  rg_DorvaneGunDongTiao1(const rg_DorvaneGunDongTiao1& other);
  rg_DorvaneGunDongTiao1& operator=(const rg_DorvaneGunDongTiao1& other);
  ~rg_DorvaneGunDongTiao1() override;

  int step = 1;
  int vertical = 0;
  std::atomic<int> range{100};
  std::atomic<int> position{1};
  std::atomic<int> reportedPosition{0};
  int dragTarget = 0;
  double pixelsPerPosition = 0;
  int buttonHeld = 0;
  int dragAnchor = 0;
  int anchorPosition = 0;
  int thumbLength = 0;
  int thumbStart = 0;
  int hotPart = 0;  // 0 none, 1 start box, 2 end box, 3 thumb
  int boxSize = 0;
  int length = 0;
  int lastCursor = 0;
  int thumbDragged = 0;
  int pixelsPerStep = 5;
  std::atomic<int> contentSize{0};
  std::atomic<int> drawingEnabled{1};

  // Re-entrant: a position-changed handler runs under the queue lock and may set the position.
  using Lock = std::recursive_mutex;
  std::shared_ptr<Lock> sharedLock;  // guards position writes
  std::shared_ptr<Lock> queueLock;   // guards the paint requests; held while they are painted

  EventSlot<rg_DorvaneGunDongTiao1&, int> positionChanged;               // the new position
  EventSlot<rg_DorvaneGunDongTiao1&, int, int, int> mouseDown, mouseUp;  // x, y, modifier bits
  EventSlot<rg_DorvaneGunDongTiao1&> dragEnded;

  // Queued requests not yet painted (hot part, pressed), and the paints done so far.
  size_t PendingPaintRequests() const;
  int PaintCount() const { return paintCount_.load(); }

  friend void ScrollPaint(rg_DorvaneGunDongTiao1& bar, int hot, int pressed, int direct);

 protected:
  std::u16string FrameTipText() const override;
  void BindChildEvents() override;
  void AfterResize() override;
  void Paint() override;

 private:
  void PaintDirect(int hot, int pressed);
  void OnLeftDown(int x, int y, int mods);
  void OnTimer();

  std::vector<std::pair<int, int>> requests_;  // guarded by queueLock
  bool draining_ = false;                      // guarded by queueLock
  std::atomic<int> paintCount_{0};
};

// Sets the position under the shared lock and repaints (queued); the repaint clamps it and
// raises position changed when it differs from the reported one.
void ScrollSetPosition(rg_DorvaneGunDongTiao1& bar, int position);
void ScrollSetContentSize(rg_DorvaneGunDongTiao1& bar, int contentSize);
void ScrollSetRange(rg_DorvaneGunDongTiao1& bar, int range);
// Length and box size from the off-screen painter's window (0 without one).
void ScrollMeasure(rg_DorvaneGunDongTiao1& bar);
// Repaints with the hot part and pressed look; direct 0 queues the request, and the thread that
// queued it paints the queue unless a drain is running already.
void ScrollPaint(rg_DorvaneGunDongTiao1& bar, int hot, int pressed, int direct);
void ScrollCopyFrom(rg_DorvaneGunDongTiao1& bar, const rg_DorvaneGunDongTiao1& other);
