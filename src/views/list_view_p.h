// Internals of the super list box (private to views): its child windows, the view and input state
// kept by the UI thread, the redraw requests handed to it, and the steps the three source files
// share.
#pragma once

#ifndef PC_VIEWS_INTERNAL
#error "views/list_view_p.h is private to the views library and its tests"
#endif

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "controls/font_text.h"
#include "foundation/short_lock.h"
#include "platform/basic_controls.h"
#include "platform/painter.h"
#include "platform/timer.h"
#include "views/list_scroll_bar.h"
#include "views/super_list_box.h"

struct ListRedrawRequest {
  int row = -1, column = -1, updateBars = 0, selectionOnly = 0, rowOnly = 0;
  bool operator==(const ListRedrawRequest&) const = default;
};

struct ListCellRef {
  int row = 0;
  int column = 0;
  bool operator==(const ListCellRef&) const = default;
};

// The list box's view: its child windows (edit box, scroll bars, margins) and drawing state.
struct rg_DorvaneChaoLieKuang::View {
  explicit View(rg_DorvaneChaoLieKuang& box);
  ~View();

  rg_DorvaneChaoLieKuang& box;
  EventBindingPtr binding;
  double dpi;

  // Child windows (ids 101 to 111).
  rg_edit_box editBox;
  ListScrollBar verticalBar{true};
  ListScrollBar horizontalBar{false};
  rg_painter marginBesideHorizontal;  // 104
  rg_painter marginBesideVertical;    // 105
  rg_painter header;                  // 106
  rg_timer hoverTimer;                // 107
  rg_timer resizeTimer;               // 108
  rg_timer dragTimer;                 // 109
  rg_painter body;                    // 110: shows the rows
  rg_painter drawing;                 // 111: hidden; every row drawing goes here first

  // Icons (UI thread).
  std::vector<rg_WeiTuDuiXiangLei> rowIcons, headerIcons;
  std::vector<int32_t> rowIconModes, headerIconModes;
  int rowIconSize = 0, headerIconSize = 0;
  rg_DorvaneZiTiLei1 font;

  // View state (UI thread; visibleRows is read by other threads too).
  std::atomic<int> shown{0};
  int topRow = 0;
  std::atomic<int> visibleRows{0};
  int firstVisibleColumn = 0;
  int rowHeightPx = 0, textHeight = 0, ellipsisWidth = 0;
  std::vector<int> visibleColumns, visibleRights;
  bool verticalShown = false, horizontalShown = false;
  std::vector<bool> currentFlags, previousFlags;
  int lastDrawnTop = -1;
  std::map<int32_t, std::u16string> cutTexts;
  // Each drawn cell's text as fitted to its room, by row and column: a redraw of a cell whose
  // text, room and weight are unchanged takes the fitted text from here instead of measuring the
  // text (and its shorter candidates) again. Emptied when the row font changes.
  struct FittedCell {
    std::u16string source;  // the cell's text up to a zero
    int room = 0;
    bool bold = false;
    std::u16string text;  // what is drawn
    int cut = 0;          // 1 when text is cut and ends in ".."
  };
  std::unordered_map<uint64_t, FittedCell> fitted;
  int firstTextX = -1;
  std::array<int, 4> progressRect{};

  // Requests from any thread, drawn on the UI thread.
  ShortLock requestLock;
  std::vector<ListRedrawRequest> pending;
  bool fullPending = false;
  bool barsPending = false;
  int headerPending = 0;  // 0 none, 1 header only, 2 header and rows
  bool ensurePending = false;
  ListCellRef ensureTarget;
  bool draining = false;  // UI thread only
  // Set while a drain is posted and has not started: workers adding rows then post nothing more.
  std::atomic<bool> drainPosted{false};

  // Input state (UI thread).
  int lastMouseX = 0, lastMouseY = 0;
  ListCellRef hovered;
  int hoverStale = 0;
  ListCellRef pressedCell;
  int pressed = 0;
  uint64_t lastPressTick = 0;
  ListCellRef lastClicked;
  ListCellRef editCell;
  std::u16string oldText;
  bool editing = false;
  int hoveredHeaderColumn = -1, lastHoveredHeaderColumn = -1;
  int headerOriginX = 0, headerOriginY = 0;
  int resizeColumn = -1;
  int resizeStartX = 0, resizeStartWidth = 0;
  int dragAnchorRow = 0, dragRow = 0;
  int dragPressY = 0, dragPressCursorY = 0, dragY = 0;
  int lastCursorX = 0, lastCursorY = 0;

  int Pitch() const { return rowHeightPx + box.rowSpacing; }
  bool ColumnsFromDrawing() const;
};

std::u16string ListRowFontText(const rg_DorvaneChaoLieKuang& list, bool bold);
std::vector<int> ListPixelWidths(const rg_DorvaneChaoLieKuang& list);

// Drawing steps (list_drawing.cpp), UI thread.
void ListApplyRowFont(rg_DorvaneChaoLieKuang& list);
void ListUpdateScrollBars(rg_DorvaneChaoLieKuang& list);
void ListDrawCheckBox(rg_painter& painter, int x, int y, int size, int state);
void ListOnResize(rg_DorvaneChaoLieKuang& list);
void ListOnScroll(rg_DorvaneChaoLieKuang& list, bool verticalBar, int position);
void ListOnWheel(rg_DorvaneChaoLieKuang& list, int steps);
void ListLayoutHeaderNow(rg_DorvaneChaoLieKuang& list, int noRows);
void ListRedrawRowsNow(rg_DorvaneChaoLieKuang& list, const ListRedrawRequest& request);
void ListEnsureVisibleNow(rg_DorvaneChaoLieKuang& list, int row, int column, bool pump);
// Sets the vertical bar to top row + 1 when it shows and differs (its notice redraws); true then.
bool ListSyncVerticalBar(rg_DorvaneChaoLieKuang& list);

// Input steps (list_input.cpp), UI thread.
void ListBindChildEvents(rg_DorvaneChaoLieKuang& list);
void ListTrackHover(rg_DorvaneChaoLieKuang& list, int x, int y, bool force);
