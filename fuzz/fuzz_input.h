// What every fuzz target shares: the input cut into texts, and checks that end the run with a
// message (in the fuzzer and in the plain replay driver alike).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/text.h"

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

namespace fuzz {

// The input as texts. The first byte picks the reading: even, the rest is UTF-8 (easy for the
// fuzzer to grow from text seeds); odd, raw UTF-16LE code units (lone surrogates, zeros). Parts
// are separated by U+241E (SYMBOL FOR RECORD SEPARATOR, "\xE2\x90\x9E" in UTF-8 seeds).
class Input {
 public:
  Input(const uint8_t* data, size_t size) {
    if (size == 0) return;
    const uint8_t* rest = data + 1;
    const size_t length = size - 1;
    if (data[0] % 2 == 0) {
      text_ = Utf8ToText(std::string_view(reinterpret_cast<const char*>(rest), length));
    } else {
      text_.resize(length / 2);
      for (size_t i = 0; i < text_.size(); ++i)
        text_[i] = static_cast<char16_t>(rest[2 * i] | (rest[2 * i + 1] << 8));
    }
    flags_ = size > 1 ? data[1] : 0;
  }

  // The next part (empty when the input is used up).
  std::u16string Next() {
    if (at_ > text_.size()) return {};
    size_t end = text_.find(kSeparator, at_);
    if (end == std::u16string::npos) end = text_.size();
    std::u16string part = text_.substr(at_, end - at_);
    at_ = end + 1;
    return part;
  }
  // Everything not yet taken.
  std::u16string Rest() {
    if (at_ > text_.size()) return {};
    std::u16string rest = text_.substr(at_);
    at_ = text_.size() + 1;
    return rest;
  }
  const std::u16string& Whole() const { return text_; }
  // A few bits to choose modes with (the second byte).
  uint8_t Flags() const { return flags_; }

  static constexpr char16_t kSeparator = u'\u241E';

 private:
  std::u16string text_;
  size_t at_ = 0;
  uint8_t flags_ = 0;
};

inline bool HasLoneSurrogate(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) return true;
  }
  return false;
}

// A name the file system may be given: no separator or control character, not "." or ".." even
// after trailing blanks and dots are trimmed (no name of dots and blanks only), within 255 UTF-8
// bytes.
inline bool IsSafeName(std::u16string_view name) {
  if (name.find_first_of(u"/") != std::u16string_view::npos) return false;
  for (char16_t c : name)
    if (c < 0x20) return false;
  if (name.find(u'.') != std::u16string_view::npos &&
      name.find_first_not_of(u". ") == std::u16string_view::npos)
    return false;
  return TextToUtf8(name).size() <= 255;
}

}  // namespace fuzz
