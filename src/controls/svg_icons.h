// The program's SVG icons rendered to image files (PNG, or a 24-bit BMP on a background colour),
// through a render cache that lives in the file "Dorvane.svgs" beside the program. The cache is a
// headerless run of records: image length N, SVG hash, width, height, background flag, the
// background colour only when it is not 0, then the N image bytes (little-endian 32-bit integers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/digests.h"
#include "platform/core/text.h"

// LoadPackedSvgIcon with the resource's SVG, no background.
ByteBuffer LoadResourceSvgIcon(int resourceId, int width, int height, bool noScale);
// Image bytes of the SVG (loaded from resource type 10 into svg when svg is empty) at width x
// height design units (pixels with noScale), from the cache or rendered and cached. A failed
// render is cached too and gives empty bytes.
ByteBuffer LoadPackedSvgIcon(int resourceId, ByteBuffer& svg, int width, int height,
                             int backgroundFlag, bool noScale, uint32_t backgroundColor);
// Renders at pixel size; background 0xRRGGBBAA (0 = transparent); flag 0 gives PNG, else BMP.
ByteBuffer RenderSvgToImage(const ByteBuffer& svg, int width, int height, uint32_t backgroundColor,
                            int backgroundFlag);

// The SVG drawing object: the current document.
class rg_SVGHuiZhiLei {
 public:
  ByteBuffer document;  // the loaded SVG; empty when none
  bool Loaded() const { return !document.empty(); }
};
// The SVG picture object: the last rendered bitmap, straight-alpha RGBA rows.
class rg_SVGTuPianLei {
 public:
  std::vector<uint8_t> rgba;
  int width = 0;
  int height = 0;
};
// Makes the SVG the current document of the drawing object; false when it cannot be loaded.
[[nodiscard]] bool LoadSvgDocument(const ByteBuffer& svg);
// Image bytes of the last rendered bitmap: PNG (flag 0) or 24-bit BMP with alpha dropped.
ByteBuffer EncodeRenderedBitmap(int backgroundFlag);

// The cache file (default: the program directory's "Dorvane.svgs"). Setting it unloads the cache
// so that the next request reads the new file.
void SetSvgRenderCacheFile(const std::u16string& path);
std::u16string SvgRenderCacheFile();
// Written by the main window when it closes: the cache goes to its file when it changed since it
// was read or last written (and is not empty). 1 when written, 0 otherwise.
int WriteSvgRenderCache();
// The cache as it stands (loading it on first use).
ByteBuffer SvgRenderCacheBytes();

// One record of the cache: its key (16 or 20 bytes) and where its image lies in the buffer.
struct SvgCacheRecord {
  ByteBuffer key;
  size_t imageOffset = 0;
  uint32_t imageLength = 0;
};
// Reads the records one after another; stops at the first one that does not hold together and
// reports in validLength how many bytes the good records take.
std::vector<SvgCacheRecord> ParseSvgRenderCache(const ByteBuffer& cache, size_t& validLength);
