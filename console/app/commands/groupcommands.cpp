#include "console/app/commands/groupcommands.h"

#include <algorithm>
#include <map>

#include "commonlib/labeltext.h"
#include "console/app/commands/handlersupport.h"
#include "console/model/configobjects.h"
#include "console/operations/groupactions.h"
#include "logging/logfactory.h"

using namespace handler_support;

namespace {

// The terminals of the group's nodes, attached to the window's host, and
// the node of each.
std::vector<CConfigurationTerminal*> TerminalsOf(ICommandWindow& window, CommandNode group, bool subGroups,
                                                 std::map<CConfigurationTerminal*, CommandNode>* nodes = nullptr) {
  std::vector<CConfigurationTerminal*> terminals;
  for (CommandNode child : window.TerminalsOf(group, subGroups)) {
    auto* terminal = dynamic_cast<CConfigurationTerminal*>(window.ObjectOf(child));
    if (terminal == nullptr) continue;
    terminals.push_back(terminal);
    if (nodes != nullptr) (*nodes)[terminal] = child;
  }
  return terminals;
}

}  // namespace

bool RunGroupSendMessage(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (!IsGroupNode(window, node)) return true;
  std::string text;
  if (!window.AskMessageText(text)) return true;
  CGroupActionRequest request;
  request.action = GroupAction::SendMessage;
  request.message = text;
  std::vector<CConfigurationTerminal*> terminals = TerminalsOf(window, node, TakesSubGroups(GroupAction::SendMessage));
  for (CConfigurationTerminal* terminal : terminals)
    if (TakesTerminal(GroupAction::SendMessage, *terminal)) window.AttachToHost(*terminal);
  StartGroupAction(request, terminals, window.GroupFailureReporter());
  return true;
}

bool RunGroupHostNames(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (!IsGroupNode(window, node)) return true;
  if (!window.Confirm(Label(232), Label(122), true)) return true;
  std::map<CConfigurationTerminal*, CommandNode> nodes;
  const std::vector<CConfigurationTerminal*> terminals = TerminalsOf(window, node, true, &nodes);
  const bool clientServer = window.IsClientServer();
    for (const CHostNameChange& change : CollectHostNameChanges(terminals)) {
    if (Log()->IsEnabledFor(LOG_LEVEL_INFO))
      Log()->InfoFormat("Terminal '%s' named after its host name '%s'", change.terminal->GetName().c_str(),
                      change.newName.c_str());
    if (!clientServer) change.terminal->m_modified = 1;
    window.SetTerminalName(nodes[change.terminal], change.newName);
  }
  return true;
}

namespace {

// The group action of a group command; false for other commands.
bool GroupActionOf(int command, GroupAction& action) {
  switch (command) {
    case kCmdGroupLoadConfig: action = GroupAction::LoadConfiguration; return true;
    case kCmdGroupRestart: action = GroupAction::Restart; return true;
    case kCmdGroupShutdown: action = GroupAction::Shutdown; return true;
    case kCmdGroupWakeUp: action = GroupAction::WakeUp; return true;
    case kCmdGroupSetDateTime: action = GroupAction::SetDateTime; return true;
    case kCmdGroupSetSshInfo: action = GroupAction::SetSSHInfos; return true;
    default: return false;
  }
}

}  // namespace

bool RunGroupAction(ICommandWindow& window, int command, CommandNode node) {
  CGroupActionRequest request;
  if (!GroupActionOf(command, request.action)) return false;
  if (!IsGroupNode(window, node)) return true;
  if (request.action == GroupAction::SetSSHInfos) {
    CConfigurationObject* group = window.ObjectOf(node);
    request.sshInfos = group != nullptr ? group->GetName() : std::string();
    if (!window.AskText(Label(72), Label(71), request.sshInfos)) return true;
  }
  const CGroupActionQuestion question = GroupActionConfirmation(request.action);
  if (question.label != 0 && !window.Confirm(Label(question.label), Label(122), question.defaultNo)) return true;
  const bool tolerant = window.IsKeyDown(CommandKey::Alt);
  std::vector<CConfigurationTerminal*> terminals = TerminalsOf(window, node, TakesSubGroups(request.action));
  for (CConfigurationTerminal* terminal : terminals) {
    window.AttachToHost(*terminal);
    if (request.action == GroupAction::LoadConfiguration && (terminal->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0)
      terminal->m_tolerantRead = tolerant ? 1 : 0;
  }
  StartGroupAction(request, terminals, window.GroupFailureReporter());
  return true;
}

bool RunGroupPasswordAuthentication(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (!IsGroupNode(window, node)) return true;
  const bool usePassword = window.Confirm(Label(161), Label(2), false);
  std::string password;
  if (usePassword && !window.AskPassword(Label(161), password)) return true;
  ::SetGroupPasswordAuthentication(TerminalsOf(window, node, false), usePassword, password);
  std::fill(password.begin(), password.end(), '\0');
  window.RefreshIcons(node);
  return true;
}
