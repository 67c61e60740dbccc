// The frame of the operations on terminals: each runs on a worker thread of
// its own, waits for an operation slot (Queued, then Busy), records its
// failure on the terminal (error text and detail, Error bit) and frees the
// terminal and its slot on every path.
#pragma once

#include <memory>
#include <string>

#include "commonlib/stringlist.h"
#include "console/model/termoperations.h"
#include "platform/wintypes.h"

class CConfigurationTerminal;
class COperationsHost;

// Runs one command on a Linux terminal as a whole operation: takes a slot,
// puts the files queued before the command through the terminal's host (the
// list is emptied whatever happens; without a host such a command fails with
// "the file transfer is not available"), runs the command and records a
// failure on the terminal. A power command whose connection ends without an
// exit status (the terminal went down) records nothing but still gives
// FALSE. The caller must not hold a slot itself.
BOOL ThreadExecCommand(CConfigurationTerminal& terminal, const std::string& command, CStringArray* outputLines,
                       std::string* keyFileUsed);

// The worker procedures behind the terminal objects' starters, one set per
// operations host (which attaches terminals to them). Operations that this
// console does not carry yet end at once with an error and free the terminal.
class CTerminalOperationWorkers final : public ITerminalOperationWorkers {
 public:
  explicit CTerminalOperationWorkers(COperationsHost& host) : m_host(host) {}
  COperationsHost& Host() const { return m_host; }

  void ExecCommandLinux(CConfigurationTerminal& terminal) override;
  void RemoveFiles(CConfigurationTerminalLinux& terminal) override;
  void RemovePackageFile(CConfigurationTerminalLinux& terminal) override;
  void ExecCommandWindows(CConfigurationTerminal& terminal) override;
  void GetLog(std::unique_ptr<CNotifyParams> params) override;
  void GetModulesSignature(CConfigurationTerminalLinux& terminal) override;
  void GetConfig(std::unique_ptr<CGetConfigParams> params) override;
  void GetWinConfig(CConfigurationTerminal& terminal) override;
  void GetFiles(CConfigurationTerminalLinux& terminal) override;
  void GetPackageFile(CConfigurationTerminalLinux& terminal) override;
  void InstallPackage(CConfigurationTerminalLinux& terminal) override;
  void SendConfig(CConfigurationTerminal& terminal) override;
  void SendWinConfig(CConfigurationTerminal& terminal) override;
  void PutFiles(CConfigurationTerminal& terminal) override;
  void PutPackage(CConfigurationTerminalLinux& terminal) override;
  void StartStopPackage(CConfigurationTerminalLinux& terminal) override;
  void UpdateAgent(std::unique_ptr<CNotifyParams> params) override;
  void UpdateConfigLinux(CConfigurationTerminal& terminal) override;
  void UpdateConfigWindows(CConfigurationTerminal& terminal) override;
  void UpdatePackages(CConfigurationTerminalLinux& terminal) override;

  void OperationBegun(CConfigurationTerminal& terminal, const CRunningOperation& running) override;
  void OperationEnding(CConfigurationTerminal& terminal, const CRunningOperation& running) override;

 private:
  COperationsHost& m_host;
};
