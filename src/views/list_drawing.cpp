// Layout, header, row drawing and scrolling of the super list box; UI thread only.
#include <algorithm>

#include "controls/text_measure.h"
#include "controls/ui_helpers.h"
#include "foundation/file_helpers.h"
#include "platform/core/runtime.h"
#include "views/list_metrics.h"
#include "views/list_view_p.h"

using View = rg_DorvaneChaoLieKuang::View;

namespace {
// 0.3 times the padding, truncated: a padding of 10 gives 3, and a padding of 3 gives 0.
int ThirdOfPadding(const rg_DorvaneChaoLieKuang& list) {
  return static_cast<int>(0.3 * list.cellPadding);
}

// The text a cell shows in room pixels: its own, or cut with "..", as FitTextWithEllipsis gives
// it; kept per cell for the next redraw.
const View::FittedCell& FitCell(View& v, int row, int column, std::u16string_view source,
                                int room, bool bold, int fontSize) {
  // The key puts the row in the high 32 bits and the column in the low 32 bits, so row 2, column 5
  // gives 0x0000000200000005.
  View::FittedCell& fit =
      v.fitted[(static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) |
               static_cast<uint32_t>(column)];
  // A cached fit is reused only when room, weight and source text all match and the source is not
  // empty. The font size is not part of the test, so ListApplyRowFont clears the cache whenever
  // the font changes.
  if (fit.room == room && fit.bold == bold && fit.source == source && !fit.source.empty())
    return fit;
  fit.source.assign(source);
  fit.room = room;
  fit.bold = bold;
  fit.text = fit.source;
  fit.cut = fit.text.empty() ? 0
                             : FitTextWithEllipsis(v.drawing, fit.text, room, v.ellipsisWidth,
                                                   fontSize);
  return fit;
}

// Drawing and body start one pixel above the header's bottom edge, so their top border lies on the
// header's last line. The visible row count is recomputed from the new height.
void MoveBody(View& v, int headerHeight) {
  int width = WindowClientWidth(v.box), height = WindowClientHeight(v.box);
  WindowMoveIfChanged(v.drawing, 0, headerHeight - 1, width, height - headerHeight);
  WindowMoveIfChanged(v.body, 0, headerHeight - 1, width, height - headerHeight);
  v.visibleRows = ListVisibleRows(WindowClientHeight(v.drawing), v.Pitch());
}
}  // namespace

// Sets the row font and measures ".." and "A" with it. The fit cache is cleared because old widths
// no longer hold. Row height comes from the setting, the DPI, the text height, the check box size
// and the icon size.
void ListApplyRowFont(rg_DorvaneChaoLieKuang& list) {
  View& v = list.view();
  std::u16string fontText = ListRowFontText(list, false);
  FontFromText(v.font, fontText);
  PainterSetFontText(v.drawing, fontText);
  v.ellipsisWidth = PainterMeasureText(v.drawing, u"..").width;
  v.textHeight = PainterMeasureText(v.drawing, u"A").height;
  v.fitted.clear();
  v.rowHeightPx =
      ListRowHeight(list.rowHeight, v.dpi, v.textHeight, list.checkBoxSize, v.rowIconSize);
  v.visibleRows = ListVisibleRows(WindowClientHeight(v.drawing), v.Pitch());
  PainterSetBackColor(v.drawing, list.backColor);
}

// Does nothing before the windows exist or while the client area has zero width or height. The
// header keeps its height, but at least 1 px.
void ListOnResize(rg_DorvaneChaoLieKuang& list) {
  View& v = list.view();
  if (!list.HasWindow() || !v.header.HasWindow()) return;
  int width = WindowClientWidth(list), height = WindowClientHeight(list);
  if (width == 0 || height == 0) return;
  WindowMoveIfChanged(v.header, 0, 0, width, std::max(1, WindowOuterHeight(v.header)));
  MoveBody(v, WindowOuterHeight(v.header));
  ListApplyRowFont(list);
  ListLayoutHeader(list, 0);
}

// State 0 draws an empty box, 1 a filled inner square inset by 2 px, and 2 a triangle; any other
// state draws nothing.
void ListDrawCheckBox(rg_painter& painter, int x, int y, int size, int state) {
  if (state > 2 || state < 0) return;
  PainterSetPen(painter, 0xFF0000);
  PainterSetBrush(painter, 0xFFFFFF);
  PainterDrawRect(painter, x, y, x + size, y + size);
  if (state == 0) return;
  PainterSetPen(painter, 0xFFFFFF);
  PainterSetBrush(painter, 0x0000FF);
  if (state == 1) {
    PainterDrawRect(painter, x + 2, y + 2, x + size - 2, y + size - 2);
  } else {
    PainterDrawPolygon(painter,
                       {{x + 2, y + 1}, {x + 2, y + size - 3}, {x + size - 2, y + size - 3}});
  }
}

// Draws the header from firstVisibleColumn and rebuilds visibleColumns and visibleRights, which
// ListRedrawRowsNow uses for cell bounds, so the header layout must come before row drawing. A
// nonzero noRows skips the row redraw.
void ListLayoutHeaderNow(rg_DorvaneChaoLieKuang& list, int noRows) {
  View& v = list.view();
  if (!v.header.HasWindow()) return;
  rg_painter& h = v.header;
  PainterSetTextColor(h, list.headerTextColor);
  std::u16string fontText =
      list.headerFontName + u", " + DecimalText(list.headerFontSize) + u", 0, 0, 0, 0, 0";
  PainterSetFontText(h, fontText);
  int a = PainterMeasureText(h, u"A").height;
  int height = ListHeaderHeight(list.headerHeight, v.dpi, a, list.checkBoxSize, v.headerIconSize,
                                list.rowSpacing);
  int width = WindowClientWidth(list);
  // A header height change also moves the body under it.
  if (WindowOuterHeight(h) != height) {
    WindowMove(h, 0, 0, width, height);
    MoveBody(v, height);
  }
  WindowSetRedraw(h, false);
  PainterSetBackColor(h, 0xFFFFFF);
  PainterClear(h);
  v.visibleColumns.clear();
  v.visibleRights.clear();
  int clientWidth = WindowClientWidth(h), clientHeight = WindowClientHeight(h);
  int pad = list.cellPadding;
  int ellipsis = PainterMeasureText(h, u"..").width;
  std::vector<rg_DorvaneChaoLieKuangBiaoTouLie> columns = list.store().Columns();
  int x = 0;
  for (int c = std::max(0, v.firstVisibleColumn);
       c < static_cast<int>(columns.size()) && x < clientWidth; ++c) {
    const rg_DorvaneChaoLieKuangBiaoTouLie& column = columns[static_cast<size_t>(c)];
    PainterSetPen(h, list.borderColor);
    int32_t brush = list.headerCellColor;
    // The hovered column is white while IsKeyDown(1) holds, and the hover color otherwise.
    if (c == v.hoveredHeaderColumn) brush = IsKeyDown(1) ? 0xFFFFFF : list.headerHoverColor;
    PainterSetBrush(h, brush);
    int right = x + ListColumnPixels(column.width, v.dpi);
    bool clipped = right > clientWidth;
    if (clipped) right = clientWidth;
    v.visibleColumns.push_back(c);
    v.visibleRights.push_back(right);
    // Unclipped cells reach one pixel further, so neighbours share one border line; a clipped last
    // cell stops at the client width.
    PainterDrawRect(h, x, 0, clipped ? right : right + 1, height);
    int cx = x + pad;
    if (list.checkBoxes && list.headerCheckBox && c == 0) {
      cx += ThirdOfPadding(list);
      // The box is drawn only if it fits. With pad 10 and size 16, a column from 0 to 30 gives cx
      // = 13 and room 30 - 5 - 13 = 12, so no box is drawn.
      if (right - pad / 2 - cx >= list.checkBoxSize) {
        ListDrawCheckBox(h, cx, (clientHeight - list.checkBoxSize) / 2, list.checkBoxSize,
                         list.headerCheckState);
        cx += pad + list.checkBoxSize + ThirdOfPadding(list);
      }
    }
    if (column.headerIcon >= 0 && column.headerIcon < static_cast<int>(v.headerIcons.size()) &&
        right - pad / 2 - cx >= v.headerIconSize) {
      const rg_WeiTuDuiXiangLei& icon = v.headerIcons[static_cast<size_t>(column.headerIcon)];
      PainterDrawPicture(h, icon, cx, (clientHeight - icon.Height()) / 2, 0, 0,
                         v.headerIconModes[static_cast<size_t>(column.headerIcon)]);
      cx += pad + v.headerIconSize;
    }
    std::u16string caption = column.caption;
    FitTextWithEllipsis(h, caption, right - pad / 2 - cx, ellipsis, list.headerFontSize);
    if (!caption.empty()) PainterPrintText(h, cx, (clientHeight - a + 1) / 2, caption);
    x = right;
  }
  // Space right of the last column is filled with headerRestColor.
  if (x < clientWidth) {
    PainterSetPen(h, list.borderColor);
    PainterSetBrush(h, list.headerRestColor);
    PainterDrawRect(h, x, 0, clientWidth, height);
  }
  WindowSetRedraw(h, true);
  WindowInvalidate(h);
  if (!noRows) RedrawRows(list, -1, -1, 0, 0, 0);
}

// A row or column of -1 means all. A full redraw happens only when the column is -1 and neither
// selectionOnly nor rowOnly is set; a row or column out of view returns early.
void ListRedrawRowsNow(rg_DorvaneChaoLieKuang& list, const ListRedrawRequest& q) {
  View& v = list.view();
  if (!v.drawing.HasWindow()) return;
  const int a = q.row, b = q.column;
  if (b != -1 && !v.visibleColumns.empty() &&
      (b < v.visibleColumns.front() || b > v.visibleColumns.back()))
    return;
  const int visible = v.visibleRows;
  // For a row outside the view, at most the scroll bars are updated.
  if (a != -1 && (a < v.topRow || a > v.topRow + visible - 1)) {
    if (q.updateBars) ListUpdateScrollBars(list);
    return;
  }
  // A back color that differs from list.backColor means the setting changed, so ListApplyRowFont
  // reapplies it along with the font.
  if (PainterGetBackColor(v.drawing) != list.backColor) ListApplyRowFont(list);
  rg_painter& d = v.drawing;
  const bool full = b == -1 && !q.selectionOnly && !q.rowOnly;
  const int width = WindowClientWidth(d), height = WindowClientHeight(d);
  const int pitch = v.Pitch();
  const int pad = list.cellPadding;
  const int top = v.topRow;
  v.currentFlags = list.store().SelectionFlags(top, visible);
  // One consistent copy of the rows in view: workers may change them meanwhile.
  const bool oneRow = a != -1 && (b != -1 || q.rowOnly);
  // A single row is copied for one cell or rowOnly; otherwise every visible row from top is
  // copied.
  std::vector<ListRow> rows = list.store().CopyRows(oneRow ? a : top, oneRow ? 1 : visible);
  const int firstCopied = oneRow ? a : top;
  const int rowCount = list.store().RowCount();
  std::vector<rg_DorvaneChaoLieKuangBiaoTouLie> columns = list.store().Columns();
  const int lastRight = v.visibleRights.empty() ? width : v.visibleRights.back();
  // Keeps a right edge inside the drawing: with width 500, a right edge of 500 becomes 499.
  auto clipRight = [&](int r) { return r >= width ? width - 1 : r; };

  if (full) {
    PainterClear(d);
    PainterSetPen(d, list.borderColor);
    PainterSetBrush(d, 0, 0);
    PainterDrawRect(d, 0, 0, width, height);
    PainterSetBrush(d, 0, 1);
    for (int i = 0; i < visible; ++i) {
      if (top + i < rowCount && v.currentFlags[static_cast<size_t>(i)])
        PainterFillRect(d, 1, pitch * i + 1, clipRight(lastRight), pitch * (i + 1),
                        list.selectedBackColor);
      PainterSetPen(d, list.gridColor);
      PainterDrawLine(d, 1, pitch * (i + 1), width - 1, pitch * (i + 1));
    }
    for (size_t j = 0; j < v.visibleColumns.size(); ++j) {
      int c = v.visibleColumns[j];
      int x = v.visibleRights[j];
      if (static_cast<size_t>(c) < columns.size() && columns[static_cast<size_t>(c)].width > 0 &&
          x < width) {
        PainterSetPen(d, list.gridColor);
        PainterDrawLine(d, x, 1, x, height - 1);
      }
    }
  }

  bool boldInUse = false;
  int drawnTop = height, drawnBottom = 0;  // the band of slots drawn, for the copy to the body
  // A selection-only redraw skips unchanged rows only if top has not moved since the last drawing
  // and earlier flags exist; otherwise every row is drawn.
  const bool selectionOnly = q.selectionOnly && top == v.lastDrawnTop && !v.previousFlags.empty();
  for (int i = 0; i < visible; ++i) {
    const int r = top + i;
    if (r >= rowCount) break;
    if (b == -1) {
      if (q.rowOnly && r != a) continue;
      if (selectionOnly && static_cast<size_t>(i) < v.previousFlags.size() &&
          v.currentFlags[static_cast<size_t>(i)] == v.previousFlags[static_cast<size_t>(i)])
        continue;
    } else {
      // In single-cell mode the loop stops once it passes row a.
      if (a < r) break;
      if (r != a) continue;
    }
    // Rows are indexed from the first copied row; slots past the end of the copy, such as rows
    // removed meanwhile, are skipped.
    int copyIndex = r - firstCopied;
    if (copyIndex < 0 || copyIndex >= static_cast<int>(rows.size())) continue;
    const ListRow& row = rows[static_cast<size_t>(copyIndex)];
    const bool selected = v.currentFlags[static_cast<size_t>(i)];
    const int slotTop = pitch * i + 1, slotBottom = pitch * (i + 1);
    drawnTop = std::min(drawnTop, slotTop);
    drawnBottom = std::max(drawnBottom, slotBottom);
    int left = 0;
    for (size_t j = 0; j < v.visibleColumns.size(); ++j) {
      const int c = v.visibleColumns[j];
      const int right = v.visibleRights[j];
      // The column list of the last header layout; a copy may have replaced the columns since.
      if (static_cast<size_t>(c) >= columns.size()) break;
      const bool shownColumn = columns[static_cast<size_t>(c)].width > 0;
      const ListCell* cell =
          static_cast<size_t>(c) < row.cells.size() ? &row.cells[static_cast<size_t>(c)] : nullptr;
      const int32_t bg = cell ? cell->backColor : -1;
      // In single-cell mode, columns before b only advance left, and the loop stops after b.
      if (b != -1 && !q.selectionOnly && !q.rowOnly) {
        if (b < c) break;
        if (c != b) {
          left = right;
          continue;
        }
      }
      // A partial redraw repaints the background itself; a full one already cleared and filled it.
      if (!full && shownColumn && (bg == -1 || selected))
        PainterFillRect(d, left + 1, slotTop, clipRight(right), slotBottom,
                        selected ? list.selectedBackColor : list.backColor);
      int x = left + pad;
      bool bold = false;
      int icon = -1;
      if (c == 0) {
        if (!v.rowIcons.empty())
          icon = selected && row.selectedIcon != -1 ? row.selectedIcon : row.data;
        bold = row.bold == 1;
        if (list.checkBoxes && row.check >= 0 && row.check <= 2) {
          x += ThirdOfPadding(list);
          if (right - pad / 2 - x >= list.checkBoxSize) {
            ListDrawCheckBox(d, x, slotTop + (pitch - list.checkBoxSize) / 2, list.checkBoxSize,
                             row.check);
            x += pad + list.checkBoxSize + ThirdOfPadding(list);
          }
        }
        if (icon >= 0 && icon < static_cast<int>(v.rowIcons.size()) &&
            right - pad / 2 - x >= v.rowIconSize) {
          const rg_WeiTuDuiXiangLei& picture = v.rowIcons[static_cast<size_t>(icon)];
          PainterDrawPicture(d, picture, x, slotTop + (pitch - picture.Height()) / 2, 0, 0,
                             v.rowIconModes[static_cast<size_t>(icon)]);
          // firstTextX is set once, from the first row whose icon fits.
          if (v.firstTextX == -1) v.firstTextX = x + pad + v.rowIconSize;
          x += pad + v.rowIconSize;
        }
      }
      // The text shown is the cell text up to its first NUL.
      const std::u16string_view fullText =
          cell ? std::u16string_view(cell->text).substr(0, cell->text.find(u'\0'))
               : std::u16string_view();
      // The font is changed only when the weight differs from the weight in use.
      if (bold != boldInUse) {
        PainterSetFontText(d, ListRowFontText(list, bold));
        boldInUse = bold;
      }
      const View::FittedCell& fit =
          FitCell(v, r, c, fullText, right - pad / 2 - x, bold, list.rowFontSize);
      const std::u16string& text = fit.text;
      const int cut = fit.cut;
      // For each slot and visible column, this keeps the first 1000 characters of a text that was
      // cut, and empty when the text fits.
      std::u16string& cutText = v.cutTexts[MakeLong(i, static_cast<int>(j))];
      if (!cut)
        cutText.clear();
      else if (std::u16string_view(cutText) != fullText.substr(0, 1000))
        cutText.assign(fullText.substr(0, 1000));
      if (!selected && bg != -1 && shownColumn)
        PainterFillRect(d, left + 1, slotTop, clipRight(right), slotBottom, bg);
      // A progress value from 1 to 100, read from the cell text, draws a bar from left + 1 to
      // ListProgressRight and stores its rectangle in progressRect.
      if (c == list.progressColumn) {
        int value = ListProgressValue(fit.source);
        if (value >= 1 && value <= 100) {
          int cellRight = std::min(right, width);
          v.progressRect = {left + 1, slotTop, ListProgressRight(left, cellRight, value),
                            slotBottom};
          PainterFillRect(d, v.progressRect[0], v.progressRect[1], v.progressRect[2],
                          v.progressRect[3], list.progressColor);
        }
      }
      if (!text.empty()) {
        int32_t color = list.textColor;
        if (cell && cell->textColor != -1) color = cell->textColor;
        // The text color is the list's color, then the cell's own color, then the selected color,
        // with later ones taking precedence when set.
        if (selected && list.selectedTextColor != -1) color = list.selectedTextColor;
        PainterSetTextColor(d, color);
        PainterPrintText(d, x, slotTop + (pitch - v.textHeight + 1) / 2, text);
      }
      left = right;
    }
  }
  if (boldInUse) PainterSetFontText(d, ListRowFontText(list, false));
  // Cells scrolled out of view are forgotten once they outnumber the ones in view.
  if (v.fitted.size() > 2 * static_cast<size_t>(visible + 1) * (v.visibleColumns.size() + 1)) {
    std::erase_if(v.fitted, [&](const auto& entry) {
      const int row = static_cast<int>(entry.first >> 32);
      return row < top || row >= top + visible;
    });
  }
  // These feed the next selection-only redraw.
  v.lastDrawnTop = top;
  v.previousFlags = v.currentFlags;
  if (full || q.updateBars) ListUpdateScrollBars(list);
  // A full drawing goes to the body whole; a partial one only with the slots it drew.
  if (full)
    PainterCopyTo(d, v.body);
  else if (drawnTop < drawnBottom)
    PainterCopyRectTo(d, v.body, 0, drawnTop, width, drawnBottom);
}

// ListDecideBars chooses which bars to show. Each bar is shortened when the other one is shown, a
// hidden bar goes back to position 1, the margins fill the areas beside the bars, and visibility
// changes only when it differs.
void ListUpdateScrollBars(rg_DorvaneChaoLieKuang& list) {
  View& v = list.view();
  if (!v.drawing.HasWindow()) return;
  int boxWidth = WindowClientWidth(list), boxHeight = WindowClientHeight(list);
  int rowCount = list.store().RowCount();
  std::vector<int> widths = ListPixelWidths(list);
  ListBarLayout bars =
      ListDecideBars(widths, WindowClientWidth(v.drawing), rowCount, v.visibleRows.load());
  WinControl& hw = v.horizontalBar.Window();
  WinControl& vw = v.verticalBar.Window();
  int hHeight = WindowOuterHeight(hw), vWidth = WindowOuterWidth(vw);
  int drawingTop = WindowTop(v.drawing);
  WindowMoveIfChanged(hw, 2, boxHeight - hHeight - 3, boxWidth - (bars.vertical ? vWidth : 0) - 4,
                      hHeight);
  WindowMoveIfChanged(vw, boxWidth - vWidth - 2, drawingTop + 2, vWidth,
                      boxHeight - (bars.horizontal ? hHeight : 0) - drawingTop - 5);
  v.horizontalShown = bars.horizontal;
  v.verticalShown = bars.vertical;
  if (bars.horizontal) {
    if (v.horizontalBar.Range() != bars.horizontalMax) v.horizontalBar.SetRange(bars.horizontalMax);
  } else {
    v.horizontalBar.SetPosition(1);
  }
  if (bars.vertical) {
    v.verticalBar.SetContentSize(rowCount);
    if (v.verticalBar.Range() != bars.verticalMax) v.verticalBar.SetRange(bars.verticalMax);
  } else {
    v.verticalBar.SetPosition(1);
  }
  if (bars.vertical)
    WindowMoveIfChanged(v.marginBesideVertical, WindowLeft(vw), WindowTop(vw), vWidth + 1,
                        boxHeight - WindowTop(vw) - 2);
  if (bars.horizontal)
    WindowMoveIfChanged(v.marginBesideHorizontal, WindowLeft(hw), WindowTop(hw),
                        boxWidth - WindowLeft(hw) - 1, hHeight + 1);
  if (WindowIsVisible(vw) != bars.vertical) {
    WindowSetVisible(vw, bars.vertical);
    WindowSetVisible(v.marginBesideVertical, bars.vertical);
  }
  if (WindowIsVisible(hw) != bars.horizontal) {
    WindowSetVisible(hw, bars.horizontal);
    WindowSetVisible(v.marginBesideHorizontal, bars.horizontal);
  }
}

// Bar positions count from 1: vertical position p gives topRow p - 1, never below 0. A horizontal
// move relays the header, which redraws the rows.
void ListOnScroll(rg_DorvaneChaoLieKuang& list, bool verticalBar, int position) {
  View& v = list.view();
  if (verticalBar) {
    v.topRow = std::max(0, position - 1);
    RedrawRows(list, -1, -1, 0, 0, 0);
    v.hoverStale = 1;
    return;
  }
  v.firstVisibleColumn = ListColumnAtBarPosition(position, ListPixelWidths(list));
  ListLayoutHeader(list, 0);
}

// Wheel steps go to the vertical bar; topRow is not changed here.
void ListOnWheel(rg_DorvaneChaoLieKuang& list, int steps) { list.view().verticalBar.Wheel(steps); }

// Returns true only when it moved a shown bar to topRow + 1.
bool ListSyncVerticalBar(rg_DorvaneChaoLieKuang& list) {
  View& v = list.view();
  if (!v.verticalShown || v.verticalBar.Position() == v.topRow + 1) return false;
  v.verticalBar.SetPosition(v.topRow + 1);
  return true;
}

// A row out of range leaves topRow as it is. A column before the view becomes the first visible
// one; one past it shifts the view. For example, if columns 2 to 4 are visible and column 6 is
// wanted, firstVisibleColumn grows by 2. pump lets pending messages run first.
void ListEnsureVisibleNow(rg_DorvaneChaoLieKuang& list, int row, int column, bool pump) {
  View& v = list.view();
  int rowCount = list.store().RowCount();
  if (row >= 0 && row < rowCount)
    v.topRow = ListTopRowToShow(row, v.topRow, v.visibleRows, v.horizontalShown);
  if (pump) PumpMessages();
  int columnCount = list.store().ColumnCount();
  if (column >= 0 && column < columnCount) {
    if (column < v.firstVisibleColumn)
      v.firstVisibleColumn = column;
    else if (!v.visibleColumns.empty() && column > v.visibleColumns.back())
      v.firstVisibleColumn += column - v.visibleColumns.back();
    int position = ListBarPositionForColumn(v.firstVisibleColumn, ListPixelWidths(list));
    // Setting a different position moves the bar; otherwise the header is laid out here directly.
    if (v.horizontalShown && v.horizontalBar.Position() != position)
      v.horizontalBar.SetPosition(position);
    else
      ListLayoutHeader(list, 0);
    ListSyncVerticalBar(list);
    return;
  }
  ListUpdateScrollBars(list);
  // If the vertical bar did not move, the rows are redrawn here instead.
  if (!ListSyncVerticalBar(list)) RedrawRows(list, row, -1, 1, 0, 0);
}
