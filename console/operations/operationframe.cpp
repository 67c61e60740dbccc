#include "console/operations/operationframe.h"

#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/termoperations.h"
#include "console/operations/agentoperations.h"
#include "console/operations/operationshost.h"
#include "console/operations/termcommand.h"
#include "console/operations/termconfig.h"
#include "console/operations/termconnection.h"
#include "console/operations/termfiles.h"
#include "console/operations/termsession.h"
#include "console/operations/termworkers.h"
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
BOOL PutFilesBeforeCommand(CConfigurationTerminal& terminal) {
  auto* linuxTerminal = dynamic_cast<CConfigurationTerminalLinux*>(&terminal);
  if (linuxTerminal == nullptr || linuxTerminal->m_filesBeforeCommand.empty()) return TRUE;
  CStringArray locals, remotes;
  SplitFilePairs(linuxTerminal->m_filesBeforeCommand, locals, remotes);
  linuxTerminal->m_filesBeforeCommand.clear();
  CLogger* log = TerminalOperationsLogger();
  if (log && log->IsEnabledFor(LOG_LEVEL_INFO)) log->InfoFormat("Files to copy before executing command...");
  std::string errorText, errorDetail;
  COperationsHost* host = OperationsHostOf(terminal);
  const int ok = host ? host->PutFilesBeforeCommand(terminal, errorText, errorDetail, locals, remotes) : 0;
  if (host == nullptr) errorText = "the file transfer is not available";
  if (!ok) RecordError(terminal, errorText, errorDetail);
  return ok ? TRUE : FALSE;
}

}  // namespace

BOOL ThreadExecCommand(CConfigurationTerminal& terminal, const std::string& command, CStringArray* outputLines,
                       std::string* keyFileUsed) {
  terminal.BeginOperation();
  terminal.SetError(nullptr);
  LogDebug("ThreadExecCommand '%s' is executing...", MaskCommandSecrets(command));

  // The files queued before the command and the command share one
  // connection.
  CTerminalSession session(terminal);
  BOOL result = PutFilesBeforeCommand(terminal);
  if (result) {
    std::string errorText, errorDetail;
    result = ExecuteTerminalCommand(terminal, errorText, errorDetail, command.c_str(), outputLines, keyFileUsed)
                 ? TRUE
                 : FALSE;
    if (!result) {
      // A terminal that restarts or powers off ends the connection without
      // the command's exit status: no error, though the call still fails.
      const bool wentDown = IsPowerCommand(command) && IsDisconnectWithoutExitStatus(errorDetail);
      if (!errorDetail.empty()) terminal.SetErrorDetail(errorDetail);
      if (!wentDown) RecordError(terminal, errorText, errorDetail);
    }
  }

  LogDebug("ThreadExecCommand '%s' finished.", MaskCommandSecrets(command));
  terminal.EndOperation();
  return result;
}

// ---------------------------------------------------------------------------
// The workers

void CTerminalOperationWorkers::ExecCommandLinux(CConfigurationTerminal& terminal) {
  const std::string command = terminal.m_command;
  ThreadExecCommand(terminal, command, nullptr, nullptr);
}

void CTerminalOperationWorkers::RemoveFiles(CConfigurationTerminalLinux& t) { RunRemoveFiles(t); }
void CTerminalOperationWorkers::RemovePackageFile(CConfigurationTerminalLinux& t) { RunRemovePackageFile(t); }
void CTerminalOperationWorkers::ExecCommandWindows(CConfigurationTerminal& t) { ThreadExecCommandWindows(t); }
void CTerminalOperationWorkers::GetLog(std::unique_ptr<CNotifyParams> p) { ThreadGetLog(std::move(p)); }
void CTerminalOperationWorkers::GetModulesSignature(CConfigurationTerminalLinux& t) { RunGetModulesSignature(t); }
void CTerminalOperationWorkers::GetConfig(std::unique_ptr<CGetConfigParams> p) { ThreadGetConfig(std::move(p)); }
// A Linux terminal started this way gets the Linux read, notifying nobody.
void CTerminalOperationWorkers::GetWinConfig(CConfigurationTerminal& t) {
  if (dynamic_cast<CConfigurationTerminalLinux*>(&t) == nullptr) {
    ThreadGetWinConfig(t);
    return;
  }
  auto params = std::make_unique<CGetConfigParams>();
  params->terminal = &t;
  ThreadGetConfig(std::move(params));
}
void CTerminalOperationWorkers::GetFiles(CConfigurationTerminalLinux& t) { RunGetFiles(t); }
void CTerminalOperationWorkers::GetPackageFile(CConfigurationTerminalLinux& t) { RunGetPackageFile(t); }
void CTerminalOperationWorkers::InstallPackage(CConfigurationTerminalLinux& t) { RunInstallPackage(t); }
void CTerminalOperationWorkers::SendConfig(CConfigurationTerminal& t) { ThreadSendConfig(t); }
void CTerminalOperationWorkers::SendWinConfig(CConfigurationTerminal& t) { ThreadSendWinConfig(t); }
// The queued files name places of a Linux terminal's system ("/config",
// "/mnt"): a Windows terminal has none of them.
void CTerminalOperationWorkers::PutFiles(CConfigurationTerminal& t) {
  if (dynamic_cast<CConfigurationTerminalLinux*>(&t) == nullptr) {
    t.BeginOperation();
    t.SetError(nullptr);
    t.SetError("Not a linux terminal");
    CLogger* log = TerminalOperationsLogger();
    if (log && log->IsEnabledFor(LOG_LEVEL_ERROR))
      log->ErrorFormat("Putting files to '%s': not a linux terminal", t.GetDisplayLabel().c_str());
    t.EndOperation();
    return;
  }
  RunPutFiles(t);
}
void CTerminalOperationWorkers::PutPackage(CConfigurationTerminalLinux& t) { RunPutPackage(t); }
void CTerminalOperationWorkers::StartStopPackage(CConfigurationTerminalLinux& t) { RunStartStopPackage(t); }
void CTerminalOperationWorkers::UpdateAgent(std::unique_ptr<CNotifyParams> p) { ThreadUpdateAgent(std::move(p)); }
void CTerminalOperationWorkers::UpdateConfigLinux(CConfigurationTerminal& t) { RunUpdateConfigLinux(t); }
void CTerminalOperationWorkers::UpdateConfigWindows(CConfigurationTerminal& t) { UpdateTerminalConfigWindows(t); }
void CTerminalOperationWorkers::UpdatePackages(CConfigurationTerminalLinux& t) { RunUpdatePackages(t); }

void CTerminalOperationWorkers::OperationBegun(CConfigurationTerminal& terminal, const CRunningOperation& running) {
  m_host.OperationBegun(terminal, running);
}

void CTerminalOperationWorkers::OperationEnding(CConfigurationTerminal& terminal, const CRunningOperation& running) {
  m_host.OperationEnding(terminal, running);
}
