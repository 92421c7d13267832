// The program's global objects, built in one explicit order and destroyed in the reverse order.
// The plain ones are built before the application object and outlive it; the ones with windows
// are built after it and go before it, since a window cannot outlive the application object.
// Tables and caches that their own modules build on first use are not repeated here.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "controls/control_state.h"
#include "foundation/clocks.h"
#include "platform/core/text.h"

struct CoreGlobals {
  CoreGlobals();
  ~CoreGlobals();
  CoreGlobals(const CoreGlobals&) = delete;
  CoreGlobals& operator=(const CoreGlobals&) = delete;

  // In the order they are built.
  std::array<std::u16string, 2> productNames;  // set by the start method; nothing reads them
  rg_DorvaneShiJianCeLiangLei programRunTime;  // started when built
  rg_DorvaneMFCZuJianPeiZhiLei config;         // the configuration object, empty until loaded
  std::u16string usageNotes;                   // filled by the start method of the tool role
  std::array<std::u16string, 5> brandTexts;    // empty: the banner keeps its built-in texts
  std::array<ByteBuffer, 2> brandPictures;     // empty: the banner shows its own pictures
};

// Globals that hold windows.
struct GuiGlobals {
  GuiGlobals();
  ~GuiGlobals();
  GuiGlobals(const GuiGlobals&) = delete;
  GuiGlobals& operator=(const GuiGlobals&) = delete;
};

// The globals in use; null outside their lifetime.
CoreGlobals* TheCoreGlobals();
// The usage notes (empty until the start method of the tool role sets them).
std::u16string UsageNotesText();
