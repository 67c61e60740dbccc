// Big-endian (network order) loads and stores of 32- and 64-bit values at
// any byte address.
#pragma once

#include <cstdint>

inline std::uint32_t LoadBe32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

inline std::uint64_t LoadBe64(const std::uint8_t* p) { return std::uint64_t(LoadBe32(p)) << 32 | LoadBe32(p + 4); }

inline void StoreBe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 24);
  p[1] = std::uint8_t(v >> 16);
  p[2] = std::uint8_t(v >> 8);
  p[3] = std::uint8_t(v);
}

inline void StoreBe64(std::uint8_t* p, std::uint64_t v) {
  StoreBe32(p, std::uint32_t(v >> 32));
  StoreBe32(p + 4, std::uint32_t(v));
}
