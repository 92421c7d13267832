// What the UI thread spends while a run drains: a batch run of 8 pictures that each take 2.8 s
// to arrive, on 10 threads, so that the controller queues them all at once and then waits in the
// drain for about 2.8 s. Printed: the drain's wall time and the UI thread's processor time and
// voluntary context switches during the run (getrusage of the thread), beside the same figures of
// a plain Qt event loop that waits as long for the same eight transfers (QEventLoop woken by a
// queued call when the last one ends): the least a thread that must keep dispatching can spend.
#include <httplib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/text.h"
#include "runs/batch_run.h"
#include "support/http_server.h"
#include "support/recorded_reports.h"

namespace {

constexpr int kLines = 8;
constexpr auto kDelay = std::chrono::milliseconds(2800);

struct ThreadUsage {
  double cpuMs = 0;
  long voluntarySwitches = 0;
};

ThreadUsage Now() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return {usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
              usage.ru_stime.tv_usec / 1e3,
          usage.ru_nvcsw};
}

void Print(const char* side, double wallMs, const ThreadUsage& before, const ThreadUsage& after) {
  std::printf("%-28s wall %6.0f ms   UI thread CPU %6.1f ms   voluntary switches %5ld\n", side,
              wallMs, after.cpuMs - before.cpuMs,
              after.voluntarySwitches - before.voluntarySwitches);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  LoopbackServer server;
  server.server().Get(
      R"(/slow/(\d+)\.png)", [](const httplib::Request& req, httplib::Response& res) {
        std::this_thread::sleep_for(kDelay);
        res.set_content(std::string("\x89PNG\r\n\x1a\n\0", 9) + req.path, "image/png");
      });
  server.start();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("run_drain_" + std::to_string(getpid()));

  // Ours: the batch run's whole run, almost all of it in the drain.
  {
    LiveSettings<BatchSettings> settings;
    settings.Update([&](BatchSettings& s) {
      s.saveDirectory = Utf8ToText((dir / "ours").string());
      s.threadText = u"10";
      s.subfolderTemplate = u"file";
    });
    RecordedReports reports;
    BatchRun run(settings, reports, nullptr);
    std::u16string text;
    for (int i = 0; i < kLines; ++i)
      text += Utf8ToText(server.url("/slow/" + std::to_string(i) + ".png")) + u"\r\n";
    const ThreadUsage before = Now();
    const auto start = std::chrono::steady_clock::now();
    run.Run(text, false);
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    Print("batch run (RunFrame drain)", wall, before, Now());
    int saved = 0;
    for (const auto& row : reports.Rows()) saved += row.state == kRowDone;
    if (saved != kLines) std::printf("  only %d of %d saved\n", saved, kLines);
  }

  // The peer: a Qt event loop that only waits for the same transfers.
  {
    std::atomic<int> left{kLines};
    QEventLoop loop;
    std::vector<std::thread> threads;
    const ThreadUsage before = Now();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLines; ++i)
      threads.emplace_back([&, i] {
        httplib::Client client("127.0.0.1", server.port());
        (void)client.Get("/slow/" + std::to_string(i) + ".png");
        if (--left == 0) QMetaObject::invokeMethod(&loop, [&] { loop.quit(); });
      });
    loop.exec();
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    Print("Qt event loop, waiting only", wall, before, Now());
    for (std::thread& t : threads) t.join();
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
