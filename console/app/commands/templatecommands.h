// Handlers of the template commands: on a template node, its configuration
// shown as text, its folder opened, its caption edited in place; on a
// terminal, a group or chosen groups, a template applied; on a terminal or
// a group, its template taken off on the fleet server. A node of another
// kind does nothing. Every fleet-server request runs on a worker; its
// answer comes back on the window's thread.
#pragma once

#include <string>

#include "console/app/commands/commandwindow.h"

// kCmdDisplayTemplate: the template's configuration in the text dialog.
bool RunDisplayTemplate(ICommandWindow& window, int command, CommandNode node);
// kCmdOpenTemplateDir: the template's folder in the file manager.
bool RunOpenTemplateFolder(ICommandWindow& window, int command, CommandNode node);
// kCmdRenameTemplate: in-place editing of the template's caption.
bool RunRenameTemplate(ICommandWindow& window, int command, CommandNode node);
// kCmdApplyTemplate: on a terminal, the template chooser (no sub-groups box); a
// template whose filter does not take the terminal ends it with a log line.
// Confirmed in the HTML question, the server gives the terminal the
// template, then the tree is loaded again (a refusal is reported); or,
// standalone, the terminal takes the template and starts its update when
// the template is for its kind (else a box says so).
bool RunApplyTemplate(ICommandWindow& window, int command, CommandNode node);
// kCmdGroupApplyTemplate: on a group (or Home), the template chooser with its sub-groups
// box, then, confirmed, the template applied as above to each terminal of
// the group (and of its sub-groups, when asked) that the filter takes, in
// tree order; the first refusal ends the run. Client-server: the tree is
// loaded again in any case.
bool RunApplyTemplateToGroup(ICommandWindow& window, int command, CommandNode node);
// kCmdGroupsListApplyTemplate: the chooser of a template and of groups, then, confirmed, the
// template applied to the chosen groups' own Linux terminals that the
// filter takes, group after group; the tree is loaded again unless the
// server refused one.
bool RunApplyTemplateToGroups(ICommandWindow& window, int command, CommandNode node);
// kCmdRemoveTemplate: the Linux terminal's template taken off on the fleet server, then
// the tree loaded again; standalone mode has no templates on terminals (a
// warning says so).
bool RunRemoveTerminalTemplate(ICommandWindow& window, int command, CommandNode node);
// kCmdGroupRemoveTemplate: confirmed (No by default), the template of each Linux terminal
// directly in the group taken off on the server until one is refused, then
// the tree loaded again; standalone mode warns as above.
bool RunRemoveGroupTemplate(ICommandWindow& window, int command, CommandNode node);
// kCmdDeleteTemplate: confirmed, the template deleted on the fleet server (a refusal
// keeps it) or, standalone, its own folder removed (a failure is told, the
// node goes all the same); then its node leaves the tree.
bool RunDeleteTemplate(ICommandWindow& window, int command, CommandNode node);
// Whether `folder` is an absolute path whose last part is the template's id
// text: the only folder a template's deletion may remove.
bool IsTemplateFolderOf(const std::string& folder, const std::string& idText);
