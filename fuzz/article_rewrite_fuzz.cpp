// The article re-save's rules over hostile articles and addresses: the exclusion wildcard against
// the regular expression it stands for, address resolution, whole-occurrence rewriting and the
// writing back in an encoding.
#include <algorithm>

#include "foundation/regex.h"
#include "fuzz_input.h"
#include "runs/article_run.h"

namespace {
bool IsAscii(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  // The wildcard is the operator's setting: kept short; addresses and articles grow.
  const std::u16string wildcard = input.Next().substr(0, 64);
  const std::u16string from = input.Next();
  const std::u16string to = input.Next();
  const std::u16string article = input.Rest();

  ExclusionPattern pattern;
  pattern.Set(wildcard);
  const bool excluded = pattern.Excludes(from);
  // Where a backtracking engine stays quick, both must agree: excluded when the wildcard's first
  // match is not empty. Only ASCII, whose case folding both share.
  if (!wildcard.empty() && wildcard.size() <= 12 && from.size() <= 48 && IsAscii(wildcard) &&
      IsAscii(from)) {
    rg_DorvaneZhengZeBiaoDaShiLei regex;
    if (regex.RegexSetPattern(WildcardToRegex(wildcard), false) == 1)
      FUZZ_CHECK(excluded == (regex.RegexReplace(from, u"") != from));
  }
  pattern.Excludes(article);

  const ResolvedAddress resolved = ResolvePictureAddress(from, to);
  if (resolved.needsPrefix) FUZZ_CHECK(resolved.relative && resolved.address == from);
  if (!resolved.relative) FUZZ_CHECK(resolved.address == from);
  OutputAddress(to, from);

  rg_ZhuaiCunShuJuLei record;
  record.content = article;
  const int count = ReplaceWholeAddress(record, from, to);
  FUZZ_CHECK(count >= 0);
  FUZZ_CHECK(record.content.size() + count * from.size() == article.size() + count * to.size());
  // Rewritten addresses are never rewritten again.
  const size_t before = record.content.size();
  const int again = ReplaceWholeAddress(record, to, from);
  FUZZ_CHECK(record.content.size() + again * to.size() == before + again * from.size());

  static const char16_t* const kEncodings[] = {u"UTF-8", u"GBK", u"UTF-16", u"UTF-16BE", u"BIG5"};
  record.encoding = kEncodings[input.Flags() % 5];
  record.hasByteOrderMark = (input.Flags() & 8) != 0;
  ByteBuffer bytes;
  std::u16string reason;
  const bool written = EncodeArticle(record, bytes, reason);
  if (!written) FUZZ_CHECK(!reason.empty());
  // UTF-8 and UTF-16 hold every text without a lone surrogate, its zero characters too.
  if (record.encoding.starts_with(u"UTF") && !fuzz::HasLoneSurrogate(record.content))
    FUZZ_CHECK(written);
  return 0;
}
