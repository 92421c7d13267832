// Secrets of the settings kept out of the configuration file, also when no keyring answers: the
// value lives for the session, the operator is told once, and a value the file held in the clear
// is never dropped before it is kept elsewhere.
#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "app/keyword_panel.h"
#include "controls/control_state.h"
#include "foundation/config_store.h"
#include "platform/core/desktop.h"
#include "runs/proxy_secret.h"
#include "support/fake_secret_store.h"
#include "support/qt_app.h"

namespace {

class SecretTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    SetMessageBoxHandler(
        [this](const std::u16string& text, int, const std::u16string& caption, WindowHandle) {
          notices.push_back(caption + u"|" + text);
          return 1;
        });
  }
  void TearDown() override { SetMessageBoxHandler(nullptr); }

  FakeSecretStore store;
  ScopedSecretStore installed{store};
  std::vector<std::u16string> notices;
};

TEST_F(SecretTest, AnAnsweringKeyringTakesTheFileValueAndChangedValues) {
  KeptSecret secret(u"面板/密钥");
  EXPECT_EQ(secret.Load(u"old"), u"old");
  EXPECT_EQ(store.secrets[u"面板/密钥"], u"old");
  EXPECT_FALSE(secret.KeepInFile(u"old"));  // moved: the next save leaves it out
  const int writes = store.writes;
  secret.Save(u"old");
  EXPECT_EQ(store.writes, writes);  // unchanged: not written again
  secret.Save(u"new");
  EXPECT_EQ(store.secrets[u"面板/密钥"], u"new");
  KeptSecret again(u"面板/密钥");
  EXPECT_EQ(again.Load(u""), u"new");
  EXPECT_TRUE(notices.empty());
}

TEST_F(SecretTest, ARefusingKeyringKeepsTheFileValueAndTellsOnce) {
  store.refuses = true;
  KeptSecret first(u"一"), second(u"二");
  EXPECT_EQ(first.Load(u"clear"), u"clear");
  EXPECT_TRUE(first.KeepInFile(u"clear"));
  EXPECT_FALSE(first.KeepInFile(u"typed later"));
  second.Save(u"typed");
  first.Save(u"typed later");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], std::u16string(u"信息:|") + kSecretNotKeptNotice);
}

TEST_F(SecretTest, ThePanelNeverWritesATypedPasswordAndNeverDropsAnUnmovedOne) {
  QApplication::setQuitOnLastWindowClosed(false);
  store.refuses = true;
  rg_DorvaneMFCZuJianPeiZhiLei config;
  SetGlobalControlConfig(&config);
  struct ConfigGuard {
    ~ConfigGuard() { SetGlobalControlConfig(nullptr); }
  } guard;

  // Typed while no keyring answers: used for the session, never written to the file.
  {
    rg_GuanJianCiCaiJiJieMianLei panel;
    WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0);
    ComboSetText(panel.proxyBox, u"10.0.0.1:8080,user,s3cret");
    panel.CaptureSettings();
    panel.SyncKeywordSettings(1, 0);
    std::u16string text;
    ConfigToText(config, text);
    EXPECT_EQ(text.find(u"s3cret"), std::u16string::npos);
    EXPECT_NE(text.find(u"10.0.0.1:8080,user"), std::u16string::npos);
    EXPECT_EQ(panel.settings.Get().proxy, u"10.0.0.1:8080,user,s3cret");
    EXPECT_EQ(notices.size(), 1u);
  }

  // A file written in the clear by an older version: the keyring refuses the value, so the file
  // keeps it as it was.
  std::u16string text;
  ConfigToText(config, text);
  const std::u16string withoutPassword = u"10.0.0.1:8080,user";
  const size_t at = text.find(withoutPassword);
  ASSERT_NE(at, std::u16string::npos);
  text.insert(at + withoutPassword.size(), u",old");
  ParseConfigText(config, text);
  rg_GuanJianCiCaiJiJieMianLei loaded;
  WinControlCreate(loaded, nullptr, 0, 0, 1246, 680, 0);  // loads the section on creation
  EXPECT_EQ(loaded.settings.Get().proxy, u"10.0.0.1:8080,user,old");
  loaded.SyncKeywordSettings(1, 0);
  ConfigToText(config, text);
  EXPECT_NE(text.find(u"10.0.0.1:8080,user,old"), std::u16string::npos);
}

}  // namespace
