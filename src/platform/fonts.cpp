/*
 * Turns comma-separated font text into a QFont plus a text angle, starting from the default
 * interface font. The interface family is the first installed family from a fixed CJK list, looked
 * up once per process, and the YaHei face names map to it. Point sizes become pixel sizes with
 * ScreenLogicalDpiY.
 */
#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <cmath>
#include <vector>

#include "platform/dpi.h"
#include "platform/fonts_p.h"

namespace {
// Blanks are control characters, the space and the ideographic space U+3000.
bool IsBlank(char16_t c) { return c <= 32 || c == 0x3000; }

std::u16string Trimmed(const std::u16string& text) {
  size_t start = 0, end = text.size();
  while (start < end && IsBlank(text[start])) ++start;
  while (end > start && IsBlank(text[end - 1])) --end;
  return text.substr(start, end - start);
}

// Skips blanks, reads an optional sign and then digits up to the first non-digit, capping the
// magnitude at 2147483647; no digits give 0. " -12pt" gives -12.
int LeadingInt(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

QString InterfaceFontFamily() {
  // Looked up once: the font database does not change while the program runs.
  static const QString family = [] {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      const QStringList installed = QFontDatabase::families();
      for (const char* candidate :
           {"Noto Sans CJK SC", "Source Han Sans SC", "Source Han Sans CN", "WenQuanYi Micro Hei",
            "WenQuanYi Zen Hei", "Droid Sans Fallback"})
        if (installed.contains(QLatin1String(candidate))) return QString::fromLatin1(candidate);
    }
    // Used as the family even when it is not installed.
    return QStringLiteral("Noto Sans CJK SC");
  }();
  return family;
}

QString FontFamilyFor(const std::u16string& face) {
  static const std::u16string kYaHei = u"微软雅黑";
  static const std::u16string kYaHeiLatin = u"Microsoft YaHei";
  if (face == kYaHei || face == kYaHeiLatin) return InterfaceFontFamily();
  return QString::fromUtf16(face.data(), static_cast<qsizetype>(face.size()));
}

QFont DefaultGuiFont() {
  QFont font;
  // Without a GUI application the base is a default-constructed QFont.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) font = QGuiApplication::font();
  font.setFamily(InterfaceFontFamily());
  // The Windows GUI default: 9 points.
  font.setPixelSize(static_cast<int>(std::lround(9.0 * ScreenLogicalDpiY() / 72.0)));
  return font;
}

// parts always holds at least one element, so parts[0] is valid. Parts are trimmed, so " 1" counts
// as on. "宋体,12,1,0,0,0,900" at 96 DPI gives family 宋体, lround(12*96/72) = 16 pixels, bold, and
// angle 900.
FontSpec FontSpecFromText(const std::u16string& fontText) {
  FontSpec spec;
  spec.font = DefaultGuiFont();
  std::vector<std::u16string> parts;
  size_t start = 0;
  while (true) {
    size_t comma = fontText.find(u',', start);
    parts.push_back(Trimmed(fontText.substr(
        start, comma == std::u16string::npos ? std::u16string::npos : comma - start)));
    if (comma == std::u16string::npos) break;
    start = comma + 1;
  }
  if (!parts[0].empty()) spec.font.setFamily(FontFamilyFor(parts[0].substr(0, 31)));
  if (parts.size() > 1) {
    // A negative size counts as its magnitude; size 0 gives 0 pixels and keeps the default height.
    int size = std::abs(LeadingInt(parts[1]));
    int pixels = static_cast<int>(std::lround(size * ScreenLogicalDpiY() / 72.0));
    if (pixels > 0) spec.font.setPixelSize(pixels);
  }
  auto flag = [&](size_t i) { return parts.size() > i && parts[i] == u"1"; };
  if (parts.size() > 2) spec.font.setWeight(flag(2) ? QFont::Bold : QFont::Normal);
  if (parts.size() > 3) spec.font.setItalic(flag(3));
  if (parts.size() > 4) spec.font.setUnderline(flag(4));
  if (parts.size() > 5) spec.font.setStrikeOut(flag(5));
  if (parts.size() > 6) {
    // The angle is wrapped into 0..3599: -900 becomes 2700, and 4000 becomes 400.
    int angle = LeadingInt(parts[6]) % 3600;
    if (angle < 0) angle += 3600;
    spec.angleTenths = angle;
  }
  return spec;
}

// Does nothing without a QApplication.
void SetInterfaceApplicationFont() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  QApplication::setFont(DefaultGuiFont());
}
