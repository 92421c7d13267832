/*
 * Tests the line reader, the code-unit text buffer and the packed text array. The reader is used
 * in a fixed order: content is set, LineReaderBegin picks the separator and sets position to 0 and
 * lastIndex to the last code unit's index, then LineReaderReadLine is called while position has
 * not passed lastIndex, each call returning one line and moving past it and its separator. The
 * packed array keeps every item in one store string, with an index of start and length pairs, and
 * adds its prefix only when an item is read.
 */
#include "foundation/text_classes.h"

#include <gtest/gtest.h>

#include "support/deadline.h"

namespace {

// lines and separators hold one entry per read call and stay parallel; position is where the
// reader stood after the last call.
struct ReadResult {
  std::vector<std::u16string> lines;
  std::vector<std::u16string> separators;
  int32_t position = 0;
};

// Reads the way the callers do: while the position has not passed the last index.
ReadResult ReadAll(rg_DorvaneDouRuYiHangLei& reader) {
  ReadResult result;
  // The guard ends the loop after 1000 calls, so a reader that stops advancing fails the test
  // instead of hanging it.
  for (int guard = 0; reader.position <= reader.lastIndex && guard < 1000; ++guard) {
    std::u16string line, separator;
    LineReaderReadLine(reader, line, &separator);
    result.lines.push_back(line);
    result.separators.push_back(separator);
  }
  result.position = reader.position;
  return result;
}

using Lines = std::vector<std::u16string>;

TEST(LineReader, SplitsBySeparator) {
  struct Case {
    const char* name;
    std::u16string content, separator;
    Lines lines;
  };
  const Case cases[] = {
      {"crlf detected", u"a\r\nb\r\n", u"", {u"a", u"b"}},
      {"lf when crlf asked", u"a\nb\nc", u"\r\n", {u"a", u"b", u"c"}},
      {"cr cr gives empty line", u"one\r\rtwo", u"", {u"one", u"", u"two"}},
      {"no separator: one line", u"single", u"", {u"single"}},
      {"crlf wins over lone cr", u"a\rb\r\nc", u"", {u"a\rb", u"c"}},
      {"leading separator", u"\nx", u"", {u"", u"x"}},
      {"empty content", u"", u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rg_DorvaneDouRuYiHangLei reader;
    reader.content = c.content;
    LineReaderBegin(reader, c.separator);
    // Empty content makes lastIndex -1, so the loop never runs and no line is produced, not even
    // an empty one.
    EXPECT_EQ(ReadAll(reader).lines, c.lines);
  }
}

TEST(LineReader, PositionAndSeparatorOut) {
  rg_DorvaneDouRuYiHangLei reader;
  reader.content = u"a\r\nb\r\n";
  LineReaderBegin(reader, u"");
  // Six code units give a last index of 5; after both lines the position is 6, the content's
  // length.
  EXPECT_EQ(reader.lastIndex, 5);
  EXPECT_EQ(ReadAll(reader).position, 6);

  reader.content = u"x|y|z";
  LineReaderBegin(reader, u"|");
  const ReadResult read = ReadAll(reader);
  EXPECT_EQ(read.lines, (Lines{u"x", u"y", u"z"}));
  // The last piece ends the text without a separator, so its separator comes back empty.
  EXPECT_EQ(read.separators, (Lines{u"|", u"|", u""}));

  reader.content = u"";
  LineReaderBegin(reader, u"");
  EXPECT_EQ(reader.lastIndex, -1);
  std::u16string line = u"old";
  LineReaderReadLine(reader, line);
  EXPECT_EQ(line, u"");  // past the end: an empty line
}

TEST(LineReader, MultiSeparatorModeSkipsEmptySeparators) {
  rg_DorvaneDouRuYiHangLei reader;
  reader.content = u"a;b,,c;";
  LineReaderBegin(reader, u"");
  // Trace of "a;b,,c;": at index 3 both "," and ",," match, "," is listed first and wins, so ",,"
  // yields line "b" and then an empty line; the final ";" leaves the position at 7, the length.
  reader.multiSeparator = 1;
  reader.separatorList = {u"", u",", u";", u",,"};  // on a tie the earlier one wins
  const ReadResult read = ReadAll(reader);
  EXPECT_EQ(read.lines, (Lines{u"a", u"b", u"", u"c"}));
  EXPECT_EQ(read.separators, (Lines{u";", u",", u",", u";"}));
  EXPECT_EQ(read.position, 7);
}

TEST(LineReader, HandSetEmptySeparatorStillAdvances) {
  rg_DorvaneDouRuYiHangLei reader;
  reader.content = u"abc";
  LineReaderBegin(reader, u"");
  // With no separator to search for, the whole content comes back as one line and the position
  // still passes the end.
  reader.separator.clear();
  reader.separatorLength = 0;
  EXPECT_EQ(ReadAll(reader).lines, (Lines{u"abc"}));

  LineReaderDestroy(reader);
  EXPECT_TRUE(reader.content.empty());
}

TEST(LineReader, ContentShortenedAfterBeginReadsAsEnd) {
  rg_DorvaneDouRuYiHangLei reader;
  reader.content = u"first\nsecond line";
  LineReaderBegin(reader, u"");
  std::u16string line;
  LineReaderReadLine(reader, line);
  EXPECT_EQ(line, u"first");
  // lastIndex was set for the 17-unit content, so the loop condition still holds although the new
  // content is one unit long.
  reader.content = u"x";  // the last index still counts the old content
  line = u"old";
  EXPECT_EQ(LineReaderReadLine(reader, line), 6);
  EXPECT_EQ(line, u"");
}

TEST(TextBuffer, HoldsCodeUnits) {
  rg_DorvaneWenBenQuChanZiLei buffer;
  TextBufferSetText(buffer, u"a\U0001F600");
  // The emoji is a surrogate pair, so two code units are stored for it: three in all.
  EXPECT_EQ(buffer.count, 3);
  EXPECT_EQ(buffer.characters, (std::vector<char16_t>{u'a', 0xD83D, 0xDE00}));
  TextBufferSetText(buffer, u"");
  EXPECT_EQ(buffer.count, 0);
  EXPECT_TRUE(buffer.characters.empty());
}

TEST(PackedTextArray, LoadGetAndPrefix) {
  rg_DorvaneWenBenShuZuLei array;
  array.prefix = u"stale/";
  PackedTextArrayLoad(array, {u"/a/1.jpg", u"", u"/b/中.png"});
  // Each item takes 8 bytes of index, so 24 bytes means 3 items, the empty string included.
  EXPECT_EQ(array.index.size() / 8, 3u);
  EXPECT_EQ(PackedTextArrayGet(array, 0), u"/a/1.jpg");
  EXPECT_EQ(PackedTextArrayGet(array, 1), u"");
  EXPECT_EQ(PackedTextArrayGet(array, 2), u"/b/中.png");
  EXPECT_EQ(PackedTextArrayGet(array, 3), u"");
  EXPECT_EQ(PackedTextArrayGet(array, -1), u"");
  // total is 8 + 0 + 8 code units; lastLength is the length of the last item added.
  EXPECT_EQ(array.total, 16);
  EXPECT_EQ(array.lastLength, 8);

  // The prefix set before Load did not show in the reads above, but one set after Load does; an
  // index past the end then yields the prefix alone.
  array.prefix = u"/home/u";
  EXPECT_EQ(PackedTextArrayGet(array, 0), u"/home/u/a/1.jpg");
  EXPECT_EQ(PackedTextArrayGet(array, 3), u"/home/u");
}

TEST(PackedTextArray, ClearKeepsPrefixAndIndexLayout) {
  rg_DorvaneWenBenShuZuLei array;
  array.prefix = u"p";
  array.pickedSet.insert(4);
  array.randomPicker.numbers = {1, 2};
  // Clear keeps the prefix but empties the picked set and the random picker and resets
  // reservedIndex to -1.
  PackedTextArrayClear(array, 2000);
  EXPECT_EQ(array.prefix, u"p");
  EXPECT_TRUE(array.pickedSet.empty());
  EXPECT_TRUE(array.randomPicker.numbers.empty());
  EXPECT_EQ(array.reservedIndex, -1);
  PackedTextArrayAdd(array, u"ab");
  PackedTextArrayAdd(array, u"c");
  // Two signed 32-bit little-endian integers per item: start, length.
  EXPECT_EQ(array.index, (ByteBuffer{0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}));
  // All items share one store; item 0 is start 0 length 2, item 1 is start 2 length 1.
  EXPECT_EQ(array.store, u"abc");
  EXPECT_EQ(PackedTextArrayGet(array, 1), u"pc");
  OwnTextArrayDestroy(array);
  EXPECT_TRUE(array.index.empty());

  PackedTextArrayClear(array, 0x7FFFFFFF);  // a hint far beyond memory is only a hint
  PackedTextArrayAdd(array, u"z");
  EXPECT_EQ(PackedTextArrayGet(array, 0), u"z");
}

}  // namespace

namespace {

// With several separators each line costs the text up to its end, not a search of the rest per
// separator; the lines are the same as ever.
TEST(LineReader, ManySeparatorsOverALongTextStayLinear) {
  rg_DorvaneDouRuYiHangLei reader;
  std::u16string content;
  // Even i gives "y," and odd i gives "x;", so both listed separators that occur alternate, and
  // 200000 pieces plus the final "end" make 200001 lines.
  for (int i = 0; i < 200000; ++i) content += i % 2 ? u"x;" : u"y,";
  content += u"end";
  reader.content = content;
  LineReaderBegin(reader, u"");
  reader.multiSeparator = 1;
  reader.separatorList = {u"|", u"#", u";", u","};  // two that never occur
  size_t lines = 0;
  std::u16string line, last;
  test_support::MustFinishWithin(std::chrono::seconds(5), "line reader", [&] {
    while (reader.position <= reader.lastIndex) {
      LineReaderReadLine(reader, line);
      ++lines;
      last = line;
    }
  });
  EXPECT_EQ(lines, 200001u);
  EXPECT_EQ(last, u"end");
}

}  // namespace
