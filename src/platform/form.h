// Forms: top-level windows built like containers (create children, created, size changed), with
// the switches the system's popup forms use (border, system menu, always on top, Esc closes) and
// the events they rely on (closing query, deactivated, destroyed). A form created without a parent
// is a top-level window without owner: no other window is disabled while it is open.
#pragma once

#include "platform/window.h"

class WinForm : public rg_ZuJianBuJuQi {
 public:
  WinForm();
  WinForm(const WinForm& other);
  WinForm& operator=(const WinForm& other);
  ~WinForm() override;

  // Raised when the user asks to close (the window's close button, Esc when escCloses is set);
  // a result other than 0 keeps the form open.
  EventSlot<WinForm&> closing;
  // The form stopped being the active window (another window, or another program, was activated).
  EventSlot<WinForm&> deactivated;
  // Just before the window goes (FormDestroy, or an accepted close); the window still exists.
  EventSlot<WinForm&> destroyed;

  // Settings; before creation they are stored, afterwards FormUpdateTitleStyle applies them.
  int borderStyle = 2;     // 0 none; otherwise a normal frame with a title bar
  bool systemMenu = true;  // title bar buttons
  bool alwaysOnTop = false;
  bool escCloses = false;

 protected:
  QWidget* NewWidget(QWidget* parent) override;
};

void WinFormSetBorderStyle(WinForm& form, int style);
// Applies borderStyle, systemMenu and alwaysOnTop to the window (UI thread).
void FormUpdateTitleStyle(WinForm& form);
// Raises destroyed, then destroys the window; a form closing itself from inside one of its own
// handlers is deleted once that handler has returned. UI thread.
void FormDestroy(WinForm& form);
// Makes the form the active window (UI thread).
void FormActivate(WinForm& form);

// The form's own loop: dispatches the UI thread's messages, sleeping sleepMs between rounds,
// until the form's window is gone. Every other window stays live meanwhile.
void FormRunOwnLoop(WinForm& form, int sleepMs = 10);

// The primary screen's size in pixels (SM_CXSCREEN, SM_CYSCREEN); 0 x 0 without a screen.
struct ScreenSize {
  int width = 0;
  int height = 0;
};
ScreenSize PrimaryScreenSize();

class rg_label7;
// A hand cursor over the component (links and paste labels). UI thread, after creation.
void WindowSetHandCursor(WinControl& control);
// A one-pixel frame around the label. UI thread, after creation.
void LabelSetThinBorder(rg_label7& label);
