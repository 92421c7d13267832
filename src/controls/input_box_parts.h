// The children both input boxes share: the button strip with restore, clear, paste and the two
// import buttons, 确定 and 取消/关闭, the prompt above the text and the hidden measuring painter.
#pragma once

#include <functional>
#include <string>

#include "controls/button.h"
#include "controls/input_box_texts.h"
#include "platform/forms.h"
#include "platform/painter.h"
#include "platform/rich_edit.h"

class rg_DorvaneWeiZhiLei;

struct InputBoxCommonParts {
  InputBoxCommonParts();

  rg_TuPianKuang strip;
  rg_DorvaneAnNiu1 restore, clear, paste, importContents, importPaths, ok;
  rg_ChaoJiBianJiKuang prompt;  // multi-line, no scroll bars, green on the button face
  rg_painter measure;           // hidden: measures the prompt font's characters
  rg_DorvaneAnNiu1 cancel;

  // Creates the strip with its buttons, 确定, the prompt and the painter (before the text box).
  void CreateUpper(WinControl& form);
  // Creates the cancel button (after the text box).
  void CreateCancel(WinControl& form);
  // The buttons' work on the form's text, read and replaced through get and set: 确定 confirms,
  // 取消 closes (neither asks), 粘贴, 清空 and 恢复 (back to *reference) replace the text, the
  // import buttons run the import.
  void BindButtons(const EventBindingPtr& binding, WinControl& form,
                   std::function<std::u16string()> get,
                   std::function<void(const std::u16string&)> set, const std::u16string* reference,
                   int* confirmed, std::u16string* result);
  // Measures the text metrics and fits the strip around its five buttons.
  void MeasureAndFitStrip(rg_DorvaneWeiZhiLei& metrics);
  // Information mode hides 确定 and the strip and names the cancel button "关闭".
  void SetInputMode(bool input);
  // The sizes the layout needs from these parts.
  InputBoxSizes Sizes(int clientWidth, int clientHeight, rg_DorvaneWeiZhiLei& metrics) const;
  // Moves the prompt, the strip, 确定 and the cancel button to their places.
  void Place(const InputBoxPlaces& places);
};

// Creates the component at design units scaled by the DPI factor.
bool CreateScaled(WinControl& control, WinControl* parent, int left, int top, int width, int height,
                  int id);
void MoveTo(WinControl& control, const BoxRect& rect);

// 确定: confirmed = 1, the text as the result, the form's window gone without a question.
void InputBoxConfirm(WinControl& form, const std::u16string& text, int& confirmed,
                     std::u16string& result);

// The closing question of both boxes; true when the user keeps the form open. Once the process
// is ending, false without a question.
bool AskKeepEditedText(WindowHandle owner);

// Once the form's new window is up, makes it the active window with the keyboard focus in edit,
// as the modal forms have it. UI thread.
void InputBoxTakeFocus(WinForm& form, WinControl& edit);
