// The painter's fast paths draw what the plain Qt calls draw: shaped text from the cache, and the
// window's copy of its bitmap when siblings lie above it.
#include "platform/painter.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include "platform/basic_controls.h"
#include "platform/colors.h"
#include "platform/fonts_p.h"
#include "platform/core/runtime.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/top_window.h"

namespace {
class PainterTest : public TopWindowTest {
 protected:
  PainterTest() : TopWindowTest(320, 200) {}
};

QImage Picture(const rg_painter& p) {
  return PainterSnapshot(p).Image()->convertToFormat(QImage::Format_RGB32);
}

QString Q(const std::u16string& s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}
}  // namespace

// Printed twice (shaped, then from the cache) and beside QPainter::drawText with the baseline at
// the font's ascent: the same pixels, for Latin, CJK falling back to another face, bold, spaces.
TEST_F(PainterTest, CachedTextPrintsTheSamePixelsAsDrawText) {
  const std::u16string fonts[] = {u"微软雅黑, 11, 0, 0, 0, 0, 0", u"微软雅黑, 11, 1, 0, 0, 0, 0",
                                  u"Arial, 9, 0, 1, 0, 0, 0", u"微软雅黑, 11, 0, 0, 1, 0, 0", u""};
  const std::u16string texts[] = {
      u"folder_12", u"图片_3 (17)", u"盘 42 mixed 中文 text", u"  leading and trailing  ", u"a\tb",
      u"שלום abc",  u"x😀y"};
  rg_painter p;
  PainterRecreateBuffer(p);
  ASSERT_TRUE(WinControlCreate(p, top.get(), 0, 0, 300, 40, 1));
  for (const std::u16string& fontText : fonts) {
    PainterSetFontText(p, fontText);
    const QFont font = fontText.empty() ? DefaultGuiFont() : FontSpecFromText(fontText).font;
    for (const std::u16string& text : texts) {
      QImage expected(300, 40, QImage::Format_RGB32);
      expected.fill(Qt::white);
      {
        QPainter q(&expected);
        q.setFont(font);
        q.setPen(QColor(20, 40, 60));
        q.drawText(3, 5 + QFontMetrics(font).ascent(), Q(text));
      }
      bool inked = false;
      for (int y = 0; y < 40 && !inked; ++y)
        for (int x = 0; x < 300 && !inked; ++x) inked = expected.pixel(x, y) != qRgb(255, 255, 255);
      ASSERT_TRUE(inked) << Q(text).toStdString();
      for (int round = 0; round < 2; ++round) {
        PainterSetBackColor(p, 0xFFFFFF);
        PainterClear(p);
        PainterSetTextColor(p, MakeRgb(20, 40, 60));
        PainterPrintText(p, 3, 5, text);
        QImage got = Picture(p);
        if (got != expected) {
          got.save(QString::fromStdString(ShotPath("painter_text_got.png")));
          expected.save(QString::fromStdString(ShotPath("painter_text_expected.png")));
        }
        ASSERT_TRUE(got == expected) << "font " << Q(fontText).toStdString() << ", text "
                                     << Q(text).toStdString() << ", round " << round;
      }
    }
  }
}

// The window shows its bitmap where siblings above it leave it uncovered, and its background
// colour where the bitmap does not reach; the screen copy is the one a real repaint makes.
TEST_F(PainterTest, WindowShowsItsBitmapAroundSiblingsAbove) {
  rg_painter face, above;
  PainterRecreateBuffer(face);
  ASSERT_TRUE(WinControlCreate(face, top.get(), 0, 0, 200, 100, 1));
  ASSERT_TRUE(WinControlCreate(above, top.get(), 150, 20, 30, 50, 1));  // no bitmap: back colour
  PainterSetBackColor(above, MakeRgb(0, 200, 0));
  WindowSetVisible(*top, true);
  PumpMessages();
  PainterBeginBatch(face);
  for (int y = 0; y < 100; y += 4)
    for (int x = 0; x < 200; x += 4)
      PainterFillRect(face, x, y, x + 4, y + 4, MakeRgb(x, y * 2, (x + y) % 256));
  PainterEndBatch(face);
  for (int i = 0; i < 5; ++i) PumpMessages();
  const QImage shown = QGuiApplication::primaryScreen()
                           ->grabWindow(top->Widget()->winId())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
  ASSERT_GE(shown.width(), 200);
  const QImage bitmap = Picture(face);
  int differ = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      const bool covered = x >= 150 && x < 180 && y >= 20 && y < 70;
      const QRgb want = covered ? qRgb(0, 200, 0) : bitmap.pixel(x, y);
      if (shown.pixel(x, y) != want) ++differ;
    }
  }
  if (differ) shown.save(QString::fromStdString(ShotPath("painter_siblings.png")));
  EXPECT_EQ(differ, 0);
}

// Lines along an axis cover their start and every pixel up to the end point, which is left out;
// both directions, lengths 0 to many, partly outside the bitmap, a wide pen.
TEST_F(PainterTest, AxisLinesLeaveOutTheirEndPoint) {
  rg_painter p;
  PainterRecreateBuffer(p);
  ASSERT_TRUE(WinControlCreate(p, top.get(), 0, 0, 40, 30, 1));
  struct Line {
    int x1, y1, x2, y2;
  };
  const Line lines[] = {{5, 5, 15, 5},    {15, 6, 5, 6},   {7, 2, 7, 20},  {8, 20, 8, 2},
                        {3, 3, 4, 3},     {3, 4, 3, 5},    {9, 9, 9, 9},   {-5, 10, 6, 10},
                        {30, 12, 50, 12}, {35, -4, 35, 3}, {2, 25, 2, 40}, {20, 8, 21, 8}};
  for (const Line& l : lines) {
    for (int width : {1, 0}) {
      PainterSetBackColor(p, 0xFFFFFF);
      PainterClear(p);
      PainterSetPen(p, MakeRgb(200, 0, 0), width);
      PainterDrawLine(p, l.x1, l.y1, l.x2, l.y2);
      for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
          bool on = false;
          if (l.y1 == l.y2 && y == l.y1 && l.x1 != l.x2)
            on = l.x1 < l.x2 ? x >= l.x1 && x < l.x2 : x <= l.x1 && x > l.x2;
          if (l.x1 == l.x2 && x == l.x1 && l.y1 != l.y2)
            on = l.y1 < l.y2 ? y >= l.y1 && y < l.y2 : y <= l.y1 && y > l.y2;
          ASSERT_EQ(PainterGetPixel(p, x, y), on ? MakeRgb(200, 0, 0) : 0xFFFFFF)
              << "line " << l.x1 << "," << l.y1 << " to " << l.x2 << "," << l.y2 << " at " << x
              << "," << y;
        }
      }
    }
  }
  // A dashed pen keeps its gaps.
  PainterSetBackColor(p, 0xFFFFFF);
  PainterClear(p);
  PainterSetPen(p, 0, 1, 2);
  PainterDrawLine(p, 0, 1, 40, 1);
  int gaps = 0;
  for (int x = 0; x < 39; ++x) gaps += PainterGetPixel(p, x, 1) == 0xFFFFFF;
  EXPECT_GT(gaps, 5);
}

// A bitmap resized through several sizes before it is next used ends as resizing at each step
// leaves it: the top-left part that every size kept, the rest in the background colour of the
// step that uncovered it.
TEST_F(PainterTest, ResizesKeepWhatEverySizeKept) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> sizes;  // from 40 x 30
    int keptWidth, keptHeight;
  };
  const Case cases[] = {
      {"grow", {{60, 50}}, 40, 30},
      {"shrink then grow", {{20, 10}, {60, 50}}, 20, 10},
      {"narrow, then low, then back", {{10, 30}, {40, 5}, {40, 30}}, 10, 5},
      {"grow then back", {{80, 80}, {40, 30}}, 40, 30},
      {"to nothing and back", {{0, 0}, {40, 30}}, 0, 0},
  };
  const int32_t drawn = MakeRgb(200, 0, 0), back = MakeRgb(0, 0, 200);
  WindowSetVisible(*top, true);  // a shown window hears of its new size at once
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rg_painter p;
    PainterRecreateBuffer(p);
    ASSERT_TRUE(WinControlCreate(p, top.get(), 0, 0, 40, 30, 1));
    WindowMove(p, 0, 0, 40, 30);
    PainterFillRect(p, 0, 0, 40, 30, drawn);
    PainterSetBackColor(p, back);
    for (auto [w, h] : c.sizes) WindowMove(p, 0, 0, w, h);
    const QImage image = Picture(p);
    const auto [w, h] = c.sizes.back();
    ASSERT_EQ(image.size(), QSize(w, h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(PainterGetPixel(p, x, y), x < c.keptWidth && y < c.keptHeight ? drawn : back)
            << x << "," << y;
  }
  // The colour of the step that uncovered a part, though the colour changed before the next use.
  rg_painter p;
  PainterRecreateBuffer(p);
  ASSERT_TRUE(WinControlCreate(p, top.get(), 0, 0, 10, 10, 1));
  WindowMove(p, 0, 0, 10, 10);
  PainterSetBackColor(p, back);
  PainterClear(p);
  WindowMove(p, 0, 0, 20, 10);
  PainterSetBackColor(p, drawn);
  WindowMove(p, 0, 0, 20, 20);
  EXPECT_EQ(PainterGetPixel(p, 15, 5), back);
  EXPECT_EQ(PainterGetPixel(p, 15, 15), drawn);
  EXPECT_EQ(PainterGetPixel(p, 5, 5), back);
}
