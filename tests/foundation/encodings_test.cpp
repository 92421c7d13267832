/*
 * Tests the text-encoding helpers. DetectTextEncoding names an encoding from a mark, the pattern
 * of zero bytes, a meta charset declaration or a UTF-8 likelihood count. ConvertTextViaAdodbStream
 * recodes a byte buffer in place between named encodings. ReadTextFileDecoded and
 * DecodeTextByEncoding read files and report both the encoding and whether a mark was found. The
 * fixtures hold one text in several encodings, so each read is checked against kFixtureText and
 * then written back, which must reproduce the file byte for byte. Two randomized tests check fast
 * code against a plain reference: the byte scan against FindMetaCharset, and IsLikelyUtf8 against
 * a one-pass count.
 */
#include "foundation/encodings.h"

#include <gtest/gtest.h>

#include <random>

#include "support/temp_dir.h"

namespace {

ByteBuffer Bytes(std::initializer_list<uint8_t> b) { return ByteBuffer(b); }
ByteBuffer Bytes(const std::string& s) { return ByteBuffer(s.begin(), s.end()); }
// ReadFixture supplies the bytes from encodings/, and FixturePath gives the same file as text for
// the file-reading functions.
ByteBuffer Fixture(const std::string& name) { return Bytes(ReadFixture("encodings/" + name)); }
std::u16string FixturePath(const std::string& name) {
  return Utf8ToText(std::string(PC_FIXTURES_DIR) + "/encodings/" + name);
}

// The text that every fixture decodes to, with CR LF line ends.
const std::u16string kFixtureText = u"中文编码测试：第一行\r\n第二行，简体字。\r\n";

TEST(EncodingDetection, MarksAndZeroBytes) {
  struct Case {
    const char* row;
    ByteBuffer bytes;
    std::u16string name;
    int mark;  // -1: left as it was
  } cases[] = {
      {"utf-8 mark", Bytes({0xEF, 0xBB, 0xBF, 0x41}), u"UTF-8", 3},
      {"utf-16 mark", Bytes({0xFF, 0xFE, 0x41, 0x00}), u"UTF-16", 2},
      {"utf-16be mark", Bytes({0xFE, 0xFF, 0x00, 0x41}), u"UTF-16BE", 2},
      {"odd zero bytes", Bytes({0x41, 0x00, 0x42, 0x00}), u"UTF-16", -1},
      {"even zero bytes", Bytes({0x00, 0x41, 0x00, 0x42}), u"UTF-16BE", -1},
      {"ascii", Bytes("plain ascii"), u"GBK", -1},
      {"empty", ByteBuffer(), u"GBK", -1},
      // A declared UTF-16 in single bytes is no UTF-16 page: detection decides.
      {"declared utf-16, ascii", Bytes("<meta charset=\"utf-16\"> ascii"), u"GBK", -1},
      {"declared utf-16, utf-8", Bytes("<meta charset='UTF-16LE'>\xE4\xB8\xAD"), u"UTF-8", -1},
      {"declared koi8-r", Bytes("<meta charset=\"koi8-r\"> ascii"), u"koi8-r", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // mark starts at -1, so a detection that never writes it can be told apart.
    int mark = -1;
    // With no default given, plain ASCII and empty input both fall to GBK. A UTF-16 declaration in
    // single-byte text is ignored, as the case comment says.
    EXPECT_EQ(DetectTextEncoding(c.bytes, true, &mark, u""), c.name);
    EXPECT_EQ(mark, c.mark);
  }
  // With search off, the fourth argument is the fallback for plain ASCII, but likely UTF-8 content
  // still wins over it.
  EXPECT_EQ(DetectTextEncoding(Bytes("plain ascii"), false, nullptr, u"BIG5"), u"BIG5");
  EXPECT_EQ(DetectTextEncoding(Bytes("\xE4\xB8\xAD abc"), false, nullptr, u"BIG5"), u"UTF-8");
}

TEST(EncodingDetection, DeclaredCharsetOfPages) {
  ByteBuffer declaredGb = Fixture("declared_gb2312_utf8.html");
  // The page declares gb2312 but holds UTF-8, so it is reported as UTF-8.
  EXPECT_EQ(DetectTextEncoding(declaredGb, true, nullptr, u""), u"UTF-8");
  ByteBuffer big5 = Fixture("big5.html");
  // The declared name is returned in the page's own spelling.
  EXPECT_EQ(DetectTextEncoding(big5, true, nullptr, u""), u"big5");
  // Without the search the declaration is not read.
  EXPECT_EQ(DetectTextEncoding(big5, false, nullptr, u""), u"GBK");
  EXPECT_EQ(DetectTextEncoding(Fixture("gbk_no_bom.txt"), true, nullptr, u""), u"GBK");
  // A GBK page that declares GBK stays GBK.
  ByteBuffer gbkPage = Bytes("<meta charset=\"gbk\">");
  ByteBuffer body = Fixture("gbk_no_bom.txt");
  gbkPage.insert(gbkPage.end(), body.begin(), body.end());
  // The GBK declaration stays, because the body is not likely UTF-8.
  EXPECT_EQ(DetectTextEncoding(gbkPage, true, nullptr, u""), u"gbk");
}

TEST(EncodingDetection, FindMetaCharsetForms) {
  struct Case {
    std::u16string page, charset;
  } cases[] = {
      {u"<meta charset=\"utf-8\">", u"utf-8"},
      {u"<META CHARSET='Big5'>", u"Big5"},
      {u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">", u"gbk"},
      {u"<meta name=\"a\"><meta charset=\"x1\">", u"x1"},
      {u"<meta charset=utf-8>", u""},
      {u"<meta charset=\"utf-8\"", u""},
      {u"no tags", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TextToUtf8(c.page));
    // Only a quoted value inside a closed tag counts. Tag and attribute names match in any case,
    // and a meta tag without charset is passed over for a later one.
    EXPECT_EQ(FindMetaCharset(c.page), c.charset);
  }
}

// Detection reads tags straight from the bytes; it must find what the decoded text shows.
TEST(EncodingDetection, ByteScanAgreesWithDecodedText) {
  std::mt19937 random(7);
  // The pieces mix whole, partial and split tags with non-ASCII bytes, so the byte scan must agree
  // with decoding wherever tag characters sit next to them.
  const std::string pieces[] = {"<meta charset=\"big5\">",
                                "<META content='x; charset=koi8-r'>",
                                "<meta",
                                ">",
                                "<",
                                "charset=\"",
                                "\"",
                                "\x81",
                                "\xD6\xD0",
                                "\xFE",
                                "\x80<",
                                "abc",
                                "\xC4\xE3\xBA\xC3",
                                "\xB0>"};
  for (int round = 0; round < 400; ++round) {
    std::string page = "xy";
    int count = random() % 12;
    for (int k = 0; k < count; ++k) page += pieces[random() % std::size(pieces)];
    ByteBuffer bytes = Bytes(page);
    // The expected answer takes the decoded route: FindMetaCharset on the ANSI text, then the GBK
    // or GB2312 declaration over likely UTF-8 replaced by UTF-8. Pages without a declaration are
    // skipped, since detection would fall back to the default.
    std::u16string expected = FindMetaCharset(AnsiBytesToText(bytes));
    std::u16string upper = TextToUpperAscii(expected);
    if ((upper == u"GBK" || upper == u"GB2312") && IsLikelyUtf8(bytes)) expected = u"UTF-8";
    if (expected.empty()) continue;
    EXPECT_EQ(DetectTextEncoding(bytes, true, nullptr, u"DEFAULT"), expected);
  }
}

TEST(EncodingDetection, LikelyUtf8) {
  EXPECT_EQ(IsLikelyUtf8(ByteBuffer()), 0);
  EXPECT_EQ(IsLikelyUtf8(Bytes("all ascii text here")), 0);
  // One three-byte and one two-byte valid sequence, with nothing invalid, give 1.
  EXPECT_EQ(IsLikelyUtf8(Bytes("\xE4\xB8\xAD\xC3\xA9")), 1);
  EXPECT_EQ(IsLikelyUtf8(Bytes("\xF0\x9F\x98\x80")), 0);  // four-byte forms count as invalid
  // One valid sequence against two invalid bytes gives 0.
  EXPECT_EQ(IsLikelyUtf8(Bytes("\xE4\xB8\xAD\xFF\xFE")), 0);
  EXPECT_EQ(IsLikelyUtf8(Fixture("gbk_no_bom.txt")), 0);
}

// The plain one-pass count, to check the fast one against.
int ReferenceLikelyUtf8(const ByteBuffer& b) {
  // Bytes below 0x80 are skipped. Any other byte either starts a valid two- or three-byte
  // sequence, which is counted and jumped over, or counts as one invalid byte and moves on by one.
  size_t valid = 0, invalid = 0, i = 0;
  bool ascii = true;
  while (i < b.size()) {
    if (b[i] < 0x80) {
      ++i;
      continue;
    }
    ascii = false;
    // The bound is checked first, so a continuation byte is read only when it exists.
    if (i + 1 < b.size() && (b[i] & 0xE0) == 0xC0 && (b[i + 1] & 0xC0) == 0x80) {
      ++valid;
      i += 2;
    } else if (i + 2 < b.size() && (b[i] & 0xF0) == 0xE0 && (b[i + 1] & 0xC0) == 0x80 &&
               (b[i + 2] & 0xC0) == 0x80) {
      ++valid;
      i += 3;
    } else {
      ++invalid;
      ++i;
    }
  }
  // Pure ASCII gives 0. Otherwise valid must strictly exceed invalid, so a tie also gives 0.
  return !ascii && valid > invalid ? 1 : 0;
}

TEST(EncodingDetection, LikelyUtf8AgreesWithThePlainCount) {
  std::mt19937 random(11);
  const std::string pieces[] = {"a",    "abcdefghijk", "\xE4\xB8\xAD", "\xC3\xA9",
                                "\xFF", "\xD6\xD0",    "\x80",         "\xE4\xB8"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    // The first 100 rounds use up to 5 pieces, and the rest use up to 2999, for long buffers.
    int count = random() % (round < 100 ? 6 : 3000);
    for (int k = 0; k < count; ++k) text += pieces[random() % std::size(pieces)];
    ByteBuffer bytes = Bytes(text);
    ASSERT_EQ(IsLikelyUtf8(bytes), ReferenceLikelyUtf8(bytes)) << round;
  }
  // A long invalid start that the valid rest just outweighs.
  std::string text(9000, '\xFF');
  // 9000 invalid bytes against 9001 valid sequences: one more valid, so 1.
  for (int k = 0; k < 9001; ++k) text += "\xE4\xB8\xAD";
  EXPECT_EQ(IsLikelyUtf8(Bytes(text)), 1);
  // Dropping six bytes removes two whole sequences, which leaves 8999 valid against 9000 invalid,
  // so 0.
  text.resize(text.size() - 6);
  EXPECT_EQ(IsLikelyUtf8(Bytes(text)), 0);
}

TEST(EncodingNames, CodePagesAndMarks) {
  EXPECT_EQ(CodePageName(708), u"ASMO-708");
  EXPECT_EQ(CodePageName(1252), u"ISO-8859-1");
  EXPECT_EQ(CodePageName(65001), u"UTF-8");
  EXPECT_EQ(CodePageName(936), u"GBK");
  EXPECT_EQ(CodePageName(52936), u"HZ-GB-2312");
  // Code page 437 has no name here, so the result is empty.
  EXPECT_EQ(CodePageName(437), u"");
  // The table starts with CR LF, and each entry is a line of number, name and description
  // separated by commas and ending in CR LF.
  EXPECT_EQ(CodePageTable().substr(0, 2), u"\r\n");
  EXPECT_NE(CodePageTable().find(u"\r\n65001,utf-8,Unicode (UTF-8) \r\n"), std::u16string::npos);

  // With flag 1, the UTF names get their marks whatever the case of the name. Flag 0, or a name
  // outside UTF, gives no mark.
  EXPECT_EQ(BomBytesForEncoding(u"utf-8", 1), Bytes({0xEF, 0xBB, 0xBF}));
  EXPECT_EQ(BomBytesForEncoding(u"UTF-16LE", 1), Bytes({0xFF, 0xFE}));
  EXPECT_EQ(BomBytesForEncoding(u"UTF-16BE", 1), Bytes({0xFE, 0xFF}));
  EXPECT_TRUE(BomBytesForEncoding(u"UTF-8", 0).empty());
  EXPECT_TRUE(BomBytesForEncoding(u"GBK", 1).empty());
}

// Spells a text in UTF-16LE without a mark, the form the conversion tests feed in and compare
// against.
ByteBuffer Utf16Le(const std::u16string& text) {
  ByteBuffer out;
  for (char16_t c : text) {
    out.push_back(c & 0xFF);
    out.push_back(c >> 8);
  }
  return out;
}

TEST(EncodingConversion, NativePairs) {
  ByteBuffer withMark = Bytes("\xEF\xBB\xBF\xE4\xB8\xAD");
  ByteBuffer b = withMark;
  // The fourth argument skips that many leading input bytes, here the UTF-8 mark. With 0 the mark
  // is converted too and shows up as U+FEFF.
  ASSERT_TRUE(ConvertTextViaAdodbStream(b, u"UTF-8", u"UTF-16", 3, u""));
  EXPECT_EQ(Utf16BytesToText(b), u"中");
  b = withMark;
  ASSERT_TRUE(ConvertTextViaAdodbStream(b, u"UTF-8", u"UTF-16", 0, u""));
  EXPECT_EQ(Utf16BytesToText(b), u"\uFEFF中");
  // Two spellings of one name only drop the skipped bytes.
  b = withMark;
  ASSERT_TRUE(ConvertTextViaAdodbStream(b, u"utf-8", u"UTF-8", 3, u""));
  EXPECT_EQ(b, Bytes("\xE4\xB8\xAD"));

  b = Utf16Le(u"中文");
  // Each call rewrites b, so this chain converts every output again, from GBK to UTF-16BE and then
  // to UTF-8.
  ASSERT_TRUE(ConvertTextViaAdodbStream(b, u"UTF-16", u"GBK", 0, u""));
  EXPECT_EQ(b, Bytes("\xD6\xD0\xCE\xC4"));
  ASSERT_TRUE(ConvertTextViaAdodbStream(b, u"GBK", u"UTF-16BE", 0, u""));
  EXPECT_EQ(b, Bytes({0x4E, 0x2D, 0x65, 0x87}));
  ASSERT_TRUE(ConvertTextViaAdodbStream(b, u"UTF-16BE", u"UTF8", 0, u""));
  EXPECT_EQ(b, Bytes("\xE4\xB8\xAD\xE6\x96\x87"));

  // A zero byte ends the input of the native converters.
  b = Bytes({'a', 'b', 0, 'c'});
  ASSERT_TRUE(ConvertTextViaAdodbStream(b, u"GBK", u"UTF-16", 0, u""));
  EXPECT_EQ(Utf16BytesToText(b), u"ab");
}

TEST(EncodingConversion, NamesAreNormalisedInTheCallersText) {
  ByteBuffer b = Bytes("\xA4\xA4");  // 中 in Big5
  std::u16string source = u"ansi", target = u"UTF-16";
  // An ansi source name is replaced in the caller's own variable: by the fifth argument when one
  // is given, else by GBK. utf8 is respelled UTF-8.
  ASSERT_TRUE(ConvertTextViaAdodbStream(b, source, target, 0, u"BIG5"));
  EXPECT_EQ(source, u"BIG5");
  EXPECT_EQ(Utf16BytesToText(b), u"中");
  source = u"ANSI";
  b = Bytes("\xD6\xD0");
  ASSERT_TRUE(ConvertTextViaAdodbStream(b, source, target, 0, u""));
  EXPECT_EQ(source, u"GBK");
  source = u"utf8";
  b = Bytes("\xE4\xB8\xAD");
  ASSERT_TRUE(ConvertTextViaAdodbStream(b, source, target, 0, u""));
  EXPECT_EQ(source, u"UTF-8");
}

TEST(EncodingConversion, WindowsMeaningsOfCharsetNames) {
  struct Case {
    std::u16string name;
    ByteBuffer bytes;
    std::u16string text;
  } cases[] = {
      {u"GB2312", Bytes("\xD6\xD0\x80"), u"中€"},  // GBK's euro, which GB2312 lacks
      {u"iso-8859-1", Bytes("\x80\xE9"), u"€é"},   // CP1252, not Latin-1
      {u"ISO-8859-9", Bytes("\x80\xD0"), u"€Ğ"},   // CP1254, not Latin-5
      {u"big5", Bytes("\xA4\xA4\xA3\xE1"), u"中€"},
      {u"ks_c_5601-1987", Bytes("\xB0\xA1"), u"가"},
      {u"iso-8859-8-i", Bytes("\xE0"), u"א"},
      {u"windows-1251", Bytes("\xC0"), u"А"},
      {u"GB18030", Bytes("\x81\x30\x81\x30"), u"\u0080"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TextToUtf8(c.name));
    ByteBuffer b = c.bytes;
    // Decoding must give the Windows meaning listed with each case.
    ASSERT_TRUE(ConvertTextViaAdodbStream(b, c.name, u"UTF-16", 0, u""));
    EXPECT_EQ(Utf16BytesToText(b), c.text);
    // And back: the article writer's direction.
    ASSERT_TRUE(ConvertTextViaAdodbStream(b, u"UTF-16", c.name, 0, u""));
    EXPECT_EQ(b, c.bytes);
  }
}

TEST(EncodingConversion, UnknownNamesFailAndKeepTheBytes) {
  for (std::u16string name :
       {u"DOS-720", u"HZ-GB-2312", u"_autodetect", u"no-such-set", u"UTF-8//IGNORE", u"中文"}) {
    SCOPED_TRACE(TextToUtf8(name));
    ByteBuffer b = Bytes("\xD6\xD0 text");
    // An unknown name fails in either direction and leaves b as it was, so the caller keeps its
    // input.
    EXPECT_FALSE(ConvertTextViaAdodbStream(b, name, u"UTF-16", 0, u""));
    EXPECT_EQ(b, Bytes("\xD6\xD0 text"));
    EXPECT_FALSE(ConvertTextViaAdodbStream(b, u"UTF-16", name, 0, u""));
    EXPECT_EQ(b, Bytes("\xD6\xD0 text"));
  }
}

TEST(EncodingConversion, InvalidInputIsSubstituted) {
  ByteBuffer b = Bytes(
      "a\xFF"
      "b");
  ASSERT_TRUE(ConvertTextViaAdodbStream(b, u"GB2312", u"UTF-16", 0, u""));
  // The undecodable byte becomes U+FFFD, and its neighbours survive.
  EXPECT_EQ(Utf16BytesToText(b), u"a\uFFFDb");
  b = Utf16Le(u"a\u00E9\U0001F600");
  ASSERT_TRUE(ConvertTextViaAdodbStream(b, u"UTF-16", u"GB2312", 0, u""));
  // When encoding, a character the target lacks becomes '?', as the four-byte one does here, while
  // é has a GB2312 form.
  EXPECT_EQ(b, Bytes("a\xA8\xA6?"));
}

TEST(EncodingConversion, ByteConverters) {
  ByteBuffer b = Bytes({1, 2, 3});
  SwapUtf16ByteOrder(b);
  EXPECT_EQ(b, Bytes({2, 1, 0}));
  b = Bytes({0});
  // A lone zero byte ends the input, which leaves an empty buffer.
  AnsiBytesToUtf16Bytes(b);
  EXPECT_TRUE(b.empty());
  b = Utf16Le(u"ab");
  b.insert(b.end(), {0, 0, 'c', 0});
  // Conversion stops at the first zero code unit, so the c after it is dropped.
  Utf16BytesToUtf8Bytes(b);
  EXPECT_EQ(b, Bytes("ab"));
  // AnsiBytesToText also stops at the zero byte, so x is not decoded.
  EXPECT_EQ(AnsiBytesToText(Bytes({0xD6, 0xD0, 0, 'x'})), u"中");
}

TEST(TextFileReading, FixturesKeepTheirEncodingAndMark) {
  struct Case {
    std::string file;
    std::u16string encoding;
    bool mark;
  } cases[] = {
      {"gbk_no_bom.txt", u"GBK", false},
      {"utf8_bom.txt", u"UTF-8", true},
      {"utf16le_bom.txt", u"UTF-16", true},
      {"utf16be_bom.txt", u"UTF-16BE", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::u16string encoding;
    // mark starts opposite to the expected value, so the read must set it.
    bool mark = !c.mark, ok = false;
    std::u16string text = ReadTextFileDecoded(FixturePath(c.file), encoding, &mark, u"", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, kFixtureText);
    EXPECT_EQ(encoding, c.encoding);
    EXPECT_EQ(mark, c.mark);
    // Written back as the article writer does, the file comes out byte for byte.
    ByteBuffer back = Utf16Le(text);
    // The encoding the read reported drives the conversion back, and the mark is added only if the
    // read found one.
    ASSERT_TRUE(ConvertTextViaAdodbStream(back, u"UTF-16", encoding, 0, u""));
    ByteBuffer mark_bytes = BomBytesForEncoding(encoding, mark);
    back.insert(back.begin(), mark_bytes.begin(), mark_bytes.end());
    EXPECT_EQ(back, Fixture(c.file));
  }
}

TEST(TextFileReading, GivenEncodingsDefaultsAndFailures) {
  std::u16string encoding = u"utf-8";
  bool mark = false, ok = false;
  EXPECT_EQ(ReadTextFileDecoded(FixturePath("utf8_bom.txt"), encoding, &mark, u"", &ok),
            kFixtureText);
  EXPECT_TRUE(mark);
  // A given encoding is used as it stands, not replaced by detection, and the mark is still
  // reported.
  EXPECT_EQ(encoding, u"utf-8");

  // "系统默认" means no default: plain ASCII falls to the system code page.
  TempDir dir;
  dir.write("ascii.txt", "abc");
  std::u16string path = dir.text() + u"/ascii.txt";
  encoding.clear();
  EXPECT_EQ(ReadTextFileDecoded(path, encoding, &mark, u"系统默认", &ok), u"abc");
  EXPECT_EQ(encoding, u"GBK");
  EXPECT_FALSE(mark);
  encoding.clear();
  // Any other default is used for plain ASCII and reported exactly as given.
  ReadTextFileDecoded(path, encoding, &mark, u"windows-1251", &ok);
  EXPECT_EQ(encoding, u"windows-1251");

  // A missing file and an encoding without converter are failures, not empty texts.
  encoding.clear();
  EXPECT_EQ(ReadTextFileDecoded(dir.text() + u"/missing.txt", encoding, &mark, u"", &ok), u"");
  EXPECT_FALSE(ok);
  encoding = u"DOS-720";
  ReadTextFileDecoded(path, encoding, &mark, u"", &ok);
  // An encoding the converter does not know fails the read even though the file exists.
  EXPECT_FALSE(ok);
  // Only regular files are read: a pipe or a folder is no text file.
  for (std::u16string odd : {U(dir.fifo("pipe").string()), dir.text()}) {
    SCOPED_TRACE(TextToUtf8(odd));
    encoding.clear();
    // ok starts true, so the call must clear it.
    ok = true;
    EXPECT_EQ(ReadTextFileDecoded(odd, encoding, &mark, u"", &ok), u"");
    EXPECT_FALSE(ok);
  }
  dir.write("empty.txt", "");
  encoding.clear();
  EXPECT_EQ(ReadTextFileDecoded(dir.text() + u"/empty.txt", encoding, &mark, u"", &ok), u"");
  // An empty file is a successful read, with no mark.
  EXPECT_TRUE(ok);
  EXPECT_FALSE(mark);

  // The buffer form keeps a copy of the raw bytes.
  ByteBuffer buffer, raw;
  encoding.clear();
  ASSERT_TRUE(
      DecodeTextByEncoding(buffer, FixturePath("big5.html"), encoding, &mark, &raw, u"big5"));
  EXPECT_EQ(raw, Fixture("big5.html"));
  EXPECT_NE(Utf16BytesToText(buffer).find(u"這是繁體中文頁面。"), std::u16string::npos);
}

}  // namespace
