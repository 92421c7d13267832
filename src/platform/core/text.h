// Text and byte buffers as the whole system uses them: UTF-16 texts, byte vectors, and the
// conversions between them (UTF-8, the ANSI code page GBK, any iconv charset).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using ByteBuffer = std::vector<uint8_t>;

// UTF-8 <-> UTF-16. Invalid input is replaced by U+FFFD (decoding) or by the UTF-8 form of
// U+FFFD for a lone surrogate (encoding); neither ever fails.
std::u16string Utf8ToText(std::string_view utf8);
std::u16string Utf8ToText(const ByteBuffer& utf8);
std::string TextToUtf8(std::u16string_view text);
ByteBuffer TextToUtf8Bytes(std::u16string_view text);
// True when the bytes are well-formed UTF-8 (no over-long forms, surrogates or values above
// U+10FFFF): exactly the bytes that Utf8ToText decodes without a replacement it had to make.
bool IsValidUtf8(std::string_view bytes);

// The system's ANSI code page is GBK (936). Bad bytes are substituted, never stop the conversion.
std::u16string AnsiToText(std::string_view ansi);
std::u16string AnsiToText(const ByteBuffer& ansi);
std::string TextToAnsi(std::u16string_view text);
ByteBuffer TextToAnsiBytes(std::u16string_view text);
constexpr int kAnsiCodePage = 936;

// iconv conversion under an iconv charset name ("GBK", "UTF-8", "CP1252" ...). Returns false when
// iconv has no converter for the name; otherwise converts with substitution (U+FFFD when decoding,
// "?" when encoding) and returns true.
bool DecodeWithCharset(const char* charset, const uint8_t* data, size_t size, std::u16string& out);
bool EncodeWithCharset(const char* charset, std::u16string_view text, ByteBuffer& out);
bool CharsetIsSupported(const char* charset);

// Convenience for literals and tests: the UTF-16 form of an ASCII/UTF-8 text.
inline std::u16string U(std::string_view utf8) { return Utf8ToText(utf8); }

// The text's code units as UTF-16LE bytes, no byte-order mark.
ByteBuffer TextToUtf16LeBytes(std::u16string_view text);

// A decimal integer as text ("-12").
std::u16string DecimalText(int64_t value);
// The C library's wide text-to-long reading: leading blanks, an optional sign, then decimal
// digits up to the first other character; no digits give 0, values beyond 32 bits saturate.
int32_t DecimalTextToInt(std::u16string_view text);

// The hex digits and their values: the system's one table.
inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";
inline constexpr char kLowerHexDigits[] = "0123456789abcdef";
// 0..15 for a hex digit of either case, else -1.
constexpr int HexDigitValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
  return -1;
}
// Two upper-case hex digits a byte, no separator.
std::u16string BytesToHexText(const uint8_t* data, size_t size);
inline std::u16string BytesToHexText(const ByteBuffer& bytes) {
  return BytesToHexText(bytes.data(), bytes.size());
}
// Upper-case hex of a 32-bit value without leading zeros beyond minWidth digits ("0" for zero).
std::u16string HexTextFromUInt32(uint32_t value, int minWidth = 0);
// Case mapping of the ASCII letters only; every other character stays as it is. The character
// forms are the system's one ASCII case fold (a char16_t or a byte of UTF-8 text).
constexpr char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }
constexpr char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
std::u16string TextToLowerAscii(std::u16string_view text);
std::u16string TextToUpperAscii(std::u16string_view text);
