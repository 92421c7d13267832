/*
 * Checks how control states are saved to and restored from the configuration. config.direction 1
 * writes and 0 reads, in config.currentSection, under a key made of a type prefix and either a
 * given key or one taken from the control. The cases cover the DPI-tagged window position key,
 * edit boxes, check boxes, a button and the spark edit box. The spark box's text goes to its own
 * file under the configuration's folder rather than into the section.
 */
#include "controls/control_state.h"

#include <gtest/gtest.h>

#include "controls/check_box.h"
#include "controls/edit_boxes.h"
#include "platform/basic_controls.h"
#include "platform/dpi.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace {

TEST(ControlStateTest, WindowPositionKeyCarriesTheScaleFactor) {
  const std::pair<double, const char16_t*> cases[] = {{1.0, u"窗口位置<DPI1>"},
                                                      {1.25, u"窗口位置<DPI1.25>"},
                                                      {1.5, u"窗口位置<DPI1.5>"},
                                                      {1.75, u"窗口位置<DPI1.75>"},
                                                      {2.0, u"窗口位置<DPI2>"}};
  // Each factor goes in through the testing setter. Trailing zeros are dropped in the key, so 1.0
  // gives <DPI1> and 1.5 gives <DPI1.5>.
  ScopedDpiFactor dpi(SetDpiScaleFactorForTesting, 0);
  for (const auto& [factor, key] : cases) {
    SCOPED_TRACE(factor);
    dpi.Set(factor);
    EXPECT_EQ(WindowPositionKeyPrefix(), key);
  }
}

TEST(ControlStateTest, EditBoxKeyIsTakenFromTheTagOnceAndTextRoundTrips) {
  EnsureQtApp();
  rg_DorvaneMFCZuJianPeiZhiLei config;
  config.currentSection = u"关键词采集";
  rg_edit_box first, second;
  first.tagText = u"关键词";
  WinControlSetText(first, u"猫\r\n狗");
  config.direction = 1;
  std::u16string key;
  // The key is 编辑框 plus tagText. In the stored text each \r\n becomes the single character 0x1E,
  // and reading turns it back, as the restore below shows.
  SyncEditBoxState(config, first, key, 0);
  EXPECT_EQ(key, u"编辑框关键词");
  EXPECT_EQ(ConfigGetValue(config, u"关键词采集", u"编辑框关键词", u""), u"猫\x1E狗");

  // The first derived key stays with the control even after its tag changed.
  first.tagText = u"别的";
  key.clear();
  SyncEditBoxState(config, first, key, 0);
  EXPECT_EQ(key, u"编辑框关键词");

  // A given key wins; a missing item keeps the current text.
  config.direction = 0;
  WinControlSetText(second, u"原样");
  // A given key also gets the 编辑框 prefix, so 关键词 finds the text saved above under 编辑框关键词.
  SyncEditBoxState(config, second, std::u16string_view(u"不存在"), 0);
  EXPECT_EQ(WinControlGetText(second), u"原样");
  SyncEditBoxState(config, second, std::u16string_view(u"关键词"), 0);
  EXPECT_EQ(WinControlGetText(second), u"猫\r\n狗");
}

// Two boxes with one caption share one key: the later save wins and both restore it.
TEST(ControlStateTest, CheckBoxesWithOneCaptionShareTheirKey) {
  EnsureQtApp();
  rg_DorvaneMFCZuJianPeiZhiLei config;
  config.currentSection = u"整站采集";
  rg_DorvaneXuanZhongKuang1 a, b;
  ButtonSetCaption(a, u"使用代理");
  ButtonSetCaption(b, u"使用代理");
  a.checked = 1;
  b.checked = 0;
  config.direction = 1;
  // With an empty key both boxes build Dorvane选中框 plus their caption, and checked is stored as 真
  // or 假. b's later save overwrites a's, so a restores unchecked.
  SyncCheckBoxState(config, a, std::u16string_view());
  EXPECT_EQ(ConfigGetValue(config, u"整站采集", u"Dorvane选中框使用代理", u""), u"真");
  SyncCheckBoxState(config, b, std::u16string_view());
  EXPECT_EQ(ConfigGetValue(config, u"整站采集", u"Dorvane选中框使用代理", u""), u"假");
  config.direction = 0;
  SyncCheckBoxState(config, a, std::u16string_view());
  EXPECT_EQ(a.checked, 0);

  rg_DorvaneAnNiu1 button;
  button.tagText = u"D:/图片";
  config.direction = 1;
  // A button keeps its tagText under the given key, so clearing it and restoring brings the folder
  // text back.
  SyncButtonState(config, button, std::u16string_view(u"保存目录"));
  button.tagText.clear();
  config.direction = 0;
  SyncButtonState(config, button, std::u16string_view(u"保存目录"));
  EXPECT_EQ(button.tagText, u"D:/图片");
}

TEST(ControlStateTest, SparkEditBoxTextGoesToItsLongTextFile) {
  EnsureQtApp();
  TempDir dir;
  rg_DorvaneMFCZuJianPeiZhiLei config;
  LoadConfigFile(config, dir.text() + u"/软件配置.ini", 0);
  config.currentSection = u"转存文章图";
  rg_DorvaneHuoHuaBianJiKuang1 box;
  CodeEditorSetText(box, u"第一行\r\n第二行");
  config.direction = 1;
  SyncSparkEditBoxState(config, box, std::u16string_view(u"排除"));
  EXPECT_EQ(ConfigGetValue(config, u"转存文章图", u"Dorvane火花编辑框排除", u"<none>"), u"<none>");
  EXPECT_FALSE(dir.read("ini/[转存文章图]Dorvane火花编辑框排除").empty());

  rg_DorvaneHuoHuaBianJiKuang1 other;
  config.direction = 0;
  // A fresh box restores the text from that file, line breaks included.
  SyncSparkEditBoxState(config, other, std::u16string_view(u"排除"));
  EXPECT_EQ(CodeEditorGetText(other), u"第一行\r\n第二行");
}

}  // namespace
