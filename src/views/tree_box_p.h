// Private parts of the tree box shared by its source files: record access and the state of the
// background scans.
#pragma once

#ifndef PC_VIEWS_INTERNAL
#error "views/tree_box_p.h is private to the views library and its tests"
#endif

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/event_queue.h"
#include "views/tree_box.h"

// The separator 01 02 03 04 between an item's text and its trailer.
constexpr int kSeparatorLength = 4;
// The long trailer ends with the text and back colours; the short one stops after the check byte.
constexpr int kLongTrailerLength = 26;
constexpr int kShortTrailerLength = 18;

// Slots of a locator: where the item's text starts, the offset of its last byte, its level.
enum : size_t { kLocatorStart = 0, kLocatorLastByte = 1, kLocatorLevel = 2 };

// The state byte: bit 1 bold, bit 2 expanded. Any value from kStateExpanded up counts as expanded.
constexpr int kStateBold = 1;
constexpr int kStateExpanded = 2;
inline bool StateExpanded(int state) { return state >= kStateExpanded; }

// Row offsets, as TreeFindRowOffset gives them, step by this much per visible row.
constexpr int kRowOffsetStride = 6;

// Trailer field offsets from the end of the separator.
enum : int {
  kFieldLevel = 0,
  kFieldIcon = 4,
  kFieldSelectedIcon = 8,
  kFieldData = 12,
  kFieldState = 16,
  kFieldCheck = 17,
  kFieldTextColour = 18,
  kFieldBackColour = 22,
};

inline int32_t ReadInt32At(const ByteBuffer& bytes, int64_t pos) {
  uint8_t b[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    int64_t at = pos + k;
    if (at >= 0 && at < static_cast<int64_t>(bytes.size())) b[k] = bytes[static_cast<size_t>(at)];
  }
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) |
                              (static_cast<uint32_t>(b[3]) << 24));
}
inline int ReadByteAt(const ByteBuffer& bytes, int64_t pos) {
  return pos >= 0 && pos < static_cast<int64_t>(bytes.size()) ? bytes[static_cast<size_t>(pos)] : 0;
}
inline void AppendInt32(ByteBuffer& bytes, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// An offset as a locator holds it: callers see int32 offsets, so an item buffer beyond 2 GiB
// cannot be addressed at all; this narrows, it does not clamp.
inline int32_t ToLocatorOffset(int64_t offset) { return static_cast<int32_t>(offset); }

// Fills an empty locator; checks a filled one. The item's separator position, or -1.
int64_t TreeResolveLocator(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator);

// One built index table with the structure generation it was built for: one int32 per item, or
// two side by side (offsets: text start and level; siblings: previous and next), so that one
// lookup reads one cache line.
struct TreeIndexTable {
  uint64_t generation = 0;
  int stride = 1;
  std::vector<int32_t> values;
};

enum TreeScanGroup : int { kScanOffsets = 0, kScanEnds = 1, kScanParents = 2, kScanSiblings = 3 };

// The tables that match the current structure (null where not ready).
struct TreeCurrentTables {
  std::shared_ptr<const TreeIndexTable> offsets, ends, parents, siblings;
};

// What the UI thread last read of the published tables; read again when a table was published
// or the structure changed.
struct TreeTableCache {
  uint64_t serial = UINT64_MAX;
  uint64_t generation = 0;
  TreeCurrentTables now;
  std::array<std::shared_ptr<const TreeIndexTable>, 4> any;  // whatever their generation
};

struct TreeScanShared {
  struct Request {
    std::shared_ptr<const ByteBuffer> items;
    uint64_t generation = UINT64_MAX;
    int32_t count = 0;
    int32_t trailer = kLongTrailerLength;
  };
  struct Group {
    rg_DorvaneDuiLieWeiYiLei guard;  // one pass at a time; a request meanwhile sets pending
    Request request;                 // the latest request (under lock)
    std::shared_ptr<const TreeIndexTable> table;  // the last published table (under lock)
    std::thread thread;                           // UI thread only
  };
  std::mutex lock;
  std::atomic<bool> cancelled{false};
  std::atomic<uint64_t> serial{0};  // raised by every publication
  std::array<Group, 4> groups;
  TreeTableCache cache;  // UI thread only
};

// Reads the published tables again into the UI thread's cache.
const TreeTableCache& TreeRefreshTables(const rg_DorvaneShuXingKuang& tree);
// Asked several times by every lookup: the check that nothing changed stays inline.
inline const TreeCurrentTables& TreeTablesNow(const rg_DorvaneShuXingKuang& tree) {
  TreeScanShared& shared = *tree.Scans();
  const TreeTableCache& cache = shared.cache;
  if (cache.serial == shared.serial.load(std::memory_order_acquire) &&
      cache.generation == tree.StructureGeneration())
    return cache.now;
  return TreeRefreshTables(tree).now;
}

// Entry i of a table (of its next-sibling part with next); entries beyond it read as 0.
inline int32_t TableValue(const std::shared_ptr<const TreeIndexTable>& table, int i,
                          bool next = false) {
  if (i < 0) return 0;
  const size_t at = static_cast<size_t>(i) * static_cast<size_t>(table->stride) + (next ? 1 : 0);
  return at < table->values.size() ? table->values[at] : 0;
}

// Runs passes of one group until no request is left (the caller has entered the group's guard);
// the first pass works on `direct` when it is given.
void TreeRunScanGroup(TreeScanShared& shared, int group,
                      const TreeScanShared::Request* direct = nullptr);
// Builds the item-offset table on the calling thread unless a pass runs. True when it is ready.
bool TreeBuildOffsetsNow(const rg_DorvaneShuXingKuang& tree);
// Trees at least this large build the offset table at once when a locate would search far.
constexpr int kSyncIndexItems = 4096;

// Marks the visible-row table as needing a rebuild.
inline void TreeInvalidateRows(rg_DorvaneShuXingKuang& tree) { tree.visibleRowsValid = false; }
