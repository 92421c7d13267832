#include "controls/ui_helpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "foundation/ui_hooks.h"
#include "platform/core/desktop.h"
#include "platform/desktop_gui.h"
#include "platform/dpi.h"
#include "platform/core/text.h"
#include "platform/window.h"

namespace {
// Truncated toward zero; values beyond the int range saturate instead of overflowing.
int TruncatedToInt(double value) {
  if (value >= INT32_MAX) return INT32_MAX;
  if (value <= INT32_MIN) return INT32_MIN;
  return static_cast<int>(value);
}
}  // namespace

int ScaleByDpi(int value) { return TruncatedToInt(value * DpiScaleFactor()); }

int DpiScaleRounded(int value) { return TruncatedToInt(value * DpiScaleFactor() + 0.5); }

int32_t MakeLong(int low, int high) {
  return static_cast<int32_t>((static_cast<uint32_t>(low) & 0xFFFFu) |
                              ((static_cast<uint32_t>(high) & 0xFFFFu) << 16));
}

// ---- titles ----

namespace {
// Pool workers of several panels show tips at once; the base title is taken once under this lock
// and each new title is stored in the window before the lock is left, so the last tip wins.
std::mutex titleLock;
std::u16string titleTipBase;

// The leading decimal number of a text (blanks, sign, digits, point, exponent); 0 when none.
// The point is always ".", whatever C locale the application object has set.
double LeadingNumber(const std::u16string& text) {
  std::string ascii;
  for (char16_t c : text) {
    if (c >= 0x80) break;
    ascii.push_back(static_cast<char>(c));
  }
  size_t i = ascii.find_first_not_of(" \t\n\v\f\r");
  if (i == std::string::npos) return 0;
  bool negative = ascii[i] == '-';
  if (ascii[i] == '+' || ascii[i] == '-') ++i;
  double value = 0;
  const char* begin = ascii.data() + i;
  if (*begin == '+' || *begin == '-') return 0;  // one sign only
  if (std::from_chars(begin, ascii.data() + ascii.size(), value).ec != std::errc()) return 0;
  return negative ? -value : value;
}

// Registered by the application when it created its main window; a window closed since then
// stays registered (its title simply no longer shows).
bool MainWindowRegistered() { return AppMainWindow() != 0; }
}  // namespace

void SetTitleWithVersion(WindowHandle window) {
  std::u16string title = WindowGetText(window);
  static const std::u16string kToken = u"[版本名称]";
  if (title.find(kToken) == std::u16string::npos) return;
  size_t at = 0;
  while ((at = title.find(kToken, at)) != std::u16string::npos) {
    title.replace(at, kToken.size(), u"1.19.0.0");
    at += 8;
  }
  SetWindowTextByHandle(window, title);
}

void ShowTitleCountdownTip(const std::u16string& tip, const std::u16string& seconds) {
  if (!MainWindowRegistered()) {
    ShowMessageBox(u"还没有设置主窗口指针，无法设置标题提示", kMbIconInformation, u"信息:",
                   kNoOwnerWindow);
    return;
  }
  WindowHandle main = AppMainWindow();
  std::lock_guard<std::mutex> guard(titleLock);
  if (titleTipBase.empty()) titleTipBase = GetWindowTextByHandle(main);
  if (tip.empty()) {
    if (!titleTipBase.empty()) SetWindowTextByHandle(main, titleTipBase);
    return;
  }
  std::u16string prefix;
  if (LeadingNumber(seconds) > 0) prefix = u"等待 " + seconds + u" 秒后，";
  SetWindowTextByHandle(main, titleTipBase + u" - " + prefix + tip);
}

std::u16string TitleTipBase() {
  std::lock_guard<std::mutex> guard(titleLock);
  return titleTipBase;
}

void InstallUiHooks() {
  InstallDesktopServices();
  SetTitleCountdownTipHook(ShowTitleCountdownTip);
  SetMainWindowCreatedHook(MainWindowRegistered);
}

// ---- colours ----

std::vector<int32_t> ColorToEsl(int32_t color) {
  double r = (color & 0xFF) / 255.0;
  double g = ((color >> 8) & 0xFF) / 255.0;
  double b = ((color >> 16) & 0xFF) / 255.0;
  double max = std::max({r, g, b});
  double min = std::min({r, g, b});
  double d = max - min;
  double l = (max + min) * 0.5;
  double h = 0, s = 0;
  if (std::fabs(d) >= 0.000001) {
    s = l <= 0.5 ? d / (max + min) : d / (2 - max - min);
    double dr = (max - r) / d, dg = (max - g) / d, db = (max - b) / d;
    if (r == max)
      h = db - dg;
    else if (g == max)
      h = 2 + dr - db;
    else
      h = 4 + dg - dr;
    if (h < 0) h += 6;
  }
  return {static_cast<int32_t>(h * 40), static_cast<int32_t>(s * 240),
          static_cast<int32_t>(l * 240)};
}

int32_t EslToColor(double e, double s, double l) {
  double h = e / 240, sat = s / 240, lum = l / 240;
  double v = lum <= 0.5 ? lum * (1 + sat) : lum + sat - lum * sat;
  double red = lum, green = lum, blue = lum;
  if (v > 0) {
    double m = 2 * lum - v;
    double h6 = h * 6;
    // Hues far outside the circle (or not a number) fall to the grey of the other sextants.
    int sextant = h6 > -1 && h6 < 6 ? static_cast<int>(h6) : -1;
    double frac = h6 - sextant;
    double vsf = (v - m) * frac;
    double mid1 = v - vsf, mid2 = m + vsf;
    switch (sextant) {
      case 0:
        red = v, green = mid2, blue = m;
        break;
      case 1:
        red = mid1, green = v, blue = m;
        break;
      case 2:
        red = m, green = v, blue = mid2;
        break;
      case 3:
        red = m, green = mid1, blue = v;
        break;
      case 4:
        red = mid2, green = m, blue = v;
        break;
      case 5:
        red = v, green = m, blue = mid1;
        break;
      default:
        break;
    }
  }
  // trunc(c x 255) AND 0xFF; a value beyond the 32-bit range converts to the integer
  // indefinite value 0x80000000 as the processor does, whose low byte is 0.
  auto channel = [](double c) {
    double v = c * 255;
    if (!(v > -2147483649.0 && v < 2147483648.0)) return 0;
    return static_cast<int32_t>(static_cast<int64_t>(v) & 0xFF);
  };
  return channel(red) | (channel(green) << 8) | (channel(blue) << 16);
}

int32_t EslContrastColor(int e, int s, int l) {
  int64_t e2 = e + 60LL > 240 ? e - 180LL : e + 60LL;
  int64_t s2 = s + 40LL > 240 ? s - 200LL : s + 40LL;
  int64_t l2 = l - 90LL < 0 ? l + 150LL : l - 90LL;
  return EslToColor(static_cast<double>(e2), static_cast<double>(s2), static_cast<double>(l2));
}

std::u16string ColorToHexText(int32_t color) {
  if (color == -1) return {};
  std::u16string text = u"#";
  for (int shift : {0, 8, 16}) {
    int byte = (color >> shift) & 0xFF;
    text.push_back(kUpperHexDigits[byte >> 4]);
    text.push_back(kUpperHexDigits[byte & 0xF]);
  }
  return text;
}

int32_t ColorFromHexText(const std::u16string& text) {
  size_t hash = text.find(u'#');
  std::u16string digits;
  if (hash == std::u16string::npos)
    digits = text.size() > 6 ? text.substr(text.size() - 6) : text;
  else
    digits = text.substr(hash + 1);
  auto value = [](char16_t c) -> int {
    const int v = HexDigitValue(c);
    return v < 0 ? 255 : v;
  };
  uint32_t result = 0;
  size_t count = std::min<size_t>(digits.size() / 2, 4);
  for (size_t i = 0; i < count; ++i) {
    uint32_t byte =
        static_cast<uint32_t>((value(digits[2 * i]) << 4) | value(digits[2 * i + 1])) & 0xFF;
    result |= byte << (8 * i);
  }
  return static_cast<int32_t>(result);
}

// ---- windows ----

std::u16string WindowGetText(WindowHandle window) { return GetWindowTextByHandle(window); }

rg_JuXingLei WindowGetRect(WindowHandle window, bool outer, bool relativeToParent) {
  WinRect rect;
  if (!GetWindowRectByHandle(window, outer, rect)) return {};
  rg_JuXingLei result = RectFromWinRect(rect);
  WindowHandle parent = relativeToParent ? GetParentHandle(window) : 0;
  WinRect parentRect;
  if (parent && GetWindowRectByHandle(parent, outer, parentRect)) {
    result.left -= parentRect.left;
    result.right -= parentRect.left;
    result.top -= parentRect.top;
    result.bottom -= parentRect.top;
  }
  return result;
}

rg_JuXingLei RectFromWinRect(const WinRect& rect) {
  return {rect.left, rect.top, rect.right, rect.bottom};
}

void WindowMoveIfChanged(WinControl& control, int left, int top, int width, int height) {
  if (WindowLeft(control) == left && WindowTop(control) == top &&
      WindowOuterWidth(control) == width && WindowOuterHeight(control) == height)
    return;
  WindowMove(control, left, top, width, height);
}
