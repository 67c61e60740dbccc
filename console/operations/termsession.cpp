/*
 * Runs the commands and copies of one operation over a shared SSH connection. Exec, Get and Put
 * each wrap their SSH call in a function object for Run, which opens the connection when needed,
 * makes the call and may repeat it once after a drop. The outermost session for a terminal owns
 * the connection and its state; nested ones reach it through Owner. CTerminalStep writes the
 * step's name and its right to repeat into that session, so a step has an effect only when created
 * after the session.
 */
#include "console/operations/termsession.h"

#include <algorithm>
#include <vector>

#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/operations/operationcontext.h"
#include "logging/logfactory.h"

CTerminalSession::CTerminalSession(COperationContext& context, CConfigurationTerminal& terminal)
    : m_context(context), m_terminal(terminal) {
  // Inner sessions must end before the outer one, since they keep a plain pointer to it; only the
  // outer one registers itself.
  m_outer = context.SessionOf(terminal);
  if (m_outer == nullptr) context.AddSession(terminal, *this);
}

CTerminalSession::~CTerminalSession() {
  if (m_outer != nullptr) return;
  m_ssh.Close();
  m_context.RemoveSession(*this);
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
  if (!BuildTerminalConnection(m_context, m_terminal, m_connection, &detail)) return false;
  // Counted before the attempt, so a failed connect counts too.
  ++m_connections;
  std::string error;
  if (!m_ssh.Connect(m_context.LibSSH2Logger(), m_connection.host, m_connection.port, m_connection.user,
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
  // m_called is never cleared, so after the first call a reopening gets a single attempt, even
  // when it fails in the connect.
  if (m_called || (failure != SSHConnectFailure::Connect && failure != SSHConnectFailure::Handshake)) return false;
  CLogger* log = m_context.Log();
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
  // A failure without a drop is the call's own and is not repeated.
  if (!owner.m_ssh.Dropped()) return false;
  owner.m_lostInStep = true;
  if (!owner.m_stepMayRetry || owner.m_stepReopened) return false;
  // Marked before reopening, so a failed attempt uses up the step's allowance too. In a repeatable
  // step that reads three files, a drop on the second is repaired, and another on the third makes
  // that copy fail.
  owner.m_stepReopened = true;
  CLogger* log = m_context.Log();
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
        // Run may make this call twice; clearing here drops what a lost first attempt left.
        output.clear();
        return ssh.Exec(m_context.LibSSH2Logger(), commandLine, &output, &error);
      },
      detail);
}

bool CTerminalSession::Get(const std::string& terminalPath, const std::string& localPath, std::string& detail) {
  return Run([&](CSSHConnection& ssh,
                 std::string& error) { return ssh.Get(m_context.LibSSH2Logger(), terminalPath, localPath, &error); },
             detail);
}

bool CTerminalSession::Put(const std::string& localPath, const std::string& terminalPath, int mode,
                           std::string& detail) {
  return Run(
      [&](CSSHConnection& ssh, std::string& error) {
        return ssh.Put(m_context.LibSSH2Logger(), localPath, terminalPath, &error, mode);
      },
      detail);
}

CTerminalStep::CTerminalStep(const COperationContext& context, const CConfigurationTerminal& terminal, const char* name,
                             bool mayRetry)
    : m_session(context.SessionOf(terminal)) {
  if (m_session == nullptr) return;
  m_name = m_session->m_step;
  m_mayRetry = m_session->m_stepMayRetry;
  m_reopened = m_session->m_stepReopened;
  m_session->m_step = name ? name : "";
  m_session->m_stepMayRetry = mayRetry;
  // A nested step gets a reopening of its own. The destructor puts the outer step's flag back, so
  // an inner reopening does not use up the outer one's.
  m_session->m_stepReopened = false;
}

CTerminalStep::~CTerminalStep() {
  if (m_session == nullptr) return;
  m_session->m_step = m_name;
  m_session->m_stepMayRetry = m_mayRetry;
  m_session->m_stepReopened = m_reopened;
}
