// The crossing of the operations' notices into the GUI thread: a burst costs
// one wake-up and arrives in order, on the GUI thread; questions are shown
// one at a time, and one left unanswered releases its worker at its deadline.
#include "console/ui/operationnoticeadapter.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "console/operations/operationshost.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace std::chrono_literals;

// The window: records what reaches it, and on which thread.
class CWindow : public IOperationNotices {
 public:
  void OnProgress(const OperationProgressNotice& notice) override {
    Add("progress " + std::to_string(notice.done) + "/" + std::to_string(notice.total));
  }
  void OnFinished(const OperationFinishedNotice& notice) override {
    Add(std::string("finished ") + (notice.succeeded ? "ok" : "failed: " + notice.errorText));
  }
  void OnWindowCommand(const WindowCommandNotice& notice) override {
    Add("command " + std::to_string(notice.commandId));
  }
  void OnMessage(const OperationMessageNotice& notice) override { Add("message " + notice.text); }
  void OnQuestion(const std::shared_ptr<COperationQuestion>& question) override {
    Add("question " + question->Terminal());
    shown.push_back(question);
  }
  void OnQuestionClosed(const std::shared_ptr<COperationQuestion>& question) override {
    Add("closed " + question->Terminal());
  }

  std::vector<std::string> events;
  std::vector<std::shared_ptr<COperationQuestion>> shown;
  bool offGuiThread = false;

 private:
  void Add(std::string event) {
    if (!wxIsMainThread()) offGuiThread = true;
    events.push_back(std::move(event));
  }
};

class OperationNoticeAdapterGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartWxForTests("console_ui_gui_tests"); }
  static void TearDownTestSuite() { EndWxForTests(); }

  // Runs the GUI thread's queued calls until `done` holds (at most a
  // minute, sleeping between rounds).
  static bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (true) {
      wxTheApp->ProcessPendingEvents();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      wxMilliSleep(10);
    }
  }

  CWindow window_;
};

TEST_F(OperationNoticeAdapterGui, BurstFromAWorkerIsOneWakeUpInOrder) {
  COperationNoticeAdapter adapter(window_);
  // The GUI thread does not run its queue while the worker posts.
  std::thread worker([&] {
    for (unsigned i = 0; i < 1000; ++i) adapter.OnProgress(OperationProgressNotice{{}, "T1", {}, {}, i, 1000});
    adapter.OnWindowCommand(WindowCommandNotice{{}, 32852, 7});
    adapter.OnFinished(OperationFinishedNotice{{}, "T1", {}, false, "lost", ""});
  });
  worker.join();
  EXPECT_EQ(adapter.WakeUps(), 1u);
  EXPECT_TRUE(window_.events.empty());

  wxTheApp->ProcessPendingEvents();
  ASSERT_EQ(window_.events.size(), 1002u);
  for (unsigned i = 0; i < 1000; ++i) ASSERT_EQ(window_.events[i], "progress " + std::to_string(i) + "/1000");
  EXPECT_EQ(window_.events[1000], "command 32852");
  EXPECT_EQ(window_.events[1001], "finished failed: lost");
  EXPECT_FALSE(window_.offGuiThread);

  // The next notice wakes the GUI again.
  std::thread([&] { adapter.OnMessage(OperationMessageNotice{"again", "Harbix"}); }).join();
  EXPECT_EQ(adapter.WakeUps(), 2u);
  wxTheApp->ProcessPendingEvents();
  EXPECT_EQ(window_.events.back(), "message again");
}

TEST_F(OperationNoticeAdapterGui, UnansweredQuestionReleasesTheWorkerWithNoAnswer) {
  COperationNoticeAdapter adapter(window_);
  COperationsHostParts parts;
  parts.questionDeadline = 300ms;
  COperationsHost host(adapter, parts);
  auto asked = std::async(std::launch::async, [&] {
    return host.Ask(OperationWindowId{}, QuestionKind::ChangedHostKey, "T1", "Accept the new key?");
  });
  ASSERT_TRUE(PumpUntil([&] { return asked.wait_for(0s) == std::future_status::ready; }));
  EXPECT_EQ(asked.get(), QuestionAnswer::NoAnswer);
  // The window showed it and was told to close it.
  ASSERT_TRUE(PumpUntil([&] { return window_.events.size() >= 2; }));
  EXPECT_EQ(window_.events, (std::vector<std::string>{"question T1", "closed T1"}));
  EXPECT_FALSE(window_.shown[0]->Answer(QuestionAnswer::Yes));  // too late
  EXPECT_FALSE(window_.offGuiThread);
}

TEST_F(OperationNoticeAdapterGui, QuestionsAreShownOneAtATime) {
  COperationNoticeAdapter adapter(window_);
  COperationsHost host(adapter);
  auto first = std::async(std::launch::async,
                          [&] { return host.Ask(OperationWindowId{}, QuestionKind::ChangedHostKey, "T1", "?"); });
  ASSERT_TRUE(PumpUntil([&] { return window_.shown.size() == 1; }));
  auto second = std::async(std::launch::async,
                           [&] { return host.Ask(OperationWindowId{}, QuestionKind::ChangedHostKey, "T2", "?"); });
  // The second waits behind the first, which is still on screen.
  ASSERT_TRUE(PumpUntil([&] { return adapter.WakeUps() >= 2; }));
  wxTheApp->ProcessPendingEvents();
  EXPECT_EQ(window_.shown.size(), 1u);

  ASSERT_TRUE(window_.shown[0]->Answer(QuestionAnswer::Yes));
  ASSERT_TRUE(PumpUntil([&] { return window_.shown.size() == 2; }));
  EXPECT_EQ(first.get(), QuestionAnswer::Yes);
  ASSERT_TRUE(window_.shown[1]->Answer(QuestionAnswer::No));
  EXPECT_EQ(second.get(), QuestionAnswer::No);
  ASSERT_TRUE(PumpUntil([&] { return window_.events.size() == 4; }));
  EXPECT_EQ(window_.events, (std::vector<std::string>{"question T1", "closed T1", "question T2", "closed T2"}));
  EXPECT_FALSE(window_.offGuiThread);
}

// A question that runs out while another is on screen is never shown.
TEST_F(OperationNoticeAdapterGui, QuestionSettledBeforeItsTurnIsNeverShown) {
  COperationNoticeAdapter adapter(window_);
  COperationsHost patient(adapter);
  COperationsHostParts parts;
  parts.questionDeadline = 200ms;
  COperationsHost hasty(adapter, parts);
  auto first = std::async(std::launch::async,
                          [&] { return patient.Ask(OperationWindowId{}, QuestionKind::ChangedHostKey, "T1", "?"); });
  ASSERT_TRUE(PumpUntil([&] { return window_.shown.size() == 1; }));
  auto second = std::async(std::launch::async,
                           [&] { return hasty.Ask(OperationWindowId{}, QuestionKind::ChangedHostKey, "T2", "?"); });
  ASSERT_TRUE(PumpUntil([&] { return second.wait_for(0s) == std::future_status::ready; }));
  EXPECT_EQ(second.get(), QuestionAnswer::NoAnswer);
  ASSERT_TRUE(window_.shown[0]->Answer(QuestionAnswer::No));
  EXPECT_EQ(first.get(), QuestionAnswer::No);
  ASSERT_TRUE(PumpUntil([&] { return window_.events.size() >= 2; }));
  wxTheApp->ProcessPendingEvents();
  EXPECT_EQ(window_.events, (std::vector<std::string>{"question T1", "closed T1"}));
}

TEST_F(OperationNoticeAdapterGui, NoticesForAGoneAdapterAreDropped) {
  auto adapter = std::make_unique<COperationNoticeAdapter>(window_);
  adapter->OnMessage(OperationMessageNotice{"late", "Harbix"});
  adapter.reset();
  wxTheApp->ProcessPendingEvents();  // the queued wake-up finds no window
  EXPECT_TRUE(window_.events.empty());
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
