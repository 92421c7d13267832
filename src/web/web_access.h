// The web access class: the system's one way of fetching a page or a file over HTTP. One request
// core fixes up the address, completes the headers, chooses the proxy, repeats the request while
// the answer is empty, decodes the answer by a charset code, follows redirects that a page makes by
// itself and can take a file name from the response headers.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/network.h"
#include "platform/core/text.h"

// The user agent sent when a caller gives an empty one.
const std::u16string& DefaultUserAgent();

// Charset codes of the web access calls: -1 raw bytes, 0 detected from the body, 1 "GB2312",
// 2 "UTF-8", 3 "UTF-16", 4 "GBK", 5 "GB18030", 6 "BIG5", 7 and 8 "BIG5-HKSCS". Any other code
// names nothing (empty text).
std::u16string CharsetNameOf(int code);

// The file name the response headers give (every header line of a redirect chain, each response
// starting with its status line), made one safe name: the Content-Disposition filename of the
// final response, else the file part of the chain's last Location. Other headers, and values that
// merely mention these, never count. Empty when there is none.
std::u16string FileNameFromHeaderLines(const std::vector<std::u16string>& lines);

// Post data of a post text: null gives null (a GET); any other text, an empty one too, its bytes
// in the ANSI code page without a terminating zero (empty: a POST with an empty body).
std::unique_ptr<ByteBuffer> PostTextToBytes(const std::u16string* text);

// Names for the sentinel values of the web access calls.
inline constexpr int kCharsetRaw = -1;             // leave the body as the bytes that came
inline constexpr int kCharsetDetect = 0;           // detect the charset from the body
inline constexpr int kNoTimeout = 0;               // a time-out below 1 means none
inline constexpr char16_t kNoReferer[] = u"-1";    // send no Referer
inline constexpr char16_t kNoUserAgent[] = u"-1";  // send no User-Agent
// Asks for a body as the server stores it (a file download), see WebRequest::acceptEncoding.
inline constexpr char16_t kIdentityEncoding[] = u"identity";
// Body limits, in bytes after content decoding: a page or search answer, a picture (the panels'
// default; the operator can raise it in the settings).
inline constexpr int64_t kPageBodyLimit = 16 * 1024 * 1024;
inline constexpr int64_t kDefaultPictureLimit = 64 * 1024 * 1024;

// One request of the web access class, by name. The defaults are those of a plain GET of raw
// bytes without referer, time-out or retries.
struct WebRequest {
  std::u16string url;
  const ByteBuffer* postData = nullptr;  // null: GET; otherwise POST with these bytes
  int charsetCode = kCharsetRaw;         // see CharsetNameOf
  int timeoutMs = kNoTimeout;
  std::u16string cookies;               // the Cookie header
  std::u16string proxy;                 // "IE", or "address,user,password"; empty: none
  std::u16string referer = kNoReferer;  // empty: the request's own address
  std::u16string contentType;
  std::u16string userAgent;     // empty: DefaultUserAgent()
  std::u16string extraHeaders;  // lines separated by "\r\n", sent first
  // The content encodings asked for; empty: gzip and deflate (a page or a picture travels
  // compressed). kIdentityEncoding asks for the body as stored, so that a file's size is known
  // and its progress counts real bytes; a server that compresses anyway is decoded all the same,
  // and the progress and WebOutcome::bodyBytes always count the body after decoding.
  std::u16string acceptEncoding;
  bool followPageRedirects = false;
  int retries = 0;  // further attempts while the body stays empty
  // The body, counted after content decoding, may not pass this many bytes (0 or less: no limit).
  int64_t maxBodyBytes = kPageBodyLimit;
  // Non-zero aborts the transfer (within about a second) and skips the retries.
  const std::atomic<int>* stopFlag = nullptr;
  // Non-empty: the body is streamed to this file (through a temporary file in its folder that
  // takes the name only when the transfer completed) and the call returns an empty buffer, with
  // the size written in WebOutcome::bodyBytes. On failure, or an empty body, no file is left. The
  // body is neither converted nor searched for page redirects; it is bounded by the disk and by
  // maxBodyBytes when that is above 0.
  std::u16string bodyFile;
  // A body converted to text is read whole: each zero byte (each zero unit of a UTF-16 body)
  // reads as U+FFFD, one character in its place, where the text would otherwise end at it.
  bool zerosAsReplacement = false;
  // Where out-parameters of VisitUrlCore go; both may stay null.
  std::u16string* charsetNameOut = nullptr;
  ByteBuffer* rawBodyOut = nullptr;
};

// Why a request's body came back empty (or what came), kept beside the empty body. Of a request
// with retries or page redirects it tells of the last attempt made.
struct WebOutcome {
  int statusCode = 0;     // the last response's status, 0 when none came
  int transferError = 0;  // the transfer library's code, 0 when the transfer completed
  std::u16string errorText;
  bool stopped = false;   // aborted by the stop flag
  bool tooLarge = false;  // aborted because the body passed maxBodyBytes
  int64_t bodyBytes = 0;  // the body's bytes as received (in file mode: the size written)
  bool Succeeded() const { return transferError == 0 && !stopped && !tooLarge; }
};

// A short English line for a row or a log: "stopped", "too large", "time-out", the transfer
// library's error text, "HTTP 404", "HTTP 200, empty body", "HTTP 200", or "no request made".
[[nodiscard]] std::u16string DescribeOutcome(const WebOutcome& outcome);

// One object lives for one page or one task; nothing shares an object between threads. Called on
// the UI thread, every attempt runs on a short-lived request thread while the UI thread keeps
// dispatching its messages; called elsewhere, the transfer runs on the calling thread.
class rg_DorvaneWangYeFangWenLei : public rg_WangLaoFangWenLei {
 public:
  rg_DorvaneWangYeFangWenLei();
  ~rg_DorvaneWangYeFangWenLei() override;

  // The request core. postData null: GET; otherwise POST with these bytes. charsetCode: see
  // CharsetNameOf (-1 leaves the body raw, every other code converts it to UTF-16LE text bytes).
  // timeoutMs below 1: none. cookies: the Cookie header. proxy: "IE" for the system proxy,
  // otherwise "address,user,password" (each optional), empty for none. referer "-1": none, empty:
  // the request's own address. userAgent "-1": none, empty: DefaultUserAgent(). extraHeaders:
  // lines separated by "\r\n", sent first. charsetNameOut and rawBodyOut may be null. retries:
  // further attempts while the body stays empty. Returns the body; empty on failure.
  // Bodies are bounded by kPageBodyLimit; a caller that needs another bound, a stop flag or a
  // file uses Visit.
  [[nodiscard]] ByteBuffer VisitUrlCore(
      const std::u16string& url, const ByteBuffer* postData, int charsetCode, int timeoutMs,
      const std::u16string& cookies, const std::u16string& proxy, const std::u16string& referer,
      const std::u16string& contentType, const std::u16string& userAgent,
      const std::u16string& extraHeaders, std::u16string* charsetNameOut, ByteBuffer* rawBodyOut,
      bool followPageRedirects, int retries, int depth = 0);

  // The request core by a named record; `outcome` (may be null) says what happened.
  [[nodiscard]] ByteBuffer Visit(const WebRequest& request, WebOutcome* outcome = nullptr);
  // What the last request of this object ended with.
  const WebOutcome& LastOutcome() const { return lastOutcome_; }

  // A page as text: charset detected, 60,000 ms, page redirects followed, one retry, at most
  // kPageBodyLimit bytes. postText null: GET.
  [[nodiscard]] std::u16string FetchPageText(
      const std::u16string& url, const std::u16string* postText, const std::u16string& cookies,
      const std::u16string& proxy, const std::u16string& referer, const std::u16string& contentType,
      const std::u16string& userAgent, const std::u16string& extraHeaders,
      std::u16string* charsetNameOut, ByteBuffer* rawBodyOut);

  // A file's bytes unchanged: no charset, page redirects off, at most kPageBodyLimit bytes.
  // charsetNameOut is left untouched.
  [[nodiscard]] ByteBuffer FetchPageBytes(
      const std::u16string& url, const std::u16string* postText, int timeoutMs,
      const std::u16string& cookies, const std::u16string& proxy, const std::u16string& referer,
      const std::u16string& contentType, const std::u16string& userAgent,
      const std::u16string& extraHeaders, std::u16string* charsetNameOut, ByteBuffer* rawBodyOut,
      int retries);

  // Set by the caller before a request: take a file name from the response headers
  // (Content-Disposition, else Location), read back with HeaderFileName() afterwards.
  void SetTakeHeaderFileName(bool take) { takeHeaderFileName_ = take; }
  bool TakeHeaderFileName() const { return takeHeaderFileName_; }
  const std::u16string& HeaderFileName() const { return headerFileName_; }

  // The Set-Cookie values of the last response joined with "; ".
  const std::u16string& ReceivedCookies() const { return receivedCookies_; }
  // The address of the last request after the fix-up.
  const std::u16string& CurrentUrl() const { return currentUrl_; }
  // The post data of the last request read as text by its charset code.
  const std::u16string& PostText() const { return postText_; }
  // The response of the last attempt that ran on a request thread.
  const rg_WangYeFangWenXiangYingLei& LastResponse() const { return lastResponse_; }

 private:
  struct Attempt;
  // The request thread's entry and its one transfer with the attempt's request record.
  static int VisitUrlThreadEntry(rg_DorvaneWangYeFangWenLei* self, Attempt* attempt);
  void VisitUrlOnRequestThread(Attempt& attempt);
  rg_WangYeFangWenXiangYingLei RunAttemptOnRequestThread(
      const std::u16string& url, const ByteBuffer* postData,
      const std::vector<std::u16string>& headerLines, const std::u16string& cookies,
      const std::u16string& acceptEncoding, const std::u16string (&proxyParts)[3], int timeoutMs,
      const rg_TransferOptions& options);
  // The request core with every argument in the record.
  ByteBuffer VisitCore(const WebRequest& request, int depth);

  std::u16string receivedCookies_;
  std::u16string currentUrl_;
  std::u16string postText_;
  bool takeHeaderFileName_ = false;
  std::u16string headerFileName_;
  // Held by the UI thread around one threaded attempt; a nested call on the same object from a
  // message handler re-enters it and runs its own attempt beside the first.
  std::recursive_mutex requestLock_;
  rg_WangYeFangWenXiangYingLei lastResponse_;
  WebOutcome lastOutcome_;
};
