#include "app/site_panel.h"

#include <QLineEdit>
#include <QWidget>

#include "app/app_settings.h"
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
#include "views/folder_browse.h"
#include "web/shell_open.h"

namespace {
const std::u16string kStartCaption = u"开始采集";
const std::u16string kDefaultFont = u"微软雅黑, 11, 0, 0, 0, 0, 0";
// The proxy seller's page behind the proxy box's label.
const std::u16string kProxySellerPage = u"https://www.kuaidaili.com/tps/";

void CreateAt(WinControl& control, WinControl& parent, int x, int y, int width, int height,
              int id) {
  WinControlCreate(control, &parent, DpiScaleRounded(x), DpiScaleRounded(y), DpiScaleRounded(width),
                   DpiScaleRounded(height), id);
}

// style 1: editable, 2: list only.
void SetUpBox(rg_DorvaneZuGeKuang1& box, const std::u16string& label, int style,
              const std::u16string& items, int index) {
  box.style = style;
  ComboSetLabel(box, label);
  ComboSetItems(box, items);
  ComboSelectIndex(box, index);
}

void SetUpIconButton(rg_DorvaneAnNiu1& button, int icon, int size, const std::u16string& caption) {
  button.svgSources[0] = LoadProgramResource(icon, 10);
  button.svgWidth = size;
  button.svgHeight = size;
  ButtonSetCaption(button, caption);
}

std::u16string DefaultSaveFolder() { return ProgramDirectory() + u"整站采集图片"; }
}  // namespace

rg_ZhengZhanCaiJiJieMianLei::rg_ZhengZhanCaiJiJieMianLei() : binding_(EventBinding::Create(this)) {
  SetBackColor(0xFFFFFF);
  bottomBar.SetBackColor(0xFFFFFF);
  browseForFolder = [](const std::u16string& title, const std::u16string& path) {
    return BrowseForFolder(title, path, 0);
  };
  showTitleTip = [](const std::u16string& text) { ShowTitleCountdownTip(text, u""); };
  askText = [](const std::u16string& start, const std::u16string& prompt,
               const std::u16string& title,
               std::u16string& result) { return InputBoxShow(start, prompt, title, &result); };
  settings.Update([](SiteSettings& s) { s.pictureLimit = CurrentAppEndpoints().pictureLimit; });
}

rg_ZhengZhanCaiJiJieMianLei::~rg_ZhengZhanCaiJiJieMianLei() {
  binding_->Revoke();
  // Workers report to the list and the button: they leave before any of it goes.
  siteRun.StopWorkers();
}

int rg_ZhengZhanCaiJiJieMianLei::DesignWidth() const { return DpiScaleRounded(1246); }
int rg_ZhengZhanCaiJiJieMianLei::DesignHeight() const { return DpiScaleRounded(680); }

void rg_ZhengZhanCaiJiJieMianLei::BindChildEvents() {
  for (rg_DorvaneAnNiu1* button : {&pasteButton, &inputButton, &folderButton, &startButton,
                                   static_cast<rg_DorvaneAnNiu1*>(&exportCheck),
                                   static_cast<rg_DorvaneAnNiu1*>(&titleCheck)}) {
    button->clicked.Bind(binding_, [this](rg_DorvaneAnNiu1& b, int) { return OnClick(b); });
    button->rightClicked.Bind(binding_, [this](rg_DorvaneAnNiu1& b) { return OnRightClick(b); });
  }
  for (rg_DorvaneZuGeKuang1* box : {&sizeBox, &depthBox, &browserBox, &countBox, &namingBox,
                                    &threadBox, &proxyBox, &templateBox, &subLayerBox}) {
    box->itemChosen.Bind(binding_, [this](rg_DorvaneZuGeKuang1& b) {
      CaptureSettings();
      return OnThreadCountChanged(b);
    });
    box->editTextChanged.Bind(binding_, [this](rg_DorvaneZuGeKuang1&) {
      CaptureSettings();
      return 0;
    });
    box->editFocusOut.Bind(binding_, [this](rg_DorvaneZuGeKuang1& b, rg_edit_box&) {
      if (&b == &proxyBox) ShowProxyMasked(settings.Get().proxy);
      return 0;
    });
    box->faceClicked.Bind(binding_, [this](rg_DorvaneZuGeKuang1& b) {
      if (&b != &proxyBox) return 0;
      std::u16string page = kProxySellerPage;
      OpenWithShell(page, u"", 0, 0);
      return 1;
    });
  }
  for (rg_edit_box* edit : {&saveDirectoryEdit, &addressEdit})
    edit->textChanged.Bind(binding_, [this](rg_edit_box&) {
      CaptureSettings();
      return 0;
    });
  resultList.CellDoubleClicked.Bind(binding_, [this](rg_DorvaneChaoLieKuang& list, int row, int) {
    OpenResultRowAddress(list, row);
    return 0;
  });
}

void rg_ZhengZhanCaiJiJieMianLei::CreateChildren() {
  resultList.clearSelectionOnEmptyClick = 1;
  resultList.multipleSelection = 1;
  CreateAt(resultList, *this, 10, 42, 1225, 515, 101);

  ButtonSetCaption(exportCheck, u"网址");
  ButtonSetTip(exportCheck, u"选中才会导出");
  WindowSetFontText(exportCheck, kDefaultFont);
  CreateAt(exportCheck, *this, 186, 99, 70, 26, 102);
  // Nothing reads it; where it stands it would lie over the list's rows.
  WindowSetVisible(exportCheck, false);

  SetUpIconButton(pasteButton, 500, 16, u"粘贴关键词列表");
  CreateAt(pasteButton, *this, 716, 6, 26, 26, 103);
  SetUpIconButton(inputButton, 501, 16, u"弹出窗口输入关键词列表");
  CreateAt(inputButton, *this, 741, 6, 26, 26, 104);

  SetUpBox(sizeBox, u"尺寸", 1,
           u"默认\r\n大于500x300\r\n小于500x300\r\n等于500x300\r\n不等于500x300", 0);
  CreateAt(sizeBox, *this, 775, 6, 158, 26, 105);
  SetUpBox(depthBox, u"层次", 2, u"1层\r\n2层\r\n3层\r\n4层\r\n5层\r\n6层\r\n7层\r\n8层\r\n9层", 0);
  CreateAt(depthBox, *this, 940, 6, 83, 26, 106);

  CreateAt(bottomBar, *this, 0, 570, 1257, 95, 107);

  SetUpBox(browserBox, u"浏览器", 2,
           u"无\r\n等待2秒\r\n等待3秒\r\n等待5秒\r\n等待7秒\r\n等待10秒\r\n等待13秒\r\n等待15秒\r\n"
           u"等待20秒\r\n等待30秒\r\n等待50秒\r\n等待100秒",
           0);
  ComboSetTip(browserBox,
              u"有些网页是js动态加载内容就需要使用浏览器，使用浏览器就需要设置等待多久返回网页");
  CreateAt(browserBox, bottomBar, 1099, 42, 139, 38, 108);

  SetUpIconButton(folderButton, 501, 16, u"");
  folderButton.margin = 0;
  ButtonSetTip(folderButton, u"右击定位目录");
  CreateAt(folderButton, bottomBar, 769, 6, 26, 26, 109);
  SetUpBox(countBox, u"采集数量", 1, u"全部\r\n10\r\n50\r\n100\r\n300\r\n500", 0);
  CreateAt(countBox, bottomBar, 802, 6, 134, 26, 110);
  SetUpBox(namingBox, u"保存文件名", 2, u"图片名\r\n图片路径\r\n图片标题\r\n自动", 3);
  CreateAt(namingBox, bottomBar, 944, 6, 173, 26, 111);
  SetUpBox(
      threadBox, u"线程数", 2,
      u"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n30\r\n50\r\n100\r\n300\r\n500\r\n1000",
      9);
  CreateAt(threadBox, bottomBar, 1122, 6, 115, 26, 112);
  WindowSetFontText(saveDirectoryEdit, kDefaultFont);
  CreateAt(saveDirectoryEdit, bottomBar, 86, 6, 709, 26, 113);
  SetUpBox(proxyBox, u"代理", 1,
           u"无\r\n代理IP:端口,用户,密码\r\n建议使用隧道代理\r\n单击左侧[代理]可跳转购买", 0);
  ComboSetTip(proxyBox, u"单击左侧[代理]文字可打开隧道代理的购买页面");
  CreateAt(proxyBox, bottomBar, 578, 42, 216, 38, 114);
  SetUpBox(templateBox, u"仅保存图片地址", 1, u"无\r\n#标题#、#地址#\r\n#标题#\r\n#地址#", 0);
  ComboSetTip(templateBox, u"可以使用：#标题#、#地址#、#宽#、#高#、#大小#、#类型#");
  CreateAt(templateBox, bottomBar, 802, 42, 289, 38, 115);

  ButtonSetCaption(startButton, kStartCaption);
  ButtonSetFont(startButton, u"微软雅黑, 13, 0, 0, 0, 0, 0");
  startButton.svgSources[0] = LoadProgramResource(502, 10);
  startButton.svgWidth = 23;
  startButton.svgHeight = 23;
  startButton.gap = 10;
  startButton.transparentColor = 255;
  ButtonSetBaseColour(startButton, 0x008000);
  CreateAt(startButton, bottomBar, 9, 42, 562, 40, 116);

  WinControlSetText(saveDirectoryLabel, u"保存目录：");
  WindowSetFontText(saveDirectoryLabel, kDefaultFont);
  CreateAt(saveDirectoryLabel, bottomBar, 9, 6, 77, 26, 117);

  WindowSetFontText(addressEdit, kDefaultFont);
  CreateAt(addressEdit, *this, 96, 6, 673, 26, 118);

  ButtonSetCaption(titleCheck, u"有标题");
  ButtonSetTip(titleCheck, u"图片代码必须有title或alt标题才会采集");
  CreateAt(titleCheck, *this, 1166, 6, 82, 26, 119);
  SetUpBox(subLayerBox, u"子层匹配", 2, u"域名\r\n父目录\r\n源网址", 0);
  CreateAt(subLayerBox, *this, 1030, 6, 128, 26, 120);

  WinControlSetText(addressLabel, u"网址列表：");
  addressLabel.textColor = 0xC06000;
  WindowSetFontText(addressLabel, kDefaultFont);
  CreateAt(addressLabel, *this, 13, 6, 83, 26, 121);

  // The buttons lie over the right ends of the two edit boxes, whose text stays clear of them.
  if (auto* edit = qobject_cast<QLineEdit*>(addressEdit.Widget()))
    edit->setTextMargins(0, 0, DpiScaleRounded(70), 0);
  if (auto* edit = qobject_cast<QLineEdit*>(saveDirectoryEdit.Widget()))
    edit->setTextMargins(0, 0, DpiScaleRounded(30), 0);
  for (rg_DorvaneAnNiu1* button : {&pasteButton, &inputButton, &folderButton})
    if (button->Widget()) button->Widget()->raise();
}

void rg_ZhengZhanCaiJiJieMianLei::AfterCreateChildren() {
  SetUpResultList(resultList);
  WinControlSetText(saveDirectoryEdit, DefaultSaveFolder());
  SyncSiteSettings(0, 0);
  CaptureSettings();
  ClientSizeChanged(WindowClientWidth(*this), WindowClientHeight(*this));
}

void rg_ZhengZhanCaiJiJieMianLei::ClientSizeChanged(int width, int height) {
  rg_ZuJianBuJuQi::ClientSizeChanged(width, height);
  if (!resultList.HasWindow() || !bottomBar.HasWindow()) return;
  int top = WindowTop(resultList);
  int listHeight = std::max(0, height - WindowOuterHeight(bottomBar) - top);
  WindowMove(resultList, 0, top, width, listHeight);
  WindowMove(bottomBar, 0, top + listHeight, width, WindowOuterHeight(bottomBar));
}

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
  // A masked password stands for the one typed or loaded before.
  std::u16string proxy = ComboGetText(proxyBox);
  std::u16string password = ProxyPassword(proxy);
  if (password == kMaskedPassword)
    proxy = ProxyWithPassword(proxy, proxyPassword_);
  else if (IsProxyText(proxy))
    proxyPassword_ = password;
  s.proxy = proxy;
  s.templateText = ComboGetText(templateBox);
  s.browserIndex = ComboGetIndex(browserBox);
  s.browserText = ComboGetText(browserBox);
  settings.Update([&](SiteSettings& record) { record = s; });
}

void rg_ZhengZhanCaiJiJieMianLei::ShowProxyMasked(const std::u16string& proxy) {
  std::u16string password = ProxyPassword(proxy);
  if (IsProxyText(proxy)) proxyPassword_ = password;
  ComboSetText(proxyBox, password.empty() ? proxy : ProxyWithPassword(proxy, kMaskedPassword));
  settings.Update([&](SiteSettings& s) { s.proxy = proxy; });
}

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
  // The password never goes into the file: the box holds the text without it while it is
  // saved, and the keyring keeps it.
  std::u16string proxy = settings.Get().proxy;
  // A clear-text password the keyring refused stays in the file as it was found.
  const bool keepInFile = proxySecret_.KeepInFile(ProxyPassword(proxy));
  if (save) ComboSetText(proxyBox, keepInFile ? proxy : ProxyWithPassword(proxy, u""));
  SyncComboBoxState(*config, proxyBox, std::u16string_view(u"代理"), 1);
  SyncComboBoxState(*config, templateBox, std::u16string_view(u"仅保存图片地址"), 1);
  SyncComboBoxState(*config, browserBox, std::u16string_view(u"浏览器"), 0);
  if (save) {
    if (!keepInFile) proxySecret_.Save(ProxyPassword(proxy));
  } else {
    // A password in the file was written in the clear by an older version: it moves to the
    // keyring and is gone at the next save.
    std::u16string stored = ComboGetText(proxyBox);
    std::u16string password;
    if (IsProxyText(stored)) password = proxySecret_.Load(ProxyPassword(stored));
    proxy = ProxyWithPassword(stored, password);
  }
  ShowProxyMasked(proxy);
  if (!save) CaptureSettings();
  if (save && write)
    (void)SaveConfigFile(*config, u"");  // a failed write is tried again at the next save
}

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

int rg_ZhengZhanCaiJiJieMianLei::OnRightClick(WinControl& source) {
  if (&source == &folderButton) {
    std::u16string folder = WinControlGetText(saveDirectoryEdit);
    OpenWithShell(folder, u"", 0, 0);
  }
  return 0;
}

int rg_ZhengZhanCaiJiJieMianLei::OnThreadCountChanged(rg_DorvaneZuGeKuang1& box) {
  // A change during a run applies to the pool at once; while idle the next run reads the box.
  if (&box == &threadBox)
    siteRun.ApplyThreadCount(ThreadCountOrDefault(ComboGetText(threadBox), kSiteDefaultThreads));
  return 0;
}

void rg_ZhengZhanCaiJiJieMianLei::RequestStop() {
  if (siteRun.RequestStop()) ButtonSetCaption(startButton, u"正在停止");
}

void rg_ZhengZhanCaiJiJieMianLei::StopPools() { siteRun.StopWorkers(); }

void rg_ZhengZhanCaiJiJieMianLei::RunSiteCollection() {
  if (ButtonGetCaption(startButton) != kStartCaption || siteRun.Running()) {
    RequestStop();
    return;
  }
  SyncSiteSettings(1, 1);
  CaptureSettings();
  siteRun.Run();
}
