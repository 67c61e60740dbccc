// What the terminal operations tell the windows, as typed notices: progress,
// the end of an operation with its result, a window command, a message box,
// and questions that a worker waits on.
//
// Workers send the notices on their own threads; the one receiver of a host
// (IOperationNotices) hands them over to the GUI thread (console/ui's
// adapter) or records them (tests).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "console/model/termoperations.h"

// How far an operation is: a step and "done of total" (one step of one
// terminal: 0 of 1 while it runs, 1 of 1 once it ended).
enum class OperationStep { Running, Done };

struct OperationProgressNotice {
  OperationWindowId window;
  std::string terminal;  // the terminal's display label
  TerminalOperation operation = TerminalOperation::None;
  OperationStep step = OperationStep::Running;
  unsigned done = 0;
  unsigned total = 1;
};

// An operation ended: its result and, when it failed, the terminal's error
// text and detail as the operation left them.
struct OperationFinishedNotice {
  OperationWindowId window;
  std::string terminal;
  TerminalOperation operation = TerminalOperation::None;
  bool succeeded = false;
  std::string errorText;
  std::string errorDetail;
};

// A command for the window that started an operation (its menu command id and
// the block's value, such as the terminal's tree item).
struct WindowCommandNotice {
  OperationWindowId window;
  int commandId = 0;
  std::int64_t value = 0;
};

// An error text with a caption, shown in a message box.
struct OperationMessageNotice {
  std::string text;
  std::string caption;
};

enum class QuestionAnswer { Yes, No, NoAnswer };
enum class QuestionKind { ChangedHostKey };

// A numbered question that a worker waits on. The window answers it once
// (Answer); the worker waits until then or until its deadline, after which
// the question is closed and a late answer changes nothing.
class COperationQuestion {
 public:
  COperationQuestion(std::uint32_t id, OperationWindowId window, QuestionKind kind, std::string terminal,
                     std::string text, std::string pinnedFingerprint, std::string offeredFingerprint)
      : m_id(id),
        m_window(window),
        m_kind(kind),
        m_terminal(std::move(terminal)),
        m_text(std::move(text)),
        m_pinned(std::move(pinnedFingerprint)),
        m_offered(std::move(offeredFingerprint)) {}
  COperationQuestion(const COperationQuestion&) = delete;
  COperationQuestion& operator=(const COperationQuestion&) = delete;

  std::uint32_t Id() const { return m_id; }
  OperationWindowId Window() const { return m_window; }
  QuestionKind Kind() const { return m_kind; }
  const std::string& Terminal() const { return m_terminal; }
  const std::string& Text() const { return m_text; }
  // For a changed host key: the pinned and the offered key's fingerprints.
  const std::string& PinnedFingerprint() const { return m_pinned; }
  const std::string& OfferedFingerprint() const { return m_offered; }

  // The window's answer (any thread). False when the question was already
  // answered or closed.
  bool Answer(QuestionAnswer answer) {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      if (m_closed) return false;
      m_answer = answer;
      m_closed = true;
    }
    m_changed.notify_all();
    return true;
  }
  // Waits for the answer until the deadline; NoAnswer when none came. The
  // question is closed afterwards either way.
  QuestionAnswer WaitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait_until(hold, deadline, [this] { return m_closed; });
    m_closed = true;
    return m_answer;
  }
  bool IsOpen() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return !m_closed;
  }

 private:
  const std::uint32_t m_id;
  const OperationWindowId m_window;
  const QuestionKind m_kind;
  const std::string m_terminal, m_text, m_pinned, m_offered;
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_closed = false;
  QuestionAnswer m_answer = QuestionAnswer::NoAnswer;
};

// The receiver of a host's notices. Called on the workers' threads (and on
// the thread that answers a question), in the order each worker sends them;
// it must not wait on the GUI.
class IOperationNotices {
 public:
  virtual ~IOperationNotices() = default;
  virtual void OnProgress(const OperationProgressNotice& notice) = 0;
  virtual void OnFinished(const OperationFinishedNotice& notice) = 0;
  virtual void OnWindowCommand(const WindowCommandNotice& notice) = 0;
  virtual void OnMessage(const OperationMessageNotice& notice) = 0;
  // A question to show; answer it through question->Answer.
  virtual void OnQuestion(const std::shared_ptr<COperationQuestion>& question) = 0;
  // The question is settled (answered or past its deadline): a dialog that
  // still shows it closes.
  virtual void OnQuestionClosed(const std::shared_ptr<COperationQuestion>& question) = 0;
};
