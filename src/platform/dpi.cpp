#include "platform/dpi.h"

#include <QGuiApplication>
#include <QScreen>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace {
std::atomic<double> fixedFactor{0};
std::atomic<double> testFactor{0};

QScreen* PrimaryScreen() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
  return QGuiApplication::primaryScreen();
}
}  // namespace

void PrepareHighDpiEnvironment() { setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1); }

int ScreenLogicalDpiY() {
  QScreen* screen = PrimaryScreen();
  if (!screen) return 96;
  int dpi = static_cast<int>(std::lround(screen->logicalDotsPerInchY()));
  return dpi > 0 ? dpi : 96;
}

double DpiScaleFactor() {
  double forced = testFactor.load();
  if (forced > 0) return forced;
  double factor = fixedFactor.load();
  if (factor > 0) return factor;
  // Before the application object exists the factor is 1 and not yet fixed.
  if (!PrimaryScreen()) return 1.0;
  factor = ScreenLogicalDpiY() / 96.0;
  if (factor < 1) factor = 1;
  double expected = 0;
  fixedFactor.compare_exchange_strong(expected, factor);
  return fixedFactor.load();
}

void SetDpiScaleFactorForTesting(double factor) { testFactor.store(factor > 0 ? factor : 0); }
