// Bitmaps: decoding, the enhanced-bitmap effects, SVG rendering, fonts from font text, DPI.
#include "platform/bitmap.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "platform/dpi.h"
#include "platform/painter.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"

namespace {
// Qt encodes the image into the named format and the bytes are copied into a ByteBuffer, so the
// decoding checks start from real file bytes.
ByteBuffer Encode(const QImage& image, const char* format) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return ByteBuffer(data.begin(), data.end());
}

// 3 x 2: red, green, blue / white, black, half-transparent grey.
QImage Sample() {
  // ARGB32 keeps the alpha of the grey pixel at (2, 1), which the alpha checks read back as 128.
  QImage image(3, 2, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(255, 0, 0, 255));
  image.setPixel(1, 0, qRgba(0, 255, 0, 255));
  image.setPixel(2, 0, qRgba(0, 0, 255, 255));
  image.setPixel(0, 1, qRgba(255, 255, 255, 255));
  image.setPixel(1, 1, qRgba(0, 0, 0, 255));
  image.setPixel(2, 1, qRgba(128, 128, 128, 128));
  return image;
}

// A bitmap filled with one colour, so a 3 x 3 filter has nothing to mix, even at the edges.
rg_WeiTuDuiXiangLei Uniform(int w, int h, QRgb color) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(color);
  return rg_WeiTuDuiXiangLei::FromImage(image);
}
}  // namespace

TEST(BitmapTest, DecodesPngBmpAndJpeg) {
  EnsureQtApp();
  rg_WeiTuDuiXiangLei png = AppBitmapFromImageBytes(Encode(Sample(), "PNG"));
  ASSERT_EQ(png.Width(), 3);
  EXPECT_EQ(png.Height(), 2);
  EXPECT_TRUE(png.HasAlpha());
  EXPECT_EQ(png.PixelArgb(1, 0), 0xFF00FF00u);
  EXPECT_EQ(png.PixelArgb(2, 1) >> 24, 128u);
  // RGB32 and BMP carry no alpha, so only the low 24 colour bits are compared.
  rg_WeiTuDuiXiangLei bmp =
      AppBitmapFromImageBytes(Encode(Sample().convertToFormat(QImage::Format_RGB32), "BMP"));
  EXPECT_EQ(bmp.PixelArgb(2, 0) & 0xFFFFFF, 0x0000FFu);
  QImage big(16, 16, QImage::Format_RGB32);
  big.fill(qRgb(200, 40, 40));
  rg_WeiTuDuiXiangLei jpeg = AppBitmapFromImageBytes(Encode(big, "JPEG"));
  ASSERT_EQ(jpeg.Width(), 16);
  // JPEG is lossy, so the red byte (bits 16 to 23) only has to land within 8 of 200.
  EXPECT_NEAR(static_cast<int>((jpeg.PixelArgb(8, 8) >> 16) & 0xFF), 200, 8);
  // Bytes that form no image, and empty input, both give an empty bitmap.
  EXPECT_TRUE(AppBitmapFromImageBytes(ByteBuffer{1, 2, 3}).IsEmpty());
  EXPECT_TRUE(AppBitmapFromImageBytes({}).IsEmpty());
  EXPECT_EQ(PainterGetPixel(rg_painter(), 0, 0), -1);
}

TEST(BitmapTest, RgbaRoundTrip) {
  EnsureQtApp();
  // Two RGBA pixels: opaque red, then blue with alpha 64. Packed as ARGB, the second becomes 0x40
  // alpha and 0x0000FF colour, so 0x400000FF.
  std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 0, 255, 64};
  rg_WeiTuDuiXiangLei bitmap = BitmapFromRgba(rgba.data(), 2, 1);
  EXPECT_EQ(bitmap.PixelArgb(1, 0), 0x400000FFu);
  std::vector<uint8_t> back;
  int w = 0, h = 0;
  ASSERT_TRUE(BitmapToRgba(bitmap, back, w, h));
  EXPECT_EQ(back, rgba);
  EXPECT_FALSE(BitmapToRgba(rg_WeiTuDuiXiangLei(), back, w, h));
}

TEST(BitmapTest, EnhancedBitmapEffects) {
  EnsureQtApp();
  rg_WeiTuDuiXiangLei sample = rg_WeiTuDuiXiangLei::FromImage(Sample());
  rg_WeiTuDuiXiangLei brighter = BitmapAddBrightness(sample, 30);
  // Adding 30 leaves the red channel at 255 because it saturates, and lifts green and blue from 0
  // to 30 (0x1E).
  EXPECT_EQ(brighter.PixelArgb(0, 0), 0xFFFF1E1Eu);  // red saturates, the rest rises
  EXPECT_EQ(brighter.PixelArgb(2, 1) >> 24, 128u);   // alpha unchanged
  EXPECT_EQ(BitmapAddBrightness(sample, -999).PixelArgb(0, 1), 0xFF000000u);  // clamped to -255
  // Rotation is clockwise: the top-left pixel of a 3 x 2 picture goes to the top right of 2 x 3.
  rg_WeiTuDuiXiangLei r90 = BitmapRotate(sample, 90);
  ASSERT_EQ(r90.Width(), 2);
  EXPECT_EQ(r90.PixelArgb(1, 0), sample.PixelArgb(0, 0));
  EXPECT_EQ(r90.PixelArgb(0, 0), sample.PixelArgb(0, 1));
  rg_WeiTuDuiXiangLei r180 = BitmapRotate(sample, 180);
  EXPECT_EQ(r180.PixelArgb(0, 0), sample.PixelArgb(2, 1));
  rg_WeiTuDuiXiangLei r270 = BitmapRotate(sample, 270);
  EXPECT_EQ(r270.PixelArgb(0, 2), sample.PixelArgb(0, 0));
  // 45 is not a multiple of 90, and the pixel at (2, 0) is expected to be unchanged.
  EXPECT_EQ(BitmapRotate(sample, 45).PixelArgb(2, 0), sample.PixelArgb(2, 0));
  // A lone bright pixel disappears under the median and spreads under the mean.
  QImage dot(5, 5, QImage::Format_ARGB32);
  dot.fill(qRgba(0, 0, 0, 255));
  dot.setPixel(2, 2, qRgba(255, 255, 255, 255));
  rg_WeiTuDuiXiangLei spot = rg_WeiTuDuiXiangLei::FromImage(dot);
  // Eight of the nine values in the window are black, so the median is black.
  EXPECT_EQ(BitmapMedian3x3(spot).PixelArgb(2, 2), 0xFF000000u);
  // The window around (1, 1) holds the white pixel at (2, 2) once: 255 / 9 = 28 = 0x1C per
  // channel.
  EXPECT_EQ(BitmapMean3x3(spot).PixelArgb(1, 1), 0xFF1C1C1Cu);  // 255 / 9
  EXPECT_EQ(BitmapMean3x3(Uniform(4, 4, 0xFF336699)).PixelArgb(0, 0), 0xFF336699u);
  EXPECT_TRUE(BitmapMedian3x3(rg_WeiTuDuiXiangLei()).IsEmpty());
}

TEST(SvgRenderTest, RendersOnTransparentOrOnABackground) {
  EnsureQtApp();
  std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
      "<rect x='2' y='2' width='6' height='6' fill='#ff0000'/></svg>";
  ByteBuffer bytes(svg.begin(), svg.end());
  std::vector<uint8_t> rgba;
  // A 10 x 10 viewBox drawn at 20 x 20 puts the rectangle at 4 to 16. So (10, 10) is opaque red,
  // and (0, 0) stays transparent with background 0.
  ASSERT_TRUE(RenderSvgToRgba(bytes, 20, 20, 0, rgba));
  // Address of the four RGBA bytes of a pixel, in rows of 20 pixels.
  auto at = [&](int x, int y) { return &rgba[static_cast<size_t>((y * 20 + x) * 4)]; };
  EXPECT_EQ(at(10, 10)[0], 255);
  EXPECT_EQ(at(10, 10)[3], 255);
  EXPECT_EQ(at(0, 0)[3], 0);
  ASSERT_TRUE(RenderSvgToRgba(bytes, 20, 20, 0x0000FFFF, rgba));
  EXPECT_EQ(at(0, 0)[2], 255);  // blue background, opaque
  EXPECT_EQ(at(0, 0)[3], 255);
  // A zero width fails. The truncated SVG fails both to render and to pass the validity check.
  EXPECT_FALSE(RenderSvgToRgba(bytes, 0, 20, 0, rgba));
  ByteBuffer broken{'<', 's', 'v'};
  EXPECT_FALSE(RenderSvgToRgba(broken, 20, 20, 0, rgba));
  EXPECT_FALSE(SvgBytesAreValid(broken));
}

TEST(FontTextTest, SizeAndFlagsReachThePaintersFont) {
  EnsureQtApp();
  rg_painter painter;
  ASSERT_TRUE(WinControlCreate(painter, nullptr, 0, 0, 10, 10, 1));
  // Font text is a comma-separated name, size and flags. The bold measure below shows that a 1 in
  // the third field makes the text wider.
  PainterSetFontText(painter, u"微软雅黑, 11, 0, 0, 0, 0, 0");
  TextExtent normal = PainterMeasureText(painter, u"Wide text 中文");
  PainterSetFontText(painter, u"微软雅黑, 22, 0, 0, 0, 0, 0");
  TextExtent large = PainterMeasureText(painter, u"Wide text 中文");
  PainterSetFontText(painter, u"微软雅黑, 11, 1, 0, 0, 0, 0");
  TextExtent bold = PainterMeasureText(painter, u"Wide text 中文");
  // Doubling the size from 11 to 22 should about double the width, within a fifth of it.
  EXPECT_NEAR(large.width, 2 * normal.width, normal.width / 5);
  EXPECT_GT(large.height, normal.height);
  EXPECT_GT(bold.width, normal.width);
  EXPECT_EQ(WindowGetFontText(painter), u"微软雅黑, 11, 1, 0, 0, 0, 0");
}

TEST(DpiTest, FactorFollowsTheScreensLogicalDpi) {
  EnsureQtApp();
  // The expected factor is the logical DPI over 96, floored at 1.
  double expected = std::max(1.0, ScreenLogicalDpiY() / 96.0);
  EXPECT_DOUBLE_EQ(DpiScaleFactor(), expected);
  {
    // The hook forces 1.5 only inside this block. The check after it confirms the screen-based
    // factor comes back.
    ScopedHook dpi(SetDpiScaleFactorForTesting, 1.5);
    EXPECT_DOUBLE_EQ(DpiScaleFactor(), 1.5);
  }
  EXPECT_DOUBLE_EQ(DpiScaleFactor(), expected);
}
