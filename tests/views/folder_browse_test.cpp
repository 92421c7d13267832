// The folder-browse window offscreen: the default folder, paste, new folder, cancel and typed
// paths; and a rendering on the real home folder.
#include "views/folder_browse.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>
#include <QWidget>

#include "foundation/config_store.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"
#include "views/directory_tree_fixture.h"

namespace {

// Each test sets the running hook with Set; the callback gets the open browse window, acts on it
// and closes it with a button, after which BrowseForFolder returns its result.
class FolderBrowse : public DirTreeFixture {
 protected:
  ScopedHook<rg_DorvaneNeiCunPeiZhiJiLei*> globalConfig{SetGlobalConfigObject, &config};
  ScopedHook<std::function<void(rg_DorvaneLiuLanWenJianGaLei&)>> running{SetBrowseWindowRunningHook,
                                                                         nullptr};

  // Reads the path edit, which shows the path the window holds.
  std::u16string EditText(rg_DorvaneLiuLanWenJianGaLei& w) { return WinControlGetText(w.pathEdit); }
};

TEST_F(FolderBrowse, OpensOnTheDefaultFolderAndConfirmsIt) {
  std::u16string seen;
  int selectedText = -1;
  running.Set([&](rg_DorvaneLiuLanWenJianGaLei& w) {
    EXPECT_EQ(WinControlGetText(w), u"选择文件夹");
    EXPECT_EQ(WinControlGetText(w.promptLabel), u"选择图片保存到的文件夹");
    seen = EditText(w);
    selectedText = w.directoryTree.tree.selectedItem;
    EXPECT_TRUE(w.defaultPath.empty());
    w.Widget()->grab().save(QString::fromStdString(ShotPath("folder_browse_tree.png")));
    BrowseWindowOnButton(w, BrowseButton::kOk);
  });
  // The default is passed without a trailing slash; the edit shows it with one, and OK returns
  // that text.
  EXPECT_EQ(BrowseForFolder(u"选择图片保存到的文件夹", root + u"mnt/a/x"), root + u"mnt/a/x/");
  EXPECT_EQ(seen, root + u"mnt/a/x/");
  // A non-negative selected item means the tree selected a node for the default folder.
  EXPECT_GE(selectedText, 0);
}

TEST_F(FolderBrowse, CancelEmptyAndMissingPathsGiveTheDefault) {
  struct Case {
    const char* name;
    std::function<void(rg_DorvaneLiuLanWenJianGaLei&)> act;
  } cases[] = {
      {"cancel", [](auto& w) { BrowseWindowOnButton(w, BrowseButton::kCancel); }},
      {"closed", [](auto& w) { FormClose(w); }},
      {"empty edit",
       [](auto& w) {
         WinControlSetText(w.pathEdit, u"");
         BrowseWindowOnButton(w, BrowseButton::kOk);
       }},
      {"typed missing path",
       [this](auto& w) {
         WinControlSetText(w.pathEdit, root + u"mnt/nothing");
         BrowseWindowOnButton(w, BrowseButton::kOk);
       }},
      {"group selected",
       [](auto& w) {
         // The text of a tree group node, not a path on disk.
         WinControlSetText(w.pathEdit, u"我的电脑");
         BrowseWindowOnButton(w, BrowseButton::kOk);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    running.Set(c.act);
    // Each way out returns the default exactly as passed, without the slash an accepted folder
    // gains.
    EXPECT_EQ(BrowseForFolder(u"选择", root + u"mnt/B"), root + u"mnt/B");
  }
  // A typed existing folder is taken as typed.
  running.Set([this](auto& w) {
    WinControlSetText(w.pathEdit, root + u"mnt/c");
    BrowseWindowOnButton(w, BrowseButton::kOk);
  });
  // With an empty default, a typed existing folder is returned as typed, with no trailing slash
  // added.
  EXPECT_EQ(BrowseForFolder(u"选择", u""), root + u"mnt/c");
}

TEST_F(FolderBrowse, PasteSelectsFoldersAndShowsFilePathsWithoutAcceptingThem) {
  const std::filesystem::path file = temp.write("mnt/a/file.txt", "x");
  const std::u16string filePath = U(file.string());
  running.Set([&](rg_DorvaneLiuLanWenJianGaLei& w) {
    ClipboardSetText(root + u"mnt/a/x");
    BrowseWindowOnButton(w, BrowseButton::kPaste);
    // A pasted folder path selects that folder in the tree, read back with a trailing slash.
    EXPECT_EQ(DirTreeSelectedPath(w.directoryTree), root + u"mnt/a/x/");
    // A drop selects the folder that holds the first dropped item.
    w.directoryTree.tree.filesDropped.Raise(w.directoryTree.tree, {root + u"mnt/B", filePath});
    // The first dropped item, mnt/B, lies in mnt/, so mnt/ is selected rather than B.
    EXPECT_EQ(DirTreeSelectedPath(w.directoryTree), root + u"mnt/");
    ClipboardSetText(filePath);
    BrowseWindowOnButton(w, BrowseButton::kPaste);
    // A pasted file path goes into the edit as it is, without a tree selection.
    EXPECT_EQ(EditText(w), filePath);
    BrowseWindowOnButton(w, BrowseButton::kOk);
  });
  // A file is no folder: the caller gets its default.
  EXPECT_EQ(BrowseForFolder(u"选择", root + u"mnt/B"), root + u"mnt/B");
}

TEST_F(FolderBrowse, NewFolderTwiceUnderTheSelectedFolderKeepsTheWindowOpen) {
  bool open = false;
  running.Set([&](rg_DorvaneLiuLanWenJianGaLei& w) {
    BrowseWindowOnButton(w, BrowseButton::kNewFolder);
    // The first new folder goes under the default mnt/c and starts a rename, which TreeEndEdit
    // ends.
    TreeEndEdit(w.directoryTree.tree);
    DirTreeSelectPath(w.directoryTree, root + u"mnt/c");
    BrowseWindowOnButton(w, BrowseButton::kNewFolder);
    // The second new folder is again in rename, and the window is still open.
    EXPECT_EQ(w.directoryTree.tree.renaming, 1);
    open = w.HasWindow();
    TreeEndEdit(w.directoryTree.tree);
    BrowseWindowOnButton(w, BrowseButton::kOk);
  });
  // OK returns the second new folder, numbered 2 after the first, with a trailing slash.
  EXPECT_EQ(BrowseForFolder(u"选择", root + u"mnt/c"), root + u"mnt/c/新文件夹2/");
  EXPECT_TRUE(open);
  // Both new folders exist on disk, so each button press made a directory.
  EXPECT_TRUE(Exists("mnt/c/新文件夹1") && Exists("mnt/c/新文件夹2"));
}

// The window on the real places of this machine, rendered for a look.
TEST(FolderBrowseReal, RendersOnTheHomeFolder) {
  EnsureQtApp();
  rg_DorvanePeiZhiLei config;
  // This test sets up its own config and hooks, without the fixture.
  ScopedHook globalConfig(SetGlobalConfigObject, &config);
  const std::u16string home = QDir::homePath().toStdU16String();
  std::u16string seen;
  ScopedHook running(SetBrowseWindowRunningHook, [&](rg_DorvaneLiuLanWenJianGaLei& w) {
    seen = WinControlGetText(w.pathEdit);
    w.Widget()->grab().save(QString::fromStdString(ShotPath("folder_browse.png")));
    BrowseWindowOnButton(w, BrowseButton::kCancel);
  });
  EXPECT_EQ(BrowseForFolder(u"选择自动保存到的文件夹", home), home);
  // The edit shows the home folder with a slash; Cancel returns the default unchanged.
  EXPECT_EQ(seen, home + u"/");
}

}  // namespace
