// The rich edit box, used as a plain multi-line text box (QTextEdit). Its text reads with CR LF
// line ends, as the system's edit boxes give it; CR, LF and CR LF all start a new line when set.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

// The rich edit box.
class rg_ChaoJiBianJiKuang : public WinControl {
 public:
  rg_ChaoJiBianJiKuang();
  rg_ChaoJiBianJiKuang(const rg_ChaoJiBianJiKuang& other);
  rg_ChaoJiBianJiKuang& operator=(const rg_ChaoJiBianJiKuang& other);
  ~rg_ChaoJiBianJiKuang() override;

  // Raised after the user or the program changed the text.
  EventSlot<rg_ChaoJiBianJiKuang&> textChanged;

  // Settings read when the window is created (the setters below also apply them later).
  bool plainText = true;   // pasted and dropped text arrives without formatting
  bool wordWrap = true;    // lines wrap at the box's width
  bool scrollBars = true;  // false: none, the box only shows what fits
  // 0 none, 1 the default sunken border, 2 a thin static edge.
  int border = 1;

 protected:
  QWidget* NewWidget(QWidget* parent) override;
  void WindowCreated() override;

 private:
  friend void RichEditSetReadOnly(rg_ChaoJiBianJiKuang&, bool);
  friend bool RichEditIsReadOnly(const rg_ChaoJiBianJiKuang&);
  friend void RichEditSetColors(rg_ChaoJiBianJiKuang&, int32_t, int32_t);
  friend void RichEditSetSelection(rg_ChaoJiBianJiKuang&, int, int);
  friend void RichEditGetSelection(const rg_ChaoJiBianJiKuang&, int&, int&);
  void ApplySettings();
  bool readOnly_ = false;
  int32_t textColor_ = 0;
  int32_t backColor_ = 0xFFFFFF;
  int selStart_ = 0, selEnd_ = 0;  // kept while there is no window
};

// The text with CR LF line ends; WinControlSetText replaces it (undo history cleared).
std::u16string RichEditGetText(const rg_ChaoJiBianJiKuang& box);
void RichEditSetReadOnly(rg_ChaoJiBianJiKuang& box, bool readOnly);
bool RichEditIsReadOnly(const rg_ChaoJiBianJiKuang& box);
// COLORREF text and background colours; -1 is the button face.
void RichEditSetColors(rg_ChaoJiBianJiKuang& box, int32_t textColor, int32_t backColor);
// Selection from start to end in characters; end -1 is the end of the text.
void RichEditSetSelection(rg_ChaoJiBianJiKuang& box, int start, int end);
void RichEditGetSelection(const rg_ChaoJiBianJiKuang& box, int& start, int& end);
// Replaces the selection with the text as one undoable step.
void RichEditReplaceSelection(rg_ChaoJiBianJiKuang& box, const std::u16string& text);
// The editing commands of the box's messages; without a window they give 0 and do nothing.
int RichEditCanUndo(const rg_ChaoJiBianJiKuang& box);
int RichEditCanPaste(const rg_ChaoJiBianJiKuang& box);
void RichEditUndo(rg_ChaoJiBianJiKuang& box);
void RichEditCut(rg_ChaoJiBianJiKuang& box);
void RichEditCopy(rg_ChaoJiBianJiKuang& box);
void RichEditPaste(rg_ChaoJiBianJiKuang& box);
void RichEditClear(rg_ChaoJiBianJiKuang& box);
