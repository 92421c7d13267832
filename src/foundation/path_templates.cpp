#include "foundation/path_templates.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/fast_search.h"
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

// The text being expanded, with a mark on every unit that came from an outside value.
struct MarkedText {
  std::u16string text;
  std::vector<bool> outside;

  // Replaces every occurrence of token (exact, left to right, insertions not rescanned).
  void Replace(std::u16string_view token, std::u16string_view with, bool fromOutside) {
    std::u16string nextText;
    std::vector<bool> nextOutside;
    size_t copied = 0;
    for (int at = FastFind(text, token, 0, false); at >= 0;
         at = FastFind(text, token, static_cast<int>(copied), false)) {
      const size_t p = static_cast<size_t>(at);
      nextText.append(text, copied, p - copied);
      nextOutside.insert(nextOutside.end(), outside.begin() + copied, outside.begin() + p);
      nextText.append(with);
      nextOutside.insert(nextOutside.end(), with.size(), fromOutside);
      copied = p + token.size();
    }
    if (copied == 0 && nextText.empty()) return;
    nextText.append(text, copied);
    nextOutside.insert(nextOutside.end(), outside.begin() + copied, outside.end());
    text.swap(nextText);
    outside.swap(nextOutside);
  }
};

constexpr size_t kMaxNameBytes = 255;  // the file system's limit on one name, in UTF-8 bytes

// Drops outside units from the end of the name until it fits the name limit.
void FitOutsideUnits(std::u16string& name, std::vector<bool>& outside) {
  size_t bytes = 0;
  for (size_t i = 0; i < name.size();) {
    int units = 0;
    bytes += static_cast<size_t>(Utf8Bytes(name, i, units));
    i += static_cast<size_t>(units);
  }
  for (size_t end = name.size(); end > 0 && bytes > kMaxNameBytes;) {
    size_t start = end - 1;
    if (start > 0 && name[start] >= 0xDC00 && name[start] <= 0xDFFF && name[start - 1] >= 0xD800 &&
        name[start - 1] <= 0xDBFF)
      --start;
    if (outside[start]) {
      int units = 0;
      bytes -= static_cast<size_t>(Utf8Bytes(name, start, units));
      name.erase(start, static_cast<size_t>(units));
      outside.erase(outside.begin() + start, outside.begin() + start + units);
    }
    end = start;
  }
}

// A name that outside values helped form: never "." or ".." (nor dots and blanks only, which some
// file systems trim to that), and within the name limit. The template's own units stay.
void MakeNameSafe(std::u16string& name, std::vector<bool>& outside) {
  if (std::find(outside.begin(), outside.end(), true) == outside.end()) return;
  FitOutsideUnits(name, outside);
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
  FitOutsideUnits(name, outside);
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
  std::vector<std::u16string> tokens;
  TextsBetweenMarkers(tokens, templateText, u"[", u"]", nullptr, nullptr, true);
  if (tokens.empty()) return;
  MarkedText marked{templateText, std::vector<bool>(templateText.size(), false)};
  for (const std::u16string& token : tokens) {
    std::u16string expansion;
    bool fromOutside = true;
    if (token == u"[URL名称]" && urlName) {
      expansion = PathInert(*urlName);
    } else if (token == u"[域名]" && domain) {
      expansion = PathInert(*domain);
    } else if (token == u"[当前发布站点域名]" && siteDomain) {
      expansion = PathInert(*siteDomain);
    } else if (token == u"[当前发布站点]" && site) {
      expansion = PathInert(*site);
    } else if (token == u"[标题值]" && titleValue) {
      expansion = PathInert(*titleValue);
    } else {
      fromOutside = false;
      if (token.starts_with(u"[随机数字")) {
        expansion = RandomForToken(token, true, false);
      } else if (token.starts_with(u"[随机字母")) {
        expansion = RandomForToken(token, false, true);
      } else if (token.starts_with(u"[随机数母")) {
        expansion = RandomForToken(token, true, true);
      } else if (MatchKeywordList(token, u"年|月|日|时|分|秒", true, kMatchAnyKeyword, u"", u"|",
                                  nullptr, nullptr, false)) {
        expansion = DateForToken(token);
      } else {
        continue;
      }
    }
    marked.Replace(token, expansion, fromOutside);
  }
  // Outside values meet the template's own text only now: check each name they helped form.
  std::u16string out;
  out.reserve(marked.text.size());
  size_t start = 0;
  while (start <= marked.text.size()) {
    size_t end = marked.text.find_first_of(u"/\\", start);
    if (end == std::u16string::npos) end = marked.text.size();
    std::u16string name = marked.text.substr(start, end - start);
    std::vector<bool> outside(marked.outside.begin() + start, marked.outside.begin() + end);
    MakeNameSafe(name, outside);
    out += name;
    if (end < marked.text.size()) out += marked.text[end];
    start = end + 1;
  }
  templateText = std::move(out);
}
