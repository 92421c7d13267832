// The drop-down list box offscreen: opening and closing the list, choosing with the mouse and the
// wheel, the list opening upward, the move into the top-level window, the selection rules of a
// fill, the date-time edit part, the colour mode, and workers reading text and index.
#include "controls/combo_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <thread>

#include "controls/scroll_bar.h"
#include "platform/core/desktop.h"
#include "support/mouse_input.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace {
// Fixture that builds a 400x300 top-level window with a 360x260 panel at (20,20) inside it, so a
// box made in the panel at (10,10) sits at (30,30) in the window; the box's cursor reads come from
// the cursor field rather than the real pointer.
class ComboBoxTest : public ::testing::Test {
 protected:
  // The lambda returns the cursor field, which Move sets to the global point of every simulated
  // move, so cursor queries and the mouse events agree.
  ScopedCursorSource cursorSource{SetCursorSource, [this] { return cursor; }};
  ScopedKeyStateSource keys{SetKeyStateSource, nullptr};

  void SetUp() override {
    EnsureQtApp();
    ASSERT_TRUE(WinControlCreate(window, nullptr, 100, 100, 400, 300, 0));
    ASSERT_TRUE(WinControlCreate(panel, &window, 20, 20, 360, 260, 1));
  }
  // The destructor body runs before the members are destroyed, so revoking here cuts off the
  // handlers, many of which capture test locals by reference, while box and the windows still
  // exist.
  ~ComboBoxTest() override { binding->Revoke(); }

  // Every box is 30 pixels high, the closed height later tests expect. The parent defaults to the
  // panel. The short pump lets the new widgets settle before any input is sent.
  void Create(int x, int y, WinControl* parent = nullptr, int width = 200) {
    ASSERT_TRUE(WinControlCreate(box, parent ? parent : &panel, x, y, width, 30, 5));
    PumpFor(5);
  }
  // All mouse input goes to the face painter: the closed face and the open list rows share its
  // coordinates, which is why Row returns points in it.
  QWidget* Face() { return box.facePainter.Widget(); }
  void Move(QPoint p) {
    QPoint g = Face()->mapToGlobal(p);
    cursor = {g.x(), g.y()};
    SendMouse(Face(), QEvent::MouseMove, p);
  }
  void Click(QPoint p, Qt::MouseButton button = Qt::LeftButton) {
    Move(p);
    ClickAt(Face(), p, button);
  }
  // An upward list lies above the face, so the face starts at ListHeight and y = ListHeight + 10
  // hits it; otherwise y = 10 lies inside the 30-pixel face.
  void ClickFace() {
    Click(QPoint(20, box.IsOpen() && box.ListUpward() ? box.ListHeight() + 10 : 10));
  }
  // The middle of a list row in the face painter's coordinates.
  QPoint Row(int row) {
    // A downward list starts below the closed face. Example: closed height 30, scaled padding 5
    // (half is 2), row height 25, TopRow 0 and row 1 give y = 30 + 2 + 25 + 12 = 69.
    int start = box.ListUpward() ? 0 : box.ClosedHeight();
    int pad = ScaleByDpi(box.padding) / 2;
    return QPoint(
        40, start + pad + (row - box.TopRow()) * ComboRowHeight(box) + ComboRowHeight(box) / 2);
  }
  // The handler returns 0; the itemClicking handler below shows that returning 1 cancels, so
  // counting never blocks the action.
  void Count(EventSlot<rg_DorvaneZuGeKuang1&>& slot, int& counter) {
    slot.Bind(binding, [&counter](rg_DorvaneZuGeKuang1&) {
      ++counter;
      return 0;
    });
  }

  ScreenPoint cursor{0, 0};
  rg_ZuJianBuJuQi window;
  rg_ZuJianBuJuQi panel;
  rg_DorvaneZuGeKuang1 box;
  EventBindingPtr binding = EventBinding::Create(this);
};

TEST_F(ComboBoxTest, OpensIntoTheTopLevelWindowAndChoosesWithTheMouse) {
  // The fifth field of 灰 is the text state; with 1 that row is the greyed one. [-] is the
  // separator row, giving five rows in all.
  ComboSetItems(box, u"甲\r\n乙\r\n[-]\r\n灰|0|0||1\r\n丙");
  Create(10, 10);
  int chosen = 0, closed = 0;
  Count(box.itemChosen, chosen);
  Count(box.listClosed, closed);
  EXPECT_EQ(box.ClosedHeight(), 30);
  EXPECT_EQ(box.Widget()->parentWidget(), panel.Widget());

  ClickFace();
  ASSERT_TRUE(box.IsOpen());
  EXPECT_FALSE(box.ListUpward());
  // Five rows plus the scaled padding: separator and greyed rows take a full row height like the
  // others.
  EXPECT_EQ(box.ListHeight(), 5 * ComboRowHeight(box) + ScaleByDpi(box.padding));
  EXPECT_EQ(WindowClientHeight(box), 30 + box.ListHeight());
  // Moved into the top-level window at the same place on screen.
  EXPECT_EQ(box.Widget()->parentWidget(), window.Widget());
  // 30 = the panel's 20 plus the box's 10: reparenting keeps the same screen position.
  EXPECT_EQ(WindowLeft(box), 30);
  EXPECT_EQ(WindowTop(box), 30);

  // A separator and a greyed row close the list without a choice.
  Click(Row(2));
  EXPECT_FALSE(box.IsOpen());
  EXPECT_EQ(chosen, 0);
  EXPECT_EQ(closed, 1);
  ClickFace();
  Click(Row(3));
  EXPECT_FALSE(box.IsOpen());
  // The greyed row closes the list but leaves the index at -1, with no itemChosen.
  EXPECT_EQ(ComboGetIndex(box), -1);

  ClickFace();
  Click(Row(1));
  EXPECT_FALSE(box.IsOpen());
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(ComboGetIndex(box), 1);
  EXPECT_EQ(ComboGetText(box), u"乙");
  EXPECT_EQ(closed, 3);
  // Back in its own parent at its own place, closed.
  EXPECT_EQ(box.Widget()->parentWidget(), panel.Widget());
  EXPECT_EQ(WindowLeft(box), 10);
  EXPECT_EQ(WindowTop(box), 10);
  EXPECT_EQ(WindowClientHeight(box), 30);
}

// An empty box: a face click raises down and clicked but never listOpening; only a click right of
// ComboButtonLeft opens it.
TEST_F(ComboBoxTest, ItemClickingCancelsAndEmptyBoxOpensOnlyFromItsButton) {
  Create(10, 10);
  std::vector<std::string> log;
  box.faceMouseDown.Bind(binding, [&](rg_DorvaneZuGeKuang1&, int, int, int) {
    log.push_back("down");
    return 0;
  });
  box.faceClicked.Bind(binding, [&](rg_DorvaneZuGeKuang1&) {
    log.push_back("clicked");
    return 0;
  });
  box.listOpening.Bind(binding, [&](rg_DorvaneZuGeKuang1&) {
    log.push_back("opening");
    return 0;
  });
  ClickFace();
  EXPECT_FALSE(box.IsOpen());
  EXPECT_EQ(log, (std::vector<std::string>{"down", "clicked"}));
  Click(QPoint(ComboButtonLeft(box) + 2, 10));
  EXPECT_TRUE(box.IsOpen());
  ClickFace();
  EXPECT_FALSE(box.IsOpen());

  ComboSetItems(box, u"a\r\nb");
  // Returning 1 for row 1 cancels that choice: the list still closes and shrinks back to 30, but
  // the index stays -1.
  box.itemClicking.Bind(binding, [](rg_DorvaneZuGeKuang1&, int row) { return row == 1 ? 1 : 0; });
  ClickFace();
  Click(Row(1));
  EXPECT_FALSE(box.IsOpen());
  EXPECT_EQ(ComboGetIndex(box), -1);
  EXPECT_EQ(WindowClientHeight(box), 30);
}

TEST_F(ComboBoxTest, OpensUpwardNearTheBottom) {
  ComboSetItems(box, u"1\r\n2\r\n3\r\n4");
  // In the top-level window itself: the box moves up by the list height, the face stays put.
  Create(50, 250, &window);
  ClickFace();
  ASSERT_TRUE(box.IsOpen());
  EXPECT_TRUE(box.ListUpward());
  EXPECT_EQ(box.ListHeight(), 4 * ComboRowHeight(box) + ScaleByDpi(box.padding));
  EXPECT_EQ(WindowTop(box), 250 - box.ListHeight());
  EXPECT_EQ(WindowTop(box) + WindowClientHeight(box), 280);
  Click(Row(0));
  EXPECT_EQ(ComboGetText(box), u"1");
  EXPECT_EQ(WindowTop(box), 250);
  EXPECT_EQ(WindowClientHeight(box), 30);
}

TEST_F(ComboBoxTest, NestedBoxNearTheBottomOpensUpwardInTheTopLevelWindow) {
  ComboSetItems(box, u"1\r\n2\r\n3\r\n4");
  // 240 = the panel's 20 plus 220. The upward list ends at the face's bottom, 240 + 30 = 270, in
  // window coordinates, and after a choice the top is 220 in the panel again.
  Create(10, 220);  // 240 in the window: 60 pixels below, 240 above
  ClickFace();
  ASSERT_TRUE(box.ListUpward());
  EXPECT_EQ(WindowTop(box) + WindowClientHeight(box), 270);
  Click(Row(3));
  EXPECT_EQ(ComboGetIndex(box), 3);
  EXPECT_EQ(WindowTop(box), 220);
}

TEST_F(ComboBoxTest, CutListScrollsWithTheWheelAndALongRowShowsItsText) {
  std::u16string items;
  for (int i = 0; i < 40; ++i)
    items += (i ? u"\r\n" : u"") + std::u16string(u"项") + DecimalText(i);
  items += u"\r\n一行很长很长很长很长很长很长很长很长很长很长很长很长的文字";
  ComboSetItems(box, items);
  ComboSetTip(box, u"选项");
  Create(10, 10);
  ClickFace();
  ASSERT_TRUE(box.IsOpen());
  // The box is at 30 in the window with a 30-pixel face, leaving 300 - 30 - 30 = 240 below.
  EXPECT_EQ(box.ListHeight(), 300 - 30 - 30);  // cut to the room below
  int visible = ComboVisibleRows(box);
  ASSERT_NE(box.ScrollBar(), nullptr);
  EXPECT_TRUE(WindowIsVisible(*box.ScrollBar()));
  // The range counts the possible top rows, 0 through 41 - visible, as 41 - visible + 1.
  EXPECT_EQ(box.ScrollBar()->range.load(), 41 - visible + 1);
  EXPECT_EQ(box.TopRow(), 0);
  // Each notch moves the top row by one: three notches toward the user give 3, one away gives 2.
  for (int i = 0; i < 3; ++i) WheelAt(Face(), Row(1), -1);  // toward the user: down the list
  EXPECT_EQ(box.TopRow(), 3);
  WheelAt(Face(), Row(1), 1);
  EXPECT_EQ(box.TopRow(), 2);
  // The last row is long: hovering it shows its text as the tip, leaving the rows gives the tip
  // back.
  ScrollSetPosition(*box.ScrollBar(), 1000);
  EXPECT_EQ(box.TopRow(), 41 - visible);
  Move(Row(40));
  EXPECT_EQ(box.HoverRow(), 40);
  EXPECT_EQ(WindowGetTipText(box.facePainter), ComboGetItemText(box, 40));
  Move(Row(39));
  // Row 39 is short, so its hover clears the tip; leaving the rows altogether restores the box's
  // own tip 选项.
  EXPECT_EQ(WindowGetTipText(box.facePainter), u"");
  Move(QPoint(20, 10));
  EXPECT_EQ(box.HoverRow(), -1);
  EXPECT_EQ(WindowGetTipText(box.facePainter), u"选项");
}

TEST_F(ComboBoxTest, WheelOverTheClosedBoxWrapsAndChooses) {
  ComboSetItems(box, u"a\r\nb\r\nc");
  Create(10, 10);
  int chosen = 0;
  Count(box.itemChosen, chosen);
  Move(QPoint(20, 10));
  // With nothing chosen (-1), one notch away from the user wraps to the last item, 2; toward the
  // user from 2 wraps to 0. Each step raises itemChosen, giving 3.
  WheelAt(Face(), QPoint(20, 10), 1);  // away from the user: the previous item, from none
  EXPECT_EQ(ComboGetIndex(box), 2);
  WheelAt(Face(), QPoint(20, 10), -1);
  EXPECT_EQ(ComboGetIndex(box), 0);
  WheelAt(Face(), QPoint(20, 10), 1);
  EXPECT_EQ(ComboGetIndex(box), 2);
  EXPECT_EQ(chosen, 3);
}

TEST_F(ComboBoxTest, PressOutsideOrFocusLossClosesTheList) {
  ComboSetItems(box, u"a\r\nb");
  Create(10, 10);
  ClickFace();
  ASSERT_TRUE(box.IsOpen());
  // A press and release on the panel well away from the open list closes it and puts the box back
  // in the panel, choosing nothing.
  SendMouse(panel.Widget(), QEvent::MouseButtonPress, QPoint(300, 200));
  SendMouse(panel.Widget(), QEvent::MouseButtonRelease, QPoint(300, 200));
  EXPECT_FALSE(box.IsOpen());
  EXPECT_EQ(box.Widget()->parentWidget(), panel.Widget());
  EXPECT_EQ(ComboGetIndex(box), -1);
  // A press on the box's own scroll bar or rows does not.
  ComboSetItems(box, u"0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11");
  ClickFace();
  ASSERT_TRUE(box.IsOpen());
  ASSERT_NE(box.ScrollBar(), nullptr);
  QWidget* bar = box.ScrollBar()->facePainter.Widget();
  ASSERT_TRUE(bar && bar->isVisible());
  SendMouse(bar, QEvent::MouseButtonPress, QPoint(3, 30));
  SendMouse(bar, QEvent::MouseButtonRelease, QPoint(3, 30));
  EXPECT_TRUE(box.IsOpen());
  // The press on a row keeps the list open; the choice and the closing come with the release.
  SendMouse(Face(), QEvent::MouseButtonPress, Row(0));
  EXPECT_TRUE(box.IsOpen());
  SendMouse(Face(), QEvent::MouseButtonRelease, Row(0));
  EXPECT_FALSE(box.IsOpen());
}

TEST_F(ComboBoxTest, FillKeepsTheRequestedSelection) {
  std::vector<std::u16string> changing;
  box.selectionTextChanging.Bind(binding, [&](rg_DorvaneZuGeKuang1&, const std::u16string& text) {
    changing.push_back(text);
    return 0;
  });
  ComboSetItems(box, u"a\r\nb\r\nc\r\nd");
  // The edit part's text changes from empty to d, so selectionTextChanging is raised once with d.
  ComboSelectIndex(box, 3);
  EXPECT_EQ(ComboGetText(box), u"d");
  EXPECT_EQ(changing, std::vector<std::u16string>{u"d"});
  // Selecting the item whose text the edit part shows raises nothing.
  ComboSelectIndex(box, 3);
  EXPECT_EQ(changing.size(), 1u);
  // A new fill with the same index in range keeps it.
  ComboSetItems(box, u"w\r\nx\r\ny\r\nz");
  EXPECT_EQ(ComboGetIndex(box), 3);
  EXPECT_EQ(ComboGetText(box), u"z");
  // Fewer items: the index beyond the end reads -1 and the face is emptied.
  ComboSetItems(box, u"p\r\nq");
  EXPECT_EQ(ComboGetIndex(box), -1);
  EXPECT_EQ(ComboGetText(box), u"");
  EXPECT_EQ(WinControlGetText(box.editPart), u"");
  // The request survives: a longer list selects it again.
  ComboSetItems(box, u"1\r\n2\r\n3\r\n4\r\n5");
  EXPECT_EQ(ComboGetIndex(box), 3);

  // Insertion at the top does not move the current index; extra texts are shared.
  ComboInsertItem(box, u"new", 0, u"x");
  ComboInsertItem(box, u"new2", 0, u"y");
  ComboInsertItem(box, u"new3", 0, u"x");
  EXPECT_EQ(ComboGetIndex(box), 3);
  EXPECT_EQ(ComboGetItemText(box, 2), u"new");
  EXPECT_EQ(ComboGetItemData(box, 0), 0);
  EXPECT_EQ(ComboGetItemData(box, 1), 1);
  EXPECT_EQ(ComboGetExtraText(box, 1), u"y");
  // Deleting out of range does nothing.
  ComboDeleteItem(box, 99);
  ComboDeleteItem(box, -1);
  EXPECT_EQ(box.Items().size(), 8u);
  ComboDeleteItem(box, 0);
  EXPECT_EQ(ComboGetItemText(box, 0), u"new2");
  // An out-of-range index reads as empty text and data 0.
  EXPECT_EQ(ComboGetItemText(box, 50), u"");
  EXPECT_EQ(ComboGetItemData(box, 50), 0);
  EXPECT_EQ(ComboFindSeparatorItem(box), -1);

  // A handler may keep the edit part's text; the index changes all the same.
  box.selectionTextChanging.Bind(binding,
                                 [](rg_DorvaneZuGeKuang1&, const std::u16string&) { return 1; });
  // The handler returns 1, so the edit part keeps the text it showed while the index still becomes
  // 1.
  ComboSelectIndex(box, 1);
  EXPECT_EQ(ComboGetIndex(box), 1);
  EXPECT_EQ(WinControlGetText(box.editPart), u"4");
  box.selectionTextChanging.Unbind();

  // A text no item has: no current item, but the edit part shows it (editable style).
  box.style = 1;
  ComboSetText(box, u"自由");
  EXPECT_EQ(ComboGetIndex(box), -1);
  EXPECT_EQ(ComboGetText(box), u"自由");
  ComboSetText(box, u"3");
  // 3 is the text of item 4 in new2, new, 1, 2, 3, so setting it selects that index.
  EXPECT_EQ(ComboGetIndex(box), 4);
  // The value outside colour mode changes neither the item nor the face.
  ComboSetValue(box, 77);
  EXPECT_EQ(ComboGetIndex(box), 4);
  // Outside colour mode the value read back is the current item's data, not the 77 just set.
  EXPECT_EQ(ComboGetValue(box), ComboGetItemData(box, 4));
}

TEST_F(ComboBoxTest, RightClickPastesIntoAnEditableBox) {
  box.style = 1;
  ComboSetItems(box, u"a\r\nb");
  Create(10, 10);
  int rightClicks = 0;
  Count(box.faceRightClick, rightClicks);
  ClipboardSetText(u"b");
  // A right click pastes the clipboard. A text equal to an item, b, selects index 1; one matching
  // no item, 粘贴, leaves -1. faceRightClick is still raised both times.
  Click(QPoint(ComboButtonLeft(box) + 2, 10), Qt::RightButton);
  EXPECT_EQ(ComboGetText(box), u"b");
  EXPECT_EQ(ComboGetIndex(box), 1);
  ClipboardSetText(u"粘贴");
  Click(QPoint(ComboButtonLeft(box) + 2, 10), Qt::RightButton);
  EXPECT_EQ(ComboGetText(box), u"粘贴");
  EXPECT_EQ(ComboGetIndex(box), -1);
  EXPECT_EQ(rightClicks, 2);
}

TEST_F(ComboBoxTest, DateModeEditsFieldByFieldAndSwallowsTyping) {
  box.style = 1;
  box.dateMode = 1;
  Create(10, 10, nullptr, 260);
  ComboSetText(box, u"2024/12/06 08:30:00");
  QWidget* edit = box.editPart.Widget();
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->isVisible());
  std::vector<int> keys;
  box.editKeyDown.Bind(binding, [&](rg_DorvaneZuGeKuang1&, int key, int) {
    keys.push_back(key);
    return 0;
  });
  // The caret at 6 lies in the month field, and key -1 selects that field before any key is sent.
  EditSetSelection(box.editPart, 6, 0);
  ComboDateKey(box, -1);
  auto press = [&](int qtKey, const QString& text = QString()) {
    QKeyEvent down(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &down);
  };
  // Up steps month 12 and wraps to 01.
  press(Qt::Key_Up);
  EXPECT_EQ(WinControlGetText(box.editPart), u"2024/01/06 08:30:00");
  press(Qt::Key_Right);
  // After Right moves to the day field, typing 2 then 5 gives 25, two in-range digits filling it.
  press(Qt::Key_2, "2");
  press(Qt::Key_5, "5");
  EXPECT_EQ(WinControlGetText(box.editPart), u"2024/01/25 08:30:00");
  press(Qt::Key_A, "a");
  // The letter changes nothing: date mode takes every key.
  EXPECT_EQ(WinControlGetText(box.editPart), u"2024/01/25 08:30:00");
  WheelAt(edit, QPoint(5, 5), -1);
  // A wheel notch toward the user steps the selected day down by one, 25 to 24.
  EXPECT_EQ(WinControlGetText(box.editPart), u"2024/01/24 08:30:00");
  // editKeyDown still sees every key as a Windows virtual-key code (up 38, right 39, digits 50 and
  // 53, A 65), but not the wheel step.
  EXPECT_EQ(keys, (std::vector<int>{38, 39, 50, 53, 65}));
}

TEST_F(ComboBoxTest, ColourModeValueAndCancelledChooser) {
  box.colourMode = 1;
  // The data field holds the colour. The -2 row is the one that opens the chooser.
  ComboSetItems(box, u"自定义|-2\r\n红色|255\r\n白色|-1\r\n绿色|65280");
  Create(10, 10);
  // Colour mode adds the Ctrl hint to the face's tip.
  EXPECT_NE(WindowGetTipText(box.facePainter).find(u"按住Ctrl键"), std::u16string::npos);
  int colours = 0;
  Count(box.colorChosen, colours);
  ComboSetValue(box, 65280);
  EXPECT_EQ(ComboGetIndex(box), 3);
  // No item has this colour, so the value selects row 0 and the value itself still reads back as
  // 0x123456.
  ComboSetValue(box, 0x123456);
  EXPECT_EQ(ComboGetIndex(box), 0);
  EXPECT_EQ(ComboGetValue(box), 0x123456);
  ClickFace();
  Click(Row(1));
  EXPECT_EQ(ComboGetValue(box), 255);
  EXPECT_EQ(colours, 1);

  // Row 0 opens the chooser; activating another window closes it without a choice.
  QWidget other;
  other.resize(50, 50);
  bool sawChooser = false;
  // The timer polls every 10 ms during the click for a visible frameless top-level window, taken
  // as the chooser, then shows and activates another window so the chooser closes without a
  // choice.
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && (w->windowFlags() & Qt::FramelessWindowHint)) sawChooser = true;
    if (!sawChooser) return;
    poll.stop();
    other.show();
    other.activateWindow();
  });
  poll.start();
  ClickFace();
  Click(Row(0));
  EXPECT_TRUE(sawChooser);
  // The cancelled chooser leaves the earlier value 255, index 1 and a single colorChosen.
  EXPECT_EQ(ComboGetValue(box), 255);
  EXPECT_EQ(ComboGetIndex(box), 1);
  EXPECT_EQ(colours, 1);
}

TEST_F(ComboBoxTest, WorkersReadTextAndIndexWhileTheUiThreadChangesThem) {
  box.style = 1;
  ComboSetItems(box, u"一\r\n二\r\n三");
  Create(10, 10);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0}, reads{0};
  // The worker checks that every read index is in -1..2 and every text is an item, the free text
  // or empty; a torn read would count as bad.
  std::thread worker([&] {
    while (!stop) {
      int index = ComboGetIndex(box);
      std::u16string text = ComboGetText(box);
      if (index < -1 || index > 2) ++bad;
      if (text != u"一" && text != u"二" && text != u"三" && text != u"自由" && !text.empty())
        ++bad;
      ++reads;
    }
  });
  // Three of every four steps select index 0, 1 or 2, the fourth sets a free text, and every
  // fiftieth step refills the same three items.
  for (int i = 0; i < 300; ++i) {
    if (i % 4 == 3)
      ComboSetText(box, u"自由");
    else
      ComboSelectIndex(box, i % 4);
    if (i % 50 == 0) ComboSetItems(box, u"一\r\n二\r\n三");
  }
  while (reads < 100) std::this_thread::yield();
  stop = true;
  worker.join();
  EXPECT_EQ(bad, 0);
  ComboSelectIndex(box, 1);
  std::u16string seen;
  int seenIndex = -2;
  // A read from another thread after the UI thread's selection sees the new text and index.
  std::thread([&] {
    seen = ComboGetText(box);
    seenIndex = ComboGetIndex(box);
  }).join();
  EXPECT_EQ(seen, u"二");
  EXPECT_EQ(seenIndex, 1);
}

TEST_F(ComboBoxTest, EditPartBesideTheIconColumnAndToTheEdgeWithoutButton) {
  box.style = 1;
  box.noButton = 1;
  ComboSetItems(box, u"甲|0|0\r\n乙|0|1");
  ComboSetIcon(box, 500, 0);
  ComboSetIcon(box, 501, 1);
  Create(10, 10, nullptr, 240);
  // Rendered as squares of the line height once the window exists.
  EXPECT_EQ(box.pictures.largestWidth, box.LineHeight());
  EXPECT_EQ(box.pictures.largestHeight, box.LineHeight());
  const int pad = ScaleByDpi(box.padding);
  // The edit part starts after the icon column: one line height, padding on both sides, and one
  // pixel. With no button it runs to one pixel short of the 240-pixel right edge.
  EXPECT_EQ(WindowLeft(box.editPart), box.LineHeight() + 2 * pad + 1);
  EXPECT_EQ(WindowLeft(box.editPart) + WindowClientWidth(box.editPart), 240 - 1);
  EXPECT_EQ(ComboRowHeight(box), box.LineHeight() + pad);
  ClickFace();
  EXPECT_TRUE(box.IsOpen());
  // Saves a picture of the open list with icons for viewing; nothing is compared against it.
  window.Widget()->grab().save(QString::fromStdString(ShotPath("combo_icons.png")));
}

TEST_F(ComboBoxTest, RendersAnOpenListWithLabelAndNumbers) {
  ComboSetItems(box,
                u"默认\r\n大于500x300\r\n[-]\r\n小于500x300\r\n等于500x300|0|0||1\r\n"
                u"不等于500x300|0|0||255");
  ComboSetLabel(box, u"尺寸：");
  box.numbering = 1;
  ComboSelectIndex(box, 1);
  Create(10, 10, nullptr, 260);
  ClickFace();
  // The hover on row 3 is drawn in the open picture; the second face click closes the list for the
  // closed picture.
  Move(Row(3));
  window.Widget()->grab().save(QString::fromStdString(ShotPath("combo_open.png")));
  ClickFace();
  window.Widget()->grab().save(QString::fromStdString(ShotPath("combo_closed.png")));
  EXPECT_FALSE(box.IsOpen());
}
}  // namespace
