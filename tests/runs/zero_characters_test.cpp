// Zero bytes in what the runs read: a whole-site page and an article are read whole, whatever zero
// characters they hold (a zero in an address reads as U+FFFD), and an article keeps its zeros.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "runs/article_run.h"
#include "runs/site_run.h"
#include "support/http_server.h"
#include "support/qt_app.h"
#include "support/recorded_reports.h"
#include "support/temp_dir.h"

namespace {

using namespace std::string_literals;

std::string Str(const std::u16string& text) { return TextToUtf8(text); }

// A text in one of the encodings the cases use, zero characters included.
struct Encoding {
  const char* name;
  std::string mark;  // the byte-order mark written in front
  std::string (*encode)(const std::u16string& text);
};
std::string Utf8(const std::u16string& text) { return TextToUtf8(text); }
std::string Gbk(const std::u16string& text) {
  ByteBuffer bytes;
  EXPECT_TRUE(EncodeWithCharset("GBK", text, bytes));
  return std::string(bytes.begin(), bytes.end());
}
std::string Utf16Le(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return bytes;
}
std::string Utf16Be(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) bytes += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
  return bytes;
}
const Encoding kEncodings[] = {
    {"UTF-8", "", Utf8},
    {"UTF-8 with a mark", "\xEF\xBB\xBF", Utf8},
    {"GBK", "", Gbk},
    {"UTF-16 with a mark", "\xFF\xFE", Utf16Le},
    {"UTF-16 without a mark", "", Utf16Le},
    {"UTF-16BE with a mark", "\xFE\xFF", Utf16Be},
};

// A loopback site that records the request targets as they were sent (percent-encoding and all)
// and answers /p/... and /i/... with a picture, the start page with `page`, any other page empty.
class ZeroCharacterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    server.server().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::string body;
      {
        std::lock_guard<std::mutex> guard(lock);
        targets.insert(req.target);
        body = page;
      }
      if (req.path.starts_with("/p/") || req.path.starts_with("/i/"))
        return res.set_content("\xFF\xD8\xFF\xE0\0"s + req.target, "image/jpeg");
      res.set_content(req.path == "/start.html" ? body : "<html></html>", "text/html");
    });
    server.server().set_keep_alive_max_count(1);
    host = "http://127.0.0.1:" + std::to_string(server.start());
  }
  std::set<std::string> Targets() {
    std::lock_guard<std::mutex> guard(lock);
    return std::exchange(targets, {});
  }

  TempDir dir;
  LoopbackServer server;
  std::string host;
  std::mutex lock;
  std::set<std::string> targets;
  std::string page;  // the start page's bytes
  RecordedReports reports;
};

// A zero before the first address, one between them and one inside a link and a picture address:
// every link is read and every picture saved, in each encoding a page comes in, and in a page that
// declares a charset without a converter (read as its bytes look).
TEST_F(ZeroCharacterTest, TheWholeSiteRunFindsEveryLinkAndPictureOfAPage) {
  const std::u16string text =
      u"<p>正文</p>\0<a href=\"/before.html\">前</a><p>x\0y</p>"
      u"<a href=\"/after.html\"><img src=\"/i/a.png\"></a><a href=\"/in\0side.html\">z</a>"
      u"<img src=\"/i/b\0c.png\" title=\"t\0t\"><p>\0</p>"s;
  const std::set<std::string> all = {"/start.html", "/before.html",          "/after.html",
                                     "/i/a.png",    "/in%EF%BF%BDside.html", "/i/b%EF%BF%BDc.png"};
  const struct {
    const Encoding& e;
    std::u16string head;  // in front of the text
  } cases[] = {
      {kEncodings[0], u""},
      {kEncodings[2], u""},
      {kEncodings[3], u""},
      {kEncodings[0], u"<meta charset=\"x-no-such-charset\">"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.e.name) + " " + Str(c.head));
    {
      std::lock_guard<std::mutex> guard(lock);
      page = c.e.mark + c.e.encode(c.head + text);
    }
    TempDir saves;
    LiveSettings<SiteSettings> settings;
    settings.Update([&](SiteSettings& s) {
      s.addresses = U(host + "/start.html");
      s.depthIndex = 1;  // the start page and the pages it links to
      s.saveDirectory = saves.text();
      s.threadText = u"1";
    });
    SiteCollectionRun run(settings, reports);
    run.Run();
    EXPECT_EQ(Targets(), all);
    const std::vector<RecordedReports::Row> rows = reports.Rows();
    EXPECT_EQ(rows.size(), 2u);
    if (rows.size() != 2) continue;
    EXPECT_EQ(Str(rows[0].address), host + "/i/a.png");
    EXPECT_EQ(rows[1].address, U(host) + u"/i/b\uFFFDc.png");
    EXPECT_EQ(rows[1].third, u"t\uFFFDt");
    for (const auto& row : rows) EXPECT_EQ(row.state, kRowDone) << Str(row.address);
  }
}

// Zeros before, between and inside the picture addresses of html and txt articles in every
// encoding: both pictures are re-saved (the one whose address holds a zero as U+FFFD) and the
// article is written back byte for byte, its zeros included, with only the two addresses changed.
TEST_F(ZeroCharacterTest, AnArticleKeepsItsZerosAndEveryPictureIsResaved) {
  auto article = [&](const std::u16string& first, const std::u16string& second) {
    return u"<p>正文</p>\0<img src=\""s + first + u"\">x\0y<img src=\""s + second +
           u"\"><p>\0</p>\0"s;
  };
  const std::u16string original = article(U(host) + u"/p/a.jpg", U(host) + u"/p/b\0c.jpg"s);
  LiveSettings<ArticleSettings> settings;
  settings.Update([&](ArticleSettings& s) {
    s.articleFolder = dir.text() + u"/arts";
    s.namingIndex = 2;  // the article's title and the picture's number
    s.threadText = u"1";
  });
  int n = 0;
  for (const Encoding& e : kEncodings) {
    for (const char* extension : {".html", ".txt"}) {
      SCOPED_TRACE(std::string(e.name) + " " + extension);
      const std::string title = std::to_string(++n) + "a";
      const std::string name = title + extension;
      dir.write("arts/" + name, e.mark + e.encode(original));
      settings.Update([&](ArticleSettings& s) { s.filter = U(name); });
      ArticleResaveRun run(settings, reports, nullptr);
      run.Run();
      EXPECT_EQ(Targets(), (std::set<std::string>{"/p/a.jpg", "/p/b%EF%BF%BDc.jpg"}));
      const std::u16string rewritten =
          article(U("./img/" + title + "1.jpg"), U("./img/" + title + "2.jpg"));
      EXPECT_EQ(dir.read("arts/转存文章/" + name), e.mark + e.encode(rewritten));
      const std::vector<RecordedReports::Row> rows = reports.Rows();
      EXPECT_EQ(rows.size(), 2u);
      for (const auto& row : rows) EXPECT_EQ(row.state, kRowDone) << Str(row.status);
    }
  }
}

}  // namespace
