#include "runs/batch_run.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "cloud/cloud_dump.h"
#include "cloud/cloud_upload.h"
#include "cloud/fake_cloud_endpoint.h"
#include "foundation/date_time.h"
#include "foundation/file_helpers.h"
#include "platform/core/desktop.h"
#include "platform/core/network.h"
#include "support/http_server.h"
#include "support/qt_app.h"
#include "support/recorded_reports.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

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
    s.Get(R"(/slowpic/(\d+)\.png)", [](const httplib::Request& req, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
    s.set_keep_alive_max_count(1);
    server.start();
    Configure([](BatchSettings& s) {
      s.subfolderTemplate = u"file";
      s.namingIndex = 0;
    });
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

  TempDir dir;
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

TEST_F(BatchRunTest, StopDuringARunLetsQueuedTasksEndAndCountsDown) {
  EnsureQtApp();
  Configure([](BatchSettings& s) { s.threadText = u"3"; });
  std::u16string text;
  for (int i = 0; i < 40; ++i) text += Url("/slowpic/" + std::to_string(i) + ".png") + u"\r\n";
  QTimer::singleShot(250, [&] { EXPECT_TRUE(run.Frame().RequestStop()); });
  run.Run(text, false);
  EXPECT_FALSE(run.Running());
  EXPECT_FALSE(run.Frame().RequestStop());
  ASSERT_EQ(view.Messages().size(), 1u);
  const int rows = static_cast<int>(view.Rows().size());
  EXPECT_GT(rows, 0);
  EXPECT_LT(rows, 40);
  // Every queued task ran to its end: saved, or its transfer cut by the stop and failed.
  int done = 0;
  for (const RecordedReports::Row& row : view.Rows()) {
    EXPECT_NE(row.state, 0);
    if (row.state == 1) ++done;
  }
  EXPECT_NE(view.Messages()[0].find(u"。已下载 " + DecimalText(done) + u" 张图片。"),
            std::u16string::npos)
      << Str(view.Messages()[0]);
  const std::vector<int> drain = view.DrainCounts();
  ASSERT_FALSE(drain.empty());
  EXPECT_LE(drain.front(), 3);
  EXPECT_TRUE(std::is_sorted(drain.rbegin(), drain.rend()));
  EXPECT_FALSE(run.Frame().Stopping());
  EXPECT_EQ(run.Frame().Pool().TargetCount(), 0);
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
