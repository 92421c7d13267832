#include "platform/colors.h"

// The Windows default button face (240, 240, 240): the controls' colour tables are designed
// against it, so it stays the same whatever Qt style is active.
int32_t SysColorButtonFace() { return MakeRgb(240, 240, 240); }

int32_t ResolveColor(int32_t color) {
  if (color == kColorButtonFace || color == kColorDefault) return SysColorButtonFace();
  return color & 0x00FFFFFF;
}
