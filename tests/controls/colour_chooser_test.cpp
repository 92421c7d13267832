// The colour chooser: its placement and colour arithmetic, and offscreen the chosen colour, -1
// when another window is activated, the fields and labels, pinning, saturation and the grid cache.
#include "controls/colour_chooser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <functional>
#include <memory>

#include "controls/ui_helpers.h"
#include "platform/colors.h"
#include "platform/core/desktop.h"
#include "support/mouse_input.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace {
// PlaceChooser takes the owner rectangle, the chooser size and the screen size. In the second case
// the chooser sits above and right-aligned: y = 650 - 200 = 450 and x = 900 - 300 = 600. In the
// fourth case right-aligning gives 1100 - 300 = 800, which is then pulled to 1000 - 300 = 700. The
// last owner is too low to fit the chooser below it, so y becomes 790 - 200 = 590.
TEST(ColourChooserMath, PlacementNextToTheOwner) {
  struct Case {
    WinRect owner;
    int x, y;
  };
  // Screen 1000 x 800, chooser 300 x 200.
  const Case cases[] = {
      {{10, 10, 110, 40}, 10, 40},       // top left: below, left-aligned
      {{700, 650, 900, 680}, 600, 450},  // lower right quarter: above, right-aligned
      {{-50, 10, 60, 40}, 0, 40},        // kept on the screen
      {{900, 10, 1100, 40}, 700, 40},    // right-aligned, then pulled into the screen
      {{10, 790, 100, 800}, 10, 590},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "owner at " << c.owner.left << "," << c.owner.top);
    ChooserPlace p = PlaceChooser(c.owner, 300, 200, 1000, 800);
    EXPECT_EQ(p.x, c.x) << c.owner.left;
    EXPECT_EQ(p.y, c.y) << c.owner.top;
  }
}

TEST(ColourChooserMath, FieldsGridAndTexts) {
  // The decimal field holds red high: pure red (COLORREF 0xFF) reads 16711680.
  EXPECT_EQ(DecimalFieldText(0x000000FF), u"16711680");
  // The conversion also runs the other way. " 255x" skips the leading space and stops at the x, so
  // 255 is read as blue and comes back as COLORREF 0x00FF0000. Text with no digits gives 0.
  EXPECT_EQ(DecimalFieldColour(u"16711680"), 0x000000FF);
  EXPECT_EQ(DecimalFieldColour(u" 255x"), 0x00FF0000);
  EXPECT_EQ(DecimalFieldColour(u"abc"), 0);
  // The "#RRGGBB" field is copied as "0xBBGGRR": "#123456" becomes "0x563412".
  EXPECT_EQ(HexFieldCopyText(u"#FF0000"), u"0x0000FF");
  EXPECT_EQ(HexFieldCopyText(u"#123456"), u"0x563412");

  // The result is {E, S, L}. E is 0 at row 0 and 240 at row 29, S is the saturation passed in, and
  // L is 0 in both edge columns.
  EXPECT_EQ(GridCellEsl(0, 0, 240), (std::vector<int32_t>{0, 240, 0}));
  EXPECT_EQ(GridCellEsl(29, 29, 120), (std::vector<int32_t>{240, 120, 0}));
  EXPECT_EQ(GridCellEsl(10, 5, 240), (std::vector<int32_t>{82, 240, 124}));
  EXPECT_EQ(GridCellEsl(20, 15, 240), (std::vector<int32_t>{165, 240, 191}));  // 480 - 289
  // Each coordinate is trunc(index * cell size) + index * gap + 2. For x, column 3 gives trunc(3 *
  // 17.5) = 52 and 3 * 4 = 12. For y, row 2 gives trunc(2 * 10.25) = 20 and 2 * 4 = 8.
  ChooserPlace cell = GridCellOrigin(2, 3, 17.5, 10.25, 4);
  EXPECT_EQ(cell.x, 52 + 12 + 2);
  EXPECT_EQ(cell.y, 20 + 8 + 2);

  int v[3] = {0, 0, 0};
  // Spaces and text around the three comma-separated numbers are skipped. Two numbers, an empty
  // string or four numbers are refused.
  for (const char16_t* text :
       {u"10,20,30", u"RGB (10, 20, 30)", u" 10 , 20 ,30 ", u"x(10,20,30)y"}) {
    ASSERT_TRUE(ParsePastedTriple(text, v)) << v[0];
    EXPECT_EQ(v[0], 10);
    EXPECT_EQ(v[1], 20);
    EXPECT_EQ(v[2], 30);
  }
  EXPECT_FALSE(ParsePastedTriple(u"RGB (10,20)", v));
  EXPECT_FALSE(ParsePastedTriple(u"", v));
  EXPECT_FALSE(ParsePastedTriple(u"1,2,3,4", v));

  EXPECT_EQ(ChooserCaptionText(0, 240), u"当前颜色 (右击下面色格可钉住数值不动)");
  // The pinned caption also carries the saturation number; the unpinned caption at 240 does not.
  EXPECT_EQ(ChooserCaptionText(1, 120), u"当前颜色 (已钉.同色右击解钉.不同色右击再钉) 饱和度120");
}

class ColourChooserTest : public ::testing::Test {
 protected:
  // Replaces the key-state source for the whole test. keys.Set then decides which virtual keys
  // read as held, and nullptr goes back to none.
  ScopedKeyStateSource keys{SetKeyStateSource, nullptr};

  void SetUp() override {
    EnsureQtApp();
    ASSERT_TRUE(WinControlCreate(owner, nullptr, 50, 50, 200, 40, 0));
    // A separate top-level widget; activating it is what closes the chooser in Run.
    other = std::make_unique<QWidget>();
  }

  // Opens the chooser and runs the step inside its own loop once it is shown; returns what it
  // returned.
  int32_t Run(rg_DorvaneYanSeXuanZeChuangKouLei& chooser, int32_t colour,
              std::function<void()> step) {
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* w = chooser.Widget();
      if (!w || !w->isVisible()) return;
      // The timer stops before step runs, so step happens once even though step pumps events
      // itself.
      poll.stop();
      step();
      // When closeByActivation is set, activating the other window ends the loop. The test
      // expecting -1 relies on this.
      if (!closeByActivation) return;
      other->resize(40, 40);
      other->show();
      other->activateWindow();
    });
    poll.start();
    return ShowColourChooser(chooser, owner.Handle(), colour);
  }
  // The grid is 30 by 30 cells, each cell being the client size minus 30 gaps, divided by 30. For
  // example, a client width of 600 with gap 2 gives (600 - 60) / 30 = 18. The centre is the cell
  // origin plus half the cell size, truncated.
  static QPoint CellCentre(rg_DorvaneYanSeXuanZeChuangKouLei& c, int row, int column) {
    double w = (WindowClientWidth(c.gridBuffer) - 30.0 * c.gap) / 30;
    double h = (WindowClientHeight(c.gridBuffer) - 30.0 * c.gap) / 30;
    ChooserPlace at = GridCellOrigin(row, column, w, h, c.gap);
    return QPoint(at.x + static_cast<int>(w / 2), at.y + static_cast<int>(h / 2));
  }

  rg_ZuJianBuJuQi owner;
  std::unique_ptr<QWidget> other;
  bool closeByActivation = true;
};

TEST_F(ColourChooserTest, ClickedCellIsReturnedAndFieldsFollowTheMouse) {
  rg_DorvaneYanSeXuanZeChuangKouLei chooser;
  // Here only the left release on a cell may close the chooser. The -2 is overwritten inside the
  // step before it is compared.
  closeByActivation = false;
  int32_t expected = -2;
  int32_t got = Run(chooser, 0x000000FF, [&] {
    EXPECT_TRUE(chooser.Widget()->isVisible());
    EXPECT_EQ(WinControlGetText(chooser.decimalField), u"16711680");
    EXPECT_EQ(WinControlGetText(chooser.hexField), u"#FF0000");
    EXPECT_EQ(WinControlGetText(chooser.rField), u"255");
    EXPECT_EQ(WinControlGetText(chooser.gField), u"0");
    // Next to the owner's outer rectangle, kept on the screen.
    rg_JuXingLei o = WindowGetRect(owner.Handle(), true, false);
    ScreenSize screen = PrimaryScreenSize();
    ChooserPlace at = PlaceChooser({o.left, o.top, o.right, o.bottom}, WindowOuterWidth(chooser),
                                   WindowOuterHeight(chooser), screen.width, screen.height);
    EXPECT_EQ(WindowLeft(chooser), at.x);
    EXPECT_EQ(WindowTop(chooser), at.y);
    QWidget* grid = chooser.gridFace.Widget();
    SendMouse(grid, QEvent::MouseMove, CellCentre(chooser, 5, 7));
    // The expected colour goes through the same cell-to-ESL conversion that the chooser uses.
    std::vector<int32_t> esl = GridCellEsl(5, 7, 240);
    expected = EslToColor(esl[0], esl[1], esl[2]);
    EXPECT_EQ(chooser.hoverRow, 5);
    EXPECT_EQ(chooser.hoverColumn, 7);
    EXPECT_EQ(chooser.currentEsl, esl);
    EXPECT_EQ(WinControlGetText(chooser.hexField), ColorToHexText(expected));
    chooser.Widget()->grab().save(QString::fromStdString(ShotPath("colour_chooser.png")));
    // With Ctrl held the grid ignores the mouse.
    keys.Set([](int vk) { return vk == 17; });
    SendMouse(grid, QEvent::MouseMove, CellCentre(chooser, 20, 3));
    // Only lastHoverRow is checked: the row stays 5, so the move to row 20 was ignored.
    EXPECT_EQ(chooser.lastHoverRow, 5);
    keys.Set(nullptr);
    // A left release on the hovered cell picks its colour and closes the chooser, which has no
    // window after Run returns.
    SendMouse(grid, QEvent::MouseButtonRelease, CellCentre(chooser, 5, 7));
  });
  EXPECT_EQ(got, expected);
  EXPECT_FALSE(chooser.HasWindow());
}

TEST_F(ColourChooserTest, ActivatingAnotherWindowReturnsMinusOne) {
  rg_DorvaneYanSeXuanZeChuangKouLei chooser;
  int32_t got = Run(chooser, -1, [&] {
    // -1 shows white in every field.
    EXPECT_EQ(WinControlGetText(chooser.rField), u"255");
    EXPECT_EQ(WinControlGetText(chooser.bField), u"255");
    EXPECT_EQ(WinControlGetText(chooser.hexField), u"#FFFFFF");
    EXPECT_EQ(WinControlGetText(chooser.decimalField), u"16777215");
  });
  EXPECT_EQ(got, -1);
}

TEST_F(ColourChooserTest, LabelsPasteAndCopyFieldsCopyNumbers) {
  rg_DorvaneYanSeXuanZeChuangKouLei chooser;
  int32_t got = Run(chooser, 0x000000FF, [&] {
    DoubleClickAt(chooser.decimalField.Widget(), QPoint(5, 5));
    // The copy is the COLORREF number (255 for red), not the field's own text "16711680".
    EXPECT_EQ(ClipboardGetText(), u"255");
    EXPECT_EQ(WinControlGetText(chooser.swatch), u"已复制COLORREF颜色:255");
    DoubleClickAt(chooser.hexField.Widget(), QPoint(5, 5));
    EXPECT_EQ(ClipboardGetText(), u"0x0000FF");

    ClipboardSetText(u"rgb (10, 20, 30)");
    // A press on the RGB label reads the clipboard triple into the fields, and the hex field
    // follows: 10, 20 and 30 are #0A141E. A triple that fails to parse shows a notice and leaves
    // the fields as they were.
    SendMouse(chooser.rgbLabel.Widget(), QEvent::MouseButtonPress, QPoint(3, 3));
    EXPECT_EQ(WinControlGetText(chooser.rField), u"10");
    EXPECT_EQ(WinControlGetText(chooser.gField), u"20");
    EXPECT_EQ(WinControlGetText(chooser.bField), u"30");
    EXPECT_EQ(WinControlGetText(chooser.hexField), u"#0A141E");
    ClipboardSetText(u"(1,2)");
    SendMouse(chooser.rgbLabel.Widget(), QEvent::MouseButtonPress, QPoint(3, 3));
    EXPECT_EQ(WinControlGetText(chooser.swatch), u"你粘贴的RGB不合规，格式为 RGB (128,128,128)");
    EXPECT_EQ(WinControlGetText(chooser.rField), u"10");
    // A right release on the ESL label copies the three ESL fields in that format.
    SendMouse(chooser.eslLabel.Widget(), QEvent::MouseButtonRelease, QPoint(3, 3), Qt::RightButton);
    EXPECT_EQ(ClipboardGetText(), u"ESL (" + WinControlGetText(chooser.eField) + u"," +
                                      WinControlGetText(chooser.sField) + u"," +
                                      WinControlGetText(chooser.lField) + u")");
    // The notice ends after a second and brings the caption back.
    // (Polled with a generous bound: a loaded machine may run the one-second timer late.)
    for (int waited = 0;
         waited < 5000 && WinControlGetText(chooser.swatch) != ChooserCaptionText(0, 240);
         waited += 20)
      PumpFor(20);
    EXPECT_EQ(WinControlGetText(chooser.swatch), ChooserCaptionText(0, 240));
    // Values are not clamped: red 300 is taken as 300 & 0xFF.
    WinControlSetText(chooser.rField, u"300");
    EXPECT_EQ(WinControlGetText(chooser.rField), u"300");
    // The hex value is worked out from the masked value: 300 & 0xFF = 44 = 0x2C, so the chosen
    // colour below is MakeRgb(44, 20, 30).
    EXPECT_EQ(WinControlGetText(chooser.hexField), u"#2C141E");
    // A click on the swatch chooses the decimal field's colour.
    ClickAt(chooser.swatch.Widget(), QPoint(5, 5));
  });
  EXPECT_EQ(got, MakeRgb(44, 20, 30));
}

TEST_F(ColourChooserTest, PinningSaturationAndTheGridCache) {
  int width = 0, height = 0;
  {
    rg_DorvaneYanSeXuanZeChuangKouLei first;
    Run(first, 0, [&] {
      width = WindowOuterWidth(first);
      height = WindowOuterHeight(first);
    });
  }
  // The first chooser closed at saturation 240, which leaves a cached grid for its outer size. The
  // second chooser, of the same size, relies on it.
  ASSERT_TRUE(ColourGridCached(width, height));
  rg_DorvaneYanSeXuanZeChuangKouLei chooser;
  Run(chooser, 0, [&] {
    // Drawn from the cache: no cell computed.
    EXPECT_EQ(chooser.cellsDrawn, 0);
    QWidget* grid = chooser.gridFace.Widget();
    SendMouse(grid, QEvent::MouseMove, CellCentre(chooser, 3, 3));
    std::vector<int32_t> pinnedEsl = chooser.currentEsl;
    // A right release on the hovered cell pins its ESL. After that, moves only update lastHoverRow
    // and leave currentEsl as it was.
    SendMouse(grid, QEvent::MouseButtonRelease, CellCentre(chooser, 3, 3), Qt::RightButton);
    EXPECT_EQ(chooser.pinned, 1);
    EXPECT_EQ(WinControlGetText(chooser.swatch), ChooserCaptionText(1, 240));
    SendMouse(grid, QEvent::MouseMove, CellCentre(chooser, 9, 9));
    EXPECT_EQ(chooser.lastHoverRow, 9);
    EXPECT_EQ(chooser.currentEsl, pinnedEsl);
    // A right click on another colour pins that one.
    SendMouse(grid, QEvent::MouseButtonRelease, CellCentre(chooser, 9, 9), Qt::RightButton);
    EXPECT_EQ(chooser.pinned, 1);
    EXPECT_EQ(chooser.currentEsl, GridCellEsl(9, 9, 240));
    // The same colour again unpins.
    SendMouse(grid, QEvent::MouseButtonRelease, CellCentre(chooser, 9, 9), Qt::RightButton);
    EXPECT_EQ(chooser.pinned, 0);

    // Bar position 121 reads as saturation 120. The change redraws the grid, computing all 30 * 30
    // = 900 cells.
    ScrollSetPosition(chooser.saturationBar, 121);
    EXPECT_EQ(chooser.saturation, 120);
    EXPECT_EQ(chooser.currentEsl[1], 120);
    EXPECT_EQ(chooser.cellsDrawn >= 900, true);
    EXPECT_EQ(WinControlGetText(chooser.swatch), ChooserCaptionText(0, 120));
  });
  // Closed at saturation 120: its grid is not kept, and the next chooser starts at 240.
  EXPECT_FALSE(ColourGridCached(width, height));
  rg_DorvaneYanSeXuanZeChuangKouLei next;
  Run(next, 0, [&] {
    EXPECT_EQ(next.saturation, 240);
    // With no cached grid left, the new chooser computes all 900 cells at 240 and caches them
    // again when it closes.
    EXPECT_EQ(next.cellsDrawn, 900);
  });
  EXPECT_TRUE(ColourGridCached(width, height));
}
}  // namespace
