// The server side of CSock and its utilities on real sockets of 127.0.0.1:
// listening and accepting, adopting and handing out a handle, endpoint
// names, timed receives, the echoing line reader and network events.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/tcp.h>

#include <string>
#include <thread>

#include "net/sock.h"
#include "net/sockresult.h"
#include "netpeers.h"
#include "platform/winerror.h"

namespace HARBIX_TEST_FILE {

namespace {

// A connected pair: `server` accepted from a listener, `client` a raw fd.
struct Pair {
  CSock listener{"Listener"};
  CSock server{"Server"};
  // A negative value means no descriptor was opened, and the destructor then closes nothing.
  int client = -1;
  unsigned short port = 0;

  // A constructor cannot use ASSERT macros, so a failed step just returns early. Tests notice it
  // by a port of 0 or a server socket that is not open.
  Pair() {
    CInetAddressList loopback(htonl(INADDR_LOOPBACK), nullptr);
    // Port 0 lets the system choose a free port, which GetSockName reads back for the client to
    // connect to.
    if (!listener.CreateListener(loopback, 0)) return;
    CInetAddressList self;
    CInetPort p;
    listener.GetSockName(self, p);
    port = p.GetPort();
    client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = test_support::LoopbackAddress(port);
    // The system completes the connection in the listener's queue, so connect returns before
    // Accept is called and one thread is enough for both ends.
    if (connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    listener.Accept(server, "Accepted");
  }
  ~Pair() {
    if (client >= 0) close(client);
  }
  void Send(const std::string& bytes) { test_support::SendAll(client, bytes); }
  std::string ReadClient(size_t size) {
    std::string out;
    test_support::ReadExact(client, &out, size);
    return out;
  }
};

TEST(SockServer, ListenAcceptAndNames) {
  Pair pair;
  ASSERT_NE(pair.port, 0);
  EXPECT_TRUE(pair.listener.IsListening());
  ASSERT_TRUE(pair.server.IsOpen());
  EXPECT_EQ(pair.server.GetName(), "Accepted");
  CInetAddressList peer;
  CInetPort peerPort;
  ASSERT_TRUE(pair.server.GetPeerName(peer, peerPort));
  EXPECT_EQ(peer.GetAddressText(false, 0, 0), "127.0.0.1");
  EXPECT_NE(peerPort.GetPort(), 0);
  CInetAddressList self;
  CInetPort selfPort;
  // The static form works from a bare handle. An accepted socket shares the listener's local port.
  ASSERT_TRUE(CSock::GetSockName(pair.server.GetHandle(), self, selfPort));
  EXPECT_EQ(selfPort.GetPort(), pair.port);

  std::unique_ptr<CSock> second;
  int other = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = test_support::LoopbackAddress(pair.port);
  ASSERT_EQ(connect(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // This overload creates the CSock itself and hands it over through the unique_ptr; the other one
  // fills an object the caller already has.
  ASSERT_TRUE(pair.listener.Accept(&second, "Second"));
  EXPECT_EQ(second->GetName(), "Second");
  close(other);
}

// Detach passes the handle to the caller and leaves the object closed and without a name. From
// then on the caller must close the handle or attach it elsewhere.
TEST(SockServer, AttachAndDetachKeepOneOwner) {
  Pair pair;
  SOCKET handle = INVALID_SOCKET;
  ASSERT_TRUE(pair.server.Detach(&handle));
  EXPECT_FALSE(pair.server.IsOpen());
  EXPECT_EQ(pair.server.GetName(), "");
  // The adopter below uses the same variable, so the test relies on this failed call leaving the
  // handle in it.
  EXPECT_FALSE(pair.server.Detach(&handle));
  EXPECT_EQ(pair.server.GetResultCode(), static_cast<DWORD>(WSAENOTSOCK));

  CSock adopter("Adopter");
  // An empty name keeps the name the object already has.
  ASSERT_TRUE(adopter.Attach(handle, FALSE, ""));
  EXPECT_EQ(adopter.GetName(), "Adopter");
  EXPECT_TRUE(adopter.IsConnected());
  CSock other("Other");
  ASSERT_TRUE(other.Create(SOCK_STREAM, INET_FAMILY_IPV4));
  const SOCKET kept = other.GetHandle();
  // An object that is open refuses a second handle. Accepting it would lose its own socket and
  // give the adopter's handle two owners.
  EXPECT_FALSE(other.Attach(handle, FALSE, "x"));
  EXPECT_EQ(other.GetResultCode(), static_cast<DWORD>(SOCK_RESULT_IN_USE));
  EXPECT_EQ(other.GetHandle(), kept);
}

TEST(SockServer, TimedReceives) {
  Pair pair;
  char buffer[16];
  int count = -1;
  // Nothing has been sent, so the wait runs out after 200 ms with its own result code, distinct
  // from a closed connection.
  EXPECT_FALSE(pair.server.RecvTimeout(buffer, sizeof buffer, &count, 200));
  EXPECT_EQ(pair.server.GetResultCode(), static_cast<DWORD>(SOCK_RESULT_READ_TIMEOUT));

  // The ten bytes come in two parts 50 ms apart, so a single receive may return only four.
  // RecvAllTimeout has to go on until all ten are there.
  std::thread sender([&] {
    pair.Send("0123");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pair.Send("456789");
  });
  ASSERT_TRUE(pair.server.RecvAllTimeout(buffer, 10, &count, 20000));
  sender.join();
  EXPECT_EQ(count, 10);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");

  EXPECT_FALSE(pair.server.IsClosedByPeer());
  // Ending the client's sending side makes the server read end of stream, while the client
  // descriptor itself stays open.
  shutdown(pair.client, SHUT_WR);
  EXPECT_FALSE(pair.server.RecvTimeout(buffer, sizeof buffer, &count, 20000));
  EXPECT_EQ(pair.server.GetResultCode(), static_cast<DWORD>(SOCK_RESULT_CLOSED_BY_PEER));
  EXPECT_TRUE(pair.server.IsClosedByPeer());
}

// Each row gives the keys typed, the line expected and the bytes sent back. A backspace removes
// the last character and echoes back, space, back, so "ab\bc" shows "ab", wipes the b and then
// shows "c". Masking echoes '*' for each character but leaves the line itself as typed. A
// backspace on an empty line and the control character 1 add nothing to either.
TEST(SockServer, LineReaderEchoesAndErases) {
  struct Case {
    std::string typed;
    bool crlf;
    bool mask;
    std::string line;
    std::string echo;
  } cases[] = {
      {"ab\bc\r", false, false, "ac", "ab\b \bc"},
      {"ab\bc\r", false, true, "ac", "**\b \b*"},
      {"x\n", true, false, "x", "x"},
      {"\b\x01y\nz\r", false, false, "yz", "yz"},  // a lone LF does not end the line
  };
  for (const Case& c : cases) {
    Pair pair;
    pair.Send(c.typed);
    std::string line;
    ASSERT_TRUE(c.crlf ? pair.server.ReadLineCRLF(line, c.mask) : pair.server.ReadLine(line, c.mask)) << c.typed;
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(pair.ReadClient(c.echo.size()), c.echo);
  }
}

TEST(SockServer, LongLinesStopAtTheirBound) {
  Pair pair;
  pair.Send(std::string(1100, 'a') + "\r");
  // Drains the echo while ReadLine is still sending it, so the line reader cannot stall on a full
  // socket buffer.
  std::thread reader([&] {
    std::string echo;
    test_support::ReadExact(pair.client, &echo, 1023);
  });
  std::string line;
  ASSERT_TRUE(pair.server.ReadLine(line, FALSE));
  reader.join();
  // The line ends at 1023 characters without a carriage return having been reached; the other 77
  // typed characters are not part of it.
  EXPECT_EQ(line, std::string(1023, 'a'));
}

TEST(SockServer, NetworkEvents) {
  Pair pair;
  // The result names the event and is not the FD_ mask: 0 for a timeout, 1 for readable, 2 for
  // closed, 3 for a waiting connection and 4 for writable.
  EXPECT_EQ(pair.server.WaitNetworkEvent(FD_READ | FD_CLOSE, 50), 0);
  EXPECT_EQ(pair.server.WaitNetworkEvent(FD_WRITE, 5000), 4);
  pair.Send("x");
  EXPECT_EQ(pair.server.WaitNetworkEvent(FD_READ | FD_CLOSE, 5000), 1);
  char c;
  int n;
  // Takes the pending byte out first, so that the close is the only thing left to report.
  pair.server.Recv(&c, 1, &n);
  shutdown(pair.client, SHUT_WR);
  EXPECT_EQ(pair.server.WaitNetworkEvent(FD_READ | FD_CLOSE, 5000), 2);

  int other = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = test_support::LoopbackAddress(pair.port);
  ASSERT_EQ(connect(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(pair.listener.WaitNetworkEvent(FD_ACCEPT, 5000), 3);
  close(other);
}

TEST(SockServer, OptionsAndShutdown) {
  Pair pair;
  ASSERT_TRUE(pair.server.SetLinger(TRUE, 3));
  linger l{};
  ASSERT_TRUE(pair.server.GetLinger(&l));
  EXPECT_EQ(l.l_onoff, 1);
  EXPECT_EQ(l.l_linger, 3);
  ASSERT_TRUE(pair.server.SetNonBlocking(TRUE));
  // Asks the system for the flag directly instead of trusting the return value of SetNonBlocking.
  EXPECT_NE(fcntl(pair.server.GetHandle(), F_GETFL) & O_NONBLOCK, 0);
  ASSERT_TRUE(pair.server.SetNonBlocking(FALSE));
  ASSERT_TRUE(pair.server.Shutdown(SD_SEND));
  char c;
  // A receive of 0 bytes is end of stream: shutting down the server's sending side reaches the
  // client without closing the server's socket.
  EXPECT_EQ(recv(pair.client, &c, 1, 0), 0);
}

TEST(SockServer, AReusableListenerHasTheOptionAndAFailureClosesIt) {
  CSock listener("Reusable");
  CInetAddressList loopback(htonl(INADDR_LOOPBACK), nullptr);
  ASSERT_TRUE(listener.CreateReusableListener(loopback, 0));
  int reuse = 0;
  int length = sizeof reuse;
  ASSERT_TRUE(listener.GetSockOpt(SO_REUSEADDR, &reuse, &length, SOL_SOCKET));
  EXPECT_EQ(reuse, 1);
  CInetAddressList self;
  CInetPort port;
  ASSERT_TRUE(listener.GetSockName(self, port));

  // The same port again without the option: the bind fails, the code is kept
  // and nothing stays open.
  CSock second("Second");
  // The first listener still holds the port, so this bind must fail. The result code has to
  // survive the closing of the socket that follows the failure.
  EXPECT_FALSE(second.CreateListener(loopback, port.GetPort()));
  EXPECT_EQ(second.GetResultCode(), static_cast<DWORD>(WSAEADDRINUSE));
  EXPECT_FALSE(second.IsOpen());
}

TEST(SockServer, AnIPv6EndpointIsNotAnswered) {
  CSock listener("V6");
  CInetAddressList any("::1", "0");
  // Hosts without IPv6 loopback cannot create this listener, so the test is skipped there and not
  // failed.
  if (any.GetCount() == 0 || !listener.CreateListener(any, 0)) GTEST_SKIP() << "no IPv6 loopback here";
  CInetAddressList self;
  CInetPort port;
  // Listening on IPv6 works, but asking for the endpoint's name fails with WSAEFAULT, so callers
  // cannot learn the chosen port this way.
  EXPECT_FALSE(listener.GetSockName(self, port));
  EXPECT_EQ(listener.GetResultCode(), static_cast<DWORD>(WSAEFAULT));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
