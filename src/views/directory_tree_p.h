// Shared helpers of the directory tree's files.
#pragma once

#ifndef PC_VIEWS_INTERNAL
#error "views/directory_tree_p.h is private to the views library and its tests"
#endif

#include <string>

#include "views/directory_tree.h"

namespace dirtree {

inline constexpr char16_t kPlaceholderText[] = u"+";

int Icon(rg_DorvaneMuLuShuKuang1& box, int item);
int Level(rg_DorvaneMuLuShuKuang1& box, int item);
int Data(rg_DorvaneMuLuShuKuang1& box, int item);
std::u16string Text(rg_DorvaneMuLuShuKuang1& box, int item);
int Parent(rg_DorvaneMuLuShuKuang1& box, int item);
// A favourite: icon 3 under the favourites group.
bool IsFavourite(rg_DorvaneMuLuShuKuang1& box, int item);
bool IsFolder(int icon);
// The item's first child is the placeholder.
bool FirstChildIsPlaceholder(rg_DorvaneMuLuShuKuang1& box, int item);
// The configuration in use (the box's own, else the program's); may be null.
rg_DorvaneNeiCunPeiZhiJiLei* Config(rg_DorvaneMuLuShuKuang1& box);
// An id at or after start that names no key of the section yet.
int32_t FreeFavouriteId(rg_DorvaneMuLuShuKuang1& box, int32_t start);
// Removes the item with its descendants and keeps the selection on the same item (none when the
// selection went with it).
void RemoveItem(rg_DorvaneMuLuShuKuang1& box, int item);

}  // namespace dirtree
