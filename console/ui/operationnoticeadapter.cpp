#include "console/ui/operationnoticeadapter.h"

#include <wx/app.h>

#include <deque>
#include <mutex>
#include <utility>
#include <variant>

namespace {

struct QuestionAsked {
  std::shared_ptr<COperationQuestion> question;
};
struct QuestionSettled {
  std::shared_ptr<COperationQuestion> question;
};

using Notice = std::variant<OperationProgressNotice, OperationFinishedNotice, WindowCommandNotice,
                            OperationMessageNotice, QuestionAsked, QuestionSettled>;

}  // namespace

// What the posted wake-ups share with the adapter: a wake-up that runs after
// the adapter went finds no window and does nothing.
struct COperationNoticeAdapter::Shared {
  explicit Shared(IOperationNotices& target) : window(&target) {}

  // Any thread: queues the notice; the first of a burst wakes the GUI.
  void Post(const std::shared_ptr<Shared>& self, Notice notice) {
    bool wake = false;
    {
      std::lock_guard<std::mutex> hold(lock);
      if (window == nullptr) return;
      queue.push_back(std::move(notice));
      if (!wakePending) {
        wakePending = true;
        wake = true;
        ++wakeUps;
      }
    }
    if (!wake) return;
    if (wxAppConsole* app = wxAppConsole::GetInstance()) app->CallAfter([self] { self->Drain(); });
  }

  // GUI thread. Everything queued so far joins the notices still to hand
  // out, and a notice posted from here on wakes the GUI again: a window
  // that runs a nested event loop (a modal dialog) keeps receiving notices,
  // in order, from the nested drain.
  void Drain() {
    IOperationNotices* target;
    {
      std::lock_guard<std::mutex> hold(lock);
      target = window;
      for (Notice& notice : queue) pending.push_back(std::move(notice));
      queue.clear();
      wakePending = false;
    }
    if (target == nullptr) return;
    while (!pending.empty()) {
      Notice notice = std::move(pending.front());
      pending.pop_front();
      Deliver(*target, notice);
    }
  }

  void Deliver(IOperationNotices& target, const Notice& notice) {
    if (auto* progress = std::get_if<OperationProgressNotice>(&notice)) {
      target.OnProgress(*progress);
    } else if (auto* finished = std::get_if<OperationFinishedNotice>(&notice)) {
      target.OnFinished(*finished);
    } else if (auto* command = std::get_if<WindowCommandNotice>(&notice)) {
      target.OnWindowCommand(*command);
    } else if (auto* message = std::get_if<OperationMessageNotice>(&notice)) {
      target.OnMessage(*message);
    } else if (auto* asked = std::get_if<QuestionAsked>(&notice)) {
      questions.push_back(asked->question);
      ShowNextQuestion(target);
    } else if (auto* settled = std::get_if<QuestionSettled>(&notice)) {
      if (settled->question == showing) {
        showing.reset();
        target.OnQuestionClosed(settled->question);
        ShowNextQuestion(target);
      } else {
        std::erase(questions, settled->question);
      }
    }
  }

  // One question at a time; one already settled is skipped.
  void ShowNextQuestion(IOperationNotices& target) {
    while (showing == nullptr && !questions.empty()) {
      std::shared_ptr<COperationQuestion> next = std::move(questions.front());
      questions.pop_front();
      if (!next->IsOpen()) continue;
      showing = next;
      target.OnQuestion(next);
    }
  }

  mutable std::mutex lock;
  IOperationNotices* window;  // null once the adapter went
  std::deque<Notice> queue;
  bool wakePending = false;
  std::uint64_t wakeUps = 0;

  // GUI thread only.
  std::deque<Notice> pending;
  std::deque<std::shared_ptr<COperationQuestion>> questions;
  std::shared_ptr<COperationQuestion> showing;
};

COperationNoticeAdapter::COperationNoticeAdapter(IOperationNotices& window)
    : m_shared(std::make_shared<Shared>(window)) {}

COperationNoticeAdapter::~COperationNoticeAdapter() {
  std::lock_guard<std::mutex> hold(m_shared->lock);
  m_shared->window = nullptr;
  m_shared->queue.clear();
}

void COperationNoticeAdapter::OnProgress(const OperationProgressNotice& notice) { m_shared->Post(m_shared, notice); }

void COperationNoticeAdapter::OnFinished(const OperationFinishedNotice& notice) { m_shared->Post(m_shared, notice); }

void COperationNoticeAdapter::OnWindowCommand(const WindowCommandNotice& notice) { m_shared->Post(m_shared, notice); }

void COperationNoticeAdapter::OnMessage(const OperationMessageNotice& notice) { m_shared->Post(m_shared, notice); }

void COperationNoticeAdapter::OnQuestion(const std::shared_ptr<COperationQuestion>& question) {
  m_shared->Post(m_shared, QuestionAsked{question});
}

void COperationNoticeAdapter::OnQuestionClosed(const std::shared_ptr<COperationQuestion>& question) {
  m_shared->Post(m_shared, QuestionSettled{question});
}

std::uint64_t COperationNoticeAdapter::WakeUps() const {
  std::lock_guard<std::mutex> hold(m_shared->lock);
  return m_shared->wakeUps;
}
