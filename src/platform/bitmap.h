// Bitmaps: decoded pictures shared by reference (a copy shares the picture, like a GDI handle),
// image decoding, the enhanced-bitmap effects, SVG rendering and the program's own resources.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/text.h"

class QImage;

// A bitmap.
class rg_WeiTuDuiXiangLei {
 public:
  rg_WeiTuDuiXiangLei() = default;
  bool IsEmpty() const;
  int Width() const;
  int Height() const;
  // True when the picture carries an alpha channel.
  bool HasAlpha() const;
  // Pixel at x, y as 0xAARRGGBB (straight alpha); 0 outside the picture.
  uint32_t PixelArgb(int x, int y) const;
  // Equal when both share the same picture (or both are empty).
  bool operator==(const rg_WeiTuDuiXiangLei& other) const { return image_ == other.image_; }

  // Platform use.
  static rg_WeiTuDuiXiangLei FromImage(const QImage& image);
  const QImage* Image() const { return image_.get(); }

 private:
  std::shared_ptr<const QImage> image_;
};

// PNG, BMP and JPEG bytes to a bitmap; an empty bitmap when they cannot be decoded.
rg_WeiTuDuiXiangLei AppBitmapFromImageBytes(const ByteBuffer& bytes);
// The width and height a picture's header states (any format the platform reads), without
// decoding its pixels; false, with both 0, when the bytes are no readable picture.
bool ImageSizeFromHeader(const ByteBuffer& bytes, int& width, int& height);
// Straight-alpha RGBA rows (width * 4 bytes each) to a bitmap, and back.
rg_WeiTuDuiXiangLei BitmapFromRgba(const uint8_t* rgba, int width, int height);
bool BitmapToRgba(const rg_WeiTuDuiXiangLei& bitmap, std::vector<uint8_t>& rgba, int& width,
                  int& height);

// The enhanced bitmap's effects; each gives a new bitmap (empty in, empty out).
// Adds value (clamped to -255..255) to each colour channel, saturating at 0 and 255.
rg_WeiTuDuiXiangLei BitmapAddBrightness(const rg_WeiTuDuiXiangLei& bitmap, int value);
// Rotates clockwise by 90, 180 or 270 degrees; other angles give a copy.
rg_WeiTuDuiXiangLei BitmapRotate(const rg_WeiTuDuiXiangLei& bitmap, int degrees);
// 3 x 3 median and mean of every channel; edge pixels use the neighbours that exist.
rg_WeiTuDuiXiangLei BitmapMedian3x3(const rg_WeiTuDuiXiangLei& bitmap);
rg_WeiTuDuiXiangLei BitmapMean3x3(const rg_WeiTuDuiXiangLei& bitmap);

// Renders SVG bytes at width x height onto a background given as 0xRRGGBBAA (0 = transparent)
// into straight-alpha RGBA rows. False when the SVG cannot be loaded or the size is not positive.
bool SvgBytesAreValid(const ByteBuffer& svg);
bool RenderSvgToRgba(const ByteBuffer& svg, int width, int height, uint32_t backgroundRgba,
                     std::vector<uint8_t>& rgba);

// A program resource by id and type; type 10 holds the SVG icons 500-543. Empty when missing.
ByteBuffer LoadProgramResource(int id, int type = 10);
// A picture resource decoded to a bitmap (kind 0 = bitmap); empty when missing.
rg_WeiTuDuiXiangLei AppLoadResourceImage(int id, int kind = 0);
