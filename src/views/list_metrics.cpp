/*
 * Pure geometry and parsing helpers for the list view, with no window access: DPI scaling of
 * sizes, row and bar calculations, header hit testing, progress-cell parsing and drag autoscroll.
 * The horizontal bar moves in steps of 5 per shown column. ListDecideBars sets that range, and
 * ListColumnAtBarPosition and ListBarPositionForColumn convert between positions and columns. A
 * column width of zero or less is skipped by the column-counting helpers.
 */
#include "views/list_metrics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Clamps before converting, because converting a double outside the int range to int is undefined.
// Values in range truncate toward zero.
int Truncated(double value) {
  if (value >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}
}  // namespace

int ListColumnPixels(int32_t designWidth, double dpiFactor) {
  return Truncated(designWidth * dpiFactor);
}

// A setting of 1 or more is a design height scaled by DPI. Otherwise the text height gets 6 scaled
// pixels of room, so with a factor of 1.5 and text 16 the height is 25. The result never drops
// below the check box, text or icon height.
int ListRowHeight(int setting, double dpiFactor, int textHeight, int checkBoxSize, int iconSize) {
  int height =
      setting >= 1 ? Truncated(setting * dpiFactor) : textHeight + Truncated(6 * dpiFactor);
  return std::max({height, checkBoxSize, textHeight, iconSize});
}

int ListHeaderHeight(int setting, double dpiFactor, int textHeight, int checkBoxSize, int iconSize,
                     int rowSpacing) {
  return ListRowHeight(setting, dpiFactor, textHeight, checkBoxSize, iconSize) + rowSpacing;
}

// Two pixels are reserved and a partial row counts as a row: height 105 and pitch 20 give
// (103+19)/20 = 6.
int ListVisibleRows(int clientHeight, int pitch) {
  if (pitch <= 0 || clientHeight <= 2) return 0;
  return (clientHeight - 2 + pitch - 1) / pitch;
}

// Widths {100,0,150,120} with a body of 200 give a total of 370, so the horizontal bar shows.
// Three columns are shown, and only 120 fits from the right, so horizontalMax is 5*(3-1+1) = 15.
// When the horizontal bar shows, one fewer row is treated as visible.
ListBarLayout ListDecideBars(const std::vector<int>& pixelWidths, int bodyWidth, int rowCount,
                             int visibleRows) {
  ListBarLayout out;
  long long total = 0;
  for (int w : pixelWidths) total += w;
  out.horizontal = total >= bodyWidth;
  int h = out.horizontal ? 1 : 0;
  out.vertical = rowCount >= visibleRows - h;
  if (out.horizontal) {
    int shown = 0;
    for (int w : pixelWidths) shown += w > 0 ? 1 : 0;
    int fitting = 0;
    long long sum = 0;
    for (auto it = pixelWidths.rbegin(); it != pixelWidths.rend(); ++it) {
      if (*it <= 0) continue;
      if (sum + *it > bodyWidth) break;
      sum += *it;
      ++fitting;
    }
    out.horizontalMax = 5 * (shown - fitting + 1);
  }
  if (out.vertical) out.verticalMax = rowCount + h - visibleRows + 2;
  return out;
}

// The top row is kept while the row lies between topRow and the last fully shown slot. Otherwise
// the row is placed in that last slot, even when scrolling up: row 30 with 10 visible rows and no
// bar gives 22.
int ListTopRowToShow(int row, int topRow, int visibleRows, bool horizontalShown) {
  int h = horizontalShown ? 1 : 0;
  if (row < topRow || row > topRow + visibleRows - 2 - h)
    return std::max(0, row - visibleRows + 2 + h);
  return topRow;
}

int ListColumnAtBarPosition(int position, const std::vector<int>& pixelWidths) {
  if (pixelWidths.empty()) return 0;
  // This is the rounded-up step count: positions 1..5 pick the first shown column, and 6 picks the
  // second. When n exceeds the number of shown columns, the last index is returned.
  int n = position <= 0 ? 0 : (position + 4) / 5;
  int counted = 0;
  for (size_t c = 0; c < pixelWidths.size(); ++c) {
    if (pixelWidths[c] <= 0) continue;
    if (++counted >= n) return static_cast<int>(c);
  }
  return static_cast<int>(pixelWidths.size()) - 1;
}

int ListBarPositionForColumn(int firstColumn, const std::vector<int>& pixelWidths) {
  int shown = 0;
  for (int c = 0; c <= firstColumn && c < static_cast<int>(pixelWidths.size()); ++c)
    shown += pixelWidths[static_cast<size_t>(c)] > 0 ? 1 : 0;
  // This is the inverse of ListColumnAtBarPosition: with one shown column up to firstColumn the
  // result is 1, which maps back to that column.
  return 5 * shown - 4;
}

ListHeaderHit ListHeaderHitTest(int x, int firstColumn, const std::vector<int>& pixelWidths,
                                int padding) {
  ListHeaderHit hit;
  int sum = 0;
  int count = static_cast<int>(pixelWidths.size());
  // With widths {80,120} and padding 4, x 78 is near the right edge and resizes column 0. x 82 is
  // near the left edge of column 1 and also resizes column 0. x 100 hovers column 1. A column of
  // zero width adds nothing and is stepped over.
  for (int i = std::max(0, firstColumn); i < count; ++i) {
    int prev = sum;
    sum += pixelWidths[static_cast<size_t>(i)];
    if (sum <= x) continue;
    bool nearRight = sum - padding < x;
    bool nearLeft = prev != 0 && x < prev + padding;
    if (nearRight || nearLeft) {
      hit.sizingCursor = true;
      hit.resizeColumn = nearRight ? i : i - 1;
      hit.hoveredColumn = hit.resizeColumn != -1 ? -1 : i;
    } else {
      hit.hoveredColumn = i;
    }
    return hit;
  }
  // Beyond the last column.
  if (count > 0 && x - sum < padding) {
    hit.resizeColumn = count - 1;
    hit.sizingCursor = true;
  }
  return hit;
}

int ListProgressValue(const std::u16string& text) {
  // This parses like atoi: leading whitespace, an optional sign, then digits up to the first
  // non-digit. Text with no digits yields 0.
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > 1000000) break;  // far outside 1..100 already
  }
  return static_cast<int>(negative ? -value : value);
}

int ListProgressRight(int left, int cellRight, int value) {
  // The bar keeps a one-pixel inset on both sides: left 10, cellRight 110 and value 50 give
  // 10+1+49 = 60.
  return left + 1 + Truncated(static_cast<double>(cellRight - left - 2) * value / 100);
}

int ListDragTopRow(int dragY, int clientHeight, int topRow, int visibleRows, bool horizontalShown,
                   int rowCount) {
  // Each call scrolls by at most one row, down only while unseen rows remain below and up only
  // while topRow is at least 1.
  if (dragY > clientHeight && topRow + visibleRows + (horizontalShown ? 0 : 1) - 2 < rowCount)
    return topRow + 1;
  if (dragY < 0 && topRow >= 1) return topRow - 1;
  return topRow;
}

bool ListHitsRowCheckBox(int x, int y, int pitch, int padding, int checkBoxSize) {
  if (pitch <= 0) return false;
  // The minus 1 matches the one-pixel row offset, and the box is centred in the slot: pitch 20 and
  // size 13 accept y%pitch from 4 to 16.
  int inSlot = (y % pitch) - 1;
  int top = (pitch - checkBoxSize) / 2;
  return x >= padding && x < padding + checkBoxSize && inSlot >= top && inSlot < top + checkBoxSize;
}
