// Handlers of the tool commands: the administration token of a terminal or
// of a typed MAC address, what the console knows of a Linux terminal, the
// SSH and remote desktop sessions, the agent deployment onto a Windows
// machine with the scan that follows it, and the search for a terminal in
// the fleet tree.
#pragma once

#include "console/app/commands/commandwindow.h"

// kCmdAdminToken: the token of the terminal's MAC address in a box (with Shift held
// the detail, for the administrator only).
bool RunAdminToken(ICommandWindow& window, int command, CommandNode node);
// kCmdTokenOtherTerminal: the same for a MAC address typed in the text dialog.
bool RunTokenOfOtherTerminal(ICommandWindow& window, int command, CommandNode node);
// kCmdSpecialInfo: the Linux terminal's information in the aligned form, in the text
// dialog.
bool RunTerminalInformation(ICommandWindow& window, int command, CommandNode node);
// kCmdSshConnection on a Linux terminal and kCmdRdpConnection on a Windows terminal: the SSH or the
// remote desktop session; on a virtual terminal, its folder's
// configuration opened instead.
bool RunRemoteSession(ICommandWindow& window, int command, CommandNode node);
// kCmdDeployAgent: the agent deployment dialog, the installation, then a scan of the
// machine's address so that the new agent enters the tree.
bool RunDeployAgent(ICommandWindow& window, int command, CommandNode node);
// kCmdSearchTree: the search text (the last one proposed and stored), then the one
// terminal found selected, or the chooser among several, or a warning.
bool RunSearchTerminal(ICommandWindow& window, int command, CommandNode node);
