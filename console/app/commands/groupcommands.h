// Handlers of commands on a group node (the Home node counts as one): a
// message to the group's Linux terminals, and the terminals named after
// their host names.
#pragma once

#include "console/app/commands/commandwindow.h"

// 32783: the message dialog, then the text on the screen of every Linux
// terminal directly in the group.
bool RunGroupSendMessage(ICommandWindow& window, int command, CommandNode node);
// 32804: confirmed (No by default), every terminal of the group and its
// sub-groups whose configured host name is set and differs from its name
// takes that name; in standalone mode it is marked modified for the fleet
// map. The server is not told.
bool RunGroupHostNames(ICommandWindow& window, int command, CommandNode node);
