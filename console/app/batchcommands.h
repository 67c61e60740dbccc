// The batch commands of the command line: Wake-on-LAN ("Wol") and shutdown
// ("Shutdown") of terminals of the registry fleet map, chosen by group
// (first-level entries, or "All") or by terminal (MAC, active address or
// name), run without a window and logged to the program's own log file.
#pragma once

#include <string>
#include <vector>

#include "commonlib/stringlist.h"
#include "console/operations/wakeonlan.h"
#include "platform/wintypes.h"

class CConfigurationTerminal;
class CLogger;
class COperationsHost;

// One target: the fleet-map path of the group holding the terminal and the
// terminal's map key (its MAC address).
struct CTerminalInfos {
  std::string groupPath;
  std::string macKey;
};

// TRUE when one entry equals the terminal's MAC address, its active IP
// address or its name (in that order, with regard to case).
BOOL TerminalMatches(const CStringArray& terminals, const CConfigurationTerminal& terminal);

struct CBatchCommandContext {
  CLogger* logger = nullptr;        // the application logger
  std::string programFolder;        // the log goes to <folder>/logs
  COperationsHost* host = nullptr;  // terminals are attached to it (shutdown)
  CWakeOnLanTarget wolTarget;       // see WakeOnLanTargetFromEnvironment
};

// The targets of a batch command in the order they are found (not merged:
// a terminal named and inside a named group comes twice), and the names
// given that matched nothing: a group name with no key in the fleet map, a
// terminal entry that no terminal of a first-level group matches. "All"
// names no group or terminal; beside it the other list is not looked at.
struct CBatchTargets {
  std::vector<CTerminalInfos> targets;
  CStringArray unknownGroups;
  CStringArray unknownTerminals;
};
// Each name that matched nothing is logged as an error.
CBatchTargets CollectBatchTargets(const CStringArray& groups, const CStringArray& terminals, CLogger* logger);

// The texts that tell a name of -Groups or -Terminals matched nothing.
std::string UnknownBatchGroupText(const std::string& name);
std::string UnknownBatchTerminalText(const std::string& name);

// What a batch command did. `failures`: the targets the command failed on
// (a packet not sent, a shutdown that did not start or that ended with an
// error on the terminal).
struct CBatchResult {
  int failures = 0;
  CStringArray unknownGroups;
  CStringArray unknownTerminals;
  int UnknownNames() const { return static_cast<int>(unknownGroups.size() + unknownTerminals.size()); }
};

// "Wol" or "Shutdown" on the targets; a target that cannot be loaded is
// skipped, a failure is logged and the batch goes on.
CBatchResult RunBatchCommand(const CBatchCommandContext& context, const CStringArray& groups,
                             const CStringArray& terminals, const std::string& command);
