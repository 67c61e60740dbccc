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

// Records waiting for the GUI thread. Push runs on the scan threads.
class CScanResultQueue {
 public:
  // True when the queue was empty: the caller wakes the GUI thread.
  bool Push(const CScannedTerminal& record);
  std::vector<CScannedTerminal> TakeAll();

 private:
  std::mutex m_lock;
  std::vector<CScannedTerminal> m_records;
};

// The scanner's callback of one kind of terminal (`windows` marks the
// records): it queues each record and, when the queue was empty, calls
// `wake`, which hands the queue's draining to the GUI thread.
ScanFoundCallback QueueScanResults(CScanResultQueue& queue, bool windows, std::function<void()> wake);

// The scan dialog preset from the current user's scan settings (a port
// list that does not start with a digit shows as "443"), and those settings
// written back from it after OK. With `broadcast` false the dialog's
// broadcast choice is neither read from nor written to the settings.
void LoadScanDialogSettings(CScanPropertiesDlg& dialog, bool broadcast);
void StoreScanDialogSettings(const CScanPropertiesDlg& dialog, bool broadcast);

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

// The found-terminal handlers, on the GUI thread. `search` may be null (no
// search page). They return the terminal's item (invalid when the record
// could not be placed).
wxTreeItemId InsertScannedLinuxTerminal(CTreeCtrlGroupTerm& tree, const CScannedTerminal& record,
                                        CTreeCtrlTermSearch* search, CLogger* logger);
wxTreeItemId InsertScannedWindowsTerminal(CTreeCtrlGroupTerm& tree, const CScannedTerminal& record,
                                          CTreeCtrlTermSearch* search, CLogger* logger);
