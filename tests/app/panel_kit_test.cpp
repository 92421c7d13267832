// What the panels share on the widget side: the result list, the view of a run and the proxy box's
// label, in every panel that has one.
#include "app/panel_kit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/batch_panel.h"
#include "app/keyword_panel.h"
#include "app/site_panel.h"
#include "controls/button.h"
#include "platform/core/desktop.h"
#include "platform/core/text.h"
#include "runs/app_settings.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"
#include "views/super_list_box.h"

namespace {

// Rows come into view as the list fills: the row whose index is a multiple of the visible slots
// is in the fully visible range as soon as it is added, not one row later.
TEST(ResultRows, ANewRowIsBroughtIntoViewWhenItIsAdded) {
  EnsureQtApp();
  for (int height : {300, 317, 451}) {
    SCOPED_TRACE("list height " + std::to_string(height));
    rg_DorvaneChaoLieKuang list;
    ASSERT_TRUE(WinControlCreate(list, nullptr, 0, 0, 900, height, 0));
    SetUpResultList(list);
    list.Widget()->show();
    QApplication::processEvents();
    const int visible = ListGetVisibleRows(list);
    ASSERT_GT(visible, 2);
    for (int row = 0; row < visible; ++row) AddResultRow(list, u"正在采集..", 0, u"a", u"t");
    EXPECT_EQ(ListGetTopRow(list), 0);
    int added = AddResultRow(list, u"正在采集..", 0, u"a", u"t");
    ASSERT_EQ(added, visible);
    int top = ListGetTopRow(list);
    // Fully visible: from the top row to the second-last slot (the last may be cut off).
    EXPECT_GE(added, top);
    EXPECT_LE(added, top + visible - 2);
    EXPECT_GT(top, 0);
  }
}

// The view shows the progress on the button (unless stopping) and in the title tip with what it
// was made for, counts down while a stop drains, and ends with the start caption and the message,
// or with the failed lines in their own box.
TEST(RunViewTest, CaptionsTipCountdownAndEnd) {
  EnsureQtApp();
  rg_DorvaneAnNiu1 button;
  rg_DorvaneChaoLieKuang list;
  ASSERT_TRUE(WinControlCreate(list, nullptr, 0, 0, 900, 300, 0));
  SetUpResultList(list);
  std::vector<std::u16string> tips, messages;
  std::vector<std::pair<std::u16string, std::u16string>> failedBoxes;
  RunView::TitleTip tip = [&](const std::u16string& text) { tips.push_back(text); };
  RunView::FailedLines failed = [&](const std::u16string& lines, const std::u16string& prompt) {
    failedBoxes.emplace_back(lines, prompt);
  };
  ScopedHook boxes(SetMessageBoxHandler,
                   [&](const std::u16string& text, int, const std::u16string&, WindowHandle) {
                     messages.push_back(text);
                     return 1;
                   });
  RunView view(
      button, list, tip, [] { return u"开始下载"; }, [] { return u"停止下载"; }, nullptr, &failed);

  view.RunStarted();
  EXPECT_EQ(ButtonGetCaption(button), u"停止下载");
  const int row = view.RowAdded(u"正在下载..", kRowWorking, u"http://a/1.bin", u"正在建立连接..");
  view.CellChanged(row, u"45%");
  EXPECT_EQ(ListGetCell(list, row, 2), u"45%");
  view.ProgressChanged(u"(2:1)  已下载 0 个文件", true, u"http://a/1.bin");
  EXPECT_EQ(ButtonGetCaption(button), u"(2:1)  已下载 0 个文件");
  view.ProgressChanged(u"(2:2)  已下载 1 个文件", false, u"");
  EXPECT_EQ(ButtonGetCaption(button), u"(2:1)  已下载 0 个文件");  // stopping: the tip only
  EXPECT_EQ(tips, (std::vector<std::u16string>{u"(2:1)  已下载 0 个文件 >> http://a/1.bin",
                                               u"(2:2)  已下载 1 个文件"}));
  view.Draining(3);
  EXPECT_EQ(ButtonGetCaption(button), u"剩余任务数(3)");

  view.RunFinished(u"下载完成！", u"");
  EXPECT_EQ(ButtonGetCaption(button), u"开始下载");
  EXPECT_EQ(messages, std::vector<std::u16string>{u"下载完成！"});
  view.RunFinished(u"下载完成！", u"http://a/2.bin\r\n");
  ASSERT_EQ(failedBoxes.size(), 1u);
  EXPECT_EQ(failedBoxes[0].first, u"http://a/2.bin\r\n");
  EXPECT_EQ(failedBoxes[0].second, u"下载完成！\r\n\r\n（有部分失败看下面列表）");
  EXPECT_EQ(messages.size(), 1u);
}

// Every panel's "代理" label opens the seller's page of the setting, and nothing while the setting
// is empty (none has a page written into it).
TEST(ProxyFieldTest, EveryProxyLabelOpensOnlyTheConfiguredPage) {
  EnsureQtApp();
  QApplication::setQuitOnLastWindowClosed(false);
  struct RestoreEndpoints {
    AppEndpoints saved = CurrentAppEndpoints();
    ~RestoreEndpoints() {
      SetCurrentAppEndpoints(saved);
      InstallUiHooks();  // the desktop services of the test application
    }
  } restore;
  std::vector<std::u16string> opened;
  DesktopServices services;
  services.open = [&](const std::u16string& url) {
    opened.push_back(url);
    return true;
  };
  SetDesktopServices(services);
  const struct {
    const char* name;
    std::function<std::unique_ptr<WinControl>(rg_DorvaneZuGeKuang1*&)> make;
  } panels[] = {
      {"keyword",
       [](rg_DorvaneZuGeKuang1*& box) {
         auto panel = std::make_unique<rg_GuanJianCiCaiJiJieMianLei>();
         panel->showTitleTip = [](const std::u16string&) {};
         box = &panel->proxyBox;
         return panel;
       }},
      {"whole-site",
       [](rg_DorvaneZuGeKuang1*& box) {
         auto panel = std::make_unique<rg_ZhengZhanCaiJiJieMianLei>();
         panel->showTitleTip = [](const std::u16string&) {};
         box = &panel->proxyBox;
         return panel;
       }},
      {"batch",
       [](rg_DorvaneZuGeKuang1*& box) {
         auto panel = std::make_unique<rg_PiLiangXiaZaiTuPianJieMianLei>();
         panel->showTitleTip = [](const std::u16string&) {};
         box = &panel->proxyBox;
         return panel;
       }},
  };
  for (const auto& p : panels) {
    SCOPED_TRACE(p.name);
    opened.clear();
    rg_DorvaneZuGeKuang1* box = nullptr;
    std::unique_ptr<WinControl> panel = p.make(box);
    ASSERT_TRUE(WinControlCreate(*panel, nullptr, 0, 0, 1246, 680, 0));
    SetCurrentAppEndpoints(AppEndpoints());
    box->faceClicked.Raise(*box);
    EXPECT_TRUE(opened.empty()) << TextToUtf8(opened.empty() ? u"" : opened[0]);
    AppEndpoints endpoints;
    endpoints.proxySellerPage = u"https://proxy.example/buy";
    SetCurrentAppEndpoints(endpoints);
    box->faceClicked.Raise(*box);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find(u"proxy.example/buy"), std::u16string::npos);
  }
}

// The batch panel downloads pictures up to the setting "图片大小上限", as the other panels do.
TEST(BatchPanelLimit, PicturesFollowTheSizeSetting) {
  EnsureQtApp();
  struct RestoreEndpoints {
    AppEndpoints saved = CurrentAppEndpoints();
    ~RestoreEndpoints() { SetCurrentAppEndpoints(saved); }
  } restore;
  AppEndpoints endpoints;
  endpoints.pictureLimit = 3 * 1024 * 1024;
  SetCurrentAppEndpoints(endpoints);
  rg_PiLiangXiaZaiTuPianJieMianLei panel;
  EXPECT_EQ(panel.settings.Get().pictureLimit, 3 * 1024 * 1024);
}

}  // namespace
