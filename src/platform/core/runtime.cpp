#include "platform/core/runtime.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <utility>

namespace {
// When the UI thread last began dispatching; only that thread reads or writes it.
std::chrono::steady_clock::time_point lastPump;
}  // namespace

void PumpMessages() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return;
  lastPump = std::chrono::steady_clock::now();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void PumpMessagesIfDue(int intervalMs) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return;
  if (std::chrono::steady_clock::now() - lastPump < std::chrono::milliseconds(intervalMs)) return;
  PumpMessages();
}

int MillisecondsUntilPumpDue(int intervalMs) {
  if (!IsUiThread()) return intervalMs;
  const auto due = lastPump + std::chrono::milliseconds(intervalMs);
  const auto now = std::chrono::steady_clock::now();
  if (now >= due) return 0;
  // Rounded up, so that a wait of this length ends with the pump due.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
}

bool IsUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

namespace {
// The C runtime's linear congruential generator: same constants, same 15-bit draws.
thread_local uint32_t randState = 1;
thread_local bool threadSeeded = false;
std::atomic<bool> seededOnce{false};
}  // namespace

int Rand15() {
  randState = randState * 214013u + 2531011u;
  return static_cast<int>((randState >> 16) & 0x7FFF);
}

void SeedRand15(unsigned seed) {
  randState = seed;
  threadSeeded = true;
}

bool ThreadRandomSeeded() { return threadSeeded; }

bool RandomSeededOnce() { return seededOnce.load(); }

void MarkRandomSeeded() { seededOnce.store(true); }

int RandomInRange(int low, int high) {
  static std::atomic<bool> rangeSeeded{false};
  if (!threadSeeded && !rangeSeeded.exchange(true)) {
    SeedRand15(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count() /
                                     1000000));
  }
  if (low > high) std::swap(low, high);
  const int64_t span = static_cast<int64_t>(high) - low + 1;
  // R = (r1 << 16) | r2 of two successive draws, as the system's formulas define it.
  const int64_t r1 = Rand15();
  const int64_t r = (r1 << 16) | Rand15();
  return static_cast<int>(low + r % span);
}
