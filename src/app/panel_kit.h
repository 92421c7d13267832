// What the four panels share on the widget side: the main window's hooks into a panel, the
// helpers that place and set up controls, the result list, RunView (which shows any run's
// reports on a start button, a result list and the title tip) and the proxy box with its password
// kept in the keyring.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/core/event_binding.h"
#include "runs/proxy_secret.h"
#include "runs/run_frame.h"

class WinControl;
class rg_DorvaneAnNiu1;
class rg_DorvaneChaoLieKuang;
class rg_DorvaneZuGeKuang1;
class rg_DorvaneMFCZuJianPeiZhiLei;
class rg_edit_box;
class rg_label7;
class ProxyField;

// What a panel gives the main window so that closing the window during a run ends it cleanly:
// every run is asked to stop, the close waits until the controllers have returned, every pool is
// set to 0 workers and joined, and only then are the settings saved and the window closed.
class RunningPanel {
 public:
  virtual ~RunningPanel() = default;
  // Sets the run's stop flag (the controller notices it at its next step). UI thread.
  virtual void RequestStop() = 0;
  // True while the panel's controller is on the stack (inside its message-dispatching wait).
  virtual bool ControllerRunning() const = 0;
  // Sets every pool of the panel to 0 workers and joins them. UI thread, controllers returned.
  virtual void StopPools() = 0;
  // Saves the panel's section into the configuration without writing the file; nothing while
  // the panel has no window.
  virtual void SaveSettings() = 0;
};

// The main window's hooks of a panel whose run stands on a RunFrame, and its start button's choice
// between a run and a stop. The panel gives its frame and its start button, and saves its section.
class FrameRunningPanel : public RunningPanel {
 public:
  // The stop flag is set and the button reads "正在停止".
  void RequestStop() override;
  bool ControllerRunning() const override;
  void StopPools() override;

 protected:
  virtual RunFrame& PanelFrame() = 0;
  virtual const RunFrame& PanelFrame() const = 0;
  virtual rg_DorvaneAnNiu1& PanelStartButton() = 0;
  // The start button's click when its caption is not startCaption or a run is on: the stop is
  // asked and true comes back; false when a run may start.
  bool StopInsteadOfStart(const std::u16string& startCaption);
};

// The panels' text font.
inline constexpr char16_t kPanelFont[] = u"微软雅黑, 11, 0, 0, 0, 0, 0";

// Creates control in parent at a place and size in design units.
void CreateAt(WinControl& control, WinControl& parent, int x, int y, int width, int height, int id);
// A drop-down box's style, label, items, selected index and (when not empty) tip.
void SetUpBox(rg_DorvaneZuGeKuang1& box, const std::u16string& label, int style,
              const std::u16string& items, int index, const std::u16string& tip = u"");
// A button's picture: the program's SVG resource icon at size x size design units.
void SetUpImage(rg_DorvaneAnNiu1& button, int icon, int size);
// The same with the button's caption.
void SetUpIconButton(rg_DorvaneAnNiu1& button, int icon, int size, const std::u16string& caption);

// Binds a panel's drop-down boxes to its settings: a choice or an edit copies the controls into
// the settings record (capture), and a choice then calls chosen when one is given. With a proxy
// field, its box shows the password masked again when it loses the focus, and its label opens the
// seller's page.
void BindSettingsBoxes(const EventBindingPtr& binding,
                       std::initializer_list<rg_DorvaneZuGeKuang1*> boxes,
                       const std::function<void()>& capture,
                       const std::function<int(rg_DorvaneZuGeKuang1&)>& chosen = nullptr,
                       ProxyField* proxy = nullptr);
// Binds edit boxes whose every change copies the controls into the settings record.
void BindSettingsEdits(const EventBindingPtr& binding, std::initializer_list<rg_edit_box*> edits,
                       const std::function<void()>& capture);
// The result list fills the panel's width from its top down to the bar, which keeps its height
// at the bottom. Nothing until both have windows.
void LayoutListAboveBar(WinControl& list, WinControl& bar, int width, int height);

// The start button's caption, font size (points), green face and the start icon.
void SetUpStartButton(rg_DorvaneAnNiu1& button, const std::u16string& caption, int fontSize);
// The thread-count box: label "线程数", list-only, items "1" to "10", "30" to "1000", "10" chosen.
void SetUpThreadBox(rg_DorvaneZuGeKuang1& box);

// The save row and proxy of the keyword and whole-site panels' bottom bar, created in this order
// with ids firstId to firstId + 5: the folder button, the count box, the naming box, the thread
// box, the save folder's edit box and the proxy box.
struct CollectionBarControls {
  rg_DorvaneAnNiu1& folderButton;
  rg_DorvaneZuGeKuang1& countBox;
  rg_DorvaneZuGeKuang1& namingBox;
  rg_DorvaneZuGeKuang1& threadBox;
  rg_edit_box& saveDirectoryEdit;
  rg_DorvaneZuGeKuang1& proxyBox;
};
void CreateCollectionBar(const CollectionBarControls& c, WinControl& bar, int firstId);

// The seams a panel's windows go through (tests replace them); by default the real windows: the
// folder browser, the title tip and the modal multi-line text box (start text, prompt, title,
// result; 1 when confirmed).
struct PanelSeams {
  std::function<std::u16string(const std::u16string& title, const std::u16string& path)>
      browseForFolder;
  std::function<void(const std::u16string& text)> showTitleTip;
  std::function<int(const std::u16string&, const std::u16string&, const std::u16string&,
                    std::u16string&)>
      askText;
  PanelSeams();
};

// ---- the result list ----

// Header icons 503, 504 and headerIcon3, row icons 508, 506, 507 and the columns "存放位置"
// (firstWidth wide), secondCaption and thirdCaption. UI thread, once, when the panel's window
// was created.
void SetUpResultList(rg_DorvaneChaoLieKuang& list, const std::u16string& thirdCaption = u"图片标题",
                     const std::u16string& secondCaption = u"图片地址", int firstWidth = 450,
                     int secondWidth = 600, int thirdWidth = 600, int headerIcon3 = 505);

// Opens the address of the row's column 1 in the browser, only when it is an http or https
// address. 1 when it was handed over.
int OpenResultRowAddress(rg_DorvaneChaoLieKuang& list, int row);

// Adds a row (status, address, third cell) and brings it into view when its index is a multiple
// of the rows the view holds (never before the list is laid out). Any thread. Returns the row.
int AddResultRow(rg_DorvaneChaoLieKuang& list, const std::u16string& status, int state,
                 const std::u16string& address, const std::u16string& third);
// Sets a row's final state and status text. Any thread.
void SetResultRow(rg_DorvaneChaoLieKuang& list, int row, int state, const std::u16string& status);

// Shows a run on its panel: rows in the result list, the progress on the start button and in the
// title tip (" >> " and what it was made for, when it names one), the countdown while a stop
// drains, the start caption again and the end message when the run is over (with the failed
// lines in a box of their own when there are any).
class RunView : public RunReports {
 public:
  using TitleTip = std::function<void(const std::u16string& text)>;
  using FailedLines =
      std::function<void(const std::u16string& lines, const std::u16string& prompt)>;
  // The seams are the panel's own, read at every report (tests replace them). startCaption gives
  // the caption the button takes back at the end; stopCaption the one it offers during a run;
  // buttonText how the progress reads on the button (null: as it is).
  RunView(rg_DorvaneAnNiu1& button, rg_DorvaneChaoLieKuang& list, const TitleTip& titleTip,
          std::function<std::u16string()> startCaption, std::function<std::u16string()> stopCaption,
          std::u16string (*buttonText)(const std::u16string&) = nullptr,
          const FailedLines* failedLines = nullptr);

  void RunStarted() override;
  int RowAdded(const std::u16string& status, int state, const std::u16string& address,
               const std::u16string& third) override;
  void RowFinished(int row, int state, const std::u16string& status) override;
  void CellChanged(int row, const std::u16string& text) override;
  void ProgressChanged(const std::u16string& text, bool onButton,
                       const std::u16string& subject) override;
  void Draining(int remaining) override;
  void RunFinished(const std::u16string& message, const std::u16string& failedLines) override;

 private:
  rg_DorvaneAnNiu1& button_;
  rg_DorvaneChaoLieKuang& list_;
  const TitleTip& titleTip_;
  const std::function<std::u16string()> startCaption_;
  const std::function<std::u16string()> stopCaption_;
  std::u16string (*const buttonText_)(const std::u16string&);
  const FailedLines* failedLines_;
};

// ---- the proxy box ----

// A panel's proxy box: "address,user,password" with the password kept in the keyring under
// secretKey, never in the configuration file, and shown masked; the settings record gets the
// whole text. The box's label opens the proxy seller's page of the setting "代理购买页面" (nothing
// when it is empty). UI thread.
class ProxyField {
 public:
  ProxyField(rg_DorvaneZuGeKuang1& box, std::u16string secretKey);

  // The box's text with the password a mask stands for: what the settings record keeps.
  std::u16string Text();
  // Shows proxy with its password masked (remembering the password). Returns proxy.
  const std::u16string& ShowMasked(const std::u16string& proxy);
  // Saves (save 1) or loads the box under key in the configuration's current section: the file
  // gets the text without its password, the keyring the password; a clear-text password found in
  // the file moves to the keyring (or stays as found when the keyring refuses it). current is the
  // whole text the settings hold. Returns the whole text now shown masked.
  std::u16string Sync(rg_DorvaneMFCZuJianPeiZhiLei& config, int save, std::u16string_view key,
                      const std::u16string& current);
  // The label's click: the seller's page, when the setting names one. 1.
  static int OpenSellerPage();
  rg_DorvaneZuGeKuang1& Box() { return box_; }

 private:
  rg_DorvaneZuGeKuang1& box_;
  KeptSecret secret_;
  std::u16string password_;  // the password the masked box stands for
};
