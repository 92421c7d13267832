// Web access speed against libcurl itself, in the same process: 2,000 sequential GETs of a 10 KB
// file with FetchPageBytes on one thread (one object per request, as the panels use them) beside
// libcurl's easy interface on one reused handle, set up as ours sets its transfers (the same
// headers, decoding, redirects and time-out) and gathering each body into a buffer of its own.
// Then the same 2,000 GETs spread over 16 threads on both sides (a handle per thread for libcurl).
// Every body is checked on both sides. The server runs in a process of its own, so that the
// processor time counted is the client's alone.
#include "web/web_access.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/text.h"
#include "side_usage.h"
#include "support/http_server.h"
#include "timing_reporter.h"

namespace {

constexpr int kRequests = 2000;
constexpr int kThreads = 16;
constexpr size_t kFileSize = 10 * 1024;

// The loopback server in a child process, started before this one has threads.
class ServerProcess {
 public:
  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      close(fds[0]);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      httplib::Server server;
      std::thread thread;
      server.new_task_queue = [] { return new httplib::ThreadPool(kThreads * 2); };
      server.set_keep_alive_max_count(1000000);
      server.set_keep_alive_timeout(1);
      server.set_tcp_nodelay(true);  // no 40 ms Nagle stalls between header and body writes
      const std::string file(kFileSize, 'f');
      server.Get(R"(/f/\d+)", [file](const httplib::Request&, httplib::Response& res) {
        res.set_content(file, "application/octet-stream");
      });
      int port = StartLoopbackServer(server, thread);
      if (write(fds[1], &port, sizeof port) == sizeof port) thread.join();
      _exit(0);
    }
    close(fds[1]);
    if (read(fds[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    close(fds[0]);
    return port_ > 0;
  }
  ~ServerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string Url(int i) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/f/" + std::to_string(i);
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

ServerProcess& TheServer() {
  static ServerProcess server;
  return server;
}

const ByteBuffer& TheFile() {
  static const ByteBuffer file(kFileSize, 'f');
  return file;
}

// ---- ours ----

bool FetchOne(int i) {
  rg_DorvaneWangYeFangWenLei web;
  ByteBuffer body = web.FetchPageBytes(U(TheServer().Url(i)), nullptr, 10000, u"", u"", u"", u"",
                                       u"", u"", nullptr, nullptr, 0);
  return body == TheFile();
}

// ---- libcurl, one handle reused ----

size_t GatherBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<ByteBuffer*>(user);
  body->insert(body->end(), data, data + size * count);
  return size * count;
}

class CurlClient {
 public:
  CurlClient() : handle_(curl_easy_init()) {
    userAgent_ = "User-Agent: " + TextToUtf8(DefaultUserAgent());
    headers_ = curl_slist_append(nullptr, userAgent_.c_str());
  }
  ~CurlClient() {
    curl_slist_free_all(headers_);
    curl_easy_cleanup(handle_);
  }
  CurlClient(const CurlClient&) = delete;
  CurlClient& operator=(const CurlClient&) = delete;

  bool FetchOne(int i) {
    CURL* h = handle_;
    const std::string url = TheServer().Url(i);
    ByteBuffer body;
    curl_easy_reset(h);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 30L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, GatherBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    return curl_easy_perform(h) == CURLE_OK && body == TheFile();
  }

 private:
  CURL* handle_;
  std::string userAgent_;
  curl_slist* headers_ = nullptr;
};

// ---- benchmarks ----

void BM_FetchPageBytesSequential(benchmark::State& state) {
  int failures = 0;
  CpuCounter cpu(state);
  for (auto _ : state)
    for (int i = 0; i < kRequests; ++i) failures += !FetchOne(i);
  if (failures) state.SkipWithError("some requests failed");
  state.SetItemsProcessed(state.iterations() * kRequests);
}

void BM_LibcurlSequential(benchmark::State& state) {
  int failures = 0;
  CurlClient client;
  CpuCounter cpu(state);
  for (auto _ : state)
    for (int i = 0; i < kRequests; ++i) failures += !client.FetchOne(i);
  if (failures) state.SkipWithError("some requests failed");
  state.SetItemsProcessed(state.iterations() * kRequests);
}

// The requests spread over 16 threads; fetch(i) on each thread's own client.
template <typename MakeFetch>
void SpreadOverThreads(benchmark::State& state, MakeFetch makeFetch) {
  std::atomic<int> failures{0};
  CpuCounter cpu(state);
  for (auto _ : state) {
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&] {
        auto fetch = makeFetch();
        for (int i = next++; i < kRequests; i = next++) failures += !fetch(i);
      });
    for (std::thread& t : threads) t.join();
  }
  if (failures) state.SkipWithError("some requests failed");
  state.SetItemsProcessed(state.iterations() * kRequests);
}

void BM_FetchPageBytes16Threads(benchmark::State& state) {
  SpreadOverThreads(state, [] { return [](int i) { return FetchOne(i); }; });
}

void BM_Libcurl16Threads(benchmark::State& state) {
  SpreadOverThreads(state, [] {
    return [client = std::make_shared<CurlClient>()](int i) { return client->FetchOne(i); };
  });
}

BENCHMARK(BM_FetchPageBytesSequential)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LibcurlSequential)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FetchPageBytes16Threads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Libcurl16Threads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!TheServer().Start()) {
    std::fprintf(stderr, "the loopback server did not start\n");
    return 1;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Both sides' bodies checked before timing; the peak memory of 200 requests each.
  bool same = true;
  const double oursPeak = PeakGrowthMiB([&] {
    for (int i = 0; i < 200; ++i) same &= FetchOne(i);
  });
  double peerPeak = -1;
  {
    CurlClient client;
    peerPeak = PeakGrowthMiB([&] {
      for (int i = 0; i < 200; ++i) same &= client.FetchOne(i);
    });
  }
  if (!same) {
    std::fprintf(stderr, "a body differs from the served file\n");
    return 1;
  }
  TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double sequential = reporter.Seconds("BM_FetchPageBytesSequential/iterations:3/real_time");
  const double threaded = reporter.Seconds("BM_FetchPageBytes16Threads/iterations:3/real_time");
  std::printf("\n%d GETs of 10 KB, every body checked (peer: libcurl, one reused handle)\n",
              kRequests);
  std::printf("requests per second, ours: %.0f sequential, %.0f on 16 threads\n",
              sequential > 0 ? kRequests / sequential : 0.0,
              threaded > 0 ? kRequests / threaded : 0.0);
  std::printf("peer time / ours; above 1: ours faster\n");
  PrintSides(reporter, "sequential", "BM_FetchPageBytesSequential/iterations:3/real_time",
             "BM_LibcurlSequential/iterations:3/real_time", oursPeak, peerPeak);
  PrintSides(reporter, "16 threads", "BM_FetchPageBytes16Threads/iterations:3/real_time",
             "BM_Libcurl16Threads/iterations:3/real_time");
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
