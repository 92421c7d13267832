/*
 * Builds and keeps up a folder tree over a tree box: fixed place items (desktop, documents, the
 * computer with its mounts, a system-folder group, favourites), whose item data indexes side
 * tables in the box, and folder items read from disk only when expanded. The first shown
 * notification loads the icon set once and calls BuildDirectoryTree. Expanding an item whose first
 * child is the placeholder calls DirTreeLoadSubfolders, which swaps those children for the
 * folder's real sub-folders. DirTreeItemPath turns an item into a path by walking folder parents
 * up to a place item; DirTreeSelectPath goes the other way, from a place matched by prefix down
 * through names, reading folders on the way. The loading flag keeps selection moves during such
 * reads from raising folderChosen, and favourites live in the configuration as "<id>名称" and
 * "<id>路径" key pairs.
 */
#include "views/directory_tree.h"

#include <algorithm>
#include <climits>

#include "controls/svg_icons.h"
#include "controls/ui_helpers.h"
#include "foundation/config_store.h"
#include "foundation/date_time.h"
#include "foundation/file_helpers.h"
#include "foundation/text_classes.h"
#include "foundation/text_utils.h"
#include "platform/folder_places.h"
#include "platform/core/text.h"
#include "views/directory_tree_p.h"

namespace dirtree {

int Icon(rg_DorvaneMuLuShuKuang1& box, int item) {
  TreeLocator locator;
  // Out-of-range items give -2, which matches none of the icon codes the file tests, not even the
  // placeholder's -1.
  if (item < 0 || item >= box.tree.itemCount) return -2;
  return TreeGetItemIcon(box.tree, item, locator);
}
int Level(rg_DorvaneMuLuShuKuang1& box, int item) {
  TreeLocator locator;
  if (item < 0 || item >= box.tree.itemCount) return -1;
  return TreeGetItemLevel(box.tree, item, locator);
}
int Data(rg_DorvaneMuLuShuKuang1& box, int item) {
  TreeLocator locator;
  return TreeGetItemData(box.tree, item, locator);
}
std::u16string Text(rg_DorvaneMuLuShuKuang1& box, int item) {
  TreeLocator locator;
  return TreeGetItemText(box.tree, item, locator);
}
int Parent(rg_DorvaneMuLuShuKuang1& box, int item) {
  TreeLocator locator, range;
  return TreeGetParentItem(box.tree, item, locator, range, nullptr);
}
bool IsFavourite(rg_DorvaneMuLuShuKuang1& box, int item) {
  // A favourite and a system folder share icon 3; only the parent's icon (2 for the favourites
  // group) tells them apart.
  return Icon(box, item) == 3 && Icon(box, Parent(box, item)) == 2;
}
// A folder read from disk has icon 5, or 4 as its selected icon.
bool IsFolder(int icon) { return icon == 5 || icon == 4; }

bool FirstChildIsPlaceholder(rg_DorvaneMuLuShuKuang1& box, int item) {
  const int child = item + 1;
  if (item < 0 || child >= box.tree.itemCount) return false;
  // The placeholder counts only directly after the item and exactly one level deeper; a real
  // folder with the placeholder's name has icon 5, so it never matches.
  if (Level(box, child) != Level(box, item) + 1) return false;
  return Icon(box, child) == -1 && Text(box, child) == kPlaceholderText;
}

rg_DorvaneNeiCunPeiZhiJiLei* Config(rg_DorvaneMuLuShuKuang1& box) {
  return box.config ? box.config : GlobalConfigObject();
}

// Counts upward from start to the first id that has neither a name key nor a path key; e.g. with
// "100名称" taken and 101 free, start 100 gives 101. Stopping at INT32_MAX keeps the increment from
// overflowing; with no config or no section, start comes back unchanged.
int32_t FreeFavouriteId(rg_DorvaneMuLuShuKuang1& box, int32_t start) {
  rg_DorvaneNeiCunPeiZhiJiLei* config = Config(box);
  if (!config) return start;
  const auto* section = config->FindSection(DirTreeFavouritesSection(box));
  int32_t id = start;
  while (section && id < INT32_MAX) {
    const std::u16string number = DecimalText(id);
    if (!section->count(number + u"名称") && !section->count(number + u"路径")) break;
    ++id;
  }
  return id;
}

void RemoveItem(rg_DorvaneMuLuShuKuang1& box, int item) {
  TreeLocator locator;
  // Zero records with mode 0 drop the item with its subtree; removed is how many items went.
  const int removed = TreeReplaceSubtree(box.tree, item, 0, {}, 0, locator);
  int& selection = box.tree.selectedItem;
  // Example: removing item 5 with 3 items in all turns a selection of 6 into -1 and a selection of
  // 10 into 7.
  if (selection >= item && selection < item + removed)
    selection = -1;
  else if (selection >= item + removed)
    selection -= removed;
  RedrawTree(box.tree, -1);
}

}  // namespace dirtree

using namespace dirtree;

namespace {

struct SystemFolderEntry {
  const char16_t* text;
  SpecialFolder folder;
};
// The array index is the item data BuildDirectoryTree stores and DirTreeItemPath uses to pick from
// systemFolderPaths, so the order must stay fixed.
const SystemFolderEntry kSystemFolders[9] = {
    {u"我的收藏夹", SpecialFolder::kFavourites},
    {u"系统字体", SpecialFolder::kFonts},
    {u"开始菜单组", SpecialFolder::kStartMenu},
    {u"程序菜单组", SpecialFolder::kPrograms},
    {u"启动菜单组", SpecialFolder::kStartup},
    {u"程序数据目录", SpecialFolder::kAppData},
    {u"Windows安装目录", SpecialFolder::kSystemRoot},
    {u"Windows系统目录", SpecialFolder::kSystemBinary},
    {u"临时文件目录", SpecialFolder::kTemp},
};

struct IconEntry {
  int resource, width, height;
};
// DirTreeOnShown loads these into the tree box in this order, each rendered at its width and
// height.
const IconEntry kIcons[12] = {{530, 24, 24}, {531, 24, 24}, {532, 24, 22}, {533, 24, 24},
                              {534, 24, 24}, {529, 24, 24}, {535, 24, 24}, {536, 24, 20},
                              {537, 24, 24}, {538, 22, 24}, {539, 22, 24}, {540, 24, 24}};

void AddPlaceholderIfNeeded(rg_DorvaneMuLuShuKuang1& box, const std::u16string& path, int level) {
  // An empty path (an unknown special folder) or a folder without sub-folders gets no placeholder,
  // so the expand mark appears only where expanding finds something.
  if (!path.empty() && HasSubdirectories(path))
    TreeAddItem(box.tree, kPlaceholderText, -1, 0, 0, level);
}

// The decimal number in front of "名称"; 0 without digits.
int32_t FavouriteIdOfKey(const std::u16string& key) {
  int64_t value = 0;
  for (char16_t c : key) {
    if (c < u'0' || c > u'9') break;
    // Leading digits only, clamped so long digit runs cannot overflow: "123名称" gives 123,
    // "99999999999名称" gives 2147483647.
    value = std::min<int64_t>(value * 10 + (c - u'0'), INT32_MAX);
  }
  return static_cast<int32_t>(value);
}

bool StartsWith(const std::u16string& text, const std::u16string& prefix) {
  // An empty prefix never matches, so an empty special-folder path cannot claim every target.
  return !prefix.empty() && text.size() >= prefix.size() &&
         text.compare(0, prefix.size(), prefix) == 0;
}

int FirstTopItemWithIcon(rg_DorvaneMuLuShuKuang1& box, int icon) {
  std::vector<int32_t> indexes, offsets;
  // Only level-0 items are searched; -1 when no top item has the icon.
  TreeFindItemsByLevel(box.tree, 0, indexes, offsets, -1);
  for (int32_t i : indexes)
    if (Icon(box, i) == icon) return i;
  return -1;
}

// Visible sub-folder names, ASCII case folded order (exact order among equals).
std::vector<std::u16string> ListSubfolderNames(const std::u16string& folder) {
  rg_DorvaneWenBenShuZuLei listing;
  const int count = ListFilesByPatterns(folder, u"*.*", listing, 1);
  std::vector<std::u16string> names;
  names.reserve(count);
  for (int i = 0; i < count; ++i) {
    std::u16string path = PackedTextArrayGet(listing, i);
    // The listing holds full paths; only the part after the last "/" is kept.
    const size_t slash = path.rfind(u'/');
    names.push_back(slash == std::u16string::npos ? path : path.substr(slash + 1));
  }
  // Characters are compared ASCII-lowercased; a shorter common prefix sorts first, and names equal
  // when folded fall back to exact order, e.g. "Abc" before "abc".
  std::sort(names.begin(), names.end(), [&](const std::u16string& a, const std::u16string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
      if (AsciiLower(a[i]) != AsciiLower(b[i])) return AsciiLower(a[i]) < AsciiLower(b[i]);
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  });
  return names;
}

}  // namespace

rg_DorvaneMuLuShuKuang1::rg_DorvaneMuLuShuKuang1() : binding_(EventBinding::Create(this)) {
  SetBackColor(static_cast<int32_t>(0xFF000000));
}

// Revoking first keeps events bound in BindChildEvents from reaching a box being destroyed.
rg_DorvaneMuLuShuKuang1::~rg_DorvaneMuLuShuKuang1() { binding_->Revoke(); }

int rg_DorvaneMuLuShuKuang1::DesignWidth() const { return 379; }
int rg_DorvaneMuLuShuKuang1::DesignHeight() const { return 514; }

std::u16string DirTreeFavouritesSection(const rg_DorvaneMuLuShuKuang1& box) {
  return box.treeName + u"_收藏夹";
}

void rg_DorvaneMuLuShuKuang1::BindChildEvents() {
  tree.filesDropped.Bind(
      binding_, [this](rg_DorvaneShuXingKuang& sender, const std::vector<std::u16string>& paths) {
        // Only drops on this box's own tree are passed on.
        if (&sender == &tree) dirFilesDropped.Raise(*this, paths);
        return 0;
      });
  tree.expanding.Bind(binding_, [this](rg_DorvaneShuXingKuang&, int item) {
    return DirTreeOnExpanding(*this, item);
  });
  tree.selectionChanged.Bind(binding_, [this](rg_DorvaneShuXingKuang&, int item, int reason, int) {
    DirTreeOnSelectionChanged(*this, item, reason);
    return 0;
  });
  tree.checkChanged.Bind(binding_, [this](rg_DorvaneShuXingKuang&, int) {
    dirCheckChanged.Raise(*this);
    return 0;
  });
  tree.itemRightClicked.Bind(binding_, [this](rg_DorvaneShuXingKuang&) {
    DirTreeShowMenu(*this);
    return 0;
  });
  tree.treeKeyDown.Bind(binding_, [this](rg_DorvaneShuXingKuang&, int key, int modifiers) {
    DirTreeOnKey(*this, key, modifiers);
    return 0;
  });
  tree.beforeEdit.Bind(binding_, [this](rg_DorvaneShuXingKuang&, int item, const std::u16string&) {
    return DirTreeOnBeforeEdit(*this, item);
  });
  tree.editDone.Bind(binding_,
                     [this](rg_DorvaneShuXingKuang&, int item, const std::u16string& oldText,
                            const std::u16string& newText) {
                       return DirTreeOnEditDone(*this, item, oldText, newText);
                     });
}

void rg_DorvaneMuLuShuKuang1::CreateChildren() {
  tree.fontName = u"微软雅黑";
  tree.fontSize = 12;
  tree.hoverUnderline = 1;
  tree.renameOnSecondClick = 1;
  tree.treeLines = 1;
  WinControlCreate(tree, this, DpiScaleRounded(8), 0, DpiScaleRounded(344), DpiScaleRounded(496),
                   101);
}

void rg_DorvaneMuLuShuKuang1::ShownChanged(bool isShown) {
  // Hiding only clears shown; built stays set, so showing again does not rebuild.
  if (isShown)
    DirTreeOnShown(*this);
  else
    shown = 0;
}

void rg_DorvaneMuLuShuKuang1::ClientSizeChanged(int width, int height) {
  // The tree fills the whole client area once it has a window.
  if (tree.HasWindow()) WindowMove(tree, 0, 0, width, height);
  rg_ZuJianBuJuQi::ClientSizeChanged(width, height);
}

void DirTreeOnShown(rg_DorvaneMuLuShuKuang1& box) {
  box.shown = 1;
  // built makes icon loading happen once; later rebuilds reuse the icons already added.
  if (box.built) return;
  box.built = 1;
  // Redraw is off while the twelve icons are added.
  box.tree.autoRedraw = 0;
  for (const IconEntry& icon : kIcons) {
    ByteBuffer image = LoadResourceSvgIcon(icon.resource, icon.width, icon.height, false);
    TreeAddIcon(box.tree, &image);
  }
  box.tree.autoRedraw = 1;
  BuildDirectoryTree(box);
}

void BuildDirectoryTree(rg_DorvaneMuLuShuKuang1& box) {
  rg_DorvaneShuXingKuang& tree = box.tree;
  tree.autoRedraw = 0;
  TreeClearItems(tree);
  // After clearing, the scroll position goes back to the top.
  ScrollSetPosition(tree.verticalBar, 0);
  RedrawTree(tree, -1);

  TreeAddItem(tree, u"桌面", 11, 0, 0, 0);
  AddPlaceholderIfNeeded(box, SpecialFolderPath(SpecialFolder::kDesktop), 1);
  TreeAddItem(tree, u"我的文档", 7, 0, 0, 0);
  AddPlaceholderIfNeeded(box, SpecialFolderPath(SpecialFolder::kDocuments), 1);

  TreeAddItem(tree, u"我的电脑", 6, 0, 2, 0);
  box.mountRoots.clear();
  for (const MountPlace& place : ListMountPlaces()) {
    if (place.root.empty()) continue;
    // A root longer than one character loses its trailing separator in the label; a one-character
    // root stays whole, since stripping would leave nothing.
    const std::u16string shown =
        place.root.size() > 1 ? WithoutTrailingBackslash(place.root) : place.root;
    TreeAddItem(tree, place.label + u" (" + shown + u")", place.system ? 9 : 10,
                static_cast<int>(box.mountRoots.size()), 0, 1);
    box.mountRoots.push_back(WithTrailingBackslash(place.root));
    AddPlaceholderIfNeeded(box, place.root, 2);
  }

  TreeAddItem(tree, u"系统夹", 8, 0, 0, 0);
  box.systemFolderPaths.clear();
  for (int i = 0; i < 9; ++i) {
    std::u16string path = SpecialFolderPath(kSystemFolders[i].folder);
    TreeAddItem(tree, kSystemFolders[i].text, 3, i, 0, 1);
    // The path is stored even when empty so indexes stay aligned; such an item gets no placeholder
    // and no path.
    box.systemFolderPaths.push_back(path);
    AddPlaceholderIfNeeded(box, path, 2);
  }

  TreeAddItem(tree, u"收藏夹", 2, 0, 0, 0);
  box.favouritePaths.clear();
  if (rg_DorvaneNeiCunPeiZhiJiLei* config = Config(box)) {
    const std::u16string section = DirTreeFavouritesSection(box);
    std::vector<std::u16string> keys;
    GlobalConfigListKeys(*config, keys, u"名称", {}, section, {}, {});
    // With no favourites, one is seeded for the program's directory under an id taken from the
    // current Unix time, moved past any id in use.
    if (keys.empty()) {
      const int32_t id = FreeFavouriteId(box, static_cast<int32_t>(DateToUnixTime(DateNow())));
      const std::u16string number = DecimalText(id);
      ConfigSetValue(*config, section, number + u"名称", u"本软件所在目录");
      ConfigSetValue(*config, section, number + u"路径", ProgramDirectory());
      keys.push_back(number + u"名称");
    }
    for (const std::u16string& key : keys) {
      // The id read from the key becomes the item data and the favouritePaths key; a key without
      // digits gives 0.
      const int32_t id = FavouriteIdOfKey(key);
      TreeAddItem(tree, ConfigGetValue(*config, section, key, {}), 3, id, 0, 1);
      std::u16string path = ConfigGetValue(*config, section, DecimalText(id) + u"路径", {});
      box.favouritePaths[id] = path;
      AddPlaceholderIfNeeded(box, path, 2);
    }
  }
  tree.autoRedraw = 1;
  RedrawTree(tree, -1);
}

std::u16string DirTreeItemPath(rg_DorvaneMuLuShuKuang1& box, int item) {
  if (item == -1) item = TreeGetSelection(box.tree);
  if (item < 0 || item >= box.tree.itemCount) return {};
  const int icon = Icon(box, item);
  switch (icon) {
    case 11:
      return SpecialFolderPath(SpecialFolder::kDesktop);
    case 7:
      return SpecialFolderPath(SpecialFolder::kDocuments);
    case 6:
      return u"我的电脑";
    case 8:
      return u"系统夹";
    case 2:
      return u"收藏夹";
    case 9:
    case 10: {
      const int data = Data(box, item);
      // Data outside mountRoots yields an empty path rather than an index error.
      return data >= 0 && data < static_cast<int>(box.mountRoots.size()) ? box.mountRoots[data]
                                                                         : std::u16string();
    }
    case 3: {
      const int data = Data(box, item);
      // An id with no entry in favouritePaths gives an empty path.
      if (Icon(box, Parent(box, item)) == 2) return box.favouritePaths[data];
      return data >= 0 && data < static_cast<int>(box.systemFolderPaths.size())
                 ? box.systemFolderPaths[data]
                 : std::u16string();
    }
    case 5:
    case 4: {
      std::u16string suffix;
      int current = item;
      // E.g. folder "b" under folder "a" under the desktop "/home/u/Desktop/" builds "a/b/",
      // giving "/home/u/Desktop/a/b/".
      while (current >= 0 && IsFolder(Icon(box, current))) {
        suffix = Text(box, current) + u"/" + suffix;
        current = Parent(box, current);
      }
      const std::u16string base = current >= 0 ? DirTreeItemPath(box, current) : std::u16string();
      // A folder under a place without a folder (a group's text, a missing favourite) has no
      // path: never a relative one.
      if (base.empty() || base.front() != u'/' || base.back() != u'/') return {};
      return base + suffix;
    }
    default:
      return {};
  }
}

std::u16string DirTreeSelectedPath(rg_DorvaneMuLuShuKuang1& box) {
  return DirTreeItemPath(box, -1);
}

void DirTreeLoadSubfolders(rg_DorvaneMuLuShuKuang1& box, int item) {
  const std::u16string path = DirTreeItemPath(box, item);
  // Group items, empty paths and folders that no longer exist leave the children untouched.
  if (path.empty() || path.back() != u'/' || !PathExists(path)) return;
  rg_DorvaneShuXingKuang& tree = box.tree;
  tree.autoRedraw = 0;
  const int level = Level(box, item);
  ByteBuffer records;
  int count = 0;
  for (const std::u16string& name : ListSubfolderNames(path)) {
    // Each sub-folder goes in one level down with icon 5 and selected icon 4, followed by a
    // placeholder two levels down when it has sub-folders, so new items expand lazily too.
    TreeBuildItemBytes(tree, records, name, 5, 4, level + 1);
    ++count;
    if (HasSubdirectories(path + name)) {
      TreeBuildItemBytes(tree, records, kPlaceholderText, -1, -1, level + 2);
      ++count;
    }
  }
  TreeLocator locator;
  // The item's children give way to the count new records; replaced is how many old items went.
  const int replaced = TreeReplaceSubtree(tree, item, 2, records, count, locator);
  const int selection = tree.selectedItem;
  if (selection > item) {
    // A selection inside the replaced children moves to the folder itself: its old index now
    // names another item.
    tree.selectedItem = selection <= item + replaced ? item : selection + count - replaced;
    TreeFireSelectionChanged(tree, tree.selectedItem, tree.selectionReason, 0);
    tree.selectionReason = 0;
  }
  tree.autoRedraw = 1;
  RedrawTree(tree, -1);
}

int DirTreeOnExpanding(rg_DorvaneMuLuShuKuang1& box, int item) {
  TreeLocator locator;
  const int state = TreeGetItemState(box.tree, item, locator);
  // The read happens only while state bit 2 is clear and the placeholder is still there, so a
  // folder is read once; loading silences folderChosen meanwhile.
  if ((state & 2) == 0 && FirstChildIsPlaceholder(box, item)) {
    box.loading = 1;
    DirTreeLoadSubfolders(box, item);
    box.loading = 0;
  }
  return 0;
}

int DirTreeSelectPath(rg_DorvaneMuLuShuKuang1& box, const std::u16string& path) {
  std::u16string target = path;
  TrimSpacesInPlace(target);
  if (target.empty() || !PathExists(target)) return -1;
  // The trailing separator makes prefix tests line up with place paths that end in "/".
  target = WithTrailingBackslash(target);

  int current = -1;
  std::u16string rest;
  const std::u16string desktop = SpecialFolderPath(SpecialFolder::kDesktop);
  const std::u16string documents = SpecialFolderPath(SpecialFolder::kDocuments);
  // Desktop and documents are tried before mounts, so a path under the desktop goes through the
  // desktop item even when a mount root is also a prefix.
  if (StartsWith(target, desktop)) {
    current = FirstTopItemWithIcon(box, 11);
    rest = target.substr(desktop.size());
  } else if (StartsWith(target, documents)) {
    current = FirstTopItemWithIcon(box, 7);
    rest = target.substr(documents.size());
  } else {
    // The mount whose root is the longest prefix of the path.
    std::vector<int32_t> indexes, offsets;
    TreeFindItemsByLevel(box.tree, 1, indexes, offsets, -1);
    size_t best = 0;
    for (int32_t i : indexes) {
      const int icon = Icon(box, i);
      if (icon != 9 && icon != 10) continue;
      const std::u16string root = DirTreeItemPath(box, i);
      // The longest root wins: "/mnt/data/x/" with roots "/" and "/mnt/data/" picks the latter,
      // leaving "x/".
      if (StartsWith(target, root) && root.size() > best) {
        best = root.size();
        current = i;
      }
    }
    if (current < 0) return -1;
    rest = target.substr(best);
  }
  // Also -1 when the desktop or documents item is not among the top items.
  if (current < 0) return -1;

  size_t start = 0;
  // Splits rest on "/"; empty pieces from the trailing or doubled separators are skipped, and
  // start passing the size ends the loop.
  while (start <= rest.size()) {
    size_t end = rest.find(u'/', start);
    if (end == std::u16string::npos) end = rest.size();
    const std::u16string name = rest.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    // Unread folders are read first so their sub-folders can be matched.
    if (FirstChildIsPlaceholder(box, current)) DirTreeLoadSubfolders(box, current);
    const int childLevel = Level(box, current) + 1;
    int child = current + 1;
    if (child >= box.tree.itemCount || Level(box, child) != childLevel) return -1;
    int match = -1;
    while (child >= 0) {
      // Names match exactly, case included; the sibling walk ends when it returns a negative
      // index.
      if (Text(box, child) == name) {
        match = child;
        break;
      }
      TreeLocator locator, range;
      child = TreeGetNextSibling(box.tree, child, locator, range, nullptr);
    }
    if (match < 0) return -1;
    current = match;
  }
  TreeSetSelection(box.tree, current);
  if (box.tree.HasWindow()) WindowSetFocus(box.tree.face);
  return current;
}

void DirTreeLocatePath(rg_DorvaneMuLuShuKuang1& box, const std::u16string& path) {
  // A rebuild is tried once, only for an existing path the current tree lacks, such as a folder or
  // mount added since the tree was built.
  if (DirTreeSelectPath(box, path) != -1) return;
  std::u16string trimmed = path;
  TrimSpacesInPlace(trimmed);
  if (trimmed.empty() || !PathExists(trimmed)) return;
  BuildDirectoryTree(box);
  DirTreeSelectPath(box, path);
}

void DirTreeOnSelectionChanged(rg_DorvaneMuLuShuKuang1& box, int item, int reason) {
  // No item, or selection reason 3, changes nothing and raises nothing.
  if (item == -1 || reason == 3) return;
  // With a single checked item, the check moves to the newly selected item; with two or more
  // checked, the checks are left alone and the new item is not checked.
  if (box.checkFollowsSelection) {
    std::vector<int32_t> checked;
    TreeGetCheckedItems(box.tree, checked, nullptr, nullptr, nullptr);
    TreeLocator locator;
    if (checked.size() == 1) TreeSetCheck(box.tree, checked[0], 0, false, locator, true);
    if (checked.size() < 2) {
      TreeLocator own;
      TreeSetCheck(box.tree, item, 1, false, own, false);
    }
  }
  // Selections made while an expansion reads folders do not count as a folder being chosen.
  if (!box.loading) box.folderChosen.Raise(box, reason);
}
