// Small pieces every command handler uses: labels in the interface
// language, the handlers' logger, and a node's object by its kind.
#pragma once

#include <functional>
#include <string>

#include "commonlib/labeltext.h"
#include "console/app/commands/commandwindow.h"
#include "platform/wintypes.h"

class CConfigurationTerminalLinux;
class CLogger;

namespace handler_support {

// The label, and the label with its name placeholder replaced by the value.
using label_text::Label;
using label_text::LabelWith;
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

// Runs fleet-server requests away from the window's thread, over the
// window's session; `done` runs later on the window's thread with what
// `work` gave back, and not at all once the window is gone. Nodes kept for
// `done` are checked with HasNode first.
template <typename Result>
void StartServerRequest(ICommandWindow& window, std::function<Result(const CFleetServer&)> work,
                        std::function<void(const Result&)> done) {
  CFleetServer::Start<Result>(
      window.MakePoster(), [server = window.FleetServer(), work = std::move(work)] { return work(server); },
      std::move(done));
}

// Whether the node is still in the tree and still holds the object of
// that id (a freed node's number may come back for another object).
bool HoldsObject(ICommandWindow& window, CommandNode node, DWORD id);

}  // namespace handler_support
