// The clock of the logging framework: the local time that date patterns,
// daily file names and log lines show, and the millisecond tick count of the
// loggers. Tests install their own clock to drive day changes.
#pragma once

#include "platform/wintypes.h"

class ILogClock {
 public:
  virtual ~ILogClock() = default;
  // The current local time, milliseconds included.
  virtual SYSTEMTIME LocalTime() = 0;
  // Milliseconds since an arbitrary start, wrapping modulo 2^32.
  virtual DWORD TickCount() = 0;
};

// Installs `clock` for the whole process (not owned; it must outlive its use);
// nullptr restores the system clock.
void SetLogClock(ILogClock* clock);

SYSTEMTIME GetLogLocalTime();
DWORD GetLogTickCount();
