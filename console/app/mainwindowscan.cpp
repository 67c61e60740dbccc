// The main window's scans: the start-up's first step towards the fleet
// (login or discovery broadcast), the scan start, and the GUI thread's side
// of the found-terminal handlers.
#include <cstdlib>

#include "commonlib/labeltext.h"
#include "commonlib/serveraddress.h"
#include "console/app/appglobals.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/settings/registrysettings.h"
#include "console/ui/treectrlgroupterm.h"
#include "console/ui/treectrltermsearch.h"
#include "logging/logfactory.h"
#include "net/restsession.h"

namespace {

constexpr int kCmdFirstLogin = 1760;
// The ports of the start-up's discovery broadcast.
constexpr char kStartUpScanPorts[] = "443";

}  // namespace

void CHarbixDlg::StartLoginOrDiscovery() {
  if (g_bClientServerMode != 0) {
    ParseServerURL(CRegistrySettings::GetServerHostName());
    SetStatusPartText(3, GetServerUrl());
    PostCommand(kCmdFirstLogin);
    return;
  }
  StartScan(1, 0, 0, kStartUpScanPorts);
}

bool CHarbixDlg::StartScan(int broadcast, std::uint32_t firstAddress, unsigned count, const std::string& ports) {
  const std::string title = ScanSearchTitle(GetInterfaceLanguage(), broadcast, firstAddress, count, ports);
  if (m_searchTree != nullptr) m_searchTree->AddSearch(title);
  CScanSettings settings = MainWindowScanSettings(broadcast, firstAddress, count, ports,
                                                  CRegistrySettings::GetScanMaxConcurrentConnections());
  ApplyDiscoveryTargetFromEnvironment(settings);
  if (broadcast != 0 && std::getenv("HARBIX_DISCOVER_TARGET") != nullptr && m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("Discovery target from HARBIX_DISCOVER_TARGET: address '%s', port %s",
                      settings.discoveryTargets.empty() ? "" : settings.discoveryTargets.front().c_str(),
                      settings.discoveryPort.c_str());
  m_scanCancel = false;
  // The scan threads only queue what they find; the GUI thread places it.
  auto handOver = [this](bool windows) {
    return [this, windows](const CScannedTerminal& found) {
      CScannedTerminal record = found;
      record.windows = windows;
      if (m_scanResults.Push(record)) CallAfter([this] { OnScanResults(); });
    };
  };
  const bool started = m_scanner.StartScan(handOver(false), handOver(true), settings);
  if (m_log->IsEnabledFor(started ? LOG_LEVEL_INFO : LOG_LEVEL_ERROR))
    m_log->Log(started ? LOG_LEVEL_INFO : LOG_LEVEL_ERROR,
               (started ? "Scan started: " + title : "Unable to start the scan: " + title).c_str());
  UpdateStatusPartZero();
  return started;
}

void CHarbixDlg::OnScanResults() {
  const std::vector<CScannedTerminal> records = m_scanResults.TakeAll();
  if (m_shuttingDown || m_tree == nullptr) return;
  for (const CScannedTerminal& record : records) {
    const wxTreeItemId item = record.windows ? InsertScannedWindowsTerminal(*m_tree, record, m_searchTree, m_log)
                                             : InsertScannedLinuxTerminal(*m_tree, record, m_searchTree, m_log);
    if (!item.IsOk() || item != m_tree->GetSelection()) continue;
    if (m_log->IsEnabledFor(LOG_LEVEL_DEBUG)) m_log->Debug("Refreshing bottom infos because terminal is selected");
    if (auto* terminal = dynamic_cast<CConfigurationTerminal*>(m_tree->GetItemObject(item)))
      FillTerminalInfoPanel(*terminal);
  }
  UpdatePingList();
}
