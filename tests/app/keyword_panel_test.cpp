/*
 * Tests for the keyword collection panel, run against a loopback HTTP server that serves JSON
 * search pages and picture bodies. The fixture builds the panel, points it at that server and a
 * temporary save folder, and records each request, referer and message box. Tests change controls
 * and then call CaptureSettings, because settings.Get() only sees values after that call.
 * RunKeywordCollection starts a run and returns when it ends; QTimer callbacks fire during that
 * wait and can read the pool or press stop. A second call during a run stops it.
 */
#include "app/keyword_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "controls/control_state.h"
#include "controls/ui_helpers.h"
#include "foundation/config_store.h"
#include "platform/core/desktop.h"
#include "platform/core/text.h"
#include "runs/app_settings.h"
#include "runs/proxy_secret.h"
#include "support/fake_secret_store.h"
#include "support/http_server.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"
#include "views/folder_browse.h"
#include "views/super_list_box.h"

namespace fs = std::filesystem;

namespace {

// A picture body: a JPEG start, a zero byte and a tag that makes each picture differ.
std::string PictureBytes(const std::string& tag) {
  // The explicit length of 5 keeps the embedded zero byte, which a plain char pointer constructor
  // would treat as the end. The appended tag (the request path in this file) gives every picture
  // different bytes.
  return std::string("\xFF\xD8\xFF\xE0\0", 5) + tag;
}

struct Item {
  std::string title, address;
};

// Builds one search reply whose total is the item count. For two items it yields total 2 and a
// list of two objects with fixed size fields. Titles and addresses are pasted in unescaped, so
// they must hold no quote or backslash.
std::string SearchJson(const std::vector<Item>& items) {
  std::string json = "{\"total\":" + std::to_string(items.size()) + ",\"list\":[";
  for (size_t i = 0; i < items.size(); ++i) {
    // Puts a comma before every element except the first.
    if (i) json += ",";
    json += "{\"title\":\"" + items[i].title +
            "\",\"width\":\"640\",\"height\":\"480\",\"imgsize\":\"" +
            "12KB\",\"imgtype\":\"jpg\",\"img\":\"" + items[i].address + "\"}";
  }
  return json + "]}";
}

// One loopback server for the search interface ("/j?q=...") and the pictures ("/p/...").
class KeywordPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    QApplication::setQuitOnLastWindowClosed(false);
    server.server().Get("/j", [this](const httplib::Request& req, httplib::Response& res) {
      std::string keyword = req.get_param_value("q");
      // The panel sends an offset in sn, and dividing by 30 turns it into a page: sn=60 gives page
      // 2. A missing or non-numeric sn makes std::stoi throw inside the handler.
      int page = std::stoi(req.get_param_value("sn")) / 30;
      {
        // Server threads append here while the test thread reads the same vectors, so every write
        // goes through the lock.
        std::lock_guard<std::mutex> guard(lock);
        searches.push_back(req.target);
        searchReferers.push_back(req.get_header_value("Referer"));
      }
      res.set_content(searchPage(keyword, page), "application/json; charset=utf-8");
    });
    server.server().Get(R"(/p/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> guard(lock);
        // Stores the path and the referer in one string, separated by a space, so a check can see
        // both.
        pictureReferers.push_back(req.path + " " + req.get_header_value("Referer"));
      }
      picture(req, res);
    });
    // One request a connection: idle kept-alive connections would hold the server's threads.
    server.server().set_keep_alive_max_count(1);
    port = server.start();
    host = "http://127.0.0.1:" + std::to_string(port);
    // The handler calls picture when each request arrives, not when it is installed. Tests can
    // therefore swap in a slow or different body at any point before the run.
    picture = [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(PictureBytes(req.path), "image/jpeg");
    };
    // Replaced with a no-op before creation, so no title tip is shown while the panel is built.
    panel.showTitleTip = [](const std::u16string&) {};
    WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0);
    // Aims the panel's searches at the loopback server, so no request leaves the machine.
    panel.SetSearchHost(U(host));
    WinControlSetText(panel.saveDirectoryEdit, SaveDir());
    panel.CaptureSettings();
  }
  // Keeps the handler installed for the fixture's lifetime. Each box is recorded as caption|text
  // and answered with 1.
  ScopedMessageBoxHandler boxes{
      SetMessageBoxHandler,
      [this](const std::u16string& text, int, const std::u16string& caption, WindowHandle) {
        messages.push_back(caption + u"|" + text);
        return 1;
      }};

  // The same folder as SavePath, given as text for the edit box.
  std::u16string SaveDir() const { return dir.text() + u"/保存"; }
  fs::path SavePath() const { return dir.path() / "保存"; }
  std::string Address(const std::string& name) const { return host + "/p/" + name; }

  // Each of these helpers ends with CaptureSettings; without it, the settings a run reads would
  // still hold the old value.
  void Keywords(const std::u16string& text) {
    WinControlSetText(panel.keywordEdit, text);
    panel.CaptureSettings();
  }
  void Choose(rg_DorvaneZuGeKuang1& box, int index) {
    ComboSelectIndex(box, index);
    panel.CaptureSettings();
  }
  void Type(rg_DorvaneZuGeKuang1& box, const std::u16string& text) {
    ComboSetText(box, text);
    panel.CaptureSettings();
  }
  // Each row becomes its row data as decimal text, then its three cells. So row[0] is the state
  // number and row[1] is the status text.
  std::vector<std::vector<std::u16string>> Rows() {
    std::vector<std::vector<std::u16string>> rows;
    for (int r = 0; r < ListGetRowCount(panel.resultList); ++r)
      rows.push_back({DecimalText(ListGetRowData(panel.resultList, r)),
                      ListGetCell(panel.resultList, r, 0), ListGetCell(panel.resultList, r, 1),
                      ListGetCell(panel.resultList, r, 2)});
    return rows;
  }
  int RowsWith(const std::u16string& state, const std::u16string& status) {
    int n = 0;
    for (auto& row : Rows()) n += row[0] == state && row[1] == status;
    return n;
  }
  // Returns paths relative to root. A missing root yields an empty set instead of letting the
  // recursive iterator throw.
  std::set<std::string> FilesUnder(const fs::path& root) {
    std::set<std::string> files;
    if (!fs::exists(root)) return files;
    for (auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
    return files;
  }

  TempDir dir;
  LoopbackServer server;
  int port = 0;
  std::string host;
  std::mutex lock;
  std::vector<std::string> searches, searchReferers, pictureReferers;
  // By default every search returns an empty list, so a run finds nothing unless a test replaces
  // this.
  std::function<std::string(const std::string& keyword, int page)> searchPage =
      [](const std::string&, int) { return SearchJson({}); };
  std::function<void(const httplib::Request&, httplib::Response&)> picture;
  std::vector<std::u16string> messages;
  rg_GuanJianCiCaiJiJieMianLei panel;
};

// The picture limit of the main section reaches the run once the panel is created (the panel
// itself is built before the configuration is read).
TEST(KeywordPanelLimit, TakesThePictureLimitWhenCreated) {
  EnsureQtApp();
  // The endpoints are process-wide, so the destructor puts back the saved value even when an
  // expectation fails.
  struct RestoreEndpoints {
    AppEndpoints saved = CurrentAppEndpoints();
    ~RestoreEndpoints() { SetCurrentAppEndpoints(saved); }
  } restore;
  rg_GuanJianCiCaiJiJieMianLei panel;
  panel.showTitleTip = [](const std::u16string&) {};
  AppEndpoints endpoints = CurrentAppEndpoints();
  // 3 << 20 is 3145728 bytes, a value that differs from the default.
  endpoints.pictureLimit = int64_t{3} << 20;
  SetCurrentAppEndpoints(endpoints);
  // Before creation the panel still holds the default; the new limit is taken only at creation.
  EXPECT_EQ(panel.settings.Get().pictureLimit, kDefaultPictureLimit);
  WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0);
  EXPECT_EQ(panel.settings.Get().pictureLimit, int64_t{3} << 20);
}

TEST_F(KeywordPanelTest, FirstStartDefaults) {
  EXPECT_EQ(ComboGetText(panel.threadBox), u"10");
  EXPECT_EQ(ComboGetText(panel.namingBox), u"自动");
  EXPECT_EQ(ComboGetText(panel.countBox), u"全部");
  EXPECT_EQ(ButtonGetCaption(panel.startButton), u"开始采集");
  EXPECT_EQ(ListGetColumnCaption(panel.resultList, 1), u"图片地址");
  EXPECT_EQ(ListGetColumnCount(panel.resultList), 3);
}

// The run's reports become the list's rows, the button's caption, the title tip and the end
// message: while the second keyword's second page is asked for, one worker has saved the first
// page's three pictures and both show the progress text.
TEST_F(KeywordPanelTest, RunShowsRowsProgressCaptionTipAndTheEndMessage) {
  // Workers call showTitleTip off the UI thread, so lastTip and the two snapshots share this lock.
  std::mutex tipLock;
  std::u16string lastTip;
  panel.showTitleTip = [&](const std::u16string& text) {
    std::lock_guard<std::mutex> guard(tipLock);
    lastTip = text;
  };
  std::u16string captionSeen, tipSeen;
  // Every keyword gets pages 0 and 1 with three items each, then an empty page 2. The snapshot is
  // taken when the second keyword's page 1 is requested.
  searchPage = [&](const std::string& keyword, int page) {
    if (keyword == "人工智能" && page == 1) {
      std::lock_guard<std::mutex> guard(tipLock);
      captionSeen = ButtonGetCaption(panel.startButton);
      tipSeen = lastTip;
    }
    if (page >= 2) return SearchJson({});
    std::vector<Item> items;
    // Names are keyword byte length, page and index. The first keyword is 9 UTF-8 bytes, so the
    // first row's address ends in 9_0_0.jpg.
    for (int i = 0; i < 3; ++i)
      items.push_back({"t", Address(std::to_string(keyword.size()) + "_" + std::to_string(page) +
                                    "_" + std::to_string(i) + ".jpg")});
    return SearchJson(items);
  };
  Choose(panel.threadBox, 0);  // one worker
  Keywords(u"外星人|人工智能");
  panel.RunKeywordCollection();
  std::lock_guard<std::mutex> guard(tipLock);
  // At that moment the first keyword's 6 pictures and the second keyword's page-0 three make 9.
  // The final page brings the total to 12.
  EXPECT_EQ(captionSeen, u"(2:2) 《人工智能》第1页。已采集 9 张图片");
  EXPECT_EQ(tipSeen, u"(2:2) 《人工智能》第1页。已采集 9 张图片");
  EXPECT_EQ(lastTip, u"(2:2) 《人工智能》第2页。已采集 12 张图片");
  ASSERT_EQ(Rows().size(), 12u);
  EXPECT_EQ(RowsWith(u"0", u"正在采集.."), 0);
  EXPECT_EQ(Rows()[0][0], u"1");
  EXPECT_EQ(Rows()[0][2], U(Address("9_0_0.jpg")));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].starts_with(u"信息:|采集完成！用时 "));
  EXPECT_NE(messages[0].find(u"。已采集 12 张图片。"), std::u16string::npos);
  EXPECT_EQ(ButtonGetCaption(panel.startButton), u"开始采集");
  // The pool's target drops back to zero once the run is over.
  EXPECT_EQ(panel.run.Frame().Pool().TargetCount(), 0);
  // For a look at the panel after a run.
  ListFlushRedraws(panel.resultList);
  panel.Widget()->grab().save(QString::fromStdString(ShotPath("keyword_panel.png")));
}

// A thread count chosen during a run applies to the pool at once; one chosen while idle waits
// for the next run.
TEST_F(KeywordPanelTest, ThreadCountChosenDuringARunAppliesToThePool) {
  // Thirty items a page and a 100 ms picture delay keep the pool busy long enough to retarget it.
  searchPage = [this](const std::string&, int page) {
    std::vector<Item> items;
    for (int i = 0; i < 30; ++i) items.push_back({"t", Address(std::to_string(page * 30 + i))});
    return SearchJson(items);
  };
  picture = [](const httplib::Request& req, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    res.set_content(PictureBytes(req.path), "image/jpeg");
  };
  // Raising itemChosen takes the same path a user's choice would. Choose only captures settings.
  auto choose = [&](int index) {
    ComboSelectIndex(panel.threadBox, index);
    panel.threadBox.itemChosen.Raise(panel.threadBox);
  };
  Choose(panel.threadBox, 0);  // "1"
  Keywords(u"k");
  std::vector<int> targets;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // The timer fires inside RunKeywordCollection's wait and acts only once work is queued or
    // busy. Then it records the target after each change and stops the run.
    if (panel.run.Frame().Pool().QueuedAndBusyCount() == 0) return;  // not yet at work
    if (targets.empty()) {
      targets.push_back(panel.run.Frame().Pool().TargetCount());
      choose(10);  // "30"
      targets.push_back(panel.run.Frame().Pool().TargetCount());
      choose(2);  // "3"
      targets.push_back(panel.run.Frame().Pool().TargetCount());
      panel.RunKeywordCollection();  // stop
    }
  });
  watch.start(1);
  panel.RunKeywordCollection();
  watch.stop();
  EXPECT_EQ(targets, (std::vector<int>{1, 30, 3}));
  // An idle choice leaves the pool's target at zero but still updates the saved thread text.
  choose(4);  // "5" while idle
  EXPECT_EQ(panel.run.Frame().Pool().TargetCount(), 0);
  EXPECT_EQ(panel.settings.Get().threadText, u"5");
}

TEST_F(KeywordPanelTest, StopMidRunCountsDownAndDrains) {
  searchPage = [this](const std::string&, int page) {
    std::vector<Item> items;
    for (int i = 0; i < 30; ++i) items.push_back({"t", Address(std::to_string(page * 30 + i))});
    return SearchJson(items);
  };
  picture = [](const httplib::Request& req, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    res.set_content(PictureBytes(req.path), "image/jpeg");
  };
  // A stop ends the transfers at once; each task then waits in its last report until the watch
  // has seen the countdown (at most a minute, so that a failing test still ends), so that there is
  // one to see however the threads are scheduled.
  std::atomic<bool> clicked{false}, countdownSeen{false};
  const std::thread::id uiThread = std::this_thread::get_id();
  // Only worker-thread tips after the stop click block. They poll every 5 ms and give up after
  // 60000 ms.
  panel.showTitleTip = [&](const std::u16string&) {
    if (!clicked || std::this_thread::get_id() == uiThread) return;
    for (int waited = 0; !countdownSeen && waited < 60000; waited += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  Choose(panel.threadBox, 3);  // 4 workers
  Keywords(u"k");
  std::vector<std::u16string> captions;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    std::u16string caption = ButtonGetCaption(panel.startButton);
    if (captions.empty() || captions.back() != caption) captions.push_back(caption);
    if (caption.starts_with(u"剩余任务数(")) countdownSeen = true;
    // The second click comes once the pool is full, however slow the machine is.
    if (!clicked && panel.run.Frame().Pool().QueuedAndBusyCount() >= 4) {
      clicked = true;
      // This second call is the stop. The caption right after it is recorded, because the timer
      // might miss it.
      panel.RunKeywordCollection();
      captions.push_back(ButtonGetCaption(panel.startButton));
    }
  });
  watch.start(1);
  panel.RunKeywordCollection();
  watch.stop();
  // Stop comes while the first page's pictures are still loading, so a second page is never
  // requested.
  EXPECT_EQ(searches.size(), 1u);
  auto stopping = std::find(captions.begin(), captions.end(), u"正在停止");
  ASSERT_NE(stopping, captions.end());
  std::vector<int> countdown;
  // substr(6) skips the six-character prefix, leaving the remaining count to parse.
  for (auto it = stopping; it != captions.end(); ++it)
    if (it->starts_with(u"剩余任务数(")) countdown.push_back(DecimalTextToInt(it->substr(6)));
  ASSERT_FALSE(countdown.empty()) << ::testing::PrintToString(captions.size());
  // Checking the reversed range is sorted means the countdown never rises.
  EXPECT_TRUE(std::is_sorted(countdown.rbegin(), countdown.rend()));
  EXPECT_LE(countdown.front(), 5);              // never more than the workers plus one waiting task
  EXPECT_EQ(RowsWith(u"0", u"正在采集.."), 0);  // every queued task ran to its end
  EXPECT_EQ(ButtonGetCaption(panel.startButton), u"开始采集");
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_FALSE(panel.ControllerRunning());
  // After StopPools no worker thread is left started.
  panel.StopPools();
  EXPECT_EQ(panel.run.Frame().Pool().StartedCount(), 0);
}

TEST_F(KeywordPanelTest, DoubleClickOpensOnlyWebAddresses) {
  std::vector<std::u16string> opened;
  DesktopServices services;
  services.open = [&](const std::u16string& url) {
    opened.push_back(url);
    return true;
  };
  // Swaps in the recording services and puts back the installed ones at scope end.
  ScopedSetting desktop(SetDesktopServices, InstalledDesktopServices, services);
  for (const char16_t* address : {u"https://a.example/x.jpg", u"ftp://a.example/x",
                                  u"file:///etc/passwd", u"javascript://x", u""})
    AddResultRow(panel.resultList, u"s", 1, address, u"t");
  for (int row = 0; row < 6; ++row) OpenResultRowAddress(panel.resultList, row);
  InstallUiHooks();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].find(u"a.example/x.jpg"), std::u16string::npos);
}

}  // namespace

namespace {

TEST_F(KeywordPanelTest, ProxyPasswordGoesToTheKeyringNotTheFileAndShowsMasked) {
  FakeSecretStore store;
  ScopedSecretStore installed(store);
  rg_DorvaneMFCZuJianPeiZhiLei config;
  SetGlobalControlConfig(&config);
  // The proxy text is address, user and password separated by commas; only the password is treated
  // as secret.
  Type(panel.proxyBox, u"10.0.0.1:8080,user,s3cret");
  // Writes the panel's section into the global config, which is then rendered to text.
  panel.SyncKeywordSettings(1, 0);
  std::u16string text;
  ConfigToText(config, text);
  EXPECT_EQ(text.find(u"s3cret"), std::u16string::npos);
  EXPECT_NE(text.find(u"10.0.0.1:8080,user"), std::u16string::npos);
  // The password is kept under the section name plus the proxy key in the store, not in the file
  // text.
  EXPECT_EQ(store.secrets[u"关键词采集/代理"], u"s3cret");
  EXPECT_EQ(ComboGetText(panel.proxyBox), u"10.0.0.1:8080,user,******");
  EXPECT_EQ(panel.settings.Get().proxy, u"10.0.0.1:8080,user,s3cret");

  rg_GuanJianCiCaiJiJieMianLei second;
  WinControlCreate(second, nullptr, 0, 0, 1246, 680, 0);  // loads the section on creation
  EXPECT_EQ(ComboGetText(second.proxyBox), u"10.0.0.1:8080,user,******");
  EXPECT_EQ(second.settings.Get().proxy, u"10.0.0.1:8080,user,s3cret");
  // Typing over the mask keeps the known password; a new one replaces it.
  ComboSetText(second.proxyBox, u"10.0.0.2:3128,user,******");
  second.CaptureSettings();
  EXPECT_EQ(second.settings.Get().proxy, u"10.0.0.2:3128,user,s3cret");
  // The config is a local, so the global pointer is cleared before it goes out of scope.
  SetGlobalControlConfig(nullptr);
}

}  // namespace

namespace {

TEST_F(KeywordPanelTest, FolderButtonTakesTheChosenFolderAndKeepsThePathOnCancel) {
  std::u16string answer = u"/chosen/";
  std::u16string askedTitle, askedPath;
  ScopedHook browse(SetBrowseForFolderHandler,
                    [&](const std::u16string& title, const std::u16string& path) {
                      askedTitle = title;
                      askedPath = path;
                      // An empty answer hands back the starting path, as a cancelled browse window
                      // does.
                      return answer.empty() ? path : answer;
                    });
  panel.folderButton.clicked.Raise(panel.folderButton, 0);
  EXPECT_EQ(askedTitle, u"选择自动保存到的文件夹");
  EXPECT_EQ(askedPath, SaveDir());
  EXPECT_EQ(panel.settings.Get().saveDirectory, u"/chosen/");
  answer.clear();  // cancelled: the window gives the default back
  panel.folderButton.clicked.Raise(panel.folderButton, 0);
  // After the cancel, the edit still shows the folder chosen before.
  EXPECT_EQ(WinControlGetText(panel.saveDirectoryEdit), u"/chosen/");
}

}  // namespace
