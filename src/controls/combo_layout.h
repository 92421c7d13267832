// The arithmetic of the drop-down list box that needs no window: list height and direction, row
// and button measures, the composed tool tip, the address a right click opens, and the field by
// field editing of a date-time text.
#pragma once

#include <string>
#include <string_view>

struct ListPlacement {
  int height = 0;
  bool upward = false;
};
// parentHeight: client height of the box's parent; top: the box's top in it; wanted: item count x
// row height + pad. Downward when the whole list fits below, else downward into the room below
// when that is larger than the room above, else upward with at most the room above.
ListPlacement PlaceListIn(int parentHeight, int top, int closedHeight, int wanted);

int RowHeightFor(int cellHeight, int lineHeight, int pad);
// Rows that fit in the list height (the last may be partly shown beyond them).
int VisibleRowsFor(int listHeight, int pad, int rowHeight);
int ButtonLeftFor(int painterWidth, int closedHeight, bool noButton);

// The running number in front of a list row: "7." or, padded to the digits of the row count,
// "07."; empty for 0.
std::u16string RowNumberPrefix(int number, int rowCount, bool zeroPad);

// The face's tool tip: the tip, the address hint (in full-width parentheses after a tip) and the
// colour hint (after "。" behind a tip).
std::u16string ComposeComboTip(std::u16string_view tip, int colourMode, int addressMode);

// The address a right click opens for the current item's text: one word, or the second of two,
// with "http://" put in front unless it begins with "http" (any case); in address mode 2 also
// "www." unless it holds it. Empty when there is nothing to open.
std::u16string AddressFromItemText(std::u16string_view text, int addressMode);

// A date-time text being edited field by field ("2024/05/06 08:30:00", "08:30:00").
struct DateEdit {
  std::u16string text;
  int selStart = 0;  // the caret when nothing is selected
  int selEnd = 0;
  int typedDigits = 0;
};
struct DateField {
  int start = 0;  // first character of the field
  int end = 0;    // one past its last character
};
DateField DateFieldAt(std::u16string_view text, int caret);
// Range and width of the field starting at start; currentYear bounds the year field.
struct DateFieldRange {
  int low = 0;
  int high = 0;
  int width = 2;
};
DateFieldRange DateFieldRangeAt(std::u16string_view text, int start, int currentYear);
// Key -1 selects the field at the caret; the arrows move between fields (left, right) or step the
// field's value (up, down, wrapping); digits type into the field. Returns 0 for -1, else 1.
int DateFieldKey(DateEdit& edit, int key, int currentYear);
