/*
 * Known-answer tests for the digest and encoding helpers used to sign cloud requests. SHA-1 and
 * HMAC-SHA1 return uppercase hexadecimal text, HexTextToBytes turns that text back into raw bytes,
 * and Base64EncodeBytes encodes them. The last check chains all three to produce a form signature.
 */
#include "cloud/cloud_digests.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Copies the characters as bytes, with no terminating zero.
ByteBuffer Bytes(const std::string& text) { return ByteBuffer(text.begin(), text.end()); }
ByteBuffer Repeat(uint8_t byte, size_t count) { return ByteBuffer(count, byte); }

TEST(CloudDigests, Sha1KnownAnswers) {
  // The empty input is hashed as zero bytes of message.
  EXPECT_EQ(Sha1HexDigest({}), u"DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
  EXPECT_EQ(Sha1HexDigest(Bytes("abc")), u"A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(Sha1HexDigest(Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            u"84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
}

// The test cases of RFC 2202 for HMAC-SHA1.
TEST(CloudDigests, HmacSha1Rfc2202) {
  ByteBuffer key4;
  // Key bytes 1 through 25, a 25-byte key.
  for (uint8_t b = 1; b <= 25; ++b) key4.push_back(b);
  const struct {
    const char* name;
    ByteBuffer key;
    ByteBuffer data;
    std::u16string mac;
  } cases[] = {
      {"case 1", Repeat(0x0b, 20), Bytes("Hi There"), u"B617318655057264E28BC0B6FB378C8EF146BE00"},
      {"case 2", Bytes("Jefe"), Bytes("what do ya want for nothing?"),
       u"EFFCDF6AE5EB2FA2D27416D5F184DF9C259A7C79"},
      {"case 3", Repeat(0xaa, 20), Repeat(0xdd, 50), u"125D7342B9AC11CD91A39AF48AA17B4F63F175D3"},
      {"case 4", key4, Repeat(0xcd, 50), u"4C9007F4026250C6BC8414F9BF50C86C2D7235DA"},
      {"case 5", Repeat(0x0c, 20), Bytes("Test With Truncation"),
       u"4C1A03424B55E07FE7F27BE1D58BB9324A9A5A04"},
      {"case 6, long key", Repeat(0xaa, 80),
       Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
       u"AA4AE5E15272D00E95705637CE8A3B55ED402112"},
      {"case 7, long key and data", Repeat(0xaa, 80),
       Bytes("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
       u"E8E99D0F45237D786D6BBAA7965C7808BBFF1A91"},
  };
  // The 80-byte keys of the last two cases are longer than the 64-byte SHA-1 block, so they are
  // hashed before use.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The message comes first and the key second.
    EXPECT_EQ(HmacSha1HexDigest(c.data, c.key), c.mac);
  }
  // Empty key and message are digested as zero bytes.
  EXPECT_EQ(HmacSha1HexDigest({}, {}), u"FBDB1D1B18AA6C08324B7D64B71FB76370690E1D");
}

TEST(CloudDigests, Base64AndHexRoundTrip) {
  // Input lengths 0 to 6 cover every padding case: one byte left over gives two '=', two bytes
  // give one '=', and a full group of three gives none.
  const std::pair<std::string, std::u16string> rfc4648[] = {{"", u""},
                                                            {"f", u"Zg=="},
                                                            {"fo", u"Zm8="},
                                                            {"foo", u"Zm9v"},
                                                            {"foob", u"Zm9vYg=="},
                                                            {"fooba", u"Zm9vYmE="},
                                                            {"foobar", u"Zm9vYmFy"}};
  for (const auto& [plain, encoded] : rfc4648) {
    SCOPED_TRACE("\"" + plain + "\"");
    EXPECT_EQ(Base64EncodeBytes(Bytes(plain)), encoded);
  }
  // The bits 111110 111111 111111 111110 give indices 62, 63, 63 and 62, which shows that the
  // standard alphabet with '+' and '/' is used.
  EXPECT_EQ(Base64EncodeBytes({0xfb, 0xff, 0xfe}), u"+//+");

  // Upper and lower case hex digits are both accepted.
  EXPECT_EQ(HexTextToBytes(u"0aFf10"), (ByteBuffer{0x0a, 0xff, 0x10}));
  // With an odd count, the trailing lone digit is dropped.
  EXPECT_EQ(HexTextToBytes(u"abc"), (ByteBuffer{0xab}));
  // The form signature: the raw 20 MAC bytes give 28 Base64 characters.
  const std::u16string mac = HmacSha1HexDigest(Bytes("Hi There"), Repeat(0x0b, 20));
  // 20 bytes form 7 groups of three, which gives 28 characters, the last of them '='.
  EXPECT_EQ(Base64EncodeBytes(HexTextToBytes(mac)), u"thcxhlUFcmTii8C2+zeMjvFGvgA=");
}

}  // namespace
