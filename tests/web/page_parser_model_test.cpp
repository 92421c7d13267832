// The indexed element search and the attribute reader against word-for-word readings of their
// rules (cursor, close mark, counted nesting, balanced end tags; the reader's marks): slow but
// plain. Random pages from markup fragments exercise nesting, void and unclosed elements, stray
// "<" and ">", quotes and zero characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "web/page_parser.h"

namespace {

// Not-found result of std::u16string searches. It is also passed as a length to mean "to the end".
constexpr size_t kNone = std::u16string::npos;

// Lowercases ASCII A to Z only, by adding 32. Every other unit stays as it is, full-width letters
// included, so "DIV" becomes "div" but a non-ASCII name keeps its case.
std::u16string Lower(std::u16string s) {
  for (char16_t& c : s) {
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  }
  return s;
}

// Strips from both ends every unit below 33 (space, tab, CR, LF, NUL and other controls) and the
// ideographic space U+3000. Inner blanks stay, and an all-blank input gives an empty string.
std::u16string Trim(std::u16string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] < 33 || s[a] == 0x3000)) ++a;
  while (b > a && (s[b - 1] < 33 || s[b - 1] == 0x3000)) --b;
  return std::u16string(s.substr(a, b - a));
}

// Cuts at every separator and trims each piece, keeping empty ones. The result always has at least
// one element: "a, ,b" gives {"a", "", "b"} and "" gives {""}.
std::vector<std::u16string> Split(const std::u16string& s, char16_t sep) {
  std::vector<std::u16string> parts;
  size_t from = 0;
  while (true) {
    const size_t at = s.find(sep, from);
    parts.push_back(Trim(s.substr(from, at == kNone ? kNone : at - from)));
    if (at == kNone) return parts;
    from = at + 1;
  }
}

// One found element: its start and end as doubled unit offsets, and the count of same-name start
// tags between its start tag and its balanced end tag.
struct Record {
  int start, end, nesting;
  bool operator==(const Record&) const = default;
};

// A query with "<" is a sample start tag, whose name and attributes become the conditions.
// Otherwise it is a lowercased comma list "tag,name=value,...": empty items are skipped, and a
// missing "=" leaves the value empty. An empty tag name makes the start pattern a bare "<", which
// hits any tag.
class LiteralSearch {
 public:
  LiteralSearch(const std::u16string& page, const std::u16string& alternative)
      : page_(page), lower_(Lower(page)) {
    if (alternative.find(u'<') != kNone) {
      tagName_ = Lower(TagName(alternative));
      rg_DorvaneWeiZhiLei scratch;
      ReadTagAttributes(alternative, conditions_, u"", scratch);
    } else {
      const auto pieces = Split(Lower(alternative), u',');
      tagName_ = pieces[0];
      for (size_t i = 1; i < pieces.size(); ++i) {
        if (pieces[i].empty()) continue;
        const auto parts = Split(pieces[i], u'=');
        AddAttributePairs(parts[0], parts.size() > 1 ? parts[1] : u"", conditions_);
      }
    }
  }

  std::vector<Record> Collect() {
    std::vector<Record> out;
    Run(-1, &out);
    return out;
  }
  std::u16string Single(int index) { return Run(index, nullptr); }

 private:
  // Finds the pattern at or after cursor + 1 in the lowered page and returns -1 when none is left.
  // A hit is skipped when the low byte of its next unit is an ASCII digit or lowercase letter, so
  // "<a" passes over "<abbr" but matches "<a-b>" and "<a ". A one-unit pattern, or a hit at the
  // very end, is taken as is.
  long FindTagStart(const std::u16string& pattern, long cursor) const {
    size_t from = std::min<size_t>(cursor + 1, lower_.size());
    while (true) {
      const size_t d = lower_.find(pattern, from);
      if (d == kNone) return -1;
      const size_t b = d + pattern.size();
      if (pattern.size() == 1 || b >= lower_.size()) return static_cast<long>(d);
      const unsigned low = lower_[b] & 0xFF;
      if ((low >= '0' && low <= '9') || (low >= 'a' && low <= 'z')) {
        from = d + 1;
        continue;
      }
      return static_cast<long>(d);
    }
  }

  // Counts start tags of the current name and end tags lying before k into counters_, searching
  // after countFrom_. It then moves countFrom_ to the later of the last ones found, or 0 if none.
  // Searches begin at cursor + 1, so the element's own start tag is never counted. For
  // "<div><div></div></div>", the first "</div>" sees one open and no close and is passed over;
  // the second sees one of each, so the element ends there with nesting 1.
  bool IsEndBalanced(size_t k) {
    long lastOpen = -1, lastClose = -1;
    for (long cur = countFrom_;;) {
      const long d = FindTagStart(nesting_, cur);
      if (d < 0 || static_cast<size_t>(d) >= k) break;
      ++counters_[0];
      lastOpen = cur = d;
    }
    for (long cur = countFrom_;;) {
      const size_t d = lower_.find(end_, cur + 1);
      if (d == kNone || d >= k) break;
      ++counters_[1];
      lastClose = cur = static_cast<long>(d);
    }
    countFrom_ = std::max({lastOpen, lastClose, 0L});
    return counters_[0] == counters_[1];
  }

  // With no conditions every tag meets the query. Otherwise the tag's own attributes are read, and
  // one condition matching one pair is enough; an empty condition name or value matches anything.
  bool Meets(const std::u16string& startTag) const {
    if (conditions_.empty()) return true;
    std::vector<rg_DorvaneJianZhiLei> pairs;
    rg_DorvaneWeiZhiLei scratch;
    ReadTagAttributes(startTag, pairs, u"", scratch);
    for (const auto& q : conditions_) {
      for (const auto& c : pairs) {
        if ((q.name.empty() || q.name == c.name) && (q.value.empty() || q.value == c.value)) {
          return true;
        }
      }
    }
    return false;
  }

  // Walks every start-pattern hit and leaves the cursor on it, so the next search also finds
  // nested and overlapping elements. The start tag runs to the first ">" after the hit, even one
  // inside quotes as in "<IMG ALT="q>r"", and is cut at its first NUL. With index >= 0, only the
  // (index + 1)-th tag that meets the query is taken and its page text returned; running out
  // returns an empty string.
  std::u16string Run(int index, std::vector<Record>* out) {
    const std::u16string start = u"<" + tagName_;
    int matches = 0;
    for (long cursor = -1;;) {
      const long u = FindTagStart(start, cursor);
      if (u < 0) break;
      cursor = u;
      const size_t j = lower_.find(u'>', u + 1);
      if (j == kNone) break;
      std::u16string s = page_.substr(u, j - u + 1);
      s = s.substr(0, s.find(u'\0'));
      // A bare "<" also hits end tags, which never start an element.
      if (tagName_.empty() && s.starts_with(u"</")) continue;
      if (!Meets(s)) continue;
      if (index >= 0 && ++matches != index + 1) continue;
      // When the query names no tag, the nesting and end patterns use the matched tag's own name.
      if (tagName_.empty()) {
        const std::u16string name = Lower(TagName(s));
        nesting_ = u"<" + name;
        end_ = u"</" + name + u">";
      } else {
        nesting_ = start;
        end_ = u"</" + tagName_ + u">";
      }
      // A "/>" tag, or one without a balanced end tag, ends right after its start tag.
      size_t e = u + s.size();
      counters_[0] = counters_[1] = 0;
      if (!s.ends_with(u"/>")) {
        countFrom_ = u;
        for (size_t p = u;;) {
          const size_t k = lower_.find(end_, p + 1);
          if (k == kNone) break;
          if (IsEndBalanced(k)) {
            e = k + end_.size();
            break;
          }
          p = k;
        }
      }
      if (index >= 0) {
        std::u16string text = page_.substr(u, e - u);
        return text.substr(0, text.find(u'\0'));
      }
      // Offsets are doubled, two bytes per UTF-16 unit: an element spanning units 3 to 10 records
      // 6 and 20.
      out->push_back({static_cast<int>(u * 2), static_cast<int>(e * 2), counters_[0]});
    }
    return {};
  }

  // lower_ serves every search, so matching ignores ASCII case, while page_ gives returned text
  // its original case. nesting_ and end_ are set per element; counters_ holds the open and close
  // counts shared with IsEndBalanced.
  std::u16string page_, lower_, tagName_, nesting_, end_;
  std::vector<rg_DorvaneJianZhiLei> conditions_;
  int counters_[2] = {0, 0};
  long countFrom_ = 0;
};

// The attribute reader read word for word: one character at a time, a name ending at "=" after a
// blank or ">", quoted or unquoted values, the wanted name's span in character indexes.
struct Reading {
  std::vector<rg_DorvaneJianZhiLei> pairs;
  std::u16string value;
  // Both stay -1 when the wanted name is empty or never delivered.
  int start = -1, end = -1;
};

// CR and LF become spaces first, so a line break separates like a blank. The name search waits for
// a space or ">" as its mark and drops the mark on a later "<" or ">". At "=", it takes the last
// space-separated word after the mark as the name.
Reading LiteralRead(std::u16string t, const std::u16string& wanted) {
  for (char16_t& c : t) {
    if (c == u'\r' || c == u'\n') c = u' ';
  }
  Reading out;
  std::u16string name;
  long mark = -1, nameStart = 0;
  bool quoted = false;
  char16_t quote = 0;
  // The wanted name, compared ASCII case-blind, stops the reading with its value and span and is
  // left out of pairs. Every other name goes to pairs.
  auto deliver = [&](const std::u16string& value, long end) {
    if (!wanted.empty() && Lower(wanted) == Lower(name)) {
      out.value = value;
      out.start = static_cast<int>(nameStart);
      out.end = static_cast<int>(end);
      return true;
    }
    AddAttributePairs(name, value, out.pairs);
    return false;
  };
  for (long i = 0; i < static_cast<long>(t.size()); ++i) {
    const char16_t c = t[i];
    if (name.empty()) {
      if (mark == -1) {
        if (c == u' ' || c == u'>') mark = i;
      } else if (c == u'<' || c == u'>') {
        mark = -1;
      } else if (c == u'=') {
        std::u16string n = Trim(t.substr(mark + 1, i - mark - 1));
        const size_t blank = n.rfind(u' ');
        if (blank != kNone) n = Trim(n.substr(blank + 1));
        name = n;
        // The name's start is its last occurrence before the "=": in " x y=1" the name is "y", at
        // index 3.
        if (!name.empty()) nameStart = static_cast<long>(t.rfind(name, i - 1));
        mark = -1;
      }
    } else if (mark == -1 && !quoted && (c == u'"' || c == u'\'')) {
      mark = i;
      quoted = true;
      quote = c;
    } else if (quoted) {
      if (c == quote) {
        const bool stop = deliver(t.substr(mark + 1, i - mark - 1), i);
        mark = -1;
        quoted = false;
        name.clear();
        if (stop) return out;
      }
    } else if (mark == -1) {
      // An unquoted value starts at the first unit that is neither space nor ">", with the mark
      // one before it.
      if (c != u' ' && c != u'>') mark = i - 1;
    } else if (c == u' ' || c == u'>' || c == u'<') {
      std::u16string value = t.substr(mark + 1, i - mark - 1);
      if (c == u'>' && !value.empty() && value.back() == u'/') value.pop_back();
      const bool stop = deliver(value, mark + static_cast<long>(value.size()));
      mark = i;
      name.clear();
      if (stop) return out;
    }
  }
  // Text that runs out inside a value, quoted or not, still delivers everything after its mark. A
  // bare "a=" with nothing after it delivers nothing.
  if (!name.empty() && mark != -1) deliver(t.substr(mark + 1), static_cast<long>(t.size()) - 1);
  return out;
}

// Random joins of 0 to 25 fragments are read for no name, a lowercase, an uppercase and a
// one-letter name. Each reading must match the model in returned value, pairs and both offsets.
TEST(PageParserModel, AttributeReaderEqualsTheLiteralReading) {
  const std::vector<std::u16string> pieces = {u"<",   u">",      u"a",    u"B",    u" ",  u"=",
                                              u"'",   u"\"",     u"/",    u"\r\n", u"\t", u"src",
                                              u"x y", u"\u3000", u"href", u"<img "};
  std::mt19937 rng(5);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> count(0, 25);
  for (int round = 0; round < 20000; ++round) {
    std::u16string text;
    for (int n = count(rng); n > 0; --n) text += pieces[pick(rng)];
    for (const std::u16string wanted : {u"", u"src", u"HREF", u"a"}) {
      SCOPED_TRACE(testing::Message()
                   << "round " << round << ", wanted \"" << TextToUtf8(wanted) << "\"");
      const Reading want = LiteralRead(text, wanted);
      std::vector<rg_DorvaneJianZhiLei> pairs;
      rg_DorvaneWeiZhiLei position;
      // The offsets start at -1, so when the name is absent they must stay there, as the model
      // reports.
      position.startOffset = position.endOffset = -1;
      ASSERT_EQ(ReadTagAttributes(text, pairs, wanted, position), want.value);
      ASSERT_EQ(pairs, want.pairs);
      ASSERT_EQ(position.startOffset, want.start);
      ASSERT_EQ(position.endOffset, want.end);
    }
  }
}

// Joins up to 50 fragments mixing letter case, the "<a", "<abbr" and "<a-b>" prefixes,
// self-closing and void tags, a quoted ">", stray marks, a NUL and a non-ASCII unit.
std::u16string RandomPage(std::mt19937& rng) {
  static const std::vector<std::u16string> pieces = {u"<div>",
                                                     u"</div>",
                                                     u"<div class='a b'>",
                                                     u"<DIV",
                                                     u"</DIV>",
                                                     u"<a href=x>",
                                                     u"</a>",
                                                     u"<a",
                                                     u"<abbr>",
                                                     u"<img src=y>",
                                                     u"<img src=z/>",
                                                     u"<IMG ALT=\"q>r\" SRC=w>",
                                                     u"<br>",
                                                     u" ",
                                                     u"x",
                                                     u"<",
                                                     u">",
                                                     u"'",
                                                     u"\"",
                                                     u"=",
                                                     u"/>",
                                                     u"src=",
                                                     std::u16string(1, u'\0'),
                                                     u"<a title=x href",
                                                     u"\r\n",
                                                     u"</",
                                                     u"<!-- c -->",
                                                     u"<p>",
                                                     u"</p>",
                                                     u"<a-b>",
                                                     u"\u4E00"};
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> count(0, 50);
  std::u16string page;
  for (int n = count(rng); n > 0; --n) page += pieces[pick(rng)];
  return page;
}

// Queries cover tag names, attribute names, name=value pairs, the empty any-tag query and a sample
// start tag. The whole list is compared first, then single lookups; index 3 often lies past the
// last match, where both sides must give an empty string.
TEST(PageParserModel, IndexedSearchEqualsTheLiteralReading) {
  const std::vector<std::u16string> queries = {
      u"div",         u"a,href",    u"img,src",     u"",  u"a", u"p",
      u"div,class=b", u"a,title=x", u"<img src=y>", u"br"};
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    const std::u16string page = RandomPage(rng);
    for (const auto& query : queries) {
      SCOPED_TRACE(testing::Message()
                   << "round " << round << ", query \"" << TextToUtf8(query) << "\"");
      LiteralSearch literal(page, query);
      const std::vector<Record> want = literal.Collect();
      rg_DorvaneWangYeJieXiLei parser;
      parser.FindElementsOne(page, query, -1, false);
      std::vector<Record> got;
      for (const auto& r : parser.Elements())
        got.push_back({r.startOffset, r.endOffset, r.nestingCount});
      ASSERT_EQ(got, want);
      for (int index : {0, 1, 3}) {
        ASSERT_EQ(parser.FindElementsOne(page, query, index, false), literal.Single(index))
            << "index " << index;
      }
    }
  }
}

}  // namespace
