/*
 * Checks the proxy settings object, the lookups between proxy names and numbers, the HTTP reply
 * header parser and the SOCKS5 name tables. Settings go in through Set or SetFromURLText and are
 * read back through getters, the masked settings text and the URL text. Each test builds its own
 * objects and opens no connection, so the order of tests does not matter.
 */
#include "net/proxyparameters.h"

#include <gtest/gtest.h>

#include <string>

#include "net/proxyconnection.h"

namespace HARBIX_TEST_FILE {

TEST(ProxyParameters, DefaultIsHttpBasicAndNotSet) {
  CProxyParameters p;
  EXPECT_FALSE(p.IsSet());
  EXPECT_EQ(p.GetTypeName(TRUE), "http#basic");
  EXPECT_EQ(p.GetTypeName(FALSE), "http");
  EXPECT_EQ(p.GetURLText(FALSE), "");
  // The arguments run type, authentication, host, port, user, password, domain. Here the host is
  // "gw" but the port is empty, and that is not enough to count as set.
  p.Set(PROXY_TYPE_SOCKS5, 0, "gw", "", "", "", "", "", 2);
  EXPECT_FALSE(p.IsSet());
}

TEST(ProxyParameters, NamesAndFullNames) {
  // SOCKS types drop the authentication part, so 12 leaves no trace here, while HTTP appends it
  // after '#'.
  EXPECT_EQ(GetProxyTypeFullName(4, 12), "socks4");
  EXPECT_EQ(GetProxyTypeFullName(1, 7), "http#[Unknown HTTP connect type:7]");
  EXPECT_EQ(GetProxyTypeFullName(1, 12), "http#ntlm2");
  EXPECT_EQ(GetProxyTypeName(5), "socks");
  EXPECT_EQ(GetProxyTypeName(3), "undefined");
  EXPECT_EQ(GetHttpAuthName(999), "Unknown");
  // An unrecognised name parses to 999, the number that the line above turns into "Unknown".
  EXPECT_EQ(ParseHttpAuthName("digest"), 999);
  EXPECT_EQ(ParseProxyTypeName("SOCKS5"), 5);
  EXPECT_EQ(ParseProxyTypeName("ftp"), 0);
}

TEST(ProxyParameters, SettingsTextMasksThePassword) {
  CProxyParameters p;
  p.Set(PROXY_TYPE_HTTP, PROXY_HTTP_AUTH_NTLM2, "px", "3128", "bob", "s3cret", "DOM", "ws", 2);
  EXPECT_EQ(p.GetSettingsText(),
            "ProxyHost:Port:'px:3128', ProxyType:'http#ntlm2', HttpAuth:'ntlm2', ProxyUser:'bob', "
            "ProxyPassword:'********', UserDomain:'DOM'");
  // TRUE masks the password. The seven stars do not follow the length of the six-character
  // "s3cret".
  EXPECT_EQ(p.GetURLText(TRUE), "http://DOM\\bob:*******@px:3128#ntlm2");
  EXPECT_EQ(p.GetURLText(FALSE), "http://DOM\\bob:s3cret@px:3128#ntlm2");
}

TEST(ProxyParameters, ReadsTheTextForm) {
  struct Case {
    const char* text;
    int type, auth;
    const char *host, *port, *user, *password, *domain;
  } cases[] = {
      {"socks5://u:pw@gw:1080", 5, 0, "gw", "1080", "u", "pw", ""},
      {"proxy", 1, 0, "proxy", "8080", "", "", ""},
      {"http://DOM\\u@p:3128#NTLM2", 1, 12, "p", "3128", "u", "", "DOM"},
      {"socks4://id@10.0.0.1:1081", 4, 0, "10.0.0.1", "1081", "id", "", ""},
      {"gopher://h:1", 1, 0, "h", "1", "", "", ""},
      {"http://a:b:c@d@h:9", 1, 0, "h", "9", "a", "b:c@d", ""},
  };
  // In "a:b:c@d@h:9" the first colon ends the user and the last '@' starts the host, leaving
  // "b:c@d" as password. A missing port becomes 8080 and an unknown scheme becomes HTTP.
  for (const Case& c : cases) {
    CProxyParameters p;
    p.SetFromURLText(c.text);
    EXPECT_EQ(p.GetProxyType(), c.type) << c.text;
    EXPECT_EQ(p.GetHttpAuthType(), c.auth) << c.text;
    EXPECT_EQ(p.GetHost(), c.host) << c.text;
    EXPECT_EQ(p.GetPort(), c.port) << c.text;
    EXPECT_EQ(p.GetUser(), c.user) << c.text;
    EXPECT_EQ(p.GetPassword(), c.password) << c.text;
    EXPECT_EQ(p.GetUserDomain(), c.domain) << c.text;
  }
  CProxyParameters empty;
  // A new object starts as HTTP, so empty text must actively change the type to none.
  empty.SetFromURLText("");
  EXPECT_EQ(empty.GetProxyType(), PROXY_TYPE_NONE);
}

TEST(ProxyParameters, TextFormRoundTrips) {
  for (int type : {1, 4, 5}) {
    for (int auth : {0, 12}) {
      CProxyParameters p;
      p.Set(type, auth, "host.example", "3128", "user", "pa ss", "DOM", "", 2);
      CProxyParameters q;
      q.SetFromURLText(p.GetURLText(FALSE));
      EXPECT_EQ(q.GetURLText(FALSE), p.GetURLText(FALSE));
      EXPECT_EQ(q.GetProxyType(), type);
      // The '#' suffix must survive for SOCKS types too, although their full names leave it out.
      EXPECT_EQ(q.GetHttpAuthType(), auth);
      EXPECT_EQ(q.GetPassword(), "pa ss");
    }
  }
}

TEST(ProxyHttpHeaders, ParsesStatusLineAndHeaders) {
  CHTTPHeaders h;
  EXPECT_EQ(h.Parse("HTTP/1.1 200 Connection established\r\n\r\n"), 0);
  EXPECT_EQ(h.httpCode, 200);
  EXPECT_EQ(h.httpVersion, "HTTP/1.1");
  EXPECT_EQ(h.message, "Connection established");

  // Without text after the code the status line is rejected, and the 200 of the previous Parse is
  // cleared. The result 0 is the header count, not a verdict.
  EXPECT_EQ(h.Parse("HTTP/1.0 200\r\n\r\n"), 0);
  EXPECT_EQ(h.httpCode, 0);
  EXPECT_EQ(h.httpVersion, "");

  // The blank line ends the headers, so "Ignored" is not counted. Spaces before a value are
  // dropped, those after it stay.
  EXPECT_EQ(h.Parse("HTTP/1.1 407 Auth\r\nName  :   value  \r\nbare\r\n\r\nIgnored: body\r\n"), 2);
  EXPECT_EQ(h[0].name, "Name");
  EXPECT_EQ(h[0].value, "value  ");
  EXPECT_EQ(h[1].name, "bare");
  EXPECT_EQ(h[1].value, "");
  ASSERT_NE(h.Find("NAME"), nullptr);
}

TEST(ProxySocks5, NamesOfStatusesAndMethods) {
  EXPECT_EQ(GetSocks5StatusName(3), "Socks5WaitUserPasswordReply");
  EXPECT_EQ(GetSocks5StatusName(9), "[UnknownSocks5Status]");
  EXPECT_EQ(GetSocks5AuthMethodName(1), "GSSAPI");
  EXPECT_EQ(GetSocks5AuthMethodName(7), "[UnknwonSocks5AuthenticationMethod]");
}

}  // namespace HARBIX_TEST_FILE
