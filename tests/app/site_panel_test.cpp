// Whole-site collections against a loopback site started by each test: depth, link rules, the
// size and title filters, address-only files, limits and the browser mode.
#include "app/site_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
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
#include "foundation/config_store.h"
#include "foundation/file_helpers.h"
#include "platform/core/desktop.h"
#include "platform/core/text.h"
#include "reader/message_channel.h"
#include "reader/reader_client.h"
#include "reader/reader_protocol.h"
#include "reader/web_engine_module.h"
#include "support/fake_secret_store.h"
#include "support/http_server.h"
#include "support/qt_app.h"
#include "support/reader_process.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"
#include "views/super_list_box.h"

namespace fs = std::filesystem;

namespace {

// Runs its action when the scope ends, however the test leaves it: process-wide hooks go back.
class ScopedRestore {
 public:
  explicit ScopedRestore(std::function<void()> restore) : restore_(std::move(restore)) {}
  ~ScopedRestore() { restore_(); }
  ScopedRestore(const ScopedRestore&) = delete;
  ScopedRestore& operator=(const ScopedRestore&) = delete;

 private:
  std::function<void()> restore_;
};

// A picture body: a JPEG start, a zero byte and a tag that makes each picture differ.
std::string PictureBytes(const std::string& tag) {
  return std::string("\xFF\xD8\xFF\xE0\0", 5) + tag;
}

std::vector<std::string> Sorted(std::vector<std::string> list) {
  std::sort(list.begin(), list.end());
  return list;
}

uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string BigEndian(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::string PngChunk(const std::string& type, const std::string& data) {
  return BigEndian(static_cast<uint32_t>(data.size())) + type + data +
         BigEndian(Crc32(type + data));
}

// A PNG whose header states width x height; its pixel data is no real image (only the header is
// read), and the tag after its end makes each picture's bytes differ.
std::string PngOfSize(uint32_t width, uint32_t height, const std::string& tag) {
  std::string ihdr = BigEndian(width) + BigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", ihdr) +
         PngChunk("IDAT", std::string("\x78\x9C\x03\x00\x00\x00\x00\x01", 8)) +
         PngChunk("IEND", "") + tag;
}

// An HTTP server on 127.0.0.1 at a port of its own (the "other host" of the tests: a host is
// compared with its port) that logs every request.
class OtherHostServer {
 public:
  OtherHostServer() {
    server_.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> guard(lock_);
      requests_.push_back(req.path);
      res.set_content("<a href='/more.html'>m</a>", "text/html");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ > 0) thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (port_ > 0 && !server_.is_running()) std::this_thread::yield();
  }
  ~OtherHostServer() {
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }
  int port() const { return port_; }
  size_t requestCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_.size();
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::string> requests_;
  int port_ = 0;
};

class SitePanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    QApplication::setQuitOnLastWindowClosed(false);
    server.server().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::function<void(const httplib::Request&, httplib::Response&)> picture;
      std::string page;
      bool isPage = false;
      {
        std::lock_guard<std::mutex> guard(lock);
        requests.push_back(req.target);
        auto found = pages.find(req.path);
        if (found != pages.end()) {
          isPage = true;
          page = found->second;
        }
        picture = pictureHandler;
      }
      if (isPage) return res.set_content(page, "text/html; charset=utf-8");
      if (req.path.starts_with("/img/")) return picture(req, res);
      res.status = 404;
    });
    server.server().set_keep_alive_max_count(1);
    port = server.start();
    host = "http://127.0.0.1:" + std::to_string(port);
    pictureHandler = [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(PictureBytes(req.path), "image/jpeg");
    };
    SetMessageBoxHandler(
        [this](const std::u16string& text, int, const std::u16string& caption, WindowHandle) {
          messages.push_back(caption + u"|" + text);
          return 1;
        });
    panel.showTitleTip = [this](const std::u16string& text) {
      std::lock_guard<std::mutex> guard(lock);
      titleTips.push_back(text);
    };
    WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0);
    WinControlSetText(panel.saveDirectoryEdit, SaveDir());
    panel.CaptureSettings();
  }
  void TearDown() override { SetMessageBoxHandler(nullptr); }

  void Page(const std::string& path, const std::string& html) {
    std::lock_guard<std::mutex> guard(lock);
    pages[path] = html;
  }
  std::u16string SaveDir() const { return dir.text() + u"/保存"; }
  fs::path SavePath() const { return dir.path() / "保存"; }
  std::string Url(const std::string& path) const { return host + path; }
  // The folder of a start address's pictures, as the run names it.
  fs::path FolderOf(const std::string& start) const {
    return SavePath() / TextToUtf8(ValidFileNameCopy(U(start), 0));
  }

  void Start(const std::string& addresses) {
    WinControlSetText(panel.addressEdit, U(addresses));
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
  void Run() {
    {
      std::lock_guard<std::mutex> guard(lock);
      requests.clear();
    }
    messages.clear();
    panel.RunSiteCollection();
  }
  // Requests of pages (every target that is not a picture), sorted: the next pages of a layer
  // are read side by side.
  std::vector<std::string> PageRequests() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> out;
    for (auto& r : requests)
      if (!r.starts_with("/img/")) out.push_back(r);
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> PictureRequests() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> out;
    for (auto& r : requests)
      if (r.starts_with("/img/")) out.push_back(r);
    return out;
  }
  std::vector<std::vector<std::u16string>> Rows() {
    std::vector<std::vector<std::u16string>> rows;
    for (int r = 0; r < ListGetRowCount(panel.resultList); ++r)
      rows.push_back({DecimalText(ListGetRowData(panel.resultList, r)),
                      ListGetCell(panel.resultList, r, 0), ListGetCell(panel.resultList, r, 1),
                      ListGetCell(panel.resultList, r, 2)});
    return rows;
  }
  // The status cell of the row of a picture address.
  std::u16string StatusOf(const std::string& address) {
    for (auto& row : Rows())
      if (row[2] == U(address)) return row[0] + u" " + row[1];
    return u"(no row)";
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
  std::map<std::string, std::string> pages;
  std::vector<std::string> requests;
  std::vector<std::u16string> titleTips;
  std::function<void(const httplib::Request&, httplib::Response&)> pictureHandler;
  std::vector<std::u16string> messages;
  rg_ZhengZhanCaiJiJieMianLei panel;
};

TEST_F(SitePanelTest, DefaultsOfAFirstStart) {
  EXPECT_EQ(ComboGetText(panel.namingBox), u"自动");
  EXPECT_EQ(ComboGetText(panel.threadBox), u"10");
  EXPECT_EQ(ComboGetText(panel.sizeBox), u"默认");
  EXPECT_EQ(ComboGetText(panel.depthBox), u"1层");
  EXPECT_EQ(ComboGetText(panel.subLayerBox), u"域名");
  EXPECT_EQ(ComboGetText(panel.browserBox), u"无");
  EXPECT_EQ(ComboGetText(panel.countBox), u"全部");
  EXPECT_EQ(ComboGetText(panel.proxyBox), u"无");
  EXPECT_EQ(ComboGetText(panel.templateBox), u"无");
  EXPECT_EQ(ButtonGetCaption(panel.startButton), u"开始采集");
  EXPECT_EQ(ListGetColumnCount(panel.resultList), 3);
  rg_ZhengZhanCaiJiJieMianLei fresh;
  WinControlCreate(fresh, nullptr, 0, 0, 1246, 680, 0);
  EXPECT_EQ(WinControlGetText(fresh.saveDirectoryEdit), ProgramDirectory() + u"整站采集图片");
}

// Every item of "层次" gives the depth it names, the last one included, through the settings the
// panel captures; an index beyond the items (or none) gives no depth.
TEST_F(SitePanelTest, EveryDepthItemGivesItsDepth) {
  const struct {
    int index;
    const char16_t* item;
    int depth;
  } cases[] = {
      {0, u"1层", 1}, {1, u"2层", 2}, {2, u"3层", 3}, {3, u"4层", 4},
      {4, u"5层", 5}, {5, u"6层", 6}, {6, u"7层", 7}, {7, u"8层", 8},
      {8, u"9层", 9}, {9, u"", 0},    {-1, u"", 0},
  };
  EXPECT_EQ(panel.depthBox.Items().size(), 9u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(ComboGetItemText(panel.depthBox, c.index), c.item);
    if (c.depth > 0) {
      Choose(panel.depthBox, c.index);
      EXPECT_EQ(panel.settings.Get().depthIndex, c.index);
    }
    EXPECT_EQ(CrawlDepth(c.index), c.depth);
  }
}

TEST_F(SitePanelTest, DepthDecidesWhichPagesAreRead) {
  Page("/index.html",
       "<a href='a.html'>a</a><a href='/b.html'>b</a><a href='a.html#part'>a again</a>"
       "<img src='/img/0.png'>");
  Page("/a.html",
       "<a href='c.html'>c</a><a href='index.html'>i</a><img src='/img/1.png'>"
       "<img src='/img/0.png'>");
  Page("/b.html", "<a href='c.html#x'>c</a><img src='/img/2.png'>");
  Page("/c.html", "<a href='d.html'>d</a><img src='/img/3.png'>");
  Page("/d.html", "<img src='/img/4.png'>");
  Start(Url("/index.html"));
  Choose(panel.threadBox, 0);
  struct Case {
    const char* name;
    int depthIndex;
    std::vector<std::string> pages;
    size_t files;
  } cases[] = {
      {"one layer", 0, {"/index.html"}, 1},
      {"two layers, a fragment link read once", 1, {"/index.html", "/a.html", "/b.html"}, 3},
      {"three layers", 2, {"/index.html", "/a.html", "/b.html", "/c.html"}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(SavePath());
    Choose(panel.depthBox, c.depthIndex);
    Run();
    EXPECT_EQ(PageRequests(), Sorted(c.pages));
    EXPECT_EQ(FilesUnder(FolderOf(Url("/index.html"))).size(), c.files);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(u"已采集 " + DecimalText(int(c.files)) + u" 张图片。"),
              std::u16string::npos);
  }
  // The address-only progress of a page: its counters and layer on the button, the start
  // address only in the title.
  EXPECT_EQ(ButtonGetCaption(panel.startButton), u"开始采集");
  EXPECT_EQ(titleTips.back().find(u"(1:1) 《" + U(Url("/index.html")) + u"》第"), 0u);
}

TEST_F(SitePanelTest, OtherHostsAndLocalFilesAreNeverVisitedUnderTheDomainRule) {
  OtherHostServer other;
  ASSERT_GT(other.port(), 0) << "no second loopback port";
  const std::string otherPage = "http://127.0.0.1:" + std::to_string(other.port()) + "/x.html";
  dir.write("local.html", "<img src='" + Url("/img/local.png") + "'>");
  Page("/index.html", "<a href='" + otherPage + "'>o</a><a href='https://127.0.0.1:" +
                          std::to_string(port) + "/s.html'>s</a><a href='file://" +
                          dir.path().string() + "/local.html?u=" + Url("/index.html") +
                          "'>f</a><a href='javascript:go()'>j</a><a href='p.html'>p</a>");
  Page("/p.html", "<img src='/img/p.png'>");
  Start(Url("/index.html"));
  Choose(panel.depthBox, 2);
  Run();
  EXPECT_EQ(PageRequests(), (std::vector<std::string>{"/index.html", "/p.html"}));
  EXPECT_EQ(PictureRequests(), (std::vector<std::string>{"/img/p.png"}));
  EXPECT_EQ(other.requestCount(), 0u);

  // With no sub-layer rule the other host is read, but never a local file.
  ComboSelectIndex(panel.subLayerBox, -1);
  panel.CaptureSettings();
  Run();
  EXPECT_EQ(other.requestCount(), 2u);  // x.html, then more.html in the third layer
  std::vector<std::string> pictures = PictureRequests();
  EXPECT_EQ(std::count(pictures.begin(), pictures.end(), "/img/local.png"), 0);
}

TEST_F(SitePanelTest, SubLayerRules) {
  Page("/x/index.html",
       "<a href='a.html'>a</a><a href='/xy/b.html'>b</a><a href='/y/c.html'>c</a>"
       "<a href='index.html?p=2'>2</a>");
  for (const char* path : {"/x/a.html", "/xy/b.html", "/y/c.html"}) Page(path, "<p>");
  Start(Url("/x/index.html"));
  Choose(panel.depthBox, 1);
  struct Case {
    const char* name;
    int mode;
    std::vector<std::string> pages;
  } cases[] = {
      {"domain", 0, {"/x/index.html", "/x/a.html", "/xy/b.html", "/y/c.html", "/x/index.html?p=2"}},
      {"parent folder", 1, {"/x/index.html", "/x/a.html", "/xy/b.html", "/x/index.html?p=2"}},
      {"source address", 2, {"/x/index.html", "/x/index.html?p=2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Choose(panel.subLayerBox, c.mode);
    Run();
    EXPECT_EQ(PageRequests(), Sorted(c.pages));
  }
}

TEST_F(SitePanelTest, SizeFilterReadsOnlyTheHeader) {
  Page("/index.html",
       "<img src='/img/600x400.png'><img src='/img/500x200.png'><img src='/img/400x200.png'>"
       "<img src='/img/huge.png'><img src='/img/icon.svg'><img src='/img/broken.png'>");
  pictureHandler = [](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/img/600x400.png")
      return res.set_content(PngOfSize(600, 400, "a"), "image/png");
    if (req.path == "/img/500x200.png")
      return res.set_content(PngOfSize(500, 200, "b"), "image/png");
    if (req.path == "/img/400x200.png")
      return res.set_content(PngOfSize(400, 200, "c"), "image/png");
    // A header that claims 40 GB of pixels.
    if (req.path == "/img/huge.png")
      return res.set_content(PngOfSize(100000, 100000, "d"), "image/png");
    // Served as text: the ".svg" of the address names it and spares it the size filter.
    if (req.path == "/img/icon.svg")
      return res.set_content("<svg xmlns='http://www.w3.org/2000/svg'></svg>", "text/plain");
    res.set_content(PictureBytes("broken"), "image/png");
  };
  Start(Url("/index.html"));
  Choose(panel.namingBox, 0);
  const std::string start = Url("/index.html");
  struct Case {
    const char* name;
    const char16_t* size;
    std::set<std::string> files;
    std::u16string status500x200;
  } cases[] = {
      {"greater",
       u"大于500x300",
       {"600x400.png", "huge.png", "icon.svg", "broken.png"},
       u"2 尺寸不符合！500x200"},
      {"not equal",
       u"不等于500x300",
       {"600x400.png", "400x200.png", "huge.png", "icon.svg", "broken.png"},
       u"2 尺寸不符合！500x200"},
      {"default",
       u"默认",
       {"600x400.png", "500x200.png", "400x200.png", "huge.png", "icon.svg", "broken.png"},
       u"1 500x200.png"},
      {"malformed",
       u"大于500",
       {"600x400.png", "500x200.png", "400x200.png", "huge.png", "icon.svg", "broken.png"},
       u"1 500x200.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(SavePath());
    Type(panel.sizeBox, c.size);
    Run();
    std::set<std::string> files;
    for (auto& f : FilesUnder(FolderOf(start))) files.insert(f);
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(StatusOf(Url("/img/500x200.png")), c.status500x200);
  }
}

TEST_F(SitePanelTest, TitleRuleSkipsPicturesWithoutTitle) {
  Page("/index.html",
       "<img src='/img/t.png' title='有'><img src='/img/a.png' alt='替代'><img src='/img/n.png'>"
       "<img src='/img/e.png' title='  '>");
  Start(Url("/index.html"));
  panel.titleCheck.checked = 1;
  panel.CaptureSettings();
  struct Case {
    const char* name;
    int naming;
    std::u16string status;
  } cases[] = {{"title naming", 2, u"2 图片没有标题"}, {"automatic naming", 3, u"2 下载失败！"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Choose(panel.namingBox, c.naming);
    Run();
    EXPECT_EQ(StatusOf(Url("/img/n.png")), c.status);
    EXPECT_EQ(StatusOf(Url("/img/e.png")), c.status);
    std::vector<std::string> fetched = PictureRequests();
    std::sort(fetched.begin(), fetched.end());
    EXPECT_EQ(fetched, (std::vector<std::string>{"/img/a.png", "/img/t.png"}));
    if (c.naming == 2) {
      EXPECT_EQ(FilesUnder(FolderOf(Url("/index.html"))),
                (std::set<std::string>{"有.png", "替代.png"}));
    }
  }
}

TEST_F(SitePanelTest, AddressOnlyFilesByteForByte) {
  Page("/one.html",
       "<img src='/img/1.png' title='甲'><img src='/img/2.png?a=1&amp;b=2'>"
       "<a href='two.html'>2</a>");
  Page("/two.html", "<img src='/img/1.png' title='again'><img src='/img/3.png' alt='丙'>");
  Page("/other.html", "<img src='/img/9.png' title='t||x'>");
  Start(Url("/one.html") + "|" + Url("/other.html"));
  Choose(panel.depthBox, 1);
  Type(panel.templateBox, u"#标题#、#地址#");
  Run();
  EXPECT_TRUE(PictureRequests().empty());
  auto fileOf = [&](const std::string& start) {
    return "保存/" + TextToUtf8(ValidFileNameCopy(U(start), 0)) + ".txt";
  };
  EXPECT_EQ(dir.read(fileOf(Url("/one.html"))), "\xEF\xBB\xBF甲、" + Url("/img/1.png") + "\r\n、" +
                                                    Url("/img/2.png?a=1&b=2") + "\r\n丙、" +
                                                    Url("/img/3.png") + "\r\n");
  EXPECT_EQ(dir.read(fileOf(Url("/other.html"))),
            "\xEF\xBB\xBFt||x、" + Url("/img/9.png") + "\r\n");
  ASSERT_EQ(Rows().size(), 4u);
  EXPECT_EQ(Rows()[0][0] + Rows()[0][1], u"1已保存《" + U(Url("/one.html")) + u".txt》");
  EXPECT_NE(messages.at(0).find(u"已采集 4 张图片"), std::u16string::npos);
}

TEST_F(SitePanelTest, UncreatableAddressFileFailsEveryLine) {
  Page("/index.html", "<img src='/img/1.png'><img src='/img/2.png'>");
  dir.write("file", "x");
  WinControlSetText(panel.saveDirectoryEdit, dir.text() + u"/file/sub");
  Type(panel.templateBox, u"#地址#");
  Start(Url("/index.html"));
  Run();
  ASSERT_EQ(Rows().size(), 2u);
  for (auto& row : Rows()) {
    EXPECT_EQ(row[0], u"2");
    EXPECT_TRUE(row[1].starts_with(u"保存失败！")) << TextToUtf8(row[1]);
  }
  EXPECT_NE(messages.at(0).find(u"已采集 0 张图片"), std::u16string::npos);
}

TEST_F(SitePanelTest, CountLimitPerStartAddressInBothModes) {
  std::string many, more;
  for (int i = 0; i < 30; ++i) many += "<img src='/img/a" + std::to_string(i) + ".png'>";
  for (int i = 0; i < 30; ++i) more += "<img src='/img/b" + std::to_string(i) + ".png'>";
  Page("/a.html", many + "<a href='a2.html'>next</a>");
  Page("/a2.html", "<img src='/img/late.png'>");
  Page("/b.html", more);
  Start(Url("/a.html") + "\r\n" + Url("/b.html"));
  Choose(panel.depthBox, 1);
  Type(panel.countBox, u"10");
  Run();
  EXPECT_EQ(FilesUnder(FolderOf(Url("/a.html"))).size(), 10u);
  EXPECT_EQ(FilesUnder(FolderOf(Url("/b.html"))).size(), 10u);
  // The crawl of a start address ends with its limit: the next layer is never read.
  EXPECT_EQ(PageRequests(), (std::vector<std::string>{"/a.html", "/b.html"}));
  auto reached = [&](const std::string& start) {
    std::u16string text(u"《");
    return text.append(U(Url(start))).append(u"》采集数量达成！");
  };
  for (auto& row : Rows()) {
    if (row[1].find(u"采集数量达成") != std::u16string::npos) {
      EXPECT_TRUE(row[1] == reached("/a.html") || row[1] == reached("/b.html"));
    }
  }
  EXPECT_NE(messages.at(0).find(u"已采集 20 张图片"), std::u16string::npos);

  Type(panel.templateBox, u"#地址#");
  Run();
  EXPECT_EQ(Rows().size(), 20u);
  std::string text =
      dir.read("保存/" + TextToUtf8(ValidFileNameCopy(U(Url("/a.html")), 0)) + ".txt");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10);
}

TEST_F(SitePanelTest, FieldsStayApartAndNamesStayInsideTheirFolder) {
  const std::string first = Url("/1.html"), second = Url("/2.html");
  // A title that would read as a different start address if the fields were joined.
  Page("/1.html", "<img src='/img/x.png' title='t||" + second + "'>");
  Page("/2.html", "<img src='/img/y.png'><img src='/img/%2E%2E/%2E%2E/up.png' title='../..'>");
  Start(first + "|" + second);
  for (int naming : {1, 2}) {
    SCOPED_TRACE(naming);
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    Choose(panel.namingBox, naming);
    Run();
    EXPECT_EQ(FilesUnder(FolderOf(first)).size(), 1u);
    EXPECT_GE(FilesUnder(FolderOf(second)).size(), 1u);
    for (auto& file : FilesUnder(dir.path())) EXPECT_TRUE(file.starts_with("保存/")) << file;
  }
}

TEST_F(SitePanelTest, DuplicatesRefererRetryAndFailures) {
  Page("/index.html",
       "<img src='/img/same1.png'><img src='/img/same2.png'><img src='/img/guarded.png'>"
       "<img src='/img/page.png'><img src='/img/missing.png'>");
  pictureHandler = [this](const httplib::Request& req, httplib::Response& res) {
    if (req.path.starts_with("/img/same"))
      return res.set_content(PictureBytes("same"), "image/png");
    if (req.path == "/img/guarded.png" && req.get_header_value("Referer") == host)
      return res.set_content(PictureBytes("guarded"), "image/gif");
    if (req.path == "/img/missing.png") {
      res.status = 404;
      return;
    }
    res.set_content("<html><body>no</body></html>", "text/html");
  };
  Choose(panel.threadBox, 0);
  Choose(panel.namingBox, 0);
  Start(Url("/index.html"));
  Run();
  EXPECT_EQ(StatusOf(Url("/img/same1.png")), u"1 same1.png");
  EXPECT_EQ(StatusOf(Url("/img/same2.png")), u"2 图片重复！");
  EXPECT_EQ(StatusOf(Url("/img/guarded.png")), u"1 guarded.png");
  EXPECT_EQ(StatusOf(Url("/img/page.png")), u"2 下载失败！");
  EXPECT_EQ(StatusOf(Url("/img/missing.png")), u"2 下载失败！");
}

// A start address typed without a scheme is crawled as an http address; the title tip tells the
// start address, its layer, the page and the count, while the button reads the text without the
// start address; the referer rule of a picture: asked for once without a Referer and, when that
// gives no picture, once more with the start address's host.
TEST_F(SitePanelTest, AddressWithoutSchemeProgressTextsAndTheRefererRetry) {
  Page("/index.html", "<img src='/img/a.png'><img src='/img/guarded.png'>");
  std::vector<std::string> guardedReferers;
  pictureHandler = [&](const httplib::Request& req, httplib::Response& res) {
    if (req.path != "/img/guarded.png") return res.set_content(PictureBytes(req.path), "image/png");
    {
      std::lock_guard<std::mutex> guard(lock);
      guardedReferers.push_back(req.has_header("Referer") ? req.get_header_value("Referer")
                                                          : "(none)");
    }
    if (req.get_header_value("Referer") == host)
      return res.set_content(PictureBytes("guarded"), "image/png");
    res.set_content("<html>no</html>", "text/html");
  };
  Choose(panel.threadBox, 0);
  Choose(panel.namingBox, 0);
  Start("127.0.0.1:" + std::to_string(port) + "/index.html");
  std::vector<std::u16string> captions;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const std::u16string caption = ButtonGetCaption(panel.startButton);
    if (captions.empty() || captions.back() != caption) captions.push_back(caption);
  });
  watch.start(1);
  Run();
  watch.stop();
  EXPECT_EQ(PageRequests(), std::vector<std::string>{"/index.html"});
  EXPECT_EQ(StatusOf(Url("/img/a.png")), u"1 a.png");
  EXPECT_EQ(StatusOf(Url("/img/guarded.png")), u"1 guarded.png");
  EXPECT_EQ(guardedReferers, (std::vector<std::string>{"(none)", host}));
  const std::u16string prefix = u"(1:1) 《" + U(Url("/index.html")) + u"》第1层1个地址";
  {
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_FALSE(titleTips.empty());
    EXPECT_EQ(titleTips.back(), prefix + u"[1]。已采集 2 张图片");
  }
  for (const std::u16string& caption : captions) {
    SCOPED_TRACE(TextToUtf8(caption));
    EXPECT_EQ(caption.find(u"《"), std::u16string::npos);
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(u"已采集 2 张图片"), std::u16string::npos);
}

// A name that is already taken: the namings take the next free "_n", and an automatic name (from
// the bytes) is written over only by the same bytes.
TEST_F(SitePanelTest, AutomaticNamesWriteOverOnlyTheSameBytes) {
  Page("/index.html", "<img src='/img/a.png'>");
  const fs::path folder = FolderOf(Url("/index.html"));
  Start(Url("/index.html"));
  Choose(panel.namingBox, 0);  // 图片名
  dir.write("保存/" + fs::relative(folder, SavePath()).string() + "/a.png", "old");
  Run();
  EXPECT_EQ(FilesUnder(folder), (std::set<std::string>{"a.png", "a_1.png"}));
  EXPECT_EQ(dir.read("保存/" + fs::relative(folder, SavePath()).string() + "/a.png"), "old");

  fs::remove_all(SavePath());
  Choose(panel.namingBox, 3);  // 自动
  Run();
  const std::set<std::string> first = FilesUnder(folder);
  ASSERT_EQ(first.size(), 1u);
  const std::string file = *first.begin();
  const std::string name = fs::relative(folder, SavePath()).string() + "/" + file;
  Run();
  EXPECT_EQ(FilesUnder(folder), first);
  EXPECT_EQ(StatusOf(Url("/img/a.png")), u"1 " + U(file));
  dir.write("保存/" + name, "old");
  Run();
  const std::string numbered = file.substr(0, file.size() - 4) + "_1.png";
  EXPECT_EQ(FilesUnder(folder), (std::set<std::string>{file, numbered}));
  EXPECT_EQ(StatusOf(Url("/img/a.png")), u"1 " + U(numbered));
  EXPECT_EQ(dir.read("保存/" + name), "old");
  EXPECT_EQ(dir.read("保存/" + fs::relative(folder, SavePath()).string() + "/" + numbered),
            PictureBytes("/img/a.png"));
}

// A link planted in the save folder never carries a write out of it: a link at the picture's
// automatic name is another name's, so the picture takes the next free one; a link that leads
// nowhere and one at the address file's name are replaced; a start address's folder that leads
// out fails the save.
TEST_F(SitePanelTest, NoWriteGoesThroughALinkOutOfTheSaveFolder) {
  Page("/index.html", "<img src='/img/a.png'>");
  Start(Url("/index.html"));
  Choose(panel.namingBox, 3);  // 自动
  const fs::path folder = FolderOf(Url("/index.html"));
  Run();
  const std::set<std::string> named = FilesUnder(folder);
  ASSERT_EQ(named.size(), 1u);
  const std::string file = *named.begin();
  TempDir outside;
  const fs::path elsewhere = outside.path() / "elsewhere";
  fs::create_directory(elsewhere);
  const struct {
    const char* name;
    std::u16string templateText;
    fs::path link, target;
    std::string saved;  // the bytes saved; empty: the save is refused
    fs::path savedAt;   // where: empty for the link's own name, which they replace
  } cases[] = {
      {"picture at a linked name", u"", folder / file, outside.path() / "victim",
       PictureBytes("/img/a.png"), folder / (file.substr(0, file.size() - 4) + "_1.png")},
      {"picture at a link that leads nowhere", u"", folder / file, outside.path() / "gone",
       PictureBytes("/img/a.png"), ""},
      {"address file at a linked name", u"#地址#", folder.string() + ".txt",
       outside.path() / "victim", "\xEF\xBB\xBF" + Url("/img/a.png") + "\r\n", ""},
      {"start address folder leading out", u"", folder, elsewhere, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    outside.write("victim", "precious");
    fs::remove_all(SavePath());
    fs::create_directories(c.link.parent_path());
    fs::create_symlink(c.target, c.link);
    Type(panel.templateBox, c.templateText);
    Run();
    ASSERT_EQ(Rows().size(), 1u);
    if (c.saved.empty()) {
      EXPECT_EQ(Rows()[0][0], u"2");
      EXPECT_TRUE(Rows()[0][1].starts_with(u"保存失败！")) << TextToUtf8(Rows()[0][1]);
    } else {
      EXPECT_EQ(Rows()[0][0], u"1") << TextToUtf8(Rows()[0][1]);
      EXPECT_EQ(fs::is_symlink(c.link), !c.savedAt.empty());
      const fs::path at = c.savedAt.empty() ? c.link : c.savedAt;
      EXPECT_EQ(dir.read(fs::relative(at, dir.path()).string()), c.saved);
    }
    EXPECT_EQ(outside.read("victim"), "precious");
    EXPECT_FALSE(fs::exists(outside.path() / "gone"));
    EXPECT_TRUE(fs::is_empty(elsewhere));
  }
}

// Saves held by the whole-site stop test: a picture task that reached its save waits there until
// the test lets it go (at most 5 s), so that the drain has tasks to count. A held transfer would
// not do: the stop aborts what is in flight at once.
std::atomic<bool> holdSaves{false};
std::atomic<int> heldSaves{0};
void HoldSave(SaveStep step, const char*) {
  if (step != SaveStep::kRename || !holdSaves) return;
  ++heldSaves;
  for (int waited = 0; holdSaves && waited < 5000; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST_F(SitePanelTest, StopDuringARunDrainsAndEnds) {
  std::string many;
  for (int i = 0; i < 60; ++i) many += "<img src='/img/" + std::to_string(i) + ".png'>";
  Page("/index.html", many);
  pictureHandler = [&](const httplib::Request& req, httplib::Response& res) {
    res.set_content(PictureBytes(req.path), "image/jpeg");
  };
  holdSaves = true;
  heldSaves = 0;
  ScopedHook<SaveStepRecorder> held(SetSaveStepRecorder, &HoldSave);
  Choose(panel.threadBox, 3);  // 4 workers
  Start(Url("/index.html"));
  bool clicked = false;
  std::u16string afterClick;
  std::vector<int> countdown;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // The stop comes once every worker holds a saved picture.
    if (!clicked && heldSaves >= 4) {
      clicked = true;
      panel.RunSiteCollection();
      afterClick = ButtonGetCaption(panel.startButton);
    }
    const std::u16string caption = ButtonGetCaption(panel.startButton);
    const std::u16string head = u"剩余任务数(";
    if (caption.starts_with(head) && caption.ends_with(u")")) {
      const int n = DecimalTextToInt(caption.substr(head.size(), caption.size() - head.size() - 1));
      if (countdown.empty() || countdown.back() != n) countdown.push_back(n);
      holdSaves = false;
    }
  });
  watch.start(1);
  Run();
  watch.stop();
  EXPECT_EQ(afterClick, u"正在停止");
  // The drain counts the queued and busy tasks down: never more than the workers and the one
  // that waited, never rising, never 0.
  ASSERT_FALSE(countdown.empty());
  EXPECT_LE(countdown.front(), 5);
  EXPECT_TRUE(std::is_sorted(countdown.rbegin(), countdown.rend()));
  EXPECT_GE(countdown.back(), 1);
  EXPECT_LT(PictureRequests().size(), 20u);
  for (auto& row : Rows()) EXPECT_NE(row[0], u"0");  // every queued task ran to its end
  EXPECT_EQ(ButtonGetCaption(panel.startButton), u"开始采集");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(panel.run.Frame().Pool().TargetCount(), 0);
  ListFlushRedraws(panel.resultList);
  panel.Widget()->grab().save(QString::fromStdString(ShotPath("site_panel_plain.png")));
}

TEST_F(SitePanelTest, ThreadCountChangesApplyDuringARunOnly) {
  std::string many;
  for (int i = 0; i < 20; ++i) many += "<img src='/img/" + std::to_string(i) + ".png'>";
  Page("/index.html", many);
  pictureHandler = [](const httplib::Request& req, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    res.set_content(PictureBytes(req.path), "image/jpeg");
  };
  Choose(panel.threadBox, 0);  // 1 worker
  Start(Url("/index.html"));
  int targetDuringRun = -1;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (targetDuringRun < 0 && panel.run.Frame().Pool().QueuedAndBusyCount() >= 1) {
      ComboSelectIndex(panel.threadBox, 4);  // "5"
      panel.threadBox.itemChosen.Raise(panel.threadBox);
      targetDuringRun = panel.run.Frame().Pool().TargetCount();
      panel.RunSiteCollection();  // stop
    }
  });
  watch.start(1);
  Run();
  watch.stop();
  EXPECT_EQ(targetDuringRun, 5);
  EXPECT_EQ(panel.run.Frame().Pool().TargetCount(), 0);
  ComboSelectIndex(panel.threadBox, 15);  // "1000" between runs
  panel.threadBox.itemChosen.Raise(panel.threadBox);
  EXPECT_EQ(panel.run.Frame().Pool().TargetCount(), 0);
}

const char kScriptPage[] = R"(<!doctype html><html><body><p>plain</p>
<img src="/img/static.png">
<script>
window.addEventListener('load', function () {
  setTimeout(function () {
    var img = document.createElement('img');
    img.src = '/img/late.png';
    img.title = 'late';
    document.body.appendChild(img);
  }, 200);
});
</script></body></html>)";

TEST_F(SitePanelTest, BrowserModeFindsPicturesThatScriptsInsert) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the browser engine does not run under ThreadSanitizer";
#endif
  Page("/index.html", kScriptPage);
  std::vector<std::unique_ptr<QProcess>> readers;
  ReaderClientHooks hooks = HooksStartingReader(PC_PROGRAM_PATH, readers);
  ReaderClientHooks former = SetReaderClientHooks(hooks);
  ScopedRestore hooksBack([&former] { SetReaderClientHooks(former); });
  ResetBrowserReaderClient();
  InstallBrowserReaderClient();
  Start(Url("/index.html"));

  Run();  // plain: only the picture written into the page
  EXPECT_EQ(PictureRequests(), (std::vector<std::string>{"/img/static.png"}));
  EXPECT_EQ(StatusOf(Url("/img/late.png")), u"(no row)");

  Choose(panel.browserBox, 3);  // "等待5秒"
  // A proxy is never given to the reader.
  Type(panel.proxyBox, u"127.0.0.1:1,u,p");
  Run();
  // The first request may time out while the reader starts on a loaded machine: a second one
  // uses it. (The browser fetches the pictures too: the rows tell what the run found.)
  if (Rows().empty()) Run();
  EXPECT_EQ(StatusOf(Url("/img/late.png")).substr(0, 2), u"1 ");
  EXPECT_EQ(StatusOf(Url("/img/static.png")).substr(0, 2), u"1 ");
  ListFlushRedraws(panel.resultList);
  panel.Widget()->grab().save(QString::fromStdString(ShotPath("site_panel_browser.png")));

  // The reader may already be gone; the processes are waited for below either way.
  if (ReaderWindowHandle() != 0) (void)PostProcessMessage(ReaderWindowHandle(), kReaderClose, 0);
  for (auto& process : readers) {
    if (!process->waitForFinished(20000)) process->kill();
    process->waitForFinished(5000);
  }
}

// A copied or partly installed program: the engine module is not beside it. The reader started
// from that copy cannot open its engine; the run says which file is missing, and where it was
// looked for, in a failed row of the page and in its end message, at once rather than after the
// wait. A plain run still ends with the usual message.
TEST_F(SitePanelTest, BrowserModeWithoutTheEngineModuleSaysWhichFileIsMissing) {
#if defined(__SANITIZE_THREAD__)
  // The reader is started from a program whose pool and server threads run: ThreadSanitizer ends
  // such a fork (die_after_fork). The release and ASan suites run it.
  GTEST_SKIP() << "ThreadSanitizer does not follow a process started from many threads";
#endif
  Page("/index.html", kScriptPage);
  TempDir program;
  const fs::path copy = program.path() / "picture_collector";
  ASSERT_TRUE(fs::copy_file(PC_PROGRAM_PATH, copy));
  ASSERT_FALSE(fs::exists(program.path() / TextToUtf8(kWebEngineModuleName)));
  std::vector<std::unique_ptr<QProcess>> readers;
  ReaderClientHooks hooks = HooksStartingReader(copy.string(), readers);
  ReaderClientHooks former = SetReaderClientHooks(hooks);
  ScopedRestore hooksBack([&former] { SetReaderClientHooks(former); });
  ResetBrowserReaderClient();
  InstallBrowserReaderClient();
  Start(Url("/index.html"));

  Choose(panel.browserBox, 5);  // "等待10秒": the failure comes long before
  Run();
  const std::u16string missing = u"在 " + program.text() + u"/ 中找不到 " + kWebEngineModuleName;
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], u"2");  // failed
  EXPECT_NE(rows[0][1].find(missing), std::u16string::npos) << TextToUtf8(rows[0][1]);
  EXPECT_EQ(rows[0][2], U(Url("/index.html")));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(u"已采集 0 张图片。\r\n\r\n有 1 个网页未能用浏览器读取："),
            std::u16string::npos)
      << TextToUtf8(messages[0]);
  EXPECT_NE(messages[0].find(missing), std::u16string::npos);
  for (auto& process : readers) {
    if (!process->waitForFinished(20000)) process->kill();
    process->waitForFinished(5000);
  }
  EXPECT_GE(readers.size(), 1u);

  Choose(panel.browserBox, 0);  // "无": read directly, the message as ever
  Run();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].ends_with(
      u"。已采集 1 张图片。\r\n\r\n右击保存目录的输入按钮，可定位图片所在目录！"))
      << TextToUtf8(messages[0]);
}

}  // namespace

namespace {

TEST_F(SitePanelTest, SettingsRoundTripWithThePasswordInTheKeyring) {
  FakeSecretStore store;
  ScopedSecretStore keyring(store);
  rg_DorvaneMFCZuJianPeiZhiLei config;
  LoadConfigFile(config, dir.text() + u"/软件配置.ini", 1);  // long texts go beside it
  SetGlobalControlConfig(&config);
  ScopedRestore configBack([] { SetGlobalControlConfig(nullptr); });
  Start("http://a.example/|http://b.example/");
  Type(panel.sizeBox, u"大于800x600");
  Choose(panel.depthBox, 4);
  Choose(panel.subLayerBox, 2);
  panel.titleCheck.checked = 1;
  Type(panel.countBox, u"77");
  Choose(panel.namingBox, 1);
  Choose(panel.threadBox, 15);
  Type(panel.proxyBox, u"10.0.0.1:8080,user,s3cret");
  Type(panel.templateBox, u"#地址# #标题#");
  Choose(panel.browserBox, 11);
  panel.SyncSiteSettings(1, 0);
  std::u16string text;
  ConfigToText(config, text);
  EXPECT_EQ(text.find(u"s3cret"), std::u16string::npos);
  EXPECT_NE(text.find(u"[整站采集]"), std::u16string::npos);
  EXPECT_EQ(store.secrets[u"整站采集/代理"], u"s3cret");

  rg_ZhengZhanCaiJiJieMianLei second;
  WinControlCreate(second, nullptr, 0, 0, 1246, 680, 0);  // loads the section on creation
  SiteSettings s = second.settings.Get();
  EXPECT_EQ(s.addresses, u"http://a.example/|http://b.example/");
  EXPECT_EQ(s.sizeText, u"大于800x600");
  EXPECT_EQ(s.depthIndex, 4);
  EXPECT_EQ(s.subLayerIndex, 2);
  EXPECT_TRUE(s.needTitle);
  EXPECT_EQ(s.saveDirectory, SaveDir());
  EXPECT_EQ(s.countText, u"77");
  EXPECT_EQ(s.namingIndex, 1);
  EXPECT_EQ(s.threadText, u"1000");
  EXPECT_EQ(s.proxy, u"10.0.0.1:8080,user,s3cret");
  EXPECT_EQ(ComboGetText(second.proxyBox), u"10.0.0.1:8080,user,******");
  EXPECT_EQ(s.templateText, u"#地址# #标题#");
  EXPECT_EQ(s.browserText, u"等待100秒");
}

}  // namespace
