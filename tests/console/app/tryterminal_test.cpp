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
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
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
#include "tests/console/app/tryterminalrun.h"

namespace HARBIX_TEST_FILE {

namespace {

constexpr WORD kEnglish = 9;
using try_terminal_test::kPatience;
using try_terminal_test::PrintedMac;
using try_terminal_test::StartOnFreePort;
using try_terminal_test::TryTerminalRun;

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
  // The MAC address it printed, one of its own (locally administered).
  EXPECT_EQ(terminal->GetMACAddress(), PrintedMac(run)) << run.Text();
  EXPECT_EQ(terminal->GetMACAddress().rfind("02:", 0), 0u) << terminal->GetMACAddress();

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
  EXPECT_EQ(terminal->GetMACAddress(), PrintedMac(run)) << run.Text();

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

// The hint under the Windows road's commands names the store they write
// to: the one HARBIX_REGISTRY_DIR named to try-terminal, else that of
// `make run`.
TEST(TryTerminal, TheWindowsHintNamesTheStoreOfItsCommands) {
  if (access("/usr/bin/python3", X_OK) != 0 || access("/usr/bin/openssl", X_OK) != 0)
    GTEST_SKIP() << "the stand-in agent needs python3 and openssl (scripts/install-deps)";
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named ? "HARBIX_REGISTRY_DIR named" : "no HARBIX_REGISTRY_DIR");
    ScopedTestEnvironment env("harbix-try-hint-test");
    ASSERT_TRUE(env.Made());
    std::string store = std::string(HARBIX_BINARY_DIR) + "/run-store/registry";
    if (named)
      store = env.UseRegistry();
    else
      env.UnsetEnv("HARBIX_REGISTRY_DIR");
    int port = 0;
    std::string error;
    const std::unique_ptr<TryTerminalRun> run = StartOnFreePort({"--windows"}, &port, &error);
    ASSERT_TRUE(run) << error;
    ASSERT_NE(run->Text().find("Press Ctrl+C to stop it."), std::string::npos) << run->Text();
    const std::vector<std::string> commands = run->Lines("  HARBIX_REGISTRY_DIR=");
    ASSERT_EQ(commands.size(), 3u) << run->Text();
    for (const std::string& command : commands)
      EXPECT_EQ(command.rfind("HARBIX_REGISTRY_DIR=" + store + " ", 0), 0u) << command;
    const std::vector<std::string> hints = run->Lines("(HARBIX_REGISTRY_DIR names the store ");
    ASSERT_EQ(hints.size(), 1u) << run->Text();
    if (named) {
      EXPECT_NE(hints[0].find("names the store " + store + ", the one try-terminal was started with"),
                std::string::npos)
          << hints[0];
      EXPECT_EQ(hints[0].find("names the store of `make run`"), std::string::npos) << hints[0];
    } else {
      EXPECT_NE(hints[0].find("names the store of `make run`"), std::string::npos) << hints[0];
    }
    EXPECT_EQ(run->Interrupt(), 0) << run->Text();
  }
}

// Stand-ins started together are as many terminals: each scan of each
// gives the MAC address that stand-in printed, and no two share an address
// (the agents' second adapters included).
TEST(TryTerminal, StandInsStartedTogetherHaveMacAddressesOfTheirOwn) {
  if (access("/usr/bin/python3", X_OK) != 0 || access("/usr/bin/openssl", X_OK) != 0)
    GTEST_SKIP() << "the stand-in agent needs python3 and openssl (scripts/install-deps)";
  ScopedTestEnvironment env("harbix-try-together-test");
  ASSERT_TRUE(env.Made());
  env.UseRegistry();
  std::unique_ptr<TryTerminalRun> runs[2];
  int ports[2] = {0, 0};
  std::string error;
  for (int i = 0; i < 2; ++i) {
    runs[i] = StartOnFreePort({"--windows"}, &ports[i], &error);
    ASSERT_TRUE(runs[i]) << error;
    ASSERT_NE(runs[i]->Text().find("Press Ctrl+C to stop it."), std::string::npos) << runs[i]->Text();
  }
  std::set<std::string> macs;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(runs[i]->Text());
    const std::string certificates = try_terminal_test::PrintedCertificatesFolder(*runs[i]);
    CAgentTlsSettings settings;
    settings.rootCertFile = certificates + "/ca.pem";
    settings.clientCertFile = certificates + "/client.pem";
    settings.keyPassword = try_terminal_test::PrintedPassPhrase(*runs[i]);
    SetAgentTlsSettings(settings);
    CScannedTerminal found;
    ASSERT_TRUE(ScanWindowsTerminal("127.0.0.1", static_cast<std::uint16_t>(ports[i]), found, error)) << error;
    EXPECT_EQ(found.macAddress, PrintedMac(*runs[i]));
    macs.insert(found.macs[0]);
    macs.insert(found.macs[1]);
  }
  EXPECT_EQ(macs.size(), 4u);
  EXPECT_EQ(macs.count(""), 0u);
  for (auto& run : runs) EXPECT_EQ(run->Interrupt(), 0) << run->Text();
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
