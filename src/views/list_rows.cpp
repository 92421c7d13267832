/*
 * Keeps the super list box's header columns, rows of cells and selection, each public method
 * taking lock_ for its own step while the private ...Locked helpers expect the caller to hold it
 * already. Single mode keeps the selection in selected_ alone; multiple mode keeps the ordered
 * list selection_ and marks_, a flag per row that lets IsSelectedLocked answer without searching
 * the list. AddColumn refuses once a row exists, and the cell setters grow a row's cells up to the
 * column they are given, so a row may hold fewer cells than there are columns.
 */
#include "views/list_rows.h"

#include <algorithm>

// Worked cases: mode 2 takes 1 to 2, which exceeds 1 and becomes 0; mode 3 takes 1 to 2 and 2 to
// 0, and any state of 2 or more to 0; mode 1 takes 2 to 3.
int8_t ListAdvanceCheck(int8_t state, int mode) {
  int next = state + 1;
  if (mode == 2 && next > 1) next = 0;
  if (mode == 3 && state >= 2) next = 0;
  return static_cast<int8_t>(next);
}

int ListRowStore::AddColumn(const std::u16string& caption, int32_t width, int32_t headerIcon,
                            bool numbered) {
  std::lock_guard guard(lock_);
  // Indexes are positions in columns_, and the numbered caption below is built from that index.
  if (!rows_.empty()) return -1;
  int index = static_cast<int>(columns_.size());
  rg_DorvaneChaoLieKuangBiaoTouLie column;
  // For example, numbered with index 2 and caption "Name" gives "3.Name".
  column.caption = numbered ? DecimalText(index + 1) + u"." + caption : caption;
  column.width = width;
  column.headerIcon = headerIcon;
  columns_.push_back(std::move(column));
  return index;
}

int ListRowStore::ColumnCount() const {
  std::lock_guard guard(lock_);
  return static_cast<int>(columns_.size());
}

std::u16string ListRowStore::ColumnCaption(int column) const {
  std::lock_guard guard(lock_);
  if (column < 0 || column >= static_cast<int>(columns_.size())) return {};
  return columns_[static_cast<size_t>(column)].caption;
}

bool ListRowStore::SetColumnWidth(int column, int32_t width) {
  std::lock_guard guard(lock_);
  if (column < 0 || column >= static_cast<int>(columns_.size())) return false;
  columns_[static_cast<size_t>(column)].width = width;
  return true;
}

std::vector<rg_DorvaneChaoLieKuangBiaoTouLie> ListRowStore::Columns() const {
  std::lock_guard guard(lock_);
  return columns_;
}

void ListRowStore::SetColumns(std::vector<rg_DorvaneChaoLieKuangBiaoTouLie> columns) {
  std::lock_guard guard(lock_);
  columns_ = std::move(columns);
}

int ListRowStore::AddRow(const std::u16string& firstCell, int32_t data,
                         const std::vector<std::u16string>& cells, bool firstCellFromText) {
  ListRow row;
  row.data = data;
  // Built outside the lock: the lock covers only the append.
  bool useFirst = cells.empty() || firstCellFromText;
  row.cells.reserve(cells.size() + 1);
  // firstCell becomes column 0 only when cells is empty or firstCellFromText is set; otherwise it
  // is dropped. With firstCell "A" and cells {"B", "C"}, the flag off gives B, C and the flag on
  // gives A, B, C.
  if (useFirst) row.cells.push_back(ListCell{-1, -1, firstCell});
  for (const std::u16string& text : cells) row.cells.push_back(ListCell{-1, -1, text});
  std::lock_guard guard(lock_);
  rows_.push_back(std::move(row));
  // The index is read under the same lock as the append, so concurrent adders each get the index
  // of their own row.
  return static_cast<int>(rows_.size()) - 1;
}

int ListRowStore::RowCount() const {
  std::lock_guard guard(lock_);
  return static_cast<int>(rows_.size());
}

bool ListRowStore::SetRowData(int row, int32_t value) {
  std::lock_guard guard(lock_);
  if (!RowOk(row)) return false;
  rows_[static_cast<size_t>(row)].data = value;
  return true;
}

int32_t ListRowStore::RowData(int row) const {
  std::lock_guard guard(lock_);
  return RowOk(row) ? rows_[static_cast<size_t>(row)].data : -1;
}

bool ListRowStore::SetRowBold(int row, int8_t bold) {
  std::lock_guard guard(lock_);
  if (!RowOk(row)) return false;
  rows_[static_cast<size_t>(row)].bold = bold;
  return true;
}

int8_t ListRowStore::RowBold(int row) const {
  std::lock_guard guard(lock_);
  return RowOk(row) ? rows_[static_cast<size_t>(row)].bold : 0;
}

bool ListRowStore::SetRowSelectedIcon(int row, int32_t icon) {
  std::lock_guard guard(lock_);
  if (!RowOk(row)) return false;
  rows_[static_cast<size_t>(row)].selectedIcon = icon;
  return true;
}

int ListRowStore::SetRowCheck(int row, int8_t state, int mode) {
  std::lock_guard guard(lock_);
  if (!RowOk(row)) return -1;
  int8_t& check = rows_[static_cast<size_t>(row)].check;
  // State -1 is the advance request, so it is never stored; for example, mode 3 with a stored 2
  // gives 0.
  check = state == -1 ? ListAdvanceCheck(check, mode) : state;
  return check;
}

int8_t ListRowStore::RowCheck(int row) const {
  std::lock_guard guard(lock_);
  return RowOk(row) ? rows_[static_cast<size_t>(row)].check : 0;
}

void ListRowStore::SetAllChecks(int8_t state, int mode) {
  std::lock_guard guard(lock_);
  for (ListRow& row : rows_) row.check = state == -1 ? ListAdvanceCheck(row.check, mode) : state;
}

bool ListRowStore::SetCell(int row, int column, const std::u16string& text) {
  std::lock_guard guard(lock_);
  if (!RowOk(row) || column < 0 || column >= static_cast<int>(columns_.size())) return false;
  std::vector<ListCell>& cells = rows_[static_cast<size_t>(row)].cells;
  // The column is checked against the header columns, not the cells, so a row with one cell set at
  // column 3 grows to four cells, and cells 1 and 2 are empty with colours -1.
  if (cells.size() <= static_cast<size_t>(column)) cells.resize(static_cast<size_t>(column) + 1);
  cells[static_cast<size_t>(column)].text = text;
  return true;
}

bool ListRowStore::SetCellColors(int row, int column, int32_t textColor, int32_t backColor) {
  std::lock_guard guard(lock_);
  if (!RowOk(row) || column < 0 || column >= static_cast<int>(columns_.size())) return false;
  std::vector<ListCell>& cells = rows_[static_cast<size_t>(row)].cells;
  if (cells.size() <= static_cast<size_t>(column)) cells.resize(static_cast<size_t>(column) + 1);
  cells[static_cast<size_t>(column)].textColor = textColor;
  cells[static_cast<size_t>(column)].backColor = backColor;
  return true;
}

// The lookup yields no text when the row, the column or the row's cell is missing; both result
// paths below handle that.
std::u16string ListRowStore::Cell(int row, int column, ByteBuffer* raw) const {
  std::lock_guard guard(lock_);
  const std::u16string* text = nullptr;
  if (RowOk(row) && column >= 0 && column < static_cast<int>(columns_.size())) {
    const std::vector<ListCell>& cells = rows_[static_cast<size_t>(row)].cells;
    if (static_cast<size_t>(column) < cells.size()) text = &cells[static_cast<size_t>(column)].text;
  }
  if (raw) {
    raw->clear();
    // The raw bytes cover the whole text, including anything after a zero code unit.
    if (text) *raw = TextToUtf16LeBytes(*text);
    return {};
  }
  if (!text) return {};
  // With no zero, find returns npos and substr keeps the whole text.
  return text->substr(0, text->find(u'\0'));
}

int32_t ListRowStore::CellTextColor(int row, int column) const {
  std::lock_guard guard(lock_);
  if (!RowOk(row) || column < 0 || column >= static_cast<int>(columns_.size())) return -1;
  const std::vector<ListCell>& cells = rows_[static_cast<size_t>(row)].cells;
  return static_cast<size_t>(column) < cells.size() ? cells[static_cast<size_t>(column)].textColor
                                                    : -1;
}

void ListRowStore::ClearRows() {
  std::deque<ListRow> gone;
  {
    std::lock_guard guard(lock_);
    // Swapping moves the rows into gone, which is destroyed when the function returns, after the
    // guard's scope has ended.
    gone.swap(rows_);
    // selected_ is left as it is; SelectedRow checks it against the rows, so after clearing it
    // reads -1.
    selection_.clear();
    marks_.clear();
  }
  // The rows are freed after the lock is left.
}

std::vector<ListRow> ListRowStore::CopyRows(int first, int count) const {
  std::lock_guard guard(lock_);
  std::vector<ListRow> out;
  if (first < 0 || count <= 0) return out;
  // With 10 rows, first 8 and count 5, end is min(10, 13) = 10 and rows 8 and 9 come back; a first
  // at or past the end gives end <= first and an empty result.
  int end = std::min(static_cast<int>(rows_.size()), first + count);
  if (end > first) out.assign(rows_.begin() + first, rows_.begin() + end);
  return out;
}

std::vector<ListRow> ListRowStore::AllRows() const {
  std::lock_guard guard(lock_);
  return {rows_.begin(), rows_.end()};
}

void ListRowStore::SetAllRows(std::vector<ListRow> rows) {
  std::lock_guard guard(lock_);
  rows_.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  selection_.clear();
  marks_.clear();
}

// ---- selection ----

void ListRowStore::SetMultiple(bool multiple) {
  std::lock_guard guard(lock_);
  multiple_ = multiple;
}

bool ListRowStore::Multiple() const {
  std::lock_guard guard(lock_);
  return multiple_;
}

int ListRowStore::SelectedRow() const {
  std::lock_guard guard(lock_);
  if (multiple_) return selection_.empty() ? -1 : selection_.front();
  return RowOk(selected_) ? selected_ : -1;
}

bool ListRowStore::IsSelectedLocked(int row) const {
  // marks_ may be shorter than the rows; rows past its end read as not selected.
  if (multiple_) return row >= 0 && static_cast<size_t>(row) < marks_.size() && marks_[row];
  return row >= 0 && row == selected_;
}

void ListRowStore::MarkLocked(int row, bool on) {
  if (row < 0) return;
  // Negative rows are ignored; marks_ grows to reach the row with false for the new entries.
  if (marks_.size() <= static_cast<size_t>(row)) marks_.resize(static_cast<size_t>(row) + 1);
  marks_[static_cast<size_t>(row)] = on;
}

void ListRowStore::ClearSelectionLocked() {
  selection_.clear();
  marks_.clear();
}

void ListRowStore::SelectOnly(int row) {
  std::lock_guard guard(lock_);
  // Each mode touches only its own state: single mode leaves the list alone, multiple mode leaves
  // selected_ alone.
  if (!multiple_) {
    selected_ = row;
    return;
  }
  ClearSelectionLocked();
  selection_.push_back(row);
  MarkLocked(row, true);
}

void ListRowStore::SetSelectedRow(int row) {
  std::lock_guard guard(lock_);
  selected_ = row;
}

void ListRowStore::ClearSelection() {
  std::lock_guard guard(lock_);
  if (multiple_)
    ClearSelectionLocked();
  else
    selected_ = -1;
}

void ListRowStore::AddToSelection(int row, bool toggle) {
  std::lock_guard guard(lock_);
  // Removal takes every listed copy of the row; without toggle a row already listed is appended
  // again.
  if (toggle && IsSelectedLocked(row)) {
    selection_.erase(std::remove(selection_.begin(), selection_.end(), row), selection_.end());
    MarkLocked(row, false);
    return;
  }
  selection_.push_back(row);
  MarkLocked(row, true);
}

void ListRowStore::SelectRange(int a, int b) {
  std::lock_guard guard(lock_);
  ClearSelectionLocked();
  int low = std::max(0, std::min(a, b));
  // With a = 7, b = 3 and 5 rows, low is 3 and high min(7, 4) = 4, so rows 3 and 4 are listed;
  // with no rows high is -1 and both stay empty.
  int high = std::min(std::max(a, b), static_cast<int>(rows_.size()) - 1);
  for (int r = low; r <= high; ++r) selection_.push_back(r);
  if (high >= low) marks_.assign(static_cast<size_t>(high) + 1, false);
  for (int r = low; r <= high; ++r) marks_[static_cast<size_t>(r)] = true;
}

void ListRowStore::SelectAll() {
  std::lock_guard guard(lock_);
  // Fills the list with every row in order whatever the mode, and marks_ with one true flag per
  // row.
  selection_.resize(rows_.size());
  for (size_t r = 0; r < rows_.size(); ++r) selection_[r] = static_cast<int>(r);
  marks_.assign(rows_.size(), true);
}

bool ListRowStore::IsSelected(int row) const {
  std::lock_guard guard(lock_);
  return IsSelectedLocked(row);
}

std::vector<int> ListRowStore::SelectionList() const {
  std::lock_guard guard(lock_);
  return selection_;
}

std::vector<bool> ListRowStore::SelectionFlags(int first, int count) const {
  std::lock_guard guard(lock_);
  // A count of 0 or less gives an empty vector; rows outside the store read false.
  std::vector<bool> flags(static_cast<size_t>(std::max(0, count)), false);
  for (int i = 0; i < count; ++i)
    flags[static_cast<size_t>(i)] = RowOk(first + i) && IsSelectedLocked(first + i);
  return flags;
}
