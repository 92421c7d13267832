// The whole-site crawl's memory: the next layer and the addresses seen wait in temporary files. A
// seen set answers "seen" only for the very text it was given before (two addresses may share a
// key), grows on the disk however many addresses come, and a temporary folder that cannot take
// them (a full disk, a missing folder) ends the crawl with a message that names the folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include "platform/core/text.h"
#include "runs/site_crawl.h"
#include "runs/site_pages.h"
#include "runs/site_run.h"
#include "support/http_server.h"
#include "support/qt_app.h"
#include "support/recorded_reports.h"
#include "support/scoped_env.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace {

using Answer = SeenAddressSet::Answer;

// Two endings that give two addresses one SiteAddressKey wherever the same 32 characters stand
// before them: the key adds up the characters' codes with weights of their positions, and the two
// endings differ by a vector those weights take to zero (found by lattice reduction).
constexpr char kEndingA[] = "mmmmmmmmmmmmmmmmmmmmmmmm";
constexpr char kEndingB[] = "njkpqhkskpnrjnitnlrjkmtl";

// The server's address of path, padded with "x" to 32 characters, then the ending.
std::string CollidingAddress(const LoopbackServer& server, const std::string& path,
                             const char* ending) {
  std::string address = server.url(path);
  address.resize(32, 'x');
  return address + ending;
}

TEST(SeenAddressSet, SeenOnlyForTheVeryTextInsertedBefore) {
  // In order, on one set. Keys are given: two texts under one key are a collision.
  struct Step {
    const char* name;
    uint64_t key;
    std::u16string address;
    Answer answer;
  } steps[] = {
      {"first", 1, u"http://a.test/1", Answer::kNew},
      {"again", 1, u"http://a.test/1", Answer::kSeen},
      {"another text under the same key", 1, u"http://a.test/2", Answer::kNew},
      {"the collision again", 1, u"http://a.test/2", Answer::kSeen},
      {"the first again", 1, u"http://a.test/1", Answer::kSeen},
      {"a stored text's beginning", 1, u"http://a.test/", Answer::kNew},
      {"a stored text made longer", 1, u"http://a.test/1x", Answer::kNew},
      {"case differs", 1, u"http://a.test/X", Answer::kNew},
      {"the same text under another key", 2, u"http://a.test/1", Answer::kNew},
      {"key 0 and the empty text", 0, u"", Answer::kNew},
      {"the empty text again", 0, u"", Answer::kSeen},
      {"key 0 with a text", 0, u"x", Answer::kNew},
      // A lossy conversion to UTF-8 would make both lone surrogates one replacement character.
      {"a lone high surrogate", 3, u"http://a.test/\xD800", Answer::kNew},
      {"a lone low surrogate", 3, u"http://a.test/\xDC00", Answer::kNew},
      {"a pair", 3, u"http://a.test/\xD800\xDC00", Answer::kNew},
      {"the high surrogate again", 3, u"http://a.test/\xD800", Answer::kSeen},
      {"CJK", 3, u"http://a.test/\u4e2d\u6587", Answer::kNew},
      {"CJK again", 3, u"http://a.test/\u4e2d\u6587", Answer::kSeen},
      {"a text of 200 characters", 4, std::u16string(200, u'a'), Answer::kNew},
      // The length 200 is written in two bytes; 128 + 72 = 200 must not read as the same record.
      {"one of 199 characters", 4, std::u16string(199, u'a'), Answer::kNew},
      {"the 200 again", 4, std::u16string(200, u'a'), Answer::kSeen},
  };
  SeenAddressSet set;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(set.Insert(step.key, step.address), step.answer);
  }
  EXPECT_EQ(set.Size(), 14u);
  EXPECT_FALSE(set.Failed());
}

// Far more addresses than the first table and the write buffer hold, some sharing keys by the
// ten: every one is new once and seen after, whether its text is still buffered or read back
// from the file.
TEST(SeenAddressSet, GrowsOnTheDiskAcrossManyAddresses) {
  SeenAddressSet set;
  const int n = 100000;
  auto address = [](int i) { return u"http://a.test/page/" + DecimalText(i) + u".html"; };
  // Addresses below 20000 share 2000 keys, ten to a key: runs of colliding slots.
  auto key = [&](int i) { return i < 20000 ? uint64_t(i % 2000) : SiteAddressKey(address(i)); };
  for (int i = 0; i < n; ++i) ASSERT_EQ(set.Insert(key(i), address(i)), Answer::kNew) << i;
  EXPECT_EQ(set.Size(), static_cast<size_t>(n));
  for (int i = 0; i < n; i += 7) ASSERT_EQ(set.Insert(key(i), address(i)), Answer::kSeen) << i;
  // Texts beside the seen ones, under their keys.
  for (int i = 0; i < 20000; i += 97)
    ASSERT_EQ(set.Insert(key(i), address(i) + u"#"), Answer::kNew) << i;
  EXPECT_EQ(set.Insert(address(54321)), Answer::kSeen);
  EXPECT_FALSE(set.Failed());
}

// A temporary folder that cannot take the files: a disk that fills (here every file of the process
// stops growing at 256 KiB) or a folder that is not there. The set then fails and answers nothing,
// "seen" least of all, and a layer takes no more addresses but gives back, in order, those that
// reached its file whole.
TEST(SeenAddressSet, AFullDiskOrAMissingFolderFailsAndNothingIsSeenAfter) {
  TempDir dir;
  for (bool full : {true, false}) {
    SCOPED_TRACE(full ? "full disk" : "missing folder");
    ScopedEnv tmp("TMPDIR", full ? dir.path().string() : (dir.path() / "gone").string());
    ScopedFileSizeLimit limit(full ? 256 * 1024 : RLIM_INFINITY);
    ASSERT_TRUE(limit.valid());
    SeenAddressSet set;
    int added = 0;
    for (; added < 1000000; ++added) {
      const Answer answer = set.Insert(u"http://a.test/" + DecimalText(added));
      if (answer == Answer::kFailed) break;
      ASSERT_EQ(answer, Answer::kNew) << added;
    }
    EXPECT_EQ(added > 1000, full) << added;
    EXPECT_LT(added, 1000000);
    EXPECT_TRUE(set.Failed());
    EXPECT_EQ(set.Insert(u"http://a.test/0"), Answer::kFailed);
    EXPECT_EQ(set.Insert(u"http://a.test/new"), Answer::kFailed);

    CrawlLayer layer;
    int taken = 0;
    for (; taken < 1000000 && layer.Add(u"http://a.test/" + DecimalText(taken)); ++taken) {
    }
    EXPECT_EQ(taken > 1000, full) << taken;
    EXPECT_LT(taken, 1000000);
    EXPECT_FALSE(layer.Add(u"http://a.test/more"));
    EXPECT_TRUE(layer.Failed());
    std::u16string address;
    int read = 0;
    for (; layer.Next(address); ++read) ASSERT_EQ(address, u"http://a.test/" + DecimalText(read));
    EXPECT_LE(read, taken);
    EXPECT_EQ(read > 0, full);
  }
}

// A text the set cannot store, because the file that would hold it cannot grow, answers "failed",
// never "new": a page or picture answered "new" and then forgotten would be fetched again, or
// its links crawled without end. Every text answered "new" before is seen at once, and after the
// failure the set answers nothing, not even for those.
TEST(SeenAddressSet, ATextThatCannotBeStoredFailsNeverNew) {
  TempDir dir;
  ScopedEnv tmp("TMPDIR", dir.path().string());
  struct Case {
    const char* name;
    rlim_t limit;
    std::u16string (*address)(int i);
    int bound;  // far beyond where the file must stop growing
  } cases[] = {
      // The first table (64 KiB) cannot be made.
      {"full from the start", 32 * 1024, [](int i) { return u"h/" + DecimalText(i); }, 10},
      // 1,002-byte records: the texts' file stops at 128 KiB, the table is far from full.
      {"the texts' file cannot grow", 128 * 1024,
       [](int i) { return DecimalText(i) + std::u16string(1000, u'a'); }, 1000},
      // Short texts: the table of 2,048 addresses needs 128 KiB first.
      {"the table cannot grow", 64 * 1024, [](int i) { return u"h/" + DecimalText(i); }, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedFileSizeLimit limit(c.limit);
    ASSERT_TRUE(limit.valid());
    SeenAddressSet set;
    int stored = 0;  // texts answered "new"
    for (int i = 0; i < c.bound; ++i) {
      const Answer answer = set.Insert(c.address(i));
      if (answer == Answer::kFailed) break;
      ASSERT_EQ(answer, Answer::kNew) << i;
      ++stored;
      // Stored indeed: seen at once, unless the table had to grow even to answer that.
      const Answer again = set.Insert(c.address(i));
      if (again == Answer::kFailed) break;
      ASSERT_EQ(again, Answer::kSeen) << i;
    }
    EXPECT_LT(stored, c.bound);
    EXPECT_TRUE(set.Failed());
    EXPECT_EQ(set.Size(), static_cast<size_t>(stored));
    for (int i : {stored, std::max(stored - 1, 0), 0}) {
      EXPECT_EQ(set.Insert(c.address(i)), Answer::kFailed) << i;
    }
  }
}

// The disk fills after a layer's last Add: the records still buffered cannot be written when the
// layer is read. Every Add had answered true; the layer says at the first Next that it cannot give
// them all back, and what it gives back are the first addresses, whole and in order.
TEST(CrawlLayer, ADiskThatFillsAfterTheLastAddFailsTheLayer) {
  TempDir dir;
  ScopedEnv tmp("TMPDIR", dir.path().string());
  // 40 records of 204 bytes: at most the first 4 KiB reach the file while they are added.
  auto address = [](int i) {
    return u"http://a.test/" + DecimalText(100 + i) + std::u16string(83, u'a');
  };
  CrawlLayer layer;
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(layer.Add(address(i))) << i;
  EXPECT_EQ(layer.Count(), 40u);
  EXPECT_FALSE(layer.Failed());
  ScopedFileSizeLimit limit(4096);
  ASSERT_TRUE(limit.valid());
  std::u16string read;
  int n = 0;
  bool more = layer.Next(read);
  EXPECT_TRUE(layer.Failed());
  for (; more; more = layer.Next(read), ++n) ASSERT_EQ(read, address(n));
  EXPECT_LT(n, 40);
  EXPECT_TRUE(layer.Failed());
  EXPECT_FALSE(layer.Next(read));
}

// A layer gives its addresses back in the order they were added, however many (they wait in a
// file, not in memory).
TEST(CrawlMemory, LayersKeepTheirOrder) {
  CrawlLayer layer;
  const int n = 200000;
  for (int i = 0; i < n; ++i) ASSERT_TRUE(layer.Add(u"http://a.test/" + DecimalText(i) + u".html"));
  ASSERT_TRUE(layer.Add(u""));
  ASSERT_TRUE(layer.Add(u"http://a.test/\u4e2d\r\n|x"));
  CrawlLayer moved = std::move(layer);
  EXPECT_EQ(layer.Count(), 0u);
  ASSERT_EQ(moved.Count(), static_cast<size_t>(n) + 2);
  std::u16string address;
  for (int i = 0; i < n; ++i) {
    ASSERT_TRUE(moved.Next(address));
    ASSERT_EQ(address, u"http://a.test/" + DecimalText(i) + u".html");
  }
  ASSERT_TRUE(moved.Next(address));
  EXPECT_EQ(address, u"");
  ASSERT_TRUE(moved.Next(address));
  EXPECT_EQ(address, u"http://a.test/\u4e2d\r\n|x");
  EXPECT_FALSE(moved.Next(address));
  EXPECT_FALSE(moved.Failed());
}

// A loopback site and a whole-site run over it that records the paths it was asked for.
class SiteCrawlMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureQtApp(); }
  void Serve() {
    server_.server().Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> guard(lock_);
        paths_.insert(req.path);
      }
      if (req.path.rfind("/i", 0) == 0)
        res.set_content(std::string("\xFF\xD8\xFF\xE0\0", 5) + req.path, "image/jpeg");
      else
        res.set_content(page_(req.path), "text/html; charset=utf-8");
    });
    server_.start();
  }
  std::set<std::string> Paths() {
    std::lock_guard<std::mutex> guard(lock_);
    return paths_;
  }
  void ClearPaths() {
    std::lock_guard<std::mutex> guard(lock_);
    paths_.clear();
  }
  void Crawl(const std::string& start, int depth) {
    settings_.Update([&](SiteSettings& s) {
      s.addresses = U(start);
      s.depthIndex = depth - 1;
      s.saveDirectory = folder_.text();
      s.threadText = u"4";
    });
    SiteCollectionRun run(settings_, reports_);
    run.Run();
  }

  LoopbackServer server_;
  std::function<std::string(const std::string& path)> page_;
  TempDir folder_;
  LiveSettings<SiteSettings> settings_;
  RecordedReports reports_;
  std::mutex lock_;
  std::set<std::string> paths_;
};

// Two pages and two pictures whose addresses share a key are all read: the second of each is no
// "seen" address.
TEST_F(SiteCrawlMemoryTest, AddressesThatShareAKeyAreAllCrawled) {
  std::string pageA, pageB, pictureA, pictureB;
  page_ = [&](const std::string& path) {
    if (path != "/start.html") return std::string("<p>page</p>");
    return "<a href=\"" + pageA + "\">a</a><a href=\"" + pageB + "\">b</a><img src=\"" + pictureA +
           "\"><img src=\"" + pictureB + "\">";
  };
  Serve();
  pageA = CollidingAddress(server_, "/c", kEndingA);
  pageB = CollidingAddress(server_, "/c", kEndingB);
  pictureA = CollidingAddress(server_, "/i", kEndingA);
  pictureB = CollidingAddress(server_, "/i", kEndingB);
  ASSERT_EQ(SiteAddressKey(U(pageA)), SiteAddressKey(U(pageB)));
  ASSERT_EQ(SiteAddressKey(U(pictureA)), SiteAddressKey(U(pictureB)));
  Crawl(server_.url("/start.html"), 2);
  const std::set<std::string> paths = Paths();
  for (const std::string& address : {pageA, pageB, pictureA, pictureB})
    EXPECT_EQ(paths.count(address.substr(server_.url("").size())), 1u) << address;
  ASSERT_EQ(reports_.Messages().size(), 1u);
  EXPECT_NE(reports_.Messages()[0].find(u"已采集 2 张图片"), std::u16string::npos);
}

// A temporary folder that cannot take the crawl's files ends the crawl at once (its pages are not
// read on without their links) and the end message names the folder.
TEST_F(SiteCrawlMemoryTest, ATemporaryFolderThatCannotTakeTheFilesEndsTheCrawl) {
  // Every page links 100 pages of its own: 101 pages to depth 2, 10,100 addresses seen.
  page_ = [](const std::string& path) {
    std::string page;
    for (int k = 0; k < 100; ++k)
      page += "<a href=\"" + path.substr(0, path.size() - 5) + "_" + std::to_string(k) +
              ".html\">p</a>\n";
    return page;
  };
  Serve();
  TempDir tmp;
  for (bool full : {true, false}) {
    SCOPED_TRACE(full ? "full disk" : "missing folder");
    ClearPaths();
    ScopedEnv env("TMPDIR", full ? tmp.path().string() : (tmp.path() / "gone").string());
    // The table of 2,048 addresses seen needs 128 KiB; the layer reaches it first.
    ScopedFileSizeLimit limit(full ? 64 * 1024 : RLIM_INFINITY);
    ASSERT_TRUE(limit.valid());
    Crawl(server_.url("/p.html"), 2);
    ASSERT_FALSE(reports_.Messages().empty());
    const std::u16string message = reports_.Messages().back();
    EXPECT_NE(message.find(SiteCollectionRun::TempFolderFailedText()), std::u16string::npos)
        << TextToUtf8(message);
    EXPECT_NE(SiteCollectionRun::TempFolderFailedText().find(CrawlTempFolder()),
              std::u16string::npos);
    if (full) {
      EXPECT_GT(Paths().size(), 1u);
      EXPECT_LT(Paths().size(), 101u);
    } else {
      EXPECT_EQ(Paths().size(), 0u);
    }
  }
}

// Each file of the crawl in the temporary folder that fills ends the crawl where it fails, with
// the message that names the folder: nothing after is read (no later page's pictures, no further
// layer) and the next start address is not crawled. Every file of the process stops at 64 KiB,
// which the seen sets' first files just take.
TEST_F(SiteCrawlMemoryTest, WhereverTheTemporaryFolderFillsTheCrawlEndsThere) {
  auto link = [](const std::string& path) { return "<a href=\"" + path + "\">p</a>\n"; };
  // path, padded with "x" so that its whole address has `length` characters
  auto padded = [this](std::string path, size_t length) {
    path.resize(length - server_.url("").size(), 'x');
    return path;
  };
  page_ = [link, padded](const std::string& path) {
    std::string page;
    if (path == "/second.html") {
      page = "<img src=\"/i/second.png\">" + link("/second/p.html");
    } else if (path == "/add/start.html") {
      page = link("/add/a.html") + link("/add/b.html");
    } else if (path == "/add/a.html") {
      // 600 records of 204 bytes: the layer's file passes 64 KiB while the links are added.
      for (int i = 0; i < 600; ++i) page += link(padded("/add/a/" + std::to_string(i) + "_", 100));
    } else if (path == "/add/b.html") {
      page = "<img src=\"/i/add_b.png\">" + link("/add/c.html");
    } else if (path == "/tail/start.html") {
      // 330 records of 204 bytes, 67,320 in all: the buffer's whole blocks (up to 64 KiB) reach
      // the file while the links are added, the rest only when the layer is read.
      for (int i = 0; i < 330; ++i) page += link(padded("/tail/p" + std::to_string(i) + "_", 100));
    } else if (path == "/pics/start.html") {
      // Records of 252 bytes: the pictures' seen texts pass 64 KiB at the 261st.
      for (int i = 0; i < 300; ++i)
        page += "<img src=\"" + padded("/i/pics/" + std::to_string(i) + "_", 250) + "\">";
      page += link("/pics/after.html");
    } else if (path == "/seen/start.html") {
      // 200 characters of three UTF-8 bytes: the seen texts pass 64 KiB long before the layer.
      std::string wide;
      for (int k = 0; k < 200; ++k) wide += "\xE4\xB8\xAD";
      for (int i = 0; i < 150; ++i) page += link("/seen/p" + std::to_string(i) + wide + ".html");
    } else {
      page = "<p>page</p>";
    }
    return page;
  };
  Serve();
  struct Case {
    const char* name;
    std::string start;
    int depth;
    std::vector<std::string> unread;  // prefixes of paths never requested
  } cases[] = {
      {"a link the next layer cannot take",
       "/add/start.html",
       3,
       {"/i/add_b", "/add/c", "/add/a/"}},
      {"the next layer's tail cannot be written", "/tail/start.html", 2, {"/tail/p"}},
      {"the pictures' seen set cannot take a picture",
       "/pics/start.html",
       2,
       {"/pics/after", "/i/pics/299_"}},
      {"the pages' seen set cannot take a link", "/seen/start.html", 2, {"/seen/p"}},
  };
  TempDir tmp;
  ScopedEnv env("TMPDIR", tmp.path().string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearPaths();
    const size_t messages = reports_.Messages().size();
    {
      ScopedFileSizeLimit limit(64 * 1024);
      ASSERT_TRUE(limit.valid());
      Crawl(server_.url(c.start) + "|" + server_.url("/second.html"), c.depth);
    }
    ASSERT_EQ(reports_.Messages().size(), messages + 1);
    const std::u16string message = reports_.Messages().back();
    EXPECT_NE(message.find(SiteCollectionRun::TempFolderFailedText()), std::u16string::npos)
        << TextToUtf8(message);
    const std::set<std::string> paths = Paths();
    EXPECT_EQ(paths.count(c.start), 1u);
    std::vector<std::string> unread = c.unread;
    unread.insert(unread.end(), {"/second", "/i/second"});
    for (const std::string& path : paths)
      for (const std::string& prefix : unread)
        EXPECT_NE(path.rfind(prefix, 0), 0u) << path.substr(0, 40);
  }
}

}  // namespace
