// The stand-in terminal itself: per-argument answers, the terminal's own
// programs and profile, a command that drops its connection, and the
// terminal generations it can be dressed as.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/operations/operationframe.h"
#include "console/operations/termcommand.h"
#include "terminal_peer_util.h"

namespace {

using termcmds_test::MakePeerTerminal;
using termcmds_test::PeerEnvironment;

class StandInGenerationsBasics : public ::testing::Test {
 protected:
  void SetUp() override {
    HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
    std::string error;
    ASSERT_TRUE(peer_.Start(&error)) << error;
    terminal_ = MakePeerTerminal(peer_);
  }
  // Runs `command` on the stand-in; its output lines.
  CStringArray Run(const std::string& command) {
    std::string errorText, errorDetail;
    CStringArray lines;
    EXPECT_EQ(ExecuteTerminalCommand(*terminal_, errorText, errorDetail, command.c_str(), &lines), 1)
        << command << ": " << errorText << " - " << errorDetail;
    return lines;
  }

  PeerEnvironment env_;
  peers::LinuxTerminal peer_;
  std::unique_ptr<CConfigurationTerminalLinux> terminal_;
};

TEST_F(StandInGenerationsBasics, AnswersPerLastArgument) {
  peer_.SetReply("tpktool", "generic\n");
  peer_.SetReplyFor("tpktool", "/mnt/pkg/vncserv.tpk", "PKG=vncserv\n");
  peer_.SetReplyFor("tpktool", "other.tpk", "", 3);
  peer_.SetReplyFor("uname", "-r", "4.19.0-qel.5-x86\n");
  EXPECT_EQ(Run("tpktool -q /mnt/pkg/vncserv.tpk; tpktool -q vncserv.tpk/; tpktool -l"),
            (CStringArray{"PKG=vncserv", "PKG=vncserv", "generic"}));
  EXPECT_EQ(Run("tpktool -q /mnt/pkg/other.tpk; echo rc=$?"), CStringArray{"rc=3"});
  EXPECT_EQ(Run("uname -r; uname -n; uname; uname -s"),
            (CStringArray{"4.19.0-qel.5-x86", "harbix-terminal", "Linux", "Linux"}));
  EXPECT_EQ(peer_.RecordedCommands(),
            (std::vector<std::string>{"tpktool\t-q\t/mnt/pkg/vncserv.tpk", "tpktool\t-q\tvncserv.tpk/",
                                      "tpktool\t-l", "tpktool\t-q\t/mnt/pkg/other.tpk", "uname\t-r", "uname\t-n",
                                      "uname", "uname\t-s"}));
}

TEST_F(StandInGenerationsBasics, TerminalProgramsAndProfile) {
  peer_.SetReply("qelusb", "Bus 001 Device 002: ID 046d:c31c Logitech Keyboard\n");
  peer_.SetReplyFor("ip", "route", "default via 10.1.2.1 dev eth0\n");
  EXPECT_EQ(Run(R"([ -x /usr/bin/qelusb ] && /usr/bin/qelusb || echo "No QelUSB"; ip route; ifconfig eth0)"),
            (CStringArray{"Bus 001 Device 002: ID 046d:c31c Logitech Keyboard", "default via 10.1.2.1 dev eth0"}));
  EXPECT_EQ(Run("source /etc/profile; echo \"$ZAZOD|$MODEL|${PATH%%:*}\""), CStringArray{"||/usr/local/sbin"});
  peer_.SetProfile(peers::LinuxTerminal::ProfileText({{"ZAZOD", "6.2"}, {"MODEL", "qel6b"}}));
  EXPECT_EQ(Run("source /etc/profile; echo \"$ZAZOD|$MODEL|${PATH%%:*}\""),
            CStringArray{"6.2|qel6b|/usr/local/sbin"});
}

TEST_F(StandInGenerationsBasics, DroppingCommandEndsTheSession) {
  peer_.SetDropsConnection("reboot");
  std::string errorText, errorDetail;
  EXPECT_EQ(ExecuteTerminalCommand(*terminal_, errorText, errorDetail, "config lock; reboot; echo after"), 0);
  EXPECT_TRUE(IsDisconnectWithoutExitStatus(errorDetail)) << errorText << " - " << errorDetail;
  EXPECT_EQ(peer_.RecordedCommands(), (std::vector<std::string>{"config\tlock", "reboot"}));
  // The terminal still answers new sessions; without the setting reboot
  // just records itself.
  peer_.SetDropsConnection("reboot", false);
  EXPECT_EQ(Run("reboot; echo after"), CStringArray{"after"});
}

}  // namespace
