/*
 * Pings through CIcmpPing and compares the result, the reply, the error text and the thread's last
 * error with what each situation must give. PingOnce runs Init and Ping on a fresh object and
 * gathers all of these in a PingResult. Cases that need a silent, unreachable or altering peer run
 * inside the namespaces of a TestNetwork, whose settings also decide which kind of socket is
 * allowed. There the order counts: settings, routes and helper process first, then the ping
 * through RunIn, then the checks.
 */
#include "net/icmpping.h"
#include "testpaths.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "net/sockresult.h"
#include "netns.h"
#include "platform/winerror.h"

namespace HARBIX_TEST_FILE {

namespace {

// inet_addr returns the address in network byte order, the same form as in the reply, so the two
// are compared without conversion.
DWORD Address(const char* text) { return inet_addr(text); }

struct PingResult {
  // Stays -1 when Init fails and Ping is never called, which keeps that case apart from a ping
  // that failed with 0.
  int ok = -1;
  IcmpEchoReply reply;
  std::string error;
  DWORD lastError = 0;
  IcmpSocketKind kind = IcmpSocketKind::None;
};

PingResult PingOnce(const char* address, DWORD timeoutMs = 1000, BYTE dataSize = 32) {
  PingResult r;
  CIcmpPing ping;
  std::string error;
  if (!ping.Init(&error)) {
    r.error = error;
    return r;
  }
  r.kind = ping.GetSocketKind();
  r.ok = ping.Ping(Address(address), &r.reply, 10, timeoutMs, dataSize, &r.error);
  // Read straight after Ping, before another call on this thread can replace the value.
  r.lastError = GetLastError();
  return r;
}

}  // namespace

TEST(IcmpPing, StatusesHaveTheirOwnTexts) {
  // The echo statuses share 11001-11004 with the resolver's numbers; they
  // must never read as name-lookup failures.
  struct Case {
    DWORD status;
    const char* text;
  } cases[] = {
      {IP_BUF_TOO_SMALL, "The reply buffer was too small. (11001)"},
      {IP_DEST_NET_UNREACHABLE, "The destination network was unreachable. (11002)"},
      {IP_DEST_HOST_UNREACHABLE, "The destination host was unreachable. (11003)"},
      {IP_DEST_PROT_UNREACHABLE, "The destination protocol was unreachable. (11004)"},
      {IP_REQ_TIMED_OUT, "The request timed out. (11010)"},
      {IP_TTL_EXPIRED_TRANSIT, "The time to live (TTL) expired in transit. (11013)"},
      {IP_GENERAL_FAILURE, "A general failure. (11050)"},
      {IP_SUCCESS, "Successful request. (0)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IcmpStatusText(c.status), c.text);
    // For status 0 the socket layer's text of 1 is compared instead, so this check tells nothing
    // about its text of 0.
    EXPECT_NE(IcmpStatusText(c.status), SockResultText(c.status == 0 ? 1 : c.status)) << c.status;
  }
  // Any other number: the socket layer's text of that number, not of the thread's last error.
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(IcmpStatusText(10061), "The attempt to connect was forcefully rejected. (10061)");
}

TEST(IcmpPing, PingWithoutInitFails) {
  CIcmpPing ping;
  IcmpEchoReply reply;
  std::string error;
  EXPECT_EQ(ping.Ping(Address("127.0.0.1"), &reply, 10, 1000, 32, &error), 0);
  // Only the beginning is compared; what follows the bracket is left open.
  EXPECT_EQ(error.rfind("Could not get a valid ICMP handle (", 0), 0u) << error;
}

TEST(IcmpPing, LoopbackAnswers) {
  // The probe only finds out whether this process may open an ICMP socket at all. Without it,
  // PingOnce would leave ok at -1 and the test would fail instead of being skipped.
  CIcmpPing probe;
  std::string why;
  if (!probe.Init(&why)) GTEST_SKIP() << "no ICMP socket allowed to this process: " << why;
  // The default size and both ends of what a BYTE can hold: a request without data and one with
  // 255 bytes must be answered alike.
  for (BYTE size : {BYTE(32), BYTE(0), BYTE(255)}) {
    PingResult r = PingOnce("127.0.0.1", 5000, size);
    EXPECT_EQ(r.ok, 1) << r.error;
    EXPECT_EQ(r.reply.Status, IP_SUCCESS);
    EXPECT_EQ(r.reply.Address, Address("127.0.0.1"));
    EXPECT_EQ(r.error, "Successful request. (0)");
  }
}

// Echo inside the test's own namespaces: the veth peer answers, an unused
// address of the same network times out, an address behind an unreachable
// route fails at once with the status of that.
TEST(IcmpPing, EchoInATestNetwork) {
  TestNetwork net;
  if (!net.Available()) GTEST_SKIP() << "ping in a test network: " << net.WhyNot();
  // Datagram echo for every group, in the first namespace only.
  ASSERT_EQ(net.Exec(net.NamespaceA(), {"/usr/sbin/sysctl", "-q", "-w", "net.ipv4.ping_group_range=0 2147483647"}), 0);
  ASSERT_EQ(net.Ip({"-n", net.NamespaceA(), "route", "add", "unreachable", "192.0.2.128/25"}), 0);

  PingResult peer, unused, unreachable, zero;
  ASSERT_TRUE(net.RunIn(net.NamespaceA(), [&] {
    peer = PingOnce(kAddressB);
    zero = PingOnce(kAddressB, 1000, 0);
    // This ping is meant to run out of time, so a short limit of 300 ms keeps the test quick.
    unused = PingOnce("192.0.2.3", 300);
    unreachable = PingOnce("192.0.2.200");
  }));
  EXPECT_EQ(peer.kind, IcmpSocketKind::Datagram);
  EXPECT_EQ(peer.ok, 1) << peer.error;
  EXPECT_EQ(peer.reply.Address, Address(kAddressB));
  EXPECT_EQ(zero.ok, 1) << zero.error;

  EXPECT_EQ(unused.ok, 0);
  EXPECT_EQ(unused.reply.Status, IP_REQ_TIMED_OUT);
  EXPECT_EQ(unused.lastError, IP_REQ_TIMED_OUT);
  EXPECT_EQ(unused.error, "The request timed out. (11010)");
  EXPECT_EQ(unused.reply.Address, 0u);  // written on success only

  EXPECT_EQ(unreachable.ok, 0);
  EXPECT_EQ(unreachable.reply.Status, IP_DEST_HOST_UNREACHABLE);
  // A status other than a timeout is wrapped in "Ping Error (status error)", while the timeout
  // above is given as its bare text.
  EXPECT_EQ(unreachable.error, "Ping Error (status error)(The destination host was unreachable. (11003))");
  EXPECT_EQ(unreachable.error.find("FORMERR"), std::string::npos);
}

TEST(IcmpPing, RawSocketWhereDatagramEchoIsNotAllowed) {
  TestNetwork net;
  if (!net.Available()) GTEST_SKIP() << "ping in a test network: " << net.WhyNot();
  // The second namespace keeps the default range, which admits no group.
  ASSERT_EQ(net.Exec(net.NamespaceB(), {"/usr/sbin/sysctl", "-q", "-w", "net.ipv4.ping_group_range=1 0"}), 0);
  PingResult r;
  ASSERT_TRUE(net.RunIn(net.NamespaceB(), [&] { r = PingOnce(kAddressA); }));
  // With datagram echo closed to every group, Init must have fallen back to a raw socket, and the
  // ping must work just the same.
  EXPECT_EQ(r.kind, IcmpSocketKind::Raw);
  EXPECT_EQ(r.ok, 1) << r.error;
  EXPECT_EQ(r.reply.Address, Address(kAddressA));
}

// A peer whose replies do not carry the request's data back.
TEST(IcmpPing, ReplyThatDiffersFromTheRequestFails) {
  TestNetwork net;
  if (!net.Available()) GTEST_SKIP() << "ping in a test network: " << net.WhyNot();
  // Stops the kernel in the second namespace from answering, so that the only replies are those of
  // the script started below.
  ASSERT_EQ(net.Exec(net.NamespaceB(), {"/usr/sbin/sysctl", "-q", "-w", "net.ipv4.icmp_echo_ignore_all=1"}), 0);
  struct Case {
    const char* mode;
    const char* error;
  } cases[] = {
      {"flip", "Ping Error (An unexpected network error occurred. (59/0000003Bh))"},
      {"short", "Ping Error (size error) (An unexpected network error occurred. (59/0000003Bh))"},
  };
  for (const Case& c : cases) {
    std::string ready;
    ASSERT_TRUE(net.Spawn(net.NamespaceB(),
                          {"python3", std::string(HARBIX_PEERS_DIR) + "/icmp_echo_responder.py", c.mode}, &ready));
    PingResult r;
    ASSERT_TRUE(net.RunIn(net.NamespaceA(), [&] { r = PingOnce(kAddressB, 5000); }));
    EXPECT_EQ(r.ok, 0) << c.mode;
    EXPECT_EQ(r.error, c.error) << c.mode;
    // Both kinds of mismatch end with the same number, 59 or 3Bh; only the text tells a wrong size
    // from wrong data.
    EXPECT_EQ(r.lastError, ERROR_UNEXP_NET_ERR) << c.mode;
    // The responder must be gone before the next mode starts, or two of them would answer in the
    // same namespace.
    net.StopChildren();
  }
}

}  // namespace HARBIX_TEST_FILE
