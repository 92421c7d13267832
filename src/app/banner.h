// The brand banner: the white strip across the top of the main window with four link items (usage
// notes, contact, home page, news), each an icon button over a caption link, and a brand logo that
// slides slowly to the right and back. Two seconds after it is created it fetches a news icon and
// a news text once from the maker's news storage.
#pragma once

#include <array>
#include <string>

#include "controls/button.h"
#include "controls/hyperlink_box.h"
#include "platform/basic_controls.h"
#include "platform/timer.h"
#include "platform/window.h"

namespace rg_Dorvane_GongNengChuangKou {

// The brand banner across the top of the main window.
class rg_DorvanePinPaiHengFuLei1 : public rg_ZuJianBuJuQi {
 public:
  rg_DorvanePinPaiHengFuLei1();
  ~rg_DorvanePinPaiHengFuLei1() override;

  // 1086 x 91 design units.
  int DesignWidth() const override;
  int DesignHeight() const override;

  // Events for the owner (each gives 0 when unbound): an item pressed with the right button (the
  // caption link or the contact icon), the usage notes asked for (non-zero: the owner showed
  // them), the banner pressed with the left button.
  EventSlot<rg_DorvanePinPaiHengFuLei1&, WinControl&> itemRightPressed;
  EventSlot<rg_DorvanePinPaiHengFuLei1&> usageNotesRequested;
  EventSlot<rg_DorvanePinPaiHengFuLei1&> bannerPressed;

  // In the order they are built.
  rg_ChaoJiLianJieKuang homeCaption;
  rg_ChaoJiLianJieKuang usageCaption;
  rg_ChaoJiLianJieKuang contactCaption;
  rg_timer slideTimer;
  rg_label7 slideBound;
  rg_DorvaneAnNiu1 logo;
  rg_DorvaneAnNiu1 homeIcon;
  rg_DorvaneAnNiu1 contactIcon;
  rg_DorvaneAnNiu1 usageIcon;
  rg_label7 bottomLine;
  rg_ChaoJiLianJieKuang newsCaption;
  rg_DorvaneAnNiu1 newsIcon;
  rg_timer newsTimer;
  int newsDelay = 2;  // seconds from creation to the news fetch
  std::array<int, 20> pictureIds{};
  std::u16string homeAddress;

  // The maker's endpoints (empty: the item does nothing, the news is not fetched). Set before
  // the window is created.
  std::u16string makerSite;
  std::u16string contactPage;
  std::u16string newsStorage;

  // The home page item's address; "-1" hides the item.
  void BannerSetHomePage(const std::u16string& address);

  int LayoutBanner();
  // A tick of the news timer or of the slide timer.
  int BannerTimer(rg_timer& timer);
  int OnBannerButtonClick(rg_DorvaneAnNiu1& button);
  int OnBannerButtonRightClick(rg_DorvaneAnNiu1& button);
  int OnBannerLinkPressed(rg_ChaoJiLianJieKuang& link);

 protected:
  void BindChildEvents() override;      // BannerBindEvents
  void CreateChildren() override;       // BannerCreateChildren
  void AfterCreateChildren() override;  // OnBannerCreated
  void ClientSizeChanged(int width, int height) override;

 private:
  void FetchNews();
  EventBindingPtr binding_;
};

// The picture of a banner item (0 logo, 1 usage, 2 home, 3 contact) for a scale factor.
int BannerPictureId(int item, double factor);

}  // namespace rg_Dorvane_GongNengChuangKou

using rg_Dorvane_GongNengChuangKou::rg_DorvanePinPaiHengFuLei1;
