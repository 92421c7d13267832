// Drawing of the tree box: the redraw of the visible rows, tree lines, scroll bars and size
// changes. Only what the client area shows is painted: the canvas is as large as the client area
// and the content is drawn shifted by faceLeft, while canvasWidth keeps the content's width.
#include <algorithm>
#include <cmath>

#include "controls/ui_helpers.h"
#include "platform/core/desktop.h"
#include "platform/dpi.h"
#include "views/tree_box_p.h"

namespace {

// Where a pass draws: the face itself. Its window shows the bitmap only in paint events, which
// run after the pass on this same thread, so it never shows a half-drawn frame; the hidden canvas
// keeps the drawing settings.
rg_painter& Target(rg_DorvaneShuXingKuang& tree) { return tree.face; }

// Marks a drawn row with no expand box or no check box in drawnExpandLeft and drawnCheckLeft, in
// place of a left edge.
constexpr int32_t kNoBox = 0x7FFFFFFF;
// Background of the selected row. Both the full-row band and the text rectangle use it, and it is
// the default handed to selectedBackground.
constexpr int32_t kSelectionColour = 0xC06000;
// Upper bound on canvasWidth, applied in FinishPass however wide the widest row is.
constexpr int kMaxCanvasWidth = 65535;

// Rounds halves away from zero (2.5 gives 3, -2.5 gives -3) to centre boxes, icons and text in a
// row. For example, a row 20 high with a box of 15 gives (20 - 15) * 0.5 = 2.5, which rounds to an
// offset of 3.
int RoundHalfAway(double value) {
  return static_cast<int>(value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5));
}

// Builds the font text handed to the painter, which also serves as the width-cache key: face,
// size, bold flag, 0, underline flag, 0, 0. Bold and plain widths of the same text are therefore
// cached apart; with size 11 and bold it reads "<face>, 11, 1, 0, 0, 0, 0".
std::u16string FontTextOf(const rg_DorvaneShuXingKuang& tree, bool bold, bool underline) {
  std::u16string face = tree.fontName.empty() ? std::u16string(u"微软雅黑") : tree.fontName;
  return face + u", " + DecimalText(tree.fontSize) + (bold ? u", 1" : u", 0") + u", 0" +
         (underline ? u", 1" : u", 0") + u", 0, 0";
}

// The canvas's font, set only when it changes (setting it builds a new font).
struct FontState {
  // The last font text applied to the canvas. It starts empty, so the first Use with any non-empty
  // text sets the font.
  std::u16string current;
  void Use(rg_painter& canvas, const std::u16string& fontText) {
    if (fontText == current) return;
    current = fontText;
    PainterSetFontText(canvas, fontText);
  }
};

// Injected textMetrics answer first and leave the painter's font untouched. Otherwise the font is
// switched on the face (through FontState) before the text is measured.
TextExtent Measure(rg_DorvaneShuXingKuang& tree, FontState& font, const std::u16string& text,
                   const std::u16string& fontText) {
  if (tree.textMetrics) return tree.textMetrics(text, fontText);
  font.Use(Target(tree), fontText);
  return PainterMeasureText(Target(tree), text);
}

// Text widths are asked again on every redraw of the same rows: shaping them once is enough.
int MeasureWidth(rg_DorvaneShuXingKuang& tree, std::unordered_map<std::u16string, int32_t>& cache,
                 FontState& font, const std::u16string& text, const std::u16string& fontText) {
  // With injected metrics the cache is bypassed entirely, so every width is asked of textMetrics.
  if (tree.textMetrics) return tree.textMetrics(text, fontText).width;
  // The key is the font text, a NUL, then the text, so two different pairs cannot run together
  // into the same key while the font text holds no NUL.
  std::u16string key = fontText;
  key.push_back(u'\0');
  key += text;
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  // Once 4096 entries are reached, the whole map is emptied rather than one entry dropped; later
  // widths are then measured afresh.
  if (cache.size() >= 4096) cache.clear();
  int width = Measure(tree, font, text, fontText).width;
  cache.emplace(std::move(key), width);
  return width;
}

// Keeps one painter open on the canvas for a pass's drawing steps.
class CanvasBatch {
 public:
  // The batch opens here and closes once. The destructor also closes it, so a pass that returns
  // early because a request is pending still ends the batch.
  explicit CanvasBatch(rg_painter& canvas) : canvas_(canvas) { PainterBeginBatch(canvas_); }
  ~CanvasBatch() { End(); }
  void End() {
    if (open_) PainterEndBatch(canvas_);
    open_ = false;
  }

 private:
  rg_painter& canvas_;
  bool open_ = true;
};

// Client sizes of the box window itself; the canvas and face are moved to match them on resize.
int ClientWidth(const rg_DorvaneShuXingKuang& tree) { return WindowClientWidth(tree); }
int ClientHeight(const rg_DorvaneShuXingKuang& tree) { return WindowClientHeight(tree); }

// Per drawn row, what the tree lines need.
struct RowGeometry {
  // Content-coordinate x where this row's level starts; the vertical tree line runs at x - margin.
  int x = 0;  // x of the level (content coordinates)
  int level = 0;
  bool box = false;
  // Vertical middle of the row, where the horizontal stub and the sibling links meet.
  int mid = 0;
};

// State of one redraw pass. widths refers to the box's own cache, so widths outlive the pass.
// geometry and texts get one entry per drawn row, parallel to drawnItems.
struct Pass {
  rg_DorvaneShuXingKuang& tree;
  std::unordered_map<std::u16string, int32_t>& widths;
  FontState font;
  std::u16string fonts[4];  // plain, bold, underlined, bold and underlined
  int contentWidth = 0;
  std::vector<RowGeometry> geometry;
  std::vector<std::u16string> texts;
};

// Turns a content x into a face x: with faceLeft -40, content x 100 is drawn at 60.
int Shift(const rg_DorvaneShuXingKuang& tree, int x) { return x + tree.faceLeft; }

// Cases in order: the disabled look (gray, no background); the selection (white on the selection
// colour, optionally from selectedBackground); mode 0 or below (the item's own colour); modes 1 to
// 3 (highlight or dim); above 3 (the box's textColour). A colour or background still -1 at the end
// falls back to the box settings.
void ChooseColours(rg_DorvaneShuXingKuang& tree, int item, int selection, int& colour,
                   int& background, TreeLocator& locator, int selectionParent, int selectionRoot) {
  if (tree.disabledLook) {
    colour = 0x808080;
    background = -1;
    return;
  }
  if (item == selection) {
    colour = 0xFFFFFF;
    background = kSelectionColour;
    if (tree.selectionColourEventOn)
      background = tree.selectedBackground.Raise(tree, item, kSelectionColour);
    return;
  }
  if (tree.colourMode <= 0) {
    colour = TreeGetItemColour(tree, item, locator);
    if (tree.colourEventOn) colour = tree.itemTextColour.Raise(tree, item, colour);
  } else if (tree.colourMode <= 3) {
    // In mode 1 this stays false, so every unselected item gets dimColour.
    bool highlighted = false;
    // Mode 2 highlights the selection's parent (or the selection itself when it has none) and that
    // parent's children.
    if (tree.colourMode == 2) {
      TreeLocator l, range;
      highlighted = selectionParent >= 0 &&
                    (item == selectionParent ||
                     TreeGetParentItem(tree, item, l, range, nullptr) == selectionParent);
    } else if (tree.colourMode == 3) {
      // Mode 3 highlights every item under the same root as the selection, including the root
      // itself.
      TreeLocator l;
      int root = TreeGetRootItem(tree, item, l);
      highlighted = selectionRoot >= 0 && (item == selectionRoot || root == selectionRoot);
    }
    colour = highlighted ? tree.highlightColour : tree.dimColour;
    // Only the highlight colour goes through itemTextColour; dimmed items keep dimColour
    // unchanged.
    if (tree.colourEventOn && colour == tree.highlightColour)
      colour = tree.itemTextColour.Raise(tree, item, colour);
    // highlightColour defaults to -1, so highlighted items then show their own colour.
    if (colour == -1) colour = TreeGetItemColour(tree, item, locator);
  } else {
    colour = -1;
  }
  if (colour == -1) colour = tree.textColour;
  background = TreeGetItemBackColour(tree, item, locator);
  // Items with no back colour of their own use textBackground, which RunPass fixed to the canvas
  // background on the first redraw.
  if (background == -1) background = tree.textBackground;
}

// Draws row i showing item n. False when the item cannot be located.
bool DrawRow(Pass& pass, int i, int n, TreeLocator& locator, int previousItem, int selection,
             int selectionParent, int selectionRoot) {
  // Rows are drawn top to bottom. Each call appends exactly one entry to drawnItems, the four
  // drawn-x arrays, pass.geometry and pass.texts, keeping them parallel; the early false returns
  // happen before any append.
  rg_DorvaneShuXingKuang& tree = pass.tree;
  rg_painter& canvas = Target(tree);
  // For example, with rowHeight 20, rowGap 3 and margin 6, row 2 starts at y = 2 * 23 + 6 = 52.
  const int y = i * (tree.rowHeight + tree.rowGap) + tree.margin;
  // The first row reuses the locator kept for the top item. If there is none it is located from
  // scratch and stored for later redraws.
  if (i == 0) {
    if (tree.topLocator.size() >= 2) {
      locator = tree.topLocator;
    } else {
      locator.clear();
      if (!TreeLocateItem(tree, n, locator, -1)) return false;
      tree.topLocator = locator;
    }
  } else {
    // With the offset index every row is found at once; without it the walk goes on.
    if (TreeItemOffsetsReady(tree) || previousItem < 0) locator.clear();
    if (!TreeLocateItem(tree, n, locator, previousItem)) return false;
  }
  tree.drawnItems.push_back(n);
  const int canvasRight = ClientWidth(tree);
  // The band spans the whole client width, with the pen in the background colour so no outline
  // shows. It extends half the row gap above and below (1 pixel each for a gap of 3).
  if (n == selection && tree.fullRowSelection && !tree.disabledLook) {
    PainterSetPen(canvas, PainterGetBackColor(canvas));
    PainterSetBrush(canvas, kSelectionColour);
    PainterDrawRect(canvas, 0, y - tree.rowGap / 2, canvasRight,
                    y + tree.rowHeight + tree.rowGap / 2);
  }
  // Line breaks are removed so each row shows one line. Texts over 1000 code units are cut to 1000
  // plus "..".
  std::u16string text = TreeGetItemText(tree, n, locator);
  text.erase(
      std::remove_if(text.begin(), text.end(), [](char16_t c) { return c == u'\n' || c == u'\r'; }),
      text.end());
  if (text.size() > 1000) text = text.substr(0, 1000) + u"..";
  const int level = locator[2];
  // For the chosen level, the descendant count comes from the subtree range excluding the item; a
  // count of 0 adds nothing.
  if (level == tree.countLevel) {
    TreeLocator l = locator, range;
    int count = TreeGetSubtreeRange(tree, n, l, range, false);
    if (count > 0) text += u" (" + DecimalText(count) + u")";
  }
  // The handler may rewrite the text. Its width is measured afterwards, so the layout and the
  // tooltip follow the rewritten text.
  if (tree.itemTextEventOn) tree.itemTextDrawing.Raise(tree, n, text);
  // With margin 6, boxSize 15 and no offsets, a level-2 row starts at 2 * 21 + 6 = 48.
  int xLevel = level * (tree.margin + tree.boxSize) + tree.margin + ScaleByDpi(tree.leftOffset);
  if (level == 1) xLevel += ScaleByDpi(tree.level1Indent);
  const int state = TreeGetItemState(tree, n, locator);
  // States 1 and 3 (bold, without or with expanded) draw bold.
  const bool bold = state == 1 || state == 3;
  const bool underline = n == tree.hoveredItem && n != selection && tree.hoverUnderline;
  // The index matches RunPass's fonts: bit 0 means bold, bit 1 means underlined.
  const std::u16string& fontText = pass.fonts[(bold ? 1 : 0) + (underline ? 2 : 0)];
  // Gap before the expand box: margin * 0.8 truncated, so a margin of 6 gives 4. It is 0 when
  // there is no expand column.
  const int ex = tree.expandBoxWidth > 0 ? static_cast<int>(tree.margin * 0.8) : 0;
  // Items of noCheckLevel reserve no check column, so their icon and text sit further left.
  const int ck =
      tree.checkBoxWidth > 0 && level != tree.noCheckLevel ? tree.checkBoxWidth + tree.margin : 0;
  const int ic = tree.iconSize > 0 ? tree.iconSize + tree.margin : 0;
  // For example, xLevel 48, ex 4, box 15, no check column and a 16-pixel icon with margin 6 give
  // textX = 48 + 4 + 15 + 0 + 22 = 89.
  const int textX = xLevel + ex + tree.expandBoxWidth + ck + ic;
  const int textRight = textX + MeasureWidth(tree, pass.widths, pass.font, text, fontText);
  // The widest drawn row, plus the margin, sets canvasWidth in FinishPass.
  pass.contentWidth = std::max(pass.contentWidth, textRight + tree.margin);
  RowGeometry geometry{xLevel, level, false, y + tree.rowHeight / 2};
  const int boxY = y + RoundHalfAway((tree.rowHeight - tree.boxSize) * 0.5);
  // The expand box is drawn only for items with children. Its left edge is stored in content
  // coordinates and shifted only for drawing.
  if (tree.expandBoxWidth > 0 && TreeHasChildren(tree, n, locator)) {
    TreeDrawExpandBox(tree, Shift(tree, xLevel), boxY, tree.boxSize, state);
    tree.drawnExpandLeft.push_back(xLevel);
    geometry.box = true;
  } else {
    tree.drawnExpandLeft.push_back(kNoBox);
  }
  if (tree.checkBoxWidth > 0) {
    int x = xLevel + ex + tree.expandBoxWidth;
    int check = TreeGetItemCheck(tree, n, locator);
    // A check value of 3 or above draws nothing, so the row records kNoBox.
    bool drawn = TreeDrawCheckBox(tree, Shift(tree, x), boxY, tree.boxSize, check) != 0;
    tree.drawnCheckLeft.push_back(drawn ? x : kNoBox);
  } else {
    tree.drawnCheckLeft.push_back(kNoBox);
  }
  if (tree.iconSize > 0) {
    int icon = TreeGetItemIcon(tree, n, locator);
    // The selected row shows its selected icon unless that is -1.
    if (n == selection) {
      int selectedIcon = TreeGetItemSelectedIcon(tree, n, locator);
      if (selectedIcon != -1) icon = selectedIcon;
    }
    TreeDrawIcon(tree, Shift(tree, xLevel + ex + tree.expandBoxWidth + ck),
                 y + RoundHalfAway((tree.rowHeight - tree.iconSize) * 0.5), icon);
  }
  // The recorded hit span: with full-row selection, from 0 to the wider of the canvas and the
  // client area; otherwise from the icon's left edge to the end of the text.
  if (tree.fullRowSelection) {
    tree.drawnTextLeft.push_back(0);
    tree.drawnTextRight.push_back(std::max(tree.canvasWidth, canvasRight));
  } else {
    tree.drawnTextLeft.push_back(textX - ic);
    tree.drawnTextRight.push_back(textRight);
  }
  int colour = 0, background = -1;
  ChooseColours(tree, n, selection, colour, background, locator, selectionParent, selectionRoot);
  // The selection rectangle extends 2 pixels beyond the text on each side, filled with the
  // background that ChooseColours returned.
  if (n == selection && !tree.fullRowSelection && !tree.disabledLook) {
    PainterSetPen(canvas, PainterGetBackColor(canvas));
    PainterSetBrush(canvas, background);
    PainterDrawRect(canvas, Shift(tree, textX - 2), y - tree.rowGap / 2, Shift(tree, textRight + 2),
                    y + tree.rowHeight + tree.rowGap / 2);
  }
  const int textY = y + RoundHalfAway((tree.rowHeight - tree.textHeight) * 0.5);
  // A fill is made only for unselected rows whose background differs from the canvas background;
  // the selected row already has its rectangle.
  if (background != -1 && n != selection && background != PainterGetBackColor(canvas))
    PainterFillRect(canvas, Shift(tree, textX), textY, Shift(tree, textRight),
                    textY + tree.textHeight, background);
  // FontState skips the font change when consecutive rows share the same font text.
  pass.font.Use(canvas, fontText);
  PainterSetTextColor(canvas, colour);
  PainterPrintText(canvas, Shift(tree, textX), textY, text);
  pass.geometry.push_back(geometry);
  pass.texts.push_back(text);
  return true;
}

// Draws the connecting lines for the rows just drawn. Each row above level 0 is linked to the
// previous drawn row at its level. When no such row is on screen and a previous sibling lies above
// the view, a line comes down from the top edge; a next sibling below the view gets a line to the
// bottom edge. Ancestors of the first row are then checked for siblings below the view.
void DrawTreeLines(Pass& pass) {
  rg_DorvaneShuXingKuang& tree = pass.tree;
  rg_painter& canvas = Target(tree);
  const auto& rows = pass.geometry;
  if (rows.empty()) return;
  PainterSetPen(canvas, 0xC0C0C0);
  const int height = ClientHeight(tree);
  const int m = tree.margin;
  auto line = [&](int x1, int y1, int x2, int y2) {
    PainterDrawLine(canvas, Shift(tree, x1), y1, Shift(tree, x2), y2);
  };
  // The stub runs from the vertical line to the level's x. For rows without a box it runs on
  // across the expand column, reaching where the box would sit.
  auto stub = [&](size_t r) {
    line(rows[r].x - m, rows[r].mid, rows[r].x + (rows[r].box ? 0 : tree.expandBoxWidth),
         rows[r].mid);
  };
  const int firstItem = tree.drawnItems.front(), lastItem = tree.drawnItems.back();
  // An entry of 0 means no row at that level in the current chain.
  std::vector<int> map;  // level -> row + 1
  int previousLevel = -1;
  for (size_t r = 0; r < rows.size(); ++r) {
    const int level = rows[r].level;
    if (level < 0) continue;
    if (map.size() < static_cast<size_t>(level) + 1) map.resize(static_cast<size_t>(level) + 1, 0);
    // Going up a level clears the deeper entries, so a later deeper row does not link back across
    // another parent. With row levels 1, 2, 2, 1, 2, the fourth row clears level 2, and the fifth
    // row does not join the third.
    if (level < previousLevel) {
      for (int j = level + 1; j <= previousLevel && j < static_cast<int>(map.size()); ++j)
        map[static_cast<size_t>(j)] = 0;
    }
    const int item = tree.drawnItems[r];
    if (level > 0) {
      int p = map[static_cast<size_t>(level)];
      if (p > 0) {
        size_t pr = static_cast<size_t>(p - 1);
        line(rows[pr].x - m, rows[pr].mid, rows[r].x - m, rows[r].mid);
        stub(pr);
        stub(r);
      } else {
        TreeLocator l, range;
        int sibling = TreeGetPrevSibling(tree, item, l, range, nullptr);
        // A sibling index below the first drawn item lies above the view.
        if (sibling >= 0 && sibling < firstItem) {
          line(rows[r].x - m, 0, rows[r].x - m, rows[r].mid);
          stub(r);
        }
      }
    }
    map[static_cast<size_t>(level)] = static_cast<int>(r) + 1;
    if (level > 0) {
      TreeLocator l, range;
      int sibling = TreeGetNextSibling(tree, item, l, range, nullptr);
      // A sibling index past the last drawn item lies below the view.
      if (sibling >= 0 && sibling > lastItem) {
        line(rows[r].x - m, rows[r].mid, rows[r].x - m, height);
        stub(r);
      }
    }
    previousLevel = level;
  }
  // The ancestor walk runs only while both tables are current; otherwise lines for off-screen
  // ancestors are left undrawn.
  if (TreeSiblingsReady(tree) && TreeParentsReady(tree)) {
    TreeLocator l, range;
    int ancestor = TreeGetParentItem(tree, firstItem, l, range, nullptr);
    while (ancestor >= 0) {
      int level = range[2];
      TreeLocator al = range, next, sibRange;
      if (level >= 1) {
        int sibling = TreeGetNextSibling(tree, ancestor, al, sibRange, nullptr);
        if (sibling >= 0 && sibling > lastItem) {
          // With leftOffset and level1Indent both 0, this is the same x as rows[r].x - m for a row
          // of that level: level 1 with box 15 and margin 6 gives 21.
          int x = (tree.boxSize + m) * level;
          line(x, 0, x, height);
        }
      }
      TreeLocator pl = range;
      // Climbs one level; the parent's range becomes the next ancestor's locator.
      ancestor = TreeGetParentItem(tree, ancestor, pl, next, nullptr);
      range = next;
    }
  }
}

// kRestartFromTop makes RunPass return false with start set to 0, so RedrawTree draws once more
// from the first item.
enum class Finish { kDone, kRestartFromTop };

// Canvas width, row tips, scroll bars and the copy to the face.
Finish FinishPass(Pass& pass) {
  // Runs after the rows and lines are drawn. It decides which bars show from visibleRowCount,
  // rowsPerPage and contentWidth, then places the bars and fillers and sets their ranges.
  rg_DorvaneShuXingKuang& tree = pass.tree;
  const int clientWidth = ClientWidth(tree), clientHeight = ClientHeight(tree);
  rg_DorvaneGunDongTiao1& vbar = tree.verticalBar;
  rg_DorvaneGunDongTiao1& hbar = tree.horizontalBar;
  const int vbarWidth = vbar.HasWindow() ? WindowOuterWidth(vbar) : 0;
  const int hbarHeight = hbar.HasWindow() ? WindowOuterHeight(hbar) : 0;
  // The last, partly shown row does not count. With rowsPerPage 10, ten visible rows need the bar
  // and nine do not.
  bool vNeeded = tree.rowsPerPage - 1 < tree.visibleRowCount;
  // Room reserved for the vertical bar: its width plus 1, or 1 when the bar has no window.
  int v = vNeeded ? (vbar.HasWindow() ? vbarWidth + 1 : 1) : 0;
  tree.canvasWidth = std::min(std::max(pass.contentWidth, clientWidth - v), kMaxCanvasWidth);
  // While the vertical thumb is dragged, no horizontal bar is shown, so the layout stays put
  // during the drag.
  bool hNeeded = !tree.noHorizontalBar && clientWidth - v < tree.canvasWidth && !vbar.thumbDragged;
  // Rows wholly above the horizontal bar. The bar covers the bottom of the client area, so with
  // it the rows that fit the client area may not all show: the vertical bar is needed then too,
  // and its range reaches far enough to bring the last row above the bar. Whether the bar across
  // is needed depends on the rows drawn; once scrolled past the wide rows the vertical bar stays
  // until the top row shows again, or its range would send the view back to the top.
  const int pitch = std::max(1, tree.rowHeight + tree.rowGap);
  // For example, client height 300, bar height 17, margin 6, rowHeight 20 and pitch 23 give (300 -
  // 17 - 1 - 6 - 20) / 23 + 1 = 12 rows.
  const int aboveBar =
      std::max(1, (clientHeight - hbarHeight - 1 - tree.margin - tree.rowHeight) / pitch + 1);
  bool barBelow = hNeeded;
  if (!vNeeded && aboveBar < tree.visibleRowCount && !tree.noHorizontalBar) {
    const bool scrolled = tree.topItem != 0 || vbar.thumbDragged;
    barBelow = hNeeded || (tree.verticalBarForBarBelow && scrolled);
    if (barBelow) {
      vNeeded = true;
      v = vbar.HasWindow() ? vbarWidth + 1 : 1;
      tree.canvasWidth = std::min(std::max(pass.contentWidth, clientWidth - v), kMaxCanvasWidth);
      hNeeded = clientWidth - v < tree.canvasWidth && !vbar.thumbDragged;
    }
    // This is remembered for the next pass, which keeps the vertical bar while scrolled.
    tree.verticalBarForBarBelow = barBelow ? 1 : 0;
  } else {
    tree.verticalBarForBarBelow = 0;
  }
  // Row tips: the full text where the row does not show whole.
  tree.rowTips.assign(tree.drawnItems.size(), std::u16string());
  // verticalBarShown still holds the previous pass's value here; it is updated further down.
  const int visibleRight = WindowOuterWidth(tree) - (tree.verticalBarShown ? vbarWidth : 0);
  for (size_t j = 0; j < tree.drawnItems.size(); ++j) {
    // drawnTextLeft holds textX minus the icon column, so the column is added back to get the
    // text's own left edge.
    int textX = tree.drawnTextLeft[j] + (tree.iconSize > 0 ? tree.iconSize + tree.margin : 0);
    if (tree.fullRowSelection) textX = tree.drawnTextLeft[j];
    // A row is whole when its text starts at or right of the visible left edge (-faceLeft in
    // content coordinates) and its shifted right edge stays within visibleRight.
    bool whole = textX >= -tree.faceLeft && tree.faceLeft + tree.drawnTextRight[j] <= visibleRight;
    if (!whole) tree.rowTips[j] = pass.texts[j].substr(0, 1000);
  }
  if (hbar.HasWindow())
    WindowMove(hbar, 1, clientHeight - hbarHeight - 1, clientWidth - (vNeeded ? vbarWidth : 0) - 2,
               hbarHeight);
  if (vbar.HasWindow())
    WindowMove(vbar, clientWidth - vbarWidth - 1, 1, vbarWidth,
               clientHeight - (hNeeded ? hbarHeight : 0) - 2);
  // The range counts steps of one text height. For example, canvas 800, vPrime 18, client 500 and
  // text height 16 give (800 + 18 - 500 + 15) / 16 + 1 = 21.
  if (hNeeded) {
    int vPrime = vNeeded ? vbarWidth + 1 : 0;
    int th = std::max(1, tree.textHeight);
    int range = (tree.canvasWidth + vPrime - clientWidth + th - 1) / th + 1;
    ScrollSetRange(hbar, range);
  } else if (hbar.position.load() != 1 || tree.faceLeft != 0) {
    // With no horizontal bar the content returns to its left edge.
    tree.faceLeft = 0;
    ScrollSetPosition(hbar, 1);
  }
  if (vNeeded) {
    // For example, 50 rows with 13 per page give 39, or 40 with the horizontal bar. With the bar
    // below, the range is at least rows - aboveBar + 1.
    int range = tree.visibleRowCount - tree.rowsPerPage + 2 + (hNeeded ? 1 : 0);
    if (barBelow) range = std::max(range, tree.visibleRowCount - aboveBar + 1);
    if (range != vbar.range.load()) {
      // keepAtEnd records, before the range changes, whether the thumb sat at the end while the
      // horizontal bar shows.
      tree.keepAtEnd = hNeeded && vbar.position.load() == vbar.range.load() ? 1 : 0;
      ScrollSetContentSize(vbar, tree.visibleRowCount);
      ScrollSetRange(vbar, range);
    }
  } else {
    if (vbar.position.load() != 1) ScrollSetPosition(vbar, 1);
    // Without a vertical bar the view cannot be scrolled back, so a top item other than 0 forces a
    // pass from the top.
    if (tree.topItem != 0) return Finish::kRestartFromTop;
  }
  tree.verticalBarShown = vNeeded ? 1 : 0;
  tree.horizontalBarShown = hNeeded ? 1 : 0;
  // The fillers cover the strips beside and under the bars.
  if (vNeeded)
    WindowMove(tree.fillerBeside, WindowLeft(vbar), WindowTop(vbar), vbarWidth + 1, clientHeight);
  if (hNeeded)
    WindowMove(tree.fillerBelow, WindowLeft(hbar), WindowTop(hbar), clientWidth, hbarHeight + 1);
  WindowSetVisible(vbar, vNeeded);
  WindowSetVisible(tree.fillerBeside, vNeeded);
  WindowSetVisible(hbar, hNeeded);
  WindowSetVisible(tree.fillerBelow, hNeeded);
  return Finish::kDone;
}

// The top item must be a visible row: after its ancestor collapsed, the row above it is shown.
void KeepTopVisible(rg_DorvaneShuXingKuang& tree) {
  // visibleRows is ascending, so a binary search finds the top item. If it is hidden, the nearest
  // visible row before it takes its place (the first row when none precedes). With rows 0, 1, 5, 9
  // and top item 3, the top becomes 1.
  if (tree.visibleRowCount == 0) {
    tree.topItem = 0;
    tree.topLocator.clear();
    return;
  }
  auto& rows = tree.visibleRows;
  auto it = std::lower_bound(rows.begin(), rows.end(), tree.topItem);
  if (it != rows.end() && *it == tree.topItem) return;
  tree.topItem = it == rows.begin() ? rows.front() : *(it - 1);
  tree.topLocator.clear();
}

// One pass; false when a pending request cut it short (the caller starts the next pass).
bool RunPass(rg_DorvaneShuXingKuang& tree, rg_DorvaneDuiLieWeiYiLei& guard,
             std::unordered_map<std::u16string, int32_t>& widths, int& start) {
  // Every pass requests the scans whose tables are stale, unless scansOff is set.
  if (!tree.scansOff) StartTreeScans(tree);
  rg_painter& canvas = Target(tree);
  PainterSetBackColor(canvas, tree.disabledLook ? 0xECECEC : tree.backgroundColour);
  if (tree.textBackground == -1) tree.textBackground = PainterGetBackColor(canvas);
  // A start of -1 keeps the current top item. A different start drops the kept locator, which
  // described the old top.
  if (start >= 0) {
    if (start != tree.topItem) tree.topLocator.clear();
    tree.topItem = start;
  }
  tree.boxSize = ScaleByDpi(15);
  // The box size is made odd so the expand box's middle line, at (s - 4) / 2 + 2, falls on its
  // centre pixel; a scaled 22 becomes 23.
  if (tree.boxSize % 2 == 0) ++tree.boxSize;
  const std::u16string fontText = FontTextOf(tree, false, false);
  Pass pass{tree, widths, {}, {}, 0, {}, {}};
  for (int k = 0; k < 4; ++k) pass.fonts[k] = FontTextOf(tree, k & 1, k & 2);
  pass.font.Use(canvas, fontText);
  tree.textHeight = Measure(tree, pass.font, u"A", fontText).height;
  tree.rowHeight = tree.rowHeightSetting >= 1 ? ScaleByDpi(tree.rowHeightSetting) : tree.textHeight;
  tree.expandBoxWidth = tree.boxSize;
  tree.checkBoxWidth = tree.checkBoxes ? tree.boxSize : 0;
  // Rows are at least as tall as the box, the text and the icon.
  tree.rowHeight = std::max({tree.rowHeight, tree.boxSize, tree.textHeight, tree.iconSize});
  const int pitch = std::max(1, tree.rowHeight + tree.rowGap);
  // Rounds up, so a partly shown last row counts: client height 300 with pitch 23 gives 14.
  tree.rowsPerPage = (ClientHeight(tree) + pitch - 1) / pitch;
  PainterClear(canvas);
  CanvasBatch batch(canvas);
  tree.drawnItems.clear();
  tree.drawnExpandLeft.clear();
  tree.drawnCheckLeft.clear();
  tree.drawnTextLeft.clear();
  tree.drawnTextRight.clear();
  // Offsets may have moved with the structure, so a rebuilt table also drops the kept top locator.
  if (!tree.visibleRowsValid || tree.visibleRowsGeneration != tree.StructureGeneration()) {
    TreeBuildVisibleRows(tree, -1, nullptr);
    tree.topLocator.clear();
  }
  KeepTopVisible(tree);
  const int selection = TreeGetSelection(tree);
  int selectionParent = -1, selectionRoot = -1;
  // Parent and root are worked out only for colour modes 2 and 3. The selection itself stands in
  // when it has no parent or root.
  if (selection >= 0 && (tree.colourMode == 2 || tree.colourMode == 3)) {
    TreeLocator l, range;
    int parent = TreeGetParentItem(tree, selection, l, range, nullptr);
    selectionParent = parent >= 0 ? parent : selection;
    TreeLocator l2;
    int root = TreeGetRootItem(tree, selection, l2);
    selectionRoot = root >= 0 ? root : selection;
  }
  int firstRow = TreeFindRowOffset(tree, tree.topItem);
  // The offset counts in entries of kRowOffsetStride. An item that is not a visible row starts the
  // view at row 0.
  firstRow = firstRow < 0 ? 0 : firstRow / kRowOffsetStride;
  TreeLocator locator;
  int previous = -1;
  for (int i = 0; i < tree.rowsPerPage; ++i) {
    // A newer request abandons this pass; the batch destructor closes the painter.
    if (guard.IsPending()) return false;
    size_t row = static_cast<size_t>(firstRow + i);
    if (row >= tree.visibleRows.size()) break;
    int item = tree.visibleRows[row];
    if (!DrawRow(pass, i, item, locator, previous, selection, selectionParent, selectionRoot))
      break;
    previous = item;
  }
  if (tree.treeLines) DrawTreeLines(pass);
  if (guard.IsPending()) return false;
  batch.End();
  // Both an abandoned pass and a restart return false, and RedrawTree then runs another pass.
  if (FinishPass(pass) == Finish::kRestartFromTop) {
    start = 0;
    return false;
  }
  start = -1;
  return true;
}

}  // namespace

struct TreeBoxView {
  // Gives the drawing code access to the box's private redraw guard and width cache.
  static rg_DorvaneDuiLieWeiYiLei& Guard(rg_DorvaneShuXingKuang& tree) { return tree.redrawGuard_; }
  static std::unordered_map<std::u16string, int32_t>& Widths(rg_DorvaneShuXingKuang& tree) {
    return tree.widthCache_;
  }
};

void RedrawTree(rg_DorvaneShuXingKuang& tree, int startItem) {
  // Nothing is drawn before the canvas window exists.
  if (!tree.autoRedraw || !tree.isShown || !tree.canvas.HasWindow()) return;
  rg_DorvaneDuiLieWeiYiLei& guard = TreeBoxView::Guard(tree);
  // A redraw already running holds the guard; this call then returns at once, and per the header
  // that redraw runs once more.
  if (!UniqueQueueTryEnter(guard)) return;
  int start = startItem;
  // Passes until one ends with nothing pending; a request made meanwhile folds into one more.
  for (int passes = 0; passes < 100; ++passes) {
    (void)UniqueQueueTakePending(guard);  // a request made before this pass is served by it
    // Passes are capped at 100, so requests arriving without end cannot hold the thread forever.
    bool complete = RunPass(tree, guard, TreeBoxView::Widths(tree), start);
    // Stops only when a pass completed and no request arrived during it; an abandoned pass always
    // loops.
    if (complete && !UniqueQueueTakePending(guard)) break;
  }
  UniqueQueueLeave(guard);
}

int TreeOnResize(rg_DorvaneShuXingKuang& tree) {
  const int width = ClientWidth(tree), height = ClientHeight(tree);
  // A zero width or height, such as a minimised window, changes nothing.
  if (width == 0 || height == 0 || !tree.canvas.HasWindow()) return 0;
  WindowMove(tree.canvas, 0, 0, width, height);
  WindowMove(tree.face, 0, 0, width, height);
  // While the left button is down, typically during an edge drag, no redraw happens here; a 50 ms
  // resize timer starts instead unless it is already running.
  if (!AsyncKeyDown(1)) {
    RedrawTree(tree, -1);
  } else if (TimerGetInterval(tree.resizeTimer) == 0) {
    TimerSetInterval(tree.resizeTimer, 50);
  }
  return 0;
}

void TreeDrawExpandBox(rg_DorvaneShuXingKuang& tree, int x, int y, int s, int state) {
  rg_painter& canvas = Target(tree);
  PainterSetPen(canvas, 0xFF8080);
  PainterSetBrush(canvas, 0xFFFFFF);
  PainterDrawRect(canvas, x + 2, y + 2, x + s - 2, y + s - 2);
  PainterSetPen(canvas, 0);
  // For s = 15, e = 5 + 2 = 7, the centre of 0 .. 14. The vertical stroke is drawn only when the
  // state is not expanded, turning the minus into a plus.
  const int e = (s - 4) / 2 + 2;
  PainterDrawLine(canvas, x + 4, y + e, x + s - 4, y + e);
  if (!StateExpanded(state)) PainterDrawLine(canvas, x + e, y + 4, x + e, y + s - 4);
}

int TreeDrawCheckBox(rg_DorvaneShuXingKuang& tree, int x, int y, int s, int check) {
  // A value of 3 or above returns 0 and draws nothing, so DrawRow records no check box for the
  // row.
  if (check > 2) return 0;
  rg_painter& canvas = Target(tree);
  // The inset is twice the DPI factor, truncated. Value 1 fills an inner square; value 2 fills a
  // triangle along the left and bottom edges.
  const int f = static_cast<int>(2 * DpiScaleFactor());
  PainterSetPen(canvas, 0xFF0000);
  PainterSetBrush(canvas, 0xFFFFFF);
  PainterDrawRect(canvas, x, y, x + s, y + s);
  if (check == 1 || check == 2) {
    PainterSetPen(canvas, PainterGetBackColor(canvas));
    PainterSetBrush(canvas, 0x0000FF);
    if (check == 1) {
      PainterDrawRect(canvas, x + f, y + f, x + s - f, y + s - f);
    } else {
      PainterDrawPolygon(canvas,
                         {{x + f, y + f - 1}, {x + f, y + s - f - 1}, {x + s - f, y + s - f - 1}});
    }
  }
  return 1;
}

void TreeDrawIcon(rg_DorvaneShuXingKuang& tree, int x, int y, int icon) {
  // Negative or unknown icon indexes, such as -1 for no icon, draw nothing.
  if (icon < 0 || icon >= static_cast<int>(tree.icons.size())) return;
  const rg_WeiTuDuiXiangLei& picture = tree.icons[static_cast<size_t>(icon)];
  const int w = picture.Width(), h = picture.Height();
  // Draw mode -1 is a plain copy that blends the icon's alpha: the painter's blending copy.
  const int mode = tree.iconDrawModes[static_cast<size_t>(icon)];
  // The picture is centred in an iconSize square. A draw mode of -1 passes through as -1; any
  // other mode is passed negated.
  PainterDrawPicture(Target(tree), picture, x + (tree.iconSize - w) / 2,
                     y + (tree.iconSize - h) / 2, 0, 0, mode == -1 ? -1 : -mode);
}

void TreeEnsureVisible(rg_DorvaneShuXingKuang& tree, int index) {
  // An index outside the items only redraws.
  if (index < 0 || index >= tree.itemCount) {
    RedrawTree(tree, -1);
    return;
  }
  // Expand every collapsed ancestor, the topmost first.
  std::vector<int> collapsed;
  // Collapsed ancestors are collected nearest first (state below 2), then toggled from the top
  // down with noRedraw, so the rows appear before the scroll.
  TreeLocator locator, range;
  int item = TreeGetParentItem(tree, index, locator, range, nullptr);
  while (item >= 0) {
    TreeLocator l = range;
    if (TreeGetItemState(tree, item, l) < 2) collapsed.push_back(item);
    TreeLocator parentRange;
    item = TreeGetParentItem(tree, item, l, parentRange, nullptr);
    range = parentRange;
  }
  for (auto it = collapsed.rbegin(); it != collapsed.rend(); ++it) {
    TreeLocator l;
    TreeSetItem(tree, *it, nullptr, -2, -1, l, true);
  }
  const int pitch = std::max(1, tree.rowHeight + tree.rowGap);
  const int hbarHeight = tree.horizontalBarShown && tree.horizontalBar.HasWindow()
                             ? WindowOuterHeight(tree.horizontalBar) + 1
                             : 0;
  // Unlike rowsPerPage, this counts only rows wholly shown above the horizontal bar.
  const int perPage = (ClientHeight(tree) - hbarHeight) / pitch;
  // If the item is among the first perPage drawn rows it is already visible.
  for (int i = 0; i < perPage && i < static_cast<int>(tree.drawnItems.size()); ++i) {
    if (tree.drawnItems[static_cast<size_t>(i)] == index) {
      RedrawTree(tree, -1);
      return;
    }
  }
  rg_DorvaneGunDongTiao1& vbar = tree.verticalBar;
  const int offset = TreeFindRowOffset(tree, index);
  // The position makes the item the last whole row. For example, entry 29 (row 30) with 12 rows
  // per page gives 30 - 12 + 1 = 19. An item that is not a visible row gives the bar's range.
  const int position =
      offset >= 0 ? offset / kRowOffsetStride + 1 - perPage + 1 : vbar.range.load();
  if (position != vbar.position.load() && position > 0) {
    // A position beyond the current range redraws first, so the range can grow.
    if (position > vbar.range.load()) RedrawTree(tree, -1);
    const bool wasShown = tree.verticalBarShown != 0;
    ScrollSetPosition(vbar, position);  // its handler draws from the new top row
    // When this scroll made the vertical bar appear, the position is moved one step further.
    if (!wasShown && tree.verticalBarShown) ScrollSetPosition(vbar, position + 1);
  } else if (vbar.position.load() != 1) {
    // A position of 0 or below means the item fits in the first page, so the view returns to the
    // top.
    ScrollSetPosition(vbar, 1);
  } else {
    RedrawTree(tree, -1);
  }
}
