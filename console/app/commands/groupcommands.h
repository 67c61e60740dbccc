// Handlers of commands on a group node (the Home node counts as one): a
// message to the group's Linux terminals, the terminals named after their
// host names, the group actions, and the group's own addition, edit and
// removal.
#pragma once

#include "console/app/commands/commandwindow.h"

// kCmdGroupSendMessage: the message dialog, then the text on the screen of every Linux
// terminal directly in the group.
bool RunGroupSendMessage(ICommandWindow& window, int command, CommandNode node);
// kCmdGroupSetHostName: confirmed (No by default), every terminal of the group and its
// sub-groups whose configured host name is set and differs from its name
// takes that name; in standalone mode it is marked modified for the fleet
// map. The server is not told.
bool RunGroupHostNames(ICommandWindow& window, int command, CommandNode node);
// kCmdGroupRestart, kCmdGroupLoadConfig, kCmdGroupWakeUp, kCmdGroupShutdown,
// kCmdGroupSetSshInfo and kCmdGroupSetDateTime: the action's question (when
// it has one; kCmdGroupSetSshInfo asks for the SSHINFOS value first,
// proposing the group's name), then the action on the group's terminals (and its
// sub-groups' where the action takes them). Alt held at a read makes it go
// on past the optional files it cannot get.
bool RunGroupAction(ICommandWindow& window, int command, CommandNode node);
// kCmdGroupPasswordAuth: whether the group's terminals log in with a password, and which;
// then the group's own terminals take it. The password is never logged.
bool RunGroupPasswordAuthentication(ICommandWindow& window, int command, CommandNode node);
// kCmdAddGroup: the group properties dialog until a group is added under the node
// (Home without one); never on the default group. Client-server: the
// server creates it first (its id from the answer); standalone: a name
// already in the tree opens the dialog again.
bool RunAddGroup(ICommandWindow& window, int command, CommandNode node);
// kCmdEditGroup: the group properties dialog filled with the group's; client-
// server: the server takes the edit first, then the group and its caption
// follow (the Home node is edited there only); standalone: the caption
// only.
bool RunEditGroup(ICommandWindow& window, int command, CommandNode node);
// kCmdRemoveGroup: refused while a terminal of the branch works; confirmed, then the
// branch goes (client-server: once the server removed the group). Never
// the Home or the default group.
bool RunRemoveGroup(ICommandWindow& window, int command, CommandNode node);
