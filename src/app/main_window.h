// The main window of the tool: the brand banner across the top and the select tabs of the four
// panels below it. It restores and saves its tab and position in section "主界面", and on close
// saves every opened panel's section and its own, writes the configuration and the icon cache.
// Closing during a run first stops every run and waits for the controllers to return.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/article_panel.h"
#include "app/banner.h"
#include "app/batch_panel.h"
#include "app/keyword_panel.h"
#include "app/panel_kit.h"
#include "app/site_panel.h"
#include "controls/select_tabs.h"
#include "platform/core/event_binding.h"
#include "platform/top_window.h"

// The main window: the banner and the select tabs of the panels.
class rg_ZhuChuangKouLei : public rg_TopWindow {
 public:
  rg_ZhuChuangKouLei();
  ~rg_ZhuChuangKouLei() override;

  // 1248 x 680 design units.
  int DesignWidth() const override;
  int DesignHeight() const override;

  // Built in this order, destroyed in the reverse order.
  rg_GuanJianCiCaiJiJieMianLei keywordPanel;
  rg_ZhuaiCunWenZhangTuJieMianLei articlePanel;
  rg_PiLiangXiaZaiTuPianJieMianLei batchPanel;
  rg_ZhengZhanCaiJiJieMianLei sitePanel;
  rg_DorvaneXuanZeGa2 tabs;
  rg_DorvanePinPaiHengFuLei1 banner;

  // One tab: its caption and icon, the page it shows and the hooks the window's close uses.
  struct PanelTab {
    std::u16string caption;
    int icon;
    WinControl* page;
    RunningPanel* hooks;
  };
  // The panels in tab order (0 keyword, 1 article, 2 batch, 3 whole-site).
  const std::vector<PanelTab>& Panels() const { return panels_; }
  // Replaces the run hooks of the tab at tabIndex (tests).
  void RegisterRunningPanel(int tabIndex, RunningPanel* panel);

  // Lays out the banner and the select tabs. 0.
  int LayoutMainWindow();
  // 1: saves section "主界面" and writes the configuration file; 0: restores the section.
  void SyncMainWindowSettings(int save);
  // The closing event: 0 lets the window close; 1 keeps it open (a run is being stopped; the
  // window closes by itself once the controllers have returned).
  int OnMainWindowClose();
  // Message 1991 goes to the page-source reader's client; other messages are not consumed. 0.
  int OnMainWindowMessage(int message, intptr_t wParam, intptr_t lParam);
  // True while a close waits for running controllers.
  bool CloseDeferred() const { return closeDeferred_; }

 protected:
  void BindChildEvents() override;      // MainWindowBindEvents
  void CreateChildren() override;       // MainWindowCreateChildren
  void AfterCreateChildren() override;  // OnMainWindowCreated
  void ClientSizeChanged(int width, int height) override;

 private:
  bool AnyControllerRunning() const;
  void FinishDeferredClose();
  void PollDeferredClose();

  std::vector<PanelTab> panels_;
  EventBindingPtr binding_;
  bool closeDeferred_ = false;
  bool closing_ = false;
};

// Where message 1991 of the page-source reader goes (set by the reader's client).
void SetBrowserReaderNoticeHandler(std::function<void(intptr_t, intptr_t)> handler);
