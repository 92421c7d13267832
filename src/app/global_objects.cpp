/*
 * Records the one live CoreGlobals so that free functions can reach it, and makes its
 * configuration object the global control configuration for exactly its lifetime.
 */
#include "app/global_objects.h"

#include "controls/ui_helpers.h"

namespace {
CoreGlobals* coreGlobals = nullptr;
}  // namespace

CoreGlobals::CoreGlobals() {
  coreGlobals = this;
  SetGlobalControlConfig(&config);
}

CoreGlobals::~CoreGlobals() {
  SetGlobalControlConfig(nullptr);
  coreGlobals = nullptr;
}

GuiGlobals::GuiGlobals() { InstallUiHooks(); }
GuiGlobals::~GuiGlobals() = default;

CoreGlobals* TheCoreGlobals() { return coreGlobals; }

std::u16string UsageNotesText() { return coreGlobals ? coreGlobals->usageNotes : std::u16string(); }
