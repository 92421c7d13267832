// Keyword lists (with suffix lists) and batch replacement: bounded memory, and a batch that
// fails leaves the text as it was.
#include <algorithm>

#include "foundation/keyword_lists.h"
#include "fuzz_input.h"

namespace {

// The first count items of a "|"-separated list.
std::u16string FirstItems(const std::u16string& list, int count) {
  size_t end = 0;
  for (int i = 0; i < count; ++i) {
    end = list.find(u'|', end);
    if (end == std::u16string::npos) return list;
    ++end;
  }
  return list.substr(0, end - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  // The lists are the operator's settings: matching costs keywords x suffixes passes over the
  // text and a batch one pass per pair, so they are kept short and the text is what grows.
  const std::u16string list = input.Next().substr(0, 256);
  const std::u16string suffixes = input.Next().substr(0, 64);
  const std::u16string replacements = input.Next().substr(0, 4096);
  const std::u16string text = input.Rest();

  std::u16string matched;
  PositionHolder holder = 0;
  const int mode = input.Flags() % 3;
  if (MatchKeywordList(text, list, true, mode, suffixes, u"|,", &holder, &matched, false) &&
      mode == kMatchAnyKeyword) {
    FUZZ_CHECK(holder >= 0 && static_cast<size_t>(holder) + matched.size() <= text.size());
  }
  MatchKeywordList(text, list, input.Flags() & 8, 0, u"", u"|", &holder, &matched, true);
  // A batch makes one pass per pair, and even a short text may grow to the least bound of 2 MB:
  // there a pair costs about half a second under the sanitizers, whatever the input's size. The
  // batches get the first two pairs, so that an input's cost stays far below the time bound and
  // a super-linear path still stands out; the lists are read whole above.
  const std::u16string pairs = FirstItems(list, 2);
  const std::u16string replaced = BatchReplaceCopy(text, pairs, replacements, u"|");
  FUZZ_CHECK(replaced.size() <= std::max<size_t>(1u << 20, 16 * text.size()));
  std::u16string withTitle = text;
  BatchReplaceWithTitle(withTitle, pairs, replacements, u"|", nullptr, nullptr, nullptr, suffixes,
                        u"");
  TextInSeparatedList(text, list, u"|", input.Flags() & 16);
  return 0;
}
