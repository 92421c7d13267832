// The tree box on an offscreen window with injected text metrics (8 pixels a character, 15 high):
// row geometry, count texts, scroll bars, clicks, keys, double-clicks and renaming, asserted on
// the drawn-row arrays and the events rather than on pixels.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <algorithm>

#include "platform/core/desktop.h"
#include "platform/dpi.h"
#include "platform/painter.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"
#include "views/tree_box.h"
#include "views/tree_box_model.h"

namespace {

constexpr int kNoBox = 0x7FFFFFFF;

class TreeBoxView : public ::testing::Test {
 protected:
  ScopedDpiFactor dpi{SetDpiScaleFactorForTesting, 1.0};
  ScopedKeyStateSource keys{SetKeyStateSource, [](int) { return false; }};

  void SetUp() override { EnsureQtApp(); }
  // A shown box of the given client size with fixed metrics.
  void Show(rg_DorvaneShuXingKuang& tree, int width = 300, int height = 200) {
    tree.textMetrics = [](const std::u16string& text, const std::u16string&) {
      return TextExtent{static_cast<int>(text.size()) * 8, 15};
    };
    ASSERT_TRUE(WinControlCreate(tree, nullptr, 0, 0, width, height, 1));
    WindowSetVisible(tree, true);
    tree.isShown = 1;
    RedrawTree(tree, -1);
  }
  // Events of the box, in order, as short texts.
  std::vector<std::string> events;
  void Record(rg_DorvaneShuXingKuang& tree) {
    auto b = EventBinding::Create(this);
    tree.selectionChanged.Bind(b, [this](rg_DorvaneShuXingKuang&, int s, int r, int same) {
      events.push_back("sel " + std::to_string(s) + " " + std::to_string(r) + " " +
                       std::to_string(same));
      return 0;
    });
    tree.itemClicked.Bind(b, [this](rg_DorvaneShuXingKuang&, int i) {
      events.push_back("click " + std::to_string(i));
      return 0;
    });
    tree.itemRightClicked.Bind(b, [this](rg_DorvaneShuXingKuang&) {
      events.push_back("right");
      return 0;
    });
    tree.expanded.Bind(b, [this](rg_DorvaneShuXingKuang&, int i) {
      events.push_back("expanded " + std::to_string(i));
      return 0;
    });
    tree.treeKeyDown.Bind(b, [this](rg_DorvaneShuXingKuang&, int k, int) {
      events.push_back("key " + std::to_string(k));
      return 0;
    });
  }
  int RowY(const rg_DorvaneShuXingKuang& tree, int row) {
    return row * (tree.rowHeight + tree.rowGap) + tree.margin + 2;
  }
};

// R0 [a1 [x2 y2] b1] S0, R and a expanded.
void FillSmall(rg_DorvaneShuXingKuang& tree) {
  TreeAddItem(tree, u"R", 0, 0, 2, 0);
  TreeAddItem(tree, u"a", 0, 0, 2, 1);
  TreeAddItem(tree, u"xx", 0, 0, 0, 2);
  TreeAddItem(tree, u"y", 0, 0, 0, 2);
  TreeAddItem(tree, u"b", 0, 0, 0, 1);
  TreeAddItem(tree, u"S", 0, 0, 0, 0);
}

TEST_F(TreeBoxView, RowGeometryWithDefaultSettings) {
  rg_DorvaneShuXingKuang tree;
  FillSmall(tree);
  Show(tree);
  EXPECT_EQ(tree.boxSize, 15);
  EXPECT_EQ(tree.rowHeight, 15);
  EXPECT_EQ(tree.drawnItems, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  // Level 2 ("xx"): expand box zone at 48 (none drawn: no children), text at 67.
  EXPECT_EQ(tree.drawnExpandLeft[2], kNoBox);
  EXPECT_EQ(tree.drawnTextLeft[2], 67);
  EXPECT_EQ(tree.drawnTextRight[2], 67 + 16);
  EXPECT_EQ(tree.drawnExpandLeft[1], 27);  // level 1 with children
  EXPECT_EQ(tree.drawnCheckLeft[1], kNoBox);
  EXPECT_EQ(tree.verticalBarShown, 0);
  // Check boxes and icons move the text right; the no-check level keeps its text in place.
  tree.checkBoxes = 1;
  tree.noCheckLevel = 0;
  RedrawTree(tree, -1);
  EXPECT_EQ(tree.drawnCheckLeft[2], 48 + 4 + 15);
  EXPECT_EQ(tree.drawnTextLeft[2], 67 + 15 + 6);
  EXPECT_EQ(tree.drawnTextLeft[0], 6 + 4 + 15);
  EXPECT_EQ(tree.drawnCheckLeft[0], 6 + 4 + 15);  // still drawn
}

TEST_F(TreeBoxView, CountTextsAndItemTextEvent) {
  rg_DorvaneShuXingKuang tree;
  FillSmall(tree);
  tree.countLevel = 0;
  tree.itemTextEventOn = 1;
  std::vector<std::u16string> drawn;
  tree.itemTextDrawing.Bind(EventBinding::Create(&tree),
                            [&](rg_DorvaneShuXingKuang&, int, std::u16string& text) {
                              drawn.push_back(text);
                              return 0;
                            });
  Show(tree);
  ASSERT_GE(drawn.size(), 6u);
  std::vector<std::u16string> last(drawn.end() - 6, drawn.end());
  EXPECT_EQ(last, (std::vector<std::u16string>{u"R (4)", u"a", u"xx", u"y", u"b", u"S"}));
}

TEST_F(TreeBoxView, ScrollBarsFollowTheRows) {
  rg_DorvaneShuXingKuang tree;
  for (int i = 0; i < 100; ++i) TreeAddItem(tree, u"item", 0, 0, 0, 0);
  Show(tree, 300, 200);
  EXPECT_EQ(tree.rowsPerPage, 12);  // ceil(200 / 18)
  EXPECT_EQ(tree.verticalBarShown, 1);
  EXPECT_EQ(tree.verticalBar.range.load(), 100 - 12 + 2);
  EXPECT_EQ(tree.horizontalBarShown, 0);
  ScrollSetPosition(tree.verticalBar, 50);
  EXPECT_EQ(tree.topItem, 49);
  EXPECT_EQ(tree.drawnItems.front(), 49);
  // Removing most items: everything fits, the bar hides and drawing starts from item 0 again.
  TreeLocator l;
  ByteBuffer none;
  for (int i = 0; i < 95; ++i) {
    TreeLocator k;
    TreeReplaceSubtree(tree, 0, 0, none, 0, k);
  }
  EXPECT_EQ(tree.itemCount, 5);
  EXPECT_EQ(tree.verticalBarShown, 0);
  EXPECT_EQ(tree.verticalBar.position.load(), 1);
  EXPECT_EQ(tree.topItem, 0);
  // A long text needs the horizontal bar; its range counts steps of one text height.
  std::u16string wide(100, u'w');
  TreeSetItem(tree, 0, &wide, -1, -1, l, false);
  EXPECT_EQ(tree.horizontalBarShown, 1);
  EXPECT_EQ(tree.canvasWidth, 6 + 4 + 15 + 800 + 6);
  const int range = tree.horizontalBar.range.load();
  EXPECT_EQ(range, (tree.canvasWidth - 300 + 14) / 15 + 1);
  ScrollSetPosition(tree.horizontalBar, range);
  // At the last position the content's right end meets the client's right edge.
  EXPECT_EQ(tree.faceLeft + tree.canvasWidth, 300);
}

// With the horizontal bar shown the rows that fit the client area may lie partly under the bar:
// the vertical bar then shows as well, and every row can be scrolled wholly into view, also when
// the wide row that called for the bar across scrolls out of view.
TEST_F(TreeBoxView, RowsComeOutFromUnderTheHorizontalBar) {
  struct Case {
    int items;
    int wide;  // the item with the long text; -1 none
    bool vertical;
  };
  // 200 high, 18 a row from y 6: 11 rows fit the client area, 9 lie wholly above the bar.
  for (const Case c : {Case{11, -1, false}, Case{9, 0, false}, Case{10, 0, true},
                       Case{11, 10, true}, Case{11, 0, true}, Case{11, 1, true}, Case{30, 29, true},
                       Case{30, 0, true}, Case{30, -1, true}}) {
    SCOPED_TRACE(testing::Message() << c.items << " items, wide " << c.wide);
    rg_DorvaneShuXingKuang tree;
    for (int i = 0; i < c.items; ++i) TreeAddItem(tree, u"item", 0, 0, 0, 0);
    if (c.wide >= 0) {
      std::u16string wide(100, u'w');
      TreeLocator l;
      TreeSetItem(tree, c.wide, &wide, -1, -1, l, true);
    }
    Show(tree, 300, 200);
    ASSERT_EQ(tree.horizontalBarShown, c.wide >= 0 && c.wide < 11 ? 1 : 0);
    ASSERT_EQ(tree.verticalBarShown, c.vertical ? 1 : 0);
    // Each item shows wholly at some position of the vertical bar, which never jumps back to
    // the top (the range may shrink when the wide row leaves the view).
    std::vector<bool> seen(static_cast<size_t>(c.items), false);
    for (int p = 1; p <= (c.vertical ? tree.verticalBar.range.load() : 1); ++p) {
      if (c.vertical) ScrollSetPosition(tree.verticalBar, p);
      ASSERT_EQ(tree.verticalBar.position.load(), std::min(p, tree.verticalBar.range.load()));
      ASSERT_EQ(tree.verticalBarShown, c.vertical ? 1 : 0);
      const int bottom = tree.horizontalBarShown ? WindowTop(tree.horizontalBar)
                                                 : WindowClientHeight(tree) + tree.rowGap;
      for (size_t row = 0; row < tree.drawnItems.size(); ++row)
        if (RowY(tree, static_cast<int>(row)) - 2 + tree.rowHeight <= bottom)
          seen[static_cast<size_t>(tree.drawnItems[row])] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
    if (c.vertical) ScrollSetPosition(tree.verticalBar, 1);
    EXPECT_EQ(tree.verticalBarShown, c.vertical ? 1 : 0);
  }
}

TEST_F(TreeBoxView, ClicksSelectExpandAndCheck) {
  rg_DorvaneShuXingKuang tree;
  FillSmall(tree);
  tree.checkBoxes = 1;
  Show(tree);
  Record(tree);
  // Click on a's text: selection with reason 1, then item clicked.
  TreeMouseDown(tree, 0, tree.drawnTextLeft[1] + 2, RowY(tree, 1));
  EXPECT_EQ(events, (std::vector<std::string>{"sel 1 1 0", "click 1"}));
  events.clear();
  // Right click on S: reason 3, then right-clicked, never item clicked.
  TreeMouseDown(tree, -1, tree.drawnTextLeft[5] + 2, RowY(tree, 5));
  EXPECT_EQ(events, (std::vector<std::string>{"sel 5 3 0", "right"}));
  events.clear();
  // A click in the top margin counts as row 0; beside the text it raises item clicked (-1).
  TreeMouseDown(tree, 0, tree.drawnTextLeft[0] + 2, 1);
  EXPECT_EQ(TreeGetSelection(tree), 0);
  events.clear();
  TreeMouseDown(tree, 0, 290, RowY(tree, 0));
  EXPECT_EQ(events, (std::vector<std::string>{"click -1"}));
  events.clear();
  // The expand box collapses a; a vetoing handler stops it and raises nothing.
  TreeMouseDown(tree, 0, tree.drawnExpandLeft[1] + 3, RowY(tree, 1));
  EXPECT_EQ(events, (std::vector<std::string>{"expanded 1"}));
  EXPECT_EQ(tree.drawnItems, (std::vector<int32_t>{0, 1, 4, 5}));
  events.clear();
  tree.expanding.Bind(EventBinding::Create(&tree), [](rg_DorvaneShuXingKuang&, int) { return 1; });
  TreeMouseDown(tree, 0, tree.drawnExpandLeft[1] + 3, RowY(tree, 1));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(tree.drawnItems, (std::vector<int32_t>{0, 1, 4, 5}));
  // The check box cycles 0, 1, 0.
  TreeMouseDown(tree, 0, tree.drawnCheckLeft[4] + 3, RowY(tree, 2));
  TreeLocator l;
  EXPECT_EQ(TreeGetItemCheck(tree, 4, l), 1);
  TreeMouseDown(tree, 0, tree.drawnCheckLeft[4] + 3, RowY(tree, 2));
  EXPECT_EQ(TreeGetItemCheck(tree, 4, l), 0);
}

TEST_F(TreeBoxView, UpAndDownWrapAround) {
  rg_DorvaneShuXingKuang tree;
  FillSmall(tree);
  Show(tree);
  Record(tree);
  struct Case {
    int selection;
    int key;
    int expected;
  };
  const Case cases[] = {
      {0, 38, 5},   // Up on the first row: the last
      {5, 40, 0},   // Down on the last: the first
      {-1, 40, 1},  // nothing selected counts as row 1
      {-1, 38, 5}, {2, 40, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "selection " << c.selection << " key " << c.key);
    tree.selectedItem = c.selection;
    events.clear();
    TreeKeyDown(tree, c.key, 0);
    EXPECT_EQ(TreeGetSelection(tree), c.expected) << c.selection << " " << c.key;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "sel " + std::to_string(c.expected) + " 2 0");
    EXPECT_EQ(events[1], "key " + std::to_string(c.key));
  }
  // Left collapses the selection; Alt+Left only scrolls.
  tree.selectedItem = 0;
  TreeKeyDown(tree, 37, kModAlt);
  EXPECT_EQ(tree.drawnItems.size(), 6u);
  TreeKeyDown(tree, 37, 0);
  EXPECT_EQ(tree.drawnItems, (std::vector<int32_t>{0, 5}));
  TreeKeyDown(tree, 39, 0);
  EXPECT_EQ(tree.drawnItems.size(), 6u);
  // No rows: Up and Down do nothing and raise no key event.
  rg_DorvaneShuXingKuang empty;
  Show(empty);
  Record(empty);
  events.clear();
  TreeKeyDown(empty, 40, 0);
  EXPECT_TRUE(events.empty());
}

TEST_F(TreeBoxView, DoubleClickExpandsAndSlowSecondClickRenames) {
  rg_DorvaneShuXingKuang tree;
  FillSmall(tree);
  TreeLocator l;
  TreeSetExpanded(tree, 1, false, false, l);
  tree.renameOnSecondClick = 1;
  Show(tree);
  std::vector<std::u16string> done;
  tree.editDone.Bind(
      EventBinding::Create(&tree),
      [&](rg_DorvaneShuXingKuang&, int item, const std::u16string& old, const std::u16string& now) {
        done.push_back(DecimalText(item) + u":" + old + u">" + now);
        return 0;
      });
  const int y = RowY(tree, 1), x = tree.drawnTextLeft[1] + 7;
  // First click selects; the second on the selected text arms the rename.
  TreeMouseDown(tree, 0, x, y);
  TreeMouseUp(tree, x, y);
  EXPECT_EQ(TimerGetInterval(tree.renameTimer), 0);
  TreeMouseDown(tree, 0, x, y);
  TreeMouseUp(tree, x, y);
  EXPECT_EQ(TimerGetInterval(tree.renameTimer), 200);
  // A double-click within the 200 ms clears the rename and expands the item.
  TreeDoubleClick(tree, x);
  EXPECT_EQ(tree.renameArmed, 0);
  TreeRenameTimerTick(tree);
  EXPECT_FALSE(WindowIsVisible(tree.renameBox));
  EXPECT_EQ(tree.drawnItems.size(), 6u);
  // Again without the double-click: the tick opens the rename box over the row.
  TreeMouseDown(tree, 0, x, y);
  TreeMouseUp(tree, x, y);
  TreeRenameTimerTick(tree);
  ASSERT_TRUE(WindowIsVisible(tree.renameBox));
  EXPECT_EQ(WinControlGetText(tree.renameBox), u"a");
  EXPECT_EQ(WindowTop(tree.renameBox), 1 * 18 + 6);
  WinControlSetText(tree.renameBox, u"新名字");
  TreeEndEdit(tree);
  EXPECT_FALSE(WindowIsVisible(tree.renameBox));
  EXPECT_EQ(done, std::vector<std::u16string>{u"1:a>新名字"});
  TreeLocator r;
  EXPECT_EQ(TreeGetItemText(tree, 1, r), u"新名字");
  // A handler that returns non-zero keeps the old text.
  tree.editDone.Bind(
      EventBinding::Create(&tree),
      [](rg_DorvaneShuXingKuang&, int, const std::u16string&, const std::u16string&) { return 1; });
  ASSERT_EQ(TreeBeginEdit(tree, 1, -1), 1);
  WinControlSetText(tree.renameBox, u"ignored");
  TreeEndEdit(tree);
  TreeLocator k;
  EXPECT_EQ(TreeGetItemText(tree, 1, k), u"新名字");
}

TEST_F(TreeBoxView, F2ScrollsAnItemIntoViewAndRenamesIt) {
  rg_DorvaneShuXingKuang tree;
  TreeAddItem(tree, u"root", 0, 0, 0, 0);
  for (int i = 0; i < 60; ++i) TreeAddItem(tree, u"child", 0, 0, 0, 1);
  Show(tree, 300, 200);
  EXPECT_EQ(tree.drawnItems.size(), 1u);
  tree.autoRedraw = 0;
  TreeSetSelection(tree, 50);  // hidden under the collapsed root
  tree.autoRedraw = 1;
  TreeKeyDown(tree, 113, 0);
  EXPECT_NE(std::find(tree.drawnItems.begin(), tree.drawnItems.end(), 50), tree.drawnItems.end());
  EXPECT_TRUE(WindowIsVisible(tree.renameBox));
  EXPECT_EQ(WinControlGetText(tree.renameBox), u"child");
  TreeEndEdit(tree);
}

TEST_F(TreeBoxView, DroppedFilesArriveAsOneList) {
  rg_DorvaneShuXingKuang tree;
  Show(tree);
  std::vector<std::vector<std::u16string>> drops;
  tree.filesDropped.Bind(EventBinding::Create(&tree),
                         [&](rg_DorvaneShuXingKuang&, const std::vector<std::u16string>& paths) {
                           drops.push_back(paths);
                           return 0;
                         });
  FileDropEnable(tree.fileDrop, tree.face.Handle());
  FileDropDeliver(tree.face.Handle(), {u"/a/x.png", u"/b/y"});
  FileDropDeliver(tree.face.Handle(), {u"/c"});
  EXPECT_EQ(drops, (std::vector<std::vector<std::u16string>>{{u"/a/x.png", u"/b/y"}, {u"/c"}}));
  EXPECT_EQ(tree.droppedPaths, std::vector<std::u16string>{u"/c"});
}

// A small tree with check boxes, bold, counts and a selection, saved for a look at factors 1
// and 1.5.
TEST_F(TreeBoxView, RendersChecksCountsAndSelection) {
  for (double factor : {1.0, 1.5}) {
    dpi.Set(factor);
    rg_DorvaneShuXingKuang tree;
    tree.checkBoxes = 1;
    tree.countLevel = 0;
    tree.hoverUnderline = 1;
    TreeAddItem(tree, u"我的电脑", 0, 0, 3, 0);
    TreeAddItem(tree, u"本地磁盘 (C:)", 0, 0, 2, 1);
    TreeAddItem(tree, u"图片", 0, 0, 0, 2);
    TreeAddItem(tree, u"下载", 0, 0, 0, 2);
    TreeAddItem(tree, u"Data (D:)", 0, 0, 0, 1);
    TreeAddItem(tree, u"收藏夹", 0, 0, 0, 0);
    TreeAddItem(tree, u"a very long folder name that does not fit the box at all", 0, 0, 0, 0);
    TreeLocator a, b;
    TreeSetCheck(tree, 2, 1, false, a, true);
    TreeSetCheck(tree, 3, 2, false, b, true);
    tree.selectedItem = 3;
    tree.hoveredItem = 4;
    ASSERT_TRUE(WinControlCreate(tree, nullptr, 0, 0, 260, 170, 1));
    WindowSetVisible(tree, true);
    tree.isShown = 1;
    RedrawTree(tree, -1);
    EXPECT_EQ(tree.horizontalBarShown, 1);
    EXPECT_FALSE(tree.rowTips[6].empty());
    EXPECT_TRUE(tree.rowTips[0].empty());
    tree.Widget()->grab().save(QString::fromStdString(
        ShotPath(factor == 1.0 ? "tree_box_small.png" : "tree_box_small_150.png")));
  }
}

// A tree of 200,000 items in a folder hierarchy's shape: expanded, scrolled, renamed, rendered.
TEST_F(TreeBoxView, LargeTreeExpandsScrollsAndRenames) {
  rg_DorvaneShuXingKuang tree;
  tree.autoRedraw = 0;
  std::mt19937 rng(3);
  TreeModel model = RandomModel(rng, 200000, 11);
  for (size_t i = 0; i < model.items.size(); ++i) {
    model.items[i].text = u"文件夹 " + DecimalText(static_cast<int64_t>(i));
    model.items[i].state = 0;
  }
  FillTree(tree, model);
  tree.textMetrics = nullptr;
  ASSERT_TRUE(WinControlCreate(tree, nullptr, 0, 0, 420, 360, 1));
  WindowSetVisible(tree, true);
  tree.isShown = 1;
  // Expand everything, last item first, so that no patch touches the visible rows.
  for (int i = tree.itemCount - 1; i >= 0; --i) {
    TreeLocator l;
    TreeSetExpanded(tree, i, true, false, l);
  }
  tree.autoRedraw = 1;
  RedrawTree(tree, -1);
  TreeWaitForScans(tree);
  RedrawTree(tree, -1);
  EXPECT_EQ(tree.visibleRowCount, 200000);
  EXPECT_EQ(tree.verticalBarShown, 1);
  EXPECT_TRUE(WindowIsVisible(tree.verticalBar));
  ScrollSetPosition(tree.verticalBar, 123456);
  EXPECT_EQ(tree.drawnItems.front(), 123455);
  TreeSetSelection(tree, 123460);
  ASSERT_EQ(TreeBeginEdit(tree, 123460, -1), 1);
  tree.Widget()->grab().save(QString::fromStdString(ShotPath("tree_box_200k_rename.png")));
  WinControlSetText(tree.renameBox, u"改名");
  TreeEndEdit(tree);
  TreeLocator l;
  EXPECT_EQ(TreeGetItemText(tree, 123460, l), u"改名");
  TreeLocator n;
  EXPECT_EQ(TreeGetItemText(tree, 123461, n), u"文件夹 123461");
  ASSERT_FALSE(PainterSnapshot(tree.face).IsEmpty());
  tree.Widget()->grab().save(QString::fromStdString(ShotPath("tree_box_200k.png")));
}

}  // namespace
