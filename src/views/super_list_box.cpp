/*
 * Builds the super list box, its column, row, icon and selection calls, and the queue that carries
 * redraw requests from any thread to the UI thread. Each data call changes the ListRowStore, then
 * asks for drawing through RedrawRows, ListLayoutHeader or ListEnsureVisible, which record the
 * request in the view's pending fields under requestLock and call ScheduleDrain. ScheduleDrain
 * posts one drain to the UI thread or runs it at once, and ListOnQueuedRequest takes the requests
 * in rounds and hands them to the drawing steps until a round finds nothing. Requests made while
 * the box is hidden or auto redraw is off are dropped.
 */
#include "views/super_list_box.h"

#include <QCoreApplication>
#include <algorithm>

#include "controls/ui_helpers.h"
#include "platform/colors.h"
#include "platform/dpi.h"
#include "platform/core/runtime.h"
#include "platform/core/ui_thread.h"
#include "views/list_metrics.h"
#include "views/list_view_p.h"

namespace {
// Beyond this many waiting row requests one full redraw is cheaper than drawing them one by one;
// it draws only the visible rows either way.
constexpr size_t kMaxPendingRequests = 32;

void ListOnQueuedRequest(rg_DorvaneChaoLieKuang& list);

// From another thread the drain is posted to the UI thread once; on the UI thread it runs now
// unless a drain is already running further up the stack.
void ScheduleDrain(rg_DorvaneChaoLieKuang& list) {
  // With no application instance there is no UI thread to post to, so the drain runs on the
  // calling thread.
  if (!IsUiThread() && QCoreApplication::instance()) {
    // The posted drain takes every request queued before it starts.
    if (list.view().drainPosted.exchange(true)) return;
    rg_DorvaneChaoLieKuang* target = &list;
    PostToUiThreadOnce(&list.view().requestLock, list.LifeGuard(),
                       [target] { ListOnQueuedRequest(*target); });
    return;
  }
  ListOnQueuedRequest(list);
}

bool CanDraw(const rg_DorvaneChaoLieKuang& list) {
  // Both autoRedraw and the shown flag must be nonzero.
  return list.autoRedraw.load() != 0 && list.view().shown.load() != 0;
}

void ListOnQueuedRequest(rg_DorvaneChaoLieKuang& list) {
  rg_DorvaneChaoLieKuang::View& v = list.view();
  // A drawing step that queues a request reaches here on the UI thread during a drain; it returns,
  // and the outer loop's next round takes the request.
  if (v.draining) return;  // the running drain picks up what was added
  v.draining = true;
  while (true) {
    // Cleared before the requests are taken: one queued after this posts a drain of its own (and
    // a drain posted meanwhile that finds this one running is covered by the next round).
    v.drainPosted.store(false);
    std::vector<ListRedrawRequest> rows;
    bool full, bars, ensure;
    int header;
    ListCellRef target;
    {
      std::lock_guard guard(v.requestLock);
      rows.swap(v.pending);
      full = v.fullPending;
      bars = v.barsPending;
      header = v.headerPending;
      ensure = v.ensurePending;
      target = v.ensureTarget;
      v.fullPending = v.barsPending = v.ensurePending = false;
      v.headerPending = 0;
    }
    // The loop ends only when a round takes nothing, so requests added while drawing are not left
    // waiting.
    if (rows.empty() && !full && !bars && !header && !ensure) break;
    // The round's requests are discarded unseen, and the loop goes on until the queue is empty.
    if (!CanDraw(list)) continue;  // dropped, as requests made while hidden are
    // headerPending 1 asks for the header only (noRows 1); 2 also redraws the rows (noRows 0).
    if (header) ListLayoutHeaderNow(list, header == 1 ? 1 : 0);
    // Scrolling comes before the row drawing so the rows are drawn at the new top row.
    if (ensure) ListEnsureVisibleNow(list, target.row, target.column, false);
    if (full) {
      // A full redraw carries the bars flag in its request; row requests are drawn one by one and
      // the bars updated after them.
      ListRedrawRowsNow(list, ListRedrawRequest{-1, -1, bars ? 1 : 0, 0, 0});
    } else {
      for (const ListRedrawRequest& r : rows) ListRedrawRowsNow(list, r);
      if (bars) ListUpdateScrollBars(list);
    }
  }
  v.draining = false;
}

void PushRequest(rg_DorvaneChaoLieKuang& list, const ListRedrawRequest& request) {
  rg_DorvaneChaoLieKuang::View& v = list.view();
  {
    std::lock_guard guard(v.requestLock);
    // A request is full only when row and column are both -1 and neither selectionOnly nor rowOnly
    // is set.
    bool isFull =
        request.row == -1 && request.column == -1 && !request.selectionOnly && !request.rowOnly;
    // With 32 row requests waiting, the next one turns the queue into a full redraw.
    if (isFull || v.pending.size() >= kMaxPendingRequests) {
      // A full redraw covers every other row request; keep only whether the bars need updating.
      for (const ListRedrawRequest& r : v.pending) v.barsPending |= r.updateBars != 0;
      v.pending.clear();
      v.fullPending = true;
      v.barsPending |= request.updateBars != 0;
    } else if (v.fullPending) {
      v.barsPending |= request.updateBars != 0;
    } else if (std::find(v.pending.begin(), v.pending.end(), request) == v.pending.end()) {
      v.pending.push_back(request);
    }
  }
  ScheduleDrain(list);
}

// Truncated after scaling: at a factor of 1.5 the padding is 7 and the check box 22.
int32_t CellPadding() { return static_cast<int32_t>(5 * DpiScaleFactor()); }
int32_t CheckSize() { return static_cast<int32_t>(15 * DpiScaleFactor()); }
}  // namespace

// ---- construction ----

rg_DorvaneChaoLieKuang::View::View(rg_DorvaneChaoLieKuang& owner)
    : box(owner), binding(EventBinding::Create(&owner)), dpi(DpiScaleFactor()) {
  font.faceName = u"微软雅黑";
  font.size = 11;
}

rg_DorvaneChaoLieKuang::View::~View() { binding->Revoke(); }

rg_DorvaneChaoLieKuang::rg_DorvaneChaoLieKuang()
    : cellPadding(CellPadding()),
      checkBoxSize(CheckSize()),
      store_(std::make_unique<ListRowStore>()),
      view_(std::make_unique<View>(*this)) {
  SetBackColor(kColorDefault);
}

// The delegated default constructor builds this box's own store and view, which the assignment
// then fills.
rg_DorvaneChaoLieKuang::rg_DorvaneChaoLieKuang(const rg_DorvaneChaoLieKuang& other)
    : rg_DorvaneChaoLieKuang() {
  *this = other;
}

// Copies the properties, columns, rows and icons and font; child windows, view state and selection
// are not copied, and SetAllRows empties the multiple-mode list.
rg_DorvaneChaoLieKuang& rg_DorvaneChaoLieKuang::operator=(const rg_DorvaneChaoLieKuang& other) {
  if (this == &other) return *this;
  rg_ZuJianBuJuQi::operator=(other);
  autoRedraw = other.autoRedraw.load();
  numberedCaptions = other.numberedCaptions;
  dataLockOn = other.dataLockOn;
  multipleSelection = other.multipleSelection;
  checkBoxes = other.checkBoxes;
  checkMode = other.checkMode;
  headerCheckBox = other.headerCheckBox;
  headerCheckState = other.headerCheckState;
  spaceTogglesChecks = other.spaceTogglesChecks;
  clickToEdit = other.clickToEdit;
  clearSelectionOnEmptyClick = other.clearSelectionOnEmptyClick;
  progressColumn = other.progressColumn;
  rowFontName = other.rowFontName;
  rowFontSize = other.rowFontSize;
  headerFontName = other.headerFontName;
  headerFontSize = other.headerFontSize;
  rowHeight = other.rowHeight;
  headerHeight = other.headerHeight;
  cellPadding = other.cellPadding;
  rowSpacing = other.rowSpacing;
  checkBoxSize = other.checkBoxSize;
  textColor = other.textColor;
  backColor = other.backColor;
  selectedBackColor = other.selectedBackColor;
  selectedTextColor = other.selectedTextColor;
  borderColor = other.borderColor;
  gridColor = other.gridColor;
  headerCellColor = other.headerCellColor;
  headerHoverColor = other.headerHoverColor;
  headerRestColor = other.headerRestColor;
  headerTextColor = other.headerTextColor;
  progressColor = other.progressColor;
  store_->SetColumns(other.store_->Columns());
  store_->SetAllRows(other.store_->AllRows());
  View& v = *view_;
  const View& o = *other.view_;
  v.rowIcons = o.rowIcons;
  v.rowIconModes = o.rowIconModes;
  v.headerIcons = o.headerIcons;
  v.headerIconModes = o.headerIconModes;
  v.rowIconSize = o.rowIconSize;
  v.headerIconSize = o.headerIconSize;
  v.font = o.font;
  return *this;
}

rg_DorvaneChaoLieKuang::~rg_DorvaneChaoLieKuang() {
  // Late events and posted redraws find nothing from here on.
  view_->binding->Revoke();
}

int rg_DorvaneChaoLieKuang::DesignWidth() const { return DpiScaleRounded(500); }
int rg_DorvaneChaoLieKuang::DesignHeight() const { return DpiScaleRounded(350); }

void rg_DorvaneChaoLieKuang::BindChildEvents() { ListBindChildEvents(*this); }

void rg_DorvaneChaoLieKuang::CreateChildren() {
  View& v = *view_;
  // The store's selection mode is taken from multipleSelection when the children are created.
  store_->SetMultiple(multipleSelection != 0);
  int width = WindowClientWidth(*this), height = WindowClientHeight(*this);
  int thickness = DpiScaleRounded(17);
  auto makePainter = [&](rg_painter& p, int id, bool visible) {
    PainterSetBackColor(p, 0xFFFFFF);
    PainterSetFontText(p, u"微软雅黑, 11, 0, 0, 0, 0, 0");
    PainterSetTextColor(p, 0);
    WindowSetVisible(p, visible);
    PainterRecreateBuffer(p);
    WinControlCreate(p, this, 0, 0, width, std::max(1, height), id);
  };
  // Created bottom-up so that the bars, margins and edit box lie above the body.
  makePainter(v.drawing, 111, false);
  makePainter(v.body, 110, true);
  makePainter(v.header, 106, true);
  WinControlCreate(v.hoverTimer, this, 0, 0, 1, 1, 107);
  WinControlCreate(v.resizeTimer, this, 0, 0, 1, 1, 108);
  WinControlCreate(v.dragTimer, this, 0, 0, 1, 1, 109);
  WindowSetVisible(v.marginBesideHorizontal, false);
  WindowSetVisible(v.marginBesideVertical, false);
  PainterSetBackColor(v.marginBesideHorizontal, 0xFFFFFF);
  PainterSetBackColor(v.marginBesideVertical, 0xFFFFFF);
  PainterRecreateBuffer(v.marginBesideHorizontal);
  PainterRecreateBuffer(v.marginBesideVertical);
  WinControlCreate(v.marginBesideHorizontal, this, 0, 0, thickness, thickness, 104);
  WinControlCreate(v.marginBesideVertical, this, 0, 0, thickness, thickness, 105);
  WindowSetVisible(v.verticalBar.Window(), false);
  WindowSetVisible(v.horizontalBar.Window(), false);
  // Five bar units per column, matching the horizontal bar layout.
  v.horizontalBar.SetStep(5);
  // Each bar is at least three thicknesses long.
  v.verticalBar.Create(*this, 102, 0, 0, thickness, std::max(thickness * 3, height));
  v.horizontalBar.Create(*this, 103, 0, 0, std::max(thickness * 3, width), thickness);
  WindowSetVisible(v.editBox, false);
  WinControlCreate(v.editBox, this, 0, 0, 10, 10, 101);
  // Runs after every child exists, since the row font sets the row height on the child windows.
  ListApplyRowFont(*this);
}

void rg_DorvaneChaoLieKuang::ShownChanged(bool isShown) {
  // Set before the layout call, because ListLayoutHeader drops its request while the shown flag is
  // 0.
  view_->shown = isShown ? 1 : 0;
  if (isShown) ListLayoutHeader(*this, 0);
}

void rg_DorvaneChaoLieKuang::ClientSizeChanged(int width, int height) {
  ListOnResize(*this);
  rg_ZuJianBuJuQi::ClientSizeChanged(width, height);
}

// ---- columns ----

int ListAddColumn(rg_DorvaneChaoLieKuang& list, const std::u16string& caption, int32_t width,
                  int32_t headerIcon) {
  // Captions are numbered only when numberedCaptions is exactly 1.
  int index = list.store().AddColumn(caption, width, headerIcon, list.numberedCaptions == 1);
  if (index >= 0) ListLayoutHeader(list, 0);
  return index;
}

std::u16string ListGetColumnCaption(const rg_DorvaneChaoLieKuang& list, int column) {
  return list.store().ColumnCaption(column);
}

int ListGetColumnCount(const rg_DorvaneChaoLieKuang& list) { return list.store().ColumnCount(); }

int32_t ListGetColumnWidth(const rg_DorvaneChaoLieKuang& list, int column) {
  std::vector<rg_DorvaneChaoLieKuangBiaoTouLie> columns = list.store().Columns();
  if (column < 0 || column >= static_cast<int>(columns.size())) return -1;
  return columns[static_cast<size_t>(column)].width;
}

int ListSetColumnWidth(rg_DorvaneChaoLieKuang& list, int column, int32_t pixels) {
  rg_DorvaneChaoLieKuang::View& v = list.view();
  // Pixels become design units by dividing by the scale factor and truncating: 300 at 1.5 gives
  // 200.
  int32_t design = static_cast<int32_t>(pixels / v.dpi);
  int room = WindowClientWidth(v.drawing) - WindowClientWidth(v.verticalBar.Window());
  // Once the drawing window exists, the width is capped at its client width less the vertical
  // bar's.
  if (v.drawing.HasWindow() && room < design) design = room;
  if (!list.store().SetColumnWidth(column, design)) return 0;
  ListLayoutHeader(list, 0);
  return 1;
}

// ---- rows ----

int ListAddRow(rg_DorvaneChaoLieKuang& list, const std::u16string& firstCell, int32_t data,
               const std::vector<std::u16string>& cells, int32_t firstCellFromText) {
  int row = list.store().AddRow(firstCell, data, cells, firstCellFromText != 0);
  // A request for the new row with updateBars and rowOnly set; it turns into a full redraw only
  // when 32 requests already wait.
  RedrawRows(list, row, -1, 1, 0, 1);
  return row;
}

int ListGetRowCount(const rg_DorvaneChaoLieKuang& list) { return list.store().RowCount(); }

int ListSetRowData(rg_DorvaneChaoLieKuang& list, int row, int32_t value) {
  // Each setter returns 0 and asks for no redraw when the store refuses the row or column.
  if (!list.store().SetRowData(row, value)) return 0;
  RedrawRows(list, row, 0);
  return 1;
}

int32_t ListGetRowData(const rg_DorvaneChaoLieKuang& list, int row) {
  return list.store().RowData(row);
}

int ListSetRowBold(rg_DorvaneChaoLieKuang& list, int row, int8_t bold) {
  if (!list.store().SetRowBold(row, bold)) return 0;
  RedrawRows(list, row, 0);
  return 1;
}

int8_t ListGetRowBold(const rg_DorvaneChaoLieKuang& list, int row) {
  return list.store().RowBold(row);
}

int ListSetRowSelectedIcon(rg_DorvaneChaoLieKuang& list, int row, int32_t icon) {
  if (!list.store().SetRowSelectedIcon(row, icon)) return 0;
  RedrawRows(list, row, 0);
  return 1;
}

int ListSetRowCheck(rg_DorvaneChaoLieKuang& list, int row, int8_t state, int32_t noRedraw) {
  // A negative result from the store is the out-of-range case.
  if (list.store().SetRowCheck(row, state, list.checkMode) < 0) return 0;
  if (!noRedraw) RedrawRows(list, row, 0);
  return 1;
}

int8_t ListGetRowCheck(const rg_DorvaneChaoLieKuang& list, int row) {
  return list.store().RowCheck(row);
}

int ListSetCell(rg_DorvaneChaoLieKuang& list, int row, int column, const std::u16string& text) {
  if (!list.store().SetCell(row, column, text)) return 0;
  RedrawRows(list, row, column);
  return 1;
}

int ListSetCellColors(rg_DorvaneChaoLieKuang& list, int row, int column, int32_t textColor,
                      int32_t backColor) {
  if (!list.store().SetCellColors(row, column, textColor, backColor)) return 0;
  RedrawRows(list, row, column);
  return 1;
}

std::u16string ListGetCell(const rg_DorvaneChaoLieKuang& list, int row, int column,
                           ByteBuffer* bytes) {
  return list.store().Cell(row, column, bytes);
}

int32_t ListGetCellTextColor(const rg_DorvaneChaoLieKuang& list, int row, int column) {
  return list.store().CellTextColor(row, column);
}

void ListClearRows(rg_DorvaneChaoLieKuang& list) {
  list.store().ClearRows();
  RedrawRows(list);
}

namespace {
int AddIcon(std::vector<rg_WeiTuDuiXiangLei>& icons, std::vector<int32_t>& modes, int& size,
            const rg_WeiTuDuiXiangLei& picture) {
  // Every icon is appended with mode -1.
  icons.push_back(picture);
  modes.push_back(-1);
  // The size follows the latest picture's larger side; when that is 0 or less, every icon and mode
  // is removed and -1 comes back.
  size = std::max(picture.Width(), picture.Height());
  if (size > 0) return static_cast<int>(icons.size()) - 1;
  icons.clear();
  modes.clear();
  return -1;
}

rg_WeiTuDuiXiangLei PictureOf(const ByteBuffer* bytes, const rg_WeiTuDuiXiangLei* bitmap) {
  // A bitmap takes precedence over image bytes.
  if (bitmap) return *bitmap;
  if (bytes) return AppBitmapFromImageBytes(*bytes);
  return {};
}
}  // namespace

int ListAddRowIcon(rg_DorvaneChaoLieKuang& list, const ByteBuffer* imageBytes,
                   const rg_WeiTuDuiXiangLei* bitmap) {
  rg_DorvaneChaoLieKuang::View& v = list.view();
  int index = AddIcon(v.rowIcons, v.rowIconModes, v.rowIconSize, PictureOf(imageBytes, bitmap));
  ListApplyRowFont(list);  // the row height follows the icon size
  RedrawRows(list);
  return index;
}

int ListAddHeaderIcon(rg_DorvaneChaoLieKuang& list, const ByteBuffer* imageBytes) {
  rg_DorvaneChaoLieKuang::View& v = list.view();
  int index =
      AddIcon(v.headerIcons, v.headerIconModes, v.headerIconSize, PictureOf(imageBytes, nullptr));
  ListLayoutHeader(list, 0);
  return index;
}

int ListGetSelectedRow(const rg_DorvaneChaoLieKuang& list) { return list.store().SelectedRow(); }

std::vector<int> ListGetSelectionList(const rg_DorvaneChaoLieKuang& list) {
  return list.store().SelectionList();
}

// ---- requests ----

void RedrawRows(rg_DorvaneChaoLieKuang& list, int row, int column, int updateBars,
                int selectionOnly, int rowOnly) {
  // Dropped here, before any lock is taken, when the box cannot draw.
  if (!CanDraw(list)) return;
  PushRequest(list, ListRedrawRequest{row, column, updateBars, selectionOnly, rowOnly});
}

void ListLayoutHeader(rg_DorvaneChaoLieKuang& list, int noRows) {
  if (!CanDraw(list)) return;
  rg_DorvaneChaoLieKuang::View& v = list.view();
  {
    std::lock_guard guard(v.requestLock);
    // max keeps a pending 2 (header and rows) over a later header-only request.
    v.headerPending = std::max(v.headerPending, noRows ? 1 : 2);
  }
  ScheduleDrain(list);
}

void ListEnsureVisible(rg_DorvaneChaoLieKuang& list, int row, int column) {
  // On the UI thread the row is brought into view now with pump set; other threads record only the
  // latest target.
  if (IsUiThread() || !QCoreApplication::instance()) {
    ListEnsureVisibleNow(list, row, column, true);
    return;
  }
  rg_DorvaneChaoLieKuang::View& v = list.view();
  {
    std::lock_guard guard(v.requestLock);
    v.ensurePending = true;
    v.ensureTarget = ListCellRef{row, column};
  }
  ScheduleDrain(list);
}

void ListFlushRedraws(rg_DorvaneChaoLieKuang& list) {
  // Runs work already posted to the UI thread, then drains on the calling thread.
  RunPendingUiPosts();
  ListOnQueuedRequest(list);
}

// ---- view state ----

int ListGetTopRow(const rg_DorvaneChaoLieKuang& list) { return list.view().topRow; }
int ListGetVisibleRows(const rg_DorvaneChaoLieKuang& list) { return list.view().visibleRows; }
int ListGetFirstVisibleColumn(const rg_DorvaneChaoLieKuang& list) {
  return list.view().firstVisibleColumn;
}
int ListGetRowPitch(const rg_DorvaneChaoLieKuang& list) { return list.view().Pitch(); }
int ListGetHeaderHeight(const rg_DorvaneChaoLieKuang& list) {
  return WindowClientHeight(list.view().header);
}
WinControl& ListBodyWindow(rg_DorvaneChaoLieKuang& list) { return list.view().body; }
WinControl& ListHeaderWindow(rg_DorvaneChaoLieKuang& list) { return list.view().header; }
WinControl& ListEditBox(rg_DorvaneChaoLieKuang& list) { return list.view().editBox; }

std::u16string ListCutText(const rg_DorvaneChaoLieKuang& list, int slot, int position) {
  const auto& table = list.view().cutTexts;
  // Keyed by slot and position combined with MakeLong; a missing entry gives an empty string.
  auto found = table.find(MakeLong(slot, position));
  return found == table.end() ? std::u16string() : found->second;
}

bool ListIsEditing(const rg_DorvaneChaoLieKuang& list) { return list.view().editing; }

std::u16string ListRowFontText(const rg_DorvaneChaoLieKuang& list, bool bold) {
  // A font name "F" with size 9 and bold gives "F, 9, 1, 0, 0, 0, 0".
  return list.rowFontName + u", " + DecimalText(list.rowFontSize) + (bold ? u", 1" : u", 0") +
         u", 0, 0, 0, 0";
}

std::vector<int> ListPixelWidths(const rg_DorvaneChaoLieKuang& list) {
  std::vector<int> widths;
  // One width per column in column order, hidden columns included, scaled by the factor taken when
  // the view was built.
  for (const rg_DorvaneChaoLieKuangBiaoTouLie& c : list.store().Columns())
    widths.push_back(ListColumnPixels(c.width, list.view().dpi));
  return widths;
}
