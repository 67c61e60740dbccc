// Handlers of the template commands: on a template node, its configuration
// shown as text, its folder opened, its caption edited in place; on a
// terminal or a group, its template taken off on the fleet server. A node
// of another kind does nothing.
#pragma once

#include <string>

#include "console/app/commands/commandwindow.h"

// 32833: the template's configuration in the text dialog.
bool RunDisplayTemplate(ICommandWindow& window, int command, CommandNode node);
// 32834: the template's folder in the file manager.
bool RunOpenTemplateFolder(ICommandWindow& window, int command, CommandNode node);
// 32836: in-place editing of the template's caption.
bool RunRenameTemplate(ICommandWindow& window, int command, CommandNode node);
// 32843: the Linux terminal's template taken off on the fleet server, then
// the tree loaded again; standalone mode has no templates on terminals (a
// warning says so).
bool RunRemoveTerminalTemplate(ICommandWindow& window, int command, CommandNode node);
// 32847: confirmed (No by default), the template of each Linux terminal
// directly in the group taken off on the server until one is refused, then
// the tree loaded again; standalone mode warns as above.
bool RunRemoveGroupTemplate(ICommandWindow& window, int command, CommandNode node);
// 32835: confirmed, the template deleted on the fleet server (a refusal
// keeps it) or, standalone, its own folder removed (a failure is told, the
// node goes all the same); then its node leaves the tree.
bool RunDeleteTemplate(ICommandWindow& window, int command, CommandNode node);
// Whether `folder` is an absolute path whose last part is the template's id
// text: the only folder a template's deletion may remove.
bool IsTemplateFolderOf(const std::string& folder, const std::string& idText);
