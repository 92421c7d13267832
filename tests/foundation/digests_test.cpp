/*
 * Tests the helpers that turn a ByteBuffer into hex text. Sha1HexText and Md5HexText answer in
 * lower case, Crc32HexText and DigestHexText in upper case. The cases fix the empty input, the
 * short MD5 form, CRC text without leading zeros and the argument checks of DigestHexText. A
 * bitwise CRC-32 serves as the reference for long buffers, and a thread test runs MD5 from several
 * threads at once.
 */
#include "foundation/digests.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Copies the characters of s as raw bytes, so escapes in a literal become exactly the bytes
// digested.
ByteBuffer Bytes(std::string_view s) { return ByteBuffer(s.begin(), s.end()); }

TEST(Digests, KnownVectorsInTheirCase) {
  struct Case {
    const char* input;
    const char16_t* sha1;
    const char16_t* md5;
    const char16_t* crc;
  };
  // The input "123456789" is the common CRC-32 check input, and CBF43926 is its well-known check
  // value.
  const Case cases[] = {
      {"abc", u"a9993e364706816aba3e25717850c26c9cd0d89d", u"900150983cd24fb0d6963f7d28e17f72",
       u"352441C2"},
      {"123456789", u"f7c3bc1d808e04732adf679965ccc34ca7ae3441",
       u"25f9e794323b453885f5181f1b624d0b", u"CBF43926"},
      {"\xE4\xB8\xAD", u"0869071c92c0c11170ac87036bebedb52ea0c993",
       u"aed1dfbc31703955e64806b799b67645", u"D5D15A8B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Sha1HexText(Bytes(c.input)), c.sha1);
    EXPECT_EQ(Md5HexText(Bytes(c.input), 0), c.md5);
    EXPECT_EQ(Crc32HexText(Bytes(c.input)), c.crc);
  }
}

TEST(Digests, EmptyBufferIsDigestedAsZeroBytesButHasNoCrc) {
  EXPECT_EQ(Sha1HexText({}), u"da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(Md5HexText({}, 0), u"d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Crc32HexText({}), u"");
}

TEST(Digests, DigestHexTextIsUpperCaseAndChecksItsArguments) {
  // DigestHexText takes an algorithm id and the expected digest length in bytes. It returns the
  // same MD5 as above, in upper case.
  EXPECT_EQ(DigestHexText(Bytes("abc"), kDigestMd5, 16), u"900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(DigestHexText(Bytes("abc"), kDigestSha1, 20).size(), 40u);
  EXPECT_EQ(DigestHexText(Bytes("abc"), 0x1234, 16), u"");       // unknown algorithm
  EXPECT_EQ(DigestHexText(Bytes("abc"), kDigestSha1, 16), u"");  // size mismatch
}

TEST(Digests, Md5ShortFormIsTheMiddleSixteen) {
  std::u16string full = Md5HexText(Bytes("abc"), 0);
  std::u16string shortForm = Md5HexText(Bytes("abc"), 1);
  // The short form is characters 8 to 23 of the 32-digit text, that is, bytes 4 to 11 of the
  // digest.
  EXPECT_EQ(shortForm, u"3cd24fb0d6963f7d");
  EXPECT_EQ(shortForm, full.substr(8, 16));
}

TEST(Digests, Crc32HasNoLeadingZeros) {
  struct Case {
    const char* name;
    ByteBuffer input;
    const char16_t* crc;
  };
  // Leading zeros are trimmed, but a checksum of zero keeps one digit.
  const Case cases[] = {
      {"eight digits", {0x00}, u"D202EF8D"},
      {"below 0x10000000", {0x29, 0x08, 0x00}, u"42E75"},
      {"zero checksum", {0x9D, 0x0A, 0xD9, 0x6D}, u"0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Crc32HexText(c.input), c.crc);
  }
}

// A picture-sized buffer at every start alignment against the bit-by-bit definition.
TEST(Digests, Crc32OfLongBuffersFollowsTheDefinition) {
  // Applies the reflected polynomial 0xEDB88320 one bit at a time, with the register preset to all
  // ones and a final XOR with all ones.
  auto bitwise = [](const uint8_t* data, size_t size) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
      c ^= data[i];
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
  };
  ByteBuffer big(200 * 1024 + 13);
  uint32_t seed = 12345;
  // Fills the buffer with pseudo-random bytes from a linear congruential step, keeping the top
  // byte of each state; the fixed seed makes every run use the same data.
  for (uint8_t& b : big) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  for (size_t offset : {0u, 1u, 2u, 3u, 5u, 7u}) {
    SCOPED_TRACE(offset);
    ByteBuffer part(big.begin() + static_cast<ptrdiff_t>(offset), big.end());
    std::u16string hex;
    uint32_t crc = bitwise(part.data(), part.size());
    for (int shift = 28; shift >= 0; shift -= 4) hex += u"0123456789ABCDEF"[(crc >> shift) & 15];
    // Trims leading zeros but always keeps the last digit, the same form Crc32HexText produces.
    hex.erase(0, std::min(hex.find_first_not_of(u'0'), hex.size() - 1));
    EXPECT_EQ(Crc32HexText(part), hex);
  }
}

TEST(Digests, SafeOnManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<std::u16string> results(8);
  for (size_t t = 0; t < results.size(); ++t) {
    threads.emplace_back([&results, t] {
      // Each thread writes its own slot 200 times, so every slot must hold the right digest
      // whatever the interleaving.
      for (int i = 0; i < 200; ++i) results[t] = Md5HexText(Bytes("abc"), 1);
    });
  }
  for (auto& th : threads) th.join();
  for (const auto& r : results) EXPECT_EQ(r, u"3cd24fb0d6963f7d");
}

}  // namespace
