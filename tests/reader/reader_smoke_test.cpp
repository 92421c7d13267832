// The real reader process: the program started as "llqddm <id>" loads a loopback page whose
// picture is inserted by script after load, and the client gets the rendered source.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <zlib.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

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

TEST(ReaderSmoke, ClientGetsTheSourceWithTheScriptInsertedPicture) {
#if defined(__SANITIZE_THREAD__)
  // The browser engine is not built for ThreadSanitizer: it forks with threads running and frees
  // on its own threads memory that the sanitizer cannot follow. The release and ASan suites run it.
  GTEST_SKIP() << "the browser engine does not run under ThreadSanitizer";
#endif
  EnsureQtApp();
  httplib::Server server;
  server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kPage, "text/html");
  });
  std::mutex echoLock;
  std::vector<std::string> echoed;
  server.Get("/echo", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> guard(echoLock);
    echoed.push_back(req.get_param_value("v"));
    res.set_content("<p>echo</p>", "text/html");
  });
  // A page whose picture the server holds: the document stays loading for longer than the wait.
  std::mutex heldLock;
  std::condition_variable heldRelease;
  bool released = false;
  server.Get("/slow-page", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<p>still loading</p><img src=\"/held.png\">", "text/html");
  });
  server.Get("/held.png", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock<std::mutex> lock(heldLock);
    heldRelease.wait_for(lock, std::chrono::seconds(20), [&] { return released; });
    res.set_content("", "image/png");
  });
  std::thread serverThread;
  const int port = StartLoopbackServer(server, serverThread);

  std::vector<std::unique_ptr<QProcess>> readers;
  ReaderClientHooks hooks = HooksStartingReader(PC_PROGRAM_PATH, readers);
  ScopedExchange<ReaderClientHooks> clientHooks(SetReaderClientHooks, hooks);
  ResetBrowserReaderClient();
  InstallBrowserReaderClient();

  const std::u16string address = Utf8ToText("http://127.0.0.1:" + std::to_string(port) + "/page");
  // The inserted picture accepts the page at once; the long wait only bounds a loaded machine.
  std::u16string page = FetchPageViaBrowserReader(address, 60, kNeverPresentKeyword, u"", u"", u"",
                                                  u"", u"<img src=", u"", u"", u"");
  EXPECT_NE(page.find(u"<img src=\"/late-picture.png\">"), std::u16string::npos)
      << TextToUtf8(page);
  EXPECT_NE(page.find(u"plain"), std::u16string::npos);
  EXPECT_TRUE(ReadReaderFile(ReaderResultFilePath(ReaderClientAddress())).empty());

  // The whole-site crawl's command: "等待2秒" and a keyword no page holds, so every visit waits its
  // two seconds and returns the last reading. The warm reader loads the page well inside them and
  // the picture that the script inserts 300 ms after load is in every result.
  for (int visit = 0; visit < 5; ++visit) {
    SCOPED_TRACE(visit);
    page = FetchPageViaBrowserReader(address, 2, kNeverPresentKeyword, u"", u"", u"", u"", u"", u"",
                                     u"", u"");
    EXPECT_NE(page.find(u"<img src=\"/late-picture.png\">"), std::u16string::npos)
        << TextToUtf8(page);
  }

  // A page still loading when the wait ends is read during its load: the result is the last
  // reading, not an empty text.
  page = FetchPageViaBrowserReader(
      Utf8ToText("http://127.0.0.1:" + std::to_string(port) + "/slow-page"), 2,
      kNeverPresentKeyword, u"", u"", u"", u"", u"", u"", u"", u"");
  EXPECT_NE(page.find(u"<p>still loading</p>"), std::u16string::npos) << TextToUtf8(page);
  {
    std::lock_guard<std::mutex> lock(heldLock);
    released = true;
  }
  heldRelease.notify_all();

  // A script reaches the page as it was written: quotes, a backslash and a line break included.
  // It reports its string by loading an address that the server records.
  const std::u16string script =
      u"var s = \"a'b\\\\c\";\nlocation.href = '/echo?v=' + encodeURIComponent(s);";
  FetchPageViaBrowserReader(address, 3, kNeverPresentKeyword, u"", u"", u"", u"", u"", u"", script,
                            u"1000,1000");
  for (int i = 0; i < 100; ++i) {
    {
      std::lock_guard<std::mutex> guard(echoLock);
      if (!echoed.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  {
    std::lock_guard<std::mutex> guard(echoLock);
    ASSERT_EQ(echoed.size(), 1u);
    EXPECT_EQ(echoed[0], "a'b\\c");
  }

  // The reader closes on code 5.
  auto closeReaders = [&readers] {
    ASSERT_FALSE(readers.empty());
    EXPECT_TRUE(PostProcessMessage(ReaderWindowHandle(), kReaderClose, 0));
    for (auto& process : readers) {
      if (!process->waitForFinished(20000)) process->kill();
      process->waitForFinished(5000);
    }
    EXPECT_EQ(readers.back()->exitStatus(), QProcess::NormalExit);
  };
  closeReaders();

  // With no reader running, the crawl's two-second command starts one: it announces itself
  // within the hand-over's two seconds (the engine comes up after that) and the page comes back.
  const size_t started = readers.size();
  page = FetchPageViaBrowserReader(address, 2, kNeverPresentKeyword, u"", u"", u"", u"", u"", u"",
                                   u"", u"");
  EXPECT_EQ(readers.size(), started + 1);
  EXPECT_NE(page.find(u"<p>plain</p>"), std::u16string::npos) << TextToUtf8(page);
  closeReaders();
  server.stop();
  serverThread.join();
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
