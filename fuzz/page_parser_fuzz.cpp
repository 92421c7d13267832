// Page parser, element removal, tag and comment strippers and page redirects over hostile pages.
#include "fuzz_input.h"
#include "web/page_parser.h"
#include "web/page_redirects.h"
#include "web/tag_stripper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  // Queries and keep lists are the operator's settings: each alternative or keyword costs one
  // pass over the page, so they are kept short and the page is what grows.
  const std::u16string query = input.Next().substr(0, 256);
  const std::u16string keep = input.Next().substr(0, 256);
  const std::u16string page = input.Rest();

  rg_DorvaneWangYeJieXiLei parser;
  const int count = parser.FindElements(page, query);
  FUZZ_CHECK(count == parser.ElementCount());
  int32_t previous = -1;
  for (const rg_DorvaneWeiZhiLei& e : parser.Elements()) {
    // Records lie inside the page, in page order.
    FUZZ_CHECK(e.startOffset >= 0 && e.startOffset <= e.endOffset);
    FUZZ_CHECK(static_cast<size_t>(e.endOffset) <= page.size() * 2);
    FUZZ_CHECK(e.startOffset >= previous);
    previous = e.startOffset;
  }
  for (int i = 0; i < count && i < 8; ++i) {
    const std::u16string element = parser.ElementAt(i);
    FUZZ_CHECK(page.find(element) != std::u16string::npos);
  }

  std::u16string removed = page;
  parser.RemoveElements(removed, query, keep);
  FUZZ_CHECK(removed.size() <= page.size());

  std::u16string stripped = page;
  StripHtmlTags(stripped, keep);
  std::u16string noComments = page;
  StripHtmlComments(noComments);
  FUZZ_CHECK(noComments.size() <= page.size());
  FindPageRedirect(page, query.empty() ? u"http://example.com/a/b.html" : query);
  ResolveRelativeUrl(query, keep);

  std::vector<rg_DorvaneJianZhiLei> pairs;
  rg_DorvaneWeiZhiLei position;
  const std::u16string value = ReadTagAttributes(page, pairs, query, position);
  if (!value.empty()) FUZZ_CHECK(position.startOffset <= position.endOffset);
  AttributeValue(page, keep.empty() ? u"src" : keep, query);
  return 0;
}
