/*
 * A strip of tab buttons, one per caption of TabText, laid out in rows across its client width,
 * with an optional page window under the rows for each tab. SetTabsFromText builds the buttons,
 * and TabsSetupButton styles and binds each one. TabsSelectAndLayout places every button through
 * LayoutTab, creates the current page when first needed, fits the strip's height or the page below
 * the rows, and shows only the current page. Layout does nothing until the strip has a window,
 * autoLayout is set and the strip has been shown once. A tab click either switches at once or
 * first asks the owner through TabClicked.
 */
#include "controls/select_tabs.h"

#include <algorithm>

#include "controls/text_measure.h"
#include "controls/ui_helpers.h"
#include "foundation/text_utils.h"
#include "platform/dpi.h"
#include "platform/core/text.h"
#include "platform/core/ui_thread.h"
#include "platform/window_placement.h"

namespace {
constexpr int kDefaultRowHeight = 45;
constexpr int32_t kLineColour = 0xB99D7F;
// Used by the measuring painter from construction onward and by every tab of style 1.
constexpr char16_t kStripFont[] = u"微软雅黑, 13, 0, 0, 0, 0, 0";

struct TabStyle {
  StateColors text, back, border;  // normal, hover and pressed entries are used
  int32_t rowLine;                 // -1 = unchanged
};
// Styles 0 to 4; style 1 also sets the fixed strip font.
const TabStyle kStyles[5] = {
    {{0x000000, 0xFF0090, 0x0000FF, 0},
     {0xFFF7FC, 0xFFF7FC, 0x80FFFF, 0},
     {0xFFA8DA, 0xFFA8DA, 0xC080FF, 0},
     -1},
    {{0xFFFFFF, 0x00FFFF, 0x00FFFF, 0},
     {0x241FAC, 0x241FAC, 0x0000FF, 0},
     {0x8FA1EF, 0x8FA1EF, 0x0000FF, 0},
     -1},
    {{0x000000, 0xFF0090, 0x000000, 0},
     {0xFAF5ED, 0xFAF5ED, 0x80FFFF, 0},
     {0xAD9EB1, 0xAD9EB1, 0xC080FF, 0},
     0xAD9EB1},
    {{0x000000, 0xFF0000, 0xFFFFFF, 0},
     {0xFFCD95, 0xFFCD95, 0xC06000, 0},
     {0xFFC1C1, 0xFF0000, 0xFFFFFF, 0},
     kLineColour},
    {{0x000000, 0xFF0000, 0x00FFFF, 0},
     {0xDBCDBD, 0xDBCDBD, 0xB99D7F, 0},
     {0xFFC1C1, 0xFF0000, 0xB99D7F, 0},
     kLineColour},
};

double Factor() { return std::max(1.0, DpiScaleFactor()); }
int Times(double value, double f) { return static_cast<int>(value * f); }

}  // namespace

int FontTextSize(const std::u16string& fontText) {
  size_t first = fontText.find(u',');
  // Reads the second comma-separated field: "name, 13, 0, …" gives " 13". Leading blanks are
  // skipped, one sign is accepted, and digits are read up to the first non-digit, so " 13px" gives
  // 13. Without a second comma the result is 0.
  if (first == std::u16string::npos) return 0;
  size_t second = fontText.find(u',', first + 1);
  if (second == std::u16string::npos) return 0;
  std::u16string field = fontText.substr(first + 1, second - first - 1);
  size_t i = 0;
  while (i < field.size() && field[i] == u' ') ++i;
  bool negative = i < field.size() && field[i] == u'-';
  if (negative || (i < field.size() && field[i] == u'+')) ++i;
  int value = 0;
  for (; i < field.size() && field[i] >= u'0' && field[i] <= u'9' && value < 100000; ++i)
    value = value * 10 + (field[i] - u'0');
  return negative ? -value : value;
}

// ---- construction ----

rg_DorvaneXuanZeGa2::rg_DorvaneXuanZeGa2() : binding_(EventBinding::Create(this)) {
  rowLine.backColor = kLineColour;
  WindowSetVisible(measuringPainter, false);
  WindowSetFontText(measuringPainter, kStripFont);
  // The three border lines stay hidden until a layout with a page host and borderLines shows them.
  for (rg_label7* line : {&bottomLine, &leftLine, &rightLine}) WindowSetVisible(*line, false);
  // The hidden bottom line takes the keyboard focus for the strip; BindChildEvents turns its focus
  // events into the strip's.
  WindowSetTabStop(bottomLine, true);
}

rg_DorvaneXuanZeGa2::rg_DorvaneXuanZeGa2(const rg_DorvaneXuanZeGa2& other)
    : rg_ZuJianBuJuQi(other),
      rowLine(other.rowLine),
      measuringPainter(other.measuringPainter),
      bottomLine(other.bottomLine),
      leftLine(other.leftLine),
      rightLine(other.rightLine),
      binding_(EventBinding::Create(this)) {
  // Buttons are copied as new objects. The page pointers in Pages and createdPages are copied as
  // they are, so both strips refer to the same pages.
  CopySettingsFrom(other);
}

rg_DorvaneXuanZeGa2& rg_DorvaneXuanZeGa2::operator=(const rg_DorvaneXuanZeGa2& other) {
  if (this == &other) return *this;
  rg_ZuJianBuJuQi::operator=(other);
  rowLine = other.rowLine;
  measuringPainter = other.measuringPainter;
  bottomLine = other.bottomLine;
  leftLine = other.leftLine;
  rightLine = other.rightLine;
  CopySettingsFrom(other);
  return *this;
}

rg_DorvaneXuanZeGa2::~rg_DorvaneXuanZeGa2() {
  binding_->Revoke();
  // The pages are the owner's and may be gone already: they are not touched. A page window still
  // inside the strip's window goes with it, and its component then has no window.
  tabButtons.clear();
}

void TabsCopyFrom(rg_DorvaneXuanZeGa2& tabs, const rg_DorvaneXuanZeGa2& other) {
  if (&tabs == &other) return;
  // Assignment does the work, so the target gets fresh copies of the buttons and keeps its own
  // binding.
  tabs = other;
}

void rg_DorvaneXuanZeGa2::CopySettingsFrom(const rg_DorvaneXuanZeGa2& other) {
  tabButtons.clear();
  for (const auto& b : other.tabButtons)
    tabButtons.push_back(std::make_unique<rg_DorvaneAnNiu1>(*b));
  CurrentIndex = other.CurrentIndex;
  rowHeight = other.rowHeight;
  Pages = other.Pages;
  icons = other.icons;
  iconSize = other.iconSize;
  iconWidth = other.iconWidth;
  iconHeight = other.iconHeight;
  TabText = other.TabText;
  tabStyles = other.tabStyles;
  tipTemplates = other.tipTemplates;
  wrapRows = other.wrapRows;
  spareFlag = other.spareFlag;
  firstRowIndent = other.firstRowIndent;
  PageHost = other.PageHost;
  autoLayout = other.autoLayout;
  inLayout = other.inLayout;
  reportedRowsBottom = other.reportedRowsBottom;
  rowsBottom = other.rowsBottom;
  borderLines = other.borderLines;
  selfResizing = other.selfResizing;
  tabTransparentColor = other.tabTransparentColor;
  tabHoverBrightness = other.tabHoverBrightness;
  fontText = other.fontText;
  tabMargin = other.tabMargin;
  centreTabContent = other.centreTabContent;
  fontSize = other.fontSize;
  extraPadding = other.extraPadding;
  styleForAll = other.styleForAll;
  nextX = other.nextX;
  nextY = other.nextY;
  lastRowY = other.lastRowY;
  firstIconAsFallback = other.firstIconAsFallback;
  firstTemplateForAll = other.firstTemplateForAll;
  measureExactly = other.measureExactly;
  keepOwnPictures = other.keepOwnPictures;
  columnsMinusOne = other.columnsMinusOne;
  shownPage = other.shownPage;
  createdPages = other.createdPages;
  switchOnClick = other.switchOnClick;
  switchOnRightClick = other.switchOnRightClick;
  pendingIndex = other.pendingIndex;
  ready = other.ready;
}

int rg_DorvaneXuanZeGa2::DesignWidth() const { return DpiScaleRounded(600); }
int rg_DorvaneXuanZeGa2::DesignHeight() const { return DpiScaleRounded(420); }

// ---- creation ----

void rg_DorvaneXuanZeGa2::BindChildEvents() {
  leftDoubleClick.Bind(binding_, [this](WinControl&, int, int, int) {
    // Here -1 stands for a double click or right press on the strip itself rather than on a tab.
    TabDoubleClicked.Raise(*this, -1);
    return 0;
  });
  rightDown.Bind(binding_, [this](WinControl&, int, int, int) {
    TabRightClicked.Raise(*this, -1);
    return 0;
  });
  bottomLine.setFocus.Bind(binding_, [this](WinControl&) { return TabsFocusGained.Raise(*this); });
  bottomLine.killFocus.Bind(binding_, [this](WinControl&) { return TabsFocusLost.Raise(*this); });
}

void rg_DorvaneXuanZeGa2::CreateChildren() {
  if (rg_ToolTip* tip = ContainerGetToolTip(*this)) {
    tip->margin = DpiScaleRounded(3);
    tip->textColor = 0x008000;
  }
  auto at = [](int v) { return DpiScaleRounded(v); };
  // These are scaled design positions; TabsSelectAndLayout later moves rowLine and the border
  // lines, and measuringPainter stays hidden.
  WinControlCreate(rowLine, this, at(17), at(90), at(64), at(1), 101);
  PainterRecreateBuffer(measuringPainter);
  WindowSetVisible(measuringPainter, false);
  WinControlCreate(measuringPainter, this, at(499), at(339), at(96), at(80), 102);
  WinControlCreate(bottomLine, this, at(147), at(339), at(64), at(1), 103);
  WinControlCreate(leftLine, this, at(77), at(262), at(1), at(72), 104);
  WinControlCreate(rightLine, this, at(299), at(261), at(1), at(72), 105);
}

void rg_DorvaneXuanZeGa2::AfterCreateChildren() {
  // TabText set before creation builds its buttons now without a layout, since ready stays 0 until
  // the strip is first shown.
  if (!TabText.empty()) SetTabsFromText(*this, TabText, 1);
  TabsApplyFont();
}

void rg_DorvaneXuanZeGa2::ShownChanged(bool shown) {
  // The first time the strip is shown it becomes ready and gets its first layout; every earlier
  // layout request returns without placing anything.
  if (!shown || ready) return;
  ready = 1;
  TabsSelectAndLayout(*this, nullptr, 0);
}

void rg_DorvaneXuanZeGa2::ClientSizeChanged(int width, int height) {
  rg_ZuJianBuJuQi::ClientSizeChanged(width, height);
  if (selfResizing) {  // the strip fitted its own height: nothing to lay out again
    selfResizing = 0;
    return;
  }
  if (HasWindow() && width > 0 && height > 0) TabsSelectAndLayout(*this, nullptr, 0);
}

void rg_DorvaneXuanZeGa2::TabsApplyFont() {
  if (!fontText.empty()) {
    // fontSize feeds the estimated caption widths. Buttons without a window keep the font text for
    // when they are created.
    fontSize = FontTextSize(fontText);
    WindowSetFontText(measuringPainter, fontText);
    for (auto& b : tabButtons) {
      if (b->HasWindow())
        ButtonApplyFont(*b, fontText, 0, 0);
      else
        b->fontText = fontText;
    }
  }
  // The icons' square size follows the font's line height and is measured even when fontText is
  // empty.
  iconSize = MeasureTextHeight(measuringPainter, std::u16string(LineHeightSample), fontText);
  if (!HasWindow()) return;
  // Explicit icon sizes render scaled; otherwise the icons become iconSize squares with noScale
  // set.
  if (iconWidth != 0 && iconHeight != 0)
    PictureGroupRerenderAll(icons, iconWidth, iconHeight, false);
  else
    PictureGroupRerenderAll(icons, iconSize, iconSize, true);
}

// ---- tabs ----

int TabsIndexOf(const rg_DorvaneXuanZeGa2& tabs, const rg_DorvaneAnNiu1* button) {
  for (size_t i = 0; i < tabs.tabButtons.size(); ++i)
    if (tabs.tabButtons[i].get() == button) return static_cast<int>(i);
  return -1;
}

void SetTabsFromText(rg_DorvaneXuanZeGa2& tabs, std::u16string& text, int noLayout) {
  // Line breaks count as separators, and the caller's text is rewritten with them replaced:
  // "a\r\nb|c" becomes "a|b|c" and gives three tabs.
  text = ReplaceInCopy(text, u"\r\n", u"|");
  std::vector<std::u16string> captions = SplitAtSeparator(text, u"|");
  // Old buttons lose their windows before they are released. Each new button is pushed before its
  // setup, so TabsIndexOf finds its index for the style lookup.
  for (auto& b : tabs.tabButtons) WinControlDestroyWindow(*b);
  tabs.tabButtons.clear();
  for (const std::u16string& caption : captions) {
    tabs.tabButtons.push_back(std::make_unique<rg_DorvaneAnNiu1>());
    tabs.TabsSetupButton(*tabs.tabButtons.back(), caption);
  }
  if (&tabs.TabText != &text) tabs.TabText = text;
  if (!noLayout) TabsSelectAndLayout(tabs, nullptr, 0);
}

void rg_DorvaneXuanZeGa2::TabsSetupButton(rg_DorvaneAnNiu1& button, const std::u16string& caption) {
  button.transparentColor = tabTransparentColor;
  button.margin = tabMargin;
  button.centreContent = centreTabContent;
  button.hoverBrightness = tabHoverBrightness;
  if (!caption.empty()) ButtonSetCaption(button, caption);
  button.checkBoxMode = 1;
  int index = TabsIndexOf(*this, &button);
  // A styleForAll other than -1 overrides the per-tab entry; a style outside 0..4 leaves the
  // button's own colours.
  int style = styleForAll != -1 ? styleForAll : tabStyles[index];
  button.fontText = fontText;
  if (style >= 0 && style <= 4) {
    const TabStyle& preset = kStyles[style];
    for (size_t i = 0; i < 3; ++i) {
      button.textColors[i] = preset.text[i];
      button.backColors[i] = preset.back[i];
      button.borderColors[i] = preset.border[i];
    }
    if (style == 1) button.fontText = kStripFont;
    // The row line takes the colour of the last tab set up whose style names one.
    if (preset.rowLine != -1) {
      rowLine.backColor = preset.rowLine;
      LabelRefresh(rowLine);
    }
  }
  if (borderLines) {
    for (rg_label7* line : {&bottomLine, &leftLine, &rightLine}) {
      line->backColor = rowLine.backColor;
      LabelRefresh(*line);
    }
  }
  WindowSetTabStop(button.facePainter, false);
  button.noTabStop = 1;
  button.drawingEnabled = 0;
  WinControlCreate(button, this, 0, 0, 50, 20, 0xFFFF);
  button.clicked.Bind(binding_, [this](rg_DorvaneAnNiu1& b, int) {
    TabsOnButtonClicked(b);
    return 0;
  });
  button.rightClicked.Bind(binding_, [this](rg_DorvaneAnNiu1& b) {
    TabsOnButtonRightClicked(b);
    return 0;
  });
  button.doubleClicked.Bind(binding_, [this](rg_DorvaneAnNiu1&) {
    int count = static_cast<int>(tabButtons.size());
    // A double click on a tab reports the current index, or -1 when that is past the last tab.
    TabDoubleClicked.Raise(*this, CurrentIndex < count ? CurrentIndex : -1);
    return 0;
  });
}

int TabsSelectAndLayout(rg_DorvaneXuanZeGa2& tabs, rg_DorvaneAnNiu1* button, int onlyIndex) {
  AssertUiThread();
  double f = Factor();
  tabs.nextX = Times(tabs.firstRowIndent, f);
  tabs.nextY = Times(1, f);
  // With onlyIndex, the button's index is returned without selecting it, so a click handler can
  // ask the owner first. An unknown button changes nothing.
  if (button) {
    int i = TabsIndexOf(tabs, button);
    if (i >= 0 && onlyIndex) return i;
    if (i >= 0) tabs.CurrentIndex = i;
  }
  // When no layout happens, 0 is returned whatever the current index.
  if (!tabs.autoLayout || !tabs.ready || !tabs.HasWindow()) return 0;

  tabs.shownPage = nullptr;
  tabs.inLayout = 1;
  for (size_t i = 0; i < tabs.tabButtons.size(); ++i) {
    // A pass started inside this one (a page's creation) has done the work.
    if (!tabs.inLayout) return tabs.CurrentIndex;
    tabs.LayoutTab(*tabs.tabButtons[i], static_cast<int>(i));
  }
  tabs.inLayout = 0;

  int width = WindowClientWidth(tabs), height = WindowClientHeight(tabs);
  int rowPixels = Times(tabs.rowHeight, f);
  // This is the bottom row's top plus one row. With rowHeight 45 at factor 1 and a single row at y
  // 1, rowsBottom is 45, and a strip without a page host is resized to 46 pixels high.
  tabs.rowsBottom = rowPixels + tabs.lastRowY - 1;
  WindowMove(tabs.rowLine, 0, tabs.rowsBottom, width, 1);
  bool hostLines = tabs.PageHost != 0;
  if (WindowOuterHeight(tabs) != tabs.rowsBottom + 1 && !tabs.PageHost) {
    // The flag is set before the resize so that ClientSizeChanged skips the layout it would
    // otherwise start.
    tabs.selfResizing = 1;
    WindowSetHeight(tabs, tabs.rowsBottom + 1);
    height = WindowClientHeight(tabs);
  }
  // The border lines are only managed with a page host; they frame the page area from rowsBottom
  // down.
  if (hostLines) {
    if (tabs.borderLines) {
      int below = height - tabs.rowsBottom;
      WindowMove(tabs.bottomLine, 0, height - 1, width, 1);
      WindowMove(tabs.leftLine, 0, tabs.rowsBottom, 1, below);
      WindowMove(tabs.rightLine, width - 1, tabs.rowsBottom, 1, below);
      if (!WindowIsVisible(tabs.bottomLine))
        for (rg_label7* line : {&tabs.bottomLine, &tabs.leftLine, &tabs.rightLine})
          WindowSetVisible(*line, true);
    } else {
      for (rg_label7* line : {&tabs.bottomLine, &tabs.leftLine, &tabs.rightLine})
        WindowSetVisible(*line, false);
    }
  }

  bool wasHidden = false;
  WinControl* page = tabs.shownPage;
  if (page) {
    // The shown page fills the area below the rows, inset by one pixel per side when border lines
    // are drawn.
    int b = tabs.borderLines ? 1 : 0;
    int top = rowPixels + tabs.lastRowY;
    WindowMoveIfChanged(*page, b, top, width - 2 * b, height - 2 * b - top);
    if (!WindowIsTopLevel(*page)) WindowRemoveFrameStyles(*page);
    wasHidden = !WindowIsVisible(*page);
    WindowSetVisible(*page, true);
  }
  // Every other page recorded in this pass is hidden.
  for (WinControl* other : tabs.createdPages)
    if (other && other != page && other->HasWindow()) WindowSetVisible(*other, false);
  // PageShown fires only when the page was hidden before this layout.
  if (page && wasHidden) tabs.PageShown.Raise(tabs, tabs.CurrentIndex);
  // TabAreaResized fires only when the rows' bottom has moved since it was last reported.
  if (tabs.rowsBottom != tabs.reportedRowsBottom) {
    tabs.reportedRowsBottom = tabs.rowsBottom;
    tabs.TabAreaResized.Raise(tabs);
  }
  int count = static_cast<int>(tabs.tabButtons.size());
  return tabs.CurrentIndex < count ? tabs.CurrentIndex : -1;
}

int rg_DorvaneXuanZeGa2::LayoutTab(rg_DorvaneAnNiu1& button, int i) {
  double f = Factor();
  if (rowHeight < 1) rowHeight = kDefaultRowHeight;
  button.drawingEnabled = 0;

  bool hasPicture = false;
  auto copySettings = [&] {
    button.transparentColor = tabTransparentColor;
    button.hoverBrightness = tabHoverBrightness;
  };
  int iconCount = static_cast<int>(icons.pictures.size());
  // keepOwnPictures leaves the button's pictures alone. Otherwise the button gets icon i, or the
  // first icon when i's is empty and firstIconAsFallback is set, or no picture.
  if (keepOwnPictures) {
    copySettings();
    hasPicture = !button.statePictures[0].IsEmpty();
  } else if (i < iconCount) {
    rg_WeiTuDuiXiangLei icon = PictureGroupGet(icons, i);
    if (icon.IsEmpty() && firstIconAsFallback && !PictureGroupGet(icons, 0).IsEmpty())
      icon = PictureGroupGet(icons, 0);
    if (!(button.statePictures[0] == icon)) {
      button.statePictures[0] = icon;
      button.statePictures[1] = {};  // the hover picture is derived again from the new one
    }
    copySettings();
    hasPicture = !icon.IsEmpty();
  } else if (firstIconAsFallback && !PictureGroupGet(icons, 0).IsEmpty()) {
    button.statePictures[0] = PictureGroupGet(icons, 0);
    hasPicture = true;
  } else {
    button.statePictures[0] = {};
    button.statePictures[1] = {};
  }

  std::u16string caption = ButtonGetCaption(button);
  int textWidth;
  if (measureExactly) {
    std::u16string font = fontText;
    textWidth = MeasureTextWidth(measuringPainter, caption, font);
  } else {
    textWidth = EstimateTextWidth(caption, fontSize, 0.6);
  }
  // The width is 15 design pixels with a caption (10 without), plus padding on both sides, the gap
  // and picture when present, and the text. For example, caption 40, extraPadding 2, gap 4 and a
  // 16-pixel picture give 15 + 4 + 4 + 16 + 40 = 79 at factor 1.
  int width = Times(textWidth > 0 ? 15 : 10, f) + 2 * Times(extraPadding, f);
  if (hasPicture) width += Times(button.gap, f) + button.statePictures[0].Width();
  width += textWidth;

  std::u16string extraTip;
  int clientWidth = WindowClientWidth(*this);
  int n = columnsMinusOne;
  // With columnsMinusOne n set, a tab wider than its share is cut to one column: clientWidth 300,
  // n 3 and tabMargin 4 give (300 - 4 - 3 - 1) / 4 = 73, and the caption goes into the tip.
  if (n > 0 && clientWidth / (n + 1) < width) {
    width = (clientWidth - tabMargin - n - 1) / (n + 1);
    extraTip = caption;
  }
  if (nextX + width > clientWidth) {
    // The first tab never wraps. Either way, a tab still too wide is then cut to the space left in
    // its row.
    if (i != 0 && wrapRows) {
      nextY += ScaleByDpi(rowHeight + 1);
      nextX = Times(5.0, f);
    }
    if (nextX + width > clientWidth) width = clientWidth - nextX;
  }
  WindowMove(button, nextX, nextY, width, Times(rowHeight, f));
  nextX += Times(1, f) + width;
  lastRowY = nextY;
  // Only the current tab is checked, which also unchecks the tab that was current before.
  button.checked = i == CurrentIndex ? 1 : 0;

  std::u16string number = U(std::to_string(i + 1));
  std::u16string tip;
  int templates = static_cast<int>(tipTemplates.size());
  // Templates pair with tabs by index, with "[序号]" replaced by the 1-based number. Past the end of
  // the list, the first template serves every tab when firstTemplateForAll is set.
  if (i < templates)
    tip = ReplaceInCopy(tipTemplates[static_cast<size_t>(i)], u"[序号]", number) + extraTip;
  else if (firstTemplateForAll && templates > 0)
    tip = ReplaceInCopy(tipTemplates[0], u"[序号]", number) + extraTip;
  else
    tip = extraTip;
  ButtonSetTip(button, tip);

  WinControl* page = i < kMaxPages ? Pages[static_cast<size_t>(i)] : nullptr;
  // createdPages is rebuilt by each pass, starting at tab 0.
  if (i == 0) createdPages.clear();
  if (!page) {
    button.drawingEnabled = 1;
    PaintButton(button);
    return nextX;
  }
  createdPages.push_back(page);
  button.drawingEnabled = 1;
  // The current tab's page is created on its first selection, with "载入.." shown on the tab while
  // its window is built; the caption is restored afterwards.
  if (i == CurrentIndex && !page->HasWindow()) {
    std::u16string kept = ButtonGetCaption(button);
    ButtonSetCaption(button, u"载入..");
    WindowUpdateNow(button.facePainter);  // seen while the page builds its children
    WinControlCreate(*page, this, 0, 0, 500, 500, 0xFFFF);
    ButtonSetCaption(button, kept);
  } else {
    PaintButton(button);
  }
  if (page->HasWindow()) {
    if (!WindowParentIs(*page, *this)) WindowSetParent(*page, *this);
    // shownPage is set only for the current tab with a window; TabsSelectAndLayout cleared it
    // before the pass.
    if (i == CurrentIndex) shownPage = page;
  }
  return nextX;
}

void TabsSetIcon(rg_DorvaneXuanZeGa2& tabs, int resourceId, int tabIndex) {
  // Setting an icon clears the strip's transparent colour and hover brightness, which LayoutTab
  // copies onto each button.
  tabs.tabTransparentColor = 0;
  tabs.tabHoverBrightness = 0;
  // Without a window the SVG is only stored (sizes -1), and a later re-render at a real size draws
  // it.
  if (!tabs.HasWindow())
    PictureGroupSetSvg(tabs.icons, tabIndex, resourceId, {}, -1, -1, false, false);
  else if (tabs.iconWidth != 0 && tabs.iconHeight != 0)
    PictureGroupSetSvg(tabs.icons, tabIndex, resourceId, {}, tabs.iconWidth, tabs.iconHeight, false,
                       false);
  else
    PictureGroupSetSvg(tabs.icons, tabIndex, resourceId, {}, tabs.iconSize, tabs.iconSize, true,
                       false);
  TabsSelectAndLayout(tabs, nullptr, 0);
}

// ---- clicks ----

void rg_DorvaneXuanZeGa2::TabsOnButtonClicked(rg_DorvaneAnNiu1& button) {
  if (switchOnClick) {
    int a = TabsSelectAndLayout(*this, &button, 0);
    TabSwitched.Raise(*this, a);
    TabClicked.Raise(*this, a);
    return;
  }
  // Without switchOnClick the owner decides: the clicked index is found without switching, and a
  // TabClicked result of 0 lets the switch go ahead.
  pendingIndex = TabsSelectAndLayout(*this, &button, 1);
  if (TabClicked.Raise(*this, pendingIndex) == 0) {
    TabsSelectAndLayout(*this, &button, 0);
    TabSwitched.Raise(*this, pendingIndex);
  } else {
    // The owner keeps the current tab: undo the button's own toggle.
    int count = static_cast<int>(tabButtons.size());
    int current = CurrentIndex < count ? CurrentIndex : -1;
    // The button should stay checked only if it is the current tab.
    int want = current == pendingIndex ? 1 : 0;
    if (button.checked != want) {
      button.checked = want;
      PaintButton(button);
    }
  }
  pendingIndex = -1;
}

void rg_DorvaneXuanZeGa2::TabsOnButtonRightClicked(rg_DorvaneAnNiu1& button) {
  if (switchOnRightClick) {
    int a = TabsSelectAndLayout(*this, &button, 0);
    TabSwitchedByRightClick.Raise(*this, a);
    TabRightClicked.Raise(*this, a);
    return;
  }
  pendingIndex = TabsSelectAndLayout(*this, &button, 1);
  if (TabRightClicked.Raise(*this, pendingIndex) == 0) {
    TabsSelectAndLayout(*this, &button, 0);
    TabSwitchedByRightClick.Raise(*this, pendingIndex);
  }
  pendingIndex = -1;
}
