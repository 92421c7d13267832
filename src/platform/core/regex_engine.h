// A thin layer over PCRE2 (16-bit code units): compile once, match from many threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// An immutable compiled pattern; matching allocates its own match data, so one object may be
// used by several threads at once.
class CompiledRegex;

struct RegexCompileFlags {
  bool ignoreCase = false;
  bool multiline = false;  // ^ and $ at line starts and ends (CR, LF, CR LF), ^ also at the end
};

// Null when the pattern does not compile.
std::shared_ptr<const CompiledRegex> CompileRegex(std::u16string_view pattern,
                                                  RegexCompileFlags flags);

// Groups of one match: (start, end) per group, group 0 the whole match; (-1, -1) for a group that
// took no part.
using RegexGroups = std::vector<std::pair<int, int>>;

enum class RegexFindResult { Found, NotFound, Failed };

// The matching work one operation may spend, in engine steps, shared by all its finds: PCRE2's own
// limits apply per start position, so a pattern that backtracks over the whole rest of the text at
// every position would otherwise take time quadratic in the text. Running out fails the find.
struct RegexBudget {
  int64_t steps;
  // Enough for any ordinary pattern; linear in the text.
  static RegexBudget ForSubject(size_t length) {
    return RegexBudget{2'000'000 + 200 * static_cast<int64_t>(length)};
  }
};

// Finds the first match at or after start. notEmptyAtStart: an empty match at start is not
// accepted (the step after an empty match). The subject must be valid UTF-16 (no lone
// surrogates) and start must not split a surrogate pair: it is not checked again on every call.
// Without a budget, the find gets one of its own.
RegexFindResult RegexFind(const CompiledRegex& regex, std::u16string_view subject, int start,
                          bool notEmptyAtStart, RegexGroups& groups,
                          RegexBudget* budget = nullptr);
