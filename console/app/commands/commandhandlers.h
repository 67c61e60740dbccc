// The one table that says who handles each command of the main window:
// every command the menus, the toolbar, the tree and the workers send has
// one row, with the family of commands it belongs to and, where its handler
// lives here without a display, that handler. The window's dispatcher
// checks the rights, looks the command up here and runs the row; a command
// without a row is not handled.
#pragma once

#include <vector>

#include "console/app/commands/commandwindow.h"

enum class CommandFamily {
  Window,        // the window's own: quit, title, a page changed, refresh
  Notification,  // posted back with a tree item (select, read failed, agent)
  Server,        // fleet server and scans: login, logout, statistics, scan
  Terminal,      // on a terminal node
  Group,         // on a group node (the Home node counts as one)
  Template,      // templates, on terminals, groups and template nodes
  Package,       // package updates of a group
  List,          // terminals lists and log files
  Tool,          // external tools, tokens, agent deployment, search
  Application,   // groups' properties, moves, preferences, modes, dialogs
};

const char* CommandFamilyName(CommandFamily family);

// A handler without a display: true when it took the command (a node of
// another kind counts as taken: the command does nothing).
using CommandHandler = bool (*)(ICommandWindow& window, int command, CommandNode node);

struct CommandHandlerRow {
  int command;
  CommandFamily family;
  CommandHandler handler;  // null: the window's own code of the family
};

// The row of the command; null when nothing handles it.
const CommandHandlerRow* FindCommandHandler(int command);
// Every row, in command order.
const std::vector<CommandHandlerRow>& CommandHandlerRows();
// The commands the command tables offer (a menu row or a text), in order:
// each must have a row here.
std::vector<int> OfferedCommands();
