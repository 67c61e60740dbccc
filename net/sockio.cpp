/*
 * Sends and receives on a socket without blocking inside the transfer calls themselves. Each
 * transfer is tried at once, and only when the socket is not ready does SockWait poll it, for a
 * time that WaitMilliseconds takes from the caller's bounds. SockRecvExact repeats SockRecvSome
 * until its buffer is full. Failures come back as codes through the optional `error` pointer.
 */
#include "net/sockio.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "net/sockresult.h"
#include "platform/winerror.h"

namespace {

// Milliseconds left for one wait: the step bound, cut at the deadline.
int WaitMilliseconds(const SockBounds& bounds) {
  int wait = std::max(bounds.stepMilliseconds, 0);
  // The largest time point stands for no deadline. Otherwise a step of 30000 with 1200 left waits
  // 1200, and a passed deadline gives 0, which still polls once.
  if (bounds.deadline != SockClock::time_point::max()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(bounds.deadline - SockClock::now()).count();
    if (left < 0) left = 0;
    if (left < wait) wait = static_cast<int>(left);
  }
  return wait;
}

}  // namespace

int SockWait(SOCKET s, bool forWrite, int milliseconds, DWORD* error) {
  // Fixed before the loop, so a wait restarted after a signal gets only the time that is left.
  auto end = SockClock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
  for (;;) {
    pollfd p{};
    p.fd = s;
    p.events = forWrite ? POLLOUT : POLLIN;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - SockClock::now()).count();
    int r = poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
    if (r > 0) return 1;  // also on POLLERR/POLLHUP: the transfer reports why
    // A timeout leaves *error untouched; the callers set their own read or write code.
    if (r == 0) return 0;
    if (errno == EINTR) continue;
    if (error) *error = WsaErrorFromErrno(errno);
    return -1;
  }
}

BOOL SockSendAll(SOCKET s, const void* data, size_t length, const SockBounds& bounds, size_t* sent, DWORD* error) {
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  DWORD code = 0;
  BOOL ok = TRUE;
  while (done < length) {
    // MSG_NOSIGNAL turns a send to a closed connection into an error instead of a SIGPIPE, which
    // would end the process by default.
    ssize_t n = send(s, p + done, length - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      code = WsaErrorFromErrno(errno);
      ok = FALSE;
      break;
    }
    // Each wait gets a fresh step bound, so a slow but moving transfer is limited in total only by
    // the deadline.
    int w = SockWait(s, true, WaitMilliseconds(bounds), &code);
    if (w == 0) code = SOCK_RESULT_WRITE_TIMEOUT;
    if (w <= 0) {
      ok = FALSE;
      break;
    }
  }
  // Set on failure as well, so the caller can tell how much was handed over.
  if (sent) *sent = done;
  if (error) *error = code;
  return ok;
}

long SockRecvSome(SOCKET s, void* buffer, size_t size, const SockBounds& bounds, DWORD* error) {
  DWORD code = 0;
  for (;;) {
    ssize_t n = recv(s, buffer, size, MSG_DONTWAIT);
    // 0 means that the peer closed its side, and it is returned as a success; SockRecvExact turns
    // it into an error because bytes are still due.
    if (n >= 0) {
      if (error) *error = 0;
      return static_cast<long>(n);
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      code = WsaErrorFromErrno(errno);
      break;
    }
    int w = SockWait(s, false, WaitMilliseconds(bounds), &code);
    if (w == 0) code = SOCK_RESULT_READ_TIMEOUT;
    if (w <= 0) break;
  }
  if (error) *error = code;
  return -1;
}

BOOL SockRecvExact(SOCKET s, void* buffer, size_t size, const SockBounds& bounds, DWORD* error) {
  char* p = static_cast<char*>(buffer);
  size_t done = 0;
  // A size of 0 succeeds without touching the socket.
  while (done < size) {
    long n = SockRecvSome(s, p + done, size - done, bounds, error);
    if (n < 0) return FALSE;
    if (n == 0) {
      if (error) *error = SOCK_RESULT_CLOSED_BY_PEER;
      return FALSE;
    }
    done += static_cast<size_t>(n);
  }
  if (error) *error = 0;
  return TRUE;
}
