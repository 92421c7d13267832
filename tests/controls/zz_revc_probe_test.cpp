/*
 * Probes extreme inputs instead of checking results: a painter with an enormous font size measures
 * and prints a short text while the time is taken, and a program resource is rendered as an SVG at
 * a very large size; both tests print what they get and assert nothing about it.
 */
#include <gtest/gtest.h>
#include <chrono>
#include "controls/svg_icons.h"
#include "controls/text_measure.h"
#include "controls/ui_helpers.h"
#include "platform/painter.h"
#include "platform/bitmap.h"
#include "support/qt_app.h"

TEST(RevCProbe, HugeFont) {
  EnsureQtApp();
  rg_ZuJianBuJuQi main;
  ASSERT_TRUE(WinControlCreate(main, nullptr, 0, 0, 200, 100, 0));
  rg_painter p;
  PainterSetFontText(p, u"Arial, 99999999, 0, 0, 0, 0, 0");
  ASSERT_TRUE(WinControlCreate(p, &main, 0, 0, 100, 30, 1));
  PainterRecreateBuffer(p);
  auto t0 = std::chrono::steady_clock::now();
  TextExtent e = PainterMeasureText(p, u"abc");
  printf("extent %d %d\n", e.width, e.height);
  PainterPrintText(p, 0, 0, u"abc");
  printf("ms %lld\n", (long long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()-t0).count());
}
TEST(RevCProbe, HugeSvg) {
  EnsureQtApp();
  std::vector<uint8_t> rgba;
  ByteBuffer svg = LoadProgramResource(506, 10);
  printf("render %d\n", RenderSvgToRgba(svg, 100000, 100000, 0, rgba));
}
