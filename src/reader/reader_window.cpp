#include "reader/reader_window.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "controls/process_globals.h"
#include "controls/ui_helpers.h"
#include "foundation/file_helpers.h"
#include "foundation/keyword_lists.h"
#include "foundation/text_utils.h"
#include "platform/core/desktop.h"
#include "platform/core/regex_engine.h"
#include "platform/core/runtime.h"
#include "platform/core/text.h"
#include "reader/message_channel.h"
#include "web/url_helpers.h"

namespace {

// A reading of the visit's page: its outer HTML, or null while the browser still shows a document
// that is not the page. Until the page begins to arrive the browser keeps showing what it showed
// before: its rest page (a data: document), its first empty document (about:), or the page of an
// earlier visit, which each visit marks before it navigates. Where no server answers, the browser
// shows an error document of its own (chrome-error:): that page never arrived either.
const char16_t kReadPageScript[] =
    u"(document.pcReaderEarlier===true||location.protocol=='data:'||location.protocol=='about:'"
    u"||location.protocol=='chrome-error:')?null:document.documentElement.outerHTML;";
const char16_t kMarkEarlierDocumentScript[] = u"document.pcReaderEarlier=true;";
// The blank document the browser rests on between visits: <a sm="ok">.
const char16_t kRestPage[] = u"<a sm=\"ok\">";

// A script's string result as text: its backslash escapes decoded, its quotes removed.
std::u16string ScriptResultText(std::u16string text) {
  DecodeHtmlEntities(text, 0);
  if (text.size() > 1) text = text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

std::u16string& ReaderBaseUserDataFolder() {
  static std::u16string folder;
  return folder;
}

ReaderHooks RealReaderHooks() {
  ReaderHooks h;
  h.postToMain = [](int32_t code, int64_t value) {
    return PostProcessMessage(MainWindowHandle(), code, value);
  };
  h.ownAddress = [] { return OwnProcessAddress(); };
  h.pump = [] { PumpMessages(); };
  h.wait = [](int ms, const std::function<bool()>& done) {
    if (ms <= 0 || (done && done())) return;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // done() turns true in handlers of the events this loop dispatches; a light timer looks at
    // it in between. The loop itself blocks in the event dispatcher, where the engine's work
    // wakes it at once.
    QTimer check;
    if (done) {
      QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
      });
      check.start(5);
    }
    limit.start(ms);
    loop.exec();
  };
  h.tick = [] { return TickCount64(); };
  h.endProcess = [] { QCoreApplication::exit(0); };
  h.listen = true;
  return h;
}

rg_LiuLanQiDouDaiMaZhuChuangKou::rg_LiuLanQiDouDaiMaZhuChuangKou(
    std::unique_ptr<ReaderBrowser> browser, ReaderHooks hooks)
    : browser_(std::move(browser)),
      hooks_(std::move(hooks)),
      binding_(EventBinding::Create(this)) {
  WindowSetVisible(*this, false);
  WinControlSetText(*this, u"Dorvane浏览器读代码窗口");
  if (const char* proxy = std::getenv("PICTURE_COLLECTOR_READER_PROXY"))
    engineProxy = Utf8ToText(proxy);
  browser_->navigationCompleted = [this] {
    if (visitActive_) PostToSelf(kReaderReadNow);
  };
  browser_->contentLoading = [this] {
    if (visitActive_) PostToSelf(kReaderReadNow);
  };
  browser_->titleChanged = browser_->contentLoading;
}

rg_LiuLanQiDouDaiMaZhuChuangKou::~rg_LiuLanQiDouDaiMaZhuChuangKou() {
  listener_.reset();
  binding_->Revoke();
  alive_.reset();
}

void rg_LiuLanQiDouDaiMaZhuChuangKou::BindChildEvents() {
  readinessTimer.tick.Bind(binding_, [this](rg_timer&) {
    OnReadinessTick();
    return 0;
  });
  heartbeatTimer.tick.Bind(binding_, [this](rg_timer&) {
    OnHeartbeatTick();
    return 0;
  });
  logBox.leftDoubleClick.Bind(binding_, [this](WinControl&, int, int, int) {
    // A manual aid while the window is shown: go to the address on the clipboard.
    browser_->Navigate(ClipboardGetText());
    return 0;
  });
}

void rg_LiuLanQiDouDaiMaZhuChuangKou::CreateChildren() {
  browser_->Place(*this, DpiScaleRounded(4), DpiScaleRounded(186), DpiScaleRounded(979),
                  DpiScaleRounded(582));
  WinControlCreate(readinessTimer, this, DpiScaleRounded(407), DpiScaleRounded(160),
                   DpiScaleRounded(21), DpiScaleRounded(21), 102);
  WinControlCreate(heartbeatTimer, this, DpiScaleRounded(350), DpiScaleRounded(160),
                   DpiScaleRounded(21), DpiScaleRounded(21), 103);
  TimerSetInterval(heartbeatTimer, 2000);
  WinControlCreate(logBox, this, 0, 0, DpiScaleRounded(977), DpiScaleRounded(173), 104);
}

void rg_LiuLanQiDouDaiMaZhuChuangKou::AfterCreateChildren() { ReaderOnCreated(); }

void rg_LiuLanQiDouDaiMaZhuChuangKou::ReaderOnCreated() {
  if (hooks_.listen && !listener_) {
    listener_ = std::make_unique<MessageListener>(
        hooks_.ownAddress(), [this](int32_t code, int64_t) { ReaderMessage1991(code); });
  }
  if (MainWindowHandle() != 0 && hooks_.postToMain(kReaderReady, hooks_.ownAddress())) {
    // The engine runs with the proxy it was started with.
    appliedProxy = engineProxy;
    readinessInterval_ = 100;
    TimerSetInterval(readinessTimer, 100);
    if (HasWindow())
      browser_->Place(*this, 0, 0, WindowClientWidth(*this), WindowClientHeight(*this));
  } else {
    DestroyReader();
  }
}

void rg_LiuLanQiDouDaiMaZhuChuangKou::OnReadinessTick() {
  if (closed_) return;
  ++readinessTicks_;
  std::u16string pending;
  bool ready;
  {
    std::lock_guard<std::mutex> lock(userAgentLock_);
    if (browserUserAgent.empty()) browserUserAgent = browser_->UserAgent();
    ready = !browserUserAgent.empty();
    if (ready) {
      appliedUserAgent = browserUserAgent;
      pending.swap(pendingCommand_);
    }
  }
  if (ready) {
    TimerSetInterval(readinessTimer, 0);
    if (!pending.empty()) {
      Log(u"执行等待数据：" + pending);
      ReaderRunVisit(pending);
    }
  } else if (readinessTicks_ % 20 == 0) {
    TimerSetInterval(readinessTimer, 0);
    browser_->RecreateEnvironment();
    WaitPumping(1000);
    if (!closed_) TimerSetInterval(readinessTimer, readinessInterval_ ? readinessInterval_ : 100);
  }
}

void rg_LiuLanQiDouDaiMaZhuChuangKou::OnHeartbeatTick() {
  if (closed_) return;
  if (MainWindowHandle() == 0 || !hooks_.postToMain(kReaderHeartbeat, hooks_.ownAddress())) {
    TimerSetInterval(heartbeatTimer, 0);
    DestroyReader();
  }
}

void rg_LiuLanQiDouDaiMaZhuChuangKou::ReaderMessage1991(int code) {
  if (closed_) return;
  switch (code) {
    case kReaderCommand: {
      std::u16string path = ReaderCommandFilePath(MainWindowHandle());
      std::u16string text = ReadReaderFile(path);
      DeleteReaderFile(path);
      ReaderRunVisit(text);
      break;
    }
    case kReaderCancel:
      if (visitActive_) {
        visitActive_ = false;
        visitDone_ = true;
      }
      break;
    case kReaderClose:
      browser_->Stop();
      hooks_.pump();
      browser_->DeleteAllCookies();
      DestroyReader();
      break;
    case kReaderClearCookies:
      browser_->Stop();
      hooks_.pump();
      browser_->DeleteAllCookies();
      break;
    case kReaderReadNow:
      if (visitActive_) ReaderReadPage();
      break;
    case kReaderShowWindow:
      WindowSetVisible(*this, true);
      browser_->SetShown(true);
      browser_->OpenTaskManager();
      break;
    default:
      break;
  }
}

void rg_LiuLanQiDouDaiMaZhuChuangKou::PostToSelf(int code) {
  std::weak_ptr<int> guard = alive_;
  auto deliver = [this, guard, code] {
    if (guard.lock()) ReaderMessage1991(code);
  };
  if (QCoreApplication* app = QCoreApplication::instance()) QTimer::singleShot(0, app, deliver);
}

void rg_LiuLanQiDouDaiMaZhuChuangKou::DestroyReader() {
  if (closed_) return;
  closed_ = true;
  listener_.reset();
  visitActive_ = false;
  visitDone_ = true;
  if (HasWindow()) WinControlDestroyWindow(*this);
  if (hooks_.endProcess) hooks_.endProcess();
}

void rg_LiuLanQiDouDaiMaZhuChuangKou::Log(const std::u16string& line) {
  logText_ += line + u"\r\n";
  if (logBox.HasWindow()) WinControlSetText(logBox, logText_);
}

void rg_LiuLanQiDouDaiMaZhuChuangKou::WaitPumping(int ms) {
  const uint64_t start = hooks_.tick();
  const uint64_t span = static_cast<uint64_t>(ms < 0 ? 0 : ms);
  // A wait may end early (a closed reader); one that the tick count says is not over goes on.
  while (!closed_ && hooks_.tick() - start < span) {
    hooks_.wait(static_cast<int>(span - (hooks_.tick() - start)), [this] { return closed_; });
  }
}

uint64_t rg_LiuLanQiDouDaiMaZhuChuangKou::SinceVisitStart() const {
  return hooks_.tick() - visitStart_;
}

bool rg_LiuLanQiDouDaiMaZhuChuangKou::Matches(const std::u16string& text,
                                              const std::u16string& list, bool icase, bool regex) {
  if (list.empty()) return false;
  if (regex) {
    RegexCompileFlags flags;
    flags.ignoreCase = icase;
    auto pattern = CompileRegex(list, flags);
    RegexGroups groups;
    return pattern && RegexFind(*pattern, text, 0, false, groups) == RegexFindResult::Found;
  }
  return MatchKeywordList(text, list, icase, kMatchAnyKeyword, u"", u"|", nullptr, nullptr,
                          false) != 0;
}

std::u16string rg_LiuLanQiDouDaiMaZhuChuangKou::RunBrowserScript(const std::u16string& script) {
  std::u16string text = script;
  for (size_t at; (at = text.find(u"return ")) != std::u16string::npos;) text.erase(at, 7);
  return browser_->ExecuteScript(text);
}

std::u16string rg_LiuLanQiDouDaiMaZhuChuangKou::RunBrowserScriptForText(
    const std::u16string& script) {
  if (!browser_->Exists()) return {};
  return ScriptResultText(browser_->ExecuteScript(script));
}

std::u16string rg_LiuLanQiDouDaiMaZhuChuangKou::ReadVisitPage() {
  if (!browser_->Exists()) return {};
  const std::u16string result = browser_->ExecuteScript(kReadPageScript);
  // Empty: the script could not run; null: the page has not begun to arrive.
  if (result.empty() || result == u"null") return {};
  pageBegun_ = true;
  return ScriptResultText(result);
}

void rg_LiuLanQiDouDaiMaZhuChuangKou::ReaderRunVisit(const std::u16string& commandText) {
  if (closed_) return;
  {
    std::lock_guard<std::mutex> lock(userAgentLock_);
    if (browserUserAgent.empty()) {
      pendingCommand_ = commandText;
      Log(u"空白的UA，进入等待");
      return;
    }
  }
  {
    std::unique_lock<std::mutex> lock(visitCountLock_);
    if (++visitCount_ > 100) {
      visitCount_ = 0;
      lock.unlock();
      DestroyReader();
      return;
    }
  }
  visitStart_ = hooks_.tick();
  retry403_ = 0;

  // A command that could only come from a crafted field, or that names a local or internal
  // page, is answered at once with an empty source and changes nothing of the browser.
  if (!ReaderCommandTextAcceptable(commandText)) {
    Log(u"拒绝的指令");
    // An unwritable result reads as empty on the client's side too.
    (void)WriteReaderFile(ReaderResultFilePath(MainWindowHandle()), u"");
    if (!hooks_.postToMain(kReaderCommand, 0)) DestroyReader();
    return;
  }
  const ReaderCommand command = ParseReaderCommand(commandText);
  address_ = command.address;
  WinControlSetText(*this, address_);
  requiredKeywords_ = command.requiredKeywords;
  secondRequiredKeywords_ = command.secondRequiredKeywords;
  const int minimumMs = command.minimumVisitMs;
  waitSeconds_ = command.waitSeconds;
  excludedKeywords_ = command.excludedKeywords;
  acceptAtOnceKeywords_ = command.acceptAtOnceKeywords;
  if (command.clearCookies) browser_->DeleteAllCookies();
  std::u16string folder = command.userDataFolder;
  scripts_.clear();
  scriptWaits_.clear();
  if (!command.scripts.empty()) {
    scripts_ = SplitAtSeparator(command.scripts, u"**");
    scriptWaits_ =
        SplitAtSeparator(command.scriptWaits.empty() ? u"2000,2000" : command.scriptWaits, u",");
    scriptWaits_.resize(2);
  }
  ignoreCase_ = command.ignoreCase;
  regularExpressions_ = command.regularExpressions;
  showWindow_ = command.showWindow;
  if (WindowIsVisible(*this) != showWindow_) {
    WindowSetVisible(*this, showWindow_);
    browser_->SetShown(showWindow_);
  }
  if (waitSeconds_ <= 0) waitSeconds_ = 20;
  userAgent_ = command.userAgent.empty() ? browserUserAgent : command.userAgent;
  proxy_ = command.proxy;

  if (appliedUserAgent != userAgent_) {
    appliedUserAgent = userAgent_;
    browser_->SetUserAgent(userAgent_);
  }
  bool folderChanged = false;
  if (!folder.empty()) {
    std::u16string& base = ReaderBaseUserDataFolder();
    if (base.empty()) base = browser_->UserDataFolder();
    // A name without a drive or a leading "/" lies inside the base folder.
    if (folder.find(u':') == std::u16string::npos && folder[0] != u'/') {
      if (folder[0] == u'\\') folder.erase(0, 1);
      for (auto& c : folder)
        if (c == u'\\') c = u'/';
      folder = base + (base.empty() || base.back() == u'/' ? u"" : u"/") + folder;
    }
    folderChanged = browser_->UserDataFolder() != folder;
  }
  if (appliedProxy != proxy_ || folderChanged) {
    if (proxy_ != engineProxy) {
      // The engine reads its proxy only at start: this reader ends, and the client starts the
      // next one with the command's proxy and hands it the command again.
      DestroyReader();
      return;
    }
    appliedProxy = proxy_;
    ReaderBrowserOptions options{folder, userAgent_, proxy_};
    if (!folder.empty()) {
      (void)DirectoryCreate(folder);
      if (!PathExists(folder)) options.userDataFolder.clear();
    }
    browser_->Recreate(options);
  }

  lastPageSource_.clear();
  pageBegun_ = false;
  // What the browser shows now stays shown until the page begins to arrive: no reading may take
  // it for the page.
  if (browser_->Exists()) (void)browser_->ExecuteScript(kMarkEarlierDocumentScript);
  if (closed_) return;
  visitDone_ = false;
  visitActive_ = true;
  browser_->Navigate(address_);

  const uint64_t waitMs = static_cast<uint64_t>(waitSeconds_ * 1000);
  // Events are handled as they come (the engine loads the page on this thread) until the visit
  // is done or its time is up, with a reading asked for at every 500 ms since the visit start
  // besides those that the browser's events ask for.
  auto waitOver = [&] { return closed_ || visitDone_ || SinceVisitStart() >= waitMs; };
  uint64_t lastRead = 0;
  while (!waitOver()) {
    const uint64_t since = SinceVisitStart();
    if (since >= waitMs) break;
    const uint64_t next = std::min<uint64_t>(waitMs, (since / 500 + 1) * 500);
    hooks_.wait(static_cast<int>(next - since), waitOver);
    const uint64_t now = SinceVisitStart();
    if (!waitOver() && now / 500 != lastRead / 500) PostToSelf(kReaderReadNow);
    lastRead = now;
  }
  if (closed_) return;
  if (minimumMs > 0 && SinceVisitStart() < static_cast<uint64_t>(minimumMs)) {
    WaitPumping(static_cast<int>(minimumMs - SinceVisitStart()));
    lastPageSource_.clear();
  }
  if (!visitActive_) {
    browser_->NavigateToString(kRestPage);
    return;
  }

  if (!scripts_.empty()) {
    auto runStep = [&](size_t scriptIndex, int waitIndex, const char16_t* caption) {
      std::u16string result = RunBrowserScript(scripts_[scriptIndex]);
      const std::u16string condition =
          scriptIndex + 1 < scripts_.size() ? scripts_[scriptIndex + 1] : std::u16string();
      if (condition.empty()) {
        WinControlSetText(*this, caption + scriptWaits_[waitIndex]);
        WaitPumping(DecimalTextToInt(scriptWaits_[waitIndex]));
        return;
      }
      // Bounded by the visit's wait time and by a cancel.
      const uint64_t start = hooks_.tick();
      while (!closed_ && visitActive_ && hooks_.tick() - start < waitMs &&
             !Matches(result, condition, true, false)) {
        WaitPumping(100);
        result = RunBrowserScript(scripts_[scriptIndex]);
      }
    };
    runStep(0, 0, u"js1执行后等待时间");
    if (!closed_ && scripts_.size() > 2) runStep(2, 1, u"js2执行后等待时间");
    if (closed_) return;
  }
  visitActive_ = false;
  if (lastPageSource_.empty()) lastPageSource_ = ReadVisitPage();
  browser_->NavigateToString(kRestPage);
  // A result that cannot be written reads as an empty page on the client's side.
  (void)WriteReaderFile(ReaderResultFilePath(MainWindowHandle()), lastPageSource_);
  // A page that had not begun to arrive is no empty page: the notice says so.
  if (!hooks_.postToMain(kReaderCommand, pageBegun_ ? 0 : kReaderResultNotLoaded)) DestroyReader();
}

void rg_LiuLanQiDouDaiMaZhuChuangKou::ReaderReadPage() {
  {
    std::lock_guard<std::mutex> lock(busyLock_);
    if (busy_) {
      pendingRead_ = true;
      return;
    }
    busy_ = true;
  }
  bool reloaded = false;
  while (!closed_) {
    std::u16string source = ReadVisitPage();
    bool again;
    {
      std::lock_guard<std::mutex> lock(busyLock_);
      again = pendingRead_;
      pendingRead_ = false;
    }
    // Read again outside the guard's lock: the script's wait dispatches events, among them the
    // next reading request, which takes that lock.
    if (again) source = ReadVisitPage();
    if (source.empty()) break;
    std::unique_lock<std::mutex> page(pageLock_);
    lastPageSource_ = source;
    Log(requiredKeywords_);
    Log(secondRequiredKeywords_);
    Log(u"长度" + DecimalText(static_cast<int64_t>(source.size())));
    bool accepted;
    if (!acceptAtOnceKeywords_.empty() && Matches(source, acceptAtOnceKeywords_, true, false)) {
      accepted = true;
    } else {
      accepted = Matches(source, requiredKeywords_, ignoreCase_, regularExpressions_) &&
                 (secondRequiredKeywords_.empty() ||
                  Matches(source, secondRequiredKeywords_, ignoreCase_, regularExpressions_)) &&
                 (excludedKeywords_.empty() || !Matches(source, excludedKeywords_, true, false));
    }
    if (accepted) {
      visitDone_ = true;
      break;
    }
    if (source.find(u"<title>403 Forbidden</title>") != std::u16string::npos || source == u"403") {
      if (++retry403_ >= 3) {
        visitDone_ = true;
      } else {
        visitStart_ = 0;
        browser_->Navigate(browser_->Source());
      }
      break;
    }
    const uint64_t seconds = SinceVisitStart() / 1000;
    if (seconds > 0 && seconds % 5 == 0 && !reloaded) {
      browser_->Reload();
      page.unlock();
      WaitPumping(2000);
      reloaded = true;
      continue;
    }
    break;
  }
  std::lock_guard<std::mutex> lock(busyLock_);
  busy_ = false;
  pendingRead_ = false;
}
