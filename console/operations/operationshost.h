// The operations host: the one surface through which the program reaches the
// terminal operations, and they reach the program.
//
// How a window uses it (the host and the terminals' starters are all it
// needs):
//   - At start the application builds one receiver of notices (console/ui's
//     COperationNoticeAdapter, which hands them to the main window on the GUI
//     thread) and one host on it; the host lives until the last operation
//     ended.
//   - Each terminal object is attached to the host (Attach) before an
//     operation is started on it.
//   - A window that wants to hear of an operation takes a window id
//     (NewWindowId) and gives it to the starter, e.g.
//       terminal.StartGetConfigNotify(windowId, ID_READ_FAILED, treeItem);
//     starters without a window id notify no window in particular.
//   - The window then receives, on the GUI thread: progress, the finished
//     notice (result and error text), window commands, message boxes and
//     questions (IOperationNotices). A question is answered with
//     question->Answer(...); one not answered by its deadline releases the
//     waiting worker with QuestionAnswer::NoAnswer.
// The windows never reach the transports, the workers or the SSH sessions.
// The operations reach the host only through the services (IOperationServices)
// of their context, which their worker makes (operationcontext.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "commonlib/stringlist.h"
#include "console/model/termoperations.h"
#include "console/operations/operationcontext.h"
#include "console/operations/operationnotices.h"
#include "console/operations/vncrelay.h"
#include "crypto/ssh/sshsession.h"

class CConfigurationTerminal;
class CLogger;
class CTerminalOperationWorkers;
class ITerminalScriptTransport;
class ITerminalScriptFileTransport;

// Puts the "local|remote" files queued before a command, in one transfer.
using TerminalFilePutter =
    std::function<int(COperationContext& context, CConfigurationTerminal& terminal, std::string& errorText,
                      std::string& errorDetail, const CStringArray& localFiles, const CStringArray& remoteFiles)>;

// How long a worker waits for the answer to a question (a changed host key).
constexpr std::chrono::milliseconds kOperationQuestionDeadline{60000};

// The parts of a host. The script transports carry commands and copies when
// NoLibSSH2 selects the external SSH tools (none: such an operation fails
// with "the script transport is not available"); the file putter defaults to
// PutTerminalFiles (none: "the file transfer is not available").
struct COperationsHostParts {
  ITerminalScriptTransport* scriptTransport = nullptr;          // not owned
  ITerminalScriptFileTransport* scriptFileTransport = nullptr;  // not owned
  TerminalFilePutter filePutter;                                // empty: PutTerminalFiles
  bool noFilePutter = false;                                    // tests: no file transfer at all
  std::chrono::milliseconds questionDeadline = kOperationQuestionDeadline;
};

class COperationsHost final : public IOperationServices {
 public:
  // The receiver must outlive the host.
  explicit COperationsHost(IOperationNotices& notices, COperationsHostParts parts = {});
  ~COperationsHost() override;
  COperationsHost(const COperationsHost&) = delete;
  COperationsHost& operator=(const COperationsHost&) = delete;

  // Binds the terminal's starters to this host's workers.
  void Attach(CConfigurationTerminal& terminal);
  // A window id of its own for a window that starts operations.
  OperationWindowId NewWindowId();

  // ---- what the operations use (IOperationServices) ----
  ITerminalScriptTransport* ScriptTransport() const override { return m_parts.scriptTransport; }
  ITerminalScriptFileTransport* ScriptFileTransport() const override { return m_parts.scriptFileTransport; }
  // The logger handed to the SSH sessions ("net.trevalo.Harbix.Client.LibSSH2").
  CLogger* LibSSH2Logger() const override { return m_libssh2Logger; }
  // Puts the files queued before a command; 0 with "the file transfer is not
  // available" when the host has no file transfer.
  int PutFilesBeforeCommand(COperationContext& context, CConfigurationTerminal& terminal, std::string& errorText,
                            std::string& errorDetail, const CStringArray& localFiles,
                            const CStringArray& remoteFiles) override;
  // Hands a window command to the window (logged at debug level).
  void PostWindowCommand(OperationWindowId window, int commandId, std::int64_t value) override;
  // Shows an error text with a caption in a message box.
  void ShowMessage(const std::string& text, const std::string& caption) override;
  // Asks the window a question and waits for the answer until the host's
  // question deadline; NoAnswer when none came. Questions are numbered in
  // the order they are asked.
  QuestionAnswer Ask(OperationWindowId window, QuestionKind kind, const std::string& terminal, const std::string& text,
                     const std::string& pinnedFingerprint, const std::string& offeredFingerprint) override;
  QuestionAnswer Ask(OperationWindowId window, QuestionKind kind, const std::string& terminal,
                     const std::string& text) {
    return Ask(window, kind, terminal, text, std::string(), std::string());
  }
  std::chrono::milliseconds QuestionDeadline() const { return m_parts.questionDeadline; }
  // The relays between the VNC viewer and a VNC repeater (remote control
  // through the VNC proxy or the console gateway).
  CVncRelays& VncRelays() override { return m_vncRelays; }

  // ---- told by the workers ----
  void OperationBegun(CConfigurationTerminal& terminal, const CRunningOperation& running) override;
  // Sends the finished notice. An operation that failed without an error
  // detail after a changed host key went unconfirmed gets that as its detail.
  void OperationEnding(CConfigurationTerminal& terminal, const CRunningOperation& running) override;
  // Kept until the running operation of the terminal ends (see OperationEnding).
  void NoteUnconfirmedHostKey(const CConfigurationTerminal& terminal, std::string text) override;

 private:
  IOperationNotices& m_notices;
  COperationsHostParts m_parts;
  CLogger* m_libssh2Logger;
  std::unique_ptr<CTerminalOperationWorkers> m_workers;
  std::atomic<std::uint32_t> m_nextWindowId{1};
  std::atomic<std::uint32_t> m_nextQuestionId{1};
  std::mutex m_unconfirmedLock;
  std::map<const CConfigurationTerminal*, std::string> m_unconfirmed;
  CVncRelays m_vncRelays;
};
