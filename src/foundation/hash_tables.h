// Typed tables: ordered maps with unique keys, walked in ascending key order. Integers order by
// signed value, texts by their UTF-16 code units (case-sensitive, so "B" comes before "a").
// Reading a missing key inserts it with the zero value (0, false or an empty text); the clocks,
// the control-state configuration and the batch panel rely on that. The tables have no lock of
// their own: their owners guard them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

template <typename Key, typename Value>
class TypedHashTable {
 public:
  using Map = std::map<Key, Value>;
  using const_iterator = typename Map::const_iterator;
  using iterator = typename Map::iterator;

  // The entry's value for reading or writing; a missing key is inserted with the zero value.
  Value& operator[](const Key& key) { return entries_[key]; }

  // Whether the key is present, without inserting it.
  bool Contains(const Key& key) const { return entries_.find(key) != entries_.end(); }

  // The value when the key is present, else nullptr; never inserts.
  const Value* Find(const Key& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
  }

  // Removes the key and its entry; true when there was one, nothing happens otherwise.
  bool Remove(const Key& key) { return entries_.erase(key) != 0; }

  // Removes every entry (the reset of a table).
  void Clear() { entries_.clear(); }

  int Count() const { return static_cast<int>(entries_.size()); }
  bool Empty() const { return entries_.empty(); }

  // Walks the entries in ascending key order.
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  friend bool operator==(const TypedHashTable&, const TypedHashTable&) = default;

 private:
  Map entries_;
};

// The seven key and value combinations the system uses. Each is a class of its own (copying
// makes an independent table) so that a table of one kind is never assigned from another kind.

// Pointer-sized integer to pointer-sized integer: running timers, timer id to clock object.
class rg_BianZhengShuDaoBianZhengShuHaXiBiao : public TypedHashTable<intptr_t, intptr_t> {};
// 32-bit integer to boolean.
class rg_ZhengShuDaoLuoJiXingHaXiBiao : public TypedHashTable<int32_t, bool> {};
// Pointer-sized integer to text: control object to its configuration key.
class rg_BianZhengShuDaoWenBenXingHaXiBiao : public TypedHashTable<intptr_t, std::u16string> {};
// 32-bit integer to pointer-sized integer.
class rg_ZhengShuDaoBianZhengShuHaXiBiao : public TypedHashTable<int32_t, intptr_t> {};
// 32-bit integer to 64-bit integer.
class rg_ZhengShuDaoChangZhengShuHaXiBiao : public TypedHashTable<int32_t, int64_t> {};
// Text to boolean: a set of texts.
class rg_WenBenDaoLuoJiXingHaXiBiao : public TypedHashTable<std::u16string, bool> {};
// 32-bit integer to 32-bit integer: the select tabs' tab styles.
class rg_ZhengShuDaoZhengShuHaXiBiao : public TypedHashTable<int32_t, int32_t> {};
// 64-bit integer to 32-bit integer.
class rg_ChangZhengShuDaoZhengShuHaXiBiao : public TypedHashTable<int64_t, int32_t> {};
