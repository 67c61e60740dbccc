// Moving a terminal, a template or a group under another group of the
// fleet tree: the commands that choose the group in the group list dialog,
// and the move itself, which the tree's drag and drop runs too. In
// client-server mode the fleet server is asked first and the tree follows
// only when it agreed; the tree is not loaded again afterwards.
#pragma once

#include "console/app/commands/commandwindow.h"

// kCmdMoveTerminal on a Linux terminal, kCmdMoveTemplate on a template: the group list dialog,
// then the move to the chosen group.
bool RunMoveToGroup(ICommandWindow& window, int command, CommandNode node);
// Moves the node's branch under the destination group. Refused (with a
// warning in the log) under anything but a group or into its own branch;
// a template never lands beside one of its name. The answer of the server
// comes later: the nodes are looked up again then.
void StartMove(ICommandWindow& window, CommandNode node, CommandNode destination);
