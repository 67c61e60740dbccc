// What the OK of each dialog that stores settings writes, read from the
// store files themselves (the user's and the machine's, every value and
// every secret) before and after the OK: the preferences of both modes
// (opened from the main window's command), the login's parameters, and the
// proxy parameters each of them opens. An unchanged OK writes nothing, not
// even a value equal to the machine's; a proxy account that cannot be
// decoded (the key CryptedValueDefaultKey cannot be read from the machine's
// store) is named in the proxy dialog, shown empty and never written back;
// a changed value is written, and only it.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <wx/stattext.h>

#include <map>
#include <set>
#include <string>

#include "console/app/appglobals.h"
#include "console/settings/registrysettings.h"
#include "console/settings/storedvaluekeysettings.h"
#include "console/ui/preferencesdlg.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/serverparamsdlg.h"
#include "console/ui/userpassworddlg.h"
#include "crypto/storedvalue.h"
#include "crypto/storedvaluekeys.h"
#include "tests/console/app/window/mainwindowtestbase.h"
#include "tests/console/ui/gui/dialogdriver.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using dialog_test::Focus;
using dialog_test::Press;
using dialog_test::Tick;
using dialog_test::Type;
using dialog_test::WhenModal;
using gui_test::Pump;

// Every row of a store file as "<table>:<key id>/<name>" -> "<type>:<data>".
void DumpStoreFile(const std::string& file, const char* tag, std::map<std::string, std::string>& out) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return;
  }
  sqlite3_busy_timeout(db, 5000);
  const bool secrets = std::string(file).find(".secrets.") != std::string::npos;
  const char* sql = secrets ? "SELECT 'secret', id, '', hex(data) FROM secrets"
                            : "SELECT 'value', key, name, type || ':' || hex(data) FROM vals";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      const std::string name = std::string(tag) + ":" + reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) +
                               ":" + std::to_string(sqlite3_column_int64(st, 1)) + "/" +
                               reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
      out[name] = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// The value names whose rows differ (added, removed or changed).
std::set<std::string> Changed(const std::map<std::string, std::string>& before,
                              const std::map<std::string, std::string>& after) {
  std::set<std::string> names;
  auto nameOf = [](const std::string& row) { return row.substr(row.rfind('/') + 1); };
  for (const auto& [row, value] : before) {
    auto it = after.find(row);
    if (it == after.end() || it->second != value) names.insert(nameOf(row).empty() ? row : nameOf(row));
  }
  for (const auto& [row, value] : after)
    if (before.find(row) == before.end()) names.insert(nameOf(row).empty() ? row : nameOf(row));
  return names;
}

enum class Case { Unreadable, Unchanged, Changed, UnreadableTyped };

const char* CaseName(Case c) {
  switch (c) {
    case Case::Unreadable: return "a value unreadable";
    case Case::Unchanged: return "unchanged";
    case Case::Changed: return "changed";
    case Case::UnreadableTyped: return "a value unreadable, a new one typed";
  }
  return "";
}

enum class Dialog { PreferencesStandalone, PreferencesClientServer, LoginParameters };

const char* DialogName(Dialog d) {
  switch (d) {
    case Dialog::PreferencesStandalone: return "Preferences (standalone)";
    case Dialog::PreferencesClientServer: return "Preferences (client-server)";
    case Dialog::LoginParameters: return "the login's Parameters";
  }
  return "";
}

// What the proxy dialog showed.
struct ProxySeen {
  bool opened = false;
  bool noteShown = false;
  std::string note;
  std::string user;
  std::string shot;
};

class MainWindowSettingsWriteGui : public MainWindowTestBase {
 protected:
  MainWindowSettingsWriteGui() : MainWindowTestBase("harbix-settingswrite") {}

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    MainWindowTestBase::SetUp();
    ResetConsoleState();
    UseStoredValueKeySettings();
  }
  void TearDown() override {
    MainWindowTestBase::TearDown();
    SetStoredValueKeyProvider(nullptr);
    g_bClientServerMode = 0;
  }

  std::map<std::string, std::string> Stores() {
    std::map<std::string, std::string> rows;
    DumpStoreFile(At("HKEY_CURRENT_USER.db"), "user", rows);
    DumpStoreFile(At("HKEY_LOCAL_MACHINE.db"), "machine", rows);
    DumpStoreFile(At("HKEY_LOCAL_MACHINE.secrets.db"), "machine", rows);
    return rows;
  }

  // The machine's values the dialogs show, the user's proxy with its
  // account (encoded with the key the machine gives now).
  static void FillStores() {
    ASSERT_TRUE(CRegistrySettings::SetMachineQueryServerInterval(120));
    ASSERT_TRUE(CRegistrySettings::SetMachineServerHostName("fleet.machine:8443"));
    ASSERT_TRUE(CRegistrySettings::SetMachineSubGroupTotalization(1));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyType(1));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyHostName("127.0.0.1"));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyPort("3128"));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyUserName(EncodeCryptedString("puser")));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyPassword(EncodeCryptedString("Px-secret1")));
  }
  // The machine's CryptedValueDefaultKey as the store cannot give it: a
  // value longer than a setting's read takes (the read fails, 234), so
  // that neither proxy value decodes, as when the machine store refuses the
  // key.
  static void MakeTheKeyUnreadable() {
    ASSERT_TRUE(CRegistrySettings::SetMachineCryptedValueDefaultKey(std::string(5000, '7')));
    std::string clear, why;
    ASSERT_FALSE(DecodeCryptedString(CRegistrySettings::GetUserProxyPassword(), clear, &why));
    ASSERT_NE(why.find("CryptedValueDefaultKey"), std::string::npos) << why;
  }

  // The proxy dialog as the user meets it: looked at, a new password typed
  // when asked, then OK.
  std::function<int(CProxyParametersDlg&)> ProxyRunner(bool typePassword, ProxySeen& seen, const std::string& shot) {
    return [typePassword, &seen, shot](CProxyParametersDlg& proxy) {
      WhenModal<CProxyParametersDlg>([typePassword, &seen, shot](CProxyParametersDlg& shown) {
        seen.opened = true;
        auto* note = dynamic_cast<wxStaticText*>(shown.FindWindow(IDC_PROXY_UNREADABLE));
        seen.noteShown = note != nullptr && note->IsShown();
        if (note != nullptr) seen.note = note->GetLabel().utf8_string();
        seen.user = dialog_test::ValueOf(&shown, IDC_PROXY_USER);
        seen.shot = gui_test::SaveScreenshot(&shown, shot);
        if (typePassword) {
          Focus(&shown, IDC_PROXY_PASSWORD);
          Type(&shown, IDC_PROXY_PASSWORD, "Px-new-2");
        }
        Press(&shown, IDOK);
      });
      return proxy.DoModal();
    };
  }

  // Runs the dialog through its OK: its proxy dialog opened on the way,
  // and for `changed` a value of its own changed and a new proxy password.
  // `before` and `after` are called just before the dialog opens and just
  // after its OK.
  void RunDialog(Dialog which, Case c, ProxySeen& seen, std::vector<std::string>& dialogMessages,
                 const std::function<void()>& before, const std::function<void()>& after) {
    const bool typed = c == Case::Changed || c == Case::UnreadableTyped;
    const bool ownChange = c == Case::Changed;
    const std::string shot = std::string("settingswrite_proxy_") + std::to_string(static_cast<int>(which)) + "_" +
                             std::to_string(static_cast<int>(c));
    if (which == Dialog::LoginParameters) {
      CUserPasswordDlg login(nullptr);
      dialog_test::CMessageLog log;
      log.Attach(login);
      login.m_runServerParams = [&](CServerParamsDlg& params) {
        params.m_runProxyDialog = ProxyRunner(typed, seen, shot);
        WhenModal<CServerParamsDlg>([&](CServerParamsDlg& shown) {
          Press(&shown, IDC_SERVERPARAMS_PROXY);
          if (ownChange) Tick(&shown, IDC_SERVERPARAMS_SSL_UNSECURE, true);
          Press(&shown, IDOK);
        });
        return params.DoModal();
      };
      before();
      login.OnParameters();
      after();
      for (const CDialogMessage& m : log.messages) dialogMessages.push_back(m.text);
      return;
    }
    CHarbixDlg::Options options;
    options.title = which == Dialog::PreferencesClientServer ? "HarbixClient" : "Harbix";
    options.noServerSessionWork = true;
    RecordMessageBoxes(options);
    options.dialog = [&, which](CHarbixDialog& dialog) {
      auto* prefs = dynamic_cast<CPreferencesDlg*>(&dialog);
      if (prefs == nullptr) return static_cast<int>(IDCANCEL);
      prefs->m_runProxyDialog = ProxyRunner(typed, seen, shot);
      WhenModal<CPreferencesDlg>([&, which](CPreferencesDlg& shown) {
        Press(&shown, which == Dialog::PreferencesClientServer ? IDC_PREF_SERVER_PROXY : IDC_PREF_PROXY);
        if (ownChange) Tick(&shown, IDC_PREF_PING, true);
        Press(&shown, IDOK);
      });
      return prefs->DoModal();
    };
    g_bClientServerMode = which == Dialog::PreferencesClientServer ? 1 : 0;
    ASSERT_NO_FATAL_FAILURE(OpenWindow(std::move(options)));
    before();
    window_->OnCommand(kCmdPreferences);
    Pump();
    after();
    dialogMessages = messages_;
    CloseWindow();
  }

  // The dialog run through an OK without a change (its proxy dialog opened
  // on the way): no store holds anything else afterwards.
  void ExpectAnUnchangedOkWritesNothing(Dialog which) {
    ended_ = false;
    messages_.clear();
    std::map<std::string, std::string> before, after;
    ProxySeen seen;
    std::vector<std::string> said;
    ASSERT_NO_FATAL_FAILURE(RunDialog(
        which, Case::Unchanged, seen, said, [&] { before = Stores(); }, [&] { after = Stores(); }));
    EXPECT_TRUE(seen.opened);
    EXPECT_EQ(Changed(before, after), std::set<std::string>{});
  }
};

TEST_F(MainWindowSettingsWriteGui, AnOkWritesOnlyWhatTheUserChanged) {
  const Dialog dialogs[] = {Dialog::PreferencesStandalone, Dialog::PreferencesClientServer, Dialog::LoginParameters};
  const Case cases[] = {Case::Unreadable, Case::Unchanged, Case::Changed, Case::UnreadableTyped};
  for (const Dialog d : dialogs) {
    for (const Case c : cases) {
      SCOPED_TRACE(std::string(DialogName(d)) + " x " + CaseName(c));
      // The same stores for each cell.
      CRegistrySettings::DeleteMachineCryptedValueDefaultKey();
      CRegistrySettings::DeleteUserTerminalsPing();
      CRegistrySettings::DeleteUserSSLEnableUnsecure();
      ASSERT_NO_FATAL_FAILURE(FillStores());
      const bool unreadable = c == Case::Unreadable || c == Case::UnreadableTyped;
      if (unreadable) {
        ASSERT_NO_FATAL_FAILURE(MakeTheKeyUnreadable());
      }
      ended_ = false;
      messages_.clear();
      std::map<std::string, std::string> before, after;
      ProxySeen seen;
      std::vector<std::string> said;
      ASSERT_NO_FATAL_FAILURE(RunDialog(
          d, c, seen, said, [&] { before = Stores(); }, [&] { after = Stores(); }));
      ASSERT_FALSE(before.empty());

      // The proxy dialog names what it could not read and shows it empty.
      EXPECT_TRUE(seen.opened);
      EXPECT_FALSE(seen.shot.empty());
      EXPECT_EQ(seen.noteShown, unreadable) << seen.note;
      if (unreadable) {
        EXPECT_NE(seen.note.find("Not read: ProxyUserName, ProxyPassword ("), std::string::npos) << seen.note;
        EXPECT_NE(seen.note.find("CryptedValueDefaultKey"), std::string::npos) << seen.note;
        EXPECT_EQ(seen.user, "");
      } else {
        EXPECT_EQ(seen.user, "puser");
      }

      std::set<std::string> expected;
      if (c == Case::Changed) {
        expected = {"ProxyPassword", d == Dialog::LoginParameters ? "SSLEnableUnsecure" : "TerminalsPing"};
      }
      EXPECT_EQ(Changed(before, after), expected);
      // A value that could not be encoded is not written, and it is said.
      if (c == Case::UnreadableTyped)
        EXPECT_FALSE(said.empty());
      else
        EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
      // Nothing of the machine's was pinned into the user's store.
      DWORD interval = 0;
      EXPECT_FALSE(CRegistrySettings::QueryUserQueryServerInterval(interval)) << interval;
      std::string server;
      EXPECT_FALSE(CRegistrySettings::QueryUserServerHostName(server)) << server;

      // With the key readable again, the account is the one stored before.
      ASSERT_TRUE(CRegistrySettings::DeleteMachineCryptedValueDefaultKey() || !unreadable);
      EXPECT_EQ(DecodeCryptedString(CRegistrySettings::GetUserProxyUserName()), "puser");
      EXPECT_EQ(DecodeCryptedString(CRegistrySettings::GetUserProxyPassword()),
                c == Case::Changed ? "Px-new-2" : "Px-secret1");
    }
  }
}

// Flags stored as a number other than 0 or 1 (2, 7: set by hand), which a
// check box shows as ticked and gives back as 1: an unchanged OK writes
// nothing, in the user's store or the machine's.
TEST_F(MainWindowSettingsWriteGui, AnUnchangedOkKeepsFlagsOfOtherNumbers) {
  const Dialog dialogs[] = {Dialog::PreferencesStandalone, Dialog::PreferencesClientServer, Dialog::LoginParameters};
  const struct Odd {
    const char* name;
    DWORD flag;
  } odds[] = {{"flags 2", 2}, {"flags 7", 7}, {"flags 1", 1}};
  for (const Dialog d : dialogs) {
    for (const Odd& o : odds) {
      SCOPED_TRACE(std::string(DialogName(d)) + " x " + o.name);
      CRegistrySettings::DeleteUserSSLEnableUnsecure();
      CRegistrySettings::DeleteUserSubGroupTotalization();
      CRegistrySettings::DeleteUserTerminalsPing();
      CRegistrySettings::DeleteUserListGroupTermAutoExpand();
      ASSERT_NO_FATAL_FAILURE(FillStores());
      ASSERT_TRUE(CRegistrySettings::SetMachineSSLEnableUnsecure(o.flag));
      ASSERT_TRUE(CRegistrySettings::SetMachineSubGroupTotalization(o.flag));
      ASSERT_TRUE(CRegistrySettings::SetMachineListGroupTermAutoExpand(o.flag));
      ASSERT_TRUE(CRegistrySettings::SetMachineTerminalsPing(o.flag));
      ASSERT_NO_FATAL_FAILURE(ExpectAnUnchangedOkWritesNothing(d));
    }
  }
}

// A stored proxy type or HTTP authentication that no radio button stands
// for shows "none"; an OK without a choice of the user keeps it as stored
// (the connections then fail naming it) rather than switch the proxy off.
TEST_F(MainWindowSettingsWriteGui, AnUnchangedOkKeepsAProxyTypeNoButtonStandsFor) {
  const Dialog dialogs[] = {Dialog::PreferencesStandalone, Dialog::PreferencesClientServer, Dialog::LoginParameters};
  const struct Stored {
    const char* name;
    DWORD type;
    DWORD authentication;
  } stored[] = {{"type 2", 2, 0}, {"type 3", 3, 0}, {"type 10", 10, 0}, {"HTTP, authentication 5", 1, 5}};
  for (const Dialog d : dialogs) {
    for (const Stored& st : stored) {
      SCOPED_TRACE(std::string(DialogName(d)) + " x " + st.name);
      ASSERT_NO_FATAL_FAILURE(FillStores());
      ASSERT_TRUE(CRegistrySettings::SetUserProxyType(st.type));
      ASSERT_TRUE(CRegistrySettings::SetUserProxyHttpConnectionType(st.authentication));
      ASSERT_NO_FATAL_FAILURE(ExpectAnUnchangedOkWritesNothing(d));
      EXPECT_EQ(CRegistrySettings::GetUserProxyType(), st.type);
      EXPECT_EQ(CRegistrySettings::GetUserProxyHttpConnectionType(), st.authentication);
    }
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
