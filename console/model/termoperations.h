// Operations on terminals: the process-wide operation slots, the parameter
// blocks handed to workers, and the table through which the starters reach
// the worker procedures of the terminal operations. The model sits below the
// operations: it declares the table (ITerminalOperationWorkers) and the
// operations host fills it; each terminal is bound to the workers of the host
// that runs its operations (CConfigurationTerminal::SetOperationWorkers).
//
// A starter claims the terminal (status bit Queued) before it stores its
// arguments, so a second operation on a terminal that is Queued or Busy is
// refused and never overwrites the first one's arguments; it also draws the
// operation's place in line for a slot. The worker takes a slot in
// BeginOperation (Queued becomes Busy) and gives it back in EndOperation,
// which frees the terminal.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/wintypes.h"

class CConfigurationTerminal;
class CConfigurationTerminalLinux;
class CConfigurationTerminalWindows;

// The count of operations holding a slot, limited by MaxConcurrentTerms,
// and the operations waiting for one. A waiting operation sleeps until a slot
// is handed to it: the operation that gives a slot back hands it at once to
// the waiting operation that asked first, so no slot stays free while one
// waits and nobody polls. Operations ask with a ticket (TakeTicket), drawn
// when the operation was started, so that they are served in the order the
// console started them even when their threads arrive in another order.
class CTerminalOperationSlots {
 public:
  CTerminalOperationSlots() = default;
  CTerminalOperationSlots(const CTerminalOperationSlots&) = delete;
  CTerminalOperationSlots& operator=(const CTerminalOperationSlots&) = delete;

  // Takes a slot when the count is below the limit and nobody waits; never
  // waits.
  bool TryAcquire();
  // A place in line: tickets drawn earlier are served first.
  std::uint64_t TakeTicket();
  // Takes a slot, waiting (without a limit) until one is handed over; among
  // waiting callers the smallest ticket is served first (0: a new ticket).
  void Acquire(std::uint64_t ticket = 0);
  // Gives a slot back: it goes to the first waiting caller while the count
  // is within the limit.
  void Release();
  int GetCount() const;
  int GetWaitingCount() const;

  // The limit: 5 until the main window sets it from MaxConcurrentTerms. A
  // larger limit lets waiting callers in at once.
  static void SetLimit(int limit);
  static int GetLimit();

 private:
  struct Waiter {
    std::uint64_t ticket = 0;
    bool granted = false;
    std::condition_variable ready;
  };
  // Hands free slots to the first waiting callers (under the lock).
  void HandOver();

  mutable std::mutex m_lock;
  int m_count = 0;
  std::uint64_t m_lastTicket = 0;
  std::deque<Waiter*> m_waiting;  // by ticket; each lives on its caller's stack
};

// The process-wide slots (built with the console's globals).
CTerminalOperationSlots& GetTerminalOperationSlots();
// Sets the limit once from the user's or machine's MaxConcurrentTerms.
void InitTerminalOperationSlotsLimit();

// The window an operation notifies: a number the operations host handed to
// the window (COperationsHost::NewWindowId); 0 names no window.
struct OperationWindowId {
  std::uint32_t value = 0;
  bool IsSet() const { return value != 0; }
  friend bool operator==(OperationWindowId a, OperationWindowId b) { return a.value == b.value; }
};

// The operations a starter launches, one per worker procedure.
enum class TerminalOperation : int {
  None = 0,
  RemoveFiles,
  RemovePackageFile,
  ExecCommandLinux,
  ExecCommandWindows,
  GetLog,
  GetModulesSignature,
  GetConfig,
  GetWinConfig,
  GetFiles,
  GetPackageFile,
  InstallPackage,
  SendConfig,
  SendWinConfig,
  PutFiles,
  PutPackage,
  StartStopPackage,
  UpdateAgent,
  UpdateConfigLinux,
  UpdateConfigWindows,
  UpdatePackages,
};
// "get configuration", "send configuration", "command", ...; "" for None.
const char* TerminalOperationName(TerminalOperation operation);

// The operation a starter launched on a terminal and the window it notifies,
// kept on the terminal until its worker gives the terminal back.
struct CRunningOperation {
  TerminalOperation operation = TerminalOperation::None;
  OperationWindowId window;
};

// Parameter block of the Linux configuration read.
struct CGetConfigParams {
  static constexpr DWORD kMagic = 0x12098743;
  DWORD magic = kMagic;
  OperationWindowId window;
  int commandId = 0;
  std::int64_t value = 0;
  CConfigurationTerminal* terminal = nullptr;
};

// Parameter block of the operations that notify a window at their end.
struct CNotifyParams {
  static constexpr DWORD kMagic = 0x85362571;
  DWORD magic = kMagic;
  OperationWindowId window;
  int commandId = 0;
  std::int64_t value = 0;
  std::string text;  // empty, or the agent file path
  CConfigurationTerminal* terminal = nullptr;
};

// The worker procedures, filled in by the terminal operations. Each runs on
// the thread its starter made, calls BeginOperation and EndOperation once,
// and owns the parameter block it is given.
class ITerminalOperationWorkers {
 public:
  virtual ~ITerminalOperationWorkers() = default;
  virtual void RemoveFiles(CConfigurationTerminalLinux& terminal) = 0;
  virtual void RemovePackageFile(CConfigurationTerminalLinux& terminal) = 0;
  virtual void ExecCommandLinux(CConfigurationTerminal& terminal) = 0;
  virtual void ExecCommandWindows(CConfigurationTerminal& terminal) = 0;
  virtual void GetLog(std::unique_ptr<CNotifyParams> params) = 0;
  virtual void GetModulesSignature(CConfigurationTerminalLinux& terminal) = 0;
  virtual void GetConfig(std::unique_ptr<CGetConfigParams> params) = 0;
  virtual void GetWinConfig(CConfigurationTerminal& terminal) = 0;
  virtual void GetFiles(CConfigurationTerminalLinux& terminal) = 0;
  virtual void GetPackageFile(CConfigurationTerminalLinux& terminal) = 0;
  virtual void InstallPackage(CConfigurationTerminalLinux& terminal) = 0;
  virtual void SendConfig(CConfigurationTerminal& terminal) = 0;
  virtual void SendWinConfig(CConfigurationTerminal& terminal) = 0;
  virtual void PutFiles(CConfigurationTerminal& terminal) = 0;
  virtual void PutPackage(CConfigurationTerminalLinux& terminal) = 0;
  virtual void StartStopPackage(CConfigurationTerminalLinux& terminal) = 0;
  virtual void UpdateAgent(std::unique_ptr<CNotifyParams> params) = 0;
  virtual void UpdateConfigLinux(CConfigurationTerminal& terminal) = 0;
  virtual void UpdateConfigWindows(CConfigurationTerminal& terminal) = 0;
  virtual void UpdatePackages(CConfigurationTerminalLinux& terminal) = 0;

  // Told by the terminal, on the worker's thread, when the operation that a
  // starter launched takes its slot (BeginOperation) and when its worker
  // gives the terminal back (EndOperation, called while the terminal is still
  // the operation's). Operations that a worker runs inside another one are
  // not told.
  virtual void OperationBegun(CConfigurationTerminal& terminal, const CRunningOperation& running) {
    (void)terminal;
    (void)running;
  }
  virtual void OperationEnding(CConfigurationTerminal& terminal, const CRunningOperation& running) {
    (void)terminal;
    (void)running;
  }
};

// Starts `body` on a detached thread. FALSE, with the system's error text,
// when the thread could not be created.
BOOL StartWorkerThread(std::function<void()> body, std::string* errorText);
