// Hooks through which foundation code reaches the window layer that is built above it. The controls
// fill them when they start; until then (and in programs without a user interface) every hook is
// unset, which reads as "the main window has not been created".
#pragma once

#include <functional>
#include <string>

// Shows a tip in the main window's title ("等待 N 秒后，" before it when the wait text is a number
// above 0); an empty tip restores the remembered title.
using TitleTipHook = std::function<void(const std::u16string& tip, const std::u16string& waitText)>;
// Answers whether the main window has been created.
using MainWindowCreatedHook = std::function<bool()>;

// Any thread may set or call the hooks; an empty function unsets one.
void SetTitleCountdownTipHook(TitleTipHook hook);
void SetMainWindowCreatedHook(MainWindowCreatedHook hook);

// Calls the title tip hook; does nothing when it is unset.
void CallShowTitleCountdownTip(const std::u16string& tip, const std::u16string& waitText);
// False when the hook is unset.
bool MainWindowCreated();
