// The whole-site collection panel: start addresses, size filter, depth, sub-layer rule, title
// rule, save folder, count limit, naming, threads, proxy, browser mode and the address-only
// template; the result list; and the start button, which runs the crawl (site_run.h).
#pragma once

#include <functional>
#include <string>

#include "app/panel_kit.h"
#include "controls/button.h"
#include "controls/check_box.h"
#include "controls/combo_box.h"
#include "platform/basic_controls.h"
#include "platform/core/event_binding.h"
#include "platform/window.h"
#include "runs/run_frame.h"
#include "runs/site_crawl.h"
#include "runs/site_run.h"
#include "views/super_list_box.h"

// The whole-site collection panel (its run is SiteCollectionRun).
class rg_ZhengZhanCaiJiJieMianLei : public rg_ZuJianBuJuQi,
                                    public PanelSeams,
                                    public FrameRunningPanel {
 public:
  rg_ZhengZhanCaiJiJieMianLei();
  ~rg_ZhengZhanCaiJiJieMianLei() override;
  rg_ZhengZhanCaiJiJieMianLei(const rg_ZhengZhanCaiJiJieMianLei&) = delete;
  rg_ZhengZhanCaiJiJieMianLei& operator=(const rg_ZhengZhanCaiJiJieMianLei&) = delete;

  int DesignWidth() const override;   // 1246
  int DesignHeight() const override;  // 680

  // Controls, in the order they are created (ids 101 to 121 by creation order).
  rg_DorvaneChaoLieKuang resultList;
  rg_DorvaneXuanZhongKuang1 exportCheck;  // "网址": shown only
  rg_DorvaneAnNiu1 pasteButton;
  rg_DorvaneAnNiu1 inputButton;
  rg_DorvaneZuGeKuang1 sizeBox;
  rg_DorvaneZuGeKuang1 depthBox;
  rg_ZuJianBuJuQi bottomBar;
  rg_DorvaneZuGeKuang1 browserBox;
  rg_DorvaneAnNiu1 folderButton;
  rg_DorvaneZuGeKuang1 countBox;
  rg_DorvaneZuGeKuang1 namingBox;
  rg_DorvaneZuGeKuang1 threadBox;
  rg_edit_box saveDirectoryEdit;
  rg_DorvaneZuGeKuang1 proxyBox;
  rg_DorvaneZuGeKuang1 templateBox;
  rg_DorvaneAnNiu1 startButton;
  rg_label7 saveDirectoryLabel;
  rg_edit_box addressEdit;
  rg_DorvaneXuanZhongKuang1 titleCheck;  // "有标题"
  rg_DorvaneZuGeKuang1 subLayerBox;
  rg_label7 addressLabel;

  // The options as the crawl and the workers read them.
  LiveSettings<SiteSettings> settings;
  // The crawl with its pool, whose tasks are the picture tasks; it reports to this panel.
  // The run's reports become rows, captions and the end message.
  RunView runView{startButton,
                  resultList,
                  showTitleTip,
                  [] { return u"开始采集"; },
                  [] { return u"停止采集"; },
                  WithoutBracketedPart};
  SiteCollectionRun run{settings, runView};

  // Start button: a run when the caption is "开始采集", otherwise a stop request.
  void RunSiteCollection();
  // save 1 saves, 0 loads section "整站采集"; write 1 (with save) also writes the file.
  void SyncSiteSettings(int save, int write);
  // Copies the controls into the settings record. UI thread.
  void CaptureSettings();

  // RunningPanel (the main window's close).
  void SaveSettings() override { SyncSiteSettings(1, 0); }

 protected:
  RunFrame& PanelFrame() override { return run.Frame(); }
  const RunFrame& PanelFrame() const override { return run.Frame(); }
  rg_DorvaneAnNiu1& PanelStartButton() override { return startButton; }
  void BindChildEvents() override;
  void CreateChildren() override;
  void AfterCreateChildren() override;
  void ClientSizeChanged(int width, int height) override;

 private:
  int OnClick(WinControl& source);
  int OnRightClick(WinControl& source);
  int OnThreadCountChanged(rg_DorvaneZuGeKuang1& box);
  void SetAddressList(std::u16string text);

  EventBindingPtr binding_;
  ProxyField proxy_{proxyBox, u"整站采集/代理"};
};
