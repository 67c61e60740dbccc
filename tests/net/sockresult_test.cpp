/*
 * Checks how socket failures become a Winsock number and then a readable text. WsaErrorFromErrno
 * converts errno values and WsaErrorFromGai converts getaddrinfo results, while the layer's own
 * codes need no conversion. All of them end in SockResultText, which looks the code up in a table
 * and, for a code not found there, gives the text of FormatErrorText.
 */
#include "net/sockresult.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>
#include <string>

#include "commonlib/base/errortext.h"
#include "platform/winerror.h"

namespace HARBIX_TEST_FILE {

namespace {

// One row checks both steps: err is converted, and the converted code, not the expected one, is
// then turned into text. The text ends with the number in parentheses.
struct ErrnoCase {
  int err;
  DWORD code;
  const char* text;
};

}  // namespace

TEST(SockResult, ErrnoMapsToWinsockCodeAndText) {
  const ErrnoCase cases[] = {
      {ECONNREFUSED, 10061, "The attempt to connect was forcefully rejected. (10061)"},
      {ETIMEDOUT, 10060, "Attempt to connect timed out without establishing a connection. (10060)"},
      {EHOSTUNREACH, 10065, "Host unreachable (10065)"},
      {ECONNRESET, 10054, "The virtual circuit was reset by the remote side. (10054)"},
      {EADDRINUSE, 10048,
       "The specified address is already in use. (See the SO_REUSEADDR socket option under setsockopt.) (10048)"},
      {ENETUNREACH, 10051, "The network can't be reached from this host at this time. (10051)"},
      {ENOTCONN, 10057, "The socket is not connected. (10057)"},
      {EINTR, 10004, "The (blocking) call was canceled. (10004)"},
      {EBADF, 10009, "WSAEBADF ??? (10009)"},
      {0, 0, "Successful request. (0)"},
  };
  for (const ErrnoCase& c : cases) {
    DWORD code = WsaErrorFromErrno(c.err);
    EXPECT_EQ(code, c.code) << c.err;
    EXPECT_EQ(SockResultText(code), c.text) << c.err;
  }
}

TEST(SockResult, OwnCodesAndResolverCodes) {
  EXPECT_EQ(SockResultText(9949), "Wait for reading datas timed out. (9949)");
  EXPECT_EQ(SockResultText(9898), "Unable to read proxy connection reply. (9898)");
  EXPECT_EQ(SockResultText(9899), "Unable to send proxy connection request. (9899)");
  EXPECT_EQ(SockResultText(9948), "Connection closed by remote host. (9948)");
  EXPECT_EQ(SockResultText(WsaErrorFromGai(EAI_NONAME)), "Authoritative Answer Host not found. (11001)");
  EXPECT_EQ(SockResultText(WsaErrorFromGai(EAI_AGAIN)), "Non-Authoritative Host not found, or SERVERFAIL. (11002)");
}

TEST(SockResult, UnknownCodeRendersThatCodeNotTheThreadsLastError) {
  // Plants error 2 as the thread's last error. If the fallback read the last error instead of its
  // argument, the text would describe this one.
  SetLastError(ERROR_FILE_NOT_FOUND);
  std::string text = SockResultText(WSAEPFNOSUPPORT);  // 10046, not in the layer's table
  EXPECT_EQ(text, FormatErrorText(WSAEPFNOSUPPORT));
  EXPECT_NE(text.find("10046"), std::string::npos) << text;
  // "(2/" would be the trace of the planted error in the text.
  EXPECT_EQ(text.find("(2/"), std::string::npos) << text;
}

}  // namespace HARBIX_TEST_FILE
