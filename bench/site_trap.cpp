// A whole-site crawl of a crawler trap: every page of the loopback site links 200 pages that no
// other page links, to depth 9, so the crawl never runs out of new pages. The run crawls for the
// given seconds (`--seconds=N` or a bare N; default 60), then a stop is asked. Every 30 s and at
// the end it prints the pages read, the process's anonymous memory (RssAnon: the heap and every
// private mapping; the crawl's temporary files mapped shared are not in it) now and at its peak
// (sampled every 50 ms), the resident file pages (RssFile) and the kernel's peak of all resident
// memory (VmHWM, file pages included); at the end also how long the stop took to end the run. The
// goal: the peak anonymous memory stays within 128 MiB of the idle program's however long the
// crawl runs, and the stop is as fast as on a small site.
#include <httplib.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/text.h"
#include "runs/site_run.h"
#include "support/http_server.h"
#include "support/recorded_reports.h"

namespace {

constexpr int kFanOut = 200;

// Kibibytes of one line of /proc/self/status ("RssAnon", "VmHWM" ...); -1 when unread.
long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
      return std::atol(line.c_str() + length + 1);
  return -1;
}

double MiB(long kib) { return kib / 1024.0; }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int seconds = 60;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
      seconds = std::atoi(argv[i] + 10);
    } else if (argv[i][0] >= '0' && argv[i][0] <= '9') {
      seconds = std::atoi(argv[i]);
    } else {
      std::fprintf(stderr, "usage: %s [--seconds=N]\n", argv[0]);
      return 2;
    }
  }
  std::atomic<long> pages{0};
  LoopbackServer server;
  server.server().Get(
      R"(/t/(\d+)\.html)", [&](const httplib::Request& req, httplib::Response& res) {
        ++pages;
        const unsigned long long n = std::stoull(req.matches[1]);
        std::string body = "<html><body>";
        for (int k = 0; k < kFanOut; ++k)
          body += "<a href=\"/t/" + std::to_string(n * kFanOut + k + 1) + ".html\">p</a>\n";
        body += "</body></html>";
        res.set_content(body, "text/html; charset=utf-8");
      });
  server.start();

  // The idle program: the application, the server and its threads, before any crawl.
  const long idleAnon = StatusKiB("RssAnon");
  std::atomic<long> peakAnon{idleAnon};
  std::mutex sampleLock;
  std::condition_variable sampleWake;
  bool sampling = true;
  const auto began = std::chrono::steady_clock::now();
  std::thread sampler([&] {
    std::unique_lock<std::mutex> guard(sampleLock);
    auto nextLine = began + std::chrono::seconds(30);
    while (!sampleWake.wait_for(guard, std::chrono::milliseconds(50), [&] { return !sampling; })) {
      const long anon = StatusKiB("RssAnon");
      if (anon > peakAnon.load()) peakAnon = anon;
      if (std::chrono::steady_clock::now() >= nextLine) {
        std::printf(
            "  %3lld s: %ld pages read, anonymous %.1f MiB (peak %.1f), file pages %.1f "
            "MiB, VmHWM %.1f MiB\n",
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::seconds>(nextLine - began).count()),
            pages.load(), MiB(anon), MiB(peakAnon.load()), MiB(StatusKiB("RssFile")),
            MiB(StatusKiB("VmHWM")));
        std::fflush(stdout);
        nextLine += std::chrono::seconds(30);
      }
    }
  });

  LiveSettings<SiteSettings> settings;
  settings.Update([&](SiteSettings& s) {
    s.addresses = Utf8ToText(server.url("/t/0.html"));
    s.depthIndex = 8;  // 9 layers
    s.threadText = u"10";
    s.saveDirectory = u"/tmp/site_trap_pictures";
  });
  RecordedReports reports;
  SiteCollectionRun run(settings, reports);
  std::chrono::steady_clock::time_point stopAsked;
  QTimer::singleShot(seconds * 1000, [&] {
    stopAsked = std::chrono::steady_clock::now();
    run.Frame().RequestStop();
  });
  run.Run();
  const double stopMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stopAsked)
          .count();
  {
    std::lock_guard<std::mutex> guard(sampleLock);
    sampling = false;
  }
  sampleWake.notify_all();
  sampler.join();
  const long endAnon = StatusKiB("RssAnon");
  if (endAnon > peakAnon.load()) peakAnon = endAnon;
  std::printf(
      "crawler trap, fan-out %d, %d s: %ld pages read; anonymous memory idle %.1f MiB, "
      "peak %.1f MiB (+%.1f), at the end %.1f MiB; VmHWM %.1f MiB; stop took %.0f ms\n",
      kFanOut, seconds, pages.load(), MiB(idleAnon), MiB(peakAnon.load()),
      MiB(peakAnon.load() - idleAnon), MiB(endAnon), MiB(StatusKiB("VmHWM")), stopMs);
  return 0;
}
