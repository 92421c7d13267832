// Walking the tree box's items: locating an item, its subtree, parent, root and siblings, and
// finding items by level, check or icon.
#include <vector>

#include "views/tree_box_p.h"

namespace {

// The separator of item index, whose text starts at start: straight from the offset table while
// it is current (the next item's start less the separator and trailer), else searched.
int64_t SeparatorOfItem(const rg_DorvaneShuXingKuang& tree, const TreeCurrentTables& tables,
                        int index, int64_t start) {
  const ByteBuffer& items = tree.Items();
  // A current table was built from this very structure: the separator is where it says.
  if (tables.offsets && index >= 0 && index < tree.itemCount) {
    // With text starts 100 for item 5 and 160 for item 6 and a 26-byte trailer, item 5's separator
    // is 160 - 4 - 26 = 130. The last item uses the buffer size as the next start.
    int64_t nextStart = index + 1 < tree.itemCount ? TableValue(tables.offsets, index + 1)
                                                   : static_cast<int64_t>(items.size());
    return nextStart - kSeparatorLength - tree.trailerLength;
  }
  return TreeFindSeparator(items, start);
}

// The last byte is the separator end plus the trailer, minus one. The level is the first trailer
// field, read from the bytes.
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
    // Records lie back to back, so the next text starts right after this trailer.
    from = sep + kSeparatorLength + trailer;
  }
}

}  // namespace

// Returns 1 and fills locator with item index's text start, last byte and level, or returns 0. A
// locator with two or more slots is a resume point: the walk continues after its last byte, with
// current as the index of the item it holds, and goes only forward.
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
    // With 5000 items, index 2000 builds the table (2000 ≥ 4096 / 4), while index 500 is found by
    // scanning.
    if (!tables->offsets && tree.itemCount >= kSyncIndexItems && index >= kSyncIndexItems / 4 &&
        TreeBuildOffsetsNow(tree))
      tables = &TreeTablesNow(tree);
    if (tables->offsets) {
      // Relations of the item are usually asked next: start loading their entries now, while
      // the record itself is read.
      for (const auto* table : {tables->parents.get(), tables->siblings.get(), tables->ends.get()})
        if (table) {
          // Each table keeps stride entries per item. The prefetch is only a hint and is issued
          // only for an entry that exists.
          const size_t at = static_cast<size_t>(index) * static_cast<size_t>(table->stride);
          if (at < table->values.size()) __builtin_prefetch(table->values.data() + at);
        }
      from = TableValue(tables->offsets, index);
      int64_t sep = SeparatorOfItem(tree, *tables, index, from);
      if (sep < 0) return 0;
      // The level comes from the offsets table's second column, so the trailer is not read.
      locator.assign({ToLocatorOffset(from),
                      ToLocatorOffset(sep + kSeparatorLength + tree.trailerLength - 1),
                      TableValue(tables->offsets, index, true)});
      return 1;
    }
  }
  // running starts one below the first index searched, so the first separator counts as index 0
  // from the start, or as current + 1 when resuming.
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
  // On a negative offset or a missing separator the locator is left as it was.
  if (textStart < 0 || sep < 0) return;
  FillLocator(locator, textStart, sep, tree.trailerLength, tree.Items());
}

int TreeGetSubtreeRange(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator,
                        TreeLocator& range, bool includeItem) {
  // Returns the number of descendants (plus one with includeItem) or -1, and fills range with the
  // byte span they occupy and level + 1.
  if (TreeResolveLocator(tree, index, locator) < 0) return -1;
  const ByteBuffer& items = tree.Items();
  const int level = locator[kLocatorLevel];
  int count = 0;
  int64_t lastEnd = -1;
  const TreeCurrentTables& tables = TreeTablesNow(tree);
  if (tables.ends && tables.offsets) {
    // The ends table gives the index of the item's last descendant; the byte span follows from
    // that item's separator without a walk.
    int e = TableValue(tables.ends, index);
    if (e > 0 && e < tree.itemCount) {
      int64_t sep = SeparatorOfItem(tree, tables, e, TableValue(tables.offsets, e));
      lastEnd = sep + kSeparatorLength + tree.trailerLength - 1;
      count = e - index;
    }
  } else {
    WalkFrom(items, static_cast<int64_t>(locator[kLocatorLastByte]) + 1, tree.trailerLength,
             [&](int64_t, int64_t sep, int32_t itemLevel) {
               // Descendants are the records right after the item that lie deeper; the first
               // record at the item's level or above ends them. Levels 1, then 2, 3, 2, 1 give 3.
               if (itemLevel <= level) return false;
               ++count;
               lastEnd = sep + kSeparatorLength + tree.trailerLength - 1;
               return true;
             });
  }
  // With no descendants the last byte stays -1; includeItem then widens the range to the item's
  // own record.
  range.assign({locator[kLocatorLastByte] + 1, ToLocatorOffset(lastEnd), level + 1});
  if (includeItem) {
    ++count;
    range[kLocatorStart] = locator[kLocatorStart];
    if (range[kLocatorLastByte] == -1) range[kLocatorLastByte] = locator[kLocatorLastByte];
  }
  return count;
}

int TreeCountItemsInSpan(const rg_DorvaneShuXingKuang& tree, const std::vector<int32_t>& span) {
  // A span without an end counts nothing.
  if (span.size() < 2 || span[kLocatorLastByte] == -1) return 0;
  if (TreeItemOffsetsReady(tree)) {
    // With offsets ready, the count is the item index just past the span less the index at its
    // start.
    return TreeFindItemByOffset(tree, span[kLocatorLastByte] + 1, 0, false) -
           TreeFindItemByOffset(tree, span[kLocatorStart], 0, false);
  }
  int count = 0;
  WalkFrom(tree.Items(), span[kLocatorStart], tree.trailerLength,
           [&](int64_t, int64_t sep, int32_t) {
             // Counts the records whose separator lies within the span.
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
  // The level is taken from the caller or the offsets table where possible, and otherwise read
  // through FillLocator.
  if (knownLevel < 0 && tables.offsets) knownLevel = TableValue(tables.offsets, index, true);
  if (knownLevel >= 0)
    range.assign({ToLocatorOffset(start),
                  ToLocatorOffset(sep + kSeparatorLength + tree.trailerLength - 1), knownLevel});
  else
    FillLocator(range, start, sep, tree.trailerLength, tree.Items());
  if (separatorPosition) *separatorPosition = ToLocatorOffset(sep);
}
int64_t TextStartBefore(const rg_DorvaneShuXingKuang& tree, int64_t separator) {
  // The search starts before the given separator so that it is not found again. No earlier
  // separator means the text begins at offset 0.
  int64_t previous = TreeFindSeparatorBackward(tree.Items(), separator - kSeparatorLength);
  return previous < 0 ? 0 : previous + kSeparatorLength + tree.trailerLength;
}
}  // namespace

int TreeGetParentItem(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator,
                      TreeLocator& parentRange, int* separatorPosition) {
  // Set to -1 first, so that every failing return leaves them so; a level 0 item has no parent.
  parentRange.assign({-1, -1, -1});
  if (separatorPosition) *separatorPosition = -1;
  if (TreeResolveLocator(tree, index, locator) < 0) return -1;
  const int level = locator[kLocatorLevel];
  if (level <= 0) return -1;
  const TreeCurrentTables& tables = TreeTablesNow(tree);
  if (tables.parents && tables.offsets) {
    int parent = TableValue(tables.parents, index);
    if (parent < 0 || parent >= tree.itemCount) return -1;
    // A parent lies one level up by definition, so that level is passed instead of being read.
    RangeOfStart(tree, parent, TableValue(tables.offsets, parent), parentRange, separatorPosition,
                 level - 1);
    return parent;
  }
  const ByteBuffer& items = tree.Items();
  // Walk back item by item: the nearest earlier item one level up is the parent.
  int64_t sep = TreeFindSeparatorBackward(
      items, static_cast<int64_t>(locator[kLocatorStart]) - kSeparatorLength);
  // steps counts the records passed going back, so the parent index is index - steps.
  int steps = 1;
  while (sep >= 0) {
    if (ReadInt32At(items, sep + kSeparatorLength) == level - 1) {
      int64_t start = TextStartBefore(tree, sep);
      RangeOfStart(tree, index - steps, start, parentRange, separatorPosition);
      return index - steps;
    }
    // Stepping two bytes below the found separator keeps the even alignment and skips the
    // separator just found.
    sep = TreeFindSeparatorBackward(items, sep - 2);
    ++steps;
  }
  return -1;
}

// Climbs parent by parent and returns the topmost ancestor. For a level 0 item it returns -1, not
// the item itself.
int TreeGetRootItem(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator) {
  TreeLocator range;
  int parent = TreeGetParentItem(tree, index, locator, range, nullptr);
  int root = parent;
  while (parent >= 0) {
    TreeLocator next;
    // The parent's range from the previous step serves as its filled locator, so each climb checks
    // that range instead of locating again.
    TreeLocator current = range;
    parent = TreeGetParentItem(tree, parent, current, next, nullptr);
    if (parent >= 0) {
      root = parent;
      range = next;
    }
  }
  return root;
}

// Walks back like TreeGetParentItem, but an earlier, shallower item means index is the first child
// and has no previous sibling.
int TreeGetPrevSibling(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator,
                       TreeLocator& siblingRange, int* separatorPosition) {
  if (separatorPosition) *separatorPosition = -1;
  if (TreeResolveLocator(tree, index, locator) < 0) return -1;
  const int level = locator[kLocatorLevel];
  const TreeCurrentTables& tables = TreeTablesNow(tree);
  if (tables.siblings && tables.offsets) {
    // Column 0 of the siblings table holds the previous sibling; column 1 (next) holds the next.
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
  if (TreeResolveLocator(tree, index, locator) < 0) return -1;
  const int level = locator[kLocatorLevel];
  const TreeCurrentTables& tables = TreeTablesNow(tree);
  if (tables.siblings && tables.offsets) {
    int sibling = TableValue(tables.siblings, index, true);
    // 0 is rejected as well: item 0 comes before every other item, and entries beyond the table
    // read as 0.
    if (sibling <= 0 || sibling >= tree.itemCount) return -1;
    RangeOfStart(tree, sibling, TableValue(tables.offsets, sibling), siblingRange,
                 separatorPosition, level);
    return sibling;
  }
  int result = -1, steps = 0;
  WalkFrom(tree.Items(), static_cast<int64_t>(locator[kLocatorLastByte]) + 1, tree.trailerLength,
           [&](int64_t start, int64_t sep, int32_t itemLevel) {
             ++steps;
             // Deeper records are the item's own descendants and are skipped. The first record
             // that is not deeper ends the walk, and it is the sibling only when it is at the same
             // level.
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

// within >= 0 limits the search to within's descendants. Level -1 then asks for its direct
// children, or for level 0 when there is no within. Fills item indexes with their text starts and
// returns how many.
int TreeFindItemsByLevel(const rg_DorvaneShuXingKuang& tree, int level,
                         std::vector<int32_t>& indexes, std::vector<int32_t>& offsets, int within) {
  indexes.clear();
  offsets.clear();
  int64_t from = 0;
  int index = 0;
  int ownLevel = -1;
  if (within >= 0) {
    TreeLocator locator;
    // An unknown within leaves both vectors empty.
    if (!TreeLocateItem(tree, within, locator, -1)) return 0;
    ownLevel = locator[kLocatorLevel];
    from = static_cast<int64_t>(locator[kLocatorLastByte]) + 1;
    index = within + 1;
  }
  if (level == -1) level = ownLevel + 1;
  WalkFrom(tree.Items(), from, tree.trailerLength, [&](int64_t start, int64_t, int32_t itemLevel) {
    // The first record at within's level or above ends its subtree.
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
    // Only a check byte of exactly 1 counts; 2 and 3 are left out.
    if (ReadByteAt(items, sep + kSeparatorLength + kFieldCheck) == 1) {
      indexes.push_back(index);
      // The optional outputs are filled in step with indexes, so entry k of each belongs to the
      // same item.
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
  // Stops at the first level 0 item whose icon field is 2; found stays -1 when there is none.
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
