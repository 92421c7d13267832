#include "web/text_lines.h"

#include <gtest/gtest.h>

namespace {

TEST(FirstTextLine, SkipsBlankAndTagOnlyLines) {
  const std::u16string original = u"  \r\n<div>\r\n<b>abc</b>\r\nnext";
  std::u16string source = original;
  EXPECT_EQ(TakeFirstTextLine(source, 1), u"abc");
  EXPECT_EQ(source, original);
  EXPECT_EQ(TakeFirstTextLine(source, 0), u"abc");
  EXPECT_EQ(source, u"  \r\n<div>\r\nnext");
}

TEST(FirstTextLine, LineBreaksAndLastLines) {
  std::u16string source = u"\n\rfirst\r\rsecond";
  EXPECT_EQ(TakeFirstTextLine(source, 0), u"first");
  EXPECT_EQ(source, u"\r\n\r\n\r\nsecond");
  // The trimmed line is what is removed, so a line with blanks around it stays.
  source = u" padded \r\nx";
  EXPECT_EQ(TakeFirstTextLine(source, 0), u"padded");
  EXPECT_EQ(source, u" padded \r\nx");
  // A last line without a break is returned but stays in the source.
  source = u"<p></p>\nonly";
  EXPECT_EQ(TakeFirstTextLine(source, 0), u"only");
  EXPECT_EQ(source, u"<p></p>\r\nonly");
  source = u" \r\n<br>\r\n";
  EXPECT_EQ(TakeFirstTextLine(source, 0), u"");
  EXPECT_EQ(source, u" \r\n<br>\r\n");
}

}  // namespace
