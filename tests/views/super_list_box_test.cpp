/*
 * Drives real rg_DorvaneChaoLieKuang list boxes through the ListBoxTest fixture: rows go in
 * through the List functions, mouse and key events are sent to the body and header widgets, and
 * results are read back through getters, bound events and painted pixels. Recorder turns the row,
 * header, check and double-click events into strings so a test compares a whole sequence at once.
 * The fixture's tick feeds the clock for double-click timing, and its cursor and keys stand in for
 * the polled pointer and button state during drags. Settle follows each change before layout or
 * pixels are read.
 */
#include <atomic>
#include <thread>

#include "list_fixture.h"

namespace {
// Converts a UTF-8 literal into the list's UTF-16 text.
std::u16string Text(const std::string& s) { return Utf8ToText(s); }
}  // namespace

TEST_F(ListBoxTest, HundredThousandRowsScrollAndDrawOnlyTheView) {
  rg_DorvaneChaoLieKuang list;
  list.progressColumn = 2;
  Create(list);
  // Filled in bulk with redrawing off, then drawn once.
  list.autoRedraw = 0;
  for (int i = 0; i < 100000; ++i) {
    std::string n = std::to_string(i);
    // The row data cycles 0, 1, 2 and the third column holds 0..100 for the progress column set
    // above.
    ListAddRow(list, u"", i % 3,
               {Text("第" + n + "张.jpg"), Text("https://pics.example/" + n + ".jpg"),
                Text(std::to_string(i % 101))});
  }
  ListSetRowBold(list, 99999, 1);
  ListSetCellColors(list, 99998, 1, 0x0000FF, 0xDDFFDD);
  list.autoRedraw = 1;
  ListLayoutHeader(list, 0);
  Settle(list);
  int visible = ListGetVisibleRows(list);
  ASSERT_GT(visible, 5);
  EXPECT_EQ(ListGetTopRow(list), 0);
  ListEnsureVisible(list, 99999);
  Settle(list);
  // The last row comes into view near the bottom (one slot higher when the horizontal bar shows).
  EXPECT_GE(ListGetTopRow(list), 99999 - visible + 2);
  EXPECT_LE(ListGetTopRow(list), 99999 - visible + 3);
  // It reacts at the end as at the top: a click selects the last row, Up the one before.
  Click(list, 99999 - ListGetTopRow(list));
  EXPECT_EQ(ListGetSelectedRow(list), 99999);
  Key(Body(list), Qt::Key_Up);
  Settle(list);
  EXPECT_EQ(ListGetSelectedRow(list), 99998);
  SavePicture(list, "list_100k_end");
  // The last row is drawn in the last full slot.
  EXPECT_EQ(ListGetCell(list, 99999, 1), u"https://pics.example/99999.jpg");
  ListEnsureVisible(list, 0);
  Settle(list);
  EXPECT_EQ(ListGetTopRow(list), 0);
  SavePicture(list, "list_100k_top");
}

namespace {
// Each handler logs "kind row argument" and returns 0.
struct Recorder {
  std::vector<std::string> events;
  void Bind(rg_DorvaneChaoLieKuang& list, const EventBindingPtr& b) {
    list.RowClicked.Bind(b, [this](rg_DorvaneChaoLieKuang&, int r, int how) {
      events.push_back("click " + std::to_string(r) + " " + std::to_string(how));
      return 0;
    });
    list.RowRightClicked.Bind(b, [this](rg_DorvaneChaoLieKuang&, int r, int c) {
      events.push_back("right " + std::to_string(r) + " " + std::to_string(c));
      return 0;
    });
    list.CellDoubleClicked.Bind(b, [this](rg_DorvaneChaoLieKuang&, int r, int c) {
      events.push_back("double " + std::to_string(r) + " " + std::to_string(c));
      return 0;
    });
    list.RowCheckClicked.Bind(b, [this](rg_DorvaneChaoLieKuang&, int r, int s) {
      events.push_back("check " + std::to_string(r) + " " + std::to_string(s));
      return 0;
    });
    list.HeaderClicked.Bind(b, [this](rg_DorvaneChaoLieKuang&, int c) {
      events.push_back("header " + std::to_string(c));
      return 0;
    });
  }
};

void AddRows(rg_DorvaneChaoLieKuang& list, int count) {
  for (int i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    ListAddRow(list, u"", 0, {Text("r" + n), Text("https://a.example/" + n), Text("t" + n)});
  }
}
}  // namespace

TEST_F(ListBoxTest, MultipleSelectionWithCtrlAndShift) {
  rg_DorvaneChaoLieKuang list;
  list.multipleSelection = 1;
  // Lets a plain click below the rows clear the selection.
  list.clearSelectionOnEmptyClick = 1;
  Create(list);
  AddRows(list, 6);
  Settle(list);
  auto binding = EventBinding::Create(this);
  Recorder rec;
  rec.Bind(list, binding);

  Click(list, 1);
  // The key-state source reports Shift as held during the click, so the range runs from the anchor
  // row 1.
  keys = {16};  // Shift
  Click(list, 4);
  EXPECT_EQ(ListGetSelectionList(list), (std::vector<int>{1, 2, 3, 4}));
  keys = {17};  // Ctrl
  Click(list, 2);
  EXPECT_EQ(ListGetSelectionList(list), (std::vector<int>{1, 3, 4}));
  keys = {};
  Click(list, 5);
  EXPECT_EQ(ListGetSelectionList(list), (std::vector<int>{5}));
  // Below the last row: Ctrl keeps the selection, a plain click clears it; both report row -1.
  keys = {17};
  // Slot 7 lies below the six rows.
  Click(list, 7);
  EXPECT_EQ(ListGetSelectedRow(list), 5);
  keys = {};
  Click(list, 7);
  EXPECT_EQ(ListGetSelectedRow(list), -1);
  // Every mouse click reports 1 as its second number; the key moves of the next test report 2.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"click 1 1", "click 4 1", "click 2 1",
                                                  "click 5 1", "click -1 1", "click -1 1"}));
  // Shift with nothing selected selects from row 0.
  keys = {16};
  Click(list, 2);
  EXPECT_EQ(ListGetSelectionList(list), (std::vector<int>{0, 1, 2}));
  keys = {};
  // Ctrl+A selects every row; the selected rows are drawn in the selected background.
  Key(Body(list), Qt::Key_A, Qt::ControlModifier);
  Settle(list);
  EXPECT_EQ(ListGetSelectionList(list).size(), 6u);
  QPoint at = SlotPoint(list, 3, 100);
  // The pixel 8 above the centre of slot 3 shows the selected background.
  EXPECT_EQ(PainterGetPixel(static_cast<rg_painter&>(ListBodyWindow(list)), at.x(), at.y() - 8),
            list.selectedBackColor);
}

TEST_F(ListBoxTest, SingleSelectionKeysAndEmptyClicks) {
  rg_DorvaneChaoLieKuang list;
  Create(list);
  AddRows(list, 30);
  Settle(list);
  auto binding = EventBinding::Create(this);
  Recorder rec;
  rec.Bind(list, binding);
  Click(list, 7);
  EXPECT_EQ(ListGetSelectedRow(list), 7);
  // Clear-on-empty-click is off: a click below the rows keeps the selection.
  ListClearRows(list);
  AddRows(list, 8);
  Settle(list);
  // With eight rows, row 7 is still selected and slot 9 lies below them.
  Click(list, 9);
  EXPECT_EQ(ListGetSelectedRow(list), 7);
  Key(Body(list), Qt::Key_Down);  // already on the last row
  Key(Body(list), Qt::Key_Up);
  Key(Body(list), Qt::Key_Up);
  Key(Body(list), Qt::Key_Down);
  Settle(list);
  // From row 7 of 8: Down stays, Up to 6, Up to 5, Down to 6. The stay sends no event.
  EXPECT_EQ(ListGetSelectedRow(list), 6);
  Key(Body(list), Qt::Key_A, Qt::ControlModifier);  // single mode: nothing
  EXPECT_EQ(ListGetSelectedRow(list), 6);
  // The click below the rows reports row -1; the three key moves report 2.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"click 7 1", "click -1 1", "click 6 2",
                                                  "click 5 2", "click 6 2"}));
}

TEST_F(ListBoxTest, DoubleClickWithinTheTimeAndRightClicks) {
  rg_DorvaneChaoLieKuang list;
  Create(list);
  AddRows(list, 5);
  Settle(list);
  auto binding = EventBinding::Create(this);
  Recorder rec;
  rec.Bind(list, binding);
  QPoint at = SlotPoint(list, 2, 200);
  // Clicks, lets the fake clock run ms ticks, then double-clicks at the same point.
  auto doubleClickAfter = [&](uint64_t ms) {
    SendMouse(Body(list), QEvent::MouseMove, at);
    ClickAt(Body(list), at);
    tick += ms;
    DoubleClickAt(Body(list), at);
  };
  doubleClickAfter(999);
  doubleClickAfter(1000);
  // 999 ticks apart still makes a double-click event; at 1000 the second press arrives as a plain
  // click.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"click 2 1", "double 2 1", "click 2 1"}));

  rec.events.clear();
  QPoint row3 = SlotPoint(list, 3, 370);
  // The first move after a press only ends the press; the next one tracks the hover.
  SendMouse(Body(list), QEvent::MouseMove, row3 + QPoint(1, 0));
  SendMouse(Body(list), QEvent::MouseMove, row3);
  ClickAt(Body(list), row3, Qt::RightButton);
  // The right press first reports a click on row 3 with 3, then the right click with column 2, the
  // column at x 370, and selects the row.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"click 3 3", "right 3 2"}));
  EXPECT_EQ(ListGetSelectedRow(list), 3);
}

TEST_F(ListBoxTest, DoubleClickOpensTheRowUnderThePointerAfterAJumpIn) {
  rg_DorvaneChaoLieKuang list;
  Create(list);
  AddRows(list, 5);
  Settle(list);
  auto binding = EventBinding::Create(this);
  Recorder rec;
  rec.Bind(list, binding);
  QPoint row1 = SlotPoint(list, 1, 200), row4 = SlotPoint(list, 4, 200);
  SendMouse(Body(list), QEvent::MouseMove, row1);
  ClickAt(Body(list), row1);
  DoubleClickAt(Body(list), row1);
  // The pointer left and came back over row 4 in one jump: no move in between.
  ClickAt(Body(list), row4);
  DoubleClickAt(Body(list), row4);
  EXPECT_EQ(rec.events,
            (std::vector<std::string>{"click 1 1", "double 1 1", "click 4 1", "double 4 1"}));
}

TEST_F(ListBoxTest, RowAndHeaderCheckBoxes) {
  rg_DorvaneChaoLieKuang list;
  list.checkBoxes = 1;
  // Mode 3 advances row checks 0, 1, 2, 0.
  list.checkMode = 3;
  list.headerCheckBox = 1;
  Create(list);
  AddRows(list, 4);
  // State 3 marks row 3 as having no check box, as the press on it below shows.
  ListSetRowCheck(list, 3, 3);
  Settle(list);
  auto binding = EventBinding::Create(this);
  Recorder rec;
  rec.Bind(list, binding);
  int pad = list.cellPadding, size = list.checkBoxSize;
  // The box centre in pixels, turned back into the design x that Click scales again.
  int boxX = static_cast<int>((pad + size / 2) / DpiScaleFactor());
  for (int i = 0; i < 3; ++i) Click(list, 1, boxX);
  // Three presses on the box cycle row 1 through 1, 2, 0 and select nothing.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"check 1 1", "check 1 2", "check 1 0"}));
  EXPECT_EQ(ListGetSelectedRow(list), -1);
  // A row without a check box is selected by a press there.
  Click(list, 3, boxX);
  EXPECT_EQ(ListGetSelectedRow(list), 3);

  // The header box is centred vertically, one pixel lower.
  QPoint box(pad + size / 2, (ListGetHeaderHeight(list) - size) / 2 + 1 + size / 2);
  ListSetRowCheck(list, 1, 2);
  // A plain header click gives every row the header's new state 1, whatever each held.
  ClickAt(Header(list), box);
  EXPECT_EQ(list.headerCheckState, 1);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(ListGetRowCheck(list, r), 1) << r;
  ListSetRowCheck(list, 0, 2);
  // With Ctrl each row advances by one step of mode 3 instead: row 0 from 2 to 0, row 1 from 1 to
  // 2, and the header stays 1.
  Mouse(Header(list), QEvent::MouseButtonPress, box, Qt::LeftButton, Qt::ControlModifier);
  Mouse(Header(list), QEvent::MouseButtonRelease, box, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(list.headerCheckState, 1);
  EXPECT_EQ(ListGetRowCheck(list, 0), 0);
  EXPECT_EQ(ListGetRowCheck(list, 1), 2);
  // Space advances the checks of the selected row when asked to.
  list.spaceTogglesChecks = 1;
  Click(list, 2, 300);
  Key(Body(list), Qt::Key_Space);
  // Row 2 held 2 after the Ctrl click, so Space takes it to 0.
  EXPECT_EQ(ListGetRowCheck(list, 2), 0);
  SavePicture(list, "list_checks");
}

TEST_F(ListBoxTest, HeaderEdgeDragResizesAndHides) {
  if (DpiScaleFactor() != 1) GTEST_SKIP() << "pixel positions for factor 1";
  rg_DorvaneChaoLieKuang list;
  Create(list);
  auto binding = EventBinding::Create(this);
  Recorder rec;
  rec.Bind(list, binding);
  QWidget* header = Header(list);
  auto hoverAt = [&](int x) {
    // The polled cursor moves with the sent event, since hover and drag read the polled one.
    cursor = {1000 + x, 500 + 10};
    SendMouse(header, QEvent::MouseMove, QPoint(x, 10));
    PumpFor(60);
  };
  auto drag = [&](int from, int to) {
    hoverAt(from);
    // The polled left button is held while the press is sent.
    keys = {1};
    SendMouse(header, QEvent::MouseButtonPress, QPoint(from, 10));
    const int before = ListGetColumnWidth(list, 0);
    cursor.x = 1000 + to;
    // The drag follows the polled cursor: on a loaded machine the poll may come late.
    for (int waited = 0; waited < 3000 && ListGetColumnWidth(list, 0) == before; waited += 20)
      PumpFor(20);
    keys = {};
    SendMouse(header, QEvent::MouseButtonRelease, QPoint(to, 10));
    PumpFor(60);
    Settle(list);
  };
  hoverAt(60);
  EXPECT_EQ(WindowGetCursorShape(ListHeaderWindow(list)), 32512);
  ClickAt(header, QPoint(60, 10));
  EXPECT_EQ(rec.events, (std::vector<std::string>{"header 0"}));
  hoverAt(148);
  // The hover follows the polled cursor: on a loaded machine the poll may come late.
  EXPECT_TRUE(PumpUntil([&] { return WindowGetCursorShape(ListHeaderWindow(list)) == 32644; }));
  // Dragging the edge of column 0 30 pixels right makes it 150 + 30 = 180 wide.
  drag(148, 178);
  EXPECT_EQ(ListGetColumnWidth(list, 0), 180 / DpiScaleFactor());
  // Past the column's left edge: width 0 hides the column.
  drag(178, -50);
  EXPECT_EQ(ListGetColumnWidth(list, 0), 0);
  EXPECT_EQ(ListGetFirstVisibleColumn(list), 0);
}

TEST_F(ListBoxTest, ClickToEditEndsOnceAndStoresOnlyAChange) {
  rg_DorvaneChaoLieKuang list;
  list.clickToEdit = 1;
  Create(list);
  AddRows(list, 3);
  Settle(list);
  auto binding = EventBinding::Create(this);
  std::vector<std::string> done;
  int starts = 0;
  list.CellEditStarting.Bind(binding, [&](rg_DorvaneChaoLieKuang&, int, int, int, int&) {
    ++starts;
    return 0;
  });
  list.CellEditDone.Bind(binding, [&](rg_DorvaneChaoLieKuang&, int r, int c,
                                      const std::u16string& was, const std::u16string& now) {
    done.push_back(std::to_string(r) + " " + std::to_string(c) + " " + TextToUtf8(was) + " " +
                   TextToUtf8(now));
    return 0;
  });
  // The first click selects the row, the second on the selected row starts the edit.
  auto secondClick = [&](int slot, int x) {
    Click(list, slot, x);
    Click(list, slot, x);
  };
  secondClick(1, 200);
  ASSERT_TRUE(ListIsEditing(list));
  EXPECT_EQ(starts, 1);
  QWidget* edit = ListEditBox(list).Widget();
  EXPECT_EQ(WinControlGetText(ListEditBox(list)), u"https://a.example/1");
  // The edit box sits at column 1's left edge, design x 150, less one pixel.
  EXPECT_EQ(ListEditBox(list).Widget()->x(), Px(150) - 1);
  WinControlSetText(ListEditBox(list), u"https://b.example/");
  Key(edit, Qt::Key_Return);
  ListEndEdit(list);  // the focus loss that follows Enter
  EXPECT_FALSE(ListIsEditing(list));
  // One done event, carrying the old and the new text.
  EXPECT_EQ(done, (std::vector<std::string>{"1 1 https://a.example/1 https://b.example/"}));
  EXPECT_EQ(ListGetCell(list, 1, 1), u"https://b.example/");

  // F2 right after an edit does nothing until a click has completed again.
  Key(Body(list), Qt::Key_F2);
  EXPECT_FALSE(ListIsEditing(list));
  Click(list, 1, 200);
  Key(Body(list), Qt::Key_F2);
  ASSERT_TRUE(ListIsEditing(list));
  // Unchanged or emptied: nothing stored, no event.
  Key(edit, Qt::Key_Return);
  // The Return left the F2 edit unchanged, so nothing is stored; then an edit of column 2 begins.
  secondClick(2, 370);
  ASSERT_TRUE(ListIsEditing(list));
  // An emptied text is dropped too: the cell keeps "t2".
  WinControlSetText(ListEditBox(list), u"");
  ListEndEdit(list);
  EXPECT_EQ(done.size(), 1u);
  EXPECT_EQ(ListGetCell(list, 2, 2), u"t2");

  // A handler that cancels keeps the edit box hidden.
  list.CellEditStarting.Bind(binding,
                             [](rg_DorvaneChaoLieKuang&, int, int, int, int&) { return 1; });
  // With the handler returning 1 the edit does not begin and 0 comes back; row 9 does not exist,
  // which also gives 0.
  EXPECT_EQ(ListBeginEdit(list, 0, 0, 1), 0);
  EXPECT_EQ(ListBeginEdit(list, 9, 0, 1), 0);
}

TEST_F(ListBoxTest, CutTextsAreDrawnWithDotsAndShownAsTips) {
  rg_DorvaneChaoLieKuang list;
  Create(list);
  std::u16string longTitle = u"一个很长很长的图片标题，它放不进这一列的宽度里面，所以会被截断";
  ListAddRow(list, u"", 0, {u"短", u"https://a.example/x.jpg", longTitle});
  Settle(list);
  // The full text comes back for a cell that was cut, empty text for one that fits.
  EXPECT_EQ(ListCutText(list, 0, 2), longTitle);
  EXPECT_EQ(ListCutText(list, 0, 0), u"");
  auto binding = EventBinding::Create(this);
  std::vector<std::pair<int, int>> hovered;
  list.HoverCellChanged.Bind(binding, [&](rg_DorvaneChaoLieKuang&, int r, int c) {
    hovered.emplace_back(r, c);
    return 0;
  });
  // x 370 lies in column 2, which starts at 150 + 200 = 350.
  SendMouse(Body(list), QEvent::MouseMove, SlotPoint(list, 0, 370));
  EXPECT_EQ(WindowGetTipText(ListBodyWindow(list)), longTitle);
  // Still the same cell: no second hover event.
  SendMouse(Body(list), QEvent::MouseMove, SlotPoint(list, 0, 371));  // same cell
  SendMouse(Body(list), QEvent::MouseMove, SlotPoint(list, 0, 50));
  EXPECT_EQ(WindowGetTipText(ListBodyWindow(list)), u"");
  // Below the rows no event is sent, so the list ends with the two cells.
  SendMouse(Body(list), QEvent::MouseMove, SlotPoint(list, 4, 50));  // below the rows
  EXPECT_EQ(hovered, (std::vector<std::pair<int, int>>{{0, 2}, {0, 0}}));
}

// Redraws reuse each cell's fitted text while its text and room stay: after each change below the
// list must look exactly like a list drawn afresh in the same state, and tip the same cut texts.
TEST_F(ListBoxTest, ACellsCutFollowsChangesOfItsTextAndRoom) {
  const std::u16string longTitle =
      u"一个很长很长的图片标题，它放不进这一列的宽度里面，所以会被截断";
  const std::u16string otherLong = u"另一个也很长的标题，同样放不进这一列的宽度里面，也会被截断的";
  struct Step {
    const char* what;
    std::u16string title;
    int width;  // of the title column
  } steps[] = {
      {"short text", u"短标题", 200},        {"long again", longTitle, 200},
      {"another long text", otherLong, 200}, {"narrower column", otherLong, 90},
      {"wide enough", u"短标题", 90},
  };
  rg_DorvaneChaoLieKuang list;
  Create(list);
  ListAddRow(list, u"", 0, {u"短", u"https://a.example/x.jpg", longTitle});
  ListAddRow(list, u"", 0, {u"二", u"https://a.example/y.jpg", longTitle});
  Settle(list);
  // Each step changes the title and its column's width, then builds a fresh list in the same final
  // state to compare against.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ListSetCell(list, 0, 2, step.title);
    ListSetColumnWidth(list, 2, step.width);
    Settle(list);
    rg_DorvaneChaoLieKuang fresh;
    Create(fresh);
    ListSetColumnWidth(fresh, 2, step.width);
    ListAddRow(fresh, u"", 0, {u"短", u"https://a.example/x.jpg", step.title});
    ListAddRow(fresh, u"", 0, {u"二", u"https://a.example/y.jpg", longTitle});
    Settle(fresh);
    EXPECT_EQ(ListCutText(list, 0, 2), ListCutText(fresh, 0, 2));
    // Row 1 is never changed and keeps its long title cut.
    EXPECT_EQ(ListCutText(list, 1, 2), longTitle);
    EXPECT_TRUE(Body(list)->grab().toImage() == Body(fresh)->grab().toImage());
  }
}

TEST_F(ListBoxTest, RedrawsWhileHiddenAreDroppedAndShowingDrawsAll) {
  rg_DorvaneChaoLieKuang list;
  Create(list);
  WindowSetVisible(list, false);
  Settle(list);
  ListAddRow(list, u"", 0, {u"hidden row"});
  Settle(list);
  // Nothing was drawn while hidden, so no cut text was found yet.
  EXPECT_EQ(ListCutText(list, 0, 0), u"");
  auto slotPixelIsBackground = [&] {
    // Text of the row would darken some pixels of its first cell.
    rg_painter& body = static_cast<rg_painter&>(ListBodyWindow(list));
    int pitch = ListGetRowPitch(list);
    // Scans x 5..99 and y 2 to the pitch of the first slot for any non-white pixel.
    for (int x = 5; x < 100; ++x)
      for (int y = 2; y < pitch; ++y)
        if (PainterGetPixel(body, x, y) != 0xFFFFFF) return false;
    return true;
  };
  EXPECT_TRUE(slotPixelIsBackground());
  WindowSetVisible(list, true);
  Settle(list);
  EXPECT_FALSE(slotPixelIsBackground());
}

TEST_F(ListBoxTest, FourWorkersAddAndChangeRowsWhileTheUiThreadDraws) {
  rg_DorvaneChaoLieKuang list;
  list.multipleSelection = 1;
  Create(list);
  // 4 × 1500 = 6000 rows in all.
  constexpr int kWorkers = 4, kRowsEach = 1500;
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < kRowsEach; ++i) {
        std::string id = std::to_string(w) + "-" + std::to_string(i);
        // Rows are added from four threads at once; each worker changes only the row index it got
        // back.
        int row = ListAddRow(list, u"", 0, {u"正在采集..", Text("https://a.example/" + id), u""});
        ListEnsureVisible(list, row);
        ListSetCell(list, row, 2, Text("title \u0201\u0403 " + id));
        ListSetRowData(list, row, 1 + i % 2);
        ListSetCell(list, row, 0, Text(id + ".jpg"));
        // A mismatch aborts the process at once.
        if (ListGetCell(list, row, 1) != Text("https://a.example/" + id)) std::abort();
        ListGetSelectedRow(list);
      }
      ++finished;
    });
  }
  // The UI thread draws, scrolls and selects meanwhile.
  int rounds = 0;
  while (finished.load() < kWorkers) {
    QApplication::processEvents();
    // Every 7th round clicks a slot from 0 to 4, every 11th selects all, and every round wheels by
    // -1, 0 or 1.
    if (++rounds % 7 == 0) Click(list, rounds % 5);
    if (rounds % 11 == 0) Key(Body(list), Qt::Key_A, Qt::ControlModifier);
    WheelAt(Body(list), QPoint(50, 50), rounds % 3 - 1);
  }
  for (std::thread& t : workers) t.join();
  Settle(list);
  ASSERT_EQ(ListGetRowCount(list), kWorkers * kRowsEach);
  int checked = 0;
  for (int r = 0; r < ListGetRowCount(list); ++r) {
    std::u16string name = ListGetCell(list, r, 0);
    // Drops the 4 characters of ".jpg" to get the worker-row id back.
    std::u16string id = name.substr(0, name.size() - 4);
    ASSERT_EQ(ListGetCell(list, r, 1), u"https://a.example/" + id);
    ASSERT_EQ(ListGetCell(list, r, 2), u"title \u0201\u0403 " + id);
    // Workers set row data to 1 or 2, so 0 means a lost write.
    ASSERT_NE(ListGetRowData(list, r), 0);
    ++checked;
  }
  EXPECT_EQ(checked, kWorkers * kRowsEach);
  // The last ensure-visible request of a worker won.
  EXPECT_GT(ListGetTopRow(list), 0);
}

TEST_F(ListBoxTest, HorizontalScrollByColumnsAndWheel) {
  if (DpiScaleFactor() != 1) GTEST_SKIP() << "column positions for factor 1";
  rg_DorvaneChaoLieKuang list;
  // Columns of 450, 600 and 600 in a 600-wide box, wider than the fixture's Create sets up.
  ASSERT_TRUE(WinControlCreate(list, nullptr, 0, 0, 600, 400, 1));
  list.autoRedraw = 0;
  ListAddColumn(list, u"存放位置", 450);
  ListAddColumn(list, u"图片地址", 600);
  ListAddColumn(list, u"图片标题", 600);
  list.autoRedraw = 1;
  ListLayoutHeader(list, 0);
  AddRows(list, 40);
  Settle(list);
  // Column 2 lies right of the view: the first visible column moves by the difference.
  ListEnsureVisible(list, 0, 2);
  Settle(list);
  EXPECT_EQ(ListGetFirstVisibleColumn(list), 1);
  ListEnsureVisible(list, 0, 0);
  Settle(list);
  EXPECT_EQ(ListGetFirstVisibleColumn(list), 0);
  // Three wheel notches down scroll three rows; up past the top stops at row 0.
  WheelAt(Body(list), QPoint(50, 50), -3);
  Settle(list);
  EXPECT_EQ(ListGetTopRow(list), 3);
  WheelAt(Body(list), QPoint(50, 50), 5);
  Settle(list);
  EXPECT_EQ(ListGetTopRow(list), 0);
  SavePicture(list, "list_horizontal");
}

TEST_F(ListBoxTest, DragSelectionScrollsWhileBelowTheBody) {
  rg_DorvaneChaoLieKuang list;
  list.multipleSelection = 1;
  Create(list);
  AddRows(list, 50);
  Settle(list);
  int pitch = ListGetRowPitch(list);
  QPoint start = SlotPoint(list, 1);
  cursor = {1000 + start.x(), 1000 + start.y()};
  // The polled button state says held, so the drag continues between sent events.
  keys = {1};  // the left button stays down
  SendMouse(Body(list), QEvent::MouseButtonPress, start);
  SendMouse(Body(list), QEvent::MouseMove, start + QPoint(0, 2));  // starts the drag timer
  // The polled cursor moves three rows down, which the drag timer reads.
  cursor.y += 3 * pitch;
  PumpUntil([&] { return ListGetSelectionList(list) == std::vector<int>{1, 2, 3, 4}; });
  EXPECT_EQ(ListGetSelectionList(list), (std::vector<int>{1, 2, 3, 4}));
  // Below the body the view scrolls one row a tick.
  cursor.y += 40 * pitch;
  PumpUntil([&] { return ListGetTopRow(list) > 0; });
  EXPECT_GT(ListGetTopRow(list), 0);
  // Releasing the polled button ends the drag.
  keys = {};
  PumpFor(30);
  std::vector<int> selected = ListGetSelectionList(list);
  ASSERT_FALSE(selected.empty());
  // The selection keeps its anchor row 1 and grows past row 4 as the view scrolls.
  EXPECT_EQ(selected.front(), 1);
  EXPECT_GT(selected.back(), 4);
}

TEST_F(ListBoxTest, RowIconsSetTheRowHeightAndAreDrawnByRowData) {
  rg_DorvaneChaoLieKuang list;
  Create(list);
  int plainPitch = ListGetRowPitch(list);
  std::vector<uint8_t> red(40 * 40 * 4), blue(40 * 40 * 4);
  for (size_t i = 0; i < red.size(); i += 4) {
    // Byte 0 is red and byte 2 blue, each at full alpha.
    red[i] = 255, red[i + 3] = 255;
    blue[i + 2] = 255, blue[i + 3] = 255;
  }
  rg_WeiTuDuiXiangLei redIcon = BitmapFromRgba(red.data(), 40, 40);
  rg_WeiTuDuiXiangLei blueIcon = BitmapFromRgba(blue.data(), 40, 40);
  EXPECT_EQ(ListAddRowIcon(list, nullptr, &redIcon), 0);
  EXPECT_EQ(ListAddRowIcon(list, nullptr, &blueIcon), 1);
  // The rows grow to the icons' size unless the text is taller still.
  EXPECT_EQ(ListGetRowPitch(list), std::max(40 + list.rowSpacing, plainPitch));
  ListAddRow(list, u"", 0, {u"done", u"x"});
  ListAddRow(list, u"", 1, {u"failed", u"y"});
  Settle(list);
  rg_painter& body = static_cast<rg_painter&>(ListBodyWindow(list));
  int pitch = ListGetRowPitch(list);
  int iconX = list.cellPadding + 10;
  // Row data picks the icon: row 0 with data 0 shows the red icon, read as 0x0000FF; row 1 with
  // data 1 shows the blue one, read as 0xFF0000.
  EXPECT_EQ(PainterGetPixel(body, iconX, pitch / 2), 0x0000FF);
  EXPECT_EQ(PainterGetPixel(body, iconX, pitch + pitch / 2), 0xFF0000);
  // Changing the data to 0 redraws row 1 with the red icon.
  ListSetRowData(list, 1, 0);
  Settle(list);
  EXPECT_EQ(PainterGetPixel(body, iconX, pitch + pitch / 2), 0x0000FF);
  SavePicture(list, "list_icons");
  // Neither bytes nor a bitmap: no size, the icon list is emptied.
  EXPECT_EQ(ListAddRowIcon(list, nullptr, nullptr), -1);
  ByteBuffer notAnImage{1, 2, 3};
  // Bytes that are no image also give -1.
  EXPECT_EQ(ListAddHeaderIcon(list, &notAnImage), -1);
}

TEST_F(ListBoxTest, ACopyTakesSettingsColumnsAndRowsButNoWindowOrEvents) {
  rg_DorvaneChaoLieKuang list;
  list.progressColumn = 2;
  Create(list);
  AddRows(list, 3);
  ListSetRowCheck(list, 1, 2);
  auto binding = EventBinding::Create(this);
  list.CellDoubleClicked.Bind(binding, [](rg_DorvaneChaoLieKuang&, int, int) { return 0; });
  // A copy with the copy constructor: settings, columns, rows and checks come along, the window
  // and the bound event do not.
  rg_DorvaneChaoLieKuang copy(list);
  EXPECT_FALSE(copy.HasWindow());
  EXPECT_FALSE(copy.CellDoubleClicked.IsBound());
  EXPECT_EQ(copy.progressColumn, 2);
  EXPECT_EQ(ListGetColumnCaption(copy, 1), u"图片地址");
  EXPECT_EQ(ListGetCell(copy, 2, 1), u"https://a.example/2");
  EXPECT_EQ(ListGetRowCheck(copy, 1), 2);
  // The rows are the copy's own.
  ListSetCell(copy, 2, 1, u"changed");
  EXPECT_EQ(ListGetCell(list, 2, 1), u"https://a.example/2");
}
