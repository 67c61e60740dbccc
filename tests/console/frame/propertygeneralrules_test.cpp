// The General property grid's rules on real configurations: what a load
// shows, what a store writes (a diff of the whole configuration text), and
// when a call loads, stores or does nothing.
#include "console/frame/rules/propertygeneralrules.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "console/model/configobjects.h"
#include "console/ui/labels/labeltable.h"
#include "tests/console/ui/tabgeneralfixtures.h"

namespace HARBIX_TEST_FILE {

namespace {

using tabgeneral_test::ConfigText;
using tabgeneral_test::Replaced;
using Terminal = tabgeneral_test::FixtureTerminal;
// Given to the kiosk option list and to the grid state, which both take a language. The keyboard
// and language option lists take none, so their expected texts below do not depend on it.
constexpr WORD kEnglish = 9;

// The result owns its terminal through its t member, so it must stay in scope while a test works
// on *term.t. Its fixture member keeps the source text, which the store tests use as the baseline
// for their comparisons.
Terminal Linux(const std::string& fixture) {
  return tabgeneral_test::MakeFixtureTerminal(fixture, CONFIG_TYPE_TERMINAL_LINUX, 3);
}

class PropertyGeneralRules : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallLabelTable(); }
};

// ------------------------------------------------------------------ options

TEST_F(PropertyGeneralRules, OptionLookups) {
  const CGridIntOptions kiosk = GetGridKioskOptions(kEnglish);
  const CGridStrOptions keyboard = GetGridKeyboardOptions();
  const CGridStrOptions language = GetGridLanguageOptions();
  // Asserted rather than expected, because front(), back() and language[1] below must not run on a
  // list that is too short.
  ASSERT_EQ(kiosk.size(), 3u);
  ASSERT_EQ(keyboard.size(), 11u);
  ASSERT_EQ(language.size(), 2u);
  EXPECT_EQ(keyboard.front().value, "fr");
  EXPECT_EQ(keyboard.back().text, "Arabic");
  EXPECT_EQ(language[1].text, "English (United states)");

  // Kiosk values are matched as numbers, not as strings: "2 " finds 2, and "abc" shows the text of
  // 0. An empty value has no text instead of counting as 0, and 7 is a number without a choice.
  // The lookup itself supplies no default for these.
  const std::vector<std::pair<std::string, std::string>> kioskText = {
      {"2", "Restart"}, {"0", "Nothing to do"},   {"1", "Shutdown"}, {"7", ""},
      {"", ""},         {"abc", "Nothing to do"}, {"2 ", "Restart"}};
  for (const auto& [value, text] : kioskText) EXPECT_EQ(kiosk.GetTextOfValue(value), text) << value;
  // The way back from text to value is exact and case-sensitive, and a text that is not in the
  // list gives an empty string.
  EXPECT_EQ(kiosk.GetValueOfText("Restart"), "2");
  EXPECT_EQ(kiosk.GetValueOfText("restart"), "");

  // String options compare the whole value with its case, so "DE_CH" does not find "de_CH".
  EXPECT_EQ(keyboard.GetTextOfValue("de_CH"), "Switzerland (Germany)");
  EXPECT_EQ(keyboard.GetTextOfValue("DE_CH"), "");
  EXPECT_EQ(keyboard.GetTextOfValue(""), "");
  EXPECT_EQ(keyboard.GetValueOfText("Belge"), "be");
  EXPECT_EQ(language.GetValueOfText("French (France)"), "fr");
  EXPECT_EQ(language.GetValueOfText("Deutsh"), "");
}

// ---------------------------------------------------------------- load

TEST_F(PropertyGeneralRules, LoadShowsTheSevenSettings) {
  struct Case {
    const char* fixture;
    CPropertyGeneralValues shown;
  };
  // The values are filled in by position. The second row shows the fallback: the stored kiosk
  // value 7 shows as "Shutdown", and the unknown keymap "xx" and language "de" both show as
  // "French (France)". The default comes from the load, since the kiosk lookup alone returns an
  // empty text for 7.
  const Case cases[] = {
      {"linux-os4.tcl",
       {"qt-accueil-01", "corp.example", "S3cr3t-vnc", "22", "Restart", "French (France)", "French (France)"}},
      // No network/name: the name the terminal reported. Values no choice
      // has show as the default choice.
      {"linux-os6-quirks.json",
       {"qt-reported", "corp.example", "pa ss,word", "2222", "Shutdown", "French (France)", "French (France)"}},
  };
  for (const Case& c : cases) {
    Terminal term = Linux(c.fixture);
    CPropertyGeneralState state(kEnglish);
    // A new state belongs to no terminal until Load ties it to one. Store relies on that tie, as
    // NoStoreWithoutALoadOfThatTerminal checks.
    EXPECT_FALSE(state.IsLoadedFrom(*term.t));
    EXPECT_EQ(state.Load(*term.t), c.shown) << c.fixture;
    EXPECT_TRUE(state.IsLoadedFrom(*term.t));
  }
}

TEST_F(PropertyGeneralRules, InformationItems) {
  Terminal term = Linux("linux-os4.tcl");
  term.t->m_uptime = "3 days";
  term.t->m_sshInfos = "OpenSSH_9.2";
  CPropertyGeneralInfo info = GetPropertyGeneralInfo(*term.t);
  EXPECT_EQ(info.terminalType, term.t->GetModelName() + " [4.2]");
  EXPECT_EQ(info.ipAddress, "10.0.0.1");
  EXPECT_EQ(info.commPort, "22");
  EXPECT_EQ(info.upTime, "3 days");
  EXPECT_EQ(info.sshInfo, "OpenSSH_9.2");
  EXPECT_EQ(info.macAddress, "00:11:22:33:44:01");
  EXPECT_EQ(info.serialNumber, "SN-1");
  // A zero major version alone drops the whole bracketed suffix, leaving just the model name.
  term.t->m_osMajor = 0;
  EXPECT_EQ(GetPropertyGeneralInfo(*term.t).terminalType, term.t->GetModelName());
}

// ---------------------------------------------------------------- store

struct StoreCase {
  // Also becomes the test's name suffix, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  const char* fixture;
  // Null means the loaded values are stored back untouched.
  std::function<void(CPropertyGeneralValues&)> edit;
  // Old and new text pairs applied to the fixture. An empty list demands that the configuration
  // text stay identical.
  std::vector<std::pair<std::string, std::string>> textEdits;  // in the configuration text
  // The keys in the order Store reports them; the comparison is order-sensitive.
  std::vector<std::string> written;
  int sshPortChanged;
  int vncPasswordChanged;
};

// Named by the case in test listings.
void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

class PropertyGeneralStore : public ::testing::TestWithParam<StoreCase> {
 protected:
  // This fixture does not derive from PropertyGeneralRules, so it installs the labels itself and
  // also works when run alone.
  static void SetUpTestSuite() { InstallLabelTable(); }
};

TEST_P(PropertyGeneralStore, WritesOnlyWhatTheUserChanged) {
  const StoreCase& c = GetParam();
  Terminal term = Linux(c.fixture);
  // Loading and writing out must reproduce the fixture exactly. Otherwise the comparison after the
  // store would mix formatting differences with the edit under test.
  ASSERT_EQ(ConfigText(*term.t, term.json), term.fixture);
  CPropertyGeneralState state(kEnglish);
  CPropertyGeneralValues values = state.Load(*term.t);
  if (c.edit) c.edit(values);
  // Store may change the values it is given, for instance by putting a refused port back. The copy
  // keeps the user's original input for the second store.
  const CPropertyGeneralValues edited = values;

  const CTabStoreResult r = state.Store(*term.t, values);
  EXPECT_EQ(r.written, c.written);
  EXPECT_EQ(ConfigText(*term.t, term.json), Replaced(term.fixture, c.textEdits));
  EXPECT_EQ(term.t->m_sshPortChanged, c.sshPortChanged);
  EXPECT_EQ(term.t->m_vncPasswordChanged, c.vncPasswordChanged);
  // The password held in linux-os4.tcl must not reach the log, even when it is the value being
  // replaced.
  for (const CTabLogLine& line : r.logLines) EXPECT_EQ(line.text.find("S3cr3t"), std::string::npos);

  // One store per change: the same values again write nothing.
  const std::string after = ConfigText(*term.t, term.json);
  // Repeating the edited input, not the corrected one, also checks that a port such as 70000 is
  // refused a second time.
  CPropertyGeneralValues again = edited;
  EXPECT_TRUE(state.Store(*term.t, again).written.empty());
  EXPECT_EQ(ConfigText(*term.t, term.json), after);
}

// In the Kiosk row "Nothing to do" maps to 0, so "kioskctrlaltdel 2" becomes "kioskctrlaltdel 0".
// UnchangedQuirks guards untouched fields: writing back the shown "Shutdown" would turn the stored
// 7 into 1. Ports 70000, 0 and empty are refused, while "02222" equals the stored 2222 and so is
// no change.
const StoreCase kStoreCases[] = {
    {"Unchanged", "linux-os4.tcl", nullptr, {}, {}, 0, 0},
    // Values shown as the default choice stay as stored: "7", "xx", "de".
    {"UnchangedQuirks", "linux-os6-quirks.json", nullptr, {}, {}, 0, 0},
    {"Kiosk",
     "linux-os4.tcl",
     [](CPropertyGeneralValues& v) { v.kiosk = "Nothing to do"; },
     {{"kioskctrlaltdel 2", "kioskctrlaltdel 0"}},
     {"basic/kioskctrlaltdel"},
     0,
     0},
    {"KioskFromUnknown",
     "linux-os6-quirks.json",
     [](CPropertyGeneralValues& v) { v.kiosk = "Restart"; },
     {{"\"kioskctrlaltdel\":\t\"7\"", "\"kioskctrlaltdel\":\t\"2\""}},
     {"basic/kioskctrlaltdel"},
     0,
     0},
    {"Keyboard",
     "linux-os4.tcl",
     [](CPropertyGeneralValues& v) { v.keyboard = "Switzerland (Germany)"; },
     {{"keymap fr", "keymap de_CH"}},
     {"basic/keymap"},
     0,
     0},
    {"KeyboardFromUnknown",
     "linux-os6-quirks.json",
     [](CPropertyGeneralValues& v) { v.keyboard = "Spanish"; },
     {{"\"keymap\":\t\"xx\"", "\"keymap\":\t\"es\""}},
     {"basic/keymap"},
     0,
     0},
    {"Language",
     "linux-os4.tcl",
     [](CPropertyGeneralValues& v) { v.language = "English (United states)"; },
     {{"lang fr", "lang us"}},
     {"basic/lang"},
     0,
     0},
    {"HostAndDomain",
     "linux-os4.tcl",
     [](CPropertyGeneralValues& v) {
       // Two edits in one store must both be written and reported, the name before the domain.
       v.hostName = "qt-accueil-02";
       v.domain = "lab.example";
     },
     {{"name qt-accueil-01", "name qt-accueil-02"}, {"domain corp.example", "domain lab.example"}},
     {"network/name", "network/domain"},
     0,
     0},
    // The listen port takes the General page's rule: a changed port makes
    // the next send restart sshd.
    {"ListenPort",
     "linux-os4.tcl",
     [](CPropertyGeneralValues& v) { v.sshPort = "2200"; },
     {{"sshd_port 22\n", "sshd_port 2200\n"}},
     {"network/sshd_port"},
     1,
     0},
    {"ListenPortOutOfRange", "linux-os4.tcl", [](CPropertyGeneralValues& v) { v.sshPort = "70000"; }, {}, {}, 0, 0},
    {"ListenPortZero", "linux-os4.tcl", [](CPropertyGeneralValues& v) { v.sshPort = "0"; }, {}, {}, 0, 0},
    {"ListenPortEmpty", "linux-os4.tcl", [](CPropertyGeneralValues& v) { v.sshPort = ""; }, {}, {}, 0, 0},
    {"ListenPortSameNumber",
     "linux-os6-quirks.json",
     [](CPropertyGeneralValues& v) { v.sshPort = "02222"; },
     {},
     {},
     0,
     0},
    {"VncPassword",
     "linux-os4.tcl",
     [](CPropertyGeneralValues& v) { v.vncPassword = "N3w-vnc"; },
     {{"vncpasswd S3cr3t-vnc", "vncpasswd N3w-vnc"}},
     {"network/vncpasswd"},
     0,
     1},
};

// The generator names each test after its case instead of its index, so a new row does not rename
// the others.
INSTANTIATE_TEST_SUITE_P(RealConfigurations, PropertyGeneralStore, ::testing::ValuesIn(kStoreCases),
                         [](const ::testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

TEST_F(PropertyGeneralRules, RefusedPortGoesBackToTheShownOne) {
  Terminal term = Linux("linux-os4.tcl");
  CPropertyGeneralState state(kEnglish);
  CPropertyGeneralValues values = state.Load(*term.t);
  values.sshPort = "70000";
  values.domain = "lab.example";
  const CTabStoreResult r = state.Store(*term.t, values);
  // A refused field does not hold back the rest of the same store.
  EXPECT_EQ(r.written, std::vector<std::string>{"network/domain"});
  // Store puts the shown port back through its reference argument, so the caller can display it
  // again.
  EXPECT_EQ(values.sshPort, "22");
}

TEST_F(PropertyGeneralRules, NoStoreWithoutALoadOfThatTerminal) {
  Terminal first = Linux("linux-os4.tcl");
  Terminal second = Linux("linux-os6-quirks.json");
  CPropertyGeneralState state(kEnglish);
  // Empty grid values never reach a configuration.
  CPropertyGeneralValues empty;
  // Without a load there is nothing to compare with, and treating the blank fields as edits would
  // wipe the terminal's settings.
  EXPECT_TRUE(state.Store(*first.t, empty).written.empty());
  EXPECT_EQ(ConfigText(*first.t, first.json), first.fixture);

  CPropertyGeneralValues values = state.Load(*first.t);
  values.domain = "lab.example";
  // The state remembers which terminal it loaded, so values edited for the first one cannot land
  // in the second.
  EXPECT_TRUE(state.Store(*second.t, values).written.empty());
  EXPECT_EQ(ConfigText(*second.t, second.json), second.fixture);

  state.Reset();
  // The values still carry the changed domain, so a write here would show up in the text. Reset
  // makes the state refuse even the terminal it had loaded.
  EXPECT_TRUE(state.Store(*first.t, values).written.empty());
  EXPECT_EQ(ConfigText(*first.t, first.json), first.fixture);
}

// ------------------------------------------------------------ choice of work

TEST_F(PropertyGeneralRules, ChoiceOfWork) {
  using W = PropertyGeneralWork;
  constexpr DWORD changed = STATUS_CONFIG_CHANGED | STATUS_CONFIG_LOADED;
  struct Case {
    DWORD status;
    int flag;
    bool loaded;
    W work;
  };
  // A changed and loaded grid is stored under either flag unless the terminal is busy or queued,
  // and then nothing is done, not even a load over the pending edits. Otherwise flag 0 loads and
  // flag 1 does nothing. Busy blocks storing but not loading, as the last row shows.
  const Case cases[] = {
      {STATUS_CONFIG_LOADED, 0, false, W::kLoad},
      {STATUS_CONFIG_LOADED, 0, true, W::kLoad},
      {STATUS_CONFIG_LOADED, 1, true, W::kNone},
      {STATUS_CONFIG_LOADED, 1, false, W::kNone},
      {changed, 0, true, W::kStore},
      {changed, 1, true, W::kStore},
      // A frame opened on a terminal already changed: load first, never
      // store the grid's empty values.
      {changed, 0, false, W::kLoad},
      {changed, 1, false, W::kNone},
      // No store while an operation holds the terminal.
      {changed | STATUS_BUSY, 0, true, W::kNone},
      {changed | STATUS_QUEUED, 1, true, W::kNone},
      {STATUS_CONFIG_LOADED | STATUS_BUSY, 0, true, W::kLoad},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChoosePropertyGeneralWork(c.status, c.flag, c.loaded), c.work)
        << std::hex << c.status << " flag " << c.flag << " loaded " << c.loaded;
  EXPECT_TRUE(PropertyGeneralItemsEnabled(STATUS_CONFIG_LOADED));
  // The changed bit without the loaded bit does not enable the items.
  EXPECT_FALSE(PropertyGeneralItemsEnabled(STATUS_CONFIG_CHANGED));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
