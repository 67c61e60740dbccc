#include "commonlib/base/cstringex.h"

#include <gtest/gtest.h>

namespace HARBIX_TEST_FILE {

TEST(CStringEx, FindAndSubstringsClamp) {
  EXPECT_EQ(cstr::Find("abcabc", "c", 3), 5);
  EXPECT_EQ(cstr::Find("abc", "x"), -1);
  EXPECT_EQ(cstr::Find("abc", 'a', 10), -1);
  EXPECT_EQ(cstr::ReverseFind("a/b/c", '/'), 3);
  EXPECT_EQ(cstr::Mid("abc", 5), "");
  EXPECT_EQ(cstr::Mid("abcdef", 2, 100), "cdef");
  EXPECT_EQ(cstr::Mid("abcdef", -1, 3), "ab");
  EXPECT_EQ(cstr::Left("abc", 10), "abc");
  EXPECT_EQ(cstr::Right("abc", 2), "bc");
  EXPECT_EQ(cstr::Right("abc", -2), "");
}

TEST(CStringEx, CaseAndTrim) {
  EXPECT_EQ(cstr::CompareNoCase("ABC", "abd"), -1);
  EXPECT_TRUE(cstr::EqualsNoCase("HarbixClient", "harbixclient"));
  EXPECT_TRUE(cstr::StartsWithNoCase("{crypted_VALUE}00", "{CRYPTED_VALUE}"));
  EXPECT_EQ(cstr::Trim(" \t x y \r\n"), "x y");
  EXPECT_EQ(cstr::TrimRight("a;;", ";"), "a");
  std::string s = "a.b.c";
  EXPECT_EQ(cstr::Replace(s, ".", "::"), 2);
  EXPECT_EQ(s, "a::b::c");
}

}  // namespace HARBIX_TEST_FILE
