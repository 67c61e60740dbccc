// Handlers of the application commands: those that open one of the
// window's own dialogs (the preferences, the proxy information, the about
// box and the help; the dialogs stay the window's, the handlers only say
// which), the expert mode switch, the other mode and the reassignment of
// terminals from their addresses.
#pragma once

#include "console/app/commands/commandwindow.h"

// kCmdPreferences, kCmdProxyInfo (proxy information), kCmdAbout and kCmdHelp;
// false for any other command.
bool RunWindowDialog(ICommandWindow& window, int command, CommandNode node);
// kCmdSwitchMode: the expert mode off, or on with the machine's expert-mode password
// (standalone; in client-server mode it comes with an administrator's
// login only). A Linux terminal's pages are stored before and shown again
// after.
bool RunSwitchExpertMode(ICommandWindow& window, int command, CommandNode node);
// 32811 (a row of its own in the table): the console's own program started again in the other mode; this
// console goes on.
bool RunOtherMode(ICommandWindow& window, int command, CommandNode node);
// kCmdReassignFromIps: the groups the reassignment leaves alone, the confirmation, then
// the fleet server reassigns every other terminal to a group from its
// address.
bool RunReassignFromAddresses(ICommandWindow& window, int command, CommandNode node);
