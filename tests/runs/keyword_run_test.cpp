#include "runs/keyword_run.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "foundation/digests.h"
#include "platform/core/text.h"
#include "runs/picture_rules.h"
#include "support/deadline.h"
#include "support/forged_crc.h"
#include "support/gzip.h"
#include "support/http_server.h"
#include "support/qt_app.h"
#include "support/recorded_reports.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A picture body: a JPEG start, a zero byte and a tag that makes each picture differ.
std::string PictureBytes(const std::string& tag) {
  return std::string("\xFF\xD8\xFF\xE0\0", 5) + tag;
}

struct Item {
  std::string title, address;
};

std::string SearchJson(const std::vector<Item>& items, const std::string& padding = "") {
  std::string json = "{\"total\":" + std::to_string(items.size()) + ",\"list\":[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) json += ",";
    json += "{\"title\":\"" + items[i].title +
            "\",\"width\":\"640\",\"height\":\"480\",\"imgsize\":\"" +
            "12KB\",\"imgtype\":\"jpg\",\"img\":\"" + items[i].address + "\"}";
  }
  json += "]";
  if (!padding.empty()) json += ",\"pad\":\"" + padding + "\"";
  return json + "}";
}

// One loopback server for the search interface ("/j?q=...") and the pictures ("/p/..."), and a
// run that knows no window.
class KeywordRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    server.server().Get("/j", [this](const httplib::Request& req, httplib::Response& res) {
      std::string keyword = req.get_param_value("q");
      int page = std::stoi(req.get_param_value("sn")) / 30;
      {
        std::lock_guard<std::mutex> guard(lock);
        searches.push_back(req.target);
        searchReferers.push_back(req.get_header_value("Referer"));
      }
      search(keyword, page, res);
    });
    server.server().Get(R"(/p/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> guard(lock);
        pictureRequests.push_back(req.path + " " + req.get_header_value("Referer"));
      }
      picture(req, res);
    });
    // One request a connection: idle kept-alive connections would hold the server's threads.
    // Enough threads for every worker of a run, even while some answers are held back.
    server.server().set_keep_alive_max_count(1);
    server.server().new_task_queue = [] { return new httplib::ThreadPool(64); };
    port = server.start();
    host = "http://127.0.0.1:" + std::to_string(port);
    search = [this](const std::string& keyword, int page, httplib::Response& res) {
      res.set_content(searchPage(keyword, page), "application/json; charset=utf-8");
    };
    picture = [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(PictureBytes(req.path), "image/jpeg");
    };
    Set([&](KeywordSettings& s) {
      s.searchHost = U(host);
      s.saveDirectory = dir.text() + u"/保存";
      s.keywords = u"k";
    });
  }
  // Endless answers end when the test does.
  void TearDown() override { testOver = true; }

  template <typename Fn>
  void Set(Fn&& change) {
    settings.Update(change);
  }
  fs::path SavePath() const { return dir.path() / "保存"; }
  std::string Address(const std::string& name) const { return host + "/p/" + name; }
  std::set<std::string> FilesUnder(const fs::path& root) {
    std::set<std::string> files;
    if (!fs::exists(root)) return files;
    for (auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
    return files;
  }
  int PictureRequestsFor(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<int>(
        std::count_if(pictureRequests.begin(), pictureRequests.end(),
                      [&](const std::string& line) { return line.starts_with(path + " "); }));
  }
  // Asks for a stop after ms, from the message loop the run dispatches.
  // Asks the run to stop ms after the server has seen the first request of the given list, so
  // that a slow start (a sanitizer build on a loaded machine) never stops a run before it asked
  // for anything.
  void StopAfter(int ms, const std::vector<std::string>& requests) {
    auto* poll = new QTimer(&stopTimerOwner);
    QObject::connect(poll, &QTimer::timeout, [this, poll, ms, &requests] {
      {
        std::lock_guard<std::mutex> guard(lock);
        if (requests.empty()) return;
      }
      poll->stop();
      QTimer::singleShot(ms, [this] {
        stopAsked = std::chrono::steady_clock::now();
        EXPECT_TRUE(run.Frame().RequestStop());
      });
    });
    poll->start(10);
  }
  double SecondsSinceStop() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - stopAsked).count();
  }

  TempDir dir;
  LoopbackServer server;
  int port = 0;
  std::string host;
  std::mutex lock;
  std::vector<std::string> searches, searchReferers, pictureRequests;
  std::function<std::string(const std::string& keyword, int page)> searchPage =
      [](const std::string&, int) { return SearchJson({}); };
  std::function<void(const std::string& keyword, int page, httplib::Response&)> search;
  std::function<void(const httplib::Request&, httplib::Response&)> picture;
  std::atomic<bool> testOver{false};
  std::chrono::steady_clock::time_point stopAsked;
  QObject stopTimerOwner;  // the stop timers go with the test
  LiveSettings<KeywordSettings> settings;
  RecordedReports reports;
  KeywordRun run{settings, reports};
};

TEST(KeywordSearchAddress, TypeColourAndSizeChooseTheQuery) {
  struct Case {
    const char* name;
    int type, colour;
    const char16_t* colourItem;
    int size;
    int page;
    const char16_t* tail;
  } cases[] = {
      {"defaults", 0, 0, u"默认", 0, 0, u"&inact=0&t=0&sn=0&pn=30"},
      {"animated, second page", 1, 0, u"默认", 0, 1, u"&inact=0&t=d&sn=30&pn=30"},
      {"still, bandw, wallpaper, last page", 2, 12, u"黑白(bandw)", 4, 49,
       u"&inact=0&t=s&sn=1470&pn=30&color=bandw&zoom=4"},
      {"no type chosen", -1, 1, u"红(red)", 1, 0, u"&inact=0&t=0&sn=0&pn=30&color=red&zoom=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeywordSettings s;
    s.searchHost = u"https://images.example/";
    s.typeIndex = c.type;
    s.colourIndex = c.colour;
    s.colourItem = c.colourItem;
    s.sizeIndex = c.size;
    EXPECT_EQ(BuildImageSearchUrl(s, u"人工 智能&", c.page),
              u"https://images.example/j?q=%E4%BA%BA%E5%B7%A5%20%E6%99%BA%E8%83%BD%26" +
                  std::u16string(c.tail));
  }
  EXPECT_EQ(SearchRequestProxy(u"代理IP:端口,用户,密码"), u"");
  EXPECT_EQ(SearchRequestProxy(u"无"), u"");
  EXPECT_EQ(SearchRequestProxy(u"1.2.3.4:80,u,p"), u"1.2.3.4:80,u,p");
  EXPECT_EQ(SplitKeywordList(u" 外星人 |\r\n\r\n人工智能|　"),
            (std::vector<std::u16string>{u"外星人", u"人工智能"}));
}

TEST(KeywordSearchAddress, PictureTestAndEscapes) {
  EXPECT_TRUE(IsPictureBody(ByteBuffer{0xFF, 0xD8, 0, '<', '/', 'a'}));
  EXPECT_TRUE(IsPictureBody(ByteBuffer{'<', 's', 'v', 'g', '>', '<', '/', 'S', 'V', 'G', '>'}));
  EXPECT_FALSE(IsPictureBody(ByteBuffer{'<', 'p', '>', '<', '/', 'p', '>'}));
  EXPECT_FALSE(IsPictureBody(ByteBuffer{}));
  std::u16string text = u"\\u4e91%u4E91\\u12%x";
  DecodeUnicodeEscapes(text);
  EXPECT_EQ(text, u"云云\\u12%x");
}

TEST_F(KeywordRunTest, PagesEveryKeywordUntilAnEmptyListAndReportsEachStep) {
  searchPage = [this](const std::string& keyword, int page) {
    if (page >= 2) return SearchJson({});
    std::vector<Item> items;
    for (int i = 0; i < 3; ++i) {
      std::string name = std::to_string(keyword.size()) + "_" + std::to_string(page) + "_" +
                         std::to_string(i) + ".jpg";
      items.push_back({"t<b>i</b>tle &amp; \\u4e91", Address(name)});
    }
    return SearchJson(items);
  };
  // One worker: each page's pictures are saved before the next page is asked for.
  Set([](KeywordSettings& s) {
    s.keywords = u"外星人|人工智能";
    s.threadText = u"1";
  });
  run.Run();
  ASSERT_EQ(searches.size(), 6u);
  EXPECT_EQ(searches[0], "/j?q=%E5%A4%96%E6%98%9F%E4%BA%BA&inact=0&t=0&sn=0&pn=30");
  EXPECT_NE(searches[1].find("&sn=30&"), std::string::npos);
  EXPECT_NE(searches[2].find("&sn=60&"), std::string::npos);
  EXPECT_NE(searches[3].find("&sn=0&"), std::string::npos);
  EXPECT_EQ(searchReferers[0], host + "/");
  EXPECT_EQ(FilesUnder(SavePath() / "外星人").size(), 6u);
  EXPECT_EQ(FilesUnder(SavePath() / "人工智能").size(), 6u);
  auto rows = reports.Rows();
  ASSERT_EQ(rows.size(), 12u);
  for (const auto& row : rows) EXPECT_EQ(row.state, kRowDone) << TextToUtf8(row.status);
  EXPECT_EQ(rows[0].third, u"title & 云");
  // Every saved picture shows the keyword's and page's prefix and the run's count.
  std::vector<std::u16string> expected;
  int count = 0;
  for (int k = 1; k <= 2; ++k)
    for (int page = 1; page <= 2; ++page)
      for (int i = 0; i < 3; ++i)
        expected.push_back(u"button: (2:" + DecimalText(k) + u") 《" +
                           (k == 1 ? u"外星人" : u"人工智能") + u"》第" + DecimalText(page) +
                           u"页。已采集 " + DecimalText(++count) + u" 张图片");
  EXPECT_EQ(reports.Progress(), expected);
  EXPECT_EQ(expected[6], u"button: (2:2) 《人工智能》第1页。已采集 7 张图片");
  ASSERT_EQ(reports.Messages().size(), 1u);
  EXPECT_TRUE(reports.Messages()[0].starts_with(u"采集完成！用时 "));
  EXPECT_NE(reports.Messages()[0].find(u"。已采集 12 张图片。\r\n\r\n右击保存目录"),
            std::u16string::npos);
  EXPECT_TRUE(reports.DrainCounts().empty());  // no stop: no countdown
  EXPECT_EQ(reports.Started(), 1);
  EXPECT_EQ(run.Frame().Pool().TargetCount(), 0);
  EXPECT_FALSE(run.Running());
}

TEST_F(KeywordRunTest, AddressOnlyFilesAfterFiftyPagesByteForByte) {
  searchPage = [this](const std::string&, int page) {
    return SearchJson({{"T" + std::to_string(page), Address(std::to_string(page) + ".jpg")}});
  };
  Set([](KeywordSettings& s) {
    s.keywords = u"a/b";
    s.templateText = u"#标题#、#地址#、#宽#、#高#、#大小#、#类型#";
  });
  run.Run();
  ASSERT_EQ(searches.size(), 50u);
  EXPECT_NE(searches.back().find("&sn=1470&"), std::string::npos);
  std::string expected = "\xEF\xBB\xBF";
  for (int page = 0; page < 50; ++page)
    expected += "T" + std::to_string(page) + "、" + Address(std::to_string(page) + ".jpg") +
                "、640、480、12KB、jpg\r\n";
  // The "/" of the keyword cannot be part of a file name: it is made valid, not a sub-folder.
  auto files = FilesUnder(SavePath());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(dir.read("保存/" + *files.begin()), expected);
  EXPECT_EQ(files.begin()->find('/'), std::string::npos);
  EXPECT_EQ(reports.Rows().size(), 50u);
  EXPECT_EQ(reports.RowsWith(kRowDone, U("已保存《" + *files.begin() + "》")), 50);
  EXPECT_EQ(reports.Progress().back(), u"button: (1:1) 《a/b》第50页。已采集 50 张图片");
  EXPECT_EQ(pictureRequests.size(), 0u);  // nothing downloaded
}

TEST_F(KeywordRunTest, UncreatableAddressFileIsAFailureNotSaved) {
  searchPage = [this](const std::string&, int page) {
    return page ? SearchJson({}) : SearchJson({{"T", Address("1.jpg")}});
  };
  dir.write("file", "x");
  Set([&](KeywordSettings& s) {
    s.saveDirectory = dir.text() + u"/file/sub";
    s.templateText = u"#地址#";
  });
  run.Run();
  auto rows = reports.Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].state, kRowFailed);
  EXPECT_TRUE(rows[0].status.starts_with(u"保存失败！"));
  EXPECT_NE(reports.Messages().at(0).find(u"已采集 0 张图片"), std::u16string::npos);
}

TEST_F(KeywordRunTest, CountLimitStopsEachKeywordInBothModes) {
  searchPage = [this](const std::string& keyword, int page) {
    std::vector<Item> items;
    for (int i = 0; i < 30; ++i)
      items.push_back({"t", Address(keyword + "/" + std::to_string(page * 30 + i) + ".png")});
    return SearchJson(items);
  };
  // Pictures from the eleventh on come once ten of the keyword's pictures are on disk, so that
  // the tasks queued beyond the limit surely meet it.
  picture = [this](const httplib::Request& req, httplib::Response& res) {
    std::string keyword = req.path.substr(3, 1);
    int index = std::stoi(req.path.substr(5));
    for (int waited = 0; index >= 10 && waited < 10000 && !testOver; waited += 5) {
      if (FilesUnder(SavePath() / keyword).size() >= 10) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    res.set_content(PictureBytes(req.path), "image/png");
  };
  Set([](KeywordSettings& s) {
    s.keywords = u"x|y";
    s.countText = u"10";
    s.threadText = u"20";
  });
  run.Run();
  EXPECT_EQ(FilesUnder(SavePath() / "x").size(), 10u);
  EXPECT_EQ(FilesUnder(SavePath() / "y").size(), 10u);
  EXPECT_EQ(searches.size(), 2u);  // one page a keyword
  int limited = 0;
  for (const auto& row : reports.Rows()) {
    SCOPED_TRACE(TextToUtf8(row.address));
    const std::u16string keyword = row.address.substr(U(host).size() + 3, 1);
    if (row.status.ends_with(u"采集数量达成！")) {
      ++limited;
      EXPECT_EQ(row.status, u"《" + keyword + u"》采集数量达成！");
    }
    EXPECT_EQ(row.state, kRowDone) << TextToUtf8(row.status);  // a limit is no failure
  }
  // Every row past the twenty saved met the limit. How many there are depends on how many tasks
  // were queued before a keyword's tenth picture was on disk: at least those of the first
  // keyword's first queue, which fills the pool before any picture can arrive.
  EXPECT_EQ(static_cast<size_t>(limited) + 20, reports.Rows().size());
  EXPECT_GE(limited, 1);
  EXPECT_NE(reports.Messages().at(0).find(u"已采集 20 张图片"), std::u16string::npos);

  Set([](KeywordSettings& s) { s.templateText = u"#地址#"; });
  run.Run();
  EXPECT_EQ(reports.Rows().size(), 20u);
  std::string text = dir.read("保存/x.txt");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10);
}

TEST_F(KeywordRunTest, DuplicatesRetriesWithRefererSvgAndFailures) {
  searchPage = [this](const std::string&, int page) {
    if (page) return SearchJson({});
    return SearchJson({{"a", Address("same1.jpg")},
                       {"b", Address("same2.jpg")},
                       {"c", Address("second.jpg")},
                       {"d", Address("page.jpg")},
                       {"e", Address("icon.SVG")}});
  };
  picture = [this](const httplib::Request& req, httplib::Response& res) {
    if (req.path.starts_with("/p/same")) return res.set_content(PictureBytes("same"), "image/png");
    if (req.path == "/p/icon.SVG")
      return res.set_content("<svg xmlns='http://www.w3.org/2000/svg'></svg>", "text/plain");
    bool referred = req.get_header_value("Referer") == host + "/?src=tab_web";
    if (req.path == "/p/second.jpg" && referred)
      return res.set_content(PictureBytes("second"), "image/gif");
    res.set_content("<html><body>no</body></html>", "text/html");
  };
  Set([](KeywordSettings& s) {
    s.namingIndex = 0;
    s.threadText = u"1";  // one worker: "same1" comes before "same2"
  });
  run.Run();
  auto rows = reports.Rows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].status, u"same1.jpg");
  EXPECT_EQ(DecimalText(rows[1].state) + rows[1].status, u"2图片重复！");
  EXPECT_EQ(rows[2].status, u"second.jpg");
  EXPECT_EQ(DecimalText(rows[3].state) + rows[3].status, u"2下载失败！");
  EXPECT_EQ(rows[4].status, u"icon.svg");
  EXPECT_EQ(FilesUnder(SavePath() / "k"),
            (std::set<std::string>{"same1.jpg", "second.jpg", "icon.svg"}));
  // A page is asked for twice, the second time with the search page as referer.
  EXPECT_EQ(PictureRequestsFor("/p/page.jpg"), 2);
  EXPECT_NE(std::find(pictureRequests.begin(), pictureRequests.end(),
                      "/p/page.jpg " + host + "/?src=tab_web"),
            pictureRequests.end());
  // The next run forgets the hashes: the same picture is saved again.
  run.Run();
  EXPECT_EQ(reports.Rows()[0].status, u"same1_1.jpg");
}

// Two different pictures whose 32-bit word sum (and size) agree are still two pictures: the
// duplicate test compares digests of the whole body.
TEST_F(KeywordRunTest, DifferentPicturesWithOneWordSumAreBothKept) {
  // word0 + 1 and word1 - 5 leave h = (h * 5 + word0) * 5 + word1 unchanged.
  const std::string first("\x10\x00\x00\x00\x20\x00\x00\x00", 8);
  const std::string second("\x11\x00\x00\x00\x1B\x00\x00\x00", 8);
  ASSERT_EQ(ByteBufferHash(ByteBuffer(first.begin(), first.end())),
            ByteBufferHash(ByteBuffer(second.begin(), second.end())));
  searchPage = [this](const std::string&, int page) {
    if (page) return SearchJson({});
    return SearchJson({{"a", Address("one.png")}, {"b", Address("two.png")}});
  };
  picture = [&](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.path == "/p/one.png" ? first : second, "image/png");
  };
  Set([](KeywordSettings& s) { s.namingIndex = 0; });
  run.Run();
  EXPECT_EQ(FilesUnder(SavePath() / "k"), (std::set<std::string>{"one.png", "two.png"}));
}

TEST_F(KeywordRunTest, NamingModesAndFreeNames) {
  searchPage = [this](const std::string&, int page) {
    if (page) return SearchJson({});
    return SearchJson({{"云", Address("a/x.jpg")}, {"云", Address("b/x.jpg?v=1")}});
  };
  const std::string crcA = Crc32Name(PictureBytes("/p/a/x.jpg"), "jpg");
  const std::string crcB = Crc32Name(PictureBytes("/p/b/x.jpg"), "jpg");
  struct Case {
    const char* name;
    int mode;
    std::set<std::string> files;
  } cases[] = {
      {"title, then a free name", 2, {"k/云.jpg", "k/云_1.jpg"}},
      {"the picture's own name and query", 0, {"k/x.jpg", "k/x@v=1.jpg"}},
      {"the CRC-32 of the body", 3, {"k/" + crcA, "k/" + crcB}},
  };
  Set([](KeywordSettings& s) { s.threadText = u"1"; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(SavePath());
    Set([&](KeywordSettings& s) { s.namingIndex = c.mode; });
    run.Run();
    EXPECT_EQ(FilesUnder(SavePath()), c.files);
  }
  // With the CRC-32 name the same picture in the next run is written over.
  run.Run();
  EXPECT_EQ(FilesUnder(SavePath()), cases[2].files);
}

// Different pictures whose CRC-32 agree keep a file each under the automatic name: the next free
// "_n", also while eight workers save at once; bytes that already lie under one of the names are
// written over there (saved and counted) and get no second file, in this run and the next.
TEST_F(KeywordRunTest, AutomaticNamesKeepEveryPictureOfOneCrc32) {
  const uint32_t kCrc = 0x1234ABCDu;
  // Eight pictures: six of one size, which only their bytes tell apart, and two longer ones;
  // "again.png" serves the bytes of "0.png".
  std::map<std::string, std::string> bodies;
  for (int i = 0; i < 8; ++i)
    bodies["/p/" + std::to_string(i) + ".png"] =
        WithCrc32(PictureBytes((i < 6 ? "one size " : "a longer one ") + std::to_string(i)), kCrc);
  bodies["/p/again.png"] = bodies["/p/0.png"];
  const std::string other = WithCrc32(PictureBytes("one size 9"), kCrc);
  ASSERT_EQ(other.size(), bodies["/p/0.png"].size());
  for (const auto& [path, body] : bodies) ASSERT_EQ(Crc32Of(body), kCrc) << path;
  searchPage = [this, &bodies](const std::string&, int page) {
    std::vector<Item> items;
    if (page == 0)
      for (const auto& entry : bodies) items.push_back({"t", Address(entry.first.substr(3))});
    return SearchJson(items);
  };
  // The answers wait until every worker has asked, so that the saves come together.
  std::mutex gateLock;
  std::condition_variable gate;
  int asked = 0;
  picture = [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::unique_lock<std::mutex> guard(gateLock);
      ++asked;
      gate.notify_all();
      gate.wait_for(guard, std::chrono::seconds(5), [&] { return asked >= 8 || testOver; });
    }
    res.set_content(bodies.at(req.path), "image/png");
  };
  // Before the run "1234ABCD.png" holds other bytes of this CRC-32, "1234ABCD_1.png" those of
  // "3.png".
  dir.write("保存/k/1234ABCD.png", other);
  dir.write("保存/k/1234ABCD_1.png", bodies["/p/3.png"]);
  Set([](KeywordSettings& s) {
    s.namingIndex = 3;
    s.threadText = u"8";
  });
  std::set<std::string> names{"1234ABCD.png"};
  for (int n = 1; n <= 8; ++n) names.insert("1234ABCD_" + std::to_string(n) + ".png");
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE("run " + std::to_string(pass));
    {
      std::lock_guard<std::mutex> guard(gateLock);
      asked = 0;
    }
    run.Run();
    EXPECT_EQ(FilesUnder(SavePath() / "k"), names);
    EXPECT_EQ(dir.read("保存/k/1234ABCD.png"), other);
    ASSERT_EQ(reports.Rows().size(), bodies.size());
    const std::set<std::u16string> saved = ExpectEachPictureUnderItsOwnName(
        reports, [&](const std::string& name) { return dir.read("保存/k/" + name); }, bodies,
        host.size());
    EXPECT_EQ(saved.size(), 8u);
    EXPECT_EQ(reports.RowOf(U(Address("3.png"))).status, u"1234ABCD_1.png");
    ASSERT_EQ(reports.Messages().size(), static_cast<size_t>(pass));
    EXPECT_NE(reports.Messages().back().find(u"已采集 8 张图片"), std::u16string::npos);
  }
}

// A link planted in the save folder never carries a write out of it: a link at the picture's
// name (the CRC-32 name) is another name's, so the picture takes the next free one; a link that
// leads nowhere and one at the address file's name are replaced; a keyword folder that leads out
// fails the save.
TEST_F(KeywordRunTest, NoWriteGoesThroughALinkOutOfTheSaveFolder) {
  searchPage = [this](const std::string&, int page) {
    return page ? SearchJson({}) : SearchJson({{"云", Address("x.jpg")}});
  };
  TempDir outside;
  const fs::path elsewhere = outside.path() / "elsewhere";
  fs::create_directory(elsewhere);
  const std::string crc = Crc32Name(PictureBytes("/p/x.jpg"), "jpg");
  const std::string crcTitle = crc.substr(0, crc.size() - 4);
  const struct {
    const char* name;
    std::u16string templateText;
    fs::path link, target;
    std::string saved;  // the bytes saved; empty: the save is refused
    fs::path savedAt;   // where: empty for the link's own name, which they replace
  } cases[] = {
      {"picture at a linked name", u"", SavePath() / "k" / crc, outside.path() / "victim",
       PictureBytes("/p/x.jpg"), SavePath() / "k" / (crcTitle + "_1.jpg")},
      {"picture at a link that leads nowhere", u"", SavePath() / "k" / crc, outside.path() / "gone",
       PictureBytes("/p/x.jpg"), ""},
      {"address file at a linked name", u"#地址#", SavePath() / "k.txt", outside.path() / "victim",
       "\xEF\xBB\xBF" + Address("x.jpg") + "\r\n", ""},
      {"keyword folder leading out", u"", SavePath() / "k", elsewhere, "", ""},
  };
  Set([](KeywordSettings& s) { s.namingIndex = 3; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    outside.write("victim", "precious");
    fs::remove_all(SavePath());
    fs::create_directories(c.link.parent_path());
    fs::create_symlink(c.target, c.link);
    Set([&](KeywordSettings& s) { s.templateText = c.templateText; });
    run.Run();
    ASSERT_EQ(reports.Rows().size(), 1u);
    if (c.saved.empty()) {
      EXPECT_EQ(reports.Rows()[0].state, kRowFailed);
      EXPECT_TRUE(reports.Rows()[0].status.starts_with(u"保存失败！"));
    } else {
      EXPECT_EQ(reports.Rows()[0].state, kRowDone) << TextToUtf8(reports.Rows()[0].status);
      EXPECT_EQ(fs::is_symlink(c.link), !c.savedAt.empty());
      const fs::path at = c.savedAt.empty() ? c.link : c.savedAt;
      EXPECT_EQ(dir.read(fs::relative(at, dir.path()).string()), c.saved);
    }
    EXPECT_EQ(outside.read("victim"), "precious");
    EXPECT_FALSE(fs::exists(outside.path() / "gone"));
    EXPECT_TRUE(fs::is_empty(elsewhere));
  }
}

TEST_F(KeywordRunTest, VerificationPageGivesTheHint) {
  searchPage = [](const std::string&, int) {
    return std::string("<html>请输入以下验证码，即可继续访问</html>");
  };
  run.Run();
  ASSERT_EQ(reports.Messages().size(), 1u);
  EXPECT_NE(reports.Messages()[0].find(u"已采集 0 张图片。\r\n\r\n(因为搜索引擎出现验证了无法采集"),
            std::u16string::npos);
}

// Titles and addresses that try to climb out of the keyword's folder give names inside it; the
// keyword ".." itself becomes a folder name. The address that climbs with real dots is made
// "/4.jpg" before it is asked for, which the server does not know.
TEST_F(KeywordRunTest, HostileTitlesAndAddressesStayInsideTheSaveFolder) {
  searchPage = [this](const std::string&, int page) {
    if (page) return SearchJson({});
    return SearchJson({{"../../逃||../x||y", Address("1.jpg")},
                       {"&#124;&#124;..&#47;..&#47;z", Address("2.jpg")},
                       {"t", host + "/p/%2E%2E/%2E%2E/3.jpg"},
                       {"t", host + "/p/./a/../../4.jpg"}});
  };
  const std::string mirrored = "保存/．．/127.0.0.1：" + std::to_string(port) + "/p/";
  struct Case {
    const char* name;
    int mode;
    std::set<std::string> files;
  } cases[] = {
      {"path mirrored",
       1,
       {mirrored + "1.jpg", mirrored + "2.jpg", mirrored + "%2E%2E/%2E%2E/3.jpg"}},
      {"title",
       2,
       {"保存/．．/..／..／逃｜｜..／x｜｜y.jpg", "保存/．．/｜｜..／..／z.jpg",
        "保存/．．/t.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    Set([&](KeywordSettings& s) {
      s.namingIndex = c.mode;
      s.keywords = u"..";
    });
    run.Run();
    EXPECT_EQ(FilesUnder(dir.path()), c.files);
    EXPECT_EQ(reports.RowOf(U(host + "/p/./a/../../4.jpg")).status, u"下载失败！");
  }
}

// Pictures are bounded by the settings' limit, counted after decoding: one at the limit is saved,
// one a byte over it, a small gzip body that inflates far past it and an endless body fail with
// the reason, each after one request.
TEST_F(KeywordRunTest, PicturesPastTheLimitFailWithTheReason) {
  constexpr size_t kLimit = 256 * 1024;
  const std::string bomb = GzipOf(PictureBytes("bomb") + std::string(64 << 20, '\0'));
  ASSERT_LT(bomb.size(), 200 * 1024u);
  searchPage = [this](const std::string&, int page) {
    if (page) return SearchJson({});
    return SearchJson({{"t", Address("at.jpg")},
                       {"t", Address("over.jpg")},
                       {"t", Address("bomb.jpg")},
                       {"t", Address("endless.jpg")}});
  };
  picture = [&](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/p/at.jpg" || req.path == "/p/over.jpg") {
      std::string body = PictureBytes(req.path);
      body.resize(req.path == "/p/at.jpg" ? kLimit : kLimit + 1, 'x');
      return res.set_content(body, "image/jpeg");
    }
    if (req.path == "/p/bomb.jpg") {
      res.set_header("Content-Encoding", "gzip");
      return res.set_content(bomb, "image/jpeg");
    }
    res.set_chunked_content_provider("image/jpeg", [this](size_t offset, httplib::DataSink& sink) {
      if (testOver) return false;
      std::string chunk = offset ? std::string(64 * 1024, 'x') : PictureBytes("endless");
      return sink.write(chunk.data(), chunk.size());
    });
  };
  Set([&](KeywordSettings& s) {
    s.pictureLimit = kLimit;
    s.namingIndex = 0;
    s.threadText = u"4";
  });
  run.Run();
  struct Case {
    const char* name;
    int state;
    const char16_t* status;
  } cases[] = {{"at", kRowDone, u"at.jpg"},
               {"over", kRowFailed, u"下载失败！超过大小限制"},
               {"bomb", kRowFailed, u"下载失败！超过大小限制"},
               {"endless", kRowFailed, u"下载失败！超过大小限制"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto row = reports.RowOf(U(Address(std::string(c.name) + ".jpg")));
    EXPECT_EQ(row.state, c.state);
    EXPECT_EQ(row.status, c.status);
    // Too large is too large with any referer: no second request.
    EXPECT_EQ(PictureRequestsFor("/p/" + std::string(c.name) + ".jpg"), 1);
  }
  EXPECT_EQ(FilesUnder(SavePath()), (std::set<std::string>{"k/at.jpg"}));
  EXPECT_EQ(fs::file_size(SavePath() / "k" / "at.jpg"), kLimit);
}

// Wide bounds: they catch a stop that waits for the transfers' own time-outs (10 s a picture,
// 60 s a search answer), not a slow machine.
constexpr double kPictureStopBound = 8.0 * test_support::kSanitizerSlowdown;
constexpr double kSearchStopBound = 20.0 * test_support::kSanitizerSlowdown;

// A stop ends the pictures in flight at once; the tasks still queued end as stopped too.
TEST_F(KeywordRunTest, AStopAbortsThePicturesInFlight) {
  searchPage = [this](const std::string&, int) {
    std::vector<Item> items;
    for (int i = 0; i < 8; ++i) items.push_back({"t", Address(std::to_string(i) + ".jpg")});
    return SearchJson(items);
  };
  // Each picture trickles a byte every 100 ms and would take far longer than the time-out.
  picture = [this](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("image/jpeg", [this](size_t offset, httplib::DataSink& sink) {
      if (testOver) return false;
      if (offset) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::string chunk = offset ? std::string("x") : PictureBytes("slow");
      return sink.write(chunk.data(), chunk.size());
    });
  };
  Set([](KeywordSettings& s) { s.threadText = u"4"; });
  StopAfter(1000, pictureRequests);
  reports.holdRowEnds = true;  // the stopped tasks are still there for the countdown
  run.Run();
  reports.holdRowEnds = false;
  EXPECT_LT(SecondsSinceStop(), kPictureStopBound);
  EXPECT_EQ(searches.size(), 1u);
  auto rows = reports.Rows();
  EXPECT_GE(rows.size(), 4u);
  for (const auto& row : rows) {
    SCOPED_TRACE(TextToUtf8(row.address));
    EXPECT_EQ(row.state, kRowFailed);
    EXPECT_EQ(row.status, u"下载失败！已停止");
  }
  EXPECT_FALSE(reports.DrainCounts().empty());
  // Every task ended after the stop: its progress went to the title tip only, leaving the
  // button to the countdown.
  for (const auto& text : reports.Progress()) EXPECT_TRUE(text.starts_with(u"tip: "));
  EXPECT_TRUE(FilesUnder(SavePath()).empty());
  // The stopped run leaves the flag clear for the next one.
  picture = [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(PictureBytes(req.path), "image/jpeg");
  };
  searchPage = [this](const std::string&, int page) {
    return page ? SearchJson({}) : SearchJson({{"t", Address("fine.jpg")}});
  };
  run.Run();
  EXPECT_EQ(reports.RowsWith(kRowDone, U(Crc32Name(PictureBytes("/p/fine.jpg"), "jpg"))), 1);
}

// A search answer that trickles a byte a second ends soon after the stop, and the window's
// messages go on meanwhile (the stop itself comes from a timer).
TEST_F(KeywordRunTest, ATrickledSearchAnswerEndsSoonAfterAStop) {
  search = [this](const std::string&, int, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [this](size_t, httplib::DataSink& sink) {
      if (testOver) return false;
      std::this_thread::sleep_for(std::chrono::seconds(1));
      return sink.write("{", 1);
    });
  };
  StopAfter(2000, searches);
  run.Run();
  EXPECT_LT(SecondsSinceStop(), kSearchStopBound);
  EXPECT_EQ(searches.size(), 1u);  // no retry after a stop
  EXPECT_TRUE(reports.Rows().empty());
  EXPECT_NE(reports.Messages().at(0).find(u"已采集 0 张图片"), std::u16string::npos);
}

// The search answer has a limit of its own: a large answer under it is read, one past it yields
// nothing (and is not asked for again).
TEST_F(KeywordRunTest, SearchAnswersAreBounded) {
  struct Case {
    const char* name;
    int64_t size;
    size_t rows;
  } cases[] = {{"large, under the limit", 4 << 20, 1},
               {"one byte past the limit", kPageBodyLimit + 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    searchPage = [&](const std::string&, int page) {
      if (page) return SearchJson({});
      std::string json = SearchJson({{"t", Address("1.jpg")}}, "x");
      return SearchJson({{"t", Address("1.jpg")}}, std::string(c.size - json.size() + 1, 'x'));
    };
    searches.clear();
    run.Run();
    EXPECT_EQ(reports.Rows().size(), c.rows);
    EXPECT_EQ(searches.size(), c.rows ? 2u : 1u);
  }
}

// The hint about the search service's verification ends the message only when nothing was
// collected and the last search page of the run asked for the code.
TEST_F(KeywordRunTest, TheVerificationHintNeedsNothingCollectedAndTheLastPageAsking) {
  const std::string asks = "<html>请输入以下验证码，即可继续访问</html>";
  struct Case {
    const char* name;
    std::u16string keywords;
    std::vector<std::string> pages;  // the answers of pages 0, 1, ...: "asks", "empty", "picture"
    const char* collected;
    bool hint;
  } cases[] = {
      {"nothing collected, the last page asks", u"k", {"asks"}, "0", true},
      {"nothing collected, no page asks", u"k", {"empty"}, "0", false},
      {"collected, the last page asks", u"k", {"picture", "asks"}, "1", false},
      {"collected, no page asks", u"k", {"picture", "empty"}, "1", false},
      {"nothing collected, an earlier keyword's page asked", u"a|b", {"asks"}, "0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A picture of its own for each case (a name made from the case's).
    const std::string picture = Address(std::to_string(std::hash<std::string>{}(c.name)) + ".jpg");
    searchPage = [&](const std::string& keyword, int page) {
      // Keyword "b" of the last case finds an empty page.
      const std::string& kind = keyword == "b" || page >= static_cast<int>(c.pages.size())
                                    ? std::string("empty")
                                    : c.pages[static_cast<size_t>(page)];
      if (kind == "asks") return asks;
      return kind == "picture" ? SearchJson({{"t", picture}}) : SearchJson({});
    };
    Set([&](KeywordSettings& s) { s.keywords = c.keywords; });
    run.Run();
    const std::u16string message = reports.Messages().back();
    EXPECT_NE(message.find(u"已采集 " + Utf8ToText(c.collected) + u" 张图片。\r\n\r\n"),
              std::u16string::npos)
        << TextToUtf8(message);
    EXPECT_EQ(message.ends_with(
                  u"(因为搜索引擎出现验证了无法采集，可以鼠标右键点击开始采集按钮来打开搜索页"
                  u"面查看是否存在验证，尝试手动解除后再软件采集，或者使用隧道代理尝试)"),
              c.hint)
        << TextToUtf8(message);
    EXPECT_EQ(message.ends_with(u"右击保存目录的输入按钮，可定位图片所在目录！"), !c.hint)
        << TextToUtf8(message);
  }
}

}  // namespace
