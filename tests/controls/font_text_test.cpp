// Font text: reading and writing "face, size, bold, italic, underline, strike-out, angle".
#include "controls/font_text.h"

#include <gtest/gtest.h>

#include "platform/core/text.h"

TEST(FontTextTest, DefaultWritesTheStandardText) {
  // The default font writes 微软雅黑 at size 11, with every flag and the angle at 0.
  EXPECT_EQ(FontToText(rg_DorvaneZiTiLei1()), u"微软雅黑, 11, 0, 0, 0, 0, 0");
}

// The face is trimmed. 真, TRUE and 1 read as 1, while false and x read as 0. Missing parts become
// 0 and extra ones are ignored, 14px keeps its leading number, and -3 stays negative. Each case
// writes back seven comma-separated parts.
TEST(FontTextTest, ReadsPartsAsTheTableSays) {
  struct Case {
    std::u16string text;
    std::u16string face;
    int size, bold, italic, underline, strike, angle;
    std::u16string written;
  } cases[] = {
      {u"宋体", u"宋体", 0, 0, 0, 0, 0, 0, u"宋体, 0, 0, 0, 0, 0, 0"},
      {u"  Arial  ,12,真, 1, false, 0, 900", u"Arial", 12, 1, 1, 0, 0, 900,
       u"Arial, 12, 1, 1, 0, 0, 900"},
      {u"A, -3, TRUE, x, 1, 1, 5, 9, 9", u"A", -3, 1, 0, 1, 1, 5, u"A, -3, 1, 0, 1, 1, 5"},
      {u"", u"", 0, 0, 0, 0, 0, 0, u", 0, 0, 0, 0, 0, 0"},
      {u"B, 14px, 1", u"B", 14, 1, 0, 0, 0, 0, u"B, 14, 1, 0, 0, 0, 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << TextToUtf8(c.text));
    rg_DorvaneZiTiLei1 font;
    font.spare = 77;
    FontFromText(font, c.text);
    EXPECT_EQ(font.faceName, c.face);
    EXPECT_EQ(font.size, c.size);
    EXPECT_EQ(font.bold, c.bold);
    EXPECT_EQ(font.italic, c.italic);
    EXPECT_EQ(font.underline, c.underline);
    EXPECT_EQ(font.strikeOut, c.strike);
    EXPECT_EQ(font.angle, c.angle);
    EXPECT_EQ(font.spare, 77);  // not part of the text
    EXPECT_EQ(FontToText(font), c.written);
  }
}

// The text is split at commas, so a comma inside the face name cuts it to Odd. FontCopyFrom copies
// the fields instead and keeps the name whole.
TEST(FontTextTest, AFaceWithACommaDoesNotSurviveARoundTrip) {
  rg_DorvaneZiTiLei1 font;
  font.faceName = u"Odd, Face";
  rg_DorvaneZiTiLei1 back;
  FontFromText(back, FontToText(font));
  EXPECT_EQ(back.faceName, u"Odd");
  EXPECT_FALSE(back == font);
  rg_DorvaneZiTiLei1 copy;
  FontCopyFrom(copy, font);
  EXPECT_TRUE(copy == font);
}
