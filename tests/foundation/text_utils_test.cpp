/*
 * Tests the text helpers: TextBetweenMarkers cuts one piece per call and moves a PositionHolder
 * past the right marker, or sets it to -2 on failure, and TextsBetweenMarkers collects every piece
 * of a text the same way. The rest check small in-place edits, replacement, line-break
 * normalisation, percent decoding, encoding, hashing, random text, content-type lookup and
 * splitting. The last test needs a Qt application so that posted events can count how often the
 * marker walk dispatches them.
 */
#include "foundation/text_utils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <functional>
#include <set>
#include <thread>

#include "platform/core/runtime.h"
#include "support/qt_app.h"

namespace {

// Pairs the holder as the call left it with the piece it returned.
struct Cut {
  PositionHolder holder;
  std::u16string piece;
};

Cut CutOnce(std::u16string_view text, std::u16string_view left, std::u16string_view right,
            PositionHolder start, bool reverse = false, bool icase = true) {
  // The holder starts at the case's own start, so each case is independent and its final holder
  // can be checked.
  Cut cut{start, {}};
  cut.piece = TextBetweenMarkers(text, left, right, cut.holder, reverse, icase);
  return cut;
}

TEST(TextBetweenMarkers, WalksPiecesWithOneHolder) {
  const std::u16string text = u"<a>1</a><A>2</a>";
  PositionHolder holder = 0;
  std::vector<int32_t> lefts;
  // "<a>1</a>" is 8 units long, so the holder moves to 8; the second call matches "<A>"
  // case-insensitively and ends at 16; the third finds nothing and sets -2.
  EXPECT_EQ(TextBetweenMarkers(text, u"<a>", u"</a>", holder, false, true, &lefts), u"1");
  EXPECT_EQ(holder, 8);
  EXPECT_EQ(TextBetweenMarkers(text, u"<a>", u"</a>", holder, false, true, &lefts), u"2");
  EXPECT_EQ(holder, 16);
  EXPECT_EQ(TextBetweenMarkers(text, u"<a>", u"</a>", holder, false, true, &lefts), u"");
  EXPECT_EQ(holder, -2);
  EXPECT_EQ(lefts, (std::vector<int32_t>{0, 8}));  // a failure leaves the collector alone
}

TEST(TextBetweenMarkers, ForwardAndReverseCases) {
  struct Case {
    const char* name;
    std::u16string text, left, right;
    PositionHolder start;
    bool reverse, icase;
    std::u16string piece;
    PositionHolder holder;
  };
  // Traces: with an empty left marker the cut starts at 0 whatever the holder, so "ab|cd|" from 4
  // gives "ab" and holder 3, just past the first "|". In reverse, ":)" is found first and then the
  // nearest "(" before it: "Local Disk (C:)" gives "C" and holder 15, the text's length. A left
  // marker before the holder, one overlapping the right marker, or a right marker at 0 all give
  // -2. The emoji counts as two units, so its holder is 3 + 2 + 4 = 9.
  const Case cases[] = {
      {"empty left ignores holder", u"ab|cd|", u"", u"|", 4, false, true, u"ab", 3},
      {"empty right runs to end", u"x=abc", u"=", u"", 0, false, true, u"abc", 5},
      {"both empty", u"abc", u"", u"", 0, false, true, u"abc", 3},
      {"adjacent markers", u"[]", u"[", u"]", 0, false, true, u"", 2},
      {"icase off misses", u"<B>x</B>", u"<b>", u"</b>", 0, false, false, u"", -2},
      {"icase on folds", u"<B>x</B>", u"<b>", u"</b>", 0, false, true, u"x", 8},
      {"no right marker", u"<b>x", u"<b>", u"</b>", 0, false, true, u"", -2},
      {"start past end", u"<b>x</b>", u"<b>", u"</b>", 20, false, true, u"", -2},
      {"negative start", u"<b>x</b>", u"<b>", u"</b>", -2, false, true, u"", -2},
      {"reverse drive letter", u"Local Disk (C:)", u"(", u":)", 0, true, true, u"C", 15},
      {"reverse empty piece", u"(:)", u"(", u":)", 0, true, true, u"", 3},
      {"reverse right at 0", u":)(", u"(", u":)", 0, true, true, u"", -2},
      {"reverse left before holder", u"(a b:)", u"(", u":)", 1, true, true, u"", -2},
      {"reverse nearest left", u"(a(b:)", u"(", u":)", 0, true, true, u"b", 6},
      {"reverse left overlapping right", u"ab:)", u"b:", u":)", 0, true, true, u"", -2},
      {"reverse empty left", u"ab:)", u"", u":)", 0, true, true, u"ab", 4},
      {"reverse empty left after start", u"ab:)", u"", u":)", 1, true, true, u"", -2},
      {"surrogates kept whole", u"<i>\U0001F600</i>", u"<i>", u"</i>", 0, false, true,
       u"\U0001F600", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Cut cut = CutOnce(c.text, c.left, c.right, c.start, c.reverse, c.icase);
    EXPECT_EQ(cut.piece, c.piece);
    EXPECT_EQ(cut.holder, c.holder);
  }
}

TEST(TextsBetweenMarkers, ListsNonEmptyTokensWithMarkers) {
  std::vector<std::u16string> out{u"stale"};
  std::vector<int32_t> positions{99};
  // Passing true keeps the markers on each token; out and positions are cleared first, so "stale"
  // and 99 are gone.
  TextsBetweenMarkers(out, u"a[x][]b[y]", u"[", u"]", nullptr, &positions, true);
  EXPECT_EQ(out, (std::vector<std::u16string>{u"[x]", u"[y]"}));
  // The empty "[]" token adds no entry to out but its left marker's index 4 is still listed.
  EXPECT_EQ(positions, (std::vector<int32_t>{1, 4, 7}));  // the empty token's position too

  TextsBetweenMarkers(out, u"a[x][]b[y]", u"[", u"]");
  EXPECT_EQ(out, (std::vector<std::u16string>{u"x", u"y"}));
}

TEST(TextsBetweenMarkers, HolderStartAndNegativeHolder) {
  std::vector<std::u16string> out;
  // Starting at 3 skips "[a]"; the walk ends with the holder at -2, and a later call given -2
  // yields an empty list.
  PositionHolder holder = 3;
  TextsBetweenMarkers(out, u"[a][b][c]", u"[", u"]", &holder);
  EXPECT_EQ(out, (std::vector<std::u16string>{u"b", u"c"}));
  EXPECT_EQ(holder, -2);
  TextsBetweenMarkers(out, u"[a]", u"[", u"]", &holder);  // still -2: nothing to do
  EXPECT_TRUE(out.empty());
}

TEST(TextsBetweenMarkers, EmptyLeftMarkerEnds) {
  // The same piece would come back for ever; the walk stops once the position stands still.
  std::vector<std::u16string> out;
  std::vector<int32_t> positions;
  // An empty left marker always cuts from index 0, so the second cut would repeat "ab"; only one
  // piece and position 0 come back.
  TextsBetweenMarkers(out, u"ab|cd|", u"", u"|", nullptr, &positions);
  EXPECT_EQ(out, (std::vector<std::u16string>{u"ab"}));
  EXPECT_EQ(positions, (std::vector<int32_t>{0}));
  TextsBetweenMarkers(out, u"abc", u"", u"");
  EXPECT_EQ(out, (std::vector<std::u16string>{u"abc"}));
  // Empty text with empty markers yields no piece at all, unlike "abc" just above.
  TextsBetweenMarkers(out, u"", u"", u"");
  EXPECT_TRUE(out.empty());
}

TEST(FindArrowMarker, Cases) {
  // The index of the first "-" directly followed by ">": in "a-b->c" that is 3; a lone "-" or ">"
  // gives -1.
  EXPECT_EQ(FindArrowMarker(u"a-b->c"), 3);
  EXPECT_EQ(FindArrowMarker(u"->"), 0);
  EXPECT_EQ(FindArrowMarker(u"a-b-"), -1);
  EXPECT_EQ(FindArrowMarker(u"a>b"), -1);
  EXPECT_EQ(FindArrowMarker(u""), -1);
}

TEST(ByteBufferMidChecked, Cases) {
  const ByteBuffer abc{'a', 'b', 'c'};
  EXPECT_TRUE(ByteBufferMidChecked({}, 0, 1).empty());
  // The length is clipped to the end of the buffer: from 1, at most two bytes remain.
  EXPECT_EQ(ByteBufferMidChecked(abc, 1, 10), (ByteBuffer{'b', 'c'}));
  EXPECT_EQ(ByteBufferMidChecked(abc, 0, 2), (ByteBuffer{'a', 'b'}));
  EXPECT_TRUE(ByteBufferMidChecked(abc, 3, 1).empty());
  // A negative start or a length of zero or less gives an empty buffer rather than an error.
  EXPECT_TRUE(ByteBufferMidChecked(abc, -1, 1).empty());
  EXPECT_TRUE(ByteBufferMidChecked(abc, 1, -1).empty());
  EXPECT_TRUE(ByteBufferMidChecked(abc, 1, 0).empty());
  // 2 + 0x7FFFFFFF exceeds the 32-bit range, yet the result is still clipped to the one remaining
  // byte.
  EXPECT_EQ(ByteBufferMidChecked(abc, 2, 0x7FFFFFFF), (ByteBuffer{'c'}));  // no overflow
}

TEST(SmallEdits, TrimFirstCharAndRecordSeparator) {
  // Ideographic space, no-break space, tab and CR are trimmed from both ends; spaces between words
  // stay.
  std::u16string text = u"\u3000\u00A0\tx\r";
  TrimSpacesInPlace(text);
  EXPECT_EQ(text, u"x");
  text = u" \u3000\u00A0 ";
  TrimSpacesInPlace(text);
  EXPECT_EQ(text, u"");
  text = u"a b";
  TrimSpacesInPlace(text);
  EXPECT_EQ(text, u"a b");

  EXPECT_EQ(FirstCharOrSpace(u"xy"), u'x');
  EXPECT_EQ(FirstCharOrSpace(u""), u' ');
  EXPECT_EQ(RecordSeparatorText(), std::u16string(1, char16_t(0x1E)));
}

TEST(SmallEdits, RemovePrefixInPlace) {
  struct Case {
    std::u16string text;
    int n;
    std::u16string prefix, expected;
  };
  // A non-empty prefix is required before n units are removed ("dir" stays); an empty prefix
  // removes n units outright, clamped to the length ("a" with n 2 becomes ""); a prefix longer
  // than the text leaves it alone.
  const Case cases[] = {
      {u"\\dir", 1, u"\\", u"dir"}, {u"dir", 1, u"\\", u"dir"},   {u"xdir", 1, u"", u"dir"},
      {u"a", 2, u"", u""},          {u"[tok]", 1, u"[", u"tok]"}, {u"ab", 2, u"abc", u"ab"},
      {u"abc", 0, u"", u"abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << TextToUtf8(c.text) << "\" n=" << c.n << " prefix \""
                                    << TextToUtf8(c.prefix) << "\"");
    std::u16string text = c.text;
    RemovePrefixInPlace(text, c.n, c.prefix);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(SmallEdits, DropTrailingAndLeadingChar) {
  struct Case {
    std::u16string text, c;
    int dropped;
    std::u16string trailing, leading;
  };
  // The returned count is 1 only when a unit was dropped; an empty c drops the last or first unit
  // whatever it is, and a two-unit c such as "bb" never matches.
  const Case cases[] = {
      {u"tok]", u"]", 1, u"tok", u"tok]"},
      {u"[tok", u"[", 0, u"[tok", u"tok"},
      {u"abc", u"", 1, u"ab", u"bc"},
      {u"", u"", 0, u"", u""},
      {u"", u"x", 0, u"", u""},
      {u"ab", u"bb", 0, u"ab", u"ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "\"" << TextToUtf8(c.text) << "\" drop \"" << TextToUtf8(c.c) << "\"");
    std::u16string text = c.text;
    EXPECT_EQ(DropTrailingCharInPlace(text, c.c), c.dropped);
    EXPECT_EQ(text, c.trailing);
    EXPECT_EQ(DropLeadingChar(c.text, c.c), c.leading);
  }
}

TEST(ReplaceInCopy, Cases) {
  struct Case {
    std::u16string text, find, replacement;
    int start, count;
    std::u16string expected;
  };
  // count limits the replacements, with -1 meaning no limit and 0 meaning none; the search begins
  // at start.
  const Case cases[] = {
      {u"aaa", u"a", u"aa", 0, -1, u"aaaaaa"},  // inserted text is not rescanned
      {u"aaa", u"a", u"aa", 1, 1, u"aaaa"},     // first occurrence at or after 1
      {u"aaa", u"aa", u"b", 0, -1, u"ba"},      // non-overlapping
      {u"abcabc", u"b", u"", 0, -1, u"acac"},   // deletion
      {u"abc", u"b", u"x", 0, 0, u"abc"},       // count 0
      {u"abc", u"", u"x", 0, -1, u"abc"},       // empty find
      {u"abc", u"c", u"x", 3, -1, u"abc"},      // start at the end
      {u"abc", u"a", u"x", -5, -1, u"xbc"},     // negative start = 0
      {u"ab", u"abc", u"x", 0, -1, u"ab"},      // text shorter than find
      {u"aBc", u"b", u"x", 0, -1, u"aBc"},      // exact comparison
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "\"" << TextToUtf8(c.text) << "\" find \"" << TextToUtf8(c.find) << "\" from "
                 << c.start << " count " << c.count);
    EXPECT_EQ(ReplaceInCopy(c.text, c.find, c.replacement, c.start, c.count), c.expected);
  }
}

TEST(NormalizeLineBreaks, Cases) {
  struct Case {
    const char* name;
    std::u16string text, replacement, expected;
  };
  // Each CR, LF and CRLF becomes one copy of the replacement; "\n\r" is two breaks because LF
  // comes first, and "\r\r\n" is a lone CR followed by a pair.
  const Case cases[] = {
      {"every kind", u"a\rb\nc\r\nd", u"\r\n", u"a\r\nb\r\nc\r\nd"},
      {"cr at the end", u"end\r", u"\r\n", u"end\r\n"},
      {"lf then cr", u"\n\r", u"\r\n", u"\r\n\r\n"},  // two lone breaks, not a pair
      {"cr before crlf", u"\r\r\n", u"\n", u"\n\r\n"},
      {"removed", u"a\nb", u"", u"ab"},
      {"no break", u"plain", u"\r\n", u"plain"},
      {"empty", u"", u"\r\n", u""},
      {"lf to cr", u"\n", u"\r", u"\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string text = c.text;
    NormalizeLineBreaks(text, c.replacement);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(UrlPercentDecode, Cases) {
  struct Case {
    std::u16string text, expected;
  };
  // Escapes are gathered as UTF-8 bytes, so "%E4%B8%AD" becomes one character and lowercase hex
  // works too; "+" stays, malformed escapes are kept literally, and "%00" ends the text.
  const Case cases[] = {
      {u"a%41%E4%B8%AD+b", u"aA中+b"},
      {u"%zz", u"%zz"},
      {u"x%4", u"x%4"},
      {u"%", u"%"},
      {u"a%00b", u"a"},
      {u"中%20文", u"中 文"},
      {u"%e4%b8%ad", u"中"},
      {u"\U0001F600%21", u"\U0001F600!"},
      {u"%FF", u"\uFFFD"},  // invalid UTF-8 as the converter renders it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TextToUtf8(c.text));
    std::u16string text = c.text;
    UrlPercentDecode(text);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(EncodeTextUtf8OrAnsi, Utf8AndGbk) {
  // With true the text is UTF-8 (three bytes for 中); with false it is GBK (two bytes).
  EXPECT_EQ(EncodeTextUtf8OrAnsi(u"中a", true), (ByteBuffer{0xE4, 0xB8, 0xAD, 'a'}));
  EXPECT_EQ(EncodeTextUtf8OrAnsi(u"中a", false), (ByteBuffer{0xD6, 0xD0, 'a'}));
  EXPECT_TRUE(EncodeTextUtf8OrAnsi(u"", true).empty());
}

TEST(BytesHash64, KnownValues) {
  EXPECT_EQ(BytesHash64({}), 0u);
  EXPECT_EQ(BytesHash64({'a', 'b', 'c'}), 302159u);
  // One full little-endian word plus a tail byte: h32 = ((5 * 5 + 0x64636261) * 5 + 'e').
  const ByteBuffer abcde{'a', 'b', 'c', 'd', 'e'};
  uint64_t h = 0;
  // The polynomial part: each byte times its 1-based position, accumulated with multiplier 31.
  for (int p = 1; p <= 5; ++p) h = h * 31 + uint64_t(p) * abcde[p - 1];
  // The word part starts from the length 5, takes the first four bytes as one little-endian word
  // and then the tail byte, and keeps 31 bits; the hash adds the length times the polynomial part.
  const uint32_t h32 = ((5u * 5u + 0x64636261u) * 5u + 'e') & 0x7FFFFFFFu;
  EXPECT_EQ(BytesHash64(abcde), h32 + 5 * h);
  // Byte order changes the hash, so swapped bytes differ.
  EXPECT_NE(BytesHash64({'a', 'b'}), BytesHash64({'b', 'a'}));
}

TEST(MakeRandomText, LengthAndKinds) {
  // With no kind of character allowed, or with zero or negative lengths, the result is empty.
  EXPECT_EQ(MakeRandomText(5, 10, false, false, false), u"");
  EXPECT_EQ(MakeRandomText(0, 0, true, true, true), u"");
  EXPECT_EQ(MakeRandomText(-3, -1, true, true, true), u"");
  std::set<size_t> lengths;
  for (int i = 0; i < 200; ++i) {
    // The flags are digits, lowercase and uppercase in that order; with the bounds swapped the
    // length still falls between 5 and 10.
    const std::u16string text = MakeRandomText(10, 5, true, false, true);  // bounds swapped
    ASSERT_GE(text.size(), 5u);
    ASSERT_LE(text.size(), 10u);
    lengths.insert(text.size());
    for (char16_t c : text) ASSERT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'));
  }
  // 200 draws are expected to reach all six lengths from 5 to 10.
  EXPECT_EQ(lengths.size(), 6u);
  const std::u16string lower = MakeRandomText(50, 50, false, true, false);
  for (char16_t c : lower) EXPECT_TRUE(c >= u'a' && c <= u'z');
}

TEST(MakeRandomText, ThreadsSeededApartDrawApart) {
  std::u16string a, b;
  std::thread one([&] {
    // Each thread seeds its own generator, so the two texts are drawn from different seeds and
    // must differ.
    SeedRand15(1234);
    a = MakeRandomText(20, 20, true, true, true);
  });
  std::thread two([&] {
    SeedRand15(98765);
    b = MakeRandomText(20, 20, true, true, true);
  });
  one.join();
  two.join();
  EXPECT_NE(a, b);
}

TEST(ExtensionForContentType, Cases) {
  struct Case {
    std::u16string contentType, fallback, expected;
  };
  // Parameters after ";" are ignored and the type is matched case-insensitively; empty or unlisted
  // types such as image/webp return the fallback unchanged.
  const Case cases[] = {
      {u"image/jpeg; charset=binary", u"bin", u"jpg"},
      {u"IMAGE/PNG", u"jpg", u"png"},
      {u"audio/mpeg", u"jpg", u"mp3"},
      {u"application/octet-stream", u"jpg", u"exe"},
      {u"application/x-msdownload", u"jpg", u"exe"},
      {u"", u"未知扩展名", u"未知扩展名"},
      {u"image/webp", u"jpg", u"jpg"},
      {u"application/vnd.ms-excel", u"jpg", u"xls"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + TextToUtf8(c.contentType) + "\"");
    EXPECT_EQ(ExtensionForContentType(c.contentType, c.fallback), c.expected);
  }
  // The table holds 36 entries of the form "type|extension".
  EXPECT_EQ(MimeExtensionTable.size(), 36u);
  EXPECT_EQ(MimeExtensionTable[20], u"application/octet-stream|exe");
}

}  // namespace

TEST(SplitAtSeparator, KeepsEmptyParts) {
  using Parts = std::vector<std::u16string>;
  // Empty parts are kept, a trailing one too; empty input gives no parts, a multi-unit separator
  // splits only at the full pair, and an empty separator returns the whole text.
  EXPECT_EQ(SplitAtSeparator(u"a||b|", u"|"), (Parts{u"a", u"", u"b", u""}));
  EXPECT_TRUE(SplitAtSeparator(u"", u"|").empty());
  EXPECT_EQ(SplitAtSeparator(u"x\r\ny\nz", u"\r\n"), (Parts{u"x", u"y\nz"}));
  EXPECT_EQ(SplitAtSeparator(u"abc", u""), Parts{u"abc"});
}

namespace {

// The walk keeps the window responsive without dispatching once per piece: a self-reposting
// message counts the dispatch rounds.
TEST(TextsBetweenMarkers, DispatchesByTimeNotPerPiece) {
  EnsureQtApp();
  int rounds = 0;
  bool stop = false;
  // Each run reposts itself, so every pass of the event loop adds exactly one round until stop is
  // set.
  std::function<void()> tick = [&] {
    ++rounds;
    if (!stop) QMetaObject::invokeMethod(qApp, tick, Qt::QueuedConnection);
  };
  QMetaObject::invokeMethod(qApp, tick, Qt::QueuedConnection);
  std::u16string text;
  // 100000 pieces: fewer than 10000 rounds shows events were not dispatched once per piece.
  for (int i = 0; i < 100000; ++i) text += u"[x]";
  std::vector<std::u16string> pieces;
  TextsBetweenMarkers(pieces, text, u"[", u"]");
  stop = true;
  // Runs the tick still queued, which sees stop set and so posts no further event.
  QCoreApplication::processEvents();
  EXPECT_EQ(pieces.size(), 100000u);
  EXPECT_GE(rounds, 1);      // dispatched at the start at least
  EXPECT_LT(rounds, 10000);  // far fewer rounds than pieces
}

}  // namespace
