#include "runs/batch_run.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "cloud/cloud_dump.h"
#include "cloud/cloud_upload.h"
#include "cloud/fake_cloud_endpoint.h"
#include "foundation/date_time.h"
#include "foundation/file_helpers.h"
#include "platform/core/desktop.h"
#include "platform/core/network.h"
#include "support/gzip.h"
#include "support/hostile_routes.h"
#include "support/http_server.h"
#include "support/qt_app.h"
#include "support/recorded_reports.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"
#include "web/url_helpers.h"

namespace fs = std::filesystem;

namespace {

std::string Str(const std::u16string& text) { return TextToUtf8(text); }

// A picture body: a PNG start, a zero byte and a tag.
std::string PictureBytes(const std::string& tag) {
  return std::string("\x89PNG\r\n\x1a\n\0", 9) + tag;
}

// The cloud bucket with fixed fields (the strip without its widgets).
class FieldsSource : public CloudDumpSource {
 public:
  CloudDumpFields fields;
  std::u16string pageFolder;
  CloudDumpFields Fields() const override { return fields; }
  std::u16string FailurePageFolder() const override { return pageFolder; }
};

class BatchRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server.server();
    s.Get(R"(/p/(.*))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(PictureBytes(req.path), "image/png");
    });
    // Held until the test opens the gate (at most 30 s, so that a failing test still ends).
    s.Get(R"(/held/(\d+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::unique_lock<std::mutex> guard(gateLock);
        gateOpened.wait_for(guard, std::chrono::seconds(30), [this] { return gateOpen; });
      }
      res.set_content(PictureBytes(req.path), "image/png");
    });
    s.Get("/teapot.png", [](const httplib::Request&, httplib::Response& res) {
      res.status = 418;
      res.set_content("I am a teapot", "image/png");
    });
    s.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body>not found</body></html>", "text/html");
    });
    s.Get("/img/pic.svg", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>", "text/plain");
    });
    // Announces 1,000,000 bytes and closes after 500,000.
    s.Get("/short.bin", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(1000000, "application/octet-stream",
                               [](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset >= 500000) return false;
                                 std::string chunk(50000, 'x');
                                 sink.write(chunk.data(), chunk.size());
                                 return true;
                               });
    });
    // Chunked, without a length.
    s.Get("/chunked.pdf", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/pdf",
                                       [](size_t offset, httplib::DataSink& sink) {
                                         if (offset >= 300000) {
                                           sink.done();
                                           return true;
                                         }
                                         std::string chunk(100000, 'c');
                                         sink.write(chunk.data(), chunk.size());
                                         return true;
                                       });
    });
    // A file that trickles in: stopped by a double-click or the run.
    s.Get("/slow.bin", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(10000000, "application/octet-stream",
                               [](size_t, size_t, httplib::DataSink& sink) {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                 std::string chunk(1000, 's');
                                 return sink.write(chunk.data(), chunk.size());
                               });
    });
    s.Get(R"(/cd/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      static const char* const names[] = {"report.pdf", "../../../outside.pdf", "/etc/evil.pdf",
                                          "..", "a/../../b.pdf"};
      res.set_header("Content-Disposition", std::string("attachment; filename=\"") +
                                                names[std::stoi(req.matches[1])] + "\"");
      res.set_content("%PDF-1.4 body" + std::string(req.matches[1]), "application/pdf");
    });
    // A text file that the server compresses: when the client accepts gzip, or always.
    for (const char* path : {"/negotiated.csv", "/always.csv"}) {
      const bool always = std::string(path) == "/always.csv";
      s.Get(path, [this, always](const httplib::Request& req, httplib::Response& res) {
        if (always || req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos) {
          res.set_header("Content-Encoding", "gzip");
          res.set_content(packedText, "text/csv");
        } else {
          res.set_content(csvText, "text/csv");
        }
      });
    }
    s.Get(R"(/seen/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> guard(seenLock);
      referers.push_back(req.has_header("Referer") ? req.get_header_value("Referer") : "<none>");
      res.set_content(PictureBytes(req.path), "image/png");
    });
    s.set_keep_alive_max_count(1);
    server.start();
    Configure([](BatchSettings& s) {
      s.subfolderTemplate = u"file";
      s.namingIndex = 0;
    });
  }
  void TearDown() override { OpenGate(); }
  void OpenGate() {
    {
      std::lock_guard<std::mutex> guard(gateLock);
      gateOpen = true;
    }
    gateOpened.notify_all();
  }
  void Configure(std::function<void(BatchSettings&)> change) {
    settings.Update([&](BatchSettings& s) {
      s.saveDirectory = SaveDir();
      change(s);
    });
  }
  std::u16string SaveDir() const { return dir.text() + u"/保存"; }
  fs::path SavePath() const { return dir.path() / "保存"; }
  std::u16string Url(const std::string& path) const { return Utf8ToText(server.url(path)); }
  // Runs the lines one after the other on a worker thread, as the pool would (progress reports
  // reach a worker's task directly), and ends the run.
  BatchRunSummary RunLines(const std::vector<std::u16string>& lines, bool upload = false) {
    run.BeginRun(upload, 47000.5);
    std::thread worker([&] {
      for (size_t i = 0; i < lines.size(); ++i) {
        run.SetStatusPrefix(static_cast<int>(i + 1), static_cast<int>(lines.size()));
        run.RunTask(lines[i]);
      }
    });
    worker.join();
    return run.FinishRun();
  }
  // Every file under the temporary folder, relative to it.
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
      if (entry.is_regular_file())
        files.push_back(fs::relative(entry.path(), dir.path()).generic_string());
    std::sort(files.begin(), files.end());
    return files;
  }

  // The status of row n.
  std::string Status(size_t n) { return Str(view.Rows().at(n).status); }

  // Waits for the task; once a temporary body file passes startAt bytes, calls stop and from then
  // on keeps the largest size of such files. False when stop was never called or the task did not
  // end within a minute.
  template <typename Stop>
  bool WatchPartFiles(std::future<void>& task, int64_t startAt, Stop stop, int64_t& largest) {
    bool stopped = false;
    largest = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (task.wait_for(std::chrono::microseconds(200)) != std::future_status::ready) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::error_code ec;
      for (const auto& entry : fs::recursive_directory_iterator(dir.path(), ec)) {
        // The body file, and the temporary file beside it that becomes it when complete.
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".part" && !name.starts_with(".pcdownload-")) continue;
        const auto size = static_cast<int64_t>(fs::file_size(entry.path(), ec));
        if (ec) continue;
        if (!stopped && size > startAt) {
          stop();
          stopped = true;
        }
        if (stopped) largest = std::max(largest, size);
      }
    }
    return stopped;
  }

  const std::string csvText = [] {
    std::string text;
    for (int i = 0; text.size() < (1u << 20); ++i) text += "row," + std::to_string(i) + ",v\n";
    return text;
  }();
  const std::string packedText = GzipOf(csvText);
  std::mutex seenLock;
  std::vector<std::string> referers;  // what /seen/ was sent, "<none>" for no Referer
  TempDir dir;
  std::mutex gateLock;
  std::condition_variable gateOpened;
  bool gateOpen = false;
  LoopbackServer server;
  LiveSettings<BatchSettings> settings;
  RecordedReports view;
  FieldsSource uploader;
  BatchRun run{settings, view, &uploader};
};

TEST(BatchRunRules, LinesAreTrimmedAndBlankOnesSkipped) {
  const auto lines =
      SplitBatchLines(u"  http://a/1.png \r\n\r\n \t\r\nhttp://a/2.png\rc:\\x.txt\n　\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(Str(lines[0]), "http://a/1.png");
  EXPECT_EQ(Str(lines[1]), "http://a/2.png");
  EXPECT_EQ(Str(lines[2]), "c:\\x.txt");
  EXPECT_TRUE(SplitBatchLines(u" \r\n ").empty());
}

TEST(BatchRunRules, TypesUnitsAndTexts) {
  EXPECT_EQ(BatchDownloadTypeOf(0).timeoutMs, 10000);
  EXPECT_FALSE(BatchDownloadTypeOf(3).file);
  EXPECT_EQ(BatchDownloadTypeOf(3).timeoutMs, 3600000);
  EXPECT_TRUE(BatchDownloadTypeOf(4).file);
  EXPECT_EQ(BatchDownloadTypeOf(7).timeoutMs, 864000000);
  EXPECT_EQ(BatchDownloadTypeOf(-1).timeoutMs, 10000);
  EXPECT_FALSE(BatchDownloadTypeOf(8).file);
  EXPECT_EQ(Str(BatchUnitText(5)), " 个文件");
  EXPECT_EQ(Str(BatchUnitText(-1)), " 张图片");
  EXPECT_EQ(Str(BatchEndMessage(u"用时 3 秒", 23, u" 张图片")),
            "下载完成！用时 3 秒。已下载 23 "
            "张图片。\r\n\r\n右击保存目录的输入按钮，可定位图片所在目录！");
  EXPECT_EQ(Str(BatchProgressText(1258291, 2799697, 307200, false, 5000)),
            "44%    1.2 MB/2.67 MB    每秒 300 KB    (双击停止)");
  EXPECT_EQ(Str(BatchProgressText(2799697, 2799697, 1, false, 8500)),
            "100%    2.67 MB    耗时 8.5 秒");
  EXPECT_EQ(Str(BatchProgressText(100, 2000, 5, true, 3000)), "5%    100 B/1.95 KB    耗时 3 秒");
  EXPECT_EQ(Str(BatchAddressListPath(u"C:\\dl", 45658.5)), "C:/dl/20250101120000.txt");
}

TEST_F(BatchRunTest, DownloadsPassOrFailByKind) {
  const struct Case {
    const char* name;
    std::string path;
    int type;
    int state;
    const char* status;  // the first cell; a "*" ending matches a prefix
  } cases[] = {
      {"picture", "/p/a.png", 0, 1, "a.png"},
      {"html page for a picture", "/page.html", 1, 2, "下载失败！"},
      {"svg picture", "/img/pic.svg", 0, 1, "pic.svg"},
      {"not found", "/missing.png", 0, 2, "下载失败！"},
      {"error answer for a file", "/missing.png", 4, 2, "下载失败！"},
      {"error answer that reads like a picture", "/teapot.png", 0, 2, "下载失败！"},
      {"file without a length", "/chunked.pdf", 4, 1, "chunked.pdf"},
      {"file closed before its length", "/short.bin", 4, 2, "下载失败！"},
      {"picture over the size limit", "/p/big.png", 0, 2, "下载失败！超过大小限制"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.ClearRows();
    Configure([&](BatchSettings& s) {
      s.typeIndex = c.type;
      s.pictureLimit = c.path == "/p/big.png" ? 8 : kDefaultPictureLimit;
    });
    const BatchRunSummary summary = RunLines({Url(c.path)});
    ASSERT_EQ(view.Rows().size(), 1u);
    EXPECT_EQ(view.Rows()[0].state, c.state);
    EXPECT_EQ(Str(view.Rows()[0].status), c.status);
    EXPECT_EQ(summary.downloaded, c.state == 1 ? 1 : 0);
    EXPECT_EQ(Str(summary.failedLines), c.state == 1 ? "" : Str(Url(c.path)) + "\r\n");
    if (c.state == 2) {
      EXPECT_EQ(Str(view.Rows()[0].third), "");
    }
  }
  EXPECT_EQ(dir.read("保存/file/a.png"), PictureBytes("/p/a.png"));
  EXPECT_EQ(dir.read("保存/file/chunked.pdf"), std::string(300000, 'c'));
  EXPECT_FALSE(fs::exists(SavePath() / "file/short.bin"));
  // Streamed file bodies leave no temporary file behind, complete or not.
  for (const std::string& file : Files()) EXPECT_EQ(file.find(".part"), std::string::npos) << file;
}

TEST_F(BatchRunTest, SameNameTwiceInARunIsNumberedWhateverTheDiskHolds) {
  dir.write("保存/file/a.png", "old");
  const BatchRunSummary summary =
      RunLines({Url("/p/a.png"), Url("/p/a.png"), Url("/p/a.png"), Url("/x/a.png")});
  EXPECT_EQ(summary.downloaded, 3);
  ASSERT_EQ(view.Rows().size(), 4u);
  EXPECT_EQ(Str(view.Rows()[0].status), "a.png");
  EXPECT_EQ(Str(view.Rows()[1].status), "a_1.png");
  EXPECT_EQ(Str(view.Rows()[2].status), "a_2.png");
  EXPECT_EQ(Str(view.Rows()[3].status), "下载失败！");
  EXPECT_EQ(dir.read("保存/file/a.png"), PictureBytes("/p/a.png"));
  // The progress after the last task: the button's text, and the line it was made for in the tip.
  EXPECT_EQ(Str(view.Progress().back()),
            "button: (4:4)  已下载 3 张图片 >> " + Str(Url("/x/a.png")));
  // The counts are the run's: a new run starts again with the bare name.
  view.ClearRows();
  RunLines({Url("/p/a.png")});
  EXPECT_EQ(Str(view.Rows()[0].status), "a.png");
}

// The referer box: "无" sends none, an empty box the address itself, anything else as given; a
// hint item of the proxy box is no proxy (the request reaches the server); the run's progress
// reads "(total:number)".
TEST_F(BatchRunTest, RefererAndProxyBoxesAndTheStatusPrefix) {
  const std::string home = "https://home.example/";
  const struct {
    const char* name;
    std::u16string referer, proxy;
    std::string sent;  // "" for the address itself
  } cases[] = {
      {"无: none", u"无", u"无", "<none>"},
      {"empty: the address", u"", u"代理IP:端口,用户,密码", ""},
      {"a home page as given", Utf8ToText(home), u"建议使用隧道代理", home},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    referers.clear();
    view.ClearRows();
    Configure([&](BatchSettings& s) {
      s.referer = c.referer;
      s.proxy = c.proxy;
    });
    const std::u16string line = Url("/seen/r.png");
    const BatchRunSummary summary = RunLines({line, Url("/p/b.png")});
    EXPECT_EQ(summary.downloaded, 2);
    ASSERT_EQ(referers.size(), 1u);
    EXPECT_EQ(referers[0], c.sent.empty() ? Str(line) : c.sent);
    ASSERT_GE(view.Progress().size(), 2u);
    EXPECT_EQ(Str(view.Progress()[0]), "button: (2:1)  已下载 1 张图片 >> " + Str(line));
  }
  // The unit follows the download type. While a stop is asked for, a task (its transfer cut by
  // the stop) leaves the button's caption ("正在停止") alone and tells the title tip only.
  Configure([](BatchSettings& s) { s.typeIndex = 4; });
  RunLines({Url("/p/c.png")});
  EXPECT_EQ(Str(view.Progress().back()),
            "button: (1:1)  已下载 1 个文件 >> " + Str(Url("/p/c.png")));
  Configure([](BatchSettings& s) { s.typeIndex = 0; });
  *run.Frame().StopFlag() = 1;
  RunLines({Url("/p/c.png")});
  *run.Frame().StopFlag() = 0;
  EXPECT_EQ(Str(view.Progress().back()), "tip: (1:1)  已下载 0 张图片 >> " + Str(Url("/p/c.png")));
}

// A numbered name is never handed out twice in a run, in the modes that number equal names; the
// path mode writes an equal path over.
TEST_F(BatchRunTest, EqualNamesAreNumberedWithoutCollidingOrWrittenOverByMode) {
  const std::vector<std::u16string> lines = {Url("/p/a.png"), Url("/p/a.png"), Url("/p/q/a_1.png")};
  const struct {
    const char* name;
    int naming;
    std::vector<std::string> statuses;
    size_t files;
  } cases[] = {
      {"own name", kSaveNameOwn, {"a.png", "a_1.png", "a_1_1.png"}, 3},
      {"title", kSaveNameTitle, {"a.png", "a_1.png", "a_1_1.png"}, 3},
      {"path: an equal path written over", kSaveNamePath, {"a.png", "a.png", "a_1.png"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(SavePath());
    view.ClearRows();
    Configure([&](BatchSettings& s) { s.namingIndex = c.naming; });
    const BatchRunSummary summary = RunLines(lines);
    EXPECT_EQ(summary.downloaded, 3);
    ASSERT_EQ(view.Rows().size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Status(i), c.statuses[i]) << i;
    EXPECT_EQ(Files().size(), c.files);
  }
  // The automatic name numbers equal contents alike.
  fs::remove_all(SavePath());
  view.ClearRows();
  Configure([](BatchSettings& s) { s.namingIndex = kSaveNameCrc; });
  RunLines({Url("/p/a.png"), Url("/p/a.png")});
  ASSERT_EQ(view.Rows().size(), 2u);
  const std::string first = Status(0);
  EXPECT_EQ(Status(1), first.substr(0, first.size() - 4) + "_1.png");
  EXPECT_EQ(Files().size(), 2u);
}

// A text file that the server compresses is saved as the text, whether the server negotiates
// or compresses anyway.
TEST_F(BatchRunTest, ACompressedFileIsSavedAsItsText) {
  ASSERT_LT(packedText.size(), csvText.size() / 4);
  Configure([](BatchSettings& s) { s.typeIndex = 4; });
  const BatchRunSummary summary = RunLines({Url("/negotiated.csv"), Url("/always.csv")});
  EXPECT_EQ(summary.downloaded, 2) << Str(summary.failedLines);
  EXPECT_EQ(Status(0), "negotiated.csv");
  EXPECT_EQ(Status(1), "always.csv");
  EXPECT_TRUE(dir.read("保存/file/negotiated.csv") == csvText);
  EXPECT_TRUE(dir.read("保存/file/always.csv") == csvText);
  EXPECT_EQ(Str(view.Rows()[1].third).rfind("100%    1 MB    耗时 ", 0), 0u)
      << Str(view.Rows()[1].third);
}

// A file that decodes into gigabytes from a few kilobytes stops at a double-click or a stop of
// the run while it decodes, not after the whole of it is on the disk.
TEST_F(BatchRunTest, AStopEndsAFileThatDecodesFasterThanItArrives) {
  HostileRoutes hostile(server.server(), size_t{512} << 20);
  Configure([](BatchSettings& s) { s.typeIndex = 7; });
  const struct {
    const char* name;
    std::function<void()> stop;
  } cases[] = {
      {"double-click", [&] { run.StopRow(0); }},
      {"stop of the run", [&] { *run.Frame().StopFlag() = 1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view.ClearRows();
    run.BeginRun(false, 47000.5);
    std::future<void> task =
        std::async(std::launch::async, [&] { run.RunTask(Url("/gzip-bomb")); });
    int64_t largest = 0;
    ASSERT_TRUE(WatchPartFiles(task, int64_t{1} << 20, c.stop, largest));
    task.get();
    run.FinishRun();
    *run.Frame().StopFlag() = 0;
    EXPECT_LT(largest, int64_t{128} << 20);
    EXPECT_EQ(view.Rows()[0].state, 2);
    EXPECT_EQ(Status(0), "下载失败！已停止");
    EXPECT_TRUE(Files().empty());
  }
}

TEST_F(BatchRunTest, NamesFromHeadersTemplatesAndHostsStayInTheSaveFolder) {
  Configure([](BatchSettings& s) {
    s.typeIndex = 4;
    s.namingIndex = 2;
    s.subfolderTemplate = u"..\\..\\[域名]\\..\\x";
  });
  std::vector<std::u16string> lines;
  for (int i = 0; i < 5; ++i) lines.push_back(Url("/cd/" + std::to_string(i)));
  const BatchRunSummary summary = RunLines(lines);
  EXPECT_EQ(summary.downloaded, 5) << Str(summary.failedLines);
  for (const std::string& file : Files()) {
    SCOPED_TRACE(file);
    EXPECT_EQ(file.rfind("保存/", 0), 0u);
  }
  EXPECT_EQ(Str(view.Rows()[0].status), "report.pdf");
}

TEST_F(BatchRunTest, DomainTokenNamesTheHostFolder) {
  Configure([](BatchSettings& s) { s.subfolderTemplate = u"file\\[域名]"; });
  RunLines({Url("/p/d.png")});
  // The host's ":" is made path-inert (full width).
  EXPECT_TRUE(
      fs::exists(SavePath() / "file" / ("127.0.0.1：" + std::to_string(server.port())) / "d.png"))
      << ::testing::PrintToString(Files());
}

TEST_F(BatchRunTest, LocalLinesAreCopiedAndFoldersFail) {
  const fs::path source = dir.write("src/报告 1.txt", "local bytes");
  fs::create_directories(dir.path() / "src/folder");
  const BatchRunSummary summary =
      RunLines({Utf8ToText(source.string()), Utf8ToText((dir.path() / "src/folder").string())});
  ASSERT_EQ(view.Rows().size(), 2u);
  EXPECT_EQ(view.Rows()[0].state, 1);
  EXPECT_EQ(Str(view.Rows()[0].status), "报告 1.txt");
  EXPECT_EQ(dir.read("保存/file/报告 1.txt"), "local bytes");
  EXPECT_EQ(view.Rows()[1].state, 2);
  EXPECT_EQ(Str(view.Rows()[1].status), "下载失败！");
  EXPECT_EQ(summary.downloaded, 1);
  EXPECT_EQ(Str(summary.failedLines), (dir.path() / "src/folder").string() + "\r\n");
}

TEST_F(BatchRunTest, UnwritableSaveFolderIsASaveFailure) {
  dir.write("保存", "a file where the folder should be");
  const BatchRunSummary summary = RunLines({Url("/p/b.png")});
  EXPECT_EQ(view.Rows()[0].state, 2);
  EXPECT_EQ(Str(view.Rows()[0].status).rfind("保存失败！", 0), 0u);
  EXPECT_EQ(summary.downloaded, 0);
}

// A link planted in the save folder never carries a save out of it: a link at the name is
// replaced by the file, a folder on the way that leads out fails the save before anything is
// written, and the address list (its name a time stamp anyone can foresee) never opens a link.
TEST_F(BatchRunTest, NoSaveGoesThroughALinkOutOfTheSaveFolder) {
  TempDir outside;
  const fs::path elsewhere = outside.path() / "elsewhere";
  fs::create_directory(elsewhere);
  auto linkAtName = [&](const std::string& name) {
    fs::create_directories(SavePath() / "file");
    fs::create_symlink(outside.path() / "victim", SavePath() / "file" / name);
  };
  auto linkedFolder = [&] {
    fs::create_directories(SavePath());
    fs::create_directory_symlink(elsewhere, SavePath() / "file");
  };
  const std::string chunked(300000, 'c');
  const struct {
    const char* name;
    int type;
    std::string path;
    std::function<void()> plant;
    std::string saved;  // the bytes at 保存/file/<name>; empty: the save is refused
  } cases[] = {
      {"picture at a linked name", 0, "/p/a.png", [&] { linkAtName("a.png"); },
       PictureBytes("/p/a.png")},
      {"file at a linked name", 4, "/chunked.pdf", [&] { linkAtName("chunked.pdf"); }, chunked},
      {"picture into a linked folder", 0, "/p/a.png", linkedFolder, ""},
      {"file into a linked folder", 4, "/chunked.pdf", linkedFolder, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    outside.write("victim", "precious");
    fs::remove_all(SavePath());
    c.plant();
    view.ClearRows();
    Configure([&](BatchSettings& s) { s.typeIndex = c.type; });
    const std::u16string line = Url(c.path);
    const BatchRunSummary summary = RunLines({line});
    ASSERT_EQ(view.Rows().size(), 1u);
    if (c.saved.empty()) {
      EXPECT_EQ(view.Rows()[0].state, 2);
      EXPECT_EQ(Status(0).rfind("保存失败！", 0), 0u) << Status(0);
      EXPECT_EQ(summary.downloaded, 0);
    } else {
      EXPECT_EQ(view.Rows()[0].state, 1) << Status(0);
      const fs::path file = SavePath() / "file" / PathFileNamePart(line, 1);
      EXPECT_FALSE(fs::is_symlink(file));
      EXPECT_EQ(dir.read(fs::relative(file, dir.path()).string()), c.saved);
    }
    EXPECT_EQ(outside.read("victim"), "precious");
    EXPECT_TRUE(fs::is_empty(elsewhere));
  }

  outside.write("victim", "precious");
  fs::remove_all(SavePath());
  fs::create_directories(SavePath());
  const std::u16string listPath = BatchAddressListPath(SaveDir(), 47000.5);
  fs::create_symlink(outside.path() / "victim", TextToUtf8(listPath));
  run.BeginRun(true, 47000.5);
  const BatchRunSummary summary = run.FinishRun();
  EXPECT_EQ(Str(summary.listFileProblem), "");
  EXPECT_FALSE(fs::is_symlink(TextToUtf8(listPath)));
  EXPECT_EQ(dir.read(fs::relative(TextToUtf8(listPath), dir.path()).string()), "\xEF\xBB\xBF");
  EXPECT_EQ(outside.read("victim"), "precious");
}

TEST_F(BatchRunTest, ProgressIsShownOnceASecondAndEndsWithTheElapsedTime) {
  ScopedFakeClock clock(1000000);
  const struct {
    const char* name;
    int64_t advanceMs, total, received;
    int result;
    const char* cell;  // empty: unchanged
  } steps[] = {
      {"connecting", 0, 0, 0, 0, "正在建立连接.."},
      {"first bytes", 300, 4000, 1000, 0, "正在建立连接.."},
      {"within the second", 500, 4000, 2000, 0, "正在建立连接.."},
      {"a second on", 600, 4000, 3000, 0, "75%    2.93 KB/3.91 KB    每秒 2.66 KB    (双击停止)"},
      {"no new bytes", 2000, 4000, 3000, 0, "75%    2.93 KB/3.91 KB    每秒 2.66 KB    (双击停止)"},
      {"complete", 10, 4000, 4000, 0, "100%    3.91 KB    耗时 3.41 秒"},
  };
  const int row = view.RowAdded(u"正在下载..", 0, u"x", u"正在建立连接..");
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    clock.advance(step.advanceMs);
    EXPECT_EQ(run.ShowDownloadProgress(row, step.total, step.received), step.result);
    EXPECT_EQ(Str(view.Rows()[row].third), step.cell);
  }
  // A double-click stops the row at its next report, also without new bytes, and shows the
  // final form; other rows go on.
  const int other = view.RowAdded(u"正在下载..", 0, u"y", u"");
  clock.advance(100);
  EXPECT_EQ(run.ShowDownloadProgress(other, 0, 500), 0);
  run.StopRow(other);
  EXPECT_EQ(run.ShowDownloadProgress(other, 0, 500), 1);
  EXPECT_EQ(run.ShowDownloadProgress(row, 4000, 4000), 0);
  // Without an announced size the percentage reads 100 at every update.
  const int third = view.RowAdded(u"正在下载..", 0, u"z", u"");
  EXPECT_EQ(run.ShowDownloadProgress(third, 0, 100), 0);
  EXPECT_EQ(Str(view.Rows()[third].third), "100%    100 B    耗时 0 毫秒");
  // A stop of the run stops every row.
  *run.Frame().StopFlag() = 1;
  EXPECT_EQ(run.ShowDownloadProgress(third, 0, 100), 1);
}

TEST_F(BatchRunTest, DoubleClickStopsARunningFileDownload) {
  Configure([](BatchSettings& s) { s.typeIndex = 7; });
  run.BeginRun(false, 47000.5);
  auto task = std::async(std::launch::async, [&] { run.RunTask(Url("/slow.bin")); });
  // Wait until the progress cell shows the running form.
  for (int i = 0; i < 500; ++i) {
    const auto rows = view.Rows();
    if (!rows.empty() && rows[0].third.find(u"双击停止") != std::u16string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  run.StopRow(0);
  ASSERT_EQ(task.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const BatchRunSummary summary = run.FinishRun();
  EXPECT_EQ(view.Rows()[0].state, 2);
  EXPECT_EQ(Str(view.Rows()[0].status), "下载失败！已停止");
  EXPECT_EQ(summary.downloaded, 0);
  EXPECT_FALSE(fs::exists(SavePath() / "file/slow.bin"));
}

// The reports of a run whose third row, once added, waits (under the run's list lock, so that no
// task can end meanwhile) until the countdown has begun: the stop then always comes while three
// tasks are queued or busy, however slowly the machine runs them.
class ThirdRowHeldReports : public RecordedReports {
 public:
  int RowAdded(const std::u16string& status, int state, const std::u16string& address,
               const std::u16string& third) override {
    const int row = RecordedReports::RowAdded(status, state, address, third);
    if (row != 2) return row;
    std::unique_lock<std::mutex> guard(holdLock_);
    held = true;
    releasedInTime = released_.wait_for(guard, std::chrono::seconds(30), [this] { return go_; });
    return row;
  }
  void Draining(int remaining) override {
    RecordedReports::Draining(remaining);
    Release();
  }
  void Release() {
    {
      std::lock_guard<std::mutex> guard(holdLock_);
      go_ = true;
    }
    released_.notify_all();
  }
  std::atomic<bool> held{false};
  bool releasedInTime = false;  // read after the run

 private:
  std::mutex holdLock_;
  std::condition_variable released_;
  bool go_ = false;
};

TEST_F(BatchRunTest, StopDuringARunLetsQueuedTasksEndAndCountsDown) {
  EnsureQtApp();
  Configure([](BatchSettings& s) { s.threadText = u"3"; });
  ThirdRowHeldReports reports;
  BatchRun heldRun{settings, reports, &uploader};
  std::u16string text;
  for (int i = 0; i < 40; ++i) text += Url("/held/" + std::to_string(i) + ".png") + u"\r\n";
  // The stop comes once three tasks are running: the pictures are held by the server, the third
  // row by its report.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!reports.held) return;
    poll.stop();
    EXPECT_TRUE(heldRun.Frame().RequestStop());
  });
  poll.start(5);
  heldRun.Run(text, false);
  OpenGate();
  EXPECT_TRUE(reports.releasedInTime);
  EXPECT_FALSE(heldRun.Running());
  EXPECT_FALSE(heldRun.Frame().RequestStop());
  ASSERT_EQ(reports.Messages().size(), 1u);
  // Nothing past the three that were queued when the stop came.
  ASSERT_EQ(reports.Rows().size(), 3u);
  // Every queued task ran to its end: saved, or its transfer cut by the stop and failed.
  int done = 0;
  for (const RecordedReports::Row& row : reports.Rows()) {
    EXPECT_NE(row.state, 0);
    if (row.state == 1) ++done;
  }
  EXPECT_NE(reports.Messages()[0].find(u"。已下载 " + DecimalText(done) + u" 张图片。"),
            std::u16string::npos)
      << Str(reports.Messages()[0]);
  // The countdown starts at the three tasks and never rises or shows 0.
  const std::vector<int> drain = reports.DrainCounts();
  ASSERT_FALSE(drain.empty());
  EXPECT_EQ(drain.front(), 3);
  EXPECT_TRUE(std::is_sorted(drain.rbegin(), drain.rend()));
  EXPECT_GE(drain.back(), 1);
  EXPECT_FALSE(heldRun.Frame().Stopping());
  EXPECT_EQ(heldRun.Frame().Pool().TargetCount(), 0);
}

// ---- with the cloud dump (a fake COS behind a test CA) ----

class BatchCloudTest : public BatchRunTest {
 protected:
  static constexpr const char* kHost = "pics-1250000000.cos.ap-test.cloud-cos.test";
  void SetUp() override {
    BatchRunTest::SetUp();
    fs::create_directories(dir.path() / "ca");
    cos = std::make_unique<FakeCloudEndpoint>(FakeCloudProvider::kCos, dir.path() / "ca", kHost);
    cos->start();
    SetNetworkCaFile(Utf8ToText(cos->certFile()));
    AddNetworkHostMapping(
        Utf8ToText(std::string(kHost) + ":" + std::to_string(cos->port()) + ":127.0.0.1"));
    SetCosServiceDomain(Utf8ToText("cloud-cos.test:" + std::to_string(cos->port())));
    Refuse(false);
    uploader.fields.cosEnabled = true;
    uploader.fields.secretId = u"AKIDtestAccess";
    uploader.fields.secretKey = u"cos-secret";
    uploader.fields.cosBucket = u"pics-1250000000";
    uploader.fields.cosRegion = u"ap-test";
    uploader.pageFolder = dir.text() + u"/program/";
    fs::create_directories(dir.path() / "program");
  }
  void TearDown() override {
    SetCosServiceDomain(u"myqcloud.com");
    SetNetworkCaFile(u"");
    ClearNetworkHostMappings();
  }
  void Refuse(bool refuse) {
    FakeCloudConfig config;
    config.accessId = "AKIDtestAccess";
    config.secret = "cos-secret";
    config.bucket = "pics-1250000000";
    config.serverNow = UnixTimeMs() / 1000;
    config.rejectEveryTime = refuse;
    config.serverTimeInErrors = false;
    cos->Configure(config);
  }
  std::string Address(const std::string& key) const {
    return "https://" + std::string(kHost) + ":" + std::to_string(cos->port()) + "/" + key;
  }
  std::unique_ptr<FakeCloudEndpoint> cos;
};

TEST_F(BatchCloudTest, UploadsWithoutWritingAndListsTheAddresses) {
  const fs::path local = dir.write("src/local.png", "local picture");
  const BatchRunSummary summary =
      RunLines({Url("/p/a.png"), Utf8ToText(local.string()), Url("/page.html")}, true);
  EXPECT_EQ(summary.downloaded, 2);
  EXPECT_EQ(Str(summary.failedLines), Str(Url("/page.html")) + "\r\n");
  EXPECT_EQ(Str(view.Rows()[0].status), Address("file/a.png"));
  EXPECT_EQ(Str(view.Rows()[1].status), Address("file/local.png"));
  const auto received = cos->Received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].fileBytes, "local picture");
  // Nothing but the address list in the save folder: the list with its mark and both addresses.
  std::vector<std::string> saved;
  for (const auto& entry : fs::recursive_directory_iterator(SavePath()))
    saved.push_back(fs::relative(entry.path(), SavePath()).generic_string());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], Str(FormatDateTime(u"[年][月][日][时][分][秒]", 47000.5)) + ".txt");
  EXPECT_EQ(dir.read("保存/" + saved[0]),
            "\xEF\xBB\xBF" + Address("file/a.png") + "\r\n" + Address("file/local.png") + "\r\n");
}

// With the cloud dump a file body goes to a temporary file, not into memory, and is uploaded
// from there: a file arrives whole, and one without end grows on the disk until it is stopped.
TEST_F(BatchCloudTest, FileBodiesAreUploadedFromTheDiskAndNeverKeptInMemory) {
  HostileRoutes hostile(server.server());
  Configure([](BatchSettings& s) { s.typeIndex = 4; });
  BatchRunSummary summary = RunLines({Url("/chunked.pdf")}, true);
  EXPECT_EQ(summary.downloaded, 1);
  EXPECT_EQ(Status(0), Address("file/chunked.pdf"));
  ASSERT_EQ(cos->Received().size(), 1u);
  EXPECT_TRUE(cos->Received()[0].fileBytes == std::string(300000, 'c'));
  // Nothing left in the save folder but the address list: no body, no template folder.
  std::vector<std::string> saved;
  for (const auto& entry : fs::recursive_directory_iterator(SavePath()))
    saved.push_back(entry.path().filename().string());
  EXPECT_EQ(saved.size(), 1u);
  EXPECT_TRUE(saved.empty() || saved[0].ends_with(".txt")) << saved[0];

  view.ClearRows();
  Configure([](BatchSettings& s) { s.typeIndex = 7; });
  run.BeginRun(true, 47000.5);
  std::future<void> task = std::async(std::launch::async, [&] { run.RunTask(Url("/endless")); });
  int64_t largest = 0;
  ASSERT_TRUE(WatchPartFiles(
      task, int64_t{8} << 20, [&] { run.StopRow(0); }, largest));
  task.get();
  run.FinishRun();
  EXPECT_EQ(Status(0), "下载失败！已停止");
  EXPECT_EQ(cos->Received().size(), 1u);
  for (const std::string& file : Files()) EXPECT_EQ(file.find(".part"), std::string::npos) << file;
}

TEST_F(BatchCloudTest, RefusedUploadIsCountedAndListed) {
  Refuse(true);
  const BatchRunSummary summary = RunLines({Url("/p/r.png")}, true);
  EXPECT_EQ(summary.downloaded, 1);
  EXPECT_EQ(Str(summary.failedLines), Str(Url("/p/r.png")) + "\r\n");
  EXPECT_EQ(view.Rows()[0].state, 2);
  EXPECT_EQ(Str(view.Rows()[0].status),
            "腾讯云对象存储，上传失败！状态码(403) 消息(AccessDenied)。详细失败代码请看软件目录下的"
            "《腾讯云对象存储失败代码.html》");
  EXPECT_NE(dir.read("program/腾讯云对象存储失败代码.html").find("<Code>AccessDenied</Code>"),
            std::string::npos);
  // The list file exists even when every upload failed: the mark alone.
  int lists = 0;
  for (const auto& entry : fs::directory_iterator(SavePath())) {
    ++lists;
    EXPECT_EQ(dir.read("保存/" + entry.path().filename().string()), "\xEF\xBB\xBF");
  }
  EXPECT_EQ(lists, 1);
}

TEST_F(BatchCloudTest, AddressListThatCannotBeCreatedIsNamed) {
  // The list's name is taken by a folder.
  const std::u16string listPath = BatchAddressListPath(SaveDir(), 47000.5);
  fs::create_directories(fs::path(TextToUtf8(listPath)));
  const BatchRunSummary summary = RunLines({Url("/p/a.png")}, true);
  EXPECT_EQ(summary.downloaded, 1);
  EXPECT_EQ(Str(summary.listFileProblem), Str(listPath));
}

}  // namespace
