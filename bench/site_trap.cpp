// A whole-site crawl of a crawler trap: every page of the loopback site links 200 pages that no
// other page links, to depth 9, so the crawl never runs out of new pages. The run crawls for the
// given seconds (default 60), then a stop is asked. Printed: pages read, addresses seen, the
// process's peak resident memory (VmHWM) and how long the stop took to end the run. The goal is a
// peak under 512 MiB whatever the depth and fan-out, and a stop as fast as on a small site.
#include <httplib.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/core/text.h"
#include "runs/site_run.h"
#include "support/http_server.h"
#include "support/recorded_reports.h"

namespace {

constexpr int kFanOut = 200;

long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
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
  std::printf("crawler trap, fan-out %d, %d s: %ld pages read, peak %.1f MiB, stop took %.0f ms\n",
              kFanOut, seconds, pages.load(), PeakResidentKiB() / 1024.0, stopMs);
  return 0;
}
