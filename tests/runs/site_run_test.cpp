// The whole-site run without its panel, against a loopback site started by each test: what its
// picture tasks save and report, and which pages it reads.
#include "runs/site_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "support/fake_reader_peer.h"
#include "support/forged_crc.h"
#include "support/http_server.h"
#include "support/qt_app.h"
#include "support/recorded_reports.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A picture body: a JPEG start, a zero byte and a tag that makes each picture differ.
std::string PictureBytes(const std::string& tag) {
  return std::string("\xFF\xD8\xFF\xE0\0", 5) + tag;
}

// One loopback site: "/index.html" shows the pictures of `bodies`, which "/img/..." serves.
class SiteRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    server.server().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.path == "/index.html") {
        std::string page;
        for (const auto& entry : bodies) page += "<img src='" + entry.first + "'>";
        return res.set_content(page, "text/html; charset=utf-8");
      }
      auto found = bodies.find(req.path);
      if (found == bodies.end()) {
        res.status = 404;
        return;
      }
      picture(req);
      res.set_content(found->second, "image/png");
    });
    server.server().set_keep_alive_max_count(1);
    server.server().new_task_queue = [] { return new httplib::ThreadPool(64); };
    host = "http://127.0.0.1:" + std::to_string(server.start());
    settings.Update([&](SiteSettings& s) {
      s.addresses = U(host + "/index.html");
      s.saveDirectory = dir.text() + u"/保存";
    });
  }

  // The folder of the start address's pictures, relative to the test's folder.
  std::string Folder() const {
    return "保存/" + TextToUtf8(StartAddressFileName(U(host + "/index.html")));
  }
  std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> files;
    for (auto& entry : fs::directory_iterator(dir.path() / folder))
      if (entry.is_regular_file()) files.insert(entry.path().filename().string());
    return files;
  }

  TempDir dir;
  LoopbackServer server;
  std::string host;
  std::map<std::string, std::string> bodies;  // picture path -> bytes; set before the run
  std::function<void(const httplib::Request&)> picture = [](const httplib::Request&) {};
  LiveSettings<SiteSettings> settings;
  RecordedReports reports;
  SiteCollectionRun run{settings, reports};
};

// Different pictures whose CRC-32 agree keep a file each under the automatic name: the next free
// "_n", also while eight workers save at once; bytes that already lie under one of the names are
// written over there (saved and counted) and get no second file, in this run and the next. The
// same bytes twice in one run are one picture ("图片重复！").
TEST_F(SiteRunTest, AutomaticNamesKeepEveryPictureOfOneCrc32) {
  const uint32_t kCrc = 0xC0FFEEu;
  // Eight pictures: six of one size, which only their bytes tell apart, and two longer ones;
  // "again.png" shows the bytes of "0.png".
  for (int i = 0; i < 8; ++i)
    bodies["/img/" + std::to_string(i) + ".png"] =
        WithCrc32(PictureBytes((i < 6 ? "one size " : "a longer one ") + std::to_string(i)), kCrc);
  bodies["/img/again.png"] = bodies["/img/0.png"];
  const std::string other = WithCrc32(PictureBytes("one size 9"), kCrc);
  ASSERT_EQ(other.size(), bodies["/img/0.png"].size());
  for (const auto& [path, body] : bodies) ASSERT_EQ(Crc32Of(body), kCrc) << path;
  // The answers wait until every worker has asked, so that the saves come together.
  std::mutex gateLock;
  std::condition_variable gate;
  int asked = 0;
  picture = [&](const httplib::Request&) {
    std::unique_lock<std::mutex> guard(gateLock);
    ++asked;
    gate.notify_all();
    gate.wait_for(guard, std::chrono::seconds(5), [&] { return asked >= 8; });
  };
  // Before the run "C0FFEE.png" holds the bytes of "3.png", "C0FFEE_1.png" other bytes of this
  // CRC-32.
  const std::string folder = Folder();
  dir.write(folder + "/C0FFEE.png", bodies["/img/3.png"]);
  dir.write(folder + "/C0FFEE_1.png", other);
  settings.Update([](SiteSettings& s) {
    s.namingIndex = 3;
    s.threadText = u"8";
  });
  std::set<std::string> names{"C0FFEE.png"};
  for (int n = 1; n <= 8; ++n) names.insert("C0FFEE_" + std::to_string(n) + ".png");
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE("run " + std::to_string(pass));
    {
      std::lock_guard<std::mutex> guard(gateLock);
      asked = 0;
    }
    run.Run();
    EXPECT_EQ(FilesIn(folder), names);
    EXPECT_EQ(dir.read(folder + "/C0FFEE_1.png"), other);
    ASSERT_EQ(reports.Rows().size(), bodies.size());
    const std::set<std::u16string> saved = ExpectEachPictureUnderItsOwnName(
        reports, [&](const std::string& name) { return dir.read(folder + "/" + name); }, bodies,
        host.size());
    EXPECT_EQ(saved.size(), 8u);
    EXPECT_EQ(reports.RowOf(U(host + "/img/3.png")).status, u"C0FFEE.png");
    ASSERT_EQ(reports.Messages().size(), static_cast<size_t>(pass));
    EXPECT_NE(reports.Messages().back().find(u"已采集 8 张图片"), std::u16string::npos);
  }
}

// In browser mode a page whose answer had not begun to arrive when the reader's wait was over is
// no page without pictures: its row names it with the reason, and the end message counts it with
// the other pages the browser could not read. A page that arrived is read as ever.
TEST_F(SiteRunTest, APageTheBrowserDidNotLoadWithinItsWaitIsNamedAndCounted) {
  bodies["/img/0.png"] = PictureBytes("0");
  const std::u16string start = U(host + "/index.html");
  FakeReaderPeer peer;
  peer.page = u"<img src='/img/0.png'>";
  ScopedHook<const std::u16string&> runtimeFolder{SetReaderRuntimeFolderForTest, dir.text()};
  ScopedReset clientState{ResetBrowserReaderClient};
  ScopedExchange<ReaderClientHooks> clientHooks{SetReaderClientHooks, peer.Hooks()};
  settings.Update([](SiteSettings& s) {
    s.browserIndex = 1;
    s.browserText = u"等待2秒";
  });

  peer.pageNotLoaded = true;
  run.Run();
  ASSERT_EQ(peer.commands.size(), 1u);
  EXPECT_EQ(ParseReaderCommand(peer.commands[0]).address, start);
  const auto rows = reports.Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].state, kRowFailed);
  EXPECT_EQ(rows[0].status, u"网页在等待的 2 秒内没有载入");
  EXPECT_EQ(rows[0].address, start);
  ASSERT_EQ(reports.Messages().size(), 1u);
  EXPECT_NE(reports.Messages()[0].find(u"。已采集 0 张图片。\r\n\r\n有 1 个网页未能用浏览器读取："
                                       u"网页在等待的 2 秒内没有载入\r\n\r\n"),
            std::u16string::npos)
      << TextToUtf8(reports.Messages()[0]);

  peer.pageNotLoaded = false;
  run.Run();
  ASSERT_EQ(reports.Rows().size(), 1u);
  EXPECT_EQ(reports.Rows()[0].state, kRowDone);
  EXPECT_EQ(reports.Rows()[0].address, U(host + "/img/0.png"));
  ASSERT_EQ(reports.Messages().size(), 2u);
  EXPECT_TRUE(reports.Messages()[1].ends_with(
      u"。已采集 1 张图片。\r\n\r\n右击保存目录的输入按钮，可定位图片所在目录！"))
      << TextToUtf8(reports.Messages()[1]);
}

}  // namespace

namespace {

// The count limit of a whole-site run: once the pictures asked for are collected, no page of a
// further layer is read. The start page links to two pages of one picture each, and each of them
// to a page of the third layer: the second picture meets the limit of 2 in the middle of the
// second layer, after the first page's links were gathered for the third. One worker, so that a
// picture is saved before the next page is looked at, in both modes.
TEST(SiteRunCountLimit, NoPageOfAFurtherLayerIsReadOnceThePicturesAreCollected) {
  EnsureQtApp();
  const std::map<std::string, std::string> pages = {
      {"/s.html", "<a href='/a.html'>a</a><a href='/b.html'>b</a>"},
      {"/a.html", "<img src='/img/a.jpg'><a href='/c.html'>c</a>"},
      {"/b.html", "<img src='/img/b.jpg'><a href='/d.html'>d</a>"},
      {"/c.html", "<img src='/img/c.jpg'>"},
      {"/d.html", "<img src='/img/d.jpg'>"},
  };
  std::mutex lock;
  std::map<std::string, int> pageReads;
  LoopbackServer server;
  server.server().Get(R"(/(\w)\.html)", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard<std::mutex> guard(lock);
      ++pageReads[req.path];
    }
    res.set_content(pages.at(req.path), "text/html");
  });
  server.server().Get(R"(/img/(.*))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string("\xFF\xD8\xFF\xE0\0", 5) + req.path, "image/jpeg");
  });
  server.server().set_keep_alive_max_count(1);
  server.start();

  struct Case {
    const char* name;
    std::u16string templateText, countText;
    std::vector<std::string> read;
    int collected;
  } cases[] = {
      {"address-only", u"#地址#", u"2", {"/a.html", "/b.html", "/s.html"}, 2},
      {"pictures", u"无", u"2", {"/a.html", "/b.html", "/s.html"}, 2},
      // Without a limit the same site is read to its third layer.
      {"pictures, no limit",
       u"无",
       u"全部",
       {"/a.html", "/b.html", "/c.html", "/d.html", "/s.html"},
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    LiveSettings<SiteSettings> settings;
    settings.Update([&](SiteSettings& s) {
      s.addresses = Utf8ToText(server.url("/s.html"));
      s.depthIndex = 4;  // five layers
      s.saveDirectory = dir.text();
      s.countText = c.countText;
      s.templateText = c.templateText;
      s.threadText = u"1";
    });
    RecordedReports reports;
    {
      std::lock_guard<std::mutex> guard(lock);
      pageReads.clear();
    }
    SiteCollectionRun run(settings, reports);
    run.Run();
    std::vector<std::string> read;
    {
      std::lock_guard<std::mutex> guard(lock);
      for (const auto& [path, count] : pageReads) {
        EXPECT_EQ(count, 1) << path;
        read.push_back(path);
      }
    }
    EXPECT_EQ(read, c.read);
    ASSERT_EQ(reports.Messages().size(), 1u);
    EXPECT_NE(reports.Messages()[0].find(u"已采集 " + Utf8ToText(std::to_string(c.collected)) +
                                         u" 张图片"),
              std::u16string::npos)
        << TextToUtf8(reports.Messages()[0]);
  }
}

}  // namespace
