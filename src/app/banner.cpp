/*
 * Builds the brand banner and routes its clicks, right-clicks and timer ticks. Child controls are
 * configured and placed in design units scaled for the screen. Each icon button opens the same
 * address as its caption link, except the usage icon, which goes through the usage notes handler.
 * A 20 ms slide timer moves the logo one pixel per tick between the hidden slide bound and the
 * right edge. A one-shot news timer fetches a replacement news icon and tip text from the news
 * storage, and checks after each blocking request that the banner still exists.
 */
#include "app/banner.h"

#include <QWidget>

#include "app/global_objects.h"
#include "controls/input_box.h"
#include "controls/ui_helpers.h"
#include "platform/bitmap.h"
#include "platform/core/desktop.h"
#include "platform/core/runtime.h"
#include "platform/dpi.h"
#include "runs/app_settings.h"
#include "web/shell_open.h"
#include "web/web_access.h"

namespace rg_Dorvane_GongNengChuangKou {

namespace {
// One pixel of logo movement per tick; right-clicking the logo toggles the slide timer between
// this interval and 0.
constexpr int kSlideIntervalMs = 20;
const std::u16string kLinkFont = u"微软雅黑, 12, 0, 0, 0, 0, 0";
const std::u16string kNewsTip = u"最新推荐包括官方新出软件、升级记录等信息。";

// One direction for the one banner of the process.
bool slidingRight = true;

// Truncated design value x factor.
int Scaled(int value) { return static_cast<int>(value * DpiScaleFactor()); }

// The green style sets the other colour pair and turns off useLinkAddress. Only the usage caption
// uses it, and a press on it is handled in OnBannerLinkPressed instead of by opening an address.
void SetUpLink(rg_ChaoJiLianJieKuang& link, const std::u16string& caption,
               const std::u16string& tip, bool green) {
  WinControlSetText(link, caption);
  WindowSetFontText(link, kLinkFont);
  WindowSetTipText(link, tip);
  link.backColor = 0xFFFFFF;
  link.normalColor = link.visitedColor = green ? 0x00A800 : 0xFF8800;
  link.hoverColor = green ? 0xFF2FA7 : 0x8050FF;
  link.useLinkAddress = !green;
}

void SetUpButton(rg_DorvaneAnNiu1& button, const std::u16string& tip) {
  button.backColors = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  button.borderColors = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  button.hoverBrightness = 30;
  ButtonSetTip(button, tip);
}

// Position and size are design units passed through DpiScaleRounded; at factor 1.5 a 96-unit width
// becomes 144.
void CreateAt(WinControl& control, WinControl& parent, int x, int y, int width, int height,
              int id) {
  WinControlCreate(control, &parent, DpiScaleRounded(x), DpiScaleRounded(y), DpiScaleRounded(width),
                   DpiScaleRounded(height), id);
}

// Read-only in the multi-line input box (no result text), with an empty prompt.
void ShowUsageNotes() { InputBoxShow(UsageNotesText(), u"", u"疑点说明"); }

// An empty endpoint makes the item do nothing instead of asking the shell to open an empty target.
void OpenAddress(const std::u16string& address) {
  if (address.empty()) return;
  std::u16string target = address;
  OpenWithShell(target, u"", 1, 0);
}
}  // namespace

// Items are laid out in groups of five ids, one per scale column: item 2 at factor 1.5 gives
// column 2 and id 544 + 10 + 2 = 556, and any factor above 1.75 uses column 4.
int BannerPictureId(int item, double factor) {
  int column = factor <= 1 ? 0 : factor <= 1.25 ? 1 : factor <= 1.5 ? 2 : factor <= 1.75 ? 3 : 4;
  return 544 + item * 5 + column;
}

rg_DorvanePinPaiHengFuLei1::rg_DorvanePinPaiHengFuLei1() : binding_(EventBinding::Create(this)) {
  // Fills pictureIds with 544 to 563; nothing in this file reads them.
  for (int i = 0; i < 20; ++i) pictureIds[i] = 544 + i;
  SetBackColor(0xFFFFFF);
  // The slide bound is never shown; only its left edge is used, as the logo's left turning point.
  WindowSetVisible(slideBound, false);
}

// Every bound handler captures this, so the binding is revoked before the members are destroyed.
rg_DorvanePinPaiHengFuLei1::~rg_DorvanePinPaiHengFuLei1() { binding_->Revoke(); }

int rg_DorvanePinPaiHengFuLei1::DesignWidth() const { return DpiScaleRounded(1086); }
int rg_DorvanePinPaiHengFuLei1::DesignHeight() const { return DpiScaleRounded(91); }

void rg_DorvanePinPaiHengFuLei1::BannerSetHomePage(const std::u16string& address) {
  // "-1" hides both the caption and the icon, but the address is still stored.
  bool shown = address != u"-1";
  WindowSetVisible(homeCaption, shown);
  WindowSetVisible(homeIcon, shown);
  homeCaption.SetLinkAddress(address);
  homeAddress = address;
}

void rg_DorvanePinPaiHengFuLei1::BindChildEvents() {
  // Left-clicking on the banner itself raises bannerPressed. A caption's left press goes to
  // OnBannerLinkPressed and its right press raises itemRightPressed with that caption.
  leftDown.Bind(binding_,
                [this](WinControl&, int, int, int) { return bannerPressed.Raise(*this); });
  for (rg_ChaoJiLianJieKuang* link : {&homeCaption, &usageCaption, &contactCaption, &newsCaption}) {
    link->leftDown.Bind(
        binding_, [this, link](WinControl&, int, int, int) { return OnBannerLinkPressed(*link); });
    link->rightDown.Bind(binding_, [this, link](WinControl&, int, int, int) {
      return itemRightPressed.Raise(*this, *link);
    });
  }
  for (rg_DorvaneAnNiu1* button : {&logo, &homeIcon, &contactIcon, &usageIcon, &newsIcon}) {
    button->clicked.Bind(binding_,
                         [this](rg_DorvaneAnNiu1& b, int) { return OnBannerButtonClick(b); });
    button->rightClicked.Bind(binding_,
                              [this](rg_DorvaneAnNiu1& b) { return OnBannerButtonRightClick(b); });
  }
  // Both timers share one handler, which tells them apart by address.
  for (rg_timer* timer : {&slideTimer, &newsTimer})
    timer->tick.Bind(binding_, [this](rg_timer& t) { return BannerTimer(t); });
}

void rg_DorvanePinPaiHengFuLei1::CreateChildren() {
  const CoreGlobals* globals = TheCoreGlobals();
  // With no core globals or an empty brand text, the default contact caption is used.
  std::u16string contactName = globals && !globals->brandTexts[1].empty()
                                   ? globals->brandTexts[1]
                                   : std::u16string(u"联系客服");
  SetUpLink(homeCaption, u"软件主页", u"进入软件主页可以查看最新版本", false);
  SetUpLink(usageCaption, u"疑点说明", u"显示有关软件的使用说明", true);
  SetUpLink(contactCaption, contactName, u"使用QQ联系客服", false);
  SetUpLink(newsCaption, u"最新推荐", kNewsTip, false);
  // The endpoints are read here, so makerSite and contactPage must be set before the window is
  // created.
  contactCaption.SetLinkAddress(contactPage);
  newsCaption.SetLinkAddress(EndpointJoin(makerSite, u"/NewsInfo/"));

  CreateAt(homeCaption, *this, 212, 66, 96, 22, 101);
  CreateAt(usageCaption, *this, 9, 66, 96, 22, 102);
  CreateAt(contactCaption, *this, 112, 66, 96, 22, 103);
  // The interval is set before the timer is created, so the logo slides from the start.
  TimerSetInterval(slideTimer, kSlideIntervalMs);
  CreateAt(slideTimer, *this, 538, 32, 26, 26, 104);
  CreateAt(slideBound, *this, 413, 0, 13, 96, 105);

  SetUpButton(logo, u"点击进入官网首页");
  SetUpButton(homeIcon, u"进入软件主页可以查看最新版本");
  SetUpButton(contactIcon, u"使用QQ联系客服");
  SetUpButton(usageIcon, u"显示有关软件的使用说明");
  SetUpButton(newsIcon, kNewsTip);
  CreateAt(logo, *this, 467, 8, 210, 70, 106);
  CreateAt(homeIcon, *this, 212, 1, 96, 64, 107);
  CreateAt(contactIcon, *this, 112, 1, 96, 64, 108);
  CreateAt(usageIcon, *this, 9, 1, 96, 64, 109);
  // One factor picks the scale column for all four pictures; at factor 1 the logo gets id 544.
  double factor = DpiScaleFactor();
  ButtonSetResourceImage(logo, BannerPictureId(0, factor));
  ButtonSetResourceImage(usageIcon, BannerPictureId(1, factor));
  ButtonSetResourceImage(homeIcon, BannerPictureId(2, factor));
  ButtonSetResourceImage(contactIcon, BannerPictureId(3, factor));

  bottomLine.backColor = 0xA0A0A0;
  CreateAt(bottomLine, *this, 0, 90, 1677, 2, 110);
  CreateAt(newsCaption, *this, 314, 66, 96, 22, 112);
  newsIcon.svgWidth = 55;
  newsIcon.svgHeight = 55;
  newsIcon.svgBackground = static_cast<int>(0xFFFFFFFFu);
  CreateAt(newsIcon, *this, 314, 1, 96, 64, 113);
  // The news icon shows the built-in picture until FetchNews accepts a fetched one.
  ButtonSetSvgImage(newsIcon, LoadProgramResource(543, 10), newsIcon.statePictures[0], 0);
  CreateAt(newsTimer, *this, 736, 37, 17, 17, 114);

  for (rg_DorvaneAnNiu1* button : {&logo, &homeIcon, &contactIcon, &usageIcon, &newsIcon})
    if (QWidget* face = button->facePainter.Widget()) face->setCursor(Qt::PointingHandCursor);
}

void rg_DorvanePinPaiHengFuLei1::AfterCreateChildren() {
  SetTitleWithVersion(GetParentHandle(Handle()));
  // The line's top becomes the truncated Scaled(91), the same value LayoutBanner adds 2 to for the
  // banner's height. At factor 1.25 the top is 113 and the banner is 115 high.
  WindowMove(bottomLine, WindowLeft(bottomLine), Scaled(91), WindowOuterWidth(bottomLine),
             WindowOuterHeight(bottomLine));
  // The news timer's first tick comes after newsDelay seconds: 2 gives 2000 ms.
  TimerSetInterval(newsTimer, newsDelay * 1000);
}

void rg_DorvanePinPaiHengFuLei1::ClientSizeChanged(int width, int height) {
  // The base lays the banner out first; LayoutBanner then forces the fixed height.
  rg_ZuJianBuJuQi::ClientSizeChanged(width, height);
  LayoutBanner();
}

int rg_DorvanePinPaiHengFuLei1::LayoutBanner() {
  if (!HasWindow()) return 0;
  if (bottomLine.HasWindow())
    WindowMove(bottomLine, WindowLeft(bottomLine), WindowTop(bottomLine), WindowClientWidth(*this),
               WindowOuterHeight(bottomLine));
  // The height ignores the given size: at factor 1 it is 93, at 1.5 it is 2 + 136 = 138.
  int height = 2 + Scaled(91);
  // The banner is resized only when its height differs, so a size change raised by this move finds
  // nothing to do.
  if (WindowOuterHeight(*this) != height)
    WindowMove(*this, WindowLeft(*this), WindowTop(*this), WindowOuterWidth(*this), height);
  return 0;
}

int rg_DorvanePinPaiHengFuLei1::OnBannerButtonClick(rg_DorvaneAnNiu1& button) {
  // Each button is matched by address; the icons open their caption's current link address, and
  // the logo opens the maker site.
  if (&button == &logo)
    OpenAddress(makerSite);
  else if (&button == &newsIcon)
    OpenAddress(newsCaption.LinkAddress());
  else if (&button == &contactIcon)
    OpenAddress(contactCaption.LinkAddress());
  else if (&button == &homeIcon)
    OpenAddress(homeCaption.LinkAddress());
  else if (&button == &usageIcon)
    OnBannerLinkPressed(usageCaption);
  return 0;
}

int rg_DorvanePinPaiHengFuLei1::OnBannerButtonRightClick(rg_DorvaneAnNiu1& button) {
  // Right-clicking the logo stops or restarts the slide; the contact icon reports itself to the
  // owner; other buttons do nothing.
  if (&button == &logo)
    TimerSetInterval(slideTimer, TimerGetInterval(slideTimer) > 0 ? 0 : kSlideIntervalMs);
  else if (&button == &contactIcon)
    itemRightPressed.Raise(*this, button);
  return 0;
}

int rg_DorvanePinPaiHengFuLei1::OnBannerLinkPressed(rg_ChaoJiLianJieKuang& link) {
  // The other captions open their own address after this handler.
  if (&link != &usageCaption) return 0;
  // The owner is asked first, and a non-zero result means it showed the notes itself.
  if (usageNotesRequested.Raise(*this) != 0) return 0;
  ShowUsageNotes();
  return 0;
}

int rg_DorvanePinPaiHengFuLei1::BannerTimer(rg_timer& timer) {
  if (&timer == &newsTimer) {
    if (!HasWindow()) return 0;
    // The interval is set to 0 before fetching, because the fetch dispatches messages and a
    // further tick would start a second fetch.
    TimerSetInterval(newsTimer, 0);
    FetchNews();
    return 0;
  }
  if (&timer != &slideTimer) return 0;
  // PumpMessages can run handlers that destroy the banner, so the life guard is taken first and
  // checked after.
  std::weak_ptr<void> alive = LifeGuard();
  PumpMessages();
  if (alive.expired() || !logo.HasWindow()) return 0;
  int left = WindowLeft(logo);
  int width = WindowOuterWidth(logo);
  if (slidingRight) {
    ++left;
    // At factor 1 with a 1086-wide client and a 210-wide logo, the direction turns once left + 210
    // exceeds 1076, that is, at left 867.
    if (left + width > WindowClientWidth(*this) - Scaled(10)) slidingRight = false;
  } else {
    --left;
    if (left < WindowLeft(slideBound)) slidingRight = true;
  }
  WindowSlideTo(logo, left, WindowTop(logo));
  return 0;
}

void rg_DorvanePinPaiHengFuLei1::FetchNews() {
  // Without a news storage endpoint, no request is made and the built-in icon and tip stay.
  if (newsStorage.empty()) return;
  std::weak_ptr<void> alive = LifeGuard();
  // The requests run on request threads while this thread dispatches its messages, so the
  // banner may be gone when each returns.
  auto fetch = [](const std::u16string& url) {
    rg_DorvaneWangYeFangWenLei web;
    return web.FetchPageBytes(url, nullptr, 60000, u"", u"", u"-1", u"", u"", u"", nullptr, nullptr,
                              1);
  };
  ByteBuffer icon = fetch(EndpointJoin(newsStorage, u"/NewsInfo/icon.svg"));
  if (alive.expired() || !HasWindow()) return;
  // The fetched bytes are used as the icon only if they contain a closing svg tag in any letter
  // case.
  if (TextToLowerAscii(Utf8ToText(icon)).find(u"</svg>") != std::u16string::npos) {
    newsIcon.svgSources[0] = icon;
    ButtonSetSvgImage(newsIcon, icon, newsIcon.statePictures[0], 1);
    newsIcon.statePictures[1] = rg_WeiTuDuiXiangLei();
    PaintButton(newsIcon);
  }
  std::u16string text = Utf8ToText(fetch(EndpointJoin(newsStorage, u"/NewsInfo/icon.txt")));
  if (alive.expired() || !HasWindow()) return;
  // "*text" appends text to the current tip and "**text" replaces it. Text shorter than two
  // characters, or text not starting with an asterisk, leaves the tip as it is.
  if (text.size() <= 1 || text[0] != u'*') return;
  std::u16string tip = text[1] == u'*' ? text.substr(2) : ButtonGetTip(newsIcon) + text.substr(1);
  ButtonSetTip(newsIcon, tip);
  WindowSetTipText(newsCaption, tip);
}

}  // namespace rg_Dorvane_GongNengChuangKou
