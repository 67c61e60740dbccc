/*
 * Brings the terminals a scan finds from the scan's threads to the tree, and prepares the scan
 * itself. StartReportedScan gives the scanner two callbacks that push records into a
 * CScanResultQueue and call `wake` when a record lands in an empty queue. The receiver then takes
 * all records at once and hands each to the Linux or Windows insert function, which looks its MAC
 * up in the tree and updates the known terminal or adds a new one. The queue's lock guards both
 * the records and the set of MACs behind the count. ScanReportTick closes the report once the
 * scanner is idle.
 */
#include "console/app/scanresults.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdlib>

#include "commonlib/base/strformat.h"
#include "commonlib/serveraddress.h"
#include "console/app/batchcommands.h"
#include "console/model/configmap.h"
#include "console/model/configobjects.h"
#include "console/settings/registrysettings.h"
#include "console/settings/settingswrite.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/scanpropertiesdlg.h"
#include "console/ui/treectrlgroupterm.h"
#include "console/ui/treectrltermsearch.h"
#include "logging/logfactory.h"

namespace {

constexpr char kDiscoverTargetVariable[] = "HARBIX_DISCOVER_TARGET";

// Gives the address in network byte order, the form the dialog and the terminal objects use here.
// Text that is not dotted IPv4, such as a host name or an empty text, gives 0.
std::uint32_t NetAddress(const std::string& dotted) {
  in_addr a{};
  if (inet_pton(AF_INET, dotted.c_str(), &a) != 1) return 0;
  return a.s_addr;
}

// UpdateTerminalFromScan recognises this made-up name by its "Terminal-" prefix, so both places
// must keep the same form.
std::string ScannedName(const CScannedTerminal& record) {
  return record.name.empty() ? StrFormat("Terminal-%s", record.address.c_str()) : record.name;
}

}  // namespace

// ---- queue ----

bool CScanResultQueue::Push(const CScannedTerminal& record) {
  // Worked out before the lock is taken, so that other scan threads wait less.
  const std::string mac = ScannedTerminalMac(record);
  std::lock_guard<std::mutex> hold(m_lock);
  // A set, so a terminal that answers twice counts once although both records are queued. Records
  // without a MAC share the empty text and count as one.
  m_found.insert(mac);
  m_records.push_back(record);
  // True just for the record that ends an empty queue. Three pushes before a TakeAll give sizes 1,
  // 2 and 3 and thus one wake; the first push after it wakes again.
  return m_records.size() == 1;
}

// Only the count starts anew: records still waiting from an earlier scan stay queued and are
// placed.
void CScanResultQueue::StartCount() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_found.clear();
}

int CScanResultQueue::FoundCount() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return static_cast<int>(m_found.size());
}

// The swap empties the queue under the lock, so no record is lost or taken twice, and the caller
// places them without holding up the scan threads.
std::vector<CScannedTerminal> CScanResultQueue::TakeAll() {
  std::lock_guard<std::mutex> hold(m_lock);
  std::vector<CScannedTerminal> out;
  out.swap(m_records);
  return out;
}

// The callback keeps a reference to the queue, which must outlive the scan. `wake` runs on the
// thread that found the terminal, after Push has released the lock, so it may not touch the window
// directly.
ScanFoundCallback QueueScanResults(CScanResultQueue& queue, bool windows, std::function<void()> wake) {
  return [&queue, windows, wake = std::move(wake)](const CScannedTerminal& found) {
    CScannedTerminal record = found;
    record.windows = windows;
    if (queue.Push(record)) wake();
  };
}

// ---- scan dialog ----

CScanDialogSettings LoadScanDialogSettings(CScanPropertiesDlg& dialog, bool broadcast) {
  if (broadcast) dialog.m_bBroadcast = CRegistrySettings::GetScanBroadcast();
  dialog.m_dwFirstIP = NetAddress(CRegistrySettings::GetScanFirstIPAddress());
  dialog.m_dwLastIP = NetAddress(CRegistrySettings::GetScanLastIPAddress());
  std::string ports = CRegistrySettings::GetScanPort();
  // Only the first character is tested: "443,8443" is kept, while an empty text or " 443" becomes
  // "443". The cast keeps isdigit defined for bytes above 127.
  if (ports.empty() || !std::isdigit(static_cast<unsigned char>(ports[0]))) ports = "443";
  dialog.m_strPorts = ports;
  dialog.m_nIPCount = CRegistrySettings::GetScanIPCount();
  dialog.m_bChoiceTo = CRegistrySettings::GetScanChoiceTo();
  // Taken after the fill, so it holds what the user first sees, including a replaced port text.
  // StoreScanDialogSettings needs it next to the edited values.
  return {dialog.m_bBroadcast, dialog.m_dwFirstIP, dialog.m_dwLastIP,
          dialog.m_strPorts,   dialog.m_nIPCount,  dialog.m_bChoiceTo};
}

void StoreScanDialogSettings(const CScanDialogSettings& shown, const CScanPropertiesDlg& dialog, bool broadcast) {
  CSettingsWrite write;
  if (broadcast) write.Put(shown.broadcast, dialog.m_bBroadcast, &CRegistrySettings::SetUserScanBroadcast);
  // Addresses are passed as text, the form that LoadScanDialogSettings reads back through
  // NetAddress.
  write.Put(IPv4ToText(shown.firstIP, FALSE), IPv4ToText(dialog.m_dwFirstIP, FALSE),
            &CRegistrySettings::SetUserScanFirstIPAddress);
  write.Put(IPv4ToText(shown.lastIP, FALSE), IPv4ToText(dialog.m_dwLastIP, FALSE),
            &CRegistrySettings::SetUserScanLastIPAddress);
  write.Put(shown.ports, dialog.m_strPorts, &CRegistrySettings::SetUserScanPort);
  write.Put(shown.count, dialog.m_nIPCount, &CRegistrySettings::SetUserScanIPCount);
  write.Put(shown.choiceTo, dialog.m_bChoiceTo, &CRegistrySettings::SetUserScanChoiceTo);
}

// ---- scan start ----

void ApplyDiscoveryTarget(const std::string& text, CScanSettings& settings) {
  if (text.empty()) return;
  // The same forms as the Wake-on-LAN target; a text that is not one of
  // them stays as the address, where no request can go.
  const CWakeOnLanTarget target = WakeOnLanTargetFromText(text);
  if (!target.address.empty()) settings.discoveryTargets = {target.address};
  if (target.port != 0) settings.discoveryPort = std::to_string(target.port);
}

void ApplyDiscoveryTargetFromEnvironment(CScanSettings& settings) {
  const char* value = std::getenv(kDiscoverTargetVariable);
  ApplyDiscoveryTarget(value != nullptr ? value : "", settings);
}

CScanSettings MainWindowScanSettings(int broadcast, std::uint32_t firstAddress, unsigned count,
                                     const std::string& ports, int maxConcurrentConnections) {
  CScanSettings settings;
  settings.broadcast = broadcast != 0;
  settings.firstAddress = ntohl(firstAddress);
  settings.addressCount = static_cast<int>(count);
  settings.ports = ports;
  // At least one probe at a time: a stored 0 or less would stall the scan.
  settings.maxRunning = maxConcurrentConnections > 0 ? maxConcurrentConnections : 1;
  return settings;
}

std::string ScanSearchTitle(WORD language, int broadcast, std::uint32_t firstAddress, unsigned count,
                            const std::string& ports) {
  if (broadcast != 0) return FormatLabelText(language, 0, 155);
  // One address takes the singular label; any other count, 0 included, takes the plural.
  const std::string terminals = LabelTableText(language, 0, count == 1 ? 156 : 157);
  return FormatLabelText(language, 0, 154, IPv4ToText(firstAddress, FALSE).c_str(), static_cast<int>(count),
                         terminals.c_str(), ports.c_str());
}

// ---- scan end ----

std::string EndedScanSearchTitle(WORD language, const std::string& title, int found) {
  return title + FormatLabelText(language, 0, 1094, found);
}

bool StartReportedScan(CTerminalScanner& scanner, CScanResultQueue& queue, CScanReport& report,
                       const CScanSettings& settings, const std::function<void()>& wake, const std::string& title,
                       const wxTreeItemId& searchItem) {
  // The running scan keeps its count.
  if (!scanner.IsIdle()) return false;
  // Cleared before the start, because a scan thread may push its first record before StartScan
  // returns.
  queue.StartCount();
  report.running =
      scanner.StartScan(QueueScanResults(queue, false, wake), QueueScanResults(queue, true, wake), settings);
  report.title = title;
  report.searchItem = searchItem;
  return report.running;
}

// Returns true once for each started scan: the first call that finds the scanner idle clears
// `running`, and later calls return false until the next start. A missing search tree or item
// skips the title but still closes the report.
bool ScanReportTick(CScanReport& report, bool scannerIdle, int found, CTreeCtrlTermSearch* search, WORD language) {
  if (!report.running || !scannerIdle) return false;
  report.running = false;
  report.lastFound = found;
  if (search != nullptr && report.searchItem.IsOk())
    search->SetItemText(report.searchItem, wxString::FromUTF8(EndedScanSearchTitle(language, report.title, found)));
  return true;
}

// ---- terminal objects ----

std::string NormalizeScannedMac(const std::string& mac) {
  // "00-1a-2b-3c-4d-5e" becomes "00:1A:2B:3C:4D:5E", so that spellings of one MAC compare equal in
  // the count and in the tree lookup. Separators are replaced, not added.
  std::string out = mac;
  for (char& c : out) {
    if (c == '-') c = ':';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// The first adapter's MAC goes before the record's single one. The queue's count and the terminal
// objects both use this choice, so they agree on which terminal a record means.
std::string ScannedTerminalMac(const CScannedTerminal& record) {
  return NormalizeScannedMac(record.macs[0].empty() ? record.macAddress : record.macs[0]);
}

std::unique_ptr<CConfigurationTerminalLinux> LinuxTerminalFromScan(const CScannedTerminal& record) {
  auto terminal = std::make_unique<CConfigurationTerminalLinux>(
      NextTerminalRunningNumber(), ScannedName(record), ScannedTerminalMac(record), "", "", NetAddress(record.address),
      0, 0, 0, 0, 0, "", record.port, "", 0, 0, 0);
  terminal->m_configuredPort = record.port;
  return terminal;
}

std::unique_ptr<CConfigurationTerminalWindows> WindowsTerminalFromScan(const CScannedTerminal& record) {
  // The agent's adapters; the address it answered on when it gave none.
  const std::uint32_t first = record.addresses[0] != 0 ? record.addresses[0] : NetAddress(record.address);
  auto terminal = std::make_unique<CConfigurationTerminalWindows>(
      NextTerminalRunningNumber(), ScannedName(record), ScannedTerminalMac(record), NormalizeScannedMac(record.macs[1]),
      NormalizeScannedMac(record.macs[2]), first, record.addresses[1], record.addresses[2], record.netmasks[0],
      record.netmasks[1], record.netmasks[2], record.port, WINDOWS_TERMINAL_MODEL, 0, 0);
  terminal->m_configuredPort = record.port;
  // Its model and OS version come from the agent's kernel text, so its
  // configuration is read and written in its own format.
  std::string error;
  // A kernel text that cannot be read is logged, and the terminal is still returned and placed.
  if (!record.kernel.empty() && !terminal->LoadWindowsTerminalInfos(record.kernel, &error)) {
    CLogger* logger = g_LogFactory.GetLogger("net.trevalo.Harbix.Client.Scan");
    if (logger->IsEnabledFor(LOG_LEVEL_ERROR))
      logger->ErrorFormat("Unable to load terminal infos for '%s' [%s] (%s)", terminal->GetName().c_str(),
                          record.kernel.c_str(), error.c_str());
  }
  return terminal;
}

bool UpdateTerminalFromScan(CConfigurationTerminal& terminal, const CScannedTerminal& record, const std::string& name,
                            CLogger* logger) {
  // Taken before any change, so the messages name the terminal as the user knew it.
  const std::string label = terminal.GetDisplayLabel();
  if (terminal.HasStatusBit(STATUS_BIT_BUSY) || terminal.HasStatusBit(STATUS_BIT_QUEUED)) {
    // An operation's worker reads the address and the port: they change
    // when a later scan finds the terminal idle.
    LogIf(logger, LOG_LEVEL_INFO, "Terminal '%s' is busy: what the scan found is not applied now", label.c_str());
    return false;
  }
  bool changed = false;
  // An empty address, or a port of 0 below, means the scan did not tell it, and the known value
  // stays.
  if (!record.address.empty() && terminal.m_ip1 != record.address) {
    LogIf(logger, LOG_LEVEL_WARN, "'%s' terminal, IP address has changed %s --> %s.", label.c_str(),
          terminal.m_ip1.c_str(), record.address.c_str());
    terminal.m_ip1 = record.address;
    changed = true;
  }
  if (record.port != 0 && terminal.m_port != record.port) {
    LogIf(logger, LOG_LEVEL_WARN, "'%s' terminal, Comm. port has changed %d --> %d.", label.c_str(),
          static_cast<int>(terminal.m_port), static_cast<int>(record.port));
    terminal.m_port = record.port;
    terminal.m_configuredPort = record.port;
    changed = true;
  }
  std::string newName = name;
  if (newName.empty() && changed && terminal.GetName().rfind("Terminal-", 0) == 0)
    newName = StrFormat("Terminal-%s", terminal.GetActiveIPAddress().c_str());
  if (!newName.empty() && newName != terminal.GetName()) {
    terminal.SetName(newName);
    changed = true;
  }
  // Marked as changed only when something differs, so finding the same terminal again leaves it as
  // it was. The callers rename the tree item on true.
  if (changed) terminal.SetStatusBit(STATUS_BIT_SYS_CHANGED, 1);
  return changed;
}

// ---- found-terminal handlers ----

wxTreeItemId InsertScannedLinuxTerminal(CTreeCtrlGroupTerm& tree, const CScannedTerminal& record,
                                        CTreeCtrlTermSearch* search, CLogger* logger) {
  // Built for known terminals too: its normalized MAC drives the lookup and the search list shows
  // it. For a known one it is dropped at the end.
  std::unique_ptr<CConfigurationTerminalLinux> found = LinuxTerminalFromScan(record);
  LogIf(logger, LOG_LEVEL_INFO, "Terminal linux detected from scan '%s'.", found->GetDisplayLabel().c_str());
  wxTreeItemId parent = tree.GetDefaultGroupItemHandle();
  const wxTreeItemId existingItem = tree.FindTerminalByMAC(found->m_mac1);
  CConfigurationTerminal* existing =
      existingItem.IsOk() ? dynamic_cast<CConfigurationTerminal*>(tree.GetItemObject(existingItem)) : nullptr;
  if (existing == nullptr) {
    LogIf(logger, LOG_LEVEL_INFO, "Terminal '%s' is not existing, checking if sshinfos is set...",
          found->m_mac1.c_str());
    if (!found->GetSSHInfos().empty()) {
      // When no group has that name, the default group stays the parent and the name is just
      // logged.
      const wxTreeItemId group = tree.FindGroupByName(found->GetSSHInfos());
      if (group.IsOk()) {
        parent = group;
      } else {
        LogIf(logger, LOG_LEVEL_INFO, "Terminal should be inserted in group (sshinfos) '%s'...",
              found->GetSSHInfos().c_str());
      }
    }
  } else if (tree.IsTerminalLinux(existingItem)) {
    // The empty name keeps a Linux terminal's own name, unless that was made from its address. A
    // known item of another kind is not updated, but is still returned instead of a second entry.
    if (UpdateTerminalFromScan(*existing, record, std::string(), logger))
      tree.SetTerminalName(existingItem, existing->GetName());
  }
  // Must come before the move into the tree below, which leaves `found` null.
  if (search != nullptr) search->AddTerminal(*found, existing == nullptr, false, existing);
  if (existing != nullptr) return existingItem;
  int changed = 0;
  const wxTreeItemId item = tree.AddTerminalLinux(0, 0, std::move(found), parent, &changed);
  tree.ExpandChildren(wxTreeItemId(), false);
  return item;
}

wxTreeItemId InsertScannedWindowsTerminal(CTreeCtrlGroupTerm& tree, const CScannedTerminal& record,
                                          CTreeCtrlTermSearch* search, CLogger* logger) {
  std::unique_ptr<CConfigurationTerminalWindows> found = WindowsTerminalFromScan(record);
  LogIf(logger, LOG_LEVEL_INFO, "Terminal windows detected from scan '%s'.", found->GetDisplayLabel().c_str());
  const wxTreeItemId existingItem = tree.FindTerminalByMAC(found->m_mac1);
  if (search != nullptr) search->AddTerminal(*found, !existingItem.IsOk(), true, nullptr);
  wxTreeItemId item;
  // Both conditions are needed: a MAC known under an item that is not a Windows terminal leads to
  // a new Windows entry. The kind check also backs the static_cast below.
  if (existingItem.IsOk() && tree.IsTerminalWindows(existingItem)) {
    // Known: its address, port and the agent's name follow the scan; what
    // the scan cannot know stays.
    auto* existing = static_cast<CConfigurationTerminal*>(tree.GetItemObject(existingItem));
    // Unlike for Linux, the agent's name is passed on and replaces the one in the tree, unless it
    // is empty.
    if (UpdateTerminalFromScan(*existing, record, record.name, logger))
      tree.SetTerminalName(existingItem, existing->GetName());
    item = existingItem;
  } else {
    int changed = 0;
    item = tree.AddTerminalWindows(0, 0, std::move(found), tree.GetDefaultGroupItemHandle(), &changed);
  }
  tree.ExpandChildren(wxTreeItemId(), false);
  return item;
}
