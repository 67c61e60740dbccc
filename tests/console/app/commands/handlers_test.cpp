// The command handlers of the terminal, group and template families without
// a display: a recording window gives them their node and answers their
// dialogs, and the stand-in terminal records what reached it (the message
// and its file, the factory-settings archive, the signature command). The
// window's Ctrl redirections are recorded as the commands they send on.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commonlib/base/paths.h"
#include "commonlib/labeltext.h"
#include "console/app/commands/commandhandlers.h"
#include "console/app/commands/configurationcommands.h"
#include "console/app/commands/groupcommands.h"
#include "console/app/commands/templatecommands.h"
#include "console/app/commands/terminalcommands.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/configtree.h"
#include "console/model/configvalues.h"
#include "console/operations/configformat.h"
#include "console/settings/registrysettings.h"
#include "console/ui/labels/labeltable.h"
#include "recordingcommandwindow.h"
#include "tests/console/operations/terminal_peer_util.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"

namespace HARBIX_TEST_FILE {

namespace {

using commands_test::CRecordingCommandWindow;
namespace fs = std::filesystem;

using label_text::Label;
using label_text::LabelWith;

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

class CommandHandlersPeer : public termcmds_test::PeerTerminalFixture {
 protected:
  static void SetUpTestSuite() {
    InstallLabelTable();
    peers::LinuxTerminalOptions options;
    options.extraCommands = {"xmessage", "md5sum", "date", "hwclock"};
    peers::SharedLinuxTerminal::Open(options);
  }
  void SetUp() override {
    SetInterfaceLanguage(kLanguageEnglish);
    PeerTerminalFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/peer/commands.log", ""));
    for (const char* file : {"/tmp/xmessage.txt", "/mnt/config.tgz"}) fs::remove(peer_.HostPath(file));
  }
  bool Free(const CConfigurationTerminal& terminal) const {
    return (terminal.GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0;
  }
  // The stand-in's terminal as a node of the window (a fresh object each).
  CommandNode AddPeerTerminal(CommandNode parent = 0, int index = 1) {
    return window_.Add(CommandNodeKind::TerminalLinux, termcmds_test::MakePeerTerminal(peer_, index), parent);
  }
  CommandNode AddGroup(const std::string& name, CommandNode parent = 0) {
    return window_.Add(CommandNodeKind::Group, std::make_unique<CConfigurationGroup>(7, name, "", 0, 0, "", "", 0),
                       parent);
  }

  CRecordingCommandWindow window_;
};

TEST_F(CommandHandlersPeer, AMessageReachesTheTerminalsScreen) {
  const CommandNode node = AddPeerTerminal();
  auto* terminal = window_.Object<CConfigurationTerminalLinux>(node);
  // Cancel sends nothing.
  EXPECT_TRUE(RunSendMessage(window_, kCmdSendMessage, node));
  EXPECT_EQ(window_.calls, std::vector<std::string>{"message dialog"});
  window_.messageAnswers = {{true, "Lunch at noon, it's \"free\""}};
  EXPECT_TRUE(RunSendMessage(window_, kCmdSendMessage, node));
  ASSERT_TRUE(termcmds_test::WaitUntil([&] { return Free(*terminal) && !peer_.RecordedCommands().empty(); }));
  ASSERT_TRUE(termcmds_test::WaitUntil([&] {
    return Has(peer_.RecordedCommands(), "xmessage\t-center\t-buttons\tClose:0\t-file\t/tmp/xmessage.txt");
  })) << ::testing::PrintToString(peer_.RecordedCommands());
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/tmp/xmessage.txt")), "Lunch at noon, it's \"free\"");
  EXPECT_FALSE(terminal->HasStatusBit(STATUS_BIT_ERROR)) << terminal->GetErrorText();
  // No box: the message went.
  for (const std::string& call : window_.calls) EXPECT_NE(call.rfind("box ", 0), 0u) << call;
}

TEST_F(CommandHandlersPeer, AGroupMessageGoesToItsLinuxTerminalsOnly) {
  const CommandNode group = AddGroup("Shops");
  const CommandNode linux = AddPeerTerminal(group);
  const CommandNode windows = window_.Add(
      CommandNodeKind::TerminalWindows,
      std::make_unique<CConfigurationTerminalWindows>(9, "W1", "00:11:22:33:44:99", "", "", inet_addr("127.0.0.1"), 0,
                                                      0, inet_addr("255.0.0.0"), 0, 0, 9, 0, 10, 0),
      group);
  // On a terminal node the group command does nothing.
  EXPECT_TRUE(RunGroupSendMessage(window_, kCmdGroupSendMessage, linux));
  EXPECT_TRUE(window_.calls.empty());
  window_.messageAnswers = {{true, "closing soon"}};
  EXPECT_TRUE(RunGroupSendMessage(window_, kCmdGroupSendMessage, group));
  auto* terminal = window_.Object<CConfigurationTerminal>(linux);
  ASSERT_TRUE(termcmds_test::WaitUntil([&] {
    return Free(*terminal) &&
           Has(peer_.RecordedCommands(), "xmessage\t-center\t-buttons\tClose:0\t-file\t/tmp/xmessage.txt");
  })) << ::testing::PrintToString(peer_.RecordedCommands());
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/tmp/xmessage.txt")), "closing soon");
  EXPECT_TRUE(window_.Failures().empty());
  // The Windows terminal was never reached.
  EXPECT_EQ(window_.Object<CConfigurationTerminal>(windows)->GetOperationWorkers(), nullptr);
}

TEST_F(CommandHandlersPeer, NewFactorySettingsArriveAsTheArchive) {
  const CommandNode node = AddPeerTerminal();
  auto* terminal = window_.Object<CConfigurationTerminalLinux>(node);
  const std::string archive = env_.Folder() + "/config-shop.tgz";
  ASSERT_TRUE(peers::WriteWholeFile(archive, std::string("\x1f\x8b archive bytes\n", 17)));
  // The question names the terminal; No sends nothing.
  window_.fileAnswers = {{true, archive}};
  window_.confirmAnswers = {false};
  EXPECT_TRUE(RunSendFactorySettings(window_, kCmdSendFactorySettings, node));
  ASSERT_EQ(window_.calls.size(), 2u);
  EXPECT_EQ(window_.calls[0], "file dialog " + ConfigArchiveFilter());
  EXPECT_EQ(ConfigArchiveFilter(), "QelTerm configuration file (config*.tgz)|config*.tgz|All files|*.*||");
  EXPECT_EQ(window_.calls[1], "confirm " + Label(122) + ": " + LabelWith(186, "T1"));
  EXPECT_TRUE(Free(*terminal));
  // Yes: the archive becomes /mnt/config.tgz.
  window_.fileAnswers = {{true, archive}};
  window_.confirmAnswers = {true};
  EXPECT_TRUE(RunSendFactorySettings(window_, kCmdSendFactorySettings, node));
  ASSERT_TRUE(termcmds_test::WaitUntil([&] {
    return Free(*terminal) && fs::exists(peer_.HostPath("/mnt/config.tgz"));
  })) << terminal->GetErrorText();
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/mnt/config.tgz")), peers::ReadWholeFile(archive));
  EXPECT_FALSE(terminal->HasStatusBit(STATUS_BIT_ERROR)) << terminal->GetErrorText();
}

TEST_F(CommandHandlersPeer, SignaturesAreWrittenIntoTheChosenFolder) {
  peer_.SetReply("md5sum", "0123456789abcdef0123456789abcdef  /mnt/boot/file\n");
  const CommandNode node = AddPeerTerminal();
  auto* terminal = window_.Object<CConfigurationTerminalLinux>(node);
  const std::string folder = env_.Folder() + "/signatures";
  fs::create_directories(folder);
  // The dialog starts in the terminal's folder; Cancel fetches nothing.
  EXPECT_TRUE(RunModulesSignatures(window_, kCmdSignatures, node));
  ASSERT_EQ(window_.calls.size(), 1u);
  EXPECT_EQ(window_.calls[0], "folder dialog " + Label(160) + " in " + terminal->GetTerminalDir());
  window_.folderAnswers = {{true, folder}};
  EXPECT_TRUE(RunModulesSignatures(window_, kCmdSignatures, node));
  ASSERT_TRUE(termcmds_test::WaitUntil([&] {
    return Free(*terminal) && fs::exists(folder + "/initrd.sum") && fs::exists(folder + "/kernel.sum");
  })) << terminal->GetErrorText();
  EXPECT_NE(peers::ReadWholeFile(folder + "/kernel.sum").find("0123456789abcdef0123456789abcdef"), std::string::npos);
  EXPECT_TRUE(Has(peer_.RecordedCommands(), "md5sum\t/mnt/boot/bzImage"))
      << ::testing::PrintToString(peer_.RecordedCommands());
}

// The configuration as text: the edit is read back (ConfigChanged), a text
// that does not read shows the parser's error and resets the terminal (its
// configuration is to be read again).
TEST_F(CommandHandlersPeer, TheConfigurationEditedAsText) {
  const CommandNode node = AddPeerTerminal();
  auto* terminal = window_.Object<CConfigurationTerminalLinux>(node);
  SetConfigFormatFromOSVersion(*terminal);
  SetConfigValue(*terminal, "network", "name", "shop-1");
  terminal->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  std::string original;
  GetConfigurationText(*terminal, original);

  // Cancel: the pages are stored and shown again, nothing changes.
  EXPECT_TRUE(RunEditConfiguration(window_, kCmdEditConfig, node));
  ASSERT_EQ(window_.edited.size(), 1u);
  EXPECT_EQ(window_.edited[0], original);
  EXPECT_TRUE(Has(window_.calls, "save tabs T1"));
  EXPECT_TRUE(Has(window_.calls, "reload tabs T1"));
  EXPECT_TRUE(Has(window_.calls, "edit dialog " + Label(174)));
  EXPECT_FALSE(terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));

  // An edit that reads.
  std::string edited = original;
  const size_t at = edited.find("shop-1");
  ASSERT_NE(at, std::string::npos) << edited;
  edited.replace(at, 6, "shop-2");
  window_.editAnswers = {{true, edited}};
  EXPECT_TRUE(RunEditConfiguration(window_, kCmdEditConfig, node));
  EXPECT_EQ(GetConfigValue(*terminal, "network", "name", 1), "shop-2");
  EXPECT_TRUE(terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));

  // One that does not: the error, then the reset.
  window_.calls.clear();
  window_.editAnswers = {{true, "{ \"network\" : "}};
  EXPECT_TRUE(RunEditConfiguration(window_, kCmdEditConfig, node));
  ASSERT_GE(window_.calls.size(), 3u);
  EXPECT_EQ(window_.calls[2].rfind("box " + Label(120) + ": unable to parse configuration (", 0), 0u)
      << window_.calls[2];
  EXPECT_FALSE(terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
  EXPECT_FALSE(terminal->HasStatusBit(STATUS_BIT_CONFIG_LOADED));
  EXPECT_EQ(GetConfigValue(*terminal, "network", "name", 1), "");
  EXPECT_EQ(window_.calls.back(), "reload tabs T1");
}

// With Ctrl held, signatures and edit apply a template, display makes one,
// and the working folder of a virtual terminal opens its own configuration.
TEST_F(CommandHandlersPeer, CtrlSendsTheOtherCommand) {
  const CommandNode node = AddPeerTerminal();
  auto* terminal = window_.Object<CConfigurationTerminalLinux>(node);
  window_.control = true;
  EXPECT_TRUE(RunModulesSignatures(window_, kCmdSignatures, node));
  EXPECT_TRUE(RunEditConfiguration(window_, kCmdEditConfig, node));
  EXPECT_TRUE(RunDisplayConfiguration(window_, kCmdDisplayConfig, node));
  const std::vector<std::string> sent = {"command 32842 on T1", "command 32842 on T1", "command 32831 on T1"};
  EXPECT_EQ(window_.calls, sent);
  // A terminal of the fleet: its working folder all the same.
  window_.calls.clear();
  EXPECT_TRUE(RunOpenWorkingFolder(window_, kCmdOpenWorkDir, node));
  EXPECT_EQ(window_.calls, std::vector<std::string>{"open " + terminal->GetTerminalDir() + "/config"});
  terminal->m_virtualFolder = env_.Folder() + "/virtual";
  window_.calls.clear();
  EXPECT_TRUE(RunOpenWorkingFolder(window_, kCmdOpenWorkDir, node));
  EXPECT_EQ(window_.calls, std::vector<std::string>{"command 32821 on T1"});
  // Without Ctrl: the dialogs of the commands themselves.
  window_.control = false;
  window_.calls.clear();
  EXPECT_TRUE(RunOpenWorkingFolder(window_, kCmdOpenWorkDir, node));
  EXPECT_EQ(window_.calls, std::vector<std::string>{"open " + terminal->GetTerminalDir() + "/config"});
  EXPECT_TRUE(peer_.RecordedCommands().empty());
}

// Host names of a group and its sub-groups: confirmed, each terminal whose
// configured name is set and differs takes it, marked modified in
// standalone mode only.
TEST_F(CommandHandlersPeer, TerminalsTakeTheirHostNames) {
  for (const bool clientServer : {false, true}) {
    CRecordingCommandWindow window;
    window.clientServer = clientServer;
    const CommandNode group =
        window.Add(CommandNodeKind::Group, std::make_unique<CConfigurationGroup>(7, "G", "", 0, 0, "", "", 0));
    const CommandNode sub =
        window.Add(CommandNodeKind::Group, std::make_unique<CConfigurationGroup>(8, "S", "", 0, 0, "", "", 0), group);
    auto add = [&](int index, const std::string& host, CommandNode parent) {
      const CommandNode node =
          window.Add(CommandNodeKind::TerminalLinux, termcmds_test::MakePeerTerminal(peer_, index), parent);
      if (!host.empty()) SetConfigValue(*window.ObjectOf(node), "network", "name", host);
      return node;
    };
    const CommandNode renamed = add(1, "host-a", group);
    const CommandNode same = add(2, "T2", group);
    const CommandNode unnamed = add(3, "", group);
    const CommandNode below = add(4, "host-d", sub);
    // The sub-group, added first, is walked first.
    // No (the default) changes nothing.
    EXPECT_TRUE(RunGroupHostNames(window, kCmdGroupSetHostName, group));
    ASSERT_EQ(window.calls.size(), 1u);
    EXPECT_EQ(window.calls[0], "confirm " + Label(122) + ": " + Label(232) + " [No]");
    EXPECT_EQ(window.ObjectOf(renamed)->GetName(), "T1");
    window.confirmAnswers = {true};
    EXPECT_TRUE(RunGroupHostNames(window, kCmdGroupSetHostName, group));
    const std::vector<std::string> expected = {"confirm " + Label(122) + ": " + Label(232) + " [No]",
                                               "confirm " + Label(122) + ": " + Label(232) + " [No]",
                                               "rename T4 -> host-d", "rename T1 -> host-a"};
    EXPECT_EQ(window.calls, expected);
    EXPECT_EQ(window.ObjectOf(below)->GetName(), "host-d");
    EXPECT_EQ(window.ObjectOf(same)->GetName(), "T2");
    EXPECT_EQ(window.ObjectOf(unnamed)->GetName(), "T3");
    EXPECT_EQ(window.ObjectOf(renamed)->m_modified, clientServer ? 0 : 1) << clientServer;
    EXPECT_EQ(window.ObjectOf(same)->m_modified, 0);
  }
  EXPECT_TRUE(peer_.RecordedCommands().empty());
}

// A terminal that another operation holds (a read empties its
// configuration and fills it again) is not read for its host name: the
// group leaves it as it is, and the terminal's own command says it is busy.
TEST_F(CommandHandlersPeer, ABusyTerminalIsNotReadForItsHostName) {
  const CommandNode group =
      window_.Add(CommandNodeKind::Group, std::make_unique<CConfigurationGroup>(7, "G", "", 0, 0, "", "", 0));
  auto add = [&](int index, const std::string& host) {
    const CommandNode node =
        window_.Add(CommandNodeKind::TerminalLinux, termcmds_test::MakePeerTerminal(peer_, index), group);
    SetConfigValue(*window_.ObjectOf(node), "network", "name", host);
    return node;
  };
  const CommandNode busy = add(1, "host-a");
  const CommandNode free = add(2, "host-b");
  auto* held = window_.Object<CConfigurationTerminalLinux>(busy);
  held->SetStatusBit(STATUS_BIT_BUSY, 1);
  window_.confirmAnswers = {true};
  EXPECT_TRUE(RunGroupHostNames(window_, kCmdGroupSetHostName, group));
  const std::vector<std::string> expected = {"confirm " + Label(122) + ": " + Label(232) + " [No]",
                                             "rename T2 -> host-b"};
  EXPECT_EQ(window_.calls, expected);
  EXPECT_EQ(held->GetName(), "T1");
  EXPECT_EQ(window_.ObjectOf(free)->GetName(), "host-b");

  window_.calls.clear();
  EXPECT_TRUE(RunSetHostName(window_, kCmdSetHostName, busy));
  EXPECT_EQ(window_.calls,
            std::vector<std::string>{"box " + Label(121) + ": Operations are running on terminal 'T1'."});
  // The other operation's hold is left as it was.
  EXPECT_NE(held->GetStatus() & STATUS_BUSY, 0u);
  held->SetStatusBit(STATUS_BIT_BUSY, 0);
  window_.calls.clear();
  EXPECT_TRUE(RunSetHostName(window_, kCmdSetHostName, busy));
  EXPECT_EQ(window_.calls, std::vector<std::string>{"rename node T1 -> host-a"});
  EXPECT_EQ(held->GetStatus() & (STATUS_BUSY | STATUS_QUEUED), 0u);
  EXPECT_TRUE(peer_.RecordedCommands().empty());
}

// The template node's own commands; on another node they do nothing.
TEST_F(CommandHandlersPeer, TemplateNodeCommands) {
  auto templ = std::make_unique<CConfigurationTemplate>(12, "Kiosk");
  templ->GetConfigTree().SetVariable("network", "name", "kiosk");
  const CommandNode node = window_.Add(CommandNodeKind::Template, std::move(templ));
  const CommandNode terminal = AddPeerTerminal();
  for (auto run : {RunDisplayTemplate, RunOpenTemplateFolder, RunRenameTemplate})
    EXPECT_TRUE(run(window_, 0, terminal));
  EXPECT_TRUE(window_.calls.empty());
  EXPECT_TRUE(RunDisplayTemplate(window_, kCmdDisplayTemplate, node));
  EXPECT_TRUE(RunOpenTemplateFolder(window_, kCmdOpenTemplateDir, node));
  EXPECT_TRUE(RunRenameTemplate(window_, kCmdRenameTemplate, node));
  const std::vector<std::string> expected = {"text dialog " + Label(175) + " / " + Label(176),
                                             "open " + window_.Object<CConfigurationTemplate>(node)->GetTemplateDir(),
                                             "edit caption Kiosk"};
  EXPECT_EQ(window_.calls, expected);
  ASSERT_EQ(window_.shownTexts.size(), 1u);
  EXPECT_NE(window_.shownTexts[0].find("kiosk"), std::string::npos) << window_.shownTexts[0];
}

// A terminal's configuration and a template's are shown in one form: the
// namespace lines, then each variable in brackets after its namespace.
TEST_F(CommandHandlersPeer, TerminalAndTemplateConfigurationsShowInOneForm) {
  auto templ = std::make_unique<CConfigurationTemplate>(12, "Kiosk");
  templ->GetConfigTree().SetVariable("network", "name", "kiosk");
  const CommandNode templateNode = window_.Add(CommandNodeKind::Template, std::move(templ));
  const CommandNode terminalNode = AddPeerTerminal();
  auto* terminal = window_.Object<CConfigurationTerminalLinux>(terminalNode);
  terminal->GetConfigTree() = CConfigTreeItem();
  terminal->GetConfigTree().SetVariable("network", "name", "kiosk");
  EXPECT_TRUE(RunDisplayTemplate(window_, kCmdDisplayTemplate, templateNode));
  EXPECT_TRUE(RunDisplayConfiguration(window_, kCmdDisplayConfig, terminalNode));
  const std::vector<std::string> expected = {"network\r\nnetwork [name:kiosk]\r\n",
                                             "network\r\nnetwork [name:kiosk]\r\n"};
  EXPECT_EQ(window_.shownTexts, expected);
}

// Factory settings and the clock: each confirmed first (No does nothing),
// then the terminal runs the command.
TEST_F(CommandHandlersPeer, FactorySettingsAndClockReachTheTerminal) {
  const CommandNode node = AddPeerTerminal();
  auto* terminal = window_.Object<CConfigurationTerminalLinux>(node);
  auto startsWith = [&](const std::string& head) {
    for (const std::string& line : peer_.RecordedCommands())
      if (line.rfind(head, 0) == 0) return true;
    return false;
  };
  const struct {
    CommandHandler run;
    int command;
    std::string question;
    std::string recorded;
  } cases[] = {
      {RunFactoryReset, kCmdFactoryReset, LabelWith(184, "T1"), "config\t"},
      {RunSetFactorySettings, kCmdSetFactorySettings, LabelWith(185, "T1"), "config\tsetdefaults"},
      {RunSetDateTime, kCmdSetDateTime, Label(92), "date\t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/peer/commands.log", ""));
    window_.calls.clear();
    EXPECT_TRUE(c.run(window_, c.command, node));
    EXPECT_EQ(window_.calls, std::vector<std::string>{"confirm " + Label(122) + ": " + c.question});
    ASSERT_TRUE(termcmds_test::WaitUntil([&] { return Free(*terminal); }));
    EXPECT_TRUE(peer_.RecordedCommands().empty());
    window_.confirmAnswers = {true};
    EXPECT_TRUE(c.run(window_, c.command, node));
    ASSERT_TRUE(termcmds_test::WaitUntil([&] { return Free(*terminal) && startsWith(c.recorded); }))
        << ::testing::PrintToString(peer_.RecordedCommands()) << terminal->GetErrorText();
    EXPECT_EQ(window_.calls.size(), 2u) << ::testing::PrintToString(window_.calls);
  }
}

// A terminal that an operation took while the dialog was open is left to
// it: neither the message nor the edited text is applied.
TEST_F(CommandHandlersPeer, ATerminalTakenWhileTheDialogWasOpenIsLeftAlone) {
  const CommandNode node = AddPeerTerminal();
  auto* terminal = window_.Object<CConfigurationTerminalLinux>(node);
  SetConfigFormatFromOSVersion(*terminal);
  SetConfigValue(*terminal, "network", "name", "shop-1");
  window_.whileDialogOpen = [&] { terminal->SetStatusBit(STATUS_BIT_BUSY, 1); };
  const std::string busy = "box " + Label(121) + ": Operations are running on terminal 'T1'.";
  window_.messageAnswers = {{true, "hello"}};
  EXPECT_TRUE(RunSendMessage(window_, kCmdSendMessage, node));
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"message dialog", busy}));
  terminal->SetStatusBit(STATUS_BIT_BUSY, 0);
  window_.calls.clear();
  window_.editAnswers = {{true, "{ \"network\" : { \"name\" : \"other\" } }"}};
  EXPECT_TRUE(RunEditConfiguration(window_, kCmdEditConfig, node));
  EXPECT_TRUE(Has(window_.calls, busy)) << ::testing::PrintToString(window_.calls);
  EXPECT_EQ(GetConfigValue(*terminal, "network", "name", 1), "shop-1");
  EXPECT_FALSE(terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
  terminal->SetStatusBit(STATUS_BIT_BUSY, 0);
  EXPECT_TRUE(peer_.RecordedCommands().empty());
  EXPECT_FALSE(fs::exists(peer_.HostPath("/tmp/xmessage.txt")));
}

// The group actions: the action's question (No does nothing), then the
// terminals of the group; the SSHINFOS value proposes the group's name and
// reaches the terminal's file.
TEST_F(CommandHandlersPeer, GroupActionsReachTheGroupsTerminals) {
  const CommandNode group = AddGroup("Shops");
  const CommandNode node = AddPeerTerminal(group);
  auto* terminal = window_.Object<CConfigurationTerminalLinux>(node);
  auto recorded = [&](const std::string& head) {
    for (const std::string& line : peer_.RecordedCommands())
      if (line.rfind(head, 0) == 0) return true;
    return false;
  };
  // A node that is no group does nothing.
  EXPECT_TRUE(RunGroupAction(window_, kCmdGroupSetDateTime, node));
  EXPECT_TRUE(window_.calls.empty());
  EXPECT_FALSE(RunGroupAction(window_, kCmdSendMessage, group));

  EXPECT_TRUE(RunGroupAction(window_, kCmdGroupSetDateTime, group));
  EXPECT_EQ(window_.calls, std::vector<std::string>{"confirm " + Label(122) + ": " + Label(92)});
  ASSERT_TRUE(termcmds_test::WaitUntil([&] { return Free(*terminal); }));
  EXPECT_TRUE(peer_.RecordedCommands().empty());
  window_.confirmAnswers = {true};
  EXPECT_TRUE(RunGroupAction(window_, kCmdGroupSetDateTime, group));
  ASSERT_TRUE(termcmds_test::WaitUntil([&] { return Free(*terminal) && recorded("date\t"); }))
      << ::testing::PrintToString(peer_.RecordedCommands()) << terminal->GetErrorText();

  fs::remove(peer_.HostPath("/config/sshinfos"));
  window_.calls.clear();
  EXPECT_TRUE(RunGroupAction(window_, kCmdGroupSetSshInfo, group));
  EXPECT_EQ(window_.calls, std::vector<std::string>{"text dialog " + Label(72) + " / " + Label(71) + " [Shops]"});
  window_.textAnswers = {{true, "shop-42"}};
  EXPECT_TRUE(RunGroupAction(window_, kCmdGroupSetSshInfo, group));
  ASSERT_TRUE(termcmds_test::WaitUntil([&] { return Free(*terminal) && terminal->GetSSHInfos() == "shop-42"; }))
      << terminal->GetErrorText();
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/sshinfos")), "shop-42\r\n");
  EXPECT_TRUE(window_.Failures().empty());

  // A read with Alt held is tolerant; without, not.
  for (bool alt : {true, false}) {
    window_.alt = alt;
    EXPECT_TRUE(RunGroupAction(window_, kCmdGroupLoadConfig, group));
    EXPECT_EQ(terminal->m_tolerantRead, alt ? 1 : 0);
    ASSERT_TRUE(termcmds_test::WaitUntil([&] { return Free(*terminal); }));
  }
}

// The group's password log-in: Yes and the password, or No (the password
// stays); Cancel in the password dialog changes nothing.
TEST_F(CommandHandlersPeer, GroupPasswordAuthentication) {
  const CommandNode group = AddGroup("Shops");
  const CommandNode node = AddPeerTerminal(group);
  auto* terminal = window_.Object<CConfigurationTerminalLinux>(node);
  terminal->m_useAuthentPassword = 0;
  window_.confirmAnswers = {true, true};
  window_.passwordAnswers = {{true, "new root secret"}};
  window_.recordRefreshes = true;
  EXPECT_TRUE(RunGroupPasswordAuthentication(window_, kCmdGroupPasswordAuth, group));
  EXPECT_EQ(terminal->m_useAuthentPassword, 1u);
  EXPECT_EQ(terminal->m_rootPassword, "new root secret");
  terminal->m_useAuthentPassword = 0;
  EXPECT_TRUE(RunGroupPasswordAuthentication(window_, kCmdGroupPasswordAuth, group));
  EXPECT_EQ(terminal->m_useAuthentPassword, 0u);
  window_.confirmAnswers = {false};
  terminal->m_useAuthentPassword = 1;
  EXPECT_TRUE(RunGroupPasswordAuthentication(window_, kCmdGroupPasswordAuth, group));
  EXPECT_EQ(terminal->m_useAuthentPassword, 0u);
  EXPECT_EQ(terminal->m_rootPassword, "new root secret");
  const std::vector<std::string> expected = {"confirm " + Label(2) + ": " + Label(161),
                                             "password dialog " + Label(161),
                                             "refresh icons Shops",
                                             "confirm " + Label(2) + ": " + Label(161),
                                             "password dialog " + Label(161),
                                             "confirm " + Label(2) + ": " + Label(161),
                                             "refresh icons Shops"};
  EXPECT_EQ(window_.calls, expected);
}

// The terminal commands: the read, removal and agent update by node
// kind, the questions before the power commands, the disconnection, the
// host name, the password log-in, the SSHINFOS value and the USB list.
TEST_F(CommandHandlersPeer, TerminalCommands) {
  const CommandNode group = AddGroup("Shops");
  const CommandNode node = AddPeerTerminal(group);
  auto* terminal = window_.Object<CConfigurationTerminalLinux>(node);
  // The agent update on a Linux terminal, the read and the removal on a
  // group: taken, and nothing done.
  EXPECT_TRUE(RunUpdateAgent(window_, kCmdUpdateAgent, node));
  EXPECT_TRUE(RunLoadConfiguration(window_, kCmdLoadConfig, group));
  EXPECT_TRUE(RunRemoveTerminal(window_, kCmdRemoveTerminal, group));
  EXPECT_TRUE(window_.calls.empty());

  // Restart and shutdown asked first: No sends nothing.
  window_.calls.clear();
  for (int command : {kCmdRestart, kCmdShutdown}) EXPECT_TRUE(RunTerminalPower(window_, command, node));
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"confirm " + Label(122) + ": " + LabelWith(180, "T1"),
                                                     "confirm " + Label(122) + ": " + LabelWith(181, "T1")}));
  ASSERT_TRUE(termcmds_test::WaitUntil([&] { return Free(*terminal); }));
  EXPECT_TRUE(peer_.RecordedCommands().empty());

  // A changed terminal is asked before it is disconnected.
  window_.calls.clear();
  terminal->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  terminal->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
  EXPECT_TRUE(RunDisconnect(window_, kCmdDisconnect, node));
  EXPECT_TRUE(terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
  window_.confirmAnswers = {true};
  EXPECT_TRUE(RunDisconnect(window_, kCmdDisconnect, node));
  EXPECT_FALSE(terminal->HasStatusBit(STATUS_BIT_CONFIG_LOADED));
  EXPECT_EQ(window_.calls,
            (std::vector<std::string>{"confirm " + Label(122) + ": " + Label(187) + " [No]",
                                      "confirm " + Label(122) + ": " + Label(187) + " [No]", "show again T1"}));

  // The host name, the caption, the ping, the virtual terminal's wake-up.
  window_.calls.clear();
  SetConfigFormatFromOSVersion(*terminal);
  SetConfigValue(*terminal, "network", "name", "shop-7");
  EXPECT_TRUE(RunSetHostName(window_, kCmdSetHostName, node));
  EXPECT_TRUE(RunRenameTerminal(window_, kCmdRenameTerminal, node));
  EXPECT_TRUE(RunPermanentPing(window_, kCmdPermanentPing, node));
  terminal->m_virtualFolder = peer_.Folder();
  EXPECT_TRUE(RunWakeUp(window_, kCmdWakeUp, node));
  terminal->m_virtualFolder.clear();
  EXPECT_TRUE(RunAgentLog(window_, kCmdAgentLog, node));
  EXPECT_EQ(window_.calls,
            (std::vector<std::string>{"rename node T1 -> shop-7", "edit caption T1", "ping T1", "wake virtual T1"}));

  // The password log-in switched: on asks for the password.
  window_.calls.clear();
  terminal->m_useAuthentPassword = 0;
  window_.passwordAnswers = {{true, "other secret"}};
  EXPECT_TRUE(RunPasswordAuthentication(window_, kCmdPasswordAuth, node));
  EXPECT_EQ(terminal->m_useAuthentPassword, 1u);
  EXPECT_EQ(terminal->m_rootPassword, "other secret");
  EXPECT_TRUE(RunPasswordAuthentication(window_, kCmdPasswordAuth, node));
  EXPECT_EQ(terminal->m_useAuthentPassword, 0u);
  EXPECT_EQ(window_.calls, std::vector<std::string>{"password dialog " + Label(159)});
  terminal->m_useAuthentPassword = 1;
  terminal->m_rootPassword = peer_.RootPassword();

  // The SSHINFOS value proposes the group's name.
  window_.calls.clear();
  fs::remove(peer_.HostPath("/config/sshinfos"));
  window_.textAnswers = {{true, "till-3"}};
  EXPECT_TRUE(RunSetSshInfos(window_, kCmdSetSshInfo, node));
  EXPECT_EQ(window_.calls, std::vector<std::string>{"text dialog " + Label(72) + " / " + Label(71) + " [Shops]"});
  ASSERT_TRUE(termcmds_test::WaitUntil([&] { return Free(*terminal) && terminal->GetSSHInfos() == "till-3"; }))
      << terminal->GetErrorText();
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/sshinfos")), "till-3\r\n");

  // The USB list arrives on the window's thread.
  window_.calls.clear();
  EXPECT_TRUE(RunListUsbDevices(window_, kCmdListUsb, node));
  ASSERT_TRUE(termcmds_test::WaitUntil([&] { return window_.PostedCount() > 0 || !window_.calls.empty(); }));
  ASSERT_TRUE(termcmds_test::WaitUntil([&] { return Free(*terminal); }));
  window_.RunPosted();
  ASSERT_EQ(window_.calls.size(), 1u);
  EXPECT_EQ(window_.calls[0].rfind("usb devices ", 0), 0u) << window_.calls[0];
}

// Standalone, a template applied to a group reaches its terminal: the
// terminal's configuration takes the template's values and the template's
// files land on the terminal.
TEST_F(CommandHandlersPeer, AStandaloneTemplateReachesTheGroupsTerminal) {
  std::string error;
  const CommandNode group = AddGroup("Shops");
  const CommandNode node = AddPeerTerminal(group);
  auto* terminal = window_.Object<CConfigurationTerminalLinux>(node);
  ASSERT_TRUE(peers::ApplyGeneration(peer_, peers::TerminalGeneration::kJson6, terminal->m_mac1, &error)) << error;
  ASSERT_TRUE(CRegistrySettings::SetUserTemplatesConfigDir(env_.Folder() + "/templates"));
  const CommandNode templ =
      window_.Add(CommandNodeKind::Template, std::make_unique<CConfigurationTemplate>(5, "Kiosk"), group);
  const auto* tpl = window_.Object<CConfigurationTemplate>(templ);
  fs::create_directories(tpl->GetTemplateDir());
  CConfigTreeItem config;
  config.SetVariable("network", "name", "from-template");
  ASSERT_TRUE(SaveConfigTreeJSON(&error, config, tpl->GetConfigurationFile(), 1)) << error;
  ASSERT_TRUE(peers::WriteWholeFile(MakePath(tpl->GetTemplateDir(), "~config~b.conf"), "b"));
  window_.templateChoice = CommandTemplateChoice{templ, false, false};
  window_.confirmAnswers = {true};
  EXPECT_TRUE(RunApplyTemplateToGroup(window_, kCmdGroupApplyTemplate, group));
  ASSERT_TRUE(termcmds_test::WaitUntil([&] { return Free(*terminal); }));
  EXPECT_FALSE(terminal->HasStatusBit(STATUS_BIT_ERROR)) << terminal->GetErrorText();
  EXPECT_NE(peers::ReadWholeFile(peer_.HostPath("/config/configuration")).find("from-template"), std::string::npos);
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/b.conf")), "b");
  for (const std::string& line : peer_.RecordedCommands()) EXPECT_NE(line, "reboot");
  EXPECT_EQ(window_.calls.size(), 2u);  // the chooser and the question
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
