// What the owner-drawn controls ask of a one-line edit box beyond its text: the selection as
// positions, replacing the selection, a frameless centred look, a spin buddy (up and down arrows
// that step a number within a range), and a filter that takes input away from the box.
// UI thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/basic_controls.h"

// Selection start and end (the caret when nothing is selected); 0 without a window.
int EditGetSelectionStart(const rg_edit_box& edit);
int EditGetSelectionEnd(const rg_edit_box& edit);
// Selects from start to end (positions in UTF-16 units) and scrolls the selection into view.
void EditSelectRange(rg_edit_box& edit, int start, int end);
// Replaces the selection (inserts at the caret when there is none).
void EditReplaceSelection(rg_edit_box& edit, const std::u16string& text);
// Without a frame, and showing its selection while it has no focus.
void EditSetFrameless(rg_edit_box& edit);
void EditSetCentred(rg_edit_box& edit, bool centred);
// Up and down arrows at the right edge that step the number in the box by 1 within low..high
// (wrapping as the system's spin buddy does not: they stop at the ends). Setting the text raises
// the box's text-changed event as any other change does.
void EditSetSpinRange(rg_edit_box& edit, int low, int high);

// Input the filter may take away: a key press (virtual key, modifier bits), a typed character, a
// right press, a wheel turn (steps, modifier bits).
enum class EditInput { KeyDown, Char, RightPress, Wheel };
// The filter runs before the edit box sees the input; true takes it away. Null removes it.
void EditSetInputFilter(rg_edit_box& edit,
                        std::function<bool(EditInput kind, int value, int modifiers)> filter);
