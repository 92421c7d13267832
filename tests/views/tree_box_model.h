// A naive model of a pre-order tree for the tree box tests: a vector of items, every relation
// found by scanning levels.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "views/tree_box.h"

// FillTree passes these fields to TreeAddItem as text, icon, data, state, level. Tests also copy
// them back from the tree's getters.
struct ModelItem {
  std::u16string text;
  int level = 0;
  int icon = 0;
  int data = 0;
  int state = 0;
};

struct TreeModel {
  std::vector<ModelItem> items;

  int Count() const { return static_cast<int>(items.size()); }
  // Scans back to the nearest earlier item with a lower level. In pre-order that item is the
  // enclosing one. For A0 B1 C1 D0, Parent(2) passes B (level 1, not lower) and stops at A, giving
  // 0. A top-level item gives -1.
  int Parent(int i) const {
    for (int j = i - 1; j >= 0; --j)
      if (items[j].level < items[i].level) return j;
    return -1;
  }
  // Climbs through Parent until it runs out, so the result is the topmost ancestor. A top-level
  // item gives -1, not its own index.
  int Root(int i) const {
    int p = Parent(i), root = -1;
    while (p >= 0) {
      root = p;
      p = Parent(p);
    }
    return root;
  }
  // Reaching a lower level means the scan has crossed the parent, so an earlier sibling cannot
  // exist.
  int PrevSibling(int i) const {
    for (int j = i - 1; j >= 0; --j) {
      if (items[j].level == items[i].level) return j;
      if (items[j].level < items[i].level) return -1;
    }
    return -1;
  }
  int NextSibling(int i) const {
    for (int j = i + 1; j < Count(); ++j) {
      if (items[j].level == items[i].level) return j;
      if (items[j].level < items[i].level) return -1;
    }
    return -1;
  }
  // Counts the run of deeper items that directly follows i. For A0 B1 C1 D0 that gives 2 for A and
  // 0 for the rest.
  int Descendants(int i) const {
    int n = 0;
    for (int j = i + 1; j < Count() && items[j].level > items[i].level; ++j) ++n;
    return n;
  }
  // States below 2 hide their deeper followers. For R0(2) a1(2) x2 y2 b1(0) z2 S0 only z is
  // skipped, giving 0, 1, 2, 3, 4, 6.
  std::vector<int32_t> VisibleRows() const {
    std::vector<int32_t> rows;
    int hideAbove = INT32_MAX;  // items deeper than this level are hidden
    for (int i = 0; i < Count(); ++i) {
      if (items[i].level > hideAbove) continue;
      hideAbove = INT32_MAX;
      rows.push_back(i);
      if (items[i].state < 2) hideAbove = items[i].level;
    }
    return rows;
  }
};

// Texts that a careless separator search would misread: the aligned pair, pairs straddling code
// units, escape characters, CJK and empty names.
inline std::u16string TrickyText(std::mt19937& rng) {
  // Each text joins zero to three of these pieces picked at random. An empty result can therefore
  // come from zero parts or from the empty piece.
  static const std::u16string pieces[] = {
      u"",
      u"文件夹",
      u"abc",
      std::u16string{0x0201, 0x0403},
      std::u16string{0x0100, 0x0302, 0x0004},
      std::u16string{0x0201},
      std::u16string{0x0403},
      std::u16string{0xFFFF},
      std::u16string{0xFFFF, 0xFFFE},
      std::u16string{0x0201, 0x0201, 0x0403, 0x0403},
      std::u16string{0x0302, 0x0001, 0x0002},
  };
  std::u16string text;
  int parts = static_cast<int>(rng() % 4);
  for (int k = 0; k < parts; ++k) text += pieces[rng() % std::size(pieces)];
  return text;
}

// Each level lies between 0 and the previous level plus one, capped at maxDepth. That keeps a
// valid pre-order. For example, previous 2 and maxDepth 6 allow 0..3.
inline TreeModel RandomModel(std::mt19937& rng, int count, int maxDepth) {
  TreeModel model;
  int previous = -1;
  for (int i = 0; i < count; ++i) {
    ModelItem item;
    int up = std::min(previous + 1, maxDepth);
    item.level = i == 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(up + 1));
    // Favour going deeper so that subtrees get some size.
    if (i > 0 && rng() % 3 == 0) item.level = up;
    item.text = TrickyText(rng);
    // Icons run from -1 to 3, data from 0 to 999 and states from 0 to 3.
    item.icon = static_cast<int>(rng() % 5) - 1;
    item.data = static_cast<int>(rng() % 1000);
    item.state = static_cast<int>(rng() % 4);
    previous = item.level;
    model.items.push_back(item);
  }
  return model;
}

// Items are appended in model order, so tree index equals model index.
inline void FillTree(rg_DorvaneShuXingKuang& tree, const TreeModel& model) {
  for (const ModelItem& item : model.items)
    TreeAddItem(tree, item.text, item.icon, item.data, item.state, item.level);
}

// Runs all four index scans in turn. The tests then expect every Ready query to report 1 on a
// non-empty tree with valid levels.
inline void ScanAllNow(rg_DorvaneShuXingKuang& tree) {
  TreeScanItemOffsets(tree);
  TreeScanSubtreeEnds(tree);
  TreeScanParents(tree);
  TreeScanSiblings(tree);
}
