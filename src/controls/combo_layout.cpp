/*
 * Window-free arithmetic for the drop-down box: list placement and row measures, the tip and
 * address texts, and a field-by-field date-time editor. The editor works on a DateEdit.
 * DateFieldAt finds the field around the caret from the separators, DateFieldRangeAt gives that
 * field's bounds and width from its start offset, and DateFieldKey applies one key to the text,
 * the selection and typedDigits. typedDigits carries over between calls, so the caller must keep
 * it from key to key for multi-digit typing to build up.
 */
#include "controls/combo_layout.h"

#include <algorithm>
#include <vector>

#include "foundation/keyword_lists.h"
#include "foundation/text_utils.h"
#include "platform/core/text.h"

ListPlacement PlaceListIn(int parentHeight, int top, int closedHeight, int wanted) {
  ListPlacement p;
  // Take parent 400, top 100 and closed height 20. For wanted 250 the list goes down, since 300 ≥
  // 270, with height 250. For wanted 350 the room below wins (120 < 300), giving 400-20-100 = 280.
  if (parentHeight - top >= wanted + closedHeight) {
    p.height = wanted;
  } else if (top + closedHeight < parentHeight - top) {
    p.height = parentHeight - closedHeight - top;
  } else {
    // With top 300 and wanted 200, neither test holds, so the list opens upward with min(200, 300)
    // = 200.
    p.upward = true;
    p.height = std::min(wanted, top);
  }
  // The height goes negative when the box sits below the parent's client area. It is clamped to 0.
  if (p.height < 0) p.height = 0;
  return p;
}

int RowHeightFor(int cellHeight, int lineHeight, int pad) {
  return std::max(cellHeight, lineHeight) + pad;
}

int VisibleRowsFor(int listHeight, int pad, int rowHeight) {
  // Half the pad is taken off first: height 200, pad 4 and row 20 give 198/20 = 9 rows. A zero row
  // height gives 0 instead of a division by zero.
  return rowHeight > 0 ? (listHeight - pad / 2) / rowHeight : 0;
}

int ButtonLeftFor(int painterWidth, int closedHeight, bool noButton) {
  // With closed height 24 and painter width 400, no button gives 400+3-1 = 402, and a button gives
  // 400-3-6 = 391.
  if (noButton) return painterWidth + closedHeight / 8 - 1;
  return painterWidth - closedHeight / 8 - closedHeight / 4;
}

std::u16string RowNumberPrefix(int number, int rowCount, bool zeroPad) {
  // Zero and negative numbers give no prefix.
  if (number <= 0) return {};
  std::u16string prefix = DecimalText(number);
  const size_t digits = DecimalText(rowCount).size();
  // Number 7 with 120 rows gives "007." when padded and "7." when not.
  if (zeroPad && prefix.size() < digits) prefix.insert(0, digits - prefix.size(), u'0');
  return prefix + u".";
}

std::u16string ComposeComboTip(std::u16string_view tip, int colourMode, int addressMode) {
  std::u16string colourHint, addressHint;
  if (colourMode >= 1) {
    colourHint = u"如果需要定位上次颜色，按住Ctrl键再弹出列表";
    // The joining mark goes in only when there is a tip. The parts are always ordered tip, address
    // hint, colour hint.
    if (!tip.empty()) colourHint = u"。" + colourHint;
  }
  if (addressMode == 1 || addressMode == 2) {
    addressHint = u"右击可以打开网址";
    if (!tip.empty()) addressHint = u"（" + addressHint + u"）";
  }
  return std::u16string(tip) + addressHint + colourHint;
}

std::u16string AddressFromItemText(std::u16string_view text, int addressMode) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  // Running to i == size flushes the last word without a trailing space.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == u' ') {
      std::u16string part(text.substr(start, i - start));
      TrimSpacesInPlace(part);
      if (!part.empty()) parts.push_back(std::move(part));
      start = i + 1;
    }
  }
  std::u16string address;
  // No words, or more than two, leave the address empty.
  if (parts.size() == 1) address = parts[0];
  if (parts.size() == 2) address = parts[1];
  if (address.empty()) return address;
  // Only the first four characters are compared, so "https..." is kept as it is.
  if (TextToLowerAscii(std::u16string_view(address).substr(0, 4)) == u"http") return address;
  if (addressMode == 2 && TextToLowerAscii(address).find(u"www.") == std::u16string::npos)
    address = u"www." + address;
  return u"http://" + address;
}

namespace {
int FindFrom(std::u16string_view text, char16_t c, int from) {
  // A negative start is searched from 0.
  size_t at = text.find(c, static_cast<size_t>(std::max(from, 0)));
  return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}
int FindLastBefore(std::u16string_view text, char16_t c, int end) {
  if (end <= 0) return -1;
  size_t at = text.substr(0, static_cast<size_t>(end)).rfind(c);
  return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}
}  // namespace

DateField DateFieldAt(std::u16string_view text, int caret) {
  int length = static_cast<int>(text.size());
  caret = std::clamp(caret, 0, length);
  int end = -1;
  // The first separator kind that occurs at or after the caret wins, in this order. In "2024/05/06
  // 08:30:00" with caret 12 there is no '/', '-' or ' ' after the caret, so the ':' at 13 ends the
  // field.
  for (char16_t c : {u'/', u'-', u' ', u':'}) {
    end = FindFrom(text, c, caret);
    if (end >= 0) break;
  }
  if (end < 0) end = length;
  int before = -1;
  // Then it searches backward from end in the reverse order. For that caret, the ' ' at 10 gives
  // the field {11, 13}, and caret 6 gives {5, 7}.
  for (char16_t c : {u':', u' ', u'-', u'/'}) {
    before = FindLastBefore(text, c, end);
    if (before >= 0) break;
  }
  return {before + 1, end};
}

DateFieldRange DateFieldRangeAt(std::u16string_view text, int start, int currentYear) {
  // The text is taken as a time alone when it has a ':' and neither '/' nor '-'.
  bool timeAlone = text.find(u'/') == std::u16string_view::npos &&
                   text.find(u'-') == std::u16string_view::npos &&
                   text.find(u':') != std::u16string_view::npos;
  if (timeAlone) {
    // Fields are recognised only by these fixed start offsets (0, 3 and 6 in "08:30:00"). Any
    // other start gets the range 0 to 0.
    switch (start) {
      case 0:
        return {0, 23, 2};
      case 3:
      case 6:
        return {0, 59, 2};
      default:
        return {0, 0, 2};
    }
  }
  switch (start) {
    case 0:
      return {1990, currentYear, 4};
    case 5:
      return {1, 12, 2};
    case 8:
      return {1, 31, 2};
    case 11:
      return {0, 23, 2};
    case 14:
    case 17:
      return {0, 59, 2};
    default:
      return {0, 0, 2};
  }
}

namespace {
void SelectField(DateEdit& edit, DateField field) {
  // An empty field selects the whole text.
  if (field.end <= field.start) {
    edit.selStart = 0;
    edit.selEnd = static_cast<int>(edit.text.size());
  } else {
    edit.selStart = field.start;
    edit.selEnd = field.end;
  }
  // Moving to a field always restarts digit typing.
  edit.typedDigits = 0;
}

// Writes value into the field, padded to its width, and selects the new field text.
void WriteField(DateEdit& edit, DateField field, int value, int width) {
  std::u16string digits = FormatIntZeroPadded(value, width);
  edit.text.replace(static_cast<size_t>(field.start), static_cast<size_t>(field.end - field.start),
                    digits);
  edit.selStart = field.start;
  edit.selEnd = field.start + static_cast<int>(digits.size());
}
}  // namespace

int DateFieldKey(DateEdit& edit, int key, int currentYear) {
  const int length = static_cast<int>(edit.text.size());
  // The field is found from the selection start, so a selection spanning fields acts on the first
  // field.
  DateField field = DateFieldAt(edit.text, edit.selStart);
  std::u16string_view fieldText = std::u16string_view(edit.text).substr(
      static_cast<size_t>(field.start), static_cast<size_t>(field.end - field.start));
  DateFieldRange range = DateFieldRangeAt(edit.text, field.start, currentYear);
  const bool yearField = range.width == 4;
  switch (key) {
    case -1:
      SelectField(edit, field);
      return 0;
    case 37:  // left
      // field.start - 1 lands on the separator before the field, and DateFieldAt resolves that to
      // the preceding field: for {5, 7}, caret 4 gives {0, 4}.
      if (field.start > 0) SelectField(edit, DateFieldAt(edit.text, field.start - 1));
      return 1;
    case 39:  // right
      // field.end + 1 is the first character of the next field: from {0, 4}, caret 5 gives {5, 7}.
      if (field.end < length) SelectField(edit, DateFieldAt(edit.text, field.end + 1));
      return 1;
    case 38:    // up
    case 40: {  // down
      // The value wraps: month "12" stepped up becomes 13, which wraps to 1 and shows as "01". Day
      // "01" stepped down becomes 0, which wraps to 31.
      int value = DecimalTextToInt(fieldText) + (key == 38 ? 1 : -1);
      if (key == 38 && value > range.high) value = range.low;
      if (key == 40 && value < range.low) value = range.high;
      WriteField(edit, field, value, range.width);
      edit.typedDigits = 0;
      return 1;
    }
    default:
      break;
  }
  if (key >= 48 && key <= 57) {
    int digit = key - 48;
    // In a month field, typing 1 gives "01" and then 2 gives 12. Typing 1 and then 5 gives 15,
    // which is out of range, so it restarts with "05" and typedDigits 1.
    int value = edit.typedDigits > 0 ? DecimalTextToInt(fieldText) * 10 + digit : digit;
    // The year field is never range-checked while typing.
    if (!yearField && (value < range.low || value > range.high)) {
      edit.typedDigits = 0;
      value = digit;
    }
    WriteField(edit, field, value, range.width);
    edit.typedDigits += 1;
    // After the field's width is filled, the next digit starts the field afresh.
    if (edit.typedDigits >= range.width) edit.typedDigits = 0;
  }
  // Any other key leaves the edit unchanged and still returns 1.
  return 1;
}
