/*
 * Builds and runs a modal form that shows or takes text in a code editor. The constructor sets the
 * form flags and the editor font and binds events; CreateChildren builds the shared upper strip,
 * the editor and the cancel part, and AfterCreateChildren sizes the strip, accepts file drops and
 * focuses the editor. ClientSizeChanged repositions everything from the client size and the text
 * metrics. SparkInputBoxShow fills prompt, title and reference text, creates the window, blocks
 * until it closes and returns confirmed; the closing handler compares the editor text with the
 * reference text.
 */
#include "controls/spark_input_box.h"

#include "controls/input_box_p.h"
#include "foundation/file_helpers.h"
#include "foundation/text_classes.h"
#include "platform/core/ui_thread.h"
#include "platform/drops.h"

namespace {
// Nonzero from SCI_GETREADONLY means the editor is read-only, which is how display-only runs are
// set up.
bool ReadOnly(rg_DorvaneHuoHuaBianJiKuang1& editor) {
  return CodeEditorSend(editor, SCI_GETREADONLY) != 0;
}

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
  // Revoking first means no bound handler is reached while children_ is being reset.
  binding_->Revoke();
  children_.reset();
}

void rg_DorvaneHuoHuaShuRuKuangLei::BindEvents() {
  Children& c = *children_;
  // The common buttons get a getter and a setter for the editor text plus pointers to the
  // reference text, confirmed and resultText, so their actions work on this box's state.
  c.common.BindButtons(
      binding_, *this, [this] { return CodeEditorGetText(children_->editor); },
      [this](const std::u16string& text) { CodeEditorSetText(children_->editor, text); },
      &referenceText_, &confirmed, &resultText);
  // The title bar, Alt+F4 and Esc ask before an edited text is given up.
  closing.Bind(binding_, [this](WinForm&) {
    Children& c = *children_;
    // A read-only editor or an unchanged text closes without a question; only an edited editable
    // text reaches the question, whose answer gives the handler's result.
    if (c.editor.HasWindow() && ReadOnly(c.editor)) return 0;
    if (CodeEditorGetText(c.editor) == referenceText_) return 0;
    return AskKeepEditedText(Handle()) ? 1 : 0;
  });
  // Ctrl+Enter, and only Ctrl with it, confirms.
  c.editor.keyDown.Bind(binding_, [this](WinControl&, int key, int modifiers) {
    if (key == 13 && modifiers == kModCtrl) {
      InputBoxConfirm(*this, CodeEditorGetText(children_->editor), confirmed, resultText);
      // Returning 1 marks the key as handled; every other key returns 0.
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
  // The strip is measured with textMetrics, the same metrics ClientSizeChanged later passes to the
  // layout.
  c.common.MeasureAndFitStrip(textMetrics);
  WindowAcceptFileDrops(c.editor, [this](const std::vector<std::u16string>& paths) {
    Children& c = *children_;
    // The dropped paths become one text that replaces the whole editor text.
    std::u16string text = DroppedPathsToText(paths, u"*.*", Handle());
    CodeEditorSetText(c.editor, text);
  });
  WindowSetFocus(c.editor);
}

void rg_DorvaneHuoHuaShuRuKuangLei::ClientSizeChanged(int width, int height) {
  WinForm::ClientSizeChanged(width, height);
  Children& c = *children_;
  // Size changes before the editor window exists are ignored.
  if (!c.editor.HasWindow()) return;
  InputBoxPlaces places = InputBoxComputeLayout(c.common.Sizes(width, height, textMetrics));
  c.common.Place(places);
  MoveTo(c.editor, places.text);
}

int SparkInputBoxShow(rg_DorvaneHuoHuaShuRuKuangLei& box, const std::u16string& startText,
                      const std::u16string& prompt, const std::u16string& title,
                      std::u16string* result) {
  AssertUiThread();
  // A box whose window already exists is already running; a second call returns 0 and leaves it
  // alone.
  if (box.HasWindow()) return 0;
  const std::u16string start = startText;  // result may be the caller's start text
  rg_DorvaneHuoHuaShuRuKuangLei::Children& c = box.Parts();
  bool input = result != nullptr;
  WinControlSetText(c.common.prompt, prompt);
  // Reset so that a 1 from an earlier run of the same box is not returned again.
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
  // If the window cannot be created, 0 is returned.
  if (!FormCreateWindow(box)) return 0;
  if (start != u"-1") CodeEditorSetText(c.editor, start);
  // Clearing undo here stops Ctrl+Z from going back past the start text.
  CodeEditorSend(c.editor, SCI_EMPTYUNDOBUFFER);
  CodeEditorSend(c.editor, SCI_SETREADONLY, input ? 0 : 1);
  InputBoxTakeFocus(box, c.editor);
  FormRunUntilClosed(box);
  // The result is written only when confirmed is 1; any other value leaves *result as it was.
  if (box.confirmed == 1 && result) *result = box.resultText;
  return box.confirmed;
}

int AskWithSparkInputBox(const std::u16string& startText, const std::u16string& prompt,
                         const std::u16string& title, std::u16string* result) {
  // A fresh box per call, destroyed when the pointer leaves scope.
  auto box = std::make_unique<rg_DorvaneHuoHuaShuRuKuangLei>();
  return SparkInputBoxShow(*box, startText, prompt, title, result);
}
