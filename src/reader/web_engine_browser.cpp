// The reader's browser over Qt WebEngine, built as a module of its own that only the reader role
// opens (reader/web_engine_module.h). It uses nothing of the program but the browser interface.
#include <sys/stat.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "reader/reader_browser.h"

namespace {

QString Q(const std::u16string& s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}
std::u16string U16(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()),
                        static_cast<size_t>(s.size()));
}

// The profile (cookies, caches) lives in the user's own data folder, reachable by nobody else.
QString DefaultProfileFolder() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  if (base.isEmpty()) base = QDir::homePath() + "/.local/share/picture_collector";
  QString folder = base + "/webView2UserDataFolder";
  QDir().mkpath(folder);
  chmod(QFile::encodeName(base).constData(), 0700);
  chmod(QFile::encodeName(folder).constData(), 0700);
  return folder;
}

class WebEngineBrowser : public ReaderBrowser {
 public:
  // The engine starts (most of a second) once the event loop runs, after the reader has
  // announced itself: the tool's hand-over does not wait for it, and the reader's readiness
  // timer sees the user agent when it is there. Until then operations keep what they are given.
  WebEngineBrowser() {
    QTimer::singleShot(0, &startGuard_, [this] {
      if (!profile_) Create();
    });
  }
  ~WebEngineBrowser() override { Destroy(); }

  void Navigate(const std::u16string& address) override {
    address_ = address;
    if (!page_ || address.empty()) return;
    QString a = Q(address);
    if (!a.contains(':')) a = "http://" + a;
    page_->load(QUrl(a));
  }
  void SetUserAgent(const std::u16string& userAgent) override {
    options_.userAgent = userAgent;
    if (profile_ && !userAgent.empty()) profile_->setHttpUserAgent(Q(userAgent));
  }
  std::u16string UserAgent() override {
    return profile_ ? U16(profile_->httpUserAgent()) : std::u16string();
  }
  std::u16string UserDataFolder() override {
    return profile_ ? U16(profile_->persistentStoragePath()) : std::u16string();
  }
  std::u16string Source() override { return page_ ? U16(page_->url().toString()) : u""; }
  std::u16string ExecuteScript(const std::u16string& script) override {
    // A document runs scripts while it loads too: the reader reads a page over and over during
    // its load and keeps the last reading.
    if (!page_) return {};
    // The result comes back as JSON text, as the reader expects of a script's result.
    QString quoted = QString::fromUtf8(
        QJsonDocument::fromVariant(QVariantList{Q(script)}).toJson(QJsonDocument::Compact));
    quoted = quoted.mid(1, quoted.size() - 2);
    // A script that throws (a reading before the document has its root element) gives no
    // result, quietly.
    QString wrapped = "(function(){try{var r=eval(" + quoted +
                      ");var j=JSON.stringify(r);return j===undefined?'null':j;}"
                      "catch(e){return undefined;}})()";
    // The engine does its work on this thread: wait for the result in an event loop, never by
    // sleeping, so that the page goes on loading meanwhile.
    QEventLoop loop;
    auto state = std::make_shared<std::pair<bool, QString>>(false, QString());
    QPointer<QEventLoop> waiting = &loop;
    page_->runJavaScript(wrapped, [state, waiting](const QVariant& v) {
      state->first = true;
      state->second = v.toString();
      if (waiting) waiting->quit();
    });
    if (!state->first) {
      QTimer limit;
      limit.setSingleShot(true);
      QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
      QObject::connect(page_, &QObject::destroyed, &loop, &QEventLoop::quit);
      limit.start(30000);
      loop.exec();
    }
    return state->first ? U16(state->second) : std::u16string();
  }
  bool Exists() override { return page_ != nullptr; }
  void Stop() override {
    if (page_) page_->triggerAction(QWebEnginePage::Stop);
  }
  void Reload() override {
    if (page_) page_->triggerAction(QWebEnginePage::Reload);
  }
  void NavigateToString(const std::u16string& html) override {
    if (page_) page_->setHtml(Q(html));
  }
  void DeleteAllCookies() override {
    if (profile_) profile_->cookieStore()->deleteAllCookies();
  }
  void OpenTaskManager() override {
    // The engine offers no task manager window; showing the reader window is the aid.
  }
  void RecreateEnvironment() override {
    Destroy();
    Create();
  }
  void Recreate(const ReaderBrowserOptions& options) override {
    options_ = options;
    address_.clear();
    Destroy();
    Create();
  }
  void Place(WinControl& window, int x, int y, int width, int height) override {
    // The view stays a window of its own: moving a live engine view into another window stalls
    // its page. It follows the reader window's visibility and size.
    (void)x;
    (void)y;
    geometry_ = QRect(0, 0, width, height);
    if (view_) view_->resize(width, height);
    placedIn_ = &window;
  }
  void SetShown(bool shown) override {
    if (view_) view_->setVisible(shown);
  }

 private:
  void Create() {
    QString folder =
        options_.userDataFolder.empty() ? DefaultProfileFolder() : Q(options_.userDataFolder);
    profile_ = new QWebEngineProfile(QStringLiteral("reader"));
    profile_->setPersistentStoragePath(folder);
    profile_->setCachePath(folder + "/cache");
    if (!options_.userAgent.empty()) profile_->setHttpUserAgent(Q(options_.userAgent));
    view_ = new QWebEngineView();
    page_ = new QWebEnginePage(profile_, view_);
    view_->setPage(page_);
    QObject::connect(page_, &QWebEnginePage::loadFinished, [this](bool) {
      if (navigationCompleted) navigationCompleted();
    });
    QObject::connect(page_, &QWebEnginePage::loadStarted, [this] {
      if (contentLoading) contentLoading();
    });
    QObject::connect(page_, &QWebEnginePage::titleChanged, [this](const QString&) {
      if (titleChanged) titleChanged();
    });
    if (!geometry_.isEmpty()) view_->resize(geometry_.size());
  }
  void Destroy() {
    delete view_;  // owns the page
    view_ = nullptr;
    page_ = nullptr;
    delete profile_;
    profile_ = nullptr;
  }

  QObject startGuard_;  // cancels the deferred start with the browser
  QWebEngineProfile* profile_ = nullptr;
  QWebEngineView* view_ = nullptr;
  QWebEnginePage* page_ = nullptr;
  WinControl* placedIn_ = nullptr;
  QRect geometry_;
  ReaderBrowserOptions options_;
  std::u16string address_;
};

// The engine's start flags, read once when its first profile is made. The reader's page is never
// shown, and a hidden page is throttled as a background tab is: its timers fire only on whole
// seconds (a script's 300 ms timer up to a second late) and its process runs at a lower priority.
// The reader reads pages as a shown browser would build them.
void AddEngineFlags() {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  for (const char* flag : {"--disable-background-timer-throttling",
                           "--disable-renderer-backgrounding"}) {
    if (!flags.contains(flag)) flags += (flags.isEmpty() ? "" : " ") + QByteArray(flag);
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

}  // namespace

// The module's one entry (reader/web_engine_module.h); the caller owns the browser.
extern "C" __attribute__((visibility("default"))) ReaderBrowser* PcNewWebEngineBrowser() {
  static const bool flagsSet = (AddEngineFlags(), true);
  (void)flagsSet;
  return new WebEngineBrowser();
}
