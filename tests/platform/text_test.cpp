#include "platform/core/text.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/core/runtime.h"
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
    SCOPED_TRACE(testing::Message() << c.bytes);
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

// The decoder takes ASCII eight bytes at a time and well-formed three-byte sequences directly:
// every kind of sequence decodes the same at every offset from those blocks' edges.
TEST(PlatformText, Utf8DecodingIsTheSameAtEveryOffset) {
  const std::string tail =
      "\xE4\xB8\xAD"      // 中
      "\xED\xA0\x80"      // a surrogate: one U+FFFD
      "\xE0\x80\xAF"      // over-long: one U+FFFD
      "x\xC3\xA9"         // é
      "\xF0\x9F\x98\x80"  // U+1F600
      "abcdefghi"
      "\xE4\xB8";  // cut short at the end
  const std::u16string expected = u"中\uFFFD\uFFFDxé\U0001F600abcdefghi\uFFFD";
  for (size_t k = 0; k < 18; ++k) {
    EXPECT_EQ(Utf8ToText(std::string(k, 'a') + tail), std::u16string(k, u'a') + expected) << k;
  }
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

// A wait's pump dispatches only once the interval has passed since the last dispatch.
TEST(PlatformRuntime, PumpMessagesIfDueKeepsTheInterval) {
  EnsureQtApp();
  int runs = 0;
  auto post = [&runs] {
    QMetaObject::invokeMethod(
        qApp, [&runs] { ++runs; }, Qt::QueuedConnection);
  };
  PumpMessages();
  post();
  PumpMessagesIfDue(3600 * 1000);  // dispatched just now: not due
  EXPECT_EQ(runs, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  PumpMessagesIfDue(1);
  EXPECT_EQ(runs, 1);
  post();
  std::thread([&] { PumpMessagesIfDue(0); }).join();  // never off the UI thread
  EXPECT_EQ(runs, 1);
  PumpMessages();
  EXPECT_EQ(runs, 2);
}

// A wait may sleep until the pump is next due: the whole interval right after a dispatch, nothing
// once it has passed, and the whole interval off the UI thread, where nothing is dispatched.
TEST(PlatformRuntime, MillisecondsUntilPumpDueCountsDownTheInterval) {
  EnsureQtApp();
  PumpMessages();
  const int left = MillisecondsUntilPumpDue(3600 * 1000);
  EXPECT_GT(left, 3500 * 1000);
  EXPECT_LE(left, 3600 * 1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(MillisecondsUntilPumpDue(1), 0);
  int offUiThread = -1;
  std::thread([&] { offUiThread = MillisecondsUntilPumpDue(16); }).join();
  EXPECT_EQ(offUiThread, 16);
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

// Decoding a text that ends in a broken sequence must stay inside the buffer: the bytes sit at
// the very end of a readable page, before one that cannot be read.
TEST(PlatformText, DecodingStopsAtTheEndOfABrokenTail) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<char*>(map) + page, page, PROT_NONE), 0);
  struct Case {
    const char* charset;
    std::string bytes;
    std::u16string expected;
  };
  const Case cases[] = {
      {"CP949", "a\x81", u"a\uFFFD"},           {"CP949", "ab\xB0", u"ab\uFFFD"},
      {"CP949", "a\xA2\xE8", u"a\uFFFD"},  // refused after taking both bytes
      {"ISO-2022-CN-EXT", "a\x0e", u"a\uFFFD"}, {"ISO-2022-CN-EXT", "a\x1b$)A\x0e\x30", u"a\uFFFD"},
      {"ISO-2022-CN-EXT", "\x1b$", u"\uFFFD$"}, {"EUC-JP", "x\x8f\xa1", u"x\uFFFD\uFFFD"},
      {"BIG5-HKSCS", "\x88", u"\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.charset);
    uint8_t* at = static_cast<uint8_t*>(map) + page - c.bytes.size();
    std::memcpy(at, c.bytes.data(), c.bytes.size());
    std::u16string out;
    ASSERT_TRUE(DecodeWithCharset(c.charset, at, c.bytes.size(), out)) << c.charset;
    EXPECT_EQ(out, c.expected) << c.charset;
  }
  munmap(map, 2 * page);
}

// Converters that read a byte-order mark must not carry what they saw into the next call.
TEST(PlatformText, ByteOrderMarkStateDoesNotLeakBetweenCalls) {
  const uint8_t littleWithMark[] = {0xFF, 0xFE, 0, 0, 'A', 0, 0, 0};
  const uint8_t littleWithoutMark[] = {'B', 0, 0, 0};
  const uint8_t bigWithMark[] = {0, 0, 0xFE, 0xFF, 0, 0, 0, 'C'};
  std::u16string out;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(DecodeWithCharset("UTF-32", bigWithMark, sizeof bigWithMark, out));
    EXPECT_EQ(out, u"C");
    // Without a mark the machine's own order.
    ASSERT_TRUE(DecodeWithCharset("UTF-32", littleWithoutMark, sizeof littleWithoutMark, out));
    EXPECT_EQ(out, u"B");
    ASSERT_TRUE(DecodeWithCharset("UTF-32", littleWithMark, sizeof littleWithMark, out));
    EXPECT_EQ(out, u"A");
  }
  ByteBuffer first, second;
  ASSERT_TRUE(EncodeWithCharset("UTF-16", u"x", first));
  ASSERT_TRUE(EncodeWithCharset("UTF-16", u"x", second));
  EXPECT_EQ(first, second);  // both with their mark
}
