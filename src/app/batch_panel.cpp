/*
 * Builds the batch download panel: an address box filled by typing, pasting, an input dialog or
 * file drops; a result list; and a settings frame of combo boxes with an overlaid cloud dump
 * panel. Every edit to a box or the save folder is copied into the shared settings record by
 * CaptureSettings. SyncBatchSettings moves control state to or from the panel's config section.
 * Starting saves the settings and hands the address text and the cloud state to run. The View
 * subclass locks the cloud button for the duration of each run. Whether the cloud dump is ready
 * decides the action word used in the start and stop captions.
 */
#include "app/batch_panel.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include "controls/combo_state.h"
#include "controls/control_state.h"
#include "controls/input_box.h"
#include "controls/spark_input_box.h"
#include "controls/svg_icons.h"
#include "controls/ui_helpers.h"
#include "foundation/clocks.h"
#include "foundation/date_time.h"
#include "foundation/file_helpers.h"
#include "foundation/text_utils.h"
#include "platform/bitmap.h"
#include "platform/core/desktop.h"
#include "platform/dpi.h"
#include "platform/drops.h"
#include "runs/app_settings.h"
#include "runs/proxy_secret.h"
#include "views/folder_browse.h"
#include "web/shell_open.h"

namespace {
const std::u16string kSection = u"批量下载图片";
const std::u16string kNamingItems = u"图片名\r\n图片路径\r\n图片标题\r\n自动命名";
const std::u16string kAddressHint =
    u"输入网址（右下角设置下载类型为图片或文件），一行一个\r\n"
    u"如果使用云转储则支持本地电脑文件（拖入文件），如果要转储网址，则软件自动先行下载再上传\r\n";
// The existing comment reads the value as blue, green, red bytes.
constexpr int32_t kActionColour = 0x0055AA;  // red 170, green 85, blue 0

// The type index is looked up in the batch download type table; only its file flag is used here.
bool IsFileType(int index) { return BatchDownloadTypeOf(index).file; }

std::u16string DefaultSaveFolder() { return ProgramDirectory() + u"批量下载"; }
}  // namespace

// The stop caption is built each time from the stop prefix and the current action word, so it
// follows the cloud state.
rg_PiLiangXiaZaiTuPianJieMianLei::View::View(rg_PiLiangXiaZaiTuPianJieMianLei& panel)
    : RunView(
          panel.startButton, panel.resultList, panel.showTitleTip,
          [&panel] { return panel.StartCaption(); },
          [&panel] { return u"停止" + panel.ActionWord(); }, nullptr, &panel.showFailedLines),
      panel_(panel) {}

void rg_PiLiangXiaZaiTuPianJieMianLei::View::RunStarted() {
  RunView::RunStarted();
  // The strip cannot open or close during a run, so the action word stays.
  panel_.cloudButton.state = 3;
  PaintButton(panel_.cloudButton);
}

void rg_PiLiangXiaZaiTuPianJieMianLei::View::RunFinished(const std::u16string& message,
                                                         const std::u16string& failedLines) {
  // The cloud button is unlocked before the base finishes the run.
  panel_.cloudButton.state = 0;
  PaintButton(panel_.cloudButton);
  RunView::RunFinished(message, failedLines);
}

rg_PiLiangXiaZaiTuPianJieMianLei::rg_PiLiangXiaZaiTuPianJieMianLei()
    : binding_(EventBinding::Create(this)) {
  SetBackColor(0xFFFFFF);
  askText = [](const std::u16string& start, const std::u16string& prompt,
               const std::u16string& title, std::u16string& result) {
    // The spark input box returns 1 when the user accepts; OnBatchButtonClick replaces the address
    // text only in that case.
    return AskWithSparkInputBox(start, prompt, title, &result);
  };
  // The one input box may be showing the usage notes or another run's list: the list waits.
  showFailedLines = [](const std::u16string& text, const std::u16string& prompt) {
    InputBoxShowReport(text, prompt, u"");
  };
  beep = [] { QApplication::beep(); };
  cloudPanel.readSecret = [](const std::u16string& name) {
    return CurrentSecretStore().ReadSecret(name);
  };
  cloudPanel.writeSecret = [](const std::u16string& name, const std::u16string& value) {
    return CurrentSecretStore().WriteSecret(name, value);
  };
  // The picture limit is copied from the app endpoints once, when the panel is constructed.
  settings.Update([](BatchSettings& s) { s.pictureLimit = CurrentAppEndpoints().pictureLimit; });
}

rg_PiLiangXiaZaiTuPianJieMianLei::~rg_PiLiangXiaZaiTuPianJieMianLei() {
  // The handlers capture this, so the binding is revoked before any teardown.
  binding_->Revoke();
  // Workers use the list and the strip, which go before the run.
  run.Frame().StopWorkers();
}

int rg_PiLiangXiaZaiTuPianJieMianLei::DesignWidth() const { return DpiScaleRounded(1246); }
int rg_PiLiangXiaZaiTuPianJieMianLei::DesignHeight() const { return DpiScaleRounded(680); }

void rg_PiLiangXiaZaiTuPianJieMianLei::BindChildEvents() {
  for (rg_DorvaneAnNiu1* button :
       {&pasteButton, &startButton, &copyButton, &folderButton, &cloudButton, &inputButton}) {
    button->clicked.Bind(binding_,
                         [this](rg_DorvaneAnNiu1& b, int) { return OnBatchButtonClick(b); });
    button->rightClicked.Bind(binding_,
                              [this](rg_DorvaneAnNiu1& b) { return OnBatchButtonRightClick(b); });
  }
  // Each change to a settings box first captures the settings and then runs the per-box handler;
  // the proxy box is also wired to proxy_.
  BindSettingsBoxes(
      binding_, {&templateBox, &refererBox, &namingBox, &threadBox, &proxyBox, &typeBox},
      [this] { CaptureSettings(); },
      [this](rg_DorvaneZuGeKuang1& b) { return OnBatchComboChanged(b); }, &proxy_);
  // The save folder edit only captures the settings on change.
  BindSettingsEdits(binding_, {&saveDirectoryEdit}, [this] { CaptureSettings(); });
  resultList.CellDoubleClicked.Bind(binding_, [this](rg_DorvaneChaoLieKuang&, int row, int column) {
    return OnBatchListCellDoubleClick(row, column);
  });
}

void rg_PiLiangXiaZaiTuPianJieMianLei::CreateChildren() {
  SetUpImage(pasteButton, 500, 16);
  ButtonSetTip(pasteButton, u"粘贴地址列表");
  ButtonSetFont(pasteButton, kPanelFont);
  CreateAt(pasteButton, *this, 647, 6, 26, 26, 101);

  CreateAt(settingsFrame, *this, 0, 570, 1257, 114, 102);

  SetUpStartButton(startButton, u"开始下载", 16);
  CreateAt(startButton, settingsFrame, 123, 12, 353, 90, 103);

  ButtonSetCaption(copyButton, u"复制地址");
  SetUpImage(copyButton, 509, 17);
  ButtonSetBaseColour(copyButton, kActionColour);
  ButtonSetTip(copyButton,
               u"当云转储完成后，可点击复制地址获得转储后的文件地址，也可以到保存目录下的txt文件中"
               u"找到转储地址");
  CreateAt(copyButton, settingsFrame, 10, 68, 99, 33, 104);

  SetUpBox(templateBox, u"图片存放子目录名", 1,
           u"file\r\nxiazai\r\nimg\r\nfile\\img\r\nfile\\xiazai\r\nfile\\[域名]\\[年月日]\r\n"
           u"file\\[年]\r\nfile\\[年月]\r\nfile\\[年月日]\r\nfile\\[年]\\[月]\\[日]\r\n"
           u"file\\[年月日时]\r\nfile\\[年月日时分]\r\nfile\\[年月日时分秒]\r\nfile\\[随机数字]\r\n"
           u"img\\[随机字母]\r\nxiazai\\[随机数母]\r\nfile\\[随机字母6-9]\r\nfile\\[随机数母8]",
           8, u"可以引用多种[元符]，弹出列表可查看元符示例");
  CreateAt(templateBox, settingsFrame, 486, 43, 435, 26, 105);
  SetUpBox(refererBox, u"图片来路", 1,
           u"无\r\nhttps://www.baidu.com/\r\nhttps://image.baidu.com/\r\nhttps://image.so.com/", 0,
           u"有些图片在转存时需要提供文章来路，就是文章来源链接或主站首页，填无则无来路，填空则使"
           u"用图片本身来路。");
  CreateAt(refererBox, settingsFrame, 684, 75, 237, 26, 106);
  SetUpBox(namingBox, u"保存文件名", 2, kNamingItems, 2, u"");
  CreateAt(namingBox, settingsFrame, 928, 43, 186, 26, 107);
  SetUpThreadBox(threadBox);
  CreateAt(threadBox, settingsFrame, 1120, 43, 115, 26, 108);
  SetUpBox(proxyBox, u"代理", 1,
           u"无\r\n代理IP:端口,用户,密码\r\n建议使用隧道代理\r\n单击左侧[代理]可跳转购买", 0,
           u"单击左侧[代理]两个字可打开隧道代理的购买页面；代理用于下载，云转储不需要代理");
  CreateAt(proxyBox, settingsFrame, 486, 75, 192, 26, 109);

  SetUpImage(folderButton, 501, 16);
  folderButton.margin = 0;
  ButtonSetTip(folderButton, u"弹出对话框选择文章目录");
  ButtonSetFont(folderButton, kPanelFont);
  CreateAt(folderButton, settingsFrame, 1209, 12, 26, 26, 110);
  WindowSetFontText(saveDirectoryEdit, kPanelFont);
  CreateAt(saveDirectoryEdit, settingsFrame, 562, 12, 673, 26, 111);
  WinControlSetText(saveDirectoryLabel, u"保存目录：");
  WindowSetFontText(saveDirectoryLabel, kPanelFont);
  CreateAt(saveDirectoryLabel, settingsFrame, 486, 12, 76, 26, 112);
  SetUpBox(typeBox, u"下载类型", 2,
           u"图片(超时10秒)\r\n大图片(超时1分钟)\r\n超大图片(超时10分钟)\r\n巨大图片(超时1小时)\r\n"
           u"文件(超时1分钟)\r\n大文件(超时1小时)\r\n超大文件(超时10小时)\r\n巨大文件(超时10天)",
           0,
           u"下载图片时会判断如果包含html代码就是失败。超时就是最多等待这么长时间，超出这个时间就"
           u"会失败返回，不会继续等待下去");
  CreateAt(typeBox, settingsFrame, 928, 75, 307, 26, 113);

  ButtonSetCaption(cloudButton, u"云转储..");
  cloudButton.svgSources[0] = LoadProgramResource(510, 10);
  ButtonSetBaseColour(cloudButton, kActionColour);
  ButtonSetTip(cloudButton, u"打开云转储设置面板");
  ButtonSetFont(cloudButton, kPanelFont);
  CreateAt(cloudButton, settingsFrame, 10, 12, 99, 47, 114);

  WindowSetVisible(cloudPanel, false);
  CreateAt(cloudPanel, settingsFrame, 109, 12, 1134, 91, 115);

  CreateAt(resultList, *this, 13, 187, 1220, 379, 116);

  WindowSetFontText(addressBox, kPanelFont);
  CreateAt(addressBox, *this, 13, 36, 1219, 143, 117);
  WindowSetTipText(
      addressBox,
      u"输入网址（右下角设置下载类型为图片或文件）；如果使用云转储则支持本地电脑文件（拖"
      u"入文件），如果要转储网址，则软件自动先行下载再上传；一行一个");
  // The address box starts with the usage hint text until the saved list or user input replaces
  // it.
  CodeEditorSetText(addressBox, kAddressHint);
  // Dropped paths replace the address box text; they are not appended.
  WindowAcceptFileDrops(addressBox, [this](const std::vector<std::u16string>& paths) {
    OnBatchAddressesDropped(paths);
  });

  WinControlSetText(promptLabel,
                    u"输入需要下载的网址，或者是需要转储到云端的本地文件，可以是图片也可以是文件，"
                    u"支持拖放：");
  promptLabel.textColor = 0xC06000;  // red 0, green 96, blue 192
  WindowSetFontText(promptLabel, kPanelFont);
  CreateAt(promptLabel, *this, 13, 6, 634, 26, 118);

  SetUpImage(inputButton, 501, 16);
  ButtonSetTip(inputButton, u"弹出对话框输入地址列表");
  ButtonSetFont(inputButton, kPanelFont);
  CreateAt(inputButton, *this, 672, 6, 26, 26, 119);

  // The folder button lies over the right end of the save folder's edit box.
  if (auto* edit = qobject_cast<QLineEdit*>(saveDirectoryEdit.Widget()))
    edit->setTextMargins(0, 0, DpiScaleRounded(35), 0);
  if (folderButton.Widget()) folderButton.Widget()->raise();
}

void rg_PiLiangXiaZaiTuPianJieMianLei::AfterCreateChildren() {
  // The endpoints are read at start-up, after the panel was built.
  cloudPanel.productSite = CurrentAppEndpoints().makerSite;
  // SetBatchListColumns
  SetUpResultList(resultList, u"下载进度", u"地址", 500, 380, 500, 511);

  // The default folder is set before loading, so a stored save folder from the config section
  // replaces it.
  WinControlSetText(saveDirectoryEdit, DefaultSaveFolder());
  // Loading (save 0, write 0) also applies a file download type and shows the cloud state.
  SyncBatchSettings(0, 0);
  CaptureSettings();
  LayoutBatchPanel();
}

void rg_PiLiangXiaZaiTuPianJieMianLei::ClientSizeChanged(int width, int height) {
  rg_ZuJianBuJuQi::ClientSizeChanged(width, height);
  LayoutBatchPanel();
}

void rg_PiLiangXiaZaiTuPianJieMianLei::LayoutBatchPanel() {
  // Layout waits until all three moved controls have windows.
  if (!resultList.HasWindow() || !settingsFrame.HasWindow() || !addressBox.HasWindow()) return;
  // The factor is floored at 1, so the gap is never below 5 pixels.
  const double g = std::max(1.0, DpiScaleFactor());
  const int gap = static_cast<int>(5 * g);
  const int width = WindowClientWidth(*this);
  const int boxTop = WindowTop(addressBox);
  // At factor 1, a 680-high client, a 114-high frame and box top 36 give 680 - 5 - 114 - 36 = 525
  // free pixels.
  const int freeHeight =
      std::max(0, WindowClientHeight(*this) - gap - WindowOuterHeight(settingsFrame) - boxTop);
  // The width subtracts both left edges, so the right margin equals the left one: 13 and 13 at
  // factor 1.
  const int boxWidth = std::max(0, width - WindowLeft(resultList) - WindowLeft(addressBox));
  // The address box takes 30% of the free height: 157 of 525, truncated.
  const int boxHeight = static_cast<int>(0.3 * freeHeight);
  WindowMove(addressBox, WindowLeft(addressBox), boxTop, boxWidth, boxHeight);
  const int listTop = boxTop + boxHeight + gap;
  // The list takes 70%: 367 of 525, starting at 36 + 157 + 5 = 198; the frame then sits at 565,
  // full width.
  const int listHeight = static_cast<int>(0.7 * freeHeight);
  WindowMove(resultList, WindowLeft(resultList), listTop, boxWidth, listHeight);
  WindowMove(settingsFrame, 0, listTop + listHeight, width, WindowOuterHeight(settingsFrame));
}

void rg_PiLiangXiaZaiTuPianJieMianLei::CaptureSettings() {
  // The record is copied, refreshed from every control, then written back in one update.
  BatchSettings s = settings.Get();
  s.saveDirectory = WinControlGetText(saveDirectoryEdit);
  s.subfolderTemplate = ComboGetText(templateBox);
  s.referer = ComboGetText(refererBox);
  s.namingIndex = ComboGetIndex(namingBox);
  s.threadText = ComboGetText(threadBox);
  s.typeIndex = ComboGetIndex(typeBox);
  s.proxy = proxy_.Text();
  settings.Update([&](BatchSettings& record) { record = s; });
}

void rg_PiLiangXiaZaiTuPianJieMianLei::SyncBatchSettings(int save, int write) {
  rg_DorvaneMFCZuJianPeiZhiLei* config = GlobalControlConfig();
  if (!HasWindow() || !config) return;
  // save selects the direction: 1 stores the controls into the section and 0 loads them from it.
  config->currentSection = kSection;
  config->direction = save;
  SyncSparkEditBoxState(*config, addressBox, std::u16string_view(u"地址列表"));
  SyncComboBoxState(*config, refererBox, std::u16string_view(), 1);
  SyncEditBoxState(*config, saveDirectoryEdit, std::u16string_view(u"保存目录"), 0);
  SyncComboBoxState(*config, templateBox, std::u16string_view(), 1);
  SyncComboBoxState(*config, namingBox, std::u16string_view(), 0);
  SyncComboBoxState(*config, threadBox, std::u16string_view(), 0);
  // The proxy's synced text is stored in the settings record in both directions.
  const std::u16string proxy =
      proxy_.Sync(*config, save, std::u16string_view(), settings.Get().proxy);
  settings.Update([&](BatchSettings& s) { s.proxy = proxy; });
  SyncComboBoxState(*config, typeBox, std::u16string_view(), 0);
  cloudPanel.CloudDumpBindSettings(save, 0, u"");
  // After loading, the naming items and label follow a file type, and the captions follow the
  // cloud state, before the record is captured.
  if (!save) {
    if (IsFileType(ComboGetIndex(typeBox))) ApplyDownloadType();
    ShowCloudState();
    CaptureSettings();
  }
  // The config file is written only when saving with write set.
  if (save && write)
    (void)SaveConfigFile(*config, u"");  // a failed write is tried again at the next save
}

void rg_PiLiangXiaZaiTuPianJieMianLei::ApplyDownloadType() {
  const bool file = IsFileType(ComboGetIndex(typeBox));
  std::u16string items = kNamingItems;
  if (file) {
    // Each 图片 becomes 文件. Both are two characters, so the search can resume at the same index
    // without matching the new text.
    for (size_t at = items.find(u"图片"); at != std::u16string::npos; at = items.find(u"图片", at))
      items.replace(at, 2, u"文件");
  }
  SetItemsFromText(namingBox, items, 0);
  ComboSetLabel(templateBox, file ? u"文件存放子目录名" : u"图片存放子目录名");
}

// The cloud button's caption, the action word and the start caption as the strip now stands.
void rg_PiLiangXiaZaiTuPianJieMianLei::ShowCloudState() {
  // During a run, the captions keep the action word the run started with.
  if (run.Running()) return;
  const bool ready = cloudPanel.CloudDumpIsReady();
  // While the cloud panel is open, the cloud button keeps its close caption.
  if (!WindowIsVisible(cloudPanel))
    ButtonSetCaption(cloudButton, ready ? u"云转储\r\n已启用" : u"云转储\r\n未启用");
  actionWord_ = ready ? u"上传" : u"下载";
  ButtonSetCaption(startButton, StartCaption());
}

void rg_PiLiangXiaZaiTuPianJieMianLei::ToggleCloudPanel() {
  // The caption is restored by ShowCloudState when the panel is hidden again.
  const bool show = !WindowIsVisible(cloudPanel);
  WindowSetVisible(cloudPanel, show);
  if (show) {
    ButtonSetCaption(cloudButton, u"关闭");
    // It lies over the start button and the boxes of the frame.
    if (cloudPanel.Widget()) cloudPanel.Widget()->raise();
  }
  ShowCloudState();
}

int rg_PiLiangXiaZaiTuPianJieMianLei::OnBatchButtonClick(WinControl& source) {
  if (&source == &startButton) {
    RunBatchDownload();
  } else if (&source == &pasteButton) {
    CodeEditorSetText(addressBox, ClipboardGetText());
  } else if (&source == &inputButton) {
    std::u16string result;
    if (askText(
            CodeEditorGetText(addressBox),
            u"输入图片地址或文件地址（右下角设置下载类型为文件），如果使用云转储则支持本地电脑文"
            u"件（拖入或导入文件路径），一行一个",
            u"", result) == 1)
      CodeEditorSetText(addressBox, result);
  } else if (&source == &copyButton) {
    std::u16string text;
    // Only rows marked kRowDone contribute their first cell, joined by CRLF, and a beep confirms
    // the copy.
    for (int row = 0, rows = ListGetRowCount(resultList); row < rows; ++row) {
      if (ListGetRowData(resultList, row) != kRowDone) continue;
      if (!text.empty()) text += u"\r\n";
      text += ListGetCell(resultList, row, 0);
    }
    ClipboardSetText(text);
    if (beep) beep();
  } else if (&source == &cloudButton) {
    // Ignored while a run has locked the cloud button with state 3.
    if (cloudButton.state != 3) ToggleCloudPanel();
  } else if (&source == &folderButton) {
    // The browse result replaces the edit text and is captured at once.
    WinControlSetText(saveDirectoryEdit, browseForFolder(u"选择图片保存到的文件夹",
                                                         WinControlGetText(saveDirectoryEdit)));
    CaptureSettings();
  }
  return 0;
}

int rg_PiLiangXiaZaiTuPianJieMianLei::OnBatchButtonRightClick(WinControl& source) {
  if (&source == &folderButton) {
    std::u16string folder = WinControlGetText(saveDirectoryEdit);
    // Right-clicking the folder button opens the current save folder through the shell.
    OpenWithShell(folder, u"", 0, 0);
  }
  return 0;
}

int rg_PiLiangXiaZaiTuPianJieMianLei::OnBatchComboChanged(rg_DorvaneZuGeKuang1& box) {
  if (&box == &typeBox) {
    ApplyDownloadType();
    CaptureSettings();
  } else if (&box == &threadBox && ButtonGetCaption(startButton) != StartCaption()) {
    run.Frame().ApplyThreadText(ComboGetText(threadBox));
  }
  return 0;
}

int rg_PiLiangXiaZaiTuPianJieMianLei::OnBatchListCellDoubleClick(int row, int column) {
  // Cells in columns 0 and 1 open only if they contain "://"; double-clicking column 2 stops that
  // row.
  if (column == 0 || column == 1) {
    std::u16string text = ListGetCell(resultList, row, column);
    if (text.find(u"://") != std::u16string::npos) OpenWithShell(text, u"", 0, 0);
  } else if (column == 2) {
    run.StopRow(row);
  }
  return 0;
}

void rg_PiLiangXiaZaiTuPianJieMianLei::OnBatchAddressesDropped(
    const std::vector<std::u16string>& paths) {
  // Dropped paths are expanded with the *.* filter before they replace the address text.
  CodeEditorSetText(addressBox, DroppedPathsToText(paths, u"*.*", Handle()));
}

void rg_PiLiangXiaZaiTuPianJieMianLei::RunBatchDownload() {
  // If the start button stops an active run instead, nothing starts.
  if (StopInsteadOfStart(StartCaption())) return;
  // The settings are saved and written to the config file before each run, then captured again for
  // the run.
  SyncBatchSettings(1, 1);
  CaptureSettings();
  run.Run(CodeEditorGetText(addressBox), cloudPanel.CloudDumpIsReady());
}
