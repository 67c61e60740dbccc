// Virtual terminals: Linux terminals that exist only as folders on this
// machine, named with VirtualTerm on the command line and loaded into the
// fleet tree by the standalone load (the tree's LoadVirtualTerminalRoots
// and LoadVirtualTerminal, in virtualterminals.cpp). The rules that need no
// window are in console/ui/rules/virtualtermrules.h.
#pragma once

#include <string>

#include "console/ui/rules/virtualtermrules.h"

// Runs a folder's hook script with /bin/sh, in the current folder, and
// waits for its end. Its environment is the console's with `variables`
// put in place (the console's own environment is not changed). FALSE with
// the system's error text when it could not be started.
bool RunVirtualTermHook(const std::string& script, const VirtualTermVariables& variables, std::string& error);
