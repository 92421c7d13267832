// The spark input box run offscreen: its modes, Ctrl+Enter, the closing question, drops, imports
// and nested boxes.
#include "controls/spark_input_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <functional>

#include "controls/input_box_p.h"
#include "form_input.h"
#include "platform/core/desktop.h"
#include "platform/dpi.h"
#include "platform/drops.h"
#include "platform/file_dialog.h"
#include "support/mouse_input.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace {
// Runs each spark input box test against hooked message boxes, file dialogs and key states. A test
// schedules its steps before the blocking show call, and the steps run once the box is up.
class SparkInputBoxTest : public ::testing::Test {
 protected:
  ScopedDpiFactor dpi{SetDpiScaleFactorForTesting, 1.0};
  // Every closing question must come with the same flags and caption. The handler records the
  // question's text and returns answer, so a test decides what the user pressed.
  ScopedMessageBoxHandler boxes{
      SetMessageBoxHandler,
      [this](const std::u16string& text, int flags, const std::u16string& caption, WindowHandle) {
        asked.push_back(text);
        EXPECT_EQ(flags, 12289);
        EXPECT_EQ(caption, u"信息:");
        return answer;
      }};
  // No file dialog handler is installed until a test sets one.
  ScopedHook<FileDialogHandler> fileDialogs{SetFileDialogHandler, nullptr};
  // Key queries start unanswered. The import test answers 18 from its alt flag and 17 from its
  // ctrl flag.
  ScopedKeyStateSource keys{SetKeyStateSource, nullptr};

  void SetUp() override { EnsureQtApp(); }
  // Runs the steps one after another while the box is open; a box still open afterwards is
  // closed so that a failing test cannot hang.
  int Run(const std::u16string& start, std::u16string* result,
          std::vector<std::function<void()>> steps, const std::u16string& title = u"") {
    // SparkInputBoxShow does not return until the box closes, so the steps are queued first. They
    // start only when the box has a window and the OK button's face widget exists.
    RunStepsWhenReady(
        &context, [this] { return box.HasWindow() && c().common.ok.facePainter.Widget(); },
        std::move(steps));
    // A 30-second guard destroys a box that is still open so the show call returns. Because it is
    // tied to context, it is cancelled when the fixture goes away.
    QTimer::singleShot(30000, &context, [this] {
      if (box.HasWindow()) WinControlDestroyWindow(box);
    });
    // In these tests this returns 1 when the text was confirmed and 0 when the box was closed.
    return SparkInputBoxShow(box, start, u"提示文字", title, result);
  }
  rg_DorvaneHuoHuaShuRuKuangLei::Children& c() { return box.Parts(); }

  rg_DorvaneHuoHuaShuRuKuangLei box;
  // Acts as the receiver of every step timer, so timers that are still pending are dropped
  // together with the test.
  QObject context;  // the steps' timers go with the test
  std::vector<std::u16string> asked;
  // OK by default, so a closing question discards the edit unless a test changes this.
  int answer = kIdOk;
};
}  // namespace

TEST_F(SparkInputBoxTest, CtrlEnterConfirmsAndCtrlShiftEnterDoesNot) {
  // Four code units, so moving the caret to position 4 below puts it at the very end.
  std::u16string text = u"a\r\nb";
  int result = Run(text, &text, {[&] {
                     EXPECT_EQ(WinControlGetText(box), u"输入：");
                     EXPECT_TRUE(WindowIsVisible(c().common.importPaths));
                     EXPECT_FALSE(WindowIsVisible(c().common.importContents));
                     EXPECT_TRUE(WindowIsVisible(c().common.ok));
                     EXPECT_EQ(ButtonGetCaption(c().common.cancel), u"取消");
                     CodeEditorSend(c().editor, SCI_GOTOPOS, 4);
                     // Ctrl+Shift+Enter must not confirm: the window still exists right after it.
                     Key(c().editor, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
                     EXPECT_TRUE(box.HasWindow());
                     Key(c().editor, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
                     // Ctrl+Enter confirms. The box closes and the edited text is written back
                     // through the result pointer.
                     Key(c().editor, Qt::Key_Return, Qt::ControlModifier);
                     EXPECT_FALSE(box.HasWindow());
                   }});
  EXPECT_EQ(result, 1);
  // Ctrl+Shift+Enter was left to the editor, which has no use for it.
  EXPECT_EQ(text, u"a\r\nbx");
  EXPECT_TRUE(asked.empty());
}

TEST_F(SparkInputBoxTest, InformationModeIsReadOnlyAndNeverAsks) {
  // Passing no result pointer opens the read-only information form. It has no OK button and no
  // strip, and a typed key leaves the text as it was.
  int result = Run(u"report", nullptr, {[&] {
                     EXPECT_EQ(WinControlGetText(box), u"标题");
                     EXPECT_FALSE(WindowIsVisible(c().common.ok));
                     EXPECT_FALSE(WindowIsVisible(c().common.strip));
                     EXPECT_EQ(ButtonGetCaption(c().common.cancel), u"关闭");
                     EXPECT_EQ(CodeEditorSend(c().editor, SCI_GETREADONLY), 1);
                     Key(c().editor, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
                     EXPECT_EQ(CodeEditorGetText(c().editor), u"report");
                     FormClose(box);
                   }},
                   u"标题");
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(asked.empty());
}

TEST_F(SparkInputBoxTest, TheTitleBarClosePathAsksOnlyAfterAnEdit) {
  std::u16string text = u"start";
  int result = Run(text, &text, {[&] {
                     // With the text unchanged, closing through the form asks nothing and returns
                     // 0.
                     FormClose(box);  // unchanged: closes at once
                   }});
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(asked.empty());

  // Answering Cancel to the first question has to keep the form open.
  answer = kIdCancel;
  result = Run(text, &text, {[&] {
                 Key(c().editor, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
                 // Escape takes the same path as the title bar close, so the edited text triggers
                 // the question.
                 Key(c().editor, Qt::Key_Escape, Qt::NoModifier);
                 EXPECT_EQ(asked.size(), 1u);
                 EXPECT_TRUE(box.HasWindow());  // Cancel keeps the form
                 answer = kIdOk;
                 // This time the answer is OK, so the edit is discarded. The result stays 0 and
                 // the caller's text keeps its starting value.
                 FormClose(box);
                 EXPECT_FALSE(box.HasWindow());
               }});
  EXPECT_EQ(result, 0);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], u"内容已经修改，确认要放弃？");
  EXPECT_EQ(text, u"start");
}

TEST_F(SparkInputBoxTest, ButtonsRestoreClearPasteAndConfirmWithoutAsking) {
  std::u16string text = u"one";
  int result = Run(
      text, &text, {[&] {
        box.Widget()->grab().save(QString::fromStdString(ShotPath("spark_input_box_input.png")));
        // Clear empties the editor, Restore brings back the starting text and Paste replaces the
        // text with the clipboard.
        Click(c().common.clear);
        EXPECT_EQ(CodeEditorGetText(c().editor), u"");
        Click(c().common.restore);
        EXPECT_EQ(CodeEditorGetText(c().editor), u"one");
        ClipboardSetText(u"pasted");
        Click(c().common.paste);
        EXPECT_EQ(CodeEditorGetText(c().editor), u"pasted");
        // OK confirms at once, even though the text changed, and the question handler is never
        // reached.
        Click(c().common.ok);
      }});
  EXPECT_EQ(result, 1);
  EXPECT_EQ(text, u"pasted");
  EXPECT_TRUE(asked.empty());
}

TEST_F(SparkInputBoxTest, ImportPathsAndDropsReplaceTheText) {
  TempDir dir;
  std::u16string a = Utf8ToText(dir.write("a.txt", "x").string());
  std::u16string b = Utf8ToText(dir.write("sub/b.htm", "y").string());
  // The fake dialog checks its owner, multi-select and filter index 3, then reports the two files
  // as chosen.
  fileDialogs.Set([&](rg_TongYongDuiHuaKuang& dialog, WindowHandle owner) {
    EXPECT_EQ(owner, box.Handle());
    EXPECT_TRUE(dialog.multiSelect);
    EXPECT_EQ(dialog.filterIndex, 3);
    dialog.chosen = {a, b};
    return true;
  });
  bool alt = false, ctrl = false;
  keys.Set([&](int vk) { return (vk == 18 && alt) || (vk == 17 && ctrl); });
  std::u16string text;
  int result = Run(u"", &text, {[&] {
                     // With no keys down, the full paths replace the empty text, joined by CRLF.
                     Click(c().common.importPaths);
                     EXPECT_EQ(CodeEditorGetText(c().editor), a + u"\r\n" + b);
                     alt = ctrl = true;
                     // With Alt and Ctrl down, the existing text stays and the file names "a" and
                     // "b" follow, without folder or extension.
                     Click(c().common.importPaths);
                     EXPECT_EQ(CodeEditorGetText(c().editor), a + u"\r\n" + b + u"\r\na\r\nb");
                     // A drop with both keys down replaces the whole text with the names, in drop
                     // order.
                     ASSERT_TRUE(SimulateFileDrop(c().editor, {b, a}));
                     EXPECT_EQ(CodeEditorGetText(c().editor), u"b\r\na");  // Ctrl: titles
                     ctrl = false;
                     // With only Alt down, the drop puts the full paths b then a into the editor,
                     // and OK returns exactly that.
                     ASSERT_TRUE(SimulateFileDrop(c().editor, {b, a}));
                     Click(c().common.ok);
                   }});
  EXPECT_EQ(result, 1);
  EXPECT_EQ(text, b + u"\r\n" + a);
}

TEST_F(SparkInputBoxTest, BoxesNestAndEachCallStartsAfresh) {
  std::u16string outer = u"outer", inner;
  int innerResult = -1;
  int result = Run(outer, &outer, {[&] {
                     // A second box opens while the first one runs; its call returns first.
                     QTimer::singleShot(10, qApp, [] {
                       for (QWidget* w : QApplication::topLevelWidgets())
                         if (w->isVisible() && w->windowTitle() == QStringLiteral("内层"))
                           w->close();
                     });
                     // The inner box closes without confirmation, so this returns 0 and inner is
                     // left alone.
                     innerResult = AskWithSparkInputBox(u"-1", u"", u"内层", &inner);
                     EXPECT_TRUE(box.HasWindow());
                     // Control comes back to the outer box only after the inner call returns. The
                     // outer box is still open and confirms its unedited "outer" with result 1.
                     Click(c().common.ok);
                   }});
  EXPECT_EQ(innerResult, 0);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(outer, u"outer");
  EXPECT_TRUE(asked.empty());  // the inner box started empty and was left unchanged
}

TEST_F(SparkInputBoxTest, ASecondRunWhileOpenReturnsZero) {
  int second = -1;
  std::u16string untouched = u"keep";
  Run(u"x", nullptr, {[&] {
        // A show call on a box that is already open returns 0 at once and never writes the result.
        second = SparkInputBoxShow(box, u"y", u"", u"", &untouched);
        QWidget* w = box.Widget();
        w->grab().save(QString::fromStdString(ShotPath("spark_input_box.png")));
        FormClose(box);
      }});
  EXPECT_EQ(second, 0);
  EXPECT_EQ(untouched, u"keep");
}
