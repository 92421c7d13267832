// The web access class: the system's one way of fetching a page or a file over HTTP. One request
// core fixes up the address, completes the headers, chooses the proxy, repeats the request while
// the answer is empty, decodes the answer by a charset code, follows redirects that a page makes by
// itself and can take a file name from the response headers.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/network.h"
#include "platform/text.h"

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
  ByteBuffer VisitUrlCore(const std::u16string& url, const ByteBuffer* postData, int charsetCode,
                          int timeoutMs, const std::u16string& cookies, const std::u16string& proxy,
                          const std::u16string& referer, const std::u16string& contentType,
                          const std::u16string& userAgent, const std::u16string& extraHeaders,
                          std::u16string* charsetNameOut, ByteBuffer* rawBodyOut,
                          bool followPageRedirects, int retries, int depth = 0);

  // A page as text: charset detected, 60,000 ms, page redirects followed, one retry. postText
  // null: GET.
  std::u16string FetchPageText(const std::u16string& url, const std::u16string* postText,
                               const std::u16string& cookies, const std::u16string& proxy,
                               const std::u16string& referer, const std::u16string& contentType,
                               const std::u16string& userAgent, const std::u16string& extraHeaders,
                               std::u16string* charsetNameOut, ByteBuffer* rawBodyOut);

  // A file's bytes unchanged: no charset, page redirects off. charsetNameOut is left untouched.
  ByteBuffer FetchPageBytes(const std::u16string& url, const std::u16string* postText,
                            int timeoutMs, const std::u16string& cookies,
                            const std::u16string& proxy, const std::u16string& referer,
                            const std::u16string& contentType, const std::u16string& userAgent,
                            const std::u16string& extraHeaders, std::u16string* charsetNameOut,
                            ByteBuffer* rawBodyOut, int retries);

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
      const std::u16string (&proxyParts)[3], int timeoutMs);

  std::u16string receivedCookies_;
  std::u16string currentUrl_;
  std::u16string postText_;
  bool takeHeaderFileName_ = false;
  std::u16string headerFileName_;
  // Held by the UI thread around one threaded attempt; a nested call on the same object from a
  // message handler re-enters it and runs its own attempt beside the first.
  std::recursive_mutex requestLock_;
  rg_WangYeFangWenXiangYingLei lastResponse_;
};
