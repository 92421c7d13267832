#include "foundation/keyword_lists.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "support/deadline.h"
#include "support/qt_app.h"

namespace {

using Texts = std::vector<std::u16string>;

TEST(KeywordLists, TextInSeparatedList) {
  struct Case {
    const char16_t* value;
    const char16_t* list;
    const char16_t* separators;
    bool icase;
    bool expected;
  };
  const Case cases[] = {
      {u"jpg", u"gif|png|jpg", u"|", false, true},
      {u" jpg", u"gif|png|jpg", u"|", false, false},  // only the items are trimmed
      {u"JPG", u"gif|png|jpg", u"|", false, false},
      {u"JPG", u"gif|png|jpg", u"|", true, true},
      {u"jpg", u"gif| \u3000jpg\t |png", u"|", false, true},  // items trimmed of U+3000 too
      {u"jpg", u"gif,png;jpg", u",;", false, true},           // any separator character
      {u"", u"a||b", u"|", false, false},                     // empty items are dropped
      {u"a", u"", u"|", true, false},
      {u"UTF-8", u"|UTF-8|UTF-16|UTF-16LE|UTF-16BE", u"|", false, true},
      {u"\u00C9", u"\u00E9", u"|", true, false},  // icase folds ASCII letters only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << TextToUtf8(c.value) << "\" in \""
                                    << TextToUtf8(c.list) << (c.icase ? "\", any case" : "\""));
    EXPECT_EQ(TextInSeparatedList(c.value, c.list, c.separators, c.icase), c.expected);
  }
}

TEST(KeywordLists, MatchKeywordListModes) {
  struct Case {
    const char16_t* text;
    const char16_t* list;
    bool icase;
    int mode;
    const char16_t* suffixes;
    int expected;
    PositionHolder holder;
    const char16_t* matched;
  };
  const Case cases[] = {
      // Any: the holder gets the position of the first listed scheme that occurs.
      {u"see https://h.com", u"http://|https://", true, 0, u"", 1, 4, u"https://"},
      {u"ftp://h.com", u"http://|https://", true, 0, u"", 0, -1, u"-"},
      {u"HTTP://h.com", u"http://", false, 0, u"", 0, -1, u"-"},
      {u"HTTP://h.com", u"http://", true, 0, u"", 1, 0, u"http://"},
      // All: stops at the first miss, else the last keyword is reported.
      {u"only a", u"a|b", true, 1, u"", 0, -1, u"a"},
      {u"b and a", u"a|b", true, 1, u"", 1, 0, u"b"},
      // Equal: whole texts only.
      {u"abc", u"ab", true, 2, u"", 0, 99, u"-"},
      {u"AB", u"x|ab", true, 2, u"", 1, 99, u"ab"},
      // Suffixes: x1, x, y1, y in that order.
      {u"zz y1", u"x|y", true, 0, u"1|", 1, 3, u"y1"},
      {u"zz x", u"x|y", true, 0, u"1|", 1, 3, u"x"},
      // Empty or blank lists never match and leave the outputs alone.
      {u"abc", u" | ", true, 0, u"", 0, 99, u"-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << TextToUtf8(c.text) << "\" in \""
                                    << TextToUtf8(c.list) << "\", mode " << c.mode);
    PositionHolder holder = 99;
    std::u16string matched = u"-";
    EXPECT_EQ(MatchKeywordList(c.text, c.list, c.icase, c.mode, c.suffixes, u"|", &holder, &matched,
                               false),
              c.expected);
    EXPECT_EQ(holder, c.holder);
    EXPECT_EQ(matched, c.matched);
  }
  // Absent outputs are neither read nor written.
  EXPECT_EQ(
      MatchKeywordList(u"年", u"年|月|日|时|分|秒", true, 0, u"", u"|", nullptr, nullptr, false),
      1);
}

TEST(KeywordLists, MatchKeywordListWildcard) {
  PositionHolder holder = 99;
  std::u16string matched;
  EXPECT_EQ(
      MatchKeywordList(u"a/PIC.JPG", u"*.jpg", true, 1, u"x|y", u"|", &holder, &matched, true), 1);
  EXPECT_EQ(holder, 0);
  EXPECT_EQ(matched, u"a/PIC.JPG");
  EXPECT_EQ(MatchKeywordList(u"a/PIC.JPG", u"*.jpg", false, 0, u"", u"|", &holder, nullptr, true),
            0);
  EXPECT_EQ(MatchKeywordList(u"see b7c here", u"b?c", true, 0, u"", u"|", &holder, &matched, true),
            1);
  EXPECT_EQ(matched, u"b7c");
  EXPECT_EQ(holder, 4);
}

TEST(KeywordLists, BatchReplaceWithTitle) {
  struct Case {
    const char16_t* text;
    const char16_t* finds;
    const char16_t* replacements;
    const char16_t* title;
    const char16_t* exclusions;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"a-b-ab", u"a|b", u"1", u"", u"", u"1--1"},       // missing replacement is empty
      {u"x abc ABC", u"ABC", u"z", u"", u"", u"x z z"},   // icase
      {u"abc", u"a|b|c", u"1|2|3", u"", u"a|c", u"a2c"},  // exclusions skip finds
      {u"aaa", u"a", u"aa", u"", u"", u"aaaaaa"},         // no rescan of insertions
      {u"T: cat!", u"[标题]", u"<[标题]>", u"cat", u"", u"T: <cat>!"},  // title in both
      {u"size 不等于 3", u"大于|小于|不等于|等于", u">|<|!=|==", u"", u"", u"size != 3"},
      {u"keep", u"|", u"x|y", u"", u"", u"keep"},  // empty find items do nothing
      {u"#宽#x#高# #标题#", u"#地址#|#宽#|#高#|#大小#|#类型#|#标题#", u"u|640|480|1K|jpg|猫", u"",
       u"", u"640x480 猫"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "\"" << TextToUtf8(c.text) << "\" finds \"" << TextToUtf8(c.finds) << "\"");
    std::u16string text = c.text;
    BatchReplaceWithTitle(text, c.finds, c.replacements, u"|", nullptr, nullptr, nullptr, c.title,
                          c.exclusions);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(KeywordLists, BatchReplaceOutputsAndArrays) {
  // With an output the text itself stays unchanged.
  std::u16string text = u"a b";
  std::u16string output = u"old";
  BatchReplaceWithTitle(text, u"a", u"1", u"|", &output);
  EXPECT_EQ(text, u"a b");
  EXPECT_EQ(output, u"1 b");

  // Given arrays replace the lists; a short replace array counts its missing items as empty.
  const Texts finds = {u"a", u"b"};
  const Texts replacements = {u"X"};
  std::u16string target = u"a,b";
  BatchReplaceWithTitle(target, u"ignored", u"ignored", u"|", nullptr, &finds, &replacements);
  EXPECT_EQ(target, u"X,");

  // A separator text of several characters; the copy form drops "[标题]" from the lists only.
  EXPECT_EQ(BatchReplaceCopy(u"a[标题]b", u"a[标题]::b", u"1[标题]::2", u"::"), u"1[标题]2");
  EXPECT_EQ(BatchReplaceCopy(u"abc", u"", u"", u"|"), u"abc");
}

TEST(KeywordLists, BatchReplaceDispatchesWaitingMessages) {
  EnsureQtApp();
  bool ran = false;
  QMetaObject::invokeMethod(
      qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
  EXPECT_EQ(BatchReplaceCopy(u"a", u"a", u"b", u"|"), u"b");
  EXPECT_TRUE(ran);
}

TEST(KeywordLists, JoinItemsWithAffixes) {
  const Texts items = {u"a", u"", u"b"};
  EXPECT_EQ(JoinItemsWithAffixes(items, u",", false, false, false, nullptr, u"", u""), u"a,b");
  EXPECT_EQ(JoinItemsWithAffixes(items, u",", true, false, false, nullptr, u"", u""), u"a,,b");
  EXPECT_EQ(JoinItemsWithAffixes(items, u",", false, false, false, nullptr, u"[", u"]"),
            u"[a][],[b]");
  EXPECT_EQ(JoinItemsWithAffixes({}, u",", true, false, false, nullptr, u"[", u"]"), u"");

  const Texts paths = {u"/home/u/one.jpg", u"  two.tar.gz ", u"/three"};
  EXPECT_EQ(JoinItemsWithAffixes(paths, u"\r\n", false, true, true, nullptr, u"", u""),
            u"one\r\ntwo.tar\r\nthree");
  const Texts cookies = {u"a=1", u"b=2"};
  EXPECT_EQ(JoinItemsWithAffixes(cookies, u"; ", true, false, false, nullptr, u"", u""),
            u"a=1; b=2");

  // A separator list: every separator is one of its texts, the plain separator never.
  const Texts separators = {u"+", u"-"};
  const Texts many(40, u"x");
  std::u16string joined =
      JoinItemsWithAffixes(many, u",", true, false, false, &separators, u"", u"");
  std::set<char16_t> used;
  for (size_t i = 1; i < joined.size(); i += 2) used.insert(joined[i]);
  EXPECT_EQ(joined.size(), 79u);
  EXPECT_EQ(used, (std::set<char16_t>{u'+', u'-'}));
  const Texts emptyList;
  EXPECT_EQ(JoinItemsWithAffixes(cookies, u",", true, false, false, &emptyList, u"", u""),
            u"a=1,b=2");
}

TEST(KeywordLists, UniqueTextItems) {
  Texts items = {u"k=1", u"k=2", u"j=3", u"=4", u"=5", u"k"};
  int32_t counter = 10;
  EXPECT_EQ(UniqueTextItems(items, u";", u"=", counter), u"k=1;j=3;=4");
  EXPECT_EQ(counter, 13);  // grows, never reset
  EXPECT_EQ(items.size(), 6u);

  // No join separator: the array keeps only the first item of each key.
  EXPECT_EQ(UniqueTextItems(items, u"", u"=", counter), u"");
  EXPECT_EQ(items, (Texts{u"k=1", u"j=3", u"=4"}));
  EXPECT_EQ(counter, 16);

  // No key separator: whole items are the keys (case-sensitive).
  Texts words = {u"a", u"A", u"a", u""};
  counter = 0;
  EXPECT_EQ(UniqueTextItems(words, u",", u"", counter), u"a,A,");
  EXPECT_EQ(counter, 3);
}

TEST(KeywordLists, NumberTexts) {
  struct Case {
    int64_t value;
    const char16_t* bytes;
    const char16_t* duration;
  };
  const Case cases[] = {
      {0, u"0 B", u"0 毫秒"},
      {999, u"999 B", u"999 毫秒"},
      {1023, u"1023 B", u"1.02 秒"},
      {1005, u"1005 B", u"1.01 秒"},  // half away from zero despite 1.005 * 100 < 100.5
      {1500, u"1.46 KB", u"1.5 秒"},
      {1536, u"1.5 KB", u"1.54 秒"},
      {59999, u"58.59 KB", u"60 秒"},  // rounded after the test
      {90000, u"87.89 KB", u"1.5 分"},
      {1048575, u"1024 KB", u"17.48 分"},
      {1048576, u"1 MB", u"17.48 分"},
      {86400000, u"82.4 MB", u"1 天"},
      {int64_t(1) << 50, u"1 PB", u"36197.91 年"},
      {INT64_MAX, u"8 EB", u"296533308.8 年"},
      {-5, u"-5 B", u"-5 毫秒"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FormatByteSize(c.value), c.bytes);
    EXPECT_EQ(FormatDuration(c.value), c.duration);
  }
  EXPECT_EQ(FormatDuration(3600000), u"1 小时");
  EXPECT_EQ(FormatDuration(int64_t(30) * 86400000), u"1 月");
  EXPECT_EQ(FormatDuration(int64_t(360) * 86400000), u"1 年");
  EXPECT_EQ(FormatByteSize(1125), u"1.1 KB");  // 1.0986.. rounds half away from zero
}

TEST(KeywordLists, SmallFormatters) {
  EXPECT_EQ(BoolToDigitText(true), u"1");
  EXPECT_EQ(BoolToDigitText(false), u"0");

  const std::pair<int, const char16_t*> twoDigits[] = {{7, u"07"},  {0, u"00"},    {9, u"09"},
                                                       {12, u"12"}, {123, u"123"}, {-1, u"x"}};
  for (const auto& [value, text] : twoDigits) {
    SCOPED_TRACE(value);
    EXPECT_EQ(FormatTwoDigits(value), text);
  }

  struct Padded {
    int value;
    int width;
    const char16_t* text;
  };
  const Padded padded[] = {
      {7, 4, u"0007"},  {12345, 4, u"12345"},           {0, 2, u"00"}, {10, 2, u"10"}, {5, 0, u"5"},
      {-3, 3, u"00-3"}, {INT_MAX, 12, u"002147483647"},
  };
  for (const Padded& p : padded) {
    SCOPED_TRACE(testing::Message() << p.value << " in " << p.width);
    EXPECT_EQ(FormatIntZeroPadded(p.value, p.width), p.text);
  }
}

}  // namespace

namespace {

// Pairs that grow the text on every round fail cleanly, the text unchanged, once the result would
// pass the bound; ordinary growth still works.
TEST(KeywordLists, BatchReplaceRefusesRunawayGrowth) {
  std::u16string finds, replacements;
  for (int i = 0; i < 40; ++i) {
    finds += i ? u"|a" : u"a";
    replacements += i ? u"|aa" : u"aa";
  }
  std::u16string text = u"xax";
  BatchReplaceWithTitle(text, finds, replacements, u"|");
  EXPECT_EQ(text, u"xax");
  EXPECT_EQ(BatchReplaceCopy(u"xax", u"a|a|a", u"aa|aa|aa", u"|"), u"xaaaaaaaax");
  // One huge replacement over many matches is refused before it is built.
  const std::u16string many(100000, u'a');
  const std::u16string huge(100000, u'b');
  EXPECT_EQ(BatchReplaceCopy(many, u"a", huge, u"|"), many);
}

// A long keyword list crossed with a long suffix list is walked, not built whole.
TEST(KeywordLists, KeywordsCrossedWithSuffixesAreNotMaterialised) {
  std::u16string keywords, suffixes;
  for (int i = 0; i < 20000; ++i) keywords += u"k" + DecimalText(i) + u"|";
  for (int i = 0; i < 20000; ++i) suffixes += (i ? u"|s" : u"s") + DecimalText(i);
  std::u16string matched;
  // 400 million combinations: built whole they would not fit in memory.
  test_support::MustFinishWithin(std::chrono::seconds(10), "cross product", [&] {
    EXPECT_EQ(MatchKeywordList(u"see K1S2!", keywords, true, kMatchAnyKeyword, suffixes, u"|",
                               nullptr, &matched, false),
              1);
  });
  EXPECT_EQ(matched, u"k1s2");
  EXPECT_EQ(MatchKeywordList(u"k1s2", u"k1|k2", true, kMatchEqualKeyword, u"s1|s2", u"|", nullptr,
                             &matched, false),
            1);
  EXPECT_EQ(matched, u"k1s2");
}

}  // namespace
