// Handlers of commands on a terminal node: the message on its screen, the
// kernel and initrd signatures, its working folder, its configuration shown
// and edited as text, and new factory settings sent to it. Each takes the
// node it was given; a node of another kind does nothing (the command is
// still taken).
#pragma once

#include "console/app/commands/commandwindow.h"

// 32781: the message dialog, then the text on the Linux terminal's screen.
bool RunSendMessage(ICommandWindow& window, int command, CommandNode node);
// 32786: the folder dialog, then the signatures fetched into that folder;
// with Ctrl held, 32842 (apply a template) instead.
bool RunModulesSignatures(ICommandWindow& window, int command, CommandNode node);
// 32785: the terminal's config folder opened; with Ctrl held on a virtual
// terminal, 32821 (its folder's configuration) instead.
bool RunOpenWorkingFolder(ICommandWindow& window, int command, CommandNode node);
// 32788: the configuration as text; with Ctrl held, 32831 (a template from
// the terminal) instead.
bool RunDisplayConfiguration(ICommandWindow& window, int command, CommandNode node);
// 32789: the configuration edited as text and read back: ConfigChanged on
// success, the parser's error and a reset of the status on failure; with
// Ctrl held, 32842 instead.
bool RunEditConfiguration(ICommandWindow& window, int command, CommandNode node);
// 32800: a configuration archive chosen, confirmed and queued for the
// terminal's "/mnt/config.tgz".
bool RunSendFactorySettings(ICommandWindow& window, int command, CommandNode node);

// 32798: confirmed, the Linux terminal goes back to its factory settings.
bool RunFactoryReset(ICommandWindow& window, int command, CommandNode node);
// 32799: confirmed, its current configuration becomes its factory settings.
bool RunSetFactorySettings(ICommandWindow& window, int command, CommandNode node);
// 32850: confirmed, the terminal's clock set to this machine's.
bool RunSetDateTime(ICommandWindow& window, int command, CommandNode node);

// 32774: confirmed when the terminal holds changes (No by default), its
// status cleared and, when selected, shown again.
bool RunDisconnect(ICommandWindow& window, int command, CommandNode node);
// 32772, 32773, 32779, 32794 and 32790: the window's own operations on the
// terminal (fleet server and pages).
bool RunTerminalWindowOperation(ICommandWindow& window, int command, CommandNode node);
// 32775 take control, 32778 restart and 32820 shutdown (the last two
// confirmed): started on the terminal's worker, a failure shown when it
// ends.
bool RunTerminalPower(ICommandWindow& window, int command, CommandNode node);
// 32793: a virtual terminal's hook script; otherwise, confirmed, the
// Wake-on-LAN packet.
bool RunWakeUp(ICommandWindow& window, int command, CommandNode node);
// 32792: in-place editing of the terminal's caption.
bool RunRenameTerminal(ICommandWindow& window, int command, CommandNode node);
// 32797 on a terminal: its name from its configured host name.
bool RunSetHostName(ICommandWindow& window, int command, CommandNode node);
// 32803: the Linux terminal's password log-in switched; on, the password
// asked for (never logged).
bool RunPasswordAuthentication(ICommandWindow& window, int command, CommandNode node);
// 32829: the permanent ping of the terminal's address in a terminal window.
bool RunPermanentPing(ICommandWindow& window, int command, CommandNode node);
// 32830: the SSHINFOS value (proposing the name of the group above it),
// then sent to the Linux terminal.
bool RunSetSshInfos(ICommandWindow& window, int command, CommandNode node);
// 32854: the Windows agent's log fetched; its arrival is posted back as
// 32855 with the node.
bool RunAgentLog(ICommandWindow& window, int command, CommandNode node);
// 32868: the terminal's USB devices, shown when they arrive.
bool RunListUsbDevices(ICommandWindow& window, int command, CommandNode node);

// The open-file filter of 32800 in the interface language.
std::string ConfigArchiveFilter();
