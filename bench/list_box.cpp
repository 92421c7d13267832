// The super list box beside QTableView over QStandardItemModel, both shown offscreen in a viewport
// of the same size: 100,000 rows of three cells added from 16 threads, a full redraw at 1,000 and
// at 100,000 rows, scrolling by pages to the end, and the heap taken by the rows (mapped blocks
// included). The peer's model is not thread-safe, so its workers hand their rows to the UI thread,
// which appends them as they arrive. The scroll shows the same pages on both sides (the same top
// rows, one page apart) and each page reaches the screen through the event loop once: the paint
// events of both views are counted, one per page.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QWheelEvent>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dpi.h"
// The peer view is set up with the platform's own font parsing, private to the platform.
#define PC_PLATFORM_INTERNAL
#include "platform/fonts_p.h"
#include "platform/core/text.h"
#include "platform/core/ui_thread.h"
#include "side_usage.h"
#include "timing_reporter.h"
#include "views/super_list_box.h"

namespace {
constexpr int kRows = 100000;
constexpr int kThreads = 16;
constexpr int kWidth = 900, kHeight = 600;

struct RowTexts {
  std::u16string cells[3];
};

const std::vector<RowTexts>& Rows() {
  static const std::vector<RowTexts> rows = [] {
    std::vector<RowTexts> out(kRows);
    for (int i = 0; i < kRows; ++i) {
      std::string n = std::to_string(i);
      out[static_cast<size_t>(i)] = RowTexts{{Utf8ToText("第" + n + "张.jpg"),
                                              Utf8ToText("https://pics.example/img/" + n + ".jpg"),
                                              Utf8ToText("图片标题 " + n)}};
    }
    return out;
  }();
  return rows;
}

QString Q(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// ---- ours ----

std::unique_ptr<rg_DorvaneChaoLieKuang> NewList() {
  auto list = std::make_unique<rg_DorvaneChaoLieKuang>();
  WinControlCreate(*list, nullptr, 0, 0, kWidth, kHeight, 1);
  list->autoRedraw = 0;
  ListAddColumn(*list, u"存放位置", 250);
  ListAddColumn(*list, u"图片地址", 350);
  ListAddColumn(*list, u"图片标题", 250);
  list->autoRedraw = 1;
  ListLayoutHeader(*list, 0);
  QApplication::processEvents();
  return list;
}

void AddFromThreads(rg_DorvaneChaoLieKuang& list, int count) {
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&] {
      for (int i = next++; i < count; i = next++) {
        const RowTexts& r = Rows()[static_cast<size_t>(i)];
        ListAddRow(list, u"", 0, {r.cells[0], r.cells[1], r.cells[2]});
      }
    });
  }
  for (std::thread& t : workers) t.join();
  ListFlushRedraws(list);
}

void RenderBody(rg_DorvaneChaoLieKuang& list, QImage& into) {
  ListBodyWindow(list).Widget()->render(&into);
}

// ---- the peer ----

struct Peer {
  QStandardItemModel model;
  QTableView view;
  Peer() {
    model.setColumnCount(3);
    model.setHorizontalHeaderLabels({"存放位置", "图片地址", "图片标题"});
    view.setModel(&model);
    view.resize(kWidth, kHeight);
    view.setColumnWidth(0, 250);
    view.setColumnWidth(1, 350);
    view.setColumnWidth(2, 250);
    view.verticalHeader()->hide();
    // The list box's own row and header fonts: the same glyphs to draw on both sides.
    view.setFont(FontSpecFromText(u"微软雅黑, 11, 0, 0, 0, 0, 0").font);
    view.horizontalHeader()->setFont(FontSpecFromText(u"微软雅黑, 12, 0, 0, 0, 0, 0").font);
    view.show();
    QApplication::processEvents();
  }
};

void PeerAddFromThreads(Peer& peer, int count) {
  std::mutex lock;
  std::vector<QList<QStandardItem*>> ready;
  std::atomic<int> next{0}, done{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&] {
      for (int i = next++; i < count; i = next++) {
        const RowTexts& r = Rows()[static_cast<size_t>(i)];
        QList<QStandardItem*> items{new QStandardItem(Q(r.cells[0])),
                                    new QStandardItem(Q(r.cells[1])),
                                    new QStandardItem(Q(r.cells[2]))};
        std::lock_guard<std::mutex> guard(lock);
        ready.push_back(std::move(items));
      }
      ++done;
    });
  }
  int appended = 0;
  while (appended < count) {
    std::vector<QList<QStandardItem*>> batch;
    {
      std::lock_guard<std::mutex> guard(lock);
      batch.swap(ready);
    }
    for (QList<QStandardItem*>& items : batch) peer.model.appendRow(items);
    appended += static_cast<int>(batch.size());
    if (batch.empty()) std::this_thread::yield();
  }
  for (std::thread& t : workers) t.join();
  QApplication::processEvents();
}

void RenderPeer(Peer& peer, QImage& into) { peer.view.viewport()->render(&into); }

// ---- benchmarks ----

void ListBoxAdd(benchmark::State& state) {
  CpuCounter cpu(state);
  for (auto _ : state) {
    state.PauseTiming();
    cpu.Pause();
    auto list = NewList();
    cpu.Resume();
    state.ResumeTiming();
    AddFromThreads(*list, kRows);
    state.PauseTiming();
    cpu.Pause();
    if (ListGetRowCount(*list) != kRows) state.SkipWithError("rows lost");
    list.reset();
    cpu.Resume();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void QTableViewAdd(benchmark::State& state) {
  CpuCounter cpu(state);
  for (auto _ : state) {
    state.PauseTiming();
    cpu.Pause();
    auto peer = std::make_unique<Peer>();
    cpu.Resume();
    state.ResumeTiming();
    PeerAddFromThreads(*peer, kRows);
    state.PauseTiming();
    cpu.Pause();
    if (peer->model.rowCount() != kRows) state.SkipWithError("rows lost");
    peer.reset();
    cpu.Resume();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void ListBoxRedraw(benchmark::State& state) {
  auto list = NewList();
  AddFromThreads(*list, static_cast<int>(state.range(0)));
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  CpuCounter cpu(state);
  for (auto _ : state) {
    RedrawRows(*list);
    RenderBody(*list, image);
  }
}

void QTableViewRedraw(benchmark::State& state) {
  Peer peer;
  PeerAddFromThreads(peer, static_cast<int>(state.range(0)));
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  CpuCounter cpu(state);
  for (auto _ : state) RenderPeer(peer, image);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
  ~PaintCounter() override {
    if (widget_) widget_->removeEventFilter(this);
  }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }

 private:
  QPointer<QWidget> widget_;
};

// The pages both sides show: top rows 0, step, 2 step, ... while a whole page fits, with step one
// row less than the smaller of the two views holds.
int scrollStep = 0, scrollPages = 0;

// Brings every page into view in turn, from the top: scrollTo(k) shows the page whose top row is
// k * step and lets the event loop paint it; topRow() says which row is on top. Counts the pages
// and the paints, and fails unless each page was painted once at the top row asked for.
template <typename ScrollTo, typename TopRow>
void ScrollThroughPages(benchmark::State& state, QWidget* painted, ScrollTo scrollTo,
                        TopRow topRow) {
  PaintCounter paints(painted);
  int pages = 0, wrongTop = 0;
  CpuCounter cpu(state);
  for (auto _ : state) {
    state.PauseTiming();
    cpu.Pause();
    scrollTo(0);
    paints.count = 0;
    cpu.Resume();
    state.ResumeTiming();
    for (int k = 1; k <= scrollPages; ++k) {
      scrollTo(k);
      ++pages;
      wrongTop += topRow() != k * scrollStep;
    }
    state.PauseTiming();
    if (paints.count != scrollPages) state.SkipWithError("not one paint per page");
    state.ResumeTiming();
  }
  if (wrongTop) state.SkipWithError("a page was not where it was asked for");
  state.counters["pages"] = pages / static_cast<double>(state.iterations());
}

void ListBoxScroll(benchmark::State& state) {
  auto list = NewList();
  AddFromThreads(*list, kRows);
  QWidget* body = ListBodyWindow(*list).Widget();
  ScrollThroughPages(
      state, body,
      [&](int k) {
        // The wheel moves the list one row a notch: from the page before, one step down.
        const int rows = k == 0 ? -ListGetTopRow(*list) : scrollStep;
        QWheelEvent wheel(QPointF(10, 10), body->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, -120 * rows), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(body, &wheel);
        QApplication::processEvents();
      },
      [&] { return ListGetTopRow(*list); });
}

void QTableViewScroll(benchmark::State& state) {
  Peer peer;
  PeerAddFromThreads(peer, kRows);
  QScrollBar* bar = peer.view.verticalScrollBar();
  ScrollThroughPages(
      state, peer.view.viewport(),
      [&](int k) {
        bar->setValue(k * scrollStep);
        QApplication::processEvents();
      },
      [&] { return peer.view.rowAt(0); });
}

BENCHMARK(ListBoxAdd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(QTableViewAdd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ListBoxRedraw)->Arg(1000)->Arg(kRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(QTableViewRedraw)->Arg(1000)->Arg(kRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListBoxScroll)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(QTableViewScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

// Heap in use after freed memory was handed back, the blocks mapped apart included.
size_t HeapInUse() {
  malloc_trim(0);
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Heap bytes that 100,000 rows take in each, the rows' texts built beforehand.
void PrintMemory() {
  Rows();
  size_t base = HeapInUse();
  size_t ours;
  {
    auto list = NewList();
    size_t empty = HeapInUse();
    AddFromThreads(*list, kRows);
    ours = HeapInUse() - empty;
  }
  size_t peer;
  {
    Peer p;
    size_t empty = HeapInUse();
    PeerAddFromThreads(p, kRows);
    peer = HeapInUse() - empty;
  }
  (void)base;
  std::printf(
      "memory per 100,000 rows: list box %.1f MB, QTableView/QStandardItemModel %.1f MB"
      " (peer / ours %.2f)\n",
      ours / 1e6, peer / 1e6, ours ? static_cast<double>(peer) / ours : 0.0);
}
}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  PrepareHighDpiEnvironment();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Rows();
  // Equal output before timing: the same cells in both after the same adds.
  {
    auto list = NewList();
    AddFromThreads(*list, 1000);
    Peer peer;
    PeerAddFromThreads(peer, 1000);
    std::vector<std::u16string> ours, theirs;
    for (int r = 0; r < 1000; ++r)
      for (int c = 0; c < 3; ++c) {
        ours.push_back(ListGetCell(*list, r, c));
        QString t = peer.model.item(r, c)->text();
        theirs.emplace_back(reinterpret_cast<const char16_t*>(t.utf16()), t.size());
      }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    if (ours != theirs) {
      std::fprintf(stderr, "the two lists hold different cells\n");
      return 1;
    }
    // The pages of the scroll: whole rows each view holds; a step one row less than the smaller.
    const int oursRows = ListGetVisibleRows(*list);
    const int peerRows = peer.view.viewport()->height() / std::max(1, peer.view.rowHeight(0));
    scrollStep = std::max(1, std::min(oursRows, peerRows) - 1);
    scrollPages = (kRows - std::max(oursRows, peerRows)) / scrollStep;
    std::printf("scroll: rows in view %d (list box) and %d (QTableView), %d pages of %d rows\n",
                oursRows, peerRows, scrollPages, scrollStep);
  }
  TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\npeer time / ours; above 1: ours faster (peer: QTableView)\n");
  PrintSides(reporter, "add 100,000", "ListBoxAdd/iterations:3/real_time",
             "QTableViewAdd/iterations:3/real_time");
  for (const char* rows : {"1000", "100000"}) {
    const std::string what = std::string("redraw at ") + rows;
    PrintSides(reporter, what.c_str(), std::string("ListBoxRedraw/") + rows,
               std::string("QTableViewRedraw/") + rows);
  }
  PrintSides(reporter, "scroll by pages", "ListBoxScroll/iterations:1",
             "QTableViewScroll/iterations:1");
  PrintMemory();
  return 0;
}
