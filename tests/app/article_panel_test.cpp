/*
 * Drives the article resave panel end to end against a loopback HTTP server: each test writes
 * articles into a temporary folder, runs the panel, then checks the files written, the paths
 * fetched, the result rows and the message boxes. Before every test the fixture wires the panel to
 * fakes: an in-memory secret store, a global control config, a message-box handler that records
 * what it is shown, and a shell hook that records what would be opened. The server answers each
 * path with picture bytes that carry that path, so a saved file shows which address produced it;
 * paths containing "missing" get a 404 instead. Controls changed by a test reach a run only
 * through CaptureSettings, which Run calls first.
 */
#include "app/article_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "../cloud/fake_cloud_endpoint.h"
#include "cloud/cloud_upload.h"
#include "controls/control_state.h"
#include "foundation/clocks.h"
#include "foundation/config_items.h"
#include "foundation/config_store.h"
#include "foundation/digests.h"
#include "platform/core/desktop.h"
#include "platform/core/network.h"
#include "platform/core/text.h"
#include "runs/proxy_secret.h"
#include "support/http_server.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "views/super_list_box.h"

namespace fs = std::filesystem;

namespace {

// Converts to UTF-8 so that assertions compare and print plain std::string values.
std::string Str(const std::u16string& text) { return TextToUtf8(text); }

// A fixed five-byte head followed by the name, so a saved file's bytes prove which request path
// served it. The head holds a zero byte, hence the explicit length 5: without it the string would
// end at that zero.
std::string PictureBytes(const std::string& name) {
  return std::string("\xFF\xD8\xFF\xE0\0", 5) + name;
}

// The UTF-16LE bytes of the text as a byte string, so a wide-character article can be assembled
// with ordinary string concatenation.
std::string Utf16Le(const std::u16string& text) {
  ByteBuffer bytes = TextToUtf16LeBytes(text);
  return std::string(bytes.begin(), bytes.end());
}

// The articles of a run, each built from its picture addresses so that the expected output is
// the same article with the new addresses.
std::string Utf8Article(const std::string& a, const std::string& b, const std::string& c,
                        const std::string& skip, const std::string& gif) {
  // The leading bytes and the meta tag both mark the article as UTF-8. b is quoted with single
  // quotes so both quote styles are covered, and the trailing CRLF must come through the rewrite
  // unchanged.
  return "\xEF\xBB\xBF<html><head><meta charset=\"utf-8\"></head><body><p>你好</p>"
         "<img src=\"" +
         a + "\"><img src='" + b + "'><img src=\"" + c +
         "\">"
         "<img src=\"" +
         skip + "\"><img src=\"" + gif + "\"></body></html>\r\n";
}

// GBK without a byte-order mark: "中文段落" and "大图" in GBK bytes; "1.jpg" and "11.jpg" share a
// tail, and the link to the big picture names the same address as the first img.
std::string GbkArticle(const std::string& one, const std::string& eleven,
                       const std::string& missing) {
  // one is passed to both the img and the link, so the expected output shows that a single fetch
  // rewrites every whole occurrence of that address.
  return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">"
         "</head><body><p>\xD6\xD0\xCE\xC4\xB6\xCE\xC2\xE4</p><img src=\"" +
         one + "\"><img src=\"" + eleven + "\"><a href=\"" + one +
         "\">\xB4\xF3\xCD\xBC</a>"
         "<img src=\"" +
         missing + "\"></body></html>";
}

std::string Utf16Article(const std::string& d) {
  // The address is encoded together with the rest of the text, so the panel has to find and
  // replace it in UTF-16 units rather than in single bytes.
  return "\xFF\xFE" + Utf16Le(u"<p>宽字符</p><img src=\"" + U(d) + u"\">");
}

// Keeps secrets in a map in memory. Reading an unknown key inserts an empty value through
// operator[] and returns it, and every write succeeds.
class FakeSecretStore : public SecretStore {
 public:
  std::u16string ReadSecret(const std::u16string& key) override { return secrets[key]; }
  bool WriteSecret(const std::u16string& key, const std::u16string& value) override {
    secrets[key] = value;
    return true;
  }
  std::map<std::u16string, std::u16string> secrets;
};

class ArticlePanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    QApplication::setQuitOnLastWindowClosed(false);
    SetSecretStore(&secrets);
    SetGlobalControlConfig(&config);
    // Each GET is recorded under the lock because the server answers on its own threads while the
    // test reads fetched. slowPictures delays every answer by 1.5 s so that a stop can land while
    // a transfer is still running.
    server.server().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> guard(lock);
        fetched.insert(req.path);
        fetchedAny = true;
      }
      if (slowPictures) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      if (req.path.find("missing") != std::string::npos) {
        res.status = 404;
        res.set_content("<html><body>not found</body></html>", "text/html");
        return;
      }
      res.set_content(PictureBytes(req.path), "image/jpeg");
    });
    server.server().set_keep_alive_max_count(1);
    // start returns the bound port, and every picture address in the tests is built from this
    // host.
    host = "http://127.0.0.1:" + std::to_string(server.start());
    // Each message box is recorded as "caption|text" and answered with 1, so a run never waits on
    // a dialog.
    SetMessageBoxHandler(
        [this](const std::u16string& text, int, const std::u16string& caption, WindowHandle) {
          messages.push_back(caption + u"|" + text);
          return 1;
        });
    panel.showTitleTip = [](const std::u16string&) {};
    panel.openWithShell = [this](const std::u16string& target) { opened.push_back(target); };
    WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0);
    WinControlSetText(panel.folderEdit, dir.text() + u"/arts");
    ComboSelectIndex(panel.namingBox, 0);  // the pictures' own names: predictable files
    // With this prefix, relative and root-relative src values resolve under the server's /p path:
    // "a.jpg" and "/c.jpg" become host/p/a.jpg and host/p/c.jpg, as the expected rows show.
    ComboSetText(panel.downloadPrefixBox, U(host + "/p"));
    panel.CaptureSettings();
  }
  void TearDown() override {
    // Clears every global hook that SetUp installed, so no later test sees this fixture's fakes or
    // config.
    SetMessageBoxHandler(nullptr);
    SetGlobalControlConfig(nullptr);
    SetSecretStore(nullptr);
  }

  fs::path Arts() const { return dir.path() / "arts"; }
  std::string Read(const fs::path& path) const {
    // dir.read takes a path relative to the temporary folder, so absolute paths are made relative
    // first.
    return dir.read(fs::relative(path, dir.path()).string());
  }
  void Write(const std::string& name, const std::string& bytes) {
    dir.write("arts/" + name, bytes);
  }
  std::string Pic(const std::string& name) const { return host + "/p/" + name; }

  void Run() {
    // Settings are captured again so that controls a test changed after SetUp take part in the
    // run.
    panel.CaptureSettings();
    panel.RunArticleResave();
  }
  // Rows as "state|status|address|article".
  std::multiset<std::string> Rows() {
    // A multiset, because row order follows thread timing. The row data is the state: the tests
    // expect 1 for a saved picture and 2 for an excluded, failed or refused one.
    std::multiset<std::string> rows;
    for (int r = 0; r < ListGetRowCount(panel.resultList); ++r)
      rows.insert(std::to_string(ListGetRowData(panel.resultList, r)) + "|" +
                  Str(ListGetCell(panel.resultList, r, 0)) + "|" +
                  Str(ListGetCell(panel.resultList, r, 1)) + "|" +
                  Str(ListGetCell(panel.resultList, r, 2)));
    return rows;
  }
  std::set<std::string> FilesUnder(const fs::path& root) {
    // Paths relative to root, files only, so empty folders never count; a missing root gives an
    // empty set.
    std::set<std::string> files;
    if (!fs::exists(root)) return files;
    for (auto& entry : fs::recursive_directory_iterator(root))
      if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
    return files;
  }

  TempDir dir;
  LoopbackServer server;
  std::string host;
  std::mutex lock;
  std::set<std::string> fetched;
  // Written by the test and read by the server's threads, hence atomic.
  std::atomic<bool> slowPictures{false};
  std::atomic<bool> fetchedAny{false};
  std::vector<std::u16string> messages, opened;
  FakeSecretStore secrets;
  rg_DorvaneMFCZuJianPeiZhiLei config;
  rg_ZhuaiCunWenZhangTuJieMianLei panel;
};

TEST_F(ArticlePanelTest, FreshPanelShowsItsDefaultsAndSavesUnderItsKeys) {
  // A freshly created panel must show every default. After that, the fixture's panel saves changed
  // settings and a second fresh panel has to load them back.
  rg_ZhuaiCunWenZhangTuJieMianLei fresh;
  WinControlCreate(fresh, nullptr, 0, 0, 1246, 680, 0);
  EXPECT_EQ(Str(ComboGetText(fresh.namingBox)), "自动命名");
  EXPECT_EQ(Str(ComboGetText(fresh.threadBox)), "10");
  EXPECT_EQ(Str(ComboGetText(fresh.outputPrefixBox)), ".");
  EXPECT_EQ(Str(ComboGetText(fresh.downloadPrefixBox)), "");
  EXPECT_EQ(Str(ComboGetText(fresh.templateBox)), "img");
  EXPECT_EQ(Str(ComboGetText(fresh.refererBox)), "无");
  EXPECT_EQ(Str(ComboGetText(fresh.filterBox)), "*.html|*.htm|*.txt");
  EXPECT_EQ(fresh.overwriteCheck.checked, 0);
  EXPECT_EQ(Str(WinControlGetText(fresh.folderEdit)), "");
  EXPECT_EQ(Str(ButtonGetCaption(fresh.startButton)), "开始转存");
  EXPECT_EQ(Str(ButtonGetCaption(fresh.cloudButton)), "云转储\r\n未启用");
  EXPECT_EQ(Str(ListGetColumnCaption(fresh.resultList, 2)), "文章标题");

  // The exclusion text is kept under the button's caption, though the caption never shows it.
  panel.askText = [](const std::u16string&, const std::u16string& prompt, const std::u16string&,
                     std::u16string& result) {
    EXPECT_NE(prompt.find(u"如果不需要排除，直接留空即可"), std::u16string::npos);
    result = u"*skip*";
    return 1;
  };
  panel.OnArticleButtonClick(panel.exclusionButton);
  panel.overwriteCheck.checked = 1;
  // After this call the config's section must hold every key checked below.
  panel.SyncArticleSettings(1, 0);
  const struct {
    // A null value only requires the key to be readable, since the folder path depends on the
    // temporary folder. The naming box is stored as "0", the index SetUp selected, rather than its
    // text.
    const char16_t *key, *value;
  } items[] = {
      {u"编辑框文章目录", nullptr},
      {u"Dorvane选中框覆盖原文件", u"真"},
      {u"组合框文章过滤.内容", u"*.html|*.htm|*.txt"},
      {u"组合框图片来路.内容", u"无"},
      {u"Dorvane按钮排除图片..", u"*skip*"},
      {u"组合框图片存放子目录名.内容", u"img"},
      {u"组合框保存文件名", u"0"},
      {u"组合框线程数", u"9"},
      {u"组合框输出时·路径前缀.内容", u"."},
  };
  for (const auto& item : items) {
    SCOPED_TRACE(Str(item.key));
    std::u16string value;
    config.currentSection = u"转存文章图";
    EXPECT_TRUE(ConfigGetText(config, value, item.key, u"<none>"));
    if (item.value) {
      EXPECT_EQ(Str(value), Str(item.value));
    }
  }
  rg_ZhuaiCunWenZhangTuJieMianLei reloaded;
  // The reloaded panel must carry the saved exclusion both in the button's tag and in its
  // settings, and must show overwrite checked.
  WinControlCreate(reloaded, nullptr, 0, 0, 1246, 680, 0);
  EXPECT_EQ(Str(reloaded.exclusionButton.tagText), "*skip*");
  EXPECT_EQ(reloaded.overwriteCheck.checked, 1);
  EXPECT_EQ(Str(reloaded.settings.Get().exclusion), "*skip*");
}

TEST_F(ArticlePanelTest, ResavesIntoTheSubfolderInEachArticlesOwnEncoding) {
  // Four articles in three encodings plus a plain text file. style.css matches none of the default
  // filter's patterns, so it is neither copied nor listed, while utf16.HTML still matches in spite
  // of its upper-case extension.
  const std::string utf8 = Utf8Article("a.jpg", "./b.png", "/c.jpg", Pic("skip.jpg"), Pic("x.GIF"));
  const std::string gbk = GbkArticle("1.jpg", "11.jpg", "missing.jpg");
  const std::string utf16 = Utf16Article(Pic("d.jpg"));
  const std::string text = "纯文本，没有图片。\r\n";
  Write("utf8.html", utf8);
  Write("gbk.htm", gbk);
  Write("utf16.HTML", utf16);
  Write("note.txt", text);
  Write("style.css", "img { }");
  // Patterns are separated by "|": *skip* excludes skip.jpg and *.GIF excludes x.GIF, so neither
  // is requested and each gets an excluded row.
  panel.exclusionButton.tagText = u"*skip*|*.GIF";
  Run();

  // The originals stay as they were; everything goes under "转存文章".
  EXPECT_EQ(Read(Arts() / "utf8.html"), utf8);
  EXPECT_EQ(Read(Arts() / "gbk.htm"), gbk);
  EXPECT_EQ(Read(Arts() / "utf16.HTML"), utf16);
  const fs::path out = Arts() / "转存文章";
  EXPECT_EQ(FilesUnder(out), (std::set<std::string>{
                                 "gbk.htm", "img/1.jpg", "img/11.jpg", "img/a.jpg", "img/b.png",
                                 "img/c.jpg", "img/d.jpg", "note.txt", "utf16.HTML", "utf8.html"}));
  EXPECT_EQ(Read(out / "img/b.png"), PictureBytes("/p/b.png"));
  // Each fetched address becomes "./img/name", the default output prefix "." joined with the
  // default template folder "img".
  EXPECT_EQ(Read(out / "utf8.html"), Utf8Article("./img/a.jpg", "./img/b.png", "./img/c.jpg",
                                                 Pic("skip.jpg"), Pic("x.GIF")));
  // Byte for byte the same GBK article but for its src values; the link to 1.jpg is a whole
  // occurrence too, and 11.jpg is its own.
  EXPECT_EQ(Read(out / "gbk.htm"), GbkArticle("./img/1.jpg", "./img/11.jpg", "missing.jpg"));
  EXPECT_EQ(Read(out / "utf16.HTML"), Utf16Article("./img/d.jpg"));
  EXPECT_EQ(Read(out / "note.txt"), text);
  // Excluded pictures must never reach the server.
  EXPECT_EQ(fetched.count("/p/skip.jpg") + fetched.count("/p/x.GIF"), 0u);

  EXPECT_EQ(Rows(), (std::multiset<std::string>{
                        "1|a.jpg|" + Pic("a.jpg") + "|utf8.html",
                        "1|b.png|" + Pic("b.png") + "|utf8.html",
                        "1|c.jpg|" + Pic("c.jpg") + "|utf8.html",
                        "2|图片被排除！|" + Pic("skip.jpg") + "|utf8.html",
                        "2|图片被排除！|" + Pic("x.GIF") + "|utf8.html",
                        "1|1.jpg|" + Pic("1.jpg") + "|gbk.htm",
                        "1|11.jpg|" + Pic("11.jpg") + "|gbk.htm",
                        "2|下载失败！|" + Pic("missing.jpg") + "|gbk.htm",
                        "1|d.jpg|" + Pic("d.jpg") + "|utf16.HTML",
                    }));
  ASSERT_EQ(messages.size(), 1u);
  // The single completion message counts six saved pictures (a, b, c, 1, 11 and d); the two
  // excluded ones and the 404 are not counted.
  EXPECT_EQ(Str(messages[0]).rfind("信息:|转存完成！", 0), 0u) << Str(messages[0]);
  EXPECT_NE(Str(messages[0]).find("已转存 6 张图片。"), std::string::npos);
  EXPECT_EQ(Str(ButtonGetCaption(panel.startButton)), "开始转存");

  // Double clicks: an address opens, a local file name does not, the article opens where it
  // was written; the folder button's right click opens the output folder.
  for (int r = 0; r < ListGetRowCount(panel.resultList); ++r) {
    if (ListGetCell(panel.resultList, r, 2) != u"gbk.htm" ||
        ListGetRowData(panel.resultList, r) != 1)
      continue;
    panel.OnArticleListCellDoubleClick(r, 0);
    panel.OnArticleListCellDoubleClick(r, 1);
    panel.OnArticleListCellDoubleClick(r, 2);
    break;
  }
  panel.OnArticleButtonRightClick(panel.folderButton);
  ASSERT_EQ(opened.size(), 3u);
  // Only the start of the address is compared.
  EXPECT_EQ(Str(opened[0]).rfind(host + "/p/1", 0), 0u);
  EXPECT_EQ(Str(opened[1]), Str(dir.text()) + "/arts/转存文章/gbk.htm");
  EXPECT_EQ(Str(opened[2]), Str(dir.text()) + "/arts/转存文章");
}

TEST_F(ArticlePanelTest, OverwriteReplacesArticlesInPlaceAndRelativeAddressesNeedAPrefix) {
  // Both prefixes are set to 无. The relative rel.jpg then cannot be resolved and gets a failure
  // row, while the absolute address is rewritten from the article folder's root with a leading
  // "/".
  Write("a.html", "<img src=\"rel.jpg\"><img src=\"" + Pic("e.jpg") + "\">");
  panel.OnArticleButtonRightClick(panel.folderButton);  // before a run: the folder itself
  panel.overwriteCheck.checked = 1;
  ComboSetText(panel.downloadPrefixBox, u"无");
  ComboSetText(panel.outputPrefixBox, u"无");
  // A folder per article: "[标题值]" is the CRC-32 of the title's UTF-16LE bytes.
  ComboSetText(panel.templateBox, u"files\\img_[标题值]");
  Run();
  // The template's backslash becomes a folder separator. The title is "a", the article's name
  // without its extension, and with overwrite on the article is rewritten in place, so no 转存文章
  // folder appears.
  const std::string folder = "files/img_" + Str(Crc32HexText(TextToUtf16LeBytes(u"a")));
  EXPECT_EQ(Read(Arts() / "a.html"), "<img src=\"rel.jpg\"><img src=\"/" + folder + "/e.jpg\">");
  EXPECT_EQ(FilesUnder(Arts()), (std::set<std::string>{"a.html", folder + "/e.jpg"}));
  EXPECT_EQ(Rows(), (std::multiset<std::string>{
                        "2|相对路径图片需要设置【下载时·路径前缀】|rel.jpg|a.html",
                        "1|e.jpg|" + Pic("e.jpg") + "|a.html",
                    }));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(Str(opened[0]), Str(dir.text()) + "/arts");
}

TEST_F(ArticlePanelTest, ArticlesThatCannotBeReadOrWrittenBackStayUntouched) {
  // A named pipe cannot be read as an article.
  dir.fifo("arts/pipe.html");
  // Marked UTF-8 but holding a byte that is none: writing it back would change that byte.
  const std::string broken = "\xEF\xBB\xBF<p>\xC3(</p><img src=\"" + Pic("f.jpg") + "\">";
  Write("broken.html", broken);
  panel.overwriteCheck.checked = 1;
  Run();
  EXPECT_EQ(Read(Arts() / "broken.html"), broken);
  EXPECT_TRUE(fs::is_fifo(Arts() / "pipe.html"));
  // With overwrite on, both articles keep their bytes, nothing else is created, and fetched stays
  // empty: the broken article is refused before any of its pictures is requested.
  EXPECT_EQ(FilesUnder(Arts()), (std::set<std::string>{"broken.html", "pipe.html"}));
  EXPECT_TRUE(fetched.empty());
  EXPECT_EQ(Rows(), (std::multiset<std::string>{
                        "2|文章读取失败！|" + Str(dir.text()) + "/arts/pipe.html|pipe.html",
                        "2|文章无法按原编码写回：UTF-8|" + Str(dir.text()) +
                            "/arts/broken.html|broken.html",
                    }));
}

TEST_F(ArticlePanelTest, NamesFromTheAddressPathStayInsideTheOutputFolder) {
  // The encoded "..%2F.." and the "../" segments try to climb out of the output folder, yet the
  // address-path naming must keep every file under arts/.
  Write("a.html", "<img src=\"" + Pic("..%2F../up/../../x.jpg") + "\"><img src=\"" +
                      Pic("dir/x.jpg") + "\">");
  ComboSelectIndex(panel.namingBox, 1);  // the address path as folders
  Run();
  std::set<std::string> files = FilesUnder(dir.path());
  EXPECT_EQ(files.size(), 4u);  // the article, its copy and the two pictures
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    EXPECT_EQ(file.rfind("arts/", 0), 0u);
  }
  // The other picture lands under img with its address path below it, so exactly one file ends in
  // /p/dir/x.jpg.
  EXPECT_EQ(std::count_if(files.begin(), files.end(),
                          [](const std::string& f) {
                            return f.rfind("arts/转存文章/img/", 0) == 0 &&
                                   f.ends_with("/p/dir/x.jpg");
                          }),
            1);
}

TEST_F(ArticlePanelTest, PicturesOfTheSameNameKeepTheirOwnFiles) {
  // Two pictures named 1.jpg come from different folders, and b.html repeats a.html's address. A
  // single thread makes the order of the articles' pictures fixed.
  Write("a.html", "<img src=\"" + Pic("x/1.jpg") + "\">");
  Write("b.html", "<img src=\"" + Pic("y/1.jpg") + "\"><img src=\"" + Pic("x/1.jpg") + "\">");
  ComboSelectIndex(panel.threadBox, 0);  // one thread: the articles' pictures in their order
  Run();
  // Whichever article came first kept the plain name; each refers to its own picture.
  const fs::path out = Arts() / "转存文章";
  auto srcs = [&](const std::string& article) {
    std::vector<std::string> found;
    std::string html = Read(out / article);
    for (size_t at = html.find("src=\""); at != std::string::npos; at = html.find("src=\"", at)) {
      at += 5;
      found.push_back(html.substr(at, html.find('"', at) - at));
    }
    return found;
  };
  // Each src starts with "./", which substr(2) strips to get the path under the output folder.
  auto bytesOf = [&](const std::string& src) { return Read(out / src.substr(2)); };
  const std::vector<std::string> a = srcs("a.html"), b = srcs("b.html");
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(bytesOf(a[0]), PictureBytes("/p/x/1.jpg"));
  EXPECT_EQ(bytesOf(b[0]), PictureBytes("/p/y/1.jpg"));
  // The repeated address reuses the file already saved instead of being fetched into a new one, so
  // a second name (1_1.jpg) exists only for y/1.jpg.
  EXPECT_EQ(b[1], a[0]);
  EXPECT_EQ(FilesUnder(out / "img"), (std::set<std::string>{"1.jpg", "1_1.jpg"}));
}

TEST_F(ArticlePanelTest, StopWhileQueuingLeavesTheArticleUnwritten) {
  Write("a.html", "<img src=\"" + Pic("slow1.jpg") + "\"><img src=\"" + Pic("slow2.jpg") +
                      "\"><img src=\"" + Pic("slow3.jpg") + "\">");
  ComboSelectIndex(panel.threadBox, 0);
  // The click that stops arrives once the first picture is being fetched, while the controller
  // waits for room.
  std::u16string stopping;
  std::vector<std::u16string> captions;
  // A 5 ms timer fires inside Run's message loop. It records each caption change and clicks start
  // exactly once, as soon as the server has seen any request.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    const std::u16string caption = ButtonGetCaption(panel.startButton);
    if (captions.empty() || captions.back() != caption) captions.push_back(caption);
    if (!fetchedAny || !stopping.empty()) return;
    panel.OnArticleButtonClick(panel.startButton);
    stopping = ButtonGetCaption(panel.startButton);
  });
  poll.start(5);
  // Each picture then takes 1.5 s, so the stop click lands while the first one is still in flight.
  slowPictures = true;
  Run();
  EXPECT_EQ(Str(stopping), "正在停止");
  // The picture in flight is counted down until the stop has ended it.
  EXPECT_NE(std::find(captions.begin(), captions.end(), u"剩余任务数(1)"), captions.end());
  EXPECT_EQ(Str(ButtonGetCaption(panel.startButton)), "开始转存");
  // The article stays unwritten and only the first picture has a row; the other two were never
  // requested.
  EXPECT_FALSE(fs::exists(Arts() / "转存文章" / "a.html"));
  EXPECT_EQ(ListGetRowCount(panel.resultList), 1);
  EXPECT_EQ(fetched.count("/p/slow2.jpg") + fetched.count("/p/slow3.jpg"), 0u);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(Str(messages[0]).find("已转存 0 张图片。"), std::string::npos);
  // Its fetched picture was stopped, but the article was not written: nothing to say of it.
  EXPECT_EQ(Str(messages[0]).find("因停止"), std::string::npos) << Str(messages[0]);
}

// The cloud variant: the strip's Alibaba fields point at a fake OSS on loopback.
TEST_F(ArticlePanelTest, CloudDumpUploadsInsteadOfWritingAndTheArticleGetsThePrefixedAddress) {
  const std::string ossHost = "pics.oss-cn-test.cloud-oss.test";
  fs::create_directories(dir.path() / "oss");
  FakeCloudEndpoint oss(FakeCloudProvider::kOss, dir.path() / "oss", ossHost);
  const int port = oss.start();
  FakeCloudConfig cloud;
  cloud.accessId = "LTAItest";
  cloud.secret = "oss-secret";
  cloud.bucket = "pics";
  cloud.serverNow = UnixTimeMs() / 1000;
  oss.Configure(cloud);
  AddNetworkHostMapping(U(ossHost + ":" + std::to_string(port) + ":127.0.0.1"));
  SetOssServiceDomain(U("cloud-oss.test:" + std::to_string(port)));
  SetNetworkCaFile(U(oss.certFile()));

  rg_YunZhuaiChuMianBanLei2& strip = panel.cloudPanel;
  strip.failurePageFolder = dir.text() + u"/";
  strip.alibabaCheck.checked = 1;
  strip.CloudDumpProviderClicked(strip.alibabaCheck, 0);
  // Each text is set and its change event raised, as typing into the box would do, so the strip
  // takes the value.
  for (auto [box, text] :
       {std::pair{&strip.accessKeyIdBox, u"LTAItest"},
        std::pair{&strip.accessKeySecretBox, u"oss-secret"},
        std::pair{&strip.ossBucketBox, u"pics"}, std::pair{&strip.ossRegionBox, u"cn-test"}}) {
    ComboSetText(*box, text);
    box->editTextChanged.Raise(*box);
  }
  // The cloud button toggles: the first click shows 关闭, the second the enabled caption.
  panel.OnArticleButtonClick(panel.cloudButton);
  EXPECT_EQ(Str(ButtonGetCaption(panel.cloudButton)), "关闭");
  panel.OnArticleButtonClick(panel.cloudButton);
  EXPECT_EQ(Str(ButtonGetCaption(panel.cloudButton)), "云转储\r\n已启用");

  Write("a.html", "<p><img src=\"" + Pic("g.jpg") + "\"></p>");
  ComboSetText(panel.outputPrefixBox, u"cdn.example.com");
  Run();
  // The rows and received requests of the first run are kept before the second run replaces the
  // rows.
  const auto uploaded = Rows();
  const std::vector<FakeCloudRequest> received = oss.Received();
  // A refusal: the row says why, the article keeps the address, nothing is stored locally.
  Write("b.html", "<p><img src=\"" + Pic("h.jpg") + "\"></p>");
  // Removing a.html leaves the second run with b.html alone, and so with a single refused picture.
  fs::remove(Arts() / "a.html");
  cloud.rejectEveryTime = true;
  oss.Configure(cloud);
  Run();
  const auto refused = Rows();
  cloud.rejectEveryTime = false;
  SetNetworkCaFile(u"");
  SetOssServiceDomain(u"aliyuncs.com");
  ClearNetworkHostMappings();
  ASSERT_EQ(refused.size(), 1u);
  // On a refusal the row is a failure, the copied article keeps the original address, and a
  // failure page is written into failurePageFolder.
  EXPECT_EQ(refused.begin()->rfind("2|阿里云对象存储，上传失败！", 0), 0u) << *refused.begin();
  EXPECT_EQ(Read(Arts() / "转存文章" / "b.html"), "<p><img src=\"" + Pic("h.jpg") + "\"></p>");
  EXPECT_TRUE(fs::exists(dir.path() / "阿里云对象存储失败代码.html"));

  const fs::path out = Arts() / "转存文章";
  EXPECT_EQ(FilesUnder(out), (std::set<std::string>{"a.html", "b.html"}));
  EXPECT_EQ(Read(out / "a.html"), "<p><img src=\"http://cdn.example.com/img/g.jpg\"></p>");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].verdict, "ok");
  EXPECT_EQ(received[0].fileBytes, PictureBytes("/p/g.jpg"));
  EXPECT_EQ(uploaded, (std::multiset<std::string>{"1|http://cdn.example.com/img/g.jpg|" +
                                                  Pic("g.jpg") + "|a.html"}));
}

}  // namespace
