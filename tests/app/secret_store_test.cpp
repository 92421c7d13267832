// Secrets of the settings kept out of the configuration file, also when no keyring answers: the
// value lives for the session, the operator is told once, and a value the file held in the clear
// is never dropped before it is kept elsewhere.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../cloud/fake_cloud_endpoint.h"
#include "app/article_panel.h"
#include "app/batch_panel.h"
#include "app/keyword_panel.h"
#include "cloud/cloud_upload.h"
#include "controls/control_state.h"
#include "foundation/clocks.h"
#include "foundation/config_store.h"
#include "platform/code_editor.h"
#include "platform/core/desktop.h"
#include "platform/core/network.h"
#include "platform/core/text.h"
#include "runs/proxy_secret.h"
#include "support/fake_secret_store.h"
#include "support/http_server.h"
#include "support/key_input.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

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

// The cloud keys of the batch panel follow the same rule with a refusing keyring: what the file
// held stays there after the next save, what was typed never goes there.
TEST_F(SecretTest, TheBatchPanelKeepsAFileCloudKeyTheKeyringRefused) {
  QApplication::setQuitOnLastWindowClosed(false);
  store.refuses = true;
  rg_DorvaneMFCZuJianPeiZhiLei config;
  SetGlobalControlConfig(&config);
  struct ConfigGuard {
    ~ConfigGuard() { SetGlobalControlConfig(nullptr); }
  } guard;
  ConfigSetValue(config, u"批量下载图片", u"组合框SecretKey.内容", u"cos-in-file");
  rg_PiLiangXiaZaiTuPianJieMianLei panel;
  WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0);  // loads the section on creation
  EXPECT_EQ(panel.cloudPanel.Fields().secretKey, u"cos-in-file");
  ComboSetText(panel.cloudPanel.accessKeySecretBox, u"typed-oss");
  panel.cloudPanel.accessKeySecretBox.editTextChanged.Raise(panel.cloudPanel.accessKeySecretBox);
  panel.SyncBatchSettings(1, 0);
  std::u16string text;
  ConfigToText(config, text);
  EXPECT_NE(text.find(u"组合框SecretKey.内容=cos-in-file"), std::u16string::npos);
  EXPECT_EQ(text.find(u"typed-oss"), std::u16string::npos);
  EXPECT_EQ(store.secrets.size(), 0u);
}

// The two panels with a cloud strip, driven as the operator drives them.
struct BatchPanelDriver {
  explicit BatchPanelDriver(const TempDir& dir) {
    panel.showTitleTip = [](const std::u16string&) {};
    panel.showFailedLines = [](const std::u16string&, const std::u16string&) {};
    panel.beep = [] {};
    WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0);
    WinControlSetText(panel.saveDirectoryEdit, dir.text() + u"/保存");
  }
  static constexpr char16_t kSection[] = u"批量下载图片";
  void ToggleStrip() { panel.OnBatchButtonClick(panel.cloudButton); }
  void Run(const TempDir&, const std::string& picture) {
    CodeEditorSetText(panel.addressBox, Utf8ToText(picture));
    panel.OnBatchButtonClick(panel.startButton);
  }
  rg_PiLiangXiaZaiTuPianJieMianLei panel;
};

struct ArticlePanelDriver {
  explicit ArticlePanelDriver(const TempDir& dir) {
    panel.showTitleTip = [](const std::u16string&) {};
    panel.openWithShell = [](const std::u16string&) {};
    WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0);
    WinControlSetText(panel.folderEdit, dir.text() + u"/arts");
  }
  static constexpr char16_t kSection[] = u"转存文章图";
  void ToggleStrip() { panel.OnArticleButtonClick(panel.cloudButton); }
  void Run(const TempDir& dir, const std::string& picture) {
    dir.write("arts/a.html", "<p><img src=\"" + picture + "\"></p>");
    panel.CaptureSettings();
    panel.RunArticleResave();
  }
  rg_ZhuaiCunWenZhangTuJieMianLei panel;
};

struct TypedCloudRow {
  const char* name;
  FakeCloudProvider provider;
};

// What a provider's strip is filled with, and the picture a run uploads.
struct FakeCloud {
  bool cos;
  std::string id, bucket, region, picture;
};

// Runs body while a picture is served on a loopback server and a fake endpoint of the provider
// takes the forms signed with secret (and refuses any other signature).
template <typename Body>
void WithFakeCloud(FakeCloudProvider provider, const std::string& secret, Body body) {
  const bool cos = provider == FakeCloudProvider::kCos;
  TempDir certs;
  LoopbackServer pictures;
  pictures.server().Get("/p/g.jpg", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string("\xFF\xD8\xFF\xE0\0g", 6), "image/jpeg");
  });
  const std::string picture = "http://127.0.0.1:" + std::to_string(pictures.start()) + "/p/g.jpg";

  const FakeCloud site{cos, cos ? "AKIDtyped" : "LTAItyped", cos ? "pics-1250000000" : "pics",
                       cos ? "ap-test" : "cn-test", picture};
  const std::string domain = cos ? "cloud-cos.test" : "cloud-oss.test";
  const std::string host = cos ? site.bucket + ".cos." + site.region + "." + domain
                               : site.bucket + ".oss-" + site.region + "." + domain;
  FakeCloudEndpoint endpoint(provider, certs.path(), host);
  const int port = endpoint.start();
  FakeCloudConfig cloud;
  cloud.accessId = site.id;
  cloud.secret = secret;
  cloud.bucket = site.bucket;
  cloud.serverNow = UnixTimeMs() / 1000;
  endpoint.Configure(cloud);
  ScopedHostMappings hosts(Utf8ToText(host + ":" + std::to_string(port) + ":127.0.0.1"));
  ScopedSetting ca(SetNetworkCaFile, NetworkCaFile, Utf8ToText(endpoint.certFile()));
  ScopedSetting service(cos ? SetCosServiceDomain : SetOssServiceDomain,
                        cos ? CosServiceDomain : OssServiceDomain,
                        Utf8ToText(domain + ":" + std::to_string(port)));
  body(site, endpoint);
}

// Opens the strip, checks the provider and types its key id, bucket and region box by box; the
// secret box is left to the caller. Returns the secret box.
rg_DorvaneZuGeKuang1& FillCloudStrip(rg_YunZhuaiChuMianBanLei2& strip, const FakeCloud& site,
                                     const std::u16string& folder) {
  strip.failurePageFolder = folder + u"/";
  rg_DorvaneXuanZhongKuang1& check = site.cos ? strip.tencentCheck : strip.alibabaCheck;
  check.checked = 1;
  strip.CloudDumpProviderClicked(check, 0);
  const std::pair<rg_DorvaneZuGeKuang1*, std::string> typed[] = {
      {site.cos ? &strip.secretIdBox : &strip.accessKeyIdBox, site.id},
      {site.cos ? &strip.cosBucketBox : &strip.ossBucketBox, site.bucket},
      {site.cos ? &strip.cosRegionBox : &strip.ossRegionBox, site.region}};
  for (const auto& [box, text] : typed) {
    TypeKeys(box->editPart.Widget(), Utf8ToText(text));
    LeaveBox(box->editPart.Widget());
  }
  return site.cos ? strip.secretKeyBox : strip.accessKeySecretBox;
}

// A secret typed into the strip on a first start (nothing in the file) with a keyring that refuses
// it: the strip closes ready, the run signs its upload with the secret, and no file holds it.
template <typename Driver>
void RunWithATypedCloudSecret(const TypedCloudRow& row, FakeSecretStore& store,
                              std::vector<std::u16string>& notices) {
  const std::string secret = "typed-only-secret-7Qx";
  TempDir dir;
  ScopedReset noticeOnce(ResetCloudSecretNotice);
  rg_DorvaneMFCZuJianPeiZhiLei config;
  LoadConfigFile(config, dir.text() + u"/设置.ini", 0);
  ScopedHook<rg_DorvaneMFCZuJianPeiZhiLei*> global(SetGlobalControlConfig, &config);
  notices.clear();
  const int writesBefore = store.writes;

  WithFakeCloud(row.provider, secret, [&](const FakeCloud& site, FakeCloudEndpoint& endpoint) {
    Driver driver(dir);
    rg_YunZhuaiChuMianBanLei2& strip = driver.panel.cloudPanel;
    driver.ToggleStrip();
    rg_DorvaneZuGeKuang1& secretBox = FillCloudStrip(strip, site, dir.text());
    TypeKeys(secretBox.editPart.Widget(), Utf8ToText(secret));
    LeaveBox(secretBox.editPart.Widget());
    EXPECT_EQ(TextToUtf8(ComboGetText(secretBox)), TextToUtf8(kMaskedSecret));
    driver.ToggleStrip();
    EXPECT_EQ(TextToUtf8(ButtonGetCaption(driver.panel.cloudButton)), "云转储\r\n已启用");

    driver.Run(dir, site.picture);
    const std::vector<FakeCloudRequest> received = endpoint.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].verdict, "ok");
  });
  EXPECT_GT(store.writes, writesBefore);  // the keyring was asked and refused
  EXPECT_TRUE(store.secrets.empty());
  // Told once that the secret lives for this run only; never shown.
  int told = 0;
  for (const std::u16string& notice : notices) {
    told += notice.find(u"只在本次运行中保留") != std::u16string::npos;
    EXPECT_EQ(TextToUtf8(notice).find(secret), std::string::npos);
  }
  EXPECT_EQ(told, 1);

  // The settings were written, and no file of the folder holds the secret in either encoding.
  ASSERT_TRUE(fs::exists(dir.path() / "设置.ini"));
  const std::u16string wide = Utf8ToText(secret);
  const std::string utf16(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(secret), std::string::npos) << entry.path();
    EXPECT_EQ(bytes.find(utf16), std::string::npos) << entry.path();
  }
  EXPECT_GE(files, 2);  // the settings and what the run wrote
}

// A secret the keyring keeps shows masked. The operator clicks into its box and types the new one
// as most do, selecting nothing: the run signs with the new secret and the keyring keeps it. Tabbed
// through untouched, the box goes on standing for the kept secret.
template <typename Driver>
void RunWithAKeptCloudSecret(const TypedCloudRow& row, bool typeNew, FakeSecretStore& store) {
  const std::string kept = "kept-secret-4Hk", typed = "typed-over-secret-8Rw";
  const std::string& signing = typeNew ? typed : kept;
  const std::u16string name =
      std::u16string(Driver::kSection) +
      (row.provider == FakeCloudProvider::kCos ? u"/SecretKey" : u"/AccessKeySecret");
  TempDir dir;
  rg_DorvaneMFCZuJianPeiZhiLei config;
  LoadConfigFile(config, dir.text() + u"/设置.ini", 0);
  ScopedHook<rg_DorvaneMFCZuJianPeiZhiLei*> global(SetGlobalControlConfig, &config);
  store.secrets = {{name, Utf8ToText(kept)}};

  WithFakeCloud(row.provider, signing, [&](const FakeCloud& site, FakeCloudEndpoint& endpoint) {
    Driver driver(dir);  // loads the kept secret
    driver.ToggleStrip();
    rg_DorvaneZuGeKuang1& secretBox = FillCloudStrip(driver.panel.cloudPanel, site, dir.text());
    ASSERT_EQ(TextToUtf8(ComboGetText(secretBox)), TextToUtf8(kMaskedSecret));
    QWidget* edit = secretBox.editPart.Widget();
    if (typeNew) {
      ClickIntoBox(edit, edit->width() - 2);  // right of the mask: the caret goes to its end
      PressKeys(edit, Utf8ToText(typed));
    } else {
      EnterBox(edit);
    }
    LeaveBox(edit);
    EXPECT_EQ(TextToUtf8(ComboGetText(secretBox)), TextToUtf8(kMaskedSecret));
    driver.ToggleStrip();

    driver.Run(dir, site.picture);
    const std::vector<FakeCloudRequest> received = endpoint.Received();
    EXPECT_EQ(received.size(), 1u);  // a refused form is sent again
    for (const FakeCloudRequest& request : received) EXPECT_EQ(request.verdict, "ok");
    EXPECT_EQ(TextToUtf8(store.secrets[name]), signing);
  });
}

TEST_F(SecretTest, AKeptCloudSecretIsReplacedByTheOneTypedOverItsMask) {
  QApplication::setQuitOnLastWindowClosed(false);
  for (const TypedCloudRow& row : {TypedCloudRow{"COS", FakeCloudProvider::kCos},
                                   TypedCloudRow{"OSS", FakeCloudProvider::kOss}}) {
    for (bool typeNew : {true, false}) {
      const std::string how = typeNew ? " typed over" : " tabbed through";
      {
        SCOPED_TRACE(std::string(row.name) + how + " in the batch panel");
        RunWithAKeptCloudSecret<BatchPanelDriver>(row, typeNew, store);
      }
      {
        SCOPED_TRACE(std::string(row.name) + how + " in the article panel");
        RunWithAKeptCloudSecret<ArticlePanelDriver>(row, typeNew, store);
      }
    }
  }
}

TEST_F(SecretTest, ATypedCloudSecretTheKeyringRefusesServesTheRunAndNoFile) {
  QApplication::setQuitOnLastWindowClosed(false);
  store.refuses = true;
  for (const TypedCloudRow& row : {TypedCloudRow{"COS", FakeCloudProvider::kCos},
                                   TypedCloudRow{"OSS", FakeCloudProvider::kOss}}) {
    {
      SCOPED_TRACE(std::string(row.name) + " in the batch panel");
      RunWithATypedCloudSecret<BatchPanelDriver>(row, store, notices);
    }
    {
      SCOPED_TRACE(std::string(row.name) + " in the article panel");
      RunWithATypedCloudSecret<ArticlePanelDriver>(row, store, notices);
    }
  }
}

}  // namespace
