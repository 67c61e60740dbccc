// The main window's command dispatcher and the main road "find, select,
// read, change, send" under Xvfb, against the stand-in Linux terminal (a
// real sshd on loopback): the double click reads the selected terminal's
// configuration through the window's operations host, a value changed on a
// page and the send button put the configuration on the terminal between
// "config unlock" and "config lock", the status bar and the tree follow the
// operation, a read that fails leaves its error in the status bar while the
// window goes on, a read that finds another machine names the terminal
// that has the address, and a command that the node's rights refuse does
// nothing whatever way it comes in. Message boxes go to a recorder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commonlib/labeltext.h"
#include "commonlib/registry.h"
#include "console/app/appglobals.h"
#include "console/app/appnotices.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/operations/operationshost.h"
#include "console/operations/termconnection.h"
#include "console/settings/registrysettings.h"
#include "console/ui/getpassworddlg.h"
#include "console/ui/gettextdlg.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/operationnoticeadapter.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/rules/tabcontainerrules.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/appender.h"
#include "logging/logfactory.h"
#include "loopback.h"
#include "tests/console/app/window/pagesendtest.h"
#include "tests/console/ui/gui/valuespage.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace std::chrono_literals;
using gui_test::Pump;
using gui_test::PumpUntil;

constexpr char kMac1[] = "00:11:22:33:44:11";

using label_text::Label;

class MainWindowDispatchGui : public StandInWindowTest {
 protected:
  MainWindowDispatchGui() : StandInWindowTest("harbix-dispatch") {}

  void SetUp() override {
    StandInWindowTest::SetUp();
    if (SetUpStopped()) return;
    std::string error;
    ASSERT_TRUE(peers::ApplyGeneration(peer_, peers::TerminalGeneration::kJson6, kMac1, &error)) << error;
    ResetConsoleState();
    ResetSSHTransport();
  }

  void Open() {
    COperationsHostParts parts;
    parts.questionDeadline = questionDeadline_;
    CHarbixDlg::Options options =
        StandInWindowOptions("Harbix - dispatch [window test]", std::move(parts), recordBoxes_);
    options.launcher = [this](const std::vector<std::string>& argv, std::string*) {
      launched_.push_back(argv);
      return true;
    };
    options.dialogRequest = [this](CommandDialogRequest& request) -> std::optional<bool> {
      if (auto* text = std::get_if<CommandTextRequest>(&request)) {
        textAsked_.push_back(text->text);
        if (textAnswer_.empty()) return false;
        text->text = textAnswer_;
        return true;
      }
      if (auto* password = std::get_if<CommandPasswordRequest>(&request)) {
        ++passwordAsked_;
        password->password = passwordAnswer_;
        return true;
      }
      return std::nullopt;
    };
    options.contextMenu = [this](const std::vector<MenuEntry>& entries) {
      menus_.push_back(CollectCommandIds(entries));
      return menuChoice_;
    };
    options.tabPages = [](TabPage page) -> std::unique_ptr<CTabDialog> {
      if (page == TabPage::Network) return std::make_unique<tabs_test::CValuesPage>("TabNetwork");
      return nullptr;
    };
    if (boxHook_) options.messageBox = boxHook_;
    ASSERT_NO_FATAL_FAILURE(StartWindow(std::move(options)));
    page_ = dynamic_cast<tabs_test::CValuesPage*>(window_->Tabs()->GetPage(TabPage::Network));
    ShowWindow();
  }
  wxTreeItemId Add(std::unique_ptr<CConfigurationTerminalLinux> terminal) {
    return tree_->InsertTerminalItem(std::move(terminal), tree_->GetHomeItem());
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
  // Waits for the terminal to be free again and for the notices of its
  // operation to have reached the window.
  bool WaitForEnd(const CConfigurationTerminal* terminal, const std::string& statusEnd) {
    return PumpUntil(
        [&] { return Free(terminal) && window_->GetStatusPartText(5).find(statusEnd) != std::string::npos; });
  }

  std::chrono::milliseconds questionDeadline_ = kOperationQuestionDeadline;
  bool recordBoxes_ = true;
  CHarbixDlg::MessageBoxFunction boxHook_;  // in place of the recorder when set
  tabs_test::CValuesPage* page_ = nullptr;
  std::vector<std::vector<std::string>> launched_;
  std::vector<std::string> textAsked_;
  std::string textAnswer_;
  std::string passwordAnswer_;
  int passwordAsked_ = 0;
  std::vector<std::vector<int>> menus_;  // the commands of each context menu shown
  int menuChoice_ = 0;
};

bool Holds(const std::vector<int>& commands, int command) {
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

// The whole road on one terminal: selected, read by a double click, a value
// changed on a page, sent with the send button.
TEST_F(MainWindowDispatchGui, ReadChangeAndSendThroughTheWindow) {
  Open();
  ASSERT_NE(page_, nullptr);
  const wxTreeItemId item = Add(LoopbackTerminal(1, "T1", kMac1, peer_.Port(), peer_.RootPassword()));
  CConfigurationTerminal* terminal = Terminal(item);
  Select(item);
  EXPECT_FALSE(window_->SendButton()->IsEnabled());

  // The double click on an unchanged terminal reads it.
  window_->OnTreeDoubleClick(false);
  ASSERT_TRUE(PumpUntil([&] { return !Free(terminal) || terminal->HasStatusBit(STATUS_BIT_CONFIG_LOADED); }));
  ASSERT_TRUE(WaitForEnd(terminal, "': done")) << window_->GetStatusPartText(5) << " " << terminal->GetErrorText();
  ASSERT_TRUE(terminal->HasStatusBit(STATUS_BIT_CONFIG_LOADED)) << terminal->GetErrorText();
  EXPECT_EQ(window_->GetStatusPartText(5), "get configuration 'T1': done");
  EXPECT_EQ(window_->GetCommandItem(), 0u);
  // The stand-in was asked who it is before its configuration was read.
  const std::vector<std::string> read = peer_.RecordedCommands();
  EXPECT_FALSE(read.empty());
  const std::string readValue = tabs_test::Value(*terminal, "tedit");
  window_->OnTimerTick();
  EXPECT_TRUE(page_->m_edit->IsEnabled());

  // A value changed on a page marks the terminal changed and enables the
  // send button.
  page_->UserTypes("sent-by-window");
  ASSERT_TRUE(PumpUntil([&] { return terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED); }));
  window_->OnTimerTick();
  ASSERT_TRUE(window_->SendButton()->IsEnabled());
  ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/peer/commands.log", ""));
  // New system information marks it unsaved in the tree.
  terminal->SetStatusBit(STATUS_BIT_SYS_CHANGED, 1);
  tree_->RefreshStatusIcons(wxTreeItemId());
  ASSERT_EQ(tree_->GetItemText(item).utf8_string(), "T1*");

  // The send button, confirmed: busy at once, then done. The question names
  // the terminal without the mark.
  answers_ = {wxYES};
  wxCommandEvent click(wxEVT_BUTTON, kIdSendButton);
  click.SetEventObject(window_->SendButton());
  window_->SendButton()->ProcessWindowEvent(click);
  ASSERT_TRUE(PumpUntil([&] { return !messages_.empty(); }));
  EXPECT_EQ(messages_.back(), Label(122) + ": Are you sure you want to send configuration to terminal 'T1' ?");
  EXPECT_FALSE(Free(terminal));
  window_->OnTimerTick();
  EXPECT_FALSE(window_->SendButton()->IsEnabled());
  ASSERT_TRUE(WaitForEnd(terminal, "send configuration 'T1': done"))
      << window_->GetStatusPartText(5) << " " << terminal->GetErrorText();
  EXPECT_FALSE(terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
  const std::string onTerminal = peers::ReadWholeFile(peer_.HostPath("/config/configuration"));
  EXPECT_NE(onTerminal.find("sent-by-window"), std::string::npos) << onTerminal;
  const std::vector<std::string> sent = peer_.RecordedCommands();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent.front(), "config\tunlock");
  EXPECT_NE(std::find(sent.begin(), sent.end(), "config\tlock"), sent.end());
  EXPECT_NE(readValue, "sent-by-window");
  window_->OnTimerTick();
  Pump();
  EXPECT_EQ(page_->m_edit->GetValue().utf8_string(), "sent-by-window");
  EXPECT_EQ(messages_.size(), 1u);

  window_->Tabs()->SetSelection(TabIndexOf(TabPage::Network));
  window_->Raise();
  window_->Refresh();
  window_->Update();
  Pump();
  EXPECT_FALSE(gui_test::SaveScreenshot(window_, "main_window_after_send").empty());
}

// A second read of the selected terminal: from its start the page shows the
// terminal locked and reads none of its values (the worker empties and
// refills them), and once the read has ended the page shows what it read.
TEST_F(MainWindowDispatchGui, APageReadsNothingOfATerminalWhoseReadRuns) {
  // The page's edit shows basic/tedit, which the stand-in's configuration
  // gets here.
  const std::string file = peer_.HostPath("/config/configuration");
  std::string text = peers::ReadWholeFile(file);
  const size_t keymap = text.find("\"keymap\"");
  ASSERT_NE(keymap, std::string::npos) << text;
  text.insert(keymap, "\"tedit\": \"from-terminal\", ");
  ASSERT_TRUE(peers::WriteWholeFile(file, text));
  Open();
  ASSERT_NE(page_, nullptr);
  const wxTreeItemId item = Add(LoopbackTerminal(1, "T1", kMac1, peer_.Port(), peer_.RootPassword()));
  CConfigurationTerminal* terminal = Terminal(item);
  Select(item);
  window_->OnCommand(kCmdLoadConfig);
  ASSERT_TRUE(WaitForEnd(terminal, "get configuration 'T1': done")) << terminal->GetErrorText();
  window_->OnTimerTick();
  ASSERT_TRUE(page_->IsEditable());
  const std::string shown = page_->m_edit->GetValue().utf8_string();
  ASSERT_EQ(shown, "from-terminal");

  window_->Tabs()->SetSelection(TabIndexOf(TabPage::Network));
  window_->OnCommand(kCmdLoadConfig);
  // Claimed, not yet begun: still ConfigLoaded, yet the page is locked.
  EXPECT_FALSE(Free(terminal));
  EXPECT_FALSE(page_->IsEditable());
  EXPECT_FALSE(page_->m_edit->IsEnabled());
  EXPECT_TRUE(page_->m_edit->GetValue().empty());
  window_->OnTimerTick();
  EXPECT_FALSE(page_->m_edit->IsEnabled());
  ASSERT_TRUE(WaitForEnd(terminal, "get configuration 'T1': done")) << terminal->GetErrorText();
  ASSERT_TRUE(terminal->HasStatusBit(STATUS_BIT_CONFIG_LOADED));
  window_->OnTimerTick();
  Pump();
  EXPECT_TRUE(page_->IsEditable());
  EXPECT_TRUE(page_->m_edit->IsEnabled());
  EXPECT_EQ(page_->m_edit->GetValue().utf8_string(), shown);
  EXPECT_TRUE(messages_.empty());
}

// A terminal whose sshd is not there: the read fails, its error stands in
// the status bar, and the window goes on with the next command at once.
TEST_F(MainWindowDispatchGui, AFailedReadShowsItsErrorAndTheWindowGoesOn) {
  Open();
  const int closed = FreeLoopbackPort();
  const wxTreeItemId good = Add(LoopbackTerminal(1, "T1", kMac1, peer_.Port(), peer_.RootPassword()));
  const wxTreeItemId gone = Add(LoopbackTerminal(2, "T2", "00:11:22:33:44:12", closed, "x"));
  Select(gone);
  // The refused connection may end that read at once or a little later:
  // either way the window goes on and reads another terminal.
  window_->OnCommand(kCmdLoadConfig);
  Select(good);
  window_->OnCommand(kCmdLoadConfig);
  ASSERT_TRUE(PumpUntil([&] { return Free(Terminal(gone)) && Free(Terminal(good)); }));
  ASSERT_TRUE(PumpUntil([&] { return Terminal(good)->HasStatusBit(STATUS_BIT_CONFIG_LOADED); }));
  EXPECT_TRUE(Terminal(gone)->HasStatusBit(STATUS_BIT_ERROR));
  EXPECT_FALSE(Terminal(gone)->HasStatusBit(STATUS_BIT_CONFIG_LOADED));
  // The notices arrive in order: the status bar tells of the failure until
  // the good read's end replaces it, and the log has it.
  EXPECT_TRUE(messages_.empty());
  Select(gone);
  window_->OnCommand(kCmdLoadConfig);
  ASSERT_TRUE(WaitForEnd(Terminal(gone), "get configuration 'T2': "));
  const std::string status = window_->GetStatusPartText(5);
  EXPECT_NE(status.find(Terminal(gone)->GetErrorText()), std::string::npos) << status;
  EXPECT_EQ(status.find("done"), std::string::npos) << status;
}

// A read that meets another machine at the address: the window is told
// (32852 from the worker), names the terminal that has the address and
// selects it.
TEST_F(MainWindowDispatchGui, AReadThatFindsAnotherMachineSelectsTheTerminalWithTheAddress) {
  Open();
  const wxTreeItemId right = Add(LoopbackTerminal(1, "T1", kMac1, peer_.Port(), peer_.RootPassword()));
  const wxTreeItemId wrong = Add(LoopbackTerminal(3, "T3", "00:11:22:33:44:13", peer_.Port(), peer_.RootPassword()));
  Select(wrong);
  window_->OnCommand(kCmdLoadConfig);
  ASSERT_TRUE(PumpUntil([&] { return !messages_.empty(); })) << Terminal(wrong)->GetErrorText();
  EXPECT_EQ(messages_[0].rfind("Information: " + Label(194), 0), 0u) << messages_[0];
  ASSERT_TRUE(PumpUntil([&] { return tree_->GetSelection() == right; }));
  // An item that is no terminal of the fleet names nothing.
  window_->OnCommand(kCmdConfigReadFailed, 12345);
  window_->OnCommand(kCmdConfigReadFailed, 0);
  EXPECT_EQ(messages_.size(), 1u);
}

// What the node's rights refuse does nothing, by the keys as by a posted
// command; what they allow goes on.
TEST_F(MainWindowDispatchGui, CommandsRefusedAtTheEntryDoNothing) {
  Open();
  const wxTreeItemId item = Add(LoopbackTerminal(1, "T1", kMac1, peer_.Port(), peer_.RootPassword()));
  ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/peer/commands.log", ""));
  const wxTreeItemId group = tree_->GetDefaultGroupItemHandle();
  // The Delete key on the default group: its removal is refused.
  if (group.IsOk()) {
    Select(group);
    answers_ = {wxYES, wxYES};
    window_->OnTreeDeleteKey();
    Pump();
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(tree_->GetSelection().IsOk());
  }
  // Without the administrator right, the factory reset and the edit of the
  // configuration do nothing: no question, nothing on the terminal.
  Select(item);
  g_bQelTermAdmin = 0;
  ASSERT_FALSE(IsCommandAllowedAtDispatch(kCmdEditConfig, window_->CurrentCommandContext()));
  for (int command : {kCmdEditConfig, kCmdApplyTemplate}) {
    window_->PostCommand(command);
    Pump();
  }
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(peer_.RecordedCommands().empty());
  EXPECT_EQ(window_->GetCommandItem(), 0u);
  // The Delete key on a busy-free terminal asks, and No keeps it.
  answers_ = {wxNO};
  window_->OnTreeDeleteKey();
  ASSERT_TRUE(PumpUntil([&] { return !messages_.empty(); }));
  EXPECT_EQ(messages_[0], Label(122) + ": " + ReplaceNamePlaceholder(Label(183), "T1"));
  EXPECT_NE(Terminal(item), nullptr);
  // A group command on a terminal does nothing.
  messages_.clear();
  window_->OnCommand(kCmdGroupRestart);
  EXPECT_TRUE(messages_.empty());
  // The permanent ping runs ping on the terminal's address, by vector.
  window_->OnCommand(kCmdPermanentPing);
  ASSERT_EQ(launched_.size(), 1u);
  const std::vector<std::string> ping = {"x-terminal-emulator", "-e", "ping", "127.0.0.1"};
  EXPECT_EQ(launched_[0], ping);
}

// The context menu of a node: what it offers, and the chosen command acts
// on that node, after the menu, whatever is selected.
TEST_F(MainWindowDispatchGui, AContextMenuCommandActsOnTheNodeUnderTheCursor) {
  Open();
  const wxTreeItemId first = Add(LoopbackTerminal(1, "T1", kMac1, peer_.Port(), peer_.RootPassword()));
  const wxTreeItemId second = Add(LoopbackTerminal(2, "T2", "00:11:22:33:44:22", peer_.Port(), peer_.RootPassword()));
  Select(first);
  // Standalone, the Home node has no menu.
  EXPECT_EQ(window_->BuildTreeContextMenu(tree_->GetHomeItem()), 0);
  EXPECT_TRUE(menus_.empty());
  // The empty space: adding a group, and the quit item.
  EXPECT_EQ(window_->BuildTreeContextMenu(wxTreeItemId()), 0);
  ASSERT_EQ(menus_.size(), 1u);
  EXPECT_TRUE(Holds(menus_[0], kCmdAddGroup));
  EXPECT_TRUE(Holds(menus_[0], kCmdQuit));
  EXPECT_FALSE(Holds(menus_[0], kCmdLoadConfig));
  // The second terminal's menu; its removal, confirmed, takes the second
  // one and leaves the selected first one.
  const size_t before = tree_->GetChildrenCount(tree_->GetHomeItem(), false);
  menuChoice_ = kCmdRemoveTerminal;
  answers_ = {wxYES};
  EXPECT_EQ(window_->BuildTreeContextMenu(second), kCmdRemoveTerminal);
  ASSERT_EQ(menus_.size(), 2u);
  EXPECT_TRUE(Holds(menus_[1], kCmdLoadConfig));
  EXPECT_TRUE(Holds(menus_[1], kCmdRemoveTerminal));
  ASSERT_TRUE(PumpUntil([&] { return !messages_.empty(); }));
  EXPECT_EQ(messages_[0], Label(122) + ": " + ReplaceNamePlaceholder(Label(183), "T2"));
  ASSERT_TRUE(PumpUntil([&] { return tree_->GetChildrenCount(tree_->GetHomeItem(), false) == before - 1; }));
  EXPECT_EQ(tree_->GetSelection(), first);
  EXPECT_EQ(Terminal(first)->GetName(), "T1");
  EXPECT_EQ(window_->GetCommandItem(), 0u);
}

// SSHINFOS of a terminal of a group: the value starts as the group's name,
// the edited value arrives on the terminal, Cancel sends nothing. The
// group's password authentication sets the flag and the password of its
// Linux terminals.
TEST_F(MainWindowDispatchGui, SshInfosAndGroupPasswordOfAGroupsTerminal) {
  Open();
  const wxTreeItemId group = tree_->InsertGroupItem(
      std::make_unique<CConfigurationGroup>(7, "Shops", "", 0, 0, "", "", 0), tree_->GetHomeItem());
  const wxTreeItemId item =
      tree_->InsertTerminalItem(LoopbackTerminal(1, "T1", kMac1, peer_.Port(), peer_.RootPassword()), group);
  std::filesystem::remove(peer_.HostPath("/config/sshinfos"));
  Select(item);
  // It needs the administrator right.
  window_->OnCommand(kCmdSetSshInfo);
  EXPECT_TRUE(textAsked_.empty());
  g_bQelTermAdmin = 1;
  // Cancel: nothing is sent.
  window_->OnCommand(kCmdSetSshInfo);
  ASSERT_EQ(textAsked_.size(), 1u);
  EXPECT_EQ(textAsked_[0], "Shops");
  Pump();
  EXPECT_TRUE(Free(Terminal(item)));
  EXPECT_FALSE(std::filesystem::exists(peer_.HostPath("/config/sshinfos")));
  textAnswer_ = "shop-42";
  window_->OnCommand(kCmdSetSshInfo);
  ASSERT_TRUE(PumpUntil([&] { return Free(Terminal(item)) && Terminal(item)->GetSSHInfos() == "shop-42"; }))
      << Terminal(item)->GetErrorText() << " " << (messages_.empty() ? "" : messages_.back());
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/sshinfos")), "shop-42\r\n");
  EXPECT_TRUE(messages_.empty());

  // The group's password: Yes, then the password.
  Select(group);
  answers_ = {wxYES};
  passwordAnswer_ = "new root secret";
  auto* linux = dynamic_cast<CConfigurationTerminalLinux*>(Terminal(item));
  linux->m_useAuthentPassword = 0;
  window_->OnCommand(kCmdGroupPasswordAuth);
  EXPECT_EQ(linux->m_useAuthentPassword, 1u);
  EXPECT_EQ(linux->m_rootPassword, "new root secret");
  // No: the flag goes, the password stays.
  answers_ = {wxNO};
  window_->OnCommand(kCmdGroupPasswordAuth);
  EXPECT_EQ(linux->m_useAuthentPassword, 0u);
  EXPECT_EQ(linux->m_rootPassword, "new root secret");
}

// A worker's question (a changed host key) is asked of the user on the GUI
// thread; the answer releases the worker. A question nobody answers closes
// its box when the worker stops waiting.
TEST_F(MainWindowDispatchGui, WorkersQuestionsAreAskedOfTheUser) {
  Open();
  answers_ = {wxYES};
  QuestionAnswer answer = QuestionAnswer::NoAnswer;
  std::thread worker([&] {
    answer = host_->Ask(window_->WindowId(), QuestionKind::ChangedHostKey, "T1", "Accept the new key?", "SHA256:old",
                        "SHA256:new");
  });
  ASSERT_TRUE(PumpUntil([&] { return answer != QuestionAnswer::NoAnswer; }));
  worker.join();
  EXPECT_EQ(answer, QuestionAnswer::Yes);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Accept the new key?"), std::string::npos);
  EXPECT_NE(messages_[0].find("SHA256:new"), std::string::npos);
}

// Every line the main window's logger writes, at every level.
class WindowLog : public CAppenderSkeleton {
 public:
  static WindowLog& Get() {
    static WindowLog* const log = [] {
      auto* recorder = new WindowLog;
      std::string error;
      recorder->Start(error);
      CLogger* logger = g_LogFactory.GetLogger("net.trevalo.Harbix.Client.MainFrame");
      logger->SetLevel(LOG_LEVEL_ALL);
      logger->AddAppender(recorder);
      return recorder;
    }();
    return *log;
  }
  const char* GetClassName() const override { return "DispatchWindowLog"; }
  void Write(const std::string& text, CLoggingEvent*) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_text += text;
  }
  // What was written since the last call.
  std::string Take() {
    std::lock_guard<std::mutex> hold(m_lock);
    return std::exchange(m_text, std::string());
  }

 private:
  WindowLog() : CAppenderSkeleton("dispatch-record", LOG_LEVEL_ALL, APPENDER_KIND_NULL) {}
  std::mutex m_lock;
  std::string m_text;
};

TEST_F(MainWindowDispatchGui, AnUnansweredQuestionClosesItsBoxAtTheDeadline) {
  questionDeadline_ = 500ms;
  recordBoxes_ = false;
  Open();
  WindowLog::Get().Take();
  std::atomic<bool> done{false};
  QuestionAnswer answer = QuestionAnswer::Yes;
  std::thread worker([&] {
    answer = host_->Ask(window_->WindowId(), QuestionKind::ChangedHostKey, "T1", "Nobody answers this");
    done = true;
  });
  // The box is shown (a modal loop of its own) and closed by the deadline.
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(answer, QuestionAnswer::NoAnswer);
  Pump();
  EXPECT_EQ(wxTopLevelWindows.GetCount(), 1u);
  // Logged as a question nobody answered, not as a late answer.
  const std::string log = WindowLog::Get().Take();
  EXPECT_NE(log.find("The question on 'T1' was not answered"), std::string::npos) << log;
  EXPECT_EQ(log.find("answered too late"), std::string::npos) << log;
}

// A box answered after the worker stopped waiting (the user's click came
// after the deadline, before the box could be closed): the answer changes
// nothing and is logged as too late.
TEST_F(MainWindowDispatchGui, AnAnswerAfterTheDeadlineIsLoggedAsTooLate) {
  questionDeadline_ = 500ms;
  std::atomic<bool> done{false};
  int shown = 0;
  boxHook_ = [&](const std::string&, const std::string&, long) {
    ++shown;
    // The user thinks until the worker has given up waiting.
    while (!done.load()) std::this_thread::sleep_for(10ms);
    return wxYES;
  };
  Open();
  WindowLog::Get().Take();
  QuestionAnswer answer = QuestionAnswer::Yes;
  std::thread worker([&] {
    answer = host_->Ask(window_->WindowId(), QuestionKind::ChangedHostKey, "T2", "Answered late");
    done = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return done.load() && shown == 1; }));
  worker.join();
  Pump();
  EXPECT_EQ(answer, QuestionAnswer::NoAnswer);
  const std::string log = WindowLog::Get().Take();
  EXPECT_NE(log.find("The question on 'T2' was answered too late"), std::string::npos) << log;
  EXPECT_EQ(log.find("was not answered"), std::string::npos) << log;
}

// The ping thread starts the read of a terminal that answers and is due for
// one, and the window hears of it.
TEST_F(MainWindowDispatchGui, ThePingThreadReadsADueTerminal) {
  {
    CRegistry key(HKEY_CURRENT_USER, kSettingsKey_Client);
    ASSERT_TRUE(key.Open(TRUE));
    ASSERT_TRUE(key.SetValue("TerminalsPing", 1));
    ASSERT_TRUE(key.SetValue("TestGetConfigEnabled", 1));
    ASSERT_TRUE(key.SetValue("TestGetConfigInterval", 0));
  }
  Open();
  const wxTreeItemId item = Add(LoopbackTerminal(1, "T1", kMac1, peer_.Port(), peer_.RootPassword()));
  window_->OnTimerTick();  // the ping list follows the tree
  ASSERT_TRUE(PumpUntil([&] { return Terminal(item)->HasStatusBit(STATUS_BIT_CONFIG_LOADED); }))
      << Terminal(item)->GetErrorText();
  ASSERT_TRUE(PumpUntil([&] { return window_->GetStatusPartText(5) == "get configuration 'T1': done"; }));
  EXPECT_TRUE(messages_.empty());
}

// The tree opens an item's menu on the button press; the toolkit's context
// menu event that follows names where the click was, even when the pointer
// went on to a sub-menu far away: one menu, then the chosen command's own
// dialog, never a second menu of the empty space.
TEST_F(MainWindowDispatchGui, OneMenuPerClickWhereverThePointerWent) {
  Open();
  const wxTreeItemId item = Add(LoopbackTerminal(1, "T1", kMac1, peer_.Port(), peer_.RootPassword()));
  auto* terminal = dynamic_cast<CConfigurationTerminalLinux*>(Terminal(item));
  terminal->m_useAuthentPassword = 0;
  Select(item);
  wxRect rect;
  ASSERT_TRUE(tree_->GetBoundingRect(item, rect, true));
  const wxPoint onItem = tree_->ClientToScreen(rect.GetPosition() + wxPoint(3, rect.height / 2));
  // The pointer is not on the item.
  ASSERT_FALSE(tree_->GetScreenRect().Contains(wxGetMousePosition()) &&
               tree_->HitTest(tree_->ScreenToClient(wxGetMousePosition())) == item);

  menuChoice_ = kCmdPasswordAuth;
  passwordAnswer_ = "pw-from-dialog";
  wxTreeEvent itemMenu(wxEVT_TREE_ITEM_MENU, tree_, item);
  tree_->GetEventHandler()->ProcessEvent(itemMenu);
  wxContextMenuEvent context(wxEVT_CONTEXT_MENU, tree_->GetId(), onItem);
  context.SetEventObject(tree_);
  tree_->GetEventHandler()->ProcessEvent(context);
  Pump();
  ASSERT_EQ(menus_.size(), 1u);
  EXPECT_TRUE(Holds(menus_[0], kCmdPasswordAuth));
  EXPECT_EQ(passwordAsked_, 1);
  EXPECT_EQ(terminal->m_useAuthentPassword, 1);

  // A click on the empty space below the items opens that space's menu.
  menuChoice_ = 0;
  const wxPoint below = tree_->ClientToScreen(wxPoint(3, tree_->GetClientSize().y - 3));
  wxContextMenuEvent empty(wxEVT_CONTEXT_MENU, tree_->GetId(), below);
  empty.SetEventObject(tree_);
  tree_->GetEventHandler()->ProcessEvent(empty);
  Pump();
  ASSERT_EQ(menus_.size(), 2u);
  EXPECT_FALSE(Holds(menus_[1], kCmdPasswordAuth));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
