// Stopwatches, durations and duration statistics in nanoseconds, each with a
// name and one text template for its value in a chosen unit.
//
// Template fields: {1} the number ("%0.3lf"), {2} the unit ("nanos",
// "micros", "millis", "secs"), {3} the name, {4} the prefix of the class.
// The default template is "{4}{3}:{1} {2}".
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// Units of the text forms. AUTO picks the unit by magnitude with a threshold
// h: nanos below h, else micros while v / 1000 < h, else millis while
// v / 1000000 < h, else secs.
enum class DurationUnit { Auto, Micros, Millis, Nanos, Secs };

// The text of `nanoseconds` by the rules above.
std::string FormatDurationText(LONGLONG nanoseconds, DurationUnit unit, const char* textTemplate,
                               const std::string& name, const std::string& prefix, ULONGLONG threshold = 1000);
// The template (default "{1}") with every "{1}" replaced by the part of the
// text after its last colon (the whole text when it has none).
std::string FormatNameAfterColon(const std::string& text, const char* textTemplate = nullptr);

// Process-wide prefixes ({4}) of the three classes; empty at start.
std::string GetChronoTextPrefix();
void SetChronoTextPrefix(const char* prefix);
std::string GetDurationTextPrefix();
void SetDurationTextPrefix(const char* prefix);
std::string GetDurationStatsTextPrefix();
void SetDurationStatsTextPrefix(const char* prefix);

// The monotonic clock in nanoseconds.
LONGLONG ChronoNow();

// A stopwatch. Without a name it is called "chrono[n]", n counting the
// stopwatches named so in this process from 0.
class CChrono {
 public:
  explicit CChrono(const char* name = nullptr, BOOL startNow = FALSE);
  // Copies the state; the name is the given one or a new default name.
  CChrono(const CChrono& other, const char* name = nullptr);
  // Copies the state only; the name stays.
  CChrono& operator=(const CChrono& other);

  void Start();
  // Takes effect once.
  void Stop();
  // Stopped: stop - start. Running: with `stop`, stops first; without,
  // now - start and the stopwatch keeps running.
  LONGLONG Elapsed(BOOL stop);
  LONGLONG Elapsed() const;
  LONGLONG ElapsedMicros(BOOL stop) { return Elapsed(stop) / 1000; }
  LONGLONG ElapsedMillis(BOOL stop) { return Elapsed(stop) / 1000000; }
  LONGLONG ElapsedSeconds(BOOL stop) { return Elapsed(stop) / 1000000000; }

  LONGLONG GetStartStamp() const { return m_start; }
  LONGLONG GetStopStamp(BOOL stop);
  BOOL IsStopped() const { return m_stopped ? TRUE : FALSE; }
  BOOL IsNotStarted() const { return m_start == 0; }
  std::string GetName() const { return m_name; }

  std::string ToText(DurationUnit unit, const char* textTemplate = nullptr, BOOL stop = FALSE,
                     ULONGLONG threshold = 1000);

 private:
  std::string m_name;
  BYTE m_stopped = 0;
  LONGLONG m_start = 0;
  LONGLONG m_stop = 0;
};

// A length of time. Without a name it is called "duration[n]".
class CDuration {
 public:
  CDuration();
  explicit CDuration(const std::string& name);
  explicit CDuration(LONGLONG nanoseconds, const char* name = nullptr);
  // The stopwatch's elapsed time, without stopping it.
  explicit CDuration(const CChrono& chrono, const char* name = nullptr);
  // Takes the value; the name is the given one or a new default name.
  CDuration(const CDuration& other, const char* name = nullptr);
  // A move keeps the name (a list of durations that grows renames nothing).
  CDuration(CDuration&& other) noexcept = default;

  // Assignments take the value only; the name stays.
  CDuration& operator=(const CDuration& other);
  CDuration& operator=(CDuration&& other) noexcept {
    m_value = other.m_value;
    return *this;
  }
  CDuration& operator=(const CChrono& chrono);
  CDuration& operator=(LONGLONG nanoseconds);
  CDuration& operator+=(const CDuration& other);
  CDuration& operator+=(const CChrono& chrono);
  CDuration& operator+=(LONGLONG nanoseconds);
  CDuration& operator-=(const CDuration& other);
  CDuration& operator-=(const CChrono& chrono);
  CDuration& operator-=(LONGLONG nanoseconds);

  void Reset() { m_value = 0; }
  LONGLONG GetValue() const { return m_value; }
  std::string GetName() const { return m_name; }

  std::string ToText(DurationUnit unit, const char* textTemplate = nullptr, ULONGLONG threshold = 1000) const;

 private:
  std::string m_name;
  LONGLONG m_value = 0;
};

// Count, total, minimum, maximum and average of the durations added. Without
// a name it is called "duration[n]" by a counter of its own.
class CDurationStats {
 public:
  enum class Figure { Average, Maximum, Minimum, Total };

  explicit CDurationStats(const char* name = nullptr);

  void Add(const CDuration& duration);
  // Count 0, total 0, minimum -1, maximum 0; the durations kept stay.
  void Reset();

  LONGLONG GetCount() const { return m_count; }
  LONGLONG GetTotal() const { return m_total; }
  LONGLONG GetMinimum() const { return m_minimum; }
  LONGLONG GetMaximum() const { return m_maximum; }
  // total / count rounded toward zero; 0 when nothing was added.
  LONGLONG GetAverage() const { return m_count ? m_total / m_count : 0; }
  std::string GetName() const { return m_name; }
  const std::vector<CDuration>& GetDurations() const { return m_durations; }

  std::string ToText(Figure figure, DurationUnit unit, const char* textTemplate = nullptr,
                     ULONGLONG threshold = 1000) const;

 private:
  std::vector<CDuration> m_durations;
  std::string m_name;
  LONGLONG m_count = 0;
  LONGLONG m_total = 0;
  LONGLONG m_minimum = -1;
  LONGLONG m_maximum = 0;
};
