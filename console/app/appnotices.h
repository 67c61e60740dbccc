// The application's receiver of the operations' notices, on the GUI thread
// (behind the notice adapter). While the main window stands it takes them
// (SetWindow); before and after, notices are written to the application
// log, and a question (a terminal's changed host key) is refused at once,
// so no operation waits for a window that is not there.
#pragma once

#include "console/operations/operationnotices.h"

class CAppOperationNotices final : public IOperationNotices {
 public:
  // GUI thread. Null: the notices go back to the log.
  void SetWindow(IOperationNotices* window) { m_window = window; }
  IOperationNotices* Window() const { return m_window; }

  void OnProgress(const OperationProgressNotice& notice) override;
  void OnFinished(const OperationFinishedNotice& notice) override;
  void OnWindowCommand(const WindowCommandNotice& notice) override;
  void OnMessage(const OperationMessageNotice& notice) override;
  void OnQuestion(const std::shared_ptr<COperationQuestion>& question) override;
  void OnQuestionClosed(const std::shared_ptr<COperationQuestion>& question) override;

 private:
  IOperationNotices* m_window = nullptr;
};
