/*
 * Tests StripHtmlTags, which edits text in place. It cuts tags under a list of tags to remove, a
 * list to keep, and a list whose content goes with them, and it puts a replacement string at each
 * cut. Stripped wraps it to return the edited copy. Besides fixed cases and long malformed inputs,
 * LiteralStrip restates the tag-end rule step by step, and a seeded random test requires both to
 * give the same text.
 */
#include "web/tag_stripper.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/range_merge.h"
#include "platform/core/text.h"

namespace {

// Text is taken by value, so callers keep their original; each omitted list and the replacement
// default to empty.
std::u16string Stripped(std::u16string text, std::u16string_view remove = {},
                        std::u16string_view keep = {}, std::u16string_view content = {},
                        std::u16string_view replacement = {}) {
  StripHtmlTags(text, remove, keep, content, replacement);
  return text;
}

TEST(TagStripper, CutsTagsByTheListsAndKeepsEverythingElse) {
  // With no lists, every tag goes and all other text stays. A < with no later > stays, as in
  // "a<b>c < d". Lowercase names in a list match tags in any case, but uppercase names match
  // nothing. A remove list of -1 turns plain tag removal off, leaving only the content stage.
  // Spaces and empty entries in a list are skipped.
  struct Case {
    const char* text;
    const char* remove;
    const char* keep;
    const char* content;
    const char* replacement;
    const char* want;
  } cases[] = {
      {"a<b>c</b>d", "", "", "", "", "acd"},
      {"no tags", "", "", "", "", "no tags"},
      {"x < y", "", "", "", "", "x < y"},
      {"a<b>c < d", "", "", "", "", "ac < d"},
      {"x < y <b>z", "", "", "", "", "x z"},
      {"a<!-- b -->c", "", "", "", "", "ac"},
      {"a<!-- 1 > 2 -->c", "", "", "", "", "a 2 -->c"},
      {"<script>var a=1;</script>x", "", "", "", "", "var a=1;x"},
      {"<script>var a=1;</script>x", "", "", "script", "", "x"},
      {"<SCRIPT>var a=1;</SCRIPT>x", "", "", "script", "", "x"},
      {"<script>var a=1;</script>x", "", "", "SCRIPT", "", "var a=1;x"},
      {"<p><b>x</b></p>", "", "b,i", "", "", "<b>x</b>"},
      {"<p><b>x</b></p>", "p", "", "", "", "<b>x</b>"},
      {"<p><b>x</b></p>", " p , ,", "b", "", "", "<b>x</b>"},
      {"<p><style>s{}</style>t</p>", "-1", "", "style", "", "<p>t</p>"},
      {"<p>t</p>", "-1", "", "", "", "<p>t</p>"},
      {"a<br>b", "", "", "", "|", "a|b"},
      {"a<b><i>x", "", "", "", "|", "a|x"},
      {"a&amp;<br>b\r\nc", "", "", "", "", "a&amp;b\r\nc"},
      {"<a onclick=\"x<y\">t</a>u", "", "", "", "", "tu"},
      {"<a x=\"<\">y>z", "", "", "", "", "z"},
      {"<b>1</b><body>2</body>", "-1", "", "b", "", "<body>2</body>"},
      {"<body>1</b>2", "-1", "", "b", "", "2"},
      {"<B>x</B>", "b", "", "", "", "x"},
      {"<B>x</B>", "B", "", "", "", "<B>x</B>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.text << "\" remove \"" << c.remove << "\" keep \""
                                    << c.keep << "\" content \"" << c.content << "\"");
    // The replacement marks each cut. a<b><i>x gives a|x, so touching tags cut together take one
    // replacement.
    EXPECT_EQ(
        TextToUtf8(Stripped(U(c.text), U(c.remove), U(c.keep), U(c.content), U(c.replacement))),
        c.want);
  }
}

TEST(TagStripper, MatchesOnlyAtCodeUnitBoundariesAndEndsAtZero) {
  // U+3C41 followed by U+4E00 holds the bytes of "<" across the two units.
  const std::u16string odd = u"x\u3C41\u4E00y>z";
  EXPECT_EQ(Stripped(odd), odd);
  // Surrogate halves parted by a tag are left as plain code units and rejoin once the tag is cut.
  EXPECT_EQ(Stripped(u"<b>\xD800</b>\xDC00"), u"\xD800\xDC00");
  // The explicit length keeps the zero, and the text after it is dropped along with the tag.
  EXPECT_EQ(Stripped(std::u16string(u"a<b>c\0d", 7)), u"ac");
  // Without any stage to run the text stays as it is, zero included.
  const std::u16string zero(u"a\0b", 3);
  EXPECT_EQ(Stripped(zero, u"-1"), zero);
}

TEST(TagStripper, LongRunsOfBrokenMarkupFinish) {
  std::u16string chained;  // every tag holds a "<": each one would rescan the rest
  for (int i = 0; i < 200000; ++i) chained += u"<x<y>";
  EXPECT_EQ(Stripped(chained), u"");
  std::u16string nested;
  for (int i = 0; i < 300000; ++i) nested += u"<div>";
  nested += u"t";
  for (int i = 0; i < 300000; ++i) nested += u"</div>";
  EXPECT_EQ(Stripped(nested), u"t");
  std::u16string closers;
  for (int i = 1; i < 300000; ++i) closers += u"</div>";
  // Each start tag and the t fall inside the cut from the first <div> to the first </div>, leaving
  // the other 299999 end tags.
  EXPECT_EQ(Stripped(nested, u"-1", u"", u"div"), closers);
}

// The tag rule read word for word: from each "<", walk ">" by ">" until no new "<" came between.
std::u16string LiteralStrip(const std::u16string& text, const std::u16string& replacement) {
  // Each cut is recorded as an offset and a length in code units.
  std::vector<int32_t> starts, lengths;
  size_t p = 0;
  while (true) {
    const size_t s = text.find(u'<', p);
    if (s == std::u16string::npos) break;
    // last is the latest < seen before a >. fallback is the end just past the first > found. q is
    // where the next > search begins. For "x < y <b>z", s is 2 and the first > is at 8, but the
    // nearest < before it is at 6. That makes fallback 9, and no later > exists, so the cut is
    // [2,9), giving "x z".
    size_t last = s, fallback = std::u16string::npos, q = s + 1, e = 0;
    bool done = false;
    while (true) {
      const size_t g = text.find(u'>', q);
      if (g == std::u16string::npos) {
        // If no > was ever found, this < and every later one stay and the scan ends; otherwise the
        // cut ends at the first >.
        if (fallback == std::u16string::npos) done = true;
        e = fallback;
        break;
      }
      // This finds the nearest < before this >. g is at least s + 1, so g - 1 never underflows.
      const size_t t = text.rfind(u'<', g - 1);
      q = g + 1;
      // No new < since the last one, so the tag ends here. Otherwise the next > is tried with the
      // newer < as reference.
      if (t == last) {
        e = q;
        break;
      }
      last = t;
      if (fallback == std::u16string::npos) fallback = q;
    }
    if (done) break;
    starts.push_back(static_cast<int32_t>(s));
    lengths.push_back(static_cast<int32_t>(e - s));
    // The next tag is searched for after this cut, so the recorded cuts never overlap.
    p = e;
  }
  // Sorts and merges the cuts, so adjacent tags such as <b><i> take a single replacement, as in
  // the a|x row.
  SortMergeRanges(starts, lengths, 0, 0);
  std::u16string out;
  size_t cursor = 0;
  // Copies the text between cuts and puts the replacement in place of each cut.
  for (size_t i = 0; i < starts.size(); ++i) {
    out.append(text, cursor, starts[i] - cursor);
    out += replacement;
    cursor = starts[i] + lengths[i];
  }
  out.append(text, cursor);
  return out;
}

TEST(TagStripper, EqualsTheLiteralTagRuleOnRandomText) {
  // The pieces mix lone brackets, plain tags, a tag holding a <, comment markers and a quote, up
  // to 40 per text.
  const std::vector<std::u16string> pieces = {u"<",    u">",     u"a",    u" ",   u"<b>",
                                              u"</b>", u"<x<y>", u"<!--", u"-->", u"\""};
  // The fixed seed gives every run the same 5000 texts, and the round number in the failure
  // message points to the failing one.
  std::mt19937 rng(7);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> count(0, 40);
  for (int round = 0; round < 5000; ++round) {
    std::u16string text;
    for (int n = count(rng); n > 0; --n) text += pieces[pick(rng)];
    ASSERT_EQ(Stripped(text, u"", u"", u"", u"|"), LiteralStrip(text, u"|")) << round;
  }
}

}  // namespace
