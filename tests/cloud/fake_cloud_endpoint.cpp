/*
 * Implements the fake storage endpoint: an HTTPS server that accepts any POST, parses the
 * multipart form, judges it against the stored FakeCloudConfig, records the request with its
 * verdict and answers as the provider would. Configure replaces the config and clears the log
 * under lock_. Handle copies the config under the same lock, checks content type and exact body
 * length before any provider check, then appends to received_ before replying, so Received() also
 * returns redirected and refused attempts. CheckCos and CheckOss rebuild the expected policy and
 * signature with OpenSSL and return an empty string on success or a short reason that becomes the
 * verdict.
 */
#include "fake_cloud_endpoint.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <ctime>
#include <nlohmann/json.hpp>

namespace {

const std::string kBoundary = "----WebKitFormBoundaryHGIFAr2Aaw0nWZS4";

// Lower-case hex, two digits per byte, high nibble first: byte 0x3a gives "3a".
std::string Hex(const unsigned char* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

// Returns the raw MAC bytes, 20 for SHA-1; the callers choose whether to hex- or Base64-encode
// them.
std::string HmacSha1Raw(const std::string& key, const std::string& message) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &length);
  return std::string(reinterpret_cast<char*>(mac), length);
}

std::string HexOf(const std::string& raw) {
  return Hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

std::string Sha1Hex(const std::string& data) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return Hex(digest, sizeof digest);
}

// EVP_EncodeBlock writes 4 characters per 3 input bytes, padded, plus a NUL, hence the extra byte.
// For 4 input bytes: 8 characters and a 9-byte buffer, then resized to 8.
std::string Base64(const std::string& raw) {
  std::string out(4 * ((raw.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(raw.data()),
                                static_cast<int>(raw.size()));
  out.resize(n);
  return out;
}

// Strict decoding: the length must be a multiple of 4, and the result must encode back to exactly
// the same text.
bool Base64Decode(const std::string& text, std::string& out) {
  if (text.size() % 4 != 0) return false;
  out.assign(text.size() / 4 * 3 + 1, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return false;
  size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
  // EVP_DecodeBlock counts padding as decoded zero bytes: "YQ==" yields 3 bytes, minus 2 for
  // padding, giving 1.
  out.resize(n - padding);
  return Base64(out) == text;
}

// "2040-02-29T23:45:10.000Z" to Unix seconds; false when it is not of that form.
bool ParseIso(const std::string& text, int64_t& seconds) {
  int y, mo, d, h, mi, s, ms;
  char tail[8] = {};
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%7s", &y, &mo, &d, &h, &mi, &s, &ms,
                  tail) != 8 ||
      std::string(tail) != "Z" || text.size() != 24) {
    return false;
  }
  seconds = UtcSeconds(y, mo, d, h, mi, s);
  return true;
}

// Returns the first field with that name, or an empty string when there is none.
std::string Field(const FakeCloudRequest& request, const std::string& name) {
  for (const auto& [key, value] : request.fields)
    if (key == name) return value;
  return {};
}

// The length the body has when laid out exactly as the form builder must: no preamble, each part
// closed by CRLF, and no CRLF after the closing delimiter.
size_t StrictBodyLength(const std::vector<httplib::MultipartFormData>& parts) {
  size_t length = 0;
  for (const auto& part : parts) {
    std::string head =
        "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
    if (!part.filename.empty()) {
      head += "; filename=\"" + part.filename + "\"\r\nContent-Type: " + part.content_type;
    }
    // Each part is the head, then CRLF CRLF (4) before the content, then the CRLF (2) that ends
    // the part.
    length += head.size() + 4 + part.content.size() + 2;
  }
  // The closing delimiter "--" + boundary + "--" adds the boundary plus 4, with nothing after it.
  return length + kBoundary.size() + 4;
}

std::string ErrorDocument(const std::string& code, const std::string& message,
                          const std::string& serverTime) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error>\n<Code>" + code +
                    "</Code>\n<Message>" + message + "</Message>\n";
  // An empty server time leaves the element out, which is how tests make the client unable to
  // correct its clock.
  if (!serverTime.empty()) xml += "<ServerTime>" + serverTime + "</ServerTime>\n";
  return xml + "<RequestId>fake-1</RequestId>\n</Error>\n";
}

}  // namespace

// timegm reads the fields as UTC, so the result does not depend on the process's time zone.
int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return static_cast<int64_t>(timegm(&tm));
}

// The fraction is always ".123" when asked for; only its presence differs between the providers.
std::string UtcIsoText(int64_t seconds, bool withMilliseconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  return std::string(text) + (withMilliseconds ? ".123Z" : "Z");
}

FakeCloudEndpoint::FakeCloudEndpoint(FakeCloudProvider provider,
                                     const std::filesystem::path& folder, const std::string& host)
    : provider_(provider), tls_(folder, {host}) {
  // One request per connection lets the server stop at once. (A keep-alive time-out of 0 would
  // also close a fresh connection whose request is a few milliseconds late under load.)
  tls_.server().set_keep_alive_max_count(1);
  // The handler gets a ContentReader so the multipart body is read part by part instead of being
  // buffered by the server.
  tls_.server().Post(".*",
                     [this](const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader& reader) { Handle(req, res, reader); });
}

int FakeCloudEndpoint::start() { return tls_.start(); }

// Clearing the log here is what lets tests count the attempts of each case from zero.
void FakeCloudEndpoint::Configure(const FakeCloudConfig& config) {
  std::lock_guard<std::mutex> guard(lock_);
  config_ = config;
  received_.clear();
}

std::vector<FakeCloudRequest> FakeCloudEndpoint::Received() {
  std::lock_guard<std::mutex> guard(lock_);
  return received_;
}

// The config is copied under the lock and then used unlocked, so a concurrent Configure cannot
// change it in the middle of a request.
void FakeCloudEndpoint::Handle(const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader) {
  FakeCloudConfig config;
  {
    std::lock_guard<std::mutex> guard(lock_);
    config = config_;
  }
  FakeCloudRequest request;
  request.path = req.path;
  request.host = req.get_header_value("Host");
  std::vector<httplib::MultipartFormData> parts;
  reader(
      [&](const httplib::MultipartFormData& part) {
        parts.push_back(part);
        return true;
      },
      [&](const char* data, size_t size) {
        // Content arrives in chunks after each part's header; chunks before the first header are
        // dropped.
        if (!parts.empty()) parts.back().content.append(data, size);
        return true;
      });
  for (const auto& part : parts) {
    request.fieldNames.push_back(part.name);
    if (part.name == "file") {
      request.fileName = part.filename;
      request.fileContentType = part.content_type;
      request.fileBytes = part.content;
    } else {
      request.fields.emplace_back(part.name, part.content);
    }
  }

  std::string verdict;
  // Content type and body length are checked first, so a wrongly laid-out form gets a "content
  // type" or "body layout" verdict whatever its signature.
  if (req.get_header_value("Content-Type") != "multipart/form-data; boundary=" + kBoundary) {
    verdict = "content type";
  } else if (std::to_string(StrictBodyLength(parts)) != req.get_header_value("Content-Length")) {
    verdict = "body layout";
  } else if (config.rejectEveryTime) {
    verdict = "expired";
  } else {
    verdict = provider_ == FakeCloudProvider::kCos ? CheckCos(request, config)
                                                   : CheckOss(request, config);
  }
  // The request is logged before the reply is built, so even a redirected attempt is counted.
  request.verdict = verdict.empty() ? "ok" : verdict;
  {
    std::lock_guard<std::mutex> guard(lock_);
    received_.push_back(request);
  }

  // A configured redirect overrides every verdict, including success.
  if (!config.redirectTo.empty()) {
    res.status = 307;
    res.set_header("Location", config.redirectTo);
    return;
  }
  const bool cos = provider_ == FakeCloudProvider::kCos;
  if (verdict.empty()) {
    // Defaults are 204 for COS and 201 for OSS; successStatus overrides them so the client's
    // status check can be tested.
    res.status = config.successStatus != 0 ? config.successStatus : (cos ? 204 : 201);
    if (res.status != 204) {
      res.set_content("<PostResponse><Key>" + Field(request, "key") + "</Key></PostResponse>",
                      "application/xml");
    }
    return;
  }
  // Only "expired" and "key time" are reported as AccessDenied; every other reason becomes
  // SignatureDoesNotMatch with the reason in the message.
  const bool timeFault = verdict == "expired" || verdict == "key time";
  std::string serverTime;
  if (config.serverTimeInErrors) {
    // serverTimeText, when set, is sent as is; otherwise the fake's now is used, with milliseconds
    // only for OSS.
    serverTime =
        config.serverTimeText.empty() ? UtcIsoText(config.serverNow, !cos) : config.serverTimeText;
  }
  res.status = 403;
  res.set_content(timeFault
                      ? ErrorDocument("AccessDenied", "AccessDenied", serverTime)
                      : ErrorDocument("SignatureDoesNotMatch", "签名不符: " + verdict, serverTime),
                  "application/xml");
}

std::string FakeCloudEndpoint::CheckCos(FakeCloudRequest& request,
                                        const FakeCloudConfig& config) const {
  const std::vector<std::string> order = {"policy",     "q-sign-algorithm",    "q-ak",
                                          "q-key-time", "q-signature",         "key",
                                          "acl",        "x-cos-storage-class", "file"};
  // The field names must match in both set and order, with the file last.
  if (request.fieldNames != order) return "field order";
  if (!Base64Decode(Field(request, "policy"), request.policyJson)) return "policy base64";
  const nlohmann::json policy = nlohmann::json::parse(request.policyJson, nullptr, false);
  // Exactly five conditions, checked one by one below in this order.
  if (!policy.is_object() || !policy["conditions"].is_array() || policy["conditions"].size() != 5 ||
      !policy["expiration"].is_string()) {
    return "policy json";
  }
  const std::string keyTime = Field(request, "q-key-time");
  const auto& c = policy["conditions"];
  if (c[0] != nlohmann::json{{"q-sign-algorithm", "sha1"}} ||
      c[1] != nlohmann::json{{"q-ak", Field(request, "q-ak")}} ||
      c[2] != nlohmann::json{{"q-sign-time", keyTime}} ||
      c[3] != nlohmann::json{{"bucket", config.bucket}} ||
      c[4] != nlohmann::json{{"key", Field(request, "key")}}) {
    return "policy conditions";
  }
  if (Field(request, "q-sign-algorithm") != "sha1" || Field(request, "q-ak") != config.accessId ||
      Field(request, "acl") != "default" || Field(request, "x-cos-storage-class") != "STANDARD" ||
      request.fileName != Field(request, "key")) {
    return "fields";
  }
  // The documented chain: SignKey = HMAC(SecretKey, KeyTime), StringToSign = SHA1(policy),
  // Signature = HMAC(SignKey, StringToSign), all as lower-case hex.
  const std::string signKey = HexOf(HmacSha1Raw(config.secret, keyTime));
  const std::string signature = HexOf(HmacSha1Raw(signKey, Sha1Hex(request.policyJson)));
  // The signature is checked before the key time, so a bad signature is reported even when the
  // time is also wrong.
  if (Field(request, "q-signature") != signature) return "signature";

  long long start = 0, end = 0;
  char extra = 0;
  // A count of 2 means two numbers with nothing after them; a trailing character makes it 3.
  if (std::sscanf(keyTime.c_str(), "%lld;%lld%c", &start, &end, &extra) != 2) return "key time";
  // Set before the window checks, so a refused attempt still shows the start it was signed with.
  request.keyTimeStart = start;
  int64_t expiration = 0;
  if (!ParseIso(policy["expiration"].get<std::string>(), expiration)) return "expiration form";
  // The window must be exactly 1800 s long and end at the policy's expiration.
  if (end - start != 1800 || expiration != end) return "key time";
  // The window must hold the server's now (a little early start is tolerated).
  if (start > config.serverNow + 60 || end < config.serverNow) return "key time";
  return {};
}

std::string FakeCloudEndpoint::CheckOss(FakeCloudRequest& request,
                                        const FakeCloudConfig& config) const {
  // Unlike COS, there is no key-time field; the policy's expiration is the only time checked.
  const std::vector<std::string> order = {
      "key", "bucket", "policy", "success_action_status", "OSSAccessKeyId", "Signature", "file"};
  if (request.fieldNames != order) return "field order";
  if (request.path != "/") return "path";
  const std::string policyField = Field(request, "policy");
  if (!Base64Decode(policyField, request.policyJson)) return "policy base64";
  const nlohmann::json policy = nlohmann::json::parse(request.policyJson, nullptr, false);
  if (!policy.is_object() || !policy["expiration"].is_string()) return "policy json";
  const nlohmann::json conditions = {{{"bucket", config.bucket}},
                                     {"eq", "$success_action_status", "201"}};
  if (policy["conditions"] != conditions) return "policy conditions";
  if (Field(request, "bucket") != config.bucket ||
      Field(request, "success_action_status") != "201" ||
      Field(request, "OSSAccessKeyId") != config.accessId ||
      request.fileName != Field(request, "key")) {
    return "fields";
  }
  // Signature = Base64(HMAC-SHA1(AccessKeySecret, Base64(policy))).
  if (Field(request, "Signature") != Base64(HmacSha1Raw(config.secret, policyField))) {
    return "signature";
  }
  int64_t expiration = 0;
  if (!ParseIso(policy["expiration"].get<std::string>(), expiration)) return "expiration form";
  // OSS refuses an expired policy only; a form that expires later than ours would is accepted.
  if (expiration <= config.serverNow) return "expired";
  return {};
}
