// The dispatcher's decisions without a display: the node of each command,
// the double click and the Delete key, drops, the failed-read box, the USB
// list, the server's addresses and the status texts of operations.
#include "console/app/dispatchrules.h"

#include <gtest/gtest.h>

#include "commonlib/labeltext.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/commandtables.h"

namespace HARBIX_TEST_FILE {

namespace {

// Holds no state of its own: each test builds its inputs and compares what plain functions return,
// so no window, tree or server is needed and the tests can run in any order.
class DispatchRules : public ::testing::Test {
 protected:
  // Runs once before the first test, so the tests that compare shown text find the labels in
  // place.
  static void SetUpTestSuite() { InstallLabelTable(); }
};

TEST_F(DispatchRules, EachCommandTakesItsNodeFromItsSource) {
  // A row gives the command, the flag passed with it and the source expected back. The flag
  // matters only for some commands: kCmdAddGroup goes to Home without it and to the command item
  // with it, while kCmdRestart takes the command item either way.
  struct Case {
    int command;
    bool commandItem;
    TargetSource source;
  } cases[] = {
      {kCmdRestart, true, TargetSource::CommandItem},
      {kCmdRestart, false, TargetSource::CommandItem},
      // The send commands take the selection even from a context menu.
      {kCmdSendConfig, true, TargetSource::Selection},
      {kCmdSendConfigRestart, true, TargetSource::Selection},
      {kCmdAddGroup, false, TargetSource::Home},
      {kCmdAddGroup, true, TargetSource::CommandItem},
      {kCmdSelectItem, true, TargetSource::Parameter},
      {kCmdConfigReadFailed, false, TargetSource::Parameter},
      {kCmdAgentLogArrived, false, TargetSource::Parameter},
      {kCmdAgentUpdated, false, TargetSource::Parameter},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CommandTargetSource(c.command, c.commandItem), c.source) << c.command << " " << c.commandItem;
}

// The scan commands pass the entry whatever the scanner does (they report
// a running scan themselves); their other conditions still hold.
TEST_F(DispatchRules, ScanCommandsKeepTheScannerStateToThemselves) {
  // The same context goes to both functions, so the running scan alone explains the difference:
  // the dispatch rule refuses kCmdScan, the entry check lets it through.
  CommandContext running;
  running.node = CommandNodeKind::Home;
  running.scanRunning = true;
  EXPECT_FALSE(IsCommandAllowedAtDispatch(kCmdScan, running));
  EXPECT_TRUE(IsAllowedAtEntry(kCmdScan, running));
  CommandContext idle;
  idle.node = CommandNodeKind::Home;
  EXPECT_TRUE(IsAllowedAtEntry(kCmdCancelScan, idle));
  // Reuses the idle context, changing only the mode, which shows that the entry check sets aside
  // the scanner state and not the whole rule.
  idle.clientServer = true;
  EXPECT_FALSE(IsAllowedAtEntry(kCmdScan, idle));
  // Every other command meets the tables' rule.
  CommandContext terminal;
  terminal.node = CommandNodeKind::TerminalLinux;
  EXPECT_FALSE(IsAllowedAtEntry(kCmdEditConfig, terminal));
  terminal.adminRight = true;
  // Compares the two functions with each other instead of with a fixed answer, so this line holds
  // whatever the tables decide once the right is given.
  EXPECT_EQ(IsAllowedAtEntry(kCmdEditConfig, terminal), IsCommandAllowedAtDispatch(kCmdEditConfig, terminal));
  // A context with nothing filled in is enough for this command, which takes its node from the
  // parameter.
  EXPECT_TRUE(IsAllowedAtEntry(kCmdConfigReadFailed, CommandContext()));
}

TEST_F(DispatchRules, DoubleClickReadsOrSendsTerminalsOnly) {
  // The command is 0 where the double click does nothing. Shift is decided before the changed
  // state: a changed Linux terminal with Shift and the right gives SSH, not a send.
  struct Case {
    DispatchNode node;
    bool changed, shift, admin;
    int command;
    bool stores;
  } cases[] = {
      {DispatchNode::TerminalLinux, false, false, false, kCmdLoadConfig, true},
      {DispatchNode::TerminalLinux, true, false, false, kCmdSendConfig, true},
      {DispatchNode::TerminalWindows, false, false, true, kCmdLoadConfig, false},
      {DispatchNode::TerminalWindows, true, false, true, kCmdSendConfig, false},
      {DispatchNode::Group, true, false, true, 0, false},
      {DispatchNode::Home, false, false, true, 0, false},
      {DispatchNode::Template, false, false, true, 0, false},
      // Shift: an SSH session for the administrator on a Linux terminal.
      {DispatchNode::TerminalLinux, true, true, true, kDoubleClickSsh, false},
      {DispatchNode::TerminalLinux, false, true, false, 0, false},
      {DispatchNode::TerminalWindows, false, true, true, 0, false},
  };
  // DoubleClickStoresPages sees only the node and Shift, so rows that differ just in the changed
  // state or the right must agree on it.
  for (const Case& c : cases) {
    EXPECT_EQ(DoubleClickCommand(c.node, c.changed, c.shift, c.admin), c.command) << static_cast<int>(c.node);
    EXPECT_EQ(DoubleClickStoresPages(c.node, c.shift), c.stores) << static_cast<int>(c.node);
  }
}

TEST_F(DispatchRules, DeleteKeyAndDrops) {
  EXPECT_EQ(DeleteKeyCommand(DispatchNode::Template), kCmdDeleteTemplate);
  EXPECT_EQ(DeleteKeyCommand(DispatchNode::TerminalLinux), kCmdRemoveTerminal);
  EXPECT_EQ(DeleteKeyCommand(DispatchNode::TerminalWindows), kCmdRemoveTerminal);
  EXPECT_EQ(DeleteKeyCommand(DispatchNode::Group), kCmdRemoveGroup);
  // 0 means the key has no command here, both for the root and for no node at all.
  EXPECT_EQ(DeleteKeyCommand(DispatchNode::Home), 0);
  EXPECT_EQ(DeleteKeyCommand(DispatchNode::None), 0);
  // Terminals and templates pass a drop on to their parent; a group or the root takes it itself.
  EXPECT_TRUE(DropGoesToParent(DispatchNode::TerminalLinux));
  EXPECT_TRUE(DropGoesToParent(DispatchNode::TerminalWindows));
  EXPECT_TRUE(DropGoesToParent(DispatchNode::Template));
  EXPECT_FALSE(DropGoesToParent(DispatchNode::Group));
  EXPECT_FALSE(DropGoesToParent(DispatchNode::Home));
}

TEST_F(DispatchRules, FailedReadNamesTheAddressUnlessAnotherTerminalHasIt) {
  // The flag, not the address, picks the label: with true the text leaves the address out, with
  // false it quotes it.
  const ConfigReadFailedBox other = ConfigReadFailedMessage(true, "10.0.0.7", kLanguageEnglish);
  EXPECT_EQ(other.label, 194u);
  EXPECT_EQ(other.text, "The terminal is not connected or switched off");
  const ConfigReadFailedBox alone = ConfigReadFailedMessage(false, "10.0.0.7", kLanguageEnglish);
  EXPECT_EQ(alone.label, 193u);
  EXPECT_NE(alone.text.find("'10.0.0.7'"), std::string::npos) << alone.text;
  // An address with a '%' is shown as it is, never read as a format.
  EXPECT_NE(ConfigReadFailedMessage(false, "%s%n", kLanguageEnglish).text.find("'%s%n'"), std::string::npos);
}

TEST_F(DispatchRules, UsbListHasAHeaderARuleAndOneLinePerDevice) {
  // No devices give an empty text, without even the header.
  EXPECT_EQ(UsbDevicesText({}), "");
  const std::string text = UsbDevicesText({"Acme,Stick 8G,0781,5567", "Lone"});
  // Columns are padded to 20, 25, 10 and 10 characters with " | " between them, so "Acme" gets 16
  // blanks before its separator.
  const std::string header =
      "Manufacturer         | Product                   | VendorID   | ProductID \r\n" + std::string(75, '-') + "\r\n";
  EXPECT_EQ(text.substr(0, header.size()), header);
  EXPECT_NE(text.find("Acme                 | Stick 8G                  | 0781       | 5567      \r\n"),
            std::string::npos)
      << text;
  // An entry with fewer than four comma-separated fields still yields a full line, its absent
  // columns blank.
  EXPECT_NE(text.find("Lone                 |                           |            |           \r\n"),
            std::string::npos)
      << text;
}

TEST_F(DispatchRules, OnlyAddressesFromTheServerAreTaken) {
  struct Case {
    const char* text;
    bool empty;
    bool accepted;
  } cases[] = {
      {"10.1.2.3", false, true},
      {"255.255.255.255", false, true},
      {"", false, false},
      {"", true, true},
      {"-t", true, false},
      {"10.1.2.3 -c 1", false, false},
      {"10.1.2.3;reboot", false, false},
      {"../../x", false, false},
      {"host.example", false, false},
      {"010.001.002.003", false, false},
      {"10.1.2", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsAcceptableServerAddress(c.text, c.empty), c.accepted) << c.text;
}

TEST_F(DispatchRules, OperationStatusTexts) {
  OperationProgressNotice progress;
  // The terminal is named by fields joined with slashes; the status texts show just the part
  // before the first one, here T1.
  progress.terminal = "T1/127.0.0.1/00:11:22:33:44:11/M/6.2";
  progress.operation = TerminalOperation::GetConfig;
  EXPECT_EQ(OperationProgressText(progress),
            std::string(TerminalOperationName(TerminalOperation::GetConfig)) + " 'T1'...");
  OperationFinishedNotice finished;
  finished.terminal = progress.terminal;
  finished.operation = TerminalOperation::SendConfig;
  finished.succeeded = true;
  EXPECT_EQ(OperationFinishedText(finished),
            std::string(TerminalOperationName(TerminalOperation::SendConfig)) + " 'T1': done");
  // The same notice turned into a failure: "done" gives way to the error text, with the detail
  // added after " - ".
  finished.succeeded = false;
  finished.errorText = "connection refused";
  finished.errorDetail = "port 22";
  EXPECT_EQ(OperationFinishedText(finished),
            std::string(TerminalOperationName(TerminalOperation::SendConfig)) + " 'T1': connection refused - port 22");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
