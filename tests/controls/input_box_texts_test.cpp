// What the input boxes compute without windows: command texts, layout, metrics and imports.
#include "controls/input_box_texts.h"

#include <gtest/gtest.h>

#include "platform/core/text.h"
#include "support/temp_dir.h"
#include "web/page_parser.h"

// Each row gives a text, the customOnly flag and the expected result. With the flag set only a
// leading group that contains 【自定义】 is cut, and the cut ends at the first "】", so "【我的】a【自定义】b"
// loses just "【我的】". With the flag clear any leading "【…】" group is cut, an empty one included. A
// text that does not start with "【", or whose bracket never closes, comes back unchanged.
TEST(InputBoxTexts, StripCommandPrefix) {
  struct Case {
    std::u16string text;
    int customOnly;
    std::u16string result;
  } cases[] = {
      {u"【自定义】abc", 1, u"abc"},
      {u"【自定义】abc", 0, u"abc"},
      {u"【我的】abc", 1, u"【我的】abc"},  // a user's own group is stored
      {u"【我的】abc", 0, u"abc"},
      {u"【我的】a【自定义】b", 1,
       u"a【自定义】b"},  // "【自定义】" anywhere, cut at the first "】"
      {u"abc【自定义】", 1, u"abc【自定义】"},  // not at the start
      {u"【unclosed", 0, u"【unclosed"},
      {u"【】x", 0, u"x"},
      {u"", 0, u""},
  };
  for (const Case& c : cases) {
    // The row's text is printed as UTF-8 so that a failing case can be told apart in the log.
    SCOPED_TRACE(testing::Message() << TextToUtf8(c.text) << " custom only " << c.customOnly);
    EXPECT_EQ(StripCommandPrefix(c.text, c.customOnly), c.result) << c.customOnly;
  }
}

TEST(InputBoxTexts, AddedAndModifiedCommandTexts) {
  // 添加: two lines around an empty one, the second with its own group.
  std::vector<std::u16string> lines = CommandLines(u"  first \r\n\r\n\t\n【组】second\r");
  ASSERT_EQ(lines, (std::vector<std::u16string>{u"first", u"【组】second"}));
  // A line without a group is shown under 【自定义】. Stripping that with customOnly 1 gives back
  // exactly what was typed, while a line that brought its own group keeps it both ways.
  EXPECT_EQ(CommandDisplayText(lines[0]), u"【自定义】first");
  EXPECT_EQ(CommandDisplayText(lines[1]), u"【组】second");
  EXPECT_EQ(StripCommandPrefix(CommandDisplayText(lines[0]), 1), u"first");
  EXPECT_EQ(StripCommandPrefix(CommandDisplayText(lines[1]), 1), u"【组】second");
  EXPECT_TRUE(CommandLines(u" \r\n\u3000\n").empty());

  // 修改 keeps the item's own group, unless the new line brings one.
  EXPECT_EQ(ModifiedCommandText(u"【组】old", u"new"), u"【组】new");
  EXPECT_EQ(ModifiedCommandText(u"【自定义】old", u"new"), u"【自定义】new");
  EXPECT_EQ(ModifiedCommandText(u"【组】old", u"【另】new"), u"【另】new");
  EXPECT_EQ(ModifiedCommandText(u"old", u"new"), u"【自定义】new");
}

TEST(InputBoxTexts, LayoutWithAndWithoutTheCommandRow) {
  InputBoxSizes s;
  s.clientWidth = 884;
  s.clientHeight = 610;
  s.promptHeight = 0;
  s.stripWidth = 581;
  s.stripHeight = 45;
  s.okWidth = s.cancelWidth = 96;
  s.okHeight = s.cancelHeight = 45;
  s.listHeight = 30;
  s.addWidth = s.modifyWidth = s.deleteWidth = 70;
  s.addHeight = s.modifyHeight = s.deleteHeight = 30;

  // With no prompt and no command row the text starts 10 down and is 610 - 45 strip - 5 gap - 15 =
  // 545 high. The strip then sits at 10 + 545 + 5 = 560. Cancel is placed at 884 - 96 - 5 = 783,
  // and OK one button and a 5-pixel gap further left, at 682.
  InputBoxPlaces p = InputBoxComputeLayout(s);
  EXPECT_EQ(p.prompt, (BoxRect{5, 5, 874, 0}));
  EXPECT_EQ(p.text, (BoxRect{5, 10, 874, 610 - 45 - 5 - 15}));  // 10 below the top
  EXPECT_EQ(p.strip, (BoxRect{5, 10 + 545 + 5, 581, 45}));
  EXPECT_EQ(p.cancel, (BoxRect{884 - 96 - 5, 560, 96, 45}));
  EXPECT_EQ(p.ok, (BoxRect{783 - 96 - 5, 560, 96, 45}));

  s.promptHeight = 37;
  s.listVisible = true;
  s.cancelHeight = 30;  // centred on the strip, halves truncated
  // The command row starts at 5 + 37 + 5 = 47, and the list is 874 - 3 × 70 - 5 = 659 wide. The
  // three buttons start 7 past the list and overlap each other by one pixel (671, 740, 809). The
  // text moves down to 47 + 30 + 5 = 82. Cancel is centred on the strip as 45 / 2 - 30 / 2 = 22 -
  // 15.
  p = InputBoxComputeLayout(s);
  EXPECT_EQ(p.list, (BoxRect{5, 47, 874 - 210 - 5, 30}));
  EXPECT_EQ(p.add, (BoxRect{5 + 659 + 7, 47, 70, 30}));
  EXPECT_EQ(p.modify, (BoxRect{671 + 70 - 1, 47, 70, 30}));
  EXPECT_EQ(p.remove, (BoxRect{740 + 70 - 1, 47, 70, 30}));
  EXPECT_EQ(p.text.top, 47 + 30 + 5);
  EXPECT_EQ(p.text.height, 610 - 45 - 77 - 15);
  EXPECT_EQ(p.cancel.top, p.strip.top + 22 - 15);
  EXPECT_EQ(p.ok.top, p.cancel.top);
}

TEST(InputBoxTexts, MetricsRoundTheCharacterWidthUp) {
  rg_DorvaneWeiZhiLei metrics;
  metrics.left = 10;
  metrics.top = 20;
  // The width is rounded up, so 8.67 becomes 9. The right and bottom edges are inclusive: 10 + 9 -
  // 1 = 18 and 20 + 18 - 1 = 37.
  InputBoxSetMetrics(metrics, 9, 17, 17);  // (9 + 17) / 3 = 8.67
  EXPECT_EQ(metrics.width, 9);
  EXPECT_EQ(metrics.height, 18);
  EXPECT_EQ(metrics.right, 18);
  EXPECT_EQ(metrics.bottom, 37);
  rg_DorvaneWeiZhiLei fixed;
  fixed.followFlag = 0;
  // (10 + 17) / 3 is exactly 9, so nothing is rounded. With followFlag 0 the right edge is left at
  // 0.
  InputBoxSetMetrics(fixed, 10, 17, 17);  // exactly 9
  EXPECT_EQ(fixed.width, 9);
  EXPECT_EQ(fixed.right, 0);
}

TEST(InputBoxTexts, ImportedPathsAndContents) {
  // The third flag strips the directory and only the last extension, so b.tar.gz keeps ".tar", and
  // the dot in "x.y" is not taken as an extension. The second flag keeps the old text ahead of the
  // paths; when that text is empty, no leading line break is added.
  std::vector<std::u16string> paths = {u"/d/a.txt", u"/d/x.y/readme", u"/d/b.tar.gz"};
  EXPECT_EQ(ImportedPathsText(u"old", paths, false, false),
            u"/d/a.txt\r\n/d/x.y/readme\r\n/d/b.tar.gz");
  EXPECT_EQ(ImportedPathsText(u"old", paths, true, true), u"old\r\na\r\nreadme\r\nb.tar");
  EXPECT_EQ(ImportedPathsText(u"", paths, true, false).substr(0, 9), u"/d/a.txt\r");  // no break

  TempDir dir;
  std::u16string a = Utf8ToText(dir.write("a.txt",
                                          "\xEF\xBB\xBF"
                                          "甲\r\n乙")
                                    .string());
  std::u16string b = Utf8ToText(dir.write("b.txt", "second").string());
  std::u16string missing = dir.text() + u"/missing.txt";
  // Without the keep flag the old text is replaced. With it, a file that cannot be read still
  // takes an empty line after the old text. When replacing, a missing file adds nothing.
  EXPECT_EQ(ImportedContentsText(u"old", {a, b}, false), u"甲\r\n乙\r\nsecond");
  EXPECT_EQ(ImportedContentsText(u"old", {missing, b}, true), u"old\r\n\r\nsecond");
  EXPECT_EQ(ImportedContentsText(u"", {missing, b}, false), u"second");
}
