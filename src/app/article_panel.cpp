/*
 * Builds the article re-save panel's controls, binds their events and keeps the run's options in
 * step with them. The constructor points the seams at the shell and the secret store and copies
 * the picture limit. CreateChildren places the controls, and AfterCreateChildren loads section
 * "转存文章图" and lays them out. Each change to a box, the folder edit or a button calls
 * CaptureSettings, which copies the controls into the LiveSettings that ArticleResaveRun reads.
 * The start button saves and writes the section, captures again and runs, or asks for a stop when
 * StopInsteadOfStart reports true.
 */
#include "app/article_panel.h"

#include <QLineEdit>
#include <QWidget>

#include "controls/combo_state.h"
#include "controls/control_state.h"
#include "controls/input_box.h"
#include "controls/ui_helpers.h"
#include "foundation/config_store.h"
#include "foundation/file_helpers.h"
#include "foundation/text_utils.h"
#include "platform/core/desktop.h"
#include "platform/core/runtime.h"
#include "runs/app_settings.h"
#include "runs/proxy_secret.h"
#include "views/folder_browse.h"
#include "web/shell_open.h"

namespace {
// StopInsteadOfStart compares the button against this caption, and the RunView in the header
// spells out the same text, so the two must change together.
const std::u16string kStartCaption = u"开始转存";
// OutputFolder appends this sub-folder name to the article folder when overwriting is off.
const std::u16string kOutputFolderName = u"转存文章";

// askText shows this prompt, and the text it returns becomes exclusionButton.tagText, the wildcard
// the run reads as its exclusion.
const std::u16string kExclusionPrompt =
    u"文章中可能有些图片地址你不需要转存，就可以设定一个地址范围来忽略它\r\n"
    u"例如：img.example.com 忽略这个网站的图片\r\n"
    u"例如：img.example.com|pic.example.net 忽略这两个网站的图片\r\n"
    u"例如：img.example.com/upload/ 忽略这个网站一个目录的图片\r\n"
    u"你还可以使用通配符 * 来任意匹配，实现更广范围的网址忽略（* 代表任意个任意字符）。\r\n"
    u"如果不需要排除，直接留空即可";

// These are the template box's items, separated by "\r\n". The box starts on item 0, "img", which
// matches ArticleSettings' default folderTemplate.
const std::u16string kFolderTemplates =
    u"img\r\nfile\\img\r\n[标题值]\r\nimg_[标题值]\r\nfiles\\img_[标题值]\r\n[域名]\\[年月日]\r\n"
    u"file\\[年]\r\nfile\\[年月]\r\nfile\\[年月日]\r\nfile\\[年]\\[月]\\[日]\r\nfile\\[年月日时]"
    u"\r\n"
    u"file\\[年月日时分]\r\nfile\\[年月日时分秒]\r\nfile\\[随机数字]\r\nimg\\[随机字母]\r\n"
    u"xiazai\\[随机数母]\r\nfile\\[随机字母6-9]\r\nfile\\[随机数母8]";

bool IsWebAddress(const std::u16string& text) {
  std::u16string lower = TextToLowerAscii(text.substr(0, 8));
  return lower.starts_with(u"http://") || lower.starts_with(u"https://");
}
}  // namespace

void SetArticleListColumns(rg_DorvaneChaoLieKuang& list) { SetUpResultList(list, u"文章标题"); }

// Besides the seams, the picture limit is copied once from the current endpoints. CaptureSettings
// starts from settings.Get(), so this value survives every later capture.
rg_ZhuaiCunWenZhangTuJieMianLei::rg_ZhuaiCunWenZhangTuJieMianLei()
    : binding_(EventBinding::Create(this)) {
  SetBackColor(0xFFFFFF);
  settingsFrame.SetBackColor(0xFFFFFF);
  openWithShell = [](const std::u16string& target) {
    std::u16string copy = target;
    OpenWithShell(copy, u"", 0, 0);
  };
  cloudPanel.readSecret = [](const std::u16string& name) {
    return CurrentSecretStore().ReadSecret(name);
  };
  cloudPanel.writeSecret = [](const std::u16string& name, const std::u16string& value) {
    return CurrentSecretStore().WriteSecret(name, value);
  };
  settings.Update([](ArticleSettings& s) { s.pictureLimit = CurrentAppEndpoints().pictureLimit; });
}

// The bindings are revoked first so that no control event reaches a panel that is going away. The
// workers are then stopped before the members they report into are destroyed.
rg_ZhuaiCunWenZhangTuJieMianLei::~rg_ZhuaiCunWenZhangTuJieMianLei() {
  binding_->Revoke();
  // Workers report into the list and the buttons.
  run.Frame().StopWorkers();
}

// The design size is 1246 by 680, scaled for DPI and rounded.
int rg_ZhuaiCunWenZhangTuJieMianLei::DesignWidth() const { return DpiScaleRounded(1246); }
int rg_ZhuaiCunWenZhangTuJieMianLei::DesignHeight() const { return DpiScaleRounded(680); }

void rg_ZhuaiCunWenZhangTuJieMianLei::BindChildEvents() {
  // All six clickable controls share one handler, which tells them apart by address. The two check
  // boxes are cast to the button type so that they can join this list.
  for (rg_DorvaneAnNiu1* button : {&folderButton, &cloudButton, &startButton, &exclusionButton,
                                   static_cast<rg_DorvaneAnNiu1*>(&overwriteCheck),
                                   static_cast<rg_DorvaneAnNiu1*>(&exportCheck)}) {
    button->clicked.Bind(binding_,
                         [this](rg_DorvaneAnNiu1& b, int) { return OnArticleButtonClick(b); });
    button->rightClicked.Bind(binding_,
                              [this](rg_DorvaneAnNiu1& b) { return OnArticleButtonRightClick(b); });
  }
  // Any edit to these boxes or to the folder edit recaptures every option, so a running run picks
  // up the new values at its next step.
  BindSettingsBoxes(binding_,
                    {&namingBox, &threadBox, &downloadPrefixBox, &outputPrefixBox, &templateBox,
                     &refererBox, &filterBox},
                    [this] { CaptureSettings(); });
  BindSettingsEdits(binding_, {&folderEdit}, [this] { CaptureSettings(); });
  resultList.CellDoubleClicked.Bind(binding_, [this](rg_DorvaneChaoLieKuang&, int row, int column) {
    return OnArticleListCellDoubleClick(row, column);
  });
}

// Positions are in design units, and ids 101 to 118 follow the order in which the header declares
// the controls.
void rg_ZhuaiCunWenZhangTuJieMianLei::CreateChildren() {
  resultList.clearSelectionOnEmptyClick = 1;
  resultList.multipleSelection = 1;
  CreateAt(resultList, *this, 10, 42, 1225, 515, 101);

  ButtonSetCaption(exportCheck, u"网址");
  ButtonSetTip(exportCheck, u"选中才会导出");
  CreateAt(exportCheck, *this, 186, 99, 70, 26, 102);
  // The export check is created but stays hidden.
  WindowSetVisible(exportCheck, false);

  folderButton.svgSources[0] = LoadProgramResource(501, 10);
  folderButton.svgWidth = 16;
  folderButton.svgHeight = 16;
  folderButton.margin = 0;
  ButtonSetTip(folderButton, u"右击打开转存文章");
  CreateAt(folderButton, *this, 678, 6, 26, 26, 103);

  // This frame is the bottom bar that ClientSizeChanged lays the result list out above.
  CreateAt(settingsFrame, *this, 0, 570, 1257, 82, 104);
  // The last argument is the starting item. Item 3, "自动命名", matches namingIndex 3; outputPrefixBox
  // starts on 2 (".") and downloadPrefixBox on -1 (none), matching the defaults "." and empty.
  SetUpBox(namingBox, u"保存文件名", 2, u"图片名\r\n图片路径\r\n文章标题\r\n自动命名", 3);
  CreateAt(namingBox, settingsFrame, 924, 12, 193, 26, 105);
  SetUpThreadBox(threadBox);
  CreateAt(threadBox, settingsFrame, 1123, 12, 115, 26, 106);
  SetUpBox(downloadPrefixBox, u"下载时·路径前缀", 1, u"无\r\nhttps://img.example.com", -1);
  ComboSetTip(downloadPrefixBox,
              u"如果图片中有相对路径，需要填入该相对路径的前缀域名才能下载图片，填无或留空则不下载"
              u"相对路径的图片");
  CreateAt(downloadPrefixBox, settingsFrame, 640, 44, 278, 26, 107);
  SetUpBox(outputPrefixBox, u"输出时·路径前缀", 1, u"无\r\nhttps://pic.example.com\r\n.", 2);
  ComboSetTip(outputPrefixBox,
              u"填小数点.代表相对父路径，填无或留空代表相对根路径，填域名代表绝对路径。如果使用了云"
              u"转储，这里设置的域名自动为云转储直链的域名，不设置或设置为.则使用云转储自带域名。");
  CreateAt(outputPrefixBox, settingsFrame, 924, 44, 314, 26, 108);
  SetUpBox(templateBox, u"图片存放子目录名", 1, kFolderTemplates, 0);
  ComboSetTip(templateBox,
              u"可以引用多种[元符]，弹出列表可查看元符示例。如果想每篇文章一个图片目录，可以引用["
              u"标题值]");
  CreateAt(templateBox, settingsFrame, 640, 12, 278, 26, 109);

  ButtonSetCaption(cloudButton, u"云转储..");
  cloudButton.svgSources[0] = LoadProgramResource(510, 10);
  ButtonSetBaseColour(cloudButton, 0x004488);
  ButtonSetTip(cloudButton, u"打开云转储设置面板");
  CreateAt(cloudButton, settingsFrame, 10, 12, 86, 58, 110);

  SetUpStartButton(startButton, kStartCaption, 16);
  CreateAt(startButton, settingsFrame, 109, 12, 518, 58, 111);

  // Hidden until the cloud-dump button shows it over the start button and the boxes.
  CreateAt(cloudPanel, settingsFrame, 109, 12, 1134, 58, 112);
  // Its design rectangle covers the start button and the prefix and template boxes, which the
  // cloud button raises it over.
  WindowSetVisible(cloudPanel, false);

  SetUpBox(refererBox, u"图片来路", 1,
           u"无\r\nhttps://www.bing.com/\r\nhttps://cn.bing.com/images/\r\nhttps://image.so.com/",
           0);
  ComboSetTip(refererBox,
              u"有些图片在转存时需要提供文章来路，就是文章来源链接或主站首页，填无则无来路，填空则"
              u"使用图片本身来路。");
  CreateAt(refererBox, *this, 915, 6, 230, 26, 113);
  SetUpBox(filterBox, u"文章过滤", 1,
           u"{参数分隔符}其它分隔符\r\n*.html|*.htm|*.txt\r\n*.html|*.htm\r\n*.txt\r\n*.*", 0);
  CreateAt(filterBox, *this, 710, 6, 198, 26, 114);

  ButtonSetCaption(exclusionButton, u"排除图片..");
  exclusionButton.svgWidth = 23;
  exclusionButton.svgHeight = 23;
  CreateAt(exclusionButton, *this, 1155, 6, 79, 26, 115);

  ButtonSetCaption(overwriteCheck, u"覆盖原文件");
  // All four state colours are white, so the check box blends into the white panel.
  overwriteCheck.backColors = StateColors{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  ButtonSetTip(overwriteCheck, u"转存成功后，是否覆盖原文件，否则建立一个转存文章子目录输出");
  CreateAt(overwriteCheck, *this, 575, 8, 102, 22, 116);

  WindowSetFontText(folderEdit, kPanelFont);
  CreateAt(folderEdit, *this, 96, 6, 608, 26, 117);
  // The check box and the folder button lie over the edit box's right end.
  if (auto* edit = qobject_cast<QLineEdit*>(folderEdit.Widget()))
    edit->setTextMargins(0, 0, DpiScaleRounded(160), 0);

  WinControlSetText(folderLabel, u"文章目录：");
  folderLabel.textColor = 0xC06000;
  WindowSetFontText(folderLabel, kPanelFont);
  CreateAt(folderLabel, *this, 13, 6, 96, 26, 118);

  // The check box and the folder button overlap the folder edit, so they are raised to draw above
  // it.
  for (WinControl* control :
       {static_cast<WinControl*>(&overwriteCheck), static_cast<WinControl*>(&folderButton)})
    if (control->Widget()) control->Widget()->raise();
}

// The settings are loaded before this capture. SyncArticleSettings returns early when there is no
// window or config, and the explicit capture still fills the options from the controls in that
// case.
void rg_ZhuaiCunWenZhangTuJieMianLei::AfterCreateChildren() {
  SetArticleListColumns(resultList);
  SyncArticleSettings(0, 0);
  CaptureSettings();
  ClientSizeChanged(WindowClientWidth(*this), WindowClientHeight(*this));
}

void rg_ZhuaiCunWenZhangTuJieMianLei::ClientSizeChanged(int width, int height) {
  rg_ZuJianBuJuQi::ClientSizeChanged(width, height);
  LayoutListAboveBar(resultList, settingsFrame, width, height);
}

// The capture starts from the current record, so fields that no control holds, such as
// pictureLimit, keep their values.
void rg_ZhuaiCunWenZhangTuJieMianLei::CaptureSettings() {
  ArticleSettings s = settings.Get();
  s.articleFolder = WinControlGetText(folderEdit);
  s.filter = ComboGetText(filterBox);
  s.referer = ComboGetText(refererBox);
  s.exclusion = exclusionButton.tagText;
  s.folderTemplate = ComboGetText(templateBox);
  s.namingIndex = ComboGetIndex(namingBox);
  s.threadText = ComboGetText(threadBox);
  s.downloadPrefix = ComboGetText(downloadPrefixBox);
  s.outputPrefix = ComboGetText(outputPrefixBox);
  s.overwrite = overwriteCheck.checked != 0;
  settings.Update([&](ArticleSettings& record) { record = s; });
}

// config->direction carries save: 1 copies the controls into the section, 0 fills the controls
// from it. Only after a load are the options recaptured and the cloud caption refreshed.
void rg_ZhuaiCunWenZhangTuJieMianLei::SyncArticleSettings(int save, int write) {
  rg_DorvaneMFCZuJianPeiZhiLei* config = GlobalControlConfig();
  if (!HasWindow() || !config) return;
  config->currentSection = u"转存文章图";
  config->direction = save;
  // The boxes' keys come from their labels, the check box's and the button's from captions.
  const std::u16string_view fromControl;
  SyncEditBoxState(*config, folderEdit, std::u16string_view(u"文章目录"), 0);
  SyncCheckBoxState(*config, overwriteCheck, fromControl);
  SyncComboBoxState(*config, filterBox, fromControl, 1);
  SyncComboBoxState(*config, refererBox, fromControl, 1);
  SyncButtonState(*config, exclusionButton, fromControl);
  SyncComboBoxState(*config, templateBox, fromControl, 1);
  SyncComboBoxState(*config, namingBox, fromControl, 0);
  SyncComboBoxState(*config, threadBox, fromControl, 0);
  SyncComboBoxState(*config, downloadPrefixBox, fromControl, 1);
  SyncComboBoxState(*config, outputPrefixBox, fromControl, 1);
  cloudPanel.CloudDumpBindSettings(save, 0, u"");
  if (!save) {
    CaptureSettings();
    ShowCloudState();
  }
  // The file is written only when both save and write are 1. SaveSettings passes write 0, so
  // closing the window only updates the section in memory.
  if (save && write)
    (void)SaveConfigFile(*config, u"");  // a failed write is tried again at the next save
}

void rg_ZhuaiCunWenZhangTuJieMianLei::ShowCloudState() {
  ButtonSetCaption(cloudButton,
                   cloudPanel.CloudDumpIsReady() ? u"云转储\r\n已启用" : u"云转储\r\n未启用");
}

// With overwrite on, the article folder itself is returned. Otherwise the result is folder plus
// "转存文章", and with onlyWhenItExists a missing sub-folder falls back to the article folder.
std::u16string rg_ZhuaiCunWenZhangTuJieMianLei::OutputFolder(bool onlyWhenItExists) const {
  std::u16string folder = NormalizePathSeparators(WinControlGetText(folderEdit));
  if (overwriteCheck.checked != 0) return folder;
  std::u16string output = WithTrailingBackslash(folder) + kOutputFolderName;
  return !onlyWhenItExists || PathExists(output) ? output : folder;
}

// The source is matched by identity against each member. Every path returns 0.
int rg_ZhuaiCunWenZhangTuJieMianLei::OnArticleButtonClick(WinControl& source) {
  if (&source == &startButton) {
    RunArticleResave();
  } else if (&source == &exclusionButton) {
    std::u16string result = exclusionButton.tagText;
    // The exclusion is replaced and recaptured only when askText returns 1. Any other result
    // leaves the old wildcard in place.
    if (askText(exclusionButton.tagText, kExclusionPrompt, u"", result) == 1) {
      exclusionButton.tagText = result;
      CaptureSettings();
    }
  } else if (&source == &folderButton) {
    WinControlSetText(folderEdit,
                      browseForFolder(u"选择文章所在文件夹", WinControlGetText(folderEdit)));
    CaptureSettings();
  } else if (&source == &cloudButton) {
    // The strip is toggled. While it is shown, the caption reads "关闭" and the strip is raised
    // above the controls it covers; when it is hidden, ShowCloudState restores the caption with
    // the enabled state.
    cloudShown_ = !cloudShown_;
    WindowSetVisible(cloudPanel, cloudShown_);
    if (cloudShown_) {
      ButtonSetCaption(cloudButton, u"关闭");
      if (cloudPanel.Widget()) cloudPanel.Widget()->raise();
    } else {
      ShowCloudState();
    }
  } else if (&source == &overwriteCheck) {
    CaptureSettings();
  }
  return 0;
}

// A right click on the folder button opens the sub-folder only if it exists, so the shell is never
// sent to a missing folder.
int rg_ZhuaiCunWenZhangTuJieMianLei::OnArticleButtonRightClick(WinControl& source) {
  if (&source == &folderButton) openWithShell(OutputFolder(true));
  return 0;
}

// Columns 0 and 1 hold addresses and column 2 holds an article's file name. A name containing "/"
// is refused, so only a plain name is joined to the output folder, which is the sub-folder
// whenever overwriting is off.
int rg_ZhuaiCunWenZhangTuJieMianLei::OnArticleListCellDoubleClick(int row, int column) {
  std::u16string cell = ListGetCell(resultList, row, column);
  if (column == 0 || column == 1) {
    // Cells hold addresses from the articles: only web addresses go to the browser.
    if (cell.find(u"://") != std::u16string::npos && IsWebAddress(cell)) openWithShell(cell);
  } else if (column == 2 && !cell.empty() && cell.find(u'/') == std::u16string::npos) {
    openWithShell(WithTrailingBackslash(OutputFolder(false)) + cell);
  }
  return 0;
}

// The section is saved and written before the run starts, then captured once more so that the
// run's first step reads what the controls show.
void rg_ZhuaiCunWenZhangTuJieMianLei::RunArticleResave() {
  if (StopInsteadOfStart(kStartCaption)) return;
  SyncArticleSettings(1, 1);
  CaptureSettings();
  run.Run();
}
