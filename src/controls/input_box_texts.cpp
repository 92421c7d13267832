/*
 * Pure helpers behind the two input boxes. The command functions add, keep or strip a leading 【…】
 * group, and CommandLines splits an edited text into the lines a command list takes. The layout
 * and metrics functions turn measured sizes into child rectangles and text metrics, and the import
 * functions build the text box's new content. Only RunImportDialog shows a window: it collects the
 * chosen files and the key state, then hands them to ImportedPathsText or ImportedContentsText.
 */
#include "controls/input_box_texts.h"

#include <cmath>

#include "foundation/encodings.h"
#include "foundation/file_helpers.h"
#include "foundation/keyword_lists.h"
#include "foundation/text_utils.h"
#include "platform/file_dialog.h"
#include "web/page_parser.h"

namespace {
const std::u16string kOpen = u"【";
const std::u16string kClose = u"】";
const std::u16string kCustom = u"【自定义】";

bool BeginsWith(const std::u16string& text, const std::u16string& head) {
  return text.compare(0, head.size(), head) == 0;
}
}  // namespace

std::u16string StripCommandPrefix(const std::u16string& text, int customOnly) {
  if (!BeginsWith(text, kOpen)) return text;
  size_t close = text.find(kClose);
  if (close == std::u16string::npos) return text;
  if (customOnly && text.find(kCustom) == std::u16string::npos) return text;
  return text.substr(close + kClose.size());
}

std::u16string CommandDisplayText(const std::u16string& line) {
  return BeginsWith(line, kOpen) ? line : kCustom + line;
}

std::u16string ModifiedCommandText(const std::u16string& itemText, const std::u16string& line) {
  if (BeginsWith(line, kOpen)) return line;
  if (!BeginsWith(itemText, kOpen)) return kCustom + line;
  // The search starts after the opening bracket. With the item "【组】x" and the line "y", close is
  // 2, the group is itemText.substr(1, 1) = "组" and the result is "【组】y". A missing 】 keeps an
  // empty group, giving "【】" and the line.
  size_t close = itemText.find(kClose, kOpen.size());
  std::u16string group =
      close == std::u16string::npos ? std::u16string() : itemText.substr(1, close - 1);
  return kOpen + group + kClose + line;
}

std::vector<std::u16string> CommandLines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  // The <= makes sure a last line without a break is read. For "a\r\nb" the pieces are "a", the
  // empty piece between CR and LF, and "b"; the empty one is dropped. An empty text runs once and
  // yields nothing.
  while (start <= text.size()) {
    size_t end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    TrimSpacesInPlace(line);
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

InputBoxPlaces InputBoxComputeLayout(const InputBoxSizes& s) {
  InputBoxPlaces p;
  p.prompt = {5, 5, s.clientWidth - 10, s.promptHeight};
  int upperBottom = p.prompt.top + p.prompt.height;
  if (s.listVisible) {
    int top = p.prompt.top + p.prompt.height + 5;
    // The list leaves room for three buttons each counted as addWidth wide, and each button starts
    // one pixel inside the previous one's right edge.
    p.list = {5, top, p.prompt.width - 3 * s.addWidth - 5, s.listHeight};
    p.add = {p.list.left + p.list.width + 7, top, s.addWidth, s.addHeight};
    p.modify = {p.add.left + p.add.width - 1, top, s.modifyWidth, s.modifyHeight};
    p.remove = {p.modify.left + p.modify.width - 1, top, s.deleteWidth, s.deleteHeight};
    upperBottom = p.list.top + p.list.height;
  }
  // The text box takes the height that remains. With clientHeight 300, stripHeight 30 and no list
  // (upperBottom 25), it is 300 - 30 - 25 - 15 = 230 high from top 30. The strip then runs from
  // 265 to 295, leaving a bottom margin of 5.
  p.text = {5, upperBottom + 5, p.prompt.width, s.clientHeight - s.stripHeight - upperBottom - 15};
  p.strip = {5, p.text.top + p.text.height + 5, s.stripWidth, s.stripHeight};
  p.cancel = {s.clientWidth - s.cancelWidth - 5,
              p.strip.top + s.stripHeight / 2 - s.cancelHeight / 2, s.cancelWidth, s.cancelHeight};
  p.ok = {p.cancel.left - s.okWidth - 5, p.cancel.top, s.okWidth, s.okHeight};
  return p;
}

void InputBoxSetMetrics(rg_DorvaneWeiZhiLei& metrics, int widthA, int widthIdeograph,
                        int heightIdeograph) {
  // For example, widthA 8 and widthIdeograph 16 give ceil(24 / 3) = 8, and widthA 7 also gives
  // ceil(23 / 3) = 8. The far corner is inclusive, hence the - 1.
  int cw = static_cast<int>(std::ceil((widthA + widthIdeograph) / 3.0));
  metrics.width = cw;
  if (metrics.followFlag) metrics.right = metrics.left + cw - 1;
  int lh = heightIdeograph + 1;
  metrics.height = lh;
  if (metrics.followFlag) metrics.bottom = metrics.top + lh - 1;
}

std::u16string ImportedPathsText(const std::u16string& current,
                                 const std::vector<std::u16string>& paths, bool ctrl, bool alt) {
  std::u16string joined = JoinItemsWithAffixes(paths, u"\r\n", true, alt, false, nullptr, u"", u"");
  if (!ctrl) return joined;
  return current.empty() ? joined : current + u"\r\n" + joined;
}

std::u16string ImportedContentsText(const std::u16string& current,
                                    const std::vector<std::u16string>& files, bool ctrl) {
  std::u16string acc = ctrl ? current : std::u16string();
  for (const std::u16string& file : files) {
    // A break goes in only once something has been gathered. So an empty first file, or ctrl with
    // an empty current text, adds no leading CR LF, while an empty later file still adds its
    // break.
    if (!acc.empty()) acc += u"\r\n";
    std::u16string encoding;
    acc += ReadTextFileDecoded(file, encoding, nullptr, u"");
  }
  return acc;
}

bool RunImportDialog(bool paths, WindowHandle owner, const std::u16string& current,
                     std::u16string& text) {
  rg_TongYongDuiHuaKuang dialog;
  dialog.mode = 0;
  dialog.multiSelect = true;
  dialog.title = paths
                     ? u"导入文件路径（按下Ctrl键保留原来内容，按下Alt键提取文件路径中的文件名）："
                     : u"导入文件内容（按下Ctrl键保留原来内容）：";
  dialog.filter = u"文本文件(*.txt)|*.txt|网页文件(*.htm;*.html)|*.htm;*.html|全部文件(*.*)|*.*";
  dialog.filterIndex = 3;
  if (!FileDialogShow(dialog, owner)) return false;
  bool alt = IsKeyDown(18) != 0;
  bool ctrl = IsKeyDown(17) != 0;
  text = paths ? ImportedPathsText(current, dialog.chosen, ctrl, alt)
               : ImportedContentsText(current, dialog.chosen, ctrl);
  return true;
}
