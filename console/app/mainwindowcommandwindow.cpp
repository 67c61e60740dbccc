// The main window as the command handlers see it (commands/commandwindow.h):
// its tree, its boxes and dialogs (or the tests' answerers), its tabs and
// its operations host.
#include <wx/defs.h>
#include <wx/msgdlg.h>

#include <functional>

#include "console/app/appglobals.h"
#include "console/app/commands/commandwindow.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/operations/groupactions.h"
#include "console/operations/operationshost.h"
#include "console/ui/editfiledlg.h"
#include "console/ui/filedialogs.h"
#include "console/ui/messagedlg.h"
#include "console/ui/textdlg.h"
#include "console/ui/treectrlgroupterm.h"

class CHarbixDlg::CommandWindow final : public ICommandWindow {
 public:
  explicit CommandWindow(CHarbixDlg& window) : m_window(window) {}

  CommandNodeKind KindOf(CommandNode node) const override {
    switch (m_window.NodeKind(Item(node))) {
      case DispatchNode::Home: return CommandNodeKind::Home;
      case DispatchNode::Group: return CommandNodeKind::Group;
      case DispatchNode::Template: return CommandNodeKind::Template;
      case DispatchNode::TerminalLinux: return CommandNodeKind::TerminalLinux;
      case DispatchNode::TerminalWindows: return CommandNodeKind::TerminalWindows;
      case DispatchNode::None: break;
    }
    return CommandNodeKind::None;
  }
  CConfigurationObject* ObjectOf(CommandNode node) const override {
    return node != 0 && Tree() != nullptr ? Tree()->GetItemObject(Item(node)) : nullptr;
  }
  std::string CaptionOf(CommandNode node) const override {
    return node != 0 && Tree() != nullptr ? Tree()->GetItemText(Item(node)).utf8_string() : std::string();
  }
  std::vector<CommandNode> TerminalsOf(CommandNode group, bool subGroups) const override {
    std::vector<CommandNode> nodes;
    CTreeCtrlGroupTerm* tree = Tree();
    if (tree == nullptr || group == 0) return nodes;
    std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& parent) {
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
  void SetTerminalName(CommandNode node, const std::string& name) override {
    if (Tree() != nullptr) Tree()->SetTerminalName(Item(node), name);
  }
  void StartRename(CommandNode node) override {
    if (Tree() != nullptr && node != 0) Tree()->StartLabelEdit(Item(node));
  }
  void RefreshIcons(CommandNode node) override {
    CTreeCtrlGroupTerm* tree = Tree();
    if (tree == nullptr || node == 0) return;
    const wxTreeItemId item = Item(node);
    tree->RefreshStatusIcons(tree->IsTerminal(item) ? tree->GetItemParent(item) : item);
  }
  bool IsClientServer() const override { return g_bClientServerMode != 0; }

  bool Confirm(const std::string& text, const std::string& caption, bool defaultNo) override {
    const long style = wxYES_NO | wxICON_QUESTION | (defaultNo ? wxNO_DEFAULT : 0);
    return m_window.ShowMessage(text, caption, style) == wxYES;
  }
  void Tell(const std::string& text, const std::string& caption, CommandBoxIcon icon) override {
    const long style = icon == CommandBoxIcon::Error     ? wxICON_ERROR
                       : icon == CommandBoxIcon::Warning ? wxICON_WARNING
                                                         : wxICON_INFORMATION;
    m_window.ShowMessage(text, caption, wxOK | style);
  }
  bool AskMessageText(std::string& text) override {
    CMessageDlg dialog(&m_window);
    dialog.m_strMessage = text;
    if (m_window.RunDialog(dialog) != IDOK) return false;
    text = dialog.m_strMessage;
    return true;
  }
  bool EditText(const std::string& caption, std::string& text) override {
    CEditFileDlg dialog(&m_window);
    dialog.m_strCaption = caption;
    dialog.m_strText = text;
    if (m_window.RunDialog(dialog) != IDOK) return false;
    text = dialog.m_strText;
    return true;
  }
  bool ChooseFolder(const std::string& title, std::string& folder) override {
    CDirDialog dialog;
    dialog.m_strTitle = title;
    dialog.m_strWindowTitle = title;
    dialog.m_strInitDir = folder;
    const int chosen = m_window.m_options.dirDialog ? m_window.m_options.dirDialog(dialog) : dialog.DoBrowse(&m_window);
    if (chosen != 1) return false;
    folder = dialog.m_strPath;
    return true;
  }
  bool ChooseFileToOpen(const std::string& filter, std::string& path) override {
    CMyFileDialog dialog(&m_window, true, filter.c_str());
    return m_window.RunFileDialog(dialog, path) == wxID_OK;
  }
  void ShowText(const std::string& caption, const std::string& heading, const std::string& text) override {
    CTextDlg dialog(&m_window);
    dialog.m_strCaption = caption;
    dialog.m_strLabel = heading;
    dialog.m_strText = text;
    dialog.m_bFixedFont = 1;
    m_window.RunDialog(dialog);
  }
  bool OpenFolder(const std::string& path, std::string* errorText) override {
    return m_window.Launch({"xdg-open", path}, errorText);
  }
  bool IsKeyDown(CommandKey key) const override {
    return m_window.IsKeyDown(key == CommandKey::Control ? WXK_CONTROL : WXK_SHIFT);
  }

  void RunCommand(int command, CommandNode node) override { m_window.RunSentCommand(command, Item(node)); }
  void SaveTabs(CommandNode node) override { m_window.SaveTabs(Item(node)); }
  void ReloadTabs(CommandNode node) override { m_window.ReloadTabs(Item(node)); }

  void AttachToHost(CConfigurationTerminal& terminal) override { m_window.AttachToHost(terminal); }
  OperationWindowId WindowId() const override { return m_window.m_windowId; }
  std::shared_ptr<IGroupActionReporter> GroupFailureReporter() override { return m_window.MakeFailureReporter(); }

 private:
  static wxTreeItemId Item(CommandNode node) { return node != 0 ? TreeItemOf(node) : wxTreeItemId(); }
  CTreeCtrlGroupTerm* Tree() const { return m_window.m_tree; }

  CHarbixDlg& m_window;
};

ICommandWindow& CHarbixDlg::CommandView() {
  if (!m_commandWindow) m_commandWindow = std::make_shared<CommandWindow>(*this);
  return *m_commandWindow;
}
