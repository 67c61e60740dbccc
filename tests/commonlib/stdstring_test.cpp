/*
 * Pins down the results of the narrow and UTF-16 string helpers: comparison, UTF-8 repair, width
 * conversion, searching, formatting, trimming, replacing and splitting. The narrow forms carry
 * most of the edge cases, and the wide forms get a few matching checks. The tests share no state,
 * so each can be read and changed alone.
 */
#include "commonlib/base/stdstring.h"

#include <gtest/gtest.h>

namespace HARBIX_TEST_FILE {

namespace {

TEST(StdString, CompareFollowsTheFirstDifferenceAndTheShorterString) {
  // When one string is a prefix of the other, the result is 1 or -1 by length alone. Otherwise it
  // is the difference of the first unequal characters, so "abc" against "abd" gives 'c' - 'd',
  // which is -1.
  EXPECT_EQ(StdStringCompare("abc", "ab", FALSE), 1);
  EXPECT_EQ(StdStringCompare("ab", "abc", FALSE), -1);
  EXPECT_EQ(StdStringCompare("abc", "abd", FALSE), 'c' - 'd');
  EXPECT_EQ(StdStringCompare("ABC", "abc", TRUE), 0);
  EXPECT_LT(StdStringCompare("ABC", "abc", FALSE), 0);
  EXPECT_EQ(StdStringCompareNoCase("Hello", "hELLO"), 0);
  EXPECT_TRUE(StdStringEqualsNoCase("Hello", "hELLO"));
  EXPECT_FALSE(StdStringEquals("Hello", "hELLO", FALSE));
  EXPECT_EQ(StdWStringCompare(u"abc", u"ab", FALSE), 1);
  EXPECT_TRUE(StdWStringEqualsNoCase(u"ABC", u"abc"));
}

TEST(StdString, InvalidUtf8BytesBecomeReplacementCharacters) {
  // U+FFFD, the replacement character, encoded in UTF-8.
  const std::string r = "\xEF\xBF\xBD";
  // Each rejected byte gets its own replacement, not each broken sequence: the cut-off E2 82
  // yields two, the surrogate ED A0 80 three, and F4 90 80 80, which lies beyond U+10FFFF, four.
  // The literal after \xFF is split because a following "b" would be read as another hex digit.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"cut \xE2\x82", "cut " + r + r},
      {"\xC0\xAF over-long", r + r + " over-long"},
      {"\xED\xA0\x80 surrogate", r + r + r + " surrogate"},
      {"\xF4\x90\x80\x80", r + r + r + r},
      {std::string("nul\0kept", 9), std::string("nul\0kept", 9)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToValidUtf8(c.in), c.out) << c.in;
    // Text counts as valid exactly when repair leaves it unchanged, and repaired text must itself
    // pass the check.
    EXPECT_EQ(IsValidUtf8(c.in), c.in == c.out) << c.in;
    EXPECT_TRUE(IsValidUtf8(ToValidUtf8(c.in)));
  }
}

TEST(StdString, WidthConversionsKeepAsciiAndSignExtendHighBytes) {
  EXPECT_EQ(StdStringToWString("Az9"), u"Az9");
  // Bytes are widened as signed values, not decoded: 0x80 is -128 and becomes 0xFF80.
  std::u16string w = StdStringToWString("\x80\xff");
  EXPECT_EQ(w[0], 0xFF80);
  EXPECT_EQ(w[1], 0xFFFF);
  // Narrowing keeps just the low byte, so U+0141 turns into 0x41, 'A'. The conversion loses data
  // for characters outside the byte range.
  EXPECT_EQ(StdWStringToString(u"\u0141x"), std::string("\x41x"));
  EXPECT_TRUE(std::string("abc") == std::u16string(u"abc"));
  EXPECT_TRUE(std::string("abc") != std::u16string(u"abd"));
}

TEST(StdString, FindSubStringOnCharacterArrays) {
  const char* text = "Hello World";
  // The result points into the searched text itself, so these checks compare addresses. An empty
  // needle matches at the start.
  EXPECT_EQ(StdFindSubString(text, "World"), text + 6);
  EXPECT_EQ(StdFindSubString(text, "world"), nullptr);
  EXPECT_EQ(StdFindSubStringNoCase(text, "WORLD"), text + 6);
  EXPECT_EQ(StdFindSubString(text, ""), text);
  EXPECT_EQ(StdFindSubString("ab", "abc"), nullptr);
  const char16_t* wtext = u"Hello World";
  EXPECT_EQ(StdFindSubStringNoCaseW(wtext, u"wor"), wtext + 6);
  EXPECT_EQ(StdFindSubStringW(wtext, u"xyz"), nullptr);
}

TEST(StdString, FormatHasNoLengthLimit) {
  std::string s = StdStringFormat("%s", std::string(100, 'x').c_str());
  EXPECT_EQ(s.size(), 100u);
  EXPECT_EQ(StdStringFormat(std::string("%d-%s"), 7, "a"), "7-a");
  EXPECT_EQ(StdStringFormat(std::string()), "");
  // %ls takes a wchar_t string even though the format is char16_t, hence the L literal.
  EXPECT_EQ(StdWStringFormat(u"%d:%ls", 42, L"wide"), u"42:wide");
  EXPECT_EQ(StdWStringFormat(u"%ls", std::wstring(300, L'y').c_str()).size(), 300u);
}

TEST(StdString, TrimLowerReplace) {
  std::string blank = "  ";
  EXPECT_EQ(StdStringTrimRight(blank, " "), "");
  std::string s = "xx-a-b-xx";
  // The second argument is a set of characters, not a prefix: x, x and - go from the left until
  // 'a' stops the scan, and the inner dash stays.
  EXPECT_EQ(StdStringTrim(s, "x-"), "a-b");
  std::string left = "..a.";
  EXPECT_EQ(StdStringTrimLeft(left, "."), "a.");
  std::string mixed = "AbC\xC9";
  // Only ASCII letters change; the byte 0xC9 passes through.
  EXPECT_EQ(StdStringMakeLower(mixed), "abc\xC9");
  std::u16string w = u"  x ";
  EXPECT_EQ(StdWStringTrim(w, u" "), u"x");

  struct Case {
    const char* src;
    const char* what;
    const char* with;
    const char* expected;
  };
  // Matches are taken left to right without overlap, so "aaa" becomes "b" plus the leftover "a".
  // Inserted text is not searched again; otherwise replacing "{1}" with "{1}{1}" would never end.
  // An empty search string changes nothing.
  for (const Case& c : {Case{"aaa", "aa", "b", "ba"}, Case{"a-b-c", "-", "+", "a+b+c"}, Case{"a-b-c", "-", "", "abc"},
                        Case{"", "x", "y", ""}, Case{"abc", "", "y", "abc"}, Case{"abc", "z", "y", "abc"},
                        Case{"{1}{1}", "{1}", "{1}{1}", "{1}{1}{1}{1}"}}) {
    EXPECT_EQ(StdStringReplaceAll(c.src, c.what, c.with), c.expected) << c.src;
  }
  EXPECT_EQ(StdWStringReplaceAll(u"aaa", u"aa", u"b"), u"ba");
}

TEST(StdString, SplitKeepsInnerAndLeadingEmptyPieces) {
  using V = std::vector<std::string>;
  // One empty piece after the last separator is dropped, so "," gives a single empty piece and ""
  // gives none.
  EXPECT_EQ(StdStringSplit("a,,b,", ','), (V{"a", "", "b"}));
  EXPECT_EQ(StdStringSplit(",a", ','), (V{"", "a"}));
  EXPECT_EQ(StdStringSplit(",", ','), (V{""}));
  EXPECT_EQ(StdStringSplit("", ','), V{});
  EXPECT_EQ(StdStringSplit("a::b", "::"), (V{"a", "b"}));
  // An empty separator returns the whole input as one piece.
  EXPECT_EQ(StdStringSplit("ab", ""), (V{"ab"}));
  EXPECT_EQ(StdWStringSplit(u"x|y", u'|'), (std::vector<std::u16string>{u"x", u"y"}));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
