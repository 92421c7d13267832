#include "foundation/regex.h"

#include <algorithm>

#include "foundation/text_classes.h"
#include "platform/core/regex_engine.h"

namespace {

// The least output a replace may always build, in code units (2 MB of text).
constexpr size_t kMaxReplaceResult = 1 << 20;

// Expands a replacement template for one match: $1..$99 (two digits only when that group
// exists), $& the match, $` the text before it, $' the text after it, $$ a dollar sign. Anything
// else, such as a group that does not exist, stays as written.
// False, with the output left part-built, once it would pass maxSize units.
bool AppendExpansion(std::u16string& out, std::u16string_view replacement,
                     std::u16string_view subject, const RegexGroups& groups, size_t maxSize) {
  const int groupCount = static_cast<int>(groups.size()) - 1;
  bool fits = true;
  auto append = [&](std::u16string_view piece) {
    if (piece.size() > maxSize - std::min(maxSize, out.size())) fits = false;
    if (fits) out.append(piece);
  };
  auto appendGroup = [&](int g) {
    if (groups[g].first >= 0) {
      append(subject.substr(groups[g].first, groups[g].second - groups[g].first));
    }
  };
  const size_t n = replacement.size();
  for (size_t i = 0; i < n && fits; ++i) {
    const char16_t c = replacement[i];
    if (c != u'$' || i + 1 >= n) {
      out.push_back(c);
      continue;
    }
    const char16_t next = replacement[i + 1];
    if (next == u'$') {
      out.push_back(u'$');
      ++i;
    } else if (next == u'&') {
      appendGroup(0);
      ++i;
    } else if (next == u'`') {
      append(subject.substr(0, groups[0].first));
      ++i;
    } else if (next == u'\'') {
      append(subject.substr(groups[0].second));
      ++i;
    } else if (next >= u'0' && next <= u'9') {
      const int one = next - u'0';
      const bool hasSecond = i + 2 < n && replacement[i + 2] >= u'0' && replacement[i + 2] <= u'9';
      const int two = hasSecond ? one * 10 + (replacement[i + 2] - u'0') : -1;
      if (two >= 1 && two <= groupCount) {
        appendGroup(two);
        i += 2;
      } else if (one >= 1 && one <= groupCount) {
        appendGroup(one);
        ++i;
      } else {
        out.push_back(c);
      }
    } else {
      out.push_back(c);
    }
  }
  return fits && out.size() <= maxSize;
}

// Length of the code point at position i (a surrogate pair counts as two units).
int CodePointLength(std::u16string_view text, size_t i) {
  if (i + 1 < text.size() && text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 &&
      text[i + 1] <= 0xDFFF) {
    return 2;
  }
  return 1;
}

// The engine runs in UTF mode, where a lone surrogate matches nothing, not even [\s\S]; the
// system treats every code unit as a character. A lone surrogate is matched as U+FFFD in a copy
// of the same length, so positions stay valid and results are cut from the caller's text.
// Returns the text itself when it holds no lone surrogate.
std::u16string_view MatchableText(std::u16string_view text, std::u16string& copy) {
  auto isHigh = [](char16_t c) { return c >= 0xD800 && c <= 0xDBFF; };
  auto isLow = [](char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
  bool copied = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (isHigh(c) && i + 1 < text.size() && isLow(text[i + 1])) {
      ++i;
      continue;
    }
    if (!isHigh(c) && !isLow(c)) continue;
    if (!copied) {
      copy.assign(text);
      copied = true;
    }
    copy[i] = 0xFFFD;
  }
  return copied ? std::u16string_view(copy) : text;
}

}  // namespace

rg_DorvaneZhengZeBiaoDaShiLei::rg_DorvaneZhengZeBiaoDaShiLei(
    const rg_DorvaneZhengZeBiaoDaShiLei& other)
    : state_(other.Load()) {}

rg_DorvaneZhengZeBiaoDaShiLei& rg_DorvaneZhengZeBiaoDaShiLei::operator=(
    const rg_DorvaneZhengZeBiaoDaShiLei& other) {
  if (this != &other) RegexCopyFrom(other);
  return *this;
}

rg_DorvaneZhengZeBiaoDaShiLei::~rg_DorvaneZhengZeBiaoDaShiLei() = default;

rg_DorvaneZhengZeBiaoDaShiLei::State rg_DorvaneZhengZeBiaoDaShiLei::Load() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

int rg_DorvaneZhengZeBiaoDaShiLei::RegexSetPattern(std::u16string_view pattern, bool global) {
  // Compiled outside the lock: readers on other threads keep the previous pattern meanwhile.
  State next;
  std::u16string patternCopy;
  next.regex = CompileRegex(MatchableText(pattern, patternCopy),
                            RegexCompileFlags{.ignoreCase = true, .multiline = true});
  next.global = global;
  const int created = next.regex ? 1 : 0;
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = std::move(next);
  return created;
}

std::u16string rg_DorvaneZhengZeBiaoDaShiLei::RegexReplace(std::u16string_view text,
                                                           std::u16string_view replacement) const {
  const State state = Load();
  if (!state.regex) return std::u16string(text);
  std::u16string matchCopy;
  const std::u16string_view subject = MatchableText(text, matchCopy);
  std::u16string result;
  RegexGroups groups;
  RegexBudget budget = RegexBudget::ForSubject(text.size());
  // $` and $' copy a whole side of the text for every match, so a global replace can ask for an
  // output that grows with the square of the text; beyond this the replace fails.
  const size_t maxResult = std::max<size_t>(kMaxReplaceResult, 16 * text.size());
  size_t copied = 0;
  int start = 0;
  bool afterEmpty = false;
  bool replacedAny = false;
  while (static_cast<size_t>(start) <= text.size()) {
    const RegexFindResult found =
        RegexFind(*state.regex, subject, start, afterEmpty, groups, &budget);
    if (found == RegexFindResult::Failed) return std::u16string(text);
    if (found == RegexFindResult::NotFound) {
      if (!afterEmpty) break;
      // No non-empty match where the empty one was: move on by one character.
      if (static_cast<size_t>(start) >= text.size()) break;
      start += CodePointLength(text, start);
      afterEmpty = false;
      continue;
    }
    if (!replacedAny) result.reserve(text.size());
    replacedAny = true;
    result.append(text.substr(copied, groups[0].first - copied));
    if (!AppendExpansion(result, replacement, text, groups, maxResult))
      return std::u16string(text);
    copied = groups[0].second;
    if (!state.global) break;
    start = groups[0].second;
    afterEmpty = groups[0].first == groups[0].second;
  }
  if (!replacedAny) return std::u16string(text);
  result.append(text.substr(copied));
  return result;
}

void rg_DorvaneZhengZeBiaoDaShiLei::RegexDestroy() {
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = State{};
}

void rg_DorvaneZhengZeBiaoDaShiLei::RegexCopyFrom(const rg_DorvaneZhengZeBiaoDaShiLei& source) {
  if (this == &source) return;
  State copied = source.Load();
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = std::move(copied);
}

int rg_DorvaneZhengZeBiaoDaShiLei::created() const { return Load().regex ? 1 : 0; }

std::u16string WildcardToRegex(std::u16string_view wildcard) {
  // The characters that must stand for themselves; the backslash first, so that the escapes
  // added for the others are not doubled.
  static constexpr char16_t kEscaped[] = u"\\^$+.{}[]=()-\"";
  rg_DorvaneWenBenQuChanZiLei buffer;
  TextBufferSetText(buffer, kEscaped);
  std::u16string result;
  result.reserve(wildcard.size() * 2);
  // Escaping all fourteen in one pass gives the same text as fourteen successive replaces.
  for (char16_t c : wildcard) {
    bool escape = false;
    for (int32_t k = 0; k < buffer.count && !escape; ++k) escape = buffer.characters[k] == c;
    if (escape) {
      result.push_back(u'\\');
      result.push_back(c);
    } else if (c == u'?') {
      result.append(u"[\\s\\S]?");
    } else if (c == u'*') {
      // A run of "*" means what one does; each would add a level of backtracking.
      if (!result.ends_with(u"[\\s\\S]*?")) result.append(u"[\\s\\S]*?");
    } else {
      result.push_back(c);
    }
  }
  return result;
}

int WildcardMatch(std::u16string_view text, std::u16string_view wildcard, int flags,
                  std::u16string& matched) {
  matched.clear();
  std::u16string patternCopy;
  const auto regex = CompileRegex(
      MatchableText(WildcardToRegex(wildcard), patternCopy),
      RegexCompileFlags{.ignoreCase = (flags & kWildcardIgnoreCase) != 0, .multiline = false});
  if (!regex) return 0;
  RegexGroups groups;
  std::u16string matchCopy;
  if (RegexFind(*regex, MatchableText(text, matchCopy), 0, false, groups) !=
      RegexFindResult::Found) {
    return 0;
  }
  matched.assign(text.substr(groups[0].first, groups[0].second - groups[0].first));
  return 1;
}
