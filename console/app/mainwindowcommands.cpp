// The main window's command dispatcher: every command of the menus, the
// toolbar, the tree's keys and double click, and the notifications posted
// back by the operations and the pages. Each command takes its node once,
// is checked against the command tables' rule for that node and runs its
// row of the handler table (commands/commandhandlers.h); the handlers ask
// their questions and start their operations through the window's command
// view, and operations that run on workers report later through the
// status word and the notices. The window's own commands, its
// notifications, the scans and the login stay here.
#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "commonlib/base/strformat.h"
#include "commonlib/jsonitem.h"
#include "commonlib/labeltext.h"
#include "console/app/appglobals.h"
#include "console/app/batchcommands.h"
#include "console/app/commands/commandhandlers.h"
#include "console/app/commands/handlersupport.h"
#include "console/app/commands/movecommands.h"
#include "console/app/commandhelpers.h"
#include "console/app/dispatchrules.h"
#include "console/app/commands/grouprules.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/operations/agentoperations.h"
#include "console/operations/configformat.h"
#include "console/operations/fleetserver.h"
#include "console/operations/groupactions.h"
#include "console/operations/operationshost.h"
#include "console/operations/termactions.h"
#include "console/operations/termpower.h"
#include "console/operations/wakeonlan.h"
#include "console/ui/getpassworddlg.h"
#include "console/ui/gettextdlg.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/tabs/tabdialog.h"
#include "console/ui/textdlg.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/logfactory.h"

namespace {

using label_text::Label;
using label_text::LabelWith;

constexpr long kConfirm = wxYES_NO | wxICON_QUESTION;
constexpr long kConfirmNoDefault = wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION;

// A failure box per terminal, shown on the GUI thread.
class FailureBoxes final : public IGroupActionReporter {
 public:
  explicit FailureBoxes(CHarbixDlg* window) : m_window(window) {}
  void TerminalFailed(const CGroupActionFailure& failure) override {
    const long icon = failure.captionLabel == 120 ? wxICON_ERROR : wxICON_WARNING;
    // SSHINFOS failures show the operation's own text captioned "Harbix".
    const bool sshInfos = failure.action == GroupAction::SetSSHInfos;
    const std::string text = sshInfos ? failure.errorText : failure.text;
    const std::string caption = sshInfos ? std::string("Harbix") : Label(failure.captionLabel);
    m_window->ShowFailureLater(text, caption, wxOK | (sshInfos ? wxICON_ERROR : icon));
  }

 private:
  CHarbixDlg* m_window;
};

}  // namespace

void CHarbixDlg::ShowFailureLater(const std::string& text, const std::string& caption, long style) {
  RunOnGuiThread([this, text, caption, style] { ShowMessage(text, caption, style); });
}

// ---- nodes ----

DispatchNode CHarbixDlg::NodeKind(const wxTreeItemId& item) const {
  if (m_tree == nullptr || !item.IsOk()) return DispatchNode::None;
  if (m_tree->IsHomeItem(item)) return DispatchNode::Home;
  if (m_tree->IsTerminalLinux(item)) return DispatchNode::TerminalLinux;
  if (m_tree->IsTerminalWindows(item)) return DispatchNode::TerminalWindows;
  if (m_tree->IsGroup(item)) return DispatchNode::Group;
  if (m_tree->IsTemplate(item)) return DispatchNode::Template;
  return DispatchNode::None;
}

CommandContext CHarbixDlg::ContextForNode(const wxTreeItemId& node) const {
  CommandContext context;
  context.clientServer = g_bClientServerMode != 0;
  context.adminRight = g_bQelTermAdmin != 0;
  context.scanRunning = !m_scanner.IsIdle();
  context.scanCancelRequested = m_scanCancel;
  context.loginWaiting = m_loginWaiting;
  if (m_tree == nullptr) return context;
  context.selectedIsDefaultGroup = m_tree->IsDefaultGroupItem(m_tree->GetSelection());
  if (!node.IsOk()) return context;
  context.nodeIsDefaultGroup = m_tree->IsDefaultGroupItem(node);
  switch (NodeKind(node)) {
    case DispatchNode::Home: context.node = CommandNodeKind::Home; break;
    case DispatchNode::TerminalLinux:
      context.node = CommandNodeKind::TerminalLinux;
      context.object = m_tree->GetItemObject(node);
      break;
    case DispatchNode::TerminalWindows:
      context.node = CommandNodeKind::TerminalWindows;
      context.object = m_tree->GetItemObject(node);
      break;
    case DispatchNode::Group: context.node = CommandNodeKind::Group; break;
    case DispatchNode::Template: context.node = CommandNodeKind::Template; break;
    case DispatchNode::None: break;
  }
  return context;
}

wxTreeItemId CHarbixDlg::TerminalItemOf(std::int64_t parameter) const {
  if (parameter == 0 || m_tree == nullptr) return wxTreeItemId();
  const auto value = static_cast<std::uintptr_t>(parameter);
  // Only an item that still holds a terminal of the fleet: a read that
  // ended after its terminal was removed names nothing.
  for (CConfigurationObject* object : m_tree->Objects().Objects()) {
    auto* terminal = dynamic_cast<CConfigurationTerminal*>(object);
    if (terminal != nullptr && terminal->m_treeItem == value) return TreeItemOf(value);
  }
  return wxTreeItemId();
}

void CHarbixDlg::SetCommandItem(const wxTreeItemId& item) { m_commandItem = item.IsOk() ? TreeItemValue(item) : 0; }

// ---- the fleet tree's context menu ----

int CHarbixDlg::BuildTreeContextMenu(const wxTreeItemId& node) {
  if (m_shuttingDown || m_tree == nullptr) return 0;
  SetCommandItem(node);
  // A Linux terminal's menu may read or send the selected terminal: its
  // pages are stored first and shown again afterwards.
  const wxTreeItemId selected = m_tree->GetSelection();
  const bool linuxNode = node.IsOk() && m_tree->IsTerminalLinux(node);
  if (linuxNode && selected.IsOk()) SaveTabs(selected);
  ContextMenuRequest request;
  request.context = ContextForNode(node);
  if (node.IsOk()) request.caption = m_tree->GetItemNamingText(node);
  if (const CConfigurationObject* object = node.IsOk() ? m_tree->GetItemObject(node) : nullptr)
    request.name = object->GetName();
  if (CConfigurationObject* home = m_tree->GetItemObject(m_tree->GetHomeItem())) request.homeName = home->GetName();
  request.ctrlAndShift = wxGetKeyState(WXK_CONTROL) && wxGetKeyState(WXK_SHIFT);
  std::vector<MenuEntry> entries;
  int chosen = 0;
  if (BuildContextMenuEntries(request, &entries)) {
    if (m_options.contextMenu) {
      chosen = m_options.contextMenu(entries);
      if (chosen > 0) PostCommand(chosen);  // after the menu, as from the pop-up
    } else {
      chosen = ShowContextMenu(this, entries, ScreenToClient(wxGetMousePosition()));
    }
  }
  if (linuxNode && selected.IsOk()) ReloadTabs(selected);
  return chosen;
}

// ---- entry ----

void CHarbixDlg::PostCommand(int command, std::int64_t parameter) {
  auto* event = new wxCommandEvent(wxEVT_MENU, command);
  event->SetEventObject(this);
  event->SetExtraLong(static_cast<long>(parameter));
  QueueEvent(event);
}

void CHarbixDlg::OnCommand(int command, std::int64_t parameter) {
  // The node: the notification's item, the selection for the send
  // commands, else the command item or the selection.
  wxTreeItemId node;
  const bool hasCommandItem = m_commandItem != 0;
  switch (CommandTargetSource(command, hasCommandItem)) {
    case TargetSource::Parameter: node = TerminalItemOf(parameter); break;
    case TargetSource::Selection: node = m_tree != nullptr ? m_tree->GetSelection() : wxTreeItemId(); break;
    case TargetSource::Home: node = m_tree != nullptr ? m_tree->GetHomeItem() : wxTreeItemId(); break;
    case TargetSource::CommandItem:
      node = hasCommandItem ? TreeItemOf(m_commandItem) : (m_tree != nullptr ? m_tree->GetSelection() : wxTreeItemId());
      break;
  }
  // Every way in (menus, toolbar, keys, double click) meets the same rule:
  // a command its node does not allow does nothing.
  if (!IsAllowedAtEntry(command, ContextForNode(node))) {
    if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->InfoFormat("Command %d refused for the selected node", command);
    m_commandItem = 0;
    return;
  }
  RunCommandHandler(command, node, parameter);
  m_commandItem = 0;
}

bool CHarbixDlg::RunCommandHandler(int command, const wxTreeItemId& node, std::int64_t parameter) {
  const CommandHandlerRow* row = FindCommandHandler(command);
  bool handled = false;
  if (row != nullptr) {
    const bool onNode = row->family != CommandFamily::Window && row->family != CommandFamily::Notification &&
                        row->family != CommandFamily::Server;
    // The command item holds the node until the command ends.
    if (onNode && node.IsOk()) m_commandItem = TreeItemValue(node);
    // A group command starts: an ended package run's text does not stay in
    // the status bar as if it were this command's.
    if (row->family == CommandFamily::Group || row->family == CommandFamily::Package) ClearEndedPackageRun();
    if (row->handler != nullptr) {
      handled = row->handler(CommandView(), command, node.IsOk() ? TreeItemValue(node) : 0);
    } else {
      switch (row->family) {
        case CommandFamily::Window: handled = RunWindowCommand(command, parameter); break;
        case CommandFamily::Notification:
          OnItemNotification(command, parameter);
          handled = true;
          break;
        case CommandFamily::Server: handled = OnServerOrScanCommand(command); break;
        // Every terminal, group, template, package, list, tool and
        // application command has its handler.
        case CommandFamily::Template:
        case CommandFamily::Application:
        case CommandFamily::Terminal:
        case CommandFamily::Group:
        case CommandFamily::Package:
        case CommandFamily::List:
        case CommandFamily::Tool: break;
      }
    }
  }
  if (!handled && m_log->IsEnabledFor(LOG_LEVEL_DEBUG))
    m_log->DebugFormat("Command %d is not available in this version", command);
  if (m_options.dispatched) m_options.dispatched(command, handled);
  return handled;
}

bool CHarbixDlg::RunWindowCommand(int command, std::int64_t parameter) {
  switch (command) {
    case kCmdQuit:
      m_commandItem = 0;
      // An exit that waited for a tree load is asked to go on by the load's
      // end, the import's end and each tick, several times before the first
      // request is handled: the first one asks, the others come after the
      // answer (or after a later exit dropped it) and do nothing.
      if (parameter == kResumeDeferredExit && !m_exitPending) {
        if (m_log->IsEnabledFor(LOG_LEVEL_DEBUG)) m_log->Debug("The deferred exit was handled already");
        return true;
      }
      Exit(true);
      return true;
    case kCmdWindowTitle: UpdateTitle(); return true;
    case kCmdTabConfigChanged: OnTabConfigChanged(); return true;
    case kIdRefreshButton:
      // The next tick polls the server and reloads the tree.
      m_forcePoll = true;
      if (wxGetKeyState(WXK_SHIFT)) m_initialLoad = 1;
      if (m_log->IsEnabledFor(LOG_LEVEL_DEBUG)) m_log->Debug("Refresh asked for");
      return true;
    default: return false;
  }
}

void CHarbixDlg::RunSentCommand(int command, const wxTreeItemId& node) {
  if (!IsAllowedAtEntry(command, ContextForNode(node))) {
    if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->InfoFormat("Command %d refused for the selected node", command);
    return;
  }
  RunCommandHandler(command, node, 0);
}

std::shared_ptr<IGroupActionReporter> CHarbixDlg::MakeFailureReporter() { return std::make_shared<FailureBoxes>(this); }

// ---- notifications with a tree item ----

void CHarbixDlg::OnItemNotification(int command, std::int64_t parameter) {
  const wxTreeItemId item = TerminalItemOf(parameter);
  if (command == kCmdSelectItem) {
    if (item.IsOk() || (parameter != 0 && m_tree->IsHomeItem(TreeItemOf(static_cast<std::uintptr_t>(parameter))))) {
      m_tree->SelectAndShow(item.IsOk() ? item : m_tree->GetHomeItem());
      m_tree->SetFocus();
    }
    return;
  }
  if (!item.IsOk()) return;
  const DispatchNode kind = NodeKind(item);
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(m_tree->GetItemObject(item));
  if (terminal == nullptr) return;
  switch (command) {
    case kCmdConfigReadFailed:
      if (IsTerminalNode(kind)) ConfigReadFailed(item);
      return;
    case kCmdAgentLogArrived:
      if (kind != DispatchNode::TerminalWindows) return;
      OpenAgentLog(*terminal);
      return;
    case kCmdAgentUpdated:
      if (kind != DispatchNode::TerminalWindows) return;
      ShowMessage(LabelWith(88, terminal->GetDisplayLabel()), Label(121), wxOK | wxICON_INFORMATION);
      return;
    default: return;
  }
}

void CHarbixDlg::ConfigReadFailed(const wxTreeItemId& item) {
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(m_tree->GetItemObject(item));
  if (terminal == nullptr) return;
  const std::string address = terminal->GetActiveIPAddress();
  const wxTreeItemId other = m_tree->FindTerminalByIP(address, terminal->GetMACAddress());
  const ConfigReadFailedBox box = ConfigReadFailedMessage(other.IsOk(), address, GetInterfaceLanguage());
  if (other.IsOk()) PostCommand(kCmdSelectItem, static_cast<std::int64_t>(TreeItemValue(other)));
  std::string text = box.text;
  const std::string error = terminal->GetErrorText();
  if (!error.empty()) text += "\n(" + error + ")";
  ShowMessage(text, "Information", wxOK | wxICON_WARNING);
}

// ---- commands on a terminal ----

void CHarbixDlg::AttachToHost(CConfigurationTerminal& terminal) {
  if (m_options.operationsHost != nullptr && terminal.GetOperationWorkers() == nullptr)
    m_options.operationsHost->Attach(terminal);
}

void CHarbixDlg::StartDueConfigRead(CConfigurationTerminal& terminal, std::uintptr_t item) {
  // The ping thread: the terminal is kept alive by the ping list while this
  // runs.
  AttachToHost(terminal);
  if (terminal.GetType() == CONFIG_TYPE_TERMINAL_LINUX)
    terminal.StartGetConfigNotify(m_windowId, kCmdConfigReadFailed, static_cast<std::int64_t>(item));
  else
    terminal.StartGetConfig();
}

void CHarbixDlg::RunOnGuiThread(std::function<void()> body) {
  std::weak_ptr<bool> alive = m_alive;
  wxTheApp->CallAfter([alive, body = std::move(body)] {
    const std::shared_ptr<bool> still = alive.lock();
    if (still && *still) body();
  });
}

CFleetServer::Post CHarbixDlg::GuiPost() {
  std::weak_ptr<bool> alive = m_alive;
  return [alive](std::function<void()> body) {
    wxTheApp->CallAfter([alive, body = std::move(body)] {
      const std::shared_ptr<bool> still = alive.lock();
      if (still && *still) body();
    });
  };
}

bool CHarbixDlg::Launch(const std::vector<std::string>& argv, std::string* errorText) {
  if (m_options.launcher) return m_options.launcher(argv, errorText);
  return LaunchProgram(argv, errorText);
}

void CHarbixDlg::ShowUsbDevices(const CStringArray& devices) {
  if (devices.empty()) {
    if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->Info("No USB devices");
    ShowMessage("No USB devices", Label(121), wxOK | wxICON_INFORMATION);
    return;
  }
  CTextDlg dialog(this);
  dialog.m_strCaption = "USB Devices";
  dialog.m_strLabel = "List of USB devices:";
  dialog.m_strText = UsbDevicesText(devices);
  dialog.m_bFixedFont = 1;
  RunDialog(dialog);
}

// ---- tree notifications ----

void CHarbixDlg::OnTreeDoubleClick(bool shift) {
  const wxTreeItemId item = m_tree->GetSelection();
  if (!item.IsOk()) return;
  m_commandItem = TreeItemValue(item);
  const DispatchNode kind = NodeKind(item);
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(m_tree->GetItemObject(item));
  if (DoubleClickStoresPages(kind, shift) && terminal != nullptr)
    m_tabs->LoadConfigTerminalLinux(terminal, CTabCtrlConf::ControlsToConfig);
  const bool changed = terminal != nullptr && terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED);
  const int command = DoubleClickCommand(kind, changed, shift, g_bQelTermAdmin != 0);
  if (command == kDoubleClickSsh) {
    OpenSshSession(item);
    m_commandItem = 0;
    return;
  }
  if (command == 0) {
    m_commandItem = 0;
    return;
  }
  PostCommand(command);
}

void CHarbixDlg::OnTreeDeleteKey() {
  const int command = DeleteKeyCommand(NodeKind(m_tree->GetSelection()));
  if (command != 0) PostCommand(command);
}

void CHarbixDlg::OnTreeItemDropped(const wxTreeItemId& item, const wxTreeItemId& target) {
  if (!item.IsOk()) return;
  wxTreeItemId to = target;
  if (to.IsOk() && DropGoesToParent(NodeKind(to))) to = m_tree->GetItemParent(to);
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("Moving item '%s' --> '%s'...", m_tree->GetItemText(item).utf8_string().c_str(),
                      to.IsOk() ? m_tree->GetItemText(to).utf8_string().c_str() : "");
  if (to.IsOk()) StartMove(CommandView(), TreeItemValue(item), TreeItemValue(to));
}

void CHarbixDlg::OnTreeItemRenamed(const wxTreeItemId& item, const std::string& text) {
  if (item.IsOk()) m_tree->RenameItem(item, text);
}
