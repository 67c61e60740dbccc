// What one operation on terminals runs with: the services of the operations
// host, the operations' logger and the SSH sessions the operation opened.
//
// The worker that runs an operation makes its context and hands it down:
// every call that reaches a terminal (a command, a copy, a session, a step)
// takes it as its first argument, so what a function uses is in its
// signature. A context belongs to one thread; it must outlive the sessions
// opened on it. A call made outside any operation (a test, a tool) makes a
// context of its own, with the host's services or without.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "commonlib/stringlist.h"
#include "console/operations/operationnotices.h"
#include "crypto/ssh/sshsession.h"

class CConfigurationTerminal;
class CLogger;
class COperationContext;
class CTerminalSession;
class CVncRelays;
class ITerminalScriptTransport;
class ITerminalScriptFileTransport;
struct CRunningOperation;

// What the operations use of their host (COperationsHost implements it).
class IOperationServices {
 public:
  virtual ~IOperationServices() = default;

  // The generated-script transports (null: none).
  virtual ITerminalScriptTransport* ScriptTransport() const = 0;
  virtual ITerminalScriptFileTransport* ScriptFileTransport() const = 0;
  // The logger handed to the SSH sessions.
  virtual CLogger* LibSSH2Logger() const = 0;
  // Puts the files queued before a command; 0 with "the file transfer is
  // not available" when the host has no file transfer.
  virtual int PutFilesBeforeCommand(COperationContext& context, CConfigurationTerminal& terminal,
                                    std::string& errorText, std::string& errorDetail, const CStringArray& localFiles,
                                    const CStringArray& remoteFiles) = 0;
  // Hands a window command to the window.
  virtual void PostWindowCommand(OperationWindowId window, int commandId, std::int64_t value) = 0;
  // Shows an error text with a caption in a message box.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
  // Asks the window a question and waits for the answer until the host's
  // deadline; NoAnswer when none came.
  virtual QuestionAnswer Ask(OperationWindowId window, QuestionKind kind, const std::string& terminal,
                             const std::string& text, const std::string& pinnedFingerprint,
                             const std::string& offeredFingerprint) = 0;
  // Kept until the running operation of the terminal ends.
  virtual void NoteUnconfirmedHostKey(const CConfigurationTerminal& terminal, std::string text) = 0;
  // The relays between the VNC viewer and a VNC repeater.
  virtual CVncRelays& VncRelays() = 0;

  // ---- told by the workers ----
  virtual void OperationBegun(CConfigurationTerminal& terminal, const CRunningOperation& running) = 0;
  virtual void OperationEnding(CConfigurationTerminal& terminal, const CRunningOperation& running) = 0;
};

class COperationContext {
 public:
  // Without services: the libssh2 logger is fetched by its name, a window
  // command is only logged, a message box text goes to the error log, a
  // changed host key is refused, and neither the script transports, the
  // file transfer before a command nor the VNC relays are available.
  explicit COperationContext(IOperationServices* services = nullptr);
  ~COperationContext();
  COperationContext(const COperationContext&) = delete;
  COperationContext& operator=(const COperationContext&) = delete;

  IOperationServices* Services() const { return m_services; }
  // The operations' logger ("net.trevalo.Harbix.Client.TerminalOperations").
  CLogger* Log() const { return m_log; }
  // The logger handed to the SSH sessions.
  CLogger* LibSSH2Logger() const { return m_libssh2Log; }
  ITerminalScriptTransport* ScriptTransport() const;
  ITerminalScriptFileTransport* ScriptFileTransport() const;
  // Hands a window command to the window (logged at debug level).
  void PostWindowCommand(OperationWindowId window, int commandId, std::int64_t value) const;
  // Shows an error text with a caption in a message box.
  void ShowMessage(const std::string& text, const std::string& caption) const;
  // The host's VNC relays (null: none).
  CVncRelays* VncRelays() const;

  // The texts written "****" in the commands run on this context, in log
  // lines and error texts (CScopedCommandSecret, termcommand.h).
  std::vector<std::string>& CommandSecrets() { return m_commandSecrets; }
  const std::vector<std::string>& CommandSecrets() const { return m_commandSecrets; }

  // The session this context has open for the terminal (the outermost), or
  // null.
  CTerminalSession* SessionOf(const CConfigurationTerminal& terminal) const;

 private:
  friend class CTerminalSession;
  void AddSession(const CConfigurationTerminal& terminal, CTerminalSession& session);
  void RemoveSession(const CTerminalSession& session);

  IOperationServices* m_services;
  CLogger* m_log;
  CLogger* m_libssh2Log;
  std::vector<std::pair<const CConfigurationTerminal*, CTerminalSession*>> m_sessions;
  std::vector<std::string> m_commandSecrets;
};

// The question asked when the terminal's pinned host key changed: through the
// host's question service, to the window of the terminal's running
// operation, with the host's deadline. Empty (no question: the connection
// fails) without services.
std::function<SSHHostKeyDecision(const std::string&, const std::string&, const std::string&)> ChangedHostKeyQuestion(
    const COperationContext& context, const CConfigurationTerminal& terminal);
