/*
 * Feeds lines of xrandr output to CDynamicDisplays and checks which displays, resolutions and
 * refresh rates remain. Mode lines are gathered under the output line before them, and the display
 * is stored once a further output line follows, so the input has to end with one. Within a mode
 * line, rates are turned into round values, repeated values are dropped, and a line left without
 * rates disappears. A stored display also has an "auto" entry ahead of its modes. The later tests
 * check the same rules on single rate tokens and single mode lines.
 */
#include "console/model/dynamicdisplays.h"

#include <gtest/gtest.h>

namespace HARBIX_TEST_FILE {

namespace {

using Def = CDynamicDisplay::CDefinition;

// xrandr output of a terminal with two monitors, as the terminal operations
// hand it over (the closing line added by them).
const CStringArray kTwoMonitors = {
    "Screen 0: minimum 320 x 200, current 3840 x 1080, maximum 16384 x 16384",
    "HDMI-1 connected primary 1920x1080+0+0 (normal left inverted right x axis y axis) 527mm x 296mm",
    "   1920x1080     60.00*+  50.00    59.94    30.00    24.00    29.97    23.98  ",
    "   1680x1050     59.88  ",
    "   1280x1024     75.02    60.02  ",
    "   1280x720      60.00    50.00    59.94  ",
    "   1024x768      75.03    70.07    60.00  ",
    "   800x600       72.19    75.00    60.32    56.25  ",
    "   640x480       75.00    72.81    66.67    59.94  ",
    "   720x400       70.08  ",
    "DP-1 connected 1920x1080+1920+0 (normal left inverted right x axis y axis) 510mm x 287mm",
    "   1920x1080     60.00 +  74.97*   50.00  ",
    "   1440x900      59.90  ",
    "   1366x768      59.79    144.00  ",
    "   320x200      ",
    "VGA-1 disconnected (normal left inverted right x axis y axis)",
    "",
    "FALSE-DISPLAY disconnected",
};

TEST(DynamicDisplays, TwoMonitorsFromRealisticOutput) {
  CDynamicDisplays displays;
  displays.ParseXrandr(kTwoMonitors);
  // The disconnected outputs are not stored, but the VGA-1 line still has a use: it closes DP-1.
  ASSERT_EQ(displays.size(), 2u);
  EXPECT_EQ(displays[0].name, "HDMI-1");
  EXPECT_EQ(displays[1].name, "DP-1");
  // The first mode line shows the reduction from seven rates to four. 60.00*+ gives 60 with both
  // marks, 50.00 gives 50, 59.94 repeats 60, 30.00 gives 30, 24.00 becomes 25, 29.97 repeats 30
  // and 23.98 is refused. DP-1 loses its 320x200 line, which has no rate, and the 144.00 of
  // 1366x768.
  EXPECT_EQ(displays.Dump(),
            "HDMI-1"
            "   auto 60\n"
            "   1920x1080 60[+][*] 50 30 25\n"
            "   1680x1050 60\n"
            "   1280x1024 75 60\n"
            "   1280x720 60 50\n"
            "   1024x768 75 70 60\n"
            "   800x600 75 60\n"
            "   640x480 75 60\n"
            "   720x400 70\n"
            "DP-1"
            "   auto 60\n"
            "   1920x1080 60 75[*] 50\n"
            "   1440x900 60\n"
            "   1366x768 60\n");
  EXPECT_EQ(displays[0].GetCurrentFrequency(), "60");
  EXPECT_EQ(displays[0].GetPreferredFrequency(), "60");
  // A '+' standing apart from its rate is a token of its own.
  EXPECT_EQ(displays[1].GetCurrentFrequency(), "75");
  // The lone plus is not a rate and does not mark the 60 before it, so no rate of DP-1 counts as
  // preferred.
  EXPECT_EQ(displays[1].GetPreferredFrequency(), "");

  const auto& first = displays.GetFirstDisplayFrequences("1920x1080");
  ASSERT_EQ(first.size(), 4u);
  EXPECT_TRUE(first.HasCurrent());
  EXPECT_EQ(first[0].GetText(), "60 Hz [+] [*]");
  EXPECT_EQ(first[1].GetText(), "50 Hz");
  EXPECT_EQ(displays.GetSecondDisplayFrequences("1920x1080")[1].GetText(), "75 Hz [*]");
  EXPECT_FALSE(displays.GetSecondDisplayFrequences("1440x900").HasCurrent());
  // A resolution the display lacks gives an empty list. HDMI-1 has 1280x720 but DP-1 does not, so
  // the two displays are not mixed.
  EXPECT_TRUE(displays.GetSecondDisplayFrequences("1280x720").empty());
  EXPECT_EQ(displays.GetFirstDisplayFrequences("auto").size(), 1u);
}

TEST(DynamicDisplays, OneDisplayAndTheClosingLine) {
  const CStringArray lines = {
      "Screen 0: minimum 8 x 8, current 1920 x 1080, maximum 32767 x 32767",
      "HDMI-1 connected 1920x1080+0+0 (normal left inverted right x axis y axis) 527mm x 296mm",
      "   1920x1080     60.00*+  50.00    59.94  ",
      "   1280x720      60.00  ",
      "VGA-1 disconnected (normal left inverted right x axis y axis)",
      "FALSE-DISPLAY disconnected",
  };
  CDynamicDisplays displays;
  displays.ParseXrandr(lines);
  ASSERT_EQ(displays.size(), 1u);
  EXPECT_EQ(displays.Dump(), "HDMI-1   auto 60\n   1920x1080 60[+][*] 50\n   1280x720 60\n");
  // Asking for a second display when only one was stored is allowed and also gives an empty list.
  EXPECT_TRUE(displays.GetSecondDisplayFrequences("1920x1080").empty());

  // Without a following "connected" line the last output is not stored.
  CDynamicDisplays cut;
  // The slice stops after the 1280x720 line, so HDMI-1 has collected two modes but nothing closes
  // it.
  cut.ParseXrandr(CStringArray(lines.begin(), lines.begin() + 4));
  EXPECT_TRUE(cut.empty());
  // Mode lines before any output line are ignored; an output without modes
  // gives no display.
  CDynamicDisplays none;
  none.ParseXrandr({"   1920x1080 60.00", "HDMI-1 connected", "DP-1 connected", "X disconnected"});
  EXPECT_TRUE(none.empty());
  // Mode lines without a usable rate leave the display with "auto" alone.
  CDynamicDisplays autoOnly;
  autoOnly.ParseXrandr({"DP-1 connected", "   800x600", "   640x480 23.98", "X disconnected"});
  // The two mode lines fail for different reasons, 800x600 for having no rate and 640x480 for
  // having only 23.98, which is refused.
  EXPECT_EQ(autoOnly.Dump(), "DP-1   auto 60\n");
}

TEST(DynamicDisplays, RateTokens) {
  const struct {
    const char* token;
    bool recognised;
    const char* rate;
    bool preferred;
    bool current;
  } cases[] = {
      {"60.00*+", true, "60", true, true}, {"59.94", true, "60", false, false}, {"74.97*", true, "75", false, true},
      {"4.00", true, "5", false, false},   {"96.00+", true, "95", true, false}, {"23.98", false, "", false, false},
      {"144.00", false, "", false, false}, {"+", false, "", false, false},      {"abc", false, "", false, false},
      {"62.5", false, "", false, false},
  };
  // Rates are moved to a nearby round value or refused: 4.00 becomes 5 and 96.00 becomes 95, while
  // 23.98 and 144.00 are not taken.
  for (const auto& c : cases) {
    Def::CFrequence f;
    EXPECT_EQ(f.ParseRate(c.token), c.recognised) << c.token;
    EXPECT_EQ(f.rate, c.rate) << c.token;
    // For a refused token only the empty rate is checked, so callers should not rely on its two
    // marks.
    if (c.recognised) {
      EXPECT_EQ(f.preferred, c.preferred) << c.token;
      EXPECT_EQ(f.current, c.current) << c.token;
    }
  }
}

TEST(DynamicDisplays, ModeLines) {
  Def d("   1920x1080     60.00*+  59.94    50.00  60.01");
  EXPECT_EQ(d.resolution, "1920x1080");
  // 60.00*+, 59.94 and 60.01 all come to 60. Keeping the first one preserves its marks, which the
  // later two do not carry.
  EXPECT_EQ(d.Dump(), "1920x1080 60[+][*] 50");  // the first token giving a rate wins
  // Without a rate even the resolution stays empty, so a bare mode line leaves nothing to show.
  EXPECT_EQ(Def("   1920x1080").resolution, "");
  EXPECT_TRUE(Def("1280x720 23.98 144.0").frequences.empty());
  CDynamicDisplay::CDefinitions defs;
  defs.emplace_back("a 60");
  defs.emplace_back("b 23.98");
  defs.emplace_back("c");
  // Entry b has only a refused rate and c has none, so both count as empty and a alone is kept.
  defs.RemoveEmpty();
  ASSERT_EQ(defs.size(), 1u);
  EXPECT_EQ(defs[0].resolution, "a");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
