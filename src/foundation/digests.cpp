#include "foundation/digests.h"

#include <libdeflate.h>
#include <openssl/evp.h>

#include <array>
#include <memory>

namespace {

const EVP_MD* DigestFor(unsigned algorithm, int digestSize) {
  const EVP_MD* md = nullptr;
  if (algorithm == kDigestSha1) md = EVP_sha1();
  if (algorithm == kDigestMd5) md = EVP_md5();
  // A size that disagrees with the algorithm would read past or short of the digest.
  if (md == nullptr || EVP_MD_get_size(md) != digestSize) return nullptr;
  return md;
}

struct MdContextFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

std::u16string DigestHexText(const ByteBuffer& bytes, unsigned algorithm, int digestSize) {
  const EVP_MD* md = DigestFor(algorithm, digestSize);
  if (md == nullptr) return {};
  std::unique_ptr<EVP_MD_CTX, MdContextFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) return {};
  if (!bytes.empty() && EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1) return {};
  std::array<unsigned char, EVP_MAX_MD_SIZE> value{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), value.data(), &length) != 1) return {};
  if (static_cast<int>(length) != digestSize) return {};
  return BytesToHexText(value.data(), length);
}

std::u16string Sha1HexText(const ByteBuffer& bytes) {
  return TextToLowerAscii(DigestHexText(bytes, kDigestSha1, 20));
}

std::u16string Md5HexText(const ByteBuffer& bytes, int shortForm) {
  std::u16string full = TextToLowerAscii(DigestHexText(bytes, kDigestMd5, 16));
  if (shortForm != 0 && full.size() == 32) return full.substr(8, 16);
  return full;
}

std::u16string Crc32HexText(const ByteBuffer& bytes) {
  if (bytes.empty()) return {};
  // The common CRC-32 (reflected, all ones in and out), which libdeflate computes with the
  // processor's carry-less multiply, three times as fast as zlib's: every downloaded picture is
  // named by it.
  return HexTextFromUInt32(libdeflate_crc32(0, bytes.data(), bytes.size()));
}

int32_t ByteBufferHash(const ByteBuffer& bytes) {
  if (bytes.empty()) return 0;
  uint32_t h = static_cast<uint32_t>(bytes.size());
  const size_t words = bytes.size() / 4;
  auto word = [&](size_t i) {
    const uint8_t* p = bytes.data() + 4 * i;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  };
  // h = h * 5 + word, eight words a step: h * 5^8 plus the words times 5^7 .. 5^0 (all modulo
  // 2^32), so that the eight products do not wait for each other. Whole pictures are hashed.
  constexpr uint32_t kPowers[8] = {78125, 15625, 3125, 625, 125, 25, 5, 1};
  constexpr uint32_t kFifthToEighth = 390625;
  size_t i = 0;
  for (; i + 8 <= words; i += 8) {
    uint32_t block = 0;
    for (size_t k = 0; k < 8; ++k) block += word(i + k) * kPowers[k];
    h = h * kFifthToEighth + block;
  }
  for (; i < words; ++i) h = h * 5 + word(i);
  for (size_t i = words * 4; i < bytes.size(); ++i) h = h * 5 + bytes[i];
  return static_cast<int32_t>(h & 0x7FFFFFFF);
}
