// What the main window tells of a terminal: the Welcome page's information
// text in client-server mode, and the start of a certificate-file fetch,
// whose files come from the stand-in terminal on a worker while the
// window's callback runs on the window's own thread with the result; a
// terminal that is taken is refused.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/app.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "commonlib/labeltext.h"
#include "console/app/appglobals.h"
#include "console/app/appnotices.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/operations/operationshost.h"
#include "console/operations/sshproxysettings.h"
#include "console/operations/termconnection.h"
#include "console/settings/registrysettings.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/operationnoticeadapter.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/tabs/tabwelcome.h"
#include "console/ui/treectrlgroupterm.h"
#include "crypto/ssh/sshknownhosts.h"
#include "tests/console/app/window/mainwindowtestbase.h"
#include "tests/peers/linux_terminal.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using gui_test::Pump;
using gui_test::PumpUntil;

// Reads the file byte for byte. A file that cannot be opened gives an empty string, so comparing
// with the expected content also fails when the fetch wrote nothing.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MainWindowCertificatesGui : public MainWindowTestBase {
 protected:
  MainWindowCertificatesGui() : MainWindowTestBase("harbix-certfetch") {}

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    RegistryFolderTest::SetUp();
    ResetConsoleState();
    Env().SetEnv("APPDATA", At("appdata"));
    SetClientServerMode(false);

    // The host reports through adapter_, which wraps the same notices_ that the window is given
    // below. With two different notice objects, the end of a fetch would not come back to this
    // window.
    host_ = std::make_unique<COperationsHost>(adapter_, COperationsHostParts());
    CHarbixDlg::Options options;
    options.title = "Harbix - certificates [window test]";
    options.operationsHost = host_.get();
    options.notices = &notices_;
    options.noServerSessionWork = true;
    // An ASSERT failing inside OpenWindow returns from that function only; the wrapper makes SetUp
    // stop there too.
    ASSERT_NO_FATAL_FAILURE(OpenWindow(std::move(options)));
    local_ = At("fetched");
    fs::create_directories(local_);
  }

  // The stand-in terminal with two certificate files, and its object in the
  // fleet tree.
  void StartStandIn() {
    std::string error;
    ASSERT_TRUE(peer_.Start(&error)) << error;
    fs::create_directories(peer_.HostPath("/config/cert"));
    std::ofstream(peer_.HostPath("/config/cert/ca.pem")) << "CA CERT";
    std::ofstream(peer_.HostPath("/config/cert/client.pem")) << "CLIENT CERT";
    ResetSSHTransport();
    auto standIn = std::make_unique<CConfigurationTerminalLinux>(
        91, "T91", "00:11:22:33:44:91", "", "", inet_addr("127.0.0.1"), 0, 0, inet_addr("255.255.255.0"), 0, 0, "",
        static_cast<WORD>(peer_.Port()), "", 0, 6, 2);
    standIn->m_useAuthentPassword = 1;
    standIn->m_rootPassword = peer_.RootPassword();
    // The move hands the object over to the tree, so the pointer is asked back from the inserted
    // item. terminal_ only borrows it and must not be used once the tree has freed it.
    const wxTreeItemId item = window_->Tree()->InsertTerminalItem(std::move(standIn), window_->Tree()->GetHomeItem());
    terminal_ = dynamic_cast<CConfigurationTerminalLinux*>(window_->Tree()->GetItemObject(item));
    ASSERT_NE(terminal_, nullptr);
  }
  // Runs after a skipped SetUp as well, when both pointers are still null, hence the checks before
  // the wait.
  void TearDown() override {
    // No fetch may still hold the terminal when the tree frees it.
    if (window_ != nullptr && terminal_ != nullptr) PumpUntil([&] { return !terminal_->IsInUse(); });
    MainWindowTestBase::TearDown();
    // These switches are global and outlive the fixture. Resetting them here, not at the end of
    // the test that sets them, also covers a test that stopped at a failed ASSERT.
    g_bClientServerMode = 0;
    SetClientServerMode(false);
    g_bQelTermAdmin = 0;
  }

  // Starts a fetch and pumps the window until its callback ran.
  bool FetchAndWait(OperationFinishedNotice& notice, std::thread::id& thread) {
    // Empty until the callback runs, which tells "no answer yet" from a notice that reports a
    // failure.
    std::optional<OperationFinishedNotice> got;
    const bool started = window_->StartCertificateFetch(*terminal_, [&](const OperationFinishedNotice& n) {
      got = n;
      thread = std::this_thread::get_id();
    });
    // False means that the fetch was refused or that no callback came during the wait. A fetch
    // that ran and failed still returns true, with the failure in the notice.
    if (!started) return false;
    PumpUntil([&] { return got.has_value(); });
    if (!got) return false;
    notice = *got;
    return true;
  }

  peers::LinuxTerminal peer_;
  CAppOperationNotices notices_;
  // Built from notices_ and used by host_, so it stands between them: members are destroyed in
  // reverse order, the host first, then the adapter, then the notices.
  COperationNoticeAdapter adapter_{notices_};
  std::unique_ptr<COperationsHost> host_;
  CConfigurationTerminalLinux* terminal_ = nullptr;
  std::string local_;
};

TEST_F(MainWindowCertificatesGui, FetchRunsOnAWorkerAndReportsToTheWindow) {
  HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
  StartStandIn();
  // Each entry is the path on the terminal, a bar, then the local path:
  // "/config/cert/ca.pem|<local_>/ca.pem" copies the first to the second.
  terminal_->m_certificates.filesToFetch = {"/config/cert/ca.pem|" + local_ + "/ca.pem",
                                            "/config/cert/client.pem|" + local_ + "/client.pem"};
  OperationFinishedNotice notice;
  std::thread::id thread;
  ASSERT_TRUE(FetchAndWait(notice, thread));
  EXPECT_TRUE(notice.succeeded) << notice.errorText << " " << notice.errorDetail;
  EXPECT_EQ(notice.operation, TerminalOperation::GetFiles);
  EXPECT_EQ(thread, std::this_thread::get_id());  // the window's thread
  EXPECT_EQ(ReadFile(local_ + "/ca.pem"), "CA CERT");
  EXPECT_EQ(ReadFile(local_ + "/client.pem"), "CLIENT CERT");
  // The callback having run does not yet mean that the terminal is released, and a fetch on a
  // terminal in use is refused, so the second one waits for this.
  PumpUntil([&] { return !terminal_->IsInUse(); });

  // The first failure ends the fetch with its text; later files are not
  // fetched.
  terminal_->m_certificates.filesToFetch = {"/config/cert/missing.pem|" + local_ + "/missing.pem",
                                            "/config/cert/ca.pem|" + local_ + "/ca-again.pem"};
  ASSERT_TRUE(FetchAndWait(notice, thread));
  EXPECT_FALSE(notice.succeeded);
  EXPECT_NE(notice.errorText.find("missing.pem"), std::string::npos) << notice.errorText;
  EXPECT_FALSE(fs::exists(local_ + "/ca-again.pem"));
  EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_ERROR));
}

TEST_F(MainWindowCertificatesGui, ATakenTerminalIsRefused) {
  HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
  StartStandIn();
  terminal_->m_certificates.filesToFetch = {"/config/cert/ca.pem|" + local_ + "/ca.pem"};
  // A claim taken by hand plays the part of another operation holding the terminal.
  ASSERT_TRUE(terminal_->ClaimOperation());
  bool called = false;
  EXPECT_FALSE(window_->StartCertificateFetch(*terminal_, [&](const OperationFinishedNotice&) { called = true; }));
  // Gives a callback queued by mistake the chance to run before the check that none did.
  Pump();
  // The claim is given back here because TearDown waits until the terminal is no longer in use.
  terminal_->CancelClaim();
  EXPECT_FALSE(called);
  EXPECT_FALSE(fs::exists(local_ + "/ca.pem"));
}

// Client-server mode: selecting a Linux terminal shows its information on
// the Welcome page; anything else the page's own text.
TEST_F(MainWindowCertificatesGui, WelcomePageTellsOfTheSelectedTerminal) {
  // The mode is set in three places, the global, the setting and the page; the test sets each of
  // them itself.
  g_bClientServerMode = 1;
  SetClientServerMode(true);
  g_bQelTermAdmin = 1;
  ASSERT_NE(window_->WelcomePage(), nullptr);
  window_->WelcomePage()->SetClientServerMode(true);
  CTreeCtrlGroupTerm* tree = window_->Tree();
  // The name, serial number and SSH text hold <, > and & on purpose, characters that have a
  // meaning in HTML.
  auto shop = std::make_unique<CConfigurationTerminalLinux>(92, "shop <1>", "00:11:22:33:44:92", "", "",
                                                            inet_addr("10.1.2.3"), 0, 0, inet_addr("255.255.255.0"), 0,
                                                            0, "", 22, "SN & 92", 6001, 6, 2);
  shop->m_configuredPort = 22;
  shop->m_uptime = "3d 04:05:06";
  shop->m_kernel = "4.19.88-lrp6001.6-amd64";
  shop->m_sshInfos = "Port 22 <admin> & \"ops\"";
  shop->m_lastHeartbeat = "2024/03/05 14:07:09";
  shop->m_creationDate = "2023/01/02 03:04:05";
  shop->m_lastUpdate = "2024/02/01 10:00:00";
  shop->m_packageSpaceUsed = "1.2G";
  shop->m_packageSpacePercent = "40%";
  shop->m_configSpaceUsed = "16M";
  shop->m_configSpacePercent = "3%";
  // Taken before the object is moved into the tree, since shop is null afterwards.
  const std::string expected = shop->GetTerminalInfoHTML(1, 2);
  const wxTreeItemId item = tree->InsertTerminalItem(std::move(shop), tree->GetHomeItem());
  tree->SelectItem(item);
  Pump();
  EXPECT_EQ(window_->Tabs()->GetWelcomeText(), expected);
  EXPECT_EQ(window_->WelcomePage()->GetInformationText(), expected);
  // The comparisons above only show that both places hold the same text as the object gives; this
  // one checks the content, with the SSH text unescaped and the line ended by CR LF.
  EXPECT_NE(expected.find("SSH info: Port 22 <admin> & \"ops\"\r\n"), std::string::npos) << expected;
  EXPECT_FALSE(gui_test::SaveScreenshot(window_, "welcome_terminal_information").empty());

  // Leaving the terminal must bring the page's own label back, so that no information of the
  // former selection stays.
  tree->SelectItem(tree->GetHomeItem());
  Pump();
  EXPECT_EQ(window_->Tabs()->GetWelcomeText(), GetLabelText(GetInterfaceLanguage(), 0, 246));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
