// The console's globals that are built before its entry point, in a fixed
// order, with the start values later code relies on. The settings read here
// (UpdateMaxTerminalGlobal, NoLibSSH2) are read once, at load time, before
// any option or user setting is known; a changed setting takes effect at the
// next start.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "commonlib/chrono.h"
#include "commonlib/datetimeex.h"
#include "platform/wintypes.h"

// Default of the largest number of terminals updated at once (machine
// setting UpdateMaxTerminalGlobal, read at load time), and its second copy.
DWORD GetUpdateMaxTerminalGlobal();
DWORD GetUpdateMaxTerminalGlobalCopy();
// Machine setting NoLibSSH2 as read at load time: non-zero runs commands
// and copies through the generated scripts instead of the SSH library.
int GetNoLibSSH2();
// The proxy and gateway parameters of terminal connections are kept once,
// by the operations' transport settings (console/operations/sshproxysettings.h,
// changed by the fleet server's tree in one step), empty until first set.
// 1970-01-01 00:00:00.000.
const CDateTimeEx& GetEpochDate();

// The console-wide counter of local object ids (scanned terminals, fleet-map
// terminals, the tree's default group): incremented, then returned.
DWORD NextLocalObjectId();

// The numbers of the console's start-up rows in the order they were built.
std::vector<int> GetConsoleGlobalsBuildOrder();

// User setting ForceLoadTerminalConfigOnError, read once at the start of a
// run (ApplyUserRunSettings, 0 until then): a configuration read goes on
// when an optional side file cannot be fetched.
int GetForceLoadTerminalConfigOnError();
void SetForceLoadTerminalConfigOnError(int value);
