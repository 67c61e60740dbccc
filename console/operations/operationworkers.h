// The workers of the operations on terminals: each operation runs on a
// worker thread of its own, in the context that its worker makes
// (operationcontext.h).
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "console/model/termoperations.h"
#include "console/operations/operationcontext.h"

class CConfigurationTerminal;
class CConfigurationTerminalLinux;
class IOperationServices;

// The worker procedures behind the terminal objects' starters, one set per
// operations host (which attaches terminals to them). Each makes the
// context of its operation on the host's services and hands it down.
// Operations that this console does not carry yet end at once with an error
// and free the terminal.
class CTerminalOperationWorkers final : public ITerminalOperationWorkers {
 public:
  explicit CTerminalOperationWorkers(IOperationServices& services) : m_services(services) {}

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
  // Runs the operation's body in a context of its own.
  template <typename Arg>
  void InContext(void (*body)(COperationContext&, Arg), std::type_identity_t<Arg> arg) {
    COperationContext context(&m_services);
    body(context, std::forward<Arg>(arg));
  }

  IOperationServices& m_services;
};
