#include "platform/text.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/runtime.h"
#include "support/qt_app.h"

TEST(Utf8, OneValidityRuleForEveryCaller) {
  struct Case {
    const char* bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"a\xC2\x80\xE4\xB8\xAD\xF0\x9F\x98\x80", true},  // one of each length
      {"\xF4\x8F\xBF\xBF", true},                       // U+10FFFF
      {"\xC0\xAF", false},                              // over-long "/"
      {"\xE0\x80\xAF", false},                          // over-long, three bytes
      {"\xED\xA0\x80", false},                          // a surrogate
      {"\xF4\x90\x80\x80", false},                      // above U+10FFFF
      {"\xE4\xB8", false},                              // cut short
      {"\x80", false},                                  // a lone continuation
      {"\xD6\xD0\xCE\xC4", false},                      // GBK
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(Utf8ToText(c.bytes).find(u'\uFFFD') == std::u16string::npos, c.valid) << c.bytes;
  }
}

TEST(PlatformText, Utf8RoundTripAndInvalidInput) {
  std::u16string t = u"abc中文\U0001F600";
  EXPECT_EQ(Utf8ToText(TextToUtf8(t)), t);
  // Truncated, overlong and stray bytes become U+FFFD; nothing stops the conversion.
  EXPECT_EQ(Utf8ToText(std::string_view("a\xE4\xB8", 3)), u"a\uFFFD");
  EXPECT_EQ(Utf8ToText(std::string_view("\xC0\xAF"
                                        "b",
                                        3)),
            u"\uFFFD\uFFFDb");
  EXPECT_EQ(Utf8ToText(std::string_view("\xFF", 1)), u"\uFFFD");
  // A lone surrogate is written as U+FFFD.
  EXPECT_EQ(TextToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(PlatformText, AnsiIsGbkWithSubstitution) {
  EXPECT_EQ(TextToAnsi(u"中文a"),
            "\xD6\xD0\xCE\xC4"
            "a");
  EXPECT_EQ(AnsiToText(std::string_view("\xD6\xD0\xCE\xC4"
                                        "a",
                                        5)),
            u"中文a");
  // A bad byte in the middle is substituted and the rest still converts.
  EXPECT_EQ(AnsiToText(std::string_view("a\xFF"
                                        "b",
                                        3)),
            u"a\uFFFDb");
  // A character outside GBK becomes "?".
  EXPECT_EQ(TextToAnsi(u"x\U0001F600y"), "x?y");
}

TEST(PlatformText, UnknownCharsetFails) {
  std::u16string out = u"keep";
  EXPECT_FALSE(DecodeWithCharset("NO-SUCH-CHARSET", nullptr, 0, out));
  EXPECT_FALSE(CharsetIsSupported("NO-SUCH-CHARSET"));
  EXPECT_TRUE(CharsetIsSupported("CP1252"));
}

TEST(PlatformRuntime, Rand15MatchesTheCRuntimeAndIsPerThread) {
  SeedRand15(1);
  // The first draws of the C runtime's generator from seed 1.
  EXPECT_EQ(Rand15(), 41);
  EXPECT_EQ(Rand15(), 18467);
  EXPECT_EQ(Rand15(), 6334);
  int other = -1;
  std::thread([&] { other = Rand15(); }).join();  // a new thread starts from seed 1
  EXPECT_EQ(other, 41);
}

TEST(PlatformRuntime, PumpMessagesIsANoOpOffTheUiThread) {
  EnsureQtApp();
  EXPECT_TRUE(IsUiThread());
  PumpMessages();
  bool ui = true;
  std::thread([&] {
    PumpMessages();
    ui = IsUiThread();
  }).join();
  EXPECT_FALSE(ui);
}

// The GBK table decoder must give what iconv gives, invalid and truncated sequences included.
TEST(PlatformText, GbkTableMatchesIconv) {
  SeedRand15(7);
  for (int round = 0; round < 200; ++round) {
    ByteBuffer bytes(1 + Rand15() % 64);
    for (auto& b : bytes) b = static_cast<uint8_t>(round % 2 ? 0x80 + Rand15() % 128 : Rand15());
    std::u16string fast, slow;
    ASSERT_TRUE(DecodeWithCharset("GBK", bytes.data(), bytes.size(), fast));
    // "GBK//" names the same converter but takes the plain iconv path.
    ASSERT_TRUE(DecodeWithCharset("GBK//", bytes.data(), bytes.size(), slow));
    ASSERT_EQ(fast, slow) << "round " << round;
  }
}
