/*
 * Builds and drives the parts both input boxes share: the button strip, 确定, the cancel button, the
 * prompt and a hidden measuring painter. The constructor sets captions, fonts, icons and colours
 * before any window exists; CreateUpper and CreateCancel create the parts around the form's own
 * text box at DPI-scaled design positions. BindButtons attaches one click handler that picks its
 * action by the sender, working on the form's text only through get and set. Sizes collects the
 * sizes the form's layout needs, and Place applies the result; the closing question and the focus
 * helper are shared too.
 */
#include "controls/input_box_parts.h"

#include "controls/process_globals.h"
#include "controls/text_measure.h"
#include "controls/ui_helpers.h"
#include "platform/bitmap.h"
#include "platform/core/desktop.h"
#include "platform/core/runtime.h"
#include "platform/core/ui_thread.h"
#include "platform/form_extras.h"
#include "web/page_parser.h"

namespace {
const std::u16string kButtonFont = u"微软雅黑, 16, 0, 0, 0, 0, 0";

// The icon resource becomes the button's first SVG source, drawn as a svgSize square.
void SetUpButton(rg_DorvaneAnNiu1& button, const std::u16string& caption, int icon, int svgSize) {
  ButtonSetCaption(button, caption);
  ButtonSetFont(button, kButtonFont);
  button.svgSources[0] = LoadProgramResource(icon, 10);
  button.svgWidth = svgSize;
  button.svgHeight = svgSize;
}
}  // namespace

// Each coordinate is scaled and rounded separately; the id is passed unchanged.
bool CreateScaled(WinControl& control, WinControl* parent, int left, int top, int width, int height,
                  int id) {
  return WinControlCreate(control, parent, DpiScaleRounded(left), DpiScaleRounded(top),
                          DpiScaleRounded(width), DpiScaleRounded(height), id);
}

void MoveTo(WinControl& control, const BoxRect& r) {
  WindowMove(control, r.left, r.top, r.width, r.height);
}

InputBoxCommonParts::InputBoxCommonParts() {
  SetUpButton(restore, u"恢复", 516, 32);
  SetUpButton(clear, u"清空", 517, 28);
  SetUpButton(paste, u"粘贴", 518, 28);
  SetUpButton(importContents, u"导入内容", 519, 28);
  SetUpButton(importPaths, u"导入路径", 520, 28);
  SetUpButton(ok, u"确定", 521, 28);
  SetUpButton(cancel, u"取消", 522, 28);
  WindowSetFontText(prompt, u"微软雅黑, 12, 0, 0, 0, 0, 0");
  prompt.scrollBars = false;
  prompt.border = 0;
  RichEditSetColors(prompt, 0x008000, -1);
  WindowSetFontText(measure, u"微软雅黑, 13, 0, 0, 0, 0, 0");
  WindowSetVisible(measure, false);
}

void InputBoxCommonParts::CreateUpper(WinControl& form) {
  CreateScaled(strip, &form, 10, 339, 595, 51, 101);
  // The five strip buttons are children of the strip, so their positions are relative to it; 确定,
  // the prompt and the painter are placed on the form.
  CreateScaled(restore, &strip, 0, 0, 96, 45, 102);
  CreateScaled(clear, &strip, 101, 0, 96, 45, 103);
  CreateScaled(paste, &strip, 202, 0, 96, 45, 104);
  CreateScaled(importContents, &strip, 303, 0, 136, 45, 105);
  CreateScaled(importPaths, &strip, 445, 0, 136, 45, 106);
  CreateScaled(ok, &form, 611, 339, 96, 45, 107);
  CreateScaled(prompt, &form, 5, 6, 464, 40, 108);
  CreateScaled(measure, &form, 493, 86, 136, 32, 109);
}

void InputBoxCommonParts::CreateCancel(WinControl& form) {
  CreateScaled(cancel, &form, 714, 339, 96, 45, 111);
}

void InputBoxCommonParts::BindButtons(const EventBindingPtr& binding, WinControl& form,
                                      std::function<std::u16string()> get,
                                      std::function<void(const std::u16string&)> set,
                                      const std::u16string* reference, int* confirmed,
                                      std::u16string* result) {
  // One handler serves all seven buttons; the pointers are read at click time, so 恢复 brings back
  // the reference current then.
  auto onClick = [this, &form, get, set, reference, confirmed, result](rg_DorvaneAnNiu1& sender,
                                                                       int) {
    if (&sender == &ok) {
      InputBoxConfirm(form, get(), *confirmed, *result);
    } else if (&sender == &cancel) {
      WinControlDestroyWindow(form);
    } else if (&sender == &paste) {
      set(ClipboardGetText());
    } else if (&sender == &clear) {
      set(u"");
    } else if (&sender == &restore) {
      set(*reference);
    } else {
      // Only the two import buttons reach here; importPaths selects path import, and the text
      // changes only when the dialog returns true.
      std::u16string text;
      if (RunImportDialog(&sender == &importPaths, form.Handle(), get(), text)) set(text);
    }
    return 0;
  };
  for (rg_DorvaneAnNiu1* button :
       {&restore, &clear, &paste, &importContents, &importPaths, &ok, &cancel})
    button->clicked.Bind(binding, onClick);
}

void InputBoxConfirm(WinControl& form, const std::u16string& text, int& confirmed,
                     std::u16string& result) {
  confirmed = 1;
  result = text;
  WinControlDestroyWindow(form);
}

void InputBoxCommonParts::MeasureAndFitStrip(rg_DorvaneWeiZhiLei& metrics) {
  // The width of "A", the width of "中" and the height of "中" are measured in the painter's font.
  TextExtent a = PainterMeasureText(measure, u"A");
  TextExtent ideograph = PainterMeasureText(measure, u"中");
  InputBoxSetMetrics(metrics, a.width, ideograph.width, ideograph.height);
  // The strip's width becomes the right edge of importPaths inside it, its height that button's
  // height, so it ends at its last button.
  WindowMove(strip, WindowLeft(strip), WindowTop(strip),
             WindowLeft(importPaths) + WindowClientWidth(importPaths),
             WindowClientHeight(importPaths));
}

void InputBoxCommonParts::SetInputMode(bool input) {
  WindowSetVisible(ok, input);
  WindowSetVisible(strip, input);
  ButtonSetCaption(cancel, input ? u"取消" : u"关闭");
}

InputBoxSizes InputBoxCommonParts::Sizes(int clientWidth, int clientHeight,
                                         rg_DorvaneWeiZhiLei& metrics) const {
  InputBoxSizes s;
  s.clientWidth = clientWidth;
  s.clientHeight = clientHeight;
  // The prompt's height is estimated for the client width less 12.
  s.promptHeight = EstimateWrappedTextHeight(RichEditGetText(prompt), clientWidth - 12, &metrics);
  s.stripWidth = WindowClientWidth(strip);
  s.stripHeight = WindowClientHeight(strip);
  s.okWidth = WindowClientWidth(ok);
  s.okHeight = WindowClientHeight(ok);
  s.cancelWidth = WindowClientWidth(cancel);
  s.cancelHeight = WindowClientHeight(cancel);
  return s;
}

void InputBoxCommonParts::Place(const InputBoxPlaces& p) {
  MoveTo(prompt, p.prompt);
  // The strip keeps its fitted size and only moves.
  WindowMove(strip, p.strip.left, p.strip.top, WindowClientWidth(strip), WindowClientHeight(strip));
  MoveTo(cancel, p.cancel);
  MoveTo(ok, p.ok);
}

bool AskKeepEditedText(WindowHandle owner) {
  // A box kept open would keep the ending process: the text goes as the main window's close
  // lets it go, also when the question was up and closed (Cancel) by the ending.
  if (ProcessEnding()) return false;
  // The ending is checked again after the question, because it can begin while the message box is
  // up.
  const bool keep =
      ShowMessageBox(u"内容已经修改，确认要放弃？", 12289, u"信息:", owner) == kIdCancel;
  return keep && !ProcessEnding();
}

void InputBoxTakeFocus(WinForm& form, WinControl& edit) {
  AssertUiThread();
  // The box is not modal, and a window that is not modal gets the focus on showing only where a
  // window manager gives it (none on a bare X server, none under focus-stealing prevention): Esc
  // and typing would go on to the main window. It asks once its window has been mapped, after
  // whatever the mapping itself did with the focus.
  PumpMessages();
  // Pumping may have closed the form; there is then nothing to activate.
  if (!form.HasWindow()) return;
  WindowActivate(form);
  WindowSetFocus(edit);
}
