// The select tabs: a strip of tab buttons made from one "|"-separated caption text, wrapped or cut
// into rows, with icons from a picture group and thin border lines, that shows the current tab's
// page below the rows and hides the others. A page is any component of the owner; its window is
// created when its tab first becomes current (the tab reads "载入.." meanwhile). UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/button.h"
#include "controls/picture_group.h"
#include "foundation/hash_tables.h"
#include "platform/basic_controls.h"
#include "platform/painter.h"
#include "platform/window.h"

// The select tabs: a row of tab buttons, each showing one page.
class rg_DorvaneXuanZeGa2 : public rg_ZuJianBuJuQi {
 public:
  static constexpr int kMaxPages = 100;

  rg_DorvaneXuanZeGa2();
  // A copy takes the settings, texts, pages, styles and windowless copies of the tab buttons;
  // never windows or event bindings.
  rg_DorvaneXuanZeGa2(const rg_DorvaneXuanZeGa2& other);
  rg_DorvaneXuanZeGa2& operator=(const rg_DorvaneXuanZeGa2& other);
  ~rg_DorvaneXuanZeGa2() override;

  int DesignWidth() const override;   // 600 design units
  int DesignHeight() const override;  // 420 design units

  rg_label7 rowLine;            // id 101: the line under the last row; its colour is the line's
  rg_painter measuringPainter;  // id 102, hidden: measures captions and the text height
  rg_label7 bottomLine;         // id 103, a tab stop whose focus is the strip's
  rg_label7 leftLine;           // id 104
  rg_label7 rightLine;          // id 105
  std::vector<std::unique_ptr<rg_DorvaneAnNiu1>> tabButtons;  // index = tab index
  int CurrentIndex = 0;
  int rowHeight = 45;  // design units; below 1 becomes 45 when a tab is laid out
  std::array<WinControl*, kMaxPages> Pages{};  // the owner's; null = no page
  rg_DorvaneTuPianZu icons;                    // entry i is tab i's icon
  int iconSize = 0;                            // pixels: the text height of the strip's font
  int iconWidth = 0;                           // design units; with iconHeight a fixed size
  int iconHeight = 0;
  std::u16string TabText;
  rg_ZhengShuDaoZhengShuHaXiBiao tabStyles;  // tab index -> style 0 to 4
  std::vector<std::u16string> tipTemplates;  // "[序号]" stands for the 1-based tab number
  int wrapRows = 0;
  int spareFlag = 0;
  int firstRowIndent = 5;  // design units
  int PageHost = 0;        // 0 = fit the strip to its rows; 1 = keep its height and host the page
  int autoLayout = 1;
  int inLayout = 0;
  int reportedRowsBottom = 0;
  int rowsBottom = 0;  // pixels: y of the row line
  int borderLines = 0;
  int selfResizing = 0;
  int32_t tabTransparentColor = 0xFFFFFF;
  int tabHoverBrightness = 30;
  std::u16string fontText = u"微软雅黑, 13, 0, 0, 0, 0, 0";
  int tabMargin = 5;  // design units
  int centreTabContent = 1;
  int fontSize = 13;
  int extraPadding = 0;  // design units, added twice to each tab's width
  int styleForAll = -1;  // -1 = each tab's style from tabStyles
  int nextX = 0;
  int nextY = 0;
  int lastRowY = 0;
  int firstIconAsFallback = 0;
  int firstTemplateForAll = 0;
  int measureExactly = 0;
  int keepOwnPictures = 0;
  int columnsMinusOne = 0;
  WinControl* shownPage = nullptr;
  std::vector<WinControl*> createdPages;
  int switchOnClick = 1;
  int switchOnRightClick = 1;
  int pendingIndex = -1;
  int ready = 0;

  EventSlot<rg_DorvaneXuanZeGa2&> TabAreaResized;
  EventSlot<rg_DorvaneXuanZeGa2&, int> PageShown;  // current index
  // With switch on click 0, a result of 1 keeps the current tab.
  EventSlot<rg_DorvaneXuanZeGa2&, int> TabClicked;
  EventSlot<rg_DorvaneXuanZeGa2&, int> TabSwitched;
  EventSlot<rg_DorvaneXuanZeGa2&, int> TabSwitchedByRightClick;
  // Tab index, or -1 for the strip outside the tabs; with switch on right click 0, a result of 1
  // keeps the current tab.
  EventSlot<rg_DorvaneXuanZeGa2&, int> TabRightClicked;
  EventSlot<rg_DorvaneXuanZeGa2&, int> TabDoubleClicked;  // current index or -1
  EventSlot<rg_DorvaneXuanZeGa2&> TabsFocusGained, TabsFocusLost;

  // Internal steps, public for the strip's free operations.
  void TabsApplyFont();
  void TabsSetupButton(rg_DorvaneAnNiu1& button, const std::u16string& caption);
  int LayoutTab(rg_DorvaneAnNiu1& button, int index);
  void TabsOnButtonClicked(rg_DorvaneAnNiu1& button);
  void TabsOnButtonRightClicked(rg_DorvaneAnNiu1& button);
  const EventBindingPtr& OwnBinding() const { return binding_; }

 protected:
  void BindChildEvents() override;
  void CreateChildren() override;
  void AfterCreateChildren() override;
  void ShownChanged(bool shown) override;
  void ClientSizeChanged(int width, int height) override;

 private:
  void CopySettingsFrom(const rg_DorvaneXuanZeGa2& other);
  EventBindingPtr binding_;
};

// Replaces all tabs by one per "|"-separated caption; "\r\n" in text becomes "|" first (text is
// changed in place). Empty captions make tabs too. Unless noLayout, lays the strip out.
void SetTabsFromText(rg_DorvaneXuanZeGa2& tabs, std::u16string& text, int noLayout);
// With a tab button of this strip and onlyIndex set, returns its index and does nothing else; with
// a tab button makes it current. Then lays out tabs, lines and the current page. Returns the
// current index, -1 when it is not below the tab count, 0 when no layout was possible.
int TabsSelectAndLayout(rg_DorvaneXuanZeGa2& tabs, rg_DorvaneAnNiu1* button, int onlyIndex);
// The tab's icon from the program's SVG resource (only stored before the window exists).
void TabsSetIcon(rg_DorvaneXuanZeGa2& tabs, int resourceId, int tabIndex);
// The index of a tab button of this strip; -1 for another button.
int TabsIndexOf(const rg_DorvaneXuanZeGa2& tabs, const rg_DorvaneAnNiu1* button);
void TabsCopyFrom(rg_DorvaneXuanZeGa2& tabs, const rg_DorvaneXuanZeGa2& other);
// The size field of a font text ("微软雅黑, 13, ..." gives 13); 0 when there is none.
int FontTextSize(const std::u16string& fontText);
