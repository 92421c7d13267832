// The reader window over a fake browser and a fake clock: readiness, held commands, visits,
// cancel and close codes, the visit limit and the heartbeat.
#include "reader/reader_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "controls/process_globals.h"
#include "platform/core/runtime.h"
#include "platform/core/text.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace {

class FakeBrowser : public ReaderBrowser {
 public:
  std::u16string userAgent;
  // What the document's outer HTML reads as; empty while the browser shows no document of the
  // visit (its rest page, or an earlier visit's page): a reading then gives null.
  std::u16string page;
  std::vector<std::u16string> navigations, scripts, restPages;
  int cookieClears = 0, recreations = 0;
  std::u16string folder = u"/base/profile";

  void Navigate(const std::u16string& a) override { navigations.push_back(a); }
  void SetUserAgent(const std::u16string& ua) override { userAgent = ua; }
  std::u16string UserAgent() override { return userAgent; }
  std::u16string UserDataFolder() override { return folder; }
  std::u16string Source() override { return navigations.empty() ? u"" : navigations.back(); }
  // Called while a script runs: the real browser dispatches events while it waits for a result.
  std::function<void()> whileScriptRuns;
  std::u16string ExecuteScript(const std::u16string& script) override {
    scripts.push_back(script);
    if (whileScriptRuns) whileScriptRuns();
    return page.empty() ? u"null" : u"\"" + page + u"\"";
  }
  bool Exists() override { return true; }
  void Stop() override {}
  void Reload() override {}
  void NavigateToString(const std::u16string& html) override { restPages.push_back(html); }
  void DeleteAllCookies() override { ++cookieClears; }
  void OpenTaskManager() override {}
  void RecreateEnvironment() override {}
  void Recreate(const ReaderBrowserOptions& o) override {
    ++recreations;
    if (!o.userDataFolder.empty()) folder = o.userDataFolder;
  }
  void Place(WinControl&, int, int, int, int) override {}
  void SetShown(bool) override {}
};

struct ReaderFixture : ::testing::Test {
  TempDir dir;
  ScopedHook<const std::u16string&> runtimeFolder{SetReaderRuntimeFolderForTest, dir.text()};
  ScopedSetting<WindowHandle, WindowHandle> mainWindow{SetMainWindowHandle, MainWindowHandle, 4321};
  uint64_t now = 1'000'000;
  bool mainAlive = true;
  bool ended = false;
  std::vector<std::pair<int32_t, int64_t>> posts;
  FakeBrowser* browser = nullptr;
  std::unique_ptr<rg_LiuLanQiDouDaiMaZhuChuangKou> reader;

  void SetUp() override {
    EnsureQtApp();
    ReaderHooks h;
    h.postToMain = [this](int32_t code, int64_t value) {
      if (mainAlive) posts.push_back({code, value});
      return mainAlive;
    };
    h.ownAddress = [] { return WindowHandle(77); };
    h.pump = [] { PumpMessages(); };
    // The fake clock moves in 10 ms steps, each after the waiting events were handled.
    h.wait = [this](int ms, const std::function<bool()>& done) {
      for (int passed = 0; passed < ms; passed += 10) {
        PumpMessages();
        if (done && done()) return;
        now += static_cast<uint64_t>(std::min(10, ms - passed));
      }
    };
    h.tick = [this] { return now; };
    h.endProcess = [this] { ended = true; };
    auto fake = std::make_unique<FakeBrowser>();
    browser = fake.get();
    reader = std::make_unique<rg_LiuLanQiDouDaiMaZhuChuangKou>(std::move(fake), h);
  }
  void MakeReady() {
    browser->userAgent = u"FakeAgent/1";
    reader->OnReadinessTick();
  }
  std::u16string ResultFile() { return ReadReaderFile(ReaderResultFilePath(4321)); }
  bool ResultFileExists() {
    return access(TextToUtf8(ReaderResultFilePath(4321)).c_str(), F_OK) == 0;
  }
  static std::u16string Command(const std::u16string& address, const std::u16string& wait,
                                const std::u16string& acceptAtOnce = u"") {
    ReaderCommand c;
    c.address = address;
    c.requiredKeywords = kNeverPresentKeyword;
    c.acceptAtOnceKeywords = acceptAtOnce;
    std::u16string text = BuildReaderCommandText(c);
    // Field 3 as given.
    auto fields = SplitReaderFields(text);
    fields[2] = wait;
    std::u16string out;
    for (size_t i = 0; i < fields.size(); ++i) out += (i ? u"||" : u"") + fields[i];
    return out;
  }
};

TEST_F(ReaderFixture, AnnouncesItselfOrClosesWithoutTheTool) {
  reader->ReaderOnCreated();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0], (std::pair<int32_t, int64_t>{kReaderReady, 77}));
  EXPECT_FALSE(reader->Closed());

  mainWindow.Set(0);
  auto other = std::make_unique<rg_LiuLanQiDouDaiMaZhuChuangKou>(
      std::make_unique<FakeBrowser>(), ReaderHooks{
                                           .postToMain = nullptr,
                                           .ownAddress = [] { return WindowHandle(1); },
                                           .pump = [] {},
                                           .wait = nullptr,
                                           .tick = [] { return uint64_t(0); },
                                           .endProcess = [] {},
                                       });
  other->ReaderOnCreated();
  EXPECT_TRUE(other->Closed());
}

TEST_F(ReaderFixture, HoldsTheLatestCommandUntilTheBrowserIsReady) {
  reader->ReaderRunVisit(Command(u"http://first/", u"1"));
  reader->ReaderRunVisit(Command(u"http://second/", u"1"));
  EXPECT_EQ(reader->LogText(), u"空白的UA，进入等待\r\n空白的UA，进入等待\r\n");
  EXPECT_TRUE(browser->navigations.empty());
  reader->OnReadinessTick();  // still no user agent
  EXPECT_TRUE(browser->navigations.empty());

  browser->page = u"<p>x</p>";
  MakeReady();
  ASSERT_EQ(browser->navigations.size(), 1u);
  EXPECT_EQ(browser->navigations[0], u"http://second/");
  EXPECT_NE(reader->LogText().find(u"执行等待数据：http://second/"), std::u16string::npos);
  EXPECT_EQ(reader->appliedUserAgent, u"FakeAgent/1");
  EXPECT_TRUE(reader->PendingCommand().empty());
  EXPECT_EQ(ResultFile(), u"<p>x</p>");
  EXPECT_EQ(posts.back(), (std::pair<int32_t, int64_t>{kReaderCommand, 0}));
}

TEST_F(ReaderFixture, WaitsTheWholeTimeZeroMeaningTwentySecondsUnlessAcceptedAtOnce) {
  MakeReady();
  browser->page = u"<img src=a.png>";
  struct Case {
    const char16_t* wait;
    const char16_t* acceptAtOnce;
    uint64_t lowest, highest;
  } cases[] = {{u"0", u"", 20000, 20100},
               {u"", u"", 20000, 20100},
               {u"3", u"", 3000, 3100},
               {u"30", u"IMG SRC", 0, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(TextToUtf8(c.wait));
    const uint64_t start = now;
    posts.clear();
    reader->ReaderRunVisit(Command(u"http://p/", c.wait, c.acceptAtOnce));
    EXPECT_GE(now - start, c.lowest);
    EXPECT_LE(now - start, c.highest);
    EXPECT_EQ(ResultFile(), u"<img src=a.png>");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].first, kReaderCommand);
    EXPECT_EQ(browser->restPages.back(), u"<a sm=\"ok\">");
  }
  // Every reading logs the two keyword lists and the length.
  EXPECT_NE(reader->LogText().find(u"qzxvjkwpfhgbtmyd\r\n\r\n长度15\r\n"), std::u16string::npos);
}

// A page that has not begun to arrive when the wait is over gives no reading of its own: the visit
// ends with an empty result and a notice that says so, never with the document shown meanwhile. A
// page that begins to arrive within the wait is read as far as it got.
TEST_F(ReaderFixture, APageNotBegunWithinTheWaitIsNoPage) {
  MakeReady();
  struct Case {
    const char* name;
    uint64_t arrivesAfterMs;  // 0: never
    std::u16string result;
    int64_t notice;
  } cases[] = {
      {"never", 0, u"", kReaderResultNotLoaded},
      {"after the wait", 2500, u"", kReaderResultNotLoaded},
      {"late in the wait", 1200, u"<p>late</p>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    browser->page.clear();
    const uint64_t start = now;
    browser->whileScriptRuns = [&] {
      if (c.arrivesAfterMs && now - start >= c.arrivesAfterMs) browser->page = u"<p>late</p>";
    };
    ASSERT_TRUE(WriteReaderFile(ReaderResultFilePath(4321), u"stale"));
    posts.clear();
    reader->ReaderRunVisit(Command(u"http://slow/", u"2"));
    EXPECT_LT(now - start, 2100u);  // the wait is the wait
    EXPECT_TRUE(ResultFileExists());
    EXPECT_EQ(ResultFile(), c.result);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0], (std::pair<int32_t, int64_t>{kReaderCommand, c.notice}));
    EXPECT_EQ(browser->restPages.back(), u"<a sm=\"ok\">");
  }
  browser->whileScriptRuns = nullptr;
}

// A command that a crafted field made, or that names a local or internal page, is answered at once
// with an empty source: nothing is loaded and no start option of the browser changes.
TEST_F(ReaderFixture, RefusesACraftedCommandWithAnEmptyResult) {
  MakeReady();
  browser->page = u"<p>x</p>";
  struct Case {
    const char* name;
    std::u16string text;
  } cases[] = {
      {"local file", Command(u"file:///etc/passwd", u"2")},
      {"view-source", Command(u"view-source:http://p/", u"2")},
      {"seventeen fields", Command(u"http://p/", u"2") + u"||/tmp/profile"},
      {"shifted fields", u"http://p/?a||b||kw||9||||||0||||||0||/tmp/profile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    posts.clear();
    ASSERT_TRUE(WriteReaderFile(ReaderResultFilePath(4321), u"stale"));
    reader->ReaderRunVisit(c.text);
    EXPECT_TRUE(browser->navigations.empty());
    EXPECT_TRUE(ResultFileExists());
    EXPECT_EQ(ResultFile(), u"");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0], (std::pair<int32_t, int64_t>{kReaderCommand, 0}));
  }
  EXPECT_EQ(browser->recreations, 0);
  EXPECT_EQ(browser->cookieClears, 0);
}

TEST_F(ReaderFixture, CancelEndsTheVisitWithoutResultAndOutsideAVisitChangesNothing) {
  MakeReady();
  reader->ReaderMessage1991(kReaderCancel);
  reader->ReaderMessage1991(kReaderReadNow);
  reader->ReaderMessage1991(kReaderHeartbeat);
  EXPECT_TRUE(browser->scripts.empty());
  EXPECT_FALSE(reader->Closed());

  browser->page = u"<p>late</p>";
  // The cancel arrives while the visit waits.
  reader->PostToSelf(kReaderCancel);
  const uint64_t start = now;
  reader->ReaderRunVisit(Command(u"http://p/", u"30"));
  EXPECT_LT(now - start, 1000u);
  EXPECT_FALSE(reader->VisitActive());
  EXPECT_FALSE(ResultFileExists());
  EXPECT_TRUE(posts.empty());
  EXPECT_EQ(browser->restPages.back(), u"<a sm=\"ok\">");
}

TEST_F(ReaderFixture, ReadsTheCommandFileDeletesItAndCloseCodeEndsTheReader) {
  MakeReady();
  browser->page = u"ok";
  const std::u16string commandPath = ReaderCommandFilePath(4321);
  ASSERT_TRUE(WriteReaderFile(commandPath, Command(u"http://c/", u"1")));
  reader->ReaderMessage1991(kReaderCommand);
  EXPECT_EQ(browser->navigations.back(), u"http://c/");
  EXPECT_EQ(access(TextToUtf8(commandPath).c_str(), F_OK), -1);
  EXPECT_EQ(ResultFile(), u"ok");

  reader->ReaderMessage1991(kReaderClearCookies);
  EXPECT_EQ(browser->cookieClears, 1);
  EXPECT_FALSE(reader->Closed());
  reader->ReaderMessage1991(kReaderClose);
  EXPECT_EQ(browser->cookieClears, 2);
  EXPECT_TRUE(reader->Closed());
  EXPECT_TRUE(ended);
}

TEST_F(ReaderFixture, TheHundredAndFirstVisitClosesTheReaderWithoutResult) {
  MakeReady();
  browser->page = u"p";
  for (int i = 0; i < 100; ++i) reader->ReaderRunVisit(Command(u"http://v/", u"1", u"p"));
  EXPECT_EQ(posts.size(), 100u);
  EXPECT_FALSE(reader->Closed());
  DeleteReaderFile(ReaderResultFilePath(4321));
  reader->ReaderRunVisit(Command(u"http://v/", u"1", u"p"));
  EXPECT_TRUE(reader->Closed());
  EXPECT_TRUE(ended);
  EXPECT_EQ(posts.size(), 100u);
  EXPECT_FALSE(ResultFileExists());
}

// Reading requests that arrive while a reading's script runs collapse into one more reading, which
// itself dispatches events (and further requests) while it runs: nothing may wait for itself.
TEST_F(ReaderFixture, ReadingRequestsDuringAReadingNeverStallTheReader) {
  MakeReady();
  browser->page = u"<p>page</p>";
  int nested = 0;
  browser->whileScriptRuns = [&] {
    if (++nested > 4) return;
    reader->PostToSelf(kReaderReadNow);
    PumpMessages();
  };
  std::mutex doneLock;
  std::condition_variable doneSignal;
  bool finished = false;
  // A stalled UI thread cannot be stopped: the watchdog ends the test program instead.
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(doneLock);
    if (!doneSignal.wait_for(lock, std::chrono::seconds(60), [&] { return finished; })) {
      std::fprintf(stderr, "FAILED: the reader stalled in a nested reading\n");
      std::_Exit(1);
    }
  });
  reader->ReaderRunVisit(Command(u"http://n/", u"2"));
  {
    std::lock_guard<std::mutex> lock(doneLock);
    finished = true;
  }
  doneSignal.notify_all();
  watchdog.join();
  EXPECT_GE(nested, 4);
  EXPECT_EQ(ResultFile(), u"<p>page</p>");
  EXPECT_EQ(posts.back(), (std::pair<int32_t, int64_t>{kReaderCommand, 0}));
}

TEST_F(ReaderFixture, AFailedHeartbeatOrResultNoticeEndsTheReader) {
  MakeReady();
  reader->OnHeartbeatTick();
  EXPECT_EQ(posts.back(), (std::pair<int32_t, int64_t>{kReaderHeartbeat, 77}));
  EXPECT_FALSE(reader->Closed());
  mainAlive = false;
  reader->OnHeartbeatTick();
  EXPECT_TRUE(reader->Closed());
  EXPECT_TRUE(ended);
}

TEST_F(ReaderFixture, ScriptsRunWithTheirWaitsAndConditionLoopsAreBounded) {
  MakeReady();
  browser->page = u"done";
  ReaderCommand c;
  c.address = u"http://s/";
  c.waitSeconds = 1;
  c.acceptAtOnceKeywords = u"done";
  c.scripts = u"return go()**";  // one script, no condition: wait 1 of the default "2000,2000"
  uint64_t start = now;
  reader->ReaderRunVisit(BuildReaderCommandText(c));
  EXPECT_EQ(browser->scripts[browser->scripts.size() - 1], u"go()");
  EXPECT_GE(now - start, 2000u);
  EXPECT_LT(now - start, 2600u);  // the first reading comes at 500 ms

  // A condition that never holds repeats the script only until the wait time has passed.
  c.scripts = u"probe()**never**second()";
  c.scriptWaits = u"10,300";
  browser->scripts.clear();
  start = now;
  reader->ReaderRunVisit(BuildReaderCommandText(c));
  EXPECT_GT(std::count(browser->scripts.begin(), browser->scripts.end(), u"probe()"), 2);
  EXPECT_EQ(std::count(browser->scripts.begin(), browser->scripts.end(), u"second()"), 1);
  EXPECT_GE(now - start, 1000u + 300u);
  EXPECT_LT(now - start, 1900u);
  EXPECT_EQ(ResultFile(), u"done");
}

TEST_F(ReaderFixture, UserDataFolderAndProxyChangesRecreateTheBrowserOrTheReader) {
  MakeReady();
  browser->page = u"p";
  ReaderCommand c;
  c.address = u"http://u/";
  c.waitSeconds = 1;
  c.acceptAtOnceKeywords = u"p";
  c.userDataFolder = u"\\profileA";
  reader->ReaderRunVisit(BuildReaderCommandText(c));
  EXPECT_EQ(browser->recreations, 1);
  EXPECT_EQ(browser->folder, u"/base/profile/profileA");
  c.userDataFolder = u"profileA";  // the same folder: nothing to do
  reader->ReaderRunVisit(BuildReaderCommandText(c));
  EXPECT_EQ(browser->recreations, 1);

  // The engine took its proxy at start: another proxy ends this reader for a new one.
  c.proxy = u"127.0.0.1:9";
  reader->ReaderRunVisit(BuildReaderCommandText(c));
  EXPECT_TRUE(reader->Closed());
}

}  // namespace
