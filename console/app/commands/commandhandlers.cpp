/*
 * Maps each command id of the main window to its family and, where there is one, the function that
 * runs it. The rows are written by hand in no numeric order, sorted once by id on first use and
 * then kept unchanged for the life of the program, so that lookups can use a binary search. A
 * separate pass gathers the ids that the menu and text tables offer, which lets a caller compare
 * them with the rows. Nothing here runs a handler or checks a right; callers receive a row and act
 * on it.
 */
#include "console/app/commands/commandhandlers.h"

#include <algorithm>
#include <set>

#include "console/app/commands/applicationcommands.h"
#include "console/app/commands/configurationcommands.h"
#include "console/app/commands/groupcommands.h"
#include "console/app/commands/listcommands.h"
#include "console/app/commands/movecommands.h"
#include "console/app/commands/packagecommands.h"
#include "console/app/commands/templatecommands.h"
#include "console/app/commands/templatefilecommands.h"
#include "console/app/commands/terminalcommands.h"
#include "console/app/commands/toolcommands.h"
#include "console/ui/rules/commandtables.h"

namespace {

// The window's own commands and notifications that stand in no menu.
constexpr int kCmdTabConfigChangedId = 105;
constexpr int kIdRefreshButtonId = 1599;
constexpr int kCmdLoginAgainId = 1752;
constexpr int kCmdFirstLoginId = 1760;
constexpr int kCmdWindowTitleId = 1764;
// Unlike the other ids defined here, this one has a handler in the table, RunOtherMode; the rest
// have null there.
constexpr int kCmdRunOtherModeId = 32811;

using F = CommandFamily;

// Builds the whole table by value, sorted by id. It is meant to run once, through
// CommandHandlerRows, since FindCommandHandler returns pointers into that single copy.
std::vector<CommandHandlerRow> BuildRows() {
  // A new row may go anywhere in the list, but its id must not be there already. Rows of the
  // Window, Server and Notification families have a null handler, and those of the other families
  // name a function. Several ids may share one function, which tells them apart by its command
  // argument: RunTerminalPower serves kCmdTakeControl, kCmdRestart and kCmdShutdown.
  std::vector<CommandHandlerRow> rows = {
      {kCmdTabConfigChangedId, F::Window, nullptr},
      {kIdRefreshButtonId, F::Window, nullptr},
      {kCmdLoginAgainId, F::Server, nullptr},
      {kCmdFirstLoginId, F::Server, nullptr},
      {kCmdWindowTitleId, F::Window, nullptr},
      {kCmdDisconnect, F::Terminal, RunDisconnect},
      {kCmdRemoveTerminal, F::Terminal, RunRemoveTerminal},
      {kCmdLoadConfig, F::Terminal, RunLoadConfiguration},
      {kCmdTakeControl, F::Terminal, RunTerminalPower},
      {kCmdRemoveGroup, F::Application, RunRemoveGroup},
      {kCmdRestart, F::Terminal, RunTerminalPower},
      {kCmdSendConfig, F::Terminal, RunSendConfiguration},
      {kCmdAddGroup, F::Application, RunAddGroup},
      {kCmdGroupRestart, F::Group, RunGroupAction},
      {kCmdSendMessage, F::Terminal, RunSendMessage},
      {kCmdAdminToken, F::Tool, RunAdminToken},
      {kCmdGroupSendMessage, F::Group, RunGroupSendMessage},
      {kCmdGroupLoadConfig, F::Group, RunGroupAction},
      {kCmdOpenWorkDir, F::Terminal, RunOpenWorkingFolder},
      {kCmdSignatures, F::Terminal, RunModulesSignatures},
      {kCmdDisplayConfig, F::Terminal, RunDisplayConfiguration},
      {kCmdEditConfig, F::Terminal, RunEditConfiguration},
      {kCmdUpdateAgent, F::Terminal, RunUpdateAgent},
      {kCmdRenameTerminal, F::Terminal, RunRenameTerminal},
      {kCmdEditGroup, F::Application, RunEditGroup},
      {kCmdWakeUp, F::Terminal, RunWakeUp},
      {kCmdGroupWakeUp, F::Group, RunGroupAction},
      {kCmdSendConfigRestart, F::Terminal, RunSendConfiguration},
      {kCmdSetHostName, F::Terminal, RunSetHostName},
      {kCmdFactoryReset, F::Terminal, RunFactoryReset},
      {kCmdSetFactorySettings, F::Terminal, RunSetFactorySettings},
      {kCmdSendFactorySettings, F::Terminal, RunSendFactorySettings},
      {kCmdMoveTerminal, F::Application, RunMoveToGroup},
      {kCmdPasswordAuth, F::Terminal, RunPasswordAuthentication},
      {kCmdGroupSetHostName, F::Group, RunGroupHostNames},
      {kCmdGroupPackagesUrl, F::Package, RunGroupPackagesAddress},
      {kCmdGroupPasswordAuth, F::Group, RunGroupPasswordAuthentication},
      {kCmdExportList, F::List, RunExportTerminalsList},
      {kCmdImportList, F::List, RunImportTerminalsList},
      {kCmdSwitchMode, F::Application, RunSwitchExpertMode},
      {kCmdQuit, F::Window, nullptr},
      {kCmdRunOtherModeId, F::Application, RunOtherMode},
      {kCmdScan, F::Server, nullptr},
      {kCmdCancelScan, F::Server, nullptr},
      {kCmdSpecialInfo, F::Tool, RunTerminalInformation},
      {kCmdSshConnection, F::Tool, RunRemoteSession},
      {kCmdPreferences, F::Application, RunWindowDialog},
      {kCmdShutdown, F::Terminal, RunTerminalPower},
      {kCmdGroupShutdown, F::Group, RunGroupAction},
      {kCmdSearchTree, F::Tool, RunSearchTerminal},
      {kCmdSelectItem, F::Notification, nullptr},
      {kCmdPermanentPing, F::Terminal, RunPermanentPing},
      {kCmdSetSshInfo, F::Terminal, RunSetSshInfos},
      {kCmdGroupSetSshInfo, F::Group, RunGroupAction},
      {kCmdCreateTemplate, F::Template, RunCreateTemplate},
      {kCmdGroupApplyTemplate, F::Template, RunApplyTemplateToGroup},
      {kCmdDisplayTemplate, F::Template, RunDisplayTemplate},
      {kCmdOpenTemplateDir, F::Template, RunOpenTemplateFolder},
      {kCmdDeleteTemplate, F::Template, RunDeleteTemplate},
      {kCmdRenameTemplate, F::Template, RunRenameTemplate},
      {kCmdExportTemplate, F::Template, RunExportTemplate},
      {kCmdImportTemplate, F::Template, RunImportTemplate},
      {kCmdApplyTemplate, F::Template, RunApplyTemplate},
      {kCmdRemoveTemplate, F::Template, RunRemoveTerminalTemplate},
      {kCmdGroupsListApplyTemplate, F::Template, RunApplyTemplateToGroups},
      {kCmdGroupDeployPackage, F::Package, RunGroupDeployPackage},
      {kCmdAbout, F::Application, RunWindowDialog},
      {kCmdGroupRemoveTemplate, F::Template, RunRemoveGroupTemplate},
      {kCmdRdpConnection, F::Tool, RunRemoteSession},
      {kCmdDeployAgent, F::Tool, RunDeployAgent},
      {kCmdSetDateTime, F::Terminal, RunSetDateTime},
      {kCmdGroupSetDateTime, F::Group, RunGroupAction},
      {kCmdConfigReadFailed, F::Notification, nullptr},
      {kCmdHelp, F::Application, RunWindowDialog},
      {kCmdAgentLog, F::Terminal, RunAgentLog},
      {kCmdAgentLogArrived, F::Notification, nullptr},
      {kCmdAgentUpdated, F::Notification, nullptr},
      {kCmdShowLogs, F::List, RunOpenLogFiles},
      {kCmdTokenOtherTerminal, F::Tool, RunTokenOfOtherTerminal},
      {kCmdReassignFromIps, F::Application, RunReassignFromAddresses},
      {kCmdListUsb, F::Terminal, RunListUsbDevices},
      {kCmdProxyInfo, F::Application, RunWindowDialog},
      {kCmdLogout, F::Server, nullptr},
      {kCmdMoveTemplate, F::Application, RunMoveToGroup},
      {kCmdStatistics, F::Server, nullptr},
  };
  // FindCommandHandler's binary search needs this ascending order. The sort is not stable, so with
  // two rows of the same id it would be unspecified which one a lookup returns.
  std::sort(rows.begin(), rows.end(),
            [](const CommandHandlerRow& a, const CommandHandlerRow& b) { return a.command < b.command; });
  return rows;
}

}  // namespace

// Returns a string literal, so the caller may keep the pointer and must not free it.
const char* CommandFamilyName(CommandFamily family) {
  // With no default case, a compiler can warn when a new family is added without a name.
  switch (family) {
    case F::Window: return "window";
    case F::Notification: return "notification";
    case F::Server: return "server";
    case F::Terminal: return "terminal";
    case F::Group: return "group";
    case F::Template: return "template";
    case F::Package: return "package";
    case F::List: return "list";
    case F::Tool: return "tool";
    case F::Application: return "application";
  }
  // Reached only by a value that is none of the enumerators, such as a cast integer; the result is
  // then an empty string, not null.
  return "";
}

const std::vector<CommandHandlerRow>& CommandHandlerRows() {
  // Built on the first call, and only once even if several threads arrive together. The vector
  // never changes afterwards, so references and row pointers taken from it stay valid until the
  // program exits.
  static const std::vector<CommandHandlerRow> rows = BuildRows();
  return rows;
}

// The row returned belongs to the shared table. A row that is found may still have a null handler,
// so test that field before calling it.
const CommandHandlerRow* FindCommandHandler(int command) {
  const std::vector<CommandHandlerRow>& rows = CommandHandlerRows();
  // Finds the first row whose id is not below the command. For 1760 that is the kCmdFirstLoginId
  // row; for an id without a row it is the next higher one, or the end.
  const auto it = std::lower_bound(rows.begin(), rows.end(), command,
                                   [](const CommandHandlerRow& row, int value) { return row.command < value; });
  // The end test must come first, because the end iterator cannot be dereferenced. The equality
  // test then rejects a next higher row.
  return it != rows.end() && it->command == command ? &*it : nullptr;
}

std::vector<int> OfferedCommands() {
  // The set drops repeats, so a command found in several menus, or in both a menu and the texts,
  // is listed once.
  std::set<int> commands;
  // Both bounds are included. Menu rows without the kRowCommand flag are skipped.
  for (int kind = kFirstMenuKind; kind <= kLastMenuKind; ++kind)
    for (int i = 0; i < MenuRowCount(kind); ++i)
      if ((MenuRowFlags(kind, i) & kRowCommand) != 0) commands.insert(MenuCommandAt(kind, i));
  for (int i = 0; i < CommandTextRowCount(); ++i) {
    const int entry = CommandTextRowAt(i)->entry;
    // The text table may hold entries that are not commands, so only ids from kFirstCommandId to
    // kLastCommandId, both included, are taken. Menu ids above are not held to this range.
    if (entry >= kFirstCommandId && entry <= kLastCommandId) commands.insert(entry);
  }
  // A set iterates in ascending order, so the result needs no sort.
  return std::vector<int>(commands.begin(), commands.end());
}
