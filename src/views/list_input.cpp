// Mouse, keyboard, timers and in-place editing of the super list box; UI thread only.
#include <algorithm>

#include "controls/ui_helpers.h"
#include "foundation/file_helpers.h"
#include "platform/cursors.h"
#include "platform/core/desktop.h"
#include "platform/core/runtime.h"
#include "views/list_metrics.h"
#include "views/list_view_p.h"

using View = rg_DorvaneChaoLieKuang::View;

namespace {
// Virtual-key codes, compared with the key arguments of the key-down handlers and with IsKeyDown.
enum : int { kKeyEnter = 13, kKeySpace = 32, kKeyUp = 38, kKeyDown = 40, kKeyA = 65, kKeyF2 = 113 };
enum : int { kVkLeftButton = 1, kVkShift = 16, kVkCtrl = 17 };

bool IsRow(const rg_DorvaneChaoLieKuang& list, int row) {
  return row >= 0 && row < list.store().RowCount();
}

// Called before every selection change, so the store follows multipleSelection even if the flag
// changed since the last event.
void SyncSelectionMode(rg_DorvaneChaoLieKuang& list) {
  list.store().SetMultiple(list.multipleSelection != 0);
}

// With pitch 20 and topRow 5, y 45 gives row 7. The result may lie past the last row, so callers
// check it with IsRow. Integer division truncates toward zero, so y from -19 to -1 still maps to
// topRow.
int RowAt(const View& v, int y) {
  int pitch = v.Pitch();
  return pitch > 0 ? y / pitch + v.topRow : -1;
}

// Press on the body; extra -1 when it comes from a right press.
void BodyLeftDown(rg_DorvaneChaoLieKuang& list, int x, int y, int extra) {
  View& v = list.view();
  ListRowStore& store = list.store();
  // ListOnDoubleClick accepts a double click only within 999 ms of this press.
  v.lastPressTick = TickCount64();
  int r = RowAt(v, y);
  // The anchor keeps the raw row, even past the end. DragTick later turns screen movement into
  // body y from the press cursor y and dragPressY.
  v.dragAnchorRow = v.dragRow = r;
  v.dragPressCursorY = CursorScreenPos().y;
  v.dragPressY = y;
  if (!IsRow(list, r)) r = -1;
  // The check box is hit-tested only for left presses, when column 0 is the first visible column,
  // and when the row's check state is not 3. A hit changes the check and returns before any
  // selection change or RowClicked.
  if (extra != -1 && list.checkBoxes && v.firstVisibleColumn == 0 && r != -1 &&
      store.RowCheck(r) != 3 &&
      ListHitsRowCheckBox(x, y, v.Pitch(), list.cellPadding, list.checkBoxSize)) {
    ListSetRowCheck(list, r, -1, 0);
    list.RowCheckClicked.Raise(list, r, store.RowCheck(r));
    return;
  }
  // Release handlers compare pressedCell with the hovered cell. The pressed flag lets the next
  // mouse move start the drag timer.
  v.pressedCell = v.hovered;
  v.pressed = 1;
  bool ctrl = IsKeyDown(kVkCtrl), shift = IsKeyDown(kVkShift);
  if (r != -1) {
    if (!list.multipleSelection) {
      store.SetSelectedRow(r);
    } else {
      // The current selected row is the Shift anchor. Without Ctrl the selection is cleared first.
      // A Shift press on another row selects the range between it and the anchor; any other press
      // adds the row.
      int anchor = store.SelectedRow();
      if (!ctrl) store.ClearSelection();
      if (r != anchor && shift)
        store.SelectRange(r, anchor);
      else
        store.AddToSelection(r, ctrl);
    }
  } else if (list.clearSelectionOnEmptyClick) {
    // An empty-area press deselects in single mode. In multiple mode it clears the selection
    // unless Ctrl is held.
    if (!list.multipleSelection)
      store.SetSelectedRow(-1);
    else if (!ctrl)
      store.ClearSelection();
  }
  RedrawRows(list, -1, -1, 0, 1, 0);
  // The row may be -1. Kind 3 marks a right press and 1 a left press; keyboard moves report 2.
  list.RowClicked.Raise(list, r, extra == -1 ? 3 : 1);
}

void HeaderLeftDown(rg_DorvaneChaoLieKuang& list, int x, int y, int bits) {
  View& v = list.view();
  // HeaderHoverTick sets resizeColumn near a column edge. The DPI-scaled start width and cursor x
  // anchor ResizeTick, which the 20 ms timer runs until the button is released. A negative stored
  // width starts from 0.
  if (v.resizeColumn != -1) {
    v.resizeStartX = CursorScreenPos().x;
    int32_t width = ListGetColumnWidth(list, v.resizeColumn);
    v.resizeStartWidth = width < 0 ? 0 : ScaleByDpi(width);
    v.lastCursorX = v.resizeStartX;
    TimerSetInterval(v.resizeTimer, 20);
    return;
  }
  int size = list.checkBoxSize, pad = list.cellPadding;
  // The box is centred in the header plus one pixel: header 24 and box 13 give a top of 6.
  int boxTop = (WindowClientHeight(v.header) - size) / 2 + 1;
  if (list.checkBoxes && list.headerCheckBox && v.firstVisibleColumn == 0 && x >= pad &&
      x < pad + size && y >= boxTop && y < boxTop + size) {
    // Any modifier state other than exactly Ctrl advances the header state and applies it to all
    // rows. Ctrl alone passes -1 to SetAllChecks instead.
    if (bits != kModCtrl) {
      list.headerCheckState = ListAdvanceCheck(list.headerCheckState, list.checkMode);
      list.store().SetAllChecks(list.headerCheckState, list.checkMode);
    } else {
      list.store().SetAllChecks(-1, list.checkMode);
    }
    ListLayoutHeader(list, 0);
    return;
  }
  ListLayoutHeader(list, 0);
  if (v.hoveredHeaderColumn != -1) list.HeaderClicked.Raise(list, v.hoveredHeaderColumn);
}

void ListOnLeftDown(rg_DorvaneChaoLieKuang& list, WinControl& source, int x, int y, int bits) {
  SyncSelectionMode(list);
  View& v = list.view();
  // Only the header and the body react. Presses on the margins or the drawing area are ignored.
  if (&source == &v.header) HeaderLeftDown(list, x, y, bits);
  if (&source == &v.body) BodyLeftDown(list, x, y, 0);
}

void ListOnRightUp(rg_DorvaneChaoLieKuang& list, WinControl& source) {
  View& v = list.view();
  // lastClicked is set only when press and release hit the same cell. Otherwise it is reset, so
  // the next left click cannot start an edit.
  if (&source == &v.body)
    v.lastClicked = v.pressedCell == v.hovered ? v.pressedCell : ListCellRef{-1, -1};
}

void ListOnLeftUp(rg_DorvaneChaoLieKuang& list, WinControl& source, int x) {
  View& v = list.view();
  if (&source == &v.header) {
    // Releasing after a column resize leaves the header layout to the resize.
    if (v.resizeColumn == -1) ListLayoutHeader(list, 0);
    return;
  }
  if (&source != &v.body) return;
  // Releasing on a cell other than the pressed one cancels the pending click-to-edit.
  if (!(v.pressedCell == v.hovered)) {
    v.lastClicked = ListCellRef{-1, -1};
    return;
  }
  // Editing needs two separate clicks on the same cell: the first release stores lastClicked, and
  // the second starts the edit with how 1.
  if (list.clickToEdit && v.pressedCell == v.lastClicked) {
    const ListCellRef cell = v.pressedCell;
    // A click on the row icon selects without editing.
    bool onIcon = cell.column == 0 && !v.rowIcons.empty() && list.store().RowData(cell.row) != -1 &&
                  (v.firstTextX < 0 || x < v.firstTextX);
    // Keeping the cell lets a following click on its text start editing.
    v.lastClicked = cell;
    if (!onIcon) ListBeginEdit(list, cell.row, cell.column, 1);
    return;
  }
  v.lastClicked = v.pressedCell;
}

int ListOnRightDown(rg_DorvaneChaoLieKuang& list, WinControl& source, int x, int y) {
  View& v = list.view();
  if (&source == &v.body) {
    // The hover cell is refreshed before the press, so the reported row and column match the
    // pointer.
    if (v.hoverStale) {
      v.hoverStale = 0;
      ListTrackHover(list, x, y, true);
    }
    BodyLeftDown(list, x, y, -1);
    // RowRightClicked fires only while a row is selected. A handler result of 1 is passed back
    // through the rightDown binding.
    if (ListGetSelectedRow(list) != -1 &&
        list.RowRightClicked.Raise(list, v.hovered.row, v.hovered.column) == 1)
      return 1;
    return 0;
  }
  if (&source == &v.header && v.hoveredHeaderColumn != -1)
    list.HeaderRightClicked.Raise(list, v.hoveredHeaderColumn);
  return 0;
}

void ListOnDoubleClick(rg_DorvaneChaoLieKuang& list, int x, int y) {
  View& v = list.view();
  // Hit-tested at the click: a pointer that jumped into the list brought no move, so the stored
  // hover cell may still be the one of an earlier visit.
  v.hoverStale = 0;
  ListTrackHover(list, x, y, true);
  if (v.hovered.row != -1 && v.hovered.column != -1 && TickCount64() - v.lastPressTick <= 999)
    list.CellDoubleClicked.Raise(list, v.hovered.row, v.hovered.column);
}

void ListOnMouseMove(rg_DorvaneChaoLieKuang& list, WinControl& source, int x, int y) {
  View& v = list.view();
  if (&source == &v.header) {
    // A header move only starts polling. The header's screen origin is stored so HeaderHoverTick
    // can turn later cursor positions into header coordinates, including after the cursor leaves.
    if (TimerGetInterval(v.hoverTimer) == 0) {
      ScreenPoint cursor = CursorScreenPos();
      v.headerOriginX = cursor.x - x;
      v.headerOriginY = cursor.y - y;
      TimerSetInterval(v.hoverTimer, 20);
    }
    return;
  }
  if (&source != &v.body) return;
  if (v.pressed == 0) {
    ListTrackHover(list, x, y, false);
    return;
  }
  // Only the first move after a press can start the 10 ms drag timer, and only in multiple mode
  // with the left button held.
  v.pressed = 0;
  if (list.multipleSelection && TimerGetInterval(v.dragTimer) == 0 && IsKeyDown(kVkLeftButton))
    TimerSetInterval(v.dragTimer, 10);
}

void HeaderHoverTick(rg_DorvaneChaoLieKuang& list) {
  View& v = list.view();
  ScreenPoint cursor = CursorScreenPos();
  int x = cursor.x - v.headerOriginX, y = cursor.y - v.headerOriginY;
  // Once the cursor leaves the header client area, polling stops and the hover state is cleared.
  if (x < 0 || y < 0 || x >= WindowClientWidth(v.header) || y >= WindowClientHeight(v.header)) {
    TimerSetInterval(v.hoverTimer, 0);
    v.hoveredHeaderColumn = v.lastHoveredHeaderColumn = -1;
    ListLayoutHeader(list, 1);
    return;
  }
  // While a resize runs, resizeColumn is left unchanged.
  if (TimerGetInterval(v.resizeTimer) != 0) return;
  ListHeaderHit hit =
      ListHeaderHitTest(x, v.firstVisibleColumn, ListPixelWidths(list), list.cellPadding);
  WindowSetCursorShape(v.header, hit.sizingCursor ? kCursorSizeWestEast : kCursorArrow);
  v.resizeColumn = hit.resizeColumn;
  v.hoveredHeaderColumn = hit.hoveredColumn;
  // The header is laid out again only when the hovered column changes.
  if (v.hoveredHeaderColumn != v.lastHoveredHeaderColumn) {
    v.lastHoveredHeaderColumn = v.hoveredHeaderColumn;
    ListLayoutHeader(list, 1);
  }
}

void ResizeTick(rg_DorvaneChaoLieKuang& list) {
  View& v = list.view();
  // Releasing the button ends the resize.
  if (!IsKeyDown(kVkLeftButton)) {
    TimerSetInterval(v.resizeTimer, 0);
    return;
  }
  ScreenPoint cursor = CursorScreenPos();
  if (cursor.x == v.lastCursorX) return;
  v.lastCursorX = cursor.x;
  // A start width of 100 at cursor x 500, with the cursor now at 470, gives 70. Moving far left
  // clamps the width at 0.
  int width = std::max(0, v.resizeStartWidth + (cursor.x - v.resizeStartX));
  ListSetColumnWidth(list, v.resizeColumn, width);
}

void DragTick(rg_DorvaneChaoLieKuang& list) {
  View& v = list.view();
  if (!IsKeyDown(kVkLeftButton)) {
    TimerSetInterval(v.dragTimer, 0);
    return;
  }
  ScreenPoint cursor = CursorScreenPos();
  if (cursor.x == v.lastCursorX && cursor.y == v.lastCursorY) return;
  v.lastCursorX = cursor.x;
  v.lastCursorY = cursor.y;
  // For a press at body y 30 with cursor y 400, a cursor now at 460 gives dragY 90.
  v.dragY = v.dragPressY + (cursor.y - v.dragPressCursorY);
  int rowCount = list.store().RowCount();
  v.topRow = ListDragTopRow(v.dragY, WindowClientHeight(v.drawing), v.topRow, v.visibleRows,
                            v.horizontalShown, rowCount);
  int row = RowAt(v, v.dragY);
  // The selection is rewritten from the anchor only when the pointer enters a new row. A redraw
  // happens directly when syncing the bar returns false.
  if (row == v.dragRow) return;
  v.dragRow = row;
  list.store().SelectRange(v.dragAnchorRow, v.dragRow);
  if (!ListSyncVerticalBar(list)) RedrawRows(list, -1, -1, 0, 1, 0);
}

void ListOnTimer(rg_DorvaneChaoLieKuang& list, rg_timer& timer) {
  View& v = list.view();
  if (&timer == &v.hoverTimer) HeaderHoverTick(list);
  if (&timer == &v.resizeTimer) ResizeTick(list);
  if (&timer == &v.dragTimer) DragTick(list);
}

void ListOnKeyDown(rg_DorvaneChaoLieKuang& list, int key, int bits) {
  View& v = list.view();
  ListRowStore& store = list.store();
  // ListKeyDown is raised for every key before any built-in handling.
  list.ListKeyDown.Raise(list, key, bits);
  SyncSelectionMode(list);
  switch (key) {
    case kKeySpace:
      if (list.checkBoxes && list.spaceTogglesChecks) {
        std::vector<int> rows =
            list.multipleSelection ? store.SelectionList() : std::vector<int>{store.SelectedRow()};
        for (int row : rows) ListSetRowCheck(list, row, -1, 0);
      }
      break;
    case kKeyUp:
    case kKeyDown: {
      int current = store.SelectedRow();
      // With no selection (-1), Down moves to row 0 and Up gives -2, which IsRow rejects. Up on
      // row 0 also stops.
      int b = current + (key == kKeyUp ? -1 : 1);
      if (!IsRow(list, b) || b == current) break;
      if (list.multipleSelection)
        store.SelectOnly(b);
      else
        store.SetSelectedRow(b);
      // Moving above the top row makes the new row the top. Every other move goes through
      // ListEnsureVisible.
      if (key == kKeyUp && b < v.topRow) {
        v.topRow = b;
        PumpMessages();
        if (!ListSyncVerticalBar(list)) RedrawRows(list, -1, -1, 0, 1, 0);
      } else {
        ListEnsureVisible(list, b, -1);
      }
      list.RowClicked.Raise(list, b, 2);
      break;
    }
    case kKeyA:
      if (bits == kModCtrl && list.multipleSelection) {
        store.SelectAll();
        RedrawRows(list, -1, -1, 0, 1, 0);
      }
      break;
    case kKeyF2:
      // F2 edits the last clicked cell, not the selected row. ListBeginEdit rejects the -1 cell
      // left after an edit.
      if (store.SelectedRow() != -1)
        ListBeginEdit(list, v.lastClicked.row, v.lastClicked.column, 2);
      break;
    default:
      break;
  }
}
}  // namespace

void ListTrackHover(rg_DorvaneChaoLieKuang& list, int x, int y, bool force) {
  View& v = list.view();
  // Unless forced, repeated events at the same position do nothing.
  if (!force && x == v.lastMouseX && y == v.lastMouseY) return;
  v.lastMouseX = x;
  v.lastMouseY = y;
  int pitch = v.Pitch();
  int slot = pitch > 0 ? y / pitch : 0;
  int r = v.topRow + slot;
  int column = -1;
  if (IsRow(list, r)) {
    // visibleRights holds the right edges of the visible columns, and the first edge greater than
    // x picks the column. With {100,180,300}, x 100 picks index 1, and x 300 or more picks none
    // and clears the tip.
    auto at = std::upper_bound(v.visibleRights.begin(), v.visibleRights.end(), x);
    if (at != v.visibleRights.end()) {
      size_t j = static_cast<size_t>(at - v.visibleRights.begin());
      column = v.visibleColumns[j];
      // The event and the tip text change only when the cell differs from the current hover.
      if (!(ListCellRef{r, column} == v.hovered)) {
        list.HoverCellChanged.Raise(list, r, column);
        WindowSetTipText(v.body, ListCutText(list, slot, static_cast<int>(j)));
      }
    } else {
      WindowSetTipText(v.body, u"");
    }
  } else {
    WindowSetTipText(v.body, u"");
    r = -1;
  }
  v.hovered = ListCellRef{r, column};
}

int ListBeginEdit(rg_DorvaneChaoLieKuang& list, int row, int column, int how) {
  View& v = list.view();
  // The edit is refused when the cell is out of range or a CellEditStarting handler returns
  // non-zero. A handler may redirect it by setting chosen to another valid column.
  if (!IsRow(list, row) || column < 0 || column >= ListGetColumnCount(list)) return 0;
  int chosen = -1;
  if (list.CellEditStarting.Raise(list, row, column, how, chosen) != 0) return 0;
  if (chosen >= 0 && chosen < ListGetColumnCount(list)) column = chosen;
  ListEnsureVisible(list, row, column);
  rg_DorvaneZiTiLei1 font = v.font;
  font.faceName = list.rowFontName;
  font.size = list.rowFontSize;
  WindowSetFontText(v.editBox, FontToText(font));
  int pitch = v.Pitch();
  int y = WindowTop(v.drawing) + (row - v.topRow) * pitch + 1;
  auto position = std::find(v.visibleColumns.begin(), v.visibleColumns.end(), column);
  size_t j = static_cast<size_t>(position - v.visibleColumns.begin());
  int x = 0;
  // The box starts one pixel inside the previous visible column's right edge. It starts at 0 for
  // the first visible column or a column that isn't visible.
  if (position != v.visibleColumns.end() && j > 0) x = v.visibleRights[j - 1] - 1;
  // In column 0 the box starts after the check box and the row icon, when present.
  if (column == 0) {
    if (list.checkBoxes && list.store().RowCheck(row) != 3)
      x += list.cellPadding + list.checkBoxSize;
    if (!v.rowIcons.empty() && list.store().RowData(row) != -1)
      x += list.cellPadding + v.rowIconSize;
  }
  // With rights {100,180} and the column at index 1, the box spans x 99 to 180. The right edge is
  // clamped to the list width, and the width is at least 1.
  int right = position != v.visibleColumns.end() ? v.visibleRights[j] : WindowClientWidth(list);
  right = std::min(right, WindowClientWidth(list));
  std::u16string text = ListGetCell(list, row, column);
  // oldText lets ListEndEdit detect a change.
  v.oldText = text;
  WinControlSetText(v.editBox, text);
  WindowMove(v.editBox, x, y, std::max(1, right - x), pitch);
  WindowSetVisible(v.editBox, true);
  v.editCell = ListCellRef{row, column};
  v.editing = true;
  EditSelectAll(v.editBox);
  WindowSetFocus(v.editBox);
  return 1;
}

void ListEndEdit(rg_DorvaneChaoLieKuang& list) {
  View& v = list.view();
  // Enter hides the box, which also takes its focus away: the second call finds nothing to end.
  if (!v.editing) return;
  v.editing = false;
  WindowSetVisible(v.editBox, false);
  std::u16string text = WinControlGetText(v.editBox);
  // Empty text discards the edit. Changed text is stored only when a CellEditDone handler returns
  // 0.
  if (!text.empty() && text != v.oldText) {
    if (list.CellEditDone.Raise(list, v.editCell.row, v.editCell.column, v.oldText, text) == 0)
      ListSetCell(list, v.editCell.row, v.editCell.column, text);
  }
  // Clearing lastClicked means another edit again needs two clicks.
  v.lastClicked = ListCellRef{-1, -1};
}

void ListBindChildEvents(rg_DorvaneChaoLieKuang& list) {
  View& v = list.view();
  const EventBindingPtr& b = v.binding;
  rg_DorvaneChaoLieKuang* self = &list;
  // Losing focus and pressing Enter both end the edit.
  v.editBox.killFocus.Bind(b, [self](WinControl&) {
    ListEndEdit(*self);
    return 0;
  });
  v.editBox.keyDown.Bind(b, [self](WinControl&, int key, int) {
    if (key == kKeyEnter) ListEndEdit(*self);
    return 0;
  });
  v.verticalBar.positionChanged = [self](int p) { ListOnScroll(*self, true, p); };
  v.horizontalBar.positionChanged = [self](int p) { ListOnScroll(*self, false, p); };
  // The same handlers serve all five painters and dispatch on their source. Only rightDown can
  // return non-zero.
  for (rg_painter* p :
       {&v.marginBesideHorizontal, &v.marginBesideVertical, &v.header, &v.body, &v.drawing}) {
    p->leftDown.Bind(b, [self](WinControl& source, int x, int y, int bits) {
      ListOnLeftDown(*self, source, x, y, bits);
      return 0;
    });
    p->leftUp.Bind(b, [self](WinControl& source, int x, int, int) {
      ListOnLeftUp(*self, source, x);
      return 0;
    });
    p->leftDoubleClick.Bind(b, [self](WinControl&, int x, int y, int) {
      ListOnDoubleClick(*self, x, y);
      return 0;
    });
    p->rightDown.Bind(b, [self](WinControl& source, int x, int y, int) {
      SyncSelectionMode(*self);
      return ListOnRightDown(*self, source, x, y);
    });
    p->rightUp.Bind(b, [self](WinControl& source, int, int, int) {
      ListOnRightUp(*self, source);
      return 0;
    });
    p->mouseMove.Bind(b, [self](WinControl& source, int x, int y, int) {
      ListOnMouseMove(*self, source, x, y);
      return 0;
    });
    p->wheel.Bind(b, [self](WinControl&, int steps, int) {
      ListOnWheel(*self, steps);
      return 0;
    });
    p->keyDown.Bind(b, [self](WinControl&, int key, int bits) {
      ListOnKeyDown(*self, key, bits);
      return 0;
    });
  }
  // The three timers share ListOnTimer, which tells them apart by address.
  for (rg_timer* t : {&v.hoverTimer, &v.resizeTimer, &v.dragTimer}) {
    t->tick.Bind(b, [self](rg_timer& timer) {
      ListOnTimer(*self, timer);
      return 0;
    });
  }
}
