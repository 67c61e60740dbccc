/*
 * Converts between three forms of time: a 64-bit tick count split over FILETIME, calendar fields
 * in SYSTEMTIME, and Unix seconds with nanoseconds. The current time is read from the realtime
 * clock, turned into ticks and, for the calendar calls, broken into fields by
 * FileTimeToSystemTime. Dates pass through a day count relative to 1970, which the two civil-date
 * helpers compute in both directions. Local time is an ordinary tick count shifted by the zone
 * offset, so it goes through the same field conversion as UTC.
 */
#include "platform/wintime.h"

#include <time.h>

#include "platform/winerror.h"

namespace {

constexpr ULONGLONG kTicksPerSecond = 10000000ULL;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr LONGLONG kEpochDifference = 11644473600LL;

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
LONGLONG DaysFromCivil(LONGLONG y, unsigned m, unsigned d) {
  // January and February count as months of the previous year, so the leap day falls at the end of
  // the computed year. 1970-01-01 becomes year 1969, day 306, and the final sum 719468 - 719468
  // gives 0.
  y -= m <= 2;
  const LONGLONG era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<LONGLONG>(doe) - 719468;
}

void CivilFromDays(LONGLONG z, LONGLONG* y, unsigned* m, unsigned* d) {
  z += 719468;
  // The adjustment makes the division round down for negative z, which keeps doe within 0 to
  // 146096.
  const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The terms take out the leap days before dividing by 365. The last one matters on the final day
  // of an era: 146096 gives 145999 / 365 = 399, where it would otherwise reach 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<LONGLONG>(yoe) + era * 400 + (*m <= 2);
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Local offset from UTC in seconds at the given Unix time.
LONGLONG LocalOffsetAt(time_t t) {
  // The offset is positive east of UTC and includes daylight saving. A failed lookup yields 0, so
  // the time is then treated as UTC.
  struct tm local;
  if (!localtime_r(&t, &local)) return 0;
  return local.tm_gmtoff;
}

}  // namespace

ULONGLONG FileTimeToUInt64(const FILETIME& ft) {
  // The high half must be widened before the shift, since shifting a 32-bit value by 32 is
  // undefined.
  return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME FileTimeFromUInt64(ULONGLONG value) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return ft;
}

FILETIME FileTimeFromTimespec(const struct timespec& ts) {
  LONGLONG seconds = static_cast<LONGLONG>(ts.tv_sec) + kEpochDifference;
  // Times before 1601 have no unsigned tick value and become zero.
  if (seconds < 0) return FILETIME{};
  return FileTimeFromUInt64(static_cast<ULONGLONG>(seconds) * kTicksPerSecond +
                            static_cast<ULONGLONG>(ts.tv_nsec) / 100);
}

struct timespec TimespecFromFileTime(const FILETIME& ft) {
  ULONGLONG ticks = FileTimeToUInt64(ft);
  struct timespec ts;
  // Whole seconds are split off before the epoch is moved, so a time before 1970 gets negative
  // seconds with a nanosecond part that is still 0 to 999999900.
  ts.tv_sec = static_cast<time_t>(static_cast<LONGLONG>(ticks / kTicksPerSecond) - kEpochDifference);
  ts.tv_nsec = static_cast<long>((ticks % kTicksPerSecond) * 100);
  return ts;
}

void GetSystemTimeAsFileTime(FILETIME* time) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  *time = FileTimeFromTimespec(now);
}

void GetSystemTime(SYSTEMTIME* time) {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  FileTimeToSystemTime(&ft, time);
}

void GetLocalTime(SYSTEMTIME* time) {
  FILETIME ft, local;
  GetSystemTimeAsFileTime(&ft);
  FileTimeToLocalFileTime(&ft, &local);
  FileTimeToSystemTime(&local, time);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
  ULONGLONG ticks = FileTimeToUInt64(*fileTime);
  // Values with the top bit set are refused, and systemTime is left untouched.
  if (ticks >= 0x8000000000000000ULL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG totalSeconds = ticks / kTicksPerSecond;
  // The epoch difference is exactly 134774 days, so no remainder is lost. Days are negative before
  // 1970; adding 11 to the remainder below keeps the weekday positive, for example -1 gives 10 % 7
  // = 3, Wednesday.
  LONGLONG days = static_cast<LONGLONG>(totalSeconds / 86400) - kEpochDifference / 86400;
  ULONGLONG secondsOfDay = totalSeconds % 86400;
  LONGLONG y;
  unsigned m, d;
  CivilFromDays(days, &y, &m, &d);
  systemTime->wYear = static_cast<WORD>(y);
  systemTime->wMonth = static_cast<WORD>(m);
  systemTime->wDay = static_cast<WORD>(d);
  // 1970-01-01 was a Thursday.
  systemTime->wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);
  systemTime->wHour = static_cast<WORD>(secondsOfDay / 3600);
  systemTime->wMinute = static_cast<WORD>(secondsOfDay / 60 % 60);
  systemTime->wSecond = static_cast<WORD>(secondsOfDay % 60);
  systemTime->wMilliseconds = static_cast<WORD>(ticks % kTicksPerSecond / 10000);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* fileTime) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes kDays. Second 60 is refused.
  if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > kDays[st->wMonth - 1] + (st->wMonth == 2 && IsLeap(st->wYear) ? 1 : 0) || st->wHour > 23 ||
      st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  LONGLONG days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) + kEpochDifference / 86400;
  ULONGLONG seconds = static_cast<ULONGLONG>(days) * 86400 + st->wHour * 3600ULL + st->wMinute * 60ULL + st->wSecond;
  *fileTime = FileTimeFromUInt64(seconds * kTicksPerSecond + st->wMilliseconds * 10000ULL);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) {
  struct timespec ts = TimespecFromFileTime(*fileTime);
  LONGLONG offset = LocalOffsetAt(ts.tv_sec);
  LONGLONG ticks = static_cast<LONGLONG>(FileTimeToUInt64(*fileTime)) + offset * static_cast<LONGLONG>(kTicksPerSecond);
  *localFileTime = FileTimeFromUInt64(ticks < 0 ? 0 : static_cast<ULONGLONG>(ticks));
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime) {
  struct timespec ts = TimespecFromFileTime(*localFileTime);
  // The offset at the local reading taken as UTC, corrected once for a
  // change of offset in between.
  LONGLONG offset = LocalOffsetAt(ts.tv_sec);
  // With +1 changing to +2 at 01:00 UTC, local 01:30 first finds +2; looking again at 23:30 UTC
  // finds +1, giving 00:30 UTC.
  offset = LocalOffsetAt(static_cast<time_t>(ts.tv_sec - offset));
  LONGLONG ticks =
      static_cast<LONGLONG>(FileTimeToUInt64(*localFileTime)) - offset * static_cast<LONGLONG>(kTicksPerSecond);
  *fileTime = FileTimeFromUInt64(ticks < 0 ? 0 : static_cast<ULONGLONG>(ticks));
  return TRUE;
}
