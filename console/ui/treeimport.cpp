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
constexpr UINT kImportLabelError = 120;
constexpr UINT kImportLabelInformation = 121;

using label_text::Label;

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
  m_serverCounts = true;
  // 4. The server's version.
  const std::string& version = tree.productVersion;
  m_serverProductVersion = version;
  if (serverVersion) *serverVersion = version;
  if (!IsClientVersionCompatible(version, kConsoleVersion)) {
    ShowMessage(StrFormat(Label(kLabelOutdated).c_str(), kConsoleVersion, version.c_str()),
                Label(kImportLabelInformation), wxICON_WARNING);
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

  // 11. What the load does, decided from the document and what the tree
  // holds now.
  CServerTreePlanInput input;
  input.tree = &tree;
  input.fleet = FleetEntries();
  input.homeItem = TreeItemValue(m_homeItem);
  input.defaultGroupItem = TreeItemValue(m_defaultGroupItem);
  input.initialLoad = initialLoad != FALSE;
  input.selectedId = selectedId;
  switch (selectedKind) {
    case kSelectedGroup: input.selectedKind = FleetSelectionKind::Group; break;
    case kSelectedTerminalLinux: input.selectedKind = FleetSelectionKind::TerminalLinux; break;
    case kSelectedTemplate: input.selectedKind = FleetSelectionKind::Template; break;
    default: break;
  }
  const DWORD reference = HeartbeatFilterReference(Now(), m_hideOlderThan);
  input.hidden = [reference](const CTerminalEntity& entity) {
    return IsHiddenByHeartbeat(entity.lastHeartbeat, reference);
  };
  const std::vector<CServerTreeStep> plan = PlanServerTree(input);
  {
    // Each parent is sorted once, when the load has placed everything (a
    // sort per terminal inserted made a large fleet's load quadratic), and
    // everything removed below is handed over in one batch.
    CSortBatch sorts(*this);
    CRemovalBatch batch(*this);
    // 12. Nothing is seen yet.
    ClearSeenFlags();
    ApplyServerTreeSteps(plan, tree, initialLoad, input.homeItem, input.defaultGroupItem, counters);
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
  if (m_loadCancel) PostToMainWindow(kCommandExit, kResumeDeferredExit);
  return TRUE;
}

void CTreeCtrlGroupTerm::ApplyServerTreeSteps(const std::vector<CServerTreeStep>& plan, const CServerTree& tree,
                                              BOOL initialLoad, std::uintptr_t plannedHome,
                                              std::uintptr_t plannedDefaultGroup, CTreeImportCounters& counters) {
  using Kind = CServerTreeStep::Kind;
  CLogger* log = m_log;
  // After a reset the plan's Home and default group are the new ones.
  auto item = [&](std::uintptr_t handle) {
    if (handle != 0 && handle == plannedDefaultGroup) return m_defaultGroupItem;
    if (handle != 0 && handle == plannedHome) return m_homeItem;
    return ItemOf(handle);
  };
  // The groups begun and not ended yet: whether each changed, for its sort.
  struct OpenGroup {
    wxTreeItemId item;
    std::string text;
    bool changed = false;
  };
  std::vector<OpenGroup> open;
  bool cancelled = false;
  auto endGroup = [&]() {
    if (open.empty()) return;
    const OpenGroup group = open.back();
    open.pop_back();
    if (group.changed && group.item.IsOk()) SortChildrenOnce(group.item);
    if (log) log->InfoFormat("%u terminal(s)/%u template(s) loaded so far...", counters.terminals, counters.templates);
    if (m_autoExpand && group.item.IsOk()) Expand(group.item);
  };
  auto groupText = [&]() { return open.empty() ? std::string() : open.back().text; };
  auto markChanged = [&]() {
    if (!open.empty()) open.back().changed = true;
  };

  for (const CServerTreeStep& step : plan) {
    // An exit waiting for the load: the groups begun end, nothing else
    // changes but the removals.
    if (!cancelled && m_loadCancel && step.kind != Kind::ResetHome && step.kind != Kind::UpdateHome &&
        step.kind != Kind::Remove) {
      if (log) log->Info("Load cancelled.");
      cancelled = true;
    }
    if (cancelled && step.kind != Kind::EndGroup && step.kind != Kind::Remove) continue;
    const std::string indent = IndentText(step.level);
    switch (step.kind) {
      case Kind::ResetHome:
        // 13. A new Home.
        if (log) log->Debug("  Removing all objects...");
        DeleteBranch(RootItem());
        InsertHomeItem(tree.homeTitle, tree.homeTimeRange, tree.homeMaxTerminals, tree.homeMaxBandwidth, "",
                       tree.homeCounts);
        m_defaultGroupItem = m_homeItem;
        // Objects without an item of their own (the default group) go too.
        for (CConfigurationObject* object : m_objects.CollectUnseenObjects()) {
          if (m_objects.Contains(object)) RemoveObject(object);
        }
        break;
      case Kind::UpdateHome:
        UpdateHomeFromServer(tree.homeTitle, tree.homeTimeRange, tree.homeMaxTerminals, tree.homeMaxBandwidth, "",
                             tree.homeCounts);
        break;
      case Kind::BeginGroup: {
        const CGroupEntity& record = step.group->record;
        if (log)
          log->InfoFormat("%sLoading group '%s' [GroupId:%u]...", indent.c_str(), record.name.c_str(),
                          static_cast<unsigned>(record.groupId));
        OpenGroup group;
        group.item = item(step.item);
        if (step.object != 0) {
          auto* object = dynamic_cast<CConfigurationGroup*>(GetItemObject(group.item));
          if (object != nullptr) {
            FleetGroupRecord update;
            update.name = record.name;
            update.updateTimeRange = record.updateTimeRange;
            update.maxTerminals = static_cast<DWORD>(record.updateMaxTerminal);
            update.maxBandwidth = static_cast<DWORD>(record.updateMaxBandwidth);
            update.ipRange = record.ipRange;
            if (UpdateGroupFromServer(*object, update, IsDefaultGroupItem(group.item), step.group->counts)) {
              SetGroupName(group.item, object->GetName());
              group.changed = true;
            }
          }
        } else {
          group.changed = true;
          if (step.select && group.item.IsOk()) SelectItem(group.item);
        }
        group.text = group.item.IsOk() ? GetItemText(group.item).utf8_string() : std::string();
        ++counters.groups;
        open.push_back(group);
        break;
      }
      case Kind::EndGroup: endGroup(); break;
      case Kind::HiddenTerminal: {
        const CTerminalEntity& entity = *step.terminal;
        if (log)
          log->InfoFormat(
              "%sTerminal '%s' [TerminalId:%u,GroupId:%u,TermFW:%s] won't be displayed as HeartBeat time is "
              "over...",
              indent.c_str(), entity.networkName.c_str(), static_cast<unsigned>(entity.terminalId),
              static_cast<unsigned>(entity.groupId), entity.termFw.c_str());
        break;
      }
      case Kind::AddTerminal:
      case Kind::UpdateTerminal:
      case Kind::ReplaceTerminal:
      case Kind::TerminalConflict: {
        const CTerminalEntity& entity = *step.terminal;
        const auto started = std::chrono::steady_clock::now();
        const unsigned terminalId = static_cast<unsigned>(entity.terminalId);
        const unsigned groupId = static_cast<unsigned>(entity.groupId);
        if (log)
          log->DebugFormat("%sLoading terminal '%s' [TerminalId:%u,GroupId:%u,TermFW:%s] in '%s' (rebootcs:%d)...",
                           indent.c_str(), entity.networkName.c_str(), terminalId, groupId, entity.termFw.c_str(),
                           groupText().c_str(), entity.rebootAfterCs ? 1 : 0);
        std::unique_ptr<CConfigurationTerminalLinux> terminal = BuildServerTerminal(entity);
        CTerminalKeyFiles keyFiles;
        if (ChooseTerminalKeyFiles(entity.sshKeysSign, FindReceivedSSHKeyFiles, &keyFiles)) {
          if (log)
            log->DebugFormat("%s'%s', setting SSH priv key file '%s' [%s]...", indent.c_str(), entity.aliasName.c_str(),
                             keyFiles.convertedKeyFile.c_str(), keyFiles.sign.c_str());
          // The SSH session reads the converted key; the PuTTY tools the other.
          terminal->m_privateKeyFile = keyFiles.convertedKeyFile;
          terminal->m_sessionKeyFile = keyFiles.privateKeyFile;
        }
        int changed = 0;
        wxTreeItemId placed;
        if (step.kind == Kind::UpdateTerminal || step.kind == Kind::TerminalConflict) {
          placed = UpdateLinuxTerminalAt(step.level, item(step.item), *terminal, &changed);
        } else {
          if (step.kind == Kind::ReplaceTerminal) DeleteItemBranch(item(step.item));
          placed = InsertLinuxTerminal(step.level, std::move(terminal), item(step.parent), &changed);
        }
        if (!placed.IsOk()) {
          if (log) log->ErrorFormat("%sUnable to add terminal '%s'", indent.c_str(), entity.aliasName.c_str());
          break;
        }
        ++counters.terminals;
        if (auto* object = dynamic_cast<CConfigurationTerminal*>(GetItemObject(placed))) {
          object->SetLastConfigMessage(entity.lastConfigMessage.c_str());
          // A key given by the server later reaches the terminal already there.
          if (!keyFiles.convertedKeyFile.empty()) {
            object->m_privateKeyFile = keyFiles.convertedKeyFile;
            object->m_sessionKeyFile = keyFiles.privateKeyFile;
          }
        }
        if (step.select) SelectItem(placed);
        if (changed) markChanged();
        if (log)
          log->DebugFormat(
              "%sTerminal '%s' [TerminalId:%u,GroupId:%u,TermFW:%s] in '%s' (rebootcs:%d) loaded [Time "
              "spent: %u ms].",
              indent.c_str(), entity.networkName.c_str(), terminalId, groupId, entity.termFw.c_str(),
              groupText().c_str(), entity.rebootAfterCs ? 1 : 0, MillisecondsSince(started));
        break;
      }
      case Kind::AddTemplate: {
        // The tree places none: one that gets no item is passed over (and
        // freed), so that the rest of the document loads.
        const CTemplateEntity& entity = *step.tpl;
        if (log)
          log->DebugFormat("%sLoading template '%s' [TemplateId:%u,GroupId:%u] in '%s'...", indent.c_str(),
                           entity.name.c_str(), static_cast<unsigned>(entity.templateId),
                           static_cast<unsigned>(entity.groupId), groupText().c_str());
        auto tpl = std::make_unique<CConfigurationTemplate>(static_cast<DWORD>(entity.templateId), entity.name);
        std::string formatError;
        if (!SetConfigTreeFromJSON(&formatError, tpl->GetConfigTree(), entity.content) &&
            !SetConfigTreeFromTCL(&formatError, tpl->GetConfigTree(), entity.content)) {
          if (log)
            log->InfoFormat("%sTemplate '%s': its content is neither JSON nor TCL configuration", indent.c_str(),
                            entity.name.c_str());
        }
        int changed = 0;
        const wxTreeItemId added = AddTemplate(step.level, initialLoad, tpl.get(), item(step.parent), &changed);
        if (!added.IsOk()) {
          if (log) log->InfoFormat("%sUnable to add template '%s'", indent.c_str(), entity.name.c_str());
          break;  // the object is freed here
        }
        tpl.release();  // the tree's now
        ++counters.templates;
        if (step.select) SelectItem(added);
        if (changed) markChanged();
        break;
      }
      case Kind::GroupRecordError: ShowMessage(step.group->error, Label(kImportLabelError), wxICON_ERROR); break;
      case Kind::GroupStopped:
        if (log) log->Error(step.group->error.c_str());
        break;
      case Kind::LoadError: ShowMessage("Error while loading groups", Label(kImportLabelError), wxICON_ERROR); break;
      case Kind::Remove: {
        // An earlier removal of this batch may have taken it with its branch.
        auto* object = reinterpret_cast<CConfigurationObject*>(step.object);
        if (m_objects.Contains(object)) RemoveObject(object);
        break;
      }
    }
  }
}

std::vector<CFleetEntry> CTreeCtrlGroupTerm::FleetEntries() const {
  std::vector<CFleetEntry> entries;
  for (CConfigurationObject* object : m_objects.Objects()) {
    CFleetEntry entry;
    entry.object = reinterpret_cast<std::uintptr_t>(object);
    switch (FleetKindOf(object)) {
      case FleetItemKind::Group: entry.kind = FleetEntryKind::Group; break;
      case FleetItemKind::TerminalLinux: entry.kind = FleetEntryKind::TerminalLinux; break;
      case FleetItemKind::TerminalWindows: entry.kind = FleetEntryKind::TerminalWindows; break;
      case FleetItemKind::Template: entry.kind = FleetEntryKind::Template; break;
      default: entry.kind = FleetEntryKind::Other; break;
    }
    entry.id = object->GetId();
    entry.item = object->m_treeItem;
    const wxTreeItemId item = ItemOf(entry.item);
    if (item.IsOk()) {
      entry.ownsItem = GetItemValue(item) == entry.object;
      const wxTreeItemId parent = GetItemParent(item);
      entry.parent = parent.IsOk() ? TreeItemValue(parent) : 0;
    }
    entries.push_back(entry);
  }
  return entries;
}
