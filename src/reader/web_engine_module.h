// Opens the browser engine module (the program's folder + kWebEngineModuleName) on the first
// browser asked for. Only the reader role asks, so the tool never maps the engine's libraries.
#pragma once

#include <memory>
#include <string>

#include "reader/reader_browser.h"

constexpr char16_t kWebEngineModuleName[] = u"picture_collector_web_engine.so";

// Why the module could not be opened, naming the file or the package to install; empty after a
// success or before the first attempt.
std::u16string WebEngineModuleError();

// The folder the module is opened from ("/" at its end): the program's own.
std::u16string WebEngineModuleFolder();
// Tests point the folder elsewhere (empty: the program's own again).
void SetWebEngineModuleFolderForTest(const std::u16string& folder);
// Empty when the module's file is in its folder; otherwise which file is missing and where it was
// looked for (a copied or partly installed program). The file is only looked at, never opened.
std::u16string WebEngineModuleMissingText();
