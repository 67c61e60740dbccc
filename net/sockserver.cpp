// The server side of CSock (listen, accept, adopting a handle) and its
// utility operations: endpoint names, options, shutdown, timed receives and
// the line reader of interactive sessions.
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "logging/logfactory.h"
#include "net/sock.h"
#include "net/sockresult.h"
#include "platform/winerror.h"

namespace {

// The logger is looked up at the first call and the pointer kept. Waiting until then means the
// lookup does not run during static initialisation of this file, when g_LogFactory might not be
// constructed yet.
CLogger* ServerLog() {
  static CLogger* const s_log = g_LogFactory.GetLogger("net.trevalo.common.socket.Sock");
  return s_log;
}

// Callers test this before they trace, so the arguments, such as the address text of an endpoint,
// are not built when tracing is off.
bool ServerTraces() { return ServerLog()->IsEnabledFor(LOG_LEVEL_TRACE); }

// The most characters ReadLineWith collects for one line; the text is a std::string, so no
// terminator counts towards it.
constexpr size_t kLineMax = 1023;

// The IPv4 endpoint of a name query; WSAEFAULT for any other family, as a
// 16-byte address buffer would give.
DWORD EndpointOf(SOCKET handle, bool peer, CInetAddressList& addresses, CInetPort& port) {
  // Large enough for any family, so an IPv6 endpoint is read whole and then refused by its family,
  // not cut off.
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  int r = peer ? getpeername(handle, reinterpret_cast<sockaddr*>(&storage), &length)
               : getsockname(handle, reinterpret_cast<sockaddr*>(&storage), &length);
  // Both failure returns come before the outputs are written, so the caller's address and port
  // keep their values.
  if (r != 0) return WsaErrorFromErrno(errno);
  if (storage.ss_family != AF_INET) return WSAEFAULT;
  const auto* v4 = reinterpret_cast<const sockaddr_in*>(&storage);
  // The address is handed on in network order just as the system gave it, while the port is turned
  // into host order: the bytes 1F 90 become 8080.
  addresses = CInetAddressList(v4->sin_addr.s_addr, nullptr);
  port = CInetPort(ntohs(v4->sin_port));
  return 0;
}

}  // namespace

// Keeps at most the first 149 characters; a null name gives an empty one.
void CSock::SetName(const char* name) { m_name = name ? std::string(name).substr(0, 149) : std::string(); }

BOOL CSock::Listen() {
  if (ServerTraces()) ServerLog()->TraceFormat("%s Listen", m_name.c_str());
  // Without a socket the comma expression sets errno and yields -1, so this case takes the same
  // error path as a failed listen and ends as the code for ENOTSOCK.
  int r = m_socket == INVALID_SOCKET ? (errno = ENOTSOCK, -1) : listen(m_socket, 5);
  m_result = static_cast<int>(r != 0 ? WsaErrorFromErrno(errno) : 0);
  if (r != 0) {
    ServerLog()->ErrorFormat("%s Listen listen error %s", m_name.c_str(), GetLastErrorText().c_str());
    return FALSE;
  }
  // Set after listen has succeeded; WaitNetworkEvent relies on it to tell a waiting connection
  // from waiting data.
  m_listening = TRUE;
  if (ServerTraces()) ServerLog()->TraceFormat("%s Listen ok !!!!", m_name.c_str());
  return TRUE;
}

BOOL CSock::CreateListener(const CInetAddress& address) {
  // The chain stops at the first step that fails, and that step's m_result is the one to report.
  if (Create(SOCK_STREAM, address.family) && Bind(address) && Listen()) return TRUE;
  // Close may change m_result, so the code of the failed step is saved before it and put back
  // after it.
  int keep = m_result;
  Close();
  m_result = keep;
  return FALSE;
}

BOOL CSock::CreateListener(const CInetAddressList& addresses, unsigned short port) {
  CInetAddress address = addresses.GetAddress(INET_FAMILY_ANY, 0);
  // The port arrives in host order and is stored in network order, hence htons.
  address.SetPort(htons(port));
  return CreateListener(address);
}

BOOL CSock::CreateReusableListener(const CInetAddressList& addresses, unsigned short port) {
  CInetAddress address = addresses.GetAddress(INET_FAMILY_ANY, 0);
  address.SetPort(htons(port));
  int one = 1;
  // SO_REUSEADDR has to be set between creating and binding, since bind is what consults it; that
  // is why this method runs the steps itself instead of calling CreateListener. The option lets a
  // restarted server bind while old connections of its port are still in TIME_WAIT.
  if (Create(SOCK_STREAM, address.family) && SetSockOpt(SO_REUSEADDR, &one, sizeof one, SOL_SOCKET) && Bind(address) &&
      Listen())
    return TRUE;
  int keep = m_result;
  Close();
  m_result = keep;
  return FALSE;
}

// The common part of the three Accept forms: it waits, accepts and sets m_result, and they differ
// in what they do with the handle. The handle is INVALID_SOCKET unless the call succeeds.
BOOL CSock::AcceptHandle(SOCKET* handle, const char* startText) {
  if (ServerTraces()) ServerLog()->TraceFormat("%s %s", m_name.c_str(), startText);
  *handle = INVALID_SOCKET;
  DWORD code = 0;
  if (m_socket == INVALID_SOCKET) {
    code = WSAENOTSOCK;
  } else {
    // Waiting first bounds the accept by m_ioTimeoutMs. A time-out returns 0 and gets its code on
    // the next line, while an error of -1 has already put its code in place.
    int ready = SockWait(m_socket, false, m_ioTimeoutMs, &code);
    if (ready == 0) code = SOCK_RESULT_READ_TIMEOUT;
    if (ready == 1) {
      // The peer's address is not asked for here; GetPeerName can fetch it later. SOCK_CLOEXEC
      // keeps the connection from being inherited by programs this process starts.
      SOCKET s = accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
      if (s == INVALID_SOCKET)
        code = WsaErrorFromErrno(errno);
      else
        *handle = s;
    }
  }
  m_result = static_cast<int>(code);
  if (code != 0) {
    ServerLog()->ErrorFormat("%s Accept error %s", m_name.c_str(), GetLastErrorText().c_str());
    return FALSE;
  }
  if (ServerTraces()) ServerLog()->TraceFormat("%s Accept ok !!!", m_name.c_str());
  return TRUE;
}

BOOL CSock::Accept(CSock& target, const char* name) {
  SOCKET s = INVALID_SOCKET;
  if (!AcceptHandle(&s, "Accept (CSock& SockAccept)")) return FALSE;
  // The target is closed after the accept has succeeded, so a failed accept leaves its old
  // connection alone. It must also come before the assignment, or Close would act on the new
  // handle.
  target.Close();
  target.m_socket = s;
  target.SetName(name);
  return TRUE;
}

// The caller receives the bare handle and has to close it or attach it to an object.
BOOL CSock::Accept(SOCKET* handle) { return AcceptHandle(handle, "Accept(CSock ** ppSockAccept)"); }

BOOL CSock::Accept(std::unique_ptr<CSock>* accepted, const char* name) {
  SOCKET s = INVALID_SOCKET;
  if (!AcceptHandle(&s, "Accept(CSock ** ppSockAccept)")) return FALSE;
  *accepted = std::make_unique<CSock>(s, name);
  return TRUE;
}

// Takes over an open handle; an object that already has one refuses with SOCK_RESULT_IN_USE and
// stays as it was. A handle counts either as listening or as connected, never both. A null or
// empty name keeps the present name.
BOOL CSock::Attach(SOCKET handle, BOOL listening, const char* name) {
  if (m_socket != INVALID_SOCKET) {
    m_result = static_cast<int>(SOCK_RESULT_IN_USE);
    return FALSE;
  }
  m_listening = listening ? TRUE : FALSE;
  m_connected = listening ? FALSE : TRUE;
  if (name && *name) SetName(name);
  m_socket = handle;
  m_result = 0;
  return TRUE;
}

// Gives the handle to the caller without closing it and returns the object to its unused state, so
// a later Attach is accepted. Bytes held in m_pending are dropped and do not travel with the
// handle.
BOOL CSock::Detach(SOCKET* handle) {
  if (m_socket == INVALID_SOCKET) {
    m_result = static_cast<int>(WSAENOTSOCK);
    return FALSE;
  }
  m_name.clear();
  m_listening = FALSE;
  m_connected = FALSE;
  m_pending.clear();
  *handle = m_socket;
  m_socket = INVALID_SOCKET;
  m_result = 0;
  return TRUE;
}

BOOL CSock::GetPeerName(CInetAddressList& addresses, CInetPort& port) {
  if (ServerTraces()) ServerLog()->TraceFormat("%s GetPeerName(SocketID:%d)", m_name.c_str(), m_socket);
  // The result goes into m_result first, because the failure test and the caller both read it
  // there.
  m_result = static_cast<int>(EndpointOf(m_socket, true, addresses, port));
  if (m_result != 0) {
    ServerLog()->ErrorFormat("%s GetPeerName error %s", m_name.c_str(), GetLastErrorText().c_str());
    return FALSE;
  }
  if (ServerTraces())
    ServerLog()->TraceFormat("%s GetPeerName : %s:%u", m_name.c_str(), addresses.GetAddressText(false, 0, 0).c_str(),
                             static_cast<unsigned>(port.GetPort()));
  return TRUE;
}

BOOL CSock::GetSockName(CInetAddressList& addresses, CInetPort& port) {
  if (ServerTraces()) ServerLog()->TraceFormat("%s GetSockName(SocketID:%d)", m_name.c_str(), m_socket);
  m_result = static_cast<int>(EndpointOf(m_socket, false, addresses, port));
  if (m_result != 0) {
    ServerLog()->ErrorFormat("%s GetSockName error %s", m_name.c_str(), GetLastErrorText().c_str());
    return FALSE;
  }
  if (ServerTraces())
    ServerLog()->TraceFormat("%s GetSockName : %s:%u", m_name.c_str(), addresses.GetAddressText(false, 0, 0).c_str(),
                             static_cast<unsigned>(port.GetPort()));
  return TRUE;
}

// This form works on a bare handle without an object, so there is no m_result to set: the caller
// learns TRUE or FALSE and the code itself goes to the log.
BOOL CSock::GetPeerName(SOCKET handle, CInetAddressList& addresses, CInetPort& port) {
  if (ServerTraces()) ServerLog()->TraceFormat("CSock::GetPeerName(SocketID:%d)", handle);
  DWORD code = EndpointOf(handle, true, addresses, port);
  if (code != 0) {
    ServerLog()->ErrorFormat("CSock::GetPeerName(SocketID:%d) error %s", handle, SockResultText(code).c_str());
    return FALSE;
  }
  if (ServerTraces())
    ServerLog()->TraceFormat("CSock::GetPeerName (SocketID:%d)(%s:%u)", handle,
                             addresses.GetAddressText(false, 0, 0).c_str(), static_cast<unsigned>(port.GetPort()));
  return TRUE;
}

BOOL CSock::GetSockName(SOCKET handle, CInetAddressList& addresses, CInetPort& port) {
  if (ServerTraces()) ServerLog()->TraceFormat("CSock::GetSockName(SocketID:%d)", handle);
  DWORD code = EndpointOf(handle, false, addresses, port);
  if (code != 0) {
    ServerLog()->ErrorFormat("CSock::GetSockName(SocketID:%d) error %s", handle, SockResultText(code).c_str());
    return FALSE;
  }
  if (ServerTraces())
    ServerLog()->TraceFormat("CSock::GetSockName(SocketID:%d) (%s:%u)", handle,
                             addresses.GetAddressText(false, 0, 0).c_str(), static_cast<unsigned>(port.GetPort()));
  return TRUE;
}

BOOL CSock::GetSockOpt(int option, void* value, int* length, int level) {
  if (ServerTraces()) ServerLog()->TraceFormat("%s GetSockOpt", m_name.c_str());
  // On entry the length is the room in the buffer; a null pointer or a value of zero or less
  // counts as no room. On success it is overwritten with the size the system filled in.
  socklen_t len = length && *length > 0 ? static_cast<socklen_t>(*length) : 0;
  int r = getsockopt(m_socket, level, option, value, &len);
  m_result = static_cast<int>(r != 0 ? WsaErrorFromErrno(errno) : 0);
  if (r != 0) {
    ServerLog()->ErrorFormat("%s GetSockOpt error %s", m_name.c_str(), GetLastErrorText().c_str());
    return FALSE;
  }
  if (length) *length = static_cast<int>(len);
  return TRUE;
}

BOOL CSock::SetLinger(const linger& value) { return SetSockOpt(SO_LINGER, &value, sizeof value, SOL_SOCKET); }

// With on set and zero seconds, closing a TCP socket discards unsent data and resets the
// connection; with a positive value, close may wait that long for the data to go out.
BOOL CSock::SetLinger(BOOL on, int seconds) {
  linger value{};
  value.l_onoff = on ? 1 : 0;
  value.l_linger = seconds;
  return SetLinger(value);
}

BOOL CSock::GetLinger(linger* value) {
  int length = sizeof *value;
  return GetSockOpt(SO_LINGER, value, &length, SOL_SOCKET);
}

BOOL CSock::IOCtlSocket(long command, unsigned long* argument) {
  // Starts as failed, so an F_GETFL that fails skips the second call and still reports its errno
  // below.
  int r = -1;
  if (command == FIONBIO) {
    int flags = fcntl(m_socket, F_GETFL);
    // Changes the one flag and carries the other file status flags over, as F_SETFL replaces the
    // whole set.
    if (flags >= 0) r = fcntl(m_socket, F_SETFL, *argument ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
  } else if (command == FIONREAD) {
    int available = 0;
    r = ioctl(m_socket, FIONREAD, &available);
    // The system knows nothing of bytes already moved into m_pending, so they are added: 100
    // waiting in the socket and 20 pending give 120.
    if (r == 0) *argument = static_cast<unsigned long>(available) + m_pending.size();
  } else {
    errno = EINVAL;
  }
  m_result = static_cast<int>(r != 0 ? WsaErrorFromErrno(errno) : 0);
  if (r != 0) {
    ServerLog()->ErrorFormat("%s IOCtlSocket error %s", m_name.c_str(), GetLastErrorText().c_str());
    return FALSE;
  }
  return TRUE;
}

BOOL CSock::SetNonBlocking(BOOL on) {
  unsigned long value = on ? 1 : 0;
  return IOCtlSocket(FIONBIO, &value);
}

BOOL CSock::Shutdown(int how) {
  if (ServerTraces()) ServerLog()->TraceFormat("%s Shutdown How:%d", m_name.c_str(), how);
  // Any value other than SD_RECEIVE and SD_SEND shuts down both directions.
  int systemHow = how == SD_RECEIVE ? SHUT_RD : how == SD_SEND ? SHUT_WR : SHUT_RDWR;
  int r = shutdown(m_socket, systemHow);
  m_result = static_cast<int>(r != 0 ? WsaErrorFromErrno(errno) : 0);
  if (r != 0) {
    ServerLog()->ErrorFormat("%s Shutdown shutdown error %s", m_name.c_str(), GetLastErrorText().c_str());
    return FALSE;
  }
  if (ServerTraces()) ServerLog()->TraceFormat("%s Shutdown ok!!", m_name.c_str());
  return TRUE;
}

// Returns after the first bytes that arrive, which may be fewer than size. The deadline is fixed
// at the start, and the wait is cut into short slices so that it is checked between them.
BOOL CSock::RecvTimeout(void* buffer, int size, int* count, DWORD milliseconds) {
  if (count) *count = 0;
  const auto deadline = SockClock::now() + std::chrono::milliseconds(milliseconds);
  while (SockClock::now() <= deadline) {
    if (!WaitReadable(0, 10000)) {
      // A slice that ends without data is retried until the deadline; a socket that is no longer
      // open ends the loop at once and is reported as WSAENOTSOCK below.
      if (m_socket == INVALID_SOCKET) break;
      continue;
    }
    int got = 0;
    if (!Recv(buffer, size, &got)) return FALSE;
    if (got > 0) {
      if (count) *count = got;
      return TRUE;
    }
    // A receive that succeeds with no bytes means the peer closed its side, which counts as a
    // failure here.
    m_result = static_cast<int>(SOCK_RESULT_CLOSED_BY_PEER);
    return FALSE;
  }
  m_result = static_cast<int>(m_socket == INVALID_SOCKET ? static_cast<DWORD>(WSAENOTSOCK)
                                                         : static_cast<DWORD>(SOCK_RESULT_READ_TIMEOUT));
  return FALSE;
}

// Like RecvTimeout, but goes on until size bytes are in. Each failing exit stores the bytes
// received so far in the count, so a caller can use a partial block. For a size of 10 and a first
// piece of 4, the next receive writes at offset 4 and asks for 6.
BOOL CSock::RecvAllTimeout(void* buffer, int size, int* count, DWORD milliseconds) {
  if (count) *count = 0;
  auto* bytes = static_cast<char*>(buffer);
  int total = 0;
  const auto deadline = SockClock::now() + std::chrono::milliseconds(milliseconds);
  while (SockClock::now() <= deadline) {
    if (total >= size) break;
    if (!WaitReadable(0, 10000)) {
      if (m_socket == INVALID_SOCKET) break;
      continue;
    }
    int got = 0;
    if (!Recv(bytes + total, size - total, &got)) {
      if (count) *count = total;
      return FALSE;
    }
    if (got == 0) {
      if (count) *count = total;
      m_result = static_cast<int>(SOCK_RESULT_CLOSED_BY_PEER);
      return FALSE;
    }
    total += got;
  }
  if (count) *count = total;
  // Completeness is tested before the time-out, so a block whose last bytes came in just as the
  // deadline passed still succeeds.
  if (total >= size) return TRUE;
  m_result = static_cast<int>(m_socket == INVALID_SOCKET ? static_cast<DWORD>(WSAENOTSOCK)
                                                         : static_cast<DWORD>(SOCK_RESULT_READ_TIMEOUT));
  return FALSE;
}

// A closed connection shows as readable with nothing to read, so one byte is peeked without
// removing it. Data that arrived before the close hides it: the answer stays FALSE until that data
// has been read.
BOOL CSock::IsClosedByPeer() {
  if (!WaitReadable(0, 0)) return FALSE;
  // Bytes still pending have to be delivered first, so the connection is not called closed while
  // there are some.
  if (!m_pending.empty()) return FALSE;
  char byte = 0;
  ssize_t n = recv(m_socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n <= 0 ? TRUE : FALSE;
}

// Builds a line from single characters and echoes each one it accepts, for terminals that leave
// the echo to the server. The caller's line is assigned when the end arrives; a failed receive or
// echo leaves it unchanged.
BOOL CSock::ReadLineWith(std::string& line, BOOL mask, bool lineFeedEnds) {
  std::string text;
  char buffer[1024];
  for (;;) {
    int got = 0;
    if (!Recv(buffer, sizeof buffer, &got) || got == 0) {
      // A close by the peer can come as a success without bytes; it gets a code here so that FALSE
      // is not paired with a result of 0.
      if (got == 0 && m_result == 0) m_result = static_cast<int>(SOCK_RESULT_CLOSED_BY_PEER);
      return FALSE;
    }
    for (int i = 0; i < got; ++i) {
      // As unsigned values, bytes of 128 and above match none of the branches and are ignored,
      // like the control characters that have no branch.
      const auto c = static_cast<unsigned char>(buffer[i]);
      if (c == 8) {
        // Backspace on an empty text sends nothing, so the cursor cannot move back over the
        // prompt.
        if (!text.empty()) {
          text.pop_back();
          // Steps back, overwrites the character with a blank and steps back again, since a
          // backspace by itself just moves the cursor.
          if (!Send("\b \b", 3)) return FALSE;
        }
      } else if (c == 13 || (c == 10 && lineFeedEnds)) {
        line = text;
        return TRUE;
      } else if (c >= 32 && c <= 127) {
        if (text.size() >= kLineMax) continue;  // a full line takes no more
        text.push_back(static_cast<char>(c));
        const char echo = mask ? '*' : static_cast<char>(c);
        if (!Send(&echo, 1)) return FALSE;
      }
    }
  }
}

// Only a carriage return ends the line here; a line feed is skipped like other control characters.
BOOL CSock::ReadLine(std::string& line, BOOL mask) { return ReadLineWith(line, mask, false); }

BOOL CSock::ReadLineCRLF(std::string& line, BOOL mask) { return ReadLineWith(line, mask, true); }

// Gives 1 for data, 2 for a close, 3 for a waiting connection, 4 for room to write, and 0 when the
// time runs out. An error gives -1, and so does a condition the caller did not ask for.
int CSock::WaitNetworkEvent(long events, DWORD milliseconds) {
  if (m_socket == INVALID_SOCKET) return -1;
  pollfd p{};
  p.fd = m_socket;
  if (events & (FD_READ | FD_ACCEPT | FD_CLOSE)) p.events |= POLLIN;
  if (events & FD_WRITE) p.events |= POLLOUT;
  // Pending bytes have left the system's buffer, so poll would not report them and could wait the
  // full time; they are answered before it.
  if ((events & (FD_READ | FD_ACCEPT | FD_CLOSE)) && !m_pending.empty()) return (events & FD_READ) ? 1 : -1;
  int r;
  do {
    // poll treats a negative time as endless, so values too large for an int are capped at the
    // largest one, about 24.8 days.
    r = poll(&p, 1, milliseconds > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(milliseconds));
  } while (r < 0 && errno == EINTR);
  if (r == 0) return 0;
  if (r < 0) return -1;
  if (p.revents & POLLIN) {
    // Must come before the peek: a listening socket carries no data, and recv on it would fail and
    // look like a close.
    if (m_listening) return (events & FD_ACCEPT) ? 3 : -1;
    char byte = 0;
    ssize_t n = recv(m_socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n <= 0 && (events & FD_CLOSE)) return 2;
    if (n > 0 && (events & FD_READ)) return 1;
  }
  // Reached after the read test, so data still unread when the peer hangs up is reported before
  // the close.
  if (p.revents & (POLLHUP | POLLERR)) return (events & FD_CLOSE) ? 2 : -1;
  if ((p.revents & POLLOUT) && (events & FD_WRITE)) return 4;
  return -1;
}
