/*
 * Runs CSock::Connect through HTTP, SOCKS4 and SOCKS5 proxies on loopback and checks both the
 * tunnels and the failures. The installed tinyproxy and microsocks programs serve as real proxies,
 * and their tests are skipped without them; LoopbackPeer handlers play proxies that check exact
 * request bytes or give unusual replies. A successful connection ends in ExpectBannerAndEcho,
 * which shows that no byte behind the proxy's reply was lost. A failed one must leave an error and
 * a closed socket. Tests that search the socket log clear it first, so that they judge their own
 * connection.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "commonlib/base/base64.h"
#include "net/sock.h"
#include "net/sockresult.h"
#include "netpeers.h"
#include "proxylog.h"
#include "scopedenvironment.h"

namespace HARBIX_TEST_FILE {

namespace {

const CInetAddressList kLoopback("127.0.0.1");
const std::string kBanner = "SSH-2.0-OpenSSH_9.2 Stand-in\r\n";

CProxyParameters Proxy(int type, std::uint16_t port, const char* user, const char* password) {
  CProxyParameters p;
  p.Set(type, PROXY_HTTP_AUTH_BASIC, "127.0.0.1", std::to_string(port), user, password, "", "", 2);
  return p;
}

// The banner first (sent by the server right after connect), then an echo.
void ExpectBannerAndEcho(CSock& sock) {
  // The banner is read before anything is sent, so one lost behind the proxy's reply shows up here
  // and not as a shifted echo.
  EXPECT_EQ(RecvBytes(sock, kBanner.size()), kBanner);
  std::string payload(100000, 'p');
  // The repeating alphabet makes lost or moved bytes visible unless the shift is a multiple of 26.
  // RecvBytes takes at most 4096 bytes at a time, so the echo needs 25 reads or more.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + i % 26);
  // ASSERT leaves only this helper; the test that called it goes on.
  ASSERT_TRUE(sock.Send(payload.data(), static_cast<int>(payload.size()))) << sock.GetLastErrorText();
  EXPECT_EQ(RecvBytes(sock, payload.size()), payload);
}

std::string TempFolder(const char* tag) {
  // mkdtemp replaces the six X in place and creates the folder, so it needs a writable string. No
  // separator is put between the base and the name. A failure gives an empty string.
  std::string pattern = TestTempBase() + "net-" + tag + "-XXXXXX";
  char* made = mkdtemp(pattern.data());
  return made ? std::string(made) : std::string();
}

// tinyproxy with Basic authentication on a free loopback port, allowed to
// connect to `targetPort` only.
class Tinyproxy {
 public:
  explicit Tinyproxy(std::uint16_t targetPort) {
    m_folder = TempFolder("tinyproxy");
    m_port = FreeLoopbackPort();
    std::ofstream conf(m_folder + "/tinyproxy.conf");
    conf << "Port " << m_port << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\n"
         << "BasicAuth user pass\nConnectPort " << targetPort << "\nAllow 127.0.0.1\nLogLevel Info\n"
         << "LogFile \"" << m_folder << "/tinyproxy.log\"\nPidFile \"" << m_folder << "/tinyproxy.pid\"\n";
    // Closing writes the buffered text out before tinyproxy reads the file.
    conf.close();
    // With -d tinyproxy stays in the foreground, so the process id kept by ChildProcess is the
    // proxy's own and its SIGTERM stops the right process.
    m_process = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", m_folder + "/tinyproxy.conf"});
    // Started() only says that a process was created; the proxy can be used once its port is
    // listening.
    m_ready = m_process->Started() && WaitListening(m_port);
  }
  ~Tinyproxy() {
    // Ends the proxy and waits for it before the folder goes, because its log and pid file are in
    // there. Left to the member's own destructor, this would happen after the removal.
    m_process.reset();
    std::error_code ec;
    // The overload with an error code reports a failed removal there instead of throwing, which
    // would end the test program from inside a destructor.
    std::filesystem::remove_all(m_folder, ec);
  }
  bool Ready() const { return m_ready; }
  std::uint16_t Port() const { return m_port; }

 private:
  std::string m_folder;
  std::uint16_t m_port = 0;
  std::unique_ptr<ChildProcess> m_process;
  bool m_ready = false;
};

class Microsocks {
 public:
  Microsocks() {
    m_port = FreeLoopbackPort();
    // The settings are all on the command line, so there is no folder to remove, and m_process
    // stops the program when it is destroyed.
    m_process = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(m_port), "-u", "sockuser", "-P", "sockpass"});
    m_ready = m_process->Started() && WaitListening(m_port);
  }
  bool Ready() const { return m_ready; }
  std::uint16_t Port() const { return m_port; }

 private:
  std::uint16_t m_port = 0;
  std::unique_ptr<ChildProcess> m_process;
  bool m_ready = false;
};

}  // namespace

TEST(ProxyHttp, TinyproxyWithBasicAuthReachesTheEchoServer) {
  if (!ToolInstalled("/usr/bin/tinyproxy")) GTEST_SKIP() << "tinyproxy is not installed (Debian package tinyproxy)";
  LoopbackPeer echo(EchoWithBanner(kBanner));
  // The echo server has to exist first, since its port is written into the proxy's configuration.
  Tinyproxy proxy(echo.Port());
  ASSERT_TRUE(proxy.Ready()) << "tinyproxy did not start";
  SockLog().Clear();

  CSock sock("via-http");
  CProxyParameters p = Proxy(PROXY_TYPE_HTTP, proxy.Port(), "user", "pass");
  ASSERT_TRUE(sock.Connect(kLoopback, echo.Port(), &p)) << sock.GetLastErrorText() << " " << sock.GetProxyErrorText();
  ExpectBannerAndEcho(sock);

  std::string log = SockLog().Text();
  // Must be found, or the two searches below would also pass on an empty log.
  EXPECT_NE(log.find("Proxy negociation successful."), std::string::npos);
  // Basic authentication sends "user:pass" in Base64, so a logged request header would show the
  // password in this form; 9 is the length of that text.
  EXPECT_EQ(log.find(Base64EncodeToString("user:pass", 9)), std::string::npos) << "credentials logged";
  EXPECT_EQ(log.find("pass'"), std::string::npos);
}

TEST(ProxyHttp, TinyproxyRefusesAWrongPassword) {
  if (!ToolInstalled("/usr/bin/tinyproxy")) GTEST_SKIP() << "tinyproxy is not installed (Debian package tinyproxy)";
  LoopbackPeer echo(EchoWithBanner(kBanner));
  Tinyproxy proxy(echo.Port());
  ASSERT_TRUE(proxy.Ready()) << "tinyproxy did not start";
  CSock sock("via-http-bad");
  CProxyParameters p = Proxy(PROXY_TYPE_HTTP, proxy.Port(), "user", "wrong");
  EXPECT_FALSE(sock.Connect(kLoopback, echo.Port(), &p));
  EXPECT_EQ(sock.GetResultCode(), static_cast<DWORD>(SOCK_RESULT_PROXY_REPLY));
  // tinyproxy answers 401 here and not 407, so the status text is passed on as it came, without
  // the "Unable to authenticate" wording that belongs to 407.
  EXPECT_EQ(sock.GetProxyErrorText(), "Proxy error : 401 Unauthorized");
  EXPECT_FALSE(sock.IsOpen());
}

TEST(ProxySocks5, MicrosocksWithUserAndPasswordReachesTheEchoServer) {
  if (!ToolInstalled("/usr/bin/microsocks")) GTEST_SKIP() << "microsocks is not installed (Debian package microsocks)";
  LoopbackPeer echo(EchoWithBanner(kBanner));
  Microsocks proxy;
  ASSERT_TRUE(proxy.Ready()) << "microsocks did not start";
  SockLog().Clear();

  CSock sock("via-socks5");
  CProxyParameters p = Proxy(PROXY_TYPE_SOCKS5, proxy.Port(), "sockuser", "sockpass");
  ASSERT_TRUE(sock.Connect(kLoopback, echo.Port(), &p)) << sock.GetLastErrorText() << " " << sock.GetProxyErrorText();
  ExpectBannerAndEcho(sock);
  std::string log = SockLog().Text();
  EXPECT_NE(log.find("Socks5 authentication accepted."), std::string::npos);
  EXPECT_EQ(log.find("sockpass"), std::string::npos) << "password logged";
  // The eight letters of the password as a spaced hex dump. SOCKS5 sends user and password as
  // plain bytes, so a dump of the sent data would show them like this.
  EXPECT_EQ(log.find("73 6F 63 6B 70 61 73 73"), std::string::npos) << "password dumped";
}

TEST(ProxySocks5, MicrosocksRefusesAWrongPassword) {
  if (!ToolInstalled("/usr/bin/microsocks")) GTEST_SKIP() << "microsocks is not installed (Debian package microsocks)";
  Microsocks proxy;
  ASSERT_TRUE(proxy.Ready()) << "microsocks did not start";
  CSock sock("via-socks5-bad");
  CProxyParameters p = Proxy(PROXY_TYPE_SOCKS5, proxy.Port(), "sockuser", "nope");
  // The login fails before a destination is asked for, so nothing has to listen on port 9 and the
  // test needs no echo server.
  EXPECT_FALSE(sock.Connect(kLoopback, 9, &p));
  EXPECT_EQ(sock.GetResultCode(), static_cast<DWORD>(SOCK_RESULT_PROXY_REPLY));
  EXPECT_FALSE(sock.IsOpen());
}

// A SOCKS4 stand-in that checks the request bytes, then grants and sends the
// destination's banner in the same write as its reply.
TEST(ProxySocks4, StandInChecksTheRequestAndTheBannerBehindTheReplyIsKept) {
  std::atomic<bool> requestOk{false};
  const std::uint16_t destinationPort = 2222;
  // The handler holds requestOk by reference; declared before the peer, it is destroyed after it.
  LoopbackPeer proxy([&](int fd) {
    std::string head;
    std::string user;
    if (!ReadExact(fd, &head, 8) || !ReadUntil(fd, &user, std::string(1, '\0'))) return;
    // Version 4, command 1 (connect), the port with its high byte first, then the address. 2222 is
    // 0x08AE, so the port bytes are 08 AE.
    const std::string expected{
        0x04, 0x01, static_cast<char>(destinationPort >> 8), static_cast<char>(destinationPort & 0xFF), 127, 0, 0, 1};
    // The user id is compared together with the NUL that ends it; the length 6 keeps that NUL in
    // the literal.
    requestOk = head == expected && user == std::string("alice\0", 6);
    // The braces make a string of exactly these eight bytes, zeros included; 90 means granted. The
    // client must take eight bytes as the reply and leave the rest for Recv.
    SendAll(fd, std::string{0x00, 90, 0, 0, 0, 0, 0, 0} + kBanner);
    EchoLoop(fd);
  });
  CSock sock("via-socks4");
  CProxyParameters p = Proxy(PROXY_TYPE_SOCKS4, proxy.Port(), "alice", "");
  ASSERT_TRUE(sock.Connect(kLoopback, destinationPort, &p)) << sock.GetProxyErrorText();
  EXPECT_TRUE(requestOk);
  ExpectBannerAndEcho(sock);
}

TEST(ProxySocks4, RefusalsAndShortReplies) {
  struct Case {
    std::string reply;
    const char* error;
  } cases[] = {
      {std::string{0, 91, 0, 0, 0, 0, 0, 0}, "Socks4 reply: connection failed."},
      {std::string{0, 93, 0, 0, 0, 0, 0, 0}, "Socks4 reply: bad user id."},
      {std::string{0, 90, 0, 0, 0, 0}, "Socks4 reply : bad reply length (6 != 8)"},
  };
  // The second reply byte holds the result, and 91 and 93 each have a text of their own. The third
  // case says 90, granted, but has only six bytes, so it must fail in spite of that code.
  for (const Case& c : cases) {
    LoopbackPeer proxy([&](int fd) {
      std::string head, user;
      if (ReadExact(fd, &head, 8) && ReadUntil(fd, &user, std::string(1, '\0'))) SendAll(fd, c.reply);
      // Ends the data, so that the client learns at once that no more than six bytes will come
      // instead of waiting for the other two.
      shutdown(fd, SHUT_WR);
    });
    CSock sock("socks4-refused");
    CProxyParameters p = Proxy(PROXY_TYPE_SOCKS4, proxy.Port(), "", "");
    EXPECT_FALSE(sock.Connect(kLoopback, 22, &p));
    EXPECT_EQ(sock.GetResultCode(), static_cast<DWORD>(SOCK_RESULT_PROXY_REPLY));
    EXPECT_EQ(sock.GetProxyErrorText(), c.error);
    EXPECT_FALSE(sock.IsOpen());
  }
}

TEST(ProxySocks5, StandInRepliesSplitAcrossWritesAndMethodRefusals) {
  // Every reply byte in a write of its own: the replies are read by length.
  LoopbackPeer trickle([](int fd) {
    std::string got;
    // The pause makes it likely that each byte travels alone. The 10-byte reply and the 30-byte
    // banner together take at least 40 x 2 = 80 ms.
    auto slow = [fd](const std::string& bytes) {
      for (char c : bytes) {
        SendAll(fd, std::string(1, c));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    };
    // Version 5, one method offered, method 0 (no authentication). The braces matter:
    // std::string{5, 0} is the two bytes 5 and 0, while std::string(5, 0) would be five NULs.
    if (!ReadExact(fd, &got, 3) || got != std::string{5, 1, 0}) return;
    slow(std::string{5, 0});
    // The connect request for an IPv4 address: 4 leading bytes, 4 of address and 2 of port.
    if (!ReadExact(fd, &got, 10)) return;
    // The second byte, 0, means success, and 0x1F 0x40 is port 8000. The banner trickles too, so
    // RecvBytes has to collect it from several reads.
    slow(std::string{5, 0, 0, 1, 127, 0, 0, 1, 0x1F, 0x40} + kBanner);
    EchoLoop(fd);
  });
  CSock sock("socks5-trickle");
  CProxyParameters p = Proxy(PROXY_TYPE_SOCKS5, trickle.Port(), "", "");
  ASSERT_TRUE(sock.Connect(kLoopback, 8000, &p)) << sock.GetProxyErrorText();
  ExpectBannerAndEcho(sock);

  // The greeting is 4 bytes here, one more than above, because a second method is offered. FF
  // accepts none of them, 1 picks GSSAPI, which the client does not support, and the last reply
  // begins with version 4 instead of 5.
  struct Case {
    std::string methodReply;
    const char* error;
  } cases[] = {
      {std::string{5, static_cast<char>(0xFF)}, "Socks5 reply : authentication methods not accepted"},
      {std::string{5, 1}, "Socks5 : authentication method 'GSSAPI' not supported"},
      {std::string{4, 0}, "Socks5 reply : protocol error"},
  };
  for (const Case& c : cases) {
    LoopbackPeer proxy([&](int fd) {
      std::string got;
      if (ReadExact(fd, &got, 4)) SendAll(fd, c.methodReply);
    });
    CSock refused("socks5-refused");
    CProxyParameters q = Proxy(PROXY_TYPE_SOCKS5, proxy.Port(), "u", "p");
    EXPECT_FALSE(refused.Connect(kLoopback, 22, &q));
    EXPECT_EQ(refused.GetProxyErrorText(), c.error);
    EXPECT_FALSE(refused.IsOpen());
  }
}

TEST(ProxyHttp, StandInRepliesAreJudgedByTheirStatusLine) {
  // The first case cuts the status line in two and sends the banner right behind the blank line.
  // The second has status 200 but no text after it and is refused as malformed, so the number
  // alone does not open the tunnel.
  struct Case {
    std::vector<std::string> writes;  // written one by one after the request
    bool ok;
    const char* error;
  } cases[] = {
      {{"HTTP/1.1 200 Connection", " established\r\n", "\r\n" + kBanner}, true, ""},
      {{"HTTP/1.0 200\r\n\r\n"}, false, "Proxy HTTP reply : not a HTTP header"},
      {{"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"}, false, "Proxy error : 403 Forbidden"},
      {{"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n"},
       false,
       "Proxy error : Unable to authenticate [407 Proxy Authentication Required]"},
  };
  for (const Case& c : cases) {
    std::atomic<bool> requestOk{false};
    LoopbackPeer proxy([&](int fd) {
      std::string request;
      if (!ReadUntil(fd, &request, "\r\n\r\n")) return;
      requestOk = request ==
                  "CONNECT 127.0.0.1:2200 HTTP/1.1\r\nHost: 127.0.0.1:2200\r\nProxy-Connection: keep-alive\r\n"
                  "Content-Length: 0\r\n\r\n";
      for (const std::string& w : c.writes) {
        SendAll(fd, w);
        // Without the pause the pieces could arrive in a single read, and the split status line
        // would go untested.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      // Only an opened tunnel has something to echo; after a refusal the handler just returns.
      if (c.ok) EchoLoop(fd);
    });
    CSock sock("http-standin");
    CProxyParameters p = Proxy(PROXY_TYPE_HTTP, proxy.Port(), "", "");
    EXPECT_EQ(sock.Connect(kLoopback, 2200, &p), c.ok ? TRUE : FALSE) << sock.GetProxyErrorText();
    EXPECT_TRUE(requestOk);
    if (c.ok) {
      EXPECT_TRUE(sock.HasPending());  // the banner came in the reply's last segment
      ExpectBannerAndEcho(sock);
    } else {
      EXPECT_EQ(sock.GetResultCode(), static_cast<DWORD>(SOCK_RESULT_PROXY_REPLY));
      EXPECT_EQ(sock.GetProxyErrorText(), c.error);
      EXPECT_FALSE(sock.IsOpen());
    }
  }
}

TEST(ProxyTimeout, SilentProxyFailsWithinTheConnectBound) {
  for (int type : {PROXY_TYPE_HTTP, PROXY_TYPE_SOCKS4, PROXY_TYPE_SOCKS5}) {
    LoopbackPeer proxy([](int) {});  // accepts, reads nothing, says nothing
    CSock sock("silent-proxy");
    // Set before Connect, because the bound must cover the wait for the proxy's reply. The TCP
    // connection to the proxy itself succeeds.
    sock.SetTimeouts(300, 300);
    CProxyParameters p = Proxy(type, proxy.Port(), "u", "p");
    EXPECT_FALSE(sock.Connect(kLoopback, 22, &p));
    // Each protocol needs an answer to its first message, so the same time-out text is expected
    // for all three; the type is printed to tell which one failed.
    EXPECT_EQ(sock.GetLastErrorText(), "Wait for reading datas timed out. (9949)") << type;
    EXPECT_FALSE(sock.IsOpen());
  }
}

TEST(ProxyTimeout, ProxyTypeNoneOrMissingPortConnectsDirectly) {
  LoopbackPeer echo(EchoWithBanner(kBanner));
  // This one names port 1 as the proxy's, yet the connection must reach the echo server's port, so
  // the type alone switches the proxy off.
  CProxyParameters none = Proxy(PROXY_TYPE_NONE, 1, "", "");
  CProxyParameters noPort;
  noPort.Set(PROXY_TYPE_SOCKS5, 0, "127.0.0.1", "", "", "", "", "", 2);
  for (const CProxyParameters* p : {&none, &noPort}) {
    CSock sock("direct");
    // The echo server would answer a proxy handshake with its banner and the handshake's own
    // bytes. Success followed by a clean echo shows that none was sent.
    ASSERT_TRUE(sock.Connect(kLoopback, echo.Port(), p));
    ExpectBannerAndEcho(sock);
  }
}

}  // namespace HARBIX_TEST_FILE
