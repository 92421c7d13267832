// The whole-site crawl's reading of a hostile page: its pictures and links, resolved against the
// page's address, and the link rule of every sub-layer mode.
#include "fuzz_input.h"
#include "platform/core/text.h"
#include "runs/site_crawl.h"
#include "web/page_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  std::u16string address = input.Next().substr(0, 512);
  if (address.empty()) address = u"http://example.com/a/b.html";
  const std::u16string page = input.Rest();

  rg_DorvaneWangYeJieXiLei parser;
  for (const PagePicture& picture : PagePictures(parser, page, address)) {
    FUZZ_CHECK(picture.address.find(u"&amp;") == std::u16string::npos);
    SiteAddressKey(picture.address);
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
