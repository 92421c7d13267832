/*
 * Carries out the panels' widget-side helpers: the main window's stop hooks over a RunFrame, the
 * placing and setup of boxes, buttons and the collection bar, the binding of settings controls to
 * a capture callback, the result list, RunView and ProxyField. Settings flow from the controls
 * through the bound capture calls. Run reports flow from a run through RunView into the start
 * button, the list and the title tip. ProxyField keeps the proxy password out of both the shown
 * box and the file: the box shows a mask, password_ remembers what the mask stands for, and Sync
 * moves the password between the configuration and the keyring.
 */
#include "app/panel_kit.h"

#include <algorithm>

#include "controls/button.h"
#include "controls/combo_box.h"
#include "controls/combo_state.h"
#include "controls/input_box.h"
#include "controls/svg_icons.h"
#include "controls/ui_helpers.h"
#include "foundation/config_store.h"
#include "platform/basic_controls.h"
#include "platform/core/desktop.h"
#include "platform/core/text.h"
#include "platform/core/ui_thread.h"
#include "platform/dpi.h"
#include "platform/window.h"
#include "runs/app_settings.h"
#include "views/folder_browse.h"
#include "views/super_list_box.h"
#include "web/shell_open.h"

void FrameRunningPanel::RequestStop() {
  // The caption changes only when the frame's RequestStop returns true.
  if (PanelFrame().RequestStop()) ButtonSetCaption(PanelStartButton(), u"正在停止");
}

bool FrameRunningPanel::ControllerRunning() const { return PanelFrame().Running(); }

void FrameRunningPanel::StopPools() { PanelFrame().StopWorkers(); }

bool FrameRunningPanel::StopInsteadOfStart(const std::u16string& startCaption) {
  // A start needs both the start caption and a frame that is not running. If either fails, the
  // click asks a stop instead, so no second run begins while a controller is still on the stack.
  if (ButtonGetCaption(PanelStartButton()) == startCaption && !PanelFrame().Running()) return false;
  RequestStop();
  return true;
}

void CreateAt(WinControl& control, WinControl& parent, int x, int y, int width, int height,
              int id) {
  // Each design-unit value is scaled and rounded on its own, so place and size follow the current
  // DPI alike.
  WinControlCreate(control, &parent, DpiScaleRounded(x), DpiScaleRounded(y), DpiScaleRounded(width),
                   DpiScaleRounded(height), id);
}

void SetUpBox(rg_DorvaneZuGeKuang1& box, const std::u16string& label, int style,
              const std::u16string& items, int index, const std::u16string& tip) {
  box.style = style;
  ComboSetLabel(box, label);
  ComboSetItems(box, items);
  ComboSelectIndex(box, index);
  // With an empty tip, the box keeps whatever tip it had.
  if (!tip.empty()) ComboSetTip(box, tip);
}

void SetUpImage(rg_DorvaneAnNiu1& button, int icon, int size) {
  // The picture goes into the first SVG slot, and width and height both take size, which makes a
  // square icon.
  button.svgSources[0] = LoadProgramResource(icon, 10);
  button.svgWidth = size;
  button.svgHeight = size;
}

void SetUpIconButton(rg_DorvaneAnNiu1& button, int icon, int size, const std::u16string& caption) {
  SetUpImage(button, icon, size);
  ButtonSetCaption(button, caption);
}

void BindSettingsBoxes(const EventBindingPtr& binding,
                       std::initializer_list<rg_DorvaneZuGeKuang1*> boxes,
                       const std::function<void()>& capture,
                       const std::function<int(rg_DorvaneZuGeKuang1&)>& chosen, ProxyField* proxy) {
  for (rg_DorvaneZuGeKuang1* box : boxes) {
    // capture and chosen are copied into the handler, so it does not depend on the caller's
    // objects. The record is updated before chosen runs, so chosen sees the new choice.
    box->itemChosen.Bind(binding, [capture, chosen](rg_DorvaneZuGeKuang1& b) {
      capture();
      // Without chosen, the handler returns 0.
      return chosen ? chosen(b) : 0;
    });
    // Typing in the box's edit part also captures, so the record follows each keystroke and not
    // only each choice.
    box->editTextChanged.Bind(binding, [capture](rg_DorvaneZuGeKuang1&) {
      capture();
      return 0;
    });
    // Only the proxy field's own box gets the focus-out and label handlers.
    if (!proxy || box != &proxy->Box()) continue;
    box->editFocusOut.Bind(binding, [proxy](rg_DorvaneZuGeKuang1&, rg_edit_box&) {
      // Text() rebuilds the whole text with the remembered password, and ShowMasked masks it
      // again, so a password typed in the clear is hidden once the focus leaves.
      proxy->ShowMasked(proxy->Text());
      return 0;
    });
    box->faceClicked.Bind(binding,
                          [](rg_DorvaneZuGeKuang1&) { return ProxyField::OpenSellerPage(); });
  }
}

void BindSettingsEdits(const EventBindingPtr& binding, std::initializer_list<rg_edit_box*> edits,
                       const std::function<void()>& capture) {
  for (rg_edit_box* edit : edits)
    edit->textChanged.Bind(binding, [capture](rg_edit_box&) {
      capture();
      return 0;
    });
}

void LayoutListAboveBar(WinControl& list, WinControl& bar, int width, int height) {
  if (!list.HasWindow() || !bar.HasWindow()) return;
  const int top = WindowTop(list);
  // Example: height 700, a bar 90 high and a list top of 40 give a list 570 high with the bar at
  // 610. A window that is too short gives the list a height of 0 rather than a negative one.
  const int listHeight = std::max(0, height - WindowOuterHeight(bar) - top);
  WindowMove(list, 0, top, width, listHeight);
  WindowMove(bar, 0, top + listHeight, width, WindowOuterHeight(bar));
}

void SetUpStartButton(rg_DorvaneAnNiu1& button, const std::u16string& caption, int fontSize) {
  ButtonSetCaption(button, caption);
  ButtonSetFont(button, u"微软雅黑, " + DecimalText(fontSize) + u", 0, 0, 0, 0, 0");
  button.svgSources[0] = LoadProgramResource(502, 10);
  button.svgWidth = 23;
  button.svgHeight = 23;
  button.gap = 10;
  button.transparentColor = 255;
  ButtonSetBaseColour(button, 0x008000);
}

void SetUpThreadBox(rg_DorvaneZuGeKuang1& box) {
  SetUpBox(
      box, u"线程数", 2,
      u"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n30\r\n50\r\n100\r\n300\r\n500\r\n1000",
      9);
}

// Positions are in design units that CreateAt scales. The proxy box sits on a second row at y 42,
// and the other controls share y 6.
void CreateCollectionBar(const CollectionBarControls& c, WinControl& bar, int firstId) {
  SetUpIconButton(c.folderButton, 501, 16, u"");
  c.folderButton.margin = 0;
  ButtonSetTip(c.folderButton, u"右击定位目录");
  CreateAt(c.folderButton, bar, 769, 6, 26, 26, firstId);
  SetUpBox(c.countBox, u"采集数量", 1, u"全部\r\n10\r\n50\r\n100\r\n300\r\n500", 0);
  CreateAt(c.countBox, bar, 802, 6, 134, 26, firstId + 1);
  SetUpBox(c.namingBox, u"保存文件名", 2, u"图片名\r\n图片路径\r\n图片标题\r\n自动", 3);
  CreateAt(c.namingBox, bar, 944, 6, 173, 26, firstId + 2);
  SetUpThreadBox(c.threadBox);
  CreateAt(c.threadBox, bar, 1122, 6, 115, 26, firstId + 3);
  WindowSetFontText(c.saveDirectoryEdit, kPanelFont);
  CreateAt(c.saveDirectoryEdit, bar, 86, 6, 709, 26, firstId + 4);
  SetUpBox(c.proxyBox, u"代理", 1,
           u"无\r\n代理IP:端口,用户,密码\r\n建议使用隧道代理\r\n单击左侧[代理]可跳转购买", 0);
  ComboSetTip(c.proxyBox, u"单击左侧[代理]文字可打开隧道代理的购买页面");
  CreateAt(c.proxyBox, bar, 578, 42, 216, 38, firstId + 5);
}

// By default each seam calls the real dialog; a test assigns its own functions to these members.
PanelSeams::PanelSeams()
    : browseForFolder([](const std::u16string& title, const std::u16string& path) {
        return BrowseForFolder(title, path, 0);
      }),
      showTitleTip([](const std::u16string& text) { ShowTitleCountdownTip(text, u""); }),
      askText([](const std::u16string& start, const std::u16string& prompt,
                 const std::u16string& title,
                 std::u16string& result) { return InputBoxShow(start, prompt, title, &result); }) {}

void SetUpResultList(rg_DorvaneChaoLieKuang& list, const std::u16string& thirdCaption,
                     const std::u16string& secondCaption, int firstWidth, int secondWidth,
                     int thirdWidth, int headerIcon3) {
  list.autoRedraw = 0;
  struct Icon {
    int id, width, height;
  };
  // headerIcon3 replaces only the third header icon; the first two are always 503 and 504.
  for (Icon icon : {Icon{503, 24, 24}, Icon{504, 26, 23}, Icon{headerIcon3, 24, 24}}) {
    ByteBuffer image = LoadResourceSvgIcon(icon.id, icon.width, icon.height, false);
    ListAddHeaderIcon(list, &image);
  }
  // The row icon order matches ResultRowState, so a row's state selects its icon.
  for (int id : {508, 506, 507}) {
    ByteBuffer image = LoadResourceSvgIcon(id, 24, 24, false);
    ListAddRowIcon(list, &image);
  }
  ListAddColumn(list, u"存放位置", firstWidth, 0);
  ListAddColumn(list, secondCaption, secondWidth, 1);
  ListAddColumn(list, thirdCaption, thirdWidth, 2);
  list.autoRedraw = 1;
  ListLayoutHeader(list, 0);
}

int OpenResultRowAddress(rg_DorvaneChaoLieKuang& list, int row) {
  std::u16string address = ListGetCell(list, row, 1);
  std::u16string lower = TextToLowerAscii(address.substr(0, 8));
  // Rows hold addresses from search results: only web addresses go to the browser.
  if (!lower.starts_with(u"http://") && !lower.starts_with(u"https://")) return 0;
  return OpenWithShell(address, u"", 0, 0);
}

int AddResultRow(rg_DorvaneChaoLieKuang& list, const std::u16string& status, int state,
                 const std::u16string& address, const std::u16string& third) {
  int row = ListAddRow(list, status, state, {address, third}, 1);
  int visible = ListGetVisibleRows(list);
  // This uses the same jump scrolling as above: with 20 visible rows, only rows 0, 20 and 40 are
  // brought into view, and nothing scrolls before layout.
  if (visible > 0 && row % visible == 0) ListEnsureVisible(list, row);
  return row;
}

void SetResultRow(rg_DorvaneChaoLieKuang& list, int row, int state, const std::u16string& status) {
  ListSetRowData(list, row, state);
  ListSetCell(list, row, 0, status);
}

RunView::RunView(rg_DorvaneAnNiu1& button, rg_DorvaneChaoLieKuang& list, const TitleTip& titleTip,
                 std::function<std::u16string()> startCaption,
                 std::function<std::u16string()> stopCaption,
                 std::u16string (*buttonText)(const std::u16string&),
                 const FailedLines* failedLines)
    : button_(button),
      list_(list),
      titleTip_(titleTip),
      startCaption_(std::move(startCaption)),
      stopCaption_(std::move(stopCaption)),
      buttonText_(buttonText),
      failedLines_(failedLines) {}

void RunView::RunStarted() {
  // stopCaption_ is called at each run start, so the caption it offers can differ between runs.
  ButtonSetCaption(button_, stopCaption_());
  ListClearRows(list_);
}

int RunView::RowAdded(const std::u16string& status, int state, const std::u16string& address,
                      const std::u16string& third) {
  return AddResultRow(list_, status, state, address, third);
}

void RunView::RowFinished(int row, int state, const std::u16string& status) {
  SetResultRow(list_, row, state, status);
}

void RunView::CellChanged(int row, const std::u16string& text) { ListSetCell(list_, row, 2, text); }

void RunView::ProgressChanged(const std::u16string& text, bool onButton,
                              const std::u16string& subject) {
  if (onButton) ButtonSetCaption(button_, buttonText_ ? buttonText_(text) : text);
  // Example: text "(1:3)" with subject "a.txt" gives the tip "(1:3) >> a.txt". An empty subject
  // leaves the text as it is.
  if (titleTip_) titleTip_(subject.empty() ? text : text + u" >> " + subject);
}

void RunView::Draining(int remaining) {
  ButtonSetCaption(button_, u"剩余任务数(" + DecimalText(remaining) + u")");
}

void RunView::RunFinished(const std::u16string& message, const std::u16string& failedLines) {
  ButtonSetCaption(button_, startCaption_());
  // The failed-lines seam is used only when there are failed lines and the pointer holds a
  // callable; in every other case the plain message box shows.
  if (failedLines.empty() || !failedLines_ || !*failedLines_)
    ShowMessageBox(message, kMbIconInformation, u"信息:");
  else
    (*failedLines_)(failedLines, message + u"\r\n\r\n（有部分失败看下面列表）");
}

ProxyField::ProxyField(rg_DorvaneZuGeKuang1& box, std::u16string secretKey)
    : box_(box), secret_(std::move(secretKey)) {}

std::u16string ProxyField::Text() {
  AssertUiThread();
  std::u16string proxy = ComboGetText(box_);
  std::u16string password = ProxyPassword(proxy);
  // While the box still shows the mask, the remembered password is put back. A clear password in a
  // proxy text becomes the remembered one instead.
  if (password == kMaskedPassword)
    proxy = ProxyWithPassword(proxy, password_);
  else if (IsProxyText(proxy))
    password_ = password;
  return proxy;
}

const std::u16string& ProxyField::ShowMasked(const std::u16string& proxy) {
  AssertUiThread();
  std::u16string password = ProxyPassword(proxy);
  // A text that is not a proxy leaves password_ as it was.
  if (IsProxyText(proxy)) password_ = password;
  // A text without a password shows as it is. Otherwise its password part is replaced by
  // kMaskedPassword.
  ComboSetText(box_, password.empty() ? proxy : ProxyWithPassword(proxy, kMaskedPassword));
  return proxy;
}

std::u16string ProxyField::Sync(rg_DorvaneMFCZuJianPeiZhiLei& config, int save,
                                std::u16string_view key, const std::u16string& current) {
  AssertUiThread();
  std::u16string proxy = current;
  // The password never goes into the file: the box holds the text without it while it is saved,
  // and the keyring keeps it. A clear-text password the keyring refused stays as found.
  const bool keepInFile = secret_.KeepInFile(ProxyPassword(proxy));
  if (save) ComboSetText(box_, keepInFile ? proxy : ProxyWithPassword(proxy, u""));
  SyncComboBoxState(config, box_, key, 1);
  if (save) {
    // The keyring is written only after the file entry, and only when the password was kept out of
    // the file.
    if (!keepInFile) secret_.Save(ProxyPassword(proxy));
  } else {
    // A password in the file was written by an older version in the clear: it moves to the
    // keyring and is gone at the next save.
    std::u16string stored = ComboGetText(box_);
    std::u16string password;
    if (IsProxyText(stored)) password = secret_.Load(ProxyPassword(stored));
    // A stored text that is not a proxy gets an empty password here.
    proxy = ProxyWithPassword(stored, password);
  }
  // Both branches end by showing the whole text masked, which also stores its password in
  // password_.
  ShowMasked(proxy);
  return proxy;
}

int ProxyField::OpenSellerPage() {
  // A setting, empty by default: then the label opens nothing.
  std::u16string page = CurrentAppEndpoints().proxySellerPage;
  if (!page.empty()) OpenWithShell(page, u"", 0, 0);
  // Returns 1 whether or not a page was opened.
  return 1;
}
