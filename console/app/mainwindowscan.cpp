// The main window's scans: the start-up's first step towards the fleet
// (login or discovery broadcast), the scan start, and the GUI thread's side
// of the found-terminal handlers.
#include <arpa/inet.h>
#include <wx/msgdlg.h>

#include <cstdlib>

#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "commonlib/serveraddress.h"
#include "console/app/appglobals.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/settings/registrysettings.h"
#include "console/ui/rules/serverparamsdlgrules.h"
#include "console/ui/scanpropertiesdlg.h"
#include "console/ui/treectrlgroupterm.h"
#include "console/ui/treectrltermsearch.h"
#include "logging/logfactory.h"

namespace {

// The ports of the start-up's discovery broadcast.
constexpr char kStartUpScanPorts[] = "443";

}  // namespace

void CHarbixDlg::StartLoginOrDiscovery() {
  if (g_bClientServerMode != 0) {
    SetFleetServerAddress(ConfiguredServerHostName());
    SetStatusPartText(3, GetServerUrl());
    if (m_options.noServerSessionWork) return;
    // The first login opens once the window is shown: a window manager puts
    // a dialog mapped before its main window under it, without the focus,
    // and the user sees an empty window and no prompt.
    if (IsShown()) {
      PostCommand(kCmdFirstLogin);
      return;
    }
    m_firstLoginOnShow = true;
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
      event.Skip();
      if (!event.IsShown() || !m_firstLoginOnShow) return;
      m_firstLoginOnShow = false;
      PostCommand(kCmdFirstLogin);
    });
    return;
  }
  m_startUpDiscovery = StartScan(1, 0, 0, kStartUpScanPorts);
}

bool CHarbixDlg::StartScan(int broadcast, std::uint32_t firstAddress, unsigned count, const std::string& ports) {
  const std::string title = ScanSearchTitle(GetInterfaceLanguage(), broadcast, firstAddress, count, ports);
  const wxTreeItemId searchItem = m_searchTree != nullptr ? m_searchTree->AddSearch(title) : wxTreeItemId();
  CScanSettings settings = MainWindowScanSettings(broadcast, firstAddress, count, ports,
                                                  CRegistrySettings::GetScanMaxConcurrentConnections());
  ApplyDiscoveryTargetFromEnvironment(settings);
  if (broadcast != 0 && std::getenv("HARBIX_DISCOVER_TARGET") != nullptr && m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("Discovery target from HARBIX_DISCOVER_TARGET: address '%s', port %s",
                      settings.discoveryTargets.empty() ? "" : settings.discoveryTargets.front().c_str(),
                      settings.discoveryPort.c_str());
  m_scanCancel = false;
  m_startUpDiscovery = false;
  // The scan threads only queue what they find; the GUI thread places it.
  auto wake = [this] { CallAfter([this] { OnScanResults(); }); };
  const bool started = StartReportedScan(m_scanner, m_scanResults, m_scanReport, settings, wake, title, searchItem);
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
  // The ping list keeps each terminal's address from when it was made: it
  // is made again, so that a terminal found elsewhere is pinged there.
  m_pingTerminals.clear();
  UpdatePingList();
}

void CHarbixDlg::ScanNetwork() {
  if (!m_scanner.IsIdle()) {
    ShowMessage(GetLabelText(GetInterfaceLanguage(), 0, 144), GetLabelText(GetInterfaceLanguage(), 0, 121),
                wxOK | wxICON_WARNING);
    return;
  }
  CScanPropertiesDlg dialog(this);
  const CScanDialogSettings shown = LoadScanDialogSettings(dialog, true);
  const int answer = m_options.scanDialog ? m_options.scanDialog(dialog) : dialog.DoModal();
  if (answer != IDOK) return;
  if (!m_options.tlsInitError.empty()) {
    ShowMessage(StrFormat("Error while initializing SSL layer: %s", m_options.tlsInitError.c_str()),
                GetLabelText(GetInterfaceLanguage(), 0, 120), wxOK | wxICON_ERROR);
    return;
  }
  StoreScanDialogSettings(shown, dialog, true);
  StartScan(dialog.m_bBroadcast, dialog.m_dwFirstIP, dialog.m_nIPCount, dialog.m_strPorts);
}

void CHarbixDlg::CancelScan() {
  m_scanCancel = true;
  m_scanner.Cancel();
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->Info("Scan cancel asked for");
  UpdateStatusPartZero();
}
