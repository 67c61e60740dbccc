// The operations on Windows terminals, started through the terminal's
// starters against the stand-in agent (one per suite): reading and sending
// the configuration with its background image, the template update, the
// agent commands, log and update, the clock, and a stalled agent.
#include "console/operations/agentoperations.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "console/model/configvalues.h"
#include "console/operations/agentclient.h"
#include "console/operations/configformat.h"
#include "console/settings/registrysettings.h"
#include "operations_test_util.h"
#include "tests/peers/windows_agent.h"

namespace HARBIX_TEST_FILE {

namespace {

using ops_test::CTestOperationsHost;
using ops_test::TempEnvironment;

// All tests of the suite talk to one agent, held in the static members, while each test gets its
// own environment, host and terminal. The terminal is declared last and so destroyed first, before
// the host it is attached to and the folder its files are in.
class AgentOperationsPeer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartSuiteAgent("harbix-agentops", s_peer, s_folder); }
  static void TearDownTestSuite() { StopSuiteAgent(s_peer, s_folder); }
  // Brings the shared agent back to a plain state and builds the objects of one test. When the
  // agent is not running the test is skipped here, and env_, host_ and terminal_ stay null.
  void SetUp() override {
    if (!s_peer || !s_peer->Started())
      GTEST_SKIP() << "stand-in agent: " << (s_peer ? s_peer->Problem() : std::string("no folder"));
    // The agent outlives the single test, so a refusal or a request log left by the test before
    // would otherwise show up in this one.
    s_peer->ClearBehaviours();
    s_peer->ClearRequests();
    // Built from a fresh object and not from the current settings, so the short timeout that the
    // stalled-agent test sets does not carry over to the next test.
    CAgentTlsSettings s;
    s.rootCertFile = s_peer->CaFile();
    s.clientCertFile = s_peer->ClientFile();
    s.keyPassword = s_peer->ClientPassword();
    SetAgentTlsSettings(s);
    env_ = std::make_unique<TempEnvironment>();
    host_ = std::make_unique<CTestOperationsHost>();
    terminal_ = MakeTerminal("good");
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when there may be no agent at all.
    if (s_peer) s_peer->ClearBehaviours();
  }
  // Makes a terminal that points at one of the agent's ports. The kind picks the port, and with it
  // how the agent presents itself: "good" is the one the TLS settings of SetUp accept. The caller
  // owns the terminal; host_ must exist already, since the terminal is attached to it here.
  std::unique_ptr<CConfigurationTerminalWindows> MakeTerminal(const std::string& kind) {
    auto t =
        std::make_unique<CConfigurationTerminalWindows>(7, "W1", "00:11:22:33:44:55", "", "", inet_addr("127.0.0.1"), 0,
                                                        0, inet_addr("255.0.0.0"), 0, 0, s_peer->Port(kind), 0, 6, 0);
    host_->Attach(*t);
    return t;
  }
  // Puts a configuration on the agent, written from a tree of a terminal of
  // the same kind.
  void StoreAgentConfiguration(const std::map<std::pair<std::string, std::string>, std::string>& values) {
    // A terminal of its own writes the file, so terminal_ holds none of these values and a test
    // can tell that they came from the agent.
    auto t = MakeTerminal("good");
    // The writer goes by the terminal's format, so this has to come before the file is written.
    SetConfigFormatFromOSVersion(*t);
    for (const auto& [key, value] : values) SetConfigValue(*t, key.first, key.second, value);
    std::string error;
    // An empty path names the agent's configuration file. A failed assertion here leaves this
    // helper only; the calling test runs on.
    ASSERT_TRUE(WriteConfigurationFile(*t, s_peer->StoredFilePath(""), &error, 0)) << error;
  }
  // Waits for the started operation's finished notice, then (off the CPU)
  // until its worker gave the terminal back.
  void WaitForEnd(size_t finished, CConfigurationTerminal* terminal = nullptr) {
    // The count is the total of finished notices on this host since the test began, not per call:
    // the second operation of a test waits for 2, the third for 3.
    ASSERT_TRUE(host_->Window().WaitForFinished(finished));
    CConfigurationTerminal& t = terminal ? *terminal : *terminal_;
    // The notice can arrive while the terminal is still marked busy, and a start in that gap could
    // be refused. The wait is bounded: 6000 turns of 10 ms make one minute.
    for (int i = 0; i < 6000 && t.HasStatusBit(STATUS_BIT_BUSY); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(t.HasStatusBit(STATUS_BIT_BUSY));
  }
  // Lists the paths of the logged requests in their order. The searched key is 9 characters long,
  // so the value starts at + 9 and runs to the next quote. Just the first match of a line counts:
  // an upload also logs the target file under the same key, and that one must not appear as a
  // request.
  std::vector<std::string> RequestPaths() const {
    std::vector<std::string> paths;
    std::istringstream lines(s_peer->Requests());
    std::string line;
    while (std::getline(lines, line)) {
      const size_t at = line.find("\"path\": \"");
      if (at != std::string::npos) paths.push_back(line.substr(at + 9, line.find('"', at + 9) - at - 9));
    }
    return paths;
  }
  static void WriteBytes(const std::string& path, const std::string& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the whole content is on
    // disk when the agent is next asked. Binary mode and a std::string keep line ends and zero
    // bytes as they are.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(terminal_->GetPort()); }

  // Both stay null until the suite is set up, and s_peer can still be null afterwards, which is
  // why SetUp and TearDown test it.
  static inline WindowsAgentPeer* s_peer = nullptr;
  static inline std::string* s_folder = nullptr;
  std::unique_ptr<TempEnvironment> env_;
  std::unique_ptr<CTestOperationsHost> host_;
  std::unique_ptr<CConfigurationTerminalWindows> terminal_;
};

const char kImage[] = "C:\\Windows\\Web\\wall.jpg";

TEST_F(AgentOperationsPeer, ConfigurationReadChangedSentAndReadBack) {
  StoreAgentConfiguration({{{"network", "hostname"}, "w-01"}, {{"basic", "desktopbackgroundimage"}, kImage}});
  // The length is given because the content holds a zero byte: 4 letters, the zero and 9 more
  // characters make 14. Without it the string would end after "JPEG" and a copy cut at the zero
  // would go unnoticed.
  WriteBytes(s_peer->StoredFilePath(kImage), std::string("JPEG\0old image", 14));

  // A starter returns 1 once the operation is under way; its outcome is known only after the wait,
  // from the error text and the status bits.
  ASSERT_EQ(terminal_->StartGetConfig(), 1);
  WaitForEnd(1);
  EXPECT_EQ(terminal_->GetErrorText(), "") << terminal_->GetErrorDetail();
  EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_LOADED));
  EXPECT_EQ(GetConfigValue(*terminal_, "network", "hostname", 1), "w-01");
  // The local copy takes the last part of the Windows path, so C:\Windows\Web\wall.jpg becomes
  // wall.jpg in the terminal's local configuration folder.
  const std::string localImage = terminal_->GetLocalConfigDir() + "/wall.jpg";
  EXPECT_EQ(WindowsAgentPeer::ReadText(localImage), std::string("JPEG\0old image", 14));
  const std::string info = terminal_->GetSSHInfos();
  EXPECT_NE(info.find("OS : Windows 10 IoT (10.0.19045)\r\nProcessor archi.: AMD64 / 6 / 8e0a\r\n"), std::string::npos)
      << info;
  // The first figure is the free amount and the second the total. Drive C below settles it: 1000
  // of 4000 MB gives 25% free, where a used amount of 1000 would give 75%.
  EXPECT_NE(info.find(" : 1000/2000 MB (50.00% free)"), std::string::npos) << info;
  EXPECT_NE(info.find("Device C: 1000/4000 MB (25.00% free)\r\nDevice D: 5/10 MB (50.00% free)"), std::string::npos)
      << info;
  EXPECT_NE(info.find(" : 3.2.1 [2024-05-06]"), std::string::npos) << info;
  EXPECT_NE(terminal_->m_uptime.find("18:04:21"), std::string::npos) << terminal_->m_uptime;

  // Changed in the tabs, with a new background image.
  SetConfigValue(*terminal_, "network", "hostname", "w-02");
  WriteBytes(localImage, "new image bytes");
  // The pending mark is what makes the send take the image along. The key store mark is set too,
  // to see that a send to a Windows terminal clears it although no upload is made for it.
  terminal_->m_backgroundImagePending = 1;
  terminal_->m_javaKeyStorePending = 1;
  // Drops the requests of the read, so the list compared below holds those of the send alone.
  s_peer->ClearRequests();
  ASSERT_EQ(terminal_->StartSendWinConfig(0), 1);
  WaitForEnd(2);
  EXPECT_EQ(terminal_->GetErrorText(), "") << terminal_->GetErrorDetail();
  // The image goes first and the configuration that names it second. The order matters, because a
  // failed image upload has to be able to hold the configuration back.
  EXPECT_EQ(RequestPaths(), (std::vector<std::string>{"/file/upload/any", "/file/upload/config"}));
  // The log is JSON, where a backslash is written twice, and the C++ literal doubles each of these
  // again.
  EXPECT_NE(s_peer->Requests().find("\"path\": \"C:\\\\Windows\\\\Web\\\\wall.jpg\""), std::string::npos)
      << s_peer->Requests();
  EXPECT_EQ(WindowsAgentPeer::ReadText(s_peer->StoredFilePath(kImage)), "new image bytes");
  EXPECT_NE(WindowsAgentPeer::ReadText(s_peer->StoredFilePath("")).find("w-02"), std::string::npos);
  EXPECT_EQ(terminal_->m_backgroundImagePending, 0);
  EXPECT_EQ(terminal_->m_javaKeyStorePending, 0);

  // A local value that differs from the agent's shows that the second read really replaces what
  // the tree holds.
  SetConfigValue(*terminal_, "network", "hostname", "stale");
  ASSERT_EQ(terminal_->StartGetConfig(), 1);
  WaitForEnd(3);
  EXPECT_EQ(GetConfigValue(*terminal_, "network", "hostname", 1), "w-02");
  EXPECT_EQ(WindowsAgentPeer::ReadText(localImage), "new image bytes");
}

// A configuration read from the agent and sent back unchanged comes back
// byte for byte, its last line end included (or its absence kept).
TEST_F(AgentOperationsPeer, ASentConfigurationKeepsItsLastLineEnd) {
  const std::string agentFile =
      WindowsAgentPeer::ReadText(std::string(HARBIX_PEERS_DIR) + "/windows-agent/configuration.json");
  ASSERT_FALSE(agentFile.empty());
  // The variant below is made by cutting one character, which gives the same text without its line
  // end only if that character is the line end.
  ASSERT_EQ(agentFile.back(), '\n');
  const std::string withoutEnd = agentFile.substr(0, agentFile.size() - 1);
  // Runs on over both passes, as the host's count does: the passes wait for 1 and 2, then for 3
  // and 4.
  size_t finished = 0;
  for (const std::string& original : {agentFile, withoutEnd}) {
    SCOPED_TRACE(original.back() == '\n' ? "with its last line end" : "without a last line end");
    // Written straight to the agent's file, not through the configuration writer, so the
    // comparison at the end is with bytes the console had no part in.
    WriteBytes(s_peer->StoredFilePath(""), original);
    ASSERT_EQ(terminal_->StartGetConfig(), 1);
    WaitForEnd(++finished);
    ASSERT_EQ(terminal_->GetErrorText(), "") << terminal_->GetErrorDetail();
    ASSERT_EQ(terminal_->StartSendWinConfig(0), 1);
    WaitForEnd(++finished);
    ASSERT_EQ(terminal_->GetErrorText(), "") << terminal_->GetErrorDetail();
    EXPECT_EQ(WindowsAgentPeer::ReadText(s_peer->StoredFilePath("")), original);
  }
}

// The text the user edits ends as the file read did: an edit confirmed
// unchanged sends the configuration back byte for byte.
TEST_F(AgentOperationsPeer, AConfigurationEditedAsTextKeepsItsLastLineEnd) {
  const std::string agentFile =
      WindowsAgentPeer::ReadText(std::string(HARBIX_PEERS_DIR) + "/windows-agent/configuration.json");
  ASSERT_FALSE(agentFile.empty());
  ASSERT_EQ(agentFile.back(), '\n');
  size_t finished = 0;
  for (const std::string& original : {agentFile, agentFile.substr(0, agentFile.size() - 1)}) {
    SCOPED_TRACE(original.back() == '\n' ? "with its last line end" : "without a last line end");
    WriteBytes(s_peer->StoredFilePath(""), original);
    ASSERT_EQ(terminal_->StartGetConfig(), 1);
    WaitForEnd(++finished);
    ASSERT_EQ(terminal_->GetErrorText(), "") << terminal_->GetErrorDetail();
    std::string text;
    std::string error;
    GetConfigurationText(*terminal_, text, &error);
    ASSERT_EQ(error, "");
    // Compares two yes/no answers: the edit text ends in CR LF exactly when the agent's file ended
    // in LF. The size test comes first, because size() - 2 would wrap around on a shorter text.
    EXPECT_EQ(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0, original.back() == '\n');
    // Parsing the text replaces what the read left in the terminal, so the line end now has to
    // survive the way through the text as well as the read and the send.
    ASSERT_TRUE(ParseConfigurationText(*terminal_, &error, text)) << error;
    ASSERT_EQ(terminal_->StartSendWinConfig(0), 1);
    WaitForEnd(++finished);
    ASSERT_EQ(terminal_->GetErrorText(), "") << terminal_->GetErrorDetail();
    EXPECT_EQ(WindowsAgentPeer::ReadText(s_peer->StoredFilePath("")), original);
  }
}

TEST_F(AgentOperationsPeer, ARefusedRequestStopsTheReadWithItsText) {
  StoreAgentConfiguration({{{"network", "hostname"}, "w-01"}});
  // A behaviour is named after the request it refuses, with underscores for the slashes. Its
  // content is the code and the text of the answer, parted by a bar: "ERR|denied" comes back as
  // Query returned 'ERR' (denied).
  s_peer->SetBehaviour("refuse_system_cpu", "ERR|denied");
  ASSERT_EQ(terminal_->StartGetConfig(), 1);
  WaitForEnd(1);
  EXPECT_EQ(terminal_->GetErrorText(), "Unable to get system CPU from '" + Address() + "'");
  EXPECT_EQ(terminal_->GetErrorDetail(), "Query returned 'ERR' (denied)");
  EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_ERROR));
  // A read that stops halfway must not count as loaded, or an incomplete configuration could be
  // taken for the agent's.
  EXPECT_FALSE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_LOADED));
  // The identity lines only.
  EXPECT_EQ(std::count(terminal_->GetSSHInfos().begin(), terminal_->GetSSHInfos().end(), '\n'), 2);
}

// Unlike a refused system request, a failed image fetch does not undo the read: the loaded bit is
// set and the error is kept beside it. Code that looks at the error text alone would wrongly take
// the configuration as not read.
TEST_F(AgentOperationsPeer, AMissingBackgroundImageIsRecordedButTheReadCounts) {
  StoreAgentConfiguration({{{"basic", "desktopbackgroundimage"}, "C:\\nowhere\\gone.png"}});
  ASSERT_EQ(terminal_->StartGetConfig(), 1);
  WaitForEnd(1);
  EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_LOADED));
  EXPECT_NE(terminal_->GetErrorText().find("Unable to get file"), std::string::npos);
  EXPECT_EQ(terminal_->GetErrorDetail(), "Query returned 'ERR_NOT_FOUND' (file not found)");
}

TEST_F(AgentOperationsPeer, AFailedImageUploadSendsNoConfiguration) {
  StoreAgentConfiguration({{{"basic", "desktopbackgroundimage"}, kImage}});
  WriteBytes(s_peer->StoredFilePath(kImage), "image");
  ASSERT_EQ(terminal_->StartGetConfig(), 1);
  WaitForEnd(1);
  // Set by hand, as a changed image would; without the mark the send would have no image upload to
  // fail.
  terminal_->m_backgroundImagePending = 1;
  s_peer->ClearRequests();
  s_peer->SetBehaviour("refuse_file_upload_any", "ERR_DISK|disk full");
  ASSERT_EQ(terminal_->StartSendWinConfig(1), 1);
  WaitForEnd(2);
  // The list ends with the refused upload: no /file/upload/config follows it.
  EXPECT_EQ(RequestPaths(), std::vector<std::string>{"/file/upload/any"});
  EXPECT_EQ(terminal_->GetErrorDetail(), "Query returned 'ERR_DISK' (disk full)");
  EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_ERROR));
}

TEST_F(AgentOperationsPeer, AgentCommandsAndTheirRefusals) {
  // Only the exact lower-case words _reboot_ and _shutdown_ have requests of their own. _REBOOT_
  // differs in case and is sent to /system/exec like ipconfig. An empty error stands for a command
  // that must succeed.
  struct Case {
    const char* command;
    const char* refusal;  // behaviour file, or null
    const char* path;
    const char* error;
  } cases[] = {
      {"_reboot_", nullptr, "/system/reboot", ""},
      {"_shutdown_", nullptr, "/system/shutdown", ""},
      {"_REBOOT_", nullptr, "/system/exec", ""},
      {"ipconfig", nullptr, "/system/exec", ""},
      {"_reboot_", "refuse_system_reboot", "/system/reboot", "Unable to reboot terminal '"},
      {"_shutdown_", "refuse_system_shutdown", "/system/shutdown", "Unable to shutdown terminal '"},
      {"ipconfig", "refuse_system_exec", "/system/exec", "Unable to execute command on '"},
  };
  size_t finished = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.refusal ? " refused" : ""));
    // Without this a refusal set for one case would still hold for the next.
    s_peer->ClearBehaviours();
    s_peer->ClearRequests();
    if (c.refusal) s_peer->SetBehaviour(c.refusal, "ERR|not now");
    ASSERT_EQ(terminal_->StartExecCommand(c.command), 1);
    WaitForEnd(++finished);
    EXPECT_EQ(RequestPaths(), std::vector<std::string>{c.path});
    const std::string error = terminal_->GetErrorText();
    if (*c.error) {
      // The text must begin with the expected words, so position 0 is asked for. For these
      // commands the agent's answer is part of the error text itself, in parentheses, while the
      // configuration read keeps it in the detail.
      EXPECT_EQ(error.find(c.error), 0u) << error;
      EXPECT_NE(error.find("(Query returned 'ERR' (not now))"), std::string::npos) << error;
      EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_ERROR));
    } else {
      EXPECT_EQ(error, "");
    }
  }
  // The shutdown starter sends the shutdown.
  s_peer->ClearBehaviours();
  s_peer->ClearRequests();
  std::string unused;
  // The starter returns as soon as the operation runs, so the request is looked for only after the
  // wait.
  EXPECT_EQ(ShutdownWindows(*terminal_, &unused), 1);
  WaitForEnd(++finished);
  EXPECT_EQ(RequestPaths(), std::vector<std::string>{"/system/shutdown"});
}

TEST_F(AgentOperationsPeer, LogFetchNotifiesTheWindowOnlyOnSuccess) {
  // The window, the command number and the value are handed to the starter and come back unchanged
  // in the notice, which lets the window tell whose log has arrived.
  const OperationWindowId window = host_->Host().NewWindowId();
  ASSERT_EQ(terminal_->StartGetLog(window, 32855, 99), 1);
  WaitForEnd(1);
  EXPECT_EQ(terminal_->m_agentLogFile, "C:\\QelAgent\\agent.log");
  EXPECT_EQ(terminal_->m_agentLogText, "line 1\r\nline 2\r\n");
  ASSERT_EQ(host_->Window().Commands().size(), 1u);
  EXPECT_EQ(host_->Window().Commands()[0].commandId, 32855);
  EXPECT_EQ(host_->Window().Commands()[0].value, 99);
  EXPECT_TRUE(host_->Window().Commands()[0].window == window);
  EXPECT_NE(s_peer->Requests().find("compressed=false&maxlines=75"), std::string::npos);

  s_peer->SetBehaviour("refuse_file_log", "ERR|no log");
  ASSERT_EQ(terminal_->StartGetLog(window, 32855, 99), 1);
  WaitForEnd(2);
  // Still the one command of the first fetch; the refused one added none. Its error is read from
  // the terminal instead.
  EXPECT_EQ(host_->Window().Commands().size(), 1u);
  EXPECT_NE(terminal_->GetErrorText().find("Unable to get log on '"), std::string::npos);
}

TEST_F(AgentOperationsPeer, AgentUpdateUploadsInstallsAndFetchesItsLog) {
  ASSERT_TRUE(CRegistrySettings::SetUserQelTermAgentUpdateTimeOut(0));
  const std::string program = env_->Root() + "/QelAgentWin.exe";
  WriteBytes(program, "MZ new agent program");
  const OperationWindowId window = host_->Host().NewWindowId();
  ASSERT_EQ(terminal_->StartUpdateAgent(program, window, 32856, 5), 1);
  WaitForEnd(1);
  EXPECT_EQ(terminal_->GetErrorText(), "") << terminal_->GetErrorDetail();
  // Three steps in a fixed order: the program is uploaded, the agent is told to install it, and
  // the log of the installation is fetched.
  EXPECT_EQ(RequestPaths(), (std::vector<std::string>{"/file/upload/any", "/update", "/file/download/any"}));
  // The program keeps its file name and goes to the agent's %TEMP%. The variable is sent as
  // written, not expanded on the console's side.
  EXPECT_EQ(WindowsAgentPeer::ReadText(s_peer->StoredFilePath("%TEMP%\\QelAgentWin.exe")), "MZ new agent program");
  EXPECT_EQ(WindowsAgentPeer::ReadText(terminal_->GetTerminalDir() + "/update_log.txt"),
            "update of %TEMP%\\QelAgentWin.exe done\r\n");
  ASSERT_EQ(host_->Window().Commands().size(), 1u);
  EXPECT_EQ(host_->Window().Commands()[0].commandId, 32856);

  // A failed install posts nothing.
  s_peer->SetBehaviour("refuse_update", "ERR|busy");
  ASSERT_EQ(terminal_->StartUpdateAgent(program, window, 32856, 5), 1);
  WaitForEnd(2);
  // The count stays at 1 from the successful update, so the failed one has posted no command.
  EXPECT_EQ(host_->Window().Commands().size(), 1u);
  EXPECT_EQ(terminal_->GetErrorText().find("Unable to update agent on '"), 0u);
}

TEST_F(AgentOperationsPeer, ClockIsSetThroughTheAgent) {
  std::string error;
  // This call does its work before it returns, so there is no finished notice to wait for and the
  // request can be checked at once.
  EXPECT_EQ(SetWindowsDateTime(*terminal_, &error), 1);
  EXPECT_EQ(RequestPaths(), std::vector<std::string>{"/datetime/update"});
  // A behaviour without a request name is not tied to one endpoint, unlike the refuse_... names of
  // the other tests.
  s_peer->SetBehaviour("refuse", "ERR|denied");
  EXPECT_EQ(SetWindowsDateTime(*terminal_, &error), 0);
  // The caller's text and the terminal's own text are worded differently, and only the first
  // carries the agent's answer. Both are compared in full.
  EXPECT_EQ(error, "Unable set date/time (Query returned 'ERR' (denied))");
  EXPECT_EQ(terminal_->GetErrorText(), "Unable to set date/time");
  EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_ERROR));
}

TEST_F(AgentOperationsPeer, TemplateUpdateSendsTheImageAndCopiesTheOtherSideFiles) {
  StoreAgentConfiguration({{{"network", "hostname"}, "w-01"}});
  const std::string templates = env_->Root() + "/template-files";
  std::filesystem::create_directories(templates);
  WriteBytes(templates + "/wall.jpg", "template image");
  WriteBytes(templates + "/store.jks", "key store");
  // The template value is in quotes, but the upload below goes to C:\Images\wall.jpg without them.
  // Its last part, wall.jpg, is the name under which the image is found in the template folder.
  terminal_->m_templateConfig.SetVariable("basic", "desktopbackgroundimage", "\"C:\\Images\\wall.jpg\"");
  // The key store is copied into the local configuration folder and not uploaded, which is why a
  // single /file/upload/any is expected below.
  terminal_->m_templateConfig.SetVariable("java", "key_store", "store.jks");
  terminal_->m_templateConfig.SetVariable("network", "hostname", "from-template");
  terminal_->m_templateFilesFolder = templates;
  ASSERT_EQ(terminal_->StartUpdateConfigWindows(0), 1);
  WaitForEnd(1);
  EXPECT_EQ(terminal_->GetErrorText(), "") << terminal_->GetErrorDetail();
  EXPECT_EQ(GetConfigValue(*terminal_, "network", "hostname", 1), "from-template");
  EXPECT_EQ(WindowsAgentPeer::ReadText(terminal_->GetLocalConfigDir() + "/store.jks"), "key store");
  const std::vector<std::string> paths = RequestPaths();
  // The uploads are counted instead of comparing the whole list, so the test does not depend on
  // which other requests the update makes.
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/file/upload/any"), 1);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/file/upload/config"), 1);
  EXPECT_EQ(WindowsAgentPeer::ReadText(s_peer->StoredFilePath("C:\\Images\\wall.jpg")), "template image");
  // The folder serves one update and is cleared at its end, so a later update cannot pick up files
  // of this template.
  EXPECT_TRUE(terminal_->m_templateFilesFolder.empty());
}

TEST_F(AgentOperationsPeer, AnAgentWithAnotherIdentitySendsNothing) {
  for (const char* kind : {"wronghost", "otherca", "expired", "plain"}) {
    SCOPED_TRACE(kind);
    auto t = MakeTerminal(kind);
    s_peer->ClearRequests();
    // No read comes before this send, so the format is chosen here.
    SetConfigFormatFromOSVersion(*t);
    // The host is shared by the passes while the terminal is new in each, so the wait starts from
    // the number of notices the host already has.
    const size_t finished = host_->Window().Finished().size();
    // The start succeeds even here: the connection is made by the worker, and its failure shows
    // only at the end.
    ASSERT_EQ(t->StartSendWinConfig(0), 1);
    // The wait has to look at this terminal and not at terminal_. It is destroyed at the end of
    // the pass, so its worker must have let go of it by then.
    WaitForEnd(finished + 1, t.get());
    EXPECT_EQ(t->GetErrorText().find("Unable to establish SSL connection to '127.0.0.1:"), 0u) << t->GetErrorText();
    EXPECT_NE(t->GetErrorDetail().find("SSL_connect"), std::string::npos) << t->GetErrorDetail();
    EXPECT_TRUE(RequestPaths().empty());
  }
}

TEST_F(AgentOperationsPeer, AStalledAgentFailsTheOperationAndFreesTheSlot) {
  // Starts from the current settings to keep the certificates, and shortens only the time allowed
  // for an answer to 1.5 seconds.
  CAgentTlsSettings s = GetAgentTlsSettings();
  s.ioTimeoutMs = 1500;
  SetAgentTlsSettings(s);
  s_peer->SetBehaviour("stall");
  ASSERT_EQ(terminal_->StartGetConfig(), 1);
  WaitForEnd(1);
  // The identity is the first thing a read asks for, so a silent agent fails the operation there.
  EXPECT_EQ(terminal_->GetErrorText(), "Unable to get system Ident from '" + Address() + "'");
  EXPECT_NE(terminal_->GetErrorDetail().find("did not answer in time"), std::string::npos);
  EXPECT_FALSE(terminal_->HasStatusBit(STATUS_BIT_BUSY));
  // A failed operation has to give its slot back as a successful one does, or stalled agents would
  // use the slots up one by one.
  EXPECT_EQ(GetTerminalOperationSlots().GetCount(), 0);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
