// The console's main window under Xvfb, built in this process with a small
// fleet: its parts and their order, the menu bar against the command
// tables, the information panel, an exit deferred by a tree load, and an
// exit that waits for a terminal operation still running before the tree
// and its terminals are freed. Message boxes go to a recorder that answers
// from a script, so nothing waits for a click.
#include "console/app/mainwindow.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "commonlib/labeltext.h"
#include "commonlib/registry.h"
#include "console/app/appglobals.h"
#include "console/app/mainwindowrules.h"
#include "console/model/configobjects.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/treectrlgroupterm.h"
#include "programs.h"
#include "registryfolder.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace {

using namespace std::chrono_literals;

using gui_test::Pump;
using gui_test::PumpUntil;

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

std::string Label(UINT id) { return GetLabelText(GetInterfaceLanguage(), 0, id); }

constexpr char kTitle[] = "Harbix - QelTerm configuration [window test]";

class MainWindowGui : public RegistryFolderTest {
 protected:
  MainWindowGui() : RegistryFolderTest("harbix-main-window") {}
  static void SetUpTestSuite() {
    StartWxForTests("console_app_window_tests");
    InstallLabelTable();
  }

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    RegistryFolderTest::SetUp();
    SetInterfaceLanguage(9);
    g_bStopThreads = 0;
    g_bClientServerMode = 0;
    g_bQelTermAdmin = 0;
  }
  void TearDown() override {
    if (window_ != nullptr) {
      window_->Close(true);
      PumpUntil([&] { return ended_; });
    }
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
    options.messageBox = [this](const std::string& text, const std::string& caption, long) {
      messages_.push_back(caption + ": " + text);
      if (answers_.empty()) return static_cast<int>(wxNO);
      const int answer = answers_.front();
      answers_.pop_front();
      return answer;
    };
    options.ended = [this] {
      ended_ = true;
      endedAfterWorker_ = workerDone_.load();
      window_ = nullptr;
    };
    window_ = new CHarbixDlg(std::move(options));
    ASSERT_TRUE(window_->OnInitDialog());
    CTreeCtrlGroupTerm* tree = window_->Tree();
    for (int n = 1; n <= 3; ++n)
      terminals_.push_back(
          tree->InsertTerminalItem(Linux(100 + n, "term-" + std::to_string(n), n), tree->GetHomeItem()));
    window_->Show();
    Pump();
  }

  CConfigurationTerminal* Terminal(int index) const {
    return dynamic_cast<CConfigurationTerminal*>(window_->Tree()->GetItemObject(terminals_[index]));
  }

  CHarbixDlg* window_ = nullptr;
  std::vector<wxTreeItemId> terminals_;
  std::vector<std::string> messages_;
  std::deque<int> answers_;
  bool ended_ = false;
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
  EXPECT_FALSE(window_->FindWindow(kIdRefreshButton)->IsShown());
  // The information panel under the pages.
  for (int id : {kIdMacEdit, kIdIpEdit, kIdUserNameEdit, kIdTermInfoEdit, kIdSerialEdit, kIdModelStatic,
                 kIdUpTimeStatic, kIdHeartbeatStatic}) {
    wxWindow* control = window_->FindWindow(id);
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
      EXPECT_EQ(tool->GetShortHelp().utf8_string(), GetCommandTip(commands[i])) << i;
    }
  }
  // The six parts of the status bar.
  wxStatusBar* bar = window_->GetStatusBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetFieldsCount(), 6);
  EXPECT_EQ(window_->GetStatusPartText(4), "Ver.:3.3.0148");
  EXPECT_EQ(window_->GetStatusPartText(1), "");
  window_->OnTimerTick();
  EXPECT_EQ(window_->GetStatusPartText(0), "No scan");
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
  // The information panel shows the selected terminal.
  EXPECT_EQ(static_cast<wxTextCtrl*>(window_->FindWindow(kIdMacEdit))->GetValue().utf8_string(), Mac(2));
  EXPECT_EQ(static_cast<wxTextCtrl*>(window_->FindWindow(kIdIpEdit))->GetValue().utf8_string(), "10.0.0.2");
  EXPECT_EQ(static_cast<wxTextCtrl*>(window_->FindWindow(kIdSerialEdit))->GetValue().utf8_string(), "SN2");
  EXPECT_GE(window_->Tabs()->GetTerminalLoadCount(), 1);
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
  window_->SetTreeLoadRunning(true);
  window_->PostCommand(kCmdQuit);
  Pump();
  ASSERT_EQ(messages_.size(), 1u);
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
  ASSERT_EQ(messages_.size(), 2u);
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

}  // namespace
