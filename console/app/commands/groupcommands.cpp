/*
 * Handles commands given on a group node: the handlers check the node, ask the user what they
 * need, then act on the group's terminals or change the group itself. Terminal commands gather the
 * terminals from the tree; messages and group actions go on through StartGroupAction, while host
 * names and password settings are applied directly. Changes to a group reach the tree at once in
 * standalone mode; in client-server mode StartServerRequest sends them first and the tree follows
 * in the answer's handler. As the tree can change while a request is out, that handler looks the
 * object up again by node and id and keeps no pointer to it.
 */
#include "console/app/commands/groupcommands.h"

#include <algorithm>
#include <map>
#include <memory>

#include "commonlib/labeltext.h"
#include "console/app/commands/grouprules.h"
#include "console/app/commands/handlersupport.h"
#include "console/model/configobjects.h"
#include "console/ui/labels/labeltable.h"
#include "console/model/consoleglobals.h"
#include "console/operations/groupactions.h"
#include "console/ui/rules/passwordfieldrules.h"
#include "logging/logfactory.h"
#include "net/serverentities.h"

using namespace handler_support;

namespace {

// The terminals of the group's nodes, attached to the window's host, and
// the node of each.
std::vector<CConfigurationTerminal*> TerminalsOf(ICommandWindow& window, CommandNode group, bool subGroups,
                                                 std::map<CConfigurationTerminal*, CommandNode>* nodes = nullptr) {
  // Only collects, in the order the window lists the nodes; the callers that start operations call
  // AttachToHost themselves.
  std::vector<CConfigurationTerminal*> terminals;
  for (CommandNode child : window.TerminalsOf(group, subGroups)) {
    auto* terminal = dynamic_cast<CConfigurationTerminal*>(window.ObjectOf(child));
    // A node whose object is not a terminal is left out, so the list can be shorter than the
    // window's but holds no null pointer.
    if (terminal == nullptr) continue;
    terminals.push_back(terminal);
    // The way back from terminal to node, for a caller that must change the tree and not just the
    // terminal.
    if (nodes != nullptr) (*nodes)[terminal] = child;
  }
  return terminals;
}

}  // namespace

bool RunGroupSendMessage(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (!IsGroupNode(window, node)) return true;
  std::string text;
  if (!AskMessageText(window, text)) return true;
  CGroupActionRequest request;
  request.action = GroupAction::SendMessage;
  request.message = text;
  std::vector<CConfigurationTerminal*> terminals = TerminalsOf(window, node, TakesSubGroups(GroupAction::SendMessage));
  // Only terminals that take a message are attached, yet the whole list goes to StartGroupAction
  // below.
  for (CConfigurationTerminal* terminal : terminals)
    if (TakesTerminal(GroupAction::SendMessage, *terminal)) window.AttachToHost(*terminal);
  StartGroupAction(window.OperationServices(), request, terminals, window.GroupFailureReporter());
  return true;
}

bool RunGroupHostNames(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (!IsGroupNode(window, node)) return true;
  if (!Confirm(window, Label(232), Label(122), true)) return true;
  std::map<CConfigurationTerminal*, CommandNode> nodes;
  const std::vector<CConfigurationTerminal*> terminals = TerminalsOf(window, node, true, &nodes);
  const bool clientServer = window.IsClientServer();
  // The changes are collected once, before the first rename, so a rename in this loop does not
  // affect which terminals are picked.
  for (const CHostNameChange& change : CollectHostNameChanges(terminals)) {
    // Logged before SetTerminalName, while GetName can still give the name being replaced.
    if (Log()->IsEnabledFor(LOG_LEVEL_INFO))
      Log()->InfoFormat("Terminal '%s' named after its host name '%s'", change.terminal->GetName().c_str(),
                        change.newName.c_str());
    if (!clientServer) change.terminal->m_modified = 1;
    // Relies on the change's terminal coming from the list gathered above: for one not in the map,
    // operator[] would insert node 0 and the rename would go there.
    window.SetTerminalName(nodes[change.terminal], change.newName);
  }
  return true;
}

namespace {

// The group action of a group command; false for other commands.
bool GroupActionOf(int command, GroupAction& action) {
  // For an unlisted command `action` is left as it was, so it may be used only after a true
  // result.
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
  // An unknown command ends here with false, before the window is asked anything; the later exits
  // return true, a cancelled dialog included.
  if (!GroupActionOf(command, request.action)) return false;
  if (!IsGroupNode(window, node)) return true;
  if (request.action == GroupAction::SetSSHInfos) {
    CConfigurationObject* group = window.ObjectOf(node);
    // The group's name is just the proposal: AskText gets the same string and leaves the user's
    // text in it. Cancelling ends the command before a terminal is touched.
    request.sshInfos = group != nullptr ? group->GetName() : std::string();
    if (!AskText(window, Label(72), Label(71), request.sshInfos)) return true;
  }
  const CGroupActionQuestion question = GroupActionConfirmation(request.action);
  // Label 0 means the action has no question and starts straight away.
  if (question.label != 0 && !Confirm(window, Label(question.label), Label(122), question.defaultNo)) return true;
  const bool tolerant = window.IsKeyDown(CommandKey::Alt);
  std::vector<CConfigurationTerminal*> terminals = TerminalsOf(window, node, TakesSubGroups(request.action));
  for (CConfigurationTerminal* terminal : terminals) {
    window.AttachToHost(*terminal);
    // The flag is written as 1 or 0, so an earlier read's choice does not carry over. A busy or
    // queued terminal keeps its flag, as the operation under way may be a read that was started
    // with it.
    if (request.action == GroupAction::LoadConfiguration &&
        (terminal->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0)
      terminal->m_tolerantRead = tolerant ? 1 : 0;
  }
  StartGroupAction(window.OperationServices(), request, terminals, window.GroupFailureReporter());
  return true;
}

bool RunGroupPasswordAuthentication(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (!IsGroupNode(window, node)) return true;
  // Answering no does not cancel: the handler goes on with usePassword false and an empty
  // password, which turns password login off for the group's terminals. Only giving up the
  // password dialog below leaves them unchanged.
  const bool usePassword = Confirm(window, Label(161), Label(2), false);
  std::string password;
  if (usePassword && !AskPassword(window, Label(161), password)) return true;
  ::SetGroupPasswordAuthentication(TerminalsOf(window, node, false), usePassword, password);
  // Overwrites the local copy before the string is released. It has to stay after the call above,
  // which still needs the password.
  std::fill(password.begin(), password.end(), '\0');
  window.RefreshIcons(node);
  return true;
}

// ---- the groups themselves ----

namespace {

// A label at the error level with the name and the error text.
std::string ErrorLabel(UINT id, const std::string& name = std::string(), const std::string& error = std::string()) {
  return FormatLabelText(GetInterfaceLanguage(), 3, id, name.c_str(), error.c_str());
}

// A text of the error level is shown as an error: its caption and icon say
// so as its first word does.
void TellError(ICommandWindow& window, const std::string& text) {
  Tell(window, text, Label(120), CommandBoxIcon::Error);
}

// The server's group record of the dialog's fields.
CGroupEntity GroupEntityOf(const CGroupProperties& properties, int id, int parentId) {
  // A group not yet created is passed with id -1; its real id comes back from CreateGroup. The
  // password is copied as it stands, so in an edit it can be the kPasswordNotChanged marker.
  CGroupEntity group;
  group.groupId = id;
  group.parentGroupId = parentId;
  group.name = properties.name;
  group.updateTimeRange = properties.timeRange;
  group.updateMaxTerminal = static_cast<int>(properties.maxTerminals);
  group.updateMaxBandwidth = static_cast<int>(properties.maxBandwidth);
  group.ipRange = properties.ipRanges;
  group.rootPassword = properties.rootPassword;
  group.ignoreReassignIP = properties.ignoreReassignIP;
  return group;
}

// Shared end of both ways to add a group: the id is a local one in standalone mode and the
// server's in client-server mode.
void PlaceGroup(ICommandWindow& window, CommandNode parent, DWORD id, const CGroupProperties& properties) {
  auto group = std::make_unique<CConfigurationGroup>(id, properties.name, properties.timeRange, properties.maxTerminals,
                                                     properties.maxBandwidth, properties.ipRanges,
                                                     properties.rootPassword, properties.ignoreReassignIP ? 1u : 0u);
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO))
    Log()->InfoFormat("Group '%s' added (id %d)", properties.name.c_str(), static_cast<int>(id));
  // Ownership passes to the window here; `group` is empty afterwards.
  window.AddGroupNode(parent, std::move(group));
}

// Whether a terminal anywhere in the branch is working: its operation must
// end before the terminal is freed.
bool BranchIsBusy(ICommandWindow& window, CommandNode node) {
  // Walks the tree depth first and stops at the first working terminal. The node itself is not
  // tested, only what lies below it, so an empty group is not busy.
  for (CommandNode child : window.ChildrenOf(node)) {
    const CConfigurationTerminal* terminal = TerminalOf(window, child);
    if (terminal != nullptr && (window.IsNodeBusy(child) || terminal->HasStatusBit(STATUS_BIT_BUSY) ||
                                terminal->HasStatusBit(STATUS_BIT_QUEUED)))
      return true;
    if (BranchIsBusy(window, child)) return true;
  }
  return false;
}

// The branch leaves the tree, unless a terminal in it started working.
void DropGroupBranch(ICommandWindow& window, CommandNode node) {
  // Tested again although RunRemoveGroup did so before its question: a terminal may have started
  // working while the question was open or the server was answering.
  if (BranchIsBusy(window, node)) {
    Tell(window, LabelWith(139, window.CaptionOf(node)), Label(121), CommandBoxIcon::Warning);
    return;
  }
  // The name is read from the node, so this comes before RemoveBranch.
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO)) Log()->InfoFormat("Group '%s' removed", NameOf(window, node).c_str());
  window.RemoveBranch(node);
}

// Carries both outputs of CreateGroup, its result and the new id, as the one value a server
// request hands to its answer handler. The id counts only when result.ok is set.
struct CGroupCreation {
  CFleetServerResult result;
  int id = 0;
};

}  // namespace

bool RunAddGroup(ICommandWindow& window, int /*command*/, CommandNode node) {
  CommandNode parent = node;
  // Node 0 means the command was given without a node: the group then goes under the first Home
  // node found directly below the root, and nothing happens if there is none.
  if (parent == 0) {
    const std::vector<CommandNode> top = window.ChildrenOf(window.RootNode());
    const auto home =
        std::find_if(top.begin(), top.end(), [&](CommandNode n) { return window.KindOf(n) == CommandNodeKind::Home; });
    if (home == top.end()) return true;
    parent = *home;
  }
  if (window.IsDefaultGroup(parent)) {
    // Said with why, when the tree offers no other group to add one under
    // (the tree places every group's terminals under Home, the default
    // group, in both modes).
    std::string text = ErrorLabel(132);
    const std::vector<CommandNode> below = window.ChildrenOf(parent);
    const auto isGroup = [&](CommandNode n) { return window.KindOf(n) == CommandNodeKind::Group; };
    // none_of is true for an empty list too, so a Home without children also gets the extra line.
    if (window.KindOf(parent) == CommandNodeKind::Home && std::none_of(below.begin(), below.end(), isGroup))
      text += "\n" + Label(1126);
    TellError(window, text);
    return true;
  }
  const bool clientServer = window.IsClientServer();
  // Declared outside the loop so that a refused entry comes back in the dialog with what the user
  // typed.
  CGroupProperties properties;
  properties.clientServer = clientServer;
  // `continue` opens the dialog again, a group added or requested returns from inside, and
  // cancelling leaves the loop.
  while (EditGroupProperties(window, properties)) {
    const std::string name = properties.name;
    // Only a group (or Home) takes a group; the server is not asked for one
    // the tree could not show.
    if (!IsGroupNode(window, parent)) {
      TellError(window, ErrorLabel(131, name, std::string()));
      continue;
    }
    if (!clientServer) {
      // The name is compared with the tree in standalone mode only; in client-server mode a
      // refusal comes back as a failed result.
      if (window.HasGroupNamed(name)) {
        TellError(window, ErrorLabel(130, name));
        continue;
      }
      PlaceGroup(window, parent, NextLocalObjectId(), properties);
      return true;
    }
    CConfigurationObject* parentObject = window.ObjectOf(parent);
    const CGroupEntity entity =
        GroupEntityOf(properties, -1, parentObject != nullptr ? static_cast<int>(parentObject->GetId()) : 0);
    // The request works on its own copy of the entity, and the answer handler keeps the parent as
    // node and id, with 0 for a parent without an object.
    StartServerRequest<CGroupCreation>(
        window,
        [entity](const CFleetServer& server) {
          CGroupCreation created;
          created.result = server.CreateGroup(entity, created.id);
          return created;
        },
        [&window, parent, parentId = parentObject != nullptr ? parentObject->GetId() : 0,
         properties](const CGroupCreation& created) {
          // The dialog loop has already returned by now, so a server failure is reported and the
          // dialog does not open again.
          if (!created.result.ok) {
            window.ReportServerFailure(
                ServerFailureText(GetInterfaceLanguage(), 131, properties.name, created.result.error));
            return;
          }
          // The parent went meanwhile: the next load of the tree brings the
          // group where the server has it.
          if (!HoldsObject(window, parent, parentId)) return;
          PlaceGroup(window, parent, static_cast<DWORD>(created.id), properties);
        });
    return true;
  }
  return true;
}

bool RunEditGroup(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (!IsGroupNode(window, node)) return true;
  auto* group = dynamic_cast<CConfigurationGroup*>(window.ObjectOf(node));
  if (group == nullptr) return true;
  const bool clientServer = window.IsClientServer();
  const bool home = window.KindOf(node) == CommandNodeKind::Home;
  if (home && !clientServer) return true;
  CGroupProperties properties;
  properties.clientServer = clientServer;
  properties.name = group->GetName();
  properties.timeRange = group->m_updateTimeRange;
  properties.maxTerminals = group->m_updateMaxTerminals;
  // A Home group with a stored limit of 0 shows the default limit instead, and confirming the
  // dialog then sends and stores that number.
  if (home && properties.maxTerminals == 0)
    properties.maxTerminals = static_cast<unsigned>(CGroupEntity::GetDefaultUpdateMaxTerminal());
  properties.maxBandwidth = group->m_updateMaxBandwidth;
  // The dialog starts with a marker in place of the password; if it is left alone,
  // RootPasswordChanged can tell the server call that there is no new one.
  properties.rootPassword = kPasswordNotChanged;
  if (!home) {
    properties.nameReadOnly = window.IsDefaultGroup(node);
    properties.ipRanges = group->m_ipRange;
    properties.ignoreReassignIP = group->m_ignoreReassignIP != 0;
  }
  if (!EditGroupProperties(window, properties)) return true;
  if (!clientServer) {
    // Standalone groups live in the tree only.
    window.SetGroupName(node, properties.name);
    return true;
  }
  const int id = home ? kHomeGroupId : static_cast<int>(group->GetId());
  // Home itself is sent with parent 0. A group directly under Home gets kHomeGroupId, whatever id
  // Home's object has; group 7 under group 3 is sent as id 7, parent 3.
  int parentId = 0;
  if (!home) {
    const CommandNode parent = window.ParentOf(node);
    CConfigurationObject* parentObject = window.ObjectOf(parent);
    parentId = window.KindOf(parent) == CommandNodeKind::Home || parentObject == nullptr
                   ? kHomeGroupId
                   : static_cast<int>(parentObject->GetId());
  }
  const CGroupEntity edited = GroupEntityOf(properties, id, parentId);
  // The entity already has its copy for the request. Clearing this one first keeps the password
  // out of the answer handler, which captures `properties` by value.
  std::fill(properties.rootPassword.begin(), properties.rootPassword.end(), '\0');
  properties.rootPassword.clear();
  const std::string oldName = group->GetName();
  StartServerRequest<CFleetServerResult>(
      window,
      [edited](const CFleetServer& server) {
        return server.UpdateGroup(edited, RootPasswordChanged(edited.rootPassword));
      },
      [&window, node, home, properties, oldName, groupId = group->GetId()](const CFleetServerResult& updated) {
        if (!updated.ok) {
          window.ReportServerFailure(ServerFailureText(GetInterfaceLanguage(), 134, oldName, updated.error));
          return;
        }
        // The node may have gone or hold another object by now. The group is then fetched anew,
        // since the earlier pointer may no longer be valid.
        if (!HoldsObject(window, node, groupId)) return;
        auto* current = dynamic_cast<CConfigurationGroup*>(window.ObjectOf(node));
        if (current == nullptr) return;
        current->m_updateTimeRange = properties.timeRange;
        current->m_updateMaxTerminals = properties.maxTerminals;
        current->m_updateMaxBandwidth = properties.maxBandwidth;
        // For Home these two fields were never filled from the group, so storing them would
        // overwrite its values with the dialog's defaults.
        if (!home) {
          current->m_ipRange = properties.ipRanges;
          current->m_ignoreReassignIP = properties.ignoreReassignIP ? 1u : 0u;
        }
        window.SetGroupName(node, properties.name);
      });
  return true;
}

bool RunRemoveGroup(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (!IsGroupNode(window, node)) return true;
  // Home stands for the whole fleet: it is never removed.
  if (window.KindOf(node) == CommandNodeKind::Home || window.IsDefaultGroup(node)) return true;
  CConfigurationObject* group = window.ObjectOf(node);
  if (group == nullptr) return true;
  if (BranchIsBusy(window, node)) {
    Tell(window, LabelWith(139, window.CaptionOf(node)), Label(121), CommandBoxIcon::Warning);
    return true;
  }
  // Copied now because the answer handler needs the name for its failure text, when the group
  // object may be gone.
  const std::string name = group->GetName();
  if (!Confirm(window, LabelWith(140, name), Label(122), false)) return true;
  if (!window.IsClientServer()) {
    DropGroupBranch(window, node);
    return true;
  }
  const auto id = static_cast<unsigned>(group->GetId());
  StartServerRequest<CFleetServerResult>(
      window, [id](const CFleetServer& server) { return server.DeleteGroup(id); },
      [&window, node, name, id](const CFleetServerResult& removed) {
        if (!removed.ok) {
          window.ReportServerFailure(ServerFailureText(GetInterfaceLanguage(), 133, name, removed.error));
          return;
        }
        // If the node no longer holds this group there is nothing left to drop; otherwise
        // DropGroupBranch still keeps the branch when a terminal in it is working.
        if (HoldsObject(window, node, id)) DropGroupBranch(window, node);
      });
  return true;
}
