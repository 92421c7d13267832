#include "web/web_access.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "foundation/encodings.h"
#include "foundation/file_helpers.h"
#include "support/deadline.h"
#include "support/gzip.h"
#include "support/hostile_routes.h"
#include "support/http_server.h"
#include "support/qt_app.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/tls_server.h"

namespace {

std::string Str(const ByteBuffer& b) { return std::string(b.begin(), b.end()); }

// The server answers one request per connection with "Connection: close", so that stopping it
// never waits for an idle kept-alive connection. (A zero keep-alive time-out would do that too, but
// it also drops a fresh connection whose request is not there within 10 ms, as under load.)
void OneRequestPerConnection(LoopbackServer& server) {
  server.server().set_keep_alive_max_count(1);
}

// What the server saw of one request.
struct Seen {
  std::string method, target, body;
  httplib::Headers headers;
  size_t count(const std::string& name) const { return headers.count(name); }
  std::string value(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "<none>" : it->second;
  }
};

// Runs the work on a thread of its own: the worker path of the request core, whichever thread of
// the test program has become the UI thread.
template <typename Work>
void OnWorker(Work work) {
  std::thread worker(work);
  worker.join();
}

class WebAccessTest : public ::testing::Test {
 protected:
  WebAccessTest() {
    OneRequestPerConnection(http);
    auto echo = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard guard(lock);
      seen.push_back({req.method, req.target, req.body, req.headers});
      res.set_content("echo", "application/octet-stream");
    };
    http.server().Get("/echo", echo);
    http.server().Post("/echo", echo);
  }
  // The server's handlers write to the members below: it stops, and its workers end, first.
  ~WebAccessTest() override { http.stop(); }
  Seen Last() {
    std::lock_guard guard(lock);
    return seen.empty() ? Seen{} : seen.back();
  }
  // A GET with every optional argument at its usual value.
  ByteBuffer Fetch(const std::string& url, const std::u16string& referer = u"",
                   const std::u16string& userAgent = u"", const std::u16string& extra = u"",
                   const std::u16string& proxy = u"", const std::u16string& contentType = u"") {
    return web.FetchPageBytes(U(url), nullptr, 5000, u"", proxy, referer, contentType, userAgent,
                              extra, nullptr, nullptr, 0);
  }

  LoopbackServer http;
  rg_DorvaneWangYeFangWenLei web;
  std::mutex lock;
  std::vector<Seen> seen;
};

TEST_F(WebAccessTest, AddressFixUp) {
  http.start();
  const std::string hostPort = "127.0.0.1:" + std::to_string(http.port());
  struct Case {
    std::string given, current;
  } cases[] = {
      {"//" + hostPort + "/echo", "https://" + hostPort + "/echo"},
      {hostPort + "/echo#part", "http://" + hostPort + "/echo"},
      {"HTTP://" + hostPort + "/echo", "HTTP://" + hostPort + "/echo"},
      {hostPort + "/echo?u=http://x", hostPort + "/echo?u=http://x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    Fetch(c.given);
    EXPECT_EQ(web.CurrentUrl(), U(c.current));
  }
  // Without a scheme the transfer takes http, and the query's "://" is no host.
  EXPECT_EQ(Str(Fetch(hostPort + "/echo?u=http://x/图")), "echo");
  EXPECT_EQ(Last().target, "/echo?u=http://x/%E5%9B%BE");
  // The fragment is neither sent nor part of the default referer.
  EXPECT_EQ(Str(Fetch(hostPort + "/echo#part")), "echo");
  EXPECT_EQ(Last().target, "/echo");
  EXPECT_EQ(Last().value("Referer"), "http://" + hostPort + "/echo");
}

TEST_F(WebAccessTest, HeaderConventions) {
  http.start();
  const std::string url = http.url("/echo");
  const std::string agent = TextToUtf8(DefaultUserAgent());

  Fetch(url);
  EXPECT_EQ(Last().value("User-Agent"), agent);
  EXPECT_EQ(Last().value("Referer"), url);
  EXPECT_EQ(Last().count("Content-Type"), 0u);

  Fetch(url, u"-1", u"-1");
  EXPECT_EQ(Last().count("User-Agent"), 0u);
  EXPECT_EQ(Last().count("Referer"), 0u);

  Fetch(url, u"http://from.page/", u"MyAgent", u"", u"", u"text/plain");
  EXPECT_EQ(Last().value("User-Agent"), "MyAgent");
  EXPECT_EQ(Last().value("Referer"), "http://from.page/");
  EXPECT_EQ(Last().value("Content-Type"), "text/plain");

  // The caller's own lines come first and keep the defaults out, when written with the blank.
  Fetch(url, u"", u"", u"user-agent: Mine\r\n  X-Extra: 1  \r\n\r\nreferer: http://r/", u"",
        u"text/plain");
  EXPECT_EQ(Last().count("User-Agent"), 1u);
  EXPECT_EQ(Last().value("User-Agent"), "Mine");
  EXPECT_EQ(Last().value("X-Extra"), "1");
  EXPECT_EQ(Last().value("Referer"), "http://r/");
  // Lines lose blanks and U+3000 at their ends; a no-break space is part of the value.
  Fetch(url, u"-1", u"-1", u"\u3000X-Wide: 2\u3000\r\nX-Nbsp: a\u00A0");
  EXPECT_EQ(Last().value("X-Wide"), "2");
  EXPECT_EQ(Last().value("X-Nbsp"), "a\xC2\xA0");
  Fetch(url, u"", u"", u"User-Agent:Mine\r\ncontent-type: a/b", u"", u"text/plain");
  EXPECT_EQ(Last().count("User-Agent"), 2u);
  EXPECT_EQ(Last().value("Content-Type"), "a/b");
  EXPECT_EQ(Last().count("Content-Type"), 1u);

  // Outside text with line breaks stays within its own header.
  Fetch(url, u"http://r/\r\nX-Injected: 1");
  EXPECT_EQ(Last().count("X-Injected"), 0u);
  EXPECT_EQ(Last().value("Referer"), "http://r/X-Injected: 1");
  Fetch(url + "?a=1\r\nX-Injected: 2");
  EXPECT_EQ(Last().count("X-Injected"), 0u);
  EXPECT_EQ(Last().target, "/echo?a=1%0D%0AX-Injected:%202");
}

TEST_F(WebAccessTest, CookiesGoOutAndComeBackJoined) {
  http.server().Get("/cookies", [this](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard guard(lock);
      seen.push_back({req.method, req.target, req.body, req.headers});
    }
    res.headers.emplace("Set-Cookie", "a=1; Path=/");
    res.headers.emplace("Set-Cookie", "b=2");
    res.set_content("c", "text/plain");
  });
  http.start();
  EXPECT_EQ(Str(web.FetchPageBytes(U(http.url("/cookies")), nullptr, 5000, u"sid=7; lang=zh", u"",
                                   u"", u"", u"", u"", nullptr, nullptr, 0)),
            "c");
  EXPECT_EQ(Last().value("Cookie"), "sid=7; lang=zh");
  EXPECT_EQ(web.ReceivedCookies(), u"a=1; Path=/; b=2");
  Fetch(http.url("/echo"));
  EXPECT_EQ(web.ReceivedCookies(), u"");
}

TEST_F(WebAccessTest, PostTextAndPostData) {
  http.start();
  EXPECT_EQ(PostTextToBytes(nullptr), nullptr);
  std::u16string empty, text = u"q=图";
  ASSERT_NE(PostTextToBytes(&empty), nullptr);
  EXPECT_TRUE(PostTextToBytes(&empty)->empty());
  EXPECT_EQ(*PostTextToBytes(&text), TextToAnsiBytes(u"q=图"));

  EXPECT_EQ(Str(web.FetchPageBytes(U(http.url("/echo")), &text, 5000, u"", u"", u"", u"", u"", u"",
                                   nullptr, nullptr, 0)),
            "echo");
  EXPECT_EQ(Last().method, "POST");
  EXPECT_EQ(Last().body, TextToAnsi(u"q=图"));
  EXPECT_EQ(Str(web.FetchPageBytes(U(http.url("/echo")), &empty, 5000, u"", u"", u"", u"", u"", u"",
                                   nullptr, nullptr, 0)),
            "echo");
  EXPECT_EQ(Last().method, "POST");
  EXPECT_EQ(Last().body, "");

  // The post text member reads the bytes by the charset code.
  ByteBuffer utf8 = TextToUtf8Bytes(u"a=中"), ansi = TextToAnsiBytes(u"a=中");
  EXPECT_FALSE(web.VisitUrlCore(U(http.url("/echo")), &utf8, 2, 5000, u"", u"", u"", u"", u"", u"",
                                nullptr, nullptr, false, 0)
                   .empty());
  EXPECT_EQ(web.PostText(), u"a=中");
  EXPECT_FALSE(web.VisitUrlCore(U(http.url("/echo")), &ansi, 1, 5000, u"", u"", u"", u"", u"", u"",
                                nullptr, nullptr, false, 0)
                   .empty());
  EXPECT_EQ(web.PostText(), u"a=中");
  EXPECT_FALSE(web.VisitUrlCore(U(http.url("/echo")), nullptr, 1, 5000, u"", u"", u"", u"", u"",
                                u"", nullptr, nullptr, false, 0)
                   .empty());
  EXPECT_EQ(web.PostText(), u"");
}

TEST_F(WebAccessTest, RetriesWhileTheBodyIsEmpty) {
  std::atomic<int> hits{0}, emptyAnswers{0};
  http.server().Get("/flaky", [&](const httplib::Request&, httplib::Response& res) {
    if (++hits <= emptyAnswers) return;  // 200 without a body
    res.set_content("body", "text/plain");
  });
  http.start();
  struct Case {
    int retries, emptyFirst, expectHits;
    std::string expectBody;
  } cases[] = {{0, 1, 1, ""},     {-1, 0, 0, ""}, {1, 1, 2, "body"},
               {3, 1, 2, "body"}, {2, 5, 3, ""},  {INT32_MAX, 1, 2, "body"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.retries << " retries, " << c.emptyFirst << " empty first");
    hits = 0;
    emptyAnswers = c.emptyFirst;
    ByteBuffer body = web.FetchPageBytes(U(http.url("/flaky")), nullptr, 5000, u"", u"", u"", u"",
                                         u"", u"", nullptr, nullptr, c.retries);
    EXPECT_EQ(Str(body), c.expectBody);
    EXPECT_EQ(hits, c.expectHits);
  }
}

TEST_F(WebAccessTest, CharsetCodesDecodeTheBody) {
  const std::string gbk = ReadFixture("web_access/gbk_page.html");
  const std::string bom = ReadFixture("web_access/utf8_bom.html");
  http.server().Get("/gbk", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(gbk, "application/octet-stream");
  });
  http.server().Get("/bom", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(bom, "application/octet-stream");
  });
  http.server().Get("/odd", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content("<meta charset=\"x-no-such\">\xE4\xB8\xAD", "application/octet-stream");
  });
  http.server().Get("/utf16-claim", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content("<meta charset=\"utf-16\"><p>plain \xE4\xB8\xAD</p>",
                    "application/octet-stream");
  });
  http.start();

  std::u16string charset;
  ByteBuffer raw;
  std::u16string page =
      web.FetchPageText(U(http.url("/gbk")), nullptr, u"", u"", u"", u"", u"", u"", &charset, &raw);
  EXPECT_EQ(charset, u"gb2312");  // as the page declares it
  EXPECT_NE(page.find(u"<title>图片采集</title>"), std::u16string::npos);
  EXPECT_EQ(Str(raw), gbk);

  // A byte-order mark is not part of the text.
  page = web.FetchPageText(U(http.url("/bom")), nullptr, u"", u"", u"", u"", u"", u"", &charset,
                           nullptr);
  EXPECT_EQ(charset, u"UTF-8");
  EXPECT_EQ(page, u"<html><body>带标记的页面</body></html>");

  // Raw bytes: no conversion, and the charset out is left alone.
  charset = u"untouched";
  EXPECT_EQ(Str(web.FetchPageBytes(U(http.url("/gbk")), nullptr, 5000, u"", u"", u"", u"", u"", u"",
                                   &charset, nullptr, 0)),
            gbk);
  EXPECT_EQ(charset, u"untouched");

  // A named code converts by its name.
  ByteBuffer asGbk = web.VisitUrlCore(U(http.url("/gbk")), nullptr, 4, 5000, u"", u"", u"", u"",
                                      u"", u"", &charset, nullptr, false, 0);
  EXPECT_EQ(charset, u"GBK");
  EXPECT_NE(Utf16BytesToText(asGbk).find(u"中文页面"), std::u16string::npos);

  // A charset without a converter still gives text, by what the bytes look like.
  page = web.FetchPageText(U(http.url("/odd")), nullptr, u"", u"", u"", u"", u"", u"", &charset,
                           nullptr);
  EXPECT_EQ(page, u"<meta charset=\"x-no-such\">中");

  // A code outside the table reports its own name (none) while the body decodes by its bytes.
  charset = u"old";
  ByteBuffer odd = web.VisitUrlCore(U(http.url("/odd")), nullptr, 9, 5000, u"", u"", u"", u"", u"",
                                    u"", &charset, nullptr, false, 0);
  EXPECT_EQ(charset, u"");
  EXPECT_EQ(Utf16BytesToText(odd), u"<meta charset=\"x-no-such\">中");

  // A page that declares UTF-16 in single bytes is read by what its bytes are.
  page = web.FetchPageText(U(http.url("/utf16-claim")), nullptr, u"", u"", u"", u"", u"", u"",
                           &charset, nullptr);
  EXPECT_EQ(page, u"<meta charset=\"utf-16\"><p>plain 中</p>");
  EXPECT_EQ(charset, u"UTF-8");
}

TEST(WebAccessCharsetTest, CharsetNamesByCode) {
  const std::pair<int, std::u16string> cases[] = {
      {-1, u""},          {0, u""},           {1, u"GB2312"},  {2, u"UTF-8"},
      {3, u"UTF-16"},     {4, u"GBK"},        {5, u"GB18030"}, {6, u"BIG5"},
      {7, u"BIG5-HKSCS"}, {8, u"BIG5-HKSCS"}, {9, u""},        {INT32_MIN, u""}};
  for (const auto& [code, name] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(CharsetNameOf(code), name);
  }
  EXPECT_EQ(DefaultUserAgent(),
            u"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
            u"Chrome/106.0.0.0 Safari/537.36 Edg/106.0.1370.52");
}

TEST_F(WebAccessTest, PageRedirectsStopAtDepthFiveAndResendThePost) {
  std::atomic<int> hits[8] = {};
  std::string lastMethod;
  auto page = [&](const httplib::Request& req, httplib::Response& res) {
    int n = std::stoi(req.matches[1]);
    ++hits[n];
    std::lock_guard guard(lock);
    lastMethod = req.method;
    res.set_content("<html><head><meta http-equiv=\"refresh\" content=\"0;url=/r" +
                        std::to_string(n + 1) + "\"></head><body>page " + std::to_string(n) +
                        "</body></html>",
                    "text/html");
  };
  http.server().Get(R"(/r(\d))", page);
  http.server().Post(R"(/r(\d))", page);
  http.start();
  std::u16string text = web.FetchPageText(U(http.url("/r0")), nullptr, u"", u"", u"", u"", u"", u"",
                                          nullptr, nullptr);
  EXPECT_NE(text.find(u"page 5"), std::u16string::npos);
  EXPECT_EQ(hits[5], 1);
  EXPECT_EQ(hits[6], 0);
  EXPECT_EQ(web.CurrentUrl(), U(http.url("/r5")));

  std::u16string post = u"x=1";
  EXPECT_NE(
      web.FetchPageText(U(http.url("/r2")), &post, u"", u"", u"", u"", u"", u"", nullptr, nullptr)
          .find(u"page 7"),
      std::u16string::npos);
  EXPECT_EQ(hits[7], 1);
  EXPECT_EQ(lastMethod, "POST");

  // Bytes never follow page redirects.
  EXPECT_NE(Str(Fetch(http.url("/r0"))).find("page 0"), std::string::npos);
}

TEST_F(WebAccessTest, RedirectsToLocalFilesAreRefused) {
  http.server().Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("file:///etc/passwd");
  });
  http.server().Get("/meta-file", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<head><meta http-equiv=refresh content=\"0;url=file:///etc/passwd\"></head>",
                    "text/html");
  });
  http.start();
  EXPECT_TRUE(Fetch(http.url("/to-file")).empty());
  EXPECT_TRUE(Fetch("file:///etc/passwd").empty());
  std::u16string text = web.FetchPageText(U(http.url("/meta-file")), nullptr, u"", u"", u"", u"",
                                          u"", u"", nullptr, nullptr);
  EXPECT_EQ(text, u"");
  EXPECT_EQ(web.CurrentUrl(), u"file:///etc/passwd");
}

TEST_F(WebAccessTest, FileNamesFromHeaders) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    std::u16string expected;
  } cases[] = {
      {"double quotes",
       {{"Content-Disposition", "attachment; filename=\"my photo.jpg\""}},
       u"my photo.jpg"},
      {"single quotes, any case",
       {{"content-disposition", "attachment; FILENAME='single.png'"}},
       u"single.png"},
      {"unquoted", {{"Content-Disposition", "attachment; filename=plain.zip"}}, u""},
      {"location after unquoted",
       {{"Content-Disposition", "attachment; filename=plain.zip"},
        {"Location", "/files/%E5%9B%BE%E7%89%87.jpg?v=2"}},
       u"图片.jpg？v=2"},
      // Only the headers themselves count, not a value or another header that mentions them.
      {"content-location", {{"Content-Location", "/a/b/from-content-location.gif"}}, u""},
      {"disposition in a value",
       {{"X-Note", "Content-Disposition: attachment; filename=\"evil.exe\""}},
       u""},
      {"location in a value", {{"X-Note", "see Location: /x/evil.exe"}}, u""},
      // Hostile names stay one name inside the save folder.
      {"relative path",
       {{"Content-Disposition", "attachment; filename=\"../../etc/passwd\""}},
       u"..／..／etc／passwd"},
      {"absolute path",
       {{"Content-Disposition", "attachment; filename=\"/etc/cron.d/job\""}},
       u"／etc／cron.d／job"},
      {"dot-dot name", {{"Content-Disposition", "attachment; filename=\"..\""}}, u"．．"},
      {"encoded slashes in location", {{"Location", "/x/..%2F..%2F.bashrc"}}, u"..／..／.bashrc"},
      {"encoded dots in location", {{"Location", "/x/%2E%2E"}}, u"．．"},
  };
  size_t index = 0;
  http.server().Get("/named", [&](const httplib::Request&, httplib::Response& res) {
    for (const auto& [name, value] : cases[index].headers) res.headers.emplace(name, value);
    res.set_content("file", "application/octet-stream");
  });
  http.server().Get("/hop", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/dl/real%20name.bin");
  });
  http.server().Get("/dl/real name.bin", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("file", "application/octet-stream");
  });
  // A response in the middle of the chain names nothing.
  http.server().Get("/hop-named", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Disposition", "attachment; filename=\"middle.exe\"");
    res.set_redirect("/dl/real%20name.bin");
  });
  http.start();

  Fetch(http.url("/named"));
  EXPECT_EQ(web.HeaderFileName(), u"");  // flag off: nothing taken
  web.SetTakeHeaderFileName(true);
  for (index = 0; index < std::size(cases); ++index) {
    SCOPED_TRACE(cases[index].name);
    EXPECT_EQ(Str(Fetch(http.url("/named"))), "file");
    EXPECT_EQ(web.HeaderFileName(), cases[index].expected);
  }
  // An HTTP redirect's Location names the file the chain ends at.
  EXPECT_EQ(Str(Fetch(http.url("/hop"))), "file");
  EXPECT_EQ(web.HeaderFileName(), u"real name.bin");
  EXPECT_EQ(Str(Fetch(http.url("/hop-named"))), "file");
  EXPECT_EQ(web.HeaderFileName(), u"real name.bin");
}

TEST_F(WebAccessTest, ProxyArgument) {
  LoopbackServer proxy;
  OneRequestPerConnection(proxy);
  std::vector<std::string> auths;
  proxy.server().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard guard(lock);
    auths.push_back(req.get_header_value("Proxy-Authorization"));
    res.set_content("proxied", "text/plain");
  });
  http.start();
  proxy.start();
  const std::u16string address = U("127.0.0.1:" + std::to_string(proxy.port()));
  const std::string url = http.url("/echo");

  EXPECT_EQ(Str(Fetch(url, u"", u"", u"", address + u",user,pass")), "proxied");
  EXPECT_EQ(auths.back(), "Basic dXNlcjpwYXNz");  // user:pass
  // An empty user keeps its place: the password stays the password.
  EXPECT_EQ(Str(Fetch(url, u"", u"", u"", u" http://" + address + u" , , pass ")), "proxied");
  EXPECT_EQ(auths.back(), "Basic OnBhc3M=");  // :pass
  EXPECT_EQ(Str(Fetch(url, u"", u"", u"", address)), "proxied");
  EXPECT_EQ(auths.back(), "");

  // "IE" takes the desktop's proxy from the environment; without one there is none.
  {
    ScopedEnv https("https_proxy", std::nullopt), httpsUpper("HTTPS_PROXY", std::nullopt);
    ScopedEnv httpProxy("http_proxy", "http://" + TextToUtf8(address));
    EXPECT_EQ(Str(Fetch(url, u"", u"", u"", u"IE")), "proxied");
    EXPECT_EQ(Str(Fetch(url)), "echo");  // an empty proxy ignores the environment
  }
  {
    ScopedEnv a("https_proxy", std::nullopt), b("HTTPS_PROXY", std::nullopt),
        c("http_proxy", std::nullopt), d("HTTP_PROXY", std::nullopt), e("all_proxy", std::nullopt),
        f("ALL_PROXY", std::nullopt);
    EXPECT_EQ(Str(Fetch(url, u"", u"", u"", u"IE")), "echo");
  }
}

TEST_F(WebAccessTest, TimeOutsAndBrokenAnswersAreEmpty) {
  // The slow answer comes only after the test has given up on it; the time-out is generous so that
  // both attempts reach the server also on a loaded machine.
  std::atomic<int> slowHits{0};
  std::atomic<bool> released{false};
  http.server().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    ++slowHits;
    for (int i = 0; i < 500 && !released; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    res.set_content("late", "text/plain");
  });
  http.server().Get("/cut", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(5000, "application/octet-stream",
                             [](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset > 0) return false;
                               sink.write("partial", 7);
                               return true;
                             });
  });
  http.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("no such page", "text/html");
  });
  http.start();
  EXPECT_TRUE(web.FetchPageBytes(U(http.url("/slow")), nullptr, 500, u"", u"", u"", u"", u"", u"",
                                 nullptr, nullptr, 1)
                  .empty());
  // The server may start the second handler only after the client has left.
  for (int i = 0; i < 500 && slowHits < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  released = true;
  EXPECT_EQ(slowHits, 2);
  EXPECT_TRUE(Fetch(http.url("/cut")).empty());
  // An error status is still an answer.
  EXPECT_EQ(web.FetchPageText(U(http.url("/missing")), nullptr, u"", u"", u"", u"", u"", u"",
                              nullptr, nullptr),
            u"no such page");
  http.stop();
  EXPECT_TRUE(Fetch(http.url("/echo")).empty());
}

// On the UI thread each attempt runs on a request thread while messages are dispatched: a
// handler may start a request of its own, which returns before the outer one does.
TEST_F(WebAccessTest, UiThreadRequestsPumpMessagesAndNest) {
  EnsureQtApp();
  ASSERT_TRUE(QThread::currentThread() == QCoreApplication::instance()->thread());
  // The outer answer waits for the inner request, which only a handler dispatched during the
  // outer wait can send, and comes while the inner one is still pending: however the threads are
  // scheduled, the outer transfer cannot end before the wait dispatches, and it ends first.
  std::atomic<bool> innerAsked{false};
  http.server().Get("/inner", [&](const httplib::Request&, httplib::Response& res) {
    innerAsked = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    res.set_content("inner", "text/plain");
  });
  http.server().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    for (int i = 0; i < 1000 && !innerAsked; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    res.set_content(std::string(300000, 'b'), "application/octet-stream");
  });
  http.start();

  std::vector<std::string> order;
  std::string innerBody, sameObjectBody;
  QTimer::singleShot(0, [&] {
    rg_DorvaneWangYeFangWenLei other;
    innerBody = Str(other.FetchPageBytes(U(http.url("/inner")), nullptr, 5000, u"", u"", u"", u"",
                                         u"", u"", nullptr, nullptr, 0));
    order.push_back("inner");
    // The same object, re-entered from a handler: its own attempt runs beside the first.
    sameObjectBody = Str(Fetch(http.url("/echo")));
    order.push_back("same object");
  });
  int64_t progressed = 0;
  bool progressOffUiThread = false;
  web.EnableTransferProgress(true);
  web.SetTransferProgressHandler([&](int64_t dl, int64_t, int64_t, int64_t) {
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
      progressOffUiThread = true;
    progressed = std::max(progressed, dl);
  });
  ByteBuffer outer = Fetch(http.url("/big"));
  order.push_back("outer");
  QCoreApplication::processEvents();

  EXPECT_EQ(outer.size(), 300000u);
  EXPECT_EQ(web.LastResponse().body.size(), 300000u);
  EXPECT_EQ(innerBody, "inner");
  EXPECT_EQ(sameObjectBody, "echo");
  EXPECT_EQ(order, (std::vector<std::string>{"inner", "same object", "outer"}));
  EXPECT_GT(progressed, 0);
  EXPECT_FALSE(progressOffUiThread);
}

// A body over its bound, a stop and an endless answer end a request at once: another attempt would
// meet the same, so none is made.
TEST_F(WebAccessTest, BoundsAndStopsEndARequestWithoutRetries) {
  HostileRoutes hostile(http.server());
  http.start();
  for (const char* path : {"/gzip-bomb", "/endless", "/announce-huge"}) {
    SCOPED_TRACE(path);
    WebRequest request;
    request.url = U(http.url(path));
    request.retries = 2;
    request.maxBodyBytes = 1 << 20;
    ByteBuffer body{1};
    WebOutcome outcome;
    test_support::MustFinishWithin(std::chrono::seconds(60), path,
                                   [&] { body = web.Visit(request, &outcome); });
    EXPECT_TRUE(body.empty());
    EXPECT_TRUE(outcome.tooLarge);
    EXPECT_FALSE(outcome.Succeeded());
    EXPECT_EQ(DescribeOutcome(outcome), u"too large");
    EXPECT_EQ(web.LastOutcome().tooLarge, true);
    EXPECT_EQ(hostile.requests(path), 1);
  }

  // One byte a second, stopped after about one: the call returns soon after, on a worker.
  std::atomic<int> stop{0};
  WebRequest request;
  request.url = U(http.url("/trickle"));
  request.retries = 3;
  request.maxBodyBytes = 0;
  request.stopFlag = &stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    stop = 1;
  });
  const auto started = std::chrono::steady_clock::now();
  WebOutcome outcome;
  test_support::MustFinishWithin(std::chrono::seconds(60), "a stopped trickle",
                                 [&] { EXPECT_TRUE(web.Visit(request, &outcome).empty()); });
  const auto elapsed = std::chrono::steady_clock::now() - started;
  stopper.join();
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(DescribeOutcome(outcome), u"stopped");
  EXPECT_EQ(hostile.requests("/trickle"), 1);
  EXPECT_LT(elapsed, std::chrono::seconds(10));  // a wide bound: "about a second" after the stop
}

// The stop button is clicked while the UI thread waits for a request: the click, dispatched inside
// the wait, reaches the transfer on the request thread.
TEST_F(WebAccessTest, AStopClickedDuringAUiThreadWaitEndsTheRequest) {
  EnsureQtApp();
  ASSERT_TRUE(QThread::currentThread() == QCoreApplication::instance()->thread());
  HostileRoutes hostile(http.server());
  http.start();
  std::atomic<int> stop{0};
  QTimer::singleShot(1000, [&] { stop = 1; });
  WebRequest request;
  request.url = U(http.url("/trickle"));
  request.retries = 3;
  request.maxBodyBytes = 0;
  request.stopFlag = &stop;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(web.Visit(request).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_TRUE(web.LastOutcome().stopped);
  EXPECT_TRUE(web.LastResponse().stopped);
  EXPECT_EQ(hostile.requests("/trickle"), 1);
}

// The calls of fixed signature bound pages and files by the page limit.
TEST_F(WebAccessTest, PageCallsAreBoundedByThePageLimit) {
  std::atomic<int> hits{0};
  http.server().Get(R"(/sized/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    ++hits;
    res.set_content(std::string(std::stoul(req.matches[1].str()), 'a'), "text/plain");
  });
  http.start();
  auto url = [&](int64_t size) { return U(http.url("/sized/" + std::to_string(size))); };
  EXPECT_EQ(web.FetchPageBytes(url(kPageBodyLimit), nullptr, 30000, u"", u"", u"", u"", u"", u"",
                               nullptr, nullptr, 2)
                .size(),
            static_cast<size_t>(kPageBodyLimit));
  hits = 0;
  EXPECT_TRUE(web.FetchPageBytes(url(kPageBodyLimit + 1), nullptr, 30000, u"", u"", u"", u"", u"",
                                 u"", nullptr, nullptr, 2)
                  .empty());
  EXPECT_TRUE(web.LastOutcome().tooLarge);
  EXPECT_EQ(web.FetchPageText(url(kPageBodyLimit + 1), nullptr, u"", u"", u"", u"", u"", u"",
                              nullptr, nullptr),
            u"");
  EXPECT_TRUE(web.LastOutcome().tooLarge);
  EXPECT_EQ(hits, 2);  // one attempt each
}

// A body file: the call returns no bytes and tells the size written; a broken transfer leaves
// neither the file nor its temporary one, whatever the attempts.
TEST_F(WebAccessTest, BodyFilesAreWrittenWholeOrNotAtAll) {
  TempDir dir;
  std::atomic<int> cutHits{0};
  const std::string content(2 << 20, 'z');
  http.server().Get("/file", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(content, "text/html");
  });
  http.server().Get("/cut", [&](const httplib::Request&, httplib::Response& res) {
    ++cutHits;
    res.set_content_provider(100000, "application/zip",
                             [](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset > 0) return false;  // close the connection mid-body
                               sink.write(std::string(1000, 'x').data(), 1000);
                               return true;
                             });
  });
  http.start();
  std::u16string charset = u"untouched";
  ByteBuffer raw{1, 2};
  WebRequest request;
  request.url = U(http.url("/file"));
  request.charsetCode = kCharsetDetect;  // a file is not a page: no conversion
  request.followPageRedirects = true;
  request.maxBodyBytes = 0;
  request.bodyFile = dir.text() + u"/got.bin";
  request.charsetNameOut = &charset;
  request.rawBodyOut = &raw;
  WebOutcome outcome;
  OnWorker([&] { EXPECT_TRUE(web.Visit(request, &outcome).empty()); });
  EXPECT_TRUE(outcome.Succeeded()) << TextToUtf8(outcome.errorText);
  EXPECT_EQ(outcome.bodyBytes, static_cast<int64_t>(content.size()));
  EXPECT_EQ(dir.read("got.bin"), content);
  EXPECT_EQ(charset, u"untouched");
  EXPECT_TRUE(raw.empty());

  request.url = U(http.url("/cut"));
  request.bodyFile = dir.text() + u"/cut.bin";
  request.retries = 1;
  OnWorker([&] { EXPECT_TRUE(web.Visit(request, &outcome).empty()); });
  EXPECT_EQ(cutHits, 2);
  EXPECT_FALSE(outcome.Succeeded());
  EXPECT_EQ(outcome.bodyBytes, 0);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"got.bin"});

  dir.write("a-file", "x");
  request.url = U(http.url("/file"));
  request.bodyFile = dir.text() + u"/a-file/inside.bin";
  OnWorker([&] { EXPECT_TRUE(web.Visit(request, &outcome).empty()); });
  EXPECT_NE(DescribeOutcome(outcome).find(u"cannot create a file in"), std::u16string::npos);

  // A link planted at the file's name is replaced by the body; the file it named stays.
  TempDir outside;
  outside.write("victim", "precious");
  std::filesystem::create_symlink(outside.path() / "victim", dir.path() / "linked.bin");
  request.bodyFile = dir.text() + u"/linked.bin";
  OnWorker([&] { EXPECT_TRUE(web.Visit(request, &outcome).empty()); });
  EXPECT_TRUE(outcome.Succeeded()) << TextToUtf8(outcome.errorText);
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "linked.bin"));
  EXPECT_EQ(dir.read("linked.bin"), content);
  EXPECT_EQ(outside.read("victim"), "precious");
}

// A text file that a server compresses: the file on the disk is the text, and the progress that
// the caller sees counts the same bytes as the outcome, so that a size test of the two agrees.
// Asked for the body as stored, a server that negotiates sends it plain with its length; one that
// compresses anyway is decoded all the same.
TEST_F(WebAccessTest, ACompressedFileIsSavedDecodedAndItsProgressCountsTheSavedBytes) {
  TempDir dir;
  std::string text;
  for (int i = 0; text.size() < (1u << 20); ++i) text += "row," + std::to_string(i) + ",value\n";
  const std::string packed = GzipOf(text);
  ASSERT_LT(packed.size(), text.size() / 4);
  std::mutex asked;
  std::string acceptEncoding;
  auto answer = [&](bool always) {
    return [&, always](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard guard(asked);
        acceptEncoding = req.get_header_value("Accept-Encoding");
      }
      if (always || req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(packed, "text/csv");
      } else {
        res.set_content(text, "text/csv");
      }
    };
  };
  http.server().Get("/negotiated.csv", answer(false));
  http.server().Get("/always.csv", answer(true));
  http.start();
  const int64_t size = static_cast<int64_t>(text.size());
  struct Case {
    const char* name;
    std::u16string acceptEncoding;
    const char* path;
    const char* asked;
    int64_t announced;  // the total of the last progress report
  } cases[] = {
      {"compressed by default", u"", "/negotiated.csv", "gzip, deflate", 0},
      {"asked as stored", kIdentityEncoding, "/negotiated.csv", "identity", size},
      {"compressed although asked as stored", kIdentityEncoding, "/always.csv", "identity", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebRequest request;
    request.url = U(http.url(c.path));
    request.maxBodyBytes = 0;
    request.acceptEncoding = c.acceptEncoding;
    request.bodyFile = dir.text() + u"/a.csv";
    WebOutcome outcome;
    int64_t received = -1, total = -1;
    OnWorker([&] {
      rg_DorvaneWangYeFangWenLei worker;
      worker.EnableTransferProgress(true);
      worker.SetTransferProgressHandler([&](int64_t dl, int64_t dlTotal, int64_t, int64_t) {
        received = dl;
        total = dlTotal;
      });
      EXPECT_TRUE(worker.Visit(request, &outcome).empty());
    });
    EXPECT_TRUE(outcome.Succeeded()) << TextToUtf8(outcome.errorText);
    EXPECT_EQ(acceptEncoding, c.asked);
    EXPECT_EQ(outcome.bodyBytes, size);
    EXPECT_EQ(received, size);
    EXPECT_EQ(total, c.announced);
    EXPECT_TRUE(dir.read("a.csv") == text);
  }
}

// Why a request came back empty is kept beside the empty body, alike on a worker and on the UI
// thread, so that a row can tell a time-out from a 404 from a refused certificate.
TEST_F(WebAccessTest, OutcomesTellFailuresApartOnBothPaths) {
  TempDir dir;
  LoopbackTlsServer tls(dir.path(), {"pictures.test"});
  ASSERT_TRUE(tls.valid());
  tls.server().set_keep_alive_max_count(1);
  tls.server().Get("/s", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secret", "text/plain");
  });
  std::atomic<bool> released{false};
  http.server().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    for (int i = 0; i < 500 && !released; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    res.set_content("late", "text/plain");
  });
  http.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("no such page", "text/html");
  });
  http.server().Get("/empty", [](const httplib::Request&, httplib::Response&) {});
  http.start();
  tls.start();
  LoopbackServer closed;
  closed.start();
  closed.stop();
  struct Case {
    const char* name;
    std::string url;
    int retries;
    int timeoutMs;
    std::u16string description;  // empty: the transfer library's own text, which must name `part`
    std::u16string part;
  } cases[] = {
      {"found", http.url("/echo"), 0, 20000, u"HTTP 200", u""},
      {"not found", http.url("/missing"), 0, 20000, u"HTTP 404", u""},
      {"empty answer", http.url("/empty"), 0, 20000, u"HTTP 200, empty body", u""},
      {"time-out", http.url("/slow"), 0, 300, u"time-out", u""},
      {"refused certificate", tls.url("/s"), 0, 20000, u"", u"certificate"},
      {"refused connection", closed.url("/x"), 0, 20000, u"", u"onnect"},
      {"no attempt", http.url("/echo"), -1, 20000, u"no request made", u""},
  };
  EnsureQtApp();
  ASSERT_TRUE(QThread::currentThread() == QCoreApplication::instance()->thread());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebRequest request;
    request.url = U(c.url);
    request.timeoutMs = c.timeoutMs;
    request.retries = c.retries;
    WebOutcome onWorker, onUi;
    OnWorker([&] { static_cast<void>(web.Visit(request, &onWorker)); });
    static_cast<void>(web.Visit(request, &onUi));
    for (const WebOutcome* outcome : {&onWorker, &onUi}) {
      SCOPED_TRACE(outcome == &onUi ? "on the UI thread" : "on a worker");
      const std::u16string text = DescribeOutcome(*outcome);
      if (c.description.empty())
        EXPECT_NE(text.find(c.part), std::u16string::npos) << TextToUtf8(text);
      else
        EXPECT_EQ(text, c.description);
    }
    EXPECT_EQ(onUi.statusCode, onWorker.statusCode);
    EXPECT_EQ(onUi.transferError, onWorker.transferError);
  }
  released = true;
}

// A header's file name is checked for dots after every trim: blanks that only the trim removes
// (U+3000, a no-break space) cannot leave "." or "..".
TEST(WebAccessFileNameTest, HeaderNamesNeverComeOutAsDotNames) {
  const std::u16string longCut = u"." + std::u16string(300, u'\u3000') + u"x";
  struct Case {
    const char* name;
    std::u16string header;
    std::u16string expected;
  } cases[] = {
      {"wide blank before a dot", u"Content-Disposition: a; filename=\"\u3000.\"", u"\uFF0E"},
      {"wide blanks around two dots", u"Content-Disposition: a; filename=\"\u3000..\u3000\"",
       u"\uFF0E\uFF0E"},
      {"no-break space before two dots", u"Content-Disposition: a; filename=\"\u00A0..\"",
       u"\uFF0E\uFF0E"},
      {"dot, blank, wide blank", u"Content-Disposition: a; filename=\". \u3000\"", u"\uFF0E"},
      {"dots apart", u"Content-Disposition: a; filename=\"\u3000. .\u3000\"", u"\uFF0E \uFF0E"},
      {"a cut that bares a dot", u"Content-Disposition: a; filename=\"" + longCut + u"\"",
       u"\uFF0E"},
      {"encoded in a Location", u"Location: /x/%E3%80%80%2E%2E", u"\uFF0E\uFF0E"},
      {"a name with a wide blank stays", u"Content-Disposition: a; filename=\"\u3000a.jpg\"",
       u"a.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string name = FileNameFromHeaderLines({u"HTTP/1.1 200 OK", c.header});
    EXPECT_EQ(name, c.expected);
    EXPECT_FALSE(IsDotName(name));
  }
}

}  // namespace
