// The real reader process: the program started as "llqddm <id>" loads a loopback page whose
// picture is inserted by script after load, and the client gets the rendered source.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <zlib.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <string_view>

#include "platform/core/text.h"
#include "reader/message_channel.h"
#include "reader/reader_client.h"
#include "reader/reader_protocol.h"
#include "support/http_server.h"
#include "support/qt_app.h"
#include "support/reader_process.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace {

const char kPage[] = R"(<!doctype html><html><head><title>t</title></head><body><p>plain</p>
<script>
window.addEventListener('load', function () {
  setTimeout(function () {
    var img = document.createElement('img');
    img.src = '/late-picture.png';
    document.body.appendChild(img);
  }, 300);
});
</script></body></html>)";

// The test's pages on loopback. The picture of the slow page is held until the test lets it go, so
// that its document is still loading when a visit's wait ends. However the test ends, held
// requests are let go before the server stops and its thread is joined.
class PageServer {
 public:
  PageServer() {
    http_.server().Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kPage, "text/html");
    });
    http_.server().Get("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> guard(lock_);
        echoed_.push_back(req.get_param_value("v"));
      }
      changed_.notify_all();
      res.set_content("<p>echo</p>", "text/html");
    });
    http_.server().Get("/slow-page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<p>still loading</p><img src=\"/held.png\">", "text/html");
    });
    http_.server().Get("/held.png", [this](const httplib::Request&, httplib::Response& res) {
      Hold();
      res.set_content("", "image/png");
    });
    // A page whose server answers nothing, not even its status, until the test lets it go: far
    // past any wait of the test.
    http_.server().Get("/held-page", [this](const httplib::Request&, httplib::Response& res) {
      Hold();
      res.set_content("<p>held</p>", "text/html");
    });
    http_.server().Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/page");
    });
    http_.server().Get("/script-redirect", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<p>redirecting</p><script>location.replace('/page');</script>", "text/html");
    });
    http_.start();
  }
  ~PageServer() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      open_ = true;
    }
    changed_.notify_all();
    http_.stop();
  }
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  std::u16string url(const std::string& path) const { return Utf8ToText(http_.url(path)); }
  // Lets go the held pictures asked for so far.
  void ReleaseHeld() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      ++releases_;
    }
    changed_.notify_all();
  }
  // The values the echo address got, once it got one (or after a minute that only guards
  // against a hang).
  std::vector<std::string> WaitForEcho() {
    std::unique_lock<std::mutex> lock(lock_);
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return !echoed_.empty(); });
    return echoed_;
  }

 private:
  // Holds a request until the test lets the held ones go, or ends.
  void Hold() {
    std::unique_lock<std::mutex> lock(lock_);
    const int round = releases_;
    // The bound only keeps a forgotten request from holding up the server's stop.
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return open_ || releases_ != round; });
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> echoed_;
  int releases_ = 0;
  bool open_ = false;
  LoopbackServer http_;
};

// Whether a visit's result shows a page of the test other than its own (whose texts are own): a
// stale reading of an earlier visit.
bool ShowsAnotherPage(const std::u16string& page, std::initializer_list<std::u16string_view> own) {
  for (std::u16string_view text : {u"<p>plain</p>", u"<p>still loading</p>", u"<p>echo</p>",
                                   u"<p>held</p>", u"<p>redirecting</p>"}) {
    if (std::find(own.begin(), own.end(), text) == own.end() &&
        page.find(text) != std::u16string::npos)
      return true;
  }
  return false;
}
// The document the reader rests on between visits.
bool IsRestPage(const std::u16string& page) {
  return page.find(u"<a sm=\"ok\">") != std::u16string::npos;
}
// Why a two-second visit gave no page: the page had not begun to arrive within the wait.
constexpr char16_t kNotLoadedInTwoSeconds[] = u"网页在等待的 2 秒内没有载入";
// A visit of the whole-site crawl's command ("等待2秒" and a keyword no page holds) is repeated
// until one shows what is looked for: how far the page got within the two seconds depends on the
// machine's load. The bound only ends a test whose reader never gets there.
constexpr int kVisitTries = 30;

std::u16string TwoSecondVisit(const std::u16string& address, std::u16string* failure = nullptr) {
  return FetchPageViaBrowserReader(address, 2, kNeverPresentKeyword, u"", u"", u"", u"", u"", u"",
                                   u"", u"", nullptr, failure);
}

// The client as the tool installs it, each reader it starts kept in readers. Declare it after the
// page server: the readers end before the server stops.
struct StartingClient {
  StartingClient() {
    ResetBrowserReaderClient();
    InstallBrowserReaderClient();
  }
  StartingClient(const StartingClient&) = delete;
  StartingClient& operator=(const StartingClient&) = delete;
  // Waits up to waitMs for each reader started to end, then ends it.
  void EndReaders(int waitMs = 20000) {
    for (auto& process : readers) {
      if (!process->waitForFinished(waitMs)) process->kill();
      process->waitForFinished(5000);
    }
  }

  std::vector<std::unique_ptr<QProcess>> readers;
  ScopedExchange<ReaderClientHooks> hooks{SetReaderClientHooks,
                                          HooksStartingReader(PC_PROGRAM_PATH, readers)};
};

TEST(ReaderSmoke, ClientGetsTheSourceWithTheScriptInsertedPicture) {
#if defined(__SANITIZE_THREAD__)
  // The browser engine is not built for ThreadSanitizer: it forks with threads running and frees
  // on its own threads memory that the sanitizer cannot follow. The release and ASan suites run it.
  GTEST_SKIP() << "the browser engine does not run under ThreadSanitizer";
#endif
  EnsureQtApp();
  PageServer server;

  // Declared after the server: the readers end before it stops.
  StartingClient client;
  auto& readers = client.readers;

  const std::u16string address = server.url("/page");
  const std::u16string slowAddress = server.url("/slow-page");
  // The inserted picture accepts the page at once; the long wait only bounds a loaded machine.
  std::u16string page = FetchPageViaBrowserReader(address, 60, kNeverPresentKeyword, u"", u"", u"",
                                                  u"", u"<img src=", u"", u"", u"");
  EXPECT_NE(page.find(u"<img src=\"/late-picture.png\">"), std::u16string::npos)
      << TextToUtf8(page);
  EXPECT_NE(page.find(u"plain"), std::u16string::npos);
  EXPECT_TRUE(ReadReaderFile(ReaderResultFilePath(ReaderClientAddress())).empty());

  // Every two-second visit returns the last reading of the page as far as it got, or, when the
  // page had not begun to arrive within the wait, no text and the reason; never the rest page and
  // never another address's page. The warm reader reads the page over and over while it waits, so
  // a visit within which the page loads and its script runs brings the picture that the script
  // inserts 300 ms after load.
  std::u16string failure;
  for (int visit = 0;; ++visit) {
    SCOPED_TRACE(visit);
    ASSERT_LT(visit, kVisitTries) << "no two-second visit brought the script's picture";
    page = TwoSecondVisit(address, &failure);
    ASSERT_EQ(failure, page.empty() ? kNotLoadedInTwoSeconds : u"");
    ASSERT_FALSE(IsRestPage(page)) << TextToUtf8(page);
    ASSERT_FALSE(ShowsAnotherPage(page, {u"<p>plain</p>"})) << TextToUtf8(page);
    if (page.find(u"<img src=\"/late-picture.png\">") != std::u16string::npos) break;
  }

  // A page still loading when the wait ends is read during its load: the result is the last
  // reading, not an empty text.
  for (int visit = 0;; ++visit) {
    SCOPED_TRACE(visit);
    ASSERT_LT(visit, kVisitTries) << "no two-second visit read the loading page";
    page = TwoSecondVisit(slowAddress, &failure);
    server.ReleaseHeld();
    ASSERT_EQ(failure, page.empty() ? kNotLoadedInTwoSeconds : u"");
    ASSERT_FALSE(IsRestPage(page)) << TextToUtf8(page);
    ASSERT_FALSE(ShowsAnotherPage(page, {u"<p>still loading</p>"})) << TextToUtf8(page);
    if (page.find(u"<p>still loading</p>") != std::u16string::npos) break;
  }

  // A script reaches the page as it was written: quotes, a backslash and a line break included.
  // It reports its string to an address that the server records, before it returns (the request
  // waits for its answer), from whichever document the browser shows by then.
  const std::u16string script =
      u"var s = \"a'b\\\\c\";\nvar r = new XMLHttpRequest();\n"
      u"r.open('GET', '" +
      server.url("/echo?v=") + u"' + encodeURIComponent(s), false);\nr.send();";
  FetchPageViaBrowserReader(address, 3, kNeverPresentKeyword, u"", u"", u"", u"", u"", u"", script,
                            u"1000,1000");
  const std::vector<std::string> echoed = server.WaitForEcho();
  ASSERT_EQ(echoed.size(), 1u);
  EXPECT_EQ(echoed[0], "a'b\\c");

  // The reader closes on code 5.
  auto closeReaders = [&client, &readers] {
    ASSERT_FALSE(readers.empty());
    EXPECT_TRUE(PostProcessMessage(ReaderWindowHandle(), kReaderClose, 0));
    client.EndReaders();
    EXPECT_EQ(readers.back()->exitStatus(), QProcess::NormalExit);
  };
  closeReaders();

  // With no reader running, the crawl's two-second command starts one, which announces itself
  // (within the hand-over's two seconds, the engine comes up after that) and reads the page. On a
  // loaded machine the announcement may miss the hand-over, or the page its two seconds: the
  // command is tried again with no reader running.
  for (int visit = 0;; ++visit) {
    SCOPED_TRACE(visit);
    ASSERT_LT(visit, kVisitTries) << "no reader that a two-second visit started read the page";
    const size_t started = readers.size();
    page = TwoSecondVisit(address, &failure);
    ASSERT_EQ(readers.size(), started + 1);
    ASSERT_FALSE(IsRestPage(page)) << TextToUtf8(page);
    ASSERT_FALSE(ShowsAnotherPage(page, {u"<p>plain</p>"})) << TextToUtf8(page);
    if (page.find(u"<p>plain</p>") != std::u16string::npos) break;
    // The next try starts a reader of its own.
    (void)PostProcessMessage(ReaderWindowHandle(), kReaderClose, 0);
    client.EndReaders(failure.empty() ? 20000 : 0);
  }
  closeReaders();
}

// A page whose server has not begun to answer when the wait is over is no page: the client gets no
// text and the reason, whatever document the browser showed meanwhile (its rest page, or the page
// of the visit before). A page that answers at once, and one reached through an HTTP or a script
// redirect, is the page. On a loaded machine a two-second visit may end before even a page that
// answers at once began to arrive: that visit says so and is tried again.
TEST(ReaderSmoke, APageNotBegunWithinTheWaitIsAFailureAndARedirectGivesThePage) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the browser engine does not run under ThreadSanitizer";
#endif
  EnsureQtApp();
  PageServer server;
  StartingClient client;

  // A warm reader, its browser resting after a page.
  std::u16string failure;
  std::u16string page =
      FetchPageViaBrowserReader(server.url("/page"), 60, kNeverPresentKeyword, u"", u"", u"", u"",
                                u"<p>plain</p>", u"", u"", u"", nullptr, &failure);
  ASSERT_NE(page.find(u"<p>plain</p>"), std::u16string::npos) << TextToUtf8(failure);

  const struct {
    const char* name;
    std::string path;
    std::u16string_view text;  // the page's own text, which a visit gives at last
    std::u16string_view alsoOwn;
  } cases[] = {
      {"answers at once", "/page", u"<p>plain</p>", u""},
      {"HTTP redirect", "/redirect", u"<p>plain</p>", u""},
      {"script redirect", "/script-redirect", u"<p>plain</p>", u"<p>redirecting</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int visit = 0;; ++visit) {
      SCOPED_TRACE(visit);
      ASSERT_LT(visit, kVisitTries) << "no two-second visit gave the page";
      page = TwoSecondVisit(server.url(c.path), &failure);
      ASSERT_EQ(failure, page.empty() ? kNotLoadedInTwoSeconds : u"");
      ASSERT_FALSE(IsRestPage(page)) << TextToUtf8(page);
      // The script redirect's own page is the page too, as far as it got.
      ASSERT_FALSE(ShowsAnotherPage(page, {c.text, c.alsoOwn})) << TextToUtf8(page);
      if (page.find(c.text) != std::u16string::npos) break;
    }
    // The held page right after a page: the browser shows that page or its rest page.
    page = TwoSecondVisit(server.url("/held-page"), &failure);
    server.ReleaseHeld();
    EXPECT_EQ(page, u"");
    EXPECT_EQ(failure, kNotLoadedInTwoSeconds);
  }

  // An address where no server answers: what the browser shows is its own error document, and
  // the page never arrived either.
  LoopbackServer closed;
  closed.start();
  closed.stop();
  page = TwoSecondVisit(Utf8ToText(closed.url("/x")), &failure);
  EXPECT_EQ(page, u"");
  EXPECT_EQ(failure, kNotLoadedInTwoSeconds);

  EXPECT_TRUE(PostProcessMessage(ReaderWindowHandle(), kReaderClose, 0));
  client.EndReaders();
}

// A reader started from a copy of the program in dir (with whatever module files the test put
// there), its exchange folder in dir as well; it is expected to end by itself.
struct EndedReader {
  QString errors;          // its standard error
  std::u16string failure;  // the failure file it left for the tool with handle 1
};
EndedReader RunReaderCopy(const TempDir& dir) {
  const std::filesystem::path program = dir.path() / "picture_collector";
  std::filesystem::copy_file(PC_PROGRAM_PATH, program);
  const std::filesystem::path runtime = dir.path() / "run";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
  process.setProcessEnvironment(env);
  process.start(QString::fromStdString(program.string()), {"llqddm", "1"});
  EndedReader ended;
  EXPECT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  ended.errors = QString::fromUtf8(process.readAllStandardError());
  ScopedHook<const std::u16string&> folder(
      SetReaderRuntimeFolderForTest, Utf8ToText((runtime / "picture-collector-reader").string()));
  ended.failure = ReadReaderFile(ReaderFailureFilePath(1));
  return ended;
}

// The engine is a module beside the program; a reader started from a copy without it names the
// missing file and the folder it looked in, on its standard error and in the failure file for the
// tool that started it, and ends, rather than coming up without a browser.
TEST(ReaderSmoke, WithoutTheEngineModuleTheReaderNamesTheMissingFileAndEnds) {
  EnsureQtApp();
  TempDir dir;
  const EndedReader ended = RunReaderCopy(dir);
  const QString missing = QString::fromStdString("在 " + dir.path().string() +
                                                 "/ 中找不到 picture_collector_web_engine.so");
  EXPECT_TRUE(ended.errors.contains(missing)) << ended.errors.toStdString();
  // No package would bring a file of the program's own.
  EXPECT_FALSE(ended.errors.contains("libqt6webenginecore6")) << ended.errors.toStdString();
  EXPECT_NE(ended.failure.find(missing.toStdU16String()), std::u16string::npos)
      << TextToUtf8(ended.failure);
}

// The bytes of a library that loads but is not the engine module: the one that brings zlib.
std::string AnotherLibrary() {
  Dl_info info = {};
  if (!dladdr(reinterpret_cast<void*>(&zlibVersion), &info) || !info.dli_fname) return {};
  std::ifstream in(info.dli_fname, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A module file that is there but no module of this program (cut short, some other file under its
// name, another library) is named as damaged, with the program to reinstall: the engine's package
// is installed and would not replace it.
TEST(ReaderSmoke, ADamagedEngineModuleIsNamedWithTheProgramToReinstall) {
  EnsureQtApp();
  const std::string library = AnotherLibrary();
  ASSERT_GT(library.size(), 1000u);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      // Longer than a library's header: read as one, not as a file cut short.
      {"text",
       "This file stands where the browser engine module belongs, but it holds text and "
       "no library at all.\n"},
      {"another library", library},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::filesystem::path module = dir.write("picture_collector_web_engine.so", c.bytes);
    const EndedReader ended = RunReaderCopy(dir);
    // On its standard error and in the failure file for the tool alike.
    for (const QString& said : {ended.errors, QString::fromStdU16String(ended.failure)}) {
      for (const char* part : {"已损坏或不是本软件的文件", "请重新安装本软件。"})
        EXPECT_TRUE(said.contains(QString::fromUtf8(part))) << said.toStdString();
      EXPECT_TRUE(said.contains(QString::fromStdString(module.string()))) << said.toStdString();
      EXPECT_FALSE(said.contains("libqt6webenginecore6")) << said.toStdString();
    }
  }
}

}  // namespace
