// Each control of a panel, changed as the user changes it, reaches the settings record its run
// reads and its own key in the settings file. The keys are written out literally: a key built
// from another name, or a control whose change never reaches the run, shows here.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/article_panel.h"
#include "app/batch_panel.h"
#include "app/keyword_panel.h"
#include "app/site_panel.h"
#include "controls/combo_state.h"
#include "controls/control_state.h"
#include "foundation/config_store.h"
#include "platform/code_editor.h"
#include "platform/core/text.h"
#include "support/fake_secret_store.h"
#include "support/mouse_input.h"
#include "support/qt_app.h"
#include "support/settings_text.h"
#include "support/temp_dir.h"

namespace {

// Types the text over what an edit box (or a drop-down box's edit part) holds, as keys would.
void Type(rg_edit_box& edit, const std::u16string& text) {
  // qobject_cast yields null when the widget is not a single-line edit; the fatal assertion then
  // leaves only this helper, and the failure stays recorded for the test.
  auto* line = qobject_cast<QLineEdit*>(edit.Widget());
  ASSERT_NE(line, nullptr);
  // Selecting everything first makes the insert replace the whole content, as typing over a
  // selection does; without it the text would go in at the caret, beside what the box already
  // held.
  line->selectAll();
  line->insert(QString::fromStdU16String(text));
}
// A drop-down box is typed into through its edit part, so both kinds of box share one path to the
// line edit.
void Type(rg_DorvaneZuGeKuang1& box, const std::u16string& text) { Type(box.editPart, text); }

// Chooses an item of a list-only box as a click on its row does: the index, then the event.
void Choose(rg_DorvaneZuGeKuang1& box, int index) {
  // The index is set before the event is raised, so the handler reads the new selection; the other
  // order would hand it the previous item.
  ComboSelectIndex(box, index);
  box.itemChosen.Raise(box);
}

// A left click on a button's or check box's face.
void Click(rg_DorvaneAnNiu1& button) {
  // The click goes to the face painter's widget, the one that takes the mouse, at its centre so it
  // falls inside the face; a face 80 by 24 is clicked at (40, 12).
  QWidget* face = button.facePainter.Widget();
  ASSERT_NE(face, nullptr);
  ClickAt(face, QPoint(face->width() / 2, face->height() / 2));
}

// Renders an integer as decimal text so that indices and flags can be compared with expectedLive
// as strings; 25 becomes u"25".
std::u16string Number(int value) { return Utf8ToText(std::to_string(value)); }

// One control: how the user changes it, what the run's settings record then holds (empty: the
// run takes it otherwise), and the key and value the settings file gets.
struct Control {
  // Shows in SCOPED_TRACE, so a failure names the control it came from.
  const char* name;
  std::function<void()> change;
  // May be null; Check then skips the live comparison for this control.
  std::function<std::u16string()> live;
  // Can differ from value: a thread box at index 2 holds "3" in the record but "2" in the file,
  // and a checked box holds "1" but writes "真".
  std::u16string expectedLive;
  std::u16string key;  // a long text: the name of its file beside the settings file
  std::u16string value;
  // When set, value is compared with the whole content of the file "ini/[section]key" instead of
  // an entry in the settings file's section.
  bool longText = false;
};

// A settings file in a temporary folder, loaded as the program loads it, and a keyring in memory.
class PanelSettingsTest : public ::testing::Test {
 protected:
  // Runs before each test body, so the panels built there load from and save to this
  // configuration.
  void SetUp() override {
    EnsureQtApp();
    QApplication::setQuitOnLastWindowClosed(false);
    LoadConfigFile(config, dir.text() + u"/软件配置.ini", 1);
    // TearDown clears this pointer, so no control outlives the test while pointing at a destroyed
    // configuration.
    SetGlobalControlConfig(&config);
  }
  void TearDown() override { SetGlobalControlConfig(nullptr); }

  // Changes each control in turn and reads the record at once; then saves as a run's start does
  // and reads the file.
  void Check(const std::vector<Control>& controls, const std::u16string& section,
             const std::function<void()>& saveAndWrite) {
    // Each control's record is checked right after its own change, so a control that reaches the
    // record only when saving fails here, under its own name.
    for (const Control& c : controls) {
      SCOPED_TRACE(c.name);
      c.change();
      if (c.live) {
        EXPECT_EQ(TextToUtf8(c.live()), TextToUtf8(c.expectedLive));
      }
    }
    // Saving runs once, after every change, so the file holds all the controls' values together.
    saveAndWrite();
    // Only the panel's own section is read; a key that was written under another section is
    // reported as missing.
    const std::map<std::u16string, std::u16string> saved =
        SectionItems(Utf16FileText(dir.read("软件配置.ini")), section);
    for (const Control& c : controls) {
      SCOPED_TRACE(c.name);
      // For the keyword panel's keywords this reads "ini/[关键词采集]编辑框关键词".
      if (c.longText) {
        EXPECT_EQ(TextToUtf8(Utf16FileText(
                      dir.read("ini/[" + TextToUtf8(section) + "]" + TextToUtf8(c.key)))),
                  TextToUtf8(c.value));
        continue;
      }
      auto found = saved.find(c.key);
      // A fatal failure here ends Check, so the controls after the missing key are not compared.
      ASSERT_NE(found, saved.end()) << "no key " << TextToUtf8(c.key);
      EXPECT_EQ(TextToUtf8(found->second), TextToUtf8(c.value));
    }
  }

  TempDir dir;
  // Declared before the guard that installs it, so the store is built before it is installed and
  // destroyed after it is removed.
  FakeSecretStore store;
  ScopedSecretStore installed{store};
  // Declared last, so it is destroyed first, after TearDown has cleared the global pointer to it.
  rg_DorvaneMFCZuJianPeiZhiLei config;
};

TEST_F(PanelSettingsTest, KeywordPanelControlsReachTheRunAndTheirKeys) {
  rg_GuanJianCiCaiJiJieMianLei panel;
  panel.showTitleTip = [](const std::u16string&) {};
  ASSERT_TRUE(WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0));
  // Each call reads the record anew, so every live check sees the state after its own change and
  // not a snapshot from before.
  auto s = [&] { return panel.settings.Get(); };
  const std::u16string folder = dir.text() + u"/图片";
  // The threads row chooses index 2 and expects "3" in the record because the record keeps the
  // item's text, while the file keeps the index.
  Check(
      {
          {"keywords", [&] { Type(panel.keywordEdit, u"猫|狗"); }, [&] { return s().keywords; },
           u"猫|狗", u"编辑框关键词", u"猫|狗", true},
          {"size", [&] { Choose(panel.sizeBox, 2); }, [&] { return Number(s().sizeIndex); }, u"2",
           u"组合框尺寸", u"2"},
          {"type", [&] { Choose(panel.typeBox, 1); }, [&] { return Number(s().typeIndex); }, u"1",
           u"组合框类型", u"1"},
          {"colour", [&] { Choose(panel.colourBox, 4); },
           [&] { return Number(s().colourIndex) + u" " + s().colourItem; }, u"4 绿(green)",
           u"组合框颜色", u"4"},
          {"save folder", [&] { Type(panel.saveDirectoryEdit, folder); },
           [&] { return s().saveDirectory; }, folder, u"编辑框保存目录", folder},
          {"count", [&] { Type(panel.countBox, u"25"); }, [&] { return s().countText; }, u"25",
           u"组合框采集数量.内容", u"25"},
          {"naming", [&] { Choose(panel.namingBox, 1); }, [&] { return Number(s().namingIndex); },
           u"1", u"组合框保存文件名", u"1"},
          {"threads", [&] { Choose(panel.threadBox, 2); }, [&] { return s().threadText; }, u"3",
           u"组合框线程数", u"2"},
          {"proxy", [&] { Type(panel.proxyBox, u"10.0.0.9:3128"); }, [&] { return s().proxy; },
           u"10.0.0.9:3128", u"组合框代理.内容", u"10.0.0.9:3128"},
          {"template", [&] { Type(panel.templateBox, u"#地址#"); },
           [&] { return s().templateText; }, u"#地址#", u"组合框仅保存图片地址.内容", u"#地址#"},
      },
      u"关键词采集", [&] { panel.SyncKeywordSettings(1, 1); });
}

// The addresses row sets the editor's text directly and has no live check, because the record does
// not hold the list until a run starts.
TEST_F(PanelSettingsTest, BatchPanelControlsReachTheRunAndTheirKeys) {
  rg_PiLiangXiaZaiTuPianJieMianLei panel;
  panel.showTitleTip = [](const std::u16string&) {};
  ASSERT_TRUE(WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0));
  auto s = [&] { return panel.settings.Get(); };
  const std::u16string folder = dir.text() + u"/下载";
  // The sub-folder template contains a backslash; it must come back unchanged both in the record
  // and in the file.
  Check(
      {
          // The run takes the address list when it starts.
          {"addresses", [&] { CodeEditorSetText(panel.addressBox, u"http://a.example/1.png"); },
           nullptr, u"", u"Dorvane火花编辑框地址列表", u"http://a.example/1.png", true},
          {"referer", [&] { Type(panel.refererBox, u"https://r.example/"); },
           [&] { return s().referer; }, u"https://r.example/", u"组合框图片来路.内容",
           u"https://r.example/"},
          {"save folder", [&] { Type(panel.saveDirectoryEdit, folder); },
           [&] { return s().saveDirectory; }, folder, u"编辑框保存目录", folder},
          {"sub-folder template", [&] { Type(panel.templateBox, u"file\\x"); },
           [&] { return s().subfolderTemplate; }, u"file\\x", u"组合框图片存放子目录名.内容",
           u"file\\x"},
          {"download type", [&] { Choose(panel.typeBox, 5); },
           [&] { return Number(s().typeIndex); }, u"5", u"组合框下载类型", u"5"},
          {"naming", [&] { Choose(panel.namingBox, 1); }, [&] { return Number(s().namingIndex); },
           u"1", u"组合框保存文件名", u"1"},
          {"threads", [&] { Choose(panel.threadBox, 2); }, [&] { return s().threadText; }, u"3",
           u"组合框线程数", u"2"},
          {"proxy", [&] { Type(panel.proxyBox, u"10.0.0.9:3128"); }, [&] { return s().proxy; },
           u"10.0.0.9:3128", u"组合框代理.内容", u"10.0.0.9:3128"},
      },
      u"批量下载图片", [&] { panel.SyncBatchSettings(1, 1); });
}

TEST_F(PanelSettingsTest, ArticlePanelControlsReachTheRunAndTheirKeys) {
  rg_ZhuaiCunWenZhangTuJieMianLei panel;
  panel.showTitleTip = [](const std::u16string&) {};
  // Stands in for the dialog that the exclusion button opens: returning 1 with "*skip*" makes the
  // click store that text without any window being shown.
  panel.askText = [](const std::u16string&, const std::u16string&, const std::u16string&,
                     std::u16string& result) {
    result = u"*skip*";
    return 1;
  };
  ASSERT_TRUE(WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0));
  auto s = [&] { return panel.settings.Get(); };
  const std::u16string folder = dir.text() + u"/文章";
  // The overwrite box is clicked once from unchecked, so the record holds 1 and the file holds
  // "真".
  Check(
      {
          {"article folder", [&] { Type(panel.folderEdit, folder); },
           [&] { return s().articleFolder; }, folder, u"编辑框文章目录", folder},
          {"overwrite", [&] { Click(panel.overwriteCheck); }, [&] { return Number(s().overwrite); },
           u"1", u"Dorvane选中框覆盖原文件", u"真"},
          {"filter", [&] { Type(panel.filterBox, u"*.htm"); }, [&] { return s().filter; }, u"*.htm",
           u"组合框文章过滤.内容", u"*.htm"},
          {"referer", [&] { Type(panel.refererBox, u"https://r.example/"); },
           [&] { return s().referer; }, u"https://r.example/", u"组合框图片来路.内容",
           u"https://r.example/"},
          {"exclusion", [&] { Click(panel.exclusionButton); }, [&] { return s().exclusion; },
           u"*skip*", u"Dorvane按钮排除图片..", u"*skip*"},
          {"sub-folder template", [&] { Type(panel.templateBox, u"pics"); },
           [&] { return s().folderTemplate; }, u"pics", u"组合框图片存放子目录名.内容", u"pics"},
          {"naming", [&] { Choose(panel.namingBox, 1); }, [&] { return Number(s().namingIndex); },
           u"1", u"组合框保存文件名", u"1"},
          {"threads", [&] { Choose(panel.threadBox, 2); }, [&] { return s().threadText; }, u"3",
           u"组合框线程数", u"2"},
          {"download prefix", [&] { Type(panel.downloadPrefixBox, u"https://img.example.org"); },
           [&] { return s().downloadPrefix; }, u"https://img.example.org",
           u"组合框下载时·路径前缀.内容", u"https://img.example.org"},
          {"output prefix", [&] { Type(panel.outputPrefixBox, u"无"); },
           [&] { return s().outputPrefix; }, u"无", u"组合框输出时·路径前缀.内容", u"无"},
      },
      u"转存文章图", [&] { panel.SyncArticleSettings(1, 1); });
}

// The site panel stores its addresses under the key "编辑框关键词", the same key the keyword panel uses;
// they stay apart only because the sections differ.
TEST_F(PanelSettingsTest, SitePanelControlsReachTheRunAndTheirKeys) {
  rg_ZhengZhanCaiJiJieMianLei panel;
  panel.showTitleTip = [](const std::u16string&) {};
  ASSERT_TRUE(WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0));
  auto s = [&] { return panel.settings.Get(); };
  const std::u16string folder = dir.text() + u"/整站";
  // The browser row expects "4 等待7秒": the record keeps both the index and the text of the chosen
  // item, while the file keeps only the index.
  Check(
      {
          {"addresses", [&] { Type(panel.addressEdit, u"http://a.example/|http://b.example/"); },
           [&] { return s().addresses; }, u"http://a.example/|http://b.example/", u"编辑框关键词",
           u"http://a.example/|http://b.example/", true},
          {"size", [&] { Type(panel.sizeBox, u"大于800x600"); }, [&] { return s().sizeText; },
           u"大于800x600", u"组合框尺寸.内容", u"大于800x600"},
          {"depth", [&] { Choose(panel.depthBox, 3); }, [&] { return Number(s().depthIndex); },
           u"3", u"组合框层次", u"3"},
          {"sub-layer", [&] { Choose(panel.subLayerBox, 2); },
           [&] { return Number(s().subLayerIndex); }, u"2", u"组合框子层匹配", u"2"},
          {"title", [&] { Click(panel.titleCheck); }, [&] { return Number(s().needTitle); }, u"1",
           u"Dorvane选中框有标题", u"真"},
          {"save folder", [&] { Type(panel.saveDirectoryEdit, folder); },
           [&] { return s().saveDirectory; }, folder, u"编辑框保存目录", folder},
          {"count", [&] { Type(panel.countBox, u"25"); }, [&] { return s().countText; }, u"25",
           u"组合框采集数量.内容", u"25"},
          {"naming", [&] { Choose(panel.namingBox, 1); }, [&] { return Number(s().namingIndex); },
           u"1", u"组合框保存文件名", u"1"},
          {"threads", [&] { Choose(panel.threadBox, 2); }, [&] { return s().threadText; }, u"3",
           u"组合框线程数", u"2"},
          {"proxy", [&] { Type(panel.proxyBox, u"10.0.0.9:3128"); }, [&] { return s().proxy; },
           u"10.0.0.9:3128", u"组合框代理.内容", u"10.0.0.9:3128"},
          {"template", [&] { Type(panel.templateBox, u"#地址#"); },
           [&] { return s().templateText; }, u"#地址#", u"组合框仅保存图片地址.内容", u"#地址#"},
          {"browser", [&] { Choose(panel.browserBox, 4); },
           [&] { return Number(s().browserIndex) + u" " + s().browserText; }, u"4 等待7秒",
           u"组合框浏览器", u"4"},
      },
      u"整站采集", [&] { panel.SyncSiteSettings(1, 1); });
}

}  // namespace
