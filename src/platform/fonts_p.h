// Fonts from font text (private to the platform).
#pragma once

#ifndef PC_PLATFORM_INTERNAL
#error "platform/fonts_p.h is private to the platform library and its tests"
#endif

#include <QFont>
#include <string>

struct FontSpec {
  QFont font;
  int angleTenths = 0;  // text angle in tenths of a degree, 0..3599
};

// Parts: face (at most 31 characters, through FontFamilyFor), size in
// points (pixel height |size| x logical DPI / 72; 0 keeps the default), bold, italic, underline,
// strike-out (on when exactly "1") and the angle. Missing parts keep the default font's values.
FontSpec FontSpecFromText(const std::u16string& fontText);
// The default font of windows that were given none: the interface family at 9 points of the
// font DPI (ScreenLogicalDpiY).
QFont DefaultGuiFont();
// The installed CJK sans that stands for "微软雅黑" (the first of a short list that is installed).
QString InterfaceFontFamily();
// The family a face of font text names: "微软雅黑" (or its Latin name) becomes
// InterfaceFontFamily(), any other face stays.
QString FontFamilyFor(const std::u16string& face);
