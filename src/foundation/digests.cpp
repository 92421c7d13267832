#include "foundation/digests.h"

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
  // Inputs are short texts and single files, so the table is simply built per call.
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[n] = c;
  }
  uint32_t value = 0xFFFFFFFFu;
  for (uint8_t b : bytes) value = (value >> 8) ^ table[(value ^ b) & 0xFF];
  value ^= 0xFFFFFFFFu;
  return HexTextFromUInt32(value);
}
