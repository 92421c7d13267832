/*
 * Converts between a font object and its comma-separated text. FontFromText splits on every comma,
 * trims each part and reads the integers and flags. FontToText writes the seven parts back with ",
 * " between them.
 */
#include "controls/font_text.h"

#include <vector>

#include "foundation/text_utils.h"
#include "platform/core/text.h"

namespace {
std::u16string Trimmed(std::u16string_view text) { return std::u16string(TrimListBlanks(text)); }

// Decimal integer: leading blanks and a sign allowed, reading stops at the first other character.
int32_t ReadInt(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && IsListBlank(text[i])) ++i;
  bool negative = false;
  // The sign is taken at most once: "-12a" reads as -12.
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    // The magnitude stops at 2147483648, so "-2147483648" keeps its value while larger positives
    // are clamped: "99999999999" gives 2147483647.
    if (value > 0x80000000LL) value = 0x80000000LL;
  }
  if (negative) value = -value;
  if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  return static_cast<int32_t>(value);
}

// "真", "true" or "1", ASCII letters compared without case.
int32_t ReadFlag(const std::u16string& text) {
  if (text == u"真" || text == u"1") return 1;
  // Apart from the two exact words, only four-letter text can match, so "TRUE" reads as 1 and
  // "yes" as 0.
  if (text.size() != 4) return 0;
  const char16_t* word = u"true";
  for (size_t i = 0; i < 4; ++i) {
    if (AsciiLower(text[i]) != word[i]) return 0;
  }
  return 1;
}
}  // namespace

void FontFromText(rg_DorvaneZiTiLei1& font, const std::u16string& text) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  while (true) {
    // Every comma splits, so a face name that contains a comma spills into the size part.
    size_t comma = text.find(u',', start);
    if (comma == std::u16string::npos) {
      parts.push_back(Trimmed(std::u16string_view(text).substr(start)));
      break;
    }
    parts.push_back(Trimmed(std::u16string_view(text).substr(start, comma - start)));
    start = comma + 1;
  }
  // Padding to seven parts: "Arial, 12" leaves bold through angle empty, so the flags read 0 and
  // the angle 0.
  parts.resize(7);
  font.faceName = parts[0];
  font.size = ReadInt(parts[1]);
  font.bold = ReadFlag(parts[2]);
  font.italic = ReadFlag(parts[3]);
  font.underline = ReadFlag(parts[4]);
  font.strikeOut = ReadFlag(parts[5]);
  font.angle = ReadInt(parts[6]);
}

std::u16string FontToText(const rg_DorvaneZiTiLei1& font) {
  // Any nonzero flag is written as 1, so a flag of 5 comes back from a round trip as 1.
  auto flag = [](int32_t v) { return std::u16string(v ? u"1" : u"0"); };
  return font.faceName + u", " + DecimalText(font.size) + u", " + flag(font.bold) + u", " +
         flag(font.italic) + u", " + flag(font.underline) + u", " + flag(font.strikeOut) + u", " +
         DecimalText(font.angle);
}

void FontCopyFrom(rg_DorvaneZiTiLei1& font, const rg_DorvaneZiTiLei1& other) { font = other; }
