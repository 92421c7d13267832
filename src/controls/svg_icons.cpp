/*
 * Renders SVG documents to PNG or BMP bytes and keeps a process-wide cache of renders behind one
 * mutex, read from a cache file on first use and written back only when its bytes changed. Each
 * record is a 4-byte little-endian image length, then a key, then the image bytes. The key is the
 * SVG hash, width, height and background flag, plus the background colour when it is nonzero, so
 * keys are 16 or 20 bytes long. ParseSvgRenderCache walks the records with ImageStart to tell the
 * two key lengths apart, and LoadPackedSvgIcon renders and appends a record on a miss. The last
 * loaded document and rendered picture stay in the cache, and LoadSvgDocument and
 * EncodeRenderedBitmap work on that shared state.
 */
#include "controls/svg_icons.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "foundation/file_helpers.h"
#include "platform/bitmap.h"
#include "platform/dpi.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {
uint32_t ReadU32(const ByteBuffer& b, size_t at) {
  // Little-endian read; the top byte is widened to uint32_t before the 24-bit shift so the result
  // never goes through a negative int.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

void AppendU32(ByteBuffer& b, uint32_t v) {
  // Low byte first, matching ReadU32: 0x01020304 is appended as 04 03 02 01.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The image of a record lies within the buffer and is of the format its background flag asks
// for: a PNG file for flag 0, a BMP file otherwise.
bool LooksLikeImage(const ByteBuffer& b, size_t at, uint32_t length, bool bmp) {
  // Widened before adding so the range check compares the full end offset.
  if (at + static_cast<uint64_t>(length) > b.size()) return false;
  // An empty image is how a failed render is stored, so it is accepted in either format.
  if (length == 0) return true;
  static const uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (!bmp) return length >= 8 && std::memcmp(b.data() + at, png, 8) == 0;
  // 54 bytes is the size of the BMP file header and info header together.
  return length >= 54 && b[at] == 'B' && b[at + 1] == 'M';
}

// Where the image of a record starting at p lies: 20 bytes on without a colour field, 24 with
// one. 0 when neither holds together.
size_t ImageStart(const ByteBuffer& b, size_t p, bool lookAhead);

bool RecordFitsAt(const ByteBuffer& b, size_t p) {
  // A record fits when it ends exactly at the buffer end or another record reads without
  // look-ahead.
  return p == b.size() || ImageStart(b, p, false) != 0;
}

size_t ImageStart(const ByteBuffer& b, size_t p, bool lookAhead) {
  // Fewer than 20 bytes cannot hold the length and the shortest key.
  if (p + 20 > b.size()) return 0;
  uint32_t n = ReadU32(b, p);
  bool bmp = ReadU32(b, p + 16) != 0;
  bool plain = LooksLikeImage(b, p + 20, n, bmp);
  bool coloured =
      p + 24 <= b.size() && ReadU32(b, p + 20) != 0 && LooksLikeImage(b, p + 24, n, bmp);
  // Without look-ahead, or with only one reading valid, that reading wins; with neither, 0.
  if (!plain || !coloured || !lookAhead) return plain ? p + 20 : (coloured ? p + 24 : 0);
  // Both readings hold together (an empty image of a failed render, or colour bytes that begin
  // like a BMP file): the next record decides; with a background flag the colour field is the
  // likelier reading.
  bool plainFits = RecordFitsAt(b, p + 20 + n);
  bool colouredFits = RecordFitsAt(b, p + 24 + n);
  if (bmp && colouredFits) return p + 24;
  if (plainFits) return p + 20;
  if (colouredFits) return p + 24;
  return bmp ? p + 24 : p + 20;
}

// bytes holds the records in file format; index maps key text to the image offset and length
// within bytes; hash is of the bytes as last read or written.
struct RenderCache {
  std::mutex lock;
  bool loaded = false;
  ByteBuffer bytes;
  int32_t hash = 0;
  std::unordered_map<std::string, std::pair<size_t, uint32_t>> index;
  std::u16string path;
  rg_SVGHuiZhiLei drawing;
  rg_SVGTuPianLei picture;
};

RenderCache& Cache() {
  // Allocated once and never deleted, so no destructor runs for it at exit.
  static RenderCache* cache = new RenderCache;
  return *cache;
}

std::string KeyText(const ByteBuffer& key) { return std::string(key.begin(), key.end()); }

std::u16string CachePath(RenderCache& c) {
  return c.path.empty() ? ProgramDirectory() + u"Dorvane.svgs" : c.path;
}

void LoadLocked(RenderCache& c) {
  // Loads once per path; SetSvgRenderCacheFile clears loaded to force a new read.
  if (c.loaded) return;
  c.loaded = true;
  ByteBuffer file = FileReadAll(CachePath(c));
  c.hash = ByteBufferHash(file);
  size_t valid = 0;
  std::vector<SvgCacheRecord> records = ParseSvgRenderCache(file, valid);
  // The records before a damaged one are kept; the file is written whole again on close, since
  // its hash no longer matches.
  file.resize(valid);
  c.bytes = std::move(file);
  c.index.clear();
  for (const SvgCacheRecord& r : records)
    c.index.emplace(KeyText(r.key), std::make_pair(r.imageOffset, r.imageLength));
}

ByteBuffer RenderLocked(RenderCache& c, const ByteBuffer& svg, int width, int height,
                        uint32_t color, int flag);

bool LoadDocumentLocked(RenderCache& c, const ByteBuffer& svg) {
  c.drawing.document.clear();
  // Invalid bytes leave the document empty, and Loaded decides the result.
  if (SvgBytesAreValid(svg)) c.drawing.document = svg;
  return c.drawing.Loaded();
}

ByteBuffer EncodeLocked(RenderCache& c, int flag) {
  const rg_SVGTuPianLei& pic = c.picture;
  ByteBuffer out;
  // A missing or empty picture gives empty bytes.
  if (pic.width <= 0 || pic.height <= 0 || pic.rgba.empty()) return out;
  auto sink = [](void* context, void* data, int size) {
    auto* buffer = static_cast<ByteBuffer*>(context);
    auto* bytes = static_cast<const uint8_t*>(data);
    buffer->insert(buffer->end(), bytes, bytes + size);
  };
  if (flag == 0) {
    // Flag 0 gives a PNG with alpha and a stride of width times 4.
    if (!stbi_write_png_to_func(sink, &out, pic.width, pic.height, 4, pic.rgba.data(),
                                pic.width * 4))
      out.clear();
    return out;
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(pic.width) * pic.height * 3);
  // Any other flag gives a 24-bit BMP: the first three bytes of each pixel are copied and alpha is
  // dropped.
  for (size_t i = 0, n = static_cast<size_t>(pic.width) * pic.height; i < n; ++i)
    std::memcpy(&rgb[3 * i], &pic.rgba[4 * i], 3);
  if (!stbi_write_bmp_to_func(sink, &out, pic.width, pic.height, 3, rgb.data())) out.clear();
  return out;
}

ByteBuffer RenderLocked(RenderCache& c, const ByteBuffer& svg, int width, int height,
                        uint32_t color, int flag) {
  if (!LoadDocumentLocked(c, svg)) return {};
  // Cleared first, so a failed render leaves no stale picture for EncodeRenderedBitmap to encode.
  c.picture = rg_SVGTuPianLei();
  try {
    if (!RenderSvgToRgba(c.drawing.document, width, height, color, c.picture.rgba)) return {};
    c.picture.width = width;
    c.picture.height = height;
    return EncodeLocked(c, flag);
  } catch (const std::bad_alloc&) {
    // A size too large for memory is a failed render like any other.
    c.picture = rg_SVGTuPianLei();
    return {};
  }
}

// Design size x factor, truncated toward zero; saturates instead of overflowing.
int ScaledSize(int size, double factor) {
  // Truncation toward zero: 15 at factor 1.25 gives 18.75, then 18.
  double scaled = size * factor;
  if (scaled >= INT32_MAX) return INT32_MAX;
  if (scaled <= INT32_MIN) return INT32_MIN;
  return static_cast<int>(scaled);
}
}  // namespace

std::vector<SvgCacheRecord> ParseSvgRenderCache(const ByteBuffer& cache, size_t& validLength) {
  std::vector<SvgCacheRecord> records;
  size_t p = 0;
  while (p < cache.size()) {
    size_t image = ImageStart(cache, p, true);
    // Parsing stops at the first record that does not hold together; validLength then marks where,
    // and equals the size when every record read.
    if (image == 0) break;
    SvgCacheRecord record;
    // The key runs from after the length field to the image start: 16 or 20 bytes.
    record.key.assign(cache.begin() + static_cast<long>(p + 4),
                      cache.begin() + static_cast<long>(image));
    record.imageOffset = image;
    record.imageLength = ReadU32(cache, p);
    records.push_back(std::move(record));
    p = image + ReadU32(cache, p);
  }
  validLength = p;
  return records;
}

ByteBuffer LoadResourceSvgIcon(int resourceId, int width, int height, bool noScale) {
  ByteBuffer svg;
  // An empty svg buffer makes the resource load; flag 0 gives a PNG, and colour 0 gives a 16-byte
  // key.
  return LoadPackedSvgIcon(resourceId, svg, width, height, 0, noScale, 0);
}

ByteBuffer LoadPackedSvgIcon(int resourceId, ByteBuffer& svg, int width, int height,
                             int backgroundFlag, bool noScale, uint32_t backgroundColor) {
  RenderCache& c = Cache();
  std::lock_guard<std::mutex> guard(c.lock);
  LoadLocked(c);
  // A caller-supplied svg is used as is; otherwise the resource bytes are stored back into svg.
  if (svg.empty()) svg = LoadProgramResource(resourceId, 10);
  if (!noScale) {
    // The factor is never below 1, so sizes are only enlarged; the key holds the scaled sizes, so
    // each DPI gets its own records.
    double factor = std::max(1.0, DpiScaleFactor());
    width = ScaledSize(width, factor);
    height = ScaledSize(height, factor);
  }
  ByteBuffer key;
  AppendU32(key, static_cast<uint32_t>(ByteBufferHash(svg)));
  AppendU32(key, static_cast<uint32_t>(width));
  AppendU32(key, static_cast<uint32_t>(height));
  AppendU32(key, static_cast<uint32_t>(backgroundFlag));
  // Colour 0 adds no field, which is why keys come in two lengths.
  if (backgroundColor != 0) AppendU32(key, backgroundColor);
  auto found = c.index.find(KeyText(key));
  if (found != c.index.end()) {
    auto begin = c.bytes.begin() + static_cast<long>(found->second.first);
    // A copy of the cached bytes, which may be empty for a cached failure.
    return ByteBuffer(begin, begin + found->second.second);
  }
  ByteBuffer image = RenderLocked(c, svg, width, height, backgroundColor, backgroundFlag);
  // A failed render is cached as well: the same request gives empty bytes without rendering.
  AppendU32(c.bytes, static_cast<uint32_t>(image.size()));
  c.bytes.insert(c.bytes.end(), key.begin(), key.end());
  // The offset is taken after the length and key, so it points at the image bytes.
  size_t offset = c.bytes.size();
  c.bytes.insert(c.bytes.end(), image.begin(), image.end());
  c.index.emplace(KeyText(key), std::make_pair(offset, static_cast<uint32_t>(image.size())));
  return image;
}

ByteBuffer RenderSvgToImage(const ByteBuffer& svg, int width, int height, uint32_t backgroundColor,
                            int backgroundFlag) {
  RenderCache& c = Cache();
  std::lock_guard<std::mutex> guard(c.lock);
  // Bypasses the cache records but still replaces the shared document and picture.
  return RenderLocked(c, svg, width, height, backgroundColor, backgroundFlag);
}

bool LoadSvgDocument(const ByteBuffer& svg) {
  RenderCache& c = Cache();
  std::lock_guard<std::mutex> guard(c.lock);
  return LoadDocumentLocked(c, svg);
}

ByteBuffer EncodeRenderedBitmap(int backgroundFlag) {
  RenderCache& c = Cache();
  std::lock_guard<std::mutex> guard(c.lock);
  return EncodeLocked(c, backgroundFlag);
}

void SetSvgRenderCacheFile(const std::u16string& path) {
  RenderCache& c = Cache();
  std::lock_guard<std::mutex> guard(c.lock);
  // The in-memory records are dropped and loaded is cleared, so the next loading call reads the
  // new file.
  c.path = path;
  c.loaded = false;
  c.bytes.clear();
  c.index.clear();
  c.hash = 0;
}

std::u16string SvgRenderCacheFile() {
  RenderCache& c = Cache();
  std::lock_guard<std::mutex> guard(c.lock);
  return CachePath(c);
}

int WriteSvgRenderCache() {
  RenderCache& c = Cache();
  std::lock_guard<std::mutex> guard(c.lock);
  int32_t hash = ByteBufferHash(c.bytes);
  // Unchanged bytes since the last load or write mean nothing is written.
  if (hash == c.hash) return 0;
  // Recorded first: a failed write is not tried again in the same run.
  c.hash = hash;
  // Empty bytes are never written, so an existing file is left in place.
  if (c.bytes.empty()) return 0;
  return SaveBytesToFile(CachePath(c), c.bytes);
}

ByteBuffer SvgRenderCacheBytes() {
  RenderCache& c = Cache();
  std::lock_guard<std::mutex> guard(c.lock);
  // Loading first makes the bytes reflect the file even before any render.
  LoadLocked(c);
  return c.bytes;
}
