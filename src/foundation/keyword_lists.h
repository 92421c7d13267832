// Lists kept in one text (keywords, extensions, find/replace pairs), joining and de-duplicating
// text arrays, and the small formatters that turn numbers into texts for the user.
//
// A list split "by separator characters" breaks at any of them, trims every item of codes 0..32
// and U+3000 and drops empty items; a list split "at a separator text" keeps items untouched,
// empty ones included. "icase" folds the ASCII letters only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text_utils.h"

// True when value (untrimmed) equals one item of the list split by the separator characters.
bool TextInSeparatedList(std::u16string_view value, std::u16string_view list,
                         std::u16string_view separators, bool icase);

// Match modes of MatchKeywordList.
constexpr int kMatchAnyKeyword = 0;
constexpr int kMatchAllKeywords = 1;
constexpr int kMatchEqualKeyword = 2;

// 1 when the text matches the keyword list, else 0. The list is split by the separator
// characters; a non-empty suffix list ("|"-separated, untrimmed) turns every keyword into
// keyword+suffix for each suffix. Mode 0: any keyword occurs; 1: all occur; 2: a keyword equals
// the whole text. The holder (when given) receives the position of the last keyword tried (-1 when
// it does not occur); matched (when given) the last matching keyword. With wildcard set the whole
// list is one wildcard pattern (WildcardMatch) and mode, suffixes and separators play no part.
int MatchKeywordList(std::u16string_view text, std::u16string_view list, bool icase, int mode,
                     std::u16string_view suffixes, std::u16string_view separators,
                     PositionHolder* holder, std::u16string* matched, bool wildcard);

// Replaces, pair by pair and icase, every find item by its replace item. The lists are split at
// the separator text; missing replace items count as empty. "[标题]" inside both items is
// replaced by the title first. Find items in the "|"-separated exclusion list are skipped.
// With output given the result goes there (starting from a copy of text) and text stays as it
// was; otherwise text is changed in place. Given arrays are used instead of splitting the lists.
// Dispatches the calling thread's waiting messages before each pair.
void BatchReplaceWithTitle(std::u16string& text, std::u16string_view findList,
                           std::u16string_view replaceList, std::u16string_view separator,
                           std::u16string* output = nullptr,
                           const std::vector<std::u16string>* findArray = nullptr,
                           const std::vector<std::u16string>* replaceArray = nullptr,
                           std::u16string_view title = {}, std::u16string_view exclusions = {});

// BatchReplaceWithTitle into a new text, without title (so "[标题]" is removed from both lists).
std::u16string BatchReplaceCopy(std::u16string_view text, std::u16string_view findList,
                                std::u16string_view replaceList, std::u16string_view separator);

// Joins the items with the separator: with alwaysSeparate between every two items, otherwise
// only between non-empty ones. A non-empty separator list gives each item a separator picked at
// random from it. fileTitleOnly keeps each item's file title ("/" paths), trim trims each item;
// prefix and suffix go around every item, empty ones included.
std::u16string JoinItemsWithAffixes(const std::vector<std::u16string>& items,
                                    std::u16string_view separator, bool alwaysSeparate,
                                    bool fileTitleOnly, bool trim,
                                    const std::vector<std::u16string>* separatorList,
                                    std::u16string_view prefix, std::u16string_view suffix);

// Drops every item whose key (the part before the first key separator, or the whole item when
// the key separator is empty) was seen before. With a join separator the kept items are returned
// joined and the array stays; without one the array keeps only them and the result is empty.
// counter grows by the number of kept items.
std::u16string UniqueTextItems(std::vector<std::u16string>& items,
                               std::u16string_view joinSeparator, std::u16string_view keySeparator,
                               int32_t& counter);

// "1" or "0".
std::u16string BoolToDigitText(bool flag);

// Bytes stepped by 1024 up to " EB", e.g. "1023 B", "1.5 KB", "1 MB" (two decimals at most).
std::u16string FormatByteSize(int64_t bytes);

// Milliseconds in the largest fitting unit of 毫秒, 秒, 分, 小时, 天, 月 (30 days) and 年
// (12 such months), e.g. "1.5 秒" (two decimals at most).
std::u16string FormatDuration(int64_t milliseconds);

// "x" for a negative value, "07" for 7, "12" for 12.
std::u16string FormatTwoDigits(int value);

// The value with zeros in front up to width digits ("0007"); wider values are not cut.
std::u16string FormatIntZeroPadded(int value, int width);
