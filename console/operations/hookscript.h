// The hook script of a virtual terminal's folder: "events/OnLoadTree.cmd"
// names it; on Linux the script run is the file of the same name ending in
// ".sh", run by /bin/sh (an argument vector, never a shell line) in the
// console's current folder, and waited for.
//
// The script learns which folder it serves from its own environment: CD (the
// folder), CDREL (the folder's last component) and TERM_INDEX (the index,
// two digits at least). They are put in the child's environment only: the
// console's own environment is never changed (other threads read it).
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// "<folder>/events/OnLoadTree.cmd": the script as the console names it.
std::string TerminalHookScriptName(const std::string& folder);
// "<folder>/events/OnLoadTree.sh": the file that is run.
std::string TerminalHookScriptFile(const std::string& folder);
// Whether the folder has a script to run (a regular file).
bool HasTerminalHookScript(const std::string& folder);

// The variables the script gets: {"CD=<folder>", "CDREL=<last component>",
// "TERM_INDEX=%02u"}.
std::vector<std::string> TerminalHookVariables(const std::string& folder, unsigned index);

// Runs the folder's script with /bin/sh and waits for its end. True when it
// ran (whatever its exit code, stored in `exitCode` when given); false with
// the system's error text when it could not be started (a missing script
// gives the text of error 2, an empty folder that of error 3), the thread's
// last error set.
bool RunTerminalHookScript(const std::string& folder, unsigned index, std::string* error, DWORD* exitCode = nullptr);
