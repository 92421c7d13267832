// Mouse entered and mouse left for one window at a time, from its mouse-move notifications: entry
// is the first move, leaving is found by polling the cursor every 50 ms against the window's
// rectangle. Where the platform does not report the global cursor (Wayland), the window's leave
// event ends the hover as well. UI thread only.
#pragma once

#include <memory>

#include "foundation/clocks.h"
#include "platform/core/event_binding.h"

class WinControl;

// Mouse-entered and mouse-left events of one window.
class rg_DorvaneYiRuYiChuShiJianLei {
 public:
  rg_DorvaneYiRuYiChuShiJianLei();
  // Copies take the members; each object keeps its own clock binding and event slots.
  rg_DorvaneYiRuYiChuShiJianLei(const rg_DorvaneYiRuYiChuShiJianLei& other);
  rg_DorvaneYiRuYiChuShiJianLei& operator=(const rg_DorvaneYiRuYiChuShiJianLei& other);
  ~rg_DorvaneYiRuYiChuShiJianLei();

  int entryX = 0;  // the mouse in the tracked window when the reference point was taken
  int entryY = 0;
  int cursorXAtEntry = 0;  // the screen cursor at that time
  int cursorYAtEntry = 0;
  rg_DorvaneShiZhongLei clock;  // 50 ms while a window is tracked, else stopped
  WinControl* trackedWindow = nullptr;
  int tag = 0;  // handed to both events; 0 at every entry
  int extraHeight = 0;
  int extraWidth = 0;
  int leftAtEntry = 0;
  int topAtEntry = 0;
  int inside = 0;
  int busy = 0;  // set while a switch between windows is reported

  // The hover object, the window (twice) and the tag.
  EventSlot<rg_DorvaneYiRuYiChuShiJianLei&, WinControl*, WinControl*, int> MouseLeft;
  EventSlot<rg_DorvaneYiRuYiChuShiJianLei&, WinControl*, WinControl*, int> MouseEntered;

  struct LeaveWatch;
  // The window's leave watch while one is kept (internal).
  std::shared_ptr<void>& leaveWatchHandle();

 private:
  void BindClock();
  std::shared_ptr<LeaveWatch> leaveWatch_;
};

// For every mouse move of the window (client coordinates); 1 when this call reported an entry.
int HoverTrackMove(rg_DorvaneYiRuYiChuShiJianLei& hover, WinControl* window, int x, int y);
// The clock's timer event; acts only for the object's own clock. 0.
int HoverClockTick(rg_DorvaneYiRuYiChuShiJianLei& hover, rg_DorvaneShiZhongLei& source);
// Raises MouseLeft; the handler's result (0 when none is bound).
int HoverFireLeft(rg_DorvaneYiRuYiChuShiJianLei& hover, WinControl* window, WinControl* same,
                  int tag);
void HoverCopyFrom(rg_DorvaneYiRuYiChuShiJianLei& hover,
                   const rg_DorvaneYiRuYiChuShiJianLei& other);
