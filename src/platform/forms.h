// Forms: top-level windows (WinForm) with a title bar, a system menu, always-on-top, Esc closing
// and a closing query, and the picture box container that groups child components.
#pragma once

#include "platform/window.h"

class WinForm : public rg_ZuJianBuJuQi {
 public:
  WinForm();
  WinForm(const WinForm& other);
  WinForm& operator=(const WinForm& other);
  ~WinForm() override;

  // Switches read when the window is created.
  int borderStyle = 2;     // 0 none; otherwise a normal frame with a title bar
  bool systemMenu = true;  // title bar with the system menu and its buttons
  bool alwaysOnTop = false;
  bool escCloses = false;  // Esc closes through the closing path

  // The closing query (title bar, Alt+F4, the system menu, Esc, FormClose): a non-zero result
  // keeps the form open.
  EventSlot<WinForm&> closing;

 protected:
  QWidget* NewWidget(QWidget* parent) override;

 private:
  friend struct FormEvents;
};

// Creates the form's window as a top-level window without owner: a client area of the design
// size times the DPI factor, centred on the primary screen. False when it exists already or there
// is no application.
bool FormCreateWindow(WinForm& form);
// Asks the form to close through the closing path; true when it closed.
bool FormClose(WinForm& form);
// The form's own loop: dispatches the thread's waiting events and sleeps 1 ms per round until
// the form's window is gone. Other windows stay usable meanwhile.
void FormRunUntilClosed(const WinForm& form);

// The picture box: a plain container in the button face colour.
class rg_TuPianKuang : public rg_ZuJianBuJuQi {
 public:
  rg_TuPianKuang();
  ~rg_TuPianKuang() override;
};
