#include "foundation/keyword_lists.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

#include "foundation/fast_search.h"
#include "foundation/hash_tables.h"
#include "foundation/regex.h"
#include "foundation/text_utils.h"
#include "foundation/url_parts.h"
#include "platform/core/runtime.h"
#include "platform/core/text.h"

namespace {

// Splits at any of the separator characters; items trimmed of 0..32 and U+3000, empties dropped.
std::vector<std::u16string> SplitByCharacters(std::u16string_view text,
                                              std::u16string_view separators) {
  std::vector<std::u16string> items;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(separators, start);
    if (end == std::u16string_view::npos) end = text.size();
    const std::u16string_view item = TrimListBlanks(text.substr(start, end - start));
    if (!item.empty()) items.emplace_back(item);
    start = end + 1;
  }
  return items;
}

bool EqualText(std::u16string_view a, std::u16string_view b, bool icase) {
  if (a.size() != b.size()) return false;
  if (!icase) return a == b;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// Position of the first occurrence of find at or after start, or -1; an empty find is found at
// start.
int FindText(std::u16string_view text, std::u16string_view find, size_t start, bool icase) {
  if (find.size() > text.size() || start > text.size() - find.size()) return -1;
  if (find.empty()) return static_cast<int>(start);
  return FastFind(text, find, static_cast<int>(start), icase);
}

// The least size a batch replacement may always grow its text to, in code units (2 MB).
constexpr size_t kMaxBatchResult = 1 << 20;

// Replaces every occurrence, icase, scanning on after each inserted replacement. False, with
// the text unchanged, when the result would pass maxSize units.
bool ReplaceAllIcase(std::u16string& text, std::u16string_view find,
                     std::u16string_view replacement, size_t maxSize) {
  if (find.empty()) return true;
  std::vector<size_t> hits;
  for (int hit = FindText(text, find, 0, true); hit >= 0;
       hit = FindText(text, find, static_cast<size_t>(hit) + find.size(), true)) {
    hits.push_back(static_cast<size_t>(hit));
  }
  if (hits.empty()) return true;
  const size_t kept = text.size() - hits.size() * find.size();
  if (replacement.size() > 0 && hits.size() > (maxSize - std::min(maxSize, kept)) / replacement.size())
    return false;
  std::u16string out;
  out.reserve(kept + hits.size() * replacement.size());
  size_t from = 0;
  for (size_t hit : hits) {
    out.append(text, from, hit - from);
    out.append(replacement);
    from = hit + find.size();
  }
  out.append(text, from);
  text.swap(out);
  return true;
}

// A uniform index in [0, count): two 15-bit draws as the system's formulas make them, the
// generator seeded once per process unless some thread seeded it already.
int RandomIndex(int count) {
  if (!ThreadRandomSeeded() && !RandomSeededOnce()) {
    auto ticks = std::chrono::steady_clock::now().time_since_epoch();
    SeedRand15(static_cast<unsigned>(
        std::chrono::duration_cast<std::chrono::milliseconds>(ticks).count()));
    MarkRandomSeeded();
  }
  const uint32_t r1 = static_cast<uint32_t>(Rand15());
  const uint32_t r2 = static_cast<uint32_t>(Rand15());
  return static_cast<int>(((r1 << 16) | r2) % static_cast<uint32_t>(count));
}

// Half away from zero to two decimals; values within 0.000001 of zero stay as they are.
double RoundTwoDecimals(double value) {
  if (value >= -0.000001 && value <= 0.000001) return value;
  double y = std::fabs(value) * 100 + 0.000001;
  double whole = std::floor(y);
  if (y - whole >= 0.5) whole += 1;
  return std::copysign(whole / 100, value);
}

// "%.15G", and "0" for values within 0.000001 of zero. to_chars gives printf's form in the C
// locale whatever locale the application object has set.
std::u16string NumberText(double value) {
  if (value >= -0.000001 && value <= 0.000001) return u"0";
  char buffer[64];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  if (error != std::errc()) return u"0";
  std::u16string text(buffer, end);
  for (char16_t& c : text) {
    if (c == u'e') c = u'E';
  }
  return text;
}

}  // namespace

bool TextInSeparatedList(std::u16string_view value, std::u16string_view list,
                         std::u16string_view separators, bool icase) {
  for (const std::u16string& item : SplitByCharacters(list, separators)) {
    if (EqualText(value, item, icase)) return true;
  }
  return false;
}

int MatchKeywordList(std::u16string_view text, std::u16string_view list, bool icase, int mode,
                     std::u16string_view suffixes, std::u16string_view separators,
                     PositionHolder* holder, std::u16string* matched, bool wildcard) {
  if (wildcard) {
    std::u16string piece;
    int hit = WildcardMatch(text, list, icase ? kWildcardIgnoreCase : 0, piece);
    if (matched != nullptr) *matched = piece;
    if (hit == 0) return 0;
    if (holder != nullptr) *holder = FindText(text, piece, 0, icase);
    return 1;
  }

  const std::vector<std::u16string> keywords = SplitByCharacters(list, separators);
  // Every keyword with every suffix, made one at a time: the full cross product of two long lists
  // would not fit in memory.
  const std::vector<std::u16string> suffixItems =
      suffixes.empty() ? std::vector<std::u16string>{std::u16string()}
                       : SplitAtSeparator(suffixes, u"|");
  std::u16string keyword;
  int result = 0;
  for (size_t combination = 0; combination < keywords.size() * suffixItems.size(); ++combination) {
    keyword = keywords[combination / suffixItems.size()];
    keyword += suffixItems[combination % suffixItems.size()];
    if (keyword.empty()) continue;
    bool hit;
    if (mode == kMatchEqualKeyword) {
      hit = EqualText(keyword, text, icase);
    } else {
      int position = FindText(text, keyword, 0, icase);
      if (holder != nullptr) *holder = position;
      hit = position != -1;
    }
    if (hit) {
      if (matched != nullptr) *matched = keyword;
      result = 1;
      if (mode != kMatchAllKeywords) break;
    } else {
      result = 0;
      if (mode == kMatchAllKeywords) break;
    }
  }
  return result;
}

void BatchReplaceWithTitle(std::u16string& text, std::u16string_view findList,
                           std::u16string_view replaceList, std::u16string_view separator,
                           std::u16string* output, const std::vector<std::u16string>* findArray,
                           const std::vector<std::u16string>* replaceArray,
                           std::u16string_view title, std::u16string_view exclusions) {
  std::vector<std::u16string> splitFinds;
  if (findArray == nullptr) {
    splitFinds = SplitAtSeparator(findList, separator);
    findArray = &splitFinds;
  }
  std::vector<std::u16string> splitReplacements;
  if (replaceArray == nullptr) {
    splitReplacements = SplitAtSeparator(replaceList, separator);
    splitReplacements.resize(findArray->size());
    replaceArray = &splitReplacements;
  }
  if (output != nullptr && output != &text) *output = text;
  std::u16string& target = output != nullptr ? *output : text;

  static const std::u16string_view kTitleToken = u"[标题]";
  // Pairs that grow the text on every round would double it again and again: past this bound the
  // whole replacement fails and the text stays as it was.
  const std::u16string original = target;
  const size_t maxSize = std::max(kMaxBatchResult, 16 * original.size());
  for (size_t i = 0; i < findArray->size(); ++i) {
    PumpMessages();
    const std::u16string& findItem = (*findArray)[i];
    if (!exclusions.empty() && TextInSeparatedList(findItem, exclusions, u"|", false)) continue;
    std::u16string find = ReplaceInCopy(findItem, kTitleToken, title);
    // A caller's replace array may be shorter than the find list: missing items count as empty.
    std::u16string replacement =
        i < replaceArray->size() ? ReplaceInCopy((*replaceArray)[i], kTitleToken, title) : u"";
    if (!ReplaceAllIcase(target, find, replacement, maxSize)) {
      target = original;
      return;
    }
  }
}

std::u16string BatchReplaceCopy(std::u16string_view text, std::u16string_view findList,
                                std::u16string_view replaceList, std::u16string_view separator) {
  std::u16string source(text);
  std::u16string output;
  BatchReplaceWithTitle(source, findList, replaceList, separator, &output);
  return output;
}

std::u16string JoinItemsWithAffixes(const std::vector<std::u16string>& items,
                                    std::u16string_view separator, bool alwaysSeparate,
                                    bool fileTitleOnly, bool trim,
                                    const std::vector<std::u16string>* separatorList,
                                    std::u16string_view prefix, std::u16string_view suffix) {
  std::u16string result;
  for (size_t i = 0; i < items.size(); ++i) {
    std::u16string_view itemSeparator = separator;
    if (separatorList != nullptr && !separatorList->empty()) {
      itemSeparator = (*separatorList)[RandomIndex(static_cast<int>(separatorList->size()))];
    }
    // Paths here use "/" (chosen files), so the title is cut after the last "/".
    std::u16string item = fileTitleOnly ? PathFileTitlePart(items[i], 1) : items[i];
    if (trim) TrimSpacesInPlace(item);
    if (alwaysSeparate ? i > 0 : (!result.empty() && !item.empty())) result += itemSeparator;
    result += prefix;
    result += item;
    result += suffix;
  }
  return result;
}

std::u16string UniqueTextItems(std::vector<std::u16string>& items,
                               std::u16string_view joinSeparator, std::u16string_view keySeparator,
                               int32_t& counter) {
  rg_WenBenDaoLuoJiXingHaXiBiao seen;
  std::vector<std::u16string> kept;
  for (const std::u16string& item : items) {
    std::u16string key = item;
    if (!keySeparator.empty()) {
      size_t at = item.find(keySeparator);
      if (at != std::u16string::npos) key.resize(at);
    }
    if (seen.Contains(key)) continue;
    seen[key] = true;
    kept.push_back(item);
  }
  counter += static_cast<int32_t>(kept.size());
  if (joinSeparator.empty()) {
    items = std::move(kept);
    return {};
  }
  std::u16string joined;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) joined += joinSeparator;
    joined += kept[i];
  }
  return joined;
}

std::u16string BoolToDigitText(bool flag) { return flag ? u"1" : u"0"; }

std::u16string FormatByteSize(int64_t bytes) {
  double d = static_cast<double>(bytes);
  if (d < 1024) return NumberText(d) + u" B";
  static const char16_t* const kUnits[] = {u" KB", u" MB", u" GB", u" TB", u" PB"};
  for (const char16_t* unit : kUnits) {
    d /= 1024;
    if (d < 1024) return NumberText(RoundTwoDecimals(d)) + unit;
  }
  return NumberText(RoundTwoDecimals(d / 1024)) + u" EB";
}

std::u16string FormatDuration(int64_t milliseconds) {
  double d = static_cast<double>(milliseconds);
  if (d < 1000) return NumberText(RoundTwoDecimals(d)) + u" 毫秒";
  struct Step {
    double divisor;
    double limit;
    const char16_t* unit;
  };
  static const Step kSteps[] = {
      {1000, 60, u" 秒"}, {60, 60, u" 分"}, {60, 24, u" 小时"}, {24, 30, u" 天"}, {30, 12, u" 月"},
  };
  for (const Step& step : kSteps) {
    d /= step.divisor;
    if (d < step.limit) return NumberText(RoundTwoDecimals(d)) + step.unit;
  }
  return NumberText(RoundTwoDecimals(d / 12)) + u" 年";
}

std::u16string FormatTwoDigits(int value) {
  if (value < 0) return u"x";
  if (value > 9) return DecimalText(value);
  return std::u16string(1, u'0') + static_cast<char16_t>(u'0' + value);
}

std::u16string FormatIntZeroPadded(int value, int width) {
  int digits = 1;
  if (value > 0) {
    digits = 0;
    for (int v = value; v > 0; v /= 10) ++digits;
  }
  std::u16string result;
  if (width - digits > 0) result.assign(static_cast<size_t>(width - digits), u'0');
  return result + DecimalText(value);
}
