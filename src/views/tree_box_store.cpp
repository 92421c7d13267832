// The tree box's item store: records, locators, item operations, selection and the visible-row
// table. Walking the tree (locating, parents, siblings, searches) is in tree_box_navigate.cpp.
#include <algorithm>
#include <cstring>

#include "controls/ui_helpers.h"
#include "views/tree_box_p.h"

namespace {

// Escape units of the text encoding; see TreeEncodeText.
constexpr char16_t kEscape = 0xFFFF;
constexpr char16_t kEscapedPairEnd = 0xFFFE;

// The separator of the item whose text starts at textStart; -1 when none.
int64_t SeparatorOf(const ByteBuffer& items, int64_t textStart) {
  return TreeFindSeparator(items, textStart);
}

// A filled locator is trusted, except that the first separator after its start must be the one
// its end implies; a locator left over from before a change thus fails instead of reading
// another item's bytes.
bool CheckLocator(const ByteBuffer& items, const TreeLocator& locator, int trailer,
                  int64_t& separator) {
  // Start 100, last byte 159 and a 26-byte trailer imply a separator at 159 + 1 - 26 - 4 = 130.
  // The first separator found from 100 must be that one.
  if (locator.size() < 2 || locator[kLocatorStart] < 0) return false;
  separator = SeparatorOf(items, locator[kLocatorStart]);
  return separator >= 0 && separator == static_cast<int64_t>(locator[kLocatorLastByte]) + 1 -
                                            trailer - kSeparatorLength;
}

}  // namespace

// Returns item index's separator offset or -1, filling an empty locator by a search.
int64_t TreeResolveLocator(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator) {
  if (index < 0 || index >= tree.itemCount) return -1;
  if (locator.size() < 2) {
    if (!TreeLocateItem(tree, index, locator, -1)) return -1;
    return static_cast<int64_t>(locator[kLocatorLastByte]) + 1 - tree.trailerLength -
           kSeparatorLength;  // just found
  }
  // A locator that matches the current offset table for this index needs no look at the bytes.
  const TreeCurrentTables& tables = TreeTablesNow(tree);
  // When the start matches the table and the last byte ends just before the next item's start, the
  // separator is computed without reading the bytes.
  if (tables.offsets && locator[kLocatorStart] == TableValue(tables.offsets, index)) {
    int64_t nextStart = index + 1 < tree.itemCount ? TableValue(tables.offsets, index + 1)
                                                   : static_cast<int64_t>(tree.Items().size());
    if (static_cast<int64_t>(locator[kLocatorLastByte]) + 1 == nextStart)
      return nextStart - kSeparatorLength - tree.trailerLength;
  }
  int64_t separator = -1;
  if (!CheckLocator(tree.Items(), locator, tree.trailerLength, separator)) return -1;
  return separator;
}

namespace {

void Redraw(rg_DorvaneShuXingKuang& tree) {
  // Redraws only with autoRedraw set.
  if (tree.autoRedraw) RedrawTree(tree, -1);
}

void WriteByte(rg_DorvaneShuXingKuang& tree, int64_t pos, uint8_t value) {
  // Passes false for same-size overwrites; the calls that insert or erase bytes pass true.
  ByteBuffer& items = tree.EditItems(false);
  if (pos >= 0 && pos < static_cast<int64_t>(items.size())) items[static_cast<size_t>(pos)] = value;
}

// Record layout: UTF-16LE text, separator 01 02 03 04, then level, icon, selected icon and data as
// 4-byte little-endian ints, then a state byte and a check byte (18 bytes). Unless shortTrailer,
// two colours of -1 follow (26 bytes). Every record thus has even length, which keeps separators
// at even offsets.
void AppendRecord(const rg_DorvaneShuXingKuang& tree, ByteBuffer& target,
                  const std::u16string& text, int level, int icon, int selectedIcon, int data,
                  int state, int check) {
  ByteBuffer encoded = TreeEncodeText(text);
  target.insert(target.end(), encoded.begin(), encoded.end());
  target.insert(target.end(), {1, 2, 3, 4});
  AppendInt32(target, level);
  AppendInt32(target, icon);
  AppendInt32(target, selectedIcon);
  AppendInt32(target, data);
  // State and check keep only their low byte.
  target.push_back(static_cast<uint8_t>(state));
  target.push_back(static_cast<uint8_t>(check));
  if (!tree.shortTrailer) {
    AppendInt32(target, -1);
    AppendInt32(target, -1);
  }
}

// Patches the visible-row table after item index changed between collapsed and expanded.
void PatchVisibleRows(rg_DorvaneShuXingKuang& tree, int index, bool expanded) {
  // Only a table built for the current structure is patched.
  if (!tree.visibleRowsValid || tree.visibleRowsGeneration != tree.StructureGeneration()) return;
  int offset = TreeFindRowOffset(tree, index);
  // An item that is not a visible row has nothing to patch, so the table is marked for rebuild.
  if (offset < 0) {
    TreeInvalidateRows(tree);
    return;
  }
  std::vector<int32_t> rows;
  // Builds the rows the item's subtree shows when the item is open, without reading its own state;
  // these are also the rows a collapse removes.
  int n = TreeBuildVisibleRows(tree, index, &rows);
  // The offset divides back to the item's position, and the rows go right after it. An item at
  // position 4 (offset 24) with 3 shown descendants inserts or erases positions 5 to 7.
  auto at = tree.visibleRows.begin() + offset / kRowOffsetStride + 1;
  if (expanded) {
    tree.visibleRows.insert(at, rows.begin(), rows.end());
  } else {
    auto end = std::min(at + n, tree.visibleRows.end());
    tree.visibleRows.erase(at, end);
  }
  tree.visibleRowCount = static_cast<int32_t>(tree.visibleRows.size());
}

// Flips the expanded bit for states 0 to 3 and keeps the bold bit; any other value comes back
// unchanged.
int ToggleExpandedState(int state) {
  switch (state) {
    case 0:
      return kStateExpanded;
    case kStateExpanded:
      return 0;
    case kStateBold:
      return kStateBold | kStateExpanded;
    case kStateBold | kStateExpanded:
      return kStateBold;
    default:
      return state;
  }
}

void ApplyState(rg_DorvaneShuXingKuang& tree, int index, int64_t separator, int newState) {
  int64_t at = separator + kSeparatorLength + kFieldState;
  int old = ReadByteAt(tree.Items(), at);
  newState &= 0xFF;
  if (newState == old) return;
  WriteByte(tree, at, static_cast<uint8_t>(newState));
  // Rows are patched only when expanded-ness changes: 1 to 3 patches, 2 to 3 does not, since any
  // state from 2 up counts as expanded.
  if (StateExpanded(old) != StateExpanded(newState))
    PatchVisibleRows(tree, index, StateExpanded(newState));
}

}  // namespace

// ---- Texts ----------------------------------------------------------------------------------

ByteBuffer TreeEncodeText(const std::u16string& text) {
  ByteBuffer out;
  // Text is stored as UTF-16LE, two bytes per unit: u"A" becomes 41 00.
  out.reserve(text.size() * 2);
  auto put = [&out](char16_t c) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // The separator bytes 01 02 03 04 are the units 0x0201 0x0403. A 0x0403 right after 0x0201 is
    // written as FFFF FFFE so encoded text cannot hold a separator, and a real FFFF is doubled so
    // the escape stays unambiguous.
    if (c == kEscape) {
      put(kEscape);
      put(kEscape);
    } else if (c == 0x0403 && i > 0 && text[i - 1] == 0x0201) {
      put(kEscape);
      put(kEscapedPairEnd);
    } else {
      put(c);
    }
  }
  return out;
}

std::u16string TreeDecodeText(const uint8_t* bytes, size_t size) {
  std::u16string out;
  out.reserve(size / 2);
  // An odd trailing byte is dropped.
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (c == kEscape && i + 3 < size) {
      char16_t d = static_cast<char16_t>(bytes[i + 2] | (bytes[i + 3] << 8));
      // FFFF followed by any other unit is kept as a plain unit.
      if (d == kEscape || d == kEscapedPairEnd) {
        out.push_back(d == kEscape ? kEscape : char16_t{0x0403});
        i += 2;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

int64_t TreeFindSeparator(const ByteBuffer& items, int64_t from) {
  if (from < 0) from = 0;
  // Separators lie at even offsets, so an odd start is rounded up.
  if (from & 1) ++from;
  const int64_t size = static_cast<int64_t>(items.size());
  const uint8_t* data = items.data();
  int64_t pos = from;
  while (pos + kSeparatorLength <= size) {
    // memchr finds the next 01 byte among the positions where four bytes still fit. An odd hit, or
    // wrong following bytes, resumes one byte later.
    const void* hit = std::memchr(data + pos, 1, static_cast<size_t>(size - 3 - pos));
    if (!hit) return -1;
    int64_t at = static_cast<const uint8_t*>(hit) - data;
    if ((at & 1) == 0 && data[at + 1] == 2 && data[at + 2] == 3 && data[at + 3] == 4) return at;
    pos = at + 1;
  }
  return -1;
}

int64_t TreeFindSeparatorBackward(const ByteBuffer& items, int64_t at) {
  const int64_t size = static_cast<int64_t>(items.size());
  // The start is clamped so that all four bytes fit and is rounded down to even; a negative start
  // finds nothing.
  if (at > size - kSeparatorLength) at = size - kSeparatorLength;
  if (at & 1) --at;
  const uint8_t* data = items.data();
  for (int64_t pos = at; pos >= 0; pos -= 2) {
    if (data[pos] == 1 && data[pos + 1] == 2 && data[pos + 2] == 3 && data[pos + 3] == 4)
      return pos;
  }
  return -1;
}

// ---- Building and changing ------------------------------------------------------------------

void TreeAddItem(rg_DorvaneShuXingKuang& tree, const std::u16string& text, int icon, int data,
                 int state, int level) {
  // Appends at the end with selected icon -1 and check 0, then reports the item through itemAdded.
  AppendRecord(tree, tree.EditItems(true), text, level, icon, -1, data, state & 0xFF, 0);
  ++tree.itemCount;
  tree.itemAdded.Raise(tree, text, icon, -1, data, state, 0, -1, -1, level);
}

void TreeBuildItemBytes(const rg_DorvaneShuXingKuang& tree, ByteBuffer& target,
                        const std::u16string& text, int icon, int selectedIcon, int level) {
  // Appends a record with data, state and check 0 to target only; the tree and itemCount stay
  // unchanged.
  AppendRecord(tree, target, text, level, icon, selectedIcon, 0, 0, 0);
}

// parent < 0 appends a level 0 item at the end. Otherwise the item goes right after the parent's
// last descendant, as its last child: parent 4 with 3 descendants gives index 8. Returns the new
// index or -1; itemAdded is not raised.
int TreeInsertChild(rg_DorvaneShuXingKuang& tree, int parent, const std::u16string& text, int icon,
                    int selectedIcon, int data, TreeLocator& parentLocator, bool noRedraw) {
  ByteBuffer record;
  int index;
  int64_t at;
  if (parent < 0) {
    AppendRecord(tree, record, text, 0, icon, selectedIcon, data, 0, 0);
    index = tree.itemCount;
    at = static_cast<int64_t>(tree.Items().size());
  } else {
    TreeLocator range;
    int descendants = TreeGetSubtreeRange(tree, parent, parentLocator, range, false);
    if (descendants < 0) return -1;
    AppendRecord(tree, record, text, parentLocator[kLocatorLevel] + 1, icon, selectedIcon, data, 0,
                 0);
    // Without descendants the range's last byte is -1, so the insertion point is right after the
    // parent's own record.
    at = (range[kLocatorLastByte] == -1 ? parentLocator[kLocatorLastByte]
                                        : range[kLocatorLastByte]) +
         1;
    index = parent + descendants + 1;
  }
  ByteBuffer& items = tree.EditItems(true);
  items.insert(items.begin() + at, record.begin(), record.end());
  ++tree.itemCount;
  if (!noRedraw) Redraw(tree);
  return index;
}

// Mode 0 replaces the item together with its subtree; other modes replace only its descendants. n
// is the number of records in replacement and is added to itemCount as given. Returns the number
// of items removed.
int TreeReplaceSubtree(rg_DorvaneShuXingKuang& tree, int index, int mode,
                       const ByteBuffer& replacement, int n, TreeLocator& locator) {
  if (index < 0 || index >= tree.itemCount) return 0;
  TreeLocator range;
  int k = TreeGetSubtreeRange(tree, index, locator, range, mode == 0);
  if (k < 0) return 0;
  // With nothing to remove, a nonempty replacement is inserted right after the item, with no
  // redraw or event.
  if (k == 0) {
    if (!replacement.empty()) {
      ByteBuffer& items = tree.EditItems(true);
      items.insert(items.begin() + locator[kLocatorLastByte] + 1, replacement.begin(),
                   replacement.end());
      tree.itemCount += n;
    }
    return 0;
  }
  const int64_t first = range[kLocatorStart], last = range[kLocatorLastByte];
  int64_t itemSeparator = SeparatorOf(tree.Items(), locator[kLocatorStart]);
  // The item's state byte is read before editing and copied into the first replacement record
  // unless mode is 2.
  int state = ReadByteAt(tree.Items(), itemSeparator + kSeparatorLength + kFieldState);
  ByteBuffer& items = tree.EditItems(true);
  if (!replacement.empty()) {
    ByteBuffer r = replacement;
    int64_t rSep = mode != 2 ? TreeFindSeparator(r, 0) : -1;
    if (rSep >= 0 && rSep + kSeparatorLength + kFieldState < static_cast<int64_t>(r.size()))
      r[static_cast<size_t>(rSep + kSeparatorLength + kFieldState)] = static_cast<uint8_t>(state);
    items.erase(items.begin() + first, items.begin() + last + 1);
    items.insert(items.begin() + first, r.begin(), r.end());
    tree.itemCount = tree.itemCount + n - k;
  } else {
    items.erase(items.begin() + first, items.begin() + last + 1);
    tree.itemCount -= k;
  }
  Redraw(tree);
  int selection = TreeGetSelection(tree);
  // selectionChanged is raised with reason 0 after any replacement that removed items.
  tree.selectionChanged.Raise(tree, selection, 0, 0);
  return k;
}

// stateChange and checkChange take -1 to keep the value and -2 to toggle expansion or cycle the
// check; other values are written. Returns 1, or 0 when the item is not found.
int TreeSetItem(rg_DorvaneShuXingKuang& tree, int index, const std::u16string* newText,
                int stateChange, int checkChange, TreeLocator& locator, bool noRedraw) {
  int64_t separator = TreeResolveLocator(tree, index, locator);
  if (separator < 0) return 0;
  if (newText) {
    ByteBuffer encoded = TreeEncodeText(*newText);
    int64_t oldLength = separator - locator[kLocatorStart];
    int64_t delta = static_cast<int64_t>(encoded.size()) - oldLength;
    // Same-length text is overwritten in place; otherwise the old text is cut out and the new text
    // inserted.
    ByteBuffer& items = tree.EditItems(delta != 0);
    if (delta == 0) {
      std::copy(encoded.begin(), encoded.end(), items.begin() + locator[kLocatorStart]);
    } else {
      items.erase(items.begin() + locator[kLocatorStart], items.begin() + separator);
      items.insert(items.begin() + locator[kLocatorStart], encoded.begin(), encoded.end());
    }
    // Shifting separator and the locator's last byte by the length change keeps the field writes
    // below, and the caller's locator, valid: "ab" to "abc" moves both by 2.
    separator += delta;
    locator[kLocatorLastByte] = ToLocatorOffset(locator[kLocatorLastByte] + delta);
  }
  if (stateChange != -1) {
    int old = ReadByteAt(tree.Items(), separator + kSeparatorLength + kFieldState);
    ApplyState(tree, index, separator, stateChange == -2 ? ToggleExpandedState(old) : stateChange);
  }
  if (checkChange != -1) {
    int64_t at = separator + kSeparatorLength + kFieldCheck;
    int old = ReadByteAt(tree.Items(), at);
    int value = checkChange;
    if (checkChange == -2) {
      // Cycling keeps 3 as it is. Otherwise the value counts up and wraps to 0 past 1 in checkMode
      // 2, or past 2 otherwise: 0, 1, 2, 0.
      if (old == 3) {
        value = 3;
      } else {
        value = old + 1;
        if (value > (tree.checkMode == 2 ? 1 : 2)) value = 0;
      }
    }
    if (value != old) WriteByte(tree, at, static_cast<uint8_t>(value));
  }
  if (!noRedraw) Redraw(tree);
  return 1;
}

int TreeSetExpanded(rg_DorvaneShuXingKuang& tree, int index, bool expand, bool toggle,
                    TreeLocator& locator) {
  int64_t separator = TreeResolveLocator(tree, index, locator);
  if (separator < 0) return 0;
  int old = ReadByteAt(tree.Items(), separator + kSeparatorLength + kFieldState);
  // Bold is kept only from states 1 and 3: setting old state 3 collapsed gives 1, and any other
  // old value drops it.
  const bool bold = old == kStateBold || old == (kStateBold | kStateExpanded);
  int state =
      toggle ? ToggleExpandedState(old) : (bold ? kStateBold : 0) | (expand ? kStateExpanded : 0);
  ApplyState(tree, index, separator, state);
  Redraw(tree);
  return 1;
}

int TreeSetCheck(rg_DorvaneShuXingKuang& tree, int index, int value, bool cycle,
                 TreeLocator& locator, bool noRedraw) {
  return TreeSetItem(tree, index, nullptr, -1, cycle ? -2 : value, locator, noRedraw);
}

int TreeAddIcon(rg_DorvaneShuXingKuang& tree, const ByteBuffer* image) {
  rg_WeiTuDuiXiangLei bitmap = image ? AppBitmapFromImageBytes(*image) : rg_WeiTuDuiXiangLei();
  int index = -1;
  // iconSize follows each new bitmap's larger side. A null or empty image has size 0, which clears
  // all icons and returns -1.
  tree.iconSize = std::max(bitmap.Width(), bitmap.Height());
  if (tree.iconSize == 0) {
    tree.icons.clear();
    tree.iconDrawModes.clear();
  } else {
    tree.icons.push_back(bitmap);
    tree.iconDrawModes.push_back(-1);
    index = static_cast<int>(tree.icons.size()) - 1;
  }
  Redraw(tree);
  return index;
}

void TreeClearItems(rg_DorvaneShuXingKuang& tree) {
  // Clearing also resets the selection, the top item and its locator, and marks the row table for
  // rebuild.
  tree.EditItems(true).clear();
  tree.itemCount = 0;
  tree.selectedItem = -1;
  TreeInvalidateRows(tree);
  tree.topItem = 0;
  tree.topLocator.clear();
}

// ---- Reading one item -----------------------------------------------------------------------

std::u16string TreeGetItemText(const rg_DorvaneShuXingKuang& tree, int index,
                               TreeLocator& locator) {
  int64_t separator = TreeResolveLocator(tree, index, locator);
  if (separator < 0) return {};
  return TreeDecodeText(tree.Items().data() + locator[kLocatorStart],
                        static_cast<size_t>(separator - locator[kLocatorStart]));
}

namespace {
int ReadField(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator, int field,
              int failure) {
  int64_t separator = TreeResolveLocator(tree, index, locator);
  if (separator < 0) return failure;
  // State and check are single bytes, the other fields 4-byte ints. On failure each getter returns
  // its own value: -1, but 0 for data, 255 for state and 3 for check.
  if (field == kFieldState || field == kFieldCheck)
    return ReadByteAt(tree.Items(), separator + kSeparatorLength + field);
  return ReadInt32At(tree.Items(), separator + kSeparatorLength + field);
}
}  // namespace

int TreeGetItemLevel(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator) {
  return ReadField(tree, index, locator, kFieldLevel, -1);
}
int TreeGetItemIcon(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator) {
  return ReadField(tree, index, locator, kFieldIcon, -1);
}
int TreeGetItemSelectedIcon(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator) {
  return ReadField(tree, index, locator, kFieldSelectedIcon, -1);
}
int TreeGetItemData(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator) {
  return ReadField(tree, index, locator, kFieldData, 0);
}
int TreeGetItemState(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator) {
  return ReadField(tree, index, locator, kFieldState, 255);
}
int TreeGetItemCheck(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator) {
  return ReadField(tree, index, locator, kFieldCheck, 3);
}
int TreeGetItemColour(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator) {
  // The short trailer holds no colours.
  if (tree.shortTrailer) return -1;
  return ReadField(tree, index, locator, kFieldTextColour, -1);
}
int TreeGetItemBackColour(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator) {
  if (tree.shortTrailer) return -1;
  return ReadField(tree, index, locator, kFieldBackColour, -1);
}

int TreeHasChildren(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator) {
  int64_t separator = TreeResolveLocator(tree, index, locator);
  // Only the next record is read: it is a child exactly when its level is one more. The last item
  // has no children.
  if (separator < 0 || index + 1 >= tree.itemCount) return 0;
  int64_t next = TreeFindSeparator(tree.Items(), locator[kLocatorLastByte] + 1);
  if (next < 0) return 0;
  return ReadInt32At(tree.Items(), next + kSeparatorLength) == locator[kLocatorLevel] + 1 ? 1 : 0;
}

// Reads text by raw offset, with no item index or locator check.
std::u16string TreeTextAt(const rg_DorvaneShuXingKuang& tree, int textStart) {
  int64_t separator = TreeFindSeparator(tree.Items(), textStart);
  if (textStart < 0 || separator < 0) return {};
  return TreeDecodeText(tree.Items().data() + textStart,
                        static_cast<size_t>(separator - textStart));
}

// ---- Selection ------------------------------------------------------------------------------

int TreeGetSelection(rg_DorvaneShuXingKuang& tree) {
  // A stored selection outside the items, as after removals, is reset and reads as -1.
  if (tree.selectedItem < -1 || tree.selectedItem >= tree.itemCount) tree.selectedItem = -1;
  return tree.selectedItem;
}

int TreeSetSelection(rg_DorvaneShuXingKuang& tree, int index) {
  tree.selectedItem = index >= 0 && index < tree.itemCount ? index : -1;
  // With autoRedraw the selection is scrolled into view; a second pass runs when the first moved
  // the top item up.
  if (tree.autoRedraw) {
    int top = tree.topItem;
    TreeEnsureVisible(tree, tree.selectedItem);
    if (tree.topItem < top) TreeEnsureVisible(tree, tree.selectedItem);
  }
  // The reason is consumed, so it reaches only this selection-changed.
  int reason = tree.selectionReason;
  tree.selectionReason = 0;
  return tree.selectionChanged.Raise(tree, TreeGetSelection(tree), reason, 0);
}

int TreeFireSelectionChanged(rg_DorvaneShuXingKuang& tree, int selection, int reason,
                             int sameItem) {
  return tree.selectionChanged.Raise(tree, selection, reason, sameItem);
}

// ---- Visible rows ---------------------------------------------------------------------------

int TreeBuildVisibleRows(rg_DorvaneShuXingKuang& tree, int item, std::vector<int32_t>* target) {
  std::vector<int32_t> own;
  std::vector<int32_t>& out = item < 0 ? own : *target;
  const ByteBuffer& items = tree.Items();
  const int trailer = tree.trailerLength;
  int64_t from = 0;
  int index = 0;
  int stopLevel = -1;  // the walk ends at the first item of this level or less
  if (item >= 0) {
    TreeLocator locator;
    if (!TreeLocateItem(tree, item, locator, -1)) return 0;
    from = static_cast<int64_t>(locator[kLocatorLastByte]) + 1;
    index = item + 1;
    stopLevel = locator[kLocatorLevel];
  } else {
    // Reserves for the case where every item is visible.
    own.reserve(static_cast<size_t>(tree.itemCount));
  }
  const TreeCurrentTables& tables = TreeTablesNow(tree);
  const bool canJump = tables.ends && tables.offsets;
  int rows = 0;
  while (index < tree.itemCount) {
    int64_t sep = TreeFindSeparator(items, from);
    if (sep < 0) break;
    int level = ReadInt32At(items, sep + kSeparatorLength);
    // stopLevel -1 never stops the full walk; for a subtree, the first record at the item's level
    // or above ends it.
    if (level <= stopLevel) break;
    out.push_back(index);
    ++rows;
    int state = ReadByteAt(items, sep + kSeparatorLength + kFieldState);
    from = sep + kSeparatorLength + trailer;
    ++index;
    if (!StateExpanded(state)) {
      // Skip the collapsed item's descendants.
      if (canJump) {
        // The ends table gives the collapsed item's last descendant, so the walk jumps past it; an
        // entry of 0 makes no jump.
        int end = TableValue(tables.ends, index - 1);
        if (end > 0) {
          index = end + 1;
          if (index >= tree.itemCount) break;
          from = TableValue(tables.offsets, index);
        }
      } else {
        while (true) {
          int64_t next = TreeFindSeparator(items, from);
          // Without the tables, the deeper records after the collapsed item are skipped one by
          // one.
          if (next < 0 || ReadInt32At(items, next + kSeparatorLength) <= level) break;
          from = next + kSeparatorLength + trailer;
          ++index;
        }
      }
    }
  }
  if (item < 0) {
    tree.visibleRows.swap(own);
    tree.visibleRowCount = rows;
    tree.visibleRowsValid = true;
    // The stamp lets TreeEnsureVisibleRows and PatchVisibleRows tell whether the structure has
    // changed since the build.
    tree.visibleRowsGeneration = tree.StructureGeneration();
  }
  return rows;
}

void TreeEnsureVisibleRows(rg_DorvaneShuXingKuang& tree) {
  if (!tree.visibleRowsValid || tree.visibleRowsGeneration != tree.StructureGeneration())
    TreeBuildVisibleRows(tree, -1, nullptr);
}

int TreeRowToItem(rg_DorvaneShuXingKuang& tree, int row) {
  TreeEnsureVisibleRows(tree);
  // Rows are 1-based: row 1 is visibleRows[0].
  if (row <= 0 || row > tree.visibleRowCount) return -1;
  return tree.visibleRows[static_cast<size_t>(row - 1)];
}

int TreeFindRowOffset(rg_DorvaneShuXingKuang& tree, int item) {
  TreeEnsureVisibleRows(tree);
  // The forward walk adds item indexes in increasing order, so a binary search finds an item's
  // position; -1 means it is not shown.
  auto it = std::lower_bound(tree.visibleRows.begin(), tree.visibleRows.end(), item);
  if (it == tree.visibleRows.end() || *it != item) return -1;
  return static_cast<int>(it - tree.visibleRows.begin()) * kRowOffsetStride;
}

int TreeItemToRow(rg_DorvaneShuXingKuang& tree, int item) {
  // 6 is kRowOffsetStride. An item that is not shown gives -1 / 6 = 0, so it maps to row 1.
  return TreeFindRowOffset(tree, item) / 6 + 1;
}
