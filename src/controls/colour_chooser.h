// The colour chooser: a borderless form opened next to a control, with a 30 x 30 grid of colour
// cells (hue down, lightness across, at one saturation), fields for red, green and blue, for E, S
// and L (0-240 scales), a hex and a decimal field, labels that paste and copy each notation, and
// a swatch of the current colour. The caller waits in the chooser's own loop (every other window
// stays live) and gets the chosen colour, or -1 when the chooser was closed without a choice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controls/scroll_bar.h"
#include "platform/basic_controls.h"
#include "platform/form_extras.h"
#include "platform/forms.h"
#include "platform/painter.h"
#include "platform/timer.h"

// The colour chooser window.
class rg_DorvaneYanSeXuanZeChuangKouLei : public WinForm {
 public:
  rg_DorvaneYanSeXuanZeChuangKouLei();
  ~rg_DorvaneYanSeXuanZeChuangKouLei() override;
  rg_DorvaneYanSeXuanZeChuangKouLei(const rg_DorvaneYanSeXuanZeChuangKouLei&) = delete;
  rg_DorvaneYanSeXuanZeChuangKouLei& operator=(const rg_DorvaneYanSeXuanZeChuangKouLei&) = delete;

  int DesignWidth() const override;   // 797 design units
  int DesignHeight() const override;  // 490 design units

  int32_t result = -1;
  rg_edit_box rField;
  rg_painter gridBuffer;  // hidden; the grid is drawn here and copied to the grid face
  rg_edit_box hexField;
  rg_edit_box decimalField;
  rg_label7 decimalLabel;
  rg_label7 rgbLabel;
  rg_edit_box bField;
  rg_edit_box gField;
  rg_painter gridFace;
  rg_edit_box eField;
  rg_edit_box lField;
  rg_edit_box sField;
  rg_label7 swatch;
  rg_label7 eslLabel;
  rg_label7 hexLabel;
  rg_DorvaneGunDongTiao1 saturationBar;  // position p gives saturation 241 - p
  rg_timer noticeTimer;
  rg_painter framePainter;
  int hoverRow = -1;
  int hoverColumn = -1;
  int lastHoverRow = -1;
  int lastHoverColumn = -1;
  std::vector<int32_t> currentEsl;
  std::vector<int32_t> hoverEsl;
  int gap = 0;
  int busy = 0;
  int pinned = 0;
  int saturation = 240;
  // Cells computed and drawn so far (a grid taken from the cache computes none).
  int cellsDrawn = 0;

  struct Impl;

 protected:
  void BindChildEvents() override;
  void CreateChildren() override;
  void ClientSizeChanged(int width, int height) override;

 private:
  friend struct Impl;
  friend int32_t ShowColourChooser(rg_DorvaneYanSeXuanZeChuangKouLei&, WindowHandle, int32_t);
  std::u16string noticeSavedCaption_;
  std::shared_ptr<void> deactivationWatch_;
  // Target of the chooser's own handlers on its children; revoked first when it goes.
  EventBindingPtr binding_ = EventBinding::Create(this);
};

// Opens the chooser next to the owner window with the initial colour (-1 white, 0xFF000000 the
// button face) and returns when it is gone: the colour chosen, or -1. UI thread.
int32_t ShowColourChooser(rg_DorvaneYanSeXuanZeChuangKouLei& chooser, WindowHandle owner,
                          int32_t colour);

// ---- the chooser's arithmetic ----
struct ChooserPlace {
  int x = 0;
  int y = 0;
};
// Above the owner when there is more room above than below, else below; right-aligned when there
// is more room left of its right edge than right of its left edge; kept on the screen.
ChooserPlace PlaceChooser(const WinRect& owner, int width, int height, int screenWidth,
                          int screenHeight);
// The decimal field holds red in its high byte: "16711680" is pure red.
int32_t DecimalFieldColour(std::u16string_view text);
std::u16string DecimalFieldText(int32_t colour);
// Top-left corner of cell (row, column).
ChooserPlace GridCellOrigin(int row, int column, double cellWidth, double cellHeight, int gap);
// E, S, L of a cell: hue by row, lightness rising along the row to 240 and falling back.
std::vector<int32_t> GridCellEsl(int row, int column, int saturation);
// Three numbers from a pasted "RGB (10, 20, 30)", "10,20,30" ...; false unless exactly three.
[[nodiscard]] bool ParsePastedTriple(std::u16string_view text, int values[3]);
// "0x" and the blue, green, red digits of the hex field's colour.
std::u16string HexFieldCopyText(const std::u16string& hexFieldText);
std::u16string ChooserCaptionText(int pinned, int saturation);
// Tests: whether the process-wide grid cache holds a grid for the chooser's outer size.
bool ColourGridCached(int outerWidth, int outerHeight);
