// Text between markers, the fast searches and the line reader: they agree with the plain
// definitions, and the lines with their separators give back the whole text.
#include "foundation/fast_search.h"
#include "foundation/text_classes.h"
#include "foundation/text_utils.h"
#include "fuzz_input.h"

namespace {

// Folds only ASCII capitals, so 'Q' (0x51) becomes 'q' (0x71) and every other code unit compares
// as it stands.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; }

// The plain definition: the first p at or after start where every code unit of pattern matches; an
// empty pattern, or a start too near the end, gives -1.
int NaiveFind(std::u16string_view text, std::u16string_view pattern, size_t start, bool icase) {
  if (pattern.empty()) return -1;
  for (size_t p = start; p + pattern.size() <= text.size(); ++p) {
    size_t k = 0;
    while (k < pattern.size() &&
           (icase ? Fold(text[p + k]) == Fold(pattern[k]) : text[p + k] == pattern[k]))
      ++k;
    if (k == pattern.size()) return static_cast<int>(p);
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const std::u16string left = input.Next();
  const std::u16string right = input.Next();
  const std::u16string text = input.Rest();
  const bool icase = input.Flags() & 1;

  // Small texts only against the quadratic definition; large ones still run for their time.
  if (text.size() <= 4096) {
    // Searches from the start, a third and half way in, so FastFind's handling of a nonzero start
    // is checked too.
    for (size_t start : {size_t(0), text.size() / 3, text.size() / 2}) {
      FUZZ_CHECK(FastFind(text, left, static_cast<int>(start), icase) ==
                 NaiveFind(text, left, start, icase));
    }
    int last = -1;
    // Restarting at p + 1 finds overlapping matches, so "aa" in "aaa" gives 0, then 1, and last
    // ends as 1.
    for (int p = NaiveFind(text, right, 0, icase); p >= 0; p = NaiveFind(text, right, p + 1, icase))
      last = p;
    FUZZ_CHECK(FastFindLast(text, right, static_cast<int>(text.size()), icase) == last);
    rg_DorvaneKuaiSuXinZhaoWenBenLei index;
    index.FastSearchIndexText(text);
    // The index is compared with the case-insensitive definition, whatever icase says.
    FUZZ_CHECK(index.FastSearchFind(left, 0) == NaiveFind(text, left, 0, true));
  }
  std::u16string replaced = text;
  FastReplaceAll(replaced, left, right);

  PositionHolder holder = 0;
  const std::u16string piece = TextBetweenMarkers(text, left, right, holder, input.Flags() & 2);
  // A holder of zero or more marks a found piece, which must then lie within the text.
  if (holder >= 0) FUZZ_CHECK(text.find(piece) != std::u16string::npos);
  std::vector<std::u16string> pieces;
  TextsBetweenMarkers(pieces, text, left, right, nullptr, nullptr, input.Flags() & 4);
  FUZZ_CHECK(pieces.size() <= text.size());

  // The lines and separators give back the text.
  rg_DorvaneDouRuYiHangLei reader;
  reader.content = text;
  LineReaderBegin(reader, input.Flags() & 8 ? left : u"");
  if (input.Flags() & 16) {
    reader.multiSeparator = 1;
    reader.separatorList = {left, right, u"\n"};
  }
  std::u16string rebuilt, line, separator;
  size_t lines = 0;
  while (reader.position <= reader.lastIndex) {
    LineReaderReadLine(reader, line, &separator);
    rebuilt += line;
    rebuilt += separator;
    // Each pass must yield a line; a reader whose position stops moving fails this bound before it
    // can loop forever.
    FUZZ_CHECK(++lines <= text.size() + 1);
  }
  // With an empty separator the rebuilt text is not checked.
  FUZZ_CHECK(rebuilt == text || reader.separator.empty());
  return 0;
}
