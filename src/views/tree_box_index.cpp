// Background indexing of the tree box: four scans build the item-offset, subtree-end, parent and
// sibling tables from a snapshot of the item buffer. A table is stamped with the structure
// generation of its snapshot and used only while that generation is current.
#include <algorithm>

#include "views/tree_box_p.h"

namespace {

enum class PassEnd { kDone, kRestart, kCancelled, kInvalid };

// Checked every this many items: cancellation and newer requests.
constexpr int kPollEvery = 4096;

struct Poller {
  TreeScanShared& shared;
  rg_DorvaneDuiLieWeiYiLei& guard;
  int countdown = kPollEvery;
  // kDone to go on.
  PassEnd Poll() {
    if (--countdown > 0) return PassEnd::kDone;
    countdown = kPollEvery;
    if (shared.cancelled.load(std::memory_order_relaxed)) return PassEnd::kCancelled;
    if (UniqueQueueTakePending(guard)) return PassEnd::kRestart;
    return PassEnd::kDone;
  }
};

// Calls step(separator, level) for each record of the snapshot; a step or the poller may end the
// pass early.
template <typename Step>
PassEnd WalkSnapshot(const TreeScanShared::Request& request, Poller& poller, Step&& step) {
  const ByteBuffer& items = *request.items;
  int64_t from = 0;
  int32_t previousLevel = -1;
  while (true) {
    int64_t sep = TreeFindSeparator(items, from);
    if (sep < 0) return PassEnd::kDone;
    int32_t level = ReadInt32At(items, sep + kSeparatorLength + kFieldLevel);
    // A negative level, or a jump of more than one level, breaks the pre-order invariant: the
    // table would be wrong, so it is not made ready.
    if (level < 0 || level > previousLevel + 1) return PassEnd::kInvalid;
    previousLevel = level;
    step(sep, level);
    PassEnd end = poller.Poll();
    if (end != PassEnd::kDone) return end;
    from = sep + kSeparatorLength + request.trailer;
  }
}

PassEnd BuildOffsets(const TreeScanShared::Request& request, Poller& poller,
                     TreeIndexTable& table) {
  // Item i's text start at 2i and its level at 2i + 1: a lookup needs no read of the record.
  std::vector<int32_t>& entries = table.values;
  table.stride = 2;
  entries.reserve(static_cast<size_t>(request.count) * 2);
  const size_t count = static_cast<size_t>(request.count) * 2;
  int64_t start = 0;
  return WalkSnapshot(request, poller, [&](int64_t sep, int32_t level) {
    if (entries.size() < count) {
      entries.push_back(static_cast<int32_t>(start));
      entries.push_back(level);
    }
    start = sep + kSeparatorLength + request.trailer;
  });
}

PassEnd BuildSubtreeEnds(const TreeScanShared::Request& request, Poller& poller,
                         TreeIndexTable& table) {
  std::vector<int32_t>& ends = table.values;
  ends.assign(static_cast<size_t>(request.count), 0);
  std::vector<int32_t> open;
  int32_t previous = -1, counter = 0;
  auto close = [&](int32_t from, int32_t to) {
    for (int32_t j = from; j < to; ++j) {
      int32_t item = open[static_cast<size_t>(j)];
      if (item >= 0 && item < request.count)
        ends[static_cast<size_t>(item)] = open[static_cast<size_t>(previous)];
    }
  };
  PassEnd end = WalkSnapshot(request, poller, [&](int64_t, int32_t level) {
    if (open.size() < static_cast<size_t>(level) + 1)
      open.resize(static_cast<size_t>(level) + 1, -1);
    if (level < previous) close(level, previous);
    previous = level;
    open[static_cast<size_t>(level)] = counter++;
  });
  if (end == PassEnd::kDone && previous > 0) close(0, previous);
  return end;
}

PassEnd BuildParents(const TreeScanShared::Request& request, Poller& poller,
                     TreeIndexTable& table) {
  std::vector<int32_t>& parents = table.values;
  parents.reserve(static_cast<size_t>(request.count));
  std::vector<int32_t> last{-1};
  int32_t counter = 0;
  return WalkSnapshot(request, poller, [&](int64_t, int32_t level) {
    if (last.size() < static_cast<size_t>(level) + 2)
      last.resize(static_cast<size_t>(level) + 2, -1);
    last[static_cast<size_t>(level) + 1] = counter++;
    parents.push_back(last[static_cast<size_t>(level)]);
  });
}

PassEnd BuildSiblings(const TreeScanShared::Request& request, Poller& poller,
                      TreeIndexTable& table) {
  std::vector<int32_t> previousSiblings;
  previousSiblings.reserve(static_cast<size_t>(request.count));
  std::vector<int32_t> last{-1};
  int32_t previous = -1, counter = 0;
  PassEnd end = WalkSnapshot(request, poller, [&](int64_t, int32_t level) {
    if (level < previous) {
      for (int32_t j = level + 1; j <= previous; ++j) last[static_cast<size_t>(j)] = -1;
    } else if (last.size() < static_cast<size_t>(level) + 1) {
      last.resize(static_cast<size_t>(level) + 1, -1);
    }
    previousSiblings.push_back(last[static_cast<size_t>(level)]);
    previous = level;
    last[static_cast<size_t>(level)] = counter++;
  });
  if (end != PassEnd::kDone) return end;
  // Previous and next of item i at 2i and 2i + 1; an item without a next sibling keeps 0.
  table.stride = 2;
  table.values.assign(previousSiblings.size() * 2, 0);
  for (size_t i = 0; i < previousSiblings.size(); ++i) {
    int32_t p = previousSiblings[i];
    table.values[2 * i] = p;
    if (p >= 0) table.values[2 * static_cast<size_t>(p) + 1] = static_cast<int32_t>(i);
  }
  return PassEnd::kDone;
}

PassEnd BuildGroup(int group, const TreeScanShared::Request& request, Poller& poller,
                   TreeIndexTable& table) {
  switch (group) {
    case kScanOffsets:
      return BuildOffsets(request, poller, table);
    case kScanEnds:
      return BuildSubtreeEnds(request, poller, table);
    case kScanParents:
      return BuildParents(request, poller, table);
    default:
      return BuildSiblings(request, poller, table);
  }
}

const TreeTableCache& Tables(const rg_DorvaneShuXingKuang& tree) {
  TreeScanShared& shared = *tree.Scans();
  TreeTableCache& cache = shared.cache;
  if (cache.serial == shared.serial.load(std::memory_order_acquire) &&
      cache.generation == tree.StructureGeneration())
    return cache;
  return TreeRefreshTables(tree);
}
}  // namespace

const TreeTableCache& TreeRefreshTables(const rg_DorvaneShuXingKuang& tree) {
  TreeScanShared& shared = *tree.Scans();
  TreeTableCache& cache = shared.cache;
  const uint64_t generation = tree.StructureGeneration();
  std::lock_guard guard(shared.lock);
  cache.serial = shared.serial.load(std::memory_order_relaxed);
  cache.generation = generation;
  for (size_t g = 0; g < cache.any.size(); ++g) cache.any[g] = shared.groups[g].table;
  auto pick = [&](int group) {
    const auto& table = cache.any[static_cast<size_t>(group)];
    return table && table->generation == generation ? table : nullptr;
  };
  cache.now.offsets = pick(kScanOffsets);
  cache.now.ends = pick(kScanEnds);
  cache.now.parents = pick(kScanParents);
  cache.now.siblings = pick(kScanSiblings);
  return cache;
}

namespace {

int ReadEntry(const std::shared_ptr<const TreeIndexTable>& table, bool next, int index) {
  return table ? TableValue(table, index, next) : 0;
}

int ReadTable(const rg_DorvaneShuXingKuang& tree, int group, bool next, int index) {
  if (index < 0 || index >= tree.itemCount) return -1;
  return ReadEntry(Tables(tree).any[static_cast<size_t>(group)], next, index);
}

// Hands the current buffer to the group as its latest request. True when it changed.
bool Request(rg_DorvaneShuXingKuang& tree, int group) {
  TreeScanShared& shared = *tree.Scans();
  TreeScanShared::Group& g = shared.groups[static_cast<size_t>(group)];
  {
    std::lock_guard guard(shared.lock);
    if (g.request.generation == tree.StructureGeneration()) return false;
  }
  auto snapshot = tree.ShareItems();
  std::lock_guard guard(shared.lock);
  g.request = {std::move(snapshot), tree.StructureGeneration(), tree.itemCount, tree.trailerLength};
  return true;
}

int RunScanNow(rg_DorvaneShuXingKuang& tree, int group) {
  Request(tree, group);
  TreeScanShared& shared = *tree.Scans();
  // A pass already running takes the request; otherwise this thread runs it.
  if (UniqueQueueTryEnter(shared.groups[static_cast<size_t>(group)].guard))
    TreeRunScanGroup(shared, group, nullptr);
  return 0;
}

}  // namespace

void TreeRunScanGroup(TreeScanShared& shared, int group, const TreeScanShared::Request* direct) {
  TreeScanShared::Group& g = shared.groups[static_cast<size_t>(group)];
  while (true) {
    TreeScanShared::Request request;
    if (direct) {
      request = *direct;
      direct = nullptr;
    } else {
      std::lock_guard guard(shared.lock);
      request = g.request;
    }
    if (shared.cancelled.load()) {
      UniqueQueueLeave(g.guard);
      return;
    }
    PassEnd end = PassEnd::kInvalid;
    TreeIndexTable table;
    table.generation = request.generation;
    if (request.items && !request.items->empty() && request.count > 0) {
      Poller poller{shared, g.guard};
      end = BuildGroup(group, request, poller, table);
    }
    if (end == PassEnd::kCancelled) {
      UniqueQueueLeave(g.guard);
      return;
    }
    if (end == PassEnd::kRestart) continue;
    {
      auto built = end == PassEnd::kDone ? std::make_shared<const TreeIndexTable>(std::move(table))
                                         : nullptr;
      std::lock_guard guard(shared.lock);
      if (built) {
        g.table = std::move(built);
        shared.serial.fetch_add(1, std::memory_order_release);
      }
      // The snapshot is no longer needed once its pass is over.
      if (g.request.generation == request.generation) g.request.items.reset();
    }
    request.items.reset();
    if (UniqueQueueTakePending(g.guard)) continue;
    UniqueQueueLeave(g.guard);
    // A request made after the last check but before leaving found the guard busy and only set
    // pending, which leaving cleared: take it up here unless another pass already did.
    {
      std::lock_guard guard(shared.lock);
      if (g.request.generation == request.generation) return;
    }
    if (shared.cancelled.load() || !UniqueQueueTryEnter(g.guard)) return;
  }
}

bool TreeBuildOffsetsNow(const rg_DorvaneShuXingKuang& tree) {
  TreeScanShared& shared = *tree.Scans();
  TreeScanShared::Group& g = shared.groups[kScanOffsets];
  if (!UniqueQueueTryEnter(g.guard)) return false;  // a pass runs; the caller searches
  // The calling (UI) thread is the only writer of the buffer, so it reads it in place.
  TreeScanShared::Request request{
      std::shared_ptr<const ByteBuffer>(std::shared_ptr<void>(), &tree.Items()),
      tree.StructureGeneration(), tree.itemCount, tree.trailerLength};
  {
    std::lock_guard guard(shared.lock);
    g.request = {nullptr, request.generation, request.count, request.trailer};
  }
  TreeRunScanGroup(shared, kScanOffsets, &request);
  return TreeItemOffsetsReady(tree) != 0;
}

int StartTreeScans(rg_DorvaneShuXingKuang& tree) {
  rg_DorvaneXianChengChiLei& pool = tree.scanPool;
  if (tree.useScanPool && pool.TargetCount() == 0) PoolSetThreadCount(pool, 4);
  if (!tree.useScanPool && pool.TargetCount() != 0) PoolSetThreadCount(pool, 0);
  std::shared_ptr<TreeScanShared> shared = tree.Scans();
  for (int group = 0; group < 4; ++group) {
    if (!Request(tree, group)) continue;
    if (tree.useScanPool && pool.TargetCount() != 0) {
      PoolAddTask(pool, group + 1, 0, 0, u"", u"", u"");
      continue;
    }
    TreeScanShared::Group& g = shared->groups[static_cast<size_t>(group)];
    if (!UniqueQueueTryEnter(g.guard)) continue;  // the running pass starts over
    if (g.thread.joinable()) g.thread.join();     // a finished pass's thread
    try {
      g.thread = std::thread([shared, group] { TreeRunScanGroup(*shared, group, nullptr); });
    } catch (const std::system_error&) {
      UniqueQueueLeave(g.guard);  // no thread: the table stays not ready
    }
  }
  return 1;
}

int TreeIndexTaskDispatch(rg_DorvaneShuXingKuang& tree, rg_DorvaneXianChengChiLei& sender,
                          int type) {
  if (&sender != &tree.scanPool || type < 1 || type > 4) return 0;
  return RunScanNow(tree, type - 1);
}

int TreeScanItemOffsets(rg_DorvaneShuXingKuang& tree) { return RunScanNow(tree, kScanOffsets); }
int TreeScanSubtreeEnds(rg_DorvaneShuXingKuang& tree) { return RunScanNow(tree, kScanEnds); }
int TreeScanParents(rg_DorvaneShuXingKuang& tree) { return RunScanNow(tree, kScanParents); }
int TreeScanSiblings(rg_DorvaneShuXingKuang& tree) { return RunScanNow(tree, kScanSiblings); }

int TreeItemOffsetsReady(const rg_DorvaneShuXingKuang& tree) {
  return TreeTablesNow(tree).offsets ? 1 : 0;
}
int TreeSubtreeEndsReady(const rg_DorvaneShuXingKuang& tree) {
  return TreeTablesNow(tree).ends ? 1 : 0;
}
int TreeParentsReady(const rg_DorvaneShuXingKuang& tree) {
  return TreeTablesNow(tree).parents ? 1 : 0;
}
int TreeSiblingsReady(const rg_DorvaneShuXingKuang& tree) {
  return TreeTablesNow(tree).siblings ? 1 : 0;
}

void TreeWaitForScans(rg_DorvaneShuXingKuang& tree) {
  TreeScanShared& shared = *tree.Scans();
  for (auto& g : shared.groups) {
    if (g.thread.joinable()) g.thread.join();
  }
  // Pool tasks: wait until the pool has nothing queued or running.
  while (tree.scanPool.QueuedAndBusyCount() > 0) std::this_thread::yield();
}

int TreeItemStartOffset(const rg_DorvaneShuXingKuang& tree, int index) {
  return ReadTable(tree, kScanOffsets, false, index);
}

int TreeFindItemByOffset(const rg_DorvaneShuXingKuang& tree, int textStart, int from,
                         bool backward) {
  const auto& table = Tables(tree).any[kScanOffsets];
  if (!table) return tree.itemCount;
  // Offsets grow strictly with the index, so a binary search finds the one entry.
  const std::vector<int32_t>& entries = table->values;
  size_t low = 0, high = entries.size() / 2;
  while (low < high) {
    size_t mid = (low + high) / 2;
    if (entries[2 * mid] < textStart)
      low = mid + 1;
    else
      high = mid;
  }
  if (low == entries.size() / 2 || entries[2 * low] != textStart) return tree.itemCount;
  int found = static_cast<int>(low);
  if (backward) return from < 0 || found < from ? found : tree.itemCount;
  return found >= std::max(from, 0) ? found : tree.itemCount;
}

int TreeParentOf(const rg_DorvaneShuXingKuang& tree, int index) {
  return ReadTable(tree, kScanParents, false, index);
}
int TreePrevSiblingOf(const rg_DorvaneShuXingKuang& tree, int index) {
  return ReadTable(tree, kScanSiblings, false, index);
}
int TreeNextSiblingOf(const rg_DorvaneShuXingKuang& tree, int index) {
  return ReadTable(tree, kScanSiblings, true, index);
}
int TreeSubtreeEndOf(const rg_DorvaneShuXingKuang& tree, int index) {
  return ReadTable(tree, kScanEnds, false, index);
}
