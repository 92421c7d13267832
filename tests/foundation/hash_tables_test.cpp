/*
 * Checks the typed hash tables through their public members. Indexing a missing key inserts the
 * value type's zero value and returns it, while Contains, Find and Remove only look up or delete.
 * Range-for walks entries in ascending key order: text keys compare by UTF-16 code unit and
 * integers compare as signed values. A copy or an assignment gives a table that shares no entries
 * with its source.
 */
#include "foundation/hash_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TypedHashTables, ReadingAMissingKeyInsertsTheZeroValue) {
  rg_BianZhengShuDaoBianZhengShuHaXiBiao timers;
  rg_ZhengShuDaoLuoJiXingHaXiBiao flags;
  rg_BianZhengShuDaoWenBenXingHaXiBiao keys;
  rg_ZhengShuDaoChangZhengShuHaXiBiao totals;
  rg_WenBenDaoLuoJiXingHaXiBiao seen;
  rg_ChangZhengShuDaoZhengShuHaXiBiao unused;

  // Each subscript here reads an absent key, and the Contains checks that follow show that the
  // read also stored it.
  EXPECT_EQ(timers[intptr_t(-5)], 0);
  EXPECT_FALSE(flags[7]);
  EXPECT_EQ(keys[intptr_t(&keys)], u"");
  EXPECT_EQ(totals[1], 0);
  EXPECT_FALSE(seen[u"x"]);
  EXPECT_EQ(unused[int64_t(1) << 40], 0);

  EXPECT_TRUE(timers.Contains(-5));
  EXPECT_TRUE(flags.Contains(7));
  EXPECT_TRUE(keys.Contains(intptr_t(&keys)));
  EXPECT_TRUE(seen.Contains(u"x"));
  EXPECT_TRUE(unused.Contains(int64_t(1) << 40));
  // Count is 1 because the single read of key 1 inserted exactly one entry.
  EXPECT_EQ(totals.Count(), 1);
}

TEST(TypedHashTables, ContainsFindAndRemoveNeverInsert) {
  rg_ZhengShuDaoBianZhengShuHaXiBiao table;
  EXPECT_FALSE(table.Contains(3));
  EXPECT_EQ(table.Find(3), nullptr);
  EXPECT_FALSE(table.Remove(3));  // absent: nothing happens
  EXPECT_TRUE(table.Empty());

  table[3] = intptr_t(0x7FFF0000);
  ASSERT_NE(table.Find(3), nullptr);
  EXPECT_EQ(*table.Find(3), intptr_t(0x7FFF0000));
  // Remove returns true only when it erased an entry, unlike the absent case above.
  EXPECT_TRUE(table.Remove(3));
  EXPECT_FALSE(table.Contains(3));
  table[1] = 1;
  table[2] = 2;
  table.Clear();
  EXPECT_EQ(table.Count(), 0);
}

TEST(TypedHashTables, WalkInAscendingKeyOrder) {
  rg_WenBenDaoLuoJiXingHaXiBiao texts;
  // Code-unit order: upper case before lower case, and a surrogate pair (D83D..) before U+FF01.
  for (const char16_t* key : {u"a", u"B", u"\uFF01", u"\U0001F600", u"", u"ab", u"A"}) {
    texts[key] = true;
  }
  std::vector<std::u16string> keys;
  for (const auto& [key, value] : texts) keys.push_back(key);
  // Traced order: the empty key is a prefix of all the others, 'A' (0x41) and 'B' (0x42) sort
  // before 'a' (0x61), 'ab' follows its prefix 'a', and the high surrogate 0xD83D of U+1F600 is
  // below 0xFF01.
  const std::vector<std::u16string> expected = {u"",   u"A",          u"B",     u"a",
                                                u"ab", u"\U0001F600", u"\uFF01"};
  EXPECT_EQ(keys, expected);

  rg_ZhengShuDaoChangZhengShuHaXiBiao numbers;
  for (int32_t key : {5, -1, INT32_MIN, 0, INT32_MAX}) numbers[key] = key;
  std::vector<int32_t> order;
  for (const auto& entry : numbers) order.push_back(entry.first);
  // INT32_MIN comes first, which shows keys compare as signed values rather than as unsigned bit
  // patterns.
  EXPECT_EQ(order, (std::vector<int32_t>{INT32_MIN, -1, 0, 5, INT32_MAX}));
}

TEST(TypedHashTables, CopiesAreIndependentAndSelfCopyChangesNothing) {
  rg_BianZhengShuDaoWenBenXingHaXiBiao original;
  original[1] = u"one";
  original[2] = u"two";

  // Copy construction: the edits to the clone that follow must leave the original's two entries
  // untouched.
  rg_BianZhengShuDaoWenBenXingHaXiBiao clone = original;
  clone[1] = u"changed";
  clone.Remove(2);
  clone[3] = u"three";
  EXPECT_EQ(original.Count(), 2);
  EXPECT_EQ(original[1], u"one");
  EXPECT_FALSE(original.Contains(3));

  rg_BianZhengShuDaoWenBenXingHaXiBiao assigned;
  assigned[9] = u"replaced";
  // Assignment replaces the target's entries rather than merging them, so key 9 is gone
  // afterwards.
  assigned = original;
  EXPECT_EQ(assigned, original);
  EXPECT_FALSE(assigned.Contains(9));

  auto& self = assigned;
  // Assigning a table to itself through a reference must keep its contents, as the equality check
  // shows.
  assigned = self;
  EXPECT_EQ(assigned, original);
  EXPECT_NE(clone, original);
}

}  // namespace
