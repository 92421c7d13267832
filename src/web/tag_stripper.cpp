#include "web/tag_stripper.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "foundation/range_merge.h"
#include "foundation/text_utils.h"
#include "platform/core/text.h"
#include "web/page_parser.h"

namespace {

constexpr size_t kNone = std::u16string_view::npos;

// List entries: split at ",", trimmed, empty ones dropped.
std::vector<std::u16string> SplitList(std::u16string_view list) {
  std::vector<std::u16string> items;
  size_t from = 0;
  while (from <= list.size()) {
    size_t at = list.find(u',', from);
    if (at == kNone) at = list.size();
    const std::u16string_view item = TrimListBlanks(list.substr(from, at - from));
    if (!item.empty()) items.emplace_back(item);
    from = at + 1;
  }
  return items;
}

struct Ranges {
  std::vector<int32_t> starts;
  std::vector<int32_t> lengths;
  void Add(size_t start, size_t end) {
    starts.push_back(static_cast<int32_t>(start));
    lengths.push_back(static_cast<int32_t>(end - start));
  }
};

// The text without the ranges, the replacement put in place of each merged range.
std::u16string CutRanges(const std::u16string& text, Ranges& ranges,
                         std::u16string_view replacement) {
  SortMergeRanges(ranges.starts, ranges.lengths, 0, kRangesMerge, nullptr);
  std::u16string out;
  out.reserve(text.size());
  size_t cursor = 0;
  for (size_t i = 0; i < ranges.starts.size(); ++i) {
    const size_t start = static_cast<size_t>(ranges.starts[i]);
    if (start > cursor) out.append(text, cursor, start - cursor);
    out.append(replacement);
    cursor = std::max(cursor, start + static_cast<size_t>(ranges.lengths[i]));
  }
  if (cursor < text.size()) out.append(text, cursor, kNone);
  return out;
}

// Every element of the listed names, from its start tag to the next end tag of the name.
void CollectContentRanges(const std::u16string& lower, const std::vector<std::u16string>& names,
                          Ranges& ranges) {
  for (const std::u16string& name : names) {
    const std::u16string open = u"<" + name;
    const std::u16string close = u"</" + name + u">";
    size_t p = 0;
    while (true) {
      const size_t s = lower.find(open, p);
      if (s == kNone) break;
      const size_t k = lower.find(close, s + open.size());
      if (k == kNone) break;
      ranges.Add(s, k + close.size());
      p = k + close.size();
    }
  }
}

// Every tag to cut. A tag ends at the first ">" with no new "<" between it and the "<" seen at the
// step before, so a "<" inside a tag makes it run on to a later ">"; when no such ">" comes it
// ends after its first ">". A "<" with no ">" after it ends the stripping there.
//
// Walking that rule literally from every "<" rescans the rest of the text for each tag that holds
// a "<"; instead the ">" positions are numbered once and, for each one, the first later ">" with
// no "<" since the ">" before it is known in advance.
void CollectTagRanges(const std::u16string& lower, const std::set<std::u16string>& removeSet,
                      bool removeGiven, const std::set<std::u16string>& keepSet, Ranges& ranges) {
  std::vector<size_t> opens;
  std::vector<size_t> closes;
  for (size_t i = 0; i < lower.size(); ++i) {
    if (lower[i] == u'<') opens.push_back(i);
    if (lower[i] == u'>') closes.push_back(i);
  }
  if (opens.empty() || closes.empty()) return;
  auto nextOpen = [&](size_t x) {
    const auto it = std::lower_bound(opens.begin(), opens.end(), x);
    return it == opens.end() ? kNone : *it;
  };
  // cleanFrom[i]: the first index i' >= i whose ">" has no "<" since the ">" before it.
  std::vector<size_t> cleanFrom(closes.size() + 1, kNone);
  for (size_t i = closes.size(); i-- > 1;) {
    const size_t lt = nextOpen(closes[i - 1] + 1);
    cleanFrom[i] = (lt == kNone || lt > closes[i]) ? i : cleanFrom[i + 1];
  }

  size_t p = 0;
  while (true) {
    const size_t s = nextOpen(p);
    if (s == kNone) break;
    const size_t first = std::lower_bound(closes.begin(), closes.end(), s + 1) - closes.begin();
    if (first == closes.size()) break;
    size_t e = closes[first] + 1;
    const size_t lt = nextOpen(s + 1);
    if (lt != kNone && lt < closes[first] && first + 1 < closes.size() &&
        cleanFrom[first + 1] != kNone) {
      e = closes[cleanFrom[first + 1]] + 1;
    }
    bool cut = true;
    if (removeGiven || !keepSet.empty()) {
      const std::u16string name = TagName(std::u16string_view(lower).substr(s, e - s));
      cut = removeGiven ? removeSet.count(name) > 0 : keepSet.count(name) == 0;
    }
    if (cut) ranges.Add(s, e);
    p = e;
  }
}

void SetTextEndingAtZero(std::u16string& text, std::u16string&& value) {
  const size_t z = value.find(u'\0');
  if (z != kNone) value.resize(z);
  text = std::move(value);
}

}  // namespace

void StripHtmlTags(std::u16string& text, std::u16string_view removeList,
                   std::u16string_view keepList, std::u16string_view contentList,
                   std::u16string_view replacement) {
  const bool cutNoTag = removeList == u"-1";
  if (contentList.empty() && cutNoTag) return;

  std::u16string work = text;
  std::u16string lower = TextToLowerAscii(work);
  if (!contentList.empty()) {
    Ranges ranges;
    CollectContentRanges(lower, SplitList(contentList), ranges);
    std::u16string out = CutRanges(work, ranges, replacement);
    if (cutNoTag) {
      SetTextEndingAtZero(text, std::move(out));
      return;
    }
    work = std::move(out);
    lower = TextToLowerAscii(work);
  }

  const auto removeItems = SplitList(removeList);
  const auto keepItems = SplitList(keepList);
  const std::set<std::u16string> removeSet(removeItems.begin(), removeItems.end());
  const std::set<std::u16string> keepSet(keepItems.begin(), keepItems.end());
  Ranges ranges;
  CollectTagRanges(lower, removeSet, !removeList.empty(), keepSet, ranges);
  SetTextEndingAtZero(text, CutRanges(work, ranges, replacement));
}
