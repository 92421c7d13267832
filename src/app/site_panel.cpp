/*
 * Builds the whole-site collection panel's controls, keeps its settings record in step with them,
 * and starts or stops the crawl. AfterCreateChildren fills the result list, puts in the default
 * save folder, loads the "整站采集" section and copies every control into the record. The handlers
 * bound in BindChildEvents copy the controls again whenever one changes. The run reads the record
 * rather than the controls, so each path here that changes a control ends in CaptureSettings.
 * Starting a run saves the section and writes the file before the run reads the record.
 */
#include "app/site_panel.h"

#include <QLineEdit>
#include <QWidget>

#include "controls/combo_state.h"
#include "controls/control_state.h"
#include "controls/input_box.h"
#include "controls/svg_icons.h"
#include "controls/ui_helpers.h"
#include "foundation/config_store.h"
#include "foundation/fast_search.h"
#include "foundation/file_helpers.h"
#include "foundation/text_utils.h"
#include "platform/core/desktop.h"
#include "runs/app_settings.h"
#include "views/folder_browse.h"
#include "web/shell_open.h"

namespace {
// The start button's idle caption. RunSiteCollection passes it to StopInsteadOfStart to tell a
// start click from a stop click.
const std::u16string kStartCaption = u"开始采集";

// style 1: editable, 2: list only.
std::u16string DefaultSaveFolder() { return ProgramDirectory() + u"整站采集图片"; }
}  // namespace

// The controls do not exist yet, so only the picture limit is seeded here. The other fields wait
// for CaptureSettings. The binding is tied to this panel so the destructor can revoke every
// handler at once.
rg_ZhengZhanCaiJiJieMianLei::rg_ZhengZhanCaiJiJieMianLei() : binding_(EventBinding::Create(this)) {
  SetBackColor(0xFFFFFF);
  bottomBar.SetBackColor(0xFFFFFF);
  settings.Update([](SiteSettings& s) { s.pictureLimit = CurrentAppEndpoints().pictureLimit; });
}

rg_ZhengZhanCaiJiJieMianLei::~rg_ZhengZhanCaiJiJieMianLei() {
  // Revoking first keeps control events from reaching handlers on a panel that is being destroyed.
  binding_->Revoke();
  // Workers report to the list and the button: they leave before any of it goes.
  run.Frame().StopWorkers();
}

// The design size is scaled to the screen's DPI and rounded to whole pixels.
int rg_ZhengZhanCaiJiJieMianLei::DesignWidth() const { return DpiScaleRounded(1246); }
int rg_ZhengZhanCaiJiJieMianLei::DesignHeight() const { return DpiScaleRounded(680); }

void rg_ZhengZhanCaiJiJieMianLei::BindChildEvents() {
  // Both check boxes are cast to buttons so they share the button handlers. OnClick tells all six
  // sources apart by address.
  for (rg_DorvaneAnNiu1* button : {&pasteButton, &inputButton, &folderButton, &startButton,
                                   static_cast<rg_DorvaneAnNiu1*>(&exportCheck),
                                   static_cast<rg_DorvaneAnNiu1*>(&titleCheck)}) {
    button->clicked.Bind(binding_, [this](rg_DorvaneAnNiu1& b, int) { return OnClick(b); });
    button->rightClicked.Bind(binding_, [this](rg_DorvaneAnNiu1& b) { return OnRightClick(b); });
  }
  // Every box calls CaptureSettings on change. The thread box also goes to OnThreadCountChanged,
  // and proxy_ is handed the proxy box's handling.
  BindSettingsBoxes(
      binding_,
      {&sizeBox, &depthBox, &browserBox, &countBox, &namingBox, &threadBox, &proxyBox, &templateBox,
       &subLayerBox},
      [this] { CaptureSettings(); },
      [this](rg_DorvaneZuGeKuang1& b) { return OnThreadCountChanged(b); }, &proxy_);
  BindSettingsEdits(binding_, {&saveDirectoryEdit, &addressEdit}, [this] { CaptureSettings(); });
  // A double-click opens the row's address. The handler returns 0, like the click handlers.
  resultList.CellDoubleClicked.Bind(binding_, [this](rg_DorvaneChaoLieKuang& list, int row, int) {
    OpenResultRowAddress(list, row);
    return 0;
  });
}

// Positions are design units on this panel or on bottomBar. The last CreateAt argument is the
// control id, 101 to 121 in creation order.
void rg_ZhengZhanCaiJiJieMianLei::CreateChildren() {
  resultList.clearSelectionOnEmptyClick = 1;
  resultList.multipleSelection = 1;
  CreateAt(resultList, *this, 10, 42, 1225, 515, 101);

  ButtonSetCaption(exportCheck, u"网址");
  ButtonSetTip(exportCheck, u"选中才会导出");
  WindowSetFontText(exportCheck, kPanelFont);
  CreateAt(exportCheck, *this, 186, 99, 70, 26, 102);
  // Nothing reads it; where it stands it would lie over the list's rows.
  WindowSetVisible(exportCheck, false);

  SetUpIconButton(pasteButton, 500, 16, u"粘贴关键词列表");
  CreateAt(pasteButton, *this, 716, 6, 26, 26, 103);
  SetUpIconButton(inputButton, 501, 16, u"弹出窗口输入关键词列表");
  CreateAt(inputButton, *this, 741, 6, 26, 26, 104);

  // The record keeps this box's text, not its index, and the run parses the size rule from that
  // text.
  SetUpBox(sizeBox, u"尺寸", 1,
           u"默认\r\n大于500x300\r\n小于500x300\r\n等于500x300\r\n不等于500x300", 0);
  CreateAt(sizeBox, *this, 775, 6, 158, 26, 105);
  // Only the index is stored. The run turns depthIndex into a number of layers with CrawlDepth,
  // and reads it again before each layer.
  SetUpBox(depthBox, u"层次", 2, u"1层\r\n2层\r\n3层\r\n4层\r\n5层\r\n6层\r\n7层\r\n8层\r\n9层", 0);
  CreateAt(depthBox, *this, 940, 6, 83, 26, 106);

  // LayoutListAboveBar keeps this bar under the list when the panel is resized.
  CreateAt(bottomBar, *this, 0, 570, 1257, 95, 107);

  // CaptureSettings keeps both this box's index and its text, and the page reader receives both.
  SetUpBox(browserBox, u"浏览器", 2,
           u"无\r\n等待2秒\r\n等待3秒\r\n等待5秒\r\n等待7秒\r\n等待10秒\r\n等待13秒\r\n等待15秒\r\n"
           u"等待20秒\r\n等待30秒\r\n等待50秒\r\n等待100秒",
           0);
  ComboSetTip(browserBox,
              u"有些网页是js动态加载内容就需要使用浏览器，使用浏览器就需要设置等待多久返回网页");
  CreateAt(browserBox, bottomBar, 1099, 42, 139, 38, 108);

  // The six shared collection controls take the ids from 109 on, which is why templateBox follows
  // with 115.
  CreateCollectionBar({folderButton, countBox, namingBox, threadBox, saveDirectoryEdit, proxyBox},
                      bottomBar, 109);
  // The run's IsSiteAddressOnly test on this text decides between writing address lines to a text
  // file and downloading the pictures.
  SetUpBox(templateBox, u"仅保存图片地址", 1, u"无\r\n#标题#、#地址#\r\n#标题#\r\n#地址#", 0);
  ComboSetTip(templateBox, u"可以使用：#标题#、#地址#、#宽#、#高#、#大小#、#类型#");
  CreateAt(templateBox, bottomBar, 802, 42, 289, 38, 115);

  SetUpStartButton(startButton, kStartCaption, 13);
  CreateAt(startButton, bottomBar, 9, 42, 562, 40, 116);

  WinControlSetText(saveDirectoryLabel, u"保存目录：");
  WindowSetFontText(saveDirectoryLabel, kPanelFont);
  CreateAt(saveDirectoryLabel, bottomBar, 9, 6, 79, 26, 117);

  WindowSetFontText(addressEdit, kPanelFont);
  CreateAt(addressEdit, *this, 96, 6, 673, 26, 118);

  ButtonSetCaption(titleCheck, u"有标题");
  ButtonSetTip(titleCheck, u"图片代码必须有title或alt标题才会采集");
  CreateAt(titleCheck, *this, 1166, 6, 83, 26, 119);
  // The index becomes the run's sub-layer mode, which SubLayerMatchText and AcceptSiteLink use to
  // decide which links join the next layer.
  SetUpBox(subLayerBox, u"子层匹配", 2, u"域名\r\n父目录\r\n源网址", 0);
  CreateAt(subLayerBox, *this, 1030, 6, 128, 26, 120);

  WinControlSetText(addressLabel, u"网址列表：");
  addressLabel.textColor = 0xC06000;
  WindowSetFontText(addressLabel, kPanelFont);
  CreateAt(addressLabel, *this, 13, 6, 96, 26, 121);
  // The label's box reaches into the address box: the address box's text stays in front.
  if (addressLabel.Widget()) addressLabel.Widget()->lower();

  // The buttons lie over the right ends of the two edit boxes, whose text stays clear of them.
  if (auto* edit = qobject_cast<QLineEdit*>(addressEdit.Widget()))
    edit->setTextMargins(0, 0, DpiScaleRounded(70), 0);
  if (auto* edit = qobject_cast<QLineEdit*>(saveDirectoryEdit.Widget()))
    edit->setTextMargins(0, 0, DpiScaleRounded(30), 0);
  for (rg_DorvaneAnNiu1* button : {&pasteButton, &inputButton, &folderButton})
    if (button->Widget()) button->Widget()->raise();
}

// SyncSiteSettings returns early without a window or configuration, and then skips its own
// capture. The explicit CaptureSettings makes sure the record is filled either way. The closing
// resize lays the list out once at the current size.
void rg_ZhengZhanCaiJiJieMianLei::AfterCreateChildren() {
  SetUpResultList(resultList);
  WinControlSetText(saveDirectoryEdit, DefaultSaveFolder());
  SyncSiteSettings(0, 0);
  CaptureSettings();
  ClientSizeChanged(WindowClientWidth(*this), WindowClientHeight(*this));
}

void rg_ZhengZhanCaiJiJieMianLei::ClientSizeChanged(int width, int height) {
  // The base class lays out first. Then the list is fitted above the bottom bar.
  rg_ZuJianBuJuQi::ClientSizeChanged(width, height);
  LayoutListAboveBar(resultList, bottomBar, width, height);
}

// Starts from the current record, so fields no control holds (such as pictureLimit, set in the
// constructor) survive. The whole copy is then written back in one Update.
void rg_ZhengZhanCaiJiJieMianLei::CaptureSettings() {
  SiteSettings s = settings.Get();
  s.addresses = WinControlGetText(addressEdit);
  s.sizeText = ComboGetText(sizeBox);
  s.depthIndex = ComboGetIndex(depthBox);
  s.subLayerIndex = ComboGetIndex(subLayerBox);
  s.needTitle = titleCheck.checked != 0;
  s.saveDirectory = WinControlGetText(saveDirectoryEdit);
  s.countText = ComboGetText(countBox);
  s.namingIndex = ComboGetIndex(namingBox);
  s.threadText = ComboGetText(threadBox);
  s.proxy = proxy_.Text();
  s.templateText = ComboGetText(templateBox);
  s.browserIndex = ComboGetIndex(browserBox);
  s.browserText = ComboGetText(browserBox);
  settings.Update([&](SiteSettings& record) { record = s; });
}

// config->direction makes the same list of keys load or save. Nothing happens while the panel has
// no window or no configuration exists.
void rg_ZhengZhanCaiJiJieMianLei::SyncSiteSettings(int save, int write) {
  rg_DorvaneMFCZuJianPeiZhiLei* config = GlobalControlConfig();
  if (!HasWindow() || !config) return;
  config->currentSection = u"整站采集";
  config->direction = save;
  SyncEditBoxState(*config, addressEdit, std::u16string_view(u"关键词"), 1);
  SyncComboBoxState(*config, sizeBox, std::u16string_view(u"尺寸"), 1);
  SyncComboBoxState(*config, depthBox, std::u16string_view(u"层次"), 0);
  SyncComboBoxState(*config, subLayerBox, std::u16string_view(u"子层匹配"), 0);
  SyncCheckBoxState(*config, titleCheck, std::u16string_view(u"有标题"));
  SyncEditBoxState(*config, saveDirectoryEdit, std::u16string_view(u"保存目录"), 0);
  SyncComboBoxState(*config, countBox, std::u16string_view(u"采集数量"), 1);
  SyncComboBoxState(*config, namingBox, std::u16string_view(u"保存文件名"), 0);
  SyncComboBoxState(*config, threadBox, std::u16string_view(u"线程数"), 0);
  // A save does not run CaptureSettings here, so the record's proxy is refreshed from what Sync
  // returns. This keeps it equal to what was stored.
  const std::u16string proxy = proxy_.Sync(*config, save, u"代理", settings.Get().proxy);
  settings.Update([&](SiteSettings& s) { s.proxy = proxy; });
  SyncComboBoxState(*config, templateBox, std::u16string_view(u"仅保存图片地址"), 1);
  SyncComboBoxState(*config, browserBox, std::u16string_view(u"浏览器"), 0);
  // After a load the controls show the stored values, and these are copied into the record.
  if (!save) CaptureSettings();
  if (save && write)
    (void)SaveConfigFile(*config, u"");  // a failed write is tried again at the next save
}

// Example: a pasted "a\nb\r\nc" ends as "a|b|c". Breaks are first made uniform as \r\n, so a
// single replacement catches every one.
void rg_ZhengZhanCaiJiJieMianLei::SetAddressList(std::u16string text) {
  // The box holds one line: line breaks are kept as the "|" that separates addresses too.
  NormalizeLineBreaks(text, u"\r\n");
  FastReplaceAll(text, u"\r\n", u"|");
  WinControlSetText(addressEdit, text);
  CaptureSettings();
}

int rg_ZhengZhanCaiJiJieMianLei::OnClick(WinControl& source) {
  if (&source == &folderButton) {
    std::u16string path =
        browseForFolder(u"选择自动保存到的文件夹", WinControlGetText(saveDirectoryEdit));
    WinControlSetText(saveDirectoryEdit, path);
    CaptureSettings();
  } else if (&source == &inputButton) {
    std::u16string text = WinControlGetText(addressEdit);
    // The dialog shows one address per line. Only a confirmed dialog (result 1) replaces the list,
    // and its lines are folded back into "|" form.
    FastReplaceAll(text, u"|", u"\r\n");
    std::u16string result;
    if (askText(text, u"", u"输入网页地址，一行一个，或使用|隔开：", result) == 1)
      SetAddressList(result);
  } else if (&source == &pasteButton) {
    SetAddressList(ClipboardGetText());
  } else if (&source == &startButton) {
    RunSiteCollection();
  } else if (&source == &titleCheck) {
    CaptureSettings();
  }
  return 0;
}

// Only the folder button reacts: it opens the save folder, which is the action the end-of-run
// message points to.
int rg_ZhengZhanCaiJiJieMianLei::OnRightClick(WinControl& source) {
  if (&source == &folderButton) {
    std::u16string folder = WinControlGetText(saveDirectoryEdit);
    OpenWithShell(folder, u"", 0, 0);
  }
  return 0;
}

int rg_ZhengZhanCaiJiJieMianLei::OnThreadCountChanged(rg_DorvaneZuGeKuang1& box) {
  // A change during a run applies to the pool at once; while idle the next run reads the box.
  if (&box == &threadBox) run.Frame().ApplyThreadText(ComboGetText(threadBox));
  return 0;
}

// While a run is going, StopInsteadOfStart handles the click as a stop. Otherwise the section is
// saved and the file written, and the controls are captured once more so the run starts from what
// they show.
void rg_ZhengZhanCaiJiJieMianLei::RunSiteCollection() {
  if (StopInsteadOfStart(kStartCaption)) return;
  SyncSiteSettings(1, 1);
  CaptureSettings();
  run.Run();
}
