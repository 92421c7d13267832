/*
 * Builds the text definitions of two right-click menus and wires them into two edit boxes, one
 * over the code editor and one over the rich edit box. Each box binds its right-button press
 * through its own event binding, updates which menu items are enabled, shows the menu a little off
 * the cursor and runs the chosen id through a command switch. The spark box also styles the editor
 * once its window exists. On each editor update it resizes the line-number margin and raises
 * ContentChanged and StateChanged. Popups and update handlers hold a life guard so nothing touches
 * a box that a handler destroyed.
 */
#include "controls/edit_boxes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/text_utils.h"
#include "platform/core/desktop.h"
#include "platform/dpi.h"

namespace {
// One menu item as DefinitionText writes it; level 0 is the top entry and level 1 its children.
struct MenuRow {
  int level;
  const char16_t* caption;  // empty: a separator
  const char16_t* name;
  int id;
};

// Items of the spark box's menu in display order; ids come from the header's enum, and separators
// carry id 0.
const MenuRow kSparkRows[] = {
    {0, u"顶级菜单", u"顶级菜单", kSparkMenuTop},
    {1, u"复制(&O)", u"复制", kSparkCopy},
    {1, u"粘贴(&P)", u"粘贴", kSparkPaste},
    {1, u"", u"", 0},
    {1, u"剪切(&C)", u"剪切", kSparkCut},
    {1, u"删除(&D)", u"删除", kSparkDelete},
    {1, u"撤销(&U)", u"撤销", kSparkUndo},
    {1, u"全选(&A)", u"全选", kSparkSelectAll},
    {1, u"", u"", 0},
    {1, u"复制全部", u"复制全部", kSparkCopyAll},
    {1, u"粘贴全部", u"粘贴全部", kSparkPasteAll},
};

// The super box's menu has no copy-all or paste-all items and puts undo first.
const MenuRow kSuperRows[] = {
    {0, u"顶级菜单", u"顶级菜单", kSuperMenuTop},
    {1, u"撤销(&U)", u"撤销", kSuperUndo},
    {1, u"", u"", 0},
    {1, u"剪切(&C)", u"剪切", kSuperCut},
    {1, u"复制(&O)", u"复制", kSuperCopy},
    {1, u"粘贴(&P)", u"粘贴", kSuperPaste},
    {1, u"删除(&D)", u"删除", kSuperDelete},
    {1, u"", u"", 0},
    {1, u"全选(&A)", u"全选", kSuperSelectAll},
};

// Version 1 has eleven lines an item; version 2 adds a twelfth, "-1".
template <size_t N>
std::u16string DefinitionText(const MenuRow (&rows)[N], int version) {
  // The text starts with the version number alone on its first line, then one block per row, each
  // opened by a line break.
  std::u16string text = DecimalText(version);
  for (const MenuRow& row : rows) {
    // An empty caption is the only mark of a separator; it turns the ninth line of the row's block
    // to 1.
    bool separator = row.caption[0] == 0;
    text += u"\n" + DecimalText(row.level) + u"\n" + row.caption + u"\n" + row.name + u"\n" +
            DecimalText(row.id) + u"\n\n\n0\n0\n" + (separator ? u"1" : u"0") + u"\n0\n0";
    if (version >= 2) text += u"\n-1";
  }
  return text;
}

// Where the popup of both boxes shows: a little right of and below the cursor.
int PopupAtCursor(rg_CaiChanLei& menu, WinControl& box) {
  // Focus goes to the box before the menu opens; callers take the result as the chosen command id,
  // with 0 meaning nothing was chosen.
  WindowSetFocus(box);
  ScreenPoint cursor = CursorScreenPos();
  return MenuTrackPopup(menu, box, cursor.x + 3, cursor.y + 3);
}
}  // namespace

std::u16string rg_HuoHuaBianJiKuangYouJianCaiChanLei::MenuDefinition() const {
  // Written as version 2, so every item carries the extra twelfth line.
  return DefinitionText(kSparkRows, 2);
}

std::u16string rg_ChaoJiBianJiKuangYouJianCaiChanLei::MenuDefinition() const {
  return DefinitionText(kSuperRows, 1);
}

// ---- spark edit box ----

rg_DorvaneHuoHuaBianJiKuang1::rg_DorvaneHuoHuaBianJiKuang1() { BindOwnEvents(); }

rg_DorvaneHuoHuaBianJiKuang1::rg_DorvaneHuoHuaBianJiKuang1(
    const rg_DorvaneHuoHuaBianJiKuang1& other)
    : rg_HuoHuaDaiMaBianJiKuang(other), tag(other.tag), menu(other.menu) {
  // A fresh binding for this object, so the copy's handlers call this box and not the source.
  BindOwnEvents();
}

rg_DorvaneHuoHuaBianJiKuang1& rg_DorvaneHuoHuaBianJiKuang1::operator=(
    const rg_DorvaneHuoHuaBianJiKuang1& other) {
  // SparkEditCopyFrom leaves bridge_ and the event slots alone, so this box keeps its own bound
  // handlers.
  SparkEditCopyFrom(*this, other);
  return *this;
}

rg_DorvaneHuoHuaBianJiKuang1::~rg_DorvaneHuoHuaBianJiKuang1() { SparkEditDestroy(*this); }

void rg_DorvaneHuoHuaBianJiKuang1::BindOwnEvents() {
  bridge_ = EventBinding::Create(this);
  rightDown.Bind(bridge_, [this](WinControl&, int, int, int) {
    SparkEditPopup(*this);
    return 1;  // the editor does not see the press
  });
  updateUi.Bind(bridge_, [this](rg_HuoHuaDaiMaBianJiKuang&, int flags) {
    SparkEditOnUpdate(*this, flags);
    return 0;
  });
  tag = 0;
}

void rg_DorvaneHuoHuaBianJiKuang1::WindowCreated() {
  // The base creates the editor window first; SparkEditSetup sends messages to that window, so the
  // order matters.
  rg_HuoHuaDaiMaBianJiKuang::WindowCreated();
  SparkEditSetup(*this);
}

void SparkEditCopyFrom(rg_DorvaneHuoHuaBianJiKuang1& box,
                       const rg_DorvaneHuoHuaBianJiKuang1& other) {
  if (&box == &other) return;
  // Only the editor base, tag and menu are copied; bridge_ and the event slots stay with this box.
  static_cast<rg_HuoHuaDaiMaBianJiKuang&>(box) = other;
  box.tag = other.tag;
  box.menu = other.menu;
}

void SparkEditDestroy(rg_DorvaneHuoHuaBianJiKuang1& box) {
  // A box with no bridge_ has nothing to detach; the reset at the end makes a second call do
  // nothing.
  if (!box.bridge_) return;
  // Revoking first means a late event through the bridge no longer reaches the box while its slots
  // are being unbound.
  box.bridge_->Revoke();
  box.rightDown.Unbind();
  box.updateUi.Unbind();
  box.ContentChanged.Unbind();
  box.StateChanged.Unbind();
  box.bridge_.reset();
}

void SparkEditSetup(rg_DorvaneHuoHuaBianJiKuang1& box) {
  const std::u16string face = u"微软雅黑";
  // Margin 1 becomes the line-number margin; SparkEditOnUpdate sets its width as the line count
  // changes.
  CodeEditorSend(box, SCI_SETMARGINTYPEN, 1, SC_MARGIN_NUMBER);
  CodeEditorSend(box, SCI_SETMARGINBACKN, 1, 0x808080);
  CodeEditorSend(box, SCI_SETMARGINMASKN, 1, 1);
  CodeEditorSend(box, SCI_STYLESETBACK, STYLE_LINENUMBER, 0x808080);
  CodeEditorSend(box, SCI_STYLESETFORE, STYLE_LINENUMBER, 0x00FFFF);
  CodeEditorSendText(box, SCI_STYLESETFONT, STYLE_LINENUMBER, face);
  CodeEditorSend(box, SCI_STYLESETSIZE, STYLE_LINENUMBER, 11);
  CodeEditorSendText(box, SCI_STYLESETFONT, STYLE_DEFAULT, face);
  CodeEditorSend(box, SCI_STYLESETSIZE, STYLE_DEFAULT, 11);
  CodeEditorSend(box, SCI_SETCARETLINEVISIBLE, 1);
  CodeEditorSend(box, SCI_SETCARETLINEBACK, 0xECECEC);
  CodeEditorSend(box, SCI_SETCARETLINEVISIBLEALWAYS, 1);
  CodeEditorSend(box, SCI_SETSELFORE, 1, 0xECECEC);
  CodeEditorSend(box, SCI_SETSELBACK, 1, 0xC06000);
  CodeEditorSend(box, SCI_SETSCROLLWIDTHTRACKING, 1);
  // Ctrl+S, Ctrl+Shift+S, Ctrl+N, Ctrl+Shift+N, Ctrl+F, Ctrl+H, Ctrl+G belong to the form.
  for (uintptr_t key : {0x20053, 0x30053, 0x2004E, 0x3004E, 0x20046, 0x20048, 0x20047})
    CodeEditorSend(box, SCI_CLEARCMDKEY, key);
}

int SparkMarginWidth(int lineCount, double factor) {
  int digits = 1;
  // Counts the decimal digits of lineCount, at least one, so a count of 0 or below gives 1.
  for (int n = lineCount; n >= 10; n /= 10) ++digits;
  // Each digit gets 9 scaled pixels and the padding 5, each truncated on its own: 1234 lines at
  // factor 1.5 give 4 × 13 + 7 = 59.
  return digits * static_cast<int>(9 * factor) + static_cast<int>(5 * factor);
}

void SparkEditOnUpdate(rg_DorvaneHuoHuaBianJiKuang1& box, int flags) {
  // An update that is exactly the vertical-scroll flag or exactly the horizontal-scroll flag
  // raises nothing.
  if (flags == SC_UPDATE_V_SCROLL || flags == SC_UPDATE_H_SCROLL) return;
  // A ContentChanged handler may destroy the box; the weak guard tells whether it still exists
  // before StateChanged is raised.
  std::weak_ptr<void> alive = box.LifeGuard();
  // A selection-only update skips the margin and ContentChanged and raises StateChanged alone.
  if (flags != SC_UPDATE_SELECTION) {
    int lines = static_cast<int>(CodeEditorSend(box, SCI_GETLINECOUNT));
    CodeEditorSend(box, SCI_SETMARGINWIDTHN, 1, SparkMarginWidth(lines, DpiScaleFactor()));
    box.ContentChanged.Raise(box);
    if (alive.expired()) return;
  }
  box.StateChanged.Raise(box);
}

void SparkEditUpdateMenu(rg_DorvaneHuoHuaBianJiKuang1& box) {
  // Copy, cut and delete need a non-empty selection in a box with a window; cut and delete also
  // need the editor not to be read-only.
  bool selection = CodeEditorSend(box, SCI_GETSELECTIONEMPTY) == 0 && box.HasWindow();
  bool editable = CodeEditorSend(box, SCI_GETREADONLY) == 0;
  // Undo and select-all are enabled whatever the state; paste needs clipboard text that is not
  // empty.
  MenuEnableItem(box.menu, kSparkUndo, true);
  MenuEnableItem(box.menu, kSparkCut, selection && editable);
  MenuEnableItem(box.menu, kSparkCopy, selection);
  MenuEnableItem(box.menu, kSparkPaste, !ClipboardGetText().empty());
  MenuEnableItem(box.menu, kSparkDelete, selection && editable);
  MenuEnableItem(box.menu, kSparkSelectAll, true);
}

void SparkEditPopup(rg_DorvaneHuoHuaBianJiKuang1& box) {
  SparkEditUpdateMenu(box);
  // The command runs only when an item was chosen and the box still exists after the popup
  // returns.
  std::weak_ptr<void> alive = box.LifeGuard();
  int id = PopupAtCursor(box.menu, box);
  if (id && !alive.expired()) SparkEditCommand(box, id);
}

void SparkEditCommand(rg_DorvaneHuoHuaBianJiKuang1& box, int id) {
  switch (id) {
    case kSparkUndo:
      CodeEditorSend(box, SCI_UNDO);
      break;
    case kSparkCut:
      CodeEditorSend(box, SCI_CUT);
      break;
    case kSparkCopy:
      CodeEditorSend(box, SCI_COPY);
      break;
    case kSparkPaste:
      CodeEditorSend(box, SCI_PASTE);
      break;
    case kSparkDelete:
      CodeEditorSend(box, SCI_CLEAR);
      break;
    case kSparkSelectAll:
      CodeEditorSend(box, SCI_SELECTALL);
      break;
    case kSparkCopyAll:
      // Copy-all puts the whole editor text on the clipboard, whatever the selection.
      ClipboardSetText(CodeEditorGetText(box));
      break;
    case kSparkPasteAll: {
      // A clipboard without text (or one that cannot be read) leaves the content alone; an
      // empty text still replaces it.
      if (!ClipboardHasText()) break;
      std::u16string text = ClipboardGetText();
      // Line breaks of the pasted text are converted to the editor's own end-of-line mode; any
      // other mode keeps the text as it came, and the whole content is replaced.
      switch (CodeEditorSend(box, SCI_GETEOLMODE)) {
        case SC_EOL_CRLF:
          NormalizeLineBreaks(text, u"\r\n");
          break;
        case SC_EOL_LF:
          NormalizeLineBreaks(text, u"\n");
          break;
        case SC_EOL_CR:
          NormalizeLineBreaks(text, u"\r");
          break;
        default:
          break;
      }
      CodeEditorSetText(box, text);
      break;
    }
    default:
      break;
  }
}

// ---- super edit box ----

rg_DorvaneChaoJiBianJiKuang1::rg_DorvaneChaoJiBianJiKuang1() {
  // The box's font is set through a font text: this face, size 11, all flags off and angle 0.
  WindowSetFontText(*this, u"微软雅黑, 11, 0, 0, 0, 0, 0");
  BindOwnEvents();
}

rg_DorvaneChaoJiBianJiKuang1::rg_DorvaneChaoJiBianJiKuang1(
    const rg_DorvaneChaoJiBianJiKuang1& other)
    : rg_ChaoJiBianJiKuang(other), menu(other.menu) {
  // Binds anew, so the copy's right-click handler calls this box.
  BindOwnEvents();
}

rg_DorvaneChaoJiBianJiKuang1& rg_DorvaneChaoJiBianJiKuang1::operator=(
    const rg_DorvaneChaoJiBianJiKuang1& other) {
  // On self-assignment nothing is copied; otherwise only the base and menu are copied, and this
  // box keeps its own bridge_ and handlers.
  if (this == &other) return *this;
  rg_ChaoJiBianJiKuang::operator=(other);
  menu = other.menu;
  return *this;
}

rg_DorvaneChaoJiBianJiKuang1::~rg_DorvaneChaoJiBianJiKuang1() {
  bridge_->Revoke();
  rightDown.Unbind();
}

void rg_DorvaneChaoJiBianJiKuang1::BindOwnEvents() {
  bridge_ = EventBinding::Create(this);
  // Unlike the spark box, this handler returns 0 after the popup.
  rightDown.Bind(bridge_, [this](WinControl&, int, int, int) {
    SuperEditPopup(*this);
    return 0;
  });
}

void SuperEditUpdateMenu(rg_DorvaneChaoJiBianJiKuang1& box) {
  int start = 0, end = 0;
  RichEditGetSelection(box, start, end);
  // When end comes before start the length is held at 0, so cut, copy and delete stay disabled.
  int length = std::max(0, end - start);
  bool editable = !RichEditIsReadOnly(box);
  // Undo and paste follow what the rich edit box reports, not the clipboard text as in the spark
  // box.
  MenuEnableItem(box.menu, kSuperUndo, RichEditCanUndo(box) != 0);
  MenuEnableItem(box.menu, kSuperCut, length > 0 && editable);
  MenuEnableItem(box.menu, kSuperCopy, length > 0);
  MenuEnableItem(box.menu, kSuperPaste, RichEditCanPaste(box) != 0);
  MenuEnableItem(box.menu, kSuperDelete, length > 0 && editable);
  MenuEnableItem(box.menu, kSuperSelectAll, true);  // a selection length is never -1 here
}

void SuperEditPopup(rg_DorvaneChaoJiBianJiKuang1& box) {
  SuperEditUpdateMenu(box);
  std::weak_ptr<void> alive = box.LifeGuard();
  int id = PopupAtCursor(box.menu, box);
  if (id && !alive.expired()) SuperEditCommand(box, id);
}

void SuperEditCommand(rg_DorvaneChaoJiBianJiKuang1& box, int id) {
  // Without a window every command id is ignored.
  if (!box.HasWindow()) return;
  switch (id) {
    case kSuperUndo:
      RichEditUndo(box);
      break;
    case kSuperCut:
      RichEditCut(box);
      break;
    case kSuperCopy:
      RichEditCopy(box);
      break;
    case kSuperPaste:
      RichEditPaste(box);
      break;
    case kSuperDelete:
      RichEditClear(box);
      break;
    case kSuperSelectAll:
      RichEditSetSelection(box, 0, -1);
      break;
    default:
      break;
  }
}
