/*
 * Checks the small decisions made around running a command on a terminal over SSH, and that the
 * libssh2 logger is shared. The proxy mappings and the power-command test run from tables of
 * inputs and expected results, so a new rule is a new row. The last test compares logger pointers,
 * because equal settings in two loggers would not show that they are one.
 */
#include "console/operations/sshtransport.h"

#include <gtest/gtest.h>

#include "console/operations/termcommand.h"
#include "operations_test_util.h"

namespace HARBIX_TEST_FILE {

namespace {

TEST(OperationsSSHTransport, ProxyTypesForSocketsAndPuTTY) {
  struct {
    // Type 10 has a PuTTY method but no socket type, so the two mappings must stay separate. The
    // value -1 gives 0 in both.
    int type, socket, putty;
  } const cases[] = {{0, 0, 0}, {1, 1, 3}, {2, 0, 0}, {4, 4, 1}, {5, 5, 2}, {10, 0, 4}, {-1, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(ToSSHProxyType(c.type), c.socket) << c.type;
    EXPECT_EQ(ToPuttyProxyMethod(c.type), c.putty) << c.type;
  }
}

TEST(OperationsTerminalCommand, ShortenTextKeepsAtMost79Characters) {
  EXPECT_EQ(ShortenText(std::string(79, 'x')), std::string(79, 'x'));
  EXPECT_EQ(ShortenText(std::string(80, 'x')), std::string(77, 'x') + "...");
}

TEST(OperationsTerminalCommand, PowerCommandsAndDisconnects) {
  struct {
    const char* command;
    bool power;
  } const cases[] = {
      {"reboot", true},
      {"poweroff", true},
      {"config unlock;rm /mnt/config.img;reboot", true},
      {"config unlock;rm /config/configuration;config lock;reboot", true},
      {"halt ; ", true},
      {"shutdown -h now", true},
      {"reboot;echo done", false},
      {"echo reboot", false},
      {"rebooter", false},
      {"", false},
      {";;", false},
  };
  // The last non-empty command decides, matched as a whole word: "halt ; " counts despite its
  // empty tail, while "reboot;echo done" and "rebooter" do not.
  for (const auto& c : cases) EXPECT_EQ(IsPowerCommand(c.command), c.power) << c.command;
  EXPECT_TRUE(IsDisconnectWithoutExitStatus("FATAL ERROR: Server unexpectedly closed network connection"));
  EXPECT_TRUE(IsDisconnectWithoutExitStatus("Unable to execute command (Got signal: none)"));
  EXPECT_FALSE(IsDisconnectWithoutExitStatus("Unable to execute command (exit code 1)"));
  EXPECT_FALSE(IsDisconnectWithoutExitStatus("Unable to connect to 127.0.0.1:1 (refused)"));
}

TEST(OperationsSSHTransport, LibSSH2LoggerIsOneLogger) {
  CLogger* first = FetchLibSSH2Logger();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(FetchLibSSH2Logger(), first);
  // The host keeps that logger, and the operations' contexts use it, with
  // a host or without.
  ops_test::CTestOperationsHost host;
  EXPECT_EQ(host.Host().LibSSH2Logger(), first);
  EXPECT_EQ(COperationContext(&host.Host()).LibSSH2Logger(), first);
  EXPECT_EQ(COperationContext().LibSSH2Logger(), first);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
