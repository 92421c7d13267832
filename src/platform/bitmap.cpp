/*
 * Wraps decoded pictures in a shared, immutable QImage and builds decoding, RGBA exchange, pixel
 * effects, SVG rendering and resource loading on it. Every effect first turns the picture into
 * 32-bit straight-alpha pixels through Pixels, writes a new image and wraps it with FromImage, so
 * the source bitmap and any bitmap sharing it are left unchanged. Decoding picks the format from
 * the bytes' content, not from a name. Resources come from the Qt resource system, registered once
 * before the first lookup.
 */
#include "platform/bitmap.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <array>

// Resources are compiled into this static library; without a reference the linker drops them.
static void InitProgramResources() {
  // A function-local static is initialised once, even with several threads, so the registration
  // runs only on the first call.
  static const bool done = [] {
    Q_INIT_RESOURCE(program_resources);
    return true;
  }();
  (void)done;
}

bool rg_WeiTuDuiXiangLei::IsEmpty() const { return !image_ || image_->isNull(); }
int rg_WeiTuDuiXiangLei::Width() const { return image_ ? image_->width() : 0; }
int rg_WeiTuDuiXiangLei::Height() const { return image_ ? image_->height() : 0; }
bool rg_WeiTuDuiXiangLei::HasAlpha() const { return image_ && image_->hasAlphaChannel(); }

uint32_t rg_WeiTuDuiXiangLei::PixelArgb(int x, int y) const {
  // QImage::valid rejects coordinates outside the picture, e.g. x equal to Width(), so those read
  // 0.
  if (!image_ || !image_->valid(x, y)) return 0;
  return image_->pixel(x, y);
}

rg_WeiTuDuiXiangLei rg_WeiTuDuiXiangLei::FromImage(const QImage& image) {
  rg_WeiTuDuiXiangLei bitmap;
  // A null image leaves the bitmap empty, so IsEmpty is true and Width and Height read 0.
  if (!image.isNull()) bitmap.image_ = std::make_shared<const QImage>(image);
  return bitmap;
}

namespace {
// Every effect works on 32-bit pixels with straight alpha.
QImage Pixels(const rg_WeiTuDuiXiangLei& bitmap) {
  return bitmap.Image() ? bitmap.Image()->convertToFormat(QImage::Format_ARGB32) : QImage();
}
// Whatever a reader of a header would set aside for pixels stays below this many megabytes.
constexpr int kHeaderReadAllocationLimitMb = 64;
}  // namespace

bool ImageSizeFromHeader(const ByteBuffer& bytes, int& width, int& height) {
  width = height = 0;
  if (bytes.empty()) return false;
  // The bytes are wrapped, not copied; only the header is read, never the pixels.
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  // The limit is in megabytes and bounds what the reader may allocate, so a header claiming a huge
  // picture fails instead of allocating.
  reader.setAllocationLimit(kHeaderReadAllocationLimitMb);
  QSize size = reader.size();
  // A size that is invalid or has a zero or negative side counts as no readable picture, leaving
  // both outputs at 0.
  if (!size.isValid() || size.width() <= 0 || size.height() <= 0) return false;
  width = size.width();
  height = size.height();
  return true;
}

rg_WeiTuDuiXiangLei AppBitmapFromImageBytes(const ByteBuffer& bytes) {
  if (bytes.empty()) return {};
  QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  QImage image = reader.read();
  if (image.isNull()) return {};
  // Other formats become ARGB32 when they carry alpha and RGB32 otherwise, so the stored picture
  // has 32-bit pixels.
  if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32)
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                          : QImage::Format_RGB32);
  return rg_WeiTuDuiXiangLei::FromImage(image);
}

rg_WeiTuDuiXiangLei BitmapFromRgba(const uint8_t* rgba, int width, int height) {
  if (!rgba || width <= 0 || height <= 0) return {};
  // The view wraps the caller's rows, each width * 4 bytes; the conversion yields the image that
  // is stored, so rgba need only live for this call.
  QImage view(rgba, width, height, width * 4, QImage::Format_RGBA8888);
  return rg_WeiTuDuiXiangLei::FromImage(view.convertToFormat(QImage::Format_ARGB32));
}

bool BitmapToRgba(const rg_WeiTuDuiXiangLei& bitmap, std::vector<uint8_t>& rgba, int& width,
                  int& height) {
  rgba.clear();
  width = height = 0;
  if (bitmap.IsEmpty()) return false;
  QImage image = bitmap.Image()->convertToFormat(QImage::Format_RGBA8888);
  width = image.width();
  height = image.height();
  rgba.resize(static_cast<size_t>(width) * height * 4);
  // Rows are copied one by one, width * 4 bytes each, so the output has no gap between rows.
  for (int y = 0; y < height; ++y)
    std::copy_n(image.constScanLine(y), width * 4,
                rgba.data() + static_cast<size_t>(y) * width * 4);
  return true;
}

rg_WeiTuDuiXiangLei BitmapAddBrightness(const rg_WeiTuDuiXiangLei& bitmap, int value) {
  QImage image = Pixels(bitmap);
  if (image.isNull()) return {};
  // E.g. value 300 is cut to 255; with value 40 a channel of 230 becomes 255 and one of 10 becomes
  // 50, while alpha is kept.
  value = std::clamp(value, -255, 255);
  auto add = [value](int c) { return std::clamp(c + value, 0, 255); };
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      QRgb p = line[x];
      line[x] = qRgba(add(qRed(p)), add(qGreen(p)), add(qBlue(p)), qAlpha(p));
    }
  }
  return rg_WeiTuDuiXiangLei::FromImage(image);
}

rg_WeiTuDuiXiangLei BitmapRotate(const rg_WeiTuDuiXiangLei& bitmap, int degrees) {
  QImage image = Pixels(bitmap);
  if (image.isNull()) return {};
  // Any other angle, 0, 360 or -90 included, gives an unrotated copy.
  if (degrees != 90 && degrees != 180 && degrees != 270)
    return rg_WeiTuDuiXiangLei::FromImage(image);
  int w = image.width(), h = image.height();
  // A quarter turn swaps the sides: a 3 x 2 picture becomes 2 x 3.
  QImage out(degrees == 180 ? w : h, degrees == 180 ? h : w, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      int nx = 0, ny = 0;
      if (degrees == 90) {
        // Source x, y goes to column h - 1 - y, row x; e.g. with h = 2 the top-left pixel (0, 0)
        // lands at (1, 0), the top-right of the result.
        nx = h - 1 - y;
        ny = x;
      } else if (degrees == 180) {
        nx = w - 1 - x;
        ny = h - 1 - y;
      } else {
        nx = y;
        ny = w - 1 - x;
      }
      reinterpret_cast<QRgb*>(out.scanLine(ny))[nx] = line[x];
    }
  }
  return rg_WeiTuDuiXiangLei::FromImage(out);
}

namespace {
template <typename Combine>
rg_WeiTuDuiXiangLei Filter3x3(const rg_WeiTuDuiXiangLei& bitmap, Combine combine) {
  QImage image = Pixels(bitmap);
  if (image.isNull()) return {};
  QImage out(image.size(), QImage::Format_ARGB32);
  int w = image.width(), h = image.height();
  std::array<std::array<int, 9>, 4> channels;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // n counts the neighbours inside the picture: 9 inside, 6 at an edge, 4 at a corner, 1 for a
      // 1 x 1 picture; only the first n entries are filled and read.
      int n = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        int yy = y + dy;
        if (yy < 0 || yy >= h) continue;
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(yy));
        for (int dx = -1; dx <= 1; ++dx) {
          int xx = x + dx;
          if (xx < 0 || xx >= w) continue;
          QRgb p = line[xx];
          channels[0][n] = qRed(p);
          channels[1][n] = qGreen(p);
          channels[2][n] = qBlue(p);
          channels[3][n] = qAlpha(p);
          ++n;
        }
      }
      reinterpret_cast<QRgb*>(out.scanLine(y))[x] =
          qRgba(combine(channels[0], n), combine(channels[1], n), combine(channels[2], n),
                combine(channels[3], n));
    }
  }
  return rg_WeiTuDuiXiangLei::FromImage(out);
}
}  // namespace

rg_WeiTuDuiXiangLei BitmapMedian3x3(const rg_WeiTuDuiXiangLei& bitmap) {
  return Filter3x3(bitmap, [](std::array<int, 9>& values, int n) {
    std::sort(values.begin(), values.begin() + n);
    // n / 2 picks the middle of an odd count and the upper middle of an even one; e.g. corner
    // values 10, 20, 30, 40 give 30.
    return values[static_cast<size_t>(n / 2)];
  });
}

rg_WeiTuDuiXiangLei BitmapMean3x3(const rg_WeiTuDuiXiangLei& bitmap) {
  return Filter3x3(bitmap, [](std::array<int, 9>& values, int n) {
    int sum = 0;
    for (int i = 0; i < n; ++i) sum += values[static_cast<size_t>(i)];
    // The integer division truncates: corner values 10, 11, 11, 11 give 10.
    return sum / n;
  });
}

bool SvgBytesAreValid(const ByteBuffer& svg) {
  if (svg.empty()) return false;
  QSvgRenderer renderer(
      QByteArray(reinterpret_cast<const char*>(svg.data()), static_cast<qsizetype>(svg.size())));
  return renderer.isValid();
}

bool RenderSvgToRgba(const ByteBuffer& svg, int width, int height, uint32_t backgroundRgba,
                     std::vector<uint8_t>& rgba) {
  rgba.clear();
  if (svg.empty() || width <= 0 || height <= 0) return false;
  // Qt's own image allocation limit (256 MB): an icon never comes near it, a bad size would fail
  // to allocate.
  if (static_cast<int64_t>(width) * height > (int64_t{256} << 20) / 4) return false;
  QSvgRenderer renderer(
      QByteArray(reinterpret_cast<const char*>(svg.data()), static_cast<qsizetype>(svg.size())));
  if (!renderer.isValid()) return false;
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return false;
  // The background is read as 0xRRGGBBAA: the top byte is red and the lowest is alpha.
  image.fill(QColor(static_cast<int>((backgroundRgba >> 24) & 0xFF),
                    static_cast<int>((backgroundRgba >> 16) & 0xFF),
                    static_cast<int>((backgroundRgba >> 8) & 0xFF),
                    static_cast<int>(backgroundRgba & 0xFF)));
  {
    // The painter sits in its own block so painting ends before the image is converted.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, width, height));
  }
  // Converting from premultiplied to RGBA8888 gives straight-alpha bytes in R, G, B, A order.
  QImage straight = image.convertToFormat(QImage::Format_RGBA8888);
  if (straight.isNull()) return false;
  rgba.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    std::copy_n(straight.constScanLine(y), width * 4,
                rgba.data() + static_cast<size_t>(y) * width * 4);
  return true;
}

ByteBuffer LoadProgramResource(int id, int type) {
  InitProgramResources();
  // E.g. type 10 and id 500 open ":/program/10/500".
  QString path = QStringLiteral(":/program/%1/%2").arg(type).arg(id);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray data = file.readAll();
  return ByteBuffer(data.begin(), data.end());
}

rg_WeiTuDuiXiangLei AppLoadResourceImage(int id, int) {
  return AppBitmapFromImageBytes(LoadProgramResource(id, 10));
}
