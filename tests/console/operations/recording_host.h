// An operations host built for tests: a recording window that keeps every
// notice and answers questions from a script (or lets them run out), and
// fake script transports that record what they were asked to do.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/model/configobjects.h"
#include "console/operations/operationcontext.h"
#include "console/operations/operationshost.h"
#include "console/operations/termcommand.h"
#include "console/operations/termfiles.h"

namespace ops_test {

// The receiver of a test host's notices. Notices arrive on the workers'
// threads; every accessor gives a copy taken under the lock.
class CRecordingWindow : public IOperationNotices {
 public:
  void OnProgress(const OperationProgressNotice& notice) override {
    Record([&] {
      progress_.push_back(notice);
      events_.push_back(std::string("progress ") + TerminalOperationName(notice.operation) + " " +
                        std::to_string(notice.done) + "/" + std::to_string(notice.total));
    });
  }
  void OnFinished(const OperationFinishedNotice& notice) override {
    Record([&] {
      finished_.push_back(notice);
      events_.push_back(std::string("finished ") + TerminalOperationName(notice.operation) + " " +
                        (notice.succeeded ? "succeeded" : "failed"));
    });
  }
  void OnWindowCommand(const WindowCommandNotice& notice) override {
    Record([&] {
      commands_.push_back(notice);
      events_.push_back("command " + std::to_string(notice.commandId) + " " + std::to_string(notice.value));
    });
  }
  void OnMessage(const OperationMessageNotice& notice) override {
    Record([&] {
      messages_.push_back(notice);
      events_.push_back("message " + notice.caption + ": " + notice.text);
    });
  }
  // Answers with the next scripted answer; without one the question stays
  // open until its deadline.
  void OnQuestion(const std::shared_ptr<COperationQuestion>& question) override {
    std::optional<QuestionAnswer> answer;
    Record([&] {
      questions_.push_back(question);
      events_.push_back("question " + std::to_string(question->Id()) + " " + question->Terminal());
      if (!script_.empty()) {
        answer = script_.front();
        script_.pop_front();
      }
    });
    if (answer) question->Answer(*answer);
  }
  void OnQuestionClosed(const std::shared_ptr<COperationQuestion>& question) override {
    Record([&] {
      closed_.push_back(question->Id());
      events_.push_back("closed " + std::to_string(question->Id()));
    });
  }

  // The answers given to the next questions, in order.
  void ScriptAnswers(std::vector<QuestionAnswer> answers) {
    std::lock_guard<std::mutex> hold(lock_);
    script_.assign(answers.begin(), answers.end());
  }

  std::vector<OperationProgressNotice> Progress() const { return Copy(progress_); }
  std::vector<OperationFinishedNotice> Finished() const { return Copy(finished_); }
  std::vector<WindowCommandNotice> Commands() const { return Copy(commands_); }
  std::vector<OperationMessageNotice> Messages() const { return Copy(messages_); }
  std::vector<std::shared_ptr<COperationQuestion>> Questions() const { return Copy(questions_); }
  std::vector<std::uint32_t> ClosedQuestions() const { return Copy(closed_); }
  // Every notice in arrival order, in short: "progress <operation> 0/1",
  // "finished <operation> succeeded|failed", "command <id> <value>",
  // "message <caption>: <text>", "question <id> <terminal>", "closed <id>".
  std::vector<std::string> Events() const { return Copy(events_); }

  // Waits (at most a minute, off the CPU) until `count` finished notices
  // arrived; false otherwise.
  bool WaitForFinished(size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::minutes(1), [&] { return finished_.size() >= count; });
  }

 private:
  template <typename Change>
  void Record(Change change) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      change();
    }
    changed_.notify_all();
  }
  template <typename T>
  T Copy(const T& list) const {
    std::lock_guard<std::mutex> hold(lock_);
    return list;
  }

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<OperationProgressNotice> progress_;
  std::vector<OperationFinishedNotice> finished_;
  std::vector<WindowCommandNotice> commands_;
  std::vector<OperationMessageNotice> messages_;
  std::vector<std::shared_ptr<COperationQuestion>> questions_;
  std::vector<std::uint32_t> closed_;
  std::vector<std::string> events_;
  std::deque<QuestionAnswer> script_;
};

// A script transport that records the commands and answers each with the
// given result and output.
class CFakeScriptTransport : public ITerminalScriptTransport {
 public:
  int ExecuteCommand(COperationContext&, CConfigurationTerminal&, std::string& errorText, std::string& errorDetail,
                     const char* command, CStringArray* outputLines) override {
    std::lock_guard<std::mutex> hold(lock_);
    commands_.push_back(command);
    if (!succeed_) {
      errorText = "script failed";
      errorDetail = "script detail";
      return 0;
    }
    if (outputLines) outputLines->insert(outputLines->end(), output_.begin(), output_.end());
    return 1;
  }
  void Answer(bool succeed, CStringArray output = {}) {
    std::lock_guard<std::mutex> hold(lock_);
    succeed_ = succeed;
    output_ = std::move(output);
  }
  std::vector<std::string> Commands() const {
    std::lock_guard<std::mutex> hold(lock_);
    return commands_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> commands_;
  bool succeed_ = true;
  CStringArray output_;
};

// A script file transport that records the copies asked of it and fails
// each one.
class CFakeScriptFileTransport : public ITerminalScriptFileTransport {
 public:
  int GetFile(COperationContext&, CConfigurationTerminal&, std::string& errorText, std::string&,
              const std::string& terminalPath, const std::string& localPath) override {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back("get " + terminalPath + " " + localPath);
    errorText = "scripted get";
    return 0;
  }
  int PutFiles(COperationContext&, CConfigurationTerminal&, std::string& errorText, std::string&,
               const CStringArray& localFiles, const CStringArray& terminalFiles, const std::string& unlockCommand,
               const std::string& lockCommand) override {
    std::lock_guard<std::mutex> hold(lock_);
    std::string call = "put";
    for (size_t i = 0; i < localFiles.size() && i < terminalFiles.size(); ++i)
      call += " " + localFiles[i] + ">" + terminalFiles[i];
    calls_.push_back(call + " [" + unlockCommand + "] [" + lockCommand + "]");
    errorText = "scripted put";
    return 0;
  }
  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> calls_;
};

// A host on a recording window, with the fake script transports as its
// parts; tests change the parts (a shorter question deadline, no file
// transfer) through `parts`.
class CTestOperationsHost {
 public:
  explicit CTestOperationsHost(std::function<void(COperationsHostParts&)> parts = nullptr)
      : host_(window_, MakeParts(parts)) {}
  COperationsHost& Host() { return host_; }
  CRecordingWindow& Window() { return window_; }
  CFakeScriptTransport& Scripts() { return scripts_; }
  CFakeScriptFileTransport& ScriptFiles() { return scriptFiles_; }
  // Attaches the terminal and gives it back (for chaining).
  template <typename Terminal>
  Terminal& Attach(Terminal& terminal) {
    host_.Attach(terminal);
    return terminal;
  }

 private:
  COperationsHostParts MakeParts(const std::function<void(COperationsHostParts&)>& change) {
    COperationsHostParts parts;
    parts.scriptTransport = &scripts_;
    parts.scriptFileTransport = &scriptFiles_;
    if (change) change(parts);
    return parts;
  }

  CRecordingWindow window_;
  CFakeScriptTransport scripts_;
  CFakeScriptFileTransport scriptFiles_;
  COperationsHost host_;
};

// The host of the suites' terminals that need no notices of their own (one
// per test program; it outlives every operation).
inline CTestOperationsHost& SharedTestHost() {
  // Never freed: workers may still run at exit. No script transports, as in
  // a console that has none.
  static CTestOperationsHost* host = new CTestOperationsHost([](COperationsHostParts& parts) {
    parts.scriptTransport = nullptr;
    parts.scriptFileTransport = nullptr;
  });
  return *host;
}

}  // namespace ops_test
