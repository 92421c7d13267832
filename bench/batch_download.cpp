// A batch download run against curl and wget2 in the same run: 5,000 pictures of 10 KB (picture
// type, held in memory) and 200 files of 5 MB (file type, streamed to the disk), each list fetched
// from a loopback server with 16 threads through the batch panel's real run, by one curl process
// (-Z --parallel-max 16) and by one wget2 process (--max-threads 16), both started without a
// shell. The server runs in a process of its own, so that each side's CPU time is its own. After
// every iteration, outside the timed part, each side's files are compared byte for byte with what
// was served. Printed: wall time, CPU time and peak memory of each side, and the ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include "app/batch_panel.h"
#include "controls/combo_box.h"
#include "platform/code_editor.h"
#include "platform/core/desktop.h"
#include "platform/core/text.h"
#include "support/http_server.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Batch {
  const char* name;
  int count;
  size_t size;
  const char* prefix;     // "/s/" or "/b/"
  const char* extension;  // of the served names
  int typeIndex;          // the panel's download type
};
const Batch kSmall = {"5000 x 10 KB pictures", 5000, 10 * 1024, "/s/", "png", 0};
const Batch kLarge = {"200 x 5 MB files", 200, 5 * 1024 * 1024, "/b/", "bin", 5};
const Batch* const kBatches[] = {&kSmall, &kLarge};

// Every body is a shared base with the item's number in front, so that the server keeps one
// buffer and every file differs.
const std::string& Base() {
  static const std::string base = [] {
    std::string bytes(kLarge.size, '\0');
    uint32_t x = 2463534242u;
    for (char& c : bytes) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x);
    }
    // A picture start with a zero byte: the picture test reads no further.
    bytes.replace(0, 9, std::string("\x89PNG\r\n\x1a\n\0", 9));
    return bytes;
  }();
  return base;
}
std::string Tag(int i) {
  std::string tag = std::to_string(i);
  tag.resize(16, ' ');
  return tag;
}
// Item i of a batch: the first 9 bytes of the base, its 16-byte tag, then the base.
std::string Body(const Batch& batch, int i) {
  return Base().substr(0, 9) + Tag(i) + Base().substr(25, batch.size - 25);
}

// The loopback server in a child process; returns its port.
pid_t serverPid = 0;
int StartServerProcess() {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  serverPid = fork();
  if (serverPid == 0) {
    close(fds[0]);
    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server.set_keep_alive_max_count(1000000);
    server.set_tcp_nodelay(true);
    for (const Batch* batch : kBatches) {
      server.Get(std::string(batch->prefix) + R"((\d+)\.)" + batch->extension,
                 [batch](const httplib::Request& req, httplib::Response& res) {
                   const int i = std::stoi(req.matches[1]);
                   const std::string head = Base().substr(0, 9) + Tag(i);
                   res.set_content_provider(
                       batch->size,
                       batch->extension == std::string("png") ? "image/png" : "application/zip",
                       [head, batch](size_t offset, size_t length, httplib::DataSink& sink) {
                         const size_t end = std::min(batch->size, offset + length);
                         while (offset < end) {
                           const size_t chunk = std::min<size_t>(end - offset, 256 * 1024);
                           if (offset < head.size()) {
                             const size_t n = std::min(chunk, head.size() - offset);
                             if (!sink.write(head.data() + offset, n)) return false;
                             offset += n;
                           } else {
                             if (!sink.write(Base().data() + offset, chunk)) return false;
                             offset += chunk;
                           }
                         }
                         return true;
                       });
                 });
    }
    std::thread thread;
    const int port = StartLoopbackServer(server, thread);
    if (write(fds[1], &port, sizeof port) != sizeof port) _exit(1);
    close(fds[1]);
    thread.join();
    _exit(0);
  }
  close(fds[1]);
  int port = 0;
  if (read(fds[0], &port, sizeof port) != sizeof port) port = 0;
  close(fds[0]);
  return port;
}
int port = 0;
std::string Url(const Batch& batch, int i) {
  return "http://127.0.0.1:" + std::to_string(port) + batch.prefix + std::to_string(i) + "." +
         batch.extension;
}

const fs::path kRoot = fs::temp_directory_path() / "bench_batch_download";

// Each side's files must be exactly the batch: name i.ext holding item i, byte for byte.
bool SameAsServed(const Batch& batch, const fs::path& folder) {
  int files = 0;
  for (auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".txt") continue;
    ++files;
    const int i = std::stoi(entry.path().stem().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes != Body(batch, i)) return false;
  }
  return files == batch.count;
}

struct Figures {
  double wall = 0, cpu = 0;
  long peakKb = 0;
};
std::map<std::string, Figures> figures;  // by side and batch

double CpuSeconds(const rusage& usage) {
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The peak resident size of this process since the last reset, in KB.
long PeakKbSinceReset() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Runs a program without a shell; its wall and CPU time and peak memory.
bool RunPeer(std::vector<std::string> args, Figures& out) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  // The child's own peak: read from /proc while it runs (a spawned child's ru_maxrss starts from
  // this process's size before its exec).
  std::atomic<bool> ended{false};
  long peakKb = 0;
  std::thread watcher([&] {
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    while (!ended) {
      std::ifstream status(path);
      std::string line;
      while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) peakKb = std::max(peakKb, std::stol(line.substr(6)));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  ended = true;
  watcher.join();
  out.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.cpu = CpuSeconds(usage);
  out.peakKb = peakKb;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Keep(const std::string& key, const Figures& f, int iteration) {
  Figures& kept = figures[key];
  // The mean of the iterations; the peak is the largest seen.
  kept.wall = (kept.wall * iteration + f.wall) / (iteration + 1);
  kept.cpu = (kept.cpu * iteration + f.cpu) / (iteration + 1);
  kept.peakKb = std::max(kept.peakKb, f.peakKb);
}

void BM_BatchRun(benchmark::State& state, const Batch* batch) {
  rg_PiLiangXiaZaiTuPianJieMianLei panel;
  panel.showTitleTip = [](const std::u16string&) {};
  bool failed = false;
  panel.showFailedLines = [&](const std::u16string&, const std::u16string&) { failed = true; };
  WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0);
  const fs::path folder = kRoot / "ours";
  WinControlSetText(panel.saveDirectoryEdit, U(folder.string()));
  ComboSetText(panel.templateBox, u"file");
  ComboSelectIndex(panel.namingBox, 0);
  ComboSelectIndex(panel.typeBox, batch->typeIndex);
  ComboSetItems(panel.threadBox, u"16");
  ComboSelectIndex(panel.threadBox, 0);
  std::u16string lines;
  for (int i = 0; i < batch->count; ++i) lines += U(Url(*batch, i)) + u"\r\n";
  CodeEditorSetText(panel.addressBox, lines);
  panel.CaptureSettings();
  int iteration = 0;
  for (auto _ : state) {
    fs::remove_all(folder);
    failed = false;
    ResetPeak();
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    panel.RunBatchDownload();
    Figures f;
    f.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    getrusage(RUSAGE_SELF, &after);
    f.cpu = CpuSeconds(after) - CpuSeconds(before);
    f.peakKb = PeakKbSinceReset();
    state.SetIterationTime(f.wall);
    Keep(std::string("ours ") + batch->name, f, iteration++);
    if (failed || !SameAsServed(*batch, folder))
      state.SkipWithError("the run did not save every file as served");
  }
}

void BM_Curl(benchmark::State& state, const Batch* batch) {
  const fs::path folder = kRoot / "curl";
  const fs::path list = kRoot / "curl.cfg";
  {
    std::ofstream out(list);
    for (int i = 0; i < batch->count; ++i)
      out << "url = \"" << Url(*batch, i) << "\"\noutput = \""
          << (folder / std::to_string(i)).string() << "." << batch->extension << "\"\n";
  }
  int iteration = 0;
  for (auto _ : state) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    Figures f;
    const bool ok = RunPeer(
        {"/usr/bin/curl", "--silent", "--fail", "-Z", "--parallel-max", "16", "-K", list.string()},
        f);
    state.SetIterationTime(f.wall);
    Keep(std::string("curl ") + batch->name, f, iteration++);
    if (!ok || !SameAsServed(*batch, folder)) state.SkipWithError("curl failed");
  }
}

void BM_Wget2(benchmark::State& state, const Batch* batch) {
  const fs::path folder = kRoot / "wget2";
  const fs::path list = kRoot / "wget2.txt";
  {
    std::ofstream out(list);
    for (int i = 0; i < batch->count; ++i) out << Url(*batch, i) << "\n";
  }
  int iteration = 0;
  for (auto _ : state) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    Figures f;
    const bool ok =
        RunPeer({"/usr/bin/wget2", "--quiet", "--max-threads=16", "--no-robots",
                 "--input-file=" + list.string(), "--directory-prefix=" + folder.string()},
                f);
    state.SetIterationTime(f.wall);
    Keep(std::string("wget2 ") + batch->name, f, iteration++);
    if (!ok || !SameAsServed(*batch, folder)) state.SkipWithError("wget2 failed");
  }
}

// Timed by hand: the checks of the files after each iteration are outside the figures.
BENCHMARK_CAPTURE(BM_BatchRun, small, &kSmall)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Curl, small, &kSmall)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Wget2, small, &kSmall)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_BatchRun, large, &kLarge)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Curl, large, &kLarge)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Wget2, large, &kLarge)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

void PrintBatch(const Batch& batch) {
  std::printf("\n%s from loopback, 16 at a time, every file checked byte for byte:\n", batch.name);
  for (const char* side : {"ours", "curl", "wget2"}) {
    const Figures& f = figures[std::string(side) + " " + batch.name];
    std::printf("  %-6s wall %7.0f ms   cpu %7.0f ms   peak memory %7ld KB\n", side, f.wall * 1000,
                f.cpu * 1000, f.peakKb);
  }
  const Figures& ours = figures[std::string("ours ") + batch.name];
  const Figures& curl = figures[std::string("curl ") + batch.name];
  const Figures& wget2 = figures[std::string("wget2 ") + batch.name];
  if (ours.wall > 0 && curl.wall > 0 && wget2.wall > 0 && curl.cpu > 0)
    std::printf(
        "  wall: curl / ours %.2f, wget2 / ours %.2f (goal: both at least 1); "
        "cpu: ours / curl %.2f (goal: at most 1.5)\n",
        curl.wall / ours.wall, wget2.wall / ours.wall, ours.cpu / curl.cpu);
}

}  // namespace

int main(int argc, char** argv) {
  // The server process starts before any thread or the application object.
  port = StartServerProcess();
  if (port <= 0) return 1;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetMessageBoxHandler(
      [](const std::u16string&, int, const std::u16string&, WindowHandle) { return 1; });
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(kRoot);
  kill(serverPid, SIGKILL);
  waitpid(serverPid, nullptr, 0);
  for (const Batch* batch : kBatches) PrintBatch(*batch);
  return 0;
}
