/*
 * Pins down the menu tables, the rules that enable or refuse a command, the command texts and the
 * main and context menus built from them. The fixture owns one Linux and one Windows terminal in a
 * ready state, and Context wraps a node kind, a mode and a right into the CommandContext that the
 * rules read through a raw pointer. The early tests check the tables and the enable rule directly;
 * the later ones build whole menus and compare their shape, texts and greying. Row numbers, row
 * counts and English texts are written out literally, so a change to a table or label has to be
 * matched here.
 */
#include "console/ui/rules/commandtables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/labels/labeltable.h"

namespace HARBIX_TEST_FILE {

namespace {

// Only the name varies; the other constructor arguments are fixed, and tests reach the state they
// need through SetStatusBit and the public fields. The caller owns the terminal and must keep it
// alive as long as a CommandContext points at it.
std::unique_ptr<CConfigurationTerminalLinux> MakeLinux(const std::string& name) {
  return std::make_unique<CConfigurationTerminalLinux>(1, name, "00:11:22:33:44:55", "", "", 0x0100007fu, 0, 0, 0, 0, 0,
                                                       "", 22, "SN1", 1, 3, 1);
}

std::unique_ptr<CConfigurationTerminalWindows> MakeWindows(const std::string& name) {
  return std::make_unique<CConfigurationTerminalWindows>(2, name, "00:11:22:33:44:66", "", "", 0x0200007fu, 0, 0, 0, 0,
                                                         0, 7001, WINDOWS_TERMINAL_MODEL, 10, 0);
}

// A terminal as most commands want it: loaded, changed, free, with a
// template and a network name.
template <typename Terminal>
void MakeReady(Terminal& t) {
  // SetStatusBit takes a bit index (STATUS_BIT_...), while the STATUS_... constants used further
  // down are masks; the two are not interchangeable.
  t.SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  t.SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
  t.m_templateName = "T1";
  t.m_useAuthentPassword = 1;
  // Together with the template name this is what the bare terminal of the status test lacks, where
  // kCmdRemoveTemplate and kCmdSetHostName are expected to be refused.
  SetConfigValue(t, "network", "name", "pc1");
}

// Each test gets fresh terminals, so status bits changed in one test do not reach the next. The
// interface language is shared state outside the fixture, which is why it is saved and put back
// around every test.
class CommandTables : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, because the label checks and every text
  // comparison need the table in place.
  static void SetUpTestSuite() { InstallLabelTable(); }
  void SetUp() override {
    // The language must be read before it is overwritten. The expected texts are English, and the
    // text test ends with French selected, so TearDown relies on this saved value.
    saved_ = GetInterfaceLanguage();
    SetInterfaceLanguage(kLanguageEnglish);
    linux_ = MakeLinux("PC1");
    windows_ = MakeWindows("WIN1");
    MakeReady(*linux_);
    MakeReady(*windows_);
  }
  void TearDown() override { SetInterfaceLanguage(saved_); }

  // Builds the context for one node, mode and right. Only terminal nodes get an object, and it is
  // a borrowed pointer to the fixture's terminal, so a later change to linux_ is seen by a context
  // built earlier. The scan and default group flags keep their defaults until a test sets them.
  CommandContext Context(CommandNodeKind node, bool clientServer, bool admin) const {
    CommandContext c;
    c.node = node;
    c.clientServer = clientServer;
    c.adminRight = admin;
    if (node == CommandNodeKind::TerminalLinux) c.object = linux_.get();
    if (node == CommandNodeKind::TerminalWindows) c.object = windows_.get();
    return c;
  }

  WORD saved_ = kLanguageEnglish;
  std::unique_ptr<CConfigurationTerminalLinux> linux_;
  std::unique_ptr<CConfigurationTerminalWindows> windows_;
};

// Every entry of the menu tables and every command with a text.
std::set<int> EveryTableEntry() {
  // A set, because the same command can come from several menus and again from the text rows, and
  // each entry should be checked once.
  std::set<int> entries;
  for (int kind = kFirstMenuKind; kind <= kLastMenuKind; ++kind) {
    // Kind -1 has rows but is not an entry itself. Kinds from 0 up are, since a sub-menu is named
    // by its kind number wherever it appears as a row.
    if (kind >= 0) entries.insert(kind);
    // A command of 0 marks a row that carries no command, so it is skipped here; the number 0
    // still enters the set as a menu kind.
    for (int i = 0; i < MenuRowCount(kind); ++i)
      if (MenuCommandAt(kind, i) != 0) entries.insert(MenuCommandAt(kind, i));
  }
  for (int i = 0; i < CommandTextRowCount(); ++i) entries.insert(CommandTextRowAt(i)->entry);
  return entries;
}

}  // namespace

TEST_F(CommandTables, RowCountsOfEveryKind) {
  // The array starts at kind -1, hence the index kind + 1: kind 6 reads counts[7], which is 23.
  // The twenty counts add up to the 140 expected below, so adding a row to a table means changing
  // both.
  const int counts[] = {6, 3, 7, 5, 3, 5, 3, 23, 8, 17, 5, 6, 7, 19, 3, 3, 8, 2, 4, 3};
  for (int kind = -1; kind <= 18; ++kind) EXPECT_EQ(MenuRowCount(kind), counts[kind + 1]) << kind;
  EXPECT_EQ(MenuRowTotal(), 140);
  // Kinds just outside -1 to 18 have no rows, and the lookups below answer 0 for a kind or row out
  // of range, so callers can probe without checking bounds first.
  EXPECT_EQ(MenuRowCount(-2), 0);
  EXPECT_EQ(MenuRowCount(19), 0);
  // Kind 6 has 23 rows, numbered 0 to 22, so row 23 is the first one past the end.
  EXPECT_EQ(MenuCommandAt(6, 23), 0);
  EXPECT_EQ(MenuRowFlags(6, 23), 0);
  EXPECT_EQ(MenuCommandAt(6, -1), 0);
  EXPECT_EQ(MenuCommandAt(40, 0), 0);
  // A sub-menu row stores the kind of the table it opens in the place of a command, and its flag
  // tells the two apart.
  EXPECT_EQ(MenuCommandAt(6, 17), kMenuKindAdvanced);
  EXPECT_EQ(MenuRowFlags(6, 17), kRowSubMenu);
  EXPECT_EQ(MenuRowFlags(6, 18), kRowSeparator);
  EXPECT_EQ(MenuRowFlags(12, 14), kRowSeparatorContext);
  // Kind -1 is the menu bar: its sixth and last row opens kind 9, the same [9] that closes the
  // shape in the main menu test.
  EXPECT_EQ(MenuCommandAt(-1, 5), 9);
}

TEST_F(CommandTables, EveryCommandAndSubMenuHasADefinedText) {
  EXPECT_EQ(CommandTextRowCount(), 91);
  std::set<int> seen;
  for (int i = 0; i < CommandTextRowCount(); ++i) {
    const CommandTextRow* row = CommandTextRowAt(i);
    // insert reports false in second when the entry is already there, so a command with two text
    // rows fails here with its number.
    EXPECT_TRUE(seen.insert(row->entry).second) << "twice: " << row->entry;
    EXPECT_TRUE(LabelIdDefined(row->labelId)) << row->entry;
  }
  for (int entry : EveryTableEntry()) {
    // These three kinds are exempt from needing a text row. Any other entry must have one and must
    // be either a user command or a number below kFirstCommandId, the range of the menu kinds.
    if (entry == kMenuKindTemplateContext || entry == kMenuKindTerminalContext || entry == kMenuKindGroupContext)
      continue;
    EXPECT_NE(FindCommandTextRow(entry), nullptr) << entry;
    EXPECT_TRUE(IsUserCommand(entry) || entry < kFirstCommandId) << entry;
  }
  // Notifications posted to the window are no user commands.
  for (int notice : std::initializer_list<int>{kCmdSelectItem, kCmdConfigReadFailed, kCmdAgentLogArrived,
                                               kCmdAgentUpdated, 105, 1599})
    EXPECT_FALSE(IsUserCommand(notice)) << notice;
}

TEST_F(CommandTables, AdministratorFlagsOfEveryKindCount) {
  // Flags carried only by the group and terminal template menus, and the
  // token command's flag of the File menu.
  for (int command : {kCmdApplyTemplate, kCmdRemoveTemplate, kCmdGroupApplyTemplate, kCmdGroupsListApplyTemplate,
                      kCmdGroupRemoveTemplate, kCmdTokenOtherTerminal})
    EXPECT_EQ(CommandRequiresAdmin(command), 1) << command;
  // The counterpart of the loop above: commands that must stay free of the administrator flag.
  // Naming the list type lets constants of different integer types stand side by side.
  for (int command :
       std::initializer_list<int>{kCmdLoadConfig, kCmdAddGroup, kCmdSwitchMode, kCmdImportTemplate, kMenuKindAdvanced})
    EXPECT_EQ(CommandRequiresAdmin(command), 0) << command;
  // The second right is a flag apart from the administrator one: kCmdSwitchMode carries it, has no
  // administrator flag, and is still enabled in all twenty states of the table below.
  EXPECT_EQ(CommandRequiresSecondRight(kCmdSwitchMode), 1);
  EXPECT_EQ(CommandRequiresSecondRight(kCmdRestart), 0);
  // A command that needs the right in some menu is refused without it on
  // every node, in every mode and by every state query.
  for (int command : EveryTableEntry()) {
    // Commands without the flag are left out, since they may well be enabled without the right.
    // Each remaining one is tried in twelve contexts, six nodes in two modes.
    if (!CommandRequiresAdmin(command)) continue;
    for (CommandNodeKind node :
         {CommandNodeKind::None, CommandNodeKind::Home, CommandNodeKind::Group, CommandNodeKind::Template,
          CommandNodeKind::TerminalLinux, CommandNodeKind::TerminalWindows})
      for (bool cs : {false, true}) {
        EXPECT_FALSE(IsCommandEnabled(command, Context(node, cs, false))) << command;
        EXPECT_FALSE(GetCommandState(command, Context(node, cs, false))) << command;
      }
  }
}

// The enable rule over every command of the tables: for each node kind
// (Home, Linux terminal, Windows terminal, group, template) four states:
// standalone without and with the administrator right, client-server
// without and with it. The terminals are loaded, changed and free.
TEST_F(CommandTables, EnableRuleOverEveryCommandNodeModeAndRight) {
  // Each string has one block per node in the order of the nodes array, and in a block the mode
  // changes slower than the right. So "0101" means the right is needed in either mode, "1100"
  // standalone only, "0011" client-server only, and "0001" client-server with the right.
  const std::string all = "1111 1111 1111 1111 1111", none = "0000 0000 0000 0000 0000";
  const std::string terminal = "0000 1111 1111 0000 0000", terminalAdmin = "0000 0101 0101 0000 0000";
  const std::string linuxOnly = "0000 1111 0000 0000 0000", linuxAdmin = "0000 0101 0000 0000 0000";
  const std::string windowsOnly = "0000 0000 1111 0000 0000", windowsAdmin = "0000 0000 0101 0000 0000";
  const std::string group = "1111 0000 0000 1111 0000", groupAdmin = "0101 0000 0000 0101 0000";
  const std::string templ = "0000 0000 0000 0000 1111";
  // Keyed by entry number, with the menu kinds as plain numbers. A key written twice would leave a
  // single element, so a second line for the same command is not a second check.
  const std::map<int, std::string> expected = {
      // sub-menus
      {0, all},
      {1, all},
      {2, all},
      {3, all},
      {4, all},
      {5, all},
      {6, all},
      {7, terminal},
      {8, all},
      {9, all},
      {10, none},
      {11, none},
      {12, all},
      {13, all},
      {14, none},
      {15, all},
      {16, all},
      {17, all},
      {18, all},
      // always
      {kCmdAddGroup, all},
      {kCmdSwitchMode, all},
      {kCmdQuit, all},
      {kCmdPreferences, all},
      {kCmdAbout, all},
      {kCmdHelp, all},
      {kCmdShowLogs, all},
      {kCmdProxyInfo, all},
      {kCmdLogout, all},
      {kCmdGroupsListApplyTemplate, "0101 0101 0101 0101 0101"},
      // terminals
      {kCmdTakeControl, terminal},
      {kCmdOpenWorkDir, terminal},
      {kCmdRenameTerminal, terminal},
      {kCmdWakeUp, terminal},
      {kCmdMoveTerminal, terminal},
      {kCmdPermanentPing, terminal},
      {kCmdRemoveTerminal, terminal},
      {kCmdLoadConfig, terminal},
      {kCmdRestart, terminal},
      {kCmdShutdown, terminal},
      {kCmdSetDateTime, terminal},
      {kCmdApplyTemplate, terminalAdmin},
      {kCmdSendConfig, terminal},
      {kCmdSendConfigRestart, terminal},
      {kCmdDisplayConfig, terminal},
      {kCmdCreateTemplate, terminal},
      {kCmdSetHostName, terminal},
      {kCmdDisconnect, linuxOnly},
      {kCmdEditConfig, linuxAdmin},
      {kCmdSendMessage, linuxOnly},
      {kCmdAdminToken, linuxOnly},
      {kCmdSignatures, linuxAdmin},
      {kCmdFactoryReset, linuxAdmin},
      {kCmdSetFactorySettings, linuxAdmin},
      {kCmdSendFactorySettings, linuxAdmin},
      {kCmdRemoveTemplate, linuxAdmin},
      {kCmdSpecialInfo, linuxOnly},
      {kCmdSshConnection, linuxOnly},
      {kCmdListUsb, linuxOnly},
      {kCmdSetSshInfo, linuxAdmin},
      {kCmdPasswordAuth, linuxOnly},
      {kCmdUpdateAgent, windowsAdmin},
      {kCmdRdpConnection, windowsOnly},
      {kCmdAgentLog, windowsOnly},
      // groups (the Home node counts as a group)
      {kCmdGroupRestart, group},
      {kCmdGroupSendMessage, group},
      {kCmdGroupLoadConfig, group},
      {kCmdGroupWakeUp, group},
      {kCmdGroupSetHostName, group},
      {kCmdGroupPackagesUrl, group},
      {kCmdGroupPasswordAuth, group},
      {kCmdGroupShutdown, group},
      {kCmdImportTemplate, group},
      {kCmdGroupSetSshInfo, groupAdmin},
      {kCmdGroupDeployPackage, groupAdmin},
      {kCmdGroupSetDateTime, groupAdmin},
      {kCmdGroupApplyTemplate, groupAdmin},
      {kCmdGroupRemoveTemplate, groupAdmin},
      {kCmdRemoveGroup, group},
      {kCmdEditGroup, group},
      // templates
      {kCmdDisplayTemplate, templ},
      {kCmdDeleteTemplate, templ},
      {kCmdRenameTemplate, templ},
      {kCmdExportTemplate, templ},
      {kCmdMoveTemplate, templ},
      {kCmdOpenTemplateDir, "0000 0000 0000 0000 1100"},
      // modes and rights
      {kCmdExportList, "1100 1100 1100 1100 1100"},
      {kCmdImportList, "1100 1100 1100 1100 1100"},
      {kCmdTokenOtherTerminal, "0101 0101 0101 0101 0101"},
      {kCmdReassignFromIps, "0001 0001 0001 0001 0001"},
      {kCmdStatistics, "0011 0011 0011 0011 0011"},
      // the scanner's commands and the tree search have states of their own
      {kCmdScan, none},
      {kCmdCancelScan, none},
      {kCmdDeployAgent, none},
      {kCmdSearchTree, none},
  };
  // This order fixes which block of an expected string belongs to which node; reordering it means
  // rewriting every pattern above.
  const CommandNodeKind nodes[] = {CommandNodeKind::Home, CommandNodeKind::TerminalLinux,
                                   CommandNodeKind::TerminalWindows, CommandNodeKind::Group, CommandNodeKind::Template};
  const std::set<int> entries = EveryTableEntry();
  for (int entry : entries) {
    auto it = expected.find(entry);
    // ASSERT rather than EXPECT, because the iterator is dereferenced below. A new table entry
    // without a line in the map ends the test here.
    ASSERT_NE(it, expected.end()) << "no expectation for " << entry;
    std::string got;
    // Rebuilds the pattern in the same layout: a space before every block but the first, then
    // standalone without and with the right, then client-server without and with it.
    for (CommandNodeKind node : nodes) {
      if (!got.empty()) got += ' ';
      for (bool cs : {false, true})
        for (bool admin : {false, true}) got += IsCommandEnabled(entry, Context(node, cs, admin)) ? '1' : '0';
    }
    EXPECT_EQ(got, it->second) << "command " << entry;
  }
  // Every entry was found in the map above, so equal sizes also prove the reverse: the map holds
  // no line for a command the tables no longer have.
  EXPECT_EQ(entries.size(), expected.size());
}

TEST_F(CommandTables, TerminalStatusDecidesTheTerminalCommands) {
  // Each case starts from the ready state of MakeReady and changes only the bits in its two masks,
  // so the expected answer rests on that one change.
  struct Case {
    int command;
    DWORD setBits;  // besides the ready state
    DWORD clearBits;
    bool enabled;
  } cases[] = {
      {kCmdSendConfig, 0, STATUS_CONFIG_CHANGED, false},
      {kCmdSendConfig, STATUS_BUSY, 0, false},
      {kCmdSendConfigRestart, STATUS_BUSY, 0, false},
      {kCmdSendConfig, 0, 0, true},
      {kCmdDisplayConfig, 0, STATUS_CONFIG_LOADED, false},
      {kCmdDisconnect, STATUS_BUSY, 0, true},  // busy or not
      {kCmdDisconnect, 0, STATUS_CONFIG_LOADED, false},
      {kCmdLoadConfig, STATUS_BUSY, 0, false},
      {kCmdTakeControl, STATUS_BUSY, 0, true},
      {kCmdEditConfig, 0, STATUS_CONFIG_LOADED, false},
  };
  for (const Case& c : cases) {
    // A new terminal per case keeps the bits of one case from leaking into the next.
    auto t = MakeLinux("PC1");
    MakeReady(*t);
    // Turns the masks into the bit indexes that SetStatusBit expects. The unsigned 1u keeps the
    // shift well defined up to bit 31.
    for (int bit = 0; bit < 32; ++bit) {
      if (c.setBits & (1u << bit)) t->SetStatusBit(bit, 1);
      if (c.clearBits & (1u << bit)) t->SetStatusBit(bit, 0);
    }
    // The right is granted so that a refusal, such as the one of kCmdEditConfig, comes from the
    // status and not from the right. The object then has to be replaced, as Context points it at
    // linux_.
    CommandContext ctx = Context(CommandNodeKind::TerminalLinux, false, true);
    ctx.object = t.get();
    EXPECT_EQ(IsCommandEnabled(c.command, ctx), c.enabled) << c.command << " " << std::hex << t->GetStatus();
  }
  // No template name, no network name.
  auto bare = MakeLinux("PC2");
  // Loaded, so the two refusals below cannot be put down to a missing configuration.
  bare->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  CommandContext ctx = Context(CommandNodeKind::TerminalLinux, false, true);
  ctx.object = bare.get();
  EXPECT_FALSE(IsCommandEnabled(kCmdRemoveTemplate, ctx));
  EXPECT_FALSE(IsCommandEnabled(kCmdSetHostName, ctx));
  // A terminal node without its object: the commands that need it are off.
  ctx.object = nullptr;
  EXPECT_FALSE(IsCommandEnabled(kCmdLoadConfig, ctx));
  // kCmdLoadConfig depends on the busy state and so needs the object; kCmdTakeControl is allowed
  // on a busy terminal too, and the node kind alone is enough for it.
  EXPECT_TRUE(IsCommandEnabled(kCmdTakeControl, ctx));
}

TEST_F(CommandTables, PasswordAuthenticationCheckMark) {
  // 7 is neither of the two valid answers, so a call that left the output untouched would show. It
  // is set again wherever the previous result could hide that.
  int check = 7;
  CommandContext ctx = Context(CommandNodeKind::TerminalLinux, false, false);
  EXPECT_TRUE(IsCommandEnabled(kCmdPasswordAuth, ctx, &check));
  EXPECT_EQ(check, 1);
  // The context built above still points at this terminal, so the change is seen without building
  // a new one.
  linux_->m_useAuthentPassword = 0;
  IsCommandEnabled(kCmdPasswordAuth, ctx, &check);
  EXPECT_EQ(check, 0);
  linux_->m_useAuthentPassword = 1;
  // Without an object there is no setting to read, and the mark must come out as 0 instead of
  // keeping its old value.
  ctx.object = nullptr;
  check = 7;
  IsCommandEnabled(kCmdPasswordAuth, ctx, &check);
  EXPECT_EQ(check, 0);
  check = 7;
  // A command that has no check mark still writes 0, so a caller can reuse one variable for many
  // commands without carrying over an old mark.
  IsCommandEnabled(kCmdLoadConfig, Context(CommandNodeKind::TerminalLinux, false, false), &check);
  EXPECT_EQ(check, 0);
}

TEST_F(CommandTables, ScannerStatesAndNodeCorrections) {
  // Start and cancel exclude each other: an idle scanner offers the start, a running one the
  // cancel, and once a cancel is requested both are off until the scan ends.
  struct ScanCase {
    bool running, cancel, clientServer;
    bool scan, cancelScan;
  } scans[] = {
      {false, false, false, true, false},
      {true, false, false, false, true},
      {true, true, false, false, false},
      {false, false, true, false, false},  // client-server: no scan
  };
  for (const ScanCase& s : scans) {
    CommandContext ctx = Context(CommandNodeKind::None, s.clientServer, false);
    ctx.scanRunning = s.running;
    ctx.scanCancelRequested = s.cancel;
    // The scanner's commands are asked through GetCommandState, because IsCommandEnabled answers
    // false for them in every state of the table above.
    EXPECT_EQ(GetCommandState(kCmdScan, ctx), s.scan);
    EXPECT_EQ(GetCommandState(kCmdCancelScan, ctx), s.cancelScan);
    EXPECT_TRUE(GetCommandState(kCmdDeployAgent, ctx));
  }
  // Starts as true so that a stray write of false would be noticed. The return value says whether
  // the rule covers the command, and the state is written only if it does.
  bool state = true;
  EXPECT_FALSE(GetScanCommandStateRule(kCmdLoadConfig, false, false, &state));
  EXPECT_TRUE(state);  // left alone

  // The tree search is open on a group and on Home but not on a terminal, another answer that only
  // GetCommandState gives.
  EXPECT_TRUE(GetCommandState(kCmdSearchTree, Context(CommandNodeKind::Group, false, false)));
  EXPECT_TRUE(GetCommandState(kCmdSearchTree, Context(CommandNodeKind::Home, true, false)));
  EXPECT_FALSE(GetCommandState(kCmdSearchTree, Context(CommandNodeKind::TerminalLinux, false, false)));
  EXPECT_TRUE(GetCommandState(kCmdGroupLoadConfig, Context(CommandNodeKind::Home, true, false)));

  // With the right granted, all three commands below would be enabled on an ordinary group, so
  // their refusal comes from the default group flag alone. Restarting the group stays possible.
  CommandContext defaultGroup = Context(CommandNodeKind::Group, false, true);
  defaultGroup.nodeIsDefaultGroup = true;
  for (int command : {kCmdRemoveGroup, kCmdEditGroup, kCmdGroupSetSshInfo})
    EXPECT_FALSE(GetCommandState(command, defaultGroup)) << command;
  EXPECT_TRUE(GetCommandState(kCmdGroupRestart, defaultGroup));
  // Here only the selection is marked as the default group, not the node itself. That is enough to
  // refuse removing and editing in standalone mode, while client-server mode gives the edit back.
  CommandContext selectedDefault = Context(CommandNodeKind::Group, false, true);
  selectedDefault.selectedIsDefaultGroup = true;
  EXPECT_FALSE(GetCommandState(kCmdRemoveGroup, selectedDefault));
  EXPECT_FALSE(GetCommandState(kCmdEditGroup, selectedDefault));
  selectedDefault.clientServer = true;
  EXPECT_TRUE(GetCommandState(kCmdEditGroup, selectedDefault));

  // The Home node is the default group: its edit is offered in client-server
  // mode (the server keeps its name, limits and root password) and nowhere
  // else; removing it never is.
  for (bool clientServer : {false, true}) {
    CommandContext home = Context(CommandNodeKind::Home, clientServer, true);
    home.nodeIsDefaultGroup = true;
    home.selectedIsDefaultGroup = true;
    // The mode doubles as the expected value: refused for false, offered for true. The
    // dispatcher's check must agree, or a command could be shown as available and then be turned
    // down.
    EXPECT_EQ(GetCommandState(kCmdEditGroup, home), clientServer) << clientServer;
    EXPECT_EQ(IsCommandAllowedAtDispatch(kCmdEditGroup, home), clientServer) << clientServer;
    EXPECT_FALSE(GetCommandState(kCmdRemoveGroup, home)) << clientServer;
  }
}

TEST_F(CommandTables, TextsCarryTheNameInQuotes) {
  // The names go in as group, terminal, template, and each command picks the one its text needs.
  // The quotes are added with the name and are not part of the label.
  EXPECT_EQ(GetCommandText(kCmdSendConfig, "", "PC1", ""), "Send configuration to terminal 'PC1'");
  // With an empty name the quotes go too, but the blank before the placeholder stays, so the text
  // ends in a space.
  EXPECT_EQ(GetCommandText(kCmdLoadConfig, "", "", ""), "Load configuration of terminal ");
  // Group and terminal names are ignored by a template command; without a template name it gets a
  // plain text of its own.
  EXPECT_EQ(GetCommandText(kCmdDisplayTemplate, "G", "PC1", ""), "Display template configuration ...");
  EXPECT_EQ(GetCommandText(kCmdGroupRestart, "Sales", "", ""), "Restart all terminals for group 'Sales'...");
  EXPECT_EQ(GetCommandText(kCmdQuit, "G", "T", "P"), "&Quit Harbix...");
  EXPECT_EQ(GetCommandText(kMenuKindAdvanced, "", "PC1", ""), "Advanced configuration for terminal 'PC1'...");
  EXPECT_EQ(GetCommandText(6, "", "", ""), "&Terminals");
  // A number without a text gives an empty string, not an error.
  EXPECT_EQ(GetCommandText(32811, "", "", ""), "");
  // A name is never read as a format.
  EXPECT_EQ(GetCommandText(kCmdSendConfig, "", "100%s%d", ""), "Send configuration to terminal '100%s%d'");
  // The label is the raw text with its %s still in place; only GetCommandText fills it in.
  EXPECT_EQ(GetCommandLabel(kCmdSendConfig), "Send configuration to terminal %s");
  EXPECT_EQ(GetCommandTip(kCmdSendConfig), "Send configuration");
  // The tip of this command is the same as its menu text, ampersand included, whereas
  // kCmdSendConfig has a shorter tip of its own.
  EXPECT_EQ(GetCommandTip(kCmdQuit), "&Quit Harbix...");
  EXPECT_EQ(GetCommandTip(105), "");
  // The switch takes effect on the next call without installing the table again. TearDown puts the
  // former language back.
  SetInterfaceLanguage(kLanguageFrench);
  EXPECT_EQ(GetCommandText(kCmdSendConfig, "", "PC1", ""), "Envoyer la configuration au terminal 'PC1'");
  EXPECT_EQ(GetCommandText(1, "", "", ""), "&Fichier");
}

namespace {

// Looks at the given level only, so a nested sub-menu is reached by a second call on its parent's
// children. The result points into the vector and must not be used after the menu is rebuilt.
const MenuEntry* FindSubMenu(const std::vector<MenuEntry>& entries, int kind) {
  for (const MenuEntry& e : entries)
    if (e.type == MenuEntry::Type::SubMenu && e.id == kind) return &e;
  return nullptr;
}

// Searches depth first and returns the first match in row order, so a command present both in a
// pop-up and further down is found in the pop-up. The type is checked along with the number
// because sub-menus have ids as well.
const MenuEntry* FindCommand(const std::vector<MenuEntry>& entries, int id) {
  for (const MenuEntry& e : entries) {
    if (e.type == MenuEntry::Type::Command && e.id == id) return &e;
    if (e.type == MenuEntry::Type::SubMenu)
      if (const MenuEntry* inner = FindCommand(e.children, id)) return inner;
  }
  return nullptr;
}

// "c<id>" for commands, "-" for separators, "[<kind>]" for sub-menus.
std::string Shape(const std::vector<MenuEntry>& entries) {
  // A command adds its bare number, and children are not entered, so "32809 - [6]" would be a
  // command, a separator and a closed sub-menu. Checking a pop-up takes a second call on its
  // children.
  std::string out;
  for (const MenuEntry& e : entries) {
    if (!out.empty()) out += ' ';
    if (e.type == MenuEntry::Type::Separator) out += '-';
    if (e.type == MenuEntry::Type::Command) out += std::to_string(e.id);
    if (e.type == MenuEntry::Type::SubMenu) out += "[" + std::to_string(e.id) + "]";
  }
  return out;
}

}  // namespace

TEST_F(CommandTables, MainMenuFollowsTheTablesAndTheSelection) {
  CommandContext ctx = Context(CommandNodeKind::TerminalLinux, false, false);
  std::vector<MenuEntry> menu = BuildMainMenuEntries(ctx, {"", "PC1", ""});
  EXPECT_EQ(Shape(menu), "[1] [2] [4] [5] [6] [9]");
  EXPECT_EQ(menu[0].text, "&File");
  // Seven items for the seven rows of kind 1: the main menu keeps refused commands and greys them,
  // as the token command shows below.
  EXPECT_EQ(Shape(menu[0].children), "32809 - 32862 - 32822 - 32810");
  EXPECT_EQ(menu[0].children[0].text, "Switch to e&xpert mode...");
  EXPECT_FALSE(menu[0].children[2].enabled);  // token for another terminal needs the right
  const MenuEntry* terminals = FindSubMenu(menu, 6);
  ASSERT_NE(terminals, nullptr);
  // All 23 rows of kind 6 are there, separators included, whatever the selection allows.
  EXPECT_EQ(terminals->children.size(), 23u);
  const MenuEntry* advanced = FindSubMenu(terminals->children, kMenuKindAdvanced);
  ASSERT_NE(advanced, nullptr);
  EXPECT_TRUE(advanced->enabled);
  EXPECT_EQ(advanced->children.size(), 8u);
  EXPECT_EQ(FindCommand(menu, kCmdSendConfig)->text, "Send configuration to terminal 'PC1'");
  // Follows m_useAuthentPassword, which MakeReady sets to 1.
  EXPECT_TRUE(FindCommand(menu, kCmdPasswordAuth)->checked);
  EXPECT_FALSE(FindCommand(menu, kCmdEditConfig)->enabled);

  ctx.adminRight = true;
  // Entries are a snapshot of the context, so a changed right shows only after a rebuild. The
  // pointers taken from the old menu are not used past this point.
  menu = BuildMainMenuEntries(ctx, {"", "PC1", ""});
  EXPECT_EQ(menu[0].children[0].text, "Switch to &user mode...");
  EXPECT_TRUE(FindCommand(menu, kCmdEditConfig)->enabled);

  // Nothing selected: the terminal commands read without a name, disabled.
  menu = BuildMainMenuEntries(Context(CommandNodeKind::None, false, false), {});
  EXPECT_EQ(FindCommand(menu, kCmdLoadConfig)->text, "Load configuration of terminal ");
  EXPECT_FALSE(FindCommand(menu, kCmdLoadConfig)->enabled);
  // A sub-menu is greyed by the same rule as a command; this one is enabled on terminal nodes
  // only.
  EXPECT_FALSE(FindSubMenu(FindSubMenu(menu, 6)->children, kMenuKindAdvanced)->enabled);
  // Export and scan need no selection but are standalone commands, so the same empty selection
  // refuses both in client-server mode below.
  EXPECT_TRUE(FindCommand(menu, kCmdExportList)->enabled);
  EXPECT_TRUE(FindCommand(menu, kCmdScan)->enabled);
  menu = BuildMainMenuEntries(Context(CommandNodeKind::None, true, false), {});
  EXPECT_FALSE(FindCommand(menu, kCmdExportList)->enabled);
  EXPECT_FALSE(FindCommand(menu, kCmdScan)->enabled);
}

// The names a menu's texts carry, the same in the main menu and in the
// node's context menu: a terminal's and a template's caption as the tree
// shows it (its change mark included), a group's name without the count
// its caption adds.
TEST_F(CommandTables, MenuNamesOfEveryNode) {
  // A node fills only the slot of its own kind and leaves the others empty. A group without a name
  // falls back to its caption, count included, as the case with the empty name shows.
  const struct {
    CommandNodeKind node;
    const char* caption;
    const char* name;
    CommandNames names;
  } cases[] = {
      {CommandNodeKind::TerminalLinux, "PC1*", "PC1", {"", "PC1*", ""}},
      {CommandNodeKind::TerminalWindows, "WinB [R]*", "WinB", {"", "WinB [R]*", ""}},
      {CommandNodeKind::Template, "Kiosk *", "Kiosk", {"", "", "Kiosk *"}},
      {CommandNodeKind::Group, "Shops (3)", "Shops", {"Shops", "", ""}},
      {CommandNodeKind::Group, "Shops * (3:7)", "Shops", {"Shops", "", ""}},
      {CommandNodeKind::Home, "Fleet (2)", "Fleet", {"Fleet", "", ""}},
      {CommandNodeKind::Group, "Shops (3)", "", {"Shops (3)", "", ""}},
      {CommandNodeKind::None, "", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    const CommandNames names = MenuNamesFor(c.node, c.caption, c.name);
    EXPECT_EQ(names.group, c.names.group);
    EXPECT_EQ(names.terminal, c.names.terminal);
    EXPECT_EQ(names.templateName, c.names.templateName);
  }
  // The main menu with a Windows terminal selected: the terminal items
  // finish their phrase with its name.
  CommandContext ctx = Context(CommandNodeKind::TerminalWindows, false, false);
  std::vector<MenuEntry> menu = BuildMainMenuEntries(ctx, MenuNamesFor(ctx.node, "WinB*", "WinB"));
  // This command is refused on a Windows terminal, yet its text still carries the name: the text
  // depends on the names passed in, not on whether the command is enabled.
  EXPECT_EQ(FindCommand(menu, kCmdListUsb)->text, "List USB devices on 'WinB*'");
  // A group's context menu names it as its main menu does.
  ContextMenuRequest request;
  request.context = Context(CommandNodeKind::Group, true, false);
  request.caption = "Sales (4)";
  request.name = "Sales";
  ASSERT_TRUE(BuildContextMenuEntries(request, &menu));
  EXPECT_EQ(FindCommand(menu, kCmdGroupLoadConfig)->text, "Load configuration for all terminals of group 'Sales'");
}

TEST_F(CommandTables, ConnectionPopUpOfEachTerminalKind) {
  ContextMenuRequest request;
  request.context = Context(CommandNodeKind::TerminalWindows, false, false);
  request.caption = "WIN1";
  std::vector<MenuEntry> menu;
  ASSERT_TRUE(BuildContextMenuEntries(request, &menu));
  EXPECT_EQ(Shape(menu), "32773 32778 32796 [12] [2] [4] [5] - 32810");
  // Unlike the main menu, this pop-up leaves refused rows out: kind 4 has five rows and a Windows
  // terminal gets three of them.
  EXPECT_EQ(Shape(FindSubMenu(menu, 4)->children), "32775 32848 32828");

  request.context = Context(CommandNodeKind::TerminalLinux, false, false);
  request.caption = "PC1";
  ASSERT_TRUE(BuildContextMenuEntries(request, &menu));
  EXPECT_EQ(Shape(FindSubMenu(menu, 4)->children), "32770 32775 32821 32828");
  // The request still points at linux_, so the next build sees the cleared bit and drops 32770.
  // The output vector is replaced by each call, not appended to.
  linux_->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 0);
  ASSERT_TRUE(BuildContextMenuEntries(request, &menu));
  EXPECT_EQ(Shape(FindSubMenu(menu, 4)->children), "32775 32821 32828");
  // The Terminal pop-up keeps every row, refused ones greyed.
  const MenuEntry* terminal = FindSubMenu(menu, 12);
  EXPECT_EQ(terminal->children.size(), 19u);
  EXPECT_EQ(terminal->text, "&Terminal");
  // Refused for want of the right, while kCmdAgentLog is refused because the terminal is not a
  // Windows one; both stay in the pop-up.
  EXPECT_FALSE(FindCommand(terminal->children, kCmdSetSshInfo)->enabled);
  EXPECT_FALSE(FindCommand(terminal->children, kCmdAgentLog)->enabled);
  EXPECT_EQ(FindSubMenu(terminal->children, kMenuKindAdvanced)->children.size(), 8u);
  EXPECT_EQ(menu[0].text, "Load configuration of terminal 'PC1'");
}

TEST_F(CommandTables, EditionPopUpFollowsTheScanner) {
  ContextMenuRequest request;
  request.caption = "PC1";
  // Of the five rows, 32818 appears while the scanner is idle and 32819 while it runs. Once a
  // cancel is requested neither is left, and the separator then stands last.
  struct Case {
    bool running, cancel;
    const char* shape;
  } cases[] = {
      {false, false, "32791 32772 - 32818"},
      {true, false, "32791 32772 - 32819"},
      {true, true, "32791 32772 -"},
  };
  for (const Case& c : cases) {
    request.context = Context(CommandNodeKind::TerminalLinux, false, false);
    request.context.scanRunning = c.running;
    request.context.scanCancelRequested = c.cancel;
    std::vector<MenuEntry> menu;
    ASSERT_TRUE(BuildContextMenuEntries(request, &menu));
    EXPECT_EQ(Shape(FindSubMenu(menu, 2)->children), c.shape);
  }
  // A busy terminal: the pop-up has no leading separator.
  linux_->SetStatusBit(STATUS_BIT_BUSY, 1);
  request.context = Context(CommandNodeKind::TerminalLinux, false, false);
  request.context.scanRunning = true;
  request.context.scanCancelRequested = true;
  std::vector<MenuEntry> menu;
  ASSERT_TRUE(BuildContextMenuEntries(request, &menu));
  EXPECT_EQ(Shape(FindSubMenu(menu, 2)->children), "32791 -");
}

TEST_F(CommandTables, ContextMenusOfTheOtherNodes) {
  std::vector<MenuEntry> menu;
  ContextMenuRequest request;
  // The name of the Home node in its context menu comes from here: its caption below is "Fleet
  // (3)", request.name stays empty, and the texts still read 'Fleet'.
  request.homeName = "Fleet";
  // Home, standalone: no menu.
  request.context = Context(CommandNodeKind::Home, false, true);
  // The false return tells the caller that there is nothing to show, and no entries are added.
  EXPECT_FALSE(BuildContextMenuEntries(request, &menu));
  EXPECT_TRUE(menu.empty());
  // Empty space.
  request.context = Context(CommandNodeKind::None, false, false);
  ASSERT_TRUE(BuildContextMenuEntries(request, &menu));
  EXPECT_EQ(Shape(menu), "32779 - 32810");
  EXPECT_EQ(menu[0].text, "Add a group...");
  EXPECT_EQ(menu[2].text, "&Quit Harbix...");
  // Home, client-server.
  request.context = Context(CommandNodeKind::Home, true, false);
  request.caption = "Fleet (3)";
  ASSERT_TRUE(BuildContextMenuEntries(request, &menu));
  // Positions matter to the checks below: after three sub-menus, index 3 is 32784, index 4 a
  // separator and index 5 the edit item.
  EXPECT_EQ(Shape(menu), "[15] [16] [18] 32784 - 32792 - 32826 - 32810");
  EXPECT_EQ(menu[3].text, "Load configuration for all terminals of group 'Fleet'");
  EXPECT_EQ(menu[5].text, "Edit Fleet...");
  EXPECT_TRUE(menu[5].enabled);
  EXPECT_EQ(FindSubMenu(menu, 15)->text, "&Group");
  // The pop-ups name the group as the item below them does: its name, not
  // the count its caption adds.
  EXPECT_EQ(FindCommand(FindSubMenu(menu, 15)->children, kCmdGroupLoadConfig)->text,
            "Load configuration for all terminals of group 'Fleet'");
  // Compared with a direct GetCommandText call, so this check follows the label if its wording
  // changes.
  EXPECT_EQ(FindCommand(menu, kCmdGroupSendMessage)->text, GetCommandText(kCmdGroupSendMessage, "Fleet", "", ""));
  // A group: every command of its pop-ups, refused ones greyed.
  request.context = Context(CommandNodeKind::Group, false, false);
  request.caption = "Sales";
  ASSERT_TRUE(BuildContextMenuEntries(request, &menu));
  EXPECT_EQ(Shape(menu), "[15] [16] [18] - 32826 - 32810");
  const MenuEntry* group = FindSubMenu(menu, 15);
  // Eight is the full row count of kind 15: like the Terminal pop-up, this one greys refused
  // commands instead of dropping them.
  EXPECT_EQ(group->children.size(), 8u);
  EXPECT_FALSE(FindCommand(group->children, kCmdGroupDeployPackage)->enabled);
  EXPECT_TRUE(FindCommand(group->children, kCmdGroupSendMessage)->enabled);
  // A template.
  request.context = Context(CommandNodeKind::Template, true, false);
  request.caption = "Kiosk";
  ASSERT_TRUE(BuildContextMenuEntries(request, &menu));
  EXPECT_EQ(Shape(menu), "32833 32834 32835 32836 32873 32840 - 32810");
  EXPECT_EQ(menu[0].text, "Display template configuration 'Kiosk'...");
  EXPECT_FALSE(menu[1].enabled);  // the template folder only standalone
  // Ctrl and Shift with the right: the special information before the quit item.
  request.context = Context(CommandNodeKind::TerminalLinux, false, true);
  request.caption = "PC1";
  request.ctrlAndShift = true;
  ASSERT_TRUE(BuildContextMenuEntries(request, &menu));
  // Guards the index below: size() is unsigned, so subtracting 3 from a shorter menu would wrap
  // around.
  ASSERT_GE(menu.size(), 4u);
  // The last three entries are this item, a separator and the quit item.
  EXPECT_EQ(menu[menu.size() - 3].id, kCmdSpecialInfo);
  EXPECT_EQ(menu[menu.size() - 3].text, "Special terminal info...");
  request.context.adminRight = false;
  ASSERT_TRUE(BuildContextMenuEntries(request, &menu));
  // The item is left out altogether, not greyed. The right is asked for by the menu here, since
  // the enable rule itself allows this command on a Linux terminal without it.
  EXPECT_EQ(FindCommand(menu, kCmdSpecialInfo), nullptr);
}

// Whatever way a command arrives (menu, keyboard, double click, a command
// sent on by another), the dispatcher's entry check refuses what the menus
// grey.
TEST_F(CommandTables, DispatcherEntryCheckRefusesWhatTheMenusGrey) {
  // User commands must pass the same conditions as in the menus, while numbers that are not user
  // commands, such as 105 and 1752, are let through even with nothing selected. All cases run in
  // standalone mode.
  struct Case {
    int command;
    CommandNodeKind node;
    bool admin;
    bool allowed;
  } cases[] = {
      {kCmdRemoveTerminal, CommandNodeKind::TerminalLinux, false, true},  // the Delete key
      {kCmdRemoveTerminal, CommandNodeKind::Group, false, false},
      {kCmdApplyTemplate, CommandNodeKind::TerminalLinux, false, false},  // sent on by 32786 / 32789 with Ctrl
      {kCmdApplyTemplate, CommandNodeKind::TerminalLinux, true, true},
      {kCmdCreateTemplate, CommandNodeKind::TerminalLinux, false, true},   // sent on by 32788 with Ctrl
      {kCmdSshConnection, CommandNodeKind::TerminalWindows, true, false},  // sent on by 32785 with Ctrl
      {kCmdGroupApplyTemplate, CommandNodeKind::Group, false, false},
      {kCmdGroupsListApplyTemplate, CommandNodeKind::Group, false, false},
      {kCmdEditConfig, CommandNodeKind::TerminalLinux, false, false},
      {kCmdQuit, CommandNodeKind::None, false, true},
      // Notifications and the window's own commands carry their own checks.
      {kCmdConfigReadFailed, CommandNodeKind::None, false, true},
      {kCmdSelectItem, CommandNodeKind::None, false, true},
      {105, CommandNodeKind::None, false, true},
      {1752, CommandNodeKind::None, false, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsCommandAllowedAtDispatch(c.command, Context(c.node, false, c.admin)), c.allowed) << c.command;
}

}  // namespace HARBIX_TEST_FILE
