// A whole keyword run against curl in the same run: the keyword panel collects 1,500 pictures
// (50 search pages of 30 results, 10-200 KB each) from loopback servers with 16 threads, beside
// one curl process (-Z --parallel-max 16, started without a shell) fetching the same 1,500
// picture addresses to files. Both sides' files are checked: exactly the 1,500 pictures, byte for
// byte. The panel's time includes its 50 search requests; curl fetches only the
// pictures.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "app/keyword_panel.h"
#include "controls/combo_box.h"
#include "platform/desktop.h"
#include "platform/text.h"
#include "support/http_server.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 50;
constexpr int kPerPage = 30;
constexpr int kPictures = kPages * kPerPage;

size_t PictureSize(int i) { return (10 + (i * 7919) % 191) * 1024; }

std::string Picture(int i) {
  std::string bytes(PictureSize(i), '\0');
  bytes.replace(0, 5, std::string("\xFF\xD8\xFF\xE0\0", 5));
  for (size_t k = 5; k < bytes.size(); k += 64) bytes[k] = static_cast<char>(i * 31 + k);
  std::string tag = std::to_string(i);
  bytes.replace(6, tag.size(), tag);
  return bytes;
}

class Servers {
 public:
  Servers() {
    server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server_.set_keep_alive_max_count(1000000);
    server_.set_keep_alive_timeout(1);
    server_.set_tcp_nodelay(true);
    for (int i = 0; i < kPictures; ++i) pictures_.push_back(Picture(i));
    // The search pages are made once, as a real service's cache would serve them: the test
    // server's own compression at its highest level would cost more than our whole request.
    // "charset" in the type keeps the test server from compressing the page on every request.
    server_.Get("/j", [this](const httplib::Request& req, httplib::Response& res) {
      size_t page = std::stoul(req.get_param_value("sn")) / kPerPage;
      res.set_content(page < pages_.size() ? pages_[page] : "{\"total\":1500,\"list\":[]}",
                      "application/json; charset=utf-8");
    });
    server_.Get(R"(/p/(\d+)\.jpg)", [this](const httplib::Request& req, httplib::Response& res) {
      res.set_content(pictures_.at(std::stoi(req.matches[1])), "image/jpeg");
    });
    port_ = StartLoopbackServer(server_, thread_);
    // The pages hold the pictures' addresses, which need the port; no request has come yet.
    for (int first = 0; first < kPictures; first += kPerPage) {
      std::string json = "{\"total\":1500,\"list\":[";
      for (int i = first; i < first + kPerPage && i < kPictures; ++i) {
        if (i > first) json += ",";
        json += "{\"title\":\"t" + std::to_string(i) +
                "\",\"width\":\"800\",\"height\":\"600\",\"imgsize\":\"1\",\"imgtype\":\"jpg\","
                "\"img\":\"" +
                Url(i) + "\"}";
      }
      pages_.push_back(json + "]}");
    }
  }
  ~Servers() {
    server_.stop();
    thread_.join();
  }
  std::string Host() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Url(int i) const { return Host() + "/p/" + std::to_string(i) + ".jpg"; }
  size_t TotalBytes() const {
    size_t total = 0;
    for (const std::string& p : pictures_) total += p.size();
    return total;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::vector<std::string> pictures_;
  std::vector<std::string> pages_;
};

Servers& TheServers() {
  static Servers servers;
  return servers;
}

const fs::path kRoot = fs::temp_directory_path() / "bench_keyword_run";
double oursSeconds = 0, curlSeconds = 0;

// The contents of the files under a folder, sorted: both sides must hold exactly the pictures.
std::vector<std::string> Contents(const fs::path& folder) {
  std::vector<std::string> contents;
  for (auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::sort(contents.begin(), contents.end());
  return contents;
}

const std::vector<std::string>& ExpectedContents() {
  static const std::vector<std::string> expected = [] {
    std::vector<std::string> pictures;
    for (int i = 0; i < kPictures; ++i) pictures.push_back(Picture(i));
    std::sort(pictures.begin(), pictures.end());
    return pictures;
  }();
  return expected;
}

bool RunCurl(const fs::path& list) {
  std::vector<std::string> args = {"/usr/bin/curl",  "--silent", "--fail", "-Z",
                                   "--parallel-max", "16",       "-K",     list.string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_KeywordRun16Threads(benchmark::State& state) {
  rg_GuanJianCiCaiJiJieMianLei panel;
  panel.showTitleTip = [](const std::u16string&) {};
  WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0);
  panel.SetSearchHost(U(TheServers().Host()));
  const fs::path folder = kRoot / "ours";
  WinControlSetText(panel.saveDirectoryEdit, U(folder.string()));
  WinControlSetText(panel.keywordEdit, u"k");
  ComboSetItems(panel.threadBox, u"16");
  ComboSelectIndex(panel.threadBox, 0);
  panel.CaptureSettings();
  double seconds = 0;
  for (auto _ : state) {
    fs::remove_all(folder);
    auto start = std::chrono::steady_clock::now();
    panel.RunKeywordCollection();
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    if (Contents(folder) != ExpectedContents())
      state.SkipWithError("the run did not save every picture as served");
  }
  oursSeconds = seconds / state.iterations();
}

void BM_CurlParallel16(benchmark::State& state) {
  const fs::path folder = kRoot / "curl";
  const fs::path list = kRoot / "curl.cfg";
  {
    std::ofstream out(list);
    for (int i = 0; i < kPictures; ++i)
      out << "url = \"" << TheServers().Url(i) << "\"\noutput = \""
          << (folder / std::to_string(i)).string() << ".jpg\"\n";
  }
  double seconds = 0;
  for (auto _ : state) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    auto start = std::chrono::steady_clock::now();
    bool ok = RunCurl(list);
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    if (!ok || Contents(folder) != ExpectedContents()) state.SkipWithError("curl failed");
  }
  curlSeconds = seconds / state.iterations();
}

// Timed by hand: the checks of the files after each iteration are outside the figures.
BENCHMARK(BM_KeywordRun16Threads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_CurlParallel16)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetMessageBoxHandler(
      [](const std::u16string&, int, const std::u16string&, WindowHandle) { return 1; });
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TheServers();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(kRoot);
  std::printf(
      "\n%d pictures (%zu bytes) from loopback, 16 at a time, every file checked byte for byte:\n",
      kPictures, TheServers().TotalBytes());
  std::printf("  keyword run, 50 search pages included: %.0f ms\n", oursSeconds * 1000);
  std::printf("  curl -Z --parallel-max 16, pictures only: %.0f ms\n", curlSeconds * 1000);
  if (oursSeconds > 0 && curlSeconds > 0)
    std::printf("ratio curl / keyword run: %.2f (goal: at least 1)\n", curlSeconds / oursSeconds);
  return 0;
}
