// The super list box beside QTableView over QStandardItemModel, both shown offscreen in a viewport
// of the same size: 100,000 rows of three cells added from 16 threads, a full redraw at 1,000 and
// at 100,000 rows, scrolling by pages to the end (each page rendered), and the heap taken by the
// rows. The peer's model is not thread-safe, so its workers hand their rows to the UI thread,
// which appends them as they arrive.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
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
#include "platform/text.h"
#include "platform/ui_thread.h"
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
  for (auto _ : state) {
    state.PauseTiming();
    auto list = NewList();
    state.ResumeTiming();
    AddFromThreads(*list, kRows);
    state.PauseTiming();
    if (ListGetRowCount(*list) != kRows) state.SkipWithError("rows lost");
    list.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void QTableViewAdd(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto peer = std::make_unique<Peer>();
    state.ResumeTiming();
    PeerAddFromThreads(*peer, kRows);
    state.PauseTiming();
    if (peer->model.rowCount() != kRows) state.SkipWithError("rows lost");
    peer.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void ListBoxRedraw(benchmark::State& state) {
  auto list = NewList();
  AddFromThreads(*list, static_cast<int>(state.range(0)));
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    RedrawRows(*list);
    RenderBody(*list, image);
  }
}

void QTableViewRedraw(benchmark::State& state) {
  Peer peer;
  PeerAddFromThreads(peer, static_cast<int>(state.range(0)));
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (auto _ : state) RenderPeer(peer, image);
}

// Scrolls by pages from the top to the end; each page is shown through the event loop and rendered
// into an image. One iteration scrolls it all.
void ListBoxScroll(benchmark::State& state) {
  auto list = NewList();
  AddFromThreads(*list, kRows);
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  QWidget* body = ListBodyWindow(*list).Widget();
  int page = ListGetVisibleRows(*list) - 1;
  int pages = 0;
  for (auto _ : state) {
    ListEnsureVisible(*list, 0);
    while (true) {
      int before = ListGetTopRow(*list);
      QWheelEvent wheel(QPointF(10, 10), body->mapToGlobal(QPointF(10, 10)), QPoint(),
                        QPoint(0, -120 * page), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                        false);
      QApplication::sendEvent(body, &wheel);
      QApplication::processEvents();
      RenderBody(*list, image);
      ++pages;
      if (ListGetTopRow(*list) == before) break;
    }
  }
  if (ListGetTopRow(*list) + ListGetVisibleRows(*list) < kRows)
    state.SkipWithError("not at the end");
  state.counters["pages"] = pages / static_cast<double>(state.iterations());
}

void QTableViewScroll(benchmark::State& state) {
  Peer peer;
  PeerAddFromThreads(peer, kRows);
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  QScrollBar* bar = peer.view.verticalScrollBar();
  int pages = 0;
  for (auto _ : state) {
    bar->setValue(0);
    while (true) {
      int before = bar->value();
      bar->setValue(before + bar->pageStep());
      QApplication::processEvents();  // the page reaches the screen, as the list box's does
      RenderPeer(peer, image);
      ++pages;
      if (bar->value() == before) break;
    }
  }
  if (bar->value() != bar->maximum()) state.SkipWithError("not at the end");
  state.counters["pages"] = pages / static_cast<double>(state.iterations());
}

BENCHMARK(ListBoxAdd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(QTableViewAdd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ListBoxRedraw)->Arg(1000)->Arg(kRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(QTableViewRedraw)->Arg(1000)->Arg(kRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListBoxScroll)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(QTableViewScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

size_t HeapInUse() {
  malloc_trim(0);
  return mallinfo2().uordblks;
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
  }
  TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  double add = reporter.Seconds("ListBoxAdd/iterations:3/real_time");
  double peerAdd = reporter.Seconds("QTableViewAdd/iterations:3/real_time");
  if (add > 0)
    std::printf("rows per second added: list box %.0f, QTableView %.0f (ratio %.2f)\n", kRows / add,
                peerAdd > 0 ? kRows / peerAdd : 0.0, peerAdd / add);
  for (const char* rows : {"1000", "100000"}) {
    std::string ours = std::string("ListBoxRedraw/") + rows;
    std::string peer = std::string("QTableViewRedraw/") + rows;
    std::printf("redraw at %s rows: list box %.1f us, QTableView %.1f us (ratio %.2f)\n", rows,
                reporter.Seconds(ours) * 1e6, reporter.Seconds(peer) * 1e6,
                reporter.Ratio(ours, peer));
  }
  std::printf("scroll by pages to the end: ratio %.2f\n",
              reporter.Ratio("ListBoxScroll/iterations:1", "QTableViewScroll/iterations:1"));
  PrintMemory();
  return 0;
}
