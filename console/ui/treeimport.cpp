// The import of the fleet server's tree document into the fleet tree: the
// server's parameters, its SSH keys, then the groups with their terminals
// (and templates, which the tree does not place). An initial import empties
// the tree first; a later one updates what it finds, adds what is new and
// removes what the document no longer holds.
#include <sys/stat.h>
#include <unistd.h>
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
#include "console/operations/sshproxysettings.h"
#include "console/settings/registrysettings.h"
#include "console/ui/treectrlgroupterm.h"
#include "crypto/storedvalue.h"
#include "logging/logfactory.h"
#include "net/restsession.h"
#include "net/serverentities.h"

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

FleetGroupCounts CountsOf(const CJSonItem& group) {
  FleetGroupCounts counts;
  counts.groupCount = static_cast<DWORD>(group.GetInt("groupCount"));
  counts.terminalCount = static_cast<DWORD>(group.GetInt("terminalCount"));
  counts.templateCount = static_cast<DWORD>(group.GetInt("templateCount"));
  counts.recurseGroupCount = static_cast<DWORD>(group.GetInt("recurseGroupCount"));
  counts.recurseTerminalCount = static_cast<DWORD>(group.GetInt("recurseTerminalCount"));
  counts.recurseTemplateCount = static_cast<DWORD>(group.GetInt("recurseTemplateCount"));
  return counts;
}

// The converted key and the public-key tool's output beside a key file.
std::string ConvertedKeyPath(const std::string& keyFile) { return keyFile.substr(0, keyFile.find(".ppk")); }

bool IsRegularFileNoFollow(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

BOOL CTreeCtrlGroupTerm::ImportJsonTree(const CJSonItem& document, std::string* serverVersion, DWORD selectedId,
                                        int selectedKind, BOOL initialLoad) {
  CLogger* log = m_log;
  // 1. A copy of the reply, its secrets hidden, in the private folder.
  if (CRegistrySettings::GetSaveToFileJSonResponse() != 0) {
    SYSTEMTIME now{};
    CDateTimeEx local;
    local.SetNowLocal();
    local.GetSystemTime(now);
    const std::string name = TreeResponseFileName(CRegistrySettings::GetSaveToFileTimeStamp() != 0, now.wYear,
                                                  now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    SaveJsonResponseToFile(log, name, document);
  }
  if (log) log->Debug("Importing objects...");

  // 3. The data.
  CJSonItem data;
  data.RefMember(document, "data");
  if (data.GetItem() == nullptr || data.IsNull()) {
    if (log) log->Error("Empty data in response");
    return FALSE;
  }

  // 4. The server's version.
  const std::string version = data.GetString("ProductVersion");
  m_serverProductVersion = version;
  if (serverVersion) *serverVersion = version;
  if (!IsClientVersionCompatible(version, kConsoleVersion)) {
    ShowMessage(StrFormat(Label(kLabelOutdated).c_str(), kConsoleVersion, version.c_str()), Label(kLabelInformation),
                wxICON_WARNING);
    PostToMainWindow(kCommandExit);
    return FALSE;
  }

  // 5. The remote-control warning.
  const std::string warning = data.GetString("RemoteControlWarningMessage");
  if (!warning.empty()) {
    SetRemoteControlWarning(warning);
    if (log) log->InfoFormat(" Remote control warning message: '%s'", warning.c_str());
  }

  // 6. Proxies and the console gateway: the process-wide transport settings,
  // changed in one step; only the members present are taken, but for the
  // proxy's user and password, which always are (absent: empty).
  auto logParameter = [&](const char* name, const std::string& value) {
    if (log) log->InfoFormat("Proxy param:%s, value:%s", name, LoggedParameterValue(name, value).c_str());
  };
  UpdateSSHProxySettings([&](CSSHProxySettings& settings) {
    auto take = [&](const char* name, std::string& field) {
      if (!data.IsString(name)) return;
      field = data.GetString(name);
      logParameter(name, field);
    };
    take("QelTermVNCProxyHost", settings.vncProxyHost);
    take("QelTermVNCProxyPort", settings.vncProxyPort);
    if (data.IsNumber("QelTermSSHProxyType")) {
      settings.sshProxyType = data.GetInt("QelTermSSHProxyType");
      if (log) log->InfoFormat("Proxy param:%s, value:%d", "QelTermSSHProxyType", settings.sshProxyType);
    }
    take("QelTermSSHProxyHost", settings.sshProxyHost);
    take("QelTermSSHProxyPort", settings.sshProxyPort);
    for (const auto& [name, field] :
         {std::pair<const char*, std::string*>{"QelTermSSHProxyUser", &settings.sshProxyUser},
          {"QelTermSSHProxyPwd", &settings.sshProxyPassword}}) {
      const std::string received = data.GetString(name);
      if (data.IsString(name)) logParameter(name, received);
      *field = received.empty() ? std::string() : DecodeCryptedString(received);
    }
    take("HarbixGatewayHostName", settings.gatewayHost);
    take("HarbixGatewayInternalPort", settings.gatewayPort);
  });

  // 7. How long a terminal counts as up after its heart beat.
  int upTimeOut = data.GetInt("TermUpTimeOut");
  if (upTimeOut == 0) upTimeOut = 15;
  SetHeartbeatAgeLimit(upTimeOut);

  // 8. The Home parameters.
  std::string homeTitle = data.GetString("HomeTitle");
  const std::string homeTimeRange = data.GetString("HomeUpdateTimeRange");
  const DWORD homeMaxTerminals = static_cast<DWORD>(data.GetInt("HomeUpdateMaxTerminal"));
  const DWORD homeMaxBandwidth = static_cast<DWORD>(data.GetInt("HomeUpdateMaxBandwidth"));
  if (log) {
    for (const char* name : {"HomeTitle", "HomeUpdateTimeRange"}) {
      if (data.IsString(name)) log->InfoFormat("Home param:%s, value:%s", name, data.GetString(name).c_str());
    }
    for (const char* name : {"HomeUpdateMaxTerminal", "HomeUpdateMaxBandwidth"}) {
      if (data.IsNumber(name))
        log->InfoFormat("Home param:%s, value:%u", name, static_cast<unsigned>(data.GetInt(name)));
    }
    for (const char* name : {"HomeRootPassword", "HomeRootPasswordChangeDate"}) {
      if (data.IsString(name))
        log->InfoFormat("Home param:%s, value:%s", name, LoggedParameterValue(name, data.GetString(name)).c_str());
    }
  }
  if (homeTitle.empty()) homeTitle = "Home";

  // 9. The start of the object import.
  CDateTimeEx startDate;
  startDate.SetNowLocal();
  const auto started = std::chrono::steady_clock::now();
  CTreeImportCounters counters;

  // 10. The SSH keys.
  CJSonItem keys;
  keys.RefMember(data, "SSHKeys");
  for (int i = 0; i < keys.GetCount(); ++i) {
    if (m_loadCancel) {
      if (log) log->Info("Load cancelled.");
      break;
    }
    CJSonItem key;
    key.RefArrayItem(keys, i);
    std::string error;
    const BOOL loaded = LoadJsonSSHKey(0, initialLoad, key, i, &error);
    ++counters.sshKeys;
    if (!loaded && log) log->ErrorFormat("Unable to SSH key (%s)", error.c_str());
  }

  // 11. Home and its counts.
  CJSonItem home;
  home.RefMember(data, "Home");
  const FleetGroupCounts homeCounts = CountsOf(home);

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
      InsertHomeItem(homeTitle, homeTimeRange, homeMaxTerminals, homeMaxBandwidth, "", homeCounts);
      m_defaultGroupItem = m_homeItem;
    } else {
      UpdateHomeFromServer(homeTitle, homeTimeRange, homeMaxTerminals, homeMaxBandwidth, "", homeCounts);
    }

    // 14. The groups of Home.
    CJSonItem groups;
    groups.RefMember(home, "Groups");
    for (int i = 0; i < groups.GetCount(); ++i) {
      if (m_loadCancel) {
        if (log) log->Info("Load cancelled.");
        break;
      }
      CJSonItem group;
      group.RefArrayItem(groups, i);
      std::string error;
      if (!LoadJsonGroup(0, initialLoad, group, m_homeItem, counters, selectedId, selectedKind, &error)) {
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

BOOL CTreeCtrlGroupTerm::LoadJsonGroup(int level, BOOL initialLoad, const CJSonItem& json, const wxTreeItemId& parent,
                                       CTreeImportCounters& counters, DWORD selectedId, int selectedKind,
                                       std::string* error) {
  CLogger* log = m_log;
  // 1. The heart-beat filter.
  const DWORD reference = HeartbeatFilterReference(Now(), m_hideOlderThan);

  // 2. The group's record.
  CGroupEntity record;
  std::string readError;
  if (!ReadGroupJson(json, record, &readError)) {
    ShowMessage(readError, Label(kLabelError), wxICON_ERROR);
    if (error) *error = readError;
    return FALSE;
  }
  const std::string indent = IndentText(level);
  if (log)
    log->InfoFormat("%sLoading group '%s' [GroupId:%u]...", indent.c_str(), record.name.c_str(),
                    static_cast<unsigned>(record.groupId));

  // 4, 5, 6. Its item: that of a group object of the tree with its id, or the
  // default group's (Home).
  const FleetGroupCounts counts = CountsOf(json);
  bool changed = false;
  wxTreeItemId groupItem;
  if (!initialLoad) {
    const wxTreeItemId found = FindGroupItemById(static_cast<DWORD>(record.groupId), true);
    auto* group = dynamic_cast<CConfigurationGroup*>(GetItemObject(found));
    if (group != nullptr) {
      FleetGroupRecord update;
      update.name = record.name;
      update.updateTimeRange = record.updateTimeRange;
      update.maxTerminals = static_cast<DWORD>(record.updateMaxTerminal);
      update.maxBandwidth = static_cast<DWORD>(record.updateMaxBandwidth);
      update.ipRange = record.ipRange;
      if (UpdateGroupFromServer(*group, update, IsDefaultGroupItem(found), counts)) {
        SetGroupName(found, group->GetName());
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
  CJSonItem subGroups;
  subGroups.RefMember(json, "Groups");
  for (int i = 0; i < subGroups.GetCount(); ++i) {
    if (cancelled()) return endGroup();
    CJSonItem sub;
    sub.RefArrayItem(subGroups, i);
    if (!LoadJsonGroup(memberLevel, initialLoad, sub, groupItem, counters, selectedId, selectedKind, error))
      return FALSE;
  }

  // 9. The terminals.
  CJSonItem terminals;
  terminals.RefMember(json, "Terminals");
  for (int i = 0; i < terminals.GetCount(); ++i) {
    if (cancelled()) return endGroup();
    const auto terminalStarted = std::chrono::steady_clock::now();
    CJSonItem item;
    item.RefArrayItem(terminals, i);
    CTerminalEntity entity;
    std::string terminalError;
    if (!ReadTerminalJson(item, entity, &terminalError)) {
      if (log) log->Error(terminalError.c_str());
      if (error) *error = terminalError;
      return FALSE;
    }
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

  // 10. The templates: the tree places none. One that gets no item is
  // passed over (and freed), so that the rest of the document loads.
  CJSonItem templates;
  templates.RefMember(json, "Templates");
  for (int i = 0; i < templates.GetCount(); ++i) {
    if (cancelled()) return endGroup();
    CJSonItem item;
    item.RefArrayItem(templates, i);
    CTemplateEntity entity;
    std::string templateError;
    if (!ReadTemplateJson(item, entity, &templateError)) {
      if (log) log->Error(templateError.c_str());
      if (error) *error = templateError;
      return FALSE;
    }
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
  return endGroup();
}

BOOL CTreeCtrlGroupTerm::LoadJsonSSHKey(int level, BOOL, const CJSonItem& json, int index, std::string* error) {
  (void)index;  // the file is named by the key's digest, not by its place
  CLogger* log = m_log;
  std::string keyFile;
  if (!ReadSSHKeyJsonIntoFolder(json, GetWorkDir(), &keyFile, error)) return FALSE;
  const std::string converted = ConvertedKeyPath(keyFile);
  // The same key read earlier in this run keeps its files: they are not
  // written again under an operation that may be reading them.
  {
    CReceivedSSHKeys& received = GetReceivedSSHKeys();
    std::lock_guard<std::mutex> hold(received.lock);
    for (const CHarbixSSHKey& known : received.keys) {
      if (known.GetPrivateKeyFile() != keyFile || known.GetConvertedKeyFile() != converted) continue;
      if (!IsRegularFileNoFollow(converted)) break;
      if (log)
        log->DebugFormat("%sLoading SSHKey '%s' [SSHKeySign:%s]...", IndentText(level).c_str(), keyFile.c_str(),
                         known.GetKeyMD5().c_str());
      return TRUE;
    }
  }
  // What the key tools write beside it is made anew, never through a link
  // left at its place.
  ::unlink(converted.c_str());
  ::unlink(MakePath(GetWorkDir(), GetPathPart(keyFile, PATHPART_NAME), "txt").c_str());
  CHarbixSSHKey key;
  if (!key.LoadKeyFile(keyFile, "", error)) return FALSE;
  if (log)
    log->DebugFormat("%sLoading SSHKey '%s' [SSHKeySign:%s]...", IndentText(level).c_str(), keyFile.c_str(),
                     key.GetKeyMD5().c_str());
  CReceivedSSHKeys& received = GetReceivedSSHKeys();
  std::lock_guard<std::mutex> hold(received.lock);
  received.keys.push_back(key);
  return TRUE;
}
