/*
 * Turns bytes into the hex and Base64 texts that cloud storage signatures are built from: a SHA-1
 * digest, an HMAC-SHA1 through OpenSSL's one-shot HMAC call, a Base64 encoder and a hex decoder.
 * The functions keep no shared state and can be called in any order.
 */
#include "cloud/cloud_digests.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>

#include "foundation/digests.h"
#include "platform/core/text.h"

std::u16string Sha1HexDigest(const ByteBuffer& data) {
  return DigestHexText(data, kDigestSha1, 20);
}

std::u16string HmacSha1HexDigest(const ByteBuffer& message, const ByteBuffer& key) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int length = 0;
  // HMAC() takes a null key pointer as "no key"; a zero-length key must still be a valid pointer.
  static const unsigned char kNoBytes = 0;
  const unsigned char* keyData = key.empty() ? &kNoBytes : key.data();
  const unsigned char* messageData = message.empty() ? &kNoBytes : message.data();
  // A null result means OpenSSL failed, and the caller then gets an empty text rather than a
  // partial digest.
  if (HMAC(EVP_sha1(), keyData, static_cast<int>(key.size()), messageData, message.size(),
           mac.data(), &length) == nullptr) {
    return {};
  }
  // length is the size OpenSSL reported (20 bytes for SHA-1), so only those bytes of the buffer
  // become hex.
  return BytesToHexText(mac.data(), length);
}

std::u16string Base64EncodeBytes(const ByteBuffer& bytes) {
  static const char16_t kAlphabet[] =
      u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::u16string out;
  // Every started group of three bytes gives four characters, so 5 bytes reserve 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63],
            kAlphabet[v & 63]};
  }
  const size_t rest = bytes.size() - i;
  if (rest == 1) {
    const uint32_t v = uint32_t(bytes[i]) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], u'=', u'='};
  } else if (rest == 2) {
    // Two bytes left give 16 bits, which fill three characters plus one "="; "Ma" (77, 97) gives
    // the groups 19, 22, 4, so "TWE=".
    const uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], u'='};
  }
  return out;
}

ByteBuffer HexTextToBytes(std::u16string_view hex) {
  auto digit = [](char16_t c) { return HexDigitValue(c); };
  ByteBuffer out;
  out.reserve(hex.size() / 2);
  // The loop stops before a lone last digit; a pair where either value is negative (not a hex
  // digit) is dropped while the rest still decode, e.g. "ab" gives 10*16+11 = 171.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int high = digit(hex[i]);
    const int low = digit(hex[i + 1]);
    if (high >= 0 && low >= 0) out.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return out;
}
