/*
 * A pop-up colour chooser that opens beside an owner window, runs until closed and returns the
 * chosen colour. The hex, decimal, RGB and ESL fields, the 30 by 30 grid of cells and the
 * saturation bar all feed Impl::SetColour, which rewrites every other field and the swatch. Its
 * busy flag stops those rewrites from firing the fields' change handlers again. The grid is drawn
 * into the hidden gridBuffer and copied to the visible gridFace. Finished grids are kept in a
 * process-wide map, keyed by the chooser's outer size and guarded by gridCacheLock.
 */
#include "controls/colour_chooser.h"

#include <cmath>
#include <map>
#include <mutex>

#include "controls/ui_helpers.h"
#include "foundation/file_helpers.h"
#include "foundation/text_utils.h"
#include "platform/colors.h"
#include "platform/core/desktop.h"
#include "platform/edit_extras.h"
#include "platform/core/runtime.h"

namespace {
// Passed to SetColour as the colour to mean "compute the colour from the ESL vector given".
constexpr int32_t kFromEsl = static_cast<int32_t>(0x80000000u);
constexpr char16_t kFieldFont[] = u"微软雅黑, 11, 0, 0, 0, 0, 0";

// The last fully drawn grid per chooser size, kept for the process's life.
std::mutex gridCacheLock;
// Allocated once and never deleted. Every access in this file holds gridCacheLock.
std::map<int32_t, rg_WeiTuDuiXiangLei>& GridCache() {
  static auto* cache = new std::map<int32_t, rg_WeiTuDuiXiangLei>();
  return *cache;
}
}  // namespace

// ---- arithmetic ----

ChooserPlace PlaceChooser(const WinRect& owner, int width, int height, int screenWidth,
                          int screenHeight) {
  ChooserPlace p;
  // Opens on the side of the owner with more room: above when the owner's top has more space than
  // its bottom, and right-aligned when more space lies to the owner's left. Example: screen
  // 1920x1080, owner (1500,900)-(1600,930), chooser 800x500: 900 > 150 gives y=400, and 1600 > 420
  // gives x=800. The clamps then pull it inside the screen. If the chooser is larger than the
  // screen, the far-edge clamp runs last and wins.
  p.y = owner.top > screenHeight - owner.bottom ? owner.top - height : owner.bottom;
  p.x = owner.right > screenWidth - owner.left ? owner.right - width : owner.left;
  p.x = std::max(p.x, 0);
  if (p.x + width > screenWidth) p.x = screenWidth - width;
  p.y = std::max(p.y, 0);
  if (p.y + height > screenHeight) p.y = screenHeight - height;
  return p;
}

// The decimal text holds red in the high byte (see DecimalFieldText), so the low three bytes are
// reversed into the colour's layout and any higher bits are dropped. Example: "16711680"
// (0xFF0000) becomes 0x0000FF.
int32_t DecimalFieldColour(std::u16string_view text) {
  int32_t v = DecimalTextToInt(text);
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

std::u16string DecimalFieldText(int32_t colour) {
  return DecimalText((ColorRed(colour) << 16) | (ColorGreen(colour) << 8) | ColorBlue(colour));
}

// Cell left edge = truncated column times cellWidth, plus one gap per earlier column, plus half a
// gap. Example: column 2, cellWidth 16.5, gap 3 gives 33+6+1 = 40.
ChooserPlace GridCellOrigin(int row, int column, double cellWidth, double cellHeight, int gap) {
  return {static_cast<int>(column * cellWidth) + gap * column + gap / 2,
          static_cast<int>(row * cellHeight) + gap * row + gap / 2};
}

// E climbs with the row from 0 to 240 (row 29). L climbs with row+column up to 240 and then folds
// back down, so the far corner darkens again. Example: row 10, column 25 gives e=82, l0=289,
// l=480-289=191.
std::vector<int32_t> GridCellEsl(int row, int column, int saturation) {
  int e = static_cast<int>(row * 240 / 29.0);
  int l0 = static_cast<int>((row + column) * 240 / 29.0);
  int l = l0 <= 240 ? l0 : 480 - l0;
  return {e, saturation, l};
}

namespace {
// Runs one step past the end so the piece after the last comma is flushed. Pieces that are empty
// after trimming are dropped, so "1,,2" yields two parts.
std::vector<std::u16string> SplitTrimmed(std::u16string_view text) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u',') continue;
    std::u16string part(text.substr(start, i - start));
    TrimSpacesInPlace(part);
    if (!part.empty()) parts.push_back(std::move(part));
    start = i + 1;
  }
  return parts;
}
}  // namespace

// Prefers the text inside parentheses. If that gives no parts, the whole text is split instead, so
// both "RGB (1, 2, 3)" and "1,2,3" give 1, 2, 3. Anything other than exactly three non-empty parts
// fails, and values is left untouched.
bool ParsePastedTriple(std::u16string_view text, int values[3]) {
  PositionHolder holder = 0;
  std::u16string inner = TextBetweenMarkers(text, u"(", u")", holder);
  std::vector<std::u16string> parts = SplitTrimmed(inner);
  if (parts.empty()) parts = SplitTrimmed(text);
  if (parts.size() != 3) return false;
  for (int i = 0; i < 3; ++i) values[i] = DecimalTextToInt(parts[static_cast<size_t>(i)]);
  return true;
}

// Parses the hex field and swaps its red and blue bytes. The copied text is the swapped value with
// "0x" in place of "#".
std::u16string HexFieldCopyText(const std::u16string& hexFieldText) {
  int32_t c = ColorFromHexText(hexFieldText);
  int32_t swapped = MakeRgb(ColorBlue(c), ColorGreen(c), ColorRed(c));
  return ReplaceInCopy(ColorToHexText(swapped), u"#", u"0x");
}

// The saturation suffix appears only away from 240, the value ShowColourChooser resets to.
std::u16string ChooserCaptionText(int pinned, int saturation) {
  std::u16string caption = u"当前颜色 ";
  caption += pinned ? u"(已钉.同色右击解钉.不同色右击再钉)" : u"(右击下面色格可钉住数值不动)";
  if (saturation != 240) caption += u" 饱和度" + DecimalText(saturation);
  return caption;
}

// Uses the same MakeLong(width, height) key as Impl::CacheKey.
bool ColourGridCached(int outerWidth, int outerHeight) {
  std::lock_guard<std::mutex> lock(gridCacheLock);
  return GridCache().count(MakeLong(outerWidth, outerHeight)) != 0;
}

// ---- the chooser ----

struct rg_DorvaneYanSeXuanZeChuangKouLei::Impl {
  using Chooser = rg_DorvaneYanSeXuanZeChuangKouLei;

  // Keyed by outer size, so choosers of different sizes never share a grid bitmap.
  static int32_t CacheKey(const Chooser& c) {
    return MakeLong(WindowOuterWidth(c), WindowOuterHeight(c));
  }

  // esl is in/out. With kFromEsl it is read (padded with zeros to three values); otherwise it is
  // filled from the colour. source names the field group being edited, which is left as typed: 1
  // RGB, 2 decimal, 3 hex, 4 ESL. Source 0 (grid, showing, saturation) rewrites all of them.
  // Re-entry while busy is ignored.
  static void SetColour(Chooser& c, std::vector<int32_t>& esl, int32_t colour, int source) {
    if (c.busy) return;
    c.busy = 1;
    if (colour == kFromEsl) {
      esl.resize(3, 0);
      colour = EslToColor(esl[0], esl[1], esl[2]);
    } else {
      // -1 becomes white and kColorDefault the system button face before any field is written.
      if (colour == -1) colour = 0x00FFFFFF;
      if (colour == kColorDefault) colour = SysColorButtonFace();
      esl = ColorToEsl(colour);
    }
    const int r = ColorRed(colour), g = ColorGreen(colour), b = ColorBlue(colour);
    if (source != 2) WinControlSetText(c.decimalField, DecimalFieldText(colour));
    if (source != 3) WinControlSetText(c.hexField, ColorToHexText(colour));
    if (source != 1) {
      WinControlSetText(c.rField, DecimalText(r));
      WinControlSetText(c.gField, DecimalText(g));
      WinControlSetText(c.bField, DecimalText(b));
    }
    if (source != 4) {
      WinControlSetText(c.eField, DecimalText(esl[0]));
      WinControlSetText(c.sField, DecimalText(esl[1]));
      WinControlSetText(c.lField, DecimalText(esl[2]));
    }
    // The top byte is masked off before the colour becomes the swatch background.
    c.swatch.backColor = colour & 0x00FFFFFF;
    std::vector<int32_t> swappedEsl = ColorToEsl((r << 16) | (g << 8) | b);
    c.swatch.textColor = EslContrastColor(swappedEsl[0], swappedEsl[1], swappedEsl[2]);
    LabelRefresh(c.swatch);
    c.busy = 0;
  }

  // Reads all three fields of the edited group, so one keystroke in G recomputes from R, G and B
  // together. While SetColour is writing the fields this returns at once.
  static void OnFieldChanged(Chooser& c, rg_edit_box& field) {
    if (c.busy) return;
    auto value = [](const rg_edit_box& f) { return DecimalTextToInt(WinControlGetText(f)); };
    if (&field == &c.eField || &field == &c.sField || &field == &c.lField) {
      std::vector<int32_t> esl{value(c.eField), value(c.sField), value(c.lField)};
      SetColour(c, esl, kFromEsl, 4);
    } else if (&field == &c.rField || &field == &c.gField || &field == &c.bField) {
      std::vector<int32_t> esl;
      SetColour(c, esl, MakeRgb(value(c.rField), value(c.gField), value(c.bField)), 1);
    } else if (&field == &c.decimalField) {
      std::vector<int32_t> esl;
      SetColour(c, esl, DecimalFieldColour(WinControlGetText(c.decimalField)), 2);
    } else if (&field == &c.hexField) {
      std::vector<int32_t> esl;
      SetColour(c, esl, ColorFromHexText(WinControlGetText(c.hexField)), 3);
    }
  }

  // The result is set before closing; ShowColourChooser returns it once FormRunUntilClosed ends.
  static void ChooseAndClose(Chooser& c, int32_t colour) {
    c.result = colour;
    FormClose(c);
  }

  static void ShowNotice(Chooser& c, const std::u16string& text) {
    // A notice over a notice keeps the caption from before the first.
    if (TimerGetInterval(c.noticeTimer) == 0) c.noticeSavedCaption_ = WinControlGetText(c.swatch);
    // The timer's own text holds the caption that the tick handler puts back.
    WinControlSetText(c.noticeTimer, c.noticeSavedCaption_);
    WinControlSetText(c.swatch, text);
    // Dropping to 0 and back restarts the full 1000 ms countdown, even when a notice is already
    // showing.
    TimerSetInterval(c.noticeTimer, 0);
    TimerSetInterval(c.noticeTimer, 1000);
  }

  static void UpdateCaption(Chooser& c) {
    std::u16string caption = ChooserCaptionText(c.pinned, c.saturation);
    // A nonzero interval means a notice is on the swatch.
    if (TimerGetInterval(c.noticeTimer) != 0)
      c.noticeSavedCaption_ = caption;  // shown when the notice ends
    else
      WinControlSetText(c.swatch, caption);
  }

  // The swatch is routed here as well and matches no branch. For a triple, the first two fields
  // are written while busy so they trigger nothing. busy is cleared before the third, whose single
  // change event reads all three fields. Example: "RGB (10,20,30)" ends in one SetColour with 10,
  // 20, 30.
  static void Paste(Chooser& c, rg_label7& label) {
    if (&label == &c.rgbLabel || &label == &c.eslLabel) {
      const bool rgb = &label == &c.rgbLabel;
      int values[3] = {0, 0, 0};
      if (!ParsePastedTriple(ClipboardGetText(), values)) {
        ShowNotice(c, rgb ? u"你粘贴的RGB不合规，格式为 RGB (128,128,128)"
                          : u"你粘贴的ESL不合规，格式为 ESL (128,240,120)");
        return;
      }
      c.busy = 1;
      WinControlSetText(rgb ? c.rField : c.eField, DecimalText(values[0]));
      WinControlSetText(rgb ? c.gField : c.sField, DecimalText(values[1]));
      c.busy = 0;
      WinControlSetText(rgb ? c.bField : c.lField, DecimalText(values[2]));
    } else if (&label == &c.decimalLabel) {
      WinControlSetText(c.decimalField, ClipboardGetText());
    } else if (&label == &c.hexLabel) {
      WinControlSetText(c.hexField, ClipboardGetText());
    }
  }

  // The triples use the same "RGB (r,g,b)" form ParsePastedTriple accepts, so a copy pastes back.
  // The swatch returns without touching the clipboard.
  static void Copy(Chooser& c, rg_label7& label) {
    auto text = [](const rg_edit_box& f) { return WinControlGetText(f); };
    std::u16string copied;
    if (&label == &c.rgbLabel)
      copied = u"RGB (" + text(c.rField) + u"," + text(c.gField) + u"," + text(c.bField) + u")";
    else if (&label == &c.eslLabel)
      copied = u"ESL (" + text(c.eField) + u"," + text(c.sField) + u"," + text(c.lField) + u")";
    else if (&label == &c.hexLabel)
      copied = text(c.hexField);
    else if (&label == &c.decimalLabel)
      copied = text(c.decimalField);
    else
      return;
    ClipboardSetText(copied);
    ShowNotice(c, u"已复制");
  }

  // A double-click on the decimal field copies the byte-reversed number, and on the hex field the
  // swapped 0x text. Other fields copy nothing and show no notice. The notice reads the clipboard
  // back.
  static void CopyNumeric(Chooser& c, WinControl& field) {
    if (&field == &c.decimalField) {
      ClipboardSetText(DecimalText(DecimalFieldColour(WinControlGetText(c.decimalField))));
    } else if (&field == &c.hexField) {
      ClipboardSetText(HexFieldCopyText(WinControlGetText(c.hexField)));
    } else {
      return;
    }
    ShowNotice(c, u"已复制COLORREF颜色:" + ClipboardGetText());
  }

  // The filled rectangle grows by inflate on every side, which is how the hovered cell is drawn
  // larger.
  static void DrawCell(Chooser& c, int x, int y, int w, int h, int inflate, int32_t colour) {
    PainterSetPen(c.gridBuffer, 0x00999999);
    PainterSetBrush(c.gridBuffer, colour, 1);
    PainterDrawRect(c.gridBuffer, x - inflate, y - inflate, x + w + inflate, y + h + inflate);
    ++c.cellsDrawn;
  }

  // Called with mx == -1, it is a full draw: it reuses the cached bitmap for this size if there is
  // one, else clears and draws all 900 cells. With a pointer position, the first pass only
  // hit-tests. If the hovered cell changed, a second pass redraws just the new and the previous
  // hover cells.
  static void DrawGrid(Chooser& c, int mx, int my) {
    // Nothing is drawn once a choice is made, or before the buffer has a window.
    if (c.result != -1 || !c.gridBuffer.HasWindow()) return;
    const int32_t key = CacheKey(c);
    if (mx == -1) {
      rg_WeiTuDuiXiangLei cached;
      {
        std::lock_guard<std::mutex> lock(gridCacheLock);
        auto found = GridCache().find(key);
        // The bitmap is taken under the lock and drawn after it is released. A width of 0 means no
        // entry.
        if (found != GridCache().end()) cached = found->second;
      }
      if (cached.Width() > 0) {
        PainterDrawPicture(c.gridBuffer, cached, 0, 0, 0, 0, 0);
        PainterCopyTo(c.gridBuffer, c.gridFace);
        return;
      }
      PainterClear(c.gridBuffer);
    }
    const int gap = c.gap;
    // Client size less 30 gaps, shared by 30 cells. Example: width 557, gap 2 gives 16.57, so
    // cells are 16 wide. The fractional value still places them, so the grid spans the buffer.
    const double cellW = (WindowClientWidth(c.gridBuffer) - 30.0 * gap) / 30;
    const double cellH = (WindowClientHeight(c.gridBuffer) - 30.0 * gap) / 30;
    const int w = static_cast<int>(cellW), h = static_cast<int>(cellH);
    // Stays -1 when the pointer is over a gap or outside the grid.
    c.hoverRow = c.hoverColumn = -1;
    // -2 marks a full draw. The skip below applies only once a previous cell is known.
    int previousRow = -2, previousColumn = -2;
    for (;;) {
      if (mx != -1 && IsKeyDown(17)) return;  // Ctrl held: the grid ignores the mouse
      for (int r = 0; r < 30; ++r) {
        for (int col = 0; col < 30; ++col) {
          ChooserPlace at = GridCellOrigin(r, col, cellW, cellH, gap);
          if (mx != -1) {
            // The left edge is excluded and the right edge included; both vertical edges count.
            if (at.x < mx && mx <= at.x + cellW && at.y <= my && my <= at.y + cellH) {
              c.hoverRow = r;
              c.hoverColumn = col;
            }
            continue;
          }
          const bool isHover = r == c.hoverRow && col == c.hoverColumn;
          const bool isPrevious = r == previousRow && col == previousColumn;
          // In the redraw after a hover change, only the new and previous hover cells are painted.
          if (previousRow != -2 && !isHover && !isPrevious) continue;
          std::vector<int32_t> esl = GridCellEsl(r, col, c.saturation);
          const int32_t colour = EslToColor(esl[0], esl[1], esl[2]);
          int inflate = 0;
          // Outside the pinned state, the hovered cell becomes the current colour and rewrites
          // every field.
          if (isHover) {
            c.hoverEsl = esl;
            if (!c.pinned) {
              c.currentEsl = esl;
              SetColour(c, c.currentEsl, kFromEsl, 0);
            }
            inflate = gap / 2;
          }
          // The previous cell was drawn enlarged. Its area is wiped to the button face first, or
          // the old outline would stay.
          if (isPrevious && !isHover) {
            const int32_t face = SysColorButtonFace();
            PainterSetPen(c.gridBuffer, face);
            PainterSetBrush(c.gridBuffer, face, 1);
            PainterDrawRect(c.gridBuffer, at.x - gap / 2, at.y - gap / 2, at.x + w + gap / 2,
                            at.y + h + gap / 2);
          }
          DrawCell(c, at.x, at.y, w, h, inflate, colour);
        }
      }
      if (mx == -1) break;
      // Same cell as last time (including both -1): nothing to redraw.
      if (c.hoverRow == c.lastHoverRow && c.hoverColumn == c.lastHoverColumn) return;
      previousRow = c.lastHoverRow;
      previousColumn = c.lastHoverColumn;
      c.lastHoverRow = c.hoverRow;
      c.lastHoverColumn = c.hoverColumn;
      // The loop runs again as a draw pass limited to the two changed cells.
      mx = -1;
    }
    PainterCopyTo(c.gridBuffer, c.gridFace);
    std::lock_guard<std::mutex> lock(gridCacheLock);
    // A bitmap is stored only when the size has no entry yet.
    if (!GridCache().count(key)) GridCache()[key] = PainterSnapshot(c.gridBuffer);
  }

  // Nothing happens until a cell has been hovered. While pinned, a right-click on a different cell
  // moves the current colour there and stays pinned. Otherwise the pin flips. Unpinning forgets
  // the last hover so the draw below treats the pointer's cell as new, making it current again.
  static void PinToggle(Chooser& c, int x, int y) {
    if (c.lastHoverRow < 0) return;
    if (c.pinned && c.currentEsl != c.hoverEsl) {
      c.currentEsl = c.hoverEsl;
      SetColour(c, c.currentEsl, kFromEsl, 0);
      return;
    }
    c.pinned = c.pinned ? 0 : 1;
    UpdateCaption(c);
    if (!c.pinned) {
      c.lastHoverRow = c.lastHoverColumn = -1;
      DrawGrid(c, x, y);
    }
  }

  static void Layout(Chooser& c) {
    const int width = WindowClientWidth(c), height = WindowClientHeight(c);
    if (!c.HasWindow() || width == 0 || height == 0) return;
    // One pixel of gap per 200 of width, at least 2. Example: 780 wide gives 3.
    c.gap = std::max(2, width / 200);
    const int faceLeft = WindowLeft(c.gridFace), faceTop = WindowTop(c.gridFace);
    // The buffer loses the face's left offset on both sides and at the bottom. The face then takes
    // the buffer's exact size, so copying is one to one.
    WindowMove(c.gridBuffer, WindowLeft(c.gridBuffer), WindowTop(c.gridBuffer),
               width - 2 * faceLeft, height - faceTop - faceLeft);
    WindowMove(c.gridFace, faceLeft, faceTop, WindowClientWidth(c.gridBuffer),
               WindowClientHeight(c.gridBuffer));
    // The swatch is stretched to end half a gap short of the grid's right edge, and the saturation
    // bar copies its width.
    const int swatchWidth =
        WindowOuterWidth(c.gridFace) + faceLeft - c.gap / 2 - WindowLeft(c.swatch);
    WindowMove(c.swatch, WindowLeft(c.swatch), WindowTop(c.swatch), swatchWidth,
               WindowOuterHeight(c.swatch));
    WindowMove(c.saturationBar, WindowLeft(c.saturationBar), WindowTop(c.saturationBar),
               WindowOuterWidth(c.swatch), WindowOuterHeight(c.saturationBar));
    // The frame painter stays hidden: the chooser shows no frame.
    WindowMove(c.framePainter, 0, 0, width, height);
    PainterSetPen(c.framePainter, 0x00FF8800);
    PainterSetBrush(c.framePainter, 0, 0);
    PainterDrawRect(c.framePainter, 0, 0, width, height);
    DrawGrid(c, -1, -1);
  }

  // The bar runs opposite to saturation: position 1 gives 240, 41 gives 200. Returns until the
  // created handler has sized currentEsl. This size's cached grid is erased because cells depend
  // on saturation, then the grid is redrawn and cached again.
  static void OnSaturation(Chooser& c, int position) {
    if (c.currentEsl.size() != 3) return;
    c.saturation = 241 - position;
    c.currentEsl[1] = c.saturation;
    SetColour(c, c.currentEsl, kFromEsl, 0);
    UpdateCaption(c);
    {
      std::lock_guard<std::mutex> lock(gridCacheLock);
      GridCache().erase(CacheKey(c));
    }
    DrawGrid(c, -1, -1);
  }
};

using ChooserImpl = rg_DorvaneYanSeXuanZeChuangKouLei::Impl;

// Borderless and without a system menu. It stays hidden until ShowColourChooser positions it.
rg_DorvaneYanSeXuanZeChuangKouLei::rg_DorvaneYanSeXuanZeChuangKouLei() {
  borderStyle = 0;
  systemMenu = false;
  WindowSetVisible(*this, false);
}

// Revokes the binding that every handler in BindChildEvents was bound with.
rg_DorvaneYanSeXuanZeChuangKouLei::~rg_DorvaneYanSeXuanZeChuangKouLei() { binding_->Revoke(); }

int rg_DorvaneYanSeXuanZeChuangKouLei::DesignWidth() const { return DpiScaleRounded(797); }
int rg_DorvaneYanSeXuanZeChuangKouLei::DesignHeight() const { return DpiScaleRounded(490); }

void rg_DorvaneYanSeXuanZeChuangKouLei::ClientSizeChanged(int width, int height) {
  // Layout runs before the base handler.
  ChooserImpl::Layout(*this);
  WinForm::ClientSizeChanged(width, height);
}

void rg_DorvaneYanSeXuanZeChuangKouLei::BindChildEvents() {
  const EventBindingPtr& self = binding_;
  created.Bind(self, [this](rg_ZuJianBuJuQi&) {
    // OnSaturation and the grid's left-up need three values here.
    currentEsl.assign(3, 0);
    hoverEsl.assign(3, 0);
    return 0;
  });
  // Every way of closing passes here: a choice, Enter, the swatch, deactivation, the window system.
  closing.Bind(self, [this](WinForm&) {
    // The deactivation watch is released. A grid drawn at a saturation other than 240 is dropped,
    // because the cache key holds only the size while a reused chooser restarts at 240.
    deactivationWatch_.reset();
    if (saturation != 240) {
      std::lock_guard<std::mutex> lock(gridCacheLock);
      GridCache().erase(ChooserImpl::CacheKey(*this));
    }
    return 0;
  });
  for (rg_edit_box* field :
       {&rField, &gField, &bField, &eField, &sField, &lField, &hexField, &decimalField}) {
    field->textChanged.Bind(self, [this](rg_edit_box& f) {
      ChooserImpl::OnFieldChanged(*this, f);
      return 0;
    });
    field->keyDown.Bind(self, [this](WinControl&, int key, int) {
      // Enter takes the decimal field, which SetColour keeps in step with whichever group was
      // edited.
      if (key == 13)
        ChooserImpl::ChooseAndClose(*this, DecimalFieldColour(WinControlGetText(decimalField)));
      return 0;
    });
    field->leftDoubleClick.Bind(self, [this](WinControl& f, int, int, int) {
      ChooserImpl::CopyNumeric(*this, f);
      return 0;
    });
  }
  for (rg_label7* label : {&decimalLabel, &rgbLabel, &swatch, &eslLabel, &hexLabel}) {
    label->leftDown.Bind(self, [this, label](WinControl&, int, int, int) {
      ChooserImpl::Paste(*this, *label);
      return 0;
    });
    label->rightUp.Bind(self, [this, label](WinControl&, int, int, int) {
      ChooserImpl::Copy(*this, *label);
      return 0;
    });
    label->leftUp.Bind(self, [this, label](WinControl&, int, int, int) {
      // Only the swatch chooses on left-up; Paste and Copy ignore it.
      if (label == &swatch)
        ChooserImpl::ChooseAndClose(*this, DecimalFieldColour(WinControlGetText(decimalField)));
      return 0;
    });
  }
  gridFace.mouseMove.Bind(self, [this](WinControl&, int x, int y, int) {
    ChooserImpl::DrawGrid(*this, x, y);
    return 0;
  });
  gridFace.leftUp.Bind(self, [this](WinControl&, int, int, int) {
    // This takes the hovered cell's colour even while another colour is pinned.
    if (lastHoverRow >= 0 && hoverEsl.size() == 3)
      ChooserImpl::ChooseAndClose(*this, EslToColor(hoverEsl[0], hoverEsl[1], hoverEsl[2]));
    return 0;
  });
  gridFace.rightUp.Bind(self, [this](WinControl&, int x, int y, int) {
    ChooserImpl::PinToggle(*this, x, y);
    return 0;
  });
  saturationBar.positionChanged.Bind(self, [this](rg_DorvaneGunDongTiao1&, int position) {
    ChooserImpl::OnSaturation(*this, position);
    return 0;
  });
  noticeTimer.tick.Bind(self, [this](rg_timer&) {
    // A one-shot: the timer stops, then the caption saved in its text returns.
    TimerSetInterval(noticeTimer, 0);
    if (HasWindow()) WinControlSetText(swatch, WinControlGetText(noticeTimer));
    return 0;
  });
}

void rg_DorvaneYanSeXuanZeChuangKouLei::CreateChildren() {
  if (rg_ToolTip* tip = ContainerGetToolTip(*this)) {
    tip->margin = DpiScaleRounded(3);
    tip->textColor = 0x008000;
  }
  // Every child is placed at DPI-scaled design coordinates.
  auto place = [this](WinControl& child, int x, int y, int w, int h, int id) {
    WinControlCreate(child, this, DpiScaleRounded(x), DpiScaleRounded(y), DpiScaleRounded(w),
                     DpiScaleRounded(h), id);
  };
  auto field = [&](rg_edit_box& f, int x, int y, int w, int id, const char16_t* tip, int high) {
    WindowSetFontText(f, kFieldFont);
    WindowSetTipText(f, tip);
    place(f, x, y, w, 26, id);
    // Only fields with an upper bound (255 for RGB, 240 for ESL) are centred and get a spin range;
    // hex and decimal get neither.
    if (high > 0) {
      EditSetCentred(f, true);
      EditSetSpinRange(f, 0, high);
    }
  };
  auto label = [&](rg_label7& l, int x, int y, int w, int id, const char16_t* caption,
                   const char16_t* tip) {
    WindowSetFontText(l, kFieldFont);
    WinControlSetText(l, caption);
    WindowSetTipText(l, tip);
    place(l, x, y, w, 26, id);
    WindowSetHandCursor(l);
  };
  field(rField, 234, 5, 32, 101, u"R，红色分量，值范围 0-255。手动输入后回车即可完成设置", 255);
  PainterRecreateBuffer(gridBuffer);
  // Drawing happens in this hidden buffer; gridFace shows the copies.
  WindowSetVisible(gridBuffer, false);
  place(gridBuffer, 205, 147, 557, 358, 102);
  field(hexField, 73, 5, 90, 103, u"颜色的十六进制。手动输入后回车即可完成设置", 0);
  field(decimalField, 73, 37, 90, 104, u"颜色的十进制。手动输入后回车即可完成设置", 0);
  label(decimalLabel, 6, 37, 70, 105, u"10进制：", u"点击粘贴10进制颜色值，右击则复制。");
  label(rgbLabel, 186, 5, 51, 106, u"RGB：", u"点击粘贴 RGB(128,128,128)，右击则复制。");
  field(bField, 337, 5, 32, 107, u"B，蓝色分量，值范围 0-255。手动输入后回车即可完成设置", 255);
  field(gField, 286, 5, 32, 108, u"G，绿色分量，值范围 0-255。手动输入后回车即可完成设置", 255);
  PainterRecreateBuffer(gridFace);
  place(gridFace, 6, 68, 570, 358, 109);
  field(eField, 234, 37, 32, 110, u"E，色调，值范围 0-240。手动输入后回车即可完成设置", 240);
  field(lField, 337, 37, 32, 111, u"L，亮度，值范围 0-240。手动输入后回车即可完成设置", 240);
  field(sField, 286, 37, 32, 112, u"S，饱和度，值范围 0-240。手动输入后回车即可完成设置", 240);
  WindowSetFontText(swatch, u"微软雅黑, 9, 0, 0, 0, 0, 0");
  WinControlSetText(swatch, u"当前颜色");
  WindowSetTipText(swatch, u"点击完成设置");
  swatch.alignment = 1;
  place(swatch, 407, 37, 382, 26, 113);
  LabelSetThinBorder(swatch);
  label(eslLabel, 186, 37, 51, 114, u"ESL：", u"点击粘贴ESL (128,240,120)，右击则复制。");
  label(hexLabel, 6, 5, 70, 115, u"16进制：", u"点击粘贴16进制颜色值，右击则复制。");
  saturationBar.step = 10;
  place(saturationBar, 407, 8, 382, 19, 116);
  // Position 1 matches the starting saturation 240 through 241 - position.
  saturationBar.position = 1;
  ScrollSetRange(saturationBar, 241);
  place(noticeTimer, 672, 218, 21, 21, 117);
  PainterRecreateBuffer(framePainter);
  WindowSetVisible(framePainter, false);
  place(framePainter, 237, 122, 557, 358, 118);
}

int32_t ShowColourChooser(rg_DorvaneYanSeXuanZeChuangKouLei& chooser, WindowHandle owner,
                          int32_t colour) {
  // A reused chooser has its window destroyed and its hover, pin, gap and saturation state reset.
  // Its result returns to -1, which comes back if it closes without a choice.
  if (chooser.HasWindow()) {
    WinControlDestroyWindow(chooser);
    chooser.result = -1;
    chooser.hoverRow = chooser.hoverColumn = chooser.lastHoverRow = chooser.lastHoverColumn = -1;
    chooser.gap = chooser.busy = chooser.pinned = 0;
    chooser.saturation = 240;
  }
  WindowSetVisible(chooser, false);
  // Creation failure returns -1 at once.
  if (!WinControlCreate(chooser, nullptr, 0, 0, chooser.DesignWidth(), chooser.DesignHeight(), 0))
    return -1;
  rg_JuXingLei ownerRect = WindowGetRect(owner, true, false);
  const int width = WindowOuterWidth(chooser), height = WindowOuterHeight(chooser);
  ScreenSize screen = PrimaryScreenSize();
  ChooserPlace at =
      PlaceChooser(WinRect{ownerRect.left, ownerRect.top, ownerRect.right, ownerRect.bottom}, width,
                   height, screen.width, screen.height);
  // Seeds the ESL that saturation and pinning start from. SetColour below fills only its local
  // vector.
  chooser.currentEsl = ColorToEsl(colour == -1 ? 0x00FFFFFF : colour);
  WindowMove(chooser, at.x, at.y, WindowClientWidth(chooser), WindowClientHeight(chooser));
  std::vector<int32_t> esl;
  ChooserImpl::SetColour(chooser, esl, colour, 0);
  ChooserImpl::UpdateCaption(chooser);
  WindowSetVisible(chooser, true);
  WindowActivate(chooser);
  // Activating another window closes the chooser without a choice.
  chooser.deactivationWatch_ = WindowWatchDeactivation(chooser, [&chooser] { FormClose(chooser); });
  // Blocks until the chooser closes, by a choice or otherwise.
  FormRunUntilClosed(chooser);
  chooser.deactivationWatch_.reset();
  return chooser.result;
}
