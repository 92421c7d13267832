// The name fit as it was before it took one pass: each dropped character is erased from the name
// and its marks where it stands, so a long name costs the square of its length. The tests check
// the one-pass fit against it, and the benchmark times the two side by side.
#pragma once

#include <string>
#include <vector>

#include "foundation/file_helpers.h"

inline void FitOutsideUnitsByErasing(std::u16string& name, std::vector<bool>& outside,
                                     size_t maxBytes) {
  size_t bytes = 0;
  for (size_t i = 0; i < name.size();) {
    int units = 0;
    bytes += static_cast<size_t>(Utf8Bytes(name, i, units));
    i += static_cast<size_t>(units);
  }
  for (size_t end = name.size(); end > 0 && bytes > maxBytes;) {
    size_t start = end - 1;
    if (start > 0 && name[start] >= 0xDC00 && name[start] <= 0xDFFF && name[start - 1] >= 0xD800 &&
        name[start - 1] <= 0xDBFF)
      --start;
    if (outside[start]) {
      int units = 0;
      bytes -= static_cast<size_t>(Utf8Bytes(name, start, units));
      name.erase(start, static_cast<size_t>(units));
      outside.erase(outside.begin() + start, outside.begin() + start + units);
    }
    end = start;
  }
}
