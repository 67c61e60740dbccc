// Loopback peers for tests: sockets bound to 127.0.0.1 at a port the system
// picks, a TCP listener whose connections a test-given function serves on
// threads of their own, a UDP peer that records what arrives and answers the
// sender, and helpers to send and read exact byte counts. Nothing listens on
// any other address.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Named (not anonymous) so that helpers of other namespaces may hold them.
namespace test_support {

inline sockaddr_in LoopbackAddress(std::uint16_t port = 0) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

// A socket of `type` bound to 127.0.0.1 at a free port, which `port`
// receives; -1 when it cannot be made.
inline int BindLoopback(int type, std::uint16_t* port) {
  int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (type == SOCK_STREAM) {
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  }
  sockaddr_in a = LoopbackAddress();
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

// A TCP socket on 127.0.0.1 listening with `backlog`; bound only for a
// negative backlog.
inline int ListenLoopback(std::uint16_t* port, int backlog = 16) {
  int fd = BindLoopback(SOCK_STREAM, port);
  if (fd >= 0 && backlog >= 0) listen(fd, backlog);
  return fd;
}

// A port of 127.0.0.1 that nothing listens on right now.
inline std::uint16_t FreeLoopbackPort() {
  std::uint16_t port = 0;
  int fd = ListenLoopback(&port, -1);
  if (fd >= 0) close(fd);
  return port;
}

// Waits until something accepts on 127.0.0.1:port (a bounded number of tries).
inline bool WaitListening(std::uint16_t port) {
  for (int i = 0; i < 100; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = LoopbackAddress(port);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Sends every byte (no SIGPIPE); false when the connection fails.
inline bool SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

inline bool ReadExact(int fd, std::string* out, size_t size) {
  out->clear();
  char buffer[4096];
  while (out->size() < size) {
    ssize_t n = recv(fd, buffer, std::min(sizeof buffer, size - out->size()), 0);
    if (n <= 0) return false;
    out->append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// Reads one byte at a time up to and including `end`.
inline bool ReadUntil(int fd, std::string* out, const std::string& end) {
  out->clear();
  char c;
  while (out->size() < 65536) {
    if (recv(fd, &c, 1, 0) != 1) return false;
    out->push_back(c);
    if (out->size() >= end.size() && out->compare(out->size() - end.size(), end.size(), end) == 0) return true;
  }
  return false;
}

// Sends back what arrives until the peer closes.
inline void EchoLoop(int fd) {
  char buffer[4096];
  for (;;) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0 || !SendAll(fd, std::string(buffer, static_cast<size_t>(n)))) return;
  }
}

// An echo server that greets each connection with `banner` first.
inline std::function<void(int)> EchoWithBanner(const std::string& banner) {
  return [banner](int fd) {
    if (!banner.empty() && !SendAll(fd, banner)) return;
    EchoLoop(fd);
  };
}

// Accepts connections on 127.0.0.1 and serves each with `serve` on a thread
// of its own. The destructor shuts every connection down and joins.
class LoopbackPeer {
 public:
  explicit LoopbackPeer(std::function<void(int)> serve) : m_serve(std::move(serve)) {
    m_listener = ListenLoopback(&m_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
  }
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;
  ~LoopbackPeer() {
    m_stop = true;
    m_acceptor.join();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      for (int fd : m_fds) shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : m_threads) t.join();
    for (int fd : m_fds) close(fd);
    close(m_listener);
  }
  std::uint16_t Port() const { return m_port; }
  std::string PortText() const { return std::to_string(m_port); }
  int Accepted() const { return m_accepted.load(); }

 private:
  void AcceptLoop() {
    while (!m_stop) {
      pollfd p{m_listener, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++m_accepted;
      std::lock_guard<std::mutex> lock(m_mutex);
      m_fds.push_back(fd);
      m_threads.emplace_back([this, fd] { m_serve(fd); });
    }
  }

  std::function<void(int)> m_serve;
  int m_listener = -1;
  std::uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_accepted{0};
  std::thread m_acceptor;
  std::mutex m_mutex;
  std::vector<int> m_fds;
  std::vector<std::thread> m_threads;
};

// A UDP socket on 127.0.0.1 at a free port: it receives datagrams, each
// waited for at most 10 s (a bound on a lost datagram, not a speed check),
// and answers the sender of the last one.
class LoopbackUdpPeer {
 public:
  LoopbackUdpPeer() { m_fd = BindLoopback(SOCK_DGRAM, &m_port); }
  LoopbackUdpPeer(const LoopbackUdpPeer&) = delete;
  LoopbackUdpPeer& operator=(const LoopbackUdpPeer&) = delete;
  ~LoopbackUdpPeer() {
    if (m_fd >= 0) close(m_fd);
  }
  std::uint16_t Port() const { return m_port; }
  std::string PortText() const { return std::to_string(m_port); }

  // The next datagram; none when nothing came in time.
  std::optional<std::string> Receive(int waitMs = 10000) {
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, waitMs) != 1) return std::nullopt;
    std::string buffer(65536, '\0');
    socklen_t len = sizeof m_sender;
    ssize_t n = recvfrom(m_fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&m_sender), &len);
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<size_t>(n));
    return buffer;
  }
  // Whether no datagram is waiting.
  bool Empty() {
    char c;
    return recv(m_fd, &c, 1, MSG_DONTWAIT | MSG_PEEK) < 0;
  }
  // Sends a datagram to the sender of the last one received.
  void Answer(const std::string& datagram) {
    sendto(m_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&m_sender), sizeof m_sender);
  }

 private:
  int m_fd = -1;
  std::uint16_t m_port = 0;
  sockaddr_in m_sender{};
};

}  // namespace test_support

using test_support::BindLoopback;
using test_support::EchoLoop;
using test_support::EchoWithBanner;
using test_support::FreeLoopbackPort;
using test_support::ListenLoopback;
using test_support::LoopbackAddress;
using test_support::LoopbackPeer;
using test_support::LoopbackUdpPeer;
using test_support::ReadExact;
using test_support::ReadUntil;
using test_support::SendAll;
using test_support::WaitListening;
