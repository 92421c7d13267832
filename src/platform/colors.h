// Colours as the system keeps them: 32-bit Windows COLORREF values 0x00BBGGRR. -1 and 0xFF000000
// stand for the system's button-face colour wherever a colour is drawn.
#pragma once

#include <cstdint>

constexpr int32_t kColorButtonFace = -1;
constexpr int32_t kColorDefault = static_cast<int32_t>(0xFF000000u);

inline constexpr int32_t MakeRgb(int red, int green, int blue) {
  return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}
inline constexpr int ColorRed(int32_t c) { return c & 0xFF; }
inline constexpr int ColorGreen(int32_t c) { return (c >> 8) & 0xFF; }
inline constexpr int ColorBlue(int32_t c) { return (c >> 16) & 0xFF; }

// The system's button-face colour (COLOR_BTNFACE) as COLORREF.
int32_t SysColorButtonFace();
// -1 and 0xFF000000 become the button face; other values keep their low 24 bits.
int32_t ResolveColor(int32_t color);
