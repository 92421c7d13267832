#include "cloud/cloud_dump.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "cloud/cloud_dump_panel.h"
#include "cloud/cloud_upload.h"
#include "controls/control_state.h"
#include "fake_cloud_endpoint.h"
#include "foundation/config_store.h"
#include "foundation/file_helpers.h"
#include "platform/core/desktop.h"
#include "platform/core/network.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace {

std::string Str(const std::u16string& text) { return TextToUtf8(text); }

CloudDumpFields CompleteFields() {
  CloudDumpFields f;
  f.cosEnabled = true;
  f.secretId = u"AKIDtestAccess";
  f.secretKey = u"cos-secret";
  f.cosBucket = u"pics-1250000000";
  f.cosRegion = u"ap-test";
  f.ossEnabled = true;
  f.accessKeyId = u"LTAItest";
  f.accessKeySecret = u"oss-secret";
  f.ossBucket = u"pics";
  f.ossRegion = u"cn-test";
  return f;
}

TEST(CloudDumpRules, OneChoiceOfProviderForTheReadyTestAndTheUpload) {
  struct Case {
    const char* name;
    void (*change)(CloudDumpFields&);
    CloudProvider expected;
  } cases[] = {
      {"both unchecked", [](CloudDumpFields& f) { f.cosEnabled = f.ossEnabled = false; },
       CloudProvider::kNone},
      {"both checked and complete: Tencent", [](CloudDumpFields&) {}, CloudProvider::kCos},
      {"Alibaba only", [](CloudDumpFields& f) { f.cosEnabled = false; }, CloudProvider::kOss},
      // A hand-edited configuration: the upload never goes to a provider with an empty field.
      {"Tencent incomplete, Alibaba complete", [](CloudDumpFields& f) { f.cosRegion.clear(); },
       CloudProvider::kOss},
      {"Tencent incomplete alone",
       [](CloudDumpFields& f) {
         f.ossEnabled = false;
         f.secretKey.clear();
       },
       CloudProvider::kNone},
      {"blanks count as text",
       [](CloudDumpFields& f) {
         f.ossEnabled = false;
         f.cosRegion = u" ";
       },
       CloudProvider::kCos},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloudDumpFields f = CompleteFields();
    c.change(f);
    EXPECT_EQ(ChooseCloudProvider(f), c.expected);
  }
}

TEST(CloudDumpRules, AddressPrefixReplacesTheStorageHost) {
  const std::u16string address = u"https://pics.cos.ap-test.myqcloud.com/file/a%20b.jpg";
  const struct {
    const char* name;
    std::u16string prefix, expected;
  } cases[] = {
      {"empty", u"", address},
      {"two characters", u"ab", address},
      {"host without scheme", u"cdn.example.com", u"http://cdn.example.com/file/a%20b.jpg"},
      {"scheme and slash", u"https://cdn.example.com/x/",
       u"https://cdn.example.com/x/file/a%20b.jpg"},
      {"protocol-relative", u"//cdn.example.com", u"https://cdn.example.com/file/a%20b.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Str(ApplyCloudAddressPrefix(address, c.prefix)), Str(c.expected));
  }
}

// A fake COS and a fake OSS behind a test CA for the whole suite.
class CloudDumpUploadTest : public ::testing::Test {
 protected:
  static constexpr const char* kCosHost = "pics-1250000000.cos.ap-test.cloud-cos.test";
  static constexpr const char* kOssHost = "pics.oss-cn-test.cloud-oss.test";

  static void SetUpTestSuite() {
    folder_ = new TempDir();
    std::filesystem::create_directories(folder_->path() / "cos");
    std::filesystem::create_directories(folder_->path() / "oss");
    cos_ = new FakeCloudEndpoint(FakeCloudProvider::kCos, folder_->path() / "cos", kCosHost);
    oss_ = new FakeCloudEndpoint(FakeCloudProvider::kOss, folder_->path() / "oss", kOssHost);
    cos_->start();
    oss_->start();
  }
  static void TearDownTestSuite() {
    delete cos_;
    delete oss_;
    delete folder_;
  }
  void SetUp() override {
    ASSERT_GT(cos_->port(), 0);
    ASSERT_GT(oss_->port(), 0);
    // One bundle trusted for both: each fake has its own CA, so the test names the one in use.
    AddNetworkHostMapping(
        U(std::string(kCosHost) + ":" + std::to_string(cos_->port()) + ":127.0.0.1"));
    AddNetworkHostMapping(
        U(std::string(kOssHost) + ":" + std::to_string(oss_->port()) + ":127.0.0.1"));
    SetCosServiceDomain(U("cloud-cos.test:" + std::to_string(cos_->port())));
    SetOssServiceDomain(U("cloud-oss.test:" + std::to_string(oss_->port())));
    Configure(false);
    pages = dir.text() + u"/";
  }
  void TearDown() override {
    SetCosServiceDomain(u"myqcloud.com");
    SetOssServiceDomain(u"aliyuncs.com");
    SetNetworkCaFile(u"");
    ClearNetworkHostMappings();
  }
  void Configure(bool refuse) {
    FakeCloudConfig cos;
    cos.accessId = "AKIDtestAccess";
    cos.secret = "cos-secret";
    cos.bucket = "pics-1250000000";
    cos.serverNow = UnixTimeMs() / 1000;
    cos.rejectEveryTime = refuse;
    cos.serverTimeInErrors = false;
    cos_->Configure(cos);
    FakeCloudConfig oss = cos;
    oss.accessId = "LTAItest";
    oss.secret = "oss-secret";
    oss.bucket = "pics";
    oss_->Configure(oss);
  }
  void Trust(FakeCloudEndpoint& endpoint) { SetNetworkCaFile(U(endpoint.certFile())); }

  static TempDir* folder_;
  static FakeCloudEndpoint* cos_;
  static FakeCloudEndpoint* oss_;
  TempDir dir;
  std::u16string pages;
};
TempDir* CloudDumpUploadTest::folder_ = nullptr;
FakeCloudEndpoint* CloudDumpUploadTest::cos_ = nullptr;
FakeCloudEndpoint* CloudDumpUploadTest::oss_ = nullptr;

TEST_F(CloudDumpUploadTest, NotReadyLeavesTheCallersLockAlone) {
  CloudDumpFields f = CompleteFields();
  f.cosEnabled = f.ossEnabled = false;
  std::mutex lock;
  lock.lock();
  ByteBuffer content{1, 2, 3};
  std::u16string address, error;
  EXPECT_EQ(CloudDumpUploadFields(f, content, u"a.png", address, error, u"", &lock, pages), -1);
  EXPECT_FALSE(lock.try_lock());  // still held by this thread
  lock.unlock();
  EXPECT_TRUE(address.empty());
  EXPECT_TRUE(error.empty());
  EXPECT_TRUE(cos_->Received().empty());
}

TEST_F(CloudDumpUploadTest, UploadsThroughTheChosenProviderOutsideTheCallersLock) {
  struct Case {
    const char* name;
    bool cos;
    std::string expected;
  } cases[] = {
      {"tencent", true, std::string("https://") + kCosHost + ":%d/file/xiazai/a.jpg"},
      {"alibaba", false, std::string("https://") + kOssHost + ":%d/file/xiazai/a.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCloudEndpoint& endpoint = c.cos ? *cos_ : *oss_;
    Trust(endpoint);
    Configure(false);
    CloudDumpFields f = CompleteFields();
    f.cosEnabled = c.cos;
    std::mutex lock;
    lock.lock();
    // Another worker gets the lock while the transfer runs.
    std::atomic<bool> done{false}, otherGotLock{false};
    std::thread other([&] {
      while (!done && !otherGotLock) {
        if (lock.try_lock()) {
          otherGotLock = true;
          lock.unlock();
        }
        std::this_thread::yield();
      }
    });
    ByteBuffer content{'J', 'P', 'G'};
    std::u16string address, error;
    const int result =
        CloudDumpUploadFields(f, content, u"/file/xiazai/a.jpg", address, error, u"", &lock, pages);
    EXPECT_FALSE(lock.try_lock());  // taken again before the return
    done = true;
    other.join();
    lock.unlock();
    EXPECT_EQ(result, 1) << Str(error);
    EXPECT_TRUE(otherGotLock);
    std::string expected = c.expected;
    expected.replace(expected.find("%d"), 2, std::to_string(endpoint.port()));
    EXPECT_EQ(Str(address), expected);
    ASSERT_EQ(endpoint.Received().size(), 1u);
    EXPECT_EQ(endpoint.Received()[0].verdict, "ok");
    EXPECT_EQ(endpoint.Received()[0].fileBytes, "JPG");
  }
}

TEST_F(CloudDumpUploadTest, RefusalKeepsTheWholeAnswerInTheProvidersPage) {
  struct Case {
    const char* name;
    bool cos;
    std::u16string page, firstLine;
  } cases[] = {
      {"tencent", true, u"腾讯云对象存储失败代码.html",
       u"腾讯云对象存储，上传失败！状态码(403) 消息(AccessDenied)"},
      {"alibaba", false, u"阿里云对象存储失败代码.html",
       u"阿里云对象存储，上传失败！状态码(403) 消息(AccessDenied)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trust(c.cos ? *cos_ : *oss_);
    Configure(true);
    CloudDumpFields f = CompleteFields();
    f.cosEnabled = c.cos;
    ByteBuffer content{'x'};
    std::u16string address, error;
    EXPECT_EQ(CloudDumpUploadFields(f, content, u"a.png", address, error, u"cdn.example.com",
                                    nullptr, pages),
              0);
    EXPECT_TRUE(address.empty());
    EXPECT_EQ(Str(error), Str(c.firstLine + u"。详细失败代码请看软件目录下的《" + c.page + u"》"));
    bool ok = false;
    const std::string page = TextToUtf8(Utf8ToText(FileReadAll(pages + c.page, &ok)));
    ASSERT_TRUE(ok);
    EXPECT_EQ(page.rfind(Str(c.firstLine) + "\r\n", 0), 0u) << page;
    EXPECT_NE(page.find("<Code>AccessDenied</Code>"), std::string::npos) << page;
  }
}

TEST_F(CloudDumpUploadTest, UnreachableEndpointIsAFailureNotASuccess) {
  Trust(*cos_);
  SetCosServiceDomain(u"cloud-cos.test:1");  // nothing listens there
  ClearNetworkHostMappings();
  AddNetworkHostMapping(U(std::string(kCosHost) + ":1:127.0.0.1"));
  CloudDumpFields f = CompleteFields();
  ByteBuffer content{'x'};
  std::u16string address, error;
  EXPECT_EQ(CloudDumpUploadFields(f, content, u"a.png", address, error, u"", nullptr, pages), 0);
  EXPECT_TRUE(address.empty());
  EXPECT_NE(error.find(u"腾讯云对象存储，上传失败！"), std::u16string::npos) << Str(error);
}

// ---- the strip ----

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

}  // namespace
