// Digests of byte buffers as hexadecimal texts: SHA-1 and MD5 through OpenSSL, CRC-32 by hand.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/text.h"

// Algorithm identifiers the digest callers pass (the values the stored formats were made with).
constexpr unsigned kDigestSha1 = 0x8004;
constexpr unsigned kDigestMd5 = 0x8003;

// The digest as two upper-case hex digits per byte (2 x digestSize characters). An empty text when
// the algorithm is unknown, digestSize does not match it, or the library fails.
std::u16string DigestHexText(const ByteBuffer& bytes, unsigned algorithm, int digestSize);

// 40 lower-case hex digits.
std::u16string Sha1HexText(const ByteBuffer& bytes);

// 32 lower-case hex digits; with shortForm non-zero only the 16 in the middle (from index 8).
std::u16string Md5HexText(const ByteBuffer& bytes, int shortForm);

// The zlib / ISO-HDLC CRC-32 as upper-case hex without leading zeros ("0" for a zero checksum);
// an empty text for an empty buffer.
std::u16string Crc32HexText(const ByteBuffer& bytes);

// h = length; h = h * 5 + each whole little-endian 32-bit word, then + each remaining byte;
// modulo 2^32, AND 0x7FFFFFFF; 0 for no bytes.
int32_t ByteBufferHash(const ByteBuffer& bytes);
