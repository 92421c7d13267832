/*
 * Drives the COS and OSS form-upload functions against a local TLS fake that checks each POST and
 * records it, while the client's clock, time zone, CA file, host mapping and service domain are
 * all replaced for the test. CloudUploadTest<setup> starts one fake per provider for the whole
 * suite. SetUp puts the fake clock at kServerNow and reconfigures the fake, which also empties its
 * log of received requests. Each test calls an upload, then reads endpoint_->Received() to count
 * attempts and inspect fields, verdicts and policy text. Loops call Reconfigure before every case,
 * so the log holds only that case's attempts.
 */
#include "cloud/cloud_upload.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>

#include "fake_cloud_endpoint.h"
#include "platform/core/network.h"
#include "support/http_server.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace {

// A leap day past 2038, so that 32-bit key times and a day change in the expiration show.
const int64_t kServerNow = UtcSeconds(2040, 2, 29, 23, 45, 10);

// Atomic because the client's clock callback may read it from another thread while a test writes
// it; a value not on a whole second tests rounding.
std::atomic<int64_t> clientNowMs{0};  // Unix milliseconds
int64_t FakeClientClock() { return clientNowMs.load(); }

// One zone east of UTC and one west; the signed times must come out the same in both.
const char* const kZones[] = {"Asia/Shanghai", "America/New_York"};

std::string Str(const std::u16string& text) { return TextToUtf8(text); }
ByteBuffer Bytes(const std::string& text) { return ByteBuffer(text.begin(), text.end()); }

// Per-provider constants, passed by reference as a template argument so each provider gets its own
// fixture class and its own static endpoint.
struct ProviderSetup {
  FakeCloudProvider provider;
  const char* bucket;
  const char* region;
  const char* host;  // the bucket host without port
  const char* domain;
  // Setter and getter for the client's service domain, used by domain_ to point the client at the
  // fake's domain with its port.
  void (*setDomain)(const std::u16string&);
  std::u16string (*serviceDomain)();
};

using ScopedTextSetting = ScopedSetting<const std::u16string&, std::u16string>;

// One fake endpoint per provider for the whole suite; each test configures it afresh.
template <const ProviderSetup& setup>
class CloudUploadTest : public ::testing::Test {
 protected:
  // Runs once per fixture class, before any test. The endpoint needs the folder for its
  // certificate files and serves TLS for setup.host only.
  static void SetUpTestSuite() {
    folder_ = new TempDir();
    endpoint_ = new FakeCloudEndpoint(setup.provider, folder_->path(), setup.host);
    endpoint_->start();
  }
  static void TearDownTestSuite() {
    delete endpoint_;
    delete folder_;
  }
  // A port above zero shows that start() succeeded; otherwise every test would fail later with a
  // connection error.
  void SetUp() override {
    ASSERT_GT(endpoint_->port(), 0);
    // No skew by default: the client's "now" equals the fake server's, in milliseconds.
    clientNowMs = kServerNow * 1000;
    config_ = FakeCloudConfig();
    config_.accessId = "AKIDtestAccess";
    config_.secret = "test-secret-Key/01+";
    config_.bucket = setup.bucket;
    config_.serverNow = kServerNow;
    endpoint_->Configure(config_);
  }
  std::string hostPort() const {
    return std::string(setup.host) + ":" + std::to_string(endpoint_->port());
  }
  // Pushes the edited config_ to the fake; this also clears the received log, so received[0] is
  // the first attempt of the current case.
  void Reconfigure() { endpoint_->Configure(config_); }

  // Members are built in declaration order, after SetUpTestSuite has set endpoint_, so the
  // certificate path and port below are valid.
  ScopedFakeClock clock_{std::function<int64_t()>(FakeClientClock)};
  // Trusts the fake's certificate; one test clears it to get an untrusted-certificate failure and
  // sets it back after each case.
  ScopedTextSetting caFile_{SetNetworkCaFile, NetworkCaFile, U(endpoint_->certFile())};
  ScopedHostMappings hosts_{U(hostPort() + ":127.0.0.1")};
  ScopedTextSetting domain_{setup.setDomain, setup.serviceDomain,
                            U(std::string(setup.domain) + ":" + std::to_string(endpoint_->port()))};

  static TempDir* folder_;
  static FakeCloudEndpoint* endpoint_;
  FakeCloudConfig config_;
};
template <const ProviderSetup& setup>
TempDir* CloudUploadTest<setup>::folder_ = nullptr;
template <const ProviderSetup& setup>
FakeCloudEndpoint* CloudUploadTest<setup>::endpoint_ = nullptr;

constexpr ProviderSetup kCos = {FakeCloudProvider::kCos,
                                "pics-1250000000",
                                "ap-test",
                                "pics-1250000000.cos.ap-test.cloud-cos.test",
                                "cloud-cos.test",
                                &SetCosServiceDomain,
                                &CosServiceDomain};
constexpr ProviderSetup kOss = {FakeCloudProvider::kOss,
                                "pics",
                                "cn-test",
                                "pics.oss-cn-test.cloud-oss.test",
                                "cloud-oss.test",
                                &SetOssServiceDomain,
                                &OssServiceDomain};

// An empty path uploads the content buffer; a non-empty path sends that local file instead.
class CosUploadTest : public CloudUploadTest<kCos> {
 protected:
  std::u16string Upload(const std::string& key, std::u16string& error, ByteBuffer& content,
                        const std::u16string& path = u"") {
    return CosPostObjectUpload(U(config_.accessId), U(config_.secret), U(kCos.bucket),
                               U(kCos.region), path, U(key), error, content);
  }
};

class OssUploadTest : public CloudUploadTest<kOss> {
 protected:
  std::u16string Upload(const std::string& key, std::u16string& error, ByteBuffer& content) {
    return OssPostObjectUpload(U(config_.accessId), U(config_.secret), U(kOss.bucket),
                               U(kOss.region), u"", U(key), error, content);
  }
};

// Leading "/" and surrounding blanks are removed from the key, and the content type comes from the
// extension; a key with no extension gets image/jpeg. In the address, non-ASCII bytes and spaces
// are percent-encoded, while quotes and brackets stay raw.
TEST_F(CosUploadTest, KeysBecomeObjectAndAddress) {
  // Local digits written as UTC expired every upload west of Greenwich.
  ScopedTimeZone zone("America/New_York");
  const struct {
    std::string key, keyField, addressPath, contentType;
  } cases[] = {
      {"/a/b.jpg", "a/b.jpg", "/a/b.jpg", "image/jpeg"},
      {"相册/my pic 1.png", "相册/my pic 1.png", "/%E7%9B%B8%E5%86%8C/my%20pic%201.png",
       "image/png"},
      {"noext", "noext", "/noext", "image/jpeg"},
      // The object is stored under the trimmed key, so the address must name that one.
      {"\tk 2.png \u3000", "k 2.png", "/k%202.png", "image/png"},
      // Last: its policy is checked byte for byte below.
      {"q/\"x\"[1].gif", "q/\"x\"[1].gif", "/q/\"x\"[1].gif", "image/gif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Clears the fake's log so the size check below counts only this case's attempts.
    Reconfigure();
    // The length is passed explicitly because the bytes contain a NUL, which would end a C-string
    // copy early.
    ByteBuffer content = Bytes(std::string("\x89PNG\r\n\0body", 11));
    std::u16string error;
    const std::u16string address = Upload(c.key, error, content);
    EXPECT_EQ(Str(address), "https://" + hostPort() + c.addressPath) << Str(error);
    const auto received = endpoint_->Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].verdict, "ok");
    EXPECT_EQ(received[0].host, hostPort());
    // COS receives the POST on the object's own path, not on "/".
    EXPECT_EQ(received[0].path, "/" + c.keyField);
    EXPECT_EQ(received[0].fileName, c.keyField);
    EXPECT_EQ(received[0].fileContentType, c.contentType);
    EXPECT_EQ(received[0].fileBytes, std::string("\x89PNG\r\n\0body", 11));
    // With no skew the first attempt is accepted, so its key time starts at exactly the server's
    // now.
    EXPECT_EQ(received[0].keyTimeStart, kServerNow);
  }
  // The policy as sent, byte for byte (the key time lies past 2038 and needs 64 bits).
  EXPECT_EQ(
      endpoint_->Received()[0].policyJson,
      "{\"expiration\":\"2040-03-01T00:15:10.000Z\", \"conditions\":[{\"q-sign-algorithm\":"
      "\"sha1\"}, {\"q-ak\":\"AKIDtestAccess\"}, {\"q-sign-time\":\"2214171910;2214173710\"}, "
      "{\"bucket\":\"pics-1250000000\"}, {\"key\":\"q/\\\"x\\\"[1].gif\"}]}");

  // A SecretId pasted with blanks around it is signed and sent trimmed.
  Reconfigure();
  // The fake compares q-ak and the policy's q-ak condition with the untrimmed config id, so an
  // "ok" verdict shows that trimming happened before signing.
  ByteBuffer content = Bytes("x");
  std::u16string error;
  EXPECT_FALSE(CosPostObjectUpload(u" " + U(config_.accessId) + u"\t", U(config_.secret),
                                   U(kCos.bucket), U(kCos.region), u"", u"a.png", error, content)
                   .empty())
      << Str(error);
  EXPECT_EQ(endpoint_->Received().at(0).verdict, "ok");
}

// Skew -3h+17s gives end = now - 10783 + 1800, which is before now; skew +26h gives a start more
// than 60 s after now. Both get "key time", and the single retry signed from the server's time
// succeeds.
TEST_F(CosUploadTest, WrongClockIsCorrectedOnceFromServerTime) {
  for (const char* zoneName : kZones) {
    SCOPED_TRACE(zoneName);
    ScopedTimeZone zone(zoneName);
    for (int64_t skew : {int64_t{0}, int64_t{-3 * 3600 + 17}, int64_t{26 * 3600}}) {
      SCOPED_TRACE(skew);
      Reconfigure();
      clientNowMs = (kServerNow + skew) * 1000;
      ByteBuffer content = Bytes("gif");
      std::u16string error;
      EXPECT_FALSE(Upload("t/a.gif", error, content).empty()) << Str(error);
      const auto received = endpoint_->Received();
      // Exactly one retry: the first attempt is refused and the second is accepted.
      ASSERT_EQ(received.size(), skew == 0 ? 1u : 2u);
      EXPECT_EQ(received.back().verdict, "ok");
      EXPECT_EQ(received.back().keyTimeStart, kServerNow);
      if (skew != 0) {
        // The fake records keyTimeStart before its window check, so the refused attempt shows the
        // skewed start.
        EXPECT_EQ(received[0].keyTimeStart, kServerNow + skew);
      }
    }
  }
}

// Milliseconds round to the nearest second, with .5 going up: +499 ms keeps now, +500 ms gives
// now+1, -500 ms gives now, and -501 ms gives now-1.
TEST_F(CosUploadTest, ClockIsTakenToTheNearestSecond) {
  const struct {
    int64_t offsetMs, start;
  } cases[] = {{0, kServerNow},       {499, kServerNow},  {500, kServerNow + 1},
               {999, kServerNow + 1}, {-500, kServerNow}, {-501, kServerNow - 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offsetMs);
    Reconfigure();
    clientNowMs = kServerNow * 1000 + c.offsetMs;
    ByteBuffer content = Bytes("x");
    std::u16string error;
    EXPECT_FALSE(Upload("a.png", error, content).empty()) << Str(error);
    const auto received = endpoint_->Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].verdict, "ok");  // the expiration is the key time's end
    EXPECT_EQ(received[0].keyTimeStart, c.start);
  }
}

// Every attempt is refused, and the server time in the error is replaced by text that cannot be
// parsed. " " is non-empty, so it is still sent instead of the real time. Without a usable time
// there is no retry.
TEST_F(CosUploadTest, UnreadableServerTimeFailsAtOnce) {
  config_.rejectEveryTime = true;
  for (const char* serverTime : {"soon", " ", "T Z"}) {
    SCOPED_TRACE(serverTime);
    config_.serverTimeText = serverTime;
    Reconfigure();
    ByteBuffer content = Bytes("x");
    std::u16string error;
    EXPECT_EQ(Upload("a.png", error, content), u"");
    // One request only: the client gave up without correcting its clock.
    EXPECT_EQ(endpoint_->Received().size(), 1u);
    EXPECT_EQ(
        Str(error).rfind("腾讯云对象存储，上传失败！状态码(403) 消息(AccessDenied)\r\n<?xml", 0),
        0u);
  }
}

// With every attempt refused, the client stops after its one corrected retry and reports the last
// answer.
TEST_F(CosUploadTest, SecondFailureIsReportedWithoutThirdAttempt) {
  config_.rejectEveryTime = true;
  Reconfigure();
  ByteBuffer content = Bytes("x");
  std::u16string error;
  EXPECT_EQ(Upload("a.png", error, content), u"");
  EXPECT_EQ(endpoint_->Received().size(), 2u);
  const std::string text = Str(error);
  const std::string firstLine = "腾讯云对象存储，上传失败！状态码(403) 消息(AccessDenied)\r\n";
  // The error's first line carries status and code; the raw XML body follows after CRLF.
  ASSERT_EQ(text.substr(0, firstLine.size()), firstLine);
  EXPECT_EQ(text.substr(firstLine.size()).rfind("<?xml", 0), 0u);
  // COS server time has no milliseconds, since the fake formats it without them for this provider.
  EXPECT_NE(text.find("<ServerTime>2040-02-29T23:45:10Z</ServerTime>"), std::string::npos);
  // The secret must not leak into the error text shown to the user.
  EXPECT_EQ(text.find(config_.secret), std::string::npos);
}

TEST_F(CosUploadTest, ErrorWithoutServerTimeFailsAtOnce) {
  config_.secret = "another-secret";  // the fake's, so our signature does not match
  config_.serverTimeInErrors = false;
  Reconfigure();
  ByteBuffer content = Bytes("x");
  std::u16string error;
  // The client signs with a different secret than the fake checks, so the signature never matches.
  EXPECT_EQ(CosPostObjectUpload(U(config_.accessId), u"test-secret", U(kCos.bucket), U(kCos.region),
                                u"", u"a.png", error, content),
            u"");
  // No server time in the answer, so there is no retry.
  ASSERT_EQ(endpoint_->Received().size(), 1u);
  EXPECT_EQ(endpoint_->Received()[0].verdict, "signature");
  EXPECT_EQ(
      Str(error).rfind("腾讯云对象存储，上传失败！状态码(403) 消息(签名不符: signature)\r\n", 0),
      0u);
  // With the server's time in the answer the correction is tried whatever the error was.
  config_.serverTimeInErrors = true;
  // Same mismatch, but now the answer carries a time: one retry happens even for a signature
  // error, and it fails too.
  Reconfigure();
  error.clear();
  EXPECT_EQ(CosPostObjectUpload(U(config_.accessId), u"test-secret", U(kCos.bucket), U(kCos.region),
                                u"", u"a.png", error, content),
            u"");
  EXPECT_EQ(endpoint_->Received().size(), 2u);
}

// A local file is sent from the disk as the form's file part, in pieces, without going through
// the content buffer; a file that cannot be read fails before anything is sent.
TEST_F(CosUploadTest, ALocalFileIsSentFromTheDiskAndAnUnreadableOneFails) {
  // A 3 MiB file with a byte pattern of period 251, which never divides a power-of-two piece size,
  // so a piece that is dropped, repeated or reordered changes the received bytes.
  TempDir dir;
  std::string bytes(3 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  // The file sits in a folder with a non-ASCII name, which checks the UTF-16 path conversion.
  const auto file = dir.write("本地/p.png", bytes);
  ByteBuffer content = Bytes("old");
  std::u16string error;
  EXPECT_FALSE(Upload("p.png", error, content, U(file.string())).empty()) << Str(error);
  // The content buffer is neither read nor replaced when a path is given.
  EXPECT_EQ(content, Bytes("old"));
  ASSERT_EQ(endpoint_->Received().size(), 1u);
  EXPECT_EQ(endpoint_->Received()[0].verdict, "ok");
  EXPECT_TRUE(endpoint_->Received()[0].fileBytes == bytes);

  // A missing file and a path that names a folder must both fail to read.
  for (const std::u16string& path : {dir.text() + u"/missing.png", dir.text() + u"/本地"}) {
    SCOPED_TRACE(Str(path));
    Reconfigure();
    error.clear();
    EXPECT_EQ(Upload("p.png", error, content, path), u"");
    EXPECT_NE(error.find(u"读取文件失败(" + path + u")"), std::u16string::npos) << Str(error);
    // The read fails before any connection, so the fake logs nothing.
    EXPECT_TRUE(endpoint_->Received().empty());
  }
}

// A transfer that fails names its reason where the provider's message would stand, in the first
// line that the row shows and in the page that keeps the whole text.
TEST_F(CosUploadTest, FailedTransfersNameTheirReason) {
  // A bucket host the fake's certificate does not name; it is mapped to the fake so that TLS
  // reaches it.
  const std::string other = "other-1250000000.cos.ap-test.cloud-cos.test";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::u16string bucket;
    std::string reason;
  } cases[] = {
      // The system's authorities do not know the fake's certificate.
      {"untrusted certificate", [&] { caFile_.Set(u""); }, U(kCos.bucket), "证书不受信任：SSL"},
      // Trusted, but made for another host than the one asked.
      {"another host's certificate",
       [&] { hosts_.Add(U(other + ":" + std::to_string(endpoint_->port()) + ":127.0.0.1")); },
       u"other-1250000000", "证书与主机名不符：SSL"},
      {"nothing listens",
       [&] {
         // Port 1 on loopback, where nothing listens, for both the service domain and the bucket
         // host.
         domain_.Set(u"cloud-cos.test:1");
         hosts_.Add(U(std::string(kCos.host) + ":1:127.0.0.1"));
       },
       U(kCos.bucket), "无法连接服务器："},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    ByteBuffer content = Bytes("x");
    std::u16string error;
    EXPECT_EQ(CosPostObjectUpload(U(config_.accessId), U(config_.secret), c.bucket, U(kCos.region),
                                  u"", u"a.png", error, content),
              u"");
    const std::string text = Str(error);
    // Status 0 marks a failure below HTTP; the reason takes the place of the provider's message.
    const std::string head = "腾讯云对象存储，上传失败！状态码(0) 消息(" + c.reason;
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_NE(text.find(")\r\n"), std::string::npos) << text;
    EXPECT_TRUE(endpoint_->Received().empty());
    // Restores trust of the fake's certificate for the next case; host mappings and the domain
    // added by earlier cases stay in place.
    caFile_.Set(U(endpoint_->certFile()));
  }
}

// A redirect from the endpoint is a failure: the signed form and the file go nowhere else.
TEST_F(CosUploadTest, TheUploadFollowsNoRedirect) {
  // A second local server to catch the upload if the client followed the redirect; it counts every
  // POST it gets.
  LoopbackServer elsewhere;
  elsewhere.server().set_keep_alive_max_count(1);
  std::atomic<int> posted{0};
  elsewhere.server().Post(".*", [&](const httplib::Request&, httplib::Response& res) {
    ++posted;
    res.status = 204;
  });
  elsewhere.start();
  // The fake still records the request, then answers 307 with this Location instead of its
  // verdict.
  config_.redirectTo = elsewhere.url("/bucket");
  Reconfigure();
  ByteBuffer content = Bytes("secret file");
  std::u16string error;
  EXPECT_EQ(Upload("a.png", error, content), u"");
  // The 307 is reported as a failure with an empty message.
  EXPECT_EQ(Str(error).rfind("腾讯云对象存储，上传失败！状态码(307) 消息()", 0), 0u) << Str(error);
  EXPECT_EQ(endpoint_->Received().size(), 1u);
  EXPECT_EQ(posted, 0);
}

// OSS addresses percent-encode only the last path segment: the folder "a b" keeps its space while
// "my file" becomes my%20file.
TEST_F(OssUploadTest, KeysBecomeObjectAndAddress) {
  ScopedTimeZone zone("America/New_York");
  const struct {
    std::string key, keyField, addressPath, contentType;
  } cases[] = {
      {"/photos/图.png", "photos/图.png", "/photos/%E5%9B%BE.png", "image/png"},
      {"a b/my file", "a b/my file", "/a b/my%20file", "image/jpeg"},
      {"x.jpg", "x.jpg", "/x.jpg", "image/jpeg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Reconfigure();
    ByteBuffer content = Bytes(std::string("\0\1\2", 3));
    std::u16string error;
    const std::u16string address = Upload(c.key, error, content);
    EXPECT_EQ(Str(address), "https://" + hostPort() + c.addressPath) << Str(error);
    const auto received = endpoint_->Received();
    ASSERT_EQ(received.size(), 1u);
    // CheckOss returns "path" for any path other than "/", so "ok" proves the POST went to "/".
    EXPECT_EQ(received[0].verdict, "ok");  // posted to the endpoint's "/", not to the key
    EXPECT_EQ(received[0].host, hostPort());
    EXPECT_EQ(received[0].fileName, c.keyField);
    EXPECT_EQ(received[0].fileContentType, c.contentType);
    EXPECT_EQ(received[0].fileBytes, std::string("\0\1\2", 3));
  }
  // The OSS policy holds only the bucket and the required 201 status; it has no key condition.
  EXPECT_EQ(endpoint_->Received()[0].policyJson,
            "{\"expiration\":\"2040-03-01T00:15:10.000Z\", \"conditions\":[{\"bucket\":\"pics\"}, "
            "[\"eq\", \"$success_action_status\", \"201\"]]}");
}

// The fake compares OSSAccessKeyId with the untrimmed config id, so "ok" shows the id was trimmed.
TEST_F(OssUploadTest, PastedKeyIdIsSentTrimmed) {
  Reconfigure();
  ByteBuffer content = Bytes("x");
  std::u16string error;
  EXPECT_FALSE(OssPostObjectUpload(u" " + U(config_.accessId) + u"\t", U(config_.secret),
                                   U(kOss.bucket), U(kOss.region), u"", u"a.png", error, content)
                   .empty())
      << Str(error);
  EXPECT_EQ(endpoint_->Received().at(0).verdict, "ok");
}

// With a 30-minute expiration, -29 min still expires 60 s after the server's now, so one attempt
// is enough. -2h5s and -31 days are already expired, so the client retries. +8h is accepted
// because the fake checks only that the policy has not expired.
TEST_F(OssUploadTest, WrongClockIsCorrectedOnceFromServerTime) {
  // OSS refuses only a policy that has expired: a clock more than 30 minutes behind.
  const struct {
    int64_t skew;
    size_t attempts;
  } cases[] = {{0, 1}, {-29 * 60, 1}, {-2 * 3600 - 5, 2}, {-31 * 24 * 3600, 2}, {8 * 3600, 1}};
  for (const char* zoneName : kZones) {
    SCOPED_TRACE(zoneName);
    ScopedTimeZone zone(zoneName);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.skew);
      Reconfigure();
      clientNowMs = (kServerNow + c.skew) * 1000;
      ByteBuffer content = Bytes("png");
      std::u16string error;
      EXPECT_FALSE(Upload("t/a.png", error, content).empty()) << Str(error);
      const auto received = endpoint_->Received();
      ASSERT_EQ(received.size(), c.attempts);
      EXPECT_EQ(received.back().verdict, "ok");
      // The fake reports OSS time with a fractional ".123", yet the retry's expiration ends in
      // ".000", so the fraction is dropped.
      if (c.attempts == 2) {
        // The server's time came with milliseconds; the retry's form expires 30 minutes after it.
        EXPECT_NE(received.back().policyJson.find("\"2040-03-01T00:15:10.000Z\""),
                  std::string::npos);
      }
    }
  }
}

// Three failures in turn: a wrong success status, refusal of every attempt, and a signature
// mismatch without server time.
TEST_F(OssUploadTest, FailuresAreReported) {
  ByteBuffer content = Bytes("x");
  std::u16string error;
  // 204 is COS's success, not OSS's.
  config_.successStatus = 204;
  Reconfigure();
  EXPECT_EQ(Upload("a.png", error, content), u"");
  // A non-201 status with an empty body gives just the first line, with nothing after CRLF.
  EXPECT_EQ(Str(error), "阿里云对象存储，上传失败！状态码(204) 消息()\r\n");
  EXPECT_EQ(endpoint_->Received().size(), 1u);

  // Zero restores the fake's default success status, 201 for OSS.
  config_.successStatus = 0;
  config_.rejectEveryTime = true;
  Reconfigure();
  error.clear();
  EXPECT_EQ(Upload("a.png", error, content), u"");
  EXPECT_EQ(endpoint_->Received().size(), 2u);
  EXPECT_EQ(
      Str(error).rfind("阿里云对象存储，上传失败！状态码(403) 消息(AccessDenied)\r\n<?xml", 0), 0u);
  EXPECT_EQ(Str(error).find(config_.secret), std::string::npos);

  config_.rejectEveryTime = false;
  config_.serverTimeInErrors = false;
  config_.secret = "another-secret";
  Reconfigure();
  error.clear();
  // Signed with a different secret than the fake's, and no server time comes back, so there is a
  // single attempt.
  EXPECT_EQ(OssPostObjectUpload(U(config_.accessId), u"test-secret", U(kOss.bucket), U(kOss.region),
                                u"", u"a.png", error, content),
            u"");
  ASSERT_EQ(endpoint_->Received().size(), 1u);
  EXPECT_EQ(endpoint_->Received()[0].verdict, "signature");
}

}  // namespace
