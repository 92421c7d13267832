// A thin layer over PCRE2 (16-bit code units): compile once, match from many threads.
#pragma once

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

// Finds the first match at or after start. notEmptyAtStart: an empty match at start is not
// accepted (the step after an empty match).
RegexFindResult RegexFind(const CompiledRegex& regex, std::u16string_view subject, int start,
                          bool notEmptyAtStart, RegexGroups& groups);
