#include "app/main_window.h"

#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>

#include "controls/control_state.h"
#include "controls/input_box.h"
#include "controls/process_globals.h"
#include "controls/svg_icons.h"
#include "controls/ui_helpers.h"
#include "foundation/config_store.h"
#include "platform/core/ui_thread.h"
#include "reader/runtime_check.h"
#include "runs/app_settings.h"

namespace {
// How often a deferred close looks whether the controllers have returned.
constexpr int kDeferredClosePollMs = 20;
// The smallest client size, in design units: the banner's logo needs 633 to slide beside the
// link items, and the panel's top row, bottom bar and a few list rows need 400 below the banner
// and the tab strip before the bottom bar would cover the top row.
constexpr int kMinimumDesignWidth = 640;
constexpr int kMinimumDesignHeight = 400;

std::function<void(intptr_t, intptr_t)>& ReaderNoticeHandler() {
  static std::function<void(intptr_t, intptr_t)> handler;
  return handler;
}
}  // namespace

void SetBrowserReaderNoticeHandler(std::function<void(intptr_t, intptr_t)> handler) {
  ReaderNoticeHandler() = std::move(handler);
}

rg_ZhuChuangKouLei::rg_ZhuChuangKouLei() : binding_(EventBinding::Create(this)) {
  WinControlSetText(*this, u"Dorvane·Glimora v[版本名称]");
  panels_ = {
      {u"关键词采集全网图片", 512, &keywordPanel, &keywordPanel},
      {u"批量转存文章图片", 513, &articlePanel, &articlePanel},
      {u"批量下载网络文件或者本地文件上传到云端 (实现图床)", 514, &batchPanel, &batchPanel},
      {u"自动采集整站图片", 515, &sitePanel, &sitePanel},
  };
  // Laid out once the pages and captions are in place (the created event).
  tabs.autoLayout = 0;
}

rg_ZhuChuangKouLei::~rg_ZhuChuangKouLei() {
  binding_->Revoke();
  if (MainWindowObject() == this) SetMainWindowObject(nullptr);
}

int rg_ZhuChuangKouLei::DesignWidth() const { return DpiScaleRounded(kDesignWidth); }
int rg_ZhuChuangKouLei::DesignHeight() const { return DpiScaleRounded(kDesignHeight); }

void rg_ZhuChuangKouLei::RegisterRunningPanel(int tabIndex, RunningPanel* panel) {
  if (tabIndex >= 0 && tabIndex < static_cast<int>(panels_.size())) panels_[tabIndex].hooks = panel;
}

void rg_ZhuChuangKouLei::BindChildEvents() {
  closing.Bind(binding_, [this](rg_TopWindow&) { return OnMainWindowClose(); });
  // Without the browser engine the user chose to install it: the program ends.
  firstActivation.Bind(binding_, [this](rg_TopWindow&) {
    if (EnsureEdgeRuntime() == 0) WinControlDestroyWindow(*this);
    return 0;
  });
}

void rg_ZhuChuangKouLei::CreateChildren() {
  tabs.PageHost = 1;
  for (size_t i = 0; i < panels_.size(); ++i)
    TabsSetIcon(tabs, panels_[i].icon, static_cast<int>(i));
  WinControlCreate(tabs, this, 0, DpiScaleRounded(96), DpiScaleRounded(1286), DpiScaleRounded(51),
                   101);
  const AppEndpoints& endpoints = CurrentAppEndpoints();
  keywordPanel.SetSearchHost(endpoints.imageSearchHost);
  banner.makerSite = endpoints.makerSite;
  banner.contactPage = endpoints.contactPage;
  banner.newsStorage = endpoints.newsStorage;
  banner.BannerSetHomePage(endpoints.homePage);
  WinControlCreate(banner, this, 0, 0, DpiScaleRounded(1502), DpiScaleRounded(73), 102);
}

void rg_ZhuChuangKouLei::AfterCreateChildren() {
  LayoutMainWindow();
  SetMainWindowObject(this);
  SetMainWindowHandle(Handle());
  SetAppMainWindow(Handle());
  std::u16string captions;
  for (size_t i = 0; i < panels_.size(); ++i) {
    tabs.Pages[i] = panels_[i].page;
    if (i > 0) captions += u"|";
    captions += panels_[i].caption;
  }
  if (tabs.HasWindow())
    SetTabsFromText(tabs, captions, 0);
  else
    tabs.TabText = captions;
  tabs.autoLayout = 1;
  SyncMainWindowSettings(0);
  TopWindowSetMinimumClientSize(*this, DpiScaleRounded(kMinimumDesignWidth),
                                DpiScaleRounded(kMinimumDesignHeight));
  // A saved place from another screen, or a design size larger than this one, must not leave
  // the title bar or the start button out of reach.
  TopWindowKeepInsideScreen(*this);
}

void rg_ZhuChuangKouLei::ClientSizeChanged(int width, int height) {
  rg_TopWindow::ClientSizeChanged(width, height);
  LayoutMainWindow();
}

int rg_ZhuChuangKouLei::LayoutMainWindow() {
  int width = HasWindow() ? WindowClientWidth(*this) : 0;
  if (banner.HasWindow())
    WindowMove(banner, WindowLeft(banner), WindowTop(banner), width, WindowOuterHeight(banner));
  int height = HasWindow() ? WindowClientHeight(*this) : 0;
  int bannerHeight = banner.HasWindow() ? WindowOuterHeight(banner) : 0;
  if (tabs.HasWindow())
    WindowMove(tabs, WindowLeft(tabs), bannerHeight, width, std::max(0, height - bannerHeight));
  return 0;
}

void rg_ZhuChuangKouLei::SyncMainWindowSettings(int save) {
  rg_DorvaneMFCZuJianPeiZhiLei* config = GlobalControlConfig();
  if (!config) return;
  config->currentSection = u"主界面";
  config->direction = save;
  SyncSelectTabsState(*config, tabs, std::u16string_view(u"采集功能"));
  SaveWindowPosition(*config, *this, std::u16string_view(u"主窗口"));
  if (save) (void)SaveConfigFile(*config, u"");  // a failed write is tried again at the next save
}

bool rg_ZhuChuangKouLei::AnyControllerRunning() const {
  for (const PanelTab& tab : panels_)
    if (tab.hooks && tab.hooks->ControllerRunning()) return true;
  return false;
}

int rg_ZhuChuangKouLei::OnMainWindowClose() {
  if (closing_ || closeDeferred_) return 1;
  if (AnyControllerRunning()) {
    // Panels must not go while their controllers and workers still use them: stop every run
    // and close once the controllers are off the stack.
    for (const PanelTab& tab : panels_)
      if (tab.hooks) tab.hooks->RequestStop();
    closeDeferred_ = true;
    PollDeferredClose();
    return 1;
  }
  closing_ = true;
  for (const PanelTab& tab : panels_)
    if (tab.hooks) tab.hooks->StopPools();
  for (const PanelTab& tab : panels_)
    if (tab.hooks) tab.hooks->SaveSettings();
  SyncMainWindowSettings(1);
  WriteSvgRenderCache();
  // The box goes with the window, and so do the reports that wait for it.
  InputBoxCloseWithoutAsking(GlobalInputBox());
  closing_ = false;
  return 0;
}

void rg_ZhuChuangKouLei::PollDeferredClose() {
  // The window's widget may be deleted later than the window itself: the poll is guarded by the
  // window's own life, not by its widget's.
  std::weak_ptr<void> guard = LifeGuard();
  QTimer::singleShot(kDeferredClosePollMs, Widget(), [this, guard] {
    if (!guard.expired()) FinishDeferredClose();
  });
}

void rg_ZhuChuangKouLei::FinishDeferredClose() {
  if (!Widget()) return;
  if (AnyControllerRunning()) {
    PollDeferredClose();
    return;
  }
  closeDeferred_ = false;
  TopWindowClose(*this);
}

int rg_ZhuChuangKouLei::OnMainWindowMessage(int message, intptr_t wParam, intptr_t lParam) {
  if (message == 1991 && ReaderNoticeHandler()) ReaderNoticeHandler()(wParam, lParam);
  return 0;
}
