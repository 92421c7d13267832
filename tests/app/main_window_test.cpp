#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>

#include "app/cloud_dump_panel.h"
#include "app/global_objects.h"
#include "app/startup.h"
#include "controls/colour_chooser.h"
#include "controls/control_state.h"
#include "controls/input_box.h"
#include "controls/process_globals.h"
#include "controls/spark_input_box.h"
#include "controls/svg_icons.h"
#include "foundation/config_store.h"
#include "foundation/thread_pool.h"
#include "platform/core/desktop.h"
#include "platform/core/runtime.h"
#include "platform/core/text.h"
#include "platform/dpi.h"
#include "platform/termination_signals.h"
#include "reader/web_engine_module.h"
#include "support/fake_secret_store.h"
#include "support/mouse_input.h"
#include "support/qt_app.h"
#include "support/scoped_screen.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The tool started in a temporary program folder.
class MainWindowTest : public ::testing::Test {
 protected:
  ScopedHook<const std::u16string&> svgCache{SetSvgRenderCacheFile, u""};
  ScopedDpiFactor dpi{SetDpiScaleFactorForTesting, 0};
  ScopedKeyStateSource keys{SetKeyStateSource, nullptr};
  // The engine check at the first activation looks for the engine module beside the program,
  // where the build puts it, not beside the test program.
  ScopedHook<const std::u16string&> engineModule{
      SetWebEngineModuleFolderForTest,
      Utf8ToText(fs::path(PC_PROGRAM_PATH).parent_path().string())};

  void SetUp() override {
    EnsureQtApp();
    QApplication::setQuitOnLastWindowClosed(false);
    svgCache.Set(dir.text() + u"/Dorvane.svgs");
  }
  void TearDown() override { Stop(); }

  std::u16string IniPath() const { return dir.text() + u"/软件配置.ini"; }
  fs::path IniFile() const { return dir.path() / "软件配置.ini"; }

  rg_ZhuChuangKouLei& Start() {
    globals = std::make_unique<CoreGlobals>();
    app = std::make_unique<rg_startup_class>();
    EXPECT_EQ(StartApplication(*app, {}, IniPath()), 1);
    EXPECT_TRUE(app->mainWindow.HasWindow());
    return app->mainWindow;
  }
  // Closes the window as the close box does and ends the process's objects.
  void CloseAndStop() {
    if (app && app->mainWindow.HasWindow()) {
      EXPECT_TRUE(TopWindowClose(app->mainWindow));
    }
    Stop();
  }
  void Stop() {
    app.reset();
    globals.reset();
  }
  std::u16string IniValue(const std::u16string& section, const std::u16string& key) {
    rg_DorvaneNeiCunPeiZhiJiLei config;
    LoadConfigFile(config, IniPath(), 0);
    return ConfigGetValue(config, section, key, u"<none>");
  }

  TempDir dir;
  // Room for the design size at every factor the tests use.
  ScopedScreenArea screen{0, 0, 2560, 1440};
  std::unique_ptr<CoreGlobals> globals;
  std::unique_ptr<rg_startup_class> app;
};

const std::u16string kPositionKey1 = u"窗口位置<DPI1>主窗口";

// Saves a section only while its page has a window, as every panel's settings routine does.
class SectionPanel : public RunningPanel {
 public:
  SectionPanel(WinControl& page, const char16_t* section) : page_(page), section_(section) {}
  void RequestStop() override {}
  bool ControllerRunning() const override { return false; }
  void StopPools() override {}
  void SaveSettings() override {
    if (page_.HasWindow()) ConfigSetValue(*GlobalControlConfig(), section_, u"键", u"值");
  }

 private:
  WinControl& page_;
  const char16_t* section_;
};

TEST_F(MainWindowTest, FirstStartIsCentredAndCloseWritesOnlyItsOwnSection) {
  rg_ZhuChuangKouLei& window = Start();
  SectionPanel keyword(window.keywordPanel, u"关键词采集"),
      batch(window.batchPanel, u"批量下载图片");
  window.RegisterRunningPanel(0, &keyword);
  window.RegisterRunningPanel(2, &batch);
  ASSERT_EQ(window.tabs.tabButtons.size(), 4u);
  EXPECT_EQ(ButtonGetCaption(*window.tabs.tabButtons[2]),
            u"批量下载网络文件或者本地文件上传到云端 (实现图床)");
  EXPECT_EQ(window.tabs.CurrentIndex, 0);
  EXPECT_TRUE(window.keywordPanel.HasWindow());  // only the current tab's page exists
  EXPECT_FALSE(window.batchPanel.HasWindow());
  EXPECT_EQ(WindowTop(window.tabs), 93);
  EXPECT_EQ(WindowOuterHeight(window.tabs), 680 - 93);
  QWidget* w = window.Widget();
  EXPECT_EQ(w->width(), 1248);
  EXPECT_EQ(w->height(), 680);
  QRect area(0, 0, 2560, 1440);
  EXPECT_EQ(w->geometry().left(), area.left() + std::max(0, (area.width() - 1248) / 2));
  EXPECT_EQ(w->geometry().top(), area.top() + std::max(0, (area.height() - 680) / 2));
  EXPECT_EQ(WinControlGetText(window), u"Dorvane·Glimora v1.19.0.0");
  EXPECT_EQ(WindowOuterHeight(window.banner), 93);
  EXPECT_EQ(WindowClientWidth(window.banner), 1248);
  EXPECT_EQ(MainWindowObject(), &window);
  EXPECT_EQ(MainWindowHandle(), window.Handle());
  EXPECT_FALSE(UsageNotesText().empty());
  EXPECT_FALSE(fs::exists(IniFile()));
  CloseAndStop();

  ASSERT_TRUE(fs::exists(IniFile()));
  std::u16string position = IniValue(u"主界面", kPositionKey1);
  EXPECT_NE(position, u"<none>");
  EXPECT_EQ(position.substr(position.size() - 2), u",0");
  rg_DorvaneNeiCunPeiZhiJiLei config;
  LoadConfigFile(config, IniPath(), 0);
  EXPECT_EQ(ConfigGetValue(config, u"主界面", u"Dorvane选择夹采集功能", u""), u"0");
  EXPECT_NE(config.FindSection(u"关键词采集"), nullptr);
  for (const char16_t* panel : {u"转存文章图", u"批量下载图片", u"整站采集"})
    EXPECT_EQ(config.FindSection(panel), nullptr);  // never opened
}

TEST_F(MainWindowTest, UnchangedStartAndCloseLeavesTheFileAlone) {
  Start();
  CloseAndStop();
  // A panel that was never opened keeps the section it had.
  rg_DorvaneNeiCunPeiZhiJiLei config;
  LoadConfigFile(config, IniPath(), 0);
  ConfigSetValue(config, u"关键词采集", u"编辑框关键词", u"猫\x1E狗");
  ASSERT_TRUE(SaveConfigFile(config, IniPath()));
  std::string before = dir.read("软件配置.ini");
  auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(IniFile(), old);

  Start();
  CloseAndStop();
  EXPECT_EQ(dir.read("软件配置.ini"), before);
  EXPECT_EQ(fs::last_write_time(IniFile()), old);
}

TEST_F(MainWindowTest, SavedPositionAndShowStateAreRestored) {
  dir.write("软件配置.ini", "");
  rg_DorvaneNeiCunPeiZhiJiLei config;
  LoadConfigFile(config, IniPath(), 0);
  ConfigSetValue(config, u"主界面", kPositionKey1, u"30, 40,700,500,0");
  ASSERT_TRUE(SaveConfigFile(config, IniPath()));
  rg_ZhuChuangKouLei& window = Start();
  EXPECT_EQ(window.Widget()->frameGeometry(), QRect(30, 40, 700, 500));
  CloseAndStop();
  EXPECT_EQ(IniValue(u"主界面", kPositionKey1), u"30,40,700,500,0");

  // Held Ctrl: the saved position is ignored.
  keys.Set([](int vk) { return vk == 17; });
  EXPECT_NE(Start().Widget()->frameGeometry(), QRect(30, 40, 700, 500));
  Stop();
  keys.Set(nullptr);

  // Minimised: nothing restored, design size.
  LoadConfigFile(config, IniPath(), 0);
  ConfigSetValue(config, u"主界面", kPositionKey1, u"30,40,700,500,2");
  ASSERT_TRUE(SaveConfigFile(config, IniPath()));
  EXPECT_EQ(Start().Widget()->size(), QSize(1248, 680));
  Stop();

  // Maximised: the numbers are not used.
  LoadConfigFile(config, IniPath(), 0);
  ConfigSetValue(config, u"主界面", kPositionKey1, u"30,40,700,500,3");
  ASSERT_TRUE(SaveConfigFile(config, IniPath()));
  EXPECT_TRUE(Start().Widget()->windowState() & Qt::WindowMaximized);
  Stop();
}

TEST_F(MainWindowTest, APlaceLeftByTheUserIsSavedAgainUnchanged) {
  TopWindowSetOuterRect(Start(), 100, 120, 1100, 700);
  CloseAndStop();
  std::u16string first = IniValue(u"主界面", WindowPositionKeyPrefix() + u"主窗口");
  EXPECT_EQ(first, u"100,120,1100,700,0");
  Start();
  CloseAndStop();
  EXPECT_EQ(IniValue(u"主界面", WindowPositionKeyPrefix() + u"主窗口"), first);
}

TEST_F(MainWindowTest, TheWindowIsKeptInsideTheScreenAndNotMadeTooSmall) {
  struct Case {
    const char* name;
    double factor;
    QRect area;
    const char16_t* saved;  // null: first start
    QRect expectedFrame;    // empty: only inside the area
  } cases[] = {
      {"factor 1.5 on 1920x1080", 1.5, QRect(0, 0, 1920, 1040), nullptr, QRect()},
      {"factor 1.25 on 1366x768", 1.25, QRect(0, 0, 1366, 728), nullptr, QRect()},
      {"saved above and left of the screen", 1, QRect(0, 0, 1920, 1080), u"-500,-300,900,600,0",
       QRect(0, 0, 900, 600)},
      {"saved beyond a smaller screen", 1, QRect(0, 30, 1280, 994), u"1500,900,1300,1100,0",
       QRect(0, 30, 1280, 994)},
      {"saved where it fits", 1, QRect(0, 0, 1920, 1080), u"200,100,1000,700,0",
       QRect(200, 100, 1000, 700)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedScreenArea area(c.area.left(), c.area.top(), c.area.width(), c.area.height());
    SetDpiScaleFactorForTesting(c.factor);
    dir.write("软件配置.ini", "");
    if (c.saved) {
      rg_DorvaneNeiCunPeiZhiJiLei config;
      LoadConfigFile(config, IniPath(), 0);
      ConfigSetValue(config, u"主界面", kPositionKey1, c.saved);
      ASSERT_TRUE(SaveConfigFile(config, IniPath()));
    }
    QRect frame = Start().Widget()->frameGeometry();
    if (!c.expectedFrame.isEmpty()) {
      EXPECT_EQ(frame, c.expectedFrame);
    }
    EXPECT_TRUE(c.area.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    Stop();
  }
  // Not so small that the panel's bottom bar would cover its top row.
  SetDpiScaleFactorForTesting(1);
  rg_ZhuChuangKouLei& window = Start();
  TopWindowSetOuterRect(window, 10, 10, 300, 200);
  EXPECT_EQ(window.Widget()->size(), QSize(640, 400));
}

// What lies outside the window's client area, of the panel's controls (two levels below the
// page: its frames and list, and what they hold) and of the tab strip's buttons: "" when nothing.
// A place and a size are rounded each on its own, which may move an edge by a pixel.
std::string ControlsOutside(QWidget* client, QWidget* page, const QList<QWidget*>& tabs) {
  std::string outside;
  const QRect inside = client->rect().adjusted(0, 0, 1, 1);
  auto check = [&](QWidget* w) {
    if (!w->isVisibleTo(client)) return;
    QRect r(w->mapTo(client, QPoint(0, 0)), w->size());
    if (!inside.contains(r))
      outside += std::string(w->metaObject()->className()) + " at " + std::to_string(r.x()) + "," +
                 std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
                 std::to_string(r.height()) + "; ";
  };
  for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    check(child);
    for (QWidget* grandchild : child->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      check(grandchild);
  }
  for (QWidget* tab : tabs) check(tab);
  return outside;
}

// The labels with a text that reach into a sibling control (a box beside them): "" when none.
std::string LabelsOverBoxes(QWidget* page) {
  std::string found;
  QList<QWidget*> containers{page};
  containers += page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* container : containers) {
    const QList<QWidget*> children = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : children) {
      auto* label = qobject_cast<QLabel*>(w);
      if (!label || label->text().isEmpty() || !label->isVisibleTo(page)) continue;
      for (QWidget* other : children)
        if (other != w && !qobject_cast<QLabel*>(other) && other->isVisibleTo(page) &&
            other->geometry().intersects(w->geometry()))
          found += label->text().toStdString() + " over " + other->metaObject()->className() +
                   " by " + std::to_string((w->geometry() & other->geometry()).width()) + "; ";
    }
  }
  return found;
}

TEST_F(MainWindowTest, OnASmallScreenEveryControlLiesInsideTheClientArea) {
  struct Case {
    const char* name;
    double factor;
    QRect area;
    double laidOutAt;  // the factor the window is laid out at
  } cases[] = {
      {"1366x768 at 1.25", 1.25, QRect(0, 0, 1366, 768), 1.07},
      {"1280x720 at 1", 1, QRect(0, 0, 1280, 720), 1},
      {"1920x1080 at 1.5 (a panel below)", 1.5, QRect(0, 0, 1920, 1040), 1.47},
      {"1920x1080 at 1", 1, QRect(0, 0, 1920, 1080), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedScreenArea area(c.area.left(), c.area.top(), c.area.width(), c.area.height());
    SetDpiScaleFactorForTesting(c.factor);
    dir.write("软件配置.ini", "");
    rg_ZhuChuangKouLei& window = Start();
    EXPECT_DOUBLE_EQ(DpiScaleFactor(), c.laidOutAt);
    QWidget* client = window.Widget();
    EXPECT_TRUE(c.area.contains(client->frameGeometry()));
    QList<QWidget*> tabs;
    for (auto& tab : window.tabs.tabButtons) tabs << tab->Widget();
    WinControl* pages[] = {&window.keywordPanel, &window.articlePanel, &window.batchPanel,
                           &window.sitePanel};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      TabsSelectAndLayout(window.tabs, window.tabs.tabButtons[i].get(), 0);
      PumpFor(20);
      ASSERT_TRUE(pages[i]->HasWindow());
      EXPECT_EQ(ControlsOutside(client, pages[i]->Widget(), tabs), "");
      EXPECT_EQ(LabelsOverBoxes(pages[i]->Widget()), "");
    }
    Stop();
    // The limit goes with the start-up object.
    EXPECT_DOUBLE_EQ(DpiScaleFactor(), c.factor);
  }
}

TEST_F(MainWindowTest, TerminationSignalClosesAndSavesAsTheCloseBox) {
  rg_ZhuChuangKouLei& window = Start();
  TopWindowSetOuterRect(window, 100, 120, 1100, 700);
  {
    TerminationSignalWatch watch([this](int) { CloseOnTerminationSignal(*app); });
    ASSERT_TRUE(watch.active());
    raise(SIGTERM);
    EXPECT_TRUE(PumpUntil([&] { return !window.Widget() || !window.Widget()->isVisible(); }));
  }
  EXPECT_EQ(IniValue(u"主界面", WindowPositionKeyPrefix() + u"主窗口"), u"100,120,1100,700,0");
}

// A panel's run as the close sees it: running while its controller is, told to stop, saving a
// value of its own.
struct SignalledRun : RunningPanel {
  bool running = false;
  int stops = 0;
  void RequestStop() override { ++stops; }
  bool ControllerRunning() const override { return running; }
  void StopPools() override {}
  void SaveSettings() override { ConfigSetValue(*GlobalControlConfig(), u"运行", u"键", u"值"); }
};

// A run whose controller shows a question (or its end message) when the signal comes: the box is
// closed as its close box would close it (Cancel), the controller returns, and the close that
// waited for it saves and closes the window.
TEST_F(MainWindowTest, TerminationSignalClosesAnOpenBoxBeforeTheWindow) {
  rg_ZhuChuangKouLei& window = Start();
  SignalledRun run;
  window.RegisterRunningPanel(0, &run);
  TerminationSignalWatch watch([this](int) { CloseOnTerminationSignal(*app); });
  ASSERT_TRUE(watch.active());
  QObject context;
  // The signal comes once the box is up, from within the box's own loop.
  QTimer raiser(&context);
  QObject::connect(&raiser, &QTimer::timeout, [&raiser] {
    if (!QApplication::activeModalWidget()) return;
    raiser.stop();
    raise(SIGTERM);
  });
  raiser.start(10);
  // Only a box that stays open meets this; it is closed so that the test ends.
  bool stayed = false;
  QTimer::singleShot(30000, &context, [&stayed] {
    stayed = true;
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  run.running = true;
  const int answer = ShowMessageBox(u"确认要继续吗？", kMbOkCancel | kMbIconQuestion, u"信息:", 0);
  run.running = false;
  EXPECT_FALSE(stayed);
  EXPECT_EQ(answer, kIdCancel);
  EXPECT_EQ(run.stops, 1);
  EXPECT_TRUE(PumpUntil([&] { return !window.Widget() || !window.Widget()->isVisible(); }));
  EXPECT_EQ(IniValue(u"运行", u"键"), u"值");
  EXPECT_NE(IniValue(u"主界面", kPositionKey1), u"<none>");
}

// A box that runs its own loop rather than a modal one (the input boxes, the colour chooser) open
// when the signal comes: it is closed as its close box would close it, an edited text given up
// without the question (no one may be there to answer it), and the program ends as after a
// close, its settings saved. Run in the application's loop, as in the program.
TEST_F(MainWindowTest, TerminationSignalClosesABoxWithItsOwnLoop) {
  enum class Kind { kInput, kSpark, kChooser };
  const struct {
    const char* name;
    Kind kind;
    bool edit;      // a character typed into the box first
    bool askFirst;  // the signal comes while the close box's question is up
  } cases[] = {
      {"input box, edited", Kind::kInput, true, false},
      {"spark box", Kind::kSpark, false, false},
      {"spark box, edited", Kind::kSpark, true, false},
      {"spark box, its closing question up", Kind::kSpark, true, true},
      {"colour chooser", Kind::kChooser, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(IniFile());
    rg_ZhuChuangKouLei& window = Start();
    rg_DorvaneHuoHuaShuRuKuangLei spark;
    rg_DorvaneYanSeXuanZeChuangKouLei chooser;
    WinForm& box = c.kind == Kind::kInput   ? static_cast<WinForm&>(GlobalInputBox())
                   : c.kind == Kind::kSpark ? static_cast<WinForm&>(spark)
                                            : static_cast<WinForm&>(chooser);
    std::u16string text = u"原文";
    int answer = 99;
    bool stayed = false;
    {
      TerminationSignalWatch watch([this](int) { CloseOnTerminationSignal(*app); });
      ASSERT_TRUE(watch.active());
      QObject context;
      QTimer steps(&context);
      bool prepared = false;
      QObject::connect(&steps, &QTimer::timeout, [&] {
        QWidget* w = box.Widget();
        if (!prepared) {
          if (!w || !w->isVisible()) return;
          prepared = true;
          if (c.edit) {
            QWidget* field = w->focusWidget();
            ASSERT_NE(field, nullptr);
            QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QApplication::sendEvent(field, &key);
          }
          if (c.askFirst) QTimer::singleShot(0, &context, [&box] { FormClose(box); });
          return;
        }
        if (c.askFirst && !QApplication::activeModalWidget()) return;
        steps.stop();
        raise(SIGTERM);
      });
      steps.start(10);
      // Only a box that stays open meets this; it is ended so that the test ends.
      QTimer::singleShot(30000, &context, [&] {
        stayed = true;
        WinControlDestroyWindow(box);
        QCoreApplication::exit(1);
      });
      QTimer::singleShot(0, &context, [&] {
        if (c.kind == Kind::kInput)
          answer = InputBoxShow(GlobalInputBox(), text, u"", u"输入", &text);
        else if (c.kind == Kind::kSpark)
          answer = SparkInputBoxShow(spark, text, u"", u"输入", &text);
        else
          answer = ShowColourChooser(chooser, window.Handle(), 0x0000FF);
      });
      QApplication::exec();
    }
    EXPECT_FALSE(stayed);
    EXPECT_EQ(answer, c.kind == Kind::kChooser ? -1 : 0);
    EXPECT_EQ(text, u"原文");
    EXPECT_FALSE(box.HasWindow());
    EXPECT_TRUE(!window.Widget() || !window.Widget()->isVisible());
    EXPECT_NE(IniValue(u"主界面", kPositionKey1), u"<none>");
    Stop();
  }
}

// A signal during a run: the close it asks for stops the run and waits for it; the box the stopping
// run then opens (its end message) is closed as well, after any box the signal itself closed, and
// once the run's controller returns the window closes, saves and the loop ends, though this loop
// does not end at its last window. Run in the application's loop, as in the program.
TEST_F(MainWindowTest, TerminationSignalDuringARunClosesItsEndMessageAndEndsTheLoop) {
  const struct {
    const char* name;
    bool boxFirst;  // the controller's question box is up when the signal comes
  } cases[] = {
      {"a question box up", true},
      {"the run waiting", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(IniFile());
    rg_ZhuChuangKouLei& window = Start();
    SignalledRun run;
    window.RegisterRunningPanel(0, &run);
    int question = 99;
    bool ended = false;  // the controller showed its end message and returned
    bool stayed = false;
    int loopResult = 99;
    {
      TerminationSignalWatch watch([this](int) { CloseOnTerminationSignal(*app); });
      ASSERT_TRUE(watch.active());
      QObject context;
      // The signal comes from within the controller: in the question box's loop, or in its wait.
      QTimer raiser(&context);
      QObject::connect(&raiser, &QTimer::timeout, [&] {
        if (!run.running || c.boxFirst != (QApplication::activeModalWidget() != nullptr)) return;
        raiser.stop();
        raise(SIGTERM);
      });
      raiser.start(10);
      // Only a box or a loop that stays meets this; both are ended so that the test ends.
      QTimer::singleShot(30000, &context, [&] {
        stayed = true;
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
        QCoreApplication::exit(1);
      });
      QTimer::singleShot(0, &context, [&] {
        run.running = true;
        if (c.boxFirst)
          question = ShowMessageBox(u"确认要继续吗？", kMbOkCancel | kMbIconQuestion, u"信息:", 0);
        // The run goes on until it is asked to stop, then says how far it came.
        while (run.stops == 0 && !stayed) {
          PumpMessages();
          SleepMs(1);
        }
        ShowMessageBox(u"采集完成！", kMbIconInformation, u"信息:", 0);
        run.running = false;
        ended = true;
      });
      loopResult = QApplication::exec();
    }
    EXPECT_FALSE(stayed);
    EXPECT_EQ(loopResult, 0);
    EXPECT_TRUE(ended);
    if (c.boxFirst) {
      EXPECT_EQ(question, kIdCancel);
    }
    EXPECT_EQ(run.stops, 1);
    EXPECT_TRUE(!window.Widget() || !window.Widget()->isVisible());
    EXPECT_EQ(IniValue(u"运行", u"键"), u"值");
    EXPECT_NE(IniValue(u"主界面", kPositionKey1), u"<none>");
    Stop();
  }
}

TEST_F(MainWindowTest, SavedTabIsRestoredAndOnlyItsPageCreated) {
  dir.write("软件配置.ini", "");
  rg_DorvaneNeiCunPeiZhiJiLei config;
  LoadConfigFile(config, IniPath(), 0);
  ConfigSetValue(config, u"主界面", u"Dorvane选择夹采集功能", u"2");
  ASSERT_TRUE(SaveConfigFile(config, IniPath()));
  rg_ZhuChuangKouLei& window = Start();
  EXPECT_EQ(window.tabs.CurrentIndex, 2);
  EXPECT_TRUE(window.batchPanel.HasWindow());
  EXPECT_FALSE(window.keywordPanel.HasWindow());
  TabsSelectAndLayout(window.tabs, window.tabs.tabButtons[3].get(), 0);
  EXPECT_TRUE(window.sitePanel.HasWindow());
  CloseAndStop();
  EXPECT_EQ(IniValue(u"主界面", u"Dorvane选择夹采集功能"), u"3");
}

// A notice that the panels give while the window is built (no keyring for a cloud key that the
// file holds) appears once the window is shown, over it, not alone on an empty screen.
TEST_F(MainWindowTest, AKeyringNoticeOfTheStartAppearsOverTheShownWindow) {
  FakeSecretStore store;
  store.refuses = true;
  ScopedSecretStore installed(store);
  ResetCloudSecretNotice();
  dir.write("软件配置.ini", "");
  rg_DorvaneNeiCunPeiZhiJiLei config;
  LoadConfigFile(config, IniPath(), 0);
  ConfigSetValue(config, u"主界面", u"Dorvane选择夹采集功能", u"2");
  ConfigSetValue(config, u"批量下载图片", u"组合框SecretKey.内容", u"cos-in-file");
  ASSERT_TRUE(SaveConfigFile(config, IniPath()));
  struct Box {
    std::u16string text;
    bool overShownWindow;
  };
  std::vector<Box> boxes;
  ScopedMessageBoxHandler record(
      SetMessageBoxHandler,
      [&](const std::u16string& text, int, const std::u16string&, WindowHandle owner) {
        // Shown on the screen: its native window is mapped, not merely marked visible (which
        // it is already while its show event builds the page).
        QWidget* window = app ? app->mainWindow.Widget() : nullptr;
        const bool mapped = window && window->windowHandle() && window->windowHandle()->isVisible();
        boxes.push_back({text, owner == 0 && mapped});
        return kIdOk;
      });
  Start();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"密钥环"), std::u16string::npos);
  EXPECT_TRUE(boxes[0].overShownWindow);
  ResetCloudSecretNotice();
}

TEST_F(MainWindowTest, ClosingEndsAnOpenInputBox) {
  rg_ZhuChuangKouLei& window = Start();
  QObject context;
  bool closed = false;
  QTimer::singleShot(50, &context, [&] { closed = TopWindowClose(window); });
  EXPECT_EQ(InputBoxShow(u"说明", u"", u"疑点说明"), 0);  // returns once the close ended it
  EXPECT_TRUE(closed);
  EXPECT_FALSE(GlobalInputBox().HasWindow());
  Stop();
}

TEST_F(MainWindowTest, MessageOfTheReaderGoesToItsClientOthersAreNotConsumed) {
  std::vector<std::pair<intptr_t, intptr_t>> notices;
  {
    ScopedHook readerNotices(SetBrowserReaderNoticeHandler,
                             [&](intptr_t w, intptr_t l) { notices.emplace_back(w, l); });
    rg_ZhuChuangKouLei window;
    EXPECT_EQ(window.OnMainWindowMessage(1991, 2, -7), 0);
    EXPECT_EQ(window.OnMainWindowMessage(1990, 2, 0), 0);
    EXPECT_EQ(window.OnMainWindowMessage(1991, 0x12345678, 0), 0);
  }
  const std::vector<std::pair<intptr_t, intptr_t>> expected = {{2, -7}, {0x12345678, 0}};
  EXPECT_EQ(notices, expected);
}

TEST_F(MainWindowTest, AnotherScaleFactorUsesAnotherPositionKey) {
  dir.write("软件配置.ini", "");
  rg_DorvaneNeiCunPeiZhiJiLei config;
  LoadConfigFile(config, IniPath(), 0);
  ConfigSetValue(config, u"主界面", kPositionKey1, u"30,40,700,500,0");
  ASSERT_TRUE(SaveConfigFile(config, IniPath()));
  dpi.Set(1.5);
  rg_ZhuChuangKouLei& window = Start();
  EXPECT_EQ(window.Widget()->size(), QSize(1872, 1020));
  CloseAndStop();
  EXPECT_EQ(IniValue(u"主界面", kPositionKey1), u"30,40,700,500,0");
  EXPECT_NE(IniValue(u"主界面", u"窗口位置<DPI1.5>主窗口"), u"<none>");
}

TEST_F(MainWindowTest, IconCacheIsWrittenOnCloseOnlyWhenItGrew) {
  Start();
  LoadResourceSvgIcon(512, 16, 16, false);
  CloseAndStop();
  fs::path cache = dir.path() / "Dorvane.svgs";
  ASSERT_TRUE(fs::exists(cache));
  std::string before = dir.read("Dorvane.svgs");
  auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(cache, old);

  SetSvgRenderCacheFile(dir.text() + u"/Dorvane.svgs");  // as a new process would load it
  Start();
  LoadResourceSvgIcon(512, 16, 16, false);
  CloseAndStop();
  EXPECT_EQ(fs::last_write_time(cache), old);

  SetSvgRenderCacheFile(dir.text() + u"/Dorvane.svgs");
  Start();
  LoadResourceSvgIcon(512, 32, 32, false);  // a new size: one more record
  CloseAndStop();
  EXPECT_GT(dir.read("Dorvane.svgs").size(), before.size());
  EXPECT_EQ(dir.read("Dorvane.svgs").substr(0, before.size()), before);
}

// A panel whose controller runs on the UI thread, dispatching messages while its pool's workers
// work, the way the collection panels run.
class FakeRunPanel : public RunningPanel {
 public:
  explicit FakeRunPanel(std::vector<std::string>& log) : log_(log) {
    pool_.BindFullTaskEvent([this](rg_DorvaneXianChengChiLei&, PoolTask& task) {
      SleepMs(2);
      std::lock_guard<std::mutex> guard(recordLock_);
      record_.push_back(static_cast<int>(task.integer1));
    });
  }
  void RunController() {
    running_ = true;
    PoolSetThreadCount(pool_, 4);
    for (int i = 0; !stop_; ++i) {
      PoolAddTask(pool_, i, 0, 0, u"", u"", u"");
      while (!stop_ && pool_.QueuedAndBusyCount() >= 4) {
        PumpMessages();
        SleepMs(1);
      }
    }
    while (pool_.QueuedAndBusyCount() > 0) {
      PumpMessages();
      SleepMs(1);
    }
    running_ = false;
    log_.push_back("controller returned");
  }
  void RequestStop() override {
    stop_ = 1;
    log_.push_back("stop requested");
  }
  bool ControllerRunning() const override { return running_; }
  void StopPools() override {
    PoolStopAndJoin(pool_);
    log_.push_back(pool_.StartedCount() == 0 && pool_.BusyCount() == 0 ? "pools joined"
                                                                       : "pools still running");
  }
  void SaveSettings() override { log_.push_back("saved"); }
  size_t RecordSize() {
    std::lock_guard<std::mutex> guard(recordLock_);
    return record_.size();
  }

 private:
  std::vector<std::string>& log_;
  rg_DorvaneXianChengChiLei pool_;
  std::atomic<int> stop_{0};
  bool running_ = false;
  std::mutex recordLock_;
  std::vector<int> record_;
};

TEST_F(MainWindowTest, CloseDuringARunStopsWaitsJoinsThenSavesAndCloses) {
  std::vector<std::string> log;
  auto panel = std::make_unique<FakeRunPanel>(log);
  rg_ZhuChuangKouLei& window = Start();
  window.RegisterRunningPanel(0, panel.get());
  QWidget* w = window.Widget();
  bool deferredSeen = false;
  QTimer::singleShot(0, [&] { panel->RunController(); });
  QTimer::singleShot(150, [&] {
    EXPECT_FALSE(TopWindowClose(window));  // kept open while the controller runs
    deferredSeen = window.CloseDeferred() && w->isVisible();
    log.push_back("close asked");
  });
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!w->isVisible()) loop.quit();
  });
  poll.start(5);
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(deferredSeen);
  EXPECT_GT(panel->RecordSize(), 0u);
  const std::vector<std::string> expected = {"stop requested", "close asked", "controller returned",
                                             "pools joined", "saved"};
  EXPECT_EQ(log, expected);
  EXPECT_TRUE(fs::exists(IniFile()));
  Stop();
  panel.reset();
}

}  // namespace
