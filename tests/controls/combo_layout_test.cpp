// The drop-down list box's arithmetic without a window: list placement, measures, the composed
// tip, the address a right click opens and the date-time field keys.
#include "controls/combo_layout.h"

#include <gtest/gtest.h>

namespace {
TEST(ComboListPlacement, DownwardUpwardOrCut) {
  struct Case {
    int parentHeight, top, closed, wanted;
    int height;
    bool upward;
  };
  const Case cases[] = {
      {400, 10, 30, 200, 200, false},   // fits below
      {400, 170, 30, 200, 200, false},  // exactly fits below (400 - 170 = 230)
      {400, 100, 30, 400, 270, false},  // cut to the room below, more room below than above
      {400, 300, 30, 200, 200, true},   // near the bottom: upward, whole list
      {400, 300, 30, 500, 300, true},   // upward, cut to the room above
      {400, 185, 30, 400, 185, true},   // 185 + 30 < 215 is false: upward
      {400, 184, 30, 400, 186, false},  // 184 + 30 < 216: downward into the room below
      {20, 10, 30, 100, 10, true},      // little room either way: upward into the room above
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    ListPlacement p = PlaceListIn(c.parentHeight, c.top, c.closed, c.wanted);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.upward, c.upward);
  }
}

TEST(ComboListPlacement, RowsAndButton) {
  EXPECT_EQ(RowHeightFor(0, 20, 5), 25);
  EXPECT_EQ(RowHeightFor(24, 20, 5), 29);
  // (list height - pad / 2) / row height: 255 - 2 = 253 -> 10 rows of 25.
  EXPECT_EQ(VisibleRowsFor(255, 5, 25), 10);
  EXPECT_EQ(VisibleRowsFor(252, 5, 25), 10);
  EXPECT_EQ(VisibleRowsFor(251, 5, 25), 9);
  EXPECT_EQ(VisibleRowsFor(100, 5, 0), 0);
  // 200 - 32 / 8 - 32 / 4; without a button the text reaches past the right edge.
  EXPECT_EQ(ButtonLeftFor(200, 32, false), 188);
  EXPECT_EQ(ButtonLeftFor(200, 32, true), 203);
  EXPECT_EQ(ButtonLeftFor(0, 0, false), 0);
}

TEST(ComboListPlacement, RowNumbers) {
  EXPECT_EQ(RowNumberPrefix(1, 12, true), u"01.");
  EXPECT_EQ(RowNumberPrefix(12, 12, true), u"12.");
  EXPECT_EQ(RowNumberPrefix(7, 9, true), u"7.");
  EXPECT_EQ(RowNumberPrefix(7, 100, true), u"007.");
  EXPECT_EQ(RowNumberPrefix(7, 100, false), u"7.");
  EXPECT_EQ(RowNumberPrefix(0, 100, true), u"");
}

TEST(ComboTip, HintsFollowTheTip) {
  const std::u16string colour = u"如果需要定位上次颜色，按住Ctrl键再弹出列表";
  const std::u16string address = u"右击可以打开网址";
  EXPECT_EQ(ComposeComboTip(u"提示", 0, 0), u"提示");
  EXPECT_EQ(ComposeComboTip(u"", 0, 0), u"");
  EXPECT_EQ(ComposeComboTip(u"提示", 1, 1), u"提示（" + address + u"）。" + colour);
  EXPECT_EQ(ComposeComboTip(u"", 1, 2), address + colour);
  EXPECT_EQ(ComposeComboTip(u"", 2, 0), colour);
  EXPECT_EQ(ComposeComboTip(u"提示", 0, 2), u"提示（" + address + u"）");
  EXPECT_EQ(ComposeComboTip(u"提示", 0, 3), u"提示");
}

TEST(ComboAddress, RightClickAddress) {
  struct Case {
    const char16_t* text;
    int mode;
    const char16_t* address;
  };
  const Case cases[] = {
      {u"example.com", 1, u"http://example.com"},
      {u"百度 baidu.com", 2, u"http://www.baidu.com"},
      {u"百度 www.baidu.com", 2, u"http://www.baidu.com"},
      {u"站 WWW.Baidu.com", 2, u"http://WWW.Baidu.com"},
      {u"百度 baidu.com", 1, u"http://baidu.com"},
      {u"HTTPS://a.com", 2, u"HTTPS://a.com"},
      {u"  a.com  ", 1, u"http://a.com"},
      {u"one two three", 1, u""},
      {u"   ", 1, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(AddressFromItemText(c.text, c.mode), c.address) << c.mode;
}

TEST(ComboDateField, FieldAtTheCaret) {
  const std::u16string dt = u"2024/05/06 08:30:00";
  struct Case {
    int caret, start, end;
  };
  const Case cases[] = {{0, 0, 4},   {2, 0, 4},    {4, 0, 4},    {5, 5, 7},    {8, 8, 10},
                        {10, 8, 10}, {11, 11, 13}, {14, 14, 16}, {17, 17, 19}, {19, 17, 19}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "caret " << c.caret);
    DateField f = DateFieldAt(dt, c.caret);
    EXPECT_EQ(f.start, c.start) << c.caret;
    EXPECT_EQ(f.end, c.end) << c.caret;
  }
  DateField dash = DateFieldAt(u"2024-05-06 08:30:00", 6);
  EXPECT_EQ(dash.start, 5);
  EXPECT_EQ(dash.end, 7);
  DateField time = DateFieldAt(u"08:30:00", 4);
  EXPECT_EQ(time.start, 3);
  EXPECT_EQ(time.end, 5);
}

// Runs the keys from a caret and returns the text and the selection after them.
DateEdit Keys(const std::u16string& text, int caret, std::initializer_list<int> keys,
              int year = 2026) {
  DateEdit e;
  e.text = text;
  e.selStart = e.selEnd = caret;
  DateFieldKey(e, -1, year);
  for (int k : keys) EXPECT_EQ(DateFieldKey(e, k, year), 1);
  return e;
}

TEST(ComboDateField, ArrowsStepAndWrap) {
  const std::u16string base = u"2024/12/06 08:30:00";
  struct Case {
    int caret;
    std::initializer_list<int> keys;
    const char16_t* text;
  };
  const Case cases[] = {
      {6, {38}, u"2024/01/06 08:30:00"},  // month 12 up wraps to 01
      {6, {40}, u"2024/11/06 08:30:00"},
      {0, {40, 40}, u"2022/12/06 08:30:00"},
      {9, {38, 38}, u"2024/12/08 08:30:00"},
      {12, {40, 40, 40, 40, 40, 40, 40, 40, 40}, u"2024/12/06 23:30:00"},  // hour 0 down to 23
  };
  for (const Case& c : cases) EXPECT_EQ(Keys(base, c.caret, c.keys).text, c.text) << c.caret;
  // The year's top is the current year of the clock given.
  EXPECT_EQ(Keys(u"1990/01/01 00:00:00", 0, {40}, 2031).text, u"2031/01/01 00:00:00");
  EXPECT_EQ(Keys(u"2031/01/01 00:00:00", 0, {38}, 2031).text, u"1990/01/01 00:00:00");
  // A time alone: the minute field at 59 steps up to 00.
  DateEdit t = Keys(u"10:59:00", 4, {38});
  EXPECT_EQ(t.text, u"10:00:00");
  EXPECT_EQ(t.selStart, 3);
  EXPECT_EQ(t.selEnd, 5);
}

TEST(ComboDateField, LeftRightMoveBetweenFields) {
  DateEdit e = Keys(u"2024/05/06 08:30:00", 12, {37});
  EXPECT_EQ(e.selStart, 8);
  EXPECT_EQ(e.selEnd, 10);
  e = Keys(u"2024/05/06 08:30:00", 12, {39, 39});
  EXPECT_EQ(e.selStart, 17);
  e = Keys(u"2024/05/06 08:30:00", 18, {39});  // last field: stays
  EXPECT_EQ(e.selStart, 17);
  e = Keys(u"2024/05/06 08:30:00", 1, {37});  // first field: stays
  EXPECT_EQ(e.selStart, 0);
  EXPECT_EQ(e.selEnd, 4);
}

TEST(ComboDateField, TypedDigits) {
  // 3 then 5 in an hour field: 03, then 35 is out of range and the 5 starts again.
  DateEdit e = Keys(u"2024/05/06 08:30:00", 11, {51});
  EXPECT_EQ(e.text, u"2024/05/06 03:30:00");
  EXPECT_EQ(e.typedDigits, 1);
  DateFieldKey(e, 53, 2026);
  EXPECT_EQ(e.text, u"2024/05/06 05:30:00");
  EXPECT_EQ(e.typedDigits, 1);
  DateFieldKey(e, 57, 2026);  // 59 is out of range too
  EXPECT_EQ(e.text, u"2024/05/06 09:30:00");
  // Two digits in range fill the field and start over.
  e = Keys(u"2024/05/06 08:30:00", 11, {49, 50});
  EXPECT_EQ(e.text, u"2024/05/06 12:30:00");
  EXPECT_EQ(e.typedDigits, 0);
  EXPECT_EQ(e.selStart, 11);
  EXPECT_EQ(e.selEnd, 13);
  // The year takes four digits whatever their value.
  e = Keys(u"2024/05/06 08:30:00", 0, {49, 57, 57, 56});
  EXPECT_EQ(e.text, u"1998/05/06 08:30:00");
  EXPECT_EQ(e.typedDigits, 0);
  // Other keys are taken and change nothing.
  e = Keys(u"08:30:00", 0, {65});
  EXPECT_EQ(e.text, u"08:30:00");
}

TEST(ComboDateField, KeyMinusOneSelectsTheField) {
  DateEdit e;
  e.text = u"2024/05/06";
  e.selStart = e.selEnd = 6;
  e.typedDigits = 1;
  EXPECT_EQ(DateFieldKey(e, -1, 2026), 0);
  EXPECT_EQ(e.selStart, 5);
  EXPECT_EQ(e.selEnd, 7);
  EXPECT_EQ(e.typedDigits, 0);
  // An empty field selects the whole text.
  e.text = u"2024//06";
  e.selStart = e.selEnd = 5;
  DateFieldKey(e, -1, 2026);
  EXPECT_EQ(e.selStart, 0);
  EXPECT_EQ(e.selEnd, 8);
}
}  // namespace
