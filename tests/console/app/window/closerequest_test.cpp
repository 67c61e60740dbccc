// The main window with real message boxes on the test's display, boxes
// nested as an administrator meets them: "Show logs..." failing with a box
// per log file, and a worker's failure box opened on top of it. A close
// request (SIGTERM through the toolkit's signal handling, as the program
// takes it) ends every open box and the window, and no box opens after it.
// After "Show logs..." failed and its boxes were answered, File > Quit
// still ends the window and the run. The boxes are followed through the
// toolkit's modal hook. Last, the window, its pages and its main dialogs
// opened in one session draw no warning or critical from the toolkit.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <wx/aui/auibook.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/app/mainwindow.h"
#include "console/app/modalloops.h"
#include "console/model/configobjects.h"
#include "console/ui/rules/tabcontainerrules.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/treectrlgroupterm.h"
#include "console/ui/rules/commandtables.h"
#include "logging/logfactory.h"
#include "tests/console/app/window/mainwindowtestbase.h"
#include "tests/support/toolkitdiagnostics.h"
#include "tests/support/windowmanager.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::PumpUntil;

// The boxes and dialogs open now, innermost last, and how many opened.
class OpenBoxes final : public wxModalDialogHook {
 public:
  OpenBoxes() { Register(); }
  ~OpenBoxes() override { Unregister(); }
  std::vector<wxDialog*> open;
  int opened = 0;

 protected:
  int Enter(wxDialog* dialog) override {
    open.push_back(dialog);
    ++opened;
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override { std::erase(open, dialog); }
};

// Runs `step` every 50 ms from whatever event loop runs (a box's own loop
// too) until it returns true; a generous limit ends every box it finds so
// that a failing test ends too.
class Stepper {
 public:
  Stepper(OpenBoxes& boxes, std::function<bool()> step) : m_boxes(boxes), m_step(std::move(step)) {
    m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      if (m_done) return;
      if (std::chrono::steady_clock::now() > m_deadline) {
        m_timedOut = true;
        for (auto it = m_boxes.open.rbegin(); it != m_boxes.open.rend(); ++it) EndModalDialog(*it);
        return;
      }
      m_done = m_step();
    });
    m_timer.Start(50);
  }
  ~Stepper() { m_timer.Stop(); }
  bool Done() const { return m_done; }
  bool TimedOut() const { return m_timedOut; }

 private:
  OpenBoxes& m_boxes;
  std::function<bool()> m_step;
  std::chrono::steady_clock::time_point m_deadline;
  wxTimer m_timer;
  bool m_done = false;
  bool m_timedOut = false;
};

// Answers a native message box as its button does (GTK_RESPONSE_OK -5,
// GTK_RESPONSE_YES -8): the box's own loop returns that answer.
bool PressBoxButton(wxDialog* dialog, int gtkResponse) {
  using ResponseFunction = void (*)(void* dialog, int response);
  static const auto response = reinterpret_cast<ResponseFunction>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
  if (dialog == nullptr || dialog->GetHandle() == nullptr || response == nullptr) return false;
  response(dialog->GetHandle(), gtkResponse);
  return true;
}
constexpr int kGtkOk = -5;
constexpr int kGtkYes = -8;

// A Linux terminal at 10.0.0.5, never reached by these tests.
std::unique_ptr<CConfigurationTerminalLinux> LinuxTerminal(const std::string& name, const std::string& mac) {
  return std::make_unique<CConfigurationTerminalLinux>(1, name, mac, "", "", inet_addr("10.0.0.5"), 0, 0,
                                                       inet_addr("255.255.255.0"), 0, 0, "", 22, "", 0, 4, 2);
}

CModalLoops* g_modalLoops = nullptr;
std::function<void()> g_closeWindow;

// The program's handling of a close request.
void OnCloseSignal(int) {
  if (g_modalLoops != nullptr) g_modalLoops->RequestTermination(g_closeWindow);
}

class MainWindowCloseRequestGui : public MainWindowTestBase {
 protected:
  MainWindowCloseRequestGui() : MainWindowTestBase("harbix-close-request") {}

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    RegistryFolderTest::SetUp();
    ResetConsoleState();
    // Two log files, so "Show logs..." has a box per file.
    for (const char* name : {"DefaultAppender", "Terminals"}) {
      CAppenderSkeleton* appender = g_LogFactory.FindAppender(name);
      if (appender == nullptr) appender = g_LogFactory.CreateAppender("FileAppender", name, LOG_LEVEL_ALL);
      ASSERT_NE(appender, nullptr);
      ASSERT_TRUE(appender->SetParam("File", At(std::string(name) + ".log").c_str()));
    }
    CHarbixDlg::Options options;
    options.title = "Harbix - close request";
    // No viewer starts: each log file gets its failure box, a real one.
    options.launcher = [](const std::vector<std::string>& argv, std::string* error) {
      if (error) *error = "The program '" + argv[0] + "' is missing (Debian package 'xterm')";
      return false;
    };
    ASSERT_NO_FATAL_FAILURE(OpenWindow(std::move(options)));
  }
  void TearDown() override {
    wxTheApp->SetSignalHandler(SIGTERM, reinterpret_cast<wxAppConsole::SignalHandler>(SIG_DFL));
    g_modalLoops = nullptr;
    g_closeWindow = nullptr;
    MainWindowTestBase::TearDown();
  }

  // "Show logs..." as the menu gives it (its first box opens), and once it
  // is open a worker's failure box on top of it.
  void OpenNestedBoxes() {
    wxTheApp->CallAfter([this] { window_->OnCommand(kCmdShowLogs); });
    worker_ = [this] {
      std::thread([window = window_] {
        window->ShowFailureLater("Worker failed", "Error", wxOK | wxICON_ERROR);
      }).join();
    };
  }

  OpenBoxes boxes_;
  std::function<void()> worker_;
};

TEST_F(MainWindowCloseRequestGui, ACloseRequestEndsEveryBoxAndTheWindow) {
  CModalLoops modalLoops;
  g_modalLoops = &modalLoops;
  g_closeWindow = [this] {
    if (window_ != nullptr) window_->Close(true);
  };
  wxTheApp->SetSignalHandler(SIGTERM, &OnCloseSignal);
  OpenNestedBoxes();
  int stage = 0;
  Stepper stepper(boxes_, [&] {
    if (stage == 0 && boxes_.open.size() == 1) {
      worker_();
      stage = 1;
    } else if (stage == 1 && boxes_.open.size() == 2) {
      EXPECT_EQ(modalLoops.OpenCount(), 2);
      gui_test::SaveScreenshot(window_, "close-request-nested-boxes");
      kill(getpid(), SIGTERM);
      return true;
    }
    return false;
  });
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  EXPECT_FALSE(stepper.TimedOut());
  EXPECT_TRUE(boxes_.open.empty());
  EXPECT_EQ(modalLoops.OpenCount(), 0);
  // The second log file's box was not shown once the close was asked for.
  EXPECT_EQ(boxes_.opened, 2);
}

// "Show logs..." failing with a worker's failure box on top of its first
// box: each box answers its OK as the user clicks it, in the order they
// stand on screen; then File > Quit asks, Yes ends the window (gone from
// the screen) and the run.
TEST_F(MainWindowCloseRequestGui, QuitAfterShowLogsFailedEndsTheWindow) {
  wxWindow* const window = window_;
  OpenNestedBoxes();
  int stage = 0;
  Stepper stepper(boxes_, [&] {
    switch (stage) {
      case 0:
        if (boxes_.open.size() != 1) return false;
        worker_();
        break;
      case 1:
        if (boxes_.open.size() != 2) return false;
        gui_test::SaveScreenshot(window_, "show-logs-failed-nested-boxes");
        // The worker's box, on top, first; then the first log file's.
        PressBoxButton(boxes_.open.back(), kGtkOk);
        break;
      case 2:
        if (boxes_.open.size() != 1 || boxes_.opened != 2) return false;
        PressBoxButton(boxes_.open.back(), kGtkOk);
        break;
      case 3:
        // The second log file's box.
        if (boxes_.open.size() != 1 || boxes_.opened != 3) return false;
        PressBoxButton(boxes_.open.back(), kGtkOk);
        break;
      case 4:
        if (!boxes_.open.empty()) return false;
        window_->PostCommand(kCmdQuit);
        break;
      case 5:
        if (boxes_.open.size() != 1 || boxes_.opened != 4) return false;
        gui_test::SaveScreenshot(window_, "show-logs-failed-quit-question");
        PressBoxButton(boxes_.open.back(), kGtkYes);
        return true;
    }
    ++stage;
    return false;
  });
  ASSERT_TRUE(PumpUntil([&] { return ended_; })) << "stage " << stage;
  EXPECT_FALSE(stepper.TimedOut());
  EXPECT_TRUE(boxes_.open.empty());
  // The window is gone from the screen and from the toolkit's windows.
  ASSERT_TRUE(PumpUntil([&] { return wxTopLevelWindows.Find(window) == nullptr; }));
}

// File > Quit while a terminal operation runs: after Yes the window waits
// for the operation. A worker's failure box arriving then is not opened
// (the log keeps its text): the window, which ends as soon as the operation
// has ended, would otherwise end under the box's own loop.
TEST_F(MainWindowCloseRequestGui, NoBoxOpensWhileTheWindowCloses) {
  wxWindow* const window = window_;
  const wxTreeItemId item =
      window_->Tree()->InsertTerminalItem(LinuxTerminal("T-busy", "00:11:22:33:44:5D"), window_->Tree()->GetHomeItem());
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(window_->Tree()->GetItemObject(item));
  ASSERT_NE(terminal, nullptr);
  ASSERT_TRUE(terminal->ClaimOperation());
  auto begun = std::make_shared<std::atomic<bool>>(false);
  auto release = std::make_shared<std::atomic<bool>>(false);
  std::thread worker([terminal, begun, release] {
    terminal->BeginOperation();
    *begun = true;
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    terminal->EndOperation();
  });
  // The worker ends on every way out of the test.
  std::shared_ptr<void> joinAtEnd(nullptr, [&](void*) {
    *release = true;
    worker.join();
  });
  ASSERT_TRUE(PumpUntil([&] { return begun->load(); }));

  window_->PostCommand(kCmdQuit);
  bool delivered = false;
  Stepper stepper(boxes_, [&] {
    if (boxes_.open.empty()) return false;
    if (boxes_.opened == 1) {
      // The exit question.
      PressBoxButton(boxes_.open.back(), kGtkYes);
      return false;
    }
    // A box opened while the window closes: answered once it has shown.
    if (delivered) PressBoxButton(boxes_.open.back(), kGtkOk);
    return false;
  });
  ASSERT_TRUE(PumpUntil([&] { return boxes_.opened == 1 && boxes_.open.empty(); }));
  ASSERT_FALSE(ended_);
  // The worker's failure, then a mark behind it on the GUI thread's queue.
  std::thread([window = window_] { window->ShowFailureLater("Worker failed", "Error", wxOK | wxICON_ERROR); }).join();
  wxTheApp->CallAfter([&] {
    delivered = true;
    *release = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  EXPECT_EQ(boxes_.opened, 1) << "a box opened while the window closed";
  EXPECT_TRUE(boxes_.open.empty());
  ASSERT_TRUE(PumpUntil([&] { return wxTopLevelWindows.Find(window) == nullptr; }));
  EXPECT_FALSE(stepper.TimedOut());
}

// A close request while the exit question is open: the question ends (as
// its close box would end it) and the window closes without asking again.
TEST_F(MainWindowCloseRequestGui, ACloseRequestEndsTheExitQuestion) {
  CModalLoops modalLoops;
  g_modalLoops = &modalLoops;
  g_closeWindow = [this] {
    if (window_ != nullptr) window_->Close(true);
  };
  wxTheApp->SetSignalHandler(SIGTERM, &OnCloseSignal);
  window_->PostCommand(kCmdQuit);
  Stepper stepper(boxes_, [&] {
    if (boxes_.open.size() != 1) return false;
    kill(getpid(), SIGTERM);
    return true;
  });
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  EXPECT_FALSE(stepper.TimedOut());
  EXPECT_EQ(boxes_.opened, 1);
  EXPECT_TRUE(boxes_.open.empty());
}

// ---- the toolkit stays quiet ----

// The main window opened, each of its pages shown (through the tab
// control, then through its list of tabs as a user picks them with the
// mouse and the keyboard) and its main dialogs opened from their commands,
// each drawn and then closed by its close box: the toolkit prints no
// warning or critical on standard error meanwhile.
class MainWindowToolkitQuietGui : public MainWindowTestBase {
 protected:
  MainWindowToolkitQuietGui() : MainWindowTestBase("harbix-toolkit-quiet") {}
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    RegistryFolderTest::SetUp();
    ResetConsoleState();
  }

  // The tab strip and the point of its button that opens the list of tabs;
  // null when the strip has no such button.
  std::pair<wxAuiTabCtrl*, wxPoint> TabListButton() const {
    for (wxWindow* child : window_->Tabs()->GetChildren()) {
      auto* strip = dynamic_cast<wxAuiTabCtrl*>(child);
      if (strip == nullptr || !strip->IsShown()) continue;
      const wxSize size = strip->GetClientSize();
      for (int x = size.x - 1; x >= 0; --x) {
        wxAuiTabContainerButton* button = nullptr;
        if (strip->ButtonHitTest(x, size.y / 2, &button) && button != nullptr && button->id == wxAUI_BUTTON_WINDOWLIST)
          return {strip, wxPoint(button->rect.x + button->rect.width / 2, button->rect.y + button->rect.height / 2)};
      }
    }
    return {nullptr, wxPoint()};
  }

  // Picks each page that can be selected from the list of tabs, the last
  // one selected first: a click on the list's button opens it, the page's
  // row is chosen and the list closed by Escape (sent again until it
  // closes: a key that comes before the list holds the keyboard is lost).
  // False when the display takes no simulated input.
  bool PickEveryPageFromTheTabList() {
    const auto [strip, centre] = TabListButton();
    EXPECT_NE(strip, nullptr) << "the tab strip shows no button for its list of tabs";
    if (strip == nullptr) return true;
    CTabCtrlConf* tabs = window_->Tabs();
    std::vector<int> pickable;
    for (int index = 0; index < static_cast<int>(tabs->GetPageCount()); ++index)
      if (tabs->IsTabEnabled(index)) pickable.push_back(index);
    EXPECT_GT(pickable.size(), 1u);
    if (pickable.size() < 2) return true;
    tabs->SetSelection(pickable.back());
    gui_test::Pump();
    wxMenu* list = nullptr;
    bool chosen = false;
    strip->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
      event.Skip();
      list = event.GetMenu();
      chosen = false;
    });
    strip->Bind(wxEVT_MENU_CLOSE, [&](wxMenuEvent& event) {
      event.Skip();
      list = nullptr;
    });
    wxUIActionSimulator input;
    int wanted = -1;
    wxTimer keys;
    keys.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (list == nullptr) return;
      if (!chosen) {
        // The list's rows are numbered from 1000 in the strip's order.
        wxCommandEvent row(wxEVT_MENU, 1000 + wanted);
        row.SetEventObject(list);
        list->ProcessEvent(row);
        chosen = true;
      }
      input.Char(WXK_ESCAPE);
    });
    keys.Start(100);
    using Clock = std::chrono::steady_clock;
    bool picked = true;
    for (size_t row = 0; row + 1 < pickable.size() && picked; ++row) {
      wanted = pickable[row];
      picked = false;
      // A click can be lost on a busy display, or taken for the second half
      // of a double click when it follows the last one closely: each click
      // comes past the double-click time, and again while no list opened.
      for (int attempt = 0; attempt < 5 && !picked; ++attempt) {
        const auto quiet = Clock::now() + std::chrono::milliseconds(600);
        PumpUntil([&] { return Clock::now() > quiet; });
        input.MouseMove(strip->ClientToScreen(centre));
        gui_test::Pump(3);
        input.MouseClick();
        const auto until = Clock::now() + std::chrono::seconds(10);
        PumpUntil([&] {
          picked = tabs->GetSelection() == wanted && list == nullptr;
          return picked || (list == nullptr && Clock::now() > until);
        });
      }
      // Nothing at all picked: the display takes no simulated input.
      if (!picked && row == 0) {
        keys.Stop();
        return false;
      }
      EXPECT_TRUE(picked) << "page " << wanted << " was not picked from the list of tabs";
      window_->Update();
      gui_test::Pump();
    }
    keys.Stop();
    return true;
  }

  // `shots` heads the names of the dialogs' screenshots, one per suite: the
  // suites run at once, and a screenshot first removes the file of its name.
  void DrawEveryPageAndDialog(const std::string& shots) {
    test_support::StandardErrorToFile errors(At("window-stderr.txt"));
    CHarbixDlg::Options options;
    options.title = "Harbix - toolkit diagnostics";
    RecordMessageBoxes(options);
    ASSERT_NO_FATAL_FAILURE(OpenWindow(std::move(options)));
    const wxTreeItemId item =
        tree_->InsertTerminalItem(LinuxTerminal("T-quiet", "00:11:22:33:44:5C"), tree_->GetHomeItem());
    tree_->SelectItem(item);
    window_->Raise();
    gui_test::Pump();
    // Each page shown a first time from the list of tabs, then through the
    // tab control.
    if (!PickEveryPageFromTheTabList())
      std::printf("the display took no simulated input: the list of tabs is left out\n");
    for (const TabPageInfo& info : TabPagesInDisplayOrder()) {
      window_->Tabs()->SetSelection(TabIndexOf(info.page));
      window_->Refresh();
      window_->Update();
      gui_test::Pump();
    }

    // Each dialog, once drawn, ends as its close box ends it.
    OpenBoxes boxes;
    std::string shot;
    wxTimer closer;
    int shownTicks = 0;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (boxes.open.empty()) return;
      wxDialog* dialog = boxes.open.back();
      if (!dialog->IsShownOnScreen() || ++shownTicks < 4) return;
      shownTicks = 0;
      gui_test::SaveScreenshot(dialog, shot);
      EndModalDialog(dialog);
    });
    closer.Start(50);
    struct Opening {
      int command;
      const char* name;
    };
    for (const Opening& opening :
         {Opening{kCmdPreferences, "preferences"}, Opening{kCmdScan, "scan"}, Opening{kCmdAbout, "about"},
          Opening{kCmdProxyInfo, "proxy_info"}, Opening{kCmdSendMessage, "send_message"},
          Opening{kCmdPasswordAuth, "password_authentication"}}) {
      tree_->SelectItem(item);
      gui_test::Pump();
      const int before = boxes.opened;
      shot = shots + opening.name;
      window_->OnCommand(opening.command);
      EXPECT_TRUE(PumpUntil([&] { return boxes.open.empty(); })) << opening.name;
      EXPECT_EQ(boxes.opened, before + 1) << opening.name << " opens its dialog";
    }
    closer.Stop();
    EXPECT_EQ(test_support::ToolkitDiagnosticLines(errors.Stop()), std::vector<std::string>{});
    EXPECT_EQ(messages_, std::vector<std::string>{});
  }
};

TEST_F(MainWindowToolkitQuietGui, WindowPagesAndDialogsDrawNoToolkitComplaint) {
  DrawEveryPageAndDialog("toolkit_quiet_");
}

// The same under a window manager (openbox on the suite's display, started
// before the toolkit and stopped after the suite): the manager holds the
// window's first show back until it has told the size of its frame.
class MainWindowToolkitQuietUnderWmGui : public MainWindowToolkitQuietGui {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY") != nullptr) {
      s_folder = std::filesystem::temp_directory_path() / ("harbix-quiet-wm-" + std::to_string(getpid()));
      s_manager = std::make_unique<test_support::WindowManager>(s_folder);
      if (!s_manager->Running()) {
        std::printf("[ SUITE SKIPPED ] %s\n", s_manager->Problem().c_str());
        std::fflush(stdout);
      }
    }
    MainWindowToolkitQuietGui::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    s_manager.reset();
    std::error_code ec;
    if (!s_folder.empty()) std::filesystem::remove_all(s_folder, ec);
  }
  void SetUp() override {
    if (s_manager == nullptr || !s_manager->Running())
      GTEST_SKIP() << (s_manager == nullptr ? "needs a display (run under xvfb-run)" : s_manager->Problem());
    MainWindowToolkitQuietGui::SetUp();
  }

  static inline std::unique_ptr<test_support::WindowManager> s_manager;
  static inline std::string s_folder;
};

TEST_F(MainWindowToolkitQuietUnderWmGui, WindowPagesAndDialogsDrawNoToolkitComplaint) {
  DrawEveryPageAndDialog("toolkit_quiet_wm_");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
