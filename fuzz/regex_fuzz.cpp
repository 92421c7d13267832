// Regular expressions with replacement templates, and wildcards: every call ends within its
// budget, a replace never builds past its bound, a wildcard's match is a piece of the text.
#include <algorithm>

#include "foundation/regex.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const std::u16string pattern = input.Next();
  const std::u16string replacement = input.Next();
  const std::u16string text = input.Rest();

  rg_DorvaneZhengZeBiaoDaShiLei regex;
  if (regex.RegexSetPattern(pattern, input.Flags() & 1)) {
    const std::u16string replaced = regex.RegexReplace(text, replacement);
    FUZZ_CHECK(replaced.size() <=
               std::max<size_t>(1u << 20, 16 * text.size()) + replacement.size() + text.size());
  }
  std::u16string matched;
  if (WildcardMatch(text, pattern, input.Flags() & kWildcardIgnoreCase, matched)) {
    FUZZ_CHECK(text.find(matched) != std::u16string::npos);
  }
  return 0;
}
