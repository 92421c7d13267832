/*
 * Saves and restores window positions and control states in the configuration. Each operation
 * first resolves the full key through FullKey, then branches on direction. A non-zero direction
 * writes the current value; 0 reads it, with the current value as the default, and applies it only
 * where it differs. Select tabs are laid out either way. The global configuration pointer is kept
 * here and also handed to SetGlobalConfigObject.
 */
#include "controls/control_state.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "controls/check_box.h"
#include "controls/edit_boxes.h"
#include "controls/select_tabs.h"
#include "platform/core/desktop.h"
#include "platform/dpi.h"
#include "platform/top_window.h"
#include "platform/window.h"

namespace {
rg_DorvaneMFCZuJianPeiZhiLei* globalControlConfig = nullptr;

constexpr int kVirtualKeyControl = 17;

// Splits at the separator, trims spaces, tabs, CR and LF from each part, and drops parts that are
// blank after trimming. Example: " 5, ,7" gives {"5", "7"}.
std::vector<std::u16string> SplitTrimmed(const std::u16string& text, char16_t separator) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    std::u16string part = text.substr(start, end == std::u16string::npos ? end : end - start);
    size_t first = part.find_first_not_of(u" \t\r\n");
    size_t last = part.find_last_not_of(u" \t\r\n");
    if (first != std::u16string::npos) parts.push_back(part.substr(first, last - first + 1));
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return parts;
}
}  // namespace

std::u16string rg_DorvaneMFCZuJianPeiZhiLei::FullKey(const void* control,
                                                     std::u16string_view prefix,
                                                     std::u16string_view key,
                                                     std::u16string_view defaultName) {
  // A non-empty key always wins and is never cached. The cache is keyed by the control's address,
  // so the first default name stays for that control. Example: a later call with a renamed caption
  // still returns the first prefix + caption.
  if (!key.empty()) return std::u16string(prefix) + std::u16string(key);
  auto found = keyCache_.find(control);
  if (found != keyCache_.end() && !found->second.empty()) return found->second;
  std::u16string full = std::u16string(prefix) + std::u16string(defaultName);
  keyCache_[control] = full;
  return full;
}

rg_DorvaneMFCZuJianPeiZhiLei* GlobalControlConfig() { return globalControlConfig; }

void SetGlobalControlConfig(rg_DorvaneMFCZuJianPeiZhiLei* config) {
  globalControlConfig = config;
  SetGlobalConfigObject(config);
}

std::u16string WindowPositionKeyPrefix() {
  char buffer[64];
  // General format with precision 15, upper-cased, as "%.15G" writes it: 1.25 gives "1.25" and 2
  // gives "2". Positions are thus kept per DPI factor.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, DpiScaleFactor(),
                              std::chars_format::general, 15);
  std::string factor(buffer, result.ptr);
  for (char& c : factor) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u"窗口位置<DPI" + std::u16string(factor.begin(), factor.end()) + u">";
}

void SaveWindowPosition(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_TopWindow& window,
                        std::u16string& key) {
  key = config.FullKey(&window, WindowPositionKeyPrefix(), key, WinControlGetText(window));
  if (config.direction != 0) {
    int state = TopWindowShowState(window);
    int left, top, width, height;
    TopWindowGetOuterRect(window, left, top, width, height);
    std::u16string value;
    // Example value: "100,50,800,600,1", with the show state last.
    for (int part : {left, top, width, height, state}) {
      if (!value.empty()) value += u",";
      value += DecimalText(part);
    }
    ConfigSetText(config, key, value);
    return;
  }
  // The first reading of the key state is stale on the system; only the second counts.
  AsyncKeyDown(kVirtualKeyControl);
  // Ctrl held down skips the restore.
  if (AsyncKeyDown(kVirtualKeyControl)) return;
  std::u16string stored;
  ConfigGetText(config, stored, key, u"");
  std::vector<std::u16string> parts = SplitTrimmed(stored, u',');
  // Nothing stored leaves the window untouched.
  if (parts.empty()) return;
  // Padding to five entries lets missing fields read as empty text instead of out of range.
  parts.resize(5);
  int state = DecimalTextToInt(parts[4]);
  // A maximised window only gets its show state back, not the stored rectangle; a minimised one
  // gets nothing, so the window never opens minimised.
  if (state == rg_TopWindow::kShowMaximised) {
    TopWindowSetShowState(window, state);
    return;
  }
  if (state == rg_TopWindow::kShowMinimised) return;
  TopWindowSetOuterRect(window, DecimalTextToInt(parts[0]), DecimalTextToInt(parts[1]),
                        DecimalTextToInt(parts[2]), DecimalTextToInt(parts[3]));
}

void SaveWindowPosition(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_TopWindow& window,
                        std::u16string_view key) {
  std::u16string full(key);
  SaveWindowPosition(config, window, full);
}

void SyncEditBoxState(rg_DorvaneMFCZuJianPeiZhiLei& config, WinControl& control,
                      std::u16string& key, int longText) {
  key = config.FullKey(&control, u"编辑框", key, control.tagText);
  std::u16string text = WinControlGetText(control);
  if (config.direction != 0) {
    if (longText)
      (void)LongTextSet(config, key, text);  // a failed write is retried by the next save
    else
      ConfigSetText(config, key, text);
    return;
  }
  std::u16string stored;
  if (longText)
    LongTextGet(config, stored, key, text);
  else
    ConfigGetText(config, stored, key, text);
  // The text is set only when the stored text differs from the current one.
  if (stored != text) WinControlSetText(control, stored);
}

void SyncEditBoxState(rg_DorvaneMFCZuJianPeiZhiLei& config, WinControl& control,
                      std::u16string_view key, int longText) {
  std::u16string full(key);
  SyncEditBoxState(config, control, full, longText);
}

void SyncCheckBoxState(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_DorvaneXuanZhongKuang1& box,
                       std::u16string& key) {
  key = config.FullKey(&box, u"Dorvane选中框", key, ButtonGetCaption(box));
  bool checked = box.checked != 0;
  if (config.direction != 0) {
    ConfigSetBool(config, key, checked);
    return;
  }
  bool stored = ConfigGetBool(config, key, checked);
  if (stored == checked) return;
  // Only the field and the paint change; no click or change event is raised.
  box.checked = stored ? 1 : 0;
  PaintButton(box);
}

void SyncCheckBoxState(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_DorvaneXuanZhongKuang1& box,
                       std::u16string_view key) {
  std::u16string full(key);
  SyncCheckBoxState(config, box, full);
}

void SyncButtonState(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_DorvaneAnNiu1& button,
                     std::u16string& key) {
  key = config.FullKey(&button, u"Dorvane按钮", key, ButtonGetCaption(button));
  if (config.direction != 0) {
    ConfigSetText(config, key, button.tagText);
    return;
  }
  std::u16string stored;
  ConfigGetText(config, stored, key, button.tagText);
  // The tag text is always replaced by the stored one, which equals it when nothing was stored.
  button.tagText = stored;
}

void SyncButtonState(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_DorvaneAnNiu1& button,
                     std::u16string_view key) {
  std::u16string full(key);
  SyncButtonState(config, button, full);
}

void SyncSelectTabsState(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_DorvaneXuanZeGa2& tabs,
                         std::u16string& key) {
  key = config.FullKey(&tabs, u"Dorvane选择夹", key, tabs.tagText);
  int current = tabs.CurrentIndex;
  // An index past the last tab is saved as -1.
  if (current >= static_cast<int>(tabs.tabButtons.size())) current = -1;
  if (config.direction != 0) {
    ConfigSetInt(config, key, current);
    return;
  }
  int stored = ConfigGetInt(config, key, current);
  // The stored index is taken as it is, and TabsSelectAndLayout then runs whether or not it
  // changed.
  if (stored != tabs.CurrentIndex) tabs.CurrentIndex = stored;
  TabsSelectAndLayout(tabs, nullptr, 0);
}

void SyncSelectTabsState(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_DorvaneXuanZeGa2& tabs,
                         std::u16string_view key) {
  std::u16string full(key);
  SyncSelectTabsState(config, tabs, full);
}

void SyncSparkEditBoxState(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_DorvaneHuoHuaBianJiKuang1& box,
                           std::u16string& key) {
  key = config.FullKey(&box, u"Dorvane火花编辑框", key, box.tagText);
  std::u16string text = CodeEditorGetText(box);
  if (config.direction != 0) {
    (void)LongTextSet(config, key, text);  // a failed write is retried by the next save
    return;
  }
  std::u16string stored;
  LongTextGet(config, stored, key, text);
  // The editor text is replaced only when the stored text differs.
  if (stored != text) CodeEditorSetText(box, stored);
}

void SyncSparkEditBoxState(rg_DorvaneMFCZuJianPeiZhiLei& config, rg_DorvaneHuoHuaBianJiKuang1& box,
                           std::u16string_view key) {
  std::u16string full(key);
  SyncSparkEditBoxState(config, box, full);
}
