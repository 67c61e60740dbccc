// The script transport: the saved PuTTY session, the key agent, and
// commands and copies through Debian's plink and pscp against the stand-in
// terminal, compared with the SSH library's transport.
#include "console/operations/scripttransport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "commonlib/registry.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/operations/configformat.h"
#include "console/operations/operationframe.h"
#include "console/operations/puttysession.h"
#include "console/operations/sshproxysettings.h"
#include "console/operations/termcommand.h"
#include "console/operations/termconnection.h"
#include "console/operations/terminfo.h"
#include "console/settings/registrysettings.h"
#include "crypto/ssh/sshknownhosts.h"
#include "crypto/ssh/sshsession.h"
#include "operations_test_util.h"
#include "recording_host.h"
#include "terminal_peer_util.h"
#include "tests/net/proxylog.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/proxies.h"
#include "tests/peers/terminal_generations.h"
#include "tests/support/nonetwork.h"

namespace HARBIX_TEST_FILE {

namespace fs = std::filesystem;
using termcmds_test::WaitUntil;

namespace {

SockLogRecorder& TransportLog() {
  static SockLogRecorder recorder;
  static SockLogRecorder* const attached =
      AttachLogRecorder(recorder, {TerminalOperationsLogger()->GetName(), "net.trevalo.Harbix.Client.LibSSH2"});
  return *attached;
}

// HOME (and so ~/.putty) inside the test's folder; PUTTYDIR unset.
class ScopedHome {
 public:
  explicit ScopedHome(const std::string& home) {
    const char* old = getenv("HOME");
    had_ = old != nullptr;
    if (old) old_ = old;
    const char* putty = getenv("PUTTYDIR");
    if (putty) putty_ = putty;
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    unsetenv("PUTTYDIR");
  }
  ~ScopedHome() {
    if (had_)
      setenv("HOME", old_.c_str(), 1);
    else
      unsetenv("HOME");
    if (!putty_.empty()) setenv("PUTTYDIR", putty_.c_str(), 1);
  }

 private:
  bool had_ = false;
  std::string old_, putty_;
};

std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every file below the folder whose text holds `secret`.
std::vector<std::string> FilesHolding(const std::string& folder, const std::string& secret) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
    if (!entry.is_regular_file()) continue;
    if (peers::ReadWholeFile(entry.path().string()).find(secret) != std::string::npos)
      found.push_back(entry.path().string());
  }
  return found;
}

}  // namespace

// ---- the saved session ----

class PuttySessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSSHAndVNCProxies(0, "", "", "", "", "", "");
    SetConsoleGateway("", "");
    terminal_ = ops_test::MakeLinuxTerminal("10.1.2.3", 2222);
  }
  void TearDown() override {
    SetSSHAndVNCProxies(0, "", "", "", "", "", "");
    SetConsoleGateway("", "");
  }
  std::map<std::string, std::string> FileValues(const std::string& name) {
    std::map<std::string, std::string> values;
    for (const std::string& line : FileLines(home_ + "/.putty/sessions/" + name))
      values[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    return values;
  }

  ops_test::TempEnvironment env_;
  std::string home_ = env_.Root() + "/home";
  ScopedHome scopedHome_{home_};
  std::unique_ptr<CConfigurationTerminalLinux> terminal_;
};

// Written to the registry store and to ~/.putty/sessions/<name>, the same
// values in the same order, private, without forwarding.
TEST_F(PuttySessionTest, WrittenToTheStoreAndTheToolsFolderInOrder) {
  std::string name;
  ASSERT_TRUE(SaveSSHSession(*terminal_, name, "[NoTitle]", ""));
  EXPECT_EQ(name, "PV_00-11-22-33-44-55");
  const CPuttySessionValues values = BuildSSHSessionValues(*terminal_, "[NoTitle]", CSessionProxy{});
  ASSERT_EQ(values.size(), 186u);

  CRegistry key(HKEY_CURRENT_USER, (std::string(kPuttySessionsKey) + "\\" + name).c_str());
  ASSERT_TRUE(key.Open(FALSE));
  std::vector<std::string> stored;
  char valueName[256];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof valueName;
    if (RegEnumValue(key.GetKey(), i, valueName, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    stored.push_back(valueName);
  }
  std::vector<std::string> expected;
  for (const CPuttySessionValue& v : values) expected.push_back(v.name);
  EXPECT_EQ(stored, expected);
  std::string host;
  DWORD number = 0;
  EXPECT_TRUE(key.QueryValue("HostName", host));
  EXPECT_EQ(host, "10.1.2.3");
  EXPECT_TRUE(key.QueryValue("PortNumber", number));
  EXPECT_EQ(number, 2222u);
  EXPECT_TRUE(key.QueryValue("LogFileClash", number));
  EXPECT_EQ(number, 0xFFFFFFFFu);

  const std::string file = home_ + "/.putty/sessions/" + name;
  std::vector<std::string> fileNames;
  for (const std::string& line : FileLines(file)) fileNames.push_back(line.substr(0, line.find('=')));
  EXPECT_EQ(fileNames, expected);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((home_ + "/.putty").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  auto v = FileValues(name);
  EXPECT_EQ(v["AgentFwd"], "0");
  EXPECT_EQ(v["X11Forward"], "0");
  EXPECT_EQ(v["UserName"], "root");
  EXPECT_EQ(v["LogFileClash"], "-1");
  EXPECT_EQ(v["BoldFontHeight"], "1240328");
  EXPECT_EQ(v["ProxyPort"], "1080");
  EXPECT_EQ(v["ProxyMethod"], "0");
  EXPECT_EQ(v["ProxyTelnetCommand"], "connect %host %port\\n");
  EXPECT_EQ(v["PublicKeyFile"], "");
}

// The proxy of the session for each setting; the proxy password is never
// written; in gateway mode SOCKS5 at the gateway to the gateway address.
TEST_F(PuttySessionTest, ProxyMethodsAndGateway) {
  struct Case {
    int type;
    const char* method;
  } cases[] = {{1, "3"}, {4, "1"}, {5, "2"}, {10, "4"}};
  for (const Case& c : cases) {
    SetSSHAndVNCProxies(c.type, "proxy.example", "3128", "puser", "p-secret", "", "");
    std::string name;
    ASSERT_TRUE(SaveSSHSession(*terminal_, name, "[NoTitle]", ""));
    auto v = FileValues(name);
    EXPECT_EQ(v["ProxyMethod"], c.method) << c.type;
    EXPECT_EQ(v["ProxyHost"], "proxy.example");
    EXPECT_EQ(v["ProxyPort"], "3128");
    EXPECT_EQ(v["ProxyUsername"], "puser");
    EXPECT_EQ(v["ProxyPassword"], "");
  }
  EXPECT_TRUE(FilesHolding(env_.Root(), "p-secret").empty());

  SetConsoleGateway("gw.example", "1081");
  terminal_->m_connectAddress = ("10.9.9.9");
  std::string name;
  ASSERT_TRUE(SaveSSHSession(*terminal_, name, "[NoTitle]", "-x"));
  EXPECT_EQ(name, "PV_00-11-22-33-44-55-x");
  auto v = FileValues(name);
  EXPECT_EQ(v["HostName"], "10.9.9.9");
  EXPECT_EQ(v["ProxyMethod"], "2");
  EXPECT_EQ(v["ProxyHost"], "gw.example");
  EXPECT_EQ(v["ProxyPort"], "1081");
  EXPECT_EQ(v["ProxyUsername"], "");
}

// A value with a line break would add lines of its own to the file.
TEST_F(PuttySessionTest, LineBreakInAValueIsRefused) {
  SetSSHAndVNCProxies(1, "proxy", "3128", "user\nAgentFwd=1", "", "", "");
  std::string name, error;
  EXPECT_FALSE(SaveSSHSession(*terminal_, name, "[NoTitle]", "", &error));
  EXPECT_NE(error.find("line break"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(home_ + "/.putty/sessions/" + name));
}

TEST(ScriptTransportStatus, EveryExpectedLineMustBeZero) {
  struct Case {
    std::vector<std::string> lines;
    size_t expected;
    bool ok;
  } cases[] = {
      {{"_0_", "_0_", "_0_"}, 3, true},
      {{}, 3, false},
      {{"_0_", "_0_"}, 3, false},
      {{"_0_", "_1_", "_0_"}, 3, false},
      {{"_0_", "_skipped_", "_0_"}, 3, false},
      {{"_0_"}, 1, true},
      {{"_0_ "}, 1, false},
      {{}, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusLinesSucceeded(c.lines, c.expected), c.ok) << c.lines.size();
}

// The status file's text and a script's output file as the transport reads
// them: lines at each line feed, the status first in the output.
TEST(ScriptTransportStatus, StatusAndOutputFilesAsText) {
  EXPECT_TRUE(StatusTextSucceeded("_0_\n_0_\n", 2));
  EXPECT_TRUE(StatusTextSucceeded("_0_\n_0_", 2));
  EXPECT_FALSE(StatusTextSucceeded("_0_\r\n_0_\r\n", 2));
  EXPECT_FALSE(StatusTextSucceeded("_0_\n\n_0_\n", 2));
  EXPECT_FALSE(StatusTextSucceeded("", 0));

  struct Case {
    std::string text;
    bool ok;
    std::vector<std::string> lines;
  } cases[] = {
      {"_0_\nfirst\r\nsecond", true, {"first\r", "second"}},
      {"_0_\n", true, {}},
      {"_0_", false, {}},
      {"_1_\nfirst\n", false, {}},
      {"_0_ \nfirst\n", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    EXPECT_EQ(ScriptOutputSucceeded(c.text, &lines), c.ok) << c.text;
    EXPECT_EQ(lines, c.lines) << c.text;
    EXPECT_EQ(ScriptOutputSucceeded(c.text, nullptr), c.ok) << c.text;
  }
}

// A key agent that cannot start fails each call with a clear text and
// never makes a later call wait for it.
TEST(PageantAgent, FailedStartsFailEachCallAtOnce) {
  ops_test::TempEnvironment env;
  CPageantAgent missing("/nonexistent/pageant", env.Root() + "/agent");
  std::string error;
  EXPECT_EQ(missing.StartPageant({"/k.ppk"}, &error), "");
  EXPECT_EQ(error,
            "Unable to start Pageant ('/nonexistent/pageant' is not installed: install the Debian package putty)");
  CPageantAgent failing("/bin/false", env.Root() + "/agent");
  EXPECT_EQ(failing.StartPageant({"/k.ppk"}, &error), "");
  EXPECT_EQ(error, "Unable to start Pageant (it ended with exit code 1)");
  EXPECT_EQ(failing.StartPageant({"/k.ppk"}, &error), "");
  EXPECT_EQ(error, "Unable to start Pageant (the agent ended less than 10 seconds after its last start)");
  EXPECT_EQ(failing.ProcessId(), -1);
  EXPECT_EQ(failing.StartPageant({"relative.ppk"}, &error), "");
}

// ---- against the stand-in terminal ----

class ScriptTransportPeer : public termcmds_test::PeerTerminalFixture {
 protected:
  void SetUp() override {
    PeerTerminalFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (access("/usr/bin/plink", X_OK) != 0 || access("/usr/bin/pscp", X_OK) != 0)
      GTEST_SKIP() << "the script transport needs plink and pscp (putty-tools)";
    host_.Host().Attach(*terminal_);
    SetScriptTransportSelected(true);
  }
  void TearDown() override {
    SetScriptTransportSelected(false);
    SetSSHTimeouts(savedTimeouts_);
    SetSSHAndVNCProxies(0, "", "", "", "", "", "");
    SetConsoleGateway("", "");
  }
  std::string WorkFile(const std::string& name) const { return terminal_->GetTerminalDir() + "/" + name; }
  bool Run(const std::string& command, CStringArray* lines, std::string* error) {
    return RunTerminalCommand(scripts_, *terminal_, command, error, lines);
  }

  std::string home_ = env_.Folder() + "/home";
  ScopedHome scopedHome_{home_};
  CScriptTransport transport_{CScriptTransportOptions{}};
  ops_test::CTestOperationsHost host_{[this](COperationsHostParts& parts) {
    parts.scriptTransport = &transport_;
    parts.scriptFileTransport = &transport_;
  }};
  // The context of the test's calls: the host with the script transports.
  COperationContext scripts_{&host_.Host()};
  SSHTimeouts savedTimeouts_ = GetSSHTimeouts();
};

// A command through plink: its output as the library gives it, its status
// and output files in the work folder, the session it used in ~/.putty.
TEST_F(ScriptTransportPeer, CommandGivesTheLibrarysOutput) {
  peer_.SetReply("qelinfo", "line one\nlast line without end");
  CStringArray scripted, library;
  std::string error;
  ASSERT_TRUE(Run("qelinfo 'a b' \"$HOME\"; echo done", &scripted, &error))
      << error << " - " << terminal_->GetErrorDetail();
  SetScriptTransportSelected(false);
  ASSERT_TRUE(Run("qelinfo 'a b' \"$HOME\"; echo done", &library, &error)) << error;
  EXPECT_EQ(scripted, library);
  EXPECT_EQ(scripted, (CStringArray{"line one", "last line without enddone"}));
  const auto recorded = peer_.RecordedCommands();
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0], "qelinfo\ta b\t/root");
  EXPECT_EQ(recorded[1], recorded[0]);
  EXPECT_EQ(FileLines(WorkFile("LastExec.out.log")).front(), "_0_");
  EXPECT_TRUE(fs::exists(WorkFile("exec.cmd")));
  EXPECT_FALSE(fs::exists(WorkFile("exec.step")));
  EXPECT_NE(peers::ReadWholeFile(WorkFile("global.exec.log")).find("New Exec"), std::string::npos);
  EXPECT_TRUE(fs::exists(home_ + "/.putty/sessions/PV_00-11-22-33-44-11"));
}

// With TimeStampScripts each run has files of its own, kept; the running
// log has one block per run.
TEST_F(ScriptTransportPeer, TimeStampedScriptsAreKept) {
  ASSERT_TRUE(CRegistrySettings::SetUserTimeStampScripts(1));
  std::string error;
  ASSERT_TRUE(Run("uname -n", nullptr, &error)) << error;
  ASSERT_TRUE(Run("uname -n", nullptr, &error)) << error;
  ASSERT_TRUE(CRegistrySettings::SetUserTimeStampScripts(0));
  int scripts = 0, outputs = 0;
  for (const auto& entry : fs::directory_iterator(terminal_->GetTerminalDir())) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 9 && name.substr(name.size() - 9) == ".exec.cmd") ++scripts;
    if (name.size() > 13 && name.substr(name.size() - 13) == ".exec.out.log") ++outputs;
  }
  EXPECT_EQ(scripts, 2);
  EXPECT_EQ(outputs, 2);
  const std::string global = peers::ReadWholeFile(WorkFile("global.exec.log"));
  size_t banners = 0;
  for (size_t at = global.find("New Exec"); at != std::string::npos; at = global.find("New Exec", at + 1)) ++banners;
  EXPECT_EQ(banners, 2u);
}

// A failing command fails in both transports, with or without output list.
TEST_F(ScriptTransportPeer, FailedCommandFails) {
  peer_.SetReply("qelinfo", "partial\n", 3);
  for (bool withList : {true, false}) {
    CStringArray lines;
    std::string error;
    EXPECT_FALSE(Run("qelinfo", withList ? &lines : nullptr, &error));
    EXPECT_EQ(error, "command execution error");
    EXPECT_TRUE(lines.empty());
  }
  EXPECT_EQ(FileLines(WorkFile("LastExec.out.log")).front(), "_3_");
}

// Root's password reaches plink and pscp through a descriptor only: no
// script, log or file of the console holds it.
TEST_F(ScriptTransportPeer, PasswordStandsNowhere) {
  TransportLog().Clear();
  std::string error;
  ASSERT_TRUE(Run("uname -r", nullptr, &error)) << error << " - " << terminal_->GetErrorDetail();
  const std::string local = env_.Folder() + "/up.txt";
  ASSERT_TRUE(peers::WriteWholeFile(local, "payload"));
  ASSERT_TRUE(PutTerminalFilesWithDetail(scripts_, *terminal_, &error, {local}, {"/config/up.txt"}))
      << error << " - " << terminal_->GetErrorDetail();
  std::string back;
  ASSERT_TRUE(FetchTerminalMirrorFile(scripts_, *terminal_, "/config/up.txt", &error, &back)) << error;
  EXPECT_EQ(peers::ReadWholeFile(back), "payload");
  const std::string password = peer_.RootPassword();
  EXPECT_EQ(FilesHolding(env_.Folder(), password), std::vector<std::string>{});
  EXPECT_EQ(TransportLog().Text().find(password), std::string::npos);
  EXPECT_NE(peers::ReadWholeFile(WorkFile("exec.cmd")).find("-pwfile"), std::string::npos);
}

// Files put between "config unlock" and "config lock" arrive whole with the
// local file's mode; a missing local file fails the put, sends nothing, and
// the terminal keeps its file.
TEST_F(ScriptTransportPeer, PutBetweenUnlockAndLock) {
  const std::string a = env_.Folder() + "/a.txt", b = env_.Folder() + "/b.key";
  ASSERT_TRUE(peers::WriteWholeFile(a, "first", 0644));
  ASSERT_TRUE(peers::WriteWholeFile(b, "second", 0600));
  std::string error;
  ASSERT_TRUE(PutTerminalFilesWithDetail(scripts_, *terminal_, &error, {a, b}, {"/config/a.txt", "/config/b.key"},
                                         "qelinfo pre", "qelinfo post"))
      << error << " - " << terminal_->GetErrorDetail();
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/a.txt")), "first");
  EXPECT_EQ(peer_.FileMode("/config/b.key"), 0600);
  EXPECT_EQ(peer_.RecordedCommands(),
            (std::vector<std::string>{"config\tunlock", "qelinfo\tpre", "qelinfo\tpost", "config\tlock"}));
  EXPECT_EQ(FileLines(WorkFile("copy.put.sts")), (std::vector<std::string>{"_0_", "_0_", "_0_", "_0_"}));

  ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/peer/commands.log", ""));
  EXPECT_FALSE(PutTerminalFilesWithDetail(scripts_, *terminal_, &error, {env_.Folder() + "/missing", a},
                                          {"/config/a.txt", "/config/c.txt"}));
  EXPECT_EQ(error.rfind("unable to put all remote files", 0), 0u) << error;
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/a.txt")), "first");
  EXPECT_FALSE(fs::exists(peer_.HostPath("/config/c.txt")));
  EXPECT_FALSE(fs::exists(peer_.HostPath("/config/a.txt.part")));
  EXPECT_EQ(peer_.RecordedCommands(), (std::vector<std::string>{"config\tunlock", "config\tlock"}));

  // Terminal paths stay plain paths.
  EXPECT_FALSE(PutTerminalFilesWithDetail(scripts_, *terminal_, &error, {a}, {"/config/a b;reboot"}));
  EXPECT_EQ(error, "invalid terminal path '/config/a b;reboot'");
}

// A failed get keeps the previous copy.
TEST_F(ScriptTransportPeer, FailedGetKeepsThePreviousCopy) {
  const std::string local = env_.Folder() + "/copy.txt";
  ASSERT_TRUE(peers::WriteWholeFile(local, "previous"));
  std::string error, detail, path = local;
  EXPECT_EQ(GetTerminalFile(scripts_, *terminal_, error, detail, "/config/none.txt", path, 0), 0);
  EXPECT_EQ(error, "unable to get remote file '/config/none.txt'");
  EXPECT_NE(detail.find("none.txt"), std::string::npos) << detail;
  EXPECT_EQ(peers::ReadWholeFile(local), "previous");
}

// A changed host key fails both transports the same way, before anything
// is sent; the tools are pinned to the key the library recorded.
TEST_F(ScriptTransportPeer, ChangedHostKeyFailsLikeTheLibrary) {
  std::string error;
  ASSERT_TRUE(Run("uname -n", nullptr, &error)) << error;
  const std::string script = peers::ReadWholeFile(WorkFile("exec.cmd"));
  const std::string pinned = peer_.HostPublicKey();
  EXPECT_NE(script.find("-hostkey"), std::string::npos);
  // Another key pinned for this terminal.
  const std::string id = terminal_->GetMACForPath() + "@127.0.0.1:" + PortText();
  ASSERT_TRUE(AcceptSSHHostKey(GetSSHKnownHostsFile(), id, "ssh-ed25519", std::string(51, 'k'), &error)) << error;
  ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/peer/commands.log", ""));
  host_.Window().ScriptAnswers({QuestionAnswer::No, QuestionAnswer::No});
  std::string scriptedText, scriptedDetail, libraryText, libraryDetail;
  EXPECT_EQ(ExecuteTerminalCommand(scripts_, *terminal_, scriptedText, scriptedDetail, "uname -n"), 0);
  SetScriptTransportSelected(false);
  EXPECT_EQ(ExecuteTerminalCommand(scripts_, *terminal_, libraryText, libraryDetail, "uname -n"), 0);
  EXPECT_EQ(scriptedText, libraryText);
  EXPECT_EQ(scriptedDetail, libraryDetail);
  EXPECT_EQ(scriptedDetail.rfind("Host key verification failed (The host key of terminal", 0), 0u) << scriptedDetail;
  EXPECT_TRUE(peer_.RecordedCommands().empty());
  EXPECT_EQ(host_.Window().Questions().size(), 2u);
}

// The console's keys go through pageant, started by process id and ended
// with the transport; a terminal's own key (OpenSSH form) goes to the tools.
TEST_F(ScriptTransportPeer, KeysThroughPageantAndOwnKey) {
  if (access("/usr/bin/pageant", X_OK) != 0) GTEST_SKIP() << "pageant (putty) is not installed";
  const std::string key = peer_.MakeClientKey("console", true);
  const std::string ppk = env_.Folder() + "/console.ppk";
  ASSERT_EQ(peers::RunProgram({"/usr/bin/puttygen", key, "-O", "private", "-o", ppk}), 0);
  CScriptTransportOptions options;
  options.consoleKeyFiles = {ppk};
  options.agentFolder = env_.Folder() + "/agent";
  CScriptTransport transport(options);
  ops_test::CTestOperationsHost host([&](COperationsHostParts& parts) {
    parts.scriptTransport = &transport;
    parts.scriptFileTransport = &transport;
  });
  host.Host().Attach(*terminal_);
  COperationContext own(&host.Host());
  auto run = [&](CStringArray* lines, std::string* error) {
    return RunTerminalCommand(own, *terminal_, "uname -n", error, lines);
  };
  terminal_->m_useAuthentPassword = 0;
  std::string error;
  CStringArray lines;
  ASSERT_TRUE(run(&lines, &error)) << error << " - " << terminal_->GetErrorDetail();
  EXPECT_EQ(lines, CStringArray{"harbix-terminal"});
  const pid_t agent = transport.AgentProcessId();
  ASSERT_GT(agent, 0);
  ASSERT_TRUE(run(nullptr, &error)) << error;
  EXPECT_EQ(transport.AgentProcessId(), agent);  // one agent for every run
  transport.StopAgent();
  EXPECT_EQ(transport.AgentProcessId(), -1);
  EXPECT_NE(kill(agent, 0), 0);

  // The terminal's own key, the only one tried: the agent is not started.
  terminal_->m_privateKeyFile = peer_.MakeClientKey("own", true);
  ASSERT_TRUE(run(nullptr, &error)) << error << " - " << terminal_->GetErrorDetail();
  EXPECT_EQ(transport.AgentProcessId(), -1);
  EXPECT_FALSE(fs::exists(WorkFile("keys/terminal.ppk")));  // the converted copy lives for one run
  host_.Host().Attach(*terminal_);
}

// Through tinyproxy (HTTP with Basic authentication) and microsocks (SOCKS5
// with user and password), as the library goes; the proxy password stands
// in no file once the run is over.
TEST_F(ScriptTransportPeer, ThroughProxies) {
  if (!peers::ProxyPeer::Unavailable("/usr/bin/tinyproxy").empty() ||
      !peers::ProxyPeer::Unavailable("/usr/bin/microsocks").empty())
    GTEST_SKIP() << "tinyproxy and microsocks are needed";
  struct Case {
    int type;
    bool tinyproxy;
  } cases[] = {{1, true}, {5, false}};
  for (const Case& c : cases) {
    peers::ProxyPeer proxy;
    ASSERT_TRUE(c.tinyproxy ? proxy.StartTinyproxy("puser", "Px-secret1")
                            : proxy.StartMicrosocks("puser", "Px-secret1"));
    SetSSHAndVNCProxies(c.type, "127.0.0.1", proxy.PortText(), "puser", "Px-secret1", "", "");
    std::string error;
    CStringArray lines;
    ASSERT_TRUE(Run("uname -n", &lines, &error)) << error << " - " << terminal_->GetErrorDetail() << proxy.Log();
    EXPECT_EQ(lines, CStringArray{"harbix-terminal"});
    const std::string local = env_.Folder() + "/p.txt";
    ASSERT_TRUE(peers::WriteWholeFile(local, "through proxy"));
    ASSERT_TRUE(PutTerminalFilesWithDetail(scripts_, *terminal_, &error, {local}, {"/config/p.txt"}))
        << error << " - " << terminal_->GetErrorDetail();
    EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/p.txt")), "through proxy");
    if (c.tinyproxy) {
      EXPECT_NE(proxy.Log().find("CONNECT"), std::string::npos) << proxy.Log();
    }
    EXPECT_EQ(FilesHolding(env_.Folder(), "Px-secret1"), std::vector<std::string>{});
    // A wrong proxy password fails.
    SetSSHAndVNCProxies(c.type, "127.0.0.1", proxy.PortText(), "puser", "wrong", "", "");
    EXPECT_FALSE(Run("uname -n", nullptr, &error));
  }
}

// A proxy that refuses the account: the library's road keeps the socket
// layer's text and adds the proxy's refusal; the tools, which go first
// without the account and meet a 407 without a body, are ended at the
// bound, and the proxy is named, not the terminal.
TEST_F(ScriptTransportPeer, AProxyThatRefusesTheAccountIsNamed) {
  peers::BodilessAuthProxy http("puser", "Px-secret1");
  ASSERT_GT(http.Port(), 0);
  SSHTimeouts bounds = GetSSHTimeouts();
  bounds.connectMs = 3000;
  SetSSHTimeouts(bounds);
  const std::string terminal = "127.0.0.1:" + std::to_string(terminal_->GetConfiguredPort());
  const std::string socketText =
      "Unable to connect to " + terminal + " (Unable to read proxy connection reply. (9898))";
  struct Case {
    bool scripts;
    const char* user;
    const char* password;
    std::string detail;
  } cases[] = {
      {false, "puser", "wrong",
       socketText + ": The proxy refused the proxy account (407 Proxy Authentication Required): check the proxy's "
                    "user name and password"},
      {false, "", "",
       socketText + ": The proxy asks for an account (407 Proxy Authentication Required): set the proxy's user "
                    "name and password"},
      {true, "puser", "Px-secret1",
       "The proxy 127.0.0.1:" + http.PortText() +
           " (HTTP) did not open the connection to the terminal in time (no connection within 3000 ms)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scripts ? "tools" : "library") + " as '" + c.user + "'");
    SetScriptTransportSelected(c.scripts);
    SetSSHAndVNCProxies(1, "127.0.0.1", http.PortText(), c.user, c.password, "", "");
    std::string text, detail;
    EXPECT_EQ(ExecuteTerminalCommand(scripts_, *terminal_, text, detail, "uname -n"), 0);
    EXPECT_EQ(text.rfind("unable to execute command 'uname -n'", 0), 0u) << text;
    EXPECT_EQ(detail, c.detail);
    EXPECT_EQ(detail.find("Px-secret1"), std::string::npos);
  }
  EXPECT_GE(http.Refusals(), 3);

  // SOCKS5 (microsocks) refusing the user and password: said as such.
  if (!peers::ProxyPeer::Unavailable("/usr/bin/microsocks").empty()) return;
  peers::ProxyPeer socks;
  ASSERT_TRUE(socks.StartMicrosocks("puser", "Px-secret1"));
  SetScriptTransportSelected(false);
  SetSSHAndVNCProxies(5, "127.0.0.1", socks.PortText(), "puser", "wrong", "", "");
  std::string text, detail;
  EXPECT_EQ(ExecuteTerminalCommand(scripts_, *terminal_, text, detail, "uname -n"), 0);
  EXPECT_EQ(detail, socketText +
                        ": The proxy refused the proxy account (SOCKS5: user and password refused): check the proxy's "
                        "user name and password");
}

// In gateway mode the tools go to the terminal's gateway address through a
// SOCKS5 proxy at the console gateway, whatever proxy the settings name; no
// process-wide setting changes.
TEST_F(ScriptTransportPeer, GatewayMode) {
  if (!peers::ProxyPeer::Unavailable("/usr/bin/microsocks").empty()) GTEST_SKIP() << "microsocks is needed";
  peers::ProxyPeer gateway;
  ASSERT_TRUE(gateway.StartMicrosocks("", ""));
  SetSSHAndVNCProxies(1, "127.0.0.1", "1", "", "", "", "");  // would fail if it were used
  SetConsoleGateway("127.0.0.1", gateway.PortText());
  terminal_->m_connectAddress = ("127.0.0.1");
  std::string error;
  CStringArray lines;
  ASSERT_TRUE(Run("uname -n", &lines, &error)) << error << " - " << terminal_->GetErrorDetail();
  EXPECT_EQ(lines, CStringArray{"harbix-terminal"});
  ASSERT_TRUE(peers::WriteWholeFile(peer_.HostPath("/config/g.txt"), "through the gateway"));
  std::string back;
  ASSERT_TRUE(FetchTerminalMirrorFile(scripts_, *terminal_, "/config/g.txt", &error, &back))
      << error << " - " << terminal_->GetErrorDetail();
  EXPECT_EQ(peers::ReadWholeFile(back), "through the gateway");
  EXPECT_EQ(GetSSHProxySettings().sshProxyType, 1);
}

// The tools' host-key check names a gateway it cannot reach, as the
// library does: a port where nothing listens.
TEST_F(ScriptTransportPeer, AnUnreachedGatewayIsNamed) {
  terminal_->m_connectAddress = "127.0.0.1";
  const std::string port = std::to_string(peers::FreeLoopbackPort());
  SetConsoleGateway("127.0.0.1", port);
  std::string error;
  EXPECT_FALSE(Run("uname -n", nullptr, &error));
  const std::string detail = terminal_->GetErrorDetail();
  EXPECT_EQ(detail.rfind("Unable to connect to 127.0.0.1:" + port + " (", 0), 0u) << error << " - " << detail;
}

// The same for a gateway name that does not resolve, looked up where no
// network leads anywhere (which needs a network namespace).
TEST_F(ScriptTransportPeer, AnUnresolvedGatewayIsNamed) {
  terminal_->m_connectAddress = "127.0.0.1";
  SetConsoleGateway("gw.harbix-test.invalid", "8443");
  std::string error;
  bool ran = true;
  if (!test_support::RunWithoutNetwork([&] { ran = Run("uname -n", nullptr, &error); }))
    GTEST_SKIP() << "a network namespace is needed (root)";
  EXPECT_FALSE(ran);
  const std::string detail = terminal_->GetErrorDetail();
  EXPECT_EQ(detail.rfind("Unable to connect to gw.harbix-test.invalid:8443 (", 0), 0u) << error << " - " << detail;
}

// A terminal that stops answering fails within the SSH library's bounds;
// the tools are ended and their script and status files removed.
TEST_F(ScriptTransportPeer, StalledTerminalFailsWithinTheBounds) {
  SSHTimeouts bounds = GetSSHTimeouts();
  bounds.connectMs = 5000;
  bounds.ioMs = 2000;
  bounds.commandMs = 2000;
  SetSSHTimeouts(bounds);
  peer_.SetReply("qelinfo", "", 0, 120);
  std::string error;
  EXPECT_FALSE(Run("qelinfo", nullptr, &error));
  EXPECT_EQ(error.rfind("unable to execute command 'qelinfo'", 0), 0u) << error;
  EXPECT_NE(terminal_->GetErrorDetail().find("did not answer in time"), std::string::npos)
      << terminal_->GetErrorDetail();
  for (const char* name : {"exec.cmd", "LastExec.out.log", "LastExec.tmp", "exec.step"})
    EXPECT_FALSE(fs::exists(WorkFile(name))) << name;

  // A put whose lock step stalls.
  peer_.SetReply("config", "", 0, 120);
  const std::string local = env_.Folder() + "/s.txt";
  ASSERT_TRUE(peers::WriteWholeFile(local, "x"));
  EXPECT_FALSE(PutTerminalFilesWithDetail(scripts_, *terminal_, &error, {local}, {"/config/s.txt"}));
  EXPECT_NE(terminal_->GetErrorDetail().find("did not answer in time"), std::string::npos);
  for (const char* name : {"copy.put.cmd", "copy.put.sts", "copy.put.out.log"})
    EXPECT_FALSE(fs::exists(WorkFile(name))) << name;
}

// A terminal that takes the connection and never answers: both transports
// fail alike within the connection bound, and no tool is started.
TEST_F(ScriptTransportPeer, SilentTerminalFailsLikeTheLibrary) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  terminal_->m_configuredPort = ntohs(address.sin_port);
  SSHTimeouts bounds = GetSSHTimeouts();
  bounds.connectMs = 1500;
  SetSSHTimeouts(bounds);
  std::string scriptedText, scriptedDetail, libraryText, libraryDetail;
  EXPECT_EQ(ExecuteTerminalCommand(scripts_, *terminal_, scriptedText, scriptedDetail, "uname -n"), 0);
  SetScriptTransportSelected(false);
  EXPECT_EQ(ExecuteTerminalCommand(scripts_, *terminal_, libraryText, libraryDetail, "uname -n"), 0);
  close(listener);
  EXPECT_EQ(scriptedText, libraryText);
  EXPECT_EQ(scriptedDetail.rfind("Error on handshake", 0), 0u) << scriptedDetail;
  EXPECT_EQ(libraryDetail.rfind("Error on handshake", 0), 0u) << libraryDetail;
  EXPECT_FALSE(fs::exists(WorkFile("exec.cmd")));
}

// A relay on 127.0.0.1 that passes its first connection to the stand-in
// (the host-key check) and takes every later one without answering (the
// tools), as a terminal that stops answering between the two.
class FirstConnectionRelay {
 public:
  explicit FirstConnectionRelay(int targetPort) : target_(targetPort) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FirstConnectionRelay() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  int Port() const { return port_; }

 private:
  void Serve() {
    const int client = AcceptOne();
    if (client < 0) return;
    const int upstream = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(target_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(upstream, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
      peers::RelayBothWays(client, upstream, stop_);
    close(upstream);
    close(client);
    std::vector<int> silent;
    while (!stop_) {
      const int next = AcceptOne();
      if (next >= 0) silent.push_back(next);
    }
    for (int fd : silent) close(fd);
  }
  int AcceptOne() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) return accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    return -1;
  }
  int target_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The tool's own connection stalls after the host-key check passed: it is
// ended within the connection bound, its script and status files removed.
TEST_F(ScriptTransportPeer, ToolThatGetsNoAnswerIsEnded) {
  FirstConnectionRelay relay(peer_.Port());
  ASSERT_GT(relay.Port(), 0);
  terminal_->m_configuredPort = static_cast<WORD>(relay.Port());
  SSHTimeouts bounds = GetSSHTimeouts();
  bounds.connectMs = 3000;
  SetSSHTimeouts(bounds);
  std::string text, detail;
  EXPECT_EQ(ExecuteTerminalCommand(scripts_, *terminal_, text, detail, "uname -n"), 0);
  EXPECT_EQ(text.rfind("unable to execute command 'uname -n'", 0), 0u) << text;
  EXPECT_EQ(detail, "The terminal did not answer in time (no connection within 3000 ms)");
  for (const char* name : {"exec.cmd", "LastExec.out.log", "LastExec.tmp", "exec.step"})
    EXPECT_FALSE(fs::exists(WorkFile(name))) << name;
  EXPECT_TRUE(fs::exists(WorkFile("LastExec.err.log")));
}

// The information command, reading a configuration with its side files and
// sending it back: the terminal records the same calls through plink and
// pscp as through the SSH library, and ends with the same files.
TEST_F(ScriptTransportPeer, ReadChangeSendLikeTheLibrary) {
  struct Outcome {
    std::vector<std::string> recorded;
    std::string configuration, backup;
    unsigned info = 0;
    std::string infoError, kernel;
  };
  auto runWith = [&](bool scripts, Outcome& out) {
    SetScriptTransportSelected(scripts);
    std::string error;
    peers::GenerationProfile profile;
    ASSERT_TRUE(peers::ApplyGeneration(peer_, peers::TerminalGeneration::kJson6, terminal_->m_mac1, &error, &profile))
        << error;
    ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/peer/commands.log", ""));
    int tz = 0, ex = 0;
    out.info = LoadTerminalInfos(scripts_, *terminal_, &out.infoError, &tz, &ex);
    out.kernel = terminal_->m_kernel;
    ASSERT_EQ(terminal_->StartGetConfigNotify(OperationWindowId{}, 0, 0), 1);
    ASSERT_TRUE(WaitUntil([&] { return (terminal_->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0; }));
    ASSERT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR))
        << terminal_->GetErrorText() << " - " << terminal_->GetErrorDetail();
    SetConfigValue(*terminal_, "network", "name", "T-changed");
    terminal_->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
    ASSERT_EQ(terminal_->StartSendConfig(0), 1);
    ASSERT_TRUE(WaitUntil([&] { return (terminal_->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0; }));
    ASSERT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR))
        << terminal_->GetErrorText() << " - " << terminal_->GetErrorDetail();
    out.recorded = peer_.RecordedCommands();
    out.configuration = peers::ReadWholeFile(peer_.HostPath("/config/configuration"));
    out.backup = peers::ReadWholeFile(peer_.HostPath("/config/configuration.old.harbix"));
  };
  Outcome library, scripted;
  runWith(false, library);
  if (HasFatalFailure()) return;
  runWith(true, scripted);
  if (HasFatalFailure()) return;
  EXPECT_EQ(scripted.info, library.info);
  EXPECT_EQ(scripted.infoError, library.infoError);
  EXPECT_EQ(scripted.kernel, library.kernel);
  EXPECT_EQ(scripted.recorded, library.recorded);
  EXPECT_EQ(scripted.configuration, library.configuration);
  EXPECT_EQ(scripted.backup, library.backup);
  EXPECT_NE(scripted.configuration.find("T-changed"), std::string::npos);
  const std::vector<std::string> bracket = {"config\tunlock", "config\tlock"};
  EXPECT_NE(std::search(scripted.recorded.begin(), scripted.recorded.end(), bracket.begin(), bracket.begin() + 1),
            scripted.recorded.end());
  EXPECT_TRUE(fs::exists(WorkFile("global.copy.get.log")));
  EXPECT_TRUE(fs::exists(WorkFile("global.copy.put.log")));
  EXPECT_TRUE(WaitUntil([] { return GetTerminalOperationSlots().GetCount() == 0; }));
}

}  // namespace HARBIX_TEST_FILE
