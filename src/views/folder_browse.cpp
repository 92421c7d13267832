/*
 * Runs a modal folder picker. BrowseForFolder either passes the title and default path to a
 * replacement handler or builds a window, shows it modally through BrowseWindowRun, and falls back
 * to the default path when the answer is empty. The constructor sets captions, fonts and icons,
 * CreateChildren places the children at DPI-scaled design positions, and BindChildEvents routes
 * tree and button events. The path edit box is where the answer comes from: a tree choice and the
 * paste button write to it, and only 确定 turns its text into result. A mutex guards the handler and
 * the hook, and both are copied out before use.
 */
#include "views/folder_browse.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <mutex>

#include "controls/file_drop.h"
#include "controls/ui_helpers.h"
#include "foundation/file_helpers.h"
#include "foundation/url_parts.h"
#include "platform/bitmap.h"
#include "platform/core/desktop.h"
#include "platform/dpi.h"
#include "platform/core/ui_thread.h"

namespace {

const std::u16string kButtonFont = u"微软雅黑, 15, 0, 0, 0, 0, 0";
const std::u16string kPathTip = u"可以直接粘贴文件夹地址，再点击确定";

// Each button gets a square icon of size pixels in svgSources[0], loaded from the program resource
// with the given number.
void SetUpButton(rg_DorvaneAnNiu1& button, const std::u16string& caption,
                 const std::u16string& font, int resource, int size) {
  ButtonSetFont(button, font);
  ButtonSetCaption(button, caption);
  button.svgWidth = size;
  button.svgHeight = size;
  button.svgSources[0] = LoadProgramResource(resource, 10);
}

// Design coordinates are scaled with DpiScaleRounded, so the layout follows DesignWidth and
// DesignHeight at any scale; id is the child's number.
bool CreateAt(WinControl& control, WinControl& parent, int left, int top, int width, int height,
              int id) {
  return WinControlCreate(control, &parent, DpiScaleRounded(left), DpiScaleRounded(top),
                          DpiScaleRounded(width), DpiScaleRounded(height), id);
}

bool IsExistingFolder(const std::u16string& path) {
  return QFileInfo(QString::fromUtf16(path.data(), static_cast<qsizetype>(path.size()))).isDir();
}

// Guards browseHandler and runningHook, which the setters write and BrowseForFolder reads.
std::mutex handlerLock;
std::function<std::u16string(const std::u16string&, const std::u16string&)> browseHandler;
std::function<void(rg_DorvaneLiuLanWenJianGaLei&)> runningHook;

}  // namespace

rg_DorvaneLiuLanWenJianGaLei::rg_DorvaneLiuLanWenJianGaLei()
    : binding_(EventBinding::Create(this)) {
  WinControlSetText(*this, u"选择文件夹");
  escCloses = true;
  // Check boxes are turned off in this tree.
  directoryTree.tree.checkBoxes = 0;
  WindowSetFontText(promptLabel, u"微软雅黑, 13, 0, 0, 0, 0, 0");
  WindowSetTipText(promptLabel, u"选择文件夹后点击确定");
  promptLabel.centreVertically = false;
  SetUpButton(okButton, u"确定", kButtonFont, 521, 28);
  SetUpButton(cancelButton, u"取消", kButtonFont, 522, 28);
  SetUpButton(newFolderButton, u"新建", kButtonFont, 529, 32);
  SetUpButton(pasteButton, {}, u"微软雅黑, 11, 0, 0, 0, 0, 0", 518, 16);
  ButtonSetTip(pasteButton, kPathTip);
  WindowSetFontText(pathEdit, u"微软雅黑, 13, 0, 0, 0, 0, 0");
  WindowSetTipText(pathEdit, kPathTip);
}

// binding_ carries every handler bound in BindChildEvents, and all of those capture this; it is
// revoked here as the window goes away.
rg_DorvaneLiuLanWenJianGaLei::~rg_DorvaneLiuLanWenJianGaLei() { binding_->Revoke(); }

void rg_DorvaneLiuLanWenJianGaLei::BindChildEvents() {
  // Choosing a folder in the tree writes its path into the edit box, which is what 确定 reads.
  directoryTree.folderChosen.Bind(binding_, [this](rg_DorvaneMuLuShuKuang1& tree, int) {
    WinControlSetText(pathEdit, DirTreeSelectedPath(tree));
    return 0;
  });
  directoryTree.dirFilesDropped.Bind(
      binding_, [this](rg_DorvaneMuLuShuKuang1& sender, const std::vector<std::u16string>& paths) {
        // Only drops on this window's own tree count, and only the first path is used: the tree
        // locates its directory part.
        if (&sender == &directoryTree && !paths.empty())
          DirTreeLocatePath(directoryTree, PathDirectoryPart(paths.front(), 1));
        return 0;
      });
  // Every click goes through BrowseWindowOnButton with that button's BrowseButton value, so the
  // same actions can also be run without a click.
  auto bind = [this](rg_DorvaneAnNiu1& button, BrowseButton which) {
    button.clicked.Bind(binding_, [this, which](rg_DorvaneAnNiu1&, int) {
      BrowseWindowOnButton(*this, which);
      return 0;
    });
  };
  bind(pasteButton, BrowseButton::kPaste);
  bind(okButton, BrowseButton::kOk);
  bind(newFolderButton, BrowseButton::kNewFolder);
  bind(cancelButton, BrowseButton::kCancel);
}

void rg_DorvaneLiuLanWenJianGaLei::CreateChildren() {
  CreateAt(directoryTree, *this, 7, 64, 544, 424, 101);
  // File dropping is enabled only when the tree's window exists.
  if (directoryTree.tree.HasWindow())
    FileDropEnable(directoryTree.tree.fileDrop, directoryTree.tree.face.Handle());
  CreateAt(promptLabel, *this, 7, 6, 544, 58, 102);
  // The prompt wraps and sits at the top left of its 544 by 58 area.
  if (auto* label = qobject_cast<QLabel*>(promptLabel.Widget())) {
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  CreateAt(okButton, *this, 263, 542, 136, 48, 103);
  CreateAt(cancelButton, *this, 415, 542, 136, 48, 104);
  CreateAt(newFolderButton, *this, 7, 542, 136, 48, 105);
  CreateAt(pasteButton, *this, 519, 497, 32, 32, 106);
  CreateAt(pathEdit, *this, 7, 497, 513, 32, 107);
  // The images are refreshed once the buttons have windows.
  for (rg_DorvaneAnNiu1* button : {&okButton, &cancelButton, &newFolderButton, &pasteButton}) {
    ButtonRefreshImages(*button, 0);
  }
}

void rg_DorvaneLiuLanWenJianGaLei::AfterCreateChildren() {
  // The paste button lies over the edit box's right end: keep the text clear of it.
  const double factor = std::max(1.0, DpiScaleFactor());
  const int margin = WindowOuterWidth(pasteButton) + static_cast<int>(6 * factor);
  if (auto* edit = qobject_cast<QLineEdit*>(pathEdit.Widget()))
    edit->setTextMargins(0, 0, margin, 0);
}

// defaultPath is used on the first show and then emptied, so a later show does not jump back to
// it; a nonzero promptFontSize rebuilds the prompt font.
void rg_DorvaneLiuLanWenJianGaLei::ShownChanged(bool isShown) {
  if (!isShown) return;
  if (!defaultPath.empty()) {
    DirTreeLocatePath(directoryTree, defaultPath);
    defaultPath.clear();
  }
  if (promptFontSize != 0)
    WindowSetFontText(promptLabel,
                      u"微软雅黑, " + DecimalText(promptFontSize) + u", 0, 0, 0, 0, 0");
}

void BrowseWindowOnButton(rg_DorvaneLiuLanWenJianGaLei& window, BrowseButton button) {
  switch (button) {
    case BrowseButton::kPaste: {
      // The edit box takes the clipboard text as it is, even when it names no folder, and the tree
      // tries to locate it.
      const std::u16string text = ClipboardGetText();
      WinControlSetText(window.pathEdit, text);
      DirTreeLocatePath(window.directoryTree, text);
      return;
    }
    case BrowseButton::kOk: {
      // Only an existing folder is an answer; anything else gives the caller its default.
      const std::u16string text = WinControlGetText(window.pathEdit);
      // A text that is not an existing folder leaves result empty, and BrowseForFolder then
      // returns the default path.
      window.result = !text.empty() && IsExistingFolder(text) ? text : u"";
      FormClose(window);
      return;
    }
    case BrowseButton::kNewFolder:
      DirTreeNewFolder(window.directoryTree);
      return;
    case BrowseButton::kCancel:
      FormClose(window);
      return;
  }
}

// Resets result, defaultPath and promptFontSize so that a reused window starts fresh. The window
// stays hidden until it is created, returns an empty string if creation fails, and becomes
// application-modal. onRunning runs once the window is shown, before FormRunUntilClosed waits for
// it to close.
std::u16string BrowseWindowRun(rg_DorvaneLiuLanWenJianGaLei& window, const std::u16string& prompt,
                               const std::u16string& defaultPath) {
  AssertUiThread();
  WinControlSetText(window.promptLabel, prompt);
  window.result.clear();
  window.defaultPath = defaultPath;
  window.promptFontSize = 0;
  WindowSetVisible(window, false);
  if (!FormCreateWindow(window)) return {};
  if (QWidget* widget = window.Widget()) widget->setWindowModality(Qt::ApplicationModal);
  WindowSetVisible(window, true);
  if (window.onRunning) window.onRunning(window);
  FormRunUntilClosed(window);
  return window.result;
}

// The handler is copied under the lock and called without it, so the handler may call
// SetBrowseForFolderHandler itself. An empty answer gives the default path; the third argument is
// not used.
std::u16string BrowseForFolder(const std::u16string& title, const std::u16string& defaultPath,
                               int /*ignored*/) {
  AssertUiThread();
  {
    std::function<std::u16string(const std::u16string&, const std::u16string&)> handler;
    {
      std::lock_guard<std::mutex> guard(handlerLock);
      handler = browseHandler;
    }
    if (handler) {
      std::u16string chosen = handler(title, defaultPath);
      return chosen.empty() ? defaultPath : chosen;
    }
  }
  std::u16string chosen;
  {
    // The window lives only inside this block and is destroyed before the result is returned.
    rg_DorvaneLiuLanWenJianGaLei window;
    {
      std::lock_guard<std::mutex> guard(handlerLock);
      window.onRunning = runningHook;
    }
    chosen = BrowseWindowRun(window, title, defaultPath);
  }
  return chosen.empty() ? defaultPath : chosen;
}

void SetBrowseForFolderHandler(
    std::function<std::u16string(const std::u16string&, const std::u16string&)> handler) {
  std::lock_guard<std::mutex> guard(handlerLock);
  browseHandler = std::move(handler);
}

void SetBrowseWindowRunningHook(std::function<void(rg_DorvaneLiuLanWenJianGaLei&)> hook) {
  std::lock_guard<std::mutex> guard(handlerLock);
  runningHook = std::move(hook);
}
