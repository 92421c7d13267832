// The entry of the process. Without arguments it is the tool (the main window); with the first
// argument "llqddm" it is the page-source reader started by the tool; any other first argument
// starts nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "platform/dynamic_call.h"
#include "reader/reader_window.h"

class QTimer;

// A failure with a code, reported by the start method's catch-all.
class RuntimeException : public std::runtime_error {
 public:
  RuntimeException(int code, const std::u16string& description);
  int Code() const { return code_; }
  const std::u16string& Description() const { return description_; }

 private:
  int code_;
  std::u16string description_;
};

// One row of the table of dynamically bound functions: the library (empty: the one of the row
// before) and the function's name.
struct DynamicImport {
  std::u16string library;
  std::u16string function;
};

// On a screen too small for the main window's design at the chosen factor, everything is laid
// out at the largest factor that fits (LimitDpiScaleFactor) rather than cut off; the limit lasts
// as long as this object.
class ScreenFactorLimit {
 public:
  ScreenFactorLimit();
  ~ScreenFactorLimit();
  ScreenFactorLimit(const ScreenFactorLimit&) = delete;
  ScreenFactorLimit& operator=(const ScreenFactorLimit&) = delete;
};

// The start-up object: owns the top-level windows of both roles.
class rg_startup_class {
 public:
  rg_startup_class();
  ~rg_startup_class();
  rg_startup_class(const rg_startup_class&) = delete;
  rg_startup_class& operator=(const rg_startup_class&) = delete;

  // First, so that every window and control below is built at the limited factor.
  ScreenFactorLimit factorLimit;
  // The reader role's window: built only in that role (it brings up the browser engine).
  std::unique_ptr<rg_LiuLanQiDouDaiMaZhuChuangKou> readerWindow;
  rg_ZhuChuangKouLei mainWindow;

  // Libraries loaded by BindDynamicImports, freed when the object goes.
  std::vector<rg_class_DongTaiDiaoYongDLL> loadedLibraries;
  // The bound functions' addresses, one per row of the table.
  std::vector<intptr_t> importSlots;
  // Runs once a termination signal came, until the process ends (CloseOnTerminationSignal); last,
  // so that it stops before the windows go.
  std::unique_ptr<QTimer> endingSweep;
};

// The functions the system calls through the table. The platform layer calls its libraries
// directly, so the program's own table is empty here; the mechanism stays for tables given.
const std::vector<DynamicImport>& ProgramDynamicImports();

// Binds every row: a library is tried as the program's directory + name (a path is used as it
// is), then the name's last component in the program's directory, then the name through the
// system's search. 1 when all rows are bound; throws RuntimeException(-1, message) otherwise.
int BindDynamicImports(rg_startup_class& app, const std::vector<DynamicImport>& table);

// Leading characters up to U+0020 skipped, an optional sign, decimal digits up to the first other
// character, saturating at the 64-bit limits; no digits give 0.
int64_t TextToInt64Saturating(const std::u16string& text);

// The usage notes shown by the banner.
std::u16string BuildUsageNotes(const std::u16string& makerSite);

// The reader role: creates the page-source reader's window as the application's main window.
// False when the window could not be created.
[[nodiscard]] bool StartReaderRole(rg_startup_class& app);

// The start method: args without the program path. 1 after the steps, whether or not a window
// was created. The tool role loads configFile (empty: the program directory's "软件配置.ini").
int StartApplication(rg_startup_class& app, const std::vector<std::u16string>& args,
                     const std::u16string& configFile = {});
// Runs the start method under the catch-all: a failure that escapes it is shown in a box
// captioned "运行时异常" and gives -1, after which the process ends with that code.
int RunStartMethod(const std::function<int()>& startMethod);

// SIGTERM or SIGINT: every open modal box is closed as by its close box, then the main window
// as by its close box (settings saved, runs stopped and drained first), and the message loops
// end: the quit closes every other window as by its close box, such as the boxes that run their
// own loop, and an input box gives up an edited text without its question. Boxes that open
// while the loops unwind are closed as well, until the process ends; a further signal changes
// nothing.
void CloseOnTerminationSignal(rg_startup_class& app);

// The whole process: global objects, application object, start method, message loop, exit
// sequence. Returns the exit code.
int RunApplicationProcess(int argc, char** argv);
