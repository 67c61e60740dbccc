/*
 * Checks stopwatches, single durations, their statistics and the text they are printed as. Values
 * are in nanoseconds. Measured times vary between runs, so the stopwatch tests compare readings
 * with each other or with the start and stop stamps, while the other tests use fixed values.
 * Default names and the statistics prefix are process-wide state, which the tests read relatively
 * or put back.
 */
#include "commonlib/chrono.h"

#include <gtest/gtest.h>

#include <string>

namespace HARBIX_TEST_FILE {

namespace {

// Default names come from process-wide counters, so the tests read the
// number of the first one and check the next ones against it.
int NumberOf(const std::string& name) {
  size_t open = name.find('[');
  // For chrono[12] the text after the bracket is 12], and stoi stops at the closing bracket.
  return std::stoi(name.substr(open + 1));
}

TEST(Chrono, DefaultNamesCountUpAndCopiesTakeTheNextOne) {
  CChrono first;
  CChrono second;
  int n = NumberOf(first.GetName());
  EXPECT_EQ(first.GetName(), "chrono[" + std::to_string(n) + "]");
  EXPECT_EQ(second.GetName(), "chrono[" + std::to_string(n + 1) + "]");
  // A copy does not inherit the name: it draws a new number unless a name is given.
  CChrono copy(first);
  EXPECT_EQ(copy.GetName(), "chrono[" + std::to_string(n + 2) + "]");
  CChrono named(first, "mine");
  EXPECT_EQ(named.GetName(), "mine");
}

TEST(Chrono, ElapsedWithTheStopFlagFreezesTheValue) {
  // TRUE starts the stopwatch on construction; without it, the one below reports that it has not
  // started.
  CChrono c("c", TRUE);
  EXPECT_FALSE(c.IsNotStarted());
  // Reading with FALSE leaves it running.
  c.Elapsed(FALSE);
  EXPECT_FALSE(c.IsStopped());
  LONGLONG frozen = c.Elapsed(TRUE);
  EXPECT_TRUE(c.IsStopped());
  EXPECT_EQ(c.Elapsed(TRUE), frozen);
  EXPECT_EQ(c.Elapsed(), frozen);
  EXPECT_EQ(c.GetStopStamp(FALSE) - c.GetStartStamp(), frozen);
  LONGLONG stop = c.GetStopStamp(FALSE);
  c.Stop();  // once only
  EXPECT_EQ(c.GetStopStamp(FALSE), stop);
  CChrono idle("idle");
  EXPECT_TRUE(idle.IsNotStarted());
}

TEST(Chrono, ARestartAfterStopStaysStopped) {
  CChrono c("c", TRUE);
  c.Stop();
  c.Start();
  EXPECT_TRUE(c.IsStopped());
  // Start does not clear the stop, so the elapsed time remains the difference between the two
  // stamps.
  EXPECT_EQ(c.Elapsed(), c.GetStopStamp(FALSE) - c.GetStartStamp());
}

TEST(DurationStats, ResetAndFigures) {
  CDurationStats stats("s");
  EXPECT_EQ(stats.GetCount(), 0);
  EXPECT_EQ(stats.GetTotal(), 0);
  // -1 marks a minimum with no values yet, while the other figures start at 0.
  EXPECT_EQ(stats.GetMinimum(), -1);
  EXPECT_EQ(stats.GetMaximum(), 0);
  EXPECT_EQ(stats.GetAverage(), 0);
  for (LONGLONG v : {5, 3, 9}) stats.Add(CDuration(v, "d"));
  EXPECT_EQ(stats.GetCount(), 3);
  EXPECT_EQ(stats.GetTotal(), 17);
  EXPECT_EQ(stats.GetMinimum(), 3);
  EXPECT_EQ(stats.GetMaximum(), 9);
  // The average is cut to a whole number: 17 / 3 gives 5.
  EXPECT_EQ(stats.GetAverage(), 5);
  stats.Reset();
  EXPECT_EQ(stats.GetCount(), 0);
  EXPECT_EQ(stats.GetMinimum(), -1);
  EXPECT_EQ(stats.GetDurations().size(), 3u);  // the list is kept
  // Each kept copy got a default name of its own, and growing the list did
  // not rename them.
  int n = NumberOf(stats.GetDurations()[0].GetName());
  EXPECT_EQ(stats.GetDurations()[2].GetName(), "duration[" + std::to_string(n + 2) + "]");
}

TEST(DurationStats, StatisticsAndDurationsCountTheirNamesApart) {
  CDurationStats a;
  CDuration d;
  CDurationStats b;
  // The duration created in between must not use up a number of the statistics counter.
  EXPECT_EQ(NumberOf(b.GetName()), NumberOf(a.GetName()) + 1);
  EXPECT_EQ(d.GetName().rfind("duration[", 0), 0u);
}

TEST(DurationText, UnitsTemplatesAndPrefix) {
  struct Case {
    LONGLONG ns;
    DurationUnit unit;
    ULONGLONG threshold;
    const char* expected;
  };
  // Auto moves to a larger unit while the value reaches the threshold: 999 stays in nanos, and
  // 1000 becomes 1.000 micros. A threshold of 0 is always reached, so even 5 ns ends up in
  // seconds.
  for (const Case& c :
       {Case{999, DurationUnit::Auto, 1000, "d:999.000 nanos"}, Case{1000, DurationUnit::Auto, 1000, "d:1.000 micros"},
        Case{1500000, DurationUnit::Auto, 1000, "d:1.500 millis"},
        Case{2500000000LL, DurationUnit::Auto, 1000, "d:2.500 secs"}, Case{5, DurationUnit::Auto, 0, "d:0.000 secs"},
        Case{1500000, DurationUnit::Millis, 0, "d:1.500 millis"}, Case{1500, DurationUnit::Micros, 0, "d:1.500 micros"},
        Case{7, DurationUnit::Nanos, 0, "d:7.000 nanos"}, Case{3000000000LL, DurationUnit::Secs, 0, "d:3.000 secs"}}) {
    EXPECT_EQ(CDuration(c.ns, "d").ToText(c.unit, nullptr, c.threshold), c.expected);
  }
  // In the template, {1} is the number, {2} the unit and {3} the name; a placeholder may be
  // repeated and stand in any order.
  EXPECT_EQ(FormatDurationText(1500000, DurationUnit::Millis, "{2}={1} ({3}{3})", "n", ""), "millis=1.500 (nn)");
  SetDurationStatsTextPrefix("stats: ");
  CDurationStats s("t");
  s.Add(CDuration(4000, "x"));
  EXPECT_EQ(s.ToText(CDurationStats::Figure::Total, DurationUnit::Micros), "stats: t:4.000 micros");
  // Null resets the prefix to empty, so later tests do not see it.
  SetDurationStatsTextPrefix(nullptr);
  EXPECT_EQ(GetDurationStatsTextPrefix(), "");
}

TEST(DurationText, NameAfterColon) {
  // The part after the last colon is taken, and a name without one is kept whole.
  EXPECT_EQ(FormatNameAfterColon("a:b:c"), "c");
  EXPECT_EQ(FormatNameAfterColon("plain", "<{1}>"), "<plain>");
}

TEST(Duration, AssignmentsKeepTheName) {
  CDuration d(10, "keep");
  d = CDuration(20, "other");
  EXPECT_EQ(d.GetName(), "keep");
  EXPECT_EQ(d.GetValue(), 20);
  d += 5;
  d -= CDuration(3, "x");
  // Only values are taken over: 20 + 5 - 3 = 22.
  EXPECT_EQ(d.GetValue(), 22);
  CChrono stopped("s", TRUE);
  // Stopped first, so that both readings of the elapsed time agree.
  stopped.Stop();
  d = stopped;
  EXPECT_EQ(d.GetValue(), stopped.Elapsed());
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
