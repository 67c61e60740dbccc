// The Packages and tasks page in the main window under Xvfb, against the
// stand-in Linux terminal dressed as a generic-OS terminal: a package
// chosen on the page is uploaded and started with the terminal's `pkg`
// command and the list shows it once the terminal was read again; start,
// install, removal, download and update each reach the terminal; the start
// order, the update address and a new scheduled task reach the
// configuration with the next send, which restarts cron once. Questions
// and file dialogs are answered by the test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/app/appglobals.h"
#include "console/app/appnotices.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/operations/operationshost.h"
#include "console/ui/operationnoticeadapter.h"
#include "console/ui/printerpropertiesdlg.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/scheduledtaskdlg.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/tabs/tabpackages.h"
#include "console/ui/tabs/tabprinting.h"
#include "tests/console/app/window/pagesendtest.h"
#include "tests/console/operations/package_test_util.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;
using gui_test::PumpUntil;

constexpr char kMac[] = "00:11:22:33:99:01";

class MainWindowPackagesPageGui : public StandInWindowTest {
 protected:
  MainWindowPackagesPageGui() : StandInWindowTest("harbix-packagespage") {}
  static void SetUpTestSuite() {
    peers::LinuxTerminalOptions options;
    options.extraCommands = {"sleep"};
    SetUpStandInSuite(std::move(options));
  }

  void SetUp() override {
    StandInWindowTest::SetUp();
    if (SetUpStopped()) return;
    std::string error;
    ASSERT_TRUE(peers::ApplyGeneration(peer_, peers::TerminalGeneration::kZazod6, kMac, &error)) << error;
    ResetConsoleState();
    std::filesystem::create_directories(At("packages"));
    ResetSSHTransport();
    g_bQelTermAdmin = 1;  // the install boxes are open to an administrator
  }
  void TearDown() override {
    if (window_ != nullptr && terminal_ != nullptr) PumpUntil([&] { return Free(); });
    MainWindowTestBase::TearDown();
    g_bQelTermAdmin = 0;
  }

  void Open() {
    CHarbixDlg::Options options = StandInWindowOptions("Harbix - packages page [window test]");
    ASSERT_NO_FATAL_FAILURE(StartWindow(std::move(options)));
    ShowWindow();
    auto terminal = std::make_unique<CConfigurationTerminalLinux>(1, "Shop", kMac, "", "", inet_addr("127.0.0.1"), 0, 0,
                                                                  inet_addr("255.0.0.0"), 0, 0, "",
                                                                  static_cast<WORD>(peer_.Port()), "", 0, 6, 2);
    terminal->m_useAuthentPassword = 1;
    terminal->m_rootPassword = peer_.RootPassword();
    terminal_ = terminal.get();
    item_ = tree_->InsertTerminalItem(std::move(terminal), tree_->GetHomeItem());
    tree_->SelectItem(item_);
    Pump();
    page_ = dynamic_cast<CTabPackages*>(window_->Tabs()->GetPage(TabPage::Packages));
    ASSERT_NE(page_, nullptr);
    CTabPackages::Hooks hooks;
    hooks.message = [this](const CDialogMessage& m) {
      questions_.push_back(m.text);
      if (pageAnswers_.empty()) return static_cast<int>(IDNO);
      const int answer = pageAnswers_.front();
      pageAnswers_.pop_front();
      return answer;
    };
    hooks.openFile = [this](const std::string&, std::string* path) {
      *path = chosen_;
      return !chosen_.empty();
    };
    hooks.saveFile = [this](const std::string&, const std::string& proposed, std::string* path) {
      proposed_ = proposed;
      *path = At("packages") + "/downloaded";
      return true;
    };
    hooks.taskDialog = [](CScheduledTaskDlg& dialog) {
      dialog.m_task.command = "/pkg/backup/run";
      return static_cast<int>(IDOK);
    };
    page_->SetHooks(hooks);
    window_->Tabs()->SetSelection(TabIndexOf(TabPage::Packages));

    window_->OnCommand(kCmdLoadConfig);
    ASSERT_TRUE(PumpUntil([&] { return Free() && terminal_->HasStatusBit(STATUS_BIT_CONFIG_LOADED); }))
        << terminal_->GetErrorText();
    // The read's end notice shows the pages again; it may still be on its
    // way when the terminal is free, and would undo what a test then does
    // on a page before the page has marked the terminal changed.
    Pump();
    window_->OnTimerTick();
  }

  bool Free() const { return (terminal_->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0; }
  // Waits for the operation the page started, then reloads the pages as
  // the window's timer does once it saw the terminal's status change
  // (`reload` false: the page holds a change, which the timer keeps).
  void WaitAndReload(bool reload = true) {
    Pump();
    ASSERT_TRUE(PumpUntil([&] { return Free(); }));
    EXPECT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR)) << terminal_->GetErrorText();
    if (reload) window_->ReloadTabs(item_);
    Pump();
  }
  int Row(const std::string& name) const { return page_->Packages()->FindRowByName(name); }
  // A click on a box: the list toggles it, then tells the page.
  void ClickBox(const std::string& name, int column) {
    const int row = Row(name);
    ASSERT_GE(row, 0) << name;
    CListCtrlPackages* list = page_->Packages();
    ASSERT_FALSE(list->GetCellReadOnly(row, column)) << name << " " << column;
    list->SetCellCheck(row, column, list->IsCellChecked(row, column) ? 0 : 1);
    page_->ClickPackageCheck(row, column);
  }
  bool Recorded(const std::string& line) const {
    const auto lines = peer_.RecordedCommands();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  void ClearRecords() { ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/peer/commands.log", "")); }
  void Send() {
    answers_ = {wxYES};
    wxCommandEvent click(wxEVT_BUTTON, kIdSendButton);
    click.SetEventObject(window_->SendButton());
    window_->SendButton()->ProcessWindowEvent(click);
    const std::string done = "send configuration '" + terminal_->GetName() + "': done";
    ASSERT_TRUE(PumpUntil([&] { return Free() && window_->GetStatusPartText(5) == done; }))
        << window_->GetStatusPartText(5) << " " << terminal_->GetErrorText();
    window_->ReloadTabs(item_);
    Pump();
  }
  void TypeUrl(const std::string& text) {
    auto* url = dynamic_cast<wxTextCtrl*>(page_->FindWindow(IDC_PACKAGES_URL));
    url->SetValue(wxString::FromUTF8(text));
    Pump();
    ASSERT_TRUE(PumpUntil([&] { return terminal_->HasStatusBit(STATUS_BIT_CONFIG_CHANGED); }));
  }

  CConfigurationTerminalLinux* terminal_ = nullptr;
  wxTreeItemId item_;
  CTabPackages* page_ = nullptr;
  std::deque<int> pageAnswers_;
  std::vector<std::string> questions_;
  std::string chosen_;
  std::string proposed_;
};

TEST_F(MainWindowPackagesPageGui, PackageOperationsAndTheStartOrderReachTheTerminal) {
  Open();
  std::vector<std::string> names;
  for (const CPackageRow& row : page_->GetForm().packages) names.push_back(row.name);
  EXPECT_EQ(names, (std::vector<std::string>{"ssh", "vncserv", "citrix", "firefox", "printer"}));

  // Start, install and remove, each asked and confirmed.
  ClearRecords();
  pageAnswers_ = {IDYES};
  ClickBox("printer", kPackageColStarted);
  WaitAndReload();
  EXPECT_TRUE(Recorded("pkg\tprinter\tstart")) << ::testing::PrintToString(peer_.RecordedCommands());
  pageAnswers_ = {IDYES};
  ClickBox("printer", kPackageColInstalled);
  WaitAndReload();
  EXPECT_TRUE(Recorded("pkg\tprinter\tinstall"));
  pageAnswers_ = {IDYES};
  ClickBox("printer", kPackageColPresent);
  WaitAndReload();
  EXPECT_FALSE(std::filesystem::exists(peer_.HostPath("/mnt/pkg/printer.tpk")));
  EXPECT_FALSE(page_->Packages()->IsCellChecked(Row("printer"), kPackageColPresent));

  // Download: the terminal's file copied to the chosen place.
  page_->Packages()->SelectOnly(Row("vncserv"));
  pageAnswers_ = {IDYES};
  page_->OnDownloadPackage();
  WaitAndReload();
  EXPECT_EQ(proposed_, "vncserv.tpk");
  EXPECT_EQ(package_test::ReadAll(At("packages") + "/downloaded.tpk"),
            package_test::ReadAll(peer_.HostPath("/mnt/pkg/vncserv.tpk")));

  // A new package, uploaded and started; the row waits for the send.
  ClearRecords();
  chosen_ = At("packages") + "/zoiper-3.1.tpk";
  ASSERT_TRUE(package_test::WriteTpk(chosen_, "zoiper", "Zoiper", "Softphone", 3, "zoiper payload\n"));
  pageAnswers_ = {IDYES, IDYES};
  page_->OnAddPackage();
  WaitAndReload(false);
  EXPECT_EQ(package_test::ReadAll(peer_.HostPath("/mnt/pkg/zoiper.tpk")), package_test::ReadAll(chosen_));
  EXPECT_TRUE(Recorded("pkg\tzoiper\tstart")) << ::testing::PrintToString(peer_.RecordedCommands());
  ASSERT_GE(questions_.size(), 2u);
  EXPECT_NE(questions_[questions_.size() - 2].find("zoiper"), std::string::npos);

  // The address and a task; the send carries them with the new start order.
  TypeUrl("http://pkg.test/repo");
  page_->OnAddTask();
  ClearRecords();
  Send();
  const std::string sent = peers::ReadWholeFile(peer_.HostPath("/config/configuration"));
  EXPECT_NE(sent.find("http://pkg.test/repo/"), std::string::npos) << sent;
  EXPECT_NE(sent.find("firefox zoiper"), std::string::npos) << sent;
  EXPECT_NE(sent.find("/pkg/backup/run"), std::string::npos) << sent;
  EXPECT_TRUE(Recorded("pkg\tcron\tstop"));
  EXPECT_TRUE(Recorded("pkg\tcron\tstart"));
  EXPECT_EQ(terminal_->m_restartCron.load(), 0);
  // The list read again shows the new package, stored and delayed.
  const int zoiper = Row("zoiper");
  ASSERT_GE(zoiper, 0);
  EXPECT_TRUE(page_->Packages()->IsCellChecked(zoiper, kPackageColPresent));
  EXPECT_TRUE(page_->Packages()->IsCellChecked(zoiper, kPackageColDelayedStart));

  // A later send without a task change restarts nothing.
  TypeUrl("http://pkg.test/other");
  ClearRecords();
  Send();
  EXPECT_FALSE(Recorded("pkg\tcron\tstop")) << ::testing::PrintToString(peer_.RecordedCommands());

  // An update of a stored package, restarted after it.
  ClearRecords();
  chosen_ = At("packages") + "/vncserv-6.tpk";
  ASSERT_TRUE(package_test::WriteTpk(chosen_, "vncserv", "Harbix", "VNC server", 6, "vnc 6\n"));
  pageAnswers_ = {IDYES, IDYES};
  page_->OnAddPackage();
  WaitAndReload();
  EXPECT_EQ(package_test::ReadAll(peer_.HostPath("/mnt/pkg/vncserv.tpk")), package_test::ReadAll(chosen_));
  EXPECT_TRUE(Recorded("pkg\tvncserv\tstop"));
  EXPECT_TRUE(Recorded("pkg\tvncserv\tstart"));
  // The window asked only to confirm the two sends.
  EXPECT_EQ(messages_.size(), 2u) << ::testing::PrintToString(messages_);
}

// A printer added on the Printing page goes to the terminal with the next
// send, which restarts the print daemon once; the send after it does not.
TEST_F(MainWindowPackagesPageGui, APrinterChangeRestartsThePrintDaemonOnce) {
  Open();
  auto* printing = dynamic_cast<CTabPrinting*>(window_->Tabs()->GetPage(TabPage::Printing));
  ASSERT_NE(printing, nullptr);
  CTabPrinting::Hooks hooks;
  hooks.printerDialog = [](CPrinterPropertiesDlg& dialog) {
    // OK on the dialog's defaults: a local printer on the first free port.
    dialog.m_printer.port = "4558";
    dialog.m_printer.destination = "/dev/lp0";
    dialog.m_printer.password = "never-logged";
    return static_cast<int>(IDOK);
  };
  printing->SetHooks(hooks);
  printing->OnAddPrinter();
  ASSERT_TRUE(PumpUntil([&] { return terminal_->HasStatusBit(STATUS_BIT_CONFIG_CHANGED); }));
  ClearRecords();
  Send();
  const std::string sent = peers::ReadWholeFile(peer_.HostPath("/config/configuration"));
  EXPECT_NE(sent.find("\"dest0\":\t\"/dev/lp0\""), std::string::npos) << sent;
  EXPECT_TRUE(Recorded("pkg\tdedudad\tstop")) << ::testing::PrintToString(peer_.RecordedCommands());
  EXPECT_TRUE(Recorded("pkg\tdedudad\tstart"));
  EXPECT_EQ(terminal_->m_restartDedudad.load(), 0);

  TypeUrl("http://pkg.test/again");
  ClearRecords();
  Send();
  EXPECT_FALSE(Recorded("pkg\tdedudad\tstop")) << ::testing::PrintToString(peer_.RecordedCommands());
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
