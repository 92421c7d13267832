/*
 * Saves or restores one drop-down list box's state through the configuration object. The
 * string_view overload copies the key and forwards it to the overload that writes the full key
 * back.
 */
#include "controls/combo_state.h"

#include "controls/combo_box.h"

void SyncComboBoxState(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_DorvaneZuGeKuang1& box,
                       std::u16string& key, int mode) {
  std::u16string name = ComboGetLabel(box);
  // The default name is the label, or the tag text when the label is empty.
  if (name.empty()) name = box.tagText;
  key = config.FullKey(&box, u"组合框", key, name);
  const bool saving = config.direction != 0;
  // The key is built and remembered before this check, so any other mode still yields the full
  // key.
  if (mode != 0 && mode != 1) return;
  if (mode == 1) {
    const std::u16string item = key + u".内容";
    if (saving) {
      ConfigSetText(config, item, ComboGetText(box));
      return;
    }
    std::u16string text;
    ConfigGetText(config, text, item, ComboGetText(box));
    ComboSetText(box, text);
    return;
  }
  if (box.colourMode >= 1) {
    const std::u16string item = key + u".颜色";
    if (saving)
      ConfigSetInt(config, item, ComboGetValue(box));
    else
      ComboSetValue(box, ConfigGetInt(config, item, ComboGetValue(box)));
    return;
  }
  if (saving)
    ConfigSetInt(config, key, ComboGetIndex(box));
  else
    ComboSelectIndex(box, ConfigGetInt(config, key, ComboGetIndex(box)));
}

void SyncComboBoxState(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_DorvaneZuGeKuang1& box,
                       std::u16string_view key, int mode) {
  std::u16string full(key);
  SyncComboBoxState(config, box, full, mode);
}
