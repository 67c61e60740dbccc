// The preferences' rules: hidden controls by mode, the integer exchange, the
// range checks of OK with their messages in both languages, the proxy
// entries list, and the registry values loaded and stored.
#include "console/ui/rules/preferencesdlgrules.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "commonlib/labeltext.h"
#include "console/settings/registrysettings.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/infoproxydlgrules.h"
#include "console/ui/rules/serverparamsdlgrules.h"
#include "crypto/storedvalue.h"
#include "console/settings/storedvaluekeysettings.h"
#include "crypto/storedvaluekeys.h"
#include "inchild.h"
#include "otheruser.h"
#include "registryfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

class PreferencesRules : public ::testing::Test {
 protected:
  // Once for the whole suite: the captions and messages compared in these tests come from the
  // label table.
  static void SetUpTestSuite() { InstallLabelTable(); }
};

bool Has(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

TEST_F(PreferencesRules, EachModeHidesItsControls) {
  // The argument picks the mode: false is standalone, true is client-server. The lists are checked
  // both for what they hold and for what they must leave visible. IDC_PREF_NOT_AVAILABLE, for
  // example, is shown in standalone mode and hidden in the other, while IDC_PREF_PROXY is hidden
  // in both.
  auto standalone = CPreferencesRules::HiddenControls(false);
  for (int id : {IDC_PREF_SERVER_LABEL, IDC_PREF_SERVER, IDC_PREF_VALIDATE, IDC_PREF_HIDE_LABEL, IDC_PREF_HIDE,
                 IDC_PREF_AUTOSAVE_LABEL, IDC_PREF_AUTOSAVE, IDC_PREF_AUTOSAVE_NOTE, IDC_PREF_PROXY,
                 IDC_PREF_SERVER_PROXY, IDC_PREF_SSL_UNSECURE})
    EXPECT_TRUE(Has(standalone, id)) << id;
  for (int id : {IDC_PREF_NOT_AVAILABLE, IDC_PREF_INTERVAL, IDC_PREF_INTERVAL_LABEL, IDC_PREF_WARNING})
    EXPECT_FALSE(Has(standalone, id)) << id;

  auto clientServer = CPreferencesRules::HiddenControls(true);
  for (int id :
       {IDC_PREF_AUTOSAVE_LABEL, IDC_PREF_AUTOSAVE, IDC_PREF_AUTOSAVE_NOTE, IDC_PREF_NOT_AVAILABLE, IDC_PREF_PROXY})
    EXPECT_TRUE(Has(clientServer, id)) << id;
  for (int id : {IDC_PREF_SERVER, IDC_PREF_VALIDATE, IDC_PREF_SERVER_PROXY, IDC_PREF_SSL_UNSECURE, IDC_PREF_INTERVAL,
                 IDC_PREF_HIDE})
    EXPECT_FALSE(Has(clientServer, id)) << id;
}

TEST_F(PreferencesRules, IntegerExchange) {
  // isSigned picks the range, -2147483648 to 2147483647 or 0 to 4294967295. One step beyond it
  // gives no value instead of wrapping around, as 4294967296 does. Blanks around the number are
  // passed over, but a blank or letter inside the text refuses it.
  struct Case {
    const char* text;
    bool isSigned;
    std::optional<long long> value;
  } cases[] = {
      {"0", true, 0},
      {"  42 ", true, 42},
      {"+7", true, 7},
      {"-5", true, -5},
      {"-5", false, std::nullopt},
      {"", true, std::nullopt},
      {" ", false, std::nullopt},
      {"12a", true, std::nullopt},
      {"1 2", true, std::nullopt},
      {"abc", false, std::nullopt},
      {"-", true, std::nullopt},
      {"2147483647", true, 2147483647LL},
      {"2147483648", true, std::nullopt},
      {"-2147483648", true, -2147483648LL},
      {"4294967295", false, 4294967295LL},
      {"4294967296", false, std::nullopt},
      {"99999999999999999999999", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "' " + (c.isSigned ? "signed" : "unsigned"));
    EXPECT_EQ(CPreferencesRules::ParseInteger(c.text, c.isSigned), c.value);
  }
}

TEST_F(PreferencesRules, FieldNameDropsOneFinalColonAndTheMnemonics) {
  // A colon is dropped only when it is the very last character: "(mins): " ends in a blank and
  // keeps its colon, and "a::" loses one of two. A doubled & is not kept as a literal one, so
  // "&&x&" becomes "x".
  EXPECT_EQ(CPreferencesRules::FieldName("&Hide terminals older than (days):"), "Hide terminals older than (days)");
  EXPECT_EQ(CPreferencesRules::FieldName("Automatically save configuration (mins): "),
            "Automatically save configuration (mins): ");
  EXPECT_EQ(CPreferencesRules::FieldName("a::"), "a:");
  EXPECT_EQ(CPreferencesRules::FieldName("&&x&"), "x");
  EXPECT_EQ(CPreferencesRules::FieldName(""), "");
}

TEST_F(PreferencesRules, RangeChecksInOrderWithTheirMessage) {
  // The checks run in the order auto-save, hide, interval and stop at the first failure: {10001,
  // 1000, 0} has three values out of range and reports 10001 alone. The limits themselves are
  // accepted, as 10000, 999 and 36000 show.
  struct Case {
    int autoSave;
    UINT hide;
    UINT interval;
    const char* english;  // nullptr: accepted
  } cases[] = {
      {0, 0, 60, nullptr},
      {10000, 999, 36000, nullptr},
      {0, 0, 59,
       "The value for 'Server request interval (secs)' has to be in between '60' and '36000' / filled: '59'.\nPlease "
       "fix"},
      {0, 0, 36001,
       "The value for 'Server request interval (secs)' has to be in between '60' and '36000' / filled: "
       "'36001'.\nPlease fix"},
      {0, 1000, 36001,
       "The value for 'Hide terminals older than (days)' has to be in between '0' and '999' / filled: '1000'.\nPlease "
       "fix"},
      {10001, 1000, 0,
       "The value for 'Automatically save configuration (mins): ' has to be in between '0' and '10000' / filled: "
       "'10001'.\nPlease fix"},
      {-1, 0, 300,
       "The value for 'Automatically save configuration (mins): ' has to be in between '0' and '10000' / filled: "
       "'-1'.\nPlease fix"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.autoSave) + "/" + std::to_string(c.hide) + "/" + std::to_string(c.interval));
    CPreferencesValues v;
    v.m_nAutoSaveMinutes = c.autoSave;
    v.m_nHideTermsOlderThan = c.hide;
    v.m_nQueryServerInterval = c.interval;
    auto message = CPreferencesRules::CheckRanges(v, kLanguageEnglish);
    if (c.english == nullptr) {
      EXPECT_FALSE(message.has_value());
      continue;
    }
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->text, c.english);
    EXPECT_EQ(message->caption, "Warning");
    EXPECT_EQ(message->icon, CDialogMessage::Warning);
  }
}

TEST_F(PreferencesRules, RangeMessageInFrench) {
  CPreferencesValues v;
  v.m_nQueryServerInterval = 60;
  v.m_nHideTermsOlderThan = 1000;
  auto message = CPreferencesRules::CheckRanges(v, kLanguageFrench);
  ASSERT_TRUE(message.has_value());
  // The blank before the closing quote belongs to the French label: dropping its final colon
  // leaves the blank that stood before it.
  EXPECT_EQ(message->text,
            "La valeur pour 'Masquer les terminaux plus anciens que (jours) ' doit être comprise entre '0' et '999' / "
            "saisie: '1000'.\nMerci de corriger");
  EXPECT_EQ(message->caption, "Attention");
  EXPECT_EQ(CPreferencesRules::LanguageChangedMessage(kLanguageEnglish).text,
            "Language has been changed, thank to restart Harbix for the change to take effect.");
}

TEST_F(PreferencesRules, CaptionRowsAllHaveLabels) {
  for (const auto& rows :
       {CPreferencesRules::CaptionRows(), CProxyParametersRules::CaptionRows(), CServerParamsRules::CaptionRows()}) {
    // Rows of three dialogs are checked together, so a failure prints the control and label ids to
    // tell which row it is.
    for (const auto& row : rows) EXPECT_TRUE(LabelIdDefined(row.labelId)) << row.controlId << " " << row.labelId;
  }
}

TEST(InfoProxyRules, ListTextAndEntries) {
  // An empty host leaves its entry out even though a port is given, so the "5900" appears nowhere.
  // An entry is the caption, a "!" and then host:port.
  auto entries = CInfoProxyRules::Entries("ssh.proxy", "22", "", "5900", "gw", "8443");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], "Proxy SSH!ssh.proxy:22");
  EXPECT_EQ(entries[1], "Harbix Gateway!gw:8443");
  EXPECT_EQ(CInfoProxyRules::ListText(entries), "Proxy SSH : ssh.proxy:22\r\nHarbix Gateway : gw:8443\r\n");
  // The split is at the first "!": in "a!b!c" the second one stays in the value. A text without
  // one is taken as a caption with an empty value.
  EXPECT_EQ(CInfoProxyRules::ListText({"no bang", "a!b!c", "!x"}), "no bang : \r\na : b!c\r\n : x\r\n");
  EXPECT_EQ(CInfoProxyRules::ListText({}), "");
  EXPECT_TRUE(CInfoProxyRules::Entries("", "1", "", "2", "", "3").empty());
}

class PreferenceSettings : public RegistryFolderTest {
 protected:
  PreferenceSettings() : RegistryFolderTest("harbix-pref-settings") {}
};

TEST_F(PreferenceSettings, LoadsStoredValuesAndMachineFallback) {
  ASSERT_TRUE(CRegistrySettings::SetUserTerminalsPing(1));
  ASSERT_TRUE(CRegistrySettings::SetUserServerHostName("fleet.local:8443"));
  // Written to the machine's store and not to the user's, so the value read below can only come
  // from the fallback.
  ASSERT_TRUE(CRegistrySettings::SetMachineSubGroupTotalization(1));
  ASSERT_TRUE(CRegistrySettings::SetUserQueryServerInterval(120));
  ASSERT_TRUE(CRegistrySettings::SetUserProxyHostName("p"));
  CPreferencesValues v;
  LoadPreferenceSettings(v);
  EXPECT_EQ(v.m_bTerminalsPing, 1);
  EXPECT_EQ(v.m_bAutoExpand, 1);  // the default
  EXPECT_EQ(v.m_strServerHost, "fleet.local:8443");
  EXPECT_EQ(v.m_bSubGroupTotalization, 1);
  EXPECT_EQ(v.m_nQueryServerInterval, 120u);
  EXPECT_EQ(v.m_nHideTermsOlderThan, 0u);
  EXPECT_EQ(v.m_strProxyHostName, "p");
}

TEST_F(PreferenceSettings, StoreFollowsTheMode) {
  CPreferencesValues before;
  // Loaded first, so that after differs from before in just the fields set below and the store has
  // something to compare with.
  LoadPreferenceSettings(before);
  CPreferencesValues after = before;
  after.m_strServerHost = "new.server";
  after.m_strWarningMessage = "Careful";
  after.m_bSubGroupTotalization = 1;
  after.m_nHideTermsOlderThan = 30;
  after.m_bSSLEnableUnsecure = 1;
  after.m_strProxyPassword = "secret";

  // Standalone: the warning text, not the server name.
  auto r = StorePreferenceSettings(before, after, false);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.subGroupTotalizationChanged);
  EXPECT_FALSE(r.serverHostChanged);
  // The name did change in after, but this mode does not write it, so the getter still gives its
  // default.
  EXPECT_EQ(CRegistrySettings::GetUserServerHostName(), "Localhost");
  EXPECT_EQ(CRegistrySettings::GetUserRemoteControlWarningMessage(), "Careful");
  EXPECT_EQ(CRegistrySettings::GetUserSubGroupTotalization(), 1);
  EXPECT_EQ(CRegistrySettings::GetUserHideTermsOlderThan(), 30u);
  EXPECT_EQ(CRegistrySettings::GetUserSSLEnableUnsecure(), 1);
  // The password is stored encoded, so it has to be decoded before it is compared.
  EXPECT_EQ(DecodeCryptedString(CRegistrySettings::GetUserProxyPassword()), "secret");

  // Client-server: the server name, not the warning text; a name left as
  // shown is not written (it may be the machine's or the default).
  CPreferencesValues later = after;
  later.m_strWarningMessage = "Other";
  auto r2 = StorePreferenceSettings(after, later, true);
  EXPECT_FALSE(r2.serverHostChanged);
  EXPECT_FALSE(r2.subGroupTotalizationChanged);
  std::string stored;
  // The query returns false when the user's own store holds no value, where the getter would
  // answer with a default. It therefore proves that neither this call nor the standalone one
  // before it wrote the name.
  EXPECT_FALSE(CRegistrySettings::QueryUserServerHostName(stored)) << stored;
  EXPECT_EQ(CRegistrySettings::GetUserRemoteControlWarningMessage(), "Careful");
  later.m_strServerHost = "third";
  EXPECT_TRUE(StorePreferenceSettings(after, later, true).serverHostChanged);
  EXPECT_EQ(CRegistrySettings::GetUserServerHostName(), "third");
}

// A machine that names the server for every user, a user whose store names
// none: the preferences show the machine's server, and OK without a change
// writes neither it nor the certificate check into the user's store.
TEST_F(PreferenceSettings, MachineServerIsShownAndNotCopiedToTheUser) {
  ASSERT_TRUE(CRegistrySettings::SetMachineServerHostName("fleet.machine:8443"));
  ASSERT_TRUE(CRegistrySettings::SetMachineSSLEnableUnsecure(1));
  CPreferencesValues before;
  LoadPreferenceSettings(before);
  EXPECT_EQ(before.m_strServerHost, "fleet.machine:8443");
  EXPECT_EQ(before.m_bSSLEnableUnsecure, 1);
  // Passing the same values twice stands for an OK with nothing changed.
  const CPreferencesStoreResult r = StorePreferenceSettings(before, before, true);
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.serverHostChanged);
  std::string server;
  int insecure = 0;
  EXPECT_FALSE(CRegistrySettings::QueryUserServerHostName(server)) << server;
  // A copy in the user's store would take the place of the machine's value, and a later change
  // made for the whole machine would no longer reach this user.
  EXPECT_FALSE(CRegistrySettings::QueryUserSSLEnableUnsecure(insecure));
}

TEST_F(PreferenceSettings, UnchangedWarningTextIsNotWritten) {
  CPreferencesValues before;
  before.m_strWarningMessage = "";
  CPreferencesValues after = before;
  // Standalone is the mode that writes the warning text, so a value missing afterwards is due to
  // the comparison with before and not to the mode.
  StorePreferenceSettings(before, after, false);
  std::string value;
  EXPECT_FALSE(CRegistrySettings::QueryUserRemoteControlWarningMessage(value));
}

TEST_F(PreferenceSettings, ServerParamsRoundTrip) {
  CServerParamsValues v;
  v.m_strServerHost = "https://fleet:9443";
  v.m_bSSLEnableUnsecure = 1;
  v.m_nProxyType = 5;
  v.m_strProxyHostName = "socks";
  v.m_strProxyPort = "1080";
  v.m_strProxyUserName = "bob";
  CServerParamsValues shown;
  // Read before storing, because StoreServerParamsSettings compares the values shown with the new
  // ones, as StorePreferenceSettings does.
  LoadServerParamsSettings(shown);
  ASSERT_TRUE(StoreServerParamsSettings(shown, v));
  CServerParamsValues loaded;
  LoadServerParamsSettings(loaded);
  EXPECT_EQ(loaded.m_strServerHost, v.m_strServerHost);
  EXPECT_EQ(loaded.m_bSSLEnableUnsecure, 1);
  EXPECT_EQ(loaded.ProxyBlock(), v.ProxyBlock());
  // The account name is stored encoded, although the dialog's field holds it as plain text.
  EXPECT_TRUE(IsCryptedValue(CRegistrySettings::GetUserProxyUserName()));
}

// Another user (65534), whose own store holds the proxy account encoded
// with the machine's key, beside a machine store that user may not read:
// the key cannot be read, both proxy values are listed as not read, and an
// unchanged OK writes nothing, so the account is there again once the
// machine store can be read.
TEST_F(PreferenceSettings, ARefusedMachineStoreLeavesTheProxyAccountAsStored) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to read the settings as another user (CI runs as root)";
  std::string why;
  const std::string folder = MakeOtherUserFolder("harbix-prefs-other", &why);
  ASSERT_FALSE(folder.empty());
  if (!why.empty()) {
    // Removed here because GTEST_SKIP leaves the test at once and never reaches the clean-up at
    // its end.
    std::filesystem::remove_all(folder);
    GTEST_SKIP() << why;
  }
  InstallLabelTable();
  SetInterfaceLanguage(kLanguageEnglish);
  // Set before the first settings call of this test, so that both stores are written into this
  // folder.
  Env().SetEnv("HARBIX_REGISTRY_DIR", folder);
  UseStoredValueKeySettings();
  // The key has to be stored before EncodeCryptedString is called below: the account is then
  // encoded with it, and a reader who cannot get at the key cannot decode the account.
  ASSERT_TRUE(CRegistrySettings::SetMachineCryptedValueDefaultKey(std::string(64, '5')));
  // A machine value that the user's store lacks; step 14 in the child checks that an unchanged OK
  // does not copy it there.
  ASSERT_TRUE(CRegistrySettings::SetMachineQueryServerInterval(120));
  ASSERT_TRUE(CRegistrySettings::SetUserProxyType(1));
  ASSERT_TRUE(CRegistrySettings::SetUserProxyHostName("127.0.0.1"));
  ASSERT_TRUE(CRegistrySettings::SetUserProxyUserName(EncodeCryptedString("puser")));
  ASSERT_TRUE(CRegistrySettings::SetUserProxyPassword(EncodeCryptedString("Px-secret1")));
  // The encoded texts as they stand now, against which the child compares the store after its OK.
  const std::string storedUser = CRegistrySettings::GetUserProxyUserName();
  const std::string storedPassword = CRegistrySettings::GetUserProxyPassword();
  // The user's store is that user's; the machine's stays root's, 0600.
  ASSERT_EQ(chown(folder.c_str(), kOtherUserId, kOtherGroupId), 0);
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("HKEY_CURRENT_USER", 0) == 0)
      ASSERT_EQ(chown(entry.path().c_str(), kOtherUserId, kOtherGroupId), 0);
    else
      chmod(entry.path().c_str(), 0600);
  }
  // Run in a child process because giving up root would otherwise hold for the tests that follow.
  // A failed EXPECT in the child would not reach the parent, so the function returns the number of
  // the step that failed, or 0, and the check after it spells the numbers out.
  const int status = InChild([&] {
    if (!BecomeOtherUser()) return 10;
    CPreferencesValues before;
    LoadPreferenceSettings(before);
    // The two entries are the proxy user name and password. Their fields are left blank, so an OK
    // that wrote them would erase the account.
    if (before.m_unreadable.size() != 2 || before.m_strProxyUserName != "" || before.m_strProxyPassword != "")
      return 11;
    if (before.m_unreadable[0].why.find("CryptedValueDefaultKey cannot be read: Access is denied") == std::string::npos)
      return 12;
    if (!StorePreferenceSettings(before, before, false).ok) return 13;
    DWORD interval = 0;
    // A true result would mean that the 120 of the machine now stands in the user's own store.
    if (CRegistrySettings::QueryUserQueryServerInterval(interval)) return 14;
    if (CRegistrySettings::GetUserProxyUserName() != storedUser ||
        CRegistrySettings::GetUserProxyPassword() != storedPassword)
      return 15;
    return 0;
  });
  EXPECT_EQ(status, 0) << "10 setresuid, 11 the account not listed as not read, 12 the reason does not name the "
                          "key, 13 a write failed, 14 the machine's interval pinned, 15 the account written";
  // The parent is still root and can read the machine's store. The provider is taken out and put
  // in again, so decoding starts with a fresh one.
  SetStoredValueKeyProvider(nullptr);
  UseStoredValueKeySettings();
  EXPECT_EQ(DecodeCryptedString(CRegistrySettings::GetUserProxyUserName()), "puser");
  EXPECT_EQ(DecodeCryptedString(CRegistrySettings::GetUserProxyPassword()), "Px-secret1");
  // Taken out before the folder goes, so that later tests do not ask a provider whose settings no
  // longer exist.
  SetStoredValueKeyProvider(nullptr);
  std::filesystem::remove_all(folder);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
