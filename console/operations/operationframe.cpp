#include "console/operations/operationframe.h"

#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/termoperations.h"
#include "console/operations/operationcontext.h"
#include "console/operations/termcommand.h"
#include "console/operations/termconnection.h"
#include "console/operations/termfiles.h"
#include "console/operations/termsession.h"
#include "logging/logfactory.h"

namespace {

void LogDebug(const char* format, const std::string& text) {
  CLogger* log = TerminalOperationsLogger();
  if (log && log->IsEnabledFor(LOG_LEVEL_DEBUG)) log->DebugFormat(format, text.c_str());
}

// Records a failure with its detail (an empty detail keeps the previous one).
void RecordError(CConfigurationTerminal& terminal, const std::string& text, const std::string& detail) {
  terminal.SetError(text.c_str(), detail.empty() ? nullptr : detail.c_str());
}

// Puts the files queued before the command; the list is emptied in every
// case. TRUE when there was nothing to put.
BOOL PutFilesBeforeCommand(COperationContext& context, CConfigurationTerminal& terminal) {
  auto* linuxTerminal = dynamic_cast<CConfigurationTerminalLinux*>(&terminal);
  if (linuxTerminal == nullptr || linuxTerminal->m_filesBeforeCommand.empty()) return TRUE;
  CStringArray locals, remotes;
  SplitFilePairs(linuxTerminal->m_filesBeforeCommand, locals, remotes);
  linuxTerminal->m_filesBeforeCommand.clear();
  CLogger* log = context.Log();
  if (log && log->IsEnabledFor(LOG_LEVEL_INFO)) log->InfoFormat("Files to copy before executing command...");
  std::string errorText, errorDetail;
  IOperationServices* services = context.Services();
  const int ok =
      services ? services->PutFilesBeforeCommand(context, terminal, errorText, errorDetail, locals, remotes) : 0;
  if (services == nullptr) errorText = "the file transfer is not available";
  if (!ok) RecordError(terminal, errorText, errorDetail);
  return ok ? TRUE : FALSE;
}

}  // namespace

BOOL ThreadExecCommand(COperationContext& context, CConfigurationTerminal& terminal, const std::string& command,
                       CStringArray* outputLines, std::string* keyFileUsed) {
  terminal.BeginOperation();
  terminal.SetError(nullptr);
  LogDebug("ThreadExecCommand '%s' is executing...", MaskCommandSecrets(context, command));

  // The files queued before the command and the command share one
  // connection.
  CTerminalSession session(context, terminal);
  BOOL result = PutFilesBeforeCommand(context, terminal);
  if (result) {
    std::string errorText, errorDetail;
    result =
        ExecuteTerminalCommand(context, terminal, errorText, errorDetail, command.c_str(), outputLines, keyFileUsed)
            ? TRUE
            : FALSE;
    if (!result) {
      // A terminal that restarts or powers off ends the connection without
      // the command's exit status: no error, though the call still fails.
      const bool wentDown = PowerCommandWentDown(command, errorDetail);
      if (!errorDetail.empty()) terminal.SetErrorDetail(errorDetail);
      if (!wentDown) RecordError(terminal, errorText, errorDetail);
    }
  }

  LogDebug("ThreadExecCommand '%s' finished.", MaskCommandSecrets(context, command));
  terminal.EndOperation();
  return result;
}
