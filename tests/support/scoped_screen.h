// The screen's available area as the window code sees it, replaced for one scope and put back
// however the test ends (the offscreen platform's one screen is only 800 x 600).
#pragma once

#include "platform/top_window.h"

class ScopedScreenArea {
 public:
  ScopedScreenArea(int left, int top, int width, int height) {
    SetScreenAreaSource([=](int& l, int& t, int& w, int& h) {
      l = left;
      t = top;
      w = width;
      h = height;
    });
  }
  ~ScopedScreenArea() { SetScreenAreaSource(nullptr); }
  ScopedScreenArea(const ScopedScreenArea&) = delete;
  ScopedScreenArea& operator=(const ScopedScreenArea&) = delete;
};
