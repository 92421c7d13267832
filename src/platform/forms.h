// What the input forms add to the platform's forms: creation at the design size centred on the
// screen, closing through the closing path, Esc closing from any child, and the picture box
// container that groups child components.
#pragma once

#include "platform/form.h"

// Creates the form's window as a top-level window without owner: a client area of the design
// size times the DPI factor, centred on the primary screen. False when it exists already or there
// is no application.
bool FormCreateWindow(WinForm& form);
// Asks the form to close through the closing path (its closing query); true when it closed.
bool FormClose(WinForm& form);
// Esc pressed anywhere inside the form's window closes it through the closing path, also while a
// child that takes keys has the focus. Call after creation; it ends with the window.
void FormCloseOnEscape(WinForm& form);

// The picture box: a plain container in the button face colour.
class rg_TuPianKuang : public rg_ZuJianBuJuQi {
 public:
  rg_TuPianKuang();
  ~rg_TuPianKuang() override;
};
