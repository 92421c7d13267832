// A whole-site crawl against wget2 and wget in the same run: a generated site of 600 pages and
// 6,000 pictures (2-30 KB each) served from loopback by a child process, crawled to depth 3 with
// 16 threads by the whole-site panel, by `wget2 -r -l 3 --max-threads 16` and by `wget -r -l 3`
// (both accepting the same picture type; a page's pictures count as one level deeper for them, so
// -l 3 reaches the same pictures as our three layers). Every side's files are checked: exactly the
// 6,000 pictures, byte for byte, outside the timed part. Printed: wall time, CPU time and peak
// memory of each side, and the ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include "app/site_panel.h"
#include "controls/combo_box.h"
#include "platform/core/desktop.h"
#include "platform/core/text.h"
#include "support/http_server.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kSections = 24;
constexpr int kLeaves = 575;  // 1 + 24 + 575 = 600 pages
constexpr int kPicturesPerPage = 10;
constexpr int kPages = 1 + kSections + kLeaves;
constexpr int kPictures = kPages * kPicturesPerPage;

std::string Picture(int i) {
  std::string bytes((2 + (i * 7919) % 29) * 1024, '\0');
  bytes.replace(0, 5, std::string("\xFF\xD8\xFF\xE0\0", 5));
  for (size_t k = 5; k < bytes.size(); k += 64) bytes[k] = static_cast<char>(i * 31 + k);
  std::string tag = std::to_string(i);
  bytes.replace(6, tag.size(), tag);
  return bytes;
}

std::string Pictures(int page) {
  std::string html;
  for (int k = 0; k < kPicturesPerPage; ++k) {
    int n = page * kPicturesPerPage + k;
    html += "<img src=\"/p/" + std::to_string(n) + ".jpg\" alt=\"p" + std::to_string(n) + "\">\n";
  }
  return html;
}

std::string Html(const std::string& title, const std::string& body) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head><body>\n" + body + "</body></html>\n";
}

int SectionOf(int leaf) { return leaf % kSections; }
std::string LeafPath(int leaf) {
  return "/s" + std::to_string(SectionOf(leaf)) + "/l" + std::to_string(leaf) + ".html";
}

// The site: "/index.html" links every section, a section its leaves, a leaf back to the index and
// its section (pages known by then: nothing lies deeper). Leaves do not link each other: wget2's
// threads take a page at the first depth they meet it, which need not be its least one, and a
// leaf met first through a neighbour would have its pictures one level too deep for -l 3.
std::map<std::string, std::string> MakeSite() {
  std::map<std::string, std::string> site;
  int page = 0;
  std::string index = Pictures(page++);
  for (int s = 0; s < kSections; ++s)
    index += "<a href=\"/s" + std::to_string(s) + "/index.html\">s" + std::to_string(s) + "</a>\n";
  site["/index.html"] = Html("index", index);
  for (int s = 0; s < kSections; ++s) {
    std::string body = Pictures(page++) + "<a href=\"../index.html\">home</a>\n";
    for (int leaf = s; leaf < kLeaves; leaf += kSections)
      body += "<a href=\"l" + std::to_string(leaf) + ".html\">" + std::to_string(leaf) + "</a>\n";
    site["/s" + std::to_string(s) + "/index.html"] = Html("s" + std::to_string(s), body);
  }
  for (int leaf = 0; leaf < kLeaves; ++leaf) {
    std::string body =
        Pictures(page++) + "<a href=\"/index.html\">home</a><a href=\"index.html\">up</a>\n";
    site[LeafPath(leaf)] = Html("l" + std::to_string(leaf), body);
  }
  return site;
}

// The site is served by a child process, so that each side's CPU time and memory are its own.
struct SiteServer {
  pid_t pid = 0;
  int port = 0;
  size_t totalBytes = 0;
};

SiteServer StartSiteServer() {
  int fds[2];
  if (pipe(fds) != 0) return {};
  SiteServer served;
  for (int i = 0; i < kPictures; ++i) served.totalBytes += Picture(i).size();
  served.pid = fork();
  if (served.pid == 0) {
    close(fds[0]);
    static std::map<std::string, std::string> site = MakeSite();
    static std::vector<std::string> pictures;
    for (int i = 0; i < kPictures; ++i) pictures.push_back(Picture(i));
    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server.set_keep_alive_max_count(1000000);
    server.set_tcp_nodelay(true);
    server.Get(R"(/p/(\d+)\.jpg)", [](const httplib::Request& req, httplib::Response& res) {
      size_t n = std::stoul(req.matches[1]);
      if (n < pictures.size()) return res.set_content(pictures[n], "image/jpeg");
      res.status = 404;
    });
    server.Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
      auto found = site.find(req.path);
      if (found == site.end()) {
        res.status = 404;
        return;
      }
      // "charset" in the type keeps the test server from compressing every page.
      res.set_content(found->second, "text/html; charset=utf-8");
    });
    std::thread thread;
    int port = StartLoopbackServer(server, thread);
    if (write(fds[1], &port, sizeof port) != sizeof port) _exit(1);
    close(fds[1]);
    thread.join();
    _exit(0);
  }
  close(fds[1]);
  if (read(fds[0], &served.port, sizeof served.port) != sizeof served.port) served.port = 0;
  close(fds[0]);
  return served;
}

SiteServer& TheSite() {
  static SiteServer site = StartSiteServer();
  return site;
}

std::string StartAddress() {
  return "http://127.0.0.1:" + std::to_string(TheSite().port) + "/index.html";
}

const fs::path kRoot = fs::temp_directory_path() / "bench_site_crawl";

// What one side cost: wall seconds, CPU seconds (user + system) and peak resident kilobytes.
struct Cost {
  double wall = 0, cpu = 0;
  long peakKb = 0;
  long baseKb = 0;    // ours: the process's size before the run (the application, its libraries)
  long growthKb = 0;  // ours: the most one run added to it
};
Cost oursCost, wget2Cost, wgetCost;

// A file's contents as its size and a 64-bit hash: the 100 MB of pictures are compared without
// being held, so that this process's memory is the crawl's and not the check's.
using ContentKey = std::pair<size_t, size_t>;
ContentKey KeyOf(const std::string& bytes) {
  return {bytes.size(), std::hash<std::string>{}(bytes)};
}

// The contents of the .jpg files under a folder, sorted: every side must hold exactly the pictures.
std::vector<ContentKey> Contents(const fs::path& folder) {
  std::vector<ContentKey> contents;
  if (!fs::exists(folder)) return contents;
  for (auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".jpg") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    contents.push_back(
        KeyOf({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}));
  }
  std::sort(contents.begin(), contents.end());
  return contents;
}

const std::vector<ContentKey>& ExpectedContents() {
  static const std::vector<ContentKey> expected = [] {
    std::vector<ContentKey> pictures;
    for (int i = 0; i < kPictures; ++i) pictures.push_back(KeyOf(Picture(i)));
    std::sort(pictures.begin(), pictures.end());
    return pictures;
  }();
  return expected;
}

double CpuSeconds(const rusage& ru) {
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec +
         ru.ru_stime.tv_usec / 1e6;
}

// Programs are started by a small process forked before the benchmark grows: a program's peak
// memory is then its own, not this process's size at the moment it was started (the kernel counts
// the starter's pages into a freshly started program's peak).
struct LaunchResult {
  int exited = 0;
  double cpu = 0;
  long peakKb = 0;
  long baseKb = 0;    // ours: the process's size before the run (the application, its libraries)
  long growthKb = 0;  // ours: the most one run added to it
};

class Launcher {
 public:
  void Start() {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(toChild[1]);
      close(fromChild[0]);
      Serve(toChild[0], fromChild[1]);
      _exit(0);
    }
    close(toChild[0]);
    close(fromChild[1]);
    to_ = toChild[1];
    from_ = fromChild[0];
  }
  void Stop() {
    if (pid_ <= 0) return;
    close(to_);
    close(from_);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  bool Run(const std::vector<std::string>& args, LaunchResult& result) {
    uint32_t count = static_cast<uint32_t>(args.size());
    if (!WriteAll(to_, &count, sizeof count)) return false;
    for (const std::string& a : args) {
      uint32_t size = static_cast<uint32_t>(a.size());
      if (!WriteAll(to_, &size, sizeof size) || !WriteAll(to_, a.data(), size)) return false;
    }
    return ReadAll(from_, &result, sizeof result);
  }

 private:
  static bool WriteAll(int fd, const void* data, size_t size) {
    return write(fd, data, size) == static_cast<ssize_t>(size);
  }
  static bool ReadAll(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
      ssize_t n = read(fd, p, size);
      if (n <= 0) return false;
      p += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  static void Serve(int in, int out) {
    for (;;) {
      uint32_t count = 0;
      if (!ReadAll(in, &count, sizeof count)) return;
      std::vector<std::string> args(count);
      for (std::string& a : args) {
        uint32_t size = 0;
        if (!ReadAll(in, &size, sizeof size)) return;
        a.resize(size);
        if (size && !ReadAll(in, a.data(), size)) return;
      }
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      pid_t pid = 0;
      LaunchResult result;
      if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage ru{};
        wait4(pid, &status, 0, &ru);
        result.exited = WIFEXITED(status);
        result.cpu = CpuSeconds(ru);
        result.peakKb = ru.ru_maxrss;
      }
      posix_spawn_file_actions_destroy(&actions);
      if (!WriteAll(out, &result, sizeof result)) return;
    }
  }

  pid_t pid_ = 0;
  int to_ = -1, from_ = -1;
};

Launcher& TheLauncher() {
  static Launcher launcher;
  return launcher;
}

// Runs a program (no shell) and gives its own CPU time and peak memory. wget says 8 when a page
// answered 404: the files are checked instead of the exit code.
bool RunProgram(std::vector<std::string> args, Cost& cost) {
  LaunchResult result;
  if (!TheLauncher().Run(args, result)) return false;
  cost.cpu = result.cpu;
  cost.peakKb = result.peakKb;
  return result.exited != 0;
}

long OwnStatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t length = std::char_traits<char>::length(field);
  while (std::getline(in, line))
    if (line.compare(0, length, field) == 0) return std::stol(line.substr(length));
  return 0;
}

void ResetOwnPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

template <typename Fn>
void Measure(benchmark::State& state, const fs::path& folder, Cost& total, Fn&& run) {
  Cost sum;
  for (auto _ : state) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    Cost one;
    auto start = std::chrono::steady_clock::now();
    bool ok = run(one);
    one.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(one.wall);
    sum.wall += one.wall;
    sum.cpu += one.cpu;
    sum.peakKb = std::max(sum.peakKb, one.peakKb);
    sum.baseKb = std::max(sum.baseKb, one.baseKb);
    sum.growthKb = std::max(sum.growthKb, one.peakKb - one.baseKb);
    const std::vector<ContentKey> saved = Contents(folder);
    if (!ok || saved != ExpectedContents()) {
      std::fprintf(stderr, "%s: %zu pictures saved, %zu served\n", folder.filename().c_str(),
                   saved.size(), ExpectedContents().size());
      state.SkipWithError("the pictures saved differ from the pictures served");
    }
  }
  total = {sum.wall / state.iterations(), sum.cpu / state.iterations(), sum.peakKb, sum.baseKb,
           sum.growthKb};
}

void BM_SitePanelDepth3Threads16(benchmark::State& state) {
  rg_ZhengZhanCaiJiJieMianLei panel;
  panel.showTitleTip = [](const std::u16string&) {};
  WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0);
  const fs::path folder = kRoot / "ours";
  WinControlSetText(panel.saveDirectoryEdit, U(folder.string()));
  WinControlSetText(panel.addressEdit, U(StartAddress()));
  ComboSetItems(panel.threadBox, u"16");
  ComboSelectIndex(panel.threadBox, 0);
  ComboSelectIndex(panel.depthBox, 2);
  ComboSelectIndex(panel.namingBox, 0);
  panel.CaptureSettings();
  Measure(state, folder, oursCost, [&](Cost& cost) {
    rusage before{}, after{};
    ResetOwnPeak();
    cost.baseKb = OwnStatusKb("VmRSS:");
    getrusage(RUSAGE_SELF, &before);
    panel.RunSiteCollection();
    getrusage(RUSAGE_SELF, &after);
    cost.cpu = CpuSeconds(after) - CpuSeconds(before);
    cost.peakKb = OwnStatusKb("VmHWM:");
    return true;
  });
}

void BM_Wget2Threads16(benchmark::State& state) {
  const fs::path folder = kRoot / "wget2";
  Measure(state, folder, wget2Cost, [&](Cost& cost) {
    return RunProgram({"/usr/bin/wget2", "-r", "-l", "3", "--max-threads", "16", "-A", "jpg",
                       "--robots=off", "-q", "-P", folder.string(), StartAddress()},
                      cost);
  });
}

void BM_Wget(benchmark::State& state) {
  const fs::path folder = kRoot / "wget";
  Measure(state, folder, wgetCost, [&](Cost& cost) {
    return RunProgram({"/usr/bin/wget", "-r", "-l", "3", "-A", "jpg", "-e", "robots=off", "-q",
                       "-P", folder.string(), StartAddress()},
                      cost);
  });
}

// Timed by hand: the checks of the files after each iteration are outside the figures.
BENCHMARK(BM_SitePanelDepth3Threads16)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();
BENCHMARK(BM_Wget2Threads16)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_Wget)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void PrintCost(const char* name, const Cost& cost) {
  std::printf("  %-34s wall %7.0f ms   cpu %7.0f ms   peak memory %7.1f MB", name, cost.wall * 1000,
              cost.cpu * 1000, cost.peakKb / 1024.0);
  if (cost.baseKb > 0)
    std::printf(" (%.1f MB before a run; a run's own at most %.1f MB)", cost.baseKb / 1024.0,
                cost.growthKb / 1024.0);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  // The server's process is made before any thread or the application object exists.
  if (TheSite().port <= 0) {
    std::fprintf(stderr, "the site server did not start\n");
    return 1;
  }
  TheLauncher().Start();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int status = 0;
  {
    QApplication app(argc, argv);
    SetMessageBoxHandler(
        [](const std::u16string&, int, const std::u16string&, WindowHandle) { return 1; });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
      status = 1;
    } else {
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
    }
  }
  TheLauncher().Stop();
  kill(TheSite().pid, SIGTERM);
  waitpid(TheSite().pid, nullptr, 0);
  fs::remove_all(kRoot);
  if (status != 0) return status;
  std::printf(
      "\n%d pages and %d pictures (%zu bytes) from loopback, depth 3, every file checked:\n",
      kPages, kPictures, TheSite().totalBytes);
  PrintCost("whole-site panel, 16 threads", oursCost);
  PrintCost("wget2 -r -l 3 --max-threads 16", wget2Cost);
  PrintCost("wget -r -l 3", wgetCost);
  auto ratio = [](double peer, double ours) { return ours > 0 && peer > 0 ? peer / ours : 0; };
  const double ownKb = static_cast<double>(oursCost.growthKb);
  std::printf(
      "ratio wget2 / panel: wall %.2f (goal: above 1, aim 2), cpu %.2f, memory (crawl's own) "
      "%.2f\n",
      ratio(wget2Cost.wall, oursCost.wall), ratio(wget2Cost.cpu, oursCost.cpu),
      ratio(wget2Cost.peakKb, ownKb));
  std::printf("ratio wget / panel:  wall %.2f, cpu %.2f, memory (crawl's own) %.2f\n",
              ratio(wgetCost.wall, oursCost.wall), ratio(wgetCost.cpu, oursCost.cpu),
              ratio(wgetCost.peakKb, ownKb));
  return 0;
}
