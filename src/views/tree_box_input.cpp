// Input of the tree box: clicks and their zones, hover, double-click, keys, renaming in place and
// dropped files.
#include <algorithm>

#include "controls/ui_helpers.h"
#include "views/tree_box_p.h"

namespace {

// Left edge stored for a row that has no expand or check box; both hit tests below reject it
// before comparing.
constexpr int32_t kNoBox = 0x7FFFFFFF;

// Maps a y coordinate to a drawn row index: with margin 2, rowHeight 18 and rowGap 2, y = 45 gives
// (45 - 2) / 20 = 2. The max keeps a zero row pitch from dividing by zero.
int RowAt(const rg_DorvaneShuXingKuang& tree, int y) {
  return (y - tree.margin) / std::max(1, tree.rowHeight + tree.rowGap);
}
// Rows index drawnItems and the parallel drawnExpandLeft, drawnCheckLeft, drawnTextLeft and
// drawnTextRight arrays, so each lookup by row is checked here first.
bool IsDrawnRow(const rg_DorvaneShuXingKuang& tree, int row) {
  return row >= 0 && row < static_cast<int>(tree.drawnItems.size());
}
size_t At(int row) { return static_cast<size_t>(row); }
// Both edges are excluded, so a click exactly on drawnTextLeft or drawnTextRight misses the text.
bool Inside(int x, int left, int right) { return left != kNoBox && left < x && x < right; }
// A box zone from its left edge; a missing box (0x7FFFFFFF) is never hit.
bool InsideBox(int x, int left, int size) {
  // The sum is formed in 64 bits so a left edge near the int limit plus boxSize cannot overflow.
  return left != kNoBox && left < x && static_cast<int64_t>(x) < static_cast<int64_t>(left) + size;
}

}  // namespace

// A nonzero result from the expanding handlers vetoes the change; callers act only on zero.
int TreeFireExpanding(rg_DorvaneShuXingKuang& tree, int item) {
  return tree.expanding.Raise(tree, item);
}

int TreeFireItemClicked(rg_DorvaneShuXingKuang& tree, int item) {
  return tree.itemClicked.Raise(tree, item);
}

// mouseBusy makes a press that arrives while an earlier press is still being handled return at
// once. renameArmed is cleared so that only this press can arm click-to-rename.
int TreeMouseDown(rg_DorvaneShuXingKuang& tree, int button, int x, int y) {
  if (tree.mouseBusy) return 0;
  tree.mouseBusy = 1;
  tree.renameArmed = 0;
  const int r = RowAt(tree, y);
  tree.hoveredRow = r;
  bool handled = false;
  // Zones are tried in order: expand box, check box, then text. The two boxes react only to button
  // 0, the text to any button.
  if (IsDrawnRow(tree, r)) {
    const int item = tree.drawnItems[At(r)];
    const int expandLeft = tree.drawnExpandLeft[At(r)];
    const int checkLeft = tree.drawnCheckLeft[At(r)];
    if (button == 0 && InsideBox(x, expandLeft, tree.boxSize)) {
      if (!TreeFireExpanding(tree, item)) {
        TreeLocator locator;
        // With toggle true the expand argument is unused, so the press flips the expanded state.
        TreeSetExpanded(tree, item, false, true, locator);
        tree.expanded.Raise(tree, item);
      }
      handled = true;
    } else if (button == 0 && InsideBox(x, checkLeft, tree.boxSize)) {
      if (!tree.checkChanging.Raise(tree, item)) {
        TreeLocator locator;
        // With cycle true the check value is stepped, so the 0 here is ignored.
        TreeSetCheck(tree, item, 0, true, locator, false);
        tree.checkChanged.Raise(tree, item);
      }
      handled = true;
    } else if (Inside(x, tree.drawnTextLeft[At(r)], tree.drawnTextRight[At(r)])) {
      const int old = TreeGetSelection(tree);
      tree.selectedItem = item;
      const int textLeft = tree.drawnTextLeft[At(r)];
      RedrawTree(tree, -1);
      const bool same = old == item;
      // Reason 1 is for button 0 and 3 otherwise. A repeat click on the selected item raises this
      // only with everyClickRaisesSelection, and then with sameItem 1.
      if (!same || tree.everyClickRaisesSelection)
        TreeFireSelectionChanged(tree, item, button == 0 ? 1 : 3, same ? 1 : 0);
      // Arms rename only on a second left click on the selected item, right of its icon. With
      // textLeft 40, iconSize 16 and margin 2, x must exceed 58; TreeMouseUp decides the rest.
      if (same && tree.renameOnSecondClick && x > textLeft + tree.iconSize + tree.margin &&
          button == 0)
        tree.renameArmed = 1;
      if (button == 0)
        TreeFireItemClicked(tree, item);
      else
        tree.itemRightClicked.Raise(tree);
      handled = true;
    }
  }
  // A press outside every zone, or below the drawn rows, reports item -1 and may clear the
  // selection.
  if (!handled) {
    TreeFireItemClicked(tree, -1);
    if (tree.emptyClickClearsSelection) {
      tree.selectedItem = -1;
      RedrawTree(tree, -1);
      TreeFireSelectionChanged(tree, -1, 1, 0);
    }
  }
  tree.mouseBusy = 0;
  return 0;
}

// Second step of click-to-rename: the release must fall on hoveredRow, the row of the press or the
// last move. It then starts renameTimer at 200; any other release disarms.
int TreeMouseUp(rg_DorvaneShuXingKuang& tree, int /*x*/, int y) {
  if (!tree.renameArmed) return 0;
  tree.mouseUpRow = RowAt(tree, y);
  if (tree.mouseUpRow == tree.hoveredRow && IsDrawnRow(tree, tree.mouseUpRow))
    TimerSetInterval(tree.renameTimer, 200);
  else
    tree.renameArmed = 0;
  return 0;
}

// The interval is set back to 0 and renameArmed is consumed, so one arming starts at most one
// edit. A double click on the text in between clears renameArmed, and the tick then does nothing.
int TreeRenameTimerTick(rg_DorvaneShuXingKuang& tree) {
  TimerSetInterval(tree.renameTimer, 0);
  if (!tree.renameArmed) return 0;
  tree.renameArmed = 0;
  if (IsDrawnRow(tree, tree.hoveredRow))
    TreeBeginEdit(tree, TreeGetSelection(tree), tree.hoveredRow);
  return 0;
}

// Hover counts only over an item's text span. reportedHover holds the last item reported, so
// hoverChanged and the underline redraw happen once per change of item, not on every move.
int TreeMouseMove(rg_DorvaneShuXingKuang& tree, int x, int y) {
  const int r = RowAt(tree, y);
  tree.hoveredRow = r;
  if (IsDrawnRow(tree, r) && Inside(x, tree.drawnTextLeft[At(r)], tree.drawnTextRight[At(r)])) {
    const int item = tree.drawnItems[At(r)];
    tree.hoveredItem = item;
    if (item != tree.reportedHover) {
      tree.reportedHover = item;
      if (tree.hoverUnderline) RedrawTree(tree, -1);
      tree.hoverChanged.Raise(tree, item);
      if (At(r) < tree.rowTips.size()) WindowSetTipText(tree.face, tree.rowTips[At(r)]);
    }
    return 0;
  }
  // Off any text the tip is cleared on each move. Leaving an item redraws for the underline but
  // raises no hoverChanged.
  tree.hoveredItem = -1;
  WindowSetTipText(tree.face, u"");
  if (tree.reportedHover != -1) {
    tree.reportedHover = -1;
    if (tree.hoverUnderline) RedrawTree(tree, -1);
  }
  return 0;
}

// Uses the row recorded by the last move or press rather than a y coordinate.
int TreeDoubleClick(rg_DorvaneShuXingKuang& tree, int x) {
  const int r = tree.hoveredRow;
  if (tree.renaming || !IsDrawnRow(tree, r)) return 0;
  const int expandLeft = tree.drawnExpandLeft[At(r)];
  const int checkLeft = tree.drawnCheckLeft[At(r)];
  if (InsideBox(x, expandLeft, tree.boxSize) || InsideBox(x, checkLeft, tree.boxSize) ||
      !Inside(x, tree.drawnTextLeft[At(r)], tree.drawnTextRight[At(r)]))
    return 0;
  // Cancels a click-to-rename armed by the first click of the pair.
  tree.renameArmed = 0;
  const int item = tree.drawnItems[At(r)];
  if (!TreeFireExpanding(tree, item)) {
    TreeLocator locator;
    // State change -2 toggles the expanded state.
    TreeSetItem(tree, item, nullptr, -2, -1, locator, false);
  }
  return 0;
}

int TreeKeyDown(rg_DorvaneShuXingKuang& tree, int key, int modifiers) {
  constexpr int kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kF2 = 113;
  // Alt with Left or Right scrolls the horizontal bar by one. Without Alt the two keys collapse or
  // expand the selected item outright instead of toggling it.
  if ((key == kLeft || key == kRight) && modifiers == kModAlt) {
    if (tree.horizontalBarShown)
      ScrollSetPosition(tree.horizontalBar,
                        tree.horizontalBar.position.load() + (key == kLeft ? -1 : 1));
  } else if (key == kLeft || key == kRight) {
    const int selection = TreeGetSelection(tree);
    if (selection >= 0 && !TreeFireExpanding(tree, selection)) {
      TreeLocator locator;
      TreeSetExpanded(tree, selection, key == kRight, false, locator);
    }
  } else if (key == kUp || key == kDown) {
    {
      std::lock_guard guard(tree.keyLock);
      TreeEnsureVisibleRows(tree);
      // With no rows, or while keyNavigationReady is 0 (it is cleared during an Up or Down), the
      // key returns here and does not reach treeKeyDown.
      if (tree.visibleRowCount == 0 || !tree.keyNavigationReady) return 0;
      tree.keyNavigationReady = 0;
    }
    // Rows are 1-based and wrap: Up on row 1 gives 0, which becomes visibleRowCount. With no
    // selection TreeItemToRow gives 1.
    int row = TreeItemToRow(tree, TreeGetSelection(tree)) + (key == kUp ? -1 : 1);
    if (row < 1) row = tree.visibleRowCount;
    if (row > tree.visibleRowCount) row = 1;
    // TreeSetSelection passes this reason on to selection-changed and then resets it.
    tree.selectionReason = 2;
    const int item = TreeRowToItem(tree, row);
    if (item != -1) TreeSetSelection(tree, item);
    std::lock_guard guard(tree.keyLock);
    tree.keyNavigationReady = 1;
  } else if (key == kF2) {
    const int selection = TreeGetSelection(tree);
    if (selection >= 0) TreeBeginEdit(tree, selection, -1);
  }
  tree.treeKeyDown.Raise(tree, key, modifiers);
  return 0;
}

// A nonzero beforeEdit vetoes the edit and sees the current text. Row -1 means no row is known, so
// the item is first selected or scrolled into view.
int TreeBeginEdit(rg_DorvaneShuXingKuang& tree, int item, int row) {
  TreeLocator locator;
  std::u16string text = TreeGetItemText(tree, item, locator);
  if (tree.beforeEdit.Raise(tree, item, text)) return 0;
  if (row == -1) {
    if (item == TreeGetSelection(tree))
      TreeEnsureVisible(tree, item);
    else
      TreeSetSelection(tree, item);
  }
  const int selection = TreeGetSelection(tree);
  // The editor goes on the row of the selection when that row is drawn, else on the given row.
  // With neither, nothing opens and 0 is returned.
  auto it = std::find(tree.drawnItems.begin(), tree.drawnItems.end(), selection);
  if (selection >= 0 && it != tree.drawnItems.end())
    row = static_cast<int>(it - tree.drawnItems.begin());
  else if (row == -1 || !IsDrawnRow(tree, row))
    return 0;
  tree.renaming = 1;
  WindowSetFontText(tree.renameBox,
                    (tree.fontName.empty() ? std::u16string(u"微软雅黑") : tree.fontName) + u", " +
                        DecimalText(tree.fontSize) + u", 0, 0, 0, 0, 0");
  // With row 3, rowHeight 18, rowGap 2 and margin 2, the box top is 3 * 20 + 2 = 62, the same
  // pitch RowAt divides by.
  const int y = row * (tree.rowHeight + tree.rowGap) + tree.margin;
  const int left = tree.drawnTextLeft[At(row)], right = tree.drawnTextRight[At(row)];
  const int x = tree.faceLeft + left + tree.iconSize + tree.margin - 1;
  // Left 40, right 120, iconSize 16 and margin 2 give 68, with a floor of three text heights. The
  // width is then cut to the client, so x 500 in a client 540 wide leaves 40.
  int width = std::max(right - left - tree.iconSize - tree.margin + 6, 3 * tree.textHeight);
  const int clientWidth = WindowClientWidth(tree);
  if (x + width > clientWidth) width = clientWidth - x;
  WindowMove(tree.renameBox, x, y, width, tree.rowHeight);
  WinControlSetText(tree.renameBox, text);
  // Read back from the box, so that editDone compares two texts as the box holds them.
  tree.renameOldText = WinControlGetText(tree.renameBox);
  tree.renameItem = item;
  WindowSetVisible(tree.renameBox, true);
  EditSelectAll(tree.renameBox);
  WindowSetFocus(tree.renameBox);
  return 1;
}

int TreeEndEdit(rg_DorvaneShuXingKuang& tree) {
  // Hiding the box first makes a second call return here. A nonzero editDone keeps the old text;
  // renaming is cleared either way.
  if (!WindowIsVisible(tree.renameBox)) return 0;
  WindowSetVisible(tree.renameBox, false);
  const std::u16string newText = WinControlGetText(tree.renameBox);
  const int item = tree.renameItem;
  if (!tree.editDone.Raise(tree, item, tree.renameOldText, newText)) {
    TreeLocator locator;
    TreeSetItem(tree, item, &newText, -1, -1, locator, false);
  }
  tree.renaming = 0;
  return 0;
}

void TreeOnFileDropped(rg_DorvaneShuXingKuang& tree, int count, int index,
                       const std::u16string& path) {
  // One path arrives per call, with index counting up to count. Index 0 starts a new list, and the
  // last path raises filesDropped once with all the paths.
  if (index == 0) tree.droppedPaths.clear();
  tree.droppedPaths.push_back(path);
  if (index + 1 == count) tree.filesDropped.Raise(tree, tree.droppedPaths);
}
