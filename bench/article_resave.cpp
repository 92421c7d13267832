// A whole article re-save against curl and sed in the same run: the article panel re-saves 200
// articles (UTF-8 with a mark, UTF-8, GBK with a meta charset, UTF-16LE with a mark) of 20
// pictures each (2-40 KB, 4,000 in all) from a loopback server with 16 threads, beside one curl
// process (-Z --parallel-max 16, started without a shell) fetching the same 4,000 pictures to
// files and one sed process per article rewriting its addresses. Both sides' output folders are
// compared (names, sizes and hashes), outside the timed part. The server runs in a child process,
// so that neither side's CPU time holds it; each side's CPU time and peak memory (ours: the
// process; the peer: its largest process) are printed with the wall times.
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
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include "app/article_panel.h"
#include "controls/combo_box.h"
#include "platform/core/desktop.h"
#include "platform/core/text.h"
#include "support/http_server.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kArticles = 200;
constexpr int kPerArticle = 20;
constexpr int kPictures = kArticles * kPerArticle;

size_t PictureSize(int i) { return (2 + (i * 7919) % 39) * 1024; }

std::string Picture(int i) {
  std::string bytes(PictureSize(i), '\0');
  bytes.replace(0, 5, std::string("\xFF\xD8\xFF\xE0\0", 5));
  for (size_t k = 5; k < bytes.size(); k += 64) bytes[k] = static_cast<char>(i * 31 + k);
  std::string tag = std::to_string(i);
  bytes.replace(6, tag.size(), tag);
  return bytes;
}

// The server in a child process started before any thread: it serves the pictures until the
// bench ends and reports its port through a pipe.
struct ServerProcess {
  pid_t pid = 0;
  int port = 0;
  void Start() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      httplib::Server server;
      server.new_task_queue = [] { return new httplib::ThreadPool(64); };
      server.set_keep_alive_max_count(1000000);
      server.set_keep_alive_timeout(1);
      server.set_tcp_nodelay(true);
      std::vector<std::string> pictures;
      for (int i = 0; i < kPictures; ++i) pictures.push_back(Picture(i));
      server.Get(R"(/p/(\d+)\.jpg)", [&](const httplib::Request& req, httplib::Response& res) {
        res.set_content(pictures.at(std::stoi(req.matches[1])), "image/jpeg");
      });
      std::thread thread;
      int chosen = StartLoopbackServer(server, thread);
      if (write(fds[1], &chosen, sizeof chosen) != sizeof chosen) _exit(1);
      close(fds[1]);
      thread.join();
      _exit(0);
    }
    close(fds[1]);
    if (read(fds[0], &port, sizeof port) != sizeof port) port = 0;
    close(fds[0]);
  }
  void Stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = 0;
  }
  std::string Url(int i) const {
    return "http://127.0.0.1:" + std::to_string(port) + "/p/" + std::to_string(i) + ".jpg";
  }
};

ServerProcess server;

const fs::path kRoot = fs::temp_directory_path() / "bench_article_resave";
const fs::path kArticlesFolder = kRoot / "articles";

enum class Kind { kUtf8Mark, kUtf8, kGbk, kUtf16 };
Kind KindOf(int article) { return static_cast<Kind>(article % 4); }
std::string NameOf(int article) { return "a" + std::to_string(article) + ".html"; }

std::string Utf16Le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += c, out += '\0';
  return out;
}

// An article's bytes: a paragraph of text in its encoding and its 20 pictures.
std::string ArticleBytes(int article) {
  std::string body;
  for (int j = 0; j < kPerArticle; ++j) {
    int i = article * kPerArticle + j;
    body += "<p>paragraph " + std::to_string(j) + "</p>\r\n<img src=\"" + server.Url(i) + "\">\r\n";
  }
  switch (KindOf(article)) {
    case Kind::kUtf8Mark:
      return "\xEF\xBB\xBF<html><body><p>\xE4\xB8\xAD\xE6\x96\x87</p>" + body + "</body></html>";
    case Kind::kUtf8:
      return "<html><head><meta charset=\"utf-8\"></head><body><p>\xE4\xB8\xAD\xE6\x96\x87</p>" +
             body + "</body></html>";
    case Kind::kGbk:
      return "<html><head><meta charset=\"gbk\"></head><body><p>\xD6\xD0\xCE\xC4</p>" + body +
             "</body></html>";
    case Kind::kUtf16:
      return "\xFF\xFE" + Utf16Le("<html><body>" + body + "</body></html>");
  }
  return {};
}

void WriteArticles() {
  fs::remove_all(kArticlesFolder);
  fs::create_directories(kArticlesFolder);
  for (int a = 0; a < kArticles; ++a) std::ofstream(kArticlesFolder / NameOf(a)) << ArticleBytes(a);
}

// Every file under a folder by its relative path, as its size and a hash of its bytes: the
// comparison keeps no copy of the outputs, so the peak memory is the run's.
std::map<std::string, std::pair<size_t, size_t>> Files(const fs::path& folder) {
  std::map<std::string, std::pair<size_t, size_t>> files;
  if (!fs::exists(folder)) return files;
  for (auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    files[fs::relative(entry.path(), folder).string()] = {bytes.size(),
                                                          std::hash<std::string>{}(bytes)};
  }
  return files;
}

// What one peer process used, as wait4 reports it.
struct ChildUsage {
  bool ok = false;
  double cpuSeconds = 0;
  long peakKb = 0;
};

// Runs the peer's commands from a small process forked at the start: a child's peak memory
// counts the memory of the process that started it, so ours would be charged to curl and sed.
class Spawner {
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
    out_ = toChild[1];
    in_ = fromChild[0];
  }
  void Stop() {
    if (pid_ <= 0) return;
    close(out_);
    close(in_);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  // The command (no shell) with its standard output to output when that is not empty.
  ChildUsage Run(const std::vector<std::string>& args, const std::string& output) {
    std::string message = output + '\n';
    for (const std::string& a : args) message += a + '\n';
    const uint32_t size = static_cast<uint32_t>(message.size());
    ChildUsage usage;
    if (write(out_, &size, sizeof size) != sizeof size ||
        write(out_, message.data(), size) != static_cast<ssize_t>(size) ||
        read(in_, &usage, sizeof usage) != sizeof usage)
      return ChildUsage{};
    return usage;
  }

 private:
  static void Serve(int in, int out) {
    for (;;) {
      uint32_t size = 0;
      if (read(in, &size, sizeof size) != sizeof size) return;
      std::string message(size, '\0');
      size_t got = 0;
      while (got < size) {
        ssize_t n = read(in, message.data() + got, size - got);
        if (n <= 0) return;
        got += n;
      }
      std::vector<std::string> parts;
      for (size_t at = 0, end; (end = message.find('\n', at)) != std::string::npos; at = end + 1)
        parts.push_back(message.substr(at, end - at));
      const std::string output = parts.front();
      std::vector<char*> argv;
      for (size_t k = 1; k < parts.size(); ++k) argv.push_back(parts[k].data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      if (!output.empty())
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
      ChildUsage usage;
      pid_t pid = 0;
      if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage used{};
        wait4(pid, &status, 0, &used);
        usage.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        usage.cpuSeconds = used.ru_utime.tv_sec + used.ru_stime.tv_sec +
                           (used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
        usage.peakKb = used.ru_maxrss;
      }
      posix_spawn_file_actions_destroy(&actions);
      if (write(out, &usage, sizeof usage) != sizeof usage) return;
    }
  }

  pid_t pid_ = 0;
  int out_ = -1, in_ = -1;
};

Spawner spawner;

// The sed expression that turns the server's picture addresses into "./img/<n>.jpg"; for UTF-16
// articles every character is followed by its zero byte.
std::string SedExpression(bool utf16) {
  const std::string zero = utf16 ? "\\x00" : "";
  auto spread = [&](const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
      out += c == '.' ? std::string("\\.") : std::string(1, c);
      out += zero;
    }
    return out;
  };
  const std::string host = "http://127.0.0.1:" + std::to_string(server.port) + "/p/";
  std::string replacement;
  for (char c : std::string("./img/")) replacement += std::string(1, c) + zero;
  return "s#" + spread(host) + "\\(\\([0-9]" + zero + "\\)*\\)" + spread(".jpg") + "#" +
         replacement + "\\1" + spread(".jpg") + "#g";
}

struct SideFigures {
  double wallSeconds = 0, cpuSeconds = 0;
  long peakKb = 0;
  int runs = 0;
};
SideFigures ours, peer;

double CpuSeconds(const rusage& usage) {
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::map<std::string, std::pair<size_t, size_t>> oursOutput, peerOutput;

void BM_ArticleResave16Threads(benchmark::State& state) {
  rg_ZhuaiCunWenZhangTuJieMianLei panel;
  panel.showTitleTip = [](const std::u16string&) {};
  WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0);
  WinControlSetText(panel.folderEdit, U(kArticlesFolder.string()));
  ComboSelectIndex(panel.namingBox, 0);  // the pictures' own names, as curl writes them
  ComboSetItems(panel.threadBox, u"16");
  ComboSelectIndex(panel.threadBox, 0);
  panel.CaptureSettings();
  const fs::path output = kArticlesFolder / "转存文章";
  for (auto _ : state) {
    fs::remove_all(output);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    auto start = std::chrono::steady_clock::now();
    panel.RunArticleResave();
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    getrusage(RUSAGE_SELF, &after);
    state.SetIterationTime(elapsed);
    ours.wallSeconds += elapsed;
    ours.cpuSeconds += CpuSeconds(after) - CpuSeconds(before);
    ours.peakKb = after.ru_maxrss;
    ++ours.runs;
    oursOutput = Files(output);
    if (oursOutput.size() != kArticles + kPictures)
      state.SkipWithError("the run did not write every article and picture");
  }
}

void BM_CurlAndSed16(benchmark::State& state) {
  const fs::path folder = kRoot / "peer";
  const fs::path list = kRoot / "curl.cfg";
  {
    std::ofstream out(list);
    for (int i = 0; i < kPictures; ++i)
      out << "url = \"" << server.Url(i) << "\"\noutput = \""
          << (folder / "img" / std::to_string(i)).string() << ".jpg\"\n";
  }
  const std::string plain = SedExpression(false), wide = SedExpression(true);
  for (auto _ : state) {
    fs::remove_all(folder);
    fs::create_directories(folder / "img");
    auto start = std::chrono::steady_clock::now();
    ChildUsage curl = spawner.Run(
        {"/usr/bin/curl", "--silent", "--fail", "-Z", "--parallel-max", "16", "-K", list.string()},
        "");
    bool ok = curl.ok;
    double cpu = curl.cpuSeconds;
    long peakKb = curl.peakKb;
    for (int a = 0; a < kArticles && ok; ++a) {
      ChildUsage sed = spawner.Run({"/usr/bin/sed", "-e", KindOf(a) == Kind::kUtf16 ? wide : plain,
                                    (kArticlesFolder / NameOf(a)).string()},
                                   (folder / NameOf(a)).string());
      ok = sed.ok;
      cpu += sed.cpuSeconds;
      peakKb = std::max(peakKb, sed.peakKb);
    }
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    peer.wallSeconds += elapsed;
    peer.cpuSeconds += cpu;
    peer.peakKb = std::max(peer.peakKb, peakKb);
    ++peer.runs;
    peerOutput = Files(folder);
    if (!ok) state.SkipWithError("curl or sed failed");
  }
}

// Timed by hand: the comparison of the outputs after each iteration is outside the figures.
BENCHMARK(BM_ArticleResave16Threads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_CurlAndSed16)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  // Before Qt starts a thread: one child holds the server only, another starts the peer's
  // processes.
  server.Start();
  spawner.Start();
  if (server.port <= 0) {
    std::fprintf(stderr, "the loopback server did not start\n");
    return 1;
  }
  setenv("LC_ALL", "C", 1);  // sed reads the articles as bytes
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetMessageBoxHandler(
      [](const std::u16string&, int, const std::u16string&, WindowHandle) { return 1; });
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  WriteArticles();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  server.Stop();
  spawner.Stop();
  const bool same = !oursOutput.empty() && oursOutput == peerOutput;
  fs::remove_all(kRoot);
  std::printf("\n%d articles of %d pictures (4 encodings) from loopback, 16 at a time:\n",
              kArticles, kPerArticle);
  auto line = [](const char* name, const SideFigures& f) {
    if (f.runs == 0) return;
    std::printf("  %-34s wall %6.0f ms  cpu %6.0f ms  peak %6ld KB\n", name,
                f.wallSeconds * 1000 / f.runs, f.cpuSeconds * 1000 / f.runs, f.peakKb);
  };
  line("article re-save panel", ours);
  line("curl -Z --parallel-max 16 + sed", peer);
  std::printf("  outputs %s\n", same ? "identical (names, sizes and hashes)" : "DIFFER");
  if (ours.runs && peer.runs)
    std::printf("ratio peer / ours (wall): %.2f (goal: above 1)\n",
                (peer.wallSeconds / peer.runs) / (ours.wallSeconds / ours.runs));
  return same ? 0 : 1;
}
