// The command interface's fleet tree and message boxes over a fleet tree
// control: what the main window and the window frame answer alike. The
// window behind it gives its tree (null while it has none) and shows its
// boxes; the rest of the interface is the window's own.
#pragma once

#include <wx/treebase.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "console/app/commands/commandwindow.h"

class CLogger;
class CTreeCtrlGroupTerm;

class CTreeCommandWindow : public ICommandWindow {
 public:
  CommandNodeKind KindOf(CommandNode node) const override;
  CConfigurationObject* ObjectOf(CommandNode node) const override;
  std::string CaptionOf(CommandNode node) const override;
  std::vector<CommandNode> TerminalsOf(CommandNode group, bool subGroups) const override;
  void SetTerminalName(CommandNode node, const std::string& name) override;
  void RenameNode(CommandNode node, const std::string& name) override;
  void StartRename(CommandNode node) override;
  void RefreshIcons(CommandNode node) override;
  bool IsClientServer() const override;
  bool IsAdministrator() const override;
  CommandNode RootNode() const override;
  std::vector<CommandNode> ChildrenOf(CommandNode node) const override;
  bool HasNode(CommandNode node) const override;
  CommandNode ParentOf(CommandNode node) const override;
  std::vector<CommandNode> FindTerminals(const std::string& text) const override;
  void SelectNode(CommandNode node) override;
  CommandNode AddTemplateNode(std::unique_ptr<CConfigurationTemplate> templ, CommandNode group) override;
  bool IsDefaultGroup(CommandNode node) const override;
  bool IsNodeBusy(CommandNode node) const override;
  bool HasGroupNamed(const std::string& name) const override;
  bool HasTemplateNamed(CommandNode group, const std::string& name) const override;
  CommandNode SelectedNode() const override;
  CommandNode AddGroupNode(CommandNode parent, std::unique_ptr<CConfigurationGroup> group) override;
  void SetGroupName(CommandNode node, const std::string& name) override;
  void RemoveTemplateNode(CommandNode node) override;

  // The virtual terminal's hook script, then a Linux terminal's read (its
  // failure posted back as kCmdConfigReadFailed with the node).
  void WakeUpVirtualTerminal(CommandNode node) override;

 protected:
  // A question or a box of the requests as the window's message box: true
  // on Yes (a box: true).
  bool ShowBox(const CommandConfirmRequest& request);
  bool ShowBox(const CommandTellRequest& request);
  // The window's fleet tree (null: none yet, or none any more).
  virtual CTreeCtrlGroupTerm* Tree() const = 0;
  // The window's message box (or its tests' answerer): wxYES, wxNO or wxOK.
  virtual int ShowMessage(const std::string& text, const std::string& caption, long style) = 0;
  // The window's logger.
  virtual CLogger* Logger() const = 0;
  // A poster onto the GUI thread while the window is alive; `count` counts
  // it until the poster and every body it posted are gone.
  static Poster CountedPoster(std::weak_ptr<bool> alive, std::shared_ptr<std::atomic<int>> count);
  static wxTreeItemId Item(CommandNode node);
};
