// The fleet server's tree document applied to the fleet tree (the document
// is read in console/operations/servertree): the server's parameters, its
// SSH keys, then the groups with their terminals (and templates, which the
// tree does not place). An initial import empties
// the tree first; a later one updates what it finds, adds what is new and
// removes what the document no longer holds.
#include <wx/msgdlg.h>

#include <chrono>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/datetimeex.h"
#include "commonlib/jsonitem.h"
#include "commonlib/labeltext.h"
#include "commonlib/textforms.h"
#include "commonlib/workdir.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/receivedsshkeys.h"
#include "console/operations/servertree.h"
#include "console/operations/sshproxysettings.h"
#include "console/settings/registrysettings.h"
#include "console/ui/treectrlgroupterm.h"
#include "crypto/storedvalue.h"
#include "logging/logfactory.h"

namespace {

constexpr int kCommandExit = 32810;
constexpr UINT kLabelOutdated = 25;
constexpr UINT kLabelError = 120;
constexpr UINT kLabelInformation = 121;

std::string Label(UINT id) { return ::GetLabelText(GetInterfaceLanguage(), 0, id); }

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

unsigned MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<unsigned>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

BOOL CTreeCtrlGroupTerm::ImportJsonTree(const CJSonItem& document, std::string* serverVersion, DWORD selectedId,
                                        int selectedKind, BOOL initialLoad) {
  CLogger* log = m_log;
  // 1. A copy of the reply, its secrets hidden, in the private folder.
  SaveServerTreeCopy(document, log);
  if (log) log->Debug("Importing objects...");
  // 3. The data, read away from the tree.
  CServerTree tree;
  if (!ReadServerTree(document, tree, log)) return FALSE;
  return ApplyServerTree(tree, serverVersion, selectedId, selectedKind, initialLoad);
}

BOOL CTreeCtrlGroupTerm::ApplyServerTree(const CServerTree& tree, std::string* serverVersion, DWORD selectedId,
                                         int selectedKind, BOOL initialLoad) {
  CLogger* log = m_log;
  // 4. The server's version.
  const std::string& version = tree.productVersion;
  m_serverProductVersion = version;
  if (serverVersion) *serverVersion = version;
  if (!IsClientVersionCompatible(version, kConsoleVersion)) {
    ShowMessage(StrFormat(Label(kLabelOutdated).c_str(), kConsoleVersion, version.c_str()), Label(kLabelInformation),
                wxICON_WARNING);
    PostToMainWindow(kCommandExit);
    return FALSE;
  }

  // 5. The remote-control warning.
  if (!tree.remoteControlWarning.empty()) {
    SetRemoteControlWarning(tree.remoteControlWarning);
    if (log) log->InfoFormat(" Remote control warning message: '%s'", tree.remoteControlWarning.c_str());
  }

  // 6. Proxies and the console gateway: the process-wide transport settings.
  ApplyServerProxySettings(tree, log);

  // 7. How long a terminal counts as up after its heart beat.
  SetHeartbeatAgeLimit(tree.upTimeOut);

  // 8. The Home parameters.
  if (log) {
    for (const std::string& line : tree.homeParameterLines) log->Info(line.c_str());
  }

  // 9. The start of the object import.
  CDateTimeEx startDate;
  startDate.SetNowLocal();
  const auto started = std::chrono::steady_clock::now();
  CTreeImportCounters counters;

  // 10. The SSH keys.
  for (const CJSonItem& key : tree.sshKeys) {
    if (m_loadCancel) {
      if (log) log->Info("Load cancelled.");
      break;
    }
    std::string error;
    const bool loaded = StoreServerSSHKey(key, 0, log, &error);
    ++counters.sshKeys;
    if (!loaded && log) log->ErrorFormat("Unable to SSH key (%s)", error.c_str());
  }

  {
    // Everything removed below is handed over in one batch.
    CRemovalBatch batch(*this);

    // 12. Nothing is seen yet.
    ClearSeenFlags();

    // 13. A new Home, or the one there is updated.
    if (initialLoad) {
      if (log) log->Debug("  Removing all objects...");
      DeleteBranch(RootItem());
      // Objects without an item of their own (the default group) go with
      // the unseen ones below.
      InsertHomeItem(tree.homeTitle, tree.homeTimeRange, tree.homeMaxTerminals, tree.homeMaxBandwidth, "",
                     tree.homeCounts);
      m_defaultGroupItem = m_homeItem;
    } else {
      UpdateHomeFromServer(tree.homeTitle, tree.homeTimeRange, tree.homeMaxTerminals, tree.homeMaxBandwidth, "",
                           tree.homeCounts);
    }

    // 14. The groups of Home.
    for (const CServerTreeGroup& group : tree.groups) {
      if (m_loadCancel) {
        if (log) log->Info("Load cancelled.");
        break;
      }
      std::string error;
      if (!ApplyServerGroup(0, initialLoad, group, m_homeItem, counters, selectedId, selectedKind, &error)) {
        ShowMessage("Error while loading groups", Label(kLabelError), wxICON_ERROR);
        break;
      }
    }

    // 15. What the document no longer holds.
    std::vector<CConfigurationObject*> unseen;
    CollectUnseenObjects(unseen);
    for (CConfigurationObject* object : unseen) {
      // An earlier removal of this batch may have taken it with its branch.
      if (m_objects.Contains(object)) RemoveObject(object);
    }
  }
  // 16, 17. The summary.
  const double seconds = SecondsSince(started);
  if (log) {
    log->InfoFormat("%u terminal(s), %u template(s), %u group(s), %u sshkey(s) processed in %.3lf second(s).",
                    counters.terminals, counters.templates, counters.groups, counters.sshKeys, seconds);
    SYSTEMTIME at{};
    startDate.GetSystemTime(at);
    log->InfoFormat("End of loading JSon tree[initialload:%d]: %04d/%02d/%02d %02d:%02d:%02d (%.3lf seconds)",
                    initialLoad, at.wYear, at.wMonth, at.wDay, at.wHour, at.wMinute, at.wSecond, seconds);
  }

  // 18. An exit waits for the load: it goes on.
  if (m_loadCancel) PostToMainWindow(kCommandExit);
  return TRUE;
}

BOOL CTreeCtrlGroupTerm::ApplyServerGroup(int level, BOOL initialLoad, const CServerTreeGroup& group,
                                          const wxTreeItemId& parent, CTreeImportCounters& counters, DWORD selectedId,
                                          int selectedKind, std::string* error) {
  CLogger* log = m_log;
  // 1. The heart-beat filter.
  const DWORD reference = HeartbeatFilterReference(Now(), m_hideOlderThan);

  // 2. The group's record.
  if (group.stop == CServerTreeGroup::Stop::Record) {
    ShowMessage(group.error, Label(kLabelError), wxICON_ERROR);
    if (error) *error = group.error;
    return FALSE;
  }
  const CGroupEntity& record = group.record;
  // A member that did not read ends the group's load there.
  auto stopped = [&]() {
    if (log) log->Error(group.error.c_str());
    if (error) *error = group.error;
    return FALSE;
  };
  const std::string indent = IndentText(level);
  if (log)
    log->InfoFormat("%sLoading group '%s' [GroupId:%u]...", indent.c_str(), record.name.c_str(),
                    static_cast<unsigned>(record.groupId));

  // 4, 5, 6. Its item: that of a group object of the tree with its id, or the
  // default group's (Home).
  const FleetGroupCounts& counts = group.counts;
  bool changed = false;
  wxTreeItemId groupItem;
  if (!initialLoad) {
    const wxTreeItemId found = FindGroupItemById(static_cast<DWORD>(record.groupId), true);
    auto* object = dynamic_cast<CConfigurationGroup*>(GetItemObject(found));
    if (object != nullptr) {
      FleetGroupRecord update;
      update.name = record.name;
      update.updateTimeRange = record.updateTimeRange;
      update.maxTerminals = static_cast<DWORD>(record.updateMaxTerminal);
      update.maxBandwidth = static_cast<DWORD>(record.updateMaxBandwidth);
      update.ipRange = record.ipRange;
      if (UpdateGroupFromServer(*object, update, IsDefaultGroupItem(found), counts)) {
        SetGroupName(found, object->GetName());
        changed = true;
      }
      groupItem = found;
    }
  }
  if (!groupItem.IsOk()) {
    groupItem = GetDefaultGroupItem(level, initialLoad, nullptr, parent, nullptr);
    if (selectedKind == kSelectedGroup && selectedId == static_cast<DWORD>(record.groupId) && groupItem.IsOk())
      SelectItem(groupItem);
    changed = true;
  }
  const std::string groupText = groupItem.IsOk() ? GetItemText(groupItem).utf8_string() : std::string();

  // 7. Counted; its members one level deeper.
  ++counters.groups;
  const int memberLevel = level + 1;
  const std::string memberIndent = IndentText(memberLevel);

  auto cancelled = [&]() {
    if (!m_loadCancel) return false;
    if (log) log->Info("Load cancelled.");
    return true;
  };
  // 11. The end of the group, also after a cancel.
  auto endGroup = [&]() {
    if (changed && groupItem.IsOk()) SortChildren(groupItem, 0);
    if (log) log->InfoFormat("%u terminal(s)/%u template(s) loaded so far...", counters.terminals, counters.templates);
    if (m_autoExpand && groupItem.IsOk()) Expand(groupItem);
    return TRUE;
  };

  // 8. The sub-groups.
  for (const CServerTreeGroup& sub : group.groups) {
    if (cancelled()) return endGroup();
    if (!ApplyServerGroup(memberLevel, initialLoad, sub, groupItem, counters, selectedId, selectedKind, error))
      return FALSE;
  }

  // 9. The terminals.
  for (const CTerminalEntity& entity : group.terminals) {
    if (cancelled()) return endGroup();
    const auto terminalStarted = std::chrono::steady_clock::now();
    const unsigned terminalId = static_cast<unsigned>(entity.terminalId);
    const unsigned groupId = static_cast<unsigned>(entity.groupId);
    if (log)
      log->DebugFormat("%sLoading terminal '%s' [TerminalId:%u,GroupId:%u,TermFW:%s] in '%s' (rebootcs:%d)...",
                       memberIndent.c_str(), entity.networkName.c_str(), terminalId, groupId, entity.termFw.c_str(),
                       groupText.c_str(), entity.rebootAfterCs ? 1 : 0);
    if (IsHiddenByHeartbeat(entity.lastHeartbeat, reference)) {
      if (log)
        log->InfoFormat(
            "%sTerminal '%s' [TerminalId:%u,GroupId:%u,TermFW:%s] won't be displayed as HeartBeat time is "
            "over...",
            memberIndent.c_str(), entity.networkName.c_str(), terminalId, groupId, entity.termFw.c_str());
    } else {
      std::unique_ptr<CConfigurationTerminalLinux> terminal = BuildServerTerminal(entity);
      CTerminalKeyFiles keyFiles;
      if (ChooseTerminalKeyFiles(entity.sshKeysSign, FindReceivedSSHKeyFiles, &keyFiles)) {
        if (log)
          log->DebugFormat("%s'%s', setting SSH priv key file '%s' [%s]...", memberIndent.c_str(),
                           entity.aliasName.c_str(), keyFiles.convertedKeyFile.c_str(), keyFiles.sign.c_str());
        // The SSH session reads the converted key; the PuTTY tools the other.
        terminal->m_privateKeyFile = keyFiles.convertedKeyFile;
        terminal->m_sessionKeyFile = keyFiles.privateKeyFile;
      }
      int terminalChanged = 0;
      const wxTreeItemId added =
          AddTerminalLinux(memberLevel, initialLoad, std::move(terminal), groupItem, &terminalChanged);
      if (!added.IsOk()) {
        if (log) log->ErrorFormat("%sUnable to add terminal '%s'", memberIndent.c_str(), entity.aliasName.c_str());
        continue;
      }
      ++counters.terminals;
      if (auto* placed = dynamic_cast<CConfigurationTerminal*>(GetItemObject(added))) {
        placed->SetLastConfigMessage(entity.lastConfigMessage.c_str());
        // A key given by the server later reaches the terminal already there.
        if (!keyFiles.convertedKeyFile.empty()) {
          placed->m_privateKeyFile = keyFiles.convertedKeyFile;
          placed->m_sessionKeyFile = keyFiles.privateKeyFile;
        }
      }
      if (selectedKind == kSelectedTerminalLinux && selectedId == terminalId) SelectItem(added);
      if (terminalChanged) changed = true;
    }
    if (log)
      log->DebugFormat(
          "%sTerminal '%s' [TerminalId:%u,GroupId:%u,TermFW:%s] in '%s' (rebootcs:%d) loaded [Time "
          "spent: %u ms].",
          memberIndent.c_str(), entity.networkName.c_str(), terminalId, groupId, entity.termFw.c_str(),
          groupText.c_str(), entity.rebootAfterCs ? 1 : 0, MillisecondsSince(terminalStarted));
  }
  if (group.stop == CServerTreeGroup::Stop::Terminal) {
    if (cancelled()) return endGroup();
    return stopped();
  }

  // 10. The templates: the tree places none. One that gets no item is
  // passed over (and freed), so that the rest of the document loads.
  for (const CTemplateEntity& entity : group.templates) {
    if (cancelled()) return endGroup();
    if (log)
      log->DebugFormat("%sLoading template '%s' [TemplateId:%u,GroupId:%u] in '%s'...", memberIndent.c_str(),
                       entity.name.c_str(), static_cast<unsigned>(entity.templateId),
                       static_cast<unsigned>(entity.groupId), groupText.c_str());
    auto tpl = std::make_unique<CConfigurationTemplate>(static_cast<DWORD>(entity.templateId), entity.name);
    std::string formatError;
    if (!SetConfigTreeFromJSON(&formatError, tpl->GetConfigTree(), entity.content) &&
        !SetConfigTreeFromTCL(&formatError, tpl->GetConfigTree(), entity.content)) {
      if (log)
        log->InfoFormat("%sTemplate '%s': its content is neither JSON nor TCL configuration", memberIndent.c_str(),
                        entity.name.c_str());
    }
    int templateChanged = 0;
    const wxTreeItemId added = AddTemplate(memberLevel, initialLoad, tpl.get(), groupItem, &templateChanged);
    if (!added.IsOk()) {
      if (log) log->InfoFormat("%sUnable to add template '%s'", memberIndent.c_str(), entity.name.c_str());
      continue;  // the object is freed here
    }
    tpl.release();  // the tree's now
    ++counters.templates;
    if (selectedKind == kSelectedTemplate && selectedId == static_cast<DWORD>(entity.templateId)) SelectItem(added);
    if (templateChanged) changed = true;
  }
  if (group.stop == CServerTreeGroup::Stop::Template) {
    if (cancelled()) return endGroup();
    return stopped();
  }
  return endGroup();
}
