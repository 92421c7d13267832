// The plain window components: a label, a one-line edit box and the window of a link caption.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/window.h"

// A label: its window text drawn in its font and colours.
class rg_label7 : public WinControl {
 public:
  rg_label7();
  rg_label7(const rg_label7& other) = default;
  rg_label7& operator=(const rg_label7& other) = default;
  ~rg_label7() override;

  int32_t textColor = 0;
  int32_t backColor = -1;  // -1 = the button face
  int alignment = 0;       // 0 left, 1 centre, 2 right
  bool centreVertically = true;

 protected:
  QWidget* NewWidget(QWidget* parent) override;
  // Members set before the window existed take effect now.
  void WindowCreated() override;
};
// Applies the colour and alignment members to the window.
void LabelRefresh(rg_label7& label);

// A one-line edit box; its window text is the edited text.
class rg_edit_box : public WinControl {
 public:
  rg_edit_box();
  rg_edit_box(const rg_edit_box& other);
  rg_edit_box& operator=(const rg_edit_box& other);
  ~rg_edit_box() override;

  // Raised after the user or the program changed the text.
  EventSlot<rg_edit_box&> textChanged;
  // Raised after the caret moved or the selection changed (by the user or the program).
  EventSlot<rg_edit_box&> selectionChanged;

 protected:
  QWidget* NewWidget(QWidget* parent) override;
};
void EditSelectAll(rg_edit_box& edit);
void EditSetSelection(rg_edit_box& edit, int start, int length);
void EditSetReadOnly(rg_edit_box& edit, bool readOnly);
// Shows each character of the text as a dot; the text cannot be copied or dragged out.
void EditSetPasswordEcho(rg_edit_box& edit, bool password);

// What the window of a link caption tells its component besides the usual events: the mouse
// entered (true) or left (false), and a left press was delivered (the component's own left-down
// handler has run and the component is still there). Neither is called once the component is gone.
struct LinkLabelHooks {
  std::function<void(bool inside)> hover;
  std::function<void()> leftPressed;
};
// A centred plain-text label with the hand cursor and no focus, for a component's NewWidget.
QWidget* NewLinkLabelWidget(WinControl* owner, QWidget* parent, LinkLabelHooks hooks);
