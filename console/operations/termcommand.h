// One shell command run as root on a Linux terminal, with its standard
// output as lines.
#pragma once

#include <string>

#include "commonlib/stringlist.h"

class CConfigurationTerminal;
class CLogger;
class COperationContext;

// The generated-script transport (the external SSH tools with the saved
// session), selected by NoLibSSH2; a part of the operations host
// (COperationsHostParts). Without one, a command under that selection fails
// with "the script transport is not available".
class ITerminalScriptTransport {
 public:
  virtual ~ITerminalScriptTransport() = default;
  virtual int ExecuteCommand(COperationContext& context, CConfigurationTerminal& terminal, std::string& errorText,
                             std::string& errorDetail, const char* command, CStringArray* outputLines) = 0;
};

// Runs `command` (one line; several commands joined by ';') on the terminal
// through the selected transport (the script transport: the context's). 1 on success, with the output lines
// appended to *outputLines and the key file that logged in in *keyFileUsed
// (both optional); 0 with errorText, and errorDetail where the transport has
// one. A virtual terminal runs no command. The terminal's status is left
// alone: callers record the result. Through the SSH library the command runs
// on the connection of the context's CTerminalSession (termsession.h), or
// on one of its own when the context has none open for the terminal.
int ExecuteTerminalCommand(COperationContext& context, CConfigurationTerminal& terminal, std::string& errorText,
                           std::string& errorDetail, const char* command, CStringArray* outputLines = nullptr,
                           std::string* keyFileUsed = nullptr);

// ExecuteTerminalCommand with the terminal's own error detail as its detail
// (WithTerminalErrorDetail): true, or false with *errorText (when given) set
// to the error text.
bool RunTerminalCommand(COperationContext& context, CConfigurationTerminal& terminal, const std::string& command,
                        std::string* errorText, CStringArray* outputLines = nullptr);

// While one lives, the commands run on the context are logged and named in
// error texts with `secret` written "****" (a password hash sent inside a
// command never reaches the log). Scopes nest.
class CScopedCommandSecret {
 public:
  CScopedCommandSecret(COperationContext& context, std::string secret);
  ~CScopedCommandSecret();
  CScopedCommandSecret(const CScopedCommandSecret&) = delete;
  CScopedCommandSecret& operator=(const CScopedCommandSecret&) = delete;

 private:
  COperationContext& m_context;
};
// The text with the context's command secrets written "****".
std::string MaskCommandSecrets(const COperationContext& context, std::string text);

// A text longer than 79 characters: its first 77 and "..." (log lines and
// error texts name commands this way).
std::string ShortenText(const std::string& text);

// The command ends by restarting or powering off the terminal: its last
// command is reboot, poweroff, halt or shutdown.
bool IsPowerCommand(const std::string& command);
// The connection ended without the command's exit status: the external
// tool's "Server unexpectedly closed network connection", or the SSH
// session's channel that could not be closed.
bool IsDisconnectWithoutExitStatus(const std::string& errorDetail);
// The normal end of a power command: the terminal went down and ended the
// connection without the command's exit status. Recorded as no error, and
// logged at the information level.
bool PowerCommandWentDown(const std::string& command, const std::string& errorDetail);
// Logs a command that did not succeed ("<text> - <detail>"): an error, or
// information for a power command that went down as it asks.
void LogCommandFailure(CLogger* log, const std::string& command, const std::string& errorText,
                       const std::string& errorDetail);
