// Loading the fleet tree and saving it back into the fleet map.
//
// Every load runs its slow part on the tree-load thread: the fleet server's
// tree request and the reading of its document, or the reading of the fleet
// map from the registry store. The thread then hands what it read to the
// GUI thread; the tree is changed there only. At most one load runs; the
// destructor joins the thread.
#include <wx/msgdlg.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "commonlib/registry.h"
#include "console/model/configmap.h"
#include "console/model/configobjects.h"
#include "console/settings/registrysettings.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/logfactory.h"

namespace {

constexpr UINT kLoadLabelError = 120;
constexpr int kCommandWindowTitle = 1764;

std::string LoadIndent(int level) { return std::string(static_cast<size_t>(std::max(level, 0)) * 3, ' '); }

double LoadSecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The fleet map as the tree-load thread reads it: the Home title and the
// terminals in the order of the walk, made but not yet in the tree.
struct CFleetMapReadTerminal {
  int level = 0;
  std::string path;
  std::string mac;
  std::unique_ptr<CConfigurationTerminalLinux> linuxTerminal;
  std::unique_ptr<CConfigurationTerminalWindows> windowsTerminal;
  BOOL initialLoad = FALSE;  // set by the insertion
};
struct CFleetMapRead {
  std::string title;
  std::vector<CFleetMapReadTerminal> terminals;
  // Not empty: the map could not be read (the store refused it or failed),
  // why; what was read before stays.
  std::string error;
  // Each terminal of the map that could not be loaded, with why: the tree
  // goes without it, and the user is told.
  std::vector<std::string> unloadable;
  // The same terminals' keys (path, why): the map is read only in part.
  std::vector<std::pair<std::string, std::string>> unreadTerminals;
};

// ---- the running flag and the thread ----

void CTreeCtrlGroupTerm::NotifyLoadState(bool running) {
  if (m_loadStateHook) m_loadStateHook(running);
}

void CTreeCtrlGroupTerm::PostToMainWindow(int command, long parameter) {
  wxEvtHandler* target = m_mainWindow ? m_mainWindow : (GetParent() ? GetParent()->GetEventHandler() : nullptr);
  if (target == nullptr) return;
  wxCommandEvent event(wxEVT_MENU, command);
  event.SetExtraLong(parameter);
  target->AddPendingEvent(event);
}

int CTreeCtrlGroupTerm::ReloadTree(int* initialLoad) {
  // Tested and set on the GUI thread only: a request while a load runs is
  // dropped, not queued (the initial-load flag stays for the next one).
  if (m_loadRunning.load() != 0) return 1;
  const BOOL initial = initialLoad != nullptr && *initialLoad != 0 ? TRUE : FALSE;
  if (initial) *initialLoad = 0;
  // The previous thread has handed its document over and ended (or is
  // about to): collect it before a new one starts.
  if (m_loadThread.joinable()) m_loadThread.join();
  m_loadRunning.store(1);
  m_loadStop.store(false);
  m_lastLoadEnded = false;
  NotifyLoadState(true);
  try {
    CRestSession* session = m_serverSession;
    m_loadThread = std::thread([this, session, initial] { TreeLoadThreadProc(session, initial); });
  } catch (const std::system_error& error) {
    if (m_log && m_log->IsEnabledFor(LOG_LEVEL_ERROR))
      m_log->ErrorFormat("Unable to start the tree load thread (%s)", error.what());
    m_loadRunning.store(0);
    NotifyLoadState(false);
  }
  return 1;
}

void CTreeCtrlGroupTerm::TreeLoadThreadProc(CRestSession* session, BOOL initialLoad) {
  ++m_loadCounter;
  auto reply = std::make_shared<CServerTreeReply>();
  auto map = std::make_shared<CFleetMapRead>();
  const bool clientServer = IsClientServerMode();
  if (clientServer) {
    *reply = RequestServerTree(session);
  } else {
    ReadFleetMap(*map);
  }
  // A tree that is going away takes nothing more.
  if (m_loadStop.load()) return;
  // The initial load's own work (the tree emptied first, the sort) is done
  // here, on the GUI thread, with the answer.
  CallAfter([this, reply, map, clientServer, initialLoad] {
    if (m_loadStop.load()) return;
    LoadTreeWith(initialLoad, clientServer ? reply.get() : nullptr, clientServer ? nullptr : map.get());
    m_lastLoadEnded = true;
    m_loadRunning.store(0);
    NotifyLoadState(false);
  });
}

void CTreeCtrlGroupTerm::StopLoadThread() {
  m_loadStop.store(true);
  if (m_loadThread.joinable()) m_loadThread.join();
}

int CTreeCtrlGroupTerm::LoadTree(BOOL initialLoad) { return LoadTreeWith(initialLoad, nullptr, nullptr); }

int CTreeCtrlGroupTerm::LoadTreeWith(BOOL initialLoad, const CServerTreeReply* fetched, CFleetMapRead* map) {
  const auto start = std::chrono::steady_clock::now();
  m_subGroupTotalization = static_cast<int>(CRegistrySettings::GetSubGroupTotalization());
  // The selection memory: the import selects the same object again.
  DWORD selectedId = 0;
  int selectedKind = 0;
  if (CConfigurationObject* selected = GetSelectedObject()) {
    switch (FleetKindOf(selected)) {
      case FleetItemKind::Group: selectedKind = 1; break;
      case FleetItemKind::TerminalLinux: selectedKind = 2; break;
      case FleetItemKind::Template: selectedKind = 3; break;
      default: break;
    }
    if (selectedKind != 0) selectedId = selected->GetId();
  }

  Freeze();
  SetTerminalCount(0);
  int result = 1;
  std::string mapError;
  if (IsClientServerMode()) {
    if (fetched != nullptr) {
      result = FinishServerLoad(*fetched, initialLoad, selectedId, selectedKind);
    } else {
      const CServerTreeReply reply = RequestServerTree(m_serverSession);
      result = FinishServerLoad(reply, initialLoad, selectedId, selectedKind);
    }
  } else {
    CFleetMapRead read;
    if (map == nullptr) {
      ReadFleetMap(read);
      map = &read;
    }
    result = LoadStandalone(*map, initialLoad);
    mapError = map->error;
    for (const std::string& text : map->unloadable) mapError += (mapError.empty() ? "" : "\n") + text;
  }

  if (m_log && m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("Total terminals in tree : %u loaded in %0.3lf second(s)",
                      static_cast<unsigned>(GetTerminalCount()), LoadSecondsSince(start));
  UpdateHomeCaption(IsHomeNameMarked());
  ExpandChildren(wxTreeItemId(), false);
  if (m_defaultGroupItem.IsOk()) ExpandChildren(m_defaultGroupItem, false);
  Thaw();
  m_loadCancel = 0;
  if (!mapError.empty())
    ShowMessage(mapError, ::GetLabelText(GetInterfaceLanguage(), 0, kLoadLabelError), wxICON_ERROR);
  // The window title names the logged-in user: the console's standalone
  // window has none and keeps its own title.
  if (IsClientServerMode()) PostToMainWindow(kCommandWindowTitle);
  return result;
}

int CTreeCtrlGroupTerm::FinishServerLoad(const CServerTreeReply& reply, BOOL initialLoad, DWORD selectedId,
                                         int selectedKind) {
  if (!reply.result.ok) {
    if (m_log && m_log->IsEnabledFor(LOG_LEVEL_ERROR))
      m_log->ErrorFormat("Unable to load config map (%s)", reply.result.error.c_str());
    if (reply.hadSession) {
      ShowMessage(StrFormat("Unable to load config map (%s)", reply.result.error.c_str()),
                  ::GetLabelText(GetInterfaceLanguage(), 0, kLoadLabelError), wxICON_ERROR);
    } else {
      PostToMainWindow(kCommandLoginAgain);
    }
    return 0;
  }
  if (m_log && m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("Config map stream got in %.3lf seconds.", reply.seconds);
  if (reply.empty) {
    if (m_log && m_log->IsEnabledFor(LOG_LEVEL_ERROR))
      m_log->Error("Unable to load tree. JSon content is empty or null");
    return 1;
  }
  // The document was read with the request, away from the GUI thread.
  if (!reply.read) return 0;
  if (!ApplyServerTree(reply.tree, &m_serverProductVersion, selectedId, selectedKind, initialLoad)) return 0;
  if (initialLoad && m_homeItem.IsOk()) SortChildren(m_homeItem, 0);
  return 1;
}

CServerTreeReply CTreeCtrlGroupTerm::RequestServerTree(CRestSession* session) {
  if (session == nullptr) {
    CServerTreeReply reply;
    reply.result.error = "No fleet server session";
    return reply;
  }
  return CFleetServer(*session, m_log).GetTree();
}
// ---- standalone: the fleet map ----

void CTreeCtrlGroupTerm::ReadFleetMap(CFleetMapRead& map) {
  CStringArray names;
  if (!ReadConfigMapHomeTitle(map.title, names, &map.error)) return;
  for (const std::string& name : names) {
    if (m_loadStop.load() || !map.error.empty()) return;
    ReadConfigMapGroup(0, "", name, map);
  }
}

void CTreeCtrlGroupTerm::ReadConfigMapGroup(int level, const std::string& path, const std::string& name,
                                            CFleetMapRead& map) {
  const std::string indent = LoadIndent(level);
  if (m_log && m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("%sLoading group '%s', path:'%s'...", indent.c_str(), name.c_str(), path.c_str());
  CStringArray groups, terminals, templates;
  if (!EnumConfigMapKey(groups, terminals, templates, path, name, &map.error)) return;
  if (m_log && m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("%s  groups:%u, terminals:%u, templates:%u", indent.c_str(), static_cast<unsigned>(groups.size()),
                      static_cast<unsigned>(terminals.size()), static_cast<unsigned>(templates.size()));
  const std::string subPath = JoinRegistryPath(path, name);
  for (const std::string& group : groups) {
    if (m_loadStop.load() || !map.error.empty()) return;
    ReadConfigMapGroup(level, subPath, group, map);
  }
  for (const std::string& mac : terminals) {
    if (m_loadStop.load()) return;
    CFleetMapReadTerminal terminal;
    std::string error;
    if (!LoadTerminalFromConfigMap(terminal.linuxTerminal, terminal.windowsTerminal, subPath, mac, &error)) {
      if (m_log && m_log->IsEnabledFor(LOG_LEVEL_ERROR))
        m_log->ErrorFormat("%sUnable to read terminal '%s' of the fleet map (path:'%s'): %s", indent.c_str(),
                           mac.c_str(), subPath.c_str(), error.c_str());
      map.unloadable.push_back(UnloadableConfigMapTerminalText(subPath, mac, error));
      // The tree lacks it: the map is read only in part.
      map.unreadTerminals.emplace_back(JoinRegistryPath(subPath, mac), error);
      continue;
    }
    // The text names the terminal and the reason, never the stored value.
    if (!error.empty() && m_log && m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->Error(error.c_str());
    terminal.level = level;
    terminal.path = subPath;
    terminal.mac = mac;
    map.terminals.push_back(std::move(terminal));
  }
  // Templates are counted above and not loaded: the tree places none.
}

int CTreeCtrlGroupTerm::LoadStandalone(CFleetMapRead& map, BOOL initialLoad) {
  // Not an empty fleet: the tree shows what was read, and the user is told
  // once the tree is drawn again.
  if (!map.error.empty() && m_log && m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->Error(map.error.c_str());
  // A save of this tree would drop from the map what was not read.
  m_mapRead = CFleetMapReadState();
  if (!map.error.empty()) m_mapRead.WalkStopped(map.error);
  for (const auto& [path, why] : map.unreadTerminals) m_mapRead.TerminalNotRead(path, why);
  const std::string warning = CRegistrySettings::GetRemoteControlWarningMessage();
  if (!warning.empty()) SetRemoteControlWarning(warning);
  if (!map.title.empty()) SetHomeName(map.title);
  {
    // The initial load sorts Home once at the end: the sorts that single
    // insertions ask for wait for it.
    std::optional<CSortBatch> sorts;
    if (initialLoad) sorts.emplace(*this);
    for (CFleetMapReadTerminal& terminal : map.terminals) {
      terminal.initialLoad = initialLoad;
      AddMapTerminal(terminal);
    }
    unsigned index = 1;
    LoadVirtualTerminalRoots(index);
  }
  // Insertion puts each terminal first: the initial load sorts them once.
  if (initialLoad && m_homeItem.IsOk()) SortChildren(m_homeItem, 0);
  return 1;
}

int CTreeCtrlGroupTerm::AddMapTerminal(CFleetMapReadTerminal& terminal) {
  int changed = 0;
  wxTreeItemId item;
  std::string name;
  if (terminal.linuxTerminal) {
    name = terminal.linuxTerminal->GetName();
    // A Linux terminal read from the map has an id of its own, which no
    // item of a tree loaded for the first time holds: no search for it.
    item =
        AddTerminalLinux(terminal.level, terminal.initialLoad, std::move(terminal.linuxTerminal), m_homeItem, &changed);
  } else if (terminal.windowsTerminal) {
    name = terminal.windowsTerminal->GetName();
    item = AddTerminalWindows(terminal.level, FALSE, std::move(terminal.windowsTerminal), m_homeItem, &changed);
  }
  if (!item.IsOk()) {
    if (m_log && m_log->IsEnabledFor(LOG_LEVEL_ERROR))
      m_log->ErrorFormat("%sUnable to add terminal '%s'", LoadIndent(terminal.level).c_str(), name.c_str());
    return 0;
  }
  return 1;
}

BOOL CTreeCtrlGroupTerm::LoadConfigMapTemplate(const std::string& path, const std::string& name) {
  std::unique_ptr<CConfigurationTemplate> tpl;
  std::string error;
  if (!LoadTemplateFromConfigMap(tpl, path, name, &error) || !tpl) {
    if (!error.empty()) ShowMessage(error, ::GetLabelText(GetInterfaceLanguage(), 0, kLoadLabelError), wxICON_ERROR);
    return FALSE;
  }
  int changed = 0;
  AddTemplate(0, FALSE, tpl.get(), m_homeItem, &changed);
  return TRUE;
}

// ---- standalone: saving into the fleet map ----

int CTreeCtrlGroupTerm::SaveTreeState(const SaveProgress& progress, std::string* err) {
  // The fleet server keeps the fleet of client-server mode.
  if (IsClientServerMode()) return 1;
  // The tree is written as the whole map: one read only in part is never
  // written over it.
  const std::string refusal = m_mapRead.SaveRefusal();
  if (!refusal.empty()) {
    if (m_log && m_log->IsEnabledFor(LOG_LEVEL_ERROR))
      m_log->ErrorFormat("Unable to save the fleet map (%s)", refusal.c_str());
    if (err != nullptr) *err = refusal;
    return 0;
  }
  m_saveProgress = progress;
  m_saveWritten = 0;
  // The captions rewritten below sort Home once, at the end.
  CSortBatch sorts(*this);
  // The previous map is renamed "ConfigMap.Save", a new empty map takes
  // its place and the tree is written into it, all in one transaction: a
  // failure or a crash half way leaves the map as it was.
  LONG error = ERROR_SUCCESS;
  const bool saved =
      SaveConfigMap(
          GetHomeName(), [this] { return !m_homeItem.IsOk() || SaveConfigMapGroup("", m_homeItem); }, &error) == 1;
  m_saveProgress = nullptr;
  if (!saved) {
    const std::string reason = RegistryErrorText(HKEY_CURRENT_USER, error);
    if (m_log && m_log->IsEnabledFor(LOG_LEVEL_ERROR))
      m_log->ErrorFormat("Unable to save the fleet map (%s)", reason.c_str());
    if (err != nullptr) *err = reason;
    return 0;
  }
  return 1;
}

BOOL CTreeCtrlGroupTerm::SaveConfigMapGroup(const std::string& path, const wxTreeItemId& item) {
  CConfigurationObject* group = GetItemObject(item);
  if (group == nullptr) return FALSE;
  if (m_log && m_log->IsEnabledFor(LOG_LEVEL_DEBUG))
    m_log->DebugFormat("Saving group '%s' (Path:%s)...", group->GetName().c_str(), path.c_str());
  const std::string keyName = IsDefaultGroupItem(item) ? std::string(kConfigMapDefaultGroup) : group->GetName();
  if (!CreateConfigMapKey(path, keyName)) return FALSE;
  const std::string subPath = JoinRegistryPath(path, keyName);
  // The children are taken first: the captions rewritten may re-sort them.
  std::vector<wxTreeItemId> children;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie))
    children.push_back(child);
  for (const wxTreeItemId& child : children) {
    BOOL ok = TRUE;
    switch (GetItemKind(child)) {
      case FleetItemKind::TerminalLinux:
      case FleetItemKind::TerminalWindows: ok = SaveConfigMapTerminal(subPath, child); break;
      case FleetItemKind::Template: ok = SaveConfigMapTemplate(subPath, child); break;
      case FleetItemKind::Group: ok = SaveConfigMapGroup(subPath, child); break;
      default: break;
    }
    if (!ok) return FALSE;
  }
  if (!IsClientServerMode()) group->m_modified = 0;
  if (IsHomeItem(item)) {
    UpdateHomeCaption(IsHomeNameMarked());
  } else {
    SetGroupName(item, group->GetName());
  }
  return TRUE;
}

BOOL CTreeCtrlGroupTerm::SaveConfigMapTemplate(const std::string& path, const wxTreeItemId& item) {
  auto* tpl = dynamic_cast<CConfigurationTemplate*>(GetItemObject(item));
  if (tpl == nullptr) return TRUE;
  if (m_log && m_log->IsEnabledFor(LOG_LEVEL_DEBUG))
    m_log->DebugFormat("Saving template '%s' (id:%06u)...", tpl->GetName().c_str(),
                       static_cast<unsigned>(tpl->GetId()));
  if (!tpl->SaveToConfigMap(path)) return FALSE;
  SetTemplateName(item, tpl->GetName());
  return TRUE;
}

BOOL CTreeCtrlGroupTerm::SaveConfigMapTerminal(const std::string& path, const wxTreeItemId& item) {
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(GetItemObject(item));
  if (terminal == nullptr) return TRUE;
  // A virtual terminal lives in its folder, never in the map.
  if (!terminal->m_virtualFolder.empty()) return TRUE;
  const bool isLinux = IsTerminalLinux(item);
  if (m_log && m_log->IsEnabledFor(LOG_LEVEL_DEBUG))
    m_log->DebugFormat(isLinux ? "Saving linux terminal '%s'..." : "Saving windows terminal '%s'...",
                       terminal->GetDisplayLabel().c_str());
  // The root password goes into the map only in its encoded form.
  if (!(isLinux ? terminal->SaveLinuxToConfigMap(path) : terminal->SaveToConfigMap(path))) return FALSE;
  SetTerminalName(item, terminal->GetName());
  ++m_saveWritten;
  if (m_saveProgress) m_saveProgress(m_saveWritten, std::max(m_saveWritten, GetTerminalCount()));
  return TRUE;
}
