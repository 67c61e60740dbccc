#include "commonlib/stringlist.h"

#include <gtest/gtest.h>

#include <vector>

namespace HARBIX_TEST_FILE {

namespace {

using Items = std::vector<std::string>;

struct SplitCase {
  const char* text;
  char sep;
  BOOL keep;
  BOOL trim;
  char quote;
  Items expected;
};
void PrintTo(const SplitCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class StringListCharSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(StringListCharSplit, GivesTheItems) {
  const SplitCase& c = GetParam();
  CStringArraySplit list(c.text, c.sep, c.keep, c.trim, c.quote);
  EXPECT_EQ(static_cast<const Items&>(list), c.expected) << "text '" << c.text << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StringListCharSplit,
    ::testing::Values(
        SplitCase{"a|b|c", '|', FALSE, FALSE, 0, {"a", "b", "c"}}, SplitCase{"|a", '|', FALSE, FALSE, 0, {"", "a"}},
        SplitCase{"a||b", '|', FALSE, FALSE, 0, {"a", "", "b"}},
        SplitCase{"a|b|", '|', FALSE, FALSE, 0, {"a", "b", ""}}, SplitCase{"", '|', FALSE, FALSE, 0, {""}},
        SplitCase{"x,%a,b%,y", ',', FALSE, FALSE, '%', {"x", "%a,b%", "y"}},
        SplitCase{"%a,b", ',', FALSE, FALSE, '%', {"%a,b"}}, SplitCase{"%%a,b", ',', FALSE, FALSE, '%', {"%%a", "b"}},
        SplitCase{"a;b", ';', TRUE, FALSE, 0, {"a;", "b"}}, SplitCase{"a\nb", '\n', TRUE, TRUE, 0, {"a", "b"}},
        SplitCase{" a , b ", ',', FALSE, TRUE, 0, {"a", "b"}},
        SplitCase{"1280x1024", 'x', FALSE, FALSE, 0, {"1280", "1024"}},
        SplitCase{"\xc3\xa9t\xc3\xa9|\xc3\xa0", '|', FALSE, FALSE, 0, {"\xc3\xa9t\xc3\xa9", "\xc3\xa0"}}));

TEST(StringList, NullTextGivesNoItem) {
  CStringArraySplit list(static_cast<const char*>(nullptr), '|');
  EXPECT_EQ(list.GetSize(), 0);
}

TEST(StringList, StringSeparator) {
  CStringArraySplit lines("l1\r\nl2\r\n", "\r\n");
  EXPECT_EQ(static_cast<const Items&>(lines), (Items{"l1", "l2", ""}));
  CStringArraySplit kept("a::b", "::", TRUE);
  EXPECT_EQ(static_cast<const Items&>(kept), (Items{"a::", "b"}));
  CStringArraySplit quoted("'a::b'::c", std::string("::"), FALSE, FALSE, '\'');
  EXPECT_EQ(static_cast<const Items&>(quoted), (Items{"'a::b'", "c"}));
  CStringArraySplit none("abc", "");  // no real separator: one item, no endless loop
  EXPECT_EQ(static_cast<const Items&>(none), (Items{"abc"}));
}

TEST(StringList, ResplitEmptiesAndKeepsOptions) {
  CStringArraySplit list(" a ; b ", ';', FALSE, TRUE);
  ASSERT_EQ(list.GetSize(), 2);
  EXPECT_EQ(list.Split(" x , y , z ", ','), 3);
  EXPECT_EQ(static_cast<const Items&>(list), (Items{"x", "y", "z"}));
  EXPECT_EQ(list.GetSeparatorChar(), ',');
  EXPECT_EQ(list.GetText(), " x , y , z ");
  // A null text empties the list and keeps the stored text.
  EXPECT_EQ(list.Split(static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(list.GetText(), " x , y , z ");
}

TEST(StringList, AccessFindCopyRemove) {
  CStringArraySplit list("Alpha|beta|Gamma", '|');
  EXPECT_EQ(list.GetAt(1), "beta");
  EXPECT_EQ(list.GetAt(3), "");
  EXPECT_EQ(list.GetAt(-1), "");
  char buf[4];
  list.GetAt(0, buf, sizeof buf);
  EXPECT_STREQ(buf, "Alp");
  EXPECT_EQ(list.Find("gamma"), -1);
  EXPECT_EQ(list.Find("gamma", TRUE), 2);
  EXPECT_EQ(list.Find("Betamax", TRUE, 4), 1);
  CStringArray dest{"x"};
  EXPECT_EQ(list.CopyTo(dest), 3);
  EXPECT_EQ(dest, (Items{"x", "Alpha", "beta", "Gamma"}));
  EXPECT_FALSE(list.RemoveAt(2, 2));
  EXPECT_FALSE(list.RemoveAt(-1, 1));
  EXPECT_EQ(list.GetSize(), 3);
  EXPECT_TRUE(list.RemoveAt(0, 2));
  EXPECT_EQ(static_cast<const Items&>(list), (Items{"Gamma"}));
  EXPECT_EQ(list.SetQuoteChar('"'), 0);
  EXPECT_EQ(list.GetQuoteChar(), '"');
  EXPECT_EQ(list.SetSeparatorChar(','), '|');
}

TEST(StringList, TokenizerDropsEmptyItems) {
  CStringArrayExT<> amp("&a=1&&b=2&", '&');
  EXPECT_EQ(static_cast<const Items&>(amp), (Items{"a=1", "b=2"}));
  CStringArrayExT<> comma("a,,b,", ',');
  comma.Split(";c; d", "; ");  // appends, without emptying
  EXPECT_EQ(static_cast<const Items&>(comma), (Items{"a", "b", "c", "d"}));
  CStringArrayExT<std::u16string> wide(u"k=v&&w", u'&');
  EXPECT_EQ(wide.size(), 2u);
  EXPECT_EQ(wide[1], u"w");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
