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
// terminal's map key (its MAC address); `names`: the names given that chose
// it (indices into CBatchTargets::names), "All" among them.
struct CTerminalInfos {
  std::string groupPath;
  std::string macKey;
  std::vector<size_t> names;
};

// A name given to -Groups or -Terminals; `matched`: a group of that name
// exists, or a terminal has that name, address or MAC address ("All" always
// matches, as given to -Groups or to -Terminals).
struct CBatchName {
  bool group = false;
  std::string name;
  bool matched = false;
};

// TRUE when one entry equals the terminal's MAC address (without regard to
// case, as the store compares its keys), its active IP address or its name
// (with regard to case), in that order.
BOOL TerminalMatches(const CStringArray& terminals, const CConfigurationTerminal& terminal);

// Two MAC addresses (or map keys) are one terminal's, compared without
// regard to case.
bool SameMacAddress(const std::string& a, const std::string& b);

// The time each terminal's command of a batch is given, in seconds, once it
// is connected (the connection has its own bound): a command that has not
// ended then fails on that terminal, and the batch goes on with the next.
inline constexpr int kBatchCommandSeconds = 60;
inline constexpr int kBatchCommandSecondsMax = 3600;
// The time from HARBIX_BATCH_COMMAND_SECONDS (a whole number of seconds
// from 1 to kBatchCommandSecondsMax), kBatchCommandSeconds when it is not
// set; a value it cannot take gives kBatchCommandSeconds and the text that
// says so in *refused.
int BatchCommandSecondsFromEnvironment(std::string* refused);

struct CBatchCommandContext {
  CLogger* logger = nullptr;                  // the application logger
  std::string programFolder;                  // the log goes to <folder>/logs
  COperationsHost* host = nullptr;            // terminals are attached to it (shutdown)
  CWakeOnLanTarget wolTarget;                 // see WakeOnLanTargetFromEnvironment
  int commandSeconds = kBatchCommandSeconds;  // see kBatchCommandSeconds
  std::string commandSecondsRefused;          // see BatchCommandSecondsFromEnvironment
};

// The targets of a batch command in the order they are found, each
// terminal once: a terminal (known by its MAC key) chosen again, by a group
// named twice, by a name and a group, or in two groups, is one target that
// holds every name that chose it. Every name given, and the names given
// that matched nothing: a group name with no key in the fleet map, a
// terminal entry that no terminal of a first-level group matches. "All"
// chooses every terminal of the first-level groups; beside it the other
// list is not looked at. A terminal of a first-level group that cannot be loaded is a
// target of -Terminals when a name matches its MAC key or what can be read
// of its name and address, or when one of those cannot be read: it is never
// left out as matching nothing.
struct CBatchTargets {
  std::vector<CTerminalInfos> targets;
  std::vector<CBatchName> names;
  CStringArray unknownGroups;
  CStringArray unknownTerminals;
  // A MAC key chosen again in another group whose entry differs (another
  // name or address): which entry got the command (logged as a warning).
  CStringArray sameMacElsewhere;
  // Not empty: the fleet map could not be read (the store refused it or
  // failed), the text says why; nothing else is set.
  std::string mapError;
};
// Each name that matched nothing is logged as an error, as is a map that
// cannot be read.
CBatchTargets CollectBatchTargets(const CStringArray& groups, const CStringArray& terminals, CLogger* logger);

// The texts that tell a name of -Groups or -Terminals matched nothing.
std::string UnknownBatchGroupText(const std::string& name);
std::string UnknownBatchTerminalText(const std::string& name);
// The text that tells a shutdown left a Windows terminal alone (its display
// label).
std::string LeftAloneBatchTerminalText(const std::string& label);
// The texts that tell a name of -Groups or -Terminals matched, but the
// command did nothing for it.
std::string IdleBatchGroupText(const std::string& name);
std::string IdleBatchTerminalText(const std::string& name);

// What a batch command did. `failures`: the targets the command failed on
// (a target that cannot be loaded from the map, a packet not sent, a
// shutdown that did not start or that ended with an error on the terminal);
// `unloadable`: the text of each target that cannot be loaded
// (UnloadableConfigMapTerminalText). `leftAlone`: the display label of each Windows
// terminal a shutdown passed over, once each. `idleGroups`, `idleTerminals`:
// the names given that matched, but that the command did nothing for (an
// empty group, only Windows terminals for a shutdown; "All" on a fleet
// whose first-level groups hold no terminal the command acts on).
// `logProblem`: why the command's own log could not be used, naming the
// log its lines went to instead ("" when they are in its own log).
// `logLostLines`: the log that took the command's lines did not take them
// all (a full disk, a write error), so it is no record of the run;
// `sendErrors`: the lines that name each terminal the command was sent to
// and failed on, with the reason, as logged (a command that ran out of its
// time among them). `notes`: what the run says before its work (a bound
// from the environment it could not take, a MAC key with two entries), as
// logged.
struct CBatchResult {
  int failures = 0;
  std::string logProblem;
  bool logLostLines = false;
  CStringArray sendErrors;
  CStringArray notes;
  CStringArray unknownGroups;
  CStringArray unknownTerminals;
  CStringArray leftAlone;
  CStringArray unloadable;
  CStringArray idleGroups;
  CStringArray idleTerminals;
  // Not empty: the fleet map could not be read and nothing was sent; the
  // text says why (CBatchTargets::mapError).
  std::string mapError;
  int UnknownNames() const { return static_cast<int>(unknownGroups.size() + unknownTerminals.size()); }
  // The names given that the command did nothing for, matched or not.
  int NamesWithNothingDone() const {
    return UnknownNames() + static_cast<int>(idleGroups.size() + idleTerminals.size());
  }
};

// "Wol" or "Shutdown" on the targets; a target that cannot be loaded is a
// failure like any other: logged with why, and the batch goes on. A Windows terminal is
// left alone by "Shutdown": logged as such, never as sent. Each name that
// the command did nothing for is logged as an error.
CBatchResult RunBatchCommand(const CBatchCommandContext& context, const CStringArray& groups,
                             const CStringArray& terminals, const std::string& command);
