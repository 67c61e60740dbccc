/*
 * Moves a branch of the fleet tree, either at once or after the fleet server has agreed. StartMove
 * checks the destination, then works out a request path; with a path the request runs away from
 * the window's thread and its callback finishes the move, without one FinishMove runs directly.
 * Because the tree can change while the request is under way, the callback works from copied names
 * and ids and checks both nodes again before touching the tree.
 */
#include "console/app/commands/movecommands.h"

#include <string>

#include "commonlib/labeltext.h"
#include "console/app/commands/grouprules.h"
#include "console/app/commands/handlersupport.h"
#include "console/model/configobjects.h"
#include "console/ui/labels/labeltable.h"
#include "logging/logfactory.h"

using namespace handler_support;

namespace {

FleetItemKind FleetKindOfNode(CommandNodeKind kind) {
  switch (kind) {
    case CommandNodeKind::Group:
    // Home counts as a group, though StartMove refuses to move it.
    case CommandNodeKind::Home: return FleetItemKind::Group;
    case CommandNodeKind::TerminalLinux: return FleetItemKind::TerminalLinux;
    case CommandNodeKind::TerminalWindows: return FleetItemKind::TerminalWindows;
    case CommandNodeKind::Template: return FleetItemKind::Template;
    default: return FleetItemKind::None;
  }
}

void FinishMove(ICommandWindow& window, CommandNode node, CommandNode destination) {
  // Logged first, because the move gives the branch's objects new nodes.
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO))
    Log()->InfoFormat("'%s' moved to '%s'", NameOf(window, node).c_str(), NameOf(window, destination).c_str());
  // The objects live on in the moved branch; the ping list follows their
  // new nodes.
  window.MoveNode(node, destination);
}

}  // namespace

void StartMove(ICommandWindow& window, CommandNode node, CommandNode destination) {
  CConfigurationObject* moved = window.ObjectOf(node);
  CConfigurationObject* target = window.ObjectOf(destination);
  if (moved == nullptr || target == nullptr) return;
  // Only under a group, and never into its own branch: the copy would
  // never end.
  bool inside = window.KindOf(node) == CommandNodeKind::Home;
  // Climbs from the destination itself to the root, whose parent is 0, so dropping a node on
  // itself is refused as well. Moving A to C in A > B > C visits C, B, then A, and stops there.
  for (CommandNode up = destination; up != 0 && !inside; up = window.ParentOf(up)) inside = up == node;
  if (!IsGroupNode(window, destination) || inside) {
    if (Log()->IsEnabledFor(LOG_LEVEL_WARN))
      Log()->WarnFormat("'%s' cannot be moved to '%s'", moved->GetName().c_str(), target->GetName().c_str());
    return;
  }
  const CommandNodeKind kind = window.KindOf(node);
  const WORD language = GetInterfaceLanguage();
  // Checked before the server is asked, so a name clash sends no request.
  if (kind == CommandNodeKind::Template && window.HasTemplateNamed(destination, moved->GetName())) {
    Tell(window, FormatLabelText(language, 0, 52, moved->GetName().c_str()), Label(120), CommandBoxIcon::Error);
    return;
  }
  const std::string path =
      window.IsClientServer() ? MoveRequestPath(FleetKindOfNode(kind), moved->GetId(), target->GetId()) : "";
  // Standalone mode always takes this way out, as its path is empty.
  if (path.empty()) {
    FinishMove(window, node, destination);
    return;
  }
  // The callback captures names and ids by value, not `moved` or `target`, since those objects may
  // be gone when the answer arrives.
  StartServerRequest<CFleetServerResult>(
      window, [path](const CFleetServer& server) { return server.PutMove(path); },
      [&window, node, destination, name = moved->GetName(), to = target->GetName(), movedId = moved->GetId(),
       targetId = target->GetId()](const CFleetServerResult& put) {
        if (!put.ok) {
          window.ReportServerFailure(MoveRefusedText(GetInterfaceLanguage(), name, to, put.error));
          return;
        }
        // Either node gone meanwhile (a reload, a removal): the next load
        // of the tree shows the server's fleet.
        if (!HoldsObject(window, node, movedId) || !HoldsObject(window, destination, targetId)) return;
        FinishMove(window, node, destination);
      });
}

bool RunMoveToGroup(ICommandWindow& window, int command, CommandNode node) {
  const CommandNodeKind wanted =
      command == kCmdMoveTemplate ? CommandNodeKind::Template : CommandNodeKind::TerminalLinux;
  // Every command but kCmdMoveTemplate expects a Linux terminal; a node of another kind is ignored
  // without a message.
  if (window.KindOf(node) != wanted) return true;
  CommandNode destination = 0;
  if (ChooseGroup(window, destination) && destination != 0) StartMove(window, node, destination);
  return true;
}
