/*
 * Checks FastFind, FastFindLast, FastReplaceAll and an index type against NaiveFind, a plain
 * position-by-position reference that folds only ASCII A–Z. The index is filled by
 * FastSearchIndexText and then queried with FastSearchFind, always case-folded. Each test targets
 * one kind of case. Fixed tables cover edges. Matches are placed at the very end of texts 1 to 40
 * units long. Seeded random texts and long repetitive markers are compared against the reference.
 * A timed run of a 10,000-unit marker over a million units must finish within five seconds.
 */
#include "foundation/fast_search.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/core/text.h"
#include "support/deadline.h"

namespace {

// The plain definition every search must agree with.
int NaiveFind(std::u16string_view text, std::u16string_view pattern, int start, bool icase) {
  // Adding 32 maps an uppercase ASCII letter to its lowercase form, for example 'B' (66) becomes
  // 'b' (98). All other units are left as they are.
  auto fold = [&](char16_t c) -> char16_t { return icase && c >= u'A' && c <= u'Z' ? c + 32 : c; };
  // An empty pattern finds nothing, matching the index and replace cases with an empty search
  // text.
  if (pattern.empty()) return -1;
  if (start < 0) start = 0;
  // The bound p + size <= text size keeps every compare inside the text. A start past the end
  // skips the loop and gives -1.
  for (size_t p = start; p + pattern.size() <= text.size(); ++p) {
    size_t k = 0;
    while (k < pattern.size() && fold(text[p + k]) == fold(pattern[k])) ++k;
    if (k == pattern.size()) return static_cast<int>(p);
  }
  return -1;
}

TEST(FastReplaceAll, Cases) {
  struct Case {
    std::u16string text, find, replacement, expected;
  };
  // Replacement runs left to right without overlap. In "aaa" the match at 0 consumes two units and
  // leaves "a", giving "ba". Case folding is on, so "abc" replaces "ABC".
  const Case cases[] = {
      {u"a|b||c", u"|", u"\r\n", u"a\r\nb\r\n\r\nc"},
      {u"a\r\nb\r\n\r\nc", u"\r\n", u"|", u"a|b||c"},
      {u"xABCx", u"abc", u"1", u"x1x"},
      {u"aaa", u"aa", u"b", u"ba"},    // non-overlapping, left to right
      {u"Жж中", u"ж", u"z", u"Жz中"},  // only ASCII letters fold
      {u"abc", u"zz", u"1", u"abc"},
      {u"abc", u"", u"1", u"abc"},
      {u"", u"a", u"1", u""},
      {u"a-b-c", u"-", u"", u"abc"},
      {u"0123456789abcdef|0123456789abcdef|", u"|", u"<>", u"0123456789abcdef<>0123456789abcdef<>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "\"" << TextToUtf8(c.text) << "\" find \"" << TextToUtf8(c.find) << "\"");
    std::u16string text = c.text;
    // FastReplaceAll works in place and returns 0 for every case here.
    EXPECT_EQ(FastReplaceAll(text, c.find, c.replacement), 0);
    EXPECT_EQ(text, c.expected);
  }
}

// Before any index is built, every find gives -1. Start 1 skips the match at 0, and start 7 lies
// past the last "hello", which begins at 6.
TEST(FastSearch, IndexFindEdges) {
  rg_DorvaneKuaiSuXinZhaoWenBenLei index;
  EXPECT_EQ(index.FastSearchFind(u"a", 0), -1);  // never indexed
  index.FastSearchIndexText(u"Hello hello");
  EXPECT_EQ(index.foldCase, 1);
  EXPECT_EQ(index.textLength, 11);
  EXPECT_EQ(index.FastSearchFind(u"HELLO", 0), 0);
  EXPECT_EQ(index.FastSearchFind(u"hello", 1), 6);
  EXPECT_EQ(index.FastSearchFind(u"hello", 7), -1);
  EXPECT_EQ(index.FastSearchFind(u"o h", -4), 4);
  EXPECT_EQ(index.FastSearchFind(u"", 0), -1);
  EXPECT_EQ(index.FastSearchFind(u"x", 0), -1);
  EXPECT_EQ(index.FastSearchFind(u"o", 50), -1);
  index.FastSearchIndexText(u"");  // a new index replaces the old one
  EXPECT_EQ(index.FastSearchFind(u"h", 0), -1);

  index.FastSearchIndexText(u"ab");
  // "bc" is still not found, so the search is bounded by the indexed text and not by this field.
  index.textLength = 1000;  // a public member set by hand does not widen the search
  EXPECT_EQ(index.FastSearchFind(u"b", 0), 1);
  EXPECT_EQ(index.FastSearchFind(u"bc", 0), -1);
  index.FastSearchIndexText(u"");

  // Re-indexing the copy leaves the original's empty index untouched.
  rg_DorvaneKuaiSuXinZhaoWenBenLei copy = index;
  copy.FastSearchIndexText(u"abc");
  EXPECT_EQ(copy.FastSearchFind(u"BC", 0), 1);
  EXPECT_EQ(index.FastSearchFind(u"BC", 0), -1);
}

// Both searches against the plain definition on random texts over a small alphabet, so that
// partial matches, both cases, block edges and the end of the text all come up.
// A match that ends at the text's last unit, in every length around the vector widths, with the
// pattern's letters in the other case.
TEST(FastSearch, FindsAMatchAtTheVeryEnd) {
  // The prefix of '-' is followed by the pattern in upper case (c - 32). For n = 5 and "ab", the
  // text is "---AB" and at = 3.
  for (size_t n = 1; n <= 40; ++n) {
    for (std::u16string pattern : {u"k", u"ab", u"xyz", u"abcd"}) {
      if (pattern.size() > n) continue;
      std::u16string text(n - pattern.size(), u'-');
      for (char16_t c : pattern) text.push_back(c - 32);
      const int at = static_cast<int>(n - pattern.size());
      SCOPED_TRACE(TextToUtf8(text));
      EXPECT_EQ(FastFind(text, pattern, 0, true), at);
      EXPECT_EQ(FastFind(text, pattern, at, true), at);
      // An end of n still finds a match whose last unit is the text's last unit.
      EXPECT_EQ(FastFindLast(text, pattern, static_cast<int>(n), true), at);
      rg_DorvaneKuaiSuXinZhaoWenBenLei index;
      index.FastSearchIndexText(text);
      EXPECT_EQ(index.FastSearchFind(pattern, 0), at);
      std::u16string replaced = text;
      FastReplaceAll(replaced, pattern, u"#");
      EXPECT_EQ(replaced, std::u16string(n - pattern.size(), u'-') + u"#");
    }
  }
}

// The fixed seed makes every failure reproducible. Texts of 0–69 units and patterns of 1–4 units
// drawn from eight units mix both cases, a non-ASCII letter and CR LF.
TEST(FastSearch, AgreesWithPlainSearch) {
  std::mt19937 random(7);
  const std::u16string alphabet = u"aAbB|中\r\n";
  auto randomText = [&](size_t length) {
    std::u16string text;
    for (size_t i = 0; i < length; ++i) text.push_back(alphabet[random() % alphabet.size()]);
    return text;
  };
  for (int round = 0; round < 300; ++round) {
    const std::u16string text = randomText(random() % 70);
    const std::u16string pattern = randomText(1 + random() % 4);
    rg_DorvaneKuaiSuXinZhaoWenBenLei index;
    index.FastSearchIndexText(text);
    // Starts from -1 to size+1 cover a negative start and starts past the end.
    for (int start = -1; start <= static_cast<int>(text.size()) + 1; ++start) {
      ASSERT_EQ(FastFind(text, pattern, start, true), NaiveFind(text, pattern, start, true));
      ASSERT_EQ(FastFind(text, pattern, start, false), NaiveFind(text, pattern, start, false));
      ASSERT_EQ(index.FastSearchFind(pattern, start), NaiveFind(text, pattern, start, true));
    }
  }
}

// A match counts only if it ends at or before end. With end 5, the "bc" at 4 would end at 6, so 1
// is returned. An end of 99 behaves like the text length.
TEST(FastFindLast, EndsAtOrBeforeEnd) {
  EXPECT_EQ(FastFindLast(u"abcabc", u"BC", 6, true), 4);
  EXPECT_EQ(FastFindLast(u"abcabc", u"bc", 5, false), 1);
  EXPECT_EQ(FastFindLast(u"abcabc", u"BC", 6, false), -1);
  EXPECT_EQ(FastFindLast(u"abc", u"abcd", 3, true), -1);
  EXPECT_EQ(FastFindLast(u"abc", u"a", 99, true), 0);
}

// Long markers go through the linear search: same answers as the plain definition, forwards,
// backwards, replacing and through the index, on repetitive texts where they matter.
TEST(FastSearch, LongMarkersAgreeWithPlainSearch) {
  // Markers are 32–71 units of 'a' with one 'B', pasted three times into a run of 'A'. Later
  // pastes may overwrite earlier ones, and at < size - m keeps each paste inside the text. Folded,
  // the background matches wherever a 'B' falls in the right place. Case-sensitive, only intact
  // copies match.
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    const size_t m = 32 + random() % 40;
    std::u16string pattern(m, u'a');
    pattern[random() % m] = u'B';
    std::u16string text(200 + random() % 200, u'A');
    for (int k = 0; k < 3; ++k) {
      const size_t at = random() % (text.size() - m);
      text.replace(at, m, pattern);
    }
    rg_DorvaneKuaiSuXinZhaoWenBenLei index;
    index.FastSearchIndexText(text);
    for (int start : {0, 1, 50, 199}) {
      SCOPED_TRACE(testing::Message() << "from " << start);
      ASSERT_EQ(FastFind(text, pattern, start, true), NaiveFind(text, pattern, start, true));
      ASSERT_EQ(FastFind(text, pattern, start, false), NaiveFind(text, pattern, start, false));
      ASSERT_EQ(index.FastSearchFind(pattern, start), NaiveFind(text, pattern, start, true));
    }
    // last is the last reference match ending at or before 300, the same bound FastFindLast is
    // given.
    int last = -1;
    for (int p = NaiveFind(text, pattern, 0, true); p >= 0 && p + m <= 300;
         p = NaiveFind(text, pattern, p + 1, true))
      last = p;
    ASSERT_EQ(FastFindLast(text, pattern, 300, true), last);
    std::u16string replaced = text;
    FastReplaceAll(replaced, pattern, u"#");
    std::u16string expected;
    // The expected text is built by replacing folded matches left to right without overlap,
    // mirroring FastReplaceAll.
    for (size_t i = 0; i < text.size();) {
      const int p = NaiveFind(text, pattern, static_cast<int>(i), true);
      const size_t to = p < 0 ? text.size() : static_cast<size_t>(p);
      expected.append(text, i, to - i);
      if (p < 0) break;
      expected += u'#';
      i = to + m;
    }
    ASSERT_EQ(replaced, expected);
  }
}

// A compare at every position would take about 990,000 × 10,000 unit compares. The five-second
// limit enforces a linear search. With the appended 'b', the index finds the marker at 990,000.
TEST(FastSearch, LongMarkerInALongTextIsLinear) {
  const std::u16string text(1'000'000, u'a');
  const std::u16string marker = std::u16string(10'000, u'a') + u"b";
  test_support::MustFinishWithin(std::chrono::seconds(5), "long marker", [&] {
    EXPECT_EQ(FastFind(text, marker, 0, true), -1);
    EXPECT_EQ(FastFindLast(text, marker, static_cast<int>(text.size()), false), -1);
    rg_DorvaneKuaiSuXinZhaoWenBenLei index;
    index.FastSearchIndexText(text + u"b");
    EXPECT_EQ(index.FastSearchFind(marker, 0), static_cast<int>(text.size() - 10'000));
  });
}

}  // namespace
