// The frame's main road under Xvfb against the stand-in terminal (a real
// sshd on loopback, also listening on 127.0.0.2 with a terminal's banner):
// a range scan finds it and places it under the default group; a double
// click opens its child, which is read from the stand-in and shown in the
// General grid; an edit in the grid marks the terminal changed and enables
// Send; closing the child offers the send, and the send reaches the
// stand-in between "config unlock" and "config lock".
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "console/app/appnotices.h"
#include "console/frame/hxpropertygeneral.h"
#include "console/frame/hxterminalframe.h"
#include "console/frame/hxviewmenus.h"
#include "console/model/configvalues.h"
#include "console/operations/operationshost.h"
#include "console/operations/termconnection.h"
#include "console/operations/sshproxysettings.h"
#include "console/ui/listctrlappmenus.h"
#include "console/ui/menuctrls.h"
#include "console/ui/operationnoticeadapter.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/scanpropertiesdlg.h"
#include "crypto/ssh/sshknownhosts.h"
#include "tests/console/frame/gui/mainframetestbase.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;
using gui_test::PumpUntil;

constexpr char kMac[] = "00:11:22:33:44:C7";
constexpr char kAddress[] = "127.0.0.2";

class MainFrameRoadGui : public MainFrameTestBase {
 protected:
  MainFrameRoadGui() : MainFrameTestBase("harbix-main-frame-road") {}
  static std::unique_ptr<peers::LinuxTerminal>& StandIn() {
    static std::unique_ptr<peers::LinuxTerminal> standIn;
    return standIn;
  }
  static void SetUpTestSuite() {
    MainFrameTestBase::SetUpTestSuite();
    if (!peers::LinuxTerminal::Unavailable().empty()) return;
    peers::LinuxTerminalOptions options;
    // The banner a terminal's SSH server sends: what the scan looks for.
    options.versionAddendum = std::string("QELTERM HW=") + kMac;
    options.extraListenAddresses = {kAddress};
    StandIn() = std::make_unique<peers::LinuxTerminal>(options);
  }
  static void TearDownTestSuite() { StandIn().reset(); }

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
    MainFrameTestBase::SetUp();
    std::string error;
    ASSERT_TRUE(StandIn()->Reset(&error)) << error;
    ASSERT_TRUE(peers::ApplyGeneration(*StandIn(), peers::TerminalGeneration::kJson6, kMac, &error, &profile_))
        << error;
    SetSSHKnownHostsFile(At("known_hosts"));
    SetSSHAndVNCProxies(0, "", "", "", "", "", "");
    SetConsoleGateway("", "");
    SetScriptTransportSelected(false);
  }
  void TearDown() override {
    MainFrameTestBase::TearDown();
    host_.reset();
  }

  void Open() {
    host_ = std::make_unique<COperationsHost>(adapter_, COperationsHostParts());
    CHxMainFrame::Options options = RecordingOptions();
    options.operationsHost = host_.get();
    options.scanDialog = [](CScanPropertiesDlg& dialog) {
      dialog.m_dwFirstIP = inet_addr(kAddress);
      dialog.m_dwLastIP = inet_addr(kAddress);
      dialog.m_bChoiceTo = 0;
      dialog.m_nIPCount = 1;
      dialog.m_strPorts = StandIn()->PortText();
      return static_cast<int>(IDOK);
    };
    ASSERT_NO_FATAL_FAILURE(OpenFrame(std::move(options)));
  }
  static bool Free(const CConfigurationTerminal* terminal) {
    return (terminal->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0;
  }
  static std::string GridText(CHxPropertyGeneral* grid, const char* name) {
    wxPGProperty* item = grid->GetPropertyByName(name);
    return item != nullptr ? item->GetValue().GetString().utf8_string() : "<missing>";
  }

  peers::GenerationProfile profile_;
  CAppOperationNotices notices_;
  COperationNoticeAdapter adapter_{notices_};
  std::unique_ptr<COperationsHost> host_;
};

size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

TEST_F(MainFrameRoadGui, ScanOpenReadEditCloseAndSend) {
  Open();
  // ---- the scan: the stand-in's banner on its own address ----
  frame_->OnCommand(IDC_BUTTON_SEARCH);
  ASSERT_TRUE(PumpUntil([&] { return !ItemsWithMac(kMac).empty(); }));
  ASSERT_TRUE(frame_->Scanner().WaitIdle(std::chrono::seconds(60)));
  Pump();
  const wxTreeItemId item = ItemsWithMac(kMac).front();
  EXPECT_EQ(tree_->GetItemParent(item), tree_->GetDefaultGroupItemHandle());
  auto* terminal = dynamic_cast<CConfigurationTerminalLinux*>(TerminalAt(item));
  ASSERT_NE(terminal, nullptr);
  EXPECT_EQ(terminal->GetActiveIPAddress(), kAddress);
  EXPECT_EQ(terminal->GetPort(), StandIn()->Port());
  // It logs in with the stand-in's password.
  terminal->m_useAuthentPassword = 1;
  terminal->m_rootPassword = StandIn()->RootPassword();

  // ---- a double click opens its child and reads it ----
  ASSERT_TRUE(peers::WriteWholeFile(StandIn()->Folder() + "/peer/commands.log", ""));
  Select(item);
  frame_->OnTreeDoubleClick();
  CHxTerminalFrame* child = frame_->FindTerminalFrame(terminal);
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Free(terminal) && terminal->HasStatusBit(STATUS_BIT_CONFIG_LOADED); }))
      << terminal->GetErrorText() << " " << terminal->GetErrorDetail();
  EXPECT_FALSE(StandIn()->RecordedCommands().empty());
  EXPECT_EQ(GetConfigValue(*terminal, "network", "vncpasswd", 0), profile_.vncPassword);
  // The child's check shows what was read.
  CHxPropertyGeneral* general = child->GetView()->GetGeneral();
  // (A check during the read may show the values before the read has
  // ended: the items are enabled by the check after it.)
  ASSERT_TRUE(PumpUntil([&] {
    return GridText(general, "VNCPassword") == profile_.vncPassword &&
           general->GetPropertyByName("VNCPassword")->IsEnabled();
  })) << GridText(general, "VNCPassword");
  EXPECT_EQ(GridText(general, "MACAddress"), kMac);
  // Its Menus tab shows the applications and the menu it read.
  auto* menus = dynamic_cast<CHxViewMenus*>(child->GetView()->GetMenusWindow());
  ASSERT_NE(menus, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return menus->AppList()->GetItemCount() > 0; }));
  child->GetView()->GetTabs()->SetSelection(3);
  Pump(3);
  Screenshot("main-frame-road-menus");
  child->GetView()->GetTabs()->SetSelection(0);
  frame_->OnTimerTick();
  EXPECT_FALSE(frame_->IsCommandEnabled(IDC_TERM_SEND_CONFIG));
  Screenshot("main-frame-road-read");

  // ---- an edit in the grid: the terminal is changed, Send enabled ----
  ASSERT_TRUE(general->ChangePropertyValue("VNCPassword", "frame-vnc-58"));
  Pump(3);
  EXPECT_TRUE(terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
  frame_->OnTimerTick();
  EXPECT_TRUE(frame_->IsCommandEnabled(IDC_TERM_SEND_CONFIG));
  EXPECT_TRUE(messages_.empty()) << messages_[0];

  // ---- the child's close offers the send; Yes sends ----
  ASSERT_TRUE(peers::WriteWholeFile(StandIn()->Folder() + "/peer/commands.log", ""));
  answers_ = {wxYES};
  // The console's send asks it, naming the terminal as the tree does,
  // without its change mark.
  const std::string caption = tree_->GetItemNamingText(item);
  frame_->CloseChildFrame(child);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], Label(122) + ": " + ReplaceNamePlaceholder(Label(189), caption));
  EXPECT_EQ(frame_->FindTerminalFrame(terminal), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Free(terminal) && !terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED); }))
      << terminal->GetErrorText() << " " << terminal->GetErrorDetail();
  EXPECT_FALSE(terminal->HasStatusBit(STATUS_BIT_ERROR)) << terminal->GetErrorText();
  const std::string onTerminal = peers::ReadWholeFile(StandIn()->HostPath("/config/configuration"));
  EXPECT_NE(onTerminal.find("frame-vnc-58"), std::string::npos) << onTerminal;
  const std::vector<std::string> sent = StandIn()->RecordedCommands();
  const size_t unlock = IndexOf(sent, "config\tunlock");
  const size_t lock = IndexOf(sent, "config\tlock");
  ASSERT_LT(unlock, sent.size()) << ::testing::PrintToString(sent);
  EXPECT_LT(unlock, lock) << ::testing::PrintToString(sent);
  frame_->OnTimerTick();
  EXPECT_FALSE(frame_->IsCommandEnabled(IDC_TERM_SEND_CONFIG));
  EXPECT_EQ(messages_.size(), 1u);

  // ---- Restart of the unchanged terminal restarts it ----
  ASSERT_TRUE(peers::WriteWholeFile(StandIn()->Folder() + "/peer/commands.log", ""));
  answers_ = {wxYES};
  frame_->OnCommand(IDC_TERM_REBOOT);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1], Label(122) + ": " + ReplaceNamePlaceholder(Label(180), tree_->GetItemNamingText(item)));
  ASSERT_TRUE(PumpUntil([&] {
    const std::vector<std::string> recorded = StandIn()->RecordedCommands();
    return std::count(recorded.begin(), recorded.end(), "reboot") == 1;
  })) << ::testing::PrintToString(StandIn()->RecordedCommands());
  ASSERT_TRUE(PumpUntil([&] { return Free(terminal); }));
  Pump();
  EXPECT_EQ(messages_.size(), 2u);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
