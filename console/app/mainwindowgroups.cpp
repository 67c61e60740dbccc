// The main window's side of the group, move and application commands: the
// group dialogs, the tree's group operations and the expert mode's views
// that the handlers ask for, and the window's own dialogs (preferences,
// proxy information, about and help).
#include <wx/msgdlg.h>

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
#include "console/app/commands/grouprules.h"
#include "console/app/mainwindow.h"
#include "console/app/preferencesflow.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/consoleglobals.h"
#include "console/operations/sshproxysettings.h"
#include "console/ui/aboutdlg.h"
#include "console/ui/choosegroupslistdlg.h"
#include "console/ui/folderpropertiesdlg.h"
#include "console/ui/grouplistdlg.h"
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

using label_text::Label;

}  // namespace

// ---- helpers ----

int CHarbixDlg::RunDialog(CHarbixDialog& dialog) {
  // A dialog hook set in the options replaces the modal loop, and its return value then counts as
  // DoModal's would: EditPreferences compares it with IDOK.
  return m_options.dialog ? m_options.dialog(dialog) : dialog.DoModal();
}

// Handles a failed server request in one of two ways, by the login state at this moment. With a
// session the text is logged and shown at once. Without one no box opens here; the text waits for
// the login to tell it.
void CHarbixDlg::ReportServerFailure(const std::string& text) {
  if (!FleetServer().IsLoggedIn()) {
    // Not made: the session had ended. The new login says so.
    if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->ErrorFormat("%s: the session had ended", text.c_str());
    // The tree keeps the text until LostSessionNotice or ShowLostEdits takes it. Both are needed:
    // a login that is already running ignores the command posted below, and LoginAnswered then
    // shows the list after it succeeds.
    m_tree->NoteLostEdit(text);
    PostCommand(kCommandLoginAgain);
    return;
  }
  if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->Error(text.c_str());
  ShowMessage(text, Label(120), wxOK | wxICON_ERROR);
}

// Builds a flat snapshot of the groups under Home for the list dialogs. Each record holds its tree
// item as a plain value, which does not follow later changes of the tree, so ChooseGroup looks at
// the tree again before it uses one.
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

// Drops the window's pointers to the objects of a branch, both in the ping list and in the tabs.
// It finds the objects through the tree's items, so it must run while the branch is still in the
// tree.
void CHarbixDlg::ForgetTerminalsOf(const wxTreeItemId& branch) {
  std::vector<const CConfigurationObject*> going;
  std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& item) {
    // The item itself is recorded before its children, so a single terminal without children is
    // covered as well as a whole group.
    going.push_back(m_tree->GetItemObject(item));
    // Each level of the recursion has its own cookie; a shared one would let the walk of a child
    // disturb the enumeration of its parent.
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
  // The ping list must be set before the move below, which leaves `kept` without dependable
  // contents.
  m_pingList.Set(kept);
  m_pingTerminals = std::move(kept);
  // The pages' terminal is cleared only when it belongs to the branch; a terminal elsewhere stays
  // shown.
  if (m_tabsTerminal != nullptr && isGoing(m_tabsTerminal)) m_tabsTerminal = nullptr;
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

std::chrono::system_clock::time_point CHarbixDlg::WallClock() const {
  return m_options.wallClock ? m_options.wallClock() : std::chrono::system_clock::now();
}

// Compares the dialog's values before and after the user's edit, stores them, then applies them to
// the running window. Cancel returns before anything is stored or applied.
void CHarbixDlg::EditPreferences() {
  const bool clientServer = g_bClientServerMode != 0;
  CPreferencesDlg dialog(this);
  PreparePreferencesDialog(dialog, {m_tree->GetRemoteControlWarning(), m_autoSaveMinutes, m_ping, m_autoExpand},
                           &RestSession(), m_log);
  // Read after the preparation has filled the dialog and before it opens; taken any earlier, the
  // prepared values themselves would look like the user's changes.
  const CPreferencesValues before = dialog.Values();
  if (RunDialog(dialog) != IDOK) return;
  const CPreferencesValues after = dialog.Values();
  const CPreferencesStoreResult stored = StorePreferenceSettings(before, after, clientServer);
  if (!clientServer && after.m_strWarningMessage != before.m_strWarningMessage)
    m_tree->SetRemoteControlWarning(after.m_strWarningMessage);
  if (stored.subGroupTotalizationChanged) ShowMessage(Label(173), GetTitle().utf8_string(), wxOK | wxICON_WARNING);
  // The window takes the new values even when storing them failed: that failure is told only at
  // the end, and the running console goes on with what the user chose.
  m_autoSaveMinutes = after.m_nAutoSaveMinutes;
  m_ping = after.m_bTerminalsPing;
  m_autoExpand = after.m_bAutoExpand;
  if (m_pingThread) m_pingThread->SetPingEnabled(m_ping != 0);
  // Each OK starts the interval anew, even with unchanged minutes: 10 minutes confirmed at 14:00
  // give 14:10, whatever the earlier deadline was. With 0 minutes the deadline becomes the clock's
  // epoch value.
  m_autoSaveDeadline = m_autoSaveMinutes > 0 ? WallClock() + std::chrono::minutes(m_autoSaveMinutes)
                                             : std::chrono::system_clock::time_point{};
  if (clientServer) {
    if (stored.serverHostChanged) {
      // The new address is set before the status text is refreshed and the tree reloaded, so that
      // both follow the server just chosen.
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

void CHarbixDlg::ShowProxyInfo() {
  // All hosts and ports shown come from this one copy of the settings.
  const CSSHProxySettings proxies = GetSSHProxySettings();
  CInfoProxyDlg dialog(this);
  dialog.m_astrProxies = CInfoProxyRules::Entries(proxies.sshProxyHost, proxies.sshProxyPort, proxies.vncProxyHost,
                                                  proxies.vncProxyPort, proxies.gatewayHost, proxies.gatewayPort);
  RunDialog(dialog);
}

// ---- the group and move commands' dialogs and tree operations ----

bool CHarbixDlg::EditGroupProperties(CGroupProperties& properties) {
  // `properties` is both input and output: it fills the dialog and is written back only on OK, so
  // a cancel leaves the caller's values as they were. The client-server and read-only flags only
  // shape the dialog and are not copied back. DoModal is called directly, so the dialog hook of
  // RunDialog plays no part.
  CFolderPropertiesDlg dialog(this);
  dialog.m_bClientServer = properties.clientServer ? 1 : 0;
  dialog.m_bNameReadOnly = properties.nameReadOnly ? 1 : 0;
  dialog.m_strName = properties.name;
  dialog.m_strTimeRange = properties.timeRange;
  dialog.m_nMaxTerminals = properties.maxTerminals;
  dialog.m_nMaxBandwidth = properties.maxBandwidth;
  dialog.m_strIPRanges = properties.ipRanges;
  dialog.m_strRootPassword = properties.rootPassword;
  dialog.m_bIgnoreReassignIP = properties.ignoreReassignIP ? 1 : 0;
  const bool ok = dialog.DoModal() == IDOK;
  if (ok) {
    properties.name = dialog.m_strName;
    properties.timeRange = dialog.m_strTimeRange;
    properties.maxTerminals = dialog.m_nMaxTerminals;
    properties.maxBandwidth = dialog.m_nMaxBandwidth;
    properties.ipRanges = dialog.m_strIPRanges;
    properties.rootPassword = dialog.m_strRootPassword;
    properties.ignoreReassignIP = dialog.m_bIgnoreReassignIP != 0;
  }
  // Overwrites the dialog's copy of the password after OK and cancel alike. It must stay below the
  // copying, or the caller would receive zeros; the copy in `properties` is left to the caller.
  std::fill(dialog.m_strRootPassword.begin(), dialog.m_strRootPassword.end(), '\0');
  return ok;
}

// Returns true only with a valid item in `chosen`. A cancel leaves `chosen` alone, while an OK
// whose group can no longer be found sets it to an invalid item and returns false.
bool CHarbixDlg::ChooseGroup(wxTreeItemId& chosen) {
  CGroupListDlg dialog(this);
  dialog.m_aGroups = FleetGroupRecords();
  if (dialog.DoModal() != IDOK) return false;
  // The chosen item while it still is one of the tree's groups (a sub-group
  // too), else the group of that name under Home.
  wxTreeItemId destination;
  for (const CFleetGroup& group : dialog.m_aGroups)
    if (group.hItem == dialog.m_hGroupItem && m_tree->IsGroup(TreeItemOf(group.hItem)))
      destination = TreeItemOf(group.hItem);
  if (!destination.IsOk()) {
    const std::string& path = dialog.m_strGroupPath;
    // Takes the last part of a tab-separated path: for "A<tab>B" the tab is at 1, so the name
    // starts at 2 and is "B". Without a tab, rfind gives npos, npos + 1 wraps to 0 and the whole
    // path is the name.
    destination = m_tree->FindGroupChildByName(path.substr(path.rfind('\t') + 1));
  }
  chosen = destination;
  return destination.IsOk();
}

bool CHarbixDlg::ChooseGroups(std::vector<CChosenGroup>& chosen) {
  CChooseGroupsListDlg dialog(this);
  dialog.m_bGroupsOnly = 1;
  dialog.m_aGroups = FleetGroupRecords();
  if (dialog.DoModal() != IDOK) return false;
  // Cleared only after an OK, so a cancel keeps the caller's list. An OK with nothing selected
  // returns true with an empty list.
  chosen.clear();
  for (const CFleetGroup& group : dialog.m_aSelectedGroups)
    chosen.push_back({static_cast<CommandNode>(group.hItem), group.nId, group.strPath});
  return true;
}

// The right is held in three places, the global flag, the tree and the status bar, which must
// change together; LoginAnswered sets the same three after a login.
void CHarbixDlg::SetExpertMode(bool on) {
  g_bQelTermAdmin = on ? 1 : 0;
  m_tree->SetAdministrator(on);
  SetExpertStatus(on);
  if (g_bClientServerMode != 0) UpdateTitle();
  UpdateToolStates();
}

// Returns the branch's new item, which callers must use from then on in place of `item`. If the
// move gives no valid item, the selection is left alone and the invalid item is returned.
wxTreeItemId CHarbixDlg::MoveBranch(const wxTreeItemId& item, const wxTreeItemId& destination) {
  // The objects live on in the copied branch; the ping list follows their
  // new items.
  const wxTreeItemId copy = m_tree->MoveItem(item, destination, wxTreeItemId(), true);
  UpdatePingList();
  if (copy.IsOk()) m_tree->SelectItem(copy);
  return copy;
}

void CHarbixDlg::RemoveBranch(const wxTreeItemId& item) {
  // Must come before the deletion, since it reads the objects through the items that are about to
  // go. MoveBranch needs no such step because its objects live on.
  ForgetTerminalsOf(item);
  // A terminal's item leaves the tree's count of terminals too.
  if (m_tree->IsTerminal(item))
    m_tree->DeleteTerminalItem(item);
  else
    m_tree->DeleteItemBranch(item);
  UpdatePingList();
}
