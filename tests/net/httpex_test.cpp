// The HTTP client's own rules, against plain HTTP peers on 127.0.0.1: the
// status line and headers, replies of any status, URLs that do not split,
// and the texts that hide secrets.
#include "net/httpex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "commonlib/jsonitem.h"
#include "commonlib/secretmembers.h"
#include "netpeers.h"
#include "platform/winerror.h"

namespace HARBIX_TEST_FILE {

namespace {

// A peer that reads one request head and answers `reply` as it stands.
std::function<void(int)> Answer(const std::string& reply) {
  // The lambda holds its own copy of the reply, because the peer calls it after Answer has
  // returned. If the connection ends before the blank line that closes a request head, nothing is
  // sent.
  return [reply](int fd) {
    std::string head;
    if (ReadUntil(fd, &head, "\r\n\r\n")) SendAll(fd, reply);
  };
}

// Each row pairs a status line with the code the transfer reported. A line that holds a usable
// three-digit code decides alone, as 404 does against a transfer of -1; otherwise the transfer's
// code is the answer, and -1 stands for none.
TEST(HttpEx, StatusCodeFromTheStatusLine) {
  struct Case {
    const char* line;
    // Goes into TransferStatus. A 0 here is no code either: the row with the broken line and
    // transfer 0 expects -1, not 0.
    int transfer;
    int expected;
  } cases[] = {
      {"HTTP/1.1 404 Not Found", -1, 404},
      {"HTTP/1.1 200 OK", 200, 200},
      {"HTTP/1.1 200", -1, -1},     // two words, nothing else known
      {"HTTP/1.1 200 ", 200, 200},  // no reason phrase: the transfer's code
      {"[NotInitialized]", -1, -1},
      // A code is three digits: anything else is no code, whatever the
      // words around it.
      {"HTTP/1.1 -200 OK", -1, -1},
      {"HTTP/#\xff.1 -200 :ecret c", 0, -1},
      {"HTTP/1.1 +200 OK", 200, 200},
      {"HTTP/1.1 2000 OK", -1, -1},
      {"HTTP/1.1 20x OK", -1, -1},
      {"HTTP/1.1 099 OK", -1, 99},
  };
  for (const Case& c : cases) {
    CHTTPEx::CHTTPHeaders h;
    h.StatusLine = c.line;
    h.TransferStatus = c.transfer;
    EXPECT_EQ(h.GetStatusCode(), c.expected) << c.line;
  }
}

TEST(HttpEx, RawHeaderBlockParse) {
  const char raw[] = "HTTP/1.1 200 OK\0X-SessionId: abc\0Content-Type:   text/plain\0  Odd  \0\0";
  // The length is passed explicitly because the literal contains NULs, at which a plain C string
  // would end. Subtracting 1 drops the terminator the language adds and keeps the two written at
  // the end.
  std::string block(raw, sizeof raw - 1);
  CHTTPEx::CHTTPHeaders h;
  h.Parse(block);
  EXPECT_EQ(h.StatusLine, "HTTP/1.1 200 OK");
  // Status line and closing empty piece do not count, so three headers remain. The last has no
  // colon: it is still kept, with its blanks trimmed, as a name with an empty value.
  ASSERT_EQ(h.GetCount(), 3);
  // The block spells it X-SessionId, so this lookup passes only if the case of header names is
  // ignored.
  EXPECT_EQ(h.GetHeader("x-sessionid"), "abc");
  EXPECT_EQ(h.GetValue(1), "text/plain");
  EXPECT_EQ(h.GetName(2), "Odd");
  EXPECT_EQ(h.GetValue(2), "");
  // Index 7 lies past the last header, which is 2; the answer is an empty string and not a
  // failure.
  EXPECT_EQ(h.GetName(7), "");
  CHTTPEx::CHTTPHeaders copy;
  copy = h;
  EXPECT_EQ(copy.GetCount(), 3);
  EXPECT_EQ(copy.StatusLine, h.StatusLine);
}

// The same 404 is requested twice from one client: first with the default options, where it is a
// failure, then with option 1, where the reply can be read like any other.
TEST(HttpEx, AnErrorStatusFailsUnlessAnyStatusIsAccepted) {
  LoopbackPeer peer(Answer("HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\nX-Test: yes\r\n\r\nno"));
  std::string url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/page";
  CHTTPEx http;
  ASSERT_TRUE(http.Open("TrevaloHttpAgent/1.0", INTERNET_OPEN_TYPE_DIRECT, "", "", 0));
  {
    CHTTPEx::CRequest request;
    EXPECT_FALSE(http.HttpGet(request, "GET", url.c_str(), nullptr, 0, nullptr, 0, 0, 0, 0, 0));
    EXPECT_EQ(http.GetOwnLastMessage(), "HttpGet: Header status: HTTP/1.1 404 Not Found");
    // The text is kept both in the client object and behind a static call, for callers that no
    // longer have the object at hand.
    EXPECT_EQ(CHTTPEx::GetLastMessage(), "HttpGet: Header status: HTTP/1.1 404 Not Found");
  }
  http.SetOptions(1);
  CHTTPEx::CRequest request;
  ASSERT_TRUE(http.HttpGet(request, "GET", url.c_str(), nullptr, 0, nullptr, 0, 0, 0, 0, 0));
  EXPECT_EQ(request.Reply.GetStatusCode(), 404);
  EXPECT_EQ(request.Reply.GetHeader("x-test"), "yes");
  char buffer[16];
  DWORD n = 0;
  DWORD available = 0;
  // The count is what is still unread, not the body's full length: the two bytes of "no" give 2,
  // then 1 after a one-byte read, then 0.
  ASSERT_TRUE(InternetQueryDataAvailable(request, &available));
  EXPECT_EQ(available, 2u);
  ASSERT_TRUE(InternetReadFile(request, buffer, 1, &n));
  EXPECT_EQ(std::string(buffer, n), "n");
  ASSERT_TRUE(InternetQueryDataAvailable(request, &available));
  EXPECT_EQ(available, 1u);
  ASSERT_TRUE(InternetReadFile(request, buffer, sizeof buffer, &n));
  EXPECT_EQ(std::string(buffer, n), "o");
  ASSERT_TRUE(InternetQueryDataAvailable(request, &available));
  EXPECT_EQ(available, 0u);
  // Reading at the end of the body succeeds with a count of 0. A read loop must therefore stop on
  // the count, since the return value does not change.
  ASSERT_TRUE(InternetReadFile(request, buffer, sizeof buffer, &n));
  EXPECT_EQ(n, 0u);
  // A request that was never sent has no body to tell of.
  CHTTPEx::CRequest unsent;
  // The 7 is a marker: finding 0 afterwards shows that the failing call wrote the variable itself.
  available = 7;
  EXPECT_FALSE(InternetQueryDataAvailable(unsent, &available));
  EXPECT_EQ(available, 0u);
  EXPECT_EQ(GetLastError(), 12018u);
}

// The line "HTTP/1.1 200" alone yields -1 in the table of the first test. Over a real connection
// the transfer supplies 200, so GetStatusCode has a code to return and HttpGet succeeds.
TEST(HttpEx, AStatusLineWithoutReasonPhraseIsASuccess) {
  LoopbackPeer peer(Answer("HTTP/1.1 200\r\nContent-Length: 2\r\n\r\n{}"));
  std::string url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/";
  CHTTPEx http;
  ASSERT_TRUE(http.Open("agent", INTERNET_OPEN_TYPE_DIRECT, "", "", 0));
  CHTTPEx::CRequest request;
  ASSERT_TRUE(http.HttpGet(request, "GET", url.c_str(), nullptr, 0, nullptr, 0, 0, 0, 0, 0))
      << http.GetOwnLastMessage();
  EXPECT_EQ(request.Reply.StatusLine, "HTTP/1.1 200");
  EXPECT_EQ(request.Reply.GetStatusCode(), 200);
}

TEST(HttpEx, RedirectsAreFollowedWithinTheScheme) {
  // The target has to exist before the first peer, because its port number becomes part of the
  // Location header that the first peer sends.
  LoopbackPeer target(Answer("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone"));
  std::string location = "http://127.0.0.1:" + std::to_string(target.Port()) + "/final";
  LoopbackPeer first(Answer("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n"));
  std::string url = "http://127.0.0.1:" + std::to_string(first.Port()) + "/start";
  CHTTPEx http;
  ASSERT_TRUE(http.Open("agent", INTERNET_OPEN_TYPE_DIRECT, "", "", 0));
  CHTTPEx::CRequest request;
  ASSERT_TRUE(http.HttpGet(request, "GET", url.c_str(), nullptr, 0, nullptr, 0, 0, 0, 0, 0));
  EXPECT_EQ(request.Reply.StatusLine, "HTTP/1.1 200 OK");  // the final reply's block only
  // The one header is the final reply's Content-Length. Had the 302's block been kept as well, its
  // Location and its own Content-Length would be counted too.
  EXPECT_EQ(request.Reply.GetCount(), 1);
  CHTTPEx::CRequest stay;
  http.SetOptions(1);
  // With this flag the 302 is itself the final reply. Option 1, set just before, makes any status
  // acceptable, so the request succeeds and the code can be checked.
  ASSERT_TRUE(http.HttpGet(stay, "GET", url.c_str(), nullptr, 0, nullptr, 0, 0, INTERNET_FLAG_NO_AUTO_REDIRECT, 0, 0));
  EXPECT_EQ(stay.Reply.GetStatusCode(), 302);
}

TEST(HttpEx, ASilentPeerRunsOutOfTime) {
  LoopbackPeer peer([](int fd) {
    std::string head;
    ReadUntil(fd, &head, "\r\n\r\n");
    char c;
    // Holds the connection open without answering. If the handler returned here, the client could
    // see a closed connection instead of running into its time limit.
    recv(fd, &c, 1, 0);  // until the client gives up
  });
  std::string url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/";
  CHTTPEx http;
  http.SetTimeouts(1000, 1000, 1500);
  ASSERT_TRUE(http.Open("agent", INTERNET_OPEN_TYPE_DIRECT, "", "", 0));
  CHTTPEx::CRequest request;
  EXPECT_FALSE(http.HttpGet(request, "GET", url.c_str(), nullptr, 0, nullptr, 0, 0, 0, 0, 0));
  // The text gives one number twice, in decimal and as eight hexadecimal digits: 12002 is 2EE2h.
  EXPECT_NE(http.GetOwnLastMessage().find("The operation timed out (12002/00002EE2h)"), std::string::npos)
      << http.GetOwnLastMessage();
}

TEST(HttpEx, AUrlThatDoesNotSplitOpensNoHandle) {
  CHTTPEx http;
  ASSERT_TRUE(http.Open("agent", INTERNET_OPEN_TYPE_DIRECT, "", "", 0));
  // Three ways to fail: no scheme at all, a scheme that is not accepted, and an accepted scheme
  // with no host after it.
  for (const char* url : {"not a url", "ftp://127.0.0.1/x", "https://"}) {
    CHTTPEx::CRequest request;
    EXPECT_FALSE(http.HttpGet(request, "GET", url, nullptr, 0, nullptr, 0, 0, 0, 0, 0));
    EXPECT_EQ(http.GetOwnLastMessage().rfind("Unable to explode URL '", 0), 0u) << http.GetOwnLastMessage();
    // Both handles are still null, so the URL is rejected before a connection or request is
    // opened. A fresh request in each pass keeps one URL from affecting the next.
    EXPECT_EQ(request.ConnectHandle, nullptr);
    EXPECT_EQ(request.RequestHandle, nullptr);
  }
}

TEST(HttpEx, NothingConnectsToAClosedPort) {
  CHTTPEx http;
  ASSERT_TRUE(http.Open("agent", INTERNET_OPEN_TYPE_DIRECT, "", "", 0));
  std::string url = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/";
  CHTTPEx::CRequest request;
  EXPECT_FALSE(http.HttpGet(request, "GET", url.c_str(), nullptr, 0, nullptr, 0, 0, 0, 0, 0));
  EXPECT_NE(http.GetOwnLastMessage().find("A connection with the server could not be established (12029/"),
            std::string::npos)
      << http.GetOwnLastMessage();
}

// A proxy that refuses the tunnel: a 407 after the account (or with none
// given) says what the proxy refused, not that the connection was reset;
// another refusal keeps the transport's text.
TEST(HttpEx, AProxyRefusingTheTunnelSaysWhatItRefused) {
  struct Case {
    const char* user;
    const char* password;
    const char* status;  // the proxy's answer to every CONNECT
    const char* expected;
    // Whether any CONNECT carried the account. It is false in the 403 row although an account is
    // set: the account goes out only once a 407 has asked for it.
    bool accountSent;
  } cases[] = {
      {"puser", "not-the-one", "407 Proxy Authentication Required",
       "The proxy refused the proxy account (407 Proxy Authentication Required): check the proxy's user name and "
       "password",
       true},
      {"", "", "407 Proxy Authentication Required",
       "The proxy asks for an account (407 Proxy Authentication Required): set the proxy's user name and password",
       false},
      {"puser", "any", "403 Forbidden", "The connection with the server was reset (12031/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " " + c.status);
    // Atomic because the peer's handler runs while the test's own thread waits inside HttpGet.
    // Both are declared before the proxy, whose handler refers to them, and so outlive it.
    std::atomic<bool> accountSent{false};
    std::atomic<int> connects{0};
    LoopbackPeer proxy([&](int fd) {
      // One connection may carry several CONNECTs, first without and then with the account, so
      // heads are answered until no further one arrives.
      for (;;) {
        std::string head;
        if (!ReadUntil(fd, &head, "\r\n\r\n")) return;
        if (head.rfind("CONNECT 127.0.0.1:9 ", 0) == 0) ++connects;
        if (head.find("\r\nProxy-Authorization: Basic ") != std::string::npos) accountSent = true;
        // The zero Content-Length marks the end of the refusal, so the client can send its next
        // CONNECT on the same connection.
        SendAll(fd, std::string("HTTP/1.1 ") + c.status +
                        "\r\nProxy-Authenticate: Basic realm=\"stand-in\"\r\nContent-Length: 0\r\n\r\n");
      }
    });
    CHTTPEx http;
    const std::string at = "127.0.0.1:" + std::to_string(proxy.Port());
    ASSERT_TRUE(http.Open("agent", INTERNET_OPEN_TYPE_PROXY, at.c_str(), "", 0));
    if (c.user[0] != '\0') http.SetRequestProxyCredentials(c.user, c.password);
    CHTTPEx::CRequest request;
    // The scheme must be https: a plain http request would be handed to the proxy without a
    // tunnel. Port 9 is never contacted, since the proxy refuses by itself.
    EXPECT_FALSE(http.HttpGet(request, "GET", "https://127.0.0.1:9/api", nullptr, 0, nullptr, 0, 0, 0, 0, 0));
    EXPECT_NE(http.GetOwnLastMessage().find(c.expected), std::string::npos) << http.GetOwnLastMessage();
    // Only a lower bound, as the client may repeat the CONNECT with the account.
    EXPECT_GE(connects.load(), 1);
    EXPECT_EQ(accountSent.load(), c.accountSent);
    // The password never stands in the text.
    EXPECT_EQ(http.GetOwnLastMessage().find("not-the-one"), std::string::npos);
  }
}

TEST(HttpEx, LogTexts) {
  EXPECT_EQ(CHTTPEx::GetAccessTypeName(3), "TypeProxy");
  EXPECT_EQ(CHTTPEx::GetAccessTypeName(9), "[UnknownProxyAccessType 9]");
  // Two flags give three names because INTERNET_FLAG_OFFLINE and INTERNET_FLAG_FROM_CACHE are the
  // same bit, and the text names both.
  EXPECT_EQ(CHTTPEx::GetOpenFlagsText(INTERNET_FLAG_ASYNC | INTERNET_FLAG_OFFLINE),
            "FlagAsync,FlagFromCache,FlagOffLine");
  EXPECT_EQ(CHTTPEx::GetOpenFlagsText(0), "");
  CHTTPEx http;
  EXPECT_EQ(http.CanonicalizeUrl("http://h/a b", 0), "http://h/a%20b");
}

TEST(SecretMembers, NamesAndTexts) {
  for (const char* name : {"rootPassword", "sshrootpwd", "QelTermSSHProxyPwd", "X-SessionId", "New-X-SessionID",
                           "contentBase64", "Authorization", "passPhrase"})
    EXPECT_TRUE(IsSecretMemberName(name)) << name;
  // Near misses that must stay readable in logs: "pwdHint" contains pwd and "content" begins like
  // contentBase64, yet neither is a secret.
  for (const char* name : {"name", "content", "sum", "sshKeyFile", "pwdHint"})
    EXPECT_FALSE(IsSecretMemberName(name)) << name;
  // The number is the length of the value without the blank after the colon: "Basic xyz" has 9
  // characters. Header names and harmless values stay as they are.
  EXPECT_EQ(HideSecretHeaders("Accept: a\nAuthorization: Basic xyz\nX-SessionId: 1234"),
            "Accept: a\nAuthorization: [hidden] (9 characters)\nX-SessionId: [hidden] (4 characters)");
  // Text that does not parse cannot be searched for secret members, so it is withheld whole and
  // only its size, 8 bytes here, is told.
  EXPECT_EQ(HideSecretsInJsonText("not json"), "[8 bytes, not JSON: not shown]");
  // One secret sits in a nested object, the other in an object inside an array, so the search has
  // to descend through both. The value "keep" shows that the rest survives.
  std::string shown = HideSecretsInJsonText(R"({"a":{"rootpassword":"x1y2","list":[{"sshrootpwd":"z9"}]},"n":"keep"})");
  EXPECT_EQ(shown.find("x1y2"), std::string::npos);
  EXPECT_EQ(shown.find("z9"), std::string::npos);
  EXPECT_NE(shown.find("keep"), std::string::npos);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
