// The main window's part of the terminals list and log file commands
// (commands/listcommands.h): the fleet rebuilt from a list that was read
// and checked (standalone mode), and the console's log files opened in a
// viewer.
#include <wx/utils.h>

#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "commonlib/base/paths.h"
#include "console/app/commands/listcommands.h"
#include "console/app/commandhelpers.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/model/consoleglobals.h"
#include "console/operations/terminallist.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/logfactory.h"

namespace {

// Runs the given step when it goes out of scope, on every way out.
class CScopeExit {
 public:
  explicit CScopeExit(std::function<void()> step) : m_step(std::move(step)) {}
  ~CScopeExit() {
    if (m_step) m_step();
  }
  CScopeExit(const CScopeExit&) = delete;
  CScopeExit& operator=(const CScopeExit&) = delete;

 private:
  std::function<void()> m_step;
};

// What a list does not hold of a Linux terminal, kept from the terminal of
// the same first MAC address that the fleet held before the import.
struct CKeptTerminalSettings {
  std::string name;
  DWORD useAuthentPassword = 0;
  std::string rootPassword;
  DWORD modelId = 0;
  int osMajor = 0;
  int osMinor = 0;
};

// "00-1a-2b-3c-4d-5e" and "00:1A:2B:3C:4D:5E" are one address.
std::string MacKey(const std::string& mac) {
  std::string key = mac;
  for (char& c : key) c = c == '-' ? ':' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// For each listed terminal, the fleet terminal whose settings it keeps, or
// null. Terminals may share a MAC address: a fleet terminal gives its
// settings to one listed terminal at most, first to the one of the same
// name, then to the first of the others, in the list's order.
std::vector<const CKeptTerminalSettings*> MatchKeptSettings(
    const std::vector<CTerminalListEntry>& entries, const std::multimap<std::string, CKeptTerminalSettings>& kept) {
  std::vector<const CKeptTerminalSettings*> match(entries.size(), nullptr);
  std::set<const CKeptTerminalSettings*> taken;
  for (const bool byName : {true, false}) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (match[i] != nullptr) continue;
      const auto [first, last] = kept.equal_range(MacKey(entries[i].mac));
      for (auto it = first; it != last; ++it) {
        if (taken.count(&it->second) != 0 || (byName && it->second.name != entries[i].name)) continue;
        match[i] = &it->second;
        taken.insert(&it->second);
        break;
      }
    }
  }
  return match;
}

}  // namespace

// ---- import ----

void CHarbixDlg::ImportTerminalsList() { RunImportTerminalsList(CommandView(), kCmdImportList, 0); }

void CHarbixDlg::ReplaceFleet(const CTerminalList& list) {
  if (m_tree == nullptr) return;
  // The ping passes stop while the fleet is replaced: a running pass lets
  // go of its terminals at once, and the switch is as it was afterwards,
  // on every way out.
  const bool pinging = m_pingThread && m_pingThread->IsPingEnabled();
  if (m_pingThread) m_pingThread->SetPingEnabled(false);
  m_pingList.Clear();
  m_pingTerminals.clear();
  CScopeExit resume([this, pinging] {
    UpdatePingList();
    if (m_pingThread) m_pingThread->SetPingEnabled(pinging);
  });
  // The pages are stored into the terminal shown so far before it goes.
  if (m_tree->GetHomeItem().IsOk()) m_tree->SelectItem(m_tree->GetHomeItem());
  std::multimap<std::string, CKeptTerminalSettings> kept;
  std::function<void(const wxTreeItemId&)> collect = [&](const wxTreeItemId& parent) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_tree->GetFirstChild(parent, cookie); child.IsOk();
         child = m_tree->GetNextChild(parent, cookie)) {
      if (m_tree->IsTerminalLinux(child)) {
        const auto* terminal = static_cast<const CConfigurationTerminalLinux*>(m_tree->GetItemObject(child));
        if (terminal != nullptr && !terminal->m_mac1.empty())
          kept.emplace(
              MacKey(terminal->m_mac1),
              CKeptTerminalSettings{terminal->GetName(), terminal->m_useAuthentPassword, terminal->m_rootPassword,
                                    terminal->m_modelId, terminal->GetOsMajor(), terminal->GetOsMinor()});
      }
      collect(child);
    }
  };
  collect(m_tree->GetRootItem());
  m_tree->ClearTree();

  const std::vector<const CKeptTerminalSettings*> keptFor = MatchKeptSettings(list.entries, kept);
  for (std::size_t index = 0; index < list.entries.size(); ++index) {
    const CTerminalListEntry& entry = list.entries[index];
    wxTreeItemId parent = m_tree->FindGroupByName(entry.group);
    if (!parent.IsOk()) {
      // A group that the fleet does not know: the tree places groups on
      // its default-group item (Home) and keeps no group object, so the
      // object made for the name goes at the end of this step.
      auto group = std::make_unique<CConfigurationGroup>(NextLocalObjectId(), entry.group, "", 0, 0, "", "", 0);
      parent = m_tree->GetDefaultGroupItem(0, 0, group.get(), m_tree->GetHomeItem(), nullptr);
    }
    if (!parent.IsOk()) parent = m_tree->GetHomeItem();
    std::unique_ptr<CConfigurationTerminalLinux> terminal = MakeListedTerminal(entry, NextLocalObjectId());
    if (const CKeptTerminalSettings* same = keptFor[index]) {
      terminal->m_useAuthentPassword = same->useAuthentPassword;
      terminal->m_rootPassword = same->rootPassword;
      // The system version goes with the model it was read for.
      if (same->modelId == terminal->m_modelId) {
        terminal->m_osMajor = same->osMajor;
        terminal->m_osMinor = same->osMinor;
      }
    }
    // Not saved yet: the mark says that a save at the quit writes it.
    m_tree->MarkTerminalUnsaved(m_tree->AddTerminalLinux(0, 0, std::move(terminal), parent, nullptr));
  }
  // The fleet that went is a change too, which no terminal of it can show.
  m_tree->UpdateHomeCaption(true);
  // The new fleet in order and in view.
  const wxTreeItemId home = m_tree->GetHomeItem();
  if (home.IsOk()) {
    m_tree->SortChildren(home, 0);
    if (m_tree->ItemHasChildren(home)) m_tree->Expand(home);
  }
}

// ---- log files ----

bool CHarbixDlg::OpenLogFile(const std::string& path, bool tail) {
  // The viewer is started and left to run; only a start that failed is
  // told, here, on the window's thread.
  std::string error;
  if (OpenLogFileWith(path, tail, m_options.launcher, &error)) return true;
  if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->Error(error.c_str());
  ShowMessage(error, GetExeFileName(), wxOK | wxICON_ERROR);
  return false;
}

void CHarbixDlg::OpenLogFiles(bool tail) {
  for (const std::string& file : CollectLogFilesToOpen(g_LogFactory)) OpenLogFile(file, tail);
}
