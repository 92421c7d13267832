#include "web/page_parser.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <map>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "foundation/keyword_lists.h"
#include "foundation/text_utils.h"
#include "platform/core/runtime.h"
#include "platform/core/text.h"

namespace {

constexpr size_t kNone = std::u16string_view::npos;
// Messages are pumped, when the pumping interval has passed, once per this many candidates:
// often enough for a responsive window, rarely enough that neither an idle event loop nor a
// window with much to redraw costs anything measurable on a long page or on many short ones.
constexpr size_t kPumpEvery = 64;
// Distinct tag names outside the one-pass index (names holding "<") searched for their ends by a
// scan of the page each, per search.
constexpr size_t kMaxOddNameScans = 64;

// `lowered` is already in lower case.
bool EqualsLowered(std::u16string_view lowered, std::u16string_view s) {
  if (lowered.size() != s.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (lowered[i] != AsciiLower(s[i])) return false;
  }
  return true;
}

// Texts joined into one (g++ 12 warns falsely on a literal added in front of a string).
std::u16string Joined(std::initializer_list<std::u16string_view> parts) {
  size_t size = 0;
  for (const std::u16string_view part : parts) size += part.size();
  std::u16string out;
  out.reserve(size);
  for (const std::u16string_view part : parts) out.append(part);
  return out;
}

// The attribute reader reads line breaks as blanks.
bool IsReaderBlank(char16_t c) { return c == u' ' || c == u'\r' || c == u'\n'; }

// A text made from a cut of the page ends at its first zero character.
std::u16string_view CutAtNul(std::u16string_view s) {
  const size_t z = s.find(u'\0');
  return z == kNone ? s : s.substr(0, z);
}

std::vector<std::u16string_view> SplitTrimmed(std::u16string_view s, char16_t sep, bool dropEmpty) {
  std::vector<std::u16string_view> parts;
  size_t from = 0;
  while (true) {
    const size_t at = s.find(sep, from);
    const std::u16string_view part =
        TrimListBlanks(s.substr(from, at == kNone ? kNone : at - from));
    if (!part.empty() || !dropEmpty) parts.push_back(part);
    if (at == kNone) break;
    from = at + 1;
  }
  return parts;
}

// The name=value reader, one character at a time, so that a caller can look at its state
// between characters. Indexes are relative to the text given.
class AttributeScanner {
 public:
  // Called for every attribute read; returns true to stop reading.
  struct Sink {
    virtual ~Sink() = default;
    virtual bool Deliver(std::u16string_view name, std::u16string_view value, size_t nameStart,
                         size_t end) = 0;
  };

  AttributeScanner(std::u16string_view text, Sink& sink) : text_(text), sink_(sink) {}

  bool SeekingName() const { return name_.empty(); }

  // Reads character i; true when the sink asked to stop.
  bool Step(size_t i) {
    char16_t c = text_[i];
    if (c == u'\r' || c == u'\n') c = u' ';
    if (name_.empty()) {
      if (mark_ < 0) {
        if (c == u' ' || c == u'>') mark_ = static_cast<ptrdiff_t>(i);
      } else if (c == u'<' || c == u'>') {
        mark_ = -1;
      } else if (c == u'=') {
        TakeName(static_cast<size_t>(mark_) + 1, i);
        mark_ = -1;
      }
      return false;
    }
    if (mark_ < 0 && (c == u'"' || c == u'\'')) {
      mark_ = static_cast<ptrdiff_t>(i);
      quoted_ = true;
      quote_ = c;
    } else if (quoted_) {
      if (c == quote_) {
        const size_t from = static_cast<size_t>(mark_) + 1;
        const bool stop = Deliver(text_.substr(from, i - from), i);
        mark_ = -1;
        quoted_ = false;
        return stop;
      }
    } else if (mark_ < 0) {
      if (c != u' ' && c != u'>') mark_ = static_cast<ptrdiff_t>(i) - 1;
    } else if (c == u' ' || c == u'>' || c == u'<') {
      const size_t from = static_cast<size_t>(mark_) + 1;
      size_t length = i - from;
      if (c == u'>' && length > 0 && text_[i - 1] == u'/') --length;
      const bool stop = Deliver(text_.substr(from, length), from + length - 1);
      mark_ = static_cast<ptrdiff_t>(i);  // the terminator marks the next name
      return stop;
    }
    return false;
  }

  // After the last character: an open value runs to the end of the text.
  bool Finish() {
    if (name_.empty() || mark_ < 0) return false;
    const size_t from = static_cast<size_t>(mark_) + 1;
    return Deliver(text_.substr(from), text_.size() - 1);
  }

 private:
  void TakeName(size_t from, size_t to) {
    size_t a = from;
    size_t b = to;
    while (a < b && IsListBlank(text_[a])) ++a;
    while (b > a && IsListBlank(text_[b - 1])) --b;
    // Of "x y=" only the last word is the name.
    for (size_t k = b; k > a; --k) {
      if (IsReaderBlank(text_[k - 1])) {
        a = k;
        break;
      }
    }
    while (a < b && IsListBlank(text_[a])) ++a;
    name_ = text_.substr(a, b - a);
    nameStart_ = a;
  }

  bool Deliver(std::u16string_view value, size_t end) {
    const std::u16string_view name = name_;
    name_ = {};
    return sink_.Deliver(name, value, nameStart_, end);
  }

  std::u16string_view text_;
  Sink& sink_;
  std::u16string_view name_;
  size_t nameStart_ = 0;
  ptrdiff_t mark_ = -1;
  bool quoted_ = false;
  char16_t quote_ = 0;
};

// Calls f(word) for each blank-separated word of a value, each trimmed, empty ones skipped.
template <class F>
bool AnyWord(std::u16string_view value, F f) {
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && IsReaderBlank(value[i])) ++i;
    size_t j = i;
    while (j < value.size() && !IsReaderBlank(value[j])) ++j;
    const std::u16string_view word = TrimListBlanks(value.substr(i, j - i));
    if (!word.empty() && f(word)) return true;
    i = j;
  }
  return false;
}

// Whether an attribute meets one of the conditions, exactly as if it had been turned into pairs
// by AddAttributePairs and compared pair by pair; nothing is copied.
class ConditionSink : public AttributeScanner::Sink {
 public:
  explicit ConditionSink(const std::vector<rg_DorvaneJianZhiLei>& conditions)
      : conditions_(conditions) {}
  bool Deliver(std::u16string_view name, std::u16string_view value, size_t, size_t) override {
    auto nameFits = [&](const rg_DorvaneJianZhiLei& q) {
      return q.name.empty() || EqualsLowered(q.name, name);
    };
    bool hadWord = false;
    const bool met = AnyWord(value, [&](std::u16string_view word) {
      hadWord = true;
      for (const auto& q : conditions_) {
        if (nameFits(q) && (q.value.empty() || EqualsLowered(q.value, word))) return true;
      }
      return false;
    });
    if (met) return true;
    if (hadWord || TrimListBlanks(name).empty()) return false;
    for (const auto& q : conditions_) {
      if (nameFits(q) && q.value.empty()) return true;
    }
    return false;
  }

 private:
  const std::vector<rg_DorvaneJianZhiLei>& conditions_;
};

// Reads attributes into pairs, or stops at the wanted one.
class PairSink : public AttributeScanner::Sink {
 public:
  PairSink(std::vector<rg_DorvaneJianZhiLei>& pairs, std::u16string_view wanted)
      : pairs_(pairs), wanted_(TextToLowerAscii(wanted)) {}
  bool Deliver(std::u16string_view name, std::u16string_view value, size_t nameStart,
               size_t end) override {
    std::u16string readValue(value);
    for (char16_t& c : readValue) {
      if (c == u'\r' || c == u'\n') c = u' ';
    }
    if (!wanted_.empty() && EqualsLowered(wanted_, name)) {
      found = true;
      foundValue = std::move(readValue);
      foundStart = nameStart;
      foundEnd = end;
      return true;
    }
    AddAttributePairs(name, readValue, pairs_);
    return false;
  }

  bool found = false;
  std::u16string foundValue;
  size_t foundStart = 0;
  size_t foundEnd = 0;

 private:
  std::vector<rg_DorvaneJianZhiLei>& pairs_;
  std::u16string wanted_;
};

// Finds the next occurrence of one character at or after a position, remembering the last
// answer: the callers ask for rising positions.
class NextChar {
 public:
  NextChar(std::u16string_view text, char16_t c) : text_(text), c_(c) {}
  size_t From(size_t x) {
    // No occurrence lies in [from_, found_), so every x in that range has the same answer.
    if (!valid_ || x < from_ || (found_ != kNone && x > found_)) {
      from_ = x;
      found_ = text_.find(c_, x);
      valid_ = true;
    }
    return found_;
  }

 private:
  std::u16string_view text_;
  char16_t c_;
  bool valid_ = false;
  size_t from_ = 0;
  size_t found_ = kNone;
};

// Positions of one character, for lookups in any order.
class CharPositions {
 public:
  CharPositions(std::u16string_view text, char16_t c) {
    for (size_t d = text.find(c); d != kNone; d = text.find(c, d + 1)) positions_.push_back(d);
  }
  size_t From(size_t x) const {
    const auto it = std::lower_bound(positions_.begin(), positions_.end(), x);
    return it == positions_.end() ? kNone : *it;
  }

 private:
  std::vector<size_t> positions_;
};

// Every occurrence of "<name": with a name, only those not followed by a letter or digit (the
// low byte of the next code unit is tested), so "<a" does not find "<abbr" or "<a2".
std::vector<int32_t> FindTagStarts(std::u16string_view lower, std::u16string_view pattern) {
  std::vector<int32_t> out;
  if (pattern.empty()) return out;
  const bool testBoundary = pattern.size() > 1;
  size_t from = 0;
  while (true) {
    const size_t d = lower.find(pattern, from);
    if (d == kNone) break;
    from = d + 1;
    const size_t b = d + pattern.size();
    if (testBoundary && b < lower.size()) {
      const unsigned low = lower[b] & 0xFF;
      if ((low >= '0' && low <= '9') || (low >= 'a' && low <= 'z')) continue;
    }
    out.push_back(static_cast<int32_t>(d));
  }
  return out;
}

std::vector<int32_t> FindAll(std::u16string_view lower, std::u16string_view pattern) {
  std::vector<int32_t> out;
  if (pattern.empty()) return out;
  for (size_t d = lower.find(pattern); d != kNone; d = lower.find(pattern, d + 1)) {
    out.push_back(static_cast<int32_t>(d));
  }
  return out;
}

size_t CountBefore(const std::vector<int32_t>& sorted, int64_t x) {
  return std::lower_bound(sorted.begin(), sorted.end(), x) - sorted.begin();
}

// Where the elements of one tag name end. An element ends at the first end tag after its start
// at which the same-name start tags and the end tags met since its start balance. With
// h(i) = starts before end tag i minus i, that is the first end tag i with h(i) equal to a value
// fixed by the element's start; h falls by at most one per end tag, so the first one is found by
// a binary search in the (h, i) pairs. Every position is found once per search, not once per
// element, which keeps elements without end tags (img, br) from scanning the rest of the page.
struct TagEnds {
  std::vector<int32_t> opens;
  std::vector<int32_t> closes;
  std::vector<std::pair<int64_t, int32_t>> levels;
  size_t closeLength = 0;

  void Build(std::u16string_view lower, std::u16string_view name, bool haveOpens) {
    if (!haveOpens) opens = FindTagStarts(lower, Joined({u"<", name}));
    const std::u16string endPattern = Joined({u"</", name, u">"});
    closeLength = endPattern.size();
    closes = FindAll(lower, endPattern);
    BuildLevels();
  }

  void BuildLevels() {
    levels.clear();
    levels.reserve(closes.size());
    for (size_t i = 0; i < closes.size(); ++i) {
      levels.emplace_back(
          static_cast<int64_t>(CountBefore(opens, closes[i])) - static_cast<int64_t>(i),
          static_cast<int32_t>(i));
    }
    std::sort(levels.begin(), levels.end());
  }

  // The end of the element at u whose start tag is startLength long; the nesting count too.
  std::pair<size_t, int32_t> End(size_t u, size_t startLength) const {
    const size_t first = CountBefore(closes, static_cast<int64_t>(u) + 1);
    if (first == closes.size()) return {u + startLength, 0};
    const int64_t before = static_cast<int64_t>(CountBefore(opens, static_cast<int64_t>(u) + 1));
    const int64_t target = before - static_cast<int64_t>(first);
    const auto it = std::lower_bound(levels.begin(), levels.end(),
                                     std::make_pair(target, static_cast<int32_t>(first)));
    if (it != levels.end() && it->first == target) {
      const size_t k = static_cast<size_t>(closes[it->second]);
      return {k + closeLength, static_cast<int32_t>(CountBefore(opens, k) - before)};
    }
    // Never balanced: the element is its start tag alone.
    return {u + startLength, static_cast<int32_t>(CountBefore(opens, closes.back()) - before)};
  }
};

// The start and end tags of every tag name, gathered in one pass, for a query that matches every
// start tag: building them name by name would scan the page once per distinct name. A name is
// found at "<" + name when the next unit's low byte is no letter or digit (as FindTagStarts
// tests), and a start tag's name never holds a unit of kNameStops, so every name that starts at a
// "<" is a prefix of the run up to the next stop that ends at such a boundary.
class AllTagIndex {
 public:
  static constexpr size_t kMaxName = 256;  // longer names are looked up one by one

  static bool IsStop(char16_t c) {
    return c == u'<' || c == u'/' || c == u' ' || c == u'>' || c == u'\r' || c == u'\n' ||
           c == u'\0';
  }
  static bool Indexable(std::u16string_view name) {
    if (name.empty() || name.size() > kMaxName) return false;
    return std::none_of(name.begin(), name.end(), IsStop);
  }

  explicit AllTagIndex(std::u16string_view lower) {
    auto isBoundary = [](char16_t c) {
      const unsigned low = c & 0xFF;
      return !((low >= '0' && low <= '9') || (low >= 'a' && low <= 'z'));
    };
    for (size_t p = lower.find(u'<'); p != kNone; p = lower.find(u'<', p + 1)) {
      size_t q = p + 1;
      while (q < lower.size() && !IsStop(lower[q])) ++q;
      const std::u16string_view run = lower.substr(p + 1, q - p - 1);
      for (size_t length = 1; length <= std::min(run.size(), kMaxName); ++length) {
        if (length == run.size() || isBoundary(run[length]))
          opens_[run.substr(0, length)].push_back(static_cast<int32_t>(p));
      }
      if (q == p + 1 && q < lower.size() && lower[q] == u'/') {
        size_t r = q + 1;
        while (r < lower.size() && !IsStop(lower[r])) ++r;
        if (r < lower.size() && lower[r] == u'>' && r > q + 1)
          closes_[lower.substr(q + 1, r - q - 1)].push_back(static_cast<int32_t>(p));
      }
    }
  }

  // Fills the ends of an indexable name.
  void Fill(std::u16string_view name, TagEnds& ends) const {
    const auto open = opens_.find(name);
    if (open != opens_.end()) ends.opens = open->second;
    const auto close = closes_.find(name);
    if (close != closes_.end()) ends.closes = close->second;
    ends.closeLength = name.size() + 3;
    ends.BuildLevels();
  }

 private:
  std::unordered_map<std::u16string_view, std::vector<int32_t>> opens_;
  std::unordered_map<std::u16string_view, std::vector<int32_t>> closes_;
};

// The lower-cased tag name of a start tag (as TagName gives it), read only as far as the name
// goes. A name longer than AllTagIndex::kMaxName (a run of unclosed tags, say) is no tag's name:
// overlong is set, and no end tag is sought for it, which would cost a scan of the page per
// such name.
std::u16string StartTagName(std::u16string_view startTag, bool& overlong) {
  std::u16string name;
  overlong = false;
  for (size_t i = 1; i < startTag.size(); ++i) {
    char16_t c = startTag[i];
    if (c == u'/') continue;
    if (c == u' ' || c == u'\r' || c == u'\n' || c == u'>') break;
    if (name.size() == AllTagIndex::kMaxName) {
      overlong = true;
      return {};
    }
    name.push_back(AsciiLower(c));
  }
  return name;
}

struct Alternative {
  std::u16string tagName;
  std::vector<rg_DorvaneJianZhiLei> conditions;
};

Alternative ParseAlternative(std::u16string_view alternative) {
  Alternative out;
  if (alternative.find(u'<') != kNone) {
    out.tagName = TextToLowerAscii(TagName(alternative));
    rg_DorvaneWeiZhiLei scratch;
    ReadTagAttributes(alternative, out.conditions, {}, scratch);
    return out;
  }
  const std::u16string lowered = TextToLowerAscii(alternative);
  const auto pieces = SplitTrimmed(lowered, u',', false);
  out.tagName = std::u16string(pieces.front());
  for (size_t i = 1; i < pieces.size(); ++i) {
    if (pieces[i].empty()) continue;
    const auto parts = SplitTrimmed(pieces[i], u'=', false);
    const std::u16string_view value = parts.size() > 1 ? parts[1] : std::u16string_view();
    AddAttributePairs(parts[0], value, out.conditions);
  }
  return out;
}

// Elements in page order; the lists are built in page order per alternative, so a stable merge
// sort (n log n on any input) keeps the order of elements that start together.
void SortElementsByStart(std::vector<rg_DorvaneWeiZhiLei>& elements) {
  std::stable_sort(elements.begin(), elements.end(),
                   [](const rg_DorvaneWeiZhiLei& a, const rg_DorvaneWeiZhiLei& b) {
                     return a.startOffset < b.startOffset;
                   });
}

// Longest first; of equal lengths the earlier in the page first.
void SortElementsLongestFirst(std::vector<rg_DorvaneWeiZhiLei>& elements) {
  auto length = [](const rg_DorvaneWeiZhiLei& e) {
    return static_cast<int64_t>(e.endOffset) - e.startOffset;
  };
  std::stable_sort(elements.begin(), elements.end(),
                   [&](const rg_DorvaneWeiZhiLei& a, const rg_DorvaneWeiZhiLei& b) {
                     return length(a) > length(b);
                   });
}

int32_t ByteOffset(size_t unit) {
  return unit > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2)
             ? std::numeric_limits<int32_t>::max()
             : static_cast<int32_t>(unit * 2);
}

}  // namespace

rg_DorvaneJianZhiLei::rg_DorvaneJianZhiLei(std::u16string_view name, std::u16string_view value)
    : name(TrimListBlanks(name)), value(TrimListBlanks(value)) {}

int rg_DorvaneWangYeJieXiLei::FindElements(std::u16string_view page, std::u16string_view query) {
  auto alternatives = SplitTrimmed(query, u'|', true);
  if (alternatives.empty()) alternatives.emplace_back();
  for (size_t i = 0; i < alternatives.size(); ++i) {
    FindElementsOne(page, alternatives[i], -1, i > 0);
  }
  SortElementsByStart(elements_);
  return ElementCount();
}

std::u16string rg_DorvaneWangYeJieXiLei::FindElementsOne(std::u16string_view page,
                                                         std::u16string_view alternative, int index,
                                                         bool append) {
  const bool collect = index < 0;
  if (collect && !append) elements_.clear();
  PumpMessagesIfDue(kWaitPumpIntervalMs);

  const std::u16string lower = TextToLowerAscii(page);
  const Alternative query = ParseAlternative(alternative);
  const std::u16string startPattern = Joined({u"<", query.tagName});
  const std::vector<int32_t> candidates = FindTagStarts(lower, startPattern);

  // Where elements end, by tag name, built when first needed.
  TagEnds namedEnds;
  bool namedEndsBuilt = false;
  std::unordered_map<std::u16string, TagEnds> endsByName;
  std::optional<AllTagIndex> allTags;
  size_t oddNamesScanned = 0;
  NextChar nextClose(lower, u'>');
  const CharPositions zeros(page, u'\0');
  std::vector<int8_t> matched(candidates.size(), -1);

  // The start tag of candidate k as the page text gives it: to its ">", or to a zero character.
  auto startTagEnd = [&](size_t k, size_t close) {
    return std::min(close + 1, zeros.From(static_cast<size_t>(candidates[k])));
  };
  // Whether the start tag of candidate k meets a condition. A later candidate inside the same
  // start tag, reached while the reader looks for a name, continues exactly as a reading of its
  // own would, so its answer is reused: a run of unclosed tags is read once, not once per tag.
  auto meetsConditions = [&](size_t k, size_t close) -> bool {
    if (matched[k] >= 0) return matched[k] != 0;
    size_t group = k + 1;
    while (group < candidates.size() && static_cast<size_t>(candidates[group]) < close) ++group;
    for (size_t m = group; m-- > k;) {
      const size_t u = static_cast<size_t>(candidates[m]);
      const std::u16string_view tag = page.substr(u, startTagEnd(m, close) - u);
      ConditionSink sink(query.conditions);
      AttributeScanner scanner(tag, sink);
      size_t next = m + 1;
      int8_t result = -1;
      for (size_t i = 0; i < tag.size() && result < 0; ++i) {
        if (next < group && static_cast<size_t>(candidates[next]) == u + i) {
          if (scanner.SeekingName()) result = matched[next];
          ++next;
          if (result >= 0) break;
        }
        if (scanner.Step(i)) result = 1;
      }
      if (result < 0) result = scanner.Finish() ? 1 : 0;
      matched[m] = result;
    }
    return matched[k] != 0;
  };

  int matches = 0;
  for (size_t k = 0; k < candidates.size(); ++k) {
    if (k % kPumpEvery == kPumpEvery - 1) PumpMessagesIfDue(kWaitPumpIntervalMs);
    const size_t u = static_cast<size_t>(candidates[k]);
    const size_t close = nextClose.From(u + 1);
    if (close == kNone) break;  // a "<" without any ">" ends the search
    const std::u16string_view startTag = page.substr(u, startTagEnd(k, close) - u);
    if (query.tagName.empty() && startTag.substr(0, 2) == u"</") continue;
    if (!query.conditions.empty() && !meetsConditions(k, close)) continue;
    if (!collect && ++matches != index + 1) continue;

    size_t end = u + startTag.size();
    int32_t nesting = 0;
    if (startTag.size() < 2 || startTag.substr(startTag.size() - 2) != u"/>") {
      const TagEnds* tagEnds = &namedEnds;
      if (!query.tagName.empty()) {
        if (!namedEndsBuilt) {
          namedEnds.opens = candidates;  // the same-name start tags are the candidates
          namedEnds.Build(lower, query.tagName, true);
          namedEndsBuilt = true;
        }
      } else {
        bool overlong = false;
        const std::u16string name = StartTagName(startTag, overlong);
        tagEnds = nullptr;
        if (!overlong) {
          const auto known = endsByName.find(name);
          if (known != endsByName.end()) {
            tagEnds = &known->second;
          } else if (AllTagIndex::Indexable(name)) {
            if (!allTags) allTags.emplace(lower);
            TagEnds& ends = endsByName[name];
            allTags->Fill(name, ends);
            tagEnds = &ends;
          } else if (oddNamesScanned < kMaxOddNameScans) {
            // A name the index cannot hold (one with "<" in it) costs a scan of the page; a page
            // made of such names gets a bounded number of scans, then start tags alone.
            ++oddNamesScanned;
            TagEnds& ends = endsByName[name];
            ends.Build(lower, name, false);
            tagEnds = &ends;
          }
        }
      }
      if (tagEnds) std::tie(end, nesting) = tagEnds->End(u, startTag.size());
    }

    if (!collect) {
      lastElementText_ = std::u16string(CutAtNul(page.substr(u, end - u)));
      return lastElementText_;
    }
    rg_DorvaneWeiZhiLei record;
    record.nestingCount = nesting;
    record.startOffset = ByteOffset(u);
    record.endOffset = ByteOffset(end);
    elements_.push_back(record);
  }

  if (!collect) return {};
  page_ = std::u16string(page);
  return DecimalText(elements_.size());
}

std::u16string rg_DorvaneWangYeJieXiLei::ElementAt(int index) const {
  return std::u16string(ElementView(index));
}

std::u16string_view rg_DorvaneWangYeJieXiLei::ElementView(int index) const {
  if (index < 0 || index >= ElementCount()) return {};
  const rg_DorvaneWeiZhiLei& record = elements_[static_cast<size_t>(index)];
  const int64_t start = record.startOffset / 2;
  const int64_t count = (static_cast<int64_t>(record.endOffset) - record.startOffset) / 2;
  if (start < 0 || start >= static_cast<int64_t>(page_.size()) || count < 0) return {};
  return CutAtNul(std::u16string_view(page_).substr(start, count));
}

void rg_DorvaneWangYeJieXiLei::RemoveElements(std::u16string& page, std::u16string_view query,
                                              std::u16string_view keepList) {
  for (const std::u16string_view alternative : SplitTrimmed(query, u'|', true)) {
    FindElements(page, alternative);
    SortElementsLongestFirst(elements_);
    // Each element is cut where it stands, the longest first, so that one holding others takes
    // them with it; one that an earlier cut went into is no longer whole and stays as it is. An
    // element whose text stands elsewhere too is found there as an element of its own. Cutting
    // by position, not by searching the page again for each text, keeps long pages with many
    // elements fast. Cut stretches of page_: start -> end.
    std::map<size_t, size_t> cuts;
    // An element's text ends at its first zero character; found by lookup, since scanning each
    // element for one costs the page's length per element when unclosed tags run to its end.
    const CharPositions zeros(page_, u'\0');
    for (int i = 0; i < ElementCount(); ++i) {
      const rg_DorvaneWeiZhiLei& record = elements_[static_cast<size_t>(i)];
      const int64_t from = record.startOffset / 2;
      const int64_t count = (static_cast<int64_t>(record.endOffset) - record.startOffset) / 2;
      if (from < 0 || from >= static_cast<int64_t>(page_.size()) || count <= 0) continue;
      const size_t start = static_cast<size_t>(from);
      const size_t end = std::min({start + static_cast<size_t>(count), page_.size(),
                                   zeros.From(start)});
      if (end <= start) continue;
      const std::u16string_view element(page_.data() + start, end - start);
      const auto after = cuts.lower_bound(start);
      if (after != cuts.end() && after->first < end) continue;
      if (after != cuts.begin() && std::prev(after)->second > start) continue;
      if (!keepList.empty()) {
        PositionHolder holder = 0;
        const std::u16string startTag = TextBetweenMarkers(element, u"<", u">", holder);
        if (MatchKeywordList(startTag, keepList, true, kMatchAnyKeyword, {}, u"|", nullptr, nullptr,
                             false) == 1) {
          continue;
        }
      }
      cuts.emplace(start, end);
    }
    if (cuts.empty()) continue;
    std::u16string out;
    out.reserve(page_.size());
    size_t cursor = 0;
    for (const auto& [from, to] : cuts) {
      out.append(page_, cursor, from - cursor);
      cursor = to;
    }
    out.append(page_, cursor);
    page = std::move(out);
  }
}

std::u16string ReadTagAttributes(std::u16string_view text, std::vector<rg_DorvaneJianZhiLei>& pairs,
                                 std::u16string_view wantedName, rg_DorvaneWeiZhiLei& position) {
  pairs.clear();
  PairSink sink(pairs, wantedName);
  AttributeScanner scanner(text, sink);
  bool stopped = false;
  for (size_t i = 0; i < text.size() && !stopped; ++i) stopped = scanner.Step(i);
  if (!stopped) scanner.Finish();
  if (!sink.found) return {};
  position.startOffset = static_cast<int32_t>(sink.foundStart);
  position.endOffset = static_cast<int32_t>(sink.foundEnd);
  return std::move(sink.foundValue);
}

void AddAttributePairs(std::u16string_view name, std::u16string_view value,
                       std::vector<rg_DorvaneJianZhiLei>& pairs) {
  const std::u16string lowerName = TextToLowerAscii(TrimListBlanks(name));
  const std::u16string lowerValue = TextToLowerAscii(TrimListBlanks(value));
  bool any = false;
  for (const std::u16string_view word : SplitTrimmed(lowerValue, u' ', true)) {
    pairs.emplace_back(lowerName, word);
    any = true;
  }
  if (!any && !lowerName.empty()) pairs.emplace_back(lowerName, std::u16string_view());
}

std::u16string TagName(std::u16string_view text) {
  std::u16string copy(text);
  TagNameInPlace(copy);
  return copy;
}

void TagNameInPlace(std::u16string& text) {
  std::u16string filtered;
  filtered.reserve(text.size());
  for (char16_t c : text) {
    if (c == u'/') continue;
    filtered.push_back((c == u'\r' || c == u'\n') ? u' ' : c);
  }
  const size_t lt = filtered.find(u'<');
  const int64_t a = lt == kNone ? -1 : static_cast<int64_t>(lt);
  size_t stop = filtered.find(u' ');
  if (stop == kNone) stop = filtered.find(u'>');
  const int64_t b =
      stop == kNone ? static_cast<int64_t>(filtered.size()) + 1 : static_cast<int64_t>(stop);
  if (b <= a + 1) {
    text.clear();
    return;
  }
  text = filtered.substr(static_cast<size_t>(a + 1), static_cast<size_t>(b - a - 1));
}

std::u16string AttributeValue(std::u16string_view elementText, std::u16string_view name,
                              const std::optional<std::u16string>& newValue) {
  std::vector<rg_DorvaneJianZhiLei> scratch;
  rg_DorvaneWeiZhiLei position;
  position.startOffset = -1;
  const std::u16string value = ReadTagAttributes(elementText, scratch, name, position);
  if (!newValue) return std::u16string(TrimListBlanks(value));

  const std::u16string assignment = Joined({name, u"=\"", *newValue, u"\""});
  if (position.startOffset < 0) {
    const std::u16string tagStart = Joined({u"<", TagName(elementText)});
    return ReplaceInCopy(elementText, tagStart, Joined({tagStart, u" ", assignment}), 0, 1);
  }
  const size_t from = static_cast<size_t>(position.startOffset);
  const size_t to = static_cast<size_t>(position.endOffset);
  const std::u16string_view old =
      to >= from ? elementText.substr(from, to - from + 1) : std::u16string_view();
  return ReplaceInCopy(elementText, old, assignment, position.startOffset, 1);
}
