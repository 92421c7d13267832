// Placing and painting the drop-down list box: the list's height and direction, the move into
// the top-level window while it is open, the scroll bar, the rows and the face.
#include <QApplication>
#include <QWidget>

#include "controls/combo_box_p.h"
#include "controls/combo_layout.h"
#include "controls/scroll_bar.h"
#include "controls/text_measure.h"
#include "platform/colors.h"

using Impl = rg_DorvaneZuGeKuang1::Impl;

// The widest and tallest picture in the box's picture group set the icon cell. A cell width of 0
// means rows reserve no icon column, which RedrawOnce and PaintRow test for.
int Impl::CellWidth(const Box& box) { return box.pictures.largestWidth; }
int Impl::CellHeight(const Box& box) { return box.pictures.largestHeight; }
int Impl::Pad(const Box& box) { return ScaleByDpi(box.padding); }

// The wanted height is the item count times the row height plus one pad; for example, 5 items at
// row height 20 with pad 4 want 104. PlaceListIn then chooses the height that fits and the
// direction, from the parent's height (0 without a widget or parent), the top and the closed
// height. The results land in listHeight_ and listUpward_, which PlaceList and RedrawOnce read.
// With currentTop set, the top passed in is replaced by the window's current top.
int Impl::MeasureList(Box& box, int top, bool currentTop) {
  QWidget* w = box.Widget();
  QWidget* parent = w ? w->parentWidget() : nullptr;
  int parentHeight = parent ? parent->height() : 0;
  if (currentTop) top = WindowTop(box);
  int wanted = static_cast<int>(box.items_.size()) * ComboRowHeight(box) + Pad(box);
  ListPlacement placement = PlaceListIn(parentHeight, top, box.closedHeight_, wanted);
  box.listHeight_ = placement.height;
  box.listUpward_ = placement.upward ? 1 : 0;
  return box.listHeight_;
}

// Only the change of open_ since the last placement acts. Without a top-level window the box grows
// inside its parent. With one, the widget moves into the top-level window while open and goes back
// to parentWindow_ at the saved corner on closing.
void Impl::PlaceList(Box& box) {
  QWidget* w = box.Widget();
  if (!w) return;
  // Both are true only on the first placement after open_ changed, so steady calls only raise the
  // widget.
  const bool opening = box.open_ && !box.openAtLastPlacement_;
  const bool closing = !box.open_ && box.openAtLastPlacement_;
  const int left = WindowLeft(box), top = WindowTop(box), width = WindowClientWidth(box);
  if (!box.topLevelWindow_) {
    if (opening) {
      MeasureList(box, 0, true);
      if (box.listUpward_) {
        box.suppressSizeRedraw_ = 1;
        // Opening upward moves the window up by the list height, so the face, drawn below the
        // list, stays put. Example: top 200 and list 120 give y 80, with height closed + 120.
        WindowMove(box, left, top - box.listHeight_, width, box.closedHeight_ + box.listHeight_);
      }
    } else if (closing && box.listUpward_) {
      box.suppressSizeRedraw_ = 1;
      // Moves back down by the listHeight_ measured when opening, so listHeight_ must not change
      // while the list is open.
      WindowMove(box, left, top + box.listHeight_, width, box.closedHeight_);
    }
    if (box.open_) w->raise();
  } else if (opening) {
    // Keeps the place in the parent; closing moves back to its left and top.
    box.savedRect_ = {left, top, left + width, top + WindowClientHeight(box)};
    // Maps the parent window's origin into the top-level window, so the box keeps its place on
    // screen after reparenting. Without a parent window the offset is (0, 0).
    QPoint offset = box.parentWindow_ ? box.parentWindow_->mapTo(box.topLevelWindow_, QPoint(0, 0))
                                      : QPoint(0, 0);
    // The focused child is taken before setParent, because Qt hides a reparented widget and focus
    // leaves a hidden one. It is given back after show.
    QWidget* focus =
        w->isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : nullptr;
    // reparenting_ stays set through setParent, the move, show and the focus restore, and is
    // cleared last.
    box.reparenting_ = true;
    w->setParent(box.topLevelWindow_);
    // The top is passed in the top-level window's coordinates, and false keeps it from being
    // replaced by WindowTop.
    MeasureList(box, top + offset.y(), false);
    // Example: top 30, offset y 100 and an upward list of 120 give y 10.
    int y = top + offset.y() - (box.listUpward_ ? box.listHeight_ : 0);
    box.suppressSizeRedraw_ = 1;
    WindowMove(box, left + offset.x(), y, width, box.closedHeight_ + box.listHeight_);
    // Qt's setParent leaves the widget hidden, so it must be shown, and raised above the top-level
    // window's other children.
    w->show();
    w->raise();
    if (focus) focus->setFocus(Qt::OtherFocusReason);
    box.reparenting_ = false;
  } else if (closing) {
    QWidget* focus =
        w->isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : nullptr;
    box.reparenting_ = true;
    if (box.parentWindow_) w->setParent(box.parentWindow_);
    box.suppressSizeRedraw_ = 1;
    WindowMove(box, box.savedRect_.left, box.savedRect_.top, width, box.closedHeight_);
    w->show();
    if (focus) focus->setFocus(Qt::OtherFocusReason);
    box.reparenting_ = false;
    // Closing returns early, so the open state is recorded here before listClosed is raised; its
    // handlers already see the box as placed closed.
    box.openAtLastPlacement_ = box.open_;
    box.listClosed.Raise(box);
    return;
  }
  box.openAtLastPlacement_ = box.open_;
}

// Returns at once only when the bar exists and has a window. Otherwise the bar is made when
// missing, set vertical, and its handlers are bound to the box's own binding. It gets a window
// only when the box has one; its real place and size come later from RedrawOnce.
rg_DorvaneGunDongTiao1& Impl::GetScrollBar(Box& box) {
  if (box.scrollBar_ && box.scrollBar_->HasWindow()) return *box.scrollBar_;
  if (!box.scrollBar_) box.scrollBar_ = std::make_unique<rg_DorvaneGunDongTiao1>();
  rg_DorvaneGunDongTiao1& bar = *box.scrollBar_;
  bar.vertical = 1;
  const EventBindingPtr& self = box.OwnBinding();
  // Bar positions are 1-based: position p shows topRow_ p - 1, never below 0.
  bar.positionChanged.Bind(self, [&box](rg_DorvaneGunDongTiao1&, int position) {
    box.topRow_ = std::max(0, position - 1);
    if (ScrollBarVisible(box)) Redraw(box);
    return 0;
  });
  bar.mouseDown.Bind(self, [&box](rg_DorvaneGunDongTiao1&, int, int, int) {
    // pressedInside_ is 1 from a mouse press on the bar until the release.
    box.pressedInside_ = 1;
    return 0;
  });
  bar.mouseUp.Bind(self, [&box](rg_DorvaneGunDongTiao1&, int, int, int) {
    box.pressedInside_ = 0;
    return 0;
  });
  WindowSetVisible(bar, false);
  if (box.HasWindow()) {
    WinControlCreate(bar, &box, 0, 0, DpiScaleRounded(16), DpiScaleRounded(100), 0xFFFF);
    ScrollMeasure(bar);
    ScrollPaint(bar, 0, 0, 1);
    if (QWidget* w = bar.Widget()) w->raise();
  }
  return bar;
}

// PaintRow leaves room for the bar only when this holds: the bar exists, has a window, and is
// visible.
bool Impl::ScrollBarVisible(const Box& box) {
  return box.scrollBar_ && box.scrollBar_->HasWindow() && WindowIsVisible(*box.scrollBar_);
}

// Sets the bar to the 1-based position and reads it back, so topRow_ ends on whatever position the
// bar accepted.
void Impl::ScrollToTop(Box& box, int topRow) {
  box.topRow_ = std::max(0, topRow);
  if (box.scrollBar_ && box.scrollBar_->HasWindow()) {
    ScrollSetPosition(*box.scrollBar_, box.topRow_ + 1);
    box.topRow_ = std::max(0, box.scrollBar_->position.load() - 1);
  }
}

namespace {
int ScrollBarWidthIfVisible(const rg_DorvaneZuGeKuang1& box) {
  return Impl::ScrollBarVisible(box) ? WindowClientWidth(*box.ScrollBar()) : 0;
}

// Splits the text at CRLF and prints each line lineHeight + 2 lower than the last; text without
// CRLF prints once. Example: "a\r\nb" at y 10 with lineHeight 14 prints "a" at 10 and "b" at 26.
void PrintLines(rg_painter& painter, int x, int y, const std::u16string& text, int lineHeight) {
  size_t start = 0;
  for (;;) {
    size_t end = text.find(u"\r\n", start);
    PainterPrintText(painter, x, y,
                     text.substr(start, end == std::u16string::npos ? end : end - start));
    if (end == std::u16string::npos) break;
    start = end + 2;
    y += lineHeight + 2;
  }
}
}  // namespace

// Does nothing while redraw is disabled, the box is not shown or it has no window. A call made
// during painting only sets paintAgain_, and the running loop repeats, for at most four RedrawOnce
// passes. The weak guard ends the loop and leaves painting_ untouched once the box has been
// destroyed during a pass.
void Impl::Redraw(Box& box) {
  if (!box.redrawEnabled || !box.shown_ || !box.HasWindow()) return;
  if (box.painting_) {
    box.paintAgain_ = true;
    return;
  }
  std::weak_ptr<void> alive = box.LifeGuard();
  box.painting_ = true;
  int rounds = 0;
  do {
    box.paintAgain_ = false;
    RedrawOnce(box);
  } while (!alive.expired() && box.paintAgain_ && ++rounds < 4);
  if (!alive.expired()) box.painting_ = false;
}

// Places the list first so the heights are current. Then it lays out the edit part, sizes the
// window and the scroll bar, and draws the list rows and the face into the off-screen painter.
// Last, it copies the result to the face painter.
void Impl::RedrawOnce(Box& box) {
  PlaceList(box);
  rg_painter& off = box.offscreenPainter;
  const int pad = Impl::Pad(box);
  const int cellWidth = Impl::CellWidth(box);
  const int closed = box.closedHeight_;
  const bool upward = box.open_ && box.listUpward_;

  // Edit part.
  if (box.style == 2) {
    // Style 2 has no edit part; the face prints the current item's text instead, since skipText is
    // style != 2.
    WindowSetVisible(box.editPart, false);
  } else {
    // Example: cell 16, pad 4 and label 40 give x = 24 + 40 + 4 = 68. Without a cell the label
    // takes two pads: 40 + 8 = 48.
    int x = cellWidth >= 1 ? cellWidth + 2 * pad : 0;
    if (box.labelWidth_ > 0) x += box.labelWidth_ + pad * (cellWidth < 1 ? 2 : 1);
    // When upward, the face sits at the bottom, below the list, so the edit part starts at
    // listHeight_.
    int y = upward ? box.listHeight_ : 0;
    WindowMoveIfChanged(box.editPart, x + 1, y + 1, ComboButtonLeft(box) - closed / 8 - x - 1,
                        closed - 2);
    WindowSetVisible(box.editPart, true);
  }

  const int count = static_cast<int>(box.items_.size());
  if (box.open_) {
    // Keeps the window at closed + list height while open, should anything else have resized it.
    if (WindowClientHeight(box) != closed + box.listHeight_) {
      box.suppressSizeRedraw_ = 1;
      WindowMove(box, WindowLeft(box), WindowTop(box), WindowClientWidth(box),
                 closed + box.listHeight_);
    }
    int visible = ComboVisibleRows(box);
    // Positions run from 1 to count - visible + 1. Example: 10 items with 6 visible give range 5,
    // so top rows 0 to 4.
    if (count > visible) {
      rg_DorvaneGunDongTiao1& bar = Impl::GetScrollBar(box);
      ScrollSetContentSize(bar, count);
      ScrollSetRange(bar, count - visible + 1);
      int barWidth = WindowClientWidth(bar);
      // The bar sits 1 px in from the right edge and covers only the list part: from 0 when
      // upward, else from the closed height.
      WindowMoveIfChanged(bar, WindowClientWidth(box) - barWidth - 1, upward ? 0 : closed, barWidth,
                          WindowClientHeight(box) - closed);
      WindowSetVisible(bar, true);
      if (QWidget* w = bar.Widget()) w->raise();
      ScrollMeasure(bar);
      Impl::ScrollToTop(box, box.topRow_);
    } else {
      if (box.scrollBar_) WindowSetVisible(*box.scrollBar_, false);
      // When every item fits, the list always starts at the first item.
      box.topRow_ = 0;
    }
  } else {
    // The off-screen painter follows the client size, so comparing its height shows whether the
    // window still holds the list. A closed height of 0 skips the shrink.
    if (closed != 0 && closed != WindowClientHeight(off)) {
      box.suppressSizeRedraw_ = 1;
      WindowMove(box, WindowLeft(box), WindowTop(box), WindowClientWidth(box), closed);
    }
    if (box.scrollBar_) WindowSetVisible(*box.scrollBar_, false);
  }

  const int width = WindowClientWidth(off);
  const int height = WindowClientHeight(off);
  PainterSetBackColor(off, ResolveColor(box.backgroundColor));
  PainterClear(off);

  if (box.open_) {
    PainterSetPen(off, 0x00C0C0C0);
    PainterSetBrush(off, 0x00FFFFFF);
    if (upward)
      PainterDrawRect(off, 0, 0, width, height - closed);
    else
      PainterDrawRect(off, 0, closed, width, height);
    // drawY_ is the running y cursor that PaintRow draws at; it starts one pad into the list part.
    box.drawY_ = pad + (upward ? 0 : closed);
    int number = 0;
    // rowCount_ counts the non-separator items, for the prefix width. number starts at the count
    // of non-separator items above topRow_. Example: items A, separator, B with topRow_ 2 start at
    // 1, so B shows 2.
    if (box.numbering) {
      box.rowCount_ = 0;
      for (int i = 0; i < count; ++i) {
        if (IsSeparatorItem(box.items_[static_cast<size_t>(i)])) continue;
        ++box.rowCount_;
        if (i < box.topRow_) ++number;
      }
    }
    const int rowHeight = ComboRowHeight(box);
    // One row past the visible ones is painted, so a partly shown last row is drawn too.
    const int last = box.topRow_ + ComboVisibleRows(box) + 1;
    for (int i = box.topRow_; i < last && i < count; ++i) {
      const rg_DorvaneXiangMu& item = box.items_[static_cast<size_t>(i)];
      box.drawX_ = pad;
      if (box.numbering && !IsSeparatorItem(item)) ++number;
      Impl::PaintRow(box, item, rowHeight, i == box.hoverRow_, i == box.currentIndex_, false, 0,
                     false, number);
      box.drawY_ += rowHeight;
    }
  }

  // Face.
  const int faceTop = upward ? box.listHeight_ : 0;
  box.drawY_ = faceTop;
  PainterSetPen(off, ResolveColor(box.mouseOver_ ? box.hoverBorderColor : box.borderColor));
  PainterSetBrush(off, ResolveColor(box.backgroundColor));
  PainterDrawRect(off, 0, faceTop, width, faceTop + closed);
  if (box.style != 2) {
    // Border lines on both sides of the edit part; the left one only when an icon cell or a label
    // comes before it.
    int editLeft = WindowLeft(box.editPart) - 1;
    int editRight = editLeft + 1 + WindowOuterWidth(box.editPart);
    PainterSetPen(off, ResolveColor(box.borderColor));
    if (cellWidth > 0 || box.labelWidth_ > 0)
      PainterDrawLine(off, editLeft, faceTop, editLeft, faceTop + closed);
    PainterDrawLine(off, editRight, faceTop, editRight, faceTop + closed);
  }
  box.drawX_ = pad;
  // Without a valid current index, an empty item draws only the label, since skipText is true.
  if (!Impl::ValidIndex(box, box.currentIndex_)) {
    rg_DorvaneXiangMu empty;
    Impl::PaintRow(box, empty, closed, false, false, true, 0, true, 0);
  } else {
    // The reserved width is the button area at the right, passed on to colour-mode face rows.
    Impl::PaintRow(box, box.items_[static_cast<size_t>(box.currentIndex_)], closed, false, false,
                   box.style != 2, width - ComboButtonLeft(box), true, 0);
  }
  if (!box.noButton) {
    // Three squares of side closed / 4 with gaps of m / 6, centred vertically. Example: closed 24
    // gives m 6 and f 1; the stack is 20 high and starts at faceTop + 2. A closed height below 4
    // draws none.
    int m = closed / 4;
    if (m > 0) {
      int f = m / 6;
      bool hot = box.overButton_ || box.open_;
      PainterSetPen(off, hot ? 0x00F9B7B7 : 0x00AD9EB1);
      PainterSetBrush(off, hot ? 0x001981F4 : 0x00FFF2FA);
      int x = ComboButtonLeft(box);
      int y = faceTop + (closed - 3 * m - 2 * f) / 2;
      for (int i = 0; i < 3; ++i, y += m + f) PainterDrawRect(off, x, y, x + m, y + m);
    }
  }
  // A tip kept aside for a long row comes back once no row is hovered.
  if (box.tipAside_ && box.hoverRow_ == -1) ComboSetTip(box, box.tip_);
  PainterCopyTo(off, box.facePainter);
}

// Draws one row at drawX_ and drawY_, moving drawX_ past the icon cell and, on the face, the
// label. face selects the face drawing: label, reserved width and the faceTextColor event.
// skipText stops after the icon and label.
void Impl::PaintRow(Box& box, const rg_DorvaneXiangMu& item, int h, bool hover, bool current,
                    bool skipText, int reservedWidth, bool face, int number) {
  rg_painter& off = box.offscreenPainter;
  const int pad = Pad(box);
  const int width = WindowClientWidth(off);
  // A separator in the list is a centred line, two pads in from each side and short of a visible
  // scroll bar.
  if (!face && IsSeparatorItem(item)) {
    int w = ScrollBarWidthIfVisible(box);
    PainterSetPen(off, 0x00C0C0C0);
    int y = box.drawY_ + h / 2;
    PainterDrawLine(off, 2 * pad, y, width - 2 * pad - w, y);
    return;
  }
  const int cellWidth = CellWidth(box);
  if (cellWidth > 0) {
    // An icon index outside the pictures draws nothing, but the cell still takes its width below.
    if (item.icon >= 0 && static_cast<size_t>(item.icon) < box.pictures.pictures.size()) {
      const int pw = PictureGroupWidth(box.pictures, item.icon);
      const int ph = PictureGroupHeight(box.pictures, item.icon);
      // A row height of 0 centres the picture in the cell height.
      const int hh = h == 0 ? CellHeight(box) : h;
      int32_t value = box.pictures.values[static_cast<size_t>(item.icon)];
      // Any other entry value is the picture's transparent colour.
      int mode = value == 0 || value == -1 ? -1 : -value;
      PainterDrawPicture(off, PictureGroupGet(box.pictures, item.icon),
                         box.drawX_ + (cellWidth - pw) / 2 + 1, box.drawY_ + (hh - ph) / 2 + 1,
                         box.iconDrawWidth, box.iconDrawHeight, mode);
    }
    box.drawX_ += pad + cellWidth;
  }
  // The font is shared, so every row sets bold: on for the current item, off otherwise.
  box.font.bold = current ? 1 : 0;
  PainterSetFontText(off, FontToText(box.font));
  if (face && box.labelWidth_ > 0) {
    PainterSetTextColor(off, ResolveColor(box.labelColor));
    // The label is centred on its measured height + 2, else on one line height.
    int lh = box.labelHeight_ != 0 ? box.labelHeight_ + 2 : box.lineHeight_;
    PrintLines(off, box.drawX_, box.drawY_ + (h - lh) / 2, box.label_, box.lineHeight_);
    box.drawX_ += pad + box.labelWidth_;
  }
  if (skipText) return;

  int32_t color = 0;
  const int scrollWidth = ScrollBarWidthIfVisible(box);
  // A disabled box or text state 1 takes a fixed colour, a state of 2 or more is itself the
  // colour, and otherwise a hovered row gets its own colour.
  if (box.disabled_ || item.textState == 1) {
    color = 0x00808080;
  } else if (item.textState >= 2) {
    color = item.textState;
  } else {
    color = hover ? 0x000000FF : 0;
  }
  // A hovered normal list row whose text runs past the width minus the scroll bar shows its whole
  // text as the tip; otherwise the tip is empty. tipAside_ marks the box's own tip as replaced
  // until no row is hovered. Example: width 200, bar 16, drawX_ 28 and text 180 give 208 > 184, so
  // the tip is set.
  if (!face) {
    if (item.textState == 0 && !box.disabled_) {
      if (hover) {
        int textWidth = MeasureTextWidth(off, item.text, box.rowFontText_);
        box.tipAside_ = true;
        WindowSetTipText(box.facePainter,
                         width - scrollWidth < box.drawX_ + textWidth ? item.text : u"");
      } else if (box.hoverRow_ == -1 && box.tipAside_) {
        ComboSetTip(box, box.tip_);
      }
    } else if (hover && box.tipAside_) {
      WindowSetTipText(box.facePainter, u"");
    }
  }
  if (box.colourMode >= 1) {
    // Face rows pass the button width; list rows pass the scroll bar width.
    PaintColourRow(box, item, h, hover, face ? reservedWidth : scrollWidth);
    return;
  }
  // The text colour is offered to faceTextColor handlers only when askFaceTextColor is set.
  if (face && box.askFaceTextColor) color = box.faceTextColor.Raise(box, color);
  std::u16string prefix =
      box.numbering ? RowNumberPrefix(number, box.rowCount_, box.zeroPadNumbers != 0) : u"";
  PainterSetTextColor(off, color);
  PainterPrintText(off, box.drawX_, box.drawY_ + (h - box.lineHeight_) / 2, prefix + item.text);
}
