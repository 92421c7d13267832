/*
 * Checks the address and text helpers against tables of inputs and expected results: image file
 * names taken from addresses, save paths built under a folder, scheme fix-ups, percent encoding,
 * hex digits and entity decoding. Each table test loops over a local Case array and wraps its
 * checks in SCOPED_TRACE, so a failure names its input. The save-path tests append to a folder
 * string in place and compare only what follows it. The hostile-address test walks that result one
 * path segment at a time.
 */
#include "web/url_helpers.h"

#include <gtest/gtest.h>

#include "foundation/digests.h"

namespace {

// The cases show two settings of the middle arguments. (0,1) keeps the whole name and folds a
// query in after "@", with "/" turned to "-". (1,0) gives only the extension. An address without
// an image extension falls back to the default "jpg".
TEST(ImageFileNames, ExtensionsNamesAndQueries) {
  struct Case {
    std::u16string url;
    std::u16string keepName, extensionOnly;
  } cases[] = {
      {u"http://h/p/photo.JPG?w=1/2", u"photo@w=1-2.JPG", u"JPG"},
      {u"http://h/p/img.php?id=3", u"img@id=3.jpg", u"jpg"},
      {u"http://h/a.png!thumb", u"a.png", u"png"},
      {u"http://h/a.webp@2x", u"a.webp", u"webp"},
      {u"http://h/show=gif", u"show=gif.gif", u"gif"},
      {u"http://h/a.b/c?", u"c.jpg", u"jpg"},
      {u"C:\\pics\\x.tiff", u"C:\\pics\\x.tiff", u"tiff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TextToUtf8(c.url));
    EXPECT_EQ(ImageFileNameFromUrl(c.url, 0, 1, u"jpg"), c.keepName);
    EXPECT_EQ(ImageFileNameFromUrl(c.url, 1, 0, u"jpg"), c.extensionOnly);
  }
  // With an empty default, an address without a known image extension yields an empty result.
  EXPECT_EQ(ImageFileNameFromUrl(u"http://h/x.php", 1, 0, u""), u"");
  // With (0,0) the name is random. The bounds of 9 and 14 characters, less the ".png" ending,
  // leave 5 to 10 characters before the dot.
  std::u16string random = ImageFileNameFromUrl(u"http://h/x.png", 0, 0, u"jpg");
  ASSERT_GE(random.size(), 9u);
  EXPECT_LE(random.size(), 14u);
  EXPECT_EQ(random.substr(random.size() - 4), u".png");
}

// The cases show what each mode does. Mode 0 keeps the source's own name. Mode 1 rebuilds its path
// under the folder. Mode 2 writes the prefix plus a nonzero sequence number. Mode 3 names the file
// by a checksum of the bytes. Modes outside 0..3 append nothing. Characters a file name cannot
// hold become full-width forms, as ":" to "：". A drive letter becomes a folder, as "D:" to "D盘".
TEST(SavePaths, NamingModes) {
  const ByteBuffer bytes{'a', 'b', 'c'};
  struct Case {
    int mode;
    std::u16string source, prefix;
    int sequence, local;
    std::u16string expected;  // after "/save/"
  } cases[] = {
      {0, u"https://h/a/b/c.jpg?x=1", u"", 0, 0, u"c@x=1.jpg"},
      {0, u"/home/u/pics/a:b.png", u"", 0, 1, u"a：b.png"},
      {1, u"https://h/a/b/c.jpg", u"", 0, 0, u"h/a/b/c.jpg"},
      {1, u"https://h", u"", 0, 0, u"h.jpg"},
      {1, u"HTTP://h/a.png", u"", 0, 0, u"HTTP：/h/a.png"},
      {1, u"http://h:8080/a\\b.gif", u"", 0, 0, u"h：8080/a/a＼b.gif"},
      {1, u"D:\\pics\\a.jpg", u"", 0, 1, u"D盘/pics/a.jpg"},
      {1, u"/home/u/../a.jpg", u"", 0, 1, u"home/u/a.jpg"},
      {1, u"/data/what?*<x>.jpg", u"", 0, 1, u"data/what?*<x>.jpg"},  // an existing file's name
      {2, u"http://h/x.png", u"T", 3, 0, u"T3.png"},
      {2, u"http://h/x.png", u"T", 0, 0, u"T.png"},
      {2, u"http://h/x.php", u"a/b", 0, 0, u"a／b.jpg"},
      {2, u"/pics/x.bmp", u"T", 2, 1, u"T2.bmp"},
      {3, u"http://h/x.webp", u"", 0, 0, u"352441C2.webp"},  // the CRC-32 of "abc"
      {-1, u"http://h/x.png", u"", 0, 0, u""},
      {7, u"http://h/x.png", u"", 0, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "mode " << c.mode << " \"" << TextToUtf8(c.source) << "\" prefix \""
                 << TextToUtf8(c.prefix) << "\" " << c.sequence);
    std::u16string folder = u"/save";
    // The name and a "/" before it are appended to folder in place. "jpg" is used only when the
    // source has no extension of its own, as in "h.jpg" and "a／b.jpg".
    AppendSaveFileName(folder, bytes, c.mode, c.source, c.prefix, c.sequence, u"jpg", c.local);
    EXPECT_EQ(folder, u"/save/" + c.expected);
  }
}

// A source whose name is only dots or separators still gets a file name: the automatic one.
TEST(SavePaths, NamesOfDotsAndSeparatorsFallBackToTheAutomaticName) {
  // Fixed bytes keep the automatic name at 352441C2. With an empty default extension, that name
  // gets no dot at all.
  const ByteBuffer bytes{'a', 'b', 'c'};
  struct Case {
    const char* name;
    int mode;
    std::u16string source, defaultExtension;
    std::u16string expected;  // after "/save/"
  } cases[] = {
      {"own name, dot-dot-slash", 0, u"../", u"jpg", u"352441C2.jpg"},
      {"own name, dots and slashes", 0, u"....//", u"png", u"352441C2.png"},
      {"own name, address path", 0, u"http://h/../", u"", u"352441C2"},
      {"path, dot-dot", 1, u"..", u"jpg", u"352441C2.jpg"},
      {"path, dot-dot-slash", 1, u"../", u"jpg", u"352441C2.jpg"},
      {"path, dots and slashes", 1, u"....//", u"gif", u"352441C2.gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string folder = u"/save";
    AppendSaveFileName(folder, bytes, c.mode, c.source, u"", 0, c.defaultExtension, 1);
    EXPECT_EQ(folder, u"/save/" + c.expected);
  }
}

// Whatever an address holds, the path built from it stays inside the chosen folder.
TEST(SavePaths, AddressesNeverLeaveTheFolder) {
  // The length-taking constructors keep each "\0" inside the string. Built from the literal alone,
  // the string would end at the first zero.
  const std::u16string hostile[] = {
      u"http://h/../../../etc/passwd",
      u"http://h/a/./../../b.png?q=/../../../../x",
      u"http://h/..%2F/..//..\\..\\win.ini",
      u"http://../..",
      u"//../../x.jpg",
      u"../../..",
      u"http://h/a.jpg?/../../../../root/.ssh/authorized_keys",
      std::u16string(u"http://h/..\0", 12),
      std::u16string(u"http://h/..\0/..\0/x.jpg", 22),
      u"http://h/.. /. ./.. ",
      u"C:/pics/.. /a\x01.jpg",
  };
  // Every address is tried in all four modes and both local settings. The prefix is "..", so mode
  // 2 also meets a traversal name.
  for (const std::u16string& address : hostile) {
    for (int mode = 0; mode <= 3; ++mode) {
      for (int local = 0; local <= 1; ++local) {
        SCOPED_TRACE(testing::Message() << "\"" << TextToUtf8(address) << "\" mode " << mode
                                        << (local ? ", local" : ""));
        std::u16string folder = u"/save/";
        AppendSaveFileName(folder, ByteBuffer{1}, mode, address, u"..", 0, u"jpg", local);
        ASSERT_EQ(folder.substr(0, 6), u"/save/");
        std::u16string rest = folder.substr(6);
        size_t start = 0;
        // The "<=" also checks the segment after the last slash, which is empty when the path ends
        // in "/". After that segment, start becomes size plus one and the loop ends.
        while (start <= rest.size()) {
          size_t slash = rest.find(u'/', start);
          if (slash == std::u16string::npos) slash = rest.size();
          std::u16string name = rest.substr(start, slash - start);
          // Nothing the file system could read as "." or "..": no zero to cut the name short
          // and no name of dots and blanks only (trimmed to dots by some systems).
          if (!name.empty()) {
            EXPECT_NE(name.find_first_not_of(u". "), std::u16string::npos) << TextToUtf8(folder);
          }
          // Any character below 0x20 fails here, zero and U+0001 included.
          for (char16_t c : name) EXPECT_GE(c, 0x20) << TextToUtf8(folder);
          if (slash < rest.size()) {
            // An empty segment before a slash would mean "//" inside the path. Only the final
            // segment may be empty.
            EXPECT_FALSE(name.empty()) << TextToUtf8(folder);
          }
          start = slash + 1;
        }
      }
    }
  }
}

TEST(AddressSchemes, ProtocolRelativeAndMissingSchemes) {
  struct Case {
    std::u16string in, fixed, ensured;
  } cases[] = {
      {u"//h/x", u"https://h/x", u"https://h/x"},
      {u"HTTPS://h", u"HTTPS://h", u"HTTPS://h"},
      {u"ftp://h", u"ftp://h", u"http://ftp://h"},
      {u"httpbin.org", u"httpbin.org", u"httpbin.org"},
      {u"h/x", u"h/x", u"http://h/x"},
      {u"", u"", u"http://"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + TextToUtf8(c.in) + "\"");
    EXPECT_EQ(FixProtocolRelativeUrl(c.in), c.fixed);
    std::u16string address = c.in;
    EXPECT_EQ(EnsureHttpScheme(address), c.ensured);
    EXPECT_EQ(address, c.fixed);
  }
}

TEST(PercentEncoding, QueryValues) {
  // Blanks and the query's special characters "&", "=", "?", "+" and "%" are escaped. "/", ":" and
  // "@" stay as they are.
  EXPECT_EQ(UrlPercentEncodeCopy(u"a b&c=d?e+f%g"), u"a%20b%26c%3Dd%3Fe%2Bf%25g");
  // Text outside ASCII is escaped by its UTF-8 bytes: one character gives three escapes here.
  EXPECT_EQ(UrlPercentEncodeCopy(u"中"), u"%E4%B8%AD");
  EXPECT_EQ(UrlPercentEncodeCopy(u"/:@\r\n#x"), u"/:@%0D%0A%23x");
  std::u16string text = u"a#b";
  UrlPercentEncode(text);
  EXPECT_EQ(text, u"a%23b");

  // HexDigits writes upper-case hex with at least two digits, so 5 becomes "05". 300 = 0x12C keeps
  // all three digits, and a negative value gives an empty string.
  EXPECT_EQ(HexDigits(5), u"05");
  EXPECT_EQ(HexDigits(171), u"AB");
  EXPECT_EQ(HexDigits(300), u"12C");
  EXPECT_EQ(HexDigits(0), u"00");
  EXPECT_EQ(HexDigits(-1), u"");
}

// Only names in the table decode, so "&Auml;" stays. A decimal reference needs no ";", as in
// "&#65" to "A", but a hex one does. Zero, values above 0x10FFFF and surrogates become U+FFFD.
TEST(EntityDecoding, CharacterReferences) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"&amp;&lt;&gt;&quot;", u"&<>\""},
      {u"a&nbsp;b&emsp;c", u"a b\u3000c"},
      {u"&Auml;&unknown;", u"&Auml;&unknown;"},
      {u"&amp", u"&"},
      {u"&Auml", u"&Auml;"},
      {u"&#20013;&#x4E2D;", u"中中"},
      {u"x&#65", u"xA"},
      {u"&#6x5;", u"&#6x5;"},
      {u"&#;&;&", u"&#;&;&"},
      {u"&#x4E2D", u"&#x4E2D"},
      {u"&#xZZZZ;", u"&#xZZZZ;"},
      {u"&#0;&#x0000;", u"\uFFFD\uFFFD"},
      {u"&#128512;", u"\U0001F600"},
      {u"&#1114112;&#99999999999999;", u"\uFFFD\uFFFD"},
      {u"a &b c", u"a &b c"},
      // The whole hex number counts: no stray digits or ";" left behind, no lone surrogate.
      {u"&#x1F600;&#x41;&#x000041;", u"\U0001F600AA"},
      {u"&#x4E2D5;", u"\U0004E2D5"},
      {u"&#x110000;&#xFFFFFFFFFFFF;", u"\uFFFD\uFFFD"},
      {u"&#xD800;&#xdfff;&#55296;", u"\uFFFD\uFFFD\uFFFD"},
      {u"&#x0041Z", u"&#x0041Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TextToUtf8(c.in));
    std::u16string text = c.in;
    // Mode 1 decodes named and numeric references, while mode 2 decodes numeric ones only. Mode 0
    // decodes script escapes instead.
    DecodeHtmlEntities(text, 1);
    EXPECT_EQ(text, c.out);
  }
  std::u16string numericOnly = u"&amp;&#65;";
  DecodeHtmlEntities(numericOnly, 2);
  EXPECT_EQ(numericOnly, u"&amp;A");
  std::u16string untouched = u"\\u4e2d";
  DecodeHtmlEntities(untouched, 1);
  EXPECT_EQ(untouched, u"\\u4e2d");
}

TEST(EntityDecoding, ScriptEscapes) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"\\u4e2d%u4E2D", u"中中"}, {u"a\\nb", u"a\r\nb"},           {u"a\\r\\nb", u"a\r\nb"},
      {u"a\\rb", u"a\rb"},         {u"\\t\\/\\\\\\\"", u"\t/\\\""}, {u"%41%", u"%41%"},
      {u"\\u4e2", u"\\u4e2"},      {u"\\uZZZZ", u"\\uZZZZ"},        {u"end\\", u"end\\"},
      {u"&amp;", u"&amp;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TextToUtf8(c.in));
    std::u16string text = c.in;
    DecodeHtmlEntities(text, 0);
    EXPECT_EQ(text, c.out);
  }
}

TEST(EntityDecoding, TableRows) {
  const std::u16string& table = HtmlEntityTable();
  EXPECT_EQ(table.substr(0, 15), u"&emsp; &#12288;");
  // Counting starts at 1 because the rows are separated, not ended, by CR LF. 101 breaks therefore
  // mean 102 rows.
  size_t lines = 1;
  for (size_t at = table.find(u"\r\n"); at != std::u16string::npos;
       at = table.find(u"\r\n", at + 2))
    ++lines;
  EXPECT_EQ(lines, 102u);
  EXPECT_NE(table.find(u"\r\n&rdquo; &#8221;"), std::u16string::npos);
  // The "&rdquo;" row is the last one, with no break after it.
  EXPECT_EQ(table.substr(table.size() - 17), u"\r\n&rdquo; &#8221;");
  EXPECT_EQ(table.find(u"&Auml;"), std::u16string::npos);
}

}  // namespace
