// The owner-drawn drop-down list box: a face (label, icon column, the current item's text or an
// edit part, a drop button) and a list that opens below or above it. The list is drawn by the box
// itself: its window grows by the list's height, and while the list is open a box inside nested
// containers is moved into its top-level window so that the list is not clipped. Items come from
// the item text (combo_items.h). Modes: colour picker (items are colours, item 0 opens the colour
// chooser), address (a right click opens the current item as a web address) and date-time (the
// edit part edits a date-time text field by field).
//
// Everything runs on the UI thread except ComboGetText and ComboGetIndex, which pool workers call
// to read an option during a run: they read copies kept under the box's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controls/combo_items.h"
#include "controls/control_frame.h"
#include "controls/font_text.h"
#include "controls/picture_group.h"
#include "controls/ui_helpers.h"
#include "platform/basic_controls.h"
#include "platform/press_watch.h"

class rg_DorvaneGunDongTiao1;
class rg_DorvaneYiRuYiChuShiJianLei;

// The owner-drawn drop-down box.
class rg_DorvaneZuGeKuang1 : public OwnerDrawnFrame {
 public:
  rg_DorvaneZuGeKuang1();
  // A copy takes the settings, items, pictures and selection; no window, no event bindings, and
  // no scroll bar (each box creates its own when it needs one).
  rg_DorvaneZuGeKuang1(const rg_DorvaneZuGeKuang1& other);
  rg_DorvaneZuGeKuang1& operator=(const rg_DorvaneZuGeKuang1& other);
  ~rg_DorvaneZuGeKuang1() override;

  int DesignWidth() const override;   // 636 design units
  int DesignHeight() const override;  // 223 design units

  // ---- settings (set them, then call ComboRedraw; the setters named below repaint) ----
  int iconDrawWidth = 0;   // width at which item pictures are drawn; 0 = their own
  int iconDrawHeight = 0;  // height likewise
  int noTabStop = 0;       // 1: the face takes no focus by Tab
  int colourMode = 0;      // 1 or more: the items are colours
  int redrawEnabled = 1;   // 0: ComboRedraw does nothing
  int addressMode = 0;     // 1 or 2: a right click opens the current item as a web address
  int numbering = 0;       // 1: list rows get a running number
  int emptyIconFlag = 1;   // 1: an empty icon field gives picture 0, 0: none (-1)
  int iconHeight = 0;      // design size of the rendered pictures (used when both are set)
  int iconWidth = 0;
  int dateMode = 0;  // 1: the edit part edits a date-time text field by field
  int padding = 5;   // design gap around rows, icon and label
  int32_t borderColor = 0x00AD9EB1;
  int32_t hoverBorderColor = 0x00FF8800;
  int32_t backgroundColor = 0x00ECECEC;
  int zeroPadNumbers = 1;  // running numbers padded with "0" to the widest
  int32_t labelColor = 0x00C06000;
  int askFaceTextColor = 0;  // 1: faceTextColor decides the face text colour
  int noButton = 0;          // 1: no drop button
  int style = 2;             // 1 editable, 2 list only, 0 edit part shown, chosen as style 2
  int locateMode = 1;        // opening: 1 locate the current item, 2 go to the top
  int openWhenEmpty = 0;     // 1: a click on the text area opens even an empty list
  int pasteWhenEmpty = 0;    // 1: a click on an empty box's text area pastes the clipboard

  rg_edit_box editPart;
  rg_DorvaneTuPianZu pictures;
  rg_DorvaneZiTiLei1 font;  // rows and face; the bold flag is switched per row

  // ---- events (the box is the first argument) ----
  EventSlot<rg_DorvaneZuGeKuang1&> itemChosen, editTextChanged, listOpening, listClosed;
  EventSlot<rg_DorvaneZuGeKuang1&, int, int> editKeyDown, editKeyUp;  // key, modifier bits
  EventSlot<rg_DorvaneZuGeKuang1&, int32_t> faceTextColor;            // current colour -> colour
  EventSlot<rg_DorvaneZuGeKuang1&, int, int, int> boxMouseMove;       // x, y, modifier bits
  EventSlot<rg_DorvaneZuGeKuang1&> boxMouseEnter, boxMouseLeave;
  EventSlot<rg_DorvaneZuGeKuang1&, int, int, int> faceMouseDown;  // x, y, modifier bits
  EventSlot<rg_DorvaneZuGeKuang1&> faceClicked;                   // 1: handled, no opening
  EventSlot<rg_DorvaneZuGeKuang1&, int> itemClicking;             // row; not 0 cancels
  EventSlot<rg_DorvaneZuGeKuang1&> editItemChosen;
  EventSlot<rg_DorvaneZuGeKuang1&, const std::u16string&> selectionTextChanging;  // not 0 keeps
  EventSlot<rg_DorvaneZuGeKuang1&> colorChosen, faceFocusIn, faceFocusOut, faceRightClick,
      faceDoubleClick;
  EventSlot<rg_DorvaneZuGeKuang1&, rg_edit_box&> editFocusOut, editFocusIn;

  // ---- state, read-only for owners ----
  const std::vector<rg_DorvaneXiangMu>& Items() const { return items_; }
  int CurrentIndex() const { return currentIndex_; }
  bool IsOpen() const { return open_ != 0; }
  bool ListUpward() const { return listUpward_ != 0; }
  int ListHeight() const { return listHeight_; }
  int ClosedHeight() const { return closedHeight_; }
  int TopRow() const { return topRow_; }
  int HoverRow() const { return hoverRow_; }
  int LineHeight() const { return lineHeight_; }
  const std::u16string& FieldSeparator() const { return separator_; }
  // The scroll bar, or null before the list first needed one.
  rg_DorvaneGunDongTiao1* ScrollBar() const { return scrollBar_.get(); }

  struct Impl;

 protected:
  std::u16string DefaultFontText() const override;
  void BindChildEvents() override;
  void CreateChildren() override;
  void AfterCreateChildren() override;
  void ShownChanged(bool shown) override;
  void Paint() override;
  void AfterResize() override;

 private:
  friend struct Impl;
  friend void SetItemsFromText(rg_DorvaneZuGeKuang1&, const std::u16string&, int);
  friend void ComboSetItems(rg_DorvaneZuGeKuang1&, const std::u16string&);
  friend void ComboInsertItem(rg_DorvaneZuGeKuang1&, const std::u16string&, int,
                              const std::u16string&);
  friend void ComboDeleteItem(rg_DorvaneZuGeKuang1&, int);
  friend std::u16string ComboGetExtraText(const rg_DorvaneZuGeKuang1&, int);
  friend int ComboSelectIndex(rg_DorvaneZuGeKuang1&, int);
  friend int ComboGetIndex(const rg_DorvaneZuGeKuang1&);
  friend void ComboSetText(rg_DorvaneZuGeKuang1&, const std::u16string&);
  friend std::u16string ComboGetText(const rg_DorvaneZuGeKuang1&);
  friend int32_t ComboGetValue(const rg_DorvaneZuGeKuang1&);
  friend void ComboSetValue(rg_DorvaneZuGeKuang1&, int32_t);
  friend std::u16string ComboGetLabel(const rg_DorvaneZuGeKuang1&);
  friend void ComboSetLabel(rg_DorvaneZuGeKuang1&, const std::u16string&);
  friend void ComboSetTip(rg_DorvaneZuGeKuang1&, const std::u16string&);
  friend void ComboSetDisabled(rg_DorvaneZuGeKuang1&, int);
  friend void ComboSetIcon(rg_DorvaneZuGeKuang1&, int, int);
  friend void ComboToggleList(rg_DorvaneZuGeKuang1&);
  friend int ComboDateKey(rg_DorvaneZuGeKuang1&, int);
  void CopySettingsFrom(const rg_DorvaneZuGeKuang1& other);
  // The text and index as ComboGetText and ComboGetIndex give them, and their copies for other
  // threads, refreshed after every change on the UI thread.
  std::u16string CurrentText() const;
  void Publish();

  std::u16string label_;
  int labelWidth_ = 0;
  int labelHeight_ = 0;
  int32_t customValue_ = 0;
  std::unique_ptr<rg_DorvaneGunDongTiao1> scrollBar_;
  std::vector<rg_DorvaneXiangMu> items_;
  int closedHeight_ = 0;
  int lineHeight_ = 0;
  int shown_ = 0;
  std::u16string tip_;
  std::u16string rowFontText_;
  int rememberedIndex_ = 0;
  std::u16string separator_ = u"|";
  int currentIndex_ = -1;
  int lastRequestedIndex_ = -1;
  int open_ = 0;
  int mouseOver_ = 0;
  int overButton_ = 0;
  std::unique_ptr<rg_DorvaneYiRuYiChuShiJianLei> hover_;
  int drawX_ = 0;
  int drawY_ = 0;
  int openAtLastPlacement_ = 0;
  int topRow_ = 0;
  std::vector<std::u16string> extraTexts_;
  int listUpward_ = 0;
  int listHeight_ = 0;
  std::u16string savedTip_;
  bool tipAside_ = false;
  int rowCount_ = 0;
  int suppressSizeRedraw_ = 0;
  int previousHoverRow_ = -1;
  int hoverRow_ = -1;
  int mouseInside_ = 0;
  rg_JuXingLei savedRect_;
  int disabled_ = 0;
  int pressedInside_ = 0;
  int facePressed_ = 0;
  int faceHasFocus_ = 0;
  QWidget* parentWindow_ = nullptr;
  QWidget* topLevelWindow_ = nullptr;
  int typedDigits_ = 0;
  PressWatch pressWatch_;
  bool reparenting_ = false;  // focus changes while the box moves between parents are its own
  bool painting_ = false;     // a redraw asked for while one runs is done once more after it
  bool paintAgain_ = false;

  // What other threads read: the text and index as the UI thread last left them.
  mutable std::mutex publishLock_;
  std::u16string publishedText_;
  int publishedIndex_ = -1;
};

// ---- items (the item text format is described in combo_items.h) ----
// Replaces the items from an item text whose lines are CR LF separated. keepSelection 0 then
// settles the selection on the last requested index; 1 neither selects nor redraws.
void SetItemsFromText(rg_DorvaneZuGeKuang1& box, const std::u16string& text, int keepSelection);
// The operation owners call: any line ends, then restores the last requested index (owners call
// ComboSelectIndex or ComboRedraw afterwards).
void ComboSetItems(rg_DorvaneZuGeKuang1& box, const std::u16string& text);
std::u16string ComboPairLinesToText(const rg_DorvaneZuGeKuang1& box, const std::u16string& text);
// Inserts at index 0; the item's data is the index of extraText among the box's extra texts
// (added when new; 0 for an empty one). The current index is not adjusted.
void ComboInsertItem(rg_DorvaneZuGeKuang1& box, const std::u16string& text, int icon,
                     const std::u16string& extraText);
// Deletes the item at the index; an index out of range does nothing.
void ComboDeleteItem(rg_DorvaneZuGeKuang1& box, int index);
std::u16string ComboGetItemText(const rg_DorvaneZuGeKuang1& box, int index);
int32_t ComboGetItemData(const rg_DorvaneZuGeKuang1& box, int index);
// The extra text an item of ComboInsertItem refers to; empty when there is none.
std::u16string ComboGetExtraText(const rg_DorvaneZuGeKuang1& box, int index);
int ComboFindSeparatorItem(const rg_DorvaneZuGeKuang1& box);

// ---- selection and value ----
int ComboSelectIndex(rg_DorvaneZuGeKuang1& box, int index);
// Any thread: -1 when no item is current.
int ComboGetIndex(const rg_DorvaneZuGeKuang1& box);
// Makes the first item with exactly this text current and shows the text in the edit part; with
// no such item the box has no current item and the edit part still shows the text.
void ComboSetText(rg_DorvaneZuGeKuang1& box, const std::u16string& text);
// Any thread: style 2 the current item's text, otherwise the edit part's text.
std::u16string ComboGetText(const rg_DorvaneZuGeKuang1& box);
int32_t ComboGetValue(const rg_DorvaneZuGeKuang1& box);
void ComboSetValue(rg_DorvaneZuGeKuang1& box, int32_t value);

// ---- face ----
std::u16string ComboGetLabel(const rg_DorvaneZuGeKuang1& box);
void ComboSetLabel(rg_DorvaneZuGeKuang1& box, const std::u16string& label);
// Stores the tip; the face shows it with the colour and address hints.
void ComboSetTip(rg_DorvaneZuGeKuang1& box, const std::u16string& tip);
void ComboSetDisabled(rg_DorvaneZuGeKuang1& box, int disabled);
// Picture index from an SVG resource: rendered at iconWidth x iconHeight (design units) when both
// are set, else as squares of the line height; stored until the window exists.
void ComboSetIcon(rg_DorvaneZuGeKuang1& box, int resourceId, int index);
// Places, lays out and paints the whole box; nothing before the window was first shown.
void ComboRedraw(rg_DorvaneZuGeKuang1& box);
void ComboCopyFrom(rg_DorvaneZuGeKuang1& box, const rg_DorvaneZuGeKuang1& other);

// ---- the list (also what a click, the keyboard and the wheel do) ----
void ComboToggleList(rg_DorvaneZuGeKuang1& box);
int ComboRowHeight(const rg_DorvaneZuGeKuang1& box);
int ComboVisibleRows(const rg_DorvaneZuGeKuang1& box);
int ComboButtonLeft(const rg_DorvaneZuGeKuang1& box);
// Key -1 selects the date-time field at the caret; otherwise edits the text (arrows, digits).
// Returns 0 for -1, else 1 (the key is taken).
int ComboDateKey(rg_DorvaneZuGeKuang1& box, int key);
