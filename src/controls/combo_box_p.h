// Internals of the drop-down list box shared by its source files: placing the list, painting, and
// the mouse, keyboard and mode handling.
#pragma once

#ifndef PC_CONTROLS_INTERNAL
#error "controls/combo_box_p.h is private to the controls library and its tests"
#endif

#include "controls/combo_box.h"

// The drop-down box's event handlers and drawing, kept out of its header.
struct rg_DorvaneZuGeKuang1::Impl {
  using Box = rg_DorvaneZuGeKuang1;

  // combo_box.cpp
  static void BindEvents(Box& box);
  static void OnFaceLeftDown(Box& box, int x, int y, int mods);
  static void OnFaceLeftUp(Box& box, int x);
  static void OnFaceDoubleClick(Box& box);
  static void OnRightClick(Box& box);
  static void OnMouseMove(Box& box, int x, int y, int mods);
  static void OnMouseLeft(Box& box);
  static void OnTimerTick(Box& box);
  static void OnWheel(Box& box, int delta);
  static void OnFaceFocus(Box& box, bool in);
  static void CloseFromOutside(Box& box);
  static void FireItemChosen(Box& box);
  static void ApplyFont(Box& box);
  static void MeasureLabel(Box& box);
  // Called before items_ is indexed by currentIndex_ or by a row.
  static bool ValidIndex(const Box& box, int index);

  // combo_paint.cpp
  static int CellWidth(const Box& box);
  static int CellHeight(const Box& box);
  static int Pad(const Box& box);
  static int MeasureList(Box& box, int top, bool currentTop);
  static void PlaceList(Box& box);
  static rg_DorvaneGunDongTiao1& GetScrollBar(Box& box);
  static bool ScrollBarVisible(const Box& box);
  static void Redraw(Box& box);
  static void RedrawOnce(Box& box);
  static void PaintRow(Box& box, const rg_DorvaneXiangMu& item, int h, bool hover, bool current,
                       bool skipText, int reservedWidth, bool face, int number);
  static void ScrollToTop(Box& box, int topRow);

  // combo_modes.cpp
  static int32_t ItemColour(const Box& box, const rg_DorvaneXiangMu& item);
  // Draws a grey-outlined rectangle in the item's colour, grown on hover, with black or white text
  // chosen by luminance.
  static void PaintColourRow(Box& box, const rg_DorvaneXiangMu& item, int h, bool hover,
                             int reservedWidth);
  // Row 0 opens the colour chooser. Any other valid row takes its item's data. Both raise
  // colorChosen only while the box still exists.
  static void ChooseColourRow(Box& box, int row);
  // Opens the address derived from the current item's text with the shell. It does nothing for an
  // invalid index or an empty address.
  static void OpenAddress(Box& box);
  // Returns false outside date mode. In date mode it takes key-down, char, right-press and wheel
  // input.
  static bool DateInput(Box& box, int kind, int value, int mods);
};
