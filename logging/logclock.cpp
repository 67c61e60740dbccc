/*
 * Supplies local time and millisecond ticks to the logging code, from the installed clock if there
 * is one and otherwise from the system clocks.
 */
#include "logging/logclock.h"

#include <atomic>
#include <ctime>

namespace {

// Constant-initialised, so a logger built during static initialisation already reads null here.
std::atomic<ILogClock*> g_clock{nullptr};

SYSTEMTIME SystemLocalTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  SYSTEMTIME st;
  st.wYear = static_cast<WORD>(local.tm_year + 1900);
  st.wMonth = static_cast<WORD>(local.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(local.tm_wday);
  st.wDay = static_cast<WORD>(local.tm_mday);
  st.wHour = static_cast<WORD>(local.tm_hour);
  st.wMinute = static_cast<WORD>(local.tm_min);
  st.wSecond = static_cast<WORD>(local.tm_sec);
  st.wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
  return st;
}

DWORD SystemTickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  unsigned long long ms =
      static_cast<unsigned long long>(ts.tv_sec) * 1000ULL + static_cast<unsigned long long>(ts.tv_nsec) / 1000000ULL;
  // The cast keeps the low 32 bits, so the count wraps after about 49.7 days: 4294967297 ms
  // becomes 1.
  return static_cast<DWORD>(ms);
}

}  // namespace

void SetLogClock(ILogClock* clock) { g_clock.store(clock); }

SYSTEMTIME GetLogLocalTime() {
  // Loaded once, so the null test and the call use the same pointer even if SetLogClock runs in
  // between.
  ILogClock* clock = g_clock.load();
  return clock ? clock->LocalTime() : SystemLocalTime();
}

DWORD GetLogTickCount() {
  ILogClock* clock = g_clock.load();
  return clock ? clock->TickCount() : SystemTickCount();
}
