/*
 * Checks lookup of embedded resources by number and type, first in the running program and then in
 * a separately loaded library. A CResPE is given its number and type, then takes Load and Lock in
 * that order before its bytes are read. A CResPEList needs a successful LoadModule before it can
 * enumerate, and it opens what it finds through a CResPE supplied by the caller. The text helpers
 * wrap those steps and return the bytes in a std::string.
 */
#include "commonlib/base/respe.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include "platform/winerror.h"

namespace HARBIX_TEST_FILE {

namespace {

TEST(ResPE, FindsAProgramResourceByNumberAndTypeInAnyCase) {
  CResPE res(7, "testres");
  ASSERT_TRUE(res.Load());
  EXPECT_EQ(res.GetData(), nullptr);  // not locked yet
  EXPECT_TRUE(res.Lock());
  ASSERT_NE(res.GetData(), nullptr);
  EXPECT_EQ(res.GetSize(), 5u);
  // The explicit length 5 matters: built from the literal alone, the expected string would stop at
  // the embedded NUL and hold just "ab".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(res.GetData()), res.GetSize()), std::string("ab\0cd", 5));
}

TEST(ResPE, AMissingResourceGivesFalseAndNothing) {
  CResPE res(99, "TESTRES");
  EXPECT_FALSE(res.Load());
  // The error tells the two misses apart: here the type exists but number 99 does not, while below
  // the type itself is absent.
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(res.GetSize(), 0u);
  res.Lock();
  EXPECT_EQ(res.GetData(), nullptr);
  CResPE noType(7, "NOSUCHTYPE");
  EXPECT_FALSE(noType.Load());
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  CResPE byDefault;
  EXPECT_EQ(byDefault.GetId(), -1);
  EXPECT_FALSE(byDefault.Load());
}

TEST(ResPE, LoadResourceTextCopiesEveryByte) {
  std::string text = "unchanged";
  ASSERT_TRUE(LoadResourceText(text, 7, "TESTRES"));
  EXPECT_EQ(text, std::string("ab\0cd", 5));
  // Resource 8 exists but is empty, so the call succeeds and clears the text. A missing resource
  // returns false and leaves the old text alone, so callers must test the result, not the string.
  ASSERT_TRUE(LoadResourceText(text, 8, "TESTRES"));
  EXPECT_EQ(text, "");
  text = "unchanged";
  EXPECT_FALSE(LoadResourceText(text, 9, "TESTRES"));
  EXPECT_EQ(text, "unchanged");
}

TEST(ResPE, TheConsoleToolsAreCompiledIn) {
  for (int id : {140, 141, 142, 218, 233, 145, 143, 1578}) {
    std::string text;
    ASSERT_TRUE(LoadResourceText(text, id, "RES_FILE")) << id;
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(text.rfind("#!/bin/sh\n", 0), 0u) << id;
  }
  // Keys and certificates are never resources.
  for (int id : {144, 215, 1576, 1577}) {
    std::string text;
    EXPECT_FALSE(LoadResourceText(text, id, "RES_FILE")) << id;
  }
}

TEST(ResPEList, EnumeratesALoadedLibraryInTableOrder) {
  CResPEList list;
  ASSERT_TRUE(list.LoadModule(HARBIX_TEST_RESOURCE_MODULE));
  ASSERT_TRUE(list.Enumerate());
  const auto& all = list.GetResources();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].name, "named");
  EXPECT_EQ(all[0].type, "I18N");
  EXPECT_EQ(all[0].namedType, 1);
  // Numbered entries report their number as decimal text.
  EXPECT_EQ(all[1].name, "12");
  EXPECT_EQ(all[2].extra, "");
  // The library's resources are not the program's.
  CResPE notHere(12, "I18N");
  EXPECT_FALSE(notHere.Load());
}

TEST(ResPEList, FindFirstOfTypeOpensTheNumberOfTheFirstEntry) {
  CResPEList list;
  ASSERT_TRUE(list.LoadModule(HARBIX_TEST_RESOURCE_MODULE));
  // The first I18N entry is named, so it opens number 0, which is missing.
  CResPE res;
  EXPECT_FALSE(list.FindFirstOfType(res, "i18n"));
  CResPE other;
  ASSERT_TRUE(list.FindFirstOfType(other, "other"));
  other.Lock();
  EXPECT_EQ(other.GetSize(), 5u);
  // The number comes from the table entry found, replacing the default of -1.
  EXPECT_EQ(other.GetId(), 5);
  CResPE none;
  EXPECT_FALSE(list.FindFirstOfType(none, "NOPE"));
}

TEST(ResPEList, LoadFirstResourceOfTypeAndMissingLibraries) {
  std::string text;
  ASSERT_TRUE(LoadFirstResourceOfType(HARBIX_TEST_RESOURCE_MODULE, text, "OTHER"));
  EXPECT_EQ(text, std::string("ab\0cd", 5));
  EXPECT_FALSE(LoadFirstResourceOfType("/nonexistent/lib.so", text, "OTHER"));
  CResPEList empty;
  // Without a loaded module there is no table to walk, so Enumerate fails.
  EXPECT_FALSE(empty.Enumerate());
  EXPECT_FALSE(empty.LoadModule("/nonexistent/lib.so"));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
