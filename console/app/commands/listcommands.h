// Handlers of the terminals list and log file commands: the fleet's Linux
// terminals written to a list file, the fleet rebuilt from one (standalone
// mode), and the console's log files opened in a viewer. The list file's
// format lives in console/operations/terminallist.*.
#pragma once

#include "console/app/commands/commandwindow.h"

// kCmdExportList: every Linux terminal of the tree, depth first, with the name of
// the node above it, into a list file the user chooses.
bool RunExportTerminalsList(ICommandWindow& window, int command, CommandNode node);
// kCmdImportList: standalone mode only. The whole file is read and checked before
// the question; the fleet is replaced only after Yes.
bool RunImportTerminalsList(ICommandWindow& window, int command, CommandNode node);
// kCmdShowLogs: the console's log files (a window following each one while Alt or
// Shift is held).
bool RunOpenLogFiles(ICommandWindow& window, int command, CommandNode node);
