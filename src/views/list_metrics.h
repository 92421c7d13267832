// The arithmetic of the super list box's layout and scrolling, apart from any window: row and
// header heights, visible row slots, when the scroll bars show and their ranges, which row comes to
// the top, horizontal scrolling by columns, header hit testing, the progress column and drag
// auto-scrolling. Widths here are pixels unless a name says design units.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Pixel width of a column of design width (truncated; 0 or less stays as it is).
int ListColumnPixels(int32_t designWidth, double dpiFactor);

// Row height without the spacing: the setting scaled when it is 1 or more, else the text height
// plus 6 scaled; then raised to the check box size, the text height and the row icon size.
int ListRowHeight(int setting, double dpiFactor, int textHeight, int checkBoxSize, int iconSize);
// Header height: like the row height with the header's text and icon, plus the row spacing.
int ListHeaderHeight(int setting, double dpiFactor, int textHeight, int checkBoxSize, int iconSize,
                     int rowSpacing);
// Row slots the body holds, the last possibly partial: (clientHeight - 2) / pitch rounded up.
int ListVisibleRows(int clientHeight, int pitch);

struct ListBarLayout {
  bool horizontal = false;
  bool vertical = false;
  int horizontalMax = 0;  // five bar units per column
  int verticalMax = 0;    // position p shows row p - 1 at the top
};
// pixelWidths: every column's width in pixels (hidden columns 0 or less).
ListBarLayout ListDecideBars(const std::vector<int>& pixelWidths, int bodyWidth, int rowCount,
                             int visibleRows);

// The top row after bringing row into view: unchanged when the row is in the fully visible range,
// else the row ends up near the bottom of the body.
int ListTopRowToShow(int row, int topRow, int visibleRows, bool horizontalShown);

// First visible column for a horizontal bar position: the ceil(position / 5)-th column of width
// above 0, or the last column when there are fewer.
int ListColumnAtBarPosition(int position, const std::vector<int>& pixelWidths);
// The bar position that shows firstColumn first: 5 d - 4 with d the shown columns up to it.
int ListBarPositionForColumn(int firstColumn, const std::vector<int>& pixelWidths);

// Hover over the header at x, the columns laid out from firstColumn: a resize edge within the
// padding of a column edge, else the hovered column.
struct ListHeaderHit {
  int resizeColumn = -1;
  int hoveredColumn = -1;
  bool sizingCursor = false;
};
ListHeaderHit ListHeaderHitTest(int x, int firstColumn, const std::vector<int>& pixelWidths,
                                int padding);

// The progress column's value: the text read as a decimal integer (leading blanks, a sign, digits;
// anything else ends it). Values outside 1..100 draw no bar.
int ListProgressValue(const std::u16string& text);
// Right edge of the bar in a cell from left to cellRight, for value v.
int ListProgressRight(int left, int cellRight, int value);

// Drag selection auto-scroll: the top row after one timer tick with the drag at dragY.
int ListDragTopRow(int dragY, int clientHeight, int topRow, int visibleRows, bool horizontalShown,
                   int rowCount);

// Whether a press at x, y of the body hits the check box of the row slot there.
bool ListHitsRowCheckBox(int x, int y, int pitch, int padding, int checkBoxSize);
