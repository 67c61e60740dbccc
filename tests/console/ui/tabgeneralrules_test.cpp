/*
 * Exercises the rules behind the general page without a window: a terminal is built from a
 * configuration fixture, Load turns it into a form, a copy of the form is edited, and Store gets
 * both the loaded and the edited form. Most store tests then write the configuration back to text
 * and compare it whole with the fixture after a few named replacements, so a stray change to
 * another key fails too. Load has to come before Store, since it also refreshes state on the
 * terminal that Store uses. Further tests cover the name check, the reset, which controls are
 * shown or enabled, the caption table and the filtering of typed text.
 */
#include "console/ui/rules/tabgeneralrules.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/labels/labeltable.h"
#include "tests/console/ui/tabgeneralfixtures.h"

namespace HARBIX_TEST_FILE {

namespace {

using tabgeneral_test::kDate;
using tabgeneral_test::ReadFixture;

using tabgeneral_test::ConfigText;
using tabgeneral_test::Replaced;
using Terminal = tabgeneral_test::FixtureTerminal;

// What the page's load shows for the terminal.
CTabGeneralForm Loaded(const CConfigurationTerminal& terminal) {
  // The form starts from its defaults, so a field that Load leaves alone shows its default here.
  // Loading also touches the terminal in spite of the const reference: the Windows tests expect
  // m_ntpServerRemainder to follow each load.
  CTabGeneralForm form;
  CTabGeneralRules::Load(form, terminal);
  return form;
}

// The fixture folder stays at the default of MakeFixtureTerminal, so names given here are looked
// up in the general page's own data folder.
Terminal MakeTerminal(const std::string& fixture, DWORD type, DWORD model = 3) {
  return tabgeneral_test::MakeFixtureTerminal(fixture, type, model);
}

// The model matters to the tests: with this fixture, model 3 shows the mouse controls and has no
// HDMI sound, while 4002 has HDMI sound and no mouse controls. A test that depends on either
// passes its model explicitly.
Terminal Linux(const std::string& fixture = "linux-os4.tcl", DWORD model = 3) {
  return MakeTerminal(fixture, CONFIG_TYPE_TERMINAL_LINUX, model);
}
Terminal Windows(const std::string& fixture = "windows.json") {
  return MakeTerminal(fixture, CONFIG_TYPE_TERMINAL_WINDOWS, WINDOWS_TERMINAL_MODEL);
}

// ------------------------------------------------------- load, store unchanged

struct FixtureCase {
  const char* fixture;
  DWORD type;
  // The Linux fixtures run once with 3 and once with 4002, because the two models differ in HDMI
  // sound and mouse controls and neither may disturb the stored text.
  DWORD model;
};

class TabGeneralFixtures : public ::testing::TestWithParam<FixtureCase> {};

// Guards the main promise of the page: opening it and storing without an edit must not rewrite
// anything, not even values that are quoted, misspelt or unknown to the lists.
TEST_P(TabGeneralFixtures, StoringWhatWasLoadedLeavesTheTextByteIdentical) {
  const FixtureCase& c = GetParam();
  Terminal term = MakeTerminal(c.fixture, c.type, c.model);
  // The fixture is in the form the console writes.
  ASSERT_EQ(ConfigText(*term.t, term.json), term.fixture);

  // The same form is passed as loaded and as current, so no field differs. The text check before
  // this is a precondition: if the fixture were not in the written form, the comparison after the
  // store would fail for a reason unrelated to Store.
  const CTabGeneralForm loaded = Loaded(*term.t);
  const CTabStoreResult r = CTabGeneralRules::Store(*term.t, loaded, loaded);
  EXPECT_TRUE(r.written.empty());
  EXPECT_TRUE(r.logLines.empty());
  EXPECT_EQ(ConfigText(*term.t, term.json), term.fixture);
  // Both flags start at 0 on a fresh terminal, so a store that treated an equal port or password
  // as a change would show up here.
  EXPECT_EQ(term.t->m_sshPortChanged, 0);
  EXPECT_EQ(term.t->m_vncPasswordChanged, 0);

  // A second load of the stored configuration shows the same.
  EXPECT_EQ(Loaded(*term.t), loaded);
}

INSTANTIATE_TEST_SUITE_P(RealConfigurations, TabGeneralFixtures,
                         ::testing::Values(FixtureCase{"linux-os4.tcl", CONFIG_TYPE_TERMINAL_LINUX, 3},
                                           FixtureCase{"linux-os4.tcl", CONFIG_TYPE_TERMINAL_LINUX, 4002},
                                           FixtureCase{"linux-os6-quirks.json", CONFIG_TYPE_TERMINAL_LINUX, 3},
                                           FixtureCase{"linux-os6-quirks.json", CONFIG_TYPE_TERMINAL_LINUX, 4002},
                                           FixtureCase{"windows.json", CONFIG_TYPE_TERMINAL_WINDOWS, 10001},
                                           FixtureCase{"windows-quirks.json", CONFIG_TYPE_TERMINAL_WINDOWS, 10001}),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                           // Test names may hold letters, digits and underscores, so other
                           // characters are replaced: linux-os4.tcl with model 4002 becomes
                           // linux_os4_tcl_model4002. The model suffix is needed because the same
                           // fixture appears twice and duplicate names are refused by the test
                           // library.
                           std::string name;
                           for (const char* p = info.param.fixture; *p; ++p) name += std::isalnum(*p) ? *p : '_';
                           return name + "_model" + std::to_string(info.param.model);
                         });

TEST(TabGeneralLoad, LinuxTerminalShowsItsConfiguration) {
  Terminal term = Linux();
  const CTabGeneralForm f = Loaded(*term.t);
  // The terminal reported another name, qt-reported, so this also shows that the configured name
  // wins over the reported one.
  EXPECT_EQ(f.hostName, "qt-accueil-01");
  EXPECT_EQ(f.domain, "corp.example");
  EXPECT_EQ(f.vncPassword, "S3cr3t-vnc");
  EXPECT_EQ(f.sshPort, "22");
  EXPECT_EQ(f.ntpServer, "ntp1.corp.example");
  EXPECT_EQ(f.snmpCommunity, "public");
  EXPECT_EQ(f.startupUrl, "http://intranet.corp.example/accueil?poste=1");
  EXPECT_EQ(f.serverUrl, "https://harbix.corp.example/config/");
  EXPECT_EQ(f.keymap, "fr");
  EXPECT_EQ(f.language, "fr");
  EXPECT_EQ(f.timeZone, "Europe/Paris");
  // The list of zones comes from what the terminal reported, not from its configuration, which
  // holds just the one selected zone.
  EXPECT_EQ(f.timeZones, term.t->m_timeZones.zones);
  // The fixture holds mouse PS2 and nousbmouse y. The store cases below show the other values:
  // IMPS2 for three buttons, and USB with nousbmouse n for a USB mouse.
  EXPECT_TRUE(f.mousePs2);
  EXPECT_TRUE(f.mouseTwoButtons);
  // The fixture stores 2 for this action.
  EXPECT_EQ(f.kiosk, kKioskRestart);
  EXPECT_TRUE(f.webcamMicro);
  EXPECT_FALSE(f.hdmiSound);
  EXPECT_FALSE(f.hideHarbixLite);
  EXPECT_TRUE(f.disableHarbixLiteKeys);
  EXPECT_TRUE(f.disableOpticalDisk);
  EXPECT_FALSE(f.disableUsbDisk);
}

TEST(TabGeneralLoad, StoredValuesAreShownAsTheyAreStored) {
  // Model 4002 is chosen so that the stored HDMI sound is read; with model 3 the box would stay
  // clear, as a later test checks.
  Terminal term = Linux("linux-os6-quirks.json", 4002);
  const CTabGeneralForm f = Loaded(*term.t);
  // Characters the edits would not let one type are shown all the same.
  EXPECT_EQ(f.ntpServer, "ntp1.corp.example ntp2.corp.example");
  EXPECT_EQ(f.snmpCommunity, "read only");
  EXPECT_EQ(f.startupUrl, "https://intranet.corp.example/portal?a=1&b=2,3 4");
  // The configuration holds this password and the port below inside double quotes, as the change
  // flag cases compare them. The form gets both without the quotes.
  EXPECT_EQ(f.vncPassword, "pa ss,word");
  EXPECT_EQ(f.sshPort, "2222");
  // The missing final slash is not added on load. It is added when an edited address is stored, so
  // merely showing the page does not make the field differ.
  EXPECT_EQ(f.serverUrl, "https://harbix.corp.example/config");
  // No network/name: the name the terminal reported.
  EXPECT_EQ(f.hostName, "qt-reported");
  // The configuration still has no name after the load: the reported name goes into the form alone
  // and would be written only after an edit.
  EXPECT_EQ(GetTerminalHostName(*term.t), "");
  // Values no row has: nothing selected.
  EXPECT_EQ(f.keymap, "");
  EXPECT_EQ(f.language, "");
  EXPECT_EQ(f.timeZone, "");
  // The stored value is 7, which matches none of the three radio buttons.
  EXPECT_EQ(f.kiosk, kKioskUnchecked);
  EXPECT_FALSE(f.mousePs2);
  EXPECT_FALSE(f.mouseTwoButtons);
  // The fixture spells this value TRUE in capitals, so the reading of check boxes must not depend
  // on case.
  EXPECT_TRUE(f.webcamMicro);
  EXPECT_TRUE(f.hdmiSound);
  EXPECT_FALSE(f.disableOpticalDisk);  // "1 " is not "1"
  EXPECT_FALSE(f.disableUsbDisk);
}

// A terminal that reported no list of zones shows the zone its
// configuration holds; an untouched page stores nothing, a chosen zone is
// still written when it changes.
TEST(TabGeneralLoad, StoredZoneIsShownWithoutTheTerminalsList) {
  Terminal term = Linux();
  // The names and their count are held separately, so both are emptied to stand for a terminal
  // that reported no list.
  term.t->m_timeZones.zones.clear();
  term.t->m_timeZones.count = 0;
  // The fixture has to hold basic/timezone, because the variable that is found gets used directly.
  term.t->GetConfigTree().FindVariable("basic", "timezone")->SetValue("Europe/Berlin");
  const CTabGeneralForm loaded = Loaded(*term.t);
  EXPECT_EQ(loaded.timeZone, "Europe/Berlin");
  // With nothing reported, the stored zone becomes the single entry of the list. Without that
  // entry there would be no row to select and the zone would look unset.
  EXPECT_EQ(loaded.timeZones, CStringArray{"Europe/Berlin"});
  EXPECT_TRUE(CTabGeneralRules::Store(*term.t, loaded, loaded).written.empty());
  EXPECT_EQ(GetConfigValue(*term.t, "basic", "timezone", 1), "Europe/Berlin");

  // No zone stored: the list stays empty.
  term.t->GetConfigTree().FindVariable("basic", "timezone")->SetValue("");
  EXPECT_TRUE(Loaded(*term.t).timeZones.empty());
}

TEST(TabGeneralLoad, KioskActionReadsTheLeadingNumber) {
  // The number at the start decides: "2x" reads as 2, " 1" skips the blank, and "abc" has no
  // digits and reads as 0, which is kKioskNothing. The empty text is the exception and means
  // shutdown, like "1". Numbers outside 0 to 2 leave all radios unchecked, and so does
  // 99999999999, which does not fit in 32 bits.
  const std::pair<const char*, int> cases[] = {{"", kKioskShutdown},    {"0", kKioskNothing},
                                               {"1", kKioskShutdown},   {"2", kKioskRestart},
                                               {"2x", kKioskRestart},   {" 1", kKioskShutdown},
                                               {"abc", kKioskNothing},  {"3", kKioskUnchecked},
                                               {"-1", kKioskUnchecked}, {"99999999999", kKioskUnchecked}};
  for (const auto& [value, kiosk] : cases) {
    // A new terminal for each value keeps one case from leaving its setting to the next.
    Terminal term = Linux();
    term.t->GetConfigTree().FindVariable("basic", "kioskctrlaltdel")->SetValue(value);
    EXPECT_EQ(Loaded(*term.t).kiosk, kiosk) << "'" << value << "'";
  }
}

TEST(TabGeneralLoad, HdmiSoundIsReadOnlyWhereItIsAvailable) {
  // The fixture stores the HDMI sound as on, but model 3 does not offer it, so the form must show
  // it as off.
  Terminal term = Linux("linux-os6-quirks.json", 3);
  EXPECT_FALSE(Loaded(*term.t).hdmiSound);
  // Availability has a second source besides the model: the same terminal with this flag set shows
  // the stored value, although its configuration has not changed.
  term.t->m_hdmiAudio = 1;
  EXPECT_TRUE(Loaded(*term.t).hdmiSound);
}

TEST(TabGeneralLoad, WindowsTerminalShowsItsConfigurationAndPort) {
  Terminal term = Windows();
  const CTabGeneralForm f = Loaded(*term.t);
  EXPECT_EQ(f.keymap, "fr");
  EXPECT_EQ(f.hostName, "WIN-ACCUEIL-02");
  EXPECT_EQ(f.domain, "corp.example");
  EXPECT_EQ(f.ntpServer, "ntp1.corp.example");
  // The fixture holds "ntp1.corp.example,ntp2.corp.example". The edit shows the part before the
  // first comma, and the rest is parked on the terminal so that Store can put it back behind the
  // edited server.
  EXPECT_EQ(term.t->m_ntpServerRemainder, "ntp2.corp.example");
  EXPECT_EQ(f.startupUrl, "https://intranet.corp.example/portal?site=accueil");
  // This is the port given to the terminal's constructor by the fixture helper, not a value from
  // the configuration.
  EXPECT_EQ(f.sshPort, "9000");
  EXPECT_FALSE(f.disableOpticalDisk);
  EXPECT_TRUE(f.disableUsbDisk);
  // Linux values stay as the reset leaves them; no kiosk action.
  EXPECT_EQ(f.kiosk, kKioskUnchecked);
  EXPECT_EQ(f.language, "");
  EXPECT_TRUE(f.timeZones.empty());
  EXPECT_EQ(f.vncPassword, "");
  EXPECT_EQ(f.serverUrl, "");
}

// ------------------------------------------------------------------- edits

struct EditCase {
  const char* name;
  // Receives a copy of the loaded form and changes just the fields of the case, so the difference
  // between the two forms is exactly this edit.
  std::function<void(CTabGeneralForm&)> edit;
  std::vector<std::pair<std::string, std::string>> textEdits;  // on the fixture text
  // The keys Store reports, as section/variable, in the order it reports them; the comparison is
  // sensitive to that order.
  std::vector<std::string> written;
};

// Runs each case on a terminal of its own, which is why it takes a maker and not a terminal: an
// earlier edit would otherwise remain in the tree and break the comparison with the fixture.
void RunEdits(const std::function<Terminal()>& make, const std::vector<EditCase>& cases) {
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal term = make();
    const CTabGeneralForm loaded = Loaded(*term.t);
    CTabGeneralForm current = loaded;
    c.edit(current);
    const CTabStoreResult r = CTabGeneralRules::Store(*term.t, loaded, current);
    EXPECT_EQ(r.written, c.written);
    // The expected text is derived from the untouched fixture. Each replacement hits the first
    // occurrence, so a case has to quote enough of the line to be unambiguous; a text that is not
    // found fails the test as well.
    EXPECT_EQ(ConfigText(*term.t, term.json), Replaced(term.fixture, c.textEdits));
  }
}

TEST(TabGeneralStore, EachLinuxEditChangesExactlyItsKeys) {
  // The line end in each searched text makes it match a whole value and not the start of a longer
  // one. An emptied value is written as {} in this form. Choosing the USB mouse changes two keys,
  // mouse and nousbmouse, while the number of buttons changes mouse alone, from PS2 to IMPS2.
  const std::vector<EditCase> cases = {
      {"keymap",
       [](CTabGeneralForm& f) { f.keymap = "de_CH"; },
       {{"variable keymap fr\n", "variable keymap de_CH\n"}},
       {"basic/keymap"}},
      {"keymap cleared",
       [](CTabGeneralForm& f) { f.keymap = ""; },
       {{"variable keymap fr\n", "variable keymap {}\n"}},
       {"basic/keymap"}},
      {"language",
       [](CTabGeneralForm& f) { f.language = "us"; },
       {{"variable lang fr\n", "variable lang us\n"}},
       {"basic/lang"}},
      {"time zone",
       [](CTabGeneralForm& f) { f.timeZone = "Europe/London"; },
       {{"variable timezone Europe/Paris\n", "variable timezone Europe/London\n"}},
       {"basic/timezone"}},
      {"USB mouse",
       [](CTabGeneralForm& f) { f.mousePs2 = false; },
       {{"variable nousbmouse y\n", "variable nousbmouse n\n"}, {"variable mouse PS2\n", "variable mouse USB\n"}},
       {"basic/mouse", "basic/nousbmouse"}},
      {"three buttons",
       [](CTabGeneralForm& f) { f.mouseTwoButtons = false; },
       {{"variable mouse PS2\n", "variable mouse IMPS2\n"}},
       {"basic/mouse"}},
      {"kiosk nothing",
       [](CTabGeneralForm& f) { f.kiosk = kKioskNothing; },
       {{"variable kioskctrlaltdel 2\n", "variable kioskctrlaltdel 0\n"}},
       {"basic/kioskctrlaltdel"}},
      {"webcam",
       [](CTabGeneralForm& f) { f.webcamMicro = false; },
       {{"variable defaultrec_webcam true\n", "variable defaultrec_webcam false\n"}},
       {"basic/defaultrec_webcam"}},
      {"HarbixLite icon",
       [](CTabGeneralForm& f) { f.hideHarbixLite = true; },
       {{"variable hideharbixlite false\n", "variable hideharbixlite true\n"}},
       {"basic/hideharbixlite"}},
      {"HarbixLite keys",
       [](CTabGeneralForm& f) { f.disableHarbixLiteKeys = false; },
       {{"variable disablekeyboardharbixlite true\n", "variable disablekeyboardharbixlite false\n"}},
       {"basic/disablekeyboardharbixlite"}},
      {"optical disk",
       [](CTabGeneralForm& f) { f.disableOpticalDisk = false; },
       {{"variable disable_opticaldisk 1\n", "variable disable_opticaldisk 0\n"}},
       {"basic/disable_opticaldisk"}},
      {"USB disk",
       [](CTabGeneralForm& f) { f.disableUsbDisk = true; },
       {{"variable disable_usbdisk 0\n", "variable disable_usbdisk 1\n"}},
       {"basic/disable_usbdisk"}},
      {"host name",
       [](CTabGeneralForm& f) { f.hostName = "qt-accueil-07"; },
       {{"variable name qt-accueil-01\n", "variable name qt-accueil-07\n"}},
       {"network/name"}},
      {"domain",
       [](CTabGeneralForm& f) { f.domain = "site2.corp.example"; },
       {{"variable domain corp.example\n", "variable domain site2.corp.example\n"}},
       {"network/domain"}},
      {"NTP",
       [](CTabGeneralForm& f) { f.ntpServer = "pool.ntp.org"; },
       {{"variable ntpserv ntp1.corp.example\n", "variable ntpserv pool.ntp.org\n"}},
       {"network/ntpserv"}},
      {"SNMP",
       [](CTabGeneralForm& f) { f.snmpCommunity = "monitor"; },
       {{"variable snmp_community_ro public\n", "variable snmp_community_ro monitor\n"}},
       {"network/snmp_community_ro"}},
      {"startup URL",
       [](CTabGeneralForm& f) { f.startupUrl = "http://a.example/,http://b.example/"; },
       {{"variable homeurl http://intranet.corp.example/accueil?poste=1\n",
         "variable homeurl http://a.example/,http://b.example/\n"}},
       {"network/homeurl"}},
      {"server URL gets its slash",
       [](CTabGeneralForm& f) { f.serverUrl = "https://srv2.corp.example/cfg"; },
       {{"variable configuri https://harbix.corp.example/config/\n",
         "variable configuri https://srv2.corp.example/cfg/\n"}},
       {"network/configuri"}},
      {"server URL emptied",
       [](CTabGeneralForm& f) { f.serverUrl.clear(); },
       {{"variable configuri https://harbix.corp.example/config/\n", "variable configuri {}\n"}},
       {"network/configuri"}},
      {"listen port",
       [](CTabGeneralForm& f) { f.sshPort = "2022"; },
       {{"variable sshd_port 22\n", "variable sshd_port 2022\n"}},
       {"network/sshd_port"}},
      {"VNC password",
       [](CTabGeneralForm& f) { f.vncPassword = "n3w-vnc"; },
       {{"variable vncpasswd S3cr3t-vnc\n", "variable vncpasswd n3w-vnc\n"}},
       {"network/vncpasswd"}},
      {"VNC password emptied",
       [](CTabGeneralForm& f) { f.vncPassword.clear(); },
       {{"variable vncpasswd S3cr3t-vnc\n", "variable vncpasswd {}\n"}},
       {"network/vncpasswd"}},
      {"edited and put back", [](CTabGeneralForm& f) { f.domain = "corp.example"; }, {}, {}},
      {"everything of the page in its order",
       [](CTabGeneralForm& f) {
         // The fields are set in a different order from the one expected in the result: keymap,
         // time zone, USB disk, then server address. The reported order therefore belongs to Store
         // and not to the order of the edits.
         f.keymap = "us";
         f.disableUsbDisk = true;
         f.serverUrl = "https://x.example";
         f.timeZone = "Europe/London";
       },
       {{"variable keymap fr\n", "variable keymap us\n"},
        {"variable timezone Europe/Paris\n", "variable timezone Europe/London\n"},
        {"variable disable_usbdisk 0\n", "variable disable_usbdisk 1\n"},
        {"variable configuri https://harbix.corp.example/config/\n", "variable configuri https://x.example/\n"}},
       {"basic/keymap", "basic/timezone", "basic/disable_usbdisk", "network/configuri"}},
  };
  // The view of this model hides the mouse controls, yet the mouse cases above expect their keys
  // to be written: Store goes by the difference between the forms, not by what is shown.
  RunEdits([] { return Linux("linux-os4.tcl", 4002); }, cases);
}

TEST(TabGeneralStore, HdmiSoundIsStoredOnlyWhereItIsAvailable) {
  // The same edit is run on both models. On 4002 it changes one key; on 3 the differing field must
  // be ignored, with nothing reported and the text left as it was.
  const std::vector<EditCase> available = {{"HDMI sound",
                                            [](CTabGeneralForm& f) { f.hdmiSound = true; },
                                            {{"variable defaultsnd_hdmi false\n", "variable defaultsnd_hdmi true\n"}},
                                            {"basic/defaultsnd_hdmi"}}};
  RunEdits([] { return Linux("linux-os4.tcl", 4002); }, available);
  const std::vector<EditCase> missing = {{"HDMI sound", [](CTabGeneralForm& f) { f.hdmiSound = true; }, {}, {}}};
  RunEdits([] { return Linux("linux-os4.tcl", 3); }, missing);
}

TEST(TabGeneralStore, ValuesThePageCannotShowStayUntilTheirControlChanges) {
  // The searched texts follow the JSON form the console writes, with a tab between the colon and
  // the value. The fixture has no network/name, so an edited host name becomes a new last member
  // of its section; the line before it then needs a comma, which is why that case quotes several
  // lines. The address in them keeps its missing slash because its own control was not edited.
  const std::vector<EditCase> cases = {
      // Untouched controls keep what they could not show.
      {"another control",
       [](CTabGeneralForm& f) { f.domain = "corp2.example"; },
       {{"\"domain\":\t\"corp.example\"", "\"domain\":\t\"corp2.example\""}},
       {"network/domain"}},
      {"keymap chosen",
       [](CTabGeneralForm& f) { f.keymap = "be"; },
       {{"\"keymap\":\t\"xx\"", "\"keymap\":\t\"be\""}},
       {"basic/keymap"}},
      {"kiosk chosen",
       [](CTabGeneralForm& f) { f.kiosk = kKioskShutdown; },
       {{"\"kioskctrlaltdel\":\t\"7\"", "\"kioskctrlaltdel\":\t\"1\""}},
       {"basic/kioskctrlaltdel"}},
      {"time zone chosen",
       [](CTabGeneralForm& f) { f.timeZone = "Europe/Paris"; },
       {{"\"Mars/Olympus\"", "\"Europe/Paris\""}},
       {"basic/timezone"}},
      {"check box changed",
       [](CTabGeneralForm& f) { f.webcamMicro = false; },
       {{"\"defaultrec_webcam\":\t\"TRUE\"", "\"defaultrec_webcam\":\t\"false\""}},
       {"basic/defaultrec_webcam"}},
      // The name the terminal reported is written once it is edited.
      {"host name edited",
       [](CTabGeneralForm& f) { f.hostName = "qt-new"; },
       {{"\t\t\"snmp_community_ro\":\t\"read "
         "only\",\n\t\t\"homeurl\":\t\"https://intranet.corp.example/portal?a=1&b=2,3 "
         "4\",\n\t\t\"configuri\":\t\"https://harbix.corp.example/config\"\n",
         "\t\t\"snmp_community_ro\":\t\"read "
         "only\",\n\t\t\"homeurl\":\t\"https://intranet.corp.example/portal?a=1&b=2,3 "
         "4\",\n\t\t\"configuri\":\t\"https://harbix.corp.example/config\",\n\t\t\"name\":\t\"qt-new\"\n"}},
       {"network/name"}},
      // A typed character keeps the stored blank.
      {"SNMP typed into",
       [](CTabGeneralForm& f) { f.snmpCommunity += "2"; },
       {{"\"read only\"", "\"read only2\""}},
       {"network/snmp_community_ro"}},
  };
  // Model 3 cannot show the HDMI sound that this fixture stores as on, so the comparison of the
  // whole text also proves that the hidden value survives each edit.
  RunEdits([] { return Linux("linux-os6-quirks.json", 3); }, cases);
}

TEST(TabGeneralStore, MissingKioskValueIsCreatedOnlyWhenChosen) {
  Terminal term = Linux();
  term.t->RemoveConfigValue("basic", "kioskctrlaltdel");
  // The reference text is taken after the removal, since the fixture's own text still contains the
  // key.
  const std::string text = ConfigText(*term.t, false);
  const CTabGeneralForm loaded = Loaded(*term.t);
  // A missing value is shown like an empty one, as shutdown. The store that follows must not write
  // this default back, or opening the page would create the key.
  EXPECT_EQ(loaded.kiosk, kKioskShutdown);
  CTabGeneralRules::Store(*term.t, loaded, loaded);
  EXPECT_EQ(ConfigText(*term.t, false), text);
  CTabGeneralForm current = loaded;
  // Restart differs from the shown default. Choosing shutdown would leave both forms equal and so
  // could not prove that the key is created.
  current.kiosk = kKioskRestart;
  CTabGeneralRules::Store(*term.t, loaded, current);
  EXPECT_EQ(GetConfigValue(*term.t, "basic", "kioskctrlaltdel", 1), "2");
}

TEST(TabGeneralStore, WindowsEditsChangeExactlyTheirKeys) {
  // The two server cases show how the parked rest is joined again: with a first server it follows
  // after a comma, and with an emptied one it stands alone without a leading comma.
  const std::vector<EditCase> cases = {
      {"keymap",
       [](CTabGeneralForm& f) { f.keymap = "us"; },
       {{"\"keymap\":\t\"fr\"", "\"keymap\":\t\"us\""}},
       {"basic/keymap"}},
      {"optical disk",
       [](CTabGeneralForm& f) { f.disableOpticalDisk = true; },
       {{"\"disable_opticaldisk\":\t\"0\"", "\"disable_opticaldisk\":\t\"1\""}},
       {"basic/disable_opticaldisk"}},
      {"host name",
       [](CTabGeneralForm& f) { f.hostName = "WIN-ACCUEIL-03"; },
       {{"\"WIN-ACCUEIL-02\"", "\"WIN-ACCUEIL-03\""}},
       {"network/name"}},
      {"first NTP server; the second stays",
       [](CTabGeneralForm& f) { f.ntpServer = "ntp9.corp.example"; },
       {{"\"ntp1.corp.example,ntp2.corp.example\"", "\"ntp9.corp.example,ntp2.corp.example\""}},
       {"network/ntpserv"}},
      {"first NTP server emptied",
       [](CTabGeneralForm& f) { f.ntpServer.clear(); },
       {{"\"ntp1.corp.example,ntp2.corp.example\"", "\"ntp2.corp.example\""}},
       {"network/ntpserv"}},
      {"startup URL",
       [](CTabGeneralForm& f) { f.startupUrl = "https://x.example/"; },
       {{"\"https://intranet.corp.example/portal?site=accueil\"", "\"https://x.example/\""}},
       {"network/homeurl"}},
      // Controls of Linux terminals and the port are never written for a
      // Windows terminal.
      {"Linux controls",
       [](CTabGeneralForm& f) {
         // All these fields are changed in a single case that expects no key and no text change.
         // The port belongs here as well, since a Windows terminal shows its connection port and
         // not a configured one.
         f.language = "us";
         f.timeZone = "Europe/Paris";
         f.mousePs2 = false;
         f.kiosk = kKioskNothing;
         f.webcamMicro = true;
         f.hideHarbixLite = true;
         f.vncPassword = "x";
         f.snmpCommunity = "x";
         f.serverUrl = "x";
         f.sshPort = "2022";
       },
       {},
       {}},
  };
  RunEdits([] { return Windows(); }, cases);
}

// The rest of the server list lives on the terminal between Load and Store, so a value left from
// an earlier load could be attached to a list it does not belong to.
TEST(TabGeneralStore, WindowsNtpRemainderIsRecomputedAtEveryLoad) {
  Terminal term = Windows();
  CTabGeneralForm loaded = Loaded(*term.t);
  EXPECT_EQ(term.t->m_ntpServerRemainder, "ntp2.corp.example");
  // Another page or a read brings a single server.
  SetConfigValue(*term.t, "network", "ntpserv", "ntp5.corp.example");
  // This load is what empties the rest. Without it the later store would still find
  // ntp2.corp.example and append it to the new server.
  loaded = Loaded(*term.t);
  EXPECT_EQ(loaded.ntpServer, "ntp5.corp.example");
  EXPECT_EQ(term.t->m_ntpServerRemainder, "");
  CTabGeneralForm current = loaded;
  current.ntpServer = "ntp6.corp.example";
  CTabGeneralRules::Store(*term.t, loaded, current);
  // With an empty rest the server is written alone, with no comma after it.
  EXPECT_EQ(GetConfigValue(*term.t, "network", "ntpserv", 1), "ntp6.corp.example");

  // Every server after the first is kept, not only the second.
  Terminal quirks = Windows("windows-quirks.json");
  // This fixture lists three servers. The first goes to the edit and
  // "ntp2.corp.example,ntp3.corp.example" is kept, so replacing the first gives the three-part
  // text expected below.
  loaded = Loaded(*quirks.t);
  EXPECT_EQ(loaded.ntpServer, "ntp1.corp.example");
  current = loaded;
  current.ntpServer = "ntp0.corp.example";
  CTabGeneralRules::Store(*quirks.t, loaded, current);
  EXPECT_EQ(GetConfigValue(*quirks.t, "network", "ntpserv", 1),
            "ntp0.corp.example,ntp2.corp.example,ntp3.corp.example");
}

// ------------------------------------------------------------- change flags

struct FlagCase {
  const char* name;
  const char* fixture;
  std::function<void(CTabGeneralForm&)> edit;
  // Expected value of the terminal's flag after the store, 0 or 1; the next member does the same
  // for the password.
  int sshPortChanged;
  int vncPasswordChanged;
  // The stored text as it stands in the configuration, so the rows on the quirks fixture include
  // the double quotes in what they expect.
  std::string sshPortAfter;
  std::string vncPasswordAfter;
};

TEST(TabGeneralStore, ChangeFlagsAreSetOnlyOnARealChange) {
  // Ports are compared as numbers: 022 equals the stored 22, so nothing is written, while 02022 is
  // a change and is stored as 2022. An empty port, 0 and 70000 are refused and the old one stays.
  // A quoted "2222" keeps its quotes when 02222 is typed, but a real change to 2223 is stored
  // without quotes.
  const std::vector<FlagCase> cases = {
      {"nothing", "linux-os4.tcl", [](CTabGeneralForm&) {}, 0, 0, "22", "S3cr3t-vnc"},
      {"another control", "linux-os4.tcl", [](CTabGeneralForm& f) { f.domain = "x.example"; }, 0, 0, "22",
       "S3cr3t-vnc"},
      {"port", "linux-os4.tcl", [](CTabGeneralForm& f) { f.sshPort = "2022"; }, 1, 0, "2022", "S3cr3t-vnc"},
      {"same port with a leading zero", "linux-os4.tcl", [](CTabGeneralForm& f) { f.sshPort = "022"; }, 0, 0, "22",
       "S3cr3t-vnc"},
      {"port with leading zeros", "linux-os4.tcl", [](CTabGeneralForm& f) { f.sshPort = "02022"; }, 1, 0, "2022",
       "S3cr3t-vnc"},
      {"empty port", "linux-os4.tcl", [](CTabGeneralForm& f) { f.sshPort.clear(); }, 0, 0, "22", "S3cr3t-vnc"},
      {"port out of range", "linux-os4.tcl", [](CTabGeneralForm& f) { f.sshPort = "70000"; }, 0, 0, "22", "S3cr3t-vnc"},
      {"port zero", "linux-os4.tcl", [](CTabGeneralForm& f) { f.sshPort = "0"; }, 0, 0, "22", "S3cr3t-vnc"},
      {"quoted port, same number", "linux-os6-quirks.json", [](CTabGeneralForm& f) { f.sshPort = "02222"; }, 0, 0,
       "\"2222\"", "\"pa ss,word\""},
      {"quoted port changed", "linux-os6-quirks.json", [](CTabGeneralForm& f) { f.sshPort = "2223"; }, 1, 0, "2223",
       "\"pa ss,word\""},
      {"password", "linux-os4.tcl", [](CTabGeneralForm& f) { f.vncPassword = "other"; }, 0, 1, "22", "other"},
      {"password typed again", "linux-os4.tcl",
       [](CTabGeneralForm& f) {
         // The text passes through another value and ends equal to the loaded one. What counts is
         // the final content, not that the edit was touched, so no flag is expected.
         f.vncPassword = "S3cr3t-vn";
         f.vncPassword += "c";
       },
       0, 0, "22", "S3cr3t-vnc"},
      {"quoted password, same text", "linux-os6-quirks.json",
       [](CTabGeneralForm& f) { f.vncPassword = std::string("pa ss,word"); }, 0, 0, "\"2222\"", "\"pa ss,word\""},
      {"password emptied", "linux-os6-quirks.json", [](CTabGeneralForm& f) { f.vncPassword.clear(); }, 0, 1, "\"2222\"",
       ""},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal term = Linux(c.fixture);
    const CTabGeneralForm loaded = Loaded(*term.t);
    CTabGeneralForm current = loaded;
    c.edit(current);
    CTabGeneralRules::Store(*term.t, loaded, current);
    EXPECT_EQ(term.t->m_sshPortChanged, c.sshPortChanged);
    EXPECT_EQ(term.t->m_vncPasswordChanged, c.vncPasswordChanged);
    EXPECT_EQ(GetConfigValue(*term.t, "network", "sshd_port", 1), c.sshPortAfter);
    EXPECT_EQ(GetConfigValue(*term.t, "network", "vncpasswd", 1), c.vncPasswordAfter);
  }
}

TEST(TabGeneralStore, ChangeFlagsAreNeverClearedByAStore) {
  Terminal term = Linux();
  // Both flags are set by hand, as an earlier store of a real change would leave them. They must
  // outlive later stores that change neither the port nor the password.
  term.t->m_sshPortChanged = 1;
  term.t->m_vncPasswordChanged = 1;
  const CTabGeneralForm loaded = Loaded(*term.t);
  CTabGeneralForm current = loaded;
  // The same port written differently, which is no change, next to a domain edit that is one. The
  // store therefore has something to write and still has to leave the flags alone.
  current.sshPort = "022";
  current.domain = "x.example";
  CTabGeneralRules::Store(*term.t, loaded, current);
  EXPECT_EQ(term.t->m_sshPortChanged, 1);
  EXPECT_EQ(term.t->m_vncPasswordChanged, 1);
}

TEST(TabGeneralStore, WindowsTerminalSetsNoFlag) {
  Terminal term = Windows();
  const CTabGeneralForm loaded = Loaded(*term.t);
  CTabGeneralForm current = loaded;
  // Differs from the 9000 that was loaded, and the password differs from an empty one, so both
  // would raise a flag on a Linux terminal.
  current.sshPort = "22";
  current.vncPassword = "x";
  CTabGeneralRules::Store(*term.t, loaded, current);
  EXPECT_EQ(term.t->m_sshPortChanged, 0);
  EXPECT_EQ(term.t->m_vncPasswordChanged, 0);
}

TEST(TabGeneralStore, LogLinesNameChangesAndNeverAPassword) {
  Terminal term = Linux();
  const CTabGeneralForm loaded = Loaded(*term.t);
  CTabGeneralForm current = loaded;
  current.sshPort = "2022";
  current.vncPassword = "n3w-secret";
  const CTabStoreResult r = CTabGeneralRules::Store(*term.t, loaded, current);
  // Stops the test here if the count is wrong, because the lines below index both entries.
  ASSERT_EQ(r.logLines.size(), 2u);
  EXPECT_EQ(r.logLines[0].level, 600);
  // The port line carries the old and the new value, while the password line names just the key
  // and the terminal.
  EXPECT_EQ(r.logLines[0].text, "sshd_port has changed '22-->2022' has changed for 'qt-accueil-01'");
  EXPECT_EQ(r.logLines[1].level, 600);
  EXPECT_EQ(r.logLines[1].text, "vncpasswd has changed for 'qt-accueil-01'");
  // Looks for a piece of the old password and for the whole new one in each line, so neither the
  // replaced nor the entered text may reach the log.
  for (const CTabLogLine& line : r.logLines) {
    EXPECT_EQ(line.text.find("S3cr3t"), std::string::npos);
    EXPECT_EQ(line.text.find("n3w-secret"), std::string::npos);
  }

  // A port that is not one is refused with a warning, and the stored port
  // stays.
  Terminal other = Linux();
  const CTabGeneralForm l2 = Loaded(*other.t);
  CTabGeneralForm c2 = l2;
  c2.sshPort = "99999";
  const CTabStoreResult r2 = CTabGeneralRules::Store(*other.t, l2, c2);
  ASSERT_EQ(r2.logLines.size(), 1u);
  EXPECT_EQ(r2.logLines[0].level, 400);
  // The warning has to quote the refused input, so that a reader of the log can tell which entry
  // was dropped.
  EXPECT_NE(r2.logLines[0].text.find("'99999'"), std::string::npos);
  EXPECT_TRUE(r2.written.empty());
}

// ------------------------------------------------------------ reset and view

// An emptied host name is named before anything is sent, and a store
// keeps the stored name (the other edits are written).
TEST(TabGeneralStore, EmptiedHostNameIsRefused) {
  for (bool linux : {true, false}) {
    SCOPED_TRACE(linux ? "Linux" : "Windows");
    Terminal term = linux ? Linux() : Windows();
    const CTabGeneralForm loaded = Loaded(*term.t);
    CTabGeneralForm current = loaded;
    // Check reports the control at fault through this pointer, besides returning the message. An
    // empty message means that the form may be stored.
    int control = 0;
    EXPECT_EQ(CTabGeneralRules::Check(loaded, current, &control), "");
    current.hostName.clear();
    // A second, valid edit shows that the refusal concerns the name alone: the domain is still
    // expected among the written keys.
    current.domain = "other.example";
    EXPECT_EQ(CTabGeneralRules::Check(loaded, current, &control),
              "The host name is empty: the terminal needs a name of letters, digits, '-', '.', ':' and '_'.");
    EXPECT_EQ(control, IDC_GENERAL_HOSTNAME);
    // Read before the store, so that the comparison afterwards holds for both kinds of terminal
    // without naming either host.
    const std::string name = GetConfigValue(*term.t, "network", "name", 1);
    const CTabStoreResult r = CTabGeneralRules::Store(*term.t, loaded, current);
    EXPECT_EQ(r.written, std::vector<std::string>{"network/domain"});
    EXPECT_EQ(GetConfigValue(*term.t, "network", "name", 1), name);
    ASSERT_FALSE(r.logLines.empty());
    // The refusal is expected as the last log line.
    EXPECT_NE(r.logLines.back().text.find("Host name emptied"), std::string::npos);
  }
  // A terminal without a name at all is not stopped by the page.
  Terminal unnamed = Linux();
  // The name is emptied in a form used as both loaded and current. Check objects to a name that
  // was emptied, not to one that was empty from the start, and here it is called without a place
  // for the control.
  CTabGeneralForm empty = Loaded(*unnamed.t);
  empty.hostName.clear();
  EXPECT_EQ(CTabGeneralRules::Check(empty, empty, nullptr), "");
}

TEST(TabGeneralReset, KeepsTheKioskRadiosAndTheOptionBoxes) {
  Terminal term = Linux("linux-os4.tcl", 4002);
  CTabGeneralForm f = Loaded(*term.t);
  // The fixture stores this as off, which is also the default, so it is switched on by hand;
  // otherwise keeping and clearing it would look the same.
  f.hdmiSound = true;
  CTabGeneralRules::Reset(f);
  // Starts from the defaults and sets just the values that must survive. The comparison of whole
  // forms then requires all the other fields to be back at their defaults.
  CTabGeneralForm expected;
  expected.kiosk = kKioskRestart;
  expected.webcamMicro = true;
  expected.hdmiSound = true;
  expected.disableHarbixLiteKeys = true;
  EXPECT_EQ(f, expected);
  // The comparison above would not notice a change of the defaults themselves, so the mouse state
  // after a reset, PS/2 with two buttons, is pinned separately.
  EXPECT_TRUE(f.mousePs2);
  EXPECT_TRUE(f.mouseTwoButtons);
}

TEST(TabGeneralView, ShownAndEnabledControls) {
  struct Case {
    const char* name;
    std::function<Terminal()> make;
    bool editable;
    bool administrator;
    // Applied to the form after the load, because the fixture used by the Linux cases stores a
    // PS/2 mouse.
    bool usbMouse;
    CTabGeneralView expected;
  };
  // Builds an expectation from seven flags in a fixed order: Linux controls, mouse controls and
  // show password as shown, then port, HDMI sound, mouse buttons and Linux options as enabled.
  // They are all of type bool, so the compiler does not notice two that are swapped.
  auto view = [](bool linux, bool mouse, bool show, bool port, bool hdmi, bool buttons, bool options) {
    CTabGeneralView v;
    v.linuxControlsShown = linux;
    v.mouseControlsShown = mouse;
    v.showPasswordShown = show;
    v.sshPortEnabled = port;
    v.hdmiSoundEnabled = hdmi;
    v.mouseButtonsEnabled = buttons;
    v.linuxOptionsEnabled = options;
    return v;
  };
  // Administrator rights affect just the show password control, and the editable state affects
  // what is enabled but not what is shown. A USB mouse disables the button choice. The Windows
  // case expects that choice to be enabled even though the mouse controls are not shown.
  const std::vector<Case> cases = {
      {"Linux mouse model, administrator", [] { return Linux("linux-os4.tcl", 3); }, true, true, false,
       view(true, true, true, true, false, true, true)},
      {"Linux, not administrator", [] { return Linux("linux-os4.tcl", 3); }, true, false, false,
       view(true, true, false, true, false, true, true)},
      {"Linux, USB mouse", [] { return Linux("linux-os4.tcl", 3); }, true, true, true,
       view(true, true, true, true, false, false, true)},
      {"Linux HDMI model without mouse options", [] { return Linux("linux-os4.tcl", 4002); }, true, true, false,
       view(true, false, true, true, true, true, true)},
      {"Linux not editable", [] { return Linux("linux-os4.tcl", 4002); }, false, true, false,
       view(true, false, true, false, false, false, false)},
      {"Windows, administrator", [] { return Windows(); }, true, true, false,
       view(false, false, false, false, false, true, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal term = c.make();
    CTabGeneralForm f = Loaded(*term.t);
    // The view depends on the form as it is now and not just on the terminal, so a change of the
    // mouse type takes effect without a store.
    f.mousePs2 = !c.usbMouse;
    const CTabGeneralView v = CTabGeneralRules::View(GetTabGeneralFacts(*term.t), f, c.editable, c.administrator);
    EXPECT_EQ(v.linuxControlsShown, c.expected.linuxControlsShown);
    EXPECT_EQ(v.mouseControlsShown, c.expected.mouseControlsShown);
    EXPECT_EQ(v.showPasswordShown, c.expected.showPasswordShown);
    EXPECT_EQ(v.sshPortEnabled, c.expected.sshPortEnabled);
    EXPECT_EQ(v.hdmiSoundEnabled, c.expected.hdmiSoundEnabled);
    EXPECT_EQ(v.mouseButtonsEnabled, c.expected.mouseButtonsEnabled);
    EXPECT_EQ(v.linuxOptionsEnabled, c.expected.linuxOptionsEnabled);
  }
  // No listen port in the configuration: the edit stays disabled.
  Terminal term = Linux();
  // This terminal is Linux, editable and viewed as administrator, a combination that enables the
  // port above, so the missing key is the one reason left for it to be disabled.
  term.t->RemoveConfigValue("network", "sshd_port");
  EXPECT_FALSE(CTabGeneralRules::View(GetTabGeneralFacts(*term.t), Loaded(*term.t), true, true).sshPortEnabled);
}

TEST(TabGeneralLabels, EveryCaptionHasALabel) {
  const std::vector<DialogItemLabel>& rows = CTabGeneralRules::CaptionRows();
  // The number of rows is pinned here, as are the sizes of the two control lists at the end.
  // Adding or removing a control means adjusting them.
  ASSERT_EQ(rows.size(), 36u);
  std::set<int> controls;
  for (const DialogItemLabel& row : rows) {
    EXPECT_TRUE(LabelIdDefined(static_cast<UINT>(row.labelId))) << row.labelId;
    // Inserting into the set fails on a control already seen, so a control listed with two
    // captions is caught.
    EXPECT_TRUE(controls.insert(row.controlId).second) << row.controlId;
  }
  EXPECT_EQ(GetTabGeneralLinuxOnlyControls().size(), 18u);
  EXPECT_EQ(GetTabGeneralMouseControls().size(), 7u);
}

// ------------------------------------------------------------------ filters

TEST(TabGeneralFilters, OnlyWhatIsTypedIsFiltered) {
  struct Case {
    const char* name;
    int control;
    // The content of the edit just before and just after the keystroke or paste. The filter needs
    // both to tell new characters from stored ones.
    std::wstring before, after;
    // Position of the caret in the text after typing, counted in characters from the start; it
    // stands right behind what was inserted.
    long caret;
    std::wstring text;
    long caretAfter;
  };
  // A removed character in front of the caret moves it back by one: "a b,c!d" with the caret at 7
  // loses three characters and gives "abcd" with the caret at 4. Stored blanks stay, because just
  // the inserted part is filtered. The port is judged as a whole number, so "65536" goes back to
  // "6553" and a lone "0" is refused, while an empty edit is accepted.
  const std::vector<Case> cases = {
      {"blank typed into the community", IDC_GENERAL_SNMP_COMMUNITY, L"public", L"pub lic", 4, L"public", 3},
      {"stored blank stays while typing", IDC_GENERAL_SNMP_COMMUNITY, L"read only", L"read only2", 10, L"read only2",
       10},
      {"comma typed into the startup URL", IDC_GENERAL_STARTUP_URL, L"http://a/", L"http://a/,", 10, L"http://a/,", 10},
      {"comma typed into the NTP server", IDC_GENERAL_NTP_SERVER, L"ntp1", L"ntp1,", 5, L"ntp1", 4},
      {"pasted text loses what is not allowed", IDC_GENERAL_NTP_SERVER, L"", L"a b,c!d", 7, L"abcd", 4},
      {"slash in the host name", IDC_GENERAL_HOSTNAME, L"qt", L"q/t", 2, L"qt", 1},
      {"URL punctuation in the server URL", IDC_GENERAL_SERVER_URL, L"https:", L"https://a?b=1", 13, L"https://a?b=1",
       13},
      {"comma in the server URL", IDC_GENERAL_SERVER_URL, L"http://a", L"http://a,", 9, L"http://a", 8},
      {"letter in the port", IDC_GENERAL_SSH_PORT, L"22", L"22a", 3, L"22", 2},
      {"port beyond 65535", IDC_GENERAL_SSH_PORT, L"6553", L"65536", 5, L"6553", 4},
      {"port 0", IDC_GENERAL_SSH_PORT, L"", L"0", 1, L"", 0},
      {"port 65535", IDC_GENERAL_SSH_PORT, L"6553", L"65535", 5, L"65535", 5},
      {"port emptied", IDC_GENERAL_SSH_PORT, L"2", L"", 0, L"", 0},
      {"deleting keeps the stored text", IDC_GENERAL_DOMAIN, L"corp example", L"corp exampl", 11, L"corp exampl", 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditFilterResult r;
    ASSERT_TRUE(CTabGeneralRules::FilterTyped(c.control, c.before, c.after, c.caret, &r));
    EXPECT_EQ(r.text, c.text);
    // The flag must say whether the filter altered the typed text, not whether the edit differs
    // from its earlier content.
    EXPECT_EQ(r.changed, c.text != c.after);
    EXPECT_EQ(r.caret, c.caretAfter);
  }
  EditFilterResult none;
  // The password and the keymap have no filter, which is reported by false. The sample contains a
  // blank, a character that the filtered edits above remove when it is typed.
  EXPECT_FALSE(CTabGeneralRules::FilterTyped(IDC_GENERAL_VNC_PASSWORD, L"a", L"a b", 3, &none));
  EXPECT_FALSE(CTabGeneralRules::FilterTyped(IDC_GENERAL_KEYMAP, L"a", L"a b", 3, &none));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
