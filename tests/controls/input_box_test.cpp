// The multi-line input box run offscreen: modes, buttons, the closing question, drops, the
// command row with the user's own commands, and the one run at a time.
#include "controls/input_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "controls/input_box_p.h"
#include "form_input.h"
#include "foundation/config_items.h"
#include "platform/core/desktop.h"
#include "platform/dpi.h"
#include "platform/drops.h"
#include "support/mouse_input.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace {
std::vector<std::u16string> ItemTexts(const rg_DorvaneZuGeKuang1& list) {
  std::vector<std::u16string> texts;
  for (const rg_DorvaneXiangMu& item : list.Items()) texts.push_back(item.text);
  return texts;
}

class InputBoxTest : public ::testing::Test {
 protected:
  ScopedDpiFactor dpi{SetDpiScaleFactorForTesting, 1.0};
  ScopedHook<rg_DorvaneNeiCunPeiZhiJiLei*> globalConfig{SetGlobalConfigObject, &config};
  ScopedMessageBoxHandler boxes{SetMessageBoxHandler, [this](const std::u16string& text, int flags,
                                                             const std::u16string&, WindowHandle) {
                                  asked.push_back(text);
                                  flagsSeen.push_back(flags);
                                  return answer;
                                }};
  ScopedKeyStateSource keys{SetKeyStateSource, nullptr};

  void SetUp() override { EnsureQtApp(); }
  // Runs the steps one after another while the box is open; a box still open afterwards is
  // closed so that a failing test cannot hang.
  int Run(const std::u16string& start, std::u16string* result, std::function<void()> steps,
          const std::u16string& title = u"", const std::u16string& prompt = u"请输入内容",
          const std::u16string& presets = u"", const std::u16string& section = u"") {
    RunStepsWhenReady(&context,
                      [this] { return box.HasWindow() && c().common.ok.facePainter.Widget(); },
                      {steps});
    QTimer::singleShot(30000, &context, [this] {
      if (box.HasWindow()) InputBoxCloseWithoutAsking(box);
    });
    return InputBoxShow(box, start, prompt, title, result, presets, u"指令", section);
  }
  rg_DorvaneShuRuKuangLei::Children& c() { return box.Parts(); }
  std::u16string Text() { return RichEditGetText(c().text); }

  rg_DorvanePeiZhiLei config;
  rg_DorvaneShuRuKuangLei box;
  QObject context;
  std::vector<std::u16string> asked;
  std::vector<int> flagsSeen;
  int answer = kIdOk;
};
}  // namespace

TEST_F(InputBoxTest, InformationModeShowsReadOnlyGreyTextAndNeverAsks) {
  int second = -1;
  std::u16string untouched = u"keep";
  int result = Run(u"报告\r\n第二行", nullptr, [&] {
    EXPECT_EQ(WinControlGetText(box), u"信息：");
    EXPECT_FALSE(WindowIsVisible(c().common.ok));
    EXPECT_FALSE(WindowIsVisible(c().common.strip));
    EXPECT_FALSE(WindowIsVisible(c().common.importPaths));
    EXPECT_FALSE(WindowIsVisible(c().commands));
    EXPECT_EQ(ButtonGetCaption(c().common.cancel), u"关闭");
    EXPECT_TRUE(RichEditIsReadOnly(c().text));
    EXPECT_EQ(c().text.Widget()->palette().color(QPalette::Base), QColor(0xEC, 0xEC, 0xEC));
    // One run at a time: a second call returns at once and leaves its result alone.
    second = InputBoxShow(box, u"other", u"", u"", &untouched);
    box.Widget()->grab().save(QString::fromStdString(ShotPath("input_box_information.png")));
    // A drop replaces the text even here.
    TempDir dir;
    std::u16string file = Utf8ToText(dir.write("dropped.txt", "").string());
    ASSERT_TRUE(SimulateFileDrop(c().text, {file}));
    EXPECT_EQ(Text(), file);
    Key(c().text, Qt::Key_Escape, Qt::NoModifier);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(untouched, u"keep");
  EXPECT_TRUE(asked.empty());
}

TEST_F(InputBoxTest, InputModeAsksOnlyWhenTheTitleBarClosesAnEditedText) {
  std::u16string text = u"one\r\ntwo";
  // Unchanged: the closing path closes without asking.
  EXPECT_EQ(Run(
                text, &text,
                [&] {
                  EXPECT_EQ(WinControlGetText(box), u"标题");
                  EXPECT_TRUE(WindowIsVisible(c().common.ok));
                  EXPECT_EQ(ButtonGetCaption(c().common.cancel), u"取消");
                  Key(c().text, Qt::Key_Escape, Qt::NoModifier);
                },
                u"标题"),
            0);
  EXPECT_TRUE(asked.empty());

  // Edited: Esc asks, Cancel keeps the form; 取消 then closes without asking.
  answer = kIdCancel;
  EXPECT_EQ(Run(text, &text,
                [&] {
                  EXPECT_EQ(WinControlGetText(box), u"输入：");
                  Key(c().text, Qt::Key_End, Qt::ControlModifier);
                  Key(c().text, Qt::Key_Return, Qt::NoModifier,
                      QStringLiteral("\r"));  // no confirm
                  Key(c().text, Qt::Key_3, Qt::NoModifier, QStringLiteral("3"));
                  EXPECT_EQ(Text(), u"one\r\ntwo\r\n3");
                  Key(c().text, Qt::Key_Escape, Qt::NoModifier);
                  EXPECT_TRUE(box.HasWindow());
                  FormClose(box);
                  EXPECT_TRUE(box.HasWindow());
                  Click(c().common.cancel);
                }),
            0);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], u"内容已经修改，确认要放弃？");
  EXPECT_EQ(flagsSeen[0], 12289);
  EXPECT_EQ(text, u"one\r\ntwo");

  // 确定 never asks and hands the text over.
  asked.clear();
  EXPECT_EQ(Run(text, &text,
                [&] {
                  WinControlSetText(c().text, u"changed");
                  Click(c().common.ok);
                }),
            1);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(text, u"changed");
}

TEST_F(InputBoxTest, RestoreClearAndPaste) {
  std::u16string text = u"start";
  EXPECT_EQ(Run(text, &text,
                [&] {
                  WinControlSetText(c().text, u"edited");
                  Click(c().common.restore);
                  EXPECT_EQ(Text(), u"start");
                  Click(c().common.clear);
                  EXPECT_EQ(Text(), u"");
                  Click(c().common.restore);
                  EXPECT_EQ(Text(), u"start");
                  ClipboardSetText(u"from\nclipboard");
                  Click(c().common.paste);
                  EXPECT_EQ(Text(), u"from\r\nclipboard");
                  Click(c().common.ok);
                }),
            1);
  EXPECT_EQ(text, u"from\r\nclipboard");
  // "-1" keeps the text the box holds.
  std::u16string again;
  EXPECT_EQ(Run(u"-1", &again,
                [&] {
                  EXPECT_EQ(Text(), u"from\r\nclipboard");
                  Click(c().common.ok);
                }),
            1);
  EXPECT_EQ(again, u"from\r\nclipboard");
}

TEST_F(InputBoxTest, EmptyPromptPutsTheTextTenPixelsDown) {
  std::u16string text;
  Run(
      u"", &text,
      [&] {
        EXPECT_EQ(WindowClientHeight(c().common.prompt), 0);
        EXPECT_EQ(WindowTop(c().text), 10);
        EXPECT_EQ(WindowLeft(c().text), 5);
        EXPECT_EQ(WindowClientWidth(c().text), WindowClientWidth(box) - 10);
        InputBoxCloseWithoutAsking(box);
      },
      u"", u"");
}

TEST_F(InputBoxTest, UserCommandsAreAddedModifiedDeletedAndSavedInTheirSection) {
  ConfigSetValue(config, u"面板", u"自定义", u"【组】甲\x1E乙");
  config.currentSection = u"别处";
  std::u16string text;
  const std::u16string presets = u"预设一\r\n预设二";
  Run(
      u"", &text,
      [&] {
        rg_DorvaneZuGeKuang1& list = c().commands;
        EXPECT_TRUE(WindowIsVisible(list));
        EXPECT_TRUE(WindowIsVisible(c().add));
        EXPECT_EQ(ItemTexts(list), (std::vector<std::u16string>{u"【组】甲", u"【自定义】乙",
                                                                u"[-]", u"预设一", u"预设二"}));
        EXPECT_EQ(ComboGetIndex(list), -1);
        box.Widget()->grab().save(QString::fromStdString(ShotPath("input_box_commands.png")));

        // Choosing a user command replaces the text with it, prefix removed.
        ComboSelectIndex(list, 1);
        list.itemChosen.Raise(list);
        EXPECT_EQ(Text(), u"乙");

        // 添加: two lines around an empty one.
        WinControlSetText(c().text, u"丙\r\n\r\n【我的】丁");
        Click(c().add);
        EXPECT_EQ(ItemTexts(list)[0], u"【自定义】丙");
        EXPECT_EQ(ItemTexts(list)[1], u"【我的】丁");
        EXPECT_EQ(ComboGetIndex(list), 0);
        EXPECT_EQ(Text(), u"丙\r\n\r\n【我的】丁");  // making it current did not replace the text
        EXPECT_EQ(ConfigGetValue(config, u"面板", u"自定义", u""),
                  u"丙\x1E【我的】丁\x1E【组】甲\x1E乙");
        EXPECT_EQ(config.currentSection, u"别处");

        // 修改 keeps the item's own group.
        ComboSelectIndex(list, 2);
        WinControlSetText(c().text, u"新\r\n忽略");
        Click(c().modify);
        EXPECT_EQ(ItemTexts(list)[2], u"【组】新");
        EXPECT_EQ(ComboGetIndex(list), 2);

        // Refusals: nothing above "[-]" current, or an empty text.
        asked.clear();
        ComboSelectIndex(list, 5);
        Click(c().modify);
        Click(c().remove);
        ComboSelectIndex(list, 0);
        WinControlSetText(c().text, u" \r\n");
        Click(c().modify);
        Click(c().add);
        EXPECT_EQ(asked,
                  (std::vector<std::u16string>{u"请先选择一个你自己的添加的指令才能修改！",
                                               u"请先选择一个你自己的添加的指令才能删除！",
                                               u"指令为空，不能修改！", u"指令为空，不能添加！"}));
        EXPECT_EQ(flagsSeen.back(), kMbIconInformation);

        // Deleting the last user command takes "[-]" along.
        for (int i = 0; i < 4; ++i) {
          ComboSelectIndex(list, 0);
          Click(c().remove);
        }
        EXPECT_EQ(ItemTexts(list), (std::vector<std::u16string>{u"预设一", u"预设二"}));
        EXPECT_EQ(ConfigGetValue(config, u"面板", u"自定义", u"none"), u"");
        InputBoxCloseWithoutAsking(box);
      },
      u"", u"请输入内容", presets, u"面板");
  EXPECT_EQ(config.currentSection, u"别处");
}

TEST_F(InputBoxTest, LaysOutAWrappedPromptAtFactorOneAndAHalf) {
  dpi.Set(1.5);
  std::u16string text = u"http://example.com/a.jpg";
  std::u16string prompt =
      u"每行一个地址，支持拖放文件和目录；按下Ctrl键导入时保留原来的内容。这一段提示足够长，"
      u"在窗口的宽度里要折成两行或者更多行显示。\r\n第二段：短提示。";
  Run(
      text, &text,
      [&] {
        EXPECT_EQ(WindowClientWidth(box), 1326);
        int promptHeight = WindowClientHeight(c().common.prompt);
        EXPECT_GE(promptHeight, 2 * box.textMetrics.height);  // two paragraphs at least
        EXPECT_EQ(promptHeight % box.textMetrics.height, 0);
        EXPECT_EQ(WindowTop(c().text), 5 + promptHeight + 5);
        EXPECT_EQ(WindowTop(c().common.strip),
                  WindowTop(c().text) + WindowClientHeight(c().text) + 5);
        EXPECT_EQ(WindowClientWidth(c().common.strip), 872);  // 581 design units
        box.Widget()->grab().save(QString::fromStdString(ShotPath("input_box_15.png")));
        InputBoxCloseWithoutAsking(box);
      },
      u"", prompt);
}

namespace {
// A session where showing a window does not move the focus (a bare X server, a window manager
// that prevents focus stealing): whenever a window is activated because it was shown, the window
// that was active before is made active again. Only an activation the program asks for once its
// window is up stays. The offscreen platform activates every window it shows.
class FocusStaysWhereItWas : public QObject {
 public:
  FocusStaysWhereItWas() { qApp->installEventFilter(this); }
  ~FocusStaysWhereItWas() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->isWindow()) return false;
    if (event->type() == QEvent::Show && !event->spontaneous()) {
      shown_.push_back(widget);
      before_ = QApplication::activeWindow();
    } else if (event->type() == QEvent::WindowActivate) {
      auto it = std::find(shown_.begin(), shown_.end(), widget);
      if (it != shown_.end()) {
        shown_.erase(it);
        if (before_ && before_ != widget) before_->activateWindow();
      }
    }
    return false;
  }

 private:
  std::vector<QWidget*> shown_;
  QPointer<QWidget> before_;
};

// The key goes where the keyboard focus is, as a key typed on the keyboard would.
void PressWhereTheFocusIs(int key) {
  QWidget* target = QApplication::focusWidget();
  if (!target) target = QApplication::activeWindow();
  ASSERT_NE(target, nullptr);
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
}

// Calls then() once done() holds or ms milliseconds have passed, polling from the event loop
// without a loop of its own (a wait inside a step would hold up the form that runs beneath it).
void WhenOrAfter(QObject* context, std::function<bool()> done, int ms, std::function<void()> then) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [context, done, end, then, weak = std::weak_ptr<std::function<void()>>(poll)] {
    auto self = weak.lock();
    if (!self) return;
    if (done() || std::chrono::steady_clock::now() >= end) return then();
    QTimer::singleShot(5, context, [self] { (*self)(); });
  };
  QTimer::singleShot(0, context, [poll] { (*poll)(); });
}
}  // namespace

// Both boxes take the focus from the window below when they open, where showing a window does not
// give it: Esc typed then closes the box instead of reaching the main window.
TEST_F(InputBoxTest, BothBoxesTakeTheFocusWhenTheyOpenAndEscClosesThem) {
  QWidget mainWindow;
  mainWindow.resize(600, 400);
  mainWindow.show();
  FocusStaysWhereItWas session;
  rg_DorvaneHuoHuaShuRuKuangLei spark;
  struct Case {
    const char* name;
    WinForm& form;
    WinControl& edit;
    std::function<int()> show;
  };
  std::u16string input = u"一\r\n二";
  const Case cases[] = {
      {"information mode", box, c().text, [&] { return InputBoxShow(box, u"报告", u"", u""); }},
      {"input mode", box, c().text, [&] { return InputBoxShow(box, input, u"", u"", &input); }},
      {"spark box", spark, spark.Parts().editor,
       [&] { return SparkInputBoxShow(spark, input, u"", u"", &input); }},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    mainWindow.activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == &mainWindow; }, 3000));
    bool active = false, focused = false, closedByEsc = false;
    WhenOrAfter(
        &context,
        [&] { return row.form.HasWindow() && QApplication::activeWindow() == row.form.Widget(); },
        3000,
        [&] {
          active = row.form.HasWindow() && QApplication::activeWindow() == row.form.Widget();
          QWidget* focus = QApplication::focusWidget();
          focused = focus && row.edit.Widget() &&
                    (focus == row.edit.Widget() || row.edit.Widget()->isAncestorOf(focus));
          PressWhereTheFocusIs(Qt::Key_Escape);
          closedByEsc = !row.form.HasWindow();
          if (row.form.HasWindow()) WinControlDestroyWindow(row.form);
        });
    EXPECT_EQ(row.show(), 0);
    EXPECT_TRUE(active);
    EXPECT_TRUE(focused);
    EXPECT_TRUE(closedByEsc);
  }
  EXPECT_EQ(input, u"一\r\n二");
}

// A run's report that comes while the box is open waits: each shows once the box is free, one
// after another in the order they came. The user's own second run still returns at once, and the
// main window's close drops what waits.
TEST_F(InputBoxTest, ReportsWaitForTheBoxAndShowInTheirOrder) {
  // Every run of the box that shows up is recorded and closed with 关闭.
  std::vector<std::u16string> shown;
  QTimer watcher(&context);
  bool watching = false;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (!watching || !box.HasWindow() || !c().common.cancel.facePainter.Widget()) return;
    shown.push_back(WinControlGetText(c().common.prompt) + u"|" + Text());
    Click(c().common.cancel);
  });
  watcher.start(5);

  int second = -1;
  std::u16string untouched = u"keep";
  Run(u"说明", nullptr, [&] {
    InputBoxShowReport(box, u"http://a/1.bin\r\n", u"第一次", u"");
    InputBoxShowReport(box, u"http://a/2.bin\r\n", u"第二次", u"");
    EXPECT_EQ(Text(), u"说明");
    EXPECT_EQ(InputBoxWaitingReports(box), 2u);
    second = InputBoxShow(box, u"other", u"", u"", &untouched);
    watching = true;
  });
  EXPECT_EQ(second, 0);
  EXPECT_EQ(untouched, u"keep");
  ASSERT_TRUE(PumpUntil([&] { return shown.size() >= 3 && !box.HasWindow(); }, 10000));
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"请输入内容|说明", u"第一次|http://a/1.bin\r\n",
                                                u"第二次|http://a/2.bin\r\n"}));
  EXPECT_EQ(InputBoxWaitingReports(box), 0u);

  // A free box shows a report at once.
  InputBoxShowReport(box, u"http://a/3.bin\r\n", u"第三次", u"");
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[3], u"第三次|http://a/3.bin\r\n");

  // The main window's close ends the box and what waits for it.
  watching = false;
  Run(u"说明", nullptr, [&] {
    InputBoxShowReport(box, u"http://a/4.bin\r\n", u"第四次", u"");
    InputBoxCloseWithoutAsking(box);
  });
  PumpFor(100);
  EXPECT_FALSE(box.HasWindow());
  EXPECT_EQ(InputBoxWaitingReports(box), 0u);
  EXPECT_EQ(shown.size(), 4u);
}

// The box frees while two reports wait and a third comes at that moment, before the first of
// them has shown: the two that waited show first, the new one after them, each once.
TEST_F(InputBoxTest, AReportThatComesAsTheBoxFreesShowsAfterThoseThatWaited) {
  std::vector<std::u16string> shown;
  QTimer watcher(&context);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (!box.HasWindow() || !c().common.cancel.facePainter.Widget()) return;
    shown.push_back(WinControlGetText(c().common.prompt) + u"|" + Text());
    Click(c().common.cancel);
  });
  Run(u"说明", nullptr, [&] {
    InputBoxShowReport(box, u"http://a/1.bin\r\n", u"第一次", u"");
    InputBoxShowReport(box, u"http://a/2.bin\r\n", u"第二次", u"");
    watcher.start(5);
  });
  // The box is free and nothing was dispatched since: the first waiting report's show is due.
  ASSERT_FALSE(box.HasWindow());
  ASSERT_EQ(InputBoxWaitingReports(box), 2u);
  InputBoxShowReport(box, u"http://a/3.bin\r\n", u"第三次", u"");
  EXPECT_TRUE(PumpUntil([&] { return shown.size() >= 4 && !box.HasWindow(); }, 10000));
  PumpFor(100);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"请输入内容|说明", u"第一次|http://a/1.bin\r\n",
                                                u"第二次|http://a/2.bin\r\n",
                                                u"第三次|http://a/3.bin\r\n"}));
  EXPECT_EQ(InputBoxWaitingReports(box), 0u);
}
