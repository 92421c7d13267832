// A whole keyword run against curl: the keyword panel collects 1,500 pictures (50 search pages of
// 30 results, 10-200 KB each) from loopback servers with 16 threads, beside one curl process
// (-Z --parallel-max 16, started without a shell) fetching the same 1,500 picture addresses to
// files. Each side is a process of its own, started by this program in turn (ours, then curl, in
// every round) and measured whole: wall time from start to exit, and the system's accounting of
// its processor time (user + system) and peak resident memory, start-up included on both sides.
// The servers run in a process of their own. After each run both sides' files are checked outside
// the figures: exactly the 1,500 pictures, byte for byte. The panel's figures include its 50 search
// requests; curl fetches only the pictures.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/keyword_panel.h"
#include "controls/combo_box.h"
#include "platform/core/desktop.h"
#include "platform/core/text.h"
#include "side_usage.h"
#include "support/http_server.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 50;
constexpr int kPerPage = 30;
constexpr int kPictures = kPages * kPerPage;
constexpr const char* kOursFlag = "--ours-once";

size_t PictureSize(int i) { return (10 + (i * 7919) % 191) * 1024; }

// A picture's bytes: a JPEG start, its number in decimal at offset 6, then a pattern.
std::string Picture(int i) {
  std::string bytes(PictureSize(i), '\0');
  bytes.replace(0, 5, std::string("\xFF\xD8\xFF\xE0\0", 5));
  for (size_t k = 5; k < bytes.size(); k += 64) bytes[k] = static_cast<char>(i * 31 + k);
  std::string tag = std::to_string(i);
  bytes.replace(6, tag.size(), tag);
  return bytes;
}

// The number a picture carries at offset 6, or -1.
int PictureNumber(const std::string& bytes) {
  int number = -1;
  for (size_t k = 6; k < bytes.size() && k < 12 && bytes[k] >= '0' && bytes[k] <= '9'; ++k)
    number = (number < 0 ? 0 : number * 10) + (bytes[k] - '0');
  return number < kPictures ? number : -1;
}

// The search and picture servers, in a process of their own started before this one holds
// anything: a child's peak memory, as the system counts it, starts from its parent's resident
// memory, which must therefore stay small.
class Servers {
 public:
  // Starts the server process; the port once it accepts, 0 when it could not start.
  int Start() {
    int fds[2];
    if (pipe(fds) != 0) return 0;
    pid_ = fork();
    if (pid_ < 0) return 0;
    if (pid_ == 0) {
      close(fds[0]);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      Serve(fds[1]);
      _exit(0);
    }
    close(fds[1]);
    if (read(fds[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    close(fds[0]);
    return port_;
  }
  ~Servers() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string Host() const { return Host(port_); }
  std::string Url(int i) const { return Url(port_, i); }

 private:
  static std::string Host(int port) { return "http://127.0.0.1:" + std::to_string(port); }
  static std::string Url(int port, int i) {
    return Host(port) + "/p/" + std::to_string(i) + ".jpg";
  }

  // The server process's body: serves until it is killed.
  static void Serve(int portPipe) {
    httplib::Server server;
    std::thread thread;
    std::vector<std::string> pictures, pages;
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server.set_keep_alive_max_count(1000000);
    server.set_keep_alive_timeout(1);
    server.set_tcp_nodelay(true);
    for (int i = 0; i < kPictures; ++i) pictures.push_back(Picture(i));
    // The search pages are made once, as a real service's cache would serve them: the test
    // server's own compression at its highest level would cost more than our whole request.
    // "charset" in the type keeps the test server from compressing the page on every request.
    server.Get("/j", [&](const httplib::Request& req, httplib::Response& res) {
      size_t page = std::stoul(req.get_param_value("sn")) / kPerPage;
      res.set_content(page < pages.size() ? pages[page] : "{\"total\":1500,\"list\":[]}",
                      "application/json; charset=utf-8");
    });
    server.Get(R"(/p/(\d+)\.jpg)", [&](const httplib::Request& req, httplib::Response& res) {
      res.set_content(pictures.at(std::stoi(req.matches[1])), "image/jpeg");
    });
    int port = StartLoopbackServer(server, thread);
    // The pages hold the pictures' addresses, which need the port; no request has come yet.
    for (int first = 0; first < kPictures; first += kPerPage) {
      std::string json = "{\"total\":1500,\"list\":[";
      for (int i = first; i < first + kPerPage && i < kPictures; ++i) {
        if (i > first) json += ",";
        json += "{\"title\":\"t" + std::to_string(i) +
                "\",\"width\":\"800\",\"height\":\"600\",\"imgsize\":\"1\",\"imgtype\":\"jpg\","
                "\"img\":\"" +
                Url(port, i) + "\"}";
      }
      pages.push_back(json + "]}");
    }
    if (write(portPipe, &port, sizeof port) != sizeof port) return;
    close(portPipe);
    thread.join();
  }

  pid_t pid_ = -1;
  int port_ = 0;
};

Servers& TheServers() {
  static Servers servers;
  return servers;
}

size_t TotalBytes() {
  size_t total = 0;
  for (int i = 0; i < kPictures; ++i) total += PictureSize(i);
  return total;
}

const fs::path kRoot = fs::temp_directory_path() / "bench_keyword_run";

// A file's bytes, read whole.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<size_t>(fs::file_size(path)), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!in) bytes.clear();
  return bytes;
}

// True when the folder holds exactly the served pictures, each once and byte for byte.
bool HoldsEveryPicture(const fs::path& folder) {
  std::vector<bool> seen(kPictures, false);
  int files = 0;
  for (auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string bytes = ReadWhole(entry.path());
    const int number = PictureNumber(bytes);
    if (number < 0 || seen[static_cast<size_t>(number)] || bytes != Picture(number)) return false;
    seen[static_cast<size_t>(number)] = true;
  }
  return files == kPictures;
}

// The figures of one round.
struct Round {
  ChildRun ours, curl;
  double oursRunSeconds = 0;  // the run inside our process, without its start-up
};
std::vector<Round> rounds;

ChildRun RunOurs(const fs::path& folder, double& runSeconds) {
  ChildRun run = RunChild({fs::read_symlink("/proc/self/exe").string(), kOursFlag,
                           TheServers().Host(), folder.string()},
                          /*captureOutput=*/true);
  runSeconds = std::atof(run.output.c_str());
  return run;
}

ChildRun RunCurl(const fs::path& list) {
  return RunChild(
      {"/usr/bin/curl", "--silent", "--fail", "-Z", "--parallel-max", "16", "-K", list.string()});
}

// Each iteration is one round: our run, then curl's, each checked after it ran. The time the
// harness reports is ours; both sides' figures are printed at the end.
void BM_KeywordRunBesideCurl(benchmark::State& state) {
  const fs::path oursFolder = kRoot / "ours";
  const fs::path curlFolder = kRoot / "curl";
  const fs::path list = kRoot / "curl.cfg";
  fs::create_directories(kRoot);
  {
    std::ofstream out(list);
    for (int i = 0; i < kPictures; ++i)
      out << "url = \"" << TheServers().Url(i) << "\"\noutput = \""
          << (curlFolder / std::to_string(i)).string() << ".jpg\"\n";
  }
  for (auto _ : state) {
    Round round;
    fs::remove_all(oursFolder);
    round.ours = RunOurs(oursFolder, round.oursRunSeconds);
    if (round.ours.exitCode != 0 || !HoldsEveryPicture(oursFolder)) {
      state.SkipWithError("the run did not save every picture as served");
      break;
    }
    fs::remove_all(curlFolder);
    fs::create_directories(curlFolder);
    round.curl = RunCurl(list);
    if (round.curl.exitCode != 0 || !HoldsEveryPicture(curlFolder)) {
      state.SkipWithError("curl failed");
      break;
    }
    state.SetIterationTime(round.ours.wallSeconds);
    rounds.push_back(round);
  }
}

// Our side, in a process of its own: one keyword run into folder from the search host; prints the
// run's own seconds. 0 when it ran.
int RunOursOnce(int argc, char** argv) {
  if (argc != 4) return 2;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetMessageBoxHandler(
      [](const std::u16string&, int, const std::u16string&, WindowHandle) { return 1; });
  rg_GuanJianCiCaiJiJieMianLei panel;
  panel.showTitleTip = [](const std::u16string&) {};
  WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0);
  panel.SetSearchHost(U(argv[2]));
  WinControlSetText(panel.saveDirectoryEdit, U(argv[3]));
  WinControlSetText(panel.keywordEdit, u"k");
  ComboSetItems(panel.threadBox, u"16");
  ComboSelectIndex(panel.threadBox, 0);
  panel.CaptureSettings();
  const auto start = std::chrono::steady_clock::now();
  panel.RunKeywordCollection();
  std::printf("%.6f\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return 0;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename Field>
double MedianOf(Field field) {
  std::vector<double> values;
  for (const Round& r : rounds) values.push_back(field(r));
  return Median(values);
}

void PrintFigures() {
  if (rounds.empty()) return;
  std::printf(
      "\n%d pictures (%zu bytes) from loopback, 16 at a time, every file checked byte for byte;\n"
      "each side a process of its own, start-up included; median of %zu rounds:\n",
      kPictures, TotalBytes(), rounds.size());
  std::printf("  %-44s %9s %9s %9s\n", "", "wall ms", "cpu ms", "peak MiB");
  std::printf("  %-44s %9.0f %9.0f %9.1f\n", "keyword run, 50 search pages included",
              MedianOf([](const Round& r) { return r.ours.wallSeconds * 1e3; }),
              MedianOf([](const Round& r) { return r.ours.cpuSeconds * 1e3; }),
              MedianOf([](const Round& r) { return r.ours.peakMiB; }));
  std::printf("  %-44s %9.0f %9.0f %9.1f\n", "curl -Z --parallel-max 16, pictures only",
              MedianOf([](const Round& r) { return r.curl.wallSeconds * 1e3; }),
              MedianOf([](const Round& r) { return r.curl.cpuSeconds * 1e3; }),
              MedianOf([](const Round& r) { return r.curl.peakMiB; }));
  std::printf("  the run alone, inside our process: %.0f ms\n",
              MedianOf([](const Round& r) { return r.oursRunSeconds * 1e3; }));
  // Ratios round by round, so that a machine whose speed drifts moves both sides of each.
  std::printf("ratio curl / keyword run, wall time: %.2f (goal: at least 1)\n",
              MedianOf([](const Round& r) { return r.curl.wallSeconds / r.ours.wallSeconds; }));
  std::printf("ratio keyword run / curl, processor time: %.2f (goal: at most 1.5)\n",
              MedianOf([](const Round& r) { return r.ours.cpuSeconds / r.curl.cpuSeconds; }));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == kOursFlag) return RunOursOnce(argc, argv);
  if (TheServers().Start() == 0) {
    std::fprintf(stderr, "the loopback servers did not start\n");
    return 1;
  }
  // --serve: only the servers, for profiling one side alone; their host is printed and they stop
  // when the standard input ends. Our side is then run as: bench_keyword_run --ours-once HOST DIR.
  if (argc > 1 && std::string(argv[1]) == "--serve") {
    std::printf("%s\n", TheServers().Host().c_str());
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
  }
  // --rounds=N (default 9) before the harness's own flags.
  int count = 9;
  if (argc > 1 && std::string(argv[1]).starts_with("--rounds=")) {
    count = std::max(1, std::atoi(argv[1] + 9));
    argv[1] = argv[0];
    ++argv;
    --argc;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RegisterBenchmark("BM_KeywordRunBesideCurl", BM_KeywordRunBesideCurl)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(count)
      ->UseManualTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(kRoot);
  PrintFigures();
  return 0;
}
