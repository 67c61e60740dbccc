#include "console/operations/termsession.h"

#include <algorithm>
#include <vector>

#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/operations/operationshost.h"
#include "logging/logfactory.h"

namespace {
// The sessions open on this thread, the innermost last.
thread_local std::vector<CTerminalSession*> t_sessions;
}  // namespace

CTerminalSession::CTerminalSession(CConfigurationTerminal& terminal) : m_terminal(terminal) {
  m_outer = Find(terminal);
  if (m_outer == nullptr) t_sessions.push_back(this);
}

CTerminalSession::~CTerminalSession() {
  if (m_outer != nullptr) return;
  m_ssh.Close();
  auto at = std::find(t_sessions.begin(), t_sessions.end(), this);
  if (at != t_sessions.end()) t_sessions.erase(at);
}

CTerminalSession* CTerminalSession::Find(const CConfigurationTerminal& terminal) {
  for (auto it = t_sessions.rbegin(); it != t_sessions.rend(); ++it) {
    if (&(*it)->m_terminal == &terminal) return *it;
  }
  return nullptr;
}

const CTerminalConnection& CTerminalSession::Connection() const { return Owner().m_connection; }
const std::string& CTerminalSession::KeyUsed() const { return Owner().m_ssh.KeyUsed(); }
int CTerminalSession::ConnectionCount() const { return Owner().m_connections; }

std::string CTerminalSession::ConnectionLostSuffix() const {
  const CTerminalSession& owner = Owner();
  if (!owner.m_lostInStep || owner.m_step.empty()) return {};
  return " while " + owner.m_step;
}

bool CTerminalSession::Open(std::string& detail) {
  // Built at every opening: a step may have changed the terminal's port.
  BuildTerminalConnection(m_terminal, m_connection);
  ++m_connections;
  std::string error;
  if (!m_ssh.Connect(LibSSH2LoggerOf(m_terminal), m_connection.host, m_connection.port, m_connection.user,
                     m_connection.password, m_connection.keyFiles, &m_connection.proxy, &error, false, -1,
                     &m_connection.identity)) {
    detail = error;
    return false;
  }
  return true;
}

bool CTerminalSession::EnsureOpen(std::string& detail) {
  if (m_ssh.IsOpen()) return true;
  if (Open(detail)) return true;
  // Nothing has gone out yet and the terminal neither showed another host
  // key nor refused the login: one more try on a fresh connection.
  const SSHConnectFailure failure = m_ssh.ConnectFailure();
  if (m_called || (failure != SSHConnectFailure::Connect && failure != SSHConnectFailure::Handshake)) return false;
  CLogger* log = TerminalOperationsLogger();
  if (log && log->IsEnabledFor(LOG_LEVEL_WARN))
    log->WarnFormat("Terminal '%s' - connection failed before any command (%s), connecting again...",
                    m_terminal.GetDisplayLabel().c_str(), detail.c_str());
  return Open(detail);
}

template <typename Call>
bool CTerminalSession::Run(Call&& call, std::string& detail) {
  CTerminalSession& owner = Owner();
  owner.m_lostInStep = false;
  if (!owner.EnsureOpen(detail)) return false;
  owner.m_called = true;
  if (call(owner.m_ssh, detail)) return true;
  if (!owner.m_ssh.Dropped()) return false;
  owner.m_lostInStep = true;
  if (!owner.m_stepMayRetry || owner.m_stepReopened) return false;
  owner.m_stepReopened = true;
  CLogger* log = TerminalOperationsLogger();
  if (log && log->IsEnabledFor(LOG_LEVEL_WARN))
    log->WarnFormat("Terminal '%s' - connection lost while %s (%s), connecting again...",
                    m_terminal.GetDisplayLabel().c_str(), owner.m_step.empty() ? "working" : owner.m_step.c_str(),
                    detail.c_str());
  std::string retryDetail;
  if (!owner.EnsureOpen(retryDetail)) {
    detail = retryDetail;
    return false;
  }
  owner.m_lostInStep = false;
  if (call(owner.m_ssh, detail)) return true;
  owner.m_lostInStep = owner.m_ssh.Dropped();
  return false;
}

bool CTerminalSession::Exec(const std::string& commandLine, std::string& output, std::string& detail) {
  return Run(
      [&](CSSHConnection& ssh, std::string& error) {
        output.clear();
        return ssh.Exec(LibSSH2LoggerOf(m_terminal), commandLine, &output, &error);
      },
      detail);
}

bool CTerminalSession::Get(const std::string& terminalPath, const std::string& localPath, std::string& detail) {
  return Run([&](CSSHConnection& ssh,
                 std::string& error) { return ssh.Get(LibSSH2LoggerOf(m_terminal), terminalPath, localPath, &error); },
             detail);
}

bool CTerminalSession::Put(const std::string& localPath, const std::string& terminalPath, int mode,
                           std::string& detail) {
  return Run(
      [&](CSSHConnection& ssh, std::string& error) {
        return ssh.Put(LibSSH2LoggerOf(m_terminal), localPath, terminalPath, &error, mode);
      },
      detail);
}

CTerminalStep::CTerminalStep(const CConfigurationTerminal& terminal, const char* name, bool mayRetry)
    : m_session(CTerminalSession::Find(terminal)) {
  if (m_session == nullptr) return;
  m_name = m_session->m_step;
  m_mayRetry = m_session->m_stepMayRetry;
  m_reopened = m_session->m_stepReopened;
  m_session->m_step = name ? name : "";
  m_session->m_stepMayRetry = mayRetry;
  m_session->m_stepReopened = false;
}

CTerminalStep::~CTerminalStep() {
  if (m_session == nullptr) return;
  m_session->m_step = m_name;
  m_session->m_stepMayRetry = m_mayRetry;
  m_session->m_stepReopened = m_reopened;
}
