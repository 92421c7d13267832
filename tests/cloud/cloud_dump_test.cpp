/*
 * Tests for the cloud dump. The pure rules are which provider the fields select and how an address
 * prefix rewrites a storage URL. CloudDumpUploadFields is then tested against two fake HTTPS
 * endpoints. The endpoints live for the whole suite. Each test maps their bucket hosts to
 * loopback, points the service domains at their ports and chooses which fake's CA file to trust,
 * and TearDown puts the domains, the CA file and the host mappings back.
 */
#include "cloud/cloud_dump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "cloud/cloud_upload.h"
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

// Both providers are enabled with every field filled; each case removes from this baseline.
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

// When both are complete, COS wins. A provider with any empty field is skipped even if checked,
// but a blank space counts as text.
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

  // The fakes are created once and serve from subfolders of folder_; TearDownTestSuite deletes
  // them before the folder.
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
    // A port above zero shows that the fake's server started.
    ASSERT_GT(cos_->port(), 0);
    ASSERT_GT(oss_->port(), 0);
    // One bundle trusted for both: each fake has its own CA, so the test names the one in use.
    AddNetworkHostMapping(
        U(std::string(kCosHost) + ":" + std::to_string(cos_->port()) + ":127.0.0.1"));
    AddNetworkHostMapping(
        U(std::string(kOssHost) + ":" + std::to_string(oss_->port()) + ":127.0.0.1"));
    // The port is part of the service domain, so the URLs the upload builds reach the fakes.
    SetCosServiceDomain(U("cloud-cos.test:" + std::to_string(cos_->port())));
    SetOssServiceDomain(U("cloud-oss.test:" + std::to_string(oss_->port())));
    // Puts both fakes back to accepting after a test that made them refuse.
    Configure(false);
    // The directory where failure pages are written, with a trailing slash so page names can be
    // appended.
    pages = dir.text() + u"/";
  }
  // Puts back the default domains, an empty CA file and no host mappings.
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
    // The OSS settings start as a copy, so both fakes share the clock and the refuse flag and
    // differ only in credentials and bucket.
    FakeCloudConfig oss = cos;
    oss.accessId = "LTAItest";
    oss.secret = "oss-secret";
    oss.bucket = "pics";
    oss_->Configure(oss);
  }
  // Each fake has its own CA, so only the endpoint in use is trusted.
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

// With neither provider enabled, the call returns -1 without touching the caller's lock, the
// outputs or the network.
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

// The caller's lock must be released during the transfer and taken again before the call returns;
// a second thread proves the release.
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
    // Spins until it has taken the lock once or the main thread sets done.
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
    // The %d in the expected URL becomes the fake's actual port.
    expected.replace(expected.find("%d"), 2, std::to_string(endpoint.port()));
    EXPECT_EQ(Str(address), expected);
    ASSERT_EQ(endpoint.Received().size(), 1u);
    EXPECT_EQ(endpoint.Received()[0].verdict, "ok");
    EXPECT_EQ(endpoint.Received()[0].fileBytes, "JPG");
  }
}

// A refusal returns 0 and leaves the address empty even when a prefix is given. The error text is
// the first line followed by the name of the failure page, and that page holds the first line, a
// CRLF and the whole response body.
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
    // rfind with a position of 0 is a starts-with test.
    EXPECT_EQ(page.rfind(Str(c.firstLine) + "\r\n", 0), 0u) << page;
    EXPECT_NE(page.find("<Code>AccessDenied</Code>"), std::string::npos) << page;
  }
}

// A refused connection returns 0 with the provider's failure text and never counts as an upload.
TEST_F(CloudDumpUploadTest, UnreachableEndpointIsAFailureNotASuccess) {
  Trust(*cos_);
  SetCosServiceDomain(u"cloud-cos.test:1");  // nothing listens there
  // Clears the old mapping so the host resolves only to port 1.
  ClearNetworkHostMappings();
  AddNetworkHostMapping(U(std::string(kCosHost) + ":1:127.0.0.1"));
  CloudDumpFields f = CompleteFields();
  ByteBuffer content{'x'};
  std::u16string address, error;
  EXPECT_EQ(CloudDumpUploadFields(f, content, u"a.png", address, error, u"", nullptr, pages), 0);
  EXPECT_TRUE(address.empty());
  EXPECT_NE(error.find(u"腾讯云对象存储，上传失败！"), std::u16string::npos) << Str(error);
}
}  // namespace
