/*
 * Passes each notice to the window if one is set, and otherwise settles it here. The pointer is
 * tested on every call, so a SetWindow takes effect from the next notice on.
 */
#include "console/app/appnotices.h"

#include "console/app/appglobals.h"
#include "logging/logfactory.h"

void CAppOperationNotices::OnProgress(const OperationProgressNotice& notice) {
  // Without a window, progress is dropped and not logged.
  if (m_window != nullptr) m_window->OnProgress(notice);
}

void CAppOperationNotices::OnFinished(const OperationFinishedNotice& notice) {
  // Returning the void call ends the method, so a notice reaches the window or the log, not both.
  if (m_window != nullptr) return m_window->OnFinished(notice);
  CLogger* log = AppLogger();
  if (notice.succeeded) {
    if (log->IsEnabledFor(LOG_LEVEL_DEBUG))
      log->DebugFormat("Operation on '%s' ended successfully", notice.terminal.c_str());
  } else if (log->IsEnabledFor(LOG_LEVEL_ERROR)) {
    log->ErrorFormat("Operation on '%s' failed: %s %s", notice.terminal.c_str(), notice.errorText.c_str(),
                     notice.errorDetail.c_str());
  }
}

void CAppOperationNotices::OnWindowCommand(const WindowCommandNotice& notice) {
  if (m_window != nullptr) return m_window->OnWindowCommand(notice);
  CLogger* log = AppLogger();
  if (log->IsEnabledFor(LOG_LEVEL_DEBUG)) log->DebugFormat("Window command %d left without a window", notice.commandId);
}

void CAppOperationNotices::OnMessage(const OperationMessageNotice& notice) {
  if (m_window != nullptr) return m_window->OnMessage(notice);
  CLogger* log = AppLogger();
  if (log->IsEnabledFor(LOG_LEVEL_ERROR)) log->ErrorFormat("%s: %s", notice.caption.c_str(), notice.text.c_str());
}

void CAppOperationNotices::OnQuestion(const std::shared_ptr<COperationQuestion>& question) {
  if (m_window != nullptr) return m_window->OnQuestion(question);
  CLogger* log = AppLogger();
  if (log->IsEnabledFor(LOG_LEVEL_WARN))
    log->WarnFormat("Refused without a window: %s (%s)", question->Text().c_str(), question->Terminal().c_str());
  // Stands outside the level check, so the question is answered even when warnings are not logged.
  question->Answer(QuestionAnswer::No);
}

void CAppOperationNotices::OnQuestionClosed(const std::shared_ptr<COperationQuestion>& question) {
  // Nothing to do without a window: a question that arrived in that state was already answered No
  // by OnQuestion.
  if (m_window != nullptr) m_window->OnQuestionClosed(question);
}
