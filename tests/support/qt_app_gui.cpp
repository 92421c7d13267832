// Makes the tests' application object a QApplication with the desktop services installed; linked
// only into the test programs of the window layer.
#include <QApplication>
#include <cstdlib>

#include "platform/desktop_gui.h"
#include "support/qt_app.h"

namespace {
[[maybe_unused]] const bool registered = [] {
  SetQtAppFactory([](int& argc, char** argv) -> QCoreApplication* {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    auto* app = new QApplication(argc, argv);
    InstallDesktopServices();
    return app;
  });
  return true;
}();
}  // namespace
