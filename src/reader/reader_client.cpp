#include "reader/reader_client.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <memory>
#include <mutex>

#include "platform/core/desktop.h"
#include "platform/core/runtime.h"
#include "platform/core/text.h"
#include "reader/message_channel.h"
#include "reader/reader_protocol.h"

namespace {

std::mutex hooksLock;
ReaderClientHooks& Hooks() {
  static ReaderClientHooks hooks = RealReaderClientHooks();
  return hooks;
}

// Touched on the client's thread only (the notices arrive through its message dispatch).
WindowHandle readerWindowHandle = 0;
int readerResultReady = 0;
// The result notice said that the page had not begun to arrive within the reader's wait.
int readerPageNotLoaded = 0;
int readerStartFailed = 0;
uint64_t readerLastStartTick = 0;
std::recursive_mutex requestLock;
std::mutex startLock;
thread_local bool inRequest = false;
std::unique_ptr<MessageListener> listener;

void WaitPumping(const ReaderClientHooks& h, int ms) {
  uint64_t end = h.tick() + static_cast<uint64_t>(ms);
  while (h.tick() < end) {
    h.pump();
    h.sleep(10);
  }
}

// A proxy goes to the engine as a start flag: it may hold nothing that ends the flag or starts
// another.
bool ProxyTextSafe(const std::u16string& proxy) {
  for (char16_t c : proxy) {
    bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
              std::u16string_view(u":/.-_@[]=;%+").find(c) != std::u16string_view::npos;
    if (!ok) return false;
  }
  return true;
}

void StartReader(const ReaderClientHooks& h, const std::u16string& proxy) {
  std::lock_guard<std::mutex> lock(startLock);
  if (readerLastStartTick != 0 && h.tick() - readerLastStartTick < 300) WaitPumping(h, 300);
  h.startReader(
      {u"llqddm", Utf8ToText(std::to_string(static_cast<int32_t>(ReaderClientAddress())))}, proxy);
  readerLastStartTick = h.tick();
}

bool Stopped(const std::atomic<int>* stopFlag) { return stopFlag && stopFlag->load() != 0; }

}  // namespace

ReaderClientHooks RealReaderClientHooks() {
  ReaderClientHooks h;
  h.post = [](WindowHandle reader, int32_t code, int64_t value) {
    return PostProcessMessage(reader, code, value);
  };
  h.startReader = [](const std::vector<std::u16string>& args, const std::u16string& proxy) {
    QStringList list;
    for (const auto& a : args)
      list << QString::fromUtf16(a.data(), static_cast<qsizetype>(a.size()));
    QString qproxy = QString::fromUtf16(proxy.data(), static_cast<qsizetype>(proxy.size()));
    // The engine reads its proxy only at start: the reader gets it with its environment.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PICTURE_COLLECTOR_READER_PROXY", qproxy);
    if (!qproxy.isEmpty()) {
      QString flags = env.value("QTWEBENGINE_CHROMIUM_FLAGS");
      env.insert("QTWEBENGINE_CHROMIUM_FLAGS",
                 (flags.isEmpty() ? QString() : flags + " ") + "--proxy-server=" + qproxy);
    }
    // The program itself, with an argument list: nothing goes through a shell.
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(list);
    process.setProcessEnvironment(env);
    process.startDetached();
  };
  h.pump = [] { PumpMessages(); };
  h.sleep = [](int ms) { SleepMs(ms); };
  h.tick = [] { return TickCount64(); };
  return h;
}

ReaderClientHooks SetReaderClientHooks(ReaderClientHooks hooks) {
  std::lock_guard<std::mutex> lock(hooksLock);
  std::swap(Hooks(), hooks);
  return hooks;
}

WindowHandle ReaderClientAddress() { return OwnProcessAddress(); }

void InstallBrowserReaderClient() {
  if (listener) return;
  listener =
      std::make_unique<MessageListener>(ReaderClientAddress(), [](int32_t code, int64_t value) {
        OnBrowserReaderNotice(code, static_cast<intptr_t>(value));
      });
}

void OnBrowserReaderNotice(intptr_t code, intptr_t value) {
  if (code == kReaderCommand) {
    readerResultReady = 1;
    readerPageNotLoaded = value == kReaderResultNotLoaded ? 1 : 0;
  } else if (code == kReaderStartFailed) {
    readerStartFailed = 1;
  } else if (code == kReaderReady) {
    readerWindowHandle = static_cast<WindowHandle>(value);
  }
}

WindowHandle ReaderWindowHandle() { return readerWindowHandle; }

void ResetBrowserReaderClient() {
  readerWindowHandle = 0;
  readerResultReady = 0;
  readerPageNotLoaded = 0;
  readerStartFailed = 0;
  readerLastStartTick = 0;
}

std::u16string FetchPageViaBrowserReader(
    const std::u16string& address, double waitSeconds, const std::u16string& requiredKeywords,
    const std::u16string& userAgent, const std::u16string& browserProxy,
    const std::u16string& secondRequiredKeywords, const std::u16string& excludedKeywords,
    const std::u16string& acceptAtOnceKeywords, const std::u16string& userDataFolder,
    const std::u16string& scripts, const std::u16string& waitsAfterScripts,
    const std::atomic<int>* stopFlag, std::u16string* failure) {
  auto refuse = [failure](const char16_t* why) {
    if (failure) *failure = why;
    return std::u16string();
  };
  if (failure) failure->clear();
  // A call nested through message dispatch would overwrite the running call's files.
  if (inRequest) return refuse(u"浏览器正在读取另一个网页");
  if (!ProxyTextSafe(browserProxy)) return refuse(u"代理的写法不能交给浏览器");
  std::lock_guard<std::recursive_mutex> lock(requestLock);
  inRequest = true;
  struct Leave {
    ~Leave() { inRequest = false; }
  } leave;
  ReaderClientHooks h;
  {
    std::lock_guard<std::mutex> hl(hooksLock);
    h = Hooks();
  }

  ReaderCommand command;
  command.address = address;
  command.requiredKeywords = requiredKeywords;
  command.waitSeconds = waitSeconds;
  command.userAgent = userAgent;
  command.proxy = browserProxy;
  command.secondRequiredKeywords = secondRequiredKeywords;
  command.excludedKeywords = excludedKeywords;
  command.acceptAtOnceKeywords = acceptAtOnceKeywords;
  command.userDataFolder = userDataFolder;
  command.scripts = scripts;
  command.scriptWaits = waitsAfterScripts;
  command.ignoreCase = true;
  // A field holding the separator would shift the later fields (a crafted address could set the
  // profile folder or the scripts), and only web pages are read: refused before anything is sent.
  if (!ReaderCommandSendable(command)) return refuse(u"该网址不能交给浏览器读取");
  const std::u16string text = BuildReaderCommandText(command);
  const double handOverLimit = waitSeconds * 1000.0;
  const double resultLimit = (waitSeconds + 5) * 1000.0;
  int restarts = 0;

  while (true) {
    const std::u16string commandPath = ReaderCommandFilePath(ReaderClientAddress());
    const std::u16string resultPath = ReaderResultFilePath(ReaderClientAddress());
    // why: empty for a stop, which is no failure of the reader.
    auto fail = [&](const std::u16string& why) {
      DeleteReaderFile(resultPath);
      if (failure) *failure = why;
      return std::u16string();
    };
    // Without its command file the reader would visit nothing, or the previous command's page.
    if (!commandPath.empty() && !WriteReaderFile(commandPath, text))
      return fail(u"浏览器的访问指令无法写入");
    readerResultReady = 0;
    readerPageNotLoaded = 0;
    readerStartFailed = 0;
    int64_t handOver = 0;
    bool started = false;
    while (true) {
      if (readerWindowHandle != 0 && h.post(readerWindowHandle, kReaderCommand, 0)) break;
      h.pump();
      h.sleep(50);
      // A reader that cannot start (its engine module missing, say) says why and ends: waiting
      // or starting another would end the same way.
      if (readerStartFailed) {
        const std::u16string failurePath = ReaderFailureFilePath(ReaderClientAddress());
        std::u16string why = ReadReaderFile(failurePath);
        DeleteReaderFile(failurePath);
        return fail(why.empty() ? u"浏览器读取器无法启动" : why);
      }
      if (handOver % 6500 == 0) {
        StartReader(h, browserProxy);
        started = true;
      }
      handOver += 50;
      if (Stopped(stopFlag)) return fail(u"");
      if (handOver >= handOverLimit) return fail(u"浏览器读取器没有启动");
    }
    if (handOver >= handOverLimit) return fail(u"浏览器读取超时");
    if (started) WaitPumping(h, 1000);

    int64_t waited = 0;
    bool lost = false;
    while (true) {
      if (readerResultReady) {
        std::u16string page = ReadReaderFile(resultPath);
        DeleteReaderFile(resultPath);
        // What the browser showed when its wait ended was no page of this address.
        if (readerPageNotLoaded)
          return fail(u"网页在等待的 " + FormatG15(waitSeconds) + u" 秒内没有载入");
        return page;
      }
      if (!h.post(readerWindowHandle, kReaderHeartbeat, 0)) {
        lost = true;
        break;
      }
      h.pump();
      h.sleep(50);
      waited += 50;
      if (Stopped(stopFlag)) {
        // The panel stops: the visit ends, the reader stays for the next run.
        h.post(readerWindowHandle, kReaderCancel, 0);
        return fail(u"");
      }
      if (waited >= resultLimit) {
        h.post(readerWindowHandle, kReaderCancel, 0);
        h.post(readerWindowHandle, kReaderClose, 0);
        WaitPumping(h, 500);
        return fail(u"浏览器读取超时");
      }
    }
    if (lost) {
      ++restarts;
      DeleteReaderFile(resultPath);
      if (restarts > 5) return fail(u"浏览器读取器反复退出");
    }
  }
}
