// The owner-drawn control frame, shown on a small sample control that paints off-screen, copies
// to its face and raises an event to its owner.
#include "controls/control_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <atomic>
#include <mutex>
#include <thread>

#include "controls/text_measure.h"
#include "platform/colors.h"
#include "platform/core/runtime.h"
#include "support/qt_app.h"

namespace {
// The sample draws a background, a red frame and its caption into offscreenPainter and copies the
// result to facePainter; clicks on either painter come out through clicked.
class SampleControl : public OwnerDrawnFrame {
 public:
  SampleControl() = default;
  // Copies the colours, state and caption but not the paint counter or clicked, so a copy starts
  // unbound; the copy test below also shows it starts without a window.
  SampleControl(const SampleControl& other) : OwnerDrawnFrame(other) {
    backColors = other.backColors;
    state = other.state;
    caption_ = other.Caption();
  }
  // BindChildEvents bound both painters' leftDown handlers through OwnBinding, and those handlers
  // capture this; detaching here ends them together with the control.
  ~SampleControl() override { DetachOwnBinding(); }

  EventSlot<SampleControl&, int, int> clicked;
  // One colour per state, resolved in Paint: states 0 and 2 give 0xECECEC, state 1 gives 0xFBF1E5,
  // and state 3 gives the system button face.
  StateColors backColors{0xECECEC, 0xFBF1E5, kColorSameAsNormal, kColorDefault};
  int state = 0;
  // Counts only the paints that get past the shown and window checks, so a test can tell that
  // showing the control painted it.
  std::atomic<int> paints{0};

  // Any thread: the caption is kept under the control's lock and drawn by the UI thread.
  void SetCaption(const std::u16string& caption) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      caption_ = caption;
    }
    // Only asks for a repaint, so a worker thread never draws. The last test shows that a request
    // still pending when the control is destroyed is dropped.
    RequestPaint();
  }
  std::u16string Caption() const {
    std::lock_guard<std::mutex> guard(lock_);
    return caption_;
  }
  // Exposes the protected Paint so tests can repaint at once after changing state.
  void PaintNow() { Paint(); }

 protected:
  std::u16string DefaultFontText() const override { return u"微软雅黑, 11, 0, 0, 0, 0, 0"; }
  std::u16string FrameTipText() const override { return u"sample tip"; }
  void BindChildEvents() override {
    // The same handler goes on both painters, so a click on the face or on the hidden off-screen
    // painter raises clicked with the click position and returns 0.
    for (rg_painter* p : {&offscreenPainter, &facePainter})
      p->leftDown.Bind(OwnBinding(), [this](WinControl&, int x, int y, int) {
        clicked.Raise(*this, x, y);
        return 0;
      });
  }
  void ShownChanged(bool shown) override {
    // Paints only on the first show. shown_ also gates every later Paint, so nothing is drawn
    // before that first show.
    if (shown && !shown_) {
      shown_ = true;
      Paint();
    }
  }
  void Paint() override {
    // Skips paints asked for before the first show or without a window; they are not counted.
    if (!shown_ || !HasWindow()) return;
    ++paints;
    int w = WindowClientWidth(offscreenPainter), h = WindowClientHeight(offscreenPainter);
    // 0xECECEC fills in for kColorSameAsNormal entries, and -1 as the last argument makes the
    // kColorDefault entry resolve to the system button face.
    PainterSetBackColor(offscreenPainter, ChooseStateColor(backColors, state, 0xECECEC, -1));
    PainterClear(offscreenPainter);
    PainterSetPen(offscreenPainter, MakeRgb(255, 0, 0));
    PainterSetBrush(offscreenPainter, 0, 0);
    // The rectangle covers the whole client area, so its outline lands on the outermost pixels:
    // (0, 0) and (119, 39) for a 120 by 40 control.
    PainterDrawRect(offscreenPainter, 0, 0, w, h);
    PainterSetTextColor(offscreenPainter, 0);
    // Caption() takes the lock, so the text drawn is one whole string even while a worker is
    // setting a new one.
    PainterPrintText(offscreenPainter, 4, 2, Caption());
    PainterCopyTo(offscreenPainter, facePainter);
  }

 private:
  mutable std::mutex lock_;
  std::u16string caption_;
  bool shown_ = false;
};

// Each test gets a shown top-level owner. ownerBinding is what tests bind clicked through, and
// revoking it in the destructor detaches those handlers.
class ControlFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    ASSERT_TRUE(WinControlCreate(owner, nullptr, 0, 0, 300, 200, 0));
    owner.Widget()->show();
  }
  rg_ZuJianBuJuQi owner;
  EventBindingPtr ownerBinding = EventBinding::Create(&owner);
  ~ControlFrameTest() override { ownerBinding->Revoke(); }
};

// Sends a press and a release straight to the widget with sendEvent, so the handlers have run by
// the time this returns, without an event loop.
void ClickAt(QWidget* w, QPoint pos) {
  QPointF global = w->mapToGlobal(QPointF(pos));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), global, Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}
}  // namespace

// Index 2 is same-as-normal, so it gives entry 0. Index 9 takes the last entry, whose
// kColorDefault gives the last argument unless that is -1, in which case it gives the button face.
// Index -5 ends on entry 0. When entry 0 is itself same-as-normal, the normal argument 0xABCDEF is
// used, and a -1 entry also gives the button face.
TEST(StateColorTest, ResolvesSameAsNormalDefaultAndButtonFace) {
  StateColors table{0x111111, 0x222222, kColorSameAsNormal, kColorDefault};
  EXPECT_EQ(ChooseStateColor(table, 0, 0xABCDEF, -1), 0x111111);
  EXPECT_EQ(ChooseStateColor(table, 2, 0xABCDEF, -1), 0x111111);
  EXPECT_EQ(ChooseStateColor(table, 9, 0xABCDEF, 0x0000FF), 0x0000FF);  // last entry, default
  EXPECT_EQ(ChooseStateColor(table, 3, 0xABCDEF, -1), SysColorButtonFace());
  EXPECT_EQ(ChooseStateColor(table, -5, 0xABCDEF, -1), 0x111111);
  StateColors allSame{kColorSameAsNormal, kColorSameAsNormal, -1, -2};
  EXPECT_EQ(ChooseStateColor(allSame, 1, 0xABCDEF, -1), 0xABCDEF);
  EXPECT_EQ(ChooseStateColor(allSame, 2, 0xABCDEF, -1), SysColorButtonFace());
}

TEST_F(ControlFrameTest, ShowsPaintsOffScreenAndCopiesToTheFace) {
  SampleControl control;
  control.SetCaption(u"样例");  // stored before the window exists
  // paints is already above zero right after creation, so the caption stored earlier has been
  // drawn by then.
  ASSERT_TRUE(WinControlCreate(control, &owner, 10, 10, 120, 40, 5));
  // The three child windows take ids 101, 102 and 103. The off-screen painter stays hidden, and
  // only the face carries the tip text.
  EXPECT_EQ(control.offscreenPainter.ControlId(), 101);
  EXPECT_EQ(control.timer.ControlId(), 102);
  EXPECT_EQ(control.facePainter.ControlId(), 103);
  EXPECT_FALSE(WindowIsVisible(control.offscreenPainter));
  EXPECT_EQ(WindowGetTipText(control.facePainter), u"sample tip");
  EXPECT_EQ(WindowClientWidth(control.facePainter), 120);
  EXPECT_GT(control.paints.load(), 0);
  EXPECT_EQ(PainterGetPixel(control.facePainter, 60, 30), 0xECECEC);
  EXPECT_EQ(PainterGetPixel(control.facePainter, 0, 0), MakeRgb(255, 0, 0));
  EXPECT_EQ(PainterGetPixel(control.facePainter, 119, 39), MakeRgb(255, 0, 0));
  bool text = false;
  // Looks for any black caption pixel in the area where the text starts at (4, 2).
  for (int x = 4; x < 60 && !text; ++x)
    for (int y = 2; y < 30 && !text; ++y) text = PainterGetPixel(control.facePainter, x, y) == 0;
  EXPECT_TRUE(text);
  // The face shows its bitmap when the window system asks it to paint.
  QImage shown = control.facePainter.Widget()->grab().toImage();
  EXPECT_EQ(QColor(shown.pixel(0, 0)), QColor(255, 0, 0));
  // A state whose colour is the default colour draws the button face.
  control.state = 3;
  control.PaintNow();
  EXPECT_EQ(PainterGetPixel(control.facePainter, 60, 30), SysColorButtonFace());
}

TEST_F(ControlFrameTest, ReactsToTheMouseThroughTheOwnersBinding) {
  SampleControl control;
  ASSERT_TRUE(WinControlCreate(control, &owner, 0, 0, 100, 30, 5));
  // This click raises clicked while nothing is bound, so it must do nothing and leave x and y
  // alone.
  ClickAt(control.facePainter.Widget(), QPoint(7, 8));  // unbound: skipped
  int x = -1, y = -1;
  control.clicked.Bind(ownerBinding, [&](SampleControl&, int px, int py) {
    x = px, y = py;
    return 1;
  });
  ClickAt(control.facePainter.Widget(), QPoint(7, 8));
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
  // Raise returns the bound handler's result, and 0 once the slot is unbound.
  EXPECT_EQ(control.clicked.Raise(control, 1, 2), 1);
  control.clicked.Unbind();
  EXPECT_EQ(control.clicked.Raise(control, 1, 2), 0);
}

TEST_F(ControlFrameTest, AZeroSizeLeavesThePaintersWhereTheyAre) {
  SampleControl control;
  ASSERT_TRUE(WinControlCreate(control, &owner, 0, 0, 100, 30, 5));
  // A width or height of zero leaves both painters at their old size. Only the move to 80 by 50
  // resizes them, and the repaint then puts the frame's corner at (79, 49).
  WindowMove(control, 0, 0, 0, 0);
  EXPECT_EQ(WindowClientWidth(control.offscreenPainter), 100);
  EXPECT_EQ(WindowClientHeight(control.facePainter), 30);
  WindowMove(control, 0, 0, 80, 0);
  EXPECT_EQ(WindowClientWidth(control.facePainter), 100);
  WindowMove(control, 0, 0, 80, 50);
  EXPECT_EQ(WindowClientWidth(control.offscreenPainter), 80);
  EXPECT_EQ(WindowClientHeight(control.facePainter), 50);
  EXPECT_EQ(PainterGetPixel(control.facePainter, 79, 49), MakeRgb(255, 0, 0));
}

TEST_F(ControlFrameTest, CopiesCarrySettingsButNoBindings) {
  SampleControl control;
  control.backColors[0] = 0x123456;
  control.SetCaption(u"original");
  int clicks = 0;
  control.clicked.Bind(ownerBinding, [&](SampleControl&, int, int) { return ++clicks; });
  ASSERT_TRUE(WinControlCreate(control, &owner, 0, 0, 100, 30, 5));
  // The copy keeps the colour and caption but has no window and no binding, and it compares
  // unequal to the original. After its own creation, a click on it does not reach the original's
  // handler.
  SampleControl copy(control);
  EXPECT_EQ(copy.backColors[0], 0x123456);
  EXPECT_EQ(copy.Caption(), u"original");
  EXPECT_FALSE(copy.HasWindow());
  EXPECT_FALSE(copy.clicked.IsBound());
  EXPECT_FALSE(copy == control);
  EXPECT_TRUE(control == control);
  ASSERT_TRUE(WinControlCreate(copy, &owner, 0, 40, 100, 30, 6));
  ClickAt(copy.facePainter.Widget(), QPoint(3, 3));
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(PainterGetPixel(copy.facePainter, 95, 25), 0x123456);
}

// A worker sets the caption 501 times while the UI thread pumps messages and repaints in
// alternating states. The final caption must be the last one set.
TEST_F(ControlFrameTest, WorkerCaptionsAndTitleTipsWhileTheUiThreadRuns) {
  SampleControl control;
  ASSERT_TRUE(WinControlCreate(control, &owner, 0, 0, 200, 30, 5));
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i <= 500; ++i)
      control.SetCaption(u"已采集 " + U(std::to_string(i)) + u" 张图片");
    done = true;
  });
  while (!done) {
    PumpMessages();
    control.state = (control.state + 1) % 2;  // the UI thread keeps painting too
    control.PaintNow();
  }
  worker.join();
  for (int i = 0; i < 10; ++i) PumpMessages();
  EXPECT_EQ(control.Caption(), u"已采集 500 张图片");
  control.state = 0;
  control.PaintNow();
  rg_WeiTuDuiXiangLei shown = PainterSnapshot(control.facePainter);
  control.SetCaption(u"已采集 500 张图片");
  // Setting the caption it already has leaves the pixel at (40, 15) as it was in the snapshot.
  EXPECT_EQ(PainterSnapshot(control.facePainter).PixelArgb(40, 15), shown.PixelArgb(40, 15));
}

// The worker's SetCaption leaves a paint request pending, and the control is destroyed before
// messages are pumped. The test passes if pumping afterwards completes.
TEST_F(ControlFrameTest, AControlGoneBeforeItsPostedPaintIsSkipped) {
  auto control = std::make_unique<SampleControl>();
  ASSERT_TRUE(WinControlCreate(*control, &owner, 0, 0, 100, 30, 5));
  std::thread worker([&] { control->SetCaption(u"late"); });
  worker.join();
  control.reset();
  for (int i = 0; i < 5; ++i) PumpMessages();
  SUCCEED();
}
