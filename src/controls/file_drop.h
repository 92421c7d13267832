// Files dropped onto any window, reported to a drop object one item at a time. A window is
// enabled once, for the first drop object that asks; its record goes when the window or that
// drop object is destroyed, so a later drop never reaches a destroyed owner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/event_binding.h"
#include "platform/core/window_handle.h"

// A drop object: where files dropped onto a window are reported.
class rg_DorvaneWenJianTuoFangLei {
 public:
  rg_DorvaneWenJianTuoFangLei();
  // Copies take the window handle only, never the event binding.
  rg_DorvaneWenJianTuoFangLei(const rg_DorvaneWenJianTuoFangLei& other);
  rg_DorvaneWenJianTuoFangLei& operator=(const rg_DorvaneWenJianTuoFangLei& other);
  ~rg_DorvaneWenJianTuoFangLei();
  bool operator==(const rg_DorvaneWenJianTuoFangLei& other) const {
    return windowHandle == other.windowHandle;
  }

  WindowHandle windowHandle = 0;  // the window served; 0 until enabled
  // Once per dropped item: the item count, the item's index from 0, its path and its extension
  // (from the path's last "." to its end, the "." included; empty without a ".").
  EventSlot<rg_DorvaneWenJianTuoFangLei&, int, int, const std::u16string&, const std::u16string&>
      FileDropped;
};

// One enabled window.
struct rg_DorvaneWenJianTuoFangLeiShuJu {
  WindowHandle window = 0;
  rg_DorvaneWenJianTuoFangLei* owner = nullptr;  // not owned
  bool operator==(const rg_DorvaneWenJianTuoFangLeiShuJu&) const = default;
};

// Makes the window a drop target served by the drop object. A window already enabled stays with
// its first drop object (this one's window handle is then left as it was). UI thread.
void FileDropEnable(rg_DorvaneWenJianTuoFangLei& drop, WindowHandle window);
// The enabled windows, in order of enabling.
std::vector<rg_DorvaneWenJianTuoFangLeiShuJu> FileDropTargets();
// What the drop hook does with the paths of one drop on the window: FileDropped per item, empty
// paths skipped. Nothing when the window is not enabled.
void FileDropDeliver(WindowHandle window, const std::vector<std::u16string>& paths);
// The extension as FileDropped reports it.
std::u16string FileDropExtension(const std::u16string& path);
