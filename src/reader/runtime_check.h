// Whether the browser engine of the reader can start. The engine is a package dependency here:
// nothing is downloaded or run; a missing engine is named with the package to install, a missing
// engine module (reader/web_engine_module.h) with its file and the folder it was looked for in.
#pragma once

#include <functional>
#include <string>

// 1: the engine and its module are available (now or at an earlier call), or the user declined
// the offer; 0: one is missing and the user chose OK (the program ends for the install).
int EnsureEdgeRuntime();

// Tests replace the probe (true when the engine's package is installed) and the question (true
// for OK); the module is looked for in WebEngineModuleFolder().
void SetRuntimeCheckHooks(std::function<bool()> engineAvailable,
                          std::function<bool(const std::u16string& text)> ask);
void ResetRuntimeCheck();

// The package that brings the engine.
constexpr char16_t kBrowserEnginePackage[] = u"libqt6webenginecore6";
