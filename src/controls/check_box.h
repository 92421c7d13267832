// The check box of the settings panels: a button in check-box mode with a square mark left of its
// caption, no border and the button face as background. Owners read and write checked directly and
// call PaintButton after writing it.
#pragma once

#include "controls/button.h"

// The owner-drawn check box.
class rg_DorvaneXuanZhongKuang1 : public rg_DorvaneAnNiu1 {
 public:
  rg_DorvaneXuanZhongKuang1();
  rg_DorvaneXuanZhongKuang1(const rg_DorvaneXuanZhongKuang1& other) = default;
  rg_DorvaneXuanZhongKuang1& operator=(const rg_DorvaneXuanZhongKuang1& other) = default;
  ~rg_DorvaneXuanZhongKuang1() override;
};
