// The data of the super list box: header columns, rows of structured cells and the selection,
// behind one lock. Pool workers add and change rows while the UI thread draws and handles input, so
// every operation here takes the lock for its own short step and calls nothing outside while it
// holds it: it is the innermost lock of the program.
//
// Rows keep their cells as separate fields rather than one packed byte record, so that no text or
// colour value can be mistaken for a cell separator.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/short_lock.h"
#include "platform/core/text.h"

// A header column.
class rg_DorvaneChaoLieKuangBiaoTouLie {
 public:
  std::u16string caption;
  int32_t width = 200;      // design units; 0 or less hides the column
  int32_t headerIcon = -1;  // index into the header icons; -1 = none

  bool operator==(const rg_DorvaneChaoLieKuangBiaoTouLie&) const = default;
};
struct ListCell {
  int32_t textColor = -1;  // -1 = the box's text colour
  int32_t backColor = -1;  // -1 = none
  std::u16string text;
};

struct ListRow {
  int32_t data = 0;           // the owner's state of the row: an index into the row icons
  int32_t selectedIcon = -1;  // icon shown while selected; -1 = the row data's icon
  int8_t bold = 0;            // exactly 1: column 0 is drawn in bold
  int8_t check = 0;           // 0 clear, 1 checked, 2 third state, anything else = no check box
  std::vector<ListCell> cells;
};

// Check state after one click: mode 2 cycles 0, 1; mode 3 cycles 0, 1, 2; other modes count up.
int8_t ListAdvanceCheck(int8_t state, int mode);

class ListRowStore {
 public:
  // Columns.
  // The new column's index; -1 when the store holds a row.
  int AddColumn(const std::u16string& caption, int32_t width, int32_t headerIcon, bool numbered);
  int ColumnCount() const;
  std::u16string ColumnCaption(int column) const;
  [[nodiscard]] bool SetColumnWidth(int column, int32_t width);
  std::vector<rg_DorvaneChaoLieKuangBiaoTouLie> Columns() const;
  void SetColumns(std::vector<rg_DorvaneChaoLieKuangBiaoTouLie> columns);

  // Rows. Out-of-range indexes change nothing and give the documented neutral results.
  int AddRow(const std::u16string& firstCell, int32_t data,
             const std::vector<std::u16string>& cells, bool firstCellFromText);
  int RowCount() const;
  [[nodiscard]] bool SetRowData(int row, int32_t value);
  int32_t RowData(int row) const;  // -1 out of range
  [[nodiscard]] bool SetRowBold(int row, int8_t bold);
  int8_t RowBold(int row) const;  // 0 out of range
  [[nodiscard]] bool SetRowSelectedIcon(int row, int32_t icon);
  // State -1 advances by the mode; any other value is stored. The new state, or -1 out of range.
  int SetRowCheck(int row, int8_t state, int mode);
  int8_t RowCheck(int row) const;  // 0 out of range
  // Sets every row's check state to state, or advances each row's own (state -1).
  void SetAllChecks(int8_t state, int mode);
  // Fails for a row or column out of range (the column against the header columns); missing cells
  // up to the column are added empty with default colours.
  [[nodiscard]] bool SetCell(int row, int column, const std::u16string& text);
  [[nodiscard]] bool SetCellColors(int row, int column, int32_t textColor, int32_t backColor);
  // The cell's text up to its first zero code unit; empty when there is no such cell. With raw
  // given, the text's UTF-16LE bytes go there whole and the result is empty.
  std::u16string Cell(int row, int column, ByteBuffer* raw = nullptr) const;
  int32_t CellTextColor(int row, int column) const;  // -1 when not set or no such cell
  void ClearRows();
  // Copies of up to count rows from first on (fewer at the end).
  std::vector<ListRow> CopyRows(int first, int count) const;
  std::vector<ListRow> AllRows() const;
  void SetAllRows(std::vector<ListRow> rows);

  // Selection: one row in single mode, an ordered list in multiple mode.
  void SetMultiple(bool multiple);
  bool Multiple() const;
  // The selected row (single) or the first listed (multiple); -1 when there is none or it lies
  // beyond the rows. Reads only.
  int SelectedRow() const;
  void SelectOnly(int row);      // single: the row; multiple: a list of that row alone
  void SetSelectedRow(int row);  // single mode's row, whatever the mode
  void ClearSelection();
  // Multiple mode: appends row, or removes it when it is listed and toggle is set.
  void AddToSelection(int row, bool toggle);
  // Multiple mode: the list becomes every existing row from min(a, b) to max(a, b).
  void SelectRange(int a, int b);
  void SelectAll();
  bool IsSelected(int row) const;
  std::vector<int> SelectionList() const;
  // Flags for rows first .. first + count - 1.
  std::vector<bool> SelectionFlags(int first, int count) const;

 private:
  bool RowOk(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()); }
  bool IsSelectedLocked(int row) const;
  void MarkLocked(int row, bool on);
  void ClearSelectionLocked();

  mutable ShortLock lock_;
  std::vector<rg_DorvaneChaoLieKuangBiaoTouLie> columns_;
  // Chunked, so that adding a row never moves the others while adders wait for the lock.
  std::deque<ListRow> rows_;
  bool multiple_ = false;
  int selected_ = -1;
  std::vector<int> selection_;
  std::vector<bool> marks_;  // by row: listed in selection_
};
