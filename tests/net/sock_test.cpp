#include "net/sock.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>

#include "net/sockresult.h"
#include "netpeers.h"
#include "platform/winerror.h"

namespace HARBIX_TEST_FILE {

namespace {

const CInetAddressList kLoopback("127.0.0.1");

}  // namespace

TEST(Sock, NameIsCutTo149Characters) {
  CSock sock(std::string(200, 'n').c_str());
  EXPECT_EQ(sock.GetName(), std::string(149, 'n'));
  EXPECT_FALSE(sock.IsOpen());
  EXPECT_EQ(sock.GetResultCode(), 0u);
}

TEST(Sock, DirectConnectGetsBannerSentRightAfterAcceptAndEchoes) {
  LoopbackPeer peer(EchoWithBanner("SSH-2.0-Echo\r\n"));
  CSock sock("direct");
  ASSERT_TRUE(sock.Connect(kLoopback, peer.Port(), nullptr)) << sock.GetLastErrorText();
  EXPECT_TRUE(sock.IsConnected());
  // The receives ask for exact counts, 14 for the banner (12 characters plus CR and LF) and then 4
  // for the echo, so the two don't run together.
  EXPECT_EQ(RecvBytes(sock, 14), "SSH-2.0-Echo\r\n");
  ASSERT_TRUE(sock.Send("ping", 4));
  EXPECT_EQ(RecvBytes(sock, 4), "ping");
}

TEST(Sock, RefusedConnectHasItsOwnCodeAndClosesTheSocket) {
  std::uint16_t port = 0;
  // The port stays bound until the end of the test, so that nobody else can listen on it and the
  // connect is sure to be refused.
  int bound = ListenLoopback(&port, -1);  // bound, not listening: connects are refused
  CSock sock("refused");
  EXPECT_FALSE(sock.Connect(kLoopback, port, nullptr));
  EXPECT_EQ(sock.GetResultCode(), static_cast<DWORD>(WSAECONNREFUSED));
  EXPECT_EQ(sock.GetLastErrorText(), "The attempt to connect was forcefully rejected. (10061)");
  EXPECT_FALSE(sock.IsOpen());
  close(bound);
}

TEST(Sock, BadAddressesAreNeverReportedAsSuccess) {
  CSock sock("bad");
  EXPECT_FALSE(sock.Connect(CInetAddressList(nullptr), 22, nullptr));
  EXPECT_EQ(sock.GetResultCode(), static_cast<DWORD>(WSAHOST_NOT_FOUND));

  CSock direct("none");
  ASSERT_TRUE(direct.Create(SOCK_STREAM, INET_FAMILY_IPV4));
  // This is the broadcast address, to which a stream socket can't connect. The exact code is left
  // open; what counts is that it isn't 0 and that the text isn't the one for success.
  CInetAddress none = CInetAddressList("255.255.255.255").GetAddress(INET_FAMILY_IPV4, 0);
  EXPECT_FALSE(direct.Connect(none));
  EXPECT_NE(direct.GetResultCode(), 0u);
  EXPECT_NE(direct.GetLastErrorText(), "Successful request. (0)");
}

TEST(Sock, SilentPeerMakesRecvFailWithTheTimeoutText) {
  LoopbackPeer peer([](int) {});  // accepts and says nothing
  CSock sock("silent");
  sock.SetTimeouts(2000, 200);
  ASSERT_TRUE(sock.Connect(kLoopback, peer.Port(), nullptr));
  char buffer[16];
  int n = -1;
  EXPECT_FALSE(sock.Recv(buffer, sizeof buffer, &n));
  EXPECT_EQ(sock.GetResultCode(), static_cast<DWORD>(SOCK_RESULT_READ_TIMEOUT));
  EXPECT_EQ(sock.GetLastErrorText(), "Wait for reading datas timed out. (9949)");
  EXPECT_TRUE(sock.IsOpen());
}

TEST(Sock, RecvAfterPeerClosedGivesZeroBytes) {
  LoopbackPeer peer([](int fd) { shutdown(fd, SHUT_RDWR); });
  CSock sock("closed");
  ASSERT_TRUE(sock.Connect(kLoopback, peer.Port(), nullptr));
  char buffer[16];
  // Starts at -1 so that the 0 has to come from Recv. The peer's end of stream is a success with
  // no bytes, which a caller can tell only by the count.
  int n = -1;
  EXPECT_TRUE(sock.Recv(buffer, sizeof buffer, &n));
  EXPECT_EQ(n, 0);
}

TEST(Sock, LargeSendGoesOutWhole) {
  // 8u << 20 is 8388608 bytes, more than a single send is likely to take, so Send has to go on
  // after partial writes. The peer answers "OK" only after reading all of it.
  const size_t size = 8u << 20;
  LoopbackPeer peer([size](int fd) {
    std::string got;
    if (ReadExact(fd, &got, size)) SendAll(fd, "OK");
  });
  CSock sock("large");
  ASSERT_TRUE(sock.Connect(kLoopback, peer.Port(), nullptr));
  std::string data(size, 'x');
  int sent = 0;
  ASSERT_TRUE(sock.Send(data.data(), static_cast<int>(data.size()), &sent)) << sock.GetLastErrorText();
  EXPECT_EQ(static_cast<size_t>(sent), size);
  EXPECT_EQ(RecvBytes(sock, 2), "OK");
}

TEST(Sock, SendToPeerThatNeverReadsFailsInsteadOfStoppingShort) {
  LoopbackPeer peer([](int) {});
  CSock sock("stalled");
  sock.SetTimeouts(2000, 300);
  ASSERT_TRUE(sock.Connect(kLoopback, peer.Port(), nullptr));
  // Nobody reads these 67108864 bytes, so the buffers of both ends fill up and Send has to give up
  // at its time limit, with sent telling how much went out before.
  std::string data(64u << 20, 'y');
  int sent = 0;
  EXPECT_FALSE(sock.Send(data.data(), static_cast<int>(data.size()), &sent));
  EXPECT_EQ(sock.GetResultCode(), static_cast<DWORD>(SOCK_RESULT_WRITE_TIMEOUT));
  EXPECT_LT(static_cast<size_t>(sent), data.size());
}

TEST(Sock, ConnectToFullBacklogEndsWithTheConnectTimeout) {
  std::uint16_t port = 0;
  int listener = ListenLoopback(&port, 0);  // never accepts
  // Fill the accept queue so that further handshakes are not answered.
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, so that connect returns at once even when the handshake gets no answer; its
    // result is ignored because only the filled queue counts. Four are more than a backlog of 0
    // takes.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  CSock sock("backlog");
  sock.SetTimeouts(300, 300);
  EXPECT_FALSE(sock.Connect(kLoopback, port, nullptr));
  EXPECT_EQ(sock.GetLastErrorText(), "Attempt to connect timed out without establishing a connection. (10060)");
  EXPECT_FALSE(sock.IsOpen());
  for (int fd : fillers) close(fd);
  close(listener);
}

TEST(Sock, CloseTwiceAndWaitWithoutHandle) {
  LoopbackPeer peer(EchoWithBanner(""));
  CSock sock("close");
  EXPECT_FALSE(sock.WaitReadable(0, 0));
  ASSERT_TRUE(sock.Connect(kLoopback, peer.Port(), nullptr));
  EXPECT_TRUE(sock.Close());
  EXPECT_FALSE(sock.IsOpen());
  EXPECT_TRUE(sock.Close());
  EXPECT_FALSE(sock.WaitReadable(0, 0));
}

TEST(Sock, DatagramReachesALoopbackReceiver) {
  CSock receiver("udp-in");
  ASSERT_TRUE(receiver.CreateDatagram(kLoopback, 0));
  sockaddr_in a{};
  socklen_t len = sizeof a;
  // Port 0 let the system choose, so the port has to be asked for here. It comes in network order
  // and is turned round with ntohs for SendTo.
  getsockname(receiver.GetHandle(), reinterpret_cast<sockaddr*>(&a), &len);
  CSock sender("udp-out");
  ASSERT_TRUE(sender.Create(SOCK_DGRAM, INET_FAMILY_IPV4));
  int sent = 0;
  ASSERT_TRUE(sender.SendTo("wake", 4, &sent, kLoopback, ntohs(a.sin_port)));
  EXPECT_EQ(sent, 4);
  ASSERT_TRUE(receiver.WaitReadable(2, 0));
  char buffer[8];
  int n = 0;
  ASSERT_TRUE(receiver.Recv(buffer, sizeof buffer, &n));
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "wake");
}

// The default buffer size holds for the sockets made after it is set; 0
// gives the system's own size back.
TEST(Sock, DefaultBufferSizeHoldsForLaterSockets) {
  auto received = [](const CSock& sock) {
    int size = 0;
    socklen_t length = sizeof size;
    EXPECT_EQ(getsockopt(sock.GetHandle(), SOL_SOCKET, SO_RCVBUF, &size, &length), 0);
    return size;
  };
  CSock plain("plain");
  ASSERT_TRUE(plain.Create(SOCK_STREAM, INET_FAMILY_IPV4));
  const int systemSize = received(plain);
  // The call returns the setting it replaces: 0 here, 6000 at the reset below. A value left behind
  // by an earlier test would make the next check fail.
  const DWORD before = CSock::SetDefaultBufferSize(6000);
  EXPECT_EQ(before, 0u);
  EXPECT_EQ(CSock::GetDefaultBufferSize(), 6000u);
  CSock sized("sized");
  ASSERT_TRUE(sized.Create(SOCK_STREAM, INET_FAMILY_IPV4));
  // The system keeps twice what was asked for its own bookkeeping.
  EXPECT_EQ(received(sized), 12000);
  EXPECT_NE(received(sized), systemSize);
  // Made before the change: left alone.
  EXPECT_EQ(received(plain), systemSize);
  EXPECT_EQ(CSock::SetDefaultBufferSize(0), 6000u);
  CSock again("again");
  ASSERT_TRUE(again.Create(SOCK_STREAM, INET_FAMILY_IPV4));
  EXPECT_EQ(received(again), systemSize);
}

}  // namespace HARBIX_TEST_FILE
