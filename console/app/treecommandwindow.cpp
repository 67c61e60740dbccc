/*
 * Carries out tree commands by turning a CommandNode into a wxTreeItemId, calling the fleet tree,
 * and turning the resulting items back into nodes. Node 0 stands for no item in both directions.
 * Tree() may be null; lookups then give an empty, zero or false result and changes do nothing. The
 * file also maps box requests to wxWidgets styles, starts the wake-up of a virtual terminal, and
 * makes the posters through which work reaches the GUI thread.
 */
#include "console/app/treecommandwindow.h"

#include <wx/app.h>
#include <wx/defs.h>

#include <functional>

#include "commonlib/labeltext.h"
#include "console/app/appglobals.h"
#include "console/app/commandhelpers.h"
#include "console/model/configobjects.h"
#include "console/ui/treectrlgroupterm.h"

wxTreeItemId CTreeCommandWindow::Item(CommandNode node) { return node != 0 ? TreeItemOf(node) : wxTreeItemId(); }

// The first matching test wins, so the home item is reported as Home even where the tree would
// also count it as a group. An item that matches no test gives None, like a missing one.
CommandNodeKind CTreeCommandWindow::KindOf(CommandNode node) const {
  CTreeCtrlGroupTerm* tree = Tree();
  const wxTreeItemId item = Item(node);
  if (tree == nullptr || !item.IsOk()) return CommandNodeKind::None;
  if (tree->IsHomeItem(item)) return CommandNodeKind::Home;
  if (tree->IsTerminalLinux(item)) return CommandNodeKind::TerminalLinux;
  if (tree->IsTerminalWindows(item)) return CommandNodeKind::TerminalWindows;
  if (tree->IsGroup(item)) return CommandNodeKind::Group;
  if (tree->IsTemplate(item)) return CommandNodeKind::Template;
  return CommandNodeKind::None;
}

CConfigurationObject* CTreeCommandWindow::ObjectOf(CommandNode node) const {
  return node != 0 && Tree() != nullptr ? Tree()->GetItemObject(Item(node)) : nullptr;
}

std::string CTreeCommandWindow::CaptionOf(CommandNode node) const {
  return node != 0 && Tree() != nullptr ? Tree()->GetItemNamingText(Item(node)) : std::string();
}

// Collects depth first, in tree order. For a group holding t1, a sub-group with t2, and then t3,
// the result is t1, t2, t3 with subGroups and t1, t3 without. Children that are neither terminals
// nor groups are skipped.
std::vector<CommandNode> CTreeCommandWindow::TerminalsOf(CommandNode group, bool subGroups) const {
  std::vector<CommandNode> nodes;
  CTreeCtrlGroupTerm* tree = Tree();
  if (tree == nullptr || group == 0) return nodes;
  // The lambda calls itself through this std::function, which it captures by reference.
  std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& parent) {
    // Each level needs its own cookie: it holds the position among one parent's children, and a
    // shared one would be overwritten by the nested walk.
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(parent, cookie); child.IsOk();
         child = tree->GetNextChild(parent, cookie)) {
      if (tree->IsTerminal(child))
        nodes.push_back(TreeItemValue(child));
      else if (subGroups && tree->IsGroup(child))
        walk(child);
    }
  };
  walk(Item(group));
  return nodes;
}

void CTreeCommandWindow::SetTerminalName(CommandNode node, const std::string& name) {
  if (Tree() != nullptr) Tree()->SetTerminalName(Item(node), name);
}

void CTreeCommandWindow::RenameNode(CommandNode node, const std::string& name) {
  if (Tree() != nullptr && node != 0) Tree()->RenameItem(Item(node), name);
}

void CTreeCommandWindow::StartRename(CommandNode node) {
  if (Tree() != nullptr && node != 0) Tree()->StartLabelEdit(Item(node));
}

void CTreeCommandWindow::RefreshIcons(CommandNode node) {
  CTreeCtrlGroupTerm* tree = Tree();
  if (tree == nullptr || node == 0) return;
  const wxTreeItemId item = Item(node);
  // For a terminal the refresh is asked for its parent, for other items on the item itself.
  tree->RefreshStatusIcons(tree->IsTerminal(item) ? tree->GetItemParent(item) : item);
}

bool CTreeCommandWindow::IsClientServer() const { return g_bClientServerMode != 0; }

bool CTreeCommandWindow::IsAdministrator() const { return g_bQelTermAdmin != 0; }

CommandNode CTreeCommandWindow::RootNode() const {
  return Tree() != nullptr && Tree()->GetRootItem().IsOk() ? TreeItemValue(Tree()->GetRootItem()) : 0;
}

// Gives the direct children only, of whatever kind, unlike TerminalsOf, which filters and can
// descend.
std::vector<CommandNode> CTreeCommandWindow::ChildrenOf(CommandNode node) const {
  std::vector<CommandNode> nodes;
  CTreeCtrlGroupTerm* tree = Tree();
  if (tree == nullptr || node == 0) return nodes;
  const wxTreeItemId parent = Item(node);
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = tree->GetFirstChild(parent, cookie); child.IsOk();
       child = tree->GetNextChild(parent, cookie))
    nodes.push_back(TreeItemValue(child));
  return nodes;
}

bool CTreeCommandWindow::HasNode(CommandNode node) const { return Tree() != nullptr && Tree()->HoldsItem(node); }

CommandNode CTreeCommandWindow::ParentOf(CommandNode node) const {
  if (Tree() == nullptr || node == 0) return 0;
  const wxTreeItemId parent = Tree()->GetItemParent(Item(node));
  // The root has no parent, so it gives 0, and a climb towards the root can end on that value.
  return parent.IsOk() ? TreeItemValue(parent) : 0;
}

std::vector<CommandNode> CTreeCommandWindow::FindTerminals(const std::string& text) const {
  std::vector<CommandNode> nodes;
  if (Tree() == nullptr) return nodes;
  std::vector<wxTreeItemId> found;
  Tree()->SearchTerminals(text, found);
  for (const wxTreeItemId& item : found) nodes.push_back(TreeItemValue(item));
  return nodes;
}

void CTreeCommandWindow::SelectNode(CommandNode node) {
  if (Tree() != nullptr && node != 0) Tree()->SelectAndShow(Item(node));
}

CommandNode CTreeCommandWindow::AddTemplateNode(std::unique_ptr<CConfigurationTemplate> templ, CommandNode group) {
  CTreeCtrlGroupTerm* tree = Tree();
  if (tree == nullptr || group == 0 || !templ) return 0;
  // The fleet tree gives templates no item of their own: the object is not
  // kept once the tree has seen it.
  const wxTreeItemId added = tree->AddTemplate(0, 0, templ.get(), Item(group), nullptr);
  return added.IsOk() ? TreeItemValue(added) : 0;
}

bool CTreeCommandWindow::IsDefaultGroup(CommandNode node) const {
  return Tree() != nullptr && node != 0 && Tree()->IsDefaultGroupItem(Item(node));
}

bool CTreeCommandWindow::IsNodeBusy(CommandNode node) const {
  return Tree() != nullptr && node != 0 && Tree()->IsBusy(Item(node));
}

bool CTreeCommandWindow::HasGroupNamed(const std::string& name) const {
  return Tree() != nullptr && Tree()->FindGroupByName(name).IsOk();
}

bool CTreeCommandWindow::HasTemplateNamed(CommandNode group, const std::string& name) const {
  return Tree() != nullptr && group != 0 && Tree()->FindTemplateUnder(Item(group), name).IsOk();
}

CommandNode CTreeCommandWindow::SelectedNode() const {
  if (Tree() == nullptr) return 0;
  const wxTreeItemId selected = Tree()->GetSelection();
  return selected.IsOk() ? TreeItemValue(selected) : 0;
}

// The tree gets only a raw pointer and the group object is destroyed on return, so a caller must
// not keep its address. The node returned is the item the tree reported, or 0 when it placed
// nothing.
CommandNode CTreeCommandWindow::AddGroupNode(CommandNode parent, std::unique_ptr<CConfigurationGroup> group) {
  CTreeCtrlGroupTerm* tree = Tree();
  if (tree == nullptr || parent == 0) return 0;
  // The tree places groups through its add-group operation, on its
  // default-group item; the server's next load brings the group in
  // client-server mode.
  const wxTreeItemId placed = tree->GetDefaultGroupItem(0, 0, group.get(), Item(parent), nullptr);
  if (placed.IsOk()) tree->SelectItem(placed);
  tree->SortChildren(Item(parent), 0);
  return placed.IsOk() ? TreeItemValue(placed) : 0;
}

void CTreeCommandWindow::SetGroupName(CommandNode node, const std::string& name) {
  CTreeCtrlGroupTerm* tree = Tree();
  if (tree == nullptr || node == 0) return;
  // The home item's name has a setter of its own in the tree, so the kind of item is checked
  // first.
  if (tree->IsHomeItem(Item(node)))
    tree->SetHomeName(name);
  else
    tree->SetGroupName(Item(node), name);
}

void CTreeCommandWindow::RemoveTemplateNode(CommandNode node) {
  // The template test keeps this call from deleting a whole branch when it is given a group or a
  // terminal.
  if (Tree() != nullptr && node != 0 && Tree()->IsTemplate(Item(node))) Tree()->DeleteItemBranch(Item(node));
}

// A warning starts on No whatever defaultNo says; a plain question does so only when defaultNo is
// set. Any result other than wxYES counts as a refusal.
bool CTreeCommandWindow::ShowBox(const CommandConfirmRequest& request) {
  const long style = wxYES_NO | (request.warning ? wxNO_DEFAULT | wxICON_WARNING
                                                 : wxICON_QUESTION | (request.defaultNo ? wxNO_DEFAULT : 0));
  return ShowMessage(request.text, request.caption, style) == wxYES;
}

// Only OK is offered, so there is no choice to report and the result is true. An icon other than
// Error or Warning shows as information.
bool CTreeCommandWindow::ShowBox(const CommandTellRequest& request) {
  const long style = request.icon == CommandBoxIcon::Error     ? wxICON_ERROR
                     : request.icon == CommandBoxIcon::Warning ? wxICON_WARNING
                                                               : wxICON_INFORMATION;
  ShowMessage(request.text, request.caption, wxOK | style);
  return true;
}

// The script comes first, and a false result from it ends the command. Only a Linux terminal goes
// on to have its configuration read, after it has been attached to the host. A node without an
// object, or whose object is not a terminal, is ignored by the cast.
void CTreeCommandWindow::WakeUpVirtualTerminal(CommandNode node) {
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(ObjectOf(node));
  if (terminal == nullptr) return;
  const CommandMessageBox show = [this](const std::string& text, const std::string& caption, long style) {
    return ShowMessage(text, caption, style);
  };
  if (!RunVirtualTerminalWakeUpScript(*terminal, show, Logger())) return;
  if (KindOf(node) != CommandNodeKind::TerminalLinux) return;
  AttachToHost(*terminal);
  if (!terminal->StartGetConfigNotify(WindowId(), kCmdConfigReadFailed, static_cast<std::int64_t>(node)))
    ShowMessage("An error has occured while loading terminal configuration", label_text::Label(120),
                wxOK | wxICON_ERROR);
}

// Counts one poster as pending until the poster, its copies and all bodies it has queued are gone.
// With count at 0, creating a poster makes it 1; posting three bodies leaves it at 1, and it
// returns to 0 when the last holder of due is destroyed. That may happen on a worker or on the GUI
// thread, hence the atomic.
ICommandWindow::Poster CTreeCommandWindow::CountedPoster(std::weak_ptr<bool> alive,
                                                         std::shared_ptr<std::atomic<int>> count) {
  ++*count;
  // A shared_ptr made from nullptr with a deleter still runs the deleter once, when its last copy
  // goes.
  std::shared_ptr<void> due(nullptr, [count](void*) { --*count; });
  return [alive = std::move(alive), due](std::function<void()> body) {
    // This early test only saves queuing useless work.
    if (alive.expired() || wxTheApp == nullptr) return;
    wxTheApp->CallAfter([alive, due, body = std::move(body)] {
      // The window may have gone between posting and running, so the flag is checked again on the
      // GUI thread; a flag set to false drops the body too.
      const std::shared_ptr<bool> still = alive.lock();
      if (still && *still) body();
    });
  };
}
