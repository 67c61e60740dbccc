// Real proxies for the test suites, started on a free 127.0.0.1 port:
// Debian's tinyproxy (HTTP CONNECT with Basic authentication) and microsocks
// (SOCKS5 with user and password). Each runs in the foreground as a child of
// the test, ends with the object (or with the test process), and listens on
// loopback only.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/peers/linux_terminal.h"

namespace peers {

class ProxyPeer {
 public:
  ProxyPeer() = default;
  ProxyPeer(const ProxyPeer&) = delete;
  ProxyPeer& operator=(const ProxyPeer&) = delete;
  ~ProxyPeer() {
    Stop();
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
  }

  // Empty when the program is there, else why the test cannot run.
  static std::string Unavailable(const char* program) {
    return access(program, X_OK) == 0 ? std::string() : std::string("the proxy peer needs ") + program;
  }

  bool StartTinyproxy(const std::string& user, const std::string& password) {
    m_folder = MakeTempFolder("harbix-tinyproxy");
    m_port = FreeLoopbackPort();
    std::string config = m_folder + "/tinyproxy.conf";
    WriteWholeFile(config, "Port " + std::to_string(m_port) +
                               "\nListen 127.0.0.1\nTimeout 60\nAllow 127.0.0.1\nMaxClients 20\n"
                               "LogLevel Info\nBasicAuth " +
                               user + " " + password + "\n");
    return Launch({"/usr/bin/tinyproxy", "-d", "-c", config});
  }

  bool StartMicrosocks(const std::string& user, const std::string& password) {
    m_folder = MakeTempFolder("harbix-microsocks");
    m_port = FreeLoopbackPort();
    // Without a user the proxy asks for no credentials (the console gateway).
    if (user.empty()) return Launch({"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(m_port)});
    return Launch({"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(m_port), "-u", user, "-P", password});
  }

  void Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
  }

  int Port() const { return m_port; }
  std::string PortText() const { return std::to_string(m_port); }
  std::string Log() const { return ReadWholeFile(m_folder + "/proxy.log"); }

 private:
  bool Launch(const std::vector<std::string>& argv) {
    pid_t pid = SpawnWithLog(argv, m_folder + "/proxy.log");
    if (pid < 0) return false;
    m_pid = pid;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
      }
      int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(m_port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bool up = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      close(s);
      if (up) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Stop();
    return false;
  }

  std::string m_folder;
  int m_port = 0;
  pid_t m_pid = -1;
};

// Passes bytes between the two sockets both ways until one of them ends or
// `stop` is set.
inline void RelayBothWays(int a, int b, const std::atomic<bool>& stop) {
  char buffer[16384];
  while (!stop) {
    pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    if (poll(p, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (p[i].revents == 0) continue;
      const ssize_t n = read(p[i].fd, buffer, sizeof buffer);
      if (n <= 0 || write(p[1 - i].fd, buffer, static_cast<size_t>(n)) != n) return;
    }
  }
}

// An HTTP CONNECT proxy of the test's own on a free 127.0.0.1 port, for
// what Debian's proxies do not do: a request with the right Basic account
// gets its tunnel; any other gets "407 Proxy Authentication Required" with
// a head and no body (no Content-Length), and the connection is then held
// open, as some proxies do. It counts the 407s it sent.
class BodilessAuthProxy {
 public:
  BodilessAuthProxy(const std::string& user, const std::string& password)
      : m_expected("Proxy-Authorization: Basic " + Base64(user + ":" + password) + "\r\n") {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_listener, 16) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
      return;
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  BodilessAuthProxy(const BodilessAuthProxy&) = delete;
  BodilessAuthProxy& operator=(const BodilessAuthProxy&) = delete;
  ~BodilessAuthProxy() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    for (std::thread& t : m_connections)
      if (t.joinable()) t.join();
    if (m_listener >= 0) close(m_listener);
  }
  int Port() const { return m_port; }
  std::string PortText() const { return std::to_string(m_port); }
  int Refusals() const { return m_refusals; }

 private:
  static std::string Base64(const std::string& in) {
    static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
      const unsigned n = (static_cast<unsigned char>(in[i]) << 16) |
                         (i + 1 < in.size() ? static_cast<unsigned char>(in[i + 1]) << 8 : 0) |
                         (i + 2 < in.size() ? static_cast<unsigned char>(in[i + 2]) : 0);
      out += k[(n >> 18) & 63];
      out += k[(n >> 12) & 63];
      out += i + 1 < in.size() ? k[(n >> 6) & 63] : '=';
      out += i + 2 < in.size() ? k[n & 63] : '=';
    }
    return out;
  }
  // Waits for one of the two to be readable; false once stopped.
  bool WaitReadable(int fd) {
    while (!m_stop) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) return true;
    }
    return false;
  }
  void Serve() {
    while (WaitReadable(m_listener)) {
      const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) m_connections.emplace_back([this, client] { Handle(client); });
    }
  }
  void Handle(int client) {
    std::string head;
    char buffer[16384];
    while (head.find("\r\n\r\n") == std::string::npos && WaitReadable(client)) {
      const ssize_t n = read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      head.append(buffer, static_cast<size_t>(n));
    }
    int port = 0;
    if (head.find(m_expected) == std::string::npos || std::sscanf(head.c_str(), "CONNECT %*[^:]:%d", &port) != 1) {
      static const char kRefusal[] =
          "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"harbix-test\"\r\n\r\n";
      ++m_refusals;
      if (write(client, kRefusal, sizeof kRefusal - 1) > 0)
        while (WaitReadable(client) && read(client, buffer, sizeof buffer) > 0) {
        }
      close(client);
      return;
    }
    const int upstream = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    static const char kOpen[] = "HTTP/1.1 200 Connection established\r\n\r\n";
    if (connect(upstream, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        write(client, kOpen, sizeof kOpen - 1) > 0) {
      const std::string surplus = head.substr(head.find("\r\n\r\n") + 4);
      if (surplus.empty() || write(upstream, surplus.data(), surplus.size()) > 0)
        RelayBothWays(client, upstream, m_stop);
    }
    close(upstream);
    close(client);
  }
  std::string m_expected;
  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_refusals{0};
  std::thread m_thread;
  std::vector<std::thread> m_connections;
};

}  // namespace peers
