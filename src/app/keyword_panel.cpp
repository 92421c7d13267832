/*
 * Builds the keyword collection panel's controls, binds their events and keeps the settings record
 * that KeywordRun reads in step with the controls. Every button, box and edit change ends in
 * CaptureSettings, which copies all the controls into settings in one Update. SyncKeywordSettings
 * loads or saves the controls in configuration section "关键词采集", and loading comes before the first
 * capture. The start button either stops an active run or saves, captures and then runs the
 * collection on the UI thread.
 */
#include "app/keyword_panel.h"

#include <QLineEdit>
#include <QWidget>
#include <filesystem>

#include "controls/combo_state.h"
#include "controls/control_state.h"
#include "controls/input_box.h"
#include "controls/ui_helpers.h"
#include "foundation/fast_search.h"
#include "foundation/file_helpers.h"
#include "foundation/text_utils.h"
#include "foundation/url_parts.h"
#include "platform/bitmap.h"
#include "platform/core/desktop.h"
#include "runs/app_settings.h"
#include "runs/proxy_secret.h"
#include "views/folder_browse.h"
#include "web/shell_open.h"
#include "web/text_lines.h"
#include "web/url_helpers.h"

namespace {
// The idle start button's caption: while the button shows it a click starts a run, and any other
// caption makes the click a stop request.
const std::u16string kStartCaption = u"开始采集";

// Set in the save directory edit after creation, before the load, so a folder stored in the
// configuration replaces it.
std::u16string DefaultSaveFolder() { return ProgramDirectory() + u"关键词采集图片"; }
}  // namespace

// The search host starts from the configured endpoints; SetSearchHost may replace it later.
rg_GuanJianCiCaiJiJieMianLei::rg_GuanJianCiCaiJiJieMianLei()
    : binding_(EventBinding::Create(this)) {
  SetBackColor(0xFFFFFF);
  bottomBar.SetBackColor(0xFFFFFF);
  settings.Update([](KeywordSettings& s) { s.searchHost = CurrentAppEndpoints().imageSearchHost; });
}

rg_GuanJianCiCaiJiJieMianLei::~rg_GuanJianCiCaiJiJieMianLei() {
  // Revoked first so that no control event reaches the handlers of a panel being destroyed.
  binding_->Revoke();
  // Workers report to the list and the button: they leave before any of it goes.
  run.Frame().StopWorkers();
}

int rg_GuanJianCiCaiJiJieMianLei::DesignWidth() const { return DpiScaleRounded(1246); }
int rg_GuanJianCiCaiJiJieMianLei::DesignHeight() const { return DpiScaleRounded(680); }

void rg_GuanJianCiCaiJiJieMianLei::SetSearchHost(const std::u16string& host) {
  settings.Update([&](KeywordSettings& s) { s.searchHost = host; });
}

// exportCheck is bound through its button base, so clicks and right clicks of all five controls go
// to OnClick and OnRightClick, which tell them apart by address.
void rg_GuanJianCiCaiJiJieMianLei::BindChildEvents() {
  for (rg_DorvaneAnNiu1* button : {&pasteButton, &inputButton, &folderButton, &startButton,
                                   static_cast<rg_DorvaneAnNiu1*>(&exportCheck)}) {
    button->clicked.Bind(binding_, [this](rg_DorvaneAnNiu1& b, int) { return OnClick(b); });
    button->rightClicked.Bind(binding_, [this](rg_DorvaneAnNiu1& b) { return OnRightClick(b); });
  }
  // Every settings box change captures the whole record; OnKeywordThreadCountChanged acts only
  // when the box it gets is threadBox.
  BindSettingsBoxes(
      binding_,
      {&sizeBox, &typeBox, &colourBox, &countBox, &namingBox, &threadBox, &proxyBox, &templateBox},
      [this] { CaptureSettings(); },
      [this](rg_DorvaneZuGeKuang1& b) { return OnKeywordThreadCountChanged(b); }, &proxy_);
  BindSettingsEdits(binding_, {&saveDirectoryEdit, &keywordEdit}, [this] { CaptureSettings(); });
  // A double-clicked result row opens that row's address.
  resultList.CellDoubleClicked.Bind(binding_, [this](rg_DorvaneChaoLieKuang& list, int row, int) {
    OpenResultRowAddress(list, row);
    return 0;
  });
}

// Ids 101 to 119 follow creation order; controls created on bottomBar are placed relative to it.
void rg_GuanJianCiCaiJiJieMianLei::CreateChildren() {
  resultList.clearSelectionOnEmptyClick = 1;
  resultList.multipleSelection = 1;
  CreateAt(resultList, *this, 10, 42, 1225, 515, 101);

  ButtonSetCaption(exportCheck, u"网址");
  ButtonSetTip(exportCheck, u"选中才会导出");
  CreateAt(exportCheck, *this, 186, 99, 70, 26, 102);
  WindowSetVisible(exportCheck, false);

  WinControlSetText(keywordLabel, u"关键词列表：");
  keywordLabel.textColor = 0xC06000;
  WindowSetFontText(keywordLabel, kPanelFont);
  CreateAt(keywordLabel, *this, 13, 6, 96, 26, 103);

  SetUpIconButton(pasteButton, 500, 16, u"粘贴关键词列表");
  CreateAt(pasteButton, *this, 855, 6, 26, 26, 104);
  SetUpIconButton(inputButton, 501, 16, u"弹出窗口输入关键词列表");
  CreateAt(inputButton, *this, 879, 6, 26, 26, 105);

  // Item lists are texts separated by CRLF.
  SetUpBox(sizeBox, u"尺寸", 2, u"默认\r\n大尺寸\r\n中尺寸\r\n小尺寸\r\n壁纸", 0);
  CreateAt(sizeBox, *this, 910, 6, 109, 26, 106);
  SetUpBox(typeBox, u"类型", 2, u"默认\r\n动态\r\n静态", 0);
  CreateAt(typeBox, *this, 1024, 6, 102, 26, 107);
  SetUpBox(colourBox, u"颜色", 2,
           u"默认\r\n红(red)\r\n橙(orange)\r\n黄(yellow)\r\n绿(green)\r\n青(grass)\r\n蓝(blue)"
           u"\r\n紫(purple)\r\n粉红(pink)\r\n棕(brown)\r\n黑(black)\r\n白(white)\r\n黑白(bandw)",
           0);
  CreateAt(colourBox, *this, 1134, 6, 102, 26, 108);

  CreateAt(bottomBar, *this, 0, 570, 1257, 95, 109);

  // CreateCollectionBar makes the six shared collection controls on bottomBar from id 110, which
  // leaves 116 for templateBox.
  CreateCollectionBar({folderButton, countBox, namingBox, threadBox, saveDirectoryEdit, proxyBox},
                      bottomBar, 110);
  SetUpBox(templateBox, u"仅保存图片地址", 1,
           u"无\r\n#标题#、#地址#、#宽#、#高#、#大小#、#类型#\r\n#标题#\r\n#地址#\r\n#宽#\r\n#高#"
           u"\r\n#大小#\r\n#类型#",
           0);
  ComboSetTip(templateBox, u"可以使用：#标题#、#地址#、#宽#、#高#、#大小#、#类型#");
  CreateAt(templateBox, bottomBar, 802, 42, 435, 38, 116);

  SetUpStartButton(startButton, kStartCaption, 16);
  CreateAt(startButton, bottomBar, 9, 42, 562, 40, 117);

  WinControlSetText(saveDirectoryLabel, u"保存目录：");
  WindowSetFontText(saveDirectoryLabel, kPanelFont);
  CreateAt(saveDirectoryLabel, bottomBar, 9, 6, 79, 26, 118);

  // Keywords are separated by "|"; this default holds two.
  WinControlSetText(keywordEdit, u"外星人|人工智能");
  WindowSetFontText(keywordEdit, kPanelFont);
  CreateAt(keywordEdit, *this, 109, 6, 795, 26, 119);
  // The buttons lie over the right ends of the two edit boxes, whose text stays clear of them.
  if (auto* edit = qobject_cast<QLineEdit*>(keywordEdit.Widget()))
    edit->setTextMargins(0, 0, 70, 0);
  if (auto* edit = qobject_cast<QLineEdit*>(saveDirectoryEdit.Widget()))
    edit->setTextMargins(0, 0, DpiScaleRounded(30), 0);
  // keywordEdit is created after the paste and input buttons it lies under, so raising puts the
  // three buttons back on top of the edits.
  for (rg_DorvaneAnNiu1* button : {&pasteButton, &inputButton, &folderButton})
    if (button->Widget()) button->Widget()->raise();
}

// The order matters: the save folder default is set before the load so that a stored folder wins,
// and the last resize lays out the list for the current size.
void rg_GuanJianCiCaiJiJieMianLei::AfterCreateChildren() {
  SetUpResultList(resultList);
  // The configuration is loaded by now (the panel is built before it).
  settings.Update([](KeywordSettings& s) { s.pictureLimit = CurrentAppEndpoints().pictureLimit; });
  WinControlSetText(saveDirectoryEdit, DefaultSaveFolder());
  SyncKeywordSettings(0, 0);
  // Captured again because SyncKeywordSettings returns before its own capture when there is no
  // window or configuration.
  CaptureSettings();
  ClientSizeChanged(WindowClientWidth(*this), WindowClientHeight(*this));
}

void rg_GuanJianCiCaiJiJieMianLei::ClientSizeChanged(int width, int height) {
  // The base layout runs first; then the result list takes the height left above the bottom bar.
  rg_ZuJianBuJuQi::ClientSizeChanged(width, height);
  LayoutListAboveBar(resultList, bottomBar, width, height);
}

void rg_GuanJianCiCaiJiJieMianLei::CaptureSettings() {
  // Starts from the current record so fields no control holds, such as searchHost and
  // pictureLimit, keep their values.
  KeywordSettings s = settings.Get();
  s.keywords = WinControlGetText(keywordEdit);
  s.sizeIndex = ComboGetIndex(sizeBox);
  s.typeIndex = ComboGetIndex(typeBox);
  s.colourIndex = ComboGetIndex(colourBox);
  s.colourItem = ComboGetText(colourBox);
  s.saveDirectory = WinControlGetText(saveDirectoryEdit);
  s.countText = ComboGetText(countBox);
  s.namingIndex = ComboGetIndex(namingBox);
  s.threadText = ComboGetText(threadBox);
  // The proxy is read from proxy_, not from proxyBox's text.
  s.proxy = proxy_.Text();
  s.templateText = ComboGetText(templateBox);
  // The whole record is replaced in one Update, so a reader never sees half of a capture.
  settings.Update([&](KeywordSettings& record) { record = s; });
}

void rg_GuanJianCiCaiJiJieMianLei::SyncKeywordSettings(int save, int write) {
  rg_DorvaneMFCZuJianPeiZhiLei* config = GlobalControlConfig();
  if (!HasWindow() || !config) return;
  // Every Sync call below takes only the config, so the section and direction set here decide what
  // they load or save.
  config->currentSection = u"关键词采集";
  config->direction = save;
  SyncEditBoxState(*config, keywordEdit, std::u16string_view(u"关键词"), 1);
  SyncComboBoxState(*config, sizeBox, std::u16string_view(u"尺寸"), 0);
  SyncComboBoxState(*config, typeBox, std::u16string_view(u"类型"), 0);
  SyncComboBoxState(*config, colourBox, std::u16string_view(u"颜色"), 0);
  SyncEditBoxState(*config, saveDirectoryEdit, std::u16string_view(u"保存目录"), 0);
  SyncComboBoxState(*config, countBox, std::u16string_view(u"采集数量"), 1);
  SyncComboBoxState(*config, namingBox, std::u16string_view(u"保存文件名"), 0);
  SyncComboBoxState(*config, threadBox, std::u16string_view(u"线程数"), 0);
  // proxy_ gives back the value in effect after the load or save, and the record takes it.
  const std::u16string proxy = proxy_.Sync(*config, save, u"代理", settings.Get().proxy);
  settings.Update([&](KeywordSettings& s) { s.proxy = proxy; });
  SyncComboBoxState(*config, templateBox, std::u16string_view(u"仅保存图片地址"), 1);
  // On load the record takes the restored controls; on save the caller captures.
  if (!save) CaptureSettings();
  if (save && write)
    (void)SaveConfigFile(*config, u"");  // a failed write is tried again at the next save
}

// Each branch that changes a control's text captures the settings itself.
int rg_GuanJianCiCaiJiJieMianLei::OnClick(WinControl& source) {
  if (&source == &folderButton) {
    std::u16string path =
        browseForFolder(u"选择自动保存到的文件夹", WinControlGetText(saveDirectoryEdit));
    WinControlSetText(saveDirectoryEdit, path);
    CaptureSettings();
  } else if (&source == &inputButton) {
    // The edit keeps keywords joined by "|" and the dialog shows one per line, so "a|b" is shown
    // as "a\r\nb", and the answer's lines are joined with "|" again.
    std::u16string text = WinControlGetText(keywordEdit);
    FastReplaceAll(text, u"|", u"\r\n");
    std::u16string result;
    // The keywords change only when askText returns 1.
    if (askText(text, u"", u"输入关键词，一行一个，或使用|隔开：", result) == 1) {
      NormalizeLineBreaks(result, u"\r\n");
      FastReplaceAll(result, u"\r\n", u"|");
      WinControlSetText(keywordEdit, result);
      CaptureSettings();
    }
  } else if (&source == &pasteButton) {
    // The clipboard text replaces all of the keywords.
    WinControlSetText(keywordEdit, ClipboardGetText());
    CaptureSettings();
  } else if (&source == &startButton) {
    RunKeywordCollection();
  }
  return 0;
}

int rg_GuanJianCiCaiJiJieMianLei::OnRightClick(WinControl& source) {
  // For "cat|dog" this opens the search page of "cat" with the current filters, page 0, in the
  // shell.
  if (&source == &startButton) {
    std::u16string text = WinControlGetText(keywordEdit);
    FastReplaceAll(text, u"|", u"\r\n");
    std::u16string first = TakeFirstTextLine(text, 1);
    std::u16string address = BuildImageSearchUrl(settings.Get(), first, 0);
    OpenWithShell(address, u"", 0, 0);
  } else if (&source == &folderButton) {
    // Right-clicking the folder button opens the save folder in the shell.
    std::u16string folder = WinControlGetText(saveDirectoryEdit);
    OpenWithShell(folder, u"", 0, 0);
  }
  return 0;
}

int rg_GuanJianCiCaiJiJieMianLei::OnKeywordThreadCountChanged(rg_DorvaneZuGeKuang1& box) {
  // A change during a run applies to the pool at once; while idle the next run reads the box.
  if (&box == &threadBox) run.Frame().ApplyThreadText(ComboGetText(threadBox));
  return 0;
}

// With a run active the click only asks it to stop. Otherwise the settings are saved and the file
// written before the run starts, then captured so the run reads the current controls.
void rg_GuanJianCiCaiJiJieMianLei::RunKeywordCollection() {
  if (StopInsteadOfStart(kStartCaption)) return;
  SyncKeywordSettings(1, 1);
  CaptureSettings();
  run.Run();
}
