// Web access speed against the curl command-line tool, on a loopback server in the same run:
// 2,000 sequential GETs of a 10 KB file with FetchPageBytes on one thread (one object per request,
// as the panels use them) beside one curl process, started without a shell, fetching the same
// 2,000 addresses from a config list (-K alone, and --parallel --parallel-max 1). curl's process
// start-up is measured apart (the same command with a one-address list) and the comparison is
// made net of it. Both sides' answers are checked: every body is the 10 KB file. Then the same
// 2,000 GETs spread over 16 threads of our own; the server's listen queue is the system's
// largest, so that this measures the client and not the server's accept queue.
#include "web/web_access.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/http_server.h"

extern char** environ;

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
    port_ = StartLoopbackServer(server_, thread_);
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

double oursSeconds = 0, curlSeconds = 0, curlParallelSeconds = 0, curlStartSeconds = 0;
double threadedPerSecond = 0;

bool FetchOne(int i) {
  rg_DorvaneWangYeFangWenLei web;
  ByteBuffer body = web.FetchPageBytes(U(TheServer().Url(i)), nullptr, 10000, u"", u"", u"", u"",
                                       u"", u"", nullptr, nullptr, 0);
  return body == ByteBuffer(kFileSize, 'f');
}

// A config list for curl: each address with its body thrown away and its size written out.
std::filesystem::path CurlList(const std::string& name, int count) {
  const auto path = std::filesystem::temp_directory_path() / name;
  std::ofstream out(path);
  for (int i = 0; i < count; ++i)
    out << "url = \"" << TheServer().Url(i) << "\"\noutput = \"/dev/null\"\n";
  return path;
}

// Runs curl without a shell; returns what it wrote to its standard output, or nothing on failure.
std::optional<std::string> RunCurl(std::vector<std::string> args) {
  args.insert(args.begin(), "/usr/bin/curl");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  // curl draws a progress meter for --parallel even when silent.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  std::string out;
  char buffer[65536];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  close(pipeFds[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// True when curl wrote count sizes, each the file's.
bool EverySizeIsTheFile(const std::string& out, int count) {
  const std::string line = std::to_string(kFileSize) + "\n";
  int seen = 0;
  for (size_t at = 0; at < out.size(); at += line.size(), ++seen)
    if (out.compare(at, line.size(), line) != 0) return false;
  return seen == count;
}

std::vector<std::string> CurlArgs(const std::filesystem::path& list, bool parallel) {
  std::vector<std::string> args = {"--silent", "--fail", "--write-out", "%{size_download}\n"};
  if (parallel) args.insert(args.end(), {"--parallel", "--parallel-max", "1"});
  args.insert(args.end(), {"-K", list.string()});
  return args;
}

// Seconds per run of curl over a list of count addresses, checked.
double TimeCurl(benchmark::State& state, int count, bool parallel) {
  const auto list = CurlList("bench_web_access_curl_" + std::to_string(count) + ".cfg", count);
  const std::vector<std::string> args = CurlArgs(list, parallel);
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::optional<std::string> out = RunCurl(args);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!out || !EverySizeIsTheFile(*out, count)) state.SkipWithError("curl failed");
  }
  std::filesystem::remove(list);
  return seconds / state.iterations();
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
  oursSeconds = seconds / state.iterations();
  state.counters["req/s"] = kRequests / oursSeconds;
}

void BM_CurlToolStartUp(benchmark::State& state) { curlStartSeconds = TimeCurl(state, 1, false); }
void BM_CurlToolSequential(benchmark::State& state) {
  curlSeconds = TimeCurl(state, kRequests, false);
  state.counters["req/s"] = kRequests / curlSeconds;
}
void BM_CurlToolParallelMax1(benchmark::State& state) {
  curlParallelSeconds = TimeCurl(state, kRequests, true);
  state.counters["req/s"] = kRequests / curlParallelSeconds;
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
BENCHMARK(BM_CurlToolStartUp)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_CurlToolSequential)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CurlToolParallelMax1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FetchPageBytes16Threads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TheServer();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto rate = [](double seconds) { return seconds > 0 ? kRequests / seconds : 0.0; };
  const double curlNet = curlSeconds - curlStartSeconds;
  const double curlParallelNet = curlParallelSeconds - curlStartSeconds;
  std::printf("\n%d sequential GETs of 10 KB, every body checked; requests per second:\n",
              kRequests);
  std::printf("  FetchPageBytes %.0f\n", rate(oursSeconds));
  std::printf("  curl -K %.0f (%.0f net of its %.1f ms start-up)\n", rate(curlSeconds),
              rate(curlNet), curlStartSeconds * 1000);
  std::printf("  curl --parallel --parallel-max 1 -K %.0f (%.0f net)\n", rate(curlParallelSeconds),
              rate(curlParallelNet));
  if (oursSeconds > 0 && curlNet > 0)
    std::printf("ratio FetchPageBytes / curl -K, net of start-up: %.2f (goal: at least 1)\n",
                curlNet / oursSeconds);
  if (oursSeconds > 0 && curlParallelNet > 0)
    std::printf("ratio FetchPageBytes / curl --parallel, net of start-up: %.2f\n",
                curlParallelNet / oursSeconds);
  std::printf("16 threads, one object per request: %.0f requests per second\n", threadedPerSecond);
  return 0;
}
