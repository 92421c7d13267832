// The whole-site crawl's reading of a hostile page: its pictures and links, resolved against the
// page's address, and the link rule of every sub-layer mode.
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "platform/core/text.h"
#include "runs/site_crawl.h"
#include "web/page_parser.h"
#include "web/page_redirects.h"

namespace {

// Non-overlapping occurrences, counted from the left (neither text below can overlap itself).
size_t Occurrences(std::u16string_view text, std::u16string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::u16string_view::npos;
       at = text.find(part, at + part.size()))
    ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  std::u16string address = input.Next().substr(0, 512);
  if (address.empty()) address = u"http://example.com/a/b.html";
  const std::u16string page = input.Rest();

  rg_DorvaneWangYeJieXiLei parser;
  const std::vector<PagePicture> pictures = PagePictures(parser, page, address);
  FUZZ_CHECK(static_cast<int>(pictures.size()) == parser.ElementCount());
  for (size_t e = 0; e < pictures.size(); ++e) {
    // Each "&amp;" of the resolved address is read as "&" once, as HTML decodes it: "&amp;amp;"
    // is the text "&amp;", which stays. So the address holds exactly as many "&amp;" as the
    // resolved one held "&amp;amp;", and is 4 units shorter for each "&amp;" read.
    const std::u16string& picture = pictures[e].address;
    const std::u16string resolved =
        ResolveRelativeUrl(address, AttributeValue(parser.ElementAt(static_cast<int>(e)), u"src"));
    FUZZ_CHECK(Occurrences(picture, u"&amp;") == Occurrences(resolved, u"&amp;amp;"));
    FUZZ_CHECK(picture.size() == resolved.size() - 4 * Occurrences(resolved, u"&amp;"));
    SiteAddressKey(picture);
  }
  const std::u16string host = SiteHostText(address);
  for (const std::u16string& link : PageLinks(parser, page, address)) {
    FUZZ_CHECK(link.find(u'#') == std::u16string::npos);
    for (int mode = -1; mode <= 2; ++mode) {
      // Whatever the page holds, only a web address is ever followed.
      if (AcceptSiteLink(link, mode, host, SubLayerMatchText(address, mode)))
        FUZZ_CHECK(IsWebAddress(link));
    }
  }
  const SizeRule rule = ParseSizeRule(address);
  SizeRulePasses(rule, 500, 300);
  FillSiteAddressLine(address, page.substr(0, 256), page.substr(0, 64));
  WithoutBracketedPart(page.substr(0, 512));
  return 0;
}
