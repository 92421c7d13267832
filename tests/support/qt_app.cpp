/*
 * Holds one optional factory for the shared application object and creates that object on first
 * call, using a plain QCoreApplication when no factory has been set.
 */
#include "support/qt_app.h"

#include <QCoreApplication>

namespace {
std::function<QCoreApplication*(int&, char**)>& Factory() {
  static std::function<QCoreApplication*(int&, char**)> factory;
  return factory;
}
}  // namespace

void SetQtAppFactory(std::function<QCoreApplication*(int& argc, char** argv)> factory) {
  Factory() = std::move(factory);
}

QCoreApplication* EnsureQtApp() {
  if (QCoreApplication* app = QCoreApplication::instance()) return app;
  // Static, because the application keeps using argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app =
      Factory() ? Factory()(argc, argv) : new QCoreApplication(argc, argv);
  return app;
}
