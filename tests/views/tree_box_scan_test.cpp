// The background scans under change: mutations while passes run, destruction during a pass, the
// pool mode, and tables that never reach a newer structure. Meant to run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "views/tree_box.h"
#include "views/tree_box_model.h"

namespace {

void FillLarge(rg_DorvaneShuXingKuang& tree, int count, unsigned seed) {
  std::mt19937 rng(seed);
  FillTree(tree, RandomModel(rng, count, 10));
}

// After the scans settle, every table matches a naive model of the final tree.
void ExpectTablesMatch(rg_DorvaneShuXingKuang& tree) {
  TreeWaitForScans(tree);
  StartTreeScans(tree);
  TreeWaitForScans(tree);
  ASSERT_TRUE(TreeItemOffsetsReady(tree) && TreeParentsReady(tree) && TreeSiblingsReady(tree) &&
              TreeSubtreeEndsReady(tree));
  TreeModel model;
  for (int i = 0; i < tree.itemCount; ++i) {
    TreeLocator l;
    model.items.push_back({TreeGetItemText(tree, i, l), TreeGetItemLevel(tree, i, l)});
  }
  for (int i = 0; i < tree.itemCount; i += 7) {
    ASSERT_EQ(TreeParentOf(tree, i), model.Parent(i)) << i;
    ASSERT_EQ(TreePrevSiblingOf(tree, i), model.PrevSibling(i)) << i;
    ASSERT_EQ(TreeNextSiblingOf(tree, i), std::max(0, model.NextSibling(i))) << i;
    int d = model.Descendants(i);
    ASSERT_EQ(TreeSubtreeEndOf(tree, i), d > 0 ? i + d : 0) << i;
  }
}

TEST(TreeBoxScans, MutationsWhilePassesRunConvergeOnTheLatestTree) {
  for (int pool = 0; pool < 2; ++pool) {
    rg_DorvaneShuXingKuang tree;
    tree.useScanPool = pool;
    FillLarge(tree, 60000, 11);
    std::mt19937 rng(5);
    for (int round = 0; round < 40; ++round) {
      StartTreeScans(tree);  // as each redraw does
      TreeLocator l;
      int parent = static_cast<int>(rng() % static_cast<unsigned>(tree.itemCount));
      switch (round % 3) {
        case 0:
          TreeInsertChild(tree, parent, u"新的", 0, -1, 0, l, true);
          break;
        case 1: {
          std::u16string name = TreeGetItemText(tree, parent, l) + u"长";
          TreeSetItem(tree, parent, &name, -1, -1, l, true);
          break;
        }
        default:
          TreeAddItem(tree, u"末尾", 0, 0, 0, 0);
          break;
      }
      // Readers in between never trust a table built for an older structure.
      EXPECT_EQ(TreeParentsReady(tree), 0);
    }
    ExpectTablesMatch(tree);
    EXPECT_EQ(tree.scanPool.TargetCount(), pool ? 4 : 0);
    tree.useScanPool = 0;
    StartTreeScans(tree);
    EXPECT_EQ(tree.scanPool.TargetCount(), 0);
  }
}

TEST(TreeBoxScans, DestroyedWhilePassesRun) {
  for (int pool = 0; pool < 2; ++pool) {
    for (int k = 0; k < 5; ++k) {
      auto tree = std::make_unique<rg_DorvaneShuXingKuang>();
      tree->useScanPool = pool;
      FillLarge(*tree, 100000, static_cast<unsigned>(k));
      StartTreeScans(*tree);
      if (k % 2) std::this_thread::sleep_for(std::chrono::microseconds(200));
      tree.reset();  // cancels and joins
    }
  }
}

TEST(TreeBoxScans, ForeignPoolsAndUnknownTypesDoNothing) {
  rg_DorvaneShuXingKuang tree;
  FillLarge(tree, 500, 3);
  rg_DorvaneXianChengChiLei other;
  EXPECT_EQ(TreeIndexTaskDispatch(tree, other, 1), 0);
  EXPECT_EQ(TreeIndexTaskDispatch(tree, tree.scanPool, 9), 0);
  EXPECT_EQ(TreeItemOffsetsReady(tree), 0);
  EXPECT_EQ(TreeIndexTaskDispatch(tree, tree.scanPool, 1), 0);
  EXPECT_EQ(TreeItemOffsetsReady(tree), 1);
}

TEST(TreeBoxScans, CopiesAndEditsDuringScansKeepTheirOwnBuffers) {
  rg_DorvaneShuXingKuang tree;
  FillLarge(tree, 50000, 9);
  StartTreeScans(tree);
  rg_DorvaneShuXingKuang copy(tree);
  // Edits on both sides while the original's passes read their snapshot.
  for (int i = 0; i < 20; ++i) {
    TreeLocator a, b;
    TreeSetCheck(tree, i, 1, false, a, true);
    TreeSetExpanded(copy, i, true, false, b);
  }
  TreeAddItem(copy, u"只在副本", 0, 0, 0, 0);
  EXPECT_EQ(copy.itemCount, tree.itemCount + 1);
  ExpectTablesMatch(tree);
  ExpectTablesMatch(copy);
}

}  // namespace
