// The client against a fake reader peer and a fake clock: start, hand-over, restarts, time-outs,
// and the result file gone after every call.
#include "reader/reader_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>

#include "platform/core/text.h"
#include "reader/reader_protocol.h"
#include "support/fake_reader_peer.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace {

struct ClientFixture : ::testing::Test {
  TempDir dir;
  FakeReaderPeer peer;
  ScopedHook<const std::u16string&> runtimeFolder{SetReaderRuntimeFolderForTest, dir.text()};
  ScopedReset clientState{ResetBrowserReaderClient};
  ScopedExchange<ReaderClientHooks> clientHooks{SetReaderClientHooks, peer.Hooks()};

  void SetUp() override { EnsureQtApp(); }
  std::u16string Fetch(double wait, const std::u16string& proxy = u"",
                       const std::atomic<int>* stop = nullptr, std::u16string* failure = nullptr) {
    return FetchPageViaBrowserReader(u"http://site/a", wait, kNeverPresentKeyword, u"", proxy, u"",
                                     u"", u"", u"", u"", u"", stop, failure);
  }
  bool ResultFileExists() {
    return access(TextToUtf8(ReaderResultFilePath(ReaderClientAddress())).c_str(), F_OK) == 0;
  }
};

TEST_F(ClientFixture, StartsAReaderHandsOverAndReturnsTheSource) {
  const uint64_t start = peer.now;
  EXPECT_EQ(Fetch(10), u"<img src=x.png>");
  ASSERT_EQ(peer.starts.size(), 1u);
  const std::u16string id = Utf8ToText(std::to_string(static_cast<int32_t>(ReaderClientAddress())));
  EXPECT_EQ(peer.starts[0], (std::vector<std::u16string>{u"llqddm", id}));
  ASSERT_EQ(peer.commands.size(), 1u);
  EXPECT_EQ(peer.commands[0],
            u"http://site/a||qzxvjkwpfhgbtmyd||10||||||||0||||||0||||||||1||0||0");
  EXPECT_EQ(ReaderWindowHandle(), 901u);
  // A reader started in this hand-over gets a second before the polling begins.
  EXPECT_GE(peer.now - start, 1000u);
  EXPECT_FALSE(ResultFileExists());

  // The next call reuses the reader.
  EXPECT_EQ(Fetch(10), u"<img src=x.png>");
  EXPECT_EQ(peer.starts.size(), 1u);
  EXPECT_EQ(std::count(peer.codesReceived.begin(), peer.codesReceived.end(), kReaderHeartbeat) > 0,
            true);
}

TEST_F(ClientFixture, ASilentReaderIsStartedAgainEverySixAndAHalfSecondsUntilTheWaitEnds) {
  peer.announces = false;
  const uint64_t start = peer.now;
  EXPECT_EQ(Fetch(15), u"");
  EXPECT_EQ(peer.starts.size(), 3u);  // at 0, 6,500 and 13,000 ms
  EXPECT_GE(peer.now - start, 15000u);
  EXPECT_LT(peer.now - start, 16500u);
  EXPECT_FALSE(ResultFileExists());
}

TEST_F(ClientFixture, ALostReaderIsReplacedAtMostFiveTimes) {
  peer.diesAfterHandOvers = 1;
  EXPECT_EQ(Fetch(10), u"<img src=x.png>");
  EXPECT_EQ(peer.starts.size(), 2u);
  EXPECT_EQ(peer.commands.size(), 2u);
  EXPECT_EQ(peer.commands[0], peer.commands[1]);

  // Every reader dies at its hand-over: the sixth loss ends the call.
  ResetBrowserReaderClient();
  peer.starts.clear();
  peer.handOvers = 0;
  peer.alwaysDies = true;
  ASSERT_TRUE(WriteReaderFile(ReaderResultFilePath(ReaderClientAddress()), u"stale"));
  EXPECT_EQ(Fetch(10), u"");
  EXPECT_EQ(peer.starts.size(), 6u);
  EXPECT_FALSE(ResultFileExists());
}

TEST_F(ClientFixture, NoResultInTimeCancelsAndClosesTheReader) {
  peer.answers = false;
  const uint64_t start = peer.now;
  EXPECT_EQ(Fetch(2), u"");
  EXPECT_GE(peer.now - start, 7000u);
  ASSERT_GE(peer.codesReceived.size(), 2u);
  EXPECT_EQ(peer.codesReceived[peer.codesReceived.size() - 2], kReaderCancel);
  EXPECT_EQ(peer.codesReceived.back(), kReaderClose);
  EXPECT_FALSE(ResultFileExists());
}

TEST_F(ClientFixture, EdgeCasesGiveAnEmptyTextAndLeaveNoResultFile) {
  // With a reader up, a wait of 0 fails right after the first successful post.
  EXPECT_EQ(Fetch(10), u"<img src=x.png>");
  peer.codesReceived.clear();
  EXPECT_EQ(Fetch(0), u"");
  EXPECT_EQ(std::count(peer.codesReceived.begin(), peer.codesReceived.end(), kReaderCommand), 1);

  // A reader that reports success but wrote no file.
  peer.writesResult = false;
  EXPECT_EQ(Fetch(5), u"");

  // A proxy that would end the engine's start flag is not sent.
  peer.writesResult = true;
  const size_t starts = peer.starts.size();
  EXPECT_EQ(Fetch(5, u"127.0.0.1:8080 --no-sandbox"), u"");
  EXPECT_EQ(peer.starts.size(), starts);

  // The panel's stop flag ends the wait and leaves the reader.
  std::atomic<int> stop{0};
  peer.answers = false;
  peer.onPump = [&stop] { stop = 1; };
  EXPECT_EQ(Fetch(5, u"", &stop), u"");
  EXPECT_EQ(peer.codesReceived.back(), kReaderCancel);
  EXPECT_FALSE(ResultFileExists());
}

// Nothing but a web page is read, and no field may shift the command's later fields: such a call
// writes no command and starts no reader. A script with quotes, backslashes and a line break
// travels unchanged.
TEST_F(ClientFixture, RefusesOtherSchemesAndSeparatorsAndCarriesScriptsIntact) {
  struct Case {
    const char* name;
    const char16_t* address;
    const char16_t* excluded;
  } refused[] = {
      {"file", u"file:///etc/passwd", u""},
      {"view-source", u"view-source:http://site/a", u""},
      {"about", u"about:blank", u""},
      {"javascript", u"javascript:alert(1)", u""},
      {"separator in the address", u"http://site/a||x||9||ua||||||0||||||0||/tmp/p", u""},
      {"keyword list ending in a bar", u"http://site/a", u"ad|"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FetchPageViaBrowserReader(c.address, 5, kNeverPresentKeyword, u"", u"", u"",
                                        c.excluded, u"", u"", u"", u""),
              u"");
    EXPECT_TRUE(peer.starts.empty());
    EXPECT_TRUE(peer.commands.empty());
  }

  const std::u16string script = u"var s = \"a'b\\\\c\";\nreturn s.length * 2";
  EXPECT_EQ(FetchPageViaBrowserReader(u"http://site/a", 5, kNeverPresentKeyword, u"", u"", u"", u"",
                                      u"", u"", script, u"100,100"),
            u"<img src=x.png>");
  ASSERT_EQ(peer.commands.size(), 1u);
  const ReaderCommand got = ParseReaderCommand(peer.commands[0]);
  EXPECT_EQ(got.scripts, script);
  EXPECT_EQ(got.scriptWaits, u"100,100");
}

TEST_F(ClientFixture, ANestedCallOnTheSameThreadReturnsAtOnce) {
  std::u16string nested = u"unset";
  int nestedCalls = 0;
  peer.onPump = [&] {
    if (nestedCalls++ == 0) nested = Fetch(10);
  };
  EXPECT_EQ(Fetch(10), u"<img src=x.png>");
  EXPECT_EQ(nested, u"");
  EXPECT_EQ(peer.commands.size(), 1u);
}

// A failed request says why: a reader that cannot start gives its own reason at once (and starts
// no other), a silent reader, a missing result, readers that keep dying and a page that had not
// begun to arrive within the wait each their own; a stop and a page read give none.
TEST_F(ClientFixture, AFailedRequestSaysWhy) {
  std::u16string failure = u"unset";
  const std::u16string missing =
      u"浏览器引擎模块缺失：在 /opt/pc/ 中找不到 x.so，请重新安装本软件。";
  peer.startFailure = missing;
  const uint64_t start = peer.now;
  EXPECT_EQ(Fetch(30, u"", nullptr, &failure), u"");
  EXPECT_EQ(failure, missing);
  EXPECT_EQ(peer.starts.size(), 1u);
  EXPECT_LT(peer.now - start, 1000u);
  EXPECT_EQ(access(TextToUtf8(ReaderFailureFilePath(ReaderClientAddress())).c_str(), F_OK), -1);

  struct Case {
    const char* name;
    std::function<void(FakeReaderPeer&)> set;
    const char16_t* failure;
  } cases[] = {
      {"silent reader", [](FakeReaderPeer& p) { p.announces = false; }, u"浏览器读取器没有启动"},
      {"no result", [](FakeReaderPeer& p) { p.answers = false; }, u"浏览器读取超时"},
      {"readers keep dying", [](FakeReaderPeer& p) { p.alwaysDies = true; },
       u"浏览器读取器反复退出"},
      {"page not begun within the wait", [](FakeReaderPeer& p) { p.pageNotLoaded = true; },
       u"网页在等待的 5 秒内没有载入"},
      {"page read", [](FakeReaderPeer&) {}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetBrowserReaderClient();
    peer = FakeReaderPeer();
    c.set(peer);
    failure = u"unset";
    const std::u16string page = Fetch(5, u"", nullptr, &failure);
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(page.empty(), !failure.empty());
    EXPECT_FALSE(ResultFileExists());
  }
  std::atomic<int> stop{0};
  peer.answers = false;
  peer.onPump = [&stop] { stop = 1; };
  failure = u"unset";
  EXPECT_EQ(Fetch(5, u"", &stop, &failure), u"");
  EXPECT_EQ(failure, u"");
}

// A request that failed because the reader could not start fails only itself: once a reader
// starts, the next request hands its page over and reads it, without a reset between them.
TEST_F(ClientFixture, AReaderThatCouldNotStartFailsOnlyItsOwnRequest) {
  std::u16string failure;
  peer.startFailure = u"浏览器引擎模块缺失";
  EXPECT_EQ(Fetch(30, u"", nullptr, &failure), u"");
  EXPECT_EQ(failure, u"浏览器引擎模块缺失");
  ASSERT_EQ(peer.starts.size(), 1u);

  peer.startFailure.clear();
  failure = u"unset";
  EXPECT_EQ(Fetch(30, u"", nullptr, &failure), u"<img src=x.png>");
  EXPECT_EQ(failure, u"");
  EXPECT_EQ(peer.starts.size(), 2u);
  EXPECT_EQ(peer.commands.size(), 1u);
}

TEST(ReaderNotice, KeepsTheReaderAddressAndMarksTheResult) {
  ResetBrowserReaderClient();
  OnBrowserReaderNotice(kReaderReady, 1234);
  EXPECT_EQ(ReaderWindowHandle(), 1234u);
  OnBrowserReaderNotice(kReaderHeartbeat, 99);
  OnBrowserReaderNotice(8, 99);
  EXPECT_EQ(ReaderWindowHandle(), 1234u);
  ResetBrowserReaderClient();
}

// The tool's runs link the client alone: with it linked in, this test program
// maps no window-system, widget or browser library.
TEST(ReaderClientLibrary, MapsNoWindowWidgetOrBrowserLibrary) {
  EnsureQtApp();
  std::ifstream maps("/proc/self/maps");
  std::string line;
  int lines = 0;
  while (std::getline(maps, line)) {
    ++lines;
    for (const char* library : {"libQt6Gui", "libQt6Widgets", "libQt6WebEngine", "libQt6Quick"})
      EXPECT_EQ(line.find(library), std::string::npos) << line;
  }
  EXPECT_GT(lines, 0);
}

}  // namespace
