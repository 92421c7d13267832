// The frame of every owner-drawn control: a layout container that owns a hidden off-screen
// painter (child id 101), a timer (102) and the visible face painter (103). Each paint cycle
// clears the off-screen painter, draws the whole face there and copies it to the face in one step,
// so the face never shows a half-drawn frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/painter.h"
#include "platform/timer.h"
#include "platform/window.h"

// Special entries of the four-entry state tables (normal, hover, pressed, disabled).
constexpr int32_t kColorSameAsNormal = -2;
using StateColors = std::array<int32_t, 4>;

// Entry for the state (a state above 3 takes the last entry, a negative one the first); -2 takes
// the normal entry, and the fallback when that is -2 too; 0xFF000000 takes the control's default
// colour, and -1 (also as the default colour) the system button face.
int32_t ChooseStateColor(const StateColors& table, int state, int32_t fallback,
                         int32_t defaultColor);

class OwnerDrawnFrame : public rg_ZuJianBuJuQi {
 public:
  OwnerDrawnFrame();
  // A copy carries the settings of the control and its children, never event bindings.
  OwnerDrawnFrame(const OwnerDrawnFrame& other);
  OwnerDrawnFrame& operator=(const OwnerDrawnFrame& other);
  ~OwnerDrawnFrame() override;

  int DesignWidth() const override;   // 500 design units
  int DesignHeight() const override;  // 350 design units

  rg_painter offscreenPainter;  // id 101, hidden; every drawing step goes here
  rg_timer timer;               // id 102
  rg_painter facePainter;       // id 103, the visible face with the control's tool tip

  // Repaints: at once on the UI thread, else posted there (repeated requests run once), so a
  // worker that changed a setting under the control's lock never waits for the UI thread.
  void RequestPaint();

 protected:
  // The target of every handler the control binds on its children and its container.
  const EventBindingPtr& OwnBinding() const { return binding_; }
  // Call first in the destructor of a derived control: late events then find nothing.
  void DetachOwnBinding();

  // Frame steps of creation: tool tip settings, the painters and the timer.
  void CreateChildren() override;
  // The off-screen painter's font and the tool tip of both painters; empty = none.
  virtual std::u16string DefaultFontText() const { return {}; }
  virtual std::u16string FrameTipText() const { return {}; }
  // Draws the whole face (clear, draw, PainterCopyTo). UI thread.
  virtual void Paint() {}
  // After a size change has moved both painters over the client area.
  virtual void AfterResize() { Paint(); }
  // Size changed: nothing while there is no window or a side is 0; else both painters go over the
  // whole client area and AfterResize runs. True when the painters were moved.
  bool LayOutPainters();
  void ClientSizeChanged(int width, int height) override;

 private:
  EventBindingPtr binding_;
};
