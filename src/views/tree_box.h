// The owner-drawn tree box. It keeps no item objects: every item lies in ONE byte buffer in
// pre-order (each item followed by its descendants), placed in the tree by its level alone.
//
// Item record, back to back in the buffer (integers little-endian):
//   text       UTF-16LE code units, no terminator, may be empty
//   separator  01 02 03 04
//   trailer    level int32, icon int32, selected icon int32, data int32, state uint8 (bit 1 bold,
//              bit 2 expanded), check uint8 (0, 1, 2; 3 and above = no check box), then with the
//              long trailer text colour int32 and back colour int32 (-1 = the box's colours).
// A single empty item therefore spans bytes 0 .. 29: its separator at 0, its trailer at 4.
//
// Callers address an item by its index (its place in that order) and pass a locator (three
// int32: text start offset, offset of the item's last byte, level) which the box fills and reuses
// to continue a walk. Locators and offsets reach callers, so the layout above stays.
//
// Separators are searched at even offsets only (texts are whole code units), and a text holding
// the aligned pair U+0201 U+0403 is stored escaped (U+FFFF U+FFFE for the U+0403, U+FFFF U+FFFF
// for a U+FFFF), so no name can forge a separator and shift every later index; the getters give
// the real text back.
//
// Four index tables (item offsets, parents, siblings, subtree ends) are built by background scans
// over a snapshot of the buffer and stamped with the structure generation they were built for;
// a table is used only while its generation is current, otherwise the operations search.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "controls/file_drop.h"
#include "controls/scroll_bar.h"
#include "foundation/event_queue.h"
#include "foundation/thread_pool.h"
#include "platform/basic_controls.h"
#include "platform/bitmap.h"
#include "platform/painter.h"
#include "platform/core/text.h"
#include "platform/timer.h"
#include "platform/window.h"

// Three int32: text start, offset of the item's last byte, level. Fewer than two entries = empty.
using TreeLocator = std::vector<int32_t>;

struct TreeScanShared;

// The owner-drawn tree box.
class rg_DorvaneShuXingKuang : public rg_ZuJianBuJuQi {
 public:
  // With shortTrailer the records carry no colour fields (18-byte trailer instead of 26).
  explicit rg_DorvaneShuXingKuang(bool shortTrailer = false);
  // A copy carries the items, the tables, the icons and every setting; never event bindings.
  rg_DorvaneShuXingKuang(const rg_DorvaneShuXingKuang& other);
  rg_DorvaneShuXingKuang& operator=(const rg_DorvaneShuXingKuang& other);
  // Cancels and joins running scans before anything they use goes.
  ~rg_DorvaneShuXingKuang() override;

  int DesignWidth() const override;   // 500 design units
  int DesignHeight() const override;  // 350 design units

  // ---- Item store -------------------------------------------------------------------------
  // The item buffer (read only; change it through the operations below).
  const ByteBuffer& Items() const { return *items_; }
  // Write access for the operations: structural = the change moves bytes (insert, remove, a
  // text of another length), which makes every index table and the visible-row table stale.
  ByteBuffer& EditItems(bool structural);
  // Raised by every structural change; index tables carry the value they were built for.
  uint64_t StructureGeneration() const { return generation_; }

  int32_t itemCount = 0;
  const int32_t separatorLength = 4;
  int32_t trailerLength = 26;  // 18 with the short trailer
  int32_t shortTrailer = 0;
  const int32_t fieldWidth = 4;
  int32_t selectedItem = -1;
  int32_t selectionReason = 0;  // sent with the next selection event, then reset to 0
  int32_t autoRedraw = 1;
  int32_t checkMode = 2;  // 2: a click cycles 0, 1, 0; else 0, 1, 2, 0
  std::vector<rg_WeiTuDuiXiangLei> icons;
  std::vector<int32_t> iconDrawModes;  // one -1 per icon
  int32_t iconSize = 0;                // larger side of the last added icon; 0 = no icon column

  // Visible rows, top to bottom: item indexes (ascending, as pre-order shows them).
  std::vector<int32_t> visibleRows;
  int32_t visibleRowCount = 0;
  // False forces a rebuild; otherwise the table is current while its generation is.
  bool visibleRowsValid = false;
  uint64_t visibleRowsGeneration = 0;

  // ---- Background indexing ----------------------------------------------------------------
  int32_t useScanPool = 0;  // scans as tasks of scanPool instead of threads of their own
  int32_t scansOff = 0;     // the redraw starts no scans
  rg_DorvaneXianChengChiLei scanPool;
  const std::shared_ptr<TreeScanShared>& Scans() const { return scans_; }
  // The snapshot handed to a scan; the next edit then copies the buffer first.
  std::shared_ptr<const ByteBuffer> ShareItems();

  // ---- View settings (set them, then redraw) --------------------------------------------------
  // The owner enables it for a window of the box (FileDropEnable); the paths of one drop are
  // gathered into droppedPaths and reported by filesDropped.
  rg_DorvaneWenJianTuoFangLei fileDrop;
  std::vector<std::u16string> droppedPaths;  // paths of the last drop
  int32_t leftOffset = 0;                    // design units added to every row's indentation
  int32_t level1Indent = 0;                  // design units added for level-1 items only
  int32_t noCheckLevel = -1;                 // items of this level reserve no room for a check box
  int32_t countLevel = -1;    // items of this level show " (N)" with their descendant count
  int32_t colourEventOn = 0;  // raise itemTextColour while drawing
  int32_t selectionColourEventOn = 0;  // raise selectedBackground while drawing
  int32_t itemTextEventOn = 0;         // raise itemTextDrawing while drawing
  int32_t colourMode = 0;              // 0 own colours; 1 to 3 highlight and dim (see the drawing)
  int32_t highlightColour = -1;
  int32_t dimColour = 0x808080;
  int32_t keepAtEnd = 0;
  int32_t noHorizontalBar = 0;
  int32_t disabledLook = 0;
  int32_t renameOnSecondClick = 0;
  int32_t textColour = 0;
  int32_t textBackground = -1;  // -1: the canvas background, fixed at the first redraw
  int32_t backgroundColour = 0xFFFFFF;
  int32_t emptyClickClearsSelection = 0;
  int32_t everyClickRaisesSelection = 0;
  int32_t fullRowSelection = 0;
  int32_t rowHeightSetting = -1;  // below 1: the text height; else design units
  std::u16string fontName;        // empty: the default face
  int32_t fontSize = 11;
  int32_t margin = 6;
  int32_t rowGap = 3;
  int32_t hoverUnderline = 0;
  int32_t treeLines = 1;
  int32_t checkBoxes = 0;

  // ---- Child windows ------------------------------------------------------------------------
  rg_DorvaneGunDongTiao1 verticalBar;    // 101
  rg_DorvaneGunDongTiao1 horizontalBar;  // 102
  rg_painter fillerBelow;                // 103, under the horizontal bar
  rg_painter fillerBeside;               // 104, beside the vertical bar
  rg_edit_box renameBox;                 // 105
  rg_painter canvas;                     // 106, hidden; every redraw draws here
  rg_painter face;                       // 107, the visible face
  rg_timer renameTimer;                  // 108, slow second click
  rg_timer resizeTimer;                  // 109, resize settle

  // ---- Computed by each redraw --------------------------------------------------------------
  int32_t rowsPerPage = 0;
  int32_t rowHeight = 0;
  int32_t expandBoxWidth = 0;
  int32_t checkBoxWidth = 0;
  int32_t boxSize = 0;
  int32_t textHeight = 0;
  int32_t verticalBarShown = 0;
  int32_t horizontalBarShown = 0;
  // The client area holds every row, but the horizontal bar covers some: the vertical bar shows
  // for them, and stays while the view is scrolled even where the rows drawn need no bar across.
  int32_t verticalBarForBarBelow = 0;
  // The content is drawn as on a canvas canvasWidth wide whose left edge lies at faceLeft (0 or
  // less) in the face; only the visible part is ever painted.
  int32_t canvasWidth = 0;
  int32_t faceLeft = 0;
  // Per drawn row from the top: item, expand box left, check box left (0x7FFFFFFF = none), text
  // area left and right, in canvas coordinates; and the row's tool tip.
  std::vector<int32_t> drawnItems, drawnExpandLeft, drawnCheckLeft, drawnTextLeft, drawnTextRight;
  std::vector<std::u16string> rowTips;
  int32_t topItem = 0;     // the item drawn in the first row
  TreeLocator topLocator;  // its locator, kept between redraws while it stays the top item

  // ---- Input state --------------------------------------------------------------------------
  int32_t hoveredItem = -1;
  int32_t hoveredRow = 0;
  int32_t reportedHover = 0;
  int32_t isShown = 0;
  int32_t keyNavigationReady = 1;
  std::mutex keyLock;
  int32_t mouseBusy = 0;
  int32_t renameArmed = 0;
  int32_t mouseUpRow = 0;
  int32_t renaming = 0;
  int32_t renameItem = -1;
  std::u16string renameOldText;

  // Text measuring; tests inject fixed metrics. Empty: the canvas's font.
  std::function<TextExtent(const std::u16string& text, const std::u16string& fontText)> textMetrics;

  // ---- Owner events -------------------------------------------------------------------------
  EventSlot<rg_DorvaneShuXingKuang&> focusLost;
  EventSlot<rg_DorvaneShuXingKuang&, const std::vector<std::u16string>&> filesDropped;
  EventSlot<rg_DorvaneShuXingKuang&, int, int> itemTextColour;      // (item, colour) -> colour
  EventSlot<rg_DorvaneShuXingKuang&, int, int> selectedBackground;  // (item, colour) -> colour
  EventSlot<rg_DorvaneShuXingKuang&, int, std::u16string&> itemTextDrawing;
  EventSlot<rg_DorvaneShuXingKuang&> itemRightClicked;
  // (item, old text, new text) -> non-zero = handled
  EventSlot<rg_DorvaneShuXingKuang&, int, const std::u16string&, const std::u16string&> editDone;
  EventSlot<rg_DorvaneShuXingKuang&, int, const std::u16string&> beforeEdit;  // non-zero cancels
  // (selection, reason: 0 program, 1 left click, 2 keyboard, 3 right click, same item)
  EventSlot<rg_DorvaneShuXingKuang&, int, int, int> selectionChanged;
  EventSlot<rg_DorvaneShuXingKuang&, int> hoverChanged;
  EventSlot<rg_DorvaneShuXingKuang&, int, int> treeKeyDown;  // (key, modifier bits)
  EventSlot<rg_DorvaneShuXingKuang&, int> expanding;         // non-zero cancels
  EventSlot<rg_DorvaneShuXingKuang&, int> expanded;
  EventSlot<rg_DorvaneShuXingKuang&, int> checkChanging;  // non-zero cancels
  EventSlot<rg_DorvaneShuXingKuang&, int> checkChanged;
  EventSlot<rg_DorvaneShuXingKuang&, int> itemClicked;  // item, or -1 beside the items
  // (text, icon, -1, data, state, 0, -1, -1, level)
  EventSlot<rg_DorvaneShuXingKuang&, const std::u16string&, int, int, int, int, int, int, int, int>
      itemAdded;
  // The container's own `hidden` slot is raised when the box is hidden.

 protected:
  void BindChildEvents() override;
  void CreateChildren() override;
  void ShownChanged(bool shown) override;
  void ClientSizeChanged(int width, int height) override;

 private:
  friend struct TreeBoxView;
  void CopyFrom(const rg_DorvaneShuXingKuang& other);
  void CopySettings(const rg_DorvaneShuXingKuang& other);
  void InitView();
  void DetachView();

  EventBindingPtr binding_;
  rg_DorvaneDuiLieWeiYiLei redrawGuard_;
  // Widths of drawn texts by font text and text; bounded, emptied when full.
  std::unordered_map<std::u16string, int32_t> widthCache_;
  std::shared_ptr<ByteBuffer> items_;
  mutable bool itemsShared_ = false;  // a snapshot of items_ went to a scan: copy before writing
  uint64_t generation_ = 0;
  std::shared_ptr<TreeScanShared> scans_;

  void BindScanPool();
  void StopScans();
};

// Draws the rows from startItem (-1 = keep the top item); nothing while auto-redraw is off, the
// box is not shown, or a redraw runs (that one then runs once more).
void RedrawTree(rg_DorvaneShuXingKuang& tree, int startItem);

// ---- Texts as stored ---------------------------------------------------------------------
// The stored form of a text (see the header comment) and back.
ByteBuffer TreeEncodeText(const std::u16string& text);
std::u16string TreeDecodeText(const uint8_t* bytes, size_t size);
// Position of the first separator at an even offset at or after from (rounded up to even);
// -1 when there is none.
int64_t TreeFindSeparator(const ByteBuffer& items, int64_t from);
// The last separator at an even offset that starts at or before `at`; -1 when none.
int64_t TreeFindSeparatorBackward(const ByteBuffer& items, int64_t at);

// ---- Building and changing -----------------------------------------------------------------
// Appends an item (selected icon -1, check 0, colours -1) and raises itemAdded. No redraw.
void TreeAddItem(rg_DorvaneShuXingKuang& tree, const std::u16string& text, int icon, int data,
                 int state, int level);
// Appends one item's bytes to target (data 0, state 0, check 0): replacement children for
// TreeReplaceSubtree.
void TreeBuildItemBytes(const rg_DorvaneShuXingKuang& tree, ByteBuffer& target,
                        const std::u16string& text, int icon, int selectedIcon, int level);
// Inserts a new last child of parent (negative = a new top-level item at the end); its index, or
// -1 when the parent cannot be located.
int TreeInsertChild(rg_DorvaneShuXingKuang& tree, int parent, const std::u16string& text, int icon,
                    int selectedIcon, int data, TreeLocator& parentLocator, bool noRedraw);
// Mode 0 replaces the item with its descendants, 1 or 2 its descendants only, by the n items in
// replacement (empty = remove). Returns how many items were replaced or removed.
int TreeReplaceSubtree(rg_DorvaneShuXingKuang& tree, int index, int mode,
                       const ByteBuffer& replacement, int n, TreeLocator& locator);
// newText null keeps the text. State change: -1 keep, -2 toggle expanded, else the new state.
// Check change: -1 keep, -2 cycle, else the new value. 1, or 0 when the item is not found.
int TreeSetItem(rg_DorvaneShuXingKuang& tree, int index, const std::u16string* newText,
                int stateChange, int checkChange, TreeLocator& locator, bool noRedraw);
int TreeSetExpanded(rg_DorvaneShuXingKuang& tree, int index, bool expand, bool toggle,
                    TreeLocator& locator);
int TreeSetCheck(rg_DorvaneShuXingKuang& tree, int index, int value, bool cycle,
                 TreeLocator& locator, bool noRedraw);
// Decodes the image bytes into the next icon; an empty or unreadable image (or null) clears the
// whole icon list and gives -1.
int TreeAddIcon(rg_DorvaneShuXingKuang& tree, const ByteBuffer* image);
// The owner's clearing step: no items, no selection, every table stale.
void TreeClearItems(rg_DorvaneShuXingKuang& tree);

// ---- Reading one item (an empty locator is filled first) ------------------------------------
std::u16string TreeGetItemText(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator);
int TreeGetItemLevel(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator);
int TreeGetItemIcon(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator);
int TreeGetItemSelectedIcon(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator);
int TreeGetItemData(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator);
int TreeGetItemState(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator);
int TreeGetItemCheck(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator);
int TreeGetItemColour(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator);
int TreeGetItemBackColour(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator);
int TreeHasChildren(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator);
std::u16string TreeTextAt(const rg_DorvaneShuXingKuang& tree, int textStart);

// ---- Navigating and searching ---------------------------------------------------------------
// Fills the locator for index; a filled locator describing item `current` continues the walk
// after it. 1, or 0 when out of range or not found.
int TreeLocateItem(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator,
                   int current);
void TreeLocatorFromOffset(const rg_DorvaneShuXingKuang& tree, int textStart, TreeLocator& locator);
int TreeGetSubtreeRange(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator,
                        TreeLocator& range, bool includeItem);
int TreeCountItemsInSpan(const rg_DorvaneShuXingKuang& tree, const std::vector<int32_t>& span);
int TreeGetParentItem(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator,
                      TreeLocator& parentRange, int* separatorPosition);
int TreeGetRootItem(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator);
int TreeGetPrevSibling(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator,
                       TreeLocator& siblingRange, int* separatorPosition);
int TreeGetNextSibling(const rg_DorvaneShuXingKuang& tree, int index, TreeLocator& locator,
                       TreeLocator& siblingRange, int* separatorPosition);
int TreeFindItemsByLevel(const rg_DorvaneShuXingKuang& tree, int level,
                         std::vector<int32_t>& indexes, std::vector<int32_t>& offsets, int within);
// Items whose check byte is exactly 1; texts, data and offsets only when given.
int TreeGetCheckedItems(const rg_DorvaneShuXingKuang& tree, std::vector<int32_t>& indexes,
                        std::vector<std::u16string>* texts, std::vector<int32_t>* data,
                        std::vector<int32_t>* offsets);
int TreeFindTopItemWithIcon2(const rg_DorvaneShuXingKuang& tree);

// ---- Selection and visibility ---------------------------------------------------------------
int TreeGetSelection(rg_DorvaneShuXingKuang& tree);
int TreeSetSelection(rg_DorvaneShuXingKuang& tree, int index);
void TreeEnsureVisible(rg_DorvaneShuXingKuang& tree, int index);
int TreeFireSelectionChanged(rg_DorvaneShuXingKuang& tree, int selection, int reason, int sameItem);

// ---- Visible-row table ----------------------------------------------------------------------
// item -1 rebuilds the table itself; otherwise appends to target the rows that the item's
// subtree shows under it. Returns the number of rows.
int TreeBuildVisibleRows(rg_DorvaneShuXingKuang& tree, int item, std::vector<int32_t>* target);
// Rebuilds the table when it is stale.
void TreeEnsureVisibleRows(rg_DorvaneShuXingKuang& tree);
int TreeRowToItem(rg_DorvaneShuXingKuang& tree, int row);  // row 1-based; -1 when none
// Offset of the item's entry as 6-byte entries count it (entry x 6); -1 when not a visible row.
int TreeFindRowOffset(rg_DorvaneShuXingKuang& tree, int item);
int TreeItemToRow(rg_DorvaneShuXingKuang& tree, int item);  // 1 when not a visible row

// ---- Background indexing --------------------------------------------------------------------
// Requests every scan whose table is not for the current structure. Returns 1.
int StartTreeScans(rg_DorvaneShuXingKuang& tree);
// Runs scan type 1..4 for the current buffer on the calling (the box's) thread when the sender is
// the tree's own pool; the pool's own workers run the queued requests without the box.
int TreeIndexTaskDispatch(rg_DorvaneShuXingKuang& tree, rg_DorvaneXianChengChiLei& sender,
                          int type);
// One scan run on the calling thread for the current buffer (tests, and owners that want the
// tables at once).
int TreeScanItemOffsets(rg_DorvaneShuXingKuang& tree);
int TreeScanSubtreeEnds(rg_DorvaneShuXingKuang& tree);
int TreeScanParents(rg_DorvaneShuXingKuang& tree);
int TreeScanSiblings(rg_DorvaneShuXingKuang& tree);
int TreeItemOffsetsReady(const rg_DorvaneShuXingKuang& tree);
int TreeSubtreeEndsReady(const rg_DorvaneShuXingKuang& tree);
int TreeParentsReady(const rg_DorvaneShuXingKuang& tree);
int TreeSiblingsReady(const rg_DorvaneShuXingKuang& tree);
// Waits until no scan runs (tests and benchmarks).
void TreeWaitForScans(rg_DorvaneShuXingKuang& tree);
// Readers of the current tables (the caller checks readiness first); entries beyond a table
// read as 0, indexes outside 0 .. count - 1 as -1.
int TreeItemStartOffset(const rg_DorvaneShuXingKuang& tree, int index);
int TreeFindItemByOffset(const rg_DorvaneShuXingKuang& tree, int textStart, int from,
                         bool backward);
int TreeParentOf(const rg_DorvaneShuXingKuang& tree, int index);
int TreePrevSiblingOf(const rg_DorvaneShuXingKuang& tree, int index);
int TreeNextSiblingOf(const rg_DorvaneShuXingKuang& tree, int index);
int TreeSubtreeEndOf(const rg_DorvaneShuXingKuang& tree, int index);

// ---- Drawing ---------------------------------------------------------------------------------
// Size changes: redraws at once, or once the left button is released while an edge is dragged.
int TreeOnResize(rg_DorvaneShuXingKuang& tree);
// Drawing routines on the canvas (canvas coordinates).
void TreeDrawExpandBox(rg_DorvaneShuXingKuang& tree, int x, int y, int size, int state);
int TreeDrawCheckBox(rg_DorvaneShuXingKuang& tree, int x, int y, int size, int check);
void TreeDrawIcon(rg_DorvaneShuXingKuang& tree, int x, int y, int icon);

// ---- Input -----------------------------------------------------------------------------------
// x, y in face coordinates of the content (the canvas), as the drawn-row arrays hold them.
int TreeMouseDown(rg_DorvaneShuXingKuang& tree, int button, int x, int y);  // 0 left, -1 right
// The left button's release: arms the slow-second-click timer.
int TreeMouseUp(rg_DorvaneShuXingKuang& tree, int x, int y);
int TreeRenameTimerTick(rg_DorvaneShuXingKuang& tree);
int TreeMouseMove(rg_DorvaneShuXingKuang& tree, int x, int y);
int TreeDoubleClick(rg_DorvaneShuXingKuang& tree, int x);
int TreeKeyDown(rg_DorvaneShuXingKuang& tree, int key, int modifiers);
// Opens the rename box over the item's row (-1 = find it). 1 when it opened.
int TreeBeginEdit(rg_DorvaneShuXingKuang& tree, int item, int row);
int TreeEndEdit(rg_DorvaneShuXingKuang& tree);
int TreeFireExpanding(rg_DorvaneShuXingKuang& tree, int item);
int TreeFireItemClicked(rg_DorvaneShuXingKuang& tree, int item);
// One dropped path of a drop of count paths; the last raises filesDropped.
void TreeOnFileDropped(rg_DorvaneShuXingKuang& tree, int count, int index,
                       const std::u16string& path);
