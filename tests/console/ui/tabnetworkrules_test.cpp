// The Network and VPN pages without a window, on real configurations of
// Linux terminals (TCL of an OS 4 terminal, JSON of an OS 6 terminal) and of
// a Windows terminal: what a load shows, that a store of an unchanged page
// leaves the configuration text byte for byte, that each edit changes
// exactly its keys (a diff of the whole text), the Wi-Fi keys' enciphered
// form, the authentication rows, the DNS list, the enabling rules and the
// filters of what is typed.
#include "console/ui/rules/tabnetworkrules.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/tabopenvpnrules.h"
#include "crypto/storedvalue.h"
#include "testpaths.h"
#include "tests/console/ui/configtextdiff.h"
#include "tests/console/ui/tabgeneralfixtures.h"

namespace HARBIX_TEST_FILE {

namespace {

using tabgeneral_test::kDate;

// The file is read as raw bytes, so line ends reach the parser as stored. A path that cannot be
// opened gives an empty string and no error here; Parse is the one that turns an empty text into a
// test failure.
std::string ReadFile(const std::string& relative) {
  std::ifstream in(std::string(HARBIX_SOURCE_DIR) + "/tests/console/ui/data/" + relative, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The configurations: an OS 4 terminal with WEP keys and an OpenVPN client
// (TCL), an OS 6 terminal with a WPA2 passphrase and five DNS servers
// (JSON), an OS 4 terminal that never had an addressing mode, Wi-Fi or VPN
// settings (TCL), and a Windows terminal (JSON).
struct Fixture {
  // A path below tests/console/ui/data. Its ending also picks the parser and the writer, through
  // IsJson, so a new configuration must be named .json or it is read as TCL.
  const char* file;
  // Picks the class of terminal that Parse builds. It is separate from the text format: kWpa is a
  // Linux terminal whose configuration is JSON.
  bool linuxTerminal;
};
const Fixture kWep{"tabnetwork/linux-os4-wep.tcl", true};
const Fixture kWpa{"tabnetwork/linux-os6-wpa.json", true};
const Fixture kBare{"tabgeneral/linux-os4.tcl", true};
const Fixture kWindows{"tabnetwork/windows.json", false};
// Pointers to the constants above, so a loop runs over the same fixtures that the single tests
// name. A fixture added here is also covered by the unchanged-page test of the network page.
const Fixture* const kAll[] = {&kWep, &kWpa, &kBare, &kWindows};

bool IsJson(const Fixture& f) { return std::string(f.file).ends_with(".json"); }

std::unique_ptr<CConfigurationTerminal> Parse(const Fixture& f) {
  std::unique_ptr<CConfigurationTerminal> t;
  if (f.linuxTerminal)
    t = std::make_unique<CConfigurationTerminalLinux>(1, "Atelier 4", "00:11:22:33:44:04", "", "",
                                                      inet_addr("10.0.0.1"), 0, 0, inet_addr("255.255.255.0"), 0, 0, "",
                                                      22, "SN-4", 3, 4, 2);
  else
    t = std::make_unique<CConfigurationTerminalWindows>(2, "Accueil 2", "00:11:22:33:44:02", "", "",
                                                        inet_addr("10.0.0.2"), 0, 0, inet_addr("255.255.255.0"), 0, 0,
                                                        9000, WINDOWS_TERMINAL_MODEL, 10, 0);
  std::string err;
  // The checks in this function are EXPECT and not ASSERT, because GoogleTest's ASSERT macros can
  // be used only in functions that return void. After a failed read or parse the terminal is still
  // returned, so later failures of the same test may just follow from this one.
  const std::string text = ReadFile(f.file);
  EXPECT_FALSE(text.empty()) << f.file;
  const int ok = IsJson(f) ? SetConfigTreeFromJSON(&err, t->GetConfigTree(), text)
                           : SetConfigTreeFromTCL(&err, t->GetConfigTree(), text);
  EXPECT_EQ(ok, 1) << err;
  return t;
}

// Writes the whole tree back to text, the form in which the tests compare states. The TCL writer
// takes a date, and passing the constant kDate keeps that date from making a difference between
// two writes. The JSON writer takes none.
std::string Text(const CConfigurationTerminal& t, bool json) {
  std::string err;
  std::string text = json ? WriteJSONConfiguration(&err, t.GetConfigTree(), "\n")
                          : WriteTCLConfiguration(&err, t.GetConfigTree(), "\n", kDate);
  EXPECT_FALSE(text.empty()) << err;
  return text;
}

// The variables whose lines differ; a namespace that appears is not one.
std::set<std::string> ChangedVariables(const std::string& before, const std::string& after) {
  return config_text_test::ChangedVariables(before, after, false);
}

// The variable part of "namespace/variable" names.
std::set<std::string> VariableNames(const std::vector<std::string>& written) {
  // The namespace may itself contain a slash, so the cut is at the last one: "wifi/auth/key_mgmt"
  // gives "key_mgmt". The set drops order, duplicates and namespace, so "openvpn/port" and
  // "hbgateway/port" both become "port"; a test that must tell them apart has to compare the
  // written list itself.
  std::set<std::string> names;
  for (const std::string& name : written) names.insert(name.substr(name.rfind('/') + 1));
  return names;
}

// Turns a stored key back into clear text, so that tests can compare the text and need not know
// the ciphertext. A value that does not decipher fails the test but does not stop it.
std::string Decoded(const std::string& hex) {
  std::string clear;
  EXPECT_TRUE(DecryptString(hex, clear)) << hex;
  return clear;
}

class TabNetworkRulesTest : public ::testing::Test {
 protected:
  // GoogleTest runs this once before the first test of the suite, not before each test.
  static void SetUpTestSuite() { InstallLabelTable(); }
};

// Makes the form as the page would show it for this terminal. The order counts: Reset clears every
// field, so calling it after Load would wipe what was loaded. Tests keep the returned form as the
// baseline to hand to Store next to an edited copy.
CTabNetworkForm Loaded(const CConfigurationTerminal& t) {
  CTabNetworkForm form;
  CTabNetworkRules::Reset(form);
  CTabNetworkRules::Load(form, t);
  return form;
}

// ---- load ----

TEST_F(TabNetworkRulesTest, LoadsTheOs4WepTerminal) {
  auto t = Parse(kWep);
  const CTabNetworkForm f = Loaded(*t);
  EXPECT_FALSE(f.lanDhcp);
  EXPECT_EQ(f.lanIp, "192.168.20.41");
  EXPECT_EQ(f.lanMask, "255.255.255.0");
  EXPECT_EQ(f.lanGateway, "192.168.20.1");
  EXPECT_EQ(f.dns, (std::array<std::string, 4>{"192.168.20.2", "192.168.20.3", "", ""}));
  EXPECT_FALSE(f.dhcpAutoconf);
  EXPECT_TRUE(f.disableIpv6);  // "TRUE"
  EXPECT_EQ(f.vlan, "20");
  EXPECT_EQ(f.ssidBlacklist, "guest,public");
  EXPECT_FALSE(f.wifiDhcp);
  EXPECT_EQ(f.wifiIp, "10.20.0.41");
  EXPECT_EQ(f.wifiMask, "255.255.0.0");
  EXPECT_EQ(f.essid, "Atelier");
  // The stored hwaddr feeds two fields: the choice (off, auto or fixed) and the text. A real
  // address selects the fixed choice and fills the text, while an empty value gives auto, as the
  // OS 6 terminal below shows.
  EXPECT_EQ(f.apMac, kApMacFixed);
  EXPECT_EQ(f.apMacText, "00:1b:2c:3d:4e:5f");
  EXPECT_EQ(f.channel, "2437");
  EXPECT_EQ(f.mode, "ad-hoc");
  // A row's name joins key_mgmt, auth_alg and a third part with exclamation marks. Here the third
  // part is empty, but the mark before it still belongs to the name, so "NONE!SHARED" without it
  // would not be equal.
  EXPECT_EQ(f.auth, "NONE!SHARED!");
  // Keys shown decoded; one that does not decode shows the placeholder.
  EXPECT_EQ(f.wepKeys, (std::array<std::string, 4>{"Wep-Key-One", "1234567890", kNotDecodedKey, ""}));
  // The index counts from 0 like the stored names wep_key0 to wep_key3, so 1 means the second key,
  // "1234567890".
  EXPECT_EQ(f.wepTxKey, 1);
  EXPECT_EQ(f.psk, "");
}

TEST_F(TabNetworkRulesTest, LoadsTheOs6WpaTerminal) {
  auto t = Parse(kWpa);
  const CTabNetworkForm f = Loaded(*t);
  // DHCP: the address is the one the terminal has now.
  EXPECT_TRUE(f.lanDhcp);
  EXPECT_EQ(f.lanIp, "10.0.0.1");
  // Five servers: the first four are shown.
  EXPECT_EQ(f.dns, (std::array<std::string, 4>{"10.1.0.2", "10.1.0.3", "10.1.0.4", "10.1.0.5"}));
  EXPECT_TRUE(f.dhcpAutoconf);  // "Y"
  EXPECT_TRUE(f.bridge);
  EXPECT_TRUE(f.disableWlanOnLan);
  EXPECT_EQ(f.doh, "https://dns.corp.example/dns-query");
  EXPECT_TRUE(f.wifiDhcp);
  EXPECT_EQ(f.apMac, kApMacAuto);  // empty reads as "auto"
  EXPECT_EQ(f.channel, "auto");    // empty reads as "auto"
  EXPECT_EQ(f.mode, "managed");
  EXPECT_EQ(f.auth, "WPA2-PSK!auto!");
  // The four keys have the indexes 0 to 3. A stored 7 names none of them and loads as -1, which
  // differs from a terminal without Wi-Fi settings, where the index loads as 0.
  EXPECT_EQ(f.wepTxKey, -1);  // "7"
  EXPECT_EQ(f.psk, "Corp wifi passphrase 2024");
}

// A terminal without network/parameter takes its address from DHCP; it is
// shown so, with the terminal's current address.
TEST_F(TabNetworkRulesTest, MissingAddressingShowsDhcp) {
  auto t = Parse(kBare);
  const CTabNetworkForm f = Loaded(*t);
  EXPECT_TRUE(f.lanDhcp);
  EXPECT_EQ(f.lanIp, "10.0.0.1");
  EXPECT_EQ(f.lanMask, "");
  EXPECT_EQ(f.auth, "");  // no row
  EXPECT_EQ(f.wepTxKey, 0);
  EXPECT_EQ(f.mode, "managed");
  EXPECT_EQ(f.channel, "auto");
  EXPECT_EQ(f.apMac, kApMacAuto);
}

// Covers the way from two stored values to one row of the list, and from that row to the group of
// key fields shown. Both values must fit the same row: WPA2-PSK with OPEN selects none, although
// each of them occurs in some row.
TEST_F(TabNetworkRulesTest, AuthenticationTableSelectsTheRow) {
  struct Case {
    const char* keyMgmt;
    const char* authAlg;
    const char* row;  // "" no row
    // Whether the WEP fields and the passphrase field are shown. Both are false for NONE with
    // NONE, which is a row of its own without a key, and for a pair that fits no row.
    bool wep, psk;
  };
  const Case cases[] = {
      {"NONE", "NONE", "NONE!NONE!NOKEY", false, false},
      {"NONE", "OPEN", "NONE!OPEN!WEPKEY", true, false},
      {"NONE", "SHARED", "NONE!SHARED!", true, false},
      {"WPA-PSK", "auto", "WPA-PSK!auto!", false, true},
      {"WPA2-PSK", "auto", "WPA2-PSK!auto!", false, true},
      {"WPA/WPA2-PSK", "auto", "WPA/WPA2-PSK!auto!", false, true},
      {"wpa2-psk", "AUTO", "WPA2-PSK!auto!", false, true},  // rows compare without case
      {"WPA2-PSK", "OPEN", "", false, false},
      {"", "", "", false, false},
      {"none", "open", "", false, false},  // the markers compare with case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keyMgmt) + "/" + c.authAlg);
    // A fresh parse for each case, so that no value set by an earlier case remains. The fixture's
    // own WPA2 values are overwritten before the load.
    auto t = Parse(kWpa);
    SetConfigValue(*t, "wifi/auth", "key_mgmt", c.keyMgmt);
    SetConfigValue(*t, "wifi/auth", "auth_alg", c.authAlg);
    const CTabNetworkForm f = Loaded(*t);
    EXPECT_EQ(f.auth, c.row);
    // Unlike On further down, this search does not report a control that is absent from the list;
    // an absent one just counts as hidden.
    bool wepShown = false, pskShown = false;
    // The three flags stand for Wi-Fi present, page editable and administrator. With all of them
    // true, the row alone decides which key fields appear. One control stands for each group.
    for (const auto& [id, shown] : CTabNetworkRules::Visibility(f, true, true, true)) {
      if (id == IDC_NETWORK_WEP_KEY1) wepShown = shown;
      if (id == IDC_NETWORK_PSK) pskShown = shown;
    }
    EXPECT_EQ(wepShown, c.wep);
    EXPECT_EQ(pskShown, c.psk);
  }
}

// The opposite direction of the table above: the row's name is split back into the two stored
// values, and a new load must find the same row again.
TEST_F(TabNetworkRulesTest, ChoosingARowWritesKeyMgmtAndAuthAlg) {
  struct Case {
    const char* row;
    const char* keyMgmt;
    const char* authAlg;
  };
  const Case cases[] = {{"NONE!NONE!NOKEY", "NONE", "NONE"},
                        {"NONE!OPEN!WEPKEY", "NONE", "OPEN"},
                        {"NONE!SHARED!", "NONE", "SHARED"},
                        {"WPA-PSK!auto!", "WPA-PSK", "auto"},
                        {"WPA/WPA2-PSK!auto!", "WPA/WPA2-PSK", "auto"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // This terminal has no stored WEP keys, so a change to a WPA row writes just the two values.
    // On a terminal with WEP keys the same change also empties those, as the WepToWpa case shows.
    auto t = Parse(kBare);
    const CTabNetworkForm loaded = Loaded(*t);
    CTabNetworkForm edited = loaded;
    edited.auth = c.row;
    const auto result = CTabNetworkRules::Store(*t, loaded, edited);
    // The list is compared as a vector, so the order of writing is checked too: key_mgmt first,
    // then auth_alg.
    EXPECT_EQ(result.written, (std::vector<std::string>{"wifi/auth/key_mgmt", "wifi/auth/auth_alg"}));
    EXPECT_EQ(GetConfigValue(*t, "wifi/auth", "key_mgmt", 1), c.keyMgmt);
    EXPECT_EQ(GetConfigValue(*t, "wifi/auth", "auth_alg", 1), c.authAlg);
    EXPECT_EQ(Loaded(*t).auth, c.row);
  }
}

// ---- store ----

TEST_F(TabNetworkRulesTest, UnchangedPageLeavesTheTextByteIdentical) {
  for (const Fixture* f : kAll) {
    SCOPED_TRACE(f->file);
    auto t = Parse(*f);
    // Taken before the load, so the comparison at the end would also show a change made by
    // loading, not just one made by storing.
    const std::string before = Text(*t, IsJson(*f));
    const CTabNetworkForm loaded = Loaded(*t);
    // Store compares two forms and writes where they differ. The same form passed twice means that
    // the user touched nothing, even where the page shows something else than the stored text,
    // such as a placeholder for a key or four of five DNS servers.
    const auto result = CTabNetworkRules::Store(*t, loaded, loaded);
    EXPECT_TRUE(result.written.empty());
    EXPECT_TRUE(result.refused.empty());
    EXPECT_EQ(Text(*t, IsJson(*f)), before);
  }
}

// One edit of the network page with its full expected effect. The set in changed must match
// exactly, so an extra key fails as much as a missing one, while values holds just the samples
// worth checking.
struct EditCase {
  const char* name;
  const Fixture* fixture;
  // Gets a copy of the loaded form and changes it in place, as a user would change the controls.
  // Fields it leaves alone stay equal to the baseline.
  std::function<void(CTabNetworkForm&)> edit;
  std::set<std::string> changed;                            // variables whose lines change in the text
  // The bar separates the two parts because a namespace may contain a slash, as in
  // "wifi/auth|wep_key2". An expected empty text also covers a variable that must not have been
  // written, such as network|ip in MissingModeOtherEdit.
  std::vector<std::pair<const char*, std::string>> values;  // "ns|variable", stored afterwards
};

TEST_F(TabNetworkRulesTest, EachEditChangesExactlyItsKeys) {
  const std::vector<EditCase> cases = {
      {"LanToDhcp",
       &kWep,
       [](CTabNetworkForm& f) { f.lanDhcp = true; },
       {"parameter"},
       {{"network|parameter", "DHCP"}}},
      {"LanAddress",
       &kWep,
       [](CTabNetworkForm& f) { f.lanIp = "192.168.20.42"; },
       {"ip"},
       {{"network|ip", "192.168.20.42"}, {"network|parameter", "Manual"}}},
      {"LanGatewayCleared",
       &kWep,
       [](CTabNetworkForm& f) { f.lanGateway = ""; },
       {"gateway"},
       {{"network|gateway", "0.0.0.0"}}},
      {"ThirdDns",
       &kWep,
       [](CTabNetworkForm& f) { f.dns[2] = "192.168.20.4"; },
       {"dns"},
       {{"network|dns", "192.168.20.2 192.168.20.3 192.168.20.4"}}},
      {"FirstOfFiveDnsCleared",
       &kWpa,
       [](CTabNetworkForm& f) { f.dns[0] = ""; },
       {"dns"},
       {{"network|dns", "10.1.0.3 10.1.0.4 10.1.0.5"}}},
      {"DnsZeroLeftOut",
       &kWindows,
       [](CTabNetworkForm& f) {
         f.dns[1] = "0.0.0.0";
         f.dns[2] = "10.0.0.11";
       },
       {"dns"},
       {{"network|dns", "10.0.0.10 10.0.0.11"}}},
      // No addressing stored: going static writes the mode and the fields
      // shown; an edit elsewhere writes neither.
      {"MissingModeToStatic",
       &kBare,
       [](CTabNetworkForm& f) {
         f.lanDhcp = false;
         f.lanMask = "255.255.255.0";
       },
       {"parameter", "ip", "netmask", "gateway"},
       {{"network|parameter", "Manual"}, {"network|ip", "10.0.0.1"}, {"network|gateway", "0.0.0.0"}}},
      {"MissingModeOtherEdit",
       &kBare,
       [](CTabNetworkForm& f) { f.bridge = true; },
       {"bridge"},
       {{"network|bridge", "true"}, {"network|parameter", ""}, {"network|ip", ""}}},
      {"Switches",
       &kWep,
       [](CTabNetworkForm& f) {
         // The stored spellings differ: dhcpautoconf is written as "y", the other two as "true" or
         // "false". Loading is more lenient about case and accepts "Y" and "TRUE" in the fixtures.
         f.dhcpAutoconf = true;
         f.disableIpv6 = false;
         f.disableWlanOnLan = true;
       },
       {"dhcpautoconf", "disable_ipv6", "disablewlanonlan"},
       {{"network|dhcpautoconf", "y"}, {"network|disable_ipv6", "false"}, {"network|disablewlanonlan", "true"}}},
      {"DohAndVlan",
       &kWep,
       [](CTabNetworkForm& f) {
         f.doh = "https://dns.example/q";
         f.vlan = "42";
       },
       {"DoH", "vlan"},
       {{"network|DoH", "https://dns.example/q"}, {"network|vlan", "42"}}},
      {"WifiToDhcp", &kWep, [](CTabNetworkForm& f) { f.wifiDhcp = true; }, {"config"}, {{"wifi/ip|config", "DHCP"}}},
      {"WifiToStatic",
       &kWpa,
       [](CTabNetworkForm& f) {
         f.wifiDhcp = false;
         f.wifiIp = "10.2.0.9";
       },
       {"config", "addr", "netmask", "gateway"},
       {{"wifi/ip|config", "Manual"}, {"wifi/ip|addr", "10.2.0.9"}, {"wifi/ip|netmask", "0.0.0.0"}}},
      {"Essid", &kBare, [](CTabNetworkForm& f) { f.essid = "Hall"; }, {"essid"}, {{"wifi/ap|essid", "Hall"}}},
      {"MacAuto", &kWep, [](CTabNetworkForm& f) { f.apMac = kApMacAuto; }, {"hwaddr"}, {{"wifi/ap|hwaddr", "auto"}}},
      {"MacOff", &kWpa, [](CTabNetworkForm& f) { f.apMac = kApMacOff; }, {"hwaddr"}, {{"wifi/ap|hwaddr", "off"}}},
      {"MacFixedText",
       &kWep,
       [](CTabNetworkForm& f) { f.apMacText = "00:1b:2c:3d:4e:60"; },
       {"hwaddr"},
       {{"wifi/ap|hwaddr", "00:1b:2c:3d:4e:60"}}},
      {"Channel",
       &kWep,
       [](CTabNetworkForm& f) { f.channel = "2412"; },
       {"ChannelFrequency"},
       {{"wifi/ap|ChannelFrequency", "2412"}}},
      {"Mode", &kWep, [](CTabNetworkForm& f) { f.mode = "managed"; }, {"mode"}, {{"wifi/ap|mode", "managed"}}},
      {"Blacklist",
       &kWep,
       [](CTabNetworkForm& f) { f.ssidBlacklist = "guest"; },
       {"ssid_blacklist"},
       // The key that does not decode stays as stored.
       {{"network|ssid_blacklist", "guest"}, {"wifi/auth|wep_key2", "PLAINTEXTKEY"}}},
      {"DefaultKey",
       &kWpa,
       [](CTabNetworkForm& f) { f.wepTxKey = 2; },
       {"wep_tx_keyidx"},
       {{"wifi/auth|wep_tx_keyidx", "2"}}},
      {"WepToWpa",
       &kWep,
       [](CTabNetworkForm& f) {
         // Leaving a WEP row for a passphrase row touches all four WEP keys, including the third,
         // which does not decode, and the fourth, which loaded as an empty text. WpaToNoKey, the
         // next case, differs: it writes the two authentication values and the stored passphrase
         // keeps its ciphertext.
         f.auth = "WPA2-PSK!auto!";
         f.psk = "a new passphrase";
       },
       {"key_mgmt", "auth_alg", "wep_key0", "wep_key1", "wep_key2", "wep_key3", "psk"},
       {{"wifi/auth|key_mgmt", "WPA2-PSK"}, {"wifi/auth|auth_alg", "auto"}, {"wifi/auth|wep_key0", ""}}},
      {"WpaToNoKey",
       &kWpa,
       [](CTabNetworkForm& f) { f.auth = "NONE!NONE!NOKEY"; },
       {"key_mgmt", "auth_alg"},
       {{"wifi/auth|key_mgmt", "NONE"},
        {"wifi/auth|psk", "BEC97A2B67CE5F1B32D84C3CB0DB34B57C3B67F28393DD843845699EB699E2B8"}}},
      {"WindowsGateway",
       &kWindows,
       [](CTabNetworkForm& f) { f.lanGateway = "10.0.0.1"; },
       {"gateway"},
       {{"network|gateway", "10.0.0.1"}, {"wifi/ap|mode", ""}, {"wifi/auth|key_mgmt", ""}}},
      {"WindowsBridge",
       &kWindows,
       [](CTabNetworkForm& f) { f.bridge = true; },
       {"bridge"},
       {{"network|bridge", "true"}}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a newly parsed terminal, so the cases do not build on each other and
    // may stand in any order.
    auto t = Parse(*c.fixture);
    const bool json = IsJson(*c.fixture);
    const std::string before = Text(*t, json);
    const CTabNetworkForm loaded = Loaded(*t);
    CTabNetworkForm edited = loaded;
    // The edit goes to the copy. The loaded form must stay as it was, because Store finds the
    // edits by comparing the two.
    c.edit(edited);
    const auto result = CTabNetworkRules::Store(*t, loaded, edited);
    EXPECT_TRUE(result.refused.empty());
    // The effect is checked twice. The difference of the texts shows what really changed in the
    // tree, and the next check demands that the result reports the same variables, so neither a
    // silent write nor an empty report passes.
    EXPECT_EQ(ChangedVariables(before, Text(*t, json)), c.changed);
    EXPECT_EQ(VariableNames(result.written), c.changed);
    for (const auto& [key, value] : c.values) {
      const std::string k = key;
      // For "wifi/auth|wep_key2" the bar is at position 9, which gives the namespace "wifi/auth"
      // and the variable "wep_key2".
      const size_t bar = k.find('|');
      EXPECT_EQ(GetConfigValue(*t, k.substr(0, bar), k.substr(bar + 1), 1), value) << key;
    }
    // What the store wrote loads back as the edited form.
    CTabNetworkForm again = Loaded(*t);
    if (!edited.lanDhcp) {
      EXPECT_EQ(again.lanIp, edited.lanIp.empty() ? "0.0.0.0" : edited.lanIp);
    }
    EXPECT_EQ(again.auth, edited.auth);
    EXPECT_EQ(again.psk, edited.psk);
    EXPECT_TRUE(CTabNetworkRules::Store(*t, edited, edited).written.empty());
  }
}

// A key that does not decode keeps its ciphertext through every store that
// does not touch it; an edit of the field replaces it.
TEST_F(TabNetworkRulesTest, UndecodableKeyKeepsItsStoredValue) {
  auto t = Parse(kWep);
  const CTabNetworkForm loaded = Loaded(*t);
  // An ASSERT, because the rest of the test has no meaning unless the third key really shows the
  // placeholder.
  ASSERT_EQ(loaded.wepKeys[2], kNotDecodedKey);
  CTabNetworkForm edited = loaded;
  edited.wepKeys[0] = "Wep-Key-New";
  // From one WEP row to another, so the keys are not emptied as they are on a change to a WPA row.
  // The third key must survive both this change and the edit of its neighbour.
  edited.auth = "NONE!OPEN!WEPKEY";
  CTabNetworkRules::Store(*t, loaded, edited);
  EXPECT_EQ(GetConfigValue(*t, "wifi/auth", "wep_key2", 1), "PLAINTEXTKEY");
  EXPECT_EQ(Decoded(GetConfigValue(*t, "wifi/auth", "wep_key0", 1)), "Wep-Key-New");

  // The next edit starts from the form that was stored last, not from the first load. Compared
  // with the first load, the new first key and the new row would count as edits again, and the
  // written list would hold more than wep_key2.
  CTabNetworkForm typed = edited;
  typed.wepKeys[2] = "abcde";
  EXPECT_EQ(CTabNetworkRules::Store(*t, edited, typed).written, std::vector<std::string>{"wifi/auth/wep_key2"});
  EXPECT_EQ(Decoded(GetConfigValue(*t, "wifi/auth", "wep_key2", 1)), "abcde");
}

TEST_F(TabNetworkRulesTest, KeysRoundTripThroughTheEncipheredForm) {
  // The lengths are chosen around the limits: 5 is too short for a passphrase, 8 is the shortest
  // one and 63 the longest. The last text has bytes above 0x7F; its length counts bytes, 11 in
  // all, not visible characters.
  const std::vector<std::string> texts = {"abcde",    "13 characters",      "0123456789abcdef0123456789",
                                          "8chars!!", std::string(63, 'p'), "p\xC3\xA4sswo\xCC\x88rd"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    auto t = Parse(kWep);
    const CTabNetworkForm loaded = Loaded(*t);
    CTabNetworkForm edited = loaded;
    // Store takes the 63 characters for a WEP key as they are. The limit of 26 is applied while
    // typing, by FilterTyped, and not here.
    edited.wepKeys[3] = text;
    // A passphrase has 8 to 63 characters.
    const bool psk = text.size() >= 8;
    if (psk) edited.psk = text;
    CTabNetworkRules::Store(*t, loaded, edited);
    for (const char* variable : {"wep_key3", "psk"}) {
      // For "abcde" no passphrase was set, so there is no ciphertext to check; the fixture has
      // none of its own.
      if (!psk && std::string(variable) == "psk") continue;
      // The length follows from the text and one end byte, rounded up to blocks of 8 bytes.
      // "abcde" needs 6 bytes, one block and 16 digits. "8chars!!" needs 9 bytes and so two blocks
      // and 32 digits, and the 63 characters fill eight blocks exactly, 128 digits.
      const std::string stored = GetConfigValue(*t, "wifi/auth", variable, 1);
      // Upper-case hex, 16 digits for each started 8 bytes of text and its end.
      EXPECT_EQ(stored.size(), 16 * ((text.size() + 1 + 7) / 8)) << variable;
      EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos) << variable;
      EXPECT_EQ(Decoded(stored), text) << variable;
    }
    const CTabNetworkForm again = Loaded(*t);
    EXPECT_EQ(again.wepKeys[3], text);
    EXPECT_EQ(again.psk, psk ? text : std::string());
  }
  // An emptied key stores an empty value.
  auto t = Parse(kWpa);
  const CTabNetworkForm loaded = Loaded(*t);
  CTabNetworkForm edited = loaded;
  // By the length rule above, an enciphered empty text would take 16 digits. Clearing the field
  // has to leave an empty value instead, so that no key counts as stored.
  edited.psk.clear();
  CTabNetworkRules::Store(*t, loaded, edited);
  EXPECT_EQ(GetConfigValue(*t, "wifi/auth", "psk", 1), "");
}

// What the page cannot store keeps the stored value: an address that is not
// complete, a passphrase of fewer than 8 characters.
TEST_F(TabNetworkRulesTest, InvalidInputKeepsTheStoredValue) {
  struct Case {
    const char* name;
    std::function<void(CTabNetworkForm&)> edit;
    // The names Store must report as refused, with their namespaces. One bad DNS entry refuses the
    // whole list, so the valid servers next to it are not written either.
    std::vector<std::string> refused;
  };
  const Case cases[] = {
      {"Address", [](CTabNetworkForm& f) { f.lanIp = "192.168.20"; }, {"network/ip"}},
      {"Dns", [](CTabNetworkForm& f) { f.dns[1] = "10.1.0"; }, {"network/dns"}},
      {"ShortPassphrase", [](CTabNetworkForm& f) { f.psk = "short"; }, {"wifi/auth/psk"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = Parse(kWpa);
    const std::string before = Text(*t, true);
    CTabNetworkForm loaded = Loaded(*t);
    loaded.lanDhcp = false;  // the address fields are the page's
    // The tree is set to static addressing together with the form, so that the mode itself is not
    // an edit. The comparison text is taken after this line; otherwise the test's own change would
    // look like one made by Store.
    SetConfigValue(*t, "network", "parameter", "Manual");
    const std::string manual = Text(*t, true);
    CTabNetworkForm edited = loaded;
    c.edit(edited);
    const auto result = CTabNetworkRules::Store(*t, loaded, edited);
    // A refused value is reported in its own list and never counts as written. The unchanged text
    // below then proves that it did not reach the tree in some other way.
    EXPECT_EQ(result.refused, c.refused);
    EXPECT_TRUE(result.written.empty());
    EXPECT_EQ(Text(*t, true), manual);
    (void)before;
  }
  // The edges of the rule: empty is allowed because that is how a passphrase is removed, then 8 to
  // 63 characters. 7 and 64 are the nearest lengths on the wrong side.
  EXPECT_TRUE(CTabNetworkRules::IsStorablePsk(""));
  EXPECT_TRUE(CTabNetworkRules::IsStorablePsk(std::string(8, 'x')));
  EXPECT_TRUE(CTabNetworkRules::IsStorablePsk(std::string(63, 'x')));
  EXPECT_FALSE(CTabNetworkRules::IsStorablePsk(std::string(7, 'x')));
  EXPECT_FALSE(CTabNetworkRules::IsStorablePsk(std::string(64, 'x')));
}

TEST_F(TabNetworkRulesTest, ResetClearsEveryControl) {
  auto t = Parse(kWpa);
  CTabNetworkForm form = Loaded(*t);
  // Makes sure that the form is not clear to begin with; without this the comparison after Reset
  // would prove nothing.
  ASSERT_TRUE(form.dhcpAutoconf);
  ASSERT_FALSE(form.psk.empty());
  CTabNetworkRules::Reset(form);
  // A reset form equals a newly constructed one. Tests that build a form directly, such as the
  // enabling tests below, rely on this to start from the same state as a page.
  EXPECT_EQ(form, CTabNetworkForm());
  EXPECT_TRUE(form.wepKeys[0].empty());
  EXPECT_TRUE(form.psk.empty());
  EXPECT_TRUE(form.lanIp.empty());
}

// ---- enabling ----

bool On(const std::vector<std::pair<int, bool>>& list, int id) {
  // Returns the first entry for the control.
  for (const auto& [control, on] : list)
    if (control == id) return on;
  // A control that is not listed fails the test. Returning a plain false would let a check for
  // "disabled" or "hidden" pass for a control that the rules forgot.
  ADD_FAILURE() << "control " << id << " not listed";
  return false;
}

TEST_F(TabNetworkRulesTest, EnablingAndVisibility) {
  struct Case {
    const char* name;
    // The inputs: the two address modes of the form, then the three facts from outside the form,
    // which are whether the terminal has Wi-Fi, whether the page may be edited and whether the
    // user is an administrator.
    bool lanDhcp, wifiDhcp, wifi, editable, admin;
    const char* auth;
    // The expected results. The first three say whether controls are enabled, the last four
    // whether they are shown.
    bool lanAddress, dns, wifiAddress, wifiShown, wepShown, pskShown, showButton;
  };
  // The DNS fields are enabled when either connection is static. A static Wi-Fi counts only if the
  // terminal has Wi-Fi, which is the difference between DhcpLanWifiStatic and
  // DhcpLanStaticWifiNoWifi. A page that is not editable hides the key fields even with a WPA row,
  // but still shows the other Wi-Fi fields. The button that shows the passphrase needs the
  // passphrase field and an administrator.
  const Case cases[] = {
      {"StaticLan", false, true, true, true, false, "", true, true, false, true, false, false, false},
      {"DhcpLanWifiStatic", true, false, true, true, false, "", false, true, true, true, false, false, false},
      {"DhcpBoth", true, true, true, true, false, "", false, false, false, true, false, false, false},
      {"DhcpLanStaticWifiNoWifi", true, false, false, true, false, "", false, false, false, false, false, false, false},
      {"NotEditable", false, false, true, false, true, "WPA2-PSK!auto!", false, false, false, true, false, false,
       false},
      {"WepEditable", true, true, true, true, true, "NONE!SHARED!", false, false, false, true, true, false, false},
      {"WpaUser", true, true, true, true, false, "WPA-PSK!auto!", false, false, false, true, false, true, false},
      {"WpaAdmin", true, true, true, true, true, "WPA/WPA2-PSK!auto!", false, false, false, true, false, true, true},
      {"WpaNoWifi", true, true, false, true, true, "WPA-PSK!auto!", false, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTabNetworkForm f;
    f.lanDhcp = c.lanDhcp;
    f.wifiDhcp = c.wifiDhcp;
    f.auth = c.auth;
    const auto enabling = CTabNetworkRules::Enabling(f, c.wifi, c.editable);
    EXPECT_EQ(On(enabling, IDC_NETWORK_LAN_IP), c.lanAddress);
    EXPECT_EQ(On(enabling, IDC_NETWORK_LAN_GATEWAY), c.lanAddress);
    EXPECT_EQ(On(enabling, IDC_NETWORK_DNS4), c.dns);
    // Without Wi-Fi these fields are hidden, so their enabled state is left open; the visibility
    // checks below cover that case.
    if (c.wifi) {
      EXPECT_EQ(On(enabling, IDC_NETWORK_WIFI_IP), c.wifiAddress);
    }
    const auto visibility = CTabNetworkRules::Visibility(f, c.wifi, c.editable, c.admin);
    EXPECT_EQ(On(visibility, IDC_NETWORK_ESSID), c.wifiShown);
    EXPECT_EQ(On(visibility, IDC_NETWORK_WIFI_GATEWAY), c.wifiShown);
    EXPECT_EQ(On(visibility, IDC_NETWORK_WEP_KEY4), c.wepShown);
    EXPECT_EQ(On(visibility, IDC_NETWORK_WEP_GROUP), c.wepShown);
    EXPECT_EQ(On(visibility, IDC_NETWORK_PSK), c.pskShown);
    EXPECT_EQ(On(visibility, IDC_NETWORK_SHOW_PSK), c.showButton);
  }
  // The sizes pin the groups: a control added to a group or lost from it fails here, even if the
  // samples above still pass. Change the number together with the group.
  EXPECT_EQ(CTabNetworkRules::WifiControls().size(), 21u);
  EXPECT_EQ(CTabNetworkRules::WifiAddressControls().size(), 6u);
  EXPECT_EQ(CTabNetworkRules::WepControls().size(), 10u);
  EXPECT_EQ(CTabNetworkRules::PskControls().size(), 4u);
}

TEST_F(TabNetworkRulesTest, MacFieldFollowsTheFixedChoice) {
  for (int mac : {kApMacOff, kApMacAuto, kApMacFixed}) {
    CTabNetworkForm f;
    f.apMac = mac;
    // The address text can be edited for the fixed choice alone, since off and auto have no
    // address of their own. The check after this one shows that a page that is not editable
    // overrides even the fixed choice.
    EXPECT_EQ(On(CTabNetworkRules::Enabling(f, true, true), IDC_NETWORK_AP_MAC), mac == kApMacFixed);
    EXPECT_FALSE(On(CTabNetworkRules::Enabling(f, true, false), IDC_NETWORK_AP_MAC));
  }
}

// ---- typed text ----

struct TypedCase {
  const char* name;
  int control;
  // The field's text before the keystroke or paste, then the text with it, then what the field
  // must hold after the filter. These are plain pointers, so the strings behind them must outlive
  // the call to CheckTyped.
  const wchar_t* before;
  const wchar_t* after;
  const wchar_t* kept;
};

// Shared by both pages, whose filters are static functions of the same signature. The filter is
// passed as a pointer, so each page runs its own rules over the same kind of table.
void CheckTyped(const std::vector<TypedCase>& cases,
                bool (*filter)(int, const std::wstring&, const std::wstring&, long, EditFilterResult*)) {
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditFilterResult result;
    const std::wstring after = c.after;
    // The caret is placed at the end of the new text, as after typing there. A true result means
    // that the filter handles this control, even when it leaves the text as it is. The ASSERT
    // leaves this function only, so the remaining cases are skipped but the calling test goes on.
    ASSERT_TRUE(filter(c.control, c.before, after, static_cast<long>(after.size()), &result));
    EXPECT_EQ(result.text, std::wstring(c.kept));
  }
}

TEST_F(TabNetworkRulesTest, TypedTextKeepsTheFieldsLimits) {
  const std::wstring key26(26, L'a'), key27(27, L'a'), psk63(63, L'p'), psk64(64, L'p');
  const std::wstring long40(40, L'w');
  // The table must stay inside the call: several entries point into temporary strings such as
  // key26.substr(0, 25), which live until the end of this statement. In a variable of its own the
  // table would hold dangling pointers. Two kinds of reaction occur: a wrong character is dropped
  // ("4x" gives "4"), while a number out of range brings back the text before it (4097 gives
  // "409").
  CheckTyped(
      {
          {"VlanDigits", IDC_NETWORK_VLAN, L"", L"4x", L"4"},
          {"VlanInRange", IDC_NETWORK_VLAN, L"409", L"4096", L"4096"},
          {"VlanOutOfRange", IDC_NETWORK_VLAN, L"409", L"4097", L"409"},
          {"VlanZero", IDC_NETWORK_VLAN, L"", L"0", L""},
          {"DohComma", IDC_NETWORK_DOH, L"https://a", L"https://a,b", L"https://ab"},
          {"DohStoredKept", IDC_NETWORK_DOH, L"https://x y", L"https://x yz", L"https://x yz"},
          {"WepAtLimit", IDC_NETWORK_WEP_KEY1, key26.substr(0, 25).c_str(), key26.c_str(), key26.c_str()},
          {"WepOverLimit", IDC_NETWORK_WEP_KEY2, key26.c_str(), key27.c_str(), key26.c_str()},
          // A stored key longer than the limit is not cut by an edit.
          {"WepStoredLongShortened", IDC_NETWORK_WEP_KEY3, long40.c_str(), long40.substr(1).c_str(),
           long40.substr(1).c_str()},
          {"PskAtLimit", IDC_NETWORK_PSK, psk63.substr(1).c_str(), psk63.c_str(), psk63.c_str()},
          {"PskOverLimit", IDC_NETWORK_PSK, psk63.c_str(), psk64.c_str(), psk63.c_str()},
      },
      &CTabNetworkRules::FilterTyped);
  EditFilterResult unused;
  // The network name has no filter, so the function reports that it does not handle the control
  // and the typed text stands.
  EXPECT_FALSE(CTabNetworkRules::FilterTyped(IDC_NETWORK_ESSID, L"", L"x", 1, &unused));
}

TEST_F(TabNetworkRulesTest, CaptionsAreLabelTexts) {
  const WORD english = 1033;
  // Each caption of the page must have a text in the label table for language 1033; an id without
  // one would give an empty caption. The row count below catches a caption that was dropped from
  // the list.
  for (const DialogItemLabel& row : CTabNetworkRules::CaptionRows())
    EXPECT_FALSE(GetLabelText(english, 0, row.labelId).empty()) << row.controlId;
  EXPECT_EQ(CTabNetworkRules::CaptionRows().size(), 34u);
}

// ---- VPN page ----

class TabOpenVPNRulesTest : public ::testing::Test {
 protected:
  // Repeated for this suite, so that the VPN tests also work when they are run without the network
  // tests.
  static void SetUpTestSuite() { InstallLabelTable(); }
};

// The counterpart of Loaded for the VPN page. Reset has to come first because Load leaves a list
// alone when the stored value is not one of its rows: a stored CHACHA20-POLY1305 then shows the
// row that Reset chose.
CTabOpenVPNForm LoadedVpn(const CConfigurationTerminal& t) {
  CTabOpenVPNForm form;
  CTabOpenVPNRules::Reset(form);
  CTabOpenVPNRules::Load(form, t);
  return form;
}

TEST_F(TabOpenVPNRulesTest, LoadsTheSettings) {
  auto t = Parse(kWep);
  const CTabOpenVPNForm f = LoadedVpn(*t);
  EXPECT_TRUE(f.enabled);
  EXPECT_EQ(f.server, "vpn.corp.example");
  EXPECT_EQ(f.port, "1194");
  EXPECT_EQ(f.ca, "vpnca.crt");
  EXPECT_EQ(f.cert, "client.crt");
  EXPECT_EQ(f.key, "client.key");
  EXPECT_EQ(f.gatewayHost, "gw.corp.example");
  EXPECT_EQ(f.gatewayPort, "8443");
  EXPECT_EQ(f.gatewayKey, "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG=");
  EXPECT_TRUE(f.lzo);
  EXPECT_FALSE(f.nsCertType);
  // The load finds the row without regard to case and shows the row's own spelling. The stored
  // spelling stays until the cipher itself is edited, which the Server case below checks with
  // "aes-128-cbc".
  EXPECT_EQ(f.cipher, "AES-128-CBC");  // stored in lower case
  EXPECT_EQ(f.device, "tun");
  EXPECT_EQ(f.protocol, "udp");

  auto w = Parse(kWpa);
  const CTabOpenVPNForm g = LoadedVpn(*w);
  EXPECT_FALSE(g.enabled);
  EXPECT_EQ(g.cipher, "BF-CBC");  // an unknown cipher leaves the reset's row
  EXPECT_EQ(g.device, "tap");
  EXPECT_EQ(g.protocol, "tcp");
  EXPECT_FALSE(g.lzo);

  // No "openvpn" namespace: box unchecked, LZO "Disabled", the first rows.
  const CTabOpenVPNForm none = LoadedVpn(*Parse(kBare));
  EXPECT_FALSE(none.enabled);
  EXPECT_FALSE(none.lzo);
  EXPECT_EQ(none.cipher, "BF-CBC");
  EXPECT_EQ(none.device, "tun");
  EXPECT_EQ(none.protocol, "udp");
}

TEST_F(TabOpenVPNRulesTest, UnchangedPageLeavesTheTextByteIdentical) {
  for (const Fixture* f : {&kWep, &kWpa, &kBare}) {
    SCOPED_TRACE(f->file);
    auto t = Parse(*f);
    const std::string before = Text(*t, IsJson(*f));
    const CTabOpenVPNForm loaded = LoadedVpn(*t);
    // For kWpa this also covers the unknown cipher: the page shows BF-CBC, but as both forms agree
    // on it, the stored name is not replaced by what is shown.
    EXPECT_TRUE(CTabOpenVPNRules::Store(*t, loaded, loaded).written.empty());
    EXPECT_EQ(Text(*t, IsJson(*f)), before);
  }
}

struct VpnEditCase {
  const char* name;
  const Fixture* fixture;
  std::function<void(CTabOpenVPNForm&)> edit;
  // A list with namespaces and in order, stricter than the set used for the network page. The
  // openvpn and hbgateway namespaces share the variable name "port", so a bare name would not show
  // which one was written.
  std::vector<std::string> written;
  std::vector<std::pair<const char*, const char*>> values;
};

TEST_F(TabOpenVPNRulesTest, EachEditChangesExactlyItsKeys) {
  const std::vector<VpnEditCase> cases = {
      {"Enable",
       &kBare,
       [](CTabOpenVPNForm& f) { f.enabled = true; },
       {"openvpn/enabled"},
       {{"openvpn|enabled", "true"}, {"openvpn|cipher", ""}}},
      {"Server",
       &kWep,
       [](CTabOpenVPNForm& f) { f.server = "vpn2.corp.example"; },
       {"openvpn/server"},
       {{"openvpn|server", "vpn2.corp.example"}, {"openvpn|cipher", "aes-128-cbc"}}},
      {"Files",
       &kWep,
       [](CTabOpenVPNForm& f) {
         f.ca = "ca2.crt";
         f.key = "k2.key";
       },
       {"openvpn/ca", "openvpn/key"},
       {{"openvpn|ca", "ca2.crt"}, {"openvpn|key", "k2.key"}}},
      {"Gateway",
       &kWpa,
       [](CTabOpenVPNForm& f) {
         f.gatewayHost = "gw";
         f.gatewayPort = "443";
         f.gatewayKey = "0123456789012345678901234567890123456789abc=";
       },
       {"hbgateway/host", "hbgateway/port", "hbgateway/key"},
       {{"hbgateway|key", "0123456789012345678901234567890123456789abc="}}},
      {"LzoAndNsCert",
       &kWep,
       [](CTabOpenVPNForm& f) {
         f.lzo = false;
         f.nsCertType = true;
       },
       {"openvpn/LZO", "openvpn/nsCertType"},
       {{"openvpn|LZO", "false"}, {"openvpn|nsCertType", "true"}}},
      {"Lists",
       &kWpa,
       [](CTabOpenVPNForm& f) {
         // Before the edit the form shows BF-CBC in place of the stored cipher that it does not
         // know. Choosing another row makes the two forms differ, and only then is the unknown
         // name replaced.
         f.cipher = "DES-EDE3-CBC";
         f.device = "tun";
         f.protocol = "udp";
       },
       {"openvpn/cipher", "openvpn/device", "openvpn/protocol"},
       {{"openvpn|cipher", "DES-EDE3-CBC"}, {"openvpn|device", "tun"}, {"openvpn|protocol", "udp"}}},
      // An edit elsewhere leaves the unknown cipher as stored.
      {"UnknownCipherKept",
       &kWpa,
       [](CTabOpenVPNForm& f) { f.port = "1195"; },
       {"openvpn/port"},
       {{"openvpn|cipher", "CHACHA20-POLY1305"}}},
  };
  for (const VpnEditCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = Parse(*c.fixture);
    const bool json = IsJson(*c.fixture);
    const std::string before = Text(*t, json);
    const CTabOpenVPNForm loaded = LoadedVpn(*t);
    CTabOpenVPNForm edited = loaded;
    c.edit(edited);
    const auto result = CTabOpenVPNRules::Store(*t, loaded, edited);
    EXPECT_EQ(result.written, c.written);
    // The difference of the texts knows bare variable names, so the written list is reduced to
    // those first. The exact names with their namespaces were compared just before.
    EXPECT_EQ(ChangedVariables(before, Text(*t, json)), VariableNames(c.written));
    for (const auto& [key, value] : c.values) {
      const std::string k = key;
      const size_t bar = k.find('|');
      EXPECT_EQ(GetConfigValue(*t, k.substr(0, bar), k.substr(bar + 1), 1), value) << key;
    }
    // The whole form can be compared here. On the network page that would fail under DHCP, where a
    // field shows the terminal's current address and not a stored value.
    EXPECT_EQ(LoadedVpn(*t), edited);
  }
}

TEST_F(TabOpenVPNRulesTest, FileNamesMustBeBare) {
  struct Case {
    const char* path;
    bool ok;
    const char* name;
  };
  // The name is what follows the last separator, and both kinds count: "C:\\certs\\ca.crt" gives
  // "ca.crt". A path that ends in a slash leaves no name, and ".." is a name that no file can
  // have, so both are rejected.
  const Case cases[] = {{"/home/admin/certs/vpnca.crt", true, "vpnca.crt"},
                        {"client.key", true, "client.key"},
                        {"/home/admin/certs/", false, ""},
                        {"/tmp/..", false, ".."},
                        {"C:\\certs\\ca.crt", true, "ca.crt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string name;
    EXPECT_EQ(CTabOpenVPNRules::FileNameOfChoice(c.path, &name), c.ok);
    // After a rejection the output name is not checked, so callers should go by the returned flag
    // and not by the name.
    if (c.ok) {
      EXPECT_EQ(name, c.name);
    }
  }
  // A name that is not bare never reaches openvpn/ca.
  auto t = Parse(kWep);
  const CTabOpenVPNForm loaded = LoadedVpn(*t);
  CTabOpenVPNForm edited = loaded;
  // Store does not shorten a path to its last part as FileNameOfChoice does. It refuses the value
  // as a whole, and the stored "vpnca.crt" stays.
  edited.ca = "../../etc/ca.crt";
  const auto result = CTabOpenVPNRules::Store(*t, loaded, edited);
  EXPECT_EQ(result.refused, std::vector<std::string>{"openvpn/ca"});
  EXPECT_EQ(GetConfigValue(*t, "openvpn", "ca", 1), "vpnca.crt");
}

// A port is a number from 1 to 65535: the page names the first one that
// is not, with its control, before anything is sent; an empty VPN port is
// refused while OpenVPN is enabled; a store keeps the stored port.
TEST_F(TabOpenVPNRulesTest, PortsOutsideOneTo65535AreRefused) {
  struct Case {
    const char* name;
    bool enabled;
    const char* port;
    const char* gatewayPort;
    const char* message;  // "" when the page can be sent
    int control;
  };
  // Two rules meet here. An empty VPN port is an error only while the box is checked, but a port
  // that is filled in must be in range even when it is unchecked, as the Zero case shows. An empty
  // gateway port is accepted in either state, and leading zeros do no harm.
  const Case cases[] = {
      {"Valid", true, "1194", "8443", "", 0},
      {"Highest", true, "65535", "1", "", 0},
      {"LeadingZeros", true, "01194", "", "", 0},
      {"DisabledEmpty", false, "", "", "", 0},
      {"TooLarge", true, "70000", "8443",
       "The VPN port '70000' is not a valid port: the port must be a number from 1 to 65535.", IDC_OPENVPN_PORT},
      {"Zero", false, "0", "", "The VPN port '0' is not a valid port: the port must be a number from 1 to 65535.",
       IDC_OPENVPN_PORT},
      {"EnabledEmpty", true, "", "8443", "The VPN port is empty: the port must be a number from 1 to 65535.",
       IDC_OPENVPN_PORT},
      {"GatewayTooLarge", true, "1194", "65536",
       "The Harbix Gateway port '65536' is not a valid port: the port must be a number from 1 to 65535.",
       IDC_OPENVPN_GATEWAY_PORT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTabOpenVPNForm form;
    form.enabled = c.enabled;
    form.port = c.port;
    form.gatewayPort = c.gatewayPort;
    // Starts at 0, the value expected when both ports are acceptable, so a control set without a
    // message would be noticed.
    int control = 0;
    EXPECT_EQ(CTabOpenVPNRules::CheckPorts(form, &control), c.message);
    EXPECT_EQ(control, c.control);
  }

  // The store writes neither port, and the other edits all the same.
  auto t = Parse(kWep);
  const std::string before = Text(*t, IsJson(kWep));
  const CTabOpenVPNForm loaded = LoadedVpn(*t);
  CTabOpenVPNForm edited = loaded;
  edited.port = "";  // "abc" typed: the letters go
  edited.gatewayPort = "70000";
  edited.server = "vpn2.corp.example";
  // Refusing is done value by value: both ports are turned down and reported, and the server
  // edited in the same form is still written. The box is checked in this fixture, which is why the
  // empty VPN port is refused.
  const auto result = CTabOpenVPNRules::Store(*t, loaded, edited);
  EXPECT_EQ(result.written, std::vector<std::string>{"openvpn/server"});
  EXPECT_EQ(result.refused, (std::vector<std::string>{"openvpn/port", "hbgateway/port"}));
  // A write to either port would show up as "port" in the difference, so this one comparison
  // covers both namespaces.
  EXPECT_EQ(ChangedVariables(before, Text(*t, IsJson(kWep))), VariableNames({"openvpn/server"}));
  EXPECT_EQ(GetConfigValue(*t, "openvpn", "port", 1), "1194");
  EXPECT_EQ(GetConfigValue(*t, "hbgateway", "port", 1), "8443");
}

TEST_F(TabOpenVPNRulesTest, ResetClearsEveryControl) {
  // The terminal is a temporary and is gone after this statement; the form has to stand on its own
  // from here on.
  CTabOpenVPNForm form = LoadedVpn(*Parse(kWep));
  CTabOpenVPNRules::Reset(form);
  EXPECT_EQ(form, CTabOpenVPNForm());
  EXPECT_TRUE(form.gatewayKey.empty());
  EXPECT_TRUE(form.server.empty());
  EXPECT_FALSE(form.enabled);
}

TEST_F(TabOpenVPNRulesTest, EnablingFollowsTheBoxAndTheEditableState) {
  for (bool enabled : {false, true}) {
    for (bool editable : {false, true}) {
      SCOPED_TRACE(std::to_string(enabled) + "/" + std::to_string(editable));
      CTabOpenVPNForm f;
      f.enabled = enabled;
      const auto list = CTabOpenVPNRules::Enabling(f, editable);
      // The connection settings need both the checked box and an editable page. The gateway
      // settings and the box itself depend on the page alone; if the box followed its own state,
      // an unchecked one could never be checked again.
      for (int id : CTabOpenVPNRules::VpnControls()) EXPECT_EQ(On(list, id), enabled && editable) << id;
      for (int id : CTabOpenVPNRules::GatewayControls()) EXPECT_EQ(On(list, id), editable) << id;
      EXPECT_EQ(On(list, IDC_OPENVPN_ENABLED), editable);
    }
  }
  // Pins the size of the group that follows the box, so a control added to the page without being
  // listed in the group's expected count is noticed here.
  EXPECT_EQ(CTabOpenVPNRules::VpnControls().size(), 23u);
}

TEST_F(TabOpenVPNRulesTest, TypedTextFilters) {
  const std::wstring key44(44, L'k'), key45(45, L'k');
  // As on the network page, the table has to stay inside the call because entries point into
  // temporary strings. A pasted key is cut to the limit and not rejected: 50 characters into an
  // empty field leave the first 44. In the host and port fields unsuitable characters are dropped
  // and the rest stays, so "11a9" gives "119" and "44-3" gives "443".
  CheckTyped(
      {
          {"Host", IDC_OPENVPN_HOST, L"vpn", L"vpn/x", L"vpnx"},
          {"Port", IDC_OPENVPN_PORT, L"11", L"11a9", L"119"},
          {"GatewayHost", IDC_OPENVPN_GATEWAY_HOST, L"gw", L"gw ,", L"gw"},
          {"GatewayPort", IDC_OPENVPN_GATEWAY_PORT, L"", L"44-3", L"443"},
          {"KeyAtLimit", IDC_OPENVPN_GATEWAY_KEY, key44.substr(1).c_str(), key44.c_str(), key44.c_str()},
          {"KeyPasted50", IDC_OPENVPN_GATEWAY_KEY, L"", std::wstring(50, L'k').c_str(), key44.c_str()},
          {"KeyOverLimit", IDC_OPENVPN_GATEWAY_KEY, key44.c_str(), key45.c_str(), key44.c_str()},
      },
      &CTabOpenVPNRules::FilterTyped);
}

TEST_F(TabOpenVPNRulesTest, CaptionsAreLabelTexts) {
  for (const DialogItemLabel& row : CTabOpenVPNRules::CaptionRows())
    EXPECT_FALSE(GetLabelText(1033, 0, row.labelId).empty()) << row.controlId;
  EXPECT_EQ(CTabOpenVPNRules::CaptionRows().size(), 17u);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
