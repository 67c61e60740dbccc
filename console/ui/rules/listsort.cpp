/*
 * Compares two cell texts by a column's sort type and picks the direction after a header click.
 * Dates are first turned into seconds, so both accepted spellings compare with each other. Each
 * comparison works out an ascending result and multiplies it by the sign of the direction.
 */
#include "console/ui/rules/listsort.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "commonlib/base/cstringex.h"

namespace {

std::optional<long long> ToSeconds(int y, int mo, int d, int h, int mi, int s) {
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60) {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // timegm takes the fields as UTC, so the machine's time zone and daylight saving do not shift
  // the result.
  return static_cast<long long>(timegm(&tm));
}

}  // namespace

std::optional<long long> ParseListDate(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char tail = 0;
  // The final %c catches a character after the seconds: it makes the count 7, which is refused.
  // "2024-03-05 10:20" gives 5 and is read with 0 seconds; an hour without minutes gives 4 and is
  // refused.
  int n = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail);
  if (n == 3 || n == 5 || n == 6) return ToSeconds(y, mo, d, h, mi, s);
  h = mi = s = 0;
  n = std::sscanf(text.c_str(), "%2d/%2d/%4d %2d:%2d:%2d%c", &d, &mo, &y, &h, &mi, &s, &tail);
  if (n == 3 || n == 5 || n == 6) return ToSeconds(y, mo, d, h, mi, s);
  return std::nullopt;
}

int ListSortCompare(int type, const std::string& a, const std::string& b, bool ascending,
                    std::optional<long long> reference) {
  const int sign = ascending ? 1 : -1;
  switch (type) {
    case kSortTextNoCase: {
      int c = cstr::CompareNoCase(a, b);
      // The result is cut to -1, 0 or 1 before the sign is applied, so the size of the library's
      // answer never matters.
      return sign * (c < 0 ? -1 : c > 0 ? 1 : 0);
    }
    case kSortTextCase: {
      int c = a.compare(b);
      return sign * (c < 0 ? -1 : c > 0 ? 1 : 0);
    }
    case kSortInteger: {
      // Leading digits count and the rest is ignored: "12 MB" compares as 12, a text without a
      // number as 0.
      long long x = std::strtol(a.c_str(), nullptr, 10);
      long long y = std::strtol(b.c_str(), nullptr, 10);
      return sign * (x < y ? -1 : x > y ? 1 : 0);
    }
    case kSortDate:
    case kSortDateRelative: {
      auto x = ParseListDate(a);
      auto y = ParseListDate(b);
      if (!x || !y) return 0;
      if (type == kSortDateRelative && reference) {
        // With a reference of 12:00, a time of 08:00 on that day moves to the next day and so
        // sorts after 20:00.
        if (*x < *reference) *x += 86400;
        if (*y < *reference) *y += 86400;
      }
      return sign * (*x < *y ? -1 : 1);
    }
    case kSortReal: {
      double x = std::strtod(a.c_str(), nullptr);
      double y = std::strtod(b.c_str(), nullptr);
      return sign * (x < y ? -1 : 1);
    }
    default: return 0;
  }
}

bool ListSortAscendingAfterClick(int sortedColumn, bool ascending, int column) {
  return column == sortedColumn ? !ascending : true;
}
