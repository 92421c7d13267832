// The batch download panel: the address box (typed, pasted or dropped addresses and local files),
// save folder, sub-folder template, naming, download type, referer, proxy and threads, the
// cloud-dump strip behind its button, and the result list with a progress cell per file download.
// The run's work is BatchRun (batch_run.h); the panel forwards to it and turns its reports into
// rows and captions.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/cloud_dump_panel.h"
#include "app/panel_kit.h"
#include "controls/button.h"
#include "controls/combo_box.h"
#include "controls/edit_boxes.h"
#include "foundation/clocks.h"
#include "platform/basic_controls.h"
#include "platform/core/event_binding.h"
#include "platform/window.h"
#include "runs/batch_run.h"
#include "runs/run_frame.h"
#include "views/super_list_box.h"

// The batch download panel (its run is BatchRun).
class rg_PiLiangXiaZaiTuPianJieMianLei : public rg_ZuJianBuJuQi,
                                         public PanelSeams,
                                         public FrameRunningPanel {
 public:
  rg_PiLiangXiaZaiTuPianJieMianLei();
  ~rg_PiLiangXiaZaiTuPianJieMianLei() override;
  rg_PiLiangXiaZaiTuPianJieMianLei(const rg_PiLiangXiaZaiTuPianJieMianLei&) = delete;
  rg_PiLiangXiaZaiTuPianJieMianLei& operator=(const rg_PiLiangXiaZaiTuPianJieMianLei&) = delete;

  int DesignWidth() const override;   // 1246
  int DesignHeight() const override;  // 680

  // Controls (ids 101 to 119 in this order); ids 103 to 115 lie in the settings frame.
  rg_DorvaneAnNiu1 pasteButton;
  rg_ZuJianBuJuQi settingsFrame;
  rg_DorvaneAnNiu1 startButton;
  rg_DorvaneAnNiu1 copyButton;
  rg_DorvaneZuGeKuang1 templateBox;
  rg_DorvaneZuGeKuang1 refererBox;
  rg_DorvaneZuGeKuang1 namingBox;
  rg_DorvaneZuGeKuang1 threadBox;
  rg_DorvaneZuGeKuang1 proxyBox;
  rg_DorvaneAnNiu1 folderButton;
  rg_edit_box saveDirectoryEdit;
  rg_label7 saveDirectoryLabel;
  rg_DorvaneZuGeKuang1 typeBox;
  rg_DorvaneAnNiu1 cloudButton;
  rg_YunZhuaiChuMianBanLei2 cloudPanel;
  rg_DorvaneChaoLieKuang resultList;
  rg_DorvaneHuoHuaBianJiKuang1 addressBox;
  rg_label7 promptLabel;
  rg_DorvaneAnNiu1 inputButton;

  // The options as the run reads them.
  LiveSettings<BatchSettings> settings;

  // "下载", or "上传" when the cloud dump is set up.
  const std::u16string& ActionWord() const { return actionWord_; }
  // Start button: a run when the caption is "开始" and the action word, else a stop request.
  void RunBatchDownload();
  // save 1 saves, 0 loads section "批量下载图片"; write 1 (with save) also writes the file.
  void SyncBatchSettings(int save, int write);
  // Copies the controls into the run's settings record. UI thread.
  void CaptureSettings();
  // The download type's effect on the naming items and the template label.
  void ApplyDownloadType();

  // Seams (tests replace them) besides the panel's own (PanelSeams, whose text box is the spark
  // input box here): the read-only box of failed lines (text, prompt), which waits while the one
  // input box is open, and the copy button's beep.
  std::function<void(const std::u16string& text, const std::u16string& prompt)> showFailedLines;
  std::function<void()> beep;

  // The run's reports become rows, progress cells, captions and the end message; the cloud-dump
  // button cannot open or close the strip during a run.
  class View : public RunView {
   public:
    explicit View(rg_PiLiangXiaZaiTuPianJieMianLei& panel);
    void RunStarted() override;
    void RunFinished(const std::u16string& message, const std::u16string& failedLines) override;

   private:
    rg_PiLiangXiaZaiTuPianJieMianLei& panel_;
  };
  View runView{*this};
  // The run's work, its pool and its shared state; declared after everything its workers use.
  BatchRun run{settings, runView, &cloudPanel};

  // RunningPanel (the main window's close).
  void SaveSettings() override { SyncBatchSettings(1, 0); }

  // Handlers, as the events call them (tests call them too).
  int OnBatchButtonClick(WinControl& source);
  int OnBatchButtonRightClick(WinControl& source);
  int OnBatchComboChanged(rg_DorvaneZuGeKuang1& box);
  int OnBatchListCellDoubleClick(int row, int column);
  void OnBatchAddressesDropped(const std::vector<std::u16string>& paths);
  void LayoutBatchPanel();

 protected:
  RunFrame& PanelFrame() override { return run.Frame(); }
  const RunFrame& PanelFrame() const override { return run.Frame(); }
  rg_DorvaneAnNiu1& PanelStartButton() override { return startButton; }
  void BindChildEvents() override;
  void CreateChildren() override;
  void AfterCreateChildren() override;  // OnBatchPanelCreated
  void ClientSizeChanged(int width, int height) override;

 private:
  void ToggleCloudPanel();
  void ShowCloudState();
  std::u16string StartCaption() const { return u"开始" + actionWord_; }

  EventBindingPtr binding_;
  std::u16string actionWord_ = u"下载";
  ProxyField proxy_{proxyBox, u"批量下载图片/代理"};
};
