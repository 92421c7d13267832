// Opens the browser engine module (the program's folder + kWebEngineModuleName) on the first
// browser asked for. Only the reader role asks, so the tool never maps the engine's libraries.
#pragma once

#include <memory>
#include <string>

#include "reader/reader_browser.h"

constexpr char16_t kWebEngineModuleName[] = u"picture_collector_web_engine.so";

// Why the module could not be opened, naming the package to install; empty after a success or
// before the first attempt.
std::u16string WebEngineModuleError();
