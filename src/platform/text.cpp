/*
 * Converts between UTF-16 text and byte encodings. UTF-8 is encoded and decoded by hand, while
 * other charsets go through iconv with UTF-16LE on the text side, and the ANSI helpers use GBK.
 * Ill-formed input never fails a conversion: undecodable bytes become U+FFFD, and characters a
 * charset cannot hold become '?'. Small helpers format bytes and numbers as uppercase hex and
 * change the case of ASCII letters.
 */
#include "platform/text.h"

#include <bit>
#include <cerrno>
#include <iconv.h>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Writes a code point up to U+10FFFF as 1 to 4 bytes; for example U+00E9 gives 0xC3 0xA9.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, which gives
// 0xD83D 0xDE00.
void AppendUtf16(std::u16string& out, uint32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 | (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
  }
}

std::u16string DecodeUtf8(const unsigned char* s, size_t n) {
  std::u16string out;
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    int len = 0;
    uint32_t cp = 0, min = 0;
    // Leads 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 only values past
    // U+10FFFF, so they fall to the replacement branch along with stray continuation bytes.
    if ((c & 0xE0) == 0xC0 && c >= 0xC2) { len = 2; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; min = 0x10000; }
    else { out.push_back(kReplacement); ++i; continue; }
    int k = 1;
    // Collects continuation bytes until the sequence is complete, the input ends or a byte that is
    // not a continuation appears.
    for (; k < len && i + k < n && (s[i + k] & 0xC0) == 0x80; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    // Truncated sequences, overlong values below min and surrogates each give one U+FFFD for the
    // bytes read so far; the byte that stopped the loop is decoded afresh.
    if (k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(kReplacement);
      i += k;  // skip the maximal ill-formed prefix, as WHATWG decoders do
      continue;
    }
    AppendUtf16(out, cp);
    i += len;
  }
  return out;
}

// A converter handle for one direction; iconv_t is not thread-safe, so each call opens its own.
struct Iconv {
  iconv_t cd;
  Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd);
  }
  // iconv_open reports failure as (iconv_t)-1, so only a real handle is closed.
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
};

}  // namespace

std::u16string Utf8ToText(std::string_view utf8) {
  return DecodeUtf8(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size());
}

std::u16string Utf8ToText(const ByteBuffer& utf8) { return DecodeUtf8(utf8.data(), utf8.size()); }

std::string TextToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // Only a high surrogate directly followed by a low one is combined: 0xD83D 0xDE00 gives
    // 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

ByteBuffer TextToUtf8Bytes(std::u16string_view text) {
  std::string s = TextToUtf8(text);
  return ByteBuffer(s.begin(), s.end());
}

// Only the direction from the charset into UTF-16LE is tried.
bool CharsetIsSupported(const char* charset) {
  Iconv cv("UTF-16LE", charset);
  return cv.ok();
}

// Returns false only when iconv has no converter for the charset; otherwise out holds the whole
// input decoded.
bool DecodeWithCharset(const char* charset, const uint8_t* data, size_t size, std::u16string& out) {
  out.clear();
  Iconv cv("UTF-16LE", charset);
  if (!cv.ok()) return false;
  out.reserve(size);
  // A fixed chunk keeps memory flat for large pages; iconv writes UTF-16LE, which on this
  // little-endian machine is already the layout of char16_t.
  constexpr size_t kChunkUnits = 16384;
  char16_t chunk[kChunkUnits];
  char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(data));
  size_t inLeft = size;
  auto run = [&](char** src, size_t* srcLeft) {
    char* o = reinterpret_cast<char*>(chunk);
    size_t oLeft = sizeof(chunk);
    // Converts what fits in one chunk and appends the units produced; the bytes written are halved
    // into UTF-16 units.
    size_t r = iconv(cv.cd, src, srcLeft, &o, &oLeft);
    out.append(chunk, (sizeof(chunk) - oLeft) / 2);
    return r;
  };
  static_assert(std::endian::native == std::endian::little);
  while (inLeft > 0) {
    // A result other than -1 means all input was consumed; E2BIG only means the chunk filled, and
    // the next pass continues from where it stopped.
    if (run(&in, &inLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ or a truncated sequence at the end: substitute one byte and go on.
    out.push_back(kReplacement);
    ++in;
    --inLeft;
    // Resets the conversion state so that decoding starts afresh after the skipped byte.
    iconv(cv.cd, nullptr, nullptr, nullptr, nullptr);
  }
  // With no input, iconv emits whatever the conversion state still holds.
  run(nullptr, nullptr);
  return true;
}

// Returns false only when there is no converter from UTF-16LE to the charset.
bool EncodeWithCharset(const char* charset, std::u16string_view text, ByteBuffer& out) {
  out.clear();
  Iconv cv(charset, "UTF-16LE");
  if (!cv.ok()) return false;
  // Lays the text out as UTF-16LE byte by byte, whatever the machine's byte order.
  std::vector<char> src(text.size() * 2);
  for (size_t k = 0; k < text.size(); ++k) {
    src[2 * k] = static_cast<char>(text[k] & 0xFF);
    src[2 * k + 1] = static_cast<char>(text[k] >> 8);
  }
  // Four bytes per unit plus slack; when that is not enough, iconv stops with E2BIG after the
  // output so far has been flushed.
  std::vector<char> buf(text.size() * 4 + 16);
  char* in = src.data();
  size_t inLeft = src.size();
  auto flush = [&](char* end) { out.insert(out.end(), buf.data(), end); };
  while (inLeft > 0) {
    char* o = buf.data();
    size_t oLeft = buf.size();
    size_t r = iconv(cv.cd, &in, &inLeft, &o, &oLeft);
    flush(o);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // A character the charset cannot hold (or a lone surrogate): "?" as the Windows converters do.
    out.push_back('?');
    size_t skip = 2;
    // A surrogate pair is one character, so both of its units are skipped behind one '?';
    // otherwise one unit of two bytes.
    if (inLeft >= 4) {
      char16_t hi = static_cast<unsigned char>(in[0]) | (static_cast<unsigned char>(in[1]) << 8);
      char16_t lo = static_cast<unsigned char>(in[2]) | (static_cast<unsigned char>(in[3]) << 8);
      if (hi >= 0xD800 && hi <= 0xDBFF && lo >= 0xDC00 && lo <= 0xDFFF) skip = 4;
    }
    if (skip > inLeft) skip = inLeft;
    in += skip;
    inLeft -= skip;
    iconv(cv.cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* o = buf.data();
  size_t oLeft = buf.size();
  // Writes any closing shift sequence of the charset into the emptied buffer.
  iconv(cv.cd, nullptr, nullptr, &o, &oLeft);
  flush(o);
  return true;
}

// An unavailable converter yields empty text, because the result of DecodeWithCharset is ignored.
std::u16string AnsiToText(std::string_view ansi) {
  std::u16string out;
  DecodeWithCharset("GBK", reinterpret_cast<const uint8_t*>(ansi.data()), ansi.size(), out);
  return out;
}

std::u16string AnsiToText(const ByteBuffer& ansi) {
  std::u16string out;
  DecodeWithCharset("GBK", ansi.data(), ansi.size(), out);
  return out;
}

ByteBuffer TextToAnsiBytes(std::u16string_view text) {
  ByteBuffer out;
  EncodeWithCharset("GBK", text, out);
  return out;
}

std::string TextToAnsi(std::u16string_view text) {
  ByteBuffer b = TextToAnsiBytes(text);
  return std::string(b.begin(), b.end());
}

// Two uppercase digits per byte, high nibble first: the bytes 0x0A 0xFF give "0AFF".
std::u16string BytesToHexText(const uint8_t* data, size_t size) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0x0F]);
  }
  return out;
}

// Digits are built from the lowest nibble up, at least one even for 0, then padded with zeros:
// 0x1A with minWidth 4 gives "001A".
std::u16string HexTextFromUInt32(uint32_t value, int minWidth) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string out;
  do {
    out.insert(out.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  while (static_cast<int>(out.size()) < minWidth) out.insert(out.begin(), u'0');
  return out;
}

// Only A to Z change; every other unit, including non-ASCII letters, is copied as it is.
std::u16string TextToLowerAscii(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}

std::u16string TextToUpperAscii(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return out;
}
