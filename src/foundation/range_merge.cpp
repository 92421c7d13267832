/*
 * Sorts ranges held in parallel start and length arrays by start, keeps one range per start, then
 * merges or drops overlapping ones. A dropped entry is first marked by setting its start to
 * kDropped, and CompactRanges later removes the marked entries. SortMergeRanges runs the steps in
 * a fixed order: sort, reduce repeated starts, compact, resolve overlaps, compact again. The
 * middle steps only work on sorted input. Every step first cuts the arrays to a common size, and
 * the companion entry moves and is dropped with its range.
 */
#include "foundation/range_merge.h"

#include <algorithm>

namespace {

// CompactRanges removes every entry whose start equals this marker.
constexpr int32_t kDropped = -1;

// The end is computed in 64 bits so that a start and a length near INT32_MAX do not overflow.
int64_t EndOf(const std::vector<int32_t>& starts, const std::vector<int32_t>& lengths, size_t i) {
  return static_cast<int64_t>(starts[i]) + lengths[i];
}

// Arrays of different sizes are cut to the shortest, so every index below is valid.
size_t EqualiseSizes(std::vector<int32_t>& starts, std::vector<int32_t>& lengths,
                     std::vector<int32_t>* companion) {
  size_t n = std::min(starts.size(), lengths.size());
  if (companion) n = std::min(n, companion->size());
  starts.resize(n);
  lengths.resize(n);
  if (companion) companion->resize(n);
  return n;
}

// Of several ranges with one start only the longest stays (of equal ones the last). Returns the
// number of entries marked dropped.
int DropRepeatedStarts(std::vector<int32_t>& starts, std::vector<int32_t>& lengths) {
  int dropped = 0;
  size_t kept = 0;
  // kept is the surviving entry of the current run of equal starts. Example: starts 5,5,5 with
  // lengths 3,7,7 drop index 0 (shorter), then index 1 (equal, so the later one wins), leaving
  // index 2.
  for (size_t i = 1; i < starts.size(); ++i) {
    if (starts[i] != starts[kept]) {
      kept = i;
    } else if (lengths[i] < lengths[kept]) {
      starts[i] = kDropped;
      ++dropped;
    } else {
      starts[kept] = kDropped;
      ++dropped;
      kept = i;
    }
  }
  return dropped;
}

}  // namespace

void ShellSortRangesWithCompanion(std::vector<int32_t>& starts, std::vector<int32_t>& lengths,
                                  std::vector<int32_t>* companion) {
  const size_t n = EqualiseSizes(starts, lengths, companion);
  if (n < 2) return;
  // The gaps halve until 1, and the loop ends once the gap reaches 0. For n=5 the gaps are 2 and
  // 1.
  for (size_t gap = n / 2; gap >= 1; gap /= 2) {
    for (size_t i = gap; i < n; ++i) {
      const int32_t start = starts[i];
      const int32_t length = lengths[i];
      const int32_t extra = companion ? (*companion)[i] : 0;
      size_t j = i;
      // Strictly smaller only: equal starts keep their order along a chain.
      while (j >= gap && starts[j - gap] > start) {
        starts[j] = starts[j - gap];
        lengths[j] = lengths[j - gap];
        if (companion) (*companion)[j] = (*companion)[j - gap];
        j -= gap;
      }
      starts[j] = start;
      lengths[j] = length;
      if (companion) (*companion)[j] = extra;
    }
  }
}

void CompactRanges(int count, int dropped, std::vector<int32_t>& starts,
                   std::vector<int32_t>& lengths, std::vector<int32_t>* companion) {
  // A negative count is read as 0, and a count above the array size is cut to that size.
  const size_t n =
      std::min(EqualiseSizes(starts, lengths, companion), static_cast<size_t>(std::max(count, 0)));
  // dropped only sizes the reservation; a value above n gives 0.
  const size_t room = n > static_cast<size_t>(std::max(dropped, 0)) ? n - std::max(dropped, 0) : 0;
  std::vector<int32_t> newStarts, newLengths, newCompanion;
  newStarts.reserve(room);
  newLengths.reserve(room);
  if (companion) newCompanion.reserve(room);
  for (size_t i = 0; i < n; ++i) {
    if (starts[i] == kDropped) continue;
    newStarts.push_back(starts[i]);
    newLengths.push_back(lengths[i]);
    if (companion) newCompanion.push_back((*companion)[i]);
  }
  starts = std::move(newStarts);
  lengths = std::move(newLengths);
  if (companion) *companion = std::move(newCompanion);
}

void ResolveRangeOverlaps(std::vector<int32_t>& starts, std::vector<int32_t>& lengths, int strict,
                          int overlapMode, std::vector<int32_t>* companion) {
  // Mode -1 returns before any resizing, so the arrays stay untouched.
  if (overlapMode < 0) return;
  const size_t n = EqualiseSizes(starts, lengths, companion);
  int dropped = 0;
  size_t current = 0;
  bool haveCurrent = false;
  int64_t currentEnd = -1;
  for (size_t i = 0; i < n; ++i) {
    const bool overlaps =
        haveCurrent && (strict ? starts[i] < currentEnd : starts[i] <= currentEnd);
    if (!overlaps) {
      current = i;
      haveCurrent = true;
    } else if (EndOf(starts, lengths, i) <= currentEnd) {
      starts[i] = kDropped;  // inside the current range
      ++dropped;
    } else if (overlapMode == kRangesMerge) {
      lengths[current] = static_cast<int32_t>(EndOf(starts, lengths, i) - starts[current]);
      starts[i] = kDropped;
      ++dropped;
    } else if (lengths[i] > lengths[current] ||
               (lengths[i] == lengths[current] && overlapMode == kRangesKeepLongerLast)) {
      starts[current] = kDropped;
      ++dropped;
      current = i;
    } else if (lengths[i] < lengths[current] || overlapMode == kRangesKeepLongerFirst) {
      starts[i] = kDropped;
      ++dropped;
    } else {
      current = i;  // equal lengths in mode 1: both stay
    }
    // The end is recomputed after every step, because a merge or a replacement changes the current
    // range.
    currentEnd = EndOf(starts, lengths, current);
  }
  CompactRanges(static_cast<int>(n), dropped, starts, lengths, companion);
}

void SortMergeRanges(std::vector<int32_t>& starts, std::vector<int32_t>& lengths, int strict,
                     int overlapMode, std::vector<int32_t>* companion) {
  const size_t n = EqualiseSizes(starts, lengths, companion);
  ShellSortRangesWithCompanion(starts, lengths, companion);
  const int dropped = DropRepeatedStarts(starts, lengths);
  // Compacting here removes the markers, so the overlap walk sees only live, sorted ranges.
  CompactRanges(static_cast<int>(n), dropped, starts, lengths, companion);
  ResolveRangeOverlaps(starts, lengths, strict, overlapMode, companion);
}
