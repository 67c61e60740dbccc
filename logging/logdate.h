// Date patterns of the logging framework.
#pragma once

#include <string>

#include "platform/wintypes.h"

// The current local time (GetLogLocalTime) formatted by `pattern`: null,
// empty or "ISO8601" give 2024-03-12 14:05:09,042; "YY_MM_dd_HH_mm_ss" and
// "ABSOLUTE" have fixed forms; anything else is a letter pattern (yyyy, MM,
// dd, HH, hh, mm, ss, SSS, a, quoted literal parts).
std::string FormatLogDate(const char* pattern);
// The same for a given time.
std::string FormatLogDateAt(const char* pattern, const SYSTEMTIME& time);
// Appends the text of one run of `count` equal pattern letters.
void FormatDateField(std::string& out, const SYSTEMTIME& time, char letter, int count);
// "January" / "Jan." ...; "[UnknownMonth]" out of 1-12.
const char* GetMonthName(int month, BOOL longForm);
