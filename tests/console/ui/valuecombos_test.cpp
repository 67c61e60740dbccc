// The value lists: every stored value maps to its row and back in both
// languages, the rows come from the label table, and each list keeps its
// own rule for a value that no row has.
#include "console/ui/rules/valuecombos.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "commonlib/labeltext.h"
#include "console/ui/labels/labeltable.h"

namespace HARBIX_TEST_FILE {

namespace {

// Fixture for the value list tests. The interface language is set through a free function and
// outlives a test, so it goes back to English before and after each one; several tests below end
// in French and would otherwise pass that on. The label table is installed once, before the first
// test, because the rules take row texts from it.
class ValueCombos : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallLabelTable(); }
  void SetUp() override { SetInterfaceLanguage(kLanguageEnglish); }
  void TearDown() override { SetInterfaceLanguage(kLanguageEnglish); }
  // Reads the expected text for an explicit language straight from the table, so an expectation
  // does not depend on the interface language that the rules under test follow.
  static std::string L(WORD language, UINT id) { return LabelTableText(language, 0, id); }
  // GoogleTest builds a new fixture object for each test, so this list starts empty every time.
  // Within one test it may be filled repeatedly; tests that need a second independent list declare
  // their own.
  CComboListMemory list_;
};

// One table list: its values in row order and the texts in one language.
struct TableCase {
  const char* name;
  // Builds the rules on a list owned by the caller. The rules act on that list and the test reads
  // the outcome from it, so the list has to outlive the returned object.
  std::function<std::unique_ptr<CTableValueCombo>(IComboList&)> make;
  // The position is part of the expectation: the value at index i must select row i.
  std::vector<std::string> values;
  std::vector<UINT> labels;  // empty: literal texts
};

// Expected contents of the lists that share the CTableValueCombo interface. A row added to one of
// these lists must be added here too, since the test compares the row count. Where labels are
// given there must be one per value, because both vectors are read with the same index.
std::vector<TableCase> TableCases() {
  return {
      {"ColorDepthMonitor",
       [](IComboList& l) { return std::make_unique<CComboBoxColorDepthMonitorRules>(l); },
       {"8", "15", "16", "24", "32"},
       {564, 565, 566, 567, 568}},
      {"ScreenPosition",
       [](IComboList& l) { return std::make_unique<CComboBoxScreenPositionRules>(l); },
       {"RightOf", "LeftOf", "Above", "Below"},
       {559, 560, 561, 562}},
      {"OpenVPNCipher",
       [](IComboList& l) { return std::make_unique<CComboBoxOpenVPNCipherRules>(l); },
       {"BF-CBC", "AES-128-CBC", "DES-EDE3-CBC"},
       {}},
      {"OpenVPNDevice",
       [](IComboList& l) { return std::make_unique<CComboBoxOpenVPNDeviceRules>(l); },
       {"tun", "tap"},
       {}},
      {"OpenVPNProtocol",
       [](IComboList& l) { return std::make_unique<CComboBoxOpenVPNProtocolRules>(l); },
       {"udp", "tcp"},
       {}},
      {"WifiAuth",
       [](IComboList& l) { return std::make_unique<CComboBoxWifiAuthenticationModeRules>(l); },
       {"NONE!NONE!NOKEY", "NONE!OPEN!WEPKEY", "NONE!SHARED!", "WPA-PSK!auto!", "WPA2-PSK!auto!", "WPA/WPA2-PSK!auto!"},
       {}},
      {"WifiChannel",
       [](IComboList& l) { return std::make_unique<CComboBoxWifiChannelRules>(l); },
       {"auto", "2412", "2417", "2422", "2427", "2432", "2437", "2442", "2447", "2452", "2457", "2462", "2467", "2472",
        "2484"},
       {}},
      {"WifiMode",
       [](IComboList& l) { return std::make_unique<CComboBoxWifiModeRules>(l); },
       {"managed", "ad-hoc"},
       {}},
  };
}

// Runs each table list through fill, select and read back. The row is checked on the list and the
// value on the rules, so a selection that lands on the wrong row fails even if the value read back
// happens to be right.
TEST_F(ValueCombos, EveryTableValueMapsToItsRowAndBackInBothLanguages) {
  for (WORD language : {kLanguageEnglish, kLanguageFrench}) {
    SetInterfaceLanguage(language);
    for (const TableCase& c : TableCases()) {
      SCOPED_TRACE(std::string(c.name) + " language " + std::to_string(language));
      CComboListMemory list;
      auto combo = c.make(list);
      combo->Fill();
      // A wrong count ends the test here, because the loop below uses the expected indexes to read
      // rows from the list.
      ASSERT_EQ(list.GetEntryCount(), static_cast<int>(c.values.size()));
      // Filling alone selects nothing, and without a selection the value reads as an empty string.
      EXPECT_EQ(list.GetCurSel(), -1);
      EXPECT_EQ(combo->GetValue(), "");
      for (size_t i = 0; i < c.values.size(); ++i) {
        if (!c.labels.empty()) {
          EXPECT_EQ(list.GetLBText(static_cast<int>(i)), L(language, c.labels[i]));
        }
        // A result of 1 means that a row matched; the tests below expect 0 when none did.
        EXPECT_EQ(combo->SelectValue(c.values[i]), 1);
        EXPECT_EQ(list.GetCurSel(), static_cast<int>(i));
        EXPECT_EQ(combo->GetValue(), c.values[i]);
      }
    }
  }
}

// The test above takes its expected texts from the label table itself. Here one French text is
// written out, so a table that answered in the wrong language would be noticed.
TEST_F(ValueCombos, FrenchRowsReadFromTheLabelTable) {
  SetInterfaceLanguage(kLanguageFrench);
  CComboBoxColorDepthMonitorRules depth(list_);
  depth.Fill();
  EXPECT_EQ(list_.GetLBText(0), "256 couleurs");
  depth.SelectValue("32");
  EXPECT_EQ(list_.GetSelectedText(), L(kLanguageFrench, 568));
  EXPECT_EQ(depth.GetValue(), "32");
}

// Each block first selects a known row and only then passes the unmatched value. Without that
// first step, a cleared selection or a jump to the first row could not be told from the state
// before the call.
TEST_F(ValueCombos, UnknownValuesFollowEachListsRule) {
  // Colour depth of a screen: the value 4 clears the selection.
  CComboListMemory depthList;
  CComboBoxColorDepthMonitorRules depth(depthList);
  depth.Fill();
  depth.SelectValue("15");
  EXPECT_EQ(depthList.GetSelectedText(), "32768 colors");
  EXPECT_EQ(depth.SelectValue("4"), 0);
  EXPECT_EQ(depthList.GetCurSel(), -1);
  // Cipher: any case, the empty value selects the first row, an unknown one
  // keeps the selection.
  CComboListMemory cipherList;
  CComboBoxOpenVPNCipherRules cipher(cipherList);
  cipher.Fill();
  cipher.SelectValue("aes-128-cbc");
  EXPECT_EQ(cipherList.GetSelectedText(), "AES");
  cipher.SelectValue("CAMELLIA");
  EXPECT_EQ(cipherList.GetSelectedText(), "AES");
  cipher.SelectValue("");
  EXPECT_EQ(cipherList.GetSelectedText(), "Blowfish");
  // Wi-Fi mode: exact, an unknown value selects the first entry.
  CComboListMemory modeList;
  CComboBoxWifiModeRules mode(modeList);
  mode.Fill();
  mode.SelectValue("ad-hoc");
  EXPECT_EQ(modeList.GetSelectedText(), "ad-hoc mode");
  // The second row is selected at this point, so ending on "managed mode" shows that the selection
  // moved back to the first row and was not simply kept.
  mode.SelectValue("Managed");
  EXPECT_EQ(modeList.GetSelectedText(), "managed mode");
  // Wi-Fi channel: exact; 2413 and AUTO clear.
  CComboListMemory channelList;
  CComboBoxWifiChannelRules channel(channelList);
  channel.Fill();
  channel.SelectValue("2412");
  EXPECT_EQ(channelList.GetSelectedText(), "1 / 2.412GHz");
  channel.SelectValue("2413");
  EXPECT_EQ(channelList.GetCurSel(), -1);
  // Gives the list a selection again, so that the -1 after "AUTO" comes from that call and is not
  // left over from 2413.
  channel.SelectValue("2484");
  channel.SelectValue("AUTO");
  EXPECT_EQ(channelList.GetCurSel(), -1);
  // Wi-Fi authentication ignores case.
  CComboListMemory authList;
  CComboBoxWifiAuthenticationModeRules auth(authList);
  auth.Fill();
  auth.SelectValue("wpa2-psk!AUTO!");
  EXPECT_EQ(authList.GetSelectedText(), "WPA2-PSK");
  // The value comes back in the table's spelling, not the caller's: "wpa2-psk!AUTO!" went in and
  // "WPA2-PSK!auto!" comes out.
  EXPECT_EQ(auth.GetValue(), "WPA2-PSK!auto!");
}

// Two separate settings are joined into the three-part text that the list stores. The third part
// depends on the second: OPEN adds WEPKEY, NONE adds NOKEY, while SHARED and auto leave it empty
// but keep the final "!". The results must equal the WifiAuth values in TableCases character for
// character, apart from case, or the list could not select them.
TEST_F(ValueCombos, WifiAuthenticationValueRebuiltFromTheSettings) {
  EXPECT_EQ(CComboBoxWifiAuthenticationModeRules::ValueFromSettings("NONE", "OPEN"), "NONE!OPEN!WEPKEY");
  EXPECT_EQ(CComboBoxWifiAuthenticationModeRules::ValueFromSettings("NONE", "NONE"), "NONE!NONE!NOKEY");
  EXPECT_EQ(CComboBoxWifiAuthenticationModeRules::ValueFromSettings("NONE", "SHARED"), "NONE!SHARED!");
  EXPECT_EQ(CComboBoxWifiAuthenticationModeRules::ValueFromSettings("WPA-PSK", "auto"), "WPA-PSK!auto!");
}

TEST_F(ValueCombos, KeymapSelectsByCodeInAnyCaseInASortedList) {
  // The list is created as a sorted one, so a row's position says nothing about its code: "Arabic"
  // is row 0 although "ar" is the last code that GetCodes returns. The rules must therefore find
  // the code by some other means than the row number.
  CComboListMemory sorted(true);
  CComboBoxKeymapRules keymap(sorted);
  keymap.Fill("FR");
  EXPECT_EQ(sorted.GetSelectedText(), "French (France)");
  EXPECT_EQ(keymap.GetValue(), "fr");
  EXPECT_EQ(sorted.GetLBText(0), "Arabic");
  EXPECT_EQ(keymap.SelectValue("xx"), 0);
  EXPECT_EQ(sorted.GetCurSel(), -1);
  EXPECT_EQ(keymap.GetValue(), "");
  CStringArray codes;
  keymap.GetCodes(codes);
  // The codes come in the rules' own order, not in the order of the sorted rows.
  EXPECT_EQ(codes, (CStringArray{"fr", "us", "gb", "es", "it", "de", "fr_CH", "de_CH", "be", "nl", "ar"}));
  for (const std::string& code : codes) {
    EXPECT_EQ(keymap.SelectValue(code), 1);
    EXPECT_EQ(keymap.GetValue(), code);
  }
  CComboBoxTermLangRules lang(list_);
  lang.Fill("US");
  EXPECT_EQ(lang.GetValue(), "us");
  // The code "de" exists in the keymap list but not in this one; here it counts as unknown and
  // clears the selection.
  EXPECT_EQ(lang.SelectValue("de"), 0);
  EXPECT_EQ(lang.GetValue(), "");
}

TEST_F(ValueCombos, TimeZonesAndZeroClientApplications) {
  CComboBoxTimeZonesRules zones(list_);
  zones.Fill({"Europe/Paris", "Europe/Berlin"});
  EXPECT_EQ(zones.SelectName("europe/berlin"), 1);
  EXPECT_EQ(zones.GetSelectedText(), "Europe/Berlin");
  EXPECT_EQ(zones.SelectName("Mars/Olympus"), 0);
  EXPECT_EQ(zones.GetSelectedText(), "");
  // A null name is accepted and reported as not found.
  EXPECT_EQ(zones.SelectName(nullptr), 0);
  CComboListMemory apps;
  CComboBoxZeroConfigAppRules zero(apps);
  zero.Fill({"Chromium", "Firefox ESR", "Firefox"});
  // Part of a name in any case is enough, and the first match in list order wins: "fire" fits both
  // "Firefox ESR" and "Firefox", and the former was added first. A text that fits nothing, such as
  // "opera", leaves the selection alone.
  zero.SelectText("fire");
  EXPECT_EQ(zero.GetSelectedText(), "Firefox ESR");
  zero.SelectText("opera");
  EXPECT_EQ(zero.GetSelectedText(), "Firefox ESR");
}

TEST_F(ValueCombos, IdleTimeAndRotationKeepTheSelectionForUnknownValues) {
  CComboBoxIdleTimeRules idle(list_);
  idle.Fill();
  EXPECT_EQ(list_.GetEntryCount(), 11);
  EXPECT_EQ(idle.GetValue(), 0);
  idle.SelectValue(15);
  EXPECT_EQ(idle.GetValue(), 15);
  // No row stands for 7, so the 15 chosen before stays. The list neither rounds to a near value
  // nor clears.
  idle.SelectValue(7);
  EXPECT_EQ(idle.GetValue(), 15);
  CComboListMemory rotationList;
  CComboBoxScreenRotationRules rotation(rotationList);
  rotation.Fill();
  EXPECT_EQ(rotation.GetValue(), "0");
  for (const char* angle : {"0", "90", "180", "270"}) {
    rotation.SelectValue(angle);
    EXPECT_EQ(rotation.GetValue(), angle);
  }
  // The loop ended on 270, so that is the selection an unknown angle must leave in place.
  rotation.SelectValue("45");
  EXPECT_EQ(rotation.GetValue(), "270");
  EXPECT_EQ(rotationList.GetSelectedText(), "Right");
}

TEST_F(ValueCombos, RefreshRates) {
  CComboBoxRefreshRules refresh(list_);
  refresh.FillDefault();
  EXPECT_EQ(list_.Texts(), (std::vector<std::string>{"55 Hz", "60 Hz", "75 Hz", "85 Hz"}));
  EXPECT_EQ(list_.GetCurSel(), 0);
  refresh.SelectValue("60");
  EXPECT_EQ(list_.GetCurSel(), 1);
  EXPECT_EQ(refresh.GetValue(), "60");
  // Rates are matched exactly: 56 lies between the rows for 55 and 60 and clears the selection
  // instead of picking the nearer one.
  refresh.SelectValue("56");
  EXPECT_EQ(list_.GetCurSel(), -1);
  EXPECT_EQ(refresh.GetValue(), "");

  CComboBoxRefreshRules::CFrequences rates;
  rates.resize(2);
  rates[0].rate = "50";
  rates[1].rate = "60";
  // Both flags go on the second rate, so selecting the first row by default would fail the test.
  // The flags add marks to the row's text, but the value must still read as the bare "60".
  rates[1].preferred = rates[1].current = true;
  refresh.FillFrequencies(rates);
  EXPECT_EQ(list_.GetSelectedText(), "60 Hz [+] [*]");
  EXPECT_EQ(refresh.GetValue(), "60");
}

TEST_F(ValueCombos, ScreenResolutions) {
  CComboBoxScreenResolutionRules resolution(list_);
  resolution.FillDefault(false);
  EXPECT_EQ(list_.GetEntryCount(), 19);
  EXPECT_EQ(list_.GetLBText(0), "640 x 480 pixels");
  // Filling again replaces the rows instead of adding to them: 19 rows become 20 because of the
  // extra "Auto" row at the top.
  resolution.FillDefault(true);
  EXPECT_EQ(list_.GetEntryCount(), 20);
  EXPECT_EQ(list_.GetLBText(0), "Auto");
  EXPECT_EQ(resolution.GetValue(), "");
  resolution.SelectValue("1366x768");
  EXPECT_EQ(resolution.GetValue(), "1366x768");
  // The separator must be a small x; with a capital one the size matches no row and the selection
  // is cleared.
  resolution.SelectValue("1366X768");
  EXPECT_EQ(list_.GetCurSel(), -1);
  resolution.SelectValue("auto");
  EXPECT_TRUE(resolution.IsAuto());

  CDynamicDisplay display;
  display.definitions.resize(3);
  display.definitions[0].resolution = "1920x1080";
  display.definitions[1].resolution = "auto";
  display.definitions[2].resolution = "1280x1024";
  display.definitions[2].frequences.resize(1);
  display.definitions[2].frequences[0].rate = "60";
  // Marks the third definition as the one in use through its rate. With the flag passed as true,
  // "Auto" is selected in spite of this; with false, the definition holding the current rate is
  // selected, here 1280x1024. Once no rate is current, nothing is selected.
  display.definitions[2].frequences[0].current = true;
  resolution.FillFromDisplay(display, true);
  EXPECT_EQ(list_.GetSelectedText(), "Auto");
  resolution.FillFromDisplay(display, false);
  EXPECT_EQ(resolution.GetValue(), "1280x1024");
  display.definitions[2].frequences[0].current = false;
  resolution.FillFromDisplay(display, false);
  EXPECT_EQ(list_.GetCurSel(), -1);
}

// The second argument of Fill decides both which rows exist and how a size is written. Kinds 1 and
// 9 use option texts such as "-g800x600", while kind 2 uses the bare "800x600". Kind 1 has no
// "Screen percent" row, kind 2 no "Work area" row, and kind 4 has eight rows instead of seven.
TEST_F(ValueCombos, WindowSizeFollowsTheApplicationKind) {
  CComboBoxResolutionRules size(list_);
  size.Fill("", 2);
  EXPECT_EQ(list_.GetEntryCount(), 7);
  EXPECT_EQ(list_.FindStringExact("Work area"), -1);
  size.Fill("", 1);
  EXPECT_EQ(list_.GetEntryCount(), 7);
  EXPECT_EQ(list_.FindStringExact("Screen percent"), -1);
  size.Fill("-f", 4);
  EXPECT_EQ(list_.GetEntryCount(), 8);
  EXPECT_TRUE(size.IsCustomizedSelected());
  // For kind 4 the customised row gives the marker kComboNoValue, whereas for kind 2 the same row
  // gives "CUSTOM_RESOLUTION" below. Code that stores the result has to tell the two apart.
  EXPECT_EQ(size.GetValue(), kComboNoValue);

  size.Fill("SCREEN_PERCENT", 2);
  EXPECT_TRUE(size.IsScreenPercentSelected());
  size.Fill("-g800x600", 1);
  EXPECT_EQ(list_.GetSelectedText(), "800 x 600");
  EXPECT_EQ(size.GetValue(), "-g800x600");
  // A stored size that no row has shows as customised; the editor keeps the
  // stored text itself.
  size.Fill("1600x1200", 2);
  EXPECT_TRUE(size.IsCustomizedSelected());
  EXPECT_EQ(size.GetValue(), "CUSTOM_RESOLUTION");

  // Every value of each kind round-trips, in both languages.
  for (WORD language : {kLanguageEnglish, kLanguageFrench}) {
    SetInterfaceLanguage(language);
    for (int kind : {1, 2, 9}) {
      const std::vector<std::string> values =
          kind == 2 ? std::vector<std::string>{"FULL_SCREEN", "SCREEN_PERCENT", "CUSTOM_RESOLUTION", "640x480",
                                               "800x600",     "1024x768",       "1280x1024"}
                    : std::vector<std::string>{"-f",        "-workarea",  "CUSTOM_RESOLUTION", "-g640x480",
                                               "-g800x600", "-g1024x768", "-g1280x1024"};
      for (const std::string& value : values) {
        size.Fill(value, kind);
        EXPECT_EQ(size.GetValue(), value) << kind;
      }
    }
    size.Fill("-f", 1);
    EXPECT_EQ(list_.GetSelectedText(), L(language, 344));
    EXPECT_TRUE(size.IsFullScreenSelected());
    size.Fill("-workarea", 9);
    EXPECT_TRUE(size.IsWorkAreaSelected());
  }
}

// Fill takes the stored depth, the kind and the listing key. With key 0 there are only two rows,
// so a stored 24 ends up on "256 colors". The value read back depends on the kind as well: the
// same call gives "8" for kind 1 and "2" for kind 2.
TEST_F(ValueCombos, ColourDepthByKindAndListingKey) {
  CComboBoxColourDepthRules depth(list_);
  depth.Fill("24", 1, 0);
  EXPECT_EQ(list_.GetEntryCount(), 2);
  EXPECT_EQ(list_.GetSelectedText(), "256 colors");
  EXPECT_EQ(depth.GetValue(), "8");
  depth.Fill("24", 2, 0);
  EXPECT_EQ(depth.GetValue(), "2");
  depth.Fill("16", 4, 1);
  EXPECT_EQ(depth.GetValue(), "16");
  EXPECT_FALSE(depth.IsBaseRowSelected());
  depth.Fill("8", 3, 1);
  EXPECT_EQ(list_.GetCurSel(), 1);
  // A row is selected here, yet it has no value of its own; IsBaseRowSelected tells this case from
  // an ordinary depth such as the 16 above.
  EXPECT_EQ(depth.GetValue(), kComboNoValue);
  EXPECT_TRUE(depth.IsBaseRowSelected());
  for (WORD language : {kLanguageEnglish, kLanguageFrench}) {
    SetInterfaceLanguage(language);
    for (const char* bits : {"4", "8", "16", "24", "32"}) {
      depth.Fill(bits, 9, 1);
      EXPECT_EQ(depth.GetValue(), bits);
    }
    // Kind 2 has its own code set, 1 to 16, while kind 9 above uses 4 to 32. The text "4" occurs
    // in both, so a stored depth can only be read together with its kind.
    for (const char* code : {"1", "2", "4", "8", "16"}) {
      depth.Fill(code, 2, 1);
      EXPECT_EQ(depth.GetValue(), code);
    }
  }
}

TEST_F(ValueCombos, DisplayScreenEncryptionSessionMode) {
  for (WORD language : {kLanguageEnglish, kLanguageFrench}) {
    SetInterfaceLanguage(language);
    for (const char* value : {"", "0", "1", "multi"}) {
      CComboListMemory list;
      CComboBoxDisplayScreenRules screen(list);
      screen.Fill(value);
      EXPECT_EQ(screen.GetValue(), value);
    }
    CComboListMemory list;
    CComboBoxDisplayScreenRules screen(list);
    // A value without a row falls back to the first row; the list is not left without a selection.
    screen.Fill("7");
    EXPECT_EQ(list.GetCurSel(), 0);
    EXPECT_EQ(list.GetLBText(2), L(language, 808));
  }
  CComboBoxICAEncryptionRules encryption(list_);
  // GetValue also writes two names through its reference arguments. The old texts stand in them
  // beforehand so that the test can see whether a call wrote to them.
  std::string d16 = "old16";
  std::string d32 = "old32";
  encryption.Fill("encrc5-40");
  EXPECT_EQ(list_.GetSelectedText(), "RC5 (40-bit)");
  EXPECT_EQ(encryption.GetValue(d16, d32), "EncRC5-40");
  EXPECT_EQ(d16, "pdc40w.dll");
  EXPECT_EQ(d32, "pdc40n.dll");
  encryption.Fill("EncRC5-99");
  // With nothing selected, GetValue returns an empty string and must leave the caller's name as it
  // was.
  d16 = "old16";
  EXPECT_EQ(list_.GetCurSel(), -1);
  EXPECT_EQ(encryption.GetValue(d16, d32), "");
  EXPECT_EQ(d16, "old16");
  encryption.Fill("");
  EXPECT_EQ(list_.GetSelectedText(), "Basic");

  CComboListMemory modeList;
  CComboBoxIcaSessionOpenModeRules mode(modeList);
  mode.Fill();
  EXPECT_EQ(mode.GetValue(), "sson");
  mode.SelectValue("prompt");
  EXPECT_EQ(mode.GetValue(), "prompt");
  mode.SelectValue("other");
  EXPECT_EQ(mode.GetValue(), "sson");
}

TEST_F(ValueCombos, SslVerificationAndDriveAccess) {
  CComboBoxSSLVerificationModeRules ssl(list_);
  ssl.Fill();
  EXPECT_EQ(ssl.GetValue(), "1");
  ssl.SelectValue("3");
  EXPECT_EQ(ssl.GetValue(), "3");
  // Both an unknown number and an empty text fall back to "Never connect", stored as "1". The 3
  // selected just before makes the first fallback visible.
  for (const char* text : {"7", ""}) {
    ssl.SelectValue(text);
    EXPECT_EQ(list_.GetSelectedText(), "Never connect");
    EXPECT_EQ(ssl.GetValue(), "1");
  }
  EXPECT_EQ(CComboBoxSSLVerificationModeRules::ModeToText(4), "1");

  CComboListMemory accessList;
  CComboBoxDriveAccessRules access(accessList);
  EXPECT_EQ(access.m_access, 0);
  // The access is set before Fill, which selects the matching row from this member.
  access.m_access = 2;
  access.Fill();
  EXPECT_EQ(accessList.GetSelectedText(), "On demand");
  EXPECT_EQ(access.GetValue(), 2);
  EXPECT_EQ(CComboBoxDriveAccessRules::AccessToLabel(5), "[Unknown access]");
  // Labels are compared with the texts of the current interface language, so it has to be French
  // before the French labels are looked up. An unknown label gives 1.
  SetInterfaceLanguage(kLanguageFrench);
  EXPECT_EQ(CComboBoxDriveAccessRules::AccessFromLabel("aucun"), 1);
  EXPECT_EQ(CComboBoxDriveAccessRules::AccessFromLabel(L(kLanguageFrench, 302)), 2);
  EXPECT_EQ(CComboBoxDriveAccessRules::AccessFromLabel("?"), 1);
}

TEST_F(ValueCombos, PrinterTypes) {
  for (WORD language : {kLanguageEnglish, kLanguageFrench}) {
    SetInterfaceLanguage(language);
    for (int type : {1, 2, 3, 4, 8, 9, 10, 5, 6, 7}) {
      CComboListMemory list;
      CComboBoxPrinterTypeRules printer(list);
      printer.Fill(type);
      EXPECT_EQ(list.GetEntryCount(), 10);
      EXPECT_EQ(printer.GetValue(), type);
      // Types 4, 8, 9 and 10 form the ICA group; the other six must not be reported as such.
      EXPECT_EQ(printer.IsICAType(), type == 4 || type == 8 || type == 9 || type == 10);
      // The label must be unique within each language, or converting it back would give another
      // type.
      EXPECT_EQ(CComboBoxPrinterTypeRules::LabelToType(CComboBoxPrinterTypeRules::TypeToLabel(type)), type);
    }
  }
  SetInterfaceLanguage(kLanguageEnglish);
  CComboBoxPrinterTypeRules printer(list_);
  // Type 0 belongs to no row and shows as "Local". DeduceType returns the same 0 for destinations
  // it cannot place.
  printer.Fill(0);
  EXPECT_EQ(list_.GetSelectedText(), "Local");
  EXPECT_EQ(CComboBoxPrinterTypeRules::TypeToLabel(11), "[Unknown]");
}

// The same destination gives different types depending on the other fields. "printhost:9100" gives
// 3 with an empty lp, 4 with lp set and 10 when noPort is also true; with "localhost" the first
// two become 2 and 8. Samba gives 9 only when both lp and a driver are present, otherwise 5. A
// host without a port gives 0.
TEST_F(ValueCombos, DeduceTypeFromTheDestinationFields) {
  struct Case {
    bool noPort;
    const char* destination;
    const char* lp;
    const char* device;
    const char* model;
    int naming;
    const char* driver;
    int type;
  };
  // The initialisers are positional, so a field added to or moved in Case changes the meaning of
  // every row. "/dev/usb/lp2" appears twice because only naming differs: 1 gives type 1, 0 gives
  // 0.
  const Case cases[] = {
      {false, "SAMBA", "lp", "", "", 0, "", 5},          {false, "samba", "lp", "", "", 0, "HP", 9},
      {false, "samba", "", "", "", 0, "HP", 5},          {false, "as400host:9100", "lp", "DEV", "IBM-4019", 0, "", 6},
      {false, "LocalHost:9100", "lp", "", "", 0, "", 8}, {false, "printhost:9100", "lp", "", "", 0, "", 4},
      {true, "printhost:9100", "lp", "", "", 0, "", 10}, {false, "/dev/usb/lp2", "", "", "", 1, "", 1},
      {false, "/dev/usb/lp2", "", "", "", 0, "", 0},     {false, "/DEV/LP1", "", "", "", 0, "", 1},
      {false, "localhost:9101", "", "", "", 0, "", 2},   {false, "printhost:9100", "", "", "", 0, "", 3},
      {false, "printhost", "", "", "", 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    EXPECT_EQ(
        CComboBoxPrinterTypeRules::DeduceType(c.noPort, c.destination, c.lp, c.device, c.model, c.naming, c.driver),
        c.type);
  }
}

TEST_F(ValueCombos, LocalDevicesFilterListenPortsRedirected) {
  CComboBoxDestLocalRules dest(list_);
  // The last argument chooses the device naming. Under 0 the USB path has no row and the first
  // one, "/dev/lp0", is selected; under 1 the same path has its own row, "USB1".
  dest.Fill("/dev/usb/lp1", 0);
  EXPECT_EQ(list_.GetSelectedText(), "Local 1");
  EXPECT_EQ(dest.GetValue(), "/dev/lp0");
  CComboListMemory named;
  CComboBoxDestLocalRules dest1(named);
  dest1.Fill("/dev/usb/lp1", 1);
  EXPECT_EQ(named.GetSelectedText(), "USB1");
  EXPECT_EQ(dest1.GetValue(), "/dev/usb/lp1");
  for (WORD language : {kLanguageEnglish, kLanguageFrench}) {
    SetInterfaceLanguage(language);
    for (const char* device : {"/dev/lp0", "/dev/lp1", "/dev/lp2", "/dev/lp3", "/dev/lp4"}) {
      CComboListMemory list;
      CComboBoxDestLocalRules d(list);
      d.Fill(device, 0);
      EXPECT_EQ(d.GetValue(), device);
    }
  }
  SetInterfaceLanguage(kLanguageEnglish);

  // Spelling out std::pair in the first element gives the list its element type; with bare braces
  // throughout, it could not be deduced. An unknown command such as "/bin/zcat" selects "None",
  // just as an empty one does.
  for (auto [command, text] : {std::pair{"", "None"}, {"/bin/gunzip -c", "Uncompress"}, {"/bin/zcat", "None"}}) {
    CComboListMemory list;
    CComboBoxFilterRules filter(list);
    filter.Fill(command);
    EXPECT_EQ(list.GetSelectedText(), text);
  }

  CComboListMemory ports;
  CComboBoxListenPortRules port(ports);
  // The first argument names ports to leave out, but the port being edited must stay selectable
  // even if it is among them: 9100 disappears while 9101 is kept and selected.
  port.Fill({"9100", "9101"}, "9101");
  EXPECT_EQ(ports.GetEntryCount(), 3 + 99);
  EXPECT_EQ(ports.FindStringExact("9100"), -1);
  EXPECT_EQ(port.GetSelectedText(), "9101");
  CComboListMemory ports2;
  CComboBoxListenPortRules port2(ports2);
  port2.Fill({}, "");
  EXPECT_EQ(port2.GetSelectedText(), "4558");

  CComboListMemory targets;
  CComboBoxRedirectedRules redirected(targets);
  EXPECT_EQ(CComboBoxRedirectedRules::FormatEntry("9100", "Local"), "9100 - Local");
  // The last argument is left out of the targets, so only the 9101 entry remains. The value is the
  // part before " - ", not the whole row text.
  redirected.Fill({"9100 - Local", "9101 - Network"}, "9101", "9100");
  EXPECT_EQ(targets.Texts(), (std::vector<std::string>{"9101 - Network"}));
  EXPECT_EQ(redirected.GetValue(), "9101");
  // The first entry holding the key is the one selected.
  CComboListMemory targets2;
  CComboBoxRedirectedRules redirected2(targets2);
  // The key is looked for in the entry's whole text, not only in its port: "Network" fits the
  // entries 9101 and 9102, and the earlier one is taken.
  redirected2.Fill({"9100 - Local", "9101 - Network", "9102 - Network"}, "Network", "9100");
  EXPECT_EQ(redirected2.GetValue(), "9101");
}

TEST_F(ValueCombos, LanguageChoiceInASortedList) {
  CComboListMemory sorted(true);
  CComboBoxLanguageRules language(sorted);
  // The interface language is still English here, yet the row for the default language reads in
  // French: its text follows the language passed to Fill.
  language.Fill(kLanguageFrench, kLanguageFrench);
  EXPECT_EQ(sorted.Texts(), (std::vector<std::string>{"English", "Français", L(kLanguageFrench, 6)}));
  EXPECT_EQ(sorted.GetSelectedText(), "Français");
  EXPECT_EQ(language.GetValue(), kLanguageFrench);
  // No row stands for 7, so nothing is selected, and the value then reads as kLanguageDefault
  // instead of an error.
  language.Fill(kLanguageFrench, 7);
  EXPECT_EQ(sorted.GetCurSel(), -1);
  EXPECT_EQ(language.GetValue(), kLanguageDefault);
  // Rows are looked up by text because their positions in a sorted list depend on the wording.
  sorted.SetCurSel(sorted.FindStringExact("English"));
  EXPECT_EQ(language.GetValue(), kLanguageEnglish);
  sorted.SetCurSel(sorted.FindStringExact(L(kLanguageFrench, 6)));
  EXPECT_EQ(language.GetValue(), kLanguageDefault);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
