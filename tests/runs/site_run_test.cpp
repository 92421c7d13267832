#include "runs/site_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "support/http_server.h"
#include "support/qt_app.h"
#include "support/recorded_reports.h"
#include "support/temp_dir.h"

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
