// The console's small dialogs under Xvfb: each opens filled from its
// members, refuses what its rules refuse (with the dialog's own message,
// answered here by a stand-in message box), hands its members back after
// OK, and leaves them as they were after Cancel. The dialogs are shown
// without a modal loop and driven through their controls' events. One
// screenshot per dialog is saved under the build folder for review.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commonlib/base/paths.h"
#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/ui/editfiledlg.h"
#include "console/ui/folderpropertiesdlg.h"
#include "console/ui/getdatetimedlg.h"
#include "console/ui/getpassworddlg.h"
#include "console/ui/gettextdlg.h"
#include "console/ui/ipv4field.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/messagedlg.h"
#include "console/ui/passwordfield.h"
#include "console/ui/pkguridlg.h"
#include "console/ui/qeltermagentparameters.h"
#include "console/ui/rules/ipv4text.h"
#include "console/ui/rules/passwordfieldrules.h"
#include "console/ui/scanpropertiesdlg.h"
#include "console/ui/textdlg.h"
#include "console/ui/wfclientparamdlg.h"
#include "console/ui/zoiperparametersdlg.h"
#include "tests/console/ui/gui/dialogdriver.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace std::chrono_literals;

using gui_test::Pump;
using gui_test::PumpUntil;

// A dialog shown without a modal loop, destroyed at the end of the test.
template <class Dialog>
struct Shown {
  // Created without a parent, so no other window deletes it: the destructor below calls Destroy.
  // Tests reach the dialog's own members through `d->`, and the helpers of this struct through
  // `d.`.
  Dialog* dialog;
  std::vector<std::pair<std::string, std::string>> messages;  // text, caption
  // What the recorded message boxes return. The hook reads it at the moment of the call, so a test
  // can change it between two presses, for example to IDNO to turn down a confirmation.
  int answer = IDYES;

  // The hook captures `this`, so the object has to stay where it was built: a copy or a move would
  // leave the dialog writing into the old one. The hook is installed before Open, so messages
  // raised during initialisation are recorded too.
  Shown() : dialog(new Dialog(nullptr)) {
    dialog->m_showMessage = [this](wxWindow*, const CDialogMessage& message) {
      messages.emplace_back(message.text, message.caption);
      return answer;
    };
    // No modal loop sets a result here, so the code starts at 0, which is neither IDOK nor
    // IDCANCEL. A later match in Result() therefore comes from the button's handling and not from
    // a leftover value.
    dialog->SetReturnCode(0);
  }
  // wxWidgets deletes a top-level window after Destroy from its event loop, not at once, hence the
  // Pump. The members `messages` and `answer` outlive this body, so the hook still has valid
  // targets while the dialog goes away.
  ~Shown() {
    dialog->Destroy();
    Pump();
  }
  Dialog* operator->() { return dialog; }
  // Showing the dialog runs its initialisation, which fills the controls from the members. Tests
  // must therefore set the members before this call; what they change afterwards goes through the
  // controls.
  void Open() {
    dialog->Move(20, 20);
    dialog->Show();
    dialog->Raise();
    Pump();
  }

  // The cast gives null both for a missing control and for one of another type, so either case is
  // reported as a failure with the id, and null is returned.
  template <class Control>
  Control* Get(int id) {
    auto* control = dynamic_cast<Control*>(dialog->FindWindow(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
  }
  std::string Text(int id) { return dialog_test::TextOf(dialog, id); }
  std::string Value(int id) { return dialog_test::ValueOf(dialog, id); }
  // Types into a field: the change raises the field's text event.
  void Type(int id, const std::string& text) { dialog_test::Type(dialog, id, text); }
  // Handles check boxes and radio buttons alike, trying the check box first. Setting the value of
  // a wxWidgets radio button from code raises no event, so the event is sent by hand; without it
  // the dialog would not react to the choice.
  void Check(int id, bool on) {
    if (dynamic_cast<wxCheckBox*>(dialog->FindWindow(id)) != nullptr) {
      dialog_test::Tick(dialog, id, on);
    } else if (auto* radio = dynamic_cast<wxRadioButton*>(dialog->FindWindow(id))) {
      radio->SetValue(on);
      Send(radio, wxEVT_RADIOBUTTON);
    } else {
      ADD_FAILURE() << "no check control " << id;
    }
    Pump();
  }
  // ProcessEvent runs the handlers before it returns, and a command event that the control leaves
  // unhandled goes up to its parent. That is how the dialog's own handlers, matched by the
  // control's id, get to see it.
  void Send(wxWindow* control, wxEventType type) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(1);
    control->GetEventHandler()->ProcessEvent(event);
  }
  bool Enabled(int id) { return dialog_test::Enabled(dialog, id); }
  bool Visible(int id) { return dialog_test::Shown(dialog, id); }
  // Presses a button as a click does; false when it is disabled.
  bool Press(int id) {
    wxWindow* button = Get<wxWindow>(id);
    // An event sent from code is not held back by a disabled button the way a click is. Without
    // this check a test could confirm a dialog whose OK is greyed out.
    if (!button || !button->IsEnabled()) return false;
    dialog_test::PressAndPump(dialog, id);
    // True tells that the button was pressed, not that the dialog accepted it: an OK refused by a
    // message box also returns true, so tests look at StillOpen() or Result() as well.
    return true;
  }
  // Stays 0 until the dialog ends itself with a code.
  int Result() const { return dialog->GetReturnCode(); }
  // Ending the dialog hides it without destroying it, so its members can still be read through
  // `d->` after OK or Cancel.
  bool StillOpen() const { return dialog->IsShown(); }

  // The prefix keeps these pictures together: "get_text" is saved under the name
  // "dialog_get_text".
  void Screenshot(const std::string& name) { gui_test::SaveScreenshot(dialog, "dialog_" + name); }
};

// wxWidgets is started once for the whole suite and ended once after it, while the language and
// the client/server mode are put back around each test. Both settings live outside the dialogs, so
// a test that left them changed would alter the texts or the visible controls in the next one.
class DialogsGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // wxWidgets has to be running before windows are made, and the labels have to be installed
    // before a test compares a text. The image handlers are registered because wxImage starts out
    // with BMP alone.
    StartWxForTests("console_ui_gui_tests");
    InstallLabelTable();
    wxInitAllImageHandlers();
  }
  static void TearDownTestSuite() { EndWxForTests(); }
  void SetUp() override { SetInterfaceLanguage(kLanguageEnglish); }
  // Restores what tests change through the two global setters, also when an ASSERT has left the
  // test body early.
  void TearDown() override {
    SetInterfaceLanguage(kLanguageEnglish);
    SetClientServerMode(false);
  }
};

// ---- agent deployment ----

using Agent = CQelTermAgentParameters;

// The smallest set of members with which OK is enabled on opening. Password and agent file are
// left out because the dialog accepts them empty.
void PresetAgent(Agent* d) {
  d->m_strIPAddress = "192.168.1.10";
  d->m_strInstallDir = "C:\\Program Files\\Trevalo\\QelTerm";
  d->m_strUser = "Administrator";
}

// Follows the dialog from its opening values through the rule that enables OK to the values stored
// on OK. The edits build on one another, so the members checked at the end are the result of the
// steps before.
TEST_F(DialogsGui, AgentDeploymentOpensFilledAndEnablesOkByItsRule) {
  Shown<Agent> d;
  PresetAgent(d.dialog);
  d.Open();
  EXPECT_EQ(d->GetTitle(), "Deploy QelTerm agent on a terminal");
  EXPECT_EQ(d.Text(Agent::IDC_AGENT_GROUP), "Terminal parameters");
  EXPECT_EQ(d.Text(Agent::IDC_AGENT_ADDRESS_LABEL), "IP address: ");
  EXPECT_EQ(d.Text(Agent::IDC_AGENT_PASSWORD_LABEL), "Windows password: ");
  EXPECT_EQ(d.Text(IDOK), "&OK");
  EXPECT_EQ(d.Value(Agent::IDC_AGENT_ADDRESS), "192.168.1.10");
  EXPECT_EQ(d.Value(Agent::IDC_AGENT_USER), "Administrator");
  EXPECT_TRUE(d.Get<wxTextCtrl>(Agent::IDC_AGENT_PASSWORD)->HasFlag(wxTE_PASSWORD));
  EXPECT_TRUE(d.Enabled(IDOK));
  d.Screenshot("agent_deployment");

  struct Case {
    int field;
    const char* text;
    bool ok;
  } cases[] = {
      {Agent::IDC_AGENT_USER, "", false},
      {Agent::IDC_AGENT_USER, "Admin", true},
      {Agent::IDC_AGENT_INSTALL_DIR, "", false},
      {Agent::IDC_AGENT_INSTALL_DIR, "C:\\QelTerm", true},
      {Agent::IDC_AGENT_PASSWORD, "", true},
      {Agent::IDC_AGENT_FILE, "", true},
      {Agent::IDC_AGENT_ADDRESS, "192.168.", false},
      {Agent::IDC_AGENT_ADDRESS, "10.1.2.300", false},
      {Agent::IDC_AGENT_ADDRESS, "10.1.2.3", true},
  };
  for (const Case& c : cases) {
    d.Type(c.field, c.text);
    EXPECT_EQ(d.Enabled(IDOK), c.ok) << c.field << " '" << c.text << "'";
  }
  // Letters never get into the address field.
  d.Type(Agent::IDC_AGENT_ADDRESS, "10.x1.2.3");
  EXPECT_EQ(d.Value(Agent::IDC_AGENT_ADDRESS), "10.1.2.3");
  EXPECT_TRUE(d.Enabled(IDOK));

  d.Type(Agent::IDC_AGENT_PASSWORD, "Pa$$w0rd");
  d.Type(Agent::IDC_AGENT_FILE, "/srv/QelTermAgentSvc.exe");
  ASSERT_TRUE(d.Press(IDOK));
  EXPECT_EQ(d.Result(), IDOK);
  EXPECT_FALSE(d.StillOpen());
  EXPECT_EQ(d->m_strIPAddress, "10.1.2.3");
  EXPECT_EQ(d->m_strUser, "Admin");
  EXPECT_EQ(d->m_strInstallDir, "C:\\QelTerm");
  EXPECT_EQ(d->m_strPassword, "Pa$$w0rd");
  EXPECT_EQ(d->m_strAgentFile, "/srv/QelTermAgentSvc.exe");
}

// An address that can't be used opens as an empty field, and that disables OK. This covers no
// address, a text that is none, and one whose last part is 300, above 255. The member keeps the
// preset text because nothing is written back without OK.
TEST_F(DialogsGui, AgentDeploymentWithoutAnAddressCannotConfirm) {
  for (const char* preset : {"", "not-an-address", "192.168.1.300"}) {
    Shown<Agent> d;
    PresetAgent(d.dialog);
    d->m_strIPAddress = preset;
    d.Open();
    EXPECT_EQ(d.Value(Agent::IDC_AGENT_ADDRESS), "") << preset;
    EXPECT_FALSE(d.Enabled(IDOK)) << preset;
    EXPECT_FALSE(d.Press(IDOK));
    EXPECT_EQ(d->m_strIPAddress, preset);
  }
}

// Presses Browse three times with the file chooser replaced: cancelled, answered with a file,
// cancelled again.
TEST_F(DialogsGui, AgentFileBrowserStartsInTheRightFolderAndCancelKeepsTheFile) {
  Shown<Agent> d;
  PresetAgent(d.dialog);
  std::vector<std::string> starts;
  std::string answer;
  // Takes the place of the file chooser: it gets the folder to start in and returns false for a
  // cancel, or fills `chosen` and returns true. `answer` is captured by reference, so emptying it
  // between two presses turns the next one into a cancel.
  d->m_chooseAgentFile = [&](const std::string& start, std::string* chosen) {
    starts.push_back(start);
    if (answer.empty()) return false;
    *chosen = answer;
    return true;
  };
  d.Open();
  ASSERT_TRUE(d.Press(Agent::IDC_AGENT_BROWSE));
  answer = "/srv/agents/QelTermAgentSvc.exe";
  ASSERT_TRUE(d.Press(Agent::IDC_AGENT_BROWSE));
  EXPECT_EQ(d.Value(Agent::IDC_AGENT_FILE), "/srv/agents/QelTermAgentSvc.exe");
  answer.clear();
  ASSERT_TRUE(d.Press(Agent::IDC_AGENT_BROWSE));
  EXPECT_EQ(d.Value(Agent::IDC_AGENT_FILE), "/srv/agents/QelTermAgentSvc.exe");
  ASSERT_EQ(starts.size(), 3u);
  // With no file in the field the chooser starts in the WinPackages folder beside the program. The
  // first press was cancelled, so the second starts there too; the third starts in the folder of
  // the file picked by the second.
  EXPECT_EQ(starts[0], MakePath(GetModuleFolder(), "WinPackages"));
  EXPECT_EQ(starts[1], starts[0]);
  EXPECT_EQ(starts[2], "/srv/agents");
}

// The password field opens with the text kPasswordNotChanged, so the stored password can't be read
// from the control. Cancel leaves the user and the address typed here out of the members.
TEST_F(DialogsGui, AgentDeploymentNeverShowsAStoredPasswordAndCancelChangesNothing) {
  Shown<Agent> d;
  PresetAgent(d.dialog);
  d->m_strPassword = "St0red!";
  d.Open();
  EXPECT_NE(d.Value(Agent::IDC_AGENT_PASSWORD), "St0red!");
  EXPECT_EQ(d.Value(Agent::IDC_AGENT_PASSWORD), kPasswordNotChanged);
  d.Type(Agent::IDC_AGENT_USER, "Other");
  d.Type(Agent::IDC_AGENT_ADDRESS, "10.0.0.1");
  ASSERT_TRUE(d.Press(IDCANCEL));
  EXPECT_EQ(d.Result(), IDCANCEL);
  EXPECT_EQ(d->m_strUser, "Administrator");
  EXPECT_EQ(d->m_strIPAddress, "192.168.1.10");
  EXPECT_EQ(d->m_strPassword, "St0red!");
}

// The counterpart of the test above: the field still holds kPasswordNotChanged when OK is pressed,
// and that text must not replace the real password in the member.
TEST_F(DialogsGui, AgentDeploymentKeepsAnUntouchedStoredPassword) {
  Shown<Agent> d;
  PresetAgent(d.dialog);
  d->m_strPassword = "St0red!";
  d.Open();
  ASSERT_TRUE(d.Press(IDOK));
  EXPECT_EQ(d->m_strPassword, "St0red!");
}

// ---- softphone account ----

using Zoiper = CZoiperParametersDlg;

// OK is checked after each field in turn: user alone and user with password are not enough, and
// the context completes the set.
TEST_F(DialogsGui, SoftphoneAccountNeedsAllThreeFields) {
  Shown<Zoiper> d;
  d.Open();
  EXPECT_EQ(d->GetTitle(), "Zoiper account");
  EXPECT_EQ(d.Text(Zoiper::IDC_ZOIPER_USER_LABEL), "User &name");
  EXPECT_EQ(d.Text(Zoiper::IDC_ZOIPER_PASSWORD_LABEL), "Password: ");
  EXPECT_EQ(d.Text(Zoiper::IDC_ZOIPER_CONTEXT_LABEL), "Context");
  EXPECT_FALSE(d.Enabled(IDOK));
  d.Type(Zoiper::IDC_ZOIPER_USER, "1001");
  EXPECT_FALSE(d.Enabled(IDOK));
  d.Type(Zoiper::IDC_ZOIPER_PASSWORD, "x");
  EXPECT_FALSE(d.Enabled(IDOK));
  d.Type(Zoiper::IDC_ZOIPER_CONTEXT, "office");
  EXPECT_TRUE(d.Enabled(IDOK));
  d.Screenshot("softphone_account");
  ASSERT_TRUE(d.Press(IDOK));
  EXPECT_EQ(d.Result(), IDOK);
  EXPECT_EQ(d->m_strUser, "1001");
  EXPECT_EQ(d->m_strPassword, "x");
  EXPECT_EQ(d->m_strContext, "office");
}

// The first block leaves the password field untouched, so OK keeps the stored password while the
// context changes. The second empties the field on entry, and then OK is refused until something
// is typed.
TEST_F(DialogsGui, SoftphoneAccountEditedKeepsItsPasswordHidden) {
  {
    Shown<Zoiper> d;
    d->m_strUser = "1001";
    d->m_strPassword = "sip-secret";
    d->m_strContext = "office";
    d.Open();
    EXPECT_TRUE(d.Get<wxTextCtrl>(Zoiper::IDC_ZOIPER_PASSWORD)->HasFlag(wxTE_PASSWORD));
    EXPECT_EQ(d.Value(Zoiper::IDC_ZOIPER_PASSWORD), kPasswordNotChanged);
    EXPECT_TRUE(d.Enabled(IDOK));
    d.Type(Zoiper::IDC_ZOIPER_CONTEXT, "lab");
    ASSERT_TRUE(d.Press(IDOK));
    EXPECT_EQ(d->m_strPassword, "sip-secret");
    EXPECT_EQ(d->m_strContext, "lab");
  }
  {
    Shown<Zoiper> d;
    d->m_strUser = "1001";
    d->m_strPassword = "sip-secret";
    d->m_strContext = "office";
    d.Open();
    // Entering the field empties it: OK waits for a new password.
    d.dialog->FindWindow(Zoiper::IDC_ZOIPER_PASSWORD)->SetFocus();
    // Calling this directly makes the test independent of whether the focus event arrives under
    // Xvfb. An empty field is not the same as an untouched one: kPasswordNotChanged counts as
    // filled for the OK rule, the empty text does not.
    dynamic_cast<CPasswordField*>(d.dialog->FindWindow(Zoiper::IDC_ZOIPER_PASSWORD))->ClearPlaceholder();
    Pump();
    EXPECT_EQ(d.Value(Zoiper::IDC_ZOIPER_PASSWORD), "");
    EXPECT_FALSE(d.Enabled(IDOK));
    d.Type(Zoiper::IDC_ZOIPER_USER, "1002");
    ASSERT_TRUE(d.Press(IDCANCEL));
    EXPECT_EQ(d->m_strUser, "1001");
    EXPECT_EQ(d->m_strPassword, "sip-secret");
  }
}

// ---- text viewer ----

TEST_F(DialogsGui, TextViewerShowsItsTextInTheFixedFont) {
  Shown<CTextDlg> d;
  d->m_strCaption = "USB Devices";
  d->m_strLabel = "List of USB devices:";
  // A formatted line takes 20 + 25 + 10 + 10 characters for its columns and 3 times 3 for the
  // separators, 74 in all, since no text here is wider than its column. That fits the buffer and
  // is also the length of the dashed line.
  char line[200];
  std::snprintf(line, sizeof line, "%-20s | %-25s | %-10s | %-10s", "Manufacturer", "Product", "VendorID", "ProductID");
  std::string body = std::string(line) + "\n" + std::string(74, '-') + "\n";
  std::snprintf(line, sizeof line, "%-20s | %-25s | %-10s | %-10s", "Logitech", "USB Receiver", "046d", "c52b");
  body += line;
  d->m_strText = body;
  d->m_bFixedFont = 1;
  d.Open();
  EXPECT_EQ(d->GetTitle(), "USB Devices");
  EXPECT_EQ(d.Text(CTextDlg::IDC_TEXT_LABEL), "List of USB devices:");
  EXPECT_EQ(d.Value(CTextDlg::IDC_TEXT_BODY), body);
  EXPECT_FALSE(d.Get<wxTextCtrl>(CTextDlg::IDC_TEXT_BODY)->IsEditable());
  // The columns are padded with spaces, so they line up only in a fixed-width font.
  EXPECT_TRUE(d->Body()->GetFont().IsFixedWidth());
  EXPECT_EQ(d.Text(IDOK), "Close");
  d.Screenshot("text_viewer");
  ASSERT_TRUE(d.Press(IDOK));
  EXPECT_FALSE(d.StillOpen());
}

// With no caption given, the dialog keeps its own title, and without m_bFixedFont the text does
// not get the dialog's fixed font.
TEST_F(DialogsGui, TextViewerKeepsItsCaptionAndFontByDefault) {
  // Set before the dialog is built, so the labels come out in French whether they are read on
  // construction or on opening.
  SetInterfaceLanguage(kLanguageFrench);
  Shown<CTextDlg> d;
  // In UTF-8 the byte E9 opens a three-byte sequence, which the following space can't continue, so
  // the text is not valid UTF-8. Taken byte by byte, E9 is the character é.
  d->m_strText = std::string("caf\xe9 ancien");  // not UTF-8: shown byte by byte
  d.Open();
  EXPECT_EQ(d->GetTitle(), "Affichage");
  EXPECT_EQ(d.Text(IDOK), "Fermer");
  EXPECT_EQ(d.Value(CTextDlg::IDC_TEXT_BODY), "café ancien");
  EXPECT_NE(d->Body()->GetFont(), d->FixedFont());
}

// ---- ICA client parameter ----

using WFParam = CWFClientParamDlg;

// A new parameter opens on entry 0, which is a group heading and not a parameter, so OK is
// disabled until a real entry is chosen.
TEST_F(DialogsGui, IcaParameterNewChoosesAValueParameter) {
  Shown<WFParam> d;
  d->m_nExpertMode = 0;
  d.Open();
  auto* list = d.Get<wxChoice>(WFParam::IDC_WFPARAM_LIST);
  EXPECT_EQ(d->GetTitle(), "ICA client parameter");
  EXPECT_EQ(list->GetSelection(), 0);
  EXPECT_EQ(list->GetString(0), "-- Display --");
  EXPECT_EQ(list->GetString(1), "   Deep Compression");
  EXPECT_FALSE(d.Enabled(IDOK));
  EXPECT_FALSE(d.Visible(WFParam::IDC_WFPARAM_EXPERT));
  // SetSelection raises no event, so the choice event is sent by hand. Entry 10 takes a typed
  // value: the edit field shows in place of the truth buttons and already holds 352.
  list->SetSelection(10);
  d.Send(list, wxEVT_CHOICE);
  Pump();
  EXPECT_TRUE(d.Visible(WFParam::IDC_WFPARAM_VALUE));
  EXPECT_FALSE(d.Visible(WFParam::IDC_WFPARAM_TRUE));
  EXPECT_EQ(d.Value(WFParam::IDC_WFPARAM_VALUE), "352");
  EXPECT_TRUE(d.Enabled(IDOK));
  d.Type(WFParam::IDC_WFPARAM_VALUE, "");
  EXPECT_FALSE(d.Enabled(IDOK));
  // Press returns false because the button is disabled; an empty value can't be confirmed.
  EXPECT_FALSE(d.Press(IDOK));
  d.Type(WFParam::IDC_WFPARAM_VALUE, "640");
  ASSERT_TRUE(d.Press(IDOK));
  EXPECT_EQ(d.Result(), IDOK);
  EXPECT_EQ(d->m_strName, "HDXWebCamWidth");
  EXPECT_EQ(d->m_strValue, "640");
}

// In expert mode the entries also carry the parameter's internal name in brackets. The given value
// "never" has to survive a detour to another entry of the list.
TEST_F(DialogsGui, IcaParameterEditShowsTheGivenValueAgain) {
  Shown<WFParam> d;
  d->m_nExpertMode = 1;
  d->m_strName = "HDXFlashUseFlashRemoting";
  d->m_strValue = "never";
  d.Open();
  auto* list = d.Get<wxChoice>(WFParam::IDC_WFPARAM_LIST);
  EXPECT_EQ(list->GetSelection(), 4);
  EXPECT_EQ(list->GetString(4), "   Flash Optimization (HDXFlashUseFlashRemoting)");
  EXPECT_TRUE(d.Visible(WFParam::IDC_WFPARAM_EXPERT));
  // The first half is the name and value the dialog was given; after "Sel:" comes the chosen
  // entry. The second half reads Ask although the button for "never" is the one set, so it doesn't
  // follow the buttons.
  EXPECT_EQ(d.Text(WFParam::IDC_WFPARAM_EXPERT), "HDXFlashUseFlashRemoting/never, Sel:HDXFlashUseFlashRemoting/Ask");
  EXPECT_TRUE(d.Get<wxRadioButton>(WFParam::IDC_WFPARAM_NEVER)->GetValue());
  EXPECT_EQ(d.Text(WFParam::IDC_WFPARAM_ALWAYS), "Always");
  d.Screenshot("ica_parameter");
  // Entry 1 offers no "never", so its button is hidden and the True button is set instead. Going
  // back to entry 4 must bring back the given value "never", not the Ask shown for that entry.
  list->SetSelection(1);
  d.Send(list, wxEVT_CHOICE);
  Pump();
  EXPECT_TRUE(d.Get<wxRadioButton>(WFParam::IDC_WFPARAM_TRUE)->GetValue());
  EXPECT_FALSE(d.Visible(WFParam::IDC_WFPARAM_NEVER));
  list->SetSelection(4);
  d.Send(list, wxEVT_CHOICE);
  Pump();
  EXPECT_TRUE(d.Get<wxRadioButton>(WFParam::IDC_WFPARAM_NEVER)->GetValue());
  // Changes the choice right before Cancel, so the unchanged member below shows that the buttons
  // are read on OK and not as they are clicked.
  d.Check(WFParam::IDC_WFPARAM_ALWAYS, true);
  ASSERT_TRUE(d.Press(IDCANCEL));
  EXPECT_EQ(d->m_strValue, "never");
}

// Covers two parameters whose stored value differs from the given one after a plain OK: "yes" is
// not taken as a truth and becomes "False", and the connection bar has no False button, so its "0"
// becomes "1".
TEST_F(DialogsGui, IcaParameterStoresFalseForAnUnknownTruthAndOneForTheBar) {
  {
    Shown<WFParam> d;
    d->m_nExpertMode = 0;
    d->m_strName = "DynamicCDM";
    d->m_strValue = "yes";
    d.Open();
    EXPECT_TRUE(d.Get<wxRadioButton>(WFParam::IDC_WFPARAM_FALSE)->GetValue());
    ASSERT_TRUE(d.Press(IDOK));
    EXPECT_EQ(d->m_strValue, "False");
  }
  {
    Shown<WFParam> d;
    d->m_nExpertMode = 0;
    d->m_strName = "ConnectionBar";
    d->m_strValue = "0";
    d.Open();
    EXPECT_FALSE(d.Visible(WFParam::IDC_WFPARAM_FALSE));
    ASSERT_TRUE(d.Press(IDOK));
    EXPECT_EQ(d->m_strValue, "1");
  }
}

// ---- one-value dialogs ----

TEST_F(DialogsGui, ModalRunEndsWithOkAndTheTypedText) {
  // On the stack, since the modal run is over before the scope ends. The call has to be queued
  // before DoModal, which blocks; the modal loop then picks it up, and its press of OK makes
  // DoModal return.
  CGetTextDlg dialog(nullptr);
  dialog.m_strCaption = "Template name";
  dialog.m_strText = "old";
  // Typed and confirmed from inside the modal loop.
  dialog.CallAfter([&dialog] {
    auto* field = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(CGetTextDlg::IDC_GETTEXT_TEXT));
    // ASSERT_NE returns from the enclosing function, here the lambda, which is allowed because the
    // lambda returns void.
    ASSERT_NE(field, nullptr);
    field->SetValue("Thin clients 2026");
    wxCommandEvent press(wxEVT_BUTTON, IDOK);
    press.SetEventObject(dialog.FindWindow(IDOK));
    dialog.FindWindow(IDOK)->GetEventHandler()->ProcessEvent(press);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.m_strText, "Thin clients 2026");
}

TEST_F(DialogsGui, ModalRunEndsWithCancelOnEscape) {
  CGetTextDlg dialog(nullptr);
  dialog.m_strText = "kept";
  dialog.CallAfter([&dialog] {
    dynamic_cast<wxTextCtrl*>(dialog.FindWindow(CGetTextDlg::IDC_GETTEXT_TEXT))->SetValue("changed");
    // What the Escape key does: the dialog's escape button is pressed.
    wxCommandEvent press(wxEVT_BUTTON, IDCANCEL);
    press.SetEventObject(dialog.FindWindow(IDCANCEL));
    dialog.FindWindow(IDCANCEL)->GetEventHandler()->ProcessEvent(press);
  });
  // The queued call presses Cancel itself instead of sending a key, so this check ties the two
  // together: Escape is bound to the same button.
  EXPECT_EQ(dialog.GetEscapeId(), IDCANCEL);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.m_strText, "kept");
}

// A single character is enough for OK, and removing it disables OK again. The spaces around "
// tc-042 " come back as typed, so the dialog doesn't trim. With m_bAllowEmpty set, the empty text
// can be confirmed as well.
TEST_F(DialogsGui, GetTextNeedsATextUnlessEmptyIsAllowed) {
  Shown<CGetTextDlg> d;
  d->m_strCaption = "Search terminal";
  d->m_strPrompt = "Name, IP adress or serial number:";
  d.Open();
  EXPECT_EQ(d->GetTitle(), "Search terminal");
  EXPECT_EQ(d.Text(CGetTextDlg::IDC_GETTEXT_PROMPT), "Name, IP adress or serial number:");
  EXPECT_FALSE(d.Enabled(IDOK));
  d.Type(CGetTextDlg::IDC_GETTEXT_TEXT, "a");
  EXPECT_TRUE(d.Enabled(IDOK));
  d.Type(CGetTextDlg::IDC_GETTEXT_TEXT, "");
  EXPECT_FALSE(d.Enabled(IDOK));
  d.Type(CGetTextDlg::IDC_GETTEXT_TEXT, "  tc-042 ");
  d.Screenshot("get_text");
  ASSERT_TRUE(d.Press(IDOK));
  EXPECT_EQ(d->m_strText, "  tc-042 ");

  Shown<CGetTextDlg> empty;
  empty->m_bAllowEmpty = 1;
  empty->m_strText = "old";
  empty.Open();
  empty.Type(CGetTextDlg::IDC_GETTEXT_TEXT, "");
  EXPECT_TRUE(empty.Enabled(IDOK));
  ASSERT_TRUE(empty.Press(IDCANCEL));
  EXPECT_EQ(empty->m_strText, "old");
}

// Unlike the password fields that open with kPasswordNotChanged, this dialog puts the preset
// itself in the masked field. An empty password can be confirmed, and a preset with quotes and
// spaces comes back exactly.
TEST_F(DialogsGui, GetPasswordReturnsWhatWasTypedAndMasksAPreset) {
  {
    Shown<CGetPasswordDlg> d;
    d->m_strCaption = "Terminal password";
    d.Open();
    EXPECT_EQ(d->GetTitle(), "Terminal password");
    EXPECT_EQ(d.Text(CGetPasswordDlg::IDC_GETPASSWORD_LABEL), "&Password: ");
    EXPECT_TRUE(d.Get<wxTextCtrl>(CGetPasswordDlg::IDC_GETPASSWORD_PASSWORD)->HasFlag(wxTE_PASSWORD));
    d.Screenshot("get_password");
    ASSERT_TRUE(d.Press(IDOK));
    EXPECT_EQ(d->m_strPassword, "");
  }
  {
    // The title the terminal's password option gives, in its longer
    // French form: wider than the field, it still shows whole.
    Shown<CGetPasswordDlg> d;
    d->m_strCaption = "Saisir le mot de passe d'authentification des terminaux";
    d.Open();
    // Measures the title in the dialog's font made bold and asks for a dialog wider than that, so
    // the length of the title and not just that of the field decides the width.
    int titleWidth = 0;
    wxFont bold = d->GetFont();
    bold.MakeBold();
    d->GetTextExtent(d->GetTitle(), &titleWidth, nullptr, nullptr, nullptr, &bold);
    EXPECT_GT(d->GetSize().x, titleWidth) << d->GetSize().x;
    d.Screenshot("get_password_long_title");
    ASSERT_TRUE(d.Press(IDCANCEL));
  }
  {
    // The field holds the preset password itself, masked (never a
    // stand-in text): OK without a change gives it back exactly.
    Shown<CGetPasswordDlg> d;
    d->m_strPassword = "pre \"set\" 7";
    d.Open();
    EXPECT_EQ(d.Value(CGetPasswordDlg::IDC_GETPASSWORD_PASSWORD), "pre \"set\" 7");
    EXPECT_TRUE(d.Get<wxTextCtrl>(CGetPasswordDlg::IDC_GETPASSWORD_PASSWORD)->HasFlag(wxTE_PASSWORD));
    ASSERT_TRUE(d.Press(IDOK));
    EXPECT_EQ(d->m_strPassword, "pre \"set\" 7");
  }
  {
    Shown<CGetPasswordDlg> d;
    d->m_strPassword = "preset";
    d.Open();
    // Empties the field through its own control, so the text typed next replaces the preset and
    // doesn't depend on it.
    d->Field()->Clear();
    EXPECT_EQ(d.Value(CGetPasswordDlg::IDC_GETPASSWORD_PASSWORD), "");
    d.Type(CGetPasswordDlg::IDC_GETPASSWORD_PASSWORD, "n3w");
    ASSERT_TRUE(d.Press(IDOK));
    EXPECT_EQ(d->m_strPassword, "n3w");
  }
}

// Neither dialog alters its text: an empty message may be sent, and the angle brackets of a
// message are kept as they are. For the package address, both the text and the box are changed
// before Cancel, and both members must keep their values.
TEST_F(DialogsGui, MessageAndPackageAddressComeBackAsTyped) {
  {
    Shown<CMessageDlg> d;
    d.Open();
    EXPECT_EQ(d->GetTitle(), "Message label to send");
    EXPECT_EQ(d.Text(CMessageDlg::IDC_MESSAGE_LABEL), "Message &text:");
    EXPECT_TRUE(d.Enabled(IDOK));
    ASSERT_TRUE(d.Press(IDOK));
    EXPECT_EQ(d->m_strMessage, "");
  }
  {
    Shown<CMessageDlg> d;
    d.Open();
    d.Type(CMessageDlg::IDC_MESSAGE_TEXT, "Reboot at 18:00 <b>today</b>");
    d.Screenshot("message");
    ASSERT_TRUE(d.Press(IDOK));
    EXPECT_EQ(d->m_strMessage, "Reboot at 18:00 <b>today</b>");
  }
  {
    Shown<CPkgURIDlg> d;
    d->m_strURL = "http://repo.example.invalid/pkgs";
    d.Open();
    EXPECT_EQ(d->GetTitle(), "Update packages URL on this group");
    EXPECT_EQ(d.Text(CPkgURIDlg::IDC_PKGURI_LABEL), "Update URL: ");
    EXPECT_EQ(d.Text(CPkgURIDlg::IDC_PKGURI_FORCE), "&Force packages update");
    EXPECT_EQ(d.Value(CPkgURIDlg::IDC_PKGURI_URL), "http://repo.example.invalid/pkgs");
    d.Check(CPkgURIDlg::IDC_PKGURI_FORCE, true);
    d.Screenshot("package_address");
    d.Type(CPkgURIDlg::IDC_PKGURI_URL, "");
    ASSERT_TRUE(d.Press(IDCANCEL));
    EXPECT_EQ(d->m_strURL, "http://repo.example.invalid/pkgs");
    EXPECT_EQ(d->m_bForce, 0);
  }
  {
    Shown<CPkgURIDlg> d;
    d.Open();
    d.Type(CPkgURIDlg::IDC_PKGURI_URL, "ftp://mirror/x");
    d.Check(CPkgURIDlg::IDC_PKGURI_FORCE, true);
    ASSERT_TRUE(d.Press(IDOK));
    EXPECT_EQ(d->m_strURL, "ftp://mirror/x");
    EXPECT_EQ(d->m_bForce, 1);
  }
}

// OK starts disabled although the field is filled, because a confirmation only makes sense after
// an edit.
TEST_F(DialogsGui, EditFileConfirmsOnlyAfterAChange) {
  Shown<CEditFileDlg> d;
  d->m_strCaption = "Edit configuration file";
  d->m_strText = "[Terminal]\nName=tc-042\nScreen=1024x768\n";
  d.Open();
  EXPECT_EQ(d->GetTitle(), "Edit configuration file");
  EXPECT_EQ(d.Value(CEditFileDlg::IDC_EDITFILE_TEXT), "[Terminal]\nName=tc-042\nScreen=1024x768\n");
  EXPECT_FALSE(d.Enabled(IDOK));
  // Equal ends mean that nothing is selected on opening. A selected text would be replaced as a
  // whole by the first key typed.
  long from = 0, to = 0;
  d->Text()->GetSelection(&from, &to);
  EXPECT_EQ(from, to);
  d.Screenshot("edit_file");
  EXPECT_FALSE(d.Press(IDOK));
  d.Type(CEditFileDlg::IDC_EDITFILE_TEXT, "[Terminal]\nName=tc-043\nScreen=1024x768\n");
  EXPECT_TRUE(d.Enabled(IDOK));
  // Types the original text back. OK stays enabled, so the dialog goes by an edit having happened
  // and doesn't compare the text with the one it opened with.
  d.Type(CEditFileDlg::IDC_EDITFILE_TEXT, "[Terminal]\nName=tc-042\nScreen=1024x768\n");
  EXPECT_TRUE(d.Enabled(IDOK));
  d.Type(CEditFileDlg::IDC_EDITFILE_TEXT, "x=1\n");
  ASSERT_TRUE(d.Press(IDOK));
  EXPECT_EQ(d->m_strText, "x=1\n");
}

// A file text that is not UTF-8 has to go back in its own encoding, or saving it would change
// bytes the user didn't touch.
TEST_F(DialogsGui, EditFileCancelAndEightBitTextsKeepTheirBytes) {
  {
    Shown<CEditFileDlg> d;
    d->m_strText = "a=1\n";
    d.Open();
    d.Type(CEditFileDlg::IDC_EDITFILE_TEXT, "b=2\n");
    ASSERT_TRUE(d.Press(IDCANCEL));
    EXPECT_EQ(d->m_strText, "a=1\n");
  }
  {
    Shown<CEditFileDlg> d;
    d->m_strText = "Name=Caf\xe9\n";
    d.Open();
    EXPECT_EQ(d.Value(CEditFileDlg::IDC_EDITFILE_TEXT), "Name=Café\n");
    // Typed as UTF-8, where é is the two bytes C3 A9. The member was given with é as the single
    // byte E9, so OK stores E9 again, followed by the new "s".
    d.Type(CEditFileDlg::IDC_EDITFILE_TEXT, "Name=Caf\xc3\xa9s\n");
    ASSERT_TRUE(d.Press(IDOK));
    EXPECT_EQ(d->m_strText, "Name=Caf\xe9s\n");
  }
}

TEST_F(DialogsGui, DateTimePickersRunAsAClock) {
  Shown<CGetDateTimeDlg> d;
  d.Open();
  EXPECT_EQ(d->GetTitle(), "Set date/time");
  EXPECT_FALSE(d.Visible(CGetDateTimeDlg::IDC_DATETIME_GMT));
  // One second before the year ends, so a single tick has to carry through every part: 31 December
  // 2026 23:59:59 becomes 1 January 2027 00:00:00, and the date picker must move along with the
  // time picker.
  wxDateTime start(31, wxDateTime::Dec, 2026, 23, 59, 59);
  d->DatePicker()->SetValue(start);
  d->TimePicker()->SetValue(start);
  // Called directly instead of waiting for a timer. No events are processed between setting the
  // pickers and reading them back, so the second is exactly 0; after the screenshot, only year,
  // month and hour are compared.
  d->Tick();
  EXPECT_EQ(d->DatePicker()->GetValue().GetYear(), 2027);
  EXPECT_EQ(d->TimePicker()->GetValue().GetSecond(), 0);
  d.Screenshot("date_time");
  ASSERT_TRUE(d.Press(IDOK));
  EXPECT_EQ(d->m_dateTime.GetYear(), 2027);
  EXPECT_EQ(d->m_dateTime.GetMonth(), wxDateTime::Jan);
  EXPECT_EQ(d->m_dateTime.GetHour(), 0);
}

// ---- scan properties ----

using Scan = CScanPropertiesDlg;

void PresetScan(Scan* d) {
  d->m_bChoiceTo = 1;
  d->m_nIPCount = 10;
  d->m_dwFirstIP = IPv4HostToNetwork(0xC0A8010Au);
  d->m_dwLastIP = IPv4HostToNetwork(0xC0A80113u);
  d->m_strPorts = "22,8443";
  d->m_bBroadcast = 0;
}

TEST_F(DialogsGui, ScanOpensWithTheSavedPortsAndAddresses) {
  Shown<Scan> d;
  PresetScan(d.dialog);
  d.Open();
  EXPECT_EQ(d->GetTitle(), "Scanning parameters");
  EXPECT_EQ(d.Value(Scan::IDC_SCAN_PORTS), "22,8443");
  EXPECT_EQ(d.Text(Scan::IDC_SCAN_EXAMPLE), "Ex: 443[,...]");
  EXPECT_EQ(d.Value(Scan::IDC_SCAN_FIRST), "192.168.1.10");
  EXPECT_EQ(d.Value(Scan::IDC_SCAN_LAST), "192.168.1.19");
  EXPECT_EQ(d.Text(Scan::IDC_SCAN_CHOICE_TO), "&To: ");
  EXPECT_EQ(d.Text(Scan::IDC_SCAN_PORTS_LABEL), "&Port: ");
  // The two radio buttons decide which end of the range can be edited: with "To" chosen the last
  // address is enabled and the count is not.
  EXPECT_TRUE(d.Get<wxRadioButton>(Scan::IDC_SCAN_CHOICE_TO)->GetValue());
  EXPECT_TRUE(d.Enabled(Scan::IDC_SCAN_LAST));
  EXPECT_FALSE(d.Enabled(Scan::IDC_SCAN_COUNT));
  EXPECT_FALSE(d.Visible(Scan::IDC_SCAN_LINUX));
  EXPECT_FALSE(d.Visible(Scan::IDC_SCAN_WINDOWS));
  EXPECT_TRUE(d.Enabled(IDOK));
  d.Screenshot("scan_properties");
  ASSERT_TRUE(d.Press(IDOK));
  EXPECT_EQ(d.Result(), IDOK);
  EXPECT_EQ(d->m_strPorts, "22,8443");
  EXPECT_EQ(d->m_nIPCount, 10u);
  EXPECT_EQ(d->m_dwFirstIP, IPv4HostToNetwork(0xC0A8010Au));
}

// Three lists that fail in different ways: a text, a 0 after a valid port, and 70000, above the
// limit of 65535. OK stays enabled for them and the check comes on pressing it, with one message
// per attempt and the dialog left open.
TEST_F(DialogsGui, ScanRefusesAPortThatIsNoPort) {
  Shown<Scan> d;
  PresetScan(d.dialog);
  d.Open();
  for (const char* ports : {"abc", "22,0", "70000"}) {
    d.Type(Scan::IDC_SCAN_PORTS, ports);
    ASSERT_TRUE(d.Press(IDOK));
    EXPECT_TRUE(d.StillOpen()) << ports;
  }
  ASSERT_EQ(d.messages.size(), 3u);
  EXPECT_EQ(d.messages[0].first,
            "'abc' is not a port number: each port must be a number from 1 to 65535 (Ex: 443[,...]).");
  EXPECT_EQ(d.messages[0].second, "Information");
  EXPECT_EQ(d->m_strPorts, "22,8443");  // nothing stored, nothing scanned
  d.Type(Scan::IDC_SCAN_PORTS, "22,443");
  ASSERT_TRUE(d.Press(IDOK));
  EXPECT_EQ(d.Result(), IDOK);
  EXPECT_EQ(d->m_strPorts, "22,443");
}

// Goes through three outcomes of OK on one dialog: a range refused outright, a count refused
// outright, and a count that needs a confirmation. The message list keeps growing, so each index
// belongs to one attempt.
TEST_F(DialogsGui, ScanRefusesAReversedRangeAndAsksForAHugeOne) {
  Shown<Scan> d;
  PresetScan(d.dialog);
  d.Open();
  d.Type(Scan::IDC_SCAN_LAST, "192.168.1.9");
  ASSERT_TRUE(d.Press(IDOK));
  EXPECT_TRUE(d.StillOpen());
  ASSERT_EQ(d.messages.size(), 1u);
  EXPECT_EQ(d.messages[0].first, "Inconsistency issue with IP adresses (IP2 < IP1). Thanks to fix values");
  EXPECT_EQ(d.messages[0].second, "Information");

  // Switches to a range given by its count. The reversed last address stays in its disabled field
  // and no longer matters: the scan of 513 below is accepted with it.
  d.Check(Scan::IDC_SCAN_CHOICE_COUNT, true);
  EXPECT_FALSE(d.Enabled(Scan::IDC_SCAN_LAST));
  EXPECT_TRUE(d.Enabled(Scan::IDC_SCAN_COUNT));
  d.Type(Scan::IDC_SCAN_COUNT, "65537");
  ASSERT_TRUE(d.Press(IDOK));
  ASSERT_EQ(d.messages.size(), 2u);
  EXPECT_EQ(d.messages[1].first,
            "The number of terminals to scan is 65536 (65537).\nScan is impossible, thanks to fix values.");
  // Large enough to be asked about, but not refused as 65537 was. Answering No keeps the dialog
  // open and the saved count at 10; the same count goes through once the answer is Yes.
  d.Type(Scan::IDC_SCAN_COUNT, "513");
  d.answer = IDNO;
  ASSERT_TRUE(d.Press(IDOK));
  ASSERT_EQ(d.messages.size(), 3u);
  EXPECT_EQ(d.messages[2].second, "Confirmation");
  EXPECT_TRUE(d.StillOpen());
  EXPECT_EQ(d->m_nIPCount, 10u);
  d.answer = IDYES;
  d.Type(Scan::IDC_SCAN_PORTS, "443");
  ASSERT_TRUE(d.Press(IDOK));
  EXPECT_FALSE(d.StillOpen());
  EXPECT_EQ(d.Result(), IDOK);
  EXPECT_EQ(d->m_nIPCount, 513u);
  EXPECT_EQ(d->m_bChoiceTo, 0);
  EXPECT_EQ(d->m_strPorts, "443");
}

// Without broadcast an empty or incomplete first address disables OK. Ticking broadcast hides the
// range and the ports, and what is left in those hidden fields then doesn't count against OK.
TEST_F(DialogsGui, ScanBroadcastHidesTheRangeAndDoesNotNeedAnAddress) {
  Shown<Scan> d;
  PresetScan(d.dialog);
  d.Open();
  d.Type(Scan::IDC_SCAN_FIRST, "");
  EXPECT_FALSE(d.Enabled(IDOK));
  d.Type(Scan::IDC_SCAN_FIRST, "192.168.1");
  EXPECT_FALSE(d.Enabled(IDOK));
  d.Check(Scan::IDC_SCAN_BROADCAST, true);
  EXPECT_TRUE(d.Enabled(IDOK));
  for (int id : {Scan::IDC_SCAN_FIRST_LABEL, Scan::IDC_SCAN_FIRST, Scan::IDC_SCAN_CHOICE_TO,
                 Scan::IDC_SCAN_CHOICE_COUNT, Scan::IDC_SCAN_LAST, Scan::IDC_SCAN_COUNT, Scan::IDC_SCAN_PORTS_LABEL,
                 Scan::IDC_SCAN_PORTS, Scan::IDC_SCAN_EXAMPLE}) {
    EXPECT_FALSE(d.Visible(id)) << id;
  }
  d.Screenshot("scan_broadcast");
  ASSERT_TRUE(d.Press(IDOK));
  EXPECT_EQ(d.Result(), IDOK);
  EXPECT_EQ(d->m_bBroadcast, 1);
  // The incomplete hidden address kept the saved one.
  EXPECT_EQ(d->m_dwFirstIP, IPv4HostToNetwork(0xC0A8010Au));
}

// The port and the box are both changed before Cancel, so an early write to either member would
// show up below.
TEST_F(DialogsGui, ScanCancelChangesNothingAndSpeaksFrench) {
  SetInterfaceLanguage(kLanguageFrench);
  Shown<Scan> d;
  PresetScan(d.dialog);
  d.Open();
  EXPECT_EQ(d->GetTitle().utf8_string(), "Paramètres du scan");
  EXPECT_EQ(d.Text(Scan::IDC_SCAN_FIRST_LABEL), "&De : ");
  EXPECT_EQ(d.Text(IDCANCEL), "&Annuler");
  d.Type(Scan::IDC_SCAN_PORTS, "1");
  d.Check(Scan::IDC_SCAN_BROADCAST, true);
  ASSERT_TRUE(d.Press(IDCANCEL));
  EXPECT_EQ(d.Result(), IDCANCEL);
  EXPECT_EQ(d->m_strPorts, "22,8443");
  EXPECT_EQ(d->m_bBroadcast, 0);
}

// ---- group properties ----

using Folder = CFolderPropertiesDlg;

// Values that pass the dialog's checks in both modes. The root password starts as
// kPasswordNotChanged, which tells the caller to leave the password alone when it comes back.
void PresetFolder(Folder* d) {
  d->m_strName = "Accounting";
  d->m_strTimeRange = "20:00-21:00";
  d->m_nMaxTerminals = 50;
  d->m_nMaxBandwidth = 0;
  d->m_strIPRanges = "192.168.4.0/24";
  d->m_strRootPassword = kPasswordNotChanged;
  d->m_bIgnoreReassignIP = 1;
}

// Client/server mode brings all the fields into view, so their filters, the limits checked on OK
// and the values stored are tested here in one run.
TEST_F(DialogsGui, GroupPropertiesInClientServerMode) {
  SetClientServerMode(true);
  Shown<Folder> d;
  PresetFolder(d.dialog);
  d.Open();
  EXPECT_EQ(d->GetTitle(), "Folder properties");
  EXPECT_EQ(d.Text(Folder::IDC_FOLDER_OPTIONS), "Update &options");
  EXPECT_EQ(d.Value(Folder::IDC_FOLDER_NAME), "Accounting");
  EXPECT_EQ(d.Value(Folder::IDC_FOLDER_MAXTERM), "50");
  EXPECT_TRUE(d.Visible(Folder::IDC_FOLDER_PASSWORD));
  EXPECT_TRUE(d.Get<wxTextCtrl>(Folder::IDC_FOLDER_PASSWORD)->HasFlag(wxTE_PASSWORD));
  EXPECT_TRUE(d.Get<wxCheckBox>(Folder::IDC_FOLDER_IGNORE_REASSIGN)->GetValue());
  d.Screenshot("group_properties");

  d.Type(Folder::IDC_FOLDER_NAME, "");
  EXPECT_FALSE(d.Enabled(IDOK));
  // A name with the tree's mark of an unsaved change is refused as an
  // empty one is.
  d.Type(Folder::IDC_FOLDER_NAME, "Accounting*");
  EXPECT_FALSE(d.Enabled(IDOK));
  d.Type(Folder::IDC_FOLDER_NAME, "Accounting 2");
  EXPECT_TRUE(d.Enabled(IDOK));
  // The filter lets 6000 in; OK refuses it.
  d.Type(Folder::IDC_FOLDER_MAXTERM, "6000");
  EXPECT_EQ(d.Value(Folder::IDC_FOLDER_MAXTERM), "6000");
  ASSERT_TRUE(d.Press(IDOK));
  EXPECT_TRUE(d.StillOpen());
  ASSERT_EQ(d.messages.size(), 1u);
  EXPECT_EQ(d.messages[0].first,
            "The value for 'Max number of concurrent terminals' has to be in between '0' and '5000' / filled: "
            "'6000'.\nPlease fix");
  // The upper limit itself is accepted, so the next press gets past the terminals to the
  // bandwidth: 20000 is refused with a message naming 10000 as the limit. Again the dialog stays
  // open, and 512 then lets OK through.
  d.Type(Folder::IDC_FOLDER_MAXTERM, "5000");
  d.Type(Folder::IDC_FOLDER_BANDWIDTH, "20000");
  ASSERT_TRUE(d.Press(IDOK));
  ASSERT_EQ(d.messages.size(), 2u);
  EXPECT_NE(d.messages[1].first.find("'10000'"), std::string::npos);
  d.Type(Folder::IDC_FOLDER_BANDWIDTH, "512");
  // The ranges field keeps digits, ".", ";" and "/".
  d.Type(Folder::IDC_FOLDER_IPRANGES, "192.168.4.0/24;10.0.0.0/8x");
  EXPECT_EQ(d.Value(Folder::IDC_FOLDER_IPRANGES), "192.168.4.0/24;10.0.0.0/8");
  ASSERT_TRUE(d.Press(IDOK));
  EXPECT_EQ(d.Result(), IDOK);
  EXPECT_EQ(d->m_strName, "Accounting 2");
  EXPECT_EQ(d->m_nMaxTerminals, 5000u);
  EXPECT_EQ(d->m_nMaxBandwidth, 512u);
  EXPECT_EQ(d->m_strIPRanges, "192.168.4.0/24;10.0.0.0/8");
  // Untouched, the password comes back as the placeholder: unchanged.
  EXPECT_EQ(d->m_strRootPassword, kPasswordNotChanged);
}

// Entering the field and leaving it empty is a real value: OK returns the empty text, not
// kPasswordNotChanged. Clearing a password and keeping it are thus told apart.
TEST_F(DialogsGui, GroupRootPasswordEmptiesWhenEntered) {
  SetClientServerMode(true);
  for (const char* typed : {"", "n3w-root"}) {
    Shown<Folder> d;
    PresetFolder(d.dialog);
    d.Open();
    EXPECT_EQ(d.Value(Folder::IDC_FOLDER_PASSWORD), kPasswordNotChanged);
    d->PasswordField()->SetFocus();
    // Called next to SetFocus so that the result doesn't depend on the focus event being
    // delivered.
    d->PasswordField()->ClearPlaceholder();
    Pump();
    EXPECT_EQ(d.Value(Folder::IDC_FOLDER_PASSWORD), "");
    if (*typed) d.Type(Folder::IDC_FOLDER_PASSWORD, typed);
    ASSERT_TRUE(d.Press(IDOK));
    EXPECT_EQ(d->m_strRootPassword, typed);
  }
}

// Outside client/server mode the hidden fields are neither checked nor rewritten: 9000 terminals
// would be refused in view, since the limit is 5000, yet here OK succeeds and the member still
// holds 9000. A read-only name doesn't keep OK from being enabled.
TEST_F(DialogsGui, GroupPropertiesStandaloneShowsOnlyTheNameAndTheBox) {
  SetClientServerMode(false);
  Shown<Folder> d;
  PresetFolder(d.dialog);
  d->m_nMaxTerminals = 9000;  // out of range, but not in view
  d->m_bNameReadOnly = 1;
  d.Open();
  for (int id : {Folder::IDC_FOLDER_OPTIONS, Folder::IDC_FOLDER_TIME, Folder::IDC_FOLDER_MAXTERM,
                 Folder::IDC_FOLDER_BANDWIDTH, Folder::IDC_FOLDER_IPRANGES, Folder::IDC_FOLDER_PASSWORD}) {
    EXPECT_FALSE(d.Visible(id)) << id;
  }
  EXPECT_TRUE(d.Visible(Folder::IDC_FOLDER_NAME));
  EXPECT_TRUE(d.Visible(Folder::IDC_FOLDER_IGNORE_REASSIGN));
  EXPECT_FALSE(d.Get<wxTextCtrl>(Folder::IDC_FOLDER_NAME)->IsEditable());
  EXPECT_TRUE(d.Enabled(IDOK));
  d.Screenshot("group_properties_standalone");
  d.Check(Folder::IDC_FOLDER_IGNORE_REASSIGN, false);
  ASSERT_TRUE(d.Press(IDOK));
  EXPECT_EQ(d.Result(), IDOK);
  EXPECT_EQ(d->m_bIgnoreReassignIP, 0);
  EXPECT_EQ(d->m_nMaxTerminals, 9000u);
  EXPECT_EQ(d->m_strRootPassword, kPasswordNotChanged);
}

// A valid name and a valid number are typed, so the unchanged members are due to Cancel and not to
// a refused value.
TEST_F(DialogsGui, GroupPropertiesCancelChangesNothing) {
  SetClientServerMode(true);
  Shown<Folder> d;
  PresetFolder(d.dialog);
  d.Open();
  d.Type(Folder::IDC_FOLDER_NAME, "Other");
  d.Type(Folder::IDC_FOLDER_MAXTERM, "7");
  ASSERT_TRUE(d.Press(IDCANCEL));
  EXPECT_EQ(d.Result(), IDCANCEL);
  EXPECT_EQ(d->m_strName, "Accounting");
  EXPECT_EQ(d->m_nMaxTerminals, 50u);
}

// ---- French texts ----

template <class Dialog>
std::string FrenchTitle(const std::function<void(Dialog*)>& preset = nullptr) {
  // Builds one text from title, OK and Cancel, joined with "|", so a single comparison covers the
  // three. A preset, if given, runs before Open because the members are read then. The language
  // has to be set by the caller.
  Shown<Dialog> d;
  if (preset) preset(d.dialog);
  d.Open();
  return d->GetTitle().utf8_string() + "|" + d.Text(IDOK) + "|" + d.Text(IDCANCEL);
}

// The language is switched once for all the dialogs below, and TearDown puts it back to English.
// "&" marks the access key in a label and is part of the compared text.
TEST_F(DialogsGui, CaptionsAndButtonsInFrench) {
  SetInterfaceLanguage(kLanguageFrench);
  EXPECT_EQ(FrenchTitle<CQelTermAgentParameters>(), "Déployer un agent QelTerm sur un terminal|&OK|&Annuler");
  EXPECT_EQ(FrenchTitle<CZoiperParametersDlg>(), "Compte Zoiper|&OK|&Annuler");
  EXPECT_EQ(FrenchTitle<CWFClientParamDlg>(), "Paramètre du client ICA|&OK|&Annuler");
  EXPECT_EQ(FrenchTitle<CMessageDlg>(), "Libellé du message à envoyer|&OK|&Annuler");
  EXPECT_EQ(FrenchTitle<CPkgURIDlg>(), "Mettre à jour l'URL des paquets de ce groupe|&OK|&Annuler");
  EXPECT_EQ(FrenchTitle<CGetDateTimeDlg>(), "Régler la date/l'heure|&OK|&Annuler");
  EXPECT_EQ(FrenchTitle<CFolderPropertiesDlg>(), "Propriétés du dossier|&OK|&Annuler");
  Shown<CFolderPropertiesDlg> folder;
  // Set on the dialog itself, between construction and Open, because the global mode is off in
  // this test. The root password label belongs to the fields shown in client/server mode.
  folder->m_bClientServer = true;
  folder.Open();
  EXPECT_EQ(folder.Text(CFolderPropertiesDlg::IDC_FOLDER_PASSWORD_LABEL), "Mot de passe &root :");
  EXPECT_EQ(folder.Text(CFolderPropertiesDlg::IDC_FOLDER_NAME_LABEL), "Nom du &dossier");
  Shown<CWFClientParamDlg> ica;
  ica->m_nExpertMode = 0;
  // A parameter that is answered with the truth buttons, so the French label of the True button
  // can be read.
  ica->m_strName = "H264Enabled";
  ica.Open();
  EXPECT_EQ(ica.Text(CWFClientParamDlg::IDC_WFPARAM_TRUE), "&Vrai");
  EXPECT_EQ(ica.Text(CWFClientParamDlg::IDC_WFPARAM_LIST_LABEL), "&Nom du paramètre : ");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
