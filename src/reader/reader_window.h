// The window of the page-source reader process: holds the browser, waits until it is ready,
// beats to the tool, runs one visit per command and reads the rendered page source.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/rich_edit.h"
#include "platform/timer.h"
#include "reader/reader_browser.h"
#include "reader/reader_protocol.h"

// What the reader does to the world; tests replace it.
struct ReaderHooks {
  // Posts to the tool (MainWindowHandle); false when the tool is gone.
  std::function<bool(int32_t code, int64_t value)> postToMain;
  // This reader's own address, announced with the ready notice.
  std::function<WindowHandle()> ownAddress;
  // Dispatches whatever is waiting, without waiting for more.
  std::function<void()> pump;
  // Dispatches events as they come for up to ms milliseconds, and returns earlier once done()
  // holds (checked as events are handled). The browser engine works on this thread: a wait
  // must never sleep it.
  std::function<void(int ms, const std::function<bool()>& done)> wait;
  std::function<uint64_t()> tick;
  // The window is gone: ends the process (exit code 0).
  std::function<void()> endProcess;
  // Listen at ownAddress for the tool's messages (the real process; tests deliver directly).
  bool listen = false;
};
ReaderHooks RealReaderHooks();

// The page-source reader's main window (the reader process).
class rg_LiuLanQiDouDaiMaZhuChuangKou : public WinForm {
 public:
  // browser: the window's browser (not null; NewWebEngineBrowser for the real one).
  explicit rg_LiuLanQiDouDaiMaZhuChuangKou(std::unique_ptr<ReaderBrowser> browser,
                                           ReaderHooks hooks = RealReaderHooks());
  ~rg_LiuLanQiDouDaiMaZhuChuangKou() override;

  int DesignWidth() const override { return 985; }
  int DesignHeight() const override { return 770; }

  // Created event: announces the reader; closes it when the tool cannot be reached.
  void ReaderOnCreated();
  // The two timers' handlers.
  void OnReadinessTick();
  void OnHeartbeatTick();
  // Message 1991 by code.
  void ReaderMessage1991(int code);
  void ReaderRunVisit(const std::u16string& commandText);
  void ReaderReadPage();
  std::u16string RunBrowserScript(const std::u16string& script);
  std::u16string RunBrowserScriptForText(const std::u16string& script);
  // Posts message 1991 with code to this window; handled when messages are dispatched.
  void PostToSelf(int code);
  // Closes the window; the process ends.
  void DestroyReader();

  ReaderBrowser& Browser() { return *browser_; }
  const std::u16string& LogText() const { return logText_; }
  bool Closed() const { return closed_; }
  bool VisitActive() const { return visitActive_; }
  int VisitCount() const { return visitCount_; }
  const std::u16string& PendingCommand() const { return pendingCommand_; }
  std::u16string browserUserAgent;
  std::u16string appliedUserAgent;
  std::u16string appliedProxy;
  // The proxy the engine started with (it reads its proxy only at start).
  std::u16string engineProxy;

  rg_timer readinessTimer;
  rg_timer heartbeatTimer;
  rg_ChaoJiBianJiKuang logBox;

 protected:
  void BindChildEvents() override;
  void CreateChildren() override;
  void AfterCreateChildren() override;

 private:
  // One reading of the visit's page; empty when it could not be read or has not begun to arrive
  // (the browser still shows an earlier document). A reading of the page sets pageBegun_.
  std::u16string ReadVisitPage();
  void Log(const std::u16string& line);
  void WaitPumping(int ms);
  uint64_t SinceVisitStart() const;
  bool Matches(const std::u16string& text, const std::u16string& list, bool icase, bool regex);

  std::unique_ptr<ReaderBrowser> browser_;
  std::unique_ptr<class MessageListener> listener_;
  ReaderHooks hooks_;
  EventBindingPtr binding_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);

  std::mutex visitCountLock_, pageLock_, userAgentLock_, busyLock_;
  std::u16string lastPageSource_;
  bool visitActive_ = false;
  bool visitDone_ = false;
  bool pageBegun_ = false;  // a reading of this visit showed its page
  std::u16string address_, requiredKeywords_, userAgent_, proxy_;
  double waitSeconds_ = 0;
  bool busy_ = false, pendingRead_ = false;
  int visitCount_ = 0;
  std::u16string secondRequiredKeywords_, excludedKeywords_, acceptAtOnceKeywords_;
  uint64_t visitStart_ = 0;
  int retry403_ = 0;
  std::vector<std::u16string> scripts_, scriptWaits_;
  bool ignoreCase_ = false, regularExpressions_ = false, showWindow_ = false;
  std::u16string pendingCommand_;
  int readinessTicks_ = 0;
  int readinessInterval_ = 0;
  std::u16string logText_;
  bool closed_ = false;
};

// The base user-data folder of the reader process (empty until a command names a folder).
std::u16string& ReaderBaseUserDataFolder();
