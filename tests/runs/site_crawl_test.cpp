// The whole-site crawl's page rules without a network: sub-layer match texts, the link test, the
// size filter, the address-only line and the button caption of a progress text.
#include "runs/site_crawl.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <thread>

#include "platform/core/text.h"
#include "runs/site_pages.h"
#include "support/http_server.h"
#include "support/qt_app.h"
#include "web/page_parser.h"

namespace {

TEST(SiteLinkRules, MatchTextPerSubLayerMode) {
  struct Case {
    const char* name;
    const char16_t* start;
    int mode;
    const char16_t* match;
  } cases[] = {
      {"domain", u"https://a.example/x/y.html", kSubLayerDomain, u"https://a.example"},
      {"parent of a file", u"https://a.example/x/y.html", kSubLayerParent, u"https://a.example/x"},
      {"parent of a folder", u"https://a.example/x/", kSubLayerParent, u"https://a.example/x"},
      {"parent of a bare host", u"http://a.example", kSubLayerParent, u"http:/"},
      {"source", u"https://a.example/x/y.html", kSubLayerSource, u"https://a.example/x/y.html"},
      {"no mode", u"https://a.example/x/", -1, u""},
      {"past the items", u"https://a.example/x/", 3, u""},
  };
  // SCOPED_TRACE tags any failure with the case name, so the failing row in the loop can be found.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SubLayerMatchText(c.start, c.mode), c.match);
  }
}

// The host stays fixed across all cases; domain mode accepts the host in any letter case, but
// refuses a longer host, a host that ends with it, a user part, another port or another scheme.
TEST(SiteLinkRules, AcceptSiteLink) {
  const std::u16string host = u"http://a.example";
  struct Case {
    const char* name;
    const char16_t* link;
    int mode;
    const char16_t* match;
    bool accepted;
  } cases[] = {
      {"same host", u"http://A.example/p/2.html", kSubLayerDomain, u"", true},
      {"other host", u"http://b.example/p/2.html", kSubLayerDomain, u"", false},
      {"look-alike: longer host", u"http://a.example.evil.test/p/2.html", kSubLayerDomain, u"",
       false},
      {"look-alike: host before it", u"http://xa.example/p/2.html", kSubLayerDomain, u"", false},
      {"look-alike: user part", u"http://a.example@evil.test/p/2.html", kSubLayerDomain, u"",
       false},
      {"look-alike: other port", u"http://a.example:8080/p/2.html", kSubLayerDomain, u"", false},
      {"other scheme", u"https://a.example/p/2.html", kSubLayerDomain, u"", false},
      {"script", u"http://a.example/javascript:void(0)", kSubLayerDomain, u"", false},
      {"file link naming a web address", u"file:///etc/passwd?u=http://a.example/", -1, u"", false},
      {"ftp", u"ftp://a.example/", -1, u"", false},
      {"no mode takes any web link", u"https://z.example/", -1, u"", true},
      {"parent: inside", u"http://a.example/x/deep/1.html", kSubLayerParent, u"http://a.example/x",
       true},
      {"parent: sibling sharing the prefix", u"http://a.example/xy/1.html", kSubLayerParent,
       u"http://a.example/x", true},
      {"parent: outside", u"http://a.example/y/1.html", kSubLayerParent, u"http://a.example/x",
       false},
      {"parent of a bare host: any host", u"http://b.example/", kSubLayerParent, u"http:/", true},
      {"source: below it", u"http://a.example/x/index.html?p=2", kSubLayerSource,
       u"http://a.example/x/index.html", true},
      {"source: case ignored", u"HTTP://A.EXAMPLE/X/index.html", kSubLayerSource,
       u"http://a.example/x/index.html", true},
      {"source: elsewhere", u"http://a.example/x/other.html", kSubLayerSource,
       u"http://a.example/x/index.html", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AcceptSiteLink(c.link, c.mode, host, c.match), c.accepted);
  }
}

TEST(SiteLinkRules, PicturesAndLinksOfAPage) {
  rg_DorvaneWangYeJieXiLei parser;
  const std::u16string page =
      u"<img src='a.png?x=1&amp;y=2' title='T1'><img src=\"/b.jpg\" alt=\"A2\">"
      u"<a href='sub/p.html#part'>1</a><a href='//c.example/q'>2</a><img src=''>"
      u"<img src='c.png?a=1&amp;amp;b=2&AMP;c=3&aMp;d=4'>";
  // Picture addresses resolve against the page address. The relative "a.png" joins the folder
  // "/d/", "/b.jpg" joins the host, and the empty src gives the folder itself. Titles come from
  // title or alt, and "&amp;" is read as "&".
  std::vector<PagePicture> pictures = PagePictures(parser, page, u"http://h.example/d/page.html");
  ASSERT_EQ(pictures.size(), 4u);
  EXPECT_EQ(pictures[0].address, u"http://h.example/d/a.png?x=1&y=2");
  EXPECT_EQ(pictures[0].title, u"T1");
  EXPECT_EQ(pictures[1].address, u"http://h.example/b.jpg");
  EXPECT_EQ(pictures[1].title, u"A2");
  EXPECT_EQ(pictures[2].address, u"http://h.example/d/");
  // "&amp;" is read once and only in that case: "&amp;amp;" is the text "&amp;".
  EXPECT_EQ(pictures[3].address, u"http://h.example/d/c.png?a=1&amp;b=2&AMP;c=3&aMp;d=4");
  // Links lose their "#part" fragment, and the scheme-relative "//c.example/q" comes back as https
  // here even though the page is http.
  EXPECT_EQ(
      PageLinks(parser, page, u"http://h.example/d/page.html"),
      (std::vector<std::u16string>{u"http://h.example/d/sub/p.html", u"https://c.example/q"}));
  // An empty page yields no pictures rather than a failure.
  EXPECT_TRUE(PagePictures(parser, u"", u"http://h.example/").empty());
  // Path letters keep their case in the key, so ".../A" and ".../a" count as two addresses.
  EXPECT_NE(SiteAddressKey(u"http://h.example/A"), SiteAddressKey(u"http://h.example/a"));
}

TEST(SiteSizeFilter, RelationWordsAndMalformedTexts) {
  struct Case {
    const char* name;
    const char16_t* text;
    int width, height;
    bool passes;
  } cases[] = {
      {"default", u"默认", 1, 1, true},
      {"empty", u"", 1, 1, true},
      {"greater: both larger", u"大于500x300", 501, 301, true},
      {"greater: one equal", u"大于500x300", 500, 301, false},
      {"less", u"小于500x300", 499, 299, true},
      {"less: one larger", u"小于500x300", 499, 300, false},
      {"equal", u"等于500x300", 500, 300, true},
      {"equal: other", u"等于500x300", 500, 301, false},
      {"not equal: width equal", u"不等于500x300", 500, 200, false},
      {"not equal: both differ", u"不等于500x300", 400, 200, true},
      {"blanks around the numbers", u"大于 500 x 300 ", 400, 200, false},
      {"no relation word", u"500x300", 1, 1, true},
      {"one number", u"大于500", 1, 1, true},
      {"three numbers", u"大于5x3x2", 1, 1, true},
      {"capital X is no separator", u"大于500X300", 1, 1, true},
  };
  // A rule passes only when both width and height meet the relation, so 500x301 fails "greater
  // than 500x300". Blanks around the numbers still parse, which is why 400x200 fails that rule.
  // Texts that give no rule pass every size: empty, the default word, no relation word, one or
  // three numbers, or a capital X.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SizeRulePasses(ParseSizeRule(c.text), c.width, c.height), c.passes);
  }
}

TEST(SiteTexts, AddressLineCaptionAndStartAddresses) {
  // The #标题# slot takes the third argument and #地址# takes the address. The #地址# inside the
  // inserted title is not filled again, and #宽# stays as written.
  EXPECT_EQ(FillSiteAddressLine(u"#标题#、#地址#、#宽#", u"http://a/1.png", u"t|#地址#"),
            u"t|#地址#、http://a/1.png、#宽#");
  // Only the 《…》 part is removed; the blank before it stays, and a text without one comes back
  // unchanged.
  EXPECT_EQ(WithoutBracketedPart(u"(2:1) 《http://a/》第1层1个地址[1]。已采集 3 张图片"),
            u"(2:1) 第1层1个地址[1]。已采集 3 张图片");
  EXPECT_EQ(WithoutBracketedPart(u"已采集 3 张图片"), u"已采集 3 张图片");
  // Addresses are split at "|" and at line breaks and then trimmed, including the full-width
  // blank. Empty entries are dropped.
  EXPECT_EQ(SplitStartAddresses(u" http://a/ |\r\n\r\nhttp://b/|　"),
            (std::vector<std::u16string>{u"http://a/", u"http://b/"}));
  // Both cases give the argument plus one.
  EXPECT_EQ(CrawlDepth(-1), 0);
  EXPECT_EQ(CrawlDepth(2), 3);
  // A wait text that names seconds overrides the number passed in, while "无" with 0 gives 0.
  EXPECT_EQ(BrowserWaitSeconds(5, u"等待10秒"), 10);
  EXPECT_EQ(BrowserWaitSeconds(0, u"无"), 0);
  // A file address is not read; the result is empty.
  EXPECT_TRUE(FetchSitePage(u"file:///etc/hostname", {}, nullptr).empty());
}

TEST(SitePageFetch, ProxyHintsAreNoProxyAndAGivenProxyIsUsed) {
  EnsureQtApp();
  LoopbackServer server;
  // The page holds "页", and each case looks for it in the text it reads back.
  server.server().Get("/p.html", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<p>页</p>", "text/html; charset=utf-8");
  });
  server.start();
  const std::u16string address = U(server.url("/p.html"));
  struct Case {
    const char* name;
    const char16_t* proxy;
    bool read;
  } cases[] = {
      {"none", u"", true},
      {"the word 无", u"无", true},
      {"a hint item", u"代理IP:端口,用户,密码", true},
      {"a proxy that refuses", u"127.0.0.1:1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty proxy, the word 无 and the hint item all read the page directly. Port 1 on loopback
    // refuses connections, so that case reads nothing, which shows a real proxy text is used.
    std::u16string page = FetchSitePage(address, PageReadChoice{c.proxy, 0, u"无"}, nullptr);
    EXPECT_EQ(page.find(u"页") != std::u16string::npos, c.read);
  }
}

TEST(SitePageReader, PagesComeInLayerOrderAndAStopEndsTheWait) {
  EnsureQtApp();
  LoopbackServer server;
  // Early pages are slow, late ones fast: they are read side by side, taken in order.
  server.server().Get(R"(/(\d+)\.html)", [](const httplib::Request& req, httplib::Response& res) {
    // n is the page number taken from the path; page 99 sleeps five seconds so the stop case has a
    // long wait.
    const int n = std::stoi(req.matches[1]);
    if (n == 99) std::this_thread::sleep_for(std::chrono::seconds(5));
    // Pages 0 to 3 wait 40, 30, 20 and 10 ms and later pages not at all, so later pages finish
    // first. Take must still hand them out by index.
    std::this_thread::sleep_for(std::chrono::milliseconds(n < 4 ? 40 - 10 * n : 0));
    res.set_content("<p>" + std::to_string(n) + "</p>", "text/html; charset=utf-8");
  });
  server.start();
  std::vector<std::u16string> addresses;
  for (int n = 0; n < 30; ++n)
    addresses.push_back(U(server.url("/" + std::to_string(n) + ".html")));
  std::atomic<int> stop{0};
  {
    CrawlLayer layer;
    // Add returns true for each new address; all 30 here are distinct.
    for (const std::u16string& address : addresses) ASSERT_TRUE(layer.Add(address));
    SitePageReader reader(
        std::move(layer),
        [] {
          return PageReadChoice{u"", 0, u"无"};
        },
        stop);
    ASSERT_EQ(reader.Count(), 30u);
    for (size_t k = 0; k < reader.Count(); ++k) {
      std::u16string address, text, failure;
      reader.Take(k, address, text, failure);
      EXPECT_EQ(address, addresses[k]);
      // Each text must hold its own number, so a page returned at the wrong index fails.
      EXPECT_NE(text.find(u"<p>" + DecimalText(static_cast<int>(k)) + u"</p>"),
                std::u16string::npos)
          << k;
    }
  }
  // A page that takes long: a stop during the wait ends it (and the transfer) at once.
  const auto start = std::chrono::steady_clock::now();
  {
    CrawlLayer layer;
    ASSERT_TRUE(layer.Add(U(server.url("/99.html"))));
    SitePageReader reader(
        std::move(layer),
        [] {
          return PageReadChoice{u"", 0, u"无"};
        },
        stop);
    // The timer fires 100 ms in, while Take is waiting on the slow page, so the stop only lands if
    // that wait dispatches messages.
    QTimer::singleShot(100, [&] { stop = 1; });
    std::u16string address, text, failure;
    reader.Take(0, address, text, failure);
    // A take cut short by the stop leaves the text empty.
    EXPECT_TRUE(text.empty());
  }
  // The clock starts after the first block, so under four seconds shows the stop ended the wait
  // well before the page's five-second sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

}  // namespace
