// The console's main road in one window under Xvfb, against two stand-in
// terminals of different generations (real sshd on loopback, each also
// listening on an address of its own: 127.0.0.2 and 127.0.0.3): a range
// scan started from the scan command finds both and places them in the
// tree; the double clicks read them (at the same time, so nothing here
// depends on which ends first); a value changed on the real General page
// goes to the terminal with the send button, between "config unlock" and
// "config lock", with the restart of the service it concerns; the status
// bar and the tree's icons show the operation busy, then done; the second
// terminal, its sshd stopped, fails its read and shows why while the
// window goes on. Message boxes and dialogs go to recorders; nothing is
// bound by time except PumpUntil's generous bound.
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

#include "commonlib/labeltext.h"
#include "console/app/appglobals.h"
#include "console/app/appnotices.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/operations/operationshost.h"
#include "console/operations/termconnection.h"
#include "console/ui/getpassworddlg.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/operationnoticeadapter.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/rules/fleettreerules.h"
#include "console/ui/rules/tabcontainerrules.h"
#include "console/ui/rules/tabgeneralrules.h"
#include "console/ui/rules/tabproxyrules.h"
#include "console/ui/scanpropertiesdlg.h"
#include "console/ui/staticex.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/tabs/tabgeneral.h"
#include "console/ui/treectrlgroupterm.h"
#include "tests/console/app/window/mainwindowtestbase.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;
using gui_test::PumpUntil;

using label_text::Label;

// One stand-in terminal: its generation, the MAC address its banner and
// its network commands give, and the loopback address of its own.
struct StandInSpec {
  peers::TerminalGeneration generation;
  const char* mac;
  const char* address;
};
const StandInSpec kStandIns[2] = {
    {peers::TerminalGeneration::kJson6, "00:11:22:33:44:A1", "127.0.0.2"},
    {peers::TerminalGeneration::kTcl50, "00:11:22:33:44:B2", "127.0.0.3"},
};

class MainRoadGui : public MainWindowTestBase {
 protected:
  MainRoadGui() : MainWindowTestBase("harbix-mainroad") {}
  static std::unique_ptr<peers::LinuxTerminal>& StandIn(int which) {
    static std::unique_ptr<peers::LinuxTerminal> standIns[2];
    return standIns[which];
  }
  static void SetUpTestSuite() {
    MainWindowTestBase::SetUpTestSuite();
    if (!peers::LinuxTerminal::Unavailable().empty()) return;
    for (int i = 0; i < 2; ++i) {
      peers::LinuxTerminalOptions options;
      // The banner a terminal's SSH server sends: what the scan looks for.
      options.versionAddendum = std::string("QELTERM HW=") + kStandIns[i].mac;
      options.extraListenAddresses = {kStandIns[i].address};
      StandIn(i) = std::make_unique<peers::LinuxTerminal>(options);
    }
  }
  static void TearDownTestSuite() {
    StandIn(0).reset();
    StandIn(1).reset();
  }

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
    RegistryFolderTest::SetUp();
    std::string error;
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(StandIn(i)->Reset(&error)) << error;
      ASSERT_TRUE(peers::ApplyGeneration(*StandIn(i), kStandIns[i].generation, kStandIns[i].mac, &error, &profile_[i]))
          << error;
    }
    ResetConsoleState();
    ResetSSHTransport();
    g_bQelTermAdmin = 1;  // an administrator: the password command is offered
  }
  void TearDown() override {
    MainWindowTestBase::TearDown();
    g_bQelTermAdmin = 0;
  }

  void Open() {
    host_ = std::make_unique<COperationsHost>(adapter_, COperationsHostParts());
    CHarbixDlg::Options options;
    options.title = "Harbix - main road [window test]";
    options.operationsHost = host_.get();
    options.notices = &notices_;
    RecordMessageBoxes(options);
    options.scanDialog = [this](CScanPropertiesDlg& dialog) {
      dialog.m_bBroadcast = 0;
      dialog.m_dwFirstIP = inet_addr(kStandIns[0].address);
      dialog.m_nIPCount = 2;
      dialog.m_strPorts = StandIn(0)->PortText() + "," + StandIn(1)->PortText();
      return static_cast<int>(IDOK);
    };
    options.dialogRequest = [this](CommandDialogRequest& request) -> std::optional<bool> {
      auto* password = std::get_if<CommandPasswordRequest>(&request);
      if (password == nullptr) return std::nullopt;
      password->password = password_;
      return true;
    };
    ASSERT_NO_FATAL_FAILURE(StartWindow(std::move(options)));
    general_ = dynamic_cast<CTabGeneral*>(window_->Tabs()->GetPage(TabPage::General));
    ShowWindow();
  }

  // The tree's terminal at the address (invalid when there is none).
  wxTreeItemId ItemAt(const std::string& address) const {
    for (CConfigurationObject* object : tree_->Objects().Objects()) {
      auto* terminal = dynamic_cast<CConfigurationTerminal*>(object);
      if (terminal != nullptr && terminal->GetIPAddress() == address)
        return wxTreeItemId(reinterpret_cast<void*>(terminal->m_treeItem));
    }
    return wxTreeItemId();
  }
  CConfigurationTerminal* Terminal(const wxTreeItemId& item) const {
    return dynamic_cast<CConfigurationTerminal*>(tree_->GetItemObject(item));
  }
  void Select(const wxTreeItemId& item) {
    tree_->SelectItem(item);
    Pump();
  }
  static bool Free(const CConfigurationTerminal* terminal) {
    return (terminal->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0;
  }
  // The selected terminal logs in with its stand-in's password (command
  // 32802 and its dialog).
  void UsePassword(const wxTreeItemId& item, int standIn) {
    Select(item);
    password_ = StandIn(standIn)->RootPassword();
    window_->OnCommand(kCmdPasswordAuth);
  }
  static void ClearRecords(int standIn) {
    ASSERT_TRUE(peers::WriteWholeFile(StandIn(standIn)->Folder() + "/peer/commands.log", ""));
  }
  std::string ControlText(int id) const {
    auto* edit = dynamic_cast<wxTextCtrl*>(OwnControl(id));
    return edit != nullptr ? edit->GetValue().utf8_string() : std::string("(no such field)");
  }
  void Screenshot(const char* name) {
    window_->Raise();
    window_->Refresh();
    window_->Update();
    Pump();
    EXPECT_FALSE(gui_test::SaveScreenshot(window_, name).empty());
  }

  peers::GenerationProfile profile_[2];
  CAppOperationNotices notices_;
  COperationNoticeAdapter adapter_{notices_};
  std::unique_ptr<COperationsHost> host_;
  CTabGeneral* general_ = nullptr;
  std::string password_;
};

size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

TEST_F(MainRoadGui, ScanReadChangeSendAndAFailedRead) {
  Open();
  ASSERT_NE(general_, nullptr);

  // ---- the scan: two terminals of the range, found by their banners ----
  window_->OnCommand(kCmdScan);
  ASSERT_TRUE(PumpUntil([&] { return ItemAt(kStandIns[0].address).IsOk() && ItemAt(kStandIns[1].address).IsOk(); }))
      << window_->GetStatusPartText(0);
  ASSERT_TRUE(PumpUntil([&] { return window_->Scanner().IsIdle(); }));
  EXPECT_EQ(window_->Scanner().GetAddressCount(), 2);
  EXPECT_EQ(window_->Scanner().GetPortCount(), 2);
  wxTreeItemId items[2];
  CConfigurationTerminal* terminals[2];
  for (int i = 0; i < 2; ++i) {
    items[i] = ItemAt(kStandIns[i].address);
    terminals[i] = Terminal(items[i]);
    EXPECT_EQ(terminals[i]->GetMACAddress(), kStandIns[i].mac);
    EXPECT_EQ(terminals[i]->GetPort(), StandIn(i)->Port());
    EXPECT_EQ(terminals[i]->GetName(), std::string("Terminal-") + kStandIns[i].address);
    EXPECT_TRUE(tree_->IsTerminalLinux(items[i]));
  }
  EXPECT_TRUE(messages_.empty());
  window_->OnTimerTick();
  Screenshot("main_road_scanned");

  // ---- both read at once by double clicks ----
  for (int i = 0; i < 2; ++i) {
    UsePassword(items[i], i);
    ASSERT_TRUE(PumpUntil([&] { return Free(terminals[i]); }));
    ClearRecords(i);
  }
  for (int i = 0; i < 2; ++i) {
    Select(items[i]);
    window_->OnTreeDoubleClick(false);
    EXPECT_EQ(window_->GetCommandItem(), reinterpret_cast<std::uintptr_t>(items[i].GetID()));
    Pump();
  }
  ASSERT_TRUE(PumpUntil([&] {
    return Free(terminals[0]) && Free(terminals[1]) && terminals[0]->HasStatusBit(STATUS_BIT_CONFIG_LOADED) &&
           terminals[1]->HasStatusBit(STATUS_BIT_CONFIG_LOADED);
  })) << terminals[0]->GetErrorText()
      << " / " << terminals[1]->GetErrorText();
  EXPECT_EQ(window_->GetCommandItem(), 0u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(profile_[i].label);
    // Each stand-in was asked about itself: the read reached the right one.
    EXPECT_FALSE(StandIn(i)->RecordedCommands().empty());
    EXPECT_EQ(terminals[i]->GetOsMajor(), profile_[i].osMajor);
    EXPECT_EQ(GetConfigValue(*terminals[i], "network", "vncpasswd", 0), profile_[i].vncPassword);
    // The information panel and the General page show the selected one.
    Select(items[i]);
    window_->OnTimerTick();
    EXPECT_EQ(ControlText(kIdSerialEdit), profile_[i].serialNumber);
    EXPECT_EQ(ControlText(kIdMacEdit), kStandIns[i].mac);
    EXPECT_EQ(general_->GetForm().vncPassword, profile_[i].vncPassword);
    // The keyboard and language boxes are filled from the terminal's
    // basic/keymap and basic/lang; the time-zone box shows basic/timezone,
    // among the zones the terminal lists or alone where it lists none.
    EXPECT_EQ(general_->GetForm().keymap, profile_[i].keymap);
    EXPECT_EQ(general_->GetForm().language, profile_[i].language);
    EXPECT_EQ(general_->GetForm().timeZone, profile_[i].timeZone)
        << ::testing::PrintToString(general_->GetForm().timeZones);
    EXPECT_EQ(GetConfigValue(*terminals[i], "basic", "timezone", 0), profile_[i].timeZone);
  }
  EXPECT_TRUE(messages_.empty()) << messages_[0];

  // ---- a value changed on the General page, sent with the button ----
  Select(items[0]);
  window_->OnTimerTick();
  EXPECT_FALSE(window_->SendButton()->IsEnabled());
  window_->Tabs()->SetSelection(TabIndexOf(TabPage::General));
  auto* vnc = dynamic_cast<wxTextCtrl*>(general_->FindPageControl(IDC_GENERAL_VNC_PASSWORD));
  ASSERT_NE(vnc, nullptr);
  vnc->SetValue("road-vnc-42");  // as typed: a change event
  ASSERT_TRUE(PumpUntil([&] { return terminals[0]->HasStatusBit(STATUS_BIT_CONFIG_CHANGED); }));
  window_->OnTimerTick();
  ASSERT_TRUE(window_->SendButton()->IsEnabled());
  EXPECT_EQ(tree_->GetItemImage(items[0]), kFleetIconConfigChanged);
  ClearRecords(0);
  // The unlock takes a moment on the terminal: the operation is seen busy.
  StandIn(0)->SetReplyFor("config", "unlock", "", 0, 1);
  answers_ = {wxYES};
  wxCommandEvent click(wxEVT_BUTTON, kIdSendButton);
  click.SetEventObject(window_->SendButton());
  window_->SendButton()->ProcessWindowEvent(click);
  ASSERT_TRUE(PumpUntil([&] { return !messages_.empty(); }));
  ASSERT_EQ(messages_.size(), 1u);
  // The question names the terminal, without the tree's change mark.
  const std::string name = tree_->GetItemObject(items[0])->GetName();
  EXPECT_EQ(messages_[0], Label(122) + ": " + ReplaceNamePlaceholder(Label(189), name));
  window_->OnTimerTick();
  EXPECT_EQ(tree_->GetItemImage(items[0]), kFleetIconBusy);
  EXPECT_FALSE(window_->SendButton()->IsEnabled());
  const std::string sending = "send configuration '" + terminals[0]->GetName() + "'";
  ASSERT_TRUE(PumpUntil([&] { return window_->GetStatusPartText(5) == sending + "..."; }))
      << window_->GetStatusPartText(5);
  EXPECT_FALSE(Free(terminals[0]));
  Screenshot("main_road_sending");
  ASSERT_TRUE(PumpUntil([&] { return Free(terminals[0]) && window_->GetStatusPartText(5) == sending + ": done"; }))
      << window_->GetStatusPartText(5) << " " << terminals[0]->GetErrorText();
  window_->OnTimerTick();
  EXPECT_NE(tree_->GetItemImage(items[0]), kFleetIconBusy);
  EXPECT_FALSE(terminals[0]->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
  EXPECT_FALSE(terminals[0]->HasStatusBit(STATUS_BIT_ERROR));
  const std::string onTerminal = peers::ReadWholeFile(StandIn(0)->HostPath("/config/configuration"));
  EXPECT_NE(onTerminal.find("road-vnc-42"), std::string::npos) << onTerminal;
  EXPECT_EQ(onTerminal.find(profile_[0].vncPassword), std::string::npos);
  const std::vector<std::string> sent = StandIn(0)->RecordedCommands();
  const size_t unlock = IndexOf(sent, "config\tunlock");
  const size_t lock = IndexOf(sent, "config\tlock");
  const size_t stop = IndexOf(sent, "pkg\tvncserv\tstop");
  const size_t start = IndexOf(sent, "pkg\tvncserv\tstart");
  ASSERT_LT(unlock, sent.size()) << ::testing::PrintToString(sent);
  EXPECT_LT(unlock, lock) << ::testing::PrintToString(sent);
  EXPECT_LT(stop, start) << ::testing::PrintToString(sent);
  EXPECT_LT(start, sent.size()) << ::testing::PrintToString(sent);
  // Only the service whose setting changed.
  EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const std::string& line) {
    return line.rfind("pkg\tssh\t", 0) == 0;
  })) << ::testing::PrintToString(sent);
  // Nothing reached the other terminal.
  EXPECT_EQ(IndexOf(StandIn(1)->RecordedCommands(), "config\tunlock"), StandIn(1)->RecordedCommands().size());
  EXPECT_EQ(messages_.size(), 1u);

  // ---- the second terminal logs in by key, which it does not know: the
  // read fails and says why ----
  {
    auto* linuxTerminal = dynamic_cast<CConfigurationTerminalLinux*>(terminals[1]);
    ASSERT_NE(linuxTerminal, nullptr);
    linuxTerminal->m_useAuthentPassword = 0;
    Select(items[1]);
    window_->OnCommand(kCmdLoadConfig);
    const std::string reading = "get configuration '" + terminals[1]->GetName() + "': ";
    ASSERT_TRUE(PumpUntil([&] { return Free(terminals[1]) && window_->GetStatusPartText(5).rfind(reading, 0) == 0; }))
        << window_->GetStatusPartText(5);
    const std::string detail = terminals[1]->GetErrorDetail();
    EXPECT_EQ(detail.rfind("Unable to authenticate (", 0), 0u) << detail;
    const std::string status = window_->GetStatusPartText(5);
    EXPECT_NE(status.find(" - Unable to authenticate ("), std::string::npos) << status;
    tree_->ShowItemTip(items[1]);
    const auto& tip = tree_->GetItemTip().Lines();
    EXPECT_TRUE(std::any_of(tip.begin(), tip.end(), [&](const auto& line) {
      return line.text == "Error details: " + detail;
    })) << tree_->GetInfoTip(items[1], false);
    tree_->ShowItemTip(wxTreeItemId());
    linuxTerminal->m_useAuthentPassword = 1;
  }

  // ---- the second terminal's sshd stops: its read fails ----
  StandIn(1)->Stop();
  Select(items[1]);
  window_->OnCommand(kCmdLoadConfig);
  // The tip shown while it reads follows it to the failure and its reason.
  tree_->ShowItemTip(items[1]);
  // The window goes on meanwhile: the first terminal is selected and shown.
  Select(items[0]);
  window_->OnTimerTick();
  EXPECT_EQ(general_->GetForm().vncPassword, "road-vnc-42");
  const std::string reading = "get configuration '" + terminals[1]->GetName() + "': ";
  ASSERT_TRUE(PumpUntil([&] { return Free(terminals[1]) && window_->GetStatusPartText(5).rfind(reading, 0) == 0; }))
      << window_->GetStatusPartText(5);
  EXPECT_TRUE(terminals[1]->HasStatusBit(STATUS_BIT_ERROR));
  const std::string status = window_->GetStatusPartText(5);
  EXPECT_NE(status.find(terminals[1]->GetErrorText()), std::string::npos) << status;
  EXPECT_EQ(status.find("done"), std::string::npos) << status;
  window_->OnTimerTick();
  EXPECT_EQ(tree_->GetItemImage(items[1]), kFleetIconError);
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(terminals[1]->GetErrorDetail().rfind("Unable to connect to ", 0), 0u) << terminals[1]->GetErrorDetail();
  EXPECT_NE(status.find(" - " + terminals[1]->GetErrorDetail()), std::string::npos) << status;
  if (tree_->GetItemTip().IsShown()) {
    const std::string tip = tree_->GetInfoTip(items[1], false);
    const auto& lines = tree_->GetItemTip().Lines();
    EXPECT_EQ(lines[0].text.find("Busy"), std::string::npos) << lines[0].text;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const auto& line) {
      return line.text == "Error details: " + terminals[1]->GetErrorDetail();
    })) << tip;
  }
  Screenshot("main_road_failed_read");
  tree_->ShowItemTip(wxTreeItemId());
  // And reads the first terminal again.
  Select(items[0]);
  window_->OnCommand(kCmdLoadConfig);
  ASSERT_TRUE(PumpUntil([&] {
    return Free(terminals[0]) &&
           window_->GetStatusPartText(5) == "get configuration '" + terminals[0]->GetName() + "': done";
  })) << window_->GetStatusPartText(5);

  // ---- a proxy port that is no port: refused, nothing sent ----
  Select(items[0]);
  window_->OnTimerTick();
  auto* proxy = window_->Tabs()->GetPage(TabPage::Proxy);
  ASSERT_NE(proxy, nullptr);
  auto* http = dynamic_cast<wxTextCtrl*>(proxy->FindControl(IDC_TABPROXY_HTTP));
  ASSERT_NE(http, nullptr);
  http->SetValue("proxy.example:abc");  // as typed
  ASSERT_TRUE(PumpUntil([&] { return terminals[0]->HasStatusBit(STATUS_BIT_CONFIG_CHANGED); }));
  window_->OnTimerTick();
  ClearRecords(0);
  const size_t before = messages_.size();
  answers_ = {wxYES};
  window_->SendButton()->ProcessWindowEvent(click);
  Pump();
  ASSERT_EQ(messages_.size(), before + 1);
  EXPECT_EQ(messages_.back(), Label(120) +
                                  ": Proxy page:\nThe HTTP proxy 'proxy.example:abc' has no valid port: the port "
                                  "must be a number from 1 to 65535.");
  EXPECT_EQ(window_->Tabs()->GetCurrentPage(), proxy);
  EXPECT_TRUE(Free(terminals[0]));
  EXPECT_TRUE(StandIn(0)->RecordedCommands().empty()) << ::testing::PrintToString(StandIn(0)->RecordedCommands());
  EXPECT_EQ(GetConfigValue(*terminals[0], "network", "proxy_http", 0).find("abc"), std::string::npos);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
