// The read, send, removal and agent update commands without a display: a
// recording window gives them their node, answers their questions and runs
// the fleet server's answers as its thread would; the stand-in terminal, the
// stand-in fleet server and the stand-in agent record what reached them (one
// of each for the suite).
#include "console/app/commands/configurationcommands.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "commonlib/base/paths.h"
#include "commonlib/labeltext.h"
#include "console/app/commands/commandhandlers.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/operations/agentclient.h"
#include "console/operations/termactions.h"
#include "console/settings/registrysettings.h"
#include "console/ui/labels/labeltable.h"
#include "fleetserversuite.h"
#include "recordingcommandwindow.h"
#include "tests/console/operations/terminal_peer_util.h"
#include "tests/peers/fleet_server.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"
#include "tests/peers/windows_agent.h"

namespace HARBIX_TEST_FILE {

namespace {

using commands_test::CRecordingCommandWindow;
namespace fs = std::filesystem;

std::string Label(UINT id) { return GetLabelText(GetInterfaceLanguage(), 0, id); }
std::string LabelWith(UINT id, const std::string& value) { return ReplaceNamePlaceholder(Label(id), value); }

bool Free(const CConfigurationTerminal& terminal) {
  return (terminal.GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0;
}

bool Dispatch(CRecordingCommandWindow& window, int command, CommandNode node) {
  const CommandHandlerRow* row = FindCommandHandler(command);
  return row != nullptr && row->handler != nullptr && row->handler(window, command, node);
}

// ---- against the stand-in terminal and the stand-in fleet server ----

class ConfigurationCommandsPeer : public termcmds_test::PeerTerminalFixture {
 protected:
  static void SetUpTestSuite() {
    InstallLabelTable();
    PeerTerminalFixture::SetUpTestSuite();
    s_server = fleet_test::StartSuiteFleetServer("harbix-configcmds", s_folder);
  }
  static void TearDownTestSuite() {
    fleet_test::StopSuiteFleetServer(s_server, s_folder);
    PeerTerminalFixture::TearDownTestSuite();
  }
  void SetUp() override {
    SetInterfaceLanguage(kLanguageEnglish);
    PeerTerminalFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    group_ =
        window_.Add(CommandNodeKind::Group, std::make_unique<CConfigurationGroup>(7, "Shops", "", 0, 0, "", "", 0));
    node_ = window_.Add(CommandNodeKind::TerminalLinux, termcmds_test::MakePeerTerminal(peer_), group_);
    term_ = window_.Object<CConfigurationTerminalLinux>(node_);
    std::string error;
    ASSERT_TRUE(peers::ApplyGeneration(peer_, peers::TerminalGeneration::kJson6, term_->m_mac1, &error)) << error;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove(s_folder + "/server/terminal.json", ec);
    fs::remove(s_folder + "/server/refuse.txt", ec);
    if (term_ != nullptr) {
      EXPECT_TRUE(termcmds_test::WaitUntil([&] { return Free(*term_); }));
    }
  }
  void RequireServer() {
    if (!s_server->Started()) GTEST_SKIP() << "fleet server stand-in unavailable: " << s_server->Problem();
    std::string error;
    ASSERT_TRUE(fleet_test::LogInToFleetServer(*window_.session, *s_server, &error)) << error;
    window_.clientServer = true;
  }
  // Runs the one answer of the fleet server the command waits for.
  void Answer() {
    ASSERT_TRUE(window_.WaitForPosted());
    EXPECT_EQ(window_.RunPosted(), 1);
  }
  bool ReadDone() const { return Free(*term_) && term_->HasStatusBit(STATUS_BIT_CONFIG_LOADED); }
  std::string ServerRequests() const { return s_server->Requests(); }

  static FleetServerPeer* s_server;
  static std::string s_folder;
  CRecordingCommandWindow window_;
  CommandNode group_ = 0;
  CommandNode node_ = 0;
  CConfigurationTerminalLinux* term_ = nullptr;
};

FleetServerPeer* ConfigurationCommandsPeer::s_server = nullptr;
std::string ConfigurationCommandsPeer::s_folder;

// Standalone: the read stores the pages first, shows the selected terminal
// locked, and reads the stand-in's configuration; a changed terminal is
// asked first (No by default), and a group node reads nothing.
TEST_F(ConfigurationCommandsPeer, TheReadAsksForChangesThenReadsTheTerminal) {
  EXPECT_TRUE(Dispatch(window_, kCmdLoadConfig, group_));
  EXPECT_TRUE(window_.calls.empty());

  term_->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
  EXPECT_TRUE(Dispatch(window_, kCmdLoadConfig, node_));
  EXPECT_EQ(window_.calls, std::vector<std::string>{"confirm " + Label(122) + ": " + Label(188) + " [No]"});
  EXPECT_TRUE(Free(*term_));
  EXPECT_FALSE(term_->HasStatusBit(STATUS_BIT_CONFIG_LOADED));

  window_.calls.clear();
  window_.confirmAnswers = {true};
  window_.selected = node_;
  window_.alt = true;
  EXPECT_TRUE(Dispatch(window_, kCmdLoadConfig, node_));
  EXPECT_EQ(term_->m_tolerantRead, 1);
  // A second read while the first runs does nothing.
  EXPECT_TRUE(Dispatch(window_, kCmdLoadConfig, node_));
  ASSERT_TRUE(termcmds_test::WaitUntil([&] { return ReadDone(); })) << term_->GetErrorText();
  EXPECT_FALSE(term_->HasStatusBit(STATUS_BIT_ERROR)) << term_->GetErrorText();
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"confirm " + Label(122) + ": " + Label(188) + " [No]",
                                                     "save tabs T1", "reload tabs T1"}));
}

// The send takes the selected terminal whatever node it was given: a page
// that holds a refused value stops it, No sends nothing, Yes sends the
// configuration to the stand-in.
TEST_F(ConfigurationCommandsPeer, TheSendTakesTheSelectedTerminalsPages) {
  EXPECT_TRUE(Dispatch(window_, kCmdSendConfig, node_));  // nothing selected
  EXPECT_TRUE(window_.calls.empty());

  window_.selected = node_;
  window_.refusedTabs = "The VPN port is empty.";
  EXPECT_TRUE(Dispatch(window_, kCmdSendConfig, group_));
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"check tabs", "box " + Label(120) + ": The VPN port is empty."}));

  window_.calls.clear();
  window_.refusedTabs.clear();
  EXPECT_TRUE(Dispatch(window_, kCmdSendConfigRestart, node_));
  EXPECT_EQ(window_.calls,
            (std::vector<std::string>{"check tabs", "save tabs T1",
                                      "confirm " + Label(122) + ": " + LabelWith(190, "T1"), "reload tabs T1"}));
  EXPECT_TRUE(Free(*term_));

  // Read first, then a changed name sent.
  EXPECT_TRUE(Dispatch(window_, kCmdLoadConfig, node_));
  ASSERT_TRUE(termcmds_test::WaitUntil([&] { return ReadDone(); })) << term_->GetErrorText();
  SetConfigValue(*term_, "network", "name", "T-sent-by-handler");
  term_->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
  window_.calls.clear();
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Dispatch(window_, kCmdSendConfig, node_));
  EXPECT_EQ(window_.calls,
            (std::vector<std::string>{"check tabs", "save tabs T1",
                                      "confirm " + Label(122) + ": " + LabelWith(189, "T1"), "reload tabs T1"}));
  ASSERT_TRUE(termcmds_test::WaitUntil([&] { return Free(*term_); }));
  EXPECT_FALSE(term_->HasStatusBit(STATUS_BIT_ERROR)) << term_->GetErrorText();
  EXPECT_NE(peers::ReadWholeFile(peer_.HostPath("/config/configuration")).find("T-sent-by-handler"), std::string::npos);
}

// Standalone: a terminal an operation holds is not removed; No keeps it,
// Yes takes its node out.
TEST_F(ConfigurationCommandsPeer, TheRemovalAsksAndSparesABusyTerminal) {
  term_->SetStatusBit(STATUS_BIT_QUEUED, 1);
  EXPECT_TRUE(Dispatch(window_, kCmdRemoveTerminal, node_));
  term_->SetStatusBit(STATUS_BIT_QUEUED, 0);
  EXPECT_TRUE(Dispatch(window_, kCmdRemoveTerminal, node_));
  EXPECT_TRUE(Dispatch(window_, kCmdRemoveTerminal, group_));  // not a terminal
  EXPECT_TRUE(window_.HasNode(node_));
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Dispatch(window_, kCmdRemoveTerminal, node_));
  EXPECT_EQ(window_.calls,
            (std::vector<std::string>{"box " + Label(121) + ": " + LabelWith(191, "T1"),
                                      "confirm " + Label(122) + ": " + LabelWith(183, "T1"),
                                      "confirm " + Label(122) + ": " + LabelWith(183, "T1"), "remove branch T1"}));
  EXPECT_FALSE(window_.HasNode(node_));
  term_ = nullptr;
}

// Client-server: the server's record comes first. Its addresses, when they
// are addresses and differ, are stored (the window refreshes), then the
// read goes to the terminal; a refusal is reported and nothing is read.
TEST_F(ConfigurationCommandsPeer, AClientServerReadTakesTheServersAddressesFirst) {
  RequireServer();
  if (IsSkipped() || HasFatalFailure()) return;
  SetIPAddress(*term_, "127.0.0.2");
  std::ofstream(s_folder + "/server/terminal.json") << R"({"data": {"ipAddress": "127.0.0.1", "hbgip": ""}})";
  EXPECT_TRUE(Dispatch(window_, kCmdLoadConfig, node_));
  // One request per node at a time.
  EXPECT_TRUE(Dispatch(window_, kCmdLoadConfig, node_));
  EXPECT_TRUE(window_.calls.empty());
  Answer();
  EXPECT_EQ(window_.PostedCount(), 0);
  EXPECT_EQ(term_->GetIPAddress(), "127.0.0.1");
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"command 1599 on ", "save tabs T1"}));
  ASSERT_TRUE(termcmds_test::WaitUntil([&] { return ReadDone(); })) << term_->GetErrorText();
  EXPECT_NE(ServerRequests().find("\"/api/v2/terminals/1\""), std::string::npos) << ServerRequests();

  // Addresses that are not addresses are not taken; the read goes on.
  term_->ResetStatus();
  window_.calls.clear();
  std::ofstream(s_folder + "/server/terminal.json") << R"({"data": {"ipAddress": "-oProxy=x", "hbgip": ""}})";
  EXPECT_TRUE(Dispatch(window_, kCmdLoadConfig, node_));
  Answer();
  EXPECT_EQ(term_->GetIPAddress(), "127.0.0.1");
  EXPECT_EQ(window_.calls, std::vector<std::string>{"save tabs T1"});
  ASSERT_TRUE(termcmds_test::WaitUntil([&] { return ReadDone(); })) << term_->GetErrorText();

  // A refusal: the server's text, no read.
  term_->ResetStatus();
  window_.calls.clear();
  std::ofstream(s_folder + "/server/refuse.txt") << "GET /terminals/1\n";
  EXPECT_TRUE(Dispatch(window_, kCmdLoadConfig, node_));
  Answer();
  ASSERT_EQ(window_.calls.size(), 1u);
  EXPECT_EQ(window_.calls[0].rfind("server failure: ", 0), 0u) << window_.calls[0];
  EXPECT_FALSE(term_->HasStatusBit(STATUS_BIT_CONFIG_LOADED));

  // A node removed before the answer came reads nothing.
  fs::remove(s_folder + "/server/refuse.txt");
  window_.calls.clear();
  EXPECT_TRUE(Dispatch(window_, kCmdLoadConfig, node_));
  ASSERT_TRUE(window_.WaitForPosted());
  window_.Remove(node_);
  term_ = nullptr;
  EXPECT_EQ(window_.RunPosted(), 1);
  EXPECT_TRUE(window_.calls.empty());
}

// Client-server: the server removes a Linux terminal first; its node goes
// with the answer, and stays when the server refused.
TEST_F(ConfigurationCommandsPeer, AClientServerRemovalGoesThroughTheServer) {
  RequireServer();
  if (IsSkipped() || HasFatalFailure()) return;
  std::ofstream(s_folder + "/server/refuse.txt") << "DELETE /terminals/1\n";
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Dispatch(window_, kCmdRemoveTerminal, node_));
  Answer();
  ASSERT_EQ(window_.calls.size(), 2u);
  EXPECT_EQ(window_.calls[1].rfind("server failure: ", 0), 0u) << window_.calls[1];
  EXPECT_TRUE(window_.HasNode(node_));

  fs::remove(s_folder + "/server/refuse.txt");
  window_.calls.clear();
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Dispatch(window_, kCmdRemoveTerminal, node_));
  EXPECT_EQ(window_.calls, std::vector<std::string>{"confirm " + Label(122) + ": " + LabelWith(183, "T1")});
  Answer();
  EXPECT_EQ(window_.calls.back(), "remove branch T1");
  EXPECT_FALSE(window_.HasNode(node_));
  EXPECT_NE(ServerRequests().find("\"DELETE\""), std::string::npos) << ServerRequests();
  term_ = nullptr;
}

// ---- the agent update, against the stand-in agent ----

class ConfigurationCommandsAgent : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InstallLabelTable();
    StartSuiteAgent("harbix-configcmds-agent", s_peer, s_folder);
  }
  static void TearDownTestSuite() { StopSuiteAgent(s_peer, s_folder); }
  void SetUp() override {
    SetInterfaceLanguage(kLanguageEnglish);
    if (!s_peer || !s_peer->Started())
      GTEST_SKIP() << "stand-in agent: " << (s_peer ? s_peer->Problem() : std::string("no folder"));
    s_peer->ClearBehaviours();
    s_peer->ClearRequests();
    CAgentTlsSettings settings;
    settings.rootCertFile = s_peer->CaFile();
    settings.clientCertFile = s_peer->ClientFile();
    settings.keyPassword = s_peer->ClientPassword();
    SetAgentTlsSettings(settings);
    ASSERT_TRUE(CRegistrySettings::SetUserQelTermAgentUpdateTimeOut(0));
    node_ = window_.Add(CommandNodeKind::TerminalWindows,
                        std::make_unique<CConfigurationTerminalWindows>(
                            7, "W1", "00:11:22:33:44:55", "", "", inet_addr("127.0.0.1"), 0, 0, inet_addr("255.0.0.0"),
                            0, 0, s_peer->Port("good"), 0, 6, 0));
    terminal_ = window_.Object<CConfigurationTerminal>(node_);
  }

  static WindowsAgentPeer* s_peer;
  static std::string* s_folder;
  termcmds_test::PeerEnvironment env_;
  CRecordingCommandWindow window_;
  CommandNode node_ = 0;
  CConfigurationTerminal* terminal_ = nullptr;
};

WindowsAgentPeer* ConfigurationCommandsAgent::s_peer = nullptr;
std::string* ConfigurationCommandsAgent::s_folder = nullptr;

// The agent file is chosen in the program's folder; Cancel updates
// nothing, a file that is not there is named in the box, the chosen file
// goes to the agent.
TEST_F(ConfigurationCommandsAgent, TheAgentUpdateSendsTheChosenFile) {
  const std::string dialog =
      std::string("open dialog ") + kAgentFileFilter + " .." + "exe in " + GetModuleFolder() + " as ";
  EXPECT_TRUE(Dispatch(window_, kCmdUpdateAgent, node_));
  EXPECT_EQ(window_.calls, std::vector<std::string>{dialog});

  const std::string missing = env_.Folder() + "/gone/QelAgentWin.exe";
  window_.calls.clear();
  window_.fileAnswers = {{true, missing}};
  EXPECT_TRUE(Dispatch(window_, kCmdUpdateAgent, node_));
  EXPECT_EQ(window_.calls, (std::vector<std::string>{dialog, "box " + Label(121) +
                                                                 ": Error while executing command on terminal 'W1' "
                                                                 "(Unable to read the agent file '" +
                                                                 missing + "')"}));
  EXPECT_TRUE(s_peer->Requests().empty());

  const std::string program = env_.Folder() + "/QelAgentWin.exe";
  std::ofstream(program) << "MZ agent from the handler";
  window_.calls.clear();
  window_.fileAnswers = {{true, program}};
  EXPECT_TRUE(Dispatch(window_, kCmdUpdateAgent, node_));
  EXPECT_EQ(window_.calls, std::vector<std::string>{dialog});
  ASSERT_TRUE(termcmds_test::WaitUntil([&] { return Free(*terminal_); }));
  EXPECT_EQ(terminal_->GetErrorText(), "") << terminal_->GetErrorDetail();
  EXPECT_EQ(WindowsAgentPeer::ReadText(s_peer->StoredFilePath("%TEMP%\\QelAgentWin.exe")), "MZ agent from the handler");
}

// On a Linux terminal the agent update does nothing.
TEST_F(ConfigurationCommandsAgent, TheAgentUpdateIsForWindowsTerminalsOnly) {
  const CommandNode linux = window_.Add(
      CommandNodeKind::TerminalLinux,
      std::make_unique<CConfigurationTerminalLinux>(8, "L1", "00:11:22:33:44:56", "", "", inet_addr("127.0.0.1"), 0, 0,
                                                    inet_addr("255.0.0.0"), 0, 0, "", 9, "", 0, 6, 2));
  EXPECT_TRUE(Dispatch(window_, kCmdUpdateAgent, linux));
  EXPECT_TRUE(window_.calls.empty());
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
