// Helpers of the window components: DPI scaling, packing, the main window's title, colour
// conversions and colour texts, window geometry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/window_handle.h"

class WinControl;

// Design value x DPI factor: truncated (margins and gaps while drawing) or rounded (design
// positions and sizes).
int ScaleByDpi(int value);
int DpiScaleRounded(int value);
// (low & 0xFFFF) | ((high & 0xFFFF) << 16).
int32_t MakeLong(int low, int high);

// Replaces "[版本名称]" in the window's title by the version.
void SetTitleWithVersion(WindowHandle window);
// Shows "base title - [等待 N 秒后，]tip" in the main window's title, or the base title again
// for an empty tip. Any thread: the title is set on the UI thread, the last tip wins.
void ShowTitleCountdownTip(const std::u16string& tip, const std::u16string& seconds);
// The title before the first tip (empty until then).
std::u16string TitleTipBase();
// Fills the foundation's hooks (title tip, main window exists) with the functions above and
// installs the desktop services (message boxes, clipboard, cursor, keys, opening).
void InstallUiHooks();

// ESL: hue, saturation and lightness on 0-240 scales.
std::vector<int32_t> ColorToEsl(int32_t color);
int32_t EslToColor(double e, double s, double l);
int32_t EslContrastColor(int e, int s, int l);
// "#RRGGBB"; empty for -1.
std::u16string ColorToHexText(int32_t color);
int32_t ColorFromHexText(const std::u16string& text);

// The platform's rectangle: left, top, right, bottom.
struct rg_JuXingLei {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const rg_JuXingLei&) const = default;
};

std::u16string WindowGetText(WindowHandle window);
// Outer or client rectangle in screen coordinates, or relative to the parent's rectangle of the
// same kind.
rg_JuXingLei WindowGetRect(WindowHandle window, bool outer, bool relativeToParent);
rg_JuXingLei RectFromWinRect(const WinRect& rect);
// Moves and sizes the component unless it already has that place and size.
void WindowMoveIfChanged(WinControl& control, int left, int top, int width, int height);
