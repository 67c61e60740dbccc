#include "console/model/termoperations.h"

#include <system_error>
#include <thread>

#include "commonlib/base/errortext.h"
#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/terminallog.h"
#include "console/settings/registrysettings.h"
#include "logging/logfactory.h"
#include "platform/winerror.h"

namespace {

std::atomic<int> g_slotLimit{5};
std::atomic<ITerminalOperationWorkers*> g_workers{nullptr};

}  // namespace

// ---------------------------------------------------------------------------
// Slots

bool CTerminalOperationSlots::TryAcquire() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_count >= g_slotLimit.load()) return false;
  ++m_count;
  return true;
}

void CTerminalOperationSlots::Release() {
  std::lock_guard<std::mutex> hold(m_lock);
  --m_count;
}

int CTerminalOperationSlots::GetCount() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_count;
}

void CTerminalOperationSlots::SetLimit(int limit) { g_slotLimit.store(limit); }
int CTerminalOperationSlots::GetLimit() { return g_slotLimit.load(); }

void InitTerminalOperationSlotsLimit() {
  CTerminalOperationSlots::SetLimit(static_cast<int>(CRegistrySettings::GetMaxConcurrentTerms()));
}

void SetTerminalOperationWorkers(ITerminalOperationWorkers* workers) { g_workers.store(workers); }
ITerminalOperationWorkers* GetTerminalOperationWorkers() { return g_workers.load(); }

BOOL StartWorkerThread(std::function<void()> body, std::string* errorText) {
  try {
    std::thread(std::move(body)).detach();
    return TRUE;
  } catch (const std::system_error& e) {
    const DWORD code = Win32ErrorFromErrno(e.code().value());
    SetLastError(code);
    if (errorText) *errorText = FormatErrorText(code);
    return FALSE;
  }
}

// ---------------------------------------------------------------------------
// Starters

template <typename StoreArgs, typename Launch>
int CConfigurationTerminal::Start(Folders folders, StoreArgs&& store, Launch&& launch) {
  if (folders == Folders::Before) CreateTerminalDirs();
  ITerminalOperationWorkers* workers = GetTerminalOperationWorkers();
  if (!ClaimOperation()) return 0;
  if (folders == Folders::AfterClaim) CreateTerminalDirs();
  if (workers == nullptr) {
    CancelClaim();
    SetError("Terminal operations are not available", nullptr);
    return 0;
  }
  store();
  std::string error;
  if (!StartWorkerThread(launch(workers), &error)) {
    CancelClaim();
    SetError("Unable to start the operation thread", error.c_str());
    return 0;
  }
  return 1;
}

namespace {

// A worker body that leaves the terminal free even when the worker throws.
template <typename Call>
std::function<void()> Guarded(CConfigurationTerminal* terminal, Call call) {
  return [terminal, call = std::move(call)]() mutable {
    try {
      call();
    } catch (const std::exception& e) {
      if (CLogger* log = TerminalOperationsLogger(); log && log->IsEnabledFor(LOG_LEVEL_ERROR)) {
        log->ErrorFormat("Operation on '%s' stopped: %s", terminal->GetName().c_str(), e.what());
      }
      terminal->SetError("Operation stopped", e.what());
      if (terminal->HasStatusBit(STATUS_BIT_BUSY)) {
        terminal->EndOperation();
      } else if (terminal->HasStatusBit(STATUS_BIT_QUEUED)) {
        terminal->CancelClaim();
      }
    }
  };
}

}  // namespace

#define TERMINAL_WORKER(Method, Self)                                          \
  [this](ITerminalOperationWorkers* w) {                                       \
    return Guarded(this, [w, self = Self]() { w->Method(*self); });            \
  }

int CConfigurationTerminal::StartExecCommandQuiet(const std::string& command) {
  return Start(Folders::Before, [&] { m_command = command; }, TERMINAL_WORKER(ExecCommandLinux, this));
}

int CConfigurationTerminal::StartExecCommand(const std::string& command) {
  return Start(Folders::Before, [&] { m_command = command; }, TERMINAL_WORKER(ExecCommandWindows, this));
}

int CConfigurationTerminal::StartGetConfig() {
  return Start(Folders::Before, [] {}, TERMINAL_WORKER(GetWinConfig, this));
}

int CConfigurationTerminal::StartSendConfig(DWORD restart) {
  return Start(Folders::Before, [&] { m_operationArgument = restart; }, TERMINAL_WORKER(SendConfig, this));
}

int CConfigurationTerminal::StartSendWinConfig(DWORD restart) {
  return Start(Folders::Before, [&] { m_operationArgument = restart; }, TERMINAL_WORKER(SendWinConfig, this));
}

int CConfigurationTerminal::StartPutFiles() {
  return Start(Folders::Before, [] {}, TERMINAL_WORKER(PutFiles, this));
}

int CConfigurationTerminal::StartUpdateConfigLinux(DWORD restart) {
  return Start(Folders::Before, [&] { m_operationArgument = restart; }, TERMINAL_WORKER(UpdateConfigLinux, this));
}

int CConfigurationTerminal::StartUpdateConfigWindows(DWORD restart) {
  return Start(Folders::Before, [&] { m_operationArgument = restart; }, TERMINAL_WORKER(UpdateConfigWindows, this));
}

int CConfigurationTerminal::StartGetConfigNotify(WindowHandle window, int commandId, std::int64_t value) {
  auto params = std::make_shared<std::unique_ptr<CGetConfigParams>>();
  return Start(
      Folders::Before,
      [&] {
        *params = std::make_unique<CGetConfigParams>();
        (*params)->window = window;
        (*params)->commandId = commandId;
        (*params)->value = value;
        (*params)->terminal = this;
      },
      [this, params](ITerminalOperationWorkers* w) {
        return Guarded(this, [w, params]() { w->GetConfig(std::move(*params)); });
      });
}

namespace {

std::shared_ptr<std::unique_ptr<CNotifyParams>> MakeNotifyHolder() {
  return std::make_shared<std::unique_ptr<CNotifyParams>>();
}

void FillNotify(CNotifyParams& p, WindowHandle window, int commandId, std::int64_t value, std::string text,
                CConfigurationTerminal* terminal) {
  p.window = window;
  p.commandId = commandId;
  p.value = value;
  p.text = std::move(text);
  p.terminal = terminal;
}

}  // namespace

int CConfigurationTerminal::StartGetLog(WindowHandle window, int commandId, std::int64_t value) {
  auto params = MakeNotifyHolder();
  return Start(
      Folders::AfterClaim,
      [&] {
        *params = std::make_unique<CNotifyParams>();
        FillNotify(**params, window, commandId, value, std::string(), this);
      },
      [this, params](ITerminalOperationWorkers* w) {
        return Guarded(this, [w, params]() { w->GetLog(std::move(*params)); });
      });
}

int CConfigurationTerminal::StartUpdateAgent(const std::string& agentFile, WindowHandle window, int commandId,
                                             std::int64_t value) {
  auto params = MakeNotifyHolder();
  return Start(
      Folders::AfterClaim,
      [&] {
        *params = std::make_unique<CNotifyParams>();
        FillNotify(**params, window, commandId, value, agentFile, this);
      },
      [this, params](ITerminalOperationWorkers* w) {
        return Guarded(this, [w, params]() { w->UpdateAgent(std::move(*params)); });
      });
}

int CConfigurationTerminalLinux::StartRemoveFiles() {
  return Start(Folders::None, [] {}, TERMINAL_WORKER(RemoveFiles, this));
}

int CConfigurationTerminalLinux::StartRemovePackage(const std::string& name) {
  return Start(Folders::Before, [&] { m_packageName = name; }, TERMINAL_WORKER(RemovePackageFile, this));
}

int CConfigurationTerminalLinux::StartModulesSignatures(const std::string& folder) {
  return Start(Folders::Before, [&] { m_signaturesFolder = folder; }, TERMINAL_WORKER(GetModulesSignature, this));
}

int CConfigurationTerminalLinux::StartFetchCertificateFiles() {
  return Start(Folders::None, [] {}, TERMINAL_WORKER(GetFiles, this));
}

int CConfigurationTerminalLinux::StartDownloadPackage(const std::string& name, const std::string& localFile) {
  return Start(
      Folders::Before,
      [&] {
        m_localFile = localFile;
        m_packageName = name;
      },
      TERMINAL_WORKER(GetPackageFile, this));
}

int CConfigurationTerminalLinux::StartInstallPackage(const std::string& name, DWORD install) {
  return Start(
      Folders::Before,
      [&] {
        m_packageName = name;
        m_packageActionPending = 1;
        m_packageInstall = install;
      },
      TERMINAL_WORKER(InstallPackage, this));
}

int CConfigurationTerminalLinux::StartPutPackage(const std::string& localFile, const std::string& name,
                                                 const std::string& remoteFolder, const std::string& commands) {
  return Start(
      Folders::Before,
      [&] {
        m_localFile = localFile;
        m_packageName = name;
        m_remoteFolder = remoteFolder;
        m_packageCommands = commands;
      },
      TERMINAL_WORKER(PutPackage, this));
}

int CConfigurationTerminalLinux::StartStartPackage(const std::string& name, DWORD start) {
  return Start(
      Folders::Before,
      [&] {
        m_packageName = name;
        m_packageActionPending = 1;
        m_packageStart = start;
      },
      TERMINAL_WORKER(StartStopPackage, this));
}

int CConfigurationTerminalLinux::StartUpdatePackagesFromURI(const std::string& uri, DWORD force) {
  return Start(
      Folders::Before,
      [&] {
        m_packageURI = uri;
        m_forceUpdate = force;
      },
      TERMINAL_WORKER(UpdatePackages, this));
}
