/*
 * Implements the shared text helpers: cutting pieces between markers, trimming, splitting,
 * replacing, line-break normalising, percent-decoding, hashing bytes, building random texts and
 * mapping a Content-Type to an extension. TextsBetweenMarkers calls TextBetweenMarkers again and
 * again, passing the position holder from each cut to the next until it turns negative.
 * ExtensionForContentType walks MimeExtensionTable row by row and splits each row with
 * SplitTrimmed. The only shared state is randomTextSeeded, which MakeRandomText uses so that it
 * seeds the generator at most once.
 */
#include "foundation/text_utils.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "foundation/fast_search.h"
#include "platform/core/desktop.h"
#include "platform/core/runtime.h"
#include "platform/core/text.h"

// Each row is split at '|' on every lookup, and a row that does not split into exactly two trimmed
// parts is skipped. Because the first row whose type occurs anywhere in the Content-Type wins, the
// order of the rows decides the result: "text/plain; charset=utf-8" gives "txt".
const std::array<std::u16string_view, 36> MimeExtensionTable = {
    u"text/plain|txt",
    u"text/html|html",
    u"text/css|css",
    u"text/csv|csv",
    u"text/javascript|js",
    u"text/markdown|md",
    u"image/gif|gif",
    u"image/jpeg|jpg",
    u"image/png|png",
    u"image/svg+xml|svg",
    u"image/tiff|tiff",
    u"audio/mpeg|mp3",
    u"audio/wav|wav",
    u"audio/aac|aac",
    u"audio/ogg|ogg",
    u"video/mp4|mp4",
    u"video/quicktime|mov",
    u"video/mpeg|mpg",
    u"video/webm|webm",
    u"video/ogg|ogv",
    u"application/octet-stream|exe",
    u"application/pdf|pdf",
    u"application/msword|doc",
    u"application/vnd.openxmlformats-officedocument.wordprocessingml.document|docx",
    u"application/vnd.ms-excel|xls",
    u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet|xlsx",
    u"application/vnd.ms-powerpoint|ppt",
    u"application/vnd.openxmlformats-officedocument.presentationml.presentation|pptx",
    u"application/zip|zip",
    u"application/x-rar-compressed|rar",
    u"application/java-archive|jar",
    u"application/json|json",
    u"application/xml|xml",
    u"application/x-shockwave-flash|swf",
    u"application/vnd.android.package-archive|apk",
    u"application/x-msdownload|exe",
};

namespace {

int Length(std::u16string_view text) { return static_cast<int>(text.size()); }

// Splits at any of the separator characters, trims each item and drops empty items.
std::vector<std::u16string_view> SplitTrimmed(std::u16string_view text, char16_t separator) {
  // The loop runs while from <= size, so a trailing separator yields one more empty part, which is
  // then dropped. For example, "a| b|" gives "a" and "b".
  std::vector<std::u16string_view> parts;
  size_t from = 0;
  while (from <= text.size()) {
    size_t to = text.find(separator, from);
    if (to == std::u16string_view::npos) to = text.size();
    std::u16string_view part = TrimListBlanks(text.substr(from, to - from));
    if (!part.empty()) parts.push_back(part);
    from = to + 1;
  }
  return parts;
}

// Two successive 15-bit draws as one value: (r1 << 16) | r2.
uint32_t RandomValue() {
  const uint32_t r1 = static_cast<uint32_t>(Rand15());
  const uint32_t r2 = static_cast<uint32_t>(Rand15());
  // Bit 15 and bit 31 come from the top bits of the two draws.
  return (r1 << 16) | r2;
}

// exchange returns the old value, so only the first caller that finds it false does the seeding.
std::atomic<bool> randomTextSeeded{false};

}  // namespace

// A hyphen in the last position cannot be followed by '>', so the search ends there with -1. For
// "a-b->c", the hyphen at 1 is followed by 'b', and the search from 2 finds the hyphen at 3, which
// is returned.
int FindArrowMarker(std::u16string_view text) {
  size_t from = 0;
  while (true) {
    const size_t hyphen = text.find(u'-', from);
    if (hyphen == std::u16string_view::npos || hyphen + 1 >= text.size()) return -1;
    if (text[hyphen + 1] == u'>') return static_cast<int>(hyphen);
    from = hyphen + 1;
  }
}

std::u16string TextBetweenMarkers(std::u16string_view text, std::u16string_view left,
                                  std::u16string_view right, PositionHolder& holder, bool reverse,
                                  bool icase, std::vector<int32_t>* leftPositions) {
  // Forward example with "<a>x</a><a>y</a>", left "<a>", right "</a>" and holder 0: leftAt is 0,
  // pieceStart 3, pieceEnd 4, the piece is "x" and the holder becomes 8. The next call gives "y"
  // with holder 16, and the call after that fails and sets -2.
  const int p = holder;
  int pieceStart = 0;
  int pieceEnd = 0;
  int leftAt = 0;
  if (!reverse) {
    if (!left.empty()) {
      leftAt = p < 0 ? -1 : FastFind(text, left, p, icase);
      if (leftAt < 0) {
        holder = -2;
        return {};
      }
    }
    // With an empty left marker, leftAt stays 0, so the piece starts at the text's start and the
    // right marker is searched from there, whatever the holder was.
    pieceStart = leftAt + Length(left);
    pieceEnd = right.empty() ? Length(text) : FastFind(text, right, pieceStart, icase);
  } else {
    pieceEnd = right.empty() ? Length(text) : (p < 0 ? -1 : FastFind(text, right, p, icase));
    if (pieceEnd >= 0 && !left.empty()) {
      leftAt = pieceEnd == 0 ? -1 : FastFindLast(text, left, pieceEnd, icase);
    }
    // A left marker before the start position belongs to an earlier piece.
    if (leftAt < 0 || leftAt < p) pieceEnd = -1;
    // When leftAt is -1 with a non-empty left marker, pieceEnd has already been set to -1 and the
    // code below fails before this start is used.
    pieceStart = leftAt + Length(left);
  }
  if (pieceEnd < 0) {
    holder = -2;
    return {};
  }
  if (leftPositions) leftPositions->push_back(leftAt);
  holder = pieceEnd + Length(right);
  return std::u16string(text.substr(pieceStart, pieceEnd - pieceStart));
}

void TextsBetweenMarkers(std::vector<std::u16string>& out, std::u16string_view text,
                         std::u16string_view left, std::u16string_view right,
                         PositionHolder* holder, std::vector<int32_t>* positions,
                         bool withMarkers) {
  if (positions) positions->clear();
  out.clear();
  PositionHolder fresh = 0;
  PositionHolder& at = holder ? *holder : fresh;
  // A negative holder, such as the -2 left by a finished walk, gives no pieces.
  if (at < 0) return;
  bool first = true;
  // The window stays responsive on a long walk, but pumping costs far more than one piece: the
  // messages are dispatched at the start and then at most once per interval.
  constexpr auto kPumpInterval = std::chrono::milliseconds(15);
  auto pumped = std::chrono::steady_clock::now();
  PumpMessages();
  do {
    if (const auto now = std::chrono::steady_clock::now(); now - pumped >= kPumpInterval) {
      PumpMessages();
      pumped = now;
    }
    const PositionHolder before = at;
    const size_t collected = positions ? positions->size() : 0;
    // The walk is always forward and ignores case, whatever the caller's markers look like.
    std::u16string piece = TextBetweenMarkers(text, left, right, at, false, true, positions);
    // Only an empty left marker can leave the position where it was; the search then finds the
    // same piece for ever, so a repeat ends the walk.
    const bool stuck = at >= 0 && at <= before;
    // Example with an empty left marker, right "," and text "a,b": the first call gives "a" and
    // moves the holder from 0 to 2. The second call cuts "a" again and leaves the holder at 2, so
    // it counts as stuck and the walk ends with only "a".
    if (stuck && !first) {
      // Drops the position that the repeated call appended, so positions lists each distinct cut
      // once.
      if (positions) positions->resize(collected);
      break;
    }
    first = false;
    if (!piece.empty()) {
      if (withMarkers) {
        std::u16string marked;
        marked.reserve(left.size() + piece.size() + right.size());
        marked.append(left).append(piece).append(right);
        out.push_back(std::move(marked));
      } else {
        out.push_back(std::move(piece));
      }
    }
    if (stuck) break;
  } while (at >= 0);
}

ByteBuffer ByteBufferMidChecked(const ByteBuffer& bytes, int start, int count) {
  const int64_t size = static_cast<int64_t>(bytes.size());
  // The end is computed in 64 bits, so start + count cannot overflow. Since size - 1 is -1 for an
  // empty buffer, every start fails there. With 10 bytes, start 8 and count 5 give the 2 bytes
  // 8..9.
  if (start < 0 || start > size - 1 || count < 0) return {};
  const int64_t end = std::min<int64_t>(size, static_cast<int64_t>(start) + count);
  return ByteBuffer(bytes.begin() + start, bytes.begin() + end);
}

void TrimSpacesInPlace(std::u16string& text) {
  auto blank = [](char16_t c) { return c <= 32 || c == 0x00A0 || c == 0x3000; };
  size_t end = text.size();
  while (end > 0 && blank(text[end - 1])) --end;
  size_t begin = 0;
  while (begin < end && blank(text[begin])) ++begin;
  // The end is trimmed before the start, so the start scan stops at end; an all-blank text becomes
  // empty.
  text.erase(end);
  text.erase(0, begin);
}

char16_t FirstCharOrSpace(std::u16string_view text) { return text.empty() ? u' ' : text.front(); }

void RemovePrefixInPlace(std::u16string& text, int n, std::u16string_view prefix) {
  if (n <= 0) return;
  const size_t count = static_cast<size_t>(n);
  // substr clamps to the text, so with n = 5 and prefix "ab" the text "ab" matches and is emptied.
  if (!prefix.empty() && std::u16string_view(text).substr(0, count) != prefix) return;
  text.erase(0, std::min(count, text.size()));
}

int DropTrailingCharInPlace(std::u16string& text, std::u16string_view c) {
  // c is compared with the last character as a one-character view, so a c of two or more
  // characters never matches and 0 is returned.
  if (!c.empty() && (text.empty() || c != std::u16string_view(&text.back(), 1))) return 0;
  if (text.empty()) return 0;
  text.pop_back();
  return 1;
}

std::u16string DropLeadingChar(std::u16string_view text, std::u16string_view c) {
  if (text.empty()) return {};
  // As in DropTrailingCharInPlace, a c longer than one character never matches, and the text comes
  // back whole.
  if (!c.empty() && c != text.substr(0, 1)) return std::u16string(text);
  return std::u16string(text.substr(1));
}

std::u16string ReplaceInCopy(std::u16string_view text, std::u16string_view find,
                             std::u16string_view replacement, int start, int count) {
  if (start < 0) start = 0;
  if (count == 0 || find.empty() || static_cast<size_t>(start) >= text.size() ||
      text.size() < find.size()) {
    return std::u16string(text);
  }
  std::u16string result;
  result.reserve(text.size());
  // copied starts at 0, so the text before start is kept as it is. For "a-b-c" with find "-",
  // replacement "+" and start 2, the first match is at 3 and the result is "a-b+c".
  size_t copied = 0;
  int p = FastFind(text, find, start, false);
  int done = 0;
  while (p >= 0 && (count < 0 || done < count)) {
    result.append(text.substr(copied, p - copied)).append(replacement);
    copied = p + find.size();
    ++done;
    // The next search starts after the match, so matches do not overlap: "aaa" with find "aa"
    // gives one replacement.
    p = FastFind(text, find, static_cast<int>(copied), false);
  }
  result.append(text.substr(copied));
  return result;
}

void NormalizeLineBreaks(std::u16string& text, std::u16string_view replacement) {
  // One direct pass; the text is only rebuilt when it holds a lone CR or LF.
  const size_t n = text.size();
  size_t i = 0;
  for (; i < n; ++i) {
    const char16_t c = text[i];
    if (c == u'\r') {
      if (i + 1 < n && text[i + 1] == u'\n') {
        ++i;
        continue;
      }
      break;
    }
    if (c == u'\n') break;
  }
  // A text with no line breaks, or with only CR LF pairs, is left untouched and not copied.
  if (i >= n) return;
  std::u16string result;
  result.reserve(n + n / 16);
  result.append(text, 0, i);
  // Example with replacement "\r\n": "a\nb\r\nc\r" becomes "a\r\nb\r\nc\r\n", because the pair is
  // kept and the lone LF and the final lone CR are replaced.
  for (; i < n; ++i) {
    const char16_t c = text[i];
    if (c == u'\r') {
      if (i + 1 < n && text[i + 1] == u'\n') {
        result.append(u"\r\n");
        ++i;
      } else {
        result.append(replacement);
      }
    } else if (c == u'\n') {
      result.append(replacement);
    } else {
      result.push_back(c);
    }
  }
  text.swap(result);
}

std::u16string RecordSeparatorText() { return std::u16string(1, char16_t(0x1E)); }

void UrlPercentDecode(std::u16string& text) {
  auto hexValue = [](char16_t c) { return HexDigitValue(c); };
  std::string bytes;
  bytes.reserve(text.size());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const char16_t c = text[i];
    // An escape needs two hex digits after '%', so a trailing "%4" is copied as plain characters.
    // Decoded bytes are only turned into text at the end, so "%C3%A9" becomes the single character
    // é rather than two.
    if (c == u'%' && i + 2 < n && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 3;
    } else if (c < 0x80) {
      bytes.push_back(static_cast<char>(c));
      ++i;
    } else {
      // A run of non-ASCII characters keeps its surrogate pairs together.
      size_t j = i;
      while (j < n && text[j] >= 0x80) ++j;
      bytes += TextToUtf8(std::u16string_view(text).substr(i, j - i));
      i = j;
    }
  }
  // A decoded zero byte ends the text, as a C string would.
  const size_t zero = bytes.find('\0');
  if (zero != std::string::npos) bytes.resize(zero);
  text = Utf8ToText(bytes);
}

ByteBuffer EncodeTextUtf8OrAnsi(std::u16string_view text, bool utf8) {
  return utf8 ? TextToUtf8Bytes(text) : TextToAnsiBytes(text);
}

uint64_t BytesHash64(const ByteBuffer& bytes) {
  const size_t n = bytes.size();
  uint64_t h64 = 0;
  for (size_t i = 0; i < n; ++i) {
    // A 32-bit signed product of position and byte, widened with its sign.
    const uint32_t product = static_cast<uint32_t>(i + 1) * bytes[i];
    // The products of position and byte are combined with base 31, and any product above 2^31
    // enters as a negative value. For example, the single byte {1} gives h64 = 1.
    h64 = h64 * 31 + static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(product)));
  }
  // The second hash starts from the length and takes little-endian 4-byte words, then the
  // remaining bytes, each with base 5. For {1} that is h = 1·5 + 1 = 6, and the result is 6 + 1·1
  // = 7. Keys that are already stored depend on every one of these steps.
  uint32_t h = static_cast<uint32_t>(n);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const uint32_t word = uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 |
                          uint32_t(bytes[i + 2]) << 16 | uint32_t(bytes[i + 3]) << 24;
    h = h * 5 + word;
  }
  for (; i < n; ++i) h = h * 5 + bytes[i];
  const uint32_t h32 = h & 0x7FFFFFFFu;
  return h32 + static_cast<uint64_t>(n) * h64;
}

std::u16string MakeRandomText(int minLength, int maxLength, bool digits, bool lower, bool upper) {
  // Seeded once per process; the range draws below come from the platform's own operation.
  if (!ThreadRandomSeeded() && !randomTextSeeded.exchange(true)) SeedRand15(TickCount());
  const int length = RandomInRange(minLength, maxLength);
  enum Kind { kDigit, kLower, kUpper };
  Kind kinds[3];
  int kindCount = 0;
  if (digits) kinds[kindCount++] = kDigit;
  if (lower) kinds[kindCount++] = kLower;
  if (upper) kinds[kindCount++] = kUpper;
  if (kindCount == 0 || length <= 0) return {};
  std::u16string result;
  result.reserve(length);
  for (int i = 0; i < length; ++i) {
    // The kind is drawn first, so with digits and lower enabled each character is a digit half the
    // time, not 10 times in 36.
    switch (kinds[RandomInRange(0, kindCount - 1)]) {
      case kDigit:
        result.push_back(static_cast<char16_t>(u'0' + RandomValue() % 10));
        break;
      case kLower:
        result.push_back(static_cast<char16_t>(97 + RandomValue() % 26));
        break;
      case kUpper:
        result.push_back(static_cast<char16_t>(65 + RandomValue() % 26));
        break;
    }
  }
  return result;
}

std::u16string ExtensionForContentType(std::u16string_view contentType,
                                       std::u16string_view defaultExtension) {
  for (std::u16string_view entry : MimeExtensionTable) {
    const std::vector<std::u16string_view> parts = SplitTrimmed(entry, u'|');
    if (parts.size() != 2) continue;
    // The comparison ignores case, so "Image/PNG" gives "png".
    if (FastFind(contentType, parts[0], 0, true) >= 0) return std::u16string(parts[1]);
  }
  return std::u16string(defaultExtension);
}

std::u16string_view TrimListBlanks(std::u16string_view text) {
  // The result is a view into the caller's text, so that text must outlive it.
  size_t a = 0, b = text.size();
  while (a < b && IsListBlank(text[a])) ++a;
  while (b > a && IsListBlank(text[b - 1])) --b;
  return text.substr(a, b - a);
}

std::vector<std::u16string> SplitAtSeparator(std::u16string_view text,
                                             std::u16string_view separator) {
  std::vector<std::u16string> parts;
  if (text.empty()) return parts;
  if (separator.empty()) return {std::u16string(text)};
  size_t start = 0;
  while (true) {
    size_t at = text.find(separator, start);
    if (at == std::u16string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

std::vector<std::u16string> SplitTrimmedList(const std::u16string& text,
                                             std::u16string_view separators) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    // find_first_of splits at any single character of separators, unlike SplitAtSeparator, which
    // matches the whole separator. With no separators, the whole trimmed text is one part, and an
    // empty text gives no parts.
    size_t end = text.find_first_of(separators, start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string_view part = TrimListBlanks(std::u16string_view(text).substr(start, end - start));
    if (!part.empty()) parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

void ReplaceAllIgnoringCase(std::u16string& text, std::u16string_view token,
                            const std::u16string& value) {
  std::u16string lowerToken = TextToLowerAscii(token);
  std::u16string out;
  std::u16string lower = TextToLowerAscii(text);
  size_t start = 0;
  // Positions found in the lowered copy are used on the original text, which relies on ASCII
  // folding keeping every position the same. Each search resumes after the token, so "A-b-a" with
  // token "a" and value "x" gives "x-b-x", and value is never searched.
  for (size_t at = lower.find(lowerToken); at != std::u16string::npos;
       at = lower.find(lowerToken, start)) {
    out.append(text, start, at - start);
    out += value;
    start = at + token.size();
  }
  out.append(text, start, std::u16string::npos);
  text = std::move(out);
}
