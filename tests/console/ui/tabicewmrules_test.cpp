// The Display page's rules without a display: real TCL and JSON
// configurations of Linux and Windows terminals are loaded into memory
// lists and stored back, and each edit is checked against the whole
// configuration text.
#include "console/ui/rules/tabicewmrules.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/tabdisplaywinrules.h"
#include "testpaths.h"
#include "tests/console/ui/tabgeneralfixtures.h"

namespace HARBIX_TEST_FILE {

namespace {

using tabgeneral_test::ConfigText;
using tabgeneral_test::Replaced;

// The xrandr output of a terminal with two monitors (the closing line as
// the operations add it).
const CStringArray kTwoMonitors = {
    "Screen 0: minimum 320 x 200, current 3840 x 1080, maximum 16384 x 16384",
    "HDMI-1 connected primary 1920x1080+0+0 (normal left inverted right x axis y axis) 527mm x 296mm",
    "   1920x1080     60.00*+  50.00  ",
    "   1280x1024     75.02    60.02  ",
    "DP-1 connected 1280x1024+1920+0 (normal left inverted right x axis y axis) 376mm x 301mm",
    "   1280x1024     60.02 +  75.02*  ",
    "   1024x768      60.00  ",
    "FALSE-DISPLAY disconnected",
};
// Only one display is connected, so the second row has no report to go by and uses the built-in
// lists. In xrandr's output * marks the current mode and + the preferred one; the rate list shows
// them as [*] and [+].
const CStringArray kOneMonitor = {
    "HDMI-1 connected primary 1920x1080+0+0 (normal left inverted right x axis y axis) 527mm x 296mm",
    "   1920x1080     60.00*+  50.00  ",
    "   1280x720      60.00  ",
    "FALSE-DISPLAY disconnected",
};

// The page's lists, in memory, and the rules over them.
struct Lists {
  // Each rules object works on one memory list, and the tests read the lists by index: m[0] and
  // m[1] are the resolutions, m[2] and m[3] the rates of rows 1 and 2. The array has to stay
  // declared first, since members are initialised in declaration order and the ones below take its
  // elements.
  CComboListMemory m[10];
  CComboBoxScreenResolutionRules res0{m[0]}, res1{m[1]};
  CComboBoxRefreshRules rate0{m[2]}, rate1{m[3]};
  CComboBoxScreenRotationRules rot0{m[4]}, rot1{m[5]};
  CComboBoxScreenPositionRules position{m[6]};
  CComboBoxColorDepthMonitorRules depth{m[7]};
  CComboBoxIdleTimeRules screenIdle{m[8]}, systemIdle{m[9]};
  // Receives the addresses of the members above, so a Lists must stay where it was made: a copy
  // would carry pointers into the original.
  CTabIceWMLists lists;
  Lists() {
    lists.resolution[0] = &res0;
    lists.resolution[1] = &res1;
    lists.rate[0] = &rate0;
    lists.rate[1] = &rate1;
    lists.rotation[0] = &rot0;
    lists.rotation[1] = &rot1;
    lists.position = &position;
    lists.colorDepth = &depth;
    lists.screenIdle = &screenIdle;
    lists.systemIdle = &systemIdle;
    // As the page fills them when it is created.
    res0.FillDefault(false);
    res1.FillDefault(false);
    rate0.FillDefault();
    rate1.FillDefault();
    rot0.Fill();
    rot1.Fill();
    position.Fill();
    depth.Fill();
    // The rules member is declared below this constructor, yet it exists already, because members
    // are built before the body runs.
    rules.SetLists(lists);
  }
  CTabIceWMRules rules;
};

// What a load of `terminal` shows.
CTabIceWMForm Load(Lists& l, const CConfigurationTerminal& terminal) {
  // The form is new in each call, but the lists keep their state between calls. Tests that compare
  // two loads therefore make a second Lists, so rows left from the first cannot help.
  CTabIceWMForm form;
  l.rules.Load(form, terminal);
  return form;
}

using Terminal = tabgeneral_test::FixtureTerminal;

// The model decides the output names where the terminal reports none: model 3 gives VGA and DVI,
// model 5002 gives VGA1 and HDMI1.
Terminal MakeTerminal(const std::string& fixture, DWORD type, DWORD model = 3) {
  return tabgeneral_test::MakeFixtureTerminal(fixture, type, model, "tabicewm");
}

Terminal Linux(const std::string& fixture = "linux-os4.tcl", DWORD model = 3) {
  return MakeTerminal(fixture, CONFIG_TYPE_TERMINAL_LINUX, model);
}
Terminal Windows() { return MakeTerminal("windows.json", CONFIG_TYPE_TERMINAL_WINDOWS, WINDOWS_TERMINAL_MODEL); }

class TabIceWMRules : public ::testing::Test {
 protected:
  // The tests below compare list rows and image messages with English texts, so the label table
  // and the language are set first.
  static void SetUpTestSuite() {
    InstallLabelTable();
    SetInterfaceLanguage(kLanguageEnglish);
  }
};

// ------------------------------------------------------- load, store unchanged

struct FixtureCase {
  const char* fixture;
  DWORD type;
  DWORD model;
  bool displays;  // the terminal reported two displays
  // With an Intel card the load reads the stored Intel method; without one it shows the default
  // even if a method is stored.
  bool intel;
};

class TabIceWMFixtures : public ::testing::TestWithParam<FixtureCase> {
 protected:
  static void SetUpTestSuite() { InstallLabelTable(); }
};

TEST_P(TabIceWMFixtures, StoringWhatWasLoadedLeavesTheTextByteIdentical) {
  const FixtureCase& c = GetParam();
  Terminal term = MakeTerminal(c.fixture, c.type, c.model);
  // Guards the byte comparison further down: if the console wrote the untouched fixture in another
  // form, a difference there would say nothing about Store.
  ASSERT_EQ(ConfigText(*term.t, term.json), term.fixture);
  // The reports have to be in place before the load, which fills the resolution and rate lists
  // from them and may show the reported mode in place of the stored one. The store must still not
  // write that mode, as the user did not pick it.
  if (c.displays) term.t->m_displays.ParseXrandr(kTwoMonitors);
  term.t->m_intelGraphics = c.intel ? 1 : 0;

  Lists lists;
  const CTabIceWMForm loaded = Load(lists, *term.t);
  const CTabStoreResult r = lists.rules.Store(*term.t, loaded, loaded);
  EXPECT_TRUE(r.written.empty()) << ::testing::PrintToString(r.written);
  EXPECT_TRUE(r.removed.empty());
  EXPECT_EQ(ConfigText(*term.t, term.json), term.fixture);

  Lists again;
  EXPECT_EQ(Load(again, *term.t), loaded);
}

INSTANTIATE_TEST_SUITE_P(
    RealConfigurations, TabIceWMFixtures,
    ::testing::Values(FixtureCase{"linux-os4.tcl", CONFIG_TYPE_TERMINAL_LINUX, 3, false, false},
                      FixtureCase{"linux-os4.tcl", CONFIG_TYPE_TERMINAL_LINUX, 5002, true, true},
                      FixtureCase{"linux-os6-quirks.json", CONFIG_TYPE_TERMINAL_LINUX, 5002, false, true},
                      FixtureCase{"linux-os6-quirks.json", CONFIG_TYPE_TERMINAL_LINUX, 3, true, false},
                      FixtureCase{"windows.json", CONFIG_TYPE_TERMINAL_WINDOWS, WINDOWS_TERMINAL_MODEL, false, false}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names and needs them to
      // be unique. The dots and dashes of the file name are replaced, and the model tells two runs
      // of one fixture apart, as in linux_os4_tcl_model5002_displays.
      std::string name;
      for (const char* p = info.param.fixture; *p; ++p) name += std::isalnum(*p) ? *p : '_';
      return name + "_model" + std::to_string(info.param.model) + (info.param.displays ? "_displays" : "");
    });

// ------------------------------------------------------- what a load shows

TEST_F(TabIceWMRules, LinuxTerminalShowsItsConfiguration) {
  Terminal term = Linux();
  Lists lists;
  const CTabIceWMForm f = Load(lists, *term.t);
  EXPECT_FALSE(f.secondPrimary);
  EXPECT_EQ(f.outputs.caption[0], "VGA");
  EXPECT_EQ(f.outputs.caption[1], "DVI");
  // The stored mode 1280x1024-75 is split into resolution and rate, and the rotation comes from
  // its own variable. Row 1 shows the first pair because the first output, VGA, is the primary
  // one.
  EXPECT_EQ(f.screen[0], (CTabIceWMForm::Screen{"1280x1024", "75", "0"}));
  EXPECT_EQ(f.screen[1], (CTabIceWMForm::Screen{"1024x768", "60", "90"}));
  EXPECT_EQ(f.position, "LeftOf");
  EXPECT_EQ(f.colorDepth, "24");
  EXPECT_EQ(f.screenIdle, 10);
  EXPECT_EQ(f.systemIdle, 30);
  EXPECT_TRUE(f.colorSet);
  // The stored #1A2B3C is split into its three bytes, one for each colour.
  EXPECT_EQ(f.red, 0x1Au);
  EXPECT_EQ(f.green, 0x2Bu);
  EXPECT_EQ(f.blue, 0x3Cu);
  EXPECT_EQ(f.imageValue, "/config/background_image.jpg");
  EXPECT_EQ(f.imageShown, "/config/background_image.jpg");
  EXPECT_TRUE(f.showBar);
  EXPECT_TRUE(f.keepBelow);
  EXPECT_TRUE(f.virtualDesktops);
  EXPECT_TRUE(f.resizeImage);
  EXPECT_TRUE(f.dualScreen);
  EXPECT_FALSE(f.barUp);
  // The count is the number of stored names, three here, so the name at index 3 is the first empty
  // one.
  EXPECT_EQ(f.desktopCount, 3);
  EXPECT_EQ(f.desktopNames[2], "Stock");
  EXPECT_EQ(f.desktopNames[3], "");
  // The chosen image is shown once the page chose one.
  term.t->m_backgroundImageFile = "/home/admin/Pictures/beach.jpg";
  Lists again;
  EXPECT_EQ(Load(again, *term.t).imageShown, "/home/admin/Pictures/beach.jpg");
}

TEST_F(TabIceWMRules, StoredValuesNoRowShowsAreShownAsTheRulesSay) {
  // This terminal stores values that no control can show. A load has to put something in their
  // place without touching the configuration; the store test on the same fixture checks that they
  // stay.
  Terminal term = Linux("linux-os6-quirks.json", 5002);
  Lists lists;
  const CTabIceWMForm f = Load(lists, *term.t);
  // "hdmi1" is the second output of model 5002 in any case.
  EXPECT_TRUE(f.secondPrimary);
  EXPECT_EQ(f.outputs.caption[1], "HDMI");
  // Row 1 shows the primary output: videomode2 "auto", which the built-in
  // list of an older system does not hold; row 2 "-60": no resolution.
  EXPECT_EQ(f.screen[0].resolution, "");
  EXPECT_EQ(f.screen[1].resolution, "1024x768");  // shown as the default
  EXPECT_EQ(f.screen[1].rate, "60");
  EXPECT_EQ(f.screen[1].rotation, "0");  // "45" is no angle: the reset's "0" stays
  EXPECT_EQ(f.position, "");
  EXPECT_EQ(f.colorDepth, "");
  EXPECT_EQ(f.screenIdle, 5);  // 7 is not a row
  EXPECT_EQ(f.systemIdle, 0);  // "abc" reads as 0
  EXPECT_FALSE(f.dualScreen);  // "TRUE" is not "1"
  EXPECT_FALSE(f.showBar);
  EXPECT_EQ(f.red, 0xFFu);
  // The value in use loses the quotes it is stored in, while the text shown to the user keeps
  // them.
  EXPECT_EQ(f.imageValue, "/config/background_image.png");
  EXPECT_EQ(f.imageShown, "'/config/background_image.png'");
  EXPECT_EQ(f.desktopCount, 0);  // seven names: no count radio
  EXPECT_EQ(f.desktopNames[5], "Six");
  // The Intel method is read only for a terminal with an Intel card.
  EXPECT_EQ(f.intel, "sna");
  term.t->m_intelGraphics = 1;
  Lists again;
  EXPECT_EQ(Load(again, *term.t).intel, "blt");
}

// A table of xrandr answers and what the two rows' lists then hold.
struct XrandrCase {
  const char* name;
  CStringArray xrandr;
  CStringArray resolutions;  // the reported resolution list
  // Tells the last two cases apart: with nothing reported, the built-in list holds Auto on a newer
  // system and not on an older one, so a stored auto selects a row in one case and none in the
  // other.
  bool newer;
  const char* videomode;
  const char* videomode2;
  std::vector<std::string> row1Texts;  // empty: not checked
  const char* row1Selected;
  std::vector<std::string> rate1Texts;
  const char* rate1Selected;
  const char* row2Selected;
  const char* rate2Selected;
};

TEST_F(TabIceWMRules, XrandrAnswersDriveTheResolutionAndRefreshLists) {
  // The reported current mode wins over the stored one: with two monitors row 1 stores 1024x768-60
  // but shows 1920 x 1080 at 60 Hz, the mode marked * on HDMI-1. A stored auto stays Auto all the
  // same. Where only a list of resolutions was reported, the stored 1600x900-75 is selected and
  // the rates come from the built-in list.
  const std::vector<XrandrCase> cases = {
      {"two monitors",
       kTwoMonitors,
       {},
       false,
       "1024x768-60",
       "1280x1024-60",
       {"Auto", "1920 x 1080 pixels", "1280 x 1024 pixels"},
       "1920 x 1080 pixels",
       {"60 Hz [+] [*]", "50 Hz"},
       "60 Hz [+] [*]",
       "1280 x 1024 pixels",
       "75 Hz [*]"},
      {"one monitor: row 2 from the built-in lists",
       kOneMonitor,
       {},
       false,
       "1920x1080-50",
       "1280x1024-75",
       {"Auto", "1920 x 1080 pixels", "1280 x 720 pixels"},
       "1920 x 1080 pixels",
       {"60 Hz [+] [*]", "50 Hz"},
       "60 Hz [+] [*]",
       "1280 x 1024 pixels",
       "75 Hz"},
      {"auto on a reported display",
       kOneMonitor,
       {},
       false,
       "auto",
       "",
       {},
       "Auto",
       {"60 Hz"},
       "60 Hz",
       "1024 x 768 pixels",
       "60 Hz"},
      {"reported resolution list",
       {},
       {"auto", "1920x1080", "1600x900"},
       false,
       "1600x900-75",
       "auto",
       {"Auto", "1920 x 1080 pixels", "1600 x 900 pixels"},
       "1600 x 900 pixels",
       {"55 Hz", "60 Hz", "75 Hz", "85 Hz"},
       "75 Hz",
       "Auto",
       "60 Hz"},
      {"nothing reported, newer system",
       {},
       {},
       true,
       "auto",
       "",
       {},
       "Auto",
       {},
       "60 Hz",
       "1024 x 768 pixels",
       "60 Hz"},
      {"nothing reported, older system",
       {},
       {},
       false,
       "auto",
       "800x600-85",
       {},
       "",
       {},
       "60 Hz",
       "800 x 600 pixels",
       "85 Hz"},
  };
  for (const XrandrCase& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal term = Linux();
    // Replaces the fixture's own modes before the load, so each case starts from the modes in its
    // table row.
    SetConfigValue(*term.t, "basic", "videomode", c.videomode);
    SetConfigValue(*term.t, "basic", "videomode2", c.videomode2);
    term.t->m_displays.ParseXrandr(c.xrandr);
    term.t->m_resolutions = c.resolutions;
    term.t->m_newGeneration = c.newer ? 1 : 0;
    Lists l;
    Load(l, *term.t);
    const std::vector<CTabLogLine>& log = l.rules.LoadLog();
    if (!c.row1Texts.empty()) {
      EXPECT_EQ(l.m[0].Texts(), c.row1Texts);
    }
    // An empty expected text means that no row is selected.
    EXPECT_EQ(l.m[0].GetSelectedText(), c.row1Selected);
    if (!c.rate1Texts.empty()) {
      EXPECT_EQ(l.m[2].Texts(), c.rate1Texts);
    }
    EXPECT_EQ(l.m[2].GetSelectedText(), c.rate1Selected);
    EXPECT_EQ(l.m[1].GetSelectedText(), c.row2Selected);
    EXPECT_EQ(l.m[3].GetSelectedText(), c.rate2Selected);
    // One line per row that the terminal's reports fill.
    const size_t filled = (c.xrandr.empty() && c.resolutions.empty() ? 0u : 1u) +
                          (c.xrandr == kTwoMonitors || !c.resolutions.empty() ? 1u : 0u);
    // The sum comes to 2 for two monitors, 1 for one monitor, 2 for a reported resolution list,
    // which serves both rows, and 0 when nothing was reported.
    EXPECT_EQ(log.size(), filled);
  }
}

TEST_F(TabIceWMRules, PickingAResolutionRefillsItsRatesFromItsDisplay) {
  Terminal term = Linux();
  term.t->m_displays.ParseXrandr(kTwoMonitors);
  Lists l;
  Load(l, *term.t);
  // Setting the selection changes the memory list alone; the rates follow when OnResolutionChanged
  // is called for that row.
  l.m[0].SetCurSel(l.m[0].FindStringExact("1280 x 1024 pixels"));
  l.rules.OnResolutionChanged(0);
  // Both displays offer 1280x1024, so the order tells whose rates were taken: HDMI-1 lists 75.02
  // before 60.02, DP-1 the other way round. The rates are shown as whole numbers.
  EXPECT_EQ(l.m[2].Texts(), (std::vector<std::string>{"75 Hz", "60 Hz"}));
  l.m[1].SetCurSel(l.m[1].FindStringExact("1024 x 768 pixels"));
  l.rules.OnResolutionChanged(1);
  EXPECT_EQ(l.m[3].Texts(), (std::vector<std::string>{"60 Hz"}));
}

// ------------------------------------------------------- output names, video modes

TEST_F(TabIceWMRules, OutputNamesFollowTheReportedNamesThenTheModel) {
  struct Case {
    DWORD model;
    CStringArray names;
    const char *name0, *caption0, *name1, *caption1;
  };
  // A reported name serves as both name and caption. An output without one falls back to the
  // model, each row for itself: model 5002 with only HDMI-1 reported still gives HDMI1 for the
  // second. A third reported name is not used, and models without names of their own, such as 4001
  // or 110, get VGA and DVI.
  const std::vector<Case> cases = {
      {101, {}, "Virtual1", "Virtual 1", "Virtual2", "Virtual 2"},
      {109, {}, "Virtual1", "Virtual 1", "Virtual2", "Virtual 2"},
      {4002, {}, "DVI-0", "DVI-I", "DisplayPort-0", "DisplayPort"},
      {5002, {}, "VGA1", "VGA", "HDMI1", "HDMI"},
      {5003, {}, "VGA1", "VGA", "HDMI1", "HDMI"},
      {6001, {}, "VGA1", "VGA", "HDMI1", "HDMI"},
      {4001, {}, "VGA", "VGA", "DVI", "DVI"},
      {110, {}, "VGA", "VGA", "DVI", "DVI"},
      {5002, {"HDMI-1"}, "HDMI-1", "HDMI-1", "HDMI1", "HDMI"},
      {3, {"HDMI-1", "DP-1", "DP-2"}, "HDMI-1", "HDMI-1", "DP-1", "DP-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    // The third argument is the output, 0 or 1. The last one chooses the text: 0 gives the name of
    // the output, 1 the caption shown to the user.
    EXPECT_EQ(GetScreenOutputName(c.model, c.names, 0, 0), c.name0);
    EXPECT_EQ(GetScreenOutputName(c.model, c.names, 0, 1), c.caption0);
    EXPECT_EQ(GetScreenOutputName(c.model, c.names, 1, 0), c.name1);
    EXPECT_EQ(GetScreenOutputName(c.model, c.names, 1, 1), c.caption1);
  }
}

TEST_F(TabIceWMRules, VideoModesParseAndFormat) {
  struct Case {
    const char* stored;
    const char* resolution;
    const char* rate;
    const char* formatted;
  };
  // Parsing splits at the dashes and drops a third part. Formatting puts one dash back, except for
  // auto, which loses its rate. The two are therefore no exact inverse: 1024x768 comes back as
  // "1024x768-" and an empty value as "-", which is why a store must not rewrite a mode the user
  // left alone.
  const std::vector<Case> cases = {
      {"1280x1024-75", "1280x1024", "75", "1280x1024-75"},
      {"auto", "auto", "", "auto"},
      {"auto-60", "auto", "60", "auto"},
      {"1024x768", "1024x768", "", "1024x768-"},
      {"-60", "", "60", "-60"},
      {"-", "", "", "-"},
      {"", "", "", "-"},
      {"1920x1080-60-extra", "1920x1080", "60", "1920x1080-60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const CVideoMode mode = ParseVideoMode(c.stored);
    EXPECT_EQ(mode.resolution, c.resolution);
    EXPECT_EQ(mode.rate, c.rate);
    EXPECT_EQ(FormatVideoMode(mode.resolution, mode.rate), c.formatted);
  }
}

// ------------------------------------------------------- stores

// Each edit of the form and the lines of the configuration text it changes.
struct EditCase {
  const char* name;
  std::function<void(CTabIceWMForm&)> edit;
  // Compared as a list, so the order of the writes counts too, not just which keys are written.
  std::vector<std::string> written;
  // Pairs of old and new text, applied to the fixture to get the expected configuration. A line
  // that changes without a pair fails the case.
  std::vector<std::pair<std::string, std::string>> text;
  std::vector<std::string> removed = {};
};

// Desktop names lose blanks and punctuation when stored: "Cai sse 2!" becomes Caisse2, and
// "Cai-sse" becomes the Caisse that is already there, so that edit writes nothing. With a count of
// 2 the third name, Stock, drops out of the list.
TEST_F(TabIceWMRules, EachEditOfALinuxTerminalWritesExactlyItsKeys) {
  // Row 1 belongs to the primary output, whichever that is. Making the second output primary
  // leaves the rows as they are but changes where they are stored: row 1 with 1280x1024-75 and
  // rotation 0 goes to videomode2 and screenrotation2, and row 2 with 1024x768-60 and rotation 90
  // goes to videomode and screenrotation.
  const std::vector<EditCase> cases = {
      {"resolution of row 1",
       [](CTabIceWMForm& f) { f.screen[0].resolution = "1920x1080"; },
       {"basic/videomode"},
       {{"videomode 1280x1024-75", "videomode 1920x1080-75"}}},
      {"rotation of row 2",
       [](CTabIceWMForm& f) { f.screen[1].rotation = "270"; },
       {"basic/screenrotation2"},
       {{"screenrotation2 90", "screenrotation2 270"}}},
      {"the second output becomes primary: the rows' values go to the other pairs",
       [](CTabIceWMForm& f) { f.secondPrimary = true; },
       {"basic/primaryscreen", "basic/videomode2", "basic/screenrotation2", "basic/videomode", "basic/screenrotation"},
       {{"videomode 1280x1024-75", "videomode 1024x768-60"},
        {"screenrotation 0", "screenrotation 90"},
        {"videomode2 1024x768-60", "videomode2 1280x1024-75"},
        {"screenrotation2 90", "screenrotation2 0"},
        {"primaryscreen VGA", "primaryscreen DVI"}}},
      {"dual screen off removes the primary output only",
       [](CTabIceWMForm& f) { f.dualScreen = false; },
       {"basic/dualscreen"},
       {{"    variable primaryscreen VGA\n", ""}, {"dualscreen 1", "dualscreen 0"}},
       {"basic/primaryscreen"}},
      {"sleep times",
       [](CTabIceWMForm& f) { f.screenIdle = 3; },
       {"basic/dpmsstdby"},
       {{"dpmsstdby 10", "dpmsstdby 3"}}},
      {"colour", [](CTabIceWMForm& f) { f.blue = 0xFF; }, {"icewm/desktopbackgroundcolor"}, {{"#1A2B3C", "#1A2BFF"}}},
      {"a desktop name typed with a blank and punctuation",
       [](CTabIceWMForm& f) { f.desktopNames[1] = "Cai sse 2!"; },
       {"icewm/workspacenames"},
       {{"{Accueil Caisse Stock}", "{Accueil Caisse2 Stock}"}}},
      {"a desktop name whose letters stay the same", [](CTabIceWMForm& f) { f.desktopNames[1] = "Cai-sse"; }, {}, {}},
      {"fewer desktops",
       [](CTabIceWMForm& f) { f.desktopCount = 2; },
       {"icewm/workspacenames"},
       {{"{Accueil Caisse Stock}", "{Accueil Caisse}"}}},
      {"task bar",
       [](CTabIceWMForm& f) { f.barUp = true; },
       {"icewm/taskbarattop"},
       {{"taskbarattop 0", "taskbarattop 1"}}},
      {"image removed",
       [](CTabIceWMForm& f) { f.imageValue.clear(); },
       {"icewm/desktopbackgroundimage"},
       {{"desktopbackgroundimage /config/background_image.jpg", "desktopbackgroundimage {}"}}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new terminal and new lists for each case, so the result of one edit does not reach the
    // next.
    Terminal term = Linux();
    Lists l;
    const CTabIceWMForm loaded = Load(l, *term.t);
    CTabIceWMForm current = loaded;
    c.edit(current);
    const CTabStoreResult r = l.rules.Store(*term.t, loaded, current);
    EXPECT_EQ(r.written, c.written);
    EXPECT_EQ(r.removed, c.removed);
    EXPECT_EQ(ConfigText(*term.t, false), Replaced(term.fixture, c.text));
  }
}

TEST_F(TabIceWMRules, StoredValuesNoControlShowsStayUnlessTheirControlChanged) {
  Terminal term = Linux("linux-os6-quirks.json", 5002);
  term.t->m_intelGraphics = 1;
  Lists l;
  const CTabIceWMForm loaded = Load(l, *term.t);
  CTabIceWMForm current = loaded;
  // An unrelated edit, so that the store has something to write. The sleep time 7 and the other
  // values that no control can show have to come through it unchanged.
  current.centerImage = true;
  const CTabStoreResult r = l.rules.Store(*term.t, loaded, current);
  EXPECT_EQ(r.written, (std::vector<std::string>{"icewm/desktopbackgroundcenter"}));
  // The key for centring is not in this fixture, so the expected text gains a line behind the
  // image key.
  EXPECT_EQ(ConfigText(*term.t, true),
            Replaced(term.fixture, {{"\"desktopbackgroundimage\":\t\"'/config/background_image.png'\"",
                                     "\"desktopbackgroundimage\":\t\"'/config/background_image.png'\",\n\t\t"
                                     "\"desktopbackgroundcenter\":\t\"1\""}}));
  // A sleep time picked by the user is written, the unknown 7 replaced.
  CTabIceWMForm again = current;
  again.screenIdle = 5;  // the same row the reset left: no change
  // The form shows 5 for the stored 7, so picking 5 makes no difference between the two forms and
  // the 7 stays. Picking 10 does differ and is written.
  EXPECT_TRUE(l.rules.Store(*term.t, current, again).written.empty());
  again.screenIdle = 10;
  EXPECT_EQ(l.rules.Store(*term.t, current, again).written, (std::vector<std::string>{"basic/dpmsstdby"}));
  EXPECT_EQ(GetConfigValue(*term.t, "basic", "dpmsstdby", 0), "10");
}

TEST_F(TabIceWMRules, WindowsTerminalKeepsDesktopKeysInBasicAndNoTaskBar) {
  Terminal term = Windows();
  Lists l;
  const CTabIceWMForm loaded = Load(l, *term.t);
  EXPECT_TRUE(loaded.secondPrimary);                    // "DVI"
  EXPECT_EQ(loaded.screen[0].resolution, "1280x1024");  // the second output's pair
  EXPECT_EQ(loaded.screen[1].resolution, "1920x1080");
  EXPECT_EQ(loaded.blue, 0x80u);
  EXPECT_EQ(loaded.imageValue, "%RUZIDUROVIDEZIVIZID_INSTALL_DIR%\\images\\logo.png");
  CTabIceWMForm current = loaded;
  // The task bar and a desktop name are edited on purpose: the store passes them over for a
  // Windows terminal. Only the image scaling is written, and to basic, not to icewm, where a Linux
  // terminal has its background keys.
  current.showBar = false;
  current.resizeImage = false;
  current.desktopNames[0] = "Ignored";
  const CTabStoreResult r = l.rules.Store(*term.t, loaded, current);
  EXPECT_EQ(r.written, (std::vector<std::string>{"basic/desktopbackgroundscaled"}));
  EXPECT_EQ(ConfigText(*term.t, true),
            Replaced(term.fixture, {{"\"desktopbackgroundscaled\":\t\"1\"", "\"desktopbackgroundscaled\":\t\"0\""}}));
}

// ------------------------------------------------------- reset, enabling

TEST_F(TabIceWMRules, ResetForgetsTheColourAndTheImageOfThePreviousTerminal) {
  Terminal term = Linux();
  Lists l;
  CTabIceWMForm f = Load(l, *term.t);
  ASSERT_TRUE(f.colorSet);
  // The form still holds the colour, image and names of the Linux terminal. A reset that left one
  // of them would carry it over to the next terminal shown.
  l.rules.Reset(f);
  EXPECT_FALSE(f.colorSet);
  EXPECT_EQ(f.imageValue, "");
  EXPECT_EQ(f.imageShown, "");
  EXPECT_EQ(f.desktopCount, 1);
  EXPECT_FALSE(f.secondPrimary);
  EXPECT_EQ(f.outputs.caption[1], "DVI");
  EXPECT_EQ(f.screen[0].resolution, "");
  EXPECT_EQ(f.screen[0].rotation, "0");
  // These defaults differ from the LeftOf, 24, 10 and 30 that the fixture loaded, so a member the
  // reset passed over would be noticed.
  EXPECT_EQ(f.position, "RightOf");
  EXPECT_EQ(f.colorDepth, "8");
  EXPECT_EQ(f.screenIdle, 5);
  EXPECT_EQ(f.systemIdle, 15);

  // A terminal without a colour then shows none, and a store writes none.
  Terminal plain = Windows();
  plain.t->GetConfigTree();
  Terminal bare = Linux();
  // The colour goes before the load, and the load uses the same rules and lists that showed the
  // coloured terminal, so a colour they had kept would turn up.
  bare.t->RemoveConfigValue("icewm", "desktopbackgroundcolor");
  const CTabIceWMForm loaded = Load(l, *bare.t);
  EXPECT_FALSE(loaded.colorSet);
  CTabIceWMForm changed = loaded;
  // Another setting is edited so that the store does write. While colorSet is false, the three
  // colour numbers do not stand for a stored colour and must not become one.
  changed.autoHide = true;
  l.rules.Store(*bare.t, loaded, changed);
  EXPECT_EQ(GetConfigValue(*bare.t, "icewm", "desktopbackgroundcolor", 1), "");
}

TEST_F(TabIceWMRules, EnablingFollowsTheControlsAndTheEditableFlag) {
  CTabIceWMForm f;
  f.virtualDesktops = true;
  f.desktopCount = 3;
  f.dualScreen = true;
  f.showBar = true;
  // A row set to auto has no rate to pick, so its rate list is off, while row 2 with a real
  // resolution keeps its own.
  f.screen[0].resolution = "auto";
  f.screen[1].resolution = "1024x768";
  auto enabled = [](const std::vector<std::pair<int, bool>>& rules, int id) {
    // Kept apart from the result, so that a control without a rule fails the test and does not
    // pass for a disabled one.
    bool result = false;
    bool found = false;
    for (const auto& [rid, on] : rules) {
      if (rid == id) {
        result = on;
        found = true;
      }
    }
    EXPECT_TRUE(found) << id;
    return result;
  };
  // The arguments after the form are the editable flag and the administrator right. The name
  // fields follow the count, the third on and the fourth off, while the choice of six desktops
  // stays enabled so that the count can be raised.
  const auto on = CTabIceWMRules::Enabling(f, true, false);
  EXPECT_TRUE(enabled(on, IDC_ICEWM_DESKTOP_NAME3));
  EXPECT_FALSE(enabled(on, IDC_ICEWM_DESKTOP_NAME4));
  EXPECT_TRUE(enabled(on, IDC_ICEWM_DESKTOPS6));
  EXPECT_TRUE(enabled(on, IDC_ICEWM_RESOLUTION2));
  EXPECT_TRUE(enabled(on, IDC_ICEWM_REFRESH2));
  EXPECT_FALSE(enabled(on, IDC_ICEWM_REFRESH));  // "auto"
  EXPECT_TRUE(enabled(on, IDC_ICEWM_PRIMARY_SECOND));
  EXPECT_TRUE(enabled(on, IDC_ICEWM_BAR_UP));
  EXPECT_FALSE(enabled(on, IDC_ICEWM_INTEL_BLT));  // not an administrator
  EXPECT_TRUE(enabled(CTabIceWMRules::Enabling(f, true, true), IDC_ICEWM_INTEL_BLT));

  // Not editable: nothing the rules name is enabled, whatever the controls.
  for (const auto& [id, state] : CTabIceWMRules::Enabling(f, false, true)) EXPECT_FALSE(state) << id;

  f.dualScreen = false;
  f.showBar = false;
  f.virtualDesktops = false;
  // Editable and administrator are both set, so what is off here is off because of the three
  // switches cleared above. The colour depth depends on none of them.
  const auto off = CTabIceWMRules::Enabling(f, true, true);
  for (int id :
       {IDC_ICEWM_RESOLUTION2, IDC_ICEWM_REFRESH2, IDC_ICEWM_ROTATION2, IDC_ICEWM_POSITION, IDC_ICEWM_PRIMARY_FIRST,
        IDC_ICEWM_BAR_UP, IDC_ICEWM_DUPLICATE, IDC_ICEWM_DESKTOP_NAME1, IDC_ICEWM_DESKTOPS1})
    EXPECT_FALSE(enabled(off, id)) << id;
  EXPECT_TRUE(enabled(off, IDC_ICEWM_COLOR_DEPTH));
}

std::vector<std::pair<int, bool>> DisplayWinEnabling(bool dualScreen, bool editable) {
  CTabDisplayWinForm form;
  form.dualScreen = dualScreen;
  return CTabDisplayWinRules::Enabling(form, editable);
}

TEST_F(TabIceWMRules, WindowsDisplayPageEnablesTheSecondScreenWithDualScreenOnly) {
  for (bool dual : {false, true}) {
    for (bool editable : {false, true}) {
      for (const auto& [id, state] : DisplayWinEnabling(dual, editable)) EXPECT_EQ(state, dual && editable) << id;
    }
  }
  // The loop would also pass on an empty list, so the counts make sure that the controls and
  // captions are really named.
  EXPECT_EQ(DisplayWinEnabling(true, true).size(), 3u);
  EXPECT_EQ(CTabDisplayWinRules::CaptionRows().size(), 7u);
}

// ------------------------------------------------------- background image

TEST_F(TabIceWMRules, ChosenImageNamesAreCheckedBeforeAnythingIsCopied) {
  Terminal linux = Linux();
  Terminal windows = Windows();
  struct Case {
    const char* path;
    bool isLinux;
    bool ok;
    const char* value;
    const char* copyName;  // the copy's file name in the configuration folder
  };
  // For Linux the name becomes background_image with the chosen extension, and the local copy
  // spells the target path with ~ for each slash. For Windows the chosen name is kept, which is
  // why its characters matter: a colon is refused and a backslash cuts off what stands before it.
  // A missing, overlong or punctuated extension refuses the file.
  const std::vector<Case> cases = {
      {"/home/u/Pictures/beach.JPG", true, true, "/config/background_image.JPG", "~config~background_image.JPG"},
      {"/home/u/a.b.tiff", true, true, "/config/background_image.tiff", "~config~background_image.tiff"},
      {"/home/u/My Beach.png", false, true, "%RUZIDUROVIDEZIVIZID_INSTALL_DIR%\\images\\My Beach.png", "My Beach.png"},
      {"/home/u/noextension", true, false, "", ""},
      {"/home/u/trailing.", true, false, "", ""},
      {"/home/u/long.jpeg2000", true, false, "", ""},
      {"/home/u/semi.jp;g", true, false, "", ""},
      {"/home/u/quote.pn'g", true, false, "", ""},
      // A backslash separates a Windows name: the last part is the name.
      {"/home/u/back\\slash.png", false, true, "%RUZIDUROVIDEZIVIZID_INSTALL_DIR%\\images\\slash.png", "slash.png"},
      {"/home/u/stream:name.png", false, false, "", ""},
      {"/home/u/", true, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const CConfigurationTerminal& t = c.isLinux ? *linux.t : *windows.t;
    // The administrator right and a size of 100 bytes keep the size limit out of play, so a
    // refusal here comes from the name.
    const CBackgroundImagePlan plan = PlanBackgroundImage(t, c.isLinux, c.path, true, 100);
    EXPECT_EQ(plan.ok, c.ok);
    // Checked for refused files too, whose value has to be empty.
    EXPECT_EQ(plan.value, c.value);
    if (c.ok) {
      EXPECT_EQ(plan.localCopy, t.GetLocalConfigDir() + "/" + c.copyName);
    } else {
      EXPECT_EQ(plan.message.rfind("Bad file format for file '", 0), 0u) << plan.message;
    }
  }
}

TEST_F(TabIceWMRules, SizeLimitHoldsForUsersWithoutTheAdministratorRight) {
  Terminal term = Linux("linux-os4.tcl", 3);
  // The expected messages quote this limit, so the test stops here if the terminal has another
  // one.
  ASSERT_EQ(term.t->GetMaxFileSize(), 51200u);
  struct Case {
    std::int64_t size;
    bool administrator;
    bool ok;
    const char* message;
  };
  // Sizes are told in whole KB, rounded down: 60000 / 1024 gives 58, and the limit of 51200 gives
  // 50. A file of exactly the limit passes. 4294967396 is 2^32 + 100, so cut to 32 bits it would
  // count as 100 bytes and be accepted.
  const std::vector<Case> cases = {
      {60000, false, false, "File size is too large. Size limit is 51200 bytes (58KB > 50KB)"},
      {51200, false, true, ""},
      {60000, true, true, ""},
      // Sizes past 4 GiB are told as they are, not cut to 32 bits.
      {5'000'000'000LL, false, false, "File size is too large. Size limit is 51200 bytes (4882812KB > 50KB)"},
      {4'294'967'396LL, false, false, "File size is too large. Size limit is 51200 bytes (4194304KB > 50KB)"},
      {-1, false, true, ""},  // a size that cannot be read is not judged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const CBackgroundImagePlan plan = PlanBackgroundImage(*term.t, true, "/home/u/big.png", c.administrator, c.size);
    EXPECT_EQ(plan.ok, c.ok);
    EXPECT_EQ(plan.message, c.message);
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
