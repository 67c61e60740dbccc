#include "console/ui/virtualterminals.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/msgdlg.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/environment.h"
#include "console/model/configobjects.h"
#include "console/model/consoleglobals.h"
#include "console/model/termoperations.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/logfactory.h"

extern char** environ;

namespace {

constexpr const char kBoxCaption[] = "Harbix";
constexpr int kCommandConfigReadNotice = 32852;

bool ScriptExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

bool RunVirtualTermHook(const std::string& script, const VirtualTermVariables& variables, std::string& error) {
  // The child's environment: the console's, with the folder's variables in
  // place of any of the same name.
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    const std::string name = equals ? std::string(*entry, static_cast<size_t>(equals - *entry)) : std::string(*entry);
    if (variables.count(name) == 0) entries.emplace_back(*entry);
  }
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::string shell = "/bin/sh";
  std::string path = script;
  char* argv[] = {shell.data(), path.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors other than the standard three stay with the console.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  const int started = posix_spawn(&pid, shell.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    error = std::strerror(started);
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

void CTreeCtrlGroupTerm::LoadVirtualTerminalRoots(unsigned& index) {
  for (const std::string& root : m_virtualTermRoots) {
    if (root.empty()) continue;
    if (root[0] != '@') {
      LoadVirtualTerminal(root, index++, FALSE, 0, 0, 0, m_runLoadScript != 0);
      continue;
    }
    const std::string listFile = root.substr(1);
    const VirtualTermList list = LoadVirtualTermListFile(listFile);
    for (const VirtualTermListEntry& entry : list.terminals) {
      if (entry.noActive) continue;
      // CD names the list's folder while its entries are expanded.
      m_virtualTermVariables["CD"] = GetPathPart(listFile, PATHPART_FOLDER);
      const std::string folder = ExpandEnvVars(entry.path, m_virtualTermVariables);
      LoadVirtualTerminal(folder, index++, (list.noAutoLoad || entry.noLoad) ? TRUE : FALSE, list.loadDelay,
                          list.reloadDelay, list.sendDelay, m_runLoadScript != 0);
    }
  }
}

BOOL CTreeCtrlGroupTerm::LoadVirtualTerminal(const std::string& folder, unsigned index, BOOL noAutoLoad, int loadDelay,
                                             int reloadDelay, int sendDelay, BOOL runHook) {
  // 1. The hook script sees the variables as the folder loaded before left them.
  if (runHook) {
    const std::string script = VirtualTermHookScript(folder);
    if (ScriptExists(script)) {
      if (m_log && m_log->IsEnabledFor(LOG_LEVEL_INFO))
        m_log->InfoFormat("Running the load script '%s'...", script.c_str());
      std::string error;
      if (!RunVirtualTermHook(script, m_virtualTermVariables, error))
        ShowMessage(StrFormat("Unable to execute '%s' (%s)", script.c_str(), error.c_str()), kBoxCaption, wxICON_ERROR);
    }
  }
  // 2. This folder's variables, for its identity file.
  SetVirtualTermFolderVariables(m_virtualTermVariables, folder, index);

  // 3. and 4. The identity.
  const std::string identFile = MakePath(folder, kVirtualTermIdentFile);
  VirtualTermIdent ident;
  std::string missingKey;
  switch (ReadVirtualTermIdent(identFile, m_virtualTermVariables, ident, missingKey)) {
    case VirtualTermIdentResult::Ok: break;
    case VirtualTermIdentResult::MissingText:
      ShowMessage(StrFormat("Unable to load virtual terminal. Mandatory string parameter '%s' not provided in '%s'",
                            missingKey.c_str(), identFile.c_str()),
                  kBoxCaption, wxICON_ERROR);
      return FALSE;
    case VirtualTermIdentResult::MissingInteger:
      ShowMessage(StrFormat("Unable to load virtual terminal. Mandatory integer parameter '%s' not provided in '%s'",
                            missingKey.c_str(), identFile.c_str()),
                  kBoxCaption, wxICON_ERROR);
      return FALSE;
  }

  // 5. The platform.
  switch (ClassifyVirtualTermPlatform(ident.platform)) {
    case VirtualTermPlatform::Linux: break;
    case VirtualTermPlatform::Windows: return TRUE;
    case VirtualTermPlatform::Unsupported:
      ShowMessage(StrFormat("Unsupported platform '%s' for virtual terminals", ident.platform.c_str()), kBoxCaption,
                  wxICON_ERROR);
      return FALSE;
  }

  // 6. The terminal object.
  auto terminal = std::make_unique<CConfigurationTerminalLinux>(
      NextLocalObjectId(), ident.title, ident.macAddress, "", "", VirtualTermAddressToNet(ident.ipAddress), 0, 0,
      VirtualTermAddressToNet(ident.ipNetmask), 0, 0, "", static_cast<WORD>(ident.port), ident.serialNumber,
      static_cast<DWORD>(ident.type), ident.osVersion, ident.osVersionMinor);
  terminal->m_firstReadDelay = loadDelay;
  terminal->m_readDelay = reloadDelay;
  terminal->m_sendDelay = sendDelay;
  terminal->m_virtualFolder = folder;
  if (ident.dynamicDisplay) {
    terminal->m_displays.ParseXrandr(VirtualTermDisplayLines());
    for (const std::string& output : VirtualTermDisplayOutputs()) terminal->m_displayNames.push_back(output);
  }
  if (ident.intelCard) terminal->m_intelGraphics = 1;
  if (ident.wifiSupported) terminal->m_virtualWiFi = 1;
  CConfigurationTerminalLinux* object = terminal.get();
  if (m_log && m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("Loading virtual terminal '%s' (%s, index %02u)...", ident.title.c_str(), folder.c_str(), index);

  // 7. Always a new item under the default group.
  int changed = 0;
  const wxTreeItemId parent = m_defaultGroupItem.IsOk() ? m_defaultGroupItem : m_homeItem;
  const wxTreeItemId item = AddTerminalLinux(0, TRUE, std::move(terminal), parent, &changed);
  if (!item.IsOk()) return FALSE;

  // 8. The first configuration read, or none.
  if (ident.autoLoad && !noAutoLoad) {
    object->StartGetConfigNotify(OperationWindowId{m_notifyWindowNumber}, kCommandConfigReadNotice,
                                 static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(item.GetID())));
  } else {
    object->m_firstReadPending = 0;
  }
  // 9.
  if (ident.autoSelect) SelectItem(item);
  return TRUE;
}
