// The operations host: what a window sees of the operations it starts
// (progress, the finished notice, window commands, message boxes and
// questions), its question service, and the changed host key asked as a
// question, against the stand-in terminal.
#include "console/operations/operationshost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/operations/termconnection.h"
#include "crypto/ssh/sshknownhosts.h"
#include "crypto/ssh/sshsession.h"
#include "operations_test_util.h"
#include "recording_host.h"
#include "terminal_peer_util.h"
#include "tests/peers/terminal_generations.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ops_test::CTestOperationsHost;
using termcmds_test::MakePeerTerminal;
using termcmds_test::PeerEnvironment;
using termcmds_test::WaitUntil;

// ---- the question service, without a terminal ----

TEST(OperationsHost, QuestionsAreNumberedAndAnsweredOrRunOut) {
  CTestOperationsHost test([](COperationsHostParts& parts) { parts.questionDeadline = 200ms; });
  COperationsHost& host = test.Host();
  const OperationWindowId window = host.NewWindowId();
  EXPECT_NE(host.NewWindowId(), window);

  test.Window().ScriptAnswers({QuestionAnswer::Yes, QuestionAnswer::No});
  EXPECT_EQ(host.Ask(window, QuestionKind::ChangedHostKey, "T1", "first?", "SHA256:a", "SHA256:b"),
            QuestionAnswer::Yes);
  EXPECT_EQ(host.Ask(window, QuestionKind::ChangedHostKey, "T1", "second?"), QuestionAnswer::No);
  // Nobody answers the third: the deadline releases the worker.
  EXPECT_EQ(host.Ask(window, QuestionKind::ChangedHostKey, "T2", "third?"), QuestionAnswer::NoAnswer);

  const auto questions = test.Window().Questions();
  ASSERT_EQ(questions.size(), 3u);
  for (size_t i = 0; i < questions.size(); ++i) {
    EXPECT_EQ(questions[i]->Id(), questions[0]->Id() + i);
    EXPECT_EQ(questions[i]->Window(), window);
    EXPECT_FALSE(questions[i]->IsOpen());
  }
  EXPECT_EQ(questions[0]->PinnedFingerprint(), "SHA256:a");
  EXPECT_EQ(questions[0]->OfferedFingerprint(), "SHA256:b");
  EXPECT_EQ(questions[2]->Terminal(), "T2");
  // A late answer changes nothing.
  EXPECT_FALSE(questions[2]->Answer(QuestionAnswer::Yes));
  const std::vector<std::uint32_t> closed = {questions[0]->Id(), questions[1]->Id(), questions[2]->Id()};
  EXPECT_EQ(test.Window().ClosedQuestions(), closed);
}

TEST(OperationsHost, AnswerFromAnotherThreadReleasesTheWorker) {
  CTestOperationsHost test;  // the default deadline: a minute
  std::thread answering([&] {
    ASSERT_TRUE(WaitUntil([&] { return !test.Window().Questions().empty(); }));
    EXPECT_TRUE(test.Window().Questions()[0]->Answer(QuestionAnswer::Yes));
  });
  EXPECT_EQ(test.Host().Ask(OperationWindowId{}, QuestionKind::ChangedHostKey, "T1", "?"), QuestionAnswer::Yes);
  answering.join();
  EXPECT_EQ(test.Host().QuestionDeadline(), kOperationQuestionDeadline);
}

TEST(OperationsHost, WindowCommandsAndMessagesReachTheWindow) {
  PeerEnvironment env;
  CTestOperationsHost test;
  auto terminal = ops_test::MakeLinuxTerminal();
  COperationContext context(&test.Host());
  EXPECT_EQ(context.Services(), &test.Host());
  context.PostWindowCommand(OperationWindowId{4}, 32852, -3);
  context.ShowMessage("text", "caption");
  const std::vector<std::string> events = {"command 32852 -3", "message caption: text"};
  EXPECT_EQ(test.Window().Events(), events);
  EXPECT_EQ(test.Window().Commands()[0].window, OperationWindowId{4});

  // Without a host the command is only logged, the message goes to the
  // error log and the changed key is refused.
  COperationContext alone;
  EXPECT_EQ(alone.Services(), nullptr);
  alone.PostWindowCommand(OperationWindowId{4}, 1, 2);
  alone.ShowMessage("text", "caption");
  EXPECT_FALSE(ChangedHostKeyQuestion(alone, *terminal));
  EXPECT_TRUE(ChangedHostKeyQuestion(context, *terminal));
  EXPECT_EQ(test.Window().Events().size(), 2u);
}

// ---- operations through the host, against the stand-in terminal ----

class OperationsHostPeer : public termcmds_test::PeerTerminalFixture {
 protected:
  void SetUp() override {
    PeerTerminalFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(peers::ApplyGeneration(peer_, peers::TerminalGeneration::kJson6, terminal_->m_mac1, &error)) << error;
  }
  bool Free() const { return (terminal_->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0; }
  // Starts through the starter and waits for the n-th finished notice and
  // for the terminal to be free.
  void WaitForEnd(CTestOperationsHost& host, size_t finished) {
    ASSERT_TRUE(host.Window().WaitForFinished(finished));
    ASSERT_TRUE(WaitUntil([&] { return Free(); }));
  }
  std::string TerminalId() const {
    COperationContext context;
    CTerminalConnection connection;
    BuildTerminalConnection(context, *terminal_, connection);
    return connection.identity.terminalId;
  }
};

// A read and a send started through the terminal's starters on a terminal
// attached to the host: the window sees each operation's progress and its
// finished notice, a failure with the terminal's error text and detail.
TEST_F(OperationsHostPeer, ReadAndSendNotifyTheWindow) {
  CTestOperationsHost host;
  host.Attach(*terminal_);
  const OperationWindowId window = host.Host().NewWindowId();
  const std::string label = terminal_->GetDisplayLabel();

  ASSERT_EQ(terminal_->StartGetConfigNotify(window, 32852, 7), 1);
  WaitForEnd(host, 1);
  ASSERT_TRUE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_LOADED)) << terminal_->GetErrorText();

  SetConfigValue(*terminal_, "network", "name", "T-changed");
  terminal_->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
  ASSERT_EQ(terminal_->StartSendConfig(0), 1);
  WaitForEnd(host, 2);

  // A send whose side file is missing fails after the configuration went.
  SetConfigValue(*terminal_, "ica", "store_logo", "/config/logo_store.png");
  terminal_->m_storeLogoPending = 1;
  terminal_->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
  ASSERT_EQ(terminal_->StartSendConfig(0), 1);
  WaitForEnd(host, 3);

  const std::vector<std::string> events = {
      "progress get configuration 0/1",  "progress get configuration 1/1",  "finished get configuration succeeded",
      "progress send configuration 0/1", "progress send configuration 1/1", "finished send configuration succeeded",
      "progress send configuration 0/1", "progress send configuration 1/1", "finished send configuration failed"};
  EXPECT_EQ(host.Window().Events(), events);

  const auto finished = host.Window().Finished();
  ASSERT_EQ(finished.size(), 3u);
  EXPECT_EQ(finished[0].operation, TerminalOperation::GetConfig);
  EXPECT_EQ(finished[0].window, window);
  EXPECT_EQ(finished[0].errorText, "");
  EXPECT_EQ(finished[1].operation, TerminalOperation::SendConfig);
  EXPECT_FALSE(finished[1].window.IsSet());  // the send names no window
  EXPECT_EQ(finished[2].errorText, terminal_->GetErrorText());
  EXPECT_EQ(finished[2].errorText.rfind("unable to put file '", 0), 0u) << finished[2].errorText;
  EXPECT_FALSE(finished[2].errorDetail.empty());
  for (const auto& notice : finished) EXPECT_EQ(notice.terminal, finished[0].terminal);
  for (const auto& progress : host.Window().Progress()) {
    EXPECT_EQ(progress.total, 1u);
    EXPECT_EQ(progress.step, progress.done ? OperationStep::Done : OperationStep::Running);
  }
  EXPECT_EQ(host.Window().Progress()[0].window, window);
  EXPECT_TRUE(host.Window().Commands().empty());  // the read found the right MAC
  EXPECT_NE(peers::ReadWholeFile(peer_.HostPath("/config/configuration")).find("T-changed"), std::string::npos);
  EXPECT_FALSE(label.empty());
}

// The login's bound, for one case: a short one, put back at the case's end.
class ScopedLoginBound {
 public:
  explicit ScopedLoginBound(std::chrono::milliseconds login) : saved_(GetSSHTimeouts()) {
    SSHTimeouts bounds = saved_;
    if (login.count() > 0) bounds.connectMs = static_cast<int>(login.count());
    SetSSHTimeouts(bounds);
  }
  ~ScopedLoginBound() { SetSSHTimeouts(saved_); }
  ScopedLoginBound(const ScopedLoginBound&) = delete;
  ScopedLoginBound& operator=(const ScopedLoginBound&) = delete;

 private:
  SSHTimeouts saved_;
};

// A terminal whose pinned host key is another one: the read asks the window,
// with the terminal's label and both fingerprints. Unanswered by the
// question's own deadline or refused, the read fails before anything is sent
// and the pinned key stays; accepted, the new key is pinned and the read goes
// on. The time the question waits does not count against the login: an
// answer that comes after the login's bound is as good as a quick one, and a
// question left open past that bound ends at its own deadline, as No.
TEST_F(OperationsHostPeer, ChangedHostKeyIsAQuestion) {
  // A well-formed ed25519 key blob that is not the stand-in's.
  std::string other("\0\0\0\x0bssh-ed25519\0\0\0\x20", 19);
  other += std::string(32, '\x42');
  const std::string otherFingerprint = SSHHostKeyFingerprint(other);
  // The login's bound of the slow cases: short, so that they wait little,
  // and long enough for the connection and handshake before the question on
  // a busy machine.
  constexpr auto kLogin = 3000ms;
  struct Case {
    const char* name;
    std::vector<QuestionAnswer> script;
    bool succeeds;
    const char* detail;                           // what the error detail says; null: as without a question
    std::chrono::milliseconds login = 0ms;        // the login's bound (0: the usual one)
    std::chrono::milliseconds question = 300ms;   // the question's deadline
    std::chrono::milliseconds answerAfter = 0ms;  // Yes, that long after the question opened (0: none)
  } cases[] = {
      {"no answer", {}, false, "has changed and the new key was not confirmed: known "},
      {"refused", {QuestionAnswer::No}, false, nullptr},
      {"accepted", {QuestionAnswer::Yes}, true, nullptr},
      {"accepted after the login's bound", {}, true, nullptr, kLogin, 60s, kLogin + 300ms},
      {"no answer past the login's bound",
       {},
       false,
       "has changed and the new key was not confirmed: known ",
       kLogin,
       kLogin + 500ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedLoginBound login(c.login);
    terminal_ = MakePeerTerminal(peer_);
    ASSERT_TRUE(terminal_->CreateTerminalDirs());
    CTestOperationsHost host([&](COperationsHostParts& parts) { parts.questionDeadline = c.question; });
    host.Attach(*terminal_);
    host.Window().ScriptAnswers(c.script);
    const std::string file = GetSSHKnownHostsFile();
    std::string error;
    ASSERT_TRUE(AcceptSSHHostKey(file, TerminalId(), "ssh-ed25519", other, &error)) << error;
    ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/peer/commands.log", ""));
    const std::string label = terminal_->GetDisplayLabel();
    const OperationWindowId window = host.Host().NewWindowId();

    ASSERT_EQ(terminal_->StartGetConfigNotify(window, 0, 0), 1);
    if (c.answerAfter.count() > 0) {
      ASSERT_TRUE(WaitUntil([&] { return !host.Window().Questions().empty(); }));
      std::this_thread::sleep_for(c.answerAfter);
      EXPECT_TRUE(host.Window().Questions()[0]->Answer(QuestionAnswer::Yes));
    }
    WaitForEnd(host, 1);

    const auto questions = host.Window().Questions();
    ASSERT_GE(questions.size(), 1u);
    EXPECT_EQ(questions[0]->Kind(), QuestionKind::ChangedHostKey);
    EXPECT_EQ(questions[0]->Window(), window);
    EXPECT_EQ(questions[0]->Terminal(), label);
    EXPECT_EQ(questions[0]->PinnedFingerprint(), otherFingerprint);
    EXPECT_EQ(questions[0]->OfferedFingerprint().rfind("SHA256:", 0), 0u);
    EXPECT_NE(questions[0]->OfferedFingerprint(), otherFingerprint);
    EXPECT_FALSE(questions[0]->IsOpen());
    EXPECT_EQ(host.Window().ClosedQuestions().front(), questions[0]->Id());

    const auto finished = host.Window().Finished();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].succeeded, c.succeeds) << finished[0].errorText << " - " << finished[0].errorDetail;
    std::string pinned;
    const SSHHostKeyCheck still = CheckSSHHostKey(file, TerminalId(), "ssh-ed25519", other, &pinned, &error);
    if (c.succeeds) {
      EXPECT_EQ(questions.size(), 1u);  // asked once: the new key holds for the rest of the read
      EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_LOADED));
      EXPECT_EQ(still, SSHHostKeyCheck::Changed);
      EXPECT_EQ(SSHHostKeyFingerprint(pinned), questions[0]->OfferedFingerprint());
      continue;
    }
    EXPECT_EQ(finished[0].errorText.rfind("unable to execute command '", 0), 0u) << finished[0].errorText;
    EXPECT_EQ(finished[0].errorText, terminal_->GetErrorText());
    EXPECT_EQ(finished[0].errorDetail, terminal_->GetErrorDetail());
    if (c.detail != nullptr) {
      // The transport's reason, in its own words around the question's.
      const std::string expected = "The host key of terminal '" + label + "' " + c.detail + otherFingerprint;
      EXPECT_EQ(finished[0].errorDetail.rfind("Host key verification failed (" + expected, 0), 0u)
          << finished[0].errorDetail;
      EXPECT_NE(finished[0].errorDetail.find("nothing was sent to it"), std::string::npos);
    }
    // Nothing was written: the pin stays, the terminal ran nothing, no
    // configuration was loaded or mirrored.
    EXPECT_EQ(still, SSHHostKeyCheck::Matched);
    EXPECT_TRUE(peer_.RecordedCommands().empty());
    EXPECT_FALSE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_LOADED));
    EXPECT_FALSE(fs::exists(terminal_->GetMirrorFilePath("/config/configuration")));
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
