// The package commands of a group through the main window under Xvfb,
// against the stand-in Linux terminal (a real sshd on loopback serving three
// terminals of the console on three addresses): the package file dialog
// answered by the test, the header shown in the question, the upload to the
// group's terminals (the sub-group only when asked) and the `pkg` command
// line each terminal ran; a name that may not travel and a file that is no
// package stop the command before anything is sent; the package update
// address stored and set on the terminals. Message boxes go to a recorder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/generic/filectrlg.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/app/appglobals.h"
#include "console/app/appnotices.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/model/termoperations.h"
#include "console/operations/groupactions.h"
#include "console/operations/operationshost.h"
#include "console/operations/termconnection.h"
#include "console/settings/registrysettings.h"
#include "console/ui/choosetermtypeosdlg.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/operationnoticeadapter.h"
#include "console/ui/pkguridlg.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/treectrlgroupterm.h"
#include "tests/console/app/window/pagesendtest.h"
#include "tests/console/operations/package_test_util.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace std::chrono_literals;
using gui_test::Pump;
using gui_test::PumpUntil;

constexpr char kMac[] = "00:11:22:33:88:01";

using label_text::Label;
std::string Address(int n) { return "127.0.0." + std::to_string(n); }

using test_support::LoopbackTerminal;
std::unique_ptr<CConfigurationTerminalLinux> LoopbackTerminal(DWORD id, const std::string& name, int n, int port,
                                                              const std::string& password) {
  return LoopbackTerminal(id, name, kMac, port, password, Address(n), "255.0.0.0");
}

class MainWindowPackagesGui : public StandInWindowTest {
 protected:
  MainWindowPackagesGui() : StandInWindowTest("harbix-packages") {}
  static void SetUpTestSuite() {
    peers::LinuxTerminalOptions options;
    options.extraListenAddresses = {Address(2), Address(3)};
    options.extraCommands = {"sleep"};
    SetUpStandInSuite(std::move(options));
  }

  void SetUp() override {
    StandInWindowTest::SetUp();
    if (SetUpStopped()) return;
    std::string error;
    ASSERT_TRUE(peers::ApplyGeneration(peer_, peers::TerminalGeneration::kJson6, kMac, &error)) << error;
    ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/bin/pkg",
                                      "#!/bin/sh\n"
                                      "args=\"$*\"\n"
                                      "set -- $SSH_CONNECTION\n"
                                      "echo \"$3 $args\" >> /peer/pkg.log\n",
                                      0755));
    ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/peer/commands.log", ""));
    ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/peer/pkg.log", ""));
    for (const char* folder : {"/mnt/pkg", "/tmp"}) {
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(peer_.HostPath(folder), ec))
        if (entry.path().extension() == ".tpk") std::filesystem::remove(entry.path(), ec);
    }
    ResetConsoleState();
    std::filesystem::create_directories(At("packages"));
    ResetSSHTransport();
    g_bQelTermAdmin = 1;
  }
  void TearDown() override {
    // The window closes once its terminals have nothing running or queued.
    if (window_ != nullptr)
      for (const wxTreeItemId& item : terminals_)
        PumpUntil([&] { return (Terminal(item)->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0; });
    MainWindowTestBase::TearDown();
    if (oldSlots_ > 0) CTerminalOperationSlots::SetLimit(oldSlots_);
    g_bQelTermAdmin = 0;
  }

  void Open() {
    CHarbixDlg::Options options = StandInWindowOptions("Harbix - packages [window test]");
    // The real dialogs, answered from inside their modal loops.
    options.dialogRequest = [this](CommandDialogRequest& request) -> std::optional<bool> {
      if (std::holds_alternative<CommandFileRequest>(request) ||
          std::holds_alternative<CommandOpenFileRequest>(request)) {
        fileDialogs_++;
        if (chosenFile_.empty()) return false;
        window_->CallAfter([this] {
          wxDialog* running = ShownDialog<wxDialog>();
          ASSERT_NE(running, nullptr);
          for (wxWindow* child : running->GetChildren())
            if (auto* files = dynamic_cast<wxGenericFileCtrl*>(child)) files->SetPath(wxString::FromUTF8(chosenFile_));
          running->EndModal(wxID_OK);
        });
        return std::nullopt;
      }
      if (auto* filter = std::get_if<CommandPackageFilterRequest>(&request)) {
        filterTypes_ = filter->types;
        filterVersions_ = filter->versions;
        window_->CallAfter([this] {
          auto* dialog = ShownDialog<CChooseTermTypeOSDlg>();
          ASSERT_NE(dialog, nullptr);
          dialog->Raise();
          dialog->Update();
          Pump();
          if (!filterScreenshotTaken_) {
            gui_test::SaveScreenshot(dialog, "package_filter_dialog");
            filterScreenshotTaken_ = true;
          }
          auto* subGroups = dynamic_cast<wxCheckBox*>(dialog->FindWindow(CChooseTermTypeOSDlg::IDC_SUB_GROUPS));
          if (subGroups != nullptr) subGroups->SetValue(withSubGroups_);
          wxCommandEvent ok(wxEVT_BUTTON, IDOK);
          dialog->ProcessWindowEvent(ok);
        });
        return std::nullopt;
      }
      if (auto* address = std::get_if<CommandPackageAddressRequest>(&request)) {
        uriShown_ = address->uri;
        forceShown_ = address->force ? 1 : 0;
        window_->CallAfter([this] {
          auto* dialog = ShownDialog<CPkgURIDlg>();
          ASSERT_NE(dialog, nullptr);
          dialog->Raise();
          dialog->Update();
          Pump();
          gui_test::SaveScreenshot(dialog, "package_url_dialog");
          auto* url = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(CPkgURIDlg::IDC_PKGURI_URL));
          auto* force = dynamic_cast<wxCheckBox*>(dialog->FindWindow(CPkgURIDlg::IDC_PKGURI_FORCE));
          if (url != nullptr) url->ChangeValue(wxString::FromUTF8(uriTyped_));
          if (force != nullptr) force->SetValue(forceTyped_);
          wxCommandEvent ok(wxEVT_BUTTON, IDOK);
          dialog->ProcessWindowEvent(ok);
        });
        return std::nullopt;
      }
      return std::nullopt;
    };
    ASSERT_NO_FATAL_FAILURE(StartWindow(std::move(options)));
    // The terminals of one stand-in share its folders: one at a time, so
    // that no two write the same file at once.
    oldSlots_ = CTerminalOperationSlots::GetLimit();
    CTerminalOperationSlots::SetLimit(1);
    ShowWindow();

    // Shops: T1, T2 and the sub-group Back with T3; a Windows terminal.
    group_ = tree_->InsertGroupItem(std::make_unique<CConfigurationGroup>(7, "Shops", "", 0, 0, "", "", 0),
                                    tree_->GetHomeItem());
    terminals_.push_back(
        tree_->InsertTerminalItem(LoopbackTerminal(1, "T1", 1, peer_.Port(), peer_.RootPassword()), group_));
    terminals_.push_back(
        tree_->InsertTerminalItem(LoopbackTerminal(2, "T2", 2, peer_.Port(), peer_.RootPassword()), group_));
    const wxTreeItemId back =
        tree_->InsertGroupItem(std::make_unique<CConfigurationGroup>(8, "Back", "", 0, 0, "", "", 0), group_);
    terminals_.push_back(
        tree_->InsertTerminalItem(LoopbackTerminal(3, "T3", 3, peer_.Port(), peer_.RootPassword()), back));
    tree_->InsertTerminalItem(std::make_unique<CConfigurationTerminalWindows>(
                                  9, "W9", "00:11:22:33:88:09", "", "", inet_addr("127.0.0.1"), 0, 0,
                                  inet_addr("255.0.0.0"), 0, 0, 9000, WINDOWS_TERMINAL_MODEL, 10, 0),
                              group_);
    tree_->Expand(group_);
    tree_->SelectItem(group_);
    Pump();
  }
  CConfigurationTerminal* Terminal(const wxTreeItemId& item) const {
    return dynamic_cast<CConfigurationTerminal*>(tree_->GetItemObject(item));
  }
  bool WaitPackageRun() {
    return PumpUntil([&] {
      auto progress = window_->LastPackageProgress();
      if (!progress || !progress->IsFinished()) return false;
      for (const wxTreeItemId& item : terminals_)
        if ((Terminal(item)->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) != 0) return false;
      return true;
    });
  }
  std::vector<std::string> PkgCalls() const {
    std::vector<std::string> lines;
    std::istringstream in(peers::ReadWholeFile(peer_.Folder() + "/peer/pkg.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  wxTreeItemId group_;
  std::vector<wxTreeItemId> terminals_;
  int fileDialogs_ = 0;
  std::string chosenFile_;
  CStringArray filterTypes_, filterVersions_;
  bool withSubGroups_ = false;
  bool filterScreenshotTaken_ = false;
  std::string uriShown_;
  int forceShown_ = -1;
  std::string uriTyped_;
  bool forceTyped_ = false;
  int oldSlots_ = 0;
};

// The package file chosen in the file dialog, its header confirmed, the
// package's restart asked for: both terminals of the group (not the one of
// the sub-group, not the Windows terminal) receive it and stop and start it.
TEST_F(MainWindowPackagesGui, APackageIsDeployedToTheGroupsTerminals) {
  Open();
  chosenFile_ = At("packages") + "/vncserv.tpk";
  ASSERT_TRUE(package_test::WriteTpk(chosenFile_, "vncserv", "Trevalo", "VNC server", 7, "vnc payload\n"));
  answers_ = {wxYES, wxYES};
  window_->OnCommand(kCmdGroupDeployPackage);
  ASSERT_TRUE(WaitPackageRun()) << (messages_.empty() ? "" : messages_.back());

  EXPECT_EQ(fileDialogs_, 1);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0],
            Label(122) + ": " + FormatLabelText(kLanguageEnglish, 0, 197, "vncserv", 7u, 3u, "Trevalo", "VNC server"));
  EXPECT_NE(styles_[0] & wxNO_DEFAULT, 0);
  EXPECT_EQ(messages_[1], Label(122) + ": " + FormatLabelText(kLanguageEnglish, 0, 202, "vncserv"));
  EXPECT_EQ(styles_[1] & wxNO_DEFAULT, 0);
  // The filter dialog listed the models and versions of the group.
  EXPECT_NE(std::find(filterVersions_.begin(), filterVersions_.end(), "6.2"), filterVersions_.end());

  auto progress = window_->LastPackageProgress();
  EXPECT_EQ(progress->Text(), "2 of 2 done");
  EXPECT_EQ(progress->Failed(), 0) << Terminal(terminals_[0])->GetErrorText();
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/mnt/pkg/vncserv.tpk")), package_test::ReadAll(chosenFile_));
  EXPECT_EQ(PkgCalls(), (std::vector<std::string>{Address(1) + " vncserv start", Address(1) + " vncserv stop",
                                                  Address(2) + " vncserv start", Address(2) + " vncserv stop"}));
  ASSERT_TRUE(PumpUntil([&] { return window_->GetStatusPartText(5) == "Package 'vncserv.tpk': 2 of 2 done"; }))
      << window_->GetStatusPartText(5);
  EXPECT_EQ(window_->GetCommandItem(), 0u);

  window_->Raise();
  window_->Update();
  Pump();
  EXPECT_FALSE(gui_test::SaveScreenshot(window_, "main_window_after_package").empty());
}

// A terminal that refuses the login fails the package: the status bar
// counts it as failed, not as done. The run's text leaves the bar when the
// next group command starts (here a wake-up answered No, which puts
// nothing there), and a later package run puts its own.
TEST_F(MainWindowPackagesGui, AFailedTerminalIsNotCountedAsDone) {
  Open();
  auto* refusing = dynamic_cast<CConfigurationTerminalLinux*>(Terminal(terminals_[1]));
  ASSERT_NE(refusing, nullptr);
  refusing->m_rootPassword = "not-the-password";
  chosenFile_ = At("packages") + "/f10ssh.tpk";
  ASSERT_TRUE(package_test::WriteTpk(chosenFile_, "f10ssh", "Trevalo", "SSH", 10));
  answers_ = {wxYES, wxNO};
  window_->OnCommand(kCmdGroupDeployPackage);
  ASSERT_TRUE(WaitPackageRun());
  auto progress = window_->LastPackageProgress();
  EXPECT_EQ(progress->Failed(), 1);
  EXPECT_EQ(progress->Text(), "1 of 2 done, 1 failed");
  const std::string shown = "Package 'f10ssh.tpk': 1 of 2 done, 1 failed";
  ASSERT_TRUE(PumpUntil([&] { return window_->GetStatusPartText(5) == shown; })) << window_->GetStatusPartText(5);

  // The package's two questions (its failures go to the log), then the
  // wake-up's.
  EXPECT_EQ(messages_.size(), 2u);
  answers_ = {wxNO};
  window_->OnCommand(kCmdGroupWakeUp);
  EXPECT_EQ(messages_.size(), 3u);
  Pump();
  EXPECT_EQ(window_->GetStatusPartText(5), "");

  refusing->m_rootPassword = peer_.RootPassword();
  answers_ = {wxYES, wxNO};
  window_->OnCommand(kCmdGroupDeployPackage);
  ASSERT_TRUE(WaitPackageRun());
  ASSERT_TRUE(PumpUntil([&] { return window_->GetStatusPartText(5) == "Package 'f10ssh.tpk': 2 of 2 done"; }))
      << window_->GetStatusPartText(5);
}

// A kernel package, the sub-groups included, the terminal's restart asked
// for: every Linux terminal starts it from /tmp and restarts.
TEST_F(MainWindowPackagesGui, ACriticalPackageWarnsAndReachesTheSubGroups) {
  Open();
  chosenFile_ = At("packages") + "/kernel-6.1.tpk";
  ASSERT_TRUE(package_test::WriteTpk(chosenFile_, "kernel6", "Trevalo", "Kernel", 4, "kernel\n"));
  withSubGroups_ = true;
  answers_ = {wxYES, wxYES};
  window_->OnCommand(kCmdGroupDeployPackage);
  ASSERT_TRUE(WaitPackageRun());
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(
      messages_[0],
      Label(123) + ": " + FormatLabelText(kLanguageEnglish, 0, 85, "kernel6", 4u, 3u, "Trevalo", "Kernel", "kernel6"));
  EXPECT_NE(styles_[0] & wxICON_WARNING, 0);
  EXPECT_EQ(messages_[1], Label(122) + ": " + FormatLabelText(kLanguageEnglish, 0, 198, "kernel6"));
  EXPECT_EQ(window_->LastPackageProgress()->Text(), "3 of 3 done");
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/tmp/kernel-6.1.tpk")), package_test::ReadAll(chosenFile_));
  std::vector<std::string> expected;
  for (int i = 1; i <= 3; ++i) expected.push_back(Address(i) + " /tmp/kernel-6.1.tpk start");
  EXPECT_EQ(PkgCalls(), expected);
  const auto recorded = peer_.RecordedCommands();
  EXPECT_EQ(std::count(recorded.begin(), recorded.end(), "reboot"), 3);
}

// A terminal that another operation holds is skipped without a word; the
// package goes to the others, without a command when the package's restart
// is answered No.
TEST_F(MainWindowPackagesGui, ABusyTerminalIsSkippedSilently) {
  Open();
  chosenFile_ = At("packages") + "/vncserv.tpk";
  ASSERT_TRUE(package_test::WriteTpk(chosenFile_, "vncserv", "Trevalo", "VNC server", 7));
  CConfigurationTerminal* held = Terminal(terminals_[0]);
  ASSERT_TRUE(held->ClaimOperation());
  answers_ = {wxYES, wxNO};
  window_->OnCommand(kCmdGroupDeployPackage);
  ASSERT_TRUE(PumpUntil([&] {
    auto progress = window_->LastPackageProgress();
    return progress && progress->IsFinished() &&
           (Terminal(terminals_[1])->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0;
  }));
  held->CancelClaim();
  EXPECT_EQ(window_->LastPackageProgress()->Text(), "1 of 1 done");
  EXPECT_EQ(window_->LastPackageProgress()->Failed(), 0);
  EXPECT_EQ(messages_.size(), 2u);
  EXPECT_FALSE(held->HasStatusBit(STATUS_BIT_ERROR));
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/mnt/pkg/vncserv.tpk")), package_test::ReadAll(chosenFile_));
  EXPECT_TRUE(PkgCalls().empty());
}

// A file whose name may not travel to the terminals, and a file that is no
// package, each stop the command with a clear error: no question, nothing
// sent. So does a No to the header's question.
TEST_F(MainWindowPackagesGui, RefusedFilesSendNothing) {
  Open();
  chosenFile_ = At("packages") + "/vnc serv;reboot.tpk";
  ASSERT_TRUE(package_test::WriteTpk(chosenFile_, "vncserv", "Trevalo", "VNC server", 7));
  window_->OnCommand(kCmdGroupDeployPackage);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind(Label(120) + ": Invalid package file name 'vnc serv;reboot.tpk'", 0), 0u)
      << messages_[0];
  EXPECT_NE(styles_[0] & wxICON_ERROR, 0);

  chosenFile_ = At("packages") + "/broken.tpk";
  ASSERT_TRUE(peers::WriteWholeFile(chosenFile_, "not a package"));
  window_->OnCommand(kCmdGroupDeployPackage);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1], Label(120) + ": " + FormatLabelText(kLanguageEnglish, 0, 84, "Bad header size"));

  chosenFile_ = At("packages") + "/vncserv.tpk";
  ASSERT_TRUE(package_test::WriteTpk(chosenFile_, "vncserv", "Trevalo", "VNC server", 7));
  answers_ = {wxNO};
  window_->OnCommand(kCmdGroupDeployPackage);
  EXPECT_EQ(messages_.size(), 3u);
  // Cancel in the file dialog ends it too.
  chosenFile_.clear();
  window_->OnCommand(kCmdGroupDeployPackage);
  EXPECT_EQ(messages_.size(), 3u);
  EXPECT_EQ(fileDialogs_, 4);

  Pump();
  EXPECT_EQ(window_->LastPackageProgress(), nullptr);
  EXPECT_TRUE(PkgCalls().empty());
  EXPECT_TRUE(peer_.RecordedCommands().empty());
  EXPECT_FALSE(std::filesystem::exists(peer_.HostPath("/mnt/pkg/vncserv.tpk")));
}

// The address typed without its final "/" is stored with one, with the
// force flag, even when the question is answered No; on Yes it reaches the
// configuration of the group's terminals.
TEST_F(MainWindowPackagesGui, ThePackageAddressIsStoredAndSet) {
  Open();
  uriTyped_ = "http://packages.example/tc";
  forceTyped_ = false;
  answers_ = {wxNO};
  window_->OnCommand(kCmdGroupPackagesUrl);
  EXPECT_EQ(uriShown_, "http://<package_uri>/");
  EXPECT_EQ(forceShown_, 1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0],
            Label(122) + ": " + FormatLabelText(kLanguageEnglish, 0, 86, "Shops", "http://packages.example/tc/"));
  EXPECT_EQ(CRegistrySettings::GetUserPackageURI(), "http://packages.example/tc/");
  EXPECT_EQ(CRegistrySettings::GetUserPackageForceUpdate(), 0);
  Pump();
  EXPECT_EQ(window_->LastPackageProgress(), nullptr);
  EXPECT_TRUE(peer_.RecordedCommands().empty());

  uriTyped_ = "http://packages.example/tc2/";
  forceTyped_ = true;
  withSubGroups_ = true;
  answers_ = {wxYES};
  window_->OnCommand(kCmdGroupPackagesUrl);
  EXPECT_EQ(uriShown_, "http://packages.example/tc/");
  EXPECT_EQ(forceShown_, 0);
  ASSERT_TRUE(WaitPackageRun());
  auto progress = window_->LastPackageProgress();
  EXPECT_EQ(progress->Text(), "3 of 3 done");
  EXPECT_EQ(progress->Failed(), 0) << Terminal(terminals_[0])->GetErrorText();
  const std::string sent = peers::ReadWholeFile(peer_.HostPath("/config/configuration"));
  EXPECT_NE(sent.find("http://packages.example/tc2/"), std::string::npos) << sent;
  EXPECT_NE(sent.find("\"y\""), std::string::npos) << sent;
  EXPECT_EQ(CRegistrySettings::GetUserPackageForceUpdate(), 1);
  const auto recorded = peer_.RecordedCommands();
  EXPECT_GE(std::count(recorded.begin(), recorded.end(), "config\tlock"), 3);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
