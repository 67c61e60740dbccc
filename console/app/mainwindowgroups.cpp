// The main window's commands on group nodes (add, edit and remove a group)
// and its own application commands (expert mode, the other mode,
// preferences, reassignment of terminals from their IP addresses, proxy
// information, about and help). In client-server mode the group commands
// ask the fleet server first and change the tree only when it agreed.
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commonlib/base/strformat.h"
#include "commonlib/jsonitem.h"
#include "commonlib/labeltext.h"
#include "commonlib/serveraddress.h"
#include "console/app/appglobals.h"
#include "console/app/commands/commandwindow.h"
#include "console/app/grouprules.h"
#include "console/app/mainwindow.h"
#include "console/app/preferencesflow.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/consoleglobals.h"
#include "console/operations/sshproxysettings.h"
#include "console/ui/aboutdlg.h"
#include "console/ui/choosegroupslistdlg.h"
#include "console/ui/folderpropertiesdlg.h"
#include "console/ui/getpassworddlg.h"
#include "console/ui/helpdlg.h"
#include "console/ui/infoproxydlg.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/preferencesdlg.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/rules/infoproxydlgrules.h"
#include "console/ui/rules/passwordfieldrules.h"
#include "console/ui/textdlg.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/logfactory.h"
#include "net/serverentities.h"

namespace {

std::string Label(UINT id) { return GetLabelText(GetInterfaceLanguage(), 0, id); }
std::string LabelWith(UINT id, const std::string& value) { return ReplaceNamePlaceholder(Label(id), value); }
// A label at the error level with the name (labels 130 to 132).
std::string ErrorLabel(UINT id, const std::string& name = std::string(), const std::string& error = std::string()) {
  return FormatLabelText(GetInterfaceLanguage(), 3, id, name.c_str(), error.c_str());
}

// Run the console's program again in the other mode.
constexpr int kCmdRunOtherMode = 32811;

// The group entity of the dialog's fields.
CGroupEntity GroupEntityOf(const CFolderPropertiesDlg& dialog, int id, int parentId) {
  CGroupEntity group;
  group.groupId = id;
  group.parentGroupId = parentId;
  group.name = dialog.m_strName;
  group.updateTimeRange = dialog.m_strTimeRange;
  group.updateMaxTerminal = static_cast<int>(dialog.m_nMaxTerminals);
  group.updateMaxBandwidth = static_cast<int>(dialog.m_nMaxBandwidth);
  group.ipRange = dialog.m_strIPRanges;
  group.rootPassword = dialog.m_strRootPassword;
  group.ignoreReassignIP = dialog.m_bIgnoreReassignIP != 0;
  return group;
}

}  // namespace

// ---- helpers ----

int CHarbixDlg::RunDialog(CHarbixDialog& dialog) {
  return m_options.dialog ? m_options.dialog(dialog) : dialog.DoModal();
}

int CHarbixDlg::ShowHtmlMessage(const std::string& html, const std::string& caption, long style) {
  // Tests see the markup as the HTML box would get it; the plain box shows
  // its text.
  if (m_options.messageBox) return m_options.messageBox(html, caption, style);
  return wxMessageBox(wxString::FromUTF8(PlainTextOfHtml(html)), wxString::FromUTF8(caption), style, this);
}

void CHarbixDlg::ReportServerFailure(const std::string& text) {
  if (!FleetServer().IsLoggedIn()) {
    PostCommand(kCommandLoginAgain);
    return;
  }
  if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->Error(text.c_str());
  ShowMessage(text, Label(121), wxOK | wxICON_WARNING);
}

CFleetGroupArray CHarbixDlg::FleetGroupRecords() const {
  CTreeCtrlGroupTerm::CGroupArray groups;
  m_tree->CollectGroups(groups, m_tree->GetHomeItem(), std::string());
  CFleetGroupArray records;
  for (const auto& group : groups) {
    CFleetGroup record;
    record.nId = static_cast<int>(group.id);
    record.strPath = group.path;
    record.hItem = TreeItemValue(group.item);
    record.bIgnoreReassignIP = static_cast<int>(group.ignoreReassignIP);
    records.push_back(record);
  }
  return records;
}

void CHarbixDlg::ForgetTerminalsOf(const wxTreeItemId& branch) {
  std::vector<const CConfigurationObject*> going;
  std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& item) {
    going.push_back(m_tree->GetItemObject(item));
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_tree->GetFirstChild(item, cookie); child.IsOk();
         child = m_tree->GetNextChild(item, cookie))
      walk(child);
  };
  walk(branch);
  auto isGoing = [&](const CConfigurationObject* object) {
    return std::find(going.begin(), going.end(), object) != going.end();
  };
  std::vector<CPingTerminalList::Terminal> kept;
  for (const auto& entry : m_pingTerminals)
    if (!isGoing(entry.terminal)) kept.push_back(entry);
  m_pingList.Set(kept);
  m_pingTerminals = std::move(kept);
  if (m_tabsTerminal != nullptr && isGoing(m_tabsTerminal)) m_tabsTerminal = nullptr;
}

// ---- dispatch ----

bool CHarbixDlg::RunGroupAndApplicationCommand(int command, const wxTreeItemId& node) {
  const DispatchNode kind = NodeKind(node);
  const bool groupNode = kind == DispatchNode::Group || kind == DispatchNode::Home;
  switch (command) {
    case kCmdAddGroup: AddGroup(node); return true;
    case kCmdRemoveGroup:
      if (groupNode) RemoveGroup(node);
      return true;
    case kCmdEditGroup:
      if (groupNode) EditGroup(node);
      return true;
    case kCmdMoveTerminal:
      if (kind == DispatchNode::TerminalLinux) MoveToChosenGroup(node);
      return true;
    case kCmdMoveTemplate:
      if (kind == DispatchNode::Template) MoveToChosenGroup(node);
      return true;
    case kCmdSwitchMode: SwitchExpertMode(); return true;
    case kCmdRunOtherMode: RunOtherMode(); return true;
    case kCmdReassignFromIps: ReassignTerminalsFromIPs(); return true;
    default: return false;
  }
}

void CHarbixDlg::OpenWindowDialog(WindowDialog which) {
  switch (which) {
    case WindowDialog::Preferences: EditPreferences(); return;
    case WindowDialog::ProxyInfo: ShowProxyInfo(); return;
    case WindowDialog::About: {
      CAboutDlg dialog(this);
      RunDialog(dialog);
      return;
    }
    case WindowDialog::Help: {
      CHelpDlg dialog(this);
      RunDialog(dialog);
      return;
    }
  }
}

// ---- groups ----

void CHarbixDlg::AddGroup(const wxTreeItemId& node) {
  const wxTreeItemId parent = node.IsOk() ? node : m_tree->GetHomeItem();
  if (!parent.IsOk()) return;
  if (m_tree->IsDefaultGroupItem(parent)) {
    ShowMessage(ErrorLabel(132), Label(121), wxOK | wxICON_WARNING);
    return;
  }
  const bool parentIsGroup = m_tree->IsGroup(parent);
  CConfigurationObject* parentObject = m_tree->GetItemObject(parent);
  const bool clientServer = g_bClientServerMode != 0;
  CFolderPropertiesDlg dialog(this);
  dialog.m_bClientServer = clientServer;
  while (RunDialog(dialog) == IDOK) {
    int id = 0;
    const std::string name = dialog.m_strName;
    if (clientServer) {
      const CFleetServerResult created = FleetServer().CreateGroup(
          GroupEntityOf(dialog, -1, parentObject != nullptr ? static_cast<int>(parentObject->GetId()) : 0), id);
      if (!created.ok) {
        ReportServerFailure(ServerFailureText(GetInterfaceLanguage(), 131, name, created.error));
        return;
      }
    } else {
      id = static_cast<int>(NextLocalObjectId());
      if (m_tree->FindGroupByName(name).IsOk()) {
        ShowMessage(ErrorLabel(130, name), Label(121), wxOK | wxICON_WARNING);
        continue;
      }
    }
    if (!parentIsGroup) {
      ShowMessage(ErrorLabel(131, name, std::string()), Label(121), wxOK | wxICON_WARNING);
      continue;
    }
    // The tree places groups on its default-group item: the object stays
    // ours, and the server's next load brings the group in client-server
    // mode.
    auto group = std::make_unique<CConfigurationGroup>(
        static_cast<DWORD>(id), name, dialog.m_strTimeRange, dialog.m_nMaxTerminals, dialog.m_nMaxBandwidth,
        dialog.m_strIPRanges, dialog.m_strRootPassword, static_cast<DWORD>(dialog.m_bIgnoreReassignIP));
    const wxTreeItemId placed = m_tree->GetDefaultGroupItem(0, 0, group.get(), parent, nullptr);
    if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->InfoFormat("Group '%s' added (id %d)", name.c_str(), id);
    if (placed.IsOk()) m_tree->SelectItem(placed);
    m_tree->SortChildren(parent, 0);
    return;
  }
}

void CHarbixDlg::RemoveGroup(const wxTreeItemId& node) {
  // Home stands for the whole fleet: it is never removed.
  if (m_tree->IsHomeItem(node) || m_tree->IsDefaultGroupItem(node)) return;
  CConfigurationObject* group = m_tree->GetItemObject(node);
  const std::string caption = m_tree->GetItemText(node).utf8_string();
  // Any terminal of the branch still working (not only the group's own):
  // its operation must end before the terminal is freed.
  bool busy = false;
  std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& item) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_tree->GetFirstChild(item, cookie); child.IsOk() && !busy;
         child = m_tree->GetNextChild(item, cookie)) {
      auto* terminal = dynamic_cast<CConfigurationTerminal*>(m_tree->GetItemObject(child));
      if (terminal != nullptr && (m_tree->IsBusy(child) || terminal->HasStatusBit(STATUS_BIT_BUSY) ||
                                  terminal->HasStatusBit(STATUS_BIT_QUEUED)))
        busy = true;
      walk(child);
    }
  };
  walk(node);
  if (busy) {
    ShowMessage(LabelWith(139, caption), Label(121), wxOK | wxICON_WARNING);
    return;
  }
  if (ShowMessage(LabelWith(140, group->GetName()), Label(122), wxYES_NO | wxICON_QUESTION) != wxYES) return;
  if (g_bClientServerMode != 0) {
    const CFleetServerResult removed = FleetServer().DeleteGroup(static_cast<unsigned>(group->GetId()));
    if (!removed.ok) {
      ReportServerFailure(ServerFailureText(GetInterfaceLanguage(), 133, group->GetName(), removed.error));
      return;
    }
  }
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->InfoFormat("Group '%s' removed", group->GetName().c_str());
  ForgetTerminalsOf(node);
  m_tree->DeleteItemBranch(node);
  UpdatePingList();
}

void CHarbixDlg::EditGroup(const wxTreeItemId& node) {
  auto* group = dynamic_cast<CConfigurationGroup*>(m_tree->GetItemObject(node));
  if (group == nullptr) return;
  const bool clientServer = g_bClientServerMode != 0;
  const bool home = m_tree->IsHomeItem(node);
  if (home && !clientServer) return;
  CFolderPropertiesDlg dialog(this);
  dialog.m_bClientServer = clientServer;
  dialog.m_strName = group->GetName();
  dialog.m_strTimeRange = group->m_updateTimeRange;
  dialog.m_nMaxTerminals = group->m_updateMaxTerminals;
  if (home && dialog.m_nMaxTerminals == 0)
    dialog.m_nMaxTerminals = static_cast<unsigned>(CGroupEntity::GetDefaultUpdateMaxTerminal());
  dialog.m_nMaxBandwidth = group->m_updateMaxBandwidth;
  dialog.m_strRootPassword = kPasswordNotChanged;
  if (!home) {
    dialog.m_bNameReadOnly = m_tree->IsDefaultGroupItem(node) ? 1 : 0;
    dialog.m_strIPRanges = group->m_ipRange;
    dialog.m_bIgnoreReassignIP = static_cast<int>(group->m_ignoreReassignIP);
  }
  if (RunDialog(dialog) != IDOK) return;
  if (!clientServer) {
    // Standalone groups live in the tree only.
    m_tree->SetGroupName(node, dialog.m_strName);
    return;
  }
  const int id = home ? kHomeGroupId : static_cast<int>(group->GetId());
  int parentId = 0;
  if (!home) {
    const wxTreeItemId parent = m_tree->GetItemParent(node);
    CConfigurationObject* parentObject = m_tree->GetItemObject(parent);
    parentId =
        m_tree->IsHomeItem(parent) || parentObject == nullptr ? kHomeGroupId : static_cast<int>(parentObject->GetId());
  }
  const CGroupEntity edited = GroupEntityOf(dialog, id, parentId);
  const CFleetServerResult updated = FleetServer().UpdateGroup(edited, RootPasswordChanged(edited.rootPassword));
  if (!updated.ok) {
    ReportServerFailure(ServerFailureText(GetInterfaceLanguage(), 134, group->GetName(), updated.error));
    return;
  }
  group->m_updateTimeRange = dialog.m_strTimeRange;
  group->m_updateMaxTerminals = dialog.m_nMaxTerminals;
  group->m_updateMaxBandwidth = dialog.m_nMaxBandwidth;
  if (home) {
    m_tree->SetHomeName(dialog.m_strName);
    return;
  }
  group->m_ipRange = dialog.m_strIPRanges;
  group->m_ignoreReassignIP = static_cast<DWORD>(dialog.m_bIgnoreReassignIP);
  m_tree->SetGroupName(node, dialog.m_strName);
}

// ---- application ----

void CHarbixDlg::SwitchExpertMode() {
  const wxTreeItemId selected = m_tree->GetSelection();
  const bool linuxSelected = m_tree->IsTerminalLinux(selected);
  if (linuxSelected) SaveTabs(selected);
  if (g_bQelTermAdmin != 0) {
    g_bQelTermAdmin = 0;
  } else if (g_bClientServerMode != 0) {
    // The right comes with an administrator's login on the fleet server,
    // never from a password typed here.
    ShowMessage("In client-server mode the expert mode comes with an administrator's login on the Harbix server.",
                Label(121), wxOK | wxICON_WARNING);
  } else {
    CGetPasswordDlg dialog(this);
    dialog.m_strCaption = Label(158);
    const int result = m_options.passwordDialog ? m_options.passwordDialog(dialog) : dialog.DoModal();
    if (result == IDOK) {
      if (ExpertPasswordMatches(dialog.m_strPassword, ExpertModePassword())) {
        g_bQelTermAdmin = 1;
      } else {
        ShowMessage(Label(119), Label(1), wxOK | wxICON_ERROR);
      }
    }
  }
  const bool admin = g_bQelTermAdmin != 0;
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->InfoFormat("Expert mode %s", admin ? "on" : "off");
  m_tree->SetAdministrator(admin);
  if (linuxSelected) ReloadTabs(selected);
  SetExpertStatus(admin);
  if (g_bClientServerMode != 0) UpdateTitle();
  UpdateToolStates();
}

void CHarbixDlg::RunOtherMode() {
  const bool clientServer = g_bClientServerMode != 0;
  const std::string program = wxStandardPaths::Get().GetExecutablePath().utf8_string();
  std::string error;
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("Starting '%s' in %s", program.c_str(), OtherModeName(clientServer));
  if (!Launch(OtherModeCommand(clientServer, program), &error))
    ShowMessage(StrFormat("Unable to execute the new instance of Harbix (%s)", error.c_str()), Label(1),
                wxOK | wxICON_ERROR);
}

std::chrono::system_clock::time_point CHarbixDlg::WallClock() const {
  return m_options.wallClock ? m_options.wallClock() : std::chrono::system_clock::now();
}

void CHarbixDlg::EditPreferences() {
  const bool clientServer = g_bClientServerMode != 0;
  CPreferencesDlg dialog(this);
  PreparePreferencesDialog(dialog, {m_tree->GetRemoteControlWarning(), m_autoSaveMinutes, m_ping, m_autoExpand},
                           &RestSession(), m_log);
  const CPreferencesValues before = dialog.Values();
  if (RunDialog(dialog) != IDOK) return;
  const CPreferencesValues after = dialog.Values();
  const CPreferencesStoreResult stored = StorePreferenceSettings(before, after, clientServer);
  if (!clientServer && after.m_strWarningMessage != before.m_strWarningMessage)
    m_tree->SetRemoteControlWarning(after.m_strWarningMessage);
  if (stored.subGroupTotalizationChanged) ShowMessage(Label(173), GetTitle().utf8_string(), wxOK | wxICON_WARNING);
  m_autoSaveMinutes = after.m_nAutoSaveMinutes;
  m_ping = after.m_bTerminalsPing;
  m_autoExpand = after.m_bAutoExpand;
  if (m_pingThread) m_pingThread->SetPingEnabled(m_ping != 0);
  m_autoSaveDeadline = m_autoSaveMinutes > 0 ? WallClock() + std::chrono::minutes(m_autoSaveMinutes)
                                             : std::chrono::system_clock::time_point{};
  if (clientServer) {
    if (stored.serverHostChanged) {
      SetFleetServerAddress(after.m_strServerHost);
      SetStatusPartText(3, GetServerUrl());
      m_tree->ReloadTree(&m_initialLoad);
    }
  } else {
    LoadSSHAndVNCProxiesFromSettings();
  }
  if (!stored.ok) {
    if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->Error("Unable to store the preferences");
    ShowMessage("Unable to store the preferences", Label(120), wxOK | wxICON_ERROR);
  }
  UpdateVersionStatus();
}

void CHarbixDlg::ReassignTerminalsFromIPs() {
  CTreeCtrlGroupTerm::CGroupArray groups;
  m_tree->CollectGroups(groups, m_tree->GetHomeItem(), std::string());
  CChooseGroupsListDlg dialog(this);
  dialog.m_bGroupsOnly = 1;
  dialog.m_aGroups = FleetGroupRecords();
  if (RunDialog(dialog) != IDOK) return;
  std::vector<std::string> names;
  std::vector<int> ids;
  for (const CFleetGroup& chosen : dialog.m_aSelectedGroups) {
    const wxTreeItemId item = TreeItemOf(chosen.hItem);
    std::string name = chosen.strPath.substr(chosen.strPath.rfind('/') + 1);
    for (const auto& group : groups)
      if (group.item == item) name = m_tree->GetItemObject(item)->GetName();
    if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->InfoFormat("Group:'%s'", name.c_str());
    names.push_back(name);
    ids.push_back(chosen.nId);
  }
  const WORD language = GetInterfaceLanguage();
  const std::string list = ReassignGroupsListText(names, language);
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->InfoFormat("Groups list: %s", list.c_str());
  if (ShowHtmlMessage(ReassignConfirmationHtml(list, language), Label(122),
                      wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES)
    return;
  const CFleetServer server = FleetServer();
  const CFleetServerResult reassigned = server.ReassignGroupsFromAddresses(ids);
  const std::string& error = reassigned.error;
  if (reassigned.ok) {
    ShowMessage(Label(96), Label(121), wxOK | wxICON_INFORMATION);
    return;
  }
  if (!server.IsLoggedIn()) {
    PostCommand(kCommandLoginAgain);
    return;
  }
  const std::string text = FormatLabelText(language, 0, 95, error.c_str());
  if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->Error(text.c_str());
  ShowMessage(text, Label(120), wxOK | wxICON_ERROR);
}

void CHarbixDlg::ShowProxyInfo() {
  const CSSHProxySettings proxies = GetSSHProxySettings();
  CInfoProxyDlg dialog(this);
  dialog.m_astrProxies = CInfoProxyRules::Entries(proxies.sshProxyHost, proxies.sshProxyPort, proxies.vncProxyHost,
                                                  proxies.vncProxyPort, proxies.gatewayHost, proxies.gatewayPort);
  RunDialog(dialog);
}
