// The login dialog's rules: its title for the configured server, the
// captions, when OK is enabled, where the focus goes, and the server
// parameters it reads and writes back (the proxy's user name and password
// only in their stored form, in the user's private store).
#include "console/ui/rules/userpassworddlgrules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "commonlib/serveraddress.h"
#include "console/settings/registrysettings.h"
#include "console/ui/labels/labeltable.h"
#include "crypto/storedvalue.h"
#include "registryfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

class LoginDialogRules : public RegistryFolderTest {
 protected:
  LoginDialogRules() : RegistryFolderTest("harbix-login-rules") {}
  static void SetUpTestSuite() { InstallLabelTable(); }
  void SetUp() override {
    RegistryFolderTest::SetUp();
    SetInterfaceLanguage(9);
  }
  void TearDown() override { SetServerAddressParts("https", "localhost", "443"); }
  // The parameters' OK of a login that read the server `before` shows.
  static BOOL StoreAsTheLogin(const CServerParamsValues& before, const CServerParamsValues& after) {
    std::string server = before.m_strServerHost;
    return StoreLoginServerParams(before, after, server);
  }
};

TEST_F(LoginDialogRules, TitleNamesTheConfiguredServer) {
  EXPECT_EQ(CUserPasswordRules::Title("Harbix - Authentication", "fleet.corp"), "Harbix - Authentication [fleet.corp]");
  // Nothing stored: the default server.
  EXPECT_EQ(CUserPasswordRules::TitleFor(ConfiguredServerHostName()), "Harbix - Authentication [Localhost]");
  ASSERT_TRUE(CRegistrySettings::SetUserServerHostName("https://fleet.corp:8443"));
  EXPECT_EQ(CUserPasswordRules::TitleFor(ConfiguredServerHostName()),
            "Harbix - Authentication [https://fleet.corp:8443]");
  SetInterfaceLanguage(kLanguageFrench);
  EXPECT_EQ(CUserPasswordRules::TitleFor(ConfiguredServerHostName()),
            "Harbix - Authentification [https://fleet.corp:8443]");
}

TEST_F(LoginDialogRules, CaptionsWithoutColonsAndTheParametersButton) {
  const std::vector<DialogItemLabel> rows = CUserPasswordRules::CaptionRows();
  ASSERT_EQ(rows.size(), 5u);
  const int expected[][2] = {{1, 238},
                             {2, 239},
                             {IDC_USERPASSWORD_USER_LABEL, 445},
                             {IDC_USERPASSWORD_PASSWORD_LABEL, 446},
                             {IDC_USERPASSWORD_PARAMETERS, 802}};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].controlId, expected[i][0]) << i;
    EXPECT_EQ(rows[i].labelId, expected[i][1]) << i;
    EXPECT_EQ(rows[i].addColon, 0) << i;
  }
  EXPECT_EQ(CUserPasswordRules::ParametersButtonText("Parameters"), "Parameters...");
}

TEST_F(LoginDialogRules, OkNeedsBothFieldsAndTheFocusFollowsTheUserName) {
  struct Case {
    const char* user;
    const char* password;
    bool ok;
  } cases[] = {{"", "", false}, {"admin", "", false}, {"", "pw", false}, {"admin", "pw", true}, {" ", " ", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + "/" + c.password);
    EXPECT_EQ(CUserPasswordRules::OkEnabled(c.user, c.password), c.ok);
  }
  EXPECT_FALSE(CUserPasswordRules::FocusOnPassword(""));
  EXPECT_TRUE(CUserPasswordRules::FocusOnPassword("admin"));
}

TEST_F(LoginDialogRules, ServerParametersComeFromTheUserAndGoBackEncoded) {
  // Nothing stored: the defaults.
  CServerParamsValues values;
  LoadLoginServerParams(values, ConfiguredServerHostName());
  EXPECT_EQ(values.m_strServerHost, "Localhost");
  EXPECT_EQ(values.m_bSSLEnableUnsecure, 0);
  EXPECT_EQ(values.m_nProxyType, 0);
  const CServerParamsValues shown = values;

  values.m_strServerHost = "fleet.corp:8443";
  values.m_bSSLEnableUnsecure = 0;
  values.m_nProxyType = 1;
  values.m_strProxyHostName = "proxy.local";
  values.m_strProxyPort = "3128";
  values.m_strProxyUserName = "alice-proxy";
  values.m_strProxyPassword = "hunter2-secret";
  values.m_strVNCRepeaterHostName = "rep.local";
  values.m_strVNCRepeaterPort = "5901";
  ASSERT_TRUE(StoreAsTheLogin(shown, values));
  // The server's address is parsed at once, for the next login.
  EXPECT_EQ(GetServerUrl(), "https://fleet.corp:8443");
  EXPECT_EQ(CRegistrySettings::GetUserServerHostName(), "fleet.corp:8443");
  EXPECT_TRUE(IsCryptedValue(CRegistrySettings::GetUserProxyPassword()));
  EXPECT_TRUE(IsCryptedValue(CRegistrySettings::GetUserProxyUserName()));
  EXPECT_EQ(DecodeCryptedString(CRegistrySettings::GetUserProxyPassword()), "hunter2-secret");

  CServerParamsValues loaded;
  LoadLoginServerParams(loaded, ConfiguredServerHostName());
  EXPECT_EQ(loaded.m_strServerHost, values.m_strServerHost);
  EXPECT_EQ(loaded.ProxyBlock(), values.ProxyBlock());

  // The user's store is private and holds neither secret in clear.
  const std::string store = At("HKEY_CURRENT_USER.db");
  struct stat st {};
  ASSERT_EQ(stat(store.c_str(), &st), 0) << store;
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string bytes = Read(store) + Read(store + "-wal");
  EXPECT_NE(bytes.find("proxy.local"), std::string::npos) << "the store was read";
  EXPECT_EQ(bytes.find("hunter2"), std::string::npos);
  EXPECT_EQ(bytes.find("alice-proxy"), std::string::npos);
}

TEST_F(LoginDialogRules, TheInsecureSwitchIsTheUsersOwnAndOffByDefault) {
  // Off unless the user turned it on; turned on in the dialog it becomes the
  // user's setting, never the machine's.
  CServerParamsValues values;
  LoadLoginServerParams(values, ConfiguredServerHostName());
  EXPECT_EQ(values.m_bSSLEnableUnsecure, 0);
  const CServerParamsValues shown = values;
  values.m_bSSLEnableUnsecure = 1;
  ASSERT_TRUE(StoreAsTheLogin(shown, values));
  EXPECT_EQ(CRegistrySettings::GetUserSSLEnableUnsecure(), 1);
  int machine = 0;
  EXPECT_FALSE(CRegistrySettings::QueryMachineSSLEnableUnsecure(machine));
}

// A user whose store names no server, on a machine whose store names the
// fleet server: the caption and the parameters name the machine's server,
// the one the login goes to, and OK without a change writes nothing into
// the user's store. What the user then changes is the user's own.
TEST_F(LoginDialogRules, MachineServerIsTheOneShownAndAnUnchangedOkWritesNothing) {
  ASSERT_TRUE(CRegistrySettings::SetMachineServerHostName("fleet.machine:8443"));
  SetServerAddressParts("https", "elsewhere", "1");
  EXPECT_EQ(CUserPasswordRules::TitleFor(ConfiguredServerHostName()), "Harbix - Authentication [fleet.machine:8443]");
  CServerParamsValues values;
  LoadLoginServerParams(values, ConfiguredServerHostName());
  EXPECT_EQ(values.m_strServerHost, "fleet.machine:8443");
  ASSERT_TRUE(StoreAsTheLogin(values, values));
  std::string server;
  int insecure = 0;
  DWORD proxyType = 0;
  EXPECT_FALSE(CRegistrySettings::QueryUserServerHostName(server)) << server;
  EXPECT_FALSE(CRegistrySettings::QueryUserSSLEnableUnsecure(insecure));
  EXPECT_FALSE(CRegistrySettings::QueryUserProxyType(proxyType));
  // The login goes to the server the caption names.
  EXPECT_EQ(GetServerUrl(), "https://fleet.machine:8443");

  // A change is the user's own; the machine's value stays.
  const CServerParamsValues shown = values;
  values.m_strServerHost = "fleet.mine:9443";
  ASSERT_TRUE(StoreAsTheLogin(shown, values));
  EXPECT_EQ(CRegistrySettings::GetUserServerHostName(), "fleet.mine:9443");
  EXPECT_EQ(CRegistrySettings::GetMachineServerHostName(), "fleet.machine:8443");
  EXPECT_EQ(CUserPasswordRules::TitleFor(ConfiguredServerHostName()), "Harbix - Authentication [fleet.mine:9443]");
  EXPECT_EQ(GetServerUrl(), "https://fleet.mine:9443");
  EXPECT_FALSE(CRegistrySettings::QueryUserProxyType(proxyType));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
