// Small text holders: a line reader, a text buffer, a packed text array.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/text.h"

// Walks a text line by line. Callers assign content, call LineReaderBegin, then call
// LineReaderReadLine while position <= lastIndex.
class rg_DorvaneDouRuYiHangLei {
 public:
  int32_t position = 0;                       // start of the next line
  std::u16string content;                     // the text being read
  std::u16string separator;                   // the separator in use
  int32_t lastIndex = 0;                      // content length - 1
  int32_t separatorLength = 0;                // length of the separator that ended the last line
  std::vector<std::u16string> separatorList;  // alternatives for the multi-separator mode
  int32_t multiSeparator = 0;                 // 1 = split at any separator of the list
  int32_t lineEnd = 0;                        // where the last line ended
  int32_t foundPosition = 0;                  // working value of the multi-separator search
  std::u16string spareText;

  // Where each separator of the list next occurs, so that a line costs the text up to its end
  // rather than a search of the whole rest per separator. Valid for the content and list it
  // was taken from, at positions from `from` on.
  struct SeparatorCache {
    const char16_t* content = nullptr;
    size_t contentSize = 0;
    std::vector<std::u16string> separators;
    std::vector<size_t> nextAt;
    int32_t from = -1;
  } separatorCache;
};

// Empty or "\r\n" detects the separator ("\r\n", else "\r", else "\n"); rewinds the reader and
// switches the multi-separator mode off.
void LineReaderBegin(rg_DorvaneDouRuYiHangLei& reader, std::u16string_view separator);
// Reads the next line; separatorOut (when given) receives the separator that ended it, empty for
// the last line. Returns the new position.
int LineReaderReadLine(rg_DorvaneDouRuYiHangLei& reader, std::u16string& line,
                       std::u16string* separatorOut = nullptr);
// Releases the reader's texts and list.
void LineReaderDestroy(rg_DorvaneDouRuYiHangLei& reader);

// A text laid out as an indexable array of UTF-16 code units.
class rg_DorvaneWenBenQuChanZiLei {
 public:
  std::vector<char16_t> characters;  // no terminating zero
  int32_t count = 0;
};

void TextBufferSetText(rg_DorvaneWenBenQuChanZiLei& buffer, std::u16string_view text);
void TextBufferDestroy(rg_DorvaneWenBenQuChanZiLei& buffer);

// Random numbers without repeats: only a member of the packed text array.
class rg_DorvaneSuiJiShuBuChongFuLei {
 public:
  std::vector<int32_t> numbers;
  int32_t current = -1;
};

// Many texts in one character store with an index of (start, length) pairs, each two signed
// 32-bit little-endian integers: the item count is index.size() / 8.
class rg_DorvaneWenBenShuZuLei {
 public:
  std::u16string store;
  std::u16string prefix;  // put in front of every item read
  ByteBuffer index;
  int32_t total = 0;
  int32_t lastLength = 0;
  int32_t reservedIndex = -1;
  rg_DorvaneSuiJiShuBuChongFuLei randomPicker;
  int32_t reservedCount = 0;
  std::set<int32_t> pickedSet;
};

// Empties the array (the prefix stays); hint = number of items expected, 0 = unknown.
void PackedTextArrayClear(rg_DorvaneWenBenShuZuLei& array, int hint);
void PackedTextArrayAdd(rg_DorvaneWenBenShuZuLei& array, std::u16string_view text);
// Replaces the content by the texts, with an empty prefix.
void PackedTextArrayLoad(rg_DorvaneWenBenShuZuLei& array, const std::vector<std::u16string>& texts);
// Item i with the prefix in front; an index out of range gives the prefix alone.
std::u16string PackedTextArrayGet(const rg_DorvaneWenBenShuZuLei& array, int i);
void OwnTextArrayDestroy(rg_DorvaneWenBenShuZuLei& array);
