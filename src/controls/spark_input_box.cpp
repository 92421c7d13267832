#include "controls/spark_input_box.h"

#include "controls/input_box_p.h"
#include "foundation/file_helpers.h"
#include "foundation/text_classes.h"
#include "platform/desktop.h"
#include "platform/drops.h"

namespace {
bool ReadOnly(rg_DorvaneHuoHuaBianJiKuang1& editor) {
  return CodeEditorSend(editor, SCI_GETREADONLY) != 0;
}

// Closes without the closing question.
void CloseNow(rg_DorvaneHuoHuaShuRuKuangLei& box) { WinControlDestroyWindow(box); }
}  // namespace

rg_DorvaneHuoHuaShuRuKuangLei::rg_DorvaneHuoHuaShuRuKuangLei()
    : children_(std::make_unique<Children>()), binding_(EventBinding::Create(this)) {
  systemMenu = true;
  borderStyle = 1;
  alwaysOnTop = true;
  escCloses = true;
  Children& c = *children_;
  WindowSetFontText(c.editor, u"微软雅黑, 11, 0, 0, 0, 0, 0");
  c.editor.staticEdge = true;
  BindEvents();
}

rg_DorvaneHuoHuaShuRuKuangLei::~rg_DorvaneHuoHuaShuRuKuangLei() {
  binding_->Revoke();
  children_.reset();
}

void rg_DorvaneHuoHuaShuRuKuangLei::BindEvents() {
  Children& c = *children_;
  c.common.BindClicks(binding_, [this](rg_DorvaneAnNiu1& sender) {
    Children& c = *children_;
    if (&sender == &c.common.ok) {
      confirmed = 1;
      resultText = CodeEditorGetText(c.editor);
      CloseNow(*this);
    } else if (&sender == &c.common.cancel) {
      CloseNow(*this);
    } else if (&sender == &c.common.paste) {
      CodeEditorSetText(c.editor, ClipboardGetText());
    } else if (&sender == &c.common.clear) {
      CodeEditorSetText(c.editor, u"");
    } else if (&sender == &c.common.restore) {
      CodeEditorSetText(c.editor, referenceText_);
    } else if (&sender == &c.common.importPaths || &sender == &c.common.importContents) {
      std::u16string text;
      if (RunImportDialog(&sender == &c.common.importPaths, Handle(), CodeEditorGetText(c.editor),
                          text))
        CodeEditorSetText(c.editor, text);
    }
  });
  // The title bar, Alt+F4 and Esc ask before an edited text is given up.
  closing.Bind(binding_, [this](WinForm&) {
    Children& c = *children_;
    if (c.editor.HasWindow() && ReadOnly(c.editor)) return 0;
    if (CodeEditorGetText(c.editor) == referenceText_) return 0;
    return AskKeepEditedText(Handle()) ? 1 : 0;
  });
  // Ctrl+Enter, and only Ctrl with it, confirms.
  c.editor.keyDown.Bind(binding_, [this](WinControl&, int key, int modifiers) {
    if (key == 13 && modifiers == kModCtrl) {
      Children& c = *children_;
      confirmed = 1;
      resultText = CodeEditorGetText(c.editor);
      CloseNow(*this);
      return 1;
    }
    return 0;
  });
}

void rg_DorvaneHuoHuaShuRuKuangLei::CreateChildren() {
  Children& c = *children_;
  c.common.CreateUpper(*this);
  CreateScaled(c.editor, this, 5, 62, 480, 184, 110);
  c.common.CreateCancel(*this);
}

void rg_DorvaneHuoHuaShuRuKuangLei::AfterCreateChildren() {
  Children& c = *children_;
  c.common.MeasureAndFitStrip(textMetrics);
  FormCloseOnEscape(*this);
  WindowAcceptFileDrops(c.editor, [this](const std::vector<std::u16string>& paths) {
    Children& c = *children_;
    std::u16string text = DroppedPathsToText(paths, u"*.*", Handle());
    CodeEditorSetText(c.editor, text);
  });
  WindowSetFocus(c.editor);
}

void rg_DorvaneHuoHuaShuRuKuangLei::ClientSizeChanged(int width, int height) {
  WinForm::ClientSizeChanged(width, height);
  Children& c = *children_;
  if (!c.editor.HasWindow()) return;
  InputBoxPlaces places = InputBoxComputeLayout(c.common.Sizes(width, height, textMetrics));
  c.common.Place(places);
  MoveTo(c.editor, places.text);
}


int SparkInputBoxShow(rg_DorvaneHuoHuaShuRuKuangLei& box, const std::u16string& startText,
                      const std::u16string& prompt, const std::u16string& title,
                      std::u16string* result) {
  if (box.HasWindow()) return 0;
  const std::u16string start = startText;  // result may be the caller's start text
  rg_DorvaneHuoHuaShuRuKuangLei::Children& c = box.Parts();
  bool input = result != nullptr;
  WinControlSetText(c.common.prompt, prompt);
  box.confirmed = 0;
  // With "-1" the editor starts with what it holds, and that is what 恢复 brings back.
  if (!input)
    box.referenceText_.clear();
  else
    box.referenceText_ = start == u"-1" ? CodeEditorGetText(c.editor) : start;
  WinControlSetText(box, title);
  if (title.empty()) WinControlSetText(box, input ? u"输入：" : u"信息：");
  WindowSetVisible(c.common.importContents, false);
  WindowSetVisible(c.common.importPaths, true);
  c.common.SetInputMode(input);
  WindowSetVisible(box, true);
  if (!FormCreateWindow(box)) return 0;
  if (start != u"-1") CodeEditorSetText(c.editor, start);
  CodeEditorSend(c.editor, SCI_EMPTYUNDOBUFFER);
  CodeEditorSend(c.editor, SCI_SETREADONLY, input ? 0 : 1);
  FormRunOwnLoop(box, 1);
  if (box.confirmed == 1 && result) *result = box.resultText;
  return box.confirmed;
}

int AskWithSparkInputBox(const std::u16string& startText, const std::u16string& prompt,
                         const std::u16string& title, std::u16string* result) {
  auto box = std::make_unique<rg_DorvaneHuoHuaShuRuKuangLei>();
  return SparkInputBoxShow(*box, startText, prompt, title, result);
}
