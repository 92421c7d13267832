// The item text of the drop-down list box: lines, the separator line, the five fields, lone-LF
// texts paired first.
#include "controls/combo_items.h"

#include <gtest/gtest.h>

namespace {
struct ItemRow {
  std::u16string text;
  int32_t data, icon, reserved, textState;
};

void ExpectItems(const std::vector<rg_DorvaneXiangMu>& items, const std::vector<ItemRow>& rows) {
  ASSERT_EQ(items.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].text, rows[i].text);
    EXPECT_EQ(items[i].data, rows[i].data);
    EXPECT_EQ(items[i].icon, rows[i].icon);
    EXPECT_EQ(items[i].reserved, rows[i].reserved);
    EXPECT_EQ(items[i].textState, rows[i].textState);
  }
}

TEST(ComboItemText, WorkedExampleWithDefaultSeparator) {
  std::u16string separator = u"|";
  auto items = ParseItemText(u"默认\r\n大于500x300|1\r\n[-]\r\n宽{124}高|2|3||1", separator, 1);
  ExpectItems(items, {{u"默认", 0, 0, -1, 0},
                      {u"大于500x300", 1, 0, -1, 0},
                      {u"[-]", 0, 0, -1, 0},
                      {u"宽|高", 2, 3, -1, 1}});
  EXPECT_TRUE(IsSeparatorItem(items[2]));
  EXPECT_FALSE(IsSeparatorItem(items[0]));
}

TEST(ComboItemText, SeparatorLineSetsTheSeparatorForLaterTexts) {
  std::u16string separator = u"|";
  ExpectItems(ParseItemText(u"{参数分隔符}##\r\n苹果##10##-1", separator, 1),
              {{u"苹果", 10, -1, -1, 0}});
  EXPECT_EQ(separator, u"##");
  // Kept for the next text; "|" is now ordinary text, and the marker counts on the first line only.
  ExpectItems(ParseItemText(u"a|b##5\r\n{参数分隔符}x", separator, 1),
              {{u"a|b", 5, 0, -1, 0}, {u"{参数分隔符}x", 0, 0, -1, 0}});
  // A marker line alone sets an empty separator: lines stay whole.
  ExpectItems(ParseItemText(u"{参数分隔符}\r\nx|1", separator, 1), {{u"x|1", 0, 0, -1, 0}});
  EXPECT_EQ(separator, u"");
}

TEST(ComboItemText, LinesAndFields) {
  struct Case {
    const char16_t* text;
    int emptyIcon;
    std::vector<ItemRow> rows;
  };
  const Case cases[] = {
      // A final CR LF gives one more, empty item; an empty line is an item too.
      {u"a\r\n\r\nb\r\n",
       1,
       {{u"a", 0, 0, -1, 0}, {u"", 0, 0, -1, 0}, {u"b", 0, 0, -1, 0}, {u"", 0, 0, -1, 0}}},
      // A sixth field is ignored; the separator inside a text cuts it.
      {u"t|1|2|3|4|5", 1, {{u"t", 1, 2, 3, 4}}},
      {u"a|b|c", 1, {{u"a", 0, 0, -1, 0}}},
      // Without the empty-icon flag an empty icon field gives -1.
      {u"x|7", 0, {{u"x", 7, -1, -1, 0}}},
      // Numbers as the C library reads them: blanks, sign, digits up to the first other
      // character, saturation.
      {u"n| -12px|+3|x|99999999999", 1, {{u"n", -12, 3, 0, 2147483647}}},
      {u"m|-99999999999", 1, {{u"m", -2147483647 - 1, 0, -1, 0}}},
      // No line break at all: one line.
      {u"only", 1, {{u"only", 0, 0, -1, 0}}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    std::u16string separator = u"|";
    ExpectItems(ParseItemText(cases[i].text, separator, cases[i].emptyIcon), cases[i].rows);
  }
}

TEST(ComboItemText, LoneLineFeedsArePairedIntoTextAndData) {
  EXPECT_EQ(PairLinesToText(u"苹果\n10\n香蕉\n20", u"|"), u"苹果|10\r\n香蕉|20");
  std::u16string separator = u"|";
  ExpectItems(ParseItemText(u"苹果\n10\n香蕉\n20", separator, 1),
              {{u"苹果", 10, 0, -1, 0}, {u"香蕉", 20, 0, -1, 0}});
  // Three pieces: one item, the unpaired last piece dropped; lone CRs cut as well.
  ExpectItems(ParseItemText(u"a\nb\rc", separator, 1), {{u"a", 0, 0, -1, 0}});
  EXPECT_EQ(PairLinesToText(u"a\nb\rc", u"|"), u"a|b");
  // A separator line is paired like any other piece: the new separator takes the old one and the
  // next piece along.
  ExpectItems(ParseItemText(u"{参数分隔符}#\n1\nx\n2", separator, 1), {{u"x|2", 0, 0, -1, 0}});
  EXPECT_EQ(separator, u"#|1");
}

TEST(ComboItemText, CopyTakesAllFiveMembers) {
  rg_DorvaneXiangMu a{u"t", 1, 2, 3, 4};
  rg_DorvaneXiangMu b;
  ItemCopyFrom(b, a);
  EXPECT_EQ(a, b);
  b.reserved = 9;
  EXPECT_NE(a, b);
}
}  // namespace
