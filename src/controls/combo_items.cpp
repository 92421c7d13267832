/*
 * Turns a box's item text into its item list. The text is cut into lines, an optional first marker
 * line replaces the field separator, and each remaining line is cut into five fields that become
 * one item. ParseItemText picks the route: a text with a lone LF and no CR LF is first paired into
 * CR LF lines by PairLinesToText, and any other text goes to ParseItemLines directly. The
 * separator is passed by reference, so a marker line also changes it for the caller.
 */
#include "controls/combo_items.h"

#include "foundation/text_utils.h"
#include "platform/core/text.h"

void ItemCopyFrom(rg_DorvaneXiangMu& item, const rg_DorvaneXiangMu& other) { item = other; }

bool IsSeparatorItem(const rg_DorvaneXiangMu& item) { return item.text == kSeparatorItemText; }

namespace {
// Pieces between occurrences of the delimiter; empty pieces kept. An empty delimiter keeps the
// text whole.
std::vector<std::u16string_view> SplitKeepEmpty(std::u16string_view text,
                                                std::u16string_view delimiter) {
  std::vector<std::u16string_view> pieces;
  // This guard is needed because finding an empty delimiter matches at start every time, and start
  // would never advance.
  if (delimiter.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  size_t start = 0;
  for (;;) {
    size_t at = text.find(delimiter, start);
    if (at == std::u16string_view::npos) break;
    pieces.push_back(text.substr(start, at - start));
    start = at + delimiter.size();
  }
  // This keeps the rest after the last delimiter, so "a||b" cut at "|" gives a, empty and b, and
  // an empty text gives one empty piece.
  pieces.push_back(text.substr(start));
  return pieces;
}
}  // namespace

std::u16string PairLinesToText(std::u16string_view text, std::u16string_view separator) {
  std::vector<std::u16string_view> pieces;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR LF pair would leave an empty piece between its two cuts. ParseItemText only sends texts
    // without CR LF here.
    if (text[i] == u'\r' || text[i] == u'\n') {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(text.substr(start));
  std::u16string out;
  // With separator "|", the text "a\nb\nc" gives pieces a, b and c and the output "a|b", because c
  // has no partner.
  for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
    if (i > 0) out += u"\r\n";
    out.append(pieces[i]);
    out.append(separator);
    out.append(pieces[i + 1]);
  }
  return out;
}

std::vector<rg_DorvaneXiangMu> ParseItemLines(std::u16string_view text, std::u16string& separator,
                                              int emptyIcon) {
  std::vector<std::u16string_view> lines = SplitKeepEmpty(text, u"\r\n");
  std::vector<rg_DorvaneXiangMu> items;
  size_t first = 0;
  // The marker line only sets the separator. The separator it sets is used to cut every following
  // line.
  if (!lines.empty() && lines[0].starts_with(kFieldSeparatorMarker)) {
    separator = ReplaceInCopy(lines[0], kFieldSeparatorMarker, u"");
    first = 1;
  }
  // This cannot underflow, because SplitKeepEmpty returns at least one piece and first is at most
  // 1.
  items.reserve(lines.size() - first);
  for (size_t i = first; i < lines.size(); ++i) {
    std::vector<std::u16string_view> fields = SplitKeepEmpty(lines[i], separator);
    // Missing fields become empty views and extra ones are dropped, so every line yields exactly
    // one item.
    fields.resize(5);
    rg_DorvaneXiangMu item;
    item.text = ReplaceInCopy(fields[0], u"{124}", u"|");
    item.data = DecimalTextToInt(fields[1]);
    // An empty icon field gives 0 when emptyIcon is not zero, else -1. A written value is taken as
    // it stands.
    item.icon = fields[2].empty() ? (emptyIcon ? 0 : -1) : DecimalTextToInt(fields[2]);
    item.reserved = fields[3].empty() ? -1 : DecimalTextToInt(fields[3]);
    item.textState = DecimalTextToInt(fields[4]);
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<rg_DorvaneXiangMu> ParseItemText(std::u16string_view text, std::u16string& separator,
                                             int emptyIcon) {
  // A text with neither CR LF nor LF is a single line and goes straight to ParseItemLines.
  if (text.find(u"\r\n") == std::u16string_view::npos &&
      text.find(u'\n') != std::u16string_view::npos) {
    return ParseItemLines(PairLinesToText(text, separator), separator, emptyIcon);
  }
  return ParseItemLines(text, separator, emptyIcon);
}
