/*
 * Tests for range merging, where each range is one entry in parallel start and length arrays.
 * SortMergeRanges sorts the entries by start and joins those that overlap or touch. The strict
 * flag keeps touching ranges apart, and the mode decides which of two overlapping ranges survives.
 * An optional companion array is reordered and trimmed along with its ranges, and CompactRanges
 * removes entries whose start is -1.
 */
#include "foundation/range_merge.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Ints = std::vector<int32_t>;

// One case: input arrays, the strict flag and the mode, followed by the arrays expected after the
// call.
struct MergeCase {
  const char* what;
  Ints starts, lengths;
  int strict, mode;
  Ints wantStarts, wantLengths;
};

TEST(RangeMerge, SortsAndResolvesByStrictFlagAndMode) {
  // In "example", sorting gives 0+5, 3+4, 10+2 and 20+1; 0..5 and 3..7 overlap and become 0+7,
  // while 10 and 20 stay separate.
  const MergeCase cases[] = {
      {"empty", {}, {}, 0, 0, {}, {}},
      {"single", {4}, {2}, 0, 0, {4}, {2}},
      {"example", {10, 0, 3, 20}, {2, 5, 4, 1}, 0, 0, {0, 10, 20}, {7, 2, 1}},
      {"touching joined", {0, 5}, {5, 3}, 0, 0, {0}, {8}},
      {"touching kept when strict", {5, 0}, {3, 5}, 1, 0, {0, 5}, {5, 3}},
      {"inside mode 0", {0, 2}, {10, 3}, 0, 0, {0}, {10}},
      {"inside mode 1", {0, 2}, {10, 3}, 0, 1, {0}, {10}},
      {"inside mode 2", {0, 2}, {10, 3}, 0, 2, {0}, {10}},
      {"inside mode 3", {0, 2}, {10, 3}, 0, 3, {0}, {10}},
      {"inside mode -1", {0, 2}, {10, 3}, 0, -1, {0, 2}, {10, 3}},
      {"same start, longest stays", {3, 3, 3}, {2, 5, 4}, 0, -1, {3}, {5}},
      {"longer wins mode 1", {0, 2}, {4, 6}, 0, 1, {2}, {6}},
      {"shorter dropped mode 3", {0, 2}, {6, 5}, 0, 3, {0}, {6}},
      {"equal mode 1 keeps both", {0, 2}, {4, 4}, 0, 1, {0, 2}, {4, 4}},
      {"equal mode 2 keeps later", {0, 2}, {4, 4}, 0, 2, {2}, {4}},
      {"equal mode 3 keeps earlier", {0, 2}, {4, 4}, 0, 3, {0}, {4}},
      {"chain merge", {8, 0, 4, 30}, {4, 5, 5, 1}, 0, 0, {0, 30}, {12, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ints starts = c.starts, lengths = c.lengths;
    SortMergeRanges(starts, lengths, c.strict, c.mode);
    EXPECT_EQ(starts, c.wantStarts);
    EXPECT_EQ(lengths, c.wantLengths);
  }
}

TEST(RangeMerge, CompanionTravelsWithItsRange) {
  Ints starts{3, 3, 3}, lengths{2, 5, 5}, companion{100, 101, 102};
  // All three ranges start at 3, so they merge into the longest one, and only that entry's
  // companion remains.
  SortMergeRanges(starts, lengths, 0, 0, &companion);
  EXPECT_EQ(starts, (Ints{3}));
  EXPECT_EQ(lengths, (Ints{5}));
  EXPECT_EQ(companion, (Ints{102}));  // the last of the two long ones

  // "Last in sorted order": the gap-2 pass moves the entry at 3 past 101, so 101 ends last.
  starts = {3, 3, 3, 0}, lengths = {2, 5, 5, 1}, companion = {100, 101, 102, 103};
  SortMergeRanges(starts, lengths, 0, 0, &companion);
  EXPECT_EQ(starts, (Ints{0, 3}));
  EXPECT_EQ(lengths, (Ints{1, 5}));
  EXPECT_EQ(companion, (Ints{103, 101}));

  Ints s2{9, 1, 5}, l2{1, 1, 1}, c2{0, 1, 2};
  ShellSortRangesWithCompanion(s2, l2, &c2);
  EXPECT_EQ(s2, (Ints{1, 5, 9}));
  EXPECT_EQ(c2, (Ints{1, 2, 0}));
}

TEST(RangeMerge, CompactDropsMarkedEntriesAndMismatchedSizesAreCut) {
  Ints starts{1, -1, 7}, lengths{2, 3, 4}, companion{5, 6, 7};
  // The entry whose start is -1 is removed, and its companion goes with it.
  CompactRanges(3, 1, starts, lengths, &companion);
  EXPECT_EQ(starts, (Ints{1, 7}));
  EXPECT_EQ(lengths, (Ints{2, 4}));
  EXPECT_EQ(companion, (Ints{5, 7}));

  // Starts has one more item than lengths, so the unpaired start 9 is dropped before sorting.
  Ints s{4, 0, 9}, l{1, 2};
  SortMergeRanges(s, l, 0, 0);
  EXPECT_EQ(s, (Ints{0, 4}));
  EXPECT_EQ(l, (Ints{2, 1}));
}

TEST(RangeMerge, ManySortedAndReversedRangesStayConsistent) {
  Ints starts, lengths;
  // Input arrives in descending order; a length of 10 reaches exactly the start of the next range
  // up.
  for (int i = 5000; i > 0; --i) {
    starts.push_back(i * 10);
    lengths.push_back(i % 3 == 0 ? 10 : 4);  // every third touches the next
  }
  SortMergeRanges(starts, lengths, 0, 0);
  for (size_t i = 1; i < starts.size(); ++i) {
    // A strictly positive gap shows that nothing overlapping or touching remains after the merge.
    EXPECT_GT(starts[i], starts[i - 1] + lengths[i - 1]);
  }
}

}  // namespace
