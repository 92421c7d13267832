// Fast, ASCII case-insensitive text search and replace-all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Position of the first occurrence of pattern at or after start (negative = 0), else -1. With
// icase the ASCII letters are folded. An empty pattern is never found. Vectorised scan.
int FastFind(std::u16string_view text, std::u16string_view pattern, int start, bool icase);

// Position of the last occurrence of pattern that ends at or before end, else -1.
int FastFindLast(std::u16string_view text, std::u16string_view pattern, int end, bool icase);

// A search index over one text: for every (folded) code unit the ascending list of its
// positions, so that a search jumps between the positions of its rarest character.
class rg_DorvaneKuaiSuXinZhaoWenBenLei {
 public:
  // Indexes the text; any earlier index is dropped.
  void FastSearchIndexText(std::u16string_view text);
  // Smallest position >= start where the pattern occurs (ASCII case folded), else -1.
  int FastSearchFind(std::u16string_view pattern, int start) const;

  int32_t textLength = 0;
  int32_t foldCase = 0;

 private:
  // Code unit -> list number (0 = absent); list k occupies positions_[listStart_[k] ..
  // listStart_[k + 1]). The folded text is kept to check candidates in one pass.
  std::vector<int32_t> listTable_;
  std::vector<int32_t> listStart_;
  std::vector<int32_t> positions_;
  std::u16string folded_;
};

// Replaces every non-overlapping occurrence of find (ASCII case-insensitive) in place, left to
// right; an empty find leaves the text alone. Always returns 0.
int FastReplaceAll(std::u16string& text, std::u16string_view find, std::u16string_view replacement);
