// The README's road to a first terminal without hardware, its second step:
// scripts/try-terminal started as an administrator starts it (the script,
// then the program it runs, not the suites' fixture), and the range scan the
// console's "Search for new terminals..." starts, with the values that step
// gives (first and last address 127.0.0.1, the port it printed). The scan
// finds the stand-in, the window's report counts it, and the record becomes
// the terminal the tree receives; what the program printed (address, port,
// password, the folder of its files) is what the road's later steps use.
// Ctrl+C stops it and removes its folder.
//
// The Windows road the same way: `scripts/try-terminal --windows`, the
// harbix-reg commands it printed run as printed against a console's store,
// the agents' TLS context built from that store as the console's start
// builds it, the scan, and the first load of the agent's configuration.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/app/scanresults.h"
#include "console/model/configobjects.h"
#include "console/operations/agentclient.h"
#include "console/operations/termscanner.h"
#include "console/settings/registrysettings.h"
#include "crypto/storedvalue.h"
#include "programs.h"
#include "scopedenvironment.h"
#include "testpaths.h"
#include "tests/support/loopback.h"

extern char** environ;

namespace {

constexpr WORD kEnglish = 9;
// A bound for the stand-in's start and stop only (it makes a few hundred
// mounts: many seconds on a loaded machine); a wait ends as soon as the
// program has spoken or ended.
constexpr auto kPatience = std::chrono::minutes(3);

// scripts/try-terminal running, its standard output read through a pipe.
class TryTerminalRun {
 public:
  ~TryTerminalRun() { Stop(); }

  // Starts `sudo scripts/try-terminal <options>` as the README says (this
  // test already runs as root, or for the Windows terminal, on a port that
  // needs none), on the programs of this build.
  bool Start(const std::vector<std::string>& options, std::string* error) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    const std::string script = std::string(HARBIX_SOURCE_DIR) + "/scripts/try-terminal";
    std::vector<std::string> args = {script};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<std::string> env = {std::string("BUILD_DIR=") + HARBIX_BINARY_DIR};
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string(*e).rfind("BUILD_DIR=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    m_output = out[0];
    if (spawned != 0) {
      m_pid = -1;
      *error = "unable to start " + script;
      return false;
    }
    return true;
  }

  // Reads until the output holds `text` (empty: until the program's end)
  // or the program ended; false when the text did not come.
  bool ReadUntil(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (text.empty() || m_text.find(text) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd p{m_output, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(m_output, buffer, sizeof buffer);
      if (n <= 0) return !text.empty() && m_text.find(text) != std::string::npos;
      m_text.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

  // Ctrl+C, as the README says to stop it; its exit status (-1: none).
  int Interrupt() {
    if (m_pid <= 0) return -1;
    kill(m_pid, SIGINT);
    ReadUntil("");  // the rest of its output
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void Stop() {
    if (m_pid > 0) Interrupt();
    if (m_output >= 0) close(m_output);
    m_output = -1;
  }

  const std::string& Text() const { return m_text; }

  // The lines it printed that start with `start`, without their indent.
  std::vector<std::string> Lines(const std::string& start) const {
    std::vector<std::string> lines;
    std::istringstream in(m_text);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(start, 0) == 0) lines.push_back(line.substr(line.find_first_not_of(' ')));
    return lines;
  }

  // The "  name: value" lines it printed.
  std::map<std::string, std::string> Values() const {
    std::map<std::string, std::string> values;
    std::istringstream in(m_text);
    for (std::string line; std::getline(in, line);) {
      const size_t colon = line.find(':');
      if (line.rfind("  ", 0) != 0 || colon == std::string::npos) continue;
      size_t value = colon + 1;
      while (value < line.size() && line[value] == ' ') ++value;
      values[line.substr(2, colon - 2)] = line.substr(value);
    }
    return values;
  }

 private:
  pid_t m_pid = -1;
  int m_output = -1;
  std::string m_text;
};

// scripts/try-terminal with `options` and --port on a port of 127.0.0.1 that
// was free, once it printed all it prints at start or ended. A port another
// program took between the pick and the start is told, and another one is
// picked. Null, with the error, when it could not be started.
std::unique_ptr<TryTerminalRun> StartOnFreePort(const std::vector<std::string>& options, int* port,
                                                std::string* error) {
  std::unique_ptr<TryTerminalRun> started;
  for (int attempt = 0; attempt < 3; ++attempt) {
    *port = test_support::FreeLoopbackPort();
    if (*port <= 1023) {
      *error = "no unprivileged free port";
      return nullptr;
    }
    started = std::make_unique<TryTerminalRun>();
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--port", std::to_string(*port)});
    if (!started->Start(args, error)) return nullptr;
    if (started->ReadUntil("Press Ctrl+C")) break;
    if (started->Text().find("another program's") == std::string::npos) break;
  }
  return started;
}

TEST(TryTerminal, TheConsolesScanFindsTheStandIn) {
  if (geteuid() != 0)
    GTEST_SKIP() << "scripts/try-terminal needs root (the stand-in terminal's namespaces): run this test as root";
  int port = 0;
  std::string error;
  const std::unique_ptr<TryTerminalRun> started = StartOnFreePort({}, &port, &error);
  ASSERT_TRUE(started) << error;
  TryTerminalRun& run = *started;
  ASSERT_NE(run.Text().find("Press Ctrl+C to stop it."), std::string::npos) << run.Text();

  // What the road's later steps take from its output.
  const std::map<std::string, std::string> values = run.Values();
  ASSERT_EQ(values.count("address"), 1u) << run.Text();
  EXPECT_EQ(values.at("address"), "127.0.0.1");
  EXPECT_EQ(values.at("port"), std::to_string(port));
  EXPECT_FALSE(values.at("root password").empty());
  // A password the saved fleet keeps: a Shift+Ctrl quit keeps the terminal
  // with it for the next start.
  std::string encoded;
  EXPECT_TRUE(EncodeHexPassword(values.at("root password"), encoded, nullptr)) << values.at("root password");
  ASSERT_EQ(values.count("configuration"), 1u) << run.Text();
  const std::string files = values.at("files").substr(0, values.at("files").find(' '));
  EXPECT_EQ(values.at("configuration"), files + "/config/configuration");
  const std::string configuration = test_support::ReadTextFile(values.at("configuration"));
  EXPECT_NE(configuration.find('{'), std::string::npos) << "the json6 terminal's configuration";

  // Step 2: Search for new terminals..., from 127.0.0.1 to 127.0.0.1, on
  // the port it printed, started as the window starts its scans.
  const std::string title = ScanSearchTitle(kEnglish, 0, inet_addr("127.0.0.1"), 1, std::to_string(port));
  CTerminalScanner scanner;
  CScanResultQueue queue;
  CScanReport report;
  const CScanSettings settings = MainWindowScanSettings(0, inet_addr("127.0.0.1"), 1, std::to_string(port), 20);
  ASSERT_TRUE(StartReportedScan(
      scanner, queue, report, settings, [] {}, title, wxTreeItemId()));
  ASSERT_TRUE(scanner.WaitIdle(kPatience));
  EXPECT_TRUE(ScanReportTick(report, scanner.IsIdle(), queue.FoundCount(), nullptr, kEnglish));
  EXPECT_EQ(report.lastFound, 1);
  EXPECT_EQ(EndedScanSearchTitle(kEnglish, report.title, report.lastFound),
            "Searching for terminals: from 127.0.0.1 --> 1 Terminal (port " + std::to_string(port) + ") - 1 found");

  const std::vector<CScannedTerminal> records = queue.TakeAll();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_FALSE(records[0].windows);
  // The terminal the tree receives (under Home).
  const auto terminal = LinuxTerminalFromScan(records[0]);
  EXPECT_EQ(terminal->GetName(), "Terminal-127.0.0.1");
  EXPECT_EQ(terminal->GetActiveIPAddress(), "127.0.0.1");
  EXPECT_EQ(terminal->m_port, port);
  EXPECT_EQ(terminal->GetMACAddress(), "00:11:22:33:44:55");

  // Ctrl+C stops it and removes everything it made.
  EXPECT_EQ(run.Interrupt(), 0) << run.Text();
  EXPECT_NE(run.Text().find("Stand-in terminal stopped."), std::string::npos) << run.Text();
  struct stat info {};
  EXPECT_NE(stat(files.c_str(), &info), 0) << files << " is left behind";
}

// The Windows road's stand-in: one agent, on the port asked for, whose
// certificates the console's user can read (as root, this test plays sudo
// for the user "nobody"), and the console's settings for it written by the
// three commands it printed, as printed: the certificate paths for the
// user, the key's pass phrase for the machine, the only root it is read
// from.
TEST(TryTerminal, TheConsolesScanFindsTheWindowsStandIn) {
  if (access("/usr/bin/python3", X_OK) != 0 || access("/usr/bin/openssl", X_OK) != 0)
    GTEST_SKIP() << "the stand-in agent needs python3 and openssl (scripts/install-deps)";
  ScopedTestEnvironment env("harbix-try-windows-test");
  ASSERT_TRUE(env.Made());
  const std::string store = env.UseRegistry();
  const bool root = geteuid() == 0;
  const uid_t consoleUser = root ? 65534 : getuid();
  if (root) {
    env.SetEnv("SUDO_UID", "65534");
    env.SetEnv("SUDO_GID", "65534");
  }
  int port = 0;
  std::string error;
  const std::unique_ptr<TryTerminalRun> started = StartOnFreePort({"--windows"}, &port, &error);
  ASSERT_TRUE(started) << error;
  TryTerminalRun& run = *started;
  ASSERT_NE(run.Text().find("Press Ctrl+C to stop it."), std::string::npos) << run.Text();

  const std::map<std::string, std::string> values = run.Values();
  ASSERT_EQ(values.count("files"), 1u) << run.Text();
  EXPECT_EQ(values.at("address"), "127.0.0.1");
  EXPECT_EQ(values.at("port"), std::to_string(port));
  const std::string files = values.at("files").substr(0, values.at("files").find(' '));
  EXPECT_EQ(values.at("configuration"), files + "/files/configuration.txt");
  const std::string certificates = values.at("certificates").substr(0, values.at("certificates").find(' '));
  const std::pair<const char*, mode_t> expected[] = {{"", 0700}, {"/ca.pem", 0644}, {"/client.pem", 0600}};
  for (const auto& [name, mode] : expected) {
    struct stat info {};
    ASSERT_EQ(lstat((certificates + name).c_str(), &info), 0) << certificates << name;
    EXPECT_EQ(info.st_uid, consoleUser) << certificates << name;
    EXPECT_EQ(info.st_mode & 07777, mode) << certificates << name;
  }

  // The three commands, pasted into a shell as the console's user would.
  const std::vector<std::string> commands = run.Lines("  HARBIX_REGISTRY_DIR=");
  ASSERT_EQ(commands.size(), 3u) << run.Text();
  for (const std::string& command : commands) {
    EXPECT_EQ(command.rfind("HARBIX_REGISTRY_DIR=" + store + " " + HARBIX_BINARY_DIR + "/platform/harbix-reg add ", 0),
              0u)
        << command;
    EXPECT_EQ(test_support::RunProgram({"/bin/sh", "-c", command}), 0) << command;
  }
  std::string value;
  ASSERT_TRUE(CRegistrySettings::QueryUserRootCertPath(value)) << run.Text();
  EXPECT_EQ(value, certificates + "/ca.pem");
  ASSERT_TRUE(CRegistrySettings::QueryUserClientCertPath(value)) << run.Text();
  EXPECT_EQ(value, certificates + "/client.pem");
  ASSERT_TRUE(CRegistrySettings::QueryMachineClientCertPassword(value)) << run.Text();
  EXPECT_NE(run.Text().find("pass phrase " + value + ")"), std::string::npos) << run.Text();

  // The console's start: the agents' TLS context from the stored settings.
  SetAgentTlsSettings(AgentTlsSettingsFromSettings());
  EXPECT_EQ(StartAgentTls(), "");

  // Search for new terminals..., 127.0.0.1, on the port it printed.
  CTerminalScanner scanner;
  CScanResultQueue queue;
  CScanReport report;
  const CScanSettings settings = MainWindowScanSettings(0, inet_addr("127.0.0.1"), 1, std::to_string(port), 20);
  ASSERT_TRUE(StartReportedScan(
      scanner, queue, report, settings, [] {}, "", wxTreeItemId()));
  ASSERT_TRUE(scanner.WaitIdle(kPatience));
  EXPECT_TRUE(ScanReportTick(report, scanner.IsIdle(), queue.FoundCount(), nullptr, kEnglish));
  EXPECT_EQ(report.lastFound, 1);
  const std::vector<CScannedTerminal> records = queue.TakeAll();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].windows);
  const auto terminal = WindowsTerminalFromScan(records[0]);
  EXPECT_EQ(terminal->GetName(), "WINTERM01");
  EXPECT_EQ(terminal->m_port, port);

  // The first load of its configuration finds one.
  CSockWinAgent agent;
  ASSERT_TRUE(agent.Open("127.0.0.1:" + std::to_string(port))) << agent.GetLastErrorText();
  const std::string loaded = env.At("configuration.txt");
  std::uint64_t size = 0, transferred = 0;
  std::uint32_t elapsed = 0;
  EXPECT_TRUE(agent.PostFileDownload(TRUE, TRUE, "", loaded, size, transferred, elapsed)) << agent.GetLastErrorText();
  agent.Close();
  EXPECT_NE(test_support::ReadTextFile(loaded).find("\"ntpserv\""), std::string::npos);

  // Ctrl+C stops it and removes everything it made.
  EXPECT_EQ(run.Interrupt(), 0) << run.Text();
  EXPECT_NE(run.Text().find("Stand-in Windows terminal stopped."), std::string::npos) << run.Text();
  struct stat info {};
  EXPECT_NE(stat(files.c_str(), &info), 0) << files << " is left behind";
}

}  // namespace
