#include "platform/core/regex_engine.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

class CompiledRegex {
 public:
  explicit CompiledRegex(pcre2_code* code) : code_(code) {}
  ~CompiledRegex() { pcre2_code_free(code_); }
  CompiledRegex(const CompiledRegex&) = delete;
  CompiledRegex& operator=(const CompiledRegex&) = delete;
  const pcre2_code* code() const { return code_; }

 private:
  pcre2_code* code_;
};

namespace {

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct CompileContextDeleter {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct MatchContextDeleter {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

// Per start position: backtracking steps and nesting depth. The budget bounds the sum.
constexpr uint32_t kMatchLimit = 5'000'000;
constexpr uint32_t kDepthLimit = 10'000;

// Called before every pattern item (automatic callouts): one step of the budget.
int SpendStep(pcre2_callout_block* /*block*/, void* data) {
  RegexBudget* budget = static_cast<RegexBudget*>(data);
  return --budget->steps < 0 ? PCRE2_ERROR_CALLOUT : 0;
}

}  // namespace

std::shared_ptr<const CompiledRegex> CompileRegex(std::u16string_view pattern,
                                                  RegexCompileFlags flags) {
  std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(
      pcre2_compile_context_create(nullptr));
  if (!context) return nullptr;
  // CR, LF and CR LF all end a line, so texts from any platform anchor alike.
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
  // UTF so that case folding covers more than ASCII, as script regular expressions do; callers
  // hand over valid UTF-16 only. ALT_BSUX gives the script syntax \uhhhh, \xhh. Automatic
  // callouts let every match step count against the operation's budget.
  uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_AUTO_CALLOUT;
  if (flags.ignoreCase) options |= PCRE2_CASELESS;
  // A line ends at CR or LF, and ^ also matches after a line break that ends the text, as in
  // script regular expressions: "a\n" has a second, empty line.
  if (flags.multiline) options |= PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX;
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   options, &error, &errorOffset, context.get());
  if (!code) return nullptr;
  return std::make_shared<const CompiledRegex>(code);
}

RegexFindResult RegexFind(const CompiledRegex& regex, std::u16string_view subject, int start,
                          bool notEmptyAtStart, RegexGroups& groups, RegexBudget* budget) {
  groups.clear();
  if (start < 0 || static_cast<size_t>(start) > subject.size()) return RegexFindResult::NotFound;
  RegexBudget own = RegexBudget::ForSubject(subject.size());
  if (!budget) budget = &own;
  if (budget->steps < 0) return RegexFindResult::Failed;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(regex.code(), nullptr));
  std::unique_ptr<pcre2_match_context, MatchContextDeleter> context(
      pcre2_match_context_create(nullptr));
  if (!data || !context) return RegexFindResult::Failed;
  pcre2_set_match_limit(context.get(), kMatchLimit);
  pcre2_set_depth_limit(context.get(), kDepthLimit);
  pcre2_set_callout(context.get(), SpendStep, budget);
  uint32_t options = PCRE2_NO_UTF_CHECK;
  if (notEmptyAtStart) options |= PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED;
  int rc = pcre2_match(regex.code(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                       static_cast<PCRE2_SIZE>(start), options, data.get(), context.get());
  if (rc == PCRE2_ERROR_NOMATCH) return RegexFindResult::NotFound;
  if (rc < 0) return RegexFindResult::Failed;
  uint32_t count = pcre2_get_ovector_count(data.get());
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  groups.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (ovector[2 * i] == PCRE2_UNSET) {
      groups[i] = {-1, -1};
    } else {
      groups[i] = {static_cast<int>(ovector[2 * i]), static_cast<int>(ovector[2 * i + 1])};
    }
  }
  return RegexFindResult::Found;
}
