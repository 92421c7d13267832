// What the two input boxes compute apart from their windows: the user commands' texts, the
// layout arithmetic, the prompt's text metrics and the import of files or their paths.
#pragma once

#include <string>
#include <vector>

#include "platform/core/window_handle.h"

class rg_DorvaneWeiZhiLei;

// A command's text without its leading "【…】" group: any group, or with customOnly only when the
// text holds "【自定义】". Otherwise the text unchanged.
std::u16string StripCommandPrefix(const std::u16string& text, int customOnly);
// The list text of a user command line: the line when it begins with "【", else "【自定义】" and
// the line.
std::u16string CommandDisplayText(const std::u16string& line);
// 修改's new item text from the current item's text and the first line of the edited text: the
// line when it begins with "【"; else the item's own "【…】" group (when it begins with one) or
// "【自定义】", followed by the line.
std::u16string ModifiedCommandText(const std::u16string& itemText, const std::u16string& line);
// The lines of a text split at every CR and LF, each trimmed of blanks, empty ones dropped.
std::vector<std::u16string> CommandLines(const std::u16string& text);

struct BoxRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const BoxRect&) const = default;
};

// Sizes the layout starts from (pixels): the client area, the prompt's estimated height, and the
// children whose sizes it keeps.
struct InputBoxSizes {
  int clientWidth = 0;
  int clientHeight = 0;
  int promptHeight = 0;
  bool listVisible = false;
  int listHeight = 0;
  int addWidth = 0, addHeight = 0;
  int modifyWidth = 0, modifyHeight = 0;
  int deleteWidth = 0, deleteHeight = 0;
  int stripWidth = 0, stripHeight = 0;
  int okWidth = 0, okHeight = 0;
  int cancelWidth = 0, cancelHeight = 0;
};
struct InputBoxPlaces {
  BoxRect prompt, list, add, modify, remove, text, strip, ok, cancel;
};
// Prompt across the top, the command row below it when shown, the text box filling the middle,
// the button strip under it and 确定 and 取消 at the right, centred on the strip.
InputBoxPlaces InputBoxComputeLayout(const InputBoxSizes& sizes);

// The character width ceil((width of "A" + width of a CJK ideograph) / 3) and the line height
// (height of the ideograph + 1) into the metrics; the far corner follows when its switch is on.
void InputBoxSetMetrics(rg_DorvaneWeiZhiLei& metrics, int widthA, int widthIdeograph,
                        int heightIdeograph);

// The text after importing paths: joined with CR LF (file titles only with alt), after the current
// text and a line break with ctrl, else in its place.
std::u16string ImportedPathsText(const std::u16string& current,
                                 const std::vector<std::u16string>& paths, bool ctrl, bool alt);
// The text after importing files' contents (encoding detected), CR LF between pieces, after the
// current text with ctrl. An unreadable file gives an empty piece.
std::u16string ImportedContentsText(const std::u16string& current,
                                    const std::vector<std::u16string>& files, bool ctrl);
// The import buttons: the open-file dialog (several files, owned by the window), then the Alt and
// Ctrl keys as they are after it. False when the dialog was cancelled.
bool RunImportDialog(bool paths, WindowHandle owner, const std::u16string& current,
                     std::u16string& text);
