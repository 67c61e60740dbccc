// Win32-shaped time calls: SYSTEMTIME and FILETIME (100-nanosecond intervals
// since 1601-01-01 UTC) and the conversions between them.
#pragma once

#include <ctime>

#include "platform/wintypes.h"

void GetSystemTime(SYSTEMTIME* time);  // now, UTC
void GetLocalTime(SYSTEMTIME* time);   // now, local time
void GetSystemTimeAsFileTime(FILETIME* time);

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
// FALSE (87) for fields out of range; wDayOfWeek is ignored.
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
// Shift by the local offset that holds at that moment.
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime);

// Between FILETIME and the Unix clock.
FILETIME FileTimeFromTimespec(const struct timespec& ts);
struct timespec TimespecFromFileTime(const FILETIME& ft);
ULONGLONG FileTimeToUInt64(const FILETIME& ft);
FILETIME FileTimeFromUInt64(ULONGLONG value);
