#include "platform/core/network.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/core/ui_thread.h"

namespace {

constexpr long kRedirectCap = 30;
// Below the allocator's threshold for mapping a block apart, so that the buffer comes from the
// thread's heap and not from fresh pages at every transfer.
constexpr long kReceiveBufferBytes = 100 * 1024;

void EnsureCurlInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct GlobalSettings {
  std::mutex lock;
  // Raised by every change, so that cached handles (whose DNS and CA caches hold the old
  // settings) are replaced.
  std::atomic<unsigned> generation{0};
  std::string caFile;
  std::vector<std::string> hostMappings;
};

GlobalSettings& Settings() {
  static GlobalSettings settings;
  return settings;
}

// One easy handle per thread, kept between transfers: its connection cache, DNS cache and TLS
// sessions survive curl_easy_reset, so consecutive requests of one thread reuse connections.
struct ThreadHandle {
  CURL* handle = nullptr;
  bool busy = false;
  unsigned generation = 0;
  ~ThreadHandle() {
    if (handle) curl_easy_cleanup(handle);
  }
};
thread_local ThreadHandle threadHandle;

// Borrows the thread's handle, or a fresh one when it is in use (a transfer started from inside a
// progress handler of another one).
class HandleLease {
 public:
  HandleLease() {
    if (!threadHandle.busy) {
      unsigned generation = Settings().generation.load();
      if (threadHandle.handle && threadHandle.generation != generation) {
        curl_easy_cleanup(threadHandle.handle);
        threadHandle.handle = nullptr;
      }
      if (!threadHandle.handle) {
        threadHandle.handle = curl_easy_init();
        threadHandle.generation = generation;
      }
      if (threadHandle.handle) {
        handle_ = threadHandle.handle;
        threadHandle.busy = true;
        owned_ = false;
        return;
      }
    }
    handle_ = curl_easy_init();
  }
  ~HandleLease() {
    if (!handle_) return;
    if (owned_) {
      curl_easy_cleanup(handle_);
    } else {
      curl_easy_reset(handle_);
      threadHandle.busy = false;
    }
  }
  HandleLease(const HandleLease&) = delete;
  HandleLease& operator=(const HandleLease&) = delete;
  CURL* get() const { return handle_; }

 private:
  CURL* handle_ = nullptr;
  bool owned_ = true;
};

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct MimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using Mime = std::unique_ptr<curl_mime, MimeDeleter>;

bool AppendToList(Slist& list, const std::string& item) {
  curl_slist* grown = curl_slist_append(list.get(), item.c_str());
  if (!grown) return false;
  list.release();
  list.reset(grown);
  return true;
}

// Header bytes are UTF-8 when they are valid UTF-8, otherwise the ANSI code page (servers of
// Chinese sites send raw GBK file names).
std::u16string HeaderText(std::string_view bytes) {
  return IsValidUtf8(bytes) ? Utf8ToText(bytes) : AnsiToText(bytes);
}

// A value from outside that goes into one header: no CR, LF or NUL may split it.
std::string HeaderSafeUtf8(std::u16string_view text) {
  std::string out = TextToUtf8(text);
  std::erase_if(out, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
  return out;
}

// HTTP allows only printable ASCII in a request target: everything else after the host is sent
// percent-encoded from its UTF-8 bytes, as browsers do. The host stays as it is (IDN is the
// library's), and existing escapes are not encoded again.
std::string WireUrl(std::u16string_view url) {
  std::string in = TextToUtf8(url);
  // The host starts after the scheme's "://" (a "://" inside a path or query is no scheme).
  size_t scheme = in.find("://");
  if (scheme != std::string::npos && in.find_first_of("/?#") < scheme) scheme = std::string::npos;
  size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  size_t pathStart = in.find_first_of("/?#", hostStart);
  if (pathStart == std::string::npos) pathStart = in.size();
  std::string out;
  out.reserve(in.size() + 16);
  for (size_t i = 0; i < in.size(); ++i) {
    auto c = static_cast<unsigned char>(in[i]);
    bool encode = i >= pathStart ? (c <= 0x20 || c >= 0x7F) : (c < 0x20 || c == 0x7F);
    if (encode) {
      out += '%';
      out += kUpperHexDigits[c >> 4];
      out += kUpperHexDigits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (AsciiLower(text[i]) != AsciiLower(prefix[i])) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

struct rg_WangLaoFangWenLei::State {
  std::mutex lock;
  std::u16string lastContentType;
  bool progressEnabled = false;
  rg_TransferProgressHandler handler;
  // Compared with the application's thread when progress comes, not decided now: an object built
  // before the application object (a global, a test fixture) still counts as built on the UI
  // thread.
  QThread* builderThread = QThread::currentThread();
  // Posted progress is coalesced: one event in flight, carrying the latest figures.
  bool progressPosted = false;
  int64_t figures[4] = {0, 0, 0, 0};

  void Deliver(int64_t dl, int64_t dlTotal, int64_t ul, int64_t ulTotal) {
    rg_TransferProgressHandler copy;
    {
      std::lock_guard guard(lock);
      if (!progressEnabled || !handler) return;
      copy = handler;
    }
    copy(dl, dlTotal, ul, ulTotal);
  }
};

namespace {

// The text of an errno value (thread-safe, unlike strerror).
std::string ErrnoText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// A body streamed to the disk: written to a temporary file beside the target, which takes the
// target's name only when the whole body is there. Until then the file is readable by its owner
// only; whatever is left over is removed.
class BodyFile {
 public:
  BodyFile() = default;
  BodyFile(const BodyFile&) = delete;
  BodyFile& operator=(const BodyFile&) = delete;
  ~BodyFile() { Discard(); }

  bool Open(const std::string& target, std::string& error) {
    target_ = target;
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    if (slash == target.size() - 1 || target.empty()) {
      error = "not a file name: " + target;
      return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);  // an error shows at the open below
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 20 && fd_ < 0; ++attempt) {
      char name[48];
      std::snprintf(name, sizeof name, ".pcdownload-%016llx.tmp",
                    static_cast<unsigned long long>(random()));
      temporary_ = (slash == std::string::npos ? std::string() : folder) + name;
      // Created as an ordinary file (the umask applies), then kept to its owner while it fills.
      fd_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
      const int reason = errno;
      error = "cannot create a file in " + folder + ": " + ErrnoText(reason);
      temporary_.clear();
      return false;
    }
    struct stat st;
    finalMode_ = fstat(fd_, &st) == 0 ? (st.st_mode & 0666) : 0600;
    fchmod(fd_, 0600);
    return true;
  }

  bool Write(const char* data, size_t size, std::string& error) {
    while (size > 0) {
      const ssize_t n = write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int reason = n < 0 ? errno : ENOSPC;
        error = "cannot write " + target_ + ": " + ErrnoText(reason);
        return false;
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  // A download is not synced before its rename, as other downloaders do: the rename alone keeps a
  // half file from ever carrying the target's name, and a sync per file would cost more than the
  // transfer. Only rewriting a file the user already had is made durable (file_helpers).
  bool Commit(std::string& error) {
    if (fchmod(fd_, finalMode_) != 0) {
      const int reason = errno;
      error = "cannot write " + target_ + ": " + ErrnoText(reason);
      return false;
    }
    const int closed = close(fd_);
    fd_ = -1;
    if (closed != 0) {
      const int reason = errno;
      error = "cannot write " + target_ + ": " + ErrnoText(reason);
      return false;
    }
    if (rename(temporary_.c_str(), target_.c_str()) != 0) {
      const int reason = errno;
      error = "cannot save " + target_ + ": " + ErrnoText(reason);
      return false;
    }
    temporary_.clear();
    return true;
  }

  void Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
  }

 private:
  std::string target_, temporary_;
  int fd_ = -1;
  mode_t finalMode_ = 0600;
};

// A request body sent in three pieces: the bytes before the file, the file read as it goes, the
// bytes after it.
class SentBody {
 public:
  SentBody() = default;
  SentBody(const SentBody&) = delete;
  SentBody& operator=(const SentBody&) = delete;
  ~SentBody() {
    if (fd_ >= 0) close(fd_);
  }

  bool Open(const std::string& path, const char* data, size_t size, size_t at, std::string& error) {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0) {
      const int reason = errno;
      error = "cannot read " + path + ": " + ErrnoText(reason);
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      error = "cannot read " + path + ": not a file";
      return false;
    }
    path_ = path;
    head_ = std::string_view(data, std::min(at, size));
    tail_ = std::string_view(data + head_.size(), size - head_.size());
    fileLeft_ = static_cast<int64_t>(st.st_size);
    total_ = static_cast<int64_t>(size) + fileLeft_;
    return true;
  }
  int64_t Total() const { return total_; }

  static size_t Read(char* out, size_t size, size_t count, void* user) {
    auto* self = static_cast<SentBody*>(user);
    return self->ReadInto(out, size * count);
  }

  std::string failure;

 private:
  size_t ReadInto(char* out, size_t room) {
    if (!head_.empty()) return Take(head_, out, room);
    if (fileLeft_ > 0) {
      const size_t want = static_cast<size_t>(std::min<int64_t>(fileLeft_, room));
      ssize_t n;
      do {
        n = read(fd_, out, want);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) {
        failure = "cannot read " + path_ + ": " + (n < 0 ? ErrnoText(errno) : "the file shrank");
        return CURL_READFUNC_ABORT;
      }
      fileLeft_ -= n;
      return static_cast<size_t>(n);
    }
    return Take(tail_, out, room);
  }
  static size_t Take(std::string_view& piece, char* out, size_t room) {
    const size_t n = std::min(piece.size(), room);
    std::memcpy(out, piece.data(), n);
    piece.remove_prefix(n);
    return n;
  }

  int fd_ = -1;
  std::string path_;
  std::string_view head_, tail_;
  int64_t fileLeft_ = 0;
  int64_t total_ = 0;
};

// The content encodings taken when the caller names none. gzip and deflate decode through a 32 KiB
// window; brotli and zstd let the peer choose windows of 16 MiB and 128 MiB, memory the body limit
// does not see, so they are neither asked for nor taken.
constexpr std::string_view kDefaultEncodings = "gzip, deflate";

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(AsciiLower(c));
  return out;
}

// The comma-separated names of a list, trimmed and lower-cased.
std::vector<std::string> EncodingNames(std::string_view list) {
  std::vector<std::string> names;
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view name = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    // A quality value ("gzip;q=0.5") does not belong to the name.
    name = name.substr(0, name.find(';'));
    if (!name.empty()) names.push_back(LowerAscii(name));
  }
  return names;
}

struct Transfer {
  rg_WangYeFangWenXiangYingLei* response = nullptr;
  std::shared_ptr<rg_WangLaoFangWenLei::State>* state = nullptr;
  bool bodyExpected = true;       // false for HEAD, whose answer announces a length it never sends
  bool followsRedirects = false;  // a redirect's own body is never delivered
  int64_t limit = 0;              // 0: none
  const std::atomic<int>* stopFlag = nullptr;
  bool progress = false;     // progress events wanted
  BodyFile* file = nullptr;  // null: the body stays in memory
  std::vector<std::string> acceptedEncodings;

  // The response whose headers are coming in.
  int status = 0;
  int64_t announcedLength = -1;
  std::string encoding;
  bool hasLocation = false;
  bool judged = false;
  bool encoded = false;  // the body being delivered is content-encoded

  int64_t received = 0;
  // The transfer library's last figures, and when the caller last heard of the progress.
  int64_t announcedTotal = 0, sent = 0, sendTotal = 0;
  std::chrono::steady_clock::time_point lastReport;
  bool stopped = false;
  bool tooLarge = false;
  std::string failure;  // why a callback ended the transfer, when it was not the limit or a stop
};

// Room for the body a response announces, so that a large download is not moved at every growth.
// The announcement is the peer's word: at most kMostReserved is set aside, and the body still grows
// as it comes in.
void ReserveForBody(ByteBuffer& body, int64_t length) {
  constexpr int64_t kMostReserved = int64_t{64} << 20;
  if (length <= 0 || length > kMostReserved) return;
  const size_t wanted = body.size() + static_cast<size_t>(length);
  if (wanted > body.capacity()) body.reserve(wanted);
}

// A response's headers are complete. Judges the one whose body will be delivered: an encoding
// not asked for, or an announced length above the limit, ends the transfer before any of its body
// is read. False ends the transfer.
bool OnHeadersEnd(Transfer& transfer) {
  if (transfer.judged) return true;  // trailers after a chunked body
  transfer.judged = true;
  if (!transfer.bodyExpected || transfer.status < 200) return true;
  const int s = transfer.status;
  const bool followed = transfer.followsRedirects && transfer.hasLocation &&
                        (s == 301 || s == 302 || s == 303 || s == 307 || s == 308);
  if (followed) return true;
  bool identity = true;
  for (const std::string& name : EncodingNames(transfer.encoding)) {
    if (name == "identity") continue;
    identity = false;
    transfer.encoded = true;
    if (std::find(transfer.acceptedEncodings.begin(), transfer.acceptedEncodings.end(), name) ==
        transfer.acceptedEncodings.end()) {
      transfer.failure = "content encoding not accepted: " + transfer.encoding;
      return false;
    }
  }
  // An encoded length says little of the decoded one: such a body is counted as it comes.
  if (identity && transfer.limit > 0 && transfer.announcedLength > transfer.limit) {
    transfer.tooLarge = true;
    return false;
  }
  if (identity && !transfer.file) ReserveForBody(transfer.response->body, transfer.announcedLength);
  return true;
}

// How often the caller hears of a body that comes faster than the library reports.
constexpr auto kBodyReportInterval = std::chrono::milliseconds(100);

void ReportProgress(Transfer& transfer);

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // Seen at every piece: a small compressed body decodes into gigabytes between two progress
  // calls (the library reads and decodes many buffers before it reports again).
  if (transfer->stopFlag && transfer->stopFlag->load(std::memory_order_relaxed) != 0) {
    transfer->stopped = true;
    return 0;
  }
  if (transfer->limit > 0 &&
      static_cast<uint64_t>(n) > static_cast<uint64_t>(transfer->limit - transfer->received)) {
    transfer->tooLarge = true;
    return 0;  // a short count ends the transfer
  }
  if (transfer->file) {
    if (!transfer->file->Write(data, n, transfer->failure)) return 0;
  } else {
    try {
      transfer->response->body.insert(transfer->response->body.end(), data, data + n);
    } catch (...) {
      transfer->failure = "out of memory";
      return 0;
    }
  }
  transfer->received += static_cast<int64_t>(n);
  // The library reports between its reads, and it reads and decodes many buffers in one go: a
  // small compressed body becomes gigabytes in between. The caller hears of it meanwhile (and
  // may set the stop flag, seen at the next piece).
  if (transfer->progress) {
    const auto now = std::chrono::steady_clock::now();
    if (now - transfer->lastReport >= kBodyReportInterval) {
      transfer->lastReport = now;
      ReportProgress(*transfer);
    }
  }
  return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  auto* response = transfer->response;
  size_t n = size * count;
  std::string_view line = TrimBlanks(std::string_view(data, n));
  try {
    if (line.empty()) return OnHeadersEnd(*transfer) ? n : 0;
    if (StartsWithNoCase(line, "HTTP/")) {
      // A new response of the chain: its own header values start afresh.
      response->contentMd5.clear();
      response->contentEncoding.clear();
      transfer->status = 0;
      const size_t blank = line.find(' ');
      if (blank != std::string_view::npos) {
        std::string_view code = line.substr(blank + 1, 3);
        std::from_chars(code.data(), code.data() + code.size(), transfer->status);
      }
      transfer->announcedLength = -1;
      transfer->encoding.clear();
      transfer->hasLocation = false;
      transfer->judged = false;
      transfer->encoded = false;
      response->headerLines.push_back(HeaderText(line));
      return n;
    }
    size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string_view name = TrimBlanks(line.substr(0, colon));
      std::string_view value = TrimBlanks(line.substr(colon + 1));
      auto is = [&](std::string_view want) {
        return name.size() == want.size() && StartsWithNoCase(name, want);
      };
      if (is("set-cookie")) {
        response->cookies.push_back(HeaderText(value));
      } else if (is("content-disposition")) {
        response->headerLines.push_back(HeaderText(line));
      } else if (is("location")) {
        response->headerLines.push_back(HeaderText(line));
        response->location = HeaderText(value);
        transfer->hasLocation = true;
      } else if (is("content-md5")) {
        response->contentMd5 = HeaderText(value);
      } else if (is("content-encoding")) {
        response->contentEncoding = HeaderText(value);
        if (!transfer->encoding.empty()) transfer->encoding += ", ";
        transfer->encoding += value;
      } else if (is("content-length")) {
        uint64_t length = 0;
        const char* end = value.data() + value.size();
        auto [stop, error] = std::from_chars(value.data(), end, length);
        // A length beyond any body is as good as endless.
        if (error == std::errc::result_out_of_range ||
            (error == std::errc() && stop == end && length > uint64_t{INT64_MAX}))
          transfer->announcedLength = INT64_MAX;
        else if (error == std::errc() && stop == end)
          transfer->announcedLength = static_cast<int64_t>(length);
      }
    }
  } catch (...) {
    return 0;
  }
  return n;
}

int OnProgress(void* user, curl_off_t dlTotal, curl_off_t, curl_off_t ulTotal, curl_off_t ul) {
  auto* transfer = static_cast<Transfer*>(user);
  // Called at least about once a second, also while no byte arrives: the stop is seen here.
  if (transfer->stopFlag && transfer->stopFlag->load() != 0) {
    transfer->stopped = true;
    return 1;
  }
  if (!transfer->progress) return 0;
  transfer->announcedTotal = dlTotal;
  transfer->sent = ul;
  transfer->sendTotal = ulTotal;
  transfer->lastReport = std::chrono::steady_clock::now();
  ReportProgress(*transfer);
  return 0;
}

void ReportProgress(Transfer& transfer) {
  // The caller hears of the body it gets: the bytes kept after decoding, and the announced length
  // only when it is the length of that body (an encoded body's length is the compressed one).
  const int64_t kept = transfer.received;
  const int64_t expected = transfer.encoded ? 0 : transfer.announcedTotal;
  const int64_t ul = transfer.sent, ulTotal = transfer.sendTotal;
  auto& state = *transfer.state;
  // An object built on the UI thread hears of its transfers on the UI thread only: directly when
  // the transfer runs there, posted otherwise. Any other object hears where its transfer runs.
  QCoreApplication* app = QCoreApplication::instance();
  const bool builtOnUiThread = app && app->thread() == state->builderThread;
  if (!builtOnUiThread || QThread::currentThread() == app->thread()) {
    state->Deliver(kept, expected, ul, ulTotal);
    return;
  }
  {
    std::lock_guard guard(state->lock);
    if (!state->progressEnabled) return;
    int64_t now[4] = {kept, expected, ul, ulTotal};
    std::copy(now, now + 4, state->figures);
    if (state->progressPosted) return;
    state->progressPosted = true;
  }
  std::weak_ptr<rg_WangLaoFangWenLei::State> weak = state;
  RunOnUiThread([weak] {
    auto alive = weak.lock();
    if (!alive) return;  // the object is gone: nobody to tell
    int64_t f[4];
    {
      std::lock_guard guard(alive->lock);
      alive->progressPosted = false;
      std::copy(alive->figures, alive->figures + 4, f);
    }
    alive->Deliver(f[0], f[1], f[2], f[3]);
  });
}

}  // namespace

rg_WangLaoFangWenLei::rg_WangLaoFangWenLei() : state_(std::make_shared<State>()) {
  EnsureCurlInitialised();
}

rg_WangLaoFangWenLei::~rg_WangLaoFangWenLei() = default;

std::u16string rg_WangLaoFangWenLei::TransferContentType() const {
  std::lock_guard guard(state_->lock);
  return state_->lastContentType;
}

void rg_WangLaoFangWenLei::EnableTransferProgress(bool enable) {
  std::lock_guard guard(state_->lock);
  state_->progressEnabled = enable;
}

void rg_WangLaoFangWenLei::SetTransferProgressHandler(rg_TransferProgressHandler handler) {
  std::lock_guard guard(state_->lock);
  state_->handler = std::move(handler);
}

rg_WangYeFangWenXiangYingLei rg_WangLaoFangWenLei::NetworkRequest(
    const std::u16string& url, int method, const ByteBuffer* body,
    const std::vector<std::u16string>& headerLines, const std::u16string& cookies,
    const std::u16string& acceptEncoding, const std::u16string& proxy,
    const std::u16string& proxyUser, const std::u16string& proxyPassword, int timeoutMs,
    int maxRedirects, const std::vector<rg_MimePart>* mimeParts,
    const rg_TransferOptions& options) {
  rg_WangYeFangWenXiangYingLei response;
  try {
    EnsureCurlInitialised();
    if (options.stopFlag && options.stopFlag->load() != 0) {
      response.stopped = true;
      response.transferError = kTransferAborted;
      response.errorText = u"stopped";
      return response;
    }
    bool progress;
    {
      std::lock_guard guard(state_->lock);
      progress = state_->progressEnabled;
    }
    const std::string encodings =
        acceptEncoding.empty() ? std::string(kDefaultEncodings) : HeaderSafeUtf8(acceptEncoding);
    // Declared before the lease: the handle is reset (its callbacks and their data cleared)
    // before the lists, the callback record, the file and the error buffer it points to are gone.
    Slist headers, resolve;
    Mime mime;
    BodyFile file;
    SentBody sent;
    Transfer transfer;
    transfer.response = &response;
    transfer.state = &state_;
    transfer.bodyExpected = method != kHttpHead;
    transfer.followsRedirects = maxRedirects != 0;
    transfer.limit = std::max<int64_t>(options.maxBodyBytes, 0);
    transfer.stopFlag = options.stopFlag;
    transfer.progress = progress;
    transfer.file = options.bodyFile.empty() ? nullptr : &file;
    transfer.acceptedEncodings = EncodingNames(encodings);
    // A server may compress although it was asked not to; these two decode in little memory
    // and within the body's bound, so they are taken whatever was asked.
    for (const char* safe : {"gzip", "deflate"}) transfer.acceptedEncodings.push_back(safe);
    if (transfer.file) {
      std::string error;
      if (!file.Open(TextToUtf8(options.bodyFile), error)) {
        response.transferError = kTransferWriteError;
        response.errorText = Utf8ToText(error);
        return response;
      }
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    HandleLease lease;
    CURL* h = lease.get();
    if (!h) {
      response.transferError = CURLE_FAILED_INIT;
      return response;
    }

    const std::string wireUrl = WireUrl(url);
    curl_easy_setopt(h, CURLOPT_URL, wireUrl.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);

    // The method and its body; bodies are passed by pointer and outlive the transfer.
    static const char emptyBody[] = "";
    const char* bodyData =
        body && !body->empty() ? reinterpret_cast<const char*>(body->data()) : emptyBody;
    const curl_off_t bodySize = body ? static_cast<curl_off_t>(body->size()) : 0;
    if (mimeParts && !mimeParts->empty()) {
      mime.reset(curl_mime_init(h));
      if (!mime) {
        response.transferError = CURLE_OUT_OF_MEMORY;
        return response;
      }
      for (const rg_MimePart& part : *mimeParts) {
        curl_mimepart* p = curl_mime_addpart(mime.get());
        if (!p) continue;
        curl_mime_name(p, TextToUtf8(part.name).c_str());
        curl_mime_data(p, reinterpret_cast<const char*>(part.data.data()), part.data.size());
        if (!part.fileName.empty()) curl_mime_filename(p, TextToUtf8(part.fileName).c_str());
        if (!part.contentType.empty()) curl_mime_type(p, TextToUtf8(part.contentType).c_str());
      }
      curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
      if (method != kHttpPost) {
        static const char* const verbs[] = {"GET", "POST", "HEAD", "PUT", "DELETE"};
        if (method >= 0 && method <= kHttpDelete)
          curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, verbs[method]);
      }
    } else if (!options.sendFile.empty() && (method == kHttpPost || method == kHttpPut)) {
      std::string error;
      if (!sent.Open(TextToUtf8(options.sendFile), bodyData, static_cast<size_t>(bodySize),
                     options.sendFileAt, error)) {
        response.transferError = CURLE_READ_ERROR;
        response.errorText = Utf8ToText(error);
        return response;
      }
      if (method == kHttpPut) {
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(sent.Total()));
      } else {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(sent.Total()));
      }
      curl_easy_setopt(h, CURLOPT_READFUNCTION, &SentBody::Read);
      curl_easy_setopt(h, CURLOPT_READDATA, &sent);
    } else if (method == kHttpPost || method == kHttpPut ||
               (method == kHttpDelete && body != nullptr)) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, bodySize);
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, bodyData);
      if (method == kHttpPut) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "PUT");
      if (method == kHttpDelete) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELETE");
    } else if (method == kHttpHead) {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (method == kHttpDelete) {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELETE");
    } else {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }

    for (const std::u16string& line : headerLines) {
      std::string bytes = HeaderSafeUtf8(line);
      if (!bytes.empty() && !AppendToList(headers, bytes)) {
        response.transferError = CURLE_OUT_OF_MEMORY;
        return response;
      }
    }
    if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    const std::string cookieText = HeaderSafeUtf8(cookies);
    if (!cookieText.empty()) curl_easy_setopt(h, CURLOPT_COOKIE, cookieText.c_str());
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, encodings.c_str());

    // An empty proxy must be said explicitly: the library reads the proxy variables by itself.
    // A given proxy applies to every host, whatever NO_PROXY says.
    const std::string proxyText = TextToUtf8(proxy);
    const std::string user = TextToUtf8(proxyUser), password = TextToUtf8(proxyPassword);
    curl_easy_setopt(h, CURLOPT_PROXY, proxyText.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    if (!proxyText.empty() && (!user.empty() || !password.empty())) {
      curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, user.c_str());
      curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, password.c_str());
    }

    if (timeoutMs > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    if (maxRedirects != 0) {
      long cap = maxRedirects < 0 ? kRedirectCap : std::min<long>(maxRedirects, kRedirectCap);
      curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(h, CURLOPT_MAXREDIRS, cap);
    }

    std::string caFile;
    {
      GlobalSettings& settings = Settings();
      std::lock_guard guard(settings.lock);
      caFile = settings.caFile;
      for (const std::string& entry : settings.hostMappings) AppendToList(resolve, entry);
    }
    // Without a bundle of its own the system's is used, unless the environment names another
    // (as for OpenSSL's own tools).
    if (caFile.empty()) {
      if (const char* file = std::getenv("SSL_CERT_FILE")) caFile = file;
    }
    if (!caFile.empty()) {
      curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
      curl_easy_setopt(h, CURLOPT_PROXY_CAINFO, caFile.c_str());
    }
    if (resolve) curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.get());

    // Bodies come in pieces of this size: the library's default of 16 KiB costs a receive and a
    // callback for every 16 KiB of a picture.
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    if (progress || options.stopFlag) {
      curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
      curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
      curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }

    CURLcode code = curl_easy_perform(h);

    long status = 0, redirects = 0;
    double total = 0;
    curl_off_t length = -1;
    char* contentType = nullptr;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
    curl_easy_getinfo(h, CURLINFO_TOTAL_TIME, &total);
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType);
    response.statusCode = static_cast<int>(status);
    response.redirectCount = static_cast<int>(redirects);
    response.totalSeconds = total;
    response.contentLength = length;
    if (contentType) response.contentType = HeaderText(contentType);
    response.bodyBytes = transfer.received;
    if (code == CURLE_OK && transfer.file) {
      // An empty body leaves no file, as it leaves an empty answer.
      if (transfer.received == 0)
        file.Discard();
      else if (!file.Commit(transfer.failure))
        code = CURLE_WRITE_ERROR;
    }
    if (code != CURLE_OK) {
      // A failed transfer is an empty answer, whatever part of a body had arrived; the room set
      // aside for an announced body that never came goes too, and so does a file begun.
      file.Discard();
      ByteBuffer().swap(response.body);
      response.bodyBytes = 0;
      // A stop seen by the body callback reads as one seen by the progress callback.
      response.transferError = transfer.stopped ? kTransferAborted : static_cast<int>(code);
      response.stopped = transfer.stopped;
      response.tooLarge = transfer.tooLarge;
      if (transfer.stopped)
        response.errorText = u"stopped";
      else if (transfer.tooLarge)
        response.errorText =
            u"the body is larger than " + Utf8ToText(std::to_string(transfer.limit)) + u" bytes";
      else if (!transfer.failure.empty())
        response.errorText = Utf8ToText(transfer.failure);
      else if (!sent.failure.empty())
        response.errorText = Utf8ToText(sent.failure);
      else
        response.errorText = Utf8ToText(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
    }
    std::lock_guard guard(state_->lock);
    state_->lastContentType = response.contentType;
  } catch (...) {
    response = rg_WangYeFangWenXiangYingLei{};
    response.transferError = CURLE_OUT_OF_MEMORY;
  }
  return response;
}

void SetNetworkCaFile(const std::u16string& path) {
  GlobalSettings& settings = Settings();
  std::lock_guard guard(settings.lock);
  settings.caFile = TextToUtf8(path);
  ++settings.generation;
}

std::u16string NetworkCaFile() {
  GlobalSettings& settings = Settings();
  std::lock_guard guard(settings.lock);
  return Utf8ToText(settings.caFile);
}

void AddNetworkHostMapping(const std::u16string& hostPortAddress) {
  GlobalSettings& settings = Settings();
  std::lock_guard guard(settings.lock);
  settings.hostMappings.push_back(HeaderSafeUtf8(hostPortAddress));
  ++settings.generation;
}

void ClearNetworkHostMappings() {
  GlobalSettings& settings = Settings();
  std::lock_guard guard(settings.lock);
  settings.hostMappings.clear();
  ++settings.generation;
}
