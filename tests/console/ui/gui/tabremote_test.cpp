// The RDS, VMware and Softphone pages under Xvfb, each alone on a frame
// beside a fleet tree: a terminal is loaded, a control changed as the user
// does, and the store checked against the configuration; the FreeRDP
// options and argument text follow each other, the administrator rule,
// the input filters, the reset when the page edits nothing, the accounts
// edited through their dialog (run modally and answered from a queued
// call). Screenshots of the three pages go under the build folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/tabs/tabrds.h"
#include "console/ui/tabs/tabvmware.h"
#include "console/ui/tabs/tabzoiper.h"
#include "console/ui/zoiperparametersdlg.h"
#include "tests/console/ui/configtextdiff.h"
#include "tests/console/ui/gui/dialogdriver.h"
#include "tests/console/ui/gui/pagecontrols.h"
#include "tests/console/ui/tabgeneralfixtures.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using config_text_test::ChangedVariables;
using gui_test::Pump;

// Builds a terminal from a fixture file as if its configuration had just been read. The parse
// check is an EXPECT, so a failed parse reports its error text but still returns the terminal with
// whatever the tree then holds.
std::unique_ptr<CConfigurationTerminalLinux> MakeLinux(DWORD id, const std::string& mac,
                                                       const std::string& fixture = "linux-os4.tcl") {
  auto t = std::make_unique<CConfigurationTerminalLinux>(id, "Accueil " + std::to_string(id), mac, "", "",
                                                         inet_addr("10.0.0.1"), 0, 0, inet_addr("255.255.255.0"), 0, 0,
                                                         "", 22, "SN-1", 3, 4, 2);
  std::string err;
  const std::string text = tabgeneral_test::ReadFixture(fixture, "tabremote");
  // The extension picks the parser: "linux-os4.tcl" goes through the TCL reader, a name ending in
  // ".json" through the JSON one.
  const int ok = fixture.ends_with(".json") ? SetConfigTreeFromJSON(&err, t->GetConfigTree(), text)
                                            : SetConfigTreeFromTCL(&err, t->GetConfigTree(), text);
  EXPECT_EQ(ok, 1) << err;
  // The pages edit a terminal only with this bit set; the last softphone test clears it to get an
  // empty page.
  t->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  return t;
}

// Dumps the whole tree with a fixed date, so two dumps of an unchanged configuration compare equal
// and any difference comes from the page.
std::string TclText(const CConfigurationTerminal& t) {
  std::string err;
  return WriteTCLConfiguration(&err, t.GetConfigTree(), "\n", tabgeneral_test::kDate);
}

std::string Value(const CConfigurationTerminal& t, const char* ns, const char* variable) {
  return GetConfigValue(t, ns, variable, 0);
}

// Order of a test: Open makes the frame and the page, Select puts a terminal in the tree and loads
// it, Click and Type edit, then Load with direction 0 writes the page back so Value or TclText can
// read the store.
class TabRemoteGui : public tabs_test::PageFrameTest {
 protected:
  static void SetUpTestSuite() { StartPageSuite("tabremote_gui_tests"); }

  // A page of type P on the frame.
  template <class P>
  P* Open(const char* title) {
    OpenFrame(title);
    auto* page = new P();
    AddPage(page);
    ShowFrame();
    // The helpers below find their controls through this pointer without testing it, so Open has
    // to come before any of them.
    page_ = page;
    return page;
  }
  // The folder and the frame come with the page (Open).
  void SetUp() override {}
  // A test that never called Open has no frame to close.
  void TearDown() override {
    if (frame_ != nullptr) CloseFrame();
  }

  // The tree takes the terminal over, so the caller's unique_ptr is empty afterwards; tests go on
  // with the returned pointer, which is looked up again from the tree item.
  CConfigurationTerminal* Select(std::unique_ptr<CConfigurationTerminal> terminal) {
    const wxTreeItemId item = tree_->InsertTerminalItem(std::move(terminal), tree_->GetHomeItem());
    tree_->SelectAndShow(item);
    auto* t = dynamic_cast<CConfigurationTerminal*>(tree_->GetItemObject(item));
    Load(t, 1);
    return t;
  }
  // Direction 1 fills the page from the terminal, 0 writes the page into it. Events raised by the
  // load are pumped here, so checks that follow see the settled controls.
  void Load(CConfigurationTerminal* t, int direction) {
    if (t->GetType() == CONFIG_TYPE_TERMINAL_LINUX)
      page_->LoadConfigTerminalLinux(t, direction);
    else
      page_->LoadConfigTerminalWindows(t, direction);
    container_->Layout();
    Pump();
  }
  // Reads the control's own enabled flag and not that of its parents. An id that is not on the
  // page counts as disabled.
  bool Enabled(int id) {
    wxWindow* w = page_->FindWindow(id);
    return w != nullptr && w->IsThisEnabled();
  }
  // Serves radio buttons and check boxes alike; any other control, or a missing one, reads as
  // unchecked.
  bool Checked(int id) {
    wxWindow* w = page_->FindWindow(id);
    if (auto* r = dynamic_cast<wxRadioButton*>(w)) return r->GetValue();
    if (auto* c = dynamic_cast<wxCheckBox*>(w)) return c->GetValue();
    return false;
  }
  void Click(int id) { tabs_test::ClickControl(page_, id); }
  // The id must name a text control: the result of the cast is used directly.
  std::string Text(int id) { return dynamic_cast<wxTextCtrl*>(page_->FindWindow(id))->GetValue().utf8_string(); }
  // Typing: the edit's text changes with its event, then the queued filter.
  void Type(int id, const std::string& text) {
    dialog_test::Type(page_, id, text);
    Pump();
  }

  CTabDialog* page_ = nullptr;
};

// ---- RDS ----

TEST_F(TabRemoteGui, RdsOptionsAndArgumentTextFollowEachOther) {
  auto* page = Open<CTabRDS>("TabRDS");
  tree_->SetAdministrator(true);
  CConfigurationTerminal* t = Select(MakeLinux(1, "00:11:22:33:44:01"));
  // Baseline for two checks: a save without edits must reproduce it exactly, and a save after
  // edits may differ from it only in the variables edited.
  const std::string before = TclText(*t);
  EXPECT_EQ(Text(IDC_RDS_ARGS), "/sound +fonts /foo bar");  // as stored
  EXPECT_TRUE(Checked(IDC_RDS_FONTS));
  EXPECT_TRUE(Checked(IDC_RDS_SOUND));
  EXPECT_TRUE(Checked(IDC_RDS_H264_OFF));
  EXPECT_EQ(Text(IDC_SYST_PATH), "/applidisXML/ApplidisServer.asp");
  EXPECT_TRUE(page->FindWindow(IDC_SYST_PASSWORD)->HasFlag(wxTE_PASSWORD));
  // The stored session type matches none of the four buttons, so none is checked, and the save
  // below must still keep the stored value.
  for (int id : {IDC_SYST_TYPE_LAST, IDC_SYST_TYPE_TS, IDC_SYST_TYPE_VIRTUAL, IDC_SYST_TYPE_PROGRAM})
    EXPECT_FALSE(Checked(id)) << id;  // "7"
  EXPECT_TRUE(Enabled(IDC_RDS_ARGS));
  EXPECT_TRUE(Enabled(IDC_SYST_INSECURE));
  gui_test::SaveScreenshot(frame_, "tabrds-linux");
  // Saving an untouched page must not normalise anything: the unknown /foo argument and the
  // unmatched session type have to come back as they were.
  Load(t, 0);
  EXPECT_EQ(TclText(*t), before);

  // A click changes its option in the text; typing in the text sets the
  // options.
  Load(t, 1);
  // The new option goes to the end and the rest of the text stays in place, unknown arguments
  // included.
  Click(IDC_RDS_CLIPBOARD);
  EXPECT_EQ(Text(IDC_RDS_ARGS), "/sound +fonts /foo bar +clipboard");
  // The typed text replaces the old one entirely, so options it lacks, such as /sound and
  // +clipboard, lose their check marks while /x is simply kept.
  Type(IDC_RDS_ARGS, "/smartcard /gfx-h264:AVC444 /serial:ttyS1 /x");
  EXPECT_TRUE(Checked(IDC_RDS_SMARTCARD));
  EXPECT_FALSE(Checked(IDC_RDS_CLIPBOARD));
  EXPECT_FALSE(Checked(IDC_RDS_SOUND));
  EXPECT_TRUE(Checked(IDC_RDS_H264_444));
  EXPECT_EQ(Text(IDC_RDS_SERIAL), "ttyS1");
  EXPECT_EQ(Text(IDC_RDS_ARGS), "/smartcard /gfx-h264:AVC444 /serial:ttyS1 /x");  // as typed
  // Off is the absence of the option: /gfx-h264:AVC444 is cut out and nothing is written in its
  // place.
  Click(IDC_RDS_H264_OFF);
  EXPECT_EQ(Text(IDC_RDS_ARGS), "/smartcard /serial:ttyS1 /x");
  // Three edits were made, a click, a typed text and another click; the bound is a minimum because
  // one edit may notify more than once.
  EXPECT_GE(ChangeNotices(), 3);
  Load(t, 0);
  // All the option controls end in the one variable "param", so no other variable may differ from
  // the baseline.
  EXPECT_EQ(ChangedVariables(before, TclText(*t)), (std::set<std::string>{"param"}));
  EXPECT_EQ(Value(*t, "freerdp", "param"), "/smartcard /serial:ttyS1 /x");
}

// The edit cannot show a NUL byte of the stored argument text: a switched
// option still writes the whole text, with only that option changed.
TEST_F(TabRemoteGui, RdsOptionSwitchKeepsEveryByteOfTheStoredArguments) {
  Open<CTabRDS>("TabRDS");
  tree_->SetAdministrator(true);
  // The length is given because a plain C string would end at the NUL, after the 7 bytes of
  // "/v:host". With the NUL, "tail", " /sound" and " /x" the text has 22 bytes.
  const std::string stored("/v:host\0tail /sound /x", 22);
  auto terminal = MakeLinux(5, "00:11:22:33:44:05");
  SetConfigValue(*terminal, "freerdp", "param", stored);
  CConfigurationTerminal* t = Select(std::move(terminal));
  EXPECT_TRUE(Checked(IDC_RDS_SOUND));
  // The first click removes " /sound" and the second appends " +fonts", 7 bytes each, so the
  // result is 22 bytes long again. A page that rebuilt the text from its edit could lose what the
  // edit cannot show.
  Click(IDC_RDS_SOUND);
  Click(IDC_RDS_FONTS);
  Load(t, 0);
  EXPECT_EQ(Value(*t, "freerdp", "param"), std::string("/v:host\0tail /x +fonts", 22));
}

// A server port that is no port is named, with its edit, before anything
// is sent; the store keeps the stored port.
TEST_F(TabRemoteGui, RdsServerPortIsCheckedBeforeTheSend) {
  auto* page = Open<CTabRDS>("TabRDS");
  tree_->SetAdministrator(true);
  auto terminal = MakeLinux(6, "00:11:22:33:44:06");
  // The port is set before Select, so the page opens on a valid value and the first check has
  // nothing to report.
  SetConfigValue(*terminal, "systancia/applidis", "portSRV", "443");
  CConfigurationTerminal* t = Select(std::move(terminal));
  int control = 0;
  // An empty message means that the values are accepted.
  EXPECT_EQ(page->CheckValues(&control), "");
  // One value is numeric but above 65535, the other is no number; both must be quoted in the
  // message and point to the port edit.
  for (const char* port : {"70000", "abc"}) {
    Type(IDC_SYST_PORT, port);
    EXPECT_EQ(page->CheckValues(&control), std::string("The AppliDis server port '") + port +
                                               "' is not a valid port: the port must be a number from 1 to 65535.");
    EXPECT_EQ(control, IDC_SYST_PORT);
  }
  // The edit still holds "abc" here, and writing the page must leave the stored 443 alone.
  Load(t, 0);
  EXPECT_EQ(Value(*t, "systancia/applidis", "portSRV"), "443");
  // A valid port after the refusals is accepted and written, so an earlier refusal leaves nothing
  // behind.
  Type(IDC_SYST_PORT, "8443");
  EXPECT_EQ(page->CheckValues(&control), "");
  Load(t, 0);
  EXPECT_EQ(Value(*t, "systancia/applidis", "portSRV"), "8443");
}

// The argument edit is locked for this user but the serial port is not, and its text ends up in
// the same "param" variable. The filter on the serial port therefore has to uphold the rule too.
TEST_F(TabRemoteGui, RdsUserWhoIsNoAdministratorAddsNoArgumentThroughTheSerialPort) {
  Open<CTabRDS>("TabRDS");
  tree_->SetAdministrator(false);
  CConfigurationTerminal* t = Select(MakeLinux(2, "00:11:22:33:44:02"));
  EXPECT_FALSE(Enabled(IDC_RDS_ARGS));
  EXPECT_FALSE(Enabled(IDC_SYST_INSECURE));
  EXPECT_TRUE(Enabled(IDC_RDS_SERIAL));
  // The space is what would split the text into two arguments. Without it "/exec:x" stays part of
  // the /serial value.
  Type(IDC_RDS_SERIAL, "ttyS0 /exec:x");
  EXPECT_EQ(Text(IDC_RDS_SERIAL), "ttyS0/exec:x");
  Click(IDC_RDS_SOUND);  // unchecked
  Load(t, 0);
  // From the stored "/sound +fonts /foo bar" the serial option is appended and /sound removed;
  // /foo bar, which this user cannot edit, survives.
  EXPECT_EQ(Value(*t, "freerdp", "param"), "+fonts /foo bar /serial:ttyS0/exec:x");
}

TEST_F(TabRemoteGui, RdsPageThatEditsNothingShowsNothingOfThePreviousTerminal) {
  Open<CTabRDS>("TabRDS");
  tree_->SetAdministrator(true);
  Select(MakeLinux(3, "00:11:22:33:44:03"));
  // The password is on display first, so the empty edit checked below proves a reset and not just
  // a field that was never filled.
  EXPECT_EQ(Text(IDC_SYST_PASSWORD), "s3cret");
  auto windows = std::make_unique<CConfigurationTerminalWindows>(
      9, "Accueil W", "00:11:22:33:44:09", "", "", inet_addr("10.0.0.2"), 0, 0, inet_addr("255.255.255.0"), 0, 0, 9000,
      WINDOWS_TERMINAL_MODEL, 10, 0);
  // The configuration counts as read, so it is the Windows type that leaves this page nothing to
  // edit.
  windows->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  Select(std::move(windows));
  for (int id : {IDC_SYST_PASSWORD, IDC_SYST_SERVER, IDC_RDS_ARGS, IDC_RDS_SERIAL}) {
    EXPECT_EQ(Text(id), "") << id;
    EXPECT_FALSE(Enabled(id)) << id;
  }
  EXPECT_FALSE(Checked(IDC_RDS_SOUND));
}

// ---- VMware ----

TEST_F(TabRemoteGui, VMwareEditWritesOnlyItsKeyAndKeepsUnknownValues) {
  auto* page = Open<CTabVMWare>("TabVMware");
  CConfigurationTerminal* t = Select(MakeLinux(4, "00:11:22:33:44:04"));
  const std::string before = TclText(*t);
  EXPECT_EQ(Text(IDC_VMW_BROKER), "view.example.com");
  // The stored protocol is "Blast", which has no button here: neither one is checked and the value
  // must outlast the save.
  EXPECT_FALSE(Checked(IDC_VMW_PCOIP));
  EXPECT_FALSE(Checked(IDC_VMW_RDP));
  EXPECT_TRUE(Checked(IDC_VMW_NETWORK_POOR));
  EXPECT_TRUE(Checked(IDC_VMW_H264_OFF));
  // The stored mode is shown as the bare value instead of one of the worded entries.
  EXPECT_EQ(page->SslCombo()->GetValue(), "1");
  EXPECT_TRUE(Enabled(IDC_VMW_DESKTOP));
  gui_test::SaveScreenshot(frame_, "tabvmware-linux");
  Load(t, 0);
  EXPECT_EQ(TclText(*t), before);

  Load(t, 1);
  // The click turns automatic connection off, which also locks the desktop edit.
  Click(IDC_VMW_AUTO_CONNECT);
  EXPECT_FALSE(Enabled(IDC_VMW_DESKTOP));
  tabs_test::ChooseEntry(page, IDC_VMW_SSL, "Do not verify server identity");
  // The filter drops the comma and the space but keeps the colon and the digits, so a port can
  // follow the host name.
  Type(IDC_VMW_BROKER, "view.example.com:443, x");
  EXPECT_EQ(Text(IDC_VMW_BROKER), "view.example.com:443x");
  Load(t, 0);
  // Three controls were edited and exactly three variables may change; the protocol and the logoff
  // action checked below stay as stored.
  EXPECT_EQ(ChangedVariables(before, TclText(*t)),
            (std::set<std::string>{"autoConnectDesktop", "sslVerificationMode", "defaultBroker"}));
  EXPECT_EQ(Value(*t, "vmware/view", "autoConnectDesktop"), "FALSE");
  EXPECT_EQ(Value(*t, "vmware/view", "sslVerificationMode"), "3");
  EXPECT_EQ(Value(*t, "vmware/view", "defaultProtocole"), "Blast");
  EXPECT_EQ(Value(*t, "vmware", "logoff_action"), "hibernate");
}

// ---- Softphone ----

TEST_F(TabRemoteGui, ZoiperAccountsAreEditedThroughTheirDialog) {
  auto* page = Open<CTabZoiper>("TabZoiper");
  std::vector<std::string> asked;
  // Stands in for the message box: it records the question and answers yes, so deleting needs no
  // second modal window.
  page->SetMessageFunction([&](wxWindow*, const CDialogMessage& m) {
    asked.push_back(m.caption + ": " + m.text);
    return IDYES;
  });
  CConfigurationTerminal* t = Select(MakeLinux(5, "00:11:22:33:44:05"));
  CListCtrlZoiperAccounts* list = page->Accounts();
  // Fatal on a mismatch, because the lines below address rows by index.
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(list->GetItemText(1, 0), "bob");
  EXPECT_EQ(list->GetItemText(1, 1), "********");  // never the password
  EXPECT_EQ(list->GetItemText(1, 2), "lab");
  // No account is selected yet, so there is nothing to edit.
  EXPECT_FALSE(Enabled(IDC_ZOIPER_EDIT));
  EXPECT_TRUE(Checked(IDC_ZOIPER_AUTO_ANSWER));
  EXPECT_EQ(Text(IDC_ZOIPER_SECONDS), "5");
  gui_test::SaveScreenshot(frame_, "tabzoiper-linux");

  // Add through the real dialog: its password is masked.
  dialog_test::WhenModal<CZoiperParametersDlg>([](CZoiperParametersDlg& dialog) {
    EXPECT_TRUE(dialog.FindWindow(CZoiperParametersDlg::IDC_ZOIPER_PASSWORD)->HasFlag(wxTE_PASSWORD));
    // OK stays locked while the fields are still empty.
    EXPECT_FALSE(dialog.FindWindow(IDOK)->IsEnabled());
    dialog_test::Type(&dialog, CZoiperParametersDlg::IDC_ZOIPER_USER, "dave");
    dialog_test::Type(&dialog, CZoiperParametersDlg::IDC_ZOIPER_PASSWORD, "pw-dave");
    dialog_test::Type(&dialog, CZoiperParametersDlg::IDC_ZOIPER_CONTEXT, "desk");
    gui_test::SaveScreenshot(&dialog, "zoiperparametersdlg");
    dialog_test::Press(&dialog, IDOK);
  });
  // OnAdd runs the dialog modally and returns only once it closes, so the answering call has to be
  // registered beforehand.
  page->OnAdd();
  ASSERT_EQ(list->GetItemCount(), 4);
  // The new account is appended as row 3 and selected, which unlocks the edit button.
  EXPECT_EQ(list->GetSelectedItem(), 3);
  EXPECT_TRUE(Enabled(IDC_ZOIPER_EDIT));

  // Delete bob after the question.
  for (int i = 0; i < list->GetItemCount(); ++i) list->SetItemSelected(i, i == 1);
  // Only row 1 is left selected: dave was still selected from the add and would otherwise be part
  // of the deletion. The pump lets the page take in the new selection.
  Pump();
  page->OnDelete();
  // One question only, naming the account by its user and context.
  EXPECT_EQ(asked,
            (std::vector<std::string>{"Harbix: Are you sure you want to delete the Zoiper account 'bob/lab' ?"}));
  Click(IDC_ZOIPER_AUTO_ANSWER);
  EXPECT_FALSE(Enabled(IDC_ZOIPER_SECONDS));
  Load(t, 0);
  // Accounts are renumbered by row when saved: with bob gone from the second place, carol moves up
  // to account 2 and dave to account 3, leaving no gap.
  EXPECT_EQ(Value(*t, "zoiper/zoiper_account2", "username"), "carol");
  EXPECT_EQ(Value(*t, "zoiper/zoiper_account3", "username"), "dave");
  EXPECT_EQ(Value(*t, "zoiper/zoiper_account3", "password"), "pw-dave");
  EXPECT_EQ(Value(*t, "zoiper", "autoanswer"), "0");
  // A variable the page has no control for is left in place, though the accounts beside it are
  // rewritten.
  EXPECT_EQ(Value(*t, "zoiper", "template_note"), "kept");
}

TEST_F(TabRemoteGui, ZoiperSecondsAreFilteredAndResetClearsTheList) {
  auto* page = Open<CTabZoiper>("TabZoiper");
  CConfigurationTerminal* t = Select(MakeLinux(6, "00:11:22:33:44:06"));
  // A value that is too high is replaced by 0, not cut to its first digits; 45 below passes
  // unchanged.
  Type(IDC_ZOIPER_SECONDS, "601");
  EXPECT_EQ(Text(IDC_ZOIPER_SECONDS), "0");
  Type(IDC_ZOIPER_SECONDS, "45");
  Load(t, 0);
  EXPECT_EQ(Value(*t, "zoiper", "autoanswer_seconds"), "45");

  auto unread = MakeLinux(7, "00:11:22:33:44:07");
  // The tree still holds the accounts of the fixture, so the empty list comes from the cleared bit
  // and not from missing data.
  unread->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 0);
  Select(std::move(unread));
  EXPECT_EQ(page->Accounts()->GetItemCount(), 0);
  EXPECT_FALSE(Checked(IDC_ZOIPER_AUTO_ANSWER));
  EXPECT_FALSE(Enabled(IDC_ZOIPER_ADD));
  // The direct call goes past the disabled button. No answering call is registered, so a dialog
  // opened here would wait with nobody to close it.
  page->OnAdd();  // does nothing on a page that edits nothing
  EXPECT_EQ(page->Accounts()->GetItemCount(), 0);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
