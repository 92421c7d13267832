// The tree box's item store: records, locators, item operations, navigation and the visible-row
// table.
#include <algorithm>
#include <cstring>

#include "controls/ui_helpers.h"
#include "views/tree_box_p.h"

namespace {

constexpr char16_t kEscape = 0xFFFF;
constexpr char16_t kEscapedPairEnd = 0xFFFE;

// An offset as a locator holds it: callers see int32 offsets, so an item buffer beyond 2 GiB
// cannot be addressed at all; this narrows, it does not clamp.
int32_t ToLocatorOffset(int64_t offset) { return static_cast<int32_t>(offset); }

// The separator of the item whose text starts at textStart; -1 when none.
int64_t SeparatorOf(const ByteBuffer& items, int64_t textStart) {
  return TreeFindSeparator(items, textStart);
}

// A filled locator is trusted, except that the first separator after its start must be the one
// its end implies; a locator left over from before a change thus fails instead of reading
// another item's bytes.
bool CheckLocator(const ByteBuffer& items, const TreeLocator& locator, int trailer,
                  int64_t& separator) {
  if (locator.size() < 2 || locator[kLocatorStart] < 0) return false;
  separator = SeparatorOf(items, locator[kLocatorStart]);
  return separator >= 0 && separator == static_cast<int64_t>(locator[kLocatorLastByte]) + 1 -
                                            trailer - kSeparatorLength;
}

// Fills an empty locator; checks a filled one. The item's separator position, or -1.
int64_t Resolve(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator) {
  if (index < 0 || index >= tree.itemCount) return -1;
  if (locator.size() < 2) {
    if (!TreeLocateItem(tree, index, locator, -1)) return -1;
    return static_cast<int64_t>(locator[kLocatorLastByte]) + 1 - tree.trailerLength -
           kSeparatorLength;  // just found
  }
  // A locator that matches the current offset table for this index needs no look at the bytes.
  const TreeCurrentTables& tables = TreeTablesNow(tree);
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

// The separator of item index, whose text starts at start: straight from the offset table while
// it is current (the next item's start less the separator and trailer), else searched.
int64_t SeparatorOfItem(const rg_DorvaneShuXingKuang& tree, const TreeCurrentTables& tables,
                        int index, int64_t start) {
  const ByteBuffer& items = tree.Items();
  // A current table was built from this very structure: the separator is where it says.
  if (tables.offsets && index >= 0 && index < tree.itemCount) {
    int64_t nextStart = index + 1 < tree.itemCount ? TableValue(tables.offsets, index + 1)
                                                   : static_cast<int64_t>(items.size());
    return nextStart - kSeparatorLength - tree.trailerLength;
  }
  return TreeFindSeparator(items, start);
}

void FillLocator(TreeLocator& locator, int64_t textStart, int64_t separator, int trailer,
                 const ByteBuffer& items) {
  locator.assign({ToLocatorOffset(textStart),
                  ToLocatorOffset(separator + kSeparatorLength + trailer - 1),
                  ReadInt32At(items, separator + kSeparatorLength + kFieldLevel)});
}

// Walks item records from a text start: calls visit(textStart, separator, level) for each until
// it returns false or the buffer ends.
template <typename Visit>
void WalkFrom(const ByteBuffer& items, int64_t from, int trailer, Visit&& visit) {
  while (true) {
    int64_t sep = TreeFindSeparator(items, from);
    if (sep < 0) return;
    if (!visit(from, sep, ReadInt32At(items, sep + kSeparatorLength))) return;
    from = sep + kSeparatorLength + trailer;
  }
}

void Redraw(rg_DorvaneShuXingKuang& tree) {
  if (tree.autoRedraw) RedrawTree(tree, -1);
}

void WriteByte(rg_DorvaneShuXingKuang& tree, int64_t pos, uint8_t value) {
  ByteBuffer& items = tree.EditItems(false);
  if (pos >= 0 && pos < static_cast<int64_t>(items.size())) items[static_cast<size_t>(pos)] = value;
}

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
  target.push_back(static_cast<uint8_t>(state));
  target.push_back(static_cast<uint8_t>(check));
  if (!tree.shortTrailer) {
    AppendInt32(target, -1);
    AppendInt32(target, -1);
  }
}

// Patches the visible-row table after item index changed between collapsed and expanded.
void PatchVisibleRows(rg_DorvaneShuXingKuang& tree, int index, bool expanded) {
  if (!tree.visibleRowsValid || tree.visibleRowsGeneration != tree.StructureGeneration()) return;
  int offset = TreeFindRowOffset(tree, index);
  if (offset < 0) {
    TreeInvalidateRows(tree);
    return;
  }
  std::vector<int32_t> rows;
  int n = TreeBuildVisibleRows(tree, index, &rows);
  auto at = tree.visibleRows.begin() + offset / kRowOffsetStride + 1;
  if (expanded) {
    tree.visibleRows.insert(at, rows.begin(), rows.end());
  } else {
    auto end = std::min(at + n, tree.visibleRows.end());
    tree.visibleRows.erase(at, end);
  }
  tree.visibleRowCount = static_cast<int32_t>(tree.visibleRows.size());
}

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
  if (StateExpanded(old) != StateExpanded(newState))
    PatchVisibleRows(tree, index, StateExpanded(newState));
}

}  // namespace

// ---- Texts ----------------------------------------------------------------------------------

ByteBuffer TreeEncodeText(const std::u16string& text) {
  ByteBuffer out;
  out.reserve(text.size() * 2);
  auto put = [&out](char16_t c) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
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
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (c == kEscape && i + 3 < size) {
      char16_t d = static_cast<char16_t>(bytes[i + 2] | (bytes[i + 3] << 8));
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
  if (from & 1) ++from;
  const int64_t size = static_cast<int64_t>(items.size());
  const uint8_t* data = items.data();
  int64_t pos = from;
  while (pos + kSeparatorLength <= size) {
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
  AppendRecord(tree, tree.EditItems(true), text, level, icon, -1, data, state & 0xFF, 0);
  ++tree.itemCount;
  tree.itemAdded.Raise(tree, text, icon, -1, data, state, 0, -1, -1, level);
}

void TreeBuildItemBytes(const rg_DorvaneShuXingKuang& tree, ByteBuffer& target,
                        const std::u16string& text, int icon, int selectedIcon, int level) {
  AppendRecord(tree, target, text, level, icon, selectedIcon, 0, 0, 0);
}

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

int TreeReplaceSubtree(rg_DorvaneShuXingKuang& tree, int index, int mode,
                       const ByteBuffer& replacement, int n, TreeLocator& locator) {
  if (index < 0 || index >= tree.itemCount) return 0;
  TreeLocator range;
  int k = TreeGetSubtreeRange(tree, index, locator, range, mode == 0);
  if (k < 0) return 0;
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
  tree.selectionChanged.Raise(tree, selection, 0, 0);
  return k;
}

int TreeSetItem(rg_DorvaneShuXingKuang& tree, int index, const std::u16string* newText,
                int stateChange, int checkChange, TreeLocator& locator, bool noRedraw) {
  int64_t separator = Resolve(tree, index, locator);
  if (separator < 0) return 0;
  if (newText) {
    ByteBuffer encoded = TreeEncodeText(*newText);
    int64_t oldLength = separator - locator[kLocatorStart];
    int64_t delta = static_cast<int64_t>(encoded.size()) - oldLength;
    ByteBuffer& items = tree.EditItems(delta != 0);
    if (delta == 0) {
      std::copy(encoded.begin(), encoded.end(), items.begin() + locator[kLocatorStart]);
    } else {
      items.erase(items.begin() + locator[kLocatorStart], items.begin() + separator);
      items.insert(items.begin() + locator[kLocatorStart], encoded.begin(), encoded.end());
    }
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
  int64_t separator = Resolve(tree, index, locator);
  if (separator < 0) return 0;
  int old = ReadByteAt(tree.Items(), separator + kSeparatorLength + kFieldState);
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
  int64_t separator = Resolve(tree, index, locator);
  if (separator < 0) return {};
  return TreeDecodeText(tree.Items().data() + locator[kLocatorStart],
                        static_cast<size_t>(separator - locator[kLocatorStart]));
}

namespace {
int ReadField(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator, int field,
              int failure) {
  int64_t separator = Resolve(tree, index, locator);
  if (separator < 0) return failure;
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
  if (tree.shortTrailer) return -1;
  return ReadField(tree, index, locator, kFieldTextColour, -1);
}
int TreeGetItemBackColour(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator) {
  if (tree.shortTrailer) return -1;
  return ReadField(tree, index, locator, kFieldBackColour, -1);
}

int TreeHasChildren(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator) {
  int64_t separator = Resolve(tree, index, locator);
  if (separator < 0 || index + 1 >= tree.itemCount) return 0;
  int64_t next = TreeFindSeparator(tree.Items(), locator[kLocatorLastByte] + 1);
  if (next < 0) return 0;
  return ReadInt32At(tree.Items(), next + kSeparatorLength) == locator[kLocatorLevel] + 1 ? 1 : 0;
}

std::u16string TreeTextAt(const rg_DorvaneShuXingKuang& tree, int textStart) {
  int64_t separator = TreeFindSeparator(tree.Items(), textStart);
  if (textStart < 0 || separator < 0) return {};
  return TreeDecodeText(tree.Items().data() + textStart,
                        static_cast<size_t>(separator - textStart));
}

// ---- Navigating -----------------------------------------------------------------------------

int TreeLocateItem(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator,
                   int current) {
  if (index < 0 || index >= tree.itemCount) return 0;
  const ByteBuffer& items = tree.Items();
  int64_t from;
  int running;
  if (locator.size() >= 2) {
    from = static_cast<int64_t>(locator[kLocatorLastByte]) + 1;
    running = current;
    if (running >= index) return 0;  // the walk only goes forward
  } else {
    from = 0;
    running = -1;
    // A far search in a large tree builds the offset table first: one pass instead of many.
    const TreeCurrentTables* tables = &TreeTablesNow(tree);
    if (!tables->offsets && tree.itemCount >= kSyncIndexItems && index >= kSyncIndexItems / 4 &&
        TreeBuildOffsetsNow(tree))
      tables = &TreeTablesNow(tree);
    if (tables->offsets) {
      // Relations of the item are usually asked next: start loading their entries now, while
      // the record itself is read.
      for (const auto* table : {tables->parents.get(), tables->siblings.get(), tables->ends.get()})
        if (table) {
          const size_t at = static_cast<size_t>(index) * static_cast<size_t>(table->stride);
          if (at < table->values.size()) __builtin_prefetch(table->values.data() + at);
        }
      from = TableValue(tables->offsets, index);
      int64_t sep = SeparatorOfItem(tree, *tables, index, from);
      if (sep < 0) return 0;
      locator.assign({ToLocatorOffset(from),
                      ToLocatorOffset(sep + kSeparatorLength + tree.trailerLength - 1),
                      TableValue(tables->offsets, index, true)});
      return 1;
    }
  }
  while (true) {
    int64_t sep = TreeFindSeparator(items, from);
    if (sep < 0) return 0;
    if (++running == index) {
      FillLocator(locator, from, sep, tree.trailerLength, items);
      return 1;
    }
    from = sep + kSeparatorLength + tree.trailerLength;
  }
}

void TreeLocatorFromOffset(const rg_DorvaneShuXingKuang& tree, int textStart,
                           TreeLocator& locator) {
  int64_t sep = TreeFindSeparator(tree.Items(), textStart);
  if (textStart < 0 || sep < 0) return;
  FillLocator(locator, textStart, sep, tree.trailerLength, tree.Items());
}

int TreeGetSubtreeRange(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator,
                        TreeLocator& range, bool includeItem) {
  if (Resolve(tree, index, locator) < 0) return -1;
  const ByteBuffer& items = tree.Items();
  const int level = locator[kLocatorLevel];
  int count = 0;
  int64_t lastEnd = -1;
  const TreeCurrentTables& tables = TreeTablesNow(tree);
  if (tables.ends && tables.offsets) {
    int e = TableValue(tables.ends, index);
    if (e > 0 && e < tree.itemCount) {
      int64_t sep = SeparatorOfItem(tree, tables, e, TableValue(tables.offsets, e));
      lastEnd = sep + kSeparatorLength + tree.trailerLength - 1;
      count = e - index;
    }
  } else {
    WalkFrom(items, static_cast<int64_t>(locator[kLocatorLastByte]) + 1, tree.trailerLength,
             [&](int64_t, int64_t sep, int32_t itemLevel) {
               if (itemLevel <= level) return false;
               ++count;
               lastEnd = sep + kSeparatorLength + tree.trailerLength - 1;
               return true;
             });
  }
  range.assign({locator[kLocatorLastByte] + 1, ToLocatorOffset(lastEnd), level + 1});
  if (includeItem) {
    ++count;
    range[kLocatorStart] = locator[kLocatorStart];
    if (range[kLocatorLastByte] == -1) range[kLocatorLastByte] = locator[kLocatorLastByte];
  }
  return count;
}

int TreeCountItemsInSpan(const rg_DorvaneShuXingKuang& tree, const std::vector<int32_t>& span) {
  if (span.size() < 2 || span[kLocatorLastByte] == -1) return 0;
  if (TreeItemOffsetsReady(tree)) {
    return TreeFindItemByOffset(tree, span[kLocatorLastByte] + 1, 0, false) -
           TreeFindItemByOffset(tree, span[kLocatorStart], 0, false);
  }
  int count = 0;
  WalkFrom(tree.Items(), span[kLocatorStart], tree.trailerLength,
           [&](int64_t, int64_t sep, int32_t) {
             if (sep > span[kLocatorLastByte]) return false;
             ++count;
             return true;
           });
  return count;
}

namespace {
// Fills range with the item whose text starts at start; a known level saves reading it.
void RangeOfStart(const rg_DorvaneShuXingKuang& tree, int index, int64_t start, TreeLocator& range,
                  int* separatorPosition, int knownLevel = -1) {
  const TreeCurrentTables& tables = TreeTablesNow(tree);
  int64_t sep = SeparatorOfItem(tree, tables, index, start);
  if (knownLevel < 0 && tables.offsets) knownLevel = TableValue(tables.offsets, index, true);
  if (knownLevel >= 0)
    range.assign({ToLocatorOffset(start),
                  ToLocatorOffset(sep + kSeparatorLength + tree.trailerLength - 1), knownLevel});
  else
    FillLocator(range, start, sep, tree.trailerLength, tree.Items());
  if (separatorPosition) *separatorPosition = ToLocatorOffset(sep);
}
int64_t TextStartBefore(const rg_DorvaneShuXingKuang& tree, int64_t separator) {
  int64_t previous = TreeFindSeparatorBackward(tree.Items(), separator - kSeparatorLength);
  return previous < 0 ? 0 : previous + kSeparatorLength + tree.trailerLength;
}
}  // namespace

int TreeGetParentItem(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator,
                      TreeLocator& parentRange, int* separatorPosition) {
  parentRange.assign({-1, -1, -1});
  if (separatorPosition) *separatorPosition = -1;
  if (Resolve(tree, index, locator) < 0) return -1;
  const int level = locator[kLocatorLevel];
  if (level <= 0) return -1;
  const TreeCurrentTables& tables = TreeTablesNow(tree);
  if (tables.parents && tables.offsets) {
    int parent = TableValue(tables.parents, index);
    if (parent < 0 || parent >= tree.itemCount) return -1;
    RangeOfStart(tree, parent, TableValue(tables.offsets, parent), parentRange, separatorPosition,
                 level - 1);
    return parent;
  }
  const ByteBuffer& items = tree.Items();
  // Walk back item by item: the nearest earlier item one level up is the parent.
  int64_t sep = TreeFindSeparatorBackward(
      items, static_cast<int64_t>(locator[kLocatorStart]) - kSeparatorLength);
  int steps = 1;
  while (sep >= 0) {
    if (ReadInt32At(items, sep + kSeparatorLength) == level - 1) {
      int64_t start = TextStartBefore(tree, sep);
      RangeOfStart(tree, index - steps, start, parentRange, separatorPosition);
      return index - steps;
    }
    sep = TreeFindSeparatorBackward(items, sep - 2);
    ++steps;
  }
  return -1;
}

int TreeGetRootItem(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator) {
  TreeLocator range;
  int parent = TreeGetParentItem(tree, index, locator, range, nullptr);
  int root = parent;
  while (parent >= 0) {
    TreeLocator next;
    TreeLocator current = range;
    parent = TreeGetParentItem(tree, parent, current, next, nullptr);
    if (parent >= 0) {
      root = parent;
      range = next;
    }
  }
  return root;
}

int TreeGetPrevSibling(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator,
                       TreeLocator& siblingRange, int* separatorPosition) {
  if (separatorPosition) *separatorPosition = -1;
  if (Resolve(tree, index, locator) < 0) return -1;
  const int level = locator[kLocatorLevel];
  const TreeCurrentTables& tables = TreeTablesNow(tree);
  if (tables.siblings && tables.offsets) {
    int sibling = TableValue(tables.siblings, index);
    if (sibling < 0 || sibling >= tree.itemCount) return -1;
    RangeOfStart(tree, sibling, TableValue(tables.offsets, sibling), siblingRange,
                 separatorPosition, level);
    return sibling;
  }
  const ByteBuffer& items = tree.Items();
  int64_t sep = TreeFindSeparatorBackward(
      items, static_cast<int64_t>(locator[kLocatorStart]) - kSeparatorLength);
  int steps = 1;
  while (sep >= 0) {
    int itemLevel = ReadInt32At(items, sep + kSeparatorLength);
    if (itemLevel < level) return -1;
    if (itemLevel == level) {
      RangeOfStart(tree, index - steps, TextStartBefore(tree, sep), siblingRange,
                   separatorPosition);
      return index - steps;
    }
    sep = TreeFindSeparatorBackward(items, sep - 2);
    ++steps;
  }
  return -1;
}

int TreeGetNextSibling(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator,
                       TreeLocator& siblingRange, int* separatorPosition) {
  if (separatorPosition) *separatorPosition = -1;
  if (Resolve(tree, index, locator) < 0) return -1;
  const int level = locator[kLocatorLevel];
  const TreeCurrentTables& tables = TreeTablesNow(tree);
  if (tables.siblings && tables.offsets) {
    int sibling = TableValue(tables.siblings, index, true);
    if (sibling <= 0 || sibling >= tree.itemCount) return -1;
    RangeOfStart(tree, sibling, TableValue(tables.offsets, sibling), siblingRange,
                 separatorPosition, level);
    return sibling;
  }
  int result = -1, steps = 0;
  WalkFrom(tree.Items(), static_cast<int64_t>(locator[kLocatorLastByte]) + 1, tree.trailerLength,
           [&](int64_t start, int64_t sep, int32_t itemLevel) {
             ++steps;
             if (itemLevel > level) return true;
             if (itemLevel == level) {
               FillLocator(siblingRange, start, sep, tree.trailerLength, tree.Items());
               if (separatorPosition) *separatorPosition = ToLocatorOffset(sep);
               result = index + steps;
             }
             return false;
           });
  return result;
}

int TreeFindItemsByLevel(const rg_DorvaneShuXingKuang& tree, int level,
                         std::vector<int32_t>& indexes, std::vector<int32_t>& offsets, int within) {
  indexes.clear();
  offsets.clear();
  int64_t from = 0;
  int index = 0;
  int ownLevel = -1;
  if (within >= 0) {
    TreeLocator locator;
    if (!TreeLocateItem(tree, within, locator, -1)) return 0;
    ownLevel = locator[kLocatorLevel];
    from = static_cast<int64_t>(locator[kLocatorLastByte]) + 1;
    index = within + 1;
  }
  if (level == -1) level = ownLevel + 1;
  WalkFrom(tree.Items(), from, tree.trailerLength, [&](int64_t start, int64_t, int32_t itemLevel) {
    if (within >= 0 && itemLevel <= ownLevel) return false;
    if (itemLevel == level) {
      indexes.push_back(index);
      offsets.push_back(ToLocatorOffset(start));
    }
    ++index;
    return true;
  });
  return static_cast<int>(indexes.size());
}

int TreeGetCheckedItems(const rg_DorvaneShuXingKuang& tree, std::vector<int32_t>& indexes,
                        std::vector<std::u16string>* texts, std::vector<int32_t>* data,
                        std::vector<int32_t>* offsets) {
  indexes.clear();
  if (texts) texts->clear();
  if (data) data->clear();
  if (offsets) offsets->clear();
  const ByteBuffer& items = tree.Items();
  int index = 0;
  WalkFrom(items, 0, tree.trailerLength, [&](int64_t start, int64_t sep, int32_t) {
    if (ReadByteAt(items, sep + kSeparatorLength + kFieldCheck) == 1) {
      indexes.push_back(index);
      if (texts)
        texts->push_back(TreeDecodeText(items.data() + start, static_cast<size_t>(sep - start)));
      if (data) data->push_back(ReadInt32At(items, sep + kSeparatorLength + kFieldData));
      if (offsets) offsets->push_back(ToLocatorOffset(start));
    }
    ++index;
    return true;
  });
  return static_cast<int>(indexes.size());
}

int TreeFindTopItemWithIcon2(const rg_DorvaneShuXingKuang& tree) {
  const ByteBuffer& items = tree.Items();
  int index = 0, found = -1;
  WalkFrom(items, 0, tree.trailerLength, [&](int64_t, int64_t sep, int32_t level) {
    if (level == 0 && ReadInt32At(items, sep + kSeparatorLength + kFieldIcon) == 2) {
      found = index;
      return false;
    }
    ++index;
    return true;
  });
  return found;
}

// ---- Selection ------------------------------------------------------------------------------

int TreeGetSelection(rg_DorvaneShuXingKuang& tree) {
  if (tree.selectedItem < -1 || tree.selectedItem >= tree.itemCount) tree.selectedItem = -1;
  return tree.selectedItem;
}

int TreeSetSelection(rg_DorvaneShuXingKuang& tree, int index) {
  tree.selectedItem = index >= 0 && index < tree.itemCount ? index : -1;
  if (tree.autoRedraw) {
    int top = tree.topItem;
    TreeEnsureVisible(tree, tree.selectedItem);
    if (tree.topItem < top) TreeEnsureVisible(tree, tree.selectedItem);
  }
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
    own.reserve(static_cast<size_t>(tree.itemCount));
  }
  const TreeCurrentTables& tables = TreeTablesNow(tree);
  const bool canJump = tables.ends && tables.offsets;
  int rows = 0;
  while (index < tree.itemCount) {
    int64_t sep = TreeFindSeparator(items, from);
    if (sep < 0) break;
    int level = ReadInt32At(items, sep + kSeparatorLength);
    if (level <= stopLevel) break;
    out.push_back(index);
    ++rows;
    int state = ReadByteAt(items, sep + kSeparatorLength + kFieldState);
    from = sep + kSeparatorLength + trailer;
    ++index;
    if (!StateExpanded(state)) {
      // Skip the collapsed item's descendants.
      if (canJump) {
        int end = TableValue(tables.ends, index - 1);
        if (end > 0) {
          index = end + 1;
          if (index >= tree.itemCount) break;
          from = TableValue(tables.offsets, index);
        }
      } else {
        while (true) {
          int64_t next = TreeFindSeparator(items, from);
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
  if (row <= 0 || row > tree.visibleRowCount) return -1;
  return tree.visibleRows[static_cast<size_t>(row - 1)];
}

int TreeFindRowOffset(rg_DorvaneShuXingKuang& tree, int item) {
  TreeEnsureVisibleRows(tree);
  auto it = std::lower_bound(tree.visibleRows.begin(), tree.visibleRows.end(), item);
  if (it == tree.visibleRows.end() || *it != item) return -1;
  return static_cast<int>(it - tree.visibleRows.begin()) * kRowOffsetStride;
}

int TreeItemToRow(rg_DorvaneShuXingKuang& tree, int item) {
  return TreeFindRowOffset(tree, item) / 6 + 1;
}
