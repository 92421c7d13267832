// Window and control state kept in the configuration: one operation per kind of control saves its
// state into the current section or puts the stored state back, as the direction member says.
// The full key of a control is a prefix for its kind followed by the caller's key, or by a default
// name (caption, label or tag text) that is remembered for the control on first use. UI thread.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/config_items.h"

class WinControl;
class rg_TopWindow;
class rg_DorvaneAnNiu1;
class rg_DorvaneXuanZhongKuang1;
class rg_DorvaneXuanZeGa2;
class rg_DorvaneHuoHuaBianJiKuang1;

// The configuration that saves and restores controls' states.
class rg_DorvaneMFCZuJianPeiZhiLei : public rg_DorvanePeiZhiLei {
 public:
  // Non-zero: the operations save; 0: they restore. Callers assign it directly.
  int direction = 0;

  // The full key: prefix + key when the key is not empty; else the name remembered for the
  // control, or prefix + defaultName, which is then remembered.
  std::u16string FullKey(const void* control, std::u16string_view prefix, std::u16string_view key,
                         std::u16string_view defaultName);

 private:
  std::unordered_map<const void*, std::u16string> keyCache_;
};

// The one configuration object of the program (built with the global objects; null before).
rg_DorvaneMFCZuJianPeiZhiLei* GlobalControlConfig();
void SetGlobalControlConfig(rg_DorvaneMFCZuJianPeiZhiLei* config);

// "窗口位置<DPI" + the DPI factor written with "%.15G" + ">".
std::u16string WindowPositionKeyPrefix();

// Position and show state of a top-level window: "left,top,width,height,state". Restoring does
// nothing while Ctrl is held; state 3 maximises, 2 restores nothing, others move the frame.
// The key receives the full key.
void SaveWindowPosition(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_TopWindow& window,
                        std::u16string& key);
void SaveWindowPosition(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_TopWindow& window,
                        std::u16string_view key);

// The window text of a component ("编辑框" + key or tag text), as a text item or a long text.
void SyncEditBoxState(rg_DorvaneMFCZuJianPeiZhiLei& config, WinControl& control,
                      std::u16string& key, int longText);
void SyncEditBoxState(rg_DorvaneMFCZuJianPeiZhiLei& config, WinControl& control,
                      std::u16string_view key, int longText);

// The checked state of a check box ("Dorvane选中框" + key or caption) as "真" or "假"; a restored
// state that differs is set and painted, without a click or change event.
void SyncCheckBoxState(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_DorvaneXuanZhongKuang1& box,
                       std::u16string& key);
void SyncCheckBoxState(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_DorvaneXuanZhongKuang1& box,
                       std::u16string_view key);

// A button's tag text ("Dorvane按钮" + key or caption); nothing is repainted.
void SyncButtonState(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_DorvaneAnNiu1& button,
                     std::u16string& key);
void SyncButtonState(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_DorvaneAnNiu1& button,
                     std::u16string_view key);

// The current tab index of select tabs ("Dorvane选择夹" + key or tag text; -1 when beyond the last
// tab). Restoring always lays the tabs out for their current index.
void SyncSelectTabsState(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_DorvaneXuanZeGa2& tabs,
                         std::u16string& key);
void SyncSelectTabsState(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_DorvaneXuanZeGa2& tabs,
                         std::u16string_view key);

// The whole text of a spark edit box ("Dorvane火花编辑框" + key or tag text), always as a long
// text.
void SyncSparkEditBoxState(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_DorvaneHuoHuaBianJiKuang1& box,
                           std::u16string& key);
void SyncSparkEditBoxState(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_DorvaneHuoHuaBianJiKuang1& box,
                           std::u16string_view key);
