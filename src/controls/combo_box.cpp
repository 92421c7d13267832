/*
 * Implements the owner-drawn drop-down box: it builds the edit part and the frame's painters,
 * routes the face's and the edit part's input to the box's own events, opens and closes the list,
 * and keeps the items, selection, value and face settings. Most state lives in a few fields:
 * currentIndex_, lastRequestedIndex_, open_ and hoverRow_. Each change on the UI thread ends in
 * Publish, which copies the text and index under publishLock_ so that other threads can read them.
 * Handlers that raise events first take a weak LifeGuard, because an owner's handler may destroy
 * the box, and they check it before touching the box again.
 */
#include "controls/combo_box.h"

#include <QWidget>

#include "controls/combo_box_p.h"
#include "controls/combo_layout.h"
#include "controls/hover_events.h"
#include "controls/scroll_bar.h"
#include "controls/text_measure.h"
#include "foundation/file_helpers.h"
#include "platform/core/desktop.h"
#include "platform/edit_extras.h"
#include "platform/core/runtime.h"
#include "platform/core/ui_thread.h"

using Impl = rg_DorvaneZuGeKuang1::Impl;

// ---- construction ----

rg_DorvaneZuGeKuang1::rg_DorvaneZuGeKuang1()
    : hover_(std::make_unique<rg_DorvaneYiRuYiChuShiJianLei>()) {
  // The edit part starts hidden and takes the default font text before any window exists.
  WindowSetVisible(editPart, false);
  WindowSetFontText(editPart, std::u16string(kDefaultFontText));
}

// The hover tracker is new rather than shared, and scroll bar, window and bindings are left out,
// so the two boxes never share children.
rg_DorvaneZuGeKuang1::rg_DorvaneZuGeKuang1(const rg_DorvaneZuGeKuang1& other)
    : OwnerDrawnFrame(other),
      editPart(other.editPart),
      hover_(std::make_unique<rg_DorvaneYiRuYiChuShiJianLei>()) {
  // CopySettingsFrom ends with Publish, so the copy's values for other threads match its copied
  // selection from the start.
  CopySettingsFrom(other);
}

rg_DorvaneZuGeKuang1& rg_DorvaneZuGeKuang1::operator=(const rg_DorvaneZuGeKuang1& other) {
  if (this == &other) return *this;
  // The hover tracker and the box's own binding are kept, so handlers bound to this box stay
  // attached to it.
  OwnerDrawnFrame::operator=(other);
  editPart = other.editPart;
  CopySettingsFrom(other);
  return *this;
}

rg_DorvaneZuGeKuang1::~rg_DorvaneZuGeKuang1() {
  // Bindings are detached before anything else goes, so no child event can reach a half-destroyed
  // box. Stopping the press watch also drops its callback, which holds a reference to the box.
  DetachOwnBinding();
  pressWatch_.Stop();
  // The scroll bar's window is a child of the box's: it goes first.
  scrollBar_.reset();
}

// Only settings, items, pictures and selection are copied. Open state, hover rows and measured
// heights stay as they are, and ComboRedraw measures again.
void rg_DorvaneZuGeKuang1::CopySettingsFrom(const rg_DorvaneZuGeKuang1& o) {
  iconDrawWidth = o.iconDrawWidth;
  iconDrawHeight = o.iconDrawHeight;
  noTabStop = o.noTabStop;
  label_ = o.label_;
  labelWidth_ = o.labelWidth_;
  labelHeight_ = o.labelHeight_;
  colourMode = o.colourMode;
  customValue_ = o.customValue_;
  items_ = o.items_;
  pictures = o.pictures;
  redrawEnabled = o.redrawEnabled;
  font = o.font;
  addressMode = o.addressMode;
  tip_ = o.tip_;
  rowFontText_ = o.rowFontText_;
  numbering = o.numbering;
  emptyIconFlag = o.emptyIconFlag;
  iconHeight = o.iconHeight;
  iconWidth = o.iconWidth;
  rememberedIndex_ = o.rememberedIndex_;
  separator_ = o.separator_;
  currentIndex_ = o.currentIndex_;
  lastRequestedIndex_ = o.lastRequestedIndex_;
  dateMode = o.dateMode;
  padding = o.padding;
  borderColor = o.borderColor;
  hoverBorderColor = o.hoverBorderColor;
  backgroundColor = o.backgroundColor;
  extraTexts_ = o.extraTexts_;
  zeroPadNumbers = o.zeroPadNumbers;
  labelColor = o.labelColor;
  askFaceTextColor = o.askFaceTextColor;
  noButton = o.noButton;
  style = o.style;
  disabled_ = o.disabled_;
  locateMode = o.locateMode;
  openWhenEmpty = o.openWhenEmpty;
  pasteWhenEmpty = o.pasteWhenEmpty;
  Publish();
}

// Goes through operator=, so a box assigned to itself is left as it is.
void ComboCopyFrom(rg_DorvaneZuGeKuang1& box, const rg_DorvaneZuGeKuang1& other) { box = other; }

int rg_DorvaneZuGeKuang1::DesignWidth() const { return DpiScaleRounded(636); }
int rg_DorvaneZuGeKuang1::DesignHeight() const { return DpiScaleRounded(223); }
std::u16string rg_DorvaneZuGeKuang1::DefaultFontText() const {
  return std::u16string(kDefaultFontText);
}

std::u16string rg_DorvaneZuGeKuang1::CurrentText() const {
  // For styles 0 and 1 the edit part holds the text. Style 2 has only the current item's text, and
  // a current index that is out of range after the items shrank gives an empty text.
  if (style != 2) return WinControlGetText(editPart);
  return Impl::ValidIndex(*this, currentIndex_) ? items_[static_cast<size_t>(currentIndex_)].text
                                                : std::u16string();
}

void rg_DorvaneZuGeKuang1::Publish() {
  // The text and index are read before the lock is taken, so the lock covers only the two
  // assignments and no window call.
  std::u16string text = CurrentText();
  int index = Impl::ValidIndex(*this, currentIndex_) ? currentIndex_ : -1;
  std::lock_guard<std::mutex> lock(publishLock_);
  publishedText_ = std::move(text);
  publishedIndex_ = index;
}

bool Impl::ValidIndex(const Box& box, int index) {
  // Three items make 0, 1 and 2 valid, while -1 and 3 are not. The sign test comes first, so a
  // negative index never wraps into a huge size_t.
  return index >= 0 && static_cast<size_t>(index) < box.items_.size();
}

// ---- creation ----

void rg_DorvaneZuGeKuang1::BindChildEvents() { Impl::BindEvents(*this); }

void rg_DorvaneZuGeKuang1::CreateChildren() {
  // The edit part first, then the frame's painters and timer; the edit part stays above the face.
  WinControlCreate(editPart, this, 0, 0, DpiScaleRounded(100), DpiScaleRounded(20), 104);
  EditSetFrameless(editPart);
  // Every keystroke of the edit part goes through DateInput, which decides whether the edit part
  // takes it.
  EditSetInputFilter(editPart, [this](EditInput kind, int value, int mods) {
    return Impl::DateInput(*this, static_cast<int>(kind), value, mods);
  });
  OwnerDrawnFrame::CreateChildren();
  if (QWidget* w = editPart.Widget()) w->raise();
}

void rg_DorvaneZuGeKuang1::AfterCreateChildren() {
  // The face painter takes the focus by Tab unless noTabStop is set.
  if (!noTabStop) WindowSetTabStop(facePainter, true);
  QWidget* self = Widget();
  parentWindow_ = self ? self->parentWidget() : nullptr;
  topLevelWindow_ = nullptr;
  // A top-level window is recorded only when the parent is not one itself, which means the box
  // sits inside nested containers.
  if (parentWindow_ && parentWindow_->window() != parentWindow_)
    topLevelWindow_ = parentWindow_->window();
  // In colour mode the owner's tip is replaced by an empty one. ComposeComboTip then adds the mode
  // hints.
  if (colourMode >= 1)
    ComboSetTip(*this, {});
  else if (!tip_.empty())
    ComboSetTip(*this, tip_);
  Impl::ApplyFont(*this);
  if (disabled_) ComboSetDisabled(*this, disabled_);
  Publish();
}

void Impl::ApplyFont(Box& box) {
  // The box's own window text, when not empty, is the font text and overrides the font setting.
  // Otherwise the painter takes its text from the font setting.
  std::u16string fontText = WinControlGetText(box);
  if (!fontText.empty()) {
    PainterSetFontText(box.offscreenPainter, fontText);
    WindowSetFontText(box.editPart, fontText);
    FontFromText(box.font, fontText);
  } else {
    PainterSetFontText(box.offscreenPainter, FontToText(box.font));
  }
  // The line height is measured from a fixed sample, so it does not depend on the items.
  box.lineHeight_ = MeasureTextHeight(box.offscreenPainter, std::u16string(LineHeightSample),
                                      FontToText(box.font));
  MeasureLabel(box);
  if (!box.HasWindow()) return;
  // Pictures are rendered again at iconWidth x iconHeight when both are set, else as squares of
  // the line height. This is skipped while the line height is still 0.
  if (box.iconWidth > 0 && box.iconHeight > 0)
    PictureGroupRerenderAll(box.pictures, box.iconWidth, box.iconHeight, false);
  else if (box.lineHeight_ > 0)
    PictureGroupRerenderAll(box.pictures, box.lineHeight_, box.lineHeight_, true);
}

void Impl::MeasureLabel(Box& box) {
  // Both are zeroed first, so an empty label or a painter without a window measures 0 x 0.
  box.labelWidth_ = box.labelHeight_ = 0;
  if (box.label_.empty() || !box.offscreenPainter.HasWindow()) return;
  PainterSetFontText(box.offscreenPainter, FontToText(box.font));
  std::u16string fontText = WinControlGetText(box);
  // A label without CR LF is measured for width only, and its height stays 0. A label with CR LF
  // is measured as a block, which gives the widest line and the total height.
  if (box.label_.find(u"\r\n") == std::u16string::npos) {
    box.labelWidth_ = MeasureTextWidth(box.offscreenPainter, box.label_, fontText);
    return;
  }
  std::vector<std::u16string> lines;
  std::vector<int32_t> widths, heights;
  int total = 0;
  box.labelWidth_ = MeasureTextBlock(box.offscreenPainter, fontText, lines, widths, heights, total,
                                     2, box.label_);
  box.labelHeight_ = total;
}

void rg_DorvaneZuGeKuang1::ShownChanged(bool shown) {
  // Only the first show counts, and shown_ is never reset, so this redraws once.
  if (!shown || shown_) return;
  shown_ = 1;
  ComboRedraw(*this);
}

void rg_DorvaneZuGeKuang1::AfterResize() {
  // While open, the window's height includes the list, so the closed height is taken only while
  // the list is closed.
  if (!open_) closedHeight_ = WindowClientHeight(offscreenPainter);
  // The flag is one-shot: it swallows exactly one resize's redraw and is then cleared.
  if (suppressSizeRedraw_) {
    suppressSizeRedraw_ = 0;
    return;
  }
  ComboRedraw(*this);
}

void rg_DorvaneZuGeKuang1::Paint() { ComboRedraw(*this); }

// ---- events of the children ----

void Impl::BindEvents(Box& box) {
  // Every binding targets the box's own binding, so DetachOwnBinding in the destructor revokes all
  // of them at once. The lambdas hold the box by reference.
  const EventBindingPtr& self = box.OwnBinding();
  rg_painter& face = box.facePainter;
  face.leftDown.Bind(self, [&box](WinControl&, int x, int y, int mods) {
    OnFaceLeftDown(box, x, y, mods);
    return 0;
  });
  face.leftUp.Bind(self, [&box](WinControl&, int x, int, int) {
    OnFaceLeftUp(box, x);
    return 0;
  });
  face.leftDoubleClick.Bind(self, [&box](WinControl&, int, int, int) {
    OnFaceDoubleClick(box);
    return 0;
  });
  face.rightUp.Bind(self, [&box](WinControl&, int, int, int) {
    OnRightClick(box);
    return 0;
  });
  face.mouseMove.Bind(self, [&box](WinControl&, int x, int y, int mods) {
    OnMouseMove(box, x, y, mods);
    return 0;
  });
  face.wheel.Bind(self, [&box](WinControl&, int steps, int) {
    OnWheel(box, steps);
    return 0;
  });
  face.setFocus.Bind(self, [&box](WinControl&) {
    OnFaceFocus(box, true);
    return 0;
  });
  face.killFocus.Bind(self, [&box](WinControl&) {
    OnFaceFocus(box, false);
    return 0;
  });

  rg_edit_box& edit = box.editPart;
  edit.keyDown.Bind(self, [&box](WinControl&, int key, int mods) {
    box.editKeyDown.Raise(box, key, mods);
    return 0;
  });
  edit.keyUp.Bind(self, [&box](WinControl&, int key, int mods) {
    box.editKeyUp.Raise(box, key, mods);
    return 0;
  });
  edit.leftDown.Bind(self, [&box](WinControl&, int, int, int) {
    // A press in the edit part counts as inside, so the timer tick does not close the list while
    // the button is held there.
    box.pressedInside_ = 1;
    return 0;
  });
  edit.leftUp.Bind(self, [&box](WinControl&, int, int, int) {
    box.pressedInside_ = 0;
    // In date mode, releasing the mouse selects the date-time field at the caret.
    if (box.dateMode) ComboDateKey(box, -1);
    return 0;
  });
  edit.wheel.Bind(self, [&box](WinControl&, int steps, int) {
    OnWheel(box, steps);
    return 0;
  });
  edit.setFocus.Bind(self, [&box](WinControl&) {
    if (!box.disabled_) box.editFocusIn.Raise(box, box.editPart);
    return 0;
  });
  edit.killFocus.Bind(self, [&box](WinControl&) {
    if (!box.disabled_) box.editFocusOut.Raise(box, box.editPart);
    return 0;
  });
  edit.textChanged.Bind(self, [&box](rg_edit_box&) {
    // Publishing happens first, so handlers that read the text from another thread see the new
    // one. Only an editable, non-colour box raises editTextChanged.
    box.Publish();
    if (box.style == 1 && box.colourMode < 1) box.editTextChanged.Raise(box);
    return 0;
  });

  box.timer.tick.Bind(self, [&box](rg_timer&) {
    OnTimerTick(box);
    return 0;
  });

  box.hover_->MouseLeft.Bind(self,
                             [&box](rg_DorvaneYiRuYiChuShiJianLei&, WinControl*, WinControl*, int) {
                               OnMouseLeft(box);
                               return 0;
                             });
}

void Impl::OnFaceLeftDown(Box& box, int x, int y, int mods) {
  // facePressed_ pairs the press with the later release. A release on the face after a press
  // elsewhere does nothing.
  if (box.disabled_) return;
  box.faceMouseDown.Raise(box, x, y, mods);
  box.pressedInside_ = 1;
  box.facePressed_ = 1;
}

void Impl::OnFaceLeftUp(Box& box, int x) {
  if (box.disabled_ || !box.facePressed_) return;
  box.pressedInside_ = 0;
  box.facePressed_ = 0;
  // With the list open, any release on the face closes it, and the choice is the hovered row.
  if (box.open_) {
    ComboToggleList(box);
    return;
  }
  // A click left of the drop button, less the padding, lands on the text area. There a faceClicked
  // result of 1 means the owner handled it, and an empty list opens only with openWhenEmpty, else
  // it pastes the clipboard when pasteWhenEmpty is set. A click on the button always toggles.
  if (x < ComboButtonLeft(box) - Pad(box)) {
    std::weak_ptr<void> alive = box.LifeGuard();
    if (box.faceClicked.Raise(box) == 1 || alive.expired()) return;
    if (box.items_.empty() && !box.openWhenEmpty) {
      if (box.pasteWhenEmpty) ComboSetText(box, ClipboardGetText());
      return;
    }
  }
  ComboToggleList(box);
}

void Impl::OnFaceDoubleClick(Box& box) {
  if (box.disabled_) return;
  std::weak_ptr<void> alive = box.LifeGuard();
  // The list closes before the owner hears of the double click.
  if (box.open_) ComboToggleList(box);
  if (!alive.expired()) box.faceDoubleClick.Raise(box);
}

void Impl::OnRightClick(Box& box) {
  if (box.disabled_) return;
  std::weak_ptr<void> alive = box.LifeGuard();
  if (box.open_) ComboToggleList(box);
  if (alive.expired()) return;
  // For style 2 a right click opens the item as an address in address modes 1 and 2. Other styles
  // paste the clipboard text through ComboSetText.
  if (box.style == 2) {
    if (box.addressMode == 1 || box.addressMode == 2) OpenAddress(box);
  } else {
    ComboSetText(box, ClipboardGetText());
  }
  if (!alive.expired()) box.faceRightClick.Raise(box);
}

void Impl::OnMouseMove(Box& box, int x, int y, int mods) {
  if (box.disabled_) return;
  bool entered = false;
  if (!box.mouseInside_) {
    box.mouseInside_ = 1;
    entered = true;
  }
  bool redraw = false;
  int hover = -1;
  if (box.open_) {
    // Rows begin half a padding below the list's top. An upward list starts at the window's top,
    // and a downward one starts below the face. For example, closedHeight_ 30, Pad 6, y 50, row
    // height 20 and topRow_ 4 give f = 50 - 3 - 30 = 17, which is row 0 + 4 = 4.
    int d = Pad(box) / 2;
    int listStart = box.listUpward_ ? 0 : box.closedHeight_;
    int f = y - d - listStart;
    int rowHeight = ComboRowHeight(box);
    // For an upward list the face lies below the list, so f must also stay within listHeight_.
    if (f >= 0 && (!box.listUpward_ || f <= box.listHeight_) && rowHeight > 0)
      hover = f / rowHeight + box.topRow_;
  }
  if (hover != box.hoverRow_) {
    box.previousHoverRow_ = box.hoverRow_;
    box.hoverRow_ = hover;
    redraw = true;
  }
  if (HoverTrackMove(*box.hover_, &box, x, y)) {
    box.mouseOver_ = 1;
    // While the mouse is over the box, interval 0 stops the timer that watches for presses
    // outside.
    TimerSetInterval(box.timer, 0);
    redraw = true;
  }
  int height = WindowClientHeight(box);
  // The test is (open && upward) ? ... : ..., so the face row is at the bottom only for an open
  // upward list.
  bool inFaceRow =
      box.open_ && box.listUpward_ ? y > height - box.closedHeight_ : y < box.closedHeight_;
  int overButton = x >= ComboButtonLeft(box) && inFaceRow ? 1 : 0;
  if (overButton != box.overButton_) {
    box.overButton_ = overButton;
    redraw = true;
  }
  std::weak_ptr<void> alive = box.LifeGuard();
  // All changes share one redraw, and the enter and move events follow it only if the box
  // survived.
  if (redraw) ComboRedraw(box);
  if (entered && !alive.expired()) box.boxMouseEnter.Raise(box);
  if (!alive.expired()) box.boxMouseMove.Raise(box, x, y, mods);
}

void Impl::OnMouseLeft(Box& box) {
  box.mouseInside_ = box.mouseOver_ = box.overButton_ = 0;
  box.hoverRow_ = box.previousHoverRow_ = -1;
  ComboRedraw(box);
  // Once the mouse has left an open list, the timer polls every 50 ms for a press outside.
  if (box.open_) TimerSetInterval(box.timer, 50);
  box.boxMouseLeave.Raise(box);
}

// Closes the open list without a choice: a press outside the box, or the face losing the focus.
void Impl::CloseFromOutside(Box& box) {
  // Timer and watch stop even when the list is already closed, so neither fires again.
  TimerSetInterval(box.timer, 0);
  box.pressWatch_.Stop();
  if (!box.open_) return;
  box.open_ = 0;
  if (box.faceHasFocus_) WindowSetFocus(box);
  ComboRedraw(box);
}

void Impl::OnTimerTick(Box& box) {
  // When key 1 is down and the press did not start inside the box, the list closes without a
  // choice. Otherwise pressedInside_ is cleared for the next poll.
  if (IsKeyDown(1)) {
    if (box.pressedInside_) return;
    CloseFromOutside(box);
    return;
  }
  box.pressedInside_ = 0;
}

void Impl::OnWheel(Box& box, int delta) {
  if (box.disabled_) return;
  int step = delta > 0 ? 1 : -1;
  if (box.scrollBar_ && box.scrollBar_->HasWindow() && WindowIsVisible(*box.scrollBar_)) {
    // A visible scroll bar takes the wheel: a positive delta lowers its position by one.
    ScrollSetPosition(*box.scrollBar_, box.scrollBar_->position.load() - step);
    return;
  }
  if (!box.mouseOver_) return;
  int count = static_cast<int>(box.items_.size());
  if (count == 0) return;
  // The selection cycles with wrap. With 5 items, a positive delta at index 0 gives -1, which
  // wraps to 4. With no current item, a negative delta gives 0.
  int index = ComboGetIndex(box) - step;
  if (index < 0) index = count - 1;
  if (index > count - 1) index = 0;
  ComboSelectIndex(box, index);
  FireItemChosen(box);
}

void Impl::OnFaceFocus(Box& box, bool in) {
  if (in) {
    box.faceHasFocus_ = 1;
    box.faceFocusIn.Raise(box);
    return;
  }
  // Focus changes while the box moves between parents are its own, so the list stays open.
  if (box.reparenting_) return;
  box.faceHasFocus_ = 0;
  // Losing the focus closes the list with no choice made and without raising listClosed.
  box.open_ = 0;
  box.pressWatch_.Stop();
  ComboRedraw(box);
  box.faceFocusOut.Raise(box);
}

void Impl::FireItemChosen(Box& box) {
  // In colour mode a chosen row goes to ChooseColourRow, and itemChosen is not raised.
  if (box.colourMode >= 1) {
    ChooseColourRow(box, box.currentIndex_);
    return;
  }
  box.itemChosen.Raise(box);
}

// ---- the list ----

void ComboToggleList(rg_DorvaneZuGeKuang1& box) {
  std::weak_ptr<void> alive = box.LifeGuard();
  box.open_ = box.open_ ? 0 : 1;
  if (box.open_) {
    // A non-zero result from listOpening refuses the opening, so open_ is set back before anything
    // is drawn.
    if (box.listOpening.Raise(box) != 0) {
      // The owner refused: the list stays closed.
      box.open_ = 0;
      return;
    }
    if (alive.expired()) return;
    // Colour mode locates only while key 17 is down. Other modes locate when locateMode is 1.
    bool locate = box.colourMode >= 1 ? IsKeyDown(17) != 0 : box.locateMode == 1;
    if (locate) {
      // Editable styles first make the first item whose text equals the edit text current.
      if (box.style != 2) {
        std::u16string text = ComboGetText(box);
        for (size_t i = 0; i < box.items_.size(); ++i) {
          if (box.items_[i].text != text) continue;
          if (static_cast<int>(i) != box.currentIndex_) ComboSelectIndex(box, static_cast<int>(i));
          break;
        }
      }
      if (Impl::ValidIndex(box, box.currentIndex_)) {
        // The list is placed first, so ComboVisibleRows uses the list's new height.
        Impl::PlaceList(box);
        int visible = ComboVisibleRows(box);
        int top = box.topRow_;
        // The current row is scrolled into view. With 5 visible rows, top 0 and current 7, top
        // becomes 3 and shows rows 3 to 7. Current 1 with top 3 makes top 1.
        if (box.currentIndex_ > top + visible - 1) top = box.currentIndex_ - visible + 1;
        if (box.currentIndex_ < top) top = box.currentIndex_;
        Impl::ScrollToTop(box, top);
      }
    } else if (box.colourMode >= 1 || box.locateMode == 2) {
      Impl::ScrollToTop(box, 0);
    }
    ComboRedraw(box);
    // Handlers run during the redraw may already have closed the list, so the press watch starts
    // only if it is still open.
    if (box.open_) box.pressWatch_.Start(box, [&box] { Impl::CloseFromOutside(box); });
    return;
  }

  box.pressWatch_.Stop();
  // Closing chooses the hovered row. A row that is out of range, a separator or has a non-zero
  // textState is not chosen and only redraws.
  int row = box.hoverRow_;
  bool faceHadFocus = box.faceHasFocus_ != 0;
  if (!Impl::ValidIndex(box, row) || IsSeparatorItem(box.items_[static_cast<size_t>(row)]) ||
      box.items_[static_cast<size_t>(row)].textState != 0) {
    ComboRedraw(box);
  } else if (box.itemClicking.Raise(box, row) != 0) {
    if (!alive.expired()) ComboRedraw(box);
  } else if (!alive.expired()) {
    ComboSelectIndex(box, row);
    if (box.colourMode >= 1) {
      Impl::ChooseColourRow(box, row);
    } else if (box.style == 1) {
      if (box.dateMode) ComboDateKey(box, -1);
      box.editItemChosen.Raise(box);
    } else {
      // Pending messages run before itemChosen, and the box may be gone after them, hence the
      // second check.
      PumpMessages();
      if (!alive.expired()) box.itemChosen.Raise(box);
    }
  }
  // The focus goes back to the box when the face had it before closing.
  if (!alive.expired() && faceHadFocus && !box.open_) WindowSetFocus(box);
}

int ComboRowHeight(const rg_DorvaneZuGeKuang1& box) {
  return RowHeightFor(Impl::CellHeight(box), box.LineHeight(), Impl::Pad(box));
}

int ComboVisibleRows(const rg_DorvaneZuGeKuang1& box) {
  return VisibleRowsFor(box.ListHeight(), Impl::Pad(box), ComboRowHeight(box));
}

int ComboButtonLeft(const rg_DorvaneZuGeKuang1& box) {
  return ButtonLeftFor(WindowClientWidth(box.offscreenPainter), box.ClosedHeight(),
                       box.noButton != 0);
}

// ---- items ----

void SetItemsFromText(rg_DorvaneZuGeKuang1& box, const std::u16string& text, int keepSelection) {
  // The extra texts go with the old items, so ComboInsertItem starts their numbering again from 0.
  box.extraTexts_.clear();
  box.items_ = ParseItemLines(text, box.separator_, box.emptyIconFlag);
  box.Publish();
  if (keepSelection) return;
  // The last requested index is used if it fits the new items, else none. An unchanged index only
  // redraws.
  int wanted = Impl::ValidIndex(box, box.lastRequestedIndex_) ? box.lastRequestedIndex_ : -1;
  if (wanted == box.currentIndex_)
    ComboRedraw(box);
  else
    ComboSelectIndex(box, wanted);
}

void ComboSetItems(rg_DorvaneZuGeKuang1& box, const std::u16string& text) {
  // The request is remembered before the items change. For example, lastRequestedIndex_ 2 with a
  // new list of 1 item selects 2, which leaves no current item but keeps 2 requested for a later,
  // longer list.
  box.rememberedIndex_ = box.lastRequestedIndex_;
  // Text with LF but no CR LF goes through ComboPairLinesToText with the field separator first.
  if (text.find(u"\r\n") == std::u16string::npos && text.find(u'\n') != std::u16string::npos)
    SetItemsFromText(box, ComboPairLinesToText(box, text), 1);
  else
    SetItemsFromText(box, text, 1);
  // An editable box with a window keeps its current state and edit text.
  if (box.style == 1 && box.HasWindow()) return;
  int current = Impl::ValidIndex(box, box.currentIndex_) ? box.currentIndex_ : -1;
  if (current != box.rememberedIndex_) ComboSelectIndex(box, box.rememberedIndex_);
}

std::u16string ComboPairLinesToText(const rg_DorvaneZuGeKuang1& box, const std::u16string& text) {
  return PairLinesToText(text, box.FieldSeparator());
}

void ComboInsertItem(rg_DorvaneZuGeKuang1& box, const std::u16string& text, int icon,
                     const std::u16string& extraText) {
  rg_DorvaneXiangMu item;
  item.text = text;
  item.icon = icon;
  item.reserved = -1;
  if (!extraText.empty()) {
    // Equal extra texts are stored once. The first use appends one, and the item's data is its
    // position.
    auto found = std::find(box.extraTexts_.begin(), box.extraTexts_.end(), extraText);
    if (found == box.extraTexts_.end()) found = box.extraTexts_.insert(found, extraText);
    item.data = static_cast<int32_t>(found - box.extraTexts_.begin());
  }
  box.items_.insert(box.items_.begin(), std::move(item));
  box.Publish();
  ComboRedraw(box);
}

void ComboDeleteItem(rg_DorvaneZuGeKuang1& box, int index) {
  if (!Impl::ValidIndex(box, index)) return;
  box.items_.erase(box.items_.begin() + index);
  box.Publish();
  ComboRedraw(box);
}

std::u16string ComboGetItemText(const rg_DorvaneZuGeKuang1& box, int index) {
  return Impl::ValidIndex(box, index) ? box.Items()[static_cast<size_t>(index)].text
                                      : std::u16string();
}

int32_t ComboGetItemData(const rg_DorvaneZuGeKuang1& box, int index) {
  return Impl::ValidIndex(box, index) ? box.Items()[static_cast<size_t>(index)].data : 0;
}

std::u16string ComboGetExtraText(const rg_DorvaneZuGeKuang1& box, int index) {
  if (!Impl::ValidIndex(box, index)) return {};
  int32_t data = box.Items()[static_cast<size_t>(index)].data;
  // Data that is negative or past the list, such as data from parsed item text, gives an empty
  // text.
  if (data < 0 || static_cast<size_t>(data) >= box.extraTexts_.size()) return {};
  return box.extraTexts_[static_cast<size_t>(data)];
}

int ComboFindSeparatorItem(const rg_DorvaneZuGeKuang1& box) {
  for (size_t i = 0; i < box.Items().size(); ++i)
    if (IsSeparatorItem(box.Items()[i])) return static_cast<int>(i);
  return -1;
}

// ---- selection and value ----

int ComboSelectIndex(rg_DorvaneZuGeKuang1& box, int index) {
  // The request is recorded even when it is out of range, which is what SetItemsFromText and
  // ComboSetItems later restore.
  box.lastRequestedIndex_ = index;
  if (!Impl::ValidIndex(box, index)) {
    box.currentIndex_ = -1;
    WinControlSetText(box.editPart, {});
  } else {
    box.currentIndex_ = index;
    // The text is copied, so it stays intact across the handler that follows.
    const std::u16string text = box.items_[static_cast<size_t>(index)].text;
    std::weak_ptr<void> alive = box.LifeGuard();
    if (text != WinControlGetText(box.editPart)) {
      // A non-zero result keeps the edit part's text. If the box was destroyed in the handler, 0
      // is returned and nothing else is done. Otherwise the result is 1.
      int keep = box.selectionTextChanging.Raise(box, text);
      if (alive.expired()) return 0;
      if (keep == 0) WinControlSetText(box.editPart, text);
    }
  }
  box.Publish();
  ComboRedraw(box);
  return 1;
}

int ComboGetIndex(const rg_DorvaneZuGeKuang1& box) {
  // The UI thread reads the live index. Other threads read the published copy under the lock.
  if (IsUiThread()) return Impl::ValidIndex(box, box.currentIndex_) ? box.currentIndex_ : -1;
  std::lock_guard<std::mutex> lock(box.publishLock_);
  return box.publishedIndex_;
}

void ComboSetText(rg_DorvaneZuGeKuang1& box, const std::u16string& text) {
  AssertUiThread();
  for (size_t i = 0; i < box.items_.size(); ++i) {
    if (box.items_[i].text == text) {
      ComboSelectIndex(box, static_cast<int>(i));
      // The text is set again after the selection because selectionTextChanging may have kept the
      // old edit text.
      WinControlSetText(box.editPart, text);
      box.Publish();
      return;
    }
  }
  // With no match, the box drops its current item and clears the edit part before showing the
  // text, and then publishes again so other threads see it.
  box.currentIndex_ = box.lastRequestedIndex_ = -1;
  WinControlSetText(box.editPart, {});
  box.Publish();
  ComboRedraw(box);
  WinControlSetText(box.editPart, text);
  box.Publish();
}

std::u16string ComboGetText(const rg_DorvaneZuGeKuang1& box) {
  if (IsUiThread()) return box.CurrentText();
  std::lock_guard<std::mutex> lock(box.publishLock_);
  return box.publishedText_;
}

int32_t ComboGetValue(const rg_DorvaneZuGeKuang1& box) {
  int index = box.CurrentIndex();
  if (!Impl::ValidIndex(box, index)) return 0;
  // Item 0 carries the custom value rather than its own data.
  if (index == 0) return box.customValue_;
  return box.Items()[static_cast<size_t>(index)].data;
}

void ComboSetValue(rg_DorvaneZuGeKuang1& box, int32_t value) {
  box.customValue_ = value;
  // The value is always stored, but only colour mode selects by it. The search starts at item 1
  // and falls back to item 0 when there are items. For example, a value no item holds selects item
  // 0, and ComboGetValue then returns that value.
  if (box.colourMode < 1) return;
  int index = box.items_.empty() ? -1 : 0;
  for (size_t i = 1; i < box.items_.size(); ++i) {
    if (box.items_[i].data == value) {
      index = static_cast<int>(i);
      break;
    }
  }
  box.currentIndex_ = box.lastRequestedIndex_ = index;
  // The edit text is set directly rather than through ComboSelectIndex, so selectionTextChanging
  // is not raised.
  WinControlSetText(box.editPart,
                    index >= 0 ? box.items_[static_cast<size_t>(index)].text : std::u16string());
  box.Publish();
  ComboRedraw(box);
}

// ---- face ----

std::u16string ComboGetLabel(const rg_DorvaneZuGeKuang1& box) { return box.label_; }

void ComboSetLabel(rg_DorvaneZuGeKuang1& box, const std::u16string& label) {
  box.label_ = label;
  // Without a window the label is only stored. ApplyFont measures it on creation.
  if (!box.HasWindow()) return;
  Impl::MeasureLabel(box);
  ComboRedraw(box);
}

void ComboSetTip(rg_DorvaneZuGeKuang1& box, const std::u16string& tip) {
  box.tip_ = tip;
  box.tipAside_ = false;
  WindowSetTipText(box.facePainter, ComposeComboTip(tip, box.colourMode, box.addressMode));
}

void ComboSetDisabled(rg_DorvaneZuGeKuang1& box, int disabled) {
  // Disabling covers both the box and its edit part, and the redraw shows the disabled face.
  box.disabled_ = disabled;
  WindowSetEnabled(box, !disabled);
  WindowSetEnabled(box.editPart, !disabled);
  ComboRedraw(box);
}

void ComboSetIcon(rg_DorvaneZuGeKuang1& box, int resourceId, int index) {
  // A negative picture index does nothing.
  if (index < 0) return;
  if (!box.HasWindow() || box.LineHeight() <= 0) {
    // Only the source is kept; creation renders every picture at the box's size.
    PictureGroupSetSvg(box.pictures, index, resourceId, {}, -1, -1, false, true);
    return;
  }
  if (box.iconWidth > 0 && box.iconHeight > 0)
    PictureGroupSetSvg(box.pictures, index, resourceId, {}, box.iconWidth, box.iconHeight, false,
                       false);
  else
    PictureGroupSetSvg(box.pictures, index, resourceId, {}, box.LineHeight(), box.LineHeight(),
                       true, false);
  ComboRedraw(box);
}

void ComboRedraw(rg_DorvaneZuGeKuang1& box) { Impl::Redraw(box); }
