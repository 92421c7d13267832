#include "foundation/path_templates.h"

#include <algorithm>
#include <climits>
#include <unordered_map>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/file_helpers.h"
#include "foundation/keyword_lists.h"
#include "foundation/text_utils.h"

namespace {

constexpr int kMaxRandomLength = 4096;  // PATH_MAX

// The decimal number made of the part's leading digits (0 when it has none), saturating.
int LeadingDigits(std::u16string_view part) {
  int64_t value = 0;
  for (char16_t c : part) {
    if (c < u'0' || c > u'9') break;
    value = std::min<int64_t>(value * 10 + (c - u'0'), INT_MAX);
  }
  return static_cast<int>(value);
}

// A value from outside (an address's host, a page title) must not add folder levels or climb out
// of the save folder: separators become their full-width forms, "." and ".." full-width dots, and
// control characters (a zero would end the path early) are dropped.
std::u16string PathInert(std::u16string_view value) {
  if (value == u".") return u"\uFF0E";
  if (value == u"..") return u"\uFF0E\uFF0E";
  std::u16string out;
  out.reserve(value.size());
  for (char16_t c : value) {
    if (c < 0x20) continue;
    if (c == u'/') {
      out.push_back(u'\uFF0F');
    } else if (c == u'\\') {
      out.push_back(u'\uFF3C');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Calls found(open, close) for each bracket token of text, left to right: a "[" to the next "]"
// with something between.
template <typename Found>
void ForEachToken(std::u16string_view text, Found&& found) {
  for (size_t from = 0;;) {
    const size_t open = text.find(u'[', from);
    if (open == std::u16string_view::npos) return;
    const size_t close = text.find(u']', open + 1);
    if (close == std::u16string_view::npos) return;
    if (close > open + 1) found(open, close);
    from = close + 1;
  }
}

// A name keeps at most 255 bytes of what values brought into it, the first ones (see
// FitOutsideUnits), and every unit is at least a byte: of one value's text this many units are
// more than any name keeps. The rest is dropped here instead, so that a value used many times
// costs no more than this each time.
constexpr size_t kValueUnitsKept = 260;

// Builds a value's text from its pieces, cut past kValueUnitsKept. What stands in for the dropped
// part keeps the fit's reading of the name as it was: still over the limit, no pair split or newly
// formed at either end (a high surrogate that ended the value stays last, where it may pair with
// what follows).
class CutValue {
 public:
  void Append(std::u16string_view piece) {
    if (piece.empty()) return;
    last_ = piece.back();
    if (text_.size() <= kValueUnitsKept + 2) text_.append(piece);
    cut_ = text_.size() > kValueUnitsKept + 2;
  }
  std::u16string Take() {
    if (cut_) {
      size_t cut = kValueUnitsKept;
      if (IsHighSurrogate(text_[cut - 1]) && IsLowSurrogate(text_[cut])) --cut;
      text_.resize(cut);
      text_.push_back(u'_');
      if (IsHighSurrogate(last_)) text_.push_back(last_);
    }
    return std::move(text_);
  }

 private:
  std::u16string text_;
  char16_t last_ = 0;
  bool cut_ = false;
};

constexpr size_t kMaxNameBytes = 255;  // the file system's limit on one name, in UTF-8 bytes

// A name that outside values helped form: never "." or ".." (nor dots and blanks only, which some
// file systems trim to that), and within the name limit. The template's own units stay.
void MakeNameSafe(std::u16string& name, std::vector<bool>& outside) {
  if (std::find(outside.begin(), outside.end(), true) == outside.end()) return;
  FitOutsideUnits(name, outside, kMaxNameBytes);
  if (!IsDotName(name)) return;
  for (size_t i = 0; i < name.size(); ++i) {
    if (outside[i] && name[i] == u'.') name[i] = u'\uFF0E';
  }
  // Blanks from outside around the template's own dots.
  if (IsDotName(name)) {
    for (size_t i = 0; i < name.size(); ++i) {
      if (outside[i]) name[i] = u'\u3000';
    }
  }
  FitOutsideUnits(name, outside, kMaxNameBytes);
}

std::u16string RandomForToken(const std::u16string& token, bool digits, bool letters) {
  std::u16string inner = token.substr(1, token.size() - 2);
  KeepNumberChars(inner);
  int lower = 0;
  int upper = 0;
  ParseNumberRange(inner, lower, upper, u"-");
  if (lower < 1) lower = 5;
  if (upper < 1) upper = 10;
  // A typed length such as 99999999999 would ask for gigabytes; no path holds more than this.
  lower = std::min(lower, kMaxRandomLength);
  upper = std::min(upper, kMaxRandomLength);
  return MakeRandomText(lower, upper, digits, letters, letters);
}

std::u16string DateForToken(const std::u16string& token) {
  std::u16string text = token;
  RemovePrefixInPlace(text, 1, u"[");
  DropTrailingCharInPlace(text, u"]");
  rg_DorvaneRiJiShiJianLei now;
  now.DateTimePartsFromDate(DateNow());
  text = ReplaceInCopy(text, u"年", DecimalText(now.year));
  text = ReplaceInCopy(text, u"月", DecimalText(now.month));
  text = ReplaceInCopy(text, u"日", DecimalText(now.day));
  text = ReplaceInCopy(text, u"时", DecimalText(now.hour));
  text = ReplaceInCopy(text, u"分", DecimalText(now.minute));
  text = ReplaceInCopy(text, u"秒", DecimalText(now.second));
  return text;
}

}  // namespace

void FitOutsideUnits(std::u16string& name, std::vector<bool>& outside, size_t maxBytes) {
  size_t bytes = 0;
  for (size_t i = 0; i < name.size();) {
    int units = 0;
    bytes += static_cast<size_t>(Utf8Bytes(name, i, units));
    i += static_cast<size_t>(units);
  }
  if (bytes <= maxBytes) return;
  // Where the drops from the end stop is found first, counting only; then the characters from
  // there on that stay are moved together in one pass, so that a long name costs no more per
  // unit than a short one.
  size_t end = name.size();
  while (end > 0 && bytes > maxBytes) {
    size_t start = end - 1;
    if (start > 0 && IsLowSurrogate(name[start]) && IsHighSurrogate(name[start - 1])) --start;
    // A pair goes or stays whole, as its first unit is marked.
    if (outside[start]) {
      int units = 0;
      bytes -= static_cast<size_t>(Utf8Bytes(name, start, units));
    }
    end = start;
  }
  size_t kept = end;
  for (size_t i = end; i < name.size();) {
    int units = 0;
    (void)Utf8Bytes(name, i, units);
    if (!outside[i]) {
      for (int k = 0; k < units; ++k, ++kept) {
        name[kept] = name[i + k];
        outside[kept] = outside[i + k];
      }
    }
    i += static_cast<size_t>(units);
  }
  name.resize(kept);
  outside.resize(kept);
}

void KeepNumberChars(std::u16string& text) {
  std::erase_if(text, [](char16_t c) {
    return !((c >= u'0' && c <= u'9') || c == u',' || c == u'-' || c == u'.');
  });
}

void ParseNumberRange(std::u16string_view text, int& lower, int& upper,
                      std::u16string_view separator) {
  std::vector<std::u16string_view> parts;
  size_t from = 0;
  for (;;) {
    const size_t at = separator.empty() ? std::u16string_view::npos : text.find(separator, from);
    std::u16string_view part =
        TrimListBlanks(text.substr(from, at == std::u16string_view::npos ? at : at - from));
    if (!part.empty()) parts.push_back(part);
    if (at == std::u16string_view::npos) break;
    from = at + separator.size();
  }
  lower = parts.empty() ? 0 : LeadingDigits(parts[0]);
  upper = parts.size() < 2 ? lower : LeadingDigits(parts[1]);
  if (upper < lower) std::swap(lower, upper);
}

void ExpandPathTemplate(std::u16string& templateText, std::optional<std::u16string_view> urlName,
                        std::optional<std::u16string_view> domain,
                        std::optional<std::u16string_view> titleValue,
                        std::optional<std::u16string_view> siteDomain,
                        std::optional<std::u16string_view> site) {
  // Each token once, in order of appearance: a later repeat would find only copies of it that a
  // value brought in, and expanding those again let a value holding its own token double the
  // text at every repeat.
  const std::u16string source = templateText;
  std::vector<std::u16string_view> tokens;
  std::unordered_map<std::u16string_view, size_t> rankOf;
  struct Occurrence {
    size_t open, close, rank;
  };
  std::vector<Occurrence> occurrences;
  ForEachToken(source, [&](size_t open, size_t close) {
    const std::u16string_view token = std::u16string_view(source).substr(open, close - open + 1);
    const auto [at, added] = rankOf.emplace(token, tokens.size());
    if (added) tokens.push_back(token);
    occurrences.push_back({open, close, at->second});
  });
  if (tokens.empty()) return;
  struct Expansion {
    std::u16string text;
    bool fromOutside = false;
  };
  std::vector<std::optional<Expansion>> expansions(tokens.size());
  for (size_t rank = 0; rank < tokens.size(); ++rank) {
    const std::u16string token(tokens[rank]);
    std::optional<std::u16string_view> value;
    if (token == u"[URL名称]") {
      value = urlName;
    } else if (token == u"[域名]") {
      value = domain;
    } else if (token == u"[当前发布站点域名]") {
      value = siteDomain;
    } else if (token == u"[当前发布站点]") {
      value = site;
    } else if (token == u"[标题值]") {
      value = titleValue;
    }
    if (value) {
      expansions[rank] = Expansion{PathInert(*value), true};
    } else if (token.starts_with(u"[随机数字")) {
      expansions[rank] = Expansion{RandomForToken(token, true, false)};
    } else if (token.starts_with(u"[随机字母")) {
      expansions[rank] = Expansion{RandomForToken(token, false, true)};
    } else if (token.starts_with(u"[随机数母")) {
      expansions[rank] = Expansion{RandomForToken(token, true, true)};
    } else if (MatchKeywordList(token, u"年|月|日|时|分|秒", true, kMatchAnyKeyword, u"", u"|",
                                nullptr, nullptr, false)) {
      expansions[rank] = Expansion{DateForToken(token)};
    }
  }
  // A value holding a token still to come gets it expanded, from the last token back so that
  // each later value is complete when an earlier one takes it in. All of it counts as the
  // value's, and is cut with it.
  for (size_t rank = tokens.size(); rank-- > 0;) {
    if (!expansions[rank] || !expansions[rank]->fromOutside) continue;
    const std::u16string value = std::move(expansions[rank]->text);
    // The tokens found in an inert value hold no separator or control character, nor do their
    // texts: the template's dates and random letters and digits, and inert values.
    CutValue text;
    size_t copied = 0;
    ForEachToken(value, [&](size_t open, size_t close) {
      const auto later = rankOf.find(std::u16string_view(value).substr(open, close - open + 1));
      if (later == rankOf.end() || later->second <= rank || !expansions[later->second]) return;
      text.Append(std::u16string_view(value).substr(copied, open - copied));
      text.Append(expansions[later->second]->text);
      copied = close + 1;
    });
    text.Append(std::u16string_view(value).substr(copied));
    expansions[rank]->text = text.Take();
  }
  std::u16string expanded;
  std::vector<bool> outside;
  // Measured first: the text may be a few megabytes (random texts of up to 4096 units each).
  size_t size = source.size();
  for (const Occurrence& o : occurrences) {
    if (expansions[o.rank]) size += expansions[o.rank]->text.size() - (o.close + 1 - o.open);
  }
  expanded.reserve(size);
  outside.reserve(size);
  size_t copied = 0;
  auto copyOwn = [&](size_t end) {
    expanded.append(source, copied, end - copied);
    outside.insert(outside.end(), end - copied, false);
  };
  for (const Occurrence& o : occurrences) {
    const std::optional<Expansion>& expansion = expansions[o.rank];
    if (!expansion) continue;
    copyOwn(o.open);
    expanded += expansion->text;
    outside.insert(outside.end(), expansion->text.size(), expansion->fromOutside);
    copied = o.close + 1;
  }
  copyOwn(source.size());
  // Outside values meet the template's own text only now: check each name they helped form.
  std::u16string out;
  out.reserve(expanded.size());
  size_t start = 0;
  while (start <= expanded.size()) {
    size_t end = expanded.find_first_of(u"/\\", start);
    if (end == std::u16string::npos) end = expanded.size();
    if (std::find(outside.begin() + start, outside.begin() + end, true) == outside.begin() + end) {
      out.append(expanded, start, end - start);
    } else {
      std::u16string name = expanded.substr(start, end - start);
      std::vector<bool> marks(outside.begin() + start, outside.begin() + end);
      MakeNameSafe(name, marks);
      out += name;
    }
    if (end < expanded.size()) out += expanded[end];
    start = end + 1;
  }
  templateText = std::move(out);
}
