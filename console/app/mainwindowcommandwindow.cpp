// The main window as the command handlers see it (commands/commandwindow.h):
// its tree, its boxes and dialogs (or the tests' answerers), its tabs and
// its operations host.
#include <wx/app.h>
#include <wx/defs.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>
#include <wx/stdpaths.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "commonlib/labeltext.h"
#include "console/app/appglobals.h"
#include "console/app/commands/commandwindow.h"
#include "console/app/mainwindow.h"
#include "console/app/treecommandwindow.h"
#include "console/model/configobjects.h"
#include "console/model/termenvironment.h"
#include "console/operations/agentinstall.h"
#include "console/operations/groupactions.h"
#include "console/operations/packagedeploy.h"
#include "console/operations/terminallist.h"
#include "console/operations/operationshost.h"
#include "console/ui/choosegroupslistdlg.h"
#include "console/ui/choosetemplatedlg.h"
#include "console/ui/choosetermtypeosdlg.h"
#include "console/ui/chooseterminaldlg.h"
#include "console/ui/editfiledlg.h"
#include "console/ui/filedialogs.h"
#include "console/ui/getpassworddlg.h"
#include "console/ui/gettextdlg.h"
#include "console/ui/messagedlg.h"
#include "console/ui/pkguridlg.h"
#include "console/ui/qeltermagentparameters.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/textdlg.h"
#include "console/ui/treectrlgroupterm.h"
#include "console/ui/choosenamespacesdlg.h"
#include "console/ui/wndtip.h"

// Gives the command handlers one interface to the main window, so that they need no knowledge of
// CHarbixDlg itself. Tree edits, sessions, scans and server calls are forwarded to the window,
// with tree items travelling as node values in which 0 means no item. A question to the user takes
// one path: Ask completes the request from the tree or terminal, offers it to the test answerer
// and otherwise opens the matching dialog, whose result is written back into the same request.
// CommandView creates the object on first use and returns that same one afterwards, so a progress
// tip can outlast the call that showed it.
class CHarbixDlg::CommandWindow final : public CTreeCommandWindow {
 public:
  explicit CommandWindow(CHarbixDlg& window) : m_window(window) {}

  void RemoveBranch(CommandNode node) override {
    if (Tree() != nullptr && node != 0) m_window.RemoveBranch(Item(node));
  }
  CommandNode MoveNode(CommandNode node, CommandNode destination) override {
    // A result of 0 stands for a missing tree, an empty source or destination, and a move that
    // gave no valid item; the caller cannot tell these cases apart.
    if (Tree() == nullptr || node == 0 || destination == 0) return 0;
    const wxTreeItemId moved = m_window.MoveBranch(Item(node), Item(destination));
    return moved.IsOk() ? TreeItemValue(moved) : 0;
  }

  // The window fills in what a dialog shows, then its tests' answerer
  // answers the request, or else the real dialog opens.
  bool Ask(CommandDialogRequest& request) override {
    // Filling comes before the answerer is asked, so a test sees the same templates, groups and
    // versions that the user would be offered. A request type with its own Fill overload takes
    // that one, because an exact non-template match wins over the template; the other types fall
    // to the empty template.
    std::visit([this](auto& asked) { Fill(asked); }, request);
    // An empty optional means the answerer passes on this request and the real dialog opens. An
    // optional holding false is an answer, the same as a cancelled dialog, and ends here.
    if (m_window.m_options.dialogRequest)
      if (const std::optional<bool> answered = m_window.m_options.dialogRequest(request)) return *answered;
    // Open has no catch-all template as Fill has: a new alternative in CommandDialogRequest needs
    // an Open overload before this compiles, while a forgotten Fill goes unnoticed and leaves the
    // request as the handler made it.
    return std::visit([this](auto& asked) { return Open(asked); }, request);
  }
  bool OpenFolder(const std::string& path, std::string* errorText) override {
    // Launch prefers the launcher from the options when one is set, so tests can catch the call.
    // The path is an argument of its own, so spaces in it need no quoting.
    return m_window.Launch({"xdg-open", path}, errorText);
  }
  bool IsKeyDown(CommandKey key) const override {
    // Shift is the fallback: a key added to CommandKey would be tested as Shift until it gets its
    // own branch here.
    return m_window.IsKeyDown(key == CommandKey::Control ? WXK_CONTROL : key == CommandKey::Alt ? WXK_ALT : WXK_SHIFT);
  }
  void ShowProgressTip(const std::string& text) override {
    // A second call replaces the tip: the old one and its busy cursor go first, so at most one of
    // each exists.
    HideProgressTip();
    m_tip = std::make_unique<CWndTip>();
    m_tip->Create(nullptr);
    m_tip->SetMargins(4, 4);
    m_tip->SetPositionMode(5);
    m_tip->SetText(text);
    m_tip->Show(true);
    // The work that follows runs on the window's thread and keeps the event loop from painting, so
    // the tip is repainted at once; otherwise it could stay blank until the work is over.
    if (m_tip->GetWindow() != nullptr) m_tip->GetWindow()->Update();
    // The busy cursor lasts as long as this object lives, which is why it is a member and not a
    // local: it has to stay until HideProgressTip resets it.
    m_busy = std::make_unique<wxBusyCursor>();
    if (m_window.m_options.fetchTip) m_window.m_options.fetchTip(*m_tip);
  }
  void HideProgressTip() override {
    m_busy.reset();
    m_tip.reset();
  }
  // RunSentCommand checks the node against the command rule again, so a command sent by a handler
  // can be refused just like one from a menu. The handler gets no word of a refusal.
  void RunCommand(int command, CommandNode node) override { m_window.RunSentCommand(command, Item(node)); }
  void ShowSelectionAgain(CommandNode node) override {
    CTreeCtrlGroupTerm* tree = Tree();
    // Only the selected node has its pages on display. If the user has moved to another item
    // since, refreshing would put this node's pages over the ones now shown.
    if (tree == nullptr || node == 0 || Item(node) != tree->GetSelection()) return;
    // The cast gives null for a node that is not a terminal, such as a group; the info panel is
    // then left alone, but the tabs are still reloaded.
    if (auto* terminal = dynamic_cast<CConfigurationTerminal*>(tree->GetItemObject(Item(node))))
      m_window.FillTerminalInfoPanel(*terminal);
    m_window.ReloadTabs(Item(node));
  }
  void SaveTabs(CommandNode node) override { m_window.SaveTabs(Item(node)); }
  void ReloadTabs(CommandNode node) override { m_window.ReloadTabs(Item(node)); }
  std::string CheckTabs() override {
    return m_window.m_tabs != nullptr ? m_window.m_tabs->CheckPages() : std::string();
  }

  void OpenRemoteSession(CommandNode node, RemoteSession session) override {
    switch (session) {
      case RemoteSession::Ssh: m_window.OpenSshSession(Item(node)); break;
      case RemoteSession::Rdp: m_window.OpenRdpSession(Item(node)); break;
      case RemoteSession::Ping: m_window.OpenPermanentPing(Item(node)); break;
    }
  }
  bool InstallAgent(const CAgentInstallRequest& request, const std::string& password, std::string* errorText) override {
    return m_window.InstallAgent(request, password, errorText);
  }
  void ScanAddress(std::uint32_t address, const std::string& ports) override {
    m_window.StartScan(0, address, 1, ports);
  }
  // Counted until the poster and every body it posted are gone: the
  // window's tests wait for the answers that way.
  Poster MakePoster() override { return CountedPoster(m_window.m_alive, m_window.m_answersDue); }

  void ShowUsbDevices(const CStringArray& devices) override { m_window.ShowUsbDevices(devices); }
  // The path is ignored here; the window takes over the list alone.
  void ReplaceFleet(const CTerminalList& list, const std::string& /*path*/) override { m_window.ReplaceFleet(list); }
  void OpenLogFiles(bool tail) override { m_window.OpenLogFiles(tail); }
  void FollowPackageRun(std::shared_ptr<CGroupActionProgress> progress, const std::string& what) override {
    m_window.FollowPackageRun(std::move(progress), what);
  }
  void SetExpertMode(bool on) override { m_window.SetExpertMode(on); }
  std::string ProgramFile() const override { return wxStandardPaths::Get().GetExecutablePath().utf8_string(); }
  bool StartProgram(const std::vector<std::string>& argv, std::string* errorText) override {
    return m_window.Launch(argv, errorText);
  }

  CFleetServer FleetServer() override { return m_window.FleetServer(); }
  void ReportServerFailure(const std::string& text) override { m_window.ReportServerFailure(text); }
  void ReloadFleetTree() override { m_window.ReloadTreeAfterTemplates(); }

  void AttachToHost(CConfigurationTerminal& terminal) override { m_window.AttachToHost(terminal); }
  // Null when the window was given no operations host, a case AttachToHost also allows for.
  IOperationServices* OperationServices() override { return m_window.m_options.operationsHost; }
  OperationWindowId WindowId() const override { return m_window.m_windowId; }
  // Each call makes a new reporter. Its failures reach the user through RunOnGuiThread, so a box
  // opens in a later pass of the event loop and does not hold up the code that reports.
  std::shared_ptr<IGroupActionReporter> GroupFailureReporter() override { return m_window.MakeFailureReporter(); }

 private:
  CTreeCtrlGroupTerm* Tree() const override { return m_window.m_tree; }
  int ShowMessage(const std::string& text, const std::string& caption, long style) override {
    return m_window.ShowMessage(text, caption, style);
  }
  CLogger* Logger() const override { return m_window.m_log; }
  // ---- what a dialog shows, beyond what its request brings ----
  template <class Request>
  void Fill(Request& /*request*/) {}
  void Fill(CommandPackageFilterRequest& request) {
    if (Tree() != nullptr) Tree()->CollectModelsAndVersions(request.types, request.versions, Item(request.group));
  }
  // The handler supplies the tree and file buffers, and these pointers and the terminal must not
  // be null. They receive copies, so what the user picks later changes the buffers and not the
  // terminal's own configuration.
  void Fill(CommandNamespacesRequest& request) {
    request.tree->Copy(request.terminal->GetConfigTree());
    *request.files = request.terminal->m_filePermissions;
  }
  void Fill(CommandTemplateChoice& request) {
    // Clearing comes before the tree check, so without a tree the request offers no templates
    // instead of ones left from an earlier use.
    request.templates.clear();
    if (Tree() != nullptr) Tree()->ListTemplates(request.templates, Tree()->GetHomeItem());
  }
  void Fill(CommandGroupsTemplateChoice& request) {
    request.templates.clear();
    if (Tree() != nullptr) Tree()->ListTemplates(request.templates, Tree()->GetHomeItem());
    FillGroups(request.offered);
  }
  // Open does not read the offered groups for this request or the next; the window's own choosers
  // are called instead. The list is there for the answerer, which has no other view of the groups.
  void Fill(CommandGroupChoice& request) { FillGroups(request.offered); }
  void Fill(CommandGroupsChoice& request) { FillGroups(request.offered); }
  void FillGroups(std::vector<CChosenGroup>& offered) {
    offered.clear();
    if (Tree() == nullptr) return;
    for (const CFleetGroup& group : m_window.FleetGroupRecords())
      offered.push_back({group.hItem, group.nId, group.strPath});
  }

  // ---- the real dialogs ----
  bool Open(CommandConfirmRequest& request) { return ShowBox(request); }
  bool Open(CommandTellRequest& request) { return ShowBox(request); }
  bool Open(CommandHtmlQuestionRequest& request) {
    // Only an explicit Yes counts as agreement; any other result gives false.
    return m_window.ShowHtmlQuestion(request.html, request.caption) == wxYES;
  }
  bool Open(CommandTextRequest& request) {
    CGetTextDlg dialog(&m_window);
    dialog.m_strCaption = request.caption;
    dialog.m_strPrompt = request.prompt;
    dialog.m_strText = request.text;
    const int answer = dialog.DoModal();
    // On cancel the request keeps the text it came with, so the handler must go by the returned
    // bool and not by whether the text looks filled in.
    if (answer != IDOK) return false;
    request.text = dialog.m_strText;
    return true;
  }
  bool Open(CommandPasswordRequest& request) {
    CGetPasswordDlg dialog(&m_window);
    dialog.m_strCaption = request.caption;
    dialog.m_strPassword = request.password;
    const int answer = dialog.DoModal();
    if (answer != IDOK) return false;
    request.password = dialog.m_strPassword;
    return true;
  }
  bool Open(CommandFileRequest& request) {
    // An empty extension is passed as null and not as an empty string. The character pointers
    // belong to the request, which outlives this local dialog.
    CMyFileDialog dialog(&m_window, request.open, request.filter.c_str(),
                         request.extension.empty() ? nullptr : request.extension.c_str(), nullptr, 0);
    dialog.m_initialFolder = request.folder;
    dialog.m_fileName = request.fileName;
    return RunFileDialog(dialog, request.path);
  }
  bool Open(CommandOpenFileRequest& request) {
    CMyFileDialog dialog(&m_window, true, request.filter.c_str());
    return RunFileDialog(dialog, request.path);
  }
  static bool RunFileDialog(CMyFileDialog& dialog, std::string& path) {
    if (dialog.DoModal() != wxID_OK) return false;
    path = dialog.GetPathName();
    return true;
  }
  bool Open(CommandFolderRequest& request) {
    CDirDialog dialog;
    dialog.m_strTitle = request.title;
    dialog.m_strWindowTitle = request.title;
    dialog.m_strInitDir = request.folder;
    const int chosen = dialog.DoBrowse(&m_window);
    // Any result but 1 counts as no choice, and the request keeps its starting folder.
    if (chosen != 1) return false;
    request.folder = dialog.m_strPath;
    return true;
  }
  bool Open(CommandTerminalChoice& request) {
    CTreeCtrlGroupTerm* tree = Tree();
    if (tree == nullptr) return false;
    CChooseTerminalDlg dialog(&m_window);
    // The dialog knows its entries only as node values and uses this lookup to reach their
    // terminals. It yields null for a node that holds no terminal. Capturing the bare tree pointer
    // is enough because the dialog ends with this function.
    dialog.m_terminalOf = [tree](std::uintptr_t value) -> const CConfigurationTerminal* {
      return dynamic_cast<const CConfigurationTerminal*>(tree->GetItemObject(TreeItemOf(value)));
    };
    for (CommandNode node : request.nodes) dialog.m_aItems.push_back(node);
    // OK with nothing selected is treated like Cancel, so a true result comes with a chosen node
    // other than 0.
    if (dialog.DoModal() != IDOK || dialog.m_hSelItem == 0) return false;
    request.chosen = dialog.m_hSelItem;
    return true;
  }
  bool Open(CommandPackageFilterRequest& request) {
    CChooseTermTypeOSDlg dialog(&m_window);
    dialog.m_astrTypes = request.types;
    dialog.m_astrOSVersions = request.versions;
    const int answer = dialog.DoModal();
    if (answer != IDOK) return false;
    request.filter.model = dialog.m_strTermType;
    request.filter.major = dialog.m_strOSMajor;
    request.filter.minor = dialog.m_strOSMinor;
    request.filter.subGroups = dialog.m_bSubGroups != 0;
    return true;
  }
  bool Open(CommandPackageAddressRequest& request) {
    CPkgURIDlg dialog(&m_window);
    dialog.m_strURL = request.uri;
    dialog.m_bForce = request.force ? 1 : 0;
    const int answer = dialog.DoModal();
    if (answer != IDOK) return false;
    request.uri = dialog.m_strURL;
    request.force = dialog.m_bForce != 0;
    return true;
  }
  bool Open(CommandAgentRequest& request) {
    CQelTermAgentParameters dialog(&m_window);
    dialog.m_strIPAddress = request.request.address;
    dialog.m_strInstallDir = request.request.folder;
    dialog.m_strUser = request.request.user;
    const int answer = dialog.DoModal();
    // There is no early return on cancel as in the other dialogs, because the password line below
    // has to run for both answers. The agent file and password are not preset from the request;
    // they only come back from the dialog.
    if (answer == IDOK) {
      request.request.address = dialog.m_strIPAddress;
      request.request.folder = dialog.m_strInstallDir;
      request.request.user = dialog.m_strUser;
      request.request.localAgentPath = dialog.m_strAgentFile;
      request.password = dialog.m_strPassword;
    }
    // Overwrites the dialog's copy of the password, whichever way it was closed. After OK the
    // request still carries its own copy, which the handler needs for InstallAgent.
    std::fill(dialog.m_strPassword.begin(), dialog.m_strPassword.end(), '\0');
    return answer == IDOK;
  }
  bool Open(CommandMessageRequest& request) {
    CMessageDlg dialog(&m_window);
    dialog.m_strMessage = request.text;
    if (dialog.DoModal() != IDOK) return false;
    request.text = dialog.m_strMessage;
    return true;
  }
  bool Open(CommandEditRequest& request) {
    CEditFileDlg dialog(&m_window);
    dialog.m_strCaption = request.caption;
    dialog.m_strText = request.text;
    if (dialog.DoModal() != IDOK) return false;
    request.text = dialog.m_strText;
    return true;
  }
  bool Open(CommandTextShown& request) {
    CTextDlg dialog(&m_window);
    dialog.m_strCaption = request.caption;
    dialog.m_strLabel = request.heading;
    dialog.m_strText = request.text;
    dialog.m_bFixedFont = 1;
    dialog.DoModal();
    // A text that is only shown has nothing to refuse, so the way the dialog was closed is not
    // passed on.
    return true;
  }
  bool Open(CommandNamespacesRequest& request) {
    const CConfigurationTerminal& terminal = *request.terminal;
    CChooseNamespacesDlg choice(&m_window);
    // The dialog edits its own copies, so a cancel leaves the request with what Fill put there.
    choice.m_treeConfig.Copy(*request.tree);
    choice.m_astrFiles = *request.files;
    // The dialog takes the version as plain decimal text without padding: a major number of 9
    // becomes "9", not "09".
    choice.m_strOSMajor = std::to_string(static_cast<unsigned>(terminal.GetOsMajor()));
    choice.m_strOSMinor = std::to_string(static_cast<unsigned>(terminal.GetOsMinor()));
    choice.m_strTermType = GetTerminalModelName(terminal.m_modelId);
    choice.m_strConfigTitle = GetLabelText(GetInterfaceLanguage(), 0, 62);
    choice.m_strFilesTitle = GetLabelText(GetInterfaceLanguage(), 0, 63);
    const int chosen = choice.DoModal();
    if (chosen != IDOK) return false;
    // Only OK brings the selection back, into the handler's buffers; applying it to a terminal is
    // left to the handler.
    request.tree->Copy(choice.m_treeConfig);
    *request.files = choice.m_astrFiles;
    return true;
  }
  bool Open(CGroupProperties& request) { return m_window.EditGroupProperties(request); }
  bool Open(CommandGroupChoice& request) {
    wxTreeItemId item;
    if (!m_window.ChooseGroup(item)) return false;
    request.chosen = TreeItemValue(item);
    return true;
  }
  bool Open(CommandGroupsChoice& request) { return m_window.ChooseGroups(request.chosen); }
  bool Open(CommandTemplateChoice& request) {
    CTreeCtrlGroupTerm* tree = Tree();
    if (tree == nullptr) return false;
    CChooseTemplateDlg dialog(&m_window);
    dialog.m_astrTemplates = request.templates;
    // The dialog's flag has the opposite sense: offerSubGroups true gives 0 and shows the choice,
    // false gives 1 and hides it.
    dialog.m_bHideSubGroups = request.offerSubGroups ? 0 : 1;
    dialog.m_bReboot = request.restart ? 1 : 0;
    dialog.m_bSubGroups = request.subGroups ? 1 : 0;
    const int answer = dialog.DoModal();
    if (answer != IDOK) return false;
    request.restart = dialog.m_bReboot != 0;
    request.subGroups = dialog.m_bSubGroups != 0;
    // The dialog answers with the template's id text, which is looked up in the tree again. The
    // result is true even if no template matches, so templateNode can be 0 after OK and needs its
    // own check.
    request.templateNode = TemplateNodeOf(dialog.m_strTemplateId);
    return true;
  }
  bool Open(CommandGroupsTemplateChoice& request) {
    CTreeCtrlGroupTerm* tree = Tree();
    if (tree == nullptr) return false;
    CChooseGroupsListDlg dialog(&m_window);
    dialog.m_astrTemplates = request.templates;
    // The records are fetched from the window again here; the offered list made by Fill is not
    // used for the dialog.
    dialog.m_aGroups = m_window.FleetGroupRecords();
    dialog.m_bReboot = request.restart ? 1 : 0;
    const int answer = dialog.DoModal();
    if (answer != IDOK) return false;
    request.templateNode = TemplateNodeOf(dialog.m_strTemplateId);
    request.restart = dialog.m_bReboot != 0;
    // The new selection replaces any groups already in the request instead of adding to them.
    request.groups.clear();
    for (const CFleetGroup& group : dialog.m_aSelectedGroups)
      request.groups.push_back({group.hItem, group.nId, group.strPath});
    return true;
  }
  bool Open(CommandWindowDialogRequest& request) {
    m_window.OpenWindowDialog(request.dialog);
    return true;
  }

  // The node of the template with the id text (0: none).
  CommandNode TemplateNodeOf(const std::string& idText) const {
    if (Tree() == nullptr) return 0;
    const wxTreeItemId item = Tree()->FindTemplateByIdText(idText, false);
    return item.IsOk() ? TreeItemValue(item) : 0;
  }

  CHarbixDlg& m_window;
  // The tip of the work on the window's thread, with its busy cursor.
  std::unique_ptr<CWndTip> m_tip;
  // Declared after the tip and so destroyed before it, the same order HideProgressTip uses.
  std::unique_ptr<wxBusyCursor> m_busy;
};

ICommandWindow& CHarbixDlg::CommandView() {
  // CommandWindow is defined only in this source file; a shared_ptr member can still hold it,
  // because the deleter is fixed here, where the type is complete.
  if (!m_commandWindow) m_commandWindow = std::make_shared<CommandWindow>(*this);
  return *m_commandWindow;
}
