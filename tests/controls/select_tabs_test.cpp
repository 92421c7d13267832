// The select tabs: tab widths, wrapping and cutting, page hosting with lazily created pages, the
// veto events, tips and styles.
#include "controls/select_tabs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/text_measure.h"
#include "foundation/config_items.h"
#include "platform/dpi.h"
#include "platform/window_placement.h"
#include "support/mouse_input.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"

namespace {
// A page that notes what its tab showed while it was being created.
class Page : public rg_ZuJianBuJuQi {
 public:
  rg_DorvaneXuanZeGa2* strip = nullptr;
  int tab = 0;
  std::u16string captionWhileCreated;
  int creations = 0;

 protected:
  void AfterCreateChildren() override {
    ++creations;
    captionWhileCreated = ButtonGetCaption(*strip->tabButtons[static_cast<size_t>(tab)]);
  }
};

class SelectTabsTest : public ::testing::Test {
 protected:
  ScopedDpiFactor dpi{SetDpiScaleFactorForTesting, 1.0};

  void SetUp() override {
    EnsureQtApp();
    ASSERT_TRUE(WinControlCreate(owner, nullptr, 0, 0, 800, 600, 0));
    owner.Widget()->show();
  }
  ~SelectTabsTest() override { binding->Revoke(); }
  void Create(rg_DorvaneXuanZeGa2& tabs, int width = 400, int height = 300) {
    ASSERT_TRUE(WinControlCreate(tabs, &owner, 0, 0, width, height, 3));
    PumpFor(5);
    ASSERT_EQ(tabs.ready, 1);
  }
  static int TabWidth(const rg_DorvaneXuanZeGa2& tabs, size_t i) {
    return WindowOuterWidth(*tabs.tabButtons[i]);
  }

  rg_ZuJianBuJuQi owner;
  EventBindingPtr binding = EventBinding::Create(this);
};
}  // namespace

TEST(FontTextSizeTest, ReadsTheSecondField) {
  EXPECT_EQ(FontTextSize(u"微软雅黑, 13, 0, 0, 0, 0, 0"), 13);
  EXPECT_EQ(FontTextSize(u"Arial,9,1"), 9);
  EXPECT_EQ(FontTextSize(u"Arial"), 0);
  EXPECT_EQ(FontTextSize(u"Arial, x, 0"), 0);
}

TEST_F(SelectTabsTest, WidthsFromEstimatedCaptionsAndTheOwnHeight) {
  rg_DorvaneXuanZeGa2 tabs;
  tabs.TabText = u"采集|abc||";
  int resized = 0;
  tabs.TabAreaResized.Bind(binding, [&](rg_DorvaneXuanZeGa2&) { return ++resized; });
  Create(tabs);
  ASSERT_EQ(tabs.tabButtons.size(), 4u);  // a trailing bar gives a last empty tab
  EXPECT_EQ(TabWidth(tabs, 0), 15 + 39);  // trunc(4 x 0.6 x (13 + 3.5))
  EXPECT_EQ(TabWidth(tabs, 1), 15 + 29);  // trunc(3 x 0.6 x 16.5)
  EXPECT_EQ(TabWidth(tabs, 2), 10);
  EXPECT_EQ(WindowLeft(*tabs.tabButtons[0]), 5);
  EXPECT_EQ(WindowLeft(*tabs.tabButtons[1]), 5 + 54 + 1);
  EXPECT_EQ(WindowTop(*tabs.tabButtons[0]), 1);
  EXPECT_EQ(WindowOuterHeight(*tabs.tabButtons[0]), 45);
  // Page host 0: the strip is exactly the row and its line, and that resize is ignored once.
  EXPECT_EQ(WindowOuterHeight(tabs), 46);
  EXPECT_EQ(tabs.rowsBottom, 45);
  EXPECT_EQ(tabs.selfResizing, 0);
  EXPECT_EQ(WindowTop(tabs.rowLine), 45);
  EXPECT_EQ(WindowOuterWidth(tabs.rowLine), 400);
  EXPECT_EQ(resized, 1);
  EXPECT_EQ(tabs.tabButtons[0]->checked, 1);
  EXPECT_EQ(tabs.tabButtons[1]->checked, 0);
  // "\r\n" separates as well, and the text is changed in place.
  std::u16string text = u"一\r\n二";
  SetTabsFromText(tabs, text, 0);
  EXPECT_EQ(text, u"一|二");
  EXPECT_EQ(tabs.TabText, u"一|二");
  EXPECT_EQ(tabs.tabButtons.size(), 2u);
}

TEST_F(SelectTabsTest, CuttingWrappingAndEqualWidths) {
  rg_DorvaneXuanZeGa2 tabs;
  tabs.TabText = u"第一个标签页|第二个标签页|第三个标签页";  // 12 bytes each: 15 + 118
  Create(tabs, 300);
  EXPECT_EQ(TabWidth(tabs, 0), 133);
  EXPECT_EQ(TabWidth(tabs, 1), 133);
  EXPECT_EQ(TabWidth(tabs, 2), 300 - (5 + 134 + 134));  // cut to the rest of the row
  tabs.wrapRows = 1;
  TabsSelectAndLayout(tabs, nullptr, 0);
  EXPECT_EQ(WindowTop(*tabs.tabButtons[2]), 1 + 46);
  EXPECT_EQ(WindowLeft(*tabs.tabButtons[2]), 5);
  EXPECT_EQ(TabWidth(tabs, 2), 133);
  EXPECT_EQ(WindowOuterHeight(tabs), 45 + 47);
  // A first tab wider than the strip is cut even when rows wrap.
  WindowMove(tabs, 0, 0, 100, 92);
  EXPECT_EQ(TabWidth(tabs, 0), 95);
  // Equal widths: a tab wider than a quarter of 400 becomes (400 - 5 - 3 - 1) / 4, its caption
  // its tip after the template text.
  tabs.wrapRows = 0;
  tabs.columnsMinusOne = 3;
  tabs.tipTemplates = {u"第[序号]页："};
  std::u16string text = u"第一个标签页|短";
  SetTabsFromText(tabs, text, 1);
  WindowMove(tabs, 0, 0, 400, 46);
  EXPECT_EQ(TabWidth(tabs, 0), 97);
  EXPECT_EQ(ButtonGetTip(*tabs.tabButtons[0]), u"第1页：第一个标签页");
  EXPECT_EQ(TabWidth(tabs, 1), 15 + 19);  // narrower: keeps its width, no tip
  EXPECT_EQ(ButtonGetTip(*tabs.tabButtons[1]), u"");
}

TEST_F(SelectTabsTest, BeforeShownATabIsOnlyRecorded) {
  rg_DorvaneXuanZeGa2 tabs;
  tabs.TabText = u"甲|乙|丙";
  WindowSetVisible(owner, false);
  owner.Widget()->hide();
  ASSERT_TRUE(WinControlCreate(tabs, &owner, 0, 0, 400, 300, 3));
  ASSERT_EQ(tabs.ready, 0);
  int left = WindowLeft(*tabs.tabButtons[2]);
  EXPECT_EQ(TabsSelectAndLayout(tabs, tabs.tabButtons[2].get(), 1), 2);
  EXPECT_EQ(tabs.CurrentIndex, 0);
  EXPECT_EQ(TabsSelectAndLayout(tabs, tabs.tabButtons[2].get(), 0), 0);
  EXPECT_EQ(tabs.CurrentIndex, 2);
  EXPECT_EQ(WindowLeft(*tabs.tabButtons[2]), left);
  rg_DorvaneAnNiu1 stranger;
  EXPECT_EQ(TabsSelectAndLayout(tabs, &stranger, 1), 0);  // not a tab: nothing to return
  tabs.CurrentIndex = 7;                                  // not range-checked
  owner.Widget()->show();
  PumpFor(5);
  EXPECT_EQ(tabs.ready, 1);
  EXPECT_EQ(TabsSelectAndLayout(tabs, nullptr, 0), -1);
}

TEST_F(SelectTabsTest, PagesAreCreatedWhenFirstCurrentAndHostedBelowTheRows) {
  rg_DorvaneXuanZeGa2 tabs;
  Page pages[3];
  for (int i = 0; i < 3; ++i) {
    pages[i].strip = &tabs;
    pages[i].tab = i;
    tabs.Pages[static_cast<size_t>(i)] = &pages[i];
  }
  tabs.PageHost = 1;
  tabs.borderLines = 1;
  tabs.TabText = u"关键词采集|批量转存|整站";
  std::vector<int> shown, switched;
  tabs.PageShown.Bind(binding, [&](rg_DorvaneXuanZeGa2&, int i) {
    shown.push_back(i);
    return 0;
  });
  tabs.TabSwitched.Bind(binding, [&](rg_DorvaneXuanZeGa2&, int i) {
    switched.push_back(i);
    return 0;
  });
  Create(tabs, 400, 300);
  EXPECT_EQ(pages[0].creations, 1);
  EXPECT_EQ(pages[0].captionWhileCreated, u"载入..");
  EXPECT_EQ(ButtonGetCaption(*tabs.tabButtons[0]), u"关键词采集");
  EXPECT_FALSE(pages[1].HasWindow());
  EXPECT_TRUE(WindowParentIs(pages[0], tabs));
  // Inside the border lines, below the row.
  EXPECT_EQ(WindowLeft(pages[0]), 1);
  EXPECT_EQ(WindowTop(pages[0]), 46);
  EXPECT_EQ(WindowOuterWidth(pages[0]), 398);
  EXPECT_EQ(WindowOuterHeight(pages[0]), 300 - 2 - 46);
  EXPECT_EQ(WindowOuterHeight(tabs), 300);  // hosting keeps the owner's height
  EXPECT_TRUE(WindowIsVisible(tabs.bottomLine));
  EXPECT_EQ(WindowTop(tabs.bottomLine), 299);
  ClickAt(tabs.tabButtons[2]->facePainter.Widget(), QPoint(5, 5));
  EXPECT_EQ(switched, std::vector<int>{2});
  EXPECT_EQ(pages[2].captionWhileCreated, u"载入..");
  EXPECT_EQ(ButtonGetCaption(*tabs.tabButtons[2]), u"整站");
  EXPECT_FALSE(WindowIsVisible(pages[0]));
  EXPECT_TRUE(WindowIsVisible(pages[2]));
  EXPECT_EQ(tabs.tabButtons[2]->checked, 1);
  EXPECT_EQ(tabs.tabButtons[0]->checked, 0);
  ClickAt(tabs.tabButtons[0]->facePainter.Widget(), QPoint(5, 5));
  EXPECT_EQ(pages[0].creations, 1);  // created once, shown again
  EXPECT_EQ(shown, std::vector<int>{0});
  EXPECT_TRUE(WindowIsVisible(pages[0]));
  // The current index survives in the configuration and comes back.
  rg_DorvanePeiZhiLei config;
  ConfigSetInt(config, u"Dorvane选择夹采集功能", 2);
  tabs.CurrentIndex = ConfigGetInt(config, u"Dorvane选择夹采集功能", tabs.CurrentIndex);
  EXPECT_EQ(TabsSelectAndLayout(tabs, nullptr, 0), 2);
  EXPECT_TRUE(WindowIsVisible(pages[2]));
  EXPECT_FALSE(WindowIsVisible(pages[0]));
}

TEST_F(SelectTabsTest, PagesBeyondNinetyNineAreNeverShown) {
  rg_DorvaneXuanZeGa2 tabs;
  std::u16string text;
  for (int i = 0; i < 101; ++i) text += (i ? u"|" : u"") + U(std::to_string(i));
  tabs.TabText = text;
  tabs.wrapRows = 1;
  tabs.CurrentIndex = 100;
  Create(tabs, 800, 200);
  EXPECT_EQ(tabs.tabButtons.size(), 101u);
  EXPECT_EQ(tabs.shownPage, nullptr);
  EXPECT_EQ(TabsSelectAndLayout(tabs, nullptr, 0), 100);
}

TEST_F(SelectTabsTest, AVetoingClickHandlerKeepsTheCurrentTab) {
  rg_DorvaneXuanZeGa2 tabs;
  tabs.TabText = u"一|二|三";
  tabs.switchOnClick = 0;
  int veto = 1;
  std::vector<int> clicked, switched;
  tabs.TabClicked.Bind(binding, [&](rg_DorvaneXuanZeGa2&, int i) {
    clicked.push_back(i);
    return veto;
  });
  tabs.TabSwitched.Bind(binding, [&](rg_DorvaneXuanZeGa2&, int i) {
    switched.push_back(i);
    return 0;
  });
  Create(tabs);
  ClickAt(tabs.tabButtons[1]->facePainter.Widget(), QPoint(3, 3));
  EXPECT_EQ(clicked, std::vector<int>{1});
  EXPECT_TRUE(switched.empty());
  EXPECT_EQ(tabs.CurrentIndex, 0);
  EXPECT_EQ(tabs.tabButtons[1]->checked, 0);
  EXPECT_EQ(tabs.tabButtons[0]->checked, 1);
  EXPECT_EQ(tabs.pendingIndex, -1);
  veto = 0;
  ClickAt(tabs.tabButtons[1]->facePainter.Widget(), QPoint(3, 3));
  EXPECT_EQ(switched, std::vector<int>{1});
  EXPECT_EQ(tabs.CurrentIndex, 1);
  EXPECT_EQ(tabs.tabButtons[1]->checked, 1);
  // Right clicks: the same rule with their own switch; outside the tabs -1.
  tabs.switchOnRightClick = 0;
  std::vector<int> rights;
  tabs.TabRightClicked.Bind(binding, [&](rg_DorvaneXuanZeGa2&, int i) {
    rights.push_back(i);
    return 1;
  });
  ClickAt(tabs.tabButtons[2]->facePainter.Widget(), QPoint(3, 3), Qt::RightButton);
  SendMouse(tabs.Widget(), QEvent::MouseButtonPress, QPoint(390, 20), Qt::RightButton);
  EXPECT_EQ(rights, (std::vector<int>{2, -1}));
  EXPECT_EQ(tabs.CurrentIndex, 1);
}

TEST_F(SelectTabsTest, TipTemplatesStylesAndIcons) {
  rg_DorvaneXuanZeGa2 tabs;
  tabs.TabText = u"一|二|三|四";
  tabs.tipTemplates = {u"[序号]", u"第[序号]和[序号]"};
  tabs.firstTemplateForAll = 1;
  tabs.tabStyles[1] = 3;
  tabs.tabStyles[2] = 7;      // no such style: the button keeps its defaults
  TabsSetIcon(tabs, 512, 0);  // stored until the window exists
  EXPECT_EQ(tabs.tabHoverBrightness, 0);
  Create(tabs);
  EXPECT_EQ(ButtonGetTip(*tabs.tabButtons[0]), u"1");
  EXPECT_EQ(ButtonGetTip(*tabs.tabButtons[1]), u"第2和2");
  EXPECT_EQ(ButtonGetTip(*tabs.tabButtons[3]), u"4");  // template 0 for the rest
  EXPECT_EQ(tabs.tabButtons[1]->backColors[0], 0xFFCD95);
  EXPECT_EQ(tabs.tabButtons[1]->borderColors[1], 0xFF0000);
  EXPECT_EQ(tabs.rowLine.backColor, 0xB99D7F);
  EXPECT_EQ(tabs.tabButtons[0]->backColors[0], 0xFFF7FC);
  rg_DorvaneAnNiu1 plain;
  EXPECT_EQ(tabs.tabButtons[2]->backColors, plain.backColors);
  EXPECT_EQ(tabs.tabButtons[2]->textColors, plain.textColors);
  // The icon is rendered at the text height and widens its tab by the picture and the gap.
  ASSERT_FALSE(PictureGroupGet(tabs.icons, 0).IsEmpty());
  EXPECT_GT(tabs.iconSize, 0);
  EXPECT_EQ(PictureGroupGet(tabs.icons, 0).Width(), tabs.iconSize);
  EXPECT_EQ(TabWidth(tabs, 0), 15 + 19 + 5 + tabs.iconSize);
  EXPECT_EQ(TabWidth(tabs, 1), 15 + 19);
}
