// The browser that the reader window drives, behind a small interface so that tests can put a
// fake in its place. Every operation on a browser that does not exist yet is skipped.
#pragma once

#include <functional>
#include <memory>
#include <string>

class WinControl;

// Start options, read when the browser is created.
struct ReaderBrowserOptions {
  std::u16string userDataFolder;  // empty: the default folder
  std::u16string userAgent;       // empty: the engine's own
  std::u16string proxy;           // empty: none
};

class ReaderBrowser {
 public:
  virtual ~ReaderBrowser() = default;
  // Keeps the address; navigates when the browser exists and the address is not empty, with
  // "http://" before an address without ':'.
  virtual void Navigate(const std::u16string& address) = 0;
  virtual void SetUserAgent(const std::u16string& userAgent) = 0;
  // Empty while the browser is not created yet.
  virtual std::u16string UserAgent() = 0;
  virtual std::u16string UserDataFolder() = 0;
  // The address of the current document.
  virtual std::u16string Source() = 0;
  // Runs the script in the current document and waits, dispatching messages, for its result as
  // JSON text ("null" for none; empty when it could not run).
  virtual std::u16string ExecuteScript(const std::u16string& script) = 0;
  virtual bool Exists() = 0;
  virtual void Stop() = 0;
  virtual void Reload() = 0;
  virtual void NavigateToString(const std::u16string& html) = 0;
  virtual void DeleteAllCookies() = 0;
  virtual void OpenTaskManager() = 0;
  // Creates the engine again with the kept options (BrowserRecreateEnvironment).
  virtual void RecreateEnvironment() = 0;
  // Destroys and creates the browser with new start options (RecreateBrowserBox).
  virtual void Recreate(const ReaderBrowserOptions& options) = 0;
  // Places the browser in the window's client area (after its window exists).
  virtual void Place(WinControl& window, int x, int y, int width, int height) = 0;
  // Shows or hides the browser with the reader window.
  virtual void SetShown(bool shown) = 0;

  // Events: navigation completed, a new document starts loading, the title changed.
  std::function<void()> navigationCompleted, contentLoading, titleChanged;
};

// The real browser over Qt WebEngine, from the engine module (reader/web_engine_module.h); null
// when the module cannot be opened.
std::unique_ptr<ReaderBrowser> NewWebEngineBrowser();
