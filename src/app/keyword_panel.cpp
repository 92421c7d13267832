#include "app/keyword_panel.h"

#include <QLineEdit>
#include <QWidget>
#include <filesystem>

#include "app/app_settings.h"
#include "app/proxy_secret.h"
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
#include "views/folder_browse.h"
#include "web/shell_open.h"
#include "web/text_lines.h"
#include "web/url_helpers.h"

namespace {
const std::u16string kStartCaption = u"开始采集";
const std::u16string kDefaultFont = u"微软雅黑, 11, 0, 0, 0, 0, 0";

void CreateAt(WinControl& control, WinControl& parent, int x, int y, int width, int height,
              int id) {
  WinControlCreate(control, &parent, DpiScaleRounded(x), DpiScaleRounded(y), DpiScaleRounded(width),
                   DpiScaleRounded(height), id);
}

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

std::u16string DefaultSaveFolder() { return ProgramDirectory() + u"关键词采集图片"; }
}  // namespace

rg_GuanJianCiCaiJiJieMianLei::rg_GuanJianCiCaiJiJieMianLei()
    : binding_(EventBinding::Create(this)) {
  SetBackColor(0xFFFFFF);
  bottomBar.SetBackColor(0xFFFFFF);
  browseForFolder = [](const std::u16string& title, const std::u16string& path) {
    return BrowseForFolder(title, path, 0);
  };
  showTitleTip = [](const std::u16string& text) { ShowTitleCountdownTip(text, u""); };
  askText = [](const std::u16string& start, const std::u16string& prompt,
               const std::u16string& title,
               std::u16string& result) { return InputBoxShow(start, prompt, title, &result); };
  settings.Update([](KeywordSettings& s) { s.searchHost = CurrentAppEndpoints().imageSearchHost; });
}

rg_GuanJianCiCaiJiJieMianLei::~rg_GuanJianCiCaiJiJieMianLei() {
  binding_->Revoke();
  // Workers report to the list and the button: they leave before any of it goes.
  keywordRun.StopWorkers();
}

int rg_GuanJianCiCaiJiJieMianLei::DesignWidth() const { return DpiScaleRounded(1246); }
int rg_GuanJianCiCaiJiJieMianLei::DesignHeight() const { return DpiScaleRounded(680); }

void rg_GuanJianCiCaiJiJieMianLei::SetSearchHost(const std::u16string& host) {
  settings.Update([&](KeywordSettings& s) { s.searchHost = host; });
}

void rg_GuanJianCiCaiJiJieMianLei::BindChildEvents() {
  for (rg_DorvaneAnNiu1* button : {&pasteButton, &inputButton, &folderButton, &startButton,
                                   static_cast<rg_DorvaneAnNiu1*>(&exportCheck)}) {
    button->clicked.Bind(binding_, [this](rg_DorvaneAnNiu1& b, int) { return OnClick(b); });
    button->rightClicked.Bind(binding_, [this](rg_DorvaneAnNiu1& b) { return OnRightClick(b); });
  }
  for (rg_DorvaneZuGeKuang1* box : {&sizeBox, &typeBox, &colourBox, &countBox, &namingBox,
                                    &threadBox, &proxyBox, &templateBox}) {
    box->itemChosen.Bind(binding_, [this](rg_DorvaneZuGeKuang1& b) {
      CaptureSettings();
      return OnKeywordThreadCountChanged(b);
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
      // A setting, empty by default: then the label opens nothing.
      std::u16string page = CurrentAppEndpoints().proxySellerPage;
      if (!page.empty()) OpenWithShell(page, u"", 0, 0);
      return 1;
    });
  }
  for (rg_edit_box* edit : {&saveDirectoryEdit, &keywordEdit})
    edit->textChanged.Bind(binding_, [this](rg_edit_box&) {
      CaptureSettings();
      return 0;
    });
  resultList.CellDoubleClicked.Bind(binding_, [this](rg_DorvaneChaoLieKuang& list, int row, int) {
    OpenResultRowAddress(list, row);
    return 0;
  });
}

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
  WindowSetFontText(keywordLabel, kDefaultFont);
  CreateAt(keywordLabel, *this, 13, 6, 96, 26, 103);

  SetUpIconButton(pasteButton, 500, 16, u"粘贴关键词列表");
  CreateAt(pasteButton, *this, 855, 6, 26, 26, 104);
  SetUpIconButton(inputButton, 501, 16, u"弹出窗口输入关键词列表");
  CreateAt(inputButton, *this, 879, 6, 26, 26, 105);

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

  SetUpIconButton(folderButton, 501, 16, u"");
  folderButton.margin = 0;
  ButtonSetTip(folderButton, u"右击定位目录");
  CreateAt(folderButton, bottomBar, 769, 6, 26, 26, 110);
  SetUpBox(countBox, u"采集数量", 1, u"全部\r\n10\r\n50\r\n100\r\n300\r\n500", 0);
  CreateAt(countBox, bottomBar, 802, 6, 134, 26, 111);
  SetUpBox(namingBox, u"保存文件名", 2, u"图片名\r\n图片路径\r\n图片标题\r\n自动", 3);
  CreateAt(namingBox, bottomBar, 944, 6, 173, 26, 112);
  SetUpBox(
      threadBox, u"线程数", 2,
      u"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n30\r\n50\r\n100\r\n300\r\n500\r\n1000",
      9);
  CreateAt(threadBox, bottomBar, 1122, 6, 115, 26, 113);
  WindowSetFontText(saveDirectoryEdit, kDefaultFont);
  CreateAt(saveDirectoryEdit, bottomBar, 86, 6, 709, 26, 114);
  SetUpBox(proxyBox, u"代理", 1,
           u"无\r\n代理IP:端口,用户,密码\r\n建议使用隧道代理\r\n单击左侧[代理]可跳转购买", 0);
  ComboSetTip(proxyBox, u"单击左侧[代理]文字可打开隧道代理的购买页面");
  CreateAt(proxyBox, bottomBar, 578, 42, 216, 38, 115);
  SetUpBox(templateBox, u"仅保存图片地址", 1,
           u"无\r\n#标题#、#地址#、#宽#、#高#、#大小#、#类型#\r\n#标题#\r\n#地址#\r\n#宽#\r\n#高#"
           u"\r\n#大小#\r\n#类型#",
           0);
  ComboSetTip(templateBox, u"可以使用：#标题#、#地址#、#宽#、#高#、#大小#、#类型#");
  CreateAt(templateBox, bottomBar, 802, 42, 435, 38, 116);

  ButtonSetCaption(startButton, kStartCaption);
  ButtonSetFont(startButton, u"微软雅黑, 16, 0, 0, 0, 0, 0");
  startButton.svgSources[0] = LoadProgramResource(502, 10);
  startButton.svgWidth = 23;
  startButton.svgHeight = 23;
  startButton.gap = 10;
  startButton.transparentColor = 255;
  ButtonSetBaseColour(startButton, 0x008000);
  CreateAt(startButton, bottomBar, 9, 42, 562, 40, 117);

  WinControlSetText(saveDirectoryLabel, u"保存目录：");
  WindowSetFontText(saveDirectoryLabel, kDefaultFont);
  CreateAt(saveDirectoryLabel, bottomBar, 9, 6, 77, 26, 118);

  WinControlSetText(keywordEdit, u"外星人|人工智能");
  WindowSetFontText(keywordEdit, kDefaultFont);
  CreateAt(keywordEdit, *this, 109, 6, 795, 26, 119);
  // The buttons lie over the right ends of the two edit boxes, whose text stays clear of them.
  if (auto* edit = qobject_cast<QLineEdit*>(keywordEdit.Widget()))
    edit->setTextMargins(0, 0, 70, 0);
  if (auto* edit = qobject_cast<QLineEdit*>(saveDirectoryEdit.Widget()))
    edit->setTextMargins(0, 0, DpiScaleRounded(30), 0);
  for (rg_DorvaneAnNiu1* button : {&pasteButton, &inputButton, &folderButton})
    if (button->Widget()) button->Widget()->raise();
}

void rg_GuanJianCiCaiJiJieMianLei::AfterCreateChildren() {
  SetUpResultList(resultList);
  // The configuration is loaded by now (the panel is built before it).
  settings.Update([](KeywordSettings& s) { s.pictureLimit = CurrentAppEndpoints().pictureLimit; });
  WinControlSetText(saveDirectoryEdit, DefaultSaveFolder());
  SyncKeywordSettings(0, 0);
  CaptureSettings();
  ClientSizeChanged(WindowClientWidth(*this), WindowClientHeight(*this));
}

void rg_GuanJianCiCaiJiJieMianLei::ClientSizeChanged(int width, int height) {
  rg_ZuJianBuJuQi::ClientSizeChanged(width, height);
  if (!resultList.HasWindow() || !bottomBar.HasWindow()) return;
  int top = WindowTop(resultList);
  int listHeight = std::max(0, height - WindowOuterHeight(bottomBar) - top);
  WindowMove(resultList, 0, top, width, listHeight);
  WindowMove(bottomBar, 0, top + listHeight, width, WindowOuterHeight(bottomBar));
}

void rg_GuanJianCiCaiJiJieMianLei::CaptureSettings() {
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
  // A masked password stands for the one typed or loaded before.
  std::u16string proxy = ComboGetText(proxyBox);
  std::u16string password = ProxyPassword(proxy);
  if (password == kMaskedPassword)
    proxy = ProxyWithPassword(proxy, proxyPassword_);
  else if (IsProxyText(proxy))
    proxyPassword_ = password;
  s.proxy = proxy;
  s.templateText = ComboGetText(templateBox);
  settings.Update([&](KeywordSettings& record) { record = s; });
}

void rg_GuanJianCiCaiJiJieMianLei::ShowProxyMasked(const std::u16string& proxy) {
  std::u16string password = ProxyPassword(proxy);
  if (IsProxyText(proxy)) proxyPassword_ = password;
  ComboSetText(proxyBox, password.empty() ? proxy : ProxyWithPassword(proxy, kMaskedPassword));
  settings.Update([&](KeywordSettings& s) { s.proxy = proxy; });
}

void rg_GuanJianCiCaiJiJieMianLei::SyncKeywordSettings(int save, int write) {
  rg_DorvaneMFCZuJianPeiZhiLei* config = GlobalControlConfig();
  if (!HasWindow() || !config) return;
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
  // The password never goes into the file: the box holds the text without it while it is
  // saved, and the keyring keeps it.
  std::u16string proxy = settings.Get().proxy;
  // A clear-text password the keyring refused stays in the file as it was found.
  const bool keepInFile = proxySecret_.KeepInFile(ProxyPassword(proxy));
  if (save) ComboSetText(proxyBox, keepInFile ? proxy : ProxyWithPassword(proxy, u""));
  SyncComboBoxState(*config, proxyBox, std::u16string_view(u"代理"), 1);
  SyncComboBoxState(*config, templateBox, std::u16string_view(u"仅保存图片地址"), 1);
  if (save) {
    if (!keepInFile) proxySecret_.Save(ProxyPassword(proxy));
  } else {
    // A password in the file was written by an older version in the clear: it moves to the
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

int rg_GuanJianCiCaiJiJieMianLei::OnClick(WinControl& source) {
  if (&source == &folderButton) {
    std::u16string path =
        browseForFolder(u"选择自动保存到的文件夹", WinControlGetText(saveDirectoryEdit));
    WinControlSetText(saveDirectoryEdit, path);
    CaptureSettings();
  } else if (&source == &inputButton) {
    std::u16string text = WinControlGetText(keywordEdit);
    FastReplaceAll(text, u"|", u"\r\n");
    std::u16string result;
    if (askText(text, u"", u"输入关键词，一行一个，或使用|隔开：", result) == 1) {
      NormalizeLineBreaks(result, u"\r\n");
      FastReplaceAll(result, u"\r\n", u"|");
      WinControlSetText(keywordEdit, result);
      CaptureSettings();
    }
  } else if (&source == &pasteButton) {
    WinControlSetText(keywordEdit, ClipboardGetText());
    CaptureSettings();
  } else if (&source == &startButton) {
    RunKeywordCollection();
  }
  return 0;
}

int rg_GuanJianCiCaiJiJieMianLei::OnRightClick(WinControl& source) {
  if (&source == &startButton) {
    std::u16string text = WinControlGetText(keywordEdit);
    FastReplaceAll(text, u"|", u"\r\n");
    std::u16string first = TakeFirstTextLine(text, 1);
    std::u16string address = BuildImageSearchUrl(settings.Get(), first, 0);
    OpenWithShell(address, u"", 0, 0);
  } else if (&source == &folderButton) {
    std::u16string folder = WinControlGetText(saveDirectoryEdit);
    OpenWithShell(folder, u"", 0, 0);
  }
  return 0;
}

int rg_GuanJianCiCaiJiJieMianLei::OnKeywordThreadCountChanged(rg_DorvaneZuGeKuang1& box) {
  // A change during a run applies to the pool at once; while idle the next run reads the box.
  if (&box == &threadBox)
    keywordRun.ApplyThreadCount(
        ThreadCountOrDefault(ComboGetText(threadBox), kKeywordDefaultThreads));
  return 0;
}

void rg_GuanJianCiCaiJiJieMianLei::RequestStop() {
  if (keywordRun.RequestStop()) ButtonSetCaption(startButton, u"正在停止");
}

void rg_GuanJianCiCaiJiJieMianLei::StopPools() { keywordRun.StopWorkers(); }

void rg_GuanJianCiCaiJiJieMianLei::RunKeywordCollection() {
  if (ButtonGetCaption(startButton) != kStartCaption || keywordRun.Running()) {
    RequestStop();
    return;
  }
  SyncKeywordSettings(1, 1);
  CaptureSettings();
  keywordRun.Run();
}
