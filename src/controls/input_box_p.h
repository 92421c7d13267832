// The children of the two input boxes (private to them and their tests).
#pragma once

#ifndef PC_CONTROLS_INTERNAL
#error "controls/input_box_p.h is private to the controls library and its tests"
#endif

#include "controls/combo_box.h"
#include "controls/edit_boxes.h"
#include "controls/input_box.h"
#include "controls/input_box_parts.h"
#include "controls/spark_input_box.h"

// The windows inside the spark input box.
struct rg_DorvaneHuoHuaShuRuKuangLei::Children {
  InputBoxCommonParts common;
  rg_DorvaneHuoHuaBianJiKuang1 editor;
};

// The windows inside the input box.
struct rg_DorvaneShuRuKuangLei::Children {
  InputBoxCommonParts common;
  rg_DorvaneChaoJiBianJiKuang1 text;
  rg_DorvaneZuGeKuang1 commands;
  rg_DorvaneAnNiu1 add, remove, modify;
};
