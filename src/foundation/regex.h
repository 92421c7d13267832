// Regular expressions (case-insensitive, multi-line; ^ and $ at CR and LF) and wildcards.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class CompiledRegex;

// A regular expression with a replacement operation. Copies share the compiled pattern, which is
// immutable, so copies (and one object) may be used by several threads at once; setting a new
// pattern on one object does not change its copies.
class rg_DorvaneZhengZeBiaoDaShiLei {
 public:
  rg_DorvaneZhengZeBiaoDaShiLei() = default;
  rg_DorvaneZhengZeBiaoDaShiLei(const rg_DorvaneZhengZeBiaoDaShiLei& other);
  rg_DorvaneZhengZeBiaoDaShiLei& operator=(const rg_DorvaneZhengZeBiaoDaShiLei& other);
  ~rg_DorvaneZhengZeBiaoDaShiLei();

  // Compiles the pattern (always case-insensitive and multi-line). Global on: RegexReplace
  // replaces every match, off: the first only. Returns the created flag: 1 when the pattern
  // compiled, 0 otherwise (RegexReplace then returns its input unchanged).
  int RegexSetPattern(std::u16string_view pattern, bool global);
  // The text with the match(es) replaced. The replacement expands $1..$99, $&, $`, $' and $$.
  // Without a usable pattern, or when matching fails, the text comes back unchanged.
  std::u16string RegexReplace(std::u16string_view text, std::u16string_view replacement) const;
  // Drops the pattern: the object is as newly built.
  void RegexDestroy();
  // Makes this object share the source's pattern and flags.
  void RegexCopyFrom(const rg_DorvaneZhengZeBiaoDaShiLei& source);

  // 1 once a pattern is set and compiled, else 0.
  int created() const;

 private:
  struct State {
    std::shared_ptr<const CompiledRegex> regex;
    bool global = false;
  };
  State Load() const;

  mutable std::mutex mutex_;  // guards state_ against a set on another thread
  State state_;
};

// Turns a wildcard into a regular expression: \ ^ $ + . { } [ ] = ( ) - " are escaped,
// ? becomes [\s\S]? and * becomes [\s\S]*?; "|" stays an alternative.
std::u16string WildcardToRegex(std::u16string_view wildcard);

// The flag of WildcardMatch for a case-insensitive match; other flag bits are ignored.
constexpr int kWildcardIgnoreCase = 8;

// 1 when the wildcard matches anywhere in the text (the matched part goes to matched), else 0.
int WildcardMatch(std::u16string_view text, std::u16string_view wildcard, int flags,
                  std::u16string& matched);
