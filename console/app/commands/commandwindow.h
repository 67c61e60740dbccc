// What a command handler may ask of the main window, and nothing more: the
// node it acts on and that node's children, questions and typed dialog
// requests, another command sent at once, refreshes of the tabs and the
// tree, the operations host, the window's id and its fleet-server calls. The window implements it
// over its controls; tests implement it with a recorder, so the handlers
// run without a display.
//
// Nodes are the fleet tree's items as numbers (0: none).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commonlib/stringlist.h"
#include "console/app/commands/commanddialogs.h"
#include "console/operations/fleetserver.h"
#include "console/operations/operationnotices.h"
#include "console/ui/rules/commandtables.h"

class CConfigurationGroup;
class CConfigurationObject;
class CConfigurationTemplate;
class CConfigurationTerminal;
class CConfigTreeItem;
class CGroupActionProgress;
class IGroupActionReporter;
class IOperationServices;
struct CAgentInstallRequest;
struct CPackageFilter;
struct CTerminalList;

// The keys a handler may look at.
enum class CommandKey { Control, Shift, Alt };

// The remote sessions of a terminal.
// The programs a terminal's command starts beside the console: the SSH and
// remote desktop sessions and the permanent ping.
enum class RemoteSession { Ssh, Rdp, Ping };

class ICommandWindow {
 public:
  virtual ~ICommandWindow() = default;

  // ---- the fleet tree ----
  virtual CommandNodeKind KindOf(CommandNode node) const = 0;
  // The node's object (null for none).
  virtual CConfigurationObject* ObjectOf(CommandNode node) const = 0;
  // The node's caption in the tree.
  virtual std::string CaptionOf(CommandNode node) const = 0;
  // The terminals (Linux and Windows) among the group's children, in tree
  // order; with `subGroups`, those of every sub-group too, depth first at
  // the sub-group's place.
  virtual std::vector<CommandNode> TerminalsOf(CommandNode group, bool subGroups) const = 0;
  // Renames a terminal node (its object's name and its caption), telling
  // nobody else.
  virtual void SetTerminalName(CommandNode node, const std::string& name) = 0;
  // Renames the node as an edit of its caption in place does (the fleet
  // server or the fleet map told).
  virtual void RenameNode(CommandNode node, const std::string& name) = 0;
  // Starts the in-place editing of the node's caption.
  virtual void StartRename(CommandNode node) = 0;
  // The node's icons, colours and captions from the status words.
  virtual void RefreshIcons(CommandNode node) = 0;
  // Whether the console runs in client-server mode.
  virtual bool IsClientServer() const = 0;
  // Whether the logged-in user has the administrator right.
  virtual bool IsAdministrator() const = 0;
  // The tree's root node and a node's children, in tree order.
  virtual CommandNode RootNode() const = 0;
  virtual std::vector<CommandNode> ChildrenOf(CommandNode node) const = 0;
  // The node above the node (0: none).
  virtual CommandNode ParentOf(CommandNode node) const = 0;
  // The terminals whose name, address or MAC address holds the text, in
  // tree order.
  virtual std::vector<CommandNode> FindTerminals(const std::string& text) const = 0;
  // Selects the node and brings it into view.
  virtual void SelectNode(CommandNode node) = 0;
  // Whether the node is still in the tree: an answer that comes back later
  // checks the nodes it kept (a reload or a removal may have taken them).
  virtual bool HasNode(CommandNode node) const = 0;
  // Hands a new template to the fleet tree under the group node: the
  // template's node, or 0 when the tree gives templates no node of their
  // own (it then keeps nothing of the object).
  virtual CommandNode AddTemplateNode(std::unique_ptr<CConfigurationTemplate> templ, CommandNode group) = 0;
  // The default-group node: the Home node, or the server's default group.
  virtual bool IsDefaultGroup(CommandNode node) const = 0;
  // Whether the tree shows the node busy.
  virtual bool IsNodeBusy(CommandNode node) const = 0;
  // Whether a group of that name stands anywhere in the tree (case
  // ignored).
  virtual bool HasGroupNamed(const std::string& name) const = 0;
  // Whether a template of that name stands below the group, through its
  // sub-groups (case ignored).
  virtual bool HasTemplateNamed(CommandNode group, const std::string& name) const = 0;
  // The selected node (0: none).
  virtual CommandNode SelectedNode() const = 0;
  // A new group given to the tree's add-group operation under the parent:
  // the node the tree placed it on, selected, the parent's children sorted
  // (0 when it placed it nowhere).
  virtual CommandNode AddGroupNode(CommandNode parent, std::unique_ptr<CConfigurationGroup> group) = 0;
  // A group's (or the Home node's) new name, its caption rewritten.
  virtual void SetGroupName(CommandNode node, const std::string& name) = 0;
  // The node's branch taken out of the tree with its objects; the ping and
  // the pages let go of its terminals first.
  virtual void RemoveBranch(CommandNode node) = 0;
  // The node's branch moved under the destination with its objects, then
  // selected: its new node.
  virtual CommandNode MoveNode(CommandNode node, CommandNode destination) = 0;

  // ---- questions and dialogs ----
  // Asks the request's question or opens its dialog (modal), filled with
  // the request's inputs: true on OK (Yes), with the answer in the request;
  // false on Cancel (No). The helpers of
  // commanddialogs.h build the requests.
  virtual bool Ask(CommandDialogRequest& request) = 0;
  // Opens a folder in the desktop's file manager; false with the reason.
  virtual bool OpenFolder(const std::string& path, std::string* errorText) = 0;
  virtual bool IsKeyDown(CommandKey key) const = 0;
  // A tip of one line shown, with a busy cursor, while the window's thread
  // works; then taken away.
  virtual void ShowProgressTip(const std::string& text) = 0;
  virtual void HideProgressTip() = 0;

  // ---- the window's other commands ----
  // Sends another command for the node at once, through the same rights
  // check as every command.
  virtual void RunCommand(int command, CommandNode node) = 0;
  // When the node is the selected one: its information panel and its pages
  // shown again.
  virtual void ShowSelectionAgain(CommandNode node) = 0;
  // Stores the pages into the terminal of the node, and shows them again.
  virtual void SaveTabs(CommandNode node) = 0;
  virtual void ReloadTabs(CommandNode node) = 0;
  // The first value on the pages that the terminal cannot take, as its
  // page shows it (empty: none).
  virtual std::string CheckTabs() = 0;

  // ---- the window's services ----
  // What runs a body later on the window's thread while the window
  // stands. The poster may be kept by a worker and called from any thread,
  // even once the window is gone (the body is then dropped).
  using Poster = std::function<void(std::function<void()> body)>;
  virtual Poster MakePoster() = 0;
  // The USB devices a terminal reported, in the text dialog (a box when
  // there are none).
  virtual void ShowUsbDevices(const CStringArray& devices) = 0;
  // The wake-up of a virtual terminal (kCmdWakeUp) through its hook script.
  virtual void WakeUpVirtualTerminal(CommandNode node) = 0;
  // The SSH or remote desktop session of a terminal node.
  virtual void OpenRemoteSession(CommandNode node, RemoteSession session) = 0;
  // Installs the agent on a machine without one (busy cursor meanwhile);
  // false with the reason.
  virtual bool InstallAgent(const CAgentInstallRequest& request, const std::string& password,
                            std::string* errorText) = 0;
  // A scan of one address (network order) on the ports.
  virtual void ScanAddress(std::uint32_t address, const std::string& ports) = 0;
  // Standalone mode: the fleet emptied and rebuilt from the list read from
  // the file, the ping passes held meanwhile.
  virtual void ReplaceFleet(const CTerminalList& list, const std::string& path) = 0;
  // The console's log files in their viewer (with `tail`, a window that
  // follows each one).
  virtual void OpenLogFiles(bool tail) = 0;
  // Shows a package run's "n of m done" in the status bar until it ends.
  virtual void FollowPackageRun(std::shared_ptr<CGroupActionProgress> progress, const std::string& what) = 0;
  // The expert mode on or off: the tree, the status bar, the title and the
  // tools follow.
  virtual void SetExpertMode(bool on) = 0;
  // The console's own program file.
  virtual std::string ProgramFile() const = 0;
  // Starts a program beside the console; false with the reason.
  virtual bool StartProgram(const std::vector<std::string>& argv, std::string* errorText) = 0;

  // ---- the fleet server ----
  // The window's typed calls to the fleet server, over its own session.
  virtual CFleetServer FleetServer() = 0;
  // A request the server refused: a new login when the session lost its
  // login, else the text logged and shown in a warning box.
  virtual void ReportServerFailure(const std::string& text) = 0;
  // The fleet tree loaded again (after the server changed templates).
  virtual void ReloadFleetTree() = 0;
  // A template's node taken out of the fleet tree (its object with it).
  virtual void RemoveTemplateNode(CommandNode node) = 0;

  // ---- operations ----
  // Gives the terminal the window's operations host (once).
  virtual void AttachToHost(CConfigurationTerminal& terminal) = 0;
  // The services of the window's operations host, on which a command makes
  // the context of an operation it runs itself (null: no host).
  virtual IOperationServices* OperationServices() = 0;
  virtual OperationWindowId WindowId() const = 0;
  // Where the failures of a group action go (a box each, on the GUI
  // thread).
  virtual std::shared_ptr<IGroupActionReporter> GroupFailureReporter() = 0;
};
