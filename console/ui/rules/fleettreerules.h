// The fleet tree's rules that need no window: the captions of the Home item,
// groups, templates and terminals, the status icon a terminal shows, the
// order of siblings, what may be dragged where and edited, the wildcard
// search, the tips, the rename decision and the lines of the terminal list
// export. The tree control (console/ui/treectrlgroupterm.h) applies them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commonlib/base/htmltext.h"  // HTML tips escape every outside text
#include "console/operations/servertree.h"
#include "platform/wintypes.h"

class CConfigurationObject;
class CConfigurationGroup;
class CConfigurationTerminal;

// ---- icons ----

// Indexes of the fleet tree's image list, in loading order.
enum FleetIcon : int {
  kFleetIconHome = 0,
  kFleetIconGroup = 1,
  kFleetIconTemplate = 2,
  kFleetIconPing = 3,
  kFleetIconUp = 4,
  kFleetIconBusy = 5,
  kFleetIconQueued = 6,
  kFleetIconError = 7,
  kFleetIconLastConfigMessage = 8,
  kFleetIconNoStatus = 9,
  kFleetIconNew = 10,
  kFleetIconConfigLoaded = 11,
  kFleetIconConfigChanged = 12,
  kFleetIconCount = 13,
};
// The icon resource of each index.
inline constexpr int kFleetIconResources[kFleetIconCount] = {178, 131, 183, 220, 174, 135, 219,
                                                             151, 161, 133, 134, 132, 136};

// The icon of a terminal from its status word, first matching bit wins:
// Busy, Queued, Error, ConfigChanged, ConfigLoaded, last configuration
// message, New, Up, Ping; none of them: kFleetIconNoStatus.
int FleetStatusIcon(DWORD status);
// The icon a terminal item gets when it is inserted: ConfigLoaded, else New,
// else none.
int FleetInsertIcon(DWORD status);

// ---- heart beat ----

// Seconds since 1970 of a heart-beat date text; a text without a date gives
// 0 (1970-01-01 00:00:00).
DWORD HeartbeatSeconds(const std::string& text);
// Whether a terminal counts as up: now minus the heart beat, taken unsigned,
// is below the limit (so a heart beat in the future is not up).
bool IsHeartbeatUp(DWORD nowSeconds, DWORD heartbeatSeconds, int limitMinutes);

// ---- captions ----

struct TerminalCaptionFields {
  std::string name;
  std::string templateName;
  std::string configToSend;
  std::string lastConfigMessage;
  std::string networkName;
  DWORD heartbeatSeconds = 0;
  bool modified = false;
};
TerminalCaptionFields CaptionFieldsOf(const CConfigurationTerminal& terminal);

// The template state letter: 'A' nothing to send, 'E' the last send left a
// message, 'S' the heart beat is more than 12 hours old, else 'T'.
char TemplateStateLetter(const TerminalCaptionFields& fields, DWORD nowSeconds);
// Name, " [%c:%s]" when a template is set, " [R]" with a network name, "*"
// when modified.
std::string FleetTerminalCaption(const TerminalCaptionFields& fields, DWORD nowSeconds);
// "%s%s (%u)", or "%s%s (%u:%u)" with sub-group totalization.
std::string FleetGroupCaption(const std::string& name, bool marked, DWORD terminalCount, DWORD recurseTerminalCount,
                              bool totalization);
// "%s%s (%u)" with the recursive terminal count.
std::string FleetHomeCaption(const std::string& name, bool marked, DWORD recurseTerminalCount);
// "%s%s": the name and " *" when marked.
std::string FleetTemplateCaption(const std::string& name, bool marked);

// ---- order, drag, edit ----

// Negative when `first` goes before `second`: the default group first, then
// groups (whichever of the two is passed first), templates before
// terminals, else names without case. A missing object goes last.
int CompareFleetObjects(const CConfigurationObject* first, const CConfigurationObject* second,
                        const std::string& defaultGroupName);

enum class FleetItemKind { None, Group, TerminalLinux, TerminalWindows, Template };
FleetItemKind FleetKindOf(const CConfigurationObject* object);
inline bool IsTerminalKind(FleetItemKind kind) {
  return kind == FleetItemKind::TerminalLinux || kind == FleetItemKind::TerminalWindows;
}

struct FleetDragSource {
  FleetItemKind kind = FleetItemKind::None;
  bool isHome = false;
  bool isDefaultGroup = false;
};
// Neither the Home item nor the default group; groups, terminals, templates.
bool FleetMayDrag(const FleetDragSource& source);
// A terminal of unknown model (model id 0) is not moved.
bool FleetIsUnknownTerminal(const CConfigurationObject* object);

struct FleetDropCase {
  FleetItemKind dragged = FleetItemKind::None;
  FleetItemKind target = FleetItemKind::None;
  bool targetIsRoot = false;  // the tree's empty area
  bool sameParent = false;    // target and dragged item share their parent
  bool targetIsHome = false;
  bool targetIsDefaultGroup = false;
};
bool FleetIsDropTarget(const FleetDropCase& drop);
// Every item but the default group (the Home item) may be renamed.
bool FleetMayEditLabel(bool isDefaultGroup);
// Only a Linux terminal joins a multi-selection, and not while a single
// group is selected.
bool FleetMayJoinMultiSelection(FleetItemKind kind, bool singleGroupSelection);

// ---- search ----

// Wildcard match: '*' and '%' mean the same. "*x*" contains, "*x" ends
// with, "x*" starts with, "x*y" starts and ends (without the two overlapping),
// else equal. An empty pattern matches every text, as a lone '*' does.
bool MatchPattern(std::string_view pattern, std::string_view text, bool ignoreCase);
// Name, IP 1 to 3, host name, serial number, MAC 1 to 3 or user name
// matches the pattern without case.
bool TerminalMatchesSearch(const CConfigurationTerminal& terminal, std::string_view pattern);

// ---- tips ----

// The information rows of a terminal (label, value), empty values left out;
// the administrator also sees the kernel and the uptime.
std::vector<std::pair<std::string, std::string>> TerminalInfoRows(const CConfigurationTerminal& terminal, bool admin);
std::string FleetTerminalTip(const CConfigurationTerminal& terminal, bool html, bool admin);
// The group tip of client-server mode; `maxTerminalsDefault` stands in for a
// group's maximum of 0.
std::string FleetGroupTip(const CConfigurationGroup& group, bool html, DWORD maxTerminalsDefault);
std::string FleetTemplateTip(const std::string& name, bool html);

// ---- rename ----

// The fleet server as a rename needs it. The tree calls it on a thread of
// its own, never on the GUI thread.
class IFleetRenameServer {
 public:
  virtual ~IFleetRenameServer() = default;
  // PUT {"name": newName} to path; false with the server's error text.
  virtual bool PutRename(const std::string& path, const std::string& newName, std::string* error) = 0;
  // Whether a login is still in force (after a failed request).
  virtual bool IsLoggedIn() const = 0;
};

// "/terminals/%u/rename", "/templates/%u/rename", "/groups/%u/rename", or ""
// for a Windows terminal and any other object.
std::string FleetRenamePath(const CConfigurationObject& object);

struct FleetRenameOutcome {
  enum Kind {
    Unchanged,  // same, empty or marked name or an item of no kind: nothing done
    Apply,      // the new name is taken (with the modified mark when `mark`)
    Refused,    // the server refused: `message` to show and log
    LoginLost,  // the session is gone: the rename was not made (`message`, logged and told with the new login)
    AskServer,  // the server decides: `path` to send the name to
  };
  Kind kind = Unchanged;
  bool mark = false;
  std::string message;
  std::string path;
};
// Whether a name holds "*", the mark of an unsaved change that the
// captions add after a name: a name typed with it is refused (as an empty
// one is), so that no name reads as the mark at a later start.
bool NameHoldsChangeMark(const std::string& name);
// The caption of an object named `name` without the mark of an unsaved
// change that `marked` says it carries: " *" after the name of a group,
// Home or template, "*" at the end of a terminal's. What a question or a
// menu names the object by.
std::string CaptionWithoutChangeMark(const std::string& caption, const std::string& name, bool marked);
// Standalone: taken locally with the modified mark. Client-server: sent to
// the server (a Windows terminal is renamed locally, without the mark). A
// name that is empty or only blanks, or that holds the change mark, is not
// taken. Without a server, a name
// the server must take gives AskServer and its path: FleetRenameOnServer
// then asks it, away from the GUI thread.
FleetRenameOutcome DecideFleetRename(const CConfigurationObject& object, const std::string& newName, bool clientServer,
                                     IFleetRenameServer* server);
// The server's part of a rename of an object of that kind and old name:
// Apply, Refused with its message, or LoginLost.
FleetRenameOutcome FleetRenameOnServer(FleetItemKind kind, const std::string& path, const std::string& oldName,
                                       const std::string& newName, IFleetRenameServer& server);

// ---- groups from the server ----

// FleetGroupCounts: console/operations/servertree.h.
FleetGroupCounts GroupCountsOf(const CConfigurationGroup& group);
void StoreGroupCounts(CConfigurationGroup& group, const FleetGroupCounts& counts);

// What the server's tree reply says of a group.
struct FleetGroupRecord {
  std::string name;
  std::string updateTimeRange;
  DWORD maxTerminals = 0;
  DWORD maxBandwidth = 0;
  std::string ipRange;
};
// Changed when the name (exact compare; not for the default group) or a
// count differs; then the counts are stored and the name set (the default
// group's own name for it). The settings are copied and the seen flag set
// in every case. Returns whether it changed.
bool UpdateGroupFromServer(CConfigurationGroup& group, const FleetGroupRecord& record, bool isDefaultGroup,
                           const FleetGroupCounts& counts, const std::string& defaultGroupName);

// ---- lists ----

// One line of the terminal list export (no line end): MAC 1, name, group
// name, model, active IP, netmask, port, serial number, separated by ';'. A
// field holding ';', CR or LF is quoted (its '"' doubled) so that the line
// keeps its columns; every other field stands as it is.
std::string FleetExportLine(const CConfigurationTerminal& terminal, const std::string& groupName);
// The header line the caller writes first.
inline constexpr const char kFleetExportHeader[] =
    "MAC address;Terminal name;Group name;Terminal type;IP Address;IP Netmask;SSH Port;Serial Number";
// "%u.%u" of the OS version.
std::string TerminalVersionText(const CConfigurationTerminal& terminal);

// ---- search results tree ----

// "%s [%s] - %s:%u (%s)", " - Old IP:%s", " - Old name:%s", " {ZazOD:%u.%u}".
std::string SearchTerminalCaption(const CConfigurationTerminal& found, bool windows,
                                  const CConfigurationTerminal* fleet);
