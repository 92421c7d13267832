#include "app/keyword_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "app/picture_rules.h"
#include "app/proxy_secret.h"
#include "controls/control_state.h"
#include "controls/ui_helpers.h"
#include "foundation/config_store.h"
#include "platform/desktop.h"
#include "platform/text.h"
#include "support/http_server.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "views/folder_browse.h"
#include "views/super_list_box.h"

namespace fs = std::filesystem;

namespace {

// A picture body: a JPEG start, a zero byte and a tag that makes each picture differ.
std::string PictureBytes(const std::string& tag) {
  return std::string("\xFF\xD8\xFF\xE0\0", 5) + tag;
}

struct Item {
  std::string title, address;
};

std::string SearchJson(const std::vector<Item>& items) {
  std::string json = "{\"total\":" + std::to_string(items.size()) + ",\"list\":[";
  for (size_t i = 0; i < items.size(); ++i) {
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
      int page = std::stoi(req.get_param_value("sn")) / 30;
      {
        std::lock_guard<std::mutex> guard(lock);
        searches.push_back(req.target);
        searchReferers.push_back(req.get_header_value("Referer"));
      }
      res.set_content(searchPage(keyword, page), "application/json; charset=utf-8");
    });
    server.server().Get(R"(/p/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> guard(lock);
        pictureReferers.push_back(req.path + " " + req.get_header_value("Referer"));
      }
      picture(req, res);
    });
    // One request a connection: idle kept-alive connections would hold the server's threads.
    server.server().set_keep_alive_max_count(1);
    port = server.start();
    host = "http://127.0.0.1:" + std::to_string(port);
    picture = [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(PictureBytes(req.path), "image/jpeg");
    };
    SetMessageBoxHandler(
        [this](const std::u16string& text, int, const std::u16string& caption, WindowHandle) {
          messages.push_back(caption + u"|" + text);
          return 1;
        });
    panel.showTitleTip = [](const std::u16string&) {};
    WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0);
    panel.SetSearchHost(U(host));
    WinControlSetText(panel.saveDirectoryEdit, SaveDir());
    panel.CaptureSettings();
  }
  void TearDown() override { SetMessageBoxHandler(nullptr); }

  std::u16string SaveDir() const { return dir.text() + u"/保存"; }
  fs::path SavePath() const { return dir.path() / "保存"; }
  std::string Address(const std::string& name) const { return host + "/p/" + name; }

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
  std::function<std::string(const std::string& keyword, int page)> searchPage =
      [](const std::string&, int) { return SearchJson({}); };
  std::function<void(const httplib::Request&, httplib::Response&)> picture;
  std::vector<std::u16string> messages;
  rg_GuanJianCiCaiJiJieMianLei panel;
};

TEST(KeywordSearchAddress, TypeColourAndSizeChooseTheQuery) {
  struct Case {
    int type, colour;
    const char16_t* colourItem;
    int size;
    int page;
    const char16_t* tail;
  } cases[] = {
      {0, 0, u"默认", 0, 0, u"&inact=0&t=0&sn=0&pn=30"},
      {1, 0, u"默认", 0, 1, u"&inact=0&t=d&sn=30&pn=30"},
      {2, 12, u"黑白(bandw)", 4, 49, u"&inact=0&t=s&sn=1470&pn=30&color=bandw&zoom=4"},
      {-1, 1, u"红(red)", 1, 0, u"&inact=0&t=0&sn=0&pn=30&color=red&zoom=1"},
  };
  for (const Case& c : cases) {
    KeywordSettings s;
    s.searchHost = u"https://images.example/";
    s.typeIndex = c.type;
    s.colourIndex = c.colour;
    s.colourItem = c.colourItem;
    s.sizeIndex = c.size;
    EXPECT_EQ(BuildImageSearchUrl(s, u"人工 智能&", c.page),
              u"https://images.example/j?q=%E4%BA%BA%E5%B7%A5%20%E6%99%BA%E8%83%BD%26" +
                  std::u16string(c.tail));
  }
  EXPECT_EQ(SearchRequestProxy(u"代理IP:端口,用户,密码"), u"");
  EXPECT_EQ(SearchRequestProxy(u"无"), u"");
  EXPECT_EQ(SearchRequestProxy(u"1.2.3.4:80,u,p"), u"1.2.3.4:80,u,p");
  EXPECT_EQ(SplitKeywordList(u" 外星人 |\r\n\r\n人工智能|　"),
            (std::vector<std::u16string>{u"外星人", u"人工智能"}));
}

TEST(KeywordSearchAddress, PictureTestAndEscapes) {
  EXPECT_TRUE(IsPictureBody(ByteBuffer{0xFF, 0xD8, 0, '<', '/', 'a'}));
  EXPECT_TRUE(IsPictureBody(ByteBuffer{'<', 's', 'v', 'g', '>', '<', '/', 'S', 'V', 'G', '>'}));
  EXPECT_FALSE(IsPictureBody(ByteBuffer{'<', 'p', '>', '<', '/', 'p', '>'}));
  EXPECT_FALSE(IsPictureBody(ByteBuffer{}));
  std::u16string text = u"\\u4e91%u4E91\\u12%x";
  DecodeUnicodeEscapes(text);
  EXPECT_EQ(text, u"云云\\u12%x");
}

TEST_F(KeywordPanelTest, FirstStartDefaults) {
  EXPECT_EQ(ComboGetText(panel.threadBox), u"10");
  EXPECT_EQ(ComboGetText(panel.namingBox), u"自动");
  EXPECT_EQ(ComboGetText(panel.countBox), u"全部");
  EXPECT_EQ(ButtonGetCaption(panel.startButton), u"开始采集");
  EXPECT_EQ(ListGetColumnCaption(panel.resultList, 1), u"图片地址");
  EXPECT_EQ(ListGetColumnCount(panel.resultList), 3);
}

TEST_F(KeywordPanelTest, RunPagesUntilAnEmptyListAndSavesEveryPicture) {
  searchPage = [this](const std::string& keyword, int page) {
    if (page >= 2) return SearchJson({});
    std::vector<Item> items;
    for (int i = 0; i < 3; ++i) {
      std::string name = std::to_string(keyword.size()) + "_" + std::to_string(page) + "_" +
                         std::to_string(i) + ".jpg";
      items.push_back({"t<b>i</b>tle &amp; \\u4e91", Address(name)});
    }
    return SearchJson(items);
  };
  Keywords(u"外星人|人工智能");
  panel.RunKeywordCollection();
  ASSERT_EQ(searches.size(), 6u);
  EXPECT_EQ(searches[0], "/j?q=%E5%A4%96%E6%98%9F%E4%BA%BA&inact=0&t=0&sn=0&pn=30");
  EXPECT_NE(searches[1].find("&sn=30&"), std::string::npos);
  EXPECT_NE(searches[2].find("&sn=60&"), std::string::npos);
  EXPECT_EQ(searchReferers[0], host + "/");
  EXPECT_EQ(FilesUnder(SavePath() / "外星人").size(), 6u);
  EXPECT_EQ(FilesUnder(SavePath() / "人工智能").size(), 6u);
  EXPECT_EQ(RowsWith(u"1", u"正在采集.."), 0);
  ASSERT_EQ(Rows().size(), 12u);
  EXPECT_EQ(Rows()[0][3], u"title & 云");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].starts_with(u"信息:|采集完成！用时 "));
  EXPECT_NE(messages[0].find(u"。已采集 12 张图片。\r\n\r\n右击保存目录"), std::u16string::npos);
  EXPECT_EQ(ButtonGetCaption(panel.startButton), u"开始采集");
  EXPECT_EQ(panel.keywordRun.Pool().TargetCount(), 0);
  // For a look at the panel after a run.
  ListFlushRedraws(panel.resultList);
  fs::create_directories("/tmp/shots");
  panel.Widget()->grab().save("/tmp/shots/keyword_panel.png");
}

TEST_F(KeywordPanelTest, AddressOnlyFilesAfterFiftyPagesByteForByte) {
  searchPage = [this](const std::string&, int page) {
    return SearchJson({{"T" + std::to_string(page), Address(std::to_string(page) + ".jpg")}});
  };
  Keywords(u"a/b");
  Type(panel.templateBox, u"#标题#、#地址#、#宽#、#高#、#大小#、#类型#");
  panel.RunKeywordCollection();
  ASSERT_EQ(searches.size(), 50u);
  EXPECT_NE(searches.back().find("&sn=1470&"), std::string::npos);
  std::string expected = "\xEF\xBB\xBF";
  for (int page = 0; page < 50; ++page)
    expected += "T" + std::to_string(page) + "、" + Address(std::to_string(page) + ".jpg") +
                "、640、480、12KB、jpg\r\n";
  // The "/" of the keyword cannot be part of a file name: it is made valid, not a sub-folder.
  auto files = FilesUnder(SavePath());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(dir.read("保存/" + *files.begin()), expected);
  EXPECT_EQ(files.begin()->find('/'), std::string::npos);
  EXPECT_EQ(Rows().size(), 50u);
  EXPECT_EQ(pictureReferers.size(), 0u);  // nothing downloaded
}

TEST_F(KeywordPanelTest, UncreatableAddressFileIsAFailureNotSaved) {
  searchPage = [this](const std::string&, int page) {
    return page ? SearchJson({}) : SearchJson({{"T", Address("1.jpg")}});
  };
  dir.write("file", "x");
  WinControlSetText(panel.saveDirectoryEdit, dir.text() + u"/file/sub");
  Type(panel.templateBox, u"#地址#");
  Keywords(u"k");
  panel.RunKeywordCollection();
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Rows()[0][0], u"2");
  EXPECT_TRUE(Rows()[0][1].starts_with(u"保存失败！"));
  EXPECT_NE(messages.at(0).find(u"已采集 0 张图片"), std::u16string::npos);
}

TEST_F(KeywordPanelTest, CountLimitInBothModes) {
  searchPage = [this](const std::string& keyword, int page) {
    std::vector<Item> items;
    for (int i = 0; i < 30; ++i)
      items.push_back({"t", Address(keyword + std::to_string(page * 30 + i) + ".png")});
    return SearchJson(items);
  };
  Keywords(u"x|y");
  Type(panel.countBox, u"10");
  panel.RunKeywordCollection();
  EXPECT_EQ(FilesUnder(SavePath() / "x").size(), 10u);
  EXPECT_EQ(FilesUnder(SavePath() / "y").size(), 10u);
  EXPECT_EQ(searches.size(), 2u);  // one page a keyword
  for (auto& row : Rows()) {
    if (row[1].find(u"采集数量达成") != std::u16string::npos) {
      EXPECT_TRUE(row[1] == u"《x》采集数量达成！" || row[1] == u"《y》采集数量达成！");
    }
  }
  EXPECT_NE(messages.at(0).find(u"已采集 20 张图片"), std::u16string::npos);

  Type(panel.templateBox, u"#地址#");
  panel.RunKeywordCollection();
  EXPECT_EQ(Rows().size(), 20u);
  std::string text = dir.read("保存/x.txt");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10);
}

TEST_F(KeywordPanelTest, DuplicatesRetriesWithRefererSvgAndFailures) {
  searchPage = [this](const std::string&, int page) {
    if (page) return SearchJson({});
    return SearchJson({{"a", Address("same1.jpg")},
                       {"b", Address("same2.jpg")},
                       {"c", Address("second.jpg")},
                       {"d", Address("page.jpg")},
                       {"e", Address("icon.SVG")}});
  };
  picture = [this](const httplib::Request& req, httplib::Response& res) {
    if (req.path.starts_with("/p/same")) return res.set_content(PictureBytes("same"), "image/png");
    if (req.path == "/p/icon.SVG")
      return res.set_content("<svg xmlns='http://www.w3.org/2000/svg'></svg>", "text/plain");
    bool referred = req.get_header_value("Referer") == host + "/?src=tab_web";
    if (req.path == "/p/second.jpg" && referred)
      return res.set_content(PictureBytes("second"), "image/gif");
    res.set_content("<html><body>no</body></html>", "text/html");
  };
  Choose(panel.namingBox, 0);
  Choose(panel.threadBox, 0);  // one worker: "same1" comes before "same2"
  Keywords(u"k");
  panel.RunKeywordCollection();
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0][1], u"same1.jpg");
  EXPECT_EQ(rows[1][0] + rows[1][1], u"2图片重复！");
  EXPECT_EQ(rows[2][1], u"second.jpg");
  EXPECT_EQ(rows[3][0] + rows[3][1], u"2下载失败！");
  EXPECT_EQ(rows[4][1], u"icon.svg");
  EXPECT_EQ(FilesUnder(SavePath() / "k"),
            (std::set<std::string>{"same1.jpg", "second.jpg", "icon.svg"}));
  // The next run forgets the hashes: the same picture is saved again.
  panel.RunKeywordCollection();
  EXPECT_EQ(Rows()[0][1], u"same1_1.jpg");
}

TEST_F(KeywordPanelTest, NamingModesAndFreeNames) {
  searchPage = [this](const std::string&, int page) {
    if (page) return SearchJson({});
    return SearchJson({{"云", Address("a/x.jpg")}, {"云", Address("b/x.jpg?v=1")}});
  };
  Choose(panel.threadBox, 0);
  Keywords(u"k");
  struct Case {
    int mode;
    std::set<std::string> files;
  } cases[] = {
      {2, {"k/云.jpg", "k/云_1.jpg"}},
      {0, {"k/x.jpg", "k/x@v=1.jpg"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(SavePath());
    Choose(panel.namingBox, c.mode);
    panel.RunKeywordCollection();
    auto files = FilesUnder(SavePath());
    EXPECT_EQ(files.size(), 2u) << c.mode;
    EXPECT_EQ(files, c.files) << c.mode;
  }
  // "自动": the CRC-32 name; the same picture in the next run is written over.
  fs::remove_all(SavePath());
  Choose(panel.namingBox, 3);
  panel.RunKeywordCollection();
  panel.RunKeywordCollection();
  EXPECT_EQ(FilesUnder(SavePath()).size(), 2u);
}

TEST_F(KeywordPanelTest, HostileTitlesAndAddressesStayInsideTheSaveFolder) {
  searchPage = [this](const std::string&, int page) {
    if (page) return SearchJson({});
    return SearchJson({{"../../逃||../x||y", Address("1.jpg")},
                       {"&#124;&#124;..&#47;..&#47;z", Address("2.jpg")},
                       {"t", host + "/p/%2E%2E/%2E%2E/3.jpg"},
                       {"t", host + "/p/./a/../../4.jpg"}});
  };
  for (int mode : {1, 2}) {
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    Choose(panel.namingBox, mode);
    Keywords(u"..");
    panel.RunKeywordCollection();
    for (auto& file : FilesUnder(dir.path()))
      EXPECT_TRUE(file.starts_with("保存/")) << mode << " " << file;
    EXPECT_GE(FilesUnder(SavePath()).size(), 3u) << mode;
  }
}

TEST_F(KeywordPanelTest, StopMidRunCountsDownAndDrains) {
  searchPage = [this](const std::string&, int page) {
    std::vector<Item> items;
    for (int i = 0; i < 30; ++i) items.push_back({"t", Address(std::to_string(page * 30 + i))});
    return SearchJson(items);
  };
  // Slow pictures keep each countdown caption up long enough for the 1 ms watch to see it
  // before a finishing worker writes its own count over it, even on a loaded machine.
  picture = [](const httplib::Request& req, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    res.set_content(PictureBytes(req.path), "image/jpeg");
  };
  Choose(panel.threadBox, 3);  // 4 workers
  Keywords(u"k");
  std::vector<std::u16string> captions;
  QTimer watch;
  bool clicked = false;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    std::u16string caption = ButtonGetCaption(panel.startButton);
    if (captions.empty() || captions.back() != caption) captions.push_back(caption);
    // The second click comes once the pool is full, however slow the machine is.
    if (!clicked && panel.keywordRun.Pool().QueuedAndBusyCount() >= 4) {
      clicked = true;
      panel.RunKeywordCollection();
      captions.push_back(ButtonGetCaption(panel.startButton));
    }
  });
  watch.start(1);
  panel.RunKeywordCollection();
  watch.stop();
  EXPECT_EQ(searches.size(), 1u);
  auto stopping = std::find(captions.begin(), captions.end(), u"正在停止");
  ASSERT_NE(stopping, captions.end());
  std::vector<int> countdown;
  for (auto it = stopping; it != captions.end(); ++it)
    if (it->starts_with(u"剩余任务数(")) countdown.push_back(DecimalTextToInt(it->substr(6)));
  ASSERT_FALSE(countdown.empty()) << ::testing::PrintToString(captions.size());
  EXPECT_TRUE(std::is_sorted(countdown.rbegin(), countdown.rend()));
  EXPECT_LE(countdown.front(), 5);              // never more than the workers plus one waiting task
  EXPECT_EQ(RowsWith(u"0", u"正在采集.."), 0);  // every queued task ran to its end
  EXPECT_EQ(ButtonGetCaption(panel.startButton), u"开始采集");
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_FALSE(panel.ControllerRunning());
  panel.StopPools();
  EXPECT_EQ(panel.keywordRun.Pool().StartedCount(), 0);
}

TEST_F(KeywordPanelTest, VerificationPageGivesTheHint) {
  searchPage = [](const std::string&, int) {
    return std::string("<html>请输入以下验证码，即可继续访问</html>");
  };
  Keywords(u"k");
  panel.RunKeywordCollection();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(u"已采集 0 张图片。\r\n\r\n(因为搜索引擎出现验证了无法采集"),
            std::u16string::npos);
}

TEST_F(KeywordPanelTest, DoubleClickOpensOnlyWebAddresses) {
  std::vector<std::u16string> opened;
  DesktopServices services;
  services.open = [&](const std::u16string& url) {
    opened.push_back(url);
    return true;
  };
  SetDesktopServices(services);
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

class FakeSecretStore : public SecretStore {
 public:
  std::u16string ReadSecret(const std::u16string& key) override { return secrets[key]; }
  bool WriteSecret(const std::u16string& key, const std::u16string& value) override {
    secrets[key] = value;
    return true;
  }
  std::map<std::u16string, std::u16string> secrets;
};

TEST_F(KeywordPanelTest, ProxyPasswordGoesToTheKeyringNotTheFileAndShowsMasked) {
  FakeSecretStore store;
  SetSecretStore(&store);
  rg_DorvaneMFCZuJianPeiZhiLei config;
  SetGlobalControlConfig(&config);
  Type(panel.proxyBox, u"10.0.0.1:8080,user,s3cret");
  panel.SyncKeywordSettings(1, 0);
  std::u16string text;
  ConfigToText(config, text);
  EXPECT_EQ(text.find(u"s3cret"), std::u16string::npos);
  EXPECT_NE(text.find(u"10.0.0.1:8080,user"), std::u16string::npos);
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
  SetGlobalControlConfig(nullptr);
  SetSecretStore(nullptr);
}

}  // namespace

namespace {

TEST_F(KeywordPanelTest, FolderButtonTakesTheChosenFolderAndKeepsThePathOnCancel) {
  std::u16string answer = u"/chosen/";
  std::u16string askedTitle, askedPath;
  SetBrowseForFolderHandler([&](const std::u16string& title, const std::u16string& path) {
    askedTitle = title;
    askedPath = path;
    return answer.empty() ? path : answer;
  });
  panel.folderButton.clicked.Raise(panel.folderButton, 0);
  EXPECT_EQ(askedTitle, u"选择自动保存到的文件夹");
  EXPECT_EQ(askedPath, SaveDir());
  EXPECT_EQ(panel.settings.Get().saveDirectory, u"/chosen/");
  answer.clear();  // cancelled: the window gives the default back
  panel.folderButton.clicked.Raise(panel.folderButton, 0);
  EXPECT_EQ(WinControlGetText(panel.saveDirectoryEdit), u"/chosen/");
  SetBrowseForFolderHandler(nullptr);
}

}  // namespace
