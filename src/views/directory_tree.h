// The directory tree box: the desktop, the documents folder, the computer with its mounted file
// systems, a group of system folders and the user's favourites, as a folder tree over the tree
// box. Sub-folders are read when a folder is first expanded (a "+" placeholder child marks a
// folder that has some). Items are told apart by their icon:
//   11 desktop, 7 documents, 6 computer, 9 the system's file system, 10 another mounted one,
//   8 the system-folder group, 3 a system folder or a favourite (the parent's icon decides),
//   2 the favourites group, 5 (selected 4) a folder read from disk, -1 the placeholder.
// A mount item's data indexes mountRoots, a system folder's systemFolderPaths and a favourite's
// favouritePaths, so a label never decides where an item leads. Paths end with "/".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/menus.h"
#include "views/tree_box.h"

class rg_DorvaneNeiCunPeiZhiJiLei;

// The tree's popup menu (command ids under 60000).
class rg_DorvaneMuLuShuKuangCaiChanLei : public rg_CaiChanLei {
 public:
  std::u16string MenuDefinition() const override;
};

enum DirTreeCommandId : int {
  kDirCmdLoad = 60002,             // 读入
  kDirCmdOpen = 60003,             // 打开
  kDirCmdRename = 60005,           // 重命名
  kDirCmdDelete = 60006,           // 删除
  kDirCmdCopyName = 60008,         // 复制名称
  kDirCmdCopyPath = 60009,         // 复制路径
  kDirCmdCheckChildren = 60011,    // 批量选中
  kDirCmdRefresh = 60012,          // 刷新子目录
  kDirCmdAddFavourite = 60013,     // 加入收藏夹
  kDirCmdNewFolder = 60014,        // 新建
  kDirCmdRebuild = 60016,          // 重建目录树
  kDirCmdJumpToClipboard = 60017,  // 跳转剪贴板路径
};

// The directory tree: the folders of the disks as a tree box.
class rg_DorvaneMuLuShuKuang1 : public rg_ZuJianBuJuQi {
 public:
  rg_DorvaneMuLuShuKuang1();
  ~rg_DorvaneMuLuShuKuang1() override;
  rg_DorvaneMuLuShuKuang1(const rg_DorvaneMuLuShuKuang1&) = delete;
  rg_DorvaneMuLuShuKuang1& operator=(const rg_DorvaneMuLuShuKuang1&) = delete;

  int DesignWidth() const override;   // 379
  int DesignHeight() const override;  // 514

  int32_t shown = 0;
  rg_DorvaneShuXingKuang tree{true};
  int32_t built = 0;
  std::u16string treeName = u"目录树";  // favourites live in treeName + "_收藏夹"
  int32_t checkFollowsSelection = 1;
  std::map<int32_t, std::u16string> favouritePaths;  // favourite id -> folder
  std::vector<std::u16string> systemFolderPaths;     // by item data 0-8
  std::vector<std::u16string> mountRoots;            // by mount item data
  int32_t loading = 0;  // sub-folders are being read for an expansion: no FolderChosen
  rg_DorvaneMuLuShuKuangCaiChanLei menu;
  // The configuration that keeps the favourites; null = the program's one.
  rg_DorvaneNeiCunPeiZhiJiLei* config = nullptr;

  EventSlot<rg_DorvaneMuLuShuKuang1&, const std::vector<std::u16string>&> dirFilesDropped;
  EventSlot<rg_DorvaneMuLuShuKuang1&, int> folderChosen;  // reason
  EventSlot<rg_DorvaneMuLuShuKuang1&> dirMenuClosed;
  EventSlot<rg_DorvaneMuLuShuKuang1&> dirCheckChanged;

 protected:
  void BindChildEvents() override;
  void CreateChildren() override;
  void ShownChanged(bool isShown) override;
  void ClientSizeChanged(int width, int height) override;

 private:
  EventBindingPtr binding_;
};

// The favourites section: the tree name followed by "_收藏夹".
std::u16string DirTreeFavouritesSection(const rg_DorvaneMuLuShuKuang1& box);

// Loads the icons (once) and builds the tree: what the first shown notification does.
void DirTreeOnShown(rg_DorvaneMuLuShuKuang1& box);
// Empties the tree and fills it anew; nothing is selected afterwards.
void BuildDirectoryTree(rg_DorvaneMuLuShuKuang1& box);
// The item's path (-1 = the selected item); the group items give their own text; empty for none.
std::u16string DirTreeItemPath(rg_DorvaneMuLuShuKuang1& box, int item);
std::u16string DirTreeSelectedPath(rg_DorvaneMuLuShuKuang1& box);
// Selects the item of an existing folder, reading folders on the way; -1 when it cannot.
int DirTreeSelectPath(rg_DorvaneMuLuShuKuang1& box, const std::u16string& path);
// DirTreeSelectPath, rebuilding the tree once when an existing path is not found.
void DirTreeLocatePath(rg_DorvaneMuLuShuKuang1& box, const std::u16string& path);
// Reads the item's sub-folders from disk in place of all its children.
void DirTreeLoadSubfolders(rg_DorvaneMuLuShuKuang1& box, int item);
// The tree box's expanding event: reads the folder when its child is the placeholder.
int DirTreeOnExpanding(rg_DorvaneMuLuShuKuang1& box, int item);
// The tree box's selection event.
void DirTreeOnSelectionChanged(rg_DorvaneMuLuShuKuang1& box, int item, int reason);

// ---- Menu, keys, commands and renaming -------------------------------------------------------
void DirTreeUpdateMenu(rg_DorvaneMuLuShuKuang1& box);
void DirTreeShowMenu(rg_DorvaneMuLuShuKuang1& box);
// Key-down of the tree box (virtual-key code, modifier bits); 1 when a command ran.
int DirTreeOnKey(rg_DorvaneMuLuShuKuang1& box, int key, int modifiers);
void DirTreeCommand(rg_DorvaneMuLuShuKuang1& box, int id);
// Creates "新文件夹N" in the selected folder and opens it for renaming; the new folder's path, or
// empty when nothing was created.
std::u16string DirTreeNewFolder(rg_DorvaneMuLuShuKuang1& box);
// Before-edit: 0 lets the edit open.
int DirTreeOnBeforeEdit(rg_DorvaneMuLuShuKuang1& box, int item);
// Edit done: 0 lets the tree box store the new text, 1 keeps the item's text.
int DirTreeOnEditDone(rg_DorvaneMuLuShuKuang1& box, int item, const std::u16string& oldText,
                      const std::u16string& newText);
