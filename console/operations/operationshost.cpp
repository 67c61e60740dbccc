/*
 * Carries terminal operations between the windows that start them and the workers that run them.
 * An attached terminal starts its work on this host's workers, which report the begin and end back
 * here, and the host turns both into notices for its one receiver. In between, an operation may
 * post window commands and messages, or ask a question that blocks its worker. A text about an
 * unconfirmed host key waits in a locked map until its terminal's operation ends.
 */
#include "console/operations/operationshost.h"

#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/terminallog.h"
#include "console/operations/operationworkers.h"
#include "console/operations/sshtransport.h"
#include "console/operations/termfiles.h"
#include "logging/logfactory.h"

// The workers get *this while the members declared after m_workers are not yet built, so their
// constructor may only keep the reference.
COperationsHost::COperationsHost(IOperationNotices& notices, COperationsHostParts parts)
    : m_notices(notices),
      m_parts(std::move(parts)),
      m_libssh2Logger(FetchLibSSH2Logger()),
      m_workers(std::make_unique<CTerminalOperationWorkers>(*this)) {
  // From here on the putter is empty only when noFilePutter was set without one.
  if (!m_parts.filePutter && !m_parts.noFilePutter) {
    m_parts.filePutter = [](COperationContext& context, CConfigurationTerminal& terminal, std::string& errorText,
                            std::string& errorDetail, const CStringArray& localFiles, const CStringArray& remoteFiles) {
      return PutTerminalFiles(context, terminal, errorText, errorDetail, localFiles, remoteFiles);
    };
  }
}

// Defined here because deleting m_workers needs the complete type, which the header only
// forward-declares.
COperationsHost::~COperationsHost() = default;

// The terminal gets a bare pointer and the host keeps ownership, so no operation may be started
// through it once the host is gone.
void COperationsHost::Attach(CConfigurationTerminal& terminal) { terminal.SetOperationWorkers(m_workers.get()); }

OperationWindowId COperationsHost::NewWindowId() { return OperationWindowId{m_nextWindowId.fetch_add(1)}; }

int COperationsHost::PutFilesBeforeCommand(COperationContext& context, CConfigurationTerminal& terminal,
                                           std::string& errorText, std::string& errorDetail,
                                           const CStringArray& localFiles, const CStringArray& remoteFiles) {
  // noFilePutter wins even over a putter that was passed in. The 0 makes ThreadExecCommand fail
  // without running its command.
  if (m_parts.noFilePutter || !m_parts.filePutter) {
    errorText = "the file transfer is not available";
    return 0;
  }
  return m_parts.filePutter(context, terminal, errorText, errorDetail, localFiles, remoteFiles);
}

void COperationsHost::PostWindowCommand(OperationWindowId window, int commandId, std::int64_t value) {
  CLogger* log = TerminalOperationsLogger();
  if (log && log->IsEnabledFor(LOG_LEVEL_DEBUG)) log->DebugFormat("Posting command %d to its window", commandId);
  m_notices.OnWindowCommand(WindowCommandNotice{window, commandId, value});
}

void COperationsHost::ShowMessage(const std::string& text, const std::string& caption) {
  m_notices.OnMessage(OperationMessageNotice{text, caption});
}

QuestionAnswer COperationsHost::Ask(OperationWindowId window, QuestionKind kind, const std::string& terminal,
                                    const std::string& text, const std::string& pinnedFingerprint,
                                    const std::string& offeredFingerprint) {
  auto question = std::make_shared<COperationQuestion>(m_nextQuestionId.fetch_add(1), window, kind, terminal, text,
                                                       pinnedFingerprint, offeredFingerprint);
  // Fixed before the question is sent, so time spent in OnQuestion counts too: with the default
  // 60000 ms, a receiver that takes 2 s leaves 58 s.
  const auto deadline = std::chrono::steady_clock::now() + m_parts.questionDeadline;
  m_notices.OnQuestion(question);
  const QuestionAnswer answer = question->WaitUntil(deadline);
  // Sent after WaitUntil has closed the question, so a dialog still open at this moment gets false
  // from Answer.
  m_notices.OnQuestionClosed(question);
  return answer;
}

void COperationsHost::NoteUnconfirmedHostKey(const CConfigurationTerminal& terminal, std::string text) {
  std::lock_guard<std::mutex> hold(m_unconfirmedLock);
  m_unconfirmed[&terminal] = std::move(text);
}

void COperationsHost::OperationBegun(CConfigurationTerminal& terminal, const CRunningOperation& running) {
  {
    // A text left over from before would otherwise explain a failure of this operation. The lock
    // is released before the receiver is called.
    std::lock_guard<std::mutex> hold(m_unconfirmedLock);
    m_unconfirmed.erase(&terminal);
  }
  OperationProgressNotice notice;
  notice.window = running.window;
  notice.terminal = terminal.GetDisplayLabel();
  notice.operation = running.operation;
  notice.step = OperationStep::Running;
  notice.done = 0;
  notice.total = 1;
  m_notices.OnProgress(notice);
}

void COperationsHost::OperationEnding(CConfigurationTerminal& terminal, const CRunningOperation& running) {
  OperationProgressNotice progress;
  progress.window = running.window;
  progress.terminal = terminal.GetDisplayLabel();
  progress.operation = running.operation;
  progress.step = OperationStep::Done;
  progress.done = 1;
  progress.total = 1;
  m_notices.OnProgress(progress);

  OperationFinishedNotice finished;
  finished.window = running.window;
  finished.terminal = progress.terminal;
  finished.operation = running.operation;
  finished.succeeded = !terminal.HasStatusBit(STATUS_BIT_ERROR);
  std::string unconfirmed;
  {
    std::lock_guard<std::mutex> hold(m_unconfirmedLock);
    auto found = m_unconfirmed.find(&terminal);
    // Removed whatever the result, so a success drops the text.
    if (found != m_unconfirmed.end()) {
      unconfirmed = std::move(found->second);
      m_unconfirmed.erase(found);
    }
  }
  // Must come before the copy below, so that the notice and the terminal show the same detail. A
  // detail the operation set itself is kept.
  if (!finished.succeeded && !unconfirmed.empty() && terminal.GetErrorDetail().empty())
    terminal.SetErrorDetail(unconfirmed);
  if (!finished.succeeded) {
    finished.errorText = terminal.GetErrorText();
    finished.errorDetail = terminal.GetErrorDetail();
  }
  m_notices.OnFinished(finished);
}
