#include "console/operations/operationframe.h"

#include <atomic>

#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/termoperations.h"
#include "console/operations/sshtransport.h"
#include "console/operations/termcommand.h"
#include "console/operations/termconfig.h"
#include "console/operations/termconnection.h"
#include "console/operations/termfiles.h"
#include "console/operations/termsession.h"
#include "logging/logfactory.h"

namespace {

std::atomic<TerminalFilePutter> g_filePutter{nullptr};
std::atomic<WindowCommandPoster> g_windowPoster{nullptr};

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
  TerminalFilePutter putter = g_filePutter.load();
  const int ok = putter ? putter(terminal, errorText, errorDetail, locals, remotes) : 0;
  if (putter == nullptr) errorText = "the file transfer is not available";
  if (!ok) RecordError(terminal, errorText, errorDetail);
  return ok ? TRUE : FALSE;
}

// The worker procedures behind the starters. Operations that this console
// does not carry yet end at once with an error and free the terminal.
class CTerminalOperationWorkers final : public ITerminalOperationWorkers {
 public:
  void ExecCommandLinux(CConfigurationTerminal& terminal) override {
    const std::string command = terminal.m_command;
    ThreadExecCommand(terminal, command, nullptr, nullptr);
  }

  void RemoveFiles(CConfigurationTerminalLinux& t) override { NotAvailable(t, "remove files"); }
  void RemovePackageFile(CConfigurationTerminalLinux& t) override { NotAvailable(t, "remove package file"); }
  void ExecCommandWindows(CConfigurationTerminal& t) override { NotAvailable(t, "agent command"); }
  void GetLog(std::unique_ptr<CNotifyParams> p) override { NotAvailable(p.get(), CNotifyParams::kMagic, "agent log"); }
  void GetModulesSignature(CConfigurationTerminalLinux& t) override { NotAvailable(t, "modules signature"); }
  void GetConfig(std::unique_ptr<CGetConfigParams> p) override { ThreadGetConfig(std::move(p)); }
  // The agent's read is not carried yet; a Linux terminal started this way
  // gets the Linux read, notifying nobody.
  void GetWinConfig(CConfigurationTerminal& t) override {
    if (dynamic_cast<CConfigurationTerminalLinux*>(&t) == nullptr) {
      NotAvailable(t, "get configuration");
      return;
    }
    auto params = std::make_unique<CGetConfigParams>();
    params->terminal = &t;
    ThreadGetConfig(std::move(params));
  }
  void GetFiles(CConfigurationTerminalLinux& t) override { NotAvailable(t, "get files"); }
  void GetPackageFile(CConfigurationTerminalLinux& t) override { NotAvailable(t, "get package file"); }
  void InstallPackage(CConfigurationTerminalLinux& t) override { NotAvailable(t, "install package"); }
  void SendConfig(CConfigurationTerminal& t) override { ThreadSendConfig(t); }
  void SendWinConfig(CConfigurationTerminal& t) override { NotAvailable(t, "send configuration"); }
  void PutFiles(CConfigurationTerminal& t) override { NotAvailable(t, "put files"); }
  void PutPackage(CConfigurationTerminalLinux& t) override { NotAvailable(t, "put package"); }
  void StartStopPackage(CConfigurationTerminalLinux& t) override { NotAvailable(t, "start package"); }
  void UpdateAgent(std::unique_ptr<CNotifyParams> p) override {
    NotAvailable(p.get(), CNotifyParams::kMagic, "agent update");
  }
  void UpdateConfigLinux(CConfigurationTerminal& t) override { NotAvailable(t, "update configuration"); }
  void UpdateConfigWindows(CConfigurationTerminal& t) override { NotAvailable(t, "update configuration"); }
  void UpdatePackages(CConfigurationTerminalLinux& t) override { NotAvailable(t, "update packages"); }

 private:
  static void NotAvailable(CConfigurationTerminal& terminal, const char* operation) {
    terminal.BeginOperation();
    terminal.SetError(nullptr);
    terminal.SetError(StrFormat("the operation '%s' is not available", operation).c_str());
    terminal.EndOperation();
  }
  template <typename Params>
  static void NotAvailable(Params* params, DWORD magic, const char* operation) {
    if (params == nullptr || params->magic != magic || params->terminal == nullptr) {
      CLogger* log = TerminalOperationsLogger();
      if (log && log->IsEnabledFor(LOG_LEVEL_ERROR)) log->Error("Thread configuration error (magic doesn't match)");
      return;
    }
    NotAvailable(*params->terminal, operation);
  }
};

}  // namespace

void SetTerminalFilePutter(TerminalFilePutter putter) { g_filePutter.store(putter); }

void SetWindowCommandPoster(WindowCommandPoster poster) { g_windowPoster.store(poster); }

void PostWindowCommand(void* window, int commandId, std::int64_t value) {
  CLogger* log = TerminalOperationsLogger();
  if (log && log->IsEnabledFor(LOG_LEVEL_DEBUG)) log->DebugFormat("Posting command %d to its window", commandId);
  WindowCommandPoster poster = g_windowPoster.load();
  if (poster != nullptr) poster(window, commandId, value);
}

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

void InstallTerminalOperationWorkers() {
  static CTerminalOperationWorkers s_workers;
  InitLibSSH2Logger();
  SetTerminalOperationWorkers(&s_workers);
  InstallTerminalFileTransfer();
}
