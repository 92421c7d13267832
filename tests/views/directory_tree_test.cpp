// The directory tree box over a temporary folder tree: building, favourites, path selection,
// lazy reading, the menu's enabling and the commands.
#include <gtest/gtest.h>

#include "foundation/config_store.h"
#include "foundation/file_helpers.h"
#include "platform/menus.h"
#include "support/scoped_state.h"
#include "views/directory_tree_fixture.h"

namespace {

using Texts = std::vector<std::u16string>;

// Parses the menu text and expects a level-0 top item followed by 16 level-1 rows, 17 entries in
// all.
TEST(DirTreeMenu, DefinitionHoldsTheCommandsKeysAndSeparators) {
  rg_DorvaneMuLuShuKuangCaiChanLei menu;
  std::vector<MenuItem> items = ParseMenuDefinition(menu.MenuDefinition());
  ASSERT_EQ(items.size(), 17u);
  EXPECT_EQ(items[0].level, 0);
  EXPECT_EQ(items[0].id, 60000);
  EXPECT_EQ(items[0].caption, u"顶级菜单");
  // A row with id 0 stands for a separator, with an empty caption and no key.
  struct Row {
    const char16_t* caption;
    int id;
    const char16_t* key;
    bool ctrl, shift;
  };
  const Row rows[] = {{u"读入", 60002, u"F5", false, false},
                      {u"打开", 60003, u"F3", false, false},
                      {u"", 0, u"", false, false},
                      {u"重命名", 60005, u"F2", false, false},
                      {u"删除", 60006, u"Del", false, false},
                      {u"新建", 60014, u"", false, false},
                      {u"", 0, u"", false, false},
                      {u"复制名称", 60008, u"C", true, true},
                      {u"复制路径", 60009, u"C", true, false},
                      {u"跳转剪贴板路径", 60017, u"", false, false},
                      {u"", 0, u"", false, false},
                      {u"批量选中", 60011, u"", false, false},
                      {u"刷新子目录", 60012, u"", false, false},
                      {u"加入收藏夹", 60013, u"F7", false, false},
                      {u"", 0, u"", false, false},
                      {u"重建目录树", 60016, u"", false, false}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    // Offset by one, since items[0] is the top menu.
    const MenuItem& item = items[i + 1];
    SCOPED_TRACE(i);
    EXPECT_EQ(item.level, 1);
    EXPECT_EQ(item.caption, rows[i].caption);
    EXPECT_EQ(item.name, rows[i].caption);
    EXPECT_EQ(item.id, rows[i].id);
    EXPECT_EQ(item.keyName, rows[i].key);
    EXPECT_EQ(item.ctrl, rows[i].ctrl);
    EXPECT_EQ(item.shift, rows[i].shift);
    // The expectation ties separators to id 0 exactly.
    EXPECT_EQ(item.separator, rows[i].id == 0);
    EXPECT_FALSE(item.checked || item.disabled);
  }
}

// IsBrowsableMount decides from the root, file-system type and device. Here real devices and an
// overlay root pass, while proc, cgroup2, tmpfs wherever it is mounted, squashfs on a loop device
// and a root under .snapshots fail.
TEST(FolderPlaces, BrowsableMountsLeaveOutPseudoAndSystemFileSystems) {
  struct Case {
    const char16_t *root, *type, *device;
    bool browsable;
  } cases[] = {
      {u"/", u"overlay", u"overlay", true},
      {u"/home/", u"ext4", u"/dev/sda2", true},
      {u"/media/me/USB/", u"vfat", u"/dev/sdb1", true},
      {u"/run/media/me/CARD/", u"exfat", u"/dev/mmcblk0p1", true},
      {u"/proc/", u"proc", u"proc", false},
      {u"/sys/fs/cgroup/", u"cgroup2", u"cgroup2", false},
      {u"/dev/shm/", u"tmpfs", u"tmpfs", false},
      {u"/run/user/1000/", u"tmpfs", u"tmpfs", false},
      {u"/snap/core/1/", u"squashfs", u"/dev/loop0", false},
      {u"/data/.snapshots/1/", u"btrfs", u"/dev/sda3", false},
      {u"/srv/cache/", u"tmpfs", u"tmpfs", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << TextToUtf8(c.root));
    EXPECT_EQ(IsBrowsableMount(c.root, c.type, c.device), c.browsable) << TextToUtf8(c.root);
  }
}

using DirTree = DirTreeFixture;

TEST_F(DirTree, BuildsTheGroupsAndMountsWithRootsKeptOutsideTheirTexts) {
  Show();
  // The system mount has an empty label, so its text begins with a space before the root in
  // brackets, which has no trailing slash.
  const int mnt = Find(u" (" + root + u"mnt)");
  const int usb = Find(u"Lab(el (" + root + u"usb)");
  ASSERT_GE(mnt, 0);
  ASSERT_GE(usb, 0);
  TreeLocator l1, l2;
  // The mounts differ in the fixture's third field, true for mnt and false for usb, and so get
  // different icons.
  EXPECT_EQ(TreeGetItemIcon(box.tree, mnt, l1), 9);
  EXPECT_EQ(TreeGetItemIcon(box.tree, usb, l2), 10);
  // A label holding "(" still leads to its own root.
  EXPECT_EQ(DirTreeItemPath(box, usb), root + u"usb/");
  EXPECT_EQ(DirTreeItemPath(box, Find(u"桌面")), root + u"desk/");
  EXPECT_EQ(DirTreeItemPath(box, Find(u"我的电脑")), u"我的电脑");
  EXPECT_EQ(DirTreeItemPath(box, Find(u"系统字体")), root + u"fonts/");
  EXPECT_EQ(DirTreeItemPath(box, Find(u"我的收藏夹")), u"");
  // "+" is a placeholder child meaning "not read yet"; it is added only when the folder has a
  // sub-folder (desk has d1, docs has none).
  EXPECT_EQ(Children(Find(u"桌面")), Texts{u"+"});
  EXPECT_TRUE(Children(Find(u"我的文档")).empty());  // no sub-folder: no expand box
  EXPECT_EQ(Children(Find(u"系统夹")).size(), 9u);
  EXPECT_EQ(box.tree.selectedItem, -1);
  // A later show does not build again.
  WindowSetVisible(box, false);
  // Expanding while hidden adds rows; if showing again rebuilt the tree, the count would fall
  // back.
  const int count = box.tree.itemCount;
  DirTreeOnExpanding(box, mnt);
  WindowSetVisible(box, true);
  EXPECT_GT(box.tree.itemCount, count);
}

// When the section is empty, the build writes one favourite keyed by the fake clock in seconds
// (1700000000000 ms gives 1700000000), as a 名称 key plus a 路径 key.
TEST_F(DirTree, EmptyFavouritesSectionGetsTheProgramFolderOnce) {
  Show();
  const std::u16string section = u"目录树_收藏夹";
  std::vector<std::u16string> keys;
  GlobalConfigListKeys(config, keys, {}, {}, section, {}, {});
  EXPECT_EQ(keys, (Texts{u"1700000000名称", u"1700000000路径"}));
  EXPECT_EQ(ConfigGetValue(config, section, u"1700000000名称", {}), u"本软件所在目录");
  EXPECT_EQ(ConfigGetValue(config, section, u"1700000000路径", {}), ProgramDirectory());
  EXPECT_EQ(Children(Find(u"收藏夹")), Texts{u"本软件所在目录"});
  // A section with favourites is read as it is; a favourite without path has none, nor do its
  // folders (never a path relative to the working folder).
  rg_DorvanePeiZhiLei other;
  // A second config with three keys: id 5 has a name and path, id 7 a name only.
  ConfigSetValue(other, section, u"5名称", u"five");
  ConfigSetValue(other, section, u"5路径", root + u"mnt/");
  ConfigSetValue(other, section, u"7名称", u"lost");
  box.config = &other;
  BuildDirectoryTree(box);
  keys.clear();
  GlobalConfigListKeys(other, keys, {}, {}, section, {}, {});
  // Still three keys: no default is added to a section that already holds favourites.
  EXPECT_EQ(keys.size(), 3u);
  EXPECT_EQ(Children(Find(u"收藏夹")), (Texts{u"five", u"lost"}));
  // Only the favourite with a path gets the unread placeholder.
  EXPECT_EQ(Children(Find(u"five")), Texts{u"+"});
  EXPECT_EQ(DirTreeItemPath(box, Find(u"five")), root + u"mnt/");
  EXPECT_EQ(DirTreeItemPath(box, Find(u"lost")), u"");
}

TEST_F(DirTree, FirstExpansionReadsVisibleFoldersSortedAndLaterOnesReadNothing) {
  Show();
  const int mnt = Find(u" (" + root + u"mnt)");
  EXPECT_EQ(Children(mnt), Texts{u"+"});
  int chosen = 0;
  // Counts folderChosen calls; expanding must never raise it.
  box.folderChosen.Bind(EventBinding::Create(this), [&](rg_DorvaneMuLuShuKuang1&, int) {
    ++chosen;
    return 0;
  });
  // Replaces the placeholder with the folder's sub-folders. .hidden is left out and the order
  // ignores case (a, B, c); c has no sub-folder, so it has no placeholder.
  DirTreeOnExpanding(box, mnt);
  TreeLocator locator;
  TreeSetExpanded(box.tree, mnt, true, false, locator);
  EXPECT_EQ(Children(mnt), (Texts{u"a", u"B", u"c"}));
  EXPECT_EQ(Children(Find(u"a")), Texts{u"+"});
  EXPECT_TRUE(Children(Find(u"c")).empty());
  EXPECT_EQ(DirTreeItemPath(box, Find(u"a")), root + u"mnt/a/");
  // Collapsed and expanded again: the disk is not read again.
  std::filesystem::create_directories(temp.path() / "mnt/d");
  TreeLocator again;
  TreeSetExpanded(box.tree, mnt, false, false, again);
  DirTreeOnExpanding(box, mnt);
  EXPECT_EQ(Children(mnt).size(), 3u);
  EXPECT_EQ(chosen, 0);
}

TEST_F(DirTree, SelectsPathsThroughDesktopOrTheLongestMountRoot) {
  Show();
  struct Case {
    std::u16string path;
    std::u16string selected;  // the selected item's text; empty = not found
  } cases[] = {
      {root + u"mnt/a/x", u"x"},
      {u"  " + root + u"mnt/a/x/  ", u"x"},      // trimmed
      {root + u"mnt//a///", u"a"},               // empty names skipped
      {root + u"mnt/", u" (" + root + u"mnt)"},  // a root selects the mount itself
      {root + u"usb/u/", u"u"},
      {root + u"desk/d1", u"d1"},
      {root + u"mnt/A", u""},          // names match exactly
      {root + u"mnt/.hidden/h", u""},  // only under a hidden folder
      {root + u"mnt/missing", u""},
      {root + u"mnt/a/../B", u""},
      {temp.text(), u""},  // under no mount
      // The desktop's path inside another path is no desktop path.
      {root + u"mnt" + root + u"desk", u"desk"},
  };
  // Makes a mount path that contains the desktop's full path as text, e.g. root/mnt followed by
  // root again and desk.
  std::filesystem::create_directories(temp.path() / ("mnt" + TextToUtf8(root) + "desk"));
  for (const Case& c : cases) {
    SCOPED_TRACE(TextToUtf8(c.path));
    // Each case starts from a fresh tree with no selection, so no earlier read or selection
    // carries over.
    TreeClearItems(box.tree);
    box.tree.selectedItem = -1;
    BuildDirectoryTree(box);
    const int item = DirTreeSelectPath(box, c.path);
    if (c.selected.empty()) {
      // When no item matches, -1 comes back and nothing is selected.
      EXPECT_EQ(item, -1);
      EXPECT_EQ(box.tree.selectedItem, -1);
    } else {
      ASSERT_GE(item, 0);
      EXPECT_EQ(box.tree.selectedItem, item);
      EXPECT_EQ(TextOf(item), c.selected);
    }
  }
  // The other path with the desktop's text inside was found through its mount.
  EXPECT_EQ(DirTreeSelectedPath(box), root + u"mnt" + root + u"desk/");
  // A desktop path is found under 桌面.
  const int d1 = DirTreeSelectPath(box, root + u"desk/d1/");
  // A path under the desktop, trailing slash included, resolves to the first child under 桌面.
  EXPECT_EQ(d1, Child(Find(u"桌面"), 0));
}

TEST_F(DirTree, SelectionMovesTheSingleCheckAndRaisesFolderChosen) {
  Show();
  std::vector<int> reasons;
  box.folderChosen.Bind(EventBinding::Create(this), [&](rg_DorvaneMuLuShuKuang1&, int reason) {
    reasons.push_back(reason);
    return 0;
  });
  const int desk = Find(u"桌面"), docs = Find(u"我的文档");
  // Reasons 1 and 2 move the single check and are forwarded; reason 3 leaves the check on docs and
  // raises nothing.
  DirTreeOnSelectionChanged(box, desk, 1);
  DirTreeOnSelectionChanged(box, docs, 2);
  DirTreeOnSelectionChanged(box, desk, 3);  // a right click
  std::vector<int32_t> checked;
  TreeGetCheckedItems(box.tree, checked, nullptr, nullptr, nullptr);
  EXPECT_EQ(checked, std::vector<int32_t>{docs});
  EXPECT_EQ(reasons, (std::vector<int>{1, 2}));
}

// The enabled commands for each kind of item.
TEST_F(DirTree, MenuEnablingFollowsTheSelectedItemsKind) {
  Show();
  DirTreeSelectPath(box, root + u"mnt/a");
  // mnt/a is an ordinary folder, the only kind here that may be added to favourites.
  const int folder = box.tree.selectedItem;
  // The columns map to ids: open 60003, newFolder 60014, copyPath 60009, refresh 60012, del 60006,
  // rename 60005, favourite 60013.
  struct Case {
    int item;
    bool open, newFolder, copyPath, refresh, del, rename, favourite;
  } cases[] = {
      {Find(u"我的电脑"), false, false, false, false, false, false, false},
      {Find(u"系统夹"), false, false, false, false, false, false, false},
      {Find(u"收藏夹"), false, false, false, false, false, false, false},
      {Find(u"系统字体"), true, true, true, true, false, false, false},
      {Find(u"本软件所在目录"), true, true, true, true, true, true, false},
      {Find(u" (" + root + u"mnt)"), true, true, true, true, false, false, false},
      {Find(u"桌面"), true, true, true, true, false, false, false},
      {folder, true, true, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TextToUtf8(TextOf(c.item)));
    box.tree.selectedItem = c.item;
    DirTreeUpdateMenu(box);
    EXPECT_EQ(MenuIsItemEnabled(box.menu, 60003), c.open);
    EXPECT_EQ(MenuIsItemEnabled(box.menu, 60014), c.newFolder);
    EXPECT_EQ(MenuIsItemEnabled(box.menu, 60009), c.copyPath);
    EXPECT_EQ(MenuIsItemEnabled(box.menu, 60012), c.refresh);
    EXPECT_EQ(MenuIsItemEnabled(box.menu, 60006), c.del);
    EXPECT_EQ(MenuIsItemEnabled(box.menu, 60005), c.rename);
    EXPECT_EQ(MenuIsItemEnabled(box.menu, 60013), c.favourite);
    // These five commands stay enabled for every kind, groups included.
    for (int always : {60002, 60008, 60017, 60011, 60016})
      EXPECT_EQ(MenuIsItemEnabled(box.menu, always), 1);
  }
  // Keys run only enabled commands.
  box.tree.selectedItem = Find(u"我的电脑");
  // Ctrl with this key matches 复制路径 (C with Ctrl in the definition). On 我的电脑 that command is
  // disabled, so the key is not handled and 0 comes back.
  EXPECT_EQ(DirTreeOnKey(box, 0x43, kModCtrl), 0);
  box.tree.selectedItem = folder;
  EXPECT_EQ(DirTreeOnKey(box, 0x43, kModCtrl), 1);
  EXPECT_EQ(ClipboardGetText(), root + u"mnt/a/");
  // Adding Shift picks 复制名称: the bare name, with no slash.
  EXPECT_EQ(DirTreeOnKey(box, 0x43, kModCtrl | kModShift), 1);
  EXPECT_EQ(ClipboardGetText(), u"a");
  // This key without modifiers runs 打开, which reaches the fixture's openFolder hook.
  EXPECT_EQ(DirTreeOnKey(box, 0x72, 0), 1);
  EXPECT_EQ(opened, Texts{root + u"mnt/a/"});
}

TEST_F(DirTree, NewFolderTwiceGivesNumberedFoldersOpenForRenaming) {
  Show();
  ASSERT_GE(DirTreeSelectPath(box, root + u"mnt/c"), 0);  // no sub-folders yet
  // The name is 新文件夹 plus the first free number: 1, then 2 on the next call.
  EXPECT_EQ(DirTreeNewFolder(box), root + u"mnt/c/新文件夹1");
  EXPECT_EQ(TextOf(box.tree.selectedItem), u"新文件夹1");
  // The new item is opened for in-place renaming; TreeEndEdit closes that before the next command.
  EXPECT_EQ(box.tree.renaming, 1);
  TreeEndEdit(box.tree);
  ASSERT_GE(DirTreeSelectPath(box, root + u"mnt/c"), 0);
  EXPECT_EQ(DirTreeNewFolder(box), root + u"mnt/c/新文件夹2");
  EXPECT_EQ(TextOf(box.tree.selectedItem), u"新文件夹2");
  EXPECT_EQ(box.tree.renaming, 1);
  EXPECT_TRUE(Exists("mnt/c/新文件夹1") && Exists("mnt/c/新文件夹2"));
  EXPECT_EQ(Children(Find(u"c")), (Texts{u"新文件夹1", u"新文件夹2"}));
  TreeEndEdit(box.tree);
  // Under a folder that still has its placeholder the folder is read and the new one selected.
  ASSERT_GE(DirTreeSelectPath(box, root + u"usb"), 0);
  EXPECT_EQ(DirTreeNewFolder(box), root + u"usb/新文件夹1");
  EXPECT_EQ(DirTreeSelectedPath(box), root + u"usb/新文件夹1/");
  TreeEndEdit(box.tree);
  // Groups have no folder.
  box.tree.selectedItem = Find(u"收藏夹");
  // A group has no folder: an empty string comes back and nothing is created.
  EXPECT_EQ(DirTreeNewFolder(box), u"");
}

TEST_F(DirTree, RenameTakesOneNameOnlyAndNeverReplaces) {
  Show();
  const int c = DirTreeSelectPath(box, root + u"mnt/c");
  ASSERT_GE(c, 0);
  // Each is refused with 1 and the folder stays: a separator, a parent step, the dot names, an
  // existing sibling and an empty name.
  for (const char16_t* bad : {u"x/y", u"../c2", u".", u"..", u"B", u""}) {
    SCOPED_TRACE(TextToUtf8(bad));
    EXPECT_EQ(DirTreeOnEditDone(box, c, u"c", bad), 1);
    EXPECT_TRUE(Exists("mnt/c"));
  }
  EXPECT_TRUE(Exists("mnt/B"));
  // 0 accepts the name and renames the folder on disk.
  EXPECT_EQ(DirTreeOnEditDone(box, c, u"c", u"c 新"), 0);
  EXPECT_TRUE(Exists("mnt/c 新") && !Exists("mnt/c"));
  // Mounts, system folders and groups refuse the edit; favourites rename in their own section.
  EXPECT_EQ(DirTreeOnBeforeEdit(box, Find(u" (" + root + u"mnt)")), 1);
  EXPECT_EQ(DirTreeOnBeforeEdit(box, Find(u"系统字体")), 1);
  const int favourite = Find(u"本软件所在目录");
  EXPECT_EQ(DirTreeOnBeforeEdit(box, favourite), 0);
  // Another current section checks that a favourite rename writes only to 目录树_收藏夹, leaves
  // currentSection as it was and never creates 别的.
  config.currentSection = u"别的";
  EXPECT_EQ(DirTreeOnEditDone(box, favourite, u"本软件所在目录", u"程序"), 0);
  EXPECT_EQ(ConfigGetValue(config, u"目录树_收藏夹", u"1700000000名称", {}), u"程序");
  EXPECT_EQ(config.currentSection, u"别的");
  EXPECT_EQ(config.FindSection(u"别的"), nullptr);
}

TEST_F(DirTree, DeleteMovesToTrashOnlyAndKeepsTheFolderWhenThatFails) {
  Show();
  const int c = DirTreeSelectPath(box, root + u"mnt/c");
  trashWorks = false;
  // With the trash failing there are two messages: the confirmation with flags 0, then an error
  // naming the path.
  DirTreeCommand(box, 60006);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], u"确定要删除到回收站吗？" + root + u"mnt/c/");
  EXPECT_EQ(lastFlags, 0);
  EXPECT_NE(messages[1].find(root + u"mnt/c/"), std::u16string::npos);
  EXPECT_TRUE(Exists("mnt/c"));
  EXPECT_EQ(TextOf(c), u"c");
  // Cancel: nothing happens.
  answer = kIdCancel;
  // With Cancel the trash hook is not called, so trashed still holds only the first attempt.
  DirTreeCommand(box, 60006);
  EXPECT_EQ(trashed.size(), 1u);
  // Success removes the item and clears the selection.
  answer = kIdOk;
  trashWorks = true;
  const int count = box.tree.itemCount;
  DirTreeCommand(box, 60006);
  EXPECT_FALSE(Exists("mnt/c"));
  // c has no sub-folders, so exactly one row goes.
  EXPECT_EQ(box.tree.itemCount, count - 1);
  EXPECT_EQ(box.tree.selectedItem, -1);
  EXPECT_EQ(Find(u"c"), -1);
}

TEST_F(DirTree, FavouritesGetFreeIdsAndDeleteFromTheirOwnSection) {
  Show();
  config.currentSection = u"别的";
  // A key in another section with the clock's id must survive the favourite delete below.
  ConfigSetValue(config, u"别的", u"1700000000名称", u"keep");
  for (const char* folder : {"mnt/a", "mnt/B"}) {
    DirTreeSelectPath(box, root + U(folder));
    DirTreeCommand(box, 60013);
  }
  const std::u16string section = u"目录树_收藏夹";
  // The default favourite holds the clock's id, so the two new ones take the next free ids.
  EXPECT_EQ(ConfigGetValue(config, section, u"1700000001名称", {}), u"a");
  EXPECT_EQ(ConfigGetValue(config, section, u"1700000001路径", {}), root + u"mnt/a/");
  EXPECT_EQ(ConfigGetValue(config, section, u"1700000002名称", {}), u"B");
  EXPECT_EQ(Children(Find(u"收藏夹")), (Texts{u"本软件所在目录", u"a", u"B"}));
  EXPECT_EQ(Children(Child(Find(u"收藏夹"), 1)), Texts{u"+"});
  // Deleting a favourite (Ctrl up) removes its keys only.
  box.tree.selectedItem = Child(Find(u"收藏夹"), 1);
  ASSERT_EQ(TextOf(box.tree.selectedItem), u"a");
  // With Ctrl up, deleting a favourite asks for confirmation and removes only its two keys; the
  // trash and the disk are left alone.
  DirTreeCommand(box, 60006);
  EXPECT_NE(messages.back().find(u"确定要删除收藏项吗？a\r\n"), std::u16string::npos);
  EXPECT_EQ(ConfigGetValue(config, section, u"1700000001名称", u"-"), u"-");
  EXPECT_EQ(ConfigGetValue(config, section, u"1700000001路径", u"-"), u"-");
  EXPECT_EQ(ConfigGetValue(config, u"别的", u"1700000000名称", {}), u"keep");
  EXPECT_EQ(config.currentSection, u"别的");
  EXPECT_TRUE(trashed.empty());
  EXPECT_TRUE(Exists("mnt/a"));
  EXPECT_EQ(Children(Find(u"收藏夹")), (Texts{u"本软件所在目录", u"B"}));
  // With Ctrl down the folder goes to the trash as well.
  ctrlDown = true;
  box.tree.selectedItem = Child(Find(u"收藏夹"), 1);
  ASSERT_EQ(DirTreeSelectedPath(box), root + u"mnt/B/");
  DirTreeCommand(box, 60006);
  EXPECT_EQ(trashed, Texts{root + u"mnt/B/"});
}

TEST_F(DirTree, JumpsToTheClipboardPathAndRebuildKeepsTheSelection) {
  Show();
  const std::filesystem::path file = temp.write("mnt/a/x/file.txt", "x");
  ClipboardSetText(U(file.string()));
  // A file path in the clipboard selects the folder holding it.
  DirTreeCommand(box, 60017);
  EXPECT_EQ(DirTreeSelectedPath(box), root + u"mnt/a/x/");
  ClipboardSetText(root + u"mnt/B");
  DirTreeCommand(box, 60017);
  EXPECT_EQ(DirTreeSelectedPath(box), root + u"mnt/B/");
  ClipboardSetText(root + u"nowhere");
  DirTreeCommand(box, 60017);
  // A path that does not exist shows a message and keeps the selection.
  EXPECT_EQ(messages, Texts{u"剪贴板中的路径不存在：" + root + u"nowhere"});
  EXPECT_EQ(DirTreeSelectedPath(box), root + u"mnt/B/");

  DirTreeSelectPath(box, root + u"mnt/a/x");
  std::filesystem::create_directories(temp.path() / "mnt/a/x2");
  // 60016 rebuilds from disk, so x2 appears, and selects the previous path again.
  DirTreeCommand(box, 60016);
  EXPECT_EQ(DirTreeSelectedPath(box), root + u"mnt/a/x/");
  EXPECT_EQ(Children(Find(u"a")), (Texts{u"x", u"x2"}));
}

TEST_F(DirTree, RefreshRereadsChildrenAndKeepsASelectionBelow) {
  Show();
  DirTreeSelectPath(box, root + u"mnt/c");
  const int a = Find(u"a");
  std::filesystem::create_directories(temp.path() / "mnt/a/y");
  box.tree.selectedItem = a;
  // 60012 rereads a's children, picking up y.
  DirTreeCommand(box, 60012);
  EXPECT_EQ(Children(a), (Texts{u"x", u"y"}));
  // A folder selected below the refreshed one stays selected though its row moves.
  DirTreeSelectPath(box, root + u"mnt/c");
  std::filesystem::create_directories(temp.path() / "mnt/a/z");
  // c's row sits below a and moves when z is added, yet the selection follows the path.
  DirTreeLoadSubfolders(box, a);
  EXPECT_EQ(Children(a), (Texts{u"x", u"y", u"z"}));
  EXPECT_EQ(DirTreeSelectedPath(box), root + u"mnt/c/");
}

TEST_F(DirTree, PopupShowsTheGreyedItemsAndRunsTheChosenCommand) {
  Show();
  DirTreeSelectPath(box, root + u"mnt/a");
  std::vector<MenuItem> shown;
  // The hook stands in for the popup: returning 60009 picks 复制路径, and 0 picks nothing.
  ScopedHook menus(SetMenuPopupHandler,
                   [&](const std::vector<MenuItem>& items, WinControl&, int, int) {
                     shown = items;
                     return 60009;
                   });
  int closed = 0;
  box.dirMenuClosed.Bind(EventBinding::Create(this), [&](rg_DorvaneMuLuShuKuang1&) {
    ++closed;
    return 0;
  });
  // A right click shows the menu, runs the chosen command and raises dirMenuClosed once.
  box.tree.itemRightClicked.Raise(box.tree);
  menus.Set(nullptr);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(ClipboardGetText(), root + u"mnt/a/");
  ASSERT_FALSE(shown.empty());
  box.tree.selectedItem = Find(u"系统夹");
  menus.Set([&](const std::vector<MenuItem>& items, WinControl&, int, int) {
    shown = items;
    return 0;
  });
  DirTreeShowMenu(box);
  menus.Set(nullptr);
  int greyed = 0;
  for (const MenuItem& item : shown) greyed += item.disabled ? 1 : 0;
  // Seven greyed items, matching the seven false columns for 系统夹 in the enabling test.
  EXPECT_EQ(greyed, 7);
}

TEST_F(DirTree, CheckingChildrenStopsTheCheckFollowingTheSelection) {
  Show();
  ASSERT_GE(DirTreeSelectPath(box, root + u"mnt/B"), 0);
  box.tree.selectedItem = Find(u" (" + root + u"mnt)");
  // 60011 on mnt checks its direct children a, B and c, which were read when B was selected.
  DirTreeCommand(box, 60011);
  std::vector<int32_t> checked;
  TreeGetCheckedItems(box.tree, checked, nullptr, nullptr, nullptr);
  EXPECT_EQ(checked.size(), 3u);  // a, B and c
  // While batch checks exist, a selection no longer moves the check.
  DirTreeOnSelectionChanged(box, Find(u"桌面"), 1);
  TreeGetCheckedItems(box.tree, checked, nullptr, nullptr, nullptr);
  EXPECT_EQ(checked.size(), 3u);
  ctrlDown = true;
  // With Ctrl down, 60011 clears every check.
  DirTreeCommand(box, 60011);
  TreeGetCheckedItems(box.tree, checked, nullptr, nullptr, nullptr);
  EXPECT_TRUE(checked.empty());
}

}  // namespace
