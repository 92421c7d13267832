// The colour, address and date-time modes of the drop-down list box.
#include "controls/colour_chooser.h"
#include "controls/combo_box_p.h"
#include "controls/combo_layout.h"
#include "foundation/date_time.h"
#include "platform/colors.h"
#include "platform/edit_extras.h"
#include "platform/core/runtime.h"
#include "web/shell_open.h"

using Impl = rg_DorvaneZuGeKuang1::Impl;

int32_t Impl::ItemColour(const Box& box, const rg_DorvaneXiangMu& item) {
  int32_t color = item.data;
  // -2 is mapped first, so a custom value of -1 also ends up white.
  if (color == -2) color = box.customValue_;
  if (color == -1) return 0x00FFFFFF;
  return ResolveColor(color);
}

void Impl::PaintColourRow(Box& box, const rg_DorvaneXiangMu& item, int h, bool hover,
                          int reservedWidth) {
  rg_painter& off = box.offscreenPainter;
  int32_t fill = ItemColour(box, item);
  PainterSetPen(off, 0x00999999);
  PainterSetBrush(off, fill);
  int left = box.drawX_;
  // The line-height box is centred vertically in the row height h.
  int top = box.drawY_ + (h - box.lineHeight_) / 2;
  int right = WindowClientWidth(box) - reservedWidth - ScaleByDpi(5);
  int bottom = top + box.lineHeight_;
  if (hover) {
    int grow = ScaleByDpi(3);
    left -= grow;
    top -= grow;
    right += grow;
    bottom += grow;
  }
  PainterDrawRect(off, left, top, right, bottom);
  // Yellow (255, 255, 0) gives 76.2 + 149.7 = 225.9, which is at least 128, so the text is black.
  double luminance = 0.299 * ColorRed(fill) + 0.587 * ColorGreen(fill) + 0.114 * ColorBlue(fill);
  PainterSetTextColor(off, luminance >= 128 ? 0x00000000 : 0x00FFFFFF);
  PainterPrintText(off, box.drawX_ + ScaleByDpi(3), box.drawY_ + (h - box.lineHeight_) / 2,
                   item.text);
}

void Impl::ChooseColourRow(Box& box, int row) {
  // Checked after each step that runs other code, so that a box that has gone in the meantime is
  // not touched.
  std::weak_ptr<void> alive = box.LifeGuard();
  if (row != 0) {
    if (!ValidIndex(box, row)) return;
    // The row's data becomes the custom value, which ItemColour uses for items whose data is -2.
    box.customValue_ = box.items_[static_cast<size_t>(row)].data;
    PumpMessages();
    if (!alive.expired()) box.colorChosen.Raise(box);
    return;
  }
  const int32_t old = box.customValue_;
  int32_t chosen = -1;
  {
    rg_DorvaneYanSeXuanZeChuangKouLei chooser;
    // The chooser lives in its own scope, so it has ended before the box is checked.
    chosen = ShowColourChooser(chooser, box.Handle(), ComboGetValue(box));
  }
  if (alive.expired()) return;
  // -1 from the chooser restores the value the box held before.
  if (chosen == -1) {
    ComboSetValue(box, old);
    return;
  }
  ComboSetValue(box, chosen);
  PumpMessages();
  if (!alive.expired()) box.colorChosen.Raise(box);
}

void Impl::OpenAddress(Box& box) {
  if (!ValidIndex(box, box.currentIndex_)) return;
  std::u16string address =
      AddressFromItemText(box.items_[static_cast<size_t>(box.currentIndex_)].text, box.addressMode);
  if (address.empty()) return;
  OpenWithShell(address, u"", 0, 0);
}

bool Impl::DateInput(Box& box, int kind, int value, int mods) {
  if (!box.dateMode) return false;
  switch (static_cast<EditInput>(kind)) {
    case EditInput::KeyDown: {
      std::weak_ptr<void> alive = box.LifeGuard();
      box.editKeyDown.Raise(box, value, mods);
      // The key goes to field editing only if the box outlived the key-down event.
      if (!alive.expired()) ComboDateKey(box, value);
      return true;
    }
    case EditInput::Char:
    case EditInput::RightPress:
      return true;
    case EditInput::Wheel:
      // A delta of 0 or less steps the field down (key 40), and a positive delta steps it up (key
      // 38).
      ComboDateKey(box, value <= 0 ? 40 : 38);
      return true;
  }
  return false;
}

namespace {
int CurrentYear() {
  rg_DorvaneRiJiShiJianLei parts;
  parts.DateTimePartsFromDate(DateNow());
  return parts.year;
}
}  // namespace

int ComboDateKey(rg_DorvaneZuGeKuang1& box, int key) {
  DateEdit edit;
  // The text and selection are read from the edit part, changed by DateFieldKey and written back.
  // typedDigits_ keeps the typing state between keys.
  edit.text = WinControlGetText(box.editPart);
  edit.selStart = EditGetSelectionStart(box.editPart);
  edit.selEnd = EditGetSelectionEnd(box.editPart);
  edit.typedDigits = box.typedDigits_;
  const std::u16string before = edit.text;
  int result = DateFieldKey(edit, key, CurrentYear());
  box.typedDigits_ = edit.typedDigits;
  // The text is written only when it changed, but the selection is always set again.
  if (edit.text != before) WinControlSetText(box.editPart, edit.text);
  EditSelectRange(box.editPart, edit.selStart, edit.selEnd);
  return result;
}
