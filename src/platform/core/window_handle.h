// Window handles: the 32-bit numbers by which the system names its windows.
#pragma once

#include <cstdint>

using WindowHandle = uint32_t;

// Screen or client rectangle with exclusive right and bottom edges, as the system keeps them.
struct WinRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};
