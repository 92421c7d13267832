// SVG icons and the render cache file "Dorvane.svgs".
#include "controls/svg_icons.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/bitmap.h"
#include "platform/dpi.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace {
ByteBuffer Bytes(const std::string& s) { return ByteBuffer(s.begin(), s.end()); }

// Reads a little-endian 32-bit value. The top byte is widened to uint32_t before the 24-bit shift
// so a byte of 0x80 or more cannot reach the sign bit of an int.
uint32_t U32(const ByteBuffer& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Appends the low byte first, e.g. 0x11224D42 becomes 42 4D 22 11.
void Put32(ByteBuffer& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Builds the 16-byte cache key from the SVG hash, width, height and flag. A 4-byte colour follows
// only when it is nonzero, which gives 20 bytes, so a zero colour and no colour make the same key.
ByteBuffer Key(const ByteBuffer& svg, int w, int h, int flag, uint32_t colour = 0) {
  ByteBuffer key;
  Put32(key, static_cast<uint32_t>(ByteBufferHash(svg)));
  Put32(key, static_cast<uint32_t>(w));
  Put32(key, static_cast<uint32_t>(h));
  Put32(key, static_cast<uint32_t>(flag));
  if (colour) Put32(key, colour);
  return key;
}

// A 6 x 6 red square inside a 10 x 10 view box. At 12 x 12 it covers about 2.4 to 9.6, so pixel
// (6, 6) is red.
const std::string kSquare =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
    "<rect x='2' y='2' width='6' height='6' fill='#ff0000'/></svg>";

class SvgCacheTest : public ::testing::Test {
 protected:
  ScopedDpiFactor dpi{SetDpiScaleFactorForTesting, 1.0};
  // Starts with an empty cache path. SetUp then points the cache at a fresh file in the test's
  // temporary directory.
  ScopedHook<const std::u16string&> svgCache{SetSvgRenderCacheFile, u""};

  void SetUp() override {
    EnsureQtApp();
    file = dir.path() / "Dorvane.svgs";
    // Setting the file also loads the cache from it, which is how later tests stand in for a new
    // run.
    svgCache.Set(U(file.string()));
  }
  // Parses the cache currently held in memory, and requires the parser to accept every byte of it.
  std::vector<SvgCacheRecord> Records() {
    size_t valid = 0;
    ByteBuffer cache = SvgRenderCacheBytes();
    auto records = ParseSvgRenderCache(cache, valid);
    EXPECT_EQ(valid, cache.size());
    return records;
  }
  void WriteFile(const ByteBuffer& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  }
  ByteBuffer ReadFile() {
    std::string s = dir.read("Dorvane.svgs");
    return ByteBuffer(s.begin(), s.end());
  }
  TempDir dir;
  std::filesystem::path file;
};
}  // namespace

TEST(ByteBufferHashTest, KnownValues) {
  EXPECT_EQ(ByteBufferHash({}), 0);
  // By the definition below, "abc" has no full word: h = 3, then 3*5+97 = 112, 112*5+98 = 658 and
  // 658*5+99 = 3389.
  EXPECT_EQ(ByteBufferHash(Bytes("abc")), 3389);
  EXPECT_EQ(ByteBufferHash(ByteBuffer{1, 2, 3, 4, 5}), 336530055);
  EXPECT_EQ(ByteBufferHash(ByteBuffer(9, 0xFF)), 1350);
  EXPECT_EQ(ByteBufferHash(Bytes("Dorvane.svgs")), 1821344216);
}

// Lengths around the eight-word steps, and a picture-sized buffer, against the definition: one
// word at a time, then the bytes left over.
TEST(ByteBufferHashTest, FollowsTheDefinitionAtEveryLength) {
  // Starts from the length, folds each full little-endian word in as h*5 + word with unsigned
  // wraparound, then folds each leftover byte the same way. Masking to 31 bits keeps the result
  // non-negative.
  auto byDefinition = [](const ByteBuffer& b) {
    uint32_t h = static_cast<uint32_t>(b.size());
    size_t i = 0;
    for (; i + 4 <= b.size(); i += 4)
      h = h * 5 + (b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (uint32_t{b[i + 3]} << 24));
    for (; i < b.size(); ++i) h = h * 5 + b[i];
    return static_cast<int32_t>(h & 0x7FFFFFFF);
  };
  std::vector<size_t> lengths;
  // Every length from 1 to 70 covers 0 to 3 leftover bytes at many word counts. The 200 KiB + 3
  // buffer covers a picture-sized input.
  for (size_t n = 1; n <= 70; ++n) lengths.push_back(n);
  lengths.push_back(200 * 1024 + 3);
  for (size_t n : lengths) {
    SCOPED_TRACE(n);
    ByteBuffer b(n);
    // The i >> 8 term changes the byte pattern every 256 bytes, so long buffers do not repeat the
    // same bytes.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 131 + 7 + (i >> 8));
    EXPECT_EQ(ByteBufferHash(b), byDefinition(b));
  }
}

TEST(ProgramResourceTest, EveryIconIdHoldsAnSvg) {
  EnsureQtApp();
  // 500-543 are the controls' icons, 544-563 the banner's pictures.
  for (int id = 500; id <= 563; ++id) {
    ByteBuffer svg = LoadProgramResource(id, 10);
    EXPECT_TRUE(SvgBytesAreValid(svg)) << id;
  }
  // The ids just outside 500 to 563 must yield no data.
  EXPECT_TRUE(LoadProgramResource(499, 10).empty());
  EXPECT_TRUE(LoadProgramResource(564, 10).empty());
}

TEST_F(SvgCacheTest, RendersPngAndBmpAndCachesEachSizeOnce) {
  // The last argument false lets the DPI factor scale the size. At 1.5, false gives 24 pixels and
  // true keeps 16.
  ByteBuffer png = LoadResourceSvgIcon(506, 16, 16, false);
  rg_WeiTuDuiXiangLei bitmap = AppBitmapFromImageBytes(png);
  EXPECT_EQ(bitmap.Width(), 16);
  EXPECT_TRUE(bitmap.HasAlpha());
  // A repeated request returns byte-identical output, taken from the cache.
  EXPECT_EQ(LoadResourceSvgIcon(506, 16, 16, false), png);  // from the cache
  {
    dpi.Set(1.5);
    EXPECT_EQ(AppBitmapFromImageBytes(LoadResourceSvgIcon(506, 16, 16, false)).Width(), 24);
    EXPECT_EQ(AppBitmapFromImageBytes(LoadResourceSvgIcon(506, 16, 16, true)).Width(), 16);
    dpi.Set(1.0);
  }
  ByteBuffer svg;
  // An empty svg buffer makes the call read resource 506 into it. With the flag argument 1 the
  // result is a BMP file.
  ByteBuffer bmp = LoadPackedSvgIcon(506, svg, 16, 16, 1, false, 0xFFFFFFFF);
  EXPECT_FALSE(svg.empty());  // the caller's buffer was filled from the resource
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  // The data offset of 54 is the 14-byte file header plus the 40-byte info header.
  EXPECT_EQ(U32(bmp, 10), 54u);             // pixel data right after the 54-byte header
  EXPECT_EQ(bmp[28] | (bmp[29] << 8), 24);  // 24 bits per pixel
  EXPECT_EQ(AppBitmapFromImageBytes(bmp).Width(), 16);

  auto records = Records();
  // The unscaled 16 x 16 request at 1.5 has the same key as the first request, so it adds no
  // record. The third record holds the same size with a colour.
  ASSERT_EQ(records.size(), 3u);  // 16 x 16, 24 x 24 (16 x 16 with no-scale is the first)
  std::vector<std::pair<uint32_t, uint32_t>> sizes;
  for (auto& r : records) sizes.emplace_back(U32(r.key, 4), U32(r.key, 8));
  EXPECT_EQ(sizes, (std::vector<std::pair<uint32_t, uint32_t>>{{16, 16}, {24, 24}, {16, 16}}));
  EXPECT_EQ(records[0].key.size(), 16u);
  EXPECT_EQ(records[2].key.size(), 20u);
  // The colour 0xFFFFFFFF is stored as the fifth field of the key.
  EXPECT_EQ(U32(records[2].key, 16), 0xFFFFFFFFu);
}

TEST_F(SvgCacheTest, AFailedRenderIsCachedAsAnEmptyRecord) {
  ByteBuffer broken = Bytes("<svg this is not");
  // A broken SVG renders to nothing, and that failure is cached: the second call finds the one
  // record with image length 0.
  EXPECT_TRUE(LoadPackedSvgIcon(0, broken, 8, 8, 0, true, 0).empty());
  EXPECT_TRUE(LoadPackedSvgIcon(0, broken, 8, 8, 0, true, 0).empty());
  auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].imageLength, 0u);
  EXPECT_TRUE(RenderSvgToImage(broken, 8, 8, 0, 0).empty());
  EXPECT_FALSE(LoadSvgDocument(broken));
  EXPECT_TRUE(LoadSvgDocument(Bytes(kSquare)));
}

TEST_F(SvgCacheTest, WritesBackOnlyWhenTheCacheGrew) {
  // With nothing new rendered, writing returns 0 and creates no file.
  EXPECT_EQ(WriteSvgRenderCache(), 0);  // nothing rendered, nothing written
  EXPECT_FALSE(std::filesystem::exists(file));
  ByteBuffer first = LoadResourceSvgIcon(503, 24, 24, false);
  // Writing returns 1 only after the cache grew, and the file then equals the cache bytes. An
  // immediate second write returns 0.
  EXPECT_EQ(WriteSvgRenderCache(), 1);
  EXPECT_EQ(ReadFile(), SvgRenderCacheBytes());
  EXPECT_EQ(WriteSvgRenderCache(), 0);

  // A later run reads the file and finds the icon without rendering.
  SetSvgRenderCacheFile(U(file.string()));
  // Reloading the file finds the icon, so the cache does not grow and writing stays at 0.
  EXPECT_EQ(LoadResourceSvgIcon(503, 24, 24, false), first);
  EXPECT_EQ(WriteSvgRenderCache(), 0);
  LoadResourceSvgIcon(504, 26, 23, false);
  EXPECT_EQ(WriteSvgRenderCache(), 1);
  EXPECT_EQ(Records().size(), 2u);
  EXPECT_EQ(ReadFile(), SvgRenderCacheBytes());
}

TEST_F(SvgCacheTest, ADamagedFileKeepsItsGoodRecords) {
  LoadResourceSvgIcon(505, 24, 24, false);
  ByteBuffer failed = Bytes("<nope");
  // The empty record sits between two good ones and has to survive parsing.
  LoadPackedSvgIcon(0, failed, 8, 8, 0, true, 0);  // an empty record in the middle
  LoadResourceSvgIcon(506, 24, 24, false);
  ByteBuffer good = SvgRenderCacheBytes();
  ByteBuffer damaged = good;
  // Appends a record that claims 5000 bytes while only 30 follow. Loading keeps the three records
  // before it and drops the rest.
  Put32(damaged, 5000);  // a record claiming more bytes than the file has
  for (int i = 0; i < 30; ++i) damaged.push_back(static_cast<uint8_t>(i));
  WriteFile(damaged);

  SetSvgRenderCacheFile(U(file.string()));
  EXPECT_EQ(SvgRenderCacheBytes(), good);
  EXPECT_EQ(Records().size(), 3u);
  // The repaired cache is written back on close.
  EXPECT_EQ(WriteSvgRenderCache(), 1);
  EXPECT_EQ(ReadFile(), good);

  // A file with no readable record at all leaves the cache empty.
  WriteFile(Bytes("garbage that is no record at all"));
  SetSvgRenderCacheFile(U(file.string()));
  EXPECT_TRUE(SvgRenderCacheBytes().empty());
}

TEST_F(SvgCacheTest, KeysMatchWholeRecordsOnly) {
  ByteBuffer square = Bytes(kSquare);
  ByteBuffer plainKey = Key(square, 12, 12, 0);
  // Record 1: an image whose bytes happen to hold the key of the request below.
  ByteBuffer bytes;
  // Records are written as a 4-byte image length, then the key, then the image. This image embeds
  // the plain request's key after a PNG signature.
  ByteBuffer image = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  image.insert(image.end(), plainKey.begin(), plainKey.end());
  image.insert(image.end(), 40, 0xAB);
  Put32(bytes, static_cast<uint32_t>(image.size()));
  // The record's own key belongs to a different SVG and size, so only its image bytes contain the
  // searched key.
  ByteBuffer other = Key(Bytes("other"), 5, 5, 0);
  bytes.insert(bytes.end(), other.begin(), other.end());
  bytes.insert(bytes.end(), image.begin(), image.end());
  // Record 2: the same SVG and size with a background colour: its 20-byte key starts with the
  // 16-byte key of the plain request.
  ByteBuffer coloured = Key(square, 12, 12, 0, 0x336699FF);
  ByteBuffer fake = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3};
  Put32(bytes, static_cast<uint32_t>(fake.size()));
  bytes.insert(bytes.end(), coloured.begin(), coloured.end());
  bytes.insert(bytes.end(), fake.begin(), fake.end());
  WriteFile(bytes);
  SetSvgRenderCacheFile(U(file.string()));
  ASSERT_EQ(Records().size(), 2u);

  ByteBuffer svg = square;
  // The plain request finds no whole-record match. It has to render the square itself, at 12
  // pixels wide with red at (6, 6).
  ByteBuffer result = LoadPackedSvgIcon(0, svg, 12, 12, 0, true, 0);
  rg_WeiTuDuiXiangLei bitmap = AppBitmapFromImageBytes(result);
  EXPECT_EQ(bitmap.Width(), 12);  // rendered, not cut out of another record
  EXPECT_EQ(bitmap.PixelArgb(6, 6) & 0xFFFFFF, 0xFF0000u);
  // The coloured request matches record 2 and gets back its 11 stored bytes unchanged.
  EXPECT_EQ(LoadPackedSvgIcon(0, svg, 12, 12, 0, true, 0x336699FF), fake);
  // The fresh plain render was added as a third record.
  EXPECT_EQ(Records().size(), 3u);
}

TEST_F(SvgCacheTest, AColourThatBeginsLikeABmpFileKeepsTheRecordsApart) {
  // Colour 0x11224D42 is stored as the bytes 42 4D 22 11: "BM", the start of a BMP file.
  ByteBuffer svg = Bytes(kSquare);
  // Two coloured requests with 20-byte keys and one plain request with a 16-byte key. The first
  // uses flag 1, as in the earlier BMP request, so its image starts with "BM" too.
  ByteBuffer first = LoadPackedSvgIcon(0, svg, 10, 10, 1, true, 0x11224D42);
  ByteBuffer second = LoadPackedSvgIcon(0, svg, 12, 12, 1, true, 0x336699FF);
  ByteBuffer third = LoadPackedSvgIcon(0, svg, 14, 14, 0, true, 0);
  ASSERT_GE(first.size(), 54u);
  ASSERT_EQ(first[0], 'B');
  ASSERT_EQ(WriteSvgRenderCache(), 1);

  SetSvgRenderCacheFile(U(file.string()));
  auto records = Records();
  ASSERT_EQ(records.size(), 3u);
  // Even though the stored colour starts with "BM", the first record is read back with its full
  // 20-byte key.
  EXPECT_EQ(records[0].key.size(), 20u);
  EXPECT_EQ(LoadPackedSvgIcon(0, svg, 10, 10, 1, true, 0x11224D42), first);
  EXPECT_EQ(LoadPackedSvgIcon(0, svg, 12, 12, 1, true, 0x336699FF), second);
  EXPECT_EQ(LoadPackedSvgIcon(0, svg, 14, 14, 0, true, 0), third);
  // Every request was found after the reload, so writing returns 0.
  EXPECT_EQ(WriteSvgRenderCache(), 0);  // everything was found
}

TEST_F(SvgCacheTest, HugeAndNegativeSizesGiveNoImage) {
  ByteBuffer svg = Bytes(kSquare);
  dpi.Set(1.5);
  // At factor 1.5 the sizes become 150000, INT32_MAX (saturated), -6 and INT32_MIN, and each gives
  // an empty result.
  for (int size : {100000, INT32_MAX, -4, INT32_MIN})
    EXPECT_TRUE(LoadPackedSvgIcon(0, svg, size, size, 0, false, 0).empty()) << size;
  std::vector<uint8_t> rgba;
  // Calling RenderSvgToRgba directly fails without adding a cache record, so the count below stays
  // at the four failed requests.
  EXPECT_FALSE(RenderSvgToRgba(svg, 30000, 30000, 0, rgba));
  auto records = Records();
  ASSERT_EQ(records.size(), 4u);  // cached as failed renders, with the sizes saturated
  EXPECT_EQ(U32(records[1].key, 4), static_cast<uint32_t>(INT32_MAX));
  EXPECT_EQ(U32(records[2].key, 4), static_cast<uint32_t>(-6));
  // After these failures, an ordinary 8-pixel request still scales to 12 at factor 1.5.
  EXPECT_EQ(AppBitmapFromImageBytes(LoadPackedSvgIcon(0, svg, 8, 8, 0, false, 0)).Width(), 12);
}
