/*
 * Checks the log box text helpers as plain functions on literal input, without a window: line
 * ends, the length cut, the handle and time texts, and the filter for typed characters.
 */
#include "console/ui/rules/logboxtext.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace HARBIX_TEST_FILE {

namespace {

TEST(LogBoxText, AdditionPutsACarriageReturnBeforeEveryLineFeed) {
  // An existing carriage return is not recognised, so "a\r\nb" gains a second one; with convert
  // off the text stays as it is.
  struct Case {
    const char* text;
    bool convert;
    const char* expected;
  } cases[] = {
      {"a\nb", true, "a\r\nb"}, {"a\r\nb", true, "a\r\r\nb"}, {"\n\n", true, "\r\n\r\n"}, {"a\nb", false, "a\nb"},
      {"", true, ""},           {"no end", true, "no end"},
  };
  for (const auto& c : cases) EXPECT_EQ(LogBoxAddition(c.text, c.convert), c.expected) << c.text;
}

TEST(LogBoxText, FormattedTextsAreCutAt1999Bytes) {
  // 5000 bytes shrink to 1999, while exactly 1999 stay whole.
  EXPECT_EQ(LogBoxCutFormatted(std::string(5000, 'x')), std::string(1999, 'x'));
  EXPECT_EQ(LogBoxCutFormatted(std::string(1999, 'y')), std::string(1999, 'y'));
  EXPECT_EQ(LogBoxCutFormatted("short"), "short");
}

TEST(LogBoxText, HandleTextAndTimeStamp) {
  EXPECT_EQ(LogBoxHandleText(0x1A2B), "LogBoxHandle:00001A2B");
  // Only the low 32 bits are printed, as eight hex digits.
  EXPECT_EQ(LogBoxHandleText(0x7F00DEADBEEFull), "LogBoxHandle:DEADBEEF");
  EXPECT_TRUE(std::regex_match(LogBoxTimeStamp(), std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)")))
      << LogBoxTimeStamp();
}

TEST(LogBoxText, OnlyKeysWithoutACharacterGoThrough) {
  EXPECT_TRUE(LogBoxLetsCharThrough(0));
  for (int typed : {int{'a'}, int{' '}, 8, 9, 13, 27, 3, 127, 0xE9})
    EXPECT_FALSE(LogBoxLetsCharThrough(typed)) << typed;
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
