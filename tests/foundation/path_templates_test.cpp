#include "foundation/path_templates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "foundation/date_time.h"
#include "foundation/text_utils.h"
#include "platform/core/runtime.h"
#include "platform/core/text.h"
#include "support/scoped_state.h"

namespace {

class PathTemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetNow(DateFromParts(2024, 5, 7, 9, 3, 5));
    // Let the random text maker take its one-time seed now, then fix the generator.
    MakeRandomText(1, 1, true, false, false);
    SeedRand15(42);
  }
  void SetNow(double date) { clock_.set(UnixMsOfUtcDate(date)); }

  ScopedTimeZone zone_{"UTC0"};
  ScopedFakeClock clock_{0};

  static std::string Expand(const char* templateUtf8,
                            std::optional<std::u16string_view> domain = std::nullopt,
                            std::optional<std::u16string_view> title = std::nullopt,
                            std::optional<std::u16string_view> siteDomain = std::nullopt) {
    std::u16string text = U(templateUtf8);
    ExpandPathTemplate(text, std::nullopt, domain, title, siteDomain, std::nullopt);
    return TextToUtf8(text);
  }
};

TEST_F(PathTemplateTest, DateTokensHaveNoLeadingZeros) {
  const std::pair<const char*, const char*> cases[] = {
      {"[年]", "2024"},
      {"[年-月-日]", "2024-5-7"},
      {"[时:分:秒]", "9:3:5"},
      {"[年月日]", "202457"},
      {"[今日]", "今7"},
      {"a[年]b[年]", "a2024b2024"},
      {"[年]/[月]/[日]", "2024/5/7"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(Expand(input), expected);
  }

  SetNow(DateFromParts(2024, 11, 3));
  const std::string november = Expand("file\\[域名]\\[年月日]", u"pics");
  SetNow(DateFromParts(2024, 1, 13));
  EXPECT_EQ(november, "file\\pics\\2024113");
  EXPECT_EQ(Expand("file\\[域名]\\[年月日]", u"pics"), november);
}

TEST_F(PathTemplateTest, NamedValuesAbsentOrEmpty) {
  EXPECT_EQ(Expand("a[域名]b"), "a[域名]b");
  EXPECT_EQ(Expand("a[域名]b", u""), "ab");
  EXPECT_EQ(Expand("img_[标题值]", std::nullopt, u"3A2F11"), "img_3A2F11");
  EXPECT_EQ(Expand("[当前发布站点]", std::nullopt, std::nullopt, u"site.example"),
            "[当前发布站点]");
  EXPECT_EQ(Expand("[当前发布站点域名]", std::nullopt, std::nullopt, u"site.example"),
            "site.example");

  std::u16string all = u"[URL名称]|[域名]|[标题值]|[当前发布站点域名]|[当前发布站点]";
  ExpandPathTemplate(all, u"u", u"d", u"t", u"sd", u"s");
  EXPECT_EQ(all, u"u|d|t|sd|s");
}

TEST_F(PathTemplateTest, UnknownAndBrokenTokensStay) {
  const char* unchanged[] = {"[]", "a[", "b]", "[abc]", "x[y", "", "plain"};
  for (const char* input : unchanged) {
    SCOPED_TRACE(testing::Message() << "\"" << input << "\"");
    EXPECT_EQ(Expand(input), input);
  }
  // The second "[" belongs to the token, which is unknown as a whole.
  EXPECT_EQ(Expand("[a[域名]", u"d"), "[a[域名]");
}

TEST_F(PathTemplateTest, OutsideValuesCannotChangeThePath) {
  EXPECT_EQ(Expand("file/[域名]/x", u"a/b\\c"), "file/a／b＼c/x");
  EXPECT_EQ(Expand("file/[标题值]/x", std::nullopt, u".."), "file/．．/x");
  EXPECT_EQ(Expand("file/[标题值]/x", std::nullopt, u"."), "file/．/x");
  EXPECT_EQ(Expand("file/[标题值]/x", std::nullopt, u"a..b"), "file/a..b/x");
  // The operator's own separators and dots stay as typed.
  EXPECT_EQ(Expand("..\\up/[域名]", u"h"), "..\\up/h");
  // A value holding a token still to come is expanded by it.
  EXPECT_EQ(Expand("[域名]-[年]", u"[年]"), "2024-2024");
  // Values that only form "." or ".." with a later token, the template's dots, a zero or
  // trailing blanks still never name a folder level; the template's own text stays.
  EXPECT_EQ(Expand("a/[标题值][域名]/b", u"", U(".[域名]")), "a/．/b");
  EXPECT_EQ(Expand("a/[标题值]./b", std::nullopt, u"."), "a/．./b");
  EXPECT_EQ(Expand("a/.[域名]/b", u"."), "a/.．/b");
  EXPECT_EQ(Expand("a/[标题值]/b", std::nullopt, std::u16string(u"..\0", 3)), "a/．．/b");
  EXPECT_EQ(Expand("a/[标题值]/b", std::nullopt, u".. "), "a/．． /b");
  EXPECT_EQ(Expand("a/.[标题值]/b", std::nullopt, u" "), "a/.\u3000/b");
  EXPECT_EQ(Expand("../[域名]", u"h"), "../h");
  // A long value is cut so that its name fits 255 bytes; the template's part of it stays.
  const std::u16string longTitle(300, u'中');
  const std::string cut = Expand("x/pre-[标题值].jpg/y", std::nullopt, longTitle);
  const size_t name = cut.find('/') + 1;
  const std::string longName = cut.substr(name, cut.rfind('/') - name);
  EXPECT_EQ(longName.size(), 4 + 82 * 3 + 4u);
  EXPECT_EQ(longName.substr(0, 4), "pre-");
  EXPECT_EQ(longName.substr(longName.size() - 4), ".jpg");
  EXPECT_EQ(cut.substr(0, 2), "x/");
  EXPECT_EQ(cut.substr(cut.size() - 2), "/y");
}

std::u16string ExpandOne(const char* templateUtf8) {
  std::u16string text = U(templateUtf8);
  ExpandPathTemplate(text);
  return text;
}

bool AllOf(const std::u16string& text, bool digits, bool letters) {
  return std::all_of(text.begin(), text.end(), [&](char16_t c) {
    const bool isDigit = c >= u'0' && c <= u'9';
    const bool isLetter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    return (digits && isDigit) || (letters && isLetter);
  });
}

TEST_F(PathTemplateTest, RandomTokensLengthsAndKinds) {
  struct Case {
    const char* token;
    size_t minLength;
    size_t maxLength;
    bool digits;
    bool letters;
  };
  const Case cases[] = {
      {"[随机字母]", 5, 10, false, true},
      {"[随机字母12-4]", 4, 12, false, true},
      {"[随机字母-3]", 3, 3, false, true},
      {"[随机数字0-3]", 3, 5, true, false},
      {"[随机数母8]", 8, 8, true, true},
      {"[随机数母 8]", 8, 8, true, true},
      {"[随机数字3.5]", 3, 3, true, false},
      {"[随机数字5,6-7]", 5, 7, true, false},
      // An absurd typed length is held to what a path can hold instead of exhausting memory.
      {"[随机数字99999999999]", 4096, 4096, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    for (int run = 0; run < 30; ++run) {
      const std::u16string text = ExpandOne(c.token);
      EXPECT_GE(text.size(), c.minLength);
      EXPECT_LE(text.size(), c.maxLength);
      EXPECT_TRUE(AllOf(text, c.digits, c.letters));
    }
  }
}

TEST_F(PathTemplateTest, RandomTokensUseTheThreadGenerator) {
  SeedRand15(7);
  const std::u16string expected = MakeRandomText(8, 8, true, true, true);
  SeedRand15(7);
  EXPECT_EQ(ExpandOne("[随机数母8]\\[随机数母8]"), expected + u"\\" + expected);

  SeedRand15(7);
  const std::u16string twice = ExpandOne("[随机数母8]\\[随机数母 8]");
  ASSERT_EQ(twice.size(), 17u);
  EXPECT_EQ(twice.substr(0, 8), expected);
  EXPECT_NE(twice.substr(9), expected);
}

TEST(ParseNumberRange, Cases) {
  struct Case {
    const char16_t* text;
    int lower;
    int upper;
  };
  const Case cases[] = {{u"", 0, 0},      {u"8", 8, 8},     {u"6-9", 6, 9},
                        {u"12-4", 4, 12}, {u"-3", 3, 3},    {u" 2 - 5 -9", 2, 5},
                        {u"3.5", 3, 3},   {u"5,6-7", 5, 7}, {u"--", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + TextToUtf8(c.text) + "\"");
    int lower = -1;
    int upper = -1;
    ParseNumberRange(c.text, lower, upper, u"-");
    EXPECT_EQ(lower, c.lower);
    EXPECT_EQ(upper, c.upper);
  }
  std::u16string kept = u"随机数字 1,2.3-4x";
  KeepNumberChars(kept);
  EXPECT_EQ(kept, u"1,2.3-4");
}

}  // namespace
