// Virtual terminals: Linux terminals that exist only as folders on this
// machine, named with VirtualTerm on the command line and loaded into the
// fleet tree by the standalone load. The rules that need no window are in
// console/ui/rules/virtualtermrules.h; the hook script runs through
// console/operations/hookscript.h.
#include <wx/msgdlg.h>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/environment.h"
#include "console/model/configobjects.h"
#include "console/model/consoleglobals.h"
#include "console/model/termoperations.h"
#include "console/operations/hookscript.h"
#include "console/ui/rules/virtualtermrules.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/logfactory.h"

// Queued to the tree's grandparent window for each virtual terminal that gets a tree item.
wxDEFINE_EVENT(wxEVT_TREE_VIRTUAL_TERMINAL_INSERTED, wxTreeEvent);

namespace {

constexpr const char kBoxCaption[] = "Harbix";
// Command number handed to StartGetConfigNotify with the first configuration read.
constexpr int kCommandConfigReadNotice = 32852;

}  // namespace

// Each root is either a folder or, with a leading '@', a list file of folders. The index is taken
// by reference and steps once per attempted load, even a failed one, while an entry marked
// noActive uses none. With index 5, a plain folder gets 5, and a list of three entries whose
// second is inactive gives 6 and 7 and leaves 8 for the caller.
void CTreeCtrlGroupTerm::LoadVirtualTerminalRoots(unsigned& index) {
  for (const std::string& root : m_virtualTermRoots) {
    if (root.empty()) continue;
    if (root[0] != '@') {
      // A folder named directly has no list settings, so it loads with zero delays and no veto on
      // the first read. The result is ignored, so one bad folder does not stop the rest.
      LoadVirtualTerminal(root, index++, FALSE, 0, 0, 0, m_runLoadScript != 0);
      continue;
    }
    const std::string listFile = root.substr(1);
    const VirtualTermList list = LoadVirtualTermListFile(listFile);
    for (const VirtualTermListEntry& entry : list.terminals) {
      if (entry.noActive) continue;
      // CD names the list's folder while its entries are expanded.
      m_virtualTermVariables["CD"] = GetPathPart(listFile, PATHPART_FOLDER);
      // Expansion must follow the CD assignment above. That assignment is made for each entry
      // because LoadVirtualTerminal hands the same map to SetVirtualTermFolderVariables between
      // two entries.
      const std::string folder = ExpandEnvVars(entry.path, m_virtualTermVariables);
      // The first read is held back when either the whole list or this one entry asks for it.
      LoadVirtualTerminal(folder, index++, (list.noAutoLoad || entry.noLoad) ? TRUE : FALSE, list.loadDelay,
                          list.reloadDelay, list.sendDelay, m_runLoadScript != 0);
    }
  }
}

// Turns one folder into a tree item. FALSE means an identity or platform problem, reported in a
// message box, or a refused tree insertion, which is silent. TRUE does not prove that an item
// exists, since a Windows identity also returns it.
BOOL CTreeCtrlGroupTerm::LoadVirtualTerminal(const std::string& folder, unsigned index, BOOL noAutoLoad, int loadDelay,
                                             int reloadDelay, int sendDelay, BOOL runHook) {
  // 1. The hook script, told its own folder, index and the folder's last
  // component in its environment (the console's is not changed).
  if (runHook && HasTerminalHookScript(folder)) {
    const std::string script = TerminalHookScriptFile(folder);
    if (m_log && m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->InfoFormat("Running '%s'...", script.c_str());
    std::string error;
    // A hook that cannot run is reported, but the load goes on with the folder as it stands.
    if (!RunTerminalHookScript(folder, index, &error))
      ShowMessage(StrFormat("Unable to execute '%s' (%s)", script.c_str(), error.c_str()), kBoxCaption, wxICON_ERROR);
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
    // A Windows identity is skipped quietly: no item, no message, and not counted as a failure.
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
  // The object is filled in completely before it is moved into the tree, so the insertion code
  // already sees its delays, folder and index.
  terminal->m_firstReadDelay = loadDelay;
  terminal->m_readDelay = reloadDelay;
  terminal->m_sendDelay = sendDelay;
  terminal->m_virtualFolder = folder;
  terminal->m_virtualIndex = index;
  if (ident.dynamicDisplay) {
    terminal->m_displays.ParseXrandr(VirtualTermDisplayLines());
    for (const std::string& output : VirtualTermDisplayOutputs()) terminal->m_displayNames.push_back(output);
  }
  if (ident.intelCard) terminal->m_intelGraphics = 1;
  if (ident.wifiSupported) terminal->m_virtualWiFi = 1;
  // std::move below empties the unique_ptr, so this plain pointer keeps the object reachable. It
  // does not own the object and is used only after the insertion has given a valid item.
  CConfigurationTerminalLinux* object = terminal.get();
  if (m_log && m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("Loading virtual terminal '%s' (%s, index %02u)...", ident.title.c_str(), folder.c_str(), index);

  // 7. Always a new item under the default group.
  int changed = 0;
  // Without a default group the terminal goes directly under the home item.
  const wxTreeItemId parent = m_defaultGroupItem.IsOk() ? m_defaultGroupItem : m_homeItem;
  const wxTreeItemId item = AddTerminalLinux(0, TRUE, std::move(terminal), parent, &changed);
  if (!item.IsOk()) return FALSE;
  // QueueEvent takes ownership of the heap event and returns at once. The owner therefore handles
  // it later from the event loop, when this load has finished with the item.
  if (wxWindow* owner = GetGrandParent()) {
    auto* notice = new wxTreeEvent(wxEVT_TREE_VIRTUAL_TERMINAL_INSERTED, this, item);
    notice->SetInt(kNotifyVirtualTerminalInserted);
    owner->GetEventHandler()->QueueEvent(notice);
  }

  // 8. The first configuration read, or none.
  if (ident.autoLoad && !noAutoLoad) {
    // Reached only if the identity wants an automatic load and the caller does not forbid it, so a
    // list can suppress this read but cannot force one.
    object->StartGetConfigNotify(OperationWindowId{m_notifyWindowNumber}, kCommandConfigReadNotice,
                                 static_cast<std::int64_t>(TreeItemValue(item)));
  } else {
    // No read is started here, so the pending mark is cleared by hand.
    object->m_firstReadPending = 0;
  }
  // 9.
  if (ident.autoSelect) SelectItem(item);
  return TRUE;
}
