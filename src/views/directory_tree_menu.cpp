// The directory tree's popup menu, keys, commands and in-place renaming.
#include <QFileInfo>
#include <QString>

#include "foundation/config_store.h"
#include "foundation/date_time.h"
#include "foundation/file_helpers.h"
#include "foundation/url_parts.h"
#include "platform/core/desktop.h"
#include "platform/folder_places.h"
#include "views/directory_tree.h"
#include "views/directory_tree_p.h"

using namespace dirtree;

namespace {

// One popup row: a null caption makes the row a separator, and key with ctrl and shift is the
// shortcut text shown beside the caption.
struct MenuLine {
  const char16_t* caption;
  int id;
  const char16_t* key;
  bool ctrl, shift;
};
// The popup's rows in display order; MenuDefinition turns each row into one level-1 item, and each
// null caption into a separator with id 0.
const MenuLine kMenuLines[] = {
    {u"读入", 60002, u"F5", false, false},     {u"打开", 60003, u"F3", false, false},
    {nullptr, 0, u"", false, false},           {u"重命名", 60005, u"F2", false, false},
    {u"删除", 60006, u"Del", false, false},    {u"新建", 60014, u"", false, false},
    {nullptr, 0, u"", false, false},           {u"复制名称", 60008, u"C", true, true},
    {u"复制路径", 60009, u"C", true, false},   {u"跳转剪贴板路径", 60017, u"", false, false},
    {nullptr, 0, u"", false, false},           {u"批量选中", 60011, u"", false, false},
    {u"刷新子目录", 60012, u"", false, false}, {u"加入收藏夹", 60013, u"F7", false, false},
    {nullptr, 0, u"", false, false},           {u"重建目录树", 60016, u"", false, false},
};

// Each item is one run of newline-separated fields: level, the caption twice, id, an empty field,
// key, the ctrl, shift and separator flags as "1" or "0", then two fixed zeros. Every item has the
// same field count, so adding or moving a field shifts every item after it.
void AppendItem(std::u16string& text, int level, const std::u16string& caption, int id,
                const std::u16string& key, bool ctrl, bool shift, bool separator) {
  auto flag = [](bool on) { return on ? u"1" : u"0"; };
  text += u"\n" + DecimalText(level) + u"\n" + caption + u"\n" + caption + u"\n" + DecimalText(id) +
          u"\n\n" + key + u"\n" + flag(ctrl) + u"\n" + flag(shift) + u"\n" + flag(separator) +
          u"\n0\n0";
}

// True only when QFileInfo finds an existing directory at the path; the UTF-16 text is passed to
// QString without conversion.
bool IsDirectory(const std::u16string& path) {
  return QFileInfo(QString::fromUtf16(path.data(), static_cast<qsizetype>(path.size()))).isDir();
}

// A new name is one path component: no separator, no NUL, not "." or "..".
bool IsSingleName(const std::u16string& name) {
  return !name.empty() && name.find(u'/') == std::u16string::npos &&
         name.find(u'\0') == std::u16string::npos && name != u"." && name != u"..";
}

// OK and Cancel with an exclamation icon; callers here go on only when the answer is kIdOk.
constexpr int kConfirmFlags = kMbOkCancel | kMbIconExclamation;

// A folder item goes to the trash and then leaves the tree. A favourite loses its two config keys
// and leaves the tree, and its folder also goes to the trash when IsKeyDown(17) holds after OK.
// Any other item is left alone.
void DeleteSelected(rg_DorvaneMuLuShuKuang1& box, int item) {
  const int icon = Icon(box, item);
  if (IsFolder(icon)) {
    const std::u16string path = DirTreeSelectedPath(box);
    // With no selected path the function returns before asking anything.
    if (path.empty()) return;
    if (ShowMessageBox(u"确定要删除到回收站吗？" + path, kConfirmFlags, u"信息:", box.Handle()) !=
        kIdOk)
      return;
    if (!MoveToTrash(path)) {
      // Only the trash is used: a folder that cannot go there stays where it is.
      ShowMessageBox(u"无法移到回收站，文件夹未删除：" + path, kMbOk, u"信息:", box.Handle());
      return;
    }
    // The item is removed only after MoveToTrash succeeded, so the tree does not drop a folder
    // that is still on disk.
    RemoveItem(box, item);
    return;
  }
  if (!IsFavourite(box, item)) return;
  const std::u16string text =
      u"确定要删除收藏项吗？" + Text(box, item) +
      u"\r\n(如果需要连同收藏指向的文件夹一起删除，请按下Ctrl键再点击确定按钮)";
  if (ShowMessageBox(text, kConfirmFlags, u"信息:", box.Handle()) != kIdOk) return;
  // The key state is read after the dialog has returned, so the key must still be held at that
  // moment. The result of MoveToTrash is not checked, so the favourite entry is removed either
  // way.
  if (IsKeyDown(17)) {
    const std::u16string path = DirTreeSelectedPath(box);
    if (!path.empty()) MoveToTrash(path);
  }
  // These are the same id + 名称 and id + 路径 keys that AddFavourite writes; with no config only the
  // tree item goes.
  if (rg_DorvaneNeiCunPeiZhiJiLei* config = Config(box)) {
    const std::u16string section = DirTreeFavouritesSection(box);
    const std::u16string id = DecimalText(Data(box, item));
    GlobalConfigDelete(*config, section, id + u"名称");
    GlobalConfigDelete(*config, section, id + u"路径");
  }
  RemoveItem(box, item);
}

// Stores the selected folder under a new id in the favourites section and in favouritePaths, then
// adds it with icon 3 under the group item that TreeFindTopItemWithIcon2 finds. With no such group
// nothing is stored.
void AddFavourite(rg_DorvaneMuLuShuKuang1& box, int item) {
  const int group = TreeFindTopItemWithIcon2(box.tree);
  if (group < 0) return;
  const std::u16string path = DirTreeSelectedPath(box);
  const std::u16string name = Text(box, item);
  // Two favourites added within one second get ids of their own.
  const int32_t id = FreeFavouriteId(box, static_cast<int32_t>(DateToUnixTime(DateNow())));
  if (rg_DorvaneNeiCunPeiZhiJiLei* config = Config(box)) {
    const std::u16string section = DirTreeFavouritesSection(box);
    ConfigSetValue(*config, section, DecimalText(id) + u"名称", name);
    ConfigSetValue(*config, section, DecimalText(id) + u"路径", path);
  }
  // favouritePaths is updated even when there is no config, so the path is known for this session
  // only.
  box.favouritePaths[id] = path;
  TreeLocator groupLocator;
  const int added = TreeInsertChild(box.tree, group, name, 3, -1, id, groupLocator, true);
  if (added < 0) return;
  // A "+" child makes the new item expandable; FirstChildIsPlaceholder recognises it, and loading
  // the subfolders replaces it.
  if (!path.empty() && HasSubdirectories(path)) {
    TreeLocator locator;
    TreeInsertChild(box.tree, added, u"+", -1, -1, 0, locator, true);
  }
  TreeEnsureVisible(box.tree, added);
}

// An existing file path locates the folder that holds it, through PathDirectoryPart(text, 1). An
// empty or missing path shows a message that includes the clipboard text.
void JumpToClipboardPath(rg_DorvaneMuLuShuKuang1& box) {
  const std::u16string text = ClipboardGetText();
  if (!text.empty() && PathExists(text)) {
    DirTreeLocatePath(box, IsDirectory(text) ? text : PathDirectoryPart(text, 1));
    return;
  }
  ShowMessageBox(u"剪贴板中的路径不存在：" + text, kMbOk, u"信息:", box.Handle());
}

}  // namespace

// The text starts with "1", then the root item at level 0 with id 60000, then every kMenuLines row
// at level 1, so all commands sit in one flat list under the root.
std::u16string rg_DorvaneMuLuShuKuangCaiChanLei::MenuDefinition() const {
  std::u16string text = u"1";
  AppendItem(text, 0, u"顶级菜单", 60000, {}, false, false, false);
  for (const MenuLine& line : kMenuLines) {
    if (!line.caption)
      AppendItem(text, 1, {}, 0, {}, false, false, true);
    else
      AppendItem(text, 1, line.caption, line.id, line.key, line.ctrl, line.shift, false);
  }
  return text;
}

// Enables items from the kind of the selected item. With no selection the icon is -1, which
// matches none of 6, 8 or 2, so Open, New, Copy path and Refresh stay enabled, and DirTreeCommand
// then returns for the ones that need a selection. Items not set here keep their previous state.
void DirTreeUpdateMenu(rg_DorvaneMuLuShuKuang1& box) {
  const int selection = TreeGetSelection(box.tree);
  const int icon = selection >= 0 ? Icon(box, selection) : -1;
  const bool group = icon == 6 || icon == 8 || icon == 2;
  const bool folder = IsFolder(icon);
  const bool favourite = selection >= 0 && IsFavourite(box, selection);
  rg_CaiChanLei& menu = box.menu;
  MenuEnableItem(menu, kDirCmdOpen, !group);
  MenuEnableItem(menu, kDirCmdNewFolder, !group);
  MenuEnableItem(menu, kDirCmdCopyPath, !group);
  MenuEnableItem(menu, kDirCmdRefresh, !group);
  MenuEnableItem(menu, kDirCmdDelete, folder || favourite);
  // A mounted file system's label cannot be set here, so only folders and favourites rename.
  MenuEnableItem(menu, kDirCmdRename, folder || favourite);
  MenuEnableItem(menu, kDirCmdAddFavourite, folder);
}

// The enabled states are refreshed before the menu is built. Without a window, chosen stays 0, so
// no command runs, but dirMenuClosed is still raised, and it is raised before the chosen command
// runs.
void DirTreeShowMenu(rg_DorvaneMuLuShuKuang1& box) {
  DirTreeUpdateMenu(box);
  MenuBuild(box.menu);
  int chosen = 0;
  if (box.HasWindow()) {
    const ScreenPoint at = CursorScreenPos();
    chosen = MenuTrackPopup(box.menu, box, at.x + 3, at.y + 3);
  }
  box.dirMenuClosed.Raise(box);
  if (chosen != 0) DirTreeCommand(box, chosen);
}

// Returns 1 only when the key ran a command. A selectedItem at or past itemCount is reset to -1
// and the key is ignored.
int DirTreeOnKey(rg_DorvaneMuLuShuKuang1& box, int key, int modifiers) {
  if (box.tree.selectedItem < 0) return 0;
  if (box.tree.selectedItem >= box.tree.itemCount) {
    box.tree.selectedItem = -1;
    return 0;
  }
  const bool ctrl = (modifiers & kModCtrl) != 0, shift = (modifiers & kModShift) != 0;
  int id = 0;
  switch (key) {
    case 0x74:  // F5
      id = kDirCmdLoad;
      break;
    case 0x72:  // F3
      id = kDirCmdOpen;
      break;
    case 0x2E:  // Delete
      id = kDirCmdDelete;
      break;
    case 0x43:  // C
      // Ctrl+Shift+C copies the name, Ctrl+C copies the path, and a plain C does nothing.
      if (ctrl) id = shift ? kDirCmdCopyName : kDirCmdCopyPath;
      break;
    case 0x76:  // F7
      id = kDirCmdAddFavourite;
      break;
    default:
      break;
  }
  if (id == 0) return 0;
  // Shortcuts pass the same enabled test as the menu, so a key cannot run a command the menu would
  // grey out.
  DirTreeUpdateMenu(box);
  if (MenuIsItemEnabled(box.menu, id) == 0) return 0;
  DirTreeCommand(box, id);
  return 1;
}

// The first switch handles the commands that work without a selection; every later command needs
// selection >= 0.
void DirTreeCommand(rg_DorvaneMuLuShuKuang1& box, int id) {
  const int selection = TreeGetSelection(box.tree);
  switch (id) {
    case kDirCmdLoad:
      box.folderChosen.Raise(box, 0);
      return;
    case kDirCmdCopyName:
      if (selection >= 0) ClipboardSetText(Text(box, selection));
      return;
    case kDirCmdJumpToClipboard:
      JumpToClipboardPath(box);
      return;
    case kDirCmdRebuild: {
      // The path is taken before the rebuild because rebuilding replaces the items, so only the
      // path can find the same folder again afterwards.
      const std::u16string remembered = DirTreeSelectedPath(box);
      BuildDirectoryTree(box);
      if (!remembered.empty()) DirTreeLocatePath(box, remembered);
      return;
    }
    case kDirCmdNewFolder:
      DirTreeNewFolder(box);
      return;
    default:
      break;
  }
  if (selection < 0) return;
  switch (id) {
    case kDirCmdOpen: {
      const std::u16string path = DirTreeSelectedPath(box);
      if (IsDirectory(path)) OpenFolderWithDesktop(path);
      return;
    }
    case kDirCmdRename:
      // Only the editor opens here; DirTreeOnBeforeEdit and DirTreeOnEditDone below hold the rules
      // for which items may be renamed and what a new name does.
      TreeBeginEdit(box.tree, selection, -1);
      return;
    case kDirCmdDelete:
      DeleteSelected(box, selection);
      return;
    case kDirCmdCopyPath:
      ClipboardSetText(DirTreeSelectedPath(box));
      return;
    case kDirCmdCheckChildren: {
      std::vector<int32_t> children, offsets;
      // Level -1 collects the descendants of the selection into children; if none are found,
      // nothing is changed.
      if (TreeFindItemsByLevel(box.tree, -1, children, offsets, selection) <= 0) return;
      // One command both sets and clears: every child gets value 0 while IsKeyDown(17) holds, else
      // 1, and the tree is redrawn once after the loop.
      const int value = IsKeyDown(17) ? 0 : 1;
      for (int32_t child : children) {
        TreeLocator locator;
        TreeSetItem(box.tree, child, nullptr, -1, value, locator, true);
      }
      RedrawTree(box.tree, -1);
      return;
    }
    case kDirCmdRefresh:
      DirTreeLoadSubfolders(box, selection);
      return;
    case kDirCmdAddFavourite:
      // Only folders become favourites, which is the same test that enables this item in
      // DirTreeUpdateMenu.
      if (IsFolder(Icon(box, selection))) AddFavourite(box, selection);
      return;
    default:
      return;
  }
}

// Creates the first free 新文件夹N under the selected folder, counting from N = 1, and returns its
// full path, or an empty string on any failure. For example, if 新文件夹1 exists, the new folder is
// 新文件夹2.
std::u16string DirTreeNewFolder(rg_DorvaneMuLuShuKuang1& box) {
  const int selection = TreeGetSelection(box.tree);
  const std::u16string base = DirTreeSelectedPath(box);
  // base must end in '/' because the name is appended with no separator.
  if (selection < 0 || base.empty() || base.back() != u'/' || !IsDirectory(base)) return {};
  std::u16string name, path;
  // The loop has no upper bound; it stops at the first name PathExists reports as missing.
  for (int n = 1;; ++n) {
    name = u"新文件夹" + DecimalText(n);
    path = base + name;
    if (!PathExists(path)) break;
  }
  if (!DirectoryCreate(path)) {
    ShowMessageBox(u"创建文件夹失败：" + path, kMbOk, u"信息:", 0);
    return {};
  }
  // If the children were never loaded (placeholder first), a reload from disk brings in the new
  // folder, which is then located. Otherwise the new folder is inserted directly with icons 5 and
  // 4 and selected.
  if (FirstChildIsPlaceholder(box, selection)) {
    DirTreeLoadSubfolders(box, selection);
    DirTreeLocatePath(box, path);
  } else {
    TreeLocator locator;
    TreeSetExpanded(box.tree, selection, true, false, locator);
    TreeLocator parentLocator;
    const int added = TreeInsertChild(box.tree, selection, name, 5, 4, 0, parentLocator, false);
    if (added >= 0) TreeSetSelection(box.tree, added);
  }
  // Editing starts on whatever is selected now, so the user can name the new folder at once
  // through DirTreeOnEditDone.
  TreeBeginEdit(box.tree, TreeGetSelection(box.tree), -1);
  return path;
}

// Returns 0 to allow editing and 1 to refuse it; only folders and favourites may be edited.
int DirTreeOnBeforeEdit(rg_DorvaneMuLuShuKuang1& box, int item) {
  if (IsFolder(Icon(box, item))) return 0;
  if (IsFavourite(box, item)) return 0;
  return 1;  // system folders, groups and mounted file systems keep their names
}

// Returns 0 to keep the new text and 1 to keep the old text. An empty or unchanged text is refused
// before anything is touched.
int DirTreeOnEditDone(rg_DorvaneMuLuShuKuang1& box, int item, const std::u16string& oldText,
                      const std::u16string& newText) {
  if (newText.empty() || newText == oldText) return 1;
  if (IsFolder(Icon(box, item))) {
    // One name only: a separator or a dot name would move the folder elsewhere.
    if (!IsSingleName(newText)) return 1;
    // The trailing separator is removed first so that the directory part is the parent and not the
    // folder itself.
    const std::u16string oldPath = WithoutTrailingBackslash(DirTreeItemPath(box, item));
    if (oldPath.empty()) return 1;
    const std::u16string newPath = PathDirectoryPart(oldPath, 1) + u"/" + newText;
    // A failed rename returns 1, so the item shows its old name again.
    return RenameNoReplace(oldPath, newPath) ? 0 : 1;
  }
  if (IsFavourite(box, item)) {
    rg_DorvaneNeiCunPeiZhiJiLei* config = Config(box);
    if (!config) return 1;
    // Renaming a favourite changes only its stored name; its path and the folder on disk stay as
    // they are.
    ConfigSetValue(*config, DirTreeFavouritesSection(box), DecimalText(Data(box, item)) + u"名称",
                   newText);
    return 0;
  }
  return 1;
}
