// The spark and super edit boxes: their menus, enabling rules, commands, margin and events.
#include "controls/edit_boxes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>
#include <vector>

#include "platform/core/desktop.h"
#include "platform/dpi.h"
#include "platform/core/runtime.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"

namespace {
// Five rounds, so notifications posted while one round is handled are dealt with in a later one.
void Pump() {
  for (int i = 0; i < 5; ++i) PumpMessages();
}

// The enabled state of each command item the popup showed.
using Shown = std::vector<std::pair<int, bool>>;

class EditBoxTest : public ::testing::Test {
 protected:
  ScopedDpiFactor dpi{SetDpiScaleFactorForTesting, 1.0};
  // Replaces the popup. It records each non-separator item's id and enabled state and the point
  // asked for, and returns choose as the picked id; a test sets choose to a command to have that
  // command run.
  ScopedHook<MenuPopupHandler> menus{
      SetMenuPopupHandler, [this](const std::vector<MenuItem>& items, WinControl&, int x, int y) {
        shown.clear();
        for (const MenuItem& item : items)
          if (!item.separator) shown.emplace_back(item.id, !item.disabled);
        popupAt = {x, y};
        return choose;
      }};
  ScopedCursorSource cursorSource{SetCursorSource, [] { return ScreenPoint{100, 50}; }};

  void SetUp() override {
    EnsureQtApp();
    ASSERT_TRUE(WinControlCreate(top, nullptr, 0, 0, 400, 300, 1));
  }
  // Reports the state the last popup showed for id; an id the popup did not show fails the test.
  bool Enabled(int id) const {
    for (auto [shownId, enabled] : shown)
      if (shownId == id) return enabled;
    ADD_FAILURE() << "item " << id << " not shown";
    return false;
  }
  void RightClick(WinControl& box) {
    QWidget* w = box.Widget();
    // A scroll-area editor takes mouse input on its Qt viewport child, so the press goes there
    // when that child exists. Only a press is sent.
    QWidget* target = w->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport"));
    if (!target) target = w;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
  }

  rg_ZuJianBuJuQi top;
  Shown shown;
  ScreenPoint popupAt;
  int choose = 0;
};

// The spark box's right button gives the menu with the rules of its state.
class SparkBoxTest : public EditBoxTest {
 protected:
  void SetUp() override {
    EditBoxTest::SetUp();
    ASSERT_TRUE(WinControlCreate(box, &top, 0, 0, 300, 200, 2));
  }
  rg_DorvaneHuoHuaBianJiKuang1 box;
};
}  // namespace

// After one version line, each item takes 12 lines in the spark text and 11 in the super one, all
// joined by \n: 1 + 11×12 lines have 132 separators. The head shows the first item's fields (level
// 0, caption and name 顶级菜单, id 8000), and then the second item starts with level 1, 复制(&O), 复制,
// 8003.
TEST(EditBoxMenus, DefinitionTextsHoldTheItemsInOrder) {
  rg_HuoHuaBianJiKuangYouJianCaiChanLei spark;
  rg_ChaoJiBianJiKuangYouJianCaiChanLei super;
  std::u16string sparkText = spark.MenuDefinition();
  std::u16string superText = super.MenuDefinition();
  // Version line, then 12 (spark) or 11 (super) lines an item.
  EXPECT_EQ(std::count(sparkText.begin(), sparkText.end(), u'\n'), 11 * 12);
  EXPECT_EQ(std::count(superText.begin(), superText.end(), u'\n'), 9 * 11);
  EXPECT_EQ(sparkText.substr(0, 2), u"2\n");
  EXPECT_EQ(superText.substr(0, 2), u"1\n");
  const std::u16string head =
      u"2\n0\n顶级菜单\n顶级菜单\n8000\n\n\n0\n0\n0\n0\n0\n-1\n1\n复制(&O)\n复制\n8003\n";
  EXPECT_EQ(sparkText.substr(0, head.size()), head);

  struct Expected {
    rg_CaiChanLei* menu;
    std::vector<int> ids;
  };
  // Id 0 marks a separator. The first item is the top at level 0, and every other item sits at
  // level 1.
  for (const Expected& e :
       {Expected{&spark, {8000, 8003, 8004, 0, 8002, 8005, 8001, 8006, 0, 8007, 8008}},
        Expected{&super, {9000, 9001, 0, 9002, 9003, 9004, 9005, 0, 9006}}}) {
    ASSERT_TRUE(MenuBuild(*e.menu));
    const std::vector<MenuItem>& items = *MenuItems(*e.menu);
    ASSERT_EQ(items.size(), e.ids.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].id, e.ids[i]) << i;
      EXPECT_EQ(items[i].separator, e.ids[i] == 0) << i;
      EXPECT_EQ(items[i].level, i == 0 ? 0 : 1);
      EXPECT_FALSE(items[i].disabled);
    }
  }
  EXPECT_EQ((*MenuItems(spark))[1].caption, u"复制(&O)");
  EXPECT_EQ((*MenuItems(spark))[1].name, u"复制");
  EXPECT_EQ((*MenuItems(super))[8].caption, u"全选(&A)");
}

// The expected widths fit digits × ⌊9 × factor⌋ + ⌊5 × factor⌋. For example, at 1.5 two digits
// give 2×13 + 7 = 33, and at 2.0 they give 2×18 + 10 = 46.
TEST(EditBoxMenus, MarginWidthFollowsTheDigitsOfTheLineCount) {
  struct Case {
    int lines;
    double factor;
    int width;
  } cases[] = {{1, 1.0, 14},   {9, 1.0, 14},     {10, 1.0, 23},     {99, 1.0, 23},
               {100, 1.0, 32}, {9, 1.5, 13 + 7}, {10, 1.5, 26 + 7}, {10, 2.0, 36 + 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lines << " lines x" << c.factor);
    EXPECT_EQ(SparkMarginWidth(c.lines, c.factor), c.width) << c.lines << " x" << c.factor;
  }
}

TEST_F(SparkBoxTest, MarginGrowsAndShrinksWithTheLineCount) {
  // Margin 1 is 0 before any text. After each change the pumped update sizes it: nine lines need
  // one digit (14), ten need two (23), and going back to one line shrinks it again.
  EXPECT_EQ(CodeEditorSend(box, SCI_GETMARGINWIDTHN, 1), 0);
  CodeEditorSetText(box, u"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9");
  Pump();
  EXPECT_EQ(CodeEditorSend(box, SCI_GETMARGINWIDTHN, 1), 14);
  CodeEditorSetText(box, u"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10");
  Pump();
  EXPECT_EQ(CodeEditorSend(box, SCI_GETMARGINWIDTHN, 1), 23);
  CodeEditorSetText(box, u"one");
  Pump();
  EXPECT_EQ(CodeEditorSend(box, SCI_GETMARGINWIDTHN, 1), 14);
}

TEST_F(SparkBoxTest, UpdatesFireContentAndStateEvents) {
  std::vector<char> fired;
  auto binding = EventBinding::Create(this);
  box.ContentChanged.Bind(binding, [&](rg_DorvaneHuoHuaBianJiKuang1&) {
    fired.push_back('C');
    return 0;
  });
  box.StateChanged.Bind(binding, [&](rg_DorvaneHuoHuaBianJiKuang1&) {
    fired.push_back('S');
    return 0;
  });
  // Scrolling alone fires nothing, and a selection change alone fires StateChanged. Content
  // changes fire ContentChanged then StateChanged, and so does a selection change that comes with
  // a vertical scroll.
  struct Case {
    int flags;
    const char* events;
  } cases[] = {{SC_UPDATE_V_SCROLL, ""},   {SC_UPDATE_H_SCROLL, ""},
               {SC_UPDATE_SELECTION, "S"}, {SC_UPDATE_CONTENT | SC_UPDATE_SELECTION, "CS"},
               {SC_UPDATE_CONTENT, "CS"},  {SC_UPDATE_SELECTION | SC_UPDATE_V_SCROLL, "CS"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags);
    fired.clear();
    SparkEditOnUpdate(box, c.flags);
    EXPECT_EQ(std::string(fired.begin(), fired.end()), c.events) << c.flags;
  }
  // Typing reaches the events through the editor's own notification.
  Pump();
  fired.clear();
  WindowSetFocus(box);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(box.Widget(), &key);
  Pump();
  // A typed character must give at least a content event followed by a state event.
  ASSERT_GE(fired.size(), 2u);
  EXPECT_EQ(fired[0], 'C');
  EXPECT_EQ(fired[1], 'S');
  binding->Revoke();
}

TEST_F(SparkBoxTest, EnablingFollowsSelectionReadOnlyAndClipboard) {
  // The clipboard is cleared first so that Paste starts disabled.
  QGuiApplication::clipboard()->clear();
  Pump();
  CodeEditorSetText(box, u"some text");
  CodeEditorSend(box, SCI_SETSEL, 0, 0);
  RightClick(box);
  // The popup opens 3 pixels right of and below the fixed cursor position (100, 50).
  EXPECT_EQ(popupAt.x, 103);
  EXPECT_EQ(popupAt.y, 53);
  // Undo, Select all, Copy all and Paste all are on here; Cut, Copy and Delete need a selection,
  // and Paste needs text on the clipboard.
  EXPECT_TRUE(Enabled(kSparkUndo));  // even with nothing to undo
  EXPECT_TRUE(Enabled(kSparkSelectAll));
  EXPECT_FALSE(Enabled(kSparkCut));
  EXPECT_FALSE(Enabled(kSparkCopy));
  EXPECT_FALSE(Enabled(kSparkDelete));
  EXPECT_FALSE(Enabled(kSparkPaste));  // empty clipboard
  EXPECT_TRUE(Enabled(kSparkCopyAll));
  EXPECT_TRUE(Enabled(kSparkPasteAll));

  ClipboardSetText(u"x");
  CodeEditorSend(box, SCI_SETSEL, 0, 4);
  // Read-only keeps Copy but turns off Cut and Delete. Paste stays on while "x" is on the
  // clipboard.
  CodeEditorSend(box, SCI_SETREADONLY, 1);
  RightClick(box);
  EXPECT_TRUE(Enabled(kSparkCopy));
  EXPECT_FALSE(Enabled(kSparkCut));
  EXPECT_FALSE(Enabled(kSparkDelete));
  EXPECT_TRUE(Enabled(kSparkPaste));

  CodeEditorSend(box, SCI_SETREADONLY, 0);
  choose = kSparkCut;  // the chosen command runs
  RightClick(box);
  EXPECT_TRUE(Enabled(kSparkCut));
  // Cutting the selection 0 to 4 removes "some" and puts it on the clipboard.
  EXPECT_EQ(CodeEditorGetText(box), u" text");
  EXPECT_EQ(ClipboardGetText(), u"some");
}

TEST_F(SparkBoxTest, CopyAllAndPasteAll) {
  CodeEditorSetText(box, u"first\r\nsecond");
  CodeEditorSend(box, SCI_SETSEL, 0, 2);
  SparkEditCommand(box, kSparkCopyAll);
  EXPECT_EQ(ClipboardGetText(), u"first\r\nsecond");  // the whole text, not the selection

  ASSERT_EQ(CodeEditorSend(box, SCI_GETEOLMODE), SC_EOL_CRLF);
  ClipboardSetText(u"a\nb\rc\r\nd");
  SparkEditCommand(box, kSparkPasteAll);
  // Paste all replaces the whole text and converts line ends to the editor's mode. In CR LF mode
  // every lone \n or \r becomes \r\n; in LF mode the lone \r becomes \n.
  EXPECT_EQ(CodeEditorGetText(box), u"a\r\nb\r\nc\r\nd");
  CodeEditorSend(box, SCI_SETEOLMODE, SC_EOL_LF);
  SparkEditCommand(box, kSparkPasteAll);
  EXPECT_EQ(CodeEditorGetText(box), u"a\nb\nc\r\nd");  // CR LF pairs stay

  // No text on the clipboard: the content stays.
  QGuiApplication::clipboard()->setMimeData(new QMimeData);
  Pump();
  ASSERT_FALSE(ClipboardHasText());
  SparkEditCommand(box, kSparkPasteAll);
  EXPECT_EQ(CodeEditorGetText(box), u"a\nb\nc\r\nd");
  // A real empty text replaces it, and undo brings it back.
  ClipboardSetText(u"");
  Pump();
  // The empty-text case is checked only when the clipboard reports holding text after an empty
  // string was set.
  if (ClipboardHasText()) {
    SparkEditCommand(box, kSparkPasteAll);
    EXPECT_EQ(CodeEditorGetText(box), u"");
    SparkEditCommand(box, kSparkUndo);
    EXPECT_EQ(CodeEditorGetText(box), u"a\nb\nc\r\nd");
  }
}

TEST_F(EditBoxTest, SuperBoxUndoFollowsTheEditorAndSelectionRules) {
  rg_DorvaneChaoJiBianJiKuang1 box;
  ASSERT_TRUE(WinControlCreate(box, &top, 0, 0, 300, 200, 2));
  // The super box's font text matches the standard text FontToText writes for a default font.
  EXPECT_EQ(WindowGetFontText(box), u"微软雅黑, 11, 0, 0, 0, 0, 0");
  WinControlSetText(box, u"line one\r\nline two");
  Pump();
  EXPECT_EQ(RichEditGetText(box), u"line one\r\nline two");
  RightClick(box);
  // Text put in with WinControlSetText leaves nothing to undo and no selection, so Undo, Cut and
  // Copy start disabled.
  EXPECT_FALSE(Enabled(kSuperUndo));
  EXPECT_FALSE(Enabled(kSuperCut));
  EXPECT_FALSE(Enabled(kSuperCopy));
  EXPECT_TRUE(Enabled(kSuperSelectAll));

  RichEditSetSelection(box, 0, 4);
  RichEditReplaceSelection(box, u"LINE");
  RichEditSetSelection(box, 0, 4);
  RightClick(box);
  // After the replacement Undo has something to take back, and the selection 0 to 4 enables Cut,
  // Copy and Delete.
  EXPECT_TRUE(Enabled(kSuperUndo));
  EXPECT_TRUE(Enabled(kSuperCut));
  EXPECT_TRUE(Enabled(kSuperCopy));
  EXPECT_TRUE(Enabled(kSuperDelete));

  RichEditSetReadOnly(box, true);
  RightClick(box);
  EXPECT_TRUE(Enabled(kSuperCopy));
  EXPECT_FALSE(Enabled(kSuperCut));
  EXPECT_FALSE(Enabled(kSuperDelete));
  RichEditSetReadOnly(box, false);

  choose = kSuperUndo;
  RightClick(box);
  // Choosing Undo from the menu runs it and brings back the lower-case text.
  EXPECT_EQ(RichEditGetText(box), u"line one\r\nline two");
  SuperEditCommand(box, kSuperSelectAll);
  int start = -1, end = -1;
  RichEditGetSelection(box, start, end);
  EXPECT_EQ(start, 0);
  // The selection end counts the line break as one character: 8 + 1 + 8 = 17, although the text
  // holds 18 characters with \r\n.
  EXPECT_EQ(end, 17);
}
