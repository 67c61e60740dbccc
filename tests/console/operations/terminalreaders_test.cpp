// The readers of a terminal's clock and network name: the seconds line
// parsed strictly, the stand-in's clock and configured name, the answers a
// terminal gives that are not a count of seconds, and an unreachable
// terminal.
#include "console/operations/terminalreaders.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "commonlib/datetimeex.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "terminal_peer_util.h"
#include "tests/peers/terminal_generations.h"

namespace HARBIX_TEST_FILE {

namespace {

TEST(TerminalReadersParse, OnlyAPlainDecimalLineIsACount) {
  struct Case {
    const char* line;
    bool ok;
    DWORD seconds;
  } cases[] = {
      {"1700000000", true, 1700000000u},
      {"0", true, 0u},
      {" 1765712345\r", true, 1765712345u},
      {"4294967295", true, 4294967295u},
      {"4294967296", false, 0u},
      {"", false, 0u},
      {"   ", false, 0u},
      {"-5", false, 0u},
      {"+5", false, 0u},
      {"12abc", false, 0u},
      {"12 34", false, 0u},
      {"1.5", false, 0u},
      {"date: invalid date", false, 0u},
  };
  for (const Case& c : cases) {
    DWORD seconds = 77;
    EXPECT_EQ(ParseSecondsSince1970(c.line, seconds) != 0, c.ok) << "'" << c.line << "'";
    EXPECT_EQ(seconds, c.ok ? c.seconds : 77u) << "'" << c.line << "'";
  }
}

// A terminal at a closed port of 127.0.0.1: both readers fail, the name
// reader with a text, and nothing they were given changes.
TEST(TerminalReadersUnreachable, BothReadersFail) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  termcmds_test::PeerEnvironment env;
  const int port = peers::FreeLoopbackPort();
  ASSERT_NE(port, 0);
  auto terminal = std::make_unique<CConfigurationTerminalLinux>(
      1, "T1", "00:11:22:33:44:11", "", "", inet_addr("127.0.0.1"), 0, 0, inet_addr("255.255.255.0"), 0, 0, "",
      static_cast<WORD>(port), "", 0, 6, 2);
  terminal->m_useAuthentPassword = 1;
  terminal->m_rootPassword = "unused";
  ops_test::SharedTestHost().Attach(*terminal);
  ASSERT_TRUE(terminal->CreateTerminalDirs());

  std::string name = "before", error;
  EXPECT_FALSE(ReadTerminalNetworkName(context, *terminal, name, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(name, "before");
  EXPECT_FALSE(ReadTerminalNetworkName(context, *terminal, name, nullptr));

  CDateTimeEx date(1234);
  EXPECT_FALSE(ReadTerminalDate(context, *terminal, date));
  EXPECT_EQ(date.GetSecondsSince1970(), 1234u);
  EXPECT_TRUE(terminal->HasStatusBit(STATUS_BIT_ERROR));
}

// The stand-in as it starts: its date is the host's own program, so the
// terminal's clock is the host's.
class TerminalReadersPeer : public termcmds_test::PeerTerminalFixture {};

TEST_F(TerminalReadersPeer, DateIsTheTerminalsClock) {
  CDateTimeEx date;
  ASSERT_TRUE(ReadTerminalDate(context, *terminal_, date))
      << terminal_->GetErrorText() << " - " << terminal_->GetErrorDetail();
  const long long now = static_cast<long long>(std::time(nullptr));
  const long long read = static_cast<long long>(date.GetSecondsSince1970());
  // A sanity window, not a measure of speed.
  EXPECT_LT(std::llabs(read - now), 600LL) << date.GetText();
}

// The name configured on terminals of an older (TCL) and newer (JSON)
// configuration form.
TEST_F(TerminalReadersPeer, NetworkNameOfTheConfiguration) {
  for (peers::TerminalGeneration generation : {peers::TerminalGeneration::kTcl4, peers::TerminalGeneration::kJson6}) {
    std::string error;
    peers::GenerationProfile profile;
    ASSERT_TRUE(peers::ApplyGeneration(peer_, generation, terminal_->m_mac1, &error, &profile)) << error;
    SCOPED_TRACE(profile.label);
    std::string name = "before";
    ASSERT_TRUE(ReadTerminalNetworkName(context, *terminal_, name, &error)) << error;
    EXPECT_EQ(name, profile.networkName);
    EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_LOADED));
  }
}

// A configuration without network/name gives the default objects' value,
// here none.
TEST_F(TerminalReadersPeer, MissingNetworkNameGivesTheDefault) {
  std::string error;
  peers::GenerationProfile profile;
  ASSERT_TRUE(peers::ApplyGeneration(peer_, peers::TerminalGeneration::kJson6, terminal_->m_mac1, &error, &profile))
      << error;
  const std::string path = peer_.HostPath("/config/configuration");
  std::string text = peers::ReadWholeFile(path);
  const std::string entry = "\"name\"";
  const size_t at = text.find(entry);
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, entry.size(), "\"nickname\"");
  ASSERT_TRUE(peers::WriteWholeFile(path, text));
  std::string name = "before";
  ASSERT_TRUE(ReadTerminalNetworkName(context, *terminal_, name, &error)) << error;
  EXPECT_EQ(name, GetDefaultValue(*terminal_, "network", "name"));
  EXPECT_NE(name, profile.networkName);
}

// The terminal's date records its calls and answers what a test sets.
class TerminalReadersDatePeer : public termcmds_test::PeerTerminalFixture {
 protected:
  static void SetUpTestSuite() {
    peers::LinuxTerminalOptions options;
    options.extraCommands = {"date"};
    peers::SharedLinuxTerminal::Open(options);
  }
};

TEST_F(TerminalReadersDatePeer, FirstLineGivesTheSeconds) {
  peer_.SetReply("date", "1700000000\nignored\n");
  CDateTimeEx date;
  ASSERT_TRUE(ReadTerminalDate(context, *terminal_, date)) << terminal_->GetErrorText();
  EXPECT_EQ(date.GetSecondsSince1970(), 1700000000u);
  EXPECT_EQ(date.m_wYear, 2023);
  EXPECT_EQ(date.m_wMonth, 11);
  EXPECT_EQ(date.m_wDay, 14);
  EXPECT_EQ(peer_.RecordedCommands(), (std::vector<std::string>{"date\t+%s"}));
}

// Answers that are no count of seconds leave the date as it was.
TEST_F(TerminalReadersDatePeer, OtherAnswersFail) {
  struct Case {
    const char* output;
    int exitCode;
  } cases[] = {{"", 0}, {"1700000000abc\n", 0}, {"Thu Nov 14 22:13:20 UTC 2023\n", 0}, {"1700000000\n", 1}};
  for (const Case& c : cases) {
    peer_.SetReply("date", c.output, c.exitCode);
    CDateTimeEx date(1234);
    EXPECT_FALSE(ReadTerminalDate(context, *terminal_, date)) << c.output << " " << c.exitCode;
    EXPECT_EQ(date.GetSecondsSince1970(), 1234u) << c.output << " " << c.exitCode;
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
