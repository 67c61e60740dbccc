// What the main window does with the terminals its scanner finds: the scan
// threads hand each record to a queue and wake the GUI thread once; there the
// records become fleet-tree terminals (a new one under the default group, or
// a known one, by MAC address, whose address and port follow the scan) and
// lines of the search results tree.
//
// Also the scan start's pieces: the search entry's title, the scanner's
// settings, and where a discovery request goes (HARBIX_DISCOVER_TARGET).
#pragma once

#include <wx/treebase.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "console/operations/termscanner.h"
#include "platform/wintypes.h"

class CConfigurationTerminal;
class CConfigurationTerminalLinux;
class CConfigurationTerminalWindows;
class CLogger;
class CScanPropertiesDlg;
class CTreeCtrlGroupTerm;
class CTreeCtrlTermSearch;

// Records waiting for the GUI thread, and how many terminals the current
// scan found. Push runs on the scan threads.
class CScanResultQueue {
 public:
  // True when the queue was empty: the caller wakes the GUI thread.
  bool Push(const CScannedTerminal& record);
  std::vector<CScannedTerminal> TakeAll();
  // A scan starts: its count of found terminals starts from 0.
  void StartCount();
  // The terminals pushed since StartCount, each counted once by its MAC
  // address (a terminal found on two ports, or answering several discovery
  // requests, is one terminal, as the search results list it).
  int FoundCount() const;

 private:
  mutable std::mutex m_lock;
  std::vector<CScannedTerminal> m_records;
  std::set<std::string> m_found;
};

// The scanner's callback of one kind of terminal (`windows` marks the
// records): it queues each record and, when the queue was empty, calls
// `wake`, which hands the queue's draining to the GUI thread.
ScanFoundCallback QueueScanResults(CScanResultQueue& queue, bool windows, std::function<void()> wake);

// The scan dialog's values as the settings gave them.
struct CScanDialogSettings {
  int broadcast = 0;
  std::uint32_t firstIP = 0;  // network byte order
  std::uint32_t lastIP = 0;   // network byte order
  std::string ports;
  std::uint32_t count = 0;
  int choiceTo = 0;
};
// The scan dialog preset from the current user's scan settings (a port
// list that does not start with a digit shows as "443"); the values shown
// are given back. After OK, the values the user changed from `shown` are
// written back (CSettingsWrite): an unchanged OK writes nothing. With
// `broadcast` false the dialog's broadcast choice is neither read from nor
// written to the settings.
CScanDialogSettings LoadScanDialogSettings(CScanPropertiesDlg& dialog, bool broadcast);
void StoreScanDialogSettings(const CScanDialogSettings& shown, const CScanPropertiesDlg& dialog, bool broadcast);

// Where discovery requests go: the variable HARBIX_DISCOVER_TARGET as
// "address", "address:port" or ":port" replaces the limited broadcast
// address and the discovery port (as HARBIX_WOL_TARGET does for
// Wake-on-LAN); unset or empty: the defaults. A text not of that form sends
// nowhere, never to the default.
void ApplyDiscoveryTarget(const std::string& text, CScanSettings& settings);
void ApplyDiscoveryTargetFromEnvironment(CScanSettings& settings);

// The scanner's settings of a scan start: the first address in network
// byte order, as the scan parameters and the agent deployment give it.
CScanSettings MainWindowScanSettings(int broadcast, std::uint32_t firstAddress, unsigned count,
                                     const std::string& ports, int maxConcurrentConnections);

// The search entry's title: label 155 for a broadcast, else label 154 with
// the first address, the count, label 156 or 157, and the ports.
std::string ScanSearchTitle(WORD language, int broadcast, std::uint32_t firstAddress, unsigned count,
                            const std::string& ports);

// A MAC address text as the fleet keeps it: upper case, ':' between pairs.
std::string NormalizeScannedMac(const std::string& mac);
// The MAC address a record's terminal gets: a Windows agent's first
// adapter, else the address the probe read; as the fleet keeps it.
std::string ScannedTerminalMac(const CScannedTerminal& record);

// The terminal object a record stands for, with a new running number and
// the agent's name, or "Terminal-<address>" when it gave none.
std::unique_ptr<CConfigurationTerminalLinux> LinuxTerminalFromScan(const CScannedTerminal& record);
std::unique_ptr<CConfigurationTerminalWindows> WindowsTerminalFromScan(const CScannedTerminal& record);

// A known terminal found again: its address and port follow the scan (a
// name of the "Terminal-<address>" form follows the address); what the scan
// cannot know (model, serial number, keys, heartbeat, configuration state)
// is kept. `name`, when not empty, becomes the terminal's name. True when
// something changed; the terminal then carries the system-changed bit. A
// terminal with an operation running or queued is left as it is (false).
bool UpdateTerminalFromScan(CConfigurationTerminal& terminal, const CScannedTerminal& record, const std::string& name,
                            CLogger* logger);

// What the window tells of its scans: the search entry of the scan that
// runs, and how many terminals the last ended scan found.
struct CScanReport {
  bool running = false;
  std::string title;  // the search entry's title (ScanSearchTitle)
  wxTreeItemId searchItem;
  int lastFound = -1;  // -1 until a scan has ended
};
// The search entry's title once its scan ended: the title and label 1094
// with the count of terminals found.
std::string EndedScanSearchTitle(WORD language, const std::string& title, int found);
// Starts a window's scan: the scan threads queue what they find (`wake` as
// for QueueScanResults), the count found starts from 0 and the report
// follows the scan and its search entry. False, with nothing changed, while
// a scan still runs.
bool StartReportedScan(CTerminalScanner& scanner, CScanResultQueue& queue, CScanReport& report,
                       const CScanSettings& settings, const std::function<void()>& wake, const std::string& title,
                       const wxTreeItemId& searchItem);
// On each tick: once the scanner is idle after a started scan, the count
// found becomes the last one and the scan's search entry (when `search`
// has it) shows it. True when the scan ended at this call.
bool ScanReportTick(CScanReport& report, bool scannerIdle, int found, CTreeCtrlTermSearch* search, WORD language);

// The found-terminal handlers, on the GUI thread. `search` may be null (no
// search page). They return the terminal's item (invalid when the record
// could not be placed).
wxTreeItemId InsertScannedLinuxTerminal(CTreeCtrlGroupTerm& tree, const CScannedTerminal& record,
                                        CTreeCtrlTermSearch* search, CLogger* logger);
wxTreeItemId InsertScannedWindowsTerminal(CTreeCtrlGroupTerm& tree, const CScannedTerminal& record,
                                          CTreeCtrlTermSearch* search, CLogger* logger);
