#include "foundation/regex.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/core/text.h"
#include "support/deadline.h"

namespace {

std::u16string Replace(std::u16string_view pattern, bool global, std::u16string_view text,
                       std::u16string_view replacement) {
  rg_DorvaneZhengZeBiaoDaShiLei regex;
  regex.RegexSetPattern(pattern, global);
  return regex.RegexReplace(text, replacement);
}

TEST(RegexReplace, Semantics) {
  struct Case {
    const char* name;
    std::u16string pattern;
    bool global;
    std::u16string text, replacement, expected;
  };
  const Case cases[] = {
      {"ignore case always", u"ab", true, u"AB ab aB", u"x", u"x x x"},
      {"first only", u"x", false, u"x1x", u"y", u"y1x"},
      {"global", u"x", true, u"x1x", u"y", u"y1y"},
      {"comments stripped", u"<!--[\\s\\S]*?-->", true, u"a<!-- 1\r\n2 -->b<!---->c", u"", u"abc"},
      {"multiline at lf", u"^two$", true, u"one\ntwo\nthree", u"2", u"one\n2\nthree"},
      {"multiline at cr", u"^two$", true, u"one\rtwo\rthree", u"2", u"one\r2\rthree"},
      {"multiline at crlf", u"^two$", true, u"one\r\ntwo\r\nthree", u"2", u"one\r\n2\r\nthree"},
      {"empty last line", u"^", true, u"a\nb\n", u">", u">a\n>b\n>"},
      {"empty last line after crlf", u"^", true, u"a\r\nb\r\n", u">", u">a\r\n>b\r\n>"},
      {"groups", u"(\\w+)@(\\w+)", true, u"me@host", u"$2 at $1", u"host at me"},
      {"whole, before, after", u"b", false, u"abc", u"[$`|$&|$']", u"a[a|b|c]c"},
      {"dollar escapes", u"b", false, u"abc", u"$$1$", u"a$1$c"},
      {"missing group literal", u"b", false, u"abc", u"$1$0$x", u"a$1$0$xc"},
      {"unset group empty", u"(x)?b", false, u"abc", u"<$1>", u"a<>c"},
      {"two-digit group only when it exists", u"(a)", false, u"a", u"$10", u"a0"},
      {"group 10", u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", false, u"abcdefghij", u"$10$1", u"ja"},
      {"empty matches", u"x*", true, u"abc", u"-", u"-a-b-c-"},
      {"empty match at surrogate", u"", true, u"\U0001F600", u"-", u"-\U0001F600-"},
      {"no match", u"zz", true, u"abc", u"x", u"abc"},
      {"cjk", u"中+", true, u"a中中b", u"文", u"a文b"},
      {"script escapes", u"\\u0041", true, u"xa", u"y", u"xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Replace(c.pattern, c.global, c.text, c.replacement), c.expected);
  }
}

TEST(RegexReplace, FailuresReturnTheInput) {
  rg_DorvaneZhengZeBiaoDaShiLei regex;
  EXPECT_EQ(regex.created(), 0);
  EXPECT_EQ(regex.RegexReplace(u"keep", u"x"), u"keep");  // no pattern yet
  EXPECT_EQ(regex.RegexSetPattern(u"(unclosed", true), 0);
  EXPECT_EQ(regex.RegexReplace(u"keep (unclosed", u"x"), u"keep (unclosed");
  EXPECT_EQ(regex.RegexSetPattern(u"k", true), 1);
  EXPECT_EQ(regex.created(), 1);
  regex.RegexDestroy();
  EXPECT_EQ(regex.created(), 0);
  // Catastrophic backtracking hits the engine's limit before "!" can match: the text comes
  // back unchanged rather than half replaced or empty.
  regex.RegexSetPattern(u"(a+)+b|!", true);
  EXPECT_EQ(regex.RegexReplace(u"aaaa!", u"x"), u"aaaax");  // short enough to finish
  const std::u16string text = std::u16string(40, u'a') + u"!";
  EXPECT_EQ(regex.RegexReplace(text, u"x"), text);
}

TEST(RegexReplace, LoneSurrogatesAreCharacters) {
  // Every code unit is a character: a lone surrogate neither stops [\s\S] nor "." and comes
  // back unchanged where it is not replaced.
  const std::u16string high(1, char16_t(0xD800));
  const std::u16string low(1, char16_t(0xDC00));
  EXPECT_EQ(Replace(u"<!--[\\s\\S]*?-->", true, u"a<!--" + high + u"-->b" + low, u""), u"ab" + low);
  EXPECT_EQ(Replace(u"x.", true, u"x" + low + u"x" + high, u"y"), u"yy");
  EXPECT_EQ(Replace(u"b", true, high + u"b\U0001F600", u"c"), high + u"c\U0001F600");
  EXPECT_EQ(Replace(high, true, u"a" + high, u"h"), u"ah");  // even in the pattern

  std::u16string matched;
  EXPECT_EQ(WildcardMatch(u"a" + low + u"b.jpg", u"a*.jpg", 0, matched), 1);
  EXPECT_EQ(matched, u"a" + low + u"b.jpg");
}

TEST(Regex, CopiesShareThePatternAcrossThreads) {
  rg_DorvaneZhengZeBiaoDaShiLei original;
  original.RegexSetPattern(u"<!--[\\s\\S]*?-->", true);
  rg_DorvaneZhengZeBiaoDaShiLei copy(original);
  rg_DorvaneZhengZeBiaoDaShiLei assigned;
  assigned.RegexCopyFrom(copy);
  EXPECT_EQ(assigned.created(), 1);

  std::vector<std::thread> workers;
  std::vector<int> ok(8, 0);
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([&, t] {
      const rg_DorvaneZhengZeBiaoDaShiLei& use = (t % 2) ? copy : assigned;
      for (int i = 0; i < 200; ++i) {
        ok[t] += use.RegexReplace(u"a<!--x-->b", u"") == u"ab";
      }
    });
  }
  // A new pattern on the original while workers run leaves the copies alone.
  original.RegexSetPattern(u"b", true);
  for (std::thread& worker : workers) worker.join();
  for (int count : ok) EXPECT_EQ(count, 200);
  EXPECT_EQ(original.RegexReplace(u"abc", u""), u"ac");
}

TEST(WildcardToRegex, Cases) {
  struct Case {
    std::u16string wildcard, expected;
  };
  const Case cases[] = {
      {u"*.jpg", u"[\\s\\S]*?\\.jpg"},
      {u"a?b", u"a[\\s\\S]?b"},
      {u"a\\b", u"a\\\\b"},
      {u"(x)", u"\\(x\\)"},
      {u"a|b", u"a|b"},
      {u"k=\"v\"", u"k\\=\\\"v\\\""},
      {u"^$+{}[]-/", u"\\^\\$\\+\\{\\}\\[\\]\\-/"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + TextToUtf8(c.wildcard) + "\"");
    EXPECT_EQ(WildcardToRegex(c.wildcard), c.expected);
  }
}

TEST(WildcardMatch, CaseFlagAndMatchedText) {
  std::u16string matched;
  EXPECT_EQ(WildcardMatch(u"http://h/p/IMG.JPG?x=1", u"*.jpg", 0, matched), 0);
  EXPECT_EQ(matched, u"");
  EXPECT_EQ(WildcardMatch(u"http://h/p/IMG.JPG?x=1", u"*.jpg", kWildcardIgnoreCase, matched), 1);
  EXPECT_EQ(matched, u"http://h/p/IMG.JPG");  // the leftmost match, however lazy the star
  EXPECT_EQ(WildcardMatch(u"a/b.png", u"b.png|c.gif", 0, matched), 1);
  EXPECT_EQ(matched, u"b.png");
  EXPECT_EQ(WildcardMatch(u"abc", u"x?z", 0, matched), 0);
  EXPECT_EQ(WildcardMatch(u"(1)", u"(?)", 0, matched), 1);
  EXPECT_EQ(matched, u"(1)");
}

}  // namespace

namespace {

using test_support::MustFinishWithin;
constexpr std::chrono::seconds kBound{8};

// Hostile patterns and templates: each either completes with the right answer or fails cleanly
// (the text unchanged, no match), within a bound far above its normal time.
TEST(RegexReplace, HostileInputIsBounded) {
  const std::u16string as(40000, u'a');
  MustFinishWithin(kBound, "backtracking at every start",
                   [&] { EXPECT_EQ(Replace(u"(?:a|b)*ba", true, as, u"x"), as); });
  // $` and $' copy a side of the text per match: quadratic output, refused whole.
  const std::u16string subject(80000, u'a');
  MustFinishWithin(kBound, "quadratic template", [&] {
    EXPECT_EQ(Replace(u"a", true, subject, u"$`"), subject);
    EXPECT_EQ(Replace(u"a", true, subject, u"$'"), subject);
  });
  // The same template stays fine where the output is small.
  EXPECT_EQ(Replace(u"b", true, u"abc", u"[$`|$']"), u"a[a|c]c");
  // A long subject with many matches is linear: the text is not re-validated per call.
  const std::u16string big(400000, u'a');
  MustFinishWithin(kBound, "many matches", [&] {
    EXPECT_EQ(Replace(u"a", true, big, u"b"), std::u16string(big.size(), u'b'));
  });
}

TEST(WildcardMatch, RunsOfStarsDoNotBacktrack) {
  EXPECT_EQ(WildcardToRegex(u"a***b"), u"a[\\s\\S]*?b");
  std::u16string matched;
  MustFinishWithin(kBound, "stars", [&] {
    EXPECT_EQ(WildcardMatch(std::u16string(3000, u'a'), u"****z*a", 0, matched), 0);
    EXPECT_EQ(WildcardMatch(u"xxzya", u"****z*a", 0, matched), 1);
    EXPECT_EQ(matched, u"xxzya");
  });
}

}  // namespace
