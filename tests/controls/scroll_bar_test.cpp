// The scroll bar: layout arithmetic, clicks, drags, the wheel, queued repaints and the
// position-changed event.
#include "controls/scroll_bar.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/core/desktop.h"
#include "platform/dpi.h"
#include "support/mouse_input.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"

TEST(ScrollLayoutTest, ThumbSizesAndPixelsPerPosition) {
  struct Case {
    int range, content, position;
    int thumb;
    double perPosition;
    int clamped;
  };
  // Box 16 and length 234 leave a 200-pixel track.
  const std::vector<Case> cases = {
      {81, 100, 1, 38, 162.0 / 80, 1},  // the visible share: trunc(200 / 100 * 19)
      {10, 0, 1, 150, 50.0 / 9, 1},     // 5 pixels per position: 200 - 10 * 5
      {100, 0, 1, 16, 184.0 / 99, 1},   // too many positions: the box size
      {10, 0, 50, 150, 50.0 / 9, 10},   // clamped to the range
      {10, 0, -3, 150, 50.0 / 9, 1},    // and to 1
      {1, 0, 5, 200, 0, 1},             // one position: the thumb fills the track
      {0, 40, 1, 200, 0, 1},            // no positions at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "range " << c.range << " content " << c.content);
    ScrollLayout layout = ComputeScrollLayout(234, 16, c.range, c.content, c.position, 5, 1.0);
    EXPECT_EQ(layout.thumbLength, c.thumb);
    EXPECT_NEAR(layout.pixelsPerPosition, c.perPosition, 1e-9);
    EXPECT_EQ(layout.position, c.clamped);
  }
  // At factor 1.5 each position takes trunc(5 * 1.5) = 7 pixels.
  EXPECT_EQ(ComputeScrollLayout(234, 16, 10, 0, 1, 5, 1.5).thumbLength, 130);
  // The thumb start rounds half away from zero: 2.025 * 2 = 4.05 -> 4, + box + 1.
  EXPECT_EQ(ComputeScrollLayout(234, 16, 81, 100, 3, 5, 1.0).thumbStart, 21);
}

TEST(ScrollLayoutTest, DragsAndTrackClicks) {
  ScrollLayout layout = ComputeScrollLayout(234, 16, 81, 100, 10, 5, 1.0);
  EXPECT_EQ(ScrollDragTarget(layout, 10, 11, 81), 16);  // ceil(11 / 2.025) = 6
  EXPECT_EQ(ScrollDragTarget(layout, 10, -11, 81), 4);
  EXPECT_EQ(ScrollDragTarget(layout, 10, 0, 81), 10);
  EXPECT_EQ(ScrollDragTarget(layout, 10, 5000, 81), 81);  // clamped
  EXPECT_EQ(ScrollDragTarget(layout, 10, -5000, 81), 1);
  // Before the thumb: m = p - box; beyond it the thumb length is taken off as well.
  EXPECT_EQ(ScrollTrackClickPosition(layout, 16, 20, 10), 2);  // ceil(3 / 2.025)
  int beyond = layout.thumbStart + layout.thumbLength + 10;
  int m = beyond - 16 - layout.thumbLength;
  EXPECT_EQ(ScrollTrackClickPosition(layout, 16, beyond, 10),
            static_cast<int>(std::ceil((m - 1) / layout.pixelsPerPosition)));
  // An exact quotient stays as it is.
  ScrollLayout even;
  even.pixelsPerPosition = 2;
  even.thumbStart = 100;
  even.thumbLength = 20;
  EXPECT_EQ(ScrollTrackClickPosition(even, 16, 23, 1), 3);
  // One position: nothing moves and nothing divides by zero.
  ScrollLayout single = ComputeScrollLayout(234, 16, 1, 0, 1, 5, 1.0);
  EXPECT_EQ(ScrollDragTarget(single, 1, 40, 1), 1);
  EXPECT_EQ(ScrollTrackClickPosition(single, 16, 120, 1), 1);
}

namespace {
class ScrollBarTest : public ::testing::Test {
 protected:
  ScopedDpiFactor dpi{SetDpiScaleFactorForTesting, 1.0};
  ScopedCursorSource cursorSource{SetCursorSource, nullptr};
  ScopedKeyStateSource keys{SetKeyStateSource, nullptr};

  void SetUp() override {
    EnsureQtApp();
    ASSERT_TRUE(WinControlCreate(owner, nullptr, 0, 0, 300, 300, 0));
    owner.Widget()->show();
    bar.vertical = 1;
    bar.range = 81;
    bar.contentSize = 100;
    bar.positionChanged.Bind(binding, [this](rg_DorvaneGunDongTiao1&, int p) {
      changes.push_back(p);
      return 0;
    });
    ASSERT_TRUE(WinControlCreate(bar, &owner, 0, 0, 16, 234, 7));
    PumpFor(10);
  }
  ~ScrollBarTest() override { binding->Revoke(); }
  QWidget* Face() { return bar.facePainter.Widget(); }

  rg_ZuJianBuJuQi owner;
  rg_DorvaneGunDongTiao1 bar;
  EventBindingPtr binding = EventBinding::Create(this);
  std::vector<int> changes;
};
}  // namespace

TEST_F(ScrollBarTest, FirstPaintReportsPositionOneAndAClampedPositionFollows) {
  EXPECT_EQ(bar.length, 234);
  EXPECT_EQ(bar.boxSize, 16);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.front(), 1);
  EXPECT_EQ(bar.thumbLength, 38);
  EXPECT_EQ(WindowGetTipText(bar.facePainter),
            u"单击空白处可以定位该位置，右击方框可以定位到开头或末尾");
  changes.clear();
  ScrollSetPosition(bar, 500);
  EXPECT_EQ(bar.position, 81);
  EXPECT_EQ(changes, std::vector<int>{81});
  // The thumb ends one pixel before the end box: its outline is drawn, the track after it is not.
  EXPECT_EQ(bar.thumbStart + bar.thumbLength, 234 - 16 - 1);
  EXPECT_EQ(PainterGetPixel(bar.facePainter, 8, bar.thumbStart + 2), 0xEEF5FF);
  EXPECT_EQ(PainterGetPixel(bar.facePainter, 8, 20), 0xECECEC);
  ScrollSetPosition(bar, 81);  // unchanged: no event
  EXPECT_EQ(changes, std::vector<int>{81});
}

TEST_F(ScrollBarTest, BoxClicksStepOnceTrackClicksJumpAndTheWheelScrolls) {
  keys.Set([](int vk) { return vk == 1; });  // the left button stays down
  ScrollSetPosition(bar, 10);
  changes.clear();
  SendMouse(Face(), QEvent::MouseButtonPress, QPoint(8, 230));  // end box
  PumpFor(120);                                                 // held: no repeat
  EXPECT_EQ(changes, std::vector<int>{11});
  keys.Set([](int) { return false; });
  // The release is seen at the timer's next tick, which a loaded machine may run late.
  EXPECT_TRUE(PumpUntil([&] { return TimerGetInterval(bar.timer) == 0; }));
  EXPECT_EQ(bar.buttonHeld, 0);
  // Right press on the start box goes to 1, on the end box to the range.
  ClickAt(Face(), QPoint(8, 3), Qt::RightButton);
  EXPECT_EQ(bar.position, 1);
  ClickAt(Face(), QPoint(8, 231), Qt::RightButton);
  EXPECT_EQ(bar.position, 81);
  // A track click before the thumb jumps.
  ClickAt(Face(), QPoint(8, 20));
  EXPECT_EQ(bar.position, 2);
  WheelAt(Face(), QPoint(8, 100), -3);  // down three notches
  EXPECT_EQ(bar.position, 5);
  EXPECT_EQ(changes.back(), 5);
}

TEST_F(ScrollBarTest, DraggingTheThumbFollowsTheCursor) {
  ScrollSetPosition(bar, 10);
  ScreenPoint cursor{500, 300};
  bool held = true;
  cursorSource.Set([&] { return cursor; });
  keys.Set([&](int vk) { return vk == 1 && held; });
  int ended = 0;
  bar.dragEnded.Bind(binding, [&](rg_DorvaneGunDongTiao1&) { return ++ended; });
  SendMouse(Face(), QEvent::MouseButtonPress, QPoint(8, bar.thumbStart + 3));
  EXPECT_EQ(bar.hotPart, 3);
  // The drag follows the polled cursor at the timer's ticks, which a loaded machine may run late.
  cursor.y += 11;  // ceil(11 / 2.025) = 6 positions
  PumpUntil([&] { return bar.position == 16; });
  EXPECT_EQ(bar.position, 16);
  cursor.y -= 30;
  PumpUntil([&] { return bar.position == 1; });
  EXPECT_EQ(bar.position, 1);
  held = false;
  PumpUntil([&] { return ended == 1; });
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(bar.thumbDragged, 0);
  EXPECT_EQ(bar.hotPart, 0);
}

TEST_F(ScrollBarTest, ARangeOfOneFillsTheTrackAndIgnoresClicks) {
  ScrollSetContentSize(bar, 0);
  ScrollSetRange(bar, 1);
  EXPECT_EQ(bar.thumbLength, 200);
  EXPECT_EQ(bar.pixelsPerPosition, 0);
  ClickAt(Face(), QPoint(8, 230));
  ClickAt(Face(), QPoint(8, 120));
  EXPECT_EQ(bar.position, 1);
}

TEST_F(ScrollBarTest, AHandlerMaySetThePositionAgainAndEqualRequestsPaintOnce) {
  bool nested = false;
  size_t pendingInside = 0;
  int paintsBefore = 0;
  bar.positionChanged.Bind(binding, [&](rg_DorvaneGunDongTiao1& b, int p) {
    changes.push_back(p);
    if (p == 20 && !nested) {
      nested = true;
      ScrollSetPosition(b, 30);  // re-enters the queue lock on this thread
      ScrollPaint(b, 0, 0, 0);   // same request as the one above: painted once
      ScrollPaint(b, 1, 1, 0);
      pendingInside = b.PendingPaintRequests();
      paintsBefore = b.PaintCount();
    }
    return 0;
  });
  changes.clear();
  ScrollSetPosition(bar, 20);
  EXPECT_EQ(changes, (std::vector<int>{20, 30}));
  EXPECT_EQ(bar.position, 30);
  // The drain's own request, the program's two equal ones and the pressed one.
  EXPECT_EQ(pendingInside, 4u);
  EXPECT_EQ(bar.PaintCount() - paintsBefore, 2);
  EXPECT_EQ(bar.PendingPaintRequests(), 0u);
}

TEST_F(ScrollBarTest, CopiesShareTheLocks) {
  rg_DorvaneGunDongTiao1 copy(bar);
  EXPECT_EQ(copy.sharedLock, bar.sharedLock);
  EXPECT_EQ(copy.queueLock, bar.queueLock);
  EXPECT_EQ(copy.range, 81);
  EXPECT_FALSE(copy.positionChanged.IsBound());
}
