// One SSH connection per operation on a Linux terminal: a read or a send
// with its side files logs in once; a connection that drops during a read
// is opened again once and the read goes on; a send is never repeated on a
// new connection, and its error names the step. A connection that fails in
// its key exchange, before anything went out, is tried once more.
#include "console/operations/termsession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/consoleglobals.h"
#include "console/model/termoperations.h"
#include "console/operations/operationframe.h"
#include "console/operations/termcommand.h"
#include "console/operations/termconfig.h"
#include "console/operations/termfiles.h"
#include "crypto/ssh/sshknownhosts.h"
#include "crypto/ssh/sshsession.h"
#include "terminal_peer_util.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/tcp_relay.h"
#include "tests/peers/terminal_generations.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using termcmds_test::WaitUntil;

class TermSessionPeer : public termcmds_test::PeerTerminalFixture {
 protected:
  void SetUp() override {
    PeerTerminalFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SetForceLoadTerminalConfigOnError(0);
    Dress();
  }

  // The terminal dressed as a JSON terminal of OS 6 with its side files and
  // packages, and an object that logs in to it (the first call of a test
  // has them from SetUp; each case of a table starts again).
  void Dress() {
    std::string error;
    if (dressed_) {
      ASSERT_TRUE(peers::SharedLinuxTerminal::Ready(&error)) << error;
      terminal_ = termcmds_test::MakePeerTerminal(peer_);
      ASSERT_TRUE(terminal_->CreateTerminalDirs());
    }
    dressed_ = true;
    ASSERT_TRUE(peers::ApplyGeneration(peer_, peers::TerminalGeneration::kJson6, terminal_->m_mac1, &error, &profile_))
        << error;
  }

  bool Free() const { return (terminal_->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0; }
  // Reads through the starter (the worker's operation) and waits for its end.
  void Read() {
    ASSERT_EQ(terminal_->StartGetConfigNotify(OperationWindowId{}, 0, 0), 1);
    ASSERT_TRUE(WaitUntil([&] { return Free(); }));
  }
  void Send() {
    ASSERT_EQ(terminal_->StartSendConfig(0), 1);
    ASSERT_TRUE(WaitUntil([&] { return Free(); }));
  }
  std::string Failure() const { return terminal_->GetErrorText() + " - " + terminal_->GetErrorDetail(); }
  // The recorded calls that are `recorded` or begin with it and a tab.
  int Calls(const std::string& recorded) const {
    int n = 0;
    for (const std::string& line : peer_.RecordedCommands())
      if (line == recorded || line.rfind(recorded + "\t", 0) == 0) ++n;
    return n;
  }
  // A read that succeeded, then every side file of a plain send pending:
  // the launch files and certificates the read brought, a new background
  // image, the Java site exceptions.
  void PrepareSendWithSideFiles() {
    Read();
    ASSERT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR)) << Failure();
    SetConfigValue(*terminal_, "network", "name", "T-sent");
    terminal_->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
    ASSERT_TRUE(peers::WriteWholeFile(terminal_->GetMirrorFilePath(profile_.backgroundImage), "new image"));
    ASSERT_TRUE(peers::WriteWholeFile(terminal_->GetMirrorFilePath("/config/cert/java/exception.sites"), "sites\n"));
    terminal_->m_backgroundImagePending = 1;
    terminal_->m_siteExceptionsPending = 1;
    ASSERT_TRUE(fs::exists(terminal_->GetMirrorFilePath(profile_.launchFile)));
    peer_.ResetConnectionCount();
    ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/peer/commands.log", ""));
  }

  peers::GenerationProfile profile_;
  bool dressed_ = false;
};

TEST_F(TermSessionPeer, ReadWithSideFilesLogsInOnce) {
  peer_.ResetConnectionCount();
  Read();
  ASSERT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR)) << Failure();
  EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_LOADED));
  // The information command, the configuration, the launch file, the
  // certificates and the package list came over one connection.
  EXPECT_TRUE(fs::exists(terminal_->GetMirrorFilePath(profile_.launchFile)));
  EXPECT_TRUE(fs::exists(terminal_->GetMirrorFilePath(profile_.certificateFolder + "/" + profile_.rootCertificates)));
  EXPECT_NE(terminal_->m_packages.FindByName("vncserv"), nullptr);
  EXPECT_EQ(peer_.ConnectionCount(), 1) << peer_.Log();
}

TEST_F(TermSessionPeer, SendWithSideFilesLogsInOnce) {
  PrepareSendWithSideFiles();
  if (HasFatalFailure()) return;
  Send();
  ASSERT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR)) << Failure();
  EXPECT_NE(peers::ReadWholeFile(peer_.HostPath("/config/configuration")).find("T-sent"), std::string::npos);
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath(profile_.backgroundImage)), "new image");
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/cert/java/exception.sites")), "sites\n");
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath(profile_.launchFile)),
            peers::ReadWholeFile(terminal_->GetMirrorFilePath(profile_.launchFile)));
  // Every put its own unlock and lock, all on one connection: the
  // configuration, the image and the site exceptions; the launch file,
  // unchanged since the read, is not put again.
  EXPECT_EQ(Calls("config\tunlock"), 3);
  EXPECT_EQ(Calls("config\tunlock"), Calls("config\tlock"));
  EXPECT_EQ(peer_.ConnectionCount(), 1) << peer_.Log();
}

// The connection drops in a step of the read (the command that the
// terminal runs ends its session): it is opened again once, the step runs
// again and the read succeeds.
TEST_F(TermSessionPeer, DroppedConnectionOfAReadIsOpenedAgainOnce) {
  struct Case {
    const char* command;
    const char* recorded;  // the calls of which one ran twice
  } cases[] = {
      {"uname", "uname\t-r"},      // the information command
      {"tpktool", "tpktool\t-q"},  // the package list, a side file of the read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Dress();
    if (HasFatalFailure()) return;
    // A read without a drop, for the count of the calls.
    Read();
    ASSERT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR)) << Failure();
    const int calls = Calls(c.recorded);
    ASSERT_GE(calls, 1);
    ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/peer/commands.log", ""));

    peer_.SetDropsConnectionOnce(c.command);
    peer_.ResetConnectionCount();
    Read();
    EXPECT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR)) << Failure();
    EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_LOADED));
    EXPECT_NE(terminal_->m_packages.FindByName("vncserv"), nullptr);
    EXPECT_EQ(Calls(c.recorded), calls + 1);  // the dropped call ran again
    EXPECT_EQ(peer_.ConnectionCount(), 2) << peer_.Log();
  }
}

// A step whose connection drops again after it was opened again fails the
// read, and the error names the step.
TEST_F(TermSessionPeer, ConnectionThatKeepsDroppingFailsTheReadNamingTheStep) {
  peer_.SetDropsConnection("uname");
  peer_.ResetConnectionCount();
  Read();
  ASSERT_TRUE(terminal_->HasStatusBit(STATUS_BIT_ERROR));
  const std::string text = terminal_->GetErrorText();
  EXPECT_EQ(text.rfind("unable to execute command '", 0), 0u) << text;
  EXPECT_NE(text.find(" while reading the terminal's information"), std::string::npos) << text;
  EXPECT_FALSE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_LOADED));
  EXPECT_EQ(peer_.ConnectionCount(), 2) << peer_.Log();
}

// A send changes the terminal: a step whose connection dropped is not run
// again. The error keeps the transport's text and names the step; the
// terminal keeps ConfigChanged.
TEST_F(TermSessionPeer, DroppedConnectionOfASendFailsNamingTheStep) {
  struct Case {
    int unlocksBefore;  // "config unlock" calls that run before the drop
    const char* step;
  } cases[] = {
      {0, " while sending the configuration"},
      {1, " while sending side files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    Dress();
    if (HasFatalFailure()) return;
    PrepareSendWithSideFiles();
    if (HasFatalFailure()) return;
    // Each put runs "config unlock" and then "config lock": the drop comes
    // with the unlock of the put after `unlocksBefore` puts.
    peer_.SetDropsConnectionOnce("config", 2 * c.unlocksBefore);
    Send();
    ASSERT_TRUE(terminal_->HasStatusBit(STATUS_BIT_ERROR));
    const std::string text = terminal_->GetErrorText();
    EXPECT_EQ(text.rfind("unable to execute command 'config unlock", 0), 0u) << text;
    EXPECT_EQ(text.size() - text.rfind(c.step), std::string(c.step).size()) << text;
    EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
    // Nothing was run again after the drop.
    EXPECT_EQ(Calls("config\tunlock"), c.unlocksBefore + 1);
    EXPECT_EQ(peer_.ConnectionCount(), 1) << peer_.Log();
  }
}

// The terminal (a relay in front of it) breaks the send's connection in its
// key exchange, before anything went out: the send is tried once more on a
// fresh connection and the configuration is put once. A terminal that
// always breaks it fails the send after that one more try, with nothing
// sent.
TEST_F(TermSessionPeer, ConnectionBrokenInItsKeyExchangeIsTriedOnceMore) {
  struct Case {
    const char* name;
    int breaks;  // key exchanges the relay breaks (-1: all)
    int connections;
    bool succeeds;
  } cases[] = {
      {"nothing broken", 0, 1, true},
      {"broken once", 1, 2, true},
      {"always broken", -1, 2, false},
  };
  int unlocksOfASend = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dress();
    if (HasFatalFailure()) return;
    peers::TcpRelay relay(peer_.Port());
    std::string error;
    ASSERT_TRUE(relay.Start(&error)) << error;
    terminal_ = termcmds_test::MakePeerTerminal(peer_, 1, relay.Port());
    ASSERT_TRUE(terminal_->CreateTerminalDirs());
    Read();
    ASSERT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR)) << Failure();
    const std::string before = peers::ReadWholeFile(peer_.HostPath("/config/configuration"));
    SetConfigValue(*terminal_, "network", "name", "T-sent");
    terminal_->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
    ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/peer/commands.log", ""));
    const int accepted = relay.ConnectionCount();

    relay.BreakKeyExchanges(c.breaks);
    Send();
    EXPECT_EQ(relay.ConnectionCount() - accepted, c.connections);
    EXPECT_EQ(relay.BrokenCount(), c.connections - (c.succeeds ? 1 : 0));
    const std::string now = peers::ReadWholeFile(peer_.HostPath("/config/configuration"));
    if (!c.succeeds) {
      ASSERT_TRUE(terminal_->HasStatusBit(STATUS_BIT_ERROR));
      EXPECT_NE(terminal_->GetErrorDetail().find("Key exchange failure"), std::string::npos) << Failure();
      EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
      EXPECT_EQ(Calls("config"), 0);  // nothing ran on the terminal
      EXPECT_EQ(now, before);
      continue;
    }
    ASSERT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR)) << Failure();
    EXPECT_NE(now.find("T-sent"), std::string::npos);
    // The configuration was put once: its backup is the configuration from
    // before the send, and the send ran its puts as the unbroken one did.
    EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/configuration.old.harbix")), before);
    if (unlocksOfASend < 0) unlocksOfASend = Calls("config\tunlock");
    EXPECT_GE(unlocksOfASend, 1);
    EXPECT_EQ(Calls("config\tunlock"), unlocksOfASend);
  }
}

// A terminal that shows another host key than the pinned one, or refuses
// the login, is not tried again: the send fails on its first connection.
TEST_F(TermSessionPeer, ChangedHostKeyAndRefusedLoginAreNotTriedAgain) {
  // A well-formed ed25519 key blob that is not the stand-in's.
  std::string other("\0\0\0\x0bssh-ed25519\0\0\0\x20", 19);
  other += std::string(32, '\x42');
  struct Case {
    const char* name;
    bool changedKey;
    const char* detail;
  } cases[] = {
      {"changed host key", true, "Host key verification failed"},
      {"refused login", false, "Unable to authenticate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dress();
    if (HasFatalFailure()) return;
    Read();
    ASSERT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR)) << Failure();
    ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/peer/commands.log", ""));
    std::string error;
    if (c.changedKey) {
      CTerminalConnection connection;
      BuildTerminalConnection(context, *terminal_, connection);
      ASSERT_TRUE(
          AcceptSSHHostKey(GetSSHKnownHostsFile(), connection.identity.terminalId, "ssh-ed25519", other, &error))
          << error;
      ops_test::SharedTestHost().Window().ScriptAnswers({QuestionAnswer::No});
    } else {
      terminal_->m_rootPassword = "not-the-password";
    }
    SetConfigValue(*terminal_, "network", "name", "T-sent");
    terminal_->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
    const size_t logFrom = peer_.Log().size();
    Send();
    ASSERT_TRUE(terminal_->HasStatusBit(STATUS_BIT_ERROR));
    EXPECT_NE(terminal_->GetErrorDetail().find(c.detail), std::string::npos) << Failure();
    // Neither logged in: the connections the terminal saw begin.
    const std::string log = peer_.Log().substr(logFrom);
    int connections = 0;
    for (size_t at = log.find("Connection from "); at != std::string::npos; at = log.find("Connection from ", at + 1))
      ++connections;
    EXPECT_EQ(connections, 1) << log;
    EXPECT_EQ(Calls("config"), 0);
    if (c.changedKey) {
      CTerminalConnection connection;
      BuildTerminalConnection(context, *terminal_, connection);
      ASSERT_TRUE(ForgetSSHHostKey(GetSSHKnownHostsFile(), connection.identity.terminalId, &error)) << error;
    }
  }
}

// A command or copy made outside an operation has a connection of its own,
// as before; inside a session they share one.
TEST_F(TermSessionPeer, CallsOutsideASessionEachLogIn) {
  peer_.ResetConnectionCount();
  std::string error;
  ASSERT_TRUE(RunTerminalCommand(context, *terminal_, "uname -n", &error)) << error;
  ASSERT_TRUE(FetchTerminalMirrorFile(context, *terminal_, "/config/configuration", &error)) << error;
  EXPECT_EQ(peer_.ConnectionCount(), 2);
  {
    CTerminalSession session(context, *terminal_);
    CTerminalSession inner(context, *terminal_);  // the outer one serves it
    ASSERT_TRUE(RunTerminalCommand(context, *terminal_, "uname -n", &error)) << error;
    ASSERT_TRUE(FetchTerminalMirrorFile(context, *terminal_, "/config/configuration", &error)) << error;
    EXPECT_EQ(inner.ConnectionCount(), 1);
    EXPECT_EQ(session.ConnectionCount(), 1);
  }
  EXPECT_EQ(peer_.ConnectionCount(), 3);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
