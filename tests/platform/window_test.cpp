// The window layer under the offscreen platform: components, painters, timers, events, handles.
#include "platform/window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <atomic>
#include <functional>
#include <thread>

#include "platform/basic_controls.h"
#include "platform/colors.h"
#include "platform/core/desktop.h"
#include "platform/core/runtime.h"
#include "platform/core/ui_thread.h"
#include "platform/painter.h"
#include "platform/timer.h"
#include "support/mouse_input.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"
#include "support/top_window.h"

namespace {
using WindowTest = TopWindowTest;

// Runs five rounds of the message pump, so work posted while an earlier round was dispatching also
// gets handled before the test checks.
void Pump() {
  for (int i = 0; i < 5; ++i) PumpMessages();
}

// Sends a left press and then a release straight to the widget with sendEvent, so bound handlers
// run before Click returns. The global point is mapped from the local one, so both coordinates
// name the same spot.
void Click(QWidget* w, Qt::KeyboardModifiers mods, QPoint pos) {
  QPointF global = w->mapToGlobal(QPointF(pos));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), global, Qt::LeftButton, Qt::LeftButton,
                    mods);
  QApplication::sendEvent(w, &press);
  if (QApplication::instance() && QPointer<QWidget>(w)) {
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), global, Qt::LeftButton,
                        Qt::NoButton, mods);
    QApplication::sendEvent(w, &release);
  }
}

// Delivers a press and a release with no modifiers, synchronously. The text is what a widget that
// takes text inserts, so an empty text sends only the key code.
void KeyClick(QWidget* w, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

// Pumps messages and sleeps 1 ms per round until done() holds or ms milliseconds pass on
// TickCount64. The final done() reports the state at return, so a condition met in the last round
// still counts. Callers may ignore the result and assert on their own.
bool WaitFor(const std::function<bool()>& done, int ms) {
  uint64_t end = TickCount64() + static_cast<uint64_t>(ms);
  while (!done() && TickCount64() < end) {
    PumpMessages();
    SleepMs(1);
  }
  return done();
}
}  // namespace

// An unbound slot raises to 0. Once bound, Raise returns the handler's result. After Revoke the
// handler is skipped and Raise gives 0 again: Raise(7) returns 0 and leaves seen at 4.
TEST(EventSlotTest, UnboundGivesZeroAndRevokedTargetIsSkipped) {
  EventSlot<int> slot;
  EXPECT_EQ(slot.Raise(5), 0);
  int seen = 0;
  // The binding is created on the address of seen. Target() reads this pointer back until Revoke
  // clears it.
  auto binding = EventBinding::Create(&seen);
  slot.Bind(binding, [&](int v) {
    seen = v;
    return v * 2;
  });
  EXPECT_EQ(slot.Raise(4), 8);
  EXPECT_EQ(seen, 4);
  binding->Revoke();
  EXPECT_EQ(slot.Raise(7), 0);
  EXPECT_EQ(seen, 4);
  // A copied slot carries no binding.
  EventSlot<int> copy(slot);
  EXPECT_FALSE(copy.IsBound());
}

// The worker parks inside the handler until release is set. The revoker then records whether the
// handler had already finished at the moment Revoke returned.
TEST(EventSlotTest, RevokeWaitsForACallOnAnotherThread) {
  EventSlot<> slot;
  int target = 0;
  auto binding = EventBinding::Create(&target);
  std::atomic<bool> inside{false}, release{false}, finished{false};
  slot.Bind(binding, [&] {
    inside = true;
    while (!release) std::this_thread::yield();
    finished = true;
    return 1;
  });
  std::thread worker([&] { slot.Raise(); });
  while (!inside) std::this_thread::yield();
  std::atomic<bool> finishedWhenRevoked{false};
  std::thread revoker([&] {
    binding->Revoke();
    // Read right after Revoke returns, so this is true only if Revoke waited for the running call.
    finishedWhenRevoked = finished.load();
  });
  // Revoke clears the target before it waits; from then on it may not return before the call ends.
  while (binding->Target() != nullptr) std::this_thread::yield();
  // Set only once the target is cleared, so Revoke is known to be waiting rather than not yet
  // started.
  release = true;
  revoker.join();
  EXPECT_TRUE(finishedWhenRevoked);
  worker.join();
  // After revocation a fresh Raise runs nothing and gives 0.
  EXPECT_EQ(slot.Raise(), 0);
}

TEST_F(WindowTest, PainterDrawsIntoItsBitmapAndCopiesToAnother) {
  rg_painter off, face;
  PainterRecreateBuffer(off);
  // off is created hidden and serves as a drawing surface that is never shown; face is the visible
  // one.
  WindowSetVisible(off, false);
  ASSERT_TRUE(WinControlCreate(off, top.get(), 0, 0, 40, 30, 101));
  PainterRecreateBuffer(face);
  ASSERT_TRUE(WinControlCreate(face, top.get(), 0, 0, 40, 30, 103));
  PainterSetBackColor(off, MakeRgb(10, 20, 30));
  PainterClear(off);
  EXPECT_EQ(PainterGetPixel(off, 5, 5), MakeRgb(10, 20, 30));
  PainterSetPen(off, MakeRgb(255, 0, 0));
  PainterSetBrush(off, MakeRgb(0, 0, 255), 1);
  // Rectangle from (10,10) to (20,20): the outline covers pixels 10 through 19, so (20,20) keeps
  // the background, and (15,15) lies inside and takes the brush.
  PainterDrawRect(off, 10, 10, 20, 20);
  EXPECT_EQ(PainterGetPixel(off, 10, 10), MakeRgb(255, 0, 0));  // outline
  EXPECT_EQ(PainterGetPixel(off, 19, 19), MakeRgb(255, 0, 0));  // right edge is exclusive
  EXPECT_EQ(PainterGetPixel(off, 20, 20), MakeRgb(10, 20, 30));
  EXPECT_EQ(PainterGetPixel(off, 15, 15), MakeRgb(0, 0, 255));  // brush inside
  // A brush style of 0 makes later shapes hollow, as the check at (30,10) shows; style 1 above
  // filled them.
  PainterSetBrush(off, 0, 0);
  PainterDrawRect(off, 25, 5, 35, 15);
  EXPECT_EQ(PainterGetPixel(off, 30, 10), MakeRgb(10, 20, 30));  // hollow
  // Line from x 0 to x 10 on row 25: pixel 9 is drawn and the end point 10 is not.
  PainterDrawLine(off, 0, 25, 10, 25);
  EXPECT_EQ(PainterGetPixel(off, 9, 25), MakeRgb(255, 0, 0));
  EXPECT_EQ(PainterGetPixel(off, 10, 25), MakeRgb(10, 20, 30));  // end point left out
  EXPECT_EQ(PainterGetPixel(face, 15, 15), PainterGetPixel(face, 15, 15));
  EXPECT_NE(PainterGetPixel(face, 15, 15), MakeRgb(0, 0, 255));
  PainterCopyTo(off, face);
  EXPECT_EQ(PainterGetPixel(face, 15, 15), MakeRgb(0, 0, 255));
  // Drawing on after the copy leaves the face as it was.
  PainterFillRect(off, 0, 0, 40, 30, MakeRgb(1, 2, 3));
  EXPECT_EQ(PainterGetPixel(face, 15, 15), MakeRgb(0, 0, 255));
  // The face shows its bitmap when it paints itself.
  QImage shown = face.Widget()->grab().toImage();
  EXPECT_EQ(QColor(shown.pixel(15, 15)), QColor(0, 0, 255));
  // Copied again once each side has a bitmap of its own: still two pictures apart.
  PainterCopyTo(off, face);
  // The second copy brings over the 1,2,3 fill. Clearing off afterwards, and filling a corner of
  // face, each leave the other painter untouched.
  EXPECT_EQ(PainterGetPixel(face, 15, 15), MakeRgb(1, 2, 3));
  PainterClear(off);
  EXPECT_EQ(PainterGetPixel(face, 15, 15), MakeRgb(1, 2, 3));
  PainterFillRect(face, 0, 0, 5, 5, MakeRgb(9, 9, 9));
  EXPECT_EQ(PainterGetPixel(off, 1, 1), MakeRgb(10, 20, 30));
  // grab() repaints face from its bitmap, so the widget shows the second copy too.
  EXPECT_EQ(QColor(face.Widget()->grab().toImage().pixel(15, 15)), QColor(1, 2, 3));
}

TEST_F(WindowTest, PicturesBlendOrSkipTheirKeyColour) {
  rg_painter p;
  PainterRecreateBuffer(p);
  ASSERT_TRUE(WinControlCreate(p, top.get(), 0, 0, 20, 20, 1));
  PainterSetBackColor(p, 0xFFFFFF);
  PainterClear(p);
  // A 2x1 ARGB picture: one opaque red pixel and one black pixel at alpha 128.
  QImage picture(2, 1, QImage::Format_ARGB32);
  picture.setPixel(0, 0, qRgba(255, 0, 0, 255));  // red: the key below
  picture.setPixel(1, 0, qRgba(0, 0, 0, 128));    // half-transparent black
  rg_WeiTuDuiXiangLei bitmap = rg_WeiTuDuiXiangLei::FromImage(picture);
  PainterDrawPicture(p, bitmap, 0, 0);
  EXPECT_EQ(PainterGetPixel(p, 0, 0), MakeRgb(255, 0, 0));
  // Black at alpha 128 over white gives about 255 * (1 - 128/255) = 127 in each channel; the
  // tolerance of 2 allows for rounding.
  EXPECT_NEAR(PainterGetPixel(p, 1, 0) & 0xFF, 127, 2);  // blended with the white background
  // A negative last argument passes a key colour, here red, so the red pixel is not drawn and
  // (0,5) stays white.
  PainterDrawPicture(p, bitmap, 0, 5, 0, 0, -MakeRgb(255, 0, 0));
  EXPECT_EQ(PainterGetPixel(p, 0, 5), 0xFFFFFF);  // the key colour is left out
  // Width 4 and height 2 stretch the 2x1 picture, so the red source pixel covers x 0 to 1 on rows
  // 10 and 11, which puts red at (1,11).
  PainterDrawPicture(p, bitmap, 0, 10, 4, 2);     // stretched
  EXPECT_EQ(PainterGetPixel(p, 1, 11), MakeRgb(255, 0, 0));
  // Round rectangles and polygons fill with the brush inside the pen's outline.
  PainterSetPen(p, 0);
  PainterSetBrush(p, MakeRgb(0, 255, 0));
  // Round rectangle from (10,0) to (20,10) with 5x5 corners. The centre (15,5) takes the brush,
  // while the corner pixel (10,0) lies outside the rounded outline and stays white.
  PainterDrawRoundRect(p, 10, 0, 20, 10, 5, 5);
  EXPECT_EQ(PainterGetPixel(p, 15, 5), MakeRgb(0, 255, 0));
  EXPECT_EQ(PainterGetPixel(p, 10, 0), 0xFFFFFF);  // the corner is rounded off
  // Triangle with its right angle at (10,12). The hypotenuse is x + y = 31, so (12,14) with a sum
  // of 26 lies inside and (18,18) with a sum of 36 lies outside.
  PainterDrawPolygon(p, {{10, 12}, {19, 12}, {10, 19}});
  EXPECT_EQ(PainterGetPixel(p, 12, 14), MakeRgb(0, 255, 0));
  EXPECT_EQ(PainterGetPixel(p, 18, 18), 0xFFFFFF);
}

TEST_F(WindowTest, PainterMeasuresAndPrintsText) {
  rg_painter p;
  EXPECT_EQ(PainterMeasureText(p, u"abc").width, 0);  // no window yet
  PainterRecreateBuffer(p);
  ASSERT_TRUE(WinControlCreate(p, top.get(), 0, 0, 200, 40, 1));
  // The font is given as one comma-separated setting string.
  PainterSetFontText(p, u"微软雅黑, 11, 0, 0, 0, 0, 0");
  TextExtent one = PainterMeasureText(p, u"aA");
  TextExtent two = PainterMeasureText(p, u"aAaA");
  EXPECT_GT(one.width, 0);
  EXPECT_GT(one.height, 10);
  // Twice the text measures twice as wide, to within 1 pixel.
  EXPECT_NEAR(two.width, 2 * one.width, 1);
  PainterSetBackColor(p, 0xFFFFFF);
  PainterClear(p);
  PainterSetTextColor(p, 0);
  PainterPrintText(p, 2, 2, u"中文 text");
  // Scans the top-left 100x30 area for any pure black pixel; on the white background only the
  // printed text can produce one.
  bool dark = false;
  for (int x = 0; x < 100 && !dark; ++x)
    for (int y = 0; y < 30 && !dark; ++y) dark = PainterGetPixel(p, x, y) == 0;
  EXPECT_TRUE(dark);
}

TEST_F(WindowTest, ContainerNotifiesCreatedSizeAndShown) {
  // Logs the container's notifications in the order they arrive. The destructor revokes the
  // binding, so no handler can run on a Probe that is being destroyed.
  struct Probe : rg_ZuJianBuJuQi {
    std::vector<std::string> log;
    EventBindingPtr self = EventBinding::Create(this);
    Probe() {
      // The comma operator pushes the entry and then yields 0, because handlers return an int.
      created.Bind(self, [this](rg_ZuJianBuJuQi&) { return log.push_back("created"), 0; });
      sizeChanged.Bind(self, [this](rg_ZuJianBuJuQi&, int w, int h) {
        return log.push_back("size " + std::to_string(w) + "x" + std::to_string(h)), 0;
      });
      shown.Bind(self, [this](rg_ZuJianBuJuQi&) { return log.push_back("shown"), 0; });
    }
    ~Probe() override { self->Revoke(); }
  } probe;
  // The top window is shown before the child is created, so creating the child also fires shown.
  top->Widget()->show();
  ASSERT_TRUE(WinControlCreate(probe, top.get(), 5, 6, 70, 40, 7));
  // Creation notifies in this order: created, then the size from the creation call, then shown.
  EXPECT_EQ(probe.log, (std::vector<std::string>{"created", "size 70x40", "shown"}));
  // Moving to a 0x0 size still fires sizeChanged, with 0x0, and leaves a client width of 0.
  WindowMove(probe, 0, 0, 0, 0);
  EXPECT_EQ(probe.log.back(), "size 0x0");
  EXPECT_EQ(WindowClientWidth(probe), 0);
  EXPECT_EQ(probe.ControlId(), 7);
  // The handle maps back to the same object, and its parent handle is the top window's handle.
  EXPECT_EQ(ControlFromHandle(probe.Handle()), &probe);
  EXPECT_EQ(GetParentHandle(probe.Handle()), top->Handle());
}

TEST_F(WindowTest, AHiddenChildStaysHiddenWhenItsParentIsShownLater) {
  rg_ZuJianBuJuQi parent;
  WindowSetVisible(parent, false);
  ASSERT_TRUE(WinControlCreate(parent, top.get(), 0, 0, 100, 100, 2));
  rg_painter hidden, shown;
  WindowSetVisible(hidden, false);
  ASSERT_TRUE(WinControlCreate(hidden, &parent, 0, 0, 10, 10, 101));
  ASSERT_TRUE(WinControlCreate(shown, &parent, 0, 0, 10, 10, 103));
  // The top window and the parent are shown only after both children exist; the earlier hide of
  // hidden must survive this.
  top->Widget()->show();
  WindowSetVisible(parent, true);
  EXPECT_FALSE(hidden.Widget()->isVisible());
  EXPECT_TRUE(shown.Widget()->isVisible());
}

TEST_F(WindowTest, MouseAndKeyEventsReachBoundHandlersWithModifierBits) {
  rg_painter face;
  ASSERT_TRUE(WinControlCreate(face, top.get(), 0, 0, 50, 50, 1));
  top->Widget()->show();
  int x = -1, y = -1, bits = -1, key = -1;
  auto binding = EventBinding::Create(&x);
  // leftDown receives the local click point and the modifiers as kMod bits, so Ctrl and Shift must
  // arrive as kModCtrl | kModShift.
  face.leftDown.Bind(binding, [&](WinControl&, int px, int py, int b) {
    x = px, y = py, bits = b;
    return 0;
  });
  face.keyDown.Bind(binding, [&](WinControl&, int vk, int) { return key = vk, 0; });
  Click(face.Widget(), Qt::ControlModifier | Qt::ShiftModifier, QPoint(12, 34));
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 34);
  EXPECT_EQ(bits, kModCtrl | kModShift);
  face.Widget()->setFocus();
  KeyClick(face.Widget(), Qt::Key_F2);
  // The handler gets 113 for Qt::Key_F2, so Qt key codes are translated before they reach keyDown.
  EXPECT_EQ(key, 113);
  int steps = 0;
  face.wheel.Bind(binding, [&](WinControl&, int s, int) { return steps = s, 0; });
  // A vertical angle delta of -240 reaches the handler as -2 steps, which is 120 units per step.
  QWheelEvent wheel(QPointF(5, 5), face.Widget()->mapToGlobal(QPointF(5, 5)), QPoint(),
                    QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(face.Widget(), &wheel);
  EXPECT_EQ(steps, -2);
  // The parent does not hear its child's mouse messages.
  int parentDowns = 0;
  top->leftDown.Bind(binding, [&](WinControl&, int, int, int) { return ++parentDowns, 0; });
  Click(face.Widget(), Qt::NoModifier, QPoint(1, 1));
  EXPECT_EQ(parentDowns, 0);
  // Revoked before x and the other captured locals leave scope.
  binding->Revoke();
}

TEST_F(WindowTest, TimerTicksOnTheUiThreadAndStopsAtZero) {
  rg_timer timer;
  TimerSetInterval(timer, 5);  // stored until the window exists
  int ticks = 0;
  auto binding = EventBinding::Create(&ticks);
  timer.tick.Bind(binding, [&](rg_timer&) { return ++ticks, 0; });
  ASSERT_TRUE(WinControlCreate(timer, top.get(), 0, 0, 26, 26, 102));
  // WaitFor pumps messages between checks, which gives the timer's ticks a chance to be
  // dispatched; it allows up to 2 s for two ticks.
  WaitFor([&] { return ticks >= 2; }, 2000);
  EXPECT_GE(ticks, 2);
  // An interval of 0 stops the timer, so 30 ms of pumping afterwards must add no tick.
  TimerSetInterval(timer, 0);
  int stoppedAt = ticks;
  WaitFor([] { return false; }, 30);
  EXPECT_EQ(ticks, stoppedAt);
  binding->Revoke();
}

TEST_F(WindowTest, TextFromAWorkerReachesTheWindowLastValueWins) {
  rg_label7 label;
  ASSERT_TRUE(WinControlCreate(label, top.get(), 0, 0, 100, 20, 1));
  // The worker posts 201 texts, n0 through n200, by handle while the UI thread pumps. However
  // posting and pumping interleave, the window must end on the last one.
  std::thread worker([&] {
    for (int i = 0; i <= 200; ++i)
      SetWindowTextByHandle(label.Handle(), u"n" + U(std::to_string(i)));
  });
  for (int i = 0; i < 50; ++i) PumpMessages();
  worker.join();
  // Pumping after join handles any posts made after the 50 earlier rounds.
  Pump();
  EXPECT_EQ(WinControlGetText(label), u"n200");
  // Both the stored text and the QLabel's own text show n200.
  EXPECT_EQ(static_cast<QLabel*>(label.Widget())->text(), QString("n200"));
}

// A widget call from a worker stops the process at once, naming the function, rather than being
// skipped or racing the UI thread.
TEST_F(WindowTest, AWidgetCallFromAWorkerStopsTheProgram) {
  // The threadsafe style re-runs the test program for each death case, so no fork copies a process
  // that already has the Qt and test threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  rg_edit_box edit;
  ASSERT_TRUE(WinControlCreate(edit, top.get(), 0, 0, 100, 20, 1));
  const struct {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"focus", [&] { WindowSetFocus(edit); }},
      {"select all", [&] { EditSelectAll(edit); }},
      {"redraw", [&] { WindowSetRedraw(edit, false); }},
      {"rectangle by handle",
       [&] {
         WinRect rect;
         (void)GetWindowRectByHandle(edit.Handle(), false, rect);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each call runs on a new thread and must end the process with a message containing this text;
    // SCOPED_TRACE names the failing case.
    EXPECT_DEATH(std::thread(c.call).join(), "called off the UI thread");
  }
  // On the UI thread the same calls go through.
  for (const auto& c : cases) c.call();
}

TEST_F(WindowTest, LabelSettingsGivenBeforeCreationTakeEffect) {
  rg_label7 label;
  label.textColor = MakeRgb(0, 0, 255);
  label.backColor = MakeRgb(10, 20, 30);
  // The check below reads alignment 2 as right alignment.
  label.alignment = 2;
  LabelRefresh(label);  // no window yet: stored only
  // Creation applies the stored colours to the QLabel's palette and the stored value to its
  // alignment.
  ASSERT_TRUE(WinControlCreate(label, top.get(), 0, 0, 100, 20, 1));
  auto* w = static_cast<QLabel*>(label.Widget());
  EXPECT_EQ(w->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_EQ(w->palette().color(QPalette::Window), QColor(10, 20, 30));
  EXPECT_TRUE(w->alignment() & Qt::AlignRight);
}

TEST_F(WindowTest, EditBoxKeepsTheTypedText) {
  rg_edit_box edit;
  // The text is set before creation; the select-all below makes the typed letters replace it.
  WinControlSetText(edit, u"before");
  ASSERT_TRUE(WinControlCreate(edit, top.get(), 0, 0, 100, 20, 1));
  top->Widget()->show();
  int changes = 0;
  auto binding = EventBinding::Create(&changes);
  edit.textChanged.Bind(binding, [&](rg_edit_box&) { return ++changes, 0; });
  edit.Widget()->setFocus();
  EditSelectAll(edit);
  for (char c : std::string("typed"))
    KeyClick(edit.Widget(), Qt::Key_A + (c - 'a'), QString(QChar(c)));
  EXPECT_EQ(WinControlGetText(edit), u"typed");
  EXPECT_GT(changes, 0);
  binding->Revoke();
}

TEST_F(WindowTest, ALongTextShowsFromItsStartWithoutTheFocus) {
  rg_edit_box edit, other;
  ASSERT_TRUE(WinControlCreate(edit, top.get(), 0, 0, 60, 20, 1));
  ASSERT_TRUE(WinControlCreate(other, top.get(), 0, 30, 60, 20, 2));
  top->Widget()->show();
  top->Widget()->activateWindow();  // focus events come to the active window only
  // Fails the test if the window is not active within 3 s.
  ASSERT_TRUE(PumpUntil([&] { return top->Widget()->isActiveWindow(); }, 3000));
  auto* line = qobject_cast<QLineEdit*>(edit.Widget());
  ASSERT_NE(line, nullptr);
  const std::u16string longText = u"*.html|*.htm|*.txt|*.shtml|*.xhtml";
  // Set by the program while another control has the focus.
  other.Widget()->setFocus();
  // Set while other has the focus: the cursor must sit at 0 so that the start of the text shows.
  WinControlSetText(edit, longText);
  EXPECT_EQ(line->cursorPosition(), 0);
  // Typed at the end, then left.
  edit.Widget()->setFocus();
  // Moves the cursor to the end without selecting, as typing at the end would.
  line->end(false);
  other.Widget()->setFocus();
  EXPECT_FALSE(edit.Widget()->hasFocus());
  // Losing the focus puts the cursor back at 0.
  EXPECT_EQ(line->cursorPosition(), 0);
}

TEST_F(WindowTest, DestroyingAComponentInsideItsOwnEventIsSafe) {
  auto face = std::make_unique<rg_painter>();
  ASSERT_TRUE(WinControlCreate(*face, top.get(), 0, 0, 50, 50, 1));
  top->Widget()->show();
  auto binding = EventBinding::Create(&face);
  // The handler resets face, destroying the component while its widget is still handling the
  // press.
  face->leftDown.Bind(binding, [&](WinControl&, int, int, int) {
    face.reset();
    return 0;
  });
  // Taken before the press, since face is null afterwards.
  QWidget* w = face->Widget();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  EXPECT_EQ(face, nullptr);
  // Pumps whatever was queued after the destruction; nothing left for the destroyed component may
  // crash.
  Pump();
  binding->Revoke();
}

TEST(DesktopTest, SourcesCanBeReplaced) {
  {
    // The fake clock answers both TickCount64 and UnixTimeMs with its value until it leaves scope.
    ScopedFakeClock clock(int64_t{123456});
    EXPECT_EQ(TickCount64(), 123456u);
    EXPECT_EQ(UnixTimeMs(), 123456);
  }
  // After the scope the real sources answer again.
  EXPECT_NE(TickCount64(), 123456u);
  EXPECT_GT(UnixTimeMs(), int64_t{1700000000000});
  {
    // The key state source answers AsyncKeyDown, and with this hook only 17 reads as down.
    ScopedHook keys(SetKeyStateSource, [](int vk) { return vk == 17; });
    EXPECT_TRUE(AsyncKeyDown(17));
    EXPECT_FALSE(AsyncKeyDown(16));
  }
  {
    ScopedHook cursor(SetCursorSource, [] { return ScreenPoint{3, 4}; });
    EXPECT_EQ(CursorScreenPos().x, 3);
  }
  // The handler replaces the message box. It answers kIdNo only for the text q with the low four
  // flag bits equal to kMbYesNoCancel, so the icon bit in the call does not change the answer.
  ScopedHook boxes(SetMessageBoxHandler,
                   [](const std::u16string& text, int flags, const std::u16string&, WindowHandle) {
                     return text == u"q" && (flags & 0xF) == kMbYesNoCancel ? kIdNo : kIdOk;
                   });
  EXPECT_EQ(ShowMessageBox(u"q", kMbYesNoCancel | kMbIconQuestion, u"信息:"), kIdNo);
}

TEST_F(WindowTest, ClipboardTextRoundTrip) {
  ClipboardSetText(u"剪贴板 text");
  EXPECT_EQ(ClipboardGetText(), u"剪贴板 text");
}

TEST(ColorTest, ButtonFaceStandsForMinusOneAndDefault) {
  // -1 and kColorDefault both resolve to the system button face colour; any other value passes
  // through unchanged.
  EXPECT_EQ(ResolveColor(-1), SysColorButtonFace());
  EXPECT_EQ(ResolveColor(kColorDefault), SysColorButtonFace());
  EXPECT_EQ(ResolveColor(0x123456), 0x123456);
  // MakeRgb packs red into the low byte: 255, 128, 0 gives 0x0080FF.
  EXPECT_EQ(MakeRgb(255, 128, 0), 0x0080FF);
}
