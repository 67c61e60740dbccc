// Handlers of the template commands that work on template folders: a
// template exported to a zip archive, an archive imported as a new template
// of a group, and a new template made from a terminal's configuration. In
// client-server mode their fleet-server requests run away from the window's
// thread, and the answer finishes the command on it. A node of another kind
// does nothing.
#pragma once

#include <string>

#include "console/app/commands/commandwindow.h"

// kCmdExportTemplate on a template: the save dialog, then the archive of the template's
// folder; in client-server mode the folder is first filled from the server
// (and removed once archived).
bool RunExportTemplate(ICommandWindow& window, int command, CommandNode node);
// kCmdImportTemplate on a group or Home: the open dialog, then the archive unpacked into
// the folder of a new template named after it; in client-server mode the
// template is then uploaded to the group. The new template goes to the
// tree under the group.
bool RunImportTemplate(ICommandWindow& window, int command, CommandNode node);
// kCmdCreateTemplate on a terminal: the chosen part of its configuration, the chosen
// files of a Linux terminal (and those its settings refer to) fetched from
// it on a worker under a tip, or a Windows terminal's background image,
// become a new template of the terminal's group (uploaded in client-server
// mode).
bool RunCreateTemplate(ICommandWindow& window, int command, CommandNode node);

// The folder a client-server upload reads: the work folder moved to a new
// private folder beside it, so that the next import or template can take
// the work folder while the upload runs. Empty with the reason when it
// could not be moved.
std::string MoveTemplateFolderAside(const std::string& folder, std::string* errorText);
