// The code editor box: a Scintilla editor (QScintilla) that takes the editor's own messages. Its
// text is UTF-8 on the editor's side and a UTF-16 text on ours; lines end in CR LF by default, as
// the system's texts do.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

// The Scintilla message and value numbers the system sends.
enum : unsigned {
  SCI_CLEARCMDKEY = 2071,
  SCI_SETMARGINTYPEN = 2240,
  SCI_SETMARGINWIDTHN = 2242,
  SCI_GETMARGINWIDTHN = 2243,
  SCI_SETMARGINMASKN = 2244,
  SCI_SETMARGINBACKN = 2250,
  SCI_STYLESETFORE = 2051,
  SCI_STYLESETBACK = 2052,
  SCI_STYLESETSIZE = 2055,
  SCI_STYLESETFONT = 2056,
  SCI_SETCARETLINEVISIBLE = 2096,
  SCI_SETCARETLINEBACK = 2098,
  SCI_SETCARETLINEVISIBLEALWAYS = 2655,
  SCI_SETSELFORE = 2067,
  SCI_SETSELBACK = 2068,
  SCI_SETSCROLLWIDTHTRACKING = 2516,
  SCI_GETLINECOUNT = 2154,
  SCI_GETSELECTIONEMPTY = 2650,
  SCI_GETREADONLY = 2140,
  SCI_SETREADONLY = 2171,
  SCI_GETEOLMODE = 2030,
  SCI_SETEOLMODE = 2031,
  SCI_UNDO = 2176,
  SCI_CANUNDO = 2174,
  SCI_EMPTYUNDOBUFFER = 2175,
  SCI_CUT = 2177,
  SCI_COPY = 2178,
  SCI_PASTE = 2179,
  SCI_CLEAR = 2180,
  SCI_SELECTALL = 2013,
  SCI_SETSEL = 2160,
  SCI_GOTOPOS = 2025,
  SCI_GETLENGTH = 2006,
  SCI_GETCURRENTPOS = 2008,
  SCI_SCROLLCARET = 2169,
  SCI_LINESCROLL = 2168,
};
enum : int {
  SC_MARGIN_NUMBER = 1,
  STYLE_DEFAULT = 32,
  STYLE_LINENUMBER = 33,
  SC_EOL_CRLF = 0,
  SC_EOL_CR = 1,
  SC_EOL_LF = 2,
  // Flags of the update notification.
  SC_UPDATE_CONTENT = 1,
  SC_UPDATE_SELECTION = 2,
  SC_UPDATE_V_SCROLL = 4,
  SC_UPDATE_H_SCROLL = 8,
};

// The code editor box.
class rg_HuoHuaDaiMaBianJiKuang : public WinControl {
 public:
  rg_HuoHuaDaiMaBianJiKuang();
  // A copy takes the settings and the text, no window.
  rg_HuoHuaDaiMaBianJiKuang(const rg_HuoHuaDaiMaBianJiKuang& other);
  rg_HuoHuaDaiMaBianJiKuang& operator=(const rg_HuoHuaDaiMaBianJiKuang& other);
  ~rg_HuoHuaDaiMaBianJiKuang() override;

  // The editor's update notification with its flags (SC_UPDATE_...).
  EventSlot<rg_HuoHuaDaiMaBianJiKuang&, int> updateUi;
  // The component's rightDown: a non-zero result keeps the press from the editor.

  // Thin border instead of the default one.
  bool staticEdge = false;

 protected:
  QWidget* NewWidget(QWidget* parent) override;
  void WindowCreated() override;

 private:
  friend std::u16string CodeEditorGetText(const rg_HuoHuaDaiMaBianJiKuang&);
  friend void CodeEditorSetText(rg_HuoHuaDaiMaBianJiKuang&, const std::u16string&);
  std::u16string pendingText_;  // the text until the window exists
};

// Sends an editor message; 0 while the box has no window (UI thread).
intptr_t CodeEditorSend(rg_HuoHuaDaiMaBianJiKuang& box, unsigned message, uintptr_t wParam = 0,
                        intptr_t lParam = 0);
// The same with a text argument (UTF-8 on the editor's side), as for fonts.
intptr_t CodeEditorSendText(rg_HuoHuaDaiMaBianJiKuang& box, unsigned message, uintptr_t wParam,
                            const std::u16string& text);
std::u16string CodeEditorGetText(const rg_HuoHuaDaiMaBianJiKuang& box);
// Replaces the whole text, undoably; a read-only editor keeps its text.
void CodeEditorSetText(rg_HuoHuaDaiMaBianJiKuang& box, const std::u16string& text);
