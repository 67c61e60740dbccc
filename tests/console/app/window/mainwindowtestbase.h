// What every test of the main window shares: the toolkit and the label
// table started once per suite, the console's globals put back to a fresh
// start for each test (in a scratch folder and registry, RegistryFolderTest),
// the window built from its options with its end and its message boxes
// recorded, and the window closed and waited for when the test ends.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "console/app/appglobals.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/operations/sshproxysettings.h"
#include "console/operations/termconnection.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/treectrlgroupterm.h"
#include "crypto/ssh/sshknownhosts.h"
#include "messageboxrecorder.h"
#include "registryfolder.h"
#include "tests/support/loopbackterminal.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace {

// The node of the template with the id text, as the template choosers
// give it (0: none of the tree).
inline CommandNode TemplateNodeOf(CTreeCtrlGroupTerm& tree, const std::string& idText) {
  const wxTreeItemId item = tree.FindTemplateByIdText(idText, false);
  return item.IsOk() ? TreeItemValue(item) : 0;
}
// The requests the window shows as message boxes (answered through the
// messageBox hook) and its own dialogs (the dialog hook).
inline bool IsBoxOrWindowDialog(const CommandDialogRequest& request) {
  return std::holds_alternative<CommandConfirmRequest>(request) ||
         std::holds_alternative<CommandTellRequest>(request) ||
         std::holds_alternative<CommandHtmlQuestionRequest>(request) ||
         std::holds_alternative<CommandWindowDialogRequest>(request);
}
// Every command's dialog answered Cancel; the boxes and the window's own
// dialogs left to their hooks.
inline std::optional<bool> CancelCommandDialogs(CommandDialogRequest& request) {
  if (IsBoxOrWindowDialog(request)) return std::nullopt;
  return false;
}

using test_support::LoopbackTerminal;

class MainWindowTestBase : public RegistryFolderTest {
 protected:
  // `prefix` names the test's scratch folder.
  explicit MainWindowTestBase(std::string prefix) : RegistryFolderTest(std::move(prefix)) {}

  static void SetUpTestSuite() {
    StartWxForTests("console_app_window_tests");
    InstallLabelTable();
  }

  // The scratch folder and the environment are put back when the fixture
  // goes, after the members of the suite.
  void TearDown() override {
    CloseWindow();
    gui_test::Pump();
    g_bStopThreads = 0;
  }

  // English texts, no stop asked of the threads, standalone mode, no
  // administrator.
  static void ResetConsoleGlobals() {
    SetInterfaceLanguage(kLanguageEnglish);
    g_bStopThreads = 0;
    g_bClientServerMode = 0;
    g_bQelTermAdmin = 0;
  }
  // The globals as above, TEMP in the scratch folder and the start-up's
  // discovery sent to a loopback port nobody answers.
  void ResetConsoleState() {
    std::filesystem::create_directories(At("temp"));
    Env().SetEnv("TEMP", At("temp"));
    Env().SetEnv("HARBIX_DISCOVER_TARGET", "127.0.0.1:9");
    ResetConsoleGlobals();
  }
  // No SSH or VNC proxy and no console gateway.
  static void ResetConnections() {
    SetSSHAndVNCProxies(0, "", "", "", "", "", "");
    SetConsoleGateway("", "");
  }
  // For terminals reached over SSH: no proxy nor gateway, the known hosts
  // in the scratch folder, the library's transport rather than scripts.
  void ResetSSHTransport() {
    SetSSHKnownHostsFile(At("known_hosts"));
    ResetConnections();
    SetScriptTransportSelected(false);
  }

  // Every message box is recorded as "caption: text" with its style and
  // answered from answers_ in order; No once they are used up.
  void RecordMessageBoxes(CHarbixDlg::Options& options) {
    options.messageBox = gui_test::RecordingMessageBox(messages_, styles_, answers_);
  }
  // The window's end sets ended_ and forgets the window, after onEnd_
  // (what a test reads at the moment the program's exit would).
  void RecordEnd(CHarbixDlg::Options& options) {
    options.ended = [this] {
      if (onEnd_) onEnd_();
      ended_ = true;
      window_ = nullptr;
    };
  }

  // Builds the window from the options (its end recorded as RecordEnd
  // does), runs its set-up and lets the start-up's discovery broadcast, which
  // goes nowhere, end first; tree_ is its tree. The window is not shown yet.
  void StartWindow(CHarbixDlg::Options options) {
    RecordEnd(options);
    window_ = new CHarbixDlg(std::move(options));
    ASSERT_TRUE(window_->OnInitDialog());
    // The standalone window loads the fleet map in the background.
    ASSERT_TRUE(gui_test::PumpUntil([&] { return !window_->IsTreeLoadRunning(); }));
    window_->Scanner().Cancel();
    ASSERT_TRUE(window_->Scanner().WaitIdle(std::chrono::seconds(60)));
    tree_ = window_->Tree();
  }
  void ShowWindow() {
    window_->Show();
    gui_test::Pump();
  }
  // StartWindow, then shown.
  void OpenWindow(CHarbixDlg::Options options) {
    ASSERT_NO_FATAL_FAILURE(StartWindow(std::move(options)));
    ShowWindow();
  }
  // Closes the window, if still open, and waits for its end.
  void CloseWindow() {
    if (window_ == nullptr) return;
    window_->Close(true);
    gui_test::PumpUntil([&] { return ended_; });
  }

  // A control of the window itself by id, not one of the pages (they reuse
  // the same numbers).
  static wxWindow* FindOwnControl(wxWindow* window, wxWindow* pages, int id) {
    for (wxWindow* child : window->GetChildren()) {
      if (child == pages) continue;
      if (child->GetId() == id) return child;
      if (wxWindow* found = FindOwnControl(child, pages, id)) return found;
    }
    return nullptr;
  }
  wxWindow* OwnControl(int id) const { return FindOwnControl(window_, window_->Tabs(), id); }

  CHarbixDlg* window_ = nullptr;
  CTreeCtrlGroupTerm* tree_ = nullptr;
  bool ended_ = false;
  std::function<void()> onEnd_;
  std::vector<std::string> messages_;
  std::vector<long> styles_;
  std::deque<int> answers_;
};

}  // namespace
