/*
 * Turns a result code into one readable line by searching a constant table that mixes the layer's
 * own codes with Winsock and resolver numbers. A code found there gives its text with the number
 * behind it; a code missing from it goes on to FormatErrorText. GetWSALastErrorText feeds the
 * calling thread's last error through the same path. The table is the one thing the two functions
 * share and nothing writes to it, so calls may come in any order and from several threads.
 */
#include "net/sockresult.h"

#include "commonlib/base/errortext.h"
#include "commonlib/base/strformat.h"
#include "platform/winerror.h"

namespace {

// The text points to a string literal, so a row owns nothing and the whole table can be built at
// compile time.
struct ResultRow {
  DWORD code;
  const char* text;
};

// The search stops at the first row with a matching code, so a second row for the same code would
// not be reached. Apart from that the order has no effect, and a new row may go anywhere. The
// texts are printed as an argument and not as a format, so a percent sign in one needs no
// doubling.
constexpr ResultRow kResultTexts[] = {
    {SOCK_RESULT_OK, "Successful request."},
    {SOCK_RESULT_SSL_CONNECT, "Unable to establish SSL connection."},
    {SOCK_RESULT_PROXY_REPLY, "Unable to read proxy connection reply."},
    {SOCK_RESULT_PROXY_REQUEST, "Unable to send proxy connection request."},
    {SOCK_RESULT_IN_USE, "Socket already in use"},
    {SOCK_RESULT_CLOSED_BY_PEER, "Connection closed by remote host."},
    {SOCK_RESULT_READ_TIMEOUT, "Wait for reading datas timed out."},
    {SOCK_RESULT_WRITE_TIMEOUT, "Wait for sending datas timed out."},
    {SOCK_RESULT_ASYNC_LOCK, "Asynchrone thread: Unable to lock read buffer."},
    {SOCK_RESULT_ASYNC_READ_ERRORS, "Asynchrone thread: too many read errors."},
    {SOCK_RESULT_ASYNC_CREATE, "Asynchrone thread: Unable to create."},
    {SOCK_RESULT_ASYNC_STARTED, "Asynchrone thread: already started."},
    {WSAEINTR, "The (blocking) call was canceled."},
    {WSAEBADF, "WSAEBADF ???"},
    {WSAEACCES, "The requested address is a broadcast address, but the appropriate flag was not set."},
    {WSAEFAULT, "The namelen argument is too small (less than the size of a struct sockaddr)."},
    {WSAEINVAL, "The Windows Sockets version specified by the application is not supported by this DLL."},
    {WSAEMFILE, "No more file descriptors are available."},
    {WSAEWOULDBLOCK, "The socket is marked as nonblocking and SO_LINGER is set to a nonzero timeout value."},
    {WSAEINPROGRESS, "A blocking Windows Sockets operation is in progress."},
    {WSAENOTSOCK, "The descriptor is not a socket."},
    {WSAEDESTADDRREQ, "A destination address is required."},
    {WSAEMSGSIZE, "The datagram was too large to fit into the specified buffer and was truncated."},
    {WSAEPROTOTYPE, "The specified protocol is the wrong type for this socket."},
    {WSAENOPROTOOPT,
     "The option is unknown or unsupported. In particular, SO_BROADCAST is not supported on sockets of type "
     "SOCK_STREAM, while SO_DONTLINGER, SO_KEEPALIVE, SO_LINGER and SO_OOBINLINE are not supported on sockets of "
     "type SOCK_DGRAM."},
    {WSAEPROTONOSUPPORT, "The specified protocol is not supported."},
    {WSAESOCKTNOSUPPORT, "The specified socket type is not supported in this address family."},
    {WSAEOPNOTSUPP, "The referenced socket is not of a type that supports the listen operation."},
    {WSAEAFNOSUPPORT, "The specified address family is not supported by this protocol."},
    {WSAEADDRINUSE, "The specified address is already in use. (See the SO_REUSEADDR socket option under setsockopt.)"},
    {WSAEADDRNOTAVAIL, "The specified address is not available from the local computer."},
    {WSAENETDOWN, "The Windows Sockets implementation has detected that the network subsystem has failed."},
    {WSAENETUNREACH, "The network can't be reached from this host at this time."},
    {WSAENETRESET, "Connection has timed out when SO_KEEPALIVE is set."},
    {WSAECONNABORTED, "The virtual circuit was aborted due to timeout or other failure."},
    {WSAECONNRESET, "The virtual circuit was reset by the remote side."},
    {WSAENOBUFS, "No buffer space is available. The socket cannot be created."},
    {WSAEISCONN, "The socket is already connected."},
    {WSAENOTCONN, "The socket is not connected."},
    {WSAESHUTDOWN,
     "The socket has been shut down; it is not possible to recv on a socket after shutdown has been invoked with how "
     "set to 0 or 2."},
    {WSAETIMEDOUT, "Attempt to connect timed out without establishing a connection."},
    {WSAECONNREFUSED, "The attempt to connect was forcefully rejected."},
    {WSAEHOSTUNREACH, "Host unreachable"},
    {WSASYSNOTREADY, "Indicates that the underlying network subsystem is not ready for network communication."},
    {WSAVERNOTSUPPORTED,
     "The version of Windows Sockets support requested is not provided by this particular Windows Sockets "
     "implementation."},
    {WSANOTINITIALISED, "A successful WSAStartup must occur before using this function."},
    {WSAHOST_NOT_FOUND, "Authoritative Answer Host not found."},
    {WSATRY_AGAIN, "Non-Authoritative Host not found, or SERVERFAIL."},
    {WSANO_RECOVERY, "Nonrecoverable errors: FORMERR, REFUSED, NOTIMP."},
    {WSANO_DATA, "Valid name, no data record of requested type."},
};

}  // namespace

// Code 9948 gives "Connection closed by remote host. (9948)". Zero has a row too, so success reads
// "Successful request. (0)" and does not depend on how the system words it.
std::string SockResultText(DWORD code) {
  for (const ResultRow& row : kResultTexts) {
    // The longest text has fewer than 300 characters, so with its number it stays within the bound
    // of 512; a longer text has to respect that bound. The cast matches the %d, as a DWORD is
    // unsigned.
    if (row.code == code) return StrFormatBounded(512, "%s (%d)", row.text, static_cast<int>(code));
  }
  // The text of the code given, not of whatever error the thread met since.
  return FormatErrorText(code);
}

// The last error is read as the argument, before the search starts, so nothing the search does can
// replace it.
std::string GetWSALastErrorText() { return SockResultText(GetLastError()); }
