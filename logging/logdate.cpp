/*
 * Turns a time and a pattern into text. FormatLogDate hands the logging clock's time to
 * FormatLogDateAt, which answers three named patterns with fixed forms and otherwise walks the
 * pattern, copying quoted parts and passing each run of equal characters to FormatDateField. That
 * function and the padding helpers append to the caller's string, so the pieces join in pattern
 * order.
 */
#include "logging/logdate.h"

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "logging/logclock.h"

namespace {

// The width is a minimum: 7 at width 2 gives "07", while 2024 at width 2 stays "2024".
void AppendPadded(std::string& out, int value, int width) {
  std::string digits = StrFormat("%d", value);
  if (static_cast<int>(digits.size()) < width) out.append(static_cast<size_t>(width) - digits.size(), '0');
  out += digits;
}

void AppendNamePadded(std::string& out, const char* name, int width) {
  std::string text = name;
  if (static_cast<int>(text.size()) < width) out.append(static_cast<size_t>(width) - text.size(), '0');
  out += text;
}

}  // namespace

const char* GetMonthName(int month, BOOL longForm) {
  static const char* const kLong[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "Aughust",  "September", "October", "November", "December"};
  static const char* const kShort[] = {"Jan.", "Feb.", "Mar.", "Apr.", "May.", "Jun.",
                                       "Jul.", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};
  // Tested before the month serves as an index; the tables start at 0, so March (3) reads entry 2.
  if (month < 1 || month > 12) return "[UnknownMonth]";
  return longForm ? kLong[month - 1] : kShort[month - 1];
}

void FormatDateField(std::string& out, const SYSTEMTIME& t, char letter, int count) {
  switch (letter) {
    // Three or more letters print the full year, fewer the years since 2000: for 2024, yyyy gives
    // 2024 and yy gives 24.
    case 'y': AppendPadded(out, count > 2 ? t.wYear : t.wYear - 2000, count); break;
    case 'M':
      // One or two letters give the number, three the short name, four or more the long one.
      if (count <= 2)
        AppendPadded(out, t.wMonth, count);
      else
        AppendNamePadded(out, GetMonthName(t.wMonth, count >= 4), count);
      break;
    case 'd': AppendPadded(out, t.wDay, count); break;
    case 'H': AppendPadded(out, t.wHour, count); break;
    // Hours 0 and 12 both print as 12, and 13 prints as 1.
    case 'h': AppendPadded(out, (t.wHour % 12) == 0 ? 12 : t.wHour % 12, count); break;
    case 'm': AppendPadded(out, t.wMinute, count); break;
    case 's': AppendPadded(out, t.wSecond, count); break;
    case 'S': AppendPadded(out, t.wMilliseconds, count); break;
    case 'a': out += t.wHour < 12 ? "AM" : "PM"; break;
    default: out += letter; break;
  }
}

std::string FormatLogDateAt(const char* pattern, const SYSTEMTIME& t) {
  // The named forms are tested before the letter loop, which would read the S of ISO8601 as
  // milliseconds.
  if (pattern == nullptr || *pattern == 0 || cstr::EqualsNoCase(pattern, "ISO8601")) {
    return StrFormat("%04d-%02d-%02d %02d:%02d:%02d,%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                     t.wMilliseconds);
  }
  if (cstr::EqualsNoCase(pattern, "YY_MM_dd_HH_mm_ss")) {
    return StrFormat("%02d-%02d-%02d %02d:%02d:%02d", t.wYear - 2000, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  }
  if (cstr::EqualsNoCase(pattern, "ABSOLUTE")) {
    return StrFormat("%02d:%02d:%02d,%03d", t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  }

  std::string out;
  const char* p = pattern;
  while (*p) {
    if (*p == '\'') {
      ++p;  // quoted part: copied, "''" gives one quote, a single quote closes
      while (*p) {
        if (*p == '\'') {
          if (p[1] == '\'') {
            out += '\'';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        out += *p++;
      }
      continue;
    }
    // A run ends at the first different character: dd.MM on 12 March passes 'd' twice, '.' once
    // and 'M' twice, and gives 12.03.
    char letter = *p;
    int count = 0;
    while (*p == letter) {
      ++count;
      ++p;
    }
    FormatDateField(out, t, letter, count);
  }
  return out;
}

std::string FormatLogDate(const char* pattern) { return FormatLogDateAt(pattern, GetLogLocalTime()); }
