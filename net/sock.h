// CSock: the console's socket, a BSD socket handle with a short name, the
// result code of its last operation (a Winsock number or an own code, see
// net/sockresult.h) and the proxy state of its connection. Every operation
// logs under "net.trevalo.common.socket.Sock", each line starting with the
// object's name.
//
// Time is bounded everywhere: a connect (with its proxy negotiation) ends
// after the connect bound (WSAETIMEDOUT, or the read time-out code when a
// proxy stays silent), and each receive or send waits at most the I/O bound
// for progress (SOCK_RESULT_READ_TIMEOUT / SOCK_RESULT_WRITE_TIMEOUT). Send
// sends everything or fails.
//
// Bytes that the destination sent right behind the proxy's last reply are
// kept as pending data: Recv returns them first. A caller that hands the
// handle to another library (the SSH session) takes them with TakePending
// and feeds them in before the handle's own bytes.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <string>

#include "commonlib/base/inetaddress.h"
#include "net/proxyconnection.h"
#include "net/proxyparameters.h"
#include "net/sockio.h"
#include "platform/wintypes.h"

inline constexpr int kSockDefaultConnectTimeoutMs = 10000;
inline constexpr int kSockDefaultIoTimeoutMs = 60000;

// What the system start-up reports; the values describe this layer.
struct WSADATA {
  WORD wVersion = 0;
  WORD wHighVersion = 0;
  char szDescription[257] = {};
  char szSystemStatus[129] = {};
  unsigned short iMaxSockets = 0;
  unsigned short iMaxUdpDg = 0;
};

class CSock {
 public:
  explicit CSock(const char* name);
  CSock(SOCKET handle, const char* name);
  CSock(const CSock&) = delete;
  CSock& operator=(const CSock&) = delete;
  ~CSock();

  // `family` is 2 (IPv4) or 23 (IPv6).
  BOOL Create(int type, int family);
  // Resolved address and port (host order), through the proxy when the
  // parameters are set. On failure the socket is closed.
  BOOL Connect(const CInetAddressList& addresses, unsigned short port, const CProxyParameters* proxy);
  // Plain connect of a created socket, bounded by the connect time-out.
  BOOL Connect(const CInetAddress& address);
  BOOL Close();
  // One receive (pending proxy surplus first), waiting at most the I/O
  // bound; *count 0 means the peer closed.
  BOOL Recv(void* buffer, int size, int* count);
  // Sends all `length` bytes; *count is what went out.
  BOOL Send(const void* data, int length, int* count);
  BOOL Send(const void* data, int length);
  BOOL SendTo(const void* data, int length, int* count, const CInetAddressList& addresses, unsigned short port);
  // One datagram, waiting at most the I/O bound; the sender's IPv4 address
  // (port 0) and its port in host order. A datagram longer than `size` gives
  // WSAEMSGSIZE with the first `size` bytes in the buffer.
  BOOL RecvFrom(void* buffer, int size, int* count, CInetAddress* sender, unsigned short* senderPort);
  BOOL CreateDatagram(const CInetAddressList& addresses, unsigned short port);
  BOOL Bind(const CInetAddress& address);
  BOOL SetSockOpt(int option, const void* value, int length, int level);
  BOOL SetBroadcast(BOOL on);
  // TRUE when data, a pending connection or the peer's close can be read.
  BOOL WaitReadable(long seconds, long microseconds);
  void SetAddressFamilyPreference(int family) { m_familyPreference = family; }

  // ---- Server side and utilities ----
  // listen with a backlog of 5; sets the listening flag.
  BOOL Listen();
  // Create, Bind and Listen, each only after the previous one succeeded; on
  // a failure the socket is closed and the failing code kept.
  BOOL CreateListener(const CInetAddress& address);
  BOOL CreateListener(const CInetAddressList& addresses, unsigned short port);
  // The same with SO_REUSEADDR, set before the bind so that it takes effect.
  BOOL CreateReusableListener(const CInetAddressList& addresses, unsigned short port);
  // One pending connection, waiting at most the I/O bound (a listener that
  // nobody calls ends with SOCK_RESULT_READ_TIMEOUT). Into `target` (which
  // takes the handle and the name; its flags are left as they are), into a
  // bare handle, or into a new object the caller owns.
  BOOL Accept(CSock& target, const char* name);
  BOOL Accept(SOCKET* handle);
  BOOL Accept(std::unique_ptr<CSock>* accepted, const char* name);
  // Adopts a handle: SOCK_RESULT_IN_USE when the object holds one already.
  BOOL Attach(SOCKET handle, BOOL listening, const char* name);
  // Hands the handle out (the object no longer closes it); WSAENOTSOCK
  // without one.
  BOOL Detach(SOCKET* handle);
  // IPv4 endpoints only (an IPv6 socket fails with WSAEFAULT): one IPv4
  // entry with port 0, and the port in host order.
  BOOL GetPeerName(CInetAddressList& addresses, CInetPort& port);
  BOOL GetSockName(CInetAddressList& addresses, CInetPort& port);
  static BOOL GetPeerName(SOCKET handle, CInetAddressList& addresses, CInetPort& port);
  static BOOL GetSockName(SOCKET handle, CInetAddressList& addresses, CInetPort& port);
  BOOL GetSockOpt(int option, void* value, int* length, int level);
  BOOL SetLinger(const linger& value);
  BOOL SetLinger(BOOL on, int seconds);
  BOOL GetLinger(linger* value);
  // FIONBIO and FIONREAD.
  BOOL IOCtlSocket(long command, unsigned long* argument);
  BOOL SetNonBlocking(BOOL on);
  // SD_RECEIVE 0, SD_SEND 1, SD_BOTH 2.
  BOOL Shutdown(int how);
  // One receive within `milliseconds`: SOCK_RESULT_READ_TIMEOUT when nothing
  // came, SOCK_RESULT_CLOSED_BY_PEER when the peer closed.
  BOOL RecvTimeout(void* buffer, int size, int* count, DWORD milliseconds);
  // Exactly `size` bytes within `milliseconds`, with the same codes.
  BOOL RecvAllTimeout(void* buffer, int size, int* count, DWORD milliseconds);
  // TRUE when the peer has closed (or the connection failed).
  BOOL IsClosedByPeer();
  // A line typed on an interactive session, echoed as it comes (as '*' with
  // `mask`); backspace erases. A line ends at CR (and at LF for
  // ReadLineCRLF); it holds at most 1023 characters (more are not echoed and
  // dropped). Each wait for input is bounded by the I/O bound.
  BOOL ReadLine(std::string& line, BOOL mask);
  BOOL ReadLineCRLF(std::string& line, BOOL mask);
  // Waits at most `milliseconds` for one of the FD_* events in `events`:
  // 0 time-out, 2 closed, 1 data, 3 connection to accept, 4 writable, -1
  // failure (also when nothing of `events` happened).
  int WaitNetworkEvent(long events, DWORD milliseconds);
  // At most 149 characters.
  void SetName(const char* name);

  // Bounds in milliseconds (a value of 0 or less keeps the current one).
  void SetTimeouts(int connectMilliseconds, int ioMilliseconds);
  int GetConnectTimeout() const { return m_connectTimeoutMs; }
  int GetIoTimeout() const { return m_ioTimeoutMs; }

  BOOL IsOpen() const { return m_socket != INVALID_SOCKET ? TRUE : FALSE; }
  BOOL IsListening() const { return m_listening; }
  BOOL IsConnected() const { return m_connected; }
  SOCKET GetHandle() const { return m_socket; }
  std::string GetName() const { return m_name; }
  DWORD GetResultCode() const { return static_cast<DWORD>(m_result); }
  std::string GetLastErrorText() const;
  // The proxy's reason for the last failed negotiation (no secret in it).
  const std::string& GetProxyErrorText() const { return m_proxyError; }
  // After a failed Connect through a proxy that could not be reached (its
  // name did not resolve, or it took no connection): the proxy's host and
  // port as configured, "host:port". Empty when the failure was not the
  // proxy's own.
  const std::string& GetUnreachedProxy() const { return m_unreachedProxy; }
  const CProxyConnection& GetProxyConnection() const { return m_proxy; }
  bool HasPending() const { return !m_pending.empty(); }
  std::string TakePending();

  // The send and receive buffer size of the sockets made from now on (0:
  // the system's); returns the size before.
  static DWORD SetDefaultBufferSize(DWORD bytes);
  static DWORD GetDefaultBufferSize();

  static BOOL WSAStartup(WSADATA* data, int major, int minor, std::string* error);
  static BOOL WSACleanup(std::string* error);

 protected:
  void Init(const char* name);
  SockBounds IoBounds() const;
  BOOL AcceptHandle(SOCKET* handle, const char* startText);
  BOOL ReadLineWith(std::string& line, BOOL mask, bool lineFeedEnds);

  int m_result = 0;
  std::string m_name;
  SOCKET m_socket = INVALID_SOCKET;
  BOOL m_listening = FALSE;
  BOOL m_connected = FALSE;
  int m_familyPreference = 0;
  CProxyConnection m_proxy;
  int m_connectTimeoutMs = kSockDefaultConnectTimeoutMs;
  int m_ioTimeoutMs = kSockDefaultIoTimeoutMs;
  std::string m_pending;
  std::string m_proxyError;
  std::string m_unreachedProxy;
};

// Network events of WaitNetworkEvent.
inline constexpr long FD_READ = 0x01;
inline constexpr long FD_WRITE = 0x02;
inline constexpr long FD_ACCEPT = 0x08;
inline constexpr long FD_CLOSE = 0x20;
inline constexpr int SD_RECEIVE = 0;
inline constexpr int SD_SEND = 1;
inline constexpr int SD_BOTH = 2;

// The system socket family of a Windows family number (2, 23), and back.
int SystemFamily(int family);
