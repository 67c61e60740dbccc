// The main window's scan pieces without a display: where the discovery
// requests go, the scanner's settings and the search entry's title, the
// terminal objects made from scan records, what a record changes on a known
// terminal, and the queue between the scan threads and the GUI thread.
#include "console/app/scanresults.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "console/model/configobjects.h"
#include "console/operations/agentclient.h"
#include "console/operations/termscanner.h"
#include "tests/peers/windows_agent.h"
#include "tests/support/loopback.h"

namespace HARBIX_TEST_FILE {

namespace {

constexpr WORD kEnglish = 9;
constexpr WORD kFrench = 12;

TEST(ScanResults, DiscoveryTargetTable) {
  struct Case {
    const char* text;
    const char* address;
    const char* port;
  } cases[] = {
      {"", "255.255.255.255", "4558"},
      {"127.0.0.1", "127.0.0.1", "4558"},
      {"127.0.0.1:5000", "127.0.0.1", "5000"},
      {":5000", "255.255.255.255", "5000"},
      // Not a target: it stays as the address, where no request can go.
      {"127.0.0.1:x", "127.0.0.1:x", "4558"},
      {"127.0.0.1:70000", "127.0.0.1:70000", "4558"},
  };
  for (const Case& c : cases) {
    CScanSettings settings;
    ApplyDiscoveryTarget(c.text, settings);
    ASSERT_EQ(settings.discoveryTargets.size(), 1u) << c.text;
    EXPECT_EQ(settings.discoveryTargets[0], c.address) << c.text;
    EXPECT_EQ(settings.discoveryPort, c.port) << c.text;
  }
}

TEST(ScanResults, SettingsOfAScanStart) {
  const CScanSettings range = MainWindowScanSettings(0, inet_addr("192.168.1.10"), 10, "22,443", 20);
  EXPECT_FALSE(range.broadcast);
  EXPECT_EQ(range.firstAddress, 0xC0A8010Au);  // host order for the scanner
  EXPECT_EQ(range.addressCount, 10);
  EXPECT_EQ(range.ports, "22,443");
  EXPECT_EQ(range.maxRunning, 20);
  // The start-up's broadcast; a stored bound of 0 still lets probes run.
  const CScanSettings broadcast = MainWindowScanSettings(1, 0, 0, "443", 0);
  EXPECT_TRUE(broadcast.broadcast);
  EXPECT_EQ(broadcast.ports, "443");
  EXPECT_EQ(broadcast.maxRunning, 1);
}

TEST(ScanResults, SearchTitleTable) {
  struct Case {
    WORD language;
    int broadcast;
    const char* first;
    unsigned count;
    const char* title;
  } cases[] = {
      {kEnglish, 1, "0.0.0.0", 0, "Searching for terminals thru Broadcast"},
      {kFrench, 1, "0.0.0.0", 0, "Recherche de terminaux par broadcast"},
      {kEnglish, 0, "192.168.1.10", 1, "Searching for terminals: from 192.168.1.10 --> 1 Terminal (port 443)"},
      {kEnglish, 0, "10.0.0.1", 10, "Searching for terminals: from 10.0.0.1 --> 10 Terminals (port 443)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScanSearchTitle(c.language, c.broadcast, inet_addr(c.first), c.count, "443"), c.title) << c.title;
}

TEST(ScanResults, TerminalObjectsFromRecords) {
  CScannedTerminal record;
  record.address = "10.1.2.3";
  record.port = 2222;
  record.macAddress = "0a-0b-0c-0d-0e-0f";
  auto linuxTerminal = LinuxTerminalFromScan(record);
  EXPECT_EQ(linuxTerminal->GetName(), "Terminal-10.1.2.3");
  EXPECT_EQ(linuxTerminal->GetMACAddress(), "0A:0B:0C:0D:0E:0F");
  EXPECT_EQ(linuxTerminal->GetActiveIPAddress(), "10.1.2.3");
  EXPECT_EQ(linuxTerminal->m_port, 2222);
  EXPECT_EQ(linuxTerminal->m_configuredPort, 2222);
  record.name = "agent-7";
  auto windowsTerminal = WindowsTerminalFromScan(record);
  EXPECT_EQ(windowsTerminal->GetName(), "agent-7");
  EXPECT_EQ(windowsTerminal->m_modelId, WINDOWS_TERMINAL_MODEL);
  EXPECT_NE(windowsTerminal->GetId(), linuxTerminal->GetId());
}

// A Windows terminal found by a scan of the stand-in agent: its model, OS
// version, adapters, addresses and netmasks are the agent's, so its
// configuration is read and written in the Windows terminal's format.
class ScanResultsAgent : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartSuiteAgent("harbix-scan-agent", s_peer, s_folder); }
  static void TearDownTestSuite() { StopSuiteAgent(s_peer, s_folder); }
  void SetUp() override {
    if (!s_peer || !s_peer->Started())
      GTEST_SKIP() << "stand-in agent: " << (s_peer ? s_peer->Problem() : std::string("no folder"));
    CAgentTlsSettings settings;
    settings.rootCertFile = s_peer->CaFile();
    settings.clientCertFile = s_peer->ClientFile();
    settings.keyPassword = s_peer->ClientPassword();
    SetAgentTlsSettings(settings);
  }
  static inline WindowsAgentPeer* s_peer = nullptr;
  static inline std::string* s_folder = nullptr;
};

TEST_F(ScanResultsAgent, AScannedWindowsTerminalTakesTheAgentsIdentity) {
  CScannedTerminal found;
  std::string error;
  ASSERT_TRUE(ScanWindowsTerminal("127.0.0.1", s_peer->Port(), found, error)) << error;
  auto terminal = WindowsTerminalFromScan(found);
  EXPECT_EQ(terminal->GetName(), "WINTERM01");
  EXPECT_EQ(terminal->m_modelId, WINDOWS_TERMINAL_MODEL);
  EXPECT_EQ(terminal->GetModelName(), "lrpwin");
  EXPECT_EQ(terminal->GetOsMajor(), 10);
  EXPECT_EQ(terminal->GetOsMinor(), 0);
  EXPECT_EQ(terminal->m_kernel, "10.0.19045-lrpwin.10-x86_64");
  EXPECT_EQ(terminal->GetMACAddress(), "00:11:22:33:44:55");
  EXPECT_EQ(terminal->m_mac2, "66:77:88:99:AA:BB");
  EXPECT_EQ(terminal->m_ip1, "127.0.0.1");
  EXPECT_EQ(terminal->m_ip2, "10.1.2.3");
  EXPECT_EQ(terminal->m_netmask1, "255.0.0.0");
  EXPECT_EQ(terminal->m_netmask2, "255.255.0.0");
  EXPECT_EQ(terminal->m_port, s_peer->Port());
}

// A known terminal as the fleet keeps it.
std::unique_ptr<CConfigurationTerminalLinux> Known(const std::string& name) {
  auto terminal =
      std::make_unique<CConfigurationTerminalLinux>(7, name, "00:11:22:33:44:55", "", "", inet_addr("10.0.0.5"), 0, 0,
                                                    inet_addr("255.255.0.0"), 0, 0, "", 22, "SN-7", 4, 2, 1);
  terminal->m_sessionKeyFile = "key.ppk";
  terminal->m_lastHeartbeat = "2024/05/01 10:00:00";
  terminal->m_templateName = "Kiosk";
  return terminal;
}

TEST(ScanResults, KnownTerminalFollowsOnlyWhatTheScanKnows) {
  struct Case {
    const char* name;
    const char* address;
    std::uint16_t port;
    const char* newName;  // given by the caller (Windows: the agent's)
    bool changed;
    const char* nameAfter;
  } cases[] = {
      {"kiosk", "10.0.0.5", 22, "", false, "kiosk"},
      {"kiosk", "10.0.0.9", 22, "", true, "kiosk"},
      {"kiosk", "10.0.0.5", 2222, "", true, "kiosk"},
      {"Terminal-10.0.0.5", "10.0.0.9", 22, "", true, "Terminal-10.0.0.9"},
      {"kiosk", "10.0.0.5", 22, "agent-name", true, "agent-name"},
  };
  for (const Case& c : cases) {
    auto terminal = Known(c.name);
    CScannedTerminal record;
    record.address = c.address;
    record.port = c.port;
    record.macAddress = "00:11:22:33:44:55";
    EXPECT_EQ(UpdateTerminalFromScan(*terminal, record, c.newName, nullptr), c.changed) << c.address;
    EXPECT_EQ(terminal->GetActiveIPAddress(), c.address);
    EXPECT_EQ(terminal->m_port, c.port);
    EXPECT_EQ(terminal->GetName(), c.nameAfter);
    EXPECT_EQ(terminal->HasStatusBit(STATUS_BIT_SYS_CHANGED), c.changed) << c.address;
    // What a scan cannot know is kept.
    EXPECT_EQ(terminal->GetSerialNumber(), "SN-7");
    EXPECT_EQ(terminal->m_modelId, 4u);
    EXPECT_EQ(terminal->m_netmask1, "255.255.0.0");
    EXPECT_EQ(terminal->m_sessionKeyFile, "key.ppk");
    EXPECT_EQ(terminal->m_lastHeartbeat, "2024/05/01 10:00:00");
    EXPECT_EQ(terminal->m_templateName, "Kiosk");
  }
}

TEST(ScanResults, BusyTerminalIsLeftAsItIs) {
  for (int bit : {STATUS_BIT_BUSY, STATUS_BIT_QUEUED}) {
    auto terminal = Known("kiosk");
    terminal->SetStatusBit(bit, 1);
    CScannedTerminal record;
    record.address = "10.0.0.9";
    record.port = 2222;
    EXPECT_FALSE(UpdateTerminalFromScan(*terminal, record, "agent", nullptr));
    EXPECT_EQ(terminal->GetActiveIPAddress(), "10.0.0.5");
    EXPECT_EQ(terminal->m_port, 22);
    EXPECT_EQ(terminal->GetName(), "kiosk");
  }
}

TEST(ScanResults, QueueWakesOnceAndLosesNothing) {
  CScanResultQueue queue;
  std::atomic<int> wakes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        CScannedTerminal record;
        record.address = std::to_string(t) + "." + std::to_string(i);
        if (queue.Push(record)) ++wakes;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::vector<CScannedTerminal> all = queue.TakeAll();
  std::set<std::string> addresses;
  for (const CScannedTerminal& record : all) addresses.insert(record.address);
  EXPECT_EQ(addresses.size(), 800u);
  // Nobody drained meanwhile: the first push alone asked for a wake-up.
  EXPECT_EQ(wakes.load(), 1);
  EXPECT_TRUE(queue.TakeAll().empty());
  EXPECT_TRUE(queue.Push(CScannedTerminal{}));
}

// A scan's count: each terminal once, whatever the number of its answers
// (discovery replies, two ports) and the form of its MAC address; a new
// scan counts again from 0.
TEST(ScanResults, FoundCountCountsEachTerminalOnce) {
  CScanResultQueue queue;
  EXPECT_EQ(queue.FoundCount(), 0);
  for (const char* mac : {"00:11:22:33:44:5a", "00-11-22-33-44-5A", "00:11:22:33:44:5A", "00:11:22:33:44:5B"}) {
    CScannedTerminal record;
    record.macAddress = mac;
    queue.Push(record);
  }
  // A Windows agent's first adapter names it.
  CScannedTerminal agent;
  agent.windows = true;
  agent.macAddress = "00:11:22:33:44:5b";
  agent.macs[0] = "00:50:56:aa:bb:cc";
  queue.Push(agent);
  EXPECT_EQ(queue.FoundCount(), 3);
  queue.TakeAll();
  EXPECT_EQ(queue.FoundCount(), 3) << "the GUI thread's draining does not change the count";
  queue.StartCount();
  EXPECT_EQ(queue.FoundCount(), 0);
}

// The report tells the end of a started scan once, with the count at that
// moment; a scan that did not start, or still runs, tells nothing.
TEST(ScanResults, ReportTellsTheEndOfAStartedScanOnce) {
  CScanReport report;
  EXPECT_FALSE(ScanReportTick(report, true, 0, nullptr, kEnglish));
  EXPECT_EQ(report.lastFound, -1);
  report.running = true;
  EXPECT_FALSE(ScanReportTick(report, false, 1, nullptr, kEnglish));
  EXPECT_EQ(report.lastFound, -1);
  EXPECT_TRUE(ScanReportTick(report, true, 2, nullptr, kEnglish));
  EXPECT_EQ(report.lastFound, 2);
  EXPECT_FALSE(report.running);
  EXPECT_FALSE(ScanReportTick(report, true, 5, nullptr, kEnglish));
  EXPECT_EQ(report.lastFound, 2);

  // A scan refused while another runs leaves the running one's report and
  // count alone. The first scan's probe waits on a server that never
  // speaks, until that server goes.
  auto silent = std::make_unique<LoopbackPeer>(EchoWithBanner(""));
  CTerminalScanner scanner;
  CScanResultQueue queue;
  CScannedTerminal found;
  found.macAddress = "00:11:22:33:44:55";
  queue.Push(found);
  CScanSettings settings;
  settings.firstAddress = INADDR_LOOPBACK;
  settings.addressCount = 1;
  settings.ports = silent->PortText();
  settings.probeTimeout = std::chrono::seconds(60);
  settings.windowsProbe = [](const std::string&, std::uint16_t, CScannedTerminal&, std::string&) { return false; };
  ASSERT_TRUE(StartReportedScan(
      scanner, queue, report, settings, [] {}, "first", wxTreeItemId()));
  EXPECT_EQ(queue.FoundCount(), 0);
  queue.Push(found);
  EXPECT_FALSE(StartReportedScan(
      scanner, queue, report, settings, [] {}, "second", wxTreeItemId()));
  EXPECT_EQ(report.title, "first");
  EXPECT_TRUE(report.running);
  EXPECT_EQ(queue.FoundCount(), 1);
  silent.reset();
  ASSERT_TRUE(scanner.WaitIdle(std::chrono::seconds(60)));
  EXPECT_TRUE(ScanReportTick(report, scanner.IsIdle(), queue.FoundCount(), nullptr, kEnglish));
  EXPECT_EQ(report.lastFound, 1);
}

TEST(ScanResults, EndedSearchTitleTable) {
  const std::string title = ScanSearchTitle(kEnglish, 0, inet_addr("127.0.0.1"), 1, "2222");
  EXPECT_EQ(EndedScanSearchTitle(kEnglish, title, 0),
            "Searching for terminals: from 127.0.0.1 --> 1 Terminal (port 2222) - 0 found");
  EXPECT_EQ(EndedScanSearchTitle(kEnglish, ScanSearchTitle(kEnglish, 1, 0, 0, "443"), 3),
            "Searching for terminals thru Broadcast - 3 found");
  EXPECT_EQ(EndedScanSearchTitle(kFrench, ScanSearchTitle(kFrench, 1, 0, 0, "443"), 1),
            "Recherche de terminaux par broadcast - 1 trouvé(s)");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
