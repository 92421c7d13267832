#include "controls/text_measure.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_map>

#include "foundation/text_utils.h"
#include "platform/dpi.h"
#include "platform/painter.h"
#include "platform/core/text.h"
#include "web/page_parser.h"

namespace {
// Widths and heights per font text and text key. Kept for the life of the process: a repaint
// finds its texts here instead of measuring them again. A worker's painting may measure while
// the UI thread does, hence the lock.
struct TextMeasureCache {
  std::mutex lock;
  std::map<std::u16string, size_t> fonts;
  std::vector<std::unordered_map<uint64_t, int32_t>> widths;
  std::vector<std::unordered_map<uint64_t, int32_t>> heights;
};

TextMeasureCache& Cache() {
  static TextMeasureCache* cache = new TextMeasureCache;
  return *cache;
}

uint64_t TextKey(const std::u16string& text) {
  ByteBuffer bytes(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  return BytesHash64(bytes);
}

// Looks the text up in the caches of the font text, measuring and storing both sides on a miss.
int32_t Measure(const rg_painter& painter, const std::u16string& text,
                const std::u16string& fontText, bool wantWidth) {
  TextMeasureCache& cache = Cache();
  uint64_t key = TextKey(text);
  size_t number;
  {
    std::lock_guard<std::mutex> guard(cache.lock);
    auto found = cache.fonts.find(fontText);
    if (found == cache.fonts.end()) {
      cache.widths.emplace_back();
      cache.heights.emplace_back();
      found = cache.fonts.emplace(fontText, cache.widths.size() - 1).first;
    }
    number = found->second;
    auto& side = wantWidth ? cache.widths[number] : cache.heights[number];
    auto hit = side.find(key);
    if (hit != side.end()) return hit->second;
  }
  TextExtent extent = PainterMeasureText(painter, text);
  std::lock_guard<std::mutex> guard(cache.lock);
  cache.widths[number][key] = extent.width;
  cache.heights[number][key] = extent.height;
  return wantWidth ? extent.width : extent.height;
}

// Bytes of the text in the system's ANSI code page, by the platform's own conversion: a character
// that GBK cannot hold counts as its one substitute byte.
int AnsiByteCount(std::u16string_view text) {
  if (text.empty()) return 0;
  return static_cast<int>(TextToAnsiBytes(text).size());
}

}  // namespace

int MeasureTextWidth(const rg_painter& painter, const std::u16string& text,
                     std::u16string& fontText) {
  if (fontText.empty()) fontText = std::u16string(kDefaultFontText);
  return Measure(painter, text, fontText, true);
}

int MeasureTextHeight(const rg_painter& painter, const std::u16string& text,
                      const std::u16string& fontText) {
  return Measure(painter, text, fontText, false);
}

int MeasureTextBlock(const rg_painter& painter, std::u16string& fontText,
                     std::vector<std::u16string>& lines, std::vector<int32_t>& widths,
                     std::vector<int32_t>& heights, int& totalHeight, int lineGap,
                     const std::u16string& text) {
  if (!text.empty()) lines = SplitAtSeparator(text, u"\r\n");
  totalHeight = 0;
  int widest = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::u16string measured = lines[i].empty() ? std::u16string(u"中") : lines[i];
    int w = MeasureTextWidth(painter, measured, fontText);
    int h = MeasureTextHeight(painter, measured, fontText);
    widths.push_back(w);
    heights.push_back(h);
    widest = std::max(widest, w);
    if (i > 0) totalHeight += lineGap;
    totalHeight += h;
  }
  return widest;
}

int MeasureLineWidth(const rg_painter& painter, const std::u16string& text, int fontSize) {
  if (text.size() > 5000) return EstimateTextWidth(text, fontSize, 0.6);
  return PainterMeasureText(painter, text).width;
}

int EstimateTextWidth(const std::u16string& text, int fontSize, double ratio) {
  double f = DpiScaleFactor() * ratio;
  double n = AnsiByteCount(text);
  double width = fontSize * n * f + f * 3.5 * n;
  // Truncated toward zero; a result beyond the int range (absurd sizes) saturates.
  if (std::isnan(width)) return 0;
  if (width <= INT32_MIN) return INT32_MIN;
  if (width >= INT32_MAX) return INT32_MAX;
  return static_cast<int>(width);
}

int FitTextToWidth(std::u16string& text, int maxWidth, int ellipsisWidth,
                   const std::function<int(const std::u16string&)>& lineWidth) {
  if (lineWidth(text) <= maxWidth) return 0;
  int room = maxWidth - ellipsisWidth;
  if (room < 0) {
    text.clear();
    return 0;
  }
  // Halve while the half is still too wide; a half that fits exactly is the result.
  std::u16string candidate;
  while (true) {
    candidate = text.substr(0, text.size() / 2);
    int width = lineWidth(candidate);
    if (width > room) {
      text = candidate;
      continue;
    }
    if (width == room) {
      text = candidate + u"..";
      return 1;
    }
    break;
  }
  // Grow by fractions i / (i + 1) of the too-wide text until one reaches the room.
  size_t length = text.size();
  for (size_t i = 2;; ++i) {
    size_t k = (length / (i + 1)) * i;
    if (k == 0) break;
    candidate = text.substr(0, k);
    if (lineWidth(candidate) >= room) break;
  }
  // Then give back character by character what does not fit.
  size_t n = candidate.size();
  while (n > 0 && lineWidth(candidate.substr(0, n)) > room) --n;
  text = candidate.substr(0, n) + u"..";
  return 1;
}

int FitTextWithEllipsis(const rg_painter& painter, std::u16string& text, int maxWidth,
                        int ellipsisWidth, int fontSize) {
  if (ellipsisWidth == 0) ellipsisWidth = PainterMeasureText(painter, u"..").width;
  return FitTextToWidth(text, maxWidth, ellipsisWidth, [&](const std::u16string& t) {
    return MeasureLineWidth(painter, t, fontSize);
  });
}

int EstimateWrappedTextHeight(const std::u16string& text, int width, rg_DorvaneWeiZhiLei* metrics) {
  int charWidth = metrics ? metrics->width : 6;
  int lineHeight = metrics ? metrics->height : 12;
  if (text.empty()) return 0;
  // The lines' bytes in the ANSI code page: one conversion of the whole text, split at CR LF
  // (GBK's two-byte characters never hold 0x0D or 0x0A).
  ByteBuffer bytes = TextToAnsiBytes(text);
  std::vector<size_t> lineBytes;
  size_t start = 0;
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != '\r' || bytes[i + 1] != '\n') continue;
    lineBytes.push_back(i - start);
    start = i + 2;
    ++i;
  }
  lineBytes.push_back(bytes.size() - start);
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, u"\r\n") == 0) lineBytes.push_back(2);
  // A window narrower than one character still holds one per line.
  int perLine = charWidth > 0 ? width / charWidth : 0;
  if (perLine < 1) perLine = 1;
  long long count = 0;
  for (size_t n : lineBytes) {
    double x = static_cast<double>(n + 1) / perLine;  // with the terminating zero
    count += x == 0 ? 1 : static_cast<long long>(std::ceil(x));
  }
  return static_cast<int>(count * lineHeight);
}
