/*
 * Carries one VNC session through a worker thread. Starting a relay checks the target and opens a
 * loopback listener and a stop pipe before the thread exists, so those failures reach the caller;
 * later errors are kept for Wait. The thread accepts the viewer, connects to the repeater, settles
 * the greeting, sends the block and copies bytes both ways. A byte in the stop pipe is never read
 * back, so each later wait on it ends too. The keeper class owns the relays and drops ended ones
 * on each start or count.
 */
#include "console/operations/vncrelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "commonlib/base/strformat.h"
#include "logging/logfactory.h"

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll takes a negative time-out as waiting without end; a deadline already
// past gives 0.
int RelayRemaining(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on fd or for the stop pipe; 1 ready, 0 time out, -1 stopped or failed.
int WaitFor(int fd, short events, int stopFd, int timeoutMs) {
  pollfd p[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
  const int n = poll(p, 2, timeoutMs);
  // A stop wins even when fd is ready too. An error or hang-up on fd counts as ready; the caller's
  // next socket call tells.
  if (n < 0 || p[1].revents) return -1;
  return n == 0 ? 0 : 1;
}

// send may take only part of the bytes, so the loop goes on from there. MSG_NOSIGNAL turns a
// closed peer into a failed call instead of SIGPIPE.
bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 1000);
        continue;
      }
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A bounded connect to host:port (IPv4 or a name); -1 with the error text.
int ConnectTo(const std::string& host, std::uint16_t port, int stopFd, std::chrono::milliseconds timeout,
              std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0 || found == nullptr) {
    error = StrFormat("unable to resolve the VNC repeater '%s' (%s)", host.c_str(), gai_strerror(rc));
    return -1;
  }
  // Non-blocking, so that connect returns at once with EINPROGRESS and the wait can be bounded and
  // stopped; the socket stays so for the whole session.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int result = -1;
  if (fd >= 0 && (connect(fd, found->ai_addr, found->ai_addrlen) == 0 || errno == EINPROGRESS)) {
    const int ready = WaitFor(fd, POLLOUT, stopFd, static_cast<int>(timeout.count()));
    // A writable socket only means that the attempt is over: a refused connection is writable too,
    // with ECONNREFUSED in SO_ERROR.
    int soError = 0;
    socklen_t len = sizeof soError;
    if (ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0) {
      result = fd;
    } else {
      error = StrFormat("unable to connect to the VNC repeater %s:%u (%s)", host.c_str(), unsigned{port},
                        ready == 0  ? "connection timed out"
                        : ready < 0 ? "stopped"
                                    : std::strerror(soError));
    }
  } else {
    error = StrFormat("unable to connect to the VNC repeater %s:%u (%s)", host.c_str(), unsigned{port},
                      std::strerror(errno));
  }
  freeaddrinfo(found);
  if (result < 0 && fd >= 0) close(fd);
  return result;
}

}  // namespace

bool BuildRepeaterBlock(const std::string& target, std::string& block) {
  if (target.empty() || target.size() >= kRepeaterBlockSize) return false;
  for (char c : target)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  block = target;
  block.resize(kRepeaterBlockSize, '\0');
  return true;
}

CVncRepeaterRelay::~CVncRepeaterRelay() { Stop(); }

bool CVncRepeaterRelay::Start(const std::string& repeaterHost, std::uint16_t repeaterPort, const std::string& target,
                              std::string* errorText, Options options) {
  std::string block;
  if (!BuildRepeaterBlock(target, block)) {
    if (errorText) *errorText = StrFormat("invalid VNC repeater target '%s'", target.c_str());
    return false;
  }
  // A thread that has ended stays joinable until Stop joins it, so a relay can be started again
  // only after Stop.
  if (m_thread.joinable()) {
    if (errorText) *errorText = "the VNC relay is already started";
    return false;
  }
  m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The address has port 0, so the system picks a free port, and getsockname writes it back into
  // a.
  if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_listen, 1) != 0 ||
      getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0 || pipe2(m_stop, O_CLOEXEC) != 0) {
    if (errorText) *errorText = StrFormat("unable to make the VNC relay's listener (%s)", std::strerror(errno));
    if (m_listen >= 0) close(m_listen);
    m_listen = -1;
    return false;
  }
  m_port = ntohs(a.sin_port);
  m_done = false;
  m_error.clear();
  m_thread = std::thread(
      [this, repeaterHost, repeaterPort, block, options] { Run(repeaterHost, repeaterPort, block, options); });
  return true;
}

void CVncRepeaterRelay::Stop() {
  if (m_thread.joinable()) {
    const char c = 0;
    if (write(m_stop[1], &c, 1) < 0) {
    }
    // The join comes before the descriptors are closed, because Run still polls the pipe and may
    // close and reset m_listen itself.
    m_thread.join();
  }
  for (int* fd : {&m_listen, &m_stop[0], &m_stop[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

bool CVncRepeaterRelay::Wait(std::chrono::milliseconds timeout, std::string* errorText) {
  const auto deadline = Clock::now() + timeout;
  while (!m_done.load()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::lock_guard<std::mutex> hold(m_lock);
  if (errorText) *errorText = m_error;
  return true;
}

void CVncRepeaterRelay::Finish(const std::string& error) {
  if (!error.empty()) {
    static CLogger* const log = g_LogFactory.GetLogger("net.trevalo.Harbix.Client.TerminalObject");
    if (log && log->IsEnabledFor(LOG_LEVEL_ERROR)) log->ErrorFormat("VNC relay: %s", error.c_str());
  }
  std::lock_guard<std::mutex> hold(m_lock);
  // The text is set before the flag, under the lock that Wait takes, so whoever sees the flag
  // there finds the error in place.
  m_error = error;
  m_done = true;
}

void CVncRepeaterRelay::Run(std::string repeaterHost, std::uint16_t repeaterPort, std::string block, Options options) {
  // One viewer connection, then the listener closes.
  const int ready = WaitFor(m_listen, POLLIN, m_stop[0], static_cast<int>(options.acceptTimeout.count()));
  if (ready != 1) {
    Finish(ready == 0 ? "no VNC viewer connected to the relay" : "stopped");
    return;
  }
  const int viewer = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
  close(m_listen);
  m_listen = -1;
  if (viewer < 0) {
    Finish(StrFormat("unable to accept the VNC viewer (%s)", std::strerror(errno)));
    return;
  }
  std::string error;
  const int repeater = ConnectTo(repeaterHost, repeaterPort, m_stop[0], options.connectTimeout, error);
  if (repeater < 0) {
    close(viewer);
    Finish(error);
    return;
  }
  // The repeater may greet first; its greeting is for us, not the viewer.
  std::string early;
  const auto greetingEnd = Clock::now() + options.greetingWait;
  // Reads on only while the bytes so far match the greeting's start, and never past 12 bytes, so
  // nothing that follows is taken. A text such as "RFB 003.008\n" goes on to the viewer after the
  // block.
  while (early.size() < 12 && early.compare(0, early.size(), std::string("RFB 000.000\n"), 0, early.size()) == 0) {
    const int r = WaitFor(repeater, POLLIN, m_stop[0], RelayRemaining(greetingEnd));
    if (r != 1) break;
    char buffer[12];
    const ssize_t n = recv(repeater, buffer, 12 - early.size(), 0);
    if (n <= 0) break;
    early.append(buffer, static_cast<size_t>(n));
  }
  if (early == "RFB 000.000\n") early.clear();
  if (!SendAll(repeater, block.data(), block.size()) ||
      (!early.empty() && !SendAll(viewer, early.data(), early.size()))) {
    close(viewer);
    close(repeater);
    Finish("the VNC repeater closed the connection");
    return;
  }

  // Both ways until either side closes.
  char buffer[16384];
  pollfd p[3] = {{viewer, POLLIN, 0}, {repeater, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
  bool running = true;
  while (running) {
    if (poll(p, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[2].revents) break;
    // Entries 0 and 1 are the viewer and the repeater, so p[1 - i] is the other side. Zero bytes
    // mean this side closed, which ends both directions.
    for (int i = 0; i < 2 && running; ++i) {
      if (!p[i].revents) continue;
      const ssize_t n = recv(p[i].fd, buffer, sizeof buffer, 0);
      if (n <= 0 || !SendAll(p[1 - i].fd, buffer, static_cast<size_t>(n))) running = false;
    }
  }
  close(viewer);
  close(repeater);
  Finish("");
}

CVncRelays::~CVncRelays() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_relays.clear();  // each stops and waits for its thread
}

void CVncRelays::ForgetEnded() {
  // Erasing a relay runs its destructor, which joins a thread that has nothing left to do but
  // return.
  std::erase_if(m_relays, [](const std::unique_ptr<CVncRepeaterRelay>& relay) { return relay->Ended(); });
}

std::uint16_t CVncRelays::Start(const std::string& repeaterHost, std::uint16_t repeaterPort, const std::string& target,
                                std::string* errorText, CVncRepeaterRelay::Options options) {
  auto relay = std::make_unique<CVncRepeaterRelay>();
  // Started outside the lock. 0 can mean failure because a bound listener never has that port.
  if (!relay->Start(repeaterHost, repeaterPort, target, errorText, options)) return 0;
  const std::uint16_t port = relay->Port();
  std::lock_guard<std::mutex> hold(m_lock);
  ForgetEnded();
  m_relays.push_back(std::move(relay));
  return port;
}

size_t CVncRelays::Running() {
  std::lock_guard<std::mutex> hold(m_lock);
  ForgetEnded();
  return m_relays.size();
}
