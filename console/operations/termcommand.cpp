/*
 * Runs one shell command on a terminal and turns its output into lines, while keeping registered
 * secrets out of the logged command and the error text. ExecuteTerminalCommand refuses virtual
 * terminals, then hands the command either to the script transport or to ExecuteThroughLibrary,
 * which uses the context's open session or a temporary one. Secrets live in a list on the context:
 * CScopedCommandSecret adds and removes them, and MaskCommandSecrets reads the list whenever a
 * command is about to be logged or quoted. The remaining functions judge a failed command, so that
 * a reboot that cut its own connection is not logged as an error.
 */
#include "console/operations/termcommand.h"

#include <chrono>
#include <memory>
#include <vector>

#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/operations/operationcontext.h"
#include "console/operations/termconnection.h"
#include "console/operations/termsession.h"
#include "logging/logfactory.h"

namespace {

long long NowMs() {
  // The steady clock keeps elapsed times right even if the system time is changed while a command
  // runs.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Lines at each line feed; a carriage return stays in its line, a last line
// without line feed counts.
CStringArray SplitOutputLines(const std::string& output) {
  CStringArray lines;
  size_t start = 0;
  // Empty lines in the middle are kept, but a final line feed adds none: "a\n\nb\n" gives "a", ""
  // and "b", and empty output gives no lines.
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(output.substr(start));
      break;
    }
    lines.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

int ExecuteThroughLibrary(COperationContext& context, CConfigurationTerminal& terminal, const std::string& label,
                          std::string& errorText, std::string& errorDetail, const char* command,
                          CStringArray* outputLines, std::string* keyFileUsed) {
  CLogger* log = context.Log();
  // The operation's session, or one for this command alone.
  CTerminalSession* session = context.SessionOf(terminal);
  // Declared outside the if so that a temporary session lives until the function returns; its
  // host, lost-connection suffix and key are still read after Exec.
  std::unique_ptr<CTerminalSession> own;
  if (session == nullptr) session = (own = std::make_unique<CTerminalSession>(context, terminal)).get();
  std::string output, error;
  if (!session->Exec(command, output, error)) {
    // Masking comes before shortening: a cut through the middle of a secret would leave a piece
    // that no longer matches and would stay readable.
    errorText =
        StrFormat("unable to execute command '%s' on %s:%d", ShortenText(MaskCommandSecrets(context, command)).c_str(),
                  session->Connection().host.c_str(), static_cast<int>(terminal.GetConfiguredPort())) +
        session->ConnectionLostSuffix();
    errorDetail = error;
    LogCommandFailure(log, command, errorText, errorDetail);
    return 0;
  }
  const std::string keyUsed = session->KeyUsed();
  if (log && log->IsEnabledFor(LOG_LEVEL_DEBUG))
    log->DebugFormat("Terminal '%s' - private key file used: '%s'", label.c_str(), keyUsed.c_str());
  if (keyFileUsed) *keyFileUsed = keyUsed;
  const bool debug = log && log->IsEnabledFor(LOG_LEVEL_DEBUG);
  for (const std::string& line : SplitOutputLines(output)) {
    if (debug) log->DebugFormat("STDOUT:%s", line.c_str());
    if (outputLines) outputLines->push_back(line);
  }
  if (outputLines && debug) log->DebugFormat(" %u lines in STDOUT", static_cast<unsigned>(outputLines->size()));
  return 1;
}

}  // namespace

bool RunTerminalCommand(COperationContext& context, CConfigurationTerminal& terminal, const std::string& command,
                        std::string* errorText, CStringArray* outputLines) {
  return WithTerminalErrorDetail(terminal, errorText, [&](std::string& error, std::string& detail) {
    return ExecuteTerminalCommand(context, terminal, error, detail, command.c_str(), outputLines);
  });
}

CScopedCommandSecret::CScopedCommandSecret(COperationContext& context, std::string secret) : m_context(context) {
  // The destructor removes the last entry, whichever it is, so scopes on one context must end in
  // the reverse order of their creation.
  m_context.CommandSecrets().push_back(std::move(secret));
}
CScopedCommandSecret::~CScopedCommandSecret() { m_context.CommandSecrets().pop_back(); }

std::string MaskCommandSecrets(const COperationContext& context, std::string text) {
  for (const std::string& secret : context.CommandSecrets()) {
    // An empty secret matches at every position, so the loop below would insert stars without end.
    if (secret.empty()) continue;
    // The search resumes after the four stars just written. Otherwise a secret made of stars, such
    // as "*", would be found again in its own mask forever.
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 4))
      text.replace(at, secret.size(), "****");
  }
  return text;
}

int ExecuteTerminalCommand(COperationContext& context, CConfigurationTerminal& terminal, std::string& errorText,
                           std::string& errorDetail, const char* command, CStringArray* outputLines,
                           std::string* keyFileUsed) {
  if (command == nullptr) command = "";
  // Checked before the folders are created or anything is sent, so a virtual terminal fails with
  // an error text only.
  if (!terminal.m_virtualFolder.empty()) {
    errorText =
        StrFormat("Call to commmands '%s' for a virtual terminal", MaskCommandSecrets(context, command).c_str());
    return 0;
  }
  terminal.CreateTerminalDirs();

  CLogger* log = context.Log();
  const std::string label = terminal.GetDisplayLabel();
  if (log && log->IsEnabledFor(LOG_LEVEL_INFO))
    log->InfoFormat("Terminal '%s' - Executing command '%s' ...", label.c_str(),
                    ShortenText(MaskCommandSecrets(context, command)).c_str());
  if (log && log->IsEnabledFor(LOG_LEVEL_DEBUG))
    log->DebugFormat("Terminal '%s' - Full command line: %s", label.c_str(),
                     MaskCommandSecrets(context, command).c_str());

  const long long started = NowMs();
  int result;
  if (UseScriptTransport()) {
    ITerminalScriptTransport* scripts = context.ScriptTransport();
    if (scripts == nullptr) {
      errorText = "the script transport is not available";
      return 0;
    }
    // This transport is not given keyFileUsed, so the caller's string keeps its earlier value on
    // this path.
    result = scripts->ExecuteCommand(context, terminal, errorText, errorDetail, command, outputLines);
  } else {
    result = ExecuteThroughLibrary(context, terminal, label, errorText, errorDetail, command, outputLines, keyFileUsed);
  }
  // Only success is logged here; on the library path ExecuteThroughLibrary has already logged the
  // failure.
  if (result && log && log->IsEnabledFor(LOG_LEVEL_INFO))
    log->InfoFormat("Terminal '%s' - Command executed (%u ms).", label.c_str(),
                    static_cast<unsigned>(NowMs() - started));
  return result ? 1 : 0;
}

std::string ShortenText(const std::string& text) {
  if (text.size() <= 79) return text;
  return text.substr(0, 77) + "...";
}

bool IsPowerCommand(const std::string& command) {
  // The first word of the last non-blank command of the line.
  std::string word;
  size_t start = 0;
  // Each non-blank part overwrites the word, so the last one decides: "config lock; reboot ;"
  // gives "reboot", as the blank part after the final semicolon is skipped. Only semicolons
  // separate commands, and the word must match exactly, so "/sbin/reboot" does not count.
  while (start <= command.size()) {
    size_t end = command.find(';', start);
    if (end == std::string::npos) end = command.size();
    const std::string part = command.substr(start, end - start);
    const size_t first = part.find_first_not_of(" \t");
    // When no blank follows the word, find_first_of returns npos; the count is then larger than
    // the rest of the part and substr stops at its end.
    if (first != std::string::npos) word = part.substr(first, part.find_first_of(" \t", first) - first);
    start = end + 1;
  }
  return word == "reboot" || word == "poweroff" || word == "halt" || word == "shutdown";
}

bool IsDisconnectWithoutExitStatus(const std::string& errorDetail) {
  return errorDetail.find("Server unexpectedly closed network connection") != std::string::npos ||
         errorDetail.find("(Got signal: none)") != std::string::npos;
}

bool PowerCommandWentDown(const std::string& command, const std::string& errorDetail) {
  // Both conditions are needed: a lost connection during an ordinary command stays an error, and
  // so does a power command that failed for another reason. ExecuteTerminalCommand still returns 0
  // in this case, so a caller has to ask here to tell it from a real failure.
  return IsPowerCommand(command) && IsDisconnectWithoutExitStatus(errorDetail);
}

void LogCommandFailure(CLogger* log, const std::string& command, const std::string& errorText,
                       const std::string& errorDetail) {
  if (PowerCommandWentDown(command, errorDetail)) {
    if (log && log->IsEnabledFor(LOG_LEVEL_INFO))
      log->InfoFormat("%s - %s: the terminal went down, as the command asks", errorText.c_str(), errorDetail.c_str());
    return;
  }
  if (log && log->IsEnabledFor(LOG_LEVEL_ERROR)) log->ErrorFormat("%s - %s", errorText.c_str(), errorDetail.c_str());
}
