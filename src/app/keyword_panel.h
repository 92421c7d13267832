// The keyword collection panel: keywords, search filters, save folder, naming, count limit,
// threads, proxy and the address-only template; the result list; and the run that pages through
// the image search service and downloads every picture into a folder per keyword.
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
#include "runs/keyword_run.h"
#include "runs/keyword_search.h"
#include "runs/run_frame.h"
#include "views/super_list_box.h"

// The keyword collection panel (its run is KeywordRun).
class rg_GuanJianCiCaiJiJieMianLei : public rg_ZuJianBuJuQi,
                                     public PanelSeams,
                                     public FrameRunningPanel {
 public:
  rg_GuanJianCiCaiJiJieMianLei();
  ~rg_GuanJianCiCaiJiJieMianLei() override;
  rg_GuanJianCiCaiJiJieMianLei(const rg_GuanJianCiCaiJiJieMianLei&) = delete;
  rg_GuanJianCiCaiJiJieMianLei& operator=(const rg_GuanJianCiCaiJiJieMianLei&) = delete;

  int DesignWidth() const override;   // 1246
  int DesignHeight() const override;  // 680

  // Controls, in the order they are created (ids 101 to 119 by creation order).
  rg_DorvaneChaoLieKuang resultList;
  rg_DorvaneXuanZhongKuang1 exportCheck;  // "网址": shown only
  rg_label7 keywordLabel;
  rg_DorvaneAnNiu1 pasteButton;
  rg_DorvaneAnNiu1 inputButton;
  rg_DorvaneZuGeKuang1 sizeBox;
  rg_DorvaneZuGeKuang1 typeBox;
  rg_DorvaneZuGeKuang1 colourBox;
  rg_ZuJianBuJuQi bottomBar;
  rg_DorvaneAnNiu1 folderButton;
  rg_DorvaneZuGeKuang1 countBox;
  rg_DorvaneZuGeKuang1 namingBox;
  rg_DorvaneZuGeKuang1 threadBox;
  rg_edit_box saveDirectoryEdit;
  rg_DorvaneZuGeKuang1 proxyBox;
  rg_DorvaneZuGeKuang1 templateBox;
  rg_DorvaneAnNiu1 startButton;
  rg_label7 saveDirectoryLabel;
  rg_edit_box keywordEdit;

  // The options as the run reads them.
  LiveSettings<KeywordSettings> settings;
  // The run with its pool, whose tasks are KeywordPictureTask; it reports to this panel.
  // The run's reports become rows, captions and the end message.
  RunView runView{startButton, resultList, showTitleTip, [] { return u"开始采集"; },
                  [] { return u"停止采集"; }};
  KeywordRun run{settings, runView};

  // Start button: a run when the caption is "开始采集", otherwise a stop request.
  void RunKeywordCollection();
  // save 1 saves, 0 loads section "关键词采集"; write 1 (with save) also writes the file.
  void SyncKeywordSettings(int save, int write);
  // One picture task (a pool worker).
  void KeywordPictureTask(const PoolTask& task) { run.PictureTask(task); }
  // Copies the controls into the settings record. UI thread.
  void CaptureSettings();
  // The image search host in use (default: the configured endpoint).
  void SetSearchHost(const std::u16string& host);

  // RunningPanel (the main window's close).
  void SaveSettings() override { SyncKeywordSettings(1, 0); }

 protected:
  RunFrame& PanelFrame() override { return run.Frame(); }
  const RunFrame& PanelFrame() const override { return run.Frame(); }
  rg_DorvaneAnNiu1& PanelStartButton() override { return startButton; }
  void BindChildEvents() override;
  void CreateChildren() override;
  void AfterCreateChildren() override;  // OnKeywordPanelCreated
  void ClientSizeChanged(int width, int height) override;

 private:
  int OnClick(WinControl& source);
  int OnRightClick(WinControl& source);
  int OnKeywordThreadCountChanged(rg_DorvaneZuGeKuang1& box);
  EventBindingPtr binding_;
  ProxyField proxy_{proxyBox, u"关键词采集/代理"};
};
