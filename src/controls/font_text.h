// A font written as one text, "微软雅黑, 11, 0, 0, 0, 0, 0": face name, size in points, bold,
// italic, underline and strike-out flags, and the text angle in tenths of a degree.
#pragma once

#include <cstdint>
#include <string>

// A font read from and written as a font text.
class rg_DorvaneZiTiLei1 {
 public:
  std::u16string faceName = u"微软雅黑";
  int32_t size = 11;
  int32_t bold = 0;
  int32_t italic = 0;
  int32_t underline = 0;
  int32_t strikeOut = 0;
  int32_t angle = 0;
  int32_t spare = 0;  // kept and copied only; not part of the text form

  bool operator==(const rg_DorvaneZiTiLei1&) const = default;
};

// Sets every field but the spare one from a font text; missing parts read as empty (size 0,
// flags off), parts beyond the seventh are ignored.
void FontFromText(rg_DorvaneZiTiLei1& font, const std::u16string& text);
std::u16string FontToText(const rg_DorvaneZiTiLei1& font);
// Copies every field (the class's copy does the same).
void FontCopyFrom(rg_DorvaneZiTiLei1& font, const rg_DorvaneZiTiLei1& other);
