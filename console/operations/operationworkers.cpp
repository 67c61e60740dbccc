/*
 * Connects each operation that a terminal can start with the procedure that performs it. Linux
 * operations run in a context built on the host's services, mostly through InContext; it lives on
 * the worker's stack and ends with the call, so a procedure must not keep a reference to it. The
 * Windows procedures are given the terminal alone. Reports of begin and end go on to the same
 * services.
 */
#include "console/operations/operationworkers.h"

#include "console/model/configobjects.h"
#include "console/operations/agentoperations.h"
#include "console/operations/operationcontext.h"
#include "console/operations/operationframe.h"
#include "console/operations/termconfig.h"
#include "console/operations/termworkers.h"
#include "logging/logfactory.h"

// ---------------------------------------------------------------------------
// The workers

void CTerminalOperationWorkers::ExecCommandLinux(CConfigurationTerminal& terminal) {
  COperationContext context(&m_services);
  // A copy, because ThreadExecCommand holds its command by reference throughout the run: a later
  // change of m_command then does not reach the running command.
  const std::string command = terminal.m_command;
  // Output lines and key file are not wanted here, and the result can be dropped because a failure
  // is recorded on the terminal.
  ThreadExecCommand(context, terminal, command, nullptr, nullptr);
}

void CTerminalOperationWorkers::RemoveFiles(CConfigurationTerminalLinux& t) { InContext(RunRemoveFiles, t); }
void CTerminalOperationWorkers::RemovePackageFile(CConfigurationTerminalLinux& t) {
  InContext(RunRemovePackageFile, t);
}
void CTerminalOperationWorkers::ExecCommandWindows(CConfigurationTerminal& t) { ThreadExecCommandWindows(t); }
// Ownership of the block moves through InContext into the procedure, which leaves p empty.
void CTerminalOperationWorkers::GetLog(std::unique_ptr<CNotifyParams> p) { InContext(ThreadGetLog, std::move(p)); }
void CTerminalOperationWorkers::GetModulesSignature(CConfigurationTerminalLinux& t) {
  InContext(RunGetModulesSignature, t);
}
void CTerminalOperationWorkers::GetConfig(std::unique_ptr<CGetConfigParams> p) {
  InContext(ThreadGetConfig, std::move(p));
}
// A Linux terminal started this way gets the Linux read, notifying nobody.
void CTerminalOperationWorkers::GetWinConfig(CConfigurationTerminal& t) {
  // The class of the object decides here, not its configuration type.
  if (dynamic_cast<CConfigurationTerminalLinux*>(&t) == nullptr) {
    ThreadGetWinConfig(t);
    return;
  }
  COperationContext context(&m_services);
  // ThreadGetConfig takes over a parameter block, but this starter has only a terminal, so one is
  // made with just that field set.
  auto params = std::make_unique<CGetConfigParams>();
  params->terminal = &t;
  ThreadGetConfig(context, std::move(params));
}
void CTerminalOperationWorkers::GetFiles(CConfigurationTerminalLinux& t) { InContext(RunGetFiles, t); }
void CTerminalOperationWorkers::GetPackageFile(CConfigurationTerminalLinux& t) { InContext(RunGetPackageFile, t); }
void CTerminalOperationWorkers::InstallPackage(CConfigurationTerminalLinux& t) { InContext(RunInstallPackage, t); }
void CTerminalOperationWorkers::SendConfig(CConfigurationTerminal& t) { InContext(ThreadSendConfig, t); }
void CTerminalOperationWorkers::SendWinConfig(CConfigurationTerminal& t) { ThreadSendWinConfig(t); }
// The queued files name places of a Linux terminal's system ("/config",
// "/mnt"): a Windows terminal has none of them.
void CTerminalOperationWorkers::PutFiles(CConfigurationTerminal& t) {
  COperationContext context(&m_services);
  if (dynamic_cast<CConfigurationTerminalLinux*>(&t) == nullptr) {
    // Even a refusal runs as a whole operation, so that it begins, records its error and ends like
    // any other.
    t.BeginOperation();
    t.SetError(nullptr);
    t.SetError("Not a linux terminal");
    CLogger* log = context.Log();
    if (log && log->IsEnabledFor(LOG_LEVEL_ERROR))
      log->ErrorFormat("Putting files to '%s': not a linux terminal", t.GetDisplayLabel().c_str());
    // Needed before this early return, or the terminal would stay taken by an operation that has
    // already given up.
    t.EndOperation();
    return;
  }
  // Called directly, since the context already exists for the log above.
  RunPutFiles(context, t);
}
void CTerminalOperationWorkers::PutPackage(CConfigurationTerminalLinux& t) { InContext(RunPutPackage, t); }
void CTerminalOperationWorkers::StartStopPackage(CConfigurationTerminalLinux& t) { InContext(RunStartStopPackage, t); }
void CTerminalOperationWorkers::UpdateAgent(std::unique_ptr<CNotifyParams> p) {
  InContext(ThreadUpdateAgent, std::move(p));
}
void CTerminalOperationWorkers::UpdateConfigLinux(CConfigurationTerminal& t) { InContext(RunUpdateConfigLinux, t); }
void CTerminalOperationWorkers::UpdateConfigWindows(CConfigurationTerminal& t) { UpdateTerminalConfigWindows(t); }
void CTerminalOperationWorkers::UpdatePackages(CConfigurationTerminalLinux& t) { InContext(RunUpdatePackages, t); }

void CTerminalOperationWorkers::OperationBegun(CConfigurationTerminal& terminal, const CRunningOperation& running) {
  m_services.OperationBegun(terminal, running);
}

void CTerminalOperationWorkers::OperationEnding(CConfigurationTerminal& terminal, const CRunningOperation& running) {
  m_services.OperationEnding(terminal, running);
}
