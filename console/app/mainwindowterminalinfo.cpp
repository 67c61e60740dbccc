// What the main window tells of a terminal: the information text of the
// Welcome page in client-server mode, and the start of a certificate-file
// fetch, which runs on a worker of the operations host under a window id of
// its own; its finished notice, which the window receives on its own thread,
// goes to the caller's callback.
#include <wx/button.h>

#include "commonlib/labeltext.h"
#include "console/app/appglobals.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/operations/operationshost.h"
#include "console/ui/staticex.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/logfactory.h"

namespace {

// The Welcome page's text when no Linux terminal is selected.
constexpr UINT kLabelNoTerminalSelected = 246;

}  // namespace

void CHarbixDlg::ShowSelectionInformation(const wxTreeItemId& selected) {
  if (g_bClientServerMode == 0 || m_tabs == nullptr) return;
  const auto* terminal = m_tree->IsTerminalLinux(selected)
                             ? dynamic_cast<CConfigurationTerminal*>(m_tree->GetItemObject(selected))
                             : nullptr;
  m_tabs->SetWelcomeText(terminal != nullptr ? terminal->GetTerminalInfoHTML(g_bQelTermAdmin.load(), 2)
                                             : GetLabelText(GetInterfaceLanguage(), 0, kLabelNoTerminalSelected));
}

bool CHarbixDlg::StartCertificateFetch(CConfigurationTerminalLinux& terminal, CertificateFetchDone done) {
  COperationsHost* host = m_options.operationsHost;
  if (host == nullptr) {
    if (m_log->IsEnabledFor(LOG_LEVEL_ERROR))
      m_log->ErrorFormat("No operations host: certificate files of '%s' not fetched", terminal.GetName().c_str());
    return false;
  }
  AttachToHost(terminal);
  const OperationWindowId fetch = host->NewWindowId();
  // Kept before the start: the worker may end before the starter returns,
  // but its notice reaches this thread only afterwards.
  m_certificateFetches[fetch.value] = std::move(done);
  if (!terminal.StartFetchCertificateFiles(fetch)) {
    m_certificateFetches.erase(fetch.value);
    if (m_log->IsEnabledFor(LOG_LEVEL_WARN))
      m_log->WarnFormat("Certificate files of '%s' not fetched: the terminal is busy", terminal.GetName().c_str());
    return false;
  }
  return true;
}

bool CHarbixDlg::FinishCertificateFetch(const OperationFinishedNotice& notice) {
  auto found = m_certificateFetches.find(notice.window.value);
  if (found == m_certificateFetches.end()) return false;
  CertificateFetchDone done = std::move(found->second);
  m_certificateFetches.erase(found);
  if (done) done(notice);
  return true;
}

void CHarbixDlg::ClearTerminalInfoPanel() {
  for (CEditEx* field : {m_mac, m_ip, m_userNameEdit, m_serial})
    if (field != nullptr) field->SetText("");
  if (m_termInfo != nullptr) ShowTerminalInfo(std::string());
  for (CStaticEx* field : {m_model, m_upTime, m_heartbeat})
    if (field != nullptr) field->SetText("");
  m_shownStatus.Clear();
  if (m_sendButton != nullptr) m_sendButton->Enable(false);
}
