#include "platform/core/text.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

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

// The one UTF-8 rule of the system: the non-ASCII sequence at s[0] (n bytes available) as a code
// point. Over-long forms, surrogates and values above U+10FFFF are ill-formed. Returns the bytes
// used: the whole sequence when well-formed (ok true), else the maximal ill-formed prefix (at
// least 1), which decoders replace by one U+FFFD as WHATWG decoders do.
size_t DecodeUtf8Sequence(const unsigned char* s, size_t n, uint32_t& cp, bool& ok) {
  const unsigned char c = s[0];
  size_t len = 0;
  uint32_t min = 0;
  ok = false;
  if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
    len = 2;
    cp = c & 0x1F;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
    min = 0x10000;
  } else {
    return 1;
  }
  size_t k = 1;
  for (; k < len && k < n && (s[k] & 0xC0) == 0x80; ++k) cp = (cp << 6) | (s[k] & 0x3F);
  if (k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return k;
  ok = true;
  return len;
}

std::u16string DecodeUtf8(const unsigned char* s, size_t n) {
  // Never more code units than bytes: ASCII, two- and three-byte sequences give one unit, four
  // bytes two, and an ill-formed prefix of at least one byte one U+FFFD.
  std::u16string out(n, u'\0');
  char16_t* o = out.data();
  size_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      // Runs of ASCII (markup), eight bytes at a time.
      while (i + 8 <= n) {
        uint64_t word;
        std::memcpy(&word, s + i, 8);
        if (word & 0x8080808080808080ULL) break;
        for (int k = 0; k < 8; ++k) o[k] = s[i + k];
        o += 8;
        i += 8;
      }
      while (i < n && s[i] < 0x80) *o++ = s[i++];
      continue;
    }
    // Runs of other characters; well-formed three-byte sequences (CJK text) directly, everything
    // else by the one rule.
    while (i < n && s[i] >= 0x80) {
      const unsigned char c = s[i];
      if ((c & 0xF0) == 0xE0 && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 &&
          (s[i + 2] & 0xC0) == 0x80) {
        const uint32_t cp = (uint32_t(c & 0x0F) << 12) | (uint32_t(s[i + 1] & 0x3F) << 6) |
                            uint32_t(s[i + 2] & 0x3F);
        if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
          *o++ = static_cast<char16_t>(cp);
          i += 3;
          continue;
        }
      }
      uint32_t cp = 0;
      bool ok = false;
      i += DecodeUtf8Sequence(s + i, n - i, cp, ok);
      if (!ok) {
        *o++ = kReplacement;
      } else if (cp < 0x10000) {
        *o++ = static_cast<char16_t>(cp);
      } else {
        cp -= 0x10000;
        *o++ = static_cast<char16_t>(0xD800 | (cp >> 10));
        *o++ = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
      }
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

// A converter for one direction, borrowed from a small per-thread cache: opening a converter loads
// and relocates its module, which costs more than converting a page. iconv_t is not thread-safe,
// hence one cache per thread; the shift state is reset on every borrow.
class Iconv {
 public:
  Iconv(const char* to, const char* from) {
    key_.assign(to).append(1, '\0').append(from);
    auto& cache = Cache();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
      if (it->first == key_) {
        cd_ = it->second;
        cache.erase(it);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return;
      }
    }
    cd_ = iconv_open(to, from);
  }
  ~Iconv() {
    if (!ok()) return;
    if (!Reusable(key_)) {
      iconv_close(cd_);
      return;
    }
    auto& cache = Cache();
    cache.emplace_back(std::move(key_), cd_);
    if (cache.size() > kCacheSize) {
      iconv_close(cache.front().second);
      cache.erase(cache.begin());
    }
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

 private:
  static constexpr size_t kCacheSize = 8;
  // Converters that read or write a byte-order mark keep what they saw (and whether they wrote
  // one) for their whole life: a reset does not clear it, so a reused one would decode the next
  // text in the byte order of an earlier one. Those are opened fresh every time.
  static bool Reusable(const std::string& key) {
    std::string folded;
    for (char c : key)
      if (c != '-' && c != '_')
        folded.push_back(AsciiUpper(c));
    // The key is "to\0from"; the fixed UTF-16LE side never holds state.
    const size_t zero = folded.find('\0');
    for (std::string part : {folded.substr(0, zero), folded.substr(zero + 1)}) {
      if (part == "UTF16LE") continue;
      for (const char* stateful : {"UTF16", "UTF32", "UNICODE", "UCS", "10646", "UTF7", "WCHAR"})
        if (part.find(stateful) != std::string::npos) return false;
    }
    return true;
  }
  struct Entries : std::vector<std::pair<std::string, iconv_t>> {
    ~Entries() {
      for (auto& e : *this) iconv_close(e.second);
    }
  };
  static Entries& Cache() {
    thread_local Entries cache;
    return cache;
  }
  std::string key_;
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

}  // namespace

std::u16string Utf8ToText(std::string_view utf8) {
  return DecodeUtf8(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size());
}

std::u16string Utf8ToText(const ByteBuffer& utf8) { return DecodeUtf8(utf8.data(), utf8.size()); }

bool IsValidUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    uint32_t cp = 0;
    bool ok = false;
    i += DecodeUtf8Sequence(s + i, n - i, cp, ok);
    if (!ok) return false;
  }
  return true;
}

std::string TextToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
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

bool CharsetIsSupported(const char* charset) {
  Iconv cv("UTF-16LE", charset);
  return cv.ok();
}

namespace {

// GBK is the system code page and the commonest page charset, so it gets a table of its own, filled
// once from iconv (same results, including what counts as invalid) and then read directly: iconv
// goes through UCS-4 and costs several times more per character.
struct GbkTable {
  char16_t single[128] = {};     // bytes 0x80..0xFF alone; 0 = invalid
  char16_t pair[126][191] = {};  // lead 0x81..0xFE, trail 0x40..0xFE; 0 = invalid
  bool ok = false;
  GbkTable() {
    iconv_t cd = iconv_open("UTF-16LE", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    auto one = [&](const char* bytes, size_t n) -> char16_t {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      char* in = const_cast<char*>(bytes);
      char16_t unit[2] = {0, 0};
      char* o = reinterpret_cast<char*>(unit);
      size_t inLeft = n, oLeft = sizeof(unit);
      if (iconv(cd, &in, &inLeft, &o, &oLeft) == static_cast<size_t>(-1) || inLeft != 0 ||
          oLeft != 2)
        return 0;
      return unit[0];
    };
    for (int b = 0x80; b <= 0xFF; ++b) {
      char c = static_cast<char>(b);
      single[b - 0x80] = one(&c, 1);
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead)
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        pair[lead - 0x81][trail - 0x40] = one(two, 2);
      }
    iconv_close(cd);
    ok = true;
  }
};

bool IsGbkName(const char* charset) {
  std::string_view name(charset);
  auto same = [&](std::string_view want) {
    if (name.size() != want.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
      if ((name[i] | 0x20) != (want[i] | 0x20)) return false;
    return true;
  };
  return same("GBK") || same("CP936");
}

bool DecodeGbk(const uint8_t* data, size_t size, std::u16string& out) {
  static const GbkTable table;
  if (!table.ok) return false;
  out.resize(size);
  char16_t* o = out.data();
  size_t i = 0;
  while (i < size) {
    const uint8_t b = data[i];
    if (b < 0x80) {
      *o++ = b;
      ++i;
      continue;
    }
    if (b >= 0x81 && b <= 0xFE && i + 1 < size && data[i + 1] >= 0x40 && data[i + 1] <= 0xFE) {
      if (char16_t u = table.pair[b - 0x81][data[i + 1] - 0x40]) {
        *o++ = u;
        i += 2;
        continue;
      }
    }
    // A byte that starts nothing valid is substituted alone, as the iconv path does.
    const char16_t u = table.single[b - 0x80];
    *o++ = u ? u : kReplacement;
    ++i;
  }
  out.resize(o - out.data());
  return true;
}

}  // namespace

bool DecodeWithCharset(const char* charset, const uint8_t* data, size_t size, std::u16string& out) {
  out.clear();
  if (IsGbkName(charset) && DecodeGbk(data, size, out)) return true;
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
    size_t r = iconv(cv.get(), src, srcLeft, &o, &oLeft);
    out.append(chunk, (sizeof(chunk) - oLeft) / 2);
    return r;
  };
  static_assert(std::endian::native == std::endian::little);
  while (inLeft > 0) {
    if (run(&in, &inLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ or a truncated sequence at the end: substitute one byte and go on. Some converters
    // report the error after taking the whole input (a broken sequence at the very end), so
    // nothing may be left to skip.
    out.push_back(kReplacement);
    if (inLeft == 0) break;
    ++in;
    --inLeft;
    iconv(cv.get(), nullptr, nullptr, nullptr, nullptr);
  }
  run(nullptr, nullptr);
  return true;
}

bool EncodeWithCharset(const char* charset, std::u16string_view text, ByteBuffer& out) {
  out.clear();
  Iconv cv(charset, "UTF-16LE");
  if (!cv.ok()) return false;
  out.reserve(text.size() * 2);
  // char16_t is already UTF-16LE in memory on this little-endian machine.
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
  size_t inLeft = text.size() * 2;
  char chunk[32768];
  auto run = [&](char** src, size_t* srcLeft) {
    char* o = chunk;
    size_t oLeft = sizeof(chunk);
    size_t r = iconv(cv.get(), src, srcLeft, &o, &oLeft);
    out.insert(out.end(), chunk, o);
    return r;
  };
  while (inLeft > 0) {
    if (run(&in, &inLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // A character the charset cannot hold (or a lone surrogate): "?" as the Windows converters do.
    out.push_back('?');
    size_t skip = 2;
    if (inLeft >= 4) {
      char16_t hi, lo;
      std::memcpy(&hi, in, 2);
      std::memcpy(&lo, in + 2, 2);
      if (hi >= 0xD800 && hi <= 0xDBFF && lo >= 0xDC00 && lo <= 0xDFFF) skip = 4;
    }
    if (skip > inLeft) skip = inLeft;
    in += skip;
    inLeft -= skip;
    iconv(cv.get(), nullptr, nullptr, nullptr, nullptr);
  }
  run(nullptr, nullptr);
  return true;
}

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

std::u16string BytesToHexText(const uint8_t* data, size_t size) {
  std::u16string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(kUpperHexDigits[data[i] >> 4]);
    out.push_back(kUpperHexDigits[data[i] & 0x0F]);
  }
  return out;
}

std::u16string HexTextFromUInt32(uint32_t value, int minWidth) {
  std::u16string out;
  do {
    out.insert(out.begin(), kUpperHexDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  while (static_cast<int>(out.size()) < minWidth) out.insert(out.begin(), u'0');
  return out;
}

std::u16string TextToLowerAscii(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = AsciiLower(c);
  return out;
}

std::u16string TextToUpperAscii(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = AsciiUpper(c);
  return out;
}

ByteBuffer TextToUtf16LeBytes(std::u16string_view text) {
  static_assert(std::endian::native == std::endian::little);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  return ByteBuffer(bytes, bytes + text.size() * 2);
}

std::u16string DecimalText(int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

int32_t DecimalTextToInt(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t value = 0;
  constexpr int64_t kLimit = static_cast<int64_t>(INT32_MAX) + 1;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > kLimit) value = kLimit;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(value);
}
