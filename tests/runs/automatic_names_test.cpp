// The automatic (CRC-32) picture names of a collecting run on the paths that keep every picture:
// the byte compare with the file already at a name, the count limit across compare rounds and the
// reservation of a free name, through the whole-site run against a loopback site.
#include <gtest/gtest.h>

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
#include "runs/site_crawl.h"
#include "runs/site_run.h"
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

// One loopback site whose "/index.html" shows the pictures a run serves; their answers may wait
// until a number of them were asked for, so that their saves come together.
class AutomaticNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    server.server().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock<std::mutex> guard(lock);
      if (req.path == "/index.html") {
        std::string page;
        for (const auto& entry : served) page += "<img src='" + entry.first + "'>";
        return res.set_content(page, "text/html; charset=utf-8");
      }
      auto found = served.find(req.path);
      if (found == served.end()) {
        res.status = 404;
        return;
      }
      ++asked;
      gate.notify_all();
      gate.wait_for(guard, std::chrono::seconds(10), [&] { return asked >= gateFor; });
      res.set_content(found->second, "image/png");
    });
    server.server().set_keep_alive_max_count(1);
    server.server().new_task_queue = [] { return new httplib::ThreadPool(64); };
    host = "http://127.0.0.1:" + std::to_string(server.start());
    settings.Update([&](SiteSettings& s) {
      s.addresses = U(Start());
      s.saveDirectory = dir.text() + u"/保存";
      s.namingIndex = kSaveNameCrc;
    });
  }

  std::string Start() const { return host + "/index.html"; }
  // The folder of the start address's pictures, relative to the test's folder.
  std::string Folder() const { return "保存/" + TextToUtf8(StartAddressFileName(U(Start()))); }
  std::set<std::string> Files() {
    std::set<std::string> files;
    for (auto& entry : fs::directory_iterator(dir.path() / Folder()))
      if (entry.is_regular_file()) files.insert(entry.path().filename().string());
    return files;
  }
  std::string Saved(const std::u16string& name) {
    return dir.read(Folder() + "/" + TextToUtf8(name));
  }
  // A run of the site with the pictures of bodies (path -> bytes), whose answers wait until
  // gateCount of them were asked for.
  void Run(const std::map<std::string, std::string>& bodies, int gateCount) {
    {
      std::lock_guard<std::mutex> guard(lock);
      served = bodies;
      asked = 0;
      gateFor = gateCount;
    }
    run.Run();
  }

  TempDir dir;
  LoopbackServer server;
  std::string host;
  std::mutex lock;  // guards what the server's threads read
  std::condition_variable gate;
  std::map<std::string, std::string> served;
  int asked = 0, gateFor = 0;
  LiveSettings<SiteSettings> settings;
  RecordedReports reports;
  SiteCollectionRun run{settings, reports};
};

// A picture whose CRC-32 and size match the file at its name is compared with it over every read
// chunk (64 KiB): a difference past the first chunk, in a middle chunk or in the last bytes, gives
// a file of its own; the same bytes over several chunks are written over that file, saved and
// counted.
TEST_F(AutomaticNamesTest, TheByteCompareCoversEveryChunkOfALargeFile) {
  const uint32_t kCrc = 0xC0FFEEu;
  const std::string head = PictureBytes(std::string(65536 + 1000, 'h'));
  // Bytes of one CRC-32 and size stay so with the same bytes after them.
  const std::string middle = std::string(140000, 'm');
  const struct {
    const char* name;
    std::string there, picture;
    bool sameBytes;
  } cases[] = {
      {"differs in the second chunk only", WithCrc32(head + "one", kCrc) + middle,
       WithCrc32(head + "two", kCrc) + middle, false},
      {"differs in its last bytes", WithCrc32(head + middle + "one", kCrc),
       WithCrc32(head + middle + "two", kCrc), false},
      {"the same bytes over four chunks", WithCrc32(head + middle, kCrc),
       WithCrc32(head + middle, kCrc), true},
  };
  settings.Update([](SiteSettings& s) { s.threadText = u"1"; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Crc32Of(c.there), Crc32Of(c.picture));
    ASSERT_EQ(c.there.size(), c.picture.size());
    ASSERT_GT(c.picture.size(), 3u * 65536u);
    const std::string name = Crc32Name(c.picture, "png");
    const std::string numbered = name.substr(0, name.size() - 4) + "_1.png";
    fs::remove_all(dir.path() / "保存");
    dir.write(Folder() + "/" + name, c.there);
    Run({{"/img/p.png", c.picture}}, 1);
    ASSERT_EQ(reports.Rows().size(), 1u);
    EXPECT_EQ(reports.Rows()[0].state, kRowDone);
    EXPECT_EQ(TextToUtf8(reports.Rows()[0].status), c.sameBytes ? name : numbered);
    const std::set<std::string> files =
        c.sameBytes ? std::set<std::string>{name} : std::set<std::string>{name, numbered};
    EXPECT_EQ(Files(), files);
    EXPECT_TRUE(dir.read(Folder() + "/" + name) == c.there) << "the file there before changed";
    if (!c.sameBytes) {
      EXPECT_TRUE(dir.read(Folder() + "/" + numbered) == c.picture);
    }
    EXPECT_NE(reports.Messages().back().find(u"已采集 1 张图片"), std::u16string::npos);
  }
}

// A picture whose name needed a compare round (a file of its CRC-32 and size lies at the name)
// counts once against "采集数量": with a limit of 3, exactly 3 pictures are saved, each under a
// name of its own, and every other row says the limit was reached; with one worker and with four
// whose saves come together.
TEST_F(AutomaticNamesTest, APictureThatNeededACompareRoundCountsOnceAgainstTheLimit) {
  const uint32_t kCrc = 0x5EED5u;
  std::map<std::string, std::string> bodies;
  for (int i = 0; i < 6; ++i)
    bodies["/img/" + std::to_string(i) + ".png"] =
        WithCrc32(PictureBytes("picture " + std::to_string(i)), kCrc);
  const std::string other = WithCrc32(PictureBytes("picture 9"), kCrc);
  const std::string name = Crc32Name(other, "png");
  const std::string title = name.substr(0, name.size() - 4);
  const std::set<std::string> files{name, title + "_1.png", title + "_2.png", title + "_3.png"};
  const std::u16string limitText = u"《" + U(Start()) + u"》采集数量达成！";
  for (int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " workers");
    fs::remove_all(dir.path() / "保存");
    dir.write(Folder() + "/" + name, other);
    settings.Update([&](SiteSettings& s) {
      s.threadText = U(std::to_string(threads));
      s.countText = u"3";
    });
    Run(bodies, threads);
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(dir.read(Folder() + "/" + name), other);
    int saved = 0, limited = 0;
    for (const auto& row : reports.Rows()) {
      SCOPED_TRACE(TextToUtf8(row.address + u" " + row.status));
      EXPECT_EQ(row.state, kRowDone);
      if (row.status == limitText) {
        ++limited;
        continue;
      }
      ++saved;
      EXPECT_TRUE(files.count(TextToUtf8(row.status)) == 1 && TextToUtf8(row.status) != name);
      EXPECT_TRUE(Saved(row.status) == bodies.at(TextToUtf8(row.address).substr(host.size())));
    }
    EXPECT_EQ(saved, 3);
    // Four workers asked for four pictures before any was saved: the fourth met the limit.
    if (threads == 4) {
      EXPECT_GE(limited, 1);
    }
    EXPECT_NE(reports.Messages().back().find(u"已采集 3 张图片"), std::u16string::npos);
  }
}

// Workers held at their chosen names until two have chosen; 10 s at most, so that a fault cannot
// hang the test.
std::mutex choiceLock;
std::condition_variable choiceMade;
std::vector<std::u16string> chosen;
void HoldUntilTwoHaveChosen(const std::u16string& path) {
  std::unique_lock<std::mutex> guard(choiceLock);
  chosen.push_back(path);
  choiceMade.notify_all();
  choiceMade.wait_for(guard, std::chrono::seconds(10), [] { return chosen.size() >= 2; });
}

// A free name that a worker chose is its own until it has written there: two workers that choose
// while neither has written get two names, under the automatic name as under the picture's own.
TEST_F(AutomaticNamesTest, AChosenNameIsReservedUntilItsFileIsWritten) {
  const uint32_t kCrc = 0xBEEFu;
  const std::string one = WithCrc32(PictureBytes("one"), kCrc);
  const std::string longer = WithCrc32(PictureBytes("a longer one"), kCrc);
  const std::string crcName = Crc32Name(one, "png");
  const std::string title = crcName.substr(0, crcName.size() - 4);
  const struct {
    const char* name;
    int naming;
    std::map<std::string, std::string> bodies;
    std::set<std::string> files;
  } cases[] = {
      {"automatic name",
       kSaveNameCrc,
       {{"/img/1.png", one}, {"/img/2.png", longer}},
       {title + ".png", title + "_1.png"}},
      {"the picture's own name",
       kSaveNameOwn,
       {{"/a/x.png", one}, {"/b/x.png", longer}},
       {"x.png", "x_1.png"}},
  };
  ScopedHook<ChosenNameRecorder> held(SetChosenNameRecorder, &HoldUntilTwoHaveChosen);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.path() / "保存");
    {
      std::lock_guard<std::mutex> guard(choiceLock);
      chosen.clear();
    }
    settings.Update([&](SiteSettings& s) {
      s.threadText = u"2";
      s.namingIndex = c.naming;
    });
    Run(c.bodies, 0);
    {
      std::lock_guard<std::mutex> guard(choiceLock);
      ASSERT_EQ(chosen.size(), 2u);
      EXPECT_NE(chosen[0], chosen[1]);
    }
    EXPECT_EQ(Files(), c.files);
    ASSERT_EQ(reports.Rows().size(), 2u);
    for (const auto& row : reports.Rows()) {
      SCOPED_TRACE(TextToUtf8(row.address + u" " + row.status));
      EXPECT_EQ(row.state, kRowDone);
      EXPECT_TRUE(Saved(row.status) == c.bodies.at(TextToUtf8(row.address).substr(host.size())));
    }
  }
}

}  // namespace
