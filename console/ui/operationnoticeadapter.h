// The one place where the terminal operations' notices cross into the GUI
// thread. Workers post notices on their own threads: they are queued under a
// lock, and the first of a burst wakes the GUI thread with one CallAfter
// (a burst of a thousand notices costs one wake-up). On the GUI thread the
// queue is drained in order and each notice is handed to the window.
//
// Questions are shown one at a time: the next one goes to the window only
// once the one it shows is settled (answered, or past its deadline, when the
// window is told to close it). A question settled before its turn is never
// shown.
#pragma once

#include <cstdint>
#include <memory>

#include "console/operations/operationnotices.h"

class COperationNoticeAdapter final : public IOperationNotices {
 public:
  // Built on the GUI thread; `window` receives every notice there, and must
  // outlive the adapter. Notices still queued when the adapter goes are
  // dropped.
  explicit COperationNoticeAdapter(IOperationNotices& window);
  ~COperationNoticeAdapter() override;
  COperationNoticeAdapter(const COperationNoticeAdapter&) = delete;
  COperationNoticeAdapter& operator=(const COperationNoticeAdapter&) = delete;

  // Any thread.
  void OnProgress(const OperationProgressNotice& notice) override;
  void OnFinished(const OperationFinishedNotice& notice) override;
  void OnWindowCommand(const WindowCommandNotice& notice) override;
  void OnMessage(const OperationMessageNotice& notice) override;
  void OnQuestion(const std::shared_ptr<COperationQuestion>& question) override;
  void OnQuestionClosed(const std::shared_ptr<COperationQuestion>& question) override;

  // How many times the GUI thread was woken so far.
  std::uint64_t WakeUps() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
};
