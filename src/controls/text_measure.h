// Measuring and fitting one-line texts in a painter's font. Widths and heights are cached per
// font text and text, so that repainting a control does not measure its texts again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class rg_painter;
class rg_DorvaneWeiZhiLei;

// Four characters whose measured height covers both CJK and Latin letters: a control's line
// height is the height of this text in its font.
inline constexpr std::u16string_view LineHeightSample = u"中aA国";
// The font text that an empty one stands for.
inline constexpr std::u16string_view kDefaultFontText = u"微软雅黑, 11, 0, 0, 0, 0, 0";

// Width of the text as one line. The caller has given the painter the font that fontText names;
// fontText only selects the cache, and an empty one becomes the default font text.
int MeasureTextWidth(const rg_painter& painter, const std::u16string& text,
                     std::u16string& fontText);
int MeasureTextHeight(const rg_painter& painter, const std::u16string& text,
                      const std::u16string& fontText);
// Splits text at "\r\n" into lines (or measures the given lines when text is empty), appends each
// line's width and height, and returns the widest width; totalHeight receives the heights plus a
// line gap between lines. An empty line is measured as one CJK character.
int MeasureTextBlock(const rg_painter& painter, std::u16string& fontText,
                     std::vector<std::u16string>& lines, std::vector<int32_t>& widths,
                     std::vector<int32_t>& heights, int& totalHeight, int lineGap,
                     const std::u16string& text);
// Width of the whole text, measured (not cached), or estimated for texts over 5000 characters.
int MeasureLineWidth(const rg_painter& painter, const std::u16string& text, int fontSize);
// fontSize x n x f + f x 3.5 x n with f = DPI factor x ratio and n the text's byte count in the
// ANSI code page, truncated.
int EstimateTextWidth(const std::u16string& text, int fontSize, double ratio);

// Shortens text to fit maxWidth with ".." appended; 1 when it was shortened, 0 when it already fit
// or nothing fits (the text is then empty). An ellipsis width of 0 is measured.
int FitTextWithEllipsis(const rg_painter& painter, std::u16string& text, int maxWidth,
                        int ellipsisWidth, int fontSize);
// The same fitting with any width measure (tests give a fake one).
int FitTextToWidth(std::u16string& text, int maxWidth, int ellipsisWidth,
                   const std::function<int(const std::u16string&)>& lineWidth);

// Height of the text wrapped at width pixels, by the character width and line height of the
// metrics (6 and 12 when metrics is null; then nothing is written back).
int EstimateWrappedTextHeight(const std::u16string& text, int width, rg_DorvaneWeiZhiLei* metrics);
