// The frame as the console's command handlers see it: its fleet tree and
// boxes, its operations host and fleet-server session, its terminal frames
// in place of the console's pages, and its preferences. The frame offers no
// other dialog: a handler's question it cannot ask is answered Cancel.
#include <wx/app.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <atomic>
#include <memory>
#include <variant>

#include "commonlib/labeltext.h"
#include "console/app/treecommandwindow.h"
#include "console/frame/hxgrouptermview.h"
#include "console/frame/hxmainframe.h"
#include "console/frame/hxviewtree.h"
#include "console/model/configobjects.h"
#include "console/operations/fleetserver.h"
#include "console/operations/operationshost.h"
#include "logging/logfactory.h"

class CHxMainFrame::CommandWindow final : public CTreeCommandWindow {
 public:
  explicit CommandWindow(CHxMainFrame& frame) : m_frame(frame) {}

  // ---- the fleet tree ----
  void RemoveBranch(CommandNode node) override {
    CHxViewTree* tree = m_frame.GetTree();
    if (tree == nullptr || node == 0) return;
    // The frames of its terminals close through the tree's removal hook.
    if (tree->IsTerminal(Item(node)))
      tree->DeleteTerminalItem(Item(node));
    else
      tree->DeleteItemBranch(Item(node));
    m_frame.m_terminalsPane->SetConfigurationChanged(true);
  }
  CommandNode MoveNode(CommandNode /*node*/, CommandNode /*destination*/) override { return 0; }

  // ---- questions and dialogs: its message boxes and its preferences;
  // the dialogs it does not offer are answered Cancel ----
  bool Ask(CommandDialogRequest& request) override {
    if (auto* question = std::get_if<CommandConfirmRequest>(&request)) return ShowBox(*question);
    if (auto* box = std::get_if<CommandTellRequest>(&request)) return ShowBox(*box);
    if (auto* own = std::get_if<CommandWindowDialogRequest>(&request)) {
      if (own->dialog == WindowDialog::Preferences) m_frame.EditPreferences();
      return true;
    }
    return false;
  }
  bool OpenFolder(const std::string&, std::string*) override { return false; }
  void ShowProgressTip(const std::string&) override {}
  void HideProgressTip() override {}
  bool IsKeyDown(CommandKey key) const override {
    return wxGetKeyState(key == CommandKey::Control ? WXK_CONTROL : key == CommandKey::Alt ? WXK_ALT : WXK_SHIFT);
  }

  // ---- the frame's other commands ----
  void RunCommand(int command, CommandNode node) override { m_frame.RunConsoleCommand(command, Item(node)); }
  void ShowSelectionAgain(CommandNode /*node*/) override {}
  // The terminal's frame stands for the console's pages: it is opened (or
  // brought forward) and follows the terminal's status word by itself.
  // A closing terminal's frame is not opened again.
  void SaveTabs(CommandNode node) override {
    if (m_frame.m_closingTerminal != nullptr && ObjectOf(node) == m_frame.m_closingTerminal) return;
    m_frame.ShowTerminalFrame(Item(node));
  }
  // The node the frame's command runs on, else the tree's selection.
  CommandNode SelectedNode() const override {
    return m_frame.m_commandItem.IsOk() ? TreeItemValue(m_frame.m_commandItem) : CTreeCommandWindow::SelectedNode();
  }
  void ReloadTabs(CommandNode /*node*/) override {}
  std::string CheckTabs() override { return std::string(); }

  // ---- the frame's services ----
  Poster MakePoster() override { return CountedPoster(m_frame.m_alive, m_frame.m_answersDue); }
  void ShowUsbDevices(const CStringArray&) override {}
  void OpenRemoteSession(CommandNode, RemoteSession) override {}
  bool InstallAgent(const CAgentInstallRequest&, const std::string&, std::string* errorText) override {
    if (errorText != nullptr) *errorText = "not offered by the window frame";
    return false;
  }
  void ScanAddress(std::uint32_t, const std::string&) override {}
  void ReplaceFleet(const CTerminalList&, const std::string&) override {}
  void OpenLogFiles(bool) override {}
  void FollowPackageRun(std::shared_ptr<CGroupActionProgress>, const std::string&) override {}
  void SetExpertMode(bool) override {}
  std::string ProgramFile() const override { return wxStandardPaths::Get().GetExecutablePath().utf8_string(); }
  bool StartProgram(const std::vector<std::string>&, std::string* errorText) override {
    if (errorText != nullptr) *errorText = "not offered by the window frame";
    return false;
  }

  // ---- the fleet server ----
  CFleetServer FleetServer() override { return m_frame.FleetServer(); }
  void ReportServerFailure(const std::string& text) override {
    if (m_frame.m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_frame.m_log->Error(text.c_str());
    m_frame.ShowMessage(text, label_text::Label(120), wxOK | wxICON_ERROR);
  }
  void ReloadFleetTree() override {}

  // ---- operations ----
  void AttachToHost(CConfigurationTerminal& terminal) override { m_frame.AttachToHost(terminal); }
  IOperationServices* OperationServices() override { return m_frame.m_options.operationsHost; }
  OperationWindowId WindowId() const override { return m_frame.m_windowId; }
  std::shared_ptr<IGroupActionReporter> GroupFailureReporter() override { return nullptr; }

 private:
  CTreeCtrlGroupTerm* Tree() const override { return m_frame.GetTree(); }
  int ShowMessage(const std::string& text, const std::string& caption, long style) override {
    return m_frame.ShowMessage(text, caption, style);
  }
  CLogger* Logger() const override { return m_frame.m_log; }

  CHxMainFrame& m_frame;
};

ICommandWindow& CHxMainFrame::CommandView() {
  if (!m_commandWindow) m_commandWindow = std::make_shared<CommandWindow>(*this);
  return *m_commandWindow;
}
