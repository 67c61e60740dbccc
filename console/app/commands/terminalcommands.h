// Handlers of commands on a terminal node: the message on its screen, the
// kernel and initrd signatures, its working folder, its configuration shown
// and edited as text, and new factory settings sent to it. Each takes the
// node it was given; a node of another kind does nothing (the command is
// still taken).
#pragma once

#include "console/app/commands/commandwindow.h"

// kCmdSendMessage: the message dialog, then the text on the Linux terminal's screen.
bool RunSendMessage(ICommandWindow& window, int command, CommandNode node);
// kCmdSignatures: the folder dialog, then the signatures fetched into that folder;
// with Ctrl held, kCmdApplyTemplate instead.
bool RunModulesSignatures(ICommandWindow& window, int command, CommandNode node);
// kCmdOpenWorkDir: the terminal's config folder opened; with Ctrl held on a virtual
// terminal, kCmdSshConnection (its folder's configuration) instead.
bool RunOpenWorkingFolder(ICommandWindow& window, int command, CommandNode node);
// kCmdDisplayConfig: the configuration as text; with Ctrl held,
// kCmdCreateTemplate (a template from the terminal) instead.
bool RunDisplayConfiguration(ICommandWindow& window, int command, CommandNode node);
// kCmdEditConfig: the configuration edited as text and read back: ConfigChanged on
// success, the parser's error and a reset of the status on failure; with
// Ctrl held, kCmdApplyTemplate instead.
bool RunEditConfiguration(ICommandWindow& window, int command, CommandNode node);
// kCmdSendFactorySettings: a configuration archive chosen, confirmed and queued for the
// terminal's "/mnt/config.tgz".
bool RunSendFactorySettings(ICommandWindow& window, int command, CommandNode node);

// kCmdFactoryReset: confirmed, the Linux terminal goes back to its factory settings.
bool RunFactoryReset(ICommandWindow& window, int command, CommandNode node);
// kCmdSetFactorySettings: confirmed, its current configuration becomes its factory settings.
bool RunSetFactorySettings(ICommandWindow& window, int command, CommandNode node);
// kCmdSetDateTime: confirmed, the terminal's clock set to this machine's.
bool RunSetDateTime(ICommandWindow& window, int command, CommandNode node);

// kCmdDisconnect: confirmed when the terminal holds changes (No by default), its
// status cleared and, when selected, shown again.
bool RunDisconnect(ICommandWindow& window, int command, CommandNode node);
// kCmdTakeControl, kCmdRestart and kCmdShutdown (the last two confirmed):
// started on the terminal's worker, a failure shown when it
// ends.
bool RunTerminalPower(ICommandWindow& window, int command, CommandNode node);
// kCmdWakeUp: a virtual terminal's hook script; otherwise, confirmed, the
// Wake-on-LAN packet.
bool RunWakeUp(ICommandWindow& window, int command, CommandNode node);
// kCmdRenameTerminal: in-place editing of the terminal's caption.
bool RunRenameTerminal(ICommandWindow& window, int command, CommandNode node);
// kCmdSetHostName on a terminal: its name from its configured host name.
bool RunSetHostName(ICommandWindow& window, int command, CommandNode node);
// kCmdPasswordAuth: the Linux terminal's password log-in switched; on, the password
// asked for (never logged).
bool RunPasswordAuthentication(ICommandWindow& window, int command, CommandNode node);
// kCmdPermanentPing: the permanent ping of the terminal's address in a terminal window.
bool RunPermanentPing(ICommandWindow& window, int command, CommandNode node);
// kCmdSetSshInfo: the SSHINFOS value (proposing the name of the group above it),
// then sent to the Linux terminal.
bool RunSetSshInfos(ICommandWindow& window, int command, CommandNode node);
// kCmdAgentLog: the Windows agent's log fetched; its arrival is posted
// back as kCmdAgentLogArrived with the node.
bool RunAgentLog(ICommandWindow& window, int command, CommandNode node);
// kCmdListUsb: the terminal's USB devices, shown when they arrive.
bool RunListUsbDevices(ICommandWindow& window, int command, CommandNode node);

// The open-file filter of kCmdSendFactorySettings in the interface language.
std::string ConfigArchiveFilter();
