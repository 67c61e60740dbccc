// The console's command tables: every command the administrator can choose
// (menus, context menus, toolbar), the menus it stands in, the rights it
// needs, the node it acts on and its text; and the one rule that says
// whether a command is available.
//
// Rights are checked in one place. IsCommandEnabled consults the
// administrator flag of every row of a command, in every menu kind (a
// command that needs the right in one menu needs it everywhere), and
// GetCommandState adds the scanner states and the node corrections of the
// command-state update. The menus, the toolbar and the dispatcher all ask
// GetCommandState: the dispatcher asks it at its entry for every user
// command (IsUserCommand), whichever way the command arrived (menu,
// context menu, toolbar, keyboard, double click, or a command sent on by
// another command), so a command greyed in the menus cannot be reached by
// another path either.
//
// GUI-free: the windows build their menus from MenuEntry lists
// (console/ui/commandmenus.h).
#pragma once

#include <string>
#include <vector>

#include "commonlib/labeltext.h"

class CConfigurationObject;

// ---- command identifiers ----

enum ConsoleCommand : int {
  kCmdDisconnect = 32770,
  kCmdRemoveTerminal = 32772,
  kCmdLoadConfig = 32773,
  kCmdTakeControl = 32775,
  kCmdRemoveGroup = 32776,
  kCmdRestart = 32777,
  kCmdSendConfig = 32778,
  kCmdAddGroup = 32779,
  kCmdGroupRestart = 32780,
  kCmdSendMessage = 32781,
  kCmdAdminToken = 32782,
  kCmdGroupSendMessage = 32783,
  kCmdGroupLoadConfig = 32784,
  kCmdOpenWorkDir = 32785,
  kCmdSignatures = 32786,
  kCmdDisplayConfig = 32788,
  kCmdEditConfig = 32789,
  kCmdUpdateAgent = 32790,
  kCmdRenameTerminal = 32791,
  kCmdEditGroup = 32792,
  kCmdWakeUp = 32793,
  kCmdGroupWakeUp = 32794,
  kCmdSendConfigRestart = 32796,
  kCmdSetHostName = 32797,
  kCmdFactoryReset = 32798,
  kCmdSetFactorySettings = 32799,
  kCmdSendFactorySettings = 32800,
  kCmdMoveTerminal = 32801,
  kCmdPasswordAuth = 32802,
  kCmdGroupSetHostName = 32804,
  kCmdGroupPackagesUrl = 32805,
  kCmdGroupPasswordAuth = 32806,
  kCmdExportList = 32807,
  kCmdImportList = 32808,
  kCmdSwitchMode = 32809,
  kCmdQuit = 32810,
  kCmdScan = 32818,
  kCmdCancelScan = 32819,
  kCmdSpecialInfo = 32820,
  kCmdSshConnection = 32821,
  kCmdPreferences = 32822,
  kCmdShutdown = 32824,
  kCmdGroupShutdown = 32825,
  kCmdSearchTree = 32826,
  kCmdSelectItem = 32827,
  kCmdPermanentPing = 32828,
  kCmdSetSshInfo = 32829,
  kCmdGroupSetSshInfo = 32830,
  kCmdCreateTemplate = 32831,
  kCmdGroupApplyTemplate = 32832,
  kCmdDisplayTemplate = 32833,
  kCmdOpenTemplateDir = 32834,
  kCmdDeleteTemplate = 32835,
  kCmdRenameTemplate = 32836,
  kCmdExportTemplate = 32840,
  kCmdImportTemplate = 32841,
  kCmdApplyTemplate = 32842,
  kCmdRemoveTemplate = 32843,
  kCmdGroupsListApplyTemplate = 32844,
  kCmdGroupDeployPackage = 32845,
  kCmdAbout = 32846,
  kCmdGroupRemoveTemplate = 32847,
  kCmdRdpConnection = 32848,
  kCmdDeployAgent = 32849,
  kCmdSetDateTime = 32850,
  kCmdGroupSetDateTime = 32851,
  kCmdConfigReadFailed = 32852,
  kCmdHelp = 32853,
  kCmdAgentLog = 32854,
  kCmdAgentLogArrived = 32855,
  kCmdAgentUpdated = 32856,
  kCmdShowLogs = 32857,
  kCmdTokenOtherTerminal = 32862,
  kCmdReassignFromIps = 32863,
  kCmdListUsb = 32870,
  kCmdProxyInfo = 32871,
  kCmdLogout = 32872,
  kCmdMoveTemplate = 32873,
  kCmdStatistics = 32874,
};

// The range of command identifiers the command-state update answers.
constexpr int kFirstCommandId = 32768;
constexpr int kLastCommandId = 39999;

// ---- menu tables ----

// Menu kinds: -1 the main menu's root, 0 to 18 the sub-menus; 10, 11 and 14
// are the tops of the template, terminal and group context menus.
constexpr int kMenuKindMain = -1;
constexpr int kMenuKindAdvanced = 7;
constexpr int kMenuKindTemplateContext = 10;
constexpr int kMenuKindTerminalContext = 11;
constexpr int kMenuKindGroupContext = 14;
constexpr int kFirstMenuKind = -1;
constexpr int kLastMenuKind = 18;

// Row kinds; the bit 128 marks a row that the top level of a context menu
// takes.
enum MenuRowKind : int {
  kRowSubMenu = 16,
  kRowSeparator = 2048,
  kRowSeparatorContext = 2176,
  kRowCommand = 4096,
  kRowCommandContext = 4224,
  kRowContextBit = 128,
};

// The node kind a command acts on.
enum MenuTarget : int { kTargetAny = 0, kTargetTerminal = 1, kTargetGroup = 2, kTargetTemplate = 3 };

struct MenuRow {
  int entry;  // command id; sub-menu kind in a sub-menu row; 0 in a separator row
  int rowKind;
  int requiresAdmin;
  int requiresSecondRight;
  int target;
};

// Text kinds: which node name replaces the "%s" of a command's text.
enum CommandTextKind : int { kTextNoName = 0, kTextTerminal = 1, kTextGroup = 2, kTextTemplate = 3 };

struct CommandTextRow {
  int textKind;
  int entry;  // command id, or sub-menu kind
  unsigned labelId;
};

// Rows of a menu kind; 0 for a kind outside -1 to 18.
int MenuRowCount(int kind);
// The row of a kind; null outside the table.
const MenuRow* MenuRowAt(int kind, int index);
// The entry and the row kind of a row; 0 outside the table.
int MenuCommandAt(int kind, int index);
int MenuRowFlags(int kind, int index);
// All rows of all kinds.
int MenuRowTotal();

// The text rows; the first row whose entry matches counts.
int CommandTextRowCount();
const CommandTextRow* CommandTextRowAt(int index);
const CommandTextRow* FindCommandTextRow(int entry);

// 1 when some row of the command, in any menu kind, carries the flag.
int CommandRequiresAdmin(int command);
int CommandRequiresSecondRight(int command);

// Whether the command is one the administrator chooses (it has a text or
// stands in a menu table), as opposed to the notifications that workers
// and handlers post to the window.
bool IsUserCommand(int command);

// ---- texts ----

// Part one (menu text) and part two (tooltip) of a label, split at the
// first line feed, in the current interface language.
std::string LabelPartOne(unsigned labelId);
std::string LabelPartTwo(unsigned labelId);

// The menu text of a command or sub-menu kind; the name of its text kind
// stands for "%s", in single quotes when it is not empty. "" without text.
std::string GetCommandText(int entry, const std::string& groupName, const std::string& terminalName,
                           const std::string& templateName);
// Part one of the command's label, unchanged; "" without text row.
std::string GetCommandLabel(int command);
// Part two when not empty, else part one; "" without text row.
std::string GetCommandTip(int command);

// ---- the enable rule ----

// What the command acts on.
enum class CommandNodeKind { None, Home, Group, Template, TerminalLinux, TerminalWindows };

struct CommandContext {
  CommandNodeKind node = CommandNodeKind::None;
  // The terminal's object (null for other nodes, or a terminal without one).
  const CConfigurationObject* object = nullptr;
  bool nodeIsDefaultGroup = false;      // the node itself is the default-group node
  bool selectedIsDefaultGroup = false;  // the tree's selected item is the default-group node
  bool clientServer = false;
  bool adminRight = false;
  bool secondRight = true;  // every caller grants it
  // The terminal scanner: a scan runs; its cancel has been asked for.
  bool scanRunning = false;
  bool scanCancelRequested = false;
  // A login waits for the server's answer: the commands that change what
  // it uses or what it gives (the preferences, the expert mode switch) are
  // not offered until it ends.
  bool loginWaiting = false;
};

// The table's rule for a command or sub-menu kind. checkMark (may be null)
// receives the check mark (the password-authentication flag for 32802,
// else 0). The Home node counts as a group.
bool IsCommandEnabled(int command, const CommandContext& context, int* checkMark = nullptr);

// The states of the three commands that follow the terminal scanner: true
// with the state for 32818 (no scan runs), 32819 (a scan runs, no cancel
// asked yet) and 32849 (always); false for any other command, state left
// alone.
bool GetScanCommandStateRule(int command, bool scanRunning, bool cancelRequested, bool* state);

// The final state of a command for the menus, the toolbar and the
// dispatcher: the scanner states first, else IsCommandEnabled, then the
// node corrections (32776, 32792 and 32830 refused on the default group,
// 32792 still allowed on the Home node in client-server mode;
// 32784 available on the Home node; 32818 refused in client-server mode;
// 32826 only on a group or the Home node).
bool GetCommandState(int command, const CommandContext& context);

// The dispatcher's entry check: a user command passes only when its state
// (GetCommandState, for the node it is about to act on) allows it;
// notifications and the window's own commands (not user commands) pass.
bool IsCommandAllowedAtDispatch(int command, const CommandContext& context);

// ---- menus as data ----

struct MenuEntry {
  enum class Type { Command, Separator, SubMenu };
  Type type = Type::Command;
  int id = 0;  // command id, or the sub-menu kind
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::vector<MenuEntry> children;
};

// Names that stand for "%s" in the texts.
struct CommandNames {
  std::string group;
  std::string terminal;
  std::string templateName;
};
// The names a menu's texts carry for a node, in the main menu as in the
// node's context menu: a terminal's or a template's caption as the tree
// shows it; a group's (the Home node's) name, without the count of
// terminals its caption adds.
CommandNames MenuNamesFor(CommandNodeKind node, const std::string& caption, const std::string& name);

// The main menu for a selection: every row of kind -1 and, recursively, of
// its sub-menus; texts with the selection's names; sub-menus enabled after
// the rule, command items after GetCommandState, check marks after the
// rule. 32809 reads "Switch to e&xpert mode..." without the administrator
// right and "Switch to &user mode..." with it.
std::vector<MenuEntry> BuildMainMenuEntries(const CommandContext& context, const CommandNames& names);

// A fleet-tree node's context menu.
struct ContextMenuRequest {
  CommandContext context;  // node: the node under the cursor (None: empty space)
  std::string caption;     // the node's caption
  std::string name;        // the node's object's name (a group's)
  std::string homeName;    // the Home object's name
  bool ctrlAndShift = false;
};
// False when no menu is shown (the Home node in standalone mode).
bool BuildContextMenuEntries(const ContextMenuRequest& request, std::vector<MenuEntry>* entries);

// Every command id of a menu tree, in order (sub-menus walked).
std::vector<int> CollectCommandIds(const std::vector<MenuEntry>& entries);

// The main window's view of the tables (it owns one): the readers above
// under the names the window and the dispatcher use. Texts follow the
// interface language at the moment they are read.
class CCommandTable {
 public:
  int MenuRowCount(int kind) const { return ::MenuRowCount(kind); }
  int MenuCommandAt(int kind, int index) const { return ::MenuCommandAt(kind, index); }
  int MenuRowFlags(int kind, int index) const { return ::MenuRowFlags(kind, index); }
  int CommandRequiresAdmin(int command) const { return ::CommandRequiresAdmin(command); }
  int CommandRequiresSecondRight(int command) const { return ::CommandRequiresSecondRight(command); }
  std::string GetCommandText(int entry, const std::string& group, const std::string& terminal,
                             const std::string& templateName) const {
    return ::GetCommandText(entry, group, terminal, templateName);
  }
  std::string GetCommandLabel(int command) const { return ::GetCommandLabel(command); }
  std::string GetCommandTip(int command) const { return ::GetCommandTip(command); }
  bool IsCommandEnabled(int command, const CommandContext& context, int* checkMark = nullptr) const {
    return ::IsCommandEnabled(command, context, checkMark);
  }
};
