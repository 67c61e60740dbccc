// A TCP relay on 127.0.0.1 in front of a stand-in: each connection it
// accepts is joined to a new connection to the stand-in's port, and bytes
// pass both ways unchanged. It can break SSH connections in their key
// exchange: it follows the client's clear-text packets after the banner and,
// at the client's first key exchange method message (SSH_MSG_KEX_ECDH_INIT
// and its kin, numbers 30 to 49), closes both ends without passing it on.
// The stand-in then sees a client that left in the middle of the exchange,
// the client a terminal that closed the connection.
//
// One thread serves every connection; the destructor stops it and closes
// everything.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace peers {

class TcpRelay {
 public:
  explicit TcpRelay(int targetPort) : m_target(targetPort) {}
  ~TcpRelay() {
    if (m_wake >= 0) {
      const std::uint64_t one = 1;
      (void)!write(m_wake, &one, sizeof one);
    }
    if (m_thread.joinable()) m_thread.join();
    for (Pair& p : m_pairs) CloseBoth(p);
    if (m_listen >= 0) close(m_listen);
    if (m_wake >= 0) close(m_wake);
  }
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  // Listens on a free 127.0.0.1 port. False with the reason.
  bool Start(std::string* error) {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    m_wake = eventfd(0, EFD_CLOEXEC);
    sockaddr_in a = Loopback(0);
    socklen_t length = sizeof a;
    if (m_listen < 0 || m_wake < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(m_listen, 64) != 0 || getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
      if (error) *error = "the relay cannot listen on 127.0.0.1";
      return false;
    }
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { Serve(); });
    return true;
  }
  int Port() const { return m_port; }
  std::string PortText() const { return std::to_string(m_port); }

  // The next `count` connections are broken in their key exchange; -1:
  // every connection from now on; 0: none.
  void BreakKeyExchanges(int count) { m_toBreak.store(count); }
  // Connections accepted, and those broken in their key exchange.
  int ConnectionCount() const { return m_accepted.load(); }
  int BrokenCount() const { return m_broken.load(); }

 private:
  struct Pair {
    int client = -1;
    int server = -1;
    bool watch = false;   // following the client's packets to break them
    bool banner = true;   // still in the client's banner line
    std::string pending;  // client bytes not yet parsed (while watching)
  };

  static sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  static bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
      const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  static void CloseBoth(Pair& p) {
    if (p.client >= 0) close(p.client);
    if (p.server >= 0) close(p.server);
    p.client = p.server = -1;
  }

  void Accept() {
    Pair p;
    p.client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (p.client < 0) return;
    ++m_accepted;
    p.server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in target = Loopback(m_target);
    if (p.server < 0 || connect(p.server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
      CloseBoth(p);
      return;
    }
    int left = m_toBreak.load();
    while (left != 0 && !m_toBreak.compare_exchange_weak(left, left > 0 ? left - 1 : left)) {
    }
    p.watch = left != 0;
    m_pairs.push_back(std::move(p));
  }

  // How many of the client's bytes may pass before the first key exchange
  // method message; the whole text when there is none yet.
  size_t Passable(Pair& p, bool& breakHere) {
    breakHere = false;
    size_t at = 0;
    if (p.banner) {
      const size_t end = p.pending.find('\n');
      if (end == std::string::npos) return p.pending.size();
      p.banner = false;
      at = end + 1;
    }
    // Clear-text packets: a 32-bit length, the padding length, the message.
    while (p.pending.size() >= at + 6) {
      const auto* b = reinterpret_cast<const unsigned char*>(p.pending.data() + at);
      const std::uint32_t length = (std::uint32_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
      if (b[5] >= 30 && b[5] <= 49) {
        breakHere = true;
        return at;
      }
      if (p.pending.size() < at + 4 + length) break;
      at += 4 + length;
    }
    return at;
  }

  // Passes what came from one end to the other; false when the pair ends.
  bool Pass(Pair& p, bool fromClient) {
    char buffer[65536];
    const ssize_t n = recv(fromClient ? p.client : p.server, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    if (!fromClient || !p.watch) return SendAll(fromClient ? p.server : p.client, buffer, static_cast<size_t>(n));
    p.pending.append(buffer, static_cast<size_t>(n));
    bool breakHere = false;
    const size_t passable = Passable(p, breakHere);
    if (!SendAll(p.server, p.pending.data(), passable)) return false;
    p.pending.erase(0, passable);
    if (breakHere) {
      ++m_broken;
      return false;
    }
    return true;
  }

  void Serve() {
    for (;;) {
      std::vector<pollfd> fds = {{m_wake, POLLIN, 0}, {m_listen, POLLIN, 0}};
      for (const Pair& p : m_pairs) {
        fds.push_back({p.client, POLLIN, 0});
        fds.push_back({p.server, POLLIN, 0});
      }
      if (poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents) return;
      if (fds[1].revents & POLLIN) Accept();
      for (size_t i = 0; i + 2 < fds.size(); i += 2) {
        Pair& p = m_pairs[i / 2];
        const bool ok = (!fds[i + 2].revents || Pass(p, true)) && (!fds[i + 3].revents || Pass(p, false));
        if (!ok) CloseBoth(p);
      }
      std::erase_if(m_pairs, [](const Pair& p) { return p.client < 0; });
    }
  }

  const int m_target;
  int m_port = 0;
  int m_listen = -1;
  int m_wake = -1;
  std::atomic<int> m_toBreak{0};
  std::atomic<int> m_accepted{0};
  std::atomic<int> m_broken{0};
  std::vector<Pair> m_pairs;  // the serving thread's
  std::thread m_thread;
};

}  // namespace peers
