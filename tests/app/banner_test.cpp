/*
 * Tests the banner strip. A loopback TLS server stands in for the news storage and serves an icon
 * and a text, which the banner's news timer fetches to set the icon's picture and the tips of the
 * icon and caption. The fixture registers both routes and points the network CA file at the
 * server's certificate before any banner exists. Create builds the host window once and a fresh
 * banner on each call. The fixture-free tests drive the logo slide by calling BannerTimer by hand,
 * and check the slide interval against window visibility, the usage-notes input box, the home-page
 * item and the scale-factor picture ids.
 */
#include "app/banner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>

#include "app/global_objects.h"
#include "app/startup.h"
#include "controls/input_box.h"
#include "controls/svg_icons.h"
#include "platform/core/desktop.h"
#include "platform/core/network.h"
#include "platform/core/runtime.h"
#include "platform/dpi.h"
#include "support/mouse_input.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/tls_server.h"

using rg_Dorvane_GongNengChuangKou::BannerPictureId;

namespace {

// Expected tip whenever the news text brings no replacement; the single-star case appends to it.
const std::u16string kBuiltInTip = u"最新推荐包括官方新出软件、升级记录等信息。";

// The maker's news storage on loopback, over TLS with a certificate the client is told to trust.
class BannerNewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    QApplication::setQuitOnLastWindowClosed(false);
    // TearDown clears this path again with an empty string.
    SetSvgRenderCacheFile(dir.text() + u"/Dorvane.svgs");
    // The certificate names localhost; if the server could not be made, ASSERT_TRUE ends SetUp and
    // the test fails there.
    server = std::make_unique<LoopbackTlsServer>(dir.path(), std::vector<std::string>{"localhost"});
    ASSERT_TRUE(server->valid());
    server->server().Get("/NewsInfo/icon.svg",
                         [this](const httplib::Request&, httplib::Response& r) {
                           // Counts hits on both routes; atomic because httplib runs handlers on
                           // its own threads.
                           ++requests;
                           r.set_content(iconBody, "image/svg+xml");
                         });
    server->server().Get("/NewsInfo/icon.txt",
                         [this](const httplib::Request&, httplib::Response& r) {
                           ++requests;
                           r.set_content(newsText, "text/plain; charset=utf-8");
                         });
    server->start();
    // The client trusts the server only through this CA file, so it must be set before any banner
    // fetches.
    SetNetworkCaFile(Utf8ToText(server->certFile().string()));
  }
  void TearDown() override {
    // The banner goes first, while the server and CA file still exist; the global paths are then
    // emptied so later tests start without them.
    banner.reset();
    server->stop();
    SetNetworkCaFile(u"");
    SetSvgRenderCacheFile(u"");
  }
  // Each call replaces the previous banner; the host window is created on the first call and
  // reused afterwards.
  rg_DorvanePinPaiHengFuLei1& Create() {
    banner = std::make_unique<rg_DorvanePinPaiHengFuLei1>();
    // The storage is the server's root; NoStorageMeansNoRequest empties it to check that no
    // request is made.
    banner->newsStorage = Utf8ToText(server->url(""));
    if (!host.HasWindow()) {
      EXPECT_TRUE(WinControlCreate(host, nullptr, 0, 0, 1248, 680, 0));
    }
    EXPECT_TRUE(WinControlCreate(*banner, &host, 0, 0, 1248, 73, 102));
    // Interval 0 is the stopped slide, as BannerTest expects after a right-click, so only the news
    // timer matters here.
    TimerSetInterval(banner->slideTimer, 0);
    return *banner;
  }
  // Pumps for at least ms milliseconds, with 5 ms sleeps, so real timers such as the two-second
  // news delay can fire.
  void RunEventsFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      PumpMessages();
      SleepMs(5);
    }
  }

  TempDir dir;
  rg_ZuJianBuJuQi host;  // the main window's place
  std::unique_ptr<LoopbackTlsServer> server;
  std::unique_ptr<rg_DorvanePinPaiHengFuLei1> banner;
  // Not an SVG, so the icon stays empty unless a test sets a real one.
  std::string iconBody = "not a picture";
  std::string newsText;
  std::atomic<int> requests{0};
};

// Text starting "**" replaces the tip with the rest, one "*" appends the rest to kBuiltInTip, and
// anything else keeps kBuiltInTip; e.g. "*，欢迎试用" gives kBuiltInTip + "，欢迎试用".
TEST_F(BannerNewsTest, NewsTextReplacesOrAppendsTheTip) {
  struct Case {
    std::string text;
    std::u16string tip;
  };
  const Case cases[] = {
      {"**新版本 1.20 已发布", u"新版本 1.20 已发布"},
      {"*，欢迎试用", kBuiltInTip + u"，欢迎试用"},
      {"*", kBuiltInTip},
      {"", kBuiltInTip},
      {"没有星号", kBuiltInTip},
      {"**<b>粗体</b>", u"<b>粗体</b>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text);
    newsText = c.text;
    rg_DorvanePinPaiHengFuLei1& b = Create();
    // Calling the handler directly runs the fetch within the call; afterwards the news timer's
    // interval is 0, so it fires once.
    b.BannerTimer(b.newsTimer);
    EXPECT_EQ(ButtonGetTip(b.newsIcon), c.tip) << c.text;
    EXPECT_EQ(WindowGetTipText(b.newsCaption), c.tip) << c.text;
    EXPECT_EQ(TimerGetInterval(b.newsTimer), 0);
  }
  // A tip from the network is shown as text, never rendered as markup.
  QString shown = banner->newsCaption.Widget()->toolTip();
  EXPECT_TRUE(shown.contains("&lt;b&gt;")) << shown.toStdString();
  EXPECT_FALSE(shown.contains("<b>"));
}

// The closing tag here is upper case; the icon keeps the body byte for byte, while a body without
// the tag leaves svgSources[0] empty.
TEST_F(BannerNewsTest, IconIsTakenWhenItHoldsAClosingSvgTagInAnyCase) {
  const std::string svg =
      "<SVG xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 8 8\"><rect width=\"8\" "
      "height=\"8\" fill=\"#f00\"/></SVG>";
  iconBody = svg;
  rg_DorvanePinPaiHengFuLei1& b = Create();
  b.BannerTimer(b.newsTimer);
  EXPECT_EQ(std::string(b.newsIcon.svgSources[0].begin(), b.newsIcon.svgSources[0].end()), svg);

  iconBody = "<html>nothing here</html>";
  rg_DorvanePinPaiHengFuLei1& other = Create();
  other.BannerTimer(other.newsTimer);
  EXPECT_TRUE(other.newsIcon.svgSources[0].empty());
}

// The first banner dies 500 ms in and 2200 ms more pass, well beyond two seconds from its
// creation, with no request; the second, left 3500 ms, requests each route once, hence 2.
TEST_F(BannerNewsTest, FetchRunsOnceTwoSecondsAfterCreationAndNotAfterAnEarlyClose) {
  newsText = "**早";
  Create();
  RunEventsFor(500);
  banner.reset();  // closed within the two seconds
  RunEventsFor(2200);
  EXPECT_EQ(requests.load(), 0);

  Create();
  RunEventsFor(3500);
  EXPECT_EQ(requests.load(), 2);
  EXPECT_EQ(ButtonGetTip(banner->newsIcon), u"早");
}

TEST_F(BannerNewsTest, NoStorageMeansNoRequest) {
  // newsStorage is emptied after Create, so the timer call finds no storage and the built-in tip
  // stays.
  rg_DorvanePinPaiHengFuLei1& b = Create();
  b.newsStorage.clear();
  b.BannerTimer(b.newsTimer);
  EXPECT_EQ(requests.load(), 0);
  EXPECT_EQ(ButtonGetTip(b.newsIcon), kBuiltInTip);
}

TEST(BannerTest, LogoSlidesBetweenTheBoundAndTheRightEdgeAndRightClickToggles) {
  EnsureQtApp();
  rg_ZuJianBuJuQi host;
  rg_DorvanePinPaiHengFuLei1 b;
  ASSERT_TRUE(WinControlCreate(host, nullptr, 0, 0, 1248, 680, 0));
  ASSERT_TRUE(WinControlCreate(b, &host, 0, 0, 1248, 73, 102));
  // Stopping the slide first means only the BannerTimer calls below move the logo.
  b.OnBannerButtonRightClick(b.logo);  // the slide stopped: the steps below are the test's
  host.Widget()->showNormal();
  ASSERT_TRUE(PumpUntil([&] { return WindowCanBeSeen(b); }, 3000));
  ASSERT_EQ(TimerGetInterval(b.slideTimer), 0);
  // Created 73 high, the banner's outer height reads 93 once shown.
  EXPECT_EQ(WindowOuterHeight(b), 93);
  EXPECT_EQ(WindowLeft(b.logo), 467);
  // The direction is the process's one banner's: a banner of an earlier test may have left it
  // either way, so the turns are taken in whichever order they come.
  int turnRight = -1, turnLeft = -1, previous = WindowLeft(b.logo), step = 0;
  // A turn is recorded as the position just before the step changes sign; 3000 steps bound the
  // search if a turn never comes.
  for (int i = 0; i < 3000 && (turnRight < 0 || turnLeft < 0); ++i) {
    b.BannerTimer(b.slideTimer);
    int left = WindowLeft(b.logo);
    if (step > 0 && left < previous) turnRight = previous;
    if (step < 0 && left > previous) turnLeft = previous;
    step = left - previous;
    previous = left;
  }
  // The logo is 210 wide, so the right turn is at left 1029 and its right edge at 1239, one past
  // 1238.
  EXPECT_EQ(turnRight + 210, 1239);  // right edge just past 1248 - 10
  EXPECT_EQ(turnLeft, 412);          // left edge just past the bound at 413

  // Right-click toggles: the first restarts the slide at 20 ms, the second stops it again.
  b.OnBannerButtonRightClick(b.logo);
  EXPECT_EQ(TimerGetInterval(b.slideTimer), 20);
  b.OnBannerButtonRightClick(b.logo);
  EXPECT_EQ(TimerGetInterval(b.slideTimer), 0);
}

// The slide runs at 20 ms only while the window is shown and not minimised; hiding or minimising
// sets the interval to 0.
TEST(BannerTest, LogoSlidesOnlyWhileTheWindowCanBeSeen) {
  EnsureQtApp();
  rg_ZuJianBuJuQi host;
  rg_DorvanePinPaiHengFuLei1 b;
  ASSERT_TRUE(WinControlCreate(host, nullptr, 0, 0, 1248, 680, 0));
  ASSERT_TRUE(WinControlCreate(b, &host, 0, 0, 1248, 73, 102));
  QWidget* window = host.Widget();
  auto interval = [&] { return TimerGetInterval(b.slideTimer); };
  window->showNormal();
  ASSERT_TRUE(PumpUntil([&] { return WindowCanBeSeen(b) && interval() == 20; }, 3000));
  window->hide();
  EXPECT_TRUE(PumpUntil([&] { return interval() == 0; }, 3000)) << "slides while hidden";
  window->show();
  EXPECT_TRUE(PumpUntil([&] { return interval() == 20; }, 3000)) << "not back when shown";
  window->showMinimized();
  EXPECT_TRUE(PumpUntil([&] { return interval() == 0; }, 3000)) << "slides while minimised";
  window->showNormal();
  EXPECT_TRUE(PumpUntil([&] { return interval() == 20; }, 3000)) << "not back when restored";
  // Stopped by its right-click, the slide stays stopped when the window comes back.
  b.OnBannerButtonRightClick(b.logo);
  window->hide();
  window->show();
  PumpFor(100);
  EXPECT_EQ(interval(), 0);
}

TEST(BannerTest, UsageItemShowsTheNotesReadOnlyAndOpensNothing) {
  EnsureQtApp();
  // The notes keep their blank line; the box must show the CRLF pairs verbatim.
  CoreGlobals globals;
  globals.usageNotes = u"说明第一行\r\n\r\n说明第二行";
  rg_ZuJianBuJuQi host;
  rg_DorvanePinPaiHengFuLei1 b;
  ASSERT_TRUE(WinControlCreate(host, nullptr, 0, 0, 1248, 680, 0));
  ASSERT_TRUE(WinControlCreate(b, &host, 0, 0, 1248, 73, 102));
  QObject context;
  // Runs twice: once through the caption's link, once through the icon's click.
  for (rg_DorvaneAnNiu1* fromIcon : {static_cast<rg_DorvaneAnNiu1*>(nullptr), &b.usageIcon}) {
    std::u16string title, text;
    bool readOnly = false;
    // Fires while the click's input box is up, records it and closes it; the checks below rely on
    // the box being shown and closed within the call.
    QTimer::singleShot(50, &context, [&] {
      rg_DorvaneShuRuKuangLei& box = GlobalInputBox();
      title = WinControlGetText(box);
      text = InputBoxText(box);
      readOnly = InputBoxIsReadOnly(box);
      InputBoxCloseWithoutAsking(box);
    });
    if (fromIcon)
      b.OnBannerButtonClick(*fromIcon);
    else
      b.OnBannerLinkPressed(b.usageCaption);
    EXPECT_EQ(title, u"疑点说明");
    EXPECT_EQ(text, u"说明第一行\r\n\r\n说明第二行");
    EXPECT_TRUE(readOnly);
  }
}

TEST(BannerTest, HomePageMinusOneHidesTheItem) {
  EnsureQtApp();
  rg_ZuJianBuJuQi host;
  rg_DorvanePinPaiHengFuLei1 b;
  // "-1" is set before creation, so caption and icon start hidden; a real address afterwards shows
  // the caption and sets both LinkAddress and homeAddress.
  b.BannerSetHomePage(u"-1");
  ASSERT_TRUE(WinControlCreate(host, nullptr, 0, 0, 1248, 680, 0));
  ASSERT_TRUE(WinControlCreate(b, &host, 0, 0, 1248, 73, 102));
  EXPECT_FALSE(WindowIsVisible(b.homeCaption));
  EXPECT_FALSE(WindowIsVisible(b.homeIcon));
  b.BannerSetHomePage(u"https://maker.example/ZodOduvavizir/");
  EXPECT_TRUE(WindowIsVisible(b.homeCaption));
  EXPECT_EQ(b.homeCaption.LinkAddress(), u"https://maker.example/ZodOduvavizir/");
  EXPECT_EQ(b.homeAddress, u"https://maker.example/ZodOduvavizir/");
}

TEST(BannerTest, PicturesFollowTheScaleFactor) {
  // Logo ids run 544 to 548 over factors 1 to 2 in quarter steps; picture 3 sits 15 higher, e.g.
  // factor 1.5 gives 546 and 561.
  const std::pair<double, int> cases[] = {{1, 544}, {1.25, 545}, {1.5, 546}, {1.75, 547}, {2, 548}};
  for (const auto& [factor, logo] : cases) {
    EXPECT_EQ(BannerPictureId(0, factor), logo);
    EXPECT_EQ(BannerPictureId(3, factor), logo + 15);
    EXPECT_FALSE(AppLoadResourceImage(BannerPictureId(1, factor)).IsEmpty());
  }
}

}  // namespace
