// The article image re-save panel: the article folder and its filter, where the pictures go and
// how they are named, how relative addresses are fetched and how the new ones are written, the
// referer, the exclusion, overwriting, the threads and the cloud bucket; the result list; and the
// start button, which runs ArticleResaveRun and shows its rows and progress.
#pragma once

#include <functional>
#include <string>

#include "app/cloud_dump_panel.h"
#include "app/panel_kit.h"
#include "controls/button.h"
#include "controls/check_box.h"
#include "controls/combo_box.h"
#include "platform/basic_controls.h"
#include "platform/core/event_binding.h"
#include "platform/window.h"
#include "runs/article_run.h"
#include "runs/run_frame.h"
#include "views/super_list_box.h"

// The article image re-save panel (its run is ArticleResaveRun).
class rg_ZhuaiCunWenZhangTuJieMianLei : public rg_ZuJianBuJuQi,
                                        public PanelSeams,
                                        public FrameRunningPanel {
 public:
  rg_ZhuaiCunWenZhangTuJieMianLei();
  ~rg_ZhuaiCunWenZhangTuJieMianLei() override;
  rg_ZhuaiCunWenZhangTuJieMianLei(const rg_ZhuaiCunWenZhangTuJieMianLei&) = delete;
  rg_ZhuaiCunWenZhangTuJieMianLei& operator=(const rg_ZhuaiCunWenZhangTuJieMianLei&) = delete;

  int DesignWidth() const override;   // 1246
  int DesignHeight() const override;  // 680

  // Controls (ids 101 to 118 in this order).
  rg_DorvaneChaoLieKuang resultList;
  rg_DorvaneXuanZhongKuang1 exportCheck;  // "网址": shown only
  rg_DorvaneAnNiu1 folderButton;
  rg_ZuJianBuJuQi settingsFrame;
  rg_DorvaneZuGeKuang1 namingBox;
  rg_DorvaneZuGeKuang1 threadBox;
  rg_DorvaneZuGeKuang1 downloadPrefixBox;
  rg_DorvaneZuGeKuang1 outputPrefixBox;
  rg_DorvaneZuGeKuang1 templateBox;
  rg_DorvaneAnNiu1 cloudButton;
  rg_DorvaneAnNiu1 startButton;
  rg_YunZhuaiChuMianBanLei2 cloudPanel;  // hidden until the cloud-dump button shows it
  rg_DorvaneZuGeKuang1 refererBox;
  rg_DorvaneZuGeKuang1 filterBox;
  rg_DorvaneAnNiu1 exclusionButton;  // its tag text holds the exclusion wildcard
  rg_DorvaneXuanZhongKuang1 overwriteCheck;
  rg_edit_box folderEdit;
  rg_label7 folderLabel;

  // The options as the run reads them, and the run. Declared after the controls, so the run's
  // workers are joined before any control goes. The run's reports become rows, captions and the
  // end message; workers' go through the controls' locked operations.
  LiveSettings<ArticleSettings> settings;
  RunView runView{startButton, resultList, showTitleTip, [] { return u"开始转存"; },
                  [] { return u"停止转存"; }};
  ArticleResaveRun run{settings, runView, &cloudPanel};

  // Start button: a run when the caption is "开始转存", otherwise a stop request.
  void RunArticleResave();
  // save 1 saves, 0 loads section "转存文章图"; write 1 (with save) also writes the file.
  void SyncArticleSettings(int save, int write);
  // Copies the controls into the run's options. UI thread.
  void CaptureSettings();

  // The shell, a seam for tests besides the panel's own (PanelSeams).
  std::function<void(const std::u16string& target)> openWithShell;

  // Event handlers (public so that tests can drive them as a click would).
  int OnArticleButtonClick(WinControl& source);
  int OnArticleButtonRightClick(WinControl& source);
  int OnArticleListCellDoubleClick(int row, int column);

  // RunningPanel (the main window's close).
  void SaveSettings() override { SyncArticleSettings(1, 0); }

 protected:
  RunFrame& PanelFrame() override { return run.Frame(); }
  const RunFrame& PanelFrame() const override { return run.Frame(); }
  rg_DorvaneAnNiu1& PanelStartButton() override { return startButton; }
  void BindChildEvents() override;
  void CreateChildren() override;
  void AfterCreateChildren() override;                     // OnArticlePanelCreated
  void ClientSizeChanged(int width, int height) override;  // LayoutArticlePanel

 private:
  // The cloud-dump button's caption when the strip is hidden.
  void ShowCloudState();

  // The folder the articles are written to: the article folder, or its "转存文章" sub-folder.
  std::u16string OutputFolder(bool onlyWhenItExists) const;

  EventBindingPtr binding_;
  bool cloudShown_ = false;
};

// The column captions and icons of the article result list ("文章标题" as the third column).
void SetArticleListColumns(rg_DorvaneChaoLieKuang& list);
