// The negotiation that turns a TCP connection to a proxy into a tunnel to
// the destination: HTTP CONNECT (Basic or NTLMv2), SOCKS4, SOCKS5 with the
// user/password method.
//
// Replies are read by their framing, not by what one receive happens to
// give: an HTTP reply up to its empty line (and the body of a 407 that is
// answered on the same connection), SOCKS replies by their lengths. Bytes
// that the destination sent behind the last reply (a server's greeting) are
// kept for the tunnel (TakeSurplus). Every send goes out whole or fails, and
// every wait is bounded (SetBounds). Credentials are never logged: the dumps
// of requests that carry them show the credentials masked.
#pragma once

#include <string>
#include <vector>

#include "net/proxyparameters.h"
#include "net/sockio.h"
#include "platform/wintypes.h"

struct CHTTPHeader {
  std::string name;
  std::string value;
};

// A proxy's parsed HTTP reply: the headers in the order received.
class CHTTPHeaders : public std::vector<CHTTPHeader> {
 public:
  // Reads the status line and the headers up to the first empty line;
  // returns the number of headers.
  int Parse(const std::string& text);
  // The first header of that name (case ignored), or nullptr.
  const CHTTPHeader* Find(const char* name) const;

  int httpCode = 0;
  std::string httpVersion;
  std::string message;
};

enum : int {
  PROXY_STATE_FAILED = 0,
  PROXY_STATE_BUILT = 1,
  PROXY_STATE_REQUEST_SENT = 2,
  PROXY_STATE_NTLM_SENT = 3,
  PROXY_STATE_ESTABLISHED = 4,
};

enum : int {
  SOCKS5_STATUS_INIT = 0,
  SOCKS5_STATUS_WAIT_AUTH_METHOD_REPLY = 1,
  SOCKS5_STATUS_SEND_USER_PASSWORD = 2,
  SOCKS5_STATUS_WAIT_USER_PASSWORD_REPLY = 3,
  SOCKS5_STATUS_SEND_CONNECT = 4,
  SOCKS5_STATUS_WAIT_CONNECT_REPLY = 5,
};

class CProxyConnection {
 public:
  CProxyConnection();

  // The bounds of every wait of the negotiation.
  void SetBounds(const SockBounds& bounds) { m_bounds = bounds; }

  // Sends the first request; TRUE when it went out whole.
  BOOL StartNegotiation(SOCKET s, const std::string& host, const std::string& port, const CProxyParameters& parameters);
  // Reads one reply and sends what it calls for; TRUE when the reply was
  // good (GetState tells whether the tunnel is open).
  BOOL ReadReply(SOCKET s, std::string* error);

  BOOL SendHttpConnectRequest(SOCKET s, const char* ntlmType3);
  BOOL SendSocks4Request(SOCKET s);
  BOOL SendSocks5Request(SOCKET s);
  // Judge one complete reply (the HTTP one: its text up to the empty line).
  BOOL ReadHttpReply(SOCKET s, const BYTE* bytes, int count, std::string* error);
  BOOL ReadSocks4Reply(SOCKET s, const BYTE* bytes, int count, std::string* error);
  BOOL ReadSocks5Reply(SOCKET s, const BYTE* bytes, int count, std::string* error);

  int GetState() const { return m_state; }
  int GetSocks5Status() const { return m_socks5Status; }
  // The socket or time-out code of the transfer that failed, 0 when the
  // failure was the proxy's answer.
  DWORD GetTransferError() const { return m_transferError; }
  // The bytes received behind the last reply; empties them.
  std::string TakeSurplus();
  // After a failed negotiation: ProxyAccountRefusalText when the proxy
  // asked for an account or refused the one given, else empty.
  const std::string& GetAccountRefusal() const { return m_accountRefusal; }

 private:
  BOOL Send(SOCKET s, const std::string& bytes);
  // Fills m_input until it holds `size` bytes; FALSE with the error text.
  BOOL ReadBytes(SOCKET s, size_t size, std::string* error, bool acceptShort);
  BOOL ReadHttpHead(SOCKET s, std::string* head, std::string* error);
  BOOL SkipHttpBody(SOCKET s, const CHTTPHeaders& headers, std::string* error);
  BOOL ReadTransferFailure(SOCKET s, DWORD code, std::string* error);

  CProxyParameters m_parameters;
  int m_state = PROXY_STATE_BUILT;
  int m_socks5Status = SOCKS5_STATUS_INIT;
  std::string m_host;
  std::string m_port;
  SockBounds m_bounds;
  DWORD m_transferError = 0;
  std::string m_input;  // received and not yet consumed
  std::string m_accountRefusal;
};

// What a proxy's refusal says to the user: it asks for an account it was
// not given (`accountGiven` false) or refused the one it was given, with
// the proxy's own answer (`reply`, as "407 Proxy Authentication Required").
std::string ProxyAccountRefusalText(bool accountGiven, const std::string& reply);

std::string GetSocks5StatusName(int status);
std::string GetSocks5AuthMethodName(int method);
