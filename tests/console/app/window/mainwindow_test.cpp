// The console's main window under Xvfb, built in this process with a small
// fleet: its parts and their order, the menu bar against the command
// tables, the information panel, an exit deferred by a tree load, an exit
// that waits for a terminal operation still running before the tree and its
// terminals are freed, the start-up's discovery broadcast (sent to a
// stand-in agent on 127.0.0.1, never to the network) whose finds enter the
// tree, and the statistics page against the stand-in fleet server. Message
// boxes go to a recorder that answers from a script, so nothing waits for a
// click.
#include "console/app/mainwindow.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commonlib/labeltext.h"
#include "commonlib/registry.h"
#include "commonlib/serveraddress.h"
#include "console/app/appglobals.h"
#include "console/app/mainwindowrules.h"
#include "console/app/scanresults.h"
#include "console/model/configobjects.h"
#include "console/operations/agentclient.h"
#include "console/operations/restsessionsettings.h"
#include "console/settings/registrysettings.h"
#include "console/ui/commandmenus.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/scanpropertiesdlg.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/tabs/tabwelcome.h"
#include "console/ui/treectrlgroupterm.h"
#include "console/ui/treectrltermsearch.h"
#include "console/ui/userpassworddlg.h"
#include "loopback.h"
#include "net/restsession.h"
#include "programs.h"
#include "tests/console/app/window/mainwindowtestbase.h"
#include "tests/console/ui/gui/toolkittips.h"
#include "tests/peers/fleet_server.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace std::chrono_literals;

using gui_test::Pump;
using gui_test::PumpUntil;

// A control of the window itself by its id: the configuration pages use
// ids of their own that may be the same numbers, so their subtree is left out.
std::string Mac(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "00:1A:2B:00:%02X:%02X", (n >> 8) & 0xFF, n & 0xFF);
  return text;
}

std::unique_ptr<CConfigurationTerminalLinux> Linux(DWORD id, const std::string& name, int n) {
  return std::make_unique<CConfigurationTerminalLinux>(id, name, Mac(n), "", "", htonl(0x0A000000u | n), 0, 0,
                                                       inet_addr("255.0.0.0"), 0, 0, "", 22, "SN" + std::to_string(n),
                                                       1, 4, 2);
}

using label_text::Label;

constexpr char kTitle[] = "Harbix - QelTerm configuration [window test]";

// Every window built in this test program sends its start-up discovery to
// loopback, whichever suite builds it; a test may point it elsewhere on
// loopback for its own window.
const bool kDiscoveryOnLoopback = [] { return setenv("HARBIX_DISCOVER_TARGET", "127.0.0.1:9", 0) == 0; }();

// The stand-in of a terminal agent answering the discovery requests that
// reach its UDP socket on 127.0.0.1, with a MAC address, a name and an SSH
// port of the test's choice. It records the requests.
class DiscoveryStandIn {
 public:
  DiscoveryStandIn() = default;
  ~DiscoveryStandIn() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::string Target() const { return "127.0.0.1:" + peer_.PortText(); }
  void Answer(const std::string& mac, const std::string& name, const std::string& sshPort) {
    reply_ =
        "{\"version\":2,\"reply\":\"whoareyou\",\"serverConfig\":{\"serverVersion\":{\"version\":\"7.2.1\","
        "\"major\":\"7\",\"revision\":\"1\",\"buildDate\":\"2024/03/05\",\"serverName\":\"" +
        name + "\"},\"network_ip\":\"10.9.9.9\",\"network_macaddress\":\"" + mac + "\",\"network_sshd_port\":\"" +
        sshPort + "\"}}";
    thread_ = std::thread([this] {
      while (!stop_) {
        std::optional<std::string> request = peer_.Receive(100);
        if (!request) continue;
        {
          std::lock_guard<std::mutex> hold(lock_);
          requests_.push_back(*request);
        }
        if (request->find("whoareyou") != std::string::npos) peer_.Answer(reply_);
      }
    });
  }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
  }

 private:
  LoopbackUdpPeer peer_;
  std::string reply_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::string> requests_;
};

FleetServerPeer& FleetServer();

class MainWindowGui : public MainWindowTestBase {
 protected:
  MainWindowGui() : MainWindowTestBase("harbix-main-window") {}

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    RegistryFolderTest::SetUp();
    ResetConsoleGlobals();
    // The start-up's discovery requests go to the stand-in, never to the
    // network.
    Env().SetEnv("HARBIX_DISCOVER_TARGET", discovery_.Target());
  }
  void TearDown() override {
    CloseWindow();
    for (std::thread& t : threads_) t.join();
    Pump();
    g_bStopThreads = 0;
    g_bClientServerMode = 0;
  }

  // Builds the window with three terminals under Home.
  void Open(std::chrono::milliseconds workerWait = 60s) {
    CHarbixDlg::Options options;
    options.title = kTitle;
    options.workerWait = workerWait;
    RecordMessageBoxes(options);
    options.ended = [this] {
      ended_ = true;
      endedAfterWorker_ = workerDone_.load();
      window_ = nullptr;
    };
    options.scanDialog = scanDialog_;
    options.loginDialog = loginDialog_;
    options.tlsInitError = tlsInitError_;
    if (g_bClientServerMode != 0 && !options.loginDialog) {
      // Client-server mode logs in at once: to the stand-in, as the
      // administrator.
      FleetServerPeer& server = FleetServer();
      ASSERT_TRUE(server.Started()) << server.Problem();
      ASSERT_TRUE(CRegistrySettings::SetUserServerHostName(server.Url()));
      ASSERT_TRUE(CRegistrySettings::SetUserRootCertPath(server.CaFile()));
      options.loginDialog = [](CUserPasswordDlg& dialog) {
        dialog.m_strUserName = "admin";
        dialog.m_strPassword = "s3cret:pw";
        return static_cast<int>(IDOK);
      };
    }
    window_ = new CHarbixDlg(std::move(options));
    ASSERT_TRUE(window_->OnInitDialog());
    if (!keepStartUpScan_) {
      // Most tests want the scanner idle: the start-up's discovery stops.
      window_->Scanner().Cancel();
      ASSERT_TRUE(window_->Scanner().WaitIdle(60s));
      Pump();
    }
    // A cancelled login has ended the window already.
    if (window_ == nullptr) return;
    CTreeCtrlGroupTerm* tree = window_->Tree();
    for (int n = 1; n <= 3; ++n)
      terminals_.push_back(
          tree->InsertTerminalItem(Linux(100 + n, "term-" + std::to_string(n), n), tree->GetHomeItem()));
    ShowWindow();
  }

  CConfigurationTerminal* Terminal(int index) const {
    return dynamic_cast<CConfigurationTerminal*>(window_->Tree()->GetItemObject(terminals_[index]));
  }

  DiscoveryStandIn discovery_;
  bool keepStartUpScan_ = false;
  std::function<int(CScanPropertiesDlg&)> scanDialog_;
  std::function<int(CUserPasswordDlg&)> loginDialog_;
  std::string tlsInitError_;  // the start-up's TLS failure given to the window
  std::vector<wxTreeItemId> terminals_;
  bool endedAfterWorker_ = false;
  std::atomic<bool> workerDone_{false};
  std::vector<std::thread> threads_;
};

TEST_F(MainWindowGui, PartsInTheirPlacesAndTheToolbarInOrder) {
  Open();
  CTreeCtrlGroupTerm* tree = window_->Tree();
  ASSERT_NE(tree, nullptr);
  EXPECT_TRUE(tree->IsShownOnScreen());
  EXPECT_TRUE(window_->Tabs()->IsShownOnScreen());
  const wxRect treeRect = tree->GetScreenRect();
  const wxRect tabsRect = window_->Tabs()->GetScreenRect();
  // The tree on the left, the pages on the right.
  EXPECT_LE(treeRect.GetRight(), tabsRect.GetLeft());
  EXPECT_GT(treeRect.height, 200);
  // The send button under the tree, disabled at first; no refresh button
  // in standalone mode.
  wxButton* send = window_->SendButton();
  EXPECT_GE(send->GetScreenRect().GetTop(), treeRect.GetBottom());
  EXPECT_FALSE(send->IsEnabled());
  EXPECT_EQ(send->GetLabel().utf8_string(), Label(241) + "  ");
  EXPECT_FALSE(OwnControl(kIdRefreshButton)->IsShown());
  // The information panel under the pages.
  for (int id : {kIdMacEdit, kIdIpEdit, kIdUserNameEdit, kIdTermInfoEdit, kIdSerialEdit, kIdModelStatic,
                 kIdUpTimeStatic, kIdHeartbeatStatic}) {
    wxWindow* control = OwnControl(id);
    ASSERT_NE(control, nullptr) << id;
    EXPECT_TRUE(control->IsShownOnScreen()) << id;
    EXPECT_GE(control->GetScreenRect().GetTop(), tabsRect.GetBottom()) << id;
  }
  // The toolbar's buttons in order.
  wxToolBar* toolbar = window_->Toolbar();
  ASSERT_NE(toolbar, nullptr);
  const std::vector<int>& commands = MainToolbarCommands();
  ASSERT_EQ(toolbar->GetToolsCount(), commands.size());
  for (size_t i = 0; i < commands.size(); ++i) {
    const wxToolBarToolBase* tool = toolbar->GetToolByPos(static_cast<int>(i));
    if (commands[i] == 0) {
      EXPECT_TRUE(tool->IsSeparator()) << i;
    } else {
      EXPECT_EQ(tool->GetId(), MenuItemIdOf(commands[i])) << i;
      // The tip as the menu's label gives it, without its mnemonic mark.
      const wxString tip = wxString::FromUTF8(GetCommandTip(commands[i]));
      EXPECT_EQ(tool->GetShortHelp(), wxControl::RemoveMnemonics(tip)) << i;
      EXPECT_EQ(tool->GetShortHelp().Find('&'), wxNOT_FOUND) << i;
    }
  }
  // The six parts of the status bar.
  wxStatusBar* bar = window_->GetStatusBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetFieldsCount(), 6);
  EXPECT_EQ(window_->GetStatusPartText(4), "Ver.:3.3.0148");
  EXPECT_EQ(window_->GetStatusPartText(1), "");
  window_->OnTimerTick();
  // The start-up's discovery was stopped before it found anything.
  EXPECT_EQ(window_->GetStatusPartText(0), "No scan (last scan: 0 found)");
  EXPECT_EQ(window_->GetTitle().utf8_string(), kTitle);
}

// Every (id, enabled) of a menu, sub-menus walked.
void CollectItems(const wxMenu* menu, std::vector<std::pair<int, bool>>& out) {
  for (const wxMenuItem* item : menu->GetMenuItems()) {
    if (item->IsSeparator()) continue;
    if (item->IsSubMenu()) {
      CollectItems(item->GetSubMenu(), out);
      continue;
    }
    out.emplace_back(CommandOfMenuItemId(item->GetId()), item->IsEnabled());
  }
}
void CollectEntries(const std::vector<MenuEntry>& entries, std::vector<std::pair<int, bool>>& out) {
  for (const MenuEntry& entry : entries) {
    if (entry.type == MenuEntry::Type::SubMenu) CollectEntries(entry.children, out);
    if (entry.type == MenuEntry::Type::Command) out.emplace_back(entry.id, entry.enabled);
  }
}

TEST_F(MainWindowGui, MenuBarHoldsTheTablesRowsForStandaloneMode) {
  Open();
  // A terminal selected: the menus follow the selection.
  window_->Tree()->SelectItem(terminals_[1]);
  Pump();
  wxMenuBar* bar = window_->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  CommandNames names;
  const std::vector<MenuEntry> entries = BuildMainMenuEntries(window_->CurrentCommandContext(), names);
  ASSERT_EQ(bar->GetMenuCount(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    std::vector<std::pair<int, bool>> shown, expected;
    CollectItems(bar->GetMenu(i), shown);
    CollectEntries(entries[i].children, expected);
    EXPECT_FALSE(shown.empty()) << i;
    EXPECT_EQ(shown, expected) << "menu " << i << " " << entries[i].text;
    EXPECT_EQ(bar->GetMenuLabelText(i).utf8_string(),
              wxMenuItem::GetLabelText(wxString::FromUTF8(entries[i].text)).utf8_string());
  }
  // The terminal items name the selected terminal as its tree item and its
  // context menu do, at the selection and each time the menu opens.
  const auto itemText = [bar](int command) {
    wxMenuItem* item = bar->FindItem(MenuItemIdOf(command));
    return item != nullptr ? item->GetItemLabelText().utf8_string() : std::string("(none)");
  };
  const std::string caption = window_->Tree()->GetItemText(terminals_[1]).utf8_string();
  EXPECT_EQ(itemText(kCmdListUsb), "List USB devices on '" + caption + "'");
  EXPECT_EQ(
      itemText(kCmdLoadConfig),
      wxMenuItem::GetLabelText(wxString::FromUTF8(GetCommandText(kCmdLoadConfig, "", caption, ""))).utf8_string());
  wxMenuEvent opened(wxEVT_MENU_OPEN, 0, bar->GetMenu(0));
  window_->ProcessWindowEvent(opened);
  EXPECT_EQ(itemText(kCmdListUsb), "List USB devices on '" + caption + "'");
  // The information panel shows the selected terminal.
  EXPECT_EQ(static_cast<wxTextCtrl*>(OwnControl(kIdMacEdit))->GetValue().utf8_string(), Mac(2));
  EXPECT_EQ(static_cast<wxTextCtrl*>(OwnControl(kIdIpEdit))->GetValue().utf8_string(), "10.0.0.2");
  EXPECT_EQ(static_cast<wxTextCtrl*>(OwnControl(kIdSerialEdit))->GetValue().utf8_string(), "SN2");
  EXPECT_GE(window_->Tabs()->GetTerminalLoadCount(), 1);
}

// A Windows terminal's information is lines joined with CR LF; the panel's
// one-line field shows them joined by a separator it draws (a line end would
// show as a glyph), and its tooltip holds all of it, a line each, however
// narrow the field.
TEST_F(MainWindowGui, TerminalInformationShowsWithoutLineEndsAndWhole) {
  Open();
  Terminal(1)->m_sshInfos =
      "OS : Windows 10 IoT (10.0.19045)\r\nProcessor archi.: AMD64 / 6 / 8e0a\r\nProcessor ident.: Intel64 Family 6";
  window_->Tree()->SelectItem(terminals_[1]);
  Pump();
  auto* field = static_cast<wxTextCtrl*>(OwnControl(kIdTermInfoEdit));
  EXPECT_EQ(
      field->GetValue().utf8_string(),
      "OS : Windows 10 IoT (10.0.19045) | Processor archi.: AMD64 / 6 / 8e0a | Processor ident.: Intel64 Family 6");
  EXPECT_EQ(field->GetToolTipText().utf8_string(),
            "OS : Windows 10 IoT (10.0.19045)\nProcessor archi.: AMD64 / 6 / 8e0a\nProcessor ident.: Intel64 Family 6");
  wxRect area = field->GetScreenRect();
  area.Inflate(4);
  gui_test::SaveScreenArea(area, "main-window-terminal-information");
  // A terminal without information leaves neither text nor tooltip.
  Terminal(0)->m_sshInfos.clear();
  window_->Tree()->SelectItem(terminals_[0]);
  Pump();
  EXPECT_EQ(field->GetValue().utf8_string(), "");
  EXPECT_EQ(field->GetToolTip(), nullptr);
}

TEST_F(MainWindowGui, StatusChangesFollowTheSendButton) {
  Open();
  window_->Tree()->SelectItem(terminals_[0]);
  Pump();
  CConfigurationTerminal* terminal = Terminal(0);
  ASSERT_NE(terminal, nullptr);
  EXPECT_FALSE(window_->SendButton()->IsEnabled());
  terminal->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
  window_->OnTimerTick();
  EXPECT_TRUE(window_->SendButton()->IsEnabled());
  // Busy: the tick greys it.
  terminal->SetStatusBit(STATUS_BIT_BUSY, 1);
  window_->OnTimerTick();
  EXPECT_FALSE(window_->SendButton()->IsEnabled());
  terminal->SetStatusBit(STATUS_BIT_BUSY, 0);
  terminal->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 0);
  window_->OnTimerTick();
  EXPECT_FALSE(window_->SendButton()->IsEnabled());
}

TEST_F(MainWindowGui, ExitDeferredByATreeLoadAsksOnceAndThenRests) {
  // Client-server mode: the timer asks again for an exit while one waits.
  g_bClientServerMode = 1;
  Open();
  // The fleet's first import from the server has ended, so its end cannot
  // stand for the load below.
  ASSERT_TRUE(PumpUntil([&] { return !window_->GetServerStamp().empty() && !window_->IsTreeLoadRunning(); }));
  window_->SetTreeLoadRunning(true);
  window_->PostCommand(kCmdQuit);
  Pump();
  ASSERT_EQ(messages_.size(), 1u) << ::testing::PrintToString(messages_);
  EXPECT_EQ(messages_[0], Label(121) + ": " + Label(143));
  EXPECT_TRUE(window_->IsExitPending());
  EXPECT_TRUE(window_->IsTreeLoadCancelled());
  // Further exits while the load runs change nothing.
  window_->PostCommand(kCmdQuit);
  window_->OnTimerTick();
  Pump();
  EXPECT_EQ(messages_.size(), 1u);
  // The load stops: the question comes once; the answer is No.
  window_->TreeLoadEnded();
  Pump();
  ASSERT_EQ(messages_.size(), 2u) << ::testing::PrintToString(messages_);
  EXPECT_EQ(messages_[1], Label(122) + ": " + Label(149));
  EXPECT_FALSE(window_->IsExitPending());
  // The ticks that follow do not ask again.
  for (int i = 0; i < 4; ++i) {
    window_->OnTimerTick();
    Pump();
  }
  EXPECT_EQ(messages_.size(), 2u);
  EXPECT_TRUE(window_->IsShown());
  EXPECT_FALSE(ended_);
}

// An exit deferred by a tree load is asked once when the load ends, in
// whatever order the load's end, the timer's ticks (which ask again for it
// in client-server mode) and the question come: a request to go on with the
// exit that is handled after the question was answered asks nothing more.
TEST_F(MainWindowGui, ExitDeferredByATreeLoadAsksOnceInEveryOrder) {
  enum class Step { Tick, LoadEnd, Pump };
  struct Case {
    const char* name;
    bool clientServer;
    bool closeBox;  // the exit asked for by the close box, not Quit
    std::vector<Step> steps;
    int answer;
  };
  using S = Step;
  const Case cases[] = {
      {"tick between the load's end and the question", true, false, {S::LoadEnd, S::Tick, S::Pump}, wxNO},
      {"ticks on both sides of the load's end", true, false, {S::Tick, S::LoadEnd, S::Tick, S::Tick, S::Pump}, wxNO},
      {"the load's end, then the question, then ticks", true, false, {S::LoadEnd, S::Pump, S::Tick, S::Pump}, wxNO},
      {"the close box, a tick before the question", true, true, {S::LoadEnd, S::Tick, S::Pump}, wxNO},
      {"a tick before the question, Yes", true, false, {S::LoadEnd, S::Tick, S::Pump}, wxYES},
      {"standalone, a tick before the question", false, false, {S::LoadEnd, S::Tick, S::Pump}, wxNO},
      {"standalone close box, a tick before the question", false, true, {S::LoadEnd, S::Tick, S::Pump}, wxNO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_bClientServerMode = c.clientServer ? 1 : 0;
    ASSERT_NO_FATAL_FAILURE(Open());
    // The first load has ended (in client-server mode, the login's).
    ASSERT_TRUE(PumpUntil(
        [&] { return (!c.clientServer || !window_->GetServerStamp().empty()) && !window_->IsTreeLoadRunning(); }));
    window_->SetTreeLoadRunning(true);
    if (c.closeBox)
      window_->Close();
    else
      window_->PostCommand(kCmdQuit);
    Pump();
    ASSERT_EQ(messages_.size(), 1u) << ::testing::PrintToString(messages_);
    EXPECT_EQ(messages_[0], Label(121) + ": " + Label(143));
    answers_.push_back(c.answer);
    for (Step step : c.steps) {
      switch (step) {
        case S::Tick: window_->OnTimerTick(); break;
        case S::LoadEnd: window_->TreeLoadEnded(); break;
        case S::Pump: Pump(); break;
      }
    }
    if (c.answer == wxYES) {
      ASSERT_TRUE(PumpUntil([&] { return ended_; }));
    } else {
      for (int i = 0; i < 4; ++i) {
        window_->OnTimerTick();
        Pump();
      }
      EXPECT_FALSE(ended_);
      EXPECT_FALSE(window_->IsExitPending());
    }
    EXPECT_EQ(messages_.size(), 2u) << ::testing::PrintToString(messages_);
    if (messages_.size() >= 2) EXPECT_EQ(messages_[1], Label(122) + ": " + Label(149));
    // The next case starts afresh.
    CloseWindow();
    ended_ = false;
    messages_.clear();
    answers_.clear();
    terminals_.clear();
    g_bStopThreads = 0;
  }
}

TEST_F(MainWindowGui, ExitWithYesSavesThePositionAndEnds) {
  Open();
  answers_.push_back(wxYES);
  window_->Close();
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], Label(122) + ": " + Label(149));
  CRegistry key(HKEY_CURRENT_USER, "Software\\Trevalo\\Harbix\\HarbixClient");
  ASSERT_TRUE(key.Open(FALSE));
  int left = -1;
  EXPECT_TRUE(key.QueryValue("Left", left));
  EXPECT_EQ(g_bStopThreads.load(), 1);
}

TEST_F(MainWindowGui, ExitWaitsForARunningOperationBeforeFreeingTheTree) {
  Open();
  CConfigurationTerminal* terminal = Terminal(2);
  ASSERT_NE(terminal, nullptr);
  // A slow operation on the terminal, as a worker runs one.
  ASSERT_TRUE(terminal->ClaimOperation());
  std::atomic<bool> begun{false};
  threads_.emplace_back([this, terminal, &begun] {
    terminal->BeginOperation();
    begun = true;
    std::this_thread::sleep_for(800ms);
    terminal->SetStatusBit(STATUS_BIT_UP, 1);  // the worker still uses the terminal
    workerDone_ = true;
    terminal->EndOperation();
  });
  ASSERT_TRUE(PumpUntil([&] { return begun.load(); }));
  window_->Close(true);
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  EXPECT_TRUE(endedAfterWorker_);
  EXPECT_TRUE(messages_.empty());
}

// Quitting while a terminal operation runs: the question says how many
// run, and after Yes the window stays in sight, taking no input and saying
// in its status bar what the exit waits for, until the operation ended.
TEST_F(MainWindowGui, QuitWhileAnOperationRunsSaysSoAndStaysInSight) {
  Open();
  CConfigurationTerminal* terminal = Terminal(1);
  ASSERT_NE(terminal, nullptr);
  ASSERT_TRUE(terminal->ClaimOperation());
  auto begun = std::make_shared<std::atomic<bool>>(false);
  auto release = std::make_shared<std::atomic<bool>>(false);
  // The worker ends on every way out of the test.
  std::shared_ptr<void> releaseAtEnd(nullptr, [release](void*) { *release = true; });
  threads_.emplace_back([this, terminal, begun, release] {
    terminal->BeginOperation();
    *begun = true;
    while (!*release) std::this_thread::sleep_for(10ms);
    workerDone_ = true;
    terminal->EndOperation();
  });
  ASSERT_TRUE(PumpUntil([&] { return begun->load(); }));
  answers_.push_back(wxYES);
  window_->Close();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], Label(122) + ": " + Label(149) +
                              "\n\n1 terminal operation(s) still running: the console ends once they have ended.");
  ASSERT_TRUE(PumpUntil([&] { return window_->GetStatusPartText(0) == ExitWaitStatusText(1); }));
  EXPECT_TRUE(window_->IsShown());
  EXPECT_FALSE(window_->IsEnabled());
  EXPECT_FALSE(ended_);
  gui_test::SaveScreenshot(window_, "main-window-quit-waits-for-an-operation");
  *release = true;
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  EXPECT_TRUE(endedAfterWorker_);
}

TEST_F(MainWindowGui, TitleAndExpertStatusFollowTheUser) {
  Open();
  g_bQelTermAdmin = 1;
  window_->SetLoggedInUser("alice");
  window_->PostCommand(kCmdWindowTitle);
  window_->SetExpertStatus(true);
  Pump();
  EXPECT_EQ(window_->GetTitle().utf8_string(), "Harbix - QelTerm configuration [alice/PVAdm]");
  EXPECT_EQ(window_->GetStatusPartText(1), "Mode expert");
  g_bQelTermAdmin = 0;
  window_->PostCommand(kCmdWindowTitle);
  window_->SetExpertStatus(false);
  Pump();
  EXPECT_EQ(window_->GetTitle().utf8_string(), "Harbix - QelTerm configuration [alice]");
  EXPECT_EQ(window_->GetStatusPartText(1), "");
}

TEST_F(MainWindowGui, ExitIsRefusedWhileAScanRuns) {
  Open();
  // A listener on loopback that never sends a banner keeps the probe busy.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  CScanSettings settings;
  settings.firstAddress = INADDR_LOOPBACK;
  settings.addressCount = 1;
  settings.ports = std::to_string(ntohs(address.sin_port));
  settings.probeTimeout = 20s;
  settings.windowsProbe = [](const std::string&, std::uint16_t, CScannedTerminal&, std::string&) { return false; };
  ASSERT_TRUE(window_->Scanner().StartScan(nullptr, nullptr, settings));
  ASSERT_TRUE(PumpUntil([&] { return window_->Scanner().GetStarted() > 0; }));
  window_->OnTimerTick();
  EXPECT_EQ(window_->GetStatusPartText(0).rfind("Scanning: ", 0), 0u) << window_->GetStatusPartText(0);
  window_->PostCommand(kCmdQuit);
  Pump();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], Label(121) + ": " + Label(148));
  EXPECT_TRUE(window_->IsShown());
  EXPECT_FALSE(ended_);
  // Closed by the system: the scan is cancelled and the window ends once
  // its probes have.
  window_->Close(true);
  close(listener);
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));
}

TEST_F(MainWindowGui, ScreenshotOfTheMainWindow) {
  Open();
  window_->Tree()->SelectItem(terminals_[0]);
  window_->Raise();
  window_->Refresh();
  window_->Update();
  Pump();
  EXPECT_FALSE(gui_test::SaveScreenshot(window_, "main_window").empty());
}

// A tool's tip shows while the pointer rests on the tool, and goes when the
// pointer leaves the toolbar or Escape is pressed: no tip stays on screen.
TEST_F(MainWindowGui, ToolbarTipGoesWhenThePointerLeavesOrEscapeIsPressed) {
  Open();
  window_->Raise();
  window_->Refresh();
  window_->Update();
  Pump();
  wxToolBar* toolbar = window_->Toolbar();
  ASSERT_NE(toolbar, nullptr);
  ASSERT_NE(MainToolbarCommands().front(), 0);
  // The first tool, at the toolbar's left end.
  const wxRect bar = toolbar->GetScreenRect();
  const wxPoint tool(bar.x + toolbar->GetToolSize().x / 2 + 4, bar.y + bar.height / 2);
  const wxPoint away = window_->Tree()->GetScreenRect().GetBottomRight() - wxPoint(20, 20);
  wxUIActionSimulator mouse;
  mouse.MouseMove(away);
  Pump();
  ASSERT_FALSE(gui_test::ToolkitTipShown());

  mouse.MouseMove(tool);
  ASSERT_TRUE(PumpUntil([] { return gui_test::ToolkitTipShown(); })) << "the tool's tip shows";
  gui_test::SaveScreenshot(window_, "main_window_toolbar_tip");
  mouse.MouseMove(away);
  EXPECT_TRUE(PumpUntil([] { return !gui_test::ToolkitTipShown(); })) << "the tip goes with the pointer";

  mouse.MouseMove(tool);
  ASSERT_TRUE(PumpUntil([] { return gui_test::ToolkitTipShown(); })) << "the tool's tip shows again";
  mouse.Char(WXK_ESCAPE);
  EXPECT_TRUE(PumpUntil([] { return !gui_test::ToolkitTipShown(); })) << "Escape puts the tip away";
  mouse.MouseMove(away);
  Pump();
}

// ---- the start-up's discovery broadcast ----

// Every terminal item under Home with that MAC address.
std::vector<wxTreeItemId> ItemsWithMac(CTreeCtrlGroupTerm* tree, const std::string& mac) {
  std::vector<wxTreeItemId> out;
  wxTreeItemIdValue cookie;
  const wxTreeItemId home = tree->GetHomeItem();
  for (wxTreeItemId child = tree->GetFirstChild(home, cookie); child.IsOk(); child = tree->GetNextChild(home, cookie)) {
    auto* terminal = dynamic_cast<CConfigurationTerminal*>(tree->GetItemObject(child));
    if (terminal != nullptr && terminal->GetMACAddress() == mac) out.push_back(child);
  }
  return out;
}

TEST_F(MainWindowGui, StartUpBroadcastFindsAStandInTerminal) {
  // The agent gives its MAC address in lower case; the fleet keeps upper case.
  discovery_.Answer("00:11:22:33:44:5a", "kiosk-7", "2222");
  keepStartUpScan_ = true;
  Open();
  CTreeCtrlGroupTerm* tree = window_->Tree();
  const std::string mac = "00:11:22:33:44:5A";
  ASSERT_TRUE(PumpUntil([&] { return !ItemsWithMac(tree, mac).empty(); }));
  // The discovery asks several times and the agent answers each: one item.
  ASSERT_TRUE(window_->Scanner().WaitIdle(60s));
  Pump();
  const std::vector<wxTreeItemId> items = ItemsWithMac(tree, mac);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(tree->GetItemParent(items[0]), tree->GetHomeItem());
  EXPECT_TRUE(tree->IsTerminalLinux(items[0]));
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(tree->GetItemObject(items[0]));
  ASSERT_NE(terminal, nullptr);
  EXPECT_EQ(terminal->GetName(), "kiosk-7");
  // Where it answered from, and the SSH port it gave.
  EXPECT_EQ(terminal->GetActiveIPAddress(), "127.0.0.1");
  EXPECT_EQ(terminal->m_port, 2222);
  EXPECT_EQ(tree->GetChildrenCount(tree->GetHomeItem(), false), 4u);
  // What reached the stand-in: the agents' discovery request.
  const std::vector<std::string> requests = discovery_.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_NE(requests[0].find("\"request\""), std::string::npos) << requests[0];
  EXPECT_NE(requests[0].find("whoareyou"), std::string::npos) << requests[0];
  EXPECT_TRUE(messages_.empty());
  window_->OnTimerTick();
  EXPECT_EQ(window_->GetStatusPartText(0), "No scan (last scan: 1 found)");
  tree->SelectItem(items[0]);
  Pump();
  EXPECT_EQ(static_cast<wxTextCtrl*>(OwnControl(kIdIpEdit))->GetValue().utf8_string(), "127.0.0.1");
  // The Welcome page's search history holds the search and what it found.
  CTabWelcome* welcome = window_->WelcomePage();
  ASSERT_NE(welcome, nullptr);
  EXPECT_FALSE(welcome->IsClientServerMode());
  ASSERT_NE(welcome->GetSearchTree(), nullptr);
  EXPECT_GE(welcome->GetSearchTree()->GetCount(), 2u);
  CTreeCtrlTermSearch* search = welcome->GetSearchTree();
  EXPECT_EQ(search->GetItemText(search->GetCurrentSearch()).utf8_string(),
            "Searching for terminals thru Broadcast - 1 found");
  EXPECT_FALSE(gui_test::SaveScreenshot(window_, "main_window_scan_found").empty());
}

TEST_F(MainWindowGui, StartUpDependsOnTheMode) {
  // Standalone: the discovery starts at once, on the ports "443"; no server
  // in the status bar, no login.
  discovery_.Answer("00:11:22:33:44:66", "kiosk-8", "22");
  keepStartUpScan_ = true;
  Open();
  EXPECT_FALSE(window_->Scanner().IsIdle());
  EXPECT_EQ(window_->Scanner().GetPortCount(), 1);
  EXPECT_EQ(window_->GetStatusPartText(3), "");
  Pump();
  EXPECT_EQ(window_->GetLoginRequestCount(), 0);
  ASSERT_TRUE(PumpUntil([&] { return !discovery_.Requests().empty(); }));
  window_->Close(true);
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));

  // Client-server: the configured server in the status bar and the first
  // login asked for; nothing is discovered.
  ended_ = false;
  g_bClientServerMode = 1;
  ASSERT_TRUE(CRegistrySettings::SetUserServerHostName("fleet.example:8443"));
  const size_t requests = discovery_.Requests().size();
  keepStartUpScan_ = false;
  // The login is cancelled (nothing goes to that server); what the window
  // showed is read while its dialog is up.
  int logins = 0;
  std::string serverPart;
  bool scannerIdle = false;
  bool clientServerWelcome = false;
  loginDialog_ = [&](CUserPasswordDlg&) {
    ++logins;
    serverPart = window_->GetStatusPartText(3);
    scannerIdle = window_->Scanner().IsIdle();
    clientServerWelcome = window_->WelcomePage() != nullptr && window_->WelcomePage()->IsClientServerMode();
    return static_cast<int>(IDCANCEL);
  };
  Open();
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(serverPart, "https://fleet.example:8443");
  EXPECT_TRUE(scannerIdle);
  EXPECT_TRUE(clientServerWelcome);
  EXPECT_EQ(discovery_.Requests().size(), requests);
}

TEST_F(MainWindowGui, StartUpBroadcastMovesAKnownTerminalWithoutASecondItem) {
  // term-2 (10.0.0.2, port 22, serial SN2) answers from another address.
  discovery_.Answer(Mac(2), "agent-name", "2022");
  keepStartUpScan_ = true;
  Open();
  CTreeCtrlGroupTerm* tree = window_->Tree();
  CConfigurationTerminal* terminal = Terminal(1);
  ASSERT_NE(terminal, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return terminal->GetActiveIPAddress() == "127.0.0.1"; }));
  ASSERT_TRUE(window_->Scanner().WaitIdle(60s));
  Pump();
  EXPECT_EQ(ItemsWithMac(tree, Mac(2)).size(), 1u);
  EXPECT_EQ(tree->GetChildrenCount(tree->GetHomeItem(), false), 3u);
  EXPECT_EQ(terminal->m_port, 2022);
  // What the discovery cannot know stays: the name, the serial number.
  EXPECT_EQ(terminal->GetName(), "term-2");
  EXPECT_EQ(terminal->GetSerialNumber(), "SN2");
}

TEST_F(MainWindowGui, ScanFromTheWindowRefusedWhileOneRuns) {
  keepStartUpScan_ = true;
  Open();
  // The start-up's discovery is still running: a second start is refused,
  // and the scan command says so without showing its dialog.
  EXPECT_FALSE(window_->Scanner().IsIdle());
  EXPECT_FALSE(window_->StartScan(0, htonl(INADDR_LOOPBACK), 1, "1"));
  bool dialogShown = false;
  scanDialog_ = [&](CScanPropertiesDlg&) {
    dialogShown = true;
    return IDCANCEL;
  };
  window_->PostCommand(kCmdScan);
  Pump();
  EXPECT_FALSE(dialogShown);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], Label(121) + ": " + Label(144));
  window_->Scanner().Cancel();
  ASSERT_TRUE(window_->Scanner().WaitIdle(60s));
}

// The agents' TLS context could not be built at start: OK in the scan
// dialog says so, stores nothing and starts no scan.
TEST_F(MainWindowGui, ScanRefusedWhenTheAgentsTlsFailedAtStart) {
  tlsInitError_ = "Client certificate '/nowhere/client.pem' is missing";
  ASSERT_TRUE(CRegistrySettings::SetUserScanPort("ssh"));
  int shown = 0;
  scanDialog_ = [&](CScanPropertiesDlg& dialog) {
    ++shown;
    dialog.m_bBroadcast = 0;
    dialog.m_dwFirstIP = htonl(INADDR_LOOPBACK);
    dialog.m_nIPCount = 1;
    dialog.m_strPorts = "22";
    return static_cast<int>(IDOK);
  };
  Open();
  messages_.clear();
  window_->PostCommand(kCmdScan);
  Pump();
  EXPECT_EQ(shown, 1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], Label(120) + ": Error while initializing SSL layer: " + tlsInitError_);
  EXPECT_NE(styles_[0] & wxICON_ERROR, 0);
  EXPECT_TRUE(window_->Scanner().IsIdle());
  EXPECT_EQ(CRegistrySettings::GetScanPort(), "ssh");
}

// The certificate settings as an administrator stores them, through the
// start's TLS set-up to the window. Only the fleet server's authority
// (RootCertPath): the start has nothing to report, the client logs in with
// the server's certificate checked against it, and a scan from the dialog
// finds the stand-in terminal. A client certificate that is stored and
// missing: the login is the same, the scan is refused as before.
TEST_F(MainWindowGui, AFleetServersAuthorityAloneLeavesTheScansToRun) {
  FleetServerPeer& server = FleetServer();
  ASSERT_TRUE(server.Started()) << server.Problem();
  LoopbackPeer terminal(EchoWithBanner("SSH-2.0-OpenSSH_9.2 qelterm hw=00:11:22:aa:bb:dd\r\n"));
  scanDialog_ = [&](CScanPropertiesDlg& dialog) {
    dialog.m_bBroadcast = 0;
    dialog.m_bChoiceTo = 0;
    dialog.m_dwFirstIP = htonl(INADDR_LOOPBACK);
    dialog.m_nIPCount = 1;
    dialog.m_strPorts = terminal.PortText();
    return static_cast<int>(IDOK);
  };
  const std::string missing = At("missing-client.pem");
  struct Case {
    const char* name;
    std::string clientCertPath;  // stored; empty: not stored
    std::string startError;      // what the start's TLS set-up reports
  } cases[] = {
      {"fleet server's authority only", "", ""},
      {"client certificate stored and missing", missing, "Client certificate '" + missing + "' is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(CRegistrySettings::SetUserRootCertPath(server.CaFile()));
    if (!c.clientCertPath.empty()) {
      ASSERT_TRUE(CRegistrySettings::SetUserClientCertPath(c.clientCertPath));
    }
    // No default client file beside the program.
    if (c.clientCertPath.empty()) {
      ASSERT_FALSE(std::filesystem::exists(CRegistrySettings::GetClientCertPath()));
    }
    SetAgentTlsSettings(AgentTlsSettingsFromSettings());
    tlsInitError_ = StartAgentTls();
    EXPECT_EQ(tlsInitError_, c.startError);

    // Client-server: the login to the stand-in, its certificate checked.
    g_bClientServerMode = 1;
    EXPECT_FALSE(RestTlsOptionsFromSettings().insecure);
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(PumpUntil([&] { return window_->RestSession().IsLoggedIn(); }));
    EXPECT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
    CloseWindow();
    ended_ = false;
    terminals_.clear();

    // Standalone: a scan from the dialog.
    g_bClientServerMode = 0;
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
    window_->PostCommand(kCmdScan);
    Pump();
    if (c.startError.empty()) {
      ASSERT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
      EXPECT_TRUE(PumpUntil([&] { return !ItemsWithMac(window_->Tree(), "00:11:22:AA:BB:DD").empty(); }));
      ASSERT_TRUE(window_->Scanner().WaitIdle(60s));
    } else {
      ASSERT_EQ(messages_.size(), 1u);
      EXPECT_EQ(messages_[0], Label(120) + ": Error while initializing SSL layer: " + c.startError);
      EXPECT_TRUE(window_->Scanner().IsIdle());
      EXPECT_TRUE(ItemsWithMac(window_->Tree(), "00:11:22:AA:BB:DD").empty());
    }
    CloseWindow();
    ended_ = false;
    terminals_.clear();
    messages_.clear();
  }
}

TEST_F(MainWindowGui, WindowsTerminalsFoundByAScanEnterAndFollow) {
  Open();
  CTreeCtrlGroupTerm* tree = window_->Tree();
  CScannedTerminal record;
  record.windows = true;
  record.address = "127.0.0.1";
  record.port = 443;
  record.macAddress = "00:50:56:aa:bb:cc";
  record.name = "W-DESK-01";
  const wxTreeItemId item = InsertScannedWindowsTerminal(*tree, record, nullptr, nullptr);
  ASSERT_TRUE(item.IsOk());
  EXPECT_TRUE(tree->IsTerminalWindows(item));
  EXPECT_EQ(tree->GetItemParent(item), tree->GetHomeItem());
  // Found again elsewhere under another name: the same item follows.
  record.address = "127.0.0.2";
  record.name = "W-DESK-01B";
  EXPECT_EQ(InsertScannedWindowsTerminal(*tree, record, nullptr, nullptr), item);
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(tree->GetItemObject(item));
  ASSERT_NE(terminal, nullptr);
  EXPECT_EQ(terminal->GetActiveIPAddress(), "127.0.0.2");
  EXPECT_EQ(terminal->GetName(), "W-DESK-01B");
  EXPECT_EQ(ItemsWithMac(tree, "00:50:56:AA:BB:CC").size(), 1u);
  // A Windows answer with a Linux terminal's MAC address is refused.
  record.macAddress = Mac(1);
  EXPECT_FALSE(InsertScannedWindowsTerminal(*tree, record, nullptr, nullptr).IsOk());
  EXPECT_TRUE(tree->IsTerminalLinux(terminals_[0]));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Terminal already exists as a non Windows terminal"), std::string::npos) << messages_[0];
  EXPECT_EQ(tree->GetChildrenCount(tree->GetHomeItem(), false), 4u);
}

TEST_F(MainWindowGui, ScanCommandProbesTheRangeAndKeepsItsParameters) {
  // A stand-in terminal's SSH server: it announces itself with its MAC.
  LoopbackPeer terminal(EchoWithBanner("SSH-2.0-OpenSSH_9.2 qelterm hw=00:11:22:aa:bb:cc\r\n"));
  ASSERT_TRUE(CRegistrySettings::SetUserScanPort("ssh"));
  std::string proposedPorts;
  scanDialog_ = [&](CScanPropertiesDlg& dialog) {
    proposedPorts = dialog.m_strPorts;
    dialog.m_bBroadcast = 0;
    dialog.m_bChoiceTo = 0;
    dialog.m_dwFirstIP = htonl(INADDR_LOOPBACK);
    dialog.m_dwLastIP = htonl(INADDR_LOOPBACK);
    dialog.m_nIPCount = 1;
    dialog.m_strPorts = terminal.PortText();
    return IDOK;
  };
  Open();
  window_->PostCommand(kCmdScan);
  CTreeCtrlGroupTerm* tree = window_->Tree();
  ASSERT_TRUE(PumpUntil([&] { return !ItemsWithMac(tree, "00:11:22:AA:BB:CC").empty(); }));
  ASSERT_TRUE(window_->Scanner().WaitIdle(60s));
  Pump();
  // A stored text that is not ports was proposed as "443".
  EXPECT_EQ(proposedPorts, "443");
  const std::vector<wxTreeItemId> items = ItemsWithMac(tree, "00:11:22:AA:BB:CC");
  ASSERT_EQ(items.size(), 1u);
  auto* found = dynamic_cast<CConfigurationTerminal*>(tree->GetItemObject(items[0]));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetName(), "Terminal-127.0.0.1");
  EXPECT_EQ(found->m_port, terminal.Port());
  // The parameters were stored back for the next scan.
  EXPECT_EQ(CRegistrySettings::GetScanFirstIPAddress(), "127.0.0.1");
  EXPECT_EQ(CRegistrySettings::GetScanLastIPAddress(), "127.0.0.1");
  EXPECT_EQ(CRegistrySettings::GetScanPort(), terminal.PortText());
  EXPECT_EQ(CRegistrySettings::GetScanIPCount(), 1u);
  EXPECT_EQ(CRegistrySettings::GetScanChoiceTo(), 0);
  EXPECT_EQ(CRegistrySettings::GetScanBroadcast(), 0);
  EXPECT_TRUE(messages_.empty());
}

// A scan that finds nothing says so where a scan that finds something says
// how many: its search entry and the status bar, once it has ended. An SSH
// server that is not a terminal's is no terminal.
TEST_F(MainWindowGui, TheEndOfAScanTellsHowManyTerminalsItFound) {
  LoopbackPeer other(EchoWithBanner("SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3 Harbix-Terminal\r\n"));
  LoopbackPeer terminal(EchoWithBanner("SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3 QELTERM HW=00:11:22:33:44:BC\r\n"));
  std::string ports;
  scanDialog_ = [&](CScanPropertiesDlg& dialog) {
    dialog.m_bBroadcast = 0;
    dialog.m_dwFirstIP = htonl(INADDR_LOOPBACK);
    dialog.m_dwLastIP = htonl(INADDR_LOOPBACK);
    dialog.m_nIPCount = 1;
    dialog.m_strPorts = ports;
    return IDOK;
  };
  Open();
  CTreeCtrlTermSearch* search = window_->WelcomePage()->GetSearchTree();
  struct Case {
    const LoopbackPeer* peer;
    int found;
  } cases[] = {{&other, 0}, {&terminal, 1}};
  for (const Case& c : cases) {
    ports = c.peer->PortText();
    window_->OnCommand(kCmdScan);
    ASSERT_TRUE(window_->Scanner().WaitIdle(60s));
    Pump();
    window_->OnTimerTick();
    const std::string title = ScanSearchTitle(9, 0, htonl(INADDR_LOOPBACK), 1, ports);
    EXPECT_EQ(search->GetItemText(search->GetCurrentSearch()).utf8_string(),
              title + " - " + std::to_string(c.found) + " found");
    EXPECT_EQ(search->CountChildren(search->GetCurrentSearch()), static_cast<unsigned>(c.found));
    EXPECT_EQ(window_->GetStatusPartText(0), "No scan (last scan: " + std::to_string(c.found) + " found)");
    EXPECT_EQ(window_->Tree()->GetChildrenCount(window_->Tree()->GetHomeItem(), false), 3u + c.found);
  }
  window_->Tabs()->SelectPage(window_->WelcomePage());
  Pump();
  EXPECT_FALSE(gui_test::SaveScreenshot(window_, "main_window_scan_counted").empty());
  EXPECT_TRUE(messages_.empty());
}

// ---- the statistics page ----

// The stand-in fleet server, started once for the suite's process; its
// folder goes at the process's end, after the server (made later, so ended
// first).
FleetServerPeer& FleetServer() {
  struct Folder {
    std::string path;
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder folder{[] {
    std::string pattern = test_support::TestTempBase() + "harbix-window-fleet-XXXXXX";
    return std::string(mkdtemp(pattern.data()));
  }()};
  static FleetServerPeer server(folder.path);
  return server;
}

std::vector<std::string> WaitForLines(const std::string& path) {
  for (int i = 0; i < 600; ++i) {
    std::ifstream in(path);
    if (in) {
      std::vector<std::string> lines;
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      return lines;
    }
    std::this_thread::sleep_for(50ms);
  }
  return {};
}

TEST_F(MainWindowGui, StatisticsPageOpensInTheConfiguredBrowser) {
  FleetServerPeer& server = FleetServer();
  if (!server.Started()) GTEST_SKIP() << "fleet server stand-in unavailable: " << server.Problem();
  // The recording browser, set through the browser path setting.
  const std::string browser = Env().At("browser");
  std::ofstream(browser)
      << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\" && /bin/mv \"$0.args.tmp\" \"$0.args\"\n";
  chmod(browser.c_str(), 0700);
  ASSERT_TRUE(CRegistrySettings::SetUserBrowserPath(browser));
  // The stand-in's authority, as each login takes it from the settings.
  ASSERT_TRUE(CRegistrySettings::SetUserRootCertPath(server.CaFile()));
  // The login asked for at the end answers as the administrator.
  int logins = 0;
  loginDialog_ = [&logins](CUserPasswordDlg& dialog) {
    ++logins;
    dialog.m_strUserName = "admin";
    dialog.m_strPassword = "s3cret:pw";
    return static_cast<int>(IDOK);
  };
  Open();
  CRestSession& session = window_->RestSession();
  session.tls = CRestTlsOptions{server.CaFile(), false};
  // The server as configured: the later login reads it when it starts.
  ASSERT_TRUE(CRegistrySettings::SetUserServerHostName(server.Url()));
  ParseServerURL(server.Url());
  bool admin = false;
  std::string error;
  ASSERT_TRUE(RestLogin(session, nullptr, "admin", "s3cret:pw", admin, &error)) << error;
  const std::string loginId = session.GetSessionId();

  // The command belongs to client-server mode: the dispatcher refuses it
  // otherwise.
  g_bClientServerMode = 1;
  window_->PostCommand(kCmdStatistics);
  Pump();
  const std::vector<std::string> args = WaitForLines(browser + ".args");
  ASSERT_EQ(args.size(), 1u);
  const std::string prefix = server.Url() + "/qeltermstats/#/fromhb?x-sessionid=";
  ASSERT_EQ(args[0].rfind(prefix, 0), 0u) << args[0];
  EXPECT_EQ(args[0].size(), prefix.size() + 32);
  EXPECT_TRUE(messages_.empty());

  // A server error: a warning, the session as it was.
  const std::string forced = server.CaFile().substr(0, server.CaFile().rfind('/')) + "/logindup.json";
  std::ofstream(forced) << R"({"status": 500, "document": {"message": "Internal", "errorMessage": "db down"}})";
  window_->PostCommand(kCmdStatistics);
  // The request runs away from the window: its answer comes later.
  ASSERT_TRUE(PumpUntil([&] { return !messages_.empty(); }));
  std::remove(forced.c_str());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind(Label(120) + ": Unable to authenticate (", 0), 0u) << messages_[0];
  EXPECT_NE(messages_[0].find("db down"), std::string::npos) << messages_[0];
  EXPECT_EQ(session.GetSessionId(), loginId);

  // Without a session: the login is asked for, nothing is shown.
  session.SetSessionId("");
  window_->PostCommand(kCmdStatistics);
  // The notice of the lost session, then the login.
  // The login's request runs away from the window: a poll that finds no
  // session meanwhile asks for the login again, which the running one
  // ignores.
  ASSERT_TRUE(PumpUntil(
      [&] { return messages_.size() >= 2u && window_->GetLoginRequestCount() >= 1 && session.IsLoggedIn(); }));
  ASSERT_EQ(messages_.size(), 2u) << ::testing::PrintToString(messages_);
  EXPECT_EQ(messages_[1], Label(121) + ": " + Label(94));
  EXPECT_GE(window_->GetLoginRequestCount(), 1);
  EXPECT_EQ(logins, 1);
  EXPECT_TRUE(session.IsLoggedIn());
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
