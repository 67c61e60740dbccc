// The main window's outside tools under Xvfb: the administration token box
// of a terminal and of a typed MAC address, the remote desktop and SSH
// sessions started through recording programs first on PATH (nothing real
// is started), the search for a terminal with its chooser, and the agent
// deployment with its parameters dialog and the scan that follows it.
// Message boxes go to a recorder; the dialogs are shown where their picture
// is taken.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "commonlib/workdir.h"
#include "console/app/appglobals.h"
#include "console/app/commandhelpers.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/operations/admintoken.h"
#include "console/operations/agentinstall.h"
#include "console/settings/registrysettings.h"
#include "console/ui/chooseterminaldlg.h"
#include "console/ui/gettextdlg.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/qeltermagentparameters.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/textdlg.h"
#include "console/ui/treectrlgroupterm.h"
#include "console/ui/treectrltermsearch.h"
#include "tests/console/app/window/mainwindowtestbase.h"
#include "tests/support/programs.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;
using gui_test::PumpUntil;
using Argv = std::vector<std::string>;

// SetUp stores this table in the settings and TokenAt parses it again, so the window's tokens and
// the expected ones come from the same source. TokenOfTheSelectedTerminal also spells out a key
// built from it, so that text has to change along with the table.
constexpr char kKeyTable[] = "Q7MZ3KD5TAXRC2HNVW6JPEBLUSGYI4OFKM2QHRBX";
// The session tests write this address out with dashes, as in PV_00-11-22-33-44-55, and the token
// test quotes it in a message, so those literals depend on it.
constexpr char kMac[] = "00:11:22:33:44:55";

// Delivers the click straight to the OK button's handlers, without mouse or focus, and returns
// once they have run. The dialog must have a child with the id IDOK because the lookup is
// dereferenced unchecked; callers assert the dialog itself first.
void PressOk(wxWindow* dialog) {
  wxCommandEvent ok(wxEVT_BUTTON, IDOK);
  ok.SetEventObject(dialog->FindWindow(IDOK));
  dialog->FindWindow(IDOK)->ProcessWindowEvent(ok);
}

// Fixture that opens the real main window with its outside effects redirected. The hooks handed
// over in Open read the members below at the moment they are called, so a test may replace an
// answer, press a modifier key or swap the installer while the window is already open.
class MainWindowToolsGui : public MainWindowTestBase {
 protected:
  MainWindowToolsGui() : MainWindowTestBase("harbix-tools") {}

  void SetUp() override {
    // The skip leaves SetUp before any folder or window exists. GoogleTest then passes over the
    // test body but still calls TearDown, which therefore has to cope with a null searchFrame_.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    RegistryFolderTest::SetUp();
    ResetConsoleState();
    Env().SetEnv("PUTTYDIR", Env().MakeFolder("putty"));
    Env().SetEnv("XDG_DATA_HOME", Env().MakeFolder("data"));
    Env().SetEnv("XDG_DATA_DIRS", Env().MakeFolder("system-data"));
    bin_ = Env().MakeFolder("bin");
    log_ = At("programs.log");
    // Every program the window may start is a recorder here.
    for (const char* program : {"putty", "xfreerdp", "x-terminal-emulator", "xdg-open", "ssh-link-handler"})
      ASSERT_TRUE(test_support::WriteRecordingProgram(bin_, program, log_));
    // The recorders come first so that they win over installed programs of the same name, while
    // other commands are still found in the system folders. Tests of a missing program narrow PATH
    // to bin_ alone, otherwise a copy installed in /usr/bin could be found instead.
    Env().SetEnv("PATH", bin_ + ":/usr/bin:/bin");
    ASSERT_TRUE(CRegistrySettings::SetMachineAdminTokenKeyTable(kKeyTable));
    SetClientServerMode(false);
    // Tests start as administrator and set this to 0 themselves where they check what other users
    // get.
    g_bQelTermAdmin = 1;
  }
  void TearDown() override {
    MainWindowTestBase::TearDown();
    // Deleting the frame also destroys the results tree, which is its child window. The pointer is
    // null in tests that have no search frame, and deleting null does nothing. The mode and
    // administrator flags are process-wide, so they are reset for the next test.
    delete searchFrame_;
    g_bClientServerMode = 0;
    SetClientServerMode(false);
    g_bQelTermAdmin = 0;
  }

  // The hooks capture this, so the window must not call them after the fixture is gone.
  void Open() {
    CHarbixDlg::Options options;
    options.title = "Harbix - tools [window test]";
    // Every message box is recorded and answered OK.
    options.messageBox = [this](const std::string& text, const std::string& caption, long style) {
      // Kept as "caption: text", which is why expected messages begin with "Error: " or
      // "Information: ". The style goes to the same index in styles_, so messages_[1] belongs to
      // styles_[1].
      messages_.push_back(caption + ": " + text);
      styles_.push_back(style);
      return static_cast<int>(wxOK);
    };
    // Replaces the real keyboard state: Shift and Control follow the two flags, and every other
    // key reads as released.
    options.keyDown = [this](int key) { return (key == WXK_SHIFT && shift_) || (key == WXK_CONTROL && control_); };
    // An empty optional declines the request, so the message box hook or the real dialog handles
    // it; true or false is the finished answer, as OK or Cancel. Text requests go to textRequest_
    // and all remaining ones to request_.
    options.dialogRequest = [this](CommandDialogRequest& request) -> std::optional<bool> {
      if (IsBoxOrWindowDialog(request)) return std::nullopt;  // the messageBox hook
      if (auto* text = std::get_if<CommandTextRequest>(&request)) return textRequest_(*text);
      return request_(request);
    };
    // Looks up installer_ on each call rather than copying it now, which lets the deployment test
    // change from a working installer to a failing one between two commands.
    options.agentInstaller = [this](const CAgentInstallRequest& request, const std::string& password,
                                    std::string* error) { return installer_(request, password, error); };
    OpenWindow(std::move(options));
  }
  // The tree takes over the terminal object; the test keeps just the item id, under the Home node.
  // The port is the one SSH sessions use: 2222 here shows up as PortNumber=2222 in the PuTTY
  // session and as :2222 in the link.
  wxTreeItemId AddLinux(DWORD id, const std::string& name, const std::string& mac, const char* address = "127.0.0.1",
                        WORD port = 22) {
    auto terminal = std::make_unique<CConfigurationTerminalLinux>(id, name, mac, "", "", inet_addr(address), 0, 0,
                                                                  inet_addr("255.0.0.0"), 0, 0, "", port, "", 0, 6, 2);
    return tree_->InsertTerminalItem(std::move(terminal), tree_->GetHomeItem());
  }
  wxTreeItemId AddWindows(DWORD id, const std::string& name, const std::string& mac) {
    auto terminal = std::make_unique<CConfigurationTerminalWindows>(id, name, mac, "", "", inet_addr("127.0.0.1"), 0, 0,
                                                                    inet_addr("255.0.0.0"), 0, 0, 443,
                                                                    WINDOWS_TERMINAL_MODEL, 10, 0);
    return tree_->InsertTerminalItem(std::move(terminal), tree_->GetHomeItem());
  }
  // The command acts on the selected item, so the selection is made and its events are processed
  // first. The second pump handles whatever the command left queued before the caller looks at the
  // results.
  void Run(int command, const wxTreeItemId& item) {
    tree_->SelectItem(item);
    Pump();
    window_->OnCommand(command);
    Pump();
  }
  // The recorded runs of the programs, once `count` of them have ended.
  std::vector<Argv> Runs(size_t count) {
    std::vector<Argv> runs;
    // Started programs run on their own, so their log is read again and again while window events
    // keep being handled. The result is the whole log and may hold more than count runs, or fewer
    // if the wait ends early, so callers check the size before indexing.
    PumpUntil([&] {
      runs = test_support::ReadRecordedRuns(log_);
      return runs.size() >= count;
    });
    return runs;
  }
  // Computes the expected token in the steps table, key for this MAC address, token for this time.
  // A failed step is reported but does not stop the test; the comparison made with the returned
  // text then fails as well.
  std::string TokenAt(std::uint64_t time, const std::string& mac) {
    CAdminTokenKeyTable table;
    EXPECT_TRUE(ParseAdminTokenKeyTable(kKeyTable, table));
    std::string key, token;
    EXPECT_TRUE(MakeAdminTokenKey(table, mac, key));
    ComputeTimeToken(key, time, token);
    return token;
  }

  wxFrame* searchFrame_ = nullptr;
  std::string bin_, log_;
  bool shift_ = false, control_ = false;
  // Answers the text dialog (nothing: the real one opens); Cancel by
  // default.
  std::function<std::optional<bool>(CommandTextRequest&)> textRequest_ = [](CommandTextRequest&) {
    return std::optional<bool>(false);
  };
  // Answers the other command dialogs (nothing: the real one opens);
  // Cancel by default.
  std::function<std::optional<bool>(CommandDialogRequest&)> request_ = CancelCommandDialogs;
  // Fails by default, so a test that deploys without setting its own installer gets an error
  // message instead of a real installation.
  std::function<bool(const CAgentInstallRequest&, const std::string&, std::string*)> installer_ =
      [](const CAgentInstallRequest&, const std::string&, std::string* error) {
        *error = "no installer in this test";
        return false;
      };
};

// ---- the administration token ----

TEST_F(MainWindowToolsGui, TokenOfTheSelectedTerminal) {
  Open();
  const wxTreeItemId item = AddLinux(1, "PC 1", kMac);
  // The token depends on the clock, which the test cannot set. Readings on both sides of the
  // command bracket the moment the window used, and a token matching either one is accepted.
  const auto before = static_cast<std::uint64_t>(std::time(nullptr));
  Run(kCmdAdminToken, item);
  const auto after = static_cast<std::uint64_t>(std::time(nullptr));
  ASSERT_EQ(messages_.size(), 1u);
  // The step may have turned between the two readings of the clock.
  const std::string first = "Information: Admin token generated: " + TokenAt(before, kMac);
  const std::string second = "Information: Admin token generated: " + TokenAt(after, kMac);
  EXPECT_TRUE(messages_[0] == first || messages_[0] == second) << messages_[0];
  EXPECT_EQ(styles_[0], wxOK | wxICON_INFORMATION);

  // With Shift the administrator sees how it was built; anyone else only
  // the token.
  shift_ = true;
  Run(kCmdAdminToken, item);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_NE(messages_[1].find("Information: Build the TOTP token with:\n\tdelay =\t300\n\tmac   =\t00:11:22:33:44:55\n"
                              "\tkey   =\tQQ77MMZZ33KKHRBX\n"),
            std::string::npos)
      << messages_[1];
  // Shift is still held here, so the administrator flag alone makes the difference: the message
  // begins with the token and contains nothing of the key.
  g_bQelTermAdmin = 0;
  Run(kCmdAdminToken, item);
  ASSERT_EQ(messages_.size(), 3u);
  EXPECT_EQ(messages_[2].rfind("Information: Admin token generated: ", 0), 0u) << messages_[2];
  EXPECT_EQ(messages_[2].find("QQ77MMZZ"), std::string::npos);
}

TEST_F(MainWindowToolsGui, TokenOfATypedMacAddress) {
  Open();
  std::vector<std::string> captions;
  // The hook reads the front entry without removing it; the test pops it between the two commands.
  // The first entry is typed into the real dialog, the second is returned directly by the hook.
  std::deque<std::string> typed = {"aa:bb:cc:dd:ee:ff", "00-11-22-33-44-55"};
  textRequest_ = [&](CommandTextRequest& request) -> std::optional<bool> {
    captions.push_back(request.caption + " / " + request.prompt);
    if (captions.size() == 1) {
      // Queued before the hook returns, because the real dialog then opens modally and blocks
      // OnCommand. The queued call runs inside the dialog's own event loop, fills in the text and
      // presses OK. Capturing by reference works since the command has not returned by then.
      wxTheApp->CallAfter([&] {
        auto* dialog = ShownDialog<CGetTextDlg>();
        ASSERT_NE(dialog, nullptr);
        gui_test::SaveScreenshot(dialog, "main_window_token_mac_address");
        static_cast<wxTextCtrl*>(dialog->FindWindow(CGetTextDlg::IDC_GETTEXT_TEXT))
            ->SetValue(wxString::FromUTF8(typed.front()));
        PressOk(dialog);
      });
      return std::nullopt;  // the real dialog
    }
    request.text = typed.front();
    return true;
  };
  const auto before = static_cast<std::uint64_t>(std::time(nullptr));
  window_->OnCommand(kCmdTokenOtherTerminal);
  const auto after = static_cast<std::uint64_t>(std::time(nullptr));
  ASSERT_EQ(messages_.size(), 1u);
  // The address was typed in lower case and the expected token is computed from the upper case
  // form, so both spellings have to give the same token.
  EXPECT_TRUE(messages_[0] == "Information: Admin token generated: " + TokenAt(before, "AA:BB:CC:DD:EE:FF") ||
              messages_[0] == "Information: Admin token generated: " + TokenAt(after, "AA:BB:CC:DD:EE:FF"))
      << messages_[0];
  EXPECT_EQ(captions[0], "Please provide MAC address / MAC address (XX:XX:XX:XX:XXX:XX): ");

  // A MAC address with '-' is refused with label 91 inside label 89.
  typed.pop_front();
  window_->OnCommand(kCmdTokenOtherTerminal);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1],
            "Error: Error while generating admin token (Bad MAC address format provided (expected: "
            "XX:XX:XX:XX:XX:XX))");
  EXPECT_EQ(styles_[1], wxOK | wxICON_ERROR);
  // Only the administrator asks for another terminal's token.
  g_bQelTermAdmin = 0;
  // Two prompts have been recorded so far; the count staying at 2 shows that the command did not
  // even ask.
  window_->OnCommand(kCmdTokenOtherTerminal);
  EXPECT_EQ(captions.size(), 2u);
}

// ---- sessions through the recording programs ----

TEST_F(MainWindowToolsGui, RemoteDesktopWithTheLaunchFile) {
  Open();
  const wxTreeItemId item = AddWindows(7, "W1", kMac);
  Run(kCmdRdpConnection, item);
  const std::string file = GetWorkDir() + "/127.0.0.1.rdp";
  const std::vector<Argv> runs = Runs(1);
  ASSERT_EQ(runs.size(), 1u);
  // The client gets the path of the launch file as its single argument. The recorded list leaves
  // out the program name.
  EXPECT_EQ(runs[0], (Argv{file}));
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // Mode 0600 means only the owner can read or write the file, which names the host and the user.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("full address:s:127.0.0.1\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("username:s:Administrator\r\n"), std::string::npos) << text;
  EXPECT_TRUE(messages_.empty());

  // Without the client: its package is named.
  std::filesystem::remove(bin_ + "/xfreerdp");
  // With the recorder deleted and the system folders gone from PATH, the client cannot be found
  // even on a machine that has it installed.
  Env().SetEnv("PATH", bin_);
  Run(kCmdRdpConnection, item);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0],
            "Error: Unable to load RDP client (The program 'xfreerdp' is missing (Debian package 'freerdp2-x11'))");
  // A Linux terminal has no remote desktop.
  Run(kCmdRdpConnection, AddLinux(2, "L1", "00:11:22:33:44:66"));
  // Both counts are unchanged from before: choosing the command on a Linux terminal neither starts
  // a client nor shows a message.
  EXPECT_EQ(Runs(1).size(), 1u);
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(MainWindowToolsGui, SshSessionThroughPuttyAndTheShiftDoubleClick) {
  Open();
  const wxTreeItemId item = AddLinux(3, "PC 1", kMac, "127.0.0.1", 2222);
  Run(kCmdSshConnection, item);
  std::vector<Argv> runs = Runs(1);
  ASSERT_EQ(runs.size(), 1u);
  // The session is named after the MAC address with its colons turned into dashes, and PuTTY is
  // told only that name. Host and port travel in the session file, which is why the file is read
  // next.
  EXPECT_EQ(runs[0], (Argv{"-load", "PV_00-11-22-33-44-55"}));
  // The session PuTTY reads.
  std::ifstream session(At("putty") + "/sessions/PV_00-11-22-33-44-55", std::ios::binary);
  const std::string values((std::istreambuf_iterator<char>(session)), {});
  EXPECT_NE(values.find("HostName=127.0.0.1"), std::string::npos) << values;
  EXPECT_NE(values.find("PortNumber=2222"), std::string::npos) << values;

  // The administrator's double click with Shift opens the same.
  tree_->SelectItem(item);
  window_->OnTreeDoubleClick(true);
  runs = Runs(2);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1], runs[0]);
  g_bQelTermAdmin = 0;
  window_->OnTreeDoubleClick(true);
  Pump();
  // Reads the log directly, since no third run is expected and there is nothing to wait for.
  EXPECT_EQ(test_support::ReadRecordedRuns(log_).size(), 2u);

  // Without PuTTY: its package is named.
  std::filesystem::remove(bin_ + "/putty");
  Env().SetEnv("PATH", bin_);
  Run(kCmdSshConnection, item);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0],
            "Error: Unable to load SSH Emulator (The program 'putty' is missing (Debian package 'putty'))");
}

TEST_F(MainWindowToolsGui, SshLinkGoesToTheRegisteredProgramAsOneArgument) {
  Open();
  // A terminal whose name would add arguments to a split command line.
  const wxTreeItemId item = AddLinux(4, "PC 1\" -e touch /tmp/x &x=1", kMac, "127.0.0.1", 2222);
  // The link carries the caption shown in the tree, which need not equal the plain terminal name,
  // so the expected link is built from the tree's text.
  const std::string caption = tree_->GetItemText(item).utf8_string();
  // This recorder answers the query for the registered program with the name of the desktop entry
  // written below. It has a log of its own, so that Runs counts just the link handler's starts.
  ASSERT_TRUE(test_support::WriteRecordingProgram(bin_, "xdg-mime", At("xdg-mime.log"), "harbix-test-ssh.desktop"));
  std::filesystem::create_directories(At("data/applications"));
  std::ofstream(At("data/applications/harbix-test-ssh.desktop"))
      << "[Desktop Entry]\nType=Application\nName=SSH\nExec=ssh-link-handler --new %u\n";
  // Control selects the link instead of the PuTTY session for the same command.
  control_ = true;
  Run(kCmdSshConnection, item);
  const std::vector<Argv> runs = Runs(1);
  ASSERT_EQ(runs.size(), 1u) << (messages_.empty() ? "" : messages_[0]);
  const std::string link =
      "ssh://root@127.0.0.1:2222/?sessionname=" + PercentEncodeUnreserved("PV-00-11-22-33-44-55_127.0.0.1_" + caption) +
      "&geometry=120x32&position=50:25";
  // The handler receives exactly two arguments: --new from the Exec line, and the whole link in
  // place of %u. A split at a space or quote in the terminal name would yield more.
  EXPECT_EQ(runs[0], (Argv{"--new", link}));
  // Spelled out by hand to check the encoding independently of the helper used above: space
  // becomes %20, the quote %22, the slash %2F, the ampersand %26 and the equals sign %3D, while
  // the dash stays as it is.
  EXPECT_NE(link.find("PC%201%22%20-e%20touch%20%2Ftmp%2Fx%20%26x%3D1"), std::string::npos) << link;
  EXPECT_TRUE(messages_.empty());
  // No PuTTY session was written for the link.
  EXPECT_FALSE(std::filesystem::exists(At("putty") + "/sessions/PV_00-11-22-33-44-55"));

  // No program registered for the links.
  ASSERT_TRUE(test_support::WriteRecordingProgram(bin_, "xdg-mime", At("xdg-mime.log")));
  // The xdg-mime recorder has just been rewritten without an entry name, so the query finds no
  // program and the command ends in an error.
  Run(kCmdSshConnection, item);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Error: SSH protocol not registered");
}

// ---- the terminal search ----

TEST_F(MainWindowToolsGui, SearchSelectsTheTerminalOrOffersAChoice) {
  Open();
  const wxTreeItemId office = AddLinux(5, "Office", "00:11:22:33:44:01", "10.0.0.5");
  const wxTreeItemId kiosk1 = AddLinux(6, "Kiosk-1", "00:11:22:33:44:02", "10.0.0.6");
  const wxTreeItemId kiosk2 = AddLinux(7, "Kiosk-2", "00:11:22:33:44:03", "10.0.0.7");
  const std::string home = tree_->GetHomeName();
  std::vector<std::string> proposed;
  // One entry per search: a name in different case that matches one terminal, an address that
  // matches none, and a pattern that matches both kiosks.
  std::deque<std::string> typed = {"office", "10.0.0.99", "kiosk*"};
  textRequest_ = [&](CommandTextRequest& request) -> std::optional<bool> {
    proposed.push_back(request.caption + " | " + request.prompt + " | " + request.text);
    const std::string text = typed.front();
    typed.pop_front();
    // The text and the first-call flag are copied into the callback because it runs after this
    // hook has returned, when the local text no longer exists.
    wxTheApp->CallAfter([text, first = proposed.size() == 1] {
      auto* dialog = ShownDialog<CGetTextDlg>();
      ASSERT_NE(dialog, nullptr);
      if (first) gui_test::SaveScreenshot(dialog, "main_window_search_terminal");
      static_cast<wxTextCtrl*>(dialog->FindWindow(CGetTextDlg::IDC_GETTEXT_TEXT))->SetValue(wxString::FromUTF8(text));
      PressOk(dialog);
    });
    return std::nullopt;  // the real dialog
  };
  int choices = 0;
  request_ = [&](CommandDialogRequest& request) -> std::optional<bool> {
    auto* choice = std::get_if<CommandTerminalChoice>(&request);
    if (choice == nullptr) return false;
    ++choices;
    EXPECT_EQ(choice->nodes.size(), 2u);
    wxTheApp->CallAfter([] {
      auto* chooser = ShownDialog<CChooseTerminalDlg>();
      ASSERT_NE(chooser, nullptr);
      gui_test::SaveScreenshot(chooser, "main_window_search_choose_terminal");
      EXPECT_EQ(chooser->m_aItems.size(), 2u);
      EXPECT_EQ(chooser->List()->GetItemCount(), 2);
      // Picks the second row, index 1. The test does not rely on the order of the rows, so either
      // kiosk is accepted as the result afterwards.
      chooser->List()->SetItemState(1, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                    wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
      PressOk(chooser);
    });
    return std::nullopt;  // the real chooser
  };

  // Each search starts by selecting Home again, because a successful one moves the selection to a
  // terminal, and from there the command does nothing.
  tree_->SelectItem(tree_->GetHomeItem());
  window_->OnCommand(kCmdSearchTree);
  Pump();
  EXPECT_EQ(tree_->GetSelection(), office);
  EXPECT_EQ(CRegistrySettings::GetTermNavSearchLast(), "office");
  ASSERT_EQ(proposed.size(), 1u);
  EXPECT_EQ(proposed[0], "Search for terminal in '" + home + "' | Name, IP adress or serial number: | ");

  tree_->SelectItem(tree_->GetHomeItem());
  window_->OnCommand(kCmdSearchTree);
  Pump();
  ASSERT_EQ(proposed.size(), 2u);
  // The box now proposes "office", the text saved by the first search, where the first prompt was
  // empty.
  EXPECT_EQ(proposed[1], "Search for terminal in '" + home + "' | Name, IP adress or serial number: | office");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Search for a terminal: Terminal '10.0.0.99' not found in '" + home + "'");
  EXPECT_EQ(styles_[0], wxOK | wxICON_WARNING);

  tree_->SelectItem(tree_->GetHomeItem());
  window_->OnCommand(kCmdSearchTree);
  Pump();
  EXPECT_EQ(choices, 1);
  const wxTreeItemId chosen = tree_->GetSelection();
  EXPECT_TRUE(chosen == kiosk1 || chosen == kiosk2);
  EXPECT_NE(chosen, office);
  // Only a group or the Home node is searched from.
  tree_->SelectItem(office);
  window_->OnCommand(kCmdSearchTree);
  // Three searches have asked for text; with a terminal selected, the fourth command adds no
  // prompt.
  EXPECT_EQ(proposed.size(), 3u);
}

// ---- the agent deployment ----

// ---- terminal information ----

TEST_F(MainWindowToolsGui, TerminalInformationInTheTextDialog) {
  Open();
  const wxTreeItemId item = AddLinux(9, "Kiosk <9> & co", "00:11:22:33:44:09", "10.0.0.9");
  std::string caption, text, shownText;
  int shown = 0;
  int fixedFont = 0;
  request_ = [&](CommandDialogRequest& request) -> std::optional<bool> {
    auto* info = std::get_if<CommandTextShown>(&request);
    if (info == nullptr) return false;
    ++shown;
    caption = info->caption;
    text = info->text;
    // The real dialog shows it, in a fixed font.
    wxTheApp->CallAfter([&] {
      auto* dialog = ShownDialog<CTextDlg>();
      ASSERT_NE(dialog, nullptr);
      fixedFont = dialog->m_bFixedFont;
      shownText = dialog->m_strText;
      // Without this the modal dialog would stay open and the command would never return. The font
      // flag and the text are copied out first, while the dialog still exists.
      dialog->EndDialog(IDOK);
    });
    return std::nullopt;
  };
  Run(kCmdSpecialInfo, item);
  ASSERT_EQ(shown, 1);
  // The aligned form, in a fixed font.
  const auto* terminal = dynamic_cast<CConfigurationTerminal*>(tree_->GetItemObject(item));
  // The expected text comes from the terminal's own function, so this shows only that the window
  // passes it on unchanged; the searches below check the form itself.
  EXPECT_EQ(text, terminal->GetTerminalInfoHTML(g_bQelTermAdmin.load(), 3));
  EXPECT_NE(text.find("\t: "), std::string::npos) << text;
  EXPECT_EQ(fixedFont, 1);
  EXPECT_EQ(shownText, text);
  EXPECT_NE(caption.find("Kiosk <9> & co"), std::string::npos) << caption;
  // The address and the MAC address as they are, nothing escaped for HTML.
  EXPECT_NE(text.find("10.0.0.9"), std::string::npos) << text;
  EXPECT_NE(text.find("00:11:22:33:44:09"), std::string::npos) << text;
  // The terminal name contains < and &, so escaping for HTML would leave &amp; in the text.
  EXPECT_EQ(text.find("&amp;"), std::string::npos) << text;
  EXPECT_EQ(text.find("<td"), std::string::npos) << text;
}

TEST_F(MainWindowToolsGui, AgentParametersDialogProposesItsValues) {
  Open();
  std::string address, user, folder;
  std::string proposed;
  request_ = [&](CommandDialogRequest& request) -> std::optional<bool> {
    auto* asked = std::get_if<CommandAgentRequest>(&request);
    if (asked == nullptr) return false;
    proposed = asked->request.address + "|" + asked->request.user + "|" + asked->request.folder;
    wxTheApp->CallAfter([&] {
      auto* parameters = ShownDialog<CQelTermAgentParameters>();
      ASSERT_NE(parameters, nullptr);
      gui_test::SaveScreenshot(parameters, "main_window_deploy_agent");
      // The values are read from the controls, to check what the user would see and not just what
      // the request held. They are copied before the dialog closes.
      user = static_cast<wxTextCtrl*>(parameters->FindWindow(CQelTermAgentParameters::IDC_AGENT_USER))
                 ->GetValue()
                 .utf8_string();
      folder = static_cast<wxTextCtrl*>(parameters->FindWindow(CQelTermAgentParameters::IDC_AGENT_INSTALL_DIR))
                   ->GetValue()
                   .utf8_string();
      address = parameters->m_strIPAddress;
      // Cancel ends the command before any installation, which the empty message list at the end
      // confirms.
      parameters->EndDialog(IDCANCEL);
    });
    return std::nullopt;  // the real dialog, as the user sees it
  };
  window_->OnCommand(kCmdDeployAgent);
  Pump();
  EXPECT_EQ(proposed, "192.168.1.10|Administrator|C:\\Program Files\\Trevalo\\QelTerm");
  EXPECT_EQ(address, "192.168.1.10");
  EXPECT_EQ(user, "Administrator");
  EXPECT_EQ(folder, "C:\\Program Files\\Trevalo\\QelTerm");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MainWindowToolsGui, AgentDeploymentInstallsThenScansTheAddress) {
  Open();
  // Held by the fixture so that TearDown deletes it even when an assertion leaves the test early.
  searchFrame_ = new wxFrame(nullptr, wxID_ANY, "search results");
  auto* results = new CTreeCtrlTermSearch(searchFrame_);
  window_->SetSearchResultsTree(results);
  const std::string agentFile = At("QelAgentWin.exe");
  std::string answerFile = At("absent.exe");
  // Fills the request in place and answers true, as if the dialog had been confirmed. answerFile
  // is captured by reference, so the path changed later applies to the next deployment.
  request_ = [&](CommandDialogRequest& request) -> std::optional<bool> {
    auto* parameters = std::get_if<CommandAgentRequest>(&request);
    if (parameters == nullptr) return false;
    parameters->request.address = "127.0.0.1";
    parameters->request.user = "DOMAIN\\admin";
    parameters->password = "S3cr3t pw";
    parameters->request.folder = "C:\\Program Files\\Qel Agent";
    parameters->request.localAgentPath = answerFile;
    return true;
  };
  // The installation runs its script with stand-in tools in place of the
  // remote launcher's (recording each call, the password off the record).
  const std::string tool = At("tool.py");
  // A shell script despite its name: it takes one line from standard input as the password,
  // appends its arguments to the record and prints a line. A password given on the command line
  // would thus end up in the record.
  std::ofstream(tool) << "IFS= read -r pw\nprintf '%s\\n' \"$*\" >> '" << At("tool-calls") << "'\necho '[*] done'\n";
  std::vector<CAgentInstallRequest> requests;
  installer_ = [&](const CAgentInstallRequest& request, const std::string& password, std::string* error) {
    requests.push_back(request);
    EXPECT_EQ(password, "S3cr3t pw");
    // Works on a copy, so the recorded request keeps what the window sent. Setting python to
    // /bin/sh makes the shell run the script above, and both remote tools point to it.
    CAgentInstallRequest local = request;
    local.python = "/bin/sh";
    local.psexecTool = tool;
    local.smbClientTool = tool;
    return InstallAgentWithoutAgent(local, password, error);
  };

  // A missing agent file: label 35, nothing installed.
  window_->OnCommand(kCmdDeployAgent);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Error: File '" + answerFile + "' doesn't exist.");
  EXPECT_TRUE(requests.empty());

  std::ofstream(agentFile) << "MZ agent";
  answerFile = agentFile;
  window_->OnCommand(kCmdDeployAgent);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].address, "127.0.0.1");
  EXPECT_EQ(requests[0].user, "DOMAIN\\admin");
  EXPECT_EQ(requests[0].folder, "C:\\Program Files\\Qel Agent");
  EXPECT_EQ(requests[0].localAgentPath, agentFile);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1], "Information: QelTerm agent succesfully deployed on '127.0.0.1'.");
  std::ifstream calls(At("tool-calls"));
  const std::string called((std::istreambuf_iterator<char>(calls)), {});
  EXPECT_NE(called.find("-install"), std::string::npos) << called;
  // The installer did receive the password, as checked in the hook, yet it is absent from the
  // recorded arguments, so it did not travel on a command line.
  EXPECT_EQ(called.find("S3cr3t"), std::string::npos);
  // The scan of that one address on port 443 follows.
  wxTreeItemIdValue cookie;
  // The successful deployment starts the search by itself; its entry is the first child of the
  // searches node in the results tree.
  const wxTreeItemId search = results->GetFirstChild(results->GetSearchesItem(), cookie);
  ASSERT_TRUE(search.IsOk());
  EXPECT_EQ(results->GetItemText(search).utf8_string(),
            "Searching for terminals: from 127.0.0.1 --> 1 Terminal (port 443)");
  // Lets the scan finish before the next deployment and before the results tree is detached. The
  // limit of 60 seconds turns a hanging scan into a failure.
  ASSERT_TRUE(window_->Scanner().WaitIdle(std::chrono::seconds(60)));

  // A failed installation shows the installer's text.
  installer_ = [](const CAgentInstallRequest&, const std::string&, std::string* error) {
    *error = "INSTALL_ERROR: Copy agent error 1";
    return false;
  };
  window_->OnCommand(kCmdDeployAgent);
  ASSERT_EQ(messages_.size(), 3u);
  EXPECT_EQ(messages_[2], "Error: INSTALL_ERROR: Copy agent error 1");
  // Detaches the tree before TearDown deletes the frame that owns it, so the window does not keep
  // a pointer to a destroyed tree.
  window_->SetSearchResultsTree(nullptr);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
