// The painter component: a window with a backing bitmap into which every drawing step goes; the
// window repaints itself from the bitmap when it is uncovered. Drawing works GDI-style: a pen and
// a brush, a text colour and a font, rectangles with exclusive right and bottom edges.
//
// Drawing operations may run on any thread: they lock the painter, draw into the backing bitmap
// and post the screen update to the UI thread (repeated updates once).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/window.h"

// The painter: a window drawn into a backing bitmap.
class rg_painter : public WinControl {
 public:
  rg_painter();
  // A copy takes the drawing settings (colours, pen, brush, font, buffer switch), not the picture.
  rg_painter(const rg_painter& other);
  rg_painter& operator=(const rg_painter& other);
  ~rg_painter() override;

  struct Surface;
  Surface& surface() const { return *surface_; }

 protected:
  QWidget* NewWidget(QWidget* parent) override;
  void ClientSizeChanged(int width, int height) override;

 private:
  std::shared_ptr<Surface> surface_;
};

// Switches the backing bitmap on and (re)creates it at the window's client size.
void PainterRecreateBuffer(rg_painter& painter);
// Fills the bitmap with the background colour; the drawing position returns to the origin.
void PainterClear(rg_painter& painter);
void PainterSetBackColor(rg_painter& painter, int32_t color);
int32_t PainterGetBackColor(const rg_painter& painter);
// Pen kinds: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none.
void PainterSetPen(rg_painter& painter, int32_t color, int width = 1, int kind = 0);
int32_t PainterGetPenColor(const rg_painter& painter);
// Brush kinds: 0 hollow, 1 solid.
void PainterSetBrush(rg_painter& painter, int32_t color, int kind = 1);
int32_t PainterGetBrushColor(const rg_painter& painter);
void PainterSetTextColor(rg_painter& painter, int32_t color);
int32_t PainterGetTextColor(const rg_painter& painter);
// Font as font text; the same as WindowSetFontText on a painter.
void PainterSetFontText(rg_painter& painter, const std::u16string& fontText);

void PainterMoveTo(rg_painter& painter, int x, int y);
// A line from the drawing position to x, y (the end point itself is not drawn).
void PainterLineTo(rg_painter& painter, int x, int y);
void PainterDrawLine(rg_painter& painter, int x1, int y1, int x2, int y2);
// Outline with the pen, inside with the brush.
void PainterDrawRect(rg_painter& painter, int left, int top, int right, int bottom);
void PainterDrawRoundRect(rg_painter& painter, int left, int top, int right, int bottom,
                          int ellipseWidth, int ellipseHeight);
void PainterFillRect(rg_painter& painter, int left, int top, int right, int bottom, int32_t color);
struct PainterPoint {
  int x = 0;
  int y = 0;
};
void PainterDrawPolygon(rg_painter& painter, const std::vector<PainterPoint>& points);

// Prints one line of text with its top-left corner at x, y in the text colour, without
// background. Mode is accepted for the callers' sake; every mode prints transparently.
void PainterPrintText(rg_painter& painter, int x, int y, const std::u16string& text, int mode = 3);
struct TextExtent {
  int width = 0;
  int height = 0;
};
// Extent of the text as one line in the painter's font; 0 x 0 without a window.
TextExtent PainterMeasureText(const rg_painter& painter, const std::u16string& text);

// Draws a picture at x, y, stretched to width x height (0 = its own size). Mode -1 copies with
// alpha blending; a mode below -1 is a transparent colour (-COLORREF) and blends the rest; a mode
// of 0 or more copies without blending.
void PainterDrawPicture(rg_painter& painter, const rg_WeiTuDuiXiangLei& picture, int x, int y,
                        int width = 0, int height = 0, int mode = -1);

// Many drawing steps in a row: one painter stays open on the bitmap from Begin to End, and other
// threads' steps wait meanwhile. Pairs nest on one thread only; copy or snapshot after the End.
void PainterBeginBatch(rg_painter& painter);
void PainterEndBatch(rg_painter& painter);

// Copies the whole backing bitmap to target's bitmap and window in one step.
void PainterCopyTo(rg_painter& source, rg_painter& target);

// Copies the rectangle (right and bottom exclusive) of source's bitmap to the same place in
// target's bitmap, and shows it.
void PainterCopyRectTo(rg_painter& source, rg_painter& target, int left, int top, int right,
                       int bottom);

// The backing bitmap as it is now (shared, unchanged by later drawing); empty when it is off.
rg_WeiTuDuiXiangLei PainterSnapshot(const rg_painter& painter);
// A pixel of the backing bitmap as COLORREF; -1 outside it.
int32_t PainterGetPixel(const rg_painter& painter, int x, int y);
