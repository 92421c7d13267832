#include "web/web_access.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <thread>
#include <vector>

#include "foundation/encodings.h"
#include "foundation/file_helpers.h"
#include "foundation/keyword_lists.h"
#include "foundation/text_utils.h"
#include "foundation/url_parts.h"
#include "platform/core/runtime.h"
#include "platform/core/text.h"
#include "web/page_redirects.h"

namespace {

constexpr int kMaxPageRedirectDepth = 5;
// The transfer library's "failed to initialise", for an attempt whose request thread never ran.
constexpr int kTransferNoThread = 2;

int FindNoCase(std::u16string_view text, std::u16string_view what, size_t from = 0) {
  if (what.empty()) return static_cast<int>(from <= text.size() ? from : -1);
  for (size_t i = from; i + what.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < what.size() && AsciiLower(text[i + k]) == AsciiLower(what[k])) ++k;
    if (k == what.size()) return static_cast<int>(i);
  }
  return -1;
}

bool ContainsNoCase(std::u16string_view text, std::u16string_view what) {
  return FindNoCase(text, what) >= 0;
}

// A header value built from outside input (an address, a referer) must stay one header.
std::u16string WithoutLineBreaks(std::u16string text) {
  std::erase_if(text, [](char16_t c) { return c == u'\r' || c == u'\n'; });
  return text;
}

// The system's list trim: codes below 33 and U+3000 at both ends (a no-break space is content).
void TrimBlanksInPlace(std::u16string& text) { text = std::u16string(TrimListBlanks(text)); }

// Splits at "\r\n"; each line trimmed, empty lines dropped.
std::vector<std::u16string> SplitHeaderLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u"\r\n", start);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string line(text.substr(start, end - start));
    TrimBlanksInPlace(line);
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 2;
  }
  return lines;
}

std::u16string FixUpUrl(const std::u16string& url) {
  std::u16string u = url;
  if (u.starts_with(u"//")) u = u"https:" + u;
  if (u.find(u"://") == std::u16string::npos) u = u"http://" + u;
  size_t hash = u.find(u'#');
  if (hash != std::u16string::npos) u.erase(hash);
  return u;
}

// The desktop's proxy: the first proxy variable that is set, used whole.
std::u16string SystemProxy() {
  for (const char* name :
       {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return Utf8ToText(value);
  }
  return {};
}

// "address,user,password": parts trimmed, empty positions kept, so that an empty user never
// turns the password into the user name.
void SplitProxy(const std::u16string& proxy, std::u16string (&parts)[3]) {
  if (proxy == u"IE") {
    parts[0] = SystemProxy();
  } else {
    size_t start = 0;
    for (int i = 0; i < 3 && start <= proxy.size(); ++i) {
      size_t comma = proxy.find(u',', start);
      if (comma == std::u16string::npos) comma = proxy.size();
      parts[i] = proxy.substr(start, comma - start);
      TrimBlanksInPlace(parts[i]);
      start = comma + 1;
    }
  }
  if (!parts[0].empty() && parts[0].find(u"://") == std::u16string::npos)
    parts[0] = u"http://" + parts[0];
}

std::u16string PostDataAsText(const ByteBuffer* postData, int charsetCode) {
  if (!postData || postData->empty()) return {};
  switch (charsetCode) {
    case 1:
      return AnsiBytesToText(*postData);
    case 2:
      return Utf8ToText(*postData);
    case 4: {
      ByteBuffer swapped = *postData;
      SwapUtf16ByteOrder(swapped);
      return Utf16BytesToText(swapped);
    }
    default:
      return Utf16BytesToText(*postData);
  }
}

// The length of the byte-order mark of the named charset at the start of the body, 0 if none.
int MarkLength(const ByteBuffer& body, const std::u16string& upperName) {
  auto startsWith = [&](std::initializer_list<uint8_t> mark) {
    return body.size() >= mark.size() && std::equal(mark.begin(), mark.end(), body.begin());
  };
  if (upperName == u"UTF-8" && startsWith({0xEF, 0xBB, 0xBF})) return 3;
  if ((upperName == u"UTF-16" || upperName == u"UTF-16LE") && startsWith({0xFF, 0xFE})) return 2;
  if (upperName == u"UTF-16BE" && startsWith({0xFE, 0xFF})) return 2;
  return 0;
}

// Body bytes in the named charset to UTF-16LE text bytes, without the charset's byte-order mark.
// A name without a converter (an unknown meta charset, code 9 ...) falls back to what the bytes
// themselves look like, so that the caller never gets raw bytes taken for text. Returns the name
// actually used. zerosAsReplacement: as WebRequest says.
std::u16string ConvertBody(ByteBuffer& body, const std::u16string& name, bool zerosAsReplacement,
                           bool mayFallBack = true) {
  std::u16string upper = TextToUpperAscii(name);
  int mark = MarkLength(body, upper);
  if (zerosAsReplacement) {
    std::u16string text;
    if (!name.empty() && DecodeWholeText(body, name, mark, text)) {
      std::replace(text.begin(), text.end(), u'\0', kZeroReadAs);
      body = TextToUtf16LeBytes(text);
      return name;
    }
  } else if (upper == u"UTF-16" || upper == u"UTF-16LE") {
    body.erase(body.begin(), body.begin() + mark);
    return name;
  } else if (!name.empty() && ConvertTextViaAdodbStream(body, name, u"UTF-16", mark, u"")) {
    return name;
  }
  if (!mayFallBack) return name;
  std::u16string detected = DetectTextEncoding(body, false, nullptr, u"");
  return ConvertBody(body, detected, zerosAsReplacement, false);
}

// One valid file name from a header: separators, "." and ".." and absolute paths can never make
// the name leave the folder it is saved in. Every trim can bare a name of dots ("\u3000." is "."
// once trimmed), so the name is checked after each.
std::u16string SafeFileName(std::u16string name) {
  TrimSpacesInPlace(name);
  name = ValidFileNameCopy(name, 0);
  TrimSpacesInPlace(name);  // a cut to the length limit can end in blanks
  if (IsDotName(name)) name = ValidFileNameCopy(name, 0);
  return name;
}

}  // namespace

const std::u16string& DefaultUserAgent() {
  static const std::u16string agent =
      u"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
      u"Chrome/106.0.0.0 Safari/537.36 Edg/106.0.1370.52";
  return agent;
}

// The value of a header line whose name is exactly `name` (ASCII case ignored), else nullopt.
namespace {

std::optional<std::u16string> HeaderValue(std::u16string_view line, std::u16string_view name) {
  const size_t colon = line.find(u':');
  if (colon == std::u16string_view::npos) return std::nullopt;
  const std::u16string_view field = TrimListBlanks(line.substr(0, colon));
  if (field.size() != name.size() || FindNoCase(field, name) != 0) return std::nullopt;
  return std::u16string(TrimListBlanks(line.substr(colon + 1)));
}

}  // namespace

std::u16string FileNameFromHeaderLines(const std::vector<std::u16string>& lines) {
  size_t finalStart = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (FindNoCase(lines[i], u"HTTP/") == 0) finalStart = i;
  std::u16string name;
  for (size_t i = finalStart; i < lines.size() && name.empty(); ++i) {
    const std::optional<std::u16string> value = HeaderValue(lines[i], u"Content-Disposition");
    if (!value) continue;
    PositionHolder holder = 0;
    name = TextBetweenMarkers(*value, u"filename=\"", u"\"", holder, false, true);
    if (name.empty()) {
      holder = 0;
      name = TextBetweenMarkers(*value, u"filename='", u"'", holder, false, true);
    }
    break;
  }
  if (name.empty()) {
    std::optional<std::u16string> address;  // the last of the chain
    for (const std::u16string& line : lines) {
      if (std::optional<std::u16string> value = HeaderValue(line, u"Location")) address = value;
    }
    if (address) {
      name = PathFileNamePart(*address, 1);
      UrlPercentDecode(name);
    }
  }
  return SafeFileName(name);
}

std::u16string CharsetNameOf(int code) {
  static const char16_t* const names[] = {u"GB2312",  u"UTF-8", u"UTF-16",    u"GBK",
                                          u"GB18030", u"BIG5",  u"BIG5-HKSCS"};
  unsigned index = static_cast<unsigned>(code) - 1u;
  if (index > 7u) return {};
  return names[std::min(index, 6u)];
}

std::u16string DescribeOutcome(const WebOutcome& outcome) {
  if (outcome.stopped) return u"stopped";
  if (outcome.tooLarge) return u"too large";
  if (outcome.transferError == kTransferTimedOut) return u"time-out";
  if (outcome.transferError != 0) {
    return outcome.errorText.empty()
               ? u"transfer error " + Utf8ToText(std::to_string(outcome.transferError))
               : outcome.errorText;
  }
  if (outcome.statusCode == 0) return u"no request made";
  std::u16string text = u"HTTP " + Utf8ToText(std::to_string(outcome.statusCode));
  if (outcome.bodyBytes == 0) text += u", empty body";
  return text;
}

std::unique_ptr<ByteBuffer> PostTextToBytes(const std::u16string* text) {
  if (!text) return nullptr;
  return std::make_unique<ByteBuffer>(TextToAnsiBytes(*text));
}

// One threaded attempt: what the request thread needs and what it hands back.
struct rg_DorvaneWangYeFangWenLei::Attempt {
  std::u16string url;
  const ByteBuffer* body = nullptr;
  const std::vector<std::u16string>* headerLines = nullptr;
  std::u16string cookies;
  std::u16string acceptEncoding;
  std::u16string proxy[3];
  int timeoutMs = 0;
  rg_TransferOptions options;
  rg_WangYeFangWenXiangYingLei response;
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;  // under lock
};

rg_DorvaneWangYeFangWenLei::rg_DorvaneWangYeFangWenLei() = default;
rg_DorvaneWangYeFangWenLei::~rg_DorvaneWangYeFangWenLei() = default;

int rg_DorvaneWangYeFangWenLei::VisitUrlThreadEntry(rg_DorvaneWangYeFangWenLei* self,
                                                    Attempt* attempt) {
  self->VisitUrlOnRequestThread(*attempt);
  return 0;
}

void rg_DorvaneWangYeFangWenLei::VisitUrlOnRequestThread(Attempt& attempt) {
  attempt.response = NetworkRequest(attempt.url, attempt.body ? kHttpPost : kHttpGet, attempt.body,
                                    *attempt.headerLines, attempt.cookies, attempt.acceptEncoding,
                                    attempt.proxy[0], attempt.proxy[1], attempt.proxy[2],
                                    attempt.timeoutMs, -1, nullptr, attempt.options);
  // Last: once the flag is up the waiting thread may take the response (it joins this thread
  // before the attempt is gone).
  std::lock_guard guard(attempt.lock);
  attempt.done = true;
  attempt.finished.notify_one();
}

rg_WangYeFangWenXiangYingLei rg_DorvaneWangYeFangWenLei::RunAttemptOnRequestThread(
    const std::u16string& url, const ByteBuffer* postData,
    const std::vector<std::u16string>& headerLines, const std::u16string& cookies,
    const std::u16string& acceptEncoding, const std::u16string (&proxyParts)[3], int timeoutMs,
    const rg_TransferOptions& options) {
  std::lock_guard guard(requestLock_);
  // Each attempt has its own request record, so a call on this object from a message handler
  // dispatched below runs beside this one instead of overwriting it.
  Attempt attempt;
  attempt.url = url;
  attempt.body = postData;
  attempt.headerLines = &headerLines;
  attempt.cookies = cookies;
  attempt.acceptEncoding = acceptEncoding;
  for (int i = 0; i < 3; ++i) attempt.proxy[i] = proxyParts[i];
  attempt.timeoutMs = timeoutMs;
  attempt.options = options;
  std::thread worker;
  try {
    worker = std::thread(&rg_DorvaneWangYeFangWenLei::VisitUrlThreadEntry, this, &attempt);
  } catch (...) {
    // No thread: this attempt is an empty answer.
    lastResponse_ = rg_WangYeFangWenXiangYingLei{};
    lastResponse_.transferError = kTransferNoThread;
    lastResponse_.errorText = u"cannot start a request thread";
    return lastResponse_;
  }
  // Woken as soon as the answer is in; while it takes longer, messages are dispatched at the
  // pumping interval. A stop reaches the transfer itself, which then ends within about a second.
  for (std::unique_lock lock(attempt.lock);;) {
    attempt.finished.wait_for(lock, std::chrono::milliseconds(1), [&] { return attempt.done; });
    if (attempt.done) break;
    lock.unlock();
    PumpMessagesIfDue(kWaitPumpIntervalMs);
    lock.lock();
  }
  worker.join();  // it has finished its work; only its exit is left
  lastResponse_ = attempt.response;
  return std::move(attempt.response);
}

ByteBuffer rg_DorvaneWangYeFangWenLei::VisitUrlCore(
    const std::u16string& url, const ByteBuffer* postData, int charsetCode, int timeoutMs,
    const std::u16string& cookies, const std::u16string& proxy, const std::u16string& referer,
    const std::u16string& contentType, const std::u16string& userAgent,
    const std::u16string& extraHeaders, std::u16string* charsetNameOut, ByteBuffer* rawBodyOut,
    bool followPageRedirects, int retries, int depth) {
  try {
    WebRequest request;
    request.url = url;
    request.postData = postData;
    request.charsetCode = charsetCode;
    request.timeoutMs = timeoutMs;
    request.cookies = cookies;
    request.proxy = proxy;
    request.referer = referer;
    request.contentType = contentType;
    request.userAgent = userAgent;
    request.extraHeaders = extraHeaders;
    request.followPageRedirects = followPageRedirects;
    request.retries = retries;
    request.charsetNameOut = charsetNameOut;
    request.rawBodyOut = rawBodyOut;
    return VisitCore(request, depth);
  } catch (...) {
    return {};
  }
}

ByteBuffer rg_DorvaneWangYeFangWenLei::VisitCore(const WebRequest& request, int depth) {
  try {
    const std::u16string& url = request.url;
    const std::u16string& referer = request.referer;
    const std::u16string& contentType = request.contentType;
    const std::u16string& userAgent = request.userAgent;
    const int charsetCode = request.charsetCode;
    const std::u16string u = FixUpUrl(url);
    currentUrl_ = u;
    postText_ = PostDataAsText(request.postData, charsetCode);

    std::u16string h = request.extraHeaders;
    if (!contentType.empty() && !ContainsNoCase(h, u"Content-Type: "))
      h += u"\r\nContent-Type: " + WithoutLineBreaks(contentType);
    if (!ContainsNoCase(h, u"User-Agent: ") && userAgent != u"-1")
      h += u"\r\nUser-Agent: " +
           WithoutLineBreaks(userAgent.empty() ? DefaultUserAgent() : userAgent);
    const std::u16string r = WithoutLineBreaks(referer == u"-1"  ? u""
                                               : referer.empty() ? u
                                                                 : referer);
    if (!r.empty() && !ContainsNoCase(h, u"Referer: ")) h += u"\r\nReferer: " + r;
    const std::vector<std::u16string> headerLines = SplitHeaderLines(h);

    std::u16string proxyParts[3];
    SplitProxy(request.proxy, proxyParts);

    rg_TransferOptions options;
    options.maxBodyBytes = request.maxBodyBytes;
    options.stopFlag = request.stopFlag;
    options.bodyFile = request.bodyFile;
    const bool toFile = !request.bodyFile.empty();

    rg_WangYeFangWenXiangYingLei response;
    lastOutcome_ = WebOutcome{};
    const bool onUiThread = IsUiThread();
    // 64-bit, so that retries of INT_MAX cannot overflow the count.
    for (int64_t attempt = 0; attempt <= int64_t{request.retries}; ++attempt) {
      if (onUiThread) {
        response = RunAttemptOnRequestThread(u, request.postData, headerLines, request.cookies,
                                             request.acceptEncoding, proxyParts, request.timeoutMs,
                                             options);
      } else {
        response =
            NetworkRequest(u, request.postData ? kHttpPost : kHttpGet, request.postData,
                           headerLines, request.cookies, request.acceptEncoding, proxyParts[0],
                           proxyParts[1], proxyParts[2], request.timeoutMs, -1, nullptr, options);
      }
      lastOutcome_ = WebOutcome{};
      lastOutcome_.statusCode = response.statusCode;
      lastOutcome_.transferError = response.transferError;
      lastOutcome_.errorText = response.errorText;
      lastOutcome_.stopped = response.stopped;
      lastOutcome_.tooLarge = response.tooLarge;
      lastOutcome_.bodyBytes = response.bodyBytes;
      if (response.bodyBytes > 0) break;
      // Another attempt would meet the same stop, or the same endless body.
      if (response.stopped || response.tooLarge) break;
    }

    receivedCookies_ =
        JoinItemsWithAffixes(response.cookies, u"; ", true, false, false, nullptr, u"", u"");
    if (request.rawBodyOut) *request.rawBodyOut = response.body;
    ByteBuffer& body = response.body;

    // A body on the disk stays as it came: it is a file, not a page.
    if (charsetCode != -1 && !toFile) {
      std::u16string name = charsetCode == 0 ? DetectTextEncoding(body, true, nullptr, u"")
                                             : CharsetNameOf(charsetCode);
      const std::u16string used = ConvertBody(body, name, request.zerosAsReplacement);
      // A code outside the table reports its own (empty) name, whatever the bytes decoded as.
      if (request.charsetNameOut)
        *request.charsetNameOut = charsetCode == 0 ? used : CharsetNameOf(charsetCode);
    }

    if (request.followPageRedirects && depth < kMaxPageRedirectDepth && !toFile) {
      const std::u16string text =
          charsetCode == -1 ? AnsiBytesToText(body) : Utf16BytesToText(body);
      const std::u16string target = FindPageRedirect(text, url);
      if (!target.empty()) {
        WebRequest next = request;
        next.url = target;
        next.retries = 1;
        return VisitCore(next, depth + 1);
      }
    }

    if (takeHeaderFileName_) headerFileName_ = FileNameFromHeaderLines(response.headerLines);
    return std::move(body);
  } catch (...) {
    return {};  // out of memory: an empty answer, as for any failed transfer
  }
}

ByteBuffer rg_DorvaneWangYeFangWenLei::Visit(const WebRequest& request, WebOutcome* outcome) {
  ByteBuffer body = VisitCore(request, 0);
  if (outcome) *outcome = lastOutcome_;
  return body;
}

std::u16string rg_DorvaneWangYeFangWenLei::FetchPageText(
    const std::u16string& url, const std::u16string* postText, const std::u16string& cookies,
    const std::u16string& proxy, const std::u16string& referer, const std::u16string& contentType,
    const std::u16string& userAgent, const std::u16string& extraHeaders,
    std::u16string* charsetNameOut, ByteBuffer* rawBodyOut) {
  std::unique_ptr<ByteBuffer> post = PostTextToBytes(postText);
  const ByteBuffer body =
      VisitUrlCore(url, post.get(), 0, 60000, cookies, proxy, referer, contentType, userAgent,
                   extraHeaders, charsetNameOut, rawBodyOut, true, 1, 0);
  return Utf16BytesToText(body);
}

ByteBuffer rg_DorvaneWangYeFangWenLei::FetchPageBytes(
    const std::u16string& url, const std::u16string* postText, int timeoutMs,
    const std::u16string& cookies, const std::u16string& proxy, const std::u16string& referer,
    const std::u16string& contentType, const std::u16string& userAgent,
    const std::u16string& extraHeaders, std::u16string* charsetNameOut, ByteBuffer* rawBodyOut,
    int retries) {
  std::unique_ptr<ByteBuffer> post = PostTextToBytes(postText);
  return VisitUrlCore(url, post.get(), -1, timeoutMs, cookies, proxy, referer, contentType,
                      userAgent, extraHeaders, charsetNameOut, rawBodyOut, false, retries, 0);
}
