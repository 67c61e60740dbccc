// Calendar date and clock time with milliseconds, counted from 1970.
//
// The value carries no time zone: it holds local time or UTC depending only
// on how it was set, and its seconds count is taken on its own clock. Only
// ConvertToLocal, ConvertToUtc and the local flag of SetFileTime switch
// between the two.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"

// Language of the locale patterns and names of the pattern formats (modes 50
// to 53, FormatPattern, FormatToken).
enum class DateLocale { English = 0, French = 1 };

// The user's date locale: French when LC_ALL, LC_TIME or LANG (the first one
// set) starts with "fr", else English.
DateLocale GetUserDateLocale();

class CDateTimeEx {
 public:
  // Name languages of GetDayName / GetMonthName.
  enum { LangEnglish = 0, LangFrench = 1 };

  CDateTimeEx(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD milliseconds);
  // The epoch, 1970-01-01 00:00:00.000 (a Thursday).
  CDateTimeEx() = default;
  // -1: now (local); -2: now (UTC); anything else: seconds since 1970.
  explicit CDateTimeEx(int seconds);
  explicit CDateTimeEx(const std::string& text);
  explicit CDateTimeEx(const SYSTEMTIME& st);
  CDateTimeEx(const FILETIME& ft, BOOL toLocal);

  void CopyFrom(const CDateTimeEx& other);
  void SetNowLocal();
  void SetNowUtc();
  void SetSystemTime(const SYSTEMTIME& st);
  void GetSystemTime(SYSTEMTIME& st) const;
  void SetFileTime(const FILETIME& ft, BOOL toLocal);
  void GetFileTime(FILETIME& ft) const;
  BOOL ConvertToLocal();
  BOOL ConvertToUtc();

  DWORD GetSecondsSince1970() const;
  DWORD GetSeconds() const { return GetSecondsSince1970(); }
  void SetSecondsSince1970(DWORD seconds);
  ULONGLONG GetMillisecondsSince1970() const;
  void SetMillisecondsSince1970(ULONGLONG ms);
  BOOL SetFromText(const std::string& text);
  void SetMaxValue();
  BOOL IsMaxValue() const;
  void SetMax2099();
  void SetEpoch();
  BOOL IsEpoch() const;
  DWORD GetDaysSince1970() const;
  unsigned GetDayOfYear() const;

  BOOL IsEqual(const CDateTimeEx& other) const;
  BOOL IsNotEqual(const CDateTimeEx& other) const { return !IsEqual(other); }
  BOOL IsLess(const CDateTimeEx& other) const { return Compare(other) < 0; }
  BOOL IsLessOrEqual(const CDateTimeEx& other) const { return Compare(other) <= 0; }
  BOOL IsGreater(const CDateTimeEx& other) const { return Compare(other) > 0; }
  BOOL IsGreaterOrEqual(const CDateTimeEx& other) const { return Compare(other) >= 0; }
  BOOL IsEqualSeconds(DWORD s) const { return GetSecondsSince1970() == s; }
  BOOL IsNotEqualSeconds(DWORD s) const { return GetSecondsSince1970() != s; }
  BOOL IsLessOrEqualSeconds(DWORD s) const { return GetSecondsSince1970() <= s; }
  BOOL IsGreaterOrEqualSeconds(DWORD s) const { return GetSecondsSince1970() >= s; }

  void AddSeconds(int n);
  void SubtractSeconds(int n);
  void SubtractDateTime(const CDateTimeEx& other);
  int DiffSeconds(const CDateTimeEx& other) const;

  static BOOL IsLeapYear(unsigned year);
  static unsigned GetDaysInYear(unsigned year);
  static WORD GetDaysInMonth(unsigned month, unsigned year);
  static unsigned GetMonthLength(unsigned year, unsigned month);
  static unsigned GetDayOfWeekFromDays(DWORD days);
  static unsigned GetYearFromDays(DWORD days, DWORD& daysLeft, unsigned baseYear = 1970);
  static unsigned GetMonthFromDays(DWORD daysInYear, unsigned year, DWORD& daysLeft);

  std::string GetDayName(BOOL full) const;
  std::string GetMonthName(BOOL full) const;
  // Modes 50 to 53 and the pattern tokens use the user's date locale; the
  // overload with a locale fixes it.
  std::string Format(unsigned mode, const std::string& sep = "+") const;
  std::string Format(unsigned mode, const std::string& sep, DateLocale locale) const;
  std::string GetText() const { return Format(0, "+"); }
  std::string FormatPattern(const std::string& pattern) const;
  std::string FormatPattern(const std::string& pattern, DateLocale locale) const;
  std::string FormatToken(const std::string& token) const;
  std::string FormatToken(const std::string& token, DateLocale locale) const;

  WORD m_wBaseYear = 1970;
  WORD m_wMilliseconds = 0;
  WORD m_wSecond = 0;
  WORD m_wMinute = 0;
  WORD m_wHour = 0;
  WORD m_wDayOfWeek = 4;
  WORD m_wDay = 1;
  WORD m_wMonth = 1;
  WORD m_wYear = 1970;
  int m_nLanguage = LangEnglish;

 private:
  int Compare(const CDateTimeEx& other) const;
  // Converts through FILETIME with `convert`; FALSE, unchanged, on failure.
  BOOL ConvertZone(BOOL (*convert)(const FILETIME&, FILETIME&));
  void ComputeDayOfWeek();
};

// The current local time formatted by CDateTimeEx::Format(mode, "+").
std::string GetNowText(unsigned mode);

// Locale patterns of the pattern modes, as the system's locales give them.
struct DateLocalePatterns {
  const char* shortDate;
  const char* longDate;
  const char* time;
};
const DateLocalePatterns& GetDateLocalePatterns(DateLocale locale);

// Clock helpers shared by the time code: the current local and UTC time,
// and the FILETIME <-> SYSTEMTIME and UTC <-> local conversions (the local
// zone is the process's TZ). Each returns FALSE when the value cannot be
// converted.
void GetLocalSystemTime(SYSTEMTIME& st);
void GetUtcSystemTime(SYSTEMTIME& st);
BOOL FileTimeToSystemTimeEx(const FILETIME& ft, SYSTEMTIME& st);
BOOL SystemTimeToFileTimeEx(const SYSTEMTIME& st, FILETIME& ft);
BOOL FileTimeToLocalFileTimeEx(const FILETIME& utc, FILETIME& local);
BOOL LocalFileTimeToFileTimeEx(const FILETIME& local, FILETIME& utc);
