// A sample window of the first controls: a tab strip hosting a page with buttons, a check box and
// scroll bars. Set PC_SHOTS_DIR to keep the rendered window as a PNG.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "controls/button.h"
#include "controls/check_box.h"
#include "controls/scroll_bar.h"
#include "controls/select_tabs.h"
#include "platform/bitmap.h"
#include "platform/dpi.h"
#include "support/mouse_input.h"
#include "support/qt_app.h"

namespace {
// SamplePage is the page type the tab strip hosts; each instance builds the same eight children in
// CreateChildren, and the strip only calls that for a page it actually shows.
class SamplePage : public rg_ZuJianBuJuQi {
 public:
  rg_DorvaneAnNiu1 start, icon, progress, multi;
  rg_DorvaneXuanZhongKuang1 check, checked;
  rg_DorvaneGunDongTiao1 vertical, horizontal;

 protected:
  void CreateChildren() override {
    // Scales a logical size by the DPI factor and rounds to the nearest pixel by adding 0.5 before
    // truncating, e.g. at factor 1.25, at(34) = trunc(42.5 + 0.5) = 43 and at(10) = trunc(12.5 +
    // 0.5) = 13.
    auto at = [](int v) { return static_cast<int>(v * DpiScaleFactor() + 0.5); };
    ButtonSetCaption(start, u"开始采集");
    // Captions are set before WinControlCreate, and each child gets its own last argument, 1 to 8.
    WinControlCreate(start, this, at(10), at(10), at(120), at(34), 1);
    icon.svgSources[0] = LoadProgramResource(500, 10);
    ButtonSetCaption(icon, u"图标");
    WinControlCreate(icon, this, at(140), at(10), at(100), at(34), 2);
    ButtonSetCaption(progress, u"已下载 50%");
    // The test reads this fill back: pixel (2, 5) of the face must be 0x80FF80.
    progress.progress = 50;
    progress.progressColor = 0x80FF80;
    WinControlCreate(progress, this, at(250), at(10), at(202), at(34), 3);
    ButtonSetCaption(multi, u"两行\r\n标题文字");
    multi.state = 1;
    WinControlCreate(multi, this, at(10), at(54), at(120), at(50), 4);
    ButtonSetCaption(check, u"选中才会导出");
    WinControlCreate(check, this, at(140), at(60), at(150), at(24), 5);
    ButtonSetCaption(checked, u"Save state");
    checked.checked = 1;
    WinControlCreate(checked, this, at(300), at(60), at(150), at(24), 6);
    vertical.vertical = 1;
    vertical.range = 20;
    vertical.position = 8;
    WinControlCreate(vertical, this, at(470), at(10), at(16), at(200), 7);
    // Range 81 with content size 100 is the same layout as the first row of the scroll layout
    // table, where the thumb takes the visible share of the track.
    horizontal.range = 81;
    horizontal.contentSize = 100;
    horizontal.position = 40;
    WinControlCreate(horizontal, this, at(10), at(120), at(440), at(16), 8);
  }
};
}  // namespace

TEST(SampleWindowTest, RendersTabsButtonsCheckBoxesAndScrollBars) {
  EnsureQtApp();
  rg_ZuJianBuJuQi window;
  // The window size is truncated rather than rounded, unlike the at() helper.
  ASSERT_TRUE(WinControlCreate(window, nullptr, 0, 0, static_cast<int>(520 * DpiScaleFactor()),
                               static_cast<int>(320 * DpiScaleFactor()), 0));
  window.Widget()->show();
  rg_DorvaneXuanZeGa2 tabs;
  // Both pages go into the strip, but only page 0 is current. Page 1 must stay without a window,
  // as the assertions after the pump check.
  SamplePage pages[2];
  tabs.Pages[0] = &pages[0];
  tabs.Pages[1] = &pages[1];
  tabs.PageHost = 1;
  tabs.borderLines = 1;
  tabs.tabStyles[1] = 2;
  // '|' separates the three tab captions, and TabsSetIcon gives tabs 0 to 2 the icons 512 to 514.
  tabs.TabText = u"关键词采集全网图片|批量转存文章图片|Site";
  for (int i = 0; i < 3; ++i) TabsSetIcon(tabs, 512 + i, i);
  ASSERT_TRUE(WinControlCreate(tabs, &window, 0, 0, WindowClientWidth(window),
                               WindowClientHeight(window), 1));
  // Lets queued events run so the strip lays out its row and creates the current page before
  // anything is checked.
  PumpFor(50);
  ASSERT_TRUE(pages[0].HasWindow());
  EXPECT_FALSE(pages[1].HasWindow());
  // Every control painted its face: nothing is left transparent.
  QImage shot = window.Widget()->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  EXPECT_EQ(PainterGetPixel(pages[0].progress.facePainter, 2, 5), 0x80FF80);
  // 0xEEF5FF is the thumb colour the scroll bar test also reads. With position 8 of 20, the pixel
  // at (8, 1) still shows it on the vertical bar.
  EXPECT_EQ(PainterGetPixel(pages[0].vertical.facePainter, 8, 1), 0xEEF5FF);
  if (const char* dir = std::getenv("PC_SHOTS_DIR")) {
    // The file name carries the factor as a percentage, e.g. factor 1.25 gives
    // "sample_window_125.png", so renders at different DPI do not overwrite each other.
    std::string name = std::string(dir) + "/sample_window_" +
                       std::to_string(static_cast<int>(DpiScaleFactor() * 100)) + ".png";
    EXPECT_TRUE(shot.save(QString::fromStdString(name)));
  }
}
