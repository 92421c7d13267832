// The address-only files of the keyword and whole-site runs when their folder fills: a line is in
// the file whole or not at all, a line that is not there fails its row and is not counted, and the
// end message names the file. A file-size limit stands in for the full folder; it is lifted when
// the second search page or the second page is asked for, as when room comes back during a run.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "runs/keyword_run.h"
#include "runs/site_run.h"
#include "support/http_server.h"
#include "support/qt_app.h"
#include "support/recorded_reports.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace {

// Lines of about 1 KB (a long title), so that the limit cuts one of them; the crawl's own files
// in the temporary folder (64 KiB each at first) still fit.
constexpr rlim_t kLimit = 100 * 1024;
const std::string kTitle(900, 't');
constexpr int kFirstPage = 120;  // more lines than the limit lets in
constexpr int kSecondPage = 10;

void LiftFileSizeLimit() {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  limit.rlim_cur = limit.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

// "/p/100.jpg" .. : the first page's pictures from 100, the second's from 300, all of one length.
std::string PicturePath(int page, int i) {
  return "/p/" + std::to_string((page == 0 ? 100 : 300) + i) + ".jpg";
}

struct Case {
  const char* name;
  rlim_t limit;
  bool freed;  // room comes back before the second page
};
const Case kCases[] = {
    {"full from the start", kLimit, false},
    {"full, then freed again", kLimit, true},
};

// What the file must hold, the rows and the end message, for lines of the pictures in order.
void ExpectWholeLines(const Case& c, const std::string& file, const std::string& host,
                      RecordedReports& reports, const std::u16string& path,
                      const std::u16string& doneStatus) {
  const std::string line0 = host + PicturePath(0, 0) + " " + kTitle + "\r\n";
  const int fit = static_cast<int>((c.limit - 3) / line0.size());
  ASSERT_LT(fit, kFirstPage);
  std::string expected = "\xEF\xBB\xBF";
  std::vector<std::string> written;
  for (int i = 0; i < fit; ++i) written.push_back(host + PicturePath(0, i));
  if (c.freed)
    for (int i = 0; i < kSecondPage; ++i) written.push_back(host + PicturePath(1, i));
  for (const std::string& address : written) expected += address + " " + kTitle + "\r\n";
  EXPECT_EQ(file.size(), expected.size());
  EXPECT_TRUE(file == expected) << "the file ends with: "
                                << file.substr(file.size() > 80 ? file.size() - 80 : 0);

  const int lines = static_cast<int>(written.size());
  const int total = kFirstPage + kSecondPage;
  EXPECT_EQ(reports.RowsWith(kRowDone, doneStatus), lines);
  EXPECT_EQ(reports.RowsWith(kRowFailed, u"保存失败！" + path), total - lines);
  EXPECT_EQ(reports.RowOf(U(host + PicturePath(0, fit))).state, kRowFailed);
  ASSERT_EQ(reports.Messages().size(), 1u);
  const std::u16string message = reports.Messages()[0];
  EXPECT_NE(message.find(u"已采集 " + Utf8ToText(std::to_string(lines)) + u" 张图片"),
            std::u16string::npos)
      << TextToUtf8(message);
  EXPECT_TRUE(message.ends_with(u"\r\n\r\n地址列表文件写入失败：" + path)) << TextToUtf8(message);
}

// The image search's answer for one page of count pictures, each on the server.
std::string SearchAnswer(const LoopbackServer& server, int page, int count) {
  std::string json = "{\"list\":[";
  for (int i = 0; i < count; ++i)
    json += std::string(i ? "," : "") + "{\"title\":\"" + kTitle + "\",\"img\":\"" +
            server.url(PicturePath(page, i)) + "\"}";
  return json + "]}";
}

// A keyword run that searches the server for keywords and keeps only the addresses, in one file
// per keyword under dir's 保存.
void SearchInto(LiveSettings<KeywordSettings>& settings, const LoopbackServer& server,
                const TempDir& dir, const std::u16string& keywords) {
  settings.Update([&](KeywordSettings& s) {
    s.searchHost = Utf8ToText(server.url(""));
    s.saveDirectory = dir.text() + u"/保存";
    s.keywords = keywords;
    s.templateText = u"#地址# #标题#";
  });
}

// The same run again, with room: a failure is of the run that met it, and this one met none.
void ExpectTheNextRunSaysNothingOfTheFile(RecordedReports& reports) {
  ASSERT_EQ(reports.Messages().size(), 2u);
  const std::u16string message = reports.Messages()[1];
  EXPECT_TRUE(message.ends_with(u"。已采集 " +
                                Utf8ToText(std::to_string(kFirstPage + kSecondPage)) +
                                u" 张图片。\r\n\r\n右击保存目录的输入按钮，可定位图片所在目录！"))
      << TextToUtf8(message);
}

TEST(AddressFileFull, KeywordRunKeepsWholeLinesAndSaysTheFileCouldNotBeWritten) {
  EnsureQtApp();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::atomic<bool> freed{!c.freed};  // before the server, whose handler sets it
    LoopbackServer server;
    server.server().Get("/j", [&](const httplib::Request& req, httplib::Response& res) {
      const int page = std::stoi(req.get_param_value("sn")) / 30;
      if (page == 1 && !freed.exchange(true)) LiftFileSizeLimit();
      const int count = page == 0 ? kFirstPage : page == 1 ? kSecondPage : 0;
      res.set_content(SearchAnswer(server, page, count), "application/json");
    });
    server.server().set_keep_alive_max_count(1);  // no idle connection holds the server's stop
    server.start();
    LiveSettings<KeywordSettings> settings;
    SearchInto(settings, server, dir, u"k");
    RecordedReports reports;
    KeywordRun run(settings, reports);
    {
      ScopedFileSizeLimit limit(c.limit);
      ASSERT_TRUE(limit.valid());
      run.Run();
    }
    ExpectWholeLines(c, dir.read("保存/k.txt"), server.url(""), reports,
                     dir.text() + u"/保存/k.txt", u"已保存《k.txt》");
    run.Run();
    ExpectTheNextRunSaysNothingOfTheFile(reports);
  }
}

// Two keywords whose files both fill: the end message names the first file that failed.
TEST(AddressFileFull, KeywordRunNamesTheFirstFileThatCouldNotBeWritten) {
  EnsureQtApp();
  TempDir dir;
  LoopbackServer server;
  server.server().Get("/j", [&](const httplib::Request& req, httplib::Response& res) {
    const int count = req.get_param_value("sn") == "0" ? kFirstPage : 0;
    res.set_content(SearchAnswer(server, 0, count), "application/json");
  });
  server.server().set_keep_alive_max_count(1);
  server.start();
  LiveSettings<KeywordSettings> settings;
  SearchInto(settings, server, dir, u"k1|k2");
  RecordedReports reports;
  KeywordRun run(settings, reports);
  {
    ScopedFileSizeLimit limit(kLimit);
    ASSERT_TRUE(limit.valid());
    run.Run();
  }
  EXPECT_GT(reports.RowsWith(kRowFailed, u"保存失败！" + dir.text() + u"/保存/k2.txt"), 0);
  ASSERT_EQ(reports.Messages().size(), 1u);
  const std::u16string message = reports.Messages()[0];
  EXPECT_TRUE(message.ends_with(u"\r\n\r\n地址列表文件写入失败：" + dir.text() + u"/保存/k1.txt"))
      << TextToUtf8(message);
}

TEST(AddressFileFull, SiteRunKeepsWholeLinesAndSaysTheFileCouldNotBeWritten) {
  EnsureQtApp();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::atomic<bool> freed{!c.freed};  // before the server, whose handler sets it
    LoopbackServer server;
    // The start page links to the second page; each shows its pictures.
    server.server().Get(R"(/(\d)\.html)", [&](const httplib::Request& req, httplib::Response& res) {
      const int page = req.path == "/1.html" ? 0 : 1;
      if (page == 1 && !freed.exchange(true)) LiftFileSizeLimit();
      std::string html = page == 0 ? "<a href='/2.html'>2</a>" : "";
      for (int i = 0; i < (page == 0 ? kFirstPage : kSecondPage); ++i)
        html += "<img src='" + PicturePath(page, i) + "' title='" + kTitle + "'>";
      res.set_content(html, "text/html");
    });
    server.server().set_keep_alive_max_count(1);
    server.start();
    const std::u16string start = Utf8ToText(server.url("/1.html"));
    LiveSettings<SiteSettings> settings;
    settings.Update([&](SiteSettings& s) {
      s.addresses = start;
      s.depthIndex = 1;  // the start page and the one it links to
      s.saveDirectory = dir.text() + u"/保存";
      s.templateText = u"#地址# #标题#";
    });
    RecordedReports reports;
    SiteCollectionRun run(settings, reports);
    {
      ScopedFileSizeLimit limit(c.limit);
      ASSERT_TRUE(limit.valid());
      run.Run();
    }
    const std::string name = TextToUtf8(StartAddressFileName(start)) + ".txt";
    ExpectWholeLines(c, dir.read("保存/" + name), server.url(""), reports,
                     dir.text() + u"/保存/" + Utf8ToText(name), u"已保存《" + start + u".txt》");
    run.Run();
    ExpectTheNextRunSaysNothingOfTheFile(reports);
  }
}

}  // namespace
