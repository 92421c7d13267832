// Construction, copying and destruction of the tree box, and the buffer's copy-on-write.
#include "views/tree_box.h"

#include <atomic>

#include "controls/ui_helpers.h"
#include "platform/core/desktop.h"
#include "views/tree_box_p.h"

namespace {
// Generations are unique across boxes, so a copy never mistakes another box's table for its own.
std::atomic<uint64_t> nextGeneration{1};
}  // namespace

// The scan state block is created in the member initializers, before BindScanPool captures it. The
// items start as an empty buffer that this box alone holds. Binding the pool before InitView means
// scan tasks are routed before any view event can start one.
rg_DorvaneShuXingKuang::rg_DorvaneShuXingKuang(bool shortTrailerRecords)
    : binding_(EventBinding::Create(this)),
      items_(std::make_shared<ByteBuffer>()),
      scans_(std::make_shared<TreeScanShared>()) {
  shortTrailer = shortTrailerRecords ? 1 : 0;
  // A true constructor flag gives kShortTrailerLength; otherwise kLongTrailerLength is used.
  trailerLength = shortTrailer ? kShortTrailerLength : kLongTrailerLength;
  BindScanPool();
  InitView();
}

// The copy gets its own event binding and its own scan state block, so its pool handler never
// reaches the source's scans. CopyFrom then fills items_, which is left empty here, and the pool
// and view are wired as in the other constructor.
rg_DorvaneShuXingKuang::rg_DorvaneShuXingKuang(const rg_DorvaneShuXingKuang& other)
    : rg_ZuJianBuJuQi(other),
      binding_(EventBinding::Create(this)),
      scans_(std::make_shared<TreeScanShared>()) {
  CopyFrom(other);
  BindScanPool();
  InitView();
}

rg_DorvaneShuXingKuang& rg_DorvaneShuXingKuang::operator=(const rg_DorvaneShuXingKuang& other) {
  // Self-assignment must stop here: CopyFrom would hand the same mutex to std::scoped_lock twice.
  // Assignment keeps this box's binding, pool handler and view; it copies only the data.
  if (this == &other) return *this;
  rg_ZuJianBuJuQi::operator=(other);
  CopyFrom(other);
  return *this;
}

// The settings go first. Then both boxes point at one buffer, and both are marked shared so that
// whichever edits first copies it in EditItems. Copying the generation keeps the copied scan
// tables matching this buffer.
void rg_DorvaneShuXingKuang::CopyFrom(const rg_DorvaneShuXingKuang& other) {
  CopySettings(other);
  // The buffer is shared until either side writes.
  items_ = other.items_;
  itemsShared_ = true;
  // The source is marked shared too, even though it is passed as const. Its next edit then copies
  // the buffer instead of changing the one this box now reads.
  other.itemsShared_ = true;
  generation_ = other.generation_;
  TreeScanShared& from = *other.scans_;
  TreeScanShared& to = *scans_;
  // std::scoped_lock takes both scan locks together, so two copies made in opposite directions
  // cannot deadlock. Each group takes the source's table, and its request is reset and stamped
  // with that table's generation.
  std::scoped_lock guard(from.lock, to.lock);
  for (size_t g = 0; g < to.groups.size(); ++g) {
    to.groups[g].table = from.groups[g].table;
    to.groups[g].request = {};
    if (to.groups[g].table) to.groups[g].request.generation = to.groups[g].table->generation;
  }
}

rg_DorvaneShuXingKuang::~rg_DorvaneShuXingKuang() {
  // The binding is revoked and the timers are stopped first, so no UI event or tick reaches this
  // box while the scans shut down.
  DetachView();
  StopScans();
}

void rg_DorvaneShuXingKuang::StopScans() {
  // The cancel flag is set before the pool is emptied, so a task still running sees it. Each group
  // thread that is joinable is then joined, and the destructor waits for it.
  scans_->cancelled.store(true);
  PoolSetThreadCount(scanPool, 0);
  for (auto& g : scans_->groups) {
    if (g.thread.joinable()) g.thread.join();
  }
}

void rg_DorvaneShuXingKuang::BindScanPool() {
  scanPool.seedFlag = 0;  // scans draw no random numbers
  // The handler holds the scan state, never the box: a task still running while the box goes
  // finds the cancel flag set.
  std::shared_ptr<TreeScanShared> shared = scans_;
  const rg_DorvaneXianChengChiLei* own = &scanPool;
  scanPool.BindFullTaskEvent([shared, own](rg_DorvaneXianChengChiLei& pool, PoolTask& task) {
    // Tasks from another pool and types outside 1..4 are ignored. Type n runs group n-1; for
    // example, integer1 = 3 runs groups[2]. It runs only if UniqueQueueTryEnter admits the caller
    // on that group's guard.
    int type = static_cast<int>(task.integer1);
    if (&pool != own || type < 1 || type > 4) return;
    if (UniqueQueueTryEnter(shared->groups[static_cast<size_t>(type - 1)].guard))
      TreeRunScanGroup(*shared, type - 1, nullptr);
  });
}

// The design size is 500 by 350 units, scaled by DpiScaleRounded.
int rg_DorvaneShuXingKuang::DesignWidth() const { return DpiScaleRounded(500); }
int rg_DorvaneShuXingKuang::DesignHeight() const { return DpiScaleRounded(350); }

// This is copy-on-write. While the buffer is shared, the first edit clones it, and other holders
// keep the old bytes. A structural edit takes a fresh generation from the global counter. For
// example, two copies at generation 5 stay apart once one edits structurally, so tables stamped 5
// stop matching it.
ByteBuffer& rg_DorvaneShuXingKuang::EditItems(bool structural) {
  if (itemsShared_) {
    items_ = std::make_shared<ByteBuffer>(*items_);
    itemsShared_ = false;
  }
  if (structural) generation_ = nextGeneration.fetch_add(1);
  return *items_;
}

std::shared_ptr<const ByteBuffer> rg_DorvaneShuXingKuang::ShareItems() {
  // The caller now holds the buffer, so the next EditItems must clone it rather than change what
  // the caller reads.
  itemsShared_ = true;
  return items_;
}

// ---- View ------------------------------------------------------------------------------------

void rg_DorvaneShuXingKuang::InitView() {
  // All six children start hidden, and the bars and the face take tab stops. The drop handler is
  // bound through binding_, so DetachView cuts it off. It ignores drops from any other source.
  verticalBar.vertical = 1;
  for (WinControl* child : std::initializer_list<WinControl*>{
           &verticalBar, &horizontalBar, &fillerBelow, &fillerBeside, &renameBox, &canvas})
    WindowSetVisible(*child, false);
  WindowSetTabStop(verticalBar, true);
  WindowSetTabStop(horizontalBar, true);
  WindowSetTabStop(face, true);
  fileDrop.FileDropped.Bind(binding_,
                            [this](rg_DorvaneWenJianTuoFangLei& drop, int count, int index,
                                   const std::u16string& path, const std::u16string&) {
                              if (&drop == &fileDrop) TreeOnFileDropped(*this, count, index, path);
                              return 0;
                            });
}

void rg_DorvaneShuXingKuang::DetachView() {
  // Revoking the binding stops every lambda that captured this box. An interval of 0 stops both
  // timers.
  binding_->Revoke();
  TimerSetInterval(renameTimer, 0);
  TimerSetInterval(resizeTimer, 0);
}

void rg_DorvaneShuXingKuang::CopySettings(const rg_DorvaneShuXingKuang& o) {
  itemCount = o.itemCount;
  trailerLength = o.trailerLength;
  shortTrailer = o.shortTrailer;
  selectedItem = o.selectedItem;
  selectionReason = o.selectionReason;
  autoRedraw = o.autoRedraw;
  checkMode = o.checkMode;
  icons = o.icons;
  iconDrawModes = o.iconDrawModes;
  iconSize = o.iconSize;
  visibleRows = o.visibleRows;
  visibleRowCount = o.visibleRowCount;
  visibleRowsValid = o.visibleRowsValid;
  visibleRowsGeneration = o.visibleRowsGeneration;
  useScanPool = o.useScanPool;
  scansOff = o.scansOff;
  droppedPaths = o.droppedPaths;
  leftOffset = o.leftOffset;
  level1Indent = o.level1Indent;
  noCheckLevel = o.noCheckLevel;
  countLevel = o.countLevel;
  colourEventOn = o.colourEventOn;
  selectionColourEventOn = o.selectionColourEventOn;
  itemTextEventOn = o.itemTextEventOn;
  colourMode = o.colourMode;
  highlightColour = o.highlightColour;
  dimColour = o.dimColour;
  keepAtEnd = o.keepAtEnd;
  noHorizontalBar = o.noHorizontalBar;
  disabledLook = o.disabledLook;
  renameOnSecondClick = o.renameOnSecondClick;
  textColour = o.textColour;
  textBackground = o.textBackground;
  backgroundColour = o.backgroundColour;
  emptyClickClearsSelection = o.emptyClickClearsSelection;
  everyClickRaisesSelection = o.everyClickRaisesSelection;
  fullRowSelection = o.fullRowSelection;
  rowHeightSetting = o.rowHeightSetting;
  fontName = o.fontName;
  fontSize = o.fontSize;
  margin = o.margin;
  rowGap = o.rowGap;
  hoverUnderline = o.hoverUnderline;
  treeLines = o.treeLines;
  checkBoxes = o.checkBoxes;
  // The child controls are copied only while this box has no window. Once created, its own
  // children stay in place. The view metrics (top item, row height) are copied either way.
  if (!HasWindow()) {
    verticalBar = o.verticalBar;
    horizontalBar = o.horizontalBar;
    fillerBelow = o.fillerBelow;
    fillerBeside = o.fillerBeside;
    renameBox = o.renameBox;
    canvas = o.canvas;
    face = o.face;
  }
  rowsPerPage = o.rowsPerPage;
  rowHeight = o.rowHeight;
  expandBoxWidth = o.expandBoxWidth;
  checkBoxWidth = o.checkBoxWidth;
  boxSize = o.boxSize;
  textHeight = o.textHeight;
  topItem = o.topItem;
  topLocator = o.topLocator;
  textMetrics = o.textMetrics;
}

void rg_DorvaneShuXingKuang::CreateChildren() {
  if (rg_ToolTip* tip = ContainerGetToolTip(*this)) {
    tip->margin = DpiScaleRounded(3);
    tip->textColor = 0x008000;
  }
  // Both sizes are clamped to at least 1 so that no child is created with a zero size. With a 400
  // by 300 client and a bar of 17, the vertical bar sits at x 382, y 1, and is 298 high.
  const int width = std::max(1, WindowClientWidth(*this));
  const int height = std::max(1, WindowClientHeight(*this));
  const int bar = DpiScaleRounded(17);
  const std::u16string font = u"微软雅黑, 11, 0, 0, 0, 0, 0";
  for (rg_painter* p : {&canvas, &face}) {
    PainterSetBackColor(*p, 0xFFFFFF);
    PainterSetTextColor(*p, 0);
    PainterSetFontText(*p, font);
  }
  // Passes draw straight into the face's bitmap (see the drawing); the canvas needs none.
  PainterRecreateBuffer(face);
  PainterSetBackColor(fillerBelow, 0xFFFFFF);
  PainterSetBackColor(fillerBeside, 0xFFFFFF);
  // Later siblings lie above earlier ones: the face, then the fillers, then the bars and the
  // rename box.
  WinControlCreate(canvas, this, 0, 0, width, height, 106);
  WinControlCreate(face, this, 0, 0, width, height, 107);
  WinControlCreate(fillerBelow, this, 0, 0, 1, 1, 103);
  WinControlCreate(fillerBeside, this, 0, 0, 1, 1, 104);
  WinControlCreate(verticalBar, this, width - bar - 1, 1, bar, std::max(1, height - 2), 101);
  WinControlCreate(horizontalBar, this, 1, height - bar - 1, std::max(1, width - 2), bar, 102);
  WinControlCreate(renameBox, this, 0, 0, DpiScaleRounded(100), DpiScaleRounded(20), 105);
  WinControlCreate(renameTimer, this, 0, 0, 1, 1, 108);
  WinControlCreate(resizeTimer, this, 0, 0, 1, 1, 109);
}

void rg_DorvaneShuXingKuang::BindChildEvents() {
  const EventBindingPtr& self = binding_;
  // Moving focus to the face ends a running rename through the rename box's killFocus handler,
  // before the tree redraws from the item at the new row.
  verticalBar.positionChanged.Bind(self, [this](rg_DorvaneGunDongTiao1&, int position) {
    if (WindowIsVisible(renameBox)) WindowSetFocus(face);
    RedrawTree(*this, TreeRowToItem(*this, position));
    return 0;
  });
  horizontalBar.positionChanged.Bind(self, [this](rg_DorvaneGunDongTiao1& bar, int position) {
    if (WindowIsVisible(renameBox)) WindowSetFocus(face);
    // At the end of the range (positions above 1), the canvas's right edge is lined up with the
    // client less the vertical bar. Otherwise each step shifts it by one text height: position 3
    // with textHeight 16 gives -32. Position 0 would give 16, so the clamp keeps faceLeft at 0 or
    // below.
    if (position >= bar.range.load() && position > 1) {
      int v = verticalBarShown ? WindowOuterWidth(verticalBar) + 1 : 0;
      faceLeft = WindowClientWidth(*this) - v - canvasWidth;
    } else {
      faceLeft = (1 - position) * textHeight;
    }
    faceLeft = std::min(faceLeft, 0);
    RedrawTree(*this, -1);
    return 0;
  });
  verticalBar.dragEnded.Bind(self, [this](rg_DorvaneGunDongTiao1& bar) {
    RedrawTree(*this, -1);
    // After a drag, a pending keepAtEnd is used once: it is cleared and the bar jumps to its range
    // end.
    if (keepAtEnd) {
      keepAtEnd = 0;
      ScrollSetPosition(bar, bar.range.load());
    }
    return 0;
  });
  for (rg_DorvaneGunDongTiao1* bar : {&verticalBar, &horizontalBar}) {
    bar->facePainter.keyDown.Bind(
        self, [this](WinControl&, int key, int mods) { return TreeKeyDown(*this, key, mods); });
  }
  for (rg_painter* p : {&fillerBelow, &fillerBeside, &canvas, &face}) {
    const bool isFace = p == &face;
    // The face's x is shifted back to canvas coordinates.
    auto contentX = [this, isFace](int x) { return isFace ? x - faceLeft : x; };
    p->leftDown.Bind(self, [this, contentX](WinControl&, int x, int y, int) {
      return TreeMouseDown(*this, 0, contentX(x), y);
    });
    p->leftUp.Bind(self, [this, contentX](WinControl&, int x, int y, int) {
      return TreeMouseUp(*this, contentX(x), y);
    });
    p->leftDoubleClick.Bind(self, [this, contentX](WinControl&, int x, int, int) {
      return TreeDoubleClick(*this, contentX(x));
    });
    // Only the face takes right presses and mouse moves. For all four painters, a left press
    // passes button 0, and a right press passes -1.
    if (isFace) {
      p->rightDown.Bind(self, [this, contentX](WinControl&, int x, int y, int) {
        return TreeMouseDown(*this, -1, contentX(x), y);
      });
      p->mouseMove.Bind(self, [this, contentX](WinControl&, int x, int y, int) {
        return TreeMouseMove(*this, contentX(x), y);
      });
    }
    p->wheel.Bind(self, [this](WinControl&, int notches, int) {
      // The wheel is ignored while the vertical bar is hidden. The position is changed under the
      // bar's shared lock, and one notch moves it by one row, opposite in sign to notches.
      if (verticalBarShown) {
        {
          std::lock_guard<rg_DorvaneGunDongTiao1::Lock> guard(*verticalBar.sharedLock);
          verticalBar.position = verticalBar.position.load() - notches;
        }
        ScrollPaint(verticalBar, 0, 0, 0);
      }
      return 0;
    });
    p->keyDown.Bind(
        self, [this](WinControl&, int key, int mods) { return TreeKeyDown(*this, key, mods); });
    p->killFocus.Bind(self, [this](WinControl&) { return focusLost.Raise(*this); });
  }
  // Losing focus or pressing Enter (key 13) ends the rename. This is why the scroll handlers move
  // focus to the face.
  renameBox.killFocus.Bind(self, [this](WinControl&) { return TreeEndEdit(*this); });
  renameBox.keyDown.Bind(
      self, [this](WinControl&, int key, int) { return key == 13 ? TreeEndEdit(*this) : 0; });
  renameTimer.tick.Bind(self, [this](rg_timer&) { return TreeRenameTimerTick(*this); });
  resizeTimer.tick.Bind(self, [this](rg_timer& timer) {
    // While AsyncKeyDown(1) reports the key down, each tick does nothing. Once it is up, the timer
    // stops and the whole tree redraws once.
    if (!AsyncKeyDown(1)) {
      TimerSetInterval(timer, 0);
      RedrawTree(*this, -1);
    }
    return 0;
  });
}

void rg_DorvaneShuXingKuang::ShownChanged(bool shownNow) {
  isShown = shownNow ? 1 : 0;
  // A redraw happens only when the box becomes shown. Hiding it just clears the flag.
  if (shownNow) RedrawTree(*this, -1);
}

void rg_DorvaneShuXingKuang::ClientSizeChanged(int width, int height) {
  // The tree lays itself out for the new size before the base class handles the change.
  TreeOnResize(*this);
  rg_ZuJianBuJuQi::ClientSizeChanged(width, height);
}
