/*
 * Crawl helpers for the site run: they split the start addresses, turn the depth box's index into
 * a depth, build and apply the per-mode match text that decides which links stay on the site, and
 * hash addresses into keys. They also parse and test width-by-height size rules, fill the
 * address-line template, and pull pictures and links out of a fetched page. FetchSitePage gets a
 * page's text either through the browser reader, after a fixed wait, or by a direct request, and
 * it only ever fetches http or https addresses.
 */
#include "runs/site_crawl.h"

#include <algorithm>

#include "foundation/encodings.h"
#include "foundation/fast_search.h"
#include "foundation/file_helpers.h"
#include "foundation/text_utils.h"
#include "foundation/url_parts.h"
#include "platform/core/text.h"
#include "reader/reader_client.h"
#include "reader/reader_protocol.h"
#include "web/page_parser.h"
#include "web/page_redirects.h"
#include "web/web_access.h"

namespace {
constexpr int kPageTimeoutMs = 60000;

// A text shorter than the prefix fails before substr is taken; only ASCII letters are folded.
bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() &&
         TextToLowerAscii(text.substr(0, prefix.size())) == TextToLowerAscii(prefix);
}

// Both strings are lowered whole on every call, so a long link costs a full copy.
bool ContainsIgnoringCase(std::u16string_view text, std::u16string_view part) {
  return TextToLowerAscii(text).find(TextToLowerAscii(part)) != std::u16string::npos;
}

// A proxy text is used only when it is not empty, not "无" and holds no "代理" (the hint items).
std::u16string PageProxy(const std::u16string& proxyText) {
  if (proxyText.empty() || proxyText == u"无" || proxyText.find(u"代理") != std::u16string::npos)
    return {};
  return proxyText;
}
}  // namespace

// Start addresses may be separated by "|" or by line breaks, in any mix.
std::vector<std::u16string> SplitStartAddresses(const std::u16string& text) {
  return SplitTrimmedList(text, u"|\r\n");
}

// Index 0 gives depth 1 and index 8 gives depth 9; a negative index or one of 9 and above gives 0.
int CrawlDepth(int depthIndex) { return depthIndex >= 0 && depthIndex < 9 ? depthIndex + 1 : 0; }

std::u16string SiteHostText(std::u16string_view address) { return UrlHostPart(address, 1); }

// A mode outside the three gives an empty text, which AcceptSiteLink reads as accepting every web
// link.
std::u16string SubLayerMatchText(const std::u16string& startAddress, int mode) {
  switch (mode) {
    case kSubLayerDomain:
      return SiteHostText(startAddress);
    case kSubLayerParent:
      return PathDirectoryPart(startAddress, 1);
    case kSubLayerSource:
      return startAddress;
    default:
      return {};
  }
}

bool IsWebAddress(std::u16string_view address) {
  return StartsWithIgnoringCase(address, u"http://") ||
         StartsWithIgnoringCase(address, u"https://");
}

// In domain mode only the hosts are compared, ignoring case, and matchText is not used; other
// modes take the link when it begins with matchText, ignoring case. Any "javascript:" anywhere in
// the link rejects it.
bool AcceptSiteLink(const std::u16string& link, int mode, const std::u16string& hostText,
                    const std::u16string& matchText) {
  // The scheme must open the link: "file:///x?u=http://y" merely holds an http address.
  if (!IsWebAddress(link)) return false;
  if (ContainsIgnoringCase(link, u"javascript:")) return false;
  if (mode == kSubLayerDomain)
    return TextToLowerAscii(hostText) == TextToLowerAscii(SiteHostText(link));
  return matchText.empty() || StartsWithIgnoringCase(link, matchText);
}

// Each UTF-16 unit goes in low byte first, so the key does not depend on the machine's byte order:
// u"A" hashes the bytes 0x41 0x00.
uint64_t SiteAddressKey(std::u16string_view address) {
  ByteBuffer bytes(address.size() * 2);
  for (size_t i = 0; i < address.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(address[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(address[i] >> 8);
  }
  return BytesHash64(bytes);
}

// Example: "大于 800 x 600" gives kGreater; all four words are removed, the rest is split at "x"
// into " 800 " and " 600 ", and these are trimmed to 800 and 600. With no word, or with other than
// two non-blank parts, the rule stays as default-constructed.
SizeRule ParseSizeRule(const std::u16string& text) {
  SizeRule rule;
  if (text.empty() || text == u"默认") return rule;
  // "不等于" holds "等于": it is looked for first.
  struct Word {
    const char16_t* word;
    SizeRelation relation;
  };
  static const Word kWords[] = {{u"大于", SizeRelation::kGreater},
                                {u"小于", SizeRelation::kLess},
                                {u"不等于", SizeRelation::kNotEqual},
                                {u"等于", SizeRelation::kEqual}};
  SizeRelation relation = SizeRelation::kPass;
  for (const Word& w : kWords)
    if (text.find(w.word) != std::u16string::npos) {
      relation = w.relation;
      break;
    }
  if (relation == SizeRelation::kPass) return rule;
  std::u16string rest = text;
  for (const Word& w : kWords) FastReplaceAll(rest, w.word, u"");
  std::vector<std::u16string> parts;
  for (const std::u16string& part : SplitAtSeparator(rest, u"x")) {
    std::u16string_view trimmed = TrimListBlanks(part);
    if (!trimmed.empty()) parts.emplace_back(trimmed);
  }
  if (parts.size() != 2) return rule;
  rule.relation = relation;
  rule.width = DecimalTextToInt(parts[0]);
  rule.height = DecimalTextToInt(parts[1]);
  return rule;
}

// Both sides must pass: under kNotEqual 800x600, the size 800x500 fails because its width is
// equal.
bool SizeRulePasses(const SizeRule& rule, int width, int height) {
  switch (rule.relation) {
    case SizeRelation::kGreater:
      return width > rule.width && height > rule.height;
    case SizeRelation::kLess:
      return width < rule.width && height < rule.height;
    case SizeRelation::kEqual:
      return width == rule.width && height == rule.height;
    case SizeRelation::kNotEqual:
      return width != rule.width && height != rule.height;
    case SizeRelation::kPass:
      break;
  }
  return true;
}

// Any template text other than empty or "无" makes the run write address lines.
bool IsSiteAddressOnly(const std::u16string& templateText) {
  return !templateText.empty() && templateText != u"无";
}

// The placeholders are matched ignoring case, and every occurrence is filled.
std::u16string FillSiteAddressLine(const std::u16string& templateText,
                                   const std::u16string& address, const std::u16string& title) {
  std::u16string line = templateText;
  ReplaceAllIgnoringCase(line, u"#地址#", address);
  ReplaceAllIgnoringCase(line, u"#标题#", title);
  return line;
}

// Only the first 《…》 span is looked for, but every copy of that exact text is removed: "(2:2)
// 《人工智能》第1页" becomes "(2:2) 第1页". An unclosed 《 leaves the text as it is.
std::u16string WithoutBracketedPart(const std::u16string& text) {
  size_t open = text.find(u'《');
  if (open == std::u16string::npos) return text;
  size_t close = text.find(u'》', open + 1);
  if (close == std::u16string::npos) return text;
  std::u16string caption = text;
  FastReplaceAll(caption, std::u16string_view(text).substr(open, close - open + 1), u"");
  return caption;
}

// An address with no usable file-name characters is named "_", so the name is never empty.
std::u16string StartAddressFileName(const std::u16string& startAddress) {
  std::u16string name = ValidFileNameCopy(startAddress, 0);
  return name.empty() ? std::u16string(u"_") : name;
}

// An empty page skips the parser and gives no pictures. Each src is resolved against the page
// address before "&amp;" becomes "&", and the title falls back to alt when title is empty.
std::vector<PagePicture> PagePictures(rg_DorvaneWangYeJieXiLei& parser, std::u16string_view page,
                                      const std::u16string& pageAddress) {
  std::vector<PagePicture> pictures;
  const int count = page.empty() ? 0 : parser.FindElements(page, u"img,src");
  pictures.reserve(count);
  for (int e = 0; e < count; ++e) {
    const std::u16string element = parser.ElementAt(e);
    PagePicture picture;
    // Only the entity as written: "&AMP;" and the like stay, as the address's own text.
    picture.address = ReplaceInCopy(
        ResolveRelativeUrl(pageAddress, AttributeValue(element, u"src")), u"&amp;", u"&");
    picture.title = AttributeValue(element, u"title");
    if (picture.title.empty()) picture.title = AttributeValue(element, u"alt");
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

// Each href is resolved against the page address; unlike the pictures, entities are left as
// written.
std::vector<std::u16string> PageLinks(rg_DorvaneWangYeJieXiLei& parser, std::u16string_view page,
                                      const std::u16string& pageAddress) {
  std::vector<std::u16string> links;
  const int count = page.empty() ? 0 : parser.FindElements(page, u"a,href");
  links.reserve(count);
  for (int e = 0; e < count; ++e)
    links.push_back(ResolveRelativeUrl(pageAddress, AttributeValue(parser.ElementAt(e), u"href")));
  return links;
}

// Example: index 1 with "等待5" gives 5 seconds; an index below 1 means no browser and gives 0.
int BrowserWaitSeconds(int browserIndex, const std::u16string& browserText) {
  if (browserIndex < 1) return 0;
  std::u16string seconds = browserText;
  FastReplaceAll(seconds, u"等待", u"");
  return DecimalTextToInt(seconds);
}

std::u16string FetchSitePage(const std::u16string& address, const PageReadChoice& choice,
                             const std::atomic<int>* stopFlag, std::u16string* browserFailure) {
  // Cleared first so a direct fetch, or a refused address, never leaves an earlier failure behind.
  if (browserFailure) browserFailure->clear();
  // Only web pages are read: neither the fetch nor the reader ever gets a local address.
  if (!IsWebAddress(address)) return {};
  // Any browser item reads the page through the reader after the wait; the direct request below is
  // skipped.
  if (choice.browserIndex >= 1) {
    const int wait = BrowserWaitSeconds(choice.browserIndex, choice.browserText);
    // The keyword never occurs, so the reader waits the whole time before it answers.
    return FetchPageViaBrowserReader(address, static_cast<double>(wait), kNeverPresentKeyword, u"",
                                     u"", u"", u"", u"", u"", u"", u"", stopFlag, browserFailure);
  }
  // Direct fetch: charset detected from the page, a 60-second timeout, no referer, page redirects
  // followed, one retry, the page body limit and the run's stop flag.
  WebRequest request;
  request.url = address;
  request.charsetCode = kCharsetDetect;
  request.timeoutMs = kPageTimeoutMs;
  request.proxy = PageProxy(choice.proxy);
  request.referer = kNoReferer;
  request.followPageRedirects = true;
  request.retries = 1;
  request.maxBodyBytes = kPageBodyLimit;
  request.stopFlag = stopFlag;
  // A stray zero byte (a broken template, a mis-declared UTF-16 page) must not hide the rest of
  // the page: it reads as U+FFFD (as browsers read one in an address), one character in its place.
  request.zerosAsReplacement = true;
  rg_DorvaneWangYeFangWenLei web;
  // The visit's bytes are read as UTF-16 text; an empty result gives an empty page.
  return Utf16BytesToText(web.Visit(request));
}
