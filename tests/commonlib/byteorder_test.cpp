/*
 * Checks big-endian loads and stores of 32 and 64 bits against tables that pair each value with
 * its bytes, most significant first. Each value is stored at an offset of one, compared byte by
 * byte, then loaded both from the table and from the buffer.
 */
#include "commonlib/base/byteorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace HARBIX_TEST_FILE {

TEST(ByteOrder, Be32LoadsAndStores) {
  struct Case {
    std::uint32_t value;
    std::uint8_t bytes[4];
  };
  // Values with four different bytes show a wrong order; zero and all ones read the same in either
  // order.
  const Case cases[] = {
      {0x00000000u, {0x00, 0x00, 0x00, 0x00}}, {0x00000001u, {0x00, 0x00, 0x00, 0x01}},
      {0x01020304u, {0x01, 0x02, 0x03, 0x04}}, {0x80000000u, {0x80, 0x00, 0x00, 0x00}},
      {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF}}, {0xDEADBEEFu, {0xDE, 0xAD, 0xBE, 0xEF}},
  };
  for (const Case& c : cases) {
    // One byte in front, so that the value stands at an odd address.
    std::uint8_t buffer[5] = {0xAA, 0, 0, 0, 0};
    StoreBe32(buffer + 1, c.value);
    EXPECT_EQ(std::memcmp(buffer + 1, c.bytes, 4), 0) << std::hex << c.value;
    // The byte in front must survive, so a store may not reach below its address.
    EXPECT_EQ(buffer[0], 0xAA);
    EXPECT_EQ(LoadBe32(c.bytes), c.value) << std::hex << c.value;
    EXPECT_EQ(LoadBe32(buffer + 1), c.value);
  }
}

TEST(ByteOrder, Be64LoadsAndStores) {
  struct Case {
    std::uint64_t value;
    std::uint8_t bytes[8];
  };
  // The half-filled values show whether the two 32-bit halves are swapped or a sign bit spreads
  // into the upper half.
  const Case cases[] = {
      {0x0000000000000000ull, {0, 0, 0, 0, 0, 0, 0, 0}},
      {0x0000000000000001ull, {0, 0, 0, 0, 0, 0, 0, 1}},
      {0x0102030405060708ull, {1, 2, 3, 4, 5, 6, 7, 8}},
      {0x8000000000000000ull, {0x80, 0, 0, 0, 0, 0, 0, 0}},
      {0x00000000FFFFFFFFull, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0xFFFFFFFF00000000ull, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
      {0xFFFFFFFFFFFFFFFFull, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    std::uint8_t buffer[9] = {0x55, 0, 0, 0, 0, 0, 0, 0, 0};
    StoreBe64(buffer + 1, c.value);
    EXPECT_EQ(std::memcmp(buffer + 1, c.bytes, 8), 0) << std::hex << c.value;
    EXPECT_EQ(buffer[0], 0x55);
    EXPECT_EQ(LoadBe64(c.bytes), c.value) << std::hex << c.value;
    EXPECT_EQ(LoadBe64(buffer + 1), c.value);
  }
}

}  // namespace HARBIX_TEST_FILE
