// Menus from definition texts, file dialog filters and top-level forms.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include "platform/basic_controls.h"
#include "platform/core/desktop.h"
#include "platform/dpi.h"
#include "platform/file_dialog.h"
#include "platform/forms.h"
#include "platform/menus.h"
#include "platform/top_window.h"
#include "support/mouse_input.h"
#include "support/qt_app.h"
#include "support/scoped_screen.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace {
// Supplies a fixed definition text to the menu functions, so each test case controls exactly which
// lines the builder parses.
class TextMenu : public rg_CaiChanLei {
 public:
  explicit TextMenu(std::u16string text) : text_(std::move(text)) {}
  std::u16string MenuDefinition() const override { return text_; }

 private:
  std::u16string text_;
};

// At the 1.5 scale factor set in the test, this 200 x 100 design size becomes a 300 x 150 client
// area.
class SizedForm : public WinForm {
 public:
  int DesignWidth() const override { return 200; }
  int DesignHeight() const override { return 100; }
};

// At the 1.25 scale factor, its 628-pixel design height becomes 785, taller than the 520-pixel
// area it must fit into.
class TallForm : public WinForm {
 public:
  int DesignWidth() const override { return 500; }
  int DesignHeight() const override { return 628; }
};
}  // namespace

TEST(Menus, DefinitionTextInBothVersions) {
  // Version 1: eleven lines an item, with a key shown, Ctrl and Shift.
  TextMenu tree(
      u"1\n0\n顶级菜单\n顶级菜单\n60000\n\n\n0\n0\n0\n0\n0\n"
      u"1\n复制名称\n复制名称\n60008\n\nC\n1\n1\n0\n0\n0\n"
      u"1\n\n\n0\n\n\n0\n0\n1\n0\n0\n"
      u"1\n读入\n读入\n60002\n\nF5\n0\n0\n0\n1\n1\n"
      u"1\ncut short");
  ASSERT_TRUE(MenuBuild(tree));
  const std::vector<MenuItem>& items = *MenuItems(tree);
  // The fifth item holds only two of its eleven lines, so the builder keeps four items.
  ASSERT_EQ(items.size(), 4u);  // the incomplete last item is dropped
  EXPECT_EQ(items[1].keyName, u"C");
  EXPECT_TRUE(items[1].ctrl && items[1].shift);
  EXPECT_TRUE(items[2].separator);
  EXPECT_TRUE(items[3].checked && items[3].disabled);
  // Item 60002 sets both the checked and disabled flags, so it starts out disabled and reads 0.
  EXPECT_EQ(MenuIsItemEnabled(tree, 60002), 0);
  EXPECT_TRUE(MenuEnableItem(tree, 60002, true));
  EXPECT_EQ(MenuIsItemEnabled(tree, 60002), 1);
  // Enabling an id that no item carries reports failure and changes nothing.
  EXPECT_FALSE(MenuEnableItem(tree, 12345, true));
  EXPECT_EQ(MenuIsItemEnabled(tree, 0), -1);  // separators are no commands

  // Copies share the built items and their states.
  TextMenu copy = tree;
  // The item is disabled through the copy, yet the original reads it as disabled, so both objects
  // see one state.
  MenuEnableItem(copy, 60008, false);
  EXPECT_EQ(MenuIsItemEnabled(tree, 60008), 0);

  // Version 2 has a twelfth line per item; a text without items has no popup.
  TextMenu v2(u"2\n0\nTop\nTop\n1\n\n\n0\n0\n0\n0\n0\n-1\n1\nA\nA\n2\n\n\n0\n0\n0\n0\n0\n-1");
  ASSERT_TRUE(MenuBuild(v2));
  EXPECT_EQ(MenuItems(v2)->back().id, 2);
  TextMenu empty(u"");
  EXPECT_FALSE(MenuBuild(empty));
}

TEST(FileDialog, FilterEntries) {
  // Entries come in description|patterns pairs, with patterns split on ';'. The trailing
  // "dangling" has no pattern part, so only three entries remain.
  std::vector<DialogFilterEntry> entries = ParseDialogFilter(
      u"文本文件(*.txt)|*.txt|网页文件(*.htm;*.html)|*.htm;*.html|全部文件(*.*)|*.*|dangling");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].description, u"网页文件(*.htm;*.html)");
  EXPECT_EQ(entries[1].patterns, (std::vector<std::u16string>{u"*.htm", u"*.html"}));
  EXPECT_EQ(entries[2].patterns, (std::vector<std::u16string>{u"*.*"}));
  EXPECT_TRUE(ParseDialogFilter(u"").empty());
}

TEST(Forms, ClosingQueryEscAndSize) {
  EnsureQtApp();
  // The factor holds only while the hook lives and is reset at the end of the test.
  ScopedHook dpi(SetDpiScaleFactorForTesting, 1.5);
  SizedForm form;
  form.escCloses = true;
  form.alwaysOnTop = true;
  // The closing handler returns keep; while it is nonzero, every close attempt is refused.
  int asked = 0, keep = 1;
  auto binding = EventBinding::Create(&form);
  form.closing.Bind(binding, [&](WinForm&) {
    ++asked;
    return keep;
  });
  ASSERT_TRUE(FormCreateWindow(form));
  EXPECT_EQ(WindowClientWidth(form), 300);
  EXPECT_EQ(WindowClientHeight(form), 150);
  EXPECT_TRUE(form.Widget()->windowFlags() & Qt::WindowStaysOnTopHint);
  rg_edit_box edit;
  ASSERT_TRUE(WinControlCreate(edit, &form, 0, 0, 100, 20, 2));

  // The handler returns 1, so closing is refused but the handler still counts one call.
  EXPECT_FALSE(FormClose(form));  // the query keeps it
  EXPECT_EQ(asked, 1);
  // Esc in a child goes the closing path too.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // With escCloses set, an Esc sent to the child edit box takes the same closing path as
  // FormClose.
  QApplication::sendEvent(edit.Widget(), &esc);
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(form.HasWindow());
  // From now on the handler lets the close go ahead, so the next Esc destroys the form.
  keep = 0;
  QApplication::sendEvent(edit.Widget(), &esc);
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(form.HasWindow());
  EXPECT_FALSE(edit.HasWindow());  // the children's windows went with it
  FormRunUntilClosed(form);        // returns at once
}

TEST(Dialogs, KeptInsideTheAvailableAreaAndWrittenAsTheInterface) {
  EnsureQtApp();
  ScopedHook dpi(SetDpiScaleFactorForTesting, 1.25);
  // Tells window placement to keep frames within the available screen area.
  ScopedHook<bool> fit(SetKeepWindowsInsideScreen, true);
  const QRect area(0, 30, 760, 520);  // a screen with a panel above
  ScopedScreenArea screen(area.left(), area.top(), area.width(), area.height());
  auto inside = [&](QWidget* w) {
    QRect frame = w->frameGeometry();
    return ::testing::AssertionResult(area.contains(frame))
           << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
  };

  // A form taller than the area (628 x 1.25 = 785).
  TallForm form;
  ASSERT_TRUE(FormCreateWindow(form));
  form.Widget()->show();
  // Lets Qt process pending events so the placement is applied before the frame is checked.
  PumpFor(20);
  EXPECT_TRUE(inside(form.Widget())) << "form";
  FormClose(form);

  // Qt's own dialogs: a message box and the file dialog, whose filter reads as given.
  QObject context;
  bool boxSeen = false, dialogSeen = false;
  std::string filterShown, sizeShown, dateShown;
  // Runs inside the message box's own modal loop; rejecting the box lets ShowMessageBox return.
  QTimer::singleShot(50, &context, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxSeen = true;
      EXPECT_TRUE(inside(box)) << "message box";
      // Its icon grows with the factor as its text does.
      EXPECT_EQ(box->iconPixmap().height(), 40);  // 32 x 1.25
      box->reject();
    }
  });
  ShowMessageBox(std::u16string(40, u'长') + u"\n" + std::u16string(40, u'行'), kMbIconInformation,
                 u"信息:", kNoOwnerWindow);
  EXPECT_TRUE(boxSeen);
  QTimer::singleShot(100, &context, [&] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      dialogSeen = true;
      EXPECT_TRUE(inside(dialog)) << "file dialog";
      if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        filterShown = types->currentText().toStdString();
      // Sizes and dates in the default locale, not the system's.
      if (auto* view = dialog->findChild<QTreeView*>()) {
        QAbstractItemModel* model = view->model();
        QModelIndex root = view->rootIndex();
        // The file system model fills its rows asynchronously, so the test waits up to 3000 ms for
        // the folder's rows.
        PumpUntil([&] { return model->rowCount(root) > 0; }, 3000);
        for (int row = 0; row < model->rowCount(root); ++row) {
          if (model->index(row, 0, root).data().toString() != QStringLiteral("a.txt")) continue;
          sizeShown = model->index(row, 1, root).data().toString().toStdString();
          // Column 1 holds the size and column 3 the modification date.
          dateShown = model->index(row, 3, root).data().toString().toStdString();
        }
      }
      dialog->reject();
    }
  });
  TempDir folder;
  const QString file = QString::fromStdString(folder.write("a.txt", std::string(52, 'x')).string());
  QLocale before;
  // Changes Qt's default locale so the dialog formats sizes and dates in Chinese; the old default
  // is restored at the end.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  rg_TongYongDuiHuaKuang dialog;
  dialog.initialFolder = folder.text();
  dialog.filter = u"文本文件(*.txt)|*.txt|全部文件(*.*)|*.*";
  // The index is 1-based, so 2 selects the second pair, "全部文件(*.*)".
  dialog.filterIndex = 2;
  // The dialog is rejected by the timer, so FileDialogShow reports false.
  EXPECT_FALSE(FileDialogShow(dialog, kNoOwnerWindow));
  EXPECT_TRUE(dialogSeen);
  EXPECT_EQ(filterShown, "全部文件(*.*)");
  QLocale chinese;
  // The 52-byte file must show its size in the Chinese locale's data-size format.
  EXPECT_EQ(sizeShown, chinese.formattedDataSize(52).toStdString());
  EXPECT_EQ(dateShown,
            chinese.toString(QFileInfo(file).lastModified(), QLocale::ShortFormat).toStdString());
  QLocale::setDefault(before);
}
