// The operation frame against the stand-in terminal: commands as whole
// operations, their error records, the queue of operation slots.
#include "console/operations/operationframe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "console/model/termoperations.h"
#include "terminal_peer_util.h"

namespace HARBIX_TEST_FILE {

namespace {

using termcmds_test::MakePeerTerminal;
using termcmds_test::PeerEnvironment;
using termcmds_test::WaitUntil;

// The stand-in is shared by the suite's tests (see PeerTerminalFixture).
class OperationsFramePeer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { peers::SharedLinuxTerminal::Open(); }
  static void TearDownTestSuite() { peers::SharedLinuxTerminal::Close(); }
  void SetUp() override {
    HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
    std::string error;
    ASSERT_TRUE(peers::SharedLinuxTerminal::Ready(&error)) << error;
  }
  void TearDown() override { CTerminalOperationSlots::SetLimit(5); }

  // Makes the terminal's reboot end the SSH connection, as a terminal going
  // down does: it records its call and kills the session's sshd.
  void RebootDropsTheConnection() {
    peers::WriteWholeFile(peer_.Folder() + "/bin/reboot",
                          "#!/bin/sh\n"
                          "printf 'reboot\\n' >> /peer/commands.log\n"
                          "p=$PPID\n"
                          "while [ \"$p\" -gt 1 ]; do\n"
                          "  case \"$(cat /proc/$p/comm)\" in sshd*) kill -9 \"$p\"; exit 0;; esac\n"
                          "  p=$(cut -d' ' -f4 /proc/$p/stat)\n"
                          "done\n",
                          0755);
  }

  PeerEnvironment env_;
  peers::LinuxTerminal& peer_ = peers::SharedLinuxTerminal::Get();
};

TEST_F(OperationsFramePeer, CommandSucceedsAndFailsAsAnOperation) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  auto terminal = MakePeerTerminal(peer_);
  terminal->SetError("earlier failure", "earlier detail");
  CStringArray lines;
  EXPECT_TRUE(ThreadExecCommand(context, *terminal, "config unlock; echo done", &lines, nullptr));
  EXPECT_EQ(lines, CStringArray{"done"});
  EXPECT_EQ(terminal->GetStatus() & (STATUS_ERROR | STATUS_BUSY | STATUS_QUEUED), 0u);
  EXPECT_EQ(terminal->GetErrorText(), "");
  EXPECT_EQ(terminal->GetErrorDetail(), "");
  EXPECT_EQ(peer_.RecordedCommands(), std::vector<std::string>{"config\tunlock"});

  EXPECT_FALSE(ThreadExecCommand(context, *terminal, "exit 2", nullptr, nullptr));
  EXPECT_TRUE(terminal->HasStatusBit(STATUS_BIT_ERROR));
  EXPECT_FALSE(terminal->HasStatusBit(STATUS_BIT_BUSY));
  EXPECT_EQ(terminal->GetErrorText(), "unable to execute command 'exit 2' on 127.0.0.1:" + peer_.PortText());
  EXPECT_EQ(terminal->GetErrorDetail(), "Unable to execute command (exit code 2)");
  EXPECT_EQ(GetTerminalOperationSlots().GetCount(), 0);
}

TEST_F(OperationsFramePeer, TerminalGoingDownAfterPowerCommandIsNoError) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  RebootDropsTheConnection();
  auto terminal = MakePeerTerminal(peer_);
  EXPECT_FALSE(ThreadExecCommand(context, *terminal, "config unlock;rm /mnt/config.img;reboot", nullptr, nullptr));
  EXPECT_FALSE(terminal->HasStatusBit(STATUS_BIT_ERROR)) << terminal->GetErrorText();
  EXPECT_EQ(terminal->GetErrorText(), "");
  EXPECT_NE(terminal->GetErrorDetail(), "");  // what happened stays readable
  EXPECT_EQ(peer_.RecordedCommands(), (std::vector<std::string>{"config\tunlock", "reboot"}));

  // The same lost connection after any other command is a failure.
  EXPECT_FALSE(ThreadExecCommand(context, *terminal, "reboot; echo still here", nullptr, nullptr));
  EXPECT_TRUE(terminal->HasStatusBit(STATUS_BIT_ERROR));
  EXPECT_EQ(GetTerminalOperationSlots().GetCount(), 0);
}

TEST_F(OperationsFramePeer, SilentTerminalDoesNotKeepItsSlot) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  // A command that never answers ends at the SSH layer's bound, and the
  // operation gives its slot back.
  const SSHTimeouts saved = GetSSHTimeouts();
  SSHTimeouts quick = saved;
  quick.commandMs = 1000;
  SetSSHTimeouts(quick);
  peer_.SetReply("config", "", 0, 60);
  auto terminal = MakePeerTerminal(peer_);
  EXPECT_FALSE(ThreadExecCommand(context, *terminal, "config unlock", nullptr, nullptr));
  SetSSHTimeouts(saved);
  EXPECT_TRUE(terminal->HasStatusBit(STATUS_BIT_ERROR));
  EXPECT_FALSE(terminal->GetErrorDetail().empty());
  EXPECT_EQ(terminal->GetStatus() & (STATUS_BUSY | STATUS_QUEUED), 0u);
  EXPECT_EQ(GetTerminalOperationSlots().GetCount(), 0);
}

TEST_F(OperationsFramePeer, FilesBeforeCommandArriveFirst) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  auto terminal = MakePeerTerminal(peer_);
  const std::string local = env_.Folder() + "/message.txt";
  ASSERT_TRUE(peers::WriteWholeFile(local, "Hello terminal\n"));
  terminal->m_filesBeforeCommand = {local + "|/tmp/message.txt"};
  CStringArray lines;
  EXPECT_TRUE(ThreadExecCommand(context, *terminal, "cat /tmp/message.txt; rm /tmp/message.txt", &lines, nullptr))
      << terminal->GetErrorText() << " - " << terminal->GetErrorDetail();
  EXPECT_EQ(lines, CStringArray{"Hello terminal"});
  EXPECT_TRUE(terminal->m_filesBeforeCommand.empty());
  EXPECT_EQ(peer_.RecordedCommands(), (std::vector<std::string>{"config\tunlock", "config\tlock"}));
}

TEST_F(OperationsFramePeer, FilesBeforeCommandWithoutTransferFailAndAreDropped) {
  ops_test::CTestOperationsHost noTransfer([](COperationsHostParts& parts) { parts.noFilePutter = true; });
  COperationContext context(&noTransfer.Host());
  auto terminal = MakePeerTerminal(peer_);
  noTransfer.Attach(*terminal);
  terminal->m_filesBeforeCommand = {env_.Folder() + "/message.txt|/tmp/message.txt"};
  EXPECT_FALSE(ThreadExecCommand(context, *terminal, "config unlock", nullptr, nullptr));
  EXPECT_TRUE(terminal->m_filesBeforeCommand.empty());
  EXPECT_EQ(terminal->GetErrorText(), "the file transfer is not available");
  EXPECT_TRUE(peer_.RecordedCommands().empty());  // the command did not run
}

TEST_F(OperationsFramePeer, OperationsQueueForTwoSlots) {
  CTerminalOperationSlots::SetLimit(2);
  ASSERT_EQ(GetTerminalOperationSlots().GetCount(), 0);
  // Each operation holds its slot until the test opens its gate.
  std::vector<std::unique_ptr<CConfigurationTerminalLinux>> terminals;
  for (int i = 1; i <= 5; ++i) {
    terminals.push_back(MakePeerTerminal(peer_, i));
    const std::string gate = "/tmp/gate-" + std::to_string(i);
    ASSERT_EQ(terminals.back()->StartExecCommandQuiet("while [ ! -f " + gate + " ]; do sleep 0.05; done; config lock"),
              1);
  }
  auto count = [&](DWORD bit) {
    return std::count_if(terminals.begin(), terminals.end(),
                         [&](const auto& t) { return (t->GetStatus() & bit) != 0; });
  };
  bool overLimit = false;
  auto sample = [&] {
    if (count(STATUS_BUSY) > 2 || GetTerminalOperationSlots().GetCount() > 2) overLimit = true;
  };
  ASSERT_TRUE(WaitUntil([&] {
    sample();
    return count(STATUS_BUSY) == 2 && count(STATUS_QUEUED) == 3;
  }));

  // A sixth start on a queued terminal (or on a busy one) is refused and
  // leaves the waiting operation's command alone.
  for (auto& t : terminals) {
    const std::string before = t->m_command;
    EXPECT_EQ(t->StartExecCommandQuiet("poweroff"), 0);
    EXPECT_EQ(t->m_command, before);
  }

  // Opening one gate at a time: each ending operation lets one waiting
  // operation in, never more than two run.
  for (int done = 0; done < 5; ++done) {
    auto busy = std::find_if(terminals.begin(), terminals.end(),
                             [](const auto& t) { return t->HasStatusBit(STATUS_BIT_BUSY); });
    ASSERT_NE(busy, terminals.end());
    const std::string name = (*busy)->GetName();
    peers::WriteWholeFile(peer_.HostPath("/tmp/gate-" + name.substr(1)), "");
    ASSERT_TRUE(WaitUntil([&] {
      sample();
      const DWORD s = (*busy)->GetStatus();
      return (s & (STATUS_BUSY | STATUS_QUEUED)) == 0;
    }));
    const long waiting = 5 - done - 1;
    ASSERT_TRUE(WaitUntil([&] {
      sample();
      return count(STATUS_BUSY) == std::min(2L, waiting) && count(STATUS_QUEUED) == std::max(0L, waiting - 2);
    })) << "after "
        << done + 1 << " ended";
  }
  // The slot goes back after the terminal is freed.
  EXPECT_TRUE(WaitUntil([] { return GetTerminalOperationSlots().GetCount() == 0; }));
  EXPECT_FALSE(overLimit);
  EXPECT_EQ(count(STATUS_ERROR), 0);
  const auto recorded = peer_.RecordedCommands();
  EXPECT_EQ(std::count(recorded.begin(), recorded.end(), "config\tlock"), 5);
  EXPECT_EQ(std::count(recorded.begin(), recorded.end(), "poweroff"), 0);
}

// The queued files name a Linux terminal's folders: a Windows terminal
// refuses them with an error and frees its slot.
TEST(OperationsFrame, PutFilesOnAWindowsTerminalIsRefused) {
  PeerEnvironment env;
  auto terminal = std::make_unique<CConfigurationTerminalWindows>(1, "N", "00:11:22:33:44:55", "", "", 0, 0, 0, 0, 0, 0,
                                                                  22, 0, 6, 2);
  ops_test::SharedTestHost().Attach(*terminal);
  ASSERT_EQ(terminal->StartPutFiles(), 1);
  ASSERT_TRUE(WaitUntil([&] { return (terminal->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0; }));
  EXPECT_TRUE(WaitUntil([] { return GetTerminalOperationSlots().GetCount() == 0; }));
  EXPECT_TRUE(terminal->HasStatusBit(STATUS_BIT_ERROR));
  EXPECT_EQ(terminal->GetErrorText(), "Not a linux terminal");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
