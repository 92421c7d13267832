/*
 * Tests the batch download panel against a loopback HTTP server that answers /p/<name> with a
 * GIF-header body and /page.html with HTML, which the run counts as failed. SetUp installs a fake
 * secret store and a global control config that receives the panel's section. It also routes
 * message boxes to a recorder and replaces the panel's showFailedLines and beep hooks with
 * recorders, so runs end without modal boxes. It then fills the save directory, template and
 * naming and captures them. The tests run downloads with Start, read the written config with
 * ConfigText, and check the section's keys, where secrets go, the failed-lines report, the
 * clipboard copy and dropped files.
 */
#include "app/batch_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "controls/combo_state.h"
#include "controls/control_state.h"
#include "controls/input_box.h"
#include "foundation/config_store.h"
#include "foundation/file_helpers.h"
#include "platform/code_editor.h"
#include "platform/core/desktop.h"
#include "platform/drops.h"
#include "support/fake_secret_store.h"
#include "support/http_server.h"
#include "support/mouse_input.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// UTF-8 so gtest messages print the text readably.
std::string Str(const std::u16string& text) { return TextToUtf8(text); }

class BatchPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    QApplication::setQuitOnLastWindowClosed(false);
    SetGlobalControlConfig(&config);
    // Seven bytes, GIF89a and a NUL, then the path, so each saved picture differs by its address.
    server.server().Get(R"(/p/(.*))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::string("GIF89a\0", 7) + req.path, "image/gif");
    });
    server.server().Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html></html>", "text/html");
    });
    // Each connection serves one request.
    server.server().set_keep_alive_max_count(1);
    server.start();
    SetMessageBoxHandler(
        [this](const std::u16string& text, int, const std::u16string& caption, WindowHandle) {
          messages.push_back(caption + u"|" + text);
          return 1;
        });
    // Title tips are discarded; showFailedLines is recorded instead of shown.
    panel.showTitleTip = [](const std::u16string&) {};
    panel.showFailedLines = [this](const std::u16string& text, const std::u16string& prompt) {
      failedBoxes.push_back({text, prompt});
    };
    panel.beep = [this] { ++beeps; };
    ASSERT_TRUE(WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0));
    WinControlSetText(panel.saveDirectoryEdit, dir.text() + u"/保存");
    ComboSetText(panel.templateBox, u"file");
    ComboSelectIndex(panel.namingBox, 0);
    // The panel works from these captured values; tests that change boxes call CaptureSettings
    // again before SyncBatchSettings.
    panel.CaptureSettings();
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    SetGlobalControlConfig(nullptr);
  }
  std::u16string Url(const std::string& path) const { return Utf8ToText(server.url(path)); }
  // Serialises the whole config, all sections, as the store would write it.
  std::string ConfigText() {
    std::u16string text;
    ConfigToText(config, text);
    return Str(text);
  }
  // The run completes within the click, since tests check its results right after.
  void Start() { panel.OnBatchButtonClick(panel.startButton); }

  FakeSecretStore store;
  // Declared after store, so it is destroyed before the store it installs.
  ScopedSecretStore installed{store};
  rg_DorvaneMFCZuJianPeiZhiLei config;
  TempDir dir;
  LoopbackServer server;
  std::vector<std::u16string> messages;
  std::vector<std::pair<std::u16string, std::u16string>> failedBoxes;
  int beeps = 0;
  // Declared last, so it is destroyed before the config, server and store it uses.
  rg_PiLiangXiaZaiTuPianJieMianLei panel;
};

TEST_F(BatchPanelTest, FreshPanelHoldsItsDefaults) {
  rg_PiLiangXiaZaiTuPianJieMianLei fresh;
  ASSERT_TRUE(WinControlCreate(fresh, nullptr, 0, 0, 1246, 680, 0));
  // The default address text is two hint lines.
  EXPECT_EQ(SplitBatchLines(CodeEditorGetText(fresh.addressBox)).size(), 2u);
  EXPECT_EQ(Str(ComboGetText(fresh.templateBox)), "file\\[年月日]");
  EXPECT_EQ(Str(ComboGetText(fresh.namingBox)), "图片标题");
  EXPECT_EQ(Str(ComboGetText(fresh.threadBox)), "10");
  EXPECT_EQ(Str(ComboGetText(fresh.typeBox)), "图片(超时10秒)");
  EXPECT_EQ(Str(ComboGetText(fresh.refererBox)), "无");
  EXPECT_EQ(Str(ButtonGetCaption(fresh.startButton)), "开始下载");
  EXPECT_EQ(Str(ButtonGetCaption(fresh.cloudButton)), "云转储\r\n未启用");
  EXPECT_EQ(Str(WinControlGetText(fresh.saveDirectoryEdit)), Str(ProgramDirectory() + u"批量下载"));
  EXPECT_FALSE(WindowIsVisible(fresh.cloudPanel));
  // The layout splits the free height 3 : 7 between the address box and the list.
  EXPECT_NEAR(WindowOuterHeight(fresh.addressBox) * 7.0 / 3.0, WindowOuterHeight(fresh.resultList),
              4);
  EXPECT_EQ(WindowTop(fresh.settingsFrame),
            WindowTop(fresh.resultList) + WindowOuterHeight(fresh.resultList));
}

// Type index 5 relabels the naming items for files but keeps index 2, and the template's label
// changes too.
TEST_F(BatchPanelTest, FileTypeRelabelsNamingAndTemplateAndIsLoadedSo) {
  ComboSelectIndex(panel.namingBox, 2);
  ComboSelectIndex(panel.typeBox, 5);
  panel.OnBatchComboChanged(panel.typeBox);
  std::vector<std::string> items;
  for (int i = 0; i < 4; ++i) items.push_back(Str(ComboGetItemText(panel.namingBox, i)));
  EXPECT_EQ(items, (std::vector<std::string>{"文件名", "文件路径", "文件标题", "自动命名"}));
  EXPECT_EQ(ComboGetIndex(panel.namingBox), 2);
  EXPECT_EQ(Str(ComboGetLabel(panel.templateBox)), "文件存放子目录名");
  ComboSetText(panel.proxyBox, u"10.0.0.1:8080,user,s3cret");
  panel.CaptureSettings();
  // Writes the captured settings to the config; this file always passes 1, 0.
  panel.SyncBatchSettings(1, 0);
  const std::string saved = ConfigText();
  EXPECT_EQ(saved.find("s3cret"), std::string::npos) << saved;
  EXPECT_EQ(Str(store.secrets[u"批量下载图片/代理"]), "s3cret");
  EXPECT_NE(saved.find("组合框下载类型=5"), std::string::npos) << saved;
  // The template keeps the key formed from its first label.
  EXPECT_NE(saved.find("组合框图片存放子目录名.内容=file"), std::string::npos) << saved;

  // A second panel loads from the config and the store: the proxy comes back whole in settings,
  // but the box masks the password.
  rg_PiLiangXiaZaiTuPianJieMianLei second;
  ASSERT_TRUE(WinControlCreate(second, nullptr, 0, 0, 1246, 680, 0));
  EXPECT_EQ(Str(ComboGetText(second.namingBox)), "文件标题");
  EXPECT_EQ(Str(ComboGetLabel(second.templateBox)), "文件存放子目录名");
  EXPECT_EQ(Str(second.settings.Get().proxy), "10.0.0.1:8080,user,s3cret");
  EXPECT_EQ(Str(ComboGetText(second.proxyBox)), "10.0.0.1:8080,user,******");
}

TEST_F(BatchPanelTest, RunSavesEveryLineAndListsTheFailedOnes) {
  // Leading spaces, a duplicate, a page, and blank and space-only lines: the blank lines are
  // dropped, leaving 3 rows, and the duplicate is saved as a_1.gif.
  CodeEditorSetText(panel.addressBox, u"  " + Url("/p/a.gif") + u"\r\n\r\n" + Url("/p/a.gif") +
                                          u"\r\n" + Url("/page.html") + u"\r\n   \r\n");
  Start();
  ASSERT_EQ(failedBoxes.size(), 1u);
  // Each failed address ends with CRLF, and the prompt counts the 2 saved pictures.
  EXPECT_EQ(Str(failedBoxes[0].first), Str(Url("/page.html")) + "\r\n");
  EXPECT_NE(failedBoxes[0].second.find(u"已下载 2 张图片"), std::u16string::npos);
  EXPECT_TRUE(failedBoxes[0].second.ends_with(u"\r\n\r\n（有部分失败看下面列表）"));
  // With failures, the failed-lines box replaces the message box.
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(ListGetRowCount(panel.resultList), 3);
  EXPECT_TRUE(fs::exists(dir.path() / "保存/file/a.gif"));
  EXPECT_TRUE(fs::exists(dir.path() / "保存/file/a_1.gif"));
  EXPECT_EQ(Str(ButtonGetCaption(panel.startButton)), "开始下载");
  EXPECT_EQ(panel.cloudButton.state, 0);

  // The finished rows' first cells, in row order.
  ClipboardSetText(u"before");
  panel.OnBatchButtonClick(panel.copyButton);
  std::vector<std::u16string> done;
  for (int row = 0; row < 3; ++row)
    if (ListGetRowData(panel.resultList, row) == 1)
      done.push_back(ListGetCell(panel.resultList, row, 0));
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(Str(ClipboardGetText()), Str(done[0] + u"\r\n" + done[1]));
  EXPECT_EQ(beeps, 1);

  // Everything saved: the message box, and the run's counts start again.
  CodeEditorSetText(panel.addressBox, Url("/p/b.gif"));
  Start();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(u"信息:|下载完成！"), std::u16string::npos);
  EXPECT_NE(messages[0].find(u"已下载 1 张图片"), std::u16string::npos);
}

// The usage notes hold the one input box while a run ends with a failed line: the list of failed
// lines is not lost but shows once the notes are closed, and Esc typed then closes it.
TEST_F(BatchPanelTest, FailedLinesShowOnceTheUsageNotesAreClosed) {
  rg_PiLiangXiaZaiTuPianJieMianLei fresh;
  // The default hook shows the panel's own input box.
  panel.showFailedLines = fresh.showFailedLines;  // the panel's own box, not the recording seam
  CodeEditorSetText(panel.addressBox, Url("/p/a.gif") + u"\r\n" + Url("/page.html"));
  rg_DorvaneShuRuKuangLei& box = GlobalInputBox();
  QObject context;
  std::u16string notesAfterRun;
  // Runs inside InputBoxShow's loop below, while the notes hold the box; the notes must still be
  // there after the run, and FormClose then ends them.
  QTimer::singleShot(0, &context, [&] {
    Start();
    notesAfterRun = InputBoxText(box);
    FormClose(box);
  });
  struct Shown {
    std::u16string title, text;
    bool readOnly, closedByEsc;
  };
  std::vector<Shown> reports;
  QTimer watcher(&context);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    // Skips while the box is closed or still shows the notes.
    if (!box.HasWindow() || WinControlGetText(box) == u"疑点说明") return;
    // Waits until the box is active and focused, so the Esc reaches it.
    if (QApplication::activeWindow() != box.Widget() || !QApplication::focusWidget()) return;
    Shown shown{WinControlGetText(box), InputBoxText(box), InputBoxIsReadOnly(box), false};
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &esc);
    shown.closedByEsc = !box.HasWindow();
    // Closed here if Esc failed, so the test cannot hang on the box.
    if (box.HasWindow()) InputBoxCloseWithoutAsking(box);
    reports.push_back(shown);
  });
  watcher.start(5);
  // Blocks until the notes are closed, which the single shot above does.
  InputBoxShow(u"说明", u"", u"疑点说明");
  EXPECT_EQ(Str(notesAfterRun), "说明");  // the run's end did not take the notes' place
  ASSERT_TRUE(PumpUntil([&] { return !reports.empty() && !box.HasWindow(); }, 5000));
  // Lets a second, unexpected report appear before the count is checked.
  PumpFor(50);
  ASSERT_EQ(reports.size(), 1u);
  // Full-width colon, unlike the message box's "信息:".
  EXPECT_EQ(Str(reports[0].title), "信息：");
  EXPECT_EQ(Str(reports[0].text), Str(Url("/page.html")) + "\r\n");
  EXPECT_TRUE(reports[0].readOnly);
  EXPECT_TRUE(reports[0].closedByEsc);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Str(ButtonGetCaption(panel.startButton)), "开始下载");
}

// The default hint lines, taken as addresses, both fail.
TEST_F(BatchPanelTest, HintTextRunFailsBothLines) {
  CodeEditorSetText(
      panel.addressBox,
      u"输入网址（右下角设置下载类型为图片或文件），一行一个\r\n如果使用云转储...\r\n");
  Start();
  ASSERT_EQ(failedBoxes.size(), 1u);
  EXPECT_EQ(SplitBatchLines(failedBoxes[0].first).size(), 2u);
}

TEST_F(BatchPanelTest, CloudToggleShowsTheStripAndTheActionWord) {
  panel.OnBatchButtonClick(panel.cloudButton);
  EXPECT_TRUE(WindowIsVisible(panel.cloudPanel));
  EXPECT_EQ(Str(ButtonGetCaption(panel.cloudButton)), "关闭");
  // Ticking tencentCheck and raising each box's editTextChanged by hand fills that provider's four
  // fields.
  rg_YunZhuaiChuMianBanLei2& strip = panel.cloudPanel;
  strip.tencentCheck.checked = 1;
  strip.CloudDumpProviderClicked(strip.tencentCheck, 0);
  for (auto [box, text] : {std::pair{&strip.secretIdBox, u"id"},
                           {&strip.secretKeyBox, u"key"},
                           {&strip.cosBucketBox, u"b-1250000000"},
                           {&strip.cosRegionBox, u"ap-x"}}) {
    ComboSetText(*box, text);
    box->editTextChanged.Raise(*box);
  }
  panel.OnBatchButtonClick(panel.cloudButton);
  EXPECT_FALSE(WindowIsVisible(panel.cloudPanel));
  EXPECT_EQ(Str(ButtonGetCaption(panel.cloudButton)), "云转储\r\n已启用");
  // With cloud dumping enabled, the action word and the start caption switch to upload.
  EXPECT_EQ(Str(panel.ActionWord()), "上传");
  EXPECT_EQ(Str(ButtonGetCaption(panel.startButton)), "开始上传");
  // The cloud secret goes to the keyring under the panel's section, never into the file.
  panel.SyncBatchSettings(1, 0);
  EXPECT_EQ(ConfigText().find("=key"), std::string::npos);
  EXPECT_EQ(Str(store.secrets[u"批量下载图片/SecretKey"]), "key");
}

// The whole section as it is written (the store keeps its keys sorted): a key named otherwise, a
// box stored by its text where its index belongs, or a secret in the clear shows here.
TEST_F(BatchPanelTest, TheSectionHoldsItsKeysLiterallyAndNoSecret) {
  ComboSetText(panel.refererBox, u"https://r.example/");
  ComboSetText(panel.templateBox, u"file\\x");
  ComboSelectIndex(panel.namingBox, 1);
  ComboSelectIndex(panel.threadBox, 3);
  ComboSetText(panel.proxyBox, u"10.0.0.1:8080,user,pw");
  ComboSelectIndex(panel.typeBox, 5);
  rg_YunZhuaiChuMianBanLei2& strip = panel.cloudPanel;
  strip.tencentCheck.checked = 1;
  strip.CloudDumpProviderClicked(strip.tencentCheck, 0);
  for (auto [box, text] : {std::pair{&strip.secretIdBox, u"AKID"},
                           {&strip.secretKeyBox, u"cos-key"},
                           {&strip.cosBucketBox, u"b-1250000000"},
                           {&strip.cosRegionBox, u"ap-x"},
                           {&strip.accessKeySecretBox, u"oss-key"}}) {
    ComboSetText(*box, text);
    box->editTextChanged.Raise(*box);
  }
  panel.CaptureSettings();
  panel.SyncBatchSettings(1, 0);
  const std::string text = ConfigText();
  // The section runs from its header to the next line starting "[", searched from offset 1 so the
  // header itself is skipped.
  const size_t start = text.find("[批量下载图片]");
  ASSERT_NE(start, std::string::npos) << text;
  std::string section = text.substr(start);
  section = section.substr(0, section.find("\n[", 1));
  std::vector<std::string> lines;
  // Starts past the header line, strips trailing CR and drops empty lines.
  for (size_t at = section.find('\n') + 1; at < section.size();) {
    size_t end = section.find('\n', at);
    if (end == std::string::npos) end = section.size();
    std::string line = section.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    at = end + 1;
  }
  // Naming, threads and type are stored by index; the proxy is stored without its password; and
  // both secret fields are empty.
  std::vector<std::string> expected = {
      "组合框图片来路.内容=https://r.example/",
      "编辑框保存目录=" + Str(dir.text()) + "/保存",
      "组合框图片存放子目录名.内容=file\\x",
      "组合框保存文件名=1",
      "组合框线程数=3",
      "组合框代理.内容=10.0.0.1:8080,user",
      "组合框下载类型=5",
      "Dorvane选中框启用腾讯云对象存储=真",
      "组合框SecretId.内容=AKID",
      "组合框SecretKey.内容=",
      "组合框桶名.内容=b-1250000000",
      "组合框所属地域.内容=ap-x",
      "Dorvane选中框启用阿里云对象存储=假",
      "组合框阿里云AccessKeyId.内容=",
      "组合框阿里云AccessKeySecret.内容=",
      "组合框阿里云桶名.内容=",
      "组合框阿里云所属地域.内容=",
  };
  // Sorted on both sides, so only the set of lines counts.
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected) << section;
}

TEST_F(BatchPanelTest, DroppedFilesReplaceTheAddresses) {
  const fs::path a = dir.write("drop/a.png", "a");
  const fs::path b = dir.write("drop/b.txt", "b");
  CodeEditorSetText(panel.addressBox, u"http://old.example/x.png");
  // Two dropped files replace the old address, joined by CRLF in drop order with no trailing
  // break.
  ASSERT_TRUE(SimulateFileDrop(panel.addressBox, {Utf8ToText(a.string()), Utf8ToText(b.string())}));
  EXPECT_EQ(Str(CodeEditorGetText(panel.addressBox)), a.string() + "\r\n" + b.string());
}

}  // namespace
