// The console's settings dialogs under Xvfb, driven through their events:
// the preferences (modes, range checks, language, the server check against
// the stand-in fleet server, the nested proxy dialog run modally), the
// server parameters, the proxy parameters (radio buttons, enabling, the
// stored password's placeholder) and the proxies list. Each opens filled
// from its members or the settings, refuses what its rules refuse, hands
// back its members after OK, and Cancel changes nothing. One screenshot each.
#include <gtest/gtest.h>
#include <wx/timer.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "commonlib/jsonitem.h"
#include "commonlib/labeltext.h"
#include "commonlib/serveraddress.h"
#include "console/settings/registrysettings.h"
#include "console/ui/infoproxydlg.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/labels/languagechoice.h"
#include "console/ui/preferencesdlg.h"
#include "console/ui/proxyparametersdlg.h"
#include "console/ui/rules/preferencesdlgrules.h"
#include "console/ui/serverparamsdlg.h"
#include "crypto/storedvalue.h"
#include "dialogdriver.h"
#include "loopback.h"
#include "net/restsession.h"
#include "registryfolder.h"
#include "tests/peers/fleet_server.h"
#include "tests/peers/proxies.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace dialog_test;

// Runs the dialog tests on one wxWidgets start for the suite, while the base class's SetUp and
// TearDown run around each test. The interface language is shared state outside the fixture, so it
// is put to English on both sides of a test; a test that switches it, as FrenchTexts does, would
// otherwise change the captions the next one compares.
class SettingsDialogsGui : public RegistryFolderTest {
 protected:
  SettingsDialogsGui() : RegistryFolderTest("harbix-settings-gui") {}
  static void SetUpTestSuite() {
    StartWxForTests("settings_dialogs");
    // The label table has to be in place before a dialog is opened, since the tests compare
    // captions and messages with its texts.
    InstallLabelTable();
  }
  static void TearDownTestSuite() { EndWxForTests(); }
  void SetUp() override {
    // The base runs first here and last in TearDown, so the language is set while whatever the
    // base prepares is in place.
    RegistryFolderTest::SetUp();
    SetInterfaceLanguage(kLanguageEnglish);
  }
  void TearDown() override {
    SetInterfaceLanguage(kLanguageEnglish);
    RegistryFolderTest::TearDown();
  }
};

// ---- proxy parameters ----

TEST_F(SettingsDialogsGui, ProxyDialogOpensOnTheStoredTypeWithItsTexts) {
  CProxyParametersDlg dialog(nullptr);
  dialog.m_nProxyType = 1;
  // Type 1 with connection type 12 is the pair that selects the HTTP/NTLM2 button below. The type
  // alone does not decide it: type 1 with connection type 7 opens on "none" in the next test.
  dialog.m_nProxyHttpConnectionType = 12;
  dialog.m_strProxyHostName = "proxy.local";
  dialog.m_strProxyPort = "3128";
  dialog.m_strProxyUserName = "alice";
  dialog.m_strProxyPassword = "s3cret";
  dialog.m_strProxyDomainName = "CORP";
  dialog.m_strVNCRepeaterHostName = "rep.local";
  dialog.m_strVNCRepeaterPort = "5901";
  Open(dialog);
  EXPECT_EQ(dialog.GetTitle(), "Proxy parameters");
  EXPECT_EQ(TextOf(&dialog, IDC_PROXY_HTTP_NTLM2), "&HTTP/NTLM2");
  EXPECT_EQ(TextOf(&dialog, IDC_PROXY_PASSWORD_LABEL), "Proxy password: ");
  EXPECT_EQ(TextOf(&dialog, IDC_PROXY_VNC_GROUP), "VNC Repeater");
  EXPECT_EQ(TextOf(&dialog, IDOK), "&OK");
  // Beside the SOCKS choices (right below them): what they serve.
  wxWindow* note = dialog.FindWindow(IDC_PROXY_SOCKS_NOTE);
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->IsShown());
  std::string noteText = TextOf(&dialog, IDC_PROXY_SOCKS_NOTE);
  // Wrapping puts line breaks where the label has blanks. Turning them back into blanks lets the
  // whole text be compared with the label, wherever the toolkit broke the lines.
  std::replace(noteText.begin(), noteText.end(), '\n', ' ');  // wrapped at blanks
  EXPECT_EQ(noteText, label_text::Label(1144));
  EXPECT_NE(noteText.find("the fleet server's requests go through an HTTP proxy"), std::string::npos);
  const wxRect socks5 = dialog.FindWindow(IDC_PROXY_SOCKS5)->GetScreenRect();
  // The note has to start no higher than the bottom row of the SOCKS5 button and above the host
  // field, which pins it between the two without fixing pixel positions that depend on fonts.
  EXPECT_GE(note->GetScreenRect().GetTop(), socks5.GetBottom());
  EXPECT_LT(note->GetScreenRect().GetTop(), dialog.FindWindow(IDC_PROXY_HOST)->GetScreenRect().GetTop());
  EXPECT_EQ(dialog.CheckedRadio(), IDC_PROXY_HTTP_NTLM2);
  EXPECT_EQ(ValueOf(&dialog, IDC_PROXY_HOST), "proxy.local");
  EXPECT_EQ(ValueOf(&dialog, IDC_PROXY_VNC_PORT), "5901");
  // The stored password is not in the field: only the placeholder.
  EXPECT_EQ(ValueOf(&dialog, IDC_PROXY_PASSWORD), kPasswordNotChanged);
  EXPECT_TRUE(Enabled(&dialog, IDC_PROXY_DOMAIN));
  EXPECT_TRUE(Enabled(&dialog, IDOK));
  SaveScreenshot(&dialog, "proxy_parameters_dialog");

  // Untouched password and OK: the stored password is kept.
  Press(&dialog, IDOK);
  EXPECT_EQ(dialog.GetReturnCode(), IDOK);
  // The field held just the placeholder when OK was pressed. Handing back the field's text as it
  // stood would replace "s3cret" with the placeholder, so an untouched field has to leave the
  // member alone.
  EXPECT_EQ(dialog.m_strProxyPassword, "s3cret");
  EXPECT_EQ(dialog.m_nProxyType, 1);
  EXPECT_EQ(dialog.m_nProxyHttpConnectionType, 12);
}

// Walks one dialog through several choices in a row, so the enabling is checked after changes as
// well as at opening. The order matters: the refused OK comes while the host is still empty, and
// the final OK relies on the host and port typed on the way.
TEST_F(SettingsDialogsGui, ProxyEnablingFollowsTheRadioButtonsAndTheHost) {
  CProxyParametersDlg dialog(nullptr);
  dialog.m_nProxyType = 1;
  dialog.m_nProxyHttpConnectionType = 7;  // neither Basic nor NTLMv2
  Open(dialog);
  // No HTTP button stands for connection type 7, so the dialog falls back to "none" although the
  // type is 1. With no proxy there is no host to ask for, hence OK is enabled with every proxy
  // field disabled.
  EXPECT_EQ(dialog.CheckedRadio(), IDC_PROXY_NONE);
  for (int id : {IDC_PROXY_HOST, IDC_PROXY_PORT, IDC_PROXY_USER, IDC_PROXY_PASSWORD, IDC_PROXY_DOMAIN})
    EXPECT_FALSE(Enabled(&dialog, id)) << id;
  EXPECT_TRUE(Enabled(&dialog, IDOK));

  ChooseRadio(&dialog, IDC_PROXY_SOCKS4);
  EXPECT_TRUE(Enabled(&dialog, IDC_PROXY_HOST));
  EXPECT_TRUE(Enabled(&dialog, IDC_PROXY_USER));
  // SOCKS4 takes a user name but neither a password nor a domain, so just the host and user fields
  // open up.
  EXPECT_FALSE(Enabled(&dialog, IDC_PROXY_PASSWORD));
  EXPECT_FALSE(Enabled(&dialog, IDC_PROXY_DOMAIN));
  EXPECT_FALSE(Enabled(&dialog, IDOK)) << "no host yet";
  // A refused OK (keyboard Enter) does not close.
  Press(&dialog, IDOK);
  EXPECT_TRUE(dialog.IsShown());

  // Characters outside host names are filtered out; only a host allows OK.
  Type(&dialog, IDC_PROXY_HOST, "!!");
  // Both characters are dropped, which leaves the host empty, so OK stays disabled: the rule looks
  // at the filtered text, not at what was typed.
  EXPECT_EQ(ValueOf(&dialog, IDC_PROXY_HOST), "");
  EXPECT_FALSE(Enabled(&dialog, IDOK));
  Type(&dialog, IDC_PROXY_HOST, "socks host.lan");
  EXPECT_EQ(ValueOf(&dialog, IDC_PROXY_HOST), "sockshost.lan");
  EXPECT_TRUE(Enabled(&dialog, IDOK));
  // The port field keeps digits alone: "10a80" becomes "1080", the value handed back after OK.
  Type(&dialog, IDC_PROXY_PORT, "10a80");
  EXPECT_EQ(ValueOf(&dialog, IDC_PROXY_PORT), "1080");

  // A detour on purpose. Passing through the NTLM2 button must not leave its connection type 12
  // behind: after SOCKS5 and OK the member is still the 7 it was given.
  ChooseRadio(&dialog, IDC_PROXY_HTTP_NTLM2);
  EXPECT_TRUE(Enabled(&dialog, IDC_PROXY_PASSWORD));
  EXPECT_TRUE(Enabled(&dialog, IDC_PROXY_DOMAIN));

  ChooseRadio(&dialog, IDC_PROXY_SOCKS5);
  Press(&dialog, IDOK);
  EXPECT_EQ(dialog.GetReturnCode(), IDOK);
  EXPECT_EQ(dialog.m_nProxyType, 5);
  EXPECT_EQ(dialog.m_nProxyHttpConnectionType, 7) << "SOCKS keeps the authentication";
  EXPECT_EQ(dialog.m_strProxyHostName, "sockshost.lan");
  EXPECT_EQ(dialog.m_strProxyPort, "1080");
}

// Three ways to leave the password field. Not entered, the placeholder stays and "old" is kept.
// Entered and left empty, the password becomes "", which is how a user removes it. Entered and
// filled, "new pw" replaces it.
TEST_F(SettingsDialogsGui, ProxyPasswordPlaceholderIsClearedOnFocus) {
  struct Case {
    const char* typed;  // nullptr: field not entered
    const char* result;
  } cases[] = {{nullptr, "old"}, {"", ""}, {"new pw", "new pw"}};
  for (const Case& c : cases) {
    // A new dialog for each case, as OK ends the previous one and a focus that cleared the
    // placeholder would carry over.
    CProxyParametersDlg dialog(nullptr);
    dialog.m_nProxyType = 1;
    dialog.m_strProxyHostName = "p";
    dialog.m_strProxyPassword = "old";
    Open(dialog);
    if (c.typed != nullptr) {
      Focus(&dialog, IDC_PROXY_PASSWORD);
      // Focus alone empties the field, before anything is typed. Without this the typed text could
      // end up joined to the placeholder.
      EXPECT_EQ(ValueOf(&dialog, IDC_PROXY_PASSWORD), "");
      Type(&dialog, IDC_PROXY_PASSWORD, c.typed);
    }
    Press(&dialog, IDOK);
    EXPECT_EQ(dialog.m_strProxyPassword, c.result);
  }
  // Nothing stored: no placeholder.
  CProxyParametersDlg empty(nullptr);
  Open(empty);
  // An empty field therefore tells the user that no password is stored, while the placeholder
  // tells that one is.
  EXPECT_EQ(ValueOf(&empty, IDC_PROXY_PASSWORD), "");
}

// The edits reach the radio buttons, the host and, through the focus, the password placeholder, so
// a Cancel that still handed fields back would alter the type, the host or the password.
TEST_F(SettingsDialogsGui, ProxyCancelChangesNothing) {
  CProxyParametersDlg dialog(nullptr);
  dialog.m_nProxyType = 4;
  dialog.m_strProxyHostName = "h";
  dialog.m_strProxyPassword = "pw";
  // Taken before Open, so the comparison at the end covers the whole proxy block as the caller
  // gave it, not just the members edited here.
  const CProxyParametersBlock before = dialog.ProxyBlock();
  Open(dialog);
  ChooseRadio(&dialog, IDC_PROXY_NONE);
  Type(&dialog, IDC_PROXY_HOST, "other");
  Focus(&dialog, IDC_PROXY_PASSWORD);
  Press(&dialog, IDCANCEL);
  EXPECT_EQ(dialog.GetReturnCode(), IDCANCEL);
  EXPECT_EQ(dialog.ProxyBlock(), before);
}

// ---- preferences ----

TEST_F(SettingsDialogsGui, PreferencesStandaloneShowsNoServerSection) {
  CPreferencesDlg dialog(nullptr);
  // Loaded first, so that the members set by hand below win over what the settings supply.
  LoadPreferenceSettings(dialog.Values());
  dialog.m_bAdmin = 0;
  dialog.m_strWarningMessage = "Screen shared";
  dialog.m_nAutoSaveMinutes = 5;
  dialog.m_bClientServerMode = 0;
  Open(dialog);
  EXPECT_EQ(dialog.GetTitle(), "Preferences");
  for (int id : {IDC_PREF_SERVER, IDC_PREF_VALIDATE, IDC_PREF_PROXY, IDC_PREF_SERVER_PROXY, IDC_PREF_SSL_UNSECURE,
                 IDC_PREF_HIDE})
    EXPECT_FALSE(Shown(&dialog, id)) << id;
  EXPECT_TRUE(Shown(&dialog, IDC_PREF_NOT_AVAILABLE));
  EXPECT_EQ(TextOf(&dialog, IDC_PREF_NOT_AVAILABLE), "Not available in this mode");
  EXPECT_TRUE(Shown(&dialog, IDC_PREF_INTERVAL));
  // This test sets no interval, neither in the settings nor in the member, so 300 is the default a
  // user starts from.
  EXPECT_EQ(ValueOf(&dialog, IDC_PREF_INTERVAL), "300");
  // A non-administrator sees the warning text but cannot edit it.
  EXPECT_EQ(ValueOf(&dialog, IDC_PREF_WARNING), "Screen shared");
  EXPECT_FALSE(Enabled(&dialog, IDC_PREF_WARNING));
  SaveScreenshot(&dialog, "preferences_dialog_standalone");
}

// Covers the other mode: the server section shows and the automatic save goes. A dialog opened
// first with its mode left unset supplies a height to compare with, since hiding a different set
// of controls should change the layout and not leave gaps of the same total size.
TEST_F(SettingsDialogsGui, PreferencesClientServerHidesTheAutomaticSave) {
  CPreferencesDlg standalone(nullptr);
  Open(standalone);
  const int standaloneHeight = standalone.GetSize().y;

  // These go into the settings before LoadPreferenceSettings reads them. The values differ from
  // the defaults, such as 900 against an interval of 300, so a field that ignored its setting
  // would show.
  ASSERT_TRUE(CRegistrySettings::SetUserServerHostName("fleet.local"));
  ASSERT_TRUE(CRegistrySettings::SetUserSSLEnableUnsecure(1));
  ASSERT_TRUE(CRegistrySettings::SetUserQueryServerInterval(900));
  ASSERT_TRUE(CRegistrySettings::SetUserHideTermsOlderThan(30));
  ASSERT_TRUE(CRegistrySettings::SetUserTerminalsPing(1));
  CPreferencesDlg dialog(nullptr);
  LoadPreferenceSettings(dialog.Values());
  dialog.m_bAdmin = 1;
  dialog.m_bClientServerMode = 1;
  Open(dialog);
  EXPECT_EQ(ValueOf(&dialog, IDC_PREF_INTERVAL), "900");
  EXPECT_EQ(ValueOf(&dialog, IDC_PREF_HIDE), "30");
  EXPECT_TRUE(dynamic_cast<wxCheckBox*>(Item(&dialog, IDC_PREF_PING))->GetValue());
  EXPECT_TRUE(dynamic_cast<wxCheckBox*>(Item(&dialog, IDC_PREF_SSL_UNSECURE))->GetValue());
  // IDC_PREF_PROXY and IDC_PREF_SERVER_PROXY are two separate buttons: this mode hides the first
  // and shows the second.
  for (int id :
       {IDC_PREF_AUTOSAVE, IDC_PREF_AUTOSAVE_LABEL, IDC_PREF_AUTOSAVE_NOTE, IDC_PREF_NOT_AVAILABLE, IDC_PREF_PROXY})
    EXPECT_FALSE(Shown(&dialog, id)) << id;
  for (int id : {IDC_PREF_SERVER, IDC_PREF_VALIDATE, IDC_PREF_SERVER_PROXY, IDC_PREF_SSL_UNSECURE, IDC_PREF_HIDE,
                 IDC_PREF_INTERVAL})
    EXPECT_TRUE(Shown(&dialog, id)) << id;
  EXPECT_EQ(ValueOf(&dialog, IDC_PREF_SERVER), "fleet.local");
  EXPECT_TRUE(Enabled(&dialog, IDC_PREF_WARNING));
  EXPECT_GT(dialog.GetSize().y, 0);
  EXPECT_NE(dialog.GetSize().y, standaloneHeight);
  SaveScreenshot(&dialog, "preferences_dialog_client_server");
}

// Each refused row has a single bad value, so its message can be tied to one field. 59 and 36001
// lie one step outside the interval's 60 to 36000, and 1000 one above the 999 days; "x" and "-1"
// fail earlier, as not being a number or not being positive. The two accepted rows sit exactly on
// the limits: 10000, 999 and 36000 at the top, 0, 0 and 60 at the bottom.
TEST_F(SettingsDialogsGui, PreferencesRangesAndNumbersAreRefusedWithTheirText) {
  struct Case {
    const char* autoSave;
    const char* hide;
    const char* interval;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"0", "0", "59",
       "The value for 'Server request interval (secs)' has to be in between '60' and '36000' / filled: '59'.\nPlease "
       "fix"},
      {"0", "0", "36001",
       "The value for 'Server request interval (secs)' has to be in between '60' and '36000' / filled: "
       "'36001'.\nPlease fix"},
      {"0", "1000", "60",
       "The value for 'Hide terminals older than (days)' has to be in between '0' and '999' / filled: '1000'.\nPlease "
       "fix"},
      {"x", "0", "60", "Please enter an integer."},
      {"0", "-1", "60", "Please enter a positive integer."},
      {"10000", "999", "36000", nullptr},
      {"0", "0", "60", nullptr},
  };
  for (const Case& c : cases) {
    // Names the row in a failure, for instance "0/1000/60", since the rows share the same checks.
    SCOPED_TRACE(std::string(c.autoSave) + "/" + c.hide + "/" + c.interval);
    CPreferencesDlg dialog(nullptr);
    CMessageLog log;
    // Attached before the dialog opens, so that what it tells the user lands in log.messages,
    // where the checks read it.
    log.Attach(dialog);
    dialog.m_bClientServerMode = 1;
    dialog.m_nQueryServerInterval = 300;
    Open(dialog);
    // Client-server mode hides this field, but its text still takes part in the check on OK, as
    // the row with "x" shows.
    Type(&dialog, IDC_PREF_AUTOSAVE, c.autoSave);
    Type(&dialog, IDC_PREF_HIDE, c.hide);
    Type(&dialog, IDC_PREF_INTERVAL, c.interval);
    Press(&dialog, IDOK);
    if (c.message == nullptr) {
      EXPECT_TRUE(log.messages.empty()) << log.Last();
      EXPECT_EQ(dialog.GetReturnCode(), IDOK);
      EXPECT_FALSE(dialog.IsShown());
    } else {
      // An assertion that ends the test, because the text compared next is that of this one
      // message.
      ASSERT_EQ(log.messages.size(), 1u);
      EXPECT_EQ(log.Last(), c.message);
      EXPECT_TRUE(dialog.IsShown()) << "stays open";
      EXPECT_EQ(ValueOf(&dialog, IDC_PREF_INTERVAL), c.interval) << "values as typed";
    }
  }
}

// The value comes from the member and not from typing, as it would from a setting: 10001 is one
// above the limit of 10000. OK refuses it even though the mode hides the field, and the message
// names that field.
TEST_F(SettingsDialogsGui, PreferencesHiddenAutomaticSaveIsStillChecked) {
  CPreferencesDlg dialog(nullptr);
  CMessageLog log;
  log.Attach(dialog);
  dialog.m_bClientServerMode = 1;
  dialog.m_nQueryServerInterval = 300;
  dialog.m_nAutoSaveMinutes = 10001;
  Open(dialog);
  Press(&dialog, IDOK);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.Last(),
            "The value for 'Automatically save configuration (mins): ' has to be in between '0' and '10000' / filled: "
            "'10001'.\nPlease fix");
  EXPECT_EQ(log.messages[0].caption, "Warning");
}

// Follows the values through both stages. OK hands the edits back to the members and stores the
// language itself; StorePreferenceSettings then writes the other values. A change to either stage
// has to keep this split, or a setting is lost or written too early.
TEST_F(SettingsDialogsGui, PreferencesOkHandsBackTheMembersAndStoresTheChosenLanguage) {
  CPreferencesDlg dialog(nullptr);
  CMessageLog log;
  log.Attach(dialog);
  LoadPreferenceSettings(dialog.Values());
  // Copied after loading and before any edit: StorePreferenceSettings needs the values as they
  // were to tell what the user changed.
  const CPreferencesValues before = dialog.Values();
  dialog.m_bClientServerMode = 0;
  dialog.m_bAdmin = 1;
  Open(dialog);
  // The language in use is selected; choosing it again stores nothing.
  EXPECT_EQ(dialog.LanguageCombo()->GetValue(), kLanguageEnglish);
  Tick(&dialog, IDC_PREF_PING, true);
  Tick(&dialog, IDC_PREF_SUBGROUP_TOTAL, true);
  Type(&dialog, IDC_PREF_AUTOSAVE, "15");
  Type(&dialog, IDC_PREF_INTERVAL, "600");
  Type(&dialog, IDC_PREF_WARNING, "Your screen is shared");
  // The entry is found by its item data, not by its place or its text, so the test does not depend
  // on the order of the list.
  const int french = LanguageChoiceItemData(kLanguageFrench);
  for (int i = 0; i < dialog.LanguageCombo()->GetEntryCount(); ++i) {
    if (dialog.LanguageCombo()->GetItemData(i) == french) ChooseEntry(&dialog, IDC_PREF_LANGUAGE, i);
  }
  Press(&dialog, IDOK);
  EXPECT_EQ(dialog.GetReturnCode(), IDOK);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.Last(), "Language has been changed, thank to restart Harbix for the change to take effect.");
  // Read before StorePreferenceSettings has run, so it is the dialog's own OK that stored the
  // language.
  EXPECT_EQ(CRegistrySettings::GetUserHarbixClientLanguage(), kLanguageFrench);
  EXPECT_EQ(GetInterfaceLanguage(), kLanguageEnglish) << "the running console keeps its language";
  EXPECT_EQ(dialog.m_bTerminalsPing, 1);
  EXPECT_EQ(dialog.m_nAutoSaveMinutes, 15);
  EXPECT_EQ(dialog.m_nQueryServerInterval, 600u);
  EXPECT_EQ(dialog.m_strWarningMessage, "Your screen is shared");

  // What the main window then stores.
  auto result = StorePreferenceSettings(before, dialog.Values(), false);
  EXPECT_TRUE(result.ok);
  EXPECT_TRUE(result.subGroupTotalizationChanged);
  EXPECT_EQ(CRegistrySettings::GetUserTerminalsPing(), 1);
  EXPECT_EQ(CRegistrySettings::GetUserQueryServerInterval(), 600u);
  EXPECT_EQ(CRegistrySettings::GetUserRemoteControlWarningMessage(), "Your screen is shared");

  // The same language again: nothing stored, no message.
  CPreferencesDlg again(nullptr);
  CMessageLog log2;
  log2.Attach(again);
  LoadPreferenceSettings(again.Values());
  Open(again);
  // Removed after the dialog has opened, so that a write by OK becomes visible: had it stored the
  // selection again, the query below would find a value.
  ASSERT_TRUE(CRegistrySettings::DeleteUserHarbixClientLanguage());
  Press(&again, IDOK);
  EXPECT_TRUE(log2.messages.empty());
  WORD stored = 0;
  // The query tells a missing value apart from a stored one by its return value, which a plain
  // read of the language could not show.
  EXPECT_FALSE(CRegistrySettings::QueryUserHarbixClientLanguage(stored));
}

// Two levels of editing. OK in the nested dialog changes the members of the preferences at once,
// and Cancel in the preferences has to undo that as well as its own fields. The dialog must
// therefore keep the values it opened with, not just skip reading its controls.
TEST_F(SettingsDialogsGui, PreferencesCancelChangesNothingAfterTheNestedProxyDialog) {
  CPreferencesDlg dialog(nullptr);
  dialog.m_bClientServerMode = 1;
  dialog.m_nQueryServerInterval = 300;
  dialog.m_strServerHost = "fleet";
  dialog.m_strProxyHostName = "before";
  // Holds the proxy type from before the nested dialog sets it to 5, for the last comparison.
  const CPreferencesValues before = dialog.Values();
  Open(dialog);
  Type(&dialog, IDC_PREF_SERVER, "elsewhere");
  // The nested dialog runs modally; a queued call changes it and presses OK.
  WhenModal<CProxyParametersDlg>([](CProxyParametersDlg& proxy) {
    EXPECT_EQ(ValueOf(&proxy, IDC_PROXY_HOST), "before");
    ChooseRadio(&proxy, IDC_PROXY_SOCKS5);
    Type(&proxy, IDC_PROXY_HOST, "after");
    Press(&proxy, IDOK);
  });
  // Returns after the nested dialog has closed, because that one runs modally. The call that
  // drives it must be queued beforehand, or nothing would press its OK.
  Press(&dialog, IDC_PREF_SERVER_PROXY);
  // The preferences already hold the new proxy while they are still open, so a server check
  // started now can use it.
  EXPECT_EQ(dialog.m_strProxyHostName, "after");
  EXPECT_EQ(dialog.m_nProxyType, 5);
  Press(&dialog, IDCANCEL);
  EXPECT_EQ(dialog.GetReturnCode(), IDCANCEL);
  EXPECT_EQ(dialog.m_strProxyHostName, "before");
  EXPECT_EQ(dialog.m_strServerHost, "fleet");
  EXPECT_EQ(dialog.m_nProxyType, before.m_nProxyType);
}

// The counterpart of the test above: here the nested dialog is cancelled and the preferences are
// accepted.
TEST_F(SettingsDialogsGui, PreferencesNestedProxyCancelKeepsTheBlock) {
  CPreferencesDlg dialog(nullptr);
  // OK refuses an interval outside 60 to 36000, so a valid one is set to let the dialog close.
  dialog.m_nQueryServerInterval = 300;
  dialog.m_strProxyHostName = "kept";
  Open(dialog);
  WhenModal<CProxyParametersDlg>([](CProxyParametersDlg& proxy) {
    Type(&proxy, IDC_PROXY_HOST, "dropped");
    Press(&proxy, IDCANCEL);
  });
  Press(&dialog, IDC_PREF_PROXY);
  // OK and not Cancel: cancelling the preferences would put "kept" back in any case and hide a
  // host name that had leaked out of the cancelled proxy dialog.
  Press(&dialog, IDOK);
  EXPECT_EQ(dialog.GetReturnCode(), IDOK);
  EXPECT_EQ(dialog.m_strProxyHostName, "kept");
}

// Takes one dialog through the outcomes of the check in turn: refused at once, answered, failed to
// connect, held by the server, and dropped because the dialog closed. The message counts build on
// each other, so a step added in between shifts the numbers that the later waits expect.
TEST_F(SettingsDialogsGui, PreferencesValidateAsksTheFleetServer) {
  std::string pattern = TestTempBase() + "harbix-pref-fleet-XXXXXX";
  // mkdtemp writes the generated name over the X characters, so it needs the string's own writable
  // buffer.
  std::string folder = mkdtemp(pattern.data());
  mkdir((folder + "/server").c_str(), 0700);
  {
    // Lives in an inner block, so the server, the session and the dialog are gone before the
    // folder they use is removed.
    FleetServerPeer server(folder + "/server");
    if (!server.Started()) GTEST_SKIP() << "fleet server stand-in unavailable: " << server.Problem();
    CRestSession session(CRestTlsOptions{server.CaFile(), false});
    // Sets the address the REST client uses from here on. The login depends on it, and the check
    // further down compares it again to show that validating another host leaves it alone.
    ParseServerURL(server.Url());
    bool admin = false;
    std::string error;
    ASSERT_TRUE(RestLogin(session, nullptr, "admin", "s3cret:pw", admin, &error)) << error;

    CPreferencesDlg dialog(nullptr);
    CMessageLog log;
    log.Attach(dialog);
    dialog.m_bClientServerMode = 1;
    dialog.m_nQueryServerInterval = 300;
    // The session is declared before the dialog and so outlives it, which a check still running at
    // the end needs.
    dialog.m_fleetServer.emplace(session, nullptr);
    Open(dialog);
    // Empty name: refused before any request.
    Type(&dialog, IDC_PREF_SERVER, "");
    Press(&dialog, IDC_PREF_VALIDATE);
    // Read straight after the press without running the event loop: an empty name is answered on
    // the spot, before any background work starts.
    EXPECT_EQ(log.Last(), "Please enter host or ip adress of Harbix Server !");
    // The session's server: its version. The check runs beside the GUI
    // thread, with the button disabled until the answer is shown.
    Type(&dialog, IDC_PREF_SERVER, "127.0.0.1:" + std::to_string(server.Port()));
    Press(&dialog, IDC_PREF_VALIDATE);
    EXPECT_FALSE(Enabled(&dialog, IDC_PREF_VALIDATE));
    // The empty name left one message, so the answer is the second. The wait has to run the event
    // loop, since the result is shown on the GUI thread.
    ASSERT_TRUE(PumpUntil([&] { return log.messages.size() == 2; }));
    EXPECT_EQ(log.Last(), "Harbix Server's version: 5.2.1");
    EXPECT_TRUE(Enabled(&dialog, IDC_PREF_VALIDATE));
    // A closed port: the client's error.
    Type(&dialog, IDC_PREF_SERVER, "127.0.0.1:" + std::to_string(FreeLoopbackPort()));
    Press(&dialog, IDC_PREF_VALIDATE);
    ASSERT_TRUE(PumpUntil([&] { return log.messages.size() == 3; }));
    // rfind with position 0 matches at the very start or not at all, so this tests the beginning
    // of the text and leaves out the details after the bracket.
    EXPECT_EQ(log.Last().rfind("Connection error: Unable to send HTTP request(", 0), 0u) << log.Last();
    EXPECT_EQ(log.messages.back().caption, "Harbix");
    EXPECT_EQ(log.messages.back().icon, CDialogMessage::Error);
    // The REST client's server did not change.
    EXPECT_EQ(GetServerUrl(), server.Url());
    EXPECT_TRUE(dialog.IsShown());

    // The server holds its answer: the check waits away from the GUI
    // thread, whose timers go on, then the released answer is shown.
    const std::string hold = folder + "/server/hold.txt";
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the press below sends its request.
    std::ofstream(hold) << "GET /version\n";
    Type(&dialog, IDC_PREF_SERVER, "127.0.0.1:" + std::to_string(server.Port()));
    // Counts how often the version path occurs in everything the server has logged, by searching
    // on from one character past the last hit.
    auto versionRequests = [&server] {
      const std::string all = server.Requests();
      size_t count = 0;
      for (size_t at = all.find("/api/v2/version"); at != std::string::npos; at = all.find("/api/v2/version", at + 1))
        ++count;
      return count;
    };
    // Earlier checks have already asked for the version, so the wait below looks for one request
    // more than this, not for a total.
    const size_t asked = versionRequests();
    const size_t beforeHeld = log.messages.size();
    Press(&dialog, IDC_PREF_VALIDATE);
    // Waits until the request has reached the server. Otherwise the silence checked below could
    // just mean that nothing had been sent yet.
    ASSERT_TRUE(PumpUntil([&] { return versionRequests() == asked + 1; }));
    int ticks = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&ticks](wxTimerEvent&) { ++ticks; });
    // Timer events are delivered by the GUI event loop. Two ticks at 20 ms while the answer is
    // held show that the loop keeps turning; a check that blocked the GUI thread would stop them.
    timer.Start(20);
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 2; }));
    timer.Stop();
    EXPECT_TRUE(dialog.IsCheckingServer());
    EXPECT_EQ(log.messages.size(), beforeHeld);
    // Removed before the release, so that the next version request, in the closing step below, is
    // not held again.
    std::remove(hold.c_str());
    CJSonItem released;
    ASSERT_TRUE(RestGetNoAuth(session, nullptr, "/test/release", released, &error)) << error;
    ASSERT_TRUE(PumpUntil([&] { return log.messages.size() == beforeHeld + 1; }));
    EXPECT_EQ(log.Last(), "Harbix Server's version: 5.2.1");
    EXPECT_FALSE(dialog.IsCheckingServer());

    // Closed while a check runs: nothing is shown afterwards, and the
    // dialog waits for the check before it goes away.
    Type(&dialog, IDC_PREF_SERVER, "127.0.0.1:" + std::to_string(server.Port()));
    const size_t shown = log.messages.size();
    Press(&dialog, IDC_PREF_VALIDATE);
    EXPECT_TRUE(dialog.IsCheckingServer());
    Press(&dialog, IDCANCEL);
    EXPECT_EQ(dialog.GetReturnCode(), IDCANCEL);
    // The count is compared after the check has really ended. Looking right after Cancel would
    // prove nothing, as a late answer could still arrive.
    ASSERT_TRUE(PumpUntil([&] { return !dialog.IsCheckingServer(); }));
    EXPECT_EQ(log.messages.size(), shown);
  }
  std::error_code ec;
  // The overload with an error code does not throw, so a folder that cannot be removed does not
  // fail the test.
  std::filesystem::remove_all(folder, ec);
}

// Validate takes the stored proxy as every connection does: with a proxy
// set and a ProxyPassword that does not decode, the check fails naming the
// setting and nothing reaches the proxy (no request without the password);
// a password the user types in its place is taken, and the check goes
// through the proxy.
TEST_F(SettingsDialogsGui, PreferencesValidateNeedsTheStoredProxyPassword) {
  // Unavailable returns its reason as text, and an empty text means that the program can be used.
  if (!peers::ProxyPeer::Unavailable("/usr/bin/tinyproxy").empty()) GTEST_SKIP() << "tinyproxy is needed";
  std::string pattern = TestTempBase() + "harbix-pref-proxy-XXXXXX";
  std::string folder = mkdtemp(pattern.data());
  mkdir((folder + "/server").c_str(), 0700);
  {
    FleetServerPeer server(folder + "/server");
    if (!server.Started()) GTEST_SKIP() << "fleet server stand-in unavailable: " << server.Problem();
    peers::ProxyPeer proxy;
    ASSERT_TRUE(proxy.StartTinyproxy("puser", "Px-secret1")) << "tinyproxy did not start";
    ASSERT_TRUE(CRegistrySettings::SetUserProxyType(1));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyHostName("127.0.0.1"));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyPort(proxy.PortText()));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyUserName(EncodeCryptedString("puser")));
    // Carries the mark of an encrypted value but does not decode, which is the case under test.
    // The user name above is properly encoded, so the password is the one setting that can fail.
    ASSERT_TRUE(CRegistrySettings::SetUserProxyPassword("{CRYPTED_VALUE}ABC"));
    CRestSession session(CRestTlsOptions{server.CaFile(), false});
    ParseServerURL(server.Url());
    bool admin = false;
    std::string error;
    ASSERT_TRUE(RestLogin(session, nullptr, "admin", "s3cret:pw", admin, &error)) << error;

    CPreferencesDlg dialog(nullptr);
    CMessageLog log;
    log.Attach(dialog);
    LoadPreferenceSettings(dialog.Values());
    dialog.m_bClientServerMode = 1;
    dialog.m_nQueryServerInterval = 300;
    dialog.m_fleetServer.emplace(session, nullptr);
    Open(dialog);
    const std::string serverAt = "127.0.0.1:" + std::to_string(server.Port());
    Type(&dialog, IDC_PREF_SERVER, serverAt);
    // Taken after the login, whose requests are in the log too. Comparing the whole text later
    // shows that the failed check sent the server nothing, not even around the proxy.
    const std::string asked = server.Requests();
    Press(&dialog, IDC_PREF_VALIDATE);
    ASSERT_TRUE(PumpUntil([&] { return log.messages.size() == 1; }));
    EXPECT_NE(log.Last().find("The setting ProxyPassword cannot be decoded"), std::string::npos) << log.Last();
    EXPECT_EQ(log.messages.back().icon, CDialogMessage::Error);
    // A client asks an HTTP proxy for a tunnel with a CONNECT line naming host and port, so this
    // text in the log is the trace of an attempt.
    EXPECT_EQ(proxy.Log().find("CONNECT " + serverAt), std::string::npos) << proxy.Log();
    EXPECT_EQ(server.Requests(), asked);

    // The password typed in the proxy dialog stands for the stored one.
    WhenModal<CProxyParametersDlg>([](CProxyParametersDlg& edit) {
      Type(&edit, IDC_PROXY_PASSWORD, "Px-secret1");
      Press(&edit, IDOK);
    });
    // The client-server test expects this button hidden in the mode set here. The step relies on
    // its event opening the same proxy dialog, whose OK updates the members that the next check
    // reads.
    Press(&dialog, IDC_PREF_PROXY);
    Press(&dialog, IDC_PREF_VALIDATE);
    ASSERT_TRUE(PumpUntil([&] { return log.messages.size() == 2; }));
    EXPECT_EQ(log.Last(), "Harbix Server's version: 5.2.1");
    // The version alone could have come over a direct connection; the CONNECT line shows that the
    // request went through the proxy.
    EXPECT_NE(proxy.Log().find("CONNECT " + serverAt), std::string::npos) << proxy.Log();
    Press(&dialog, IDCANCEL);
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// ---- server parameters ----

TEST_F(SettingsDialogsGui, ServerParamsOpenFromTheSettingsAndStoreAfterOk) {
  ASSERT_TRUE(CRegistrySettings::SetUserServerHostName("fleet.corp:8443"));
  ASSERT_TRUE(CRegistrySettings::SetUserSSLEnableUnsecure(1));
  CServerParamsDlg dialog(nullptr);
  LoadServerParamsSettings(dialog);
  // Copies just the values out of the dialog, as they were loaded. StoreServerParamsSettings gets
  // this as the state before the edits.
  const CServerParamsValues shown = dialog;
  Open(dialog);
  EXPECT_EQ(dialog.GetTitle(), "Preferences");
  EXPECT_EQ(TextOf(&dialog, IDC_SERVERPARAMS_SERVER_LABEL), "Harbix &Server: ");
  EXPECT_EQ(ValueOf(&dialog, IDC_SERVERPARAMS_SERVER), "fleet.corp:8443");
  SaveScreenshot(&dialog, "server_params_dialog");
  Type(&dialog, IDC_SERVERPARAMS_SERVER, "new fleet/x:9443");
  // The blank and the slash are dropped, while the colon stays because the field takes a host with
  // its port.
  EXPECT_EQ(ValueOf(&dialog, IDC_SERVERPARAMS_SERVER), "newfleetx:9443");
  Tick(&dialog, IDC_SERVERPARAMS_SSL_UNSECURE, false);
  WhenModal<CProxyParametersDlg>([](CProxyParametersDlg& proxy) {
    ChooseRadio(&proxy, IDC_PROXY_HTTP_BASIC);
    Type(&proxy, IDC_PROXY_HOST, "px");
    Type(&proxy, IDC_PROXY_PORT, "8080");
    Type(&proxy, IDC_PROXY_USER, "bob");
    Focus(&proxy, IDC_PROXY_PASSWORD);
    Type(&proxy, IDC_PROXY_PASSWORD, "hunter2");
    Press(&proxy, IDOK);
  });
  Press(&dialog, IDC_SERVERPARAMS_PROXY);
  Press(&dialog, IDOK);
  EXPECT_EQ(dialog.GetReturnCode(), IDOK);
  EXPECT_EQ(dialog.m_strServerHost, "newfleetx:9443");
  EXPECT_EQ(dialog.m_bSSLEnableUnsecure, 0);
  // The settings are written here, after OK, from the members handed back; the reads below check
  // what was stored.
  ASSERT_TRUE(StoreServerParamsSettings(shown, dialog));
  EXPECT_EQ(CRegistrySettings::GetUserServerHostName(), "newfleetx:9443");
  // Both HTTP choices share type 1, and the connection type tells Basic from NTLM2.
  EXPECT_EQ(CRegistrySettings::GetUserProxyType(), 1u);
  EXPECT_EQ(CRegistrySettings::GetUserProxyHostName(), "px");
  // The password typed in clear has to be encrypted in the settings, and decoding it must give
  // back exactly what was typed.
  EXPECT_TRUE(IsCryptedValue(CRegistrySettings::GetUserProxyPassword()));
  EXPECT_EQ(DecodeCryptedString(CRegistrySettings::GetUserProxyPassword()), "hunter2");

  // Cancel: the members as given.
  CServerParamsDlg other(nullptr);
  LoadServerParamsSettings(other);
  Open(other);
  Type(&other, IDC_SERVERPARAMS_SERVER, "changed");
  Press(&other, IDCANCEL);
  EXPECT_EQ(other.GetReturnCode(), IDCANCEL);
  // The value loaded is the one stored above, so Cancel is measured against the latest settings
  // and not the ones the test began with.
  EXPECT_EQ(other.m_strServerHost, "newfleetx:9443");
}

// ---- proxies list ----

TEST_F(SettingsDialogsGui, ProxiesListShowsOneLinePerEntry) {
  CInfoProxyDlg dialog(nullptr);
  // Three pairs of host and port give three entries. The fourth is added by hand without the form
  // the others have, to see how the list treats it.
  dialog.m_astrProxies = CInfoProxyRules::Entries("ssh.proxy", "2222", "vnc.proxy", "5500", "gw.corp", "8443");
  dialog.m_astrProxies.push_back("Odd entry");
  Open(dialog);
  EXPECT_EQ(dialog.GetTitle(), "Proxies information");
  EXPECT_EQ(TextOf(&dialog, IDC_INFOPROXY_LABEL), "Proxy list:");
  // An entry that holds no address keeps its line, with nothing after the colon, so no entry
  // vanishes from the list.
  EXPECT_EQ(ValueOf(&dialog, IDC_INFOPROXY_LIST),
            "Proxy SSH : ssh.proxy:2222\nProxy VNC : vnc.proxy:5500\nHarbix Gateway : gw.corp:8443\nOdd entry : \n");
  // There is nothing to edit and so nothing to cancel: OK is the one way offered to close it.
  EXPECT_EQ(dialog.FindWindow(IDCANCEL), nullptr);
  SaveScreenshot(&dialog, "info_proxy_dialog");
  Press(&dialog, IDOK);
  EXPECT_EQ(dialog.GetReturnCode(), IDOK);
}

TEST_F(SettingsDialogsGui, FrenchTexts) {
  // Set before the dialogs are built, so that they take their texts in French. TearDown returns to
  // English.
  SetInterfaceLanguage(kLanguageFrench);
  CProxyParametersDlg dialog(nullptr);
  Open(dialog);
  // The table gives UTF-8 bytes, so the text is converted explicitly; the accents would otherwise
  // depend on the locale the tests run in.
  EXPECT_EQ(dialog.GetTitle(), wxString::FromUTF8(LabelTableText(kLanguageFrench, 0, 847)));
  EXPECT_EQ(TextOf(&dialog, IDC_PROXY_VNC_GROUP), "Répéteur VNC");
  EXPECT_EQ(TextOf(&dialog, IDCANCEL), LabelTableText(kLanguageFrench, 0, 239));
  CPreferencesDlg prefs(nullptr);
  prefs.m_nQueryServerInterval = 300;
  Open(prefs);
  EXPECT_EQ(TextOf(&prefs, IDC_PREF_NOT_AVAILABLE), "Non disponible dans ce mode");
  SaveScreenshot(&prefs, "preferences_dialog_french");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
