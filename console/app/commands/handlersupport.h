// Small pieces every command handler uses: labels in the interface
// language, the handlers' logger, and a node's object by its kind.
#pragma once

#include <string>

#include "console/app/commands/commandwindow.h"
#include "platform/wintypes.h"

class CConfigurationTerminalLinux;
class CLogger;

namespace handler_support {

std::string Label(UINT id);
// The label with its name placeholder replaced by the value.
std::string LabelWith(UINT id, const std::string& value);
// "net.trevalo.Harbix.Client.Commands".
CLogger* Log();
// A group node or the Home node.
bool IsGroupNode(ICommandWindow& window, CommandNode node);
// The terminal of a terminal node (Linux or Windows); null for any other.
CConfigurationTerminal* TerminalOf(ICommandWindow& window, CommandNode node);
// The terminal of a Linux terminal node; null for any other.
CConfigurationTerminalLinux* LinuxTerminalOf(ICommandWindow& window, CommandNode node);
// The name of the node's object ("" without one).
std::string NameOf(ICommandWindow& window, CommandNode node);

}  // namespace handler_support
