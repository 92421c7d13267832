#include "cloud/cloud_upload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string_view>
#include <vector>

#include "cloud/cloud_digests.h"
#include "cloud/upload_form.h"
#include "foundation/date_time.h"
#include "foundation/file_helpers.h"
#include "foundation/json.h"
#include "foundation/json_paths.h"
#include "foundation/text_utils.h"
#include "foundation/url_parts.h"
#include "platform/core/desktop.h"
#include "platform/core/network.h"
#include "web/url_helpers.h"

namespace {

// A signed form stays valid this long after its start.
constexpr int64_t kValiditySeconds = 1800;
constexpr int kUploadTimeoutMs = 30000;
constexpr double kUnixEpochDateValue = 25569.0;  // 1970-01-01 as a date-time value

std::mutex settingsLock;
std::u16string cosDomain = u"myqcloud.com";
std::u16string ossDomain = u"aliyuncs.com";

// The nearest whole second of the wall clock, as a date-time value is turned into Unix seconds: a
// clock read at x.5 s or later signs from the next second.
int64_t NowUnixSeconds() {
  const int64_t milliseconds = UnixTimeMs();
  const int64_t seconds = milliseconds / 1000;
  const int64_t rest = milliseconds % 1000;
  if (rest >= 500) return seconds + 1;
  if (rest <= -500) return seconds - 1;
  return seconds;
}

// Date-time values are plain day counts; used here without a time zone they stand for UTC.
double UnixToDateValue(int64_t seconds) {
  return kUnixEpochDateValue + static_cast<double>(seconds) / 86400.0;
}

// "2024-01-05T12:30:00.000Z": the providers read it as UTC, so it is written from UTC.
std::u16string ExpirationText(int64_t seconds) {
  const double date = UnixToDateValue(seconds);
  return FormatDateTime(u"[年]-[月]-[日]", date) + u"T" + FormatDateTime(u"[时]:[分]:[秒]", date) +
         u".000Z";
}

// Reads year, month, day, hour, minute and second separated by "-", "/", ".", ":" or blanks as a
// UTC time. False when the six numbers are not there or out of range.
bool ParseServerTime(std::u16string_view text, int64_t& seconds) {
  int parts[6] = {};
  size_t count = 0;
  size_t i = 0;
  while (count < 6) {
    while (i < text.size() && (text[i] == u'-' || text[i] == u'/' || text[i] == u'.' ||
                               text[i] == u':' || text[i] == u' ')) {
      ++i;
    }
    if (i >= text.size() || text[i] < u'0' || text[i] > u'9') break;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
      value = value * 10 + (text[i] - u'0');
      if (value > 99999) return false;
    }
    parts[count++] = static_cast<int>(value);
  }
  if (count < 6) return false;
  if (parts[0] < 1970 || parts[0] > 9999 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1 ||
      parts[2] > 31 || parts[3] > 23 || parts[4] > 59 || parts[5] > 60) {
    return false;
  }
  const double date = DateFromParts(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
  seconds = std::llround((date - kUnixEpochDateValue) * 86400.0);
  return true;
}

// A JSON string of the trimmed text, so that quotes, brackets or backslashes in a key or bucket
// name cannot change the policy's structure.
std::u16string QuotedJsonValue(std::u16string_view raw) {
  return QuoteJsonString(JsonTrimBlanks(raw));
}

void SetPolicyMember(rg_DorvaneJSONLei& doc, std::u16string_view path, std::u16string text) {
  if (rg_DorvaneJSONJieDian* node = JsonFindNode(doc, path, kJsonCreate)) {
    JsonSetNodeFromText(*node, text);
  }
}

std::u16string LowerHmacSha1(const ByteBuffer& message, const ByteBuffer& key) {
  return TextToLowerAscii(HmacSha1HexDigest(message, key));
}

struct UploadAnswer {
  int status = 0;
  std::u16string text;
  std::u16string failure;  // why the transfer failed, empty when it completed
};

// Why a transfer failed, named for the operator, with the transfer library's own text after it.
std::u16string TransferFailureText(const rg_WangYeFangWenXiangYingLei& response) {
  const std::u16string& detail = response.errorText;
  std::u16string reason;
  switch (response.transferError) {
    case kTransferPeerVerification:
      reason = detail.find(u"host name") != std::u16string::npos ||
                       detail.find(u"subject name") != std::u16string::npos
                   ? u"证书与主机名不符"
                   : u"证书不受信任";
      break;
    case kTransferTlsHandshake:
      reason = u"TLS 握手失败";
      break;
    case kTransferCouldntConnect:
      reason = u"无法连接服务器";
      break;
    case kTransferCouldntResolve:
      reason = u"无法解析主机名";
      break;
    case kTransferTimedOut:
      reason = u"连接超时";
      break;
    default:
      return detail.empty() ? u"传输失败" : detail;
  }
  return detail.empty() ? reason : reason + u"：" + detail;
}

// A signed form and where its file part's content comes from: the content buffer, already in the
// body, or a file on the disk that is sent at fileAt in the body as it is read.
struct SignedForm {
  rg_DorvaneTuPianShangChuanCanShuLei form;
  std::u16string file;
  size_t fileAt = 0;
};

UploadAnswer PostForm(const std::u16string& url, const SignedForm& signedForm) {
  const rg_DorvaneTuPianShangChuanCanShuLei& form = signedForm.form;
  rg_WangLaoFangWenLei network;
  const std::vector<std::u16string> headers = {u"Content-Type: " + FormContentType(form)};
  rg_TransferOptions options;
  options.sendFile = signedForm.file;
  options.sendFileAt = signedForm.fileAt;
  // No redirect is followed: it would post the signed form and the file wherever it points.
  const rg_WangYeFangWenXiangYingLei response =
      network.NetworkRequest(url, kHttpPost, &form.body, headers, u"", u"", u"", u"", u"",
                             kUploadTimeoutMs, 0, nullptr, options);
  UploadAnswer answer{response.statusCode, Utf8ToText(response.body), {}};
  if (response.transferError != 0) answer.failure = TransferFailureText(response);
  return answer;
}

std::u16string MarkedText(const std::u16string& answer, std::u16string_view left,
                          std::u16string_view right) {
  PositionHolder position = 0;
  return TextBetweenMarkers(answer, left, right, position, false, true);
}

// The server's clock from an error answer that carries one; false when the answer gives none.
// fractionCut > 0 keeps only that many characters (dropping fractions of a second).
bool ServerTimeFromAnswer(const std::u16string& answer, size_t fractionCut, int64_t& seconds) {
  if (answer.find(u"<Error>") == std::u16string::npos) return false;
  std::u16string text = MarkedText(answer, u"<ServerTime>", u"</ServerTime>");
  std::u16string cleaned;
  for (char16_t c : text) {
    if (c == u'Z') continue;
    cleaned += c == u'T' ? u' ' : c;
  }
  if (fractionCut > 0 && cleaned.size() > fractionCut) cleaned.resize(fractionCut);
  if (cleaned.empty()) return false;
  return ParseServerTime(cleaned, seconds);
}

// A transfer that failed (a refused certificate, a refused connection) has no message of the
// provider: its reason stands in the message's place.
std::u16string FailureText(std::u16string_view provider, const UploadAnswer& answer) {
  const std::u16string message = answer.failure.empty()
                                     ? MarkedText(answer.text, u"<Message>", u"</Message>")
                                     : answer.failure;
  return std::u16string(provider) + u"上传失败！状态码(" + DecimalText(answer.status) + u") 消息(" +
         message + u")\r\n" + answer.text;
}

// An ordinary file that this process can open for reading.
bool IsReadableFile(const std::u16string& path) {
  const int fd = open(TextToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return regular;
}

// False when a local file is named and cannot be read, so that an unreadable file is never stored
// as an empty object. The file itself is read while it is sent.
bool CheckLocalFile(const std::u16string& path, std::u16string_view provider,
                    std::u16string& error) {
  if (path.empty() || IsReadableFile(path)) return true;
  error = std::u16string(provider) + u"上传失败！读取文件失败(" + path + u")";
  return false;
}

// Appends the file part: its content is the buffer, or with a local file nothing yet; the file is
// then sent in its place (before the part's closing line break).
void AddFilePart(SignedForm& signedForm, const std::u16string& key, const ByteBuffer& content,
                 const std::u16string& subtype, const std::u16string& localFilePath) {
  static const ByteBuffer none;
  const bool fromFile = !localFilePath.empty();
  AddFormPart(signedForm.form, u"file", key, fromFile ? &none : &content, subtype);
  if (fromFile) {
    signedForm.file = localFilePath;
    signedForm.fileAt = signedForm.form.body.size() - 2;
  }
}

// Posts the form that sign makes for a signing time. When the first answer is an error that
// carries the server's clock (the local clock is too far off), signs once more with that clock.
// fractionCut as for ServerTimeFromAnswer.
template <typename Sign>
UploadAnswer PostSignedForm(const std::u16string& url, size_t fractionCut, Sign sign) {
  int64_t now = NowUnixSeconds();
  UploadAnswer answer = PostForm(url, sign(now));
  // A failed read of the local file is no answer of the server: nothing to correct.
  if (answer.failure.empty() && ServerTimeFromAnswer(answer.text, fractionCut, now))
    answer = PostForm(url, sign(now));
  return answer;
}

// A key id as pasted into the settings: the blanks around it are no part of it.
std::u16string KeyId(const std::u16string& pasted) { return JsonTrimBlanks(pasted); }

constexpr std::u16string_view kCosProvider = u"腾讯云对象存储，";
constexpr std::u16string_view kOssProvider = u"阿里云对象存储，";

}  // namespace

std::u16string CosPostObjectUpload(const std::u16string& secretId, const std::u16string& secretKey,
                                   const std::u16string& bucket, const std::u16string& region,
                                   const std::u16string& localFilePath,
                                   const std::u16string& objectKey, std::u16string& error,
                                   ByteBuffer& content) {
  if (!CheckLocalFile(localFilePath, kCosProvider, error)) return {};
  std::u16string key = objectKey;
  RemovePrefixInPlace(key, 1, u"/");
  // The object is stored under the trimmed key, so the address is built from it too.
  key = JsonTrimBlanks(key);
  const std::u16string accessId = KeyId(secretId);
  std::u16string address =
      u"https://" + bucket + u".cos." + region + u"." + CosServiceDomain() + u"/" + key;
  UrlPercentEncode(address);
  const ByteBuffer signingKey = TextToAnsiBytes(secretKey);
  const std::u16string subtype = PathExtensionPart(key, 1);

  const UploadAnswer answer = PostSignedForm(address, 0, [&](int64_t now) {
    const std::u16string keyTime = DecimalText(now) + u";" + DecimalText(now + kValiditySeconds);
    rg_DorvaneJSONLei policy;
    SetPolicyMember(policy, u"expiration", QuotedJsonValue(ExpirationText(now + kValiditySeconds)));
    SetPolicyMember(policy, u"conditions[0].q-sign-algorithm", QuotedJsonValue(u"sha1"));
    SetPolicyMember(policy, u"conditions[1].q-ak", QuotedJsonValue(accessId));
    SetPolicyMember(policy, u"conditions[2].q-sign-time", QuotedJsonValue(keyTime));
    SetPolicyMember(policy, u"conditions[3].bucket", QuotedJsonValue(bucket));
    SetPolicyMember(policy, u"conditions[4].key", QuotedJsonValue(key));
    const ByteBuffer policyBytes = TextToUtf8Bytes(JsonGetText(policy, u""));
    const std::u16string signKey = LowerHmacSha1(TextToUtf8Bytes(keyTime), signingKey);
    const std::u16string stringToSign = TextToLowerAscii(Sha1HexDigest(policyBytes));
    const std::u16string signature =
        LowerHmacSha1(TextToUtf8Bytes(stringToSign), TextToAnsiBytes(signKey));

    SignedForm signedForm;
    rg_DorvaneTuPianShangChuanCanShuLei& form = signedForm.form;
    AddFormPart(form, u"policy", Base64EncodeBytes(policyBytes));
    AddFormPart(form, u"q-sign-algorithm", u"sha1");
    AddFormPart(form, u"q-ak", accessId);
    AddFormPart(form, u"q-key-time", keyTime);
    AddFormPart(form, u"q-signature", signature);
    AddFormPart(form, u"key", key);
    AddFormPart(form, u"acl", u"default");
    AddFormPart(form, u"x-cos-storage-class", u"STANDARD");
    AddFilePart(signedForm, key, content, subtype, localFilePath);
    AddFormPart(form, u"", u"");
    return signedForm;
  });
  if (answer.status == 204) return address;
  error = FailureText(kCosProvider, answer);
  return {};
}

std::u16string OssPostObjectUpload(const std::u16string& accessKeyId,
                                   const std::u16string& accessKeySecret,
                                   const std::u16string& bucket, const std::u16string& region,
                                   const std::u16string& localFilePath,
                                   const std::u16string& objectKey, std::u16string& error,
                                   ByteBuffer& content) {
  if (!CheckLocalFile(localFilePath, kOssProvider, error)) return {};
  std::u16string key = objectKey;
  RemovePrefixInPlace(key, 1, u"/");
  const std::u16string address =
      u"https://" + bucket + u".oss-" + region + u"." + OssServiceDomain() + u"/" + key;
  const std::u16string endpoint = UrlHostPart(address, 1);
  // Only the file title is encoded; the folders and the extension stay as they are.
  std::u16string objectAddress =
      PathDirectoryPart(address, 1) + u"/" + UrlPercentEncodeCopy(PathFileTitlePart(address, 1));
  const std::u16string extension = PathExtensionPart(address, 1);
  if (!extension.empty()) objectAddress += u"." + extension;
  const std::u16string conditions =
      ReplaceInCopy(u"[{\"bucket\":[桶名]}, [\"eq\", \"$success_action_status\", \"201\"]]",
                    u"[桶名]", QuotedJsonValue(bucket));
  const ByteBuffer signingKey = TextToUtf8Bytes(accessKeySecret);
  const std::u16string subtype = PathExtensionPart(key, 1);

  const std::u16string accessId = KeyId(accessKeyId);
  const UploadAnswer answer = PostSignedForm(endpoint, 19, [&](int64_t now) {
    rg_DorvaneJSONLei policy;
    SetPolicyMember(policy, u"expiration", QuotedJsonValue(ExpirationText(now + kValiditySeconds)));
    SetPolicyMember(policy, u"conditions", conditions);
    const std::u16string policyField = Base64EncodeBytes(TextToUtf8Bytes(JsonGetText(policy, u"")));
    const std::u16string signature = Base64EncodeBytes(
        HexTextToBytes(HmacSha1HexDigest(TextToUtf8Bytes(policyField), signingKey)));

    SignedForm signedForm;
    rg_DorvaneTuPianShangChuanCanShuLei& form = signedForm.form;
    AddFormPart(form, u"key", key);
    AddFormPart(form, u"bucket", bucket);
    AddFormPart(form, u"policy", policyField);
    AddFormPart(form, u"success_action_status", u"201");
    AddFormPart(form, u"OSSAccessKeyId", accessId);
    AddFormPart(form, u"Signature", signature);
    AddFilePart(signedForm, key, content, subtype, localFilePath);
    AddFormPart(form, u"", u"");
    return signedForm;
  });
  if (answer.status == 201) return objectAddress;
  error = FailureText(kOssProvider, answer);
  return {};
}

void SetCosServiceDomain(const std::u16string& domain) {
  std::lock_guard<std::mutex> guard(settingsLock);
  cosDomain = domain;
}

std::u16string CosServiceDomain() {
  std::lock_guard<std::mutex> guard(settingsLock);
  return cosDomain;
}

void SetOssServiceDomain(const std::u16string& domain) {
  std::lock_guard<std::mutex> guard(settingsLock);
  ossDomain = domain;
}

std::u16string OssServiceDomain() {
  std::lock_guard<std::mutex> guard(settingsLock);
  return ossDomain;
}
