// The network access class: one HTTP(S) transfer per request over libcurl's easy interface.
// Certificates of servers and proxies are verified, and requests and redirects speak only http and
// https. curl.h stays in network.cpp so that this header is cheap to include.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/text.h"

// Request methods by index, as the callers pass them.
enum rg_HttpMethod : int {
  kHttpGet = 0,
  kHttpPost = 1,
  kHttpHead = 2,
  kHttpPut = 3,
  kHttpDelete = 4,
};

// One part of a multipart/form-data body built by the transfer library. A part with a file name is
// sent as a file part; an empty content type leaves the library's default.
struct rg_MimePart {
  std::u16string name;
  ByteBuffer data;
  std::u16string fileName;
  std::u16string contentType;
};

// Codes of the transfer library that callers tell apart (the library's own, stable numbers).
inline constexpr int kTransferCouldntResolve = 6;
inline constexpr int kTransferCouldntConnect = 7;
inline constexpr int kTransferTlsHandshake = 35;
inline constexpr int kTransferPeerVerification = 60;  // the certificate or its host name
inline constexpr int kTransferWriteError = 23;  // the body could not be kept: the disk, the limit
inline constexpr int kTransferTimedOut = 28;
inline constexpr int kTransferAborted = 42;  // stopped by the caller's flag

// The bound of a body when the caller names none: a page or a service's answer.
inline constexpr int64_t kDefaultTransferBodyLimit = int64_t{16} << 20;

// What a caller asks of one transfer beyond the request itself.
struct rg_TransferOptions {
  // The body, counted after content decoding, may not pass this many bytes; 0 or less: no limit.
  // A body that passes it, or an announced length above it, ends the transfer as a failure.
  int64_t maxBodyBytes = kDefaultTransferBodyLimit;
  // Non-zero aborts the transfer within about a second, also while no byte arrives. It must
  // outlive the call.
  const std::atomic<int>* stopFlag = nullptr;
  // Non-empty: the body goes to this file instead of memory, through a temporary file in the same
  // folder (missing folders are made) that becomes the file only when the transfer completed with
  // a body; on any failure, or an empty body, nothing is left behind.
  std::u16string bodyFile;
  // Non-empty, for a POST or PUT: the request body sent is the given body with the whole of this
  // file inserted at sendFileAt (clamped to the body's size), read from the disk while it is
  // sent, so that memory stays flat for a file of any size. A file that cannot be read, or that
  // shrinks while it is sent, fails the transfer.
  std::u16string sendFile;
  size_t sendFileAt = 0;
};

// The answer of one transfer. A failed transfer (time-out, refused or unreachable host, broken
// certificate, a connection closed mid-body, too many redirects, a body over the limit, a stop, a
// file that cannot be written) has an empty body and a non-zero transferError with its text; the
// status code is whatever the last response said (0 when none came).
struct rg_WangYeFangWenXiangYingLei {
  int statusCode = 0;
  ByteBuffer body;                          // after content decoding (gzip, deflate); empty in
                                            // file mode
  int64_t bodyBytes = 0;                    // the body's bytes kept, in memory or in the file
  std::vector<std::u16string> cookies;      // one value per Set-Cookie header, attributes included
  // Of every response of the chain, in order: its status line and its Content-Disposition and
  // Location lines (what callers read of the headers; other lines are not kept).
  std::vector<std::u16string> headerLines;
  std::u16string location;                  // the last Location value
  int redirectCount = 0;
  double totalSeconds = 0;
  std::u16string contentType;
  std::u16string contentMd5;
  std::u16string contentEncoding;
  int64_t contentLength = -1;  // -1 when the final response gave none
  int transferError = 0;       // 0 on success, otherwise the transfer library's error code
  std::u16string errorText;
  bool stopped = false;   // aborted by the stop flag
  bool tooLarge = false;  // the body passed the limit, or its announced length did
};

// Transfer progress: the body's bytes kept so far (after content decoding, as the answer or the
// body file holds them) and its announced length (0 when unknown, and for an encoded body, whose
// announced length is the compressed one), bytes sent and to send.
using rg_TransferProgressHandler = std::function<void(int64_t downloaded, int64_t downloadTotal,
                                                      int64_t uploaded, int64_t uploadTotal)>;

// Keeps no cookie store: cookies travel only in each request's cookie text. The HTTP version is
// left to the transfer library. Connections are kept alive and reused per thread, so that many
// short-lived objects on one thread do not reconnect for every request.
class rg_WangLaoFangWenLei {
 public:
  rg_WangLaoFangWenLei();
  virtual ~rg_WangLaoFangWenLei();
  rg_WangLaoFangWenLei(const rg_WangLaoFangWenLei&) = delete;
  rg_WangLaoFangWenLei& operator=(const rg_WangLaoFangWenLei&) = delete;

  // One transfer. body null: no body (GET); otherwise it is sent, also when empty. Header lines are
  // "Name: value" texts (CR and LF inside them are dropped). cookies: the Cookie header text, empty
  // for none. acceptEncoding empty: gzip and deflate, decoded on arrival (see network.cpp for why
  // no other); a named list asks for those ("identity": the body as stored). An answer in gzip or
  // deflate is taken decoded whatever was asked (servers compress anyway); one in any other
  // encoding not asked for fails. proxy
  // empty: no proxy at all (the proxy environment variables are ignored); a proxy without scheme is
  // taken as http. timeoutMs below 1: no time-out. maxRedirects -1 follows HTTP redirects (at most
  // 30), 0 follows none. mimeParts non-empty sends a multipart/form-data body built from them in
  // place of body. options: the body's bound, the stop flag, a file for the body.
  // Thread-safe per object; never throws.
  [[nodiscard]] rg_WangYeFangWenXiangYingLei NetworkRequest(
      const std::u16string& url, int method, const ByteBuffer* body,
      const std::vector<std::u16string>& headerLines, const std::u16string& cookies,
      const std::u16string& acceptEncoding, const std::u16string& proxy,
      const std::u16string& proxyUser, const std::u16string& proxyPassword, int timeoutMs,
      int maxRedirects, const std::vector<rg_MimePart>* mimeParts = nullptr,
      const rg_TransferOptions& options = rg_TransferOptions{});

  // The Content-Type of the last transfer of this object (empty before any, or when none came).
  std::u16string TransferContentType() const;

  // Progress events are delivered on the thread that built the object: directly when the transfer
  // runs there, posted to it when it is the UI thread and the transfer runs elsewhere. An object
  // built on any other thread hears where its transfer runs (such threads have no event loop).
  void EnableTransferProgress(bool enable);
  void SetTransferProgressHandler(rg_TransferProgressHandler handler);

  struct State;  // shared with the transfer callbacks and posted progress events

 private:
  std::shared_ptr<State> state_;
};

// Process-wide settings of the transfer library, for tests and special set-ups. The CA bundle
// (empty: the file SSL_CERT_FILE names, else the system's) verifies servers and proxies. A host
// mapping is a "host:port:address" entry that makes that host and port resolve to the address.
void SetNetworkCaFile(const std::u16string& path);
std::u16string NetworkCaFile();
void AddNetworkHostMapping(const std::u16string& hostPortAddress);
void ClearNetworkHostMappings();
