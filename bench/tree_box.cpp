// The tree box beside QTreeView over QStandardItemModel, on the same 200,000-item folder tree
// (depth up to 12, 1 to 200 entries a folder): build, expand everything, collapse, find parents
// and siblings of random items, redraw, scroll by pages, and the heap each keeps (memory-mapped
// blocks included). Both draw offscreen into a 420 x 360 client area; results are checked equal
// before timing. A build starts from nothing on both sides: the previous tree is destroyed outside
// the time measured.
#include "views/tree_box.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>
#include <cstdio>
#include <memory>
#include <random>
#include <unordered_map>

#include "platform/dpi.h"
#include "side_usage.h"
#include "timing_reporter.h"

namespace {

// The shape stops growing at exactly this many items, and CheckEqual expects this many visible
// rows once everything is expanded.
constexpr int kItems = 200000;
constexpr int kWidth = 420, kHeight = 360;
// Each pick yields a parent and two siblings, so one relations round makes 30,000 lookups.
constexpr int kLookups = 10000;
// ScrollPages starts at row 1000 and steps 20 rows 50 times, so its last target is row 1000 + 49 *
// 20 = 1980.
constexpr int kPages = 50;
constexpr int kPageRows = 20;

// Two parallel vectors in pre-order: levels[i] is the depth of item i (0 for top-level items) and
// names[i] its text.
struct Shape {
  std::vector<int> levels;
  std::vector<std::u16string> names;
};

// A folder hierarchy: each folder holds 1 to 200 entries, a few of which are folders again.
const Shape& TreeShape() {
  // Built once with the fixed seed 42, so both sides and every run get the same tree.
  static const Shape shape = [] {
    Shape s;
    std::mt19937 rng(42);
    std::function<void(int)> fill = [&](int level) {
      // rng() % 200 gives 0 to 199, so a folder holds 1 to 200 entries.
      int entries = 1 + static_cast<int>(rng() % 200);
      // The item limit is checked per entry, so the last folder filled may be cut short.
      for (int k = 0; k < entries && static_cast<int>(s.levels.size()) < kItems; ++k) {
        s.levels.push_back(level);
        s.names.push_back((k % 3 == 0 ? u"图片_" : u"folder_") + DecimalText(k));
        // About 6 in 100 entries open a subfolder right after themselves; recursion stops at level
        // 11, so depths run from 0 to 11 and never grow by more than one between neighbours.
        if (level < 11 && rng() % 100 < 6) fill(level + 1);
      }
    };
    // Each top-level item gets its own fill(1); its number is the item count after the push, so
    // the first one is numbered 1.
    while (static_cast<int>(s.levels.size()) < kItems) {
      s.levels.push_back(0);
      s.names.push_back(u"盘 " + DecimalText(static_cast<int64_t>(s.levels.size())));
      fill(1);
    }
    return s;
  }();
  return shape;
}

// Heap in use, the blocks the allocator maps apart (large buffers) included.
size_t HeapInUse() {
  // uordblks counts bytes in use in the allocator's arenas and hblkhd the bytes in separately
  // mapped blocks; their sum is what a side keeps.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// ---- ours ---------------------------------------------------------------------------------------

struct Ours {
  std::unique_ptr<rg_DorvaneShuXingKuang> tree;
  void Build() {
    tree = std::make_unique<rg_DorvaneShuXingKuang>();
    // Redrawing is off while the items go in, and the build ends with one full redraw.
    tree->autoRedraw = 0;
    WinControlCreate(*tree, nullptr, 0, 0, kWidth, kHeight, 1);
    WindowSetVisible(*tree, true);
    const Shape& s = TreeShape();
    // Items are added in shape order with their depths, so item i of the shape is item i of the
    // tree, the numbering CheckEqual compares against the peer's items vector.
    for (size_t i = 0; i < s.levels.size(); ++i)
      TreeAddItem(*tree, s.names[i], 0, 0, 0, s.levels[i]);
    tree->autoRedraw = 1;
    Draw(-1);
  }
  // Redraws and lets the event loop put the face on the window, as for the peer.
  void Draw(int start) {
    RedrawTree(*tree, start);
    QApplication::processEvents();
  }
  void SetAll(bool expand) {
    tree->autoRedraw = 0;
    // Expanding from the last item and collapsing from the first keep every patch small.
    const int n = tree->itemCount;
    for (int k = 0; k < n; ++k) {
      // A fresh locator for each call.
      TreeLocator l;
      TreeSetExpanded(*tree, expand ? n - 1 - k : k, expand, false, l);
    }
    tree->autoRedraw = 1;
    Draw(-1);
  }
  void ScrollToRow(int row) {
    // The peer's scroll bar takes the row itself, this one row + 1; CheckEqual compares both
    // sides' top items at the same rows.
    ScrollSetPosition(tree->verticalBar, row + 1);
    QApplication::processEvents();
  }
  // Index of the first drawn item, -1 when nothing is drawn.
  int TopItem() const { return tree->drawnItems.empty() ? -1 : tree->drawnItems.front(); }
};

// ---- QTreeView ----------------------------------------------------------------------------------

struct Peer {
  std::unique_ptr<QTreeView> view;
  std::unique_ptr<QStandardItemModel> model;
  std::vector<QStandardItem*> items;  // in pre-order, as the tree box numbers them
  void Build() {
    view = std::make_unique<QTreeView>();
    // With uniform row heights the view can take every row's height from one row instead of
    // measuring each.
    view->setUniformRowHeights(true);
    view->setHeaderHidden(true);
    view->resize(kWidth, kHeight);
    view->show();
    model = std::make_unique<QStandardItemModel>();
    const Shape& s = TreeShape();
    items.clear();
    items.reserve(s.levels.size());
    // parents[d] holds items of depth d: resizing to level + 1 drops deeper holders, then the new
    // item becomes the holder for level + 1. Levels 0, 1, 1 give item 0 under the root, item 1
    // under item 0 (stack root, 0, 1), then item 2 under item 0 again after the stack shrinks back
    // to root, 0.
    std::vector<QStandardItem*> parents{model->invisibleRootItem()};
    for (size_t i = 0; i < s.levels.size(); ++i) {
      auto* item = new QStandardItem(QString::fromUtf16(s.names[i].data(), s.names[i].size()));
      item->setEditable(true);
      parents.resize(static_cast<size_t>(s.levels[i]) + 1);
      parents.back()->appendRow(item);
      parents.push_back(item);
      items.push_back(item);
    }
    // The model is filled before the view sees it, so the view takes the finished model in one go
    // rather than following each appended row.
    view->setModel(model.get());
    Draw();
  }
  // Repaints the view in the event loop, as a shown window does.
  void Draw() {
    // update() only schedules a repaint; processEvents runs it, so the paint falls inside the
    // timed call.
    view->viewport()->update();
    QApplication::processEvents();
  }
  void SetAll(bool expand) {
    if (expand)
      view->expandAll();
    else
      view->collapseAll();
    Draw();
  }
  void ScrollToRow(int row) {
    view->verticalScrollBar()->setValue(row);
    Draw();
  }
  // The item under the viewport's top-left pixel; itemFromIndex gives null for an invalid index.
  QStandardItem* TopItem() const { return model->itemFromIndex(view->indexAt(QPoint(1, 1))); }
};

// One tree per side lives across all benchmarks, so each benchmark starts from the state the
// previous one left.
Ours& TheOurs() {
  static Ours ours;
  return ours;
}
Peer& ThePeer() {
  static Peer peer;
  return peer;
}

// Fixed seed 7, so the timed rounds and CheckEqual look up the same picks, each in 0 to kItems -
// 1.
std::vector<int> RandomItems() {
  std::mt19937 rng(7);
  std::vector<int> picks(kLookups);
  for (int& p : picks) p = static_cast<int>(rng() % kItems);
  return picks;
}

// Parent, previous and next sibling of each pick, as item indexes.
std::vector<int> OurRelations(rg_DorvaneShuXingKuang& tree, const std::vector<int>& picks) {
  std::vector<int> out;
  out.reserve(picks.size() * 3);
  TreeLocator l, range;
  for (int i : picks) {
    l.clear();
    // CheckEqual expects -1 here wherever the peer gives a null parent or sibling.
    out.push_back(TreeGetParentItem(tree, i, l, range, nullptr));
    out.push_back(TreeGetPrevSibling(tree, i, l, range, nullptr));
    out.push_back(TreeGetNextSibling(tree, i, l, range, nullptr));
  }
  return out;
}

std::vector<QStandardItem*> PeerRelations(Peer& peer, const std::vector<int>& picks) {
  std::vector<QStandardItem*> out;
  out.reserve(picks.size() * 3);
  QStandardItem* root = peer.model->invisibleRootItem();
  for (int i : picks) {
    QStandardItem* item = peer.items[static_cast<size_t>(i)];
    // Top-level items have a null parent, so their rows are looked up in the invisible root
    // instead.
    QStandardItem* parent = item->parent();
    out.push_back(parent);
    QStandardItem* holder = parent ? parent : root;
    int row = item->row();
    // At either end of a row the sibling is null, matching -1 on our side.
    out.push_back(row > 0 ? holder->child(row - 1) : nullptr);
    out.push_back(row + 1 < holder->rowCount() ? holder->child(row + 1) : nullptr);
  }
  return out;
}

void Build_Ours(benchmark::State& state) {
  CpuCounter cpu(state);
  for (auto _ : state) {
    state.PauseTiming();
    cpu.Pause();
    TheOurs().tree.reset();
    cpu.Resume();
    state.ResumeTiming();
    TheOurs().Build();
  }
}
void Build_QTreeView(benchmark::State& state) {
  CpuCounter cpu(state);
  for (auto _ : state) {
    state.PauseTiming();
    cpu.Pause();
    // The view goes before the model it shows, the same order as at the end of main.
    ThePeer().view.reset();
    ThePeer().model.reset();
    cpu.Resume();
    state.ResumeTiming();
    ThePeer().Build();
  }
}

void ExpandAll_Ours(benchmark::State& state) {
  CpuCounter cpu(state);
  for (auto _ : state) {
    state.PauseTiming();
    cpu.Pause();
    // Collapsing outside the clock, with the processor counter paused too, makes every timed
    // expand start from a fully collapsed tree.
    TheOurs().SetAll(false);
    cpu.Resume();
    state.ResumeTiming();
    TheOurs().SetAll(true);
  }
}
void ExpandAll_QTreeView(benchmark::State& state) {
  CpuCounter cpu(state);
  for (auto _ : state) {
    state.PauseTiming();
    cpu.Pause();
    ThePeer().SetAll(false);
    cpu.Resume();
    state.ResumeTiming();
    ThePeer().SetAll(true);
  }
}
void CollapseAll_Ours(benchmark::State& state) {
  {
    CpuCounter cpu(state);
    for (auto _ : state) {
      state.PauseTiming();
      cpu.Pause();
      TheOurs().SetAll(true);
      cpu.Resume();
      state.ResumeTiming();
      TheOurs().SetAll(false);
    }
  }
  // Left fully expanded for the relation, redraw and scroll benchmarks that follow.
  TheOurs().SetAll(true);
}
void CollapseAll_QTreeView(benchmark::State& state) {
  {
    CpuCounter cpu(state);
    for (auto _ : state) {
      state.PauseTiming();
      cpu.Pause();
      ThePeer().SetAll(true);
      cpu.Resume();
      state.ResumeTiming();
      ThePeer().SetAll(false);
    }
  }
  ThePeer().SetAll(true);
}

void Relations_Ours(benchmark::State& state) {
  const std::vector<int> picks = RandomItems();
  CpuCounter cpu(state);
  for (auto _ : state) benchmark::DoNotOptimize(OurRelations(*TheOurs().tree, picks));
}
void Relations_QTreeView(benchmark::State& state) {
  const std::vector<int> picks = RandomItems();
  CpuCounter cpu(state);
  for (auto _ : state) benchmark::DoNotOptimize(PeerRelations(ThePeer(), picks));
}

void Redraw_Ours(benchmark::State& state) {
  // Scrolled to the middle so each redraw paints rows deep in the tree rather than its start.
  TheOurs().ScrollToRow(kItems / 2);
  CpuCounter cpu(state);
  for (auto _ : state) TheOurs().Draw(-1);
}
void Redraw_QTreeView(benchmark::State& state) {
  ThePeer().ScrollToRow(kItems / 2);
  CpuCounter cpu(state);
  for (auto _ : state) ThePeer().Draw();
}

void ScrollPages_Ours(benchmark::State& state) {
  CpuCounter cpu(state);
  for (auto _ : state) {
    for (int p = 0; p < kPages; ++p) TheOurs().ScrollToRow(1000 + p * kPageRows);
  }
}
void ScrollPages_QTreeView(benchmark::State& state) {
  CpuCounter cpu(state);
  for (auto _ : state) {
    for (int p = 0; p < kPages; ++p) ThePeer().ScrollToRow(1000 + p * kPageRows);
  }
}

// A fixed count of three adds "/iterations:3" to these names, which main handles when printing.
BENCHMARK(Build_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Build_QTreeView)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ExpandAll_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ExpandAll_QTreeView)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CollapseAll_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CollapseAll_QTreeView)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Relations_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Relations_QTreeView)->Unit(benchmark::kMillisecond);
BENCHMARK(Redraw_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(Redraw_QTreeView)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScrollPages_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(ScrollPages_QTreeView)->Unit(benchmark::kMillisecond);

// Builds both, expanded, and checks that they show and relate the same items.
bool CheckEqual(size_t& oursBytes, size_t& peerBytes, double& oursPeak, double& peerPeak) {
  // Each side's heap is measured from just before its own build, so the difference is what that
  // side keeps.
  size_t before = HeapInUse();
  oursPeak = PeakGrowthMiB([&] {
    TheOurs().Build();
    TheOurs().SetAll(true);
    TreeWaitForScans(*TheOurs().tree);
    RedrawTree(*TheOurs().tree, -1);
  });
  oursBytes = HeapInUse() - before;
  before = HeapInUse();
  peerPeak = PeakGrowthMiB([&] {
    ThePeer().Build();
    ThePeer().SetAll(true);
  });
  peerBytes = HeapInUse() - before;

  Ours& ours = TheOurs();
  Peer& peer = ThePeer();
  // Fully expanded, every item must be a visible row.
  if (ours.tree->visibleRowCount != kItems) return false;
  std::unordered_map<QStandardItem*, int> indexOf;
  // Maps each peer item to its pre-order index, the same numbering as our item indexes.
  for (size_t i = 0; i < peer.items.size(); ++i) indexOf[peer.items[i]] = static_cast<int>(i);
  const std::vector<int> picks = RandomItems();
  std::vector<int> mine = OurRelations(*ours.tree, picks);
  std::vector<QStandardItem*> theirs = PeerRelations(peer, picks);
  for (size_t k = 0; k < mine.size(); ++k) {
    int expected = theirs[k] ? indexOf[theirs[k]] : -1;
    if (mine[k] != expected) {
      std::fprintf(stderr, "relation %zu differs: %d vs %d\n", k, mine[k], expected);
      return false;
    }
  }
  // The top of the tree, two rows deep inside it and one near its end.
  for (int row : {0, 1000, kItems / 2, kItems - 30}) {
    ours.ScrollToRow(row);
    peer.ScrollToRow(row);
    if (ours.TopItem() != indexOf[peer.TopItem()]) {
      std::fprintf(stderr, "top item at row %d differs: %d vs %d\n", row, ours.TopItem(),
                   indexOf[peer.TopItem()]);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 keeps a QT_QPA_PLATFORM the caller already set; otherwise drawing goes
  // offscreen.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  PrepareHighDpiEnvironment();
  // QApplication takes argc by reference and removes the Qt options it knows, so the benchmark
  // library sees only what is left.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  size_t oursBytes = 0, peerBytes = 0;
  double oursPeak = -1, peerPeak = -1;
  // Besides checking, this leaves both trees built and expanded, which the relation, redraw and
  // scroll benchmarks need even when run alone.
  if (!CheckEqual(oursBytes, peerBytes, oursPeak, peerPeak)) {
    std::fprintf(stderr, "the tree box and QTreeView disagree\n");
    return 1;
  }
  TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%d items, tree box vs QTreeView (peer time / our time, above 1 = ours faster):\n",
              kItems);
  for (const char* name :
       {"Build", "ExpandAll", "CollapseAll", "Relations", "Redraw", "ScrollPages"}) {
    // Benchmarks with a fixed iteration count are reported under the suffixed name:
    // "Relations_Ours" is found as it is, "Build_Ours" is not and becomes
    // "Build_Ours/iterations:3".
    std::string suffix = reporter.Seconds(std::string(name) + "_Ours") > 0 ? "" : "/iterations:3";
    PrintSides(reporter, name, std::string(name) + "_Ours" + suffix,
               std::string(name) + "_QTreeView" + suffix);
  }
  // Peer bytes over ours; 0 when ours kept nothing.
  std::printf("  %-12s %8.1f MB vs %8.1f MB  ratio %.2f (heap kept, mapped blocks included)\n",
              "Heap", oursBytes / 1048576.0, peerBytes / 1048576.0,
              oursBytes ? static_cast<double>(peerBytes) / oursBytes : 0);
  std::printf("  %-12s %8.1f MiB vs %8.1f MiB (resident peak of building and expanding)\n", "Peak",
              oursPeak, peerPeak);
  std::fflush(stdout);
  // Both go while the application still exists.
  TheOurs().tree.reset();
  // View first, then the model it points to.
  ThePeer().view.reset();
  ThePeer().model.reset();
  benchmark::Shutdown();
  return 0;
}
