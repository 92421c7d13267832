#include "app/startup.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include "app/global_objects.h"
#include "controls/process_globals.h"
#include "foundation/config_store.h"
#include "foundation/file_helpers.h"
#include "platform/core/desktop.h"
#include "platform/core/text.h"
#include "platform/dpi.h"
#include "platform/qt_translations.h"
#include "platform/termination_signals.h"
#include "platform/top_window.h"
#include "platform/window.h"
#include "reader/message_channel.h"
#include "reader/reader_client.h"
#include "reader/reader_protocol.h"
#include "reader/web_engine_module.h"
#include "runs/app_settings.h"

RuntimeException::RuntimeException(int code, const std::u16string& description)
    : std::runtime_error(TextToUtf8(description)), code_(code), description_(description) {}

ScreenFactorLimit::ScreenFactorLimit() {
  LimitDpiScaleFactor(LargestFactorInsideScreen(rg_ZhuChuangKouLei::kDesignWidth,
                                                rg_ZhuChuangKouLei::kDesignHeight));
}

ScreenFactorLimit::~ScreenFactorLimit() { LimitDpiScaleFactor(0); }

rg_startup_class::rg_startup_class() = default;

rg_startup_class::~rg_startup_class() {
  // An ending told by a signal is this object's (a test starts many).
  if (endingSweep) SetProcessEnding(false);
  // The windows go with the members; the libraries are freed after them.
  for (rg_class_DongTaiDiaoYongDLL& library : loadedLibraries) DllFree(library);
}

const std::vector<DynamicImport>& ProgramDynamicImports() {
  static const std::vector<DynamicImport> table;
  return table;
}

namespace {
std::u16string LastPathComponent(const std::u16string& name) {
  size_t slash = name.find_last_of(u"/\\");
  return slash == std::u16string::npos ? name : name.substr(slash + 1);
}

bool IsAbsolutePath(const std::u16string& name) { return !name.empty() && name[0] == u'/'; }

rg_class_DongTaiDiaoYongDLL LoadImportLibrary(const std::u16string& name) {
  rg_class_DongTaiDiaoYongDLL library;
  DllLoad(library, IsAbsolutePath(name) ? name : ModuleDirectory() + name);
  if (library.ModuleHandle() == 0 && name.find_first_of(u"/\\") != std::u16string::npos)
    DllLoad(library, ModuleDirectory() + LastPathComponent(name));
  if (library.ModuleHandle() == 0) DllLoad(library, name);
  return library;
}
}  // namespace

int BindDynamicImports(rg_startup_class& app, const std::vector<DynamicImport>& table) {
  app.importSlots.assign(table.size(), 0);
  std::u16string libraryName;
  rg_class_DongTaiDiaoYongDLL* library = nullptr;
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table[i].library.empty()) {
      libraryName = table[i].library;
      rg_class_DongTaiDiaoYongDLL loaded = LoadImportLibrary(libraryName);
      if (loaded.ModuleHandle() == 0)
        throw RuntimeException(
            -1, u"载入运行时所需要的外部动态链接库文件\"" + libraryName + u"\"失败!");
      app.loadedLibraries.push_back(loaded);
      library = &app.loadedLibraries.back();
    }
    if (library) DllGetProcedure(*library, table[i].function, 0);
    if (!library || library->ProcedureAddress() == 0)
      throw RuntimeException(-1, u"在外部动态链接库\"" + libraryName +
                                     u"\"中未找到所需要的输出函数\"" + table[i].function + u"\"!");
    app.importSlots[i] = library->ProcedureAddress();
  }
  return 1;
}

int64_t TextToInt64Saturating(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] <= u' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  uint64_t value = 0;
  constexpr uint64_t kLimit = static_cast<uint64_t>(INT64_MAX) + 1;  // |INT64_MIN|
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    uint64_t digit = static_cast<uint64_t>(text[i] - u'0');
    value = value > kLimit / 10 ? kLimit : std::min(value * 10 + digit, kLimit);
  }
  if (negative) return value >= kLimit ? INT64_MIN : -static_cast<int64_t>(value);
  return value >= kLimit ? INT64_MAX : static_cast<int64_t>(value);
}

std::u16string BuildUsageNotes(const std::u16string& makerSite) {
  std::u16string first = u"Dorvane·Glimora 图片采集工具";
  if (!makerSite.empty()) first += u"  " + makerSite;
  return first + u"\r\n\r\n" +
         u"功能：关键词采集全网图片，批量转存文章图片到本地或云端，批量下载网址或本地文件上传到云端"
         u" "
         u"(实现图床)，自动采集整站图片。如需转换和修改图片，使用《Pelindra》。\r\n\r\n"
         u"批量下载网址时输入网址（右下角设置下载类型为图片或文件），如果使用云转储则支持本地电脑文"
         u"件"
         u"（拖入文件），如果要转储网址，则软件自动先行下载再上传\r\n\r\n"
         u"提示：\r\n"
         u"列表框中双击图片地址，可以访问该图片\r\n"
         u"列表框中双击文章标题，可以打开转存成功后的文章\r\n"
         u"右击文章目录的选择按钮，可以定位转存文章\r\n"
         u"下载文件时有进度提示，双击该进度可以单独停止下载";
}

bool StartReaderRole(rg_startup_class& app) {
  // The browser engine needs the window system's application object; without one (a process
  // that only reads its arguments) there is no reader to start.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  // The engine comes from its module, opened in this role only. Without it the reader says
  // which file or package is missing (it shows no message): on its standard error and to the
  // tool that started it, whose request then fails with that reason at once. Then it ends.
  std::unique_ptr<ReaderBrowser> browser = NewWebEngineBrowser();
  if (!browser) {
    const std::u16string why = WebEngineModuleError();
    std::fprintf(stderr, "%s\n", TextToUtf8(why).c_str());
    if (MainWindowHandle() != 0 && WriteReaderFile(ReaderFailureFilePath(MainWindowHandle()), why))
      (void)PostProcessMessage(MainWindowHandle(), kReaderStartFailed, 0);
    return false;
  }
  // The page-source reader creates its hidden window here as the application's main window.
  app.readerWindow = std::make_unique<rg_LiuLanQiDouDaiMaZhuChuangKou>(std::move(browser));
  if (!FormCreateWindow(*app.readerWindow)) return false;
  // A reader that could not announce itself has closed again at once.
  if (!app.readerWindow->HasWindow()) return false;
  SetAppMainWindow(app.readerWindow->Handle());
  return true;
}

int StartApplication(rg_startup_class& app, const std::vector<std::u16string>& args,
                     const std::u16string& configFile) {
  if (BindDynamicImports(app, ProgramDynamicImports()) == 0) return 0;
  if (!args.empty()) {
    if (args[0] == u"llqddm") {
      // Without a second argument the handle is absent: 0.
      int64_t handle = args.size() > 1 ? TextToInt64Saturating(args[1]) : 0;
      SetMainWindowHandle(static_cast<WindowHandle>(static_cast<uint64_t>(handle)));
      (void)StartReaderRole(app);  // without its window no loop runs and the process ends
    }
    return 1;
  }
  CoreGlobals* globals = TheCoreGlobals();
  if (globals) {
    globals->productNames = {u"Dorvane·Glimora", u"Dorvane·Trovask"};
    LoadConfigFile(globals->config,
                   configFile.empty() ? ProgramDirectory() + u"软件配置.ini" : configFile, 0);
    SetCurrentAppEndpoints(ReadAppEndpoints(globals->config));
    globals->usageNotes = BuildUsageNotes(CurrentAppEndpoints().makerSite);
  }
  {
    // The panels load their settings while the window is built; a notice they give (no keyring
    // for a secret of the file) waits until the window is shown and then appears over it.
    struct NoticesHeld {
      NoticesHeld() { HoldNotices(); }
      ~NoticesHeld() { ReleaseNotices(); }
    } held;
    TopWindowCreate(app.mainWindow, 0, 0);
  }
  InstallBrowserReaderClient();
  return 1;
}

int RunStartMethod(const std::function<int()>& startMethod) {
  std::u16string message;
  try {
    return startMethod();
  } catch (const RuntimeException& e) {
    char code[16];
    std::snprintf(code, sizeof code, "%d", e.Code());
    message = u"俘获到异常,代码值为: " + Utf8ToText(code) + u", 描述为: " + e.Description();
  } catch (...) {
    message = u"程序在运行时抛出了未被管理的异常";
  }
  ShowMessageBox(message, kMbIconError, u"运行时异常", kNoOwnerWindow);
  return -1;
}

namespace {
// How often, once a signal asked the process to end, boxes that open while the nested loops
// unwind are closed and the main window's close is looked after.
constexpr int kEndingSweepMs = 50;

// Every open modal box, innermost first, as its close button would close it (Cancel where it has
// one). Each box's own loop then returns to its caller with that answer.
void CloseModalBoxes() {
  std::vector<QPointer<QWidget>> tried;
  while (QWidget* box = QApplication::activeModalWidget()) {
    // A box that refuses to close and cannot be hidden must not hold the loop here.
    if (std::find(tried.begin(), tried.end(), box) != tried.end()) return;
    tried.emplace_back(box);
    QPointer<QWidget> guard(box);
    box->close();
    if (!guard || !guard->isVisible()) continue;
    if (auto* dialog = qobject_cast<QDialog*>(guard.data()))
      dialog->reject();  // a message box without an escape button ignores its close box
    else
      guard->hide();
  }
}

void EndAfterSignal(rg_startup_class& app) {
  CloseModalBoxes();
  QWidget* window = app.mainWindow.Widget();
  // The close is deferred while runs stop; the next sweep finds the window still open.
  if (window && window->isVisible() && !TopWindowClose(app.mainWindow)) return;
  // Closed (or never shown): the loops end even where another window stays open.
  QCoreApplication::quit();
}
}  // namespace

void CloseOnTerminationSignal(rg_startup_class& app) {
  if (!app.endingSweep) {
    // An input box with an edited text would otherwise ask, and stay open, at every close.
    SetProcessEnding(true);
    app.endingSweep = std::make_unique<QTimer>();
    QObject::connect(app.endingSweep.get(), &QTimer::timeout, [&app] { EndAfterSignal(app); });
    app.endingSweep->start(kEndingSweepMs);
  }
  EndAfterSignal(app);
}

int RunApplicationProcess(int argc, char** argv) {
  PrepareHighDpiEnvironment();
  auto core = std::make_unique<CoreGlobals>();
  int exitCode = 0;
  {
    // The browser engine of the reader role shares its GL contexts; set before the application,
    // in that role only: the shared context brings up the GL driver (tens of MiB) at start.
    if (argc > 1 && std::string_view(argv[1]) == "llqddm")
      QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // Standard buttons and edit menus in the interface's language, not the system's, and Qt's
    // own windows in its font and kept on the screen as the forms are.
    QtChineseTexts qtTexts;
    SetInterfaceApplicationFont();
    SetKeepWindowsInsideScreen(true);
    auto gui = std::make_unique<GuiGlobals>();
    // The application object has taken its own options out of argv.
    std::vector<std::u16string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Utf8ToText(argv[i]));
    auto app = std::make_unique<rg_startup_class>();
    // Ended by the session or a terminal, the tool still saves what a close saves.
    TerminationSignalWatch terminationWatch([&app](int) {
      if (app) CloseOnTerminationSignal(*app);
    });
    int result = RunStartMethod([&] { return StartApplication(*app, args); });
    if (result == -1)
      exitCode = -1;
    else if (result != 0 && AppMainWindow() != 0)
      exitCode = application.exec();
    app.reset();
    gui.reset();
  }
  core.reset();
  return exitCode;
}
