/*
 * Measures time on the monotonic clock and turns nanosecond counts into text. A CChrono takes
 * stamps from ChronoNow, a CDuration holds a length taken from a stopwatch or a number, and
 * CDurationStats sums up durations and keeps copies of them. The ToText methods all end in
 * FormatDurationText with the prefix of their class. The name counters are atomic and the prefixes
 * share one mutex, but the objects themselves have no locking.
 */
#include "commonlib/chrono.h"

#include <time.h>

#include <atomic>
#include <mutex>

#include "commonlib/base/stdstring.h"
#include "commonlib/base/strformat.h"

namespace {

std::atomic<int> g_chronoNames{0};
std::atomic<int> g_durationNames{0};
// Statistics use the same "duration[%d]" pattern as durations but count separately, so a CDuration
// and a CDurationStats can both be called "duration[0]".
std::atomic<int> g_statsNames{0};

std::mutex g_prefixLock;
std::string g_chronoPrefix;
std::string g_durationPrefix;
std::string g_statsPrefix;

std::string NameOrDefault(const char* name, const char* pattern, std::atomic<int>& counter) {
  // Only null asks for a numbered name; an empty string is kept as the name and uses up no number.
  if (name) return name;
  return StrFormat(pattern, counter.fetch_add(1));
}

std::string ChronoName(const char* name) { return NameOrDefault(name, "chrono[%d]", g_chronoNames); }
std::string DurationName(const char* name) { return NameOrDefault(name, "duration[%d]", g_durationNames); }

std::string ReadPrefix(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(g_prefixLock);
  // The copy is made while the lock is held, so a caller never sees a prefix that another thread
  // is changing.
  return prefix;
}
void WritePrefix(std::string& prefix, const char* value) {
  std::lock_guard<std::mutex> lock(g_prefixLock);
  // Null clears the prefix.
  prefix = value ? value : "";
}

}  // namespace

std::string GetChronoTextPrefix() { return ReadPrefix(g_chronoPrefix); }
void SetChronoTextPrefix(const char* prefix) { WritePrefix(g_chronoPrefix, prefix); }
std::string GetDurationTextPrefix() { return ReadPrefix(g_durationPrefix); }
void SetDurationTextPrefix(const char* prefix) { WritePrefix(g_durationPrefix, prefix); }
std::string GetDurationStatsTextPrefix() { return ReadPrefix(g_statsPrefix); }
void SetDurationStatsTextPrefix(const char* prefix) { WritePrefix(g_statsPrefix, prefix); }

LONGLONG ChronoNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Widened before multiplying so that the product is computed in 64 bits; 2 s and 5 ns give
  // 2000000005.
  return static_cast<LONGLONG>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::string FormatDurationText(LONGLONG nanoseconds, DurationUnit unit, const char* textTemplate,
                               const std::string& name, const std::string& prefix, ULONGLONG threshold) {
  double v = static_cast<double>(nanoseconds);
  double h = static_cast<double>(threshold);
  // With the threshold 1000, 1500000 ns fails the first two tests (1500000 and 1500) and passes
  // the third with 1.5, giving "1.500 millis". A negative value is below any threshold and stays
  // in nanos.
  if (unit == DurationUnit::Auto) {
    if (v < h)
      unit = DurationUnit::Nanos;
    else if (v / 1000.0 < h)
      unit = DurationUnit::Micros;
    else if (v / 1000000.0 < h)
      unit = DurationUnit::Millis;
    else
      unit = DurationUnit::Secs;
  }
  double number = v;
  const char* unitName = "nanos";
  switch (unit) {
    case DurationUnit::Micros:
      number = v / 1000.0;
      unitName = "micros";
      break;
    case DurationUnit::Millis:
      number = v / 1000000.0;
      unitName = "millis";
      break;
    case DurationUnit::Secs:
      number = v / 1000000000.0;
      unitName = "secs";
      break;
    // Nanos keeps the number and unit name set before the switch.
    default: break;
  }
  std::string text = textTemplate ? textTemplate : "{4}{3}:{1} {2}";
  text = StdStringReplaceAll(text, "{1}", StrFormat("%0.3lf", number));
  text = StdStringReplaceAll(text, "{2}", unitName);
  // The fields are filled in order, so a "{4}" inside a name is replaced by the prefix in the next
  // step, while a "{1}" inside a name stays, its turn being over.
  text = StdStringReplaceAll(text, "{3}", name);
  return StdStringReplaceAll(text, "{4}", prefix);
}

std::string FormatNameAfterColon(const std::string& text, const char* textTemplate) {
  size_t colon = text.rfind(':');
  // "a:b:c" gives "c", and a text ending in a colon gives an empty part.
  std::string part = colon == std::string::npos ? text : text.substr(colon + 1);
  return StdStringReplaceAll(textTemplate ? textTemplate : "{1}", "{1}", part);
}

// CChrono

CChrono::CChrono(const char* name, BOOL startNow) : m_name(ChronoName(name)) {
  if (startNow) Start();
}

// A copy of a running stopwatch runs on from the same start stamp, and stopping one does not stop
// the other.
CChrono::CChrono(const CChrono& other, const char* name)
    : m_name(ChronoName(name)), m_stopped(other.m_stopped), m_start(other.m_start), m_stop(other.m_stop) {}

CChrono& CChrono::operator=(const CChrono& other) {
  m_stopped = other.m_stopped;
  m_start = other.m_start;
  m_stop = other.m_stop;
  return *this;
}

void CChrono::Start() { m_start = ChronoNow(); }

void CChrono::Stop() {
  // Later calls keep the first stop stamp, so the elapsed time stays fixed.
  if (m_stopped) return;
  m_stopped = 1;
  m_stop = ChronoNow();
}

LONGLONG CChrono::Elapsed(BOOL stop) {
  if (!m_stopped && stop) Stop();
  return Elapsed();
}

// A running stopwatch gives a larger value at each later call. One that was never started has the
// start stamp 0, so the result is the clock's own reading.
LONGLONG CChrono::Elapsed() const { return (m_stopped ? m_stop : ChronoNow()) - m_start; }

LONGLONG CChrono::GetStopStamp(BOOL stop) {
  if (stop) Stop();
  // Stays 0 for a stopwatch that has not been stopped.
  return m_stop;
}

std::string CChrono::ToText(DurationUnit unit, const char* textTemplate, BOOL stop, ULONGLONG threshold) {
  return FormatDurationText(Elapsed(stop), unit, textTemplate, m_name, GetChronoTextPrefix(), threshold);
}

// CDuration

CDuration::CDuration() : m_name(DurationName(nullptr)) {}
CDuration::CDuration(const std::string& name) : m_name(name) {}
CDuration::CDuration(LONGLONG nanoseconds, const char* name) : m_name(DurationName(name)), m_value(nanoseconds) {}
// Uses the const Elapsed, which reads the stopwatch and leaves it running.
CDuration::CDuration(const CChrono& chrono, const char* name) : m_name(DurationName(name)), m_value(chrono.Elapsed()) {}
CDuration::CDuration(const CDuration& other, const char* name) : m_name(DurationName(name)), m_value(other.m_value) {}

CDuration& CDuration::operator=(const CDuration& other) {
  m_value = other.m_value;
  return *this;
}
CDuration& CDuration::operator=(const CChrono& chrono) {
  m_value = chrono.Elapsed();
  return *this;
}
CDuration& CDuration::operator=(LONGLONG nanoseconds) {
  m_value = nanoseconds;
  return *this;
}
// The sums and differences all end in the LONGLONG overloads, so a change to the arithmetic
// belongs there.
CDuration& CDuration::operator+=(const CDuration& other) { return *this += other.m_value; }
CDuration& CDuration::operator+=(const CChrono& chrono) { return *this += chrono.Elapsed(); }
CDuration& CDuration::operator+=(LONGLONG nanoseconds) {
  m_value += nanoseconds;
  return *this;
}
CDuration& CDuration::operator-=(const CDuration& other) { return *this -= other.m_value; }
CDuration& CDuration::operator-=(const CChrono& chrono) { return *this -= chrono.Elapsed(); }
CDuration& CDuration::operator-=(LONGLONG nanoseconds) {
  m_value -= nanoseconds;
  return *this;
}

std::string CDuration::ToText(DurationUnit unit, const char* textTemplate, ULONGLONG threshold) const {
  return FormatDurationText(m_value, unit, textTemplate, m_name, GetDurationTextPrefix(), threshold);
}

// CDurationStats

CDurationStats::CDurationStats(const char* name) : m_name(NameOrDefault(name, "duration[%d]", g_statsNames)) {
  Reset();
}

// After adding 5 and then 3 to empty statistics, the count is 2, the total 8, the minimum 3, the
// maximum 5 and the average 4.
void CDurationStats::Add(const CDuration& duration) {
  LONGLONG v = duration.GetValue();
  ++m_count;
  m_total += v;
  // -1 stands for no minimum yet, so the first duration is taken whatever its size.
  if (m_minimum == -1 || v < m_minimum) m_minimum = v;
  if (v > m_maximum) m_maximum = v;
  // Copies without passing a name, so the kept entry gets a new default name, not the one of the
  // argument, and takes a number from the durations' counter.
  m_durations.emplace_back(duration);
}

// The list of durations is not cleared, so after a reset it can hold more entries than m_count
// says.
void CDurationStats::Reset() {
  m_count = 0;
  m_total = 0;
  m_minimum = -1;
  m_maximum = 0;
}

std::string CDurationStats::ToText(Figure figure, DurationUnit unit, const char* textTemplate,
                                   ULONGLONG threshold) const {
  // Total is the fallback when no other figure matches. With nothing added, the minimum is shown
  // as -1 and the others as 0.
  LONGLONG v = figure == Figure::Average   ? GetAverage()
               : figure == Figure::Maximum ? m_maximum
               : figure == Figure::Minimum ? m_minimum
                                           : m_total;
  return FormatDurationText(v, unit, textTemplate, m_name, GetDurationStatsTextPrefix(), threshold);
}
