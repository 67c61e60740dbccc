#include "console/ui/rules/textentryrules.h"

std::tm CDateTimeRules::Tick(const std::tm& date, const std::tm& time) {
  std::tm joined{};
  joined.tm_year = date.tm_year;
  joined.tm_mon = date.tm_mon;
  joined.tm_mday = date.tm_mday;
  joined.tm_hour = time.tm_hour;
  joined.tm_min = time.tm_min;
  joined.tm_sec = time.tm_sec + 1;
  joined.tm_isdst = 0;
  // timegm normalises the carried second into minutes, hours and days.
  time_t seconds = timegm(&joined);
  std::tm next{};
  gmtime_r(&seconds, &next);
  return next;
}
