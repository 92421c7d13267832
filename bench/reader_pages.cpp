// Pages per second through the page-source reader beside the plain page fetch, on a loopback site
// served by a child process. Sides:
// - plain: the whole-site panel's plain page read (FetchSitePage without a browser wait);
// - reader, warm: the same pages through one running reader process, each visit accepted as soon
//   as a reading holds the page's own closing marker (the crawl's own command waits its whole
//   wait on every page, which would measure only the wait);
// - reader, cold: one page through a reader started for it (process start, engine start, page);
// - the crawl's command ("等待2秒", a keyword no page holds) on a page whose script inserts a picture
//   300 ms after load: how many results hold the picture, warm and from a cold start, and how long
//   a visit takes beyond its two seconds.
// Printed for each: pages per second (or seconds per page), the tool side's CPU time, and the
// reader's: CPU time and peak memory of the reader process and of every engine process under it
// (each process's own peak, summed), read from /proc before the reader is closed.
// Usage: bench_reader_pages [--pages=N] [--rounds=N] [--program=PATH]
// (--program: another build of the program to start as the reader, to compare builds.)
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runs/site_crawl.h"
#include "platform/core/runtime.h"
#include "platform/core/text.h"
#include "reader/message_channel.h"
#include "reader/reader_client.h"
#include "reader/reader_protocol.h"
#include "side_usage.h"
#include "support/http_server.h"

extern char** environ;

namespace {

const char kScriptPage[] = R"(<!doctype html><html><head><title>s</title></head><body><p>s</p>
<script>
window.addEventListener('load', function () {
  setTimeout(function () {
    var img = document.createElement('img');
    img.src = '/late-picture.png';
    document.body.appendChild(img);
  }, 300);
});
</script></body></html>)";

// A page of a plain site: a title, some text, ten pictures, ten links and a closing marker.
std::string SitePage(int n) {
  std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>page " +
                     std::to_string(n) + "</title></head><body>\n";
  for (int k = 0; k < 10; ++k) {
    html += "<p>paragraph " + std::to_string(k) + " of page " + std::to_string(n) + "</p>\n";
    html += "<img src=\"/i/" + std::to_string(n * 10 + k) + ".png\">\n";
    html += "<a href=\"/p/" + std::to_string((n * 7 + k) % 1000) + ".html\">link</a>\n";
  }
  return html + "<p>end-of-page-" + std::to_string(n) + "</p></body></html>\n";
}

struct SiteServer {
  pid_t pid = 0;
  int port = 0;
};

// Served by a child process made before any thread, so that its work is not the tool side's.
SiteServer StartSiteServer() {
  int fds[2];
  if (pipe(fds) != 0) return {};
  SiteServer served;
  served.pid = fork();
  if (served.pid == 0) {
    close(fds[0]);
    httplib::Server server;
    server.Get(R"(/p/(\d+)\.html)", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(SitePage(std::stoi(req.matches[1])), "text/html; charset=utf-8");
    });
    server.Get("/script.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kScriptPage, "text/html; charset=utf-8");
    });
    // Pictures answer empty: the pages are what is measured.
    server.Get(R"(/.*\.png)", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("", "image/png");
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

SiteServer site;

std::u16string Address(const std::string& path) {
  return Utf8ToText("http://127.0.0.1:" + std::to_string(site.port) + path);
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The reader processes this run started; the last one is the live one.
std::vector<pid_t> readers;
std::string program = PC_PROGRAM_PATH;

void StartReader(const std::vector<std::u16string>& args, const std::u16string&) {
  std::vector<std::string> strings = {program};
  for (const auto& a : args) strings.push_back(TextToUtf8(a));
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
    readers.push_back(pid);
  posix_spawn_file_actions_destroy(&actions);
}

// CPU seconds (its own and its reaped children's) and peak resident KiB of one process.
struct ProcessUsage {
  double cpu = 0;
  long peakKiB = 0;
};

ProcessUsage UsageOf(pid_t pid) {
  ProcessUsage usage;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return usage;
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> f((std::istream_iterator<std::string>(fields)),
                             std::istream_iterator<std::string>());
  // After the name: state(0) ppid(1) ... utime(11) stime(12) cutime(13) cstime(14).
  if (f.size() > 14) {
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    usage.cpu = (std::stod(f[11]) + std::stod(f[12]) + std::stod(f[13]) + std::stod(f[14])) / tick;
  }
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) usage.peakKiB = std::atol(line.c_str() + 6);
  return usage;
}

pid_t ParentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string state;
  pid_t parent = 0;
  fields >> state >> parent;
  return parent;
}

// The reader and every process under it (the engine's helpers), summed.
struct TreeUsage {
  double cpu = 0;
  long peakKiB = 0;
  int processes = 0;
};

TreeUsage UsageOfTree(pid_t root) {
  std::map<pid_t, pid_t> parents;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      const pid_t pid = std::atoi(entry->d_name);
      if (pid > 0) parents[pid] = ParentOf(pid);
    }
    closedir(proc);
  }
  TreeUsage tree;
  std::vector<pid_t> todo = {root};
  while (!todo.empty()) {
    const pid_t pid = todo.back();
    todo.pop_back();
    const ProcessUsage usage = UsageOf(pid);
    tree.cpu += usage.cpu;
    tree.peakKiB += usage.peakKiB;
    ++tree.processes;
    for (const auto& [child, parent] : parents)
      if (parent == pid) todo.push_back(child);
  }
  return tree;
}

// Closes the live reader (code 5) and reaps it.
void CloseReader() {
  if (ReaderWindowHandle() != 0) (void)PostProcessMessage(ReaderWindowHandle(), kReaderClose, 0);
  for (pid_t pid : readers) {
    for (int i = 0; i < 400; ++i) {
      PumpMessages();
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = 0;
        break;
      }
      usleep(25000);
    }
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  readers.clear();
  ResetBrowserReaderClient();
}

std::u16string ThroughReader(const std::u16string& address, double wait,
                             const std::u16string& acceptAtOnce) {
  return FetchPageViaBrowserReader(address, wait, kNeverPresentKeyword, u"", u"", u"", u"",
                                   acceptAtOnce, u"", u"", u"");
}

bool HasMarker(const std::u16string& page, int n) {
  return page.find(Utf8ToText("end-of-page-" + std::to_string(n))) != std::u16string::npos;
}

void PrintReader(const TreeUsage& tree) {
  std::printf("    reader: cpu %7.0f ms   peak %7.1f MiB (%d processes, each one's peak summed)\n",
              tree.cpu * 1e3, tree.peakKiB / 1024.0, tree.processes);
}

int Option(int argc, char** argv, const char* name, int fallback) {
  const std::string prefix = std::string("--") + name + "=";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0)
      return std::max(1, std::atoi(argv[i] + prefix.size()));
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int pages = Option(argc, argv, "pages", 50);
  const int rounds = Option(argc, argv, "rounds", 5);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--program=", 10) == 0) program = argv[i] + 10;
  site = StartSiteServer();
  if (site.port <= 0) {
    std::fprintf(stderr, "the site server did not start\n");
    return 1;
  }
  // The reader runs without a display and, as the tests run it, without the engine's sandbox.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
  int status = 0;
  {
    QCoreApplication app(argc, argv);
    ReaderClientHooks hooks = RealReaderClientHooks();
    hooks.startReader = StartReader;
    SetReaderClientHooks(hooks);
    InstallBrowserReaderClient();

    // Plain: the panel's own page read.
    {
      int good = 0;
      const double cpu0 = ProcessCpuSeconds();
      const double t0 = Now();
      for (int n = 0; n < pages; ++n)
        good += HasMarker(FetchSitePage(Address("/p/" + std::to_string(n) + ".html"), {}, nullptr),
                          n);
      const double wall = Now() - t0;
      std::printf("plain page read, %d pages: %7.1f pages/s   tool cpu %7.0f ms   (%d of %d read)\n",
                  pages, pages / wall, (ProcessCpuSeconds() - cpu0) * 1e3, good, pages);
    }

    // Cold: a reader started for one page, each round.
    {
      std::vector<double> seconds;
      TreeUsage last;
      int good = 0;
      for (int r = 0; r < rounds; ++r) {
        CloseReader();
        const double t0 = Now();
        const int n = 1000 + r;
        const std::u16string page =
            ThroughReader(Address("/p/" + std::to_string(n) + ".html"), 60,
                          Utf8ToText("end-of-page-" + std::to_string(n)));
        seconds.push_back(Now() - t0);
        good += HasMarker(page, n);
        if (!readers.empty()) last = UsageOfTree(readers.back());
      }
      std::sort(seconds.begin(), seconds.end());
      std::printf(
          "reader, cold start + first page: min %.2f s, median %.2f s, max %.2f s   (%d of %d "
          "read)\n",
          seconds.front(), seconds[seconds.size() / 2], seconds.back(), good, rounds);
      PrintReader(last);
    }

    // Warm: one reader, page after page.
    {
      CloseReader();
      (void)ThroughReader(Address("/p/0.html"), 60, u"end-of-page-0");
      const TreeUsage before = readers.empty() ? TreeUsage{} : UsageOfTree(readers.back());
      int good = 0;
      const double cpu0 = ProcessCpuSeconds();
      const double t0 = Now();
      for (int n = 0; n < pages; ++n) {
        const std::u16string page = ThroughReader(Address("/p/" + std::to_string(n) + ".html"),
                                                  60, Utf8ToText("end-of-page-" + std::to_string(n)));
        good += HasMarker(page, n);
      }
      const double wall = Now() - t0;
      const double toolCpu = ProcessCpuSeconds() - cpu0;
      TreeUsage after = readers.empty() ? TreeUsage{} : UsageOfTree(readers.back());
      after.cpu -= before.cpu;
      std::printf("reader, warm, %d pages:   %7.1f pages/s   tool cpu %7.0f ms   (%d of %d read)\n",
                  pages, pages / wall, toolCpu * 1e3, good, pages);
      PrintReader(after);
    }

    // The crawl's command on the script page: warm visits, then visits that each start a reader.
    {
      const std::u16string address = Address("/script.html");
      auto found = [](const std::u16string& page) {
        return page.find(u"/late-picture.png\">") != std::u16string::npos;
      };
      int warmFound = 0;
      double beyond = 0;
      for (int r = 0; r < rounds; ++r) {
        const double t0 = Now();
        warmFound += found(ThroughReader(address, 2, u""));
        beyond = std::max(beyond, Now() - t0 - 2);
      }
      int coldFound = 0;
      for (int r = 0; r < rounds; ++r) {
        CloseReader();
        coldFound += found(ThroughReader(address, 2, u""));
      }
      std::printf(
          "crawl's command (等待2秒) on the script page: picture found warm %d of %d (a visit at "
          "most %.2f s beyond its wait), from a cold start %d of %d\n",
          warmFound, rounds, beyond, coldFound, rounds);
    }
    CloseReader();
  }
  kill(site.pid, SIGTERM);
  waitpid(site.pid, nullptr, 0);
  return status;
}
