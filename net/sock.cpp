/*
 * Opens, connects, reads, writes and closes BSD sockets for CSock, and keeps the outcome of an
 * operation in m_result as a Winsock number or an own code, from which the error lines take their
 * text. The Connect that takes an address list picks the route, then runs Create, the
 * single-address Connect and, with a proxy, the negotiation. Bytes read past the proxy's last
 * reply go to m_pending, which Recv empties before it turns to the handle. Waits run through
 * SockWait, SockRecvSome and SockSendAll, bounded by the object's two time-outs. Datagram use goes
 * through CreateDatagram, SendTo and RecvFrom instead.
 */
#include "net/sock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

#include "commonlib/base/strformat.h"
#include "logging/logfactory.h"
#include "net/sockresult.h"
#include "platform/winerror.h"

namespace {

// The logger is looked up on the first call and then kept; C++ makes that first initialisation
// thread-safe.
CLogger* Log() {
  static CLogger* const s_log = g_LogFactory.GetLogger("net.trevalo.common.socket.Sock");
  return s_log;
}

// Asked before trace calls so that their arguments, such as address texts, are not built when
// tracing is off.
bool Traces() { return Log()->IsEnabledFor(LOG_LEVEL_TRACE); }

// Gives 0 for an address of neither family; Bind and SendTo take that as the sign to pass a null
// address.
socklen_t AddressLength(const CInetAddress& a) {
  if (a.family == INET_FAMILY_IPV4) return sizeof(sockaddr_in);
  if (a.family == INET_FAMILY_IPV6) return sizeof(sockaddr_in6);
  return 0;
}

// The structures hold the port in network order; the result is in host order, for the log lines.
unsigned PortOf(const CInetAddress& a) {
  if (a.family == INET_FAMILY_IPV4) return ntohs(a.addr.v4.sin_port);
  if (a.family == INET_FAMILY_IPV6) return ntohs(a.addr.v6.sin6_port);
  return 0;
}

// INADDR_NONE has all bits set, so it compares equal in either byte order and needs no conversion.
bool IsNoneAddress(const CInetAddress& a) {
  return a.IsEmpty() || (a.family == INET_FAMILY_IPV4 && a.addr.v4.sin_addr.s_addr == INADDR_NONE);
}

// The proxy as configured, "host:port" ("[host]:port" for an IPv6 address).
std::string ProxyEndpoint(const CProxyParameters& proxy) {
  const std::string& host = proxy.GetHost();
  // A colon in the host marks an IPv6 literal: "::1" with port "1080" gives "[::1]:1080", while
  // "[::1]" keeps its own brackets. front() is reached only after a colon was found, so the host
  // is not empty there.
  const bool bracket = host.find(':') != std::string::npos && host.front() != '[';
  return (bracket ? "[" + host + "]" : host) + ":" + proxy.GetPort();
}

// Is the code one of the layer's time-outs?
bool IsTimeout(DWORD code) {
  // Connect lets these codes through unchanged and folds other negotiation failures into one proxy
  // code.
  return code == SOCK_RESULT_READ_TIMEOUT || code == SOCK_RESULT_WRITE_TIMEOUT || code == WSAETIMEDOUT;
}

}  // namespace

int SystemFamily(int family) {
  if (family == INET_FAMILY_IPV4) return AF_INET;
  if (family == INET_FAMILY_IPV6) return AF_INET6;
  return AF_UNSPEC;
}

void CSock::Init(const char* name) {
  // A null name becomes an empty one, so m_name can be logged without a check.
  m_name = name ? std::string(name).substr(0, 149) : std::string();
  if (Traces()) Log()->TraceFormat("Creating new CSock '%s'", m_name.c_str());
}

CSock::CSock(const char* name) { Init(name); }

// The object takes the handle over and closes it in the destructor. The connected and listening
// flags stay FALSE, whatever state the handle is in.
CSock::CSock(SOCKET handle, const char* name) : m_socket(handle) { Init(name); }

CSock::~CSock() {
  if (Traces()) Log()->TraceFormat("Destroying socket '%s'", m_name.c_str());
  Close();
}

void CSock::SetTimeouts(int connectMilliseconds, int ioMilliseconds) {
  if (connectMilliseconds > 0) m_connectTimeoutMs = connectMilliseconds;
  if (ioMilliseconds > 0) m_ioTimeoutMs = ioMilliseconds;
}

// Sets only the step bound, so a long Send that keeps making progress may last longer than
// m_ioTimeoutMs in total. The proxy negotiation sets a deadline as well.
SockBounds CSock::IoBounds() const {
  SockBounds b;
  b.stepMilliseconds = m_ioTimeoutMs;
  return b;
}

std::string CSock::GetLastErrorText() const { return SockResultText(static_cast<DWORD>(m_result)); }

// The swap empties m_pending, so the bytes are handed out once and a later Recv goes to the
// handle.
std::string CSock::TakePending() {
  std::string out;
  out.swap(m_pending);
  return out;
}

BOOL CSock::Create(int type, int family) {
  if (Traces())
    Log()->TraceFormat("%s Create type:%s", m_name.c_str(), type == SOCK_STREAM ? "SOCK_STREAM" : "SOCK_DGRAM");
  // SOCK_CLOEXEC is part of the creation itself, so a program started by another thread cannot
  // inherit the handle in between.
  SOCKET s = socket(SystemFamily(family), type | SOCK_CLOEXEC, 0);
  // errno is turned into a code before any logging, which could change it.
  m_result = static_cast<int>(s == INVALID_SOCKET ? WsaErrorFromErrno(errno) : 0);
  if (s == INVALID_SOCKET) {
    Log()->ErrorFormat("%s Create socket error %s", m_name.c_str(), GetLastErrorText().c_str());
    return FALSE;
  }
  m_socket = s;
  // Applied before any connect, because TCP settles its window scaling in the handshake. A size of
  // 0 leaves the system's own sizes.
  const DWORD bufferSize = GetDefaultBufferSize();
  if (bufferSize != 0) {
    // The option takes an int; without the limit a DWORD above INT_MAX would turn negative.
    const int size = bufferSize > static_cast<DWORD>(INT_MAX) ? INT_MAX : static_cast<int>(bufferSize);
    // The system may keep a smaller size than asked (its own limits): the
    // socket works either way.
    for (int option : {SO_SNDBUF, SO_RCVBUF})
      if (setsockopt(s, SOL_SOCKET, option, &size, sizeof size) != 0 && Traces())
        Log()->TraceFormat("%s buffer size %d not set (%d)", m_name.c_str(), size, errno);
  }
  if (Traces()) Log()->TraceFormat("%s Create ok (SocketID:%d)!!!", m_name.c_str(), s);
  return TRUE;
}

namespace {
// Shared by all sockets of the process, hence atomic: one thread may change it while another is in
// Create.
std::atomic<DWORD> g_defaultBufferSize{0};
}  // namespace

DWORD CSock::SetDefaultBufferSize(DWORD bytes) { return g_defaultBufferSize.exchange(bytes); }
DWORD CSock::GetDefaultBufferSize() { return g_defaultBufferSize.load(); }

// Starts the connect in non-blocking mode and waits for its end with SockWait, because a blocking
// connect could not be held to m_connectTimeoutMs. A failure leaves the handle open; the
// address-list Connect closes it through its fail step.
BOOL CSock::Connect(const CInetAddress& address) {
  const std::string text = address.ToText();
  const unsigned port = PortOf(address);
  if (Traces()) Log()->TraceFormat("%s Connect Port:%s-%u", m_name.c_str(), text.c_str(), port);
  if (IsNoneAddress(address)) {
    // The system would say the same of this address; never the success text.
    m_result = static_cast<int>(WSAEADDRNOTAVAIL);
    Log()->ErrorFormat("%s Unable to connect. Bad address %s (SocketID:%d)", m_name.c_str(), text.c_str(), m_socket);
    return FALSE;
  }
  if (m_listening) {
    m_result = static_cast<int>(WSAEINVAL);
    Log()->ErrorFormat("%s Connect to %s:%u (SocketID:%d) error socket is listening", m_name.c_str(), text.c_str(),
                       port, m_socket);
    return FALSE;
  }
  DWORD code = 0;
  // The former flags are kept for the restore below. If they cannot be read, the mode is left
  // alone.
  int flags = fcntl(m_socket, F_GETFL);
  if (flags >= 0) fcntl(m_socket, F_SETFL, flags | O_NONBLOCK);
  if (connect(m_socket, &address.addr.any, AddressLength(address)) != 0) {
    // EINPROGRESS is the normal answer of a non-blocking connect; another errno is a final
    // failure.
    if (errno != EINPROGRESS) {
      code = WsaErrorFromErrno(errno);
    } else {
      int w = SockWait(m_socket, true, m_connectTimeoutMs, &code);
      // SockWait answers 1 for ready and 0 for time-out; with any other answer the code it set
      // stands.
      if (w == 0) code = WSAETIMEDOUT;
      if (w == 1) {
        int err = 0;
        socklen_t len = sizeof err;
        // Writable only means that the attempt has ended. SO_ERROR tells how: 0 for a connection,
        // else the errno of the failure, such as ECONNREFUSED.
        if (getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        code = WsaErrorFromErrno(err);
      }
    }
  }
  // Runs on success and failure alike, so that later users of the handle find the blocking mode it
  // had before.
  if (flags >= 0) fcntl(m_socket, F_SETFL, flags);
  m_result = static_cast<int>(code);
  if (code != 0) {
    Log()->ErrorFormat("%s Connect to %s:%u (SocketID:%d) error '%s'", m_name.c_str(), text.c_str(), port, m_socket,
                       GetLastErrorText().c_str());
    return FALSE;
  }
  m_connected = TRUE;
  if (Traces()) Log()->TraceFormat("%s Connect ok!!", m_name.c_str());
  return TRUE;
}

BOOL CSock::Connect(const CInetAddressList& addresses, unsigned short port, const CProxyParameters* proxy) {
  // Taken before the proxy lookup and the TCP connect, so their time counts against the
  // negotiation: with a bound of 10000 ms, 3000 ms spent there leave 7000 ms for the proxy.
  const auto deadline = SockClock::now() + std::chrono::milliseconds(m_connectTimeoutMs);
  // Drops what an earlier attempt left, so the proxy getters speak of this one.
  m_pending.clear();
  m_proxyError.clear();
  m_unreachedProxy.clear();
  CInetAddress destination = addresses.GetAddress(m_familyPreference, 0);
  destination.SetPort(htons(port));
  // `target` is where the TCP connection goes, `destination` what the proxy is asked to reach;
  // without a proxy they are the same.
  CInetAddress target = destination;
  const bool viaProxy = proxy != nullptr && proxy->IsSet();
  bool proxyFailure = false;

  auto fail = [&]() {
    // Close puts its own result, normally 0, into m_result, so the code of the real failure is
    // saved around it. Close leaves m_proxyError and m_unreachedProxy alone, and the caller can
    // still read them.
    int keep = m_result;
    if (proxyFailure) Log()->Error("Unable to negociate with proxy");
    Close();
    m_result = keep;
    return FALSE;
  };

  if (destination.IsEmpty()) {
    // The host did not resolve: say so, rather than fail later on family 0.
    m_result = static_cast<int>(WSAHOST_NOT_FOUND);
    Log()->ErrorFormat("%s Unable to connect. Bad address %s (SocketID:%d)", m_name.c_str(), "", m_socket);
    return fail();
  }
  if (viaProxy) {
    CInetAddressList proxyAddresses(proxy->GetHost().c_str(), proxy->GetPort().c_str());
    target = proxyAddresses.GetAddress(proxy->GetAddressFamily(), 0);
    Log()->InfoFormat("Proxy parameters: %s", proxy->GetSettingsText().c_str());
    if (target.IsEmpty()) {
      m_result = static_cast<int>(WSAHOST_NOT_FOUND);
      m_unreachedProxy = ProxyEndpoint(*proxy);
      Log()->ErrorFormat("%s Unable to connect. Bad proxy address %s", m_name.c_str(), m_unreachedProxy.c_str());
      return fail();
    }
  }
  // Connect runs only on a handle that Create has made, and whichever of the two fails has already
  // set m_result.
  if (!Create(SOCK_STREAM, target.family) || !Connect(target)) {
    if (viaProxy) m_unreachedProxy = ProxyEndpoint(*proxy);
    return fail();
  }
  if (!viaProxy) return TRUE;

  std::string proxyText = target.ToText();
  if (target.family == INET_FAMILY_IPV6) proxyText = "[" + proxyText + "]";
  Log()->InfoFormat("Connected to proxy '%s:%u' (%s)", proxyText.c_str(), PortOf(target),
                    proxy->GetTypeName(TRUE).c_str());
  SockBounds bounds;
  bounds.stepMilliseconds = m_connectTimeoutMs;
  bounds.deadline = deadline;
  m_proxy.SetBounds(bounds);
  // The proxy receives the address resolved here as text, not the host name, and the port as a
  // decimal number in host order.
  if (!m_proxy.StartNegotiation(m_socket, destination.ToText(), StrFormat("%u", static_cast<unsigned>(port)), *proxy)) {
    DWORD code = m_proxy.GetTransferError();
    // A time-out keeps its code so the caller can tell it apart; a reset connection, for example,
    // becomes SOCK_RESULT_PROXY_REQUEST and its own text goes to m_proxyError. Code 0 means a
    // failure without a transfer error, hence the fixed text.
    m_result = static_cast<int>(IsTimeout(code) ? code : SOCK_RESULT_PROXY_REQUEST);
    m_proxyError = code != 0 ? SockResultText(code) : "proxy request not sent";
    proxyFailure = true;
    return fail();
  }
  Log()->Info("Proxy connect request sent.");
  // A negotiation may take several replies. A failed read leaves through fail, so the loop itself
  // ends only in the established state.
  while (m_proxy.GetState() != PROXY_STATE_ESTABLISHED) {
    std::string error;
    if (!m_proxy.ReadReply(m_socket, &error)) {
      DWORD code = m_proxy.GetTransferError();
      m_result = static_cast<int>(IsTimeout(code) ? code : SOCK_RESULT_PROXY_REPLY);
      m_proxyError = error;
      Log()->ErrorFormat("Proxy error: %s - %s", GetLastErrorText().c_str(), error.c_str());
      proxyFailure = true;
      return fail();
    }
  }
  Log()->Info("Proxy negociation successful.");
  // These bytes have already left the handle. If they were not kept, the start of the
  // destination's data, such as a server greeting, would be lost.
  m_pending = m_proxy.TakeSurplus();
  m_result = 0;
  return TRUE;
}

BOOL CSock::Close() {
  if (Traces()) Log()->TraceFormat("%s Close", m_name.c_str());
  // Closing twice is harmless: without a handle nothing happens and m_result keeps its value.
  if (m_socket == INVALID_SOCKET) return TRUE;
  SOCKET former = m_socket;
  // Cleared before close and whatever close returns, since the system may give the same number to
  // a new socket and a second close would hit that one.
  m_socket = INVALID_SOCKET;
  m_listening = FALSE;
  m_connected = FALSE;
  m_pending.clear();
  int r = close(former);
  m_result = static_cast<int>(r != 0 ? WsaErrorFromErrno(errno) : 0);
  if (r != 0) {
    Log()->ErrorFormat("%s Close closesocket (Id:%d) error %s", m_name.c_str(), former, GetLastErrorText().c_str());
    return FALSE;
  }
  if (Traces()) Log()->TraceFormat("%s Close ok (Id:%d)!!!", m_name.c_str(), former);
  return TRUE;
}

BOOL CSock::Recv(void* buffer, int size, int* count) {
  if (Traces()) Log()->TraceFormat("%s Recv (LenBuffer:%d)", m_name.c_str(), size);
  int got = 0;
  if (!m_pending.empty() && size > 0) {
    // Pending bytes are never mixed with fresh ones in one call: with 10 pending and a size of 4,
    // three calls return 4, 4 and 2, and the next one reads the handle.
    got = static_cast<int>(std::min(m_pending.size(), static_cast<size_t>(size)));
    std::memcpy(buffer, m_pending.data(), static_cast<size_t>(got));
    m_pending.erase(0, static_cast<size_t>(got));
    m_result = 0;
  } else {
    DWORD code = 0;
    // The comma expression sets the code and yields -1, so an object without a handle fails as
    // WSAENOTSOCK with no system call.
    long n = m_socket == INVALID_SOCKET
                 ? (code = WSAENOTSOCK, -1)
                 : SockRecvSome(m_socket, buffer, size > 0 ? static_cast<size_t>(size) : 0, IoBounds(), &code);
    m_result = static_cast<int>(code);
    if (n < 0) {
      if (count) *count = 0;
      Log()->ErrorFormat("%s Recv recv (SocketID:%d) error %s", m_name.c_str(), m_socket, GetLastErrorText().c_str());
      return FALSE;
    }
    got = static_cast<int>(n);
  }
  if (count) *count = got;
  if (Traces()) Log()->TraceFormat("%s Recv (SocketID:%d) receives %d byte(s)", m_name.c_str(), m_socket, got);
  return TRUE;
}

BOOL CSock::Send(const void* data, int length, int* count) {
  if (Traces()) Log()->TraceFormat("%s Send", m_name.c_str());
  size_t sent = 0;
  // Stands when there is no handle, because the && then skips SockSendAll.
  DWORD code = WSAENOTSOCK;
  BOOL ok = m_socket != INVALID_SOCKET &&
            SockSendAll(m_socket, data, length > 0 ? static_cast<size_t>(length) : 0, IoBounds(), &sent, &code);
  m_result = static_cast<int>(code);
  // Set on failure too, so the caller can see how much went out before the error.
  if (count) *count = static_cast<int>(sent);
  if (!ok) {
    Log()->ErrorFormat("%s Send send (SocketID:%d) error %s", m_name.c_str(), m_socket, GetLastErrorText().c_str());
    return FALSE;
  }
  if (Traces()) Log()->TraceFormat("%s Send sends %d byte(s)", m_name.c_str(), static_cast<int>(sent));
  return TRUE;
}

BOOL CSock::Send(const void* data, int length) { return Send(data, length, nullptr); }

BOOL CSock::SendTo(const void* data, int length, int* count, const CInetAddressList& addresses, unsigned short port) {
  if (Traces()) Log()->TraceFormat("%s SendTo", m_name.c_str());
  CInetAddress target = addresses.GetAddress(INET_FAMILY_ANY, 0);
  target.SetPort(htons(port));
  // MSG_NOSIGNAL gives an error code where SIGPIPE would end the process. With no usable address
  // the system is left to use the connected peer or to refuse.
  ssize_t n = sendto(m_socket, data, length > 0 ? static_cast<size_t>(length) : 0, MSG_NOSIGNAL,
                     AddressLength(target) ? &target.addr.any : nullptr, AddressLength(target));
  m_result = static_cast<int>(n < 0 ? WsaErrorFromErrno(errno) : 0);
  if (count) *count = n < 0 ? 0 : static_cast<int>(n);
  if (n < 0) {
    Log()->ErrorFormat("%s Sendto sendto error %s", m_name.c_str(), GetLastErrorText().c_str());
    return FALSE;
  }
  if (Traces()) {
    Log()->TraceFormat("%s SendTo sends %d byte(s) (%s:%u)", m_name.c_str(), static_cast<int>(n),
                       target.ToText().c_str(), static_cast<unsigned>(port));
  }
  return TRUE;
}

BOOL CSock::RecvFrom(void* buffer, int size, int* count, CInetAddress* sender, unsigned short* senderPort) {
  if (Traces()) Log()->TraceFormat("%s RecvFrom", m_name.c_str());
  if (count) *count = 0;
  DWORD code = 0;
  // Stays -1 until a datagram is taken; the sender and port code below relies on it.
  ssize_t n = -1;
  sockaddr_in from{};
  if (m_socket == INVALID_SOCKET) {
    code = WSAENOTSOCK;
  } else {
    int ready = SockWait(m_socket, false, m_ioTimeoutMs, &code);
    if (ready == 0) code = SOCK_RESULT_READ_TIMEOUT;
    if (ready == 1) {
      socklen_t fromLength = sizeof from;
      // MSG_TRUNC gives the datagram's whole length, so a cut one is noticed.
      n = recvfrom(m_socket, buffer, size > 0 ? static_cast<size_t>(size) : 0, MSG_TRUNC,
                   reinterpret_cast<sockaddr*>(&from), &fromLength);
      // A datagram of 1500 bytes for a buffer of 512 gives n = 1500, which becomes WSAEMSGSIZE,
      // and *count is then 512.
      if (n < 0)
        code = WsaErrorFromErrno(errno);
      else if (n > size)
        code = WSAEMSGSIZE;
    }
  }
  m_result = static_cast<int>(code);
  if (sender) {
    *sender = CInetAddress();
    // Also filled for a cut datagram, as n is not negative there. A sender that is not IPv4 leaves
    // the address empty.
    if (n >= 0 && from.sin_family == AF_INET) {
      sender->family = INET_FAMILY_IPV4;
      sender->length = sizeof(sockaddr_in);
      sender->addr.v4.sin_family = AF_INET;
      sender->addr.v4.sin_addr = from.sin_addr;
    }
  }
  if (senderPort) *senderPort = n >= 0 ? ntohs(from.sin_port) : 0;
  if (code != 0) {
    if (count && n > 0) *count = size;
    Log()->ErrorFormat("%s RecvFrom recvfrom error %s", m_name.c_str(), GetLastErrorText().c_str());
    return FALSE;
  }
  if (count) *count = static_cast<int>(n);
  if (Traces()) {
    Log()->TraceFormat("%s RecvFrom receives %d byte(s) (%s:%u)", m_name.c_str(), static_cast<int>(n),
                       NetIPv4ToText(from.sin_addr.s_addr).c_str(), static_cast<unsigned>(ntohs(from.sin_port)));
  }
  return TRUE;
}

BOOL CSock::CreateDatagram(const CInetAddressList& addresses, unsigned short port) {
  CInetAddress first = addresses.GetAddress(INET_FAMILY_ANY, 0);
  if (!Create(SOCK_DGRAM, first.family)) return FALSE;
  CInetAddress v4 = addresses.GetAddress(INET_FAMILY_IPV4, 0);
  // Looks at the first IPv4 entry, which need not be the first of the list.
  bool anyAddress = v4.family == INET_FAMILY_IPV4 && v4.addr.v4.sin_addr.s_addr == 0;
  if (anyAddress && port == 0) return TRUE;
  first.SetPort(htons(port));
  return Bind(first);
}

BOOL CSock::Bind(const CInetAddress& address) {
  if (Traces()) Log()->TraceFormat("%s Bind Port:%s.%u", m_name.c_str(), address.ToText().c_str(), PortOf(address));
  socklen_t len = AddressLength(address);
  // An address of neither family goes in as null with length 0 and comes back as an error from the
  // system.
  int r = bind(m_socket, len ? &address.addr.any : nullptr, len);
  m_result = static_cast<int>(r != 0 ? WsaErrorFromErrno(errno) : 0);
  if (r != 0) {
    Log()->ErrorFormat("%s Bind bind error %s", m_name.c_str(), GetLastErrorText().c_str());
    return FALSE;
  }
  if (Traces()) Log()->TraceFormat("%s Bind ok!!", m_name.c_str());
  return TRUE;
}

BOOL CSock::SetSockOpt(int option, const void* value, int length, int level) {
  if (Traces()) Log()->TraceFormat("%s SetSockOpt", m_name.c_str());
  int r = setsockopt(m_socket, level, option, value, static_cast<socklen_t>(length));
  m_result = static_cast<int>(r != 0 ? WsaErrorFromErrno(errno) : 0);
  if (r != 0) {
    Log()->ErrorFormat("%s SetSockOpt error %s", m_name.c_str(), GetLastErrorText().c_str());
    return FALSE;
  }
  return TRUE;
}

// The system refuses a send to a broadcast address with EACCES unless this option is on.
BOOL CSock::SetBroadcast(BOOL on) {
  int value = on ? 1 : 0;
  return SetSockOpt(SO_BROADCAST, &value, sizeof value, SOL_SOCKET);
}

BOOL CSock::WaitReadable(long seconds, long microseconds) {
  if (m_socket == INVALID_SOCKET) return FALSE;
  // SockWait sees only the handle and could wait in vain while Recv already has bytes to give.
  if (!m_pending.empty()) return TRUE;
  // Whole milliseconds only: 1 s and 500999 µs give 1500, and less than 1000 µs gives 0. The sum
  // is made in 64 bits and then limited to what the int argument can hold.
  long long ms = static_cast<long long>(seconds) * 1000 + microseconds / 1000;
  if (ms > 0x7FFFFFFF) ms = 0x7FFFFFFF;
  DWORD ignored = 0;
  // A time-out and a failed wait both give FALSE, and m_result is not touched, so GetResultCode
  // does not tell them apart.
  return SockWait(m_socket, false, static_cast<int>(ms), &ignored) == 1 ? TRUE : FALSE;
}

// Starts nothing in the system: it checks the major version asked for and fills in fixed values.
// On a refusal `data` is left as it was.
BOOL CSock::WSAStartup(WSADATA* data, int major, int minor, std::string* error) {
  if (major < 1 || major > 2) {
    Log()->ErrorFormat("WSAStartup error %s", SockResultText(WSAVERNOTSUPPORTED).c_str());
    if (error)
      *error = StrFormatBounded(200, "WSAStartup unable to iniitialize Winsock (%s)",
                                SockResultText(WSAVERNOTSUPPORTED).c_str());
    return FALSE;
  }
  WSADATA d;
  // The major version sits in the low byte and the minor in the high one, so 2.1 gives 0x0102.
  d.wVersion = static_cast<WORD>((major & 0xFF) | ((minor & 0xFF) << 8));
  d.wHighVersion = 0x0202;
  std::strcpy(d.szDescription, "BSD sockets");
  std::strcpy(d.szSystemStatus, "Running");
  d.iMaxSockets = 0x7FFF;
  d.iMaxUdpDg = 65507;
  if (Traces()) {
    Log()->TraceFormat("WSAData.wHighVersion=%d.%d", d.wHighVersion & 0xFF, d.wHighVersion >> 8);
    Log()->TraceFormat("WSAData.szDescription  = %s", d.szDescription);
    Log()->TraceFormat("WSAData.szSystemStatus = %s", d.szSystemStatus);
    Log()->TraceFormat("WSAData.iMaxSockets    = %d", d.iMaxSockets);
    Log()->TraceFormat("WSAData.iMaxUdpDg      = %d", d.iMaxUdpDg);
  }
  if (data) *data = d;
  return TRUE;
}

// WSAStartup acquires nothing, so there is nothing to release and the error text is never written.
BOOL CSock::WSACleanup(std::string*) { return TRUE; }
