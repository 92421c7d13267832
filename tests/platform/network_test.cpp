#include "platform/core/network.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "support/deadline.h"
#include "support/hostile_routes.h"
#include "support/http_server.h"
#include "support/qt_app.h"
#include "support/scoped_env.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"
#include "support/tls_server.h"

namespace {

std::string Str(const ByteBuffer& b) { return std::string(b.begin(), b.end()); }
ByteBuffer Bytes(const std::string& s) { return ByteBuffer(s.begin(), s.end()); }

rg_WangYeFangWenXiangYingLei Get(rg_WangLaoFangWenLei& net, const std::string& url,
                                 std::vector<std::u16string> headers = {},
                                 const std::u16string& cookies = u"",
                                 const std::u16string& proxy = u"", int timeoutMs = 10000,
                                 int maxRedirects = -1) {
  return net.NetworkRequest(U(url), kHttpGet, nullptr, headers, cookies, u"", proxy, u"", u"",
                            timeoutMs, maxRedirects);
}

// A GET with the transfer's options; no time-out unless given, so that only the options end it.
rg_WangYeFangWenXiangYingLei GetWith(rg_WangLaoFangWenLei& net, const std::string& url,
                                     const rg_TransferOptions& options, int timeoutMs = 0) {
  return net.NetworkRequest(U(url), kHttpGet, nullptr, {}, u"", u"", u"", u"", u"", timeoutMs, -1,
                            nullptr, options);
}

// The names in a folder, sorted.
std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The server answers one request per connection with "Connection: close", so that stopping it
// never waits for the clients' idle connections (5 s by default). A zero keep-alive time-out would
// also drop a fresh connection whose request is not there within 10 ms, as happens under load.
void QuickKeepAlive(LoopbackServer& server) { server.server().set_keep_alive_max_count(1); }

class NetworkTest : public ::testing::Test {
 protected:
  NetworkTest() { QuickKeepAlive(http); }
  LoopbackServer http;
  rg_WangLaoFangWenLei net;
};

TEST_F(NetworkTest, GetCarriesHeadersCookiesAndReturnsEverythingOfTheAnswer) {
  httplib::Headers seen;
  std::string seenPath;
  http.server().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    seen = req.headers;
    seenPath = req.target;
    res.set_header("Set-Cookie", "a=1; Path=/");
    res.headers.emplace("Set-Cookie", "b=2");
    res.set_header("Content-MD5", "abc");
    res.set_header("Content-Disposition", "inline; filename=\"a.gif\"");
    res.set_content("hello", "image/gif; x=1");
  });
  http.start();
  // Outside text with a line break must not add a header of its own.
  auto r = Get(net, http.url("/p?q=1"), {u"X-One: 1", u"X-Evil: a\r\nX-Injected: 1"},
               u"sid=7; k=v\r\nX-Cookie-Injected: 1");
  EXPECT_EQ(r.transferError, 0) << TextToUtf8(r.errorText);
  EXPECT_EQ(r.statusCode, 200);
  EXPECT_EQ(Str(r.body), "hello");
  EXPECT_EQ(r.contentType, u"image/gif; x=1");
  EXPECT_EQ(net.TransferContentType(), u"image/gif; x=1");
  EXPECT_EQ(r.contentMd5, u"abc");
  EXPECT_EQ(r.contentLength, 5);
  EXPECT_EQ(r.cookies, (std::vector<std::u16string>{u"a=1; Path=/", u"b=2"}));
  // Of the header lines only those that callers read are kept.
  EXPECT_EQ(r.headerLines,
            (std::vector<std::u16string>{u"HTTP/1.1 200 OK",
                                         u"Content-Disposition: inline; filename=\"a.gif\""}));
  EXPECT_EQ(seenPath, "/p?q=1");
  EXPECT_EQ(seen.find("X-One")->second, "1");
  EXPECT_EQ(seen.find("X-Evil")->second, "aX-Injected: 1");
  EXPECT_EQ(seen.count("X-Injected"), 0u);
  EXPECT_EQ(seen.count("X-Cookie-Injected"), 0u);
  EXPECT_EQ(seen.find("Cookie")->second, "sid=7; k=vX-Cookie-Injected: 1");
}

TEST_F(NetworkTest, NonAsciiAndBlanksInTheAddressGoOutPercentEncodedUtf8) {
  std::string target;
  http.server().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    target = req.target;
    res.set_content("ok", "text/plain");
  });
  http.start();
  auto r = Get(net, http.url("/图 片.jpg?k=中&x=%41"));
  EXPECT_EQ(Str(r.body), "ok");
  EXPECT_EQ(target, "/%E5%9B%BE%20%E7%89%87.jpg?k=%E4%B8%AD&x=%41");
}

TEST_F(NetworkTest, PostSendsItsBodyAlsoWhenEmptyAndHeadSendsNone) {
  std::vector<std::string> seen;
  auto record = [&](const httplib::Request& req, httplib::Response& res) {
    seen.push_back(req.method + " " + req.body + " " + req.get_header_value("Content-Length"));
    res.set_content("done", "text/plain");
  };
  http.server().Post("/", record);
  http.server().Get("/", record);
  http.start();
  ByteBuffer body = Bytes("a=1&b=2"), empty;
  const std::vector<std::u16string> none;
  auto post = net.NetworkRequest(U(http.url("/")), kHttpPost, &body, none, u"", u"", u"", u"", u"",
                                 5000, -1);
  auto postEmpty = net.NetworkRequest(U(http.url("/")), kHttpPost, &empty, none, u"", u"", u"", u"",
                                      u"", 5000, -1);
  auto head = net.NetworkRequest(U(http.url("/")), kHttpHead, nullptr, none, u"", u"", u"", u"",
                                 u"", 5000, -1);
  EXPECT_EQ(Str(post.body), "done");
  EXPECT_EQ(Str(postEmpty.body), "done");
  EXPECT_TRUE(head.body.empty());
  EXPECT_EQ(head.statusCode, 200);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "POST a=1&b=2 7");
  EXPECT_EQ(seen[1], "POST  0");
  EXPECT_EQ(seen[2].substr(0, 5), "HEAD ");
}

TEST_F(NetworkTest, MultipartPartsBuildAFormBody) {
  std::string field, fileName, fileType, fileBody;
  http.server().Post("/up", [&](const httplib::Request& req, httplib::Response& res) {
    field = req.get_file_value("key").content;
    auto file = req.get_file_value("file");
    fileName = file.filename;
    fileType = file.content_type;
    fileBody = file.content;
    res.set_content("stored", "text/plain");
  });
  http.start();
  std::vector<rg_MimePart> parts = {{u"key", Bytes("folder/a.png"), u"", u""},
                                    {u"file", Bytes("\x89PNG"), u"a.png", u"image/png"}};
  auto r = net.NetworkRequest(U(http.url("/up")), kHttpPost, nullptr, {}, u"", u"", u"", u"", u"",
                              5000, -1, &parts);
  EXPECT_EQ(Str(r.body), "stored");
  EXPECT_EQ(field, "folder/a.png");
  EXPECT_EQ(fileName, "a.png");
  EXPECT_EQ(fileType, "image/png");
  EXPECT_EQ(fileBody, "\x89PNG");
}

TEST_F(NetworkTest, EmptyAcceptEncodingTakesCompressedAnswersDecoded) {
  std::string acceptEncoding;
  http.server().Get("/z", [&](const httplib::Request& req, httplib::Response& res) {
    acceptEncoding = req.get_header_value("Accept-Encoding");
    res.set_header("Content-Encoding", "gzip");
    res.set_content(ReadFixture("network/hello.txt.gz"), "application/octet-stream");
  });
  http.server().Get("/enc/(.*)", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Content-Encoding", req.matches[1].str());
    res.set_content("not really encoded", "application/octet-stream");
  });
  http.start();
  auto r = Get(net, http.url("/z"));
  // Only encodings whose decoders need little memory are asked for.
  EXPECT_EQ(acceptEncoding, "gzip, deflate");
  EXPECT_EQ(Str(r.body), ReadFixture("network/hello.txt"));
  EXPECT_EQ(r.contentEncoding, u"gzip");
  // An answer in another encoding fails before it is decoded; identity is no encoding.
  for (const char* encoding : {"br", "zstd", "gzip, br"}) {
    SCOPED_TRACE(encoding);
    auto refused = Get(net, http.url(std::string("/enc/") + encoding));
    EXPECT_TRUE(refused.body.empty());
    EXPECT_EQ(refused.transferError, kTransferWriteError);
    EXPECT_NE(refused.errorText.find(u"encoding"), std::u16string::npos);
  }
  EXPECT_EQ(Str(Get(net, http.url("/enc/identity")).body), "not really encoded");
}

TEST_F(NetworkTest, RedirectChainsKeepEveryStatusLineAndEndAtTheCap) {
  http.server().Get("/a", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "hop=1");
    res.set_redirect("/b");
  });
  http.server().Get("/b", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("end", "text/html");
  });
  http.server().Get(
      "/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
  http.server().Get("/file", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("file:///etc/passwd");
  });
  http.start();

  auto r = Get(net, http.url("/a"));
  EXPECT_EQ(Str(r.body), "end");
  EXPECT_EQ(r.redirectCount, 1);
  EXPECT_EQ(r.location, u"/b");
  EXPECT_EQ(r.cookies, std::vector<std::u16string>{u"hop=1"});
  EXPECT_EQ(std::count_if(r.headerLines.begin(), r.headerLines.end(),
                          [](const std::u16string& l) { return l.starts_with(u"HTTP/1.1"); }),
            2);

  auto noFollow = Get(net, http.url("/a"), {}, u"", u"", 5000, 0);
  EXPECT_EQ(noFollow.statusCode, 302);
  EXPECT_EQ(noFollow.redirectCount, 0);

  // A redirect loop without any time-out must still end.
  auto loop = Get(net, http.url("/loop"), {}, u"", u"", 0);
  EXPECT_TRUE(loop.body.empty());
  EXPECT_NE(loop.transferError, 0);
  EXPECT_EQ(loop.redirectCount, 30);

  // A crawled page must not make the tool read local files.
  auto file = Get(net, http.url("/file"));
  EXPECT_TRUE(file.body.empty());
  EXPECT_NE(file.transferError, 0);
  auto direct = Get(net, "file:///etc/hostname");
  EXPECT_TRUE(direct.body.empty());
  EXPECT_NE(direct.transferError, 0);
}

// A chain of five redirects: a positive limit below it ends the transfer at the limit, one at or
// above it reaches the end.
TEST_F(NetworkTest, PositiveRedirectLimitsHold) {
  http.server().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    const int left = std::stoi(req.matches[1].str());
    if (left == 0)
      res.set_content("end", "text/plain");
    else
      res.set_redirect("/hop/" + std::to_string(left - 1));
  });
  http.start();
  struct Case {
    int limit;
    bool reachesEnd;
    int redirects;
  } cases[] = {{1, false, 1}, {2, false, 2}, {4, false, 4},
               {5, true, 5},  {6, true, 5},  {-1, true, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "limit " << c.limit);
    auto r = Get(net, http.url("/hop/5"), {}, u"", u"", 10000, c.limit);
    EXPECT_EQ(Str(r.body), c.reachesEnd ? "end" : "") << c.limit;
    EXPECT_EQ(r.transferError == 0, c.reachesEnd) << c.limit;
    EXPECT_EQ(r.redirectCount, c.redirects) << c.limit;
  }
}

// Header bytes read as UTF-8 only when they are well-formed UTF-8; anything else (raw GBK names,
// an over-long form) is read in the ANSI code page.
TEST_F(NetworkTest, HeaderBytesThatAreNotUtf8ReadAsAnsi) {
  struct Case {
    const char* bytes;
    const char16_t* text;
  } cases[] = {
      {"\xE4\xB8\xAD\xE6\x96\x87", u"中文"},  // UTF-8
      {"\xD6\xD0\xCE\xC4", u"中文"},          // GBK
      {"a\xC0\xAF"
       "b",
       u"a蜡b"},  // over-long "/" is no UTF-8
      {"plain", u"plain"},
  };
  std::atomic<size_t> which{0};
  http.server().Get("/h", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Disposition", cases[which.load()].bytes);
    res.set_content("x", "text/plain");
  });
  http.start();
  for (size_t i = 0; i < std::size(cases); ++i) {
    which = i;
    auto r = Get(net, http.url("/h"));
    const std::u16string expected = std::u16string(u"Content-Disposition: ") + cases[i].text;
    EXPECT_NE(std::find(r.headerLines.begin(), r.headerLines.end(), expected), r.headerLines.end())
        << i;
  }
}

TEST_F(NetworkTest, FailuresGiveAnEmptyBody) {
  http.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    res.set_content("late", "text/plain");
  });
  http.server().Get("/cut", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(10000, "application/octet-stream",
                             [](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset > 0) return false;  // close the connection mid-body
                               sink.write(std::string(1000, 'x').data(), 1000);
                               return true;
                             });
  });
  http.server().Get("/404", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("missing page", "text/html");
  });
  http.start();
  auto slow = Get(net, http.url("/slow"), {}, u"", u"", 100);
  EXPECT_TRUE(slow.body.empty());
  EXPECT_EQ(slow.transferError, 28);  // time-out
  auto cut = Get(net, http.url("/cut"));
  EXPECT_TRUE(cut.body.empty());
  EXPECT_NE(cut.transferError, 0);
  // The status code is not judged here: an error page is an answer.
  auto missing = Get(net, http.url("/404"));
  EXPECT_EQ(missing.statusCode, 404);
  EXPECT_EQ(Str(missing.body), "missing page");

  http.stop();
  auto refused = Get(net, http.url("/404"));
  EXPECT_TRUE(refused.body.empty());
  EXPECT_EQ(refused.statusCode, 0);
  EXPECT_NE(refused.transferError, 0);
}

// A peer may announce any length: room is set aside only up to a bound, and an answer cut short
// keeps none of it.
TEST_F(NetworkTest, AnnouncedLengthsThatNeverComeKeepNothing) {
  http.server().Get("/announce/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content_provider(std::stoull(req.matches[1].str()), "application/octet-stream",
                             [](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset > 0) return false;  // close the connection mid-body
                               sink.write("abc", 3);
                               return true;
                             });
  });
  http.start();
  for (uint64_t length : {uint64_t{4}, uint64_t{60'000'000}, uint64_t{1} << 40}) {
    SCOPED_TRACE(length);
    auto r = Get(net, http.url("/announce/" + std::to_string(length)));
    EXPECT_NE(r.transferError, 0);
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(r.body.capacity(), 0u);
  }
}

TEST_F(NetworkTest, ProxyGetsTheRequestWithItsCredentialsAndAnEmptyProxyIgnoresTheEnvironment) {
  LoopbackServer proxy;
  QuickKeepAlive(proxy);
  std::string proxyTarget, proxyAuth;
  proxy.server().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    proxyTarget = req.target;
    proxyAuth = req.get_header_value("Proxy-Authorization");
    res.set_content("from proxy", "text/plain");
  });
  http.server().Get("/direct", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("from server", "text/plain");
  });
  proxy.start();
  http.start();

  auto viaProxy = net.NetworkRequest(U(http.url("/direct")), kHttpGet, nullptr, {}, u"", u"",
                                     U("127.0.0.1:" + std::to_string(proxy.port())), u"user",
                                     u"pass", 5000, -1);
  EXPECT_EQ(Str(viaProxy.body), "from proxy");
  EXPECT_EQ(proxyTarget, http.url("/direct"));
  EXPECT_EQ(proxyAuth, "Basic dXNlcjpwYXNz");  // user:pass

  ScopedEnv httpProxy("http_proxy", proxy.url(""));
  ScopedEnv allProxy("ALL_PROXY", proxy.url(""));
  auto direct = Get(net, http.url("/direct"));
  EXPECT_EQ(Str(direct.body), "from server");
}

TEST_F(NetworkTest, ConsecutiveRequestsOfOneThreadReuseTheConnection) {
  std::vector<int> ports;
  std::mutex lock;
  http.server().set_keep_alive_max_count(5);
  http.server().set_keep_alive_timeout(1);
  http.server().Get("/k", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard guard(lock);
    ports.push_back(req.remote_port);
    res.set_content("k", "text/plain");
  });
  http.start();
  for (int i = 0; i < 3; ++i) {
    rg_WangLaoFangWenLei fresh;  // one object per request, as the callers use them
    EXPECT_EQ(Str(Get(fresh, http.url("/k")).body), "k");
  }
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[0], ports[1]);
  EXPECT_EQ(ports[1], ports[2]);
}

TEST(NetworkTlsTest, SelfSignedCertificateIsRefusedUnlessItsFileIsTrusted) {
  TempDir dir;
  LoopbackTlsServer tls(dir.path(), {"pictures.test"});
  ASSERT_TRUE(tls.valid());
  tls.server().set_keep_alive_max_count(1);
  tls.server().Get("/s", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secret", "text/plain");
  });
  tls.start();
  rg_WangLaoFangWenLei net;
  auto refused = Get(net, tls.url("/s"));
  EXPECT_TRUE(refused.body.empty());
  EXPECT_NE(refused.transferError, 0);

  rg_WangYeFangWenXiangYingLei trusted, mapped;
  {
    ScopedSetting ca(SetNetworkCaFile, NetworkCaFile, U(tls.certFile().string()));
    ScopedHostMappings hosts(U("pictures.test:" + std::to_string(tls.port()) + ":127.0.0.1"));
    trusted = Get(net, tls.url("/s"));
    mapped = Get(net, tls.url("/s", "pictures.test"));
  }
  EXPECT_EQ(Str(trusted.body), "secret") << TextToUtf8(trusted.errorText);
  EXPECT_EQ(Str(mapped.body), "secret") << TextToUtf8(mapped.errorText);
  // Settings changes reach handles that are already cached.
  EXPECT_TRUE(Get(net, tls.url("/s", "127.0.0.1")).body.empty());
  // The environment's bundle, as OpenSSL's tools read it, stands in for the system's.
  {
    ScopedEnv bundle("SSL_CERT_FILE", tls.certFile().string().c_str());
    EXPECT_EQ(Str(Get(net, tls.url("/s")).body), "secret");
  }
  EXPECT_TRUE(Get(net, tls.url("/s")).body.empty());
}

TEST_F(NetworkTest, ProgressReachesTheHandlerOnTheBuildingThread) {
  const std::string big(256 * 1024, 'p');
  http.server().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(big, "application/octet-stream");
  });
  http.start();

  // Built and run on this thread: direct calls.
  int64_t last = 0;
  int calls = 0;
  net.EnableTransferProgress(true);
  net.SetTransferProgressHandler([&](int64_t dl, int64_t, int64_t, int64_t) {
    last = dl;
    ++calls;
  });
  EXPECT_EQ(Get(net, http.url("/big")).body.size(), big.size());
  EXPECT_GT(calls, 0);
  EXPECT_EQ(last, static_cast<int64_t>(big.size()));

  // Built on the UI thread, run on another: the events arrive on the UI thread.
  EnsureQtApp();
  rg_WangLaoFangWenLei uiBuilt;
  std::atomic<bool> wrongThread{false};
  int64_t uiLast = 0;
  uiBuilt.EnableTransferProgress(true);
  uiBuilt.SetTransferProgressHandler([&](int64_t dl, int64_t, int64_t, int64_t) {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) wrongThread = true;
    uiLast = dl;
  });
  std::atomic<bool> done{false};
  std::thread worker([&] {
    EXPECT_EQ(Get(uiBuilt, http.url("/big")).body.size(), big.size());
    done = true;
  });
  while (!done) QCoreApplication::processEvents();
  worker.join();
  QCoreApplication::processEvents();
  EXPECT_FALSE(wrongThread);
  EXPECT_EQ(uiLast, static_cast<int64_t>(big.size()));
}

// An object built before the application exists, as a test fixture's member or a global object
// is, on the thread that then creates the application: its transfers on other threads still
// report on that thread. Runs in a fresh process, where no application exists yet.
TEST(NetworkProgressTest, ObjectBuiltBeforeTheApplicationReportsOnTheUiThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        rg_WangLaoFangWenLei uiBuilt;
        EnsureQtApp();

        LoopbackServer http;
        QuickKeepAlive(http);
        const std::string big(256 * 1024, 'p');
        http.server().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
          res.set_content(big, "application/octet-stream");
        });
        http.start();
        bool offUiThread = false;
        int64_t last = 0;
        uiBuilt.EnableTransferProgress(true);
        uiBuilt.SetTransferProgressHandler([&](int64_t dl, int64_t, int64_t, int64_t) {
          if (QThread::currentThread() != QCoreApplication::instance()->thread())
            offUiThread = true;
          last = dl;
        });
        std::atomic<bool> done{false};
        std::thread worker([&] {
          static_cast<void>(Get(uiBuilt, http.url("/big")));  // judged by its progress below
          done = true;
        });
        while (!done) QCoreApplication::processEvents();
        worker.join();
        QCoreApplication::processEvents();
        if (offUiThread) std::fputs("progress came off the UI thread\n", stderr);
        if (last != static_cast<int64_t>(big.size())) std::fputs("progress incomplete\n", stderr);
        std::_Exit(!offUiThread && last == static_cast<int64_t>(big.size()) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Every body is bounded after decoding: a transfer ends the moment the limit is passed, or at once
// when the length announced for the body it would deliver is above it. The body that fails is gone.
TEST_F(NetworkTest, BodiesEndAtTheLimitCountedAfterDecoding) {
  constexpr size_t kLimit = 1 << 20;
  HostileRoutes hostile(http.server());
  http.server().Get(R"(/sized/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string(std::stoul(req.matches[1].str()), 's'), "image/jpeg");
  });
  http.server().Get(R"(/chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    const size_t size = std::stoul(req.matches[1].str());
    res.set_chunked_content_provider("image/jpeg", [size](size_t offset, httplib::DataSink& sink) {
      const std::string piece(std::min<size_t>(size - offset, 100000), 'c');
      if (!piece.empty() && !sink.write(piece.data(), piece.size())) return false;
      if (offset + piece.size() == size) sink.done();
      return true;
    });
  });
  http.server().Get(R"(/gzip/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(HostileRoutes::GzipOfZeros(std::stoul(req.matches[1].str())), "image/jpeg");
  });
  // A redirect's own body is never read, whatever it announces.
  http.server().Get("/huge-redirect", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/sized/10");
    res.set_content_provider(uint64_t{1} << 40, "text/html",
                             [](size_t, size_t, httplib::DataSink&) { return false; });
  });
  http.start();
  struct Case {
    const char* name;
    std::string path;
    bool tooLarge;
    size_t size;
  } cases[] = {
      {"announced, at the limit", "/sized/" + std::to_string(kLimit), false, kLimit},
      {"announced, one over", "/sized/" + std::to_string(kLimit + 1), true, 0},
      {"chunked, at the limit", "/chunked/" + std::to_string(kLimit), false, kLimit},
      {"chunked, one over", "/chunked/" + std::to_string(kLimit + 1), true, 0},
      {"gzip, at the limit decoded", "/gzip/" + std::to_string(kLimit), false, kLimit},
      {"gzip, one over decoded", "/gzip/" + std::to_string(kLimit + 1), true, 0},
      {"gzip bomb", "/gzip-bomb", true, 0},
      {"gzip without end", "/gzip-endless", true, 0},
      {"picture without end", "/endless", true, 0},
      {"huge length announced, nothing sent", "/announce-huge", true, 0},
      {"redirect announcing a huge body", "/huge-redirect", false, 10},
  };
  rg_TransferOptions options;
  options.maxBodyBytes = kLimit;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rg_WangYeFangWenXiangYingLei r;
    test_support::MustFinishWithin(std::chrono::seconds(60), c.name,
                                   [&] { r = GetWith(net, http.url(c.path), options); });
    EXPECT_EQ(r.tooLarge, c.tooLarge) << TextToUtf8(r.errorText);
    EXPECT_EQ(r.body.size(), c.size);
    EXPECT_EQ(r.bodyBytes, static_cast<int64_t>(c.size));
    if (c.tooLarge) {
      EXPECT_EQ(r.transferError, kTransferWriteError);
      EXPECT_EQ(r.body.capacity(), 0u);
    }
  }
  EXPECT_LT(hostile.bytesSent("/gzip-bomb"), 1 << 20);  // a bomb indeed: small as sent

  // No limit takes what a limit refuses; no options at all keep the default bound.
  options.maxBodyBytes = 0;
  EXPECT_EQ(GetWith(net, http.url("/sized/" + std::to_string(kLimit + 1)), options).body.size(),
            kLimit + 1);
  auto endless = Get(net, http.url("/endless"), {}, u"", u"", 60000);
  EXPECT_TRUE(endless.tooLarge);
  EXPECT_EQ(endless.body.capacity(), 0u);
}

// A stop reaches a transfer that receives nothing for a while, and one that receives nothing at
// all; a flag set before the call sends nothing.
TEST_F(NetworkTest, AStopFlagEndsATransferEvenWhileNoByteArrives) {
  HostileRoutes hostile(http.server());
  http.start();
  for (const char* path : {"/trickle", "/announce-huge"}) {
    SCOPED_TRACE(path);
    std::atomic<int> stop{0};
    rg_TransferOptions options;
    options.maxBodyBytes = 0;
    options.stopFlag = &stop;
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      stop = 1;
    });
    const auto started = std::chrono::steady_clock::now();
    rg_WangYeFangWenXiangYingLei r;
    test_support::MustFinishWithin(std::chrono::seconds(60), path,
                                   [&] { r = GetWith(net, http.url(path), options); });
    const auto elapsed = std::chrono::steady_clock::now() - started;
    stopper.join();
    EXPECT_TRUE(r.stopped);
    EXPECT_FALSE(r.tooLarge);
    EXPECT_EQ(r.transferError, kTransferAborted);
    EXPECT_EQ(r.errorText, u"stopped");
    EXPECT_TRUE(r.body.empty());
    EXPECT_LT(elapsed, std::chrono::seconds(10));  // a wide bound: "about a second" after the stop

    hostile.reset();
    r = GetWith(net, http.url(path), options);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(hostile.requests(path), 0);
  }
}

// A small compressed body decodes into far more than arrives between two progress calls: a stop
// reaches the decoding itself, and the body on the disk stops growing, long before the whole bomb
// is written out.
TEST_F(NetworkTest, AStopReachesABodyThatDecodesFasterThanItArrives) {
  TempDir dir;
  constexpr int64_t kBomb = int64_t{256} << 20;
  HostileRoutes hostile(http.server(), kBomb);
  http.start();
  std::atomic<int> stop{0};
  rg_TransferOptions options;
  options.maxBodyBytes = 0;
  options.stopFlag = &stop;
  options.bodyFile = dir.text() + u"/bomb.bin";
  // Stops once the body passes 1 MiB on the disk; then keeps the largest size seen.
  std::atomic<bool> finished{false};
  int64_t largestAfterStop = 0;
  std::thread watcher([&] {
    while (!finished) {
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(dir.path(), ec)) {
        const auto size = static_cast<int64_t>(std::filesystem::file_size(entry.path(), ec));
        if (ec) continue;
        if (stop == 0 && size > (int64_t{1} << 20)) stop = 1;
        if (stop != 0) largestAfterStop = std::max(largestAfterStop, size);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  rg_WangYeFangWenXiangYingLei r;
  test_support::MustFinishWithin(std::chrono::seconds(60), "bomb",
                                 [&] { r = GetWith(net, http.url("/gzip-bomb"), options); });
  finished = true;
  watcher.join();
  EXPECT_TRUE(r.stopped) << TextToUtf8(r.errorText);
  EXPECT_EQ(r.transferError, kTransferAborted);
  EXPECT_EQ(r.bodyBytes, 0);
  EXPECT_LT(largestAfterStop, int64_t{32} << 20);
  EXPECT_TRUE(Names(dir.path()).empty());
}

// The caller hears of a body that decodes far faster than it arrives while it decodes, so that
// a stop its progress handler gives ends the transfer there, not once the whole bomb is written.
TEST_F(NetworkTest, ProgressComesWhileABodyDecodesAndItsHandlerCanStopIt) {
  TempDir dir;
  HostileRoutes hostile(http.server(), size_t{256} << 20);
  http.start();
  std::atomic<int> stop{0};
  rg_TransferOptions options;
  options.maxBodyBytes = 0;
  options.stopFlag = &stop;
  options.bodyFile = dir.text() + u"/bomb.bin";
  int64_t largest = 0, total = -1;
  rg_WangYeFangWenXiangYingLei r;
  // Built where it runs: it hears of its progress there.
  test_support::MustFinishWithin(std::chrono::seconds(60), "bomb", [&] {
    rg_WangLaoFangWenLei worker;
    worker.EnableTransferProgress(true);
    worker.SetTransferProgressHandler([&](int64_t dl, int64_t dlTotal, int64_t, int64_t) {
      largest = std::max(largest, dl);
      total = dlTotal;
      if (dl > 0) stop = 1;
    });
    r = GetWith(worker, http.url("/gzip-bomb"), options);
  });
  EXPECT_EQ(total, 0);  // the announced length is the compressed one
  EXPECT_TRUE(r.stopped);
  EXPECT_GT(largest, 0);
  // Reports come at least every 100 ms while the body decodes, and a fast machine decodes some
  // tens of megabytes in that time: the stop must come long before the 256 MiB are through.
  EXPECT_LT(largest, int64_t{128} << 20);
  EXPECT_TRUE(Names(dir.path()).empty());
}

// A file sent inside a request body: the bytes before it, the whole file read as it goes, the
// bytes after it, and the length of the three; a file that cannot be read sends nothing.
TEST_F(NetworkTest, AFileIsSentInsideTheRequestBody) {
  TempDir dir;
  std::string content(5 << 20, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 253);
  dir.write("part.bin", content);
  std::atomic<int> posts{0};
  // Written on the server's thread: the socket that orders the handler before the answer is
  // invisible to ThreadSanitizer, so the body is handed over under a lock.
  std::mutex lock;
  std::string received, length;
  http.server().Post("/form", [&](const httplib::Request& req, httplib::Response& res) {
    ++posts;
    {
      std::lock_guard guard(lock);
      received = req.body;
      length = req.get_header_value("Content-Length");
    }
    res.set_content("ok", "text/plain");
  });
  http.start();
  const ByteBuffer around = Bytes("head|tail");
  rg_TransferOptions options;
  options.sendFile = dir.text() + u"/part.bin";
  options.sendFileAt = 5;
  auto post = [&] {
    return net.NetworkRequest(U(http.url("/form")), kHttpPost, &around,
                              {u"Content-Type: application/octet-stream"}, u"", u"", u"", u"", u"",
                              30000, 0, nullptr, options);
  };
  auto r = post();
  EXPECT_EQ(Str(r.body), "ok") << r.statusCode << " " << TextToUtf8(r.errorText);
  {
    std::lock_guard guard(lock);
    EXPECT_TRUE(received == "head|" + content + "tail");
    EXPECT_EQ(length, std::to_string(content.size() + 9));
  }

  for (const char* name : {"missing.bin", ""}) {  // "" names the folder itself
    SCOPED_TRACE(name);
    options.sendFile = dir.text() + u"/" + U(name);
    r = post();
    EXPECT_NE(r.transferError, 0);
    EXPECT_NE(r.errorText.find(u"cannot read"), std::u16string::npos) << TextToUtf8(r.errorText);
  }
  EXPECT_EQ(posts, 1);
}

// A body file appears, under its name, only when its transfer is complete; until then, and after
// any failure, the folder holds what it held.
TEST_F(NetworkTest, ABodyFileAppearsOnlyWhenItsTransferCompletes) {
  TempDir dir;
  const std::string content = std::string(3 << 20, 'f') + "end";
  http.server().Get("/file", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(content, "application/zip");
  });
  http.server().Get("/other", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("other", "application/zip");
  });
  http.server().Get("/cut", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(100000, "application/zip",
                             [](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset > 0) return false;  // close the connection mid-body
                               sink.write(std::string(1000, 'x').data(), 1000);
                               return true;
                             });
  });
  http.server().Get("/empty", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("", "application/zip");
  });
  // Sends a first part, then nothing until the test is done with it.
  std::atomic<int> stalled{0};
  http.server().Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(100000, "application/zip",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset == 0) {
                                 sink.write(std::string(1000, 'x').data(), 1000);
                                 stalled = 1;
                                 return true;
                               }
                               for (int i = 0; i < 1000 && stalled.load() != 2; ++i)
                                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
                               return false;
                             });
  });
  http.start();
  const std::filesystem::path folder = dir.path() / "made" / "for it";
  rg_TransferOptions options;
  options.maxBodyBytes = 0;
  options.bodyFile = U((folder / "a.zip").string());

  auto r = GetWith(net, http.url("/file"), options);
  EXPECT_EQ(r.transferError, 0) << TextToUtf8(r.errorText);
  EXPECT_TRUE(r.body.empty());
  EXPECT_EQ(r.bodyBytes, static_cast<int64_t>(content.size()));
  EXPECT_EQ(dir.read("made/for it/a.zip"), content);
  EXPECT_EQ(Names(folder), std::vector<std::string>{"a.zip"});
  struct stat st;
  ASSERT_EQ(stat((folder / "a.zip").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0u);  // never an execute bit

  struct Case {
    const char* name;
    std::string path;
    int64_t limit;
  } failures[] = {
      {"cut mid-body", "/cut", 0},
      {"over the limit", "/file", 1 << 20},
      {"empty body", "/empty", 0},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.name);
    options.maxBodyBytes = c.limit;
    r = GetWith(net, http.url(c.path), options);
    EXPECT_EQ(r.bodyBytes, 0);
    EXPECT_EQ(dir.read("made/for it/a.zip"), content);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"a.zip"});
  }
  // Stopped mid-body: the part that came stays out of the folder too.
  {
    std::atomic<int> stop{0};
    options.maxBodyBytes = 0;
    options.stopFlag = &stop;
    std::thread stopper([&] {
      for (int i = 0; i < 20000 && stalled.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      stop = 1;
    });
    r = GetWith(net, http.url("/stall"), options);
    stopper.join();
    options.stopFlag = nullptr;
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.bodyBytes, 0);
    EXPECT_EQ(dir.read("made/for it/a.zip"), content);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"a.zip"});
    stalled = 2;  // lets the server's handler end
  }
  // A complete body replaces the file.
  options.maxBodyBytes = 0;
  r = GetWith(net, http.url("/other"), options);
  EXPECT_EQ(r.bodyBytes, 5);
  EXPECT_EQ(dir.read("made/for it/a.zip"), "other");
}

// A folder that cannot hold the file, or a disk that fills up, fails the transfer with a text that
// says so, and leaves nothing behind.
TEST_F(NetworkTest, ABodyFileThatCannotBeWrittenFailsWithItsReason) {
  TempDir dir;
  dir.write("plain-file", "x");
  http.server().Get("/file", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(1 << 20, 'f'), "application/zip");
  });
  http.start();
  rg_TransferOptions options;
  options.maxBodyBytes = 0;

  options.bodyFile = dir.text() + u"/plain-file/a.zip";  // its folder would be a file
  auto r = GetWith(net, http.url("/file"), options);
  EXPECT_EQ(r.transferError, kTransferWriteError);
  EXPECT_NE(r.errorText.find(u"cannot create a file in"), std::u16string::npos)
      << TextToUtf8(r.errorText);

  options.bodyFile = dir.text() + u"/a.zip";
  {
    ScopedFileSizeLimit full(64 * 1024);
    ASSERT_TRUE(full.valid());
    r = GetWith(net, http.url("/file"), options);
  }
  EXPECT_EQ(r.transferError, kTransferWriteError);
  EXPECT_NE(r.errorText.find(u"cannot write"), std::u16string::npos) << TextToUtf8(r.errorText);
  EXPECT_TRUE(r.body.empty());
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"plain-file"});
}

}  // namespace
