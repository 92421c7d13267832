/*
 * Sets up a button as a check box: check-box mode, default colours, a mark as high as the caption,
 * no margin, left-aligned.
 */
#include "controls/check_box.h"

#include "platform/colors.h"

rg_DorvaneXuanZhongKuang1::rg_DorvaneXuanZhongKuang1() {
  checkBoxMode = 1;
  backColors.fill(kColorDefault);
  borderColors.fill(kColorDefault);
  markMode = 2;
  centreContent = 0;
  margin = 0;
  PaintButton(*this);  // nothing before the window is shown
}

rg_DorvaneXuanZhongKuang1::~rg_DorvaneXuanZhongKuang1() = default;
