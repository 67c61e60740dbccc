/*
 * Describes the console's menus as constant rows and decides which commands are shown, how they
 * are worded and whether they may run. The rows feed the menu builders and the right checks alike,
 * since a command's flags are looked up across all kinds. IsCommandEnabled is the base rule;
 * GetCommandState asks the scanner state before it and applies corrections after it, and menu
 * items and IsCommandAllowedAtDispatch both use that final state. The builders return plain
 * MenuEntry trees, from which CollectCommandIds can read the command ids.
 */
#include "console/ui/rules/commandtables.h"

#include <array>

#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"

namespace {

// Shorthands of the rows.
constexpr MenuRow Sub(int kind) { return {kind, kRowSubMenu, 0, 0, kTargetAny}; }
// The plain and the context forms of separators and commands count alike in EveryRow and
// AllowedRows. The difference matters at the top level of the template and terminal context menus,
// which copy only the context forms.
constexpr MenuRow Sep() { return {0, kRowSeparator, 0, 0, kTargetAny}; }
constexpr MenuRow SepCtx() { return {0, kRowSeparatorContext, 0, 0, kTargetAny}; }
// Left out, admin and second are 0 and this row asks for no right. That does not lift a flag which
// another row of the same command carries, because the flags are searched in all kinds.
constexpr MenuRow Cmd(int id, int target, int admin = 0, int second = 0) {
  return {id, kRowCommand, admin, second, target};
}
constexpr MenuRow Ctx(int id, int target, int admin = 0, int second = 0) {
  return {id, kRowCommandContext, admin, second, target};
}
constexpr int A = kTargetAny, T = kTargetTerminal, G = kTargetGroup, P = kTargetTemplate;

// The numbers are menu kinds, so each one opens the table of that kind in kMenuKinds and takes its
// caption from the kTexts row with the same entry.
constexpr MenuRow kMain[] = {Sub(1), Sub(2), Sub(4), Sub(5), Sub(6), Sub(9)};
constexpr MenuRow kKind0[] = {Ctx(kCmdPreferences, A), SepCtx(), Ctx(kCmdQuit, A)};
constexpr MenuRow kKind1[] = {Ctx(kCmdSwitchMode, A, 0, 1),
                              SepCtx(),
                              Ctx(kCmdTokenOtherTerminal, A, 1, 1),
                              SepCtx(),
                              Ctx(kCmdPreferences, A),
                              SepCtx(),
                              Ctx(kCmdQuit, A)};
constexpr MenuRow kKind2[] = {Ctx(kCmdRenameTerminal, T), Ctx(kCmdRemoveTerminal, T), SepCtx(), Cmd(kCmdScan, A, 0, 1),
                              Cmd(kCmdCancelScan, A, 0, 1)};
constexpr MenuRow kKind3[] = {Ctx(kCmdDisplayTemplate, P), Ctx(kCmdOpenTemplateDir, P, 0, 1),
                              Ctx(kCmdExportTemplate, P)};
constexpr MenuRow kKind4[] = {Ctx(kCmdDisconnect, T), Ctx(kCmdTakeControl, T), Ctx(kCmdSshConnection, T),
                              Ctx(kCmdRdpConnection, T), Ctx(kCmdPermanentPing, T)};
constexpr MenuRow kKind5[] = {Ctx(kCmdRestart, T), Ctx(kCmdShutdown, T), Ctx(kCmdWakeUp, T)};
constexpr MenuRow kKind6[] = {Ctx(kCmdLoadConfig, T),
                              Ctx(kCmdSendConfig, T, 0, 1),
                              Ctx(kCmdSendConfigRestart, T, 0, 1),
                              SepCtx(),
                              Ctx(kCmdSetHostName, T),
                              Ctx(kCmdSetSshInfo, T, 1, 1),
                              Ctx(kCmdSetDateTime, T),
                              SepCtx(),
                              Ctx(kCmdSendMessage, T),
                              Ctx(kCmdAdminToken, T),
                              SepCtx(),
                              Ctx(kCmdOpenWorkDir, T),
                              SepCtx(),
                              Ctx(kCmdAgentLog, T),
                              SepCtx(),
                              Ctx(kCmdListUsb, T),
                              SepCtx(),
                              Sub(kMenuKindAdvanced),
                              Sep(),
                              Cmd(kCmdDeployAgent, A, 0, 1),
                              Sep(),
                              Cmd(kCmdImportList, A, 0, 1),
                              Cmd(kCmdExportList, A, 0, 1)};
constexpr MenuRow kKind7[] = {Ctx(kCmdDisplayConfig, T),
                              Ctx(kCmdEditConfig, T, 1, 1),
                              Ctx(kCmdUpdateAgent, T, 1),
                              Ctx(kCmdFactoryReset, T, 1, 1),
                              Ctx(kCmdSetFactorySettings, T, 1, 1),
                              Ctx(kCmdSendFactorySettings, T, 1, 1),
                              Ctx(kCmdSignatures, T, 1),
                              Ctx(kCmdPasswordAuth, T)};
constexpr MenuRow kKind8[] = {Ctx(kCmdAddGroup, A),
                              Ctx(kCmdGroupLoadConfig, G),
                              Ctx(kCmdGroupSendMessage, G),
                              Ctx(kCmdGroupSetHostName, G),
                              Ctx(kCmdGroupApplyTemplate, G),
                              Ctx(kCmdGroupsListApplyTemplate, G),
                              Ctx(kCmdGroupRemoveTemplate, G),
                              Ctx(kCmdGroupDeployPackage, G, 1),
                              Ctx(kCmdGroupSetSshInfo, G, 1, 1),
                              Ctx(kCmdGroupSetDateTime, G, 1),
                              Ctx(kCmdGroupPackagesUrl, G),
                              Ctx(kCmdGroupPasswordAuth, G),
                              Ctx(kCmdGroupRestart, G),
                              Ctx(kCmdGroupShutdown, G),
                              Ctx(kCmdGroupWakeUp, G),
                              SepCtx(),
                              Ctx(kCmdImportTemplate, G)};
constexpr MenuRow kKind9[] = {Ctx(kCmdShowLogs, A), SepCtx(), Ctx(kCmdHelp, A), SepCtx(), Ctx(kCmdAbout, A)};
constexpr MenuRow kKind10[] = {Ctx(kCmdDisplayTemplate, P), Ctx(kCmdOpenTemplateDir, P, 0, 1),
                               Ctx(kCmdDeleteTemplate, P),  Ctx(kCmdRenameTemplate, P),
                               Ctx(kCmdMoveTemplate, P),    Ctx(kCmdExportTemplate, P)};
// Kinds 2, 4 and 5 also hang from kMain, so a change to their rows reaches both places.
constexpr MenuRow kKind11[] = {Ctx(kCmdLoadConfig, T),
                               Ctx(kCmdSendConfig, T, 0, 1),
                               Ctx(kCmdSendConfigRestart, T, 0, 1),
                               Sub(12),
                               Sub(2),
                               Sub(4),
                               Sub(5)};
constexpr MenuRow kKind12[] = {Ctx(kCmdSetHostName, T),
                               Ctx(kCmdSetSshInfo, T, 1, 1),
                               Ctx(kCmdSetDateTime, T),
                               SepCtx(),
                               Ctx(kCmdSendMessage, T),
                               Ctx(kCmdAdminToken, T),
                               SepCtx(),
                               Ctx(kCmdOpenWorkDir, T),
                               SepCtx(),
                               Ctx(kCmdAgentLog, T),
                               SepCtx(),
                               Ctx(kCmdListUsb, T),
                               SepCtx(),
                               Sub(kMenuKindAdvanced),
                               SepCtx(),
                               Ctx(kCmdDeployAgent, A),
                               SepCtx(),
                               Ctx(kCmdImportList, A),
                               Ctx(kCmdExportList, A)};
constexpr MenuRow kKind13[] = {Ctx(kCmdCreateTemplate, T), Ctx(kCmdApplyTemplate, T, 1), Ctx(kCmdRemoveTemplate, T, 1)};
constexpr MenuRow kKind14[] = {Sub(15), Sub(16), Sub(18)};
constexpr MenuRow kKind15[] = {Ctx(kCmdGroupLoadConfig, G),     Ctx(kCmdGroupDeployPackage, G, 1),
                               Ctx(kCmdGroupPackagesUrl, G),    Ctx(kCmdGroupSendMessage, G),
                               Ctx(kCmdGroupSetHostName, G),    Ctx(kCmdGroupSetSshInfo, G, 1, 1),
                               Ctx(kCmdGroupSetDateTime, G, 1), Ctx(kCmdGroupPasswordAuth, G)};
constexpr MenuRow kKind16[] = {Ctx(kCmdEditGroup, G), Ctx(kCmdRemoveGroup, G)};
constexpr MenuRow kKind17[] = {Ctx(kCmdGroupApplyTemplate, G, 1), Ctx(kCmdGroupsListApplyTemplate, G, 1),
                               Ctx(kCmdGroupRemoveTemplate, G, 1), Ctx(kCmdImportTemplate, G)};
constexpr MenuRow kKind18[] = {Ctx(kCmdGroupRestart, G), Ctx(kCmdGroupShutdown, G), Ctx(kCmdGroupWakeUp, G)};

// Keeps the length beside the pointer, because the row tables differ in length and the array of
// kinds needs one element type.
struct MenuKindTable {
  const MenuRow* rows;
  int count;
};
// Takes the length from the array's type, so a row can be added to a table without a count to
// adjust.
template <size_t N>
constexpr MenuKindTable Kind(const MenuRow (&rows)[N]) {
  return {rows, static_cast<int>(N)};
}
// Index: kind + 1.
constexpr std::array<MenuKindTable, 20> kMenuKinds = {
    Kind(kMain),   Kind(kKind0),  Kind(kKind1),  Kind(kKind2),  Kind(kKind3),  Kind(kKind4),  Kind(kKind5),
    Kind(kKind6),  Kind(kKind7),  Kind(kKind8),  Kind(kKind9),  Kind(kKind10), Kind(kKind11), Kind(kKind12),
    Kind(kKind13), Kind(kKind14), Kind(kKind15), Kind(kKind16), Kind(kKind17), Kind(kKind18)};

constexpr int N0 = kTextNoName, N1 = kTextTerminal, N2 = kTextGroup, N3 = kTextTemplate;
// Sub-menu kinds and command ids share the entry column, so the two number ranges must not
// overlap. FindCommandTextRow stops at the first match, and a second row for the same entry would
// have no effect.
constexpr CommandTextRow kTexts[] = {
    // sub-menus
    {N0, 0, 958},
    {N0, 1, 959},
    {N0, 2, 961},
    {N0, 3, 960},
    {N0, 4, 962},
    {N0, 5, 963},
    {N0, 6, 964},
    {N1, 7, 1017},
    {N0, 8, 974},
    {N0, 9, 976},
    {N1, 12, 965},
    {N1, 13, 966},
    {N2, 15, 975},
    {N2, 16, 961},
    {N2, 17, 966},
    {N2, 18, 963},
    // commands without a name
    {N0, kCmdAddGroup, 1030},
    {N0, kCmdExportList, 972},
    {N0, kCmdImportList, 971},
    {N0, kCmdSwitchMode, 977},
    {N0, kCmdQuit, 983},
    {N0, kCmdScan, 969},
    {N0, kCmdCancelScan, 970},
    {N0, kCmdPreferences, 967},
    {N0, kCmdSearchTree, 1022},
    {N0, kCmdImportTemplate, 1028},
    {N0, kCmdAbout, 1048},
    {N0, kCmdDeployAgent, 968},
    {N0, kCmdHelp, 1049},
    {N0, kCmdShowLogs, 1047},
    {N0, kCmdTokenOtherTerminal, 998},
    {N0, kCmdReassignFromIps, 999},
    {N0, kCmdProxyInfo, 980},
    {N0, kCmdLogout, 981},
    {N0, kCmdStatistics, 982},
    // commands on a terminal
    {N1, kCmdDisconnect, 988},
    {N1, kCmdRemoveTerminal, 1006},
    {N1, kCmdLoadConfig, 985},
    {N1, kCmdTakeControl, 1005},
    {N1, kCmdRestart, 1001},
    {N1, kCmdSendConfig, 986},
    {N1, kCmdSendMessage, 996},
    {N1, kCmdAdminToken, 997},
    {N1, kCmdOpenWorkDir, 1007},
    {N1, kCmdSignatures, 1016},
    {N1, kCmdDisplayConfig, 1010},
    {N1, kCmdEditConfig, 1011},
    {N1, kCmdUpdateAgent, 1012},
    {N1, kCmdRenameTerminal, 995},
    {N1, kCmdWakeUp, 1004},
    {N1, kCmdSendConfigRestart, 987},
    {N1, kCmdSetHostName, 993},
    {N1, kCmdFactoryReset, 1013},
    {N1, kCmdSetFactorySettings, 1014},
    {N1, kCmdSendFactorySettings, 1015},
    {N1, kCmdMoveTerminal, 1009},
    {N1, kCmdPasswordAuth, 1018},
    {N1, kCmdSpecialInfo, 1021},
    {N1, kCmdSshConnection, 1019},
    {N1, kCmdShutdown, 1003},
    {N1, kCmdPermanentPing, 1002},
    {N1, kCmdSetSshInfo, 994},
    {N1, kCmdCreateTemplate, 990},
    {N1, kCmdApplyTemplate, 991},
    {N1, kCmdRemoveTemplate, 992},
    {N1, kCmdRdpConnection, 1020},
    {N1, kCmdSetDateTime, 1000},
    {N1, kCmdAgentLog, 1008},
    {N1, kCmdListUsb, 989},
    // commands on a group
    {N2, kCmdRemoveGroup, 1045},
    {N2, kCmdGroupRestart, 1041},
    {N2, kCmdGroupSendMessage, 1032},
    {N2, kCmdGroupLoadConfig, 1031},
    {N2, kCmdEditGroup, 1044},
    {N2, kCmdGroupWakeUp, 1043},
    {N2, kCmdGroupSetHostName, 1033},
    {N2, kCmdGroupPackagesUrl, 1039},
    {N2, kCmdGroupPasswordAuth, 1040},
    {N2, kCmdGroupShutdown, 1042},
    {N2, kCmdGroupSetSshInfo, 1037},
    {N2, kCmdGroupApplyTemplate, 1034},
    {N2, kCmdGroupsListApplyTemplate, 973},
    {N2, kCmdGroupDeployPackage, 1036},
    {N2, kCmdGroupRemoveTemplate, 1035},
    {N2, kCmdGroupSetDateTime, 1038},
    // commands on a template
    {N3, kCmdDisplayTemplate, 1023},
    {N3, kCmdOpenTemplateDir, 1024},
    {N3, kCmdDeleteTemplate, 1025},
    {N3, kCmdRenameTemplate, 1026},
    {N3, kCmdExportTemplate, 1027},
    {N3, kCmdMoveTemplate, 1029},
};

// Sub-menu rows hold a kind in their entry field and separators hold 0, so a search for a command
// id has to pass this test first.
bool IsCommandRow(const MenuRow& row) { return row.rowKind == kRowCommand || row.rowKind == kRowCommandContext; }

// 1 when a command row of the command carries the flag, in any kind.
template <typename Flag>
int AnyRowFlag(int command, Flag flag) {
  // All kinds are searched, not just the menu on screen: kCmdGroupApplyTemplate carries no
  // administrator flag in kKind8 but does in kKind17, so it needs the right everywhere.
  for (const MenuKindTable& kind : kMenuKinds)
    for (int i = 0; i < kind.count; ++i)
      if (IsCommandRow(kind.rows[i]) && kind.rows[i].entry == command && flag(kind.rows[i])) return 1;
  return 0;
}

// Splits a label at its first line feed. "Restart\nRestarts it" gives "Restart" as part 1 and
// "Restarts it" as part 2; later line feeds stay in part 2. A label without a line feed is all
// part 1, and its part 2 is empty.
std::string LabelPart(unsigned labelId, int part) {
  const std::string text = GetLabelText(GetInterfaceLanguage(), 0, labelId);
  const size_t lf = text.find('\n');
  if (part == 1) return lf == std::string::npos ? text : text.substr(0, lf);
  return lf == std::string::npos ? std::string() : text.substr(lf + 1);
}

// Tests IsTerminal before the cast, since the context's object may be null or of another sort; the
// caller gets null in both cases.
const CConfigurationTerminal* TerminalOf(const CConfigurationObject* object) {
  return object && object->IsTerminal() ? static_cast<const CConfigurationTerminal*>(object) : nullptr;
}

}  // namespace

int MenuRowCount(int kind) {
  if (kind < kFirstMenuKind || kind > kLastMenuKind) return 0;
  // The main menu is kind -1 and sits at index 0, hence the added one.
  return kMenuKinds[kind + 1].count;
}

const MenuRow* MenuRowAt(int kind, int index) {
  // This covers the kind as well: an unknown kind has 0 rows, so no index passes and the array
  // below is not read out of range.
  if (index < 0 || index >= MenuRowCount(kind)) return nullptr;
  return &kMenuKinds[kind + 1].rows[index];
}

// Gives the command id, or the kind for a sub-menu row. 0 stands for a separator as well as for a
// row that does not exist.
int MenuCommandAt(int kind, int index) {
  const MenuRow* row = MenuRowAt(kind, index);
  return row ? row->entry : 0;
}

int MenuRowFlags(int kind, int index) {
  const MenuRow* row = MenuRowAt(kind, index);
  return row ? row->rowKind : 0;
}

int MenuRowTotal() {
  int total = 0;
  for (const MenuKindTable& kind : kMenuKinds) total += kind.count;
  return total;
}

int CommandTextRowCount() { return static_cast<int>(std::size(kTexts)); }

const CommandTextRow* CommandTextRowAt(int index) {
  if (index < 0 || index >= CommandTextRowCount()) return nullptr;
  return &kTexts[index];
}

// The result points into the constant table and so stays valid. Null means the entry has no text,
// which the text functions below answer with an empty string.
const CommandTextRow* FindCommandTextRow(int entry) {
  for (const CommandTextRow& row : kTexts)
    if (row.entry == entry) return &row;
  return nullptr;
}

int CommandRequiresAdmin(int command) {
  return AnyRowFlag(command, [](const MenuRow& row) { return row.requiresAdmin != 0; });
}

int CommandRequiresSecondRight(int command) {
  return AnyRowFlag(command, [](const MenuRow& row) { return row.requiresSecondRight != 0; });
}

// A command counts when it has a text or stands in some menu row, so those known only to the text
// table, such as kCmdStatistics, are covered too. A hit in that table is not enough by itself, as
// it also lists sub-menu kinds; the range test comes first for that reason.
bool IsUserCommand(int command) {
  if (command < kFirstCommandId || command > kLastCommandId) return false;
  return FindCommandTextRow(command) != nullptr || AnyRowFlag(command, [](const MenuRow&) { return true; });
}

std::string LabelPartOne(unsigned labelId) { return LabelPart(labelId, 1); }
std::string LabelPartTwo(unsigned labelId) { return LabelPart(labelId, 2); }

std::string GetCommandText(int entry, const std::string& groupName, const std::string& terminalName,
                           const std::string& templateName) {
  const CommandTextRow* row = FindCommandTextRow(entry);
  if (!row) return "";
  const std::string text = LabelPartOne(row->labelId);
  if (text.empty() || row->textKind == kTextNoName) return text;
  const std::string& name = row->textKind == kTextTerminal ? terminalName
                            : row->textKind == kTextGroup  ? groupName
                                                           : templateName;
  // The quotes are added only around a name that exists: Lab goes in as 'Lab', while an empty name
  // is passed on empty and leaves no bare pair of quotes in the text.
  return ReplaceNamePlaceholder(text, name.empty() ? name : "'" + name + "'");
}

// Does no name replacement, so a placeholder in the label would stay visible. It suits entries
// whose text names nothing, as the search and quit items do.
std::string GetCommandLabel(int command) {
  const CommandTextRow* row = FindCommandTextRow(command);
  return row ? LabelPartOne(row->labelId) : "";
}

std::string GetCommandTip(int command) {
  const CommandTextRow* row = FindCommandTextRow(command);
  if (!row) return "";
  std::string tip = LabelPartTwo(row->labelId);
  // Labels of one line have no second part, so their caption doubles as the tip.
  return tip.empty() ? LabelPartOne(row->labelId) : tip;
}

// Gathers the facts about the node, refuses on a lacking administrator right and then lets the
// switch choose the condition. The result is not the final word: GetCommandState corrects it for
// some commands, so callers that grey or run a command should ask there. checkMark may be null;
// otherwise it is set on every path.
bool IsCommandEnabled(int command, const CommandContext& context, int* checkMark) {
  if (checkMark) *checkMark = 0;
  const bool isTerminal =
      context.node == CommandNodeKind::TerminalLinux || context.node == CommandNodeKind::TerminalWindows;
  const bool isHome = context.node == CommandNodeKind::Home;
  // Home counts as a group, so the group commands are open on it as well. Where Home differs,
  // single cases here and in GetCommandState say so.
  const bool isGroup = context.node == CommandNodeKind::Group || isHome;
  const bool isTemplate = context.node == CommandNodeKind::Template;
  // A terminal node can still give null here when the context's object is missing or no terminal.
  // The status is then 0 and isFree, isLinux, isWindows, loaded and changed are all false, which
  // refuses the commands that depend on them.
  const CConfigurationTerminal* terminal = isTerminal ? TerminalOf(context.object) : nullptr;
  const DWORD status = terminal ? terminal->GetStatus() : 0;
  // Groups set this too, but each case that uses isLinux also asks for isTerminal, so this opens
  // nothing on a group by itself.
  const bool isLinux = (terminal && terminal->GetType() == CONFIG_TYPE_TERMINAL_LINUX) || isGroup;
  const bool isWindows = terminal && terminal->GetType() == CONFIG_TYPE_TERMINAL_WINDOWS;
  const bool isFree = terminal && !(status & STATUS_BUSY);
  const bool loaded = status & STATUS_CONFIG_LOADED;
  const bool changed = status & STATUS_CONFIG_CHANGED;
  const bool clientServer = context.clientServer;

  // Stands before the refusals, so the mark shows the terminal's setting even when the command
  // itself is refused.
  if (command == kCmdPasswordAuth && checkMark && terminal) *checkMark = terminal->m_useAuthentPassword ? 1 : 0;

  // The administrator flag counts for every command that carries it.
  if (CommandRequiresAdmin(command) && !context.adminRight) return false;
  // Unlike the administrator test, this one does not end the call. It takes effect only in the
  // cases that name secondGate, so a command flagged for the second right needs it in its case as
  // well.
  const bool secondGate = !(CommandRequiresSecondRight(command) && !context.secondRight);

  // A command without a case is refused by the default, unless GetScanCommandStateRule answers for
  // it first or GetCommandState corrects the result.
  switch (command) {
    // sub-menus
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
    case 9:
    case 12:
    case 13:
    case 15:
    case 16:
    case 17:
    case 18: return true;
    case kMenuKindAdvanced: return secondGate && isTerminal;
    case kCmdSwitchMode:
    case kCmdPreferences: return !context.loginWaiting;
    case kCmdAddGroup:
    case kCmdQuit:
    case 32811:
    case kCmdGroupsListApplyTemplate:
    case kCmdAbout:
    case kCmdHelp:
    case kCmdShowLogs:
    case kCmdProxyInfo:
    case kCmdLogout: return true;
    case kCmdTakeControl:
    case kCmdOpenWorkDir:
    case kCmdRenameTerminal:
    case kCmdWakeUp:
    case kCmdMoveTerminal:
    case kCmdPermanentPing: return secondGate && isTerminal;
    case kCmdRemoveTerminal:
    case kCmdLoadConfig:
    case kCmdRestart:
    case kCmdShutdown:
    case kCmdApplyTemplate:
    case kCmdSetDateTime: return secondGate && isTerminal && isFree;
    case kCmdSendConfig:
    // Needs an idle terminal with a pending change: either STATUS_BUSY set or
    // STATUS_CONFIG_CHANGED clear is enough to refuse.
    case kCmdSendConfigRestart: return secondGate && isTerminal && isFree && changed;
    case kCmdDisplayConfig:
    case kCmdCreateTemplate: return secondGate && isTerminal && isFree && loaded;
    case kCmdDisconnect: return secondGate && isTerminal && isLinux && loaded;
    case kCmdEditConfig: return secondGate && isTerminal && isLinux && isFree && loaded;
    case kCmdSendMessage:
    case kCmdAdminToken:
    case kCmdSignatures:
    case kCmdFactoryReset:
    case kCmdSetFactorySettings:
    case kCmdSendFactorySettings: return secondGate && isTerminal && isLinux && isFree;
    case kCmdRemoveTemplate:
      // The order matters: isFree is false for a null terminal, so the template name is read only
      // from a real one.
      return secondGate && isTerminal && isLinux && isFree && !terminal->GetTemplateName().empty();
    case kCmdUpdateAgent: return secondGate && isTerminal && isWindows && isFree;
    case kCmdSpecialInfo:
    case kCmdSshConnection:
    case kCmdSetSshInfo:
    case kCmdListUsb:
    case kCmdPasswordAuth: return secondGate && isTerminal && isLinux;
    case kCmdRdpConnection:
    case kCmdAgentLog: return secondGate && isTerminal && isWindows;
    case kCmdSetHostName:
      // No isFree stands in front here, so the pointer gets its own test before it is dereferenced
      // for the lookup.
      return secondGate && isTerminal && terminal && !GetConfigValue(*terminal, "network", "name", 1).empty();
    case kCmdGroupRestart:
    case kCmdGroupSendMessage:
    case kCmdGroupLoadConfig:
    case kCmdGroupWakeUp:
    case kCmdGroupSetHostName:
    case kCmdGroupPackagesUrl:
    case kCmdGroupPasswordAuth:
    case kCmdGroupShutdown:
    case kCmdGroupSetSshInfo:
    case kCmdGroupApplyTemplate:
    case kCmdImportTemplate:
    case kCmdGroupDeployPackage:
    case kCmdGroupRemoveTemplate:
    case kCmdGroupSetDateTime: return isGroup;
    case kCmdRemoveGroup: return isGroup && !context.selectedIsDefaultGroup;
    case kCmdEditGroup:
      // Outside client-server mode the default group is refused. Inside it this rule lets every
      // group node pass, and GetCommandState then takes the default group out again, except for
      // Home.
      if (isHome && clientServer) return true;
      return isGroup && (clientServer || !context.selectedIsDefaultGroup);
    case kCmdDisplayTemplate:
    case kCmdDeleteTemplate:
    case kCmdRenameTemplate:
    case kCmdExportTemplate:
    case kCmdMoveTemplate: return isTemplate;
    case kCmdOpenTemplateDir: return isTemplate && !clientServer;
    case kCmdExportList:
    case kCmdImportList: return !clientServer;
    case kCmdTokenOtherTerminal: return context.adminRight;
    // This command stands in no menu row and so carries no administrator flag; the right has to be
    // tested in the case itself.
    case kCmdReassignFromIps: return context.adminRight && clientServer;
    case kCmdStatistics: return clientServer;
    default: return false;
  }
}

// Returns whether the command belongs to the scanner and writes *state only then, so callers must
// test the result or preset the value. While a running scan has a cancel request pending, both
// kCmdScan and kCmdCancelScan are refused; once it has ended, kCmdScan is open again.
bool GetScanCommandStateRule(int command, bool scanRunning, bool cancelRequested, bool* state) {
  switch (command) {
    case kCmdScan: *state = !scanRunning; return true;
    case kCmdCancelScan: *state = scanRunning && !cancelRequested; return true;
    case kCmdDeployAgent: *state = true; return true;
    default: return false;
  }
}

// Works in three steps: the scanner state or else the base rule, then corrections for single
// commands, then the administrator right once more. The order counts, because a correction may set
// to true what the rule refused, and only the last step can take that back.
bool GetCommandState(int command, const CommandContext& context) {
  bool state = false;
  if (!GetScanCommandStateRule(command, context.scanRunning, context.scanCancelRequested, &state))
    state = IsCommandEnabled(command, context);
  const bool groupOrHome = context.node == CommandNodeKind::Group || context.node == CommandNodeKind::Home;
  switch (command) {
    case kCmdRemoveGroup:
    case kCmdGroupSetSshInfo:
      // The rule reads selectedIsDefaultGroup, while this reads nodeIsDefaultGroup, a separate
      // field of the context. For kCmdRemoveGroup either one being set is enough to refuse.
      if (context.nodeIsDefaultGroup) state = false;
      break;
    case kCmdEditGroup:
      // The Home node is the default group, yet in client-server mode it
      // is edited (its name, limits and root password live on the server).
      if (context.nodeIsDefaultGroup && !(context.clientServer && context.node == CommandNodeKind::Home)) state = false;
      break;
    case kCmdGroupLoadConfig:
      if (context.node == CommandNodeKind::Home) state = true;
      break;
    case kCmdScan:
      // Overrides the scanner state, which would offer a scan whenever none is running.
      if (context.clientServer) state = false;
      break;
    // Replaces whatever came before, so the node alone decides about the search.
    case kCmdSearchTree: state = groupOrHome; break;
    default: break;
  }
  // Whatever the corrections say, a command that needs the administrator
  // right is refused without it.
  if (CommandRequiresAdmin(command) && !context.adminRight) state = false;
  return state;
}

// Ids that are not user commands pass, as the tables hold no rule for them. A user command is
// judged by the same state that greys its menu item, so it cannot run while greyed, whichever way
// its id arrived.
bool IsCommandAllowedAtDispatch(int command, const CommandContext& context) {
  return !IsUserCommand(command) || GetCommandState(command, context);
}

// ---- menus as data ----

namespace {

MenuEntry Separator() {
  MenuEntry e;
  e.type = MenuEntry::Type::Separator;
  return e;
}

MenuEntry CommandEntry(int id, std::string text, bool enabled, bool checked) {
  MenuEntry e;
  e.type = MenuEntry::Type::Command;
  e.id = id;
  e.text = std::move(text);
  e.enabled = enabled;
  e.checked = checked;
  return e;
}

std::string TextOf(int entry, const CommandNames& names) {
  return GetCommandText(entry, names.group, names.terminal, names.templateName);
}

// Every row of a kind, recursively: the main menu's shape.
// Every row of a kind, the nested sub-menus the same way; `command` makes
// the item of a command row.
template <typename CommandItem>
std::vector<MenuEntry> EveryRow(int kind, const CommandContext& context, const CommandNames& names,
                                const CommandItem& command) {
  std::vector<MenuEntry> out;
  for (int i = 0; i < MenuRowCount(kind); ++i) {
    const MenuRow& row = *MenuRowAt(kind, i);
    if (row.rowKind == kRowSubMenu) {
      MenuEntry e;
      e.type = MenuEntry::Type::SubMenu;
      e.id = row.entry;
      e.text = TextOf(row.entry, names);
      e.enabled = IsCommandEnabled(row.entry, context);
      // The children are built even when the sub-menu itself is disabled. The recursion has no
      // depth limit, so a Sub row must not lead back to a kind that contains it.
      e.children = EveryRow(row.entry, context, names, command);
      out.push_back(std::move(e));
    } else if (row.rowKind == kRowSeparator || row.rowKind == kRowSeparatorContext) {
      out.push_back(Separator());
    } else {
      out.push_back(command(row.entry));
    }
  }
  return out;
}

std::vector<MenuEntry> MainMenuRows(int kind, const CommandContext& context, const CommandNames& names) {
  return EveryRow(kind, context, names, [&](int entry) {
    int check = 0;
    // Called for the check mark alone. The result is dropped because the item's state comes from
    // GetCommandState, which includes the scanner state and the corrections.
    IsCommandEnabled(entry, context, &check);
    std::string text = TextOf(entry, names);
    // The text table has one label per command, so the other wording of the mode switch, label 978
    // without the administrator right, is chosen here.
    if (entry == kCmdSwitchMode) text = LabelPartOne(context.adminRight ? 977 : 978);
    return CommandEntry(entry, std::move(text), GetCommandState(entry, context), check != 0);
  });
}

// Rule, or the scanner state for the three scanner commands.
bool RuleOrScanState(int command, const CommandContext& context) {
  // Leaves out the corrections of GetCommandState, so it settles whether AllowedRows lists a
  // command, not whether the item is enabled. In client-server mode with no scan running, kCmdScan
  // passes here and is listed, but ContextCommand then greys it.
  bool state = false;
  if (GetScanCommandStateRule(command, context.scanRunning, context.scanCancelRequested, &state)) return state;
  return IsCommandEnabled(command, context);
}

// A command item of a context menu: text, final state, check mark.
MenuEntry ContextCommand(int id, const CommandContext& context, const CommandNames& names) {
  int check = 0;
  IsCommandEnabled(id, context, &check);
  return CommandEntry(id, TextOf(id, names), GetCommandState(id, context), check != 0);
}

// Every row of a kind as a context menu shows it.
std::vector<MenuEntry> AllRows(int kind, const CommandContext& context, const CommandNames& names) {
  return EveryRow(kind, context, names, [&](int entry) { return ContextCommand(entry, context, names); });
}

// Only the commands the rule allows; a separator only right after an
// appended command.
std::vector<MenuEntry> AllowedRows(int kind, const CommandContext& context, const CommandNames& names,
                                   bool greyRefused) {
  std::vector<MenuEntry> out;
  // Prevents a leading separator and doubled ones where commands were left out. The rows command,
  // separator, refused command, separator give the command and one separator. A separator after
  // the last listed command is kept.
  bool lastWasCommand = false;
  for (int i = 0; i < MenuRowCount(kind); ++i) {
    const MenuRow& row = *MenuRowAt(kind, i);
    if (row.rowKind == kRowSeparator || row.rowKind == kRowSeparatorContext) {
      if (lastWasCommand) out.push_back(Separator());
      lastWasCommand = false;
    } else if (IsCommandRow(row)) {
      // With greyRefused set, refused commands stay in the list and ContextCommand greys them.
      // Sub-menu rows match neither branch, so a kind with nested sub-menus loses them here.
      if (!greyRefused && !RuleOrScanState(row.entry, context)) continue;
      out.push_back(ContextCommand(row.entry, context, names));
      lastWasCommand = true;
    }
  }
  return out;
}

// Takes finished children, so the caller chooses between AllRows and AllowedRows. If every row was
// left out, the sub-menu still appears, without children.
MenuEntry SubMenuEntry(int kind, std::vector<MenuEntry> children, const CommandContext& context,
                       const CommandNames& names) {
  MenuEntry e;
  e.type = MenuEntry::Type::SubMenu;
  e.id = kind;
  e.text = TextOf(kind, names);
  e.enabled = IsCommandEnabled(kind, context);
  e.children = std::move(children);
  return e;
}

}  // namespace

// Fills only the name that fits the node's sort, so texts about the other sorts get an empty name.
// Groups and Home prefer name and fall back on the caption when it is empty; terminals and
// templates use the caption.
CommandNames MenuNamesFor(CommandNodeKind node, const std::string& caption, const std::string& name) {
  CommandNames names;
  switch (node) {
    case CommandNodeKind::TerminalLinux:
    case CommandNodeKind::TerminalWindows: names.terminal = caption; break;
    case CommandNodeKind::Template: names.templateName = caption; break;
    case CommandNodeKind::Group:
    case CommandNodeKind::Home: names.group = name.empty() ? caption : name; break;
    case CommandNodeKind::None: break;
  }
  return names;
}

// The caller supplies the names here, while the context menu derives them from its own node.
std::vector<MenuEntry> BuildMainMenuEntries(const CommandContext& context, const CommandNames& names) {
  return MainMenuRows(kMenuKindMain, context, names);
}

// Empties the list first, so a false result leaves it empty; that happens for Home outside
// client-server mode. Otherwise the node decides the first part, groups and Home add the search
// item, and every menu closes with a separator and the quit item.
bool BuildContextMenuEntries(const ContextMenuRequest& request, std::vector<MenuEntry>* entries) {
  entries->clear();
  const CommandContext& context = request.context;
  const CommandNodeKind node = context.node;
  if (node == CommandNodeKind::Home && !context.clientServer) return false;
  const CommandNames names =
      MenuNamesFor(node, request.caption, node == CommandNodeKind::Home ? request.homeName : request.name);
  if (node == CommandNodeKind::Template) {
    for (int i = 0; i < MenuRowCount(kMenuKindTemplateContext); ++i) {
      const MenuRow& row = *MenuRowAt(kMenuKindTemplateContext, i);
      if (!(row.rowKind & kRowContextBit)) continue;
      if (row.rowKind == kRowSeparatorContext)
        entries->push_back(Separator());
      else if (row.rowKind == kRowCommandContext)
        entries->push_back(ContextCommand(row.entry, context, names));
    }
  } else if (node == CommandNodeKind::TerminalLinux || node == CommandNodeKind::TerminalWindows) {
    for (int i = 0; i < MenuRowCount(kMenuKindTerminalContext); ++i) {
      const MenuRow& row = *MenuRowAt(kMenuKindTerminalContext, i);
      if (row.rowKind == kRowSubMenu) {
        // Kind 12 is shown whole, with refused commands greyed, because it holds a nested sub-menu
        // that AllowedRows would drop. The other sub-menus leave out the commands the rule
        // refuses.
        const bool everyRow = row.entry == 12;
        entries->push_back(SubMenuEntry(
            row.entry, everyRow ? AllRows(row.entry, context, names) : AllowedRows(row.entry, context, names, false),
            context, names));
      } else if (row.rowKind == kRowSeparatorContext) {
        entries->push_back(Separator());
      } else if (row.rowKind == kRowCommandContext) {
        entries->push_back(ContextCommand(row.entry, context, names));
      }
    }
    // kCmdSpecialInfo stands in no menu row, so it enters the menu here, and no row flag asks for
    // the administrator right on its behalf. The item can still be greyed, as its rule accepts
    // Linux terminals only.
    if (request.ctrlAndShift && context.adminRight) {
      entries->push_back(Separator());
      entries->push_back(ContextCommand(kCmdSpecialInfo, context, names));
    }
  } else if (node == CommandNodeKind::Group || node == CommandNodeKind::Home) {
    for (int i = 0; i < MenuRowCount(kMenuKindGroupContext); ++i) {
      const MenuRow& row = *MenuRowAt(kMenuKindGroupContext, i);
      // Passing true keeps refused group commands in place as greyed items, so the sub-menus have
      // the same layout for each group.
      if (row.rowKind == kRowSubMenu)
        entries->push_back(SubMenuEntry(row.entry, AllowedRows(row.entry, context, names, true), context, names));
    }
    if (node == CommandNodeKind::Home) {
      // Unlike names, this does not fall back on the caption: with an empty homeName the two Home
      // items get an empty name.
      CommandNames home;
      home.group = request.homeName;
      entries->push_back(ContextCommand(kCmdGroupLoadConfig, context, home));
      entries->push_back(Separator());
      MenuEntry edit = ContextCommand(kCmdEditGroup, context, home);
      // Home has its own wording, label 1046, and the name goes in without the quotes that
      // GetCommandText puts around it.
      edit.text = ReplaceNamePlaceholder(LabelPartOne(1046), request.homeName);
      entries->push_back(std::move(edit));
    }
  } else {
    // With no node to act on, adding a group is offered ahead of the quit item.
    entries->push_back(ContextCommand(kCmdAddGroup, context, names));
  }
  if (node == CommandNodeKind::Group || node == CommandNodeKind::Home) {
    entries->push_back(Separator());
    MenuEntry search = ContextCommand(kCmdSearchTree, context, names);
    search.text = GetCommandLabel(kCmdSearchTree);
    entries->push_back(std::move(search));
  }
  entries->push_back(Separator());
  MenuEntry quit = ContextCommand(kCmdQuit, context, names);
  quit.text = GetCommandLabel(kCmdQuit);
  entries->push_back(std::move(quit));
  return true;
}

// Walks the tree depth first in menu order and takes disabled items too. A command that stands in
// several sub-menus comes out once for each, and the kinds of the sub-menus are not added, since
// they are no command ids.
std::vector<int> CollectCommandIds(const std::vector<MenuEntry>& entries) {
  std::vector<int> ids;
  for (const MenuEntry& e : entries) {
    if (e.type == MenuEntry::Type::Command) ids.push_back(e.id);
    if (e.type == MenuEntry::Type::SubMenu) {
      std::vector<int> inner = CollectCommandIds(e.children);
      ids.insert(ids.end(), inner.begin(), inner.end());
    }
  }
  return ids;
}
