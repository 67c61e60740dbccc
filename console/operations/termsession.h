// The SSH session of one operation on a Linux terminal: the connection is
// built once (direct, SSH proxy or console gateway), its host key checked
// once and root authenticated once, and it serves every command and copy of
// the operation until the operation closes it.
//
// An operation opens a CTerminalSession on its context (operationcontext.h);
// the transport of the commands and copies (termcommand.cpp, termfiles.cpp)
// finds it there for the same terminal and uses its connection, and a call
// made outside any session opens one for itself alone. A session opened
// while another one is open for the same terminal on the same context is
// the outer one.
// The connection opens at the first command or copy: a virtual terminal or
// the script transport never opens one.
//
// A connection that fails in its connect or key exchange before the
// session's first command or copy is tried once more on a fresh connection,
// whatever the operation: nothing has reached the terminal yet. A changed
// host key and a refused login are never tried again.
//
// The operation names what it is doing with CTerminalStep. When the
// connection drops during a step that may be repeated (reading), it is
// opened again once and the command or copy runs again; otherwise the
// command or copy fails, and its error text says in which step
// (ConnectionLostSuffix: " while sending side files").
#pragma once

#include <string>

#include "console/operations/termconnection.h"
#include "crypto/ssh/sshsession.h"

class CConfigurationTerminal;
class COperationContext;

class CTerminalSession {
 public:
  // The context must outlive the session.
  CTerminalSession(COperationContext& context, CConfigurationTerminal& terminal);
  ~CTerminalSession();
  CTerminalSession(const CTerminalSession&) = delete;
  CTerminalSession& operator=(const CTerminalSession&) = delete;

  // One command line; its output in `output`. On failure `detail` holds the
  // SSH layer's text.
  bool Exec(const std::string& commandLine, std::string& output, std::string& detail);
  bool Get(const std::string& terminalPath, const std::string& localPath, std::string& detail);
  bool Put(const std::string& localPath, const std::string& terminalPath, int mode, std::string& detail);

  // The connection as last built (address and port for error texts).
  const CTerminalConnection& Connection() const;
  const std::string& KeyUsed() const;
  // After a failed call: " while <step>" when the connection dropped and
  // could not be opened again for the step, else "".
  std::string ConnectionLostSuffix() const;
  // How many times a connection was opened (tests, logs).
  int ConnectionCount() const;

 private:
  friend class CTerminalStep;
  template <typename Call>
  bool Run(Call&& call, std::string& detail);
  bool EnsureOpen(std::string& detail);
  bool Open(std::string& detail);
  CTerminalSession& Owner() { return m_outer ? *m_outer : *this; }
  const CTerminalSession& Owner() const { return m_outer ? *m_outer : *this; }

  COperationContext& m_context;
  CConfigurationTerminal& m_terminal;
  CTerminalSession* m_outer = nullptr;
  CTerminalConnection m_connection;
  CSSHConnection m_ssh;
  std::string m_step;  // what the operation is doing ("" none)
  bool m_stepMayRetry = false;
  bool m_stepReopened = false;  // the step used its one reopening
  bool m_lostInStep = false;    // the last call failed with the connection
  bool m_called = false;        // a command or copy went out on a connection
  int m_connections = 0;
};

// While one lives, the terminal's session (when one is open on the context)
// is in the named step; whether a dropped connection may be opened again
// and the command or copy repeated. Steps nest; the outer one comes back.
class CTerminalStep {
 public:
  CTerminalStep(const COperationContext& context, const CConfigurationTerminal& terminal, const char* name,
                bool mayRetry);
  ~CTerminalStep();
  CTerminalStep(const CTerminalStep&) = delete;
  CTerminalStep& operator=(const CTerminalStep&) = delete;

 private:
  CTerminalSession* m_session;
  std::string m_name;
  bool m_mayRetry = false;
  bool m_reopened = false;
};

// Step names, as error texts show them after "while".
inline constexpr const char* kStepReadingInformation = "reading the terminal's information";
inline constexpr const char* kStepReadingConfiguration = "reading the configuration";
inline constexpr const char* kStepReadingSideFiles = "reading side files";
inline constexpr const char* kStepSendingConfiguration = "sending the configuration";
inline constexpr const char* kStepSendingSideFiles = "sending side files";
inline constexpr const char* kStepSendingQueuedFiles = "sending the template's files";
inline constexpr const char* kStepRestartingServices = "restarting services";
