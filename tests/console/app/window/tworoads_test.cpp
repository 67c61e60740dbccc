// The README's two try-it roads walked into one fleet under Xvfb: both
// stand-ins started by scripts/try-terminal as the roads start them (the
// Linux terminal, then the Windows terminal's agent, running together), each
// found by a range scan of the window on the port it printed, in either
// order. Both terminals join the tree under their own names, neither taken
// for the other, and each is read: the Linux terminal with the root password
// it printed, the Windows terminal with the certificates it printed; each
// load (twice each, and once more after a send) shows what it read.
// Message boxes go to a recorder; nothing is bound by time except
// PumpUntil's generous bound.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/app/appglobals.h"
#include "console/app/appnotices.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/operations/agentclient.h"
#include "console/operations/operationshost.h"
#include "console/ui/operationnoticeadapter.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/rules/tabcontainerrules.h"
#include "console/ui/rules/tabdialogrules.h"
#include "console/ui/rules/tabgeneralrules.h"
#include "console/ui/tabs/tabgeneral.h"
#include "console/ui/treectrlgroupterm.h"
#include "tests/console/app/tryterminalrun.h"
#include "tests/console/app/window/mainwindowtestbase.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;
using gui_test::PumpUntil;
using try_terminal_test::TryTerminalRun;

// One road's stand-in: the scripts/try-terminal run and the port it took.
struct Road {
  std::unique_ptr<TryTerminalRun> run;
  int port = 0;
  std::string problem;
};

// The General page as the window makes it, with a test's step after each
// load of a Windows terminal into its controls.
class CGeneralPageWithStep : public CTabGeneral {
 public:
  explicit CGeneralPageWithStep(std::function<void(CConfigurationTerminal&)> step) : m_step(std::move(step)) {}
  void LoadConfigTerminalWindows(CConfigurationTerminal* terminal, int direction) override {
    CTabGeneral::LoadConfigTerminalWindows(terminal, direction);
    if (terminal != nullptr && direction == kTabConfigToControls && m_step) m_step(*terminal);
  }

 private:
  std::function<void(CConfigurationTerminal&)> m_step;
};

class MainWindowTwoRoadsGui : public MainWindowTestBase {
 protected:
  MainWindowTwoRoadsGui() : MainWindowTestBase("harbix-tworoads") {}

  static Road& LinuxRoad() {
    static Road road;
    return road;
  }
  static Road& WindowsRoad() {
    static Road road;
    return road;
  }
  static std::string Unavailable() {
    if (!peers::LinuxTerminal::Unavailable().empty()) return peers::LinuxTerminal::Unavailable();
    if (access("/usr/bin/python3", X_OK) != 0 || access("/usr/bin/openssl", X_OK) != 0)
      return "the stand-in agent needs python3 and openssl (scripts/install-deps)";
    return std::string();
  }
  // Both stand-ins, once for the suite, running together as the README's
  // roads leave them.
  static void SetUpTestSuite() {
    MainWindowTestBase::SetUpTestSuite();
    const std::string unavailable = Unavailable();
    if (!unavailable.empty()) {
      std::printf("[ SUITE SKIPPED ] %s\n", unavailable.c_str());
      std::fflush(stdout);
      return;
    }
    LinuxRoad().run = try_terminal_test::StartOnFreePort({}, &LinuxRoad().port, &LinuxRoad().problem);
    WindowsRoad().run = try_terminal_test::StartOnFreePort({"--windows"}, &WindowsRoad().port, &WindowsRoad().problem);
  }
  static void TearDownTestSuite() {
    LinuxRoad().run.reset();
    WindowsRoad().run.reset();
  }

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    const std::string unavailable = Unavailable();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    for (Road* road : {&LinuxRoad(), &WindowsRoad()}) {
      ASSERT_TRUE(road->run) << road->problem;
      ASSERT_NE(road->run->Text().find("Press Ctrl+C to stop it."), std::string::npos) << road->run->Text();
    }
    RegistryFolderTest::SetUp();
    ResetConsoleState();
    ResetSSHTransport();
    g_bQelTermAdmin = 1;  // an administrator: the password command is offered
    // The console's certificates for the agent, as the Windows road's
    // commands give them.
    const std::string certificates = try_terminal_test::PrintedCertificatesFolder(*WindowsRoad().run);
    CAgentTlsSettings settings;
    settings.rootCertFile = certificates + "/ca.pem";
    settings.clientCertFile = certificates + "/client.pem";
    settings.keyPassword = try_terminal_test::PrintedPassPhrase(*WindowsRoad().run);
    SetAgentTlsSettings(settings);
  }
  void TearDown() override {
    MainWindowTestBase::TearDown();
    g_bQelTermAdmin = 0;
    // The agent is shared by the suite: no request of a later test waits.
    if (!HoldPath().empty()) unlink(HoldPath().c_str());
  }

  // The Windows stand-in's gate (its "hold" behaviour): while the FIFO is
  // there, each request the agent reads waits for ReleaseHold.
  static std::string HoldPath() {
    const std::map<std::string, std::string> values = WindowsRoad().run->Values();
    const auto files = values.find("files");
    if (files == values.end()) return std::string();
    return files->second.substr(0, files->second.find(' ')) + "/behaviour/hold";
  }
  static bool Hold() { return !HoldPath().empty() && mkfifo(HoldPath().c_str(), 0600) == 0; }
  // Lets the held request go once the agent waits at the gate (a bounded
  // wait, in steps that leave the processor), and later ones pass it.
  static bool ReleaseHold() {
    const std::string path = HoldPath();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int fd = -1;
    while ((fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
      if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    unlink(path.c_str());
    close(fd);
    return true;
  }
  // Waits (bounded, off the processor) until the terminal's operation has
  // let it go, without the window's events.
  static bool WaitFree(const CConfigurationTerminal& terminal) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Free(&terminal)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  void Open() {
    host_ = std::make_unique<COperationsHost>(adapter_, COperationsHostParts());
    CHarbixDlg::Options options;
    options.title = "Harbix - two roads [window test]";
    options.operationsHost = host_.get();
    options.notices = &notices_;
    RecordMessageBoxes(options);
    if (generalStep_) {
      options.tabPages = [this](TabPage page) -> std::unique_ptr<CTabDialog> {
        if (page != TabPage::General) return nullptr;
        return std::make_unique<CGeneralPageWithStep>(generalStep_);
      };
    }
    options.dialogRequest = [this](CommandDialogRequest& request) -> std::optional<bool> {
      auto* password = std::get_if<CommandPasswordRequest>(&request);
      if (password == nullptr) return std::nullopt;
      password->password = password_;
      return true;
    };
    ASSERT_NO_FATAL_FAILURE(OpenWindow(std::move(options)));
  }

  // The road's scan from the window: From 127.0.0.1, Count 1, on the port
  // its stand-in printed; true once it ended.
  bool Scan(const Road& road) {
    if (!window_->StartScan(0, htonl(INADDR_LOOPBACK), 1, std::to_string(road.port))) return false;
    return PumpUntil([&] { return window_->Scanner().IsIdle(); });
  }
  // The tree's terminal of the kind with that name (null: none).
  template <typename Kind>
  Kind* Find(const std::string& name) const {
    for (CConfigurationObject* object : tree_->Objects().Objects())
      if (auto* terminal = dynamic_cast<Kind*>(object))
        if (terminal->GetName() == name) return terminal;
    return nullptr;
  }
  int TerminalCount() const {
    int count = 0;
    for (CConfigurationObject* object : tree_->Objects().Objects())
      if (dynamic_cast<CConfigurationTerminal*>(object) != nullptr) ++count;
    return count;
  }
  static wxTreeItemId ItemOf(const CConfigurationTerminal& terminal) {
    return wxTreeItemId(reinterpret_cast<void*>(terminal.m_treeItem));
  }
  void Select(const CConfigurationTerminal& terminal) {
    tree_->SelectItem(ItemOf(terminal));
    Pump();
  }
  static bool Free(const CConfigurationTerminal* terminal) {
    return (terminal->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0;
  }
  // Loads the terminal's configuration from its menu command; true once it
  // is loaded and the window has told the load's end.
  bool Read(CConfigurationTerminal& terminal) {
    Select(terminal);
    window_->SetStatusPartText(5, std::string());
    window_->OnCommand(kCmdLoadConfig);
    const std::string done = "get configuration '" + terminal.GetName() + "': done";
    return PumpUntil([&] {
      return Free(&terminal) && terminal.HasStatusBit(STATUS_BIT_CONFIG_LOADED) &&
             window_->GetStatusPartText(5) == done;
    });
  }
  // After a load that ended "done", the window's ticks: once the terminal
  // is free (the ping thread may read a terminal due for a read meanwhile)
  // the General page shows what was read, enabled: the host name and the
  // NTP server. `screenshot` names a picture of the window to save.
  void ExpectPagesShow(const CConfigurationTerminal& terminal, const std::string& hostName,
                       const std::string& ntpServer, const std::string& screenshot = std::string()) {
    window_->Tabs()->SetSelection(TabIndexOf(TabPage::General));
    Pump();
    auto* general = dynamic_cast<CTabGeneral*>(window_->Tabs()->GetPage(TabPage::General));
    ASSERT_NE(general, nullptr);
    auto* host = dynamic_cast<wxTextCtrl*>(general->FindPageControl(IDC_GENERAL_HOSTNAME));
    auto* ntp = dynamic_cast<wxTextCtrl*>(general->FindPageControl(IDC_GENERAL_NTP_SERVER));
    ASSERT_NE(host, nullptr);
    ASSERT_NE(ntp, nullptr);
    EXPECT_TRUE(PumpUntil([&] {
      window_->OnTimerTick();
      return Free(&terminal) && host->IsEnabled();
    }));
    if (!screenshot.empty()) {
      EXPECT_FALSE(gui_test::SaveScreenshot(window_, screenshot).empty());
    }
    EXPECT_TRUE(host->IsEnabled());
    EXPECT_TRUE(ntp->IsEnabled());
    EXPECT_EQ(host->GetValue().utf8_string(), hostName);
    EXPECT_EQ(ntp->GetValue().utf8_string(), ntpServer);
  }

  // A control of the General page (null: none).
  wxTextCtrl* GeneralText(int controlId) const {
    auto* general = dynamic_cast<CTabGeneral*>(window_->Tabs()->GetPage(TabPage::General));
    return general != nullptr ? dynamic_cast<wxTextCtrl*>(general->FindPageControl(controlId)) : nullptr;
  }

  // The General page's NTP server changed as typed and sent with the
  // button (answered Yes); true once the send has ended well.
  bool SendNtpServer(CConfigurationTerminal& terminal, const std::string& server) {
    Select(terminal);
    window_->OnTimerTick();
    window_->Tabs()->SetSelection(TabIndexOf(TabPage::General));
    auto* general = dynamic_cast<CTabGeneral*>(window_->Tabs()->GetPage(TabPage::General));
    auto* ntp = general ? dynamic_cast<wxTextCtrl*>(general->FindPageControl(IDC_GENERAL_NTP_SERVER)) : nullptr;
    if (ntp == nullptr) return false;
    ntp->SetValue(server);  // as typed: a change event
    if (!PumpUntil([&] { return terminal.HasStatusBit(STATUS_BIT_CONFIG_CHANGED); })) return false;
    window_->OnTimerTick();
    if (!window_->SendButton()->IsEnabled()) return false;
    answers_ = {wxYES};
    wxCommandEvent click(wxEVT_BUTTON, kIdSendButton);
    click.SetEventObject(window_->SendButton());
    window_->SendButton()->ProcessWindowEvent(click);
    const std::string sending = "send configuration '" + terminal.GetName() + "'";
    return PumpUntil([&] { return Free(&terminal) && window_->GetStatusPartText(5) == sending + ": done"; }) &&
           !terminal.HasStatusBit(STATUS_BIT_CONFIG_CHANGED);
  }

  CAppOperationNotices notices_;
  COperationNoticeAdapter adapter_{notices_};
  std::unique_ptr<COperationsHost> host_;
  std::string password_;
  // Run after each load of a Windows terminal into the General page.
  std::function<void(CConfigurationTerminal&)> generalStep_;
  bool holding_ = false;        // the agent holds the read's request
  bool endedInReload_ = false;  // the read ended within the pages' reload
};

// The README's order: the Linux road, then the Windows road, into one
// fleet; each terminal is then read.
TEST_F(MainWindowTwoRoadsGui, LinuxRoadThenWindowsRoadMakeOneFleetOfTwo) {
  Open();
  ASSERT_TRUE(Scan(LinuxRoad()));
  auto* linux = Find<CConfigurationTerminalLinux>("Terminal-127.0.0.1");
  ASSERT_NE(linux, nullptr) << (messages_.empty() ? "" : messages_.back());
  ASSERT_TRUE(Scan(WindowsRoad()));
  auto* windows = Find<CConfigurationTerminalWindows>("WINTERM01");
  ASSERT_NE(windows, nullptr) << (messages_.empty() ? "" : messages_.back());
  EXPECT_EQ(linux, Find<CConfigurationTerminalLinux>("Terminal-127.0.0.1"));
  EXPECT_EQ(TerminalCount(), 2);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  // Each under the MAC address its stand-in printed.
  EXPECT_EQ(linux->GetMACAddress(), try_terminal_test::PrintedMac(*LinuxRoad().run));
  EXPECT_EQ(windows->GetMACAddress(), try_terminal_test::PrintedMac(*WindowsRoad().run));
  EXPECT_NE(linux->GetMACAddress(), windows->GetMACAddress());

  // The Linux terminal's road goes on: its root password, then the read.
  Select(*linux);
  password_ = LinuxRoad().run->Values()["root password"];
  window_->OnCommand(kCmdPasswordAuth);
  ASSERT_EQ(linux->m_useAuthentPassword, 1u);
  // Each terminal is loaded twice: the pages show what each load read,
  // enabled (a second load of a Windows terminal ends within one tick of
  // the window's timer).
  const std::string linuxHost = peers::GetGenerationProfile(peers::TerminalGeneration::kJson6).networkName;
  for (int load = 1; load <= 2; ++load) {
    SCOPED_TRACE("load " + std::to_string(load));
    ASSERT_TRUE(Read(*linux)) << linux->GetErrorText() << " - " << linux->GetErrorDetail();
    ASSERT_NO_FATAL_FAILURE(ExpectPagesShow(*linux, linuxHost, ""));
    // The Windows terminal's: the read.
    ASSERT_TRUE(Read(*windows)) << windows->GetErrorText() << " - " << windows->GetErrorDetail();
    ASSERT_NO_FATAL_FAILURE(
        ExpectPagesShow(*windows, "WINTERM01", "pool.ntp.org", load == 2 ? "two_roads_second_load" : ""));
  }
  EXPECT_FALSE(linux->HasStatusBit(STATUS_BIT_ERROR));
  EXPECT_FALSE(windows->HasStatusBit(STATUS_BIT_ERROR));
  EXPECT_EQ(TerminalCount(), 2);

  // Then a value changed on each and sent: the file each stand-in printed
  // as its configuration holds the new value.
  messages_.clear();
  ASSERT_TRUE(SendNtpServer(*linux, "ntp.linux-road.example"))
      << window_->GetStatusPartText(5) << " " << linux->GetErrorText() << " " << linux->GetErrorDetail();
  ASSERT_TRUE(SendNtpServer(*windows, "ntp.windows-road.example"))
      << window_->GetStatusPartText(5) << " " << windows->GetErrorText() << " " << windows->GetErrorDetail();
  EXPECT_EQ(messages_.size(), 2u);  // the two send questions
  const std::string onLinux = peers::ReadWholeFile(LinuxRoad().run->Values()["configuration"]);
  EXPECT_NE(onLinux.find("ntp.linux-road.example"), std::string::npos) << onLinux;
  const std::string onWindows = peers::ReadWholeFile(WindowsRoad().run->Values()["configuration"]);
  EXPECT_NE(onWindows.find("ntp.windows-road.example"), std::string::npos) << onWindows;
  EXPECT_EQ(onWindows.find("ntp.linux-road.example"), std::string::npos) << onWindows;

  // Loaded again once sent: the pages show the values sent.
  ASSERT_TRUE(Read(*linux)) << linux->GetErrorText() << " - " << linux->GetErrorDetail();
  ASSERT_NO_FATAL_FAILURE(ExpectPagesShow(*linux, linuxHost, "ntp.linux-road.example"));
  ASSERT_TRUE(Read(*windows)) << windows->GetErrorText() << " - " << windows->GetErrorDetail();
  ASSERT_NO_FATAL_FAILURE(ExpectPagesShow(*windows, "WINTERM01", "ntp.windows-road.example"));
}

// The other order: the Windows road first; the Linux terminal's scan then
// brings a terminal of its own, not the Windows one renamed.
TEST_F(MainWindowTwoRoadsGui, WindowsRoadThenLinuxRoadMakeOneFleetOfTwo) {
  Open();
  ASSERT_TRUE(Scan(WindowsRoad()));
  ASSERT_NE(Find<CConfigurationTerminalWindows>("WINTERM01"), nullptr) << (messages_.empty() ? "" : messages_.back());
  ASSERT_TRUE(Scan(LinuxRoad()));
  EXPECT_NE(Find<CConfigurationTerminalWindows>("WINTERM01"), nullptr);
  EXPECT_NE(Find<CConfigurationTerminalLinux>("Terminal-127.0.0.1"), nullptr);
  EXPECT_EQ(TerminalCount(), 2);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

// A Windows read that ends while the window reloads the pages for it: the
// tick that saw the terminal busy began the reload, the General page was
// loaded empty and greyed, then the read ended and the pages after it were
// loaded from what it read, and the panel shows the read's end. The agent
// holds the read's request until the General page has been loaded greyed
// (its request held, the terminal stays busy until a tick has seen it),
// and the page's load waits for the read's end: this order is reached on
// every run. The window does not rest on pages it left greyed: each shows
// what was read, as after an ordinary load.
TEST_F(MainWindowTwoRoadsGui, WindowsReadEndingDuringTheReloadShowsWhatItRead) {
  generalStep_ = [this](CConfigurationTerminal& terminal) {
    if (!holding_ || !terminal.HasStatusBit(STATUS_BIT_BUSY)) return;
    holding_ = false;
    EXPECT_FALSE(GeneralText(IDC_GENERAL_HOSTNAME)->IsEnabled());
    ASSERT_TRUE(ReleaseHold());
    ASSERT_TRUE(WaitFree(terminal));
    endedInReload_ = terminal.HasStatusBit(STATUS_BIT_CONFIG_LOADED);
  };
  Open();
  ASSERT_TRUE(Scan(WindowsRoad()));
  auto* windows = Find<CConfigurationTerminalWindows>("WINTERM01");
  ASSERT_NE(windows, nullptr) << (messages_.empty() ? "" : messages_.back());
  // A first load, as any: what it shows is what the second must show.
  ASSERT_TRUE(Read(*windows)) << windows->GetErrorText() << " - " << windows->GetErrorDetail();
  wxTextCtrl* host = GeneralText(IDC_GENERAL_HOSTNAME);
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(PumpUntil([&] {
    window_->OnTimerTick();
    return Free(windows) && host->IsEnabled();
  }));
  const std::string ntp = GeneralText(IDC_GENERAL_NTP_SERVER)->GetValue().utf8_string();
  ASSERT_FALSE(ntp.empty());
  ASSERT_NO_FATAL_FAILURE(ExpectPagesShow(*windows, "WINTERM01", ntp));

  // The second read is started as the terminal's own reads are, without a
  // reload of the pages at its start: the first reload that finds the
  // terminal busy is the timer's.
  ASSERT_TRUE(Hold());
  holding_ = true;
  window_->SetStatusPartText(5, std::string());
  ASSERT_TRUE(windows->StartGetConfig());
  ASSERT_TRUE(PumpUntil([&] {
    return !holding_ && Free(windows) && window_->GetStatusPartText(5) == "get configuration 'WINTERM01': done";
  })) << window_->GetStatusPartText(5);
  ASSERT_TRUE(endedInReload_) << "the read did not end during the reload";
  ASSERT_NO_FATAL_FAILURE(ExpectPagesShow(*windows, "WINTERM01", ntp,
                                          "windows_read_ends_during_reload_" + std::to_string(wxGetDisplaySize().x)));
  EXPECT_FALSE(windows->HasStatusBit(STATUS_BIT_ERROR));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
