// The folder-browse window: a modal form with the directory tree, a prompt, a path edit box with a
// paste button, and the buttons 确定, 取消 and 新建. BrowseForFolder is what the panels call.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "controls/button.h"
#include "platform/basic_controls.h"
#include "platform/forms.h"
#include "views/directory_tree.h"

// The folder browser window.
class rg_DorvaneLiuLanWenJianGaLei : public WinForm {
 public:
  rg_DorvaneLiuLanWenJianGaLei();
  ~rg_DorvaneLiuLanWenJianGaLei() override;
  rg_DorvaneLiuLanWenJianGaLei(const rg_DorvaneLiuLanWenJianGaLei&) = delete;
  rg_DorvaneLiuLanWenJianGaLei& operator=(const rg_DorvaneLiuLanWenJianGaLei&) = delete;

  int DesignWidth() const override { return 562; }
  int DesignHeight() const override { return 606; }

  rg_DorvaneMuLuShuKuang1 directoryTree;  // 101
  rg_label7 promptLabel;                  // 102
  rg_DorvaneAnNiu1 okButton;              // 103 确定
  rg_DorvaneAnNiu1 cancelButton;          // 104 取消
  rg_DorvaneAnNiu1 newFolderButton;       // 105 新建
  rg_DorvaneAnNiu1 pasteButton;           // 106
  rg_edit_box pathEdit;                   // 107

  std::u16string defaultPath;  // selected when the window is shown, then emptied
  std::u16string result;       // set only by 确定
  int promptFontSize = 0;      // not 0: the prompt's font size at show time

  // Called while the window runs, once it is shown (tests drive the window from here).
  std::function<void(rg_DorvaneLiuLanWenJianGaLei&)> onRunning;

 protected:
  void BindChildEvents() override;
  void CreateChildren() override;
  void AfterCreateChildren() override;
  void ShownChanged(bool shown) override;

 private:
  EventBindingPtr binding_;
};

enum class BrowseButton { kPaste, kOk, kNewFolder, kCancel };

// What each button does (the button's click runs it).
void BrowseWindowOnButton(rg_DorvaneLiuLanWenJianGaLei& window, BrowseButton button);
// Shows the window modally with the prompt and the default folder; the result of 确定 (empty when
// cancelled, closed, or the typed path is no existing folder).
std::u16string BrowseWindowRun(rg_DorvaneLiuLanWenJianGaLei& window, const std::u16string& prompt,
                               const std::u16string& defaultPath);

// Lets the user pick a folder and returns its path (ending with "/"), or the default path when
// nothing was chosen, the window was cancelled or closed. UI thread only.
std::u16string BrowseForFolder(const std::u16string& title, const std::u16string& defaultPath,
                               int ignored = 0);
// Replaces the window run (tests of callers): gets the title and default path, gives the result.
void SetBrowseForFolderHandler(
    std::function<std::u16string(const std::u16string& title, const std::u16string& defaultPath)>
        handler);
// Called with each window BrowseForFolder shows, once it is shown (tests); empty to remove.
void SetBrowseWindowRunningHook(std::function<void(rg_DorvaneLiuLanWenJianGaLei&)> hook);
