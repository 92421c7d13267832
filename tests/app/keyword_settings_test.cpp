// The keyword panel's section of the configuration file, key by key: what a first run writes and
// what a file written earlier puts back.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/keyword_panel.h"
#include "controls/control_state.h"
#include "controls/edit_boxes.h"
#include "controls/ui_helpers.h"
#include "foundation/config_items.h"
#include "foundation/config_store.h"
#include "platform/core/desktop.h"
#include "platform/core/text.h"
#include "runs/app_settings.h"
#include "runs/proxy_secret.h"
#include "support/qt_app.h"
#include "support/settings_text.h"
#include "support/temp_dir.h"

namespace {

class NoSecrets : public SecretStore {
 public:
  std::u16string ReadSecret(const std::u16string&) override { return {}; }
  bool WriteSecret(const std::u16string&, const std::u16string&) override { return true; }
};

// Installs a configuration loaded from a temporary "软件配置.ini" and a keyring that keeps nothing;
// both are put back when the scope ends.
class ScopedKeywordConfig {
 public:
  explicit ScopedKeywordConfig(const TempDir& dir) {
    LoadConfigFile(config, dir.text() + u"/软件配置.ini", 1);
    SetGlobalControlConfig(&config);
    SetSecretStore(&secrets);
  }
  ~ScopedKeywordConfig() {
    SetSecretStore(nullptr);
    SetGlobalControlConfig(nullptr);
  }
  ScopedKeywordConfig(const ScopedKeywordConfig&) = delete;
  ScopedKeywordConfig& operator=(const ScopedKeywordConfig&) = delete;

  rg_DorvaneMFCZuJianPeiZhiLei config;
  NoSecrets secrets;
};

TEST(KeywordSettings, FirstRunWritesTheSectionKeyByKey) {
  EnsureQtApp();
  TempDir dir;
  ScopedKeywordConfig scope(dir);
  rg_GuanJianCiCaiJiJieMianLei panel;
  panel.showTitleTip = [](const std::u16string&) {};
  WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0);
  const std::u16string saveDirectory = WinControlGetText(panel.saveDirectoryEdit);
  // An unchanged keyword list is not written; a changed one goes to a file of its own.
  WinControlSetText(panel.keywordEdit, u"猫|狗");
  panel.SyncKeywordSettings(1, 1);

  const std::map<std::u16string, std::u16string> expected = {
      {u"组合框尺寸", u"0"},
      {u"组合框类型", u"0"},
      {u"组合框颜色", u"0"},
      {u"编辑框保存目录", saveDirectory},
      {u"组合框采集数量.内容", u"全部"},
      {u"组合框保存文件名", u"3"},
      {u"组合框线程数", u"9"},
      {u"组合框代理.内容", u"无"},
      {u"组合框仅保存图片地址.内容", u"无"},
  };
  std::map<std::u16string, std::u16string> written =
      SectionItems(Utf16FileText(dir.read("软件配置.ini")), u"关键词采集");
  for (const auto& [key, value] : expected) {
    SCOPED_TRACE(TextToUtf8(key));
    auto found = written.find(key);
    ASSERT_NE(found, written.end());
    EXPECT_EQ(found->second, value);
  }
  for (const auto& [key, value] : written) {
    SCOPED_TRACE(TextToUtf8(key));
    EXPECT_TRUE(expected.count(key)) << "a key the section must not hold";
  }
  // The long text's file is named after the section and the key.
  EXPECT_EQ(Utf16FileText(dir.read("ini/[关键词采集]编辑框关键词")), u"猫|狗");
}

TEST(KeywordSettings, AFileWrittenEarlierLoadsUnchanged) {
  EnsureQtApp();
  TempDir dir;
  const std::string file =
      "[关键词采集]\r\n"
      "组合框尺寸=2\r\n"
      "组合框类型=1\r\n"
      "组合框颜色=4\r\n"
      "编辑框保存目录=/data/图片\r\n"
      "组合框采集数量.内容=25\r\n"
      "组合框保存文件名=1\r\n"
      "组合框线程数=12\r\n"
      "组合框代理.内容=10.0.0.1:8080\r\n"
      "组合框仅保存图片地址.内容=#地址#\r\n";
  dir.write("软件配置.ini", file);
  ScopedKeywordConfig scope(dir);
  rg_GuanJianCiCaiJiJieMianLei panel;
  panel.showTitleTip = [](const std::u16string&) {};
  WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0);  // loads the section

  struct Shown {
    const char* name;
    std::u16string text, expected;
  } shown[] = {
      {"size", ComboGetText(panel.sizeBox), u"中尺寸"},
      {"type", ComboGetText(panel.typeBox), u"动态"},
      {"colour", ComboGetText(panel.colourBox), u"绿(green)"},
      {"folder", WinControlGetText(panel.saveDirectoryEdit), u"/data/图片"},
      {"count", ComboGetText(panel.countBox), u"25"},
      {"naming", ComboGetText(panel.namingBox), u"图片路径"},
      {"threads", ComboGetText(panel.threadBox), u"100"},
      {"proxy", ComboGetText(panel.proxyBox), u"10.0.0.1:8080"},
      {"template", ComboGetText(panel.templateBox), u"#地址#"},
  };
  for (const Shown& row : shown) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.text, row.expected);
  }
  // Saving what was loaded changes no item of the section.
  panel.SyncKeywordSettings(1, 0);
  std::u16string text;
  ConfigToText(scope.config, text);
  std::map<std::u16string, std::u16string> loaded = SectionItems(Utf8ToText(file), u"关键词采集");
  std::map<std::u16string, std::u16string> saved = SectionItems(text, u"关键词采集");
  saved.erase(u"编辑框关键词");  // a long text: kept in its own file, not in the section
  EXPECT_EQ(saved, loaded);
}

}  // namespace
