// The cloud-dump settings strip: provider choice, key pages and where its secrets are kept.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/cloud_dump_panel.h"
#include "controls/control_state.h"
#include "foundation/config_store.h"
#include "platform/core/desktop.h"
#include "support/key_input.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace {

std::string Str(const std::u16string& text) { return TextToUtf8(text); }

class FakeSecrets {
 public:
  bool reachable = true;
  std::map<std::u16string, std::u16string> values;
  void Attach(rg_YunZhuaiChuMianBanLei2& strip) {
    strip.readSecret = [this](const std::u16string& name) {
      auto found = values.find(name);
      return reachable && found != values.end() ? found->second : std::u16string();
    };
    strip.writeSecret = [this](const std::u16string& name, const std::u16string& value) {
      if (!reachable) return false;
      values[name] = value;
      return true;
    };
  }
};

class CloudDumpStripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    QApplication::setQuitOnLastWindowClosed(false);
    SetGlobalControlConfig(&config);
    SetMessageBoxHandler(
        [this](const std::u16string& text, int, const std::u16string&, WindowHandle) {
          messages.push_back(text);
          return 1;
        });
    secrets.Attach(strip);
    ASSERT_TRUE(WinControlCreate(strip, nullptr, 0, 0, 1134, 91, 0));
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    SetGlobalControlConfig(nullptr);
  }
  // The configuration's text as it would be written.
  std::string ConfigText() {
    std::u16string text;
    ConfigToText(config, text);
    return Str(text);
  }
  void Type(rg_DorvaneZuGeKuang1& box, const std::u16string& text) {
    ComboSetText(box, text);
    box.editTextChanged.Raise(box);
  }
  void Click(rg_DorvaneXuanZhongKuang1& check) {
    check.checked = check.checked ? 0 : 1;
    strip.CloudDumpProviderClicked(check, 0);
  }

  rg_DorvaneMFCZuJianPeiZhiLei config;
  FakeSecrets secrets;
  std::vector<std::u16string> messages;
  rg_YunZhuaiChuMianBanLei2 strip;
};

TEST_F(CloudDumpStripTest, ClickLeavesOneProviderAndItsBoxesEnabled) {
  // Fresh: nothing checked, all eight boxes disabled.
  EXPECT_FALSE(strip.CloudDumpIsReady());
  EXPECT_FALSE(WindowIsEnabled(strip.secretIdBox));
  EXPECT_FALSE(WindowIsEnabled(strip.ossRegionBox));
  Click(strip.tencentCheck);
  EXPECT_TRUE(WindowIsEnabled(strip.secretIdBox));
  EXPECT_FALSE(WindowIsEnabled(strip.accessKeyIdBox));
  Click(strip.alibabaCheck);
  EXPECT_EQ(strip.tencentCheck.checked, 0);
  EXPECT_EQ(strip.alibabaCheck.checked, 1);
  EXPECT_FALSE(WindowIsEnabled(strip.secretIdBox));
  EXPECT_TRUE(WindowIsEnabled(strip.accessKeySecretBox));
  // Other senders change nothing without the refresh flag.
  strip.CloudDumpProviderClicked(strip.secretIdBox, 0);
  EXPECT_EQ(strip.alibabaCheck.checked, 1);

  for (auto [box, text] : {std::pair{&strip.accessKeyIdBox, u"LTAItest"},
                           {&strip.accessKeySecretBox, u"oss-secret"},
                           {&strip.ossBucketBox, u"pics"},
                           {&strip.ossRegionBox, u"cn-test"}}) {
    EXPECT_FALSE(strip.CloudDumpIsReady());
    Type(*box, text);
  }
  EXPECT_TRUE(strip.CloudDumpIsReady());
  EXPECT_EQ(Str(strip.Fields().accessKeySecret), "oss-secret");
}

TEST_F(CloudDumpStripTest, LabelsOpenTheKeyPages) {
  std::vector<std::u16string> opened;
  strip.openPage = [&](const std::u16string& page) { opened.push_back(page); };
  strip.productSite = u"https://maker.example";
  EXPECT_EQ(strip.CloudDumpOpenKeyPage(strip.secretKeyBox), 1);
  EXPECT_EQ(strip.CloudDumpOpenKeyPage(strip.cosRegionBox), 1);
  EXPECT_EQ(strip.CloudDumpOpenKeyPage(strip.accessKeyIdBox), 1);
  EXPECT_EQ(strip.CloudDumpOpenKeyPage(strip.ossBucketBox), 1);
  EXPECT_EQ(strip.CloudDumpOpenKeyPage(strip.tencentCheck), 0);
  ASSERT_EQ(opened.size(), 4u);
  EXPECT_TRUE(opened[0].ends_with(u"/cam/capi"));
  EXPECT_TRUE(opened[1].ends_with(u"/cos/bucket"));
  EXPECT_EQ(Str(opened[2]), "https://maker.example/go.html?AliyunAK");
  EXPECT_EQ(Str(opened[3]), "https://maker.example/go.html?AliyunBucket");
}

TEST_F(CloudDumpStripTest, SecretsLiveInTheStoreAndNeverInTheFile) {
  Click(strip.tencentCheck);
  Type(strip.secretIdBox, u"AKIDtestAccess");
  Type(strip.secretKeyBox, u"cos-secret");
  Type(strip.cosBucketBox, u"pics-1250000000");
  Type(strip.cosRegionBox, u"ap-test");
  strip.CloudDumpBindSettings(1, 0, u"批量下载图片");
  const std::string saved = ConfigText();
  EXPECT_EQ(saved.find("cos-secret"), std::string::npos) << saved;
  EXPECT_NE(saved.find("组合框SecretId.内容=AKIDtestAccess"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Dorvane选中框启用腾讯云对象存储=真"), std::string::npos) << saved;
  EXPECT_EQ(Str(secrets.values[u"批量下载图片/SecretKey"]), "cos-secret");
  EXPECT_EQ(Str(ComboGetText(strip.secretKeyBox)), Str(kMaskedSecret));
  EXPECT_EQ(Str(strip.Fields().secretKey), "cos-secret");
  EXPECT_TRUE(strip.CloudDumpIsReady());

  // A new strip loads the secret from the store.
  rg_YunZhuaiChuMianBanLei2 second;
  secrets.Attach(second);
  ASSERT_TRUE(WinControlCreate(second, nullptr, 0, 0, 1134, 91, 0));
  second.CloudDumpBindSettings(0, 0, u"批量下载图片");
  EXPECT_EQ(Str(second.Fields().secretKey), "cos-secret");
  EXPECT_EQ(Str(ComboGetText(second.secretKeyBox)), Str(kMaskedSecret));
  EXPECT_TRUE(second.CloudDumpIsReady());
  EXPECT_TRUE(WindowIsEnabled(second.secretKeyBox));
  EXPECT_TRUE(messages.empty());
}

TEST_F(CloudDumpStripTest, SecretInTheFileMovesToTheStoreOnce) {
  ConfigSetValue(config, u"批量下载图片", u"组合框SecretKey.内容", u"old-clear");
  ConfigSetValue(config, u"批量下载图片", u"Dorvane选中框启用腾讯云对象存储", u"真");
  strip.CloudDumpBindSettings(0, 0, u"批量下载图片");
  EXPECT_EQ(Str(secrets.values[u"批量下载图片/SecretKey"]), "old-clear");
  EXPECT_EQ(Str(strip.Fields().secretKey), "old-clear");
  EXPECT_EQ(Str(ComboGetText(strip.secretKeyBox)), Str(kMaskedSecret));
  EXPECT_TRUE(WindowIsEnabled(strip.secretKeyBox));
  strip.CloudDumpBindSettings(1, 0, u"");
  EXPECT_EQ(ConfigText().find("old-clear"), std::string::npos) << ConfigText();
}

// Without a store a typed secret lives for the session only, and one that the file held stays in
// the file, saved after saved, until a store takes it.
TEST_F(CloudDumpStripTest, WithoutAStoreTheFileKeepsItsSecretAndATypedOneStaysOut) {
  secrets.reachable = false;
  ConfigSetValue(config, u"批量下载图片", u"组合框SecretKey.内容", u"clear-one");
  strip.CloudDumpBindSettings(0, 0, u"批量下载图片");
  EXPECT_EQ(Str(strip.Fields().secretKey), "clear-one");
  EXPECT_EQ(Str(ComboGetText(strip.secretKeyBox)), Str(kMaskedSecret));
  Type(strip.accessKeySecretBox, u"typed-two");
  strip.CloudDumpBindSettings(1, 0, u"");
  strip.CloudDumpBindSettings(1, 0, u"");
  std::string saved = ConfigText();
  EXPECT_NE(saved.find("组合框SecretKey.内容=clear-one"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("typed-two"), std::string::npos) << saved;
  EXPECT_EQ(Str(strip.Fields().accessKeySecret), "typed-two");
  EXPECT_EQ(Str(ComboGetText(strip.secretKeyBox)), Str(kMaskedSecret));
  EXPECT_EQ(messages.size(), 1u);  // told once

  // The next start, the store answers: the secret moves there and leaves the file.
  rg_YunZhuaiChuMianBanLei2 next;
  secrets.reachable = true;
  secrets.Attach(next);
  ASSERT_TRUE(WinControlCreate(next, nullptr, 0, 0, 1134, 91, 0));
  next.CloudDumpBindSettings(0, 0, u"批量下载图片");
  next.CloudDumpBindSettings(1, 0, u"");
  saved = ConfigText();
  EXPECT_EQ(saved.find("clear-one"), std::string::npos) << saved;
  EXPECT_EQ(Str(secrets.values[u"批量下载图片/SecretKey"]), "clear-one");
}

// Typed as the operator types: key by key, then on to the next box, which masks the secret. The
// mask must not take the secret's place, whether the store keeps it or it lives for this run only.
TEST_F(CloudDumpStripTest, ATypedSecretOutlivesTheMaskWhenItsBoxIsLeft) {
  for (bool reachable : {true, false}) {
    SCOPED_TRACE(reachable ? "answering store" : "refusing store");
    ResetCloudSecretNotice();
    messages.clear();
    secrets.reachable = reachable;
    secrets.values.clear();
    rg_YunZhuaiChuMianBanLei2 typed;
    secrets.Attach(typed);
    ASSERT_TRUE(WinControlCreate(typed, nullptr, 0, 0, 1134, 91, 0));
    typed.CloudDumpBindSettings(0, 0, u"转存文章图");  // nothing in the file, nothing stored
    typed.alibabaCheck.checked = 1;
    typed.CloudDumpProviderClicked(typed.alibabaCheck, 0);
    for (auto [box, text] : {std::pair{&typed.accessKeyIdBox, u"LTAItest"},
                             {&typed.accessKeySecretBox, u"oss-typed"},
                             {&typed.ossBucketBox, u"pics"},
                             {&typed.ossRegionBox, u"cn-test"}}) {
      TypeKeys(box->editPart.Widget(), text);
      LeaveBox(box->editPart.Widget());
    }
    EXPECT_EQ(Str(ComboGetText(typed.accessKeySecretBox)), Str(kMaskedSecret));
    EXPECT_EQ(Str(typed.Fields().accessKeySecret), "oss-typed");
    EXPECT_TRUE(typed.CloudDumpIsReady());

    typed.CloudDumpBindSettings(1, 0, u"");
    EXPECT_EQ(ConfigText().find("oss-typed"), std::string::npos) << ConfigText();
    EXPECT_EQ(Str(typed.Fields().accessKeySecret), "oss-typed");
    EXPECT_TRUE(typed.CloudDumpIsReady());
    if (reachable) {
      EXPECT_EQ(Str(secrets.values[u"转存文章图/AccessKeySecret"]), "oss-typed");
      EXPECT_TRUE(messages.empty());
    } else {
      // Told that it is kept for this run only, and never shown.
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(Str(messages[0]).find("只在本次运行中保留"), std::string::npos);
      EXPECT_EQ(Str(messages[0]).find("oss-typed"), std::string::npos);
    }
  }
}

// Passing through the box of a kept secret (in and out, nothing typed) leaves it kept: the mask's
// way through an empty text once emptied it, and the next save removed it from the store.
TEST_F(CloudDumpStripTest, VisitingAMaskedBoxKeepsTheStoredSecret) {
  secrets.values[u"批量下载图片/SecretKey"] = u"kept-key";
  ConfigSetValue(config, u"批量下载图片", u"Dorvane选中框启用腾讯云对象存储", u"真");
  strip.CloudDumpBindSettings(0, 0, u"批量下载图片");
  QWidget* edit = strip.secretKeyBox.editPart.Widget();
  EnterBox(edit);
  LeaveBox(edit);
  EXPECT_EQ(Str(ComboGetText(strip.secretKeyBox)), Str(kMaskedSecret));
  EXPECT_EQ(Str(strip.Fields().secretKey), "kept-key");
  strip.CloudDumpBindSettings(1, 0, u"");
  EXPECT_EQ(Str(secrets.values[u"批量下载图片/SecretKey"]), "kept-key");
}

}  // namespace

// A kept secret shows as the mask; the operator clicks into its box, wherever, and types or pastes
// the new one without selecting first. The first key replaces the mask whole: the mask must not
// stay around the new secret.
TEST_F(CloudDumpStripTest, TheFirstKeyIntoAMaskedBoxReplacesTheMaskWhereverTheCaretWas) {
  struct Way {
    const char* name;
    std::function<void(QWidget*)> enter;
  };
  const Way ways[] = {
      {"click at its end", [](QWidget* e) { ClickIntoBox(e, e->width() - 2); }},
      {"click at its start", [](QWidget* e) { ClickIntoBox(e, 1); }},
      {"click, Left",
       [](QWidget* e) {
         ClickIntoBox(e, e->width() - 2);
         PressKey(e, Qt::Key_Left);
       }},
      {"tab, Home",
       [](QWidget* e) {
         EnterBox(e);
         PressKey(e, Qt::Key_Home);
       }},
      {"click, Backspace",
       [](QWidget* e) {
         ClickIntoBox(e, 8);
         PressKey(e, Qt::Key_Backspace);
       }},
  };
  ConfigSetValue(config, u"批量下载图片", u"Dorvane选中框启用腾讯云对象存储", u"真");
  ConfigSetValue(config, u"批量下载图片", u"Dorvane选中框启用阿里云对象存储", u"真");
  for (const Way& way : ways) {
    for (bool paste : {false, true}) {
      for (auto [box, name] : {std::pair{&strip.secretKeyBox, u"SecretKey"},
                               {&strip.accessKeySecretBox, u"AccessKeySecret"}}) {
        SCOPED_TRACE(std::string(way.name) + (paste ? ", paste, " : ", type, ") + Str(name));
        const std::u16string key = std::u16string(u"批量下载图片/") + name;
        secrets.values[key] = u"kept-secret";
        strip.CloudDumpBindSettings(0, 0, u"批量下载图片");
        ASSERT_EQ(Str(ComboGetText(*box)), Str(kMaskedSecret));
        QWidget* edit = box->editPart.Widget();
        way.enter(edit);
        if (paste) {
          ClipboardSetText(u"new*secret");
          PressKey(edit, Qt::Key_V, Qt::ControlModifier);
        } else {
          PressKeys(edit, u"new*secret");
        }
        LeaveBox(edit);
        EXPECT_EQ(Str(ComboGetText(*box)), Str(kMaskedSecret));
        const CloudDumpFields fields = strip.Fields();
        EXPECT_EQ(Str(box == &strip.secretKeyBox ? fields.secretKey : fields.accessKeySecret),
                  "new*secret");
        strip.CloudDumpBindSettings(1, 0, u"");
        EXPECT_EQ(Str(secrets.values[key]), "new*secret");
      }
    }
  }
}

// Nothing typed into a secret box is drawn: the strip looks the same whichever secret of a length
// was typed, as it does not for the key id beside it.
TEST_F(CloudDumpStripTest, TheSecretBoxesDrawNoTypedCharacter) {
  ConfigSetValue(config, u"批量下载图片", u"Dorvane选中框启用腾讯云对象存储", u"真");
  ConfigSetValue(config, u"批量下载图片", u"Dorvane选中框启用阿里云对象存储", u"真");
  secrets.values[u"批量下载图片/SecretKey"] = u"kept-secret";
  strip.CloudDumpBindSettings(0, 0, u"批量下载图片");
  WindowSetVisible(strip, true);
  QWidget* view = strip.Widget();
  view->grab().save(QString::fromStdString(ShotPath("cloud_strip_masked.png")));
  auto drawnWith = [&](rg_DorvaneZuGeKuang1& box, const std::u16string& typed) {
    QWidget* edit = box.editPart.Widget();
    TypeKeys(edit, typed);
    return view->grab().toImage();
  };
  for (rg_DorvaneZuGeKuang1* box : {&strip.secretKeyBox, &strip.accessKeySecretBox}) {
    SCOPED_TRACE(Str(ComboGetLabel(*box)));
    const QImage wide = drawnWith(*box, u"WWWWMMMM");
    EXPECT_TRUE(wide == drawnWith(*box, u"iiii1111")) << "the typed characters are drawn";
    view->grab().save(QString::fromStdString(ShotPath("cloud_strip_typing_secret.png")));
    LeaveBox(box->editPart.Widget());
  }
  // The same comparison sees the characters of a box that shows them.
  const QImage wide = drawnWith(strip.secretIdBox, u"WWWWMMMM");
  EXPECT_FALSE(wide == drawnWith(strip.secretIdBox, u"iiii1111"));
  LeaveBox(strip.secretIdBox.editPart.Widget());
  view->grab().save(QString::fromStdString(ShotPath("cloud_strip_typed.png")));
}
