#include "commonlib/base/strformat.h"

#include <gtest/gtest.h>

#include <string>

namespace HARBIX_TEST_FILE {

TEST(StrFormat, FormatsLongTexts) {
  std::string big(5000, 'x');
  EXPECT_EQ(StrFormat("%s-%d", big.c_str(), 7), big + "-7");
  EXPECT_EQ(StrFormat("%08lX", 0xFFFFFFFFUL), "FFFFFFFF");
}

TEST(StrFormat, BoundedCutsAtBufferSize) {
  EXPECT_EQ(StrFormatBounded(5, "%s", "abcdefgh"), "abcd");
  EXPECT_EQ(StrFormatBounded(1, "%s", "abc"), "");
  EXPECT_EQ(StrFormatBounded(100, "%d", 42), "42");
}

}  // namespace HARBIX_TEST_FILE
