#include "foundation/fast_search.h"

#include <algorithm>
#include <cstring>

#include "platform/core/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// From this pattern length on, a search stays linear in the text whatever it holds: the
// candidate check below verifies the middle of the pattern at every candidate, which for a long
// pattern over a repetitive text costs the text's length times the pattern's. Forward searches
// switch to the linear search only when that happens; the others use it from the start.
constexpr size_t kLinearFrom = 32;

// Knuth-Morris-Pratt over the (folded) pattern, read forwards or backwards.
class LinearMatcher {
 public:
  LinearMatcher(std::u16string_view pattern, bool icase, bool backwards)
      : icase_(icase), pattern_(pattern.size(), u'\0'), fail_(pattern.size(), 0) {
    const size_t m = pattern.size();
    for (size_t k = 0; k < m; ++k) pattern_[k] = Fold(pattern[backwards ? m - 1 - k : k]);
    for (size_t k = 1, j = 0; k < m; ++k) {
      while (j > 0 && pattern_[k] != pattern_[j]) j = fail_[j - 1];
      if (pattern_[k] == pattern_[j]) ++j;
      fail_[k] = j;
    }
  }

  // Feeds one text unit; true when the whole pattern has just been read.
  bool Step(char16_t c) {
    c = Fold(c);
    while (state_ > 0 && c != pattern_[state_]) state_ = fail_[state_ - 1];
    if (c == pattern_[state_]) ++state_;
    if (state_ < pattern_.size()) return false;
    state_ = fail_[state_ - 1];
    return true;
  }
  void Restart() { state_ = 0; }

 private:
  char16_t Fold(char16_t c) const { return icase_ ? AsciiLower(c) : c; }
  bool icase_;
  std::u16string pattern_;
  std::vector<size_t> fail_;
  size_t state_ = 0;
};

// First start >= start of the pattern in text (m = pattern size), or -1.
int LinearFind(std::u16string_view text, std::u16string_view pattern, size_t start, bool icase) {
  LinearMatcher matcher(pattern, icase, false);
  for (size_t i = start; i < text.size(); ++i) {
    if (matcher.Step(text[i])) return static_cast<int>(i + 1 - pattern.size());
  }
  return -1;
}

// One pattern prepared for repeated searches: candidates come from a vectorised comparison of
// the first and the last code unit (each in both cases when folding); only they are verified.
// Holds a view of the pattern: cheap to build for the short markers of the page scanners.
class Searcher {
 public:
  Searcher(std::u16string_view pattern, bool icase) : pattern_(pattern), icase_(icase) {
    if (!pattern_.empty()) {
      firstLow_ = Fold(pattern_.front());
      lastLow_ = Fold(pattern_.back());
      firstHigh_ = icase_ ? AsciiUpper(char16_t(firstLow_)) : firstLow_;
      lastHigh_ = icase_ ? AsciiUpper(char16_t(lastLow_)) : lastLow_;
    }
  }

  int Find(std::u16string_view text, int start) const {
    const size_t m = pattern_.size();
    if (m == 0) return -1;
    if (start < 0) start = 0;
    const size_t n = text.size();
    if (static_cast<size_t>(start) > n || n - start < m) return -1;
    const char16_t* s = text.data();
    const size_t lastStart = n - m;  // last position where a match can begin
    size_t i = start;
    // Verifying candidates of a long pattern can cost the pattern's length per text unit on a
    // repetitive text; once that work outgrows the text scanned, the rest goes to the linear
    // search, which never looks at a unit twice.
    const bool bounded = m >= kLinearFrom;
    size_t verified = 0;
    auto overBudget = [&](size_t at) {
      verified += m;
      return bounded && verified > 4 * (at - static_cast<size_t>(start)) + 64 * m;
    };
#if defined(__SSE2__)
    if (lastStart - i >= 8) {
      const BlockMasks blockMask(*this, s);
      // The first block alone (near hits are common), then two blocks per step.
      for (size_t step = 8; i + step <= lastStart + 1; i += step, step = 16) {
        unsigned mask = blockMask(i);
        if (step == 16) mask |= blockMask(i + 8) << 16;
        while (mask) {
          const size_t at = i + (__builtin_ctz(mask) >> 1);
          if (overBudget(at)) return LinearFind(text, pattern_, at, icase_);
          if (m <= 2 || MiddleMatches(s + at)) return static_cast<int>(at);
          mask &= mask - 1;
        }
      }
    }
#endif
    for (; i <= lastStart; ++i) {
      if (!CandidateAt(s + i)) continue;
      if (overBudget(i)) return LinearFind(text, pattern_, i, icase_);
      if (MiddleMatches(s + i)) return static_cast<int>(i);
    }
    return -1;
  }

  // Calls onMatch(position) for every non-overlapping occurrence, left to right, in one pass
  // without per-call set-up. onMatch is inlined, so the vector constants stay in registers.
  template <typename OnMatch>
  void ScanAll(std::u16string_view text, OnMatch onMatch) const {
    const size_t m = pattern_.size();
    const size_t n = text.size();
    if (m == 0 || n < m) return;
    if (m >= kLinearFrom) {
      LinearMatcher matcher(pattern_, icase_, false);
      for (size_t i = 0; i < n; ++i) {
        if (!matcher.Step(text[i])) continue;
        onMatch(i + 1 - m);
        matcher.Restart();  // occurrences do not overlap
      }
      return;
    }
    const char16_t* s = text.data();
    const size_t lastStart = n - m;
    size_t next = 0;  // an occurrence may start here at the earliest
    size_t i = 0;
#if defined(__SSE2__)
    const BlockMasks blockMask(*this, s);
    // Two blocks per step: candidates are rare in most texts, so one test covers 16 units.
    for (; i + 16 <= lastStart + 1; i += 16) {
      unsigned mask = blockMask(i) | (blockMask(i + 8) << 16);
      while (mask) {
        const size_t at = i + (__builtin_ctz(mask) >> 1);
        if (at >= next && MiddleMatches(s + at)) {
          onMatch(at);
          next = at + m;
        }
        mask &= mask - 1;
      }
    }
#endif
    for (i = std::max(i, next); i <= lastStart; ++i) {
      if (CandidateAt(s + i) && MiddleMatches(s + i)) {
        onMatch(i);
        i += m - 1;
      }
    }
  }

  // Last start p with p + m <= end.
  int FindLast(std::u16string_view text, int end) const {
    const size_t m = pattern_.size();
    if (m == 0 || end < 0) return -1;
    size_t limit = std::min(static_cast<size_t>(end), text.size());
    if (limit < m) return -1;
    if (m >= kLinearFrom) {
      // The reversed pattern over the text read backwards from the end.
      LinearMatcher matcher(pattern_, icase_, true);
      for (size_t p = limit; p-- > 0;) {
        if (matcher.Step(text[p])) return static_cast<int>(p);
      }
      return -1;
    }
    for (size_t p = limit - m + 1; p-- > 0;) {
      if (CandidateAt(text.data() + p) && MiddleMatches(text.data() + p)) {
        return static_cast<int>(p);
      }
    }
    return -1;
  }

 private:
#if defined(__SSE2__)
  // The boundary units broadcast once per scan, so that they stay in registers across blocks.
  class BlockMasks {
   public:
    BlockMasks(const Searcher& p, const char16_t* text)
        : s_(text),
          lastOffset_(p.pattern_.size() - 1),
          fLow_(_mm_set1_epi16(static_cast<short>(p.firstLow_))),
          fHigh_(_mm_set1_epi16(static_cast<short>(p.firstHigh_))),
          lLow_(_mm_set1_epi16(static_cast<short>(p.lastLow_))),
          lHigh_(_mm_set1_epi16(static_cast<short>(p.lastHigh_))) {}

    // Bit 2k is set when the first and the last unit match for a start at at + k, k < 8.
    unsigned operator()(size_t at) const {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_ + at));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_ + at + lastOffset_));
      const __m128i first = _mm_or_si128(_mm_cmpeq_epi16(a, fLow_), _mm_cmpeq_epi16(a, fHigh_));
      const __m128i last = _mm_or_si128(_mm_cmpeq_epi16(b, lLow_), _mm_cmpeq_epi16(b, lHigh_));
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(first, last))) & 0x5555u;
    }

   private:
    const char16_t* s_;
    size_t lastOffset_;
    __m128i fLow_, fHigh_, lLow_, lHigh_;
  };
#endif

  char16_t Fold(char16_t c) const { return icase_ ? AsciiLower(c) : c; }

  // The first and the last unit match.
  bool CandidateAt(const char16_t* at) const {
    const int c = at[0];
    const int e = at[pattern_.size() - 1];
    return (c == firstLow_ || c == firstHigh_) && (e == lastLow_ || e == lastHigh_);
  }

  // The units between the first and the last, which the caller has checked.
  bool MiddleMatches(const char16_t* at) const {
    const size_t m = pattern_.size();
    if (m <= 2) return true;
    if (!icase_) {
      return std::memcmp(at + 1, pattern_.data() + 1, (m - 2) * sizeof(char16_t)) == 0;
    }
    for (size_t k = 1; k + 1 < m; ++k) {
      if (AsciiLower(at[k]) != AsciiLower(pattern_[k])) return false;
    }
    return true;
  }

  std::u16string_view pattern_;
  bool icase_;
  // Held as int: the vector set-up reads them as 32-bit values, and a 16-bit store followed by
  // a wider load stalls store forwarding on every call.
  int firstLow_ = 0, firstHigh_ = 0, lastLow_ = 0, lastHigh_ = 0;
};

// Copies code units and returns the end of the copy. An inline loop rather than a library call,
// so that the scanning loop around it keeps its vector constants in registers.
inline char16_t* CopyUnits(char16_t* out, const char16_t* in, size_t count) {
  for (size_t k = 0; k < count; ++k) out[k] = in[k];
  return out + count;
}

}  // namespace

int FastFind(std::u16string_view text, std::u16string_view pattern, int start, bool icase) {
  return Searcher(pattern, icase).Find(text, start);
}

int FastFindLast(std::u16string_view text, std::u16string_view pattern, int end, bool icase) {
  return Searcher(pattern, icase).FindLast(text, end);
}

void rg_DorvaneKuaiSuXinZhaoWenBenLei::FastSearchIndexText(std::u16string_view text) {
  const size_t n = text.size();
  // First pass: how often each folded code unit occurs, so that every list is placed once.
  std::vector<int32_t> counts(65536, 0);
  folded_.resize(n);
  int32_t distinct = 0;
  for (size_t i = 0; i < n; ++i) {
    const char16_t key = AsciiLower(text[i]);
    folded_[i] = key;
    if (counts[key]++ == 0) ++distinct;
  }
  textLength = static_cast<int32_t>(n);
  foldCase = 1;
  listTable_.assign(65536, 0);
  // Lists are numbered from 1 in order of first appearance; list 0 is the empty placeholder.
  listStart_.assign(static_cast<size_t>(distinct) + 2, 0);
  int32_t next = 1;
  for (size_t i = 0; i < n; ++i) {
    const char16_t key = folded_[i];
    if (listTable_[key] == 0) {
      listTable_[key] = next;
      listStart_[next + 1] = listStart_[next] + counts[key];
      ++next;
    }
  }
  // Second pass: positions in ascending order into their lists.
  positions_.resize(n);
  std::vector<int32_t> fill(listStart_.begin(), listStart_.end() - 1);
  for (size_t i = 0; i < n; ++i) {
    positions_[fill[listTable_[folded_[i]]]++] = static_cast<int32_t>(i);
  }
}

int rg_DorvaneKuaiSuXinZhaoWenBenLei::FastSearchFind(std::u16string_view pattern, int start) const {
  const size_t m = pattern.size();
  if (m == 0 || listTable_.empty()) return -1;
  if (start < 0) start = 0;
  // Bounds come from the indexed text itself, not from the public length member.
  const size_t indexed = folded_.size();
  if (static_cast<size_t>(start) + m > indexed) return -1;
  std::u16string key(pattern);
  if (foldCase) {
    for (char16_t& c : key) c = AsciiLower(c);
  }
  // Candidates come from the rarest character of the pattern; a missing one ends the search.
  size_t anchor = 0;
  int32_t anchorSize = -1;
  for (size_t j = 0; j < m; ++j) {
    const int32_t list = listTable_[key[j]];
    if (list == 0) return -1;
    const int32_t size = listStart_[list + 1] - listStart_[list];
    if (anchorSize < 0 || size < anchorSize) {
      anchorSize = size;
      anchor = j;
    }
  }
  if (m >= kLinearFrom) return LinearFind(folded_, key, static_cast<size_t>(start), false);
  const int32_t list = listTable_[key[anchor]];
  const int32_t* begin = positions_.data() + listStart_[list];
  const int32_t* end = positions_.data() + listStart_[list + 1];
  const int32_t lastCandidate = static_cast<int32_t>(indexed - m);
  for (const int32_t* it = std::lower_bound(begin, end, start + static_cast<int32_t>(anchor));
       it != end; ++it) {
    const int32_t candidate = *it - static_cast<int32_t>(anchor);
    if (candidate > lastCandidate) break;
    if (std::memcmp(folded_.data() + candidate, key.data(), m * sizeof(char16_t)) == 0) {
      return candidate;
    }
  }
  return -1;
}

int FastReplaceAll(std::u16string& text, std::u16string_view find,
                   std::u16string_view replacement) {
  if (find.empty()) return 0;
  const Searcher searcher(find, true);
  size_t count = 0;
  searcher.ScanAll(text, [&count](size_t) { ++count; });
  if (count == 0) return 0;
  // The result's size is known, so it is allocated once and filled by plain copies.
  const size_t n = text.size();
  const size_t m = find.size();
  std::u16string result(n - count * m + count * replacement.size(), u'\0');
  char16_t* out = result.data();
  const char16_t* in = text.data();
  size_t copied = 0;
  searcher.ScanAll(text, [&](size_t p) {
    out = CopyUnits(out, in + copied, p - copied);
    out = CopyUnits(out, replacement.data(), replacement.size());
    copied = p + m;
  });
  CopyUnits(out, in + copied, n - copied);
  text.swap(result);
  return 0;
}
