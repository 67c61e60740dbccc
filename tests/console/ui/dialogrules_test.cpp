// The rules of the console's small dialogs, without a window: addresses,
// password placeholders, what enables OK, the scan range check, the group
// limits, the ICA parameter catalogue.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/agentparametersrules.h"
#include "console/ui/rules/folderpropertiesrules.h"
#include "console/ui/rules/ipv4text.h"
#include "console/ui/rules/passwordfieldrules.h"
#include "console/ui/rules/scanpropertiesrules.h"
#include "console/ui/rules/textentryrules.h"
#include "console/ui/rules/wfclientparamrules.h"
#include "console/ui/rules/zoiperparametersrules.h"

namespace HARBIX_TEST_FILE {

namespace {

// ---- IPv4 text ----

TEST(IPv4Text, OnlyCompleteDottedAddressesParse) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> address;
  } cases[] = {
      {"192.168.1.10", 0xC0A8010Au},
      {"0.0.0.0", 0u},
      {"255.255.255.255", 0xFFFFFFFFu},
      {"010.001.000.009", 0x0A010009u},
      {"", std::nullopt},
      {"...", std::nullopt},
      {"192.168.1", std::nullopt},
      {"192.168.1.", std::nullopt},
      {"192.168.1.10.", std::nullopt},
      {"192.168.1.10.4", std::nullopt},
      {"192.168.1.256", std::nullopt},
      {"192.168.1.0010", std::nullopt},
      {" 192.168.1.10", std::nullopt},
      {"192.168.1.10 ", std::nullopt},
      {"192.168..10", std::nullopt},
      {"-1.0.0.0", std::nullopt},
      {"a.b.c.d", std::nullopt},
      {"host.example", std::nullopt},
  };
  // The parts are read as decimal even with leading zeros, so "010" is 10 and not octal 8. A part
  // may have three digits at most, which is why "0010" is refused although its value would fit.
  for (const Case& c : cases) EXPECT_EQ(ParseIPv4Text(c.text), c.address) << c.text;
}

TEST(IPv4Text, TextsAndByteOrders) {
  EXPECT_EQ(IPv4TextFromHostOrder(0xC0A8010Au), "192.168.1.10");
  // The round trip would also hold if neither function swapped anything, so it proves little
  // alone; the byte check below settles the order.
  EXPECT_EQ(IPv4NetworkToHost(IPv4HostToNetwork(0x01020304u)), 0x01020304u);
  const std::uint32_t network = IPv4HostToNetwork(0xC0A8010Au);
  // Looks at the bytes as they lie in memory. In network order the first part, 192, comes first on
  // any machine.
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(&network)[0], 192);
  EXPECT_TRUE(IsIPv4TextBlank(""));
  // Dots and spaces alone count as blank, as in an address field with nothing filled in; a single
  // digit ends that.
  EXPECT_TRUE(IsIPv4TextBlank(" . . . "));
  EXPECT_FALSE(IsIPv4TextBlank("1..."));
  // Characters other than digits and dots are dropped and the rest closes up: the "a", the space
  // and the ";" vanish, leaving a complete address.
  EXPECT_EQ(FilterIPv4Chars("19a2.16 8.1.1;0"), "192.168.1.10");
  // Nineteen digits are cut to 15, the length of the longest dotted address, 255.255.255.255.
  EXPECT_EQ(FilterIPv4Chars("1234567890123456789"), "123456789012345");
}

// ---- password placeholder ----

TEST(PasswordFieldRules, StoredPasswordNeverShownAndKeptUntilTyped) {
  // An empty password stays empty, so the placeholder in the field tells the user that one is
  // stored.
  EXPECT_EQ(CPasswordFieldRules::Shown(""), "");
  EXPECT_EQ(CPasswordFieldRules::Shown("s3cret"), kPasswordNotChanged);
  EXPECT_EQ(CPasswordFieldRules::Shown(kPasswordNotChanged), kPasswordNotChanged);
  EXPECT_EQ(CPasswordFieldRules::OnFocus(kPasswordNotChanged), "");
  // Focus empties the field only when it holds the placeholder; text already typed survives coming
  // back to the field.
  EXPECT_EQ(CPasswordFieldRules::OnFocus("typed"), "typed");
  // Untouched: the stored value (for the group dialog, the placeholder).
  EXPECT_EQ(CPasswordFieldRules::Result(kPasswordNotChanged, "s3cret"), "s3cret");
  EXPECT_EQ(CPasswordFieldRules::Result(kPasswordNotChanged, kPasswordNotChanged), kPasswordNotChanged);
  // Entered and left empty: empty; typed: the typed text.
  EXPECT_EQ(CPasswordFieldRules::Result("", "s3cret"), "");
  EXPECT_EQ(CPasswordFieldRules::Result("new", "s3cret"), "new");
  // A field with a placeholder of its own (the administrator login).
  EXPECT_EQ(CPasswordFieldRules::Shown("admin", "[Not changed]"), "[Not changed]");
  EXPECT_EQ(CPasswordFieldRules::OnFocus("[Not changed]", "[Not changed]"), "");
  // With a placeholder of its own, a field treats the default one as ordinary text and keeps it.
  // Shown, OnFocus and Result must therefore be given the same placeholder.
  EXPECT_EQ(CPasswordFieldRules::OnFocus(kPasswordNotChanged, "[Not changed]"), kPasswordNotChanged);
  EXPECT_EQ(CPasswordFieldRules::Result("[Not changed]", "admin", "[Not changed]"), "admin");
}

// ---- agent deployment ----

TEST(AgentParametersRules, AddressShownAndOkRule) {
  EXPECT_EQ(CAgentParametersRules::AddressToShow("192.168.1.10"), "192.168.1.10");
  EXPECT_EQ(CAgentParametersRules::AddressToShow(""), "");
  // Only a complete address is shown. A host name, or a last part of 400, leaves the field empty
  // for the user to fill in.
  EXPECT_EQ(CAgentParametersRules::AddressToShow("terminal-12"), "");
  EXPECT_EQ(CAgentParametersRules::AddressToShow("1.2.3.400"), "");
  // OK needs a complete address, a user and a folder together. Each refused row spoils one of the
  // three; "192.168.1" is not empty but still lacks a part.
  struct Case {
    const char* address;
    const char* user;
    const char* folder;
    bool ok;
  } cases[] = {
      {"192.168.1.10", "Administrator", "C:\\Program Files\\Trevalo\\QelTerm", true},
      {"192.168.1.10", "", "C:\\Program Files\\Trevalo\\QelTerm", false},
      {"192.168.1.10", "Administrator", "", false},
      {"", "Administrator", "C:\\x", false},
      {"192.168.1", "Administrator", "C:\\x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CAgentParametersRules::CanConfirm(c.address, c.user, c.folder), c.ok)
        << c.address << "|" << c.user << "|" << c.folder;
  }
}

TEST(AgentParametersRules, BrowseStartFolder) {
  EXPECT_EQ(CAgentParametersRules::BrowseStartFolder("", "/opt/harbix"), "/opt/harbix/WinPackages");
  EXPECT_EQ(CAgentParametersRules::BrowseStartFolder("/srv/agents/QelTermAgentSvc.exe", "/opt/harbix"), "/srv/agents");
  // Backslashes come back as forward slashes, so a path in Windows form also yields its folder.
  EXPECT_EQ(CAgentParametersRules::BrowseStartFolder("D:\\agents\\QelTermAgentSvc.exe", "/opt/harbix"), "D:/agents");
  // A file name without a folder starts beside the program.
  EXPECT_EQ(CAgentParametersRules::BrowseStartFolder("QelTermAgentSvc.exe", "/opt/harbix"), "/opt/harbix/WinPackages");
  // The folder is 301 characters long, a slash and 300 letters; the result is cut to 260.
  std::string deep = "/" + std::string(300, 'a') + "/f.exe";
  EXPECT_EQ(CAgentParametersRules::BrowseStartFolder(deep, "/opt").size(), 260u);
}

TEST(ZoiperParametersRules, AllThreeNeeded) {
  EXPECT_TRUE(CZoiperParametersRules::CanConfirm("u", "p", "c"));
  // Each refusal empties a different field, so dropping any one of the three conditions makes a
  // line here fail.
  EXPECT_FALSE(CZoiperParametersRules::CanConfirm("", "p", "c"));
  EXPECT_FALSE(CZoiperParametersRules::CanConfirm("u", "", "c"));
  EXPECT_FALSE(CZoiperParametersRules::CanConfirm("u", "p", ""));
}

// ---- text entry dialogs ----

TEST(TextEntryRules, GetTextAndEditFile) {
  // The second argument decides whether an empty text may be confirmed: 0 forbids it, 1 allows it.
  // Text that is not empty passes even with 0.
  EXPECT_FALSE(CGetTextRules::CanConfirm("", 0));
  EXPECT_TRUE(CGetTextRules::CanConfirm("", 1));
  EXPECT_TRUE(CGetTextRules::CanConfirm("x", 0));
  CEditFileRules edit;
  // Opening the file leaves OK disabled; it takes a change to enable it.
  edit.OnOpen();
  EXPECT_FALSE(edit.CanConfirm());
  edit.OnChange();
  EXPECT_TRUE(edit.CanConfirm());
  // A later change back to the opening text keeps OK enabled.
  edit.OnChange();
  EXPECT_TRUE(edit.CanConfirm());
}

TEST(TextEntryRules, ClockTicksOneSecondAcrossDays) {
  std::tm date{};
  // std::tm counts years from 1900 and months from 0, so month 11 is December and the date is 31
  // December 2026.
  date.tm_year = 2026 - 1900;
  date.tm_mon = 11;
  date.tm_mday = 31;
  std::tm time{};
  time.tm_hour = 23;
  time.tm_min = 59;
  time.tm_sec = 59;
  // The day comes from the first argument and the clock from the second. One second past 23:59:59
  // has to carry through minute, hour, day and month into the year.
  std::tm next = CDateTimeRules::Tick(date, time);
  EXPECT_EQ(next.tm_year, 2027 - 1900);
  EXPECT_EQ(next.tm_mon, 0);
  EXPECT_EQ(next.tm_mday, 1);
  EXPECT_EQ(next.tm_hour, 0);
  EXPECT_EQ(next.tm_sec, 0);
  // The step is taken away from the position: from 1, a step of 1 gives 0 and a step of -1 gives
  // 2.
  EXPECT_EQ(CDateTimeRules::SpinOffset(1, 1), 0);
  EXPECT_EQ(CDateTimeRules::SpinOffset(1, -1), 2);
}

// ---- scan properties ----

TEST(ScanPropertiesRules, EnablingRules) {
  struct Case {
    // `choiceTo` selects how the range ends: true enables the last address, false the count, so
    // exactly one of the two is enabled in each row.
    bool broadcast, choiceTo;
    const char *first, *last;
    bool shown, lastEnabled, countEnabled, ok;
  } cases[] = {
      {false, true, "192.168.1.10", "192.168.1.19", true, true, false, true},
      {false, false, "192.168.1.10", "", true, false, true, true},
      {false, true, "", "192.168.1.19", true, true, false, false},
      {false, false, "192.168.1", "", true, false, true, false},
      {false, true, "192.168.1.10", "192.168.", true, true, false, false},
      {true, true, "", "", false, true, false, true},
  };
  for (const Case& c : cases) {
    // Without a broadcast, OK needs a complete first address, and a complete last one when
    // `choiceTo` is true; row two passes with an empty last address because the count is in use. A
    // broadcast hides the range and enables OK with both fields empty.
    ScanControlStates s = CScanPropertiesRules::States(c.broadcast, c.choiceTo, c.first, c.last);
    EXPECT_EQ(s.rangeShown, c.shown) << c.first;
    EXPECT_EQ(s.lastEnabled, c.lastEnabled) << c.first;
    EXPECT_EQ(s.countEnabled, c.countEnabled) << c.first;
    EXPECT_EQ(s.okEnabled, c.ok) << c.first << "|" << c.last;
  }
}

ScanMembers Before() {
  ScanMembers m;
  m.dwFirstIP = IPv4HostToNetwork(0xC0A8010Au);
  m.dwLastIP = IPv4HostToNetwork(0xC0A80113u);
  m.strPorts = "22,443";
  return m;
}

TEST(ScanPropertiesRules, RangeCheck) {
  struct Case {
    bool broadcast, choiceTo;
    const char *first, *last, *count;
    ScanVerdict verdict;
    // Compared only for Accept, AskHuge and RefuseTooMany; in the rows with other verdicts the 0
    // is a filler. The range over the whole address space has 2^32 addresses, one more than 32
    // bits hold, so its count stops at 0xFFFFFFFF.
    std::uint32_t storedCount;
  } cases[] = {
      {false, true, "192.168.1.10", "192.168.1.10", "", ScanVerdict::Accept, 1},
      {false, true, "192.168.1.10", "192.168.1.9", "", ScanVerdict::RefuseOrder, 0},
      {false, true, "10.0.0.0", "10.0.1.255", "", ScanVerdict::Accept, 512},
      {false, true, "10.0.0.0", "10.0.2.0", "", ScanVerdict::AskHuge, 513},
      {false, true, "0.0.0.0", "255.255.255.255", "", ScanVerdict::RefuseTooMany, 0xFFFFFFFFu},
      {false, false, "192.168.1.10", "", "512", ScanVerdict::Accept, 512},
      {false, false, "192.168.1.10", "", "513", ScanVerdict::AskHuge, 513},
      {false, false, "192.168.1.10", "", "65536", ScanVerdict::AskHuge, 65536},
      {false, false, "192.168.1.10", "", "65537", ScanVerdict::RefuseTooMany, 65537},
      {false, false, "192.168.1.10", "", "0", ScanVerdict::Accept, 0},
      {false, false, "192.168.1.10", "", "", ScanVerdict::RefuseCount, 0},
      {false, false, "192.168.1.10", "", "99999999999", ScanVerdict::RefuseCount, 0},
      {false, false, "", "", "10", ScanVerdict::RefuseAddress, 0},
      // A broadcast checks the hidden range too; incomplete hidden fields
      // keep the members' addresses (192.168.1.10 to .19).
      {true, true, "", "", "", ScanVerdict::Accept, 10},
      {true, true, "192.168.1.10", "192.168.1.9", "", ScanVerdict::RefuseOrder, 0},
  };
  for (const Case& c : cases) {
    ScanFields f{c.broadcast, c.choiceTo, c.first, c.last, c.count, "443,8443"};
    // The starting members are built afresh for each row, so no row sees the result of the one
    // before.
    ScanCheckResult r = CScanPropertiesRules::Check(f, Before(), kLanguageEnglish);
    EXPECT_EQ(r.verdict, c.verdict) << c.first << "-" << c.last << " #" << c.count;
    if (r.verdict == ScanVerdict::Accept || r.verdict == ScanVerdict::AskHuge ||
        r.verdict == ScanVerdict::RefuseTooMany) {
      EXPECT_EQ(r.members.nIPCount, c.storedCount) << c.first << "-" << c.last << " #" << c.count;
    }
    if (r.verdict == ScanVerdict::Accept) {
      // The ports differ from the "22,443" in Before(), which shows that an accepted check takes
      // them from the fields.
      EXPECT_EQ(r.members.strPorts, "443,8443");
      // The choices arrive as bool and are stored as the numbers 1 and 0.
      EXPECT_EQ(r.members.bChoiceTo, c.choiceTo ? 1 : 0);
      EXPECT_EQ(r.members.bBroadcast, c.broadcast ? 1 : 0);
    }
  }
}

TEST(ScanPropertiesRules, TextsAndStoredAddresses) {
  // The empty port list would be refused by itself, yet the text is about the address order: the
  // range is checked before the ports. The next fields and the empty count further down rely on
  // the same order.
  ScanFields f{false, true, "192.168.1.10", "192.168.1.9", "", ""};
  EXPECT_EQ(CScanPropertiesRules::Check(f, Before(), kLanguageEnglish).text,
            "Inconsistency issue with IP adresses (IP2 < IP1). Thanks to fix values");
  // 65537 is the first count over the limit. The message gives the limit first and the entered
  // count in brackets.
  f = {false, false, "192.168.1.10", "", "65537", ""};
  EXPECT_EQ(CScanPropertiesRules::Check(f, Before(), kLanguageEnglish).text,
            "The number of terminals to scan is 65536 (65537).\nScan is impossible, thanks to fix values.");
  EXPECT_EQ(CScanPropertiesRules::Check(f, Before(), kLanguageFrench).text,
            "Le nombre de terminaux à scanner est 65536 (65537).\nScan impossible, merci de corriger les valeurs.");
  f = {false, false, "192.168.1.10", "", "513", "443"};
  // Only part of the question is compared, the part that carries the count.
  EXPECT_NE(CScanPropertiesRules::Check(f, Before(), kLanguageEnglish).text.find("is huge: 513."), std::string::npos);
  // An empty count is reported as '0', although a typed 0 is accepted; the text alone does not
  // tell the two apart.
  f = {false, false, "192.168.1.10", "", "", ""};
  EXPECT_EQ(CScanPropertiesRules::Check(f, Before(), kLanguageEnglish).text,
            "The value for 'Count' has to be in between '0' and '65536' / filled: '0'.\nPlease fix");
  f = {false, true, "10.1.2.3", "10.1.2.9", "", "443"};
  ScanCheckResult r = CScanPropertiesRules::Check(f, Before(), kLanguageEnglish);
  // The complete addresses in the fields replace the stored .10 and .19, converted to network
  // order. From .3 to .9, both ends included, makes 7.
  EXPECT_EQ(r.members.dwFirstIP, IPv4HostToNetwork(0x0A010203u));
  EXPECT_EQ(r.members.dwLastIP, IPv4HostToNetwork(0x0A010209u));
  EXPECT_EQ(r.members.nIPCount, 7u);
  EXPECT_EQ(CScanPropertiesRules::PortsExample(), "Ex: 443[,...]");
}

TEST(ScanPropertiesRules, PortsMustBeOneTo65535) {
  const struct {
    const char* ports;
    // The piece that the message must quote. The list is split at commas and spaces around a piece
    // are dropped, so " 443 " passes, but a space inside stays and "4 43" is refused whole. Two
    // commas in a row, a trailing comma or an empty list leave an empty piece, quoted as ''.
    const char* bad;  // null: accepted
  } cases[] = {
      {"443", nullptr},     {"22, 443 ,8443", nullptr},
      {"1,65535", nullptr}, {"abc", "abc"},
      {"22,abc", "abc"},    {"0", "0"},
      {"65536", "65536"},   {"", ""},
      {"22,,443", ""},      {"22,", ""},
      {"4 43", "4 43"},
  };
  for (const auto& c : cases) {
    // Two valid addresses in the right order, so the verdict depends on the ports alone.
    ScanFields f{false, true, "192.168.1.10", "192.168.1.11", "", c.ports};
    const ScanCheckResult r = CScanPropertiesRules::Check(f, Before(), kLanguageEnglish);
    if (c.bad == nullptr) {
      EXPECT_EQ(r.verdict, ScanVerdict::Accept) << c.ports;
      // Leaves before `bad` is joined to a std::string below, which must not be done with a null
      // pointer.
      continue;
    }
    EXPECT_EQ(r.verdict, ScanVerdict::RefusePort) << c.ports;
    EXPECT_EQ(r.text, std::string("'") + c.bad +
                          "' is not a port number: each port must be a number from 1 to 65535 (Ex: 443[,...]).")
        << c.ports;
  }
}

// ---- group properties ----

TEST(FolderPropertiesRules, LimitsOnOk) {
  struct Case {
    const char *maxTerminals, *maxBandwidth;
    bool accepted;
    // The control at fault, or 0 when accepted: 1613 goes with the terminal limit and 1615 with
    // the bandwidth. The limits 5000 and 10000 are themselves allowed. An empty field is refused
    // although 0 is valid, and so is a number too long for 32 bits.
    int refused;
  } cases[] = {
      {"0", "0", true, 0},
      {"5000", "10000", true, 0},
      {"6000", "0", false, 1613},
      {"10", "20000", false, 1615},
      {"", "0", false, 1613},
      {"10", "", false, 1615},
      {"99999999999999", "0", false, 1613},
  };
  for (const Case& c : cases) {
    FolderFields f{"Group", "20:00-21:00", c.maxTerminals, c.maxBandwidth, "192.168.4.0/24,192.168.14.0/24"};
    FolderCheckResult r = CFolderPropertiesRules::Check(f, kLanguageEnglish);
    EXPECT_EQ(r.accepted, c.accepted) << c.maxTerminals << "|" << c.maxBandwidth;
    EXPECT_EQ(r.refusedControl, c.refused) << c.maxTerminals << "|" << c.maxBandwidth;
    if (r.accepted) {
      // The ranges are entered with a comma between them and come back with a semicolon.
      EXPECT_EQ(r.ipRanges, "192.168.4.0/24;192.168.14.0/24");
    }
  }
  FolderFields f{"G", "", "6000", "0", ""};
  EXPECT_EQ(CFolderPropertiesRules::Check(f, kLanguageEnglish).text,
            "The value for 'Max number of concurrent terminals' has to be in between '0' and '5000' / filled: "
            "'6000'.\nPlease fix");
  // The terminal limit is now valid, so the message names the other field, this time in French,
  // with the entered value in it.
  f = {"G", "", "10", "20000", ""};
  EXPECT_EQ(CFolderPropertiesRules::Check(f, kLanguageFrench).text,
            "La valeur pour 'Limiter la bande passante' doit être comprise entre '0' et '10000' / saisie: "
            "'20000'.\nMerci de corriger");
  EXPECT_TRUE(CFolderPropertiesRules::CanConfirm("x"));
  EXPECT_FALSE(CFolderPropertiesRules::CanConfirm(""));
  // The tree's mark of an unsaved change is no part of a name.
  for (const char* marked : {"Shop*", "*", "Shop *", "Sh*op"})
    EXPECT_FALSE(CFolderPropertiesRules::CanConfirm(marked)) << marked;
}

// ---- ICA client parameters ----

TEST(WFClientParamRules, CatalogueAndEntries) {
  const auto& rows = WFClientParamCatalogue();
  // Stops the test on a wrong size, because the lines below index into lists of this length.
  ASSERT_EQ(rows.size(), 24u);
  auto plain = CWFClientParamRules::Entries(false);
  auto expert = CWFClientParamRules::Entries(true);
  ASSERT_EQ(plain.size(), 24u);
  EXPECT_EQ(plain[0].text, "-- Display --");
  // A heading is an entry of the list without a catalogue row, hence -1. It still takes up an
  // index, so the first parameter is entry 1.
  EXPECT_EQ(plain[0].row, -1);
  EXPECT_EQ(plain[1].text, "   Deep Compression");
  EXPECT_EQ(expert[1].text, "   Deep Compression (H264Enabled)");
  EXPECT_EQ(plain[10].text, "   HDXWebCamWidth");
  // Expert mode adds the parameter's name in brackets even when the label is that same name.
  EXPECT_EQ(expert[10].text, "   HDXWebCamWidth (HDXWebCamWidth)");
  EXPECT_EQ(plain[23].text, "   Proxy Fallback");
  EXPECT_EQ(CWFClientParamRules::InitialSelection(""), 0);
  // The name is found without regard to case. An empty or unknown name falls back to entry 0, a
  // heading, for which Select leaves OK disabled until the user picks a parameter.
  EXPECT_EQ(CWFClientParamRules::InitialSelection("hdxflashuseflashremoting"), 4);
  EXPECT_EQ(CWFClientParamRules::InitialSelection("Unknown"), 0);
}

TEST(WFClientParamRules, SelectionShowsValueOrDefault) {
  // Editing the flash parameter with "never": Never is checked.
  WFClientParamView v = CWFClientParamRules::Select(4, "HDXFlashUseFlashRemoting", "never");
  EXPECT_TRUE(v.showAlwaysNeverAsk);
  EXPECT_FALSE(v.showTrue || v.showFalse || v.showValue);
  // 1572 is the Never button, the same number that ResultValue turns back into "Never" in the last
  // test.
  EXPECT_EQ(v.checkedAlwaysNeverAsk, 1572);
  EXPECT_TRUE(v.okEnabled);
  // The parameter being edited with its stored value comes first, then the selected one with its
  // default, Ask.
  EXPECT_EQ(v.expertLine, "HDXFlashUseFlashRemoting/never, Sel:HDXFlashUseFlashRemoting/Ask");
  // Another parameter shows its default.
  v = CWFClientParamRules::Select(1, "HDXFlashUseFlashRemoting", "never");
  // Entry 1 is not the parameter being edited, so the stored "never" is not applied to it.
  EXPECT_TRUE(v.checkedTrue);
  EXPECT_EQ(v.value, "True");
  // A value none of the three checks none.
  v = CWFClientParamRules::Select(4, "HDXFlashUseFlashRemoting", "maybe");
  EXPECT_EQ(v.checkedAlwaysNeverAsk, 0);
  // True/false with "1" or "yes": False.
  for (const char* given : {"1", "yes"}) {
    v = CWFClientParamRules::Select(21, "DynamicCDM", given);
    EXPECT_TRUE(v.checkedFalse) << given;
    EXPECT_FALSE(v.checkedTrue) << given;
  }
  // A heading: nothing shown, OK disabled.
  v = CWFClientParamRules::Select(0, "", "");
  EXPECT_FALSE(v.showAlwaysNeverAsk || v.showTrue || v.showFalse || v.showValue || v.okEnabled);
  // A value parameter shows its default when new.
  v = CWFClientParamRules::Select(10, "", "");
  EXPECT_TRUE(v.showValue);
  // No name and no value are given, so 352 comes from the catalogue. Being a text that is not
  // empty, it also enables OK.
  EXPECT_EQ(v.value, "352");
  EXPECT_TRUE(v.okEnabled);
  // On only: the true button alone, checked.
  v = CWFClientParamRules::Select(6, "", "");
  EXPECT_TRUE(v.showTrue);
  EXPECT_FALSE(v.showFalse);
  EXPECT_TRUE(v.checkedTrue);
}

TEST(WFClientParamRules, ResultValues) {
  struct Case {
    // Each kind reads its own input: `checked` for always/never/ask, `checkedTrue` for true/false,
    // `edit` for a value. The others are ignored, so an on-only parameter gives "1" even with
    // `checkedTrue` false.
    int kind, checked;
    bool checkedTrue;
    const char* edit;
    const char* result;
  } cases[] = {
      {WFPARAM_ALWAYS_NEVER_ASK, 1571, false, "", "Always"},
      {WFPARAM_ALWAYS_NEVER_ASK, 1572, false, "", "Never"},
      {WFPARAM_ALWAYS_NEVER_ASK, 0, false, "", "Ask"},
      {WFPARAM_TRUE_FALSE, 0, true, "", "True"},
      {WFPARAM_TRUE_FALSE, 0, false, "", "False"},
      {WFPARAM_ON_ONLY, 0, false, "", "1"},
      {WFPARAM_VALUE, 0, false, "640", "640"},
  };
  for (const Case& c : cases) {
    // With no button checked the first kind answers "Ask", so Select's 0 for an unknown value such
    // as "maybe" turns into Ask when confirmed.
    EXPECT_EQ(CWFClientParamRules::ResultValue(c.kind, c.checked, c.checkedTrue, c.edit), c.result) << c.result;
  }
  // A value parameter cannot be confirmed empty; one character is enough.
  EXPECT_FALSE(CWFClientParamRules::OkEnabledForValue(""));
  EXPECT_TRUE(CWFClientParamRules::OkEnabledForValue("1"));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
