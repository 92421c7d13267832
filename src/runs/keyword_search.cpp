/*
 * Builds the texts the keyword run derives from its settings: the search address of one result
 * page, the referer home, the proxy of a request, the keyword list, the address-only line,
 * escape-decoded text and a keyword's file name. The functions keep no state and do not depend on
 * each other except through HostWithoutSlash, which lets a host typed with or without trailing
 * slashes join with "/" exactly once.
 */
#include "runs/keyword_search.h"

#include <algorithm>

#include "foundation/encodings.h"
#include "foundation/fast_search.h"
#include "foundation/file_helpers.h"
#include "foundation/text_utils.h"
#include "foundation/url_parts.h"
#include "web/url_helpers.h"

namespace {
std::u16string HostWithoutSlash(std::u16string host) {
  while (!host.empty() && host.back() == u'/') host.pop_back();
  return host;
}

}  // namespace

std::u16string ImageSearchHome(const std::u16string& host) { return HostWithoutSlash(host) + u"/"; }

std::u16string BuildImageSearchUrl(const KeywordSettings& settings, const std::u16string& keyword,
                                   int page) {
  // A type index outside 0..2 falls back to "0", the default type.
  static const char16_t* const kTypes[] = {u"0", u"d", u"s"};
  const char16_t* type =
      settings.typeIndex >= 0 && settings.typeIndex < 3 ? kTypes[settings.typeIndex] : u"0";
  // sn is the result offset at 30 results a page: page 2 gives "&sn=60&pn=30".
  std::u16string url = HostWithoutSlash(settings.searchHost) + u"/j?q=" +
                       UrlPercentEncodeCopy(keyword) + u"&inact=0&t=" + type + u"&sn=" +
                       DecimalText(30LL * page) + u"&pn=30";
  if (settings.colourIndex > 0) {
    // The colour code sits between the item's parentheses, so "红(red)" gives "&color=red"; without
    // both parentheses no colour is added, and index 0 adds none.
    size_t open = settings.colourItem.find(u'(');
    size_t close = settings.colourItem.find(u')', open == std::u16string::npos ? 0 : open);
    if (open != std::u16string::npos && close != std::u16string::npos)
      url += u"&color=" + settings.colourItem.substr(open + 1, close - open - 1);
  }
  // The size index itself is the zoom value, so 4 gives "&zoom=4".
  if (settings.sizeIndex > 0) url += u"&zoom=" + DecimalText(settings.sizeIndex);
  return url;
}

std::u16string SearchRequestProxy(const std::u16string& proxyText) {
  if (proxyText.empty() || proxyText == u"无" || proxyText.find(u"代理") != std::u16string::npos)
    return {};
  return proxyText;
}

std::vector<std::u16string> SplitKeywordList(const std::u16string& text) {
  return SplitTrimmedList(text, u"|\r\n");
}

bool IsAddressOnlyTemplate(const std::u16string& templateText) {
  return !templateText.empty() && templateText != u"无";
}

std::u16string FillAddressTemplate(const std::u16string& templateText,
                                   const SearchResultItem& item) {
  std::u16string line = templateText;
  ReplaceAllIgnoringCase(line, u"#地址#", item.address);
  ReplaceAllIgnoringCase(line, u"#宽#", item.width);
  ReplaceAllIgnoringCase(line, u"#高#", item.height);
  ReplaceAllIgnoringCase(line, u"#大小#", item.size);
  ReplaceAllIgnoringCase(line, u"#类型#", item.type);
  ReplaceAllIgnoringCase(line, u"#标题#", item.title);
  return line;
}

void DecodeUnicodeEscapes(std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if ((c == u'\\' || c == u'%') && i + 5 < text.size() && text[i + 1] == u'u') {
      int value = 0;
      bool hex = true;
      for (size_t k = i + 2; k < i + 6; ++k) {
        int digit = HexDigitValue(text[k]);
        if (digit < 0) {
          hex = false;
          break;
        }
        value = value * 16 + digit;
      }
      if (hex) {
        out += static_cast<char16_t>(value);
        // With the loop's ++i this skips all six characters of the escape; a bad digit instead
        // keeps the "\" or "%" and goes on at the next character.
        i += 5;
        continue;
      }
    }
    out += c;
  }
  text = std::move(out);
}

std::u16string KeywordFileName(const std::u16string& keyword) {
  std::u16string name = ValidFileNameCopy(keyword, 0);
  // A keyword left with no valid character still gets a folder and file name.
  return name.empty() ? std::u16string(u"_") : name;
}
