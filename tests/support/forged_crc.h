// Bytes made to have a chosen CRC-32, as anyone can make them: four bytes appended to any buffer
// force its CRC-32 (reflected polynomial 0xEDB88320, start 0xFFFFFFFF, final complement).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "platform/core/text.h"
#include "runs/run_frame.h"
#include "support/recorded_reports.h"

inline uint32_t Crc32Of(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The automatic name of bytes: their CRC-32 in upper-case hexadecimal, then the extension.
inline std::string Crc32Name(const std::string& bytes, const std::string& extension) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(Crc32Of(bytes)));
  return text + ("." + extension);
}

// bytes followed by the four bytes that give the whole the CRC-32 crc.
inline std::string WithCrc32(std::string bytes, uint32_t crc) {
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t entry = i;
    for (int k = 0; k < 8; ++k) entry = (entry >> 1) ^ (0xEDB88320u & (0u - (entry & 1u)));
    table[i] = entry;
  }
  // Four data bytes X taken in from the register R give what four zero bytes give from R ^ X, and
  // a zero byte's step can be undone: its table entry is the one whose top byte the result has.
  uint32_t want = ~crc;
  for (int step = 0; step < 4; ++step) {
    uint32_t i = 0;
    while ((table[i] >> 24) != (want >> 24)) ++i;
    want = ((want ^ table[i]) << 8) | i;
  }
  const uint32_t tail = want ^ ~Crc32Of(bytes);
  for (int k = 0; k < 4; ++k) bytes += static_cast<char>((tail >> (8 * k)) & 0xFF);
  return bytes;
}

// The rows of a run over pictures that share one CRC-32: a repeated picture fails as "图片重复！",
// every other row is saved under a name of its own that holds its address's bytes (bodies by the
// address without its first hostSize characters; readSaved gives a saved name's bytes). The names
// saved come back.
inline std::set<std::u16string> ExpectEachPictureUnderItsOwnName(
    RecordedReports& reports, const std::function<std::string(const std::string&)>& readSaved,
    const std::map<std::string, std::string>& bodies, size_t hostSize) {
  std::set<std::u16string> saved;
  for (const auto& row : reports.Rows()) {
    SCOPED_TRACE(TextToUtf8(row.address + u" " + row.status));
    if (row.state == kRowFailed) {
      EXPECT_EQ(row.status, u"图片重复！");
      continue;
    }
    EXPECT_EQ(row.state, kRowDone);
    EXPECT_TRUE(saved.insert(row.status).second);
    EXPECT_EQ(readSaved(TextToUtf8(row.status)),
              bodies.at(TextToUtf8(row.address).substr(hostSize)));
  }
  return saved;
}
