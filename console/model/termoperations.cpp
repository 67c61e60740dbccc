/*
 * Launches terminal operations on worker threads and limits how many run at once. A starter passes
 * its operation, a step that stores the arguments and a step that builds the worker's body to
 * Start, which claims the terminal, draws a ticket, stores the arguments and starts a detached
 * thread. The thread runs the body inside Guarded, which frees the terminal if the worker throws a
 * standard exception. The slots keep a count and a queue of waiting callers under one mutex, and a
 * returned slot goes straight to the smallest waiting ticket.
 */
#include "console/model/termoperations.h"

#include <algorithm>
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

}  // namespace

// ---------------------------------------------------------------------------
// Slots

bool CTerminalOperationSlots::TryAcquire() {
  std::lock_guard<std::mutex> hold(m_lock);
  // A newcomer is refused while others wait, even if the count is below the limit, so that it
  // can't overtake the queue.
  if (!m_waiting.empty() || m_count >= g_slotLimit.load()) return false;
  ++m_count;
  return true;
}

std::uint64_t CTerminalOperationSlots::TakeTicket() {
  std::lock_guard<std::mutex> hold(m_lock);
  // Incrementing first makes 1 the first ticket, which leaves 0 free to mean "no ticket" in
  // Acquire.
  return ++m_lastTicket;
}

void CTerminalOperationSlots::Acquire(std::uint64_t ticket) {
  std::unique_lock<std::mutex> hold(m_lock);
  if (ticket == 0) ticket = ++m_lastTicket;
  // Only callers already in the queue matter here. A free slot is taken at once, even if a smaller
  // ticket has been drawn whose thread has not arrived yet.
  if (m_waiting.empty() && m_count < g_slotLimit.load()) {
    ++m_count;
    return;
  }
  // The queue holds a pointer to this local object. It stays valid because the function can't
  // return before HandOver has removed the pointer and set granted.
  Waiter self;
  self.ticket = ticket;
  // Keeps the queue sorted by ticket: with 4 and 9 waiting, ticket 7 goes between them. Equal
  // tickets keep their order of arrival.
  auto place = std::upper_bound(m_waiting.begin(), m_waiting.end(), ticket,
                                [](std::uint64_t t, const Waiter* w) { return t < w->ticket; });
  m_waiting.insert(place, &self);
  // The slot is counted for this caller by whoever hands it over.
  self.ready.wait(hold, [&self] { return self.granted; });
}

void CTerminalOperationSlots::Release() {
  std::lock_guard<std::mutex> hold(m_lock);
  // The count drops before the hand-over, so at a limit of 5 it goes from 5 to 4 and back to 5
  // when someone waits. After the limit was lowered to 3 it stays at 4 and nobody is let in.
  --m_count;
  HandOver();
}

void CTerminalOperationSlots::HandOver() {
  // The caller must hold m_lock, which is not recursive, so this function can't lock it itself.
  while (!m_waiting.empty() && m_count < g_slotLimit.load()) {
    Waiter* first = m_waiting.front();
    m_waiting.pop_front();
    ++m_count;
    first->granted = true;
    // Notifying under the lock matters: the waiter can't wake, return and destroy its condition
    // variable before this call is done.
    first->ready.notify_one();
  }
}

int CTerminalOperationSlots::GetCount() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_count;
}

int CTerminalOperationSlots::GetWaitingCount() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return static_cast<int>(m_waiting.size());
}

void CTerminalOperationSlots::SetLimit(int limit) {
  CTerminalOperationSlots& slots = GetTerminalOperationSlots();
  // The limit changes under the slots' lock, so no caller can test the old limit and then queue up
  // after the hand-over. Raising it from 5 to 8 with five slots held and four callers waiting
  // admits three; lowering it takes no slot from a running operation.
  std::lock_guard<std::mutex> hold(slots.m_lock);
  g_slotLimit.store(limit);
  slots.HandOver();
}
int CTerminalOperationSlots::GetLimit() { return g_slotLimit.load(); }

void InitTerminalOperationSlotsLimit() {
  CTerminalOperationSlots::SetLimit(static_cast<int>(CRegistrySettings::GetMaxConcurrentTerms()));
}

const char* TerminalOperationName(TerminalOperation operation) {
  // The Linux and Windows variants of the configuration operations share one wording, so the text
  // does not identify the operation.
  switch (operation) {
    case TerminalOperation::None: return "";
    case TerminalOperation::RemoveFiles: return "remove files";
    case TerminalOperation::RemovePackageFile: return "remove package file";
    case TerminalOperation::ExecCommandLinux: return "command";
    case TerminalOperation::ExecCommandWindows: return "agent command";
    case TerminalOperation::GetLog: return "agent log";
    case TerminalOperation::GetModulesSignature: return "modules signature";
    case TerminalOperation::GetConfig: return "get configuration";
    case TerminalOperation::GetWinConfig: return "get configuration";
    case TerminalOperation::GetFiles: return "get files";
    case TerminalOperation::GetPackageFile: return "get package file";
    case TerminalOperation::InstallPackage: return "install package";
    case TerminalOperation::SendConfig: return "send configuration";
    case TerminalOperation::SendWinConfig: return "send configuration";
    case TerminalOperation::PutFiles: return "put files";
    case TerminalOperation::PutPackage: return "put package";
    case TerminalOperation::StartStopPackage: return "start package";
    case TerminalOperation::UpdateAgent: return "agent update";
    case TerminalOperation::UpdateConfigLinux: return "update configuration";
    case TerminalOperation::UpdateConfigWindows: return "update configuration";
    case TerminalOperation::UpdatePackages: return "update packages";
  }
  return "";
}

BOOL StartWorkerThread(std::function<void()> body, std::string* errorText) {
  try {
    // Detached, so nobody joins the thread. An exception that leaves the body would end the
    // process and is not caught by the handler below, which sees only a failed thread creation.
    std::thread(std::move(body)).detach();
    return TRUE;
  } catch (const std::system_error& e) {
    // The errno value becomes a Win32 code, so that the last error and the returned text describe
    // the same failure.
    const DWORD code = Win32ErrorFromErrno(e.code().value());
    SetLastError(code);
    if (errorText) *errorText = FormatErrorText(code);
    return FALSE;
  }
}

// ---------------------------------------------------------------------------
// Starters

template <typename StoreArgs, typename Launch>
int CConfigurationTerminal::Start(CRunningOperation running, Folders folders, StoreArgs&& store, Launch&& launch) {
  // Returns 1 when the thread runs and 0 otherwise. With Folders::Before the folders are created
  // even if the claim is then refused; with AfterClaim only the winner of the claim creates them.
  if (folders == Folders::Before) CreateTerminalDirs();
  ITerminalOperationWorkers* workers = GetOperationWorkers();
  // Nothing has been stored yet, so a refused call leaves the arguments of the operation in
  // progress alone.
  if (!ClaimOperation()) return 0;
  // Drawn on the starting thread, not on the worker's, so that the place in line follows the order
  // of the starts.
  m_slotTicket.store(GetTerminalOperationSlots().TakeTicket());
  if (folders == Folders::AfterClaim) CreateTerminalDirs();
  {
    std::lock_guard<std::mutex> hold(m_textLock);
    m_running = running;
  }
  if (workers == nullptr) {
    // Without this the terminal would stay Queued and refuse each later operation.
    CancelClaim();
    SetError("Terminal operations are not available", nullptr);
    return 0;
  }
  // Runs between the claim and the thread start: earlier it could overwrite another operation's
  // arguments, later the worker could read old ones.
  store();
  std::string error;
  // WorkerStarting is matched by one WorkerEnded: on the new thread after the body, or below when
  // the thread could not be created.
  const WorkerHold hold = WorkerStarting();
  std::function<void()> body = launch(workers);
  if (!StartWorkerThread(
          [body = std::move(body), hold]() mutable {
            body();
            WorkerEnded(hold);
          },
          &error)) {
    WorkerEnded(hold);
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
      // Busy means that the worker got through BeginOperation and holds a slot, so EndOperation
      // must give it back. Queued means that it failed before that and only the claim is undone.
      // With neither bit set the terminal has already been given back.
      if (terminal->HasStatusBit(STATUS_BIT_BUSY)) {
        terminal->EndOperation();
      } else if (terminal->HasStatusBit(STATUS_BIT_QUEUED)) {
        terminal->CancelClaim();
      }
    }
  };
}

}  // namespace

// Self is evaluated in the calling member function, so in a CConfigurationTerminalLinux starter it
// has the derived type that the worker procedure takes. The inner lambda copies the workers and
// the pointer because it runs after the starter has returned.
#define TERMINAL_WORKER(Method, Self) \
  [this](ITerminalOperationWorkers* w) { return Guarded(this, [w, self = Self]() { w->Method(*self); }); }

int CConfigurationTerminal::StartExecCommandQuiet(const std::string& command) {
  // The store step may capture by reference, since Start calls it before returning; it copies the
  // command because the worker reads it later.
  return Start(
      {TerminalOperation::ExecCommandLinux, {}}, Folders::Before, [&] { m_command = command; },
      TERMINAL_WORKER(ExecCommandLinux, this));
}

int CConfigurationTerminal::StartExecCommand(const std::string& command) {
  return Start(
      {TerminalOperation::ExecCommandWindows, {}}, Folders::Before, [&] { m_command = command; },
      TERMINAL_WORKER(ExecCommandWindows, this));
}

int CConfigurationTerminal::StartGetConfig() {
  // Launches the GetWinConfig worker; the GetConfig worker is reached through
  // StartGetConfigNotify.
  return Start(
      {TerminalOperation::GetWinConfig, {}}, Folders::Before, [] {}, TERMINAL_WORKER(GetWinConfig, this));
}

int CConfigurationTerminal::StartSendConfig(DWORD restart) {
  // The send and update starters share m_operationArgument for their restart value; the claim
  // keeps one from replacing another's.
  return Start(
      {TerminalOperation::SendConfig, {}}, Folders::Before, [&] { m_operationArgument = restart; },
      TERMINAL_WORKER(SendConfig, this));
}

int CConfigurationTerminal::StartSendWinConfig(DWORD restart) {
  return Start(
      {TerminalOperation::SendWinConfig, {}}, Folders::Before, [&] { m_operationArgument = restart; },
      TERMINAL_WORKER(SendWinConfig, this));
}

int CConfigurationTerminal::StartPutFiles() {
  return Start(
      {TerminalOperation::PutFiles, {}}, Folders::Before, [] {}, TERMINAL_WORKER(PutFiles, this));
}

int CConfigurationTerminal::StartUpdateConfigLinux(DWORD restart) {
  return Start(
      {TerminalOperation::UpdateConfigLinux, {}}, Folders::Before, [&] { m_operationArgument = restart; },
      TERMINAL_WORKER(UpdateConfigLinux, this));
}

int CConfigurationTerminal::StartUpdateConfigWindows(DWORD restart) {
  return Start(
      {TerminalOperation::UpdateConfigWindows, {}}, Folders::Before, [&] { m_operationArgument = restart; },
      TERMINAL_WORKER(UpdateConfigWindows, this));
}

int CConfigurationTerminal::StartGetConfigNotify(OperationWindowId window, int commandId, std::int64_t value) {
  // std::function needs a copyable target, which a lambda holding a unique_ptr is not, so the
  // block sits behind a shared_ptr. It is filled only after the claim, and the worker body moves
  // it out and so becomes its owner.
  auto params = std::make_shared<std::unique_ptr<CGetConfigParams>>();
  return Start(
      {TerminalOperation::GetConfig, window}, Folders::Before,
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

void FillNotify(CNotifyParams& p, OperationWindowId window, int commandId, std::int64_t value, std::string text,
                CConfigurationTerminal* terminal) {
  p.window = window;
  p.commandId = commandId;
  p.value = value;
  p.text = std::move(text);
  p.terminal = terminal;
}

}  // namespace

int CConfigurationTerminal::StartGetLog(OperationWindowId window, int commandId, std::int64_t value) {
  auto params = MakeNotifyHolder();
  return Start(
      {TerminalOperation::GetLog, window}, Folders::AfterClaim,
      [&] {
        *params = std::make_unique<CNotifyParams>();
        // The log operation has no text to pass, so the field stays empty.
        FillNotify(**params, window, commandId, value, std::string(), this);
      },
      [this, params](ITerminalOperationWorkers* w) {
        return Guarded(this, [w, params]() { w->GetLog(std::move(*params)); });
      });
}

int CConfigurationTerminal::StartUpdateAgent(const std::string& agentFile, OperationWindowId window, int commandId,
                                             std::int64_t value) {
  auto params = MakeNotifyHolder();
  return Start(
      {TerminalOperation::UpdateAgent, window}, Folders::AfterClaim,
      [&] {
        *params = std::make_unique<CNotifyParams>();
        // The agent file travels in the parameter block and not in a member of the terminal.
        FillNotify(**params, window, commandId, value, agentFile, this);
      },
      [this, params](ITerminalOperationWorkers* w) {
        return Guarded(this, [w, params]() { w->UpdateAgent(std::move(*params)); });
      });
}

int CConfigurationTerminalLinux::StartRemoveFiles() {
  return Start(
      {TerminalOperation::RemoveFiles, {}}, Folders::None, [] {}, TERMINAL_WORKER(RemoveFiles, this));
}

int CConfigurationTerminalLinux::StartRemovePackage(const std::string& name) {
  return Start(
      {TerminalOperation::RemovePackageFile, {}}, Folders::Before, [&] { m_packageName = name; },
      TERMINAL_WORKER(RemovePackageFile, this));
}

int CConfigurationTerminalLinux::StartModulesSignatures(const std::string& folder) {
  return Start(
      {TerminalOperation::GetModulesSignature, {}}, Folders::Before, [&] { m_signaturesFolder = folder; },
      TERMINAL_WORKER(GetModulesSignature, this));
}

int CConfigurationTerminalLinux::StartFetchCertificateFiles(OperationWindowId window) {
  // No parameter block is made here: the window is kept only in the terminal's running operation.
  return Start(
      {TerminalOperation::GetFiles, window}, Folders::None, [] {}, TERMINAL_WORKER(GetFiles, this));
}

int CConfigurationTerminalLinux::StartDownloadPackage(const std::string& name, const std::string& localFile) {
  return Start(
      {TerminalOperation::GetPackageFile, {}}, Folders::Before,
      [&] {
        m_localFile = localFile;
        m_packageName = name;
      },
      TERMINAL_WORKER(GetPackageFile, this));
}

int CConfigurationTerminalLinux::StartInstallPackage(const std::string& name, DWORD install) {
  return Start(
      {TerminalOperation::InstallPackage, {}}, Folders::Before,
      [&] {
        // The name, the pending flag and the install value are set together after the claim, so a
        // refused call marks no action as pending. StartStartPackage uses the same name and flag
        // with its own value.
        m_packageName = name;
        m_packageActionPending = 1;
        m_packageInstall = install;
      },
      TERMINAL_WORKER(InstallPackage, this));
}

int CConfigurationTerminalLinux::StartPutPackage(const std::string& localFile, const std::string& name,
                                                 const std::string& remoteFolder, const std::string& commands) {
  return Start(
      {TerminalOperation::PutPackage, {}}, Folders::Before,
      [&] {
        // All four texts are copied into the terminal, since the caller's strings may be gone when
        // the worker gets its slot.
        m_localFile = localFile;
        m_packageName = name;
        m_remoteFolder = remoteFolder;
        m_packageCommands = commands;
      },
      TERMINAL_WORKER(PutPackage, this));
}

int CConfigurationTerminalLinux::StartStartPackage(const std::string& name, DWORD start) {
  return Start(
      {TerminalOperation::StartStopPackage, {}}, Folders::Before,
      [&] {
        m_packageName = name;
        m_packageActionPending = 1;
        m_packageStart = start;
      },
      TERMINAL_WORKER(StartStopPackage, this));
}

int CConfigurationTerminalLinux::StartUpdatePackagesFromURI(const std::string& uri, DWORD force) {
  return Start(
      {TerminalOperation::UpdatePackages, {}}, Folders::Before,
      [&] {
        m_packageURI = uri;
        m_forceUpdate = force;
      },
      TERMINAL_WORKER(UpdatePackages, this));
}
