#include "commonlib/texthelpers.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace HARBIX_TEST_FILE {

namespace {

SYSTEMTIME March7() {
  SYSTEMTIME st;
  st.wYear = 2024;
  st.wMonth = 3;
  st.wDay = 7;
  st.wHour = 13;
  st.wMinute = 5;
  st.wSecond = 9;
  st.wMilliseconds = 42;
  return st;
}

TEST(TextHelpers, StampForms) {
  const SYSTEMTIME t = March7();
  EXPECT_EQ(FormatDateStamp(t, FALSE), "20240307");
  EXPECT_EQ(FormatDateStamp(t, TRUE), "2024-03-07");
  EXPECT_EQ(FormatDateTimeStamp(t, FALSE, FALSE), "20240307130509");
  EXPECT_EQ(FormatDateTimeStamp(t, TRUE, FALSE), "2024-03-07_13-05-09");
  EXPECT_EQ(FormatDateTimeStamp(t, FALSE, TRUE), "20240307130509042");
  EXPECT_EQ(FormatDateTimeStamp(t, TRUE, TRUE), "2024-03-07_13-05-09.042");
  EXPECT_EQ(GetTimeStamp(&t, FALSE), "2024/03/07 13:05:09");
  EXPECT_EQ(GetTimeStamp(&t, TRUE), "2024/03/07 13:05:09.042");
}

TEST(TextHelpers, StampsOfNowHaveTheirShape) {
  EXPECT_TRUE(std::regex_match(GetDateStamp(TRUE), std::regex(R"(\d{4}-\d\d-\d\d)")));
  EXPECT_TRUE(std::regex_match(GetDateTimeStamp(TRUE, TRUE), std::regex(R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.\d{3})")));
  EXPECT_TRUE(std::regex_match(GetTimeStamp(nullptr, TRUE), std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3})")));
}

TEST(TextHelpers, FormatInt) {
  EXPECT_EQ(FormatInt(0), "0");
  EXPECT_EQ(FormatInt(-42), "-42");
  EXPECT_EQ(FormatInt(2147483647), "2147483647");
}

TEST(TextHelpers, FindSubString) {
  const char* text = "Hello World, hello";
  const struct {
    const char* pattern;
    BOOL ignoreCase;
    int at;  // -1: not found
  } cases[] = {
      {"hello", FALSE, 13}, {"hello", TRUE, 0}, {"WORLD", TRUE, 6},   {"WORLD", FALSE, -1},
      {"", FALSE, 0},       {"lo", FALSE, 3},   {"hellox", TRUE, -1}, {"Hello World, hello and more", TRUE, -1},
  };
  for (const auto& c : cases) {
    const char* found = FindSubString(text, c.pattern, c.ignoreCase);
    EXPECT_EQ(found == nullptr ? -1 : static_cast<int>(found - text), c.at) << c.pattern;
  }
  EXPECT_EQ(FindSubStringCase(text, "World"), text + 6);
  EXPECT_EQ(FindSubStringNoCase(text, "wORLD"), text + 6);
  EXPECT_EQ(FindSubStringNoCase("", "a"), nullptr);
  // Bytes outside ASCII match only themselves.
  const char* utf8 = "caf\xC3\xA9 CAF\xC3\x89";
  EXPECT_EQ(FindSubStringNoCase(utf8, "CAF\xC3\xA9"), utf8);
}

TEST(TextHelpers, ReplaceSubString) {
  const struct {
    const char* text;
    const char* search;
    const char* replacement;
    BOOL ignoreCase;
    const char* result;
    int count;
  } cases[] = {
      {"a-b-c", "-", "+", FALSE, "a+b+c", 2},
      {"a-b-c", "-", "", FALSE, "abc", 2},
      {"Ab ab AB", "ab", "x", TRUE, "x x x", 3},
      {"Ab ab AB", "ab", "x", FALSE, "Ab x AB", 1},
      {"aaa", "aa", "b", FALSE, "ba", 1},
      {"ab", "abc", "x", FALSE, "ab", 0},
      {"", "a", "x", FALSE, "", 0},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(ReplaceSubString(text, c.search, c.replacement, c.ignoreCase), c.count) << c.text;
    EXPECT_EQ(text, c.result) << c.text;
  }
}

TEST(TextHelpers, ReplaceSubStringKeepsAtMost499Characters) {
  std::string text(300, 'x');
  EXPECT_EQ(ReplaceSubString(text, "x", "yy", FALSE), 300);
  EXPECT_EQ(text, std::string(499, 'y'));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
