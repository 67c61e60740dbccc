// Loopback peers for the network tests: a listener whose connections are
// served by a test-given function on their own threads, helpers to read and
// write exact byte counts, and external tools (proxies) run as child
// processes. Everything listens on 127.0.0.1 only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

[[maybe_unused]] int ListenLoopback(std::uint16_t* port, int backlog = 16) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (backlog >= 0) listen(fd, backlog);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

[[maybe_unused]] std::uint16_t FreeLoopbackPort() {
  std::uint16_t port = 0;
  close(ListenLoopback(&port, -1));
  return port;
}

[[maybe_unused]] bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

[[maybe_unused]] bool ReadExact(int fd, std::string* out, size_t size) {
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
[[maybe_unused]] bool ReadUntil(int fd, std::string* out, const std::string& end) {
  out->clear();
  char c;
  while (out->size() < 65536) {
    if (recv(fd, &c, 1, 0) != 1) return false;
    out->push_back(c);
    if (out->size() >= end.size() && out->compare(out->size() - end.size(), end.size(), end) == 0) return true;
  }
  return false;
}

// Receives from a socket object until `size` bytes arrived, or it fails or
// the peer closes.
template <class Sock>
std::string RecvBytes(Sock& sock, size_t size) {
  std::string out;
  char buffer[4096];
  while (out.size() < size) {
    int n = 0;
    if (!sock.Recv(buffer, static_cast<int>(std::min(sizeof buffer, size - out.size())), &n) || n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

[[maybe_unused]] void EchoLoop(int fd) {
  char buffer[4096];
  for (;;) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0 || !WriteAll(fd, std::string(buffer, static_cast<size_t>(n)))) return;
  }
}

// Accepts connections on 127.0.0.1 and serves each with `serve` on a thread
// of its own. The destructor shuts every connection down and joins.
class LoopbackPeer {
 public:
  explicit LoopbackPeer(std::function<void(int)> serve) : m_serve(std::move(serve)) {
    m_listener = ListenLoopback(&m_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
  }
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

// An echo server that greets each connection with `banner` first.
[[maybe_unused]] std::function<void(int)> EchoWithBanner(const std::string& banner) {
  return [banner](int fd) {
    if (!banner.empty() && !WriteAll(fd, banner)) return;
    EchoLoop(fd);
  };
}

[[maybe_unused]] bool ToolInstalled(const char* path) { return access(path, X_OK) == 0; }

// Waits until something accepts on 127.0.0.1:port.
[[maybe_unused]] bool WaitListening(std::uint16_t port) {
  for (int i = 0; i < 100; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A child process started from an argument vector, ended by its id.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) m_pid = -1;
  }
  ~ChildProcess() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      int status = 0;
      waitpid(m_pid, &status, 0);
    }
  }
  bool Started() const { return m_pid > 0; }

 private:
  pid_t m_pid = -1;
};

}  // namespace
