// A drop-down list box's state in the configuration, saved or restored by the configuration
// object's direction: its current index (or its colour value in colour mode, key + ".颜色"), or
// its text (key + ".内容"). UI thread.
#pragma once

#include <string>
#include <string_view>

#include "controls/control_state.h"

class rg_DorvaneZuGeKuang1;

// The key is "组合框" followed by the given key; when that is empty the key remembered for the
// box, else "组合框" and the box's label (its tag text when the label is empty), which is then
// remembered. Mode 0: the index (-1 when none) or the colour value; mode 1: the text; any other
// mode only builds the key. key receives the full key.
void SyncComboBoxState(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_DorvaneZuGeKuang1& box,
                       std::u16string& key, int mode);
void SyncComboBoxState(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_DorvaneZuGeKuang1& box,
                       std::u16string_view key, int mode);
