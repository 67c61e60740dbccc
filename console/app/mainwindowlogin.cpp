// The main window's session on the fleet server (client-server mode): the
// login loop, the log-out at exit and before a new login, and the timer's
// poll of the server's last update. Every request runs away from the GUI
// thread. The login's request is answered like the others: the window
// answers meanwhile, says that the login is under way, and leaving it then
// gives the login up. The log-out at exit waits for its answer with the
// window's events flowing (its timer, the answers of other requests).
#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <optional>

#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "commonlib/serveraddress.h"
#include "console/app/appglobals.h"
#include "console/app/mainwindow.h"
#include "console/settings/registrysettings.h"
#include "console/settings/settingswrite.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/serverparamsdlgrules.h"
#include "console/ui/treectrlgroupterm.h"
#include "console/ui/userpassworddlg.h"
#include "logging/logfactory.h"

namespace {

// Set on the GUI thread around a login: the timer and the boxes keep the
// events flowing while the dialog is open, and a second request meanwhile
// does nothing.
bool g_loginRunning = false;
// Set on the GUI thread around a poll of the server: a tick that comes
// while a poll's request or box is open returns at once.
bool g_pollRunning = false;

using label_text::Label;

class CFlagScope {
 public:
  explicit CFlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
  ~CFlagScope() { m_flag = false; }
  CFlagScope(const CFlagScope&) = delete;
  CFlagScope& operator=(const CFlagScope&) = delete;

 private:
  bool& m_flag;
};

// Counts the window's login dialogs and poll boxes open now: the exit waits
// until they are closed, as it does for its own question.
class CDepthScope {
 public:
  explicit CDepthScope(int& depth) : m_depth(depth) { ++m_depth; }
  ~CDepthScope() { --m_depth; }
  CDepthScope(const CDepthScope&) = delete;
  CDepthScope& operator=(const CDepthScope&) = delete;

 private:
  int& m_depth;
};

// How long the exit waits for the server's answer to its log-out.
constexpr std::chrono::seconds kLogoutAtExitWait{15};

// Runs `work` on a thread of its own and waits for its result, handed back
// through `post`, in an event loop of its own: the timer and the calls
// posted to the GUI thread go on meanwhile, the windows take no input.
// Nothing when `limit` (if given) passes first; the thread then ends on its
// own and its result is dropped.
template <typename Result>
std::optional<Result> AwaitAway(CFleetServer::Post post, std::function<Result()> work,
                                std::chrono::milliseconds limit = std::chrono::milliseconds::zero()) {
  struct State {
    std::optional<Result> result;
    wxEventLoopBase* loop = nullptr;
  };
  auto state = std::make_shared<State>();
  CFleetServer::Start<Result>(std::move(post), std::move(work), [state](const Result& result) {
    state->result = result;
    if (state->loop != nullptr && state->loop->IsRunning()) state->loop->ScheduleExit();
  });
  wxWindowDisabler noInput;
  wxBusyCursor busy;
  wxGUIEventLoop loop;
  wxTimer deadline;
  if (limit.count() > 0) {
    deadline.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) {
      if (loop.IsRunning()) loop.ScheduleExit();
    });
    deadline.StartOnce(static_cast<int>(limit.count()));
  }
  state->loop = &loop;
  loop.Run();
  state->loop = nullptr;
  deadline.Stop();
  return state->result;
}

}  // namespace

bool CHarbixDlg::IsLoginRunning() { return g_loginRunning; }

void CHarbixDlg::LoginToServer(bool notifyFirst) {
  if (g_loginRunning || m_shuttingDown) {
    if (m_log->IsEnabledFor(LOG_LEVEL_DEBUG)) m_log->Debug("A login is already running: the request is ignored");
    return;
  }
  // Set from here until the login has ended (logged in, or the console
  // ends): a second request meanwhile does nothing.
  g_loginRunning = true;
  m_initialLoad = 1;
  m_loginUser = CRegistrySettings::GetUserLastLogin();
  m_loginPassword.clear();
  if (notifyFirst) {
    CDepthScope open(m_serverDialogs);
    // Changes listed as not made are errors: caption and icon say so.
    const std::string notice = LostSessionNotice();
    const bool lostEdits = notice != Label(94);
    ShowMessage(notice, Label(lostEdits ? 120 : 121), wxOK | (lostEdits ? wxICON_ERROR : wxICON_INFORMATION));
  }
  AskForLogin();
}

void CHarbixDlg::AskForLogin() {
  int result = IDCANCEL;
  {
    CDepthScope open(m_serverDialogs);
    CUserPasswordDlg dialog(this);
    dialog.m_strUserName = m_loginUser;
    dialog.m_strPassword = m_loginPassword;
    // One read of the server's address per attempt: the caption, the
    // parameters and the request take it (the parameters' OK may give a
    // new one, which they set), whatever changes in the store meanwhile.
    dialog.m_strServerHost = ConfiguredServerHostName();
    SetFleetServerAddress(dialog.m_strServerHost);
    if (m_forcedClosePending) {
      // The system closes the window: no further attempt.
    } else if (m_options.loginDialog) {
      result = m_options.loginDialog(dialog);
    } else {
      m_loginDialog = &dialog;
      result = dialog.DoModal();
      m_loginDialog = nullptr;
    }
    m_loginUser = dialog.m_strUserName;
    m_loginPassword = dialog.m_strPassword;
  }
  if (result != IDOK || m_forcedClosePending) {
    EndLoginAndConsole("Login cancelled: the console ends");
    return;
  }
  // What the dialog's parameters stored (server, certificate check,
  // proxy) holds from this attempt on.
  LoadRestSessionSettings();
  SetStatusPartText(3, GetServerUrl());
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("Logging in to %s as '%s'", GetServerUrl().c_str(), m_loginUser.c_str());
  // The request runs away from the window, which answers meanwhile and
  // says that the login is under way; its answer comes back here.
  m_loginWaiting = true;
  m_loginServerUrl = GetServerUrl();
  UpdateStatusPartZero();
  UpdateCommandStates();
  struct LoginAnswer {
    CFleetServerResult result;
    bool admin = false;
  };
  CFleetServer::Start<LoginAnswer>(
      GuiPost(),
      [server = FleetServer(), user = m_loginUser, password = m_loginPassword] {
        LoginAnswer login;
        login.result = server.Login(user, password, login.admin);
        return login;
      },
      [this](const LoginAnswer& answer) { LoginAnswered(answer.result, answer.admin); });
}

void CHarbixDlg::LoginAnswered(const CFleetServerResult& login, bool admin) {
  // A login given up meanwhile: the console is ending.
  if (!m_loginWaiting || m_shuttingDown) return;
  m_loginWaiting = false;
  UpdateStatusPartZero();
  UpdateCommandStates();
  if (login.ok) {
    m_loginPassword.clear();
    CSettingsWrite lastLogin;
    lastLogin.Put(CRegistrySettings::GetUserLastLogin(), m_loginUser, &CRegistrySettings::SetUserLastLogin);
    if (!lastLogin.Ok() && m_log->IsEnabledFor(LOG_LEVEL_WARN)) m_log->Warn("Unable to store the last login");
    g_bQelTermAdmin = admin ? 1 : 0;
    m_forcePoll = true;
    m_initialLoad = 1;
    m_userName = m_loginUser;
    // The right shows in the status bar and in the tree's tips too.
    SetExpertStatus(admin);
    m_tree->SetAdministrator(admin);
    if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
      m_log->InfoFormat("Logged in as '%s'%s", m_userName.c_str(), admin ? " (administrator)" : "");
    g_loginRunning = false;
    PostCommand(kCmdWindowTitle);
    // Changes that met the ended session and were not made, told after a
    // login that did not show them (one was running already).
    ShowLostEdits();
    return;
  }
  if (m_log->IsEnabledFor(LOG_LEVEL_WARN)) m_log->WarnFormat("Login refused (%s)", login.error.c_str());
  {
    CDepthScope open(m_serverDialogs);
    ShowMessage(FormatLabelText(GetInterfaceLanguage(), 0, 235, login.error.c_str()), Label(1), wxOK | wxICON_ERROR);
  }
  // A close the system forced while the box was open ends the loop there.
  AskForLogin();
}

bool CHarbixDlg::GiveUpWaitingLogin() {
  if (!m_loginWaiting) return false;
  m_loginWaiting = false;
  // Its request stops at once: no answer is waited for.
  FleetServer().GiveUp();
  EndLoginAndConsole("Login given up while it waited for the server: the console ends");
  return true;
}

void CHarbixDlg::EndLoginAndConsole(const char* why) {
  // Cancel ends the console: the window's stop sequence (stop flag, ping
  // thread, workers), without the exit question and without a log-out.
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->Info(why);
  m_loginPassword.clear();
  m_forcedClosePending = false;
  g_loginRunning = false;
  UpdateStatusPartZero();
  Shutdown(false);
}

namespace {

// The changes not made, a line each after the heading.
std::string LostEditsText(const std::vector<std::string>& edits) {
  if (edits.empty()) return std::string();
  std::string text = Label(1125);
  for (const std::string& edit : edits) text += "\n- " + edit;
  return text;
}

}  // namespace

std::string CHarbixDlg::LostSessionNotice() {
  const std::string lost = LostEditsText(m_tree->TakeLostEdits());
  return lost.empty() ? Label(94) : Label(94) + "\n\n" + lost;
}

void CHarbixDlg::ShowLostEdits() {
  const std::string lost = LostEditsText(m_tree->TakeLostEdits());
  if (lost.empty()) return;
  ShowMessage(lost, Label(120), wxOK | wxICON_ERROR);
}

void CHarbixDlg::CloseLoginDialog() {
  if (m_loginDialog != nullptr && m_loginDialog->IsModal()) m_loginDialog->EndDialog(IDCANCEL);
}

void CHarbixDlg::LogoutAtExit() {
  if (g_bClientServerMode == 0 || !m_restSession || !FleetServer().IsLoggedIn()) return;
  // Bounded: a server that does not answer does not hold the exit.
  const std::optional<CFleetServerResult> answer = AwaitAway<CFleetServerResult>(
      GuiPost(), [server = FleetServer()] { return server.Logout(); }, kLogoutAtExitWait);
  const CFleetServerResult logout =
      answer ? *answer
             : CFleetServerResult{
                   false, StrFormat("no answer within %d seconds", static_cast<int>(kLogoutAtExitWait.count()))};
  const std::string& error = logout.error;
  if (logout.ok) {
    if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->Info("Logged out of the fleet server");
    return;
  }
  if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->ErrorFormat("Unable to logout (%s)", error.c_str());
  ShowMessage(FormatLabelText(GetInterfaceLanguage(), 0, 237, error.c_str()), Label(1), wxOK | wxICON_ERROR);
}

void CHarbixDlg::LogoutAndLoginAgain() {
  // The request runs away from the window; its answer comes back here.
  CFleetServer::Start<CFleetServerResult>(
      GuiPost(), [server = FleetServer()] { return server.Logout(); },
      [this](const CFleetServerResult& logout) {
        if (m_shuttingDown) return;
        if (logout.ok) {
          PostCommand(kCommandLoginAgain);
          return;
        }
        ShowMessage(FormatLabelText(GetInterfaceLanguage(), 0, 237, logout.error.c_str()), Label(1),
                    wxOK | wxICON_ERROR);
      });
}

void CHarbixDlg::PollServer(std::chrono::steady_clock::time_point now) {
  if (m_pollRequest) return;
  if (m_log->IsEnabledFor(LOG_LEVEL_DEBUG)) m_log->Debug("Querying server for last update...");
  // The request runs away from the window; its answer comes back here.
  m_pollRequest = true;
  const bool forced = m_forcePoll;
  FleetServer().StartGetLastUpdate(
      GuiPost(), [this, forced](const CFleetServerResult& result, const std::string& stamp, bool loggedIn) {
        m_pollRequest = false;
        if (m_shuttingDown) return;
        PollAnswered(result, stamp, loggedIn, forced);
      });
  m_nextPoll = now + std::chrono::seconds(m_pollInterval);
}

void CHarbixDlg::PollAnswered(const CFleetServerResult& result, const std::string& stamp, bool loggedIn, bool forced) {
  CFlagScope running(g_pollRunning);
  if (result.ok) {
    if (stamp != m_serverStamp || forced) {
      if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
        m_log->InfoFormat("Server has been updated, sending a request for reloading tree (%s != %s).",
                          m_serverStamp.c_str(), stamp.c_str());
      m_serverStamp = stamp;
      m_tree->ReloadTree(&m_initialLoad);
      UpdateVersionStatus();
    } else if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) {
      m_log->Info("No update on server.");
    }
  } else if (loggedIn) {
    if (m_log->IsEnabledFor(LOG_LEVEL_ERROR))
      m_log->ErrorFormat("Unable to get last server update (%s)", result.error.c_str());
    CDepthScope open(m_serverDialogs);
    ShowMessage(result.error, Label(120), wxOK | wxICON_ERROR);
  } else {
    // The session is gone: the login comes back (a login running already
    // lets the request pass).
    PostCommand(kCommandLoginAgain);
  }
  if (m_forcedClosePending && m_serverDialogs == 0) {
    m_forcedClosePending = false;
    Exit(false);
  }
}

bool CHarbixDlg::IsPollRunning() { return g_pollRunning; }
