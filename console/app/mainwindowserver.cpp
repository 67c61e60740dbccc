// The main window's fleet server commands: the session's settings, the
// terminal statistics page, the login and the log-out commands.
#include <wx/msgdlg.h>

#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "commonlib/serveraddress.h"
#include "console/app/mainwindow.h"
#include "console/app/statisticspage.h"
#include "console/settings/registrysettings.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/treectrlgroupterm.h"
#include "crypto/storedvalue.h"
#include "logging/logfactory.h"

namespace {

using label_text::Label;

}  // namespace

CRestSession& CHarbixDlg::RestSession() {
  if (!m_restSession) m_restSession = CFleetServer::NewSession();
  return *m_restSession;
}

CFleetServer CHarbixDlg::FleetServer() {
  RestSession();
  return CFleetServer(m_restSession, m_log);
}

bool CHarbixDlg::OnServerOrScanCommand(int command) {
  switch (command) {
    case kCmdStatistics: OpenStatisticsPage(); return true;
    case kCmdScan: ScanNetwork(); return true;
    case kCmdCancelScan: CancelScan(); return true;
    case kCommandLoginAgain:
    case kCmdFirstLogin:
      // Requests to log in again are posted when a reply found the session
      // ended; several replies may find it at once. Once one of them has
      // logged in, the others have nothing left to do.
      if (command == kCommandLoginAgain && !IsLoginRunning() && FleetServer().IsLoggedIn()) {
        if (m_log->IsEnabledFor(LOG_LEVEL_DEBUG)) m_log->Debug("Logged in again meanwhile: the request is ignored");
        ShowLostEdits();
        return true;
      }
      // A request while a login runs does nothing (the login's dialog keeps
      // the events flowing).
      ++m_loginRequests;
      if (m_log->IsEnabledFor(LOG_LEVEL_DEBUG)) m_log->DebugFormat("Login asked for (command %d)", command);
      LoginToServer(command == kCommandLoginAgain);
      return true;
    case kCmdLogout: LogoutAndLoginAgain(); return true;
    default: return false;
  }
}

void CHarbixDlg::LoadRestSessionSettings() { FleetServer().LoadSessionSettings(); }

void CHarbixDlg::OpenStatisticsPage() {
  // The request runs away from the window; the result comes back here.
  CFleetServer::Start<CStatisticsPageResult>(
      GuiPost(),
      [server = FleetServer(), logger = m_log, url = GetServerUrl(), browser = CRegistrySettings::GetBrowserPath()] {
        return ::OpenStatisticsPage(server, logger, url, browser, LaunchProgram);
      },
      [this](const CStatisticsPageResult& result) { StatisticsPageOpened(result); });
}

void CHarbixDlg::StatisticsPageOpened(const CStatisticsPageResult& result) {
  if (m_shuttingDown) return;
  const WORD language = GetInterfaceLanguage();
  switch (result.outcome) {
    case CStatisticsPageResult::Outcome::Opened: return;
    case CStatisticsPageResult::Outcome::LoginNeeded: PostCommand(kCommandLoginAgain); return;
    case CStatisticsPageResult::Outcome::NoNewSession:
      ShowMessage(FormatLabelText(language, 0, 236, result.text.c_str()), Label(120), wxOK | wxICON_ERROR);
      return;
    case CStatisticsPageResult::Outcome::Failed:
      ShowMessage(FormatLabelText(language, 0, 235, result.text.c_str()), Label(120), wxOK | wxICON_ERROR);
      return;
    case CStatisticsPageResult::Outcome::LaunchFailed:
      ShowMessage(StrFormat("Unable to open the statistics page (%s)", result.text.c_str()), Label(120),
                  wxOK | wxICON_ERROR);
      return;
  }
}
