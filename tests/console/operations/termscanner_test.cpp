// The terminal scanner: the range scan against the stand-in terminal's SSH
// identification line, the discovery against responders on loopback
// addresses, cancelling, and the idle state. Nothing leaves 127.0.0.0/8.
#include "console/operations/termscanner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commonlib/base/strformat.h"
#include "terminal_peer_util.h"
#include "tests/peers/linux_terminal.h"
#include "tests/support/loopback.h"

namespace HARBIX_TEST_FILE {

namespace {

using termcmds_test::WaitUntil;

std::uint32_t HostOrder(const char* dotted) { return ntohl(inet_addr(dotted)); }

// Blanks after a comma are ignored, and an entry that is no port keeps its place as 0, so "22,
// 443,x" gives three entries. Twelve ports are cut to the first ten. 70000 must become 0 and not
// wrap around to 4464 (70000 - 65536).
TEST(TermScanner, PortsTextTable) {
  struct Case {
    const char* text;
    std::vector<std::uint16_t> ports;
  } cases[] = {
      {"22", {22}},
      {"22, 443,x", {22, 443, 0}},
      {"1,2,3,4,5,6,7,8,9,10,11,12", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"70000", {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseScanPorts(c.text), c.ports) << c.text;
}

// The product word and the hw mark match in either case, with ':' or '-' between the digit pairs;
// the address comes back in upper case with its separators kept. A short address followed by
// ";reboot" is refused as a whole, not cut to its usable part. The second argument, "h:1", is the
// label that the error texts carry.
TEST(TermScanner, BannerTable) {
  struct Case {
    const char* banner;
    const char* mac;  // nullptr: refused
    const char* error;
  } cases[] = {
      {"SSH-2.0-OpenSSH_7.4 qelterm hw=00:11:22:aa:bb:cc\r\n", "00:11:22:AA:BB:CC", ""},
      {"SSH-2.0-OpenSSH_9.2 QELTERM HW-0a-0b-0c-0d-0e-0f", "0A-0B-0C-0D-0E-0F", ""},
      {"SSH-2.0-OpenSSH_7.4 qelterm\r\n", nullptr, "MAC address mismatched in identification string on h:1"},
      {"SSH-2.0-OpenSSH_7.4 qelterm hw=00:11\r\n", nullptr, "MAC address mismatched in identification string on h:1"},
      {"SSH-2.0-OpenSSH_7.4 qelterm hw=00:11:22:aa:bb:c;reboot", nullptr,
       "MAC address mismatched in identification string on h:1"},
      {"SSH-2.0-OpenSSH_9.2 Debian\r\n", nullptr,
       "not a qelterm ssh server on h:1 (SSH-2.0-OPENSSH_9.2 DEBIAN does not match)"},
  };
  for (const Case& c : cases) {
    std::string mac, error;
    // Only the output that belongs to the outcome is compared: the address after an accepted
    // banner, the error text after a refused one.
    EXPECT_EQ(ParseScanBanner(c.banner, "h:1", mac, error), c.mac != nullptr) << c.banner;
    if (c.mac) {
      EXPECT_EQ(mac, c.mac);
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
}

// ---- discovery responders on loopback addresses ----

// Answers each "whoareyou" request arriving on any of its sockets (one per
// loopback address, all on the same port) with an agent's reply.
class Responders {
 public:
  // Socket and reply are pushed together, so fds_[i] and replies_[i] belong to the same address
  // even when an earlier bind failed and was skipped. Such a failure shows only through Ok(),
  // which a test has to check before it scans.
  Responders(const std::vector<std::string>& addresses, std::uint16_t port, bool withPort = true) {
    for (size_t i = 0; i < addresses.size(); ++i) {
      const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      a.sin_addr.s_addr = inet_addr(addresses[i].c_str());
      if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) close(fd);
        ok_ = false;
        continue;
      }
      fds_.push_back(fd);
      replies_.push_back(
          StrFormat("{\"version\":2,\"reply\":\"whoareyou\",\"serverConfig\":{\"serverVersion\":{\"version\":\"7.2.1\","
                    "\"major\":\"7\",\"revision\":\"1\",\"buildDate\":\"2024/03/05\",\"serverName\":\"t%zu\"},"
                    "\"network_ip\":\"10.9.9.9\",\"network_macaddress\":\"00:11:22:33:44:%02zx\"%s}}",
                    i, i, withPort ? ",\"network_sshd_port\":\"22\"" : ""));
    }
    if (pipe2(stop_, O_CLOEXEC) != 0) ok_ = false;
    // Started last, because Serve reads both vectors without a lock; nothing may be added to them
    // from here on.
    thread_ = std::thread([this] { Serve(); });
  }
  // The order matters: the byte wakes poll, which has no timeout, then the thread is joined, and
  // only then are the descriptors closed. Closing them earlier would leave the thread polling
  // numbers that may already belong to something else.
  ~Responders() {
    const char c = 0;
    if (write(stop_[1], &c, 1) < 0) {
    }
    thread_.join();
    for (int fd : fds_) close(fd);
    close(stop_[0]);
    close(stop_[1]);
  }
  bool Ok() const { return ok_; }

 private:
  // polls[i] stands for fds_[i], and the read end of the stop pipe comes last, which is why back()
  // is the stop signal. It is looked at before the sockets, so a stop goes ahead of waiting
  // requests.
  void Serve() {
    std::vector<pollfd> polls;
    for (int fd : fds_) polls.push_back({fd, POLLIN, 0});
    polls.push_back({stop_[0], POLLIN, 0});
    while (poll(polls.data(), polls.size(), -1) >= 0) {
      if (polls.back().revents) return;
      for (size_t i = 0; i < fds_.size(); ++i) {
        // The sockets are blocking: a recvfrom on an idle one would hold up the other responders
        // and the stop signal.
        if (!polls[i].revents) continue;
        char buffer[2048];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(fds_[i], buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n > 0 && std::string(buffer, static_cast<size_t>(n)).find("whoareyou") != std::string::npos)
          sendto(fds_[i], replies_[i].data(), replies_[i].size(), 0, reinterpret_cast<sockaddr*>(&from), len);
      }
    }
  }

  bool ok_ = true;
  std::vector<int> fds_;
  std::vector<std::string> replies_;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

// The terminals found, by address.
struct Found {
  // Guards `all` between the callback and the test's reads. Addresses() takes it too and it is not
  // recursive, so a test that holds it must not call Addresses() on the same object.
  std::mutex lock;
  std::vector<CScannedTerminal> all;
  // The lambda keeps a bare pointer to this object, which therefore has to stay alive and in place
  // until the scan is idle.
  ScanFoundCallback Callback() {
    return [this](const CScannedTerminal& t) {
      std::lock_guard<std::mutex> hold(lock);
      all.push_back(t);
    };
  }
  // A set hides a terminal reported twice; where the number of reports matters, look at `all`.
  std::set<std::string> Addresses() {
    std::lock_guard<std::mutex> hold(lock);
    std::set<std::string> out;
    for (const auto& t : all) out.insert(t.address);
    return out;
  }
};

std::vector<std::string> LoopbackAddresses(int count) {
  std::vector<std::string> out;
  for (int i = 1; i <= count; ++i) out.push_back(StrFormat("127.77.%d.%d", i / 200, i % 200 + 1));
  return out;
}

TEST(TermScanner, DiscoveryFindsEveryResponderAnsweringAtOnce) {
  const std::vector<std::string> addresses = LoopbackAddresses(50);
  // No setting below names a discovery port, so 4558 has to stay equal to the port the scanner
  // sends to.
  Responders responders(addresses, 4558);
  ASSERT_TRUE(responders.Ok());
  CTerminalScanner scanner;
  Found found;
  CScanSettings settings;
  settings.broadcast = true;
  settings.discoveryTargets = addresses;
  settings.discoveryTime = std::chrono::milliseconds(1500);
  ASSERT_TRUE(scanner.StartScan(found.Callback(), nullptr, settings));
  // The discovery is work in progress: the scanner is not idle, and a second
  // scan is refused.
  EXPECT_FALSE(scanner.IsIdle());
  EXPECT_FALSE(scanner.StartScan(nullptr, nullptr, settings));
  ASSERT_TRUE(scanner.WaitIdle(std::chrono::seconds(60)));
  EXPECT_EQ(found.Addresses(), std::set<std::string>(addresses.begin(), addresses.end()));
  std::lock_guard<std::mutex> hold(found.lock);
  for (const CScannedTerminal& t : found.all) {
    EXPECT_FALSE(t.windows);
    EXPECT_EQ(t.port, 22);
    // rfind with position 0 is a prefix test; the last byte is left out because it differs between
    // responders.
    EXPECT_EQ(t.macAddress.rfind("00:11:22:33:44:", 0), 0u) << t.macAddress;
  }
}

TEST(TermScanner, DiscoveryIgnoresRepliesWithoutTheSSHPort) {
  const std::vector<std::string> addresses = {"127.77.9.1"};
  // The `false` drops network_sshd_port and nothing else from the reply, so the missing port is
  // the one difference from the replies that are found.
  Responders responders(addresses, 4558, false);
  ASSERT_TRUE(responders.Ok());
  CTerminalScanner scanner;
  Found found;
  CScanSettings settings;
  settings.broadcast = true;
  settings.discoveryTargets = addresses;
  settings.discoveryTime = std::chrono::milliseconds(800);
  ASSERT_TRUE(scanner.StartScan(found.Callback(), nullptr, settings));
  ASSERT_TRUE(scanner.WaitIdle(std::chrono::seconds(60)));
  EXPECT_TRUE(found.Addresses().empty());
}

// ---- range scans ----

// The stand-in terminal announces itself the way a terminal's SSH server
// does; a second port holds a listener that never speaks.
class TermScannerPeer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!peers::LinuxTerminal::Unavailable().empty()) return;
    peers::LinuxTerminalOptions options;
    options.versionAddendum = "qelterm hw=00:11:22:aa:bb:cc";
    peer_ = new peers::LinuxTerminal(options);
    std::string error;
    if (!peer_->Start(&error)) {
      delete peer_;
      peer_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }
  void SetUp() override {
    HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
    ASSERT_NE(peer_, nullptr);
  }
  static peers::LinuxTerminal* peer_;
};
peers::LinuxTerminal* TermScannerPeer::peer_ = nullptr;

TEST_F(TermScannerPeer, RangeScanFindsTheTerminalByItsBanner) {
  std::uint16_t silentPort = 0;
  const int silent = test_support::BindLoopback(SOCK_STREAM, &silentPort);
  ASSERT_GE(silent, 0);
  // Nobody calls accept: the kernel completes the connection, no banner follows, and the probe has
  // to give up by its own timeout.
  ASSERT_EQ(listen(silent, 16), 0);
  CTerminalScanner scanner;
  Found linuxFound, windowsFound;
  CScanSettings settings;
  settings.firstAddress = HostOrder("127.0.0.1");
  settings.addressCount = 3;
  settings.ports = std::to_string(peer_->Port()) + "," + std::to_string(silentPort);
  settings.probeTimeout = std::chrono::milliseconds(500);
  ASSERT_TRUE(scanner.StartScan(linuxFound.Callback(), windowsFound.Callback(), settings));
  ASSERT_TRUE(scanner.WaitIdle(std::chrono::seconds(60)));
  close(silent);
  // Three addresses, two ports and two probes for each pair make 12. Finished must reach the same
  // number, so probes that found nothing or timed out are counted as well.
  EXPECT_EQ(scanner.GetStarted(), 3 * 2 * 2);
  EXPECT_EQ(scanner.GetFinished(), 3 * 2 * 2);
  std::lock_guard<std::mutex> hold(linuxFound.lock);
  ASSERT_EQ(linuxFound.all.size(), 1u);
  EXPECT_EQ(linuxFound.all[0].address, "127.0.0.1");
  EXPECT_EQ(linuxFound.all[0].port, peer_->Port());
  EXPECT_EQ(linuxFound.all[0].macAddress, "00:11:22:AA:BB:CC");
  EXPECT_TRUE(windowsFound.Addresses().empty());
}

TEST(TermScanner, CancelStopsARangeBeforeItsEnd) {
  CTerminalScanner scanner;
  CScanSettings settings;
  settings.firstAddress = HostOrder("127.78.0.1");
  settings.addressCount = 2000;
  settings.ports = "9";
  settings.maxRunning = 4;
  settings.probeTimeout = std::chrono::milliseconds(200);
  ASSERT_TRUE(scanner.StartScan(nullptr, nullptr, settings));
  // With maxRunning at 4, eight starts are more than may run at once, so the cancel comes when the
  // range is already moving on and is still far from its 4000 probes.
  ASSERT_TRUE(WaitUntil([&] { return scanner.GetStarted() >= 8; }));
  scanner.Cancel();
  ASSERT_TRUE(scanner.WaitIdle(std::chrono::seconds(60)));
  EXPECT_LT(scanner.GetStarted(), 2000 * 2);
  // Probes already under way at the cancel still have to be counted as finished before the scanner
  // is idle.
  EXPECT_EQ(scanner.GetFinished(), scanner.GetStarted());
  EXPECT_TRUE(scanner.IsIdle());
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
