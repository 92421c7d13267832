// Fakes of the COS and OSS form-POST endpoints over TLS on 127.0.0.1. They parse the multipart
// body, decode the policy and recompute the signature from the test secret as the providers
// document it, check the field order and the time window against their own clock, and answer
// success, or 403 with an <Error> document that may carry <ServerTime>.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/tls_server.h"

enum class FakeCloudProvider { kCos, kOss };

struct FakeCloudConfig {
  std::string accessId;
  std::string secret;
  std::string bucket;
  int64_t serverNow = 0;  // the server's clock, Unix seconds
  int successStatus = 0;  // 0: the provider's own (204 COS, 201 OSS)
  bool serverTimeInErrors = true;
  std::string serverTimeText;    // when set, sent in <ServerTime> as it is
  bool rejectEveryTime = false;  // answer "expired" whatever the request holds
  std::string redirectTo;        // when set, every request is answered 307 to this address
};

struct FakeCloudRequest {
  std::string path;
  std::string host;
  std::vector<std::string> fieldNames;  // in the order they came, "file" included
  std::vector<std::pair<std::string, std::string>> fields;  // text fields
  std::string fileName, fileContentType, fileBytes;
  std::string policyJson;    // the decoded policy
  int64_t keyTimeStart = 0;  // COS only
  std::string verdict;       // "ok" or why the request was refused
};

class FakeCloudEndpoint {
 public:
  // host: the bucket host without port, for which the certificate is made.
  FakeCloudEndpoint(FakeCloudProvider provider, const std::filesystem::path& folder,
                    const std::string& host);
  int start();  // the port
  int port() const { return tls_.port(); }
  std::string certFile() const { return tls_.certFile().string(); }

  void Configure(const FakeCloudConfig& config);
  std::vector<FakeCloudRequest> Received();

 private:
  void Handle(const httplib::Request& req, httplib::Response& res,
              const httplib::ContentReader& reader);
  std::string CheckCos(FakeCloudRequest& request, const FakeCloudConfig& config) const;
  std::string CheckOss(FakeCloudRequest& request, const FakeCloudConfig& config) const;

  FakeCloudProvider provider_;
  LoopbackTlsServer tls_;
  std::mutex lock_;
  FakeCloudConfig config_;
  std::vector<FakeCloudRequest> received_;
};

// Unix seconds of a UTC calendar time, and the ISO 8601 text of one ("...Z").
int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second);
std::string UtcIsoText(int64_t seconds, bool withMilliseconds);
