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
// a terminal named and inside a named group comes twice).
std::vector<CTerminalInfos> CollectBatchTargets(const CStringArray& groups, const CStringArray& terminals,
                                                CLogger* logger);

// "Wol" or "Shutdown" on the targets; a target that cannot be loaded is
// skipped, a failure is logged and the batch goes on. The number of targets
// the command failed on: a packet not sent, a shutdown that did not start or
// that ended with an error on the terminal.
int RunBatchCommand(const CBatchCommandContext& context, const CStringArray& groups, const CStringArray& terminals,
                    const std::string& command);
