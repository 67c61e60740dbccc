// Wake-on-LAN: the magic packet, the MAC texts it accepts, and the packet
// received on a loopback port.
#include "console/operations/wakeonlan.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "console/model/configobjects.h"
#include "operations_test_util.h"
#include "tests/support/loopback.h"

namespace HARBIX_TEST_FILE {

namespace {

// Builds the packet independently of BuildMagicPacket, so the tests compare two separate
// constructions: six 0xFF bytes, then the MAC sixteen times.
MagicPacket Expected(const std::array<std::uint8_t, 6>& mac) {
  MagicPacket p{};
  for (size_t i = 0; i < 6; ++i) p[i] = 0xFF;
  // Copy c starts at byte 6 + 6c: the first at 6, the last at 96, so the last byte written is 101.
  for (size_t c = 0; c < 16; ++c)
    for (size_t i = 0; i < 6; ++i) p[6 + c * 6 + i] = mac[i];
  return p;
}

using Receiver = test_support::LoopbackUdpPeer;

// The magic packet of the MAC address as bytes.
std::string ExpectedText(const std::array<std::uint8_t, 6>& mac) {
  const MagicPacket p = Expected(mac);
  // Built from the iterator range, not as a C string, because a MAC may hold zero bytes:
  // 00:11:22:33:44:55 would otherwise end the text at byte 6.
  return std::string(p.begin(), p.end());
}

// Pairs of hex digits may be joined by nothing or by one character of varying kind, and text after
// the sixth pair is ignored. A doubled separator, a single-digit group or a missing sixth pair is
// refused.
TEST(WakeOnLan, MacTextsTable) {
  const std::array<std::uint8_t, 6> mac = {0x00, 0x11, 0x22, 0xAA, 0xbb, 0x5F};
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"00:11:22:AA:BB:5F", true},
      {"00-11-22-aa-bb-5f", true},
      {"001122aabb5f", true},
      {"00.11 22_AA/BB|5F", true},
      {"0011:22AA.BB5F", true},
      {"00:11:22:AA:BB:5F:trailing", true},
      {"00:11:22:AA:BB", false},
      {"00:11:22:AA:BB:5G", false},
      {"00:11:22:AA:BB:", false},
      {"00::11:22:AA:BB:5F", false},
      {"", false},
      {"0:11:22:AA:BB:5F", false},
  };
  for (const Case& c : cases) {
    // A fresh zeroed packet per case, so bytes from an earlier success cannot satisfy the
    // comparison.
    MagicPacket packet{};
    EXPECT_EQ(BuildMagicPacket(packet, c.text), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(packet, Expected(mac)) << c.text;
    }
  }
}

TEST(WakeOnLan, PacketReachesTheReceiver) {
  Receiver receiver;
  std::string error;
  ASSERT_TRUE(SendWakeOnLan("127.0.0.1", receiver.Port(), "00:11:22:33:44:55", &error)) << error;
  // A timeout becomes an empty string and fails the comparison, where reading an empty optional
  // would throw.
  EXPECT_EQ(receiver.Receive(60000).value_or(""), ExpectedText({0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
}

TEST(WakeOnLan, TerminalIsWokenAtItsBroadcastAddress) {
  ops_test::TempEnvironment env;
  // 127.0.0.1 with a host netmask: its own broadcast address.
  auto t = std::make_unique<CConfigurationTerminalLinux>(1, "W", "0a-0b-0c-0d-0e-0f", "", "", inet_addr("127.0.0.1"), 0,
                                                         0, inet_addr("255.255.255.255"), 0, 0, "", 22, "", 0, 6, 2);
  Receiver receiver;
  std::string error;
  ASSERT_TRUE(WakeOnLan(*t, &error, {"", receiver.Port()})) << error;
  EXPECT_EQ(receiver.Receive(60000).value_or(""), ExpectedText({0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f}));
}

TEST(WakeOnLan, BadMacIsRefusedAndSendsNothing) {
  ops_test::TempEnvironment env;
  // Only five pairs; the address and mask match the previous test, leaving the MAC as the reason
  // for refusal.
  auto t = std::make_unique<CConfigurationTerminalLinux>(1, "W", "00:11:22:33:44", "", "", inet_addr("127.0.0.1"), 0, 0,
                                                         inet_addr("255.255.255.255"), 0, 0, "", 22, "", 0, 6, 2);
  Receiver receiver;
  std::string error;
  EXPECT_FALSE(WakeOnLan(*t, &error, {"127.0.0.1", receiver.Port()}));
  EXPECT_EQ(error, "Unable to send Wake On LAN frame to W (unable to decode MAC address '00:11:22:33:44': bad format)");
  EXPECT_TRUE(receiver.Empty());
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
