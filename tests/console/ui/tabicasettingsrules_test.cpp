// The Citrix page and its device redirection without a window, on real
// configurations of Linux terminals (TCL of an OS 4 terminal, JSON of an OS
// 6 terminal with 19 USB rules and values the page does not know): what a
// load shows, that a store of an unchanged page leaves the text byte for
// byte, that each edit changes exactly its keys (a diff of the whole
// text), the USB rules' numbering, order and case, the COM ports with
// LastComPortNum, the logoff action the page cannot show, the enabling,
// the two dialogs' rules and the store logo's names.
#include "console/ui/rules/tabicasettingsrules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <cwchar>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "console/model/configobjects.h"
#include "console/model/configtree.h"
#include "console/model/configvalues.h"
#include "console/ui/labels/labeltable.h"
#include "tests/console/ui/configtextdiff.h"
#include "tests/console/ui/tabgeneralfixtures.h"

namespace HARBIX_TEST_FILE {

namespace {

using tabgeneral_test::ConfigText;
using tabgeneral_test::FixtureTerminal;

// The two fixtures start from opposite values, so a case takes the one where its edit is a real
// change: client drives are on in kOs4 and off in kOs6. An edit equal to the loaded value would
// write nothing.
constexpr const char* kOs4 = "linux-os4.tcl";
constexpr const char* kOs6 = "linux-os6-quirks.json";

// The last argument picks the configurations that carry Citrix settings. Tests that need a
// terminal without them call MakeFixtureTerminal themselves and leave it out.
FixtureTerminal Make(const char* fixture) {
  return tabgeneral_test::MakeFixtureTerminal(fixture, CONFIG_TYPE_TERMINAL_LINUX, 3, "tabica");
}

// Runs Reset before Load on a new form. The tests pass the result to Store as the reference, and
// Store writes only what differs between it and the edited form.
CTabICASettingsForm Loaded(const CConfigurationTerminal& t) {
  CTabICASettingsForm form;
  CTabICASettingsRules::Reset(form);
  CTabICASettingsRules::Load(form, t);
  return form;
}

// The fields follow the order of kICAUsbVariables: the action comes first and index 4 is the
// vendor id, which later tests read to tell which rule a row holds.
CICAUsbRule Rule(std::array<std::string, 7> fields) { return CICAUsbRule{std::move(fields)}; }

// Reads the stored text with its quotes and case untouched, so a test can tell it from what the
// page shows. An absent variable reads as an empty string; tests that care about absence look in
// the tree instead.
std::string Value(const CConfigurationTerminal& t, const std::string& ns, const std::string& variable) {
  return GetConfigValue(t, ns, variable, 1);
}

class TabICASettingsRulesTest : public ::testing::Test {
 protected:
  // Later tests compare messages with English texts, so the label table and the language have to
  // be set before the first of them runs.
  static void SetUpTestSuite() {
    InstallLabelTable();
    SetInterfaceLanguage(kLanguageEnglish);
  }
};

// ---- load ----

TEST_F(TabICASettingsRulesTest, LoadsTheOs4Terminal) {
  FixtureTerminal f = Make(kOs4);
  const CTabICASettingsForm form = Loaded(*f.t);
  EXPECT_EQ(form.storeUrl, "https://store.example.com/Citrix/Store/discovery");
  EXPECT_EQ(form.storeLogo, "/config/logo_store.png");
  EXPECT_TRUE(form.clientDrive);  // "on"
  // K has an empty DriveEnabledK: no row although its path is set. H has no
  // write access: none (1).
  EXPECT_EQ(form.drives,
            (std::vector<CICAClientDrive>{{"C", "/media/usb0", true, 0, 2}, {"H", "/home/user", false, 1, 1}}));
  // Rules 5, 3, 1 from the top; texts as they stand.
  EXPECT_EQ(form.usbRules, (std::vector<CICAUsbRule>{Rule({"ALLOW", "03", "01", "02", "", "", "0110"}),
                                                     Rule({"ALLOW", "", "", "", "046D", "C52B", ""}),
                                                     Rule({"DENY", "08", "", "", "", "", ""})}));
  // Each entry carries its own port number, so the gap at 3 stays and the row index says nothing
  // about the port.
  EXPECT_EQ(form.comPorts, (std::vector<CICAComPort>{{2, "/dev/ttyS1"}, {4, "/dev/ttyUSB0"}}));
  // KeyboardLayout is stored in quotes and shown without them. A store must leave those quotes
  // alone unless the row itself is edited.
  EXPECT_EQ(form.parameters, (std::vector<CICAClientParameter>{
                                 {"KeyboardLayout", "(User Profile)"}, {"UseLocalIM", "True"}, {"TWIMode", "On"}}));
  EXPECT_FALSE(form.applianceMode);
  EXPECT_TRUE(form.hdxRtme);     // "TRUE"
  EXPECT_TRUE(form.fullScreen);  // missing
  EXPECT_EQ(form.logoff, kLogoffReboot);
}

TEST_F(TabICASettingsRulesTest, LoadsTheOs6TerminalWithEveryRuleAndPortZero) {
  FixtureTerminal f = Make(kOs6);
  const CTabICASettingsForm form = Loaded(*f.t);
  EXPECT_EQ(form.storeUrl, "https://apps.example.org/Citrix/Store");
  EXPECT_FALSE(form.clientDrive);
  // A read access in quotes reads 2; a write access that is no number reads 0.
  EXPECT_EQ(form.drives, (std::vector<CICAClientDrive>{{"A", "/media/floppy", true, 2, 0}}));
  // All 19 rules, the highest number on top.
  ASSERT_EQ(form.usbRules.size(), 19u);
  EXPECT_EQ(form.usbRules.front().fields[5], "");
  // The vendor ids count with the rules: rule 1 at the bottom has 1001 and rule 19 at the top has
  // 1013, 0x13 being 19.
  EXPECT_EQ(form.usbRules.front().fields[4], "1013");
  EXPECT_EQ(form.usbRules.back().fields[4], "1001");
  // Port 0 is read; an empty port 1 is not.
  EXPECT_EQ(form.comPorts, (std::vector<CICAComPort>{{0, "/dev/ttyS0"}}));
  EXPECT_EQ(form.parameters, (std::vector<CICAClientParameter>{{"ClipboardAllowed", "Always"}, {"ProxyType", "Auto"}}));
  EXPECT_TRUE(form.applianceMode);
  EXPECT_FALSE(form.hdxRtme);
  EXPECT_FALSE(form.fullScreen);
  // An action the page has no choice for loads as kLogoffOther and not as none. That keeps an
  // untouched value apart from a user who picked none, which the two UnknownLogoff cases below
  // rely on.
  EXPECT_EQ(form.logoff, kLogoffOther);  // "hibernate"
}

TEST_F(TabICASettingsRulesTest, LogoffValuesAndAccesses) {
  struct Case {
    const char* stored;
    int action;
  };
  // Quotes and case are ignored, but the whole text has to match: "reboot now" is unknown although
  // it begins with a known word. An empty value counts as none.
  for (const Case& c :
       {Case{"", kLogoffNone}, Case{"none", kLogoffNone}, Case{"NONE", kLogoffNone}, Case{"poweroff", kLogoffPowerOff},
        Case{"\"PowerOff\"", kLogoffPowerOff}, Case{"Reboot", kLogoffReboot}, Case{"hibernate", kLogoffOther},
        Case{"reboot now", kLogoffOther}})
    EXPECT_EQ(CTabICASettingsRules::LogoffFromValue(c.stored), c.action) << c.stored;
  EXPECT_STREQ(CTabICASettingsRules::LogoffValue(kLogoffPowerOff), "poweroff");
  EXPECT_STREQ(CTabICASettingsRules::LogoffValue(kLogoffReboot), "reboot");
  EXPECT_STREQ(CTabICASettingsRules::LogoffValue(kLogoffNone), "none");
  // Empty and unreadable differ: a missing access gives 1, a text that is no number gives 0. Drive
  // H of the OS 4 load shows the first, drive A of the OS 6 load the second.
  EXPECT_EQ(CTabICASettingsRules::AccessFromValue(""), 1);
  EXPECT_EQ(CTabICASettingsRules::AccessFromValue("2"), 2);
  EXPECT_EQ(CTabICASettingsRules::AccessFromValue("\"0\""), 0);
  EXPECT_EQ(CTabICASettingsRules::AccessFromValue("on demand"), 0);
}

// ---- store ----

TEST_F(TabICASettingsRulesTest, UnchangedPageLeavesTheTextByteIdentical) {
  // The suffix @tabgeneral is a mark for this loop and no file name. It selects linux-os4.tcl
  // without the Citrix settings, so that defaults shown for missing keys, such as full screen, are
  // also checked not to be written.
  for (const char* fixture : {kOs4, kOs6, "linux-os4.tcl@tabgeneral"}) {
    SCOPED_TRACE(fixture);
    const std::string name = fixture;
    FixtureTerminal f = name.ends_with("@tabgeneral")
                            ? tabgeneral_test::MakeFixtureTerminal("linux-os4.tcl", CONFIG_TYPE_TERMINAL_LINUX, 3)
                            : Make(fixture);
    const std::string before = ConfigText(*f.t, f.json);
    EXPECT_EQ(before, f.fixture);  // the fixture is the console's own form
    const CTabICASettingsForm loaded = Loaded(*f.t);
    // With the same form on both sides there is no difference to write. A store that wrote the
    // form out regardless would alter values the form shows differently, such as quoted texts or
    // the action hibernate.
    const CTabStoreResult result = CTabICASettingsRules::Store(*f.t, loaded, loaded);
    EXPECT_TRUE(result.written.empty());
    EXPECT_EQ(ConfigText(*f.t, f.json), before);
    // A second load shows the same.
    EXPECT_EQ(Loaded(*f.t), loaded);
  }
}

// One edit on one fixture. A variable in values but not in changed has to stay: LastComPortNum in
// PortDevice remains 4, because port 4 is still the greatest.
struct EditCase {
  const char* name;
  const char* fixture;
  std::function<void(CTabICASettingsForm&)> edit;
  std::set<std::string> changed;                                          // variables whose lines change in the text
  std::vector<std::tuple<std::string, std::string, std::string>> values;  // ns, variable, stored afterwards
};

TEST_F(TabICASettingsRulesTest, EachEditChangesExactlyItsKeys) {
  // The edits address rows by index and so depend on the order the load tests establish: in kOs4
  // drive 0 is C and drive 1 is H, port row 0 is port 2 and parameter 1 is UseLocalIM.
  const std::vector<EditCase> cases = {
      {"StoreUrl",
       kOs4,
       [](CTabICASettingsForm& f) { f.storeUrl = "https://other.example.com/Store"; },
       {"store_url"},
       {{"ica", "store_url", "https://other.example.com/Store"}}},
      {"ClientDriveOff",
       kOs4,
       [](CTabICASettingsForm& f) { f.clientDrive = false; },
       {"ClientDrive"},
       {{"ica/client", "ClientDrive", "Off"}}},
      {"ClientDriveOn",
       kOs6,
       [](CTabICASettingsForm& f) { f.clientDrive = true; },
       {"ClientDrive"},
       {{"ica/client", "ClientDrive", "On"}}},
      {"DrivePath",
       kOs4,
       [](CTabICASettingsForm& f) { f.drives[0].path = "/media/usb1"; },
       {"DrivePathC"},
       {{"ica/client", "DrivePathC", "/media/usb1"}}},
      {"DriveActivated",
       kOs4,
       [](CTabICASettingsForm& f) { f.drives[1].enabled = true; },
       {"DriveEnabledH"},
       {{"ica/client", "DriveEnabledH", "Yes"}}},
      // A missing write access showed "None": stored as 1 once the row changes.
      {"DriveWriteAccess",
       kOs4,
       [](CTabICASettingsForm& f) { f.drives[1].write = 2; },
       {"DriveWriteAccessH"},
       {{"ica/client", "DriveWriteAccessH", "2"}}},
      {"DriveDeleted",
       kOs4,
       [](CTabICASettingsForm& f) { f.drives.erase(f.drives.begin()); },
       {"DriveEnabledC", "DrivePathC", "DriveReadAccessC", "DriveWriteAccessC"},
       {{"ica/client", "DriveEnabledC", ""}, {"ica/client", "DrivePathC", ""}}},
      {"DriveAdded",
       kOs4,
       [](CTabICASettingsForm& f) {
         // The members are letter, path, enabled, read access and write access. One row becomes
         // four variables ending in the letter, with true written as Yes; DriveDeleted above
         // touches the same four for C.
         f.drives.push_back({"Z", "/srv/share", true, 2, 1});
       },
       {"DriveEnabledZ", "DrivePathZ", "DriveReadAccessZ", "DriveWriteAccessZ"},
       {{"ica/client", "DriveEnabledZ", "Yes"},
        {"ica/client", "DriveReadAccessZ", "2"},
        {"ica/client", "DriveWriteAccessZ", "1"}}},
      {"PortDevice",
       kOs4,
       [](CTabICASettingsForm& f) { f.comPorts[0].device = "/dev/ttyS3"; },
       {"ComPort2"},
       {{"ica/client", "ComPort2", "/dev/ttyS3"}, {"ica/client", "LastComPortNum", "4"}}},
      {"PortDeleted",
       kOs4,
       [](CTabICASettingsForm& f) { f.comPorts.pop_back(); },
       {"ComPort4", "LastComPortNum"},
       {{"ica/client", "ComPort4", ""}, {"ica/client", "LastComPortNum", "2"}}},
      {"PortAdded",
       kOs6,
       [](CTabICASettingsForm& f) {
         // LastComPortNum holds the greatest port number, not the number of ports: ports 0 and 3
         // give 3. In PortDeleted above, port 2 remains, so it drops from 4 to 2.
         f.comPorts.push_back({3, "/dev/ttyACM0"});
       },
       {"ComPort3", "LastComPortNum"},
       {{"ica/client", "ComPort3", "/dev/ttyACM0"}, {"ica/client", "LastComPortNum", "3"}}},
      {"ParameterValue",
       kOs4,
       [](CTabICASettingsForm& f) { f.parameters[1].value = "False"; },
       {"UseLocalIM"},
       {{"ica/wfclient", "UseLocalIM", "False"}, {"ica/wfclient", "KeyboardLayout", "\"(User Profile)\""}}},
      {"ParameterDeleted",
       kOs4,
       [](CTabICASettingsForm& f) { f.parameters.erase(f.parameters.begin()); },
       {"KeyboardLayout"},
       {{"ica/wfclient", "KeyboardLayout", ""}, {"ica/wfclient", "TWIMode", "On"}}},
      {"ParameterAdded",
       kOs6,
       [](CTabICASettingsForm& f) {
         // Only the new row is written. ClipboardAllowed keeps its stored quotes, which would be
         // lost if the whole list were written again from the form.
         f.parameters.push_back({"ZLKeyboardMode", "1"});
       },
       {"ZLKeyboardMode"},
       {{"ica/wfclient", "ZLKeyboardMode", "1"}, {"ica/wfclient", "ClipboardAllowed", "\"Always\""}}},
      {"Appliance",
       kOs4,
       [](CTabICASettingsForm& f) { f.applianceMode = true; },
       {"desktopappliancemode"},
       {{"ica", "desktopappliancemode", "true"}}},
      {"Hdx", kOs4, [](CTabICASettingsForm& f) { f.hdxRtme = false; }, {"HDXRTME"}, {{"ica", "HDXRTME", "false"}}},
      {"Windowed",
       kOs4,
       [](CTabICASettingsForm& f) { f.fullScreen = false; },
       {"usefullscreen"},
       {{"ica", "usefullscreen", "false"}}},
      {"LogoffPowerOff",
       kOs4,
       [](CTabICASettingsForm& f) { f.logoff = kLogoffPowerOff; },
       {"logoff_action"},
       {{"ica", "logoff_action", "poweroff"}}},
      // An unknown logoff action stays while the user picks none...
      {"UnknownLogoffKept",
       kOs6,
       [](CTabICASettingsForm& f) { f.hdxRtme = true; },
       {"HDXRTME"},
       {{"ica", "logoff_action", "hibernate"}}},
      // ...and goes once the user picks one.
      {"UnknownLogoffToNone",
       kOs6,
       [](CTabICASettingsForm& f) { f.logoff = kLogoffNone; },
       {"logoff_action"},
       {{"ica", "logoff_action", "none"}}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureTerminal f = Make(c.fixture);
    const std::string before = ConfigText(*f.t, f.json);
    const CTabICASettingsForm loaded = Loaded(*f.t);
    // The edit goes to a copy, because Store needs the loaded form untouched as its reference.
    // Passing one edited form twice would look like an unchanged page.
    CTabICASettingsForm edited = loaded;
    c.edit(edited);
    CTabICASettingsRules::Store(*f.t, loaded, edited);
    // Comparing sets fails both ways: on a variable that changed without being listed and on a
    // listed one whose line stayed the same.
    EXPECT_EQ(config_text_test::ChangedVariables(before, ConfigText(*f.t, f.json), false), c.changed);
    for (const auto& [ns, variable, value] : c.values) EXPECT_EQ(Value(*f.t, ns, variable), value) << variable;
    // What was stored shows again as edited.
    EXPECT_EQ(Loaded(*f.t), edited);
  }
}

TEST_F(TabICASettingsRulesTest, UsbRulesAreRenumberedDenseInRowOrderAndLowerCase) {
  FixtureTerminal f = Make(kOs4);
  const CTabICASettingsForm loaded = Loaded(*f.t);
  // A rule added in the dialog goes to the bottom; then the top row moves
  // down one place.
  CTabICASettingsForm edited = loaded;
  // Rows are numbered from the bottom up, so the last row becomes icausb1 and the top row takes
  // the highest number. After the push and the swap the rows are ALLOW 046D, ALLOW 03, DENY 08 and
  // DENY 0BDA, and they get the numbers 4, 3, 2 and 1 in place of the old 5, 3 and 1.
  edited.usbRules.push_back(Rule({"DENY", "", "", "", "0BDA", "", ""}));
  std::swap(edited.usbRules[0], edited.usbRules[1]);
  CTabICASettingsRules::Store(*f.t, loaded, edited);
  // Reads a rule field by field from the configuration and not through Load, so the numbers and
  // the lower case are checked as they are stored.
  auto rule = [&](unsigned n) {
    std::array<std::string, 7> fields;
    for (size_t i = 0; i < 7; ++i) fields[i] = Value(*f.t, "ica/usb/icausb" + std::to_string(n), kICAUsbVariables[i]);
    return Rule(fields);
  };
  EXPECT_EQ(rule(1), Rule({"DENY", "", "", "", "0bda", "", ""}));  // the new rule
  EXPECT_EQ(rule(2), Rule({"DENY", "08", "", "", "", "", ""}));
  EXPECT_EQ(rule(3), Rule({"ALLOW", "03", "01", "02", "", "", "0110"}));  // was 5, moved down
  EXPECT_EQ(rule(4), Rule({"ALLOW", "", "", "", "046d", "c52b", ""}));    // was 3, lower case
  // The old highest number has to go with its namespace. A leftover icausb5 would be read as one
  // more rule at the top of the list.
  EXPECT_EQ(f.t->GetConfigTree().FindNamespace("ica/usb/icausb5"), nullptr);
  const CTabICASettingsForm again = Loaded(*f.t);
  ASSERT_EQ(again.usbRules.size(), 4u);
  EXPECT_EQ(again.usbRules[0].fields[4], "046d");

  // Every one of 19 rules survives a change and another load.
  FixtureTerminal many = Make(kOs6);
  const CTabICASettingsForm loaded19 = Loaded(*many.t);
  CTabICASettingsForm fewer = loaded19;
  // Index 5 from the top is rule 19 - 5 = 14. The rules above it move down one number, so the top
  // rule with vendor id 1013 goes from icausb19 to icausb18, while rules 1 to 13 keep theirs.
  fewer.usbRules.erase(fewer.usbRules.begin() + 5);
  CTabICASettingsRules::Store(*many.t, loaded19, fewer);
  const CTabICASettingsForm reloaded = Loaded(*many.t);
  ASSERT_EQ(reloaded.usbRules.size(), 18u);
  // A store lowers the hexadecimal fields of the rules it rewrites, so the expected row is lowered
  // too; otherwise a difference in case alone could fail here.
  for (size_t i = 0; i < 18; ++i) EXPECT_EQ(reloaded.usbRules[i], CICADeviceRedirRules::Lowered(fewer.usbRules[i]));
  EXPECT_EQ(Value(*many.t, "ica/usb/icausb18", "vid"), "1013");
  EXPECT_EQ(Value(*many.t, "ica/usb/icausb19", "action"), "");

  // No rule left: no icausb namespace either.
  CTabICASettingsForm none = reloaded;
  none.usbRules.clear();
  CTabICASettingsRules::Store(*many.t, reloaded, none);
  EXPECT_TRUE(Loaded(*many.t).usbRules.empty());
}

TEST_F(TabICASettingsRulesTest, PortsWriteTheGreatestNumberAndNothingWhenEmpty) {
  FixtureTerminal f = Make(kOs6);
  const CTabICASettingsForm loaded = Loaded(*f.t);
  CTabICASettingsForm edited = loaded;
  // The new list has no port 0, so ComPort0 has to be cleared besides writing 2 and 4. A store
  // that handled only the rows it was given would leave the old device in place.
  edited.comPorts = {{2, "/dev/ttyS1"}, {4, "/dev/ttyS3"}};
  CTabICASettingsRules::Store(*f.t, loaded, edited);
  EXPECT_EQ(Value(*f.t, "ica/client", "ComPort0"), "");
  EXPECT_EQ(Value(*f.t, "ica/client", "ComPort2"), "/dev/ttyS1");
  EXPECT_EQ(Value(*f.t, "ica/client", "ComPort4"), "/dev/ttyS3");
  EXPECT_EQ(Value(*f.t, "ica/client", "LastComPortNum"), "4");

  CTabICASettingsForm empty = edited;
  empty.comPorts.clear();
  CTabICASettingsRules::Store(*f.t, edited, empty);
  const CConfigTreeItem* client = f.t->GetConfigTree().FindNamespace("ica/client");
  ASSERT_NE(client, nullptr);
  // A cleared ComPort variable may remain with an empty value, but LastComPortNum has to be gone
  // from the namespace, since an empty list has no greatest number.
  for (const CConfigTreeItem& child : client->Children()) {
    EXPECT_FALSE(child.GetName().starts_with("ComPort") && !child.GetValue().empty()) << child.GetName();
    EXPECT_NE(child.GetName(), "LastComPortNum");
  }
}

// The whole form written into a terminal that has no Citrix settings reads
// back as it was (the hexadecimal fields in lower case).
TEST_F(TabICASettingsRulesTest, WholeFormRoundTripsThroughABareTerminal) {
  for (const char* fixture : {kOs4, kOs6}) {
    SCOPED_TRACE(fixture);
    FixtureTerminal source = Make(fixture);
    const CTabICASettingsForm form = Loaded(*source.t);
    FixtureTerminal bare = tabgeneral_test::MakeFixtureTerminal("linux-os4.tcl", CONFIG_TYPE_TERMINAL_LINUX, 3);
    // The form of the bare terminal is the reference, so each setting in which the source differs
    // from it counts as an edit and is written.
    const CTabICASettingsForm empty = Loaded(*bare.t);
    CTabICASettingsRules::Store(*bare.t, empty, form);
    CTabICASettingsForm expected = form;
    for (CICAUsbRule& rule : expected.usbRules) rule = CICADeviceRedirRules::Lowered(rule);
    if (expected.logoff == kLogoffOther) expected.logoff = kLogoffNone;  // nothing to write: shows the default
    EXPECT_EQ(Loaded(*bare.t), expected);
  }
}

// ---- enabling ----

TEST_F(TabICASettingsRulesTest, EnablingFollowsTheListsAndTheEditableState) {
  FixtureTerminal f = Make(kOs4);
  const CTabICASettingsForm form = Loaded(*f.t);
  // An id without a rule is reported as a failure of its own. Returning false alone would let a
  // forgotten control pass the checks that expect it to be off.
  auto enabled = [](const std::vector<std::pair<int, bool>>& rows, int id) {
    for (const auto& [control, on] : rows) {
      if (control == id) return on;
    }
    ADD_FAILURE() << "no rule for " << id;
    return false;
  };
  CTabICASelection none;
  auto rows = CTabICASettingsRules::Enabling(form, none, true);
  EXPECT_TRUE(enabled(rows, IDC_ICA_DRIVES));
  EXPECT_TRUE(enabled(rows, IDC_ICA_ADD_DRIVE));
  for (int id :
       {IDC_ICA_EDIT_DRIVE, IDC_ICA_DELETE_DRIVE, IDC_ICA_EDIT_RULE, IDC_ICA_DELETE_RULE, IDC_ICA_RULE_UP,
        IDC_ICA_RULE_DOWN, IDC_ICA_EDIT_PORT, IDC_ICA_DELETE_PORT, IDC_ICA_EDIT_PARAMETER, IDC_ICA_DELETE_PARAMETER})
    EXPECT_FALSE(enabled(rows, id)) << id;

  // The indexes are the selected drive, USB rule, port and parameter, in that order. Rule row 0 is
  // the top one, so it can move down but not up.
  CTabICASelection top{0, 0, 0, 0};
  rows = CTabICASettingsRules::Enabling(form, top, true);
  EXPECT_TRUE(enabled(rows, IDC_ICA_EDIT_DRIVE));
  EXPECT_FALSE(enabled(rows, IDC_ICA_RULE_UP));
  EXPECT_TRUE(enabled(rows, IDC_ICA_RULE_DOWN));
  // The last row of each list in kOs4, which has two drives, three rules, two ports and three
  // parameters.
  CTabICASelection bottom{1, 2, 1, 2};
  rows = CTabICASettingsRules::Enabling(form, bottom, true);
  EXPECT_TRUE(enabled(rows, IDC_ICA_RULE_UP));
  EXPECT_FALSE(enabled(rows, IDC_ICA_RULE_DOWN));

  // The selection still points at a drive, so the drive buttons are off because of the cleared
  // check box and not for want of a row. The check box itself stays enabled, or drives could not
  // be switched on again.
  CTabICASettingsForm noDrives = form;
  noDrives.clientDrive = false;
  rows = CTabICASettingsRules::Enabling(noDrives, top, true);
  for (int id : {IDC_ICA_DRIVES, IDC_ICA_ADD_DRIVE, IDC_ICA_EDIT_DRIVE, IDC_ICA_DELETE_DRIVE})
    EXPECT_FALSE(enabled(rows, id)) << id;
  EXPECT_TRUE(enabled(rows, IDC_ICA_CLIENT_DRIVE));

  // A page that does not edit a terminal enables nothing.
  for (const auto& [id, on] : CTabICASettingsRules::Enabling(form, top, false)) EXPECT_FALSE(on) << id;
}

TEST_F(TabICASettingsRulesTest, TypedUrlKeepsTheStoredCharacters) {
  const std::wstring stored = L"https://user@[fd00::1]:8443/Citrix/Store";
  EditFilterResult result;
  // The @, the square brackets and the colons of the stored address have to pass the filter, or
  // typing one more letter would damage it. A typed blank is taken out, which gives the stored
  // text back.
  ASSERT_TRUE(CTabICASettingsRules::FilterTyped(IDC_ICA_STORE_URL, stored, stored + L"x", 0, &result));
  EXPECT_EQ(result.text, stored + L"x");
  ASSERT_TRUE(CTabICASettingsRules::FilterTyped(IDC_ICA_STORE_URL, stored, stored + L" ", 0, &result));
  EXPECT_EQ(result.text, stored);
  // False means that typing in this control is not filtered.
  EXPECT_FALSE(CTabICASettingsRules::FilterTyped(IDC_ICA_STORE_LOGO, L"", L" ", 0, &result));
}

TEST_F(TabICASettingsRulesTest, CaptionsAreLabelTexts) {
  for (const DialogItemLabel& row : CTabICASettingsRules::CaptionRows())
    EXPECT_FALSE(GetLabelText(kLanguageEnglish, 0, row.labelId).empty()) << row.controlId;
}

// ---- the store logo ----

TEST_F(TabICASettingsRulesTest, StoreLogoNamesKeepTheExtensionAndRefuseOthers) {
  FixtureTerminal f = Make(kOs4);
  struct Case {
    const char* chosen;
    bool isLinux;
    bool ok;
    const char* value;
    const char* localName;
  };
  // Only the last extension counts and its case is kept: brand.v2.jpg gives .jpg and Logo.PNG
  // gives .PNG, while the rest of the name becomes logo_store. For Linux the local file is named
  // after the whole target path with each slash turned into ~; for Windows it is the bare file
  // name.
  for (const Case& c : {Case{"/home/me/Logo.PNG", true, true, "/config/logo_store.PNG", "~config~logo_store.PNG"},
                        Case{"/home/me/brand.v2.jpg", true, true, "/config/logo_store.jpg", "~config~logo_store.jpg"},
                        Case{"/home/me/logo.tif", false, true,
                             "%RUZIDUROVIDEZIVIZID_INSTALL_DIR%\\images\\logo_store.tif", "logo_store.tif"},
                        Case{"/home/me/logo", true, false, "", ""}, Case{"/home/me/logo.toolong", true, false, "", ""},
                        Case{"/home/me/logo.png;rm", true, false, "", ""},
                        Case{"/home/me/logo.p g", true, false, "", ""}, Case{"/home/me/..", true, false, "", ""}}) {
    SCOPED_TRACE(c.chosen);
    const CStoreLogoPlan plan = CTabICASettingsRules::PlanStoreLogo(*f.t, c.isLinux, c.chosen);
    EXPECT_EQ(plan.ok, c.ok);
    if (!c.ok) {
      EXPECT_NE(plan.message.find("Bad file format"), std::string::npos) << plan.message;
      continue;
    }
    EXPECT_EQ(plan.value, c.value);
    EXPECT_TRUE(plan.localCopy.ends_with(std::string("/") + c.localName)) << plan.localCopy;
    // Searching backwards from position 0 can match at the start only, so this checks that the
    // copy lies under the terminal's configuration folder.
    EXPECT_EQ(plan.localCopy.rfind(f.t->GetLocalConfigDir(), 0), 0u) << plan.localCopy;
  }
}

// ---- the device dialogs ----

TEST_F(TabICASettingsRulesTest, ComPortDialogOffersTheFreePorts) {
  struct Case {
    std::vector<int> used;
    int port;
    std::vector<int> offered;
    int selected;
  };
  // The offer is ports 1 to 4 less the used ones, and selected is an index into that offer: port 3
  // with nothing used is index 2. Port 0 is not offered, so its mapping starts without a
  // selection. Used numbers outside the range, like 0 and 7, take nothing away.
  for (const Case& c :
       {Case{{}, -1, {1, 2, 3, 4}, -1}, Case{{2, 4}, -1, {1, 3}, -1}, Case{{}, 3, {1, 2, 3, 4}, 2},
        Case{{}, 0, {1, 2, 3, 4}, -1}, Case{{1, 2, 3, 4}, -1, {}, -1}, Case{{0, 7}, -1, {1, 2, 3, 4}, -1}}) {
    // 99 is no possible result, so a call that did not set the selection fails the check.
    int selected = 99;
    EXPECT_EQ(CComPortDlgRules::OfferedPorts(c.used, c.port, &selected), c.offered);
    EXPECT_EQ(selected, c.selected);
  }
  EXPECT_TRUE(CComPortDlgRules::OkEnabled("/dev/ttyS0", 0));
  EXPECT_FALSE(CComPortDlgRules::OkEnabled("", 0));
  EXPECT_FALSE(CComPortDlgRules::OkEnabled("/dev/ttyS0", -1));  // a mapping of port 0
  const CDialogMessage full = CComPortDlgRules::NoPortsLeftMessage(kLanguageEnglish);
  EXPECT_EQ(full.text, "No ports left");
  EXPECT_EQ(full.icon, CDialogMessage::Warning);
  EXPECT_EQ(CComPortDlgRules::Title(kLanguageEnglish), "Communication port properties");
}

TEST_F(TabICASettingsRulesTest, UsbDialogTakesHexDigitsUpToTheFieldLength) {
  struct Case {
    int id;
    const wchar_t* before;
    const wchar_t* after;
    const wchar_t* kept;
  };
  // The class takes two digits and the vendor id four. A digit too many leaves the text as it was,
  // so 0f1 gives 0f, while a blank goes without losing what follows it: "1 0" gives 10. Case is
  // kept while typing and lowered later by Result.
  for (const Case& c : {Case{IDC_ICAUSB_CLASS, L"0", L"0f", L"0f"}, Case{IDC_ICAUSB_CLASS, L"0f", L"0fg", L"0f"},
                        Case{IDC_ICAUSB_CLASS, L"0f", L"0f1", L"0f"}, Case{IDC_ICAUSB_CLASS, L"", L"g", L""},
                        Case{IDC_ICAUSB_VID, L"04", L"046D", L"046D"}, Case{IDC_ICAUSB_VID, L"046D", L"046D0", L"046D"},
                        Case{IDC_ICAUSB_REL, L"", L"1 0", L"10"}}) {
    EditFilterResult result;
    ASSERT_TRUE(CICAUsbDlgRules::FilterTyped(c.id, c.before, c.after, static_cast<long>(wcslen(c.after)), &result));
    // The result's text counts only when changed is set; otherwise the typed text stands.
    EXPECT_EQ(result.changed ? result.text : std::wstring(c.after), c.kept) << c.id << " " << c.after;
  }
  EditFilterResult result;
  EXPECT_FALSE(CICAUsbDlgRules::FilterTyped(IDC_ICAUSB_ALLOW, L"", L"x", 1, &result));
  // Only the word allow, in either case, counts as allowing. An unknown action like Permit falls
  // on the other side.
  EXPECT_TRUE(CICAUsbDlgRules::IsAllow("allow"));
  EXPECT_FALSE(CICAUsbDlgRules::IsAllow("DENY"));
  EXPECT_FALSE(CICAUsbDlgRules::IsAllow("Permit"));
  EXPECT_EQ(CICAUsbDlgRules::Result(false, {"0A", "", "", "046D", "C52B", "01aF"}),
            Rule({"DENY", "0a", "", "", "046d", "c52b", "01af"}));
  EXPECT_EQ(CICAUsbDlgRules::Result(true, {}).Action(), "ALLOW");
  const CDialogMessage question = DeleteRowsQuestion(kLanguageEnglish, 215);
  EXPECT_EQ(question.text, "Remove selected ICA/USB port(s) ?");
  EXPECT_EQ(question.caption, "Confirmation");
  EXPECT_EQ(question.buttons, CDialogMessage::YesNo);
  // No is the default button, so confirming without reading removes nothing.
  EXPECT_TRUE(question.noByDefault);
}

}  // namespace

namespace {

// "ica/usb" of the terminal replaced by `count` rules (rule n: ALLOW with
// the vendor id n in hexadecimal) and two children that are no rules.
void PutUsbRules(CConfigurationTerminal& t, unsigned count) {
  CConfigTreeItem usb(CConfigTreeItem::Namespace, "usb");
  usb.AddChild(CConfigTreeItem(CConfigTreeItem::Variable, "polling", "1"));
  for (unsigned n = 1; n <= count; ++n) {
    CConfigTreeItem rule(CConfigTreeItem::Namespace, "icausb" + std::to_string(n));
    rule.AddChild(CConfigTreeItem(CConfigTreeItem::Variable, "action", "ALLOW"));
    // Zero-filled to four digits, so rule 2000 gets 07d0. Sixteen characters leave room for the
    // eight digits a 32-bit number can need.
    char vid[16];
    std::snprintf(vid, sizeof vid, "%04x", n);
    rule.AddChild(CConfigTreeItem(CConfigTreeItem::Variable, "vid", vid));
    usb.AddChild(rule);
  }
  // Shares the prefix of the rule namespaces but has no number, so it must be neither read as a
  // rule nor removed with them.
  usb.AddChild(CConfigTreeItem(CConfigTreeItem::Namespace, "icausbx"));
  CConfigTreeItem* ica = t.GetConfigTree().FindOrCreateNamespace("ica", 1);
  // The usb namespace of the fixture goes first, so the rules a test counts are the ones built
  // here.
  ica->RemoveChildNamespace("usb");
  ica->AddChild(usb);
}

}  // namespace

// More USB rules than the page reads: the first ones are shown, the list
// cannot be edited, the user is told, and a store leaves every rule as it
// is stored while the page's other changes are written.
TEST_F(TabICASettingsRulesTest, UsbRulesBeyondTheBoundAreShownInPartAndKept) {
  FixtureTerminal f = Make(kOs4);
  PutUsbRules(*f.t, kMaxUsbRules + 100);
  // A copy and not a pointer, since Store works on the same tree and the comparison needs the
  // state before it.
  const CConfigTreeItem before = *f.t->GetConfigTree().FindNamespace("ica/usb");
  const CTabICASettingsForm loaded = Loaded(*f.t);
  EXPECT_TRUE(loaded.usbRulesTruncated);
  ASSERT_EQ(loaded.usbRules.size(), kMaxUsbRules);
  // The bound cuts by number: rules 1 to 2000 are shown and the 100 highest are not, so the top
  // row is rule 2000, 0x7d0, and not rule 2100.
  EXPECT_EQ(loaded.usbRules.front().fields[4], "07d0");  // rule 2000
  EXPECT_EQ(loaded.usbRules.back().fields[4], "0001");
  EXPECT_NE(CICADeviceRedirRules::TooManyRulesMessage("Shop 1").find("'Shop 1' holds more than 2000 USB"),
            std::string::npos);
  // Rule row 3 is neither the first nor the last, so edit, delete and both moves would be enabled
  // on a complete list. Here they are off because the list is cut.
  CTabICASelection selected{-1, 3, -1, -1};
  for (const auto& [id, on] : CTabICASettingsRules::Enabling(loaded, selected, true)) {
    if (id == IDC_ICA_ADD_RULE || id == IDC_ICA_EDIT_RULE || id == IDC_ICA_DELETE_RULE || id == IDC_ICA_RULE_UP ||
        id == IDC_ICA_RULE_DOWN) {
      EXPECT_FALSE(on) << id;
    }
    if (id == IDC_ICA_USB_RULES || id == IDC_ICA_STORE_URL) {
      EXPECT_TRUE(on) << id;
    }
  }
  CTabICASettingsForm edited = loaded;
  edited.storeUrl = "https://store.example.com/Citrix/Store";
  // Drops a row although the buttons for it are off. Store has to pass over the list by itself,
  // because renumbering the rows it knows would lose the 100 rules the form does not hold.
  edited.usbRules.pop_back();
  const CTabStoreResult result = CTabICASettingsRules::Store(*f.t, loaded, edited);
  EXPECT_EQ(result.written, (std::vector<std::string>{"ica/store_url"}));
  EXPECT_TRUE(*f.t->GetConfigTree().FindNamespace("ica/usb") == before);
  EXPECT_EQ(Value(*f.t, "ica", "store_url"), "https://store.example.com/Citrix/Store");
}

// Under the bound every rule is read and written; the rule namespaces go
// in one pass and every other child of "ica/usb" stays in its place.
TEST_F(TabICASettingsRulesTest, ManyUsbRulesAreRewrittenWholeAndOtherChildrenStay) {
  FixtureTerminal f = Make(kOs4);
  PutUsbRules(*f.t, 600);
  const CTabICASettingsForm loaded = Loaded(*f.t);
  EXPECT_FALSE(loaded.usbRulesTruncated);
  ASSERT_EQ(loaded.usbRules.size(), 600u);
  CTabICASettingsForm edited = loaded;
  edited.usbRules.erase(edited.usbRules.begin());  // rule 600
  CTabICASettingsRules::Store(*f.t, loaded, edited);
  const CTabICASettingsForm again = Loaded(*f.t);
  ASSERT_EQ(again.usbRules.size(), 599u);
  // Rule 599 is on top now, and 599 is 0x257.
  EXPECT_EQ(again.usbRules.front().fields[4], "0257");
  EXPECT_EQ(f.t->GetConfigTree().FindNamespace("ica/usb/icausb600"), nullptr);
  const CConfigTreeItem* usb = f.t->GetConfigTree().FindNamespace("ica/usb");
  ASSERT_NE(usb, nullptr);
  // The namespace held polling, the 600 rules and icausbx. Taking the rules out leaves the two
  // others side by side in their old order, and the 599 rewritten rules follow them.
  EXPECT_EQ(usb->Children()[0].GetName(), "polling");
  EXPECT_EQ(usb->Children()[1].GetName(), "icausbx");
  EXPECT_EQ(usb->GetChildCount(), 2 + 599);
}

}  // namespace HARBIX_TEST_FILE
