// The owner-drawn button and the check box: painting by state, clicks and double-clicks, the
// check-changing veto, hover polling, pictures, and captions set by worker threads.
#include "controls/button.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <atomic>
#include <string>
#include <thread>

#include "controls/check_box.h"
#include "controls/text_measure.h"
#include "foundation/config_items.h"
#include "platform/colors.h"
#include "platform/core/desktop.h"
#include "platform/core/runtime.h"
#include "platform/dpi.h"
#include "support/mouse_input.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"

TEST(ButtonArithmeticTest, ProgressFill) {
  EXPECT_EQ(ButtonProgressFillWidth(50, 202), 100);  // fills x 1 to 101
  EXPECT_EQ(ButtonProgressFillWidth(0, 202), 0);
  EXPECT_EQ(ButtonProgressFillWidth(100, 202), 200);
  EXPECT_EQ(ButtonProgressFillWidth(33, 50), 15);  // trunc(33 * 48 / 100)
}

namespace {
// A 16 x 16 picture, half red and half blue.
rg_WeiTuDuiXiangLei TwoColourPicture() {
  std::vector<uint8_t> rgba(16 * 16 * 4);
  for (int i = 0; i < 256; ++i) {
    bool left = i % 16 < 8;
    rgba[static_cast<size_t>(i) * 4 + 0] = left ? 200 : 0;
    rgba[static_cast<size_t>(i) * 4 + 2] = left ? 0 : 200;
    rgba[static_cast<size_t>(i) * 4 + 3] = 255;
  }
  return BitmapFromRgba(rgba.data(), 16, 16);
}

// Columns and rows that hold a pixel of the colour: the ink's bounding box.
struct Ink {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
  bool Found() const { return right >= 0; }
};
Ink FindInk(const rg_painter& p, int32_t colour, int x0, int y0, int x1, int y1) {
  Ink ink;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (PainterGetPixel(p, x, y) == colour) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
  return ink;
}

class ButtonTest : public ::testing::Test {
 protected:
  ScopedDpiFactor dpi{SetDpiScaleFactorForTesting, 1.0};
  ScopedFakeClock clock{[this] { return static_cast<int64_t>(now); }};
  ScopedCursorSource cursorSource{SetCursorSource, nullptr};

  void SetUp() override {
    EnsureQtApp();
    ASSERT_TRUE(WinControlCreate(owner, nullptr, 0, 0, 400, 300, 0));
    owner.Widget()->show();
    owner.Widget()->activateWindow();
  }
  ~ButtonTest() override { binding->Revoke(); }
  void Create(rg_DorvaneAnNiu1& b, int width = 120, int height = 32) {
    ASSERT_TRUE(WinControlCreate(b, &owner, 10, 10, width, height, 9));
    PumpFor(5);
    ASSERT_EQ(b.shownFlag, 1);
  }

  rg_ZuJianBuJuQi owner;
  EventBindingPtr binding = EventBinding::Create(this);
  uint64_t now = 100000;
};
}  // namespace

TEST_F(ButtonTest, ClicksAndDoubleClicksWithAndWithoutFocus) {
  for (bool focus : {true, false}) {
    SCOPED_TRACE(focus ? "focused" : "not focused");
    rg_DorvaneAnNiu1 b;
    b.noTabStop = focus ? 0 : 1;  // a tab stop takes the focus with its first press
    ButtonSetCaption(b, u"开始");
    Create(b);
    int clicks = 0, doubles = 0;
    b.clicked.Bind(binding, [&](rg_DorvaneAnNiu1&, int extra) {
      EXPECT_EQ(extra, 0);
      return ++clicks;
    });
    b.doubleClicked.Bind(binding, [&](rg_DorvaneAnNiu1&) { return ++doubles; });
    QWidget* face = b.facePainter.Widget();
    ClickAt(face, QPoint(5, 5));
    ASSERT_EQ(WindowHasFocus(b.facePainter), focus);
    now += 200;
    DoubleClickAt(face, QPoint(5, 5));
    EXPECT_EQ(clicks, focus ? 2 : 1);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(b.state, 1);
    // A second click after 500 ms is not counted.
    now += 600;
    DoubleClickAt(face, QPoint(5, 5));
    EXPECT_EQ(clicks, focus ? 2 : 1);
  }
}

TEST_F(ButtonTest, DisabledAndKeysRaiseNoClicks) {
  rg_DorvaneAnNiu1 b;
  Create(b);
  int clicks = 0, keys = 0, rights = 0;
  b.clicked.Bind(binding, [&](rg_DorvaneAnNiu1&, int) { return ++clicks; });
  b.rightClicked.Bind(binding, [&](rg_DorvaneAnNiu1&) { return ++rights; });
  b.keyDown.Bind(binding, [&](rg_DorvaneAnNiu1&, int key, int) {
    EXPECT_TRUE(key == 13 || key == 32);
    return ++keys;
  });
  QWidget* face = b.facePainter.Widget();
  for (int key : {Qt::Key_Return, Qt::Key_Space}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(face, &press);
  }
  EXPECT_EQ(keys, 2);
  ClickAt(face, QPoint(3, 3), Qt::RightButton);
  EXPECT_EQ(rights, 1);
  EXPECT_EQ(clicks, 0);
  b.state = 3;
  ClickAt(face, QPoint(3, 3));
  ClickAt(face, QPoint(3, 3), Qt::RightButton);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(rights, 1);
  EXPECT_EQ(b.state, 3);
  EXPECT_EQ(b.checked, 0);  // a disabled press does not toggle
  int doubles = 0;
  b.doubleClicked.Bind(binding, [&](rg_DorvaneAnNiu1&) { return ++doubles; });
  ClickAt(face, QPoint(3, 3));
  DoubleClickAt(face, QPoint(3, 3));
  EXPECT_EQ(doubles, 0);
  EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonTest, ProgressBorderAndHoverColours) {
  rg_DorvaneAnNiu1 b;
  ButtonSetCaption(b, u"下载");
  b.progress = 50;
  b.progressColor = MakeRgb(0, 200, 0);
  Create(b, 202, 30);
  EXPECT_EQ(PainterGetPixel(b.facePainter, 1, 2), MakeRgb(0, 200, 0));
  EXPECT_EQ(PainterGetPixel(b.facePainter, 100, 2), MakeRgb(0, 200, 0));
  EXPECT_EQ(PainterGetPixel(b.facePainter, 101, 2), 0xECECEC);
  EXPECT_EQ(PainterGetPixel(b.facePainter, 0, 0), 0xC0C0C0);  // border
  // Hover keeps the normal (black) caption while progress shows.
  b.state = 1;
  PaintButton(b);
  EXPECT_TRUE(FindInk(b.facePainter, 0x000000, 1, 1, 201, 29).Found());
  EXPECT_FALSE(FindInk(b.facePainter, 0x0000FF, 1, 1, 201, 29).Found());
  EXPECT_EQ(PainterGetPixel(b.facePainter, 0, 0), 0xDB8417);
  // Without progress hover turns the caption red; a -2 border takes the text colour.
  b.progress = 0;
  b.borderColors = {kColorSameAsNormal, kColorSameAsNormal, -2, -2};
  PaintButton(b);
  EXPECT_TRUE(FindInk(b.facePainter, 0x0000FF, 1, 1, 201, 29).Found());
  EXPECT_EQ(PainterGetPixel(b.facePainter, 0, 0), 0x0000FF);
}

TEST_F(ButtonTest, CaptionLinesAreSplitOnlyAtCrLf) {
  rg_DorvaneAnNiu1 b;
  Create(b, 160, 60);
  ButtonSetCaption(b, u"ab\ncd");
  EXPECT_TRUE(b.IsMultiLine());
  Ink lone = FindInk(b.facePainter, 0, 1, 1, 159, 59);
  ButtonSetCaption(b, u"abcd\r\nef");
  Ink two = FindInk(b.facePainter, 0, 1, 1, 159, 59);
  ASSERT_TRUE(lone.Found() && two.Found());
  EXPECT_GT(two.bottom - two.top, (lone.bottom - lone.top) * 3 / 2);  // two lines
  // The short second line is centred under the first.
  int middle = (two.top + two.bottom) / 2;
  Ink first = FindInk(b.facePainter, 0, 1, two.top, 159, middle);
  Ink second = FindInk(b.facePainter, 0, 1, middle + 1, 159, two.bottom + 1);
  EXPECT_NEAR((first.left + first.right) / 2.0, (second.left + second.right) / 2.0, 3);
  ButtonSetCaption(b, u"single");
  EXPECT_FALSE(b.IsMultiLine());
}

TEST_F(ButtonTest, PicturesCentreAloneAndDeriveTheHoverPictureOnce) {
  rg_DorvaneAnNiu1 b;
  b.statePictures[0] = TwoColourPicture();
  b.hoverBrightness = 30;
  ButtonSetBaseColour(b, MakeRgb(0, 0, 255));
  Create(b, 100, 30);
  // Centred with no gap: (100 - 16) / 2 = 42.
  EXPECT_EQ(PainterGetPixel(b.facePainter, 42, 15), MakeRgb(200, 0, 0));
  EXPECT_EQ(PainterGetPixel(b.facePainter, 57, 15), MakeRgb(0, 0, 200));
  EXPECT_NE(PainterGetPixel(b.facePainter, 41, 15), MakeRgb(200, 0, 0));
  EXPECT_EQ(b.backColors[1], 0xFFFFFF);  // empty caption: white hover background
  EXPECT_EQ(b.textColors[0], MakeRgb(0, 0, 255));
  b.state = 1;
  PaintButton(b);
  EXPECT_EQ(PainterGetPixel(b.facePainter, 42, 15), MakeRgb(230, 30, 30));
  rg_WeiTuDuiXiangLei derived = b.statePictures[1];
  PaintButton(b);
  EXPECT_TRUE(b.statePictures[1] == derived);  // reused
  EXPECT_EQ(PainterGetPixel(b.facePainter, 20, 15), 0xFFFFFF);
  // A transform, with no brightness: rotated 180 degrees, the blue half comes first.
  b.statePictures[1] = {};
  b.hoverBrightness = 0;
  b.hoverTransform = 2;
  PaintButton(b);
  EXPECT_EQ(PainterGetPixel(b.facePainter, 42, 15), MakeRgb(0, 0, 200));
}

TEST_F(ButtonTest, HoverEntersOnMoveAndLeavesWhenTheCursorIsOutside) {
  rg_DorvaneAnNiu1 b;
  ButtonSetCaption(b, u"悬停");
  Create(b, 100, 30);
  ScreenPoint cursor{600, 400};
  cursorSource.Set([&] { return cursor; });
  int entered = 0, left = 0;
  b.mouseEntered.Bind(binding, [&](rg_DorvaneAnNiu1&) { return ++entered; });
  b.mouseLeft.Bind(binding, [&](rg_DorvaneAnNiu1&) { return ++left; });
  SendMouse(b.facePainter.Widget(), QEvent::MouseMove, QPoint(50, 15));
  EXPECT_EQ(b.state, 1);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(TimerGetInterval(b.timer), 50);
  PumpFor(120);  // resting inside: nothing
  EXPECT_EQ(left, 0);
  cursor.x += 50;  // x 100: the last column still counts as inside
  PumpFor(80);
  EXPECT_EQ(left, 0);
  cursor.x += 1;
  PumpUntil([&] { return left == 1; });  // seen at the next tick, however late it runs
  EXPECT_EQ(left, 1);
  EXPECT_EQ(b.state, 0);
  EXPECT_EQ(TimerGetInterval(b.timer), 0);
}

TEST_F(ButtonTest, ClickWithoutAMoveStillLeavesTheHoverFace) {
  // The stop click of a run: the run's handler pumps messages and the window system sends no
  // move before the press; after the release the cursor goes away and the face must follow.
  rg_DorvaneAnNiu1 b;
  ButtonSetCaption(b, u"开始采集");
  Create(b, 100, 30);
  ScreenPoint cursor{600, 400};
  cursorSource.Set([&] { return cursor; });
  int left = 0;
  b.mouseLeft.Bind(binding, [&](rg_DorvaneAnNiu1&) { return ++left; });
  QWidget* face = b.facePainter.Widget();
  ClickAt(face, QPoint(50, 15));
  EXPECT_EQ(b.state, 1);
  cursor.x += 200;
  ASSERT_TRUE(PumpUntil([&] { return b.state == 0; }, 3000)) << "stays in the hover face";
  EXPECT_EQ(left, 1);
  EXPECT_EQ(TimerGetInterval(b.timer), 0);
}

TEST_F(ButtonTest, DelayedHoverWaitsForTheMouseToRest) {
  rg_DorvaneAnNiu1 b;
  b.hoverDelay = 300;
  Create(b);
  int entered = 0;
  b.mouseEntered.Bind(binding, [&](rg_DorvaneAnNiu1&) { return ++entered; });
  QWidget* face = b.facePainter.Widget();
  SendMouse(face, QEvent::MouseMove, QPoint(5, 5));
  EXPECT_EQ(b.hoverMark, 0);
  SendMouse(face, QEvent::MouseMove, QPoint(6, 5));  // starts counting
  now += 200;
  SendMouse(face, QEvent::MouseMove, QPoint(6, 5));
  EXPECT_EQ(entered, 0);
  now += 200;
  SendMouse(face, QEvent::MouseMove, QPoint(6, 5));
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(b.hoverMark, -1);
}

TEST_F(ButtonTest, WorkerCaptionsArePaintedByTheUiThreadLastOneWins) {
  rg_DorvaneAnNiu1 b;
  ButtonSetCaption(b, u"开始");
  Create(b, 200, 30);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i <= 400; ++i)
      ButtonSetCaption(b, u"停止 (" + std::u16string(1, u'0' + i % 10) + u")");
    ButtonSetCaption(b, u"停止 (已完成 400 个)");
    done = true;
  });
  while (!done) {
    QApplication::processEvents();
    b.state = b.state == 0 ? 1 : 0;  // the UI thread keeps painting too
    PaintButton(b);
  }
  worker.join();
  PumpFor(10);
  EXPECT_EQ(ButtonGetCaption(b), u"停止 (已完成 400 个)");
  // The face shows what a paint of the last caption in the current state gives.
  rg_WeiTuDuiXiangLei shown = PainterSnapshot(b.facePainter);
  PaintButton(b);
  rg_WeiTuDuiXiangLei expected = PainterSnapshot(b.facePainter);
  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 30; ++y) ASSERT_EQ(shown.PixelArgb(x, y), expected.PixelArgb(x, y));
}

TEST_F(ButtonTest, CheckBoxVetoPresetsAndCopies) {
  rg_DorvaneXuanZhongKuang1 box;
  EXPECT_EQ(box.checkBoxMode, 1);
  EXPECT_EQ(box.markMode, 2);
  EXPECT_EQ(box.margin, 0);
  EXPECT_EQ(box.centreContent, 0);
  ButtonSetCaption(box, u"选中才会导出");
  Create(box, 150, 24);
  int clicks = 0, veto = 1;
  box.clicked.Bind(binding, [&](rg_DorvaneAnNiu1&, int) { return ++clicks; });
  box.checkChanging.Bind(binding, [&](rg_DorvaneAnNiu1& b) {
    EXPECT_EQ(b.checked, 1);  // already toggled when asked
    return veto;
  });
  QWidget* face = box.facePainter.Widget();
  SendMouse(face, QEvent::MouseButtonPress, QPoint(3, 3));
  EXPECT_EQ(box.checked, 0);
  EXPECT_EQ(box.state, 0);
  EXPECT_EQ(clicks, 0);
  SendMouse(face, QEvent::MouseButtonRelease, QPoint(3, 3));
  veto = 0;
  now += 1000;
  ClickAt(face, QPoint(3, 3));
  EXPECT_EQ(box.checked, 1);
  EXPECT_EQ(clicks, 1);
  // The mark: a square as high as the caption at x 0, filled while checked.
  int h = MeasureTextHeight(box.offscreenPainter, u"选中才会导出", box.fontText);
  int top = (24 - h) / 2;
  EXPECT_EQ(PainterGetPixel(box.facePainter, 0, top + h / 2) & 0xFFFFFF, 0x6666FF);  // hover
  EXPECT_EQ(PainterGetPixel(box.facePainter, h / 2, top + h / 2), 0x6666FF);
  EXPECT_EQ(PainterGetPixel(box.facePainter, 1, top + h / 2), 0xFFFFFF);
  EXPECT_EQ(PainterGetPixel(box.facePainter, h + 2, 1), SysColorButtonFace());
  // A copy takes the value, caption and presets, never the bindings.
  rg_DorvaneXuanZhongKuang1 copy(box);
  EXPECT_EQ(copy.checked, 1);
  EXPECT_EQ(ButtonGetCaption(copy), u"选中才会导出");
  EXPECT_EQ(copy.markMode, 2);
  EXPECT_FALSE(copy.clicked.IsBound());
  EXPECT_FALSE(copy.checkChanging.IsBound());
  // The saved state is a "真"/"假" item.
  rg_DorvanePeiZhiLei config;
  ConfigSetBool(config, u"Dorvane选中框" + ButtonGetCaption(box), box.checked != 0);
  std::u16string stored;
  ConfigGetText(config, stored, u"Dorvane选中框选中才会导出", u"");
  EXPECT_EQ(stored, u"真");
  copy.checked = 0;
  copy.checked = ConfigGetBool(config, u"Dorvane选中框选中才会导出", false) ? 1 : 0;
  EXPECT_EQ(copy.checked, 1);
}
