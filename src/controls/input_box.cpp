/*
 * Implements the single process-wide multi-line input form: InputBoxShow fills the prompt, text,
 * title, mode and optional command row, creates the window, gives it focus and runs until it
 * closes, returning confirmed. The constructor sets child appearance and binds every handler once
 * through binding_; the shared buttons write confirmed and resultText through pointers, and the
 * command buttons edit the combo list and persist it. The user's commands sit above a "[-]"
 * separator item and are stored as CR LF text under "自定义" in commandSection. Reports arriving
 * while a run is open queue in waitingReports_ and are shown one by one through a posted callback
 * after each run ends.
 */
#include "controls/input_box.h"

#include <QCoreApplication>
#include <QTimer>

#include "controls/input_box_p.h"
#include "foundation/config_items.h"
#include "foundation/file_helpers.h"
#include "platform/core/desktop.h"
#include "platform/core/ui_thread.h"
#include "platform/drops.h"

namespace {
// Null when the global object is missing or of another type; reads then give an empty text and
// writes do nothing.
rg_DorvanePeiZhiLei* Config() { return dynamic_cast<rg_DorvanePeiZhiLei*>(GlobalConfigObject()); }

// The command row names its section on every read and write and leaves the configuration's
// current section as it found it, so that other users of the configuration are not moved.
std::u16string ReadCommands(const std::u16string& section) {
  rg_DorvanePeiZhiLei* config = Config();
  if (!config) return {};
  std::u16string saved = config->currentSection;
  config->currentSection = section;
  std::u16string text;
  ConfigGetText(*config, text, u"自定义", u"");
  config->currentSection = saved;
  return text;
}

void WriteCommands(const std::u16string& section, const std::u16string& text) {
  rg_DorvanePeiZhiLei* config = Config();
  if (!config) return;
  std::u16string saved = config->currentSection;
  config->currentSection = section;
  ConfigSetText(*config, u"自定义", text);
  config->currentSection = saved;
}

// Marks the end of the user's commands in the list; show and add both insert it at the end (-1).
const std::u16string kSeparatorItem = u"[-]";
}  // namespace

// Only properties are set here, before any window exists; BindEvents comes last, once children_
// and binding_ are built.
rg_DorvaneShuRuKuangLei::rg_DorvaneShuRuKuangLei()
    : children_(std::make_unique<Children>()), binding_(EventBinding::Create(this)) {
  systemMenu = true;
  borderStyle = 1;
  alwaysOnTop = true;
  escCloses = true;
  Children& c = *children_;
  c.text.border = 2;
  c.text.plainText = true;
  c.text.wordWrap = true;
  ButtonSetCaption(c.add, u"添加");
  ButtonSetCaption(c.remove, u"删除");
  ButtonSetCaption(c.modify, u"修改");
  for (rg_DorvaneAnNiu1* button : {&c.add, &c.remove, &c.modify})
    ButtonDeriveColours(*button, 0x004488);
  ComboSetIcon(c.commands, 523, 0);
  ComboSetIcon(c.commands, 524, 1);
  BindEvents();
}

// The binding is revoked before the children go, so no handler that reaches children_ stays bound
// to a freed set.
rg_DorvaneShuRuKuangLei::~rg_DorvaneShuRuKuangLei() {
  binding_->Revoke();
  children_.reset();
}

rg_DorvaneShuRuKuangLei& GlobalInputBox() {
  AssertUiThread();
  // Lives to the end of the process: a run may still be under way while statics go.
  static auto* box = new rg_DorvaneShuRuKuangLei;
  return *box;
}

std::u16string InputBoxText(const rg_DorvaneShuRuKuangLei& box) {
  return RichEditGetText(box.Parts().text);
}

bool InputBoxIsReadOnly(const rg_DorvaneShuRuKuangLei& box) {
  return RichEditIsReadOnly(box.Parts().text);
}

void InputBoxNotice(rg_DorvaneShuRuKuangLei& box, const std::u16string& text) {
  ShowMessageBox(text, kMbIconInformation, u"信息:", box.Handle());
}

namespace {
// The index of the first "[-]" item; the user's commands lie above it.
int UserCommandCount(const rg_DorvaneZuGeKuang1& list) { return ComboFindSeparatorItem(list); }

// With the separator at 3, only indices 0 to 2 count; with no separator (-1), no index does.
bool IsUserCommand(const rg_DorvaneZuGeKuang1& list, int index) {
  int separator = UserCommandCount(list);
  return index >= 0 && separator >= 0 && index < separator;
}
}  // namespace

// Items 0 to separator-1 are joined with CR LF after their prefix is stripped; with no separator
// the count is -1, the loop does not run and an empty text is kept and written.
void InputBoxSaveCommands(rg_DorvaneShuRuKuangLei& box) {
  rg_DorvaneZuGeKuang1& list = box.Parts().commands;
  std::u16string text;
  int count = UserCommandCount(list);
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += u"\r\n";
    text += StripCommandPrefix(ComboGetItemText(list, i), 1);
  }
  box.customCommandText = text;
  WriteCommands(box.commandSection, text);
}

// The shared buttons read and replace the text box through these lambdas, and write
// referenceText_, confirmed and resultText through pointers at click time.
void rg_DorvaneShuRuKuangLei::BindEvents() {
  Children& c = *children_;
  c.common.BindButtons(
      binding_, *this, [this] { return RichEditGetText(children_->text); },
      [this](const std::u16string& text) { WinControlSetText(children_->text, text); },
      &referenceText_, &confirmed, &resultText);
  for (rg_DorvaneAnNiu1* button : {&c.add, &c.remove, &c.modify}) {
    button->clicked.Bind(binding_, [this](rg_DorvaneAnNiu1& sender, int) {
      Children& c = *children_;
      rg_DorvaneZuGeKuang1& list = c.commands;
      if (&sender == &c.add) {
        std::vector<std::u16string> lines = CommandLines(RichEditGetText(c.text));
        if (lines.empty()) {
          InputBoxNotice(*this, u"指令为空，不能添加！");
          return 0;
        }
        // The separator goes in first if missing, so the commands inserted at the top end up above
        // it.
        if (ComboFindSeparatorItem(list) == -1) ComboInsertItem(list, kSeparatorItem, -1, u"");
        // Inserting in reverse at the top keeps the text's order: lines a, b, c go in as c, b, a
        // and read a, b, c.
        for (auto line = lines.rbegin(); line != lines.rend(); ++line)
          ComboInsertItem(list, CommandDisplayText(*line), 1, u"");
        InputBoxSaveCommands(*this);
        // The flag makes the itemChosen handler skip this selection, which would otherwise
        // overwrite the text; it is cleared again in case no event came.
        suppressChosen_ = 1;
        ComboSelectIndex(list, 0);
        suppressChosen_ = 0;
      } else if (&sender == &c.modify) {
        int index = ComboGetIndex(list);
        if (!IsUserCommand(list, index)) {
          InputBoxNotice(*this, u"请先选择一个你自己的添加的指令才能修改！");
          return 0;
        }
        // Only the first line of the text replaces the chosen command; further lines are ignored.
        std::vector<std::u16string> lines = CommandLines(RichEditGetText(c.text));
        if (lines.empty()) {
          InputBoxNotice(*this, u"指令为空，不能修改！");
          return 0;
        }
        // The list inserts at the top only: the user's commands are put back in order with the
        // changed one in its place.
        int count = UserCommandCount(list);
        std::vector<std::u16string> texts;
        // index is below count (checked above), so texts[index] is in range.
        for (int i = 0; i < count; ++i) texts.push_back(ComboGetItemText(list, i));
        texts[static_cast<size_t>(index)] =
            ModifiedCommandText(texts[static_cast<size_t>(index)], lines[0]);
        // Example with count 3 and index 1: [a, b, c] becomes [a, b', c], the three top items are
        // deleted, and c, b', a are inserted at the top, giving a, b', c above the separator.
        for (int i = 0; i < count; ++i) ComboDeleteItem(list, 0);
        for (auto text = texts.rbegin(); text != texts.rend(); ++text)
          ComboInsertItem(list, *text, 1, u"");
        suppressChosen_ = 1;
        ComboSelectIndex(list, index);
        suppressChosen_ = 0;
        ComboRedraw(list);
        InputBoxSaveCommands(*this);
      } else {
        int index = ComboGetIndex(list);
        if (!IsUserCommand(list, index)) {
          InputBoxNotice(*this, u"请先选择一个你自己的添加的指令才能删除！");
          return 0;
        }
        // Saving after the delete stores the list without the removed item.
        ComboDeleteItem(list, index);
        InputBoxSaveCommands(*this);
        // The separator is looked up again because the delete moved it up by one; once no user
        // command is left it is removed too.
        int separator = ComboFindSeparatorItem(list);
        if (customCommandText.empty() && separator != -1) ComboDeleteItem(list, separator);
      }
      return 0;
    });
  }
  // The title bar, Alt+F4 and Esc ask before an edited text is given up.
  closing.Bind(binding_, [this](WinForm&) {
    Children& c = *children_;
    // Read-only or unchanged text closes with no question.
    if (RichEditIsReadOnly(c.text) || RichEditGetText(c.text) == referenceText_) return 0;
    return AskKeepEditedText(Handle()) ? 1 : 0;
  });
  c.commands.itemChosen.Bind(binding_, [this](rg_DorvaneZuGeKuang1& list) {
    // Clears the flag set by add or modify and leaves the text as it is.
    if (suppressChosen_) {
      suppressChosen_ = 0;
      return 0;
    }
    Children& c = *children_;
    // The prefix argument here is 0, not the 1 used when saving.
    std::u16string command = StripCommandPrefix(ComboGetText(list), 0);
    if (insertMode == 1)
      WinControlSetText(c.text, RichEditGetText(c.text) + u"\r\n" + command);
    else if (insertMode == 2)
      RichEditReplaceSelection(c.text, command);
    else
      WinControlSetText(c.text, command);
    WindowSetFocus(c.text);
    return 0;
  });
}

// Positions are design units, scaled by CreateScaled; the common upper parts come before the text
// box and the cancel button after it.
void rg_DorvaneShuRuKuangLei::CreateChildren() {
  Children& c = *children_;
  c.common.CreateUpper(*this);
  CreateScaled(c.text, this, 5, 62, 480, 184, 110);
  c.common.CreateCancel(*this);
  CreateScaled(c.commands, this, 542, 51, 114, 30, 112);
  CreateScaled(c.add, this, 663, 51, 70, 30, 113);
  CreateScaled(c.remove, this, 817, 51, 70, 30, 114);
  CreateScaled(c.modify, this, 740, 51, 70, 30, 115);
}

void rg_DorvaneShuRuKuangLei::AfterCreateChildren() {
  Children& c = *children_;
  // Metrics are measured once the painter has a window; the layout reads them on each resize.
  c.common.MeasureAndFitStrip(textMetrics);
  WindowAcceptFileDrops(c.text, [this](const std::vector<std::u16string>& paths) {
    // Dropped paths become text through the "*.*" filter and replace the whole text.
    std::u16string text = DroppedPathsToText(paths, u"*.*", Handle());
    WinControlSetText(children_->text, text);
  });
  WindowSetFocus(c.text);
}

void rg_DorvaneShuRuKuangLei::ClientSizeChanged(int width, int height) {
  WinForm::ClientSizeChanged(width, height);
  Children& c = *children_;
  // Size changes can arrive before the children are created; the layout waits for the text box.
  if (!c.text.HasWindow()) return;
  InputBoxSizes sizes = c.common.Sizes(width, height, textMetrics);
  sizes.listVisible = WindowIsVisible(c.commands);
  sizes.listHeight = WindowClientHeight(c.commands);
  sizes.addWidth = WindowClientWidth(c.add);
  sizes.addHeight = WindowClientHeight(c.add);
  sizes.modifyWidth = WindowClientWidth(c.modify);
  sizes.modifyHeight = WindowClientHeight(c.modify);
  sizes.deleteWidth = WindowClientWidth(c.remove);
  sizes.deleteHeight = WindowClientHeight(c.remove);
  InputBoxPlaces places = InputBoxComputeLayout(sizes);
  c.common.Place(places);
  // A hidden command row keeps its old place; only the text box and the common parts move.
  if (sizes.listVisible) {
    MoveTo(c.commands, places.list);
    MoveTo(c.add, places.add);
    MoveTo(c.modify, places.modify);
    MoveTo(c.remove, places.remove);
  }
  MoveTo(c.text, places.text);
}

// The waiting reports' queue, kept in the box.
struct InputBoxReports {
  // Posts the show of the oldest waiting report, unless one is posted already. It runs from the
  // UI thread's loop once the run that ends now has returned to its caller.
  static void PostNext(rg_DorvaneShuRuKuangLei& box) {
    // reportPosted_ keeps at most one pending post, so repeated calls do not show two reports at
    // once.
    if (box.waitingReports_.empty() || box.reportPosted_) return;
    auto* app = QCoreApplication::instance();
    if (!app) return;
    box.reportPosted_ = true;
    // A zero-delay single shot on the application object runs from the event loop; the guard skips
    // it once the box is gone.
    QTimer::singleShot(0, app, [&box, guard = box.LifeGuard()] {
      if (guard.expired()) return;
      box.reportPosted_ = false;
      // A run opened in between keeps the report waiting: its end posts again.
      if (box.HasWindow() || box.waitingReports_.empty()) return;
      // The report leaves the queue before its run starts, so that run's end posts the next one.
      rg_DorvaneShuRuKuangLei::WaitingReport next = std::move(box.waitingReports_.front());
      box.waitingReports_.pop_front();
      InputBoxShow(box, next.text, next.prompt, next.title);
    });
  }
  static void Add(rg_DorvaneShuRuKuangLei& box, const std::u16string& text,
                  const std::u16string& prompt, const std::u16string& title) {
    box.waitingReports_.push_back({text, prompt, title});
  }
  static bool Waiting(const rg_DorvaneShuRuKuangLei& box) { return !box.waitingReports_.empty(); }
  static size_t Count(const rg_DorvaneShuRuKuangLei& box) { return box.waitingReports_.size(); }
  static void Drop(rg_DorvaneShuRuKuangLei& box) { box.waitingReports_.clear(); }
};

void InputBoxShowReport(rg_DorvaneShuRuKuangLei& box, const std::u16string& text,
                        const std::u16string& prompt, const std::u16string& title) {
  AssertUiThread();
  // Reports show in the order the runs ended: behind those that wait already.
  if (!box.HasWindow() && !InputBoxReports::Waiting(box)) {
    InputBoxShow(box, text, prompt, title);
    return;
  }
  InputBoxReports::Add(box, text, prompt, title);
  // While the box is open nothing is posted: the end of the current run posts through PostNext.
  if (!box.HasWindow()) InputBoxReports::PostNext(box);
}

size_t InputBoxWaitingReports(const rg_DorvaneShuRuKuangLei& box) {
  return InputBoxReports::Count(box);
}

void InputBoxCloseWithoutAsking(rg_DorvaneShuRuKuangLei& box) {
  AssertUiThread();
  // The queue is emptied before the window goes, so the ending run's PostNext finds nothing to
  // show.
  InputBoxReports::Drop(box);
  WinControlDestroyWindow(box);
}

int InputBoxShow(rg_DorvaneShuRuKuangLei& box, const std::u16string& startText,
                 const std::u16string& prompt, const std::u16string& title, std::u16string* result,
                 const std::u16string& presetList, const std::u16string& listLabel,
                 const std::u16string& commandSection) {
  AssertUiThread();
  // A call made from inside a running box's loop returns 0 at once.
  if (box.HasWindow()) return 0;
  const std::u16string start = startText;  // result may be the caller's start text
  rg_DorvaneShuRuKuangLei::Children& c = box.Parts();
  bool input = result != nullptr;
  WinControlSetText(c.common.prompt, prompt);
  // Reset so that any close other than 确定 returns 0.
  box.confirmed = 0;
  if (start != u"-1") WinControlSetText(c.text, start);
  // With "-1" the box keeps its text, and that is what 恢复 brings back.
  box.referenceText_ = input ? RichEditGetText(c.text) : std::u16string();
  WinControlSetText(box, title);
  if (title.empty()) WinControlSetText(box, input ? u"输入：" : u"信息：");
  WindowSetVisible(c.common.importContents, false);
  WindowSetVisible(c.common.importPaths, false);
  c.common.SetInputMode(input);
  RichEditSetColors(c.text, 0, input ? 0xFFFFFF : 0xECECEC);
  RichEditSetReadOnly(c.text, !input);
  WindowSetVisible(box, true);
  rg_DorvaneZuGeKuang1& list = c.commands;
  // With no preset list the row is hidden and its items cleared.
  if (presetList.empty()) {
    list.numbering = 0;
    ComboRedraw(list);
    ComboSetItems(list, u"");
    for (WinControl* part :
         {static_cast<WinControl*>(&list), static_cast<WinControl*>(&c.add),
          static_cast<WinControl*>(&c.modify), static_cast<WinControl*>(&c.remove)})
      WindowSetVisible(*part, false);
  } else {
    list.numbering = 1;
    ComboRedraw(list);
    ComboSetItems(list, presetList);
    // The section is kept so later add, modify and delete save into it.
    if (!commandSection.empty()) {
      box.commandSection = commandSection;
      box.customCommandText = ReadCommands(commandSection);
      std::vector<std::u16string> lines = CommandLines(box.customCommandText);
      // The separator is inserted only for a non-empty stored text; add inserts it later if
      // needed.
      if (!box.customCommandText.empty()) {
        ComboInsertItem(list, kSeparatorItem, -1, u"");
        for (auto line = lines.rbegin(); line != lines.rend(); ++line)
          ComboInsertItem(list, CommandDisplayText(*line), 1, u"");
      }
    }
    // No item is current, so opening the list and choosing fires itemChosen.
    ComboSelectIndex(list, -1);
    if (!listLabel.empty()) ComboSetLabel(list, listLabel);
    box.insertMode = 0;
    for (WinControl* part :
         {static_cast<WinControl*>(&list), static_cast<WinControl*>(&c.add),
          static_cast<WinControl*>(&c.modify), static_cast<WinControl*>(&c.remove)})
      WindowSetVisible(*part, true);
  }
  // A failed window creation returns 0 without a run.
  if (!FormCreateWindow(box)) return 0;
  InputBoxTakeFocus(box, c.text);
  FormRunUntilClosed(box);
  // A report that came while the box was open shows now that it is free.
  InputBoxReports::PostNext(box);
  // result is written only after 确定, so otherwise the caller's string is left as it was.
  if (box.confirmed == 1 && result) *result = box.resultText;
  return box.confirmed;
}
