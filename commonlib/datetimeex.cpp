/*
 * Converts points in time between calendar fields, seconds since 1970, FILETIME ticks and text.
 * The free functions work on FILETIME and SYSTEMTIME: they pass through seconds since 1970, take
 * the zone offset from localtime_r and use the two civil-date helpers for the calendar.
 * CDateTimeEx stores separate fields and does its own arithmetic by turning them into a 32-bit
 * seconds count and back, calling the free functions only for the clock, FILETIME and zone
 * changes. The weekday is stored beside the date, so code that sets the date must also set or
 * recompute it. Formatting reads the fields and picks names from one of two table sets, by
 * m_nLanguage or by DateLocale.
 */
#include "commonlib/datetimeex.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "commonlib/base/strformat.h"

namespace {

// Name tables, indexed by day of week (0 Sunday) or month (1-12).
const char* const kDayShortEn[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kDayFullEn[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kDayShortFr[7] = {"Dim.", "Lun.", "Mar.", "Mer.", "Jeu.", "Ven.", "Sam."};
const char* const kDayFullFr[7] = {"Dimanche", "Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi"};
const char* const kMonthShortEn[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthFullEn[13] = {"",     "January", "February",  "March",   "April",    "May",     "June",
                                      "July", "August",  "September", "October", "November", "December"};
const char* const kMonthShortFr[13] = {"",      "Jan.", "Fév.", "Mars", "Avr.", "Mai", "Juin",
                                       "Juil.", "Août", "Sep.", "Oct.", "Nov.", "Déc."};
const char* const kMonthFullFr[13] = {"",        "Janvier", "Février",   "Mars",    "Avril",    "Mai",     "Juin",
                                      "Juillet", "Août",    "Septembre", "Octobre", "Novembre", "Décembre"};

// The locales' own names, as the system's locale tables give them; the day
// tables start on Monday.
struct LocaleNames {
  // Months count from 0 here, unlike the 13-entry tables above, whose empty first entry lets the
  // month number index them directly. FormatToken therefore subtracts 1 from the month and rotates
  // the weekday before it reads these.
  const char* dayShort[7];
  const char* dayFull[7];
  const char* monthShort[12];
  const char* monthFull[12];
};
const LocaleNames kLocaleEn = {{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"},
                               {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"},
                               {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
                               {"January", "February", "March", "April", "May", "June", "July", "August", "September",
                                "October", "November", "December"}};
// Lower-case names, read by FormatToken; the capitalised French names above serve GetDayName and
// GetMonthName. The two sets also abbreviate differently, such as "Sep." there and "sept." here,
// so they cannot be merged without changing output.
const LocaleNames kLocaleFr = {
    {"lun.", "mar.", "mer.", "jeu.", "ven.", "sam.", "dim."},
    {"lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi", "dimanche"},
    {"janv.", "févr.", "mars", "avr.", "mai", "juin", "juil.", "août", "sept.", "oct.", "nov.", "déc."},
    {"janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre", "octobre", "novembre",
     "décembre"}};

const DateLocalePatterns kPatternsEn = {"M/d/yyyy", "dddd, MMMM d, yyyy", "h:mm:ss tt"};
const DateLocalePatterns kPatternsFr = {"dd/MM/yyyy", "dddd d MMMM yyyy", "HH:mm:ss"};

// Locale texts were read into a buffer of 15 characters.
std::string LocaleText(const char* s) { return std::string(s).substr(0, 14); }

// The C library's ASCII-to-integer rule on a component of at most 9
// characters (the parser's buffer).
int ComponentToInt(std::string_view s) {
  // Nine characters hold at most 999999999, which fits an int, so the loop below cannot overflow
  // however long the text is.
  s = s.substr(0, 9);
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int value = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') value = value * 10 + (s[i++] - '0');
  // Text without leading digits gives 0, and anything after the digits is ignored: " 07x" gives 7.
  return negative ? -value : value;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and the leap
  // day falls at the very end, where it shifts no other month.
  y -= m <= 2;
  // A 400-year era always has 146097 days. Subtracting 399 first makes the division round down for
  // negative years, which keeps yoe within 0 to 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day within the March-based year; (153 * month + 2) / 5 gives the days before each month, with
  // March as 0. January 1 has month 10, so (1530 + 2) / 5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day number of 1970-01-01 counted from 0000-03-01. For that date: era 4, yoe 369
  // and doe 135080 give 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of DaysFromCivil, with the same March-based years and 400-year eras; a change to one
// must be mirrored in the other.
void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days accumulated within the era before dividing by 365. Day 0 has doe
  // 135080, so (135080 - 92 + 3 - 0) / 365 = 369.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // March-based months 0 to 9 are March to December; 10 and 11 are January and February, which is
  // why the next line adds the year back for them.
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
}

constexpr long long kFileTimeEpochDays = -134774;  // 1601-01-01 relative to 1970-01-01
// FILETIME counts units of 100 nanoseconds, so one millisecond is 10000 ticks.
constexpr unsigned long long kTicksPerSecond = 10000000ULL;

unsigned long long FileTimeTicks(const FILETIME& ft) {
  // The high half is widened before the shift, because shifting a 32-bit value by 32 bits is
  // undefined.
  return (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

void SetFileTimeTicks(FILETIME& ft, unsigned long long ticks) {
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

// Seconds of the local zone east of UTC at the UTC instant t.
bool LocalOffsetAt(long long t, long& offset) {
  // Asks for the offset in force at that instant, so daylight saving is included; the same zone
  // can give different offsets for two values.
  time_t tt = static_cast<time_t>(t);
  struct tm tmv {};
  if (localtime_r(&tt, &tmv) == nullptr) return false;
  offset = tmv.tm_gmtoff;
  return true;
}

void SystemTimeFromUnix(long long seconds, unsigned ms, SYSTEMTIME& st) {
  long long days = seconds / 86400;
  long long rem = seconds % 86400;
  // C++ division rounds toward zero, so times before 1970 need one day moved back. For -1 second,
  // days 0 and rem -1 become day -1 and 86399, which is 1969-12-31 23:59:59.
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  long long y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  // Day 0 is a Thursday (4). days % 7 may be as low as -6, and adding 11 (4 + 7) keeps the sum
  // positive: day -1 gives 10 % 7 = 3, Wednesday.
  st.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);
  st.wHour = static_cast<WORD>(rem / 3600);
  st.wMinute = static_cast<WORD>((rem / 60) % 60);
  st.wSecond = static_cast<WORD>(rem % 60);
  st.wMilliseconds = static_cast<WORD>(ms);
}

}  // namespace

// The first variable that is set and not empty decides alone: with LC_ALL=C, a LANG of fr_FR is
// not looked at. The test is case-sensitive and reads only two letters.
DateLocale GetUserDateLocale() {
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') {
      return (v[0] == 'f' && v[1] == 'r') ? DateLocale::French : DateLocale::English;
    }
  }
  return DateLocale::English;
}

const DateLocalePatterns& GetDateLocalePatterns(DateLocale locale) {
  return locale == DateLocale::French ? kPatternsFr : kPatternsEn;
}

void GetLocalSystemTime(SYSTEMTIME& st) {
  const auto now = std::chrono::system_clock::now();
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  long long seconds = ms / 1000;
  // Stays 0 when the zone lookup fails, so the result is then UTC instead of an error.
  long offset = 0;
  LocalOffsetAt(seconds, offset);
  SystemTimeFromUnix(seconds + offset, static_cast<unsigned>(ms % 1000), st);
}

void GetUtcSystemTime(SYSTEMTIME& st) {
  const auto now = std::chrono::system_clock::now();
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  SystemTimeFromUnix(ms / 1000, static_cast<unsigned>(ms % 1000), st);
}

BOOL FileTimeToSystemTimeEx(const FILETIME& ft, SYSTEMTIME& st) {
  const unsigned long long ticks = FileTimeTicks(ft);
  // Counts with the top bit set are refused, and st is left as it was. Everything below ends
  // around the year 30828, so the year fits a WORD.
  if (ticks > 0x7FFFFFFFFFFFFFFFULL) return FALSE;
  const long long seconds = static_cast<long long>(ticks / kTicksPerSecond) + kFileTimeEpochDays * 86400;
  // Ticks below one millisecond are dropped, so converting to SYSTEMTIME and back may lose up to
  // 9999 ticks.
  SystemTimeFromUnix(seconds, static_cast<unsigned>((ticks % kTicksPerSecond) / 10000), st);
  return TRUE;
}

BOOL SystemTimeToFileTimeEx(const SYSTEMTIME& st, FILETIME& ft) {
  // Years run from the start of FILETIME to the last whole year that fits in 63 bits. wDayOfWeek
  // is not checked or used. GetMonthLength supplies the day limit, so February 29 passes only in
  // leap years.
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
      st.wDay > CDateTimeEx::GetMonthLength(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 ||
      st.wSecond > 59 || st.wMilliseconds > 999) {
    return FALSE;
  }
  // Subtracting the negative epoch constant moves the count to 1601, so days is never negative and
  // the unsigned arithmetic below holds.
  const long long days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - kFileTimeEpochDays;
  const unsigned long long seconds =
      static_cast<unsigned long long>(days) * 86400ULL + st.wHour * 3600ULL + st.wMinute * 60ULL + st.wSecond;
  SetFileTimeTicks(ft, seconds * kTicksPerSecond + st.wMilliseconds * 10000ULL);
  return TRUE;
}

BOOL FileTimeToLocalFileTimeEx(const FILETIME& utc, FILETIME& local) {
  const unsigned long long ticks = FileTimeTicks(utc);
  const long long unixSeconds = static_cast<long long>(ticks / kTicksPerSecond) + kFileTimeEpochDays * 86400;
  long offset = 0;
  if (!LocalOffsetAt(unixSeconds, offset)) return FALSE;
  const long long shift = static_cast<long long>(offset) * static_cast<long long>(kTicksPerSecond);
  // Stops the shifted count from falling below 1601 or passing the signed 64-bit limit; local is
  // not written in that case.
  if ((shift < 0 && ticks < static_cast<unsigned long long>(-shift)) ||
      (shift > 0 && ticks > 0x7FFFFFFFFFFFFFFFULL - static_cast<unsigned long long>(shift))) {
    return FALSE;
  }
  // A negative shift works through unsigned wraparound: adding its 64-bit pattern subtracts its
  // magnitude, and the check above has ruled out going below zero.
  SetFileTimeTicks(local, ticks + static_cast<unsigned long long>(shift));
  return TRUE;
}

BOOL LocalFileTimeToFileTimeEx(const FILETIME& local, FILETIME& utc) {
  const unsigned long long ticks = FileTimeTicks(local);
  if (ticks > 0x7FFFFFFFFFFFFFFFULL) return FALSE;
  const long long localSeconds = static_cast<long long>(ticks / kTicksPerSecond) + kFileTimeEpochDays * 86400;
  // The offset at the local reading taken as UTC, then corrected once for a
  // zone change between the two instants.
  long offset = 0;
  if (!LocalOffsetAt(localSeconds, offset)) return FALSE;
  long second = 0;
  // Take a zone that moves from UTC+1 to UTC+2 at 01:00 UTC. Local 01:30 read as UTC first gives 2
  // hours; 01:30 minus 2 hours is 23:30 UTC, where the offset is 1 hour, so the result is 00:30
  // UTC.
  if (!LocalOffsetAt(localSeconds - offset, second)) return FALSE;
  const long long shift = static_cast<long long>(second) * static_cast<long long>(kTicksPerSecond);
  if ((shift > 0 && ticks < static_cast<unsigned long long>(shift)) ||
      (shift < 0 && ticks > 0x7FFFFFFFFFFFFFFFULL - static_cast<unsigned long long>(-shift))) {
    return FALSE;
  }
  SetFileTimeTicks(utc, ticks - static_cast<unsigned long long>(shift));
  return TRUE;
}

// ---------------------------------------------------------------------------

CDateTimeEx::CDateTimeEx(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD milliseconds)
    : m_wMilliseconds(milliseconds),
      m_wSecond(second),
      m_wMinute(minute),
      m_wHour(hour),
      m_wDay(day),
      m_wMonth(month),
      m_wYear(year) {
  // The fields are stored without range checks; only the weekday is derived. It must come last,
  // since it reads year, month and day.
  ComputeDayOfWeek();
}

CDateTimeEx::CDateTimeEx(int seconds) {
  if (seconds == -1) {
    SetNowLocal();
  } else if (seconds == -2) {
    SetNowUtc();
  } else {
    // Other negative numbers wrap to large unsigned counts: -3 becomes 4294967293, which is in
    // February 2106.
    SetSecondsSince1970(static_cast<DWORD>(seconds));
  }
}

CDateTimeEx::CDateTimeEx(const std::string& text) { SetFromText(text); }

CDateTimeEx::CDateTimeEx(const SYSTEMTIME& st) { SetSystemTime(st); }

CDateTimeEx::CDateTimeEx(const FILETIME& ft, BOOL toLocal) { SetFileTime(ft, toLocal); }

void CDateTimeEx::ComputeDayOfWeek() { m_wDayOfWeek = static_cast<WORD>(GetDayOfWeekFromDays(GetDaysSince1970())); }

// Copies the date and time only; m_wBaseYear and m_nLanguage stay as they are in this object.
void CDateTimeEx::CopyFrom(const CDateTimeEx& other) {
  m_wMilliseconds = other.m_wMilliseconds;
  m_wSecond = other.m_wSecond;
  m_wMinute = other.m_wMinute;
  m_wHour = other.m_wHour;
  m_wDayOfWeek = other.m_wDayOfWeek;
  m_wDay = other.m_wDay;
  m_wMonth = other.m_wMonth;
  m_wYear = other.m_wYear;
}

void CDateTimeEx::SetNowLocal() {
  SYSTEMTIME st;
  GetLocalSystemTime(st);
  SetSystemTime(st);
}

void CDateTimeEx::SetNowUtc() {
  SYSTEMTIME st;
  GetUtcSystemTime(st);
  SetSystemTime(st);
}

// Takes the weekday as given instead of computing it, and checks no field, so a caller filling st
// by hand must supply a matching wDayOfWeek.
void CDateTimeEx::SetSystemTime(const SYSTEMTIME& st) {
  m_wYear = st.wYear;
  m_wMonth = st.wMonth;
  m_wDayOfWeek = st.wDayOfWeek;
  m_wDay = st.wDay;
  m_wHour = st.wHour;
  m_wMinute = st.wMinute;
  m_wSecond = st.wSecond;
  m_wMilliseconds = st.wMilliseconds;
}

void CDateTimeEx::GetSystemTime(SYSTEMTIME& st) const {
  st.wYear = m_wYear;
  st.wMonth = m_wMonth;
  st.wDayOfWeek = m_wDayOfWeek;
  st.wDay = m_wDay;
  st.wHour = m_wHour;
  st.wMinute = m_wMinute;
  st.wSecond = m_wSecond;
  st.wMilliseconds = m_wMilliseconds;
}

void CDateTimeEx::SetFileTime(const FILETIME& ft, BOOL toLocal) {
  FILETIME source = ft;
  if (toLocal && !FileTimeToLocalFileTimeEx(ft, source)) return;  // value left unchanged
  SYSTEMTIME st;
  if (FileTimeToSystemTimeEx(source, st)) SetSystemTime(st);
}

void CDateTimeEx::GetFileTime(FILETIME& ft) const {
  SYSTEMTIME st;
  GetSystemTime(st);
  // Fields that form no valid date from 1601 on, such as month 13, give a zero FILETIME, since the
  // caller gets no return value to test.
  if (!SystemTimeToFileTimeEx(st, ft)) ft = FILETIME{};
}

BOOL CDateTimeEx::ConvertZone(BOOL (*convert)(const FILETIME&, FILETIME&)) {
  SYSTEMTIME st;
  GetSystemTime(st);
  FILETIME from, to;
  // Each step runs only if the one before succeeded, and this object is written only after all
  // three. The last step also yields a fresh weekday, needed when the zone shift crosses midnight.
  if (!SystemTimeToFileTimeEx(st, from) || !convert(from, to) || !FileTimeToSystemTimeEx(to, st)) return FALSE;
  SetSystemTime(st);
  return TRUE;
}

BOOL CDateTimeEx::ConvertToLocal() { return ConvertZone(FileTimeToLocalFileTimeEx); }

BOOL CDateTimeEx::ConvertToUtc() { return ConvertZone(LocalFileTimeToFileTimeEx); }

// Adds whole months, then whole years from m_wBaseYear, to a zero-based day. Years before the base
// add nothing, so the count is meaningful only from 1970 on. It counts upward year by year, so its
// cost grows with the year.
DWORD CDateTimeEx::GetDaysSince1970() const {
  DWORD days = static_cast<DWORD>(m_wDay) - 1U;
  for (unsigned m = 1; m < m_wMonth; ++m) days += GetMonthLength(m_wYear, m);
  for (unsigned y = m_wBaseYear; y < m_wYear; ++y) days += GetDaysInYear(y);
  return days;
}

// Counts from 1: 2024-03-01 gives 1 + 31 + 29 = 61.
unsigned CDateTimeEx::GetDayOfYear() const {
  unsigned days = m_wDay;
  for (unsigned m = 1; m < m_wMonth; ++m) days += GetMonthLength(m_wYear, m);
  return days;
}

DWORD CDateTimeEx::GetSecondsSince1970() const {
  // The 32-bit result wraps after 2106-02-07 06:28:15, so the methods built on it, such as
  // AddSeconds and DiffSeconds, share that limit; Compare does not.
  return GetDaysSince1970() * 86400U + m_wHour * 3600U + m_wMinute * 60U + m_wSecond;
}

// Milliseconds are left untouched, so AddSeconds and the other callers keep the fraction already
// stored.
void CDateTimeEx::SetSecondsSince1970(DWORD seconds) {
  m_wSecond = static_cast<WORD>(seconds % 60);
  m_wMinute = static_cast<WORD>((seconds / 60) % 60);
  m_wHour = static_cast<WORD>((seconds / 3600) % 24);
  DWORD days = seconds / 86400;
  m_wDayOfWeek = static_cast<WORD>(GetDayOfWeekFromDays(days));
  DWORD left = 0;
  // The year must be known before the month, because February's length depends on it. Day 11016
  // gives 2000 with 59 left, then February with 28 left, then day 29: 2000-02-29.
  m_wYear = static_cast<WORD>(GetYearFromDays(days, left, m_wBaseYear));
  m_wMonth = static_cast<WORD>(GetMonthFromDays(left, m_wYear, left));
  m_wDay = static_cast<WORD>(left + 1);
}

ULONGLONG CDateTimeEx::GetMillisecondsSince1970() const {
  return static_cast<ULONGLONG>(GetSecondsSince1970()) * 1000ULL + m_wMilliseconds;
}

void CDateTimeEx::SetMillisecondsSince1970(ULONGLONG ms) {
  m_wMilliseconds = static_cast<WORD>(ms % 1000);
  // The seconds are cut to 32 bits, the same range as SetSecondsSince1970.
  SetSecondsSince1970(static_cast<DWORD>(ms / 1000));
}

BOOL CDateTimeEx::SetFromText(const std::string& text) {
  // Defaults for parts the text leaves out: "2024/03" ends as 2024-03-01 00:00:00.000. The text
  // has no place for milliseconds, so they end as 0.
  m_wBaseYear = 1970;
  m_wYear = 1970;
  m_wMonth = 1;
  m_wDay = 1;
  m_wHour = 0;
  m_wMinute = 0;
  m_wSecond = 0;
  m_wMilliseconds = 0;

  std::string_view t(text);
  auto component = [&](size_t from, size_t to) {
    return static_cast<WORD>(ComponentToInt(t.substr(from, to == std::string_view::npos ? to : to - from)));
  };
  // Runs once; each break leaves as soon as a separator is missing, and the weekday below is still
  // computed. "2024-03-05 14:30" finds its separators at 4, 7, 10 and 13, then takes 30 as the
  // minute and keeps second 0.
  do {
    // A slash anywhere is preferred over a dash; the month's end is searched for in the same
    // order.
    size_t sep = t.find('/');
    if (sep == std::string_view::npos) sep = t.find('-');
    if (sep == std::string_view::npos) {
      m_wYear = component(0, std::string_view::npos);
      break;
    }
    m_wYear = component(0, sep);
    size_t monthEnd = t.find('/', sep + 1);
    if (monthEnd == std::string_view::npos) monthEnd = t.find('-', sep + 1);
    m_wMonth = component(sep + 1, monthEnd);
    if (monthEnd == std::string_view::npos) break;
    const size_t dayEnd = t.find(' ', monthEnd + 1);
    m_wDay = component(monthEnd + 1, dayEnd);
    if (dayEnd == std::string_view::npos) break;
    const size_t hourEnd = t.find(':', dayEnd + 1);
    m_wHour = component(dayEnd + 1, hourEnd);
    if (hourEnd == std::string_view::npos) break;
    const size_t minuteEnd = t.find(':', hourEnd + 1);
    m_wMinute = component(hourEnd + 1, minuteEnd);
    if (minuteEnd == std::string_view::npos) break;
    m_wSecond = component(minuteEnd + 1, std::string_view::npos);
  } while (false);
  ComputeDayOfWeek();
  // TRUE is returned for every text, and components are not range checked, so the result does not
  // tell whether the text was a date.
  return TRUE;
}

void CDateTimeEx::SetMaxValue() {
  m_wYear = 9999;
  m_wMonth = 12;
  m_wDay = 31;
  // Set directly instead of computed. IsMaxValue tests for this same 0, so the two methods must
  // change together.
  m_wDayOfWeek = 0;
  m_wHour = 23;
  m_wMinute = 59;
  m_wSecond = 59;
  m_wMilliseconds = 999;
}

BOOL CDateTimeEx::IsMaxValue() const {
  return m_wYear == 9999 && m_wMonth == 12 && m_wDay == 31 && m_wDayOfWeek == 0 && m_wHour == 23 && m_wMinute == 59 &&
         m_wSecond == 59 && m_wMilliseconds == 999;
}

// The seconds count of this date, 4102444799, still fits a DWORD but not a signed int. Parsing
// also clears the milliseconds, unlike SetMaxValue.
void CDateTimeEx::SetMax2099() { SetFromText("2099/12/31 23:59:59"); }

void CDateTimeEx::SetEpoch() { SetSecondsSince1970(0); }

// Tests whole seconds only, so 1970-01-01 00:00:00.500 also counts as the epoch.
BOOL CDateTimeEx::IsEpoch() const { return GetSecondsSince1970() == 0; }

// Includes the weekday, which Compare leaves out. Two values with equal dates but different stored
// weekdays are therefore unequal here, while IsLessOrEqual and IsGreaterOrEqual both hold.
BOOL CDateTimeEx::IsEqual(const CDateTimeEx& o) const {
  return m_wYear == o.m_wYear && m_wMonth == o.m_wMonth && m_wDay == o.m_wDay && m_wDayOfWeek == o.m_wDayOfWeek &&
         m_wHour == o.m_wHour && m_wMinute == o.m_wMinute && m_wSecond == o.m_wSecond &&
         m_wMilliseconds == o.m_wMilliseconds;
}

// Compares field by field from year down to millisecond, so the first difference decides, and
// dates past the 32-bit seconds range still order properly.
int CDateTimeEx::Compare(const CDateTimeEx& o) const {
  const WORD a[7] = {m_wYear, m_wMonth, m_wDay, m_wHour, m_wMinute, m_wSecond, m_wMilliseconds};
  const WORD b[7] = {o.m_wYear, o.m_wMonth, o.m_wDay, o.m_wHour, o.m_wMinute, o.m_wSecond, o.m_wMilliseconds};
  for (int i = 0; i < 7; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// A negative n works through unsigned wraparound: -60 becomes 4294967236, and adding it modulo
// 2^32 takes 60 seconds away.
void CDateTimeEx::AddSeconds(int n) { SetSecondsSince1970(GetSecondsSince1970() + static_cast<DWORD>(n)); }

void CDateTimeEx::SubtractSeconds(int n) { SetSecondsSince1970(GetSecondsSince1970() - static_cast<DWORD>(n)); }

// Leaves a duration stored as a date: a difference of 2 days and 3 hours becomes 1970-01-03
// 03:00:00, which Format mode 1 prints as "2+03:00:00" with the default separator.
void CDateTimeEx::SubtractDateTime(const CDateTimeEx& other) {
  SetSecondsSince1970(GetSecondsSince1970() - other.GetSecondsSince1970());
}

int CDateTimeEx::DiffSeconds(const CDateTimeEx& other) const {
  // The signed reading of the wrapped difference is right while the two times are less than 2^31
  // seconds, about 68 years, apart.
  return static_cast<int>(GetSecondsSince1970() - other.GetSecondsSince1970());
}

BOOL CDateTimeEx::IsLeapYear(unsigned year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned CDateTimeEx::GetDaysInYear(unsigned year) { return IsLeapYear(year) ? 366 : 365; }

// Takes month before year, the reverse of GetMonthLength, and marks a bad month with 65535 where
// that one returns 0.
WORD CDateTimeEx::GetDaysInMonth(unsigned month, unsigned year) {
  if (month < 1 || month > 12) return 65535;
  return static_cast<WORD>(GetMonthLength(year, month));
}

unsigned CDateTimeEx::GetMonthLength(unsigned year, unsigned month) {
  static const unsigned kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The 0 makes a bad month fail the day check in SystemTimeToFileTimeEx and add nothing to the
  // day sums.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month];
}

unsigned CDateTimeEx::GetDayOfWeekFromDays(DWORD days) { return (days + 4U) % 7U; }

// daysLeft is the zero-based day within the returned year: 365 days from 1970 give 1971 with 0
// left.
unsigned CDateTimeEx::GetYearFromDays(DWORD days, DWORD& daysLeft, unsigned baseYear) {
  unsigned year = baseYear;
  while (days >= GetDaysInYear(year)) {
    days -= GetDaysInYear(year);
    ++year;
  }
  daysLeft = days;
  return year;
}

unsigned CDateTimeEx::GetMonthFromDays(DWORD daysInYear, unsigned year, DWORD& daysLeft) {
  unsigned month = 1;
  // Stopping at 12 leaves any excess days in December, so the month never passes the table.
  // daysInYear is a copy, which lets callers pass the same variable for input and daysLeft.
  while (month < 12 && daysInYear >= GetMonthLength(year, month)) {
    daysInYear -= GetMonthLength(year, month);
    ++month;
  }
  daysLeft = daysInYear;
  return month;
}

std::string CDateTimeEx::GetDayName(BOOL full) const {
  if (m_nLanguage == LangEnglish) {
    // SetSystemTime stores weekdays unchecked, so the index is tested before the table is read.
    if (m_wDayOfWeek > 6) return "[None]";
    return full ? kDayFullEn[m_wDayOfWeek] : kDayShortEn[m_wDayOfWeek];
  }
  if (m_nLanguage == LangFrench) {
    if (m_wDayOfWeek > 6) return "[Aucun]";
    return full ? kDayFullFr[m_wDayOfWeek] : kDayShortFr[m_wDayOfWeek];
  }
  return "[No language defined]";
}

std::string CDateTimeEx::GetMonthName(BOOL full) const {
  if (m_nLanguage == LangEnglish) {
    if (m_wMonth > 12) return "[None])";
    return full ? kMonthFullEn[m_wMonth] : kMonthShortEn[m_wMonth];
  }
  if (m_nLanguage == LangFrench) {
    if (m_wMonth > 12) return "[Aucun]";
    return full ? kMonthFullFr[m_wMonth] : kMonthShortFr[m_wMonth];
  }
  return "[No language defined]";
}

// Reads the environment on each call; pass a locale to the other overload for output that must not
// depend on it.
std::string CDateTimeEx::Format(unsigned mode, const std::string& sep) const {
  return Format(mode, sep, GetUserDateLocale());
}

std::string CDateTimeEx::Format(unsigned mode, const std::string& sep, DateLocale locale) const {
  const int y = m_wYear, mo = m_wMonth, d = m_wDay, h = m_wHour, mi = m_wMinute, s = m_wSecond;
  switch (mode) {
    case 0:
    case 12: return StrFormat("%04d/%02d/%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    case 1: return StrFormat("%u%s%02d:%02d:%02d", GetDaysSince1970(), sep.c_str(), h, mi, s);
    case 2: return StrFormat("%04d/%02d/%02d", y, mo, d);
    case 3: return StrFormat("%02d/%02d/%04d %02d:%02d:%02d", d, mo, y, h, mi, s);
    case 4: return StrFormat("%02d/%02d/%04d %02d:%02d:%02d", mo, d, y, h, mi, s);
    case 5: return StrFormat("%02d/%02d %02d:%02d:%02d", d, mo, h, mi, s);
    case 6: return StrFormat("%02d/%02d %02d:%02d:%02d", mo, d, h, mi, s);
    case 7: return StrFormat("%u%s%02d:%02d", GetDaysSince1970(), sep.c_str(), h, mi);
    case 8:
      // Names follow m_nLanguage here, not the locale argument, which affects only modes 50 to 53.
      return StrFormat("%s %d %s %d - %02d:%02d:%02d", GetDayName(TRUE).c_str(), d, GetMonthName(TRUE).c_str(), y, h,
                       mi, s);
    case 9: return StrFormat("%02d/%02d/%04d %02d:%02d", d, mo, y, h, mi);
    case 10: return StrFormat("%04d%02d%02d", y, mo, d);
    case 11:
    case 15: return StrFormat("%04d%02d%02d-%02d%02d%02d", y, mo, d, h, mi, s);
    case 13: {
      // The last three digits come from the steady clock, not m_wMilliseconds, so formatting the
      // same value twice may give different text.
      const auto ticks =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count();
      return StrFormat("%04d%02d%02d%02d%02d%02d%03d", y, mo, d, h, mi, s, static_cast<int>(ticks % 1000));
    }
    case 14: return StrFormat("%02d:%02d:%02d", h, mi, s);
    case 16: return StrFormat("%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    case 50:
    case 51:
    case 52:
    case 53: {
      const DateLocalePatterns& p = GetDateLocalePatterns(locale);
      // Modes 50 and 51 are the short and long date; 52 and 53 are the same two followed by the
      // time.
      std::string pattern = (mode == 50 || mode == 52) ? p.shortDate : p.longDate;
      if (mode >= 52) pattern += std::string(" ") + p.time;
      return FormatPattern(pattern.substr(0, 99), locale);
    }
    default: return StrFormat("[Unknown mode(%u)]", mode);
  }
}

std::string CDateTimeEx::FormatPattern(const std::string& pattern) const {
  return FormatPattern(pattern, GetUserDateLocale());
}

// Splits the pattern into runs of letters and runs of other characters; letters go to FormatToken
// and the rest is copied. "dd/MM/yyyy" on 2024-03-05 gives "05/03/2024". Tokens need a separator
// between them: "yyyyMMdd" is a single run that FormatToken does not know, so it comes out
// unchanged.
std::string CDateTimeEx::FormatPattern(const std::string& pattern, DateLocale locale) const {
  auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  std::string out;
  size_t i = 0;
  while (i < pattern.size()) {
    const bool letters = isLetter(pattern[i]);
    size_t j = i;
    while (j < pattern.size() && isLetter(pattern[j]) == letters) ++j;
    // An overlong run replaces the whole result, including the text already built.
    if (j - i >= 100) return "[FormatStringTooLong]";
    const std::string run = pattern.substr(i, j - i);
    out += letters ? FormatToken(run, locale) : run;
    i = j;
  }
  return out;
}

std::string CDateTimeEx::FormatToken(const std::string& token) const { return FormatToken(token, GetUserDateLocale()); }

std::string CDateTimeEx::FormatToken(const std::string& t, DateLocale locale) const {
  const LocaleNames& names = locale == DateLocale::French ? kLocaleFr : kLocaleEn;
  const unsigned hour12 = [this] {
    // 43200 seconds is noon. Hours 0 and 12 both come to 0 and are shown as 12, while 13 becomes
    // 1.
    unsigned h = (m_wHour * 3600U + m_wMinute * 60U < 43200U) ? m_wHour : m_wHour - 12U;
    return h == 0 ? 12U : h;
  }();
  if (t == "d") return StrFormat("%u", static_cast<unsigned>(m_wDay));
  if (t == "dd") return StrFormat("%02u", static_cast<unsigned>(m_wDay));
  if (t == "ddd" || t == "dddd") {
    // Turns Sunday-first numbering into the Monday-first tables: Sunday 0 becomes 6 and Monday 1
    // becomes 0. The modulo also keeps an unchecked weekday inside the table.
    const unsigned idx = (m_wDayOfWeek + 6U) % 7U;
    return LocaleText(t == "ddd" ? names.dayShort[idx] : names.dayFull[idx]);
  }
  if (t == "M") return StrFormat("%u", static_cast<unsigned>(m_wMonth));
  if (t == "MM") return StrFormat("%02u", static_cast<unsigned>(m_wMonth));
  if (t == "MMM" || t == "MMMM") {
    if (m_wMonth < 1 || m_wMonth > 12) return "";
    return LocaleText(t == "MMM" ? names.monthShort[m_wMonth - 1] : names.monthFull[m_wMonth - 1]);
  }
  if (t == "yy") return StrFormat("%02u", static_cast<unsigned>(m_wYear) - 2000U);
  if (t == "yyyy") return StrFormat("%04u", static_cast<unsigned>(m_wYear));
  if (t == "h") return StrFormat("%u", hour12);
  if (t == "hh") return StrFormat("%02u", hour12);
  if (t == "H") return StrFormat("%u", static_cast<unsigned>(m_wHour));
  if (t == "HH") return StrFormat("%02u", static_cast<unsigned>(m_wHour));
  if (t == "m") return StrFormat("%u", static_cast<unsigned>(m_wMinute));
  if (t == "mm") return StrFormat("%02u", static_cast<unsigned>(m_wMinute));
  if (t == "s") return StrFormat("%u", static_cast<unsigned>(m_wSecond));
  if (t == "ss") return StrFormat("%02u", static_cast<unsigned>(m_wSecond));
  if (t == "S") return StrFormat("%u", static_cast<unsigned>(m_wMilliseconds));
  if (t == "SS") return StrFormat("%02u", static_cast<unsigned>(m_wMilliseconds));
  if (t == "SSS") return StrFormat("%03u", static_cast<unsigned>(m_wMilliseconds));
  if (t == "tt") return (m_wHour * 3600U + m_wMinute * 60U < 43200U) ? "A.M." : "P.M.";
  // Unknown letter runs come back as they are, so plain words in a pattern survive, unless a word
  // is itself a token, such as "d" or "h".
  return t;
}

std::string GetNowText(unsigned mode) {
  CDateTimeEx now(-1);
  return now.Format(mode, "+");
}
