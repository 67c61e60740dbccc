// The input filters as a table: field text and caret in, field text and
// caret out; the rewrite settles in one go.
#include "console/ui/rules/editfilters.h"

#include <gtest/gtest.h>

namespace HARBIX_TEST_FILE {

namespace {

// Only the kind is set here; bounds, flags and replacement keep the defaults of EditFilter, so a
// kind that depends on them goes through Url, Range or Length below.
EditFilter Filter(EditFilterKind kind) {
  EditFilter f;
  f.kind = kind;
  return f;
}
// The two flags act separately: a comma is dropped when only the url flag is set, while slashes
// and query characters already pass with that flag alone.
EditFilter Url(bool url, bool comma) {
  EditFilter f = Filter(EditFilterKind::URLChars);
  f.urlFlag = url;
  f.commaFlag = comma;
  return f;
}
// The default value is what an out-of-range NumberRange field turns into: 70000 against 0 to 65535
// becomes "0", since def is left at 0 in that row.
EditFilter Range(EditFilterKind kind, int minimum, int maximum, int def = 0, const wchar_t* replacement = L"") {
  EditFilter f = Filter(kind);
  f.minimum = minimum;
  f.maximum = maximum;
  f.defaultValue = def;
  f.replacement = replacement;
  return f;
}
// The same maximum field that Range uses as the highest number is a count of characters here, for
// HexDigits and MaxLength.
EditFilter Length(EditFilterKind kind, int maximum) {
  EditFilter f = Filter(kind);
  f.maximum = maximum;
  return f;
}

// selectionEnd is the caret going in, caret the one expected back; both are character positions,
// so they run from 0 to the length of their own text.
struct Case {
  const char* name;
  EditFilter filter;
  std::wstring text;
  long selectionEnd;
  std::wstring expected;
  long caret;
  bool changed;
};

TEST(EditFilters, FieldTextAndCaretAfterTheFilter) {
  // Both exceptions lie inside 0 to 100, so the "42" row can only fail the exclusion, not the
  // range, and ends as the default "5".
  EditFilter except = Range(EditFilterKind::NumberRangeExcept, 0, 100, 5);
  except.except1 = 42;
  except.except2 = 43;
  // The expected carets follow one rule: a changed field moves the caret back by one, kept between
  // 0 and the new length, however many characters went. "a1b2c3" with caret 6 gives 5, cut to 3.
  // In the hex rows the length cut comes before the character check: "zz12345" is cut to "zz12"
  // and then becomes "12", not "1234".
  const Case cases[] = {
      {"letter typed inside a number", Filter(EditFilterKind::Digits), L"12a34", 3, L"1234", 2, true},
      {"digit typed", Filter(EditFilterKind::Digits), L"12534", 3, L"12534", 3, false},
      {"pasted mix", Filter(EditFilterKind::Digits), L"a1b2c3", 6, L"123", 3, true},
      {"caret at start", Filter(EditFilterKind::Digits), L"x1", 0, L"1", 0, true},
      {"url chars keep a plain mix", Url(false, false), L"a1b2c3", 6, L"a1b2c3", 6, false},
      {"host field drops url punctuation", Url(false, false), L"http://h.example/p?a=1&b#c%d+e", 3,
       L"http:h.examplepa1bcde", 2, true},
      {"url flag keeps the address", Url(true, false), L"http://h.example/p?a=1&b#c%d+e", 3,
       L"http://h.example/p?a=1&b#c%d+e", 3, false},
      {"url flag without comma", Url(true, false), L"http://a,http://b", 17, L"http://ahttp://b", 16, true},
      {"url and comma flags", Url(true, true), L"http://a,http://b", 17, L"http://a,http://b", 17, false},
      {"url chars drop non-ASCII", Url(false, false), L"h\u00e9te", 2, L"hte", 1, true},
      {"port out of range", Range(EditFilterKind::NumberRange, 0, 65535), L"70000", 5, L"0", 1, true},
      {"port in range", Range(EditFilterKind::NumberRange, 0, 65535), L"8080", 4, L"8080", 4, false},
      {"empty port stays empty", Range(EditFilterKind::NumberRange, 0, 65535), L"", 0, L"", 0, false},
      {"huge number is out of range", Range(EditFilterKind::NumberRange, 0, 65535), L"99999999999", 11, L"0", 1, true},
      {"vlan zero", Range(EditFilterKind::DigitsRange, 1, 4096), L"0", 1, L"", 0, true},
      {"vlan 5000", Range(EditFilterKind::DigitsRange, 1, 4096), L"5000", 4, L"", 0, true},
      {"vlan letter", Range(EditFilterKind::DigitsRange, 1, 4096), L"12a", 3, L"12", 2, true},
      {"excluded value", except, L"42", 2, L"5", 1, true},
      {"hex four digits", Length(EditFilterKind::HexDigits, 4), L"0aF9", 4, L"0aF9", 4, false},
      {"hex fifth char", Length(EditFilterKind::HexDigits, 4), L"0aF9z", 5, L"0aF9", 4, true},
      {"hex g typed", Length(EditFilterKind::HexDigits, 4), L"0g1", 2, L"01", 1, true},
      {"hex g typed at the maximum", Length(EditFilterKind::HexDigits, 2), L"0g1", 2, L"0", 1, true},
      {"hex pasted too long and bad", Length(EditFilterKind::HexDigits, 4), L"zz12345", 7, L"12", 6 - 4, true},
      {"hex list", Filter(EditFilterKind::HexList), L"0a:1B,2.x", 9, L"0a:1B,2.", 8, true},
      {"address ranges", Filter(EditFilterKind::AddressRanges), L"10.0.0.1/24;x", 13, L"10.0.0.1/24;", 12, true},
      {"time ranges", Filter(EditFilterKind::TimeRanges), L"08:00-12:00;a", 13, L"08:00-12:00;", 12, true},
      {"name chars", Filter(EditFilterKind::NameChars), L"Caf\u00e9 (test)/a:b", 15, L"Caf\u00e9 testab", 11, true},
      {"max length", Length(EditFilterKind::MaxLength, 44), std::wstring(50, L'k'), 50, std::wstring(44, L'k'), 44,
       true},
      {"no spaces", Filter(EditFilterKind::NoSpaces), L"HP Laser\tJet", 3, L"HPLaser\tJet", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditFilterResult r = ApplyEditFilter(c.filter, c.text, c.selectionEnd);
    EXPECT_EQ(r.text, c.expected);
    EXPECT_EQ(r.changed, c.changed);
    EXPECT_EQ(r.caret, c.caret);
    // The rewritten field passes the filter unchanged: no second rewrite.
    EXPECT_FALSE(ApplyEditFilter(c.filter, r.text, r.caret).changed);
  }
}

// The refused letter stands at index 1500 with the caret just behind it, so 1501 becomes 1500 and
// the result has 1600 characters. Work limited to some shorter length would lose or miss the tail.
TEST(EditFilters, LongFieldIsFilteredWhole) {
  std::wstring text = std::wstring(1500, L'1') + L"x" + std::wstring(100, L'2');
  EditFilterResult r = ApplyEditFilter(Filter(EditFilterKind::Digits), text, 1501);
  EXPECT_EQ(r.text, std::wstring(1500, L'1') + std::wstring(100, L'2'));
  EXPECT_EQ(r.caret, 1500);
}

// The typed part is found by comparing the field before and after the edit, and only that part is
// filtered. "a@b" turned into "a@x y/zb" has "x y/z" typed, which shrinks to "xyz"; the stored "@"
// stays although the filter would refuse it, and the caret lands exactly at 2 + 3 = 5. Ranges are
// the exception, since a single digit says nothing about the value: "12" is outside 1 to 10 and
// becomes "5".
TEST(EditFilters, OnlyTheTypedPartIsFiltered) {
  struct Case {
    const char* name;
    EditFilter filter;
    std::wstring before, after;
    long caret;
    std::wstring text;
    long caretAfter;
  } cases[] = {
      {"stored URL and one typed character", Url(false, false), L"http://user@[fd00::1]:3128/",
       L"http://user@[fd00::1]:3128/x", 28, L"http://user@[fd00::1]:3128/x", 28},
      {"refused character typed in the middle", Url(false, false), L"http://[fd00::1]:3128/",
       L"http://[fd00:/:1]:3128/", 14, L"http://[fd00::1]:3128/", 13},
      {"pasted piece loses its refused characters", Url(false, false), L"a@b", L"a@x y/zb", 7, L"a@xyzb", 5},
      {"pasted over a selection", Filter(EditFilterKind::Digits), L"1x2", L"1x9 9", 5, L"1x99", 4},
      {"deleting never filters", Url(false, false), L"a b c", L"a bc", 3, L"a bc", 3},
      {"nothing stored: all of it was typed", Url(false, false), L"", L"a/b", 3, L"ab", 2},
      {"a range judges the whole value", Range(EditFilterKind::NumberRange, 1, 10, 5), L"1", L"12", 2, L"5", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EditFilterResult r = FilterTypedText(c.filter, c.before, c.after, c.caret);
    EXPECT_EQ(r.text, c.text);
    // Changed is measured against the text after the edit, not the stored one: an accepted
    // keystroke reports false although the field differs from before.
    EXPECT_EQ(r.changed, c.text != c.after);
    EXPECT_EQ(r.caret, c.caretAfter);
  }
}

// Stricter than the NameChars filter, which keeps an accented letter: here the two UTF-8 bytes of
// one are refused. Empty text passes, so a caller that needs a name must check for that itself.
TEST(EditFilters, PlainNameText) {
  EXPECT_EQ(IsPlainNameText("My app-2_x"), 1);
  EXPECT_EQ(IsPlainNameText(""), 1);
  EXPECT_EQ(IsPlainNameText("my.app"), 0);
  EXPECT_EQ(IsPlainNameText("caf\xc3\xa9"), 0);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
