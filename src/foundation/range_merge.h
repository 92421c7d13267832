// Sorting a list of text ranges (start, length) by start and resolving repeated starts and
// overlaps, so that all of them can be cut out of a text in one pass from the front. The ranges
// live in two parallel integer arrays; an optional third array travels with them.
#pragma once

#include <cstdint>
#include <vector>

// Overlap modes of SortMergeRanges.
constexpr int kRangesLeaveOverlaps = -1;   // only repeated starts are reduced
constexpr int kRangesMerge = 0;            // overlapping ranges become one
constexpr int kRangesKeepLongerBoth = 1;   // the longer stays; equal lengths: both stay
constexpr int kRangesKeepLongerLast = 2;   // the longer stays; equal lengths: the later one
constexpr int kRangesKeepLongerFirst = 3;  // the longer stays; equal lengths: the earlier one

// Sorts the ranges by start (Shell sort, gaps n/2, n/4 .. 1), keeps only the longest of ranges
// with the same start (of equally long ones the last in sorted order), then, unless the mode is
// -1, resolves overlaps. strict set: a range overlaps the current one only when it starts before
// the current end; clear: also when it starts at the end (touching ranges join). The companion
// (nullptr when absent) moves and is dropped with its range. Arrays of different lengths are cut
// to the shortest first.
void SortMergeRanges(std::vector<int32_t>& starts, std::vector<int32_t>& lengths, int strict,
                     int overlapMode, std::vector<int32_t>* companion = nullptr);

// The sort step alone: starts ascending, lengths and the companion (when given) moved along.
void ShellSortRangesWithCompanion(std::vector<int32_t>& starts, std::vector<int32_t>& lengths,
                                  std::vector<int32_t>* companion);

// Rebuilds the arrays without the entries whose start is -1 (dropped). count is the number of
// entries to look at, dropped only sizes the new arrays.
void CompactRanges(int count, int dropped, std::vector<int32_t>& starts,
                   std::vector<int32_t>& lengths, std::vector<int32_t>* companion);

// Walks sorted ranges with a current range and drops (or, in mode 0, absorbs) those overlapping
// it, then compacts. Mode -1 does nothing.
void ResolveRangeOverlaps(std::vector<int32_t>& starts, std::vector<int32_t>& lengths, int strict,
                          int overlapMode, std::vector<int32_t>* companion);
