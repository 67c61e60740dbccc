// The login dialog under Xvfb, driven through its events: its title for the
// configured server, its captions, OK only when both fields hold text, the
// focus, and the parameters button running the real server parameters
// dialog (and its nested proxy dialog) modally, whose values go back to the
// current user's settings (the proxy account only in its stored form) and
// whose server the title names at once.
#include "console/ui/userpassworddlg.h"

#include <gtest/gtest.h>

#include "commonlib/labeltext.h"
#include "commonlib/serveraddress.h"
#include "console/settings/registrysettings.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/passwordfield.h"
#include "console/ui/proxyparametersdlg.h"
#include "console/ui/serverparamsdlg.h"
#include "crypto/storedvalue.h"
#include "dialogdriver.h"
#include "registryfolder.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace dialog_test;

// Holds the state the login dialog tests share. The wx application and the label table are set up
// once for the suite, while the interface language and the server address outlive a single test,
// so they are put back around each one.
class LoginDialogGui : public RegistryFolderTest {
 protected:
  LoginDialogGui() : RegistryFolderTest("harbix-login-dialog") {}
  static void SetUpTestSuite() {
    StartWxForTests("login_dialog");
    InstallLabelTable();
  }
  static void TearDownTestSuite() { EndWxForTests(); }
  void SetUp() override {
    RegistryFolderTest::SetUp();
    // The tests compare captions with English literals, so the language is set before a test
    // builds its dialog.
    SetInterfaceLanguage(kLanguageEnglish);
  }
  void TearDown() override {
    SetInterfaceLanguage(kLanguageEnglish);
    // The parameters test ends with the server URL at fleet.two:9443. Putting the address parts
    // back keeps that server from carrying over into a later test.
    SetServerAddressParts("https", "localhost", "443");
    RegistryFolderTest::TearDown();
  }
};

// Walks through the field combinations: none filled, password only, both, user only, then both
// again. OK may be enabled in the third and last states alone.
TEST_F(LoginDialogGui, EmptyAtFirstAndOkOnlyWithBothFields) {
  CUserPasswordDlg dialog(nullptr);
  Open(dialog);
  EXPECT_EQ(dialog.GetTitle(), "Harbix - Authentication [Localhost]");
  EXPECT_EQ(TextOf(&dialog, IDC_USERPASSWORD_USER_LABEL), "User: ");
  EXPECT_EQ(TextOf(&dialog, IDC_USERPASSWORD_PASSWORD_LABEL), "Password: ");
  EXPECT_EQ(TextOf(&dialog, IDC_USERPASSWORD_PARAMETERS), "Parameters...");
  EXPECT_EQ(ValueOf(&dialog, IDC_USERPASSWORD_USER), "");
  EXPECT_EQ(ValueOf(&dialog, IDC_USERPASSWORD_PASSWORD), "");
  EXPECT_FALSE(Enabled(&dialog, IDOK));
  // OK pressed while it is greyed (Enter in a field) does nothing.
  Press(&dialog, IDOK);
  // A wxDialog holds return code 0 until it is ended, so 0 here shows that the press did not close
  // it.
  EXPECT_EQ(dialog.GetReturnCode(), 0);
  Type(&dialog, IDC_USERPASSWORD_PASSWORD, "pw");
  EXPECT_FALSE(Enabled(&dialog, IDOK));
  Type(&dialog, IDC_USERPASSWORD_USER, "admin");
  EXPECT_TRUE(Enabled(&dialog, IDOK));
  Type(&dialog, IDC_USERPASSWORD_PASSWORD, "");
  EXPECT_FALSE(Enabled(&dialog, IDOK));
  Type(&dialog, IDC_USERPASSWORD_PASSWORD, "s3cret:pw");
  Press(&dialog, IDOK);
  EXPECT_EQ(dialog.GetReturnCode(), IDOK);
  // The typed texts are read from the dialog's members after OK. The password contains a colon,
  // which has to come back unchanged.
  EXPECT_EQ(dialog.m_strUserName, "admin");
  EXPECT_EQ(dialog.m_strPassword, "s3cret:pw");
}

TEST_F(LoginDialogGui, FilledAgainItKeepsBothFieldsAndTheFocusGoesToThePassword) {
  CUserPasswordDlg dialog(nullptr);
  // The members are also the way in: they are filled before the dialog opens, and the fields then
  // start with their values.
  dialog.m_strUserName = "viewer";
  dialog.m_strPassword = "typed-before";
  Open(dialog);
  EXPECT_EQ(ValueOf(&dialog, IDC_USERPASSWORD_USER), "viewer");
  // The field hides what it holds, and keeps it when it takes the focus.
  EXPECT_NE(dialog.PasswordEdit()->GetWindowStyle() & wxTE_PASSWORD, 0);
  Focus(&dialog, IDC_USERPASSWORD_PASSWORD);
  EXPECT_EQ(ValueOf(&dialog, IDC_USERPASSWORD_PASSWORD), "typed-before");
  EXPECT_TRUE(Enabled(&dialog, IDOK));
  EXPECT_EQ(wxWindow::FindFocus(), dialog.PasswordEdit());
  Press(&dialog, IDCANCEL);
  EXPECT_EQ(dialog.GetReturnCode(), IDCANCEL);
}

TEST_F(LoginDialogGui, ParametersRunTheServerDialogAndTheTitleNamesTheNewServer) {
  // Stored before the dialog is built, because the first title check expects this server, port
  // included.
  ASSERT_TRUE(CRegistrySettings::SetUserServerHostName("fleet.one:8443"));
  CUserPasswordDlg dialog(nullptr);
  Open(dialog);
  EXPECT_EQ(dialog.GetTitle(), "Harbix - Authentication [fleet.one:8443]");
  std::string shownServer;
  // The handler is registered before the button is pressed, since the press runs the dialog
  // modally and returns once it has closed. Capturing by reference is fine because the handler
  // runs within that press.
  WhenModal<CServerParamsDlg>([&](CServerParamsDlg& params) {
    shownServer = ValueOf(&params, IDC_SERVERPARAMS_SERVER);
    Type(&params, IDC_SERVERPARAMS_SERVER, "fleet.two:9443");
    // The same order applies one level down: this handler must be waiting before the proxy button
    // is pressed. The proxy dialog closes with its own OK before the server dialog gets its OK.
    WhenModal<CProxyParametersDlg>([](CProxyParametersDlg& proxy) {
      ChooseRadio(&proxy, IDC_PROXY_HTTP_BASIC);
      Type(&proxy, IDC_PROXY_HOST, "px.local");
      Type(&proxy, IDC_PROXY_PORT, "8080");
      Type(&proxy, IDC_PROXY_USER, "proxy-bob");
      Focus(&proxy, IDC_PROXY_PASSWORD);
      Type(&proxy, IDC_PROXY_PASSWORD, "proxy-hunter2");
      Press(&proxy, IDOK);
    });
    Press(&params, IDC_SERVERPARAMS_PROXY);
    Press(&params, IDOK);
  });
  Press(&dialog, IDC_USERPASSWORD_PARAMETERS);
  // Checked after the press, this shows that the server dialog started from the stored setting
  // and, as the string began empty, that the handler really ran.
  EXPECT_EQ(shownServer, "fleet.one:8443");
  EXPECT_EQ(dialog.GetTitle(), "Harbix - Authentication [fleet.two:9443]");
  EXPECT_EQ(CRegistrySettings::GetUserServerHostName(), "fleet.two:9443");
  // The server was typed without a scheme; "fleet.two:9443" becomes an https URL with the port
  // kept.
  EXPECT_EQ(GetServerUrl(), "https://fleet.two:9443");
  EXPECT_EQ(CRegistrySettings::GetUserProxyHostName(), "px.local");
  EXPECT_TRUE(IsCryptedValue(CRegistrySettings::GetUserProxyPassword()));
  EXPECT_TRUE(IsCryptedValue(CRegistrySettings::GetUserProxyUserName()));
  // The form check above rules out plain text in the store; decoding shows that the typed password
  // can still be recovered from it.
  EXPECT_EQ(DecodeCryptedString(CRegistrySettings::GetUserProxyPassword()), "proxy-hunter2");
  SaveScreenshot(&dialog, "login_dialog_parameters");

  // Cancel in the parameters: nothing changes.
  WhenModal<CServerParamsDlg>([](CServerParamsDlg& params) {
    Type(&params, IDC_SERVERPARAMS_SERVER, "fleet.three");
    Press(&params, IDCANCEL);
  });
  Press(&dialog, IDC_USERPASSWORD_PARAMETERS);
  EXPECT_EQ(dialog.GetTitle(), "Harbix - Authentication [fleet.two:9443]");
  EXPECT_EQ(CRegistrySettings::GetUserServerHostName(), "fleet.two:9443");
}

TEST_F(LoginDialogGui, FrenchTexts) {
  // Has to come before the dialog is built, as the fixture has just selected English.
  SetInterfaceLanguage(kLanguageFrench);
  CUserPasswordDlg dialog(nullptr);
  Open(dialog);
  EXPECT_EQ(dialog.GetTitle(), wxString::FromUTF8("Harbix - Authentification [Localhost]"));
  EXPECT_EQ(TextOf(&dialog, IDC_USERPASSWORD_USER_LABEL), "Utilisateur : ");
  EXPECT_EQ(TextOf(&dialog, IDC_USERPASSWORD_PARAMETERS), "Paramètres...");
  // Compared with the label table's own French entry instead of a literal, so this check follows
  // the table's wording.
  EXPECT_EQ(TextOf(&dialog, IDCANCEL), LabelTableText(kLanguageFrench, 0, 239));
  SaveScreenshot(&dialog, "login_dialog_french");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
