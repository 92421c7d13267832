/*
 * Helpers for pumping pending Qt events and testing for the application's thread, plus a 15-bit
 * pseudo-random generator with per-thread state and a process-wide flag that records whether
 * seeding was done.
 */
#include "platform/runtime.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>

void PumpMessages() {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application, or off its thread, nothing is pumped.
  if (!app || QThread::currentThread() != app->thread()) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool IsUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

namespace {
// The C runtime's linear congruential generator: same constants, same 15-bit draws.
thread_local uint32_t randState = 1;
std::atomic<bool> seededOnce{false};
}  // namespace

int Rand15() {
  randState = randState * 214013u + 2531011u;
  // Bits 16 to 30 of the state, so each draw lies in 0..32767.
  return static_cast<int>((randState >> 16) & 0x7FFF);
}

void SeedRand15(unsigned seed) { randState = seed; }

bool RandomSeededOnce() { return seededOnce.load(); }

void MarkRandomSeeded() { seededOnce.store(true); }
