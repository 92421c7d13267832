// Web access speed against the curl command-line tool, on a loopback server in the same run:
// 2,000 sequential GETs of a 10 KB file with FetchPageBytes on one thread (one object per request,
// as the panels use them) beside one curl process fetching the same 2,000 addresses; then the
// same 2,000 GETs spread over 16 threads of our own.
#include "web/web_access.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRequests = 2000;
constexpr int kThreads = 16;
constexpr size_t kFileSize = 10 * 1024;

class Server {
 public:
  Server() {
    server_.new_task_queue = [] { return new httplib::ThreadPool(kThreads * 2); };
    server_.set_keep_alive_max_count(1000000);
    server_.set_keep_alive_timeout(1);
    server_.set_tcp_nodelay(true);  // no 40 ms Nagle stalls between header and body writes
    const std::string file(kFileSize, 'f');
    server_.Get(R"(/f/\d+)", [file](const httplib::Request&, httplib::Response& res) {
      res.set_content(file, "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~Server() {
    server_.stop();
    thread_.join();
  }
  std::string Url(int i) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/f/" + std::to_string(i);
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

Server& TheServer() {
  static Server server;
  return server;
}

double oursPerSecond = 0, curlPerSecond = 0, threadedPerSecond = 0;

bool FetchOne(int i) {
  rg_DorvaneWangYeFangWenLei web;
  ByteBuffer body = web.FetchPageBytes(U(TheServer().Url(i)), nullptr, 10000, u"", u"", u"", u"",
                                       u"", u"", nullptr, nullptr, 0);
  return body.size() == kFileSize;
}

void BM_FetchPageBytesSequential(benchmark::State& state) {
  int failures = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRequests; ++i) failures += !FetchOne(i);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (failures) state.SkipWithError("some requests failed");
  oursPerSecond = kRequests * state.iterations() / seconds;
  state.counters["req/s"] = oursPerSecond;
}

void BM_CurlToolSequential(benchmark::State& state) {
  const auto config = std::filesystem::temp_directory_path() / "bench_web_access_curl.cfg";
  {
    std::ofstream out(config);
    for (int i = 0; i < kRequests; ++i)
      out << "url = \"" << TheServer().Url(i) << "\"\noutput = \"/dev/null\"\n";
  }
  const std::string command = "/usr/bin/curl --silent --fail --config '" + config.string() + "'";
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int rc = std::system(command.c_str());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rc != 0) state.SkipWithError("curl failed");
  }
  std::filesystem::remove(config);
  curlPerSecond = kRequests * state.iterations() / seconds;
  state.counters["req/s"] = curlPerSecond;
}

void BM_FetchPageBytes16Threads(benchmark::State& state) {
  std::atomic<int> failures{0};
  double seconds = 0;
  for (auto _ : state) {
    std::atomic<int> next{0};
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&] {
        for (int i = next++; i < kRequests; i = next++) failures += !FetchOne(i);
      });
    for (std::thread& t : threads) t.join();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (failures) state.SkipWithError("some requests failed");
  threadedPerSecond = kRequests * state.iterations() / seconds;
  state.counters["req/s"] = threadedPerSecond;
}

BENCHMARK(BM_FetchPageBytesSequential)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CurlToolSequential)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FetchPageBytes16Threads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TheServer();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf(
      "\nsequential GETs of 10 KB, requests per second: FetchPageBytes %.0f, curl tool %.0f\n",
      oursPerSecond, curlPerSecond);
  if (curlPerSecond > 0)
    std::printf("ratio FetchPageBytes / curl: %.2f (goal: at least 0.80)\n",
                oursPerSecond / curlPerSecond);
  std::printf("16 threads, one object per request: %.0f requests per second\n", threadedPerSecond);
  return 0;
}
