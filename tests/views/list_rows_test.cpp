/*
 * Unit tests for ListRowStore and the list_metrics functions, run without any window. The store
 * tests add columns, then rows, and read back cells, raw bytes, colours, checks and selection,
 * including out-of-range rows and columns, which read as -1, empty text or false. The metrics
 * tests pass plain numbers into the bar, scroll, header hit-test, progress and drag functions and
 * compare the integers they return, several of them as case tables under SCOPED_TRACE so a failing
 * case names itself.
 */
#include "views/list_rows.h"

#include <gtest/gtest.h>

#include "views/list_metrics.h"

namespace {
// Adds count identical columns of width 100, for tests where only the number of columns matters.
void AddColumns(ListRowStore& store, int count) {
  for (int i = 0; i < count; ++i) store.AddColumn(u"c", 100, -1, false);
}

// Copies one row to count the cells it really stores, which can differ from the header's column
// count.
int CellCount(const ListRowStore& store, int row) {
  return static_cast<int>(store.CopyRows(row, 1).at(0).cells.size());
}
}  // namespace

TEST(ListRowStore, ColumnsOnlyOnAnEmptyStoreAndNumberedCaptions) {
  ListRowStore store;
  // With the last argument true the caption reads back with a number and a dot in front; with
  // false it reads back as given.
  EXPECT_EQ(store.AddColumn(u"存放位置", 450, 0, true), 0);
  EXPECT_EQ(store.AddColumn(u"图片地址", 600, 1, true), 1);
  EXPECT_EQ(store.AddColumn(u"图片标题", 600, 2, false), 2);
  EXPECT_EQ(store.ColumnCaption(0), u"1.存放位置");
  EXPECT_EQ(store.ColumnCaption(1), u"2.图片地址");
  EXPECT_EQ(store.ColumnCaption(2), u"图片标题");
  // A caption index outside the columns, above or below, reads as empty text.
  EXPECT_EQ(store.ColumnCaption(3), u"");
  EXPECT_EQ(store.ColumnCaption(-1), u"");

  store.AddRow(u"x", 0, {}, false);
  // Once any row exists AddColumn refuses with -1 and the count stays 3; after ClearRows the same
  // call succeeds and returns the next index, 3.
  EXPECT_EQ(store.AddColumn(u"late", 10, -1, false), -1);
  EXPECT_EQ(store.ColumnCount(), 3);
  store.ClearRows();
  EXPECT_EQ(store.AddColumn(u"late", 10, -1, false), 3);
}

TEST(ListRowStore, AddRowCellsByArrayAndFlag) {
  ListRowStore store;
  AddColumns(store, 3);
  // Row a passes no array, so it holds only the first text: one cell.
  int a = store.AddRow(u"first", 7, {}, false);
  // With the flag true the first text comes first and the array follows: "first", "x", "y", three
  // cells.
  int b = store.AddRow(u"first", 0, {u"x", u"y"}, true);
  // With the flag false the first text is dropped and the array alone forms the row: two cells,
  // "x" in column 0.
  int c = store.AddRow(u"ignored", 0, {u"x", u"y"}, false);
  EXPECT_EQ(CellCount(store, a), 1);
  EXPECT_EQ(CellCount(store, b), 3);
  EXPECT_EQ(CellCount(store, c), 2);
  EXPECT_EQ(store.Cell(b, 0), u"first");
  EXPECT_EQ(store.Cell(b, 2), u"y");
  EXPECT_EQ(store.Cell(c, 0), u"x");
  EXPECT_EQ(store.RowData(a), 7);
  // Row data of a missing row, negative or past the three rows, reads -1.
  EXPECT_EQ(store.RowData(-1), -1);
  EXPECT_EQ(store.RowData(3), -1);
  ListRow row = store.CopyRows(a, 1).at(0);
  // A new row starts with no selected icon (-1), not bold, unchecked, and cells with colours -1.
  EXPECT_EQ(row.selectedIcon, -1);
  EXPECT_EQ(row.bold, 0);
  EXPECT_EQ(row.check, 0);
  EXPECT_EQ(row.cells[0].textColor, -1);
  EXPECT_EQ(row.cells[0].backColor, -1);
}

TEST(ListRowStore, SetCellPadsAndChecksTheColumnAgainstTheHeader) {
  ListRowStore store;
  AddColumns(store, 4);
  int r = store.AddRow(u"one", 0, {}, false);
  // Setting column 3 of a one-cell row pads columns 1 and 2 with empty text and colours -1, so the
  // row grows to four cells.
  EXPECT_TRUE(store.SetCell(r, 3, u"four"));
  ListRow row = store.CopyRows(r, 1).at(0);
  ASSERT_EQ(row.cells.size(), 4u);
  for (int i : {1, 2}) {
    EXPECT_EQ(row.cells[i].text, u"");
    EXPECT_EQ(row.cells[i].textColor, -1);
    EXPECT_EQ(row.cells[i].backColor, -1);
  }
  EXPECT_EQ(store.Cell(r, 2), u"");
  EXPECT_EQ(store.Cell(r, 3), u"four");

  // The row holds five cells, the header four: column 4 is out of range all the same.
  int wide = store.AddRow(u"", 0, {u"a", u"b", u"c", u"d", u"e"}, false);
  // The range check uses the header's four columns, not the five cells the row holds.
  EXPECT_FALSE(store.SetCell(wide, 4, u"no"));
  EXPECT_EQ(store.Cell(wide, 4), u"");
  EXPECT_FALSE(store.SetCell(-1, 0, u"no"));
  EXPECT_FALSE(store.SetCell(5, 0, u"no"));
  EXPECT_EQ(store.Cell(r, -1), u"");
  // A colour read from a column past the header gives -1.
  EXPECT_EQ(store.CellTextColor(r, 9), -1);
}

TEST(ListRowStore, CellBytesAndTextsHoldingSeparatorBytesRoundTrip) {
  ListRowStore store;
  AddColumns(store, 3);
  // U+0201 U+0403 are the bytes 01 02 03 04 in UTF-16LE: a packed row would split here.
  const std::u16string title = u"a\u0201\u0403b";
  int r = store.AddRow(u"", 0, {u"status", title, u"third"}, false);
  // The colour value carries the same four bytes as the title, so colours too pass through
  // unsplit.
  EXPECT_TRUE(store.SetCellColors(r, 1, 0x04030201, 0x04030201));
  EXPECT_EQ(store.Cell(r, 1), title);
  EXPECT_EQ(store.Cell(r, 2), u"third");
  EXPECT_EQ(store.CellTextColor(r, 1), 0x04030201);

  ByteBuffer raw{9, 9};
  // Given a raw buffer, Cell returns empty text and replaces the buffer's old contents {9, 9} with
  // the cell's UTF-16LE bytes without a terminator: eight bytes for the four code units.
  EXPECT_EQ(store.Cell(r, 1, &raw), u"");
  EXPECT_EQ(raw, (ByteBuffer{'a', 0, 0x01, 0x02, 0x03, 0x04, 'b', 0}));
  store.Cell(r, 7, &raw);
  // An out-of-range column leaves the raw buffer empty.
  EXPECT_TRUE(raw.empty());

  // A text stops at its first zero code unit; the raw bytes keep everything.
  EXPECT_TRUE(store.SetCell(r, 0, std::u16string(u"ab\0cd", 5)));
  EXPECT_EQ(store.Cell(r, 0), u"ab");
  store.Cell(r, 0, &raw);
  // The five code units "ab\0cd" stay whole in the bytes: 5 × 2 = 10.
  EXPECT_EQ(raw.size(), 10u);
}

TEST(ListRowStore, CheckCycling) {
  struct Case {
    int8_t from;
    int mode;
    int8_t to;
  } cases[] = {{0, 2, 1}, {1, 2, 0}, {0, 3, 1}, {1, 3, 2},
               {2, 3, 0}, {3, 3, 0}, {1, 5, 2}, {2, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.from) << " mode " << c.mode);
    EXPECT_EQ(ListAdvanceCheck(c.from, c.mode), c.to) << int(c.from) << " mode " << c.mode;
  }

  ListRowStore store;
  AddColumns(store, 1);
  int r = store.AddRow(u"", 0, {}, false);
  // A state of -1 advances by the mode: 0 to 1, then 1 to 2; an explicit state 3 is stored as
  // given even though mode 3 never reaches it. The return is the new state.
  EXPECT_EQ(store.SetRowCheck(r, -1, 3), 1);
  EXPECT_EQ(store.SetRowCheck(r, -1, 3), 2);
  EXPECT_EQ(store.SetRowCheck(r, 3, 3), 3);
  EXPECT_EQ(store.RowCheck(r), 3);
  // A missing row: setting gives -1, reading gives 0.
  EXPECT_EQ(store.SetRowCheck(9, 1, 2), -1);
  EXPECT_EQ(store.RowCheck(9), 0);
}

TEST(ListRowStore, MultipleSelection) {
  ListRowStore store;
  AddColumns(store, 1);
  for (int i = 0; i < 10; ++i) store.AddRow(u"", 0, {}, false);
  store.SetMultiple(true);
  EXPECT_EQ(store.SelectedRow(), -1);
  store.SelectOnly(3);
  // The second argument is the anchor: from selected row 3 to row 7 selects 3 through 7.
  store.SelectRange(7, store.SelectedRow());
  EXPECT_EQ(store.SelectionList(), (std::vector<int>{3, 4, 5, 6, 7}));
  // With true, a row already selected leaves the selection.
  store.AddToSelection(5, true);
  EXPECT_EQ(store.SelectionList(), (std::vector<int>{3, 4, 6, 7}));
  EXPECT_FALSE(store.IsSelected(5));
  // Four flags starting at row 2, for rows 2 to 5.
  EXPECT_EQ(store.SelectionFlags(2, 4), (std::vector<bool>{false, true, true, false}));
  // Shift with nothing selected: from row 0.
  store.SelectRange(4, -1);
  // The range replaces the earlier selection rather than adding to it.
  EXPECT_EQ(store.SelectionList(), (std::vector<int>{0, 1, 2, 3, 4}));
  store.SelectAll();
  EXPECT_EQ(store.SelectionList().size(), 10u);
  store.ClearRows();
  EXPECT_EQ(store.SelectedRow(), -1);
  EXPECT_TRUE(store.SelectionList().empty());
}

TEST(ListRowStore, SingleSelectionBeyondTheRowsReadsAsNoneWithoutChangingIt) {
  ListRowStore store;
  AddColumns(store, 1);
  for (int i = 0; i < 5; ++i) store.AddRow(u"", 0, {}, false);
  store.SelectOnly(4);
  store.ClearRows();
  // Row 4 stays the stored selection; it only reads as -1 while fewer than five rows exist.
  EXPECT_EQ(store.SelectedRow(), -1);
  for (int i = 0; i < 5; ++i) store.AddRow(u"", 0, {}, false);
  // Reading had no side effect: the row is selected again once it exists.
  EXPECT_EQ(store.SelectedRow(), 4);
}

TEST(ListMetrics, VerticalBarAndTopRows) {
  std::vector<int> narrow{100, 100};
  ListBarLayout bars = ListDecideBars(narrow, 1000, 100, 10);
  EXPECT_TRUE(bars.vertical);
  EXPECT_FALSE(bars.horizontal);
  // 100 rows in 10 slots: the bar's maximum is 100 - 10 + 2 = 92. With 9 rows there is no bar,
  // with 10 there is.
  EXPECT_EQ(bars.verticalMax, 92);
  EXPECT_FALSE(ListDecideBars(narrow, 1000, 9, 10).vertical);
  EXPECT_TRUE(ListDecideBars(narrow, 1000, 10, 10).vertical);

  // Row 50 below a view at top 0: the new top 42 puts it in slot 8, visible - 2.
  EXPECT_EQ(ListTopRowToShow(50, 0, 10, false), 42);
  // A row above the view goes to the bottom slot: 5 - 8 is below zero, so the top is 0.
  EXPECT_EQ(ListTopRowToShow(5, 42, 10, false), 0);
  EXPECT_EQ(ListTopRowToShow(45, 42, 10, false), 42);
  // Under a horizontal bar the last full slot is one higher: 51 - 7 = 44.
  EXPECT_EQ(ListTopRowToShow(51, 42, 10, true), 44);

  EXPECT_EQ(ListVisibleRows(302, 30), 10);
  EXPECT_EQ(ListVisibleRows(303, 30), 11);
  // A height of 2 holds no slot at all.
  EXPECT_EQ(ListVisibleRows(2, 30), 0);
  EXPECT_EQ(ListRowHeight(-1, 1.0, 16, 15, 24), 24);
  EXPECT_EQ(ListRowHeight(-1, 1.5, 16, 22, 0), 25);
  // An explicit height of 20 is scaled by the factor 1.5 to 30; -1 takes the height from the other
  // arguments.
  EXPECT_EQ(ListRowHeight(20, 1.5, 16, 22, 0), 30);
  // The same arguments as the 24-high row plus 10 give a header of 34.
  EXPECT_EQ(ListHeaderHeight(-1, 1.0, 16, 15, 24, 10), 34);
}

// The last fully visible row is top + visible - 2 (one less under a horizontal bar): a row there
// stays, the next one scrolls the list at once, not one row later.
TEST(ListMetrics, BringingARowIntoViewAtTheBoundary) {
  struct Case {
    const char* name;
    int row, top, visible;
    bool horizontal;
    int expectedTop;
  } cases[] = {
      {"last fully visible row stays", 8, 0, 10, false, 0},
      {"next row scrolls at once", 9, 0, 10, false, 1},
      {"row of a multiple of the slots", 10, 0, 10, false, 2},
      {"under a bar, last fully visible stays", 7, 0, 10, true, 0},
      {"under a bar, next row scrolls", 8, 0, 10, true, 1},
      {"scrolled, first row stays", 42, 42, 10, false, 42},
      {"scrolled, row above comes in at the bottom", 41, 42, 10, false, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ListTopRowToShow(c.row, c.top, c.visible, c.horizontal), c.expectedTop);
  }
}

TEST(ListMetrics, HorizontalBarByColumns) {
  std::vector<int> widths{450, 600, 600};
  ListBarLayout bars = ListDecideBars(widths, 1000, 0, 10);
  EXPECT_TRUE(bars.horizontal);
  // 450 + 600 + 600 = 1650 in a view of 1000: the bar gets 15 positions, five per column as the
  // table shows.
  EXPECT_EQ(bars.horizontalMax, 15);
  struct Case {
    int position, column;
  } cases[] = {{1, 0}, {5, 0}, {6, 1}, {10, 1}, {11, 2}, {15, 2}, {40, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "position " << c.position);
    EXPECT_EQ(ListColumnAtBarPosition(c.position, widths), c.column);
  }
  // A hidden column is passed over.
  std::vector<int> hidden{450, 0, 600};
  EXPECT_EQ(ListColumnAtBarPosition(6, hidden), 2);
  // The zero-width column takes no positions, so column 2 starts at position 6.
  EXPECT_EQ(ListBarPositionForColumn(2, hidden), 6);
  EXPECT_EQ(ListBarPositionForColumn(0, widths), 1);
  EXPECT_FALSE(ListDecideBars({100, 100}, 1000, 0, 10).horizontal);
}

TEST(ListMetrics, HeaderHitTest) {
  std::vector<int> widths{100, 100, 100};
  struct Case {
    int x, first, resize, hovered;
  } cases[] = {
      {50, 0, -1, 0},    // inside column 0
      {97, 0, 0, -1},    // near the right edge of column 0
      {102, 0, 0, -1},   // near the left edge of column 1: resizes column 0
      {150, 0, -1, 1},   //
      {2, 0, -1, 0},     // the left edge of the first column is no resize edge
      {302, 0, 2, -1},   // just beyond the last column
      {400, 0, -1, -1},  // far beyond
      {50, 1, -1, 1},    // scrolled by one column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " first " << c.first);
    // The last argument is the resize margin: within 5 pixels either side of a column's right edge
    // the hit resizes that column.
    ListHeaderHit hit = ListHeaderHitTest(c.x, c.first, widths, 5);
    EXPECT_EQ(hit.resizeColumn, c.resize) << c.x;
    EXPECT_EQ(hit.hoveredColumn, c.hovered) << c.x;
    EXPECT_EQ(hit.sizingCursor, c.resize != -1) << c.x;
  }
}

TEST(ListMetrics, ProgressValuesAndBar) {
  struct Case {
    const char16_t* text;
    int value;
  } cases[] = {{u"1", 1}, {u"100", 100},  {u"0", 0},   {u"101", 101},
               {u"", 0},  {u"  50%", 50}, {u"-5", -5}, {u"x50", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << TextToUtf8(c.text));
    EXPECT_EQ(ListProgressValue(c.text), c.value);
  }
  EXPECT_GT(ListProgressValue(u"99999999999999999999"), 100);  // no overflow
  // 50 fills half the cell width less 2 pixels.
  EXPECT_EQ(ListProgressRight(100, 302, 50), 100 + 1 + 100);
  EXPECT_EQ(ListProgressRight(100, 302, 100), 100 + 1 + 200);
}

TEST(ListMetrics, DragAutoScrollAndCheckBoxHit) {
  // A pointer at y 500 below a body 300 high scrolls one row down, from top 0 to 1; a top of 91 is
  // not moved further.
  EXPECT_EQ(ListDragTopRow(500, 300, 0, 10, false, 100), 1);
  EXPECT_EQ(ListDragTopRow(500, 300, 91, 10, false, 100), 91);
  // A pointer above the body scrolls one row up, and a top of 0 stays; inside the body the top is
  // kept.
  EXPECT_EQ(ListDragTopRow(-3, 300, 5, 10, false, 100), 4);
  EXPECT_EQ(ListDragTopRow(-3, 300, 0, 10, false, 100), 0);
  EXPECT_EQ(ListDragTopRow(100, 300, 5, 10, false, 100), 5);
  // pitch 30, padding 5, box 15: box at x 5..19, slot y' 7..21.
  EXPECT_TRUE(ListHitsRowCheckBox(5, 8, 30, 5, 15));
  EXPECT_TRUE(ListHitsRowCheckBox(19, 30 + 22, 30, 5, 15));
  // x 20 is one pixel right of the box edge at 19.
  EXPECT_FALSE(ListHitsRowCheckBox(20, 8, 30, 5, 15));
  EXPECT_FALSE(ListHitsRowCheckBox(5, 7, 30, 5, 15));
}
