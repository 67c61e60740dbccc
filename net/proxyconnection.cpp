/*
 * Opens a tunnel through a proxy by sending a request, reading one complete reply and answering it
 * until the tunnel stands or the attempt fails. StartNegotiation keeps the destination and
 * parameters and sends the first message; the caller then repeats ReadReply, which cuts one reply
 * out of m_input and passes it to the judge for the proxy type. A judge may send the next message
 * itself, so a TRUE result can still mean that another reply is due, and GetState tells which.
 * NTLM progress is kept in m_state, SOCKS5 progress in m_socks5Status, which picks both the next
 * message to send and the length of the next reply. Bytes behind the last reply stay in m_input
 * for TakeSurplus.
 */
#include "net/proxyconnection.h"

#include <netdb.h>
#include <netinet/in.h>

#include <cctype>
#include <cstring>

#include "commonlib/base/base64.h"
#include "commonlib/base/cstringex.h"
#include "commonlib/base/inetaddress.h"
#include "commonlib/base/strformat.h"
#include "logging/logfactory.h"
#include "net/ntlm.h"
#include "net/sockresult.h"

namespace {

// The static is set at the first call, not during program start-up, when g_LogFactory might not be
// constructed yet.
CLogger* ProxyLog() {
  static CLogger* const s_log = g_LogFactory.GetLogger("net.trevalo.common.socket.ProxyConnection");
  return s_log;
}

// Largest HTTP reply head and the largest 407 body that is skipped before
// the NTLM answer goes out on the same connection.
constexpr size_t kMaxHttpHead = 65536;
// 1 << 20 is 1,048,576 bytes. The limit matters because a skipped body is first collected whole in
// m_input.
constexpr size_t kMaxSkippedBody = 1 << 20;

// The port of a service name or decimal text (a name is tried first); 0
// when neither.
std::uint16_t PortOfText(const std::string& text) {
  if (text.empty()) return 0;
  // s_port is in network byte order, hence ntohs: for 443 the bytes in memory are 01 BB whatever
  // the machine's own order.
  if (servent* se = getservbyname(text.substr(0, 63).c_str(), "tcp"))
    return ntohs(static_cast<std::uint16_t>(se->s_port));
  // strtoul alone would accept leading blanks, a sign or trailing text, so anything but digits is
  // turned away first. The cast to unsigned char is needed because isdigit is undefined for
  // negative char values.
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
  }
  return static_cast<std::uint16_t>(std::strtoul(text.c_str(), nullptr, 10));
}

// The port as SOCKS wants it, high byte first: 8080 is 0x1F90 and gives the bytes 1F 90.
std::string PortBytes(const std::string& port) {
  std::uint16_t p = PortOfText(port);
  return std::string{static_cast<char>(p >> 8), static_cast<char>(p & 0xFF)};
}

// Needed for header names with blanks before the colon, which would otherwise not match in Find.
std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// The request text with the value of its Proxy-Authorization line masked.
std::string MaskAuthorization(const std::string& request) {
  // An example of the result: "Proxy-Authorization: NTLM abcd" becomes "Proxy-Authorization: NTLM
  // ********". The number of stars is fixed, so the log does not show the length of the value.
  static const char kName[] = "Proxy-Authorization: ";
  size_t at = request.find(kName);
  if (at == std::string::npos) return request;
  // sizeof counts the terminating null of kName, hence the minus 1.
  size_t begin = at + sizeof kName - 1;
  // The header line must end in CRLF: with end at npos the last substr would throw.
  // SendHttpConnectRequest masks the request after its closing lines are appended.
  size_t end = request.find("\r\n", begin);
  size_t space = request.find(' ', begin);  // keep the scheme word
  // A space found beyond the line's end belongs to a later header. Without the comparison with
  // end, a value without a scheme word would be left readable.
  if (space != std::string::npos && space < end) begin = space + 1;
  return request.substr(0, begin) + "********" + request.substr(end);
}

}  // namespace

// Clears the results of an earlier call first, so one object can parse several replies.
int CHTTPHeaders::Parse(const std::string& text) {
  clear();
  httpCode = 0;
  httpVersion.clear();
  message.clear();
  std::vector<std::string> lines;
  size_t pos = 0;
  for (;;) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      // The rest of the text is stored even when it is empty, so lines has at least one element
      // and lines[0] below is valid for an empty text too.
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  const std::string& status = lines[0];
  size_t first = status.find(' ');
  size_t second = first == std::string::npos ? std::string::npos : status.find(' ', first + 1);
  // "HTTP/1.1 200 Connection established" splits at its first two spaces into "HTTP/1.1", 200 and
  // "Connection established"; later spaces stay in the message. With fewer than two spaces the
  // fields stay cleared, which ReadHttpReply takes as not being HTTP.
  if (second != std::string::npos) {
    httpVersion = status.substr(0, first);
    // atoi gives 0 for text that is not a number, and ReadHttpReply refuses code 0.
    httpCode = std::atoi(status.substr(first + 1, second - first - 1).c_str());
    message = status.substr(second + 1);
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // The empty line ends the headers; what follows would be body text and must not be read as
    // headers.
    if (line.empty()) break;
    CHTTPHeader h;
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
      // A line without a colon is kept as a name with an empty value, so it still counts and shows
      // up in the log.
      h.name = line;
    } else {
      h.name = TrimRight(line.substr(0, colon));
      // Blanks before the value are dropped, those behind it are kept. A value of nothing but
      // blanks becomes empty.
      size_t v = line.find_first_not_of(" \t", colon + 1);
      h.value = v == std::string::npos ? "" : line.substr(v);
    }
    push_back(h);
  }
  return static_cast<int>(size());
}

// The pointer refers to an element of this vector, so it is valid until the list is changed or
// parsed anew.
const CHTTPHeader* CHTTPHeaders::Find(const char* name) const {
  for (const CHTTPHeader& h : *this) {
    if (cstr::EqualsNoCase(h.name, name)) return &h;
  }
  return nullptr;
}

// Fetches the logger when the first connection object is built instead of at the first message.
CProxyConnection::CProxyConnection() { (void)ProxyLog(); }

// Call it once the state is PROXY_STATE_ESTABLISHED. Earlier, m_input may hold part of a reply
// that the negotiation still has to read.
std::string CProxyConnection::TakeSurplus() {
  std::string out;
  out.swap(m_input);
  return out;
}

// Keeps the failure code in m_transferError, from which the judges build their error text. m_state
// is left alone; the callers decide what a failed send means. The log line gives counts, not the
// bytes.
BOOL CProxyConnection::Send(SOCKET s, const std::string& bytes) {
  size_t sent = 0;
  DWORD code = 0;
  if (SockSendAll(s, bytes.data(), bytes.size(), m_bounds, &sent, &code)) return TRUE;
  m_transferError = code;
  ProxyLog()->ErrorFormat("Proxy request send error (SocketID:%d, %u of %u byte(s) sent) %s", s,
                          static_cast<unsigned>(sent), static_cast<unsigned>(bytes.size()),
                          SockResultText(code).c_str());
  return FALSE;
}

BOOL CProxyConnection::StartNegotiation(SOCKET s, const std::string& host, const std::string& port,
                                        const CProxyParameters& parameters) {
  // Host, port and parameters are copied because later requests are built from them while replies
  // are being read: the second CONNECT of NTLM and the SOCKS5 messages after the greeting.
  m_host = host;
  m_port = port;
  m_parameters = parameters;
  m_transferError = 0;
  m_accountRefusal.clear();
  ProxyLog()->InfoFormat("Sending proxy connect request '%s' for '%s/%s'...", m_parameters.GetTypeName(TRUE).c_str(),
                         host.c_str(), port.c_str());
  BOOL sent = FALSE;
  switch (m_parameters.GetProxyType()) {
    // The null argument asks for the opening request; with NTLM that is the one carrying the
    // negotiate message.
    case PROXY_TYPE_HTTP: sent = SendHttpConnectRequest(s, nullptr); break;
    case PROXY_TYPE_SOCKS4: sent = SendSocks4Request(s); break;
    case PROXY_TYPE_SOCKS5: sent = SendSocks5Request(s); break;
    default: return FALSE;
  }
  if (!sent) return FALSE;
  // Set after the whole request went out, so a failed send does not look like a request awaiting
  // its reply.
  m_state = PROXY_STATE_REQUEST_SENT;
  return TRUE;
}

// With NTLM this runs twice on the same connection: with ntlmType3 null it sends the negotiate
// message, then ReadHttpReply calls it with the authenticate message. The other authentication
// type handled here ignores the argument.
BOOL CProxyConnection::SendHttpConnectRequest(SOCKET s, const char* ntlmType3) {
  ProxyLog()->InfoFormat("Sending proxy request for '%s'...", m_parameters.GetTypeName(TRUE).c_str());
  std::string request = StrFormat("CONNECT %s:%s HTTP/1.1\r\nHost: %s:%s\r\nProxy-Connection: keep-alive\r\n",
                                  m_host.c_str(), m_port.c_str(), m_host.c_str(), m_port.c_str());
  switch (m_parameters.GetHttpAuthType()) {
    case PROXY_HTTP_AUTH_BASIC:
      // Without user and password no authorization line is sent, so a proxy that needs no account
      // can simply accept. One that does answers 407, which ReadHttpReply turns into the account
      // text.
      if (!m_parameters.GetUser().empty() || !m_parameters.GetPassword().empty()) {
        std::string credentials = m_parameters.GetUser() + ":" + m_parameters.GetPassword();
        request += "Proxy-Authorization: Basic " +
                   Base64EncodeToString(credentials.data(), static_cast<int>(credentials.size())) + "\r\n";
      }
      break;
    case PROXY_HTTP_AUTH_NTLM2:
      request += "Proxy-Authorization: NTLM " +
                 (ntlmType3 ? std::string(ntlmType3)
                            : MakeNTLMRequest1(m_parameters.GetUserDomain(), m_parameters.GetWorkstation())) +
                 "\r\n";
      break;
    default:
      ProxyLog()->ErrorFormat("Proxy : HTTPConnectType '%s' not supported.", m_parameters.GetHttpAuthName().c_str());
      return FALSE;
  }
  // The last header and the empty line that ends the request. Header lines must be added before
  // this point.
  request += "Content-Length: 0\r\n\r\n";
  // The masked text is a separate copy for the log; Send gets the real request.
  std::string shown = MaskAuthorization(request);
  ProxyLog()->Dump(LOG_LEVEL_DEBUG, "HTTP connect request", shown.data(), shown.size());
  return Send(s, request);
}

BOOL CProxyConnection::SendSocks4Request(SOCKET s) {
  ProxyLog()->InfoFormat("Sending proxy request for '%s'...", m_parameters.GetTypeName(TRUE).c_str());
  // The braces make a string of these two bytes, version 4 and command 1 (connect). Round brackets
  // would mean four copies of the character 1.
  std::string request{0x04, 0x01};
  request += PortBytes(m_port);
  // SOCKS4 has room for an IPv4 address and no other kind, so the host is looked up on this side
  // and limited to that family.
  CInetAddress dest = CInetAddressList(m_host.c_str()).GetAddress(INET_FAMILY_IPV4, 0);
  char address[4] = {0, 0, 0, 0};
  if (dest.family == INET_FAMILY_IPV4) std::memcpy(address, &dest.addr.v4.sin_addr, 4);
  request.append(address, 4);
  // The user follows the eight fixed bytes and ends at the null byte below, as it has no length
  // field. The user "bob" gives a request of 8 + 3 + 1 = 12 bytes.
  request += m_parameters.GetUser().substr(0, 511);
  request.push_back('\0');
  ProxyLog()->Dump(LOG_LEVEL_DEBUG, "Socks4 connect request", request.data(), request.size());
  return Send(s, request);
}

// Sends the message that m_socks5Status calls for and, once it went out whole, moves to the
// matching WAIT status. ReadReply takes the length of the next reply from that status, so the two
// must change together.
BOOL CProxyConnection::SendSocks5Request(SOCKET s) {
  const std::string type = m_parameters.GetTypeName(TRUE);
  ProxyLog()->InfoFormat("Sending proxy request for '%s', status:%s", type.c_str(),
                         GetSocks5StatusName(m_socks5Status).c_str());
  const std::string& user = m_parameters.GetUser();
  const std::string& password = m_parameters.GetPassword();
  switch (m_socks5Status) {
    case SOCKS5_STATUS_INIT: {
      ProxyLog()->InfoFormat("Sending authentication methods for '%s'...", type.c_str());
      // Version 5, the number of methods, then the methods: 0 is no authentication, 2 is user and
      // password. Method 2 is offered as soon as either the user or the password is set. The brace
      // form keeps the zero bytes, at which a plain string literal would end.
      std::string request =
          (user.empty() && password.empty()) ? std::string{0x05, 0x01, 0x00} : std::string{0x05, 0x02, 0x00, 0x02};
      ProxyLog()->Dump(LOG_LEVEL_DEBUG, "Socks5 connect request", request.data(), request.size());
      if (!Send(s, request)) return FALSE;
      m_socks5Status = SOCKS5_STATUS_WAIT_AUTH_METHOD_REPLY;
      return TRUE;
    }
    case SOCKS5_STATUS_SEND_USER_PASSWORD: {
      // Both lengths travel in one byte, so 256 would be sent as 0 and the proxy would misread
      // what follows.
      if (user.size() > 255 || password.size() > 255) {
        ProxyLog()->Error("Socks5 user/pwd request: user or password longer than 255 bytes");
        return FALSE;
      }
      // The leading 1 is the version of the user/password exchange, which differs from the SOCKS
      // version 5.
      std::string request{0x01, static_cast<char>(user.size())};
      request += user;
      request.push_back(static_cast<char>(password.size()));
      // Copied before the password is appended, so the dump has the same layout and length as the
      // request, with a star for each password byte.
      std::string shown = request + std::string(password.size(), '*');
      request += password;
      ProxyLog()->Dump(LOG_LEVEL_DEBUG, "Socks5 user/pwd request", shown.data(), shown.size());
      if (!Send(s, request)) return FALSE;
      m_socks5Status = SOCKS5_STATUS_WAIT_USER_PASSWORD_REPLY;
      return TRUE;
    }
    case SOCKS5_STATUS_SEND_CONNECT: {
      ProxyLog()->InfoFormat("Sending connect request for '%s'...", type.c_str());
      // The host is looked up here and the proxy gets an address, not a name. Either address
      // family will do.
      CInetAddress dest = CInetAddressList(m_host.c_str()).GetAddress(INET_FAMILY_ANY, 0);
      std::string request{0x05, 0x01, 0x00};
      // The byte before the address tells its type and so its length: 4 for IPv6 with 16 bytes, 1
      // for IPv4 with 4 bytes. An IPv4 request is 4 + 4 + 2 = 10 bytes long.
      if (dest.family == INET_FAMILY_IPV6) {
        request.push_back(0x04);
        request.append(reinterpret_cast<const char*>(&dest.addr.v6.sin6_addr), 16);
      } else {
        request.push_back(0x01);
        if (dest.family == INET_FAMILY_IPV4) request.append(reinterpret_cast<const char*>(&dest.addr.v4.sin_addr), 4);
      }
      request += PortBytes(m_port);
      ProxyLog()->Dump(LOG_LEVEL_DEBUG, "Socks5 connect request", request.data(), request.size());
      if (!Send(s, request)) return FALSE;
      m_socks5Status = SOCKS5_STATUS_WAIT_CONNECT_REPLY;
      return TRUE;
    }
    default:
      ProxyLog()->ErrorFormat("Send Socks5 request: unexpected status : %s",
                              GetSocks5StatusName(m_socks5Status).c_str());
      return FALSE;
  }
}

// Common end of the reading methods. It returns FALSE in both branches, so a caller can return its
// result directly. A close by the peer is not stored as a transfer error: m_transferError then
// keeps the 0 that ReadReply set.
BOOL CProxyConnection::ReadTransferFailure(SOCKET s, DWORD code, std::string* error) {
  m_state = PROXY_STATE_FAILED;
  if (code == SOCK_RESULT_CLOSED_BY_PEER) {
    if (error) *error = "Connection closed by remote host";
  } else {
    m_transferError = code;
    if (error) {
      *error = StrFormat("socket error (id:%u) on reading proxy connect reply: %s", static_cast<unsigned>(s),
                         SockResultText(code).c_str());
    }
  }
  return FALSE;
}

// With acceptShort, a close after some bytes counts as success with fewer than `size` in m_input.
// The caller must then check the length itself, so that a short answer can be reported as such.
BOOL CProxyConnection::ReadBytes(SOCKET s, size_t size, std::string* error, bool acceptShort) {
  char buffer[2000];
  while (m_input.size() < size) {
    DWORD code = 0;
    // Asks for no more than is missing: with 3 of 8 bytes present it requests 5. What the
    // destination sends behind a SOCKS reply therefore stays in the socket.
    long n = SockRecvSome(s, buffer, std::min(sizeof buffer, size - m_input.size()), m_bounds, &code);
    if (n == 0 && acceptShort && !m_input.empty()) return TRUE;
    if (n == 0) code = SOCK_RESULT_CLOSED_BY_PEER;
    if (n <= 0) return ReadTransferFailure(s, code, error);
    m_input.append(buffer, static_cast<size_t>(n));
  }
  return TRUE;
}

BOOL CProxyConnection::ReadHttpHead(SOCKET s, std::string* head, std::string* error) {
  char buffer[2000];
  for (;;) {
    // Looks before receiving, because the rest of an earlier receive may already hold a complete
    // head.
    size_t end = m_input.find("\r\n\r\n");
    if (end != std::string::npos) {
      *head = m_input.substr(0, end + 4);
      // Unlike ReadBytes, this method can receive past the reply. The remainder stays in m_input,
      // as the body of a 407 or as the first bytes of the tunnel.
      m_input.erase(0, end + 4);
      return TRUE;
    }
    // Checked between receives, so m_input can pass the limit by up to one buffer before the reply
    // is refused.
    if (m_input.size() > kMaxHttpHead) {
      m_state = PROXY_STATE_FAILED;
      if (error) *error = "Proxy HTTP reply : header too long";
      return FALSE;
    }
    DWORD code = 0;
    long n = SockRecvSome(s, buffer, sizeof buffer, m_bounds, &code);
    if (n == 0 && !m_input.empty()) {  // the proxy closed after a reply without its empty line
      head->swap(m_input);
      m_input.clear();
      return TRUE;
    }
    if (n == 0) code = SOCK_RESULT_CLOSED_BY_PEER;
    if (n <= 0) return ReadTransferFailure(s, code, error);
    m_input.append(buffer, static_cast<size_t>(n));
  }
}

// Without a Content-Length header the size is 0 and nothing is skipped.
BOOL CProxyConnection::SkipHttpBody(SOCKET s, const CHTTPHeaders& headers, std::string* error) {
  const CHTTPHeader* length = headers.Find("Content-Length");
  size_t size = length ? std::strtoul(length->value.c_str(), nullptr, 10) : 0;
  if (size > kMaxSkippedBody) {
    m_state = PROXY_STATE_FAILED;
    if (error) *error = "Proxy HTTP reply : body too long";
    return FALSE;
  }
  // Part of the body may have arrived with the head. ReadBytes counts what m_input already holds
  // and receives the remainder, and the erase then drops exactly the body.
  if (!ReadBytes(s, size, error, false)) return FALSE;
  m_input.erase(0, size);
  return TRUE;
}

BOOL CProxyConnection::ReadReply(SOCKET s, std::string* error) {
  ProxyLog()->InfoFormat("Reading proxy connect reply for '%s'...", m_parameters.GetTypeName(TRUE).c_str());
  // Cleared for each reply, so that after a refusal by the proxy GetTransferError does not return
  // an older code.
  m_transferError = 0;
  std::string reply;
  switch (m_parameters.GetProxyType()) {
    case PROXY_TYPE_HTTP:
      if (!ReadHttpHead(s, &reply, error)) return FALSE;
      break;
    case PROXY_TYPE_SOCKS4:
      // A short reply is let through because ReadSocks4Reply checks the count and names the wrong
      // length.
      if (!ReadBytes(s, 8, error, true)) return FALSE;
      reply = m_input.substr(0, 8);
      // Uses the real length of the reply, which can be below 8 here.
      m_input.erase(0, reply.size());
      break;
    case PROXY_TYPE_SOCKS5: {
      size_t size = 0;
      // These two replies have a fixed length of two bytes. In a status that awaits no reply, size
      // stays 0, nothing is read, and ReadSocks5Reply reports the status.
      if (m_socks5Status == SOCKS5_STATUS_WAIT_AUTH_METHOD_REPLY ||
          m_socks5Status == SOCKS5_STATUS_WAIT_USER_PASSWORD_REPLY) {
        size = 2;
      } else if (m_socks5Status == SOCKS5_STATUS_WAIT_CONNECT_REPLY) {
        if (!ReadBytes(s, 4, error, true)) return FALSE;
        size = 4;
        // A success is read on to the end of its address, since bytes left over would end up in
        // the tunnel's data. A refusal is judged by its first four bytes, so a proxy that closes
        // right after them is still reported by its own code.
        if (m_input.size() == 4 && m_input[0] == 0x05 && m_input[1] == 0x00) {
          // The bound address and port follow, by address type.
          switch (m_input[3]) {
            case 0x01: size = 4 + 4 + 2; break;
            case 0x04: size = 4 + 16 + 2; break;
            case 0x03:
              // For a domain name the fifth byte holds the length, so it must be there before the
              // size can be worked out.
              if (!ReadBytes(s, 5, error, false)) return FALSE;
              // A name of 11 bytes gives 5 + 11 + 2 = 18. The cast keeps lengths above 127 from
              // turning negative.
              size = 5 + static_cast<unsigned char>(m_input[4]) + 2;
              break;
            default: break;
          }
        }
      }
      // The size is that of the whole reply, including what was read above: for an IPv4 address 4
      // bytes are present and 6 more are requested.
      if (size > 0 && !ReadBytes(s, size, error, false)) return FALSE;
      reply = m_input.substr(0, size);
      m_input.erase(0, reply.size());
      break;
    }
    default:
      if (error) *error = "[None]";
      return FALSE;
  }
  ProxyLog()->Dump(LOG_LEVEL_DEBUG, "Proxy connect reply", reply.data(), reply.size());
  // Points into the local copy, not into m_input, so the judges may read and erase input while
  // they use these bytes.
  const BYTE* bytes = reinterpret_cast<const BYTE*>(reply.data());
  int count = static_cast<int>(reply.size());
  switch (m_parameters.GetProxyType()) {
    case PROXY_TYPE_HTTP: return ReadHttpReply(s, bytes, count, error);
    case PROXY_TYPE_SOCKS4: return ReadSocks4Reply(s, bytes, count, error);
    default: return ReadSocks5Reply(s, bytes, count, error);
  }
}

// Accepts the tunnel, refuses it, or answers an NTLM challenge. In the last case it returns TRUE
// with the state at PROXY_STATE_NTLM_SENT, and the caller has to read another reply.
BOOL CProxyConnection::ReadHttpReply(SOCKET s, const BYTE* bytes, int count, std::string* error) {
  // Each failure in this method goes through here, so the log, the caller's text and the failed
  // state agree.
  auto fail = [&](const std::string& text) {
    ProxyLog()->Error(text.c_str());
    if (error) *error = text;
    m_state = PROXY_STATE_FAILED;
    return FALSE;
  };
  ProxyLog()->InfoFormat("Reading proxy reply for '%s:%s'...", m_parameters.GetTypeName(FALSE).c_str(),
                         m_parameters.GetHttpAuthName().c_str());
  CHTTPHeaders headers;
  headers.Parse(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count)));
  ProxyLog()->InfoFormat("  HTTPCode:'%d', httpver:'%s', message:'%s'", headers.httpCode, headers.httpVersion.c_str(),
                         headers.message.c_str());
  for (const CHTTPHeader& h : headers) ProxyLog()->InfoFormat("Header '%s':'%s'", h.name.c_str(), h.value.c_str());

  if (headers.httpVersion.empty() || headers.httpCode == 0) return fail("Proxy HTTP reply : not a HTTP header");
  // The whole 2xx range opens the tunnel. Bytes behind the head then belong to the destination and
  // are left in m_input.
  if (headers.httpCode >= 200 && headers.httpCode <= 299) {
    ProxyLog()->Info("HTTP proxy connection accepted.");
    m_state = PROXY_STATE_ESTABLISHED;
    return TRUE;
  }
  if (headers.httpCode == 407) {
    // A 407 is answered once, and only with NTLM. If it comes again after the authenticate
    // message, the account was refused; without this check a proxy could keep the exchange going
    // without end.
    if (m_parameters.GetHttpAuthType() != PROXY_HTTP_AUTH_NTLM2 || m_state == PROXY_STATE_NTLM_SENT) {
      m_accountRefusal =
          ProxyAccountRefusalText(!m_parameters.GetUser().empty(), StrFormat("%u %s", 407u, headers.message.c_str()));
      return fail(StrFormat("Proxy error : %s [%u %s]", "Unable to authenticate", 407u, headers.message.c_str()));
    }
    const CHTTPHeader* auth = headers.Find("Proxy-Authenticate");
    if (!auth) return fail(StrFormat("Proxy error : %s", "Unable to find Proxy-Authenticate HTTP header"));
    ProxyLog()->Dump(LOG_LEVEL_DEBUG, "Proxy-Authenticate value", auth->value.data(), auth->value.size());
    // Six characters are the five of "NTLM " and at least one of the challenge. A bare "NTLM",
    // which offers the method without a challenge, is refused here.
    if (auth->value.size() < 6 || auth->value.compare(0, 5, "NTLM ") != 0) {
      return fail(StrFormat("Proxy error : %s", "Unable to read NTLM challenge"));
    }
    CBinData nt;
    CBinData lm;
    std::string ntlmError;
    if (!ParseNTLMReply(auth->value.substr(5), m_parameters.GetUser(), m_parameters.GetUserDomain(),
                        m_parameters.GetPassword(), &nt, &lm, &ntlmError)) {
      return fail(StrFormat("Proxy error : %s", ntlmError.c_str()));
    }
    std::string type3 =
        MakeNTLMRequest3(nt, lm, m_parameters.GetUser(), m_parameters.GetUserDomain(), m_parameters.GetWorkstation());
    // The challenge's body is read away so that the next reply starts clean.
    std::string bodyError;
    // Must come before the send and the next ReadReply: body bytes left in m_input would be taken
    // for the start of the next HTTP head.
    if (!SkipHttpBody(s, headers, &bodyError)) return fail(StrFormat("Proxy error : %s", bodyError.c_str()));
    if (!SendHttpConnectRequest(s, type3.c_str())) {
      return fail(StrFormat("Proxy error : %s", SockResultText(m_transferError).c_str()));
    }
    // Marks that the account has been presented, which makes a further 407 final.
    m_state = PROXY_STATE_NTLM_SENT;
    return TRUE;
  }
  return fail(StrFormat("Proxy error : %s",
                        StrFormat("%u %s", static_cast<unsigned>(headers.httpCode), headers.message.c_str()).c_str()));
}

// The second byte holds the verdict, 90 meaning granted. The socket is unused because SOCKS4 has
// one request and one reply.
BOOL CProxyConnection::ReadSocks4Reply(SOCKET, const BYTE* bytes, int count, std::string* error) {
  ProxyLog()->InfoFormat("Reading proxy reply for '%s (%d bytes)'...", m_parameters.GetTypeName(TRUE).c_str(), count);
  std::string text;
  if (count != 8) {
    text = StrFormat("Socks4 reply : bad reply length (%d != %d)", count, 8);
  } else {
    switch (bytes[1]) {
      case 90: m_state = PROXY_STATE_ESTABLISHED; return TRUE;
      case 91: text = "Socks4 reply: connection failed."; break;
      case 92: text = "Socks4 reply: identification error."; break;
      case 93: text = "Socks4 reply: bad user id."; break;
      default: text = StrFormat("Socks4 reply : Unknown command %d", bytes[1]); break;
    }
  }
  m_state = PROXY_STATE_FAILED;
  if (error) *error = text;
  return FALSE;
}

// Judges the reply that m_socks5Status waits for and, while steps remain, sends the next message
// in the same call. A TRUE before PROXY_STATE_ESTABLISHED therefore means that a further reply is
// to be read.
BOOL CProxyConnection::ReadSocks5Reply(SOCKET s, const BYTE* bytes, int count, std::string* error) {
  ProxyLog()->InfoFormat("Reading proxy reply for '%s', status:%s (%d bytes)...",
                         m_parameters.GetTypeName(TRUE).c_str(), GetSocks5StatusName(m_socks5Status).c_str(), count);
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return FALSE;
  };
  // m_socks5Status must already name the message to send, since SendSocks5Request chooses by it.
  auto sendNext = [&]() {
    if (SendSocks5Request(s)) return TRUE;
    m_state = PROXY_STATE_FAILED;
    return fail(StrFormat("socket error (id:%u) on sending proxy request: %s", static_cast<unsigned>(s),
                          SockResultText(m_transferError).c_str()));
  };
  switch (m_socks5Status) {
    case SOCKS5_STATUS_WAIT_AUTH_METHOD_REPLY: {
      ProxyLog()->Dump(LOG_LEVEL_DEBUG, "Socks5StatusAuthMethodRequest", bytes, static_cast<unsigned>(count));
      if (count != 2) return fail("Socks5 reply : data error 1");
      if (bytes[0] != 5) return fail("Socks5 reply : protocol error");
      // 0xFF means that none of the offered methods suits the proxy.
      if (bytes[1] == 0xFF) {
        // Offered no user and password: the proxy wants an account.
        if (m_parameters.GetUser().empty())
          m_accountRefusal = ProxyAccountRefusalText(false, "SOCKS5: no authentication method accepted");
        return fail("Socks5 reply : authentication methods not accepted");
      }
      ProxyLog()->InfoFormat("Socks5 authentication method choosen by server: '%s'",
                             GetSocks5AuthMethodName(bytes[1]).c_str());
      // Only the methods this class can carry out are accepted, whatever the proxy picks.
      if (bytes[1] != 0 && bytes[1] != 2) {
        return fail(
            StrFormat("Socks5 : authentication method '%s' not supported", GetSocks5AuthMethodName(bytes[1]).c_str()));
      }
      // Method 2 inserts the user/password exchange; method 0 goes straight to the connect
      // request.
      m_socks5Status = bytes[1] == 2 ? SOCKS5_STATUS_SEND_USER_PASSWORD : SOCKS5_STATUS_SEND_CONNECT;
      return sendNext();
    }
    case SOCKS5_STATUS_WAIT_USER_PASSWORD_REPLY:
      ProxyLog()->Info("Reading Socks5 authentication response for user/pwd...");
      // This reply carries the version of the user/password exchange, 1, where the other SOCKS5
      // replies carry 5.
      if (count < 2 || bytes[0] != 1) {
        return fail("Socks5 authentication: version number does not match for user/pwd authentication");
      }
      // Zero is the one value for success. The method was chosen by the proxy, so a refusal here
      // concerns the account that was sent.
      if (bytes[1] != 0) {
        m_accountRefusal = ProxyAccountRefusalText(true, "SOCKS5: user and password refused");
        return fail("Socks5 authentication: user/pwd authentication failed");
      }
      ProxyLog()->Info("Socks5 authentication accepted.");
      m_socks5Status = SOCKS5_STATUS_SEND_CONNECT;
      return sendNext();
    case SOCKS5_STATUS_WAIT_CONNECT_REPLY: {
      ProxyLog()->Dump(LOG_LEVEL_DEBUG, "Socks5ConnectReply", bytes, static_cast<unsigned>(count));
      // The code below reads up to bytes[3], so fewer than four bytes must not get past this line.
      if (count > 260 || count < 4) return fail("Socks5 reply : data error 2");
      if (bytes[0] != 5) return fail("Socks5 reply : protocol error");
      std::string text;
      switch (bytes[1]) {
        case 0:
          // A success must carry the bound address of a known type.
          if (bytes[3] != 0x01 && bytes[3] != 0x03 && bytes[3] != 0x04) return fail("Socks5 reply : data error 2");
          // The bound address itself is not used; ReadReply has already taken it out of the input.
          m_state = PROXY_STATE_ESTABLISHED;
          return TRUE;
        case 1: text = "Socks5 reply: undefined server error."; break;
        case 2: text = "Socks5 reply: access denied."; break;
        case 4: text = "Socks5 reply: network unreachable."; break;
        case 5: text = "Socks5 reply: connection refused."; break;
        case 6: text = "Socks5 reply: connection timed out."; break;
        case 7: text = "Socks5 reply: operation not supported."; break;
        case 8: text = "Socks5 reply: address type not supportes."; break;
        default: text = StrFormat("Socks5 reply : Unknown command %d", bytes[1]); break;
      }
      m_state = PROXY_STATE_FAILED;
      return fail(text);
    }
    default:
      return fail(StrFormat("Read Socks5 reply: unexpected status : %s", GetSocks5StatusName(m_socks5Status).c_str()));
  }
}

// Names for log and error texts. A number outside the enum gets a placeholder, so the result can
// be printed without a check.
std::string GetSocks5StatusName(int status) {
  switch (status) {
    case SOCKS5_STATUS_INIT: return "Socks5StatusInit";
    case SOCKS5_STATUS_WAIT_AUTH_METHOD_REPLY: return "Socks5WaitAuthMethodReply";
    case SOCKS5_STATUS_SEND_USER_PASSWORD: return "Socks5SendUserPasswordRequest";
    case SOCKS5_STATUS_WAIT_USER_PASSWORD_REPLY: return "Socks5WaitUserPasswordReply";
    case SOCKS5_STATUS_SEND_CONNECT: return "Socks5SendConnectRequest";
    case SOCKS5_STATUS_WAIT_CONNECT_REPLY: return "Socks5WaitConnectReply";
    default: return "[UnknownSocks5Status]";
  }
}

std::string ProxyAccountRefusalText(bool accountGiven, const std::string& reply) {
  return accountGiven
             ? StrFormat("The proxy refused the proxy account (%s): check the proxy's user name and password",
                         reply.c_str())
             : StrFormat("The proxy asks for an account (%s): set the proxy's user name and password", reply.c_str());
}

// Covers more methods than the class supports, so that the refusal of an unsupported choice such
// as 1 can name it.
std::string GetSocks5AuthMethodName(int method) {
  switch (method) {
    case 0: return "Authentication not required";
    case 1: return "GSSAPI";
    case 2: return "user/password";
    case 255: return "Authentication not acceptable";
    default: return "[UnknwonSocks5AuthenticationMethod]";
  }
}
