// Bytes made to have a chosen CRC-32, as anyone can make them: four bytes appended to any buffer
// force its CRC-32 (reflected polynomial 0xEDB88320, start 0xFFFFFFFF, final complement).
#pragma once

#include <cstdint>
#include <string>

inline uint32_t Crc32Of(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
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
