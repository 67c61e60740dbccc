// Every command the main window offers reaches a handler, and the commands
// that used to be offered without one do what they say.
//
// MainWindowCommandTableGui walks the command tables: for a Linux terminal,
// a Windows terminal, a group, a template and the Home node, in standalone
// and client-server mode (logged in on the stand-in fleet server as the
// administrator), every command the tables enable is dispatched through the
// window with every question answered No or Cancel, and each one must reach
// its row of the handler table. The list of commands is the tables
// themselves, so a command added to them without a handler fails here.
//
// MainWindowCommandWiringGui drives the message, the group message, the
// signatures, the configuration edit, the new factory settings, the group's
// host names and the Ctrl redirections through the window against the
// stand-in Linux terminal, which records what it received.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "commonlib/datetimeex.h"
#include "commonlib/labeltext.h"
#include "console/app/appglobals.h"
#include "console/app/appnotices.h"
#include "console/app/commands/grouprules.h"
#include "console/app/commands/commandhandlers.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/operations/operationshost.h"
#include "console/operations/sshproxysettings.h"
#include "console/operations/termactions.h"
#include "console/settings/registrysettings.h"
#include "console/ui/choosegroupslistdlg.h"
#include "console/ui/choosenamespacesdlg.h"
#include "console/ui/choosetemplatedlg.h"
#include "console/ui/choosetermtypeosdlg.h"
#include "console/ui/filedialogs.h"
#include "console/ui/getpassworddlg.h"
#include "console/ui/gettextdlg.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/operationnoticeadapter.h"
#include "console/ui/pkguridlg.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/scanpropertiesdlg.h"
#include "console/ui/staticex.h"
#include "console/ui/treectrlgroupterm.h"
#include "console/ui/userpassworddlg.h"
#include "loopback.h"
#include "net/restsession.h"
#include "tests/console/app/window/pagesendtest.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"
#include "tests/support/fleetserversuite.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;
using gui_test::PumpUntil;
namespace fs = std::filesystem;

using label_text::Label;
using label_text::LabelWith;

bool Free(const CConfigurationTerminal* terminal) {
  return (terminal->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0;
}

// ---- every command of the tables ----

class MainWindowCommandTableGui : public MainWindowTestBase {
 protected:
  MainWindowCommandTableGui() : MainWindowTestBase("harbix-commandtable") {}
  static void SetUpTestSuite() {
    MainWindowTestBase::SetUpTestSuite();
    server_ = fleet_test::StartSuiteFleetServer("harbix-commandtable-server", serverFolder_);
  }
  static void TearDownTestSuite() { fleet_test::StopSuiteFleetServer(server_, serverFolder_); }

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    if (!server_->Started()) GTEST_SKIP() << "fleet server stand-in unavailable: " << server_->Problem();
    RegistryFolderTest::SetUp();
    ResetConsoleState();
    ResetConnections();
    // A browser that opens nothing (the statistics page).
    ASSERT_TRUE(CRegistrySettings::SetUserBrowserPath("/bin/true"));
    ASSERT_TRUE(CRegistrySettings::SetUserServerHostName(server_->Url()));
    ASSERT_TRUE(CRegistrySettings::SetUserRootCertPath(server_->CaFile()));
  }
  void TearDown() override {
    MainWindowTestBase::TearDown();
    g_bClientServerMode = 0;
    g_bQelTermAdmin = 0;
  }

  void Open(bool clientServer) {
    g_bClientServerMode = clientServer ? 1 : 0;
    host_ = std::make_unique<COperationsHost>(adapter_);
    CHarbixDlg::Options options;
    options.title = "Harbix - command table [window test]";
    options.operationsHost = host_.get();
    options.notices = &notices_;
    options.noServerSessionWork = true;
    RecordMessageBoxes(options);
    options.loginDialog = [](CUserPasswordDlg& dialog) {
      dialog.m_strUserName = "admin";
      dialog.m_strPassword = "s3cret:pw";
      return static_cast<int>(IDOK);
    };
    options.launcher = [this](const std::vector<std::string>& argv, std::string*) {
      launched_.push_back(argv);
      return true;
    };
    options.keyDown = [](int) { return false; };
    options.treeReload = [] {};
    options.scanDialog = [](CScanPropertiesDlg&) { return static_cast<int>(IDCANCEL); };
    options.dialogRequest = CancelCommandDialogs;
    options.dialog = [](CHarbixDialog&) { return static_cast<int>(IDCANCEL); };
    options.dispatched = [this](int command, bool handled) { dispatched_[command] = handled; };
    ASSERT_NO_FATAL_FAILURE(OpenWindow(std::move(options)));
    if (clientServer) {
      CRestSession& session = window_->RestSession();
      fleet_test::UseFleetServer(session, *server_);
      bool admin = false;
      std::string error;
      ASSERT_TRUE(RestLogin(session, nullptr, "admin", "s3cret:pw", admin, &error)) << error;
    }
    // The fleet: a group holding a Linux and a Windows terminal, a template.
    // The terminals' addresses answer nothing, so what a command starts on
    // them ends at once.
    const int closed = FreeLoopbackPort();
    group_ = tree_->InsertGroupItem(std::make_unique<CConfigurationGroup>(7, "Shops", "", 0, 0, "", "", 0),
                                    tree_->GetHomeItem());
    auto linux = std::make_unique<CConfigurationTerminalLinux>(11, "L1", "00:11:22:33:44:11", "", "",
                                                               inet_addr("127.0.0.1"), 0, 0, inet_addr("255.0.0.0"), 0,
                                                               0, "", static_cast<WORD>(closed), "", 0, 6, 2);
    linux->m_useAuthentPassword = 1;
    linux->m_rootPassword = "none";
    linuxItem_ = tree_->InsertTerminalItem(std::move(linux), group_);
    windowsItem_ = tree_->InsertTerminalItem(std::make_unique<CConfigurationTerminalWindows>(
                                                 12, "W1", "00:11:22:33:44:12", "", "", inet_addr("127.0.0.1"), 0, 0,
                                                 inet_addr("255.0.0.0"), 0, 0, static_cast<WORD>(closed), 0, 10, 0),
                                             group_);
    templateItem_ =
        tree_->InsertTemplateItem(std::make_unique<CConfigurationTemplate>(21, "Kiosk"), tree_->GetHomeItem());
  }

  // Puts the fleet back as each command expects it: both terminals read and
  // changed, with a host name and a template, free; the administrator on.
  void Restore() {
    ASSERT_TRUE(PumpUntil([&] { return Free(Terminal(linuxItem_)) && Free(Terminal(windowsItem_)); }));
    if (tree_->GetEditControl() != nullptr) tree_->EndEditLabel(tree_->GetFocusedItem(), true);
    for (const wxTreeItemId& item : {linuxItem_, windowsItem_}) {
      CConfigurationTerminal* terminal = Terminal(item);
      SetConfigValue(*terminal, "network", "name", terminal->GetName());
      SetTemplateName(*terminal, "Kiosk");
      terminal->SetStatusBit(STATUS_BIT_ERROR, 0);
      terminal->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
      terminal->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
    }
    g_bQelTermAdmin = 1;
  }
  CConfigurationTerminal* Terminal(const wxTreeItemId& item) const {
    return dynamic_cast<CConfigurationTerminal*>(tree_->GetItemObject(item));
  }

  // Dispatches every enabled command on every node; returns the commands
  // that reached no handler, and counts the dispatched ones.
  std::vector<std::string> DispatchEveryEnabledCommand(bool clientServer) {
    std::vector<std::string> missed;
    const std::map<std::string, wxTreeItemId> nodes = {{"Linux terminal", linuxItem_},
                                                       {"Windows terminal", windowsItem_},
                                                       {"group", group_},
                                                       {"template", templateItem_},
                                                       {"Home", tree_->GetHomeItem()}};
    // The commands that end the session or ask to end the window run last
    // on each node.
    std::vector<int> commands = OfferedCommands();
    std::stable_partition(commands.begin(), commands.end(),
                          [](int command) { return command != kCmdLogout && command != kCmdQuit; });
    for (const auto& [name, item] : nodes) {
      for (int command : commands) {
        Restore();
        if (HasFatalFailure()) return missed;
        if (tree_->GetSelection() != item) {
          tree_->SelectItem(item);
          Pump(2);
        }
        if (!GetCommandState(command, window_->CurrentCommandContext())) continue;
        dispatched_.erase(command);
        window_->OnCommand(command);
        // What the command posted runs before the next one.
        Pump(2);
        ++count_;
        enabled_.insert(command);
        auto it = dispatched_.find(command);
        if (it == dispatched_.end() || !it->second)
          missed.push_back(std::to_string(command) + " on the " + name + (clientServer ? " (client-server)" : ""));
      }
    }
    Restore();
    return missed;
  }

  static FleetServerPeer* server_;
  static std::string serverFolder_;
  CAppOperationNotices notices_;
  COperationNoticeAdapter adapter_{notices_};
  std::unique_ptr<COperationsHost> host_;
  wxTreeItemId group_, linuxItem_, windowsItem_, templateItem_;
  std::vector<std::vector<std::string>> launched_;
  std::map<int, bool> dispatched_;
  std::set<int> enabled_;
  int count_ = 0;
};

FleetServerPeer* MainWindowCommandTableGui::server_ = nullptr;
std::string MainWindowCommandTableGui::serverFolder_;

TEST_F(MainWindowCommandTableGui, EveryEnabledCommandReachesAHandlerStandalone) {
  Open(false);
  const std::vector<std::string> missed = DispatchEveryEnabledCommand(false);
  EXPECT_TRUE(missed.empty()) << ::testing::PrintToString(missed);
  // Among them the commands that once ended in "not available".
  for (int command : {kCmdSendMessage, kCmdGroupSendMessage, kCmdSignatures, kCmdEditConfig, kCmdSendFactorySettings,
                      kCmdGroupSetHostName, kCmdOpenWorkDir, kCmdDisplayConfig})
    EXPECT_TRUE(enabled_.count(command)) << command << " was never enabled";
  EXPECT_GT(count_, 80);
  EXPECT_FALSE(ended_);
}

TEST_F(MainWindowCommandTableGui, EveryEnabledCommandReachesAHandlerClientServer) {
  Open(true);
  const std::vector<std::string> missed = DispatchEveryEnabledCommand(true);
  EXPECT_TRUE(missed.empty()) << ::testing::PrintToString(missed);
  for (int command : {kCmdStatistics, kCmdReassignFromIps, kCmdLogout, kCmdGroupSendMessage, kCmdEditConfig})
    EXPECT_TRUE(enabled_.count(command)) << command << " was never enabled";
  EXPECT_GT(count_, 80);
  EXPECT_FALSE(ended_);
}

// A group, a template or the Home node selected after a terminal: the eight
// information fields are empty and the send button is off.
TEST_F(MainWindowCommandTableGui, ANodeThatIsNoTerminalClearsTheInformation) {
  Open(false);
  CConfigurationTerminal* terminal = Terminal(linuxItem_);
  terminal->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  terminal->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
  terminal->m_sshInfos = "shop-9";
  const std::vector<int> edits = {kIdMacEdit, kIdIpEdit, kIdUserNameEdit, kIdTermInfoEdit, kIdSerialEdit};
  const std::vector<int> statics = {kIdModelStatic, kIdUpTimeStatic, kIdHeartbeatStatic};
  auto texts = [&] {
    std::vector<std::string> values;
    for (int id : edits) values.push_back(dynamic_cast<CEditEx&>(*OwnControl(id)).GetValue().utf8_string());
    for (int id : statics) values.push_back(dynamic_cast<CStaticEx&>(*OwnControl(id)).GetText());
    return values;
  };
  for (const wxTreeItemId& other : {group_, templateItem_, tree_->GetHomeItem()}) {
    tree_->SelectItem(linuxItem_);
    Pump();
    window_->OnTimerTick();
    const std::vector<std::string> shown = texts();
    EXPECT_EQ(shown[0], "00:11:22:33:44:11");
    EXPECT_EQ(shown[3], "shop-9");
    EXPECT_TRUE(window_->SendButton()->IsEnabled());
    tree_->SelectItem(other);
    Pump();
    window_->OnTimerTick();
    for (const std::string& value : texts()) EXPECT_EQ(value, "") << tree_->GetItemText(other).utf8_string();
    EXPECT_FALSE(window_->SendButton()->IsEnabled()) << tree_->GetItemText(other).utf8_string();
  }
}

// A terminal with a change waiting that an operation holds (busy, or
// queued for its slot): the send button stays off whatever fills the
// information panel, a selection or an operation's notice, and whatever
// ticks follow, until the terminal is let go.
TEST_F(MainWindowCommandTableGui, TheSendButtonStaysOffWhileTheTerminalIsHeld) {
  Open(false);
  CConfigurationTerminal* terminal = Terminal(linuxItem_);
  terminal->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  terminal->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
  for (int held : {STATUS_BIT_BUSY, STATUS_BIT_QUEUED}) {
    SCOPED_TRACE(held);
    tree_->SelectItem(group_);
    Pump();
    terminal->SetStatusBit(held, 1);
    // The panel filled by the selection, then by the terminal's read notice.
    tree_->SelectItem(linuxItem_);
    Pump();
    EXPECT_FALSE(window_->SendButton()->IsEnabled());
    window_->FillTerminalInfoPanel(*terminal);
    for (int tick = 0; tick < 2; ++tick) {
      window_->OnTimerTick();
      EXPECT_FALSE(window_->SendButton()->IsEnabled());
    }
    terminal->SetStatusBit(held, 0);
    window_->OnTimerTick();
    EXPECT_TRUE(window_->SendButton()->IsEnabled());
  }
}

// The last heartbeat (the server's "yyyy/mm/dd hh:mm:ss") is shown in the
// display form of the other dates of the panel: the form of the system
// date a Windows terminal's information gives.
TEST_F(MainWindowCommandTableGui, TheHeartbeatIsShownInTheFormOfTheOtherDates) {
  Open(false);
  CConfigurationTerminal* terminal = Terminal(windowsItem_);
  terminal->m_lastHeartbeat = "2024/05/01 10:00:00";
  const std::string systemDate = CDateTimeEx(2024, 5, 1, 10, 0, 0, 0).Format(52, "+");
  terminal->m_sshInfos = "System date : " + systemDate;
  tree_->SelectItem(windowsItem_);
  Pump();
  EXPECT_EQ(dynamic_cast<CStaticEx&>(*OwnControl(kIdHeartbeatStatic)).GetText(), systemDate);
  terminal->m_lastHeartbeat.clear();
  tree_->SelectItem(linuxItem_);
  tree_->SelectItem(windowsItem_);
  Pump();
  EXPECT_EQ(dynamic_cast<CStaticEx&>(*OwnControl(kIdHeartbeatStatic)).GetText(), "");
}

// A terminal the fleet server refuses: its read (32773) and its removal
// (32772) fail with labels 125 and 126 at the error level (no new login:
// the session is there), and the tree keeps it.
TEST_F(MainWindowCommandTableGui, ServerRefusalsOfAReadAndARemoval) {
  Open(true);
  // Terminal 666 is one the stand-in server refuses.
  const wxTreeItemId item = tree_->InsertTerminalItem(
      std::make_unique<CConfigurationTerminalLinux>(666, "L666", "00:11:22:33:44:66", "", "", inet_addr("127.0.0.1"), 0,
                                                    0, inet_addr("255.0.0.0"), 0, 0, "", 9, "", 0, 6, 2),
      group_);
  auto expectBox = [&](UINT label) {
    ASSERT_EQ(messages_.size(), 1u);
    const std::string form = ServerFailureText(GetInterfaceLanguage(), label, "L666", "\x01");
    const std::string head = Label(120) + ": " + form.substr(0, form.find('\x01'));
    EXPECT_EQ(messages_[0].rfind(head, 0), 0u) << messages_[0] << " / " << head;
    EXPECT_GT(messages_[0].size(), head.size());
    messages_.clear();
  };
  tree_->SelectItem(item);
  Pump();
  window_->OnCommand(kCmdLoadConfig);
  // The server's answer comes back to the window after the command.
  ASSERT_TRUE(PumpUntil([&] { return !messages_.empty(); }));
  ASSERT_NO_FATAL_FAILURE(expectBox(125));
  EXPECT_TRUE(Free(Terminal(item)));
  EXPECT_FALSE(Terminal(item)->HasStatusBit(STATUS_BIT_ERROR));
  answers_ = {wxYES};
  window_->OnCommand(kCmdRemoveTerminal);
  // The removal's answer comes back later too.
  ASSERT_TRUE(PumpUntil([&] { return window_->GetPendingAnswers() == 0; }));
  ASSERT_EQ(messages_.size(), 2u) << ::testing::PrintToString(messages_);
  messages_.erase(messages_.begin());
  ASSERT_NO_FATAL_FAILURE(expectBox(126));
  EXPECT_NE(Terminal(item), nullptr);
  EXPECT_EQ(window_->GetLoginRequestCount(), 0);
}

// ---- the commands once offered without a handler ----

constexpr char kMac[] = "00:11:22:33:44:31";

class MainWindowCommandWiringGui : public StandInWindowTest {
 protected:
  MainWindowCommandWiringGui() : StandInWindowTest("harbix-commandwiring") {}
  static void SetUpTestSuite() {
    peers::LinuxTerminalOptions options;
    options.extraCommands = {"xmessage", "md5sum"};
    SetUpStandInSuite(std::move(options));
  }

  void SetUp() override {
    StandInWindowTest::SetUp();
    if (SetUpStopped()) return;
    std::string error;
    ASSERT_TRUE(peers::ApplyGeneration(peer_, peers::TerminalGeneration::kJson6, kMac, &error)) << error;
    ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/peer/commands.log", ""));
    for (const char* file : {"/tmp/xmessage.txt", "/mnt/config.tgz"}) fs::remove(peer_.HostPath(file));
    ResetConsoleState();
    ResetSSHTransport();
    g_bQelTermAdmin = 1;
  }
  void TearDown() override {
    if (window_ != nullptr)
      for (const wxTreeItemId& item : terminals_) PumpUntil([&] { return Free(Terminal(item)); });
    MainWindowTestBase::TearDown();
    g_bQelTermAdmin = 0;
  }

  void Open() {
    CHarbixDlg::Options options = StandInWindowOptions("Harbix - command wiring [window test]");
    options.keyDown = [this](int key) { return (key == WXK_CONTROL && control_) || (key == WXK_ALT && alt_); };
    options.launcher = [this](const std::vector<std::string>& argv, std::string*) {
      launched_.push_back(argv);
      return true;
    };
    options.dialog = [](CHarbixDialog&) { return static_cast<int>(IDCANCEL); };
    options.dialogRequest = [this](CommandDialogRequest& request) -> std::optional<bool> {
      const auto chooseFile = [this](std::string& path) {
        ++fileDialogs_;
        if (fileAnswer_.empty()) return false;
        path = fileAnswer_;
        return true;
      };
      if (auto* folder = std::get_if<CommandFolderRequest>(&request)) {
        folderAsked_.push_back(folder->title + " in " + folder->folder);
        if (folderAnswer_.empty()) return false;
        folder->folder = folderAnswer_;
        return true;
      }
      if (auto* file = std::get_if<CommandFileRequest>(&request)) return chooseFile(file->path);
      if (auto* file = std::get_if<CommandOpenFileRequest>(&request)) return chooseFile(file->path);
      if (std::holds_alternative<CommandTemplateChoice>(request)) {
        ++templateChoosers_;
        return false;
      }
      if (std::holds_alternative<CommandNamespacesRequest>(request)) {
        ++namespaceChoices_;
        return false;
      }
      if (auto* message = std::get_if<CommandMessageRequest>(&request)) {
        if (messageAnswer_.empty()) return false;
        message->text = messageAnswer_;
        return true;
      }
      if (auto* edit = std::get_if<CommandEditRequest>(&request)) {
        editedCaption_ = edit->caption;
        if (!editAnswer_) return false;
        edit->text = editAnswer_(edit->text);
        return true;
      }
      return CancelCommandDialogs(request);
    };
    ASSERT_NO_FATAL_FAILURE(OpenWindow(std::move(options)));
  }
  wxTreeItemId AddTerminal(const wxTreeItemId& parent, DWORD id = 1, const std::string& name = "T1") {
    auto terminal = std::make_unique<CConfigurationTerminalLinux>(id, name, kMac, "", "", inet_addr("127.0.0.1"), 0, 0,
                                                                  inet_addr("255.255.255.0"), 0, 0, "",
                                                                  static_cast<WORD>(peer_.Port()), "", 0, 6, 2);
    terminal->m_useAuthentPassword = 1;
    terminal->m_rootPassword = peer_.RootPassword();
    const wxTreeItemId item = tree_->InsertTerminalItem(std::move(terminal), parent);
    terminals_.push_back(item);
    return item;
  }
  wxTreeItemId AddGroup(const std::string& name) {
    return tree_->InsertGroupItem(std::make_unique<CConfigurationGroup>(7, name, "", 0, 0, "", "", 0),
                                  tree_->GetHomeItem());
  }
  CConfigurationTerminal* Terminal(const wxTreeItemId& item) const {
    return dynamic_cast<CConfigurationTerminal*>(tree_->GetItemObject(item));
  }
  void Select(const wxTreeItemId& item) {
    tree_->SelectItem(item);
    Pump();
  }
  // Reads the selected terminal through the window and waits for the end.
  void Read(const wxTreeItemId& item) {
    Select(item);
    window_->OnCommand(kCmdLoadConfig);
    ASSERT_TRUE(PumpUntil([&] {
      return Free(Terminal(item)) && Terminal(item)->HasStatusBit(STATUS_BIT_CONFIG_LOADED);
    })) << Terminal(item)->GetErrorText();
  }
  bool Recorded(const std::string& line) const {
    const std::vector<std::string> lines = peer_.RecordedCommands();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  static constexpr const char* kXmessage = "xmessage\t-center\t-buttons\tClose:0\t-file\t/tmp/xmessage.txt";

  std::vector<wxTreeItemId> terminals_;
  std::vector<std::vector<std::string>> launched_;
  bool control_ = false;
  bool alt_ = false;
  std::string messageAnswer_;
  std::function<std::string(const std::string&)> editAnswer_;
  std::string editedCaption_;
  std::vector<std::string> folderAsked_;
  std::string folderAnswer_;
  std::string fileAnswer_;
  int fileDialogs_ = 0;
  int templateChoosers_ = 0;
  int namespaceChoices_ = 0;
};

TEST_F(MainWindowCommandWiringGui, AMessageToATerminalAndToAGroup) {
  Open();
  const wxTreeItemId group = AddGroup("Shops");
  const wxTreeItemId item = AddTerminal(group);
  Select(item);
  // Cancel sends nothing.
  window_->OnCommand(kCmdSendMessage);
  Pump();
  EXPECT_TRUE(Free(Terminal(item)));
  EXPECT_FALSE(fs::exists(peer_.HostPath("/tmp/xmessage.txt")));
  messageAnswer_ = "Back in 5 minutes";
  window_->OnCommand(kCmdSendMessage);
  ASSERT_TRUE(PumpUntil([&] { return Free(Terminal(item)) && Recorded(kXmessage); }))
      << ::testing::PrintToString(peer_.RecordedCommands()) << Terminal(item)->GetErrorText();
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/tmp/xmessage.txt")), "Back in 5 minutes");
  EXPECT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
  // The group's message reaches its Linux terminal.
  ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/peer/commands.log", ""));
  Select(group);
  messageAnswer_ = "Closing at six";
  window_->OnCommand(kCmdGroupSendMessage);
  ASSERT_TRUE(PumpUntil([&] {
    return Free(Terminal(item)) && Recorded(kXmessage) &&
           peers::ReadWholeFile(peer_.HostPath("/tmp/xmessage.txt")) == "Closing at six";
  })) << ::testing::PrintToString(peer_.RecordedCommands());
  EXPECT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
  EXPECT_EQ(window_->GetCommandItem(), 0u);
}

TEST_F(MainWindowCommandWiringGui, SignaturesOfTheKernelAndInitrd) {
  peer_.SetReply("md5sum", "00112233445566778899aabbccddeeff  /mnt/boot/file\n");
  Open();
  const wxTreeItemId item = AddTerminal(tree_->GetHomeItem());
  Select(item);
  const std::string folder = At("signatures");
  fs::create_directories(folder);
  folderAnswer_ = folder;
  window_->OnCommand(kCmdSignatures);
  ASSERT_EQ(folderAsked_.size(), 1u);
  EXPECT_EQ(folderAsked_[0], Label(160) + " in " + Terminal(item)->GetTerminalDir());
  ASSERT_TRUE(PumpUntil([&] { return Free(Terminal(item)) && fs::exists(folder + "/kernel.sum"); }))
      << Terminal(item)->GetErrorText();
  EXPECT_TRUE(fs::exists(folder + "/initrd.sum"));
  EXPECT_NE(peers::ReadWholeFile(folder + "/initrd.sum").find("00112233445566778899aabbccddeeff"), std::string::npos);
  EXPECT_TRUE(Recorded("md5sum\t/mnt/boot/rootfs.cpio.gz")) << ::testing::PrintToString(peer_.RecordedCommands());
}

// The configuration edited as text is what the next send puts on the
// terminal; a text that does not read resets the terminal.
TEST_F(MainWindowCommandWiringGui, TheEditedConfigurationIsSent) {
  Open();
  const wxTreeItemId item = AddTerminal(tree_->GetHomeItem());
  ASSERT_NO_FATAL_FAILURE(Read(item));
  editAnswer_ = [](const std::string& text) {
    std::string edited = text;
    const size_t brace = edited.find('{');
    edited.insert(brace + 1, "\"edited\": { \"by\": \"hand\" },");
    return edited;
  };
  window_->OnCommand(kCmdEditConfig);
  EXPECT_EQ(editedCaption_, Label(174));
  ASSERT_TRUE(Terminal(item)->HasStatusBit(STATUS_BIT_CONFIG_CHANGED)) << ::testing::PrintToString(messages_);
  EXPECT_EQ(GetConfigValue(*Terminal(item), "edited", "by", 1), "hand");
  ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/peer/commands.log", ""));
  answers_ = {wxYES};
  window_->OnCommand(kCmdSendConfig);
  ASSERT_TRUE(PumpUntil([&] { return Free(Terminal(item)) && Recorded("config\tlock"); }))
      << Terminal(item)->GetErrorText();
  const std::string sent = peers::ReadWholeFile(peer_.HostPath("/config/configuration"));
  EXPECT_NE(sent.find("\"hand\""), std::string::npos) << sent;
  // Garbage: the parser's error, the terminal reset.
  messages_.clear();
  editAnswer_ = [](const std::string&) { return std::string("{ \"network\" : "); };
  ASSERT_NO_FATAL_FAILURE(Read(item));
  window_->OnCommand(kCmdEditConfig);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind(Label(120) + ": unable to parse configuration (", 0), 0u) << messages_[0];
  EXPECT_FALSE(Terminal(item)->HasStatusBit(STATUS_BIT_CONFIG_LOADED));
  EXPECT_FALSE(Terminal(item)->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
}

TEST_F(MainWindowCommandWiringGui, NewFactorySettingsReachTheTerminal) {
  Open();
  const wxTreeItemId item = AddTerminal(tree_->GetHomeItem());
  Select(item);
  const std::string archive = At("config-new.tgz");
  ASSERT_TRUE(peers::WriteWholeFile(archive, "archive bytes"));
  fileAnswer_ = archive;
  // No: nothing goes.
  answers_ = {wxNO};
  window_->OnCommand(kCmdSendFactorySettings);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], Label(122) + ": " + LabelWith(186, "T1"));
  Pump();
  EXPECT_FALSE(fs::exists(peer_.HostPath("/mnt/config.tgz")));
  answers_ = {wxYES};
  window_->OnCommand(kCmdSendFactorySettings);
  ASSERT_TRUE(PumpUntil([&] { return Free(Terminal(item)) && fs::exists(peer_.HostPath("/mnt/config.tgz")); }))
      << Terminal(item)->GetErrorText();
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/mnt/config.tgz")), "archive bytes");
  EXPECT_EQ(fileDialogs_, 2);
  EXPECT_EQ(messages_.size(), 2u);
}

// The group's terminals named after the host name they were read with.
TEST_F(MainWindowCommandWiringGui, GroupTerminalsTakeTheirHostNames) {
  Open();
  const wxTreeItemId group = AddGroup("Shops");
  const wxTreeItemId item = AddTerminal(group);
  ASSERT_NO_FATAL_FAILURE(Read(item));
  const std::string host = GetConfigValue(*Terminal(item), "network", "name", 1);
  ASSERT_FALSE(host.empty());
  ASSERT_NE(host, "T1");
  Select(group);
  answers_ = {wxYES};
  window_->OnCommand(kCmdGroupSetHostName);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], Label(122) + ": " + Label(232));
  EXPECT_EQ(styles_[0] & wxNO_DEFAULT, wxNO_DEFAULT);
  EXPECT_EQ(Terminal(item)->GetName(), host);
  EXPECT_EQ(Terminal(item)->m_modified, 1);
  EXPECT_NE(tree_->GetItemText(item).utf8_string().find(host), std::string::npos);
}

// With Ctrl held: signatures and edit apply a template (its chooser opens),
// display makes one (its namespace choice opens), and the working folder of
// a virtual terminal opens that terminal's own folder.
TEST_F(MainWindowCommandWiringGui, CtrlRedirections) {
  Open();
  const wxTreeItemId item = AddTerminal(tree_->GetHomeItem());
  ASSERT_NO_FATAL_FAILURE(Read(item));
  control_ = true;
  window_->OnCommand(kCmdSignatures);
  window_->OnCommand(kCmdEditConfig);
  EXPECT_EQ(templateChoosers_, 2);
  EXPECT_TRUE(folderAsked_.empty());
  EXPECT_TRUE(editedCaption_.empty());
  window_->OnCommand(kCmdDisplayConfig);
  EXPECT_EQ(namespaceChoices_, 1);
  Terminal(item)->m_virtualFolder = At("virtual");
  window_->OnCommand(kCmdOpenWorkDir);
  ASSERT_EQ(launched_.size(), 1u);
  EXPECT_EQ(launched_[0], (std::vector<std::string>{"xdg-open", At("virtual") + "/config"}));
  control_ = false;
  window_->OnCommand(kCmdOpenWorkDir);
  ASSERT_EQ(launched_.size(), 2u);
  EXPECT_EQ(launched_[1], (std::vector<std::string>{"xdg-open", Terminal(item)->GetTerminalDir() + "/config"}));
  EXPECT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
}

// Alt held when a read starts makes it tolerant of the optional side files
// it cannot get; a read without Alt is strict again.
TEST_F(MainWindowCommandWiringGui, AltHeldAtAReadMakesItTolerant) {
  Open();
  const wxTreeItemId group = AddGroup("Shops");
  const wxTreeItemId item = AddTerminal(group);
  alt_ = true;
  ASSERT_NO_FATAL_FAILURE(Read(item));
  EXPECT_EQ(Terminal(item)->m_tolerantRead, 1);
  alt_ = false;
  ASSERT_NO_FATAL_FAILURE(Read(item));
  EXPECT_EQ(Terminal(item)->m_tolerantRead, 0);
  // The group's read: its terminals as well.
  Terminal(item)->ResetStatus();
  alt_ = true;
  Select(group);
  window_->OnCommand(kCmdGroupLoadConfig);
  ASSERT_TRUE(PumpUntil([&] { return Free(Terminal(item)) && Terminal(item)->HasStatusBit(STATUS_BIT_CONFIG_LOADED); }))
      << Terminal(item)->GetErrorText();
  EXPECT_EQ(Terminal(item)->m_tolerantRead, 1);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
