// The Security page in the main window against the stand-in terminal, for
// a terminal that keeps its certificates in a folder per kind (a generic
// family) and one that keeps them in /config (OS 4): a certificate added
// on the page is on the terminal at once, in the folder of its kind; one
// removed is deleted by the next send, and only by that one; the Java key
// store, the site exceptions and the QelKey file and commands go with the
// send and come back with the next read.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/app/appnotices.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/termworkdirs.h"
#include "console/operations/operationshost.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/operationnoticeadapter.h"
#include "console/ui/rules/tabcontainerrules.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/tabs/tabcertificates.h"
#include "console/ui/treectrlgroupterm.h"
#include "tests/console/app/window/pagesendtest.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using gui_test::Pump;
using gui_test::PumpUntil;

// Drives the page through its own controls, then compares the files under the peer's host paths
// with what was entered. SetUp gives the peer its generation, Open builds the window and scripts
// the page's dialogs, AddTerminal inserts and selects a terminal that points at the peer, and Read
// loads its configuration so that the page can be edited. From there the scenario alternates Press
// and Send. The scripted dialogs answer from chosen_ and typed_, so these are set before the
// button that needs them. The scenario is one chain: later steps rely on the files and rows left
// by earlier ones.
constexpr char kMac[] = "00:11:22:33:44:5C";

struct Generation {
  peers::TerminalGeneration generation;
  // Ends up in the test's name and in the screenshot's file name, so it has to be unique and hold
  // only letters, digits and underscores.
  const char* name;
  // Without a closing slash: the test appends "/" and the file name, so "/config" gives
  // "/config/rootca.pem".
  const char* caFolder;  // where a CA certificate lives on the terminal
};

class MainWindowSecurityGui : public StandInWindowTest, public ::testing::WithParamInterface<Generation> {
 protected:
  MainWindowSecurityGui() : StandInWindowTest("harbix-securitypage") {}

  void SetUp() override {
    StandInWindowTest::SetUp();
    // A skip or fatal failure in the base's SetUp returns from that function only, so it has to be
    // asked about here before the peer is used.
    if (SetUpStopped()) return;
    std::string error;
    // AddTerminal gives the terminal object this same MAC, so the peer and the console's record of
    // it agree.
    ASSERT_TRUE(peers::ApplyGeneration(peer_, GetParam().generation, kMac, &error)) << error;
    ResetConsoleState();
    ResetSSHTransport();
    // Chosen writes its files here; an output stream does not create a missing folder.
    fs::create_directories(At("chosen"));
  }

  void Open() {
    CHarbixDlg::Options options = StandInWindowOptions("Harbix - security page [window test]");
    ASSERT_NO_FATAL_FAILURE(StartWindow(std::move(options)));
    page_ = dynamic_cast<CTabCertificates*>(window_->Tabs()->GetPage(TabPage::Certificates));
    ASSERT_NE(page_, nullptr);
    CTabCertificates::Dialogs dialogs;
    // Each message is kept for the test to check and answered with Yes, so no box waits for a
    // user.
    dialogs.message = [this](wxWindow*, const CDialogMessage& m) {
      pageMessages_.push_back(m.text);
      return static_cast<int>(IDYES);
    };
    // chosen_ is read when the dialog is asked for, not when the script is set, so one script
    // serves different files in turn.
    dialogs.chooseFile = [this](const std::string&, const std::string&, const std::string&) { return chosen_; };
    dialogs.askText = [this](const std::string&, std::string& text) {
      text = typed_;
      return true;
    };
    page_->SetDialogs(dialogs);
    ShowWindow();
    window_->Tabs()->SetSelection(TabIndexOf(TabPage::Certificates));
    Pump();
  }

  CConfigurationTerminalLinux* AddTerminal() {
    auto terminal = std::make_unique<CConfigurationTerminalLinux>(1, "S1", kMac, "", "", inet_addr("127.0.0.1"), 0, 0,
                                                                  inet_addr("255.255.255.0"), 0, 0, "",
                                                                  static_cast<WORD>(peer_.Port()), "", 0, 6, 2);
    terminal->m_useAuthentPassword = 1;
    terminal->m_rootPassword = peer_.RootPassword();
    // The move leaves `terminal` empty, which is why the object is fetched back from the tree item
    // below.
    const wxTreeItemId item = tree_->InsertTerminalItem(std::move(terminal), tree_->GetHomeItem());
    tree_->SelectItem(item);
    Pump();
    return dynamic_cast<CConfigurationTerminalLinux*>(tree_->GetItemObject(item));
  }
  // A queued operation counts as not free even though it has not started, so a wait on this does
  // not end between queueing and running.
  static bool Free(const CConfigurationTerminal* t) { return (t->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0; }

  // A read by a double click, then the tabs loaded by the window's timer.
  void Read(CConfigurationTerminalLinux* t) {
    // On a second read the bit is still set from the first; without clearing it the wait below
    // could end before the new read has begun.
    t->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 0);
    window_->OnTreeDoubleClick(false);
    ASSERT_TRUE(PumpUntil([&] { return Free(t) && t->HasStatusBit(STATUS_BIT_CONFIG_LOADED); })) << t->GetErrorText();
    window_->OnTimerTick();
    Pump();
    ASSERT_EQ(page_->IsEditable(), 1);
  }
  // The send button, confirmed; done when the terminal is free again.
  void Send(CConfigurationTerminalLinux* t) {
    // Ticked by hand so that the button's state is looked at after a tick, without waiting for the
    // timer.
    window_->OnTimerTick();
    ASSERT_TRUE(window_->SendButton()->IsEnabled());
    // The one Yes for the confirmation; assigning the list also drops answers left from before.
    answers_ = {wxYES};
    wxCommandEvent click(wxEVT_BUTTON, kIdSendButton);
    click.SetEventObject(window_->SendButton());
    window_->SendButton()->ProcessWindowEvent(click);
    // Two waits are needed: the terminal is still free right after the click, so waiting only for
    // free could succeed before the send has started.
    ASSERT_TRUE(PumpUntil([&] { return !Free(t); }));
    ASSERT_TRUE(PumpUntil([&] { return Free(t); }));
    // Being free only says that the operation ended; the error bit tells whether it failed.
    ASSERT_FALSE(t->HasStatusBit(STATUS_BIT_ERROR)) << t->GetErrorText() << " " << t->GetErrorDetail();
    window_->OnTimerTick();
    Pump();
  }
  void Press(int id) {
    wxWindow* button = page_->FindWindow(id);
    ASSERT_NE(button, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
    Pump();
  }
  std::vector<std::string> Rows(int id) {
    std::vector<std::string> rows;
    auto* list = dynamic_cast<wxListCtrl*>(page_->FindWindow(id));
    // A missing control, or one that is not a list, gives no rows instead of a crash, and the
    // caller's comparison then fails.
    for (int i = 0; list != nullptr && i < list->GetItemCount(); ++i)
      rows.push_back(list->GetItemText(i).utf8_string());
    return rows;
  }
  std::string Chosen(const std::string& name, const std::string& content) {
    const std::string path = At("chosen/" + name);
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before its path is handed out.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // Reads the peer's file directly on the host, so the check does not depend on what the console
  // believes it sent.
  std::string OnTerminal(const std::string& path) { return peers::ReadWholeFile(peer_.HostPath(path)); }
  bool ExistsOnTerminal(const std::string& path) { return fs::exists(peer_.HostPath(path)); }

  CTabCertificates* page_ = nullptr;
  std::vector<std::string> pageMessages_;
  std::string chosen_;
  std::string typed_;
};

TEST_P(MainWindowSecurityGui, CertificatesAndSideFilesReachTheTerminal) {
  const std::string caFolder = GetParam().caFolder;
  ASSERT_NO_FATAL_FAILURE(Open());
  CConfigurationTerminalLinux* t = AddTerminal();
  ASSERT_NO_FATAL_FAILURE(Read(t));
  // The generation's own certificate, read with the configuration.
  ASSERT_EQ(Rows(IDC_CERTS_CA_LIST), (std::vector<std::string>{"rootca.pem"}));
  ASSERT_TRUE(ExistsOnTerminal(caFolder + "/rootca.pem"));

  // Added: on the terminal at once, in the folder of its kind.
  chosen_ = Chosen("Corp Root.pem", "corp root bytes");
  // The space in the chosen name becomes an underscore: "Corp Root.pem" arrives as
  // "Corp_Root.pem". No send is pressed, and the copy may outlast Press, hence the wait.
  Press(IDC_CERTS_CA_ADD);
  ASSERT_TRUE(PumpUntil([&] { return Free(t) && ExistsOnTerminal(caFolder + "/Corp_Root.pem"); })) << t->GetErrorText();
  EXPECT_EQ(OnTerminal(caFolder + "/Corp_Root.pem"), "corp root bytes");
  EXPECT_EQ(Rows(IDC_CERTS_CA_LIST), (std::vector<std::string>{"rootca.pem", "Corp_Root.pem"}));
  ASSERT_FALSE(pageMessages_.empty());
  EXPECT_EQ(pageMessages_.back(), GetLabelText(GetInterfaceLanguage(), 0, 223));

  // Removed: still there until the send.
  auto* list = dynamic_cast<wxListCtrl*>(page_->FindWindow(IDC_CERTS_CA_LIST));
  // Row 0 is rootca.pem, as the comparison of the rows above has just shown.
  list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  Pump();
  Press(IDC_CERTS_CA_DELETE);
  EXPECT_EQ(Rows(IDC_CERTS_CA_LIST), (std::vector<std::string>{"Corp_Root.pem"}));
  EXPECT_TRUE(ExistsOnTerminal(caFolder + "/rootca.pem"));

  // The side files and the QelKey commands.
  chosen_ = Chosen("cacerts.jks", "java key store bytes");
  Press(IDC_CERTS_KEYSTORE_BROWSE);
  typed_ = "https://app.corp.example";
  Press(IDC_CERTS_SITES_ADD);
  typed_ = "http://legacy.corp.example:8080/";
  Press(IDC_CERTS_SITES_ADD);
  chosen_ = Chosen("qelkey-nm-host.json", "{\"name\":\"net.trevalo.qelkey\"}");
  Press(IDC_CERTS_QELKEY_BROWSE);
  // SetValue also raises the text event, as typing would, so the page can notice the change.
  dynamic_cast<wxTextCtrl*>(page_->FindWindow(IDC_CERTS_QELKEY_INSERT))->SetValue("/usr/bin/qelkey-on");
  Pump();

  ASSERT_NO_FATAL_FAILURE(Send(t));
  EXPECT_FALSE(ExistsOnTerminal(caFolder + "/rootca.pem"));
  EXPECT_EQ(OnTerminal(caFolder + "/Corp_Root.pem"), "corp root bytes");
  // The key store arrives under a fixed name, whatever the chosen file was called, while the
  // QelKey file keeps its own.
  EXPECT_EQ(OnTerminal("/config/cert/java/trusted.certs"), "java key store bytes");
  // Sites keep the form in which they were typed, with or without a closing slash, and each line
  // ends in CR LF, the last one included.
  EXPECT_EQ(OnTerminal("/config/cert/java/exception.sites"),
            "https://app.corp.example\r\nhttp://legacy.corp.example:8080/\r\n");
  EXPECT_EQ(OnTerminal("/config/trevalo/qelkey/qelkey-nm-host.json"), "{\"name\":\"net.trevalo.qelkey\"}");
  const std::string configuration = OnTerminal("/config/configuration");
  for (const char* sent : {"Corp_Root.pem", "/config/cert/java/trusted.certs",
                           "/config/trevalo/qelkey/qelkey-nm-host.json", "/usr/bin/qelkey-on"})
    EXPECT_NE(configuration.find(sent), std::string::npos) << sent << "\n" << configuration;
  EXPECT_EQ(configuration.find("rootca.pem"), std::string::npos) << configuration;
  // The terminal object holds no certificate entries after a successful send, so no deletion is
  // left there to be repeated by the next one.
  EXPECT_TRUE(t->m_certificates.certificates.empty());

  // Removed once: a certificate of that name put back on the terminal stays
  // through the next send.
  ASSERT_TRUE(peers::WriteWholeFile(peer_.HostPath(caFolder + "/rootca.pem"), "back"));
  // A new site gives the second send something to carry; Send requires its button to be enabled.
  typed_ = "https://third.corp.example";
  Press(IDC_CERTS_SITES_ADD);
  ASSERT_NO_FATAL_FAILURE(Send(t));
  EXPECT_EQ(OnTerminal(caFolder + "/rootca.pem"), "back");

  // What went comes back with the next read.
  ASSERT_NO_FATAL_FAILURE(Read(t));
  EXPECT_EQ(Rows(IDC_CERTS_SITES_LIST),
            (std::vector<std::string>{"https://app.corp.example", "http://legacy.corp.example:8080/",
                                      "https://third.corp.example"}));
  EXPECT_EQ(dynamic_cast<wxTextCtrl*>(page_->FindWindow(IDC_CERTS_KEYSTORE))->GetValue(),
            "/config/cert/java/trusted.certs");
  // The file rootca.pem is in the folder again, yet it gets no row: lying in the folder is not
  // enough to be listed, and the sent configuration no longer names it.
  EXPECT_EQ(Rows(IDC_CERTS_CA_LIST), (std::vector<std::string>{"Corp_Root.pem"}));
  EXPECT_EQ(dynamic_cast<wxTextCtrl*>(page_->FindWindow(IDC_CERTS_QELKEY_INSERT))->GetValue(), "/usr/bin/qelkey-on");
  // A load is not a change.
  Pump();
  // Checked after the events are pumped, so a change event raised late by filling the controls
  // would show here.
  EXPECT_FALSE(t->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
  window_->Tabs()->SetSelection(TabIndexOf(TabPage::Certificates));
  window_->SetSize(wxSize(1280, 800));
  Pump();
  gui_test::SaveScreenshot(window_, std::string("security_page_") + GetParam().name);
}

// One run for each folder layout; the last argument makes the run's name end in "zazod6" or "tcl4"
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Generations, MainWindowSecurityGui,
                         ::testing::Values(Generation{peers::TerminalGeneration::kZazod6, "zazod6",
                                                      "/config/cert/cacerts"},
                                           Generation{peers::TerminalGeneration::kTcl4, "tcl4", "/config"}),
                         [](const ::testing::TestParamInfo<Generation>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace HARBIX_TEST_FILE
