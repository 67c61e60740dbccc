#include "commonlib/datetimeex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace HARBIX_TEST_FILE {

namespace {

TEST(DateTimeEx, EpochAndLeapDay) {
  CDateTimeEx epoch(0);
  EXPECT_EQ(epoch.Format(0, "+"), "1970/01/01 00:00:00");
  EXPECT_EQ(epoch.m_wDayOfWeek, 4);
  EXPECT_TRUE(epoch.IsEpoch());
  EXPECT_TRUE(epoch.IsEqual(CDateTimeEx()));

  CDateTimeEx leap(2000, 2, 29, 0, 0, 0, 0);
  EXPECT_EQ(leap.m_wDayOfWeek, 2);
  CDateTimeEx back(static_cast<int>(leap.GetSecondsSince1970()));
  EXPECT_EQ(back.Format(0, "+"), "2000/02/29 00:00:00");
  EXPECT_EQ(back.m_wDayOfWeek, 2);
  EXPECT_EQ(leap.GetSecondsSince1970(), 951782400u);
  EXPECT_EQ(leap.GetDayOfYear(), 60u);
}

TEST(DateTimeEx, LeapYearsAndMonthLengths) {
  EXPECT_FALSE(CDateTimeEx::IsLeapYear(1900));
  EXPECT_FALSE(CDateTimeEx::IsLeapYear(2100));
  EXPECT_TRUE(CDateTimeEx::IsLeapYear(2000));
  EXPECT_TRUE(CDateTimeEx::IsLeapYear(2016));
  EXPECT_EQ(CDateTimeEx::GetDaysInMonth(2, 2016), 29);
  EXPECT_EQ(CDateTimeEx::GetDaysInMonth(13, 2016), 65535);
  EXPECT_EQ(CDateTimeEx::GetMonthLength(2016, 0), 0u);
  EXPECT_EQ(CDateTimeEx::GetDaysInYear(2016), 366u);
  DWORD left = 0;
  EXPECT_EQ(CDateTimeEx::GetYearFromDays(365 + 365 + 10, left), 1972u);
  EXPECT_EQ(left, 10u);
  EXPECT_EQ(CDateTimeEx::GetMonthFromDays(59, 2016, left), 2u);
  EXPECT_EQ(left, 28u);
}

TEST(DateTimeEx, MillisecondsAndArithmetic) {
  CDateTimeEx v(100);
  EXPECT_EQ(v.m_wMilliseconds, 0);
  v.m_wMilliseconds = 250;
  v.AddSeconds(3600);
  EXPECT_EQ(v.m_wMilliseconds, 250);
  EXPECT_EQ(v.GetSeconds(), 3700u);
  EXPECT_EQ(v.GetMillisecondsSince1970(), 3700250u);
  v.SubtractSeconds(3800);  // wraps in 32 bits
  EXPECT_EQ(v.GetSeconds(), 0xFFFFFF9Cu);
  EXPECT_EQ(CDateTimeEx(10).DiffSeconds(CDateTimeEx(70)), -60);

  CDateTimeEx ms;
  ms.SetMillisecondsSince1970(90061123ULL);
  EXPECT_EQ(ms.m_wMilliseconds, 123);
  EXPECT_EQ(ms.Format(1, "+"), "1+01:01:01");

  CDateTimeEx a(2020, 5, 5, 10, 0, 0, 1), b(2020, 5, 5, 10, 0, 0, 2);
  EXPECT_TRUE(a.IsLess(b));
  EXPECT_FALSE(b.IsLess(a));
  EXPECT_FALSE(a.IsLess(a));
  EXPECT_TRUE(a.IsLessOrEqual(a));
  EXPECT_TRUE(a.IsGreaterOrEqual(a));
  EXPECT_FALSE(a.IsGreater(a));
  EXPECT_TRUE(b.IsGreater(a));
  CDateTimeEx d(2021, 1, 1, 0, 0, 0, 0);
  d.SubtractDateTime(CDateTimeEx(2020, 12, 31, 0, 0, 0, 0));
  EXPECT_EQ(d.GetSeconds(), 86400u);
}

TEST(DateTimeEx, TextParsing) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"2016/02/29 13:45:07", "2016/02/29 13:45:07"},
      {"2016-02-29 13:45:07", "2016/02/29 13:45:07"},
      {"2016-02-29", "2016/02/29 00:00:00"},
      {"2016/02/29", "2016/02/29 00:00:00"},
      {"2016", "2016/01/01 00:00:00"},
      {"2016/02-29", "2016/02/29 00:00:00"},
      {"2016/03/01 07", "2016/03/01 07:00:00"},
      {"2016/03/01 07:08", "2016/03/01 07:08:00"},
      {"", "0000/01/01 00:00:00"},  // the whole text is the year
      {"abc", "0000/01/01 00:00:00"},
      {" 12x/ 3/4", "0012/03/04 00:00:00"},
      {"0000000000002020/01/01", "0000/01/01 00:00:00"},  // only 9 characters of a component count
  };
  for (const auto& c : cases) {
    CDateTimeEx v(std::string(c.text));
    EXPECT_EQ(v.Format(0, "+"), c.expected) << c.text;
    EXPECT_EQ(v.m_wMilliseconds, 0);
  }
  CDateTimeEx w(std::string("2016-02-29"));
  EXPECT_EQ(w.m_wDayOfWeek, 1);
}

TEST(DateTimeEx, MaxValues) {
  CDateTimeEx comps(9999, 12, 31, 23, 59, 59, 999);
  EXPECT_EQ(comps.m_wDayOfWeek, 5);
  EXPECT_FALSE(comps.IsMaxValue());
  CDateTimeEx max(0);
  max.SetMaxValue();
  EXPECT_TRUE(max.IsMaxValue());
  CDateTimeEx y2099(0);
  y2099.SetMax2099();
  EXPECT_FALSE(y2099.IsMaxValue());
  EXPECT_EQ(y2099.Format(16, "+"), "2099-12-31 23:59:59");
}

TEST(DateTimeEx, FormatModes) {
  CDateTimeEx v(2016, 2, 9, 13, 5, 7, 42);  // a Tuesday
  struct Case {
    unsigned mode;
    const char* expected;
  } cases[] = {
      {0, "2016/02/09 13:05:07"},
      {12, "2016/02/09 13:05:07"},
      {2, "2016/02/09"},
      {3, "09/02/2016 13:05:07"},
      {4, "02/09/2016 13:05:07"},
      {5, "09/02 13:05:07"},
      {6, "02/09 13:05:07"},
      {7, "16840-13:05"},
      {8, "Tuesday 9 February 2016 - 13:05:07"},
      {9, "09/02/2016 13:05"},
      {10, "20160209"},
      {11, "20160209-130507"},
      {15, "20160209-130507"},
      {14, "13:05:07"},
      {16, "2016-02-09 13:05:07"},
      {20, "[Unknown mode(20)]"},
  };
  for (const auto& c : cases) EXPECT_EQ(v.Format(c.mode, "-", DateLocale::English), c.expected) << c.mode;
  const std::string m13 = v.Format(13, "+");
  ASSERT_EQ(m13.size(), 17u);
  EXPECT_EQ(m13.substr(0, 14), "20160209130507");
}

TEST(DateTimeEx, LocaleModesEnglishAndFrench) {
  CDateTimeEx v(2016, 2, 9, 13, 5, 7, 42);
  EXPECT_EQ(v.Format(50, "+", DateLocale::English), "2/9/2016");
  EXPECT_EQ(v.Format(51, "+", DateLocale::English), "Tuesday, February 9, 2016");
  EXPECT_EQ(v.Format(52, "+", DateLocale::English), "2/9/2016 1:05:07 P.M.");
  EXPECT_EQ(v.Format(53, "+", DateLocale::English), "Tuesday, February 9, 2016 1:05:07 P.M.");
  EXPECT_EQ(v.Format(50, "+", DateLocale::French), "09/02/2016");
  EXPECT_EQ(v.Format(51, "+", DateLocale::French), "mardi 9 février 2016");
  EXPECT_EQ(v.Format(52, "+", DateLocale::French), "09/02/2016 13:05:07");
  EXPECT_EQ(v.Format(53, "+", DateLocale::French), "mardi 9 février 2016 13:05:07");

  CDateTimeEx midnight(2016, 8, 14, 0, 30, 0, 5);  // a Sunday
  EXPECT_EQ(midnight.FormatPattern("ddd dddd MMM MMMM", DateLocale::French), "dim. dimanche août août");
  EXPECT_EQ(midnight.FormatPattern("ddd dddd MMM MMMM", DateLocale::English), "Sun Sunday Aug August");
  EXPECT_EQ(midnight.FormatPattern("h:mm tt|hh|H|SSS|SS|S|yy|yyyy|d|M", DateLocale::English),
            "12:30 A.M.|12|0|005|05|5|16|2016|14|8");
}

TEST(DateTimeEx, UserLocaleFollowsEnvironment) {
  CDateTimeEx v(2016, 2, 9, 13, 5, 7, 0);
  setenv("LC_ALL", "fr_FR.UTF-8", 1);
  EXPECT_EQ(GetUserDateLocale(), DateLocale::French);
  EXPECT_EQ(v.Format(52, "+"), "09/02/2016 13:05:07");
  setenv("LC_ALL", "en_GB.UTF-8", 1);
  EXPECT_EQ(GetUserDateLocale(), DateLocale::English);
  EXPECT_EQ(v.Format(50, "+"), "2/9/2016");
  unsetenv("LC_ALL");
}

TEST(DateTimeEx, PatternRunsAndTokens) {
  CDateTimeEx v(1999, 1, 2, 3, 4, 5, 6);
  EXPECT_EQ(v.FormatPattern(std::string(100, 'x'), DateLocale::English), "[FormatStringTooLong]");
  EXPECT_EQ(v.FormatPattern(std::string(99, 'x'), DateLocale::English), std::string(99, 'x'));
  EXPECT_EQ(v.FormatPattern(std::string(100, '-'), DateLocale::English), "[FormatStringTooLong]");
  EXPECT_EQ(v.FormatPattern("yyyyMMdd", DateLocale::English), "yyyyMMdd");
  EXPECT_EQ(v.FormatPattern("'yyyy'", DateLocale::English), "'1999'");
  EXPECT_EQ(v.FormatToken("yy", DateLocale::English), "4294967295");
}

TEST(DateTimeEx, NamesInBothLanguages) {
  CDateTimeEx v(2016, 8, 14, 0, 0, 0, 0);
  EXPECT_EQ(v.GetDayName(TRUE), "Sunday");
  EXPECT_EQ(v.GetMonthName(FALSE), "Aug");
  v.m_nLanguage = CDateTimeEx::LangFrench;
  EXPECT_EQ(v.GetDayName(FALSE), "Dim.");
  EXPECT_EQ(v.GetMonthName(TRUE), "Août");
  EXPECT_EQ(v.Format(8, "+"), "Dimanche 14 Août 2016 - 00:00:00");
  v.m_wDayOfWeek = 7;
  v.m_wMonth = 13;
  EXPECT_EQ(v.GetDayName(TRUE), "[Aucun]");
  EXPECT_EQ(v.GetMonthName(TRUE), "[Aucun]");
  v.m_nLanguage = CDateTimeEx::LangEnglish;
  EXPECT_EQ(v.GetDayName(TRUE), "[None]");
  EXPECT_EQ(v.GetMonthName(TRUE), "[None])");
  v.m_wMonth = 0;
  EXPECT_EQ(v.GetMonthName(TRUE), "");
  v.m_nLanguage = 5;
  EXPECT_EQ(v.GetDayName(TRUE), "[No language defined]");
}

TEST(DateTimeEx, FileTimesAndZones) {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  // 2016-07-01 12:00:00 UTC as a FILETIME.
  CDateTimeEx utc(2016, 7, 1, 12, 0, 0, 500);
  FILETIME ft;
  utc.GetFileTime(ft);
  CDateTimeEx same(ft, FALSE);
  EXPECT_TRUE(same.IsEqual(utc));
  CDateTimeEx local(ft, TRUE);
  EXPECT_EQ(local.Format(0, "+"), "2016/07/01 14:00:00");
  EXPECT_EQ(local.m_wMilliseconds, 500);

  CDateTimeEx v = utc;
  ASSERT_TRUE(v.ConvertToLocal());
  EXPECT_EQ(v.Format(0, "+"), "2016/07/01 14:00:00");
  ASSERT_TRUE(v.ConvertToUtc());
  EXPECT_TRUE(v.IsEqual(utc));

  CDateTimeEx winter(2016, 1, 1, 0, 30, 0, 0);
  ASSERT_TRUE(winter.ConvertToUtc());
  EXPECT_EQ(winter.Format(0, "+"), "2015/12/31 23:30:00");
  EXPECT_EQ(winter.m_wDayOfWeek, 4);

  CDateTimeEx bad(2016, 13, 1, 0, 0, 0, 0);
  const CDateTimeEx before = bad;
  EXPECT_FALSE(bad.ConvertToLocal());
  EXPECT_TRUE(bad.IsEqual(before));
  unsetenv("TZ");
  tzset();
}

TEST(DateTimeEx, NowValues) {
  CDateTimeEx local(-1), utc(-2);
  EXPECT_GE(local.m_wYear, 2020);
  EXPECT_GE(utc.m_wYear, 2020);
  EXPECT_EQ(GetNowText(14).size(), 8u);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
