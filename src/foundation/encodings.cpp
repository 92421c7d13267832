#include "foundation/encodings.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <initializer_list>

#include "foundation/file_helpers.h"
#include "foundation/keyword_lists.h"
#include "foundation/text_utils.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

const std::u16string kUtf8 = u"UTF-8";
const std::u16string kUtf16 = u"UTF-16";
const std::u16string kUtf16Le = u"UTF-16LE";
const std::u16string kUtf16Be = u"UTF-16BE";

// The names whose Windows meaning differs from what glibc's iconv calls them (or that glibc only
// knows under another name). Everything else is handed to iconv as written.
struct CharsetAlias {
  const char16_t* name;  // upper-cased
  const char* iconvName;
};
constexpr CharsetAlias kCharsetAliases[] = {
    {u"GB2312", "GBK"},      {u"ISO-8859-1", "CP1252"},    {u"ISO-8859-9", "CP1254"},
    {u"BIG5", "CP950"},      {u"KS_C_5601-1987", "CP949"}, {u"ISO-8859-8-I", "ISO-8859-8"},
    {u"SHIFT_JIS", "CP932"}, {u"DOS-862", "CP862"},        {u"WINDOWS-874", "CP874"},
};

// The iconv name for an encoding name; empty when it cannot be one (non-ASCII, or iconv's own
// "//" options, which a page's meta tag must not be able to switch on).
std::string IconvName(const std::u16string& name) {
  std::u16string upper = TextToUpperAscii(name);
  for (const auto& alias : kCharsetAliases)
    if (upper == alias.name) return alias.iconvName;
  std::string out;
  for (char16_t c : name) {
    if (c <= 32 || c >= 127 || c == '/') return {};
    out.push_back(static_cast<char>(c));
  }
  return out;
}

bool IsUtf16LeName(const std::u16string& upper) { return upper == kUtf16 || upper == kUtf16Le; }

bool StartsWith(const ByteBuffer& bytes, std::initializer_list<uint8_t> mark) {
  // Compares at most the buffer's size, as the mark tests of the callers always did.
  size_t n = std::min(bytes.size(), mark.size());
  if (n == 0) return false;
  return std::equal(mark.begin(), mark.begin() + n, bytes.begin());
}

// Number of whole UTF-16 units before the first zero unit (all of them when there is none).
size_t UnitsBeforeZero(const uint8_t* data, size_t units) {
  size_t i = 0;
  // Four units at a time: a zero unit shows as a lane whose high bit survives the subtraction.
  for (; i + 4 <= units; i += 4) {
    uint64_t word;
    std::memcpy(&word, data + 2 * i, 8);
    if ((word - 0x0001000100010001ULL) & ~word & 0x8000800080008000ULL) break;
  }
  for (; i < units; ++i)
    if (data[2 * i] == 0 && data[2 * i + 1] == 0) return i;
  return units;
}

std::u16string Utf16UnitsToText(const uint8_t* data, size_t size, bool bigEndian, bool stopAtZero) {
  size_t units = stopAtZero ? UnitsBeforeZero(data, size / 2) : size / 2;
  // Copied, not read through a char16_t pointer: the bytes are not char16_t objects.
  std::u16string out(units, u'\0');
  if (units > 0) std::memcpy(out.data(), data, units * 2);
  if (bigEndian == (std::endian::native == std::endian::little))
    for (char16_t& c : out) c = static_cast<char16_t>((c << 8) | (c >> 8));
  if (!stopAtZero && size % 2) out.push_back(kReplacement);  // an odd last byte
  return out;
}

size_t LengthToFirstZero(const ByteBuffer& bytes) {
  const void* zero = bytes.empty() ? nullptr : std::memchr(bytes.data(), 0, bytes.size());
  return zero ? static_cast<const uint8_t*>(zero) - bytes.data() : bytes.size();
}

// Whole-buffer decoding and encoding for the general path: no zero-byte cut, invalid input
// substituted. False when the name has no converter.
bool DecodeAny(const std::u16string& name, const uint8_t* data, size_t size, std::u16string& out) {
  std::u16string upper = TextToUpperAscii(name);
  if (upper == kUtf8) {
    out = Utf8ToText(std::string_view(reinterpret_cast<const char*>(data), size));
    return true;
  }
  if (IsUtf16LeName(upper) || upper == kUtf16Be) {
    out = Utf16UnitsToText(data, size, upper == kUtf16Be, false);
    return true;
  }
  std::string charset = IconvName(name);
  return !charset.empty() && DecodeWithCharset(charset.c_str(), data, size, out);
}

bool EncodeAny(const std::u16string& name, const std::u16string& text, ByteBuffer& out) {
  std::u16string upper = TextToUpperAscii(name);
  if (upper == kUtf8) {
    out = TextToUtf8Bytes(text);
    return true;
  }
  if (IsUtf16LeName(upper) || upper == kUtf16Be) {
    out = TextToUtf16LeBytes(text);
    if (upper == kUtf16Be) SwapUtf16ByteOrder(out);
    return true;
  }
  std::string charset = IconvName(name);
  return !charset.empty() && EncodeWithCharset(charset.c_str(), text, out);
}

// The system code page's name ("GBK"), looked up once.
const std::u16string& SystemCodePageName() {
  static const std::u16string name = CodePageName(kAnsiCodePage);
  return name;
}

void DropLeading(ByteBuffer& buffer, int count) {
  if (count <= 0) return;
  size_t n = std::min(buffer.size(), static_cast<size_t>(count));
  buffer.erase(buffer.begin(), buffer.begin() + n);
}

// The charset declared inside one meta tag's text: charset="x", charset='x', or the http-equiv
// form content="text/html; charset=x".
std::u16string CharsetInMetaTag(const std::u16string& tag) {
  PositionHolder at = 0;
  std::u16string found = TextBetweenMarkers(tag, u"charset=\"", u"\"", at, false, true);
  if (!found.empty()) return found;
  at = 0;
  found = TextBetweenMarkers(tag, u"charset='", u"'", at, false, true);
  if (!found.empty()) return found;
  at = 0;
  return TextBetweenMarkers(tag, u"charset=", u"\"", at, false, true);
}

// FindMetaCharset over the bytes as the ANSI code page would show them, without decoding the
// whole page: in GBK "<" and ">" are never the second byte of a character, so every tag found in
// the bytes is a tag of the decoded text and decodes on its own to the same characters.
std::u16string FindMetaCharsetInAnsiBytes(const ByteBuffer& bytes) {
  const size_t size = LengthToFirstZero(bytes);
  const uint8_t* data = bytes.data();
  size_t pos = 0;
  while (pos < size) {
    const void* lt = std::memchr(data + pos, '<', size - pos);
    if (!lt) return {};
    size_t start = static_cast<const uint8_t*>(lt) - data;
    static constexpr char kMeta[] = "meta";
    bool match = start + 5 <= size;
    for (size_t k = 0; match && k < 4; ++k) match = (data[start + 1 + k] | 0x20) == kMeta[k];
    if (!match) {
      pos = start + 1;
      continue;
    }
    size_t inner = start + 5;
    const void* gt = std::memchr(data + inner, '>', size - inner);
    if (!gt) return {};
    size_t end = static_cast<const uint8_t*>(gt) - data;
    std::u16string tag;
    const uint8_t* tagEnd = data + end;
    if (std::all_of(data + inner, tagEnd, [](uint8_t b) { return b < 0x80; }))
      tag.assign(data + inner, tagEnd);  // ASCII reads the same in GBK
    else
      DecodeWithCharset("GBK", data + inner, end - inner, tag);
    std::u16string charset = CharsetInMetaTag(tag);
    if (!charset.empty()) return charset;
    pos = end + 1;
  }
  return {};
}

}  // namespace

const std::u16string& CodePageTable() {
  static const std::u16string table =
      u"\r\n"
      u"708,ASMO-708,阿拉伯字符 (ASMO 708)\r\n"
      u"720,DOS-720,阿拉伯字符 (DOS)\r\n"
      u"28596,iso-8859-6,阿拉伯字符 (ISO)\r\n"
      u"1256,windows-1256,阿拉伯字符 (Windows)\r\n"
      u"1257,windows-1257,波罗的海字符 (Windows)\r\n"
      u"852,ibm852,中欧字符 (DOS)\r\n"
      u"28592,iso-8859-2,中欧字符 (ISO)\r\n"
      u"1250,windows-1250,中欧字符 (Windows)\r\n"
      u"936,gbk,简体中文 (GB2312)\r\n"
      u"950,big5,繁体中文 (Big5)\r\n"
      u"862,DOS-862,希伯来字符 (DOS)\r\n"
      u"866,cp866,西里尔字符 (DOS)\r\n"
      u"874,windows-874,泰语 (Windows)\r\n"
      u"932,shift_jis,日语 (Shift-JIS)\r\n"
      u"949,ks_c_5601-1987,朝鲜语\r\n"
      u"1251,windows-1251,西里尔字符 (Windows)\r\n"
      u"1252,iso-8859-1,西欧字符\r\n"
      u"1253,windows-1253,希腊字符 (Windows)\r\n"
      u"1254,iso-8859-9,土耳其字符 (Windows)\r\n"
      u"1255,windows-1255,希伯来字符 (Windows)\r\n"
      u"1258,windows-1258,越南字符 (Windows)\r\n"
      u"20866,koi8-r,西里尔字符 (KOI8-R)\r\n"
      u"21866,koi8-ru,西里尔字符 (KOI8-U)\r\n"
      u"28595,iso-8859-5,西里尔字符 (ISO)\r\n"
      u"28597,iso-8859-7,希腊字符 (ISO)\r\n"
      u"28598,iso-8859-8,希伯来字符 (ISO-Visual)\r\n"
      u"38598,iso-8859-8-i,希伯来字符 (ISO-Logical)\r\n"
      u"50932,_autodetect,日语 (自动选择)\r\n"
      u"51932,euc-jp,日语 (EUC)\r\n"
      u"52936,hz-gb-2312,简体中文 (HZ)\r\n"
      u"65001,utf-8,Unicode (UTF-8) \r\n";
  return table;
}

std::u16string CodePageName(int codePage) {
  std::u16string left = u"\r\n" + DecimalText(codePage) + u",";
  PositionHolder at = 0;
  return TextToUpperAscii(TextBetweenMarkers(CodePageTable(), left, u",", at, false, true));
}

int IsLikelyUtf8(const ByteBuffer& bytes) {
  const uint8_t* s = bytes.data();
  const size_t n = bytes.size();
  size_t valid = 0, invalid = 0, i = 0, nextCheck = 0;
  bool allAscii = true;
  while (i + 3 <= n) {
    if (s[i] < 0x80) {
      // Runs of ASCII are the common case; skip them eight bytes at a time.
      ++i;
      while (i + 8 <= n) {
        uint64_t word;
        std::memcpy(&word, s + i, 8);
        if (word & 0x8080808080808080ULL) break;
        i += 8;
      }
      continue;
    }
    allAscii = false;
    // One load tells a 110xxxxx 10xxxxxx or a 1110xxxx 10xxxxxx 10xxxxxx sequence apart.
    const uint32_t word = uint32_t(s[i]) | uint32_t(s[i + 1]) << 8 | uint32_t(s[i + 2]) << 16;
    if ((word & 0xC0E0) == 0x80C0) {
      ++valid;
      i += 2;
    } else if ((word & 0xC0C0F0) == 0x8080E0) {
      ++valid;
      i += 3;
    } else {
      ++invalid;
      ++i;
    }
    if (i >= nextCheck) {
      // Once even every remaining pair of bytes being valid could not win, the answer is known.
      if (invalid > valid + (n - i) / 2) return 0;
      nextCheck = i + 4096;
    }
  }
  // The last one or two bytes: only a two-byte sequence still fits.
  while (i < n) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    allAscii = false;
    if (i + 1 < n && (s[i] & 0xE0) == 0xC0 && (s[i + 1] & 0xC0) == 0x80) {
      ++valid;
      i += 2;
    } else {
      ++invalid;
      ++i;
    }
  }
  return !allAscii && valid > invalid ? 1 : 0;
}

std::u16string FindMetaCharset(const std::u16string& page) {
  PositionHolder at = 0;
  while (at >= 0) {
    std::u16string tag = TextBetweenMarkers(page, u"<meta", u">", at, false, true);
    if (!tag.empty()) {
      std::u16string charset = CharsetInMetaTag(tag);
      if (!charset.empty()) return charset;
    }
  }
  return {};
}

std::u16string DetectTextEncoding(const ByteBuffer& bytes, bool searchMeta, int* bomLength,
                                  const std::u16string& defaultName) {
  auto found = [&](const std::u16string& name, int length) {
    if (bomLength) *bomLength = length;
    return name;
  };
  if (StartsWith(bytes, {0xEF, 0xBB, 0xBF})) return found(kUtf8, 3);
  if (StartsWith(bytes, {0xFF, 0xFE})) return found(kUtf16, 2);
  if (StartsWith(bytes, {0xFE, 0xFF})) return found(kUtf16Be, 2);
  if (bytes.size() > 1) {
    if (bytes[1] == 0) return kUtf16;
    if (bytes[0] == 0) return kUtf16Be;
  }
  std::u16string result;
  if (searchMeta) {
    result = FindMetaCharsetInAnsiBytes(bytes);
    std::u16string upper = TextToUpperAscii(result);
    // A page that says UTF-16 in bytes that hold no zero byte (and, from the checks above, no
    // byte-order mark) is no UTF-16 page: its meta tag itself was read as single bytes.
    if ((IsUtf16LeName(upper) || upper == kUtf16Be) &&
        std::memchr(bytes.data(), 0, bytes.size()) == nullptr) {
      result.clear();
      upper.clear();
    }
    // Pages that declare a Chinese code page but are sent as UTF-8.
    if ((upper == u"GBK" || upper == u"GB2312") && IsLikelyUtf8(bytes)) result = kUtf8;
  }
  if (!result.empty()) return result;
  if (IsLikelyUtf8(bytes)) return kUtf8;
  if (!defaultName.empty()) return defaultName;
  result = SystemCodePageName();
  return result.empty() ? u"GBK" : result;
}

ByteBuffer BomBytesForEncoding(const std::u16string& name, int flag) {
  if (flag == 0) return {};
  std::u16string upper = TextToUpperAscii(name);
  if (upper == kUtf8) return {0xEF, 0xBB, 0xBF};
  if (IsUtf16LeName(upper)) return {0xFF, 0xFE};
  if (upper == kUtf16Be) return {0xFE, 0xFF};
  return {};
}

namespace {

bool ConvertBuffer(ByteBuffer& buffer, std::u16string& source, std::u16string& target,
                   int skipCount, const std::u16string& defaultName) {
  const std::u16string& systemName = SystemCodePageName();
  for (std::u16string* name : {&source, &target}) {
    std::u16string upper = TextToUpperAscii(*name);
    if (upper == u"ANSI")
      *name = defaultName.empty() ? systemName : defaultName;
    else if (upper == u"UTF8")
      *name = kUtf8;
  }
  const std::u16string from = TextToUpperAscii(source);
  const std::u16string to = TextToUpperAscii(target);
  if (from == to) {
    DropLeading(buffer, skipCount);
    return true;
  }
  const std::u16string nativeList = systemName + u"|UTF-8|UTF-16|UTF-16LE|UTF-16BE";
  if (TextInSeparatedList(from, nativeList, u"|", false) &&
      TextInSeparatedList(to, nativeList, u"|", false)) {
    DropLeading(buffer, skipCount);
    if (from == systemName) {
      AnsiBytesToUtf16Bytes(buffer);
      if (to == kUtf8)
        Utf16BytesToUtf8Bytes(buffer);
      else if (to == kUtf16Be)
        SwapUtf16ByteOrder(buffer);
    } else if (from == kUtf8) {
      Utf8BytesToUtf16Bytes(buffer);
      if (to == systemName)
        Utf16BytesToAnsiBytes(buffer);
      else if (to == kUtf16Be)
        SwapUtf16ByteOrder(buffer);
    } else if (from == kUtf16Be) {
      SwapUtf16ByteOrder(buffer);
      if (to == kUtf8)
        Utf16BytesToUtf8Bytes(buffer);
      else if (to == systemName)
        Utf16BytesToAnsiBytes(buffer);
    } else {
      if (to == kUtf8)
        Utf16BytesToUtf8Bytes(buffer);
      else if (to == systemName)
        Utf16BytesToAnsiBytes(buffer);
      else if (to == kUtf16Be)
        SwapUtf16ByteOrder(buffer);
    }
    return true;
  }
  // Any other pair goes through UTF-16 with iconv. The buffer is replaced only at the end, so an
  // unknown name leaves the caller's bytes as they were.
  size_t skip = skipCount > 0 ? std::min(buffer.size(), static_cast<size_t>(skipCount)) : 0;
  std::u16string text;
  ByteBuffer converted;
  if (!DecodeAny(source, buffer.data() + skip, buffer.size() - skip, text)) return false;
  if (!EncodeAny(target, text, converted)) return false;
  buffer = std::move(converted);
  return true;
}

}  // namespace

bool ConvertTextViaAdodbStream(ByteBuffer& buffer, std::u16string& source, std::u16string& target,
                               int skipCount, const std::u16string& defaultName) {
  try {
    return ConvertBuffer(buffer, source, target, skipCount, defaultName);
  } catch (const std::exception&) {
    // Out of memory on a huge buffer: a failed conversion, not the end of the program.
    return false;
  }
}

bool ConvertTextViaAdodbStream(ByteBuffer& buffer, const std::u16string& source,
                               const std::u16string& target, int skipCount,
                               const std::u16string& defaultName) {
  std::u16string from = source, to = target;
  return ConvertTextViaAdodbStream(buffer, from, to, skipCount, defaultName);
}

namespace {

// A name as the conversions read it: "ANSI" is the system code page, "UTF8" is "UTF-8".
std::u16string ConversionName(const std::u16string& name) {
  const std::u16string upper = TextToUpperAscii(name);
  if (upper == u"ANSI") return SystemCodePageName();
  if (upper == u"UTF8") return kUtf8;
  return name;
}

}  // namespace

bool DecodeWholeText(const ByteBuffer& bytes, const std::u16string& name, int skipCount,
                     std::u16string& text) {
  try {
    const size_t skip = skipCount > 0 ? std::min(bytes.size(), static_cast<size_t>(skipCount)) : 0;
    return DecodeAny(ConversionName(name), bytes.data() + skip, bytes.size() - skip, text);
  } catch (const std::exception&) {
    return false;  // out of memory
  }
}

bool EncodeWholeText(const std::u16string& text, const std::u16string& name, ByteBuffer& bytes) {
  try {
    return EncodeAny(ConversionName(name), text, bytes);
  } catch (const std::exception&) {
    return false;
  }
}

void SwapUtf16ByteOrder(ByteBuffer& buffer) {
  size_t i = 0;
  for (; i + 1 < buffer.size(); i += 2) std::swap(buffer[i], buffer[i + 1]);
  if (i < buffer.size()) buffer[i] = 0;
}

void AnsiBytesToUtf16Bytes(ByteBuffer& buffer) {
  std::u16string text;
  DecodeWithCharset("GBK", buffer.data(), LengthToFirstZero(buffer), text);
  buffer = TextToUtf16LeBytes(text);
}

void Utf8BytesToUtf16Bytes(ByteBuffer& buffer) {
  buffer = TextToUtf16LeBytes(Utf8ToText(
      std::string_view(reinterpret_cast<const char*>(buffer.data()), LengthToFirstZero(buffer))));
}

void Utf16BytesToAnsiBytes(ByteBuffer& buffer) {
  buffer = TextToAnsiBytes(Utf16BytesToText(buffer));
}

void Utf16BytesToUtf8Bytes(ByteBuffer& buffer) {
  buffer = TextToUtf8Bytes(Utf16BytesToText(buffer));
}

std::u16string AnsiBytesToText(const ByteBuffer& bytes) {
  std::u16string text;
  DecodeWithCharset("GBK", bytes.data(), LengthToFirstZero(bytes), text);
  return text;
}

std::u16string Utf16BytesToText(const ByteBuffer& bytes) {
  return Utf16UnitsToText(bytes.data(), bytes.size(), false, true);
}

std::u16string Utf16BytesToText(const uint8_t* data, size_t size) {
  return Utf16UnitsToText(data, size, false, true);
}

namespace {

bool DecodeBuffer(ByteBuffer& buffer, const std::u16string& path, std::u16string& encoding,
                  bool* hadMark, ByteBuffer* rawBytes, const std::u16string& defaultName) {
  std::u16string fallback = defaultName;
  if (fallback == u"系统默认" || fallback == u"默认") fallback.clear();
  if (!path.empty()) {
    bool read = false;
    buffer = FileReadAll(path, &read);
    if (rawBytes) *rawBytes = buffer;
    if (!read) {
      if (hadMark) *hadMark = false;
      return false;
    }
  }
  int markLength = 0;
  if (!encoding.empty()) {
    std::u16string upper = TextToUpperAscii(encoding);
    if (upper == kUtf8 && StartsWith(buffer, {0xEF, 0xBB, 0xBF}))
      markLength = 3;
    else if (IsUtf16LeName(upper) && StartsWith(buffer, {0xFF, 0xFE}))
      markLength = 2;
    else if (upper == kUtf16Be && StartsWith(buffer, {0xFE, 0xFF}))
      markLength = 2;
  } else {
    encoding = DetectTextEncoding(buffer, false, &markLength, fallback);
  }
  if (hadMark) *hadMark = markLength != 0;
  std::u16string target = kUtf16;
  return ConvertTextViaAdodbStream(buffer, encoding, target, markLength, fallback);
}

}  // namespace

bool DecodeTextByEncoding(ByteBuffer& buffer, const std::u16string& path, std::u16string& encoding,
                          bool* hadMark, ByteBuffer* rawBytes, const std::u16string& defaultName) {
  try {
    return DecodeBuffer(buffer, path, encoding, hadMark, rawBytes, defaultName);
  } catch (const std::exception&) {
    // A file too large to hold twice in memory fails like one that cannot be read.
    buffer.clear();
    buffer.shrink_to_fit();
    return false;
  }
}

std::u16string ReadTextFileDecoded(const std::u16string& path, std::u16string& encoding,
                                   bool* hadMark, const std::u16string& defaultName, bool* ok) {
  if (ok) *ok = false;
  try {
    ByteBuffer buffer;
    if (!DecodeTextByEncoding(buffer, path, encoding, hadMark, nullptr, defaultName)) return {};
    std::u16string text = Utf16BytesToText(buffer);
    if (ok) *ok = true;
    return text;
  } catch (const std::exception&) {
    return {};
  }
}
