// The tree box's item store without a window: record layout, item operations, navigation checked
// three ways (plain search, index tables, a naive model) on random trees, and tricky names.
#include <gtest/gtest.h>

#include <random>

#include "views/tree_box.h"
#include "views/tree_box_model.h"

namespace {

using Strings = std::vector<std::u16string>;

// A0, B1, C1, D0: the small tree of most cases.
void FillAbcd(rg_DorvaneShuXingKuang& tree) {
  // Arguments are text, icon, data, state, level. A has state 2, which counts as expanded, and B's
  // data 11 is read back later.
  TreeAddItem(tree, u"A", 0, 10, 2, 0);
  TreeAddItem(tree, u"B", 1, 11, 0, 1);
  TreeAddItem(tree, u"C", 2, 12, 0, 1);
  TreeAddItem(tree, u"D", 3, 13, 0, 0);
}

// A fresh locator is used for every read, so no text depends on a position left by an earlier
// lookup.
Strings Texts(rg_DorvaneShuXingKuang& tree) {
  Strings texts;
  for (int i = 0; i < tree.itemCount; ++i) {
    TreeLocator l;
    texts.push_back(TreeGetItemText(tree, i, l));
  }
  return texts;
}

// An empty-text item is expected to take 30 bytes, or 22 in the store built with true. In both
// cases the locator's second value is the size minus one.
TEST(TreeBoxStore, SingleEmptyItemSpansThirtyBytes) {
  rg_DorvaneShuXingKuang tree;
  TreeAddItem(tree, u"", 5, 7, 0, 0);
  TreeLocator l;
  ASSERT_EQ(TreeLocateItem(tree, 0, l, -1), 1);
  EXPECT_EQ(l, (TreeLocator{0, 29, 0}));
  EXPECT_EQ(tree.Items().size(), 30u);
  // With no text, the first separator is expected right at offset 0.
  EXPECT_EQ(TreeFindSeparator(tree.Items(), 0), 0);
  EXPECT_EQ(TreeGetItemIcon(tree, 0, l), 5);
  EXPECT_EQ(TreeGetItemData(tree, 0, l), 7);
  // No colour is given to TreeAddItem, so both layouts are expected to report -1.
  EXPECT_EQ(TreeGetItemColour(tree, 0, l), -1);

  rg_DorvaneShuXingKuang shortTree(true);
  TreeAddItem(shortTree, u"", 5, 7, 0, 0);
  TreeLocator s;
  TreeLocateItem(shortTree, 0, s, -1);
  EXPECT_EQ(shortTree.Items().size(), 22u);
  EXPECT_EQ(TreeGetItemColour(shortTree, 0, s), -1);
  EXPECT_EQ(s, (TreeLocator{0, 21, 0}));
}

TEST(TreeBoxStore, RecordBytesFollowTheLayout) {
  rg_DorvaneShuXingKuang tree;
  std::vector<std::u16string> added;
  // The handler checks every value that TreeAddItem forwards, and records each text so the count
  // of events can be checked too.
  tree.itemAdded.Bind(EventBinding::Create(&tree),
                      [&](rg_DorvaneShuXingKuang&, const std::u16string& text, int icon, int sel,
                          int data, int state, int check, int c1, int c2, int level) {
                        added.push_back(text);
                        EXPECT_EQ(icon, 3);
                        EXPECT_EQ(sel, -1);
                        EXPECT_EQ(data, 9);
                        EXPECT_EQ(state, 3);
                        // Check and both colour values are not arguments of TreeAddItem. Only
                        // their sum is pinned here.
                        EXPECT_EQ(check + c1 + c2, -2);
                        EXPECT_EQ(level, 0);
                        return 0;
                      });
  // Two characters add 4 bytes to the 30-byte empty record, giving the 34 bytes expected below.
  TreeAddItem(tree, u"ab", 3, 9, 3, 0);
  const ByteBuffer expected = {'a', 0, 'b',  0,    1,    2,    3,    4,    0,    0,   0, 0,
                               3,   0, 0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 9,    0,   0, 0,
                               3,   0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(tree.Items(), expected);
  EXPECT_EQ(added, Strings{u"ab"});
  ByteBuffer built;
  // The arguments after the text are icon, selected icon and level. No data or state is given, and
  // the spot checks expect 0 for both.
  TreeBuildItemBytes(tree, built, u"ab", 3, 4, 2);
  EXPECT_EQ(built.size(), expected.size());
  EXPECT_EQ(built[8], 2);   // level
  EXPECT_EQ(built[16], 4);  // selected icon
  EXPECT_EQ(built[20], 0);  // data
  EXPECT_EQ(built[24], 0);  // state
}

// Index 0 does not exist. Each getter is expected to return its own failure value: empty text, -1,
// 0 or 255.
TEST(TreeBoxStore, EmptyTreeFailsEveryGetter) {
  rg_DorvaneShuXingKuang tree;
  TreeLocator l, r;
  EXPECT_EQ(TreeGetItemText(tree, 0, l), u"");
  EXPECT_EQ(TreeGetItemLevel(tree, 0, l), -1);
  EXPECT_EQ(TreeGetItemIcon(tree, 0, l), -1);
  EXPECT_EQ(TreeGetItemData(tree, 0, l), 0);
  EXPECT_EQ(TreeGetItemState(tree, 0, l), 255);
  EXPECT_EQ(TreeHasChildren(tree, 0, l), 0);
  EXPECT_EQ(TreeGetSubtreeRange(tree, 0, l, r, true), -1);
  EXPECT_EQ(TreeRowToItem(tree, 1), -1);
  // Rows count from 1. Item 0 maps to row 1 even here, while row 1 of an empty tree maps to no
  // item.
  EXPECT_EQ(TreeItemToRow(tree, 0), 1);
  EXPECT_EQ(TreeGetSelection(tree), -1);
  // A negative index is refused with 0 and no lookup happens.
  EXPECT_EQ(TreeLocateItem(tree, -1, l, -1), 0);
}

TEST(TreeBoxStore, StaleLocatorFailsReadsAndIsRefilledWhenEmptied) {
  rg_DorvaneShuXingKuang tree;
  FillAbcd(tree);
  TreeLocator l;
  TreeLocateItem(tree, 2, l, -1);
  TreeLocator p;
  // Parent -1 appends at the end, so C's record keeps its offset and l still reads "C".
  TreeInsertChild(tree, -1, u"long text in front", 0, -1, 0, p, true);  // at the end: no shift
  EXPECT_EQ(TreeGetItemText(tree, 2, l), u"C");
  std::u16string longer = u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
  TreeLocator a;
  TreeSetItem(tree, 0, &longer, -1, -1, a, true);  // shifts every later record
  EXPECT_EQ(TreeGetItemText(tree, 2, l), u"");     // another item's separator: refused
  // Clearing the locator forces a fresh search that refills it.
  l.clear();
  EXPECT_EQ(TreeGetItemText(tree, 2, l), u"C");
  std::u16string shorter = u"";
  TreeLocator d, b;
  TreeLocateItem(tree, 3, d, -1);
  TreeSetItem(tree, 1, &shorter, -1, -1, b, true);  // shifts later records to the left
  // d still holds D's old position. Both reads are expected to fail with their failure values
  // rather than return another item's data.
  EXPECT_EQ(TreeGetItemText(tree, 3, d), u"");
  EXPECT_EQ(TreeGetItemLevel(tree, 3, d), -1);
}

TEST(TreeBoxStore, InsertChildGoesAfterTheLastDescendant) {
  struct Case {
    int parent;
    int expectedIndex;
    Strings expected;
    int level;
  };
  // Each case starts from A0 B1 C1 D0, and the new item is placed one level below its parent.
  // Parent 0 owns B and C, so N lands at index 3. Parent 3 owns nothing, so N lands right after it
  // at index 4.
  const Case cases[] = {
      {1, 2, {u"A", u"B", u"N", u"C", u"D"}, 2},   // no children: right after it
      {0, 3, {u"A", u"B", u"C", u"N", u"D"}, 1},   // after the last descendant
      {-1, 4, {u"A", u"B", u"C", u"D", u"N"}, 0},  // negative parent: at the end, level 0
      {3, 4, {u"A", u"B", u"C", u"D", u"N"}, 1},   // last item
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "parent " << c.parent);
    rg_DorvaneShuXingKuang tree;
    FillAbcd(tree);
    TreeLocator l;
    // Text N, icon 7, then 8, then data 99, which the loop reads back.
    int index = TreeInsertChild(tree, c.parent, u"N", 7, 8, 99, l, true);
    EXPECT_EQ(index, c.expectedIndex) << c.parent;
    EXPECT_EQ(Texts(tree), c.expected) << c.parent;
    TreeLocator n;
    EXPECT_EQ(TreeGetItemLevel(tree, index, n), c.level);
    EXPECT_EQ(TreeGetItemData(tree, index, n), 99);
    EXPECT_EQ(tree.itemCount, 5);
  }
  rg_DorvaneShuXingKuang tree;
  FillAbcd(tree);
  TreeLocator l;
  // Index 9 lies past the four items and is refused with -1.
  EXPECT_EQ(TreeInsertChild(tree, 9, u"N", 0, 0, 0, l, true), -1);
}

TEST(TreeBoxStore, ReplaceSubtreeModes) {
  // Builds consecutive records at one level, each with icon 5 and selected icon 4.
  auto children = [](rg_DorvaneShuXingKuang& tree, Strings names, int level) {
    ByteBuffer bytes;
    for (auto& n : names) TreeBuildItemBytes(tree, bytes, n, 5, 4, level);
    return bytes;
  };
  {  // mode 2 on an item without children inserts after it and returns 0
    rg_DorvaneShuXingKuang tree;
    FillAbcd(tree);
    TreeLocator l;
    // The return value counts removed records. B has no children, so this gives 0. Replacing A's
    // children gives 2 (B, C), and mode 0 removing A with them gives 3.
    EXPECT_EQ(TreeReplaceSubtree(tree, 1, 2, children(tree, {u"x", u"y"}, 2), 2, l), 0);
    EXPECT_EQ(Texts(tree), (Strings{u"A", u"B", u"x", u"y", u"C", u"D"}));
    EXPECT_EQ(tree.itemCount, 6);
  }
  {  // mode 2 refreshes the children; the item keeps its own state
    rg_DorvaneShuXingKuang tree;
    FillAbcd(tree);
    int events = 0;
    tree.selectionChanged.Bind(EventBinding::Create(&tree),
                               [&](rg_DorvaneShuXingKuang&, int, int, int) { return ++events; });
    TreeLocator l;
    // Removing B and C and inserting z is expected to fire selectionChanged exactly once.
    EXPECT_EQ(TreeReplaceSubtree(tree, 0, 2, children(tree, {u"z"}, 1), 1, l), 2);
    EXPECT_EQ(Texts(tree), (Strings{u"A", u"z", u"D"}));
    TreeLocator z;
    // z keeps the state 0 it was built with.
    EXPECT_EQ(TreeGetItemState(tree, 1, z), 0);
    EXPECT_EQ(events, 1);
  }
  {  // mode 0 with an empty replacement removes the item and its descendants
    rg_DorvaneShuXingKuang tree;
    FillAbcd(tree);
    // Index 3 is D before the removal. Only one item remains afterwards.
    tree.selectedItem = 3;
    TreeLocator l;
    EXPECT_EQ(TreeReplaceSubtree(tree, 0, 0, {}, 0, l), 3);
    EXPECT_EQ(Texts(tree), (Strings{u"D"}));
    EXPECT_EQ(TreeGetSelection(tree), -1);  // validated against the new count
  }
  {  // mode 0 with a replacement copies the item's state into the first new item
    rg_DorvaneShuXingKuang tree;
    FillAbcd(tree);
    TreeLocator l;
    EXPECT_EQ(TreeReplaceSubtree(tree, 0, 0, children(tree, {u"R"}, 0), 1, l), 3);
    TreeLocator r;
    EXPECT_EQ(TreeGetItemState(tree, 0, r), 2);
    EXPECT_EQ(Texts(tree), (Strings{u"R", u"D"}));
  }
  rg_DorvaneShuXingKuang tree;
  TreeLocator l;
  // An empty tree has no item 0 to replace, so mode 0 returns 0.
  EXPECT_EQ(TreeReplaceSubtree(tree, 0, 0, {}, 0, l), 0);
}

TEST(TreeBoxStore, StateTogglesAndCheckCycles) {
  struct Toggle {
    int from, to;
  };
  // The fourth argument -2 with no text toggles the expanded state. 0 and 2 swap, as do 1 and 3,
  // while 4 and 200 are expected to stay as they are.
  for (Toggle t :
       {Toggle{0, 2}, Toggle{2, 0}, Toggle{1, 3}, Toggle{3, 1}, Toggle{4, 4}, Toggle{200, 200}}) {
    rg_DorvaneShuXingKuang tree;
    TreeAddItem(tree, u"x", 0, 0, t.from, 0);
    TreeLocator l;
    TreeSetItem(tree, 0, nullptr, -2, -1, l, true);
    EXPECT_EQ(TreeGetItemState(tree, 0, l), t.to) << t.from;
  }
  struct Expand {
    int from;
    bool expand;
    int to;
  };
  // Setting the expanded state directly instead of toggling gives 0→2, 1→3, 3→1 and 2→0. State 5
  // with expand is expected to become 2.
  for (Expand e : {Expand{0, true, 2}, Expand{1, true, 3}, Expand{3, false, 1}, Expand{2, false, 0},
                   Expand{5, true, 2}}) {
    rg_DorvaneShuXingKuang tree;
    TreeAddItem(tree, u"x", 0, 0, e.from, 0);
    TreeLocator l;
    TreeSetExpanded(tree, 0, e.expand, false, l);
    EXPECT_EQ(TreeGetItemState(tree, 0, l), e.to) << e.from;
  }
  for (int mode : {2, 3}) {
    rg_DorvaneShuXingKuang tree;
    tree.checkMode = mode;
    TreeAddItem(tree, u"x", 0, 0, 0, 0);
    std::vector<int> seen;
    for (int k = 0; k < 4; ++k) {
      TreeLocator l;
      TreeSetCheck(tree, 0, 0, true, l, true);
      seen.push_back(TreeGetItemCheck(tree, 0, l));
    }
    // The cycle alternates 1 and 0 in check mode 2, and runs 1, 2, 0 and round again in mode 3.
    EXPECT_EQ(seen, mode == 2 ? (std::vector<int>{1, 0, 1, 0}) : (std::vector<int>{1, 2, 0, 1}));
    TreeLocator l;
    // Check 3 is outside both cycles. Cycling from it is expected to leave it unchanged.
    TreeSetCheck(tree, 0, 3, false, l, true);
    TreeSetCheck(tree, 0, 0, true, l, true);
    EXPECT_EQ(TreeGetItemCheck(tree, 0, l), 3);
  }
}

TEST(TreeBoxStore, CollapseAndReExpandRestoresTheRows) {
  rg_DorvaneShuXingKuang tree;
  // R0 [a1 [x2 y2] b1 [z2]] S0
  TreeAddItem(tree, u"R", 0, 0, 2, 0);
  TreeAddItem(tree, u"a", 0, 0, 2, 1);
  TreeAddItem(tree, u"x", 0, 0, 0, 2);
  TreeAddItem(tree, u"y", 0, 0, 0, 2);
  TreeAddItem(tree, u"b", 0, 0, 0, 1);
  TreeAddItem(tree, u"z", 0, 0, 0, 2);
  TreeAddItem(tree, u"S", 0, 0, 0, 0);
  // Builds the row list from scratch. z is hidden because b has state 0.
  TreeEnsureVisibleRows(tree);
  const std::vector<int32_t> before{0, 1, 2, 3, 4, 6};
  EXPECT_EQ(tree.visibleRows, before);
  TreeLocator l;
  // Collapsing R leaves only the two top-level rows. Re-expanding restores exactly the earlier
  // list, with z still hidden.
  TreeSetExpanded(tree, 0, false, false, l);
  EXPECT_EQ(tree.visibleRows, (std::vector<int32_t>{0, 6}));
  EXPECT_EQ(tree.visibleRowCount, 2);
  TreeSetExpanded(tree, 0, true, false, l);
  EXPECT_EQ(tree.visibleRows, before);
  // Expanding an item that is itself hidden changes no row.
  TreeLocator z;
  TreeSetExpanded(tree, 0, false, false, l);
  TreeSetExpanded(tree, 4, true, false, z);
  TreeEnsureVisibleRows(tree);
  EXPECT_EQ(tree.visibleRows, (std::vector<int32_t>{0, 6}));
  // b was expanded while hidden, so re-expanding R now shows z as well.
  TreeSetExpanded(tree, 0, true, false, l);
  EXPECT_EQ(tree.visibleRows, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
  // With rows counted from 1, item 5 sits in row 6. Row 8 lies past the seven rows, and row 0 is
  // never valid.
  EXPECT_EQ(TreeRowToItem(tree, 6), 5);
  EXPECT_EQ(TreeItemToRow(tree, 5), 6);
  EXPECT_EQ(TreeRowToItem(tree, 8), -1);
  EXPECT_EQ(TreeRowToItem(tree, 0), -1);
}

TEST(TreeBoxStore, ParentRootAndSiblingsOfTopLevelItems) {
  rg_DorvaneShuXingKuang tree;
  FillAbcd(tree);
  TreeLocator l, range;
  int sep = 0;
  // A top-level item has no parent. The range and separator are set to -1 as well.
  EXPECT_EQ(TreeGetParentItem(tree, 0, l, range, &sep), -1);
  EXPECT_EQ(range, (TreeLocator{-1, -1, -1}));
  EXPECT_EQ(sep, -1);
  TreeLocator r;
  // As in TreeModel::Root, a top-level item has no root other than -1.
  EXPECT_EQ(TreeGetRootItem(tree, 3, r), -1);
  TreeLocator c;
  EXPECT_EQ(TreeGetParentItem(tree, 2, c, range, &sep), 0);
  EXPECT_EQ(range[0], 0);
  EXPECT_EQ(sep, 2);  // right after "A"
}

TEST(TreeBoxStore, IndexTablesOfTheSmallTree) {
  rg_DorvaneShuXingKuang tree;
  FillAbcd(tree);
  // A freshly filled tree has no ready tables until it is scanned.
  EXPECT_EQ(TreeItemOffsetsReady(tree), 0);
  ScanAllNow(tree);
  ASSERT_TRUE(TreeItemOffsetsReady(tree) && TreeParentsReady(tree) && TreeSiblingsReady(tree) &&
              TreeSubtreeEndsReady(tree));
  // One character adds 2 bytes to the 30-byte empty record, so each record here is 32 bytes.
  const int record = 2 + 4 + 26;
  std::vector<int> offsets, parents, prev, next, ends;
  for (int i = 0; i < 4; ++i) {
    offsets.push_back(TreeItemStartOffset(tree, i));
    parents.push_back(TreeParentOf(tree, i));
    prev.push_back(TreePrevSiblingOf(tree, i));
    next.push_back(TreeNextSiblingOf(tree, i));
    ends.push_back(TreeSubtreeEndOf(tree, i));
  }
  EXPECT_EQ(offsets, (std::vector<int>{0, record, 2 * record, 3 * record}));
  EXPECT_EQ(parents, (std::vector<int>{-1, 0, 0, -1}));
  EXPECT_EQ(prev, (std::vector<int>{-1, -1, 1, 0}));
  // Where TreeModel::NextSibling gives -1, the table stores 0, so ExpectTablesMatch compares
  // against std::max(0, ...).
  EXPECT_EQ(next, (std::vector<int>{3, 2, 0, 0}));
  // A's subtree ends at C (index 2). Items without children store 0.
  EXPECT_EQ(ends, (std::vector<int>{2, 0, 0, 0}));
  EXPECT_EQ(TreeItemStartOffset(tree, 4), -1);
  // Offset 64 is C's start and yields 2. Offset 5 falls inside A's record and yields 4, the item
  // count.
  EXPECT_EQ(TreeFindItemByOffset(tree, 2 * record, -1, false), 2);
  EXPECT_EQ(TreeFindItemByOffset(tree, 2 * record, 3, false), 4);
  EXPECT_EQ(TreeFindItemByOffset(tree, 2 * record, 3, true), 2);
  EXPECT_EQ(TreeFindItemByOffset(tree, 5, -1, false), 4);
  // Any structural change makes every table stale; a check change does not.
  TreeLocator l;
  TreeSetCheck(tree, 1, 1, false, l, true);
  EXPECT_EQ(TreeParentsReady(tree), 1);
  TreeAddItem(tree, u"E", 0, 0, 0, 0);
  EXPECT_EQ(TreeParentsReady(tree), 0);
  EXPECT_EQ(TreeItemOffsetsReady(tree), 0);
}

TEST(TreeBoxStore, EmptyTreeAndBrokenLevelsLeaveTablesNotReady) {
  rg_DorvaneShuXingKuang tree;
  // With no records there is nothing to index, so the offsets stay not ready.
  ScanAllNow(tree);
  EXPECT_EQ(TreeItemOffsetsReady(tree), 0);
  TreeAddItem(tree, u"A", 0, 0, 0, 0);
  // A negative level breaks the pre-order, and the subtree-end scan is expected to stay not ready.
  TreeAddItem(tree, u"B", 0, 0, 0, -3);
  ScanAllNow(tree);
  EXPECT_EQ(TreeSubtreeEndsReady(tree), 0);
}

TEST(TreeBoxStore, AlignedPairAndStraddlingNamesKeepEveryIndex) {
  const std::u16string pair{0x0201, 0x0403};
  const std::u16string straddle{0x0100, 0x0302, 0x0004};
  const std::u16string escape{0xFFFF, 0xFFFE, 0xFFFF};
  rg_DorvaneShuXingKuang tree;
  TreeAddItem(tree, pair, 0, 0, 2, 0);
  TreeAddItem(tree, straddle, 0, 0, 0, 1);
  TreeAddItem(tree, escape, 0, 0, 0, 1);
  TreeAddItem(tree, u"last", 0, 0, 0, 0);
  EXPECT_EQ(Texts(tree), (Strings{pair, straddle, escape, u"last"}));
  // No separator at an even offset inside any stored text.
  int separators = 0;
  // Each search restarts 4 bytes past the last hit. Exactly one separator per record is expected,
  // so no bytes inside a text are taken for one.
  for (int64_t at = TreeFindSeparator(tree.Items(), 0); at >= 0;
       at = TreeFindSeparator(tree.Items(), at + 4))
    ++separators;
  EXPECT_EQ(separators, 4);
  TreeLocator l, range;
  // The backward search from item 2 must cross the tricky texts of items 1 and 0 and still land on
  // 0.
  EXPECT_EQ(TreeGetParentItem(tree, 2, l, range, nullptr), 0);
  // Renaming to such a name keeps the later items where they are.
  TreeLocator r;
  TreeSetItem(tree, 1, &pair, -1, -1, r, true);
  EXPECT_EQ(Texts(tree), (Strings{pair, pair, escape, u"last"}));
  TreeLocator t;
  TreeLocateItem(tree, 1, t, -1);
  // Reads the renamed text back from the record start held in t[0].
  EXPECT_EQ(TreeTextAt(tree, t[0]), pair);
  std::vector<std::u16string> texts;
  std::vector<int32_t> indexes;
  TreeLocator c;
  TreeSetCheck(tree, 2, 1, false, c, true);
  // Only the item with the escape text was checked, so exactly one item and its text come back.
  EXPECT_EQ(TreeGetCheckedItems(tree, indexes, &texts, nullptr, nullptr), 1);
  EXPECT_EQ(texts, Strings{escape});
  // Decoding is the inverse of encoding for any mix of the tricky pieces.
  std::mt19937 rng(7);
  // Each of the 500 texts has zero to six pieces. Decoding the encoded bytes must give the text
  // back, and the encoding alone must hold no separator.
  for (int k = 0; k < 500; ++k) {
    std::u16string text = TrickyText(rng) + TrickyText(rng);
    ByteBuffer stored = TreeEncodeText(text);
    EXPECT_EQ(TreeDecodeText(stored.data(), stored.size()), text);
    EXPECT_EQ(TreeFindSeparator(stored, 0), -1);
  }
}

TEST(TreeBoxStore, LevelAndCheckedQueriesAndFavouritesRoot) {
  rg_DorvaneShuXingKuang tree;
  FillAbcd(tree);  // icons 0..3: "C" (level 1) has icon 2, "D" (level 0) icon 3
  TreeAddItem(tree, u"F", 2, 0, 0, 0);
  std::vector<int32_t> indexes, offsets;
  // Level 1 holds B and C.
  EXPECT_EQ(TreeFindItemsByLevel(tree, 1, indexes, offsets, -1), 2);
  EXPECT_EQ(indexes, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(TreeFindItemsByLevel(tree, -1, indexes, offsets, 0), 2);
  // Level 0 holds A, D and F.
  EXPECT_EQ(TreeFindItemsByLevel(tree, 0, indexes, offsets, -1), 3);
  // No item matches, and the offsets output is emptied as well.
  EXPECT_EQ(TreeFindItemsByLevel(tree, 1, indexes, offsets, 3), 0);
  EXPECT_EQ(offsets.size(), 0u);
  // F is the only level-0 item with icon 2, so 4 is expected. C also has icon 2 but sits at level
  // 1.
  EXPECT_EQ(TreeFindTopItemWithIcon2(tree), 4);
  TreeLocator l;
  TreeSetCheck(tree, 1, 1, false, l, true);
  TreeLocator m;
  // D gets check 2, but only B with check 1 is returned, along with its data 11.
  TreeSetCheck(tree, 3, 2, false, m, true);
  std::vector<int32_t> data;
  EXPECT_EQ(TreeGetCheckedItems(tree, indexes, nullptr, &data, &offsets), 1);
  EXPECT_EQ(indexes, std::vector<int32_t>{1});
  EXPECT_EQ(data, std::vector<int32_t>{11});
  // The span runs from the first byte to the last, covering all five records.
  std::vector<int32_t> span{0, static_cast<int32_t>(tree.Items().size()) - 1};
  EXPECT_EQ(TreeCountItemsInSpan(tree, span), 5);
  ScanAllNow(tree);
  // The count must be the same with the scanned tables as without them.
  EXPECT_EQ(TreeCountItemsInSpan(tree, span), 5);
  // An end of -1 gives an empty span, which is counted as 0.
  EXPECT_EQ(TreeCountItemsInSpan(tree, {0, -1}), 0);
}

// Every navigation operation on random trees: the plain search and the index tables both agree
// with the naive model, before and after random changes.
void CheckAgainstModel(rg_DorvaneShuXingKuang& tree, const TreeModel& model, bool indexed) {
  ASSERT_EQ(tree.itemCount, model.Count());
  if (!indexed) tree.EditItems(true);  // a new generation: the tables are not used
  // Asserting readiness makes sure each pass really exercises the path it is meant to test, plain
  // search or tables.
  ASSERT_EQ(TreeParentsReady(tree) != 0, indexed);
  ASSERT_EQ(TreeSiblingsReady(tree) != 0, indexed);
  ASSERT_EQ(TreeSubtreeEndsReady(tree) != 0, indexed);
  for (int i = 0; i < model.Count(); ++i) {
    const ModelItem& item = model.items[static_cast<size_t>(i)];
    TreeLocator l;
    ASSERT_EQ(TreeGetItemText(tree, i, l), item.text) << i;
    EXPECT_EQ(TreeGetItemLevel(tree, i, l), item.level);
    EXPECT_EQ(TreeGetItemIcon(tree, i, l), item.icon);
    EXPECT_EQ(TreeGetItemData(tree, i, l), item.data);
    EXPECT_EQ(TreeGetItemState(tree, i, l), item.state);
    // In pre-order, an item has children exactly when the next item is one level deeper.
    bool hasChildren = i + 1 < model.Count() && model.items[i + 1].level == item.level + 1;
    EXPECT_EQ(TreeHasChildren(tree, i, l), hasChildren ? 1 : 0);
    TreeLocator range, a, b, c, d;
    EXPECT_EQ(TreeGetParentItem(tree, i, a, range, nullptr), model.Parent(i)) << i;
    if (model.Parent(i) >= 0) {
      TreeLocator p;
      TreeLocateItem(tree, model.Parent(i), p, -1);
      // The range returned with a parent is expected to equal that parent's own locator.
      EXPECT_EQ(range, p);
    }
    EXPECT_EQ(TreeGetRootItem(tree, i, b), model.Root(i)) << i;
    EXPECT_EQ(TreeGetPrevSibling(tree, i, c, range, nullptr), model.PrevSibling(i)) << i;
    EXPECT_EQ(TreeGetNextSibling(tree, i, d, range, nullptr), model.NextSibling(i)) << i;
    TreeLocator e, sub;
    int n = TreeGetSubtreeRange(tree, i, e, sub, false);
    EXPECT_EQ(n, model.Descendants(i)) << i;
    if (n > 0) {
      // The subtree span must contain exactly the n descendant records.
      EXPECT_EQ(TreeCountItemsInSpan(tree, {sub[0], sub[1]}), n);
    }
    // A walk that continues from the previous item finds the same record.
    if (i > 0) {
      TreeLocator walk;
      TreeLocateItem(tree, i - 1, walk, -1);
      ASSERT_EQ(TreeLocateItem(tree, i, walk, i - 1), 1);
      EXPECT_EQ(walk, l);
    }
  }
  std::vector<int32_t> expectedRows = model.VisibleRows();
  // Rebuilding the rows from scratch must agree with TreeModel::VisibleRows.
  TreeBuildVisibleRows(tree, -1, nullptr);
  EXPECT_EQ(tree.visibleRows, expectedRows);
}

TEST(TreeBoxStore, RandomTreesAgreeThreeWays) {
  std::mt19937 rng(2026);
  for (int round = 0; round < 30; ++round) {
    TreeModel model = RandomModel(rng, 1 + static_cast<int>(rng() % 120), 6);
    // Every third round uses the shorter record layout.
    rg_DorvaneShuXingKuang tree(round % 3 == 0);
    FillTree(tree, model);
    CheckAgainstModel(tree, model, false);
    ScanAllNow(tree);
    CheckAgainstModel(tree, model, true);
    // Random changes, each followed by both checks.
    for (int step = 0; step < 6; ++step) {
      // i is taken before the change. Model and tree indexes match as long as both stay in step.
      int i = static_cast<int>(rng() % static_cast<unsigned>(model.Count()));
      TreeLocator l;
      switch (rng() % 4) {
        case 0: {  // a new last child
          int index = TreeInsertChild(tree, i, u"新", 1, -1, 5, l, true);
          // Mirrors the insert: one level below i, icon 1, data 5 and state 0, at the index the
          // tree reports.
          ModelItem item{u"新", model.items[i].level + 1, 1, 5, 0};
          model.items.insert(model.items.begin() + index, item);
          break;
        }
        case 1: {  // rename, perhaps to a tricky name of another length
          std::u16string text = TrickyText(rng);
          TreeSetItem(tree, i, &text, -1, -1, l, true);
          model.items[i].text = text;
          break;
        }
        case 2: {  // toggle expanded (patches the visible rows)
          TreeEnsureVisibleRows(tree);
          TreeSetItem(tree, i, nullptr, -2, -1, l, true);
          int& s = model.items[i].state;
          // Mirrors the toggle, 0↔2 and 1↔3. States here only ever come from 0..3, so no other
          // case arises.
          s = s == 0 ? 2 : s == 2 ? 0 : s == 1 ? 3 : 1;
          // The patched rows must equal a full rebuild from the model.
          EXPECT_EQ(tree.visibleRows, model.VisibleRows());
          break;
        }
        default: {  // replace the children by two new ones
          ByteBuffer bytes;
          int level = model.items[i].level + 1;
          TreeBuildItemBytes(tree, bytes, u"c1", 2, -1, level);
          TreeBuildItemBytes(tree, bytes, std::u16string{0x0201, 0x0403}, 2, -1, level);
          int removed = TreeReplaceSubtree(tree, i, 2, bytes, 2, l);
          // Only the old descendants count as removed. Item i itself stays.
          EXPECT_EQ(removed, model.Descendants(i));
          // Descendants(i) is evaluated before anything is erased, so it still counts the old
          // children.
          model.items.erase(model.items.begin() + i + 1,
                            model.items.begin() + i + 1 + model.Descendants(i));
          model.items.insert(model.items.begin() + i + 1,
                             {ModelItem{u"c1", level, 2, 0, 0},
                              ModelItem{std::u16string{0x0201, 0x0403}, level, 2, 0, 0}});
          break;
        }
      }
      // Stops at the first failure, because a model that has drifted from the tree would make
      // every later check fail too.
      if (::testing::Test::HasFailure()) return;
      CheckAgainstModel(tree, model, false);
      ScanAllNow(tree);
      CheckAgainstModel(tree, model, true);
    }
  }
}

// Tables are ready on both sides after the copy. Adding to the copy must leave the original's
// items and ready tables untouched.
TEST(TreeBoxStore, CopiesShareNothingThatChanges) {
  rg_DorvaneShuXingKuang tree;
  FillAbcd(tree);
  ScanAllNow(tree);
  rg_DorvaneShuXingKuang copy(tree);
  EXPECT_EQ(TreeParentsReady(copy), 1);
  TreeAddItem(copy, u"E", 0, 0, 0, 0);
  EXPECT_EQ(copy.itemCount, 5);
  EXPECT_EQ(tree.itemCount, 4);
  EXPECT_EQ(Texts(tree), (Strings{u"A", u"B", u"C", u"D"}));
  EXPECT_EQ(TreeParentsReady(tree), 1);
  EXPECT_EQ(TreeParentsReady(copy), 0);
}

}  // namespace
