// The super list box: the owner-drawn multi-column list in which every panel shows its tasks. A
// header with captions and icons, rows of text cells with a row icon in the first column, optional
// check boxes, single or multiple selection, a progress bar column, two scroll bars and in-place
// editing of a cell.
//
// Threads. Pool workers may call the row operations (add, set data, set and get cells, check
// states, clear, bring into view) and the getters at any time; each takes the box's own data lock
// for its one step. Drawing happens on the UI thread only: a redraw asked for on another thread is
// posted there and coalesced (identical requests once, a pile of requests as one full redraw), and
// only the visible rows are drawn. A worker never waits for the UI thread. Everything else (input,
// settings, the events) belongs to the UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/core/text.h"
#include "platform/window.h"
#include "views/list_rows.h"

// The owner-drawn list box (the super list box).
class rg_DorvaneChaoLieKuang : public rg_ZuJianBuJuQi {
 public:
  rg_DorvaneChaoLieKuang();
  // A copy takes the settings, columns, rows and icons; no window and no event bindings.
  rg_DorvaneChaoLieKuang(const rg_DorvaneChaoLieKuang& other);
  rg_DorvaneChaoLieKuang& operator=(const rg_DorvaneChaoLieKuang& other);
  ~rg_DorvaneChaoLieKuang() override;

  int DesignWidth() const override;   // 500 design units
  int DesignHeight() const override;  // 350 design units

  // ---- settings: set them directly, then redraw (ListLayoutHeader) ----
  std::atomic<int32_t> autoRedraw{1};  // 0: no operation redraws
  int32_t numberedCaptions = 0;        // 1: ListAddColumn puts "n." before the caption
  // Kept for owners that switch it; the data lock is always taken.
  int32_t dataLockOn = 0;
  int32_t multipleSelection = 0;
  int32_t checkBoxes = 0;  // row check boxes in column 0
  int32_t checkMode = 2;   // 2: 0, 1; 3: 0, 1, 2
  int32_t headerCheckBox = 0;
  int8_t headerCheckState = 0;
  int32_t spaceTogglesChecks = 0;
  int32_t clickToEdit = 0;
  int32_t clearSelectionOnEmptyClick = 0;
  int32_t progressColumn = -1;  // numeric text 1..100 drawn as a bar
  std::u16string rowFontName = u"微软雅黑";
  int32_t rowFontSize = 11;
  std::u16string headerFontName = u"微软雅黑";
  int32_t headerFontSize = 12;
  int32_t rowHeight = -1;     // design units; below 1 = from the font
  int32_t headerHeight = -1;  // design units; below 1 = from the font
  int32_t cellPadding;        // pixels: 5 x DPI factor
  int32_t rowSpacing = 10;    // pixels added to the row height (not scaled)
  int32_t checkBoxSize;       // pixels: 15 x DPI factor
  int32_t textColor = 0x000000;
  int32_t backColor = 0xFFFFFF;
  int32_t selectedBackColor = 0xECECEC;
  int32_t selectedTextColor = -1;  // -1: the cell's own or the text colour
  int32_t borderColor = 0xB99D7F;
  int32_t gridColor = 0xC7C7C7;
  int32_t headerCellColor = 0xDBEAEB;
  int32_t headerHoverColor = 0xEEF5FF;
  int32_t headerRestColor = 0xF0F0F0;
  int32_t headerTextColor = 0x000000;
  int32_t progressColor = 0x9BFFD5;

  // ---- owner events (UI thread) ----
  // A right press on a row; 1 = handled.
  EventSlot<rg_DorvaneChaoLieKuang&, int, int> RowRightClicked;
  // An edit ended with a new non-empty text (row, column, old, new); non-zero keeps the old text.
  EventSlot<rg_DorvaneChaoLieKuang&, int, int, const std::u16string&, const std::u16string&>
      CellEditDone;
  // An edit is about to start (row, column, how: 1 second click, 2 F2, column to edit or -1);
  // non-zero cancels it.
  EventSlot<rg_DorvaneChaoLieKuang&, int, int, int, int&> CellEditStarting;
  // Row (-1 below the rows), how: 1 left press, 2 key, 3 right press.
  EventSlot<rg_DorvaneChaoLieKuang&, int, int> RowClicked;
  EventSlot<rg_DorvaneChaoLieKuang&, int, int> HoverCellChanged;
  EventSlot<rg_DorvaneChaoLieKuang&, int> HeaderClicked;
  EventSlot<rg_DorvaneChaoLieKuang&, int, int> RowCheckClicked;  // row, new state
  EventSlot<rg_DorvaneChaoLieKuang&, int, int> ListKeyDown;      // key code, modifier bits
  EventSlot<rg_DorvaneChaoLieKuang&, int> HeaderRightClicked;
  // A double click within 999 ms of the last left press, on a cell (row, column).
  EventSlot<rg_DorvaneChaoLieKuang&, int, int> CellDoubleClicked;

  struct View;
  View& view() const { return *view_; }
  ListRowStore& store() const { return *store_; }

 protected:
  void BindChildEvents() override;
  void CreateChildren() override;
  void ShownChanged(bool shown) override;
  void ClientSizeChanged(int width, int height) override;

 private:
  std::unique_ptr<ListRowStore> store_;
  std::unique_ptr<View> view_;
};

// ---- columns, rows and icons (any thread unless noted) ----

// The new column's index; -1 once the box has a row.
int ListAddColumn(rg_DorvaneChaoLieKuang& list, const std::u16string& caption, int32_t width,
                  int32_t headerIcon = -1);
std::u16string ListGetColumnCaption(const rg_DorvaneChaoLieKuang& list, int column);
int ListGetColumnCount(const rg_DorvaneChaoLieKuang& list);
int32_t ListGetColumnWidth(const rg_DorvaneChaoLieKuang& list, int column);  // design; -1 none
// Width in pixels; kept within the body's width less the vertical bar. 0 when out of range.
int ListSetColumnWidth(rg_DorvaneChaoLieKuang& list, int column, int32_t pixels);

// Cells: the first cell text alone when cells is empty; else the first cell text and every
// element (firstCellFromText 1) or the elements alone (0). Returns the new row's index.
int ListAddRow(rg_DorvaneChaoLieKuang& list, const std::u16string& firstCell, int32_t data,
               const std::vector<std::u16string>& cells = {}, int32_t firstCellFromText = 0);
int ListGetRowCount(const rg_DorvaneChaoLieKuang& list);
int ListSetRowData(rg_DorvaneChaoLieKuang& list, int row, int32_t value);
int32_t ListGetRowData(const rg_DorvaneChaoLieKuang& list, int row);
int ListSetRowBold(rg_DorvaneChaoLieKuang& list, int row, int8_t bold);
int8_t ListGetRowBold(const rg_DorvaneChaoLieKuang& list, int row);
// The icon drawn while the row is selected; -1 = the row data's icon.
int ListSetRowSelectedIcon(rg_DorvaneChaoLieKuang& list, int row, int32_t icon);
// State -1 advances by the check mode; 3 removes the row's check box.
int ListSetRowCheck(rg_DorvaneChaoLieKuang& list, int row, int8_t state, int32_t noRedraw = 0);
int8_t ListGetRowCheck(const rg_DorvaneChaoLieKuang& list, int row);
// 0 when the row or the column (against the header) is out of range; missing cells are added.
int ListSetCell(rg_DorvaneChaoLieKuang& list, int row, int column, const std::u16string& text);
int ListSetCellColors(rg_DorvaneChaoLieKuang& list, int row, int column, int32_t textColor,
                      int32_t backColor);
// The cell's text (to its first zero code unit); with bytes given, the text's UTF-16LE bytes go
// there and the result is empty.
std::u16string ListGetCell(const rg_DorvaneChaoLieKuang& list, int row, int column,
                           ByteBuffer* bytes = nullptr);
int32_t ListGetCellTextColor(const rg_DorvaneChaoLieKuang& list, int row, int column);
void ListClearRows(rg_DorvaneChaoLieKuang& list);
// UI thread. The icon's index; -1 (and the icon list emptied) when the picture has no size.
int ListAddRowIcon(rg_DorvaneChaoLieKuang& list, const ByteBuffer* imageBytes,
                   const rg_WeiTuDuiXiangLei* bitmap = nullptr);
int ListAddHeaderIcon(rg_DorvaneChaoLieKuang& list, const ByteBuffer* imageBytes);
// The selected row, or the first of the selection in multiple mode; -1 when none. No side effect.
int ListGetSelectedRow(const rg_DorvaneChaoLieKuang& list);
std::vector<int> ListGetSelectionList(const rg_DorvaneChaoLieKuang& list);

// ---- drawing and scrolling ----

// Redraw of a row (-1 all) and column (-1 all); updateBars, selectionOnly and rowOnly as flags.
// Asked for on any thread; drawn on the UI thread. Dropped while auto-redraw is 0 or the box is
// not shown.
void RedrawRows(rg_DorvaneChaoLieKuang& list, int row = -1, int column = -1, int updateBars = 0,
                int selectionOnly = 0, int rowOnly = 0);
// Lays out and paints the header, then (unless noRows) redraws every row. Any thread.
void ListLayoutHeader(rg_DorvaneChaoLieKuang& list, int noRows = 0);
// Scrolls the row and the column (-1 = none) into view and redraws. Any thread: from a worker the
// request is posted to the UI thread, the latest one winning.
void ListEnsureVisible(rg_DorvaneChaoLieKuang& list, int row, int column = -1);
// UI thread: runs every redraw that other threads have asked for (tests and benchmarks).
void ListFlushRedraws(rg_DorvaneChaoLieKuang& list);

// View state (UI thread).
int ListGetTopRow(const rg_DorvaneChaoLieKuang& list);
// Rows that fit in the view, rounded up; 0 before the box is laid out. Any thread.
int ListGetVisibleRows(const rg_DorvaneChaoLieKuang& list);
int ListGetFirstVisibleColumn(const rg_DorvaneChaoLieKuang& list);
int ListGetRowPitch(const rg_DorvaneChaoLieKuang& list);
int ListGetHeaderHeight(const rg_DorvaneChaoLieKuang& list);
// The painters that show the rows and the header.
WinControl& ListBodyWindow(rg_DorvaneChaoLieKuang& list);
WinControl& ListHeaderWindow(rg_DorvaneChaoLieKuang& list);
// Tool tip of a drawn cell that had to be cut (slot from the top row, visible column position).
std::u16string ListCutText(const rg_DorvaneChaoLieKuang& list, int slot, int position);

// ---- editing (UI thread) ----

// how: 1 second click, 2 F2. 1 when the edit box was shown.
int ListBeginEdit(rg_DorvaneChaoLieKuang& list, int row, int column, int how);
// Ends the running edit, once; a second call finds nothing to end.
void ListEndEdit(rg_DorvaneChaoLieKuang& list);
bool ListIsEditing(const rg_DorvaneChaoLieKuang& list);
WinControl& ListEditBox(rg_DorvaneChaoLieKuang& list);
