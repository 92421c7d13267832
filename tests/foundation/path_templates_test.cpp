#include "foundation/path_templates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/text_utils.h"
#include "platform/core/runtime.h"
#include "platform/core/text.h"
#include "support/erasing_name_fit.h"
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

// A value holding the token that brought it in is not expanded again by a later repeat of that
// token, so its size cannot double at every repeat; a token still to come is expanded in it.
TEST_F(PathTemplateTest, EachTokenIsExpandedOnce) {
  EXPECT_EQ(Expand("[域名]/[域名]_[域名]", u"[域名][域名]"),
            "[域名][域名]/[域名][域名]_[域名][域名]");
  EXPECT_EQ(Expand("[年][域名][年]", u"[年]"), "2024[年]2024");
  EXPECT_EQ(Expand("[域名]-[标题值]-[标题值]", u"<[标题值]>", u"t"), "<t>-t-t");
  // What a value's tokens give is the value's, cut with it from the end.
  EXPECT_EQ(Expand("[域名]/[年]", std::u16string(300, u'a') + u"[年]"),
            std::string(255, 'a') + "/2024");
}

// Of a long value only what a name can keep is used, and the names come out as when the whole
// value is fitted: the template's own units stay, pairs are not split, wherever the cut falls.
TEST_F(PathTemplateTest, LongValuesGiveTheNamesTheWholeValueGives) {
  const std::u16string smile = u"\U0001F600";
  const std::u16string pieces[] = {u"a", u"é", u"中", smile, u"\xD83D", u"\xDE00"};
  std::mt19937 random(52);
  auto text = [&](size_t count) {
    std::u16string out;
    while (out.size() < count) out += pieces[random() % 6];
    return out;
  };
  for (int round = 0; round < 300; ++round) {
    const std::u16string value = text(random() % 1400);
    const std::u16string head = text(random() % 4), middle = text(random() % 4),
                         tail = text(random() % 4);
    const int uses = 1 + static_cast<int>(random() % 3);
    std::u16string templateText = head, whole = head;
    std::vector<bool> marks(head.size(), false);
    for (int use = 0; use < uses; ++use) {
      templateText += u"[域名]" + middle;
      whole += value + middle;
      marks.insert(marks.end(), value.size(), true);
      marks.insert(marks.end(), middle.size(), false);
    }
    templateText += tail;
    whole += tail;
    marks.insert(marks.end(), tail.size(), false);
    FitOutsideUnits(whole, marks, 255);
    ExpandPathTemplate(templateText, std::nullopt, value);
    ASSERT_EQ(templateText, whole) << "round " << round;
  }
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

// Marks written one character per unit: 'o' outside, '.' the template's own.
std::vector<bool> Marks(std::string_view marks) {
  std::vector<bool> out;
  for (char m : marks) out.push_back(m == 'o');
  return out;
}

TEST(FitOutsideUnits, KeepsWhatTheErasingFitKept) {
  const std::u16string smile = u"\U0001F600";  // a surrogate pair, 4 bytes in UTF-8
  const std::u16string high(1, u'\xD83D'), low(1, u'\xDE00');
  struct Case {
    const char* what;
    std::u16string name;
    const char* marks;
    size_t maxBytes;
    std::u16string expected;
  };
  const Case cases[] = {
      {"fits", u"abc", "ooo", 3, u"abc"},
      {"empty", u"", "", 0, u""},
      {"all own", u"abcdef", "......", 0, u"abcdef"},
      {"all outside", u"abcdef", "oooooo", 3, u"abc"},
      {"all outside, limit 0", u"abcdef", "oooooo", 0, u""},
      {"all outside, limit 1", u"a中b", "ooo", 1, u"a"},
      {"limit 1 below a wide first", u"中a", "oo", 1, u""},
      {"own stay, limit 0", u"abcdef", "..oo..", 0, u"abef"},
      {"own between outside", u"aXbYc", ".o.o.", 3, u"abc"},
      {"outside go from the end", u"pre-ABCDE.jpg", "....ooooo....", 10, u"pre-AB.jpg"},
      {"two-byte units", u"ééé", "ooo", 5, u"éé"},
      {"pair at the cut, dropped", u"a" + smile + u"b", "oooo", 4, u"a"},
      {"pair at the cut, kept", u"a" + smile + u"b", "oooo", 5, u"a" + smile},
      {"own pair stays", u"a" + smile + u"b", "o..o", 0, smile},
      {"pair marked by its first unit, own", smile + u"x", ".oo", 0, smile},
      {"pair marked by its first unit, outside", u"x" + smile, ".o.", 0, u"x"},
      {"lone high at the end", u"ab" + high, "ooo", 2, u"ab"},
      {"lone low at the end", u"a" + low, "oo", 1, u"a"},
      {"lone low after own", u"a" + low + u"b", ".oo", 0, u"a"},
      {"outside pair before own text", smile + u"ab", "oo..", 2, u"ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string name = c.name, before = c.name;
    std::vector<bool> marks = Marks(c.marks), beforeMarks = Marks(c.marks);
    ASSERT_EQ(marks.size(), name.size());
    FitOutsideUnits(name, marks, c.maxBytes);
    FitOutsideUnitsByErasing(before, beforeMarks, c.maxBytes);
    EXPECT_EQ(TextToUtf8(name), TextToUtf8(c.expected));
    EXPECT_EQ(name, before);
    EXPECT_EQ(marks, beforeMarks);
  }

  // Names of whole characters, their units marked at random (a pair's halves apart too).
  std::mt19937 random(52);
  const std::u16string pieces[] = {u"a", u"é", u"中", smile};
  for (int round = 0; round < 3000; ++round) {
    std::u16string name;
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) name += pieces[random() % 4];
    std::vector<bool> marks(name.size());
    for (size_t i = 0; i < marks.size(); ++i) marks[i] = random() % 3 != 0;
    const size_t maxBytes = random() % 80;
    std::u16string before = name;
    std::vector<bool> beforeMarks = marks;
    FitOutsideUnits(name, marks, maxBytes);
    FitOutsideUnitsByErasing(before, beforeMarks, maxBytes);
    ASSERT_EQ(name, before) << "round " << round;
    ASSERT_EQ(marks, beforeMarks) << "round " << round;
  }
}

// An outside lone high surrogate that meets the template's own lone low one once the units between
// are gone is dropped alone: the erasing fit took the own unit with it as if they were a pair.
TEST(FitOutsideUnits, OwnLoneSurrogateStaysWhenOutsideUnitsBeforeItGo) {
  std::u16string name = u"\xD83Dx\xDE00";
  std::vector<bool> marks = Marks("oo.");
  FitOutsideUnits(name, marks, 0);
  EXPECT_EQ(name, u"\xDE00");
  EXPECT_EQ(marks, Marks("."));
}

}  // namespace
