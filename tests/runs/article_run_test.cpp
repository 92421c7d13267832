#include "runs/article_run.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/digests.h"
#include "foundation/file_helpers.h"
#include "platform/core/text.h"
#include "support/http_server.h"
#include "support/qt_app.h"
#include "support/recorded_reports.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string Str(const std::u16string& text) { return TextToUtf8(text); }

TEST(ArticleAddresses, RelativeAddressesAreFetchedBelowTheDownloadPrefix) {
  const struct {
    const char* name;
    std::u16string address, prefix, fetched;
    bool relative, needsPrefix;
  } cases[] = {
      {"file name", u"a.jpg", u"http://h/pics", u"http://h/pics/a.jpg", true, false},
      {"dot slash", u"./a.jpg", u"http://h/pics/", u"http://h/pics/a.jpg", true, false},
      {"root-relative", u"/a.jpg", u"http://h", u"http://h/a.jpg", true, false},
      {"every dot slash goes", u"./x/./a.jpg", u"http://h", u"http://h/x/a.jpg", true, false},
      {"dot slashes in a row", u"././a.jpg", u"http://h", u"http://h/a.jpg", true, false},
      {"protocol-relative host", u"//h/a.jpg", u"http://p", u"//h/a.jpg", false, false},
      {"protocol-relative without host", u"///a.jpg", u"http://p", u"https:///a.jpg", true, false},
      {"host without scheme", u"host/a.jpg", u"http://h", u"http://h/host/a.jpg", true, false},
      {"absolute", u"https://h/a.jpg", u"", u"https://h/a.jpg", false, false},
      {"prefix without scheme", u"a.jpg", u"img.example.com", u"http://img.example.com/a.jpg", true,
       false},
      {"protocol-relative prefix", u"a.jpg", u"//img.example.com", u"https://img.example.com/a.jpg",
       true, false},
      {"no prefix", u"a.jpg", u"", u"a.jpg", true, true},
      {"prefix 无", u"./a.jpg", u"无", u"./a.jpg", true, true},
      {"no src at all", u"", u"", u"", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResolvedAddress r = ResolvePictureAddress(c.address, c.prefix);
    EXPECT_EQ(Str(r.address), Str(c.fetched));
    EXPECT_EQ(r.relative, c.relative);
    EXPECT_EQ(r.needsPrefix, c.needsPrefix);
  }
}

TEST(ArticleAddresses, OutputPrefixDecidesHowTheArticleRefersToThePicture) {
  const struct {
    const char* name;
    std::u16string prefix, expected;
  } cases[] = {
      {"dot: relative to the article", u".", u"./img/a.jpg"},
      {"无: root-relative", u"无", u"/img/a.jpg"},
      {"empty: root-relative", u"", u"/img/a.jpg"},
      {"host", u"pic.example.com", u"http://pic.example.com/img/a.jpg"},
      {"protocol-relative host", u"//pic.example.com", u"https://pic.example.com/img/a.jpg"},
      {"address with slash", u"https://pic.example.com/up/",
       u"https://pic.example.com/up/img/a.jpg"},
      {"two characters stay as typed", u"ab", u"ab/img/a.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Str(OutputAddress(c.prefix, u"img/a.jpg")), Str(c.expected));
  }
}

TEST(ArticleAddresses, ExclusionIsTheWildcardsFirstMatchBeingNonEmpty) {
  const struct {
    const char* name;
    std::u16string wildcard, address;
    bool excluded;
  } cases[] = {
      {"word inside", u"*skip*", u"http://h/p/skip.jpg", true},
      {"word absent", u"*skip*", u"http://h/p/keep.jpg", false},
      {"extension in any case", u"*.GIF", u"http://h/p/x.gif", true},
      {"extension inside a longer one", u"*.GIF", u"http://h/p/x.giff.jpg", true},
      {"other extension", u"*.GIF", u"http://h/p/x.png", false},
      {"either host", u"a.example|b.example", u"http://b.example/x.jpg", true},
      {"neither host", u"a.example|b.example", u"http://c.example/x.jpg", false},
      {"host and folder", u"a.example/up/", u"http://a.example/up/x.jpg", true},
      {"lone star matches empty first", u"*", u"http://h/x.jpg", false},
      {"empty alternative first at the start", u"zzz|*", u"http://h/zzz.jpg", false},
      {"literal alternative wins at the start", u"http|*", u"http://h/x.jpg", true},
      {"question mark takes a character", u"?", u"x", true},
      {"question mark on an empty address", u"?", u"", false},
      {"question mark stands for at most one", u"a?c", u"http://h/ac.jpg", true},
      {"question mark never two", u"a?c", u"http://h/abbc.jpg", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExclusionPattern pattern;
    pattern.Set(c.wildcard);
    EXPECT_EQ(pattern.Excludes(c.address), c.excluded);
  }
  // A pattern that makes a backtracking matcher take exponential time ends at once here.
  ExclusionPattern pattern;
  pattern.Set(u"*a*a*a*a*a*a*a*a*a*a*b");
  EXPECT_FALSE(pattern.Excludes(std::u16string(200000, u'a')));
}

TEST(ArticleAddresses, OnlyWholeOccurrencesAreRewrittenAndNeverTwice) {
  rg_ZhuaiCunShuJuLei record;
  record.content =
      u"<img src=\"1.jpg\"><img src=\"11.jpg\"><a href='1.jpg'>1.jpg</a> x1.jpg "
      u"<img src=b.jpg><img src=a.jpg>";
  EXPECT_EQ(ReplaceWholeAddress(record, u"1.jpg", u"./img/1.jpg"), 3);
  EXPECT_EQ(ReplaceWholeAddress(record, u"11.jpg", u"./img/11.jpg"), 1);
  // The new address of b.jpg is a.jpg; rewriting a.jpg afterwards leaves it alone.
  EXPECT_EQ(ReplaceWholeAddress(record, u"b.jpg", u"a.jpg"), 1);
  EXPECT_EQ(ReplaceWholeAddress(record, u"a.jpg", u"c.jpg"), 1);
  EXPECT_EQ(ReplaceWholeAddress(record, u"", u"x"), 0);
  EXPECT_EQ(Str(record.content),
            "<img src=\"./img/1.jpg\"><img src=\"./img/11.jpg\"><a href='./img/1.jpg'>"
            "./img/1.jpg</a> x1.jpg <img src=a.jpg><img src=c.jpg>");
}

TEST(ArticleEncoding, TextTheEncodingCannotHoldIsNeverWritten) {
  rg_ZhuaiCunShuJuLei record;
  record.encoding = u"GBK";
  record.content = u"<p>中文</p><img src=\"./img/😀.jpg\">";
  ByteBuffer bytes;
  std::u16string reason;
  EXPECT_FALSE(EncodeArticle(record, bytes, reason));
  EXPECT_EQ(Str(reason), "文章无法按原编码写回：GBK");

  record.content = u"<p>中文</p>";
  ASSERT_TRUE(EncodeArticle(record, bytes, reason));
  EXPECT_EQ(bytes, (ByteBuffer{'<', 'p', '>', 0xD6, 0xD0, 0xCE, 0xC4, '<', '/', 'p', '>'}));

  record.encoding = u"UTF-8";
  record.hasByteOrderMark = true;
  ASSERT_TRUE(EncodeArticle(record, bytes, reason));
  EXPECT_EQ(ByteBuffer(bytes.begin(), bytes.begin() + 3), (ByteBuffer{0xEF, 0xBB, 0xBF}));

  record.encoding = u"NO-SUCH-CHARSET";
  EXPECT_FALSE(EncodeArticle(record, bytes, reason));
  EXPECT_EQ(Str(reason), "文章编码无法转换：NO-SUCH-CHARSET");
}

// ---- whole runs against a loopback server ----

// A picture body named by its file name, so one picture at two addresses has the same bytes.
std::string PictureBytes(const std::string& path) {
  return std::string("\xFF\xD8\xFF\xE0\0", 5) + path.substr(path.rfind('/') + 1);
}

class ArticleRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    server.server().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> guard(lock);
        requests.push_back(req.path + " " +
                           (req.has_header("Referer") ? req.get_header_value("Referer") : "-"));
      }
      if (req.path.starts_with("/slow/")) {
        // Held until the test ends: only a stop ends these downloads.
        for (int waited = 0; !released && waited < 30000; waited += 10)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (req.path.find("page") != std::string::npos)
        return res.set_content("<html><body>no picture</body></html>", "text/html");
      if (req.path.find("gone") != std::string::npos) {
        res.status = 404;  // with an empty body
        return;
      }
      const auto special = answers.find(req.path);
      if (special != answers.end())
        return res.set_content(special->second.second, special->second.first);
      res.set_content(PictureBytes(req.path), "image/jpeg");
    });
    server.server().set_keep_alive_max_count(1);
    server.server().new_task_queue = [] { return new httplib::ThreadPool(16); };
    host = "http://127.0.0.1:" + std::to_string(server.start());
    Set([&](ArticleSettings& s) {
      s.articleFolder = dir.text() + u"/arts";
      s.namingIndex = 0;
      s.threadText = u"1";  // the pictures in their order
    });
  }
  void TearDown() override { released = true; }

  template <typename Fn>
  void Set(Fn&& change) {
    settings.Update(change);
  }
  std::string Pic(const std::string& name) const { return host + "/p/" + name; }
  void Write(const std::string& name, const std::string& bytes) {
    dir.write("arts/" + name, bytes);
  }
  std::string Out(const std::string& relative) const {
    return dir.read("arts/转存文章/" + relative);
  }
  std::set<std::string> FilesUnder(const std::string& relative) {
    std::set<std::string> files;
    const fs::path root = dir.path() / "arts" / "转存文章" / relative;
    if (!fs::exists(root)) return files;
    for (auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
    return files;
  }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> guard(lock);
    return requests;
  }
  void Run() {
    {
      std::lock_guard<std::mutex> guard(lock);
      requests.clear();
    }
    run.Run();
  }
  static std::string Img(const std::vector<std::string>& sources) {
    std::string html = "<p>正文</p>";
    for (const std::string& src : sources) html += "<img src=\"" + src + "\">";
    return html;
  }

  TempDir dir;
  LoopbackServer server;
  std::string host;
  std::mutex lock;
  std::vector<std::string> requests;  // "path referer", "-" for none
  // Path -> content type and body, for the answers that are no plain picture.
  std::map<std::string, std::pair<std::string, std::string>> answers;
  std::atomic<bool> released{false};
  LiveSettings<ArticleSettings> settings;
  RecordedReports reports;
  ArticleResaveRun run{settings, reports, nullptr};
};

// One request per picture, never a second one: "无" sends no Referer, an empty box the picture's
// own address, anything else as typed.
TEST_F(ArticleRunTest, EachPictureIsAskedForOnceWithTheRefererBoxsReferer) {
  Write("a.html", Img({Pic("ok.jpg"), Pic("page.jpg"), Pic("gone.jpg")}));
  const struct {
    std::u16string box;
    std::string sent;  // "" for the picture's own address
  } cases[] = {
      {u"无", "-"}, {u"", ""}, {u"http://home.example/news/", "http://home.example/news/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Str(c.box));
    Set([&](ArticleSettings& s) { s.referer = c.box; });
    Run();
    auto sent = [&](const std::string& name) { return c.sent.empty() ? Pic(name) : c.sent; };
    EXPECT_EQ(Requests(), (std::vector<std::string>{"/p/ok.jpg " + sent("ok.jpg"),
                                                    "/p/page.jpg " + sent("page.jpg"),
                                                    "/p/gone.jpg " + sent("gone.jpg")}));
    EXPECT_EQ(reports.RowOf(U(Pic("ok.jpg"))).state, kRowDone);
    EXPECT_EQ(reports.RowsWith(kRowFailed, u"下载失败！"), 2);
  }
}

// The stored name by the naming box; "自动命名" names a picture by its bytes, so the same picture
// at a second address is written over its first copy, where the title naming numbers each one.
TEST_F(ArticleRunTest, NamingModesNameTheStoredPicture) {
  const std::vector<std::string> sources = {Pic("one.jpg"), Pic("dir/two.png"),
                                            Pic("copy/one.jpg")};
  answers["/p/dir/two.png"] = {"image/png", PictureBytes("two.png")};
  Write("文章.html", Img(sources));
  auto crc = [](const std::string& name) {
    const std::string bytes = PictureBytes(name);
    return Str(Crc32HexText(ByteBuffer(bytes.begin(), bytes.end())));
  };
  const struct {
    int naming;
    std::vector<std::string> names;  // the stored file of each picture, in order
  } cases[] = {
      {0, {"one.jpg", "two.png", "one.jpg"}},
      {2, {"文章1.jpg", "文章2.png", "文章3.jpg"}},
      {3, {crc("one.jpg") + ".jpg", crc("two.png") + ".png", crc("one.jpg") + ".jpg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.naming);
    fs::remove_all(dir.path() / "arts" / "转存文章");
    Set([&](ArticleSettings& s) { s.namingIndex = c.naming; });
    Run();
    std::vector<std::string> refs;
    for (const std::string& name : c.names) refs.push_back("./img/" + name);
    EXPECT_EQ(Out("文章.html"), Img(refs));
    EXPECT_EQ(FilesUnder("img"), std::set<std::string>(c.names.begin(), c.names.end()));
    EXPECT_EQ(Out("img/" + c.names[0]), PictureBytes("one.jpg"));
    EXPECT_EQ(Out("img/" + c.names[1]), PictureBytes("two.png"));
  }
}

// "svg" comes from an address ending in .svg in any case; otherwise the Content-Type gives the
// extension, "jpg" when it names none. The body test still applies to an .svg address.
TEST_F(ArticleRunTest, ExtensionFromAnSvgAddressOrTheContentType) {
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><g></g></svg>";
  answers["/p/icon.SVG"] = {"text/plain", svg};
  answers["/p/draw"] = {"image/svg+xml", svg};
  answers["/p/shot"] = {"image/png", PictureBytes("shot")};
  answers["/p/blob"] = {"application/x-unknown", PictureBytes("blob")};
  answers["/p/fake.svg"] = {"image/svg+xml", "<html><body>login</body></html>"};
  Write("a.html", Img({Pic("icon.SVG"), Pic("draw"), Pic("shot"), Pic("blob"), Pic("fake.svg")}));
  Set([](ArticleSettings& s) { s.namingIndex = 2; });
  Run();
  EXPECT_EQ(FilesUnder("img"), (std::set<std::string>{"a1.svg", "a2.svg", "a3.png", "a4.jpg"}));
  EXPECT_EQ(Out("img/a1.svg"), svg);
  EXPECT_EQ(reports.RowOf(U(Pic("fake.svg"))).status, u"下载失败！");
  EXPECT_EQ(Out("a.html"),
            Img({"./img/a1.svg", "./img/a2.svg", "./img/a3.png", "./img/a4.jpg", Pic("fake.svg")}));
}

// "[域名]" is the host the picture was fetched from (a relative address's download prefix),
// "[标题值]" the CRC-32 of the title's UTF-16LE bytes.
TEST_F(ArticleRunTest, TemplateTokensNameTheFolderByFetchedHostAndTitle) {
  Write("标题.html", Img({"./rel.jpg"}));
  Set([&](ArticleSettings& s) {
    s.folderTemplate = u"[域名]/t_[标题值]";
    s.downloadPrefix = U(host + "/p");
  });
  Run();
  const std::set<std::string> files = FilesUnder("");
  ASSERT_EQ(files.size(), 2u);
  const std::string picture = *files.begin() == "标题.html" ? *files.rbegin() : *files.begin();
  const std::string title = Str(Crc32HexText(TextToUtf16LeBytes(u"标题")));
  // The host keeps its address; the port's colon may not stay in a folder name.
  EXPECT_EQ(picture.rfind("127.0.0.1", 0), 0u) << picture;
  EXPECT_TRUE(picture.ends_with("/t_" + title + "/rel.jpg")) << picture;
  EXPECT_EQ(Out("标题.html"), Img({"./" + picture}));
}

// The progress text: "(articles:article)  已转存 n 张图片" beside the article's file name, from
// the workers after each picture and from the controller after each article.
TEST_F(ArticleRunTest, ProgressCountsArticlesAndPictures) {
  Write("a.html", Img({Pic("x.jpg")}));
  Write("b.html", Img({Pic("gone.jpg"), Pic("y.jpg")}));
  Write("c.html", Img({}));
  Set([](ArticleSettings& s) { s.filter = u"a.html|b.html|c.html"; });
  Run();
  EXPECT_EQ(reports.Progress(), (std::vector<std::u16string>{
                                    u"button: (3:1)  已转存 1 张图片 >> a.html",
                                    u"button: (3:1)  已转存 1 张图片 >> a.html",
                                    u"button: (3:2)  已转存 1 张图片 >> b.html",
                                    u"button: (3:2)  已转存 2 张图片 >> b.html",
                                    u"button: (3:2)  已转存 2 张图片 >> b.html",
                                    u"button: (3:3)  已转存 2 张图片 >> c.html",
                                }));
  EXPECT_EQ(Out("c.html"), Img({}));
  ASSERT_EQ(reports.Messages().size(), 1u);
  const std::u16string message = reports.Messages()[0];
  EXPECT_TRUE(message.starts_with(u"转存完成！")) << Str(message);
  EXPECT_TRUE(
      message.ends_with(u"。已转存 2 张图片。\r\n\r\n右击文章目录的输入按钮，可定位文章所在目录！"))
      << Str(message);
  EXPECT_TRUE(reports.DrainCounts().empty());  // no stop: no countdown
}

// A stop while every picture of an article is being fetched: the transfers end, the article is
// written with its addresses as they were, and the end message says so; the caption counts down.
TEST_F(ArticleRunTest, StopWithPicturesInFlightWritesTheArticleAndSaysSo) {
  const std::vector<std::string> sources = {host + "/slow/1.jpg", host + "/slow/2.jpg",
                                            host + "/slow/3.jpg"};
  Write("a.html", Img(sources));
  Set([](ArticleSettings& s) { s.threadText = u"3"; });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (Requests().size() < 3 || run.Frame().Stopping()) return;
    poll.stop();
    EXPECT_TRUE(run.Frame().RequestStop());
  });
  poll.start(5);
  Run();
  EXPECT_EQ(Out("a.html"), Img(sources));
  EXPECT_EQ(reports.RowsWith(kRowFailed, u"下载失败！已停止"), 3);
  ASSERT_EQ(reports.Messages().size(), 1u);
  EXPECT_TRUE(reports.Messages()[0].ends_with(
      u"\r\n\r\n因停止，有 1 篇文章写出时保留了未转存图片的原地址。"))
      << Str(reports.Messages()[0]);
  // After the stop the progress goes to the title tip only.
  EXPECT_EQ(reports.Progress().back(), u"tip: (1:1)  已转存 0 张图片 >> a.html");
  // The stop ends the transfers at once: the tasks may all have ended before the drain first
  // looks (then it shows nothing). A countdown shown starts at most at the three and never rises.
  const std::vector<int> drain = reports.DrainCounts();
  if (!drain.empty()) {
    EXPECT_LE(drain.front(), 3);
  }
  EXPECT_TRUE(std::is_sorted(drain.rbegin(), drain.rend()));

  // The next run that nothing stops says nothing of it.
  released = true;
  Run();
  EXPECT_EQ(reports.Messages().back().find(u"因停止"), std::u16string::npos);
}

// The save steps of the files a run writes, by their final names.
std::mutex savesLock;
std::vector<std::pair<std::string, SaveStep>> saves;
void RecordSave(SaveStep step, const char* target) {
  std::lock_guard<std::mutex> guard(savesLock);
  saves.emplace_back(fs::path(target).filename().string(), step);
}
std::vector<SaveStep> SaveStepsOf(const std::string& name) {
  std::lock_guard<std::mutex> guard(savesLock);
  std::vector<SaveStep> steps;
  for (const auto& [file, step] : saves)
    if (file == name) steps.push_back(step);
  return steps;
}

// The save rule: an article rewritten over the user's file reaches the disk before it takes the
// old one's name; a downloaded picture takes its name without the flush.
TEST_F(ArticleRunTest, ARewrittenArticleIsFlushedBeforeItReplacesTheOldOneAPictureIsNot) {
  Write("a.html", Img({Pic("x.jpg")}));
  Set([](ArticleSettings& s) { s.overwrite = true; });
  {
    std::lock_guard<std::mutex> guard(savesLock);
    saves.clear();  // only this run's steps, also when the test is repeated
  }
  {
    ScopedHook<SaveStepRecorder> recorder(SetSaveStepRecorder, &RecordSave);
    Run();
  }
  EXPECT_EQ(dir.read("arts/a.html"), Img({"./img/x.jpg"}));
  const std::vector<SaveStep> article = SaveStepsOf("a.html");
  ASSERT_GE(article.size(), 2u);
  EXPECT_TRUE(article[article.size() - 2] == SaveStep::kSync && article.back() == SaveStep::kRename)
      << "the last steps of the article's save: " << static_cast<int>(article[article.size() - 2])
      << ", " << static_cast<int>(article.back());
  EXPECT_TRUE(SaveStepsOf("x.jpg") == std::vector<SaveStep>{SaveStep::kRename})
      << SaveStepsOf("x.jpg").size() << " steps";
}

}  // namespace
