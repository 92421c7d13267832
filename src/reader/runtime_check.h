// Whether the browser engine of the reader can start. The engine is a package dependency here:
// nothing is downloaded or run; a missing engine is named with the package to install.
#pragma once

#include <functional>
#include <string>

// 1: the engine is available (now or at an earlier call), or the user declined the offer;
// 0: it is missing and the user chose OK (the package's page was opened).
int EnsureEdgeRuntime();

// Tests replace the probe (true when the engine can start) and the question (true for OK).
void SetRuntimeCheckHooks(std::function<bool()> engineAvailable,
                          std::function<bool(const std::u16string& text)> ask);
void ResetRuntimeCheck();

// The package that brings the engine.
constexpr char16_t kBrowserEnginePackage[] = u"libqt6webenginecore6";
