/*
 * Computes the single layout scale factor and the font DPI from the primary screen's logical DPI.
 * The state lives in process-wide atomics so any thread can read it. The chosen factor is fixed by
 * compare-exchange the first time it is asked for after a QGuiApplication exists. A testing
 * override takes precedence over it, and DpiScaleFactor applies the limit. ScreenLogicalDpiY
 * lowers the DPI by the same ratio so fonts follow the limited layout. PrepareHighDpiEnvironment
 * must run before the application object is built, because it edits the environment Qt reads at
 * startup.
 */
#include "platform/dpi.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace {
// 0 means not yet fixed.
std::atomic<double> fixedFactor{0};
// 0 means no testing override.
std::atomic<double> testFactor{0};
// 0 means no limit.
std::atomic<double> factorLimit{0};
// QT_SCALE_FACTOR as it was before PrepareHighDpiEnvironment took it over; 1 without one.
std::atomic<double> takenOverScale{1};

QScreen* PrimaryScreen() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
  return QGuiApplication::primaryScreen();
}

// The screen's logical DPI times a taken-over scale, without the limit.
double ChosenDpi() {
  QScreen* screen = PrimaryScreen();
  double dpi = screen ? screen->logicalDotsPerInchY() : 96;
  // A screen that reports 0 or a negative DPI is treated as 96.
  if (dpi <= 0) dpi = 96;
  return dpi * takenOverScale.load();
}
}  // namespace

void PrepareHighDpiEnvironment() {
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  if (const char* scale = std::getenv("QT_SCALE_FACTOR")) {
    char* end = nullptr;
    double value = std::strtod(scale, &end);
    // Only a positive finite number is kept, so "abc" or "0" leave 1; the variable is removed
    // either way.
    if (end != scale && std::isfinite(value) && value > 0) takenOverScale.store(value);
    unsetenv("QT_SCALE_FACTOR");
  }
}

double ChosenDpiScaleFactor() {
  double forced = testFactor.load();
  if (forced > 0) return forced;
  double factor = fixedFactor.load();
  if (factor > 0) return factor;
  // Before the application object exists the factor is 1 and not yet fixed.
  if (!PrimaryScreen()) return 1.0;
  // The DPI is rounded before dividing: 144 DPI gives 1.5, 120 DPI with a taken-over scale of 2
  // gives 240/96 = 2.5, and 72 DPI gives 1 because of the floor.
  factor = std::max(1.0, std::lround(ChosenDpi()) / 96.0);
  double expected = 0;
  // If another thread fixed a factor first, the exchange fails and its value is returned, so every
  // caller sees one factor.
  fixedFactor.compare_exchange_strong(expected, factor);
  return fixedFactor.load();
}

double DpiScaleFactor() {
  double chosen = ChosenDpiScaleFactor();
  double limit = factorLimit.load();
  // A limit below 1 still yields 1; a chosen 2.5 with a limit of 1.75 gives 1.75.
  return limit > 0 ? std::max(1.0, std::min(chosen, limit)) : chosen;
}

int ScreenLogicalDpiY() {
  double dpi = std::lround(ChosenDpi());
  double chosen = ChosenDpiScaleFactor();
  double factor = DpiScaleFactor();
  // 240 DPI with a chosen 2.5 and a limited 1.75 gives 240 × 1.75 / 2.5 = 168.
  if (factor < chosen) dpi = dpi * factor / chosen;
  int rounded = static_cast<int>(std::lround(dpi));
  return rounded > 0 ? rounded : 96;
}

void LimitDpiScaleFactor(double largest) {
  factorLimit.store(std::isfinite(largest) && largest > 0 ? largest : 0);
}

// Zero or a negative value clears the override.
void SetDpiScaleFactorForTesting(double factor) { testFactor.store(factor > 0 ? factor : 0); }
