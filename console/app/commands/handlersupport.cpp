/*
 * Answers the handlers' questions about a tree node by asking the window for its kind first and
 * its object second. Lookups that find nothing suitable give null, an empty string or false, so
 * callers test the result instead of catching errors.
 */
#include "console/app/commands/handlersupport.h"

#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "logging/logfactory.h"

namespace handler_support {

CLogger* Log() {
  // Looked up on the first call only; later calls reuse the pointer.
  static CLogger* log = g_LogFactory.GetLogger("net.trevalo.Harbix.Client.Commands");
  return log;
}

bool IsGroupNode(ICommandWindow& window, CommandNode node) {
  const CommandNodeKind kind = window.KindOf(node);
  return kind == CommandNodeKind::Group || kind == CommandNodeKind::Home;
}

CConfigurationTerminal* TerminalOf(ICommandWindow& window, CommandNode node) {
  const CommandNodeKind kind = window.KindOf(node);
  if (kind != CommandNodeKind::TerminalLinux && kind != CommandNodeKind::TerminalWindows) return nullptr;
  // The cast also gives null when the node holds no object or one of another type.
  return dynamic_cast<CConfigurationTerminal*>(window.ObjectOf(node));
}

CConfigurationTerminalLinux* LinuxTerminalOf(ICommandWindow& window, CommandNode node) {
  if (window.KindOf(node) != CommandNodeKind::TerminalLinux) return nullptr;
  return dynamic_cast<CConfigurationTerminalLinux*>(window.ObjectOf(node));
}

std::string NameOf(ICommandWindow& window, CommandNode node) {
  CConfigurationObject* object = window.ObjectOf(node);
  return object != nullptr ? object->GetName() : std::string();
}

bool HoldsObject(ICommandWindow& window, CommandNode node, DWORD id) {
  // Has to come first: a node kept across a server request may have left the tree by now.
  if (!window.HasNode(node)) return false;
  const CConfigurationObject* object = window.ObjectOf(node);
  return object != nullptr && object->GetId() == id;
}

}  // namespace handler_support
