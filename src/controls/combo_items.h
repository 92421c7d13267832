// The items of the drop-down list box and the item text that gives a box its whole list: one
// item a line, up to five fields a line cut at the box's field separator ("|" unless a first line
// "{参数分隔符}..." sets another), "{124}" for a "|" inside the text, "[-]" for a separator row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The item list of a drop-down box.
class rg_DorvaneXiangMu {
 public:
  std::u16string text;    // "[-]" makes the item a separator row
  int32_t data = 0;       // colour value in colour mode, extra-text index, or the owner's number
  int32_t icon = 0;       // picture index; out of range draws none
  int32_t reserved = 0;   // kept and copied only
  int32_t textState = 0;  // 0 normal, 1 greyed, 2 or more the text colour; not 0 = not choosable

  bool operator==(const rg_DorvaneXiangMu&) const = default;
};

void ItemCopyFrom(rg_DorvaneXiangMu& item, const rg_DorvaneXiangMu& other);
bool IsSeparatorItem(const rg_DorvaneXiangMu& item);

inline constexpr std::u16string_view kSeparatorItemText = u"[-]";
inline constexpr std::u16string_view kFieldSeparatorMarker = u"{参数分隔符}";

// Cuts the text at every CR and every LF (empty pieces kept), pairs the pieces two by two into
// lines "first + separator + second" (an unpaired last piece is dropped) and joins them with CR LF.
std::u16string PairLinesToText(std::u16string_view text, std::u16string_view separator);

// Reads an item text whose lines are separated by CR LF: a first line that begins with the
// separator marker sets separator (the line without the markers) and is no item; every other line
// becomes one item. emptyIcon is the box's empty-icon flag (1: an empty icon field gives 0, else
// -1).
std::vector<rg_DorvaneXiangMu> ParseItemLines(std::u16string_view text, std::u16string& separator,
                                              int emptyIcon);

// The whole item text: CR LF lines, lone-LF texts paired first, else one line.
std::vector<rg_DorvaneXiangMu> ParseItemText(std::u16string_view text, std::u16string& separator,
                                             int emptyIcon);
