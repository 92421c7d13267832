// The multi-line input box: one form for the whole process with which the panels let the user
// edit a long text (one item a line) or show a long read-only text. A run fills the form, shows it
// and returns when the user closed it; the rest of the interface stays usable meanwhile.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "controls/input_box_texts.h"
#include "platform/forms.h"
#include "web/page_parser.h"

// The modal input box.
class rg_DorvaneShuRuKuangLei : public WinForm {
 public:
  rg_DorvaneShuRuKuangLei();
  ~rg_DorvaneShuRuKuangLei() override;
  rg_DorvaneShuRuKuangLei(const rg_DorvaneShuRuKuangLei&) = delete;
  rg_DorvaneShuRuKuangLei& operator=(const rg_DorvaneShuRuKuangLei&) = delete;

  int DesignWidth() const override { return 884; }
  int DesignHeight() const override { return 610; }

  // How a command chosen in the command list enters the text: 0 replaces the whole text, 1
  // appends a line, 2 replaces the selection. Every run that shows the command row sets 0.
  int insertMode = 0;
  std::u16string customCommandText;  // the user's commands, CR LF between them, as stored
  std::u16string commandSection;     // the configuration section of the user's commands
  std::u16string resultText;         // the text when 确定 was pressed
  int confirmed = 0;                 // 1 after 确定: the result of the run
  rg_DorvaneWeiZhiLei textMetrics;   // character width and line height of the prompt's font

  struct Children;
  Children& Parts() const { return *children_; }

 protected:
  void CreateChildren() override;
  void AfterCreateChildren() override;
  void ClientSizeChanged(int width, int height) override;

 private:
  friend int InputBoxShow(rg_DorvaneShuRuKuangLei&, const std::u16string&, const std::u16string&,
                          const std::u16string&, std::u16string*, const std::u16string&,
                          const std::u16string&, const std::u16string&);
  friend struct InputBoxReports;
  void BindEvents();
  std::unique_ptr<Children> children_;
  EventBindingPtr binding_;
  int suppressChosen_ = 0;  // 1 while the form itself makes a list item current
  std::u16string referenceText_;
  // Reports that came while the box was open, oldest first, and whether a show of the next one is
  // posted.
  struct WaitingReport {
    std::u16string text, prompt, title;
  };
  std::deque<WaitingReport> waitingReports_;
  bool reportPosted_ = false;
};

// The one instance of the process (built on first use, UI thread).
rg_DorvaneShuRuKuangLei& GlobalInputBox();

// Runs the box. startText "-1" keeps the box's text as it is; without result the box shows the
// text read-only (information mode), with it the user may edit and result receives the text
// after 确定 (result may be startText itself). An empty title gives "信息：" or "输入：". A
// non-empty presetList (drop-down item text) shows the command row with listLabel as its label
// and the user's own commands kept under "自定义" in commandSection. Returns 1 after 确定, 0
// otherwise, and 0 at once while a run is under way.
int InputBoxShow(rg_DorvaneShuRuKuangLei& box, const std::u16string& startText,
                 const std::u16string& prompt, const std::u16string& title,
                 std::u16string* result = nullptr, const std::u16string& presetList = {},
                 const std::u16string& listLabel = {}, const std::u16string& commandSection = {});
// The same on the one instance.
inline int InputBoxShow(const std::u16string& startText, const std::u16string& prompt,
                        const std::u16string& title, std::u16string* result = nullptr,
                        const std::u16string& presetList = {}, const std::u16string& listLabel = {},
                        const std::u16string& commandSection = {}) {
  return InputBoxShow(GlobalInputBox(), startText, prompt, title, result, presetList, listLabel,
                      commandSection);
}
// Shows a read-only report (a run's end) in information mode: at once while the box is free, else
// once it is free, after the reports that came before it. No report is dropped while the box is
// busy: the user's own runs of the box still return 0 at once then, a report waits instead.
void InputBoxShowReport(rg_DorvaneShuRuKuangLei& box, const std::u16string& text,
                        const std::u16string& prompt, const std::u16string& title);
// The same on the one instance.
inline void InputBoxShowReport(const std::u16string& text, const std::u16string& prompt,
                               const std::u16string& title) {
  InputBoxShowReport(GlobalInputBox(), text, prompt, title);
}
// How many reports wait for the box to be free.
size_t InputBoxWaitingReports(const rg_DorvaneShuRuKuangLei& box);
// Ends a run from outside without the closing question (the main window when it closes); the run
// returns 0. The program is ending: the reports that still wait are dropped.
void InputBoxCloseWithoutAsking(rg_DorvaneShuRuKuangLei& box);

// The text the box shows now (CR LF line ends) and whether the user may edit it.
std::u16string InputBoxText(const rg_DorvaneShuRuKuangLei& box);
bool InputBoxIsReadOnly(const rg_DorvaneShuRuKuangLei& box);

// A message box owned by the form: the text, caption "信息:", information icon.
void InputBoxNotice(rg_DorvaneShuRuKuangLei& box, const std::u16string& text);
// Stores the user's commands (the items above the list's "[-]") under "自定义" in the command
// section.
void InputBoxSaveCommands(rg_DorvaneShuRuKuangLei& box);
