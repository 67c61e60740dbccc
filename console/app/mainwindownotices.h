// The main window's receiver of the operations' notices (GUI thread, behind
// the notice adapter): what the window started reports here.
#pragma once

#include "console/app/mainwindow.h"
#include "console/operations/operationnotices.h"

class CHarbixDlg::NoticeSink final : public IOperationNotices {
 public:
  explicit NoticeSink(CHarbixDlg& window) : m_window(window) {}
  void OnProgress(const OperationProgressNotice& notice) override { m_window.OnOperationProgress(notice); }
  void OnFinished(const OperationFinishedNotice& notice) override { m_window.OnOperationFinished(notice); }
  void OnWindowCommand(const WindowCommandNotice& notice) override;
  void OnMessage(const OperationMessageNotice& notice) override;
  void OnQuestion(const std::shared_ptr<COperationQuestion>& question) override {
    m_window.OnOperationQuestion(question);
  }
  void OnQuestionClosed(const std::shared_ptr<COperationQuestion>& question) override {
    m_window.OnOperationQuestionClosed(question);
  }

 private:
  CHarbixDlg& m_window;
};
