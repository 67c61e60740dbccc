// The code page 1252 conversions: each direction with what it cannot hold,
// a conversion after a refused sequence starts afresh, and threads convert
// side by side.
#include "commonlib/cp1252.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace HARBIX_TEST_FILE {

namespace {

struct Conversion {
  std::string in;
  std::string out;
};

const std::vector<Conversion> kFromCodePage = {
    {"", ""},
    {"plain", "plain"},
    {"\x80 caf\xE9", "\xE2\x82\xAC caf\xC3\xA9"},
    {"a\x81z", "a\xEF\xBF\xBDz"},  // a byte the code page has no character for
    {"\x81\x8D\x8F\x90\x9D", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
};

const std::vector<Conversion> kToCodePage = {
    {"", ""},
    {"\xE2\x82\xAC caf\xC3\xA9", "\x80 caf\xE9"},
    {"snow \xE2\x98\x83 man", "snow ? man"},  // no such character in the code page
    {"cut \xE2\x82", "cut ??"},               // each byte of a sequence cut short
    {"bad \xFF byte", "bad ? byte"},
};

void CheckAll() {
  for (const Conversion& c : kFromCodePage) EXPECT_EQ(Cp1252ToUtf8(c.in), c.out) << c.in;
  for (const Conversion& c : kToCodePage) EXPECT_EQ(Utf8ToCp1252(c.in), c.out) << c.in;
}

TEST(CodePage1252, BothWaysWithWhatCannotBeHeld) { CheckAll(); }

TEST(CodePage1252, AConversionAfterARefusedSequenceStartsAfresh) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Utf8ToCp1252("cut \xE2\x82"), "cut ??");
    EXPECT_EQ(Utf8ToCp1252("\xC3\xA9"), "\xE9");
    EXPECT_EQ(Cp1252ToUtf8("\x81"), "\xEF\xBF\xBD");
    EXPECT_EQ(Cp1252ToUtf8("\xE9"), "\xC3\xA9");
  }
}

TEST(CodePage1252, ThreadsConvertSideBySide) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 50; ++i) CheckAll();
    });
  for (std::thread& thread : threads) thread.join();
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
