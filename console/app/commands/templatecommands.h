// Handlers of the commands on a template node that need nothing but the
// node: its configuration shown as text, its folder opened, its caption
// edited in place. A node of another kind does nothing.
#pragma once

#include "console/app/commands/commandwindow.h"

// 32833: the template's configuration in the text dialog.
bool RunDisplayTemplate(ICommandWindow& window, int command, CommandNode node);
// 32834: the template's folder in the file manager.
bool RunOpenTemplateFolder(ICommandWindow& window, int command, CommandNode node);
// 32836: in-place editing of the template's caption.
bool RunRenameTemplate(ICommandWindow& window, int command, CommandNode node);
