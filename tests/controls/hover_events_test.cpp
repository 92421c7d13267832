// Hover events: entry on the first move, leave found by polling a fake cursor, switches between
// windows reported from one notification.
#include "controls/hover_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/desktop.h"
#include "platform/window.h"
#include "support/mouse_input.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"

namespace {
class HoverEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    ASSERT_TRUE(WinControlCreate(owner, nullptr, 0, 0, 300, 200, 0));
    ASSERT_TRUE(WinControlCreate(a, &owner, 10, 10, 100, 40, 1));
    ASSERT_TRUE(WinControlCreate(b, &owner, 110, 10, 100, 40, 2));
    hover.MouseEntered.Bind(
        binding, [this](rg_DorvaneYiRuYiChuShiJianLei&, WinControl* w, WinControl* same, int tag) {
          EXPECT_EQ(w, same);
          EXPECT_EQ(tag, 0);
          log.push_back(std::string("enter ") + Name(w));
          return 0;
        });
    hover.MouseLeft.Bind(
        binding, [this](rg_DorvaneYiRuYiChuShiJianLei&, WinControl* w, WinControl* same, int) {
          EXPECT_EQ(w, same);
          log.push_back(std::string("leave ") + Name(w));
          return 0;
        });
  }
  ~HoverEventsTest() override { binding->Revoke(); }
  const char* Name(WinControl* w) { return w == &a ? "a" : w == &b ? "b" : "other"; }

  ScreenPoint cursor{1000, 500};
  ScopedHook<std::function<ScreenPoint()>> cursorSource{SetCursorSource, [this] { return cursor; }};
  rg_ZuJianBuJuQi owner;
  WinControl a, b;
  rg_DorvaneYiRuYiChuShiJianLei hover;
  EventBindingPtr binding = EventBinding::Create(this);
  std::vector<std::string> log;
};
}  // namespace

TEST_F(HoverEventsTest, RestingMakesNothingAndLeavingOneEventOnTheLastPixel) {
  EXPECT_EQ(HoverTrackMove(hover, &a, 10, 5), 1);
  EXPECT_EQ(HoverTrackMove(hover, &a, 10, 5), 0);
  EXPECT_EQ(hover.clock.Period(), 50);
  PumpFor(130);
  EXPECT_EQ(log, std::vector<std::string>{"enter a"});
  cursor.x += 89;  // x 99, y 39: the last column and row are inside
  cursor.y += 34;
  PumpFor(80);
  EXPECT_EQ(log.size(), 1u);
  cursor.y += 1;  // y 40: outside, without any further notification
  EXPECT_TRUE(PumpUntil([&] { return log.size() >= 2; }));
  EXPECT_EQ(log, (std::vector<std::string>{"enter a", "leave a"}));
  EXPECT_EQ(hover.clock.Period(), 0);
  EXPECT_EQ(hover.trackedWindow, nullptr);
  EXPECT_EQ(hover.inside, 0);
  PumpFor(80);
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(HoverEventsTest, ASwitchReportsLeaveAndEnterFromOneNotification) {
  HoverTrackMove(hover, &a, 50, 20);
  EXPECT_EQ(HoverTrackMove(hover, &b, 2, 20), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"enter a", "leave a", "enter b"}));
  EXPECT_EQ(hover.trackedWindow, &b);
  EXPECT_EQ(hover.busy, 0);
}

TEST_F(HoverEventsTest, AWindowWithoutASystemWindowLeavesAtTheFirstTick) {
  WinControl loose;
  HoverTrackMove(hover, &loose, 0, 0);
  // The first tick comes within 50 ms; a loaded machine (or a sanitizer) may take far longer.
  EXPECT_TRUE(PumpUntil([&] { return log.size() >= 2; }));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "leave other");
}

TEST_F(HoverEventsTest, AMovedWindowKeepsTheOldReferenceUntilTheNextNotification) {
  HoverTrackMove(hover, &a, 95, 20);  // 5 pixels from the right edge
  WindowMove(a, 30, 10, 100, 40);     // the window moves right by 20 under a resting cursor
  PumpFor(80);
  EXPECT_EQ(log.size(), 1u);  // old reference: still x 95
  cursor.x += 6;              // x 101 by the old reference: outside
  EXPECT_TRUE(PumpUntil([&] { return log.size() >= 2; }));
  ASSERT_EQ(log.size(), 2u);
  // Re-based by a notification, the same cursor move stays inside.
  log.clear();
  HoverTrackMove(hover, &a, 75, 20);
  HoverTrackMove(hover, &a, 75, 20);  // same window, same place: nothing changes
  WindowMove(a, 50, 10, 100, 40);
  HoverTrackMove(hover, &a, 55, 20);  // moved: new reference point
  EXPECT_EQ(hover.entryX, 55);
  EXPECT_EQ(hover.leftAtEntry, 50);
  cursor.x += 6;
  PumpFor(80);
  EXPECT_EQ(log, std::vector<std::string>{"enter a"});
}

TEST_F(HoverEventsTest, AMoveWhileTheClockRunsWithNothingTrackedIsIgnored) {
  ClockSetInterval(hover.clock, 50);
  EXPECT_EQ(HoverTrackMove(hover, &a, 1, 1), 0);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(hover.inside, 1);
  // A copy takes the members but keeps its own clock.
  ClockSetInterval(hover.clock, 0);
  EXPECT_EQ(HoverTrackMove(hover, &a, 1, 1), 1);
  rg_DorvaneYiRuYiChuShiJianLei copy(hover);
  EXPECT_EQ(copy.entryX, 1);
  EXPECT_EQ(copy.clock.Period(), 0);
  EXPECT_FALSE(copy.MouseLeft.IsBound());
}
